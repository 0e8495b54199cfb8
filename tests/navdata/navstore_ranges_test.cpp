// Range statistics and reorganisation; start-up and bulk deletion.
#include "navstore_fixture.h"

#include "core/h_items.h"
#include "navdata/u_nav_track.h"

namespace {

using RangeTest = NavStoreTest;

// A waypoint saved at 109 counts as not shared (the last Wpt argument) while 100 is shared; the
// test expects the reorganising pass to move the not-shared one to slot 2998, rewrite every route
// reference to it, drop its old file, and keep all of that after a restart.
TEST_F(RangeTest, ReorganisationMovesNotSharedWaypointAndItsReferencesAcrossRestart)
{
    // Shared up to 100, not-shared from 109: the gap of 9 is too small.
    WAYPOINT s = Wpt("SHARED", 1, 1);
    ASSERT_TRUE(T_NAV_vSaveWaypoint(100, &s, FALSE, FALSE));
    WAYPOINT l = Wpt("LOCKED", 2, 2, true);
    ASSERT_TRUE(T_NAV_vSaveWaypoint(109, &l, FALSE, FALSE));
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), 100));
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), 109));
    // Route 30 names 109 twice so that both occurrences must be rewritten by the move, while its
    // first point 100 must stay untouched.
    ROUTE r = Rte("VIA", {100, 109, 109}, 5, true);
    ASSERT_TRUE(T_NAV_vRouteStore(30, &r, FALSE, FALSE));
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), NAV_ID_ROUTE_BASE + 30));
    // With TRUE the pass only measures: the marks read back as 100 and 109 just below, so nothing
    // has moved yet.
    T_NAV_TWR_vStatisticWaypointStore(TRUE);
    ASSERT_EQ(T_NAV_s16GetMaxShareWaypointIndex(), 100);
    ASSERT_EQ(T_NAV_s16GetMinLockWaypointIndex(), 109);

    // With FALSE the pass reorganises because 109 - 100 = 9 is not enough room: slot 109 becomes
    // free, its file goes, and the record lands in the top slot 2998, which widens the gap between
    // the marks past 9.
    T_NAV_TWR_vStatisticWaypointStore(FALSE);
    EXPECT_EQ(T_NAV_pGetWaypoint(109)->u8Status, WPT_STATUS_FREE);
    EXPECT_FALSE(Exists(Path("wpts", 109)));
    EXPECT_STREQ(T_NAV_pGetWaypoint(2998)->sName, "LOCKED");
    EXPECT_EQ(T_NAV_pGetRoute(30)->anWaypoint[1], 2998);
    EXPECT_EQ(T_NAV_pGetRoute(30)->anWaypoint[2], 2998);
    EXPECT_EQ(T_NAV_pGetRoute(30)->anWaypoint[0], 100);
    EXPECT_GT(T_NAV_s16GetMinLockWaypointIndex() - T_NAV_s16GetMaxShareWaypointIndex(), 9);
    // The separator is expected strictly between the highest shared slot and the moved record, so
    // searches from either side stop short of each other.
    S16 sep = T_NAV_s16GetSeperateWaypointIndex();
    EXPECT_GT(sep, 100);
    EXPECT_LT(sep, 2998);

    // The group link was moved from 109 to 2998 along with the record; the checks after the
    // restart show the start-up finds the waypoint held by a group at its new slot and by none at
    // the old one.
    Restart();
    EXPECT_STREQ(T_NAV_pGetWaypoint(2998)->sName, "LOCKED") << "kept by its group after the move";
    EXPECT_EQ(T_NAV_pGetWaypoint(2998)->u8Status, WPT_STATUS_STORED);
    EXPECT_EQ(T_NAV_pGetRoute(30)->anWaypoint[1], 2998);
    EXPECT_TRUE(T_NAV_GROUP_DATA_bIsInAnyGroup(2998));
    EXPECT_FALSE(T_NAV_GROUP_DATA_bIsInAnyGroup(109));
}

// With the top full of not-shared waypoints there is no room to move them up, so the pass is
// expected to move the highest shared waypoint, at 50, down into slot 2, the lowest free one; slot
// 10 stays, and the gap becomes 52 - 10 = 42.
TEST_F(RangeTest, FullTopMovesHighestSharedWaypointDown)
{
    // Slots 2..9 free; shared at 10 and 50; every slot from 52 to 2998 not
    // shared. Only the table (no files) is needed for the move decision.
    for (U32 s = 52; s <= 2998; s++)
        Poke(s, Wpt("L", 0, 0, true));
    Poke(10, Wpt("S10", 0, 0));
    Poke(50, Wpt("S50", 0, 0));
    T_NAV_TWR_vStatisticWaypointStore(FALSE);
    EXPECT_STREQ(T_NAV_pGetWaypoint(2)->sName, "S50");
    EXPECT_EQ(T_NAV_pGetWaypoint(50)->u8Status, WPT_STATUS_FREE);
    EXPECT_EQ(T_NAV_pGetWaypoint(10)->u8Status, WPT_STATUS_STORED);
    EXPECT_GT(T_NAV_s16GetMinLockWaypointIndex() - T_NAV_s16GetMaxShareWaypointIndex(), 9);
    // Adds on both sides now find room without crossing the separator.
    S16 sep = T_NAV_s16GetSeperateWaypointIndex();
    // A man-overboard waypoint is added on the shared side and is expected below the separator.
    U16 mob = Add(Wpt("MOB", 0, 0, false, WPT_STATUS_MOB));
    ASSERT_NE(mob, NAV_ID_NONE);
    EXPECT_LT(mob, sep);
}

