// The label pass over the card writer's card: depth numbers, navaid
// pictures, chart texts, lake and city names and the shield, found by
// palette index at the pixels the positions give; the collision rules, the
// nearby-number filter and the depth formats as tables.
#include "lakechart/cl_labels.h"

#include "lakechart/cl_files.h"
#include "lakechart/cl_font.h"
#include "lakechart/cl_geodesy.h"
#include "lakechart/cl_heap.h"
#include "lakechart/cl_instance.h"
#include "lakechart/cl_labels_internal.h"
#include "lakechart/cl_objects.h"
#include "lakechart/cl_palette.h"
#include "lakechart/cl_params.h"
#include "lakechart/cl_render.h"
#include "lakechart/cl_tiles.h"
#include "lakechart/db_file.h"
#include "lakechart/db_file_internal.h"
#include "text_card_support.h"
#include "tiles_card_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace lk_text_test;

namespace {

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kGreen = 0x008000;   // the navaid pictures
constexpr uint32_t kMagenta = 0xC800C8; // the shield picture
constexpr uint32_t kLakeBlue = 0xFF0000;
constexpr uint32_t kCityGrey = 0x707070;

void ResetLabelState()
{
    lk_tiles_test::ResetTilesModule();
    DisplayContourText = 1;
    DepthOffset = 0;
    ShowHazardAreas = 1;
    HazardDepth = 5;
    ShowDepthColors = 1;
    HighlightDepth = HighlightDepthRange = 0;
    g_eUnitType = 0;
    DoFilter = 1;
    FlipText = 1;
    MinPopulation = MaxNamesPerTile = WantExtendedText = 0;
}

class Labels : public ::testing::Test {
protected:
    LibraryHeap heap{8 << 20};
    std::string folder;
    ClInstance* inst = nullptr;
    LabelContext ctx{};

