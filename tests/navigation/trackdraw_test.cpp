// Routes and tracks drawn into a real pane: clipping of polylines, track
// styles and palettes, gaps, the live track's end at the boat, the full and
// damaged point rings, the antimeridian, stored routes with their labels and
// the active route's parts.
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/h_sysstate.h"
#include "geo/u_nav.h"
#include "graphics/gr_symbol.h"
#include "kernel/l_mutex.h"
#include "platform/p_ids.h"
#include "graphics/g_string.h"
#include "graphics/g_truetype.h"
#include "kernel/l_kernel.h"
#include "navdata/navstore_fixture.h"
#include "navdata/u_nav_track.h"
#include "navigation/t_nav_overlay.h"
#include "navigation/t_nav_route.h"
#include "navigation/t_nav_tick.h"
#include "navigation/t_nav_trackdraw.h"
#include "route_support.h"
#include "trackdraw_support.h"

namespace {

using navdraw::Entry;
using navdraw::Palette;
using navdraw::Pane;

// The pane is 320 by 240 pixels, so at the default scale of one pixel per map metre it covers
// offsets of -160 to 159 in x and -120 to 119 in y around kCentre, with the centre at pixel (160,
// 120).
constexpr S32 W = 320;
constexpr S32 H = 240;
const POINT kCentre{1000000, 3000000};
// Compared directly against pixel values rather than through Palette or Entry, because the
// stored-route line under FCID_SPAL 0 is expected in this exact colour.
constexpr COLOR kStoredGrey = 0xBDD7;

// Every TEST_F builds a fresh fixture, and with it a fresh zeroed Pane, so no pixel drawn in one
// test can reach the next; the store helpers Add, Wpt, Rte, AddRoute, Poke, Path, Read, Write and
// Restart come from NavStoreTest and route_support.
class TrackDraw : public NavStoreTest {
protected:
    // Built before SetUp runs, at one pixel per map metre, so AtOffset(dx, dy) reads the pixel of
    // Map(dx, dy) for as long as the test keeps nvi.nPixelsPerMMM at its default.
    Pane pane{W, H, kCentre};

    static void SetUpTestSuite()
    {
        static std::once_flag once;
        // The kernel, fonts and navigation art are set up once per process even when
        // SetUpTestSuite runs again, for example for ActiveRoute, which inherits it.
        std::call_once(once, [] {
            L_KERNEL_vInit();
            G_TRUETYPE_bInit();
            GR_ART_eInstallNavigationArt();
        });
    }
    // The order matters: the store is opened first, the colour table is rewritten before anything
    // draws, and the route module is reset and installed before any test adds routes or travels
    // one.
    void SetUp() override
    {
        NavStoreTest::SetUp();
        // Rewritten for every test so that Palette(i) and Entry(i) always hold the colours that
        // the drawing code writes into the bitmap.
        navdraw::InstallDistinctColours();
        T_NAV_ROUTE_vResetState();
        T_NAV_ROUTE_vInstall();
        // Every test starts with the man-overboard waypoint at 0xFFFF; only
        // PastTheEndOfContinuousNavigationOneLineToTheBoat sets it to a real waypoint.
        T_NAV_TICK_vSetMOBWaypoint(0xFFFF);
    }

    // Writes a database value at P_NORMAL and ignores whether the update succeeded; the drawing
    // code reads these values on its next call.
    static void Set(FOURCHARID id, U32 v) { H_DATABASE_bUpdateValueU32(id, v, P_NORMAL); }
    static void SetBool(FOURCHARID id, BOOLEAN v) { H_DATABASE_bUpdateValueBoolean(id, v, P_NORMAL); }

    // A track through offsets from the pane centre; gapAt marks the points
    // that begin a new run.
    std::unique_ptr<TRACK> Track(const std::vector<POINT>& offsets, const std::vector<size_t>& gapAt = {}) const
    {
        // A zeroed TRACK is the empty ring, and U_NAV_vAddTrackPoint appends in order; for
        // example, Track(Row(-100, 100, 0)) gives 201 points along the centre row.
        auto t = std::make_unique<TRACK>();
        memset(t.get(), 0, sizeof *t);
        for (size_t i = 0; i < offsets.size(); i++) {
            // Indices in gapAt are positions in offsets, so a point is marked as a break when its
            // own index is listed; listing an index twice changes nothing.
            bool gap = std::find(gapAt.begin(), gapAt.end(), i) != gapAt.end();
            U_NAV_vAddTrackPoint(t.get(), pane.Map(offsets[i].x, offsets[i].y), 0, gap ? TRUE : FALSE);
        }
        return t;
    }
    // Both ends are inclusive and a negative step walks from right to left; for example, Row(-100,
    // -21, 0) has 80 points and Row(149, -150, y, -1) has 300 running westward.
    static std::vector<POINT> Row(S32 x0, S32 x1, S32 y, S32 step = 1)
    {
        std::vector<POINT> v;
        for (S32 x = x0; step > 0 ? x <= x1 : x >= x1; x += step)
            v.push_back(POINT{x, y});
        return v;
    }
    // The store call receives a fixed time and the name "T"; a slot at or past NAV_MAX_TRACKS
    // fails the test but is still returned, and the track is given the style and colour asked for
    // and made visible.
    U32 Store(TRACK* t, U32 style, U32 colour)
    {
        U16 slot = T_NAV_nAddTrack(t, 1600000000, "T", TRUE);
        EXPECT_LT(slot, NAV_MAX_TRACKS);
        T_NAV_bSetTrackStyle(slot, style);
        T_NAV_bSetTrackColor(slot, colour);
        T_NAV_vSetTrackVisibility(slot, TRUE);
        return slot;
    }
    U16 Wp(S32 dx, S32 dy, const char* name = "W")
    {
        // The waypoint is placed at an offset in map metres from the pane centre, so it lands on
        // pixel (160 + dx, 120 + dy) at the default scale.
        U16 s = Add(Wpt(name, pane.nvi.ptCenterMM.x + dx, pane.nvi.ptCenterMM.y + dy));
        EXPECT_LT(s, NAV_MAX_WAYPOINTS);
        return s;
    }
    // Counts only the pixels of colour c, from offset x0 to x1 inclusive on row y; a line from
    // -100 to 100 gives 201.
    S32 RowCount(S32 y, S32 x0, S32 x1, COLOR c) const
    {
        S32 n = 0;
        for (S32 x = x0; x <= x1; x++)
            n += pane.AtOffset(x, y) == c;
        return n;
    }
};

// ---- polylines ----

TEST_F(TrackDraw, PolylineAcrossThePaneIsClippedAndOneBeyondAnEdgeIsSkipped)
{
    // Pen colour index 10 is written as Palette(10), because InstallDistinctColours hands the
    // palette at table entry 148 to the graphics library.
    gr_SetColor(&pane.nvi.GrContext, 10);
    // Both ends lie ten kilometres outside the pane, so the segment must be clipped; exactly W
    // drawn pixels means a single one-pixel row across the full width.
    const POINT across[] = {{-10000000, 0}, {10000000, 0}};
    T_NAV_vRenderPolyLineMM(across, 2, &pane.nvi);
    EXPECT_EQ(Palette(10), pane.At(0, H / 2));
    EXPECT_EQ(Palette(10), pane.At(W / 2, H / 2));
    EXPECT_EQ(Palette(10), pane.At(W - 1, H / 2));
    EXPECT_EQ(W, pane.Drawn());

    pane.Clear();
    // All three points are 900 to 1000 metres north of a pane that reaches only 119, so every
    // segment is rejected and nothing is drawn.
    const POINT north[] = {{-10000000, 1000}, {10000000, 1000}, {-5000000, 900}};
    T_NAV_vRenderPolyLineMM(north, 3, &pane.nvi);
    EXPECT_EQ(0, pane.Drawn());
}

TEST_F(TrackDraw, PolylineLeavesAndReentersThePane)
{
    gr_SetColor(&pane.nvi.GrContext, 11);
    // Up beyond the square, back down, then on inside.
    const POINT pts[] = {{-100, -50}, {-100, 5000}, {100, -50}, {120, -60}};
    T_NAV_vRenderPolyLineMM(pts, 4, &pane.nvi);
    EXPECT_EQ(Palette(11), pane.AtOffset(-100, -50));
    EXPECT_EQ(Palette(11), pane.AtOffset(-100, 100)); // to the top of the bitmap
    EXPECT_EQ(Palette(11), pane.AtOffset(100, -50));
    EXPECT_EQ(Palette(11), pane.AtOffset(110, -55)); // continued from a visible point
    // Offset (0, -50) lies between the two vertical runs; a pixel there would mean the pen joined
    // them directly.
    EXPECT_EQ(0, pane.AtOffset(0, -50));
}

TEST_F(TrackDraw, NothingIsDrawnWithoutAUsableScale)
{
    auto t = Track(Row(-100, 100, 0));
    U16 a = Wp(-50, 0), b = Wp(50, 0);
    ROUTE r = Rte("R", {a, b});
    const POINT pts[] = {{-10, 0}, {10, 0}};
    // Zero, a small negative and the most negative S32 scale must each leave the pane empty,
    // across every render entry point.
    for (S32 ppm : {0, -1, INT32_MIN}) {
        SCOPED_TRACE(ppm);
        pane.nvi.nPixelsPerMMM = ppm;
        gr_SetColor(&pane.nvi.GrContext, 10);
        T_NAV_vRenderPolyLineMM(pts, 2, &pane.nvi);
        T_NAV_vRenderTrack(t.get(), &pane.nvi, TRUE, 2, 10);
        T_NAV_vRenderSavedRoute(&r, &pane.nvi, FALSE);
        T_NAV_vRenderRouteForPopupWindow(&r, &pane.nvi);
        T_NAV_vRenderRoute(&pane.nvi);
        EXPECT_EQ(0, pane.Drawn());
    }
    // A polyline with a count of zero draws nothing, even after the loop has left the scale at
    // INT32_MIN.
    T_NAV_vRenderPolyLineMM(pts, 0, &pane.nvi);
    EXPECT_EQ(0, pane.Drawn());
}

// ---- tracks ----

TEST_F(TrackDraw, StylesAndPalettes)
{
    // Each row gives a track style, the FCID_SPAL value, the colour stored with the track and the
    // palette index expected on the pane; for example, {2, 2, 12, 15} expects colour 12 under
    // FCID_SPAL 2 to be drawn as Palette(15).
    const struct {
        U32 style, spal, colour, drawn;
    } cases[] = {
        {2, 0, 0, 0},   {2, 0, 15, 15}, {2, 1, 15, 0},  {2, 1, 12, 12}, {2, 1, 0, 0},  {2, 2, 12, 15},
        {2, 2, 15, 15}, {2, 2, 0, 0},   {2, 3, 0, 15},  {2, 3, 12, 12}, {3, 3, 0, 15}, {3, 1, 15, 0},
        {1, 2, 12, 15}, {1, 0, 10, 10}, {4, 0, 9, 9}, // the store's default style: a thin line
    };
    auto t = Track(Row(-100, 100, 0));
    // A single stored track serves every case, and each case rewrites its style and colour, so
    // only the settings differ between draws.
    U32 slot = Store(t.get(), 2, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << c.style << " SPAL " << c.spal << " colour " << c.colour);
        pane.Clear();
        Set(FCID_SPAL, c.spal);
        T_NAV_bSetTrackStyle(slot, c.style);
        T_NAV_bSetTrackColor(slot, c.colour);
        T_NAV_vRenderSavedTracks(&pane.nvi);
        const COLOR want = Palette(c.drawn);
        const S32 onRow = RowCount(0, -100, 100, want);
        // The dotted style, style 1, sets every other pixel, so about 100 of the 201 are expected;
        // a margin of two allows for where the pattern starts.
        if (c.style == 1) {
            // Dotted: every other pixel.
            EXPECT_NEAR(100, onRow, 2);
            EXPECT_NE(pane.AtOffset(0, 0), pane.AtOffset(1, 0));
        } else {
            EXPECT_EQ(201, onRow);
        }
        // The wide line is two pixels high, the others one.
        EXPECT_EQ(c.style == 3 ? 201 : 0, RowCount(1, -100, 100, want));
        // When every drawn pixel has the expected colour, no other colour, outline or stray line
        // reached the pane.
        EXPECT_EQ(pane.Count(want), pane.Drawn());
    }
    // The pen is left plain for whoever draws next.
    EXPECT_EQ(STD_PEN, pane.nvi.GrContext.nTool);
    EXPECT_EQ(1, pane.nvi.GrContext.nPixelSize);
    EXPECT_EQ(GR_PATTERN_OFF, pane.nvi.GrContext.nPatternStatus);
}

