// The render call on written cards: tiles placed and coloured by the depth
// rules, the missing cell left in the background colour, rotation, the
// result codes and what a failed render leaves behind.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <vector>

#include "lakechart/chart_lib.h"
#include "lakechart/cl_geodesy.h"
#include "lakechart/cl_labels.h"
#include "lakechart/cl_params.h"
#include "lakechart/cl_render.h"
#include "lakechart/cl_tiles.h"
#include "lakechart/db_file.h"
#include "tiles_card_support.h"

using namespace lk_tiles_test;

namespace {

constexpr int kEast = 500000, kNorth = 5500000; // south-west corner of the card
constexpr int kZone = 32;

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

std::ostream& operator<<(std::ostream& os, const Rgb& c)
{
    return os << "(" << c.r << "," << c.g << "," << c.b << ")";
}

// Most tests open with these keys alone, and tests that pass their own --parms append them so that
// only their own keys differ.
constexpr const char* kQuiet = "MXCTLS=20 MXCTS=0 MNLTS=100000";

// This is where no tile lies: beside the card, in the missing north-east cell and in the corner
// pixel.
const Rgb kBackground{64, 64, 64};
const Rgb kLand{90, 120, 40};
const Rgb kContour{0, 0, 0};
const Rgb kHighlight{8, 243, 0};
const Rgb kFlat{180, 180, 255};
const Rgb kDry{178, 165, 99};
// It equals the default hazard colour that the parameter reset restores.
const Rgb kHazard{236, 0, 5};

Rgb Shade(int g)
{
    // Shaded water keeps blue at 255 with equal red and green, and a smaller value marks deeper
    // water. At factor 4, index 1 (0 to 5 ft) gives 251 and index 9 (10 to 20 ft) gives 227.
    return Rgb{g, g, 255};
}

// Block (bx, by) of a level-1 tile has this palette index (bottom row first).
const int kBlocks[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14, 1, 3, 9};
// Where each index lies: cell 0's block of that index.
int BlockOf(int index)
{
    // The first match wins. Indexes 1, 3 and 9 appear twice and resolve to blocks 0, 2 and 8. An
    // index missing from the table, such as 11, gives -1.
    for (int i = 0; i < 16; ++i)
        if (kBlocks[i] == index)
            return i;
    return -1;
}

int AbortAt(ClInstanceHandle, void* data)
{
    // The count goes down on every poll, and the render stops once it reaches 0. A start of 2 lets
    // the first poll pass and stops at the second.
    int* left = static_cast<int*>(data);
    return --*left <= 0;
}

class Render : public ::testing::Test {
protected:
    static constexpr int W = 800, H = 480;
    std::unique_ptr<LibraryHeap> heap;
    ClInstanceHandle inst = nullptr;
    // Each byte is a palette index, stored row after row.
    std::vector<unsigned char> pixels = std::vector<unsigned char>(W * H);
    ClBitmap bitmap{W, H, nullptr};
    ClRenderChartParams params{};
    double gridScale = 0;
    int centerE = kEast + 1000, centerN = kNorth + 1000;

