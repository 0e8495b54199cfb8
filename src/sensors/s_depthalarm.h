// Depth alarms: each new depth reading against the user's set points raises
// or withdraws the depth alarm of its source (local transducer: slot
// DEPTH_ALARM, networked unit: REMOTE_DEPTH_ALARM). Called in the task that
// reads the depth.
#pragma once
#include "sensors/t_alarm.h"

typedef enum tag_DEPTH_SOURCE : U32 {
    DEPTH_SOURCE_LOCAL_DEPTH = 0,
    DEPTH_SOURCE_REMOTE_DEPTH = 1,
} DEPTH_SOURCE;

typedef enum tag_DEPTH_ALARM_STATE : U32 {
    DEPTH_ALARM_ACTIVE = 0,
    DEPTH_ALARM_MANUALLY_CANCELLED = 1,
    DEPTH_ALARM_CLEARED = 2,
} DEPTH_ALARM_STATE;

extern const TONE_BURST g_tDepthAlarmTone;         // 900 ms
extern const TONE_BURST g_tDepthAlarmReminderTone; // 1900 ms

void S_DEPTHALARM_vInitDepthAlarms(void);

// Depths and set points in metres; a set point of 0 is off. An alarm
// dismissed by the user comes back only after the depth has left the zone
// once; a raised alarm stays while the depth is within 10 ft of the set
// point for 5 s after the last reading in the zone.
void S_DEPTHALARM_vCompareNewDepthAgainstAlarmSetPoint(DEPTH_SOURCE eDepthSource, float fCurrentDepth,
                                                       float fAlarmSetPoint);
// Shallow and deep alarm of one source. The two share the source's slot but
// keep their own state and hold time: each withdraws only an alarm it raised.
void S_DEPTH2ALARM_vCompareNewDepthAgainstAlarmSetPoint(DEPTH_SOURCE eDepthSource, float fCurrentDepth,
                                                        float fShallowAlarmSetPoint, float fDeepAlarmSetPoint);

// Raises (DEPTH_ALARM_ACTIVE) or withdraws (any other state) the source's
// alarm. pAlarmMsg is a language table; NULL gives the source's own text.
void vPostDepthAlarmMessage(DEPTH_SOURCE eDepthSource, DEPTH_ALARM_STATE AlarmState, const char* const* pAlarmMsg);

// Cancel callbacks of the alarms raised through vPostDepthAlarmMessage;
// run by the alarm task.
void vAlarmCancelledCallback(void);
void vRemoteAlarmCancelledCallback(void);