TEST_F(TrackDraw, DotsAreThePointBitmapsSpacedApart)
{
    auto t = Track(Row(-100, 100, 0));
    // Style 0 prints a point bitmap rather than a line, so colour 10 never appears; the next dot
    // is printed only when a point is more than three pixels from the last dot, which puts dots at
    // -100, -96 and so on.
    T_NAV_vRenderTrack(t.get(), &pane.nvi, FALSE, 0, 10);
    // Stored-track dots, every fourth point, whatever the colour asked.
    EXPECT_EQ(0, pane.Count(Palette(10)));
    const COLOR dot = pane.AtOffset(-100, 0);
    EXPECT_NE(0, dot);
    EXPECT_EQ(dot, pane.AtOffset(-96, 0));
    EXPECT_EQ(0, pane.AtOffset(-98, 0));

    pane.Clear();
    T_NAV_vRenderTrack(t.get(), &pane.nvi, TRUE, 0, 10);
    const COLOR liveDot = pane.AtOffset(-100, 0);
    EXPECT_NE(0, liveDot);
    // The live track and the stored track print different bitmaps, 4 and 5 in PlainTrack, so their
    // dots differ in colour.
    EXPECT_NE(dot, liveDot);
}

TEST_F(TrackDraw, AGapBreaksTheLineAndHasNoDot)
{
    // Points -100 to -21 make 80 points, so gap is 80 and marks the point at 20 as the start of
    // the second run.
    std::vector<POINT> pts = Row(-100, -21, 0);
    const size_t gap = pts.size();
    for (const POINT& p : Row(20, 100, 0))
        pts.push_back(p);
    auto t = Track(pts, {gap});

    T_NAV_vRenderTrack(t.get(), &pane.nvi, FALSE, 2, 10);
    EXPECT_EQ(Palette(10), pane.AtOffset(-21, 0));
    // No pixel from -20 to 19 may be drawn: a line joining -21 to 20 would fill those 40 pixels.
    EXPECT_EQ(0, RowCount(0, -20, 19, Palette(10)));
    EXPECT_EQ(Palette(10), pane.AtOffset(20, 0));
    EXPECT_EQ(Palette(10), pane.AtOffset(100, 0));

    // Dots every fourth point: -100 ... -24; the gap point at 20 takes no
    // dot but spaces the next, at 24.
    pane.Clear();
    T_NAV_vRenderTrack(t.get(), &pane.nvi, TRUE, 0, 10);
    const COLOR dot = pane.AtOffset(-24, 0);
    ASSERT_NE(0, dot);
    for (S32 x = -22; x <= 22; x++)
        EXPECT_EQ(0, pane.AtOffset(x, 0)) << x;
    EXPECT_EQ(dot, pane.AtOffset(24, 0));
}

TEST_F(TrackDraw, TheLiveTrackEndsAtTheBoat)
{
    // There are 51 points on row -50, from -100 to -50, with the boat placed at (50, 50), so the
    // live track must add a line from (-50, -50) to the boat that passes through the centre.
    auto t = Track(Row(-100, -50, -50));
    pane.nvi.ptBoatMM = pane.Map(50, 50);
    T_NAV_vRenderTrack(t.get(), &pane.nvi, TRUE, 2, 10);
    EXPECT_EQ(Palette(10), pane.AtOffset(0, 0));
    EXPECT_EQ(Palette(10), pane.AtOffset(50, 50));

    pane.Clear();
    T_NAV_vRenderTrack(t.get(), &pane.nvi, FALSE, 2, 10);
    // The stored track has no line to the boat, so only its own 51 pixels are drawn.
    EXPECT_EQ(51, pane.Drawn());

    // A boat off the square: the track alone.
    pane.Clear();
    // At this scale PlainTrack's limit is 320 metres, so a boat 5000 metres away is off the square
    // and the line to it is left out.
    pane.nvi.ptBoatMM = pane.Map(5000, 0);
    T_NAV_vRenderTrack(t.get(), &pane.nvi, TRUE, 2, 10);
    EXPECT_EQ(51, pane.Drawn());
}