    void Open(const std::string& options = "")
    {
        ResetLabelState();
        folder = WriteCard("labels", options);
        inst = ClCreateInstance(folder.substr(0, folder.size() - 8).c_str());
        ASSERT_NE(nullptr, inst);
    }
    void TearDown() override
    {
        ClDestroyInstance(inst);
        if (!folder.empty())
            Remove(folder);
        ResetLabelState();
    }
    // One pass into the canvas, north up unless turned; its result.
    bool fontsMayFail = false;
    int Pass(Canvas& c, double mpp, int rotation = 0, ClAbortCallback abort = nullptr, void* data = nullptr)
    {
        ClBitmap bitmap{c.bm.nWidth, c.bm.nHeight, c.bm.pBits};
        ClPalette empty{};
        LabelContextInit(&ctx, inst, &bitmap, &empty, kCentreX, kCentreY, rotation);
        const ClError fonts = TextImagesInit(&inst->textImages, inst->szCardPath, 18);
        if (!fontsMayFail) {
            EXPECT_EQ(clError_Success, fonts);
        }
        const int done = SBKPostRotationProcessing(&ctx, c.bm.nWidth, c.bm.nHeight, kCentreX, kCentreY, mpp, 0, 0, 1,
                                                   1, 0, 0, 1, 5, abort, data);
        LabelContextDestroy(&ctx);
        TextImagesDestroy(&inst->textImages);
        c.bm.clPalette = ctx.target.clPalette;
        return done;
    }
    static int Index(const Canvas& c, uint32_t rgb)
    {
        for (int i = 0; i < c.bm.clPalette.nColorCount; ++i)
            if (PaletteColorRgb(c.bm.clPalette.colors[i]) == rgb)
                return i;
        return -1;
    }
    // Pixels of a colour in columns x0..x1 and stored rows r0..r1.
    static int CountIn(const Canvas& c, uint32_t rgb, int x0, int r0, int x1, int r1)
    {
        const int index = Index(c, rgb);
        int n = 0;
        for (int r = r0; r <= r1; ++r)
            for (int x = x0; x <= x1; ++x)
                n += index >= 0 && c.At(x, r) == index;
        return n;
    }
    static int CountAll(const Canvas& c, uint32_t rgb)
    {
        return CountIn(c, rgb, 0, 0, c.bm.nWidth - 1, c.bm.nHeight - 1);
    }
};

// 2 m per pixel on 200 x 200: a world offset (dx, dy) from the centre lands at
// column 100 + dx / 2 and row (from the top) 100 - dy / 2.
TEST_F(Labels, DepthNumbersSymbolsAndChartTextAtTwoMetres)
{
    Open();
    Canvas c(200, 200);
    ASSERT_EQ(1, Pass(c, 2));
    EXPECT_EQ(clError_Success, ctx.textError);
    EXPECT_EQ(clError_Success, ctx.bitmapError);
    // "10" at (-60, -40): size 12, 6 x 6 at column 70, stored row 80.
    EXPECT_EQ(36, CountIn(c, kBlack, 67, 77, 72, 82));
    // The second "10", 40 m east of it, is within the same-depth distance.
    EXPECT_EQ(0, CountIn(c, kBlack, 84, 74, 95, 85));
    // The exempt "10" at (-60, 40) is drawn next to the first.
    EXPECT_EQ(36, CountIn(c, kBlack, 67, 117, 72, 122));
    // "0" at (60, -60) never; "12" at (60, 60), turned, round column 130, row 130.
    EXPECT_EQ(0, CountIn(c, kBlack, 120, 60, 140, 80));
    EXPECT_GT(CountIn(c, kBlack, 120, 120, 140, 140), 0);
    // The numbers are black on a halo of their depth colour.
    EXPECT_GE(Index(c, PaletteQuadRgb(DepthColor(10, 10, 0, 0, 1))), 0);
    // Navaid 7 (8 x 8, a white border round 6 x 6) at (-100, 100) and navaid 8
    // (6 x 10) at (100, -100).
    EXPECT_EQ(36, CountIn(c, kGreen, 47, 147, 52, 152));
    EXPECT_EQ(32, CountIn(c, kGreen, 148, 46, 151, 53));
    EXPECT_EQ(68, CountAll(c, kGreen));
    // "Dock" at (0, -150): 4 letters of 4 x 7 at size 14 round column 100,
    // row 25 (rows 25 - 4 .. 25 + 2: half of 7 is 3).
    EXPECT_EQ(112, CountIn(c, kBlack, 92, 21, 107, 27));
    // The shield at (80, 170): its picture (14 x 8 inside) under "12" and
    // the white halo of its text (20 of the halo's 26 pixels on the picture).
    EXPECT_EQ(112 - 42 - 20, CountAll(c, kMagenta));
    EXPECT_EQ(42, CountIn(c, kBlack, 137, 181, 142, 187));
    EXPECT_TRUE(c.GuardsIntact());
}

TEST_F(Labels, LakeLevelAndSafetyDepthOfTheNumbers)
{
    Open();
    const uint32_t hazard = PaletteQuadRgb(HazardDepthColor);
    struct Case {
        int offset, safety;
        bool first, hazard; // the first "10" drawn; a halo in the hazard colour
    };
    const Case cases[] = {
        {0, 5, true, false}, {0, 10, true, true}, {0, 9, true, false},
        {-9, 5, true, true},   // 10 shows as 1
        {-10, 5, false, true}, // 10 is 0 and not drawn; 12 is 2
        {-12, 5, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.offset) + " / " + std::to_string(k.safety));
        DepthOffset = k.offset;
        HazardDepth = k.safety;
        Canvas c(200, 200);
        ASSERT_EQ(1, Pass(c, 2));
        EXPECT_EQ(k.first, CountIn(c, kBlack, 67, 77, 72, 82) > 0);
        EXPECT_EQ(k.hazard, Index(c, hazard) >= 0);
    }
}

TEST_F(Labels, StrongerNamesTakeThePlaceOfWeakerOnes)
{
    Open();
    Canvas c(200, 200);
    ASSERT_EQ(1, Pass(c, 15));
    // "Test Lake" (population 5000) took the place of the chart text "Dock"
    // under it and kept "Small Pond" out: 34 x 7 pixels round column 106, row 80.
    int x0, r0, x1, r1;
    ASSERT_TRUE(c.Box(Index(c, kLakeBlue), &x0, &r0, &x1, &r1));
    EXPECT_EQ(89, x0);
    EXPECT_EQ(122, x1);
    EXPECT_EQ(76, r0);
    EXPECT_EQ(82, r1);
    // Black: the shield's "12" alone.
    EXPECT_EQ(42, CountAll(c, kBlack));
    EXPECT_EQ(0, CountAll(c, kGreen));
}

