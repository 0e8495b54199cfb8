// The UART task on pseudo-terminals: channel ownership, triggers, the
// initial discard, releases, baud rates and transmission.
#include <gtest/gtest.h>

#include <atomic>

#include "core/h_database.h"
#include "core/h_items.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mbox.h"
#include "kernel/l_queue.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "p_pty.h"
#include "platform/dd_uart.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "position/t_uart.h"
#include "position/u_uart.h"

using namespace ptest;

namespace {

constexpr TASK A = PCCTASK;
constexpr TASK B = INLINETESTTASK;
constexpr SEMA SA = SEMA_NMEA_DETECTED;
constexpr SEMA SB = SEMA_OPEN_GPS_CHANNEL;
const TASK MAIN_TASK = L_TASK_GetCurrentID(); // the test thread

class UartTask : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With the manual clock, the task's initial discard period only ends when the test
        // advances time.
        L_CLOCK_UseManualClock(TRUE);
        H_DATABASE_vInit();
        // Purges every UART queue by stepping through the queue ids, which assumes they run
        // contiguously from transmit 0 to receive 2.
        for (QUEUE q = Q_TRANSMIT_UART0; q <= Q_RECEIVE_UART2; q++)
            L_QUEUE_Purge(q);
        L_MBOX_DefineSema(M_COM1A, SEMA_MBOX_COM1A);
        ASSERT_TRUE(rig.Open());
        StartEntry(UARTTASK, T_UART_vMain);
        // The task is ready once it has published a valid mailbox key under FCID_TURT and the
        // reader for UART 2 is running.
        ASSERT_TRUE(WaitFor([] {
            U32 v = 0;
            BOOLEAN ok = FALSE;
            return H_DATABASE_bFetchU32(FCID_TURT, &v, &ok, nullptr) && ok && DD_UART_bReaderRunning(2);
        }));
        wokenA = wokenB = false;
    }
    void TearDown() override
    {
        auto* m = static_cast<GENERIC_MESSAGE*>(H_MEMORY_pvCalloc(1, sizeof(GENERIC_MESSAGE)));
        m->Cmd = CMD_ID_SHUTDOWN;
        // Shutdown goes through the task's own mailbox. All three readers must stop before the
        // task is stopped and the drivers killed.
        L_MBOX_Send(M_COM1A, &m->msghdr, 3, 0);
        WaitFor([] { return !DD_UART_bReaderRunning(0) && !DD_UART_bReaderRunning(1) && !DD_UART_bReaderRunning(2); });
        StopTask(UARTTASK);
        for (U8 n = 0; n < 3; n++)
            DD_UART_vKill(n);
        for (TASK t : {A, B})
            StopTask(t);
        // The pseudo-terminals close only after the drivers that read them are gone.
        rig.Close();
        L_CLOCK_UseManualClock(FALSE);
    }
    void EndInitialPeriod()
    {
        // The task may not have started its timer yet: step until it ran out.
        ASSERT_TRUE(WaitFor([] {
            // A single advance could happen before the task starts its timer. Stepping 100 at a
            // time until the period is over covers both orders.
            L_CLOCK_Advance(100);
            return !T_UART_bInInitialPeriod();
        }));
    }
    // Registers a trigger as task t, which then waits for its semaphore.
    void RegisterAndWait(TASK t, BYTE c, SEMA s, std::atomic<bool>* woken)
    {
        std::atomic<bool> sent{false};
        // The registration runs under t's identity, so the trigger belongs to t. The test waits
        // for sent so that registrations made one after another keep their order.
        StartAsTask(t, [=, &sent] {
            U_UART_bRegisterForChannel(2, c, s);
            sent = true;
            if (L_SEMA_Wait(s) == 0)
                *woken = true;
        });
        WaitFor([&] { return sent.load(); });
    }
    // The receive queue's bytes once it holds n of them.
    std::string Received(int uart, size_t n)
    {
        const QUEUE q = T_UART_nGetQueue((U8)uart, FALSE);
        // Waits only until at least n words are queued, then drains everything. The result can
        // therefore be longer than n.
        WaitFor([&] { return (size_t)L_QUEUE_Inquire(q) >= n; });
        std::string out;
        U16 w;
        while (L_QUEUE_Get(q, &w) == 0)
            out += (char)w;
        return out;
    }
    // Until the task has taken every byte written to the UART so far from
    // the driver.
    ::testing::AssertionResult Settle(int uart)
    {
        // Compares the driver's count of bytes taken by the task with the rig's count of bytes
        // written. Equal means every written byte has reached the task, so later checks do not
        // race ahead of the input.
        if (WaitFor([&] { return DD_UART_u32FetchRxTaken((U8)uart) == rig.Written(uart); }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the task took " << DD_UART_u32FetchRxTaken((U8)uart) << " of the "
                                             << rig.Written(uart) << " bytes written";
    }
    PtyRig rig;
    std::atomic<bool> wokenA{false}, wokenB{false};
};

TEST_F(UartTask, BytesOfTheFirst800MsAreDiscarded)
{
    ASSERT_TRUE(U_UART_bAllocateChannel(1));
    ASSERT_TRUE(WaitFor([] { return T_UART_tOwner(1) == MAIN_TASK; }));
    rig.Write(1, "$GPGGA,early*00\r\n");
    // Settling before the period ends makes sure the early line is consumed, and thrown away,
    // inside the period.
    ASSERT_TRUE(Settle(1));
    EndInitialPeriod();
    rig.Write(1, "$GPGGA,late*00\r\n");
    // "$GPGGA,late*00\r\n" is 7 + 4 + 3 + 2 = 16 bytes; only this line arrives.
    EXPECT_EQ(Received(1, 16), "$GPGGA,late*00\r\n");
}

TEST_F(UartTask, TriggerAtALineStartHandsTheChannelToTheNewestRegistrant)
{
    RegisterAndWait(A, '$', SA, &wokenA);
    RegisterAndWait(B, '$', SB, &wokenB);
    EndInitialPeriod();
    // The first line ends the start-up search for a line end; "$" inside a
    // line triggers nothing.
    rig.Write(2, "noise\r\nab$x\r\n");
    ASSERT_TRUE(Settle(2));
    // Owner 0 means nobody: the "$" after "ab" was not at a line start, so neither trigger fired.
    EXPECT_EQ(T_UART_tOwner(2), 0);
    rig.Write(2, "$GPGGA,1\r\nrest");
    // 8 + 2 + 4 = 14 bytes. The bytes after the triggering line also go to the new owner.
    EXPECT_EQ(Received(2, 14), "$GPGGA,1\r\nrest");
    EXPECT_EQ(T_UART_tOwner(2), B);
    EXPECT_TRUE(WaitFor([&] { return wokenB.load(); }));
    // Only B, the later registrant, is woken; A's trigger stays pending.
    EXPECT_FALSE(wokenA.load());
}

TEST_F(UartTask, AfterAReleaseDataUpToTheNextLineEndIsDiscarded)
{
    RegisterAndWait(A, '$', SA, &wokenA);
    // Trigger 0 with semaphore -1 captures the channel at once, even though A's trigger is already
    // registered.
    ASSERT_TRUE(U_UART_bRegisterForChannel(2, 0, -1)); // capture in any case
    ASSERT_TRUE(WaitFor([] { return T_UART_tOwner(2) == MAIN_TASK; }));
    EndInitialPeriod();
    rig.Write(2, "$A\r\n");
    EXPECT_EQ(Received(2, 4), "$A\r\n") << "a captured channel starts at once";

    // A release with TRUE puts the channel back to 4800, as the next two checks show.
    ASSERT_TRUE(U_UART_bReleaseChannel(2, TRUE));
    ASSERT_TRUE(WaitFor([] { return T_UART_tOwner(2) == 0; }));
    EXPECT_EQ(T_UART_u32CurrentBaudRate(2), 4800u);
    EXPECT_EQ(rig.Baud(2), 4800u);
    rig.Write(2, "$junk\r\n$good\r\n");
    // "$junk" was not preceded by a line end after the release and is dropped. "$good" then starts
    // a line and fires A's still-pending trigger.
    EXPECT_EQ(Received(2, 7), "$good\r\n");
    EXPECT_EQ(T_UART_tOwner(2), A);
    EXPECT_TRUE(WaitFor([&] { return wokenA.load(); }));
}

TEST_F(UartTask, BaudChangeOfANonOwnerHasNoEffect)
{
    RunAsTask(A, [] { U_UART_bAllocateChannel(2); });
    ASSERT_TRUE(WaitFor([] { return T_UART_tOwner(2) == A; }));
    U_UART_bChangeBaudRate(2, 9600);
    U_UART_bChangeBaudRate(0, 9600); // unowned: anyone may
    // The waited-for change on unowned channel 0 serves as a marker that the earlier, ignored
    // request for channel 2 has been handled.
    ASSERT_TRUE(WaitFor([] { return T_UART_u32CurrentBaudRate(0) == 9600; }));
    EXPECT_EQ(T_UART_u32CurrentBaudRate(2), 38400u);
    EXPECT_EQ(rig.Baud(2), 38400u);
    EXPECT_EQ(rig.Baud(0), 9600u);

    RunAsTask(A, [] { U_UART_bChangeBaudRate(2, 4800); });
    ASSERT_TRUE(WaitFor([] { return T_UART_u32CurrentBaudRate(2) == 4800; }));
    EXPECT_EQ(rig.Baud(2), 4800u);
}

TEST_F(UartTask, CaptureRules)
{
    RunAsTask(A, [] { U_UART_bAllocateChannel(0); });
    ASSERT_TRUE(WaitFor([] { return T_UART_tOwner(0) == A; }));
    U_UART_bAllocateChannel(0);        // owned by another: refused
    U_UART_bReleaseChannel(0, FALSE);  // not the owner: ignored
    // This baud change serves as a marker; once it shows, the two requests before it have been
    // handled.
    U_UART_bChangeBaudRate(1, 9600);   // marker
    ASSERT_TRUE(WaitFor([] { return T_UART_u32CurrentBaudRate(1) == 9600; }));
    EXPECT_EQ(T_UART_tOwner(0), A);
    // A capture request takes the channel even from another owner, unlike the refused allocation
    // above.
    U_UART_bRegisterForChannel(0, 0, -1);
    EXPECT_TRUE(WaitFor([] { return T_UART_tOwner(0) == MAIN_TASK; }));
}

TEST_F(UartTask, TransmissionWaitsForRoomAndLosesNothing)
{
    std::string data;
    for (int i = 0; i < 1000; i++)
        data += (char)('A' + i % 26);
    // 1000 bytes, more than the rig reads in one go, must all arrive in order within the read's
    // limit of 3000.
    ASSERT_TRUE(U_UART_bTransmitData(1, data.data(), (int)data.size()));
    EXPECT_EQ(rig.Read(1, data.size(), 3000), data);
}

TEST(UartClient, RefusesChannelsAboveTwoAndAMissingTask)
{
    H_DATABASE_vInit();
    // Without the FCID_TURT key the client does not know where to send requests and refuses.
    EXPECT_FALSE(U_UART_bAllocateChannel(1)) << "no UART task key yet";
    // The key now names a mailbox with no task behind it. Channel 3 is still refused, since only
    // channels 0 to 2 exist.
    H_DATABASE_bUpdateEverythingU32(FCID_TURT, M_COM1A, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
    EXPECT_FALSE(U_UART_bRegisterForChannel(3, '!', SEMA_NMEA_DETECTED));
    EXPECT_FALSE(U_UART_bAllocateChannel(3));
    EXPECT_FALSE(U_UART_bReleaseChannel(3, FALSE));
    EXPECT_FALSE(U_UART_bChangeBaudRate(3, 4800));
    EXPECT_FALSE(U_UART_bTransmitData(3, "x", 1));
    EXPECT_EQ(T_UART_nGetQueue(3, TRUE), -1);
    EXPECT_EQ(T_UART_nGetQueue(2, TRUE), Q_TRANSMIT_UART2);
    EXPECT_EQ(T_UART_nGetQueue(2, FALSE), Q_RECEIVE_UART2);
    // Frees any request that reached the mailbox so that nothing leaks into later tests.
    while (MsgHeader* h = L_MBOX_Receive(M_COM1A))
        H_MEMORY_vDumpMail(h);
    H_DATABASE_vInit();
}

} // namespace
