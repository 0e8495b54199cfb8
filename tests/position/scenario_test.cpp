// End to end: receiver streams through pseudo-terminals into the running
// UART and NMEA tasks; the items and rates that come out.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "core/h_database.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mbox.h"
#include "kernel/l_queue.h"
#include "kernel/l_task.h"
#include "geo/nv_calc.h"
#include "nmeafeed_streams.h"
#include "p_pty.h"
#include "p_support.h"
#include "platform/dd_uart.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "position/t_uart.h"

using namespace ptest;

namespace {

// Pause hook for the task: it sleeps 1 ms of real time whatever it is asked, since the manual
// clock only moves when a test advances it.
void ShortPause(U32)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

class Scenario : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The NMEA task is started only once the UART task's reader on port 2 runs and its initial
        // period is over.
        L_CLOCK_UseManualClock(TRUE);
        H_DATABASE_vInit();
        T_NMEA_vSetIoHooks(ShortPause, nullptr);
        // Every queue from the first UART transmit queue through the last receive queue is
        // emptied, so nothing from an earlier test reaches the tasks.
        for (QUEUE q = Q_TRANSMIT_UART0; q <= Q_RECEIVE_UART3; q++)
            L_QUEUE_Purge(q);
        L_MBOX_DefineSema(M_COM1A, SEMA_MBOX_COM1A);
        L_MBOX_DefineSema(M_NMEA, SEMA_MBOX_NMEA);
        ASSERT_TRUE(rig.Open());
        StartEntry(UARTTASK, T_UART_vMain);
        ASSERT_TRUE(WaitFor([] { return Has("TURT") && DD_UART_bReaderRunning(2); }));
        // The task may not have started its timer yet: step until it ran out.
        ASSERT_TRUE(WaitFor([] {
            // Each poll moves the clock 100 ms, so the wait itself runs out the UART task's timer.
            L_CLOCK_Advance(100);
            return !T_UART_bInInitialPeriod();
        }));
        StartEntry(NMEATASK, T_NMEA_vMain);
        ASSERT_TRUE(WaitFor([] { return Has("TNME") && T_UART_tOwner(1) == NMEATASK; }));
        auto* m = static_cast<GENERIC_MESSAGE*>(H_MEMORY_pvCalloc(1, sizeof(GENERIC_MESSAGE)));
        // Run-system mail lets the NMEA task take input and claim uart 2, which the wait below
        // checks.
        m->Cmd = CMD_ID_RUN_SYSTEM;
        L_MBOX_Send(M_NMEA, &m->msghdr, 3, 0);
        ASSERT_TRUE(WaitFor([] { return !g_NmeaTask.bIgnoreInput && T_UART_tOwner(2) == NMEATASK; }, 10000));
        Drain();
    }
    void TearDown() override
    {
        // The NMEA task stops first; then the UART task is asked to shut down and its readers are
        // awaited before it is stopped and the three UARTs are killed.
        StopTask(NMEATASK);
        auto* m = static_cast<GENERIC_MESSAGE*>(H_MEMORY_pvCalloc(1, sizeof(GENERIC_MESSAGE)));
        m->Cmd = CMD_ID_SHUTDOWN;
        L_MBOX_Send(M_COM1A, &m->msghdr, 3, 0);
        WaitFor([] { return !DD_UART_bReaderRunning(1) && !DD_UART_bReaderRunning(2); });
        StopTask(UARTTASK);
        for (U8 n = 0; n < 3; n++)
            DD_UART_vKill(n);
        // Mail left for the NMEA task is freed.
        while (MsgHeader* h = L_MBOX_Receive(M_NMEA))
            H_MEMORY_vDumpMail(h);
        T_NMEA_vSetIoHooks(nullptr, nullptr);
        rig.Close();
        L_CLOCK_UseManualClock(FALSE);
    }
    // Reads and drops what the unit sent to the receivers.
    void Drain()
    {
        for (int u = 0; u < 3; u++)
            sent[u] += rig.Read(u, 1 << 20, 2);
    }
    void Tick()
    {
        // The tasks run on their own threads; after moving 500 ms, what they sent to the receivers
        // is read.
        L_CLOCK_Advance(500);
        Drain();
    }
    S32 MapLat(double lat, double lon)
    {
        POSITION p = {lat, lon};
        POINT pt;
        // Only the map latitude is returned, though the longitude is part of the conversion.
        nv_DegrToMeter(&p, &pt);
        return pt.y;
    }
    PtyRig rig;
    std::string sent[3];
};

