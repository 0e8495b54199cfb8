// Travel of stored routes (whole, from a point, reversed while travelled),
// the refresh after an edit, the refusals during man overboard, and the
// express entries of the routes and waypoint under the cursor with their
// delete actions, over a real store with the real active route.
#include <gtest/gtest.h>

#include <math.h>

#include <mutex>
#include <string>
#include <vector>

#include "chart/u_sfs.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_menu_ids.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "navdata/navstore_fixture.h"
#include "navigation/t_nav.h"
#include "navigation/t_nav_cursor.h"
#include "navigation/t_nav_hotmenu.h"
#include "navigation/t_nav_route.h"
#include "navigation/t_nav_settings.h"
#include "navigation/t_nav_tick.h"
#include "navigation/t_nav_travel.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "route_support.h"
#include "travel_support.h"
#include "ui/u_menu.h"
#include "ui/t_messagebox.h"
#include "ui/t_messagebox_internal.h"
#include "ui/u_view.h"

// Declared here and filled outside this file. The tests clear it before an action, then look for
// an exact note text in it through Noted.
extern std::vector<std::string> g_travelNotes;

namespace {

using travelfx::RouteOf;
// Map coordinates of the boat. Routes built with RouteOf at x0 = 0 reach at most x = 49000 (50
// points, 1000 apart), so the boat never sits on one of their points. Travel therefore has to
// create a temporary start there, unless a test builds its route at the boat on purpose.
constexpr S32 kBoatX = -50000, kBoatY = 7000;

// Runs each test over a fresh store from NavStoreTest, with the route state reset, the
// routes-under-cursor entries unregistered, the menu mailbox drained and both key-click semaphores
// cleared. A test then sees only the effects of its own calls.
class Travel : public NavStoreTest {
protected:
    static void SetUpTestSuite()
    {
        static std::once_flag once;
        // The once_flag is static, so the kernel is initialised once per process, even if the
        // suite is set up again (for example with repeated runs).
        std::call_once(once, [] { L_KERNEL_vInit(); });
        // Puts the kernel clock in manual mode for the whole suite. TearDownTestSuite turns it off
        // again, so later suites get the normal clock.
        L_CLOCK_UseManualClock(TRUE);
    }
    static void TearDownTestSuite() { L_CLOCK_UseManualClock(FALSE); }

