// Contour tracing on a card whose tiles hold a round basin with closed one-
// pixel 5 and 10 foot contours: the pick, the track of n points at the
// spacing, its offset to the side, closed and open contours, the depths
// along it, the pilot entry's pairs, and the traced line against the
// contour GDAL draws through the same depth grid.
#include "lakechart/cl_roveo.h"

#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "lakechart/chart_lib.h"
#include "lakechart/cl_geodesy.h"
#include "lakechart/cl_heap.h"
#include "lakechart/cl_tiles.h"
#include "tiles_card_support.h"

using namespace lk_tiles_test;

namespace {

// kCell is also the unit of every distance tolerance below: two cells (31.25 m) for radius checks,
// one cell against GDAL. CountColour renders at this same scale.
constexpr double kCell = 15.625;              // metres per pixel of the traced level
constexpr double kCx = 501000, kCy = 5501000; // basin centre
// About 636.4 m. The loop is then about 2π·636.4 ≈ 4000 m round, so 40 points 50 m apart cover
// about half of it, while 120 points cover all of it.
const double kR10 = 900 * sqrt(0.5);          // radius of the 10 foot contour

// Each test calls Open itself, optionally with card options. Every trace goes through Keep into
// records, so TearDown can clear them while the instance and heap still exist.
class ContourTrace : public ::testing::Test {
protected:
    std::string root;
    std::unique_ptr<LibraryHeap> heap;
    ClInstanceHandle inst = nullptr;
    std::vector<RoveoTrace*> records;

