// The PC link task as a running task: a "#" on the external port's
// terminal hands it the channel, and it answers the command line.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/h_database.h"
#include "core/h_items.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mbox.h"
#include "kernel/l_queue.h"
#include "kernel/l_task.h"
#include "link_support.h"
#include "p_pty.h"
#include "platform/dd_uart.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "position/t_pcc.h"
#include "position/t_uart.h"

using namespace ptest;

namespace {

bool Valid(FOURCHARID key)
{
    U32 v = 0;
    BOOLEAN ok = FALSE;
    return H_DATABASE_bFetchU32(key, &v, &ok, nullptr) && ok;
}

// The unit's waits run on the test's clock: this keeps it going while it
// lives, and is stopped on every way out of the test.
class Ticker {
public:
    Ticker()
        : m_thread([this] {
              while (!m_stop) {
                  L_CLOCK_Advance(1);
                  std::this_thread::sleep_for(std::chrono::microseconds(200));
              }
          })
    {
    }
    ~Ticker()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class PccTask : public ::testing::Test {
protected:
    void SetUp() override
    {
        L_CLOCK_UseManualClock(TRUE);
        H_DATABASE_vInit();
        T_PCC_vReset();
        for (QUEUE q = Q_TRANSMIT_UART0; q <= Q_RECEIVE_UART2; q++)
            L_QUEUE_Purge(q);
        L_MBOX_DefineSema(M_COM1A, SEMA_MBOX_COM1A);
        L_MBOX_DefineSema(M_PCCOM, SEMA_MBOX_PCC);
        ASSERT_TRUE(rig.Open());
        StartEntry(UARTTASK, T_UART_vMain);
        ASSERT_TRUE(WaitFor([] { return Valid(FCID_TURT) && DD_UART_bReaderRunning(2); }));
        ASSERT_TRUE(WaitFor([] {
            L_CLOCK_Advance(100);
            return !T_UART_bInInitialPeriod();
        }));
        StartEntry(PCCTASK, T_PCC_vMain);
        ASSERT_TRUE(WaitFor([] { return Valid(FCID_TPCC); }));
    }
    void TearDown() override
    {
        StopTask(PCCTASK);
        auto* m = static_cast<GENERIC_MESSAGE*>(H_MEMORY_pvCalloc(1, sizeof(GENERIC_MESSAGE)));
        m->Cmd = CMD_ID_SHUTDOWN;
        L_MBOX_Send(M_COM1A, &m->msghdr, 3, 0);
        WaitFor([] { return !DD_UART_bReaderRunning(0) && !DD_UART_bReaderRunning(1) && !DD_UART_bReaderRunning(2); });
        StopTask(UARTTASK);
        for (U8 n = 0; n < 3; n++)
            DD_UART_vKill(n);
        rig.Close();
        L_CLOCK_UseManualClock(FALSE);
    }
    PtyRig rig;
};

TEST_F(PccTask, HashTakesThePortAndCommandsAreAnswered)
{
    rig.Write(2, "\r#T\r"); // a trigger counts at a line start
    EXPECT_EQ(rig.Read(2, 13, 3000), "#1234567890\r\n");
    EXPECT_TRUE(WaitFor([] { return T_UART_tOwner(2) == PCCTASK; }));
    U32 state = 0;
    EXPECT_TRUE(H_DATABASE_bFetchU32(FCID_CCST, &state, nullptr, nullptr));
    EXPECT_EQ(state, 8u);
    // Quitting acknowledges, then gives the port and the state back.
    rig.Write(2, "#Q\r");
    EXPECT_EQ(rig.Read(2, 6, 3000), "#ACK\n\r");
    EXPECT_TRUE(WaitFor([] { return T_UART_tOwner(2) != PCCTASK; }));
    EXPECT_TRUE(WaitFor([] {
        U32 s = 8;
        H_DATABASE_bFetchU32(FCID_CCST, &s, nullptr, nullptr);
        return s != 8;
    }));
}

TEST_F(PccTask, RefusedDownloadGivesThePortItsRateBack)
{
    ASSERT_FALSE(linktest::TestAppRoot().empty()) << "application root fixed elsewhere";
    Ticker ticker;
    ASSERT_EQ(T_UART_u32CurrentBaudRate(2), 38400u);
    rig.Write(2, "\r#B\r");
    EXPECT_EQ(rig.Read(2, 7, 3000), "#ACK\n\rC");
    EXPECT_EQ(T_UART_u32CurrentBaudRate(2), 115200u);
    // The PC gives up: the refusal comes at the transfer's rate, then the
    // port is back at its own.
    rig.Write(2, "\x18\x18");
    std::string heard;
    for (int i = 0; i < 20 && heard.find("#NAK\n\r") == std::string::npos; i++)
        heard += rig.Read(2, 1, 3000);
    EXPECT_NE(heard.find("#NAK\n\r"), std::string::npos) << heard;
    EXPECT_TRUE(WaitFor([] { return T_UART_u32CurrentBaudRate(2) == 38400u; }));
    EXPECT_EQ(rig.Baud(2), 38400u);
}

} // namespace