TEST_F(Labels, CityNamesAboveTwentyMetres)
{
    Open();
    Canvas c(200, 200);
    ASSERT_EQ(1, Pass(c, 25));
    // "Townsville" at (-400, 600): 10 letters of 5 x 8 round column 84, row 124.
    int x0, r0, x1, r1;
    ASSERT_TRUE(c.Box(Index(c, kCityGrey), &x0, &r0, &x1, &r1));
    EXPECT_EQ(59, x0);
    EXPECT_EQ(108, x1);
    EXPECT_EQ(120, r0);
    EXPECT_EQ(127, r1);
    EXPECT_GT(CountAll(c, kLakeBlue), 0);
    EXPECT_EQ(0, CountAll(c, kBlack)); // no chart text; the shield lost to the names
}

TEST_F(Labels, ScaleLimitsOfEachLayer)
{
    Open();
    const uint32_t depthHalo = PaletteQuadRgb(DepthColor(10, 10, 0, 0, 1));
    struct Case {
        double mpp;
        bool depths, symbols, lakes, cities;
    };
    const Case cases[] = {
        {4.9, true, true, false, false},  {5.0, false, true, false, false}, {9.9, false, true, false, false},
        {10.0, false, false, false, false}, {10.1, false, false, true, false}, {20.0, false, false, true, false},
        {20.5, false, false, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mpp);
        Canvas c(200, 200);
        ASSERT_EQ(1, Pass(c, k.mpp));
        EXPECT_EQ(k.depths, Index(c, depthHalo) >= 0);
        EXPECT_EQ(k.symbols, CountAll(c, kGreen) > 0);
        EXPECT_EQ(k.lakes, CountAll(c, kLakeBlue) > 0);
        EXPECT_EQ(k.cities, CountAll(c, kCityGrey) > 0);
    }
}

struct Seen {
    int calls = 0, stopAt = 0;
    std::vector<std::pair<int, int>> thinning; // MinPopulation, MaxNamesPerTile per call
};

int Watch(ClInstanceHandle, void* data)
{
    Seen* s = static_cast<Seen*>(data);
    s->thinning.push_back({MinPopulation, MaxNamesPerTile});
    return ++s->calls == s->stopAt;
}

TEST_F(Labels, NameThinningByScale)
{
    Open();
    Canvas c(200, 200);
    Seen seen;
    ASSERT_EQ(1, Pass(c, 100, 0, Watch, &seen));
    // One lake (population 5000 >= 357) and one city (200 >= 50) pass; 6 a cell.
    const std::vector<std::pair<int, int>> want = {{357, 6}, {50, 6}, {50, 6}};
    EXPECT_EQ(want, seen.thinning); // the last call follows the shield
}

TEST_F(Labels, AbortAfterTheFirstSymbol)
{
    Open();
    Canvas c(200, 200);
    Seen seen;
    seen.stopAt = 1;
    const int before = nPRTAborts;
    EXPECT_EQ(0, Pass(c, 6, 0, Watch, &seen));
    EXPECT_EQ(before + 1, nPRTAborts);
    EXPECT_EQ(32, CountAll(c, kGreen)); // navaid 8 only, the first walked
    EXPECT_EQ(0, CountAll(c, kBlack));  // no names
    EXPECT_EQ(0, CountAll(c, kMagenta));
    EXPECT_EQ(0, db_cache.NumOpenedFiles);
    EXPECT_EQ(nullptr, NamesOnScreenBuffer);
}

TEST_F(Labels, TurnedChartPutsSymbolsWhereTheChartTurned)
{
    Open();
    Canvas c(200, 200);
    ASSERT_EQ(1, Pass(c, 2, 90));
    // Heading 90 puts east up: navaid 7 (north-west) goes down-left, navaid 8
    // (south-east) up-right.
    EXPECT_EQ(36, CountIn(c, kGreen, 47, 47, 52, 52));
    EXPECT_EQ(32, CountIn(c, kGreen, 148, 146, 151, 153));
}