TEST_F(TrackDraw, AHiddenLiveTrackIsNotDrawnButStoredTracksAre)
{
    auto t = Track(Row(-100, 100, 0));
    // With FCID_SCTV false the live track is hidden, while a stored track drawn through the same
    // function is still drawn.
    SetBool(FCID_SCTV, FALSE);
    T_NAV_vRenderTrack(t.get(), &pane.nvi, TRUE, 2, 10);
    EXPECT_EQ(0, pane.Drawn());
    T_NAV_vRenderTrack(t.get(), &pane.nvi, FALSE, 2, 10);
    EXPECT_EQ(201, pane.Drawn());
    SetBool(FCID_SCTV, TRUE);
    pane.Clear();
    T_NAV_vRenderTrack(t.get(), &pane.nvi, TRUE, 2, 10);
    EXPECT_EQ(201, pane.Drawn()); // back along the row to the boat at the centre
}

TEST_F(TrackDraw, AFullRingDrawsItsNewestPointsOnly)
{
    // 300 points on one row, then a full ring's worth on rows above it:
    // the first 300 fall out of the ring.
    std::vector<POINT> pts = Row(-150, 149, -100);
    // The first row's 300 points are followed by exactly TRACK_MAX_POINTS more, since the loop
    // stops once n reaches ringPoints, so the ring wraps and keeps only the points added after
    // that first row.
    const S32 ringPoints = (S32)TRACK_MAX_POINTS;
    S32 n = 0;
    for (S32 r = 0; n < ringPoints; r++) {
        // Rows alternate in direction and sit two metres apart, starting at -90; the connecting
        // segment at each row end is the only thing drawn on the odd rows in between.
        std::vector<POINT> row = (r % 2 == 0) ? Row(-150, 149, -90 + 2 * r) : Row(149, -150, -90 + 2 * r, -1);
        for (const POINT& p : row) {
            if (n++ == ringPoints)
                break;
            pts.push_back(p);
        }
    }
    auto t = Track(pts);
    // Both asserts confirm that the ring is full and has wrapped before anything is drawn, so the
    // test really reads from a wrapped ring.
    ASSERT_EQ(TRACK_MAX_POINTS, t->sHeader.u16Count);
    ASSERT_NE(0, t->sHeader.u16FirstDelta); // the ring has wrapped
    Store(t.get(), 2, 10);
    T_NAV_vRenderSavedTracks(&pane.nvi);

    // Row -100 must be empty: its points fell out of the ring, and the first kept point, at (-150,
    // -90), has no earlier point to join.
    EXPECT_EQ(0, RowCount(-100, -150, 149, Palette(10)));
    EXPECT_EQ(300, RowCount(-90, -150, 149, Palette(10)));
    // The last row: 21,836 - 72 x 300 = 236 points from the left.
    EXPECT_EQ(236, RowCount(54, -150, 149, Palette(10)));
    EXPECT_EQ(Palette(10), pane.AtOffset(85, 54));
    EXPECT_EQ(0, pane.AtOffset(86, 54));
    // Between the rows only the turns.
    EXPECT_EQ(1, RowCount(-89, -150, 149, Palette(10)));
}

TEST_F(TrackDraw, DamagedTrackHeadersWalkTheRingAtMostOnce)
{
    // Every delta one metre east, ending 400 m west of the centre, outside
    // the track square: a walk of more than the ring's points would reach the pane.
    auto t = std::make_unique<TRACK>();
    memset(t.get(), 0, sizeof *t);
    for (auto& d : t->aDelta)
        d = TRACK_DELTA_DEPTH_TRIPLE{1, 0, 0};
    // Walking every delta once from here ends 400 metres west of the centre, still off the pane,
    // which reaches only 160 metres west.
    t->sHeader.ptFirst = pane.Map(-(S32)TRACK_DELTA_COUNT - 400, 0);
    // Start indices and counts inside and well past the ring, including the largest U16 values,
    // all must draw nothing in both dot style and line style.
    for (U16 first : {(U16)0, (U16)21834, (U16)40000, (U16)0xFFFF}) {
        for (U16 count : {(U16)30000, (U16)0xFFFF}) {
            SCOPED_TRACE(testing::Message() << "first " << first << " count " << count);
            t->sHeader.u16FirstDelta = first;
            t->sHeader.u16Count = count;
            pane.Clear();
            for (S32 style : {0, 2})
                T_NAV_vRenderTrack(t.get(), &pane.nvi, FALSE, style, 10);
            EXPECT_EQ(0, pane.Drawn());
        }
    }
    // Gap marks all round the ring and a count the iterator cannot reach:
    // the walk still ends.
    for (size_t i = 0; i + 1 < TRACK_DELTA_COUNT; i += 2) {
        t->aDelta[i] = TRACK_DELTA_DEPTH_TRIPLE{0x7FFF, 0x7FFF, 0};
        t->aDelta[i + 1] = TRACK_DELTA_DEPTH_TRIPLE{(S16)0x8000, (S16)0x8000, 0};
    }
    t->sHeader.u16FirstDelta = 0;
    t->sHeader.u16Count = 0xFFFF;
    // There is no expectation here: the test passes as long as this call returns.
    T_NAV_vRenderTrack(t.get(), &pane.nvi, TRUE, 2, 10);
}

TEST_F(TrackDraw, AStoredTrackFileThatCannotBeReadDrawsNothing)
{
    auto t = Track(Row(-100, 100, 0));
    U32 slot = Store(t.get(), 2, 10);
    std::string path = Path("tracks", slot);
    std::vector<U8> bytes = Read(path);
    ASSERT_GT(bytes.size(), NAV_FILE_HEADER_BYTES + 4);
    // A point count beyond the ring.
    bytes[NAV_FILE_HEADER_BYTES] = 0xFF;
    bytes[NAV_FILE_HEADER_BYTES + 1] = 0xFF;
    Write(path, bytes);
    T_NAV_vRenderSavedTracks(&pane.nvi);
    EXPECT_EQ(0, pane.Drawn());
    // The track buffer was given back.
    EXPECT_EQ(0, L_MUTEX_Lock(RES_STATIC_TRACK));
    L_MUTEX_Unlock(RES_STATIC_TRACK);
}

// A stored track is kept in memory once drawn; whatever the store does to it
// shows at the next frame.
TEST_F(TrackDraw, AKeptStoredTrackDrawsWhatTheStoreHoldsAtTheNextFrame)
{
    auto first = Track(Row(-100, 100, 0));
    const U32 slot = Store(first.get(), 2, 10);
    // Declared outside the steps so that the "another store" step can fill it in and the cleanup
    // after the loop can restore the root and remove the directory.
    std::string otherRoot;
    struct Step {
        const char* what;
        std::function<void()> change;
        S32 row, count; // the drawn row and its pixels afterwards; count 0: nothing drawn
    };
    const Step steps[] = {
        {"first drawn", [] {}, 0, 201},
        {"drawn again", [] {}, 0, 201},
        {"rewritten",
         [&] {
             auto t = Track(Row(-50, 50, 10));
             // The same slot is rewritten with 101 points on row 10, and the next frame must draw
             // those rather than the kept row at 0.
             ASSERT_TRUE(T_NAV_bStoreTrackRecord(slot, t.get(), TRUE));
         },
         10, 101},
        {"deleted", [&] { T_NAV_vDeleteTrack(slot, TRUE); }, 0, 0},
        {"added in its place",
         [&] {
             auto t = Track(Row(-20, 20, -5));
             ASSERT_EQ(slot, Store(t.get(), 2, 10));
         },
         -5, 41},
        {"another store",
         [&] {
             otherRoot = tsupport::MakeTempDir("navstore");
             // The store moves to an empty directory and restarts, then a new track fills the same
             // slot; the kept copy must not stand in for it.
             T_NAV_NVRAM_vSetRoot(otherRoot.c_str());
             Restart();
             auto t = Track(Row(-30, 30, 20));
             ASSERT_EQ(slot, Store(t.get(), 2, 10));
         },
         20, 61},
        {"all deleted", [] { T_NAV_vDeleteAllTracksWaypointsRoutes(TRUE); }, 0, 0},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        st.change();
        // Both the single-track entry and the all-tracks entry are checked after every change,
        // since either of them may be the one drawing from the kept copy.
        for (bool bAlone : {true, false}) {
            pane.Clear();
            if (bAlone)
                T_NAV_vRenderStoredTrack(slot, &pane.nvi);
            else
                T_NAV_vRenderSavedTracks(&pane.nvi);
            EXPECT_EQ(st.count, pane.Drawn());
            // The row count must equal Drawn, so every drawn pixel lies on the expected row in
            // Palette(10).
            EXPECT_EQ(st.count, RowCount(st.row, -150, 150, Palette(10)));
        }
    }
    // The fixture's own root is restored before the temporary store is removed, so that the
    // fixture's teardown works on its own store.
    T_NAV_NVRAM_vSetRoot(root.c_str());
    tsupport::RemoveTree(otherRoot);
}

