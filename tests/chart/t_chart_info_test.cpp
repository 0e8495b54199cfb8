// The chart-information task through its menus: the nearest-site search over
// fake port-services directories and with none, the notes, the cursor items,
// the "Port Info" choice, the requests it sends itself, the AIS lookup, the map
// offset and its mailbox key.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "chart/t_chart_info.h"
#include "chart/t_chart_state.h"
#include "chart/t_chart_state_support.h"
#include "chart/u_chart_cache.h"
#include "chart_files.h"
#include "chartengine/ch2_types.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_menu_ids.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "ui/u_menu.h"
#include "support/t_clock_mode.h"

namespace {

// A port-services directory: sites of a kind at map points. The chart
// tables hold its head; a search's own table is a copy of that head, where
// the search's filter goes.
struct FakeSite {
    // The qualifier is the kind of site, compared with the search's filter.
    S32 qualifier;
    POINT pt;
};
struct FakeTable;
// The BPTABLE pointer points at this head. A copy of the head keeps of, so it reaches the same
// sites while holding its own filter.
struct FakeHead {
    FakeTable* of;
    S32 filter;
};
struct FakeTable {
    FakeTable() = default;
    FakeTable(const FakeTable&) = delete;
    // The head starts out pointing at its own table. Copying is deleted because a copy's head
    // would still point at the source.
    FakeHead head{this, 0};
    std::vector<FakeSite> sites;
    std::vector<POINT> asked; // the points the closest-site query was given
};

BPTABLE* AsTable(FakeTable* t) { return reinterpret_cast<BPTABLE*>(&t->head); }
FakeHead* Head(BPTABLE* t) { return reinterpret_cast<FakeHead*>(t); }
FakeTable* Of(BPTABLE* t) { return Head(t)->of; }

// Only the ALL_SITES type is accepted; any other type returns 1. The qualifier is stored in the
// head that was passed in, which may be a search's copy.
U32 SetFilters(BPTABLE* t, S32 qualifier, S32 type)
{
    if (type != ALL_SITES)
        return 1;
    Head(t)->filter = qualifier;
    return BP_STATUS_OK;
}

// The query records the point it was asked about. It returns at most one code: the index of the
// nearest site whose qualifier equals the filter. Because the comparison is strict, the first of
// two equal distances is kept. A max of 0 gives no code.
U32 Closest(BPTABLE* t, S32 x, S32 y, BP_CODE_LIST* codes, U32 max)
{
    FakeTable* f = Of(t);
    f->asked.push_back(POINT{x, y});
    codes->u32Count = 0;
    double best = 0;
    for (size_t i = 0; i < f->sites.size() && max > 0; i++) {
        if (f->sites[i].qualifier != Head(t)->filter)
            continue;
        const double d = std::hypot(double(f->sites[i].pt.x) - x, double(f->sites[i].pt.y) - y);
        if (codes->u32Count == 0 || d < best) {
            best = d;
            codes->u32Count = 1;
            codes->as32Codes[0] = (S32)i;
        }
    }
    return BP_STATUS_OK;
}

U32 Coord(BPTABLE* t, S32 code, S32 out[2])
{
    FakeTable* f = Of(t);
    // A code outside the site list gives status 1.
    if (code < 0 || (size_t)code >= f->sites.size())
        return 1;
    out[0] = f->sites[(size_t)code].pt.x;
    out[1] = f->sites[(size_t)code].pt.y;
    return BP_STATUS_OK;
}

// What the task asked of the screen and navigation, in order.
struct Record {
    std::mutex m;
    std::vector<std::string> calls;
    const ARRAY_OF_STRING_PTRS* note = nullptr;
    const ARRAY_OF_STRING_PTRS* error = nullptr;
    BOOLEAN portHere = FALSE, pilot = FALSE, portPhoto = FALSE, chartPhoto = FALSE, aisTarget = FALSE;
    POINT port = {0, 0};
    // Each of the three chart-table searches below adds to this count.
    int searches = 0; // port, pilot-book and photo searches of the chart tables
    void Add(const std::string& s)
    {
        std::lock_guard<std::mutex> l(m);
        calls.push_back(s);
    }
};
// The services are captureless lambdas, which become plain function pointers, so they reach the
// record through this global. Each test points it at its own record.
Record* g_rec = nullptr;

std::string Pt(const POINT* p) { return std::to_string(p->x) + "," + std::to_string(p->y); }

// The setup callback logs its two flags as digits, so a photo screen reads "setup 11" and a plain
// screen "setup 01". The port-at-cursor query always reports code 7 at rec.port.
T_CHART_INFO_TASK_SERVICES Services(bool withPortServices)
{
    T_CHART_INFO_TASK_SERVICES s = {};
    s.pfnSetup = [](BOOLEAN photo, BOOLEAN chart) {
        g_rec->Add("setup " + std::to_string(photo) + std::to_string(chart));
    };
    s.pfnFill = [](const POINT* p, const POSITION*) { g_rec->Add("fill " + Pt(p)); };
    s.pfnOpenPilotBook = [](const POINT* p, const POSITION*) { g_rec->Add("pilot " + Pt(p)); };
    s.pfnOpenPanoramicPhoto = [](const POINT* p, const POSITION*, BOOLEAN port) {
        g_rec->Add("photo " + Pt(p) + (port ? " port" : " chart"));
    };
    s.pfnRedrawGraph = [] { g_rec->Add("graph"); };
    s.pfnReset = [](U32 pr) { g_rec->Add("reset " + std::to_string(pr)); };
    s.pfnGetPortAtCursor = [](const POINT*, POINT* port, int* code) -> BOOLEAN {
        g_rec->searches++;
        *port = g_rec->port;
        *code = 7;
        return g_rec->portHere;
    };
    s.pfnPortHasPilotBookEntry = [](const POINT*, char*, int, char*, int, int*) {
        g_rec->searches++;
        return g_rec->pilot;
    };
    s.pfnSearchForPhoto = [](POINT*, MAPCONTEXT2*, FEATURECONTEXT2*, RESOURCECONTEXT2**, BOOLEAN port) {
        g_rec->searches++;
        return port ? g_rec->portPhoto : g_rec->chartPhoto;
    };
    s.pfnSetNavUIError = [](const ARRAY_OF_STRING_PTRS* t) { g_rec->error = t; };
    s.pfnSetNavUINote = [](const ARRAY_OF_STRING_PTRS* t) { g_rec->note = t; };
    s.pfnMakeCursorActive = [] { g_rec->Add("cursor"); };
    s.pfnUpdateCursorDistAndBearing = [](const POINT* b, const POINT* c) { g_rec->Add("brg " + Pt(b) + " " + Pt(c)); };
    s.pfnCursorToNearestAisTarget = [](const POINT*) -> BOOLEAN {
        g_rec->Add("ais");
        return g_rec->aisTarget;
    };
    // Without port services, the search has no directory functions to call.
    if (withPortServices) {
        s.pfnSetSiteFilters = SetFilters;
        s.pfnGetClosestPortCodes = Closest;
        s.pfnGetPortCoord = Coord;
    }
    return s;
}

// The task entry takes no arguments, so the body and its completion are passed through globals.
// Trampoline runs the body, then fulfils the promise.
std::function<void()>* g_body = nullptr;
std::promise<void>* g_done = nullptr;
void Trampoline()
{
    (*g_body)();
    g_done->set_value();
}

std::vector<GENERIC_MESSAGE*> Take(MBOX box)
{
    std::vector<GENERIC_MESSAGE*> out;
    // The mailbox is drained until Receive gives null.
    while (MsgHeader* m = L_MBOX_Receive(box))
        out.push_back(reinterpret_cast<GENERIC_MESSAGE*>(m));
    return out;
}
void Free(const std::vector<GENERIC_MESSAGE*>& v)
{
    for (GENERIC_MESSAGE* m : v)
        H_MEMORY_vDumpMail(&m->msghdr);
}

constexpr S32 kBoatX = -111000, kBoatY = 6400000;

class ChartInfoTask : public ::testing::Test {
protected:
    // This member is constructed before SetUp, so the clock mode is in force for the whole test.
    tsupport::ClockMode m_clock{true};
    void SetUp() override
    {
        static std::once_flag once;
        // The kernel is set up only once, but the database is set up afresh for every test.
        std::call_once(once, [] { L_KERNEL_vInit(); });
        H_DATABASE_vInit();
        T_CHART_vResetStateForTest();
        T_CHART_SERVICES chart = {};
        chart_test::FakePortQueries<FakeHead>(&chart.port);
        T_CHART_vSetServices(&chart);
        // Menu messages go to M_MENU. Mail left over from earlier tests is thrown away.
        H_DATABASE_bUpdateEverythingU32(FCID_TMNU, (U32)M_MENU, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
        Free(Take(M_MENU));
        Free(Take(M_CHART_INFO));
        g_rec = &rec;
        T_CHART_INFO_vSetServices(nullptr);
        // Both click semaphores are set pending, so later checks see only this test's clicks.
        for (SEMA s : {SEMA_KEYCLICK_GOOD, SEMA_KEYCLICK_BAD})
            L_SEMA_SetPending(s);
    }
    void TearDown() override
    {
        T_CHART_INFO_vSetServices(nullptr);
        T_CHART_vResetStateForTest();
        Free(Take(M_MENU));
        Free(Take(M_CHART_INFO));
        g_rec = nullptr;
        H_DATABASE_vInit();
    }
    // Runs body as the chart-information task (its recovery point is its own).
    static void InTask(std::function<void()> body)
    {
        std::promise<void> done;
        g_body = &body;
        g_done = &done;
        L_TASK_SetEntry(CHARTINFOTASK, Trampoline);
        ASSERT_EQ(0, L_TASK_Start(CHARTINFOTASK));
        done.get_future().get();
        L_TASK_SetEntry(CHARTINFOTASK, nullptr);
    }
    // A menu action as the menu task runs it, then the task's mail.
    static void Choose(void (*action)(void))
    {
        action();
        InTask(T_CHART_INFO_vHandleMail);
    }
    static void Fix(S32 x = kBoatX, S32 y = kBoatY)
    {
        H_DATABASE_bUpdateEverythingS32(FCID_ILON, x, P_NORMAL, D_POSITION_LON_MM, nullptr, DB_NEVER_EXPIRES);
        H_DATABASE_bUpdateEverythingS32(FCID_ILAT, y, P_NORMAL, D_POSITION_LAT_MM, nullptr, DB_NEVER_EXPIRES);
    }
    // Only the head pointer goes into the chart tables. The FakeTable must outlive its use.
    void Directory(S32 slot, FakeTable* t) { T_CHART_pState()->pBluePagesTable[slot] = AsTable(t); }
    static S32 S(FOURCHARID id)
    {
        // A fetch that fails leaves -1.
        S32 v = -1;
        H_DATABASE_bFetchS32(id, &v, nullptr, nullptr);
        return v;
    }
    Record rec;
};

TEST_F(ChartInfoTask, WithoutAFixNothingIsSearched)
{
    T_CHART_INFO_TASK_SERVICES svc = Services(true);
    T_CHART_INFO_vSetServices(&svc);
    FakeTable t;
    t.sites = {{PORT, {kBoatX, kBoatY + 500}}};
    Directory(0, &t);
    Choose(T_CHART_INFO_vChartInfoNearestPort);
    // Without a fix, the Fix_Required error and the refused click follow, and the directory is
    // never asked.
    EXPECT_EQ(&Fix_Required, rec.error);
    EXPECT_TRUE(L_SEMA_bSignalled(SEMA_KEYCLICK_BAD));
    EXPECT_FALSE(L_SEMA_bSignalled(SEMA_KEYCLICK_GOOD));
    EXPECT_TRUE(t.asked.empty());
    EXPECT_TRUE(rec.calls.empty());
}

// Each selection with no site to find: the screen opened for tide and current
// is closed again, the selection's note, accepted then refused click.
TEST_F(ChartInfoTask, NothingFoundShowsTheSelectionsNote)
{
    const struct {
        const char* name;
        void (*action)(void);
        bool portServices;
        const ARRAY_OF_STRING_PTRS* note;
        std::vector<std::string> calls;
    } cases[] = {
        {"port, no port services", T_CHART_INFO_vChartInfoNearestPort, false, &No_Ports, {}},
        {"port, only tide stations", T_CHART_INFO_vChartInfoNearestPort, true, &No_Ports, {}},
        {"tide, none on any card", T_CHART_INFO_vChartInfoNearestTide, true, &No_Tide_Stations, {"setup 01", "reset 15"}},
        {"current, no port services", T_CHART_INFO_vChartInfoNearestCurrent, false, &No_Current_Stations,
         {"setup 01", "reset 15"}},
        {"vessel, AIS off", T_CHART_INFO_vChartInfoNearestTargetVessel, true, &No_Target_Vessels, {}},
    };
    for (const auto& c : cases) {
        Record r;
        g_rec = &r;
        T_CHART_INFO_TASK_SERVICES svc = Services(c.portServices);
        T_CHART_INFO_vSetServices(&svc);
        FakeTable t;
        // In the tide case, the one site's qualifier is one past TIDE_STATION, so no tide station
        // matches anywhere.
        t.sites = {{TIDE_STATION + (c.note == &No_Tide_Stations ? 1 : 0), {kBoatX, kBoatY + 500}}};
        Directory(3, &t);
        Fix();
        // The semaphores are reset for each case, so each case's clicks are checked on their own.
        L_SEMA_SetPending(SEMA_KEYCLICK_GOOD);
        L_SEMA_SetPending(SEMA_KEYCLICK_BAD);
        Choose(c.action);
        EXPECT_EQ(c.note, r.note) << c.name;
        EXPECT_EQ(c.calls, r.calls) << c.name;
        EXPECT_TRUE(L_SEMA_bSignalled(SEMA_KEYCLICK_GOOD)) << c.name;
        EXPECT_TRUE(L_SEMA_bSignalled(SEMA_KEYCLICK_BAD)) << c.name;
        EXPECT_EQ(nullptr, r.error) << c.name;
    }
    g_rec = &rec;
}

TEST_F(ChartInfoTask, NearestPortOfEqualDistancesIsTheLowerSlotsAndMovesTheCursor)
{
    // Two ports lie 3000 away on opposite sides, in slots 5 and 9. Slot 5 wins whichever side it
    // is on. The port in slot 2 is 9000 away, and the tide station in slot 5 does not pass the
    // port filter.
    for (S32 east : {3000, -3000}) {
        Record r;
        g_rec = &r;
        // The database is set up afresh for each case, so the cursor entries come only from this
        // case's search.
        H_DATABASE_vInit();
        H_DATABASE_bUpdateEverythingU32(FCID_TMNU, (U32)M_MENU, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
        T_CHART_INFO_TASK_SERVICES svc = Services(true);
        T_CHART_INFO_vSetServices(&svc);
        FakeTable far, lower, upper;
        far.sites = {{PORT, {kBoatX, kBoatY + 9000}}};
        lower.sites = {{PORT, {kBoatX + east, kBoatY}}, {TIDE_STATION, {kBoatX + 10, kBoatY}}};
        upper.sites = {{PORT, {kBoatX - east, kBoatY}}};
        Directory(2, &far);
        Directory(5, &lower);
        Directory(9, &upper);
        Fix();
        H_DATABASE_bUpdateEverythingFloat(FCID_IHDG, 123.0f, P_NORMAL, D_HEADING, nullptr, DB_NEVER_EXPIRES);
        Choose(T_CHART_INFO_vChartInfoNearestPort);
        // The cursor is moved to the port. The heading is copied into FCID_ICHD.
        EXPECT_EQ(kBoatX + east, S(FCID_ICLN));
        EXPECT_EQ(kBoatY, S(FCID_ICLT));
        float heading = 0, lat = 0;
        EXPECT_TRUE(H_DATABASE_bFetchFloat(FCID_ICHD, &heading, nullptr, nullptr));
        EXPECT_FLOAT_EQ(123.0f, heading);
        EXPECT_TRUE(H_DATABASE_bFetchFloat(FCID_ICTD, &lat, nullptr, nullptr));
        EXPECT_NEAR(49.9, lat, 0.5);
        // No port at the cursor's point on this chart: the screen for the site.
        const std::string site = std::to_string(kBoatX + east) + "," + std::to_string(kBoatY);
        const std::vector<std::string> expected = {
            "cursor", "brg " + std::to_string(kBoatX) + "," + std::to_string(kBoatY) + " " + site, "setup 01",
            "fill " + site};
        EXPECT_EQ(expected, r.calls);
        EXPECT_EQ(nullptr, r.note);
        // The port filter was the search's own: the chart tables' are as set up.
        for (FakeTable* t : {&far, &lower, &upper})
            EXPECT_EQ(0, t->head.filter);
    }
    g_rec = &rec;
}

// The card holding the directory is pulled while the site is read.
U32 s_u32PulledFile = 0;
// A byte is read from a file whose card has been removed, before the site's coordinates are
// returned.
U32 CoordOfAPulledCard(BPTABLE* t, S32 code, S32 out[2])
{
    CHARTCONTEXT2 c = {(SINT)s_u32PulledFile, 0, CH2_READ_PLAIN};
    UINT v = 0;
    (void)U_CHART_CACHE_eReadByte(&c, &v);
    return Coord(t, code, out);
}

TEST_F(ChartInfoTask, ACardPulledDuringTheSearchCountsAsNothingFound)
{
    chart_test::DeviceRoot dev;
    U_CHART_CACHE_vInit();
    const std::string path = dev.Card(0, "RUDIRARA/CHARTS/PORTS.NV2");
    // A 100-byte file is written and opened. Its card is removed before the search.
    chart_test::WriteFile(path, chart_test::Pattern(100));
    s_u32PulledFile = U_CHART_CACHE_u32OpenChartFile(DEVICE_MMC, path.c_str(), CHART_FILETYPE_NV2);
    ASSERT_NE(U_CHART_CACHE_NO_SLOT, s_u32PulledFile);
    U_CHART_CACHE_vCardRemoved(0);
    T_CHART_INFO_TASK_SERVICES svc = Services(true);
    svc.pfnGetPortCoord = CoordOfAPulledCard;
    T_CHART_INFO_vSetServices(&svc);
    FakeTable t;
    t.sites = {{TIDE_STATION, {kBoatX + 500, kBoatY}}};
    Directory(0, &t);
    Fix();
    Choose(T_CHART_INFO_vChartInfoNearestTide);
    EXPECT_EQ(&No_Tide_Stations, rec.note);
    EXPECT_EQ((std::vector<std::string>{"setup 01", "reset 15"}), rec.calls);
    // The cursor entry was never written, so the fetch leaves -1.
    EXPECT_EQ(-1, S(FCID_ICLN)); // the cursor stayed
    U_CHART_CACHE_vInit();
}

TEST_F(ChartInfoTask, NearestCurrentStationAsksItselfForTheScreen)
{
    T_CHART_INFO_TASK_SERVICES svc = Services(true);
    T_CHART_INFO_vSetServices(&svc);
    FakeTable t;
    // Two current stations are given, and the nearer one is chosen.
    t.sites = {{CURRENT_STATION, {kBoatX + 700, kBoatY - 200}}, {CURRENT_STATION, {kBoatX + 70000, kBoatY}}};
    Directory(0, &t);
    Fix();
    Choose(T_CHART_INFO_vChartInfoNearestCurrent);
    const std::string site = std::to_string(kBoatX + 700) + "," + std::to_string(kBoatY - 200);
    ASSERT_EQ(4u, rec.calls.size());
    EXPECT_EQ("setup 01", rec.calls[0]);
    EXPECT_EQ("cursor", rec.calls[1]);
    // The screen is filled only when the task handles the request it mailed to itself, which comes
    // after the cursor is made active. The third call is not checked.
    EXPECT_EQ("fill " + site, rec.calls[3]); // handled from the task's own mailbox
}

TEST_F(ChartInfoTask, TheMapOffsetShiftsTheSearchAndWrapsTheWorld)
{
    T_CHART_INFO_TASK_SERVICES svc = Services(true);
    T_CHART_INFO_vSetServices(&svc);
    FakeTable t;
    t.sites = {{PORT, {-20038000, kBoatY + 50}}};
    Directory(0, &t);
    // SCON = 100 and SCOT = -50 are added to the fix. x = 20038250 + 100 goes past the edge and
    // comes back as -20038250, and y becomes kBoatY - 50.
    H_DATABASE_bUpdateValueS32(FCID_SCON, 100, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID_SCOT, -50, P_NORMAL);
    Fix(20038250, kBoatY);
    Choose(T_CHART_INFO_vChartInfoNearestPort);
    ASSERT_EQ(1u, t.asked.size());
    EXPECT_EQ(-20038250, t.asked[0].x);
    EXPECT_EQ(kBoatY - 50, t.asked[0].y);
    // The cursor is where the site is on the unshifted chart.
    EXPECT_EQ(-20038100, S(FCID_ICLN));
    EXPECT_EQ(kBoatY + 100, S(FCID_ICLT));

    const struct {
        S32 x, y, dx, dy, ax, ay;
    } cases[] = {
        {0, 0, 0, 0, 0, 0},
        {20038250, 0, 100, 0, -20038250, 0},
        {-20038250, 0, -100, 0, 20038250, 0},
        {0, 15433100, 0, 500, 0, 15433198},
        {0, -15433100, 0, -500, 0, -15433198},
    };
    for (const auto& c : cases) {
        H_DATABASE_bUpdateValueS32(FCID_SCON, c.dx, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID_SCOT, c.dy, P_NORMAL);
        POINT p = {c.x, c.y};
        T_CHART_INFO_vApplyMapOffset(&p);
        EXPECT_EQ(c.ax, p.x) << c.x << "," << c.y;
        EXPECT_EQ(c.ay, p.y) << c.x << "," << c.y;
    }
    // After the database is set up afresh, the offset cannot be read, and the point is left as it
    // is.
    H_DATABASE_vInit(); // a setting that cannot be fetched: no offset
    POINT p = {20038250, 7};
    T_CHART_INFO_vApplyMapOffset(&p);
    EXPECT_EQ(20038250, p.x);
}

TEST_F(ChartInfoTask, InfoAtAPointOffersWhatThePortHas)
{
    const struct {
        const char* name;
        BOOLEAN port, pilot, portPhoto, chartPhoto;
        // A port with a pilot book or a photo gets the Port Info menu. Otherwise the screen opens
        // at once, and with no port a chart photo opens the photo screen ("setup 11").
        std::vector<MENU_TEXT> menu;       // the "Port Info" items, empty: no menu
        std::vector<std::string> calls;
    } cases[] = {
        {"port with photo, no pilot book", TRUE, FALSE, TRUE, FALSE, {&Port_Information, &Panoramic_Photo}, {}},
        {"port with both", TRUE, TRUE, TRUE, FALSE, {&Port_Information, &Pilot_Book, &Panoramic_Photo}, {}},
        {"port with neither", TRUE, FALSE, FALSE, TRUE, {}, {"setup 01", "fill 1000,2000"}},
        {"no port, chart photo", FALSE, FALSE, FALSE, TRUE, {}, {"setup 11", "photo 1000,2000 chart"}},
        {"no port, no photo", FALSE, FALSE, FALSE, FALSE, {}, {"setup 01", "fill 1000,2000"}},
    };
    for (const auto& c : cases) {
        Record r;
        g_rec = &r;
        r.portHere = c.port;
        r.pilot = c.pilot;
        r.portPhoto = c.portPhoto;
        r.chartPhoto = c.chartPhoto;
        r.port = POINT{1100, 2100};
        T_CHART_INFO_TASK_SERVICES svc = Services(false);
        T_CHART_INFO_vSetServices(&svc);
        const POINT pt = {1000, 2000};
        const POSITION pos = {45.0, 10.0};
        // Both the menu handling and the mail run inside the task.
        InTask([&] {
            T_CHART_INFO_vHandlePortInfoMenu(&pt, &pos);
            T_CHART_INFO_vHandleMail();
        });
        std::vector<GENERIC_MESSAGE*> menu = Take(M_MENU);
        if (c.menu.empty()) {
            EXPECT_TRUE(menu.empty()) << c.name;
        } else {
            ASSERT_EQ(1u, menu.size()) << c.name;
            const auto* m = reinterpret_cast<MSG_ACTIVATE_INFO_MENU*>(menu[0]);
            EXPECT_EQ(CMD_ID_ACTIVATE_INFO_MENU, m->header.Cmd);
            EXPECT_EQ(&Port_Info, m->pInfoMenuName);
            EXPECT_EQ(c.menu, std::vector<MENU_TEXT>(m->pActiveMenus, m->pActiveMenus + m->u8numActiveMenus))
                << c.name;
        }
        Free(menu);
        EXPECT_EQ(c.calls, r.calls) << c.name;
    }
    g_rec = &rec;
}

TEST_F(ChartInfoTask, PortInfoChoicesAtTheCursor)
{
    rec.portHere = TRUE;
    rec.port = POINT{5000, 6000};
    T_CHART_INFO_TASK_SERVICES svc = Services(false);
    T_CHART_INFO_vSetServices(&svc);
    // With no cursor in the database, nothing happens.
    Choose(T_CHART_INFO_vPortInfoInfo); // no cursor yet: nothing
    EXPECT_TRUE(rec.calls.empty());
    H_DATABASE_bUpdateEverythingS32(FCID_ICLN, 4000, P_NORMAL, D_POSITION_LON_MM, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingS32(FCID_ICLT, 3000, P_NORMAL, D_POSITION_LAT_MM, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingFloat(FCID_ICTD, 45.0f, P_NORMAL, D_POSITION_LAT, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingFloat(FCID_ICND, 10.0f, P_NORMAL, D_POSITION_LON, nullptr, DB_NEVER_EXPIRES);
    Choose(T_CHART_INFO_vPortInfoInfo);
    Choose(T_CHART_INFO_vPortInfoPilotBook);
    Choose(T_CHART_INFO_vPortInfoPanoramicPhoto);
    // Port Information fills the screen at the cursor. The pilot book and photo open at the port's
    // point, (5000, 6000).
    const std::vector<std::string> expected = {"setup 01", "fill 4000,3000", "pilot 5000,6000", "setup 11",
                                               "photo 5000,6000 port"};
    EXPECT_EQ(expected, rec.calls);
}

// The chart task's reload sets the tables and their port-services
// directories up anew: a search asked meanwhile reads none of them, and
// finds nothing rather than waiting for it.
TEST_F(ChartInfoTask, WhileTheChartsReloadTheSearchesReadNoTable)
{
    const struct {
        const char* name;
        std::function<void()> act;
        std::vector<std::string> calls; // while the charts reload
    } cases[] = {
        {"nearest port", [] { Choose(T_CHART_INFO_vChartInfoNearestPort); }, {}},
        {"nearest tide station", [] { Choose(T_CHART_INFO_vChartInfoNearestTide); }, {"setup 01", "reset 15"}},
        {"info at a point", [] {
             const POINT pt = {1000, 2000};
             const POSITION pos = {45.0, 10.0};
             InTask([&] { T_CHART_INFO_vHandlePortInfoMenu(&pt, &pos); });
         }, {"setup 01"}},
        {"pilot book at the cursor", [] { Choose(T_CHART_INFO_vPortInfoPilotBook); }, {}},
        {"photo at the cursor", [] { Choose(T_CHART_INFO_vPortInfoPanoramicPhoto); }, {}},
    };
    for (const auto& c : cases) {
        Record r;
        g_rec = &r;
        r.portHere = r.pilot = r.portPhoto = r.chartPhoto = TRUE;
        T_CHART_INFO_TASK_SERVICES svc = Services(true);
        T_CHART_INFO_vSetServices(&svc);
        FakeTable t;
        t.sites = {{PORT, {kBoatX, kBoatY + 500}}, {TIDE_STATION, {kBoatX, kBoatY - 500}}};
        Directory(4, &t);
        Fix();
        H_DATABASE_bUpdateEverythingS32(FCID_ICLN, 4000, P_NORMAL, D_POSITION_LON_MM, nullptr, DB_NEVER_EXPIRES);
        H_DATABASE_bUpdateEverythingS32(FCID_ICLT, 3000, P_NORMAL, D_POSITION_LAT_MM, nullptr, DB_NEVER_EXPIRES);
        // Each action runs between the start and end of the reload. No table and no search service
        // may be read, and the tide case still closes its screen.
        T_CHART_vBeginTablesReload();
        c.act();
        T_CHART_vEndTablesReload();
        EXPECT_TRUE(t.asked.empty()) << c.name;
        EXPECT_EQ(0, r.searches) << c.name;
        EXPECT_EQ(c.calls, r.calls) << c.name;
        Free(Take(M_MENU));
        Free(Take(M_CHART_INFO));
        // Once loaded again the same search reads them.
        c.act();
        EXPECT_TRUE(!t.asked.empty() || r.searches > 0) << c.name;
        Free(Take(M_MENU));
        Free(Take(M_CHART_INFO));
        // t is local to this iteration, so its slot is cleared before t goes away.
        T_CHART_pState()->pBluePagesTable[4] = nullptr;
    }
    g_rec = &rec;
}

TEST_F(ChartInfoTask, NearestTargetVesselLooksUpAisOnlyWhenItIsOn)
{
    T_CHART_INFO_TASK_SERVICES svc = Services(true);
    T_CHART_INFO_vSetServices(&svc);
    Fix();
    rec.aisTarget = TRUE;
    // With AIS on, the lookup is made. A found target leaves no note and no refused click, and a
    // miss shows No_Target_Vessels.
    H_DATABASE_bUpdateValueU32(FCID_SAIS, 1, P_NORMAL);
    Choose(T_CHART_INFO_vChartInfoNearestTargetVessel);
    EXPECT_EQ(std::vector<std::string>{"ais"}, rec.calls);
    EXPECT_EQ(nullptr, rec.note);
    EXPECT_FALSE(L_SEMA_bSignalled(SEMA_KEYCLICK_BAD));
    rec.aisTarget = FALSE;
    Choose(T_CHART_INFO_vChartInfoNearestTargetVessel);
    EXPECT_EQ(&No_Target_Vessels, rec.note);
}

TEST_F(ChartInfoTask, RunSystemRegistersBothMenusAndPaletteRedrawsTheGraph)
{
    T_CHART_INFO_TASK_SERVICES svc = Services(false);
    T_CHART_INFO_vSetServices(&svc);
    // A run-system message and a palette change are mailed at priority 3. Handling them registers
    // the menus and redraws the graph once. AddNearestTargetVessel adds the eighth item.
    auto* run = static_cast<GENERIC_MESSAGE*>(H_MEMORY_pvCalloc(1, sizeof(GENERIC_MESSAGE)));
    run->Cmd = CMD_ID_RUN_SYSTEM;
    ASSERT_EQ(lsOK, L_MBOX_Send(M_CHART_INFO, &run->msghdr, 3, 0));
    auto* pal = static_cast<MESSAGE_NEW_DATA*>(H_MEMORY_pvCalloc(1, sizeof(MESSAGE_NEW_DATA)));
    pal->Header.Cmd = CMD_ID_NEW_DATA;
    pal->FourCharId = FCID_SPAL;
    ASSERT_EQ(lsOK, L_MBOX_Send(M_CHART_INFO, &pal->Header.msghdr, 3, 0));
    InTask(T_CHART_INFO_vHandleMail);
    EXPECT_EQ(std::vector<std::string>{"graph"}, rec.calls);
    T_CHART_INFO_vAddNearestTargetVessel();

    struct Item {
        MENU_TEXT info, name;
        MENU_PRIORITY priority;
        pFun action;
    };
    std::vector<Item> items;
    std::vector<MENU_TEXT> infoMenus;
    std::vector<GENERIC_MESSAGE*> sent = Take(M_MENU);
    // Info-menu registrations and item registrations are separated. Every item must be basic-level
    // and need no confirmation.
    for (GENERIC_MESSAGE* m : sent) {
        if (m->Cmd == CMD_ID_REGISTER_INFO_MENU) {
            infoMenus.push_back(reinterpret_cast<MSG_ADD_INFO_MENU*>(m)->pInfoMenuName);
        } else {
            ASSERT_EQ(CMD_ID_REGISTER_MENU_ITEM, m->Cmd);
            const auto* a = reinterpret_cast<MSG_ADD_MENU_ITEM*>(m);
            EXPECT_EQ(M_BASIC, a->descriptor.menuUserLevel);
            EXPECT_FALSE(a->descriptor.parameters.action.confirm);
            items.push_back({a->pInfoMenuName, a->descriptor.pMenuName, a->descriptor.menuPriority,
                             a->descriptor.parameters.action.pt2Function});
        }
    }
    Free(sent);
    EXPECT_EQ((std::vector<MENU_TEXT>{&Chart_Info, &Port_Info}), infoMenus);
    const std::vector<Item> expected = {
        {&Chart_Info, &Nearest_Port, MENU_NEAREST_PORT, T_CHART_INFO_vChartInfoNearestPort},
        {&Chart_Info, &Nearest_Tide_Station, MENU_NEAREST_TIDE, T_CHART_INFO_vChartInfoNearestTide},
        {&Chart_Info, &Nearest_Current_Station, MENU_NEAREST_CURRENT, T_CHART_INFO_vChartInfoNearestCurrent},
        {&Chart_Info, &Gillmap, MENU_GMQ_LAKELIST, nullptr},
        {&Port_Info, &Port_Information, MENU_PORT_INFO_INFO, T_CHART_INFO_vPortInfoInfo},
        {&Port_Info, &Pilot_Book, MENU_PORT_INFO_PILOT, T_CHART_INFO_vPortInfoPilotBook},
        {&Port_Info, &Panoramic_Photo, MENU_PORT_INFO_PHOTO, T_CHART_INFO_vPortInfoPanoramicPhoto},
        {&Chart_Info, &Nearest_Target_Vessel, MENU_NEAREST_VESSEL, T_CHART_INFO_vChartInfoNearestTargetVessel},
    };
    ASSERT_EQ(expected.size(), items.size());
    for (size_t i = 0; i < items.size(); i++) {
        EXPECT_EQ(expected[i].info, items[i].info) << i;
        EXPECT_EQ(expected[i].name, items[i].name) << i;
        EXPECT_EQ(expected[i].priority, items[i].priority) << i;
        // Where the expected action is null, as for Gillmap, any non-null function is accepted.
        if (expected[i].action != nullptr)
            EXPECT_EQ(expected[i].action, items[i].action) << i;
        else
            EXPECT_NE(nullptr, items[i].action) << i;
    }
}

TEST_F(ChartInfoTask, StartUpPublishesItsMailboxAndATakenKeyIsFatal)
{
    // Start-up publishes its mailbox, 33, under FCID_TCIN.
    T_CHART_INFO_vStartUp();
    U32 box = 0;
    EXPECT_TRUE(H_DATABASE_bFetchU32(FCID_TCIN, &box, nullptr, nullptr));
    EXPECT_EQ(33u, box);
    H_DATABASE_vInit();
    // Another owner has taken the key at the highest priority. Start-up then exits with code 10.
    // stdout is flushed and sent to stderr, where EXPECT_EXIT matches the message.
    H_DATABASE_bUpdateEverythingU32(FCID_TCIN, 3, P_HIGHEST, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
    auto start = [] {
        fflush(stdout);
        dup2(STDERR_FILENO, STDOUT_FILENO);
        T_CHART_INFO_vStartUp();
    };
    EXPECT_EXIT(start(), ::testing::ExitedWithCode(10), "Somebody else registered the Chart Info Task Mailbox");
}

} // namespace