TEST_F(Labels, FailedLoadsAreReportedAndThePassGoesOn)
{
    struct Case {
        const char* defect;
        double mpp;
        ClError text, bitmap;
        uint32_t stillDrawn;
    };
    const Case cases[] = {
        {"symbol-bmp-missing", 2, clError_Success, clError_FileIo, kGreen},
        {"glyph-missing-16", 25, clError_FontFileIo, clError_Success, kLakeBlue},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.defect);
        Open(std::string("--defect ") + k.defect);
        Canvas c(200, 200);
        EXPECT_EQ(1, Pass(c, k.mpp));
        EXPECT_EQ(k.text, ctx.textError);
        EXPECT_EQ(k.bitmap, ctx.bitmapError);
        EXPECT_GT(CountAll(c, k.stillDrawn), 0);
        ClDestroyInstance(inst);
        inst = nullptr;
        Remove(folder);
        folder.clear();
    }
}

TEST_F(Labels, UnreadableContourLabelFileIsSkipped)
{
    Open("--defect ctext-trailer-bad");
    Canvas c(200, 200);
    ASSERT_EQ(1, Pass(c, 2));
    EXPECT_EQ(0, CountIn(c, kBlack, 67, 77, 72, 82)); // no depth numbers
    EXPECT_EQ(68, CountAll(c, kGreen));               // the rest as ever
}

// Bytes of the cell, text and glyph files changed at random (a fixed seed):
// every pass ends, writes only into its image and gives its heap back.
TEST_F(Labels, CorruptedFilesNeverEscapeThePass)
{
    Open();
    const char* names[] = {"mnctextA.bin", "mnpnts.bin", "mnlnames.bin", "mncities.bin", "mn11S.bin",
                           "mntext.bin",   "font12.fnt", "font14.fnt",   "fonts.txt"};
    std::vector<std::vector<char>> pristine;
    for (const char* n : names) {
        FILE* f = fopen((folder + n).c_str(), "rb");
        ASSERT_NE(nullptr, f) << n;
        std::vector<char> bytes;
        for (int ch; (ch = fgetc(f)) != EOF;)
            bytes.push_back(char(ch));
        fclose(f);
        pristine.push_back(bytes);
    }
    fontsMayFail = true;
    uint32_t seed = 12345;
    auto next = [&seed]() { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        for (size_t i = 0; i < pristine.size(); ++i) {
            std::vector<char> bytes = pristine[i];
            for (int k = 0; k < 4 && !bytes.empty(); ++k)
                bytes[next() % bytes.size()] = char(next());
            FILE* f = fopen((folder + names[i]).c_str(), "wb");
            fwrite(bytes.data(), 1, bytes.size(), f);
            fclose(f);
        }
        db_ClearNameTable(); // the read cache would serve the old bytes
        const unsigned before = ClFreeMemorySize();
        Canvas c(200, 200);
        for (double mpp : {2.0, 15.0, 25.0})
            EXPECT_EQ(1, Pass(c, mpp));
        EXPECT_TRUE(c.GuardsIntact());
        EXPECT_EQ(before, ClFreeMemorySize());
    }
}