// Value-initialised records overwrite slots 0, 1 and 2999, leaving no shared slot, so the highest
// shared mark reads -1 and the not-shared waypoints at 5 and 6 are expected to stay where they
// are.
TEST_F(RangeTest, OnlyNotSharedItemsAreLeftAlone)
{
    Poke(0, WAYPOINT{});
    Poke(1, WAYPOINT{});
    Poke(2999, WAYPOINT{});
    Poke(5, Wpt("A", 0, 0, true));
    Poke(6, Wpt("B", 0, 0, true));
    T_NAV_TWR_vStatisticWaypointStore(FALSE);
    EXPECT_EQ(T_NAV_s16GetMaxShareWaypointIndex(), -1);
    EXPECT_STREQ(T_NAV_pGetWaypoint(5)->sName, "A");
    EXPECT_STREQ(T_NAV_pGetWaypoint(6)->sName, "B");
}

// Shared routes fill 0 to 10 and the not-shared route sits at 12, a gap of 1; the pass is expected
// to move it to 49, the top route slot, taking its file and its group link along and freeing slot
// 12.
TEST_F(RangeTest, RouteReorganisationMovesNotSharedRouteToTop)
{
    for (U32 r = 0; r <= 10; r++) {
        ROUTE rt = Rte("S", {}, 100 + r);
        ASSERT_TRUE(T_NAV_vRouteStore(r, &rt, FALSE, FALSE));
    }
    ROUTE ns = Rte("L", {}, 7, true);
    ASSERT_TRUE(T_NAV_vRouteStore(12, &ns, FALSE, FALSE));
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), NAV_ID_ROUTE_BASE + 12));
    T_NAV_TWR_vStatisticRouteStore(FALSE);
    EXPECT_STREQ(T_NAV_pGetRoute(49)->sName, "L");
    EXPECT_FALSE(T_NAV_bRouteUsed(T_NAV_pGetRoute(12)));
    EXPECT_FALSE(Exists(Path("routes", 12)));
    EXPECT_TRUE(Exists(Path("routes", 49)));
    EXPECT_EQ(T_NAV_s16GetMinLockRouteIndex(), 49);
    EXPECT_TRUE(T_NAV_GROUP_DATA_bIsInAnyGroup(NAV_ID_ROUTE_BASE + 49)) << "the group follows the moved route";
}

// For a shared route whose points are not shared, the pass is expected to swap each such point for
// a shared copy, keep already shared points as they are, delete an original that no route uses any
// more, and keep one that another route still names.
TEST_F(RangeTest, SharedRouteGetsSharedCopiesOfItsWaypoints)
{
    U16 a = AddLinked(Wpt("A", 1, 1, true));
    U16 b = AddLinked(Wpt("B", 2, 2, true));
    U16 c = AddLinked(Wpt("C", 3, 3));
    ROUTE keep = Rte("KEEP", {b}, 3, true); // another route still uses b
    // Not-shared routes are placed from the top, so KEEP gets 49; the shared MIX is placed from
    // the bottom and gets slot 0.
    ASSERT_EQ(T_NAV_u16RouteAdd(&keep), 49);
    ROUTE r = Rte("MIX", {a, b, c}, 9);
    ASSERT_EQ(T_NAV_u16RouteAdd(&r), 0);
    T_NAV_TWR_vStatisticRouteStore(FALSE);
    const ROUTE* got = T_NAV_pGetRoute(0);
    for (U32 i = 0; i < 3; i++) {
        const WAYPOINT* w = T_NAV_pGetWaypoint(got->anWaypoint[i]);
        EXPECT_EQ(w->bWpNotShared, 0) << i;
        EXPECT_EQ(w->u8Status, WPT_STATUS_STORED) << i;
    }
    EXPECT_STREQ(T_NAV_pGetWaypoint(got->anWaypoint[0])->sName, "A");
    EXPECT_EQ(got->anWaypoint[2], c) << "already shared: unchanged";
    EXPECT_EQ(T_NAV_pGetWaypoint(a)->u8Status, WPT_STATUS_FREE) << "replaced and unused: deleted";
    EXPECT_FALSE(Exists(Path("wpts", a)));
    EXPECT_EQ(T_NAV_pGetWaypoint(b)->u8Status, WPT_STATUS_STORED) << "still a point of another route";
    EXPECT_TRUE(Exists(Path("routes", 0)));
}

