// Navigation alarms and notes: turns the tick's conditions into raise and
// withdraw messages for the alarm task ("TALR"), runs the arrival hand-over
// five ticks after the alarm (or at once on dismissal), counts notes down
// and composes note texts with a "{XXX}" parameter. Without "TALR" nothing
// is sent but the flags and counters still change.
#pragma once
#include "core/h_units.h"
#include "kernel/l_mbox.h"
#include "position/ais_pool.h"
#include "sensors/t_alarm.h"

extern const TONE_BURST OffCourseTone;
extern const TONE_BURST OffCourseReminderTone;

constexpr U32 NAV_ALARM_TEXT_SIZE = ALARM_TEXT_SIZE;
constexpr PRIORITY NAV_ALARM_MSG_PRIORITY = ALARM_MSG_PRIORITY;

// Takes a completion callback and calls it when the hand-over is done.
typedef void (*NAV_ARRIVAL_FUNCTION)(ALARM_CALLBACK pfnComplete);

void T_NAV_ALARM_vInit(void);

// Once per navigation tick.
void T_NAV_vUpdateAlarms(BOOLEAN bOffCourse, BOOLEAN bDrift, BOOLEAN bPastWaypoint, BOOLEAN bArrival,
                         NAV_ARRIVAL_FUNCTION pArrivalFunction);
// Withdraws a pending past-waypoint or arrival alarm and forgets its
// hand-over, so that nothing left from an ended navigation advances the
// next one. Called whenever a navigation starts or ends.
void T_NAV_ALARM_vResetArrival(void);

void T_NAV_vSetAlarm(ALARM_PRIORITY eId, const char* pText);
void T_NAV_vUpdateAisAlarm(BOOLEAN bAisAlarm, ais_DeviceInfo* pTarget);

void T_NAV_vSetNavUIError(const ARRAY_OF_STRING_PTRS* pText);
void T_NAV_vClearNavUIError(void);
void T_NAV_vSetNavUINote(const ARRAY_OF_STRING_PTRS* pText, const char* pParam, BOOLEAN bParamWyptName);
void T_NAV_vSetNavUINoteWithTimeout(const ARRAY_OF_STRING_PTRS* pText, const char* pParam, S32 nCountdown,
                                    BOOLEAN bParamWyptName);
void T_NAV_ALARM_vSetNavUIRawNote(const char* pText);
void T_NAV_ALARM_vSetNavUIRawNoteWithTimeout(const char* pText, U32 nCountdown);

// Composes a note: the text's brace group replaced by pParam (dropped when
// pParam is NULL). Single-byte or two-byte as the current language is.
void T_NAV_ALARM_vComposeNote(const char* pText, const char* pParam, BOOLEAN bParamWyptName, char* pOut,
                              U32 u32OutSize);

// The AIS alarm's text: the language's "AIS Alarm for" and the MMSI in
// brackets, in the current text form; always ended within u32OutSize.
void T_NAV_ALARM_vComposeAisAlarm(long nMmsi, char* pOut, U32 u32OutSize);

// Run by the alarm task when the user dismisses an alarm.
void T_NAV_vOffCourseAlarmCancelled(void);
void T_NAV_vDriftAlarmCancelled(void);
void T_NAV_vPastWaypointAlarmCancelled(void);
void T_NAV_vArrivalAlarmCancelled(void);
void T_NAV_vPastWaypointAlarmCancelledComplete(void);
void T_NAV_vArrivalAlarmCancelledComplete(void);
void T_NAV_vUIErrorCancelled(void);
void T_NAV_vUINoteCancelled(void);
void T_NAV_vAisAlarmCancelled(void);