// The track walk as plain as it can be: every point placed on its own and
// drawn with one call of the line or dot code.
void PlainTrack(const TRACK* t, NAV_VIEW_INFO* nvi, bool live, S32 style, WL_COLOR colour)
{
    // The pen is set up only for line styles: style 3 uses a two-pixel brush, style 1 uses pattern
    // 49 turned on for dots along the line, and every other non-zero style uses a plain one-pixel
    // pen.
    GR_CONTEXT* gc = &nvi->GrContext;
    if (style != 0) {
        gr_SetPatternStatus(gc, GR_PATTERN_OFF);
        gr_SetDrawingTool(gc, style == 3 ? BRUSH : STD_PEN);
        gr_SetPixelSize(gc, style == 3 ? 2 : 1);
        gr_SetColor(gc, colour);
        if (style == 1) {
            gr_SetPatternType(gc, 49);
            gr_SetPatternIndex(gc, 0);
            gr_ResetPattern(gc);
            gr_SetPatternStatus(gc, GR_PATTERN_ON);
        }
    }
    // This is the clip distance in map metres: the larger bitmap side, 320, converted at the
    // pane's scale and capped by T_NAV_nMMClipLimit; that gives 320 at 1 << 20, 640 at 1 << 19,
    // 431 at 777777 and 106 at 3 << 20.
    const S32 l = std::min((S32)(((S64)std::max(nvi->pBitmap->pixels_wide, nvi->pBitmap->pixels_high) << 20) /
                                 nvi->nPixelsPerMMM),
                           T_NAV_nMMClipLimit(nvi));
    // prev means the last point was inside the limit, cont means the last step drew a line, which
    // the join to the boat requires, and haveDot with lastDot spaces the dots.
    bool prev = false, cont = false, haveDot = false;
    POINT lastDot{0, 0};
    U16 it = 0;
    POINT mm{0, 0};
    // The walk stops at the smaller of the header count and the ring size, or as soon as
    // U_NAV_eScanTrack reports an invalid point; that call advances it and accumulates the point's
    // map position in mm.
    for (TRACKPOINT_TYPE e; it < std::min<U32>(t->sHeader.u16Count, TRACK_MAX_POINTS) &&
                            (e = U_NAV_eScanTrack(t, &it, &mm, NULL)) != TRACKPOINT_INVALID;) {
        POINT px = T_NAV_ptOffsetMM(nvi, &mm);
        // A point on or past the limit ends the run, so the next inside point starts afresh with
        // the pen moved to it, never with a line drawn from far away.
        if (px.x <= -l || px.x >= l || px.y <= -l || px.y >= l) {
            prev = cont = false;
            continue;
        }
        U_NAV_vConvertMMToPixel(&px, &nvi->RotContext, &nvi->CenterOffset, nvi->nPixelsPerMMM);
        if (style == 0) {
            // A new dot needs a point more than three pixels from the last dot in x or in y; a gap
            // point still moves lastDot without printing, which is why the dot after a gap at 20
            // lands at 24.
            if (!haveDot || std::abs(px.x - lastDot.x) > 3 || std::abs(px.y - lastDot.y) > 3) {
                gr_SetAbsPenPos(gc, px.x - 1, px.y - 1);
                if (e == TRACKPOINT_NORMAL)
                    gr_PrintBitmapWithType(gc, live ? 4 : 5, 0);
                lastDot = px;
                haveDot = true;
            }
        } else if (prev && e == TRACKPOINT_NORMAL) {
            gr_DrawAbsLine(gc, px.x, px.y);
            cont = true;
        } else {
            gr_SetAbsPenPos(gc, px.x, px.y);
            cont = false;
        }
        prev = true;
    }
    const POINT off = T_NAV_ptOffsetMM(nvi, &nvi->ptBoatMM);
    POINT boat;
    // The live track is joined to the boat only for a line style, only when its last step drew a
    // line, and only when the boat is inside the limit and converts to a pixel.
    if (live && style != 0 && cont && off.x > -l && off.x < l && off.y > -l && off.y < l &&
        T_NAV_bMMToPixel(nvi, &nvi->ptBoatMM, &boat))
        gr_DrawAbsLine(gc, boat.x, boat.y);
}

// Stored tracks drawn from their kept points and the live track drawn from
// its ring give the pixels of the plain walk: every style, turned or not, at
// scales either side of the high-zoom conversion, for a track wholly on the
// pane, one running off it, one with breaks and one across the antimeridian.
TEST_F(TrackDraw, TracksDrawAsThePlainWalkOfTheirPoints)
{
    struct Shape {
        const char* what;
        POINT centre;
        std::vector<POINT> pts; // map metres from the centre
        std::vector<size_t> gaps;
    };
    // Points follow x = cx + ax·sin 3a and y = ay·sin 2a for n equal steps of a, rounded to whole
    // metres, which gives a closed curve that crosses itself.
    auto curve = [](double ax, double ay, double cx, size_t n) {
        std::vector<POINT> v;
        for (size_t i = 0; i < n; i++) {
            const double a = 2 * M_PI * (double)i / (double)n;
            v.push_back(POINT{(S32)std::lround(cx + ax * std::sin(3 * a)), (S32)std::lround(ay * std::sin(2 * a))});
        }
        return v;
    };
    // A boat lying still: each place recorded ten times, breaks at a repeat
    // and at the first of a place.
    auto lyingStill = [](std::vector<POINT> v) {
        // Each place is repeated ten times, so 300 places give 3000 points; break 505 falls on the
        // sixth copy of place 50 and break 1200 on the first copy of place 120.
        std::vector<POINT> r;
        for (const POINT& p : v)
            r.insert(r.end(), 10, p);
        return r;
    };
    // With cx at 150 and ax at 200, x reaches 350 metres, beyond the pane's 160, so part of the
    // curve runs off the pane; the antimeridian shape sits 40 metres west of NAV_MAX_X_MM and
    // reaches 120 metres east of its centre.
    const Shape shapes[] = {
        {"lying still", kCentre, lyingStill(curve(120, 90, 0, 300)), {505, 1200, 1201, 2999}},
        {"lying still, off the pane", kCentre, lyingStill(curve(200, 90, 150, 300)), {505, 1200, 1201}},
        {"on the pane", kCentre, curve(120, 90, 0, 6000), {}},
        {"off the pane", kCentre, curve(200, 90, 150, 6000), {}},
        {"broken", kCentre, curve(120, 90, 0, 3000), {700, 701, 1800, 2950}},
        {"across the antimeridian", POINT{NAV_MAX_X_MM - 40, 0}, curve(120, 90, 0, 3000), {}},
    };
    // The scales are one pixel per metre, half that, 777777 at about 0.74 pixels per metre, and
    // three pixels per metre.
    const S32 scales[] = {1 << 20, 1 << 19, 777777, 3 << 20};
    for (const Shape& sh : shapes) {
        auto t = std::make_unique<TRACK>();
        memset(t.get(), 0, sizeof *t);
        for (size_t i = 0; i < sh.pts.size(); i++) {
            const bool gap = std::find(sh.gaps.begin(), sh.gaps.end(), i) != sh.gaps.end();
            U_NAV_vAddTrackPoint(t.get(), POINT{sh.centre.x + sh.pts[i].x, sh.centre.y + sh.pts[i].y}, 0,
                                 gap ? TRUE : FALSE);
        }
        const U32 slot = Store(t.get(), 2, 10);
        for (S32 ppm : scales)
            for (double turn : {0.0, 33.0})
                for (U32 style = 0; style <= 4; style++)
                    for (bool live : {false, true}) {
                        SCOPED_TRACE(testing::Message() << sh.what << ", scale " << ppm << ", turned " << turn
                                                        << ", style " << style << (live ? ", live" : ", stored"));
                        // Each combination gets two fresh panes with the same centre, scale, turn
                        // and boat, so any difference in the buffers comes only from the two ways
                        // of drawing.
                        Pane got(W, H, sh.centre, ppm), want(W, H, sh.centre, ppm);
                        for (Pane* p : {&got, &want}) {
                            gr_SetRotationAngle(&p->nvi.RotContext, turn);
                            // The boat sits at (9, -7) from the centre so that the live case has a
                            // join to the boat to draw.
                            p->nvi.ptBoatMM = POINT{sh.centre.x + 9, sh.centre.y - 7};
                        }
                        // The stored draw reads its style from the store, while the live draw is
                        // passed the style directly, so both sides use the same style.
                        T_NAV_bSetTrackStyle(slot, style);
                        if (live)
                            T_NAV_vRenderTrack(t.get(), &got.nvi, TRUE, (S32)style, 10);
                        else
                            T_NAV_vRenderStoredTrack(slot, &got.nvi);
                        PlainTrack(t.get(), &want.nvi, live, (S32)style, 10);
                        // The reference must draw something, so that two empty buffers cannot
                        // count as a match.
                        ASSERT_NE(0, want.Drawn());
                        // Comparing the whole buffers checks every pixel, including those off the
                        // curve.
                        ASSERT_EQ(got.buf, want.buf);
                    }
        // Deleting the track after each shape frees the slot, so the next shape's Store finds
        // room.
        T_NAV_vDeleteTrack(slot, TRUE);
    }
}