// ---- start-up and bulk deletion ----

TEST_F(RangeTest, EmptyStart)
{
    // The root and its first body were allocated from the shared range.
    EXPECT_EQ(T_NAV_TWR_u16GetMaxUsedWaypoint(), 2);
    // A fresh store holds no waypoints, one visible group and a group total of 3.
    EXPECT_EQ(T_NAV_TWR_nGetWaypointCount(), 0);
    EXPECT_EQ(T_NAV_TWR_nGetGroupVisibleCount(), 1);
    EXPECT_EQ(T_NAV_TWR_nGetGroupTotalCount(), 3);
    U32 v = 0;
    // After the first start the item CGRP is expected to hold 1 and SNDG the root's id.
    EXPECT_TRUE(H_DATABASE_bFetchU32(FCID_CGRP, &v, NULL, NULL));
    EXPECT_EQ(v, 1u);
    EXPECT_TRUE(H_DATABASE_bFetchU32(FCID_SNDG, &v, NULL, NULL));
    EXPECT_EQ(v, Root());
    // A second start finds the same root and builds nothing new.
    Restart();
    EXPECT_EQ(Root(), 0xC000);
    // The group total is unchanged after the restart, so the start-up built no second root.
    EXPECT_EQ(T_NAV_TWR_nGetGroupTotalCount(), 3);
    EXPECT_EQ(T_NAV_TWR_u16GetMaxUsedWaypoint(), 1) << "groups do not count at start";
}

// Counters for the two service hooks; they are globals because the hooks are captureless lambdas,
// which convert to plain function pointers.
int g_target = 0, g_cursor = 0;
TEST_F(RangeTest, DeleteAllLeavesOnlyANewRootAndNothingComesBack)
{
    // Each hook counts its calls; delete-all is expected to call the target-removal and
    // cursor-update hooks once each.
    T_NAV_SERVICES svc{};
    svc.pfnRemoveTargetNow = [] { g_target++; };
    svc.pfnUpdateCursorWaypoint = [](U16) { g_cursor++; };
    T_NAV_vSetServices(&svc);
    g_target = g_cursor = 0;
    U16 a = AddLinked(Wpt("A", 1, 1));
    U16 b = AddLinked(Wpt("B", 2, 2, true));
    GROUP_HEADER g{};
    g.u8Status = WPT_STATUS_GROUP_HEADER;
    g.u16ParentIndex = NAV_ID_NONE;
    g.u16FirstBodyIndex = NAV_ID_NONE;
    strcpy(g.sName, "FISH");
    U16 gid = T_NAV_GROUP_DATA_nNewGroup(&g);
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), gid));
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(gid, a));
    U16 r = AddRoute(Rte("R", {a, b}));
    T_NAV_GROUP_DATA_bAddLink(Root(), NAV_ID_ROUTE_BASE + r);
    // Static storage keeps the track buffer off the stack; the memset is needed because a static
    // object keeps its contents between runs.
    static TRACK t;
    memset(&t, 0, sizeof t);
    U_NAV_vAddTrackPoint(&t, POINT{0, 0}, 0, FALSE);
    U16 tr = T_NAV_nAddTrack(&t, 5, "T", FALSE);
    T_NAV_GROUP_DATA_bAddLink(Root(), TrackId(tr));
    // Hidden now so the delete-all can be seen to set the track's visibility back to shown.
    T_NAV_vSetTrackVisibility(tr, FALSE);
    // Items naming b and a, and SWID set to 12, give delete-all something to reset; SWID is
    // expected back at 0.
    H_DATABASE_bUpdateValueU32(FCID_ITWP, b, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_ICWP, a, P_NORMAL);
    H_DATABASE_bUpdateEverythingU32(FCID_SWID, 12, P_NORMAL, D_UNKNOWN, NULL, DB_NEVER_EXPIRES);

    T_NAV_vDeleteAllTracksWaypointsRoutes(FALSE);
    EXPECT_EQ(g_target, 1);
    EXPECT_EQ(g_cursor, 1);
    EXPECT_TRUE(T_NAV_bGetTrackVisibility(tr));
    U32 swid = 99;
    H_DATABASE_bFetchU32(FCID_SWID, &swid, NULL, NULL);
    EXPECT_EQ(swid, 0u);
    // Run both straight after delete-all and after a restart: equal results show the files went
    // too, leaving a fresh root named Home and nothing else.
    auto check = [&](const char* when) {
        EXPECT_EQ(T_NAV_TWR_nGetWaypointCount(), 0) << when;
        EXPECT_EQ(T_NAV_TWR_nGetGroupVisibleCount(), 1) << when;
        EXPECT_EQ(T_NAV_TWR_nGetGroupTotalCount(), 3) << when;
        EXPECT_FALSE(T_NAV_bRouteUsed(T_NAV_pGetRoute(r))) << when;
        EXPECT_EQ(T_NAV_pGetTrackHeader(tr)->u16Count, 0) << when;
        EXPECT_STREQ(T_NAV_pGetGroupSlot(Root())->header.sName, "Home") << when;
    };
    check("after delete-all");
    Restart();
    check("after restart");
}

