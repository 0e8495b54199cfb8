/*
 * Checks the kernel clock layer: tick arithmetic across a wrap, conversion between milliseconds
 * and timer specs, and deadlines that carry into seconds. A ktest::ManualClock replaces real time
 * in the later tests, so each reading and each timed wait moves only when L_CLOCK_Advance is
 * called. The system-date test swaps in a recording setter to count how often the date is really
 * set, then puts back the setter and the recorded date. The timed-wait test runs each kernel wait
 * on its own thread and steps the clock to one tick short of the deadline and then to it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "k_support.h"
#include "kernel/h_memory.h"
#include "kernel/h_tick.h"
#include "kernel/l_mbox.h"
#include "kernel/l_mem.h"
#include "kernel/l_mutex.h"
#include "kernel/l_queue.h"
#include "kernel/l_sema.h"
#include "platform/p_ids.h"
#include "support/t_clock_drive.h"

namespace {

TEST(Clock, ElapsedTimeSurvivesOneWrap)
{
    // Unsigned subtraction spans the wrap: 16 ticks up to 0xFFFFFFFF and the turn to 0, then 16
    // more, make 0x20.
    EXPECT_EQ(H_TICK_u32ElapsedTime(0xFFFFFFF0u, 0x10u), 0x20u);
    EXPECT_EQ(H_TICK_u32ElapsedTime(5, 5), 0u);
    EXPECT_EQ(H_TICK_u32ElapsedTime(100, 250), 150u);
}

TEST(Clock, ScanTimerspecRoundsToTheNearestMillisecond)
{
    struct Case {
        time_t sec;
        long nsec;
        TICKS ms;
    };
    // 1499600 ns is 1.4996 ms, giving 1. An exact half (1500000 ns) rounds up to 2. 2 s plus
    // 999500000 ns is 2999.5 ms, giving 3000.
    const Case cases[] = {{0, 1499600, 1}, {0, 1500000, 2}, {0, 0, 0}, {2, 499999, 2000}, {2, 999500000, 3000}};
    for (const Case& c : cases) {
        itimerspec it{};
        it.it_value.tv_sec = c.sec;
        it.it_value.tv_nsec = c.nsec;
        EXPECT_EQ(L_CLOCK_ScanTimerspec(&it), c.ms) << c.sec << "s " << c.nsec << "ns";
    }
    itimerspec st;
    L_CLOCK_StoreTimerspec(&st, 1500, 25);
    EXPECT_EQ(st.it_value.tv_sec, 1);
    EXPECT_EQ(st.it_value.tv_nsec, 500000000L);
    EXPECT_EQ(st.it_interval.tv_sec, 0);
    EXPECT_EQ(st.it_interval.tv_nsec, 25000000L);
}

TEST(Clock, PrepTimeoutTicksCarriesIntoSeconds)
{
    ktest::ManualClock manual;
    timespec now;
    L_CLOCK_GetMonotonic(&now);
    // Move to a point 600 ms (or so) into a second.
    while (now.tv_nsec < 500000000L || now.tv_nsec >= 700000000L) {
        L_CLOCK_Advance(100);
        L_CLOCK_GetMonotonic(&now);
    }
    timespec d;
    L_CLOCK_PrepTimeoutTicks(&d, 1500);
    // About 0.6 s into a second plus 1.5 s is about 2.1 s: the seconds gain 2 and the nanoseconds
    // lose half a second.
    EXPECT_EQ(d.tv_sec, now.tv_sec + 2);
    EXPECT_EQ(d.tv_nsec, now.tv_nsec - 500000000L);
    L_CLOCK_PrepTimeoutSeconds(&d, 7);
    EXPECT_EQ(d.tv_sec, now.tv_sec + 7);
    EXPECT_EQ(d.tv_nsec, now.tv_nsec);
}

TEST(Clock, ManualClockDrivesEveryReading)
{
    ktest::ManualClock manual;
    U64 ms = L_CLOCK_qwGetTimeInMillis();
    U32 free200 = H_TICK_u32ReadFreeRunningTimer();
    int lm = lm_gettime(nullptr, nullptr);
    L_CLOCK_Advance(1000);
    EXPECT_EQ(L_CLOCK_qwGetTimeInMillis() - ms, 1000u);
    EXPECT_EQ(L_CLOCK_qwGetTimeInTicks(), L_CLOCK_qwGetTimeInMillis());
    // One manual second moves the free-running timer by 5000, five counts per millisecond.
    EXPECT_EQ(H_TICK_u32ReadFreeRunningTimer() - free200, 5000u);
    EXPECT_EQ(lm_gettime(nullptr, nullptr) - lm, 1000);
    long s = 0, us = 0;
    int total = lm_gettime(&s, &us);
    // The total lm_gettime returns is the same time in milliseconds as its seconds and
    // microseconds.
    EXPECT_EQ((U32)total, (U32)(s * 1000 + us / 1000));
}

std::atomic<U32> g_setTo{0};
std::atomic<int> g_sets{0};
int RecordingSetter(U32 t)
{
    g_setTo = t;
    g_sets++;
    return 0;
}

TEST(Clock, SetSysDateOnlyWhenAnHourFromTheLastSet)
{
    // Under the default setter the date it recorded is the last one set: put
    // back at the end. The steps begin from a last set at 0, as at start-up.
    const U32 lastSet = L_UTILS_u32RecordedSysDate();
    L_CLOCK_SETTER old = L_UTILS_SetClockSetter(RecordingSetter);
    L_UTILS_nSetSysDateNow(0);
    struct Step {
        U32 t;
        bool sets;
    };
    // Traced: 1700003600 sets and becomes the last set; 1700000000 is then 3600 back and sets;
    // 1699996401 is 3599 before that and does not.
    const Step steps[] = {
        {3599, false},        // compares with the last set, 0
        {1700000000, true},
        {1700003599, false},  // 3599 s later
        {1700003600, true},   // 3600 s after the last set
        {1700000000, true},   // backwards counts too
        {1699996401, false},
    };
    for (const Step& st : steps) {
        int before = g_sets;
        L_UTILS_vSetSysDate(st.t);
        // Only the count of setter calls decides whether a step set the date; the value is checked
        // only when it did.
        EXPECT_EQ(g_sets - before, st.sets ? 1 : 0) << st.t;
        if (st.sets) {
            EXPECT_EQ(g_setTo.load(), st.t);
        }
    }
    L_UTILS_nSetSysDateNow(lastSet);
    L_UTILS_SetClockSetter(old);
}

// Every timed wait of the kernel runs out on the manual clock, not before.
TEST(Clock, TimedWaitsFollowTheManualClock)
{
    struct Case {
        const char* name;
        std::function<void()> setUp;
        std::function<S64()> wait; // result, as a number
        S64 timedOut;
    };
    constexpr TICKS T = 10000;
    constexpr MAP POOL8 = 8;
    // Static so the capture-less setUp lambda can keep the drained blocks, freed after the loop.
    static std::vector<void*> held;
    const Case cases[] = {
        {"sema", [] { L_SEMA_SetPending(SEMA_FUSION_9); }, [] { return (S64)L_SEMA_WaitTicks(SEMA_FUSION_9, T); },
         -lsTIMEOUT},
        {"mbox", [] {}, [] { return (S64)(L_MBOX_ReceiveWaitTicks(M_XID, T) != nullptr); }, 0},
        {"send wait", [] {},
         [] {
             auto* m = (MsgHeader*)H_MEMORY_pvMalloc(sizeof(GENERIC_MESSAGE));
             ERC rc = L_MBOX_SendWaitTicks(M_SLPTEST, m, 3, SEMA_FUSION_10, T);
             H_MEMORY_vFree(L_MBOX_Receive(M_SLPTEST));
             return (S64)rc;
         },
         -lsTIMEOUT},
        {"queue", [] { L_QUEUE_Purge(Q_RECEIVE_UART3); },
         [] {
             U16 v;
             return (S64)L_QUEUE_GetWaitTicks(Q_RECEIVE_UART3, &v, T);
         },
         -lsQUEUE_EMPTY},
        {"mutex", [] {}, [] { return (S64)L_MUTEX_LockTime(RES_FUSION_3, T); }, -lsMUTEX_BUSY},
        {"memory",
         [] {
             H_MEMORY_vFree(H_MEMORY_pvMalloc(1));
             // Drains every block of the pool so the timed allocation finds none and has to wait.
             while (void* p = L_MEM_Allocate(POOL8))
                 held.push_back(p);
         },
         [] { return (S64)(L_MEM_AllocateWaitTicks(POOL8, T) != nullptr); }, 0},
        {"sleep", [] {}, [] {
             L_CLOCK_Sleep(T);
             return (S64)0;
         },
         0},
    };
    // Held by the test thread, so the waiter's LockTime cannot get it and ends busy.
    ASSERT_EQ(L_MUTEX_LockWait(RES_FUSION_3), 0); // held by this thread
    ktest::ManualClock manual;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.setUp();
        // 99 matches no expected result, so a wait that never stored its result fails the check.
        std::atomic<S64> result{99};
        tsupport::ClockThread waiter([&] { result = c.wait(); });
        // Waits until the worker is blocked on the manual clock. Advancing earlier would move time
        // before its deadline was taken.
        ASSERT_TRUE(ktest::WaitForManualWaiters(1));
        // One tick short of the deadline the waiter must still be waiting.
        L_CLOCK_Advance(T - 1);
        // Woken by the advance, it goes back to waiting.
        ASSERT_TRUE(ktest::WaitForManualWaiters(1));
        EXPECT_FALSE(waiter.Done());
        L_CLOCK_Advance(1);
        EXPECT_TRUE(waiter.WaitUntilDone(5000)) << "still waiting at its deadline";
        waiter.Finish();
        // Sema, send, queue and mutex return their negative timeout codes; mbox and memory return
        // no pointer, and sleep returns 0.
        EXPECT_EQ(result.load(), c.timedOut);
    }
    for (void* p : held)
        L_MEM_Free(POOL8, p);
    L_MUTEX_Unlock(RES_FUSION_3);
}

} // namespace
