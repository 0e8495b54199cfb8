/*
 * Tests kernel timers: one-shot and cyclic timers that signal a semaphore on expiry, restarts, the
 * pool of 75 records, the check that a timer belongs to the task using it, and the stopwatch. Most
 * tests run under ktest::ManualClock, where L_CLOCK_Advance moves time by exact tick counts, so an
 * expiry can be checked at its tick. RealTimersGoThroughTheTimerThread uses the real clock
 * instead. Signalled reads a semaphore without consuming it, and Clear sets semaphores pending so
 * each case starts with no signal.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "k_support.h"
#include "kernel/l_sema.h"
#include "kernel/l_timer.h"
#include "platform/p_ids.h"

namespace {

// Expiry targets for the timers. S3 also serves as a plain handshake semaphore in the pipe test.
constexpr SEMA S = SEMA_TIMER_DWL_SIM, S2 = SEMA_TIMER_QUICK_VIEW, S3 = SEMA_TIMER_DWL_UPDATE;

// -lsSEMA_DONE means signalled and not yet taken, and this read does not clear it.
bool Signalled(SEMA s) { return L_SEMA_GetWaitingTaskID(s) == -lsSEMA_DONE; }

void Clear(std::initializer_list<SEMA> l)
{
    for (SEMA s : l)
        L_SEMA_SetPending(s);
}

TEST(Timer, CyclicStartingAtOnceUnderTheManualClock)
{
    ktest::ManualClock manual;
    L_SEMA_SetPending(S);
    // With delay 0 and period 1000, the first expiry comes at once and then one every 1000 ticks.
    // In each period, 999 ticks leave S clear and the 1000th sets it.
    TIMER_INFO* t = L_TIMER_Start(nullptr, 0, 1000, S);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(L_SEMA_WaitTicks(S, 0), 0); // signalled at once
    for (int period = 0; period < 3; period++) {
        L_CLOCK_Advance(999);
        EXPECT_FALSE(Signalled(S)) << period;
        L_CLOCK_Advance(1);
        EXPECT_TRUE(Signalled(S)) << period;
        L_SEMA_SetPending(S);
    }
    // After Stop, 5000 more ticks bring no signal.
    EXPECT_EQ(L_TIMER_Stop(t), 0);
    L_CLOCK_Advance(5000);
    EXPECT_FALSE(Signalled(S));
    EXPECT_EQ(L_TIMER_Release(t), 0);
}

TEST(Timer, OneShotEndsIdle)
{
    ktest::ManualClock manual;
    L_SEMA_SetPending(S);
    // Delay 500 with period 0 makes a one-shot. GetRemaining counts down with the clock: 500, then
    // 300 after 200 ticks, then 0 at expiry.
    TIMER_INFO* t = L_TIMER_Start(nullptr, 500, 0, S);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(L_TIMER_GetRemaining(t), 500u);
    L_CLOCK_Advance(200);
    EXPECT_EQ(L_TIMER_GetRemaining(t), 300u);
    L_CLOCK_Advance(299);
    EXPECT_FALSE(Signalled(S));
    L_CLOCK_Advance(1);
    EXPECT_TRUE(Signalled(S));
    EXPECT_EQ(L_TIMER_GetRemaining(t), 0u);
    // An expired one-shot is no longer active, so Stop reports -lsTIMER_INACTIVE. After its one
    // signal is consumed, 10000 more ticks leave S clear.
    EXPECT_EQ(L_TIMER_Stop(t), -lsTIMER_INACTIVE);
    L_CLOCK_Advance(10000);
    EXPECT_EQ(L_SEMA_Wait(S), 0);
    EXPECT_FALSE(Signalled(S)); // once only
    EXPECT_EQ(L_TIMER_Release(t), 0);
}

TEST(Timer, RealTimersGoThroughTheTimerThread)
{
    Clear({S, S2});
    TIMER_INFO* once = L_TIMER_Start(nullptr, 2, 0, S);
    // On the real clock, a one-shot fires after 2 ticks and a cyclic timer every tick. The three
    // waits on S2 need three separate expiries because each wait takes the signal.
    TIMER_INFO* cyc = L_TIMER_Start(nullptr, 1, 1, S2);
    ASSERT_NE(once, nullptr);
    ASSERT_NE(cyc, nullptr);
    EXPECT_EQ(L_SEMA_WaitTicks(S, 10000), 0);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(L_SEMA_WaitTicks(S2, 10000), 0);
    EXPECT_EQ(L_TIMER_GetRemaining(once), 0u);
    EXPECT_EQ(L_TIMER_Stop(cyc), 0);
    EXPECT_EQ(L_TIMER_Release(once), 0);
    EXPECT_EQ(L_TIMER_Release(cyc), 0);
}

TEST(Timer, RestartClearsAnOldSignal)
{
    ktest::ManualClock manual;
    L_SEMA_SetPending(S);
    TIMER_INFO* t = L_TIMER_Start(nullptr, 0, 0, S);
    EXPECT_TRUE(Signalled(S));
    // Semaphore -1 keeps the existing S. The restart clears the signal from the earlier expiry and
    // counts a fresh 1000 ticks.
    ASSERT_EQ(L_TIMER_Start(t, 1000, 1000, -1), t); // keeps S
    EXPECT_FALSE(Signalled(S));
    L_CLOCK_Advance(1000);
    EXPECT_TRUE(Signalled(S));
    L_TIMER_Release(t);
}

// An expiry that already waits in the pipe when the timer is stopped (and
// maybe restarted) is dropped, not delivered as an early expiry.
TEST(Timer, ExpiryQueuedBeforeAStopIsDropped)
{
    // The two passes share one setup and differ only in whether b is stopped or restarted while
    // its expiry sits queued. W is BARTASK + 1 in the stop pass and BARTASK in the restart pass.
    for (bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "stop and restart" : "stop");
        ktest::ManualClock manual;
        const TASK W = restart ? BARTASK : BARTASK + 1;
        Clear({S, S2, S3});
        // W waits on S; holding W's task mutex makes the timer thread stall
        // while it signals S, so the next expiry stays in the pipe.
        ASSERT_EQ(ktest::StartTask(W, [] {
                      L_SEMA_Wait(S);
                      L_SEMA_Signal(S3);
                  }),
                  0);
        ASSERT_TRUE(ktest::WaitUntil([W] { return L_SEMA_GetWaitingTaskID(S) == W; }));
        TIMER_INFO* a = L_TIMER_Start(nullptr, 10, 0, S);
        TIMER_INFO* b = L_TIMER_Start(nullptr, 10, 0, S2);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        // While W's task mutex is held, the advancer stalls signalling a's expiry to S, so b's
        // expiry at the same tick stays queued until the unlock.
        L_TASK_LockMutex(W);
        std::thread advancer([] { L_CLOCK_Advance(10); });
        ASSERT_TRUE(ktest::WaitUntil([b] { return L_TIMER_IsQueued(b) == TRUE; }));
        if (restart)
            ASSERT_EQ(L_TIMER_Start(b, 1000, 0, S2), b);
        else
            ASSERT_EQ(L_TIMER_Stop(b), 0);
        L_TASK_UnlockMutex(W);
        advancer.join();
        // S3 shows W received a's signal, while S2 must stay clear because b's queued expiry is
        // dropped.
        EXPECT_EQ(L_SEMA_WaitTicks(S3, 10000), 0);
        EXPECT_FALSE(Signalled(S2));
        if (restart) {
            // The restarted b still has its full 1000 ticks and signals only at their end.
            EXPECT_EQ(L_TIMER_GetRemaining(b), 1000u);
            L_CLOCK_Advance(1000);
            EXPECT_TRUE(Signalled(S2));
        }
        L_TIMER_Release(a);
        L_TIMER_Release(b);
    }
}

TEST(Timer, PoolOf75AndOwnerChecks)
{
    std::vector<TIMER_INFO*> held;
    // Allocate returns null once the pool is empty. Exactly 75 records exist, and Start with a
    // null record then fails as well.
    while (TIMER_INFO* t = L_TIMER_Allocate())
        held.push_back(t);
    EXPECT_EQ(held.size(), 75u);
    EXPECT_EQ(L_TIMER_Start(nullptr, 10, 0, S), nullptr);

    // Another task's timer is refused.
    TIMER_INFO* mine = held.back();
    std::atomic<int> checks{0};
    constexpr TASK T = WTEMPTASK;
    constexpr SEMA DONE = SEMA_TIMER_DWL_MSG;
    L_SEMA_SetPending(DONE);
    ASSERT_EQ(ktest::StartTask(T, [&] {
                  // Each refused call adds 1, so 3 means Start, Stop and Release from task T all
                  // rejected a record the main thread allocated.
                  checks += L_TIMER_Start(mine, 10, 0, S) == nullptr;
                  checks += L_TIMER_Stop(mine) == -lsTIMER_ILLEGAL;
                  checks += L_TIMER_Release(mine) == -lsTIMER_ILLEGAL;
                  L_SEMA_Signal(DONE);
              }),
              0);
    EXPECT_EQ(L_SEMA_WaitTicks(DONE, 10000), 0);
    EXPECT_EQ(checks.load(), 3);
    // Releasing every held record, mine included, restores the pool for later tests.
    for (TIMER_INFO* t : held)
        EXPECT_EQ(L_TIMER_Release(t), 0);
}

// A task that ends, by returning or by being stopped, leaves no timer of
// its own cycling and gives the records back to the pool.
TEST(Timer, EndedTaskGivesItsTimersBack)
{
    constexpr SEMA TICK = SEMA_TIMER_DWL_UPDATE;
    constexpr SEMA READY = SEMA_TIMER_DWL_SIM;
    struct Case {
        const char* how;
        bool stopped;
    } cases[] = {{"entry returns", false}, {"stopped by another task", true}};
    for (const Case& c : cases) {
        L_SEMA_SetPending(READY);
        std::atomic<bool> allocated{false};
        // The task starts a timer that repeats every 5 ticks on TICK. In the stopped case it then
        // blocks on a semaphore, so only L_TASK_Terminate can end it.
        ASSERT_EQ(ktest::StartTask(BATTTASK,
                                   [&] {
                                       allocated = L_TIMER_Start(nullptr, 5, 5, TICK) != nullptr;
                                       L_SEMA_Signal(READY);
                                       if (c.stopped)
                                           L_SEMA_Wait(SEMA_TIMER_DWL_MSG); // never signalled
                                   }),
                  0)
            << c.how;
        EXPECT_EQ(L_SEMA_WaitTicks(READY, 10000), 0) << c.how;
        EXPECT_TRUE(allocated.load()) << c.how;
        if (c.stopped) {
            EXPECT_EQ(L_TASK_Terminate(BATTTASK), 0);
        }
        // Gone once the task can be started again.
        L_TASK_SetEntry(BATTTASK, L_TASK_StubEntry);
        EXPECT_TRUE(ktest::WaitUntil([] { return L_TASK_Start(BATTTASK) != -lsTASK_START; })) << c.how;
        std::vector<TIMER_INFO*> held;
        while (TIMER_INFO* t = L_TIMER_Allocate())
            held.push_back(t);
        // A full pool of 75 shows the ended task's timer was given back.
        EXPECT_EQ(held.size(), 75u) << c.how;
        for (TIMER_INFO* t : held)
            L_TIMER_Release(t);
        // And nothing keeps signalling.
        L_SEMA_SetPending(TICK);
        // With TICK cleared, 50 ticks pass with no signal, so the 5-tick timer no longer cycles.
        EXPECT_EQ(L_SEMA_WaitTicks(TICK, 50), -lsTIMEOUT) << c.how;
    }
}

TEST(Timer, ElapsedStopWatch)
{
    ktest::ManualClock manual;
    TICKS stamp = 0;
    // The first call stamps the current time. Each later call returns the ticks since the stamp
    // and restamps, giving 1234 and then 0.
    L_TIMER_GetElapsed(&stamp);
    L_CLOCK_Advance(1234);
    EXPECT_EQ(L_TIMER_GetElapsed(&stamp), 1234u);
    EXPECT_EQ(L_TIMER_GetElapsed(&stamp), 0u);
}

} // namespace