// The only extra content is an empty group; after delete-all and a restart the counts match a
// fresh start, so the group's flash record went as well.
TEST_F(RangeTest, DeleteAllWithOnlyGroupsForgetsThemInFlashToo)
{
    GROUP_HEADER g{};
    g.u8Status = WPT_STATUS_GROUP_HEADER;
    g.u16FirstBodyIndex = NAV_ID_NONE;
    strcpy(g.sName, "EMPTY");
    U16 gid = T_NAV_GROUP_DATA_nNewGroup(&g);
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), gid));
    T_NAV_vDeleteAllTracksWaypointsRoutes(FALSE);
    Restart();
    EXPECT_EQ(T_NAV_TWR_nGetGroupVisibleCount(), 1);
    EXPECT_EQ(T_NAV_TWR_nGetGroupTotalCount(), 3);
}

// With CCST at 6 delete-all empties the waypoint table but the waypoint's file stays.
TEST_F(RangeTest, DeleteAllInPointOfSaleStateKeepsFlash)
{
    U16 a = AddLinked(Wpt("A", 1, 1));
    H_DATABASE_bUpdateValueU32(FCID_CCST, 6, P_NORMAL);
    T_NAV_vDeleteAllTracksWaypointsRoutes(FALSE);
    EXPECT_EQ(T_NAV_TWR_nGetWaypointCount(), 0);
    EXPECT_TRUE(Exists(Path("wpts", a)));
}

// This variant keeps waypoint a byte for byte and the group slots in memory, clears routes and
// tracks, removes every file, and zeroes SWID.
TEST_F(RangeTest, DeleteForKeepingDataOnTheNetworkKeepsSlotsInMemoryOnly)
{
    U16 a = AddLinked(Wpt("A", 1, 1));
    U16 r = AddRoute(Rte("R", {a}));
    // A zeroed heap track with a count of 2 but no points added, stored with an explicit date.
    TRACK* t = static_cast<TRACK*>(calloc(1, sizeof(TRACK)));
    t->sHeader.u16Count = 2;
    U16 k = T_NAV_nAddTrack(t, 1500000000, "T", FALSE);
    free(t);
    ASSERT_NE(NAV_ID_NONE, k);
    H_DATABASE_bUpdateValueU32(FCID_SWID, 7, P_NORMAL);
    const WAYPOINT kept = *T_NAV_pGetWaypoint(a);
    const U16 root = Root();

    T_NAV_vDeleteAllTracksWaypointsRoutesForKeepDataOnNetwork(FALSE);
    EXPECT_EQ(0, memcmp(&kept, T_NAV_pGetWaypoint(a), sizeof kept));
    EXPECT_NE(nullptr, T_NAV_pGetGroupSlot(root)) << "group slots stay in memory";
    EXPECT_FALSE(T_NAV_bRouteUsed(T_NAV_pGetRoute(r)));
    EXPECT_EQ(0, T_NAV_pGetTrackHeader(k)->u16Count);
    EXPECT_FALSE(Exists(Path("wpts", a)));
    EXPECT_FALSE(Exists(Path("wpts", NAV_u32GroupSlot(root))));
    EXPECT_FALSE(Exists(Path("routes", r)));
    EXPECT_FALSE(Exists(Path("tracks", k)));
    U32 swid = 1;
    BOOLEAN valid = FALSE;
    H_DATABASE_bFetchU32(FCID_SWID, &swid, &valid, NULL);
    EXPECT_EQ(0u, swid);
}

// RemoveDir deletes plain and dot files before the folder itself, and a second call on the now
// missing folder must return quietly.
TEST_F(RangeTest, RemoveDirDeletesItsFilesAndItself)
{
    std::string dir = root + "/gone";
    mkdir(dir.c_str(), 0777);
    Write(dir + "/1", {1});
    Write(dir + "/.x", {2});
    T_NAV_NVRAM_vRemoveDir(dir.c_str());
    EXPECT_FALSE(Exists(dir));
    T_NAV_NVRAM_vRemoveDir(dir.c_str()); // a missing folder is no error
}

} // namespace
