// Man overboard, the target and trolling grid, the lake lists and the boat
// simulator over the real store, active route, cursor and notes; the notes
// are read from the alarm task's mailbox, the express entries from the menu
// task's.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <GeographicLib/Rhumb.hpp>
#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_language.h"
#include "core/u_task_mailbox.h"
#include "core/u_wstring.h"
#include "geo/nv_calc.h"
#include "geo/u_convert.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "navdata/navstore_fixture.h"
#include "navdata/store_faults.h"
#include "navigation/t_nav.h"
#include "navigation/t_nav_alarm.h"
#include "navigation/t_nav_mob.h"
#include "navigation/t_nav_route.h"
#include "navigation/t_nav_sim.h"
#include "navigation/t_nav_target.h"
#include "navigation/t_nav_tick.h"
#include "navigation/t_nav_keys.h"
#include "navigation/t_nav_lists.h"
#include "navigation/t_nav_menu_link.h"
#include "navigation/t_nav_views.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "route_support.h"
#include "sensors/t_alarm.h"
#include "ui/t_menu.h"
#include "ui/t_menu_internal.h"
#include "ui/u_menu.h"

namespace {

// Slot value read back from the target and grid entries when no waypoint holds that role. It is
// also passed as U32Of's default, so a missing entry reads the same as an entry holding "none".
constexpr U32 kNone = 0xFFFF;

// Converts degrees to the map's metre grid through nv_DegrToMeter. x comes from longitude and y
// from latitude, which is why Boat writes pt.y to the latitude entry.
POINT MapPoint(double lat, double lon)
{
    POSITION p = {lat, lon};
    POINT pt = {0, 0};
    nv_DegrToMeter(&p, &pt);
    return pt;
}

// Inverse of MapPoint, used so that distances can be measured on the ellipsoid instead of the
// metre grid.
POSITION Degrees(POINT pt)
{
    POSITION p = {0, 0};
    nv_MeterToDegr(&pt, &p);
    return p;
}

// Rhumb-line distance in metres on the WGS84 ellipsoid between two map points. The azimuth that
// Inverse also returns is not used. The simulator tests compare travel against this with
// tolerances of a metre or so.
double Metres(POINT a, POINT b)
{
    const POSITION pa = Degrees(a), pb = Degrees(b);
    double s = 0, azi = 0;
    GeographicLib::Rhumb::WGS84().Inverse(pa.lat, pa.lon, pb.lat, pb.lon, s, azi);
    return s;
}

// An express entry added or removed on one pane.
struct At {
    // A pointer to the menu text, so entries are matched by which text object they name, not by
    // its characters, as in At{&Cancel_MOB, ...}.
    MENU_TEXT name;
    // The Cancel_MOB entry is expected with view -1 and SPLIT_FULL_WINDOW, while Remove_Target and
    // Remove_Grid are expected on each pane that T_NAV_pNavViews lists.
    S32 view, split;
    // Defaulted equality lets whole sorted vectors of At be compared with EXPECT_EQ.
    bool operator==(const At&) const = default;
    // Lexicographic order on name, then view, then split, so that Drain's sort and the tests'
    // binary_search agree.
    bool operator<(const At& o) const { return std::tie(name, view, split) < std::tie(o.name, o.view, o.split); }
};

class ActionsTest : public NavStoreTest {
protected:
    // Kernel and conversion setup happen only once per process, because every suite derived from
    // this fixture runs this hook. The manual clock is switched on for each suite, so only
    // L_CLOCK_Advance moves time.
    static void SetUpTestSuite()
    {
        static std::once_flag once;
        std::call_once(once, [] {
            L_KERNEL_vInit();
            U_CONVERT_vInitialiseConversionUtility();
        });
        L_CLOCK_UseManualClock(TRUE);
    }
    // Gives later suites the real clock back.
    static void TearDownTestSuite() { L_CLOCK_UseManualClock(FALSE); }