    // Builds a fresh card in its own temp folder with the Python card script. Extra options go
    // before the output folder, and the depth grid is written as depth.asc so GDAL can contour the
    // same data.
    void Open(const std::string& options = "")
    {
        ResetTilesModule();
        root = TempFolder("roveo") + "/";
        const std::string cmd = std::string(TARROW_PYTHON) + " " + TARROW_LAKECARD_PY +
                                " --fonts-only --tile-pattern basin --missing-cell -1 --depth-grid " + root +
                                "depth.asc " + options + " " + root + " > /dev/null";
        // A nonzero exit status from the script fails here, and the instance is never created.
        ASSERT_EQ(0, system(cmd.c_str())) << cmd;
        // 16 << 20 is a 16 MiB heap, made before the instance that opens the card.
        heap = std::make_unique<LibraryHeap>(16 << 20);
        inst = ClCreateInstance(root.c_str());
        ASSERT_NE(nullptr, inst);
    }
    // The order is the reverse of creation: traces are cleared first, then the instance is
    // destroyed, then the heap is released, then the module is reset.
    void TearDown() override
    {
        for (RoveoTrace* r : records)
            SBKRoveoClear(r);
        ClDestroyInstance(inst);
        heap.reset();
        ResetTilesModule();
    }
    // Nulls are not stored, so TearDown never clears a null trace. r is returned unchanged so a
    // call can be wrapped in place.
    RoveoTrace* Keep(RoveoTrace* r)
    {
        if (r)
            records.push_back(r);
        return r;
    }
    // A pick for tracks of at most 40 points 50 m apart.
    RoveoTrace* PickAt(double e, double n, double radius = 20, int points = 40)
    {
        // The out-parameters are thrown away here. The tests that check them build their own.
        char text[CL_ROVEO_TEXT] = {};
        int depth = -1, az[2] = {}, deeper[2] = {}, picked[2] = {};
        return Keep(SBKRoveoInit(e, n, radius, points, 50, text, &depth, az, deeper, picked));
    }
    // The track in grid metres.
    std::vector<DPOINT> Track(RoveoTrace* r)
    {
        int n = 0;
        // The track comes back as interleaved int32 pairs scaled by 1e6. Each pair is converted
        // with zone 32 into the same grid metres as kCx and kCy.
        const int32_t* t = GetFTCTrack(r, &n);
        std::vector<DPOINT> out;
        for (int i = 0; i < n; ++i) {
            DPOINT p = {t[2 * i] / 1e6, t[2 * i + 1] / 1e6};
            ConvertLatLontoUTM(&p, 32, nullptr, 1);
            out.push_back(p);
        }
        return out;
    }
};

// A point on the 10 foot contour should give about kR10.
double Radius(const DPOINT& p)
{
    return hypot(p.x - kCx, p.y - kCy);
}

// One tile pixel compared (nothing outside the tile matches), and the
// tracer's tile buffers given back to the heap.
TEST(RoveoTiles, PixelValueAndClearingTheBuffers)
{
    // This test needs no card, only a small heap of its own for the buffers.
    LibraryHeap heap(1 << 20);
    // Pixels are row-major, four wide, so (x, y) sits at index y*4+x. For example, (2,2) is index
    // 10, which holds 200, and (0,1) is index 4, which holds 4.
    unsigned char pixels[4 * 3] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 200, 11};
    ImageTile tile{};
    tile.lTileWidth = 4;
    tile.lTileHeight = 3;
    tile.pPixels = pixels;
    struct Case {
        int x, y, value, want;
    } cases[] = {
        {0, 0, 0, 1},  {3, 0, 3, 1}, {1, 1, 5, 1},  {2, 2, 200, 1}, {2, 2, 201, 0}, {3, 2, 11, 1},
        {4, 0, 4, 0},  {0, 3, 0, 0}, {-1, 0, 0, 0}, {0, -1, 0, 0},  {1, 1, 4, 0},   {0, 1, 4, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.want, IsPixelValue(c.x, c.y, c.value, &tile)) << c.x << "," << c.y << " = " << c.value;
    // A null tile and a tile without pixels both count as no match.
    EXPECT_EQ(0, IsPixelValue(0, 0, 0, nullptr));
    ImageTile empty{};
    empty.lTileWidth = empty.lTileHeight = 4;
    EXPECT_EQ(0, IsPixelValue(0, 0, 0, &empty));

    // Only every second cache slot is filled, so the clear has to skip empty slots as well as free
    // the filled ones.
    const unsigned before = ClFreeMemorySize();
    for (int i = 0; i < CL_TILE_CACHE_SLOTS; i += 2)
        pSBKTileBuffer[i] = (ImageTile*)cl_malloc(sizeof(ImageTile) + 64);
    EXPECT_LT(ClFreeMemorySize(), before);
    // Afterwards every slot must be null and the free size must be back to exactly its earlier
    // value.
    ClearRoveoTileBuffer();
    for (ImageTile* t : pSBKTileBuffer)
        EXPECT_EQ(nullptr, t);
    EXPECT_EQ(before, ClFreeMemorySize());
    ClearRoveoTileBuffer(); // nothing left: nothing happens
}

TEST_F(ContourTrace, PickFindsTheNearestContourAndItsClosedLoop)
{
    Open();
    char text[CL_ROVEO_TEXT] = {};
    // az starts at -1, so a value the pick never wrote cannot pass as a direction.
    int depth = -1, az[2] = {-1, -1}, deeper[2] = {}, picked[2] = {};
    // The pick is the easternmost point of the 10 foot loop, with a 20 m radius and room for 100
    // points.
    RoveoTrace* r = Keep(SBKRoveoInit(kCx + kR10, kCy, 20, 100, 50, text, &depth, az, deeper, picked));
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(10, depth);
    EXPECT_STREQ("10 feet", text);
    EXPECT_EQ(2, r->state);
    EXPECT_EQ(1, r->continuous) << "a basin's contour closes on itself";
    // The two directions leave the east point northwards and southwards.
    EXPECT_NEAR(180, abs(az[0] - az[1]), 40);
    for (int d = 0; d < 2; ++d) {
        EXPECT_TRUE(deeper[d] == 1 || deeper[d] == -1);
        EXPECT_TRUE(picked[d] == 1 || picked[d] == -1);
    }
    // Deeper water lies towards the centre, on opposite sides of the two directions.
    EXPECT_EQ(-deeper[0], deeper[1]);
}

TEST_F(ContourTrace, NoContourWithinTheRadiusPicksNothing)
{
    Open();
    // This point is about 1414 m from the centre, far from both contours, and the pick radius is
    // only 1.
    EXPECT_EQ(nullptr, PickAt(500010, 5500010, 1));
}

TEST_F(ContourTrace, TrackOfNPointsAtTheSpacing)
{
    Open();
    RoveoTrace* pick = PickAt(kCx + kR10, kCy);
    ASSERT_NE(nullptr, pick);
    for (int request : {1, 2}) {
        // Requests 1 and 2 each trace from the pick, one per direction. Every other argument is
        // the same for both.
        RoveoTrace* t = Keep(SBKRoveoRequestTrack(pick, request, 0, 0, 0, 0, 0, 5, 1, 0));
        ASSERT_NE(nullptr, t);
        const std::vector<DPOINT> track = Track(t);
        ASSERT_EQ(40u, track.size()) << "request " << request;
        // Even chords; the line's end takes the place of the last one's point.
        for (size_t i = 1; i + 1 < track.size(); ++i) {
            const double chord = distpd(&track[i - 1], &track[i]);
            EXPECT_GT(chord, 0.8 * 50);
            EXPECT_LT(chord, 1.3 * 50);
        }
        EXPECT_LT(distpd(&track[38], &track[39]), 2.6 * 50);
        // Every point must stay within 31.25 m of the 636.4 m radius.
        for (const DPOINT& p : track)
            EXPECT_NEAR(kR10, Radius(p), 2 * kCell);
        // 40 × 50 m is 2000 m, about half the loop, so the track must not be reported as closing.
        EXPECT_EQ(0, IsFTCTrackContinuous(t)) << "2000 m of a 4000 m loop";
    }
}

TEST_F(ContourTrace, ATrackRoundTheWholeLoopIsContinuous)
{
    Open();
    // 120 × 50 m is 6000 m, which is more than the roughly 4000 m loop.
    RoveoTrace* pick = PickAt(kCx + kR10, kCy, 20, 120);
    ASSERT_NE(nullptr, pick);
    RoveoTrace* t = Keep(SBKRoveoRequestTrack(pick, 1, 0, 0, 0, 0, 0, 5, 1, 0));
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(1, IsFTCTrackContinuous(t)) << "the whole loop fits in 120 x 50 m";
    const std::vector<DPOINT> track = Track(t);
    ASSERT_FALSE(track.empty());
    // The track ends less than two spacings (100 m) from where it started.
    const double gap = distpd(&track.front(), &track.back());
    EXPECT_LT(gap, 2 * 50);
}

TEST_F(ContourTrace, OffsetMovesTheTrackToTheRightOfTravel)
{
    Open();
    RoveoTrace* pick = PickAt(kCx + kR10, kCy);
    ASSERT_NE(nullptr, pick);
    RoveoTrace* base = Keep(SBKRoveoRequestTrack(pick, 1, 0, 0, 0, 0, 0, 5, 1, 0));
    ASSERT_NE(nullptr, base);
    const std::vector<DPOINT> on = Track(base);
    ASSERT_GE(on.size(), 3u);
    // Travel counterclockwise puts the centre on the left: right is outwards.
    const double cross = (on[1].x - on[0].x) * (on[0].y - kCy) - (on[1].y - on[0].y) * (on[0].x - kCx);
    const double outwards = cross < 0 ? 1 : -1;
    // With a positive offset outwards, +30 should give a radius of about 666.4 m and -30 about
    // 606.4 m. Otherwise the two swap.
    for (double d : {30.0, -30.0}) {
        // The offset track is requested with request 5 from the traced base, not from the pick.
        RoveoTrace* t = Keep(SBKRoveoRequestTrack(base, 5, 0, 0, 0, 0, d, 5, 1, 0));
        ASSERT_NE(nullptr, t);
        for (const DPOINT& p : Track(t))
            EXPECT_NEAR(kR10 + outwards * d, Radius(p), 2 * kCell) << "offset " << d;
    }
}

TEST_F(ContourTrace, AnOpenContourEndsAtTheCardsEdge)
{
    // The centre moves to 500300, so the 636 m loop would reach x ≈ 499664, past the card's west
    // edge at 500000.
    Open("--basin-centre=-700,0");
    const double cx = kCx - 700;
    RoveoTrace* pick = PickAt(cx + kR10, kCy);
    ASSERT_NE(nullptr, pick);
    EXPECT_EQ(0, pick->continuous);
    RoveoTrace* t = Keep(SBKRoveoRequestTrack(pick, 1, 0, 0, 0, 0, 0, 5, 0, 0));
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(0, IsFTCTrackContinuous(t));
    // Half the arc inside the card is about 1300 m: fewer than 40 samples,
    // the last within a spacing of the card's west edge.
    EXPECT_GT(t->lines.nTraced, 5);
    EXPECT_LT(t->lines.nTraced, 40);
    // The last point must be west of 500000 + 50 + 31.25 = 500081.25.
    EXPECT_LT(t->lines.pTraced[t->lines.nTraced - 1].x, 500000 + 50 + 2 * kCell);
}

// Direction of travel at the start of a track, as a unit vector.
DPOINT Heading(const std::vector<DPOINT>& t, size_t at)
{
    // at+1 must exist. A zero-length chord would divide by zero.
    const double dx = t[at + 1].x - t[at].x, dy = t[at + 1].y - t[at].y, l = hypot(dx, dy);
    return {dx / l, dy / l};
}

TEST_F(ContourTrace, ContinuesFromTheEndOfTheEarlierTrack)
{
    Open();
    RoveoTrace* pick = PickAt(kCx + kR10, kCy, 20, 20);
    ASSERT_NE(nullptr, pick);
    RoveoTrace* first = Keep(SBKRoveoRequestTrack(pick, 1, 0, 0, 0, 0, 0, 5, 0, 0));
    ASSERT_NE(nullptr, first);
    // pTraced holds grid metres, so its last point can be compared directly with Track's converted
    // output.
    const DPOINT end = first->lines.pTraced[first->lines.nTraced - 1];
    const std::vector<DPOINT> before = Track(first);
    // Request 3 continues from the earlier track's end.
    RoveoTrace* on = Keep(SBKRoveoRequestTrack(first, 3, 0, 0, 0, 0, 0, 5, 0, 0));
    ASSERT_NE(nullptr, on);
    const std::vector<DPOINT> after = Track(on);
    ASSERT_GE(after.size(), 3u);
    EXPECT_LT(distpd(&after[0], &end), 2 * kCell);
    // was is the last chord of the first track. A dot product above 0.5 keeps the new start within
    // 60 degrees of it.
    const DPOINT was = Heading(before, before.size() - 2), goes = Heading(after, 0);
    EXPECT_GT(was.x * goes.x + was.y * goes.y, 0.5) << "the same way round";
    // Request 4 turns back along the contour.
    RoveoTrace* back = Keep(SBKRoveoRequestTrack(first, 4, 0, 0, 0, 0, 0, 5, 0, 0));
    ASSERT_NE(nullptr, back);
    const std::vector<DPOINT> returned = Track(back);
    ASSERT_GE(returned.size(), 3u);
    const DPOINT turned = Heading(returned, 0);
    EXPECT_LT(was.x * turned.x + was.y * turned.y, -0.5);
}

TEST_F(ContourTrace, ContinuesFromThePointNearestAPosition)
{
    Open();
    RoveoTrace* pick = PickAt(kCx + kR10, kCy, 20, 30);
    ASSERT_NE(nullptr, pick);
    RoveoTrace* first = Keep(SBKRoveoRequestTrack(pick, 2, 0, 0, 0, 0, 0, 5, 0, 0));
    ASSERT_NE(nullptr, first);
    const std::vector<DPOINT> before = Track(first);
    // Beside the track's tenth point, 40 m outside the contour.
    const DPOINT at = first->lines.pTraced[10];
    // The radial vector of point 10 is scaled by (kR10+40)/kR10. This puts the position on the
    // same radial, 40 m further out.
    DPOINT beside = {kCx + (at.x - kCx) * (kR10 + 40) / kR10, kCy + (at.y - kCy) * (kR10 + 40) / kR10};
    ConvertUTMtoLatLon(&beside, 32, 1);
    // Request 6 takes the position in lat/lon, passed as x then y, and must start at the track
    // point nearest to it.
    RoveoTrace* on = Keep(SBKRoveoRequestTrack(first, 6, beside.x, beside.y, 0, 0, 0, 5, 0, 0));
    ASSERT_NE(nullptr, on);
    const std::vector<DPOINT> after = Track(on);
    ASSERT_GE(after.size(), 3u);
    EXPECT_LT(distpd(&after[0], &at), 2 * kCell);
    const DPOINT was = Heading(before, 10), goes = Heading(after, 0);
    EXPECT_GT(was.x * goes.x + was.y * goes.y, 0.5) << "in the direction the track ran";
}

TEST_F(ContourTrace, DepthsAlongTheTrackNeverNegative)
{
    Open();
    RoveoTrace* pick = PickAt(kCx + kR10, kCy);
    ASSERT_NE(nullptr, pick);
    // With the final argument set to 1, the depth query below must give one depth per point, 40 in
    // all.
    RoveoTrace* t = Keep(SBKRoveoRequestTrack(pick, 1, 0, 0, 0, 0, 0, 5, 1, 1));
    ASSERT_NE(nullptr, t);
    int n = 0;
    const int32_t* d = GetFTCTrackDepths(t, &n);
    ASSERT_EQ(40, n);
    for (int i = 0; i < n; ++i) {
        EXPECT_GE(d[i], 50) << i; // tenths of a foot, about the 10 foot line
        EXPECT_LE(d[i], 150) << i;
    }
    // The global offset is restored before any check, so a failure cannot leak the change into
    // later tests.
    const int saved = DepthOffset;
    DepthOffset = -100;
    d = GetFTCTrackDepths(t, &n);
    DepthOffset = saved;
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(0, d[i]);
}

TEST_F(ContourTrace, RequestsThatCannotBeMet)
{
    Open();
    RoveoTrace* pick = PickAt(kCx + kR10, kCy);
    ASSERT_NE(nullptr, pick);
    // A null source trace and the unknown request 9 both give no track.
    EXPECT_EQ(nullptr, SBKRoveoRequestTrack(nullptr, 1, 0, 0, 0, 0, 0, 5, 1, 0));
    EXPECT_EQ(nullptr, SBKRoveoRequestTrack(pick, 9, 0, 0, 0, 0, 0, 5, 1, 0));
    // Requests 3 to 7 need an earlier traced track. A fresh pick has none.
    for (int request : {3, 4, 5, 6, 7})
        EXPECT_EQ(nullptr, SBKRoveoRequestTrack(pick, request, 0, 0, 0, 0, 0, 5, 1, 0)) << "nothing traced yet";
    // n starts at -1 to show that a null trace still sets the count to 0.
    int n = -1;
    EXPECT_EQ(nullptr, GetFTCTrack(nullptr, &n));
    EXPECT_EQ(0, n);
}

// No points wanted: a track without points, and nothing divided by zero.
TEST_F(ContourTrace, ZeroPointsGiveAnEmptyTrack)
{
    Open();
    RoveoTrace* pick = PickAt(kCx + kR10, kCy, 20, 0);
    ASSERT_NE(nullptr, pick);
    // Both an unshifted and an offset request must cope with zero points.
    for (double offset : {0.0, 10.0}) {
        RoveoTrace* t = Keep(SBKRoveoRequestTrack(pick, 1, 0, 0, 0, 0, offset, 5, 1, 1));
        ASSERT_NE(nullptr, t);
        int n = -1;
        EXPECT_EQ(nullptr, GetFTCTrack(t, &n));
        EXPECT_EQ(0, n);
        EXPECT_EQ(nullptr, GetFTCTrackDepths(t, &n));
        EXPECT_EQ(0, n);
    }
}

// Sizes nobody means: no overflow, no endless walk.
TEST_F(ContourTrace, OutlandishSizesStayBounded)
{
    Open();
    char text[CL_ROVEO_TEXT];
    int depth, az[2], deeper[2], picked[2];
    // The spacings tried are negative, zero, NaN and huge, each with INT_MAX points.
    for (double spacing : {-5.0, 0.0, double(NAN), 1e300}) {
        RoveoTrace* pick = Keep(SBKRoveoInit(kCx + kR10, kCy, 20, 0x7FFFFFFF, spacing, text, &depth, az, deeper, picked));
        ASSERT_NE(nullptr, pick);
        RoveoTrace* t = Keep(SBKRoveoRequestTrack(pick, 1, 0, 0, 0, 0, 0, 5, 1, 0));
        // A track may be refused. When one is given, its length must stay at or below 1 << 20
        // points.
        if (t) {
            int n = 0;
            GetFTCTrack(t, &n);
            EXPECT_LE(n, 1 << 20);
        }
    }
}

// The pilot entry writes one value per direction into each pair and no further.
TEST_F(ContourTrace, PilotEntryFillsPairs)
{
    Open();
    DPOINT p = {kCx + kR10, kCy};
    // ClSBKPilotInit takes latitude before longitude, so p.y is passed first.
    ConvertUTMtoLatLon(&p, 32, 1);
    // Guard words sit around each two-slot pair, so a write outside the pair would show.
    constexpr int kGuard = 0x5A5A5A5A;
    int az[4] = {kGuard, kGuard, kGuard, kGuard}, deeper[4] = {kGuard, kGuard, kGuard, kGuard},
        picked[4] = {kGuard, kGuard, kGuard, kGuard};
    char text[CL_ROVEO_TEXT];
    int depth = 0;
    // Pointers one past each array's start make slots 1 and 2 the pair. Slots 0 and 3 must keep
    // the guard.
    RoveoTrace* r = Keep(ClSBKPilotInit(inst, p.y, p.x, 20, 100, 50, text, &depth, az + 1, deeper + 1, picked + 1));
    ASSERT_NE(nullptr, r);
    for (int* pair : {az, deeper, picked}) {
        EXPECT_EQ(kGuard, pair[0]);
        EXPECT_NE(kGuard, pair[1]);
        EXPECT_NE(kGuard, pair[2]);
        EXPECT_EQ(kGuard, pair[3]);
    }
    // A null instance gives no trace.
    EXPECT_EQ(nullptr, ClSBKPilotInit(nullptr, p.y, p.x, 20, 100, 50, text, &depth, az + 1, deeper + 1, picked + 1));
}

// Pixels of an 8-bit render in one colour.
int CountColour(ClInstanceHandle inst, const unsigned char quad[4])
{
    // A 128 × 128 render at kCell metres per pixel covers 2000 m centred on the basin, which is
    // enough for the 1273 m wide loop.
    DPOINT c = {kCx, kCy};
    ConvertUTMtoLatLon(&c, 32, 1);
    ClRenderChartParams p{};
    p.dblLatitude = c.y;
    p.dblLongitude = c.x;
    p.dblScale = kCell;
    p.bIsNorthUp = 1;
    p.iWantDepthColors = 4;
    p.iWantContourLines = 1;
    std::vector<unsigned char> px(128 * 128);
    ClBitmap bm{128, 128, px.data()};
    // A failed render returns -1, which no caller's expected count can match.
    if (ClRenderChart(inst, &p, &bm, nullptr, nullptr) != clError_Success)
        return -1;
    ClPalette* pal = nullptr;
    ClGetChartPalette(inst, &pal);
    int n = 0;
    for (unsigned char v : px) {
        // Each pixel is an 8-bit palette index. Blue, green and red are compared with quad[0..2],
        // and quad[3] is ignored.
        const ClColor& k = pal->colors[v];
        n += k.ucBlue == quad[0] && k.ucGreen == quad[1] && k.ucRed == quad[2];
    }
    return n;
}

TEST_F(ContourTrace, AnAttachedPickIsMarkedInTheRender)
{
    Open();
    const unsigned char a[4] = {17, 200, 3, 0}, b[4] = {9, 9, 201, 0};
    // Before any pick, no pixel should have colour a.
    EXPECT_EQ(0, CountColour(inst, a));
    RoveoTrace* pick = PickAt(kCx + kR10, kCy);
    ASSERT_NE(nullptr, pick);
    EXPECT_EQ(0, CountColour(inst, a)) << "nothing attached";
    // Colours a and b are attached to the pick, and the call must report 1.
    ASSERT_EQ(1, SBKRoveoEnableSelectionImage(pick, a, b, 0, 0));
    // The 10 foot loop is about 256 pixels of 15.625 m round, dots at its ends.
    EXPECT_GT(CountColour(inst, a), 150);
    // The pick is taken out of records first, so TearDown does not clear it a second time.
    records.erase(std::find(records.begin(), records.end(), pick));
    SBKRoveoClear(pick);
    // Clearing the attached pick must also leave RoveoCreateSelectionImage null, and the render
    // must lose colour a.
    EXPECT_EQ(nullptr, RoveoCreateSelectionImage);
    EXPECT_EQ(0, CountColour(inst, a));
}

// ---------------------------------------------------------------- against GDAL

bool HaveGdalContour()
{
    // The shell exits with 0 only when gdal_contour is found on the PATH.
    return system("command -v gdal_contour > /dev/null 2>&1") == 0;
}

using Polyline = std::vector<DPOINT>;

// "LINESTRING (x y,x y,...)" rows of gdal_contour's CSV output.
std::vector<Polyline> ReadWktLines(const std::string& path)
{
    // Rows without both "LINESTRING (" and ")" are skipped. If the opening is missing, find from
    // npos also gives npos.
    std::ifstream in(path);
    std::vector<Polyline> out;
    std::string line;
    while (std::getline(in, line)) {
        const size_t open = line.find("LINESTRING (");
        const size_t close = line.find(')', open);
        if (open == std::string::npos || close == std::string::npos)
            continue;
        // 12 is the length of "LINESTRING (". Commas become spaces so the stream reads plain x y
        // pairs.
        std::string body = line.substr(open + 12, close - open - 12);
        for (char& c : body)
            if (c == ',')
                c = ' ';
        std::istringstream s(body);
        Polyline pl;
        DPOINT p;
        while (s >> p.x >> p.y)
            pl.push_back(p);
        out.push_back(pl);
    }
    return out;
}

// p is projected onto ab, with the parameter clamped to [0,1]. A degenerate segment measures to a.
// For example, p=(5,5), a=(0,0), b=(10,0) gives t=0.5 and a distance of 5.
double DistanceToSegment(const DPOINT& p, const DPOINT& a, const DPOINT& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

double DistanceToLines(const DPOINT& p, const std::vector<Polyline>& lines)
{
    // If there are no segments at all, the result stays at 1e18.
    double best = 1e18;
    for (const Polyline& pl : lines)
        for (size_t i = 1; i < pl.size(); ++i)
            best = fmin(best, DistanceToSegment(p, pl[i - 1], pl[i]));
    return best;
}

TEST_F(ContourTrace, TracedPointsLieWithinOneCellOfGdalContour)
{
    // Without the tool this test fails rather than being skipped.
    ASSERT_TRUE(HaveGdalContour()) << "gdal_contour is missing (scripts/install-deps)";
    // Both a closed loop and one cut by the card's west edge are compared.
    for (const char* centre : {"0,0", "-700,0"}) {
        SCOPED_TRACE(centre);
        Open(std::string("--basin-centre=") + centre);
        const std::string grid = root + "depth.asc";
        const std::string csv = root + "contour10.csv";
        // -fl 10 draws only the 10 foot level, written to CSV with the geometry as WKT.
        const std::string cmd = "gdal_contour -q -fl 10 " + grid + " " + csv + " -f CSV -lco GEOMETRY=AS_WKT";
        ASSERT_EQ(0, system(cmd.c_str())) << cmd;
        const std::vector<Polyline> lines = ReadWktLines(csv);
        ASSERT_FALSE(lines.empty());
        // A leading '-' in the option string selects the shifted centre used by that card.
        const double cx = kCx + (centre[0] == '-' ? -700 : 0);
        RoveoTrace* pick = PickAt(cx + kR10, kCy);
        ASSERT_NE(nullptr, pick);
        for (int request : {1, 2}) {
            RoveoTrace* t = Keep(SBKRoveoRequestTrack(pick, request, 0, 0, 0, 0, 0, 5, 1, 0));
            ASSERT_NE(nullptr, t);
            const std::vector<DPOINT> track = Track(t);
            ASSERT_GT(track.size(), 5u);
            for (const DPOINT& p : track)
                EXPECT_LE(DistanceToLines(p, lines), kCell) << p.x << " " << p.y;
        }
        // Everything is torn down in each iteration, so the next Open starts clean. records is
        // emptied and inst nulled so TearDown does not clear or destroy them again.
        for (RoveoTrace* r : records)
            SBKRoveoClear(r);
        records.clear();
        ClDestroyInstance(inst);
        inst = nullptr;
        heap.reset();
    }
}

} // namespace
