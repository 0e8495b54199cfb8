// The tone task's tests: its steps run on the test thread under the manual
// clock, the beeper's timeline caught by its recording hook.
#pragma once
#include <gtest/gtest.h>

#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "core/h_database.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "platform/h_tone.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "sensors/t_tone_internal.h"

namespace tonetest {

// One beeper edge: ms of the kernel clock and Hz, 0 for a stop.
struct Edge {
    U32 ms;
    U32 hz;
    bool operator==(const Edge& o) const { return ms == o.ms && hz == o.hz; }
};
inline std::ostream& operator<<(std::ostream& os, const Edge& e) { return os << "{" << e.ms << "," << e.hz << "}"; }
typedef std::vector<Edge> Timeline;

inline Timeline& Recorded()
{
    static Timeline t;
    return t;
}
inline void Record(U32 ms, U32 hz) { Recorded().push_back({ms, hz}); }

inline void InitKernelOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        L_KERNEL_vInit();
        H_DATABASE_vInit();
        L_MBOX_DefineSema(M_TONE, SEMA_MBOX_TONE);
    });
}

// Runs what the task would run for every semaphore now signalled, until
// none is; a step may signal the next at once (a duration of 0).
inline void Pump()
{
    for (bool any = true; any;) {
        any = false;
        for (const SEMA* s = T_TONE_pWaitList(); *s != 0; s++) {
            if (L_SEMA_bSignalled(*s)) {
                L_SEMA_SetPending(*s);
                T_TONE_vHandleSemaphore(*s);
                any = true;
            }
        }
    }
}

// The manual clock moved on in 1 ms steps, the task served at each.
inline void Run(U32 ms)
{
    Pump();
    for (U32 i = 0; i < ms; i++) {
        L_CLOCK_Advance(1);
        Pump();
    }
}

// Runs until the pattern is over; false when it still plays after `boundMs`.
inline bool RunToIdle(U32 boundMs = 20000)
{
    Pump();
    for (U32 i = 0; i < boundMs && T_TONE_bPlaying(); i++) {
        L_CLOCK_Advance(1);
        Pump();
    }
    return !T_TONE_bPlaying();
}

inline U32 NowMs() { return (U32)L_CLOCK_qwGetTimeInMillis(); }

inline void SendPlay(TONE_SEQUENCE id, const TONE_BURST* custom, BOOLEAN alarm)
{
    auto* m = new (H_MEMORY_pvMalloc(sizeof(MSG_PLAY_TONE))) MSG_PLAY_TONE();
    m->header.Cmd = CMD_ID_PLAY_TONE;
    m->u32Priority = 0;
    m->StandardToneID = id;
    m->pCustomTone = custom;
    m->bAlarmTone = alarm;
    L_MBOX_Send(M_TONE, &m->header.msghdr, 3, 0);
}

inline void SendCommand(CMD_ID cmd)
{
    auto* m = new (H_MEMORY_pvMalloc(sizeof(GENERIC_MESSAGE))) GENERIC_MESSAGE();
    m->Cmd = cmd;
    L_MBOX_Send(M_TONE, &m->msghdr, 3, 0);
}

} // namespace tonetest
