// The battery task's state and steps, for the module and its tests.
#pragma once
#include "kernel/l_mbox.h"
#include "sensors/t_battery.h"

namespace tbattery {

// Only the battery task touches this.
struct BatteryTask {
    float fLowVoltageAlarmSetpoint = 8.0f; // volts ("SLBV"); 8.0 and below is off
    BOOLEAN bBatAlarmActive = FALSE;       // raised and not re-armed since
    BOOLEAN bBatHighWarningActive = FALSE;
    float fRegister = 169.0f; // filter register, 13 times the filtered volts
    U32 u32AdcTimeOut = 0;    // of "AD05", seconds
    MBOX u32AlarmMailbox = 0;
    BOOLEAN bWaitingForShutdown = FALSE; // the keyboard task was asked
    BOOLEAN bStopped = FALSE;            // mail is only disposed of
    BOOLEAN bPublished = FALSE;          // "IVLT" written once
};

BatteryTask& State();
void ResetState();

} // namespace tbattery

// The task's steps, as T_BATTERY_vMain runs them. Init waits until "AD05"
// and "TALR" exist.
void T_BATTERY_vInit(void);
void T_BATTERY_vHandleMessage(MsgHeader* pMsg);
// Everything waiting in the mailbox, handled or, once the shutdown was asked
// for, disposed of.
void T_BATTERY_vServeMailbox(void);
