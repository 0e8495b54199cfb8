// End to end: the real UART and NMEA tasks on pseudo-terminals, the real
// navigation task, the store in a temporary root and a driven clock. A long
// GOTO (the keyboard task's semaphore) drops a man-overboard waypoint into
// the store's files and the NMEA output steers for it until "Cancel MOB
// Navigation"; in the simulation state the output's positions start where
// the simulator starts and move on at 2.5 m/s.
#include <gtest/gtest.h>

#include <dirent.h>
#include <math.h>
#include <string.h>

#include <GeographicLib/Rhumb.hpp>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/h_database.h"
#include "core/h_items.h"
#include "geo/nv_calc.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mbox.h"
#include "kernel/l_queue.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "kernel/l_timer.h"
#include "navdata/t_nav_data.h"
#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_nvram_movinand.h"
#include "navdata/t_nav_twr.h"
#include "navigation/t_nav.h"
#include "navigation/t_nav_mob.h"
#include "navigation/t_nav_reg.h"
#include "navigation/t_nav_reg_internal.h"
#include "navigation/t_nav_route.h"
#include "navigation/t_nav_sim.h"
#include "navigation/t_nav_target.h"
#include "navigation/t_nav_tick.h"
#include "kernel/l_mutex.h"
#include "nmeafeed_streams.h"
#include "p_pty.h"
#include "p_support.h"
#include "platform/dd_uart.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "position/t_uart.h"
#include "route_support.h"
#include "support/t_support.h"
#include "track_support.h"

using namespace ptest;

namespace {

constexpr double kMetresPerNm = 1852.0;

void ShortPause(U32) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

void Send(MBOX box, CMD_ID cmd)
{
    auto* m = static_cast<GENERIC_MESSAGE*>(H_MEMORY_pvCalloc(1, sizeof(GENERIC_MESSAGE)));
    m->Cmd = cmd;
    L_MBOX_Send(box, &m->msghdr, 3, 0);
}

POSITION ToDegrees(POINT pt)
{
    POSITION p = {0, 0};
    nv_MeterToDegr(&pt, &p);
    return p;
}

double Metres(POSITION a, POSITION b)
{
    double s = 0, azi = 0;
    GeographicLib::Rhumb::WGS84().Inverse(a.lat, a.lon, b.lat, b.lon, s, azi);
    return s;
}

std::vector<std::string> Fields(const std::string& sentence)
{
    std::vector<std::string> out;
    std::string body = sentence.substr(0, sentence.find('*'));
    std::stringstream ss(body);
    std::string f;
    while (std::getline(ss, f, ','))
        out.push_back(f);
    if (!body.empty() && body.back() == ',')
        out.push_back("");
    return out;
}

// "ddmm.mmmm" and its hemisphere in degrees.
double NmeaDegrees(const std::string& value, const std::string& hemisphere)
{
    const double v = std::stod(value);
    const double deg = floor(v / 100.0);
    const double d = deg + (v - deg * 100.0) / 60.0;
    return hemisphere == "S" || hemisphere == "W" ? -d : d;
}

class ActionsScenario : public ::testing::Test {
protected:
    void SetUp() override
    {
        L_CLOCK_UseManualClock(TRUE);
        H_DATABASE_vInit();
        root = tsupport::MakeTempDir("actionse2e");
        T_NAV_NVRAM_vSetRoot(root.c_str());
        T_NAV_vSetServices(NULL);
        T_NAV_DATA_vInstallServices();
        T_NAV_ROUTE_vInstall();
        T_NAV_TARGET_vInstall();
        T_NAV_ROUTE_vResetState();
        T_NAV_GROUP_DATA_vResetModule();
        tnavreg::ResetState();
        tracktest::Restart();
        T_NAV_TASK_HOOKS h = {};
        h.pfnStartMOB = T_NAV_vStartMOB;
        h.pfnInitSimulation = T_NAV_vInitSimulation;
        h.pfnExit = [](const char*, int, int) {};
        T_NAV_vSetTaskHooks(&h);
        T_NMEA_vSetIoHooks(ShortPause, nullptr);
        for (QUEUE q = Q_TRANSMIT_UART0; q <= Q_RECEIVE_UART3; q++)
            L_QUEUE_Purge(q);
        L_MBOX_DefineSema(M_COM1A, SEMA_MBOX_COM1A);
        L_MBOX_DefineSema(M_NMEA, SEMA_MBOX_NMEA);
        L_MBOX_DefineSema(M_NAV, SEMA_MBOX_NAV);
    }
    void TearDown() override
    {
        if (navStarted)
            StopTask(NAVTASK);
        if (positionStarted)
            StopPosition();
        while (MsgHeader* m = L_MBOX_Receive(M_NAV))
            H_MEMORY_vDumpMail(m);
        T_NMEA_vSetIoHooks(nullptr, nullptr);
        T_NAV_vSetTaskHooks(nullptr);
        T_NAV_TICK_vSetMOBWaypoint(0xFFFF);
        T_NAV_NVRAM_vSetRoot(NULL);
        tsupport::RemoveTree(root);
        L_CLOCK_UseManualClock(FALSE);
    }

