// Free-running counters and elapsed-time arithmetic on the kernel clock.
#pragma once
#include "kernel/l_types.h"

typedef void (*FINE_TIMER_TURNAROUND)(void);

U32 H_TICK_u32ReadFreeRunningTimer(void); // 200-microsecond steps
U32 H_TICK_u32ReadFreeRunningTimerInSystemTicks(void);
U32 H_TICK_u32ReadFreeRunningTimerInMilliSeconds(void);
U32 H_TICK_u32ElapsedTime(U32 start, U32 end);
void H_TICK_vSetFineTimer(U32 number, U32 fineTicks, FINE_TIMER_TURNAROUND fn);
void H_TICK_vHandleTick(void);
