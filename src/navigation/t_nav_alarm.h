// Navigation alarms and notes: turns the tick's conditions into raise and
// withdraw messages for the alarm task ("TALR"), runs the arrival hand-over
// five ticks after the alarm (or at once on dismissal), counts notes down
// and composes note texts with a "{XXX}" parameter. Without "TALR" nothing
// is sent but the flags and counters still change.
#pragma once
#include "core/h_units.h"
#include "kernel/l_mbox.h"
#include "position/ais_pool.h"

// Alarm ids the alarm task knows; also its display priority.
typedef enum tag_ALARM_PRIORITY : U32 {
    NAV_OFF_COURSE_ALARM = 7,
    NAV_PAST_WAYPOINT_ALARM = 9,
    NAV_ARRIVAL_ALARM = 10,
    NAV_DRIFT_ALARM = 12,
    NAV_UI_ALARM = 13,
    AIS_CPA_ALARM = 15,
} ALARM_PRIORITY;

typedef enum tag_TONE_SEQUENCE : U32 {
    TONE_NONE = 0,
    TONE_GENERAL_ALERT = 1,
    TONE_CUSTOM = 2, // play the TONE_BURST the message points to
} TONE_SEQUENCE;

typedef struct tag_TONE_PULSE {
    U16 u16HighHz;
    U16 u16NormalHz;
    U16 u16LowHz;
    U16 u16ToneTicks;  // ms
    U16 u16SpaceTicks; // ms
} TONE_PULSE;

typedef struct tag_TONE_BURST {
    U8 u8Pulses;
    U8 u8Repeat;
    TONE_PULSE aPulse[5];
    U16 u16BurstSpaceTicks;
} TONE_BURST;

extern const TONE_BURST OffCourseTone;
extern const TONE_BURST OffCourseReminderTone;

typedef void (*ALARM_CALLBACK)(void);

constexpr U32 NAV_ALARM_TEXT_SIZE = 256;
constexpr PRIORITY NAV_ALARM_MSG_PRIORITY = 3;

// CMD_ID_SET_ALARM. The text travels in the message itself
// (pMessageString points at sText), so a later note cannot change the text
// of one the alarm task still shows.
typedef struct tag_ALARM_SET_MESSAGE {
    GENERIC_MESSAGE header;
    ALARM_PRIORITY Priority;
    BOOLEAN bExtended;
    const void* pLeftIcon;
    const void* pRightIcon;
    const char* pMessageString;
    const char* pLeftChoice;
    const char* pRightChoice;
    ALARM_CALLBACK pFunctionCbLeftKeyAction;
    ALARM_CALLBACK pFunctionCbRightKeyAction;
    TONE_SEQUENCE InitialToneID;
    const TONE_BURST* pInitialCustomTone;
    TONE_SEQUENCE ReminderToneID;
    const TONE_BURST* pReminderCustomTone;
    ALARM_CALLBACK pFunctionAlarmCancel; // run by the alarm task on dismissal
    char sText[NAV_ALARM_TEXT_SIZE];
} ALARM_SET_MESSAGE;

// CMD_ID_CLEAR_ALARM.
typedef struct tag_ALARM_CLEAR_MESSAGE {
    GENERIC_MESSAGE header;
    ALARM_PRIORITY Priority;
} ALARM_CLEAR_MESSAGE;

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