    void StartPosition(U32 state)
    {
        ASSERT_TRUE(rig.Open());
        positionStarted = true;
        StartEntry(UARTTASK, T_UART_vMain);
        ASSERT_TRUE(WaitFor([] { return Has("TURT") && DD_UART_bReaderRunning(2); }));
        ASSERT_TRUE(WaitFor([] {
            L_CLOCK_Advance(100);
            return !T_UART_bInInitialPeriod();
        }));
        StartEntry(NMEATASK, T_NMEA_vMain);
        ASSERT_TRUE(WaitFor([] { return Has("TNME") && T_UART_tOwner(1) == NMEATASK; }));
        // The system state reaches the NMEA task as the start-up task sets it.
        H_DATABASE_bUpdateValueU32(FCID_CCST, 0, P_NORMAL);
        H_DATABASE_bUpdateValueU32(FCID_CCST, state, P_NORMAL);
        Send(M_NMEA, CMD_ID_RUN_SYSTEM);
        ASSERT_TRUE(WaitFor([] { return T_UART_tOwner(2) == NMEATASK; }, 10000));
    }
    void StopPosition()
    {
        StopTask(NMEATASK);
        Send(M_COM1A, CMD_ID_SHUTDOWN);
        WaitFor([] { return !DD_UART_bReaderRunning(1) && !DD_UART_bReaderRunning(2); });
        StopTask(UARTTASK);
        for (U8 n = 0; n < 3; n++)
            DD_UART_vKill(n);
        while (MsgHeader* m = L_MBOX_Receive(M_NMEA))
            H_MEMORY_vDumpMail(m);
        rig.Close();
        positionStarted = false;
    }
    void StartNavigation()
    {
        navStarted = true;
        StartEntry(NAVTASK, T_NAV_vMain);
        ASSERT_TRUE(WaitFor([] { return Has("TNAV"); }));
        Send(M_NAV, CMD_ID_RUN_SYSTEM);
        ASSERT_TRUE(WaitFor([] {
            TIMER_INFO* t = T_NAV_pTaskState()->pUpdateHideStatusTimer;
            return t != nullptr && L_TIMER_GetRemaining(t) > 0;
        }));
    }
    void Drain()
    {
        for (int u = 0; u < 3; u++)
            sent[u] += rig.Read(u, 1 << 20, 2);
    }
    void SpeedItem(double metresPerSecond)
    {
        // The speed task is not part of this system; the output takes its speed.
        H_DATABASE_bUpdateEverythingFloat(FCID_ISPD, (float)metresPerSecond, P_NORMAL, D_SPEED, nullptr,
                                          DB_NEVER_EXPIRES);
    }
    // One second of the unit (with the receiver's sentences when `feed`).
    void Second(bool feed = true)
    {
        if (feed)
            rig.Write(1, nmeafeed::Second(boat, style));
        for (int i = 0; i < 2; i++) {
            L_CLOCK_Advance(500);
            Drain();
        }
    }
    std::string Latest(const char* kind, size_t from = 0)
    {
        const std::string tag = std::string("$IN") + kind + ",";
        const std::string& s = sent[2];
        size_t at = s.rfind(tag);
        if (at == std::string::npos || at < from)
            return "";
        size_t end = s.find("\r\n", at);
        if (end == std::string::npos)
            return "";
        return s.substr(at, end - at);
    }
    // Every complete sentence of a kind since `from`, in order.
    std::vector<std::string> All(const char* kind, size_t from)
    {
        std::vector<std::string> out;
        const std::string tag = std::string("$IN") + kind + ",";
        for (size_t at = sent[2].find(tag, from); at != std::string::npos; at = sent[2].find(tag, at + 1)) {
            const size_t end = sent[2].find("\r\n", at);
            if (end == std::string::npos)
                break;
            out.push_back(sent[2].substr(at, end - at));
        }
        return out;
    }
    void OutputOn()
    {
        H_DATABASE_bUpdateValueBoolean(FCID_SNOE, TRUE, P_NORMAL);
        H_DATABASE_bUpdateValueBoolean(FCID_SNGE, TRUE, P_NORMAL);
        H_DATABASE_bUpdateValueBoolean(FCID_SNNE, TRUE, P_NORMAL);
        H_DATABASE_bUpdateValueBoolean(FCID_SNCM, FALSE, P_NORMAL);
        H_DATABASE_bUpdateValueFloat(FCID_SNAA, 60.0f, P_NORMAL);
        H_DATABASE_bUpdateValueFloat(FCID_SNAO, 0.0f, P_NORMAL);
    }

