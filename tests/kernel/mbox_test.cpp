/*
 * Exercises mailboxes: priority order, semaphore signals, request and answer through a reply
 * semaphore, freeing by L_MBOX's dump-mail call, and timeouts. Messages are pool blocks that
 * NewMsg allocates. Mailboxes persist across tests, so each test drains its mailbox first.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "k_support.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"

namespace {

// Received header pointers are cast back to TestMsg, which requires the header to sit at the start
// of the message.
struct TestMsg {
    GENERIC_MESSAGE hdr;
    int id;
    int answer;
};

TestMsg* NewMsg(int id)
{
    auto* m = (TestMsg*)H_MEMORY_pvMalloc(sizeof(TestMsg));
    m->hdr.Cmd = CMD_ID_NEW_DATA;
    m->id = id;
    m->answer = 0;
    return m;
}

void Drain(MBOX m)
{
    while (MsgHeader* h = L_MBOX_Receive(m))
        H_MEMORY_vFree(h);
}

TEST(Mbox, MessagesLeaveInPriorityOrderEqualOnesInSendingOrder)
{
    struct Case {
        std::vector<PRIORITY> sent;
        std::vector<int> expectedIds; // index into sent
    };
    // A lower number leaves first. In the third case, priorities 5,3,4,1,3 leave as ids 3
    // (priority 1), then 1 and 4 (both 3, in sending order), then 2 and 0.
    const Case cases[] = {
        {{3, 3, 1, 3}, {2, 0, 1, 3}},
        {{1, 1, 1}, {0, 1, 2}},
        {{5, 3, 4, 1, 3}, {3, 1, 4, 2, 0}},
        {{2}, {0}},
    };
    constexpr MBOX M = M_DOWNRIGGER;
    for (const Case& c : cases) {
        Drain(M);
        for (size_t i = 0; i < c.sent.size(); i++)
            ASSERT_EQ(L_MBOX_Send(M, &NewMsg((int)i)->hdr.msghdr, c.sent[i], 0), 0);
        for (int want : c.expectedIds) {
            auto* got = (TestMsg*)L_MBOX_Receive(M);
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(got->id, want);
            EXPECT_EQ(got->hdr.msghdr.MsgPriority, c.sent[want]);
            // Mail sent from the test's own thread carries ntasks + 1 as its sender.
            EXPECT_EQ(got->hdr.msghdr.task, (TASK)ntasks + 1);
            H_MEMORY_vFree(got);
        }
        EXPECT_EQ(L_MBOX_Receive(M), nullptr);
    }
}

TEST(Mbox, OnlyMailIntoAnEmptyMailboxSignals)
{
    constexpr MBOX M = M_GATEWAY;
    constexpr SEMA S = SEMA_FUSION_9;
    Drain(M);
    ASSERT_EQ(L_MBOX_DefineSema(M, S), 0);
    // Setting the semaphore pending makes Wait block until a signal. The first send finds the
    // mailbox empty and signals, so Wait returns at once.
    L_SEMA_SetPending(S);
    L_MBOX_Send(M, &NewMsg(1)->hdr.msghdr, 3, 0);
    EXPECT_EQ(L_SEMA_Wait(S), 0);
    L_MBOX_Send(M, &NewMsg(2)->hdr.msghdr, 3, 0);
    L_MBOX_Send(M, &NewMsg(3)->hdr.msghdr, 3, 0);
    // The two sends into a mailbox that already held mail did not signal, so the semaphore is
    // pending again.
    EXPECT_EQ(L_SEMA_GetWaitingTaskID(S), -lsSEMA_PENDING);
    // One wake-up with a receive loop takes all three; the mail is there
    // though the semaphore says nothing.
    EXPECT_TRUE(L_MBOX_bHasMail(M));
    int n = 0;
    while (MsgHeader* h = L_MBOX_Receive(M)) {
        n++;
        // These messages have no reply semaphore, so dumping them frees them.
        H_MEMORY_vDumpMail(h);
    }
    EXPECT_EQ(n, 3);
    EXPECT_FALSE(L_MBOX_bHasMail(M));
    EXPECT_FALSE(L_MBOX_bHasMail(0));
    // Sets the mailbox's semaphore to 0 so later users of the mailbox get no signals on S.
    L_MBOX_DefineSema(M, 0);
}

TEST(Mbox, RequestIsAnsweredInTheSameBlockAndStaysTheSenders)
{
    constexpr MBOX M = M_GWNAVDATA;
    constexpr SEMA REPLY = SEMA_FUSION_10;
    constexpr SEMA DONE = SEMA_FUSION_11;
    constexpr TASK T = PINGTASK;
    Drain(M);
    L_SEMA_SetPending(DONE);
    // The task answers two requests by writing id * 10 and then dumping them. Each request carries
    // REPLY, so the dump answers it instead of freeing it.
    ASSERT_EQ(ktest::StartTask(T, [] {
                  for (int i = 0; i < 2; i++) {
                      auto* req = (TestMsg*)L_MBOX_ReceiveWait(M);
                      req->answer = req->id * 10;
                      H_MEMORY_vDumpMail(&req->hdr.msghdr);
                  }
                  L_SEMA_Signal(DONE);
              }),
              0);
    TestMsg* req = NewMsg(4);
    // SendWait returns only after the answer, so id 4 already shows 40.
    ASSERT_EQ(L_MBOX_SendWait(M, &req->hdr.msghdr, 3, REPLY), 0);
    EXPECT_EQ(req->answer, 40);
    // The acknowledged block is still the sender's: reuse it.
    req->id = 5;
    ASSERT_EQ(L_MBOX_SendWaitTicks(M, &req->hdr.msghdr, 3, REPLY, 10000), 0);
    EXPECT_EQ(req->answer, 50);
    // DONE confirms the task finished both requests before the block is freed.
    EXPECT_EQ(L_SEMA_WaitTicks(DONE, 10000), 0);
    H_MEMORY_vFree(req);
}

TEST(Mbox, DumpMailFreesOnlyUnacknowledgedMessages)
{
    constexpr SEMA REPLY = SEMA_FUSION_12;
    L_SEMA_SetPending(REPLY);
    // The pools hand out the lowest free block, so a freed block comes back
    // at once.
    TestMsg* plain = NewMsg(1);
    // With no reply semaphore, the dump frees the block, and the next allocation takes the same
    // lowest free block.
    plain->hdr.msghdr.sema = 0;
    H_MEMORY_vDumpMail(&plain->hdr.msghdr);
    TestMsg* again = NewMsg(2);
    EXPECT_EQ(again, plain);

    // With a reply semaphore, the dump marks REPLY done and keeps the block, so the next
    // allocation is a different block.
    again->hdr.msghdr.sema = REPLY;
    H_MEMORY_vDumpMail(&again->hdr.msghdr);
    EXPECT_EQ(L_SEMA_GetWaitingTaskID(REPLY), -lsSEMA_DONE);
    TestMsg* other = NewMsg(3);
    EXPECT_NE(other, again);
    H_MEMORY_vFree(other);
    H_MEMORY_vFree(again);
}

TEST(Mbox, SendWaitTicksTimesOutAndLeavesTheMessageQueued)
{
    constexpr MBOX M = M_SLPCLIENT2;
    constexpr SEMA REPLY = SEMA_FUSION_13;
    Drain(M);
    TestMsg* req = NewMsg(9);
    // Nothing receives on M, so two ticks pass and the call times out, but the message stays
    // queued.
    EXPECT_EQ(L_MBOX_SendWaitTicks(M, &req->hdr.msghdr, 3, REPLY, 2), -lsTIMEOUT);
    EXPECT_EQ(L_MBOX_Receive(M), &req->hdr.msghdr);
    H_MEMORY_vFree(req);
}

// A request its sender stopped waiting for is the receiver's: its late end
// frees it, and wakes no later request on the same semaphore.
TEST(Mbox, RequestGivenUpIsFreedByItsReceiverAndWakesNoLaterRequest)
{
    constexpr MBOX M = M_SLPCLIENT2;
    constexpr SEMA REPLY = SEMA_FUSION_13;
    Drain(M);
    // Free blocks of pool 0 are compared at the end to catch a message nobody freed.
    const U32 before = H_MEMORY_u32FreeBlocks(0);
    TestMsg* first = NewMsg(1);
    ASSERT_EQ(L_MBOX_SendWaitTicks(M, &first->hdr.msghdr, 3, REPLY, 2), -lsTIMEOUT);
    TestMsg* second = NewMsg(2);
    ASSERT_EQ(L_MBOX_Send(M, &second->hdr.msghdr, 3, REPLY), 0);
    MsgHeader* late = L_MBOX_Receive(M);
    ASSERT_EQ(late, &first->hdr.msghdr);
    // The first request was given up, so its dump frees it and must not signal REPLY.
    H_MEMORY_vDumpMail(late);
    EXPECT_EQ(L_MBOX_WaitAnswerTicks(&second->hdr.msghdr, REPLY, 2), -lsTIMEOUT)
        << "the late end of the first request passed for the answer to the second";
    // The second request was given up the same way when its wait timed out, so its dump frees it
    // too.
    H_MEMORY_vDumpMail(L_MBOX_Receive(M));
    EXPECT_EQ(H_MEMORY_u32FreeBlocks(0), before) << "a request was not freed";
}

// An answer that lands before the sender looks is taken, however late the
// look: the sender, not the receiver, frees the message then.
TEST(Mbox, AnswerBeforeTheSenderLooksIsTheSenders)
{
    constexpr MBOX M = M_SLPCLIENT2;
    constexpr SEMA REPLY = SEMA_FUSION_13;
    Drain(M);
    const U32 before = H_MEMORY_u32FreeBlocks(0);
    TestMsg* req = NewMsg(3);
    // REPLY is made pending before the send, so the answer can signal it before anyone waits.
    L_SEMA_SetPending(REPLY);
    ASSERT_EQ(L_MBOX_Send(M, &req->hdr.msghdr, 3, REPLY), 0);
    auto* got = (TestMsg*)L_MBOX_Receive(M);
    ASSERT_EQ(got, req);
    got->answer = 30;
    EXPECT_TRUE(L_MBOX_bAnswer(&got->hdr.msghdr));
    // The answer is already there, so even a wait of 0 ticks succeeds and the sender keeps the
    // block to free.
    EXPECT_EQ(L_MBOX_WaitAnswerTicks(&req->hdr.msghdr, REPLY, 0), 0);
    EXPECT_EQ(req->answer, 30);
    H_MEMORY_vFree(req);
    EXPECT_EQ(H_MEMORY_u32FreeBlocks(0), before);
}

TEST(Mbox, ReceiveWaitTakesMailSentLater)
{
    constexpr MBOX M = M_PLUMEO;
    Drain(M);
    // On an empty mailbox a one-tick wait returns nullptr.
    EXPECT_EQ(L_MBOX_ReceiveWaitTicks(M, 1), nullptr);
    // The sender may run before or after the receiver starts waiting. The 10000-tick bound covers
    // both orders.
    std::thread sender([] { L_MBOX_Send(M, &NewMsg(7)->hdr.msghdr, 3, 0); });
    auto* got = (TestMsg*)L_MBOX_ReceiveWaitTicks(M, 10000);
    sender.join();
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->id, 7);
    H_MEMORY_vFree(got);
}

} // namespace
