/*
 * Tests the kernel's task layer: how a thread learns its task id, how L_TASK_Start treats a task
 * that is running, disabled or still leaving, and how tasks end. Threads outside any task report
 * MAIN_ID. A task's thread reports its own id until its record lets go of that thread. Some tests
 * drive ktest::ManualClock and watch L_CLOCK_ManualWaiters to see that a start is waiting on the
 * clock rather than returning at once. Handshake semaphores are set pending before each task
 * starts, so a leftover signal cannot release a wait early.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "k_support.h"
#include "kernel/l_sema.h"
#include "platform/p_ids.h"
#include "support/t_clock_drive.h"

namespace {

// Id reported by the main test thread and by any thread that is not a started task. It is also the
// one record L_TASK_Start refuses.
constexpr TASK MAIN_ID = (TASK)ntasks + 1;

TEST(Task, ThreadsThatAreNoTaskAre72)
{
    EXPECT_EQ(L_TASK_GetID(0), MAIN_ID);
    std::atomic<TASK> seen{0};
    // A thread created by the utilities helper, not by L_TASK_Start, still counts as no task.
    pthread_t th = L_UTILS_threadCreateSimpleThread(
        "helper",
        [](void* arg) -> void* {
            static_cast<std::atomic<TASK>*>(arg)->store(L_TASK_GetID(0));
            return nullptr;
        },
        &seen);
    ASSERT_NE(th, 0u);
    pthread_join(th, nullptr);
    EXPECT_EQ(seen.load(), MAIN_ID);
}

TEST(Task, StartedTaskKnowsItsId)
{
    constexpr TASK T = CHARTTASK;
    std::atomic<TASK> idInside{0};
    std::atomic<pthread_t> thread{0};
    constexpr SEMA GO = SEMA_GDC0, DONE = SEMA_GDC1;
    L_SEMA_SetPending(GO);
    L_SEMA_SetPending(DONE);
    ASSERT_EQ(ktest::StartTask(T, [&] {
                  thread = pthread_self();
                  idInside = L_TASK_GetID(0);
                  L_SEMA_Wait(GO);
                  L_SEMA_Signal(DONE);
              }),
              0);
    // idInside starts at 0, so a non-zero value means the entry has run. GetID given the task's
    // pthread_t must agree with the id seen inside.
    ASSERT_TRUE(ktest::WaitUntil([&] { return idInside.load() != 0; }));
    EXPECT_EQ(idInside.load(), T);
    EXPECT_EQ(L_TASK_GetID(thread.load()), T);
    {
        // Already running: the start gives the thread its second to leave,
        // then refuses.
        ktest::ManualClock manual;
        // One more clock waiter than this count shows that the second start is waiting on the
        // manual clock for the running thread.
        const U32 before = L_CLOCK_ManualWaiters();
        std::atomic<ERC> again{1};
        tsupport::ClockThread starter([&] { again = L_TASK_Start(T); });
        EXPECT_TRUE(ktest::WaitForManualWaiters(before + 1)) << "no wait for the running thread";
        // After 1000 manual ticks the task is still blocked on GO, so the start stops waiting and
        // returns -lsTASK_START.
        L_CLOCK_Advance(1000);
        EXPECT_TRUE(starter.WaitUntilDone(5000)) << "still waiting after its second";
        starter.Finish();
        EXPECT_EQ(again.load(), -lsTASK_START);
    }
    // GO is released only after the refused start, so the task then signals DONE and ends.
    L_SEMA_Signal(GO);
    EXPECT_EQ(L_SEMA_WaitTicks(DONE, 10000), 0);
}

// Shared with SlowToLeave: g_runs counts entries, and g_leave lets the current run return.
std::atomic<int> g_runs{0};
std::atomic<bool> g_leave{false};

// Counts its runs, then stays until let go (no kernel wait on the way out).
void SlowToLeave()
{
    g_runs++;
    // Busy-waits with yield instead of a kernel wait, so the run lasts exactly until the test sets
    // g_leave.
    while (!g_leave.load())
        std::this_thread::yield();
}

// A task started again right after its entry returned may find its previous
// thread still leaving the record: the start waits for it instead of refusing.
TEST(Task, RestartWaitsForThePreviousThreadToLeave)
{
    constexpr TASK T = WTEMPTASK;
    ktest::ManualClock manual;
    g_runs = 0;
    g_leave = false;
    L_TASK_SetEntry(T, SlowToLeave);
    ASSERT_EQ(L_TASK_Start(T), 0);
    ASSERT_TRUE(ktest::WaitUntil([] { return g_runs.load() == 1; }));
    const U32 before = L_CLOCK_ManualWaiters();
    std::atomic<ERC> again{1};
    tsupport::ClockThread starter([&] { again = L_TASK_Start(T); }, [] { g_leave = true; });
    // Either the start is already waiting on the manual clock or it has already returned. Both
    // outcomes are accepted because the first thread's progress is not fixed.
    EXPECT_TRUE(ktest::WaitUntil([&] { return L_CLOCK_ManualWaiters() > before || again.load() != 1; }));
    // Once the first run returns, the waiting start must succeed with 0 and run the entry a second
    // time.
    g_leave = true;
    EXPECT_TRUE(starter.WaitUntilDone(5000)) << "the start still waits after the thread left";
    starter.Finish();
    EXPECT_EQ(again.load(), 0);
    EXPECT_TRUE(ktest::WaitUntil([] { return g_runs.load() == 2; }));
}

TEST(Task, DisabledTaskIsNotStarted)
{
    constexpr TASK T = DEVELOPMENTTASK;
    std::atomic<bool> ran{false};
    // A disabled task's start returns 0 but never runs the entry. The flag is cleared straight
    // away so later tests can start this task.
    L_TASK_SetDisabled(T, TRUE);
    EXPECT_EQ(ktest::StartTask(T, [&] { ran = true; }), 0);
    L_TASK_SetDisabled(T, FALSE);
    EXPECT_FALSE(ran.load());
}

TEST(Task, PrioritiesRunTimeSharedOnLinux)
{
    EXPECT_EQ(L_TASK_GetPriority(MENUTASK), 100); // table 98
    // Both 126 and 60 are accepted with 0, yet the reported priority stays 100.
    EXPECT_EQ(L_TASK_SetPriority(MENUTASK, 126), 0);
    EXPECT_EQ(L_TASK_GetPriority(MENUTASK), 100);
    EXPECT_EQ(L_TASK_SetPriority(MENUTASK, 60), 0);
    EXPECT_EQ(L_TASK_GetPriority(MENUTASK), 100);
}

TEST(Task, TheMainRecordIsNotStartable)
{
    EXPECT_EQ(L_TASK_Start(MAIN_ID), -lsTASK_INVALID);
}

TEST(Task, StubAndSelfTerminationEndTheThreadAtOnce)
{
    constexpr TASK T = DUMMYTASK, U = PROCESSTASK;
    L_TASK_SetEntry(T, L_TASK_StubEntry);
    EXPECT_EQ(L_TASK_Start(T), 0);
    constexpr SEMA BEFORE = SEMA_GDC2, AFTER = SEMA_GDC3;
    L_SEMA_SetPending(BEFORE);
    L_SEMA_SetPending(AFTER);
    static std::atomic<pthread_t> thread{0};
    ASSERT_EQ(ktest::StartTask(U, [] {
                  thread = pthread_self();
                  L_SEMA_Signal(BEFORE);
                  // Terminate(0) ends the calling task at this point, so AFTER stays pending.
                  L_TASK_Terminate(0);
                  L_SEMA_Signal(AFTER);
              }),
              0);
    EXPECT_EQ(L_SEMA_WaitTicks(BEFORE, 10000), 0);
    // Its record lets go of the thread once it is gone.
    EXPECT_TRUE(ktest::WaitUntil([] { return L_TASK_GetID(thread.load()) == MAIN_ID; }));
    EXPECT_EQ(L_SEMA_GetWaitingTaskID(AFTER), -lsSEMA_PENDING);
}

// Another task is not killed where it stands; it ends at its next kernel
// wait, leaving no waiting mark behind.
TEST(Task, TerminatingAnotherTaskEndsItAtItsWait)
{
    constexpr TASK T = NMEATASK;
    constexpr SEMA S = SEMA_IIC, AFTER = SEMA_HSMMC_INT;
    L_SEMA_SetPending(S);
    L_SEMA_SetPending(AFTER);
    static std::atomic<pthread_t> thread{0};
    ASSERT_EQ(ktest::StartTask(T, [] {
                  thread = pthread_self();
                  L_SEMA_Wait(S);
                  L_SEMA_Signal(AFTER);
              }),
              0);
    ASSERT_TRUE(ktest::WaitUntil([] { return L_SEMA_GetWaitingTaskID(S) == T; }));
    // The task is blocked in L_SEMA_Wait on S. Terminate returns 0 at once, and the task then ends
    // inside that wait, clearing its mark on S and never signalling AFTER.
    EXPECT_EQ(L_TASK_Terminate(T), 0);
    EXPECT_TRUE(ktest::WaitUntil([] { return L_SEMA_GetWaitingTaskID(S) == -lsSEMA_PENDING; }));
    // GetID on the old pthread falling back to MAIN_ID shows that the record released the thread.
    EXPECT_TRUE(ktest::WaitUntil([] { return L_TASK_GetID(thread.load()) == MAIN_ID; }));
    EXPECT_EQ(L_SEMA_GetWaitingTaskID(AFTER), -lsSEMA_PENDING);
}

} // namespace
