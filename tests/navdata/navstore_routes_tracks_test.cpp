// Routes, saved tracks and their appearance settings.
#include "navstore_fixture.h"

#include "core/h_items.h"
#include "navdata/u_nav_track.h"
#include "platform/p_ids.h"

namespace {

// Counts calls of the hook that drops the last saved route's menu entry.
int g_lastRouteMenu = 0;
void OnLastRouteMenu() { g_lastRouteMenu++; }

class RouteTest : public NavStoreTest {
protected:
    // Base set-up first, then the counter is reset and the hook installed, because the global
    // counter outlives each test.
    void SetUp() override
    {
        NavStoreTest::SetUp();
        g_lastRouteMenu = 0;
        T_NAV_SERVICES svc{};
        svc.pfnUnregisterLastSavedRouteMenu = OnLastRouteMenu;
        T_NAV_vSetServices(&svc);
    }
    // Adds a route and links it into the root as NAV_ID_ROUTE_BASE + slot, skipping the link when
    // no slot was found.
    U16 LinkedRoute(const ROUTE& r)
    {
        U16 slot = AddRoute(r);
        if (slot != NAV_ID_NONE)
            T_NAV_GROUP_DATA_bAddLink(Root(), (U16)(NAV_ID_ROUTE_BASE + slot));
        return slot;
    }
};

// A shared route added with date 0 is expected in slot 0, stamped with the IDTM time 1600000000,
// written as a 136-byte file, recorded in CLRT, and mirrored in the backup table.
TEST_F(RouteTest, AddWritesFileAndClrtAndSurvivesRestart)
{
    U16 a = AddLinked(Wpt("A", 1, 1));
    U16 b = AddLinked(Wpt("B", 2, 2));
    ROUTE r = Rte("TRIP", {a, b, a}, 0);
    U16 slot = LinkedRoute(r);
    ASSERT_EQ(slot, 0);
    // Preset to 99 so a fetch that fails and leaves it alone cannot pass as slot 0.
    U32 clrt = 99;
    H_DATABASE_bFetchU32(FCID_CLRT, &clrt, NULL, NULL);
    EXPECT_EQ(clrt, 0u);
    EXPECT_EQ(T_NAV_pGetRoute(0)->u32DateTime, 1600000000u) << "date 0 takes IDTM";
    EXPECT_EQ(Read(Path("routes", 0)).size(), 136u);
    EXPECT_EQ(memcmp(T_NAV_pGetOldRoute(0), T_NAV_pGetRoute(0), sizeof(ROUTE)), 0) << "backup follows the file";
    // After the restart the route is rebuilt from its file, including the repeated point a at the
    // end.
    Restart();
    const ROUTE* got = T_NAV_pGetRoute(0);
    EXPECT_EQ(got->nCount, 3u);
    EXPECT_STREQ(got->sName, "TRIP");
    EXPECT_EQ(got->anWaypoint[2], a);
    // Not-shared routes come from the top.
    EXPECT_EQ(AddRoute(Rte("NS", {a}, 5, true)), 49);
}

// With IDTM gone an empty route added with date 0 stays undated: it gets a slot but no file and
// does not count as used, so the next add is handed the same slot.
TEST_F(RouteTest, EmptyUndatedRouteGetsSlotButNoFile)
{
    H_DATABASE_vDeleteEntry(FCID_IDTM);
    U16 slot = AddRoute(Rte("E", {}, 0));
    ASSERT_NE(slot, NAV_ID_NONE);
    EXPECT_FALSE(Exists(Path("routes", slot)));
    EXPECT_FALSE(T_NAV_bRouteUsed(T_NAV_pGetRoute(slot)));
    EXPECT_EQ(AddRoute(Rte("F", {}, 0)), slot) << "the slot still counts as free";
    // A route with points is never left undated.
    U16 p = AddRoute(Rte("P", {3}, 0));
    // Even without IDTM the route with one point is given a non-zero date.
    EXPECT_NE(T_NAV_pGetRoute(p)->u32DateTime, 0u);
}

// CLRT names s1, the last route added, so deleting it calls the hook once; the table entry and its
// backup are zeroed, the file goes, and CLRT itself keeps 1.
TEST_F(RouteTest, DeleteClearsFileAndMarksButLeavesClrt)
{
    U16 s0 = AddRoute(Rte("A", {2}, 10));
    U16 s1 = AddRoute(Rte("B", {2}, 11));
    ASSERT_EQ(s1, 1);
    EXPECT_TRUE(T_NAV_bDeleteRoute(s1, FALSE));
    EXPECT_EQ(g_lastRouteMenu, 1);
    U32 clrt = 0;
    H_DATABASE_bFetchU32(FCID_CLRT, &clrt, NULL, NULL);
    EXPECT_EQ(clrt, 1u);
    EXPECT_FALSE(Exists(Path("routes", s1)));
    U8 zero[NAV_ROUTE_BYTES] = {0};
    EXPECT_EQ(memcmp(T_NAV_pGetRoute(s1), zero, sizeof zero), 0);
    EXPECT_EQ(memcmp(T_NAV_pGetOldRoute(s1), zero, sizeof zero), 0);
    // With s1 gone the highest shared route is s0; with no not-shared route the lowest not-shared
    // mark reads 49.
    EXPECT_EQ(T_NAV_s16GetMaxShareRouteIndex(), (S16)s0);
    EXPECT_EQ(T_NAV_s16GetMinLockRouteIndex(), 49);
    EXPECT_FALSE(T_NAV_bDeleteRoute(s1, FALSE)) << "already free";
    // Slot 50 lies past the route table and is refused as well.
    EXPECT_FALSE(T_NAV_bDeleteRoute(50, FALSE));
    T_NAV_bDeleteRoute(s0, FALSE);
    EXPECT_EQ(g_lastRouteMenu, 1) << "only for the route CLRT names";
    EXPECT_EQ(T_NAV_pGetWaypoint(2)->u8Status, WPT_STATUS_FREE);
}

// Routes 0 to 9 are shared and 11 is not; the measuring pass puts the separator at 10, so the
// shared search finds nothing although slot 10 is free, while the not-shared search still finds
// 49.
TEST_F(RouteTest, SharedSlotSearchStopsAtSeparator)
{
    for (U32 r = 0; r <= 9; r++) {
        ROUTE rt = Rte("S", {2}, 100 + r);
        ASSERT_TRUE(T_NAV_vRouteStore(r, &rt, FALSE, FALSE));
    }
    ROUTE ns = Rte("L", {2}, 200, true);
    T_NAV_vRouteStore(11, &ns, FALSE, FALSE);
    T_NAV_TWR_vStatisticRouteStore(TRUE);
    ASSERT_EQ(T_NAV_s16GetSeperateRouteIndex(), 10);
    EXPECT_EQ(T_NAV_u16FindAvailableRoute(FALSE), NAV_ID_NONE);
    EXPECT_EQ(T_NAV_u16FindAvailableRoute(TRUE), 49);
    // Disabling the separator lets the shared search take slot 10; it is switched back on
    // afterwards so the setting does not leak into other tests.
    T_NAV_TWR_bDisableShareLockSeperator(TRUE);
    EXPECT_EQ(T_NAV_u16FindAvailableRoute(FALSE), 10);
    T_NAV_TWR_bDisableShareLockSeperator(FALSE);
}

// Routes starting at waypoint 7 sit in slots 3, 5, 6 and 9; slot 6 has the latest date but is
// hidden, 3 and 5 tie at 500, so 3 wins; waypoint 2 is never a first point and gives -1, as does
// NAV_ID_NONE.
TEST_F(RouteTest, LastRouteStartingAtWaypoint)
{
    struct R {
        U32 slot;
        U16 first;
        U32 date;
        bool hidden;
    } routes[] = {{3, 7, 500, false}, {5, 7, 500, false}, {6, 7, 900, true}, {8, 9, 999, false}, {9, 7, 100, false}};
    for (const R& r : routes) {
        ROUTE rt = Rte("X", {r.first, 2}, r.date);
        // Each name is made from its slot so the name lookup shows which route was picked.
        snprintf(rt.sName, sizeof rt.sName, "R%u", r.slot);
        rt.bHide = r.hidden;
        T_NAV_vRouteStore(r.slot, &rt, FALSE, FALSE);
    }
    EXPECT_EQ(T_NAV_TWR_s32GetIndexOfLastRouteStartingAt(7), 3) << "equal dates: the lower slot; hidden ignored";
    char name[20];
    EXPECT_TRUE(T_NAV_TWR_bGetNameOfLastRouteStartingAt(7, name));
    EXPECT_STREQ(name, "R3");
    EXPECT_EQ(T_NAV_TWR_s32GetIndexOfLastRouteStartingAt(2), -1);
    EXPECT_EQ(T_NAV_TWR_s32GetIndexOfLastRouteStartingAt(NAV_ID_NONE), -1);
    EXPECT_FALSE(T_NAV_TWR_bGetNameOfLastRouteStartingAt(NAV_ID_NONE, name));
}

TEST_F(RouteTest, CompareFindAndList)
{
    ROUTE a = Rte("Bravo", {4, 5, 6}, 10);
    ROUTE b = Rte("Alpha", {4, 5, 6}, 10);
    ROUTE c = Rte("Charlie", {4, 5}, 10);
    ROUTE d = Rte("Alpha", {4, 5, 6}, 11);
    for (U32 i = 0; i < 4; i++) {
        const ROUTE* r[] = {&a, &b, &c, &d};
        T_NAV_vRouteStore(i, r[i], FALSE, FALSE);
    }
    // b matches itself at slot 1; the hide bit is ignored but the not-shared flag is compared, so
    // a locked copy finds nothing.
    EXPECT_EQ(T_NAV_u16FindRoute(&b), 1);
    ROUTE hidden = b;
    hidden.bHide = 1;
    EXPECT_EQ(T_NAV_u16FindRoute(&hidden), 1) << "the hide bit is not compared";
    ROUTE locked = b;
    locked.bRtNotShared = 1;
    EXPECT_EQ(T_NAV_u16FindRoute(&locked), NAV_ID_NONE);
    // FindRouteByPts looks at the points: d's points 4, 5, 6 are found at slot 0, a route named
    // Bravo, so the name plays no part here.
    EXPECT_EQ(T_NAV_u16FindRouteByPts(&d), 0);
    // The active route starts at the boat's position.
    ROUTE active = Rte("Alpha", {100, 4, 5, 6}, 1);
    // CompareRoutes1 skips the active route's first point, then matches b by name and points
    // despite the different dates, but not a, whose name differs.
    EXPECT_TRUE(T_NAV_bCompareRoutes1(&active, &b));
    EXPECT_FALSE(T_NAV_bCompareRoutes1(&active, &a));
    U32 n = 0;
    U16 list[NAV_MAX_ROUTES];
    // The list is sorted by name: Alpha at 1 and 3, Bravo at 0, Charlie at 2.
    T_NAV_vGetRoutes(&n, list);
    ASSERT_EQ(n, 4u);
    const U16 want[] = {1, 3, 0, 2}; // equal names keep slot order
    for (U32 i = 0; i < n; i++)
        EXPECT_EQ(list[i], want[i]) << i;
}

// Routes in an image are compared by the contents of the points they name, not by slot numbers:
// image slot 4 holds a copy of w, so the image route {4} equals the stored route {w}.
TEST_F(RouteTest, CompareWithImageByPointContents)
{
    U16 w = Add(Wpt("P", 5, 5));
    ROUTE mine = Rte("R", {w}, 7);
    T_NAV_vRouteStore(0, &mine, FALSE, FALSE);
    static WAYPOINT image[10];
    memset(image, 0, sizeof image);
    image[4] = *T_NAV_pGetWaypoint(w);
    ROUTE imgRoute = Rte("R", {4}, 7);
    // The image has 10 slots and no routes, so point 10 lies outside it.
    NAV_DATA_SPACE space{image, NULL, NULL, 10, 0, 0};
    EXPECT_TRUE(T_NAV_bCompareRoutesEX(&mine, &imgRoute, &space));
    EXPECT_EQ(T_NAV_u16FindRouteEx(&imgRoute, &space), 0);
    ROUTE outside = Rte("R", {10}, 7);
    EXPECT_FALSE(T_NAV_bCompareRoutesEX(&mine, &outside, &space)) << "a point outside the image matches nothing";
    // Moving the image point by one unit breaks the match, so the position is part of the
    // comparison.
    image[4].pt.x++;
    EXPECT_FALSE(T_NAV_bCompareRoutesEX(&mine, &imgRoute, &space));
}

// ---- tracks ----

class TrackTest : public NavStoreTest {
protected:
    // One static track buffer for every Make call; each call overwrites the previous track, so a
    // track must be stored before the next one is made.
    static TRACK t;
    TRACK* Make(S32 x0, int n)
    {
        memset(&t, 0, sizeof t);
        // Point i lies at x0 + 100 i, 10 i with depth i, so 5 points span x0 to x0 + 400.
        for (int i = 0; i < n; i++)
            U_NAV_vAddTrackPoint(&t, POINT{x0 + i * 100, i * 10}, (U16)i, FALSE);
        return &t;
    }
    // Reads a dictionary item by its four-character text and fails the test when it is missing.
    static U32 Item(const char* k)
    {
        U32 v = 0;
        EXPECT_TRUE(H_DATABASE_bFetchU32(H_ITEMS_KeyFromText(k), &v, NULL, NULL)) << k;
        return v;
    }
};
TRACK TrackTest::t;

TEST_F(TrackTest, AddNamesStoresAndSetsAppearance)
{
    // The three items set the new-track style 3, colour 9 and hidden visibility checked below.
    H_DATABASE_bUpdateValueU32(FCID_SNDS, 3, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_SNRC, 9, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_SNDV, 0, P_NORMAL);
    for (U32 i = 0; i < 4; i++)
        ASSERT_EQ(T_NAV_nAddTrack(Make(0, 3), 1000 + i, "T", FALSE), i);
    // With no name given the track gets one, expected to be 05 here for slot 4.
    U16 slot = T_NAV_nAddTrack(Make(0, 5), 2000, NULL, FALSE);
    ASSERT_EQ(slot, 4);
    EXPECT_STREQ(T_NAV_pGetTrackHeader(4)->sName, "05");
    EXPECT_EQ(T_NAV_pGetTrackHeader(4)->u32DateTime, 2000u);
    // The file is 131080 bytes even though it holds only five points.
    EXPECT_EQ(Read(Path("tracks", 4)).size(), 131080u);
    EXPECT_EQ(T_NAV_nGetTrackStyle(4), 3);
    EXPECT_EQ(T_NAV_nGetTrackColor(4), 9);
    EXPECT_FALSE(T_NAV_bGetTrackVisibility(4));
    // A long name is cut and ended inside its 20 bytes.
    U16 s5 = T_NAV_nAddTrack(Make(0, 2), 1, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", FALSE);
    // 26 letters go in, 19 characters are kept.
    EXPECT_EQ(strlen(T_NAV_pGetTrackHeader(s5)->sName), 19u);
    char name[8];
    U16 count = 0;
    U32 date = 0;
    // The name is copied into an 8-byte buffer, which 05 fits, along with the count and date from
    // the header.
    T_NAV_vCopyTrackInfo(4, name, sizeof name, &count, &date);
    EXPECT_STREQ(name, "05");
    EXPECT_EQ(count, 5);
    EXPECT_EQ(date, 2000u);
}

// SNRC 16 asks for a random colour; none of 20 picks may exceed 14.
TEST_F(TrackTest, RandomColourStaysInRange)
{
    H_DATABASE_bUpdateValueU32(FCID_SNRC, 16, P_NORMAL);
    for (U32 i = 0; i < 20; i++) {
        U16 s = T_NAV_nAddTrack(Make(0, 2), 1, "R", FALSE);
        ASSERT_NE(s, NAV_ID_NONE);
        EXPECT_LE(T_NAV_nGetTrackColor(s), 14);
    }
}

// Without items a track reads as shown, style 4, colour 16; hiding track 33 clears only bit 1 of
// SNV2, style 0x17 keeps its low nibble 7, and colour 0xA for track 7 goes into the top nibble of
// SNC1.
TEST_F(TrackTest, AppearanceItemsPackedPerTrack)
{
    EXPECT_TRUE(T_NAV_bGetTrackVisibility(33)) << "missing item: shown";
    EXPECT_EQ(T_NAV_nGetTrackStyle(33), 4);
    EXPECT_EQ(T_NAV_nGetTrackColor(33), 16);
    T_NAV_vSetTrackVisibility(33, FALSE);
    EXPECT_EQ(Item("SNV2"), ~2u);
    T_NAV_bSetTrackStyle(33, 0x17);
    EXPECT_EQ(Item("SNS5"), 0x70u) << "nibble 1 of SNS5, low 4 bits of the value";
    T_NAV_bSetTrackColor(7, 0xA);
    EXPECT_EQ(Item("SNC1"), 0xA0000000u);
    EXPECT_EQ(T_NAV_nGetTrackColor(7), 10);
    // Once SNC1 exists its other nibbles read 0, so track 6 no longer gets the default 16.
    EXPECT_EQ(T_NAV_nGetTrackColor(6), 0);
    EXPECT_FALSE(T_NAV_bGetTrackVisibility(33));
    EXPECT_TRUE(T_NAV_bGetTrackVisibility(1));
    // Index 50 lies past the last track slot, as the rename test also shows, and reads as hidden.
    EXPECT_FALSE(T_NAV_bGetTrackVisibility(50));
}

// Deleting removes the file and zeroes the count, resets visibility to shown but keeps the style,
// and the empty slot stays empty after a restart.
TEST_F(TrackTest, DeleteClearsHeaderFileAndShowsSlotAgain)
{
    U16 s = T_NAV_nAddTrack(Make(0, 5), 1, "GONE", FALSE);
    T_NAV_GROUP_DATA_bAddLink(Root(), TrackId(s));
    T_NAV_bSetTrackStyle(s, 2);
    T_NAV_vSetTrackVisibility(s, FALSE);
    T_NAV_vDeleteTrack(s, FALSE);
    EXPECT_FALSE(Exists(Path("tracks", s)));
    EXPECT_EQ(T_NAV_pGetTrackHeader(s)->u16Count, 0);
    EXPECT_TRUE(T_NAV_bGetTrackVisibility(s));
    EXPECT_EQ(T_NAV_nGetTrackStyle(s), 2) << "style kept";
    Restart();
    EXPECT_EQ(T_NAV_pGetTrackHeader(s)->u16Count, 0);
}

// A track deleted in a batch that cannot be written stays: its file, its
// header and its appearance, now and after a restart.
TEST_F(TrackTest, DeletionInABatchThatFailsKeepsTheTrack)
{
    U16 s = T_NAV_nAddTrack(Make(0, 5), 1, "KEPT", FALSE);
    T_NAV_GROUP_DATA_bAddLink(Root(), TrackId(s));
    T_NAV_vSetTrackVisibility(s, FALSE);
    const std::vector<U8> file = Read(Path("tracks", s));
    // The waypoint saved beside the deletion cannot be written.
    WAYPOINT w = Wpt("W", 1, 1);
    // The deletion and the waypoint save are gathered in one batch; a folder named like the
    // waypoint's .tmp file makes its write fail, so the whole batch is refused and the deletion
    // must not take effect.
    ASSERT_TRUE(T_NAV_TWR_bBeginBatch());
    T_NAV_vDeleteTrack(s, FALSE);
    const U16 slot = T_NAV_nAddWaypoint(&w, TRUE);
    ASSERT_NE(slot, NAV_ID_NONE);
    const std::string blocker = Path("wpts", slot) + ".tmp";
    ASSERT_EQ(0, mkdir(blocker.c_str(), 0777));
    EXPECT_FALSE(T_NAV_TWR_bEndBatch());
    // The blocker goes before the checks so the restart does not meet it.
    rmdir(blocker.c_str());
    EXPECT_EQ(T_NAV_pGetTrackHeader(s)->u16Count, 5);
    EXPECT_STREQ(T_NAV_pGetTrackHeader(s)->sName, "KEPT");
    EXPECT_TRUE(file == Read(Path("tracks", s)));
    EXPECT_FALSE(T_NAV_bGetTrackVisibility(s)) << "hidden as before";
    Restart();
    EXPECT_EQ(T_NAV_pGetTrackHeader(s)->u16Count, 5);
}

// A renamed 50-point track keeps its points across a restart; a file cut to 1000 bytes makes the
// rename refuse, leaving the file and the header name untouched.
TEST_F(TrackTest, RenameRewritesFileAndRefusesADamagedOne)
{
    U16 s = T_NAV_nAddTrack(Make(0, 50), 1, "OLD", FALSE);
    T_NAV_GROUP_DATA_bAddLink(Root(), TrackId(s));
    EXPECT_TRUE(T_NAV_vRenameTrack(s, "NEW"));
    EXPECT_STREQ(T_NAV_pGetTrackHeader(s)->sName, "NEW");
    Restart();
    EXPECT_STREQ(T_NAV_pGetTrackHeader(s)->sName, "NEW");
    TRACK* loaded = T_NAV_NVRAM_pLoadTrack(s);
    EXPECT_EQ(loaded->sHeader.u16Count, 50);
    T_NAV_NVRAM_vReleaseTrack();
    // A file cut short is not written back as a mixture of two tracks.
    std::vector<U8> bytes = Read(Path("tracks", s));
    bytes.resize(1000);
    Write(Path("tracks", s), bytes);
    EXPECT_FALSE(T_NAV_vRenameTrack(s, "MIXED"));
    EXPECT_EQ(Read(Path("tracks", s)).size(), 1000u);
    EXPECT_STREQ(T_NAV_pGetTrackHeader(s)->sName, "NEW");
    // Slot 50 is past the track table and is refused.
    EXPECT_FALSE(T_NAV_vRenameTrack(50, "X"));
}

// Loading takes the RES_STATIC_TRACK mutex and holds it until release; a missing track still
// yields the buffer, with a count of 0.
TEST_F(TrackTest, LoadingAMissingTrackGivesNoPointsAndHoldsTheBuffer)
{
    T_NAV_nAddTrack(Make(0, 30), 1, "FULL", FALSE);
    T_NAV_NVRAM_vReleaseTrack();
    TRACK* p = T_NAV_NVRAM_pLoadTrack(0);
    T_NAV_NVRAM_vReleaseTrack();
    ASSERT_EQ(p->sHeader.u16Count, 30);
    p = T_NAV_NVRAM_pLoadTrack(17);
    EXPECT_EQ(p->sHeader.u16Count, 0);
    // A second lock from the same thread reports nesting while the buffer is held; after the
    // release the lock succeeds plainly.
    EXPECT_EQ(L_MUTEX_Lock(RES_STATIC_TRACK), -lsMUTEX_NESTED) << "held until released";
    L_MUTEX_Unlock(RES_STATIC_TRACK);
    T_NAV_NVRAM_vReleaseTrack();
    EXPECT_EQ(L_MUTEX_Lock(RES_STATIC_TRACK), 0);
    L_MUTEX_Unlock(RES_STATIC_TRACK);
}

// Tracks 0 to 4 are named delta, alpha, charlie, alpha, bravo; sorted by name, with equal names in
// slot order, the list is 1, 3, 4, 2, 0.
TEST_F(TrackTest, ListSortedByName)
{
    const char* names[] = {"delta", "alpha", "charlie", "alpha", "bravo"};
    for (const char* n : names)
        T_NAV_nAddTrack(Make(0, 2), 1, n, FALSE);
    U32 n = 0;
    U16 list[NAV_MAX_TRACKS];
    T_NAV_vGetTracks(&n, list);
    ASSERT_EQ(n, 5u);
    const U16 want[] = {1, 3, 4, 2, 0};
    for (U32 i = 0; i < n; i++)
        EXPECT_EQ(list[i], want[i]) << i;
}

// EAST spans x 20,037,000 to 20,037,400, FAR sits millions of units away, and HIDDEN lies at the
// centre but is hidden; only EAST, reached across the meridian within radius 2000, may be
// returned.
TEST_F(TrackTest, ScanVisibleTracksNearCentre)
{
    ASSERT_EQ(T_NAV_nAddTrack(Make(20037000, 5), 1, "EAST", FALSE), 0); // box up to 20,037,400
    ASSERT_EQ(T_NAV_nAddTrack(Make(5000000, 5), 1, "FAR", FALSE), 1);
    ASSERT_EQ(T_NAV_nAddTrack(Make(-20038000, 3), 1, "HIDDEN", FALSE), 2);
    T_NAV_vSetTrackVisibility(2, FALSE);
    POINT centre{-20038000, 0}; // just across the meridian from EAST
    // The scan resumes after index it, starting from -1, and the loop stops when it returns FALSE.
    S32 it = -1;
    TRACK_HEADER* h = NULL;
    std::vector<S32> found;
    while (T_NAV_bScanVisibleTracks(&centre, 2000, &it, &h))
        found.push_back(it);
    // Free slots with their zero box far away are not met either.
    EXPECT_EQ(found, std::vector<S32>{0});
}

} // namespace
