// The chart overlay over a store in a temporary root: map-to-pixel placement
// across scales, rotations and the antimeridian, the drawing order, which
// waypoints, routes and tracks reach the drawing, proximity flags, the
// manager's preview and the orientation box.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <memory>

#include "chart/t_chart_deco.h"
#include "chart/t_chart_state.h"
#include "core/u_lang_texts.h"
#include "core/u_language.h"
#include "core/u_layer_ids.h"
#include "graphics/g_string.h"
#include "kernel/h_memory.h"
#include "navdata/t_nav_data.h"
#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_nvram_movinand.h"
#include "navdata/t_nav_twr.h"
#include "navdata/u_nav_track.h"
#include "navigation/t_nav.h"
#include "navigation/t_nav_boat.h"
#include "navigation/t_nav_overlay_internal.h"
#include "navigation/t_nav_track.h"
#include "overlay_support.h"
#include "support/t_support.h"

using namespace ovtest;

namespace {

std::vector<U16> g_hiddenByGroup;
// Reports a waypoint as outside any visible group only when it is listed in g_hiddenByGroup; SetUp
// installs this as the group-visibility hook.
BOOLEAN InVisibleGroup(U16 u16Waypoint)
{
    return std::find(g_hiddenByGroup.begin(), g_hiddenByGroup.end(), u16Waypoint) == g_hiddenByGroup.end() ? TRUE
                                                                                                          : FALSE;
}

class Overlay : public ::testing::Test {
protected:
    std::string root;