// The dots of a kept track stay those of the plain walk as the pane moves by
// less than a pixel and more at one scale, and after the scale changes: what
// was kept for one place is used at the next.
TEST_F(TrackDraw, KeptDotsFollowThePaneAtOneScaleAndTheNext)
{
    std::vector<POINT> pts;
    for (size_t i = 0; i < 5000; i++) {
        const double a = 2 * M_PI * (double)i / 5000.0;
        pts.push_back(POINT{(S32)std::lround(110 * std::sin(3 * a)), (S32)std::lround(80 * std::sin(5 * a))});
    }
    // Two breaks, at points 900 and 2400, and style 0 make this a dot-only track, and each step's
    // dots come from a kept copy that must still match PlainTrack.
    auto t = Track(pts, {900, 2400});
    const U32 slot = Store(t.get(), 0, 10);
    struct Step {
        S32 ppm;
        POINT shift; // of the pane centre, map metres
    };
    // Shifts of one metre at 777777 move the pane by less than a pixel, 17 metres by several
    // pixels, and the last three steps change the scale and then change it back.
    const Step steps[] = {{777777, {0, 0}},  {777777, {1, 0}},  {777777, {0, -1}}, {777777, {-3, 2}},
                          {777777, {17, 5}}, {1 << 20, {17, 5}}, {1 << 20, {0, 0}},  {777777, {0, 0}}};
    for (const Step& st : steps) {
        SCOPED_TRACE(testing::Message() << "scale " << st.ppm << ", shift " << st.shift.x << "," << st.shift.y);
        const POINT c{kCentre.x + st.shift.x, kCentre.y + st.shift.y};
        Pane got(W, H, c, st.ppm), want(W, H, c, st.ppm);
        T_NAV_vRenderStoredTrack(slot, &got.nvi);
        PlainTrack(t.get(), &want.nvi, false, 0, 10);
        ASSERT_NE(0, want.Drawn());
        ASSERT_EQ(got.buf, want.buf);
    }
    T_NAV_vDeleteTrack(slot, TRUE);
}

// The live track, kept decoded between frames, is drawn as it stands after
// each way it can change: points added (with a break), the ring run full,
// a point rewritten in place, cleared and begun again.
TEST_F(TrackDraw, TheKeptLiveTrackIsDrawnAsItStandsAfterEachChange)
{
    // Starting with a step of 3 gives 67 points from -100 to 98 on the centre row.
    auto t = Track(Row(-100, 100, 0, 3));
    const std::vector<POINT> wave = [] {
        std::vector<POINT> v;
        // TRACK_MAX_POINTS + 40 points push the ring past full, so the drawing must follow a
        // wrapped start.
        for (S32 i = 0; i < (S32)TRACK_MAX_POINTS + 40; i++)
            v.push_back(POINT{(i * 7) % 200 - 100, (i * 3) % 140 - 70});
        return v;
    }();
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"first drawn", [] {}},
        {"drawn again", [] {}},
        {"a point added", [&] { U_NAV_vAddTrackPoint(t.get(), pane.Map(50, 40), 0, FALSE); }},
        {"a break and a point",
         [&] {
             U_NAV_vAddTrackPoint(t.get(), pane.Map(-50, -40), 0, TRUE);
             U_NAV_vAddTrackPoint(t.get(), pane.Map(-60, 30), 0, FALSE);
         }},
        {"a point rewritten in place", [&] { t->aDelta[10].y = (S16)(t->aDelta[10].y + 9); }},
        {"cleared", [&] { U_NAV_vClearTrack(&t->sHeader); }},
        {"begun again", [&] { U_NAV_vAddTrackPoint(t.get(), pane.Map(0, 0), 0, FALSE); }},
        {"run full and round the ring",
         [&] {
             for (const POINT& p : wave)
                 U_NAV_vAddTrackPoint(t.get(), pane.Map(p.x, p.y), 0, FALSE);
         }},
        {"the oldest point moved on", [&] { U_NAV_vAddTrackPoint(t.get(), pane.Map(5, 5), 0, FALSE); }},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        st.change();
        // Dots and lines are both compared against PlainTrack with the live flag set, after every
        // change.
        for (S32 style : {0, 2}) {
            Pane got(W, H, kCentre), want(W, H, kCentre);
            T_NAV_vRenderTrack(t.get(), &got.nvi, TRUE, style, 10);
            PlainTrack(t.get(), &want.nvi, true, style, 10);
            ASSERT_EQ(got.buf, want.buf) << "style " << style;
        }
    }
}

TEST_F(TrackDraw, StoredTracksHiddenOrInTheShopDemonstrationAreNotDrawn)
{
    auto a = Track(Row(-100, 100, 0));
    auto b = Track(Row(-100, 100, 20));
    U32 sa = Store(a.get(), 2, 10);
    Store(b.get(), 2, 11);
    // Hiding slot sa must remove only its Palette(10) row, leaving b's 201 pixels in Palette(11).
    T_NAV_vSetTrackVisibility(sa, FALSE);
    T_NAV_vRenderSavedTracks(&pane.nvi);
    EXPECT_EQ(0, pane.Count(Palette(10)));
    EXPECT_EQ(201, pane.Count(Palette(11)));

    pane.Clear();
    // With FCID_CCST at STATE_POINT_OF_SALE and FCID_IPCG set, neither the stored tracks nor a
    // live track may draw.
    Set(FCID_CCST, STATE_POINT_OF_SALE);
    SetBool(FCID_IPCG, TRUE);
    T_NAV_vRenderSavedTracks(&pane.nvi);
    T_NAV_vRenderTrack(b.get(), &pane.nvi, TRUE, 2, 10);
    EXPECT_EQ(0, pane.Drawn());
}