// The stand-alone contour-label reader walks the cells the pass would: the
// card's four label cells meet at the centre, walked from the south-west row
// by row; each cell's characters in item order.
TEST_F(Labels, ContourLabelCellsOnTheirOwn)
{
    Open();
    struct Case {
        const char* what;
        int width, height, centerX, centerY;
        char letter;
        int opened;
        std::vector<std::string> cells;
    } cases[] = {
        {"the whole image", 200, 200, kCentreX, kCentreY, 'A', 1, {"1010", "0", "10!", "12"}},
        {"the north-east quarter", 20, 20, kCentreX + 60, kCentreY + 60, 'A', 1, {"12"}},
        {"the south row", 200, 20, kCentreX, kCentreY - 50, 'A', 1, {"1010", "0"}},
        {"far off the card", 20, 20, kCentreX + 5000000, kCentreY, 'A', 1, {}},
        {"no such file", 200, 200, kCentreX, kCentreY, 'B', 0, {}},
    };
    for (const Case& c : cases) {
        const unsigned before = ClFreeMemorySize();
        CL_POINT cursor{-1, -1};
        ASSERT_EQ(c.opened, GetSBKCTextInit(c.width, c.height, c.centerX, c.centerY, 2.0, &cursor, c.letter)) << c.what;
        const int halfH = c.height + 1; // 2 m per pixel: half the image, 1 m more
        std::vector<std::string> texts;
        bool first = true;
        while (CTextCell* cell = GetSBKCTextTile(&cursor)) {
            if (first) {
                // The walk began one cell west of the image's south-west corner.
                EXPECT_LE(cell->bounds.ymn, c.centerY - halfH) << c.what;
                first = false;
            }
            EXPECT_EQ(cursor.x, cell->bounds.xmn) << c.what;
            EXPECT_EQ(cursor.y, cell->bounds.ymn) << c.what;
            std::string t;
            for (int i = 0; i < cell->count; ++i)
                t += cell->items[i].character;
            texts.push_back(t);
            cl_free(cell);
        }
        EXPECT_EQ(texts, c.cells) << c.what;
        GetSBKCTextTerminate();
        EXPECT_EQ(nullptr, GetSBKCTextTile(&cursor)) << c.what;
        EXPECT_EQ(before, ClFreeMemorySize()) << c.what;
    }
    // The first cursor, and the cells meeting at the centre.
    CL_POINT cursor;
    ASSERT_EQ(1, GetSBKCTextInit(200, 200, kCentreX, kCentreY, 2.0, &cursor, 'A'));
    const CL_POINT start = cursor;
    CTextCell* sw = GetSBKCTextTile(&cursor);
    ASSERT_NE(nullptr, sw);
    EXPECT_EQ(kCentreX, sw->bounds.xmx);
    EXPECT_EQ(kCentreY, sw->bounds.ymx);
    EXPECT_EQ(start.x, kCentreX - 201 - (sw->bounds.xmx - sw->bounds.xmn));
    EXPECT_EQ(start.y, kCentreY - 201);
    cl_free(sw);
    GetSBKCTextTerminate();
}

TEST_F(Labels, SmallImagesStillHoldOneName)
{
    Open();
    Canvas c(40, 40); // 40 x 40 x 0.0004 < 1
    ASSERT_EQ(1, Pass(c, 15));
    EXPECT_EQ(1, MaxNamesOnScreen);
    EXPECT_GT(CountAll(c, kLakeBlue), 0);
    EXPECT_TRUE(c.GuardsIntact());
}

TEST_F(Labels, ScreenAnglesReadUpright)
{
    Open();
    // (angle in tenths, rotation) -> whole degrees the text is drawn at.
    struct Case {
        int angle, rotation, degrees;
    };
    const Case cases[] = {
        {2800, 0, 280}, {1000, 0, 280}, {900, 0, 90}, {2700, 0, 270}, {1000, 90, 370},
        {455, 0, 46},   {454, 0, 45},   {-300, 0, 330}, {-300, 60, 30},
    };
    ASSERT_EQ(clError_Success, TextImagesInit(&inst->textImages, inst->szCardPath, 18));
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.angle) + " at " + std::to_string(k.rotation));
        Canvas got(60, 60), want(60, 60);
        ClBitmap bitmap{60, 60, got.bm.pBits};
        ClPalette empty{};
        LabelContextInit(&ctx, inst, &bitmap, &empty, kCentreX, kCentreY, k.rotation);
        MetersPerPixel = 1;
        // The image centre, whatever the rotation.
        EXPECT_EQ(clError_Success, CVLDisplayTextChar(&ctx, "L1", 2, kCentreX, kCentreY, k.angle, 18, 0, 0));
        TextRender(&inst->textImages, &want.bm, "L1", 2, 1, 30, 30, k.degrees, 18, 0, 0);
        for (int i = 0; i < 60 * 60; ++i)
            ASSERT_EQ(want.bm.pBits[i], got.bm.pBits[i]) << i;
    }
    TextImagesDestroy(&inst->textImages);
}

// The label stage inside the render call: what it draws and what it reports.
class LabelStage : public Labels {
protected:
    std::vector<unsigned char> pixels = std::vector<unsigned char>(200 * 200);
    ClBitmap bitmap{200, 200, pixels.data()};

    ClError Render(double scale, ClAbortCallback abort = nullptr, void* data = nullptr)
    {
        DPOINT p = {double(kCentreX), double(kCentreY)};
        ConvertUTMtoLatLon(&p, 32, 1);
        ClRenderChartParams params{};
        params.dblLatitude = p.y;
        params.dblLongitude = p.x;
        params.dblScale = scale;
        params.bIsNorthUp = 1;
        params.iWantDepthColors = 4;
        params.iWantContourLines = 1;
        return ClRenderChart(inst, &params, &bitmap, abort, data);
    }
    int Pixels(uint32_t rgb)
    {
        ClPalette* pal = nullptr;
        ClGetChartPalette(inst, &pal);
        int n = 0;
        for (unsigned char i : pixels)
            n += i < pal->nColorCount && PaletteColorRgb(pal->colors[i]) == rgb;
        return n;
    }
};

