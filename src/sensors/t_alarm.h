// The alarm task ("TALR"): alarms raised by other tasks, shown over every
// view by priority, with their tones and reminders.
#pragma once
#include "kernel/l_mbox.h"
#include "sensors/t_tone.h"

// Alarm ids the alarm task knows; also its display priority.
typedef enum tag_ALARM_PRIORITY : U32 {
    NAV_OFF_COURSE_ALARM = 7,
    NAV_PAST_WAYPOINT_ALARM = 9,
    NAV_ARRIVAL_ALARM = 10,
    NAV_DRIFT_ALARM = 12,
    NAV_UI_ALARM = 13,
    AIS_CPA_ALARM = 15,
} ALARM_PRIORITY;

typedef void (*ALARM_CALLBACK)(void);

constexpr U32 ALARM_TEXT_SIZE = 256;
constexpr PRIORITY ALARM_MSG_PRIORITY = 3;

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
    char sText[ALARM_TEXT_SIZE];
} ALARM_SET_MESSAGE;

// CMD_ID_CLEAR_ALARM.
typedef struct tag_ALARM_CLEAR_MESSAGE {
    GENERIC_MESSAGE header;
    ALARM_PRIORITY Priority;
} ALARM_CLEAR_MESSAGE;