TEST_F(TrackDraw, ATrackAcrossTheAntimeridianIsOneShortLine)
{
    // 100 m either side of the date line, seen from panes 10 m east and 10 m
    // west of it.
    auto t = std::make_unique<TRACK>();
    memset(t.get(), 0, sizeof *t);
    // Points run from 100 metres west to 100 metres east of NAV_MAX_X_MM, with x wrapped by
    // U_NAV_s32WrapX, so the east half lands at the far west of the map.
    for (S32 dx = -100; dx <= 100; dx++)
        U_NAV_vAddTrackPoint(t.get(), POINT{U_NAV_s32WrapX((S64)NAV_MAX_X_MM + dx), 0}, 0, FALSE);
    for (S32 side : {1, -1}) {
        SCOPED_TRACE(side);
        Pane p(W, H, POINT{side * (NAV_MAX_X_MM - 10), 0});
        T_NAV_vRenderTrack(t.get(), &p.nvi, FALSE, 2, 10);
        S32 onRow = 0;
        for (S32 dx = -100; dx <= 100; dx++)
            onRow += p.AtOffset(dx + side * 10, 0) == Palette(10);
        EXPECT_EQ(201, onRow);
        EXPECT_EQ(201, p.Drawn());
    }
}

// ---- stored routes ----

TEST_F(TrackDraw, StoredRoutesOfTwoThreeAndFiftyPoints)
{
    std::vector<U16> two{Wp(-100, -100), Wp(100, -100)};
    std::vector<U16> three{Wp(-100, 100), Wp(0, 60), Wp(100, 100)};
    std::vector<U16> fifty;
    for (S32 i = 0; i < 50; i++)
        fifty.push_back(Wp(-147 + 6 * i, i % 2 ? 30 : -30));
    const ROUTE routes[] = {Rte("TWO", two), Rte("THREE", three), Rte("FIFTY", fifty)};
    for (U32 spal : {0u, 1u}) {
        Set(FCID_SPAL, spal);
        // The routes are drawn twice without clearing the pane, so the second pass must overwrite
        // the first pass's colour on every checked pixel.
        const COLOR line = spal == 1 ? Entry(32) : kStoredGrey;
        for (const ROUTE& r : routes)
            T_NAV_vRenderSavedRoute(&r, &pane.nvi, FALSE);
        EXPECT_EQ(line, pane.AtOffset(0, -100));
        EXPECT_EQ(line, pane.AtOffset(-50, 80));
        EXPECT_EQ(line, pane.AtOffset(50, 80));
        for (S32 i = 0; i < 49; i++)
            EXPECT_EQ(line, pane.AtOffset(-144 + 6 * i, 0)) << i;
        // Two pixels wide.
        EXPECT_EQ(line, pane.AtOffset(0, -99));
    }
    pane.Clear();
    // With the highlight flag set the route is drawn in Entry(36).
    T_NAV_vRenderSavedRoute(&routes[0], &pane.nvi, TRUE);
    EXPECT_EQ(Entry(36), pane.AtOffset(0, -100));
}

TEST_F(TrackDraw, ARouteRecordCountBeyondFiftyReadsOnlyItsFiftyPoints)
{
    struct {
        ROUTE r;
        // These sit in memory right after the ROUTE, so a read past its 50 points would pick up
        // the far waypoint.
        U16 beyond[8];
    } rec;
    std::vector<U16> pts;
    for (S32 i = 0; i < 50; i++)
        pts.push_back(Wp(-147 + 6 * i, -30));
    rec.r = Rte("BIG", pts);
    // The count is set past 50, so drawing must stop at the record's own 50 points.
    rec.r.nCount = 1000;
    // Points after the record would pull the line to the top corner.
    U16 far = Wp(150, 110);
    for (U16& b : rec.beyond)
        b = far;
    T_NAV_vRenderSavedRoute(&rec.r, &pane.nvi, FALSE);
    T_NAV_vRenderRouteForPopupWindow(&rec.r, &pane.nvi);
    EXPECT_EQ(0, pane.AtOffset(150, 110));
    EXPECT_EQ(0, pane.AtOffset(149, 80));
    // The last real point, at (147, -30), is drawn, so the route itself was not rejected.
    EXPECT_NE(0, pane.AtOffset(147, -30));
}

TEST_F(TrackDraw, RoutePointsWithoutAWaypointAreLeftOut)
{
    U16 a = Wp(-100, 0), gone = Wp(0, 100), b = Wp(100, 0);
    WAYPOINT w = *T_NAV_pGetWaypoint(gone);
    // The waypoint is freed through Poke, so its route entry names a slot that is no longer in
    // use.
    w.u8Status = WPT_STATUS_FREE;
    Poke(gone, w);
    // Three middle entries have no live waypoint: the freed one, 0xFFFF and 4000. The line must
    // run straight from a to b.
    ROUTE r = Rte("HOLES", {a, gone, 0xFFFF, 4000, b});
    T_NAV_vRenderSavedRoute(&r, &pane.nvi, FALSE);
    EXPECT_EQ(kStoredGrey, pane.AtOffset(0, 0));
    // Offset (-50, 50) would be on a line through the freed waypoint at (0, 100), so it must stay
    // empty.
    EXPECT_EQ(0, pane.AtOffset(-50, 50));
    pane.Clear();
    T_NAV_vRenderRouteForPopupWindow(&r, &pane.nvi);
    // The preview window draws the same route in Entry(236), also skipping the missing points.
    EXPECT_EQ(Entry(236), pane.AtOffset(0, 0));
}

TEST_F(TrackDraw, AStoredRouteOutsideThePaneIsNotDrawnOneAcrossItIs)
{
    // The route spans well past both sides of the pane, but at y = 500 its bounding box misses the
    // pane, so nothing is drawn.
    ROUTE away = Rte("AWAY", {Wp(-2000, 500), Wp(2000, 500)});
    T_NAV_vRenderSavedRoute(&away, &pane.nvi, FALSE);
    EXPECT_EQ(0, pane.Drawn());
    ROUTE across = Rte("ACROSS", {Wp(-2000, 10), Wp(2000, 10)});
    T_NAV_vRenderSavedRoute(&across, &pane.nvi, FALSE);
    EXPECT_EQ(kStoredGrey, pane.At(0, H / 2 + 10));
    EXPECT_EQ(kStoredGrey, pane.At(W - 1, H / 2 + 10));
    // Across the date line: the bounding box is taken with the wrap.
    Pane p(W, H, POINT{NAV_MAX_X_MM - 50, 0});
    // Once wrapped, W lies 100 metres east of the pane centre and E 100 metres west, so the route
    // is drawn across the pane, not round the world.
    ROUTE dateLine = Rte("DATE", {Add(Wpt("E", NAV_MAX_X_MM - 150, 0)), Add(Wpt("W", -NAV_MAX_X_MM + 50, 0))});
    T_NAV_vRenderSavedRoute(&dateLine, &p.nvi, FALSE);
    EXPECT_EQ(kStoredGrey, p.AtOffset(-100, 0));
    EXPECT_EQ(kStoredGrey, p.AtOffset(100, 0));
}

// The label as the route drawing should put it: outlined text at the anchor.
struct Label {
    const char* name;
    COLOR text, outline;
    const FONT_DEF* font;
};
// The four outline draws come first, at the diagonals, and the text comes last at (0, 0), so the
// text covers the outline where they overlap; every draw is raised by 3.
void DrawLabel(Pane& p, POINT anchor, const Label& l)
{
    const POINT around[] = {{-1, -1}, {1, 1}, {-1, 1}, {1, -1}, {0, 0}};
    for (const POINT& d : around) {
        POINT at{anchor.x + d.x, anchor.y + d.y + 3};
        G_STRING_vPut(&p.bmp, d.x == 0 ? l.text : l.outline, &at, l.font, (const BYTE*)l.name);
    }
}
// The rectangle is inclusive, and points outside either bitmap read as black in both panes.
bool SameRegion(const Pane& a, const Pane& b, S32 x0, S32 y0, S32 x1, S32 y1)
{
    for (S32 y = y0; y <= y1; y++)
        for (S32 x = x0; x <= x1; x++)
            if (a.At(x, y) != b.At(x, y))
                return false;
    return true;
}