TEST_F(Scenario, InternalUbloxReceiverDrivesThePositionItems)
{
    nmeafeed::Boat boat;
    nmeafeed::Style style;
    // Eight seconds of data, each second written once per two ticks (1000 ms).
    for (int s = 0; s < 8; s++) {
        rig.Write(1, nmeafeed::Second(boat, style));
        Tick();
        Tick();
    }
    const nmeafeed::Boat last = boat;
    nmeafeed::Boat before = last;
    // 6.0/3600/60 is about 2.78e-5 degrees, times cos 45° about 1.96e-5; ILAT is expected to match
    // this position one second behind the last one written.
    before.lat -= 6.0 / 3600 / 60 * cos(M_PI / 4); // one second back
    const S32 want = MapLat(before.lat, before.lon);
    // ILAT must come within 5 map units of that position.
    ASSERT_TRUE(WaitFor([&] { return std::abs(S32Item("ILAT") - want) < 5; })) << S32Item("ILAT") << " " << want;
    EXPECT_TRUE(WaitFor([] { return U32Item("GPSI") == GPS_TYPE_UBLOX; }));
    EXPECT_EQ(U32Item("CGPS"), ID_INTERNAL_GPS);
    bool valid = false;
    EXPECT_NEAR(FloatItem("IHDG", &valid), 45.0f, 2.0f);
    EXPECT_TRUE(valid);
    EXPECT_GT(FloatItem("ISOG"), 0.0f);
    EXPECT_NEAR(FloatItem("IEPE"), 1.5f, 0.01f) << "from the u-blox position message";
    EXPECT_EQ(T_UART_u32CurrentBaudRate(1), 38400u);
    EXPECT_EQ(rig.Baud(1), 38400u);
    // The receiver was asked to identify itself and set up.
    EXPECT_NE(sent[1].find(nmeafeed::Sentence("PUBX,04")), std::string::npos);
}

TEST_F(Scenario, ExternalTalkerIsFoundAtItsRateWithItsVariants)
{
    // The receiver speaks only at 4800; at other rates the unit sees noise.
    nmeafeed::Boat boat;
    boat.lat = -33.5;
    boat.lon = 151.2;
    nmeafeed::Style style;
    style.talker = "GN";
    style.lowerChecksum = true;
    style.rmcFields = 13;
    style.ublox = false;
    int ticks = 0;
    // Each tick writes a second of fix and no-fix sentences at 4800, or six noise bytes at any
    // other rate, until the legacy talker is seen within 100000 map units of the boat.
    for (; ticks < 80; ticks++) {
        if (rig.Baud(2) == 4800)
            rig.Write(2, nmeafeed::Second(boat, style) + nmeafeed::NoFixSecond(boat, style));
        else
            rig.Write(2, std::string("\x83\xfe\x11\x92\r\n", 6));
        Tick();
        if (U32Item("GPSE") == GPS_TYPE_LEGACY && std::abs(S32Item("ILAT") - MapLat(boat.lat, boat.lon)) < 100000)
            break;
    }
    ASSERT_LT(ticks, 80);
    EXPECT_EQ(T_UART_u32CurrentBaudRate(2), 4800u);
    EXPECT_EQ(rig.Baud(2), 4800u);
    EXPECT_TRUE(T_NMEA_bIsBaudLocked(2));
    EXPECT_EQ(U32Item("CGPS"), ID_EXTERNAL_GPS);
    EXPECT_LT(S32Item("ILAT"), 0) << "southern hemisphere; the status V lines wrote nothing";
    // Keep it going: the status V position one degree away never shows.
    for (int s = 0; s < 4; s++) {
        // The order is flipped here: the no-fix second first, then the fix.
        rig.Write(2, nmeafeed::NoFixSecond(boat, style) + nmeafeed::Second(boat, style));
        Tick();
        Tick();
    }
    nmeafeed::Boat back = boat;
    // The same one-second lag as in the internal test.
    back.lat -= 6.0 / 3600 / 60 * cos(M_PI / 4);
    EXPECT_TRUE(WaitFor([&] { return std::abs(S32Item("ILAT") - MapLat(back.lat, back.lon)) < 5; }))
        << S32Item("ILAT") << " " << MapLat(back.lat, back.lon);
}

} // namespace