    // The store from NavStoreTest must exist before the route and target services are installed on
    // it. All hooks are cleared so that no hook set by an earlier test is still called.
    void SetUp() override
    {
        NavStoreTest::SetUp();
        T_NAV_ROUTE_vInstall();
        T_NAV_TARGET_vInstall();
        T_NAV_ROUTE_vResetState();
        T_NAV_TICK_vInit();
        // No MOB waypoint is held, using the same 0xFFFF "none" value the tests read back.
        T_NAV_TICK_vSetMOBWaypoint(0xFFFF);
        T_NAV_ALARM_vInit();
        T_NAV_vSetTaskHooks(nullptr);
        T_NAV_vSetListHooks(nullptr);
        T_NAV_MOB_vSetHooks(nullptr);
        // Notes are sent to the mailbox that Drain reads, and the menu task's mailbox id is stored
        // so that express entries reach M_MENU.
        U_TASK_MAILBOX_vPublish(FCID_TALR, M_ALARM, "alarm box", __FILE__, __LINE__);
        H_DATABASE_bUpdateEverythingU32(FCID_TMNU, (U32)M_MENU, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
        // Gives the current view entry a known starting value, so a view switch made by an action
        // can be seen.
        H_DATABASE_bUpdateEverythingS32(FCID_CVEW, 45, P_NORMAL, D_SIGNED32, nullptr, DB_NEVER_EXPIRES);
        // A default fix for the boat. Tests that need no fix delete FCID_ILAT afterwards.
        Boat(MapPoint(34.3, -83.9));
        // Throws away whatever setup produced, so each test sees only messages caused by its own
        // actions.
        Drain();
    }
    void TearDown() override
    {
        // Frees any messages still queued before the store goes away.
        Drain();
        NavStoreTest::TearDown();
    }

    // Writes the boat's fix as millimetre latitude and longitude that never expire. y goes to the
    // latitude entry.
    static void Boat(POINT pt)
    {
        H_DATABASE_bUpdateEverythingS32(FCID_ILAT, pt.y, P_NORMAL, D_POSITION_LAT_MM, nullptr, DB_NEVER_EXPIRES);
        H_DATABASE_bUpdateEverythingS32(FCID_ILON, pt.x, P_NORMAL, D_POSITION_LON_MM, nullptr, DB_NEVER_EXPIRES);
    }
    // The fetch's result is ignored, so dflt is returned whenever the entry cannot be read. The
    // tests rely on this to tell a deleted entry (0x12345678) from a written one.
    static U32 U32Of(FOURCHARID id, U32 dflt = 0x12345678)
    {
        U32 v = dflt;
        H_DATABASE_bFetchU32(id, &v, nullptr, nullptr);
        return v;
    }
    static S32 S32Of(FOURCHARID id)
    {
        S32 v = 0x12345678;
        H_DATABASE_bFetchS32(id, &v, nullptr, nullptr);
        return v;
    }
    // Reads -999 when the entry is missing.
    static float FloatOf(FOURCHARID id)
    {
        float v = -999.0f;
        H_DATABASE_bFetchFloat(id, &v, nullptr, nullptr);
        return v;
    }
    // Reports whether the key-click semaphore was signalled, then sets it pending again. One call
    // before an action clears older clicks, and one after shows whether the action clicked.
    static bool Took(SEMA s)
    {
        const bool was = L_SEMA_bSignalled(s) != FALSE;
        L_SEMA_SetPending(s);
        return was;
    }
    // What reached the alarm task (note and error texts) and the menu task.
    std::vector<std::string> notes;
    // Express entries registered and unregistered, each sorted by Drain.
    std::vector<At> added, removed;
    // Empties the alarm, menu and view mailboxes and frees every message. Note texts are copied
    // into std::string before their message is freed. Only set-alarm messages count as notes, and
    // only register and unregister commands count as express entries. Earlier results are cleared,
    // so each call holds only what arrived since the last one.
    void Drain()
    {
        notes.clear();
        added.clear();
        removed.clear();
        // Receive returns null once the mailbox is empty, which ends the loop.
        while (MsgHeader* m = L_MBOX_Receive(M_ALARM)) {
            auto* g = reinterpret_cast<GENERIC_MESSAGE*>(m);
            if (g->Cmd == CMD_ID_SET_ALARM)
                notes.push_back(reinterpret_cast<ALARM_SET_MESSAGE*>(m)->pMessageString);
            // Messages that are not notes are freed too, so the mailbox never refills with them.
            H_MEMORY_vFree(m);
        }
        while (MsgHeader* m = L_MBOX_Receive(M_MENU)) {
            const U32 cmd = reinterpret_cast<GENERIC_MESSAGE*>(m)->Cmd;
            if (cmd == CMD_ID_REGISTER_MENU_ITEM) {
                auto* a = reinterpret_cast<MSG_ADD_MENU_ITEM*>(m);
                added.push_back({a->descriptor.pMenuName, a->view, a->splitType});
            } else if (cmd == CMD_ID_UNREGISTER_MENU_ITEM) {
                auto* r = reinterpret_cast<MSG_REMOVE_MENU*>(m);
                removed.push_back({r->pMenuName, r->view, r->splitType});
            }
            H_MEMORY_vFree(m);
        }
        // Sorted so that std::binary_search and vector comparison against OnNavPanes work.
        std::sort(added.begin(), added.end());
        std::sort(removed.begin(), removed.end());
        // View messages are only discarded. No test inspects them.
        while (MsgHeader* m = L_MBOX_Receive(M_VIEW))
            H_MEMORY_vFree(m);
    }
    // Builds the expected entries for one menu text on every navigation pane, sorted like added
    // and removed. For example, a test can check that a target places Remove_Target on exactly
    // these panes.
    static std::vector<At> OnNavPanes(MENU_TEXT name)
    {
        U32 n = 0;
        const VIEW_AND_SPLIT* p = T_NAV_pNavViews(&n);
        std::vector<At> v;
        for (U32 i = 0; i < n; ++i)
            v.push_back({name, p[i].view, p[i].split});
        std::sort(v.begin(), v.end());
        return v;
    }
    // Stores a waypoint at pt through the fixture's AddLinked and returns its slot.
    U16 Stored(const char* name, POINT pt) { return AddLinked(Wpt(name, pt.x, pt.y)); }
};

// ---- man overboard ----

using MobTest = ActionsTest;

TEST_F(MobTest, LongGotoDropsTheWaypointAndNavigatesBackToIt)
{
    const POINT boat = MapPoint(34.31, -83.91);
    Boat(boat);
    // A depth of 12.5 must reach the waypoint as 1250, so depth is kept in hundredths.
    H_DATABASE_bUpdateEverythingFloat(FCID_IDEP, 12.5f, P_NORMAL, D_DEPTH, nullptr, DB_NEVER_EXPIRES);
    // 14 July 2020 14:30 UTC; two hours east of UTC plus daylight saving.
    H_DATABASE_bUpdateValueU32(FCID_IDTM, 1594737000, P_NORMAL);
    // The zone offset of 60 and daylight saving together move the hour in the MOB name two hours
    // past the clock's hour.
    H_DATABASE_bUpdateEverythingS32(FCID_SLTZ, 60, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingBoolean(FCID_SDST, TRUE, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    // Navigation is already running to another waypoint, so the MOB has to take it over.
    const U16 other = Stored("OTHER", MapPoint(34.4, -83.9));
    ASSERT_TRUE(T_NAV_bWaypointToCurrentRoute(other));
    Drain();

    // The long GOTO press.
    T_NAV_vStartMOB();

    ASSERT_TRUE(T_NAV_bIsMOBInProgress());
    const U16 mob = T_NAV_u16GetMOBWaypoint();
    // A slot below NAV_MAX_WAYPOINTS shows that a record was made. 0xFFFF would mean none.
    ASSERT_LT(mob, NAV_MAX_WAYPOINTS);
    const WAYPOINT* w = T_NAV_pGetWaypoint(mob);
    EXPECT_EQ(WPT_STATUS_MOB, w->u8Status);
    EXPECT_EQ(MOB_ICON, w->u8Icon);
    EXPECT_EQ(boat.x, w->pt.x);
    EXPECT_EQ(boat.y, w->pt.y);
    EXPECT_EQ(1250, w->u16Depth);
    // The name is read only up to its first zero byte, because the field need not be full.
    EXPECT_EQ(std::string("MOB07141630"), std::string(w->sName, strnlen(w->sName, sizeof w->sName)));
    EXPECT_TRUE(T_NAV_GROUP_DATA_bIsInAnyGroup(mob)) << "linked into the root group";

    // Target, navigation-in-progress flag, origin and destination all point at the MOB, and the
    // track entry is zeroed.
    EXPECT_EQ(mob, U32Of(FCID_ITWP)) << "the MOB is the target";
    EXPECT_EQ(1u, U32Of(FCID_INIP));
    EXPECT_EQ(mob, U32Of(FCID_IOWP));
    EXPECT_EQ(mob, U32Of(FCID_IDWP));
    EXPECT_EQ(0.0f, FloatOf(FCID_ITRK));
    const NAV_ACTIVE_ROUTE* r = T_NAV_pGetCurrentRoute();
    // The active route becomes two points, both the MOB slot, replacing the route to OTHER.
    EXPECT_EQ(2u, r->nCount);
    EXPECT_EQ(mob, r->anWaypoint[0]);
    EXPECT_EQ(mob, r->anWaypoint[1]);
    const POSITION deg = Degrees(boat);
    // The MOB entries hold degrees, checked against the boat's fix converted back from map metres.
    EXPECT_NEAR(deg.lat, FloatOf(FCID_MOBX), 1e-5);
    EXPECT_NEAR(deg.lon, FloatOf(FCID_MOBY), 1e-5);
    // Starting a MOB switches the screen to the chart view.
    EXPECT_EQ(CHART_VIEW_PRIORITY, S32Of(FCID_CVEW));
    Drain();
    EXPECT_NE(std::find(notes.begin(), notes.end(), "MOB navigation started"), notes.end());
    // A full-window Cancel_MOB entry, plus Remove_Target on each navigation pane because the MOB
    // became the target.
    EXPECT_TRUE(std::binary_search(added.begin(), added.end(), At{&Cancel_MOB, -1, SPLIT_FULL_WINDOW}));
    for (const At& a : OnNavPanes(&Remove_Target))
        EXPECT_TRUE(std::binary_search(added.begin(), added.end(), a)) << a.view << "/" << a.split;

    // A second long GOTO does nothing.
    const S32 top = T_NAV_TWR_u16GetMaxUsedWaypoint();
    // Compared with the highest used slot before the call, so a second MOB record would show up as
    // a higher top.
    T_NAV_vStartMOB();
    EXPECT_EQ(top, (S32)T_NAV_TWR_u16GetMaxUsedWaypoint());
    EXPECT_EQ(mob, T_NAV_u16GetMOBWaypoint());
}

TEST_F(MobTest, CancelEndsItAllButKeepsTheWaypoint)
{
    T_NAV_vStartMOB();
    const U16 mob = T_NAV_u16GetMOBWaypoint();
    ASSERT_LT(mob, NAV_MAX_WAYPOINTS);
    Drain();
    // Clears any earlier good click so that only the cancel's click is seen.
    Took(SEMA_KEYCLICK_GOOD);

    T_NAV_vCancelMOB();

    EXPECT_TRUE(Took(SEMA_KEYCLICK_GOOD));
    EXPECT_FALSE(T_NAV_bIsMOBInProgress());
    EXPECT_EQ(0u, U32Of(FCID_INIP));
    EXPECT_EQ(kNone, U32Of(FCID_ITWP));
    EXPECT_EQ(0u, T_NAV_pGetCurrentRoute()->nCount);
    // Cancelling ends navigation but keeps the waypoint record with MOB status.
    EXPECT_EQ(WPT_STATUS_MOB, T_NAV_pGetWaypoint(mob)->u8Status) << "the waypoint stays stored";
    EXPECT_FALSE(T_NAV_bMOBInProgress()) << "GoTo and travel are open again with the record still stored";
    Drain();
    // Every express entry added at the start is unregistered again.
    EXPECT_TRUE(std::binary_search(removed.begin(), removed.end(), At{&Cancel_MOB, -1, SPLIT_FULL_WINDOW}));
    for (const At& a : OnNavPanes(&Remove_Target))
        EXPECT_TRUE(std::binary_search(removed.begin(), removed.end(), a));

    // A start after a cancel does not reuse the old record.
    T_NAV_vStartMOB();
    EXPECT_TRUE(T_NAV_bIsMOBInProgress());
    EXPECT_NE(mob, T_NAV_u16GetMOBWaypoint()) << "a new long GOTO makes another";
}

TEST_F(MobTest, LongGotoWithAGridMakesTheMobTheTargetAndDropsTheGrid)
{
    // A grid on a stored waypoint that the MOB start must remove.
    const U16 g = Stored("GRID", MapPoint(34.35, -83.95));
    T_NAV_vGridWaypoint(g);
    ASSERT_EQ(g, U32Of(FCID_IGWP));
    Drain();
    T_NAV_vStartMOB();
    // The grid is gone and the MOB is the target, since grid and target exclude each other (see
    // TargetAndGridExcludeEachOther).
    EXPECT_EQ(kNone, U32Of(FCID_IGWP));
    EXPECT_EQ(T_NAV_u16GetMOBWaypoint(), U32Of(FCID_ITWP));
    Drain();
    for (const At& a : OnNavPanes(&Remove_Grid))
        EXPECT_TRUE(std::binary_search(removed.begin(), removed.end(), a));
}

// With no free slot left, a MOB start is refused with a bad click and a memory note, and the
// running navigation to DEST is kept.
TEST_F(MobTest, FullStoreStartsNothingAndSaysSo)
{
    const U16 dest = Stored("DEST", MapPoint(34.4, -83.9));
    ASSERT_TRUE(T_NAV_bWaypointToCurrentRoute(dest));
    // Every other slot taken, the six the store keeps for a MOB too.
    {
        // The nav data mutex is held across the whole batch of slot writes.
        L_MUTEX_Scope<RES_NAV_DATA> lock;
        ASSERT_TRUE(T_NAV_TWR_bBeginBatch());
        // Fills every free slot, leaving occupied ones alone. Slots from 2000 up get MOB-status
        // records, the rest stored ones. x = i*10 gives each record its own position.
        for (U32 i = 0; i < NAV_MAX_WAYPOINTS; ++i) {
            if (T_NAV_pGetWaypoint(i)->u8Status != WPT_STATUS_FREE)
                continue;
            WAYPOINT w = Wpt("FILL", (S32)i * 10, 1000, false, i < 2000 ? WPT_STATUS_STORED : WPT_STATUS_MOB);
            EXPECT_TRUE(T_NAV_bStoreSlotRecord(i, &w, TRUE)) << i;
        }
        // Ending the batch commits the fills. The test asserts that this succeeds before going on.
        ASSERT_TRUE(T_NAV_TWR_bEndBatch());
    }
    Drain();
    // Clears an old bad click.
    Took(SEMA_KEYCLICK_BAD);

    T_NAV_vStartMOB();

    EXPECT_TRUE(Took(SEMA_KEYCLICK_BAD));
    EXPECT_FALSE(T_NAV_bIsMOBInProgress());
    // kNone is also the default, so the check passes whether the entry is missing or holds none.
    EXPECT_EQ(kNone, U32Of(FCID_ITWP, kNone)) << "no target on slot 0xFFFF";
    EXPECT_EQ(dest, U32Of(FCID_IDWP)) << "the running navigation goes on";
    Drain();
    // No start note, only the out-of-memory note.
    EXPECT_EQ(std::find(notes.begin(), notes.end(), "MOB navigation started"), notes.end());
    EXPECT_NE(std::find(notes.begin(), notes.end(), "No more waypoints can be saved. Out of waypoint memory."),
              notes.end());
}

// Man overboard whatever the flash does. While the store takes no changes
// (an erase it cannot end yet, a slot file that cannot be written) the MOB
// waypoint is kept in memory and navigated to; where only its link into the
// root cannot be written (making the root's first shared body, or into a
// body with room) its own file is written but no group names it yet. Either
// way the last note says it could not be saved, retries are quiet while the
// fault lasts, once flash takes changes the waypoint is written with the
// group link that holds it, and starts bring it back.
TEST_F(MobTest, StartsWhileTheStoreCannotSaveAndIsWrittenOnceItCan)
{
    // The store's notes reach the alarm task as in the unit, until the end.
    navfaults::StoreNotesTo storeNotes(T_NAV_ALARM_vSetNavUIRawNote);
    // True when the slot's file exists in the "wpts" area as a regular file, meaning the record
    // reached flash.
    auto onFlash = [this](U16 slot) {
        struct stat st;
        return stat(Path("wpts", slot).c_str(), &st) == 0 && S_ISREG(st.st_mode);
    };
    // Blocks every slot file the root group uses, so its link to a new waypoint cannot be written.
    auto blockRoot = [&](navfaults::BlockedFiles& blocked) {
        for (U32 s : navfaults::GroupSlots(Root()))
            ASSERT_NO_FATAL_FAILURE(blocked.Block(Path("wpts", s)));
    };
    const struct Case {
        const char* what;
        std::function<void(navfaults::BlockedFiles&)> fault;
        // For the first two cases nothing is written while the fault lasts. For the root-link
        // cases the MOB's own file is written but the link is not.
        bool ownFile; // its own file is written while the fault lasts
    } cases[] = {
        {"an erase that cannot end yet (a slot file it cannot remove)",
         [&](navfaults::BlockedFiles& blocked) {
             // Two waypoints are stored, then A's file is blocked, so the delete-all that follows
             // cannot finish removing it.
             const U16 a = Stored("A", MapPoint(34.2, -83.8));
             Stored("B", MapPoint(34.25, -83.85));
             ASSERT_NO_FATAL_FAILURE(blocked.Block(Path("wpts", a), false));
             EXPECT_TRUE(T_NAV_vDeleteAllTracksWaypointsRoutes(FALSE));
         },
         false},
        {"a slot file that cannot be written",
         [&](navfaults::BlockedFiles& blocked) {
             // Finds the lowest slot that is not free-status and blocks its file. ownFile=false
             // for this case means the MOB's file stays unwritten.
             U32 next = 0;
             while (T_NAV_pGetWaypoint(next)->u8Status != WPT_STATUS_FREE)
                 ++next;
             ASSERT_NO_FATAL_FAILURE(blocked.Block(Path("wpts", next)));
         },
         false},
        {"the root's first shared body cannot be written", blockRoot, true},
        {"a body of the root with room cannot be written",
         [&](navfaults::BlockedFiles& blocked) {
             // A is stored first so the root already has a body with room before its files are
             // blocked.
             ASSERT_NE(Stored("A", MapPoint(34.2, -83.8)), NAV_ID_NONE);
             blockRoot(blocked);
         },
         true},
    };
    // Runs one fault case from a fresh fix. The caller's BlockedFiles lives only for this run, so
    // the block is gone before cleanup.
    auto run = [&](const Case& c, navfaults::BlockedFiles& blocked) {
        const POINT boat = MapPoint(34.31, -83.91);
        Boat(boat);
        // A fatal failure inside the fault setup stops this case here.
        ASSERT_NO_FATAL_FAILURE(c.fault(blocked));
        Drain();

        T_NAV_vStartMOB();

        Drain();
        // The collected notes are printed when the start failed, to show what the store reported.
        ASSERT_TRUE(T_NAV_bIsMOBInProgress()) << "notes: " << testing::PrintToString(notes);
        EXPECT_NE(std::find(notes.begin(), notes.end(), "MOB navigation started"), notes.end());
        ASSERT_FALSE(notes.empty());
        // Later notes must not replace the save failure, so the last one is what the user sees.
        EXPECT_EQ("Could not save navigation data", notes.back()) << "the note the user is left with";
        const U16 mob = T_NAV_u16GetMOBWaypoint();
        ASSERT_LT(mob, NAV_MAX_WAYPOINTS);
        // A copy, not a pointer, so that its date can be compared after restarts rebuild the
        // store.
        const WAYPOINT w = *T_NAV_pGetWaypoint(mob);
        EXPECT_EQ(WPT_STATUS_MOB, w.u8Status);
        EXPECT_EQ(boat.x, w.pt.x);
        EXPECT_EQ(boat.y, w.pt.y);
        EXPECT_EQ(mob, U32Of(FCID_ITWP)) << "the MOB is the target";
        EXPECT_EQ(1u, U32Of(FCID_INIP));
        EXPECT_EQ(mob, U32Of(FCID_IDWP));
        EXPECT_EQ(2u, T_NAV_pGetCurrentRoute()->nCount);
        EXPECT_EQ(mob, T_NAV_pGetCurrentRoute()->anWaypoint[1]);
        EXPECT_EQ(c.ownFile, onFlash(mob));

        // The waypoint timer event retries the pending save.
        T_NAV_vHandleEvent(SEMA_TIMER_WAYPOINT_TIMER);
        Drain();
        EXPECT_TRUE(notes.empty()) << "a retry while the fault lasts says nothing again";
        EXPECT_EQ(c.ownFile, onFlash(mob));

        // Lifting the block first lets the next timer event finish the write.
        blocked.Lift();
        T_NAV_vHandleEvent(SEMA_TIMER_WAYPOINT_TIMER);
        EXPECT_TRUE(onFlash(mob)) << "written once flash takes changes";
        EXPECT_TRUE(T_NAV_GROUP_DATA_bIsInAnyGroup(mob)) << "held by a group, so no collection takes it";
        // MOB is stopped before restarting, so each restart loads the record from flash alone.
        T_NAV_vStopMOB();
        // Two restarts in a row, so the record must still be linked after the first one, or the
        // second start would sweep it away.
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE(start);
            Restart();
            const WAYPOINT* back = T_NAV_pGetWaypoint(mob);
            EXPECT_EQ(WPT_STATUS_MOB, back->u8Status);
            EXPECT_EQ(w.u32DateTime, back->u32DateTime);
            EXPECT_EQ(boat.x, back->pt.x);
            EXPECT_EQ(boat.y, back->pt.y);
            EXPECT_TRUE(T_NAV_GROUP_DATA_bIsInAnyGroup(mob)) << "linked, so no start sweeps it away";
        }
    };
    // SCOPED_TRACE labels failures with the case text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            navfaults::BlockedFiles blocked;
            run(c, blocked);
        }
        // Cleanup between cases: stop the MOB, delete everything and drop its messages, so the
        // next case starts from an empty store.
        T_NAV_vStopMOB();
        EXPECT_TRUE(T_NAV_vDeleteAllTracksWaypointsRoutes(FALSE));
        Drain();
    }
}

// Man overboard leaves the chart bare. GOTO's press asks the menu task for
// the Go To menu; the long press follows 1.5 s later, and under load the
// menu task may read the request before it or only after it. The point
// list opened from the menu by a second GOTO (its first entry) goes too.
TEST_F(MobTest, LongGotoLeavesNoGoToMenuOrListOverTheChart)
{
    // Static because the hook lambdas must convert to plain function pointers, and those cannot
    // capture.
    static bool listOpen = false;
    T_NAV_LIST_HOOKS lists{};
    // Opening the point list only sets the flag.
    lists.pfnSelectTWRPoint = [](NAV_POINT_SELECTED, const ARRAY_OF_STRING_PTRS*, const ARRAY_OF_STRING_PTRS*,
                                 BOOLEAN, BOOLEAN, BOOLEAN) -> BOOLEAN { return listOpen = true; };
    T_NAV_vSetListHooks(&lists);
    T_NAV_TASK_HOOKS task{};
    // The edit reset is what closes the list, so a cleared flag shows it was closed.
    task.pfnEditReset = [] { listOpen = false; };
    T_NAV_vSetTaskHooks(&task);
    Stored("OTHER", MapPoint(34.4, -83.9));
    Drain();
    // Starts the menu task from a reset state and gives it the navigation services it calls back
    // into.
    tmenu::ResetState();
    T_MENU_vStart();
    T_NAV_vInstallMenuServices();
    // The menu task's loop: every waiting message read in turn.
    auto menuTask = [] {
        while (MsgHeader* m = L_MBOX_Receive(M_MENU))
            T_MENU_vHandleMessage(m);
    };

    const struct Case {
        const char* what;
        bool menuReadFirst, list;
    } cases[] = {
        {"menu read before the long press", true, false},
        {"menu read only after it", false, false},
        {"point list open over the menu", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The GOTO press queues the menu request and, in the first and third cases, the menu task
        // reads it before the long press.
        T_NAV_vHandleGoToKey();
        if (c.menuReadFirst) {
            menuTask();
            ASSERT_EQ(FLOATING_MENU, T_MENU_eActiveMenu());
        }
        if (c.list) {
            // A GOTO key-down message built by hand and handed straight to the menu task, which
            // opens the point list as the menu's first entry.
            auto* k = static_cast<MSG_KEY_CHANGE*>(H_MEMORY_pvMalloc(sizeof(MSG_KEY_CHANGE)));
            memset((void*)k, 0, sizeof *k);
            k->header.Cmd = CMD_ID_KEY_CHANGE;
            k->key = KEY_GOTO;
            k->state = KEY_DOWN;
            T_MENU_vHandleMessage(&k->header.msghdr);
            ASSERT_TRUE(listOpen);
        }

        // Long press, then the menu task reads whatever is still queued.
        T_NAV_vStartMOB();
        menuTask();

        ASSERT_TRUE(T_NAV_bIsMOBInProgress());
        EXPECT_EQ(NO_MENU, T_MENU_eActiveMenu());
        EXPECT_FALSE(listOpen);
        EXPECT_FALSE(T_NAV_bGoToMenuOpen()) << "the next GOTO is the chart's again";
        // Per-case cleanup: stop the MOB, drop menus and the Go To state, close the list and read
        // out leftover messages.
        T_NAV_vStopMOB();
        T_MENU_vRemoveMenus();
        T_NAV_vClearGoToMenu();
        listOpen = false;
        menuTask();
    }
    // Leaves no navigation services installed in the menu and resets the menu task for later
    // tests.
    T_MENU_vSetNavServices(nullptr);
    tmenu::ResetState();
}

TEST_F(MobTest, NoFixNoMob)
{
    // Deleting only the latitude is enough to count as no fix.
    H_DATABASE_vDeleteEntry(FCID_ILAT);
    Took(SEMA_KEYCLICK_BAD);
    T_NAV_vStartMOB();
    EXPECT_TRUE(Took(SEMA_KEYCLICK_BAD));
    EXPECT_FALSE(T_NAV_bIsMOBInProgress());
    Drain();
    // Exactly one note, the fix request, with no start note.
    EXPECT_EQ(std::vector<std::string>{"GPS Fix required for this operation"}, notes);
}

TEST_F(MobTest, InitiateOnAStoredWaypointAndRefusedOnAMissingOne)
{
    Took(SEMA_KEYCLICK_BAD);
    // Slot 123 holds nothing, so the start is refused with a bad click and no target.
    T_NAV_vInitiateMOB(123);
    EXPECT_TRUE(Took(SEMA_KEYCLICK_BAD));
    EXPECT_FALSE(T_NAV_bIsMOBInProgress());
    EXPECT_EQ(kNone, U32Of(FCID_ITWP, kNone));

    const U16 w = Stored("HERE", MapPoint(34.32, -83.93));
    // A stored waypoint becomes both the destination and the target.
    T_NAV_vInitiateMOB(w);
    EXPECT_TRUE(T_NAV_bIsMOBInProgress());
    EXPECT_EQ(w, U32Of(FCID_IDWP));
    EXPECT_EQ(w, U32Of(FCID_ITWP));
}

TEST_F(MobTest, NameKeepsWholeCharactersWithinItsField)
{
    // 3 January 2021 04:05 UTC.
    constexpr U32 kClock = 1609646700;
    // Two-byte characters with the zero byte first.
    const char kWideMob[] = {0, 'M', 0, 'O', 0, 'B'};
    struct Case {
        const char* what;
        bool wide;
        bool clock;
        U32 size;
        std::string expect; // bytes before the end mark
    } cases[] = {
        {"single byte, with the clock", false, true, 12, "MOB01030405"},
        {"single byte, no clock", false, false, 12, "MOB"},
        {"single byte, cut short", false, true, 6, "MOB01"},
        {"two-byte, minute only", true, true, 12, std::string(kWideMob, 6) + std::string("\0" "0\0" "5", 4)},
        {"two-byte, cut at a whole character", true, true, 7, std::string(kWideMob, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The language entry and the wide-text switch are set together for each case.
        H_DATABASE_bUpdateEverythingU32(FCID_SLNG, c.wide ? 22 : 0, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        U_WSTRING_vSetUnicodeLanguage(c.wide ? TRUE : FALSE);
        if (c.clock)
            H_DATABASE_bUpdateValueU32(FCID_IDTM, kClock, P_NORMAL);
        else
            H_DATABASE_vDeleteEntry(FCID_IDTM);
        char name[16];
        // Bytes are filled with 0x55 so that any write past the field shows up.
        memset(name, 0x55, sizeof name);
        T_NAV_vCreateMOBName(name, c.size);
        EXPECT_EQ(c.expect, std::string(name, c.expect.size()));
        const U32 end = (U32)c.expect.size();
        ASSERT_LT(end, c.size);
        // The byte after the expected text must be the end mark, and for wide text the next byte
        // too.
        EXPECT_EQ(0, name[end]) << "ended";
        if (c.wide) {
            EXPECT_EQ(0, name[end + 1]) << "ended as wide text";
        }
        EXPECT_EQ(0x55, name[c.size]) << "nothing written past the field";
    }
    // Later tests expect single-byte text.
    U_WSTRING_vSetUnicodeLanguage(FALSE);
}

TEST_F(MobTest, DiagnosticViewsHideIt)
{
    // These view numbers hide the MOB and its waypoint, while the chart view shows them.
    for (S32 v : {151, 152, 153, 100})
        EXPECT_FALSE(T_NAV_bDoesMyViewShowMOBandWaypoint(v)) << v;
    EXPECT_TRUE(T_NAV_bDoesMyViewShowMOBandWaypoint(CHART_VIEW_PRIORITY));
}

// ---- target and trolling grid ----

using TargetTest = ActionsTest;

TEST_F(TargetTest, TargetAndGridExcludeEachOther)
{
    const U16 a = Stored("A", MapPoint(34.3, -83.95)), b = Stored("B", MapPoint(34.31, -83.95));
    Took(SEMA_KEYCLICK_GOOD);
    // A target when no grid is set clears nothing and gives a good click.
    T_NAV_vTargetWaypoint(a);
    EXPECT_EQ(a, U32Of(FCID_ITWP));
    EXPECT_TRUE(Took(SEMA_KEYCLICK_GOOD)) << "nothing had to be cleared";
    Drain();
    EXPECT_EQ(OnNavPanes(&Remove_Target), added);

    // Puts waypoint b under the cursor so the cursor grid action picks it.
    H_DATABASE_bUpdateEverythingU32(FCID_ICWP, b, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    T_NAV_vGridCursorWaypoint();
    EXPECT_EQ(b, U32Of(FCID_IGWP));
    EXPECT_EQ(kNone, U32Of(FCID_ITWP));
    // Removing the target on the way suppresses the good click.
    EXPECT_FALSE(Took(SEMA_KEYCLICK_GOOD)) << "no click when the target had to go";
    Drain();
    EXPECT_EQ(OnNavPanes(&Remove_Grid), added);
    // Moving to a grid adds Remove_Grid and removes Remove_Target, pane for pane.
    EXPECT_EQ(OnNavPanes(&Remove_Target), removed);

    T_NAV_vRemoveGrid();
    EXPECT_EQ(kNone, U32Of(FCID_IGWP));
    EXPECT_TRUE(Took(SEMA_KEYCLICK_GOOD));
    Drain();
    EXPECT_EQ(OnNavPanes(&Remove_Grid), removed);
}

TEST_F(TargetTest, FromTheLastWaypointAndRefusedForNone)
{
    const U16 a = Stored("A", MapPoint(34.3, -83.95));
    // The last-waypoint entry names A for both the target and the grid action.
    H_DATABASE_bUpdateEverythingU32(FCID_CLWC, a, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    T_NAV_vTargetLastWaypoint();
    EXPECT_EQ(a, U32Of(FCID_ITWP));
    T_NAV_vGridLastWaypoint();
    EXPECT_EQ(a, U32Of(FCID_IGWP));
    EXPECT_EQ(kNone, U32Of(FCID_ITWP));

    Took(SEMA_KEYCLICK_BAD);
    // No cursor waypoint, so a cursor target is refused and the existing grid is left alone.
    H_DATABASE_vDeleteEntry(FCID_ICWP);
    T_NAV_vTargetCursorWaypoint();
    EXPECT_TRUE(Took(SEMA_KEYCLICK_BAD)) << "no waypoint under the cursor";
    EXPECT_EQ(kNone, U32Of(FCID_ITWP));
    EXPECT_EQ(a, U32Of(FCID_IGWP)) << "the grid stays";
}

TEST_F(TargetTest, DeletingTheWaypointClearsItSilently)
{
    const U16 a = Stored("A", MapPoint(34.3, -83.95));
    T_NAV_vTargetWaypoint(a);
    Took(SEMA_KEYCLICK_GOOD);
    // Deleting the target's waypoint clears the target without a click.
    ASSERT_TRUE(T_NAV_bDeleteWaypoint(a, TRUE));
    EXPECT_EQ(kNone, U32Of(FCID_ITWP));
    EXPECT_FALSE(Took(SEMA_KEYCLICK_GOOD));
}

TEST_F(TargetTest, BearingToARoutePoint)
{
    // Point index 1 of the route. With no route the bearing is 0.
    EXPECT_EQ(0.0f, T_NAV_vGetTargetBearing(1)) << "no active route";
    const POINT boat = MapPoint(34.3, -83.95), dest = MapPoint(34.31, -83.94);
    Boat(boat);
    const U16 d = Stored("D", dest);
    ASSERT_TRUE(T_NAV_bWaypointToCurrentRoute(d));
    double expect = 0.0;
    // The expected bearing is the route angle from the boat to D, as the route helper computes it.
    nv_RouteAngle(&boat, &dest, &expect);
    EXPECT_NEAR(expect, T_NAV_vGetTargetBearing(1), 1e-3);
    // Index 7 lies past the two route points and gives 0.
    EXPECT_EQ(0.0f, T_NAV_vGetTargetBearing(7)) << "past the route's points";
    H_DATABASE_vDeleteEntry(FCID_ILAT);
    EXPECT_EQ(0.0f, T_NAV_vGetTargetBearing(1)) << "no boat";
}

// ---- lake lists ----

struct ListStandins {
    // Kept global because the list hooks are captureless lambdas.
    int opened = 0;
    bool empty = false;
    NAV_LAKE_SELECTED pfn = nullptr;
    const ARRAY_OF_STRING_PTRS* title = nullptr;
} g_list;

class LakeListTest : public ActionsTest {
protected:
    void SetUp() override
    {
        ActionsTest::SetUp();
        // Reset for each test so no count or callback carries over.
        g_list = ListStandins{};
        T_NAV_LIST_HOOKS h = {};
        // Returns FALSE when the list should look empty. Otherwise it counts the opening and keeps
        // the choice callback and the title.
        h.pfnSelectLakeList = [](NAV_LAKE_SELECTED pfn, const ARRAY_OF_STRING_PTRS*, const ARRAY_OF_STRING_PTRS* t) -> BOOLEAN {
            if (g_list.empty)
                return FALSE;
            g_list.opened++;
            g_list.pfn = pfn;
            g_list.title = t;
            return TRUE;
        };
        // Only entry 3 has a point, at fixed map metres with scale 12. Any other entry fails.
        h.pfnCopyLakeListPoint = [](U32 n, POINT* pt, S32* scale) -> BOOLEAN {
            if (n != 3)
                return FALSE;
            *pt = POINT{-9350000, 4030000};
            *scale = 12;
            return TRUE;
        };
        T_NAV_vSetListHooks(&h);
        // A heading is set because without one the chosen lake does not move the cursor
        // (WithoutAHeadingTheCursorStays).
        H_DATABASE_bUpdateEverythingFloat(FCID_IHDG, 45.0f, P_NORMAL, D_HEADING, nullptr, DB_NEVER_EXPIRES);
    }
};

TEST_F(LakeListTest, EmptyListSaysSo)
{
    g_list.empty = true;
    Took(SEMA_KEYCLICK_BAD);
    T_NAV_vSelectLakeListToCursorTo();
    EXPECT_TRUE(Took(SEMA_KEYCLICK_BAD));
    Drain();
    EXPECT_EQ(std::vector<std::string>{"Lake List Empty"}, notes);
}

TEST_F(LakeListTest, ChoiceMovesTheCursorShiftedByTheMapOffsetAndSetsTheScale)
{
    T_NAV_vSelectLakeListToCursorTo();
    ASSERT_EQ(1, g_list.opened);
    EXPECT_EQ(&Select_Lake_To_Move_Cursor_To, g_list.title);
    // Map offsets: the cursor lands at x - 100 = -9350100 and y - (-50) = 4030050.
    H_DATABASE_bUpdateEverythingS32(FCID_SCON, 100, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingS32(FCID_SCOT, -50, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    struct Case {
        S32 view, split;
        FOURCHARID scale;
    } cases[] = {{CHART_VIEW_PRIORITY, SPLIT_FULL_WINDOW, FCID_SNCS},
                 {CHART_PLUS_CHART_VIEW_PRIORITY, SPLIT_LEFT_WINDOW, FCID_SNCL},
                 {CHART_PLUS_CHART_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW, FCID_SNCS}};
    for (const Case& c : cases) {
        // Both scale entries are deleted, so only the one for this pane can read 12. U32Of's 0
        // default marks the other.
        H_DATABASE_vDeleteEntry(FCID_SNCS);
        H_DATABASE_vDeleteEntry(FCID_SNCL);
        H_DATABASE_bUpdateEverythingS32(FCID_CVEW, c.view, P_NORMAL, D_SIGNED32, nullptr, DB_NEVER_EXPIRES);
        H_DATABASE_bUpdateEverythingS32(FCID_CVAS, c.split, P_NORMAL, D_SIGNED32, nullptr, DB_NEVER_EXPIRES);
        Took(SEMA_KEYCLICK_GOOD);
        // The callback the list was opened with, choosing entry 3.
        g_list.pfn(3);
        EXPECT_TRUE(Took(SEMA_KEYCLICK_GOOD));
        EXPECT_EQ(-9350100, S32Of(FCID_ICLN));
        EXPECT_EQ(4030050, S32Of(FCID_ICLT));
        EXPECT_EQ(12u, U32Of(c.scale, 0)) << c.view << "/" << c.split;
        BOOLEAN active = FALSE;
        // The move also makes the cursor active.
        EXPECT_TRUE(H_DATABASE_bFetchBoolean(FCID_ICAC, &active, nullptr, nullptr) && active);
    }
}

TEST_F(LakeListTest, WithoutAHeadingTheCursorStays)
{
    T_NAV_vSelectLakeListToCursorTo();
    // Heading removed after the list opened, and the cursor longitude deleted, so a refusal leaves
    // it missing and it reads 0x12345678.
    H_DATABASE_vDeleteEntry(FCID_IHDG);
    H_DATABASE_vDeleteEntry(FCID_ICLN);
    Took(SEMA_KEYCLICK_BAD);
    g_list.pfn(3);
    EXPECT_TRUE(Took(SEMA_KEYCLICK_BAD));
    EXPECT_EQ(0x12345678, S32Of(FCID_ICLN));
}

// ---- boat simulator ----

class SimulatorTest : public ActionsTest {
protected:
    void SetUp() override
    {
        ActionsTest::SetUp();
        // The simulator starts from its default start, since the chart start entries are deleted,
        // and not navigating.
        H_DATABASE_bUpdateValueU32(FCID_CCST, 4, P_NORMAL);
        H_DATABASE_vDeleteEntry(FCID_SNLT);
        H_DATABASE_vDeleteEntry(FCID_SNLN);
        H_DATABASE_bUpdateValueU32(FCID_INIP, 0, P_NORMAL);
    }
    // One tick's step, one second after the last.
    static POINT Step()
    {
        // Each step moves the manual clock by 1000 ms before the tick, so the simulation sees one
        // second pass.
        L_CLOCK_Advance(1000);
        POINT pt = {0, 0};
        T_NAV_SIM_vTickStep(&pt);
        return pt;
    }
};

TEST_F(SimulatorTest, StartPublishesTheSimulatedReceiver)
{
    T_NAV_vInitSimulation();
    // The default start, mirrored to the cursor latitude too.
    const POINT start = MapPoint(34.325, -83.958333);
    EXPECT_EQ(start.y, S32Of(FCID_ILAT));
    EXPECT_EQ(start.x, S32Of(FCID_ILON));
    EXPECT_EQ(start.y, S32Of(FCID_ICLT));
    EXPECT_EQ(2u, U32Of(FCID_IPFI));
    EXPECT_EQ(0xA67B4804u, U32Of(FOURCC("ISA1")));
    EXPECT_EQ(0xA89F3B08u, U32Of(FOURCC("ISA9")));
    EXPECT_EQ(3u, U32Of(FCID_IGSM));
    EXPECT_EQ(7u, U32Of(FCID_CGPS));
    EXPECT_EQ(1213461000u, U32Of(FCID_IDTM));
    EXPECT_EQ(0.0f, FloatOf(FCID_ISOG));
    EXPECT_NEAR(34.325, FloatOf(FCID_ILTD), 1e-4);
    const BOAT_DESCRIPTOR b = T_NAV_SIM_GetBoat();
    // The boat starts heading 90 degrees at rest.
    EXPECT_EQ(90.0, b.fHeadingDegrees);
    EXPECT_EQ(0.0f, b.fSpeedMetresPerSecond);

    // A start position set on the chart wins.
    H_DATABASE_bUpdateEverythingS32(FCID_SNLT, 4030779, P_NORMAL, D_POSITION_LAT_MM, nullptr, DB_NEVER_EXPIRES);
    // Once both start entries are set, they replace the default start.
    H_DATABASE_bUpdateEverythingS32(FCID_SNLN, -9350309, P_NORMAL, D_POSITION_LON_MM, nullptr, DB_NEVER_EXPIRES);
    T_NAV_vInitSimulation();
    EXPECT_EQ(4030779, S32Of(FCID_ILAT));
    EXPECT_EQ(-9350309, S32Of(FCID_ILON));
}

TEST_F(SimulatorTest, RunsTheSquareAt2Point5MetresASecond)
{
    T_NAV_vInitSimulation();
    const POINT start = MapPoint(34.325, -83.958333);
    // The first aim is 1000 map metres north of the start.
    const POINT aim0 = {start.x, start.y + 1000};
    EXPECT_EQ(aim0.y, T_NAV_SIM_GetAimPoint().y);
    const POINT first = Step();
    EXPECT_NEAR(2.5, Metres(start, first), 0.5) << "moving from the first step";
    EXPECT_EQ(2.5f, FloatOf(FCID_ISOG));
    // Turning from 90 toward north, the first step reaches 80.
    EXPECT_NEAR(80.0f, FloatOf(FCID_IHDG), 1e-3) << "the rudder turns it 10 degrees toward the aim";
    // The clock entry moves one second per step.
    EXPECT_EQ(1213461001u, U32Of(FCID_IDTM));
    // Settled on the leg north: 40 s cover 100 m (the published metres are
    // whole map metres, so a single second is measured coarsely).
    for (int s = 0; s < 30; ++s)
        Step();
    // Sampled after 31 steps, when the boat is settled on the north leg. 40 more steps at 2.5 m/s
    // cover 100 m.
    const POINT p30 = {S32Of(FCID_ILON), S32Of(FCID_ILAT)};
    for (int s = 0; s < 40; ++s)
        Step();
    const POINT p70 = {S32Of(FCID_ILON), S32Of(FCID_ILAT)};
    EXPECT_NEAR(100.0, Metres(p30, p70), 1.5);
    // The heading is folded into -180..180, so north reads near 0 whether it is 359 or 1.
    EXPECT_NEAR(0.0, fmod(FloatOf(FCID_IHDG) + 180.0, 360.0) - 180.0, 1.5) << "heading for the first aim, north";
    // Round the square: every aim point in turn, and back to the first; the
    // leg toward aim 1 slows to 2.45 m/s, the others keep 2.5.
    std::vector<S32> aims;
    std::vector<float> speeds;
    // x*7+y is a key that changes whenever the aim point moves, so a new leg is detected.
    S32 lastAim = T_NAV_SIM_GetAimPoint().x * 7 + T_NAV_SIM_GetAimPoint().y;
    // Stops after four aim changes, with at most 3000 steps.
    for (int s = 0; s < 3000 && aims.size() < 4; ++s) {
        const POINT p = Step();
        const POINT a = T_NAV_SIM_GetAimPoint();
        const S32 key = a.x * 7 + a.y;
        if (key != lastAim) {
            // Aim keys relative to the start: (-1000,+1000) gives -7000+1000, (-1000,0) gives
            // -7000, (0,0) gives 0, and back to (0,1000) gives 1000.
            aims.push_back((a.x - start.x) * 7 + (a.y - start.y));
            lastAim = key;
            if (aims.size() == 1) {
                // 15 m switch radius plus one 2.5 m step.
                EXPECT_LT(Metres(p, aim0), 15.0 + 2.5) << "switched within 15 m of the aim";
            }
            // One more step so the speed read is the new leg's.
            Step();
            speeds.push_back(FloatOf(FCID_ISOG));
        }
    }
    ASSERT_EQ(4u, speeds.size());
    EXPECT_NEAR(2.45f, speeds[0], 1e-4);
    EXPECT_EQ(2.5f, speeds[1]);
    EXPECT_EQ(2.5f, speeds[2]);
    EXPECT_EQ(2.5f, speeds[3]);
    EXPECT_EQ((std::vector<S32>{-1000 * 7 + 1000, -1000 * 7, 0, 1000}), aims);
}

TEST_F(SimulatorTest, SteersForTheDestinationWhileNavigating)
{
    T_NAV_vInitSimulation();
    const POINT dest = MapPoint(34.30, -83.958333);
    const U16 d = Stored("SOUTH", dest);
    // With navigation in progress toward SOUTH, the aim becomes the destination.
    H_DATABASE_bUpdateValueU32(FCID_INIP, 1, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_IDWP, d, P_NORMAL);
    Step();
    EXPECT_EQ(dest.y, T_NAV_SIM_GetAimPoint().y);
    const POINT before = POINT{S32Of(FCID_ILON), S32Of(FCID_ILAT)};
    for (int s = 0; s < 200; ++s)
        Step();
    const POINT after = POINT{S32Of(FCID_ILON), S32Of(FCID_ILAT)};
    // 200 steps at about 2.5 m/s give up to 500 m, so closing by over 300 m shows it is steering
    // there.
    EXPECT_LT(Metres(after, dest), Metres(before, dest) - 300.0) << "closing on the destination";
}

TEST_F(SimulatorTest, TrollingMotorWithThePropellerOffStandsStill)
{
    T_NAV_vInitSimulation();
    // With the trolling motor on and the propeller off the boat neither moves nor turns.
    H_DATABASE_bUpdateEverythingBoolean(FCID_SINE, TRUE, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingBoolean(FCID_IPRP, FALSE, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    const S32 x = S32Of(FCID_ILON);
    Step();
    Step();
    EXPECT_EQ(x, S32Of(FCID_ILON));
    EXPECT_EQ(0.0f, FloatOf(FCID_ISOG));
    EXPECT_NEAR(90.0f, FloatOf(FCID_IHDG), 1e-3);
}

TEST_F(SimulatorTest, LongitudeWrapsByTheWorldWidthAtTheAntimeridian)
{
    H_DATABASE_bUpdateEverythingS32(FCID_SNLT, 0, P_NORMAL, D_POSITION_LAT_MM, nullptr, DB_NEVER_EXPIRES);
    // Lat 0 and x 20038299, one map metre west of 20038300. Heading 90, one step carries it past.
    H_DATABASE_bUpdateEverythingS32(FCID_SNLN, 20038299, P_NORMAL, D_POSITION_LON_MM, nullptr, DB_NEVER_EXPIRES);
    T_NAV_vInitSimulation();
    Step();
    // The internal double keeps the unwrapped x, while the published longitude is that value less
    // 40076600, twice 20038300.
    const double kept = T_NAV_SIM_GetBoat().CurrentPositionDoubleMM.dX;
    ASSERT_GT(kept, 20038300.0) << "east across the antimeridian";
    EXPECT_EQ((S32)llround(kept) - 40076600, S32Of(FCID_ILON));
}

TEST_F(SimulatorTest, SetSimulationPositionFromTheCursor)
{
    T_NAV_vInitSimulation();
    Took(SEMA_KEYCLICK_BAD);
    // No active cursor gives a bad click and the move-the-cursor note.
    T_NAV_vSetBoatSimulationStartPosition();
    EXPECT_TRUE(Took(SEMA_KEYCLICK_BAD)) << "no cursor";
    Drain();
    ASSERT_EQ(1u, notes.size());
    EXPECT_EQ(0u, notes[0].find("Exit menu mode and move the cursor"));

    // A cursor without a position is refused, and the unit runs on.
    H_DATABASE_bUpdateEverythingBoolean(FCID_ICAC, TRUE, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    // An active cursor without a latitude is refused, and the start entry stays unwritten
    // (0x12345678).
    H_DATABASE_vDeleteEntry(FCID_ICLT);
    T_NAV_vSetBoatSimulationStartPosition();
    EXPECT_TRUE(Took(SEMA_KEYCLICK_BAD));
    EXPECT_EQ(0x12345678, S32Of(FCID_SNLT));

    H_DATABASE_bUpdateEverythingS32(FCID_ICLT, 4030000, P_NORMAL, D_POSITION_LAT_MM, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingS32(FCID_ICLN, -9350000, P_NORMAL, D_POSITION_LON_MM, nullptr, DB_NEVER_EXPIRES);
    Took(SEMA_KEYCLICK_GOOD);
    // A full cursor position is stored as the start and the simulation is started again from it.
    T_NAV_vSetBoatSimulationStartPosition();
    EXPECT_TRUE(Took(SEMA_KEYCLICK_GOOD));
    EXPECT_EQ(4030000, S32Of(FCID_SNLT));
    EXPECT_EQ(-9350000, S32Of(FCID_SNLN));
    EXPECT_EQ(4030000, S32Of(FCID_ILAT)) << "the simulation starts again there";
}

} // namespace
