#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "k_support.h"
#include "kernel/l_sema.h"
#include "platform/p_ids.h"

namespace {

// Event semaphores nothing else in this binary uses.
constexpr SEMA A = SEMA_FUSION_4, B = SEMA_FUSION_5, C = SEMA_FUSION_6, D = SEMA_FUSION_7;

void Clear(std::initializer_list<SEMA> l)
{
    for (SEMA s : l)
        L_SEMA_SetPending(s);
}

TEST(Sema, BinaryWithOverrun)
{
    Clear({A});
    EXPECT_EQ(L_SEMA_Signal(A), 0);
    EXPECT_EQ(L_SEMA_Signal(A), -lsSEMA_OVERRUN);
    EXPECT_EQ(L_SEMA_GetWaitingTaskID(A), -lsSEMA_DONE);
    EXPECT_EQ(L_SEMA_Wait(A), 0);
    // The two signals made one event.
    EXPECT_EQ(L_SEMA_GetWaitingTaskID(A), -lsSEMA_PENDING);
    EXPECT_EQ(L_SEMA_WaitTicks(A, 2), -lsTIMEOUT);
}

TEST(Sema, SetPendingDropsASignalNobodyWaitsFor)
{
    Clear({A});
    L_SEMA_Signal(A);
    EXPECT_EQ(L_SEMA_SetPending(A), 0);
    EXPECT_EQ(L_SEMA_WaitTicks(A, 2), -lsTIMEOUT);
}

TEST(Sema, TimedOutWaitKeepsALaterSignal)
{
    Clear({A});
    EXPECT_EQ(L_SEMA_WaitTicks(A, 1), -lsTIMEOUT);
    EXPECT_EQ(L_SEMA_GetWaitingTaskID(A), -lsSEMA_PENDING); // waiting mark cleared
    L_SEMA_Signal(A);
    EXPECT_EQ(L_SEMA_WaitTicks(A, 1000), 0);
}

// Signalled in the given order before the wait, the waits hand them out in
// that order and each wait clears only the one it returns.
TEST(Sema, WaitMultipleReturnsEarliestSignalledFirst)
{
    const SEMA list[] = {A, B, C, D, 0};
    std::vector<SEMA> order = {A, B, C, D};
    int cases = 0;
    do {
        Clear({A, B, C, D});
        for (SEMA s : order)
            L_SEMA_Signal(s);
        for (size_t i = 0; i < order.size(); i++) {
            ASSERT_EQ(L_SEMA_WaitMultiple(list), order[i]) << "case " << cases << " wait " << i;
            for (size_t k = i + 1; k < order.size(); k++)
                EXPECT_EQ(L_SEMA_GetWaitingTaskID(order[k]), -lsSEMA_DONE);
        }
        cases++;
    } while (std::next_permutation(order.begin(), order.end()) && cases < 24);
}

TEST(Sema, EqualTimestampsGoToTheFirstInTheList)
{
    ktest::ManualClock manual; // signals at one manual instant have equal stamps
    Clear({A, B, C});
    L_SEMA_Signal(C);
    L_SEMA_Signal(B);
    const SEMA list[] = {B, C, 0};
    EXPECT_EQ(L_SEMA_WaitMultiple(list), B);
    EXPECT_EQ(L_SEMA_WaitMultiple(list), C);
}

TEST(Sema, ListsWithoutAValidNumberAreRefused)
{
    const SEMA empty[] = {0};
    const SEMA bad[] = {-1, (SEMA)nsemas + 1, 0};
    EXPECT_EQ(L_SEMA_WaitMultiple(nullptr), -lsSEMA_INVALID);
    EXPECT_EQ(L_SEMA_WaitMultiple(empty), -lsSEMA_INVALID);
    EXPECT_EQ(L_SEMA_WaitMultiple(bad), -lsSEMA_INVALID);
    EXPECT_EQ(L_SEMA_SignalMultiple(bad), -lsSEMA_INVALID);
    EXPECT_EQ(L_SEMA_SetPendingMultiple(empty), -lsSEMA_INVALID);
    // Negative entries are skipped, valid ones still count.
    Clear({A});
    const SEMA mixed[] = {-1, A, 0};
    EXPECT_EQ(L_SEMA_SignalMultiple(mixed), 0);
    EXPECT_EQ(L_SEMA_WaitMultiple(mixed), A);
}

TEST(Sema, SecondWaiterIsRefusedAtOnce)
{
    Clear({A, B, C});
    constexpr TASK T = SPEEDTASK;
    std::atomic<int> got{0};
    ASSERT_EQ(ktest::StartTask(T, [&] {
                  got = L_SEMA_Wait(A) == 0 ? 1 : -1;
                  L_SEMA_Signal(C);
              }),
              0);
    ASSERT_TRUE(ktest::WaitUntil([] { return L_SEMA_GetWaitingTaskID(A) == T; }));
    EXPECT_EQ(L_SEMA_WaitTicks(A, 10000), -lsSEMA_WAIT_CONFLICT);
    const SEMA list[] = {B, A, 0};
    EXPECT_EQ(L_SEMA_WaitMultiple(list), -lsSEMA_WAIT_CONFLICT);
    // The refused wait left no mark on B, and the first waiter is undisturbed.
    EXPECT_EQ(L_SEMA_GetWaitingTaskID(B), -lsSEMA_PENDING);
    EXPECT_EQ(L_SEMA_GetWaitingTaskID(A), T);
    L_SEMA_Signal(A);
    EXPECT_EQ(L_SEMA_WaitTicks(C, 10000), 0);
    EXPECT_EQ(got.load(), 1);
}

// A waiter that has not woken yet still counts: the signal is not taken
// until its wait returns.
TEST(Sema, SignalledUntilAWaitTakesIt)
{
    Clear({A, C});
    EXPECT_FALSE(L_SEMA_bSignalled(A));
    L_SEMA_Signal(A);
    EXPECT_TRUE(L_SEMA_bSignalled(A));
    EXPECT_EQ(L_SEMA_Wait(A), 0);
    EXPECT_FALSE(L_SEMA_bSignalled(A));

    constexpr TASK T = ACCTASK;
    std::atomic<int> got{0};
    ASSERT_EQ(ktest::StartTask(T, [&] {
                  got = L_SEMA_Wait(A) == 0 ? 1 : -1;
                  L_SEMA_Signal(C);
              }),
              0);
    ASSERT_TRUE(ktest::WaitUntil([] { return L_SEMA_GetWaitingTaskID(A) == T; }));
    EXPECT_FALSE(L_SEMA_bSignalled(A));
    L_SEMA_Signal(A);
    EXPECT_EQ(L_SEMA_WaitTicks(C, 10000), 0);
    EXPECT_EQ(got.load(), 1);
    EXPECT_FALSE(L_SEMA_bSignalled(A));
    EXPECT_FALSE(L_SEMA_bSignalled(0));
}

TEST(Sema, SignalWakesATaskWaitingOnAList)
{
    Clear({A, B, C});
    constexpr TASK T = INFOTASK;
    std::atomic<SEMA> got{0};
    ASSERT_EQ(ktest::StartTask(T, [&] {
                  const SEMA list[] = {A, B, 0};
                  got = L_SEMA_WaitMultiple(list);
                  L_SEMA_Signal(C);
              }),
              0);
    ASSERT_TRUE(ktest::WaitUntil([] { return L_SEMA_GetWaitingTaskID(B) == T; }));
    L_SEMA_Signal(B);
    EXPECT_EQ(L_SEMA_WaitTicks(C, 10000), 0);
    EXPECT_EQ(got.load(), B);
    EXPECT_EQ(L_SEMA_GetWaitingTaskID(A), -lsSEMA_PENDING);
}

// Threads that are no task all have id 72 and share one wait record; a
// signal for one of them must still reach it.
TEST(Sema, HelperThreadsWaitingOnDifferentSemaphoresAllWake)
{
    Clear({A, B});
    std::atomic<int> done{0};
    std::thread t1([&] { EXPECT_EQ(L_SEMA_WaitTicks(A, 10000), 0); done++; });
    std::thread t2([&] { EXPECT_EQ(L_SEMA_WaitTicks(B, 10000), 0); done++; });
    ASSERT_TRUE(ktest::WaitUntil([] {
        return L_SEMA_GetWaitingTaskID(A) == (TASK)ntasks + 1 && L_SEMA_GetWaitingTaskID(B) == (TASK)ntasks + 1;
    }));
    L_SEMA_Signal(B);
    L_SEMA_Signal(A);
    t1.join();
    t2.join();
    EXPECT_EQ(done.load(), 2);
}

} // namespace