TEST_F(TrackDraw, RoutesFromOneWaypointCarryTheNewerRoutesName)
{
    U16 start = Wp(-100, 0);
    // The two routes share a first waypoint, with times 1000 and 2000, so the label at that
    // waypoint must carry the newer route's name even when the older route is drawn.
    ROUTE older = Rte("OLDER", {start, Wp(-150, 100)}, 1000);
    ROUTE newer = Rte("NEWER", {start, Wp(-140, 110)}, 2000);
    AddRoute(older);
    AddRoute(newer);
    T_NAV_vRenderSavedRoute(&older, &pane.nvi, FALSE);
    // The anchor: the first waypoint's pixel plus (16, -39).
    const POINT anchor{W / 2 - 100 + 16, H / 2 - 39};
    const FONT_DEF* f14 = myriad_pro_bold_size14_font_def_ptr;
    Pane want(W, H, kCentre), wrong(W, H, kCentre);
    DrawLabel(want, anchor, Label{"NEWER", Entry(101), Entry(35), f14});
    DrawLabel(wrong, anchor, Label{"OLDER", Entry(101), Entry(35), f14});
    const S32 x0 = anchor.x - 2, y0 = anchor.y, x1 = anchor.x + 90, y1 = anchor.y + 25;
    // The expected label must contain text pixels, so that the region comparison is not a match of
    // two blanks.
    EXPECT_GT(want.Count(Entry(101)), 0);
    EXPECT_TRUE(SameRegion(pane, want, x0, y0, x1, y1));
    EXPECT_FALSE(SameRegion(pane, wrong, x0, y0, x1, y1));

    // Highlighted: text in entry 35 outlined in 32.
    pane.Clear();
    T_NAV_vRenderSavedRoute(&newer, &pane.nvi, TRUE);
    want.Clear();
    DrawLabel(want, anchor, Label{"NEWER", Entry(35), Entry(32), f14});
    EXPECT_TRUE(SameRegion(pane, want, x0, y0, x1, y1));
}

// A label by the right or bottom edge is its five draws, each left out
// when its anchor lies off the pane or its text would run past the right.
TEST_F(TrackDraw, ALabelByAnEdgeLeavesOutTheDrawsThatWouldNotFit)
{
    const FONT_DEF* f14 = myriad_pro_bold_size14_font_def_ptr;
    const S32 w = (S32)G_STRING_u32GetWidth(f14, (const BYTE*)"EDGE");
    ASSERT_GT(w, 0);
    const BITMAP& b = pane.bmp;
    struct Case {
        const char* what;
        POINT px; // the first waypoint's pixel; the label's text starts at (16, -36) from it
    };
    std::vector<Case> cases;
    for (S32 d = -1; d <= 2; d++)
        cases.push_back({"right", POINT{b.s32ClipRight - 1 - w - 16 + d, H / 2}});
    for (S32 y = 35; y <= 38; y++)
        cases.push_back({"bottom", POINT{W / 2, b.s32ClipBottom + y}});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << " at " << c.px.x << "," << c.px.y);
        // Clearing everything first leaves only this case's route and waypoints, so no earlier
        // route can claim the label at the same place.
        T_NAV_vDeleteAllTracksWaypointsRoutes(TRUE);
        ROUTE r = Rte("EDGE", {Wp(c.px.x - W / 2, c.px.y - H / 2), Wp(c.px.x - W / 2 - 60, c.px.y - H / 2 + 80)});
        AddRoute(r);
        pane.Clear();
        T_NAV_vRenderSavedRoute(&r, &pane.nvi, FALSE);
        const POINT anchor{c.px.x + 16, c.px.y - 39};
        Pane want(W, H, kCentre);
        const POINT around[] = {{-1, -1}, {1, 1}, {-1, 1}, {1, -1}, {0, 0}};
        for (const POINT& d : around) {
            POINT at{anchor.x + d.x, anchor.y + d.y + 3};
            if (at.x < b.s32ClipLeft || at.x > b.s32ClipRight || at.y < b.s32ClipBottom || at.y > b.s32ClipTop ||
                at.x + w > b.s32ClipRight)
                continue;
            G_STRING_vPut(&want.bmp, d.x == 0 ? Entry(101) : Entry(35), &at, f14, (const BYTE*)"EDGE");
        }
        // The region is compared from the anchor to the right edge of the pane, with its bottom
        // clamped at row 0 so it never starts below the bitmap.
        EXPECT_TRUE(SameRegion(pane, want, anchor.x - 2, std::max(0, anchor.y - 2), W - 1, anchor.y + 25));
    }
}

TEST_F(TrackDraw, TheLabelAtTheCursorWaypointSitsInABox)
{
    U16 start = Wp(-100, 0);
    ROUTE r = Rte("BOXED", {start, Wp(-150, 100)});
    AddRoute(r);
    // FCID_ICWP names the route's first waypoint, which puts the label in a filled Entry(100) box,
    // checked at its corners: anchor to anchor + (w, 24).
    Set(FCID_ICWP, start);
    const POINT anchor{W / 2 - 100 + 16, H / 2 - 39};
    const S32 w = (S32)G_STRING_u32GetWidth(myriad_pro_bold_size17_font_def_ptr, (const BYTE*)"BOXED");
    ASSERT_GT(w, 0);

    T_NAV_vRenderSavedRoute(&r, &pane.nvi, FALSE);
    EXPECT_EQ(Entry(100), pane.At(anchor.x, anchor.y));
    EXPECT_EQ(Entry(100), pane.At(anchor.x + w, anchor.y + 24));
    EXPECT_NE(Entry(100), pane.At(anchor.x + w + 1, anchor.y));
    EXPECT_NE(Entry(100), pane.At(anchor.x, anchor.y + 25));
    EXPECT_GT(pane.Count(Entry(101)), 0);

    pane.Clear();
    T_NAV_vRenderSavedRoute(&r, &pane.nvi, TRUE);
    // When highlighted, the box is Entry(238) and extends from anchor - (4, 1) to w + 8 further
    // right and 22 higher, with the text in Entry(35) outlined in Entry(32).
    EXPECT_EQ(Entry(238), pane.At(anchor.x - 4, anchor.y - 1));
    EXPECT_EQ(Entry(238), pane.At(anchor.x - 4 + w + 8, anchor.y - 1 + 22));
    EXPECT_NE(Entry(238), pane.At(anchor.x - 5, anchor.y - 1));
    EXPECT_NE(Entry(238), pane.At(anchor.x - 4 + w + 9, anchor.y - 1));
    EXPECT_GT(pane.Count(Entry(35)), 0);
    EXPECT_GT(pane.Count(Entry(32)), 0);
}

TEST_F(TrackDraw, ThePreviewRouteHasItsOwnColourAndNoLabel)
{
    U16 a = Wp(-100, 0);
    ROUTE r = Rte("PREVIEW", {a, Wp(100, 0)});
    AddRoute(r);
    T_NAV_vRenderRouteForPopupWindow(&r, &pane.nvi);
    EXPECT_EQ(Entry(236), pane.AtOffset(0, 0));
    // The line covers 201 columns on two rows, plus one column from the brush, giving 202 × 2
    // pixels.
    EXPECT_EQ(202 * 2, pane.Drawn()); // the brush's extra column at the end
    pane.Clear();
    Set(FCID_SPAL, 1);
    T_NAV_vRenderRouteForPopupWindow(&r, &pane.nvi);
    EXPECT_EQ(Entry(32), pane.AtOffset(0, 0));
}

TEST_F(TrackDraw, TheShopDemonstrationDrawsNoStoredRoutes)
{
    ROUTE r = Rte("R", {Wp(-100, 0), Wp(100, 0)});
    // The same setting that stops tracks from drawing also stops stored routes.
    Set(FCID_CCST, STATE_POINT_OF_SALE);
    SetBool(FCID_IPCG, TRUE);
    T_NAV_vRenderSavedRoute(&r, &pane.nvi, FALSE);
    EXPECT_EQ(0, pane.Drawn());
}

// ---- the active route ----

class ActiveRoute : public TrackDraw {
protected:
    // A, B and C lie on the centre row and D at (140, 80), and the boat starts 100 metres south of
    // A.
    U16 a = 0, b = 0, c = 0, d = 0, stored = 0;
    void SetUp() override
    {
        TrackDraw::SetUp();
        a = Wp(-140, 0, "A");
        b = Wp(-40, 0, "B");
        c = Wp(60, 0, "C");
        d = Wp(140, 80, "D");
        stored = AddRoute(Rte("TRAVEL", {a, b, c, d}));
        ASSERT_LT(stored, NAV_MAX_ROUTES);
        Boat(-140, -100);
        POINT start = pane.Map(-140, -100);
        // Travel starts from the boat's position, so the current route holds that starting point
        // plus the four waypoints, five in all.
        T_NAV_vTravelRoute(T_NAV_pGetRoute(stored), stored, 0, FALSE, &start);
        ASSERT_EQ(5u, T_NAV_pGetCurrentRoute()->nCount);
    }
    void Boat(S32 dx, S32 dy)
    {
        // Only the database position moves; pane.nvi.ptBoatMM stays at the centre unless a test
        // sets it.
        POINT p = pane.Map(dx, dy);
        H_DATABASE_bUpdateValueS32(FCID_ILON, p.x, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID_ILAT, p.y, P_NORMAL);
    }
    void Draw()
    {
        pane.Clear();
        T_NAV_vRenderRoute(&pane.nvi);
    }
};