    std::string root;
    PtyRig rig;
    std::string sent[3];
    nmeafeed::Boat boat;
    nmeafeed::Style style;
    bool positionStarted = false;
    bool navStarted = false;
};

TEST_F(ActionsScenario, LongGotoSteersTheOutputToTheMobUntilCancelled)
{
    H_DATABASE_bUpdateValueU32(FCID_CCST, 3, P_NORMAL);
    StartPosition(3);
    StartNavigation();
    boat.speedKn = 4;
    SpeedItem(boat.speedKn * kMetresPerNm / 3600.0);
    for (int s = 0; s < 8 && !(T_NAV_bGPSDetected() && Has("ILAT")); s++)
        Second();
    ASSERT_TRUE(WaitFor([] { return Has("ILAT"); }));
    OutputOn();

    // Held GOTO: the keyboard task's long-press semaphore.
    L_SEMA_Signal(SEMA_KEYBOARD_LONG_GOTO);
    ASSERT_TRUE(WaitFor([] { return T_NAV_bIsMOBInProgress() == TRUE; })) << "no MOB started";
    const U16 mob = T_NAV_u16GetMOBWaypoint();
    POINT mobPt = {0, 0};
    T_NAV_vCopyWaypointPoint(mob, &mobPt);
    const POSITION mobPos = ToDegrees(mobPt);

    // The boat drifts away from the spot; RMB steers back to it.
    boat.courseDeg = 90;
    size_t from = 0;
    std::string rmb;
    for (int s = 0; s < 60 && rmb.empty(); s++) {
        Second();
        if (s == 6)
            from = sent[2].size();
        if (s > 6)
            rmb = Latest("RMB", from);
    }
    ASSERT_FALSE(rmb.empty()) << sent[2].substr(from);
    const std::vector<std::string> f = Fields(rmb);
    ASSERT_EQ(14u, f.size()) << rmb;
    EXPECT_EQ(0u, f[5].find("MOB")) << rmb << " destination named MOB";
    EXPECT_LT(Metres(mobPos, POSITION{NmeaDegrees(f[6], f[7]), NmeaDegrees(f[8], f[9])}), 2.0)
        << rmb << " destination at the MOB position";

    // The waypoint is in the store's files: a fresh store read back has it.
    StopTask(NAVTASK);
    navStarted = false;
    {
        L_MUTEX_Scope<RES_NAV_DATA> lock;
        T_NAV_vInitTracksWaypointsRoutes();
    }
    const WAYPOINT* w = T_NAV_pGetWaypoint(mob);
    EXPECT_EQ(WPT_STATUS_MOB, w->u8Status);
    EXPECT_EQ(0, strncmp(w->sName, "MOB", 3));
    EXPECT_EQ(mobPt.x, w->pt.x);

    // "Cancel MOB Navigation": the output stops steering.
    T_NAV_vCancelMOB();
    EXPECT_FALSE(T_NAV_bIsMOBInProgress());
    EXPECT_EQ(0u, U32Item("INIP"));
    const size_t after = sent[2].size();
    for (int s = 0; s < 4; s++)
        Second();
    const std::string late = Latest("RMB", after);
    EXPECT_TRUE(late.empty() || Fields(late)[1] == "V") << late << ": no destination after the cancel";
}

TEST_F(ActionsScenario, SimulationOutputStartsAtTheStartAndRunsAt2Point5MetresASecond)
{
    H_DATABASE_bUpdateEverythingS32(FCID_SNLT, 4030779, P_NORMAL, D_POSITION_LAT_MM, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingS32(FCID_SNLN, -9350309, P_NORMAL, D_POSITION_LON_MM, nullptr, DB_NEVER_EXPIRES);
    const POSITION start = ToDegrees(POINT{-9350309, 4030779});
    // The navigation task waits for the simulated receiver the NMEA task announces.
    H_DATABASE_bUpdateValueU32(FCID_CCST, 4, P_NORMAL);
    StartNavigation();
    StartPosition(4);
    ASSERT_TRUE(WaitFor([] {
        L_CLOCK_Advance(100);
        return T_NAV_bGPSDetected() == TRUE;
    })) << "the simulation's receiver never reached the navigation task";
    SpeedItem(2.5);
    OutputOn();
    // The output waits out the receiver's acquisition period (20 s) first.
    // Each sentence is marked with the driven clock's second it came in.
    const size_t from = sent[2].size();
    std::vector<int> secondOf; // per RMC since `from`
    for (int s = 0; s < 120; s++) {
        Second(false);
        while (secondOf.size() < All("RMC", from).size())
            secondOf.push_back(s);
    }
    const std::vector<std::string> rmc = All("RMC", from);
    ASSERT_GE(rmc.size(), 40u) << sent[2].substr(from);
    std::vector<POSITION> at;
    std::vector<std::string> times;
    for (const std::string& r : rmc) {
        const std::vector<std::string> f = Fields(r);
        ASSERT_GE(f.size(), 10u) << r;
        ASSERT_EQ("A", f[2]) << r;
        at.push_back(POSITION{NmeaDegrees(f[3], f[4]), NmeaDegrees(f[5], f[6])});
        times.push_back(f[1]);
    }
    // The simulated clock starts at 16:30:00 and the boat at the start; the
    // first sentence is some seconds in.
    const int first = std::stoi(times.front().substr(4, 2)) + 60 * std::stoi(times.front().substr(2, 2));
    ASSERT_EQ("16", times.front().substr(0, 2)) << times.front();
    const int elapsed = first - 30 * 60;
    ASSERT_GE(elapsed, 0) << times.front();
    EXPECT_LT(Metres(start, at.front()), 2.5 * elapsed + 1.0) << "no farther than 2.5 m/s from the simulator's start";
    EXPECT_GT(Metres(start, at.front()), 2.5 * elapsed * 0.5) << "moving since the start";
    // Later, along the leg: 2.5 m for each second of the driven clock (a
    // sentence is placed to within a second).
    const size_t a = rmc.size() / 3, b = rmc.size() - 1;
    const int dt = secondOf[b] - secondOf[a];
    ASSERT_GT(dt, 30);
    const double d = Metres(at[a], at[b]);
    EXPECT_GT(d, 2.5 * (dt - 1.5)) << rmc[a] << "\n" << rmc[b] << " " << dt << " s";
    EXPECT_LT(d, 2.5 * (dt + 1.5)) << rmc[a] << "\n" << rmc[b] << " " << dt << " s";
}

} // namespace