    void SetUp() override
    {
        InitOnce();
        H_DATABASE_vInit();
        // Every test starts from a fresh database holding these two items and an empty store
        // rooted in its own temporary folder.
        H_DATABASE_bUpdateValueU32(FCID_CCST, 3, P_NORMAL);
        H_DATABASE_bUpdateValueU32(FCID_IDTM, 1600000000, P_NORMAL);
        U_WSTRING_vSetUnicodeLanguage(FALSE);
        root = tsupport::MakeTempDir("overlay");
        T_NAV_NVRAM_vSetRoot(root.c_str());
        T_NAV_vSetServices(NULL);
        T_NAV_DATA_vInstallServices();
        T_NAV_GROUP_DATA_vResetModule();
        T_NAV_vInitTracksWaypointsRoutes();
        g_hiddenByGroup.clear();
        // Only the group-visibility hook is installed; a test that clears the hooks checks what
        // happens without it.
        T_NAV_TASK_HOOKS h = {};
        h.pfnGroupIsWaypointInVisibleGroup = InVisibleGroup;
        T_NAV_vSetTaskHooks(&h);
        g_calls.clear();
    }
    void TearDown() override
    {
        // Hooks and the store root are released before the folder is removed, and the database is
        // cleared for the next test.
        T_NAV_vSetTaskHooks(nullptr);
        T_NAV_NVRAM_vSetRoot(NULL);
        tsupport::RemoveTree(root);
        H_DATABASE_vInit();
    }
    static U16 AddWaypoint(POINT pt, U8 status = WPT_STATUS_STORED, U8 icon = 5)
    {
        WAYPOINT w;
        memset(&w, 0, sizeof w);
        w.u8Status = status;
        w.u8Icon = icon;
        w.u32DateTime = 1500000000;
        w.pt = pt;
        // The name follows x modulo 1000, so x 100 gives W100 while x 1000 gives W0; the name is
        // never checked.
        snprintf(w.sName, sizeof w.sName, "W%d", pt.x % 1000);
        const U16 s = T_NAV_nAddWaypoint(&w, TRUE);
        EXPECT_NE(s, NAV_ID_NONE);
        return s;
    }
    static U16 AddRoute(std::vector<U16> points, U32 date = 1500000000)
    {
        ROUTE r;
        memset(&r, 0, sizeof r);
        r.nCount = (U32)points.size();
        r.u32DateTime = date;
        // Names follow the date modulo 1000, e.g. 1500000100 gives R100; the dates also make
        // routes distinct.
        snprintf(r.sName, sizeof r.sName, "R%u", date % 1000);
        for (size_t i = 0; i < points.size(); i++)
            r.anWaypoint[i] = points[i];
        const U16 i = T_NAV_nAddRoute(&r);
        EXPECT_NE(i, NAV_ID_NONE);
        return i;
    }
    // A stored track of n points going east from pt, one every 20 m.
    static U16 AddTrack(POINT pt, U32 n)
    {
        // The TRACK is zeroed on the heap before its header is cleared. With n 20 from x -200 the
        // points run from -200 to 180.
        auto t = std::make_unique<TRACK>();
        memset(t.get(), 0, sizeof(TRACK));
        U_NAV_vClearTrack(&t->sHeader);
        for (U32 k = 0; k < n; k++)
            U_NAV_vAddTrackPoint(t.get(), POINT{pt.x + (S32)k * 20, pt.y}, 0, FALSE);
        const U16 i = T_NAV_nAddTrack(t.get(), 1600000000, "T", TRUE);
        EXPECT_NE(i, NAV_ID_NONE);
        return i;
    }
    // Returns the logged calls of one kind in call order.
    static std::vector<OverlayCall> Named(const char* what)
    {
        std::vector<OverlayCall> v;
        for (const auto& c : g_calls)
            if (c.what == what)
                v.push_back(c);
        return v;
    }
};

// ---------------------------------------------------------------- placement

TEST(OverlayPlacement, PointsLandWhereTheFloatingPointRuleSaysAtEveryScaleAndRotation)
{
    struct Case {
        // ppm 0 takes the nominal 2^(32 - scale): scale 8 gives 2^24, 17 gives 32768, 25 gives
        // 128. The other two set a ppm just below and above 0x10000.
        S32 scale, ppm;
    } scales[] = {{8, 0}, {17, 0}, {25, 0}, {17, 0xFFFF - 1}, {12, 0x10000 + 12345}};
    // Offsets of a few tens to a few hundred pixels at each scale.
    for (const Case& s : scales) {
        for (S32 rot : {0, 30, 90}) {
            for (POINT centre : {POINT{0, 0}, POINT{20038200, 500000}, POINT{-20038250, -300000}}) {
                Page page(ViewSpec{s.scale, s.ppm, rot, centre});
                const NAV_VIEW_INFO& nvi = page.nvi;
                // A pixel is mm * ppm / 2^20, so at scale 17 the step is 150 * 1048576 / 32768 =
                // 4800 mm, which is 150 pixels.
                const S64 step = (S64)150 * 1048576 / nvi.nPixelsPerMMM; // about 150 pixels
                for (POINT d : {POINT{1, 0}, POINT{0, 1}, POINT{-1, 2}, POINT{2, -1}}) {
                    S64 x = (S64)centre.x + d.x * step;
                    // The offset point is wrapped into the same world range as Expected uses. For
                    // example, 20038200 + 4800 = 20043000 becomes -20033600.
                    if (x > 20038300)
                        x -= 40076600;
                    else if (x < -20038300)
                        x += 40076600;
                    const POINT mm{(S32)x, (S32)(centre.y + d.y * step)};
                    POINT got{};
                    ASSERT_TRUE(T_NAV_bMMToPixel(&nvi, &mm, &got)) << s.scale << " " << rot;
                    const POINT want = page.Expected(mm);
                    // Integer placement may differ from the floating-point rule by at most one
                    // pixel on each axis.
                    EXPECT_NEAR(got.x, want.x, 1) << "scale " << s.scale << " rot " << rot << " cx " << centre.x;
                    EXPECT_NEAR(got.y, want.y, 1) << "scale " << s.scale << " rot " << rot << " cx " << centre.x;
                }
            }
        }
    }
}

TEST(OverlayPlacement, AcrossTheAntimeridianAWaypointIsANeighbourNotTheOtherSideOfTheWorld)
{
    // Centre 20038200 and point -20038200: the raw difference of -40076400 wraps by one world
    // width, 40076600, to +200.
    Page page(ViewSpec{12, 0, 0, POINT{20038300 - 100, 0}});
    const POINT east{-20038300 + 100, 0}; // 100 m east of the antimeridian
    EXPECT_EQ(T_NAV_ptOffsetMM(&page.nvi, &east).x, 200);
    POINT p{};
    ASSERT_TRUE(T_NAV_bMMToPixel(&page.nvi, &east, &p));
    // Adding 0x80000 before the shift by 20 rounds to the nearest pixel. At scale 12, ppm is 2^20,
    // so p.x is 400 + 200 = 600.
    EXPECT_EQ(p.x, page.nvi.CenterOffset.x + (S32)((200LL * page.nvi.nPixelsPerMMM + 0x80000) >> 20));
    EXPECT_EQ(p.y, page.nvi.CenterOffset.y);
}

TEST(OverlayPlacement, ASymbolOnTheClipLimitIsOffThePaneAndNoScaleMeansNothing)
{
    Page page(ViewSpec{17});
    const S32 lim = T_NAV_nMMClipLimit(&page.nvi);
    // At scale 17, 0x32000000 / 32768 = 25600 mm, which is 800 pixels from the centre.
    ASSERT_EQ(lim, 0x32000000 / page.nvi.nPixelsPerMMM);
    POINT p{};
    // A point is off the pane as soon as any coordinate reaches the limit; -lim on x rejects the
    // third point even though its y is lim - 1.
    for (POINT mm : {POINT{lim, 0}, POINT{0, -lim}, POINT{-lim, lim - 1}})
        EXPECT_FALSE(T_NAV_bMMToPixel(&page.nvi, &mm, &p)) << mm.x << "," << mm.y;
    const POINT inside{lim - 1, -(lim - 1)};
    EXPECT_TRUE(T_NAV_bMMToPixel(&page.nvi, &inside, &p));

    // A zero or negative ppm gives a limit of 0, and placement, segments and circles all fail.
    for (S32 ppm : {0, -5}) {
        page.nvi.nPixelsPerMMM = ppm;
        EXPECT_EQ(T_NAV_nMMClipLimit(&page.nvi), 0);
        EXPECT_FALSE(T_NAV_bMMToPixel(&page.nvi, &inside, &p));
        POINT a{}, b{};
        const POINT zero{0, 0};
        EXPECT_FALSE(T_NAV_bSegmentToPixels(&page.nvi, &zero, &inside, &a, &b));
        EXPECT_FALSE(T_NAV_bDrawCircleMM(&page.nvi, &zero, 100));
    }
}

TEST(OverlayPlacement, ASegmentPassingBesideACornerIsNotDrawnAlongTheEdge)
{
    Page page(ViewSpec{17});
    const S32 lim = T_NAV_nMMClipLimit(&page.nvi);
    POINT a{}, b{};
    // From beyond the right edge to beyond the top edge, missing the corner.
    const POINT p0{lim + lim / 2, lim * 6 / 10}, p1{lim * 6 / 10, lim + lim / 2};
    EXPECT_FALSE(T_NAV_bSegmentToPixels(&page.nvi, &p0, &p1, &a, &b));
    // The same, cutting the corner, is clipped onto the pane.
    const POINT q0{lim + lim / 4, lim / 2}, q1{lim / 2, lim + lim / 4};
    ASSERT_TRUE(T_NAV_bSegmentToPixels(&page.nvi, &q0, &q1, &a, &b));
    // Differing ends show the clipped segment was not reduced to a run along one vertical edge.
    EXPECT_NE(a.x, b.x);
}

// ---------------------------------------------------------------- overlay

TEST_F(Overlay, LayersComeInTheirOrderAndTheBoatLiesOverAWaypointAtTheSameSpot)
{
    // Swaps in solid icons for this test and restores the originals when it goes out of scope.
    TestIcons icons;
    const U16 w = AddWaypoint(POINT{0, 0});
    AddRoute({w, w});
    AddTrack(POINT{-200, 0}, 20);
    // Zero speed makes the boat draw with the stationary icon, whose colour is checked below.
    SetFloat(FCID_ISOG, 0.0f);
    Page page(ViewSpec{17, 0, 0, POINT{0, 0}, POINT{0, 0}});
    T_NAV_vDrawChartOverlay(&page.nvi, TRUE, FALSE);

    std::vector<std::string> want = {"grid", "active route", "track", "route", "active route", "waypoint",
                                     "cursor waypoint"};
    // The live track appears only when there is a current track; it is inserted right after the
    // stored tracks.
    if (T_NAV_pGetCurrentTrackPtr() != nullptr)
        want.insert(want.begin() + 3, "live track");
    EXPECT_EQ(CallNames(), want);
    // The waypoint square sits under the middle of the stationary boat.
    EXPECT_EQ(page.At(400, 240), TestIcons::ColourOf(icons.stationary));
    // No waypoint-square pixel is left, so the boat covers it completely.
    EXPECT_EQ(page.Count(kWaypoint), 0);
}

TEST_F(Overlay, NoUsableScaleDrawsNothingAtAll)
{
    TestIcons icons;
    AddWaypoint(POINT{0, 0});
    // These settings would otherwise bring up the orientation box, so a blank page shows that even
    // that is left out.
    SetBool(FCID_SNUP, TRUE);
    SetU32(FCID_SCOR, 0);
    for (S32 ppm : {0, -1}) {
        Page page(ViewSpec{17, 0});
        page.nvi.nPixelsPerMMM = ppm;
        g_calls.clear();
        T_NAV_vDrawChartOverlay(&page.nvi, TRUE, FALSE);
        T_NAV_vDrawChartTwrSelected(&page.nvi, std::vector<U16>{0, NAV_ID_NONE}.data());
        EXPECT_TRUE(g_calls.empty()) << ppm;
        EXPECT_TRUE(page.Blank()) << ppm;
    }
}

TEST_F(Overlay, HiddenWaypointsAndThoseOfHiddenGroupsStayOffExceptTemporaryOnes)
{
    const U16 shown = AddWaypoint(POINT{100, 0});
    const U16 hidden = AddWaypoint(POINT{200, 0});
    T_NAV_pGetWaypoint(hidden)->bHide = 1;
    const U16 inHiddenGroup = AddWaypoint(POINT{300, 0});
    const U16 temporary = AddWaypoint(POINT{400, 0}, WPT_STATUS_TEMPORARY);
    // The temporary waypoint is listed as group-hidden and must still be drawn; the hidden and
    // group-hidden stored ones must not.
    g_hiddenByGroup = {inHiddenGroup, temporary};
    Page page;
    T_NAV_vDrawChartOverlay(&page.nvi, FALSE, FALSE);
    std::vector<S32> drawn;
    for (const auto& c : Named("waypoint"))
        drawn.push_back(c.a);
    EXPECT_EQ(drawn, (std::vector<S32>{shown, temporary}));

    // Without the manager's visibility table every waypoint that is not hidden shows.
    T_NAV_TASK_HOOKS h = {};
    // Empty hooks remove the group check, leaving three waypoints: all but the one with bHide set.
    T_NAV_vSetTaskHooks(&h);
    g_calls.clear();
    T_NAV_vDrawChartOverlay(&page.nvi, FALSE, FALSE);
    EXPECT_EQ(Named("waypoint").size(), 3u);
}

TEST_F(Overlay, AnIconNumberBeyondTheIconTableReachesTheDrawingAsIconZero)
{
    const U16 bad = AddWaypoint(POINT{100, 0}, WPT_STATUS_STORED, 12);
    const U16 good = AddWaypoint(POINT{200, 0}, WPT_STATUS_STORED, 82);
    // Icon 82 passes and 83 is beyond the table. The record is raised after it is added so that
    // the store holds the bad value.
    T_NAV_pGetWaypoint(bad)->u8Icon = 83;
    Page page;
    T_NAV_vDrawChartOverlay(&page.nvi, FALSE, FALSE);
    std::vector<U16> ids = {bad, good, NAV_ID_NONE};
    T_NAV_vDrawChartTwrSelected(&page.nvi, ids.data());
    const auto drawn = Named("waypoint");
    // Two calls come from the overlay and two from the preview, in the order bad, good, bad, good;
    // f carries the icon the drawing received.
    ASSERT_EQ(drawn.size(), 4u);
    for (size_t k : {0u, 2u}) {
        EXPECT_EQ(drawn[k].a, bad);
        EXPECT_EQ(drawn[k].f, 0.0f);
    }
    EXPECT_EQ(drawn[1].f, 82.0f);
    EXPECT_EQ(drawn[3].f, 82.0f);
    EXPECT_EQ(T_NAV_pGetWaypoint(bad)->u8Icon, 83); // the store keeps its record
}

TEST_F(Overlay, TheTravelledRouteIsLeftOutAndTheCursorsRouteIsDrawnAgainHighlighted)
{
    const U16 a = AddWaypoint(POINT{100, 0}), b = AddWaypoint(POINT{200, 0}), c = AddWaypoint(POINT{300, 0});
    const U16 rTravelled = AddRoute({a, b}, 1500000100);
    AddRoute({b, c}, 1500000200);
    const U16 rHidden = AddRoute({c, a}, 1500000300);
    T_NAV_pGetRoute(rHidden)->bHide = 1;
    // The route named in FCID_CCRT is left out of the plain pass, and the hidden route is never
    // drawn.
    SetS32(FCID_CCRT, rTravelled);
    SetU32(FCID_ICWP, a);
    Page page;
    T_NAV_vDrawChartOverlay(&page.nvi, FALSE, FALSE);
    const auto routes = Named("route");
    ASSERT_EQ(routes.size(), 2u);
    // f carries the route's first waypoint slot, and b marks the highlighted second drawing of the
    // travelled route.
    EXPECT_EQ(routes[0].f, (float)b); // the one not travelled
    EXPECT_EQ(routes[0].b, FALSE);
    EXPECT_EQ(routes[1].f, (float)a); // the travelled one, starting at the cursor's waypoint
    EXPECT_EQ(routes[1].b, TRUE);
}

TEST_F(Overlay, ARouteCountBeyondItsFiftyPointsIsHeldToFifty)
{
    const U16 a = AddWaypoint(POINT{100, 0});
    const U16 r = AddRoute({a, a});
    // A forged count of 1000 must reach both the overlay and the preview as 50.
    T_NAV_pGetRoute(r)->nCount = 1000;
    Page page;
    T_NAV_vDrawChartOverlay(&page.nvi, FALSE, FALSE);
    const auto routes = Named("route");
    ASSERT_EQ(routes.size(), 1u);
    EXPECT_EQ(routes[0].a, 50);
    std::vector<U16> ids = {(U16)(NAV_ID_ROUTE_BASE + r), NAV_ID_NONE};
    T_NAV_vDrawChartTwrSelected(&page.nvi, ids.data());
    ASSERT_EQ(Named("popup route").size(), 1u);
    EXPECT_EQ(Named("popup route")[0].a, 50);
}

TEST_F(Overlay, OnlyTracksWhoseBoundsTouchThePaneAreLoadedAndTheLiveTrackFollows)
{
    Page page(ViewSpec{17});
    // At scale 17 the limit is 25600 mm. The track starting at lim + 5000 lies wholly outside and
    // is skipped, while the one starting at lim - 100 crosses in and is kept.
    const S32 lim = T_NAV_nMMClipLimit(&page.nvi);
    AddTrack(POINT{-1000, 50}, 30);
    AddTrack(POINT{lim + 5000, 0}, 30); // wholly east of the pane
    AddTrack(POINT{lim - 100, 0}, 30);  // starts inside, runs out of it
    T_NAV_vDrawChartOverlay(&page.nvi, FALSE, FALSE);
    const auto tracks = Named("track");
    ASSERT_EQ(tracks.size(), 2u);
    // Every drawn track must report the same point count as the track header in slot 0.
    for (const auto& t : tracks)
        EXPECT_EQ(t.a, T_NAV_pGetTrackHeader(0)->u16Count);
}

TEST_F(Overlay, TwelveCandidatesGiveTheTenNearestFlagsFarthestFirst)
{
    // Waypoints every 500 m east of the boat; the pane centre lies 4.1 km east.
    for (S32 k = 1; k <= 12; k++)
        AddWaypoint(POINT{k * 500, 0}, WPT_STATUS_STORED, kProximityIcon);
    AddWaypoint(POINT{-700, 0}); // asks for no flag
    struct {
        BOOLEAN bCursor;
        float nearest, farthest; // metres from the boat, or from the centre with the cursor
        S32 nearestX;
    } cases[] = {{FALSE, 500, 5000, 500}, {TRUE, 100, 2600, 4000}};
    for (const auto& c : cases) {
        SetBool(FCID_ICAC, c.bCursor);
        Page page(ViewSpec{16, 0, 0, POINT{4100, 0}, POINT{0, 0}});
        g_calls.clear();
        T_NAV_vDrawChartOverlay(&page.nvi, FALSE, FALSE);
        const auto flags = Named("flag");
        ASSERT_EQ(flags.size(), 10u) << (int)c.bCursor;
        // The proximity table itself holds exactly the ten drawn.
        EXPECT_EQ(s_u32WPPCount, 10u);
        for (size_t k = 1; k < flags.size(); k++)
            EXPECT_GT(flags[k - 1].f, flags[k].f) << "farthest first";
        EXPECT_NEAR(flags.front().f, c.farthest, c.farthest * 0.01f);
        EXPECT_NEAR(flags.back().f, c.nearest, c.nearest * 0.01f);
        const POINT want = page.Expected(POINT{c.nearestX, 0});
        EXPECT_NEAR(flags.back().pt.x, want.x, 1);
        EXPECT_NEAR(flags.back().pt.y, want.y, 1);
        // The nearest flag lies on top.
        EXPECT_EQ(page.At(want.x, want.y), kFlag);
    }
}

// The flags take no memory of their own: with none free they are drawn.
TEST_F(Overlay, FlagsAreDrawnWithNoMemoryFree)
{
    for (S32 k = 1; k <= 12; k++)
        AddWaypoint(POINT{k * 500, 0}, WPT_STATUS_STORED, kProximityIcon);
    std::vector<void*> held;
    // Takes every block of twelve WP_NODEs the allocator will give, then frees them once drawing
    // is done and before the checks.
    while (void* p = H_MEMORY_pvMallocNoWait(12 * sizeof(WP_NODE)))
        held.push_back(p);
    Page page(ViewSpec{16});
    T_NAV_vDrawChartOverlay(&page.nvi, TRUE, FALSE);
    for (void* p : held)
        H_MEMORY_vFree(p);
    EXPECT_EQ(Named("flag").size(), 10u);
    EXPECT_EQ(Named("waypoint").size(), 12u);
    EXPECT_EQ(Named("cursor waypoint").size(), 1u);
}

// Of candidates at one distance, those filed first are the nearer: of a
// pair cut by the tenth flag the first filed is kept, and of a pair kept
// whole the first filed lies on top of the other.
TEST_F(Overlay, FlagsAtOneDistanceKeepTheOrderTheyWereFiledIn)
{
    // Pairs east and west of the boat, the east one filed first, and one
    // nearer than all: the fifth pair is cut in two by the tenth flag.
    AddWaypoint(POINT{250, 0}, WPT_STATUS_STORED, kProximityIcon);
    // Candidates lie at 250 and then at 500 to 2500 in pairs, eleven in all. Ten keep 250, the
    // four nearer pairs and the east point at 2500.
    for (S32 k = 1; k <= 5; k++)
        for (S32 side : {1, -1})
            AddWaypoint(POINT{side * k * 500, 0}, WPT_STATUS_STORED, kProximityIcon);
    SetBool(FCID_ICAC, FALSE);
    Page page(ViewSpec{16});
    T_NAV_vDrawChartOverlay(&page.nvi, FALSE, FALSE);
    const auto flags = Named("flag");
    ASSERT_EQ(flags.size(), 10u);
    ASSERT_EQ(flags[1].f, flags[2].f) << "east and west lie at one distance";
    EXPECT_NEAR(flags[0].pt.x, page.Expected(POINT{2500, 0}).x, 1) << "the first filed of the cut pair";
    // Of the pair at 2000, the west point, filed last, is drawn first, so the east point lies over
    // it.
    EXPECT_NEAR(flags[1].pt.x, page.Expected(POINT{-2000, 0}).x, 1) << "the last filed of a pair drawn first";
    EXPECT_NEAR(flags[2].pt.x, page.Expected(POINT{2000, 0}).x, 1);
    EXPECT_NEAR(flags.back().pt.x, page.Expected(POINT{250, 0}).x, 1);
}

TEST(OverlayProximity, EqualDistancesCompareEqualInBothOrders)
{
    // Both nodes' first fields equal 10, so the boat comparison gives 0. Their second fields, 20
    // and 5, make the centre comparison positive, or negative when swapped.
    WP_NODE a{10.0f, 20.0f, {0, 0}}, b{10.0f, 5.0f, {0, 0}};
    EXPECT_EQ(T_NAV_iProximitySortBoat(&a, &b), 0);
    EXPECT_GT(T_NAV_iProximitySortCenter(&a, &b), 0);
    EXPECT_LT(T_NAV_iProximitySortCenter(&b, &a), 0);
}

TEST(OverlayProximity, TheTableTakesRealSlotsUntilFull)
{
    InitOnce();
    T_NAV_OVERLAY_vResetProximity();
    // Slot 3000 is refused even when the table is empty; after NAV_MAX_WAYPOINTS real slots, slot
    // 7 is refused because the table is full.
    EXPECT_FALSE(T_NAV_bAddProximityCandidate(3000));
    for (U32 k = 0; k < NAV_MAX_WAYPOINTS; k++)
        ASSERT_TRUE(T_NAV_bAddProximityCandidate((U16)k));
    EXPECT_FALSE(T_NAV_bAddProximityCandidate(7));
    EXPECT_EQ(s_u32WPPCount, NAV_MAX_WAYPOINTS);
    // Reset empties the count and marks the first entry NAV_ID_NONE.
    T_NAV_OVERLAY_vResetProximity();
    EXPECT_EQ(s_u32WPPCount, 0u);
    EXPECT_EQ(s_ProxTable[0], NAV_ID_NONE);
}

// ---------------------------------------------------------------- preview

TEST_F(Overlay, PreviewDrawsOnlyRealSlotsRoutesAndThisUnitsTracks)
{
    const U16 w = AddWaypoint(POINT{100, 0});
    // Keeping w below 0x1000 ensures that OR-ing 0x1000 or 0x3000 yields ids different from w.
    ASSERT_LT(w, 0x1000);
    const U16 r = AddRoute({w, w});
    const U16 t = AddTrack(POINT{0, 0}, 10);
    const U16 unit = T_NAV_GROUP_DATA_u16Getu7UnitID();
    const U16 otherUnit = (U16)((unit + 0x40) & NAV_ID_UNIT_MASK);
    Page page;

    std::vector<U16> ids = {
        (U16)(0x1000 | w), (U16)(0x3000 | w), // slot bits of a real waypoint, above 2999
        w,
        (U16)(NAV_ID_ROUTE_BASE + r), (U16)(NAV_ID_ROUTE_BASE + 50), (U16)(0xB800 + r),
        (U16)(NAV_ID_TRACK_BASE + unit + t), (U16)(NAV_ID_TRACK_BASE + otherUnit + t), (U16)(NAV_ID_TRACK_BASE + unit + 7),
        (U16)(NAV_ID_GROUP_BASE + 3), NAV_ID_NONE, w};
    T_NAV_vDrawChartTwrSelected(&page.nvi, ids.data());
    const std::vector<std::string> want = {"waypoint", "popup route", "track"};
    // Only w, route r and this unit's track t are drawn. The trailing w after NAV_ID_NONE is not,
    // since the list ends there.
    EXPECT_EQ(CallNames(), want);
    EXPECT_EQ(g_calls[0].a, w);
    EXPECT_EQ(g_calls[0].b, w); // the id stands in for the declutter entry
    EXPECT_EQ(g_calls[2].a, T_NAV_pGetTrackHeader(t)->u16Count);
    EXPECT_GT(g_calls[2].a, 0);
}

TEST_F(Overlay, APreviewListThatStartsEmptyDrawsOnlyTheBoat)
{
    TestIcons icons;
    AddWaypoint(POINT{0, 0});
    SetFloat(FCID_ISOG, 0.0f);
    Page page;
    // A list that starts at NAV_ID_NONE draws no item, even with an entry after it, but the boat
    // still shows at the centre.
    std::vector<U16> ids = {NAV_ID_NONE, 0};
    T_NAV_vDrawChartTwrSelected(&page.nvi, ids.data());
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(page.At(400, 240), TestIcons::ColourOf(icons.stationary));
}

// ---------------------------------------------------------------- orientation

TEST(OverlayOrientation, TextByChartOrientationAndCompass)
{
    InitOnce();
    struct {
        S32 scor; // -1: no item
        bool compass;
        const ARRAY_OF_STRING_PTRS* want;
    } cases[] = {
        {0, false, &N_up}, {1, true, &H_up}, {1, false, &COG}, {2, true, &C_up}, {3, true, nullptr}, {-1, true, nullptr},
    };
    // The database is cleared before each case, so FCID_SCOR and FCID_IHDC never carry over; the
    // last case has no FCID_SCOR item.
    for (const auto& c : cases) {
        H_DATABASE_vInit();
        if (c.scor >= 0)
            SetU32(FCID_SCOR, (U32)c.scor);
        if (c.compass)
            SetFloat(FCID_IHDC, 45.0f);
        EXPECT_EQ(T_NAV_OVERLAY_pOrientationText(), c.want) << c.scor << " " << c.compass;
    }
    EXPECT_STREQ(N_up[0], "N-up");
    EXPECT_STREQ(COG[0], "COG");
    // Clears the items set here so the other tests start without them.
    H_DATABASE_vInit();
}

TEST_F(Overlay, TheLeftPaneOfTwoChartsShowsNoOrientationBoxTheRightPaneDoes)
{
    TestIcons icons;
    SetBool(FCID_SNUP, TRUE);
    SetU32(FCID_SCOR, 0);
    const COLOR box = TestIcons::ColourOf(icons.box);
    for (S32 view : {CHART_PLUS_CHART_VIEW_PRIORITY, CHART_PLUS_CHART_ICE_VIEW_PRIORITY}) {
        SetS32(FCID_CVEW, view);
        // Boat position 50000000 lies far beyond the 25600 mm limit at scale 17. The left pane is
        // drawn with the last argument TRUE and shows neither box nor text; the right pane shows
        // both.
        Page left(ViewSpec{17, 0, 0, {0, 0}, {50000000, 0}});
        T_NAV_vDrawChartOverlay(&left.nvi, FALSE, TRUE);
        EXPECT_EQ(left.Count(box), 0) << view;
        EXPECT_EQ(left.Count(kText), 0) << view;
        Page right(ViewSpec{17, 0, 0, {0, 0}, {50000000, 0}});
        T_NAV_vDrawChartOverlay(&right.nvi, TRUE, FALSE);
        EXPECT_GT(right.Count(box), 0) << view;
        EXPECT_GT(right.Count(kText), 20) << view;
    }
    // Another view with its own left zoom keeps the box on its left half.
    SetS32(FCID_CVEW, CHART_ON_LEFT_PLUS_ORVEX_ON_RIGHT_VIEW_PRIORITY);
    Page left(ViewSpec{17, 0, 0, {0, 0}, {50000000, 0}});
    T_NAV_vDrawChartOverlay(&left.nvi, TRUE, TRUE);
    EXPECT_GT(left.Count(box), 0);
}

TEST_F(Overlay, TheOrientationBoxSitsAtTheLowerRightAndRisesInTheInstrumentViews)
{
    TestIcons icons;
    SetBool(FCID_SNUP, TRUE);
    SetU32(FCID_SCOR, 0);
    const COLOR box = TestIcons::ColourOf(icons.box);
    struct {
        S32 view;
        S32 y;
    } cases[] = {{1, 25}, {CHART_INSTRUMENT_VIEW_PRIORITY, 25 + 86}, {CHART_PLUS_BIRDS_EYE_INSTRUMENT_VIEW_PRIORITY, 25 + 86}};
    for (const auto& c : cases) {
        SetS32(FCID_CVEW, c.view);
        Page page(ViewSpec{17, 0, 0, {0, 0}, {50000000, 0}});
        T_NAV_vDrawChartOverlay(&page.nvi, TRUE, FALSE);
        // The box reaches as far left as "N-up" needs.
        const S32 label = (S32)G_STRING_u32GetWidth(myriad_pro_bold_size14_font_def_ptr, (const BYTE*)N_up[0]);
        // 800 - 10 - 75 - 23 = 692, moved further left only by how much 6 + label width exceeds
        // 48. The box top is at y 25, or 111 in the instrument views.
        const S32 x = 800 - 10 - 75 - 46 / 2 - std::max(0, 6 + label - (75 - 4 - 46 / 2));
        EXPECT_EQ(page.At(x, c.y), box) << c.view;
        EXPECT_NE(page.At(x - 1, c.y), box) << c.view;
        EXPECT_NE(page.At(x, c.y - 1), box) << c.view;
    }
}

// The label ends before the north arrow in every language and lies wholly on
// the box: a label longer than English widens the box to the left.
TEST_F(Overlay, TheOrientationLabelStaysOnItsBoxAndOffTheArrow)
{
    TestIcons icons;
    SetBool(FCID_SNUP, TRUE);
    SetU32(FCID_SCOR, 0);
    SetS32(FCID_CVEW, 1);
    const COLOR box = TestIcons::ColourOf(icons.box);
    // boxX is 692 and arrowLeft is 692 + 48 = 740. Row 40 is scanned from the left for the box's
    // first pixel, stopping at 692.
    const S32 boxX = 800 - 10 - 75 - 46 / 2, arrowLeft = boxX + 75 - 4 - 46 / 2;
    for (U32 lang : {LANGUAGE_ENGLISH, LANGUAGE_GERMAN, LANGUAGE_CROATIAN, LANGUAGE_LITHUANIAN, LANGUAGE_PORTUGUESE,
                     LANGUAGE_JAPANESE}) {
        SCOPED_TRACE(lang);
        SetU32(FCID_SLNG, lang);
        // Japanese and the languages after it switch on Unicode strings; both settings are
        // restored after the loop.
        U_WSTRING_vSetUnicodeLanguage(lang >= LANGUAGE_JAPANESE);
        Page page(ViewSpec{17, 0, 0, {0, 0}, {50000000, 0}});
        T_NAV_vDrawChartOverlay(&page.nvi, TRUE, FALSE);
        S32 boxLeft = 0;
        while (boxLeft < boxX && page.At(boxLeft, 40) != box)
            boxLeft++;
        EXPECT_GT(page.Count(kText, boxLeft, 25, arrowLeft - 1, 54), 20);
        EXPECT_EQ(page.Count(kText, 0, 0, boxLeft, 100), 0) << "label left of its box";
        EXPECT_EQ(page.Count(kText, arrowLeft, 0, 799, 100), 0) << "label on the arrow";
    }
    U_WSTRING_vSetUnicodeLanguage(FALSE);
    SetU32(FCID_SLNG, LANGUAGE_ENGLISH);
}

// ---------------------------------------------------------------- scale bar

TEST(OverlayScaleBar, TheChartScaleBarAppearsOnceTheServiceIsInstalled)
{
    InitOnce();
    H_DATABASE_vInit();
    SetU32(FCID_SUDS, U_NAUT_MILES_M);
    // Each drawing installs the given chart services and counts text-coloured pixels of the scale
    // bar on a fresh page.
    auto draw = [](const T_CHART_SERVICES* pSvc) {
        T_CHART_vSetServices(pSvc);
        Page page(ViewSpec{17});
        T_CHART_vRenderChartScale(&page.nvi, 20, 40, myriad_pro_bold_size14_font_def_ptr);
        return page.Count(kText);
    };
    T_CHART_SERVICES svc{};
    // Without pfnGetScaleBarLengths nothing is drawn; once it is installed, more than ten text
    // pixels appear.
    EXPECT_EQ(draw(&svc), 0);
    svc.nav.pfnGetScaleBarLengths = T_NAV_pGetScaleBarLengths; // as the application installs it
    EXPECT_GT(draw(&svc), 10);
    T_CHART_vSetServices(nullptr);
    H_DATABASE_vInit();
}

} // namespace
