// Test support of the alarm task: the kernel once per process, its state
// back to a fresh start, semaphore checks and mailbox draining.
#pragma once
#include <mutex>
#include <vector>

#include "core/h_database.h"
#include "kernel/h_memory.h"
#include "kernel/l_kernel.h"
#include "kernel/l_sema.h"
#include "kernel/l_timer.h"
#include "sensors/t_alarm_internal.h"

namespace alarmtest {

inline void InitKernelOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        L_KERNEL_vInit();
        H_DATABASE_vInit();
    });
}

// TRUE when the semaphore was signalled since the last check; clears it.
inline bool Signalled(SEMA s)
{
    bool was = L_SEMA_Signal(s) == -lsSEMA_OVERRUN;
    L_SEMA_SetPending(s);
    return was;
}

inline std::vector<MsgHeader*> Drain(MBOX box)
{
    std::vector<MsgHeader*> out;
    while (MsgHeader* m = L_MBOX_Receive(box))
        out.push_back(m);
    return out;
}

// Disposes of every stored alarm and puts the task's state back to that of
// a fresh process; the reminder timer is kept and stopped.
inline void ResetAlarmTask()
{
    using talarm::s_state;
    for (ALARM_SET_MESSAGE*& m : s_state.pAlarmSetMessageList) {
        if (m != nullptr)
            H_MEMORY_vFree(m);
        m = nullptr;
    }
    if (s_state.pReminderToneTimer != nullptr)
        L_TIMER_Stop(s_state.pReminderToneTimer);
    s_state.u32ActiveAlarmsInList = 0;
    s_state.s32CurrentAlarmMessageBeingDisplayed = -1;
    s_state.ToneMailbox = 0;
    s_state.bRunning = FALSE;
}

} // namespace alarmtest