    void SetUp() override
    {
        ResetTilesModule();
        // The bitmap's data pointer is attached to the pixel vector here, before any render.
        bitmap.pData = pixels.data();
    }
    void TearDown() override
    {
        ClDestroyInstance(inst);
        // The instance is destroyed before the heap it was created on is reset.
        heap.reset();
        ResetTilesModule();
    }
    // Contour lines in full up to 20 m per pixel, so that level 1 shows them;
    // no chart texts or lake names over the tiles (shields stay).
    void Open(const std::string& options = "--parms '" + std::string(kQuiet) + "'",
              size_t heapBytes = AdapterHeapBytes(W, H), bool labels = false)
    {
        heap = std::make_unique<LibraryHeap>(heapBytes);
        inst = ClCreateInstance(WriteCard("render", options, labels).c_str());
        ASSERT_NE(nullptr, inst);
    }
    // Fresh parameters for a render centred on grid point (e, n).
    void Centre(int e, int n, double scale = 15.625)
    {
        centerE = e;
        centerN = n;
        DPOINT p = {double(e), double(n)};
        // The grid point becomes longitude in x and latitude in y, as the next lines read it.
        ConvertUTMtoLatLon(&p, kZone, 1);
        // Each render starts from zeroed parameters, so a case's settings never carry over to the
        // next.
        params = ClRenderChartParams{};
        params.dblLatitude = p.y;
        params.dblLongitude = p.x;
        params.dblScale = scale;
        params.bIsNorthUp = 1;
        // Shading factor 4 is the baseline that Shade(227) for index 9 and the other expected
        // shades assume.
        params.iWantDepthColors = 4;
        params.iWantContourLines = 1;
    }
    ClError Draw()
    {
        // Any pixel the render leaves at 0xEE fails At's check against the palette's colour count.
        memset(pixels.data(), 0xEE, pixels.size());
        const ClError e = ClRenderChart(inst, &params, &bitmap, nullptr, nullptr);
        // The render rewrites dblScale in grid metres, and AtGrid needs that value.
        gridScale = params.dblScale;
        return e;
    }
    Rgb At(int col, int row) const
    {
        ClPalette* pal = nullptr;
        ClGetChartPalette(inst, &pal);
        // Row 0 is the south edge of a north-up render, because AtGrid adds northing to the row.
        const unsigned char i = pixels[size_t(row * W + col)];
        EXPECT_LT(int(i), pal->nColorCount);
        return Rgb{pal->colors[i].ucRed, pal->colors[i].ucGreen, pal->colors[i].ucBlue};
    }
    // Colour at a grid point of a north-up render.
    Rgb AtGrid(double e, double n) const
    {
        // For example, easting kEast + 125 at centre kEast + 1000 and scale about 15.625 gives
        // column 400 + round(-56) = 344.
        const int col = W / 2 + int(lround((e - centerE) / gridScale));
        const int row = H / 2 + int(lround((n - centerN) / gridScale));
        return At(col, row);
    }
    // Colour in the middle of the block of `index` in level-1 cell `cell`.
    Rgb AtBlock(int cell, int index) const
    {
        const int b = BlockOf(index);
        // Level-1 cells are 1000 m squares numbered from the south-west, with bit 0 going east and
        // bit 1 going north. Each holds 4 x 4 blocks of 250 m, and 125 reaches a block's middle.
        // Cell 1, index 9 (block 8) is at kEast + 1125, kNorth + 625.
        const double e = kEast + (cell % 2) * 1000 + (b % 4) * 250 + 125;
        const double n = kNorth + (cell / 2) * 1000 + (b / 4) * 250 + 125;
        return AtGrid(e, n);
    }
};

TEST_F(Render, TilesOfTheLevelLieAtTheirGridPlacesAndTheMissingCellStaysBackground)
{
    Open();
    Centre(kEast + 1000, kNorth + 1000);
    ASSERT_EQ(clError_Success, Draw());
    // The scale comes back in grid metres: close to, not equal to, the ground scale.
    EXPECT_NE(15.625, gridScale);
    EXPECT_NEAR(15.625, gridScale, 0.1);
    // Only cells 0 to 2 are checked, because cell 3 (north-east) has no tile.
    for (int cell = 0; cell < 3; ++cell) {
        EXPECT_EQ(Shade(251), AtBlock(cell, 1)) << cell; // water 0-5: v 2
        EXPECT_EQ(Shade(243), AtBlock(cell, 3)) << cell; // water 5-10: v 6
        EXPECT_EQ(Shade(227), AtBlock(cell, 9)) << cell; // water 10-20: v 14
        EXPECT_EQ(kContour, AtBlock(cell, 2)) << cell;
        EXPECT_EQ(kLand, AtBlock(cell, 5)) << cell;
        EXPECT_EQ((Rgb{106, 196, 229}), AtBlock(cell, 6)) << cell;
        EXPECT_EQ((Rgb{0, 128, 255}), AtBlock(cell, 7)) << cell;
    }
    EXPECT_EQ(kBackground, AtGrid(kEast + 1750, kNorth + 1750));
    EXPECT_EQ(kBackground, AtGrid(kEast - 300, kNorth + 500)); // west of the card
    EXPECT_EQ(kBackground, At(0, 0));
}

TEST_F(Render, ShadingFactorStretchesTheDepthRamp)
{
    Open();
    const struct {
        int factor;
        int green;
    } cases[] = {{4, 227}, {2, 167}, {6, 247}, {1, 135}, {0, 0}};
    for (const auto& c : cases) {
        Centre(kEast + 1000, kNorth + 1000);
        params.iWantDepthColors = c.factor;
        ASSERT_EQ(clError_Success, Draw());
        EXPECT_EQ(c.factor == 0 ? kFlat : Shade(c.green), AtBlock(0, 9)) << c.factor;
    }
}

TEST_F(Render, DisplayOptionsTakeTheirColours)
{
    Open();
    struct Case {
        const char* name;
        void (*set)(ClRenderChartParams&);
        int index;
        Rgb want;
    };
    // Each case changes only a few fields of the fresh parameters and names the block index whose
    // colour it checks.
    const Case cases[] = {
        {"flat water", [](ClRenderChartParams& p) { p.iWantDepthColors = 0; }, 3, kFlat},
        {"flat contour", [](ClRenderChartParams& p) { p.iWantDepthColors = 0; }, 2, kContour},
        {"highlight contour", [](ClRenderChartParams& p) { p.iHighlightDepth = 12; }, 10, kHighlight},
        {"highlight water across 12", [](ClRenderChartParams& p) { p.iHighlightDepth = 12; }, 9, kHighlight},
        {"highlight not shallow water", [](ClRenderChartParams& p) { p.iHighlightDepth = 12; }, 1, Shade(251)},
        {"highlight band", [](ClRenderChartParams& p) { p.iHighlightDepth = 12, p.iHighlightDepthRange = 3; }, 9,
         kHighlight},
        {"outside the band", [](ClRenderChartParams& p) { p.iHighlightDepth = 12, p.iHighlightDepthRange = 3; }, 1,
         Shade(251)},
        {"band without shading", [](ClRenderChartParams& p) {
             p.iWantDepthColors = 0, p.iHighlightDepth = 12, p.iHighlightDepthRange = 3;
         }, 9, kHighlight},
        {"even contour shown", [](ClRenderChartParams& p) { p.iWantContourLines = 3; }, 4, kContour},
        {"odd contour hidden", [](ClRenderChartParams& p) { p.iWantContourLines = 3; }, 2, Shade(247)},
        {"contour 3 hidden", [](ClRenderChartParams& p) { p.iWantContourLines = 3; }, 12, Shade(251)},
        {"no contours", [](ClRenderChartParams& p) { p.iWantContourLines = 0; }, 4, Shade(235)},
        {"dry water", [](ClRenderChartParams& p) { p.iLakeLevelOffset = -2; }, 1, kDry},
        {"dry contour", [](ClRenderChartParams& p) { p.iLakeLevelOffset = -6; }, 2, kDry},
        {"wet contour", [](ClRenderChartParams& p) { p.iLakeLevelOffset = -2; }, 4, kContour},
        {"raised water", [](ClRenderChartParams& p) { p.iLakeLevelOffset = 10; }, 9, Shade(207)},
        {"safety water", [](ClRenderChartParams& p) { p.bShowSafetyDepths = 1, p.iSafetyDepth = 7; }, 3, kHazard},
        {"deep enough", [](ClRenderChartParams& p) { p.bShowSafetyDepths = 1, p.iSafetyDepth = 7; }, 9, Shade(227)},
        {"safety off", [](ClRenderChartParams& p) { p.iSafetyDepth = 7; }, 3, Shade(243)},
    };
    for (const Case& c : cases) {
        // Centre is called again for each case, so the previous case's setter is undone.
        Centre(kEast + 1000, kNorth + 1000);
        c.set(params);
        ASSERT_EQ(clError_Success, Draw()) << c.name;
        EXPECT_EQ(c.want, AtBlock(0, c.index)) << c.name;
    }
}

TEST_F(Render, ParameterColoursReplaceTheDefaults)
{
    Open("--parms 'HDC=255 0 0 SRC=1 2 3 " + std::string(kQuiet) + "'");
    Centre(kEast + 1000, kNorth + 1000);
    params.bShowSafetyDepths = 1;
    params.iSafetyDepth = 7;
    ASSERT_EQ(clError_Success, Draw());
    EXPECT_EQ((Rgb{255, 0, 0}), AtBlock(0, 1));
    EXPECT_EQ((Rgb{1, 2, 3}), AtBlock(0, 6));
}

TEST_F(Render, ContoursThinAndVanishAboveTheirScale)
{
    Open("--parms 'MXCTLS=4 MXCTS=0 MNLTS=100000'");
    const struct {
        double scale;
        int index;
        Rgb want;
    } cases[] = {
        {15.625, 2, Shade(247)}, // at 15.6 m/px (more than twice 4): none, contour 5 in water colour
        {7.8, 4, Shade(235)},    // above 4, at most 8: only multiples of 4, 10 hidden
    };
    for (const auto& c : cases) {
        Centre(kEast + 1000, kNorth + 1000, c.scale);
        ASSERT_EQ(clError_Success, Draw()) << c.scale;
        // The finer scale still draws level 1, magnified.
        EXPECT_EQ(c.want, AtBlock(0, c.index)) << c.scale;
    }
}

TEST_F(Render, OverlayRendersKeyOutTransparentAndNonWaterEntries)
{
    Open();
    const Rgb key{255, 0, 255};
    // In overlay mode with the brim-traces layer, land, no-depth, shaded-water and reserved
    // entries become the key colour 255, 0, 255, and contours keep their colour.
    SetOverlayInProgressSBM(1);
    ClSetLayerType(CL_LAYER_BRIMTRACES);
    Centre(kEast + 1000, kNorth + 1000);
    ASSERT_EQ(clError_Success, Draw());
    EXPECT_EQ(key, AtBlock(0, 13)); // reserved 1
    EXPECT_EQ(key, AtBlock(0, 5));  // land
    EXPECT_EQ(key, AtBlock(0, 6));  // no depth
    EXPECT_EQ(key, AtBlock(0, 9));  // shaded water
    EXPECT_EQ(kContour, AtBlock(0, 2));
    // The chart-select layer skips colour conversion.
    ClSetLayerType(CL_LAYER_CHARTSELECT);
    Centre(kEast + 1000, kNorth + 1000);
    ASSERT_EQ(clError_Success, Draw());
    // Nothing converted: the depth code itself is the colour.
    EXPECT_EQ((Rgb{0x04, 0x80, 254}), AtBlock(0, 4));
    SetOverlayInProgressSBM(0);
    // Overlay mode and the layer type are switched back so the normal colours return.
    ClSetLayerType(0);
    Centre(kEast + 1000, kNorth + 1000);
    ASSERT_EQ(clError_Success, Draw());
    EXPECT_EQ(kLand, AtBlock(0, 13));
}

TEST_F(Render, HeadingTurnsTheChartAboutTheCentre)
{
    Open();
    // Centre on the central meridian: no grid convergence.
    Centre(kEast + 1000, kNorth + 1000);
    params.bIsNorthUp = 0;
    params.iHeadingRotation = 180;
    ASSERT_EQ(clError_Success, Draw());
    // d is 750 m in pixels, about 48, which reaches the middle of a neighbouring cell's outer half
    // on both axes.
    const int d = int(lround(750 / gridScale));
    // South up: the missing north-east cell is at the lower left.
    EXPECT_EQ(kBackground, At(W / 2 - d, H / 2 - d));
    EXPECT_NE(kBackground, At(W / 2 + d, H / 2 + d));
    EXPECT_NE(kBackground, At(W / 2 - d, H / 2 + d));
}

TEST_F(Render, EffectiveRotationSubtractsTheRoundedConvergence)
{
    Open();
    const struct {
        bool northUp;
        int heading;
        int want;
    } cases[] = {{true, 0, 0}, {false, 10, 10}, {false, -30, 330}, {false, 370, 10}, {false, 360, 360}};
    for (const auto& c : cases) {
        Centre(kEast, kNorth);
        DPOINT p = {double(kEast), double(kNorth)};
        ConvertUTMtoLatLon(&p, kZone, 1);
        params.dblLongitude = 9.0; // the zone's central meridian
        params.bIsNorthUp = c.northUp;
        params.iHeadingRotation = c.heading;
        EXPECT_EQ(c.want, ClEffectiveRotation(&params)) << c.heading;
    }
    // Off the central meridian by 2 degrees at 50 N the convergence is about 1.53.
    Centre(kEast, kNorth);
    params.dblLatitude = 50.0;
    params.dblLongitude = 11.0;
    // A convergence of about 1.53 rounds to 2. Subtracted from heading 0, that gives 358 east of
    // the meridian and 2 west of it.
    EXPECT_EQ(358, ClEffectiveRotation(&params));
    params.dblLongitude = 7.0;
    EXPECT_EQ(2, ClEffectiveRotation(&params));
}

TEST_F(Render, WorkImageIsKeptWhileRendersFitAndRecreatedForALargerOne)
{
    Open("--parms '" + std::string(kQuiet) + "'", 8u << 20);
    // The side is the bitmap's diagonal, cut to an integer: the square root of 800² + 480² =
    // 870400 is 932.97, so 932. For 1024 x 768 it is exactly 1280.
    EXPECT_EQ(932, ClWorkImageSide(800, 480));
    EXPECT_EQ(1280, ClWorkImageSide(1024, 768));
    Centre(kEast + 1000, kNorth + 1000);
    ASSERT_EQ(clError_Success, Draw());
    const unsigned afterFirst = ClFreeMemorySize();
    Centre(kEast + 1000, kNorth + 1000);
    ASSERT_EQ(clError_Success, Draw());
    // A second render of the same size keeps its work image, so free memory stays the same.
    EXPECT_EQ(afterFirst, ClFreeMemorySize());
    std::vector<unsigned char> big(1024 * 768);
    ClBitmap large{1024, 768, big.data()};
    Centre(kEast + 1000, kNorth + 1000);
    ASSERT_EQ(clError_Success, ClRenderChart(inst, &params, &large, nullptr, nullptr));
    // The heap shrinks by the difference in pixel counts, which means one byte per pixel, with the
    // smaller image given back.
    EXPECT_EQ(afterFirst - (1280u * 1280u - 932u * 932u), ClFreeMemorySize());
    // Back to the smaller bitmap: the large work image serves it, centred the same.
    Centre(kEast + 1000, kNorth + 1000);
    ASSERT_EQ(clError_Success, Draw());
    EXPECT_EQ(Shade(227), AtBlock(0, 9));
    EXPECT_EQ(kBackground, AtGrid(kEast + 1750, kNorth + 1750));
}

TEST_F(Render, SecondRenderOfTheSameAreaReadsNothingFromTheCard)
{
    Open("--levels 3 --parms '" + std::string(kQuiet) + "'");
    Centre(kEast + 1000, kNorth + 1000);
    ASSERT_EQ(clError_Success, Draw());
    Centre(kEast + 1000, kNorth + 1000);
    ASSERT_EQ(clError_Success, Draw());
    EXPECT_GT(db_stats.numreads, 0);
    // numreads counts requests and actualRead counts reads from the file. The second render's
    // requests are all served without file reads.
    EXPECT_EQ(0, db_stats.actualRead);
    // A render of another level (level 2 at 7.8 m/px) empties the cache; coming back reads again.
    Centre(kEast + 1000, kNorth + 1000, 7);
    ASSERT_EQ(clError_Success, ClRenderChart(inst, &params, &bitmap, nullptr, nullptr));
    Centre(kEast + 1000, kNorth + 1000);
    ASSERT_EQ(clError_Success, Draw());
    EXPECT_GT(db_stats.actualRead, 0);
}


TEST_F(Render, AbortAfterATileStopsWithThePaletteAsBefore)
{
    Open();
    Centre(kEast + 1000, kNorth + 1000);
    ASSERT_EQ(clError_Success, Draw());
    ClPalette* pal = nullptr;
    ClGetChartPalette(inst, &pal);
    const ClPalette before = *pal;
    // Two polls allow one tile before the abort, and the palette must come out as the same object
    // with the same bytes.
    int left = 2;
    Centre(kEast + 1000, kNorth + 1000);
    params.iWantDepthColors = 2;
    EXPECT_EQ(clError_ChartRenderAbort, ClRenderChart(inst, &params, &bitmap, AbortAt, &left));
    EXPECT_EQ(0, left);
    ClPalette* after = nullptr;
    ClGetChartPalette(inst, &after);
    EXPECT_EQ(pal, after);
    EXPECT_EQ(0, memcmp(&before, after, sizeof before));
    int x = 1, y = 1;
    // After the aborted render, ClCalcPixelCoord returns 0.
    EXPECT_EQ(0, ClCalcPixelCoord(inst, &params, &bitmap, params.dblLatitude, params.dblLongitude, &x, &y));
}

TEST_F(Render, AbortInTheLabelStageLeavesTheChartWithoutAllLabels)
{
    Open("--parms MXCTLS=20", AdapterHeapBytes(W, H), true); // labels, so the label stage asks
    // Three tiles, then the label stage's first poll stops it.
    int left = 4;
    const int aborts = nPRTAborts;
    Centre(kEast + 1000, kNorth + 1000, 8);
    memset(pixels.data(), 0xEE, pixels.size());
    EXPECT_EQ(clError_ChartRenderAbort, ClRenderChart(inst, &params, &bitmap, AbortAt, &left));
    gridScale = params.dblScale;
    EXPECT_EQ(0, left);
    // nPRTAborts counts label-stage aborts, so this render adds exactly one.
    EXPECT_EQ(aborts + 1, nPRTAborts);
    EXPECT_EQ(Shade(227), AtBlock(0, 9));
    int x = 1, y = 1;
    EXPECT_EQ(0, ClCalcPixelCoord(inst, &params, &bitmap, params.dblLatitude, params.dblLongitude, &x, &y));
}

TEST_F(Render, UnpackFailureEndsWithDbAccessAndTheRestDrawn)
{
    Open("--defect tile-lzo-garbage");
    Centre(kEast + 1000, kNorth + 1000);
    // A tile whose packed data does not unpack ends the render with clError_ChartDbAccess.
    EXPECT_EQ(clError_ChartDbAccess, Draw());
    int x = 1, y = 1;
    EXPECT_EQ(0, ClCalcPixelCoord(inst, &params, &bitmap, params.dblLatitude, params.dblLongitude, &x, &y));
}

TEST_F(Render, BrokenIndexOrTrailerNeverHangsOrReadsPastTheFile)
{
    // A trailer out of its limits refuses the tile file, and the render says so.
    const struct {
        const char* defect;
        bool drawn; // cell 1 drawn
    } cases[] = {{"tile-next-back", true}, {"tile-per-rec-65", false}, {"tile-levels-9", false},
                 {"tile-side-512", false}, {"tile-not-square", false}};
    for (const auto& c : cases) {
        Open(std::string("--defect ") + c.defect + " --parms '" + kQuiet + "'");
        Centre(kEast + 1000, kNorth + 1000);
        EXPECT_EQ(c.drawn ? clError_Success : clError_ChartFileIo, Draw()) << c.defect;
        EXPECT_EQ(c.drawn ? Shade(227) : kBackground, AtBlock(1, 9)) << c.defect;
        // Each defect needs a card of its own, so the instance and heap are dropped before the
        // next Open.
        ClDestroyInstance(inst);
        inst = nullptr;
        heap.reset();
    }
}

// Half the lake in a tile file over the per-index limit: that file is refused with
// a status, the other half is drawn, and the image stays usable.
TEST_F(Render, ARefusedSubfileLeavesItsHalfOutAndIsSaid)
{
    // With last letter B, the tiles are split over subfiles A and B, and only B carries the
    // per-index defect.
    Open("--last-letter B --defect tile-per-rec-65-last-letter --parms '" + std::string(kQuiet) + "'");
    Centre(kEast + 1000, kNorth + 1000);
    ASSERT_EQ(clError_ChartFileIo, Draw());
    EXPECT_EQ(Shade(227), AtBlock(0, 9)); // subfile A, west
    EXPECT_EQ(Shade(227), AtBlock(2, 9));
    EXPECT_EQ(kBackground, AtBlock(1, 9)); // subfile B, east
    int x = 0, y = 0;
    // Unlike the aborted and unpack-failure renders, this one leaves ClCalcPixelCoord returning
    // nonzero.
    EXPECT_NE(0, ClCalcPixelCoord(inst, &params, &bitmap, params.dblLatitude, params.dblLongitude, &x, &y));
}

TEST_F(Render, TilesSpreadOverTwoSubfilesAreAllDrawn)
{
    Open("--last-letter B --parms '" + std::string(kQuiet) + "'");
    Centre(kEast + 1000, kNorth + 1000);
    ASSERT_EQ(clError_Success, Draw());
    for (int cell = 0; cell < 3; ++cell)
        EXPECT_EQ(Shade(227), AtBlock(cell, 9)) << cell;
    EXPECT_EQ(kBackground, AtGrid(kEast + 1750, kNorth + 1750));
}

// Several tiles to a leaf run: a cell without a tile hides none of the cells
// after it in its run, in one subfile or split over two.
TEST_F(Render, EveryPresentCellIsDrawnWhateverItsLeafRunHolds)
{
    struct Case {
        const char* options;
        // -1 means no cell is missing, so all four cells must be drawn.
        int missing;
    } cases[] = {
        {"--missing-cell 1 --tile-run 3", 1},
        {"--missing-cell 0 --tile-run 4", 0},
        {"--last-letter B --missing-cell 1 --tile-run 2", 1},
        {"--last-letter B --missing-cell -1 --tile-run 2", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        Open(std::string(c.options) + " --parms '" + kQuiet + "'");
        Centre(kEast + 1000, kNorth + 1000);
        ASSERT_EQ(clError_Success, Draw());
        for (int cell = 0; cell < 4; ++cell)
            EXPECT_EQ(cell == c.missing ? kBackground : Shade(227), AtBlock(cell, 9)) << cell;
        ClDestroyInstance(inst);
        inst = nullptr;
        heap.reset();
    }
}

TEST_F(Render, ViewBesideTheCardDrawsOnlyBackground)
{
    Open();
    Centre(kEast + 20000, kNorth + 1000);
    ASSERT_EQ(clError_Success, Draw());
    // A view entirely beside the card stretches no tile.
    EXPECT_EQ(NumStretchCalls, 0);
    EXPECT_EQ(kBackground, At(W / 2, H / 2));
    EXPECT_EQ(kBackground, At(0, 0));
}

TEST_F(Render, LakeLevelMinusOneSwitchesStatisticsOnOnlyWhenTheCardAllowsIt)
{
    Open();
    Centre(kEast + 1000, kNorth + 1000);
    // Without DBUG=1 in the card's parameters, offset -1 leaves the statistics flag off.
    params.iLakeLevelOffset = -1;
    ASSERT_EQ(clError_Success, Draw());
    EXPECT_EQ(0, Dbug);
    ClDestroyInstance(inst);
    inst = nullptr;
    heap.reset();
    Open("--parms 'DBUG=1 " + std::string(kQuiet) + "'");
    Centre(kEast + 1000, kNorth + 1000);
    ASSERT_EQ(clError_Success, Draw());
    EXPECT_EQ(0, Dbug);
    Centre(kEast + 1000, kNorth + 1000);
    params.iLakeLevelOffset = -1;
    // With DBUG allowed, only a render with offset -1 sets Dbug, and later renders without it
    // leave it at 1.
    ASSERT_EQ(clError_Success, Draw());
    EXPECT_EQ(1, Dbug);
    // It stays on.
    Centre(kEast + 1000, kNorth + 1000);
    ASSERT_EQ(clError_Success, Draw());
    EXPECT_EQ(1, Dbug);
}

TEST_F(Render, RandomByteChangesInATileFileNeverBreakTheRenderOrKeepHeap)
{
    // There is no Open here, so the heap is made directly and the card is written once and then
    // changed on disk for each round.
    heap = std::make_unique<LibraryHeap>(AdapterHeapBytes(W, H));
    const std::string root = WriteCard("fuzz", "--parms '" + std::string(kQuiet) + "'");
    const std::string path = root + "Shoalbk/mn11A.bin";
    std::vector<unsigned char> original;
    {
        FILE* f = fopen(path.c_str(), "rb");
        ASSERT_NE(nullptr, f);
        int c;
        while ((c = fgetc(f)) != EOF)
            original.push_back((unsigned char)c);
        fclose(f);
    }
    const unsigned freeBefore = ClFreeMemorySize();
    uint32_t seed = 12345;
    // A fixed-seed linear congruential generator makes every run change the same bytes.
    auto next = [&seed]() { return seed = seed * 1103515245u + 12345u; };
    for (int round = 0; round < 150; ++round) {
        std::vector<unsigned char> bytes = original;
        const int changes = 1 + int(next() % 6);
        for (int k = 0; k < changes; ++k)
            bytes[(next() >> 8) % bytes.size()] = (unsigned char)(next() >> 16);
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        inst = ClCreateInstance(root.c_str());
        ASSERT_NE(nullptr, inst) << round;
        Centre(kEast + 1000, kNorth + 1000);
        const ClError e = Draw();
        // Whatever the damage, the render must end in success or one of the two file errors.
        EXPECT_TRUE(e == clError_Success || e == clError_ChartDbAccess || e == clError_ChartFileIo)
            << round << " " << e;
        ClDestroyInstance(inst);
        inst = nullptr;
        // Free memory must return to its level before the round after each instance is destroyed.
        EXPECT_EQ(freeBefore, ClFreeMemorySize()) << round;
    }
}

TEST_F(Render, OneLevelCardDrawsItsOnlyLevel)
{
    Open("--levels 1");
    Centre(kEast + 1000, kNorth + 1000);
    ASSERT_EQ(clError_Success, Draw());
    EXPECT_EQ(Shade(227), AtGrid(kEast + 1750, kNorth + 1750)); // level 0 is index 9 all over
}

TEST_F(Render, TooLittleHeapForTheWorkImageIsRefused)
{
    // Measure what an open card takes, then leave less than the render's reserve.
    Open();
    // This measures what an open card holds, so that the second heap can be sized just above it.
    const size_t taken = AdapterHeapBytes(W, H) - ClFreeMemorySize();
    ClDestroyInstance(inst);
    inst = nullptr;
    heap.reset();
    ResetTilesModule();
    // An extra 200000 bytes over that amount leaves less free memory than CL_RENDER_RESERVE_BYTES,
    // as the assertion that follows checks.
    Open("", taken + 200000);
    ASSERT_LT(ClFreeMemorySize(), CL_RENDER_RESERVE_BYTES);
    std::vector<unsigned char> small(100 * 100);
    ClBitmap tiny{100, 100, small.data()};
    Centre(kEast + 1000, kNorth + 1000);
    // The refusal holds even for a 100 x 100 bitmap, and again for the full-size one.
    EXPECT_EQ(clError_ChartMemAlloc, ClRenderChart(inst, &params, &tiny, nullptr, nullptr));
    Centre(kEast + 1000, kNorth + 1000);
    EXPECT_EQ(clError_ChartMemAlloc, Draw());
}

} // namespace