int StopInLabels(ClInstanceHandle, void*)
{
    return MinDistBetweenShields >= 0; // set by the label pass only
}

TEST_F(LabelStage, ResultOfTheRender)
{
    struct Case {
        const char* defect;
        double scale;
        bool abortInLabels;
        ClError result;
    };
    const Case cases[] = {
        {"", 2, false, clError_Success},
        {"font-list-missing", 2, false, clError_FontFileIo},
        {"symbol-bmp-missing", 2, false, clError_FileIo},
        {"glyph-missing-16", 25, false, clError_FontFileIo},
        {"", 6, true, clError_ChartRenderAbort},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.defect) + " at " + std::to_string(k.scale));
        Open(*k.defect ? std::string("--defect ") + k.defect : "");
        MinDistBetweenShields = -1;
        EXPECT_EQ(k.result, Render(k.scale, k.abortInLabels ? StopInLabels : nullptr));
        EXPECT_EQ(k.result == clError_Success, inst->bImageValid != 0);
        ClDestroyInstance(inst);
        inst = nullptr;
        Remove(folder);
        folder.clear();
    }
}

TEST_F(LabelStage, LabelsLandOnTheRenderedChart)
{
    Open();
    ASSERT_EQ(clError_Success, Render(2));
    EXPECT_EQ(68, Pixels(kGreen)); // both navaids
    EXPECT_GT(Pixels(kMagenta), 0);
}

TEST_F(LabelStage, DebugLinesWhenStatisticsAreOn)
{
    Open();
    ASSERT_EQ(clError_Success, Render(15));
    EXPECT_EQ(0, Pixels(164));
    Dbug = 1;
    ASSERT_EQ(clError_Success, Render(15));
    EXPECT_GT(Pixels(164), 0); // eight lines in colour 164 on white
}

TEST(LabelRules, DepthNumberFormats)
{
    struct Case {
        int metric, unit, value;
        const char* text;
    };
    const Case cases[] = {
        {1, 1, 12, "3"},   {1, 1, 10, "2.5"},  {1, 1, 9, "2.25"}, {0, 1, 5, "1.5"},   {1, 0, 8, "6.6"},
        {0, 0, 7, "7"},    {0, 2, 30, "5"},    {0, 2, 72, "12.0"}, {1, 2, 40, "5.5"}, {0, 1, 33, "10.1"},
    };
    for (const Case& c : cases) {
        g_clCard.isMetricEncoded = c.metric;
        g_eUnitType = c.unit;
        char out[32];
        const int n = DepthLabelText(c.value, out, sizeof out);
        EXPECT_STREQ(c.text, out) << c.metric << " " << c.unit << " " << c.value;
        EXPECT_EQ(int(strlen(c.text)), n);
    }
    g_clCard.isMetricEncoded = 0;
    g_eUnitType = 0;
}

TEST(LabelRules, NearbyNumbers)
{
    CVLImageBounds = MNMXCORL{0, 0, 10000, 10000};
    SameDepthFilter = 600;
    DiffDepthFilter = 96;
    nTextInImage = 0;
    DoFilter = 1;
    struct Case {
        int value, x, y, dropped;
    };
    const Case cases[] = {
        {10, 5000, 5000, 0},  // recorded
        {10, 5300, 5299, 1},  // same value, 599 away
        {10, 5300, 5300, 0},  // same value, 600 away: recorded
        {12, 5000, 5095, 1},  // other value, 95 away
        {12, 5000, 5096, 0},  // 96 away
        {12, -1, 5000, 1},    // outside the image
        {12, 10000, 10000, 0}, // on its edge
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.dropped, FilterNearbyText(c.value, c.x, c.y)) << c.value << " " << c.x << "," << c.y;
    EXPECT_EQ(4, nTextInImage);
    DoFilter = 0;
    EXPECT_EQ(0, FilterNearbyText(10, 5000, 5000));
    EXPECT_EQ(4, nTextInImage);
    DoFilter = 1;
    // Past 2048 records numbers are drawn unrecorded.
    nTextInImage = CL_TEXT_IN_IMAGE;
    EXPECT_EQ(0, FilterNearbyText(99, 9000, 9000));
    EXPECT_EQ(CL_TEXT_IN_IMAGE, nTextInImage);
    nTextInImage = 0;
}

