// The alarm task ("TALR"): alarms raised by other tasks, shown over every
// view by priority, with their tones and reminders.
#pragma once
#include "graphics/g_icon.h"
#include "kernel/l_mbox.h"
#include "sensors/t_tone.h"

// The slot of an alarm; a smaller number is more serious and wins the screen.
typedef enum tag_ALARM_PRIORITY : S32 {
    NO_ALARM = -1, // in a clear message: empties nothing
    MOST_SERIOUS_ALARM = 0,
    HARDWARE_FAULT_ALARM = 1,
    SOFTWARE_FAULT_ALARM = 2,
    DEPTH_ALARM = 3,
    REMOTE_DEPTH_ALARM = 4,
    LOW_BATTERY_ALARM = 5,
    DOWNRIGGER_DEPTH_ALARM = 6,
    NAV_OFF_COURSE_ALARM = 7,
    NAV_IP_OFFCOURSE_ALARM = 8,
    NAV_PAST_WAYPOINT_ALARM = 9,
    NAV_ARRIVAL_ALARM = 10,
    NAV_IP_ARRIVAL_ALARM = 11,
    NAV_DRIFT_ALARM = 12,
    NAV_UI_ALARM = 13,
    GATEWAY_UI_ALARM = 14,
    AIS_CPA_ALARM = 15,
    BAROMETER_FAILURE_ALARM = 16,
    ATMOSPHERIC_PRESSURE_RISING_ALARM = 17,
    ATMOSPHERIC_PRESSURE_FALLING_ALARM = 18,
    WEATHER_LINK_ALARM_HARDWARE_FAILURE = 19,
    WEATHER_LINK_ALARM_CHECK_ANTENNA = 20,
    WEATHER_LINK_ALARM_NVN_CLEAR_SUCCESS = 21,
    WEATHER_LINK_ALARM_NVN_CLEAR_FAILURE = 22,
    BAROMETER_BATTERY_LOW_ALARM = 23,
    AUX_WATER_TEMPERATURE_ALARM = 24,
    WATER_TEMPERATURE_ALARM = 25,
    REMOTE_AUX_WATER_TEMPERATURE_ALARM = 26,
    REMOTE_WATER_TEMPERATURE_ALARM = 27,
    HEADING_LOST_ALARM = 28,
    WATER_TEMP_LOST = 29,
    ACCESSORY_LOST_ALARM = 30,
    TIMER_ALARM = 31,
    VOLTAGE_LOW_WARNING = 32,
    VOLTAGE_HIGH_WARNING = 33,
    LEAST_IMPORTANT_ALARM = 34,
    NUMBER_OF_SUPPORTED_ALARMS = 35, // a count, not a slot
} ALARM_PRIORITY;

typedef void (*ALARM_CALLBACK)(void);

constexpr U32 ALARM_TEXT_SIZE = 256;
// Message priority of alarm and clear messages.
constexpr PRIORITY ALARM_MSG_PRIORITY = 3;
// Keys the task takes while an alarm stands: all but POWER.
constexpr U32 ALARM_KEYS = 0x3FE;

// CMD_ID_SET_ALARM (plain) or CMD_ID_SET_EXT_ALARM (two choices). The task
// keeps the very message while the alarm stands and does not copy what it
// points to: texts, icons and tones must outlive the alarm. A raiser whose
// text is not constant places it in sText and points pMessageString there,
// so the text lives and dies with the message.
typedef struct tag_ALARM_SET_MESSAGE {
    GENERIC_MESSAGE header;
    ALARM_PRIORITY Priority;
    BOOLEAN bExtended; // set by the alarm task
    const ICON* pLeftIcon;
    const ICON* pRightIcon;
    const char* pMessageString; // NULL draws nothing
    const char* pLeftChoice;
    const char* pRightChoice;
    ALARM_CALLBACK pFunctionCbLeftKeyAction;  // cursor west
    ALARM_CALLBACK pFunctionCbRightKeyAction; // cursor east
    TONE_SEQUENCE InitialToneID;              // once, when first shown
    const TONE_BURST* pInitialCustomTone;
    TONE_SEQUENCE ReminderToneID; // again and again while shown
    const TONE_BURST* pReminderCustomTone;
    // Dismissed by a key, replaced by a new alarm of its slot, or refused.
    ALARM_CALLBACK pFunctionAlarmCancel;
    char sText[ALARM_TEXT_SIZE];
} ALARM_SET_MESSAGE;

// CMD_ID_CLEAR_ALARM: empties a slot without any callback.
typedef struct tag_ALARM_CLEAR_MESSAGE {
    GENERIC_MESSAGE header;
    ALARM_PRIORITY Priority;
} ALARM_CLEAR_MESSAGE;

// Task entry (ALARMTASK, mailbox 20 published as "TALR").
void T_ALARM_vMain(void);
// One message of the task's mailbox, in the task's thread (tests drive it).
void T_ALARM_vHandleMessage(MsgHeader* pMsg);
// SEMA_TIMER_ALARM: the reminder is due.
void T_ALARM_vHandleReminder(void);
// SEMA_CLEAR_ALARMS: every alarm removed without callbacks.
void T_ALARM_vHandleClearAllAlarms(void);
// CMD_ID_RESET_POS: the timer reset, then the alarm settings' defaults.
void T_ALARM_vSetDefaultSettings(void);
