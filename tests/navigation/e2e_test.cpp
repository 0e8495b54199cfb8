// End to end: a receiver stream through the real UART and NMEA tasks moves
// the boat; the real navigation task follows a stored route and the NMEA
// output on the external port says where to steer; with the real speed task
// giving the output its speed, a GoTo goes out valid and says what the
// navigation tick worked out. The chart keys put the
// cursor out, mark there and go to it, with the live track recorded across
// a restart. Then the navigation folders are formatted through the menu's
// confirmation and the task.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>
#include <sys/stat.h>

#include <GeographicLib/Rhumb.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_task_mailbox.h"
#include "geo/nv_calc.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mbox.h"
#include "kernel/l_mutex.h"
#include "kernel/l_queue.h"
#include "kernel/l_task.h"
#include "kernel/l_timer.h"
#include "navdata/t_nav_data.h"
#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_nvram_movinand.h"
#include "navdata/t_nav_twr.h"
#include "navdata/u_nav_track.h"
#include "navigation/t_nav.h"
#include "navigation/t_nav_confirm.h"
#include "navigation/t_nav_confirm_internal.h"
#include "navigation/t_nav_keys.h"
#include "navigation/t_nav_reg.h"
#include "navigation/t_nav_reg_internal.h"
#include "navigation/t_nav_route.h"
#include "navigation/t_nav_track.h"
#include "nmeafeed_streams.h"
#include "p_pty.h"
#include "p_support.h"
#include "platform/dd_uart.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "position/t_pcc.h"
#include "position/t_uart.h"
#include "sensors/t_speed.h"
#include "sensors/t_speed_internal.h"
#include "support/t_support.h"
#include "track_support.h"
#include "ui/t_messagebox.h"
#include "ui/t_messagebox_internal.h"
#include "ui/u_keyboard.h"
#include "ui/u_view.h"

using namespace ptest;

