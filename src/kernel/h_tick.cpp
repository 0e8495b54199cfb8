// Free-running counters and elapsed-time arithmetic on the kernel clock.
#include "kernel/h_tick.h"

#include <mutex>

#include "kernel/l_clock.h"

namespace {

struct FineTimer {
    U32 fineTicks = 0;
    FINE_TIMER_TURNAROUND fn = nullptr;
};
// Three slots, numbered 0 to 2, matching the range check in H_TICK_vSetFineTimer.
FineTimer s_fine[3];
std::mutex s_fineLock;

} // namespace

U32 H_TICK_u32ReadFreeRunningTimer(void) { return (U32)L_CLOCK_qwGetTimeInMicros() / 200; }

U32 H_TICK_u32ReadFreeRunningTimerInSystemTicks(void) { return (U32)L_CLOCK_qwGetTimeInTicks(); }

U32 H_TICK_u32ReadFreeRunningTimerInMilliSeconds(void) { return (U32)L_CLOCK_qwGetTimeInMillis(); }

// Unsigned subtraction gives the right span across a wrap: start 0xFFFFFFF0 and end 0x10 give
// 0x20, that is 32.
U32 H_TICK_u32ElapsedTime(U32 start, U32 end) { return end - start; }

void H_TICK_vSetFineTimer(U32 number, U32 fineTicks, FINE_TIMER_TURNAROUND fn)
{
    // Slot numbers above 2 are dropped without any report.
    if (number > 2)
        return;
    std::lock_guard<std::mutex> g(s_fineLock);
    s_fine[number].fineTicks = fineTicks;
    s_fine[number].fn = fn;
}

void H_TICK_vHandleTick(void) {}
