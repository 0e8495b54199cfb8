// State of the alarm task: the slots and what is shown.
#pragma once
#include "kernel/l_timer.h"
#include "sensors/t_alarm.h"
#include "ui/u_view.h"

namespace talarm {

struct ALARM_TASK_STATE {
    // Each entry is the very message that raised the alarm, owned here.
    ALARM_SET_MESSAGE* pAlarmSetMessageList[NUMBER_OF_SUPPORTED_ALARMS];
    U32 u32ActiveAlarmsInList;
    S32 s32CurrentAlarmMessageBeingDisplayed; // -1 when none
    TIMER_INFO* pReminderToneTimer;
    MBOX ToneMailbox;
    BOOLEAN bRunning;
};
extern ALARM_TASK_STATE s_state;

// The task's start, up to its wait.
void vInit(void);
// ALARM_LAYER's draw function (view task).
void vDrawCurrentAlarm(BITMAP* pBitmap, WINDOW_SPECIFICATION* pWindow);

} // namespace talarm