namespace {

constexpr double kMetresPerNm = 1852.0;

std::atomic<int> g_exits{0};
std::atomic<int> g_exitStatus{-1};
int g_keyStops = 0;

void ShortPause(U32)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void Send(MBOX box, CMD_ID cmd)
{
    auto* m = static_cast<GENERIC_MESSAGE*>(H_MEMORY_pvCalloc(1, sizeof(GENERIC_MESSAGE)));
    m->Cmd = cmd;
    L_MBOX_Send(box, &m->msghdr, 3, 0);
}

POINT ToPoint(double lat, double lon)
{
    POSITION p = {lat, lon};
    POINT pt;
    nv_DegrToMeter(&p, &pt);
    return pt;
}

POSITION ToDegrees(POINT pt)
{
    POSITION p = {0, 0};
    nv_MeterToDegr(&pt, &p);
    return p;
}

// Azimuth and distance of the rhumb line from a to b.
void Rhumb(POSITION a, POSITION b, double* azi, double* metres)
{
    GeographicLib::Rhumb::WGS84().Inverse(a.lat, a.lon, b.lat, b.lon, *metres, *azi);
    *azi = fmod(*azi + 360.0, 360.0);
}

double AngleDiff(double a, double b)
{
    double d = fmod(a - b + 540.0, 360.0) - 180.0;
    return fabs(d);
}

// A distance of the output in nautical miles against metres worked out here.
bool NearDistance(double nm, double metres)
{
    return fabs(nm * kMetresPerNm - metres) <= 0.006 * metres + 1.0;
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

// The navigation task with the UART and NMEA tasks, the receiver on the
// internal port and the NMEA output read back from the external one.
class NavigationScenario : public ::testing::Test {
protected:
    void SetUp() override
    {
        L_CLOCK_UseManualClock(TRUE);
        H_DATABASE_vInit();
        H_DATABASE_bUpdateValueU32(FCID_CCST, 3, P_NORMAL);
        root = tsupport::MakeTempDir("nave2e");
        T_NAV_NVRAM_vSetRoot(root.c_str());
        T_NAV_vSetServices(NULL);
        T_NAV_DATA_vInstallServices();
        T_NAV_ROUTE_vInstall();
        T_NAV_GROUP_DATA_vResetModule();
        tmessagebox::ResetState();
        // Each scenario is a fresh start of the process: the receiver not yet
        // found, no tick timer, the live track empty and due a gap.
        tnavreg::ResetState();
        tracktest::Restart();
        tnavconfirm::ResetState();
        tnavconfirm::s_confirm.pfnWait = nullptr;
        tnavconfirm::s_confirm.pfnStopKeys = [] { ++g_keyStops; };
        g_exits = 0;
        g_exitStatus = -1;
        g_keyStops = 0;
        T_NAV_TASK_HOOKS h = {};
        h.pfnExit = [](const char*, int, int status) {
            g_exitStatus = status;
            ++g_exits;
        };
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
        if (speedStarted) {
            StopTask(SPEEDTASK);
            // The kernel took the ended task's timer back.
            tspeed::State().pPollTimer = nullptr;
            while (MsgHeader* m = L_MBOX_Receive(M_SPEED))
                H_MEMORY_vDumpMail(m);
        }
        if (pccStarted)
            StopTask(PCCTASK);
        if (positionStarted)
            StopPosition();
        while (MsgHeader* m = L_MBOX_Receive(M_NAV))
            H_MEMORY_vDumpMail(m);
        T_NMEA_vSetIoHooks(nullptr, nullptr);
        T_NAV_vSetTaskHooks(nullptr);
        tnavconfirm::ResetState();
        tmessagebox::ResetState();
        T_NAV_NVRAM_vSetRoot(NULL);
        tsupport::RemoveTree(root);
        L_CLOCK_UseManualClock(FALSE);
    }

    // With `pcLink` the PC link task too, registered for the external port
    // before the NMEA task takes it, as at the unit's start.
    void StartPosition(bool pcLink = false)
    {
        ASSERT_TRUE(rig.Open());
        positionStarted = true;
        StartEntry(UARTTASK, T_UART_vMain);
        ASSERT_TRUE(WaitFor([] { return Has("TURT") && DD_UART_bReaderRunning(2); }));
        ASSERT_TRUE(WaitFor([] {
            L_CLOCK_Advance(100);
            return !T_UART_bInInitialPeriod();
        }));
        if (pcLink) {
            T_PCC_vReset();
            L_MBOX_DefineSema(M_PCCOM, SEMA_MBOX_PCC);
            pccStarted = true;
            StartEntry(PCCTASK, T_PCC_vMain);
            ASSERT_TRUE(WaitFor([] { return Has("TPCC"); }));
        }
        StartEntry(NMEATASK, T_NMEA_vMain);
        ASSERT_TRUE(WaitFor([] { return Has("TNME") && T_UART_tOwner(1) == NMEATASK; }));
        Send(M_NMEA, CMD_ID_RUN_SYSTEM);
        ASSERT_TRUE(WaitFor([] { return !g_NmeaTask.bIgnoreInput && T_UART_tOwner(2) == NMEATASK; }, 10000));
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
        // Handled once the start-up is through: the store is loaded.
        ASSERT_TRUE(WaitFor([] {
            TIMER_INFO* t = T_NAV_pTaskState()->pUpdateHideStatusTimer;
            return t != nullptr && L_TIMER_GetRemaining(t) > 0;
        }));
    }
    // The speed task, told that the system runs.
    void StartSpeed()
    {
        speedStarted = true;
        L_MBOX_DefineSema(M_SPEED, SEMA_MBOX_SPEED);
        StartEntry(SPEEDTASK, T_SPEED_vMain);
        ASSERT_TRUE(WaitFor([] { return Has("TSPD"); }));
        Send(M_SPEED, CMD_ID_RUN_SYSTEM);
    }
    void Drain()
    {
        for (int u = 0; u < 3; u++)
            sent[u] += rig.Read(u, 1 << 20, 2);
    }
    // One second of the receiver; the boat moves on only when `move`.
    void Second(bool move = true)
    {
        nmeafeed::Boat b = boat;
        // Without the speed task, its speed as it would take it from the
        // receiver: the NMEA output wants it.
        if (!speedStarted)
            H_DATABASE_bUpdateEverythingFloat(FCID_ISPD, (float)(boat.speedKn * kMetresPerNm / 3600.0), P_NORMAL,
                                              D_SPEED, nullptr, DB_NEVER_EXPIRES);
        // With it, each second's poll is let through before the next.
        const bool stepping = speedStarted && Has("STLT") && Valid("ISOG");
        const U32 logged = stepping ? U32Item("STLT") : 0;
        const U32 utc = (U32)boat.utc;
        rig.Write(1, nmeafeed::Second(move ? boat : b, style));
        // The second's fix is the unit's before its clock moves on: a tick
        // on the fix before it would take no point.
        WaitFor([&] { return U32Item("IDTM") == utc; });
        for (int i = 0; i < 2; i++) {
            L_CLOCK_Advance(500);
            Drain();
        }
        if (stepping)
            WaitFor([&] { return U32Item("STLT") != logged; });
    }
    static bool Valid(const char* key)
    {
        bool valid = false;
        FloatItem(key, &valid);
        return valid;
    }
    POSITION BoatItems()
    {
        return ToDegrees(POINT{S32Item("ILON"), S32Item("ILAT")});
    }
    U16 AddWaypoint(const char* name, double lat, double lon)
    {
        WAYPOINT w = {};
        w.u8Status = WPT_STATUS_STORED;
        w.pt = ToPoint(lat, lon);
        memcpy(w.sName, name, strlen(name));
        const U16 slot = T_NAV_nAddWaypoint(&w, TRUE);
        EXPECT_NE(NAV_ID_NONE, slot);
        T_NAV_GROUP_DATA_bAddLink(T_NAV_GROUP_DATA_nGetRootGroup(), slot);
        return slot;
    }
    POSITION WaypointPosition(U32 slot)
    {
        POINT pt = {0, 0};
        T_NAV_vCopyWaypointPoint(slot, &pt);
        return ToDegrees(pt);
    }
    // The latest complete sentence of this kind on the external port since
    // `from`.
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

    // A fix, the receiver found, the navigation tick started by it; then the
    // NMEA output switched on.
    void AwaitFixAndSwitchOutputOn()
    {
        for (int s = 0; s < 6 && !(T_NAV_bGPSDetected() && Has("ILAT")); s++)
            Second(false);
        ASSERT_TRUE(WaitFor([] {
            L_CLOCK_Advance(100);
            return T_NAV_bGPSDetected() == TRUE;
        })) << "the receiver never reached the navigation task";
        ASSERT_TRUE(WaitFor([] { return Has("ILAT"); }));
        H_DATABASE_bUpdateValueBoolean(FCID_SNOE, TRUE, P_NORMAL);
        H_DATABASE_bUpdateValueBoolean(FCID_SNGE, TRUE, P_NORMAL);
        H_DATABASE_bUpdateValueBoolean(FCID_SNNE, TRUE, P_NORMAL);
        H_DATABASE_bUpdateValueBoolean(FCID_SNCM, FALSE, P_NORMAL);
        H_DATABASE_bUpdateValueFloat(FCID_SNAA, 60.0f, P_NORMAL);
        H_DATABASE_bUpdateValueFloat(FCID_SNAO, 0.0f, P_NORMAL);
    }
    // Holds the boat until the output has written RMB, APB and BWR (it waits
    // out the receiver's acquisition period first), then one more round so
    // that all three were written at the held position; returns where that
    // round begins in the external port's output.
    size_t HoldForOutput()
    {
        size_t from = 0;
        for (int s = 0; s < 40; s++) {
            Second(false);
            if (s == 6)
                from = sent[2].size();
            if (s > 6 && !Latest("RMB", from).empty() && !Latest("APB", from).empty() && !Latest("BWR", from).empty())
                break;
        }
        from = sent[2].size();
        for (int s = 0; s < 3; s++)
            Second(false);
        return from;
    }
    // A key as the keyboard sends it to the navigation mailbox.
    static void Key(U32 key, KEY_STATE state, U32 count = 1, CURSOR_POSITION dir = CURSOR_UP)
    {
        auto* m = static_cast<MSG_KEY_CHANGE*>(H_MEMORY_pvCalloc(1, sizeof(MSG_KEY_CHANGE)));
        m->header.Cmd = CMD_ID_KEY_CHANGE;
        m->key = key;
        m->state = state;
        m->count = count;
        m->cursor = dir;
        L_MBOX_Send(M_NAV, &m->header.msghdr, 3, 0);
    }
    struct TrackPoint {
        S32 x, y;
        TRACKPOINT_TYPE kind;
        bool operator==(const TrackPoint&) const = default;
    };
    static std::vector<TrackPoint> LiveTrack()
    {
        std::vector<TrackPoint> out;
        L_MUTEX_Scope<RES_NAV_DATA> lock;
        const TRACK* t = T_NAV_pGetCurrentTrackPtr();
        U16 it = 0, depth = 0;
        POINT p = {0, 0};
        for (TRACKPOINT_TYPE k; (k = U_NAV_eScanTrack(t, &it, &p, &depth)) != TRACKPOINT_INVALID;)
            out.push_back({p.x, p.y, k});
        return out;
    }

    std::string root;
    PtyRig rig;
    std::string sent[3];
    nmeafeed::Boat boat;
    nmeafeed::Style style;
    bool positionStarted = false;
    bool navStarted = false;
    bool speedStarted = false;
    bool pccStarted = false;
};

TEST_F(NavigationScenario, RouteOutputsFollowTheBoatAndArrivalAdvancesToTheEnd)
{
    StartPosition();
    StartNavigation();
    boat.speedKn = 20;
    ASSERT_NO_FATAL_FAILURE(AwaitFixAndSwitchOutputOn());

    // Three waypoints ahead, about 400 m apart, the route through them stored.
    const POSITION here = BoatItems();
    auto ahead = [&](double north, double east) {
        return POSITION{here.lat + north / 111200.0, here.lon + east / (111200.0 * cos(here.lat * M_PI / 180))};
    };
    const POSITION p1 = ahead(300, 300), p2 = ahead(600, 500), p3 = ahead(600, 900);
    ROUTE r = {};
    r.anWaypoint[0] = AddWaypoint("ALPHA", p1.lat, p1.lon);
    r.anWaypoint[1] = AddWaypoint("BRAVO", p2.lat, p2.lon);
    r.anWaypoint[2] = AddWaypoint("CHARLIE", p3.lat, p3.lon);
    r.nCount = 3;
    memcpy(r.sName, "HARBOUR", 7);
    const U16 route = T_NAV_nAddRoute(&r);
    ASSERT_NE(NAV_ID_NONE, route);

    ASSERT_TRUE(T_NAV_bGoToRouteRecord(T_NAV_pGetRoute(route)));
    EXPECT_EQ(1u, U32Item("INIP"));
    EXPECT_EQ(r.anWaypoint[0], U32Item("IDWP"));
    const U32 origin = U32Item("IOWP");

    // Off to starboard of the first leg, held there while the output is read.
    boat.lat = here.lat - 40.0 / 111200.0 * cos(M_PI / 4);
    boat.lon = here.lon + 40.0 / (111200.0 * cos(here.lat * M_PI / 180)) * sin(M_PI / 4);
    boat.courseDeg = 45;
    const size_t from = HoldForOutput();
    const std::string rmb = Latest("RMB", from), apb = Latest("APB", from), bwr = Latest("BWR", from);
    ASSERT_FALSE(rmb.empty()) << sent[2].substr(from);
    ASSERT_FALSE(apb.empty()) << sent[2].substr(from);
    ASSERT_FALSE(bwr.empty()) << sent[2].substr(from);

    const POSITION me = BoatItems(), dest = WaypointPosition(r.anWaypoint[0]), start = WaypointPosition(origin);
    double brg = 0, dtg = 0, trk = 0, leg = 0;
    Rhumb(me, dest, &brg, &dtg);
    Rhumb(start, dest, &trk, &leg);
    const double xte = dtg * sin((trk - brg) * M_PI / 180);
    ASSERT_GT(fabs(xte), 20.0) << "the boat is off the leg";

    const std::vector<std::string> f = Fields(rmb);
    ASSERT_EQ(14u, f.size()) << rmb;
    EXPECT_EQ("A", f[1]) << rmb;
    EXPECT_TRUE(NearDistance(std::stod(f[2]), fabs(xte))) << rmb << " xte " << xte;
    EXPECT_EQ(xte > 0 ? "L" : "R", f[3]) << rmb << " steer back to the leg";
    EXPECT_EQ("ALPHA", f[5]) << rmb;
    EXPECT_TRUE(NearDistance(std::stod(f[10]), dtg)) << rmb << " dtg " << dtg;
    EXPECT_LE(AngleDiff(std::stod(f[11]), brg), 0.3) << rmb << " brg " << brg;

    const std::vector<std::string> a = Fields(apb);
    ASSERT_GE(a.size(), 15u) << apb;
    EXPECT_TRUE(NearDistance(std::stod(a[3]), fabs(xte))) << apb;
    EXPECT_EQ(xte > 0 ? "L" : "R", a[4]) << apb;
    EXPECT_LE(AngleDiff(std::stod(a[8]), trk), 0.3) << apb << " leg " << trk;
    EXPECT_EQ("ALPHA", a[10]) << apb;
    EXPECT_LE(AngleDiff(std::stod(a[11]), brg), 0.3) << apb;

    const std::vector<std::string> b = Fields(bwr);
    ASSERT_GE(b.size(), 13u) << bwr;
    EXPECT_LE(AngleDiff(std::stod(b[6]), brg), 0.3) << bwr;
    EXPECT_TRUE(NearDistance(std::stod(b[10]), dtg)) << bwr;
    EXPECT_EQ("ALPHA", b[12]) << bwr;

    // Steer for each destination in turn; the route advances on arrival.
    std::vector<U32> destinations{U32Item("IDWP")};
    std::vector<U32> legs{U32Item("INIP")};
    for (int s = 0; s < 400 && U32Item("INIP") != 0; s++) {
        if (T_MESSAGEBOX_pHeadConf() != nullptr) {
            // The last arrival asks whether to keep the route: no.
            const MESSAGEBOX_CONF_NODE* head = T_MESSAGEBOX_pHeadConf();
            MESSAGEBOX_ACTION no = head->pNo;
            std::string question = head->pStatement;
            T_MESSAGEBOX_vRemoveAllMatching(question.c_str());
            ASSERT_NE(nullptr, no);
            no();
            continue;
        }
        const U32 to = U32Item("IDWP");
        if (to != destinations.back()) {
            destinations.push_back(to);
            legs.push_back(U32Item("INIP"));
        }
        double azi = 0, d = 0;
        Rhumb(POSITION{boat.lat, boat.lon}, WaypointPosition(to), &azi, &d);
        boat.courseDeg = azi;
        boat.speedKn = d > 40 ? 20 : 2;
        Second();
    }
    EXPECT_EQ(0u, U32Item("INIP")) << "reaching the last waypoint ends the navigation";
    const std::vector<U32> wantDest{r.anWaypoint[0], r.anWaypoint[1], r.anWaypoint[2]};
    EXPECT_EQ(wantDest, destinations);
    EXPECT_EQ((std::vector<U32>{1, 2, 3}), legs);
}

bool Exists(const std::string& p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}

// A latitude or longitude field pair of a sentence ("ddmm.mmm", "N") in
// degrees; *resolution gets half a unit of its last digit, in degrees.
double NmeaDegrees(const std::string& value, const std::string& hemisphere, double* resolution)
{
    const double v = std::stod(value);
    const double deg = floor(v / 100.0);
    const size_t dot = value.find('.');
    const int decimals = dot == std::string::npos ? 0 : (int)(value.size() - dot - 1);
    *resolution = 0.5 * pow(10.0, -decimals) / 60.0;
    const double d = deg + (v - deg * 100.0) / 60.0;
    return hemisphere == "S" || hemisphere == "W" ? -d : d;
}

// The keys on the 2D chart: the cursor out east of the boat, MARK there and
// GOTO twice to steer for it, as RMB and APB then say; the live track taken
// meanwhile is rebuilt from flash by a restart and goes on after a gap.
TEST_F(NavigationScenario, CursorKeysMarkAndGoToSteerForTheMarkAndTheTrackOutlivesARestart)
{
    T_NAV_TASK_HOOKS h = *T_NAV_pGetTaskHooks();
    h.pfnHandleKeys = T_NAV_vHandleKeys;
    h.pfnHandleCursor = T_NAV_vHandleCursorStop;
    h.pfnStartTrack = T_NAV_vStartTrack;
    h.pfnIsRecordingTrack = T_NAV_bTrackEnabled;
    T_NAV_vSetTaskHooks(&h);
    StartPosition();
    StartNavigation();
    ASSERT_NO_FATAL_FAILURE(AwaitFixAndSwitchOutputOn());

    // Under way north for a while: the live track takes the boat's points.
    boat.courseDeg = 0;
    boat.speedKn = 20;
    // A tick the task handles late, or that finds the store busy, takes no
    // point: the boat goes on until the track holds eight.
    for (int s = 0; s < 60 && LiveTrack().size() < 8; s++)
        Second();
    ASSERT_GE(LiveTrack().size(), 8u);
    {
        const std::vector<TrackPoint> track = LiveTrack();
        EXPECT_EQ(TRACKPOINT_NORMAL, track.front().kind);
        for (size_t i = 1; i < track.size(); i++) {
            EXPECT_EQ(TRACKPOINT_NORMAL, track[i].kind) << i;
            EXPECT_GT(track[i].y, track[i - 1].y) << "northward, point " << i;
        }
    }

    // Stopped on the 2D chart at scale 17, north up.
    boat.speedKn = 0;
    for (int s = 0; s < 2; s++)
        Second(false);
    H_DATABASE_bUpdateEverythingS32(FCID_CVEW, CHART_VIEW_PRIORITY, P_NORMAL, D_SIGNED32, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingS32(FCID_CVAS, SPLIT_FULL_WINDOW, P_NORMAL, D_SIGNED32, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingS32(FCID_ICPM, 1 << 15, P_NORMAL, D_SIGNED32, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateValueU32(FCID_SCOR, 0, P_NORMAL);
    const POINT boatPt = {S32Item("ILON"), S32Item("ILAT")};
    const POSITION here = BoatItems();

    // The cursor key held east for three repeats: 1, 7 and 13 pixels of 32
    // map metres each, out from the boat.
    const struct {
        U32 count;
        S32 east;
    } presses[] = {{1, 32}, {2, 8 * 32}, {3, 21 * 32}};
    for (const auto& p : presses) {
        Key(KEY_CURSOR, KEY_DOWN, p.count, CURSOR_EAST);
        EXPECT_TRUE(WaitFor([&] { return S32Item("ICLN") == boatPt.x + p.east; }))
            << "repeat " << p.count << ": " << S32Item("ICLN") - boatPt.x;
    }
    Key(KEY_CURSOR, KEY_UP, 3, CURSOR_EAST);
    T_NAV_TASK_STATE* task = T_NAV_pTaskState();
    ASSERT_TRUE(WaitFor([&] { return task->bChartSnapEnable == TRUE; }));
    // The cursor-stop timer: no waypoint to snap onto, so none under the
    // cursor and the cursor where the keys left it.
    L_CLOCK_Advance(700);
    ASSERT_TRUE(WaitFor([&] { return task->bChartSnapEnable == FALSE && U32Item("ICWP") == NAV_ID_NONE; }))
        << U32Item("ICWP");
    const POINT cursor = {boatPt.x + 21 * 32, boatPt.y};
    BOOLEAN active = FALSE;
    EXPECT_TRUE(H_DATABASE_bFetchBoolean(FCID_ICAC, &active, nullptr, nullptr) && active);
    EXPECT_EQ(cursor.x, S32Item("ICLN"));
    EXPECT_EQ(cursor.y, S32Item("ICLT"));
    // 672 map metres east at the boat's latitude, along the parallel.
    const POSITION oneDegree = {0.0, 1.0};
    POINT degree = {0, 0};
    nv_DegrToMeter(&oneDegree, &degree);
    double east = 0, azi = 0;
    Rhumb(here, POSITION{here.lat, here.lon + 21 * 32.0 / degree.x}, &azi, &east);
    ASSERT_NEAR(672 * cos(here.lat * M_PI / 180), east, 3.0) << "the check itself";
    EXPECT_NEAR(east, FloatItem("ICBD"), 0.006 * east + 1.0) << "as the output's distances";
    EXPECT_NEAR(90.0, FloatItem("ICBH"), 0.1);

    // MARK let go within a second and a half: a waypoint at the cursor, in
    // its own record file, named by the store's counter.
    Key(KEY_MARK, KEY_DOWN);
    L_CLOCK_Advance(300);
    Key(KEY_MARK, KEY_UP);
    ASSERT_TRUE(WaitFor([] { return U32Item("ICWP") != NAV_ID_NONE; }));
    const U32 mark = U32Item("ICWP");
    ASSERT_LT(mark, (U32)NAV_MAX_WAYPOINTS);
    EXPECT_TRUE(Exists(root + "/wpts/" + std::to_string(mark)));
    {
        L_MUTEX_Scope<RES_NAV_DATA> lock;
        char name[16] = {};
        T_NAV_vCopyWaypointName(mark, name, sizeof name);
        EXPECT_STREQ("WP001", name);
        POINT at = {0, 0};
        T_NAV_vCopyWaypointPoint(mark, &at);
        EXPECT_EQ(cursor.x, at.x);
        EXPECT_EQ(cursor.y, at.y);
    }

    // GOTO opens the floating "Go To" menu; GOTO again takes its "Go To
    // Position", the waypoint under the cursor.
    Key(KEY_GOTO, KEY_DOWN);
    Key(KEY_GOTO, KEY_UP);
    Key(KEY_GOTO, KEY_DOWN);
    Key(KEY_GOTO, KEY_UP);
    // The leg is written first, its ends after it.
    ASSERT_TRUE(WaitFor([&] { return U32Item("INIP") == 1 && U32Item("IDWP") == mark; }))
        << "leg " << U32Item("INIP") << " to " << U32Item("IDWP") << ", the mark is " << mark;
    const U32 origin = U32Item("IOWP");

    // Held 40 m south of the leg, a third of the way along it.
    const POSITION start = WaypointPosition(origin), dest = WaypointPosition(mark);
    boat.lat = start.lat - 40.0 / 111200.0;
    boat.lon = start.lon + (dest.lon - start.lon) / 3;
    boat.courseDeg = 90;
    const size_t from = HoldForOutput();
    const std::string rmb = Latest("RMB", from), apb = Latest("APB", from);
    ASSERT_FALSE(rmb.empty()) << sent[2].substr(from);
    ASSERT_FALSE(apb.empty()) << sent[2].substr(from);

    const POSITION me = BoatItems();
    double brg = 0, dtg = 0, trk = 0, leg = 0;
    Rhumb(me, dest, &brg, &dtg);
    Rhumb(start, dest, &trk, &leg);
    const double xte = dtg * sin((trk - brg) * M_PI / 180);
    ASSERT_NEAR(40.0, fabs(xte), 3.0) << "the boat is off the leg";
    ASSERT_NEAR(90.0, trk, 0.5) << "the leg runs east to the mark";

    const std::vector<std::string> f = Fields(rmb);
    ASSERT_EQ(14u, f.size()) << rmb;
    EXPECT_EQ("A", f[1]) << rmb;
    EXPECT_TRUE(NearDistance(std::stod(f[2]), fabs(xte))) << rmb << " xte " << xte;
    EXPECT_EQ("L", f[3]) << rmb << " south of an eastward leg steers left";
    EXPECT_EQ("WP001", f[5]) << rmb;
    double latRes = 0, lonRes = 0;
    const double rmbLat = NmeaDegrees(f[6], f[7], &latRes), rmbLon = NmeaDegrees(f[8], f[9], &lonRes);
    EXPECT_NEAR(dest.lat, rmbLat, latRes + 1e-9) << rmb;
    EXPECT_NEAR(dest.lon, rmbLon, lonRes + 1e-9) << rmb;
    EXPECT_TRUE(NearDistance(std::stod(f[10]), dtg)) << rmb << " dtg " << dtg;
    EXPECT_LE(AngleDiff(std::stod(f[11]), brg), 0.3) << rmb << " brg " << brg;

    const std::vector<std::string> a = Fields(apb);
    ASSERT_GE(a.size(), 15u) << apb;
    EXPECT_TRUE(NearDistance(std::stod(a[3]), fabs(xte))) << apb;
    EXPECT_EQ(f[3], a[4]) << apb;
    EXPECT_LE(AngleDiff(std::stod(a[8]), trk), 0.3) << apb << " leg " << trk;
    EXPECT_EQ("WP001", a[10]) << apb;
    EXPECT_LE(AngleDiff(std::stod(a[11]), brg), 0.3) << apb;

    // The process starts again: the live track is rebuilt from its file and
    // the next point after it begins a new line.
    const std::vector<TrackPoint> before = LiveTrack();
    // Its tasks end and the kernel takes their timers back; the modules'
    // state is as at power-on again.
    StopTask(NAVTASK);
    StopPosition();
    task->pUpdateHideStatusTimer = nullptr;
    task->pClkChartSnap = nullptr;
    tnavreg::ResetState();
    tracktest::Restart();
    ASSERT_NO_FATAL_FAILURE(StartPosition());
    ASSERT_NO_FATAL_FAILURE(StartNavigation());
    EXPECT_EQ(before, LiveTrack());
    ASSERT_NO_FATAL_FAILURE(AwaitFixAndSwitchOutputOn());
    EXPECT_EQ(before, LiveTrack()) << "the boat has not moved since";
    boat.speedKn = 20;
    for (int s = 0; s < 30 && LiveTrack().size() < before.size() + 3; s++)
        Second();
    ASSERT_GE(LiveTrack().size(), before.size() + 3);
    const std::vector<TrackPoint> after = LiveTrack();
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin())) << "the old points are kept";
    EXPECT_EQ(TRACKPOINT_GAP, after[before.size()].kind);
    for (size_t i = before.size() + 1; i < after.size(); i++)
        EXPECT_EQ(TRACKPOINT_NORMAL, after[i].kind) << i;
}

TEST_F(NavigationScenario, FormatNavDirectoriesAnsweredYesWipesAndEndsWithFive)
{
    StartNavigation();
    ASSERT_TRUE(WaitFor([] { return U_TASK_MAILBOX_Find(FCID_TNAV) == M_NAV; }));
    WAYPOINT w = {};
    w.u8Status = WPT_STATUS_STORED;
    w.pt = ToPoint(50.1, -1.1);
    memcpy(w.sName, "GONE", 4);
    ASSERT_NE(NAV_ID_NONE, T_NAV_nAddWaypoint(&w, TRUE));
    const std::string folder = root + "/wpts";
    ASSERT_TRUE(Exists(folder + "/0"));

    // The menu's action asks; Yes hands the wipe to the running task.
    T_NAV_vWipeNav();
    const MESSAGEBOX_CONF_NODE* head = T_MESSAGEBOX_pHeadConf();
    ASSERT_NE(nullptr, head);
    MESSAGEBOX_ACTION yes = head->pYes;
    ASSERT_NE(nullptr, yes);
    yes();
    EXPECT_EQ(1, g_keyStops);
    ASSERT_TRUE(WaitFor([] { return g_exits.load() != 0; }));
    EXPECT_EQ(1, g_exits.load());
    EXPECT_EQ(5, g_exitStatus.load());
    EXPECT_TRUE(Exists(folder));
    EXPECT_FALSE(Exists(folder + "/0"));
}

// A GoTo with the speed task running: RMB, APB and RMC go out with status A,
// and RMB and APB carry the tick's own cross-track error, bearing, distance,
// leg course, closing speed and arrival flags, in the output's units.
TEST_F(NavigationScenario, GoToGoesOutValidWithTheSpeedTaskAndCarriesTheTicksOutputs)
{
    StartPosition();
    StartNavigation();
    ASSERT_NO_FATAL_FAILURE(StartSpeed());
    boat.speedKn = 12;
    boat.courseDeg = 30;
    ASSERT_NO_FATAL_FAILURE(AwaitFixAndSwitchOutputOn());

    const POSITION here = BoatItems();
    const double east = 111200.0 * cos(here.lat * M_PI / 180);
    const U16 dock = AddWaypoint("DOCK", here.lat + 900 / 111200.0, here.lon + 500 / east);
    T_NAV_vGoToWaypoint(dock);
    ASSERT_TRUE(WaitFor([&] { return U32Item("INIP") == 1 && U32Item("IDWP") == dock; }));
    // Held 60 m west of where it started, off the leg.
    boat.lon = here.lon - 60 / east;
    const size_t from = HoldForOutput();
    const std::string rmb = Latest("RMB", from), apb = Latest("APB", from), rmc = Latest("RMC", from);
    ASSERT_FALSE(rmb.empty()) << sent[2].substr(from);
    ASSERT_FALSE(apb.empty()) << sent[2].substr(from);
    ASSERT_FALSE(rmc.empty()) << sent[2].substr(from);

    // The speed the output gives is the speed task's, taken from the fix.
    EXPECT_NEAR(FloatItem("ISPD"), FloatItem("ISOG"), 1e-6);
    const std::vector<std::string> c = Fields(rmc);
    ASSERT_GE(c.size(), 8u) << rmc;
    ASSERT_EQ("A", c[2]) << rmc;
    EXPECT_NEAR(std::stod(c[7]), 12.0, 0.05) << rmc;

    // The tick's outputs at the held position.
    const double xte = FloatItem("IXTE"), brg = FloatItem("IBRG"), dtg = FloatItem("IDTG");
    const double trk = FloatItem("ITRK"), dcv = FloatItem("IDCV");
    const bool ace = U32Item("IACE") != 0, ppd = U32Item("IPPD") != 0;
    ASSERT_GT(fabs(xte), 20.0) << "the boat is off the leg";
    const char* side = xte < 0 ? "R" : "L";
    auto near = [](const std::string& field, double want, double halfUnit) {
        return fabs(std::stod(field) - want) <= halfUnit + 1e-9;
    };

    const std::vector<std::string> f = Fields(rmb);
    ASSERT_EQ(14u, f.size()) << rmb;
    ASSERT_EQ("A", f[1]) << rmb;
    EXPECT_TRUE(near(f[2], fabs(xte) / kMetresPerNm, 0.0005)) << rmb << " xte " << xte;
    EXPECT_EQ(side, f[3]) << rmb;
    EXPECT_EQ("DOCK", f[5]) << rmb;
    EXPECT_TRUE(near(f[10], dtg / kMetresPerNm, 0.0005)) << rmb << " dtg " << dtg;
    EXPECT_TRUE(near(f[11], brg, 0.05)) << rmb << " brg " << brg;
    EXPECT_TRUE(near(f[12], dcv * 3600.0 / kMetresPerNm, 0.05)) << rmb << " dcv " << dcv;
    EXPECT_EQ(ace || ppd ? "A" : "V", f[13]) << rmb;

    const std::vector<std::string> a = Fields(apb);
    ASSERT_EQ(15u, a.size()) << apb;
    EXPECT_EQ("A", a[1]) << apb;
    ASSERT_EQ("A", a[2]) << apb;
    EXPECT_TRUE(near(a[3], fabs(xte) / kMetresPerNm, 0.0005)) << apb;
    EXPECT_EQ(side, a[4]) << apb;
    EXPECT_EQ(ace ? "A" : "V", a[6]) << apb;
    EXPECT_EQ(ppd ? "A" : "V", a[7]) << apb;
    EXPECT_TRUE(near(a[8], trk, 0.05)) << apb << " trk " << trk;
    EXPECT_EQ("DOCK", a[10]) << apb;
    EXPECT_TRUE(near(a[11], brg, 0.05)) << apb;
    EXPECT_TRUE(near(a[13], brg, 0.05)) << apb;
}

// The live track's point count, or -1 while the store is busy: the test
// must not itself wait on a lock the unit may be holding.
int TrackPointsIfFree()
{
    if (L_MUTEX_Lock(RES_NAV_DATA) != 0)
        return -1;
    const int n = T_NAV_pGetCurrentTrackPtr()->sHeader.u16Count;
    L_MUTEX_Unlock(RES_NAV_DATA);
    return n;
}

// A PC opens the link, asks for the navigation set and then says nothing
// for 30 s while the boat runs on towards a GoTo: the live track keeps
// taking points and the GoTo keeps its outputs all along, and the set
// still goes out once the PC starts the transfer.
TEST_F(NavigationScenario, SilentPcLinkHoldsUpNeitherTheLiveTrackNorAGoTo)
{
    T_NAV_TASK_HOOKS h = *T_NAV_pGetTaskHooks();
    h.pfnStartTrack = T_NAV_vStartTrack;
    h.pfnIsRecordingTrack = T_NAV_bTrackEnabled;
    T_NAV_vSetTaskHooks(&h);
    // A point every tick, a metre apart at least.
    H_DATABASE_bUpdateValueU32(FCID_SNTI, 1, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(FCID_SNTD, 1.0f, P_NORMAL);
    ASSERT_NO_FATAL_FAILURE(StartPosition(true));
    StartNavigation();
    boat.speedKn = 20;
    boat.courseDeg = 45;
    ASSERT_NO_FATAL_FAILURE(AwaitFixAndSwitchOutputOn());

    const POSITION here = BoatItems();
    const double east = 111200.0 * cos(here.lat * M_PI / 180);
    const U16 dock = AddWaypoint("DOCK", here.lat + 2000 / 111200.0, here.lon + 2000 / east);
    const POSITION dockAt = WaypointPosition(dock);
    T_NAV_vGoToWaypoint(dock);
    ASSERT_TRUE(WaitFor([&] { return U32Item("INIP") == 1 && U32Item("IDWP") == dock; }));
    // Nothing heard on the external port: the NMEA task lets it go, and a
    // "#" there reaches the PC link.
    for (int s = 0; s < 60 && T_UART_tOwner(2) == NMEATASK; s++)
        Second();
    ASSERT_TRUE(WaitFor([] { return T_UART_tOwner(2) != NMEATASK; }));
    ASSERT_TRUE(WaitFor([] { return TrackPointsIfFree() >= 2; })) << TrackPointsIfFree();

    // "#e": the set with groups. The unit says yes and waits for the PC.
    // From here on the test takes no lock of the unit's but by trying.
    Drain();
    const size_t linkFrom = sent[2].size();
    rig.Write(2, "\r#e\r");
    EXPECT_TRUE(WaitFor([&] {
        Drain();
        return sent[2].find("#ACK\n\r", linkFrom) != std::string::npos;
    })) << sent[2].substr(linkFrom);
    const int pointsAtOpen = TrackPointsIfFree();
    EXPECT_GE(pointsAtOpen, 2);

    // Thirty seconds of silence from the PC, the boat under way; then held
    // still so the outputs can be read at a known place.
    for (int s = 0; s < 30; s++)
        Second();
    for (int s = 0; s < 2; s++)
        Second(false);
    EXPECT_TRUE(WaitFor([&] { return TrackPointsIfFree() >= pointsAtOpen + 20; }))
        << TrackPointsIfFree() << " points, " << pointsAtOpen << " when the link opened";
    const POSITION me = BoatItems();
    double brg = 0, dtg = 0;
    Rhumb(me, dockAt, &brg, &dtg);
    EXPECT_TRUE(WaitFor([&] { return NearDistance(FloatItem("IDTG") / kMetresPerNm, dtg); }))
        << FloatItem("IDTG") << " m to go, " << dtg << " m from where the boat is";
    EXPECT_LE(AngleDiff(FloatItem("IBRG"), brg), 0.5) << FloatItem("IBRG") << " against " << brg;
    EXPECT_EQ(1u, U32Item("INIP"));
    EXPECT_EQ(dock, U32Item("IDWP"));

    // The PC starts at last: the first block of the set comes, DOCK in it;
    // then the PC cancels and leaves the link.
    const size_t blockFrom = sent[2].size();
    rig.Write(2, "C");
    EXPECT_TRUE(WaitFor([&] {
        Drain();
        return sent[2].find("DOCK", blockFrom) != std::string::npos;
    })) << sent[2].size() - blockFrom << " bytes";
    EXPECT_EQ(std::string("\x02\x01\xFE"), sent[2].substr(blockFrom, 3));
    rig.Write(2, "\x18\x18\x18\x18\x18\x18\x18\x18");
    rig.Write(2, "#Q\r");
    EXPECT_TRUE(WaitFor([] { return T_UART_tOwner(2) != PCCTASK; }));
    EXPECT_TRUE(WaitFor([] { return TrackPointsIfFree() >= 0; })) << "the store is given back";
}

} // namespace
