// The active route: GoTo, appending, arrival, skip, cancel, save, and
// waypoints deleted under the navigation.
#include <math.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <tuple>

#include "kernel/h_memory.h"
#include "kernel/l_kernel.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "navdata/navstore_fixture.h"
#include "navdata/store_faults.h"
#include "navigation/t_nav_route.h"
#include "navigation/t_nav_lists.h"
#include "core/u_lang_texts.h"
#include "core/u_menu_ids.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "route_support.h"
#include "navigation/t_nav_keys.h"
#include "standin_route.h"
#include "ui/u_keyboard.h"
#include "ui/t_menu.h"
#include "ui/t_menu_internal.h"
#include "ui/t_messagebox_internal.h"
#include "kernel/l_clock.h"
#include "kernel/l_timer.h"
#include "ui/u_menu.h"

namespace {

// Counts calls of Completed, the completion callback handed to arrival, stop and save calls; SetUp
// sets it back to zero, so each test counts from none.
int g_completions = 0;
void Completed() { g_completions++; }

class NavRouteTest : public NavStoreTest {
protected:
    static void SetUpTestSuite()
    {
        // The kernel is set up once per process. NavGoToMenuTest derives from this fixture, so its
        // suite runs this function again, and call_once keeps that second run from initialising
        // the kernel twice.
        static std::once_flag once;
        std::call_once(once, [] { L_KERNEL_vInit(); });
    }
    void SetUp() override
    {
        // The base store set-up runs first. The route reset then clears the active route and the
        // remembered start (see route_support.h) before install.
        NavStoreTest::SetUp();
        T_NAV_ROUTE_vResetState();
        T_NAV_ROUTE_vInstall();
        tmessagebox::ResetState();
        g_routeStandins = RouteStandins{};
        T_NAV_LIST_HOOKS lists = {};
        // Only the TWR point selection hook is filled; the other members of the zero-initialised
        // hooks stay null.
        lists.pfnSelectTWRPoint = StandinSelectTWRPoint;
        T_NAV_vSetListHooks(&lists);
        g_completions = 0;
        // A boat position gives the route code a fix. Tests that need no fix delete FCID_ILON or
        // FCID_ILAT.
        Boat(0, 0);
        // Consuming the three semaphores here means a later Took(...) that returns true was
        // signalled by the test's own call.
        Took(SEMA_KEYCLICK_GOOD);
        Took(SEMA_KEYCLICK_BAD);
        Took(SEMA_VIEW_UPDATE);
    }
    void TearDown() override
    {
        tmessagebox::ResetState();
        T_NAV_vSetListHooks(nullptr);
        NavStoreTest::TearDown();
    }
    // Reads whether the semaphore was signalled, then sets it pending again. The check therefore
    // consumes the signal: a second Took with no new signal in between returns false.
    static bool Took(SEMA sema)
    {
        bool was = L_SEMA_bSignalled(sema) != FALSE;
        L_SEMA_SetPending(sema);
        return was;
    }
    static void Boat(S32 x, S32 y)
    {
        // The boat's position: x goes into FCID_ILON and y into FCID_ILAT.
        H_DATABASE_bUpdateValueS32(FCID_ILON, x, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID_ILAT, y, P_NORMAL);
    }
    static U32 Item(FOURCHARID id)
    {
        // 0xDEAD is kept when the fetch fails, so an item that was never written does not read as
        // 0.
        U32 v = 0xDEAD;
        H_DATABASE_bFetchU32(id, &v, NULL, NULL);
        return v;
    }
    static float Track()
    {
        // -1 stays when there is no FCID_ITRK item, so a missing track fails the numeric track
        // checks below.
        float f = -1.0f;
        H_DATABASE_bFetchFloat(FCID_ITRK, &f, NULL, NULL);
        return f;
    }
    // The active route is read through the module's own pointer; tests only read it.
    static const NAV_ACTIVE_ROUTE& Active() { return *T_NAV_pGetCurrentRoute(); }
    // Point i is named "P<i>", sits at x = 1000·(i+1), y = 500·i, and is linked in. So Point(1) is
    // at (2000, 500) and Point(2) at (3000, 1000); the track expectations below are built on these
    // positions.
    U16 Point(int i) { return AddLinked(Wpt(("P" + std::to_string(i)).c_str(), 1000 * (i + 1), 500 * i)); }
    // Makes P0..P(n-1) in order. The returned slots are what a route of them holds after its
    // origin.
    std::vector<U16> Points(int n)
    {
        std::vector<U16> v;
        for (int i = 0; i < n; i++)
            v.push_back(Point(i));
        return v;
    }
    bool QuestionOpen()
    {
        const MESSAGEBOX_CONF_NODE* n = T_MESSAGEBOX_pHeadConf();
        // The save question is recognised by the statement of the head confirmation node; any
        // other message box at the head counts as not open.
        return n != nullptr && strcmp(n->pStatement, "Save Current Route") == 0;
    }
    void AnswerQuestion(bool yes)
    {
        const MESSAGEBOX_CONF_NODE* n = T_MESSAGEBOX_pHeadConf();
        // A fatal failure here returns only from this helper; the calling test goes on.
        ASSERT_NE(n, nullptr);
        // Calls the yes or no action directly, as a button press would, so the save or end it
        // triggers can be checked right after.
        MESSAGEBOX_ACTION a = yes ? n->pYes : n->pNo;
        a();
    }
    void GoToRoute(const std::vector<U16>& pts)
    {
        // Every route started this way is named "TRIP", which later tests compare with sName.
        ROUTE r = Rte("TRIP", pts);
        ASSERT_TRUE(T_NAV_bGoToRouteRecord(&r));
    }
};

TEST_F(NavRouteTest, GoToFromOpenWaterStartsAtATemporaryStart)
{
    // A lies at (1000, 1000) and the boat is at (0, 0) on no waypoint, so the route has to make
    // its own start.
    U16 a = AddLinked(Wpt("A", 1000, 1000));
    Boat(0, 0);
    ASSERT_TRUE(T_NAV_bWaypointToCurrentRoute(a));
    // Origin plus destination; the origin is the temporary "START" waypoint.
    ASSERT_EQ(Active().nCount, 2u);
    U16 start = Active().anWaypoint[0];
    EXPECT_EQ(T_NAV_pGetWaypoint(start)->u8Status, WPT_STATUS_TEMPORARY);
    EXPECT_STREQ(T_NAV_pGetWaypoint(start)->sName, "START");
    EXPECT_EQ(Active().anWaypoint[1], a);
    // Leg 1 runs from the origin (FCID_IOWP) to A (FCID_IDWP).
    EXPECT_EQ(Item(FCID_INIP), 1u);
    EXPECT_EQ(Item(FCID_IOWP), start);
    EXPECT_EQ(Item(FCID_IDWP), a);
    // From (0, 0) to (1000, 1000) the x and y offsets are equal, which gives a track of 45
    // degrees.
    EXPECT_NEAR(Track(), 45.0f, 0.01f);
    ASSERT_EQ(g_routeStandins.notes.size(), 1u);
    EXPECT_EQ(g_routeStandins.notes[0], "Navigation started toward waypoint A");
    EXPECT_EQ(g_routeStandins.alarmResets, 1) << "stale arrival alarms go at every start";
}

TEST_F(NavRouteTest, GoToFromAWaypointAtTheBoatUsesIt)
{
    U16 here = AddLinked(Wpt("HERE", 300, 400));
    U16 a = AddLinked(Wpt("A", 1000, 1000));
    // The boat stands exactly on HERE, so the route starts at that stored waypoint and the
    // waypoint count does not change.
    Boat(300, 400);
    S32 before = T_NAV_TWR_nGetWaypointCount();
    ASSERT_TRUE(T_NAV_bWaypointToCurrentRoute(a));
    EXPECT_EQ(Active().anWaypoint[0], here);
    EXPECT_EQ(T_NAV_TWR_nGetWaypointCount(), before) << "no START made";
}

TEST_F(NavRouteTest, GoToRefusesWithoutFixOrWaypoint)
{
    U16 a = AddLinked(Wpt("A", 1000, 1000));
    // NAV_ID_NONE and an unused slot are refused with no error text; only the missing fix below
    // produces one.
    EXPECT_FALSE(T_NAV_bWaypointToCurrentRoute(NAV_ID_NONE));
    EXPECT_FALSE(T_NAV_bWaypointToCurrentRoute(a + 1)) << "empty slot";
    EXPECT_TRUE(g_routeStandins.errors.empty());
    // Removing the latitude alone is enough to count as no fix.
    H_DATABASE_vDeleteEntry(FCID_ILAT);
    EXPECT_FALSE(T_NAV_bWaypointToCurrentRoute(a));
    ASSERT_EQ(g_routeStandins.errors.size(), 1u);
    EXPECT_EQ(g_routeStandins.errors[0], "GPS Fix required for this operation");
    EXPECT_EQ(Active().nCount, 0u);
    // The key-level variant reports through semaphores: a bad keyclick and a view update, even on
    // refusal.
    T_NAV_vGoToWaypoint(a);
    EXPECT_TRUE(Took(SEMA_KEYCLICK_BAD));
    EXPECT_TRUE(Took(SEMA_VIEW_UPDATE));
}

TEST_F(NavRouteTest, GoToWhileNavigatingAppendsAndKeepsTheLeg)
{
    U16 a = AddLinked(Wpt("A", 1000, 1000));
    U16 b = AddLinked(Wpt("B", 2000, 1000));
    ASSERT_TRUE(T_NAV_bWaypointToCurrentRoute(a));
    // A second GoTo while navigating appends instead of restarting. The route has three entries,
    // and the leg stays 1 toward A.
    ASSERT_TRUE(T_NAV_bWaypointToCurrentRoute(b));
    EXPECT_EQ(Active().nCount, 3u);
    EXPECT_EQ(Item(FCID_INIP), 1u);
    EXPECT_EQ(Item(FCID_IDWP), a);
    EXPECT_EQ(g_routeStandins.notes.back(), "Waypoint B added to the current route");
    // Asking for B again is refused with a note, and the count stays at 3.
    ASSERT_TRUE(T_NAV_bWaypointToCurrentRoute(b));
    EXPECT_EQ(Active().nCount, 3u);
    EXPECT_EQ(g_routeStandins.notes.back(), "Waypoint B already in the current route");
}

// A stored route of n points becomes origin + n points, whole.
TEST_F(NavRouteTest, GoToRouteOfEverySize)
{
    // 50 is the most points a route takes (see the next test); 1 to 3 cover the short cases.
    for (int n : {1, 2, 3, 49, 50}) {
        SCOPED_TRACE(n);
        // Each case starts from no navigation.
        T_NAV_vEndNavigationNow();
        std::vector<U16> pts = Points(n);
        GoToRoute(pts);
        // n points plus the origin.
        ASSERT_EQ(Active().nCount, (U32)n + 1);
        for (int i = 0; i < n; i++)
            EXPECT_EQ(Active().anWaypoint[i + 1], pts[i]);
        EXPECT_EQ(Item(FCID_IDWP), pts[0]);
        EXPECT_STREQ(Active().sName, "TRIP");
        for (U16 p : pts) {
            // This case's points are unlinked from the root before the next case makes new ones.
            T_NAV_GROUP_DATA_bRemoveLink(Root(), p);
        }
    }
}

TEST_F(NavRouteTest, FullRouteRefusesOneMorePoint)
{
    std::vector<U16> pts = Points(50);
    // 50 points plus the origin fill the route at 51 entries.
    GoToRoute(pts);
    U16 extra = Point(60);
    // The extra point is refused with an error, and the count stays at 51.
    EXPECT_FALSE(T_NAV_bWaypointToCurrentRoute(extra));
    ASSERT_FALSE(g_routeStandins.errors.empty());
    EXPECT_EQ(g_routeStandins.errors.back(), "No more waypoints can be added to the route");
    EXPECT_EQ(Active().nCount, 51u);
}

TEST_F(NavRouteTest, RouteRepeatingAWaypointKeepsEveryVisit)
{
    U16 a = Point(1), b = Point(2);
    // a appears twice. An appended GoTo of a point already present is refused, but a stored
    // route's repeat is kept.
    GoToRoute({a, b, a});
    ASSERT_EQ(Active().nCount, 4u);
    EXPECT_EQ(Active().anWaypoint[3], a);
}

TEST_F(NavRouteTest, RouteRecordFromOutsideIsClampedToItsRanges)
{
    std::vector<U16> pts = Points(50);
    ROUTE r = Rte("BAD", pts);
    // A count far past the array and a slot value outside the waypoint range imitate a record from
    // outside.
    r.nCount = 0x3FFFFFFF;
    r.anWaypoint[3] = 0x9000; // not a waypoint slot
    // The count is limited to the record's 50 entries and the bad slot at index 3 is dropped,
    // leaving 49 points after the origin.
    ASSERT_TRUE(T_NAV_bGoToRouteRecord(&r));
    EXPECT_EQ(Active().nCount, 50u) << "49 good points after the origin";
    // No entry left names a slot at or beyond NAV_MAX_WAYPOINTS.
    for (U32 i = 0; i < Active().nCount; i++)
        EXPECT_LT(Active().anWaypoint[i], NAV_MAX_WAYPOINTS);
}

TEST_F(NavRouteTest, ArrivalAdvancesLegsThenAsksToSave)
{
    U16 a = Point(1), b = Point(2), c = Point(3);
    // Entries are start, a, b, c; leg 1 is start→a.
    GoToRoute({a, b, c});
    U16 start = Active().anWaypoint[0];
    // The boat is put on a, and each arrival is then signalled by calling T_NAV_vOnArrival
    // directly.
    Boat(2000, 500);
    // Each arrival before the last moves to the next leg and calls the completion at once.
    T_NAV_vOnArrival(Completed);
    EXPECT_EQ(Item(FCID_INIP), 2u);
    EXPECT_EQ(Item(FCID_IOWP), a);
    EXPECT_EQ(Item(FCID_IDWP), b);
    EXPECT_EQ(g_completions, 1);
    T_NAV_vOnArrival(Completed);
    EXPECT_EQ(Item(FCID_INIP), 3u);
    EXPECT_EQ(Item(FCID_IDWP), c);
    // Arrival at the last point opens the save question instead and holds the completion back.
    T_NAV_vOnArrival(Completed);
    EXPECT_TRUE(QuestionOpen());
    EXPECT_EQ(Item(FCID_INIP), 3u) << "navigation runs on until the answer";
    EXPECT_EQ(g_completions, 2);
    // Answering no ends navigation and then runs the held completion. The count reaches 3, the
    // route empties and the temporary start is freed.
    AnswerQuestion(false);
    EXPECT_EQ(g_completions, 3);
    EXPECT_EQ(Item(FCID_INIP), 0u);
    EXPECT_EQ(Active().nCount, 0u);
    EXPECT_TRUE(Active().bRtNotShared);
    EXPECT_EQ(T_NAV_pGetWaypoint(start)->u8Status, WPT_STATUS_FREE);
    EXPECT_FALSE(QuestionOpen());
}

TEST_F(NavRouteTest, ArrivalAtTheEndOfAShortOrDemoRouteEndsSilently)
{
    struct Case {
        int points;
        U32 state;
    } cases[] = {{1, 3}, {2, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        H_DATABASE_bUpdateValueU32(FCID_CCST, c.state, P_NORMAL);
        GoToRoute(Points(c.points));
        U16 start = Active().anWaypoint[0];
        // One arrival per point brings the route to its end.
        for (int i = 0; i < c.points; i++)
            T_NAV_vOnArrival(Completed);
        EXPECT_FALSE(QuestionOpen());
        EXPECT_EQ(Item(FCID_INIP), 0u);
        EXPECT_EQ(T_NAV_pGetWaypoint(start)->u8Status, WPT_STATUS_FREE);
    }
}

TEST_F(NavRouteTest, SkipDropsTheDestinationAndSteersFromTheBoat)
{
    U16 a = Point(1), b = Point(2), c = Point(3);
    GoToRoute({a, b, c});
    // The boat moves off the route to (0, 5000) before skipping.
    Boat(0, 5000);
    // Skip removes destination a. The entries become start, b, c (count 3), and leg 1 now heads to
    // b.
    T_NAV_vSkipNextWaypoint();
    EXPECT_TRUE(Took(SEMA_KEYCLICK_GOOD));
    EXPECT_EQ(Active().nCount, 3u);
    EXPECT_EQ(Item(FCID_INIP), 1u);
    EXPECT_EQ(Item(FCID_IDWP), b);
    // From the boat (0, 5000) to b (3000, 1000).
    EXPECT_NEAR(Track(), (float)(atan2(3000.0, -4000.0) * 180.0 / M_PI), 0.01f);
    // A second skip drops b the same way, leaving start and c.
    T_NAV_vSkipNextWaypoint();
    EXPECT_EQ(Item(FCID_IDWP), c);
    // On the last leg a skip would leave only the origin and one point, so navigation ends.
    T_NAV_vSkipNextWaypoint();
    EXPECT_EQ(Item(FCID_INIP), 0u) << "skip on the last leg ends, origin and one point left";
    // With nothing to skip, the call is refused with a bad keyclick.
    T_NAV_vSkipNextWaypoint();
    EXPECT_TRUE(Took(SEMA_KEYCLICK_BAD));
}

TEST_F(NavRouteTest, CancelEndsOrAsksForLongerRoutes)
{
    U16 a = Point(1), b = Point(2);
    ASSERT_TRUE(T_NAV_bWaypointToCurrentRoute(a));
    // With no FCID_IPNE item at all, cancel is offered.
    EXPECT_TRUE(T_NAV_bCancelNavigationOffered()) << "no autopilot item: offered";
    // FCID_IPNE set to TRUE withholds the offer; setting it to FALSE gives it back.
    H_DATABASE_bUpdateValueBoolean(FCID_IPNE, TRUE, P_NORMAL);
    EXPECT_FALSE(T_NAV_bCancelNavigationOffered());
    H_DATABASE_bUpdateValueBoolean(FCID_IPNE, FALSE, P_NORMAL);
    EXPECT_TRUE(T_NAV_bCancelNavigationOffered());
    // A single GoTo leg ends at once, without the save question.
    T_NAV_vCancelNavigation();
    EXPECT_EQ(Item(FCID_INIP), 0u);
    EXPECT_FALSE(T_NAV_bCancelNavigationOffered());
    EXPECT_TRUE(Took(SEMA_KEYCLICK_GOOD));
    EXPECT_EQ(g_routeStandins.alarmResets, 2) << "start and end";

    // A two-point route is ended only after asking to save.
    GoToRoute({a, b});
    T_NAV_vCancelNavigation();
    EXPECT_TRUE(QuestionOpen());
    EXPECT_EQ(Item(FCID_INIP), 1u);
    // The origin stays allocated until the question is answered.
    EXPECT_NE(T_NAV_pGetWaypoint(Active().anWaypoint[0])->u8Status, WPT_STATUS_FREE)
        << "the start stays while the question is open";
    AnswerQuestion(false);
    EXPECT_EQ(Item(FCID_INIP), 0u);
}

TEST_F(NavRouteTest, SaveMakesAStoredRouteWithoutTheStart)
{
    U16 a = Point(1), b = Point(2);
    // The cursor sits at (7000, 7000) for the cursor GoTo below.
    H_DATABASE_bUpdateValueS32(FCID_ICLN, 7000, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID_ICLT, 7000, P_NORMAL);
    GoToRoute({a, b});
    // NAV_ID_NONE asks for the cursor position. A temporary waypoint is made there, appended as
    // the fourth entry and published in FCID_ICWP.
    T_NAV_vHandleGoTo_Waypoint(NAV_ID_NONE);
    ASSERT_EQ(Active().nCount, 4u);
    U16 cursorWp = Active().anWaypoint[3];
    EXPECT_EQ(T_NAV_pGetWaypoint(cursorWp)->u8Status, WPT_STATUS_TEMPORARY);
    EXPECT_EQ(Item(FCID_ICWP), cursorWp);
    // Three arrivals pass a and b and reach the cursor waypoint, the last point, which opens the
    // question.
    T_NAV_vOnArrival(NULL);
    T_NAV_vOnArrival(NULL);
    T_NAV_vOnArrival(NULL);
    ASSERT_TRUE(QuestionOpen());
    AnswerQuestion(true);
    // With no route stored before, the saved route takes the name RT001 and slot 0.
    EXPECT_EQ(g_routeStandins.notes.back(), "Route RT001 Saved");
    const ROUTE* saved = T_NAV_pGetRoute(0);
    // The temporary start is left out, leaving a, b and the cursor waypoint. Saving turned the
    // cursor waypoint into a stored one.
    ASSERT_EQ(saved->nCount, 3u);
    EXPECT_EQ(saved->anWaypoint[0], a);
    EXPECT_EQ(saved->anWaypoint[2], cursorWp);
    EXPECT_EQ(T_NAV_pGetWaypoint(cursorWp)->u8Status, WPT_STATUS_STORED) << "kept after the end";
    EXPECT_EQ(Item(FCID_INIP), 0u);
    // The saved route is linked, so collection keeps it.
    T_NAV_GROUP_DATA_vScanGroupForGarbageCollection(Root());
    // After collection the saved route still holds its three points.
    EXPECT_EQ(T_NAV_pGetRoute(0)->nCount, 3u);
}

TEST_F(NavRouteTest, CollectionKeepsWaypointsNavigationSteersTo)
{
    U16 a = Point(1), b = Point(2), t = Point(3);
    GoToRoute({a, b});
    // t is not in the route; it is only published as FCID_ITWP.
    H_DATABASE_bUpdateValueU32(FCID_ITWP, t, P_NORMAL);
    for (U16 p : {a, b, t})
        T_NAV_GROUP_DATA_bRemoveLink(Root(), p);
    // Collection keeps the waypoints that the active route or FCID_ITWP names.
    T_NAV_GROUP_DATA_vScanGroupForGarbageCollection(Root());
    for (U16 p : {a, b, t})
        EXPECT_EQ(T_NAV_pGetWaypoint(p)->u8Status, WPT_STATUS_STORED) << p;
    // Ending navigation and clearing FCID_ITWP drop the last uses, so the next collection frees a.
    T_NAV_vEndNavigationNow();
    H_DATABASE_bUpdateValueU32(FCID_ITWP, NAV_ID_NONE, P_NORMAL);
    T_NAV_GROUP_DATA_vScanGroupForGarbageCollection(Root());
    EXPECT_EQ(T_NAV_pGetWaypoint(a)->u8Status, WPT_STATUS_FREE) << "unlinked and no longer used";
}

TEST_F(NavRouteTest, DeletedRouteWaypointIsDroppedAndTheLegRederived)
{
    U16 a = Point(1), b = Point(2), c = Point(3);
    // Entries: start, a, b, c, b.
    GoToRoute({a, b, c, b});
    T_NAV_vOnArrival(NULL); // leg 2: a -> b
    ASSERT_EQ(Item(FCID_IDWP), b);
    // Deleting b removes both of its visits, leaving start, a, c (count 3). The leg number stays
    // at 2, now a→c.
    T_NAV_bDeleteWaypoint(b, FALSE);
    ASSERT_EQ(Active().nCount, 3u) << "both visits of b go";
    EXPECT_EQ(Active().anWaypoint[2], c);
    EXPECT_EQ(Item(FCID_INIP), 2u);
    EXPECT_EQ(Item(FCID_IOWP), a);
    EXPECT_EQ(Item(FCID_IDWP), c);
    T_NAV_bDeleteWaypoint(a, FALSE); // a passed point: the leg number moves down
    // Only start and c are left. Leg 2 would be past the end, so it becomes leg 1, start→c.
    EXPECT_EQ(Item(FCID_INIP), 1u);
    EXPECT_EQ(Item(FCID_IDWP), c);
    EXPECT_EQ(Item(FCID_IOWP), Active().anWaypoint[0]);
    T_NAV_bDeleteWaypoint(c, FALSE); // the last destination: nothing left to steer to
    EXPECT_EQ(Item(FCID_INIP), 0u);
    EXPECT_EQ(Active().nCount, 0u);
}

TEST_F(NavRouteTest, DeletedOriginLeavesTheLegRunningFromItsPlace)
{
    U16 here = AddLinked(Wpt("HERE", 0, 0));
    U16 a = Point(1);
    Boat(0, 0);
    ASSERT_TRUE(T_NAV_bWaypointToCurrentRoute(a));
    // HERE is the stored origin of the leg.
    ASSERT_EQ(Active().anWaypoint[0], here);
    float track = Track();
    // Deleting the origin sets entry 0 to NAV_ID_NONE but keeps leg 1 toward a and its track.
    T_NAV_bDeleteWaypoint(here, FALSE);
    EXPECT_EQ(Item(FCID_INIP), 1u);
    EXPECT_EQ(Item(FCID_IDWP), a);
    EXPECT_EQ(Active().anWaypoint[0], NAV_ID_NONE) << "a reused slot is not the origin";
    EXPECT_NEAR(Track(), track, 0.01f);
    // The freed slot is taken at once by a new temporary waypoint.
    U16 reused = Add(Wpt("NEW", 50, 50, false, WPT_STATUS_TEMPORARY));
    ASSERT_EQ(reused, here);
    // Entry 0 no longer names that slot, so ending navigation leaves its new occupant alone.
    T_NAV_vEndNavigationNow();
    EXPECT_EQ(T_NAV_pGetWaypoint(reused)->u8Status, WPT_STATUS_TEMPORARY) << "not ended with the route";
}

TEST_F(NavRouteTest, LegAcrossTheAntimeridianHeadsTheShortWay)
{
    // E and W sit at opposite x extremes; the plain x difference from W to E is +40000000.
    U16 east = AddLinked(Wpt("E", 20000000, 0));
    U16 west = AddLinked(Wpt("W", -20000000, 0));
    Boat(-20000000, 0);
    ASSERT_TRUE(T_NAV_bWaypointToCurrentRoute(east));
    // Even so, the track is 270 degrees, west: the leg crosses the 180 meridian instead of going
    // the long way east.
    EXPECT_NEAR(Track(), 270.0f, 0.1f) << "west across 180";
    ASSERT_TRUE(T_NAV_bWaypointToCurrentRoute(west));
    // The boat is put on E before the arrival; the next leg E→W then heads east at 90 degrees.
    Boat(20000000, 0);
    T_NAV_vOnArrival(NULL);
    EXPECT_EQ(Item(FCID_IDWP), west);
    EXPECT_NEAR(Track(), 90.0f, 0.1f) << "east across 180";
}

TEST_F(NavRouteTest, ResetXteRestartsTheLegAtTheBoat)
{
    U16 a = Point(1);
    // Entries: start, a at (2000, 500), then P2.
    GoToRoute({a, Point(2)});
    Boat(0, 5000);
    // Reset XTE restarts the current leg from the boat at (0, 5000).
    T_NAV_vResetXTE();
    EXPECT_TRUE(Took(SEMA_KEYCLICK_GOOD));
    S32 used = 0, target = 0;
    // The drawn route gets the boat inserted, giving start, boat, a, P2: four points, with target
    // index 2 on a.
    const POINT* drawn = T_NAV_pGetRoutePoints(&used, &target);
    EXPECT_EQ(used, 4);
    EXPECT_EQ(target, 2);
    EXPECT_EQ(drawn[1].y, 5000) << "the boat enters the drawn route before the destination";
    EXPECT_EQ(drawn[2].x, T_NAV_pGetWaypoint(a)->pt.x);
    // Boat to a: x offset 2000, y offset 500 − 5000 = −4500.
    EXPECT_NEAR(Track(), (float)(atan2(2000.0, -4500.0) * 180.0 / M_PI), 0.01f);

    GoToRoute(Points(49)); // origin + 49: the drawn route is full
    Boat(0, 5000);
    T_NAV_vResetXTE();
    T_NAV_pGetRoutePoints(&used, &target);
    EXPECT_EQ(used, 50);
    // With no room for the boat, the drawn route stays at 50 points and the target stays at 1, on
    // P0.
    EXPECT_EQ(target, 1);
    // Boat to P0 at (1000, 0): offsets 1000 and −5000.
    EXPECT_NEAR(Track(), (float)(atan2(1000.0, -5000.0) * 180.0 / M_PI), 0.01f) << "the leg is still recalculated";
}

TEST_F(NavRouteTest, ChangedRouteSaveReplacesTheStoredOne)
{
    U16 a = Point(1), b = Point(2), c = Point(3);
    // OLD holds the same points a and b, and is linked into the root group.
    U16 stored = AddRoute(Rte("OLD", {a, b}));
    T_NAV_GROUP_DATA_bAddLink(Root(), (U16)(NAV_ID_ROUTE_BASE + stored));
    GoToRoute({a, b});
    // The active route's points equal the stored ones, so it ends at once and calls the
    // completion. The names (TRIP and OLD) differ, so names are not part of the comparison.
    T_NAV_vSaveChangedRouteAndEndNav(TRUE, Completed, stored, FALSE);
    EXPECT_FALSE(QuestionOpen()) << "unchanged: ends without asking";
    EXPECT_EQ(Item(FCID_INIP), 0u);
    EXPECT_EQ(g_completions, 1);

    GoToRoute({a, b});
    // Appending c makes the route differ from OLD, so the same call now asks.
    ASSERT_TRUE(T_NAV_bWaypointToCurrentRoute(c));
    T_NAV_vSaveChangedRouteAndEndNav(TRUE, Completed, stored, FALSE);
    ASSERT_TRUE(QuestionOpen());
    AnswerQuestion(true);
    // The old slot is cleared, and a three-point route named TRIP is stored instead.
    EXPECT_FALSE(T_NAV_bRouteUsed(T_NAV_pGetRoute(stored))) << "the old route is replaced";
    bool found = false;
    for (U32 i = 0; i < NAV_MAX_ROUTES; i++) {
        const ROUTE* r = T_NAV_pGetRoute(i);
        if (T_NAV_bRouteUsed(r) && r->nCount == 3 && strcmp(r->sName, "TRIP") == 0)
            found = true;
    }
    EXPECT_TRUE(found) << "saved under the travelled name";
    EXPECT_EQ(g_completions, 2);
}

TEST_F(NavRouteTest, SaveWithNoFreeRouteKeepsNavigating)
{
    U16 a = Point(1), b = Point(2);
    // Routes are added until the store has no free slot; AddRoute then returns NAV_ID_NONE, which
    // stops the loop early.
    for (int i = 0; i < (int)NAV_MAX_ROUTES; i++) {
        U16 slot = AddRoute(Rte(("FULL" + std::to_string(i)).c_str(), {a}));
        if (slot == NAV_ID_NONE)
            break;
        T_NAV_GROUP_DATA_bAddLink(Root(), (U16)(NAV_ID_ROUTE_BASE + slot));
    }
    ASSERT_EQ(T_NAV_u16FindAvailableRoute(FALSE), NAV_ID_NONE);
    GoToRoute({a, b});
    // Saving with no free slot is refused with an error, and navigation goes on at leg 1.
    T_NAV_vSaveCurrentRoute();
    EXPECT_TRUE(Took(SEMA_KEYCLICK_BAD));
    EXPECT_EQ(g_routeStandins.errors.back(), "No more routes can be saved. Out of route memory.");
    EXPECT_EQ(Item(FCID_INIP), 1u);
}

// A save the store refuses (the route's file, a file of a waypoint the save
// would make permanent, or the default group's link cannot be written) says
// only the store's note, not "Saved" and not "out of memory", and changes
// nothing: navigation runs on, the active route is as it was, its temporary
// waypoints stay temporary. Two starts later nothing of it is left.
TEST_F(NavRouteTest, ASaveTheStoreRefusesChangesNothing)
{
    // Store notes are captured for the whole test; Said() is read back after each save.
    navfaults::StoreNotesTo storeNotes;
    const struct Case {
        const char* what;
        // Given the slot of the temporary cursor waypoint, returns the store files to block for
        // this case.
        std::function<std::vector<std::string>(U16 temporary)> files;
    } cases[] = {
        {"the route's file", [&](U16) { return std::vector<std::string>{Path("routes", 0)}; }},
        {"a waypoint made permanent", [&](U16 t) { return std::vector<std::string>{Path("wpts", t)}; }},
        {"the link into the default group",
         [&](U16) {
             std::vector<std::string> v;
             // Blocks the "wpts" file of every slot of the default group.
             for (U32 s : navfaults::GroupSlots(T_NAV_GROUP_DATA_nGetDefaultGroup()))
                 v.push_back(Path("wpts", s));
             return v;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // New points are made for each case, because the previous case ends by deleting
        // everything.
        const U16 a = Point(1), b = Point(2);
        H_DATABASE_bUpdateValueS32(FCID_ICLN, 7000, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID_ICLT, 7000, P_NORMAL);
        GoToRoute({a, b});
        // Appends the cursor waypoint, the one temporary point the save would make permanent.
        T_NAV_vHandleGoTo_Waypoint(NAV_ID_NONE);
        ASSERT_EQ(Active().nCount, 4u);
        const U16 cursorWp = Active().anWaypoint[3];
        ASSERT_EQ(T_NAV_pGetWaypoint(cursorWp)->u8Status, WPT_STATUS_TEMPORARY);
        // A copy of the active route, compared against after the failed save.
        const NAV_ACTIVE_ROUTE before = Active();
        // Old notes, errors and clicks are cleared so only the save's own effects are seen.
        g_routeStandins.notes.clear();
        g_routeStandins.errors.clear();
        navfaults::StoreNotesTo::Said().clear();
        Took(SEMA_KEYCLICK_GOOD);
        Took(SEMA_KEYCLICK_BAD);
        // The last-saved-route item before the save; a refused save must leave it as it is.
        const auto lastSaved = navfaults::StoreItem(FCID_CLRT);
        // Files stay blocked until Lift(). The ASSERT stops this case if a file cannot be blocked.
        navfaults::BlockedFiles blocked;
        for (const std::string& f : c.files(cursorWp))
            ASSERT_NO_FATAL_FAILURE(blocked.Block(f));

        T_NAV_vSaveCurrentRoute();

        // The save reports failure only through the bad keyclick and the store's note.
        EXPECT_TRUE(Took(SEMA_KEYCLICK_BAD));
        EXPECT_FALSE(Took(SEMA_KEYCLICK_GOOD));
        EXPECT_EQ(g_routeStandins.notes, std::vector<std::string>{}) << "no Saved note";
        EXPECT_EQ(g_routeStandins.errors, std::vector<std::string>{}) << "no out-of-memory note";
        ASSERT_FALSE(navfaults::StoreNotesTo::Said().empty());
        EXPECT_EQ(navfaults::StoreNotesTo::Said().back(), "Could not save navigation data");
        EXPECT_EQ(T_NAV_pGetWaypoint(cursorWp)->u8Status, WPT_STATUS_TEMPORARY);
        // No route slot was filled, not even partly.
        for (U32 r = 0; r < NAV_MAX_ROUTES; r++)
            EXPECT_FALSE(T_NAV_bRouteUsed(T_NAV_pGetRoute(r))) << "route slot " << r;
        EXPECT_EQ(Item(FCID_INIP), 1u) << "navigation runs on";
        EXPECT_EQ(Active().nCount, before.nCount);
        // Entries and name are compared byte for byte with the copy.
        EXPECT_EQ(memcmp(Active().anWaypoint, before.anWaypoint, sizeof before.anWaypoint), 0);
        EXPECT_EQ(memcmp(Active().sName, before.sName, sizeof before.sName), 0) << "no name taken";
        EXPECT_EQ(navfaults::StoreItem(FCID_CLRT), lastSaved) << "the last saved route as before";

        // Blocking is lifted before the end, so the end itself can write.
        blocked.Lift();
        T_NAV_vEndNavigationNow();
        // Two restarts from the store: nothing of the refused save comes back. The cursor waypoint
        // is free, while a and b stay stored.
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE(start);
            Restart();
            for (U32 r = 0; r < NAV_MAX_ROUTES; r++)
                EXPECT_FALSE(T_NAV_bRouteUsed(T_NAV_pGetRoute(r))) << "route slot " << r;
            EXPECT_EQ(T_NAV_pGetWaypoint(cursorWp)->u8Status, WPT_STATUS_FREE);
            EXPECT_EQ(T_NAV_pGetWaypoint(a)->u8Status, WPT_STATUS_STORED);
            EXPECT_EQ(T_NAV_pGetWaypoint(b)->u8Status, WPT_STATUS_STORED);
        }
        // Clears the store so the next case starts empty.
        ASSERT_TRUE(T_NAV_vDeleteAllTracksWaypointsRoutes(FALSE));
    }
}

TEST_F(NavRouteTest, StartNameIsWideInTwoByteLanguages)
{
    // Selects language 26 and updates the current language, which must then be a two-byte one.
    H_DATABASE_bUpdateValueU32(FCID_SLNG, 26, P_NORMAL);
    U_WSTRING_vUpdateCurrentLanguage();
    ASSERT_TRUE(U_WSTRING_bIsUnicodeLanguage());
    ASSERT_TRUE(T_NAV_bWaypointToCurrentRoute(Point(1)));
    const char* name = T_NAV_pGetWaypoint(Active().anWaypoint[0])->sName;
    // Each character takes two bytes with the zero byte first, and the name ends in two zero
    // bytes.
    const char expect[] = {0, 'S', 0, 'T', 0, 'A', 0, 'R', 0, 'T', 0, 0};
    EXPECT_EQ(memcmp(name, expect, sizeof expect), 0);
    // The language item is removed again so later tests run in the default language.
    H_DATABASE_vDeleteEntry(FCID_SLNG);
    U_WSTRING_vUpdateCurrentLanguage();
}

// The menu task's mailbox read back: what the GoTo code asked of it.
class NavGoToMenuTest : public NavRouteTest {
protected:
    void SetUp() override
    {
        NavRouteTest::SetUp();
        // Drains whatever earlier set-up left in the M_MENU mailbox.
        Menu();
        // Writes M_MENU into FCID_TMNU with mailbox delivery and no expiry.
        H_DATABASE_bUpdateEverythingU32(FCID_TMNU, (U32)M_MENU, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
        // Starts with no GoTo menu state.
        T_NAV_vClearGoToMenu();
    }
    void TearDown() override
    {
        // Drains and frees messages left in the mailbox.
        Menu();
        NavRouteTest::TearDown();
    }
    // An express entry added or removed on one pane.
    struct At {
        // Menu names are kept as MENU_TEXT pointers, so equality means the same text object.
        MENU_TEXT name;
        S32 view, split;
        // Defaulted equality compares name, view and split member by member.
        bool operator==(const At&) const = default;
    };
    struct Seen {
        // Priorities of registered hot and floating entries, plus the command of each
        // unregistration.
        std::vector<U32> hot, floating, unregistered;
        std::vector<At> added, removed;
        // Counts of ACTIVATE_FLOATING_MENU and CLEAR_MENU messages.
        int floatingOpened = 0, cleared = 0;
        // The info menu opened: its name, the items shown, the title given.
        MENU_TEXT info = nullptr;
        std::vector<MENU_TEXT> shown;
        std::string title;
    };
    // Receives every waiting message from M_MENU, records it by command into a fresh Seen and
    // frees it. Each call therefore returns only what arrived since the previous call.
    static Seen Menu()
    {
        Seen seen;
        while (MsgHeader* m = L_MBOX_Receive(M_MENU)) {
            // Every message is first read as a GENERIC_MESSAGE for its command, then cast to the
            // matching type.
            U32 cmd = reinterpret_cast<GENERIC_MESSAGE*>(m)->Cmd;
            if (cmd == CMD_ID_REGISTER_MENU_ITEM) {
                auto* a = reinterpret_cast<MSG_ADD_MENU_ITEM*>(m);
                seen.hot.push_back(a->descriptor.menuPriority);
                seen.added.push_back({a->descriptor.pMenuName, a->view, a->splitType});
            } else if (cmd == CMD_ID_ACTIVATE_INFO_MENU) {
                auto* a = reinterpret_cast<MSG_ACTIVATE_INFO_MENU*>(m);
                seen.info = a->pInfoMenuName;
                // The shown item pointers and the title text are copied out before the message is
                // freed below.
                seen.shown.assign(a->pActiveMenus, a->pActiveMenus + a->u8numActiveMenus);
                // The title stays empty unless the alternate name is to be displayed.
                seen.title = a->bDisplayAltName ? a->aStrAltName : "";
            } else if (cmd == CMD_ID_REGISTER_FLOATING_MENU_ITEM)
                seen.floating.push_back(reinterpret_cast<MSG_ADD_MENU_ITEM*>(m)->descriptor.menuPriority);
            else if (cmd == CMD_ID_ACTIVATE_FLOATING_MENU)
                seen.floatingOpened++;
            else if (cmd == CMD_ID_CLEAR_MENU)
                seen.cleared++;
            else if (cmd == CMD_ID_UNREGISTER_MENU_ITEM) {
                auto* r = reinterpret_cast<MSG_REMOVE_MENU*>(m);
                seen.unregistered.push_back(cmd);
                seen.removed.push_back({r->pMenuName, r->view, r->splitType});
            }
            // Messages with any other command are freed without being recorded.
            H_MEMORY_vFree(m);
        }
        return seen;
    }
    // FCID_ICAC turns the cursor on or off.
    static void Cursor(bool on) { H_DATABASE_bUpdateValueBoolean(FCID_ICAC, on, P_NORMAL); }
};

// Copies the module's list of navigation panes into a vector.
std::vector<VIEW_AND_SPLIT> NavPanes()
{
    U32 n = 0;
    const VIEW_AND_SPLIT* p = T_NAV_pNavViews(&n);
    return std::vector<VIEW_AND_SPLIT>(p, p + n);
}

TEST_F(NavGoToMenuTest, HotEntriesFollowTheRoute)
{
    struct Case {
        const char* what;
        bool recording, mob;
    } cases[] = {
        {"recording a track", true, false},
        {"not recording", false, false},
        {"man overboard at the end", true, true},
    };
    std::vector<VIEW_AND_SPLIT> panes = NavPanes();
    // These tests rely on 19 panes, with the full-window chart first.
    ASSERT_EQ(panes.size(), 19u);
    EXPECT_EQ(panes[0].view, CHART_VIEW_PRIORITY);
    EXPECT_EQ(panes[0].split, SPLIT_FULL_WINDOW);
    // Builds the expected entries for each pane, with all names for one pane listed before the
    // next pane.
    auto onEveryPane = [&](std::vector<MENU_TEXT> names) {
        std::vector<At> v;
        for (const VIEW_AND_SPLIT& p : panes)
            for (MENU_TEXT n : names)
                v.push_back({n, p.view, p.split});
        return v;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        T_NAV_vEndNavigationNow();
        Menu();
        g_routeStandins.recording = c.recording;
        U16 a = Point(1), b = Point(2);
        ASSERT_TRUE(T_NAV_bWaypointToCurrentRoute(a));
        Seen started = Menu();
        // Starting adds only Cancel Navigation, with view -1 on the full window.
        EXPECT_EQ(started.added, (std::vector<At>{{&Nav_Cancel_Navigation, -1, SPLIT_FULL_WINDOW}}));
        EXPECT_EQ(started.removed,
                  c.recording ? std::vector<At>{} : onEveryPane({&Clear_Current_Track, &Save_Current_Track}))
            << "the track entries go while nothing records";

        ASSERT_TRUE(T_NAV_bWaypointToCurrentRoute(b));
        // The second GoTo turns the GoTo into a route, so Save Current Route is added on every
        // pane.
        EXPECT_EQ(Menu().added, onEveryPane({&Nav_Save_Current_Route})) << "a GoTo becoming a route can be saved";

        U16 mob = c.mob ? Add(Wpt("MOB", 5, 5, false, WPT_STATUS_MOB)) : NAV_ID_NONE;
        // With a MOB waypoint set, the end leaves the skip and save entries in place.
        g_routeStandins.mobWaypoint = mob;
        T_NAV_vEndNavigationNow();
        Seen ended = Menu();
        std::vector<At> removed{{&Nav_Cancel_Navigation, -1, SPLIT_FULL_WINDOW}};
        if (!c.mob)
            for (At x : onEveryPane({&Nav_Skip_Next_Waypoint, &Nav_Save_Current_Route}))
                removed.push_back(x);
        // Removal order is not fixed, so both lists are sorted by name, view and split before
        // comparing.
        std::sort(removed.begin(), removed.end(), [](const At& l, const At& r) {
            return std::tie(l.name, l.view, l.split) < std::tie(r.name, r.view, r.split);
        });
        std::sort(ended.removed.begin(), ended.removed.end(), [](const At& l, const At& r) {
            return std::tie(l.name, l.view, l.split) < std::tie(r.name, r.view, r.split);
        });
        EXPECT_EQ(ended.removed, removed);
        EXPECT_EQ(ended.added,
                  c.recording ? onEveryPane({&Clear_Current_Track, &Save_Current_Track}) : std::vector<At>{})
            << "the track entries come back while recording";
        // The MOB waypoint is deleted so the next case starts without it.
        if (mob != NAV_ID_NONE)
            T_NAV_bDeleteWaypoint(mob, TRUE);
    }
}

TEST_F(NavGoToMenuTest, GoToKeyOpensTheMenuByCursorAndNavigation)
{
    struct Case {
        const char* what;
        bool cursor;
        int points; // 0: not navigating
        S32 pilot;  // -1: no "IPNE"
        std::vector<U32> items;
    } cases[] = {
        {"no cursor, idle", false, 0, -1, {MENU_GOTO_NAV}},
        {"cursor, idle", true, 0, -1, {MENU_GOTO_NAV, MENU_GOTO_POS}},
        {"GoTo, no pilot item", false, 1, -1, {MENU_GOTO_NAV, MENU_GOTO_CANCEL_NAV, MENU_GOTO_RESET_XTE}},
        {"route, pilot connected", false, 2, 1, {MENU_GOTO_NAV, MENU_GOTO_RESET_XTE, MENU_GOTO_SKIP_NEXT_WPT}},
        {"route, pilot off", false, 2, 0,
         {MENU_GOTO_NAV, MENU_GOTO_CANCEL_NAV, MENU_GOTO_RESET_XTE, MENU_GOTO_SKIP_NEXT_WPT}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        T_NAV_vEndNavigationNow();
        // Each case starts with no FCID_IPNE; only cases with pilot ≥ 0 write it.
        H_DATABASE_vDeleteEntry(FCID_IPNE);
        if (c.pilot >= 0)
            H_DATABASE_bUpdateValueBoolean(FCID_IPNE, c.pilot, P_NORMAL);
        if (c.points)
            GoToRoute(Points(c.points));
        Cursor(c.cursor);
        // Puts the cursor position at (9000, 9000).
        H_DATABASE_bUpdateValueS32(FCID_ICLN, 9000, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID_ICLT, 9000, P_NORMAL);
        // Drains and clears the menu so only this key press's messages are read.
        Menu();
        T_NAV_vClearGoToMenu();
        T_NAV_vHandleGoToKey();
        Seen seen = Menu();
        // Items come in this order: MENU_GOTO_NAV, MENU_GOTO_POS with the cursor on, CANCEL_NAV
        // while navigating unless FCID_IPNE is 1, then RESET_XTE and, for routes, SKIP_NEXT_WPT.
        EXPECT_EQ(seen.floating, c.items);
        EXPECT_EQ(seen.floatingOpened, 1);
        EXPECT_TRUE(T_NAV_bGoToMenuOpen());
    }
}

TEST_F(NavGoToMenuTest, GoToAgainInTheMenuNavigatesToTheCursor)
{
    Cursor(true);
    H_DATABASE_bUpdateValueS32(FCID_ICLN, 9000, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID_ICLT, 9000, P_NORMAL);
    // No cursor waypoint exists, so the second GOTO has to make one.
    H_DATABASE_vDeleteEntry(FCID_ICWP);
    // The first press opens the GoTo menu.
    T_NAV_vHandleGoToKey();
    ASSERT_TRUE(T_NAV_bGoToMenuOpen());
    Took(SEMA_KEYCLICK_GOOD);
    // Pressing again while the menu is open and the cursor is on goes to the cursor. A temporary
    // waypoint at x 9000 becomes the destination and FCID_ICWP.
    T_NAV_vHandleGoToKey();
    EXPECT_TRUE(Took(SEMA_KEYCLICK_GOOD));
    ASSERT_EQ(Active().nCount, 2u);
    U16 made = Active().anWaypoint[1];
    EXPECT_EQ(T_NAV_pGetWaypoint(made)->u8Status, WPT_STATUS_TEMPORARY);
    EXPECT_EQ(T_NAV_pGetWaypoint(made)->pt.x, 9000);
    EXPECT_EQ(Item(FCID_ICWP), made);

    T_NAV_vEndNavigationNow();
    EXPECT_EQ(T_NAV_pGetWaypoint(made)->u8Status, WPT_STATUS_FREE) << "temporary destination goes at the end";
    EXPECT_EQ(Item(FCID_ICWP), NAV_ID_NONE) << "and the cursor lets go of it";
    // Clearing the menu and then pressing opens it again.
    T_NAV_vClearGoToMenu();
    T_NAV_vHandleGoToKey();
    Cursor(false);
    Took(SEMA_KEYCLICK_BAD);
    // With the menu open but the cursor off, the second press is refused.
    T_NAV_vHandleGoToKey();
    EXPECT_TRUE(Took(SEMA_KEYCLICK_BAD)) << "menu open, cursor off";
    EXPECT_EQ(Active().nCount, 0u);
}

// The task's key dispatch: a GOTO press reaches the same handler; a release or
// another key does nothing.
TEST_F(NavGoToMenuTest, TheTaskKeyDispatchHandsGotoPressesToTheRoute)
{
    // Builds a key message on the stack and passes its header to the task's dispatcher.
    auto key = [](U32 k, KEY_STATE state) {
        MSG_KEY_CHANGE m = {};
        m.header.Cmd = CMD_ID_KEY_CHANGE;
        m.key = k;
        m.state = state;
        T_NAV_vHandleKeys(&m.header.msghdr);
    };
    // A GOTO release and a MARK press leave the menu closed.
    key(KEY_GOTO, KEY_UP);
    key(KEY_MARK, KEY_DOWN);
    EXPECT_FALSE(T_NAV_bGoToMenuOpen());
    key(KEY_GOTO, KEY_DOWN);
    EXPECT_TRUE(T_NAV_bGoToMenuOpen());
}

TEST_F(NavGoToMenuTest, GoToKeyRefusedWithoutFixOrDuringMob)
{
    // Removing the longitude alone is enough to count as no fix.
    H_DATABASE_vDeleteEntry(FCID_ILON);
    T_NAV_vHandleGoToKey();
    EXPECT_TRUE(Took(SEMA_KEYCLICK_BAD));
    EXPECT_EQ(g_routeStandins.errors.back(), "GPS Fix required for this operation");
    Boat(0, 0);
    g_routeStandins.mobWaypoint = Add(Wpt("MOB", 5, 5, false, WPT_STATUS_MOB));
    T_NAV_vHandleGoToKey();
    EXPECT_TRUE(Took(SEMA_KEYCLICK_BAD));
    EXPECT_EQ(g_routeStandins.notes.back(), "MOB navigation is in progress");
    EXPECT_FALSE(T_NAV_bGoToMenuOpen());
}

// The points of the active route after its origin.
std::vector<U16> Legs(const NAV_ACTIVE_ROUTE& r)
{
    // Entries from index 1 up to nCount: the points after the origin.
    return std::vector<U16>(r.anWaypoint + 1, r.anWaypoint + r.nCount);
}

TEST_F(NavRouteTest, TravelRouteForwardOrReversedFromAPoint)
{
    std::vector<U16> p = Points(4);
    // The stored route TRIP holds P0..P3.
    U16 slot = AddRoute(Rte("TRIP", p));
    ASSERT_NE(slot, NAV_ID_NONE);
    struct Case {
        bool reverse;
        U16 start;
        std::vector<U16> legs;
        const char* note;
    } cases[] = {
        {false, 0, {p[0], p[1], p[2], p[3]}, "Navigation begun along route TRIP"},
        {false, 3, {p[2], p[3]}, "Navigation begun along route TRIP"},
        {true, 0, {p[3], p[2], p[1], p[0]}, "Navigation begun along route TRIP in reverse"},
        {true, 1, {p[3], p[2], p[1], p[0]}, "Navigation begun along route TRIP in reverse"},
        {true, 3, {p[2], p[1], p[0]}, "Navigation begun along route TRIP in reverse"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "reverse " << c.reverse << " from " << c.start);
        POINT start{300, 400};
        // The start index picks where the legs begin. Forward from 3 begins at p[2]. Reverse from
        // 0 or from 1 covers all four points starting at p[3], and reverse from 3 begins at p[2].
        T_NAV_vTravelRoute(T_NAV_pGetRoute(slot), slot, c.start, c.reverse, &start);
        EXPECT_EQ(Legs(Active()), c.legs);
        // The origin is made at the given start point (300, 400).
        EXPECT_EQ(T_NAV_pGetWaypoint(Active().anWaypoint[0])->pt.x, 300) << "starts where it was told";
        EXPECT_STREQ(Active().sName, "TRIP");
        EXPECT_EQ(Item(FCID_INIP), 1u);
        EXPECT_EQ(Item(FCID_IDWP), c.legs[0]);
        // FCID_CCRT names the stored route slot being travelled.
        EXPECT_EQ(Item(FCID_CCRT), slot);
        EXPECT_EQ(g_routeStandins.notes.back(), c.note);
    }
    // An unknown start (a zero coordinate) starts from the boat.
    Boat(7000, 9000);
    // x is zero, so the start counts as unknown and the boat's (7000, 9000) is used instead.
    POINT unknown{0, 400};
    T_NAV_vTravelRoute(T_NAV_pGetRoute(slot), slot, 0, FALSE, &unknown);
    EXPECT_EQ(T_NAV_pGetWaypoint(Active().anWaypoint[0])->pt.x, 7000);
    EXPECT_EQ(Legs(Active()), p);
}

TEST_F(NavRouteTest, TravelRouteStopsAtTheFirstPointRefused)
{
    std::vector<U16> p = Points(3);
    // 0xfff0 at index 2 is an entry the travel refuses.
    ROUTE r = Rte("GAP", {p[0], p[1], 0xfff0, p[2]});
    POINT start{300, 400};
    // NAV_ID_NONE as the slot: a route record that is not from the store.
    T_NAV_vTravelRoute(&r, NAV_ID_NONE, 0, FALSE, &start);
    // Travel keeps the points before the refused one, and drops it and every point after it.
    EXPECT_EQ(Legs(Active()), (std::vector<U16>{p[0], p[1]}));
    // With no stored slot given, FCID_CCRT reads as −1 when cast to S32.
    EXPECT_EQ((S32)Item(FCID_CCRT), -1) << "no stored route named";
}

TEST_F(NavRouteTest, UnifiedNextSkipsThenTurnsRoundAtTheEnd)
{
    std::vector<U16> p = Points(3);
    U16 slot = AddRoute(Rte("LOOP", p));
    Boat(100, 100);
    POINT start{100, 100};
    // Forward travel of LOOP from the boat at (100, 100): legs p0, p1, p2.
    T_NAV_vTravelRoute(T_NAV_pGetRoute(slot), slot, 0, FALSE, &start);
    // On a leg before the last, next skips the destination p0; p0 itself stays stored.
    T_NAV_vUnifiedNextRouteWaypoint(slot);
    EXPECT_EQ(Legs(Active()), (std::vector<U16>{p[1], p[2]})) << "an earlier leg skips its destination";
    EXPECT_EQ(Item(FCID_INIP), 1u);
    EXPECT_EQ(Item(FCID_IDWP), p[1]);
    EXPECT_EQ(T_NAV_pGetWaypoint(p[0])->u8Status, WPT_STATUS_STORED);

    T_NAV_vUnifiedNextRouteWaypoint(slot);
    EXPECT_EQ(Legs(Active()), (std::vector<U16>{p[2]}));
    // At the last point, next turns round into reverse travel from p1, so p2 is not visited again,
    // and the reverse note is given.
    T_NAV_vUnifiedNextRouteWaypoint(slot);
    EXPECT_EQ(Legs(Active()), (std::vector<U16>{p[1], p[0]})) << "the last point is not visited twice";
    EXPECT_EQ(g_routeStandins.notes.back(), "Navigation begun along route LOOP in reverse");
    EXPECT_EQ(Item(FCID_CCRT), slot);

    // Two more calls: the first skips p1 on the way back, and the second turns round at p0 into
    // forward travel from p1.
    T_NAV_vUnifiedNextRouteWaypoint(slot);
    T_NAV_vUnifiedNextRouteWaypoint(slot);
    EXPECT_EQ(Legs(Active()), (std::vector<U16>{p[1], p[2]})) << "and back again, forward";
    EXPECT_EQ(g_routeStandins.notes.back(), "Navigation begun along route LOOP");

    T_NAV_vEndNavigationNow();
    // While idle, the call does nothing.
    T_NAV_vUnifiedNextRouteWaypoint(slot);
    EXPECT_EQ(Active().nCount, 0u) << "nothing while not navigating";
}

TEST_F(NavRouteTest, HotGoToOfTheCursorOrLastWaypoint)
{
    struct Case {
        const char* what;
        void (*action)(void);
        FOURCHARID item;
        bool present;
    } cases[] = {
        {"cursor", T_NAV_vGoToCursorWaypoint, FCID_ICWP, true},
        {"last made", T_NAV_vGoToLastWaypoint, FCID_CLWC, true},
        {"no cursor waypoint", T_NAV_vGoToCursorWaypoint, FCID_ICWP, false},
        {"none made", T_NAV_vGoToLastWaypoint, FCID_CLWC, false},
    };
    U16 a = Point(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        T_NAV_vEndNavigationNow();
        // Both source items are removed so only the case's own item can supply a waypoint.
        H_DATABASE_vDeleteEntry(FCID_ICWP);
        H_DATABASE_vDeleteEntry(FCID_CLWC);
        if (c.present)
            H_DATABASE_bUpdateValueU32(c.item, a, P_NORMAL);
        Took(SEMA_KEYCLICK_GOOD);
        Took(SEMA_KEYCLICK_BAD);
        Took(SEMA_VIEW_UPDATE);
        // With the item present, a two-entry route to a starts; without it, the call gives a bad
        // keyclick.
        c.action();
        EXPECT_EQ(Active().nCount, c.present ? 2u : 0u);
        EXPECT_EQ(Took(SEMA_KEYCLICK_BAD), !c.present);
        // A good keyclick and a view update come in every case here, the refused ones included.
        EXPECT_TRUE(Took(SEMA_KEYCLICK_GOOD));
        EXPECT_TRUE(Took(SEMA_VIEW_UPDATE));
    }
}

TEST_F(NavRouteTest, NavDataOpensThePointListUnlessMobOrEmpty)
{
    // With no waypoints stored, the list is not opened.
    T_NAV_vHandleGoTo_NavData();
    EXPECT_TRUE(Took(SEMA_KEYCLICK_BAD));
    EXPECT_EQ(g_routeStandins.errors.back(), "No Saved Waypoints Available");
    EXPECT_EQ(g_routeStandins.pointListOpened, 0);

    U16 a = Point(1);
    T_NAV_vHandleGoTo_NavData();
    EXPECT_TRUE(Took(SEMA_KEYCLICK_GOOD));
    EXPECT_EQ(g_routeStandins.pointListOpened, 1);
    // The list opens with this title and with T_NAV_vGoToPoint as the callback, and offers both
    // route ends.
    EXPECT_EQ(g_routeStandins.pointListTitle, "Select Point to Go To");
    EXPECT_EQ(g_routeStandins.pointListCallback, T_NAV_vGoToPoint);
    EXPECT_TRUE(g_routeStandins.pointListStartEnd) << "both ends listed, so the choice says which way";

    g_routeStandins.pointListOpens = FALSE;
    T_NAV_vHandleGoTo_NavData();
    EXPECT_TRUE(Took(SEMA_KEYCLICK_BAD)) << "a list that cannot open";

    // During MOB the request is refused before the list is tried, so the count stays at 2.
    g_routeStandins.mobWaypoint = Add(Wpt("MOB", 5, 5, false, WPT_STATUS_MOB));
    T_NAV_vHandleGoTo_NavData();
    EXPECT_TRUE(Took(SEMA_KEYCLICK_BAD));
    EXPECT_EQ(g_routeStandins.notes.back(), "MOB navigation is in progress");
    EXPECT_EQ(g_routeStandins.pointListOpened, 2);
    (void)a;
}

TEST_F(NavRouteTest, PointChosenFromTheListIsGoneTo)
{
    U16 a = Point(1);
    ST_POINT_TYPE_INDEX e = {};
    e.nType = TWR_POINT_TYPE_WPT;
    e.nIndex = a;
    // A waypoint entry starts a GoTo to that waypoint.
    T_NAV_vGoToPoint(&e);
    EXPECT_EQ(Legs(Active()), std::vector<U16>{a});
    EXPECT_TRUE(Took(SEMA_KEYCLICK_GOOD));
    EXPECT_TRUE(Took(SEMA_VIEW_UPDATE));

    e.nType = TWR_POINT_TYPE_ROUTE;
    e.nIndex = 4;
    e.nRouteStartEnd = 2;
    T_NAV_vGoToPoint(&e);
    e.nRouteStartEnd = 1;
    T_NAV_vGoToPoint(&e);
    EXPECT_EQ(g_routeStandins.travels, (std::vector<std::vector<U32>>{{4, 0, FALSE}, {4, 0, TRUE}}));

    // Type 7 is neither a waypoint nor a route entry; it is refused with a bad keyclick and still
    // updates the view.
    e.nType = 7;
    T_NAV_vGoToPoint(&e);
    EXPECT_TRUE(Took(SEMA_KEYCLICK_BAD));
    EXPECT_TRUE(Took(SEMA_VIEW_UPDATE));
}

// GOTO with the cursor on a waypoint that stored routes use: the "GoTo Menu"
// info menu with the items that fit, titled with the route when only one.
TEST_F(NavGoToMenuTest, GoToKeyOnARouteWaypointOpensTheGoToInfoMenu)
{
    std::vector<U16> p = Points(3);
    // Three routes through p[1], oldest first; the lookup lists them newest
    // first. Only ALPHA goes through p[0].
    U16 older = AddRoute(Rte("OLDER", {p[1], p[2]}, 1400000000));
    U16 alpha = AddRoute(Rte("ALPHA", p, 1500000000));
    U16 newer = AddRoute(Rte("NEWER", {p[1], p[2]}, 1550000000));
    struct Case {
        const char* what;
        U16 cursor;
        S32 travelled; // -1: not navigating
        std::vector<MENU_TEXT> shown;
        std::string title;
    } cases[] = {
        {"one route, idle", p[0], -1,
         {&GoTo_Position, &Forward_from_Point, &Reverse_from_Point, &Travel_Forward, &Travel_Reverse, &Nav_Data},
         "ALPHA"},
        {"one route, the travelled one", p[0], alpha,
         {&GoTo_Position, &Forward_from_Point, &Reverse_from_Point, &Nav_Data, &Cancel_Navigation, &Reset_XTE,
          &Skip_Next_Waypoint},
         "ALPHA"},
        {"one route, another travelled", p[0], newer,
         {&GoTo_Position, &Forward_from_Point, &Reverse_from_Point, &Travel_Forward, &Travel_Reverse, &Nav_Data,
          &Cancel_Navigation, &Reset_XTE, &Skip_Next_Waypoint},
         "ALPHA"},
        {"three routes, idle", p[1], -1, {&GoTo_Position, &Route0, &Route1, &Route2, &Nav_Data}, ""},
        {"three routes, the middle one travelled", p[1], alpha,
         {&GoTo_Position, &Route0, &Route1_Nav, &Route2, &Nav_Data, &Cancel_Navigation, &Reset_XTE,
          &Skip_Next_Waypoint},
         ""},
    };
    // The cursor is on at (9000, 9000); each case then puts FCID_ICWP on a point.
    Cursor(true);
    H_DATABASE_bUpdateValueS32(FCID_ICLN, 9000, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID_ICLT, 9000, P_NORMAL);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        T_NAV_vEndNavigationNow();
        if (c.travelled >= 0) {
            POINT start{300, 400};
            // Travelling ALPHA or NEWER sets which route counts as travelled.
            T_NAV_vTravelRoute(T_NAV_pGetRoute(c.travelled), (U16)c.travelled, 0, FALSE, &start);
        }
        H_DATABASE_bUpdateValueU32(FCID_ICWP, c.cursor, P_NORMAL);
        Menu();
        T_NAV_vClearGoToMenu();
        Took(SEMA_KEYCLICK_GOOD);
        Took(SEMA_VIEW_UPDATE);
        T_NAV_vHandleGoToKey();
        Seen seen = Menu();
        EXPECT_EQ(seen.info, &GoTo_Menu);
        // For p[1] the routes are listed newest first (NEWER, ALPHA, OLDER), so a travelled ALPHA
        // shows as Route1_Nav. Travel_Forward and Travel_Reverse are left out only when the
        // cursor's single route is the one being travelled.
        EXPECT_EQ(seen.shown, c.shown);
        // The title is the route name only when a single route is listed.
        EXPECT_EQ(seen.title, c.title);
        // The info menu opens instead of the floating menu.
        EXPECT_EQ(seen.floatingOpened, 0);
        EXPECT_FALSE(Took(SEMA_KEYCLICK_BAD));
        EXPECT_TRUE(Took(SEMA_KEYCLICK_GOOD));
        EXPECT_TRUE(Took(SEMA_VIEW_UPDATE));
    }
    // Reset XTE, from either menu, closes the menus.
    T_NAV_vResetXTE();
    // One CLEAR_MENU message closes whichever menu is open.
    EXPECT_EQ(Menu().cleared, 1);

    // A waypoint no stored route uses gets the plain "Go To" menu.
    T_NAV_vEndNavigationNow();
    // Point 9 belongs to no stored route.
    H_DATABASE_bUpdateValueU32(FCID_ICWP, Point(9), P_NORMAL);
    Menu();
    T_NAV_vHandleGoToKey();
    Seen seen = Menu();
    EXPECT_EQ(seen.info, nullptr);
    EXPECT_EQ(seen.floatingOpened, 1);
    (void)older;
}

// Ending the travel of a route that is an entry of the routes under the
// cursor makes that entry again on the cursor's pane.
TEST_F(NavGoToMenuTest, EndRemakesTheTravelledRoutesEntryUnderTheCursor)
{
    std::vector<U16> p = Points(2);
    // Two routes through the same points, ONE older than TWO.
    U16 first = AddRoute(Rte("ONE", p, 1400000000));
    U16 second = AddRoute(Rte("TWO", p, 1500000000));
    struct Case {
        const char* what;
        S32 view, split;
        bool cursorWaypoint;
        U16 travelled;
        std::vector<std::vector<U32>> entries;
    } cases[] = {
        {"split pane", CHART_PLUS_CHART_VIEW_PRIORITY, SPLIT_LEFT_WINDOW, true, first,
         {{0, CHART_PLUS_CHART_VIEW_PRIORITY, SPLIT_LEFT_WINDOW, 1},
          {1, CHART_PLUS_CHART_VIEW_PRIORITY, SPLIT_LEFT_WINDOW, 1, first}}},
        {"chart view is always full", CHART_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW, true, second,
         {{0, CHART_VIEW_PRIORITY, SPLIT_FULL_WINDOW, 0}, {1, CHART_VIEW_PRIORITY, SPLIT_FULL_WINDOW, 0, second}}},
        {"no waypoint under the cursor", CHART_ICE_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW, false, first,
         {{0, CHART_ICE_VIEW_PRIORITY, SPLIT_FULL_WINDOW, 1}}},
    };
    Cursor(true);
    H_DATABASE_bUpdateValueS32(FCID_ICLN, 9000, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID_ICLT, 9000, P_NORMAL);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        H_DATABASE_bUpdateValueU32(FCID_ICWP, p[0], P_NORMAL);
        T_NAV_vClearGoToMenu();
        T_NAV_vHandleGoToKey(); // looks up the routes under the cursor
        POINT start{300, 400};
        T_NAV_vTravelRoute(T_NAV_pGetRoute(c.travelled), c.travelled, 0, FALSE, &start);
        // The cursor's pane at the end: its view and split.
        H_DATABASE_bUpdateValueS32(FCID_CVEW, c.view, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID_CVAS, c.split, P_NORMAL);
        // Without a cursor waypoint, only the record that leads with 0 is made.
        if (!c.cursorWaypoint)
            H_DATABASE_vDeleteEntry(FCID_ICWP);
        g_routeStandins.routeEntries.clear();
        // Count of Reverse-entry removals before this end.
        int reverse = g_routeStandins.reverseRemoved;
        T_NAV_vEndNavigationNow();
        EXPECT_EQ(g_routeStandins.routeEntries, c.entries);
        EXPECT_EQ(g_routeStandins.reverseRemoved, reverse + 1) << "the Reverse entries go at every end";
    }
    // A GoTo is no stored route: nothing to make again.
    g_routeStandins.routeEntries.clear();
    // A GoTo ends without making any record.
    ASSERT_TRUE(T_NAV_bWaypointToCurrentRoute(p[1]));
    T_NAV_vEndNavigationNow();
    EXPECT_TRUE(g_routeStandins.routeEntries.empty());
}

// Cancel and skip close the open menu first; cancel leaves the express menu.
TEST_F(NavRouteTest, CancelAndSkipCloseOpenMenus)
{
    struct Case {
        const char* what;
        void (*action)(void);
        ACTIVE_MENU open, after;
    } cases[] = {
        {"cancel", T_NAV_vCancelNavigation, FLOATING_MENU, NO_MENU},
        {"cancel", T_NAV_vCancelNavigation, INFO_MENU, NO_MENU},
        {"cancel", T_NAV_vCancelNavigation, EXPRESS_MENU, EXPRESS_MENU},
        {"skip", T_NAV_vSkipNextWaypoint, INFO_MENU, NO_MENU},
        {"skip", T_NAV_vSkipNextWaypoint, EXPRESS_MENU, NO_MENU},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.what << " from menu " << c.open);
        T_NAV_vEndNavigationNow();
        ASSERT_TRUE(T_NAV_bWaypointToCurrentRoute(Point(1)));
        // The open menu is set directly in the menu module's state.
        tmenu::s_menu.activeMenu = c.open;
        c.action();
        EXPECT_EQ(T_MENU_eActiveMenu(), c.after);
        EXPECT_EQ(Active().nCount, 0u) << "either ends this single leg";
        // Menu state is reset so the next case starts with no menu open.
        tmenu::ResetState();
    }
}

// The chart's auto-zoom comes back 5 s after any way navigation ends.
TEST_F(NavRouteTest, AutoZoomRestoreTimerRestartsAfterEveryEnd)
{
    struct Case {
        const char* what;
        void (*end)(void);
    } cases[] = {
        {"arrival", [] { T_NAV_vOnArrival(nullptr); }},
        {"skip at the last leg", T_NAV_vSkipCurrentRouteWaypoint},
        {"cancel", T_NAV_vCancelNavigation},
        {"stop", [] { T_NAV_vStopNavigating(FALSE, nullptr); }},
        {"stop, asking", [] { T_NAV_vStopNavigating(TRUE, nullptr); }},
    };
    // A manual clock keeps the timer from running down between the restart and the reading.
    L_CLOCK_UseManualClock(TRUE);
    TIMER_INFO* t = L_TIMER_Allocate();
    g_routeStandins.task.pClkAutoZoom = t;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(T_NAV_bWaypointToCurrentRoute(Point(1)));
        // The timer is stopped before each end, so the 5000 ms read afterwards was set by that
        // end.
        L_TIMER_Stop(t);
        c.end();
        EXPECT_EQ(Active().nCount, 0u);
        EXPECT_EQ(L_TIMER_GetRemaining(t), 5000u);
    }
    L_TIMER_Stop(t);
    std::vector<U16> p = Points(2);
    // Starting a travel also leaves the timer restarted at 5000 ms.
    T_NAV_vTravelRoute(T_NAV_pGetRoute(AddRoute(Rte("TRIP", p))), 0, 0, FALSE, nullptr);
    EXPECT_EQ(L_TIMER_GetRemaining(t), 5000u) << "a new travel ends the old navigation";
    L_TIMER_Stop(t);
    // The timer is released and the real clock restored for later tests.
    L_TIMER_Release(t);
    L_CLOCK_UseManualClock(FALSE);
}

// A travelled stored route keeps its own date; saving it back keeps it too.
// A GoTo is stamped with the start time.
TEST_F(NavRouteTest, TravelledRouteKeepsItsStoredDate)
{
    const U32 stored = 1500000000, now = 1600000000;
    // FCID_IDTM supplies the current time used to stamp a GoTo.
    H_DATABASE_bUpdateValueU32(FCID_IDTM, now, P_NORMAL);
    std::vector<U16> p = Points(2);
    U16 slot = AddRoute(Rte("TRIP", p, stored));
    ASSERT_TRUE(T_NAV_bWaypointToCurrentRoute(p[0]));
    EXPECT_EQ(Active().u32DateTime, now);

    GoToRoute(p);
    // Both GoToRoute and travel keep the stored date.
    EXPECT_EQ(Active().u32DateTime, stored);
    POINT start{300, 400};
    T_NAV_vTravelRoute(T_NAV_pGetRoute(slot), slot, 0, FALSE, &start);
    EXPECT_EQ(Active().u32DateTime, stored);

    // Changed by a GoTo and saved back in place of the stored route.
    ASSERT_TRUE(T_NAV_bWaypointToCurrentRoute(Point(5)));
    T_NAV_vSaveChangedRouteAndEndNav(TRUE, nullptr, slot, FALSE);
    ASSERT_TRUE(QuestionOpen());
    AnswerQuestion(true);
    EXPECT_EQ(T_NAV_pGetRoute(slot)->nCount, 0u) << "the old record is replaced";
    int found = 0;
    for (U32 r = 0; r < NAV_MAX_ROUTES; r++) {
        const ROUTE* saved = T_NAV_pGetRoute(r);
        if (saved->nCount == 3 && strcmp(saved->sName, "TRIP") == 0) {
            found++;
            // The replacement keeps the date of the route it replaced.
            EXPECT_EQ(saved->u32DateTime, stored);
        }
    }
    EXPECT_EQ(found, 1);
}

// The start of a route is remembered as "BEGIN" until the route's end
// clears it, and never names a slot that was given back.
TEST_F(NavRouteTest, StartIsRememberedAsBegin)
{
    // The expected stored depth of 1235 is 12.345 × 100, rounded.
    H_DATABASE_bUpdateValueFloat(FCID_IDEP, 12.345f, P_NORMAL);
    Boat(700, 800);
    U16 a = Point(1), b = Point(2);
    ASSERT_TRUE(T_NAV_bWaypointToCurrentRoute(a));
    S16 slot = -2;
    // The -2 is overwritten by the call.
    const WAYPOINT* begin = T_NAV_ROUTE_pStartWaypoint(&slot);
    // The remembered start slot is the route's origin, and its record is named BEGIN.
    EXPECT_EQ(slot, (S16)Active().anWaypoint[0]);
    EXPECT_STREQ(begin->sName, "BEGIN");
    EXPECT_EQ(begin->u8Status, WPT_STATUS_TEMPORARY);
    EXPECT_EQ(begin->u8Icon, 23);
    EXPECT_EQ(begin->pt.x, 700);
    EXPECT_EQ(begin->pt.y, 800);
    EXPECT_EQ(begin->u16Depth, 1235);

    Boat(0, 0);
    ASSERT_TRUE(T_NAV_bWaypointToCurrentRoute(b));
    // Stopping with a completion forgets the start, so the slot becomes −1.
    T_NAV_vStopNavigating(FALSE, Completed);
    T_NAV_ROUTE_pStartWaypoint(&slot);
    EXPECT_EQ(slot, -1) << "an end with a completion lets the start go";

    // A stored waypoint at the boat is the start; deleting it forgets it.
    U16 here = AddLinked(Wpt("HERE", 0, 0));
    ASSERT_TRUE(T_NAV_bWaypointToCurrentRoute(a));
    T_NAV_ROUTE_pStartWaypoint(&slot);
    EXPECT_EQ(slot, (S16)here);
    // Cancelling a single leg keeps the stored start.
    T_NAV_vCancelNavigation();
    EXPECT_EQ(T_NAV_pGetWaypoint(here)->u8Status, WPT_STATUS_STORED) << "a stored start is never deleted";
    ASSERT_TRUE(T_NAV_bWaypointToCurrentRoute(a));
    T_NAV_ROUTE_pStartWaypoint(&slot);
    EXPECT_EQ(slot, (S16)here);
    T_NAV_vEndNavigationNow();
    // Deleting the waypoint sets the remembered slot to −1.
    T_NAV_bDeleteWaypoint(here, TRUE);
    T_NAV_ROUTE_pStartWaypoint(&slot);
    EXPECT_EQ(slot, -1);
}

} // namespace
