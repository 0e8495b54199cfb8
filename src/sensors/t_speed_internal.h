// The speed task's state and steps, for the module and its tests.
#pragma once
#include "kernel/l_mbox.h"
#include "kernel/l_timer.h"
#include "sensors/t_speed.h"

namespace tspeed {

// Only the speed task touches this.
struct SpeedTask {
    S32 s32SpeedCalibration; // percent ("SCAS")
    float fTimeLogDistance;  // metres ("STLD")
    U32 u32TimeLogTime;      // whole seconds ("STLT")
    TICKS nTicks;            // stopwatch of the trip log
    TICKS nExcessTicks;      // ms not yet counted as a second, 0..999
    BOOLEAN bPOS_mode;       // point-of-sale demonstration (state 6)
    BOOLEAN bInlinetest_mode; // inline test (state 9)
    BOOLEAN bSystemRunning;
    BOOLEAN bFirstPaddleWheelDetected; // the previous reading was valid
    BOOLEAN bWaterSpeedDetected;
    BOOLEAN bSpeedDetected;
    float fCurrentSpeed; // the demonstration's speed, m/s
    TIMER_INFO* pPollTimer;
    int (*pfnRand)(void); // the demonstration's random source
};

SpeedTask& State();
// The state as at power-on, the poll timer given back.
void ResetState();

} // namespace tspeed

// The task's steps, as T_SPEED_vMain runs them.
void T_SPEED_vInit(void);
void T_SPEED_vHandleMessage(MsgHeader* pMsg);
// One semaphore of the wait list, signalled and taken.
void T_SPEED_vHandleSemaphore(SEMA s);
// The semaphores the task waits on, zero-terminated.
const SEMA* T_SPEED_pWaitList(void);
// One poll of the sensor and one trip step.
void T_SPEED_vPollSensor(void);
// The demonstration's next speed.
float T_SPEED_fSimulateSpeed(void);
// Settings back to their defaults at P_NORMAL (the factory reset).
void T_SPEED_vSetDefaultSettings(void);