    void SetUp() override
    {
        NavStoreTest::SetUp();
        // Clears the route module's state after the base store setup, so no travelled route or
        // remembered start survives from the previous test.
        T_NAV_ROUTE_vResetState();
        // Five calls, one per routes-under-cursor entry id (MENU_CURSORED_ROUTE_0 to _4), so
        // entries left registered by an earlier test are removed.
        for (U32 i = 0; i < 5; i++)
            T_NAV_vUnregister_Routes_Under_Cursor_Menu(CHART_VIEW_PRIORITY, SPLIT_FULL_WINDOW, -1);
        // Publishes M_MENU under FCID_TMNU, so the navigation code's menu messages land in the
        // mailbox that Menu() and InfoMenusOpened() read.
        H_DATABASE_bUpdateEverythingU32(FCID_TMNU, (U32)M_MENU, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
        S32s(FCID_CVEW, CHART_VIEW_PRIORITY);
        S32s(FCID_CVAS, SPLIT_FULL_WINDOW);
        // -1 in FCID_CCRT means no stored route is being travelled. The failure and MOB tests
        // check that it stays -1.
        S32s(FCID_CCRT, -1);
        // Setting both latitude and longitude gives a position fix. FailuresLeaveNoTravelledRoute
        // removes FCID_ILAT to take the fix away.
        Boat(kBoatX, kBoatY);
        // Drains what SetUp's own calls sent, so a test's first Menu() returns only messages
        // caused by the test.
        Menu();
        g_travelNotes.clear();
        // Took clears as it reads, so these two calls start each test with neither key click
        // pending.
        Took(SEMA_KEYCLICK_GOOD);
        Took(SEMA_KEYCLICK_BAD);
    }
    void TearDown() override
    {
        // The MOB waypoint is cleared before navigation is ended, so a test that ran StartMOB
        // leaves no MOB navigation behind for the next one.
        T_NAV_TICK_vSetMOBWaypoint(NAV_ID_NONE);
        T_NAV_vEndNavigationNow();
        T_NAV_ROUTE_vResetState();
        Menu();
        NavStoreTest::TearDown();
    }

    static void S32s(FOURCHARID id, S32 v)
    {
        H_DATABASE_bUpdateEverythingS32(id, v, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    }
    // Returns dflt (-999) when the entry is missing or invalid, so a stored -1 (no current route)
    // is told apart from an entry that was never written.
    static S32 Get(FOURCHARID id, S32 dflt = -999)
    {
        S32 v = 0;
        BOOLEAN valid = FALSE;
        return H_DATABASE_bFetchS32(id, &v, &valid, nullptr) && valid ? v : dflt;
    }
    static void Boat(S32 x, S32 y)
    {
        S32s(FCID_ILON, x);
        S32s(FCID_ILAT, y);
    }
    // Reads the semaphore, then sets it pending again, so each call both reports and resets. Two
    // calls in a row return true then false, unless the code signals again in between.
    static bool Took(SEMA s)
    {
        const bool was = L_SEMA_bSignalled(s) != FALSE;
        L_SEMA_SetPending(s);
        return was;
    }
    // The menu messages sent since the last look.
    static std::vector<MSG_ADD_MENU_ITEM> Menu()
    {
        std::vector<MSG_ADD_MENU_ITEM> out;
        // Receives until the mailbox is empty and frees every message, kept or not. The push_back
        // copies the menu item by value before H_MEMORY_vFree, so the vector holds no pointer into
        // freed memory.
        while (MsgHeader* m = L_MBOX_Receive(M_MENU)) {
            auto* g = reinterpret_cast<GENERIC_MESSAGE*>(m);
            if (g->Cmd == CMD_ID_REGISTER_MENU_ITEM)
                out.push_back(*reinterpret_cast<MSG_ADD_MENU_ITEM*>(g));
            H_MEMORY_vFree(m);
        }
        return out;
    }
    // The routes-under-cursor entries among them: menu id, choices, key item.
    struct Entry {
        U32 id, choices;
        FOURCHARID key;
    };
    // Keeps only items whose priority lies in MENU_CURSORED_ROUTE_0..4. Entry i's key is the
    // FourCharId its action list works on, for example IRT0 for entry 0.
    static std::vector<Entry> RouteEntries()
    {
        std::vector<Entry> out;
        for (const MSG_ADD_MENU_ITEM& m : Menu())
            if (m.descriptor.menuPriority >= MENU_CURSORED_ROUTE_0 && m.descriptor.menuPriority <= MENU_CURSORED_ROUTE_4)
                out.push_back({(U32)m.descriptor.menuPriority, m.descriptor.parameters.actionList.numberChoices,
                               m.descriptor.parameters.actionList.FourCharId});
        return out;
    }
    // The active route's points after the origin.
    static std::vector<U16> Active()
    {
        // Index 0 of the active route is the origin: the temporary start at the boat, or the first
        // point itself when the boat is on it. For TRIP with points p0..p3 travelled forward,
        // nCount is 5 and Active() returns exactly p.
        const NAV_ACTIVE_ROUTE* r = T_NAV_pGetCurrentRoute();
        std::vector<U16> out;
        for (U32 i = 1; i < r->nCount; i++)
            out.push_back(r->anWaypoint[i]);
        return out;
    }
    // Takes v by value and returns a new vector built from its reverse iterators. [a, b, c] gives
    // [c, b, a].
    static std::vector<U16> Reversed(std::vector<U16> v) { return std::vector<U16>(v.rbegin(), v.rend()); }
    // Compares whole strings, so a note must match the expected text exactly, not just contain it.
    static bool Noted(const std::string& t)
    {
        for (const std::string& n : g_travelNotes)
            if (n == t)
                return true;
        return false;
    }
    // A MOB waypoint at the boat navigated as [MOB, MOB].
    U16 StartMOB()
    {
        WAYPOINT w;
        memset(&w, 0, sizeof w);
        // The MOB status and icon, the TICK registration and an origin equal to the waypoint
        // itself give the active route [MOB, MOB] with nCount 2, as
        // EveryGoToAndTravelEntryRefusesDuringManOverboard expects.
        w.u8Status = WPT_STATUS_MOB;
        w.u8Icon = MOB_ICON;
        w.pt = POINT{kBoatX, kBoatY};
        strcpy(w.sName, "MOB");
        const U16 mob = T_NAV_nAddWaypoint(&w, TRUE);
        T_NAV_TICK_vSetMOBWaypoint(mob);
        const POINT boat{kBoatX, kBoatY};
        EXPECT_TRUE(T_NAV_bStartRouteWithWayptOrigin(mob, &boat));
        // Clears the notes and clicks that the MOB start itself produced, so the caller sees only
        // the effects of the refused action.
        g_travelNotes.clear();
        Took(SEMA_KEYCLICK_GOOD);
        Took(SEMA_KEYCLICK_BAD);
        return mob;
    }
};

// Leg n of the active route heads for anWaypoint[n]. Reversed, the active route is [origin, p3,
// p2, p1, p0], so reversing from p1 gives leg 3 and reversing from p0 gives leg 4, the final one.
// Forward from p2 gives leg 3.
TEST_F(Travel, WholeAndFromAPointInBothDirections)
{
    std::vector<U16> p;
    // Four waypoints at (0, 0), (1000, 0), (2000, 0) and (3000, 0), stored as route TRIP. Their
    // slots are kept in p.
    const U16 slot = RouteOf(4, 0, 0, "TRIP", &p);
    struct Case {
        const char* what;
        bool fromPoint;
        U32 cursorAt; // stored position of the cursor waypoint
        BOOLEAN reverse;
        std::vector<U16> route;
        S32 leg;
        U16 dest;
        // A null note means the case does not check the notes at all; it does not mean no note is
        // made.
        const char* note;
    } cases[] = {
        {"forward", false, 0, FALSE, p, 1, p[0], "Navigation begun along route TRIP"},
        {"reverse", false, 0, TRUE, Reversed(p), 1, p[3], "Navigation begun along route TRIP in reverse"},
        {"forward from the third", true, 2, FALSE, p, 3, p[2], "Navigation begun along route TRIP"},
        {"forward from the last: the final leg", true, 3, FALSE, p, 4, p[3], nullptr},
        {"reverse from the second", true, 1, TRUE, Reversed(p), 3, p[1], nullptr},
        {"reverse from the first: the final leg", true, 0, TRUE, Reversed(p), 4, p[0],
         "Navigation begun along route TRIP in reverse"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with nothing travelled and no pending good click, so cases do not
        // depend on their order.
        T_NAV_vEndNavigationNow();
        T_NAV_ROUTE_vResetState();
        g_travelNotes.clear();
        Took(SEMA_KEYCLICK_GOOD);
        if (c.fromPoint) {
            // The "2" entry functions read the cursor waypoint from FCID_ICWP and the route slot
            // from FCID_IRT2. The "1" functions below read FCID_IRT1. The digit in each function
            // name matches the digit of the key it reads.
            S32s(FCID_ICWP, p[c.cursorAt]);
            S32s(FCID_IRT2, slot);
            if (c.reverse)
                T_NAV_vReverseFromPoint2();
            else
                T_NAV_vForwardFromPoint2();
        } else {
            S32s(FCID_IRT1, slot);
            if (c.reverse)
                T_NAV_vTravelReverseRoute1();
            else
                T_NAV_vTravelForwardRoute1();
        }
        EXPECT_TRUE(Took(SEMA_KEYCLICK_GOOD));
        EXPECT_EQ(Active(), c.route);
        EXPECT_EQ(Get(FCID_INIP), c.leg);
        EXPECT_EQ(Get(FCID_IDWP), c.dest);
        // The travelled slot is published in FCID_CCRT, and T_NAV_bIsRouteActive reports that same
        // slot.
        EXPECT_EQ(Get(FCID_CCRT), slot);
        if (c.note) {
            EXPECT_TRUE(Noted(c.note));
        }
        EXPECT_TRUE(T_NAV_bIsRouteActive(slot));
    }
}

TEST_F(Travel, RoutesOfTwoToFiftyPointsLoadWholeFromTheBoat)
{
    // Each count gets its own y row (n * 5000), because earlier routes stay in the store.
    // Otherwise their points could coincide with the new ones.
    for (U32 n : {2u, 3u, 49u, 50u}) {
        SCOPED_TRACE(n);
        std::vector<U16> p;
        const U16 slot = RouteOf(n, 0, (S32)n * 5000, "R" + std::to_string(n), &p);
        ASSERT_NE(slot, NAV_ID_NONE);
        // The last argument picks the direction; FALSE travels the route forward.
        T_NAV_vTravelSavedRoute(slot, 0, FALSE);
        EXPECT_TRUE(Took(SEMA_KEYCLICK_GOOD));
        EXPECT_FALSE(Took(SEMA_KEYCLICK_BAD));
        EXPECT_EQ(Active(), p);
        EXPECT_EQ(Get(FCID_CCRT), slot);
        // The active route carries the stored route's date, which AddRoute set to 1500000000.
        EXPECT_EQ(T_NAV_pGetCurrentRoute()->u32DateTime, 1500000000u);
        // The origin is a "START" at the boat.
        const WAYPOINT* o = T_NAV_pGetWaypoint(T_NAV_pGetCurrentRoute()->anWaypoint[0]);
        EXPECT_EQ(o->pt.x, kBoatX);
        EXPECT_EQ(o->u8Status, WPT_STATUS_TEMPORARY);
    }
}

TEST_F(Travel, FirstWaypointAtTheBoatIsOriginAndFirstDestination)
{
    std::vector<U16> p;
    // The first point is placed exactly on the boat.
    const U16 slot = RouteOf(3, kBoatX, kBoatY, "HERE", &p);
    T_NAV_vTravelSavedRoute(slot, 0, FALSE);
    const NAV_ACTIVE_ROUTE* r = T_NAV_pGetCurrentRoute();
    // No temporary start is added: p[0] is both the origin and the first destination. That gives 3
    // points plus the repeated p[0], so nCount is 4.
    ASSERT_EQ(r->nCount, 4u);
    EXPECT_EQ(r->anWaypoint[0], p[0]);
    EXPECT_EQ(r->anWaypoint[1], p[0]);
}

TEST_F(Travel, FailuresLeaveNoTravelledRoute)
{
    const U16 slot = RouteOf(3, 0, 0, "TRIP");
    struct Case {
        const char* what;
        U16 slot;
        bool fix;
        const char* note;
    } cases[] = {
        {"empty slot", 7, true, nullptr},
        {"slot beyond the table", 200, true, nullptr},
        {"no position fix", slot, false, "GPS Fix required for this operation"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_travelNotes.clear();
        // The boat is set again in the cases with a fix. The no-fix case deletes only FCID_ILAT,
        // and that alone is enough to refuse.
        if (c.fix)
            Boat(kBoatX, kBoatY);
        else
            H_DATABASE_vDeleteEntry(FCID_ILAT);
        T_NAV_vTravelSavedRoute(c.slot, 0, FALSE);
        // Every failure gives a bad click and no good click, leaves FCID_CCRT at -1 and leaves the
        // active route empty.
        EXPECT_TRUE(Took(SEMA_KEYCLICK_BAD));
        EXPECT_FALSE(Took(SEMA_KEYCLICK_GOOD));
        EXPECT_EQ(Get(FCID_CCRT), -1);
        EXPECT_EQ(T_NAV_pGetCurrentRoute()->nCount, 0u);
        if (c.note) {
            EXPECT_TRUE(Noted(c.note));
        }
    }
}

TEST_F(Travel, FullStoreRefusesTheStartAtTheBoat)
{
    const U16 slot = RouteOf(3, 0, 0, "TRIP");
    // FillStore adds waypoints until T_NAV_nAddWaypoint returns NAV_ID_NONE. More than 2900 added
    // shows the store really filled, so the temporary start at the boat cannot be created.
    EXPECT_GT(travelfx::FillStore(100000, 100000), 2900u);
    T_NAV_vTravelSavedRoute(slot, 0, FALSE);
    EXPECT_TRUE(Took(SEMA_KEYCLICK_BAD));
    EXPECT_TRUE(Noted("No more waypoints can be saved. Out of waypoint memory."));
    EXPECT_EQ(Get(FCID_CCRT), -1);
    EXPECT_EQ(T_NAV_pGetCurrentRoute()->nCount, 0u);
}

TEST_F(Travel, CursorWaypointNotOnTheRouteDoesNothing)
{
    const U16 slot = RouteOf(3, 0, 0, "TRIP");
    const U16 other = travelfx::AddWaypoint("ELSEWHERE", 9000, 9000);
    S32s(FCID_ICWP, other);
    S32s(FCID_IRT0, slot);
    // Entry 0 reads FCID_IRT0 and FCID_ICWP. Since ELSEWHERE is not on TRIP, the expected result
    // is no good click and no active route.
    T_NAV_vForwardFromPoint0();
    EXPECT_FALSE(Took(SEMA_KEYCLICK_GOOD));
    EXPECT_EQ(T_NAV_pGetCurrentRoute()->nCount, 0u);
}

TEST_F(Travel, ReverseWhileTravellingHeadsBackToThePointReachedLast)
{
    std::vector<U16> p;
    const U16 slot = RouteOf(4, 0, 0, "TRIP", &p);
    T_NAV_vTravelSavedRoute(slot, 0, FALSE);
    // Reverse on the first leg ends navigation.
    T_NAV_vReverseRoute();
    // A leg index of 0 and an empty route together mean navigation has ended.
    EXPECT_EQ(Get(FCID_INIP), 0);
    EXPECT_EQ(T_NAV_pGetCurrentRoute()->nCount, 0u);

    T_NAV_vTravelSavedRoute(slot, 0, FALSE);
    // Two arrivals take the boat past the origin and p0, and then past p1, onto leg 3 toward p2.
    T_NAV_vOnArrival(nullptr);
    T_NAV_vOnArrival(nullptr);
    ASSERT_EQ(Get(FCID_IDWP), p[2]); // p[1] reached last
    T_NAV_vReverseRoute();
    // The reversed route is [p3, p2, p1, p0], and the new destination is the point reached last,
    // p1.
    EXPECT_EQ(Active(), Reversed(p));
    EXPECT_EQ(Get(FCID_IDWP), p[1]);
    EXPECT_EQ(Get(FCID_CCRT), slot);
    EXPECT_TRUE(Noted("Navigation begun along route TRIP in reverse"));

    // And back again: forward toward the point reached last.
    T_NAV_vOnArrival(nullptr);
    ASSERT_EQ(Get(FCID_IDWP), p[0]);
    T_NAV_vReverseRoute();
    EXPECT_EQ(Active(), p);
    EXPECT_EQ(Get(FCID_IDWP), p[1]);

    // Reversing again and again keeps one remembered start, not one more
    // temporary waypoint each time.
    auto temporaries = [] {
        int n = 0;
        // Visits every waypoint slot; free and stored slots add 0, temporary ones add 1.
        for (U32 i = 0; i < NAV_MAX_WAYPOINTS; i++)
            n += T_NAV_pGetWaypoint(i)->u8Status == WPT_STATUS_TEMPORARY;
        return n;
    };
    const int before = temporaries();
    for (int i = 0; i < 6; i++) {
        // Moves the boat 500 further east each round, so any new start would fall at a different
        // position.
        Boat(kBoatX + 500 * (i + 1), kBoatY); // under way: the start is left behind
        T_NAV_vOnArrival(nullptr);
        T_NAV_vReverseRoute();
    }
    // At most one temporary waypoint more than before six reverses, because the remembered start
    // is reused instead of being added each time.
    EXPECT_LE(temporaries(), before + 1);
}

// On every leg but the first, whichever way the route is travelled, the way
// back starts toward the point the boat came from.
TEST_F(Travel, ReverseOnAnyLegHeadsBackToThePointTheBoatCameFrom)
{
    std::vector<U16> p;
    const U16 slot = RouteOf(4, 0, 0, "TRIP", &p);
    for (BOOLEAN reverse : {FALSE, TRUE})
        for (S32 leg = 2; leg <= 4; leg++) {
            SCOPED_TRACE(std::string(reverse ? "in reverse" : "forward") + ", leg " + std::to_string(leg));
            T_NAV_vTravelSavedRoute(slot, 0, reverse);
            for (S32 i = 1; i < leg; i++)
                T_NAV_vOnArrival(nullptr);
            ASSERT_EQ(Get(FCID_INIP), leg);
            const S32 cameFrom = Get(FCID_IOWP);
            T_NAV_vReverseRoute();
            EXPECT_EQ(Get(FCID_IDWP), cameFrom);
            // Reversing a route travelled in reverse gives back the stored order p; reversing a
            // forward one gives Reversed(p).
            EXPECT_EQ(Active(), reverse ? p : Reversed(p));
            EXPECT_EQ(Get(FCID_CCRT), slot);
            // Ends the run and resets the route state, so each combination starts again from leg
            // 1.
            T_NAV_vEndNavigationNow();
            T_NAV_ROUTE_vResetState();
        }
}

// A stored route run to its last point is over: nothing to save, nothing to
// steer for. Changed by a GoTo on the way it is a new route, worth asking.
TEST_F(Travel, StoredRouteEndsAtItsLastPointWithoutAQuestion)
{
    std::vector<U16> p;
    const U16 slot = RouteOf(3, 0, 0, "TRIP", &p);
    const U16 extra = travelfx::AddWaypoint("EXTRA", 9000, 9000);
    // Looks only at the head of the confirmation queue and matches its statement exactly.
    auto asked = [] {
        const MESSAGEBOX_CONF_NODE* n = T_MESSAGEBOX_pHeadConf();
        return n != nullptr && strcmp(n->pStatement, "Save Current Route") == 0;
    };
    struct Case {
        const char* what;
        BOOLEAN reverse;
        bool changed, asks;
    } const cases[] = {
        {"forward", FALSE, false, false},
        {"in reverse", TRUE, false, false},
        {"with a point added by GoTo", FALSE, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears any message box left by an earlier case, so asked() sees only this case's
        // question.
        tmessagebox::ResetState();
        T_NAV_vTravelSavedRoute(slot, 0, c.reverse);
        if (c.changed) {
            ASSERT_TRUE(T_NAV_bWaypointToCurrentRoute(extra));
        }
        // Counted after the GoTo, so the leg to the added point is included. TRIP from the boat
        // has nCount 4 and 3 legs; with EXTRA it has 4 legs.
        const U32 legs = T_NAV_pGetCurrentRoute()->nCount - 1;
        for (U32 i = 0; i < legs; i++)
            T_NAV_vOnArrival(nullptr);
        EXPECT_EQ(asked(), c.asks);
        if (c.asks) {
            EXPECT_EQ(Get(FCID_INIP), (S32)legs) << "runs on until the answer";
            // Answering No ends navigation, which the checks below confirm for every case.
            T_MESSAGEBOX_pHeadConf()->pNo();
        }
        EXPECT_EQ(Get(FCID_INIP), 0);
        EXPECT_EQ(Get(FCID_CCRT), -1);
        EXPECT_EQ(T_NAV_pGetCurrentRoute()->nCount, 0u);
    }
    // Leaves no message box behind for later tests.
    tmessagebox::ResetState();
}

TEST_F(Travel, RefreshAfterAnEditFollowsTheDirectionOfTravel)
{
    std::vector<U16> p;
    const U16 slot = RouteOf(3, 0, 0, "TRIP", &p);
    // d at (1000, 3000) replaces p1 at (1000, 0), which gives a different track from p0.
    const U16 d = travelfx::AddWaypoint("NEW", 1000, 3000);
    // Only a local copy; the store keeps [p0, p1, p2] until T_NAV_bSaveRoute writes it.
    ROUTE edited = *T_NAV_pGetRoute(slot);
    edited.anWaypoint[1] = d; // [p0, d, p2]

    // Forward, whole route, on the leg to the edited point: the points are
    // taken in place and the leg items follow.
    T_NAV_vTravelSavedRoute(slot, 0, FALSE);
    // One arrival puts the boat on leg 2 toward p[1], the point being replaced.
    T_NAV_vOnArrival(nullptr);
    ASSERT_EQ(Get(FCID_IDWP), p[1]);
    ASSERT_TRUE(T_NAV_bSaveRoute(slot, &edited, FALSE));
    T_NAV_vUpdateCurrentRoute(T_NAV_pGetRoute(slot));
    EXPECT_EQ(Active(), (std::vector<U16>{p[0], d, p[2]}));
    EXPECT_EQ(Get(FCID_INIP), 2);
    EXPECT_EQ(Get(FCID_IDWP), d);
    float trk = -1.0f;
    H_DATABASE_bFetchFloat(FCID_ITRK, &trk, nullptr, nullptr);
    // The track is the bearing from north of leg p0 to d, atan2(dx, dy) in degrees. For dx 1000
    // and dy 3000 that is about 18.43 degrees.
    EXPECT_NEAR(trk, atan2(1000.0, 3000.0) * 180.0 / M_PI, 0.1); // p0 (0, 0) to d (1000, 3000)

    // In reverse the stored order is not copied forward: rebuilt from the
    // boat toward the same destination.
    ROUTE original = *T_NAV_pGetRoute(slot);
    original.anWaypoint[1] = p[1];
    ASSERT_TRUE(T_NAV_bSaveRoute(slot, &original, FALSE));
    T_NAV_vTravelSavedRoute(slot, 0, TRUE);
    // Reversed, [p2, p1, p0] begins with leg 1 toward p2.
    ASSERT_EQ(Get(FCID_IDWP), p[2]);
    ASSERT_TRUE(T_NAV_bSaveRoute(slot, &edited, FALSE));
    T_NAV_vUpdateCurrentRoute(T_NAV_pGetRoute(slot));
    EXPECT_EQ(Active(), (std::vector<U16>{p[2], d, p[0]}));
    EXPECT_EQ(Get(FCID_IDWP), p[2]);
    EXPECT_EQ(Get(FCID_CCRT), slot);
}

TEST_F(Travel, EveryGoToAndTravelEntryRefusesDuringManOverboard)
{
    std::vector<U16> p;
    const U16 slot = RouteOf(3, 0, 0, "TRIP", &p);
    // Every input the refused actions would read is set (last route, entry 0 slot, cursor waypoint
    // and FCID_CLWC). A refusal therefore comes from the MOB state, not from missing input.
    S32s(FCID_CLRT, slot);
    S32s(FCID_IRT0, slot);
    S32s(FCID_ICWP, p[1]);
    S32s(FCID_CLWC, p[2]);
    const U16 mob = StartMOB();
    struct Case {
        const char* what;
        void (*act)(void);
    } cases[] = {
        {"travel forward (last route)", T_NAV_vTravelForward},
        {"travel reverse (last route)", T_NAV_vTravelReverse},
        {"travel route entry", T_NAV_vTravelForwardRoute0},
        {"forward from point", T_NAV_vForwardFromPoint0},
        {"reverse from point", T_NAV_vReverseFromPoint0},
        {"go to cursor waypoint", T_NAV_vGoToCursorWaypoint},
        {"go to last waypoint", T_NAV_vGoToLastWaypoint},
        {"goto position in the info menu", T_NAV_vGoToWaypointInMenu},
        {"travel of slot", [] { T_NAV_vTravelSavedRoute(0, 0, FALSE); }},
        {"manager goto", [] { T_NAV_vGoToWaypoint(1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_travelNotes.clear();
        c.act();
        EXPECT_TRUE(Took(SEMA_KEYCLICK_BAD));
        EXPECT_FALSE(Took(SEMA_KEYCLICK_GOOD));
        EXPECT_TRUE(Noted("MOB navigation is in progress"));
        const NAV_ACTIVE_ROUTE* r = T_NAV_pGetCurrentRoute();
        // The route stays [MOB, MOB] and FCID_CCRT stays -1 after each refused action.
        ASSERT_EQ(r->nCount, 2u);
        EXPECT_EQ(r->anWaypoint[0], mob);
        EXPECT_EQ(r->anWaypoint[1], mob);
        EXPECT_EQ(Get(FCID_CCRT), -1);
    }
}

// ---- express entries under the cursor ----

TEST_F(Travel, OneEntryPerRouteThroughTheCursorWaypointUpToFive)
{
    for (U32 k : {1u, 2u, 5u}) {
        SCOPED_TRACE(k);
        std::vector<U16> routes;
        // Each k gets its own y row (k * 20000), so the waypoints of earlier iterations stay
        // apart. The slots of the k routes are collected in routes.
        const U16 shared = travelfx::SharedByRoutes(k, 0, (S32)k * 20000, &routes);
        // Moves the cursor off and drains the mailbox, so RouteEntries sees only the items
        // registered for shared.
        T_NAV_vUpdateCursorWaypoint(NAV_ID_NONE);
        Menu();
        T_NAV_vUpdateCursorWaypoint(shared);
        const std::vector<Entry> e = RouteEntries();
        ASSERT_EQ(e.size(), k);
        for (U32 i = 0; i < k; i++) {
            const FOURCHARID key = MAKE_FOURCHARID('I', 'R', 'T', (char)('0' + i));
            EXPECT_EQ(e[i].id, MENU_CURSORED_ROUTE_0 + i);
            EXPECT_EQ(e[i].choices, 4u);
            EXPECT_EQ(e[i].key, key);
            // Each entry has 4 choices, the key IRTi and the id MENU_CURSORED_ROUTE_0 + i. The
            // loop below checks only that IRTi holds one of the routes, not their order.
            EXPECT_TRUE(T_NAV_bRoutesUnderCursorEntryShown(i));
            // Newest first.
            bool found = false;
            for (U16 r : routes)
                found = found || Get(key) == r;
            EXPECT_TRUE(found);
        }
        T_NAV_vUpdateCursorWaypoint(NAV_ID_NONE);
        // With the cursor on no waypoint, none of the five entries is shown.
        for (U32 i = 0; i < 5; i++)
            EXPECT_FALSE(T_NAV_bRoutesUnderCursorEntryShown(i));
        // Frees the route slots, so the store does not fill with routes over the iterations.
        for (U16 r : routes)
            T_NAV_bDeleteRoute(r, FALSE);
    }
}

TEST_F(Travel, TheTravelledRouteOffersOnlyEditAndDelete)
{
    std::vector<U16> routes;
    const U16 shared = travelfx::SharedByRoutes(2, 0, 0, &routes);
    T_NAV_vTravelSavedRoute(routes[0], 0, FALSE);
    Menu();
    T_NAV_vUpdateCursorWaypoint(shared);
    const std::vector<Entry> e = RouteEntries();
    ASSERT_EQ(e.size(), 2u);
    for (U32 i = 0; i < 2; i++)
        EXPECT_EQ(e[i].choices, Get(e[i].key) == routes[0] ? 2u : 4u);
}

TEST_F(Travel, DeletingARouteInUseIsRefusedAndAnotherReRegistersTheRest)
{
    std::vector<U16> routes;
    const U16 shared = travelfx::SharedByRoutes(3, 0, 0, &routes);
    S32s(FCID_ICWP, shared);
    T_NAV_vUpdateCursorWaypoint(shared);
    Menu();
    // Entry 0 is the newest route; travel it, then try to delete it.
    const S32 travelled = Get(FCID_IRT0);
    T_NAV_vTravelForwardRoute0();
    ASSERT_EQ(Get(FCID_CCRT), travelled);
    Took(SEMA_KEYCLICK_GOOD);
    T_NAV_vDeleteCursoredRoute0();
    EXPECT_TRUE(Took(SEMA_KEYCLICK_BAD));
    EXPECT_TRUE(Noted("This Route is in use and cannot be deleted"));
    // Refused: the route keeps its 3 points and remains the travelled one.
    EXPECT_EQ(T_NAV_pGetRoute((U32)travelled)->nCount, 3u);
    EXPECT_EQ(Get(FCID_CCRT), travelled);

    S32s(FCID_CLRT, travelled);
    // Deleting the travelled route by way of FCID_CLRT is refused too.
    T_NAV_vDeleteLastSavedRoute();
    EXPECT_TRUE(Took(SEMA_KEYCLICK_BAD));
    EXPECT_EQ(T_NAV_pGetRoute((U32)travelled)->nCount, 3u);

    // Another one goes; the two left are registered again.
    T_NAV_vEndNavigationNow();
    Menu();
    const S32 gone = Get(FCID_IRT1);
    T_NAV_vDeleteCursoredRoute1();
    EXPECT_TRUE(Took(SEMA_KEYCLICK_GOOD));
    EXPECT_EQ(T_NAV_pGetRoute((U32)gone)->nCount, 0u);
    // After the delete, exactly two entries are registered again, and neither IRT0 nor IRT1 names
    // the deleted slot.
    EXPECT_EQ(RouteEntries().size(), 2u);
    for (U32 i = 0; i < 2; i++)
        EXPECT_NE(Get(MAKE_FOURCHARID('I', 'R', 'T', (char)('0' + i))), gone);
}

TEST_F(Travel, AWaypointOfARouteIsNotDeleted)
{
    std::vector<U16> p;
    RouteOf(2, 0, 0, "TRIP", &p);
    const U16 free = travelfx::AddWaypoint("FREE", 5000, 5000);
    const U16 gotoPoint = travelfx::AddWaypoint("GOTO", 6000, 5000);
    // GOTO becomes part of the active route, so it counts as used, like p[0] of the stored route
    // TRIP.
    T_NAV_vGoToWaypoint(gotoPoint);
    struct Case {
        U16 wp;
        bool deleted;
    } cases[] = {{p[0], false}, {gotoPoint, false}, {free, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wp);
        // Each case starts with no notes and no pending clicks, so exactly one of the two clicks
        // is expected.
        g_travelNotes.clear();
        Took(SEMA_KEYCLICK_GOOD);
        Took(SEMA_KEYCLICK_BAD);
        S32s(FCID_ICWP, c.wp);
        T_NAV_vDeleteCursorWaypoint();
        EXPECT_EQ(Took(SEMA_KEYCLICK_GOOD), c.deleted);
        EXPECT_EQ(Took(SEMA_KEYCLICK_BAD), !c.deleted);
        EXPECT_EQ(Noted("Waypoint cannot be deleted because it is used in a route"), !c.deleted);
        // A deleted waypoint's slot reads WPT_STATUS_FREE; a refused one keeps its status.
        EXPECT_EQ(T_NAV_pGetWaypoint(c.wp)->u8Status == WPT_STATUS_FREE, c.deleted);
    }
}

} // namespace

namespace {

// The "Chart Info" menus opened since the last look: their number of names.
std::vector<U32> InfoMenusOpened()
{
    // Drains the whole mailbox. Only activations of the Chart_Info menu are kept, as their number
    // of names; every other message is discarded and freed.
    std::vector<U32> out;
    while (MsgHeader* m = L_MBOX_Receive(M_MENU)) {
        auto* g = reinterpret_cast<GENERIC_MESSAGE*>(m);
        if (g->Cmd == CMD_ID_ACTIVATE_INFO_MENU) {
            auto* a = reinterpret_cast<MSG_ACTIVATE_INFO_MENU*>(g);
            if (a->pInfoMenuName == &Chart_Info)
                out.push_back(a->u8numActiveMenus);
        }
        H_MEMORY_vFree(m);
    }
    return out;
}

TEST_F(Travel, ChartInfoOffersWhatTheChartSourceHas)
{
    struct Case {
        const char* what;
        // Source 0 opens Chart_Info once with 3 names. Sources 1 and 4 open nothing and give a bad
        // click.
        S32 source; // "IPCS"
        std::vector<U32> menus;
        bool refused;
    } cases[] = {
        {"vendor card: port, tide and current", 0, {3}, false},
        {"lake chart without fishing cards or AIS: refused", 1, {}, true},
        {"built-in map without AIS: refused", 4, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        S32s(FCID_IPCS, c.source);
        // Drains earlier messages and clears the bad click, so each case sees only what
        // T_NAV_vSetupChartInfo produced.
        InfoMenusOpened();
        Took(SEMA_KEYCLICK_BAD);
        T_NAV_vSetupChartInfo();
        EXPECT_EQ(InfoMenusOpened(), c.menus);
        EXPECT_EQ(Took(SEMA_KEYCLICK_BAD), c.refused);
    }
}

// A fishing card in slot 0 since the start (no slot change reached the
// task): the lake chart's "Chart Info" still offers "Gillmap" alone.
TEST_F(Travel, ChartInfoFindsAFishingCardThatWasInItsSlotAtTheStart)
{
    // Static because the lambdas below have no captures, so they can be stored as plain function
    // pointers and still reach this vector. It is cleared first, since a static keeps its contents
    // across runs.
    static std::vector<U32> loads;
    loads.clear();
    T_NAV_CARD_SERVICES s = {};
    // Slot 0 reports a fishing card. The lake list loader records each location it is asked for
    // and succeeds.
    s.pfnIsGillmapCard = [](U32 slot) -> BOOLEAN { return slot == 0 ? TRUE : FALSE; };
    s.pfnLoadLakeList = [](U32 where) -> BOOLEAN {
        loads.push_back(where);
        return TRUE;
    };
    T_NAV_SETTINGS_vSetCardServices(&s);
    S32s(FCID_IPCS, 1);
    S32s(FCID_CSD0, 1);
    InfoMenusOpened();
    T_NAV_vSetupChartInfo();
    // One menu with one name, no bad click, and exactly one lake list load, from location 0.
    EXPECT_EQ(InfoMenusOpened(), std::vector<U32>{1});
    EXPECT_FALSE(Took(SEMA_KEYCLICK_BAD));
    EXPECT_EQ(loads, std::vector<U32>{0});

    // Puts the real card services back, clears the availability flag and resets FCID_CSD0, so
    // later tests see no fishing card.
    T_NAV_CARD_SERVICES back = {};
    back.pfnIsGillmapCard = U_SFS_bIsGillmapCard;
    back.pfnLoadLakeList = U_SFS_bLoadLakeList;
    T_NAV_SETTINGS_vSetCardServices(&back);
    T_NAV_SETTINGS_pState()->bGillmapAvailable = FALSE;
    S32s(FCID_CSD0, 0);
}

TEST_F(Travel, InfoAtTheCursorNeedsItsWholePosition)
{
    // Sets the cursor flag and the FCID_ICLT/FCID_ICLN values only; the test expects a bad click
    // and no good click.
    H_DATABASE_bUpdateEverythingBoolean(FCID_ICAC, TRUE, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    S32s(FCID_ICLT, 1000);
    S32s(FCID_ICLN, 2000);
    // No degrees of the cursor: refused, nothing asked of the chart information.
    T_NAV_vHandleInfo();
    EXPECT_TRUE(Took(SEMA_KEYCLICK_BAD));
    EXPECT_FALSE(Took(SEMA_KEYCLICK_GOOD));
}

} // namespace

namespace {

TEST_F(Travel, ChartDetailLevelFollowsTheCardAndItsLayers)
{
    struct Case {
        const char* what;
        // A level of 4 is the Custom setting and 3 is All, per the case names.
        S32 source, card, level; // "IPCS", "CSL0", "SCDL"
        // Five choices on a vendor card that needs custom layers, 4 on one without, and none for
        // the lake chart.
        U32 choices;             // 0: not offered
        MENU_USER_LEVEL user;
        bool custom;             // the custom chart-layer menu
    } cases[] = {
        {"vendor card that needs custom layers, on Custom", 0, -1, 4, 5, M_ADVANCED, true},
        {"vendor card that needs custom layers, on All", 0, -1, 3, 5, M_ADVANCED, false},
        {"vendor card without custom layers", 0, 1, 4, 4, M_BASIC, false},
        {"lake chart", 1, 1, 4, 0, M_BASIC, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        S32s(FCID_IPCS, c.source);
        // -1 in FCID_CSL0 marks the card that needs custom layers; 1 marks a card without them.
        S32s(FCID_CSL0, c.card);
        S32s(FCID_SCDL, c.level);
        // Drains earlier messages, so only the items registered by this call are read.
        Menu();
        T_NAV_vRegisterChartDetailMenuItem();
        U32 choices = 0;
        MENU_USER_LEVEL user = M_BASIC;
        bool custom = false;
        for (const MSG_ADD_MENU_ITEM& m : Menu()) {
            // Takes the choices and user level only from the detail-level item on the Chart tab.
            // The custom-layer menu is looked for in every message.
            if (m.descriptor.menuPriority == MENU_CHART_DETAIL_LEVEL && m.pTabName == &Chart) {
                choices = m.descriptor.parameters.selectionBox.numberSelections;
                user = m.descriptor.menuUserLevel;
            }
            custom = custom || m.descriptor.pMenuName == &Custom_Chart_Layers;
        }
        EXPECT_EQ(choices, c.choices);
        // The user level is checked only when the item is offered.
        if (c.choices != 0) {
            EXPECT_EQ(user, c.user);
        }
        EXPECT_EQ(custom, c.custom);
    }
}

} // namespace
