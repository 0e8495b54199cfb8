/*
 * Exercises the kernel's mutexes and queues through their public calls, using semaphores to order
 * the main test thread against started tasks and plain std::threads. The mutex tests show that a
 * hold belongs to one caller. While the owner still holds the mutex, its extra locks and unlocks
 * report -lsMUTEX_NESTED, and only its last unlock returns 0. Any other caller gets -lsMUTEX_BUSY.
 * The QueueTest fixture binds one semaphore to each of the four queue conditions in Use and
 * unbinds them in TearDown, so each queue test must call Use before touching q_.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "k_support.h"
#include "kernel/l_mutex.h"
#include "kernel/l_queue.h"
#include "kernel/l_sema.h"
#include "platform/p_ids.h"

namespace {

TEST(Mutex, NestedLocksNeedTheirOwnUnlocks)
{
    constexpr MUTEX R = RES_FUSION_0;
    // The first LockWait takes the free mutex. Each further Lock or LockTime by the same caller
    // adds a level and returns -lsMUTEX_NESTED instead of 0.
    EXPECT_EQ(L_MUTEX_LockWait(R), 0);
    EXPECT_EQ(L_MUTEX_Lock(R), -lsMUTEX_NESTED);
    EXPECT_EQ(L_MUTEX_LockTime(R, 5), -lsMUTEX_NESTED);
    // Three levels deep, the first two unlocks only drop levels, so the mutex stays owned by this
    // thread, which reports ntasks + 1 as its id outside any task.
    EXPECT_EQ(L_MUTEX_Unlock(R), -lsMUTEX_NESTED);
    EXPECT_EQ(L_MUTEX_Unlock(R), -lsMUTEX_NESTED);
    EXPECT_EQ(L_MUTEX_GetOwnerTaskID(R), (TASK)ntasks + 1); // still held
    EXPECT_EQ(L_MUTEX_Unlock(R), 0);
    EXPECT_EQ(L_MUTEX_GetOwnerTaskID(R), 0);
    // Once the mutex is free, an unlock from a caller that holds nothing is refused as busy.
    EXPECT_EQ(L_MUTEX_Unlock(R), -lsMUTEX_BUSY);
}

TEST(Mutex, OwnerKeepsItAgainstOtherTasks)
{
    constexpr MUTEX R = RES_FUSION_1;
    constexpr SEMA LOCKED = SEMA_FUSION_14, RELEASE = SEMA_FUSION_15, DONE = SEMA_FUSION_4;
    constexpr TASK T = SPEEDTASK;
    const SEMA list[] = {LOCKED, RELEASE, DONE, 0};
    // The three handshake semaphores start pending so that a signal left over from another test
    // cannot release a wait early. The trailing 0 ends the list.
    L_SEMA_SetPendingMultiple(list);
    ASSERT_EQ(ktest::StartTask(T, [] {
                  L_MUTEX_LockWait(R);
                  L_SEMA_Signal(LOCKED);
                  L_SEMA_Wait(RELEASE);
                  L_MUTEX_Unlock(R);
                  L_SEMA_Signal(DONE);
              }),
              0);
    // The task signals LOCKED only after its LockWait returned, so T owns the mutex from here on.
    // The 10000-tick bound keeps a hung task from stalling the run.
    ASSERT_EQ(L_SEMA_WaitTicks(LOCKED, 10000), 0);
    EXPECT_EQ(L_MUTEX_GetOwnerTaskID(R), T);
    // A non-owner can neither unlock nor lock the mutex, and LockTime with one tick also gives up
    // with -lsMUTEX_BUSY.
    EXPECT_EQ(L_MUTEX_Unlock(R), -lsMUTEX_BUSY);
    EXPECT_EQ(L_MUTEX_Lock(R), -lsMUTEX_BUSY);
    EXPECT_EQ(L_MUTEX_LockTime(R, 1), -lsMUTEX_BUSY);
    EXPECT_EQ(L_MUTEX_GetOwnerTaskID(R), T);
    // A blocked LockWait gets it once the owner lets go.
    std::atomic<ERC> got{1};
    // The waiter blocks in LockWait until RELEASE lets the task unlock. got starts at 1, so a 0
    // proves the blocked lock finished with success.
    std::thread waiter([&] {
        got = L_MUTEX_LockWait(R);
        L_MUTEX_Unlock(R);
    });
    L_SEMA_Signal(RELEASE);
    waiter.join();
    EXPECT_EQ(got.load(), 0);
    EXPECT_EQ(L_SEMA_WaitTicks(DONE, 10000), 0);
}

// Two threads that are no task share id 72 but must not share a hold.
TEST(Mutex, HelperThreadsDoNotShareAHold)
{
    constexpr MUTEX R = RES_FUSION_2;
    ASSERT_EQ(L_MUTEX_LockWait(R), 0);
    std::atomic<ERC> other{1}, otherUnlock{1};
    // Both this thread and the main thread report ntasks + 1, yet t must treat the hold as someone
    // else's: its Lock and its Unlock both return busy, and only the main thread's unlock
    // succeeds.
    std::thread t([&] {
        other = L_MUTEX_Lock(R);
        otherUnlock = L_MUTEX_Unlock(R);
    });
    t.join();
    EXPECT_EQ(other.load(), -lsMUTEX_BUSY);
    EXPECT_EQ(otherUnlock.load(), -lsMUTEX_BUSY);
    EXPECT_EQ(L_MUTEX_Unlock(R), 0);
}

class QueueTest : public ::testing::Test {
protected:
    // One semaphore for each condition QNE, QNF, QF and QE, so Signalled on each shows which
    // condition an operation raised.
    static constexpr SEMA QNE_S = SEMA_FUSION_5, QNF_S = SEMA_FUSION_6, QF_S = SEMA_FUSION_7, QE_S = SEMS_FUSION_8;
    // Purges first and clears all four semaphores last, so signals raised while setting up do not
    // show up in the test's checks.
    void Use(QUEUE q)
    {
        q_ = q;
        L_QUEUE_Purge(q);
        L_QUEUE_DefineSema(q, QNE_S, QNE);
        L_QUEUE_DefineSema(q, QNF_S, QNF);
        L_QUEUE_DefineSema(q, QF_S, QF);
        L_QUEUE_DefineSema(q, QE_S, QE);
        L_SEMA_SetPendingMultiple(all_);
    }
    // Giving semaphore 0 unbinds each condition, so a later test on the same queue cannot signal
    // these semaphores.
    void TearDown() override
    {
        for (QUEUE_CONDITION c : {QNE, QNF, QF, QE})
            L_QUEUE_DefineSema(q_, 0, c);
    }
    // Reads the state without waiting or clearing it. -lsSEMA_DONE means signalled and not yet
    // taken.
    static bool Signalled(SEMA s) { return L_SEMA_GetWaitingTaskID(s) == -lsSEMA_DONE; }
    const SEMA all_[5] = {QNE_S, QNF_S, QF_S, QE_S, 0};
    QUEUE q_ = 0;
};

TEST_F(QueueTest, FullEmptyAndTheirSemaphores)
{
    Use(Q_TRANSMIT_UART0); // width 1, depth 128
    U8 b = 0;
    EXPECT_EQ(L_QUEUE_Get(q_, &b), -lsQUEUE_EMPTY);
    // 127 puts leave one of 128 slots free, so QNE is raised but QF is not yet. The next put fills
    // the queue.
    for (int i = 0; i < 127; i++)
        ASSERT_EQ(L_QUEUE_Put(q_, &(b = (U8)i)), 0);
    EXPECT_TRUE(Signalled(QNE_S));
    EXPECT_FALSE(Signalled(QF_S));
    ASSERT_EQ(L_QUEUE_Put(q_, &(b = 127)), 0);
    EXPECT_TRUE(Signalled(QF_S));
    EXPECT_EQ(L_QUEUE_Put(q_, &b), -lsQUEUE_FULL);
    EXPECT_EQ(L_QUEUE_Inquire(q_), 128);

    EXPECT_FALSE(Signalled(QNF_S));
    // The first get from a full queue raises QNF. After QNF is cleared, a second get from a queue
    // no longer full does not raise it again.
    ASSERT_EQ(L_QUEUE_Get(q_, &b), 0);
    EXPECT_EQ(b, 0);
    EXPECT_TRUE(Signalled(QNF_S));
    L_SEMA_SetPending(QNF_S);
    ASSERT_EQ(L_QUEUE_Get(q_, &b), 0);
    EXPECT_FALSE(Signalled(QNF_S)); // only when it had been full
    EXPECT_FALSE(Signalled(QE_S));
    // Values 0 and 1 are gone, so the remaining 126 come out as 2 to 127 in put order, and the
    // last get raises QE.
    for (int i = 2; i < 128; i++) {
        ASSERT_EQ(L_QUEUE_Get(q_, &b), 0);
        ASSERT_EQ(b, (U8)i);
    }
    EXPECT_TRUE(Signalled(QE_S));
}

TEST_F(QueueTest, ManyAtOnceStopAtFullAndEmptyAndSignalLikeOneByOne)
{
    Use(Q_TRANSMIT_UART0); // width 1, depth 128
    U8 in[200], out[200] = {};
    for (int i = 0; i < 200; i++)
        in[i] = (U8)(i * 3);
    // 100 of the 128 slots fill first. The next PutMany of 100 stores only 28 and returns that
    // count rather than failing, and a PutMany into the full queue stores 0 and raises nothing.
    EXPECT_EQ(L_QUEUE_PutMany(q_, in, 100), 100);
    EXPECT_TRUE(Signalled(QNE_S));
    EXPECT_FALSE(Signalled(QF_S));
    EXPECT_EQ(L_QUEUE_PutMany(q_, in + 100, 100), 28); // the rest does not fit
    EXPECT_TRUE(Signalled(QF_S));
    L_SEMA_SetPendingMultiple(all_);
    EXPECT_EQ(L_QUEUE_PutMany(q_, in, 5), 0);
    EXPECT_FALSE(Signalled(QNE_S));

    // Taking 50 from the full queue raises QNF. Asking for 150 of the remaining 78 returns 78 and
    // raises QE.
    EXPECT_EQ(L_QUEUE_GetMany(q_, out, 50), 50);
    EXPECT_TRUE(Signalled(QNF_S));
    EXPECT_FALSE(Signalled(QE_S));
    EXPECT_EQ(L_QUEUE_GetMany(q_, out + 50, 150), 78); // ran empty
    EXPECT_TRUE(Signalled(QE_S));
    EXPECT_EQ(0, memcmp(in, out, 128));
    L_SEMA_SetPendingMultiple(all_);
    EXPECT_EQ(L_QUEUE_GetMany(q_, out, 1), 0);
    EXPECT_FALSE(Signalled(QE_S));

    // Wider elements across the ring's end, mixed with single puts and gets.
    Use(Q_SOUND); // width 2, depth 16
    // Eleven single puts and a GetMany of 11 move both positions to slot 11 of 16, so the PutMany
    // of 16 wraps past the ring's end and fills it exactly.
    U16 v = 0, words[16], back[16];
    for (int i = 0; i < 11; i++)
        L_QUEUE_Put(q_, &v);
    EXPECT_EQ(L_QUEUE_GetMany(q_, back, 11), 11);
    for (int i = 0; i < 16; i++)
        words[i] = (U16)(1000 + i);
    EXPECT_EQ(L_QUEUE_PutMany(q_, words, 16), 16);
    // One single get takes 1000, then GetMany asked for 16 returns the 15 left, 1001 to 1015.
    ASSERT_EQ(L_QUEUE_Get(q_, &v), 0);
    EXPECT_EQ(v, 1000);
    EXPECT_EQ(L_QUEUE_GetMany(q_, back, 16), 15);
    for (int i = 0; i < 15; i++)
        EXPECT_EQ(back[i], words[i + 1]);
}

TEST_F(QueueTest, RingWrapsKeepingOrder)
{
    Use(Q_SOUND); // width 2, depth 16
    U16 next = 0, expect = 0, v;
    // Each round passes 11 elements through a depth of 16, so the position after each round is 11,
    // 6, 1, 12, 7. Rounds two, three and five cross the end, yet next and expect must stay in
    // step.
    for (int round = 0; round < 5; round++) {
        for (int i = 0; i < 11; i++, next++)
            ASSERT_EQ(L_QUEUE_Put(q_, &next), 0);
        for (int i = 0; i < 11; i++) {
            ASSERT_EQ(L_QUEUE_Get(q_, &v), 0);
            ASSERT_EQ(v, expect++);
        }
    }
}

TEST_F(QueueTest, PurgeEmptiesAndSignals)
{
    Use(Q_PING); // depth 64
    U16 v = 1;
    for (int i = 0; i < 64; i++)
        L_QUEUE_Put(q_, &v);
    L_SEMA_SetPendingMultiple(all_);
    // Purging a filled queue raises QNF and QE and leaves Inquire at 0.
    EXPECT_EQ(L_QUEUE_Purge(q_), 0);
    EXPECT_TRUE(Signalled(QNF_S));
    EXPECT_TRUE(Signalled(QE_S));
    EXPECT_EQ(L_QUEUE_Inquire(q_), 0);
    L_SEMA_SetPendingMultiple(all_);
    EXPECT_EQ(L_QUEUE_Purge(q_), 0); // empty: left alone
    EXPECT_FALSE(Signalled(QE_S));
    EXPECT_EQ(L_QUEUE_Get(q_, &v), -lsQUEUE_EMPTY);
}

TEST_F(QueueTest, WaitsTimeOutAndWakeOnTheOtherSide)
{
    Use(Q_JSON_MSG); // width 4, depth 200
    U32 v = 0;
    // On an empty queue a one-tick get reports -lsQUEUE_EMPTY, not a timeout code.
    EXPECT_EQ(L_QUEUE_GetWaitTicks(q_, &v, 1), -lsQUEUE_EMPTY);
    std::thread putter([this] {
        U32 x = 0xC0FFEE;
        L_QUEUE_PutWait(q_, &x);
    });
    EXPECT_EQ(L_QUEUE_GetWaitTicks(q_, &v, 10000), 0);
    putter.join();
    EXPECT_EQ(v, 0xC0FFEEu);

    // 200 puts fill the queue to its depth, so a one-tick put fails as full. The getter frees one
    // slot, which lets the long put finish and leaves 200 entries again.
    for (U32 i = 0; i < 200; i++)
        L_QUEUE_Put(q_, &i);
    EXPECT_EQ(L_QUEUE_PutWaitTicks(q_, &v, 1), -lsQUEUE_FULL);
    std::thread getter([this] {
        U32 x;
        L_QUEUE_GetWait(q_, &x);
    });
    EXPECT_EQ(L_QUEUE_PutWaitTicks(q_, &v, 10000), 0);
    getter.join();
    EXPECT_EQ(L_QUEUE_Inquire(q_), 200);
}

TEST(Queue, DefineWithACallersBuffer)
{
    constexpr QUEUE Q = Q_KRXBCAST_RX;
    U16 buf[4] = {7, 8, 9, 0};
    // The caller's buffer holds four U16 elements of width 2 and already has three entries (7, 8,
    // 9), so Inquire reads 3 and one put fills the queue.
    ASSERT_EQ(L_QUEUE_Define(Q, 2, 4, buf, 3), 0);
    EXPECT_EQ(L_QUEUE_Inquire(Q), 3);
    U16 v = 10;
    EXPECT_EQ(L_QUEUE_Put(Q, &v), 0);
    EXPECT_EQ(L_QUEUE_Put(Q, &v), -lsQUEUE_FULL);
    for (U16 want : {7, 8, 9, 10}) {
        ASSERT_EQ(L_QUEUE_Get(Q, &v), 0);
        EXPECT_EQ(v, want);
    }
    // Back to a buffer of its own from the table.
    ASSERT_EQ(L_QUEUE_Define(Q, 2, 1024, nullptr, 0), 0);
    // Redefined with no buffer and 0 initial entries, the queue starts empty.
    EXPECT_EQ(L_QUEUE_Inquire(Q), 0);
    // A condition outside the four and a semaphore number past nsemas are each refused with their
    // own code.
    EXPECT_EQ(L_QUEUE_DefineSema(Q, 1, (QUEUE_CONDITION)4), -lsQCOND_INVALID);
    EXPECT_EQ(L_QUEUE_DefineSema(Q, (SEMA)nsemas + 1, QNE), -lsSEMA_INVALID);
}

} // namespace