TEST_F(ActiveRoute, CurrentLegAndTheRest)
{
    Draw();
    // Offset (-140, -50) is the middle of the leg from the start to A, the current leg, drawn in
    // Entry(35).
    EXPECT_EQ(Entry(35), pane.AtOffset(-140, -50)); // boat to A
    EXPECT_EQ(Entry(238), pane.AtOffset(-90, 0));   // A to B
    EXPECT_EQ(Entry(238), pane.AtOffset(100, 40));  // C to D
    Set(FCID_SPAL, 1);
    Draw();
    EXPECT_EQ(Entry(32), pane.AtOffset(-140, -50));
}

TEST_F(ActiveRoute, ThePartAlreadyRun)
{
    Boat(-140, 0);
    // Arriving at A makes A to B the current leg and turns the leg from the start to A into
    // Palette(7).
    T_NAV_vOnArrival(NULL);
    Draw();
    EXPECT_EQ(Palette(7), pane.AtOffset(-140, -50));
    EXPECT_EQ(Entry(35), pane.AtOffset(-90, 0));
    EXPECT_EQ(Entry(238), pane.AtOffset(10, 0));
    EXPECT_EQ(Entry(238), pane.AtOffset(100, 40));
}

TEST_F(ActiveRoute, SkippedLegsLieBeneathTheRoute)
{
    Boat(-140, 0);
    T_NAV_vOnArrival(NULL);
    Boat(-40, -80);
    // Skipping from (-40, -80) replaces B with that point, so the count drops from 5 to 4, and the
    // new legs' midpoints are (-90, -40) and (10, -40).
    T_NAV_vSkipCurrentRouteWaypoint(); // B
    ASSERT_EQ(4u, T_NAV_pGetCurrentRoute()->nCount);
    Draw();
    EXPECT_EQ(Palette(7), pane.AtOffset(-90, 0));   // A to B, skipped
    EXPECT_EQ(Palette(7), pane.AtOffset(10, 0));    // B to C, skipped
    EXPECT_EQ(Palette(7), pane.AtOffset(-90, -40)); // A to where the skip was
    EXPECT_EQ(Entry(35), pane.AtOffset(10, -40));   // from there to C
    EXPECT_EQ(Entry(238), pane.AtOffset(100, 40));
}

TEST_F(ActiveRoute, PastTheEndOfContinuousNavigationOneLineToTheBoat)
{
    pane.nvi.ptBoatMM = pane.Map(0, -100);
    SetBool(FCID_CCNC, TRUE);
    Draw();
    // The line runs from the boat at (0, -100) to D at (140, 80), and its middle is (70, -10); no
    // other colour may be drawn.
    EXPECT_EQ(Palette(20), pane.AtOffset(70, -10));
    EXPECT_EQ(pane.Count(Palette(20)), pane.Drawn());
    EXPECT_EQ(0, pane.AtOffset(-90, 0));

    // Man overboard keeps the route.
    T_NAV_TICK_vSetMOBWaypoint(a);
    Draw();
    EXPECT_EQ(0, pane.Count(Palette(20)));
    EXPECT_EQ(Entry(238), pane.AtOffset(-90, 0));
}

TEST_F(ActiveRoute, AVanishedFinalWaypointDrawsNoLineToIt)
{
    WAYPOINT gone = *T_NAV_pGetWaypoint(d);
    gone.u8Status = WPT_STATUS_FREE;
    Poke(d, gone);
    SetBool(FCID_CCNC, TRUE);
    // With D freed, neither the line to the boat nor the cursor line may be drawn, so the pane
    // stays empty.
    pane.nvi.bCursorActive = TRUE;
    Draw();
    EXPECT_EQ(0, pane.Drawn());
}

TEST_F(ActiveRoute, TheCursorLineIsDottedInTheLegColour)
{
    pane.nvi.bCursorActive = TRUE;
    Draw();
    // From D at (140, 80) to the reference pixel.
    S32 on = 0, off = 0;
    for (S32 x = 20; x <= 120; x++) {
        // The cursor line runs from D at (140, 80) to the reference pixel at the centre, so y is
        // x·80/140 rounded to the nearest pixel; 101 samples give room for more than 30 set pixels
        // and more than 30 gaps.
        COLOR px = pane.AtOffset(x, (x * 80 + 70) / 140);
        on += px == Entry(35);
        off += px == 0;
    }
    EXPECT_GT(on, 30);
    EXPECT_GT(off, 30);
    EXPECT_EQ(GR_PATTERN_OFF, pane.nvi.GrContext.nPatternStatus);

    // After continuous navigation's end the line is black.
    SetBool(FCID_CCNC, TRUE);
    // Every bit is set first, so that black pixels can only come from the line drawn in black.
    std::fill(pane.buf.begin(), pane.buf.end(), 0xFFFFFFFFu);
    T_NAV_vRenderRoute(&pane.nvi);
    S32 black = 0;
    for (S32 x = 20; x <= 120; x++)
        black += pane.AtOffset(x, (x * 80 + 70) / 140) == 0;
    EXPECT_GT(black, 30);
}

TEST_F(ActiveRoute, NoRouteNothingDrawn)
{
    T_NAV_vEndNavigationNow();
    pane.nvi.bCursorActive = TRUE;
    Draw();
    EXPECT_EQ(0, pane.Drawn());
}

TEST_F(ActiveRoute, DeletingTheTravelledRouteFromTheQuickMenuEndsNavigation)
{
    ROUTE other = Rte("OTHER", {a, c});
    T_NAV_vDeleteRouteMenuInXPressMenu(&other);
    // A different route and NULL each leave navigation running.
    EXPECT_EQ(5u, T_NAV_pGetCurrentRoute()->nCount);
    T_NAV_vDeleteRouteMenuInXPressMenu(NULL);
    EXPECT_EQ(5u, T_NAV_pGetCurrentRoute()->nCount);
    T_NAV_vDeleteRouteMenuInXPressMenu(T_NAV_pGetRoute(stored));
    EXPECT_EQ(0u, T_NAV_pGetCurrentRoute()->nCount);
    // The value starts at 99, so a 0 can only come from the fetch.
    U32 leg = 99;
    H_DATABASE_bFetchU32(FCID_INIP, &leg, NULL, NULL);
    EXPECT_EQ(0u, leg);
}

TEST_F(ActiveRoute, DeletingATravelledFullRouteEndsNavigationToo)
{
    std::vector<U16> pts;
    for (S32 i = 0; i < 50; i++)
        pts.push_back(Wp(-147 + 6 * i, 50));
    U16 full = AddRoute(Rte("FULL", pts));
    ASSERT_LT(full, NAV_MAX_ROUTES);
    POINT start = pane.Map(-140, -100);
    T_NAV_vTravelRoute(T_NAV_pGetRoute(full), full, 0, FALSE, &start);
    // Fifty waypoints plus the starting point make 51 points, more than a stored route holds.
    ASSERT_EQ(51u, T_NAV_pGetCurrentRoute()->nCount);
    ROUTE renamed = *T_NAV_pGetRoute(full);
    strcpy(renamed.sName, "OTHER");
    // A copy that differs only in name must not end navigation.
    T_NAV_vDeleteRouteMenuInXPressMenu(&renamed);
    EXPECT_EQ(51u, T_NAV_pGetCurrentRoute()->nCount);
    T_NAV_vDeleteRouteMenuInXPressMenu(T_NAV_pGetRoute(full));
    EXPECT_EQ(0u, T_NAV_pGetCurrentRoute()->nCount);
}

} // namespace