TEST(LabelRules, CollisionList)
{
    NameOnScreen entries[3];
    NamesOnScreenBuffer = entries;
    MaxNamesOnScreen = 3;
    MinDistBetweenShields = 100;
    struct Step {
        const char* text;
        int kind, priority;
        MNMXCORL box;
        int added;
        int count;           // entries afterwards
        const char* first;   // text of entry 0 afterwards
    };
    const std::vector<std::vector<Step>> cases = {
        // Equal priority overlapping: the first stays.
        {{"A", 0, 0, {0, 0, 10, 10}, 1, 1, "A"}, {"B", 0, 0, {5, 5, 15, 15}, 0, 1, "A"}},
        // A lake of population 1 replaces a chart text; a second chart text is refused.
        {{"Dock", 0, 0, {0, 0, 10, 10}, 1, 1, "Dock"}, {"Lake", 0, 1, {5, 5, 15, 15}, 0, 1, "Lake"},
         {"Pier", 0, 0, {8, 8, 20, 20}, 0, 1, "Lake"}},
        // Boxes that only touch overlap.
        {{"A", 0, 0, {0, 0, 10, 10}, 1, 1, "A"}, {"B", 0, 5, {10, 10, 20, 20}, 0, 1, "B"}},
        // The same shield text within twice the distance is refused, beyond it added.
        {{"12", 5, 0, {0, 0, 10, 10}, 1, 1, "12"}, {"12", 5, 0, {210, 0, 220, 10}, 0, 1, "12"},
         {"12", 5, 0, {211, 0, 221, 10}, 1, 2, "12"}, {"12", 6, 0, {0, 50, 10, 60}, 1, 3, "12"}},
        // A full list refuses more.
        {{"A", 0, 0, {0, 0, 1, 1}, 1, 1, "A"}, {"B", 0, 0, {5, 0, 6, 1}, 1, 2, "A"},
         {"C", 0, 0, {10, 0, 11, 1}, 1, 3, "A"}, {"D", 0, 0, {15, 0, 16, 1}, 0, 3, "A"}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        nNamesOnScreen = 0;
        for (const Step& s : cases[i]) {
            SCOPED_TRACE(std::to_string(i) + " " + s.text);
            EXPECT_EQ(s.added, RoomForNameOnScreen(s.text, int(strlen(s.text)), s.kind, s.priority, 14, 0, 0, &s.box));
            EXPECT_EQ(s.count, nNamesOnScreen);
            EXPECT_STREQ(s.first, entries[0].text);
        }
    }
    // Longer texts keep 67 characters.
    nNamesOnScreen = 0;
    const std::string longName(300, 'x');
    const MNMXCORL box{0, 0, 1, 1};
    EXPECT_EQ(1, RoomForNameOnScreen(longName.c_str(), int(longName.size()), 0, 0, 14, 0, 0, &box));
    EXPECT_EQ(std::string(67, 'x'), entries[0].text);
    NamesOnScreenBuffer = nullptr;
    nNamesOnScreen = 0;
}

TEST(LabelRules, NameBoxes)
{
    // Half width m/px x 0.5 x size x (length / 2 + 1), half height (size + 1) x m/px.
    struct Case {
        int x, y, length, size;
        double mpp;
        MNMXCORL box;
    };
    const Case cases[] = {
        {1000, 2000, 9, 14, 15, {475, 1775, 1525, 2225}},
        {0, 0, 2, 14, 2.5, {-35, -37, 35, 37}},
    };
    for (const Case& c : cases) {
        const MNMXCORL b = NameBox(c.x, c.y, c.length, c.size, c.mpp);
        EXPECT_EQ(c.box.xmn, b.xmn);
        EXPECT_EQ(c.box.ymn, b.ymn);
        EXPECT_EQ(c.box.xmx, b.xmx);
        EXPECT_EQ(c.box.ymx, b.ymx);
    }
}

} // namespace
