// Spot soundings, the track-and-route rule and the depth-value conversion.
#include "chartengine/pl_sounding.h"
#include "chartengine/pl_surface.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(DepthValue, ConvertsDisplayUnitToCardUnitTruncatingTowardZero)
{
    struct Case {
        SLONG in;
        UCHAR card;
        PL_DEPTHUNIT from;
        SLONG out;
    } cases[] = {
        {10, 3, PL_METERS, 32},    {-10, 3, PL_METERS, -32}, {10, 2, PL_METERS, 10},  {10, 4, PL_METERS, 5},
        {100, 2, PL_FEET, 30},     {100, 4, PL_FEET, 16},    {7, 3, PL_FEET, 7},      {10, 2, PL_FATHOMS, 18},
        {10, 3, PL_FATHOMS, 59},   {-10, 2, PL_FATHOMS, -18}, {10, 4, PL_FATHOMS, 10},
        {INT32_MAX, 3, PL_FATHOMS, INT32_MAX}, {INT32_MIN, 3, PL_METERS, INT32_MIN},
    };
    for (const Case& c : cases) {
        SLONG v = c.in;
        EXPECT_EQ(pl_ConvertDepthValue(&v, c.card, c.from), CH2_STATUS_SUCCESS);
        EXPECT_EQ(v, c.out) << c.in << " unit " << int(c.card) << " from " << c.from;
    }
}

TEST(DepthValue, UnknownUnitLeavesTheValue)
{
    for (UCHAR card : {0, 1, 5, 255}) {
        SLONG v = 10;
        EXPECT_EQ(pl_ConvertDepthValue(&v, card, PL_METERS), PL_STATUS_BAD_UNIT);
        EXPECT_EQ(v, 10);
    }
    SLONG v = 10;
    EXPECT_EQ(pl_ConvertDepthValue(&v, 2, static_cast<PL_DEPTHUNIT>(0)), PL_STATUS_BAD_UNIT);
    EXPECT_EQ(pl_ConvertDepthValue(&v, 2, static_cast<PL_DEPTHUNIT>(4)), PL_STATUS_BAD_UNIT);
    EXPECT_EQ(v, 10);
}

TEST(SpotSounding, ConvertsCutsTenthsAndFlags)
{
    struct Case {
        DOUBLE depth;
        UINT16 from, to;
        UINT32 whole, tenths;
        UCHAR flags;
    } cases[] = {
        {2.96, 0, 0, 2, 9, 0},        // cut, not rounded
        {3.0, 0, 0, 3, 0, 1},         // no tenths digit
        {2.9996, 0, 0, 3, 0, 1},      // rounded to thousandths first
        {31.5, 0, 0, 31, 5, 1},       // beyond 30 m
        {30.0, 0, 0, 30, 0, 1},
        {29.9, 0, 0, 29, 9, 0},
        {98.4, 1, 1, 98, 4, 0},       // feet limit 98.425
        {98.5, 1, 1, 98, 5, 1},
        {-1.2, 0, 0, 1, 2, 2},        // drying
        {-3.0, 0, 0, 3, 0, 3},
        {10.0, 2, 1, 59, 9, 0},       // fathoms card shown in feet
        {10.0, 0, 2, 5, 4, 0},        // metres shown in fathoms: 5.47
        {16.5, 2, 2, 16, 5, 1},       // fathom limit 16.41
        {10.0, 1, 0, 3, 0, 1},        // feet shown in metres: 3.048
    };
    for (const Case& c : cases) {
        UINT32 whole = 99, tenths = 99;
        UCHAR flags = 99;
        EXPECT_EQ(ConvertSpotSoundings(c.depth, c.from, c.to, &whole, &tenths, &flags), CH2_STATUS_SUCCESS);
        EXPECT_EQ(whole, c.whole) << c.depth;
        EXPECT_EQ(tenths, c.tenths) << c.depth;
        EXPECT_EQ(flags, c.flags) << c.depth;
    }
}

TEST(SpotSounding, DepthBeyondTheCounterIsHeldNotUndefined)
{
    UINT32 whole = 0, tenths = 0;
    UCHAR flags = 0;
    ConvertSpotSoundings(1e300, 0, 0, &whole, &tenths, &flags);
    EXPECT_EQ(whole, 0xFFFFFFFFu / 1000);
    ConvertSpotSoundings(std::nan(""), 0, 0, &whole, &tenths, &flags);
    EXPECT_EQ(whole, 0u);
}

// The sounding as the point layer draws it, compared with the same figures printed by
// hand where the layout puts them: font 1 (6 x 11, descender 2) centred on the anchor,
// tenths in font 0 two pixels lower, the drying mark one pixel below the first digit.
struct Piece {
    SINT font, x, y;
    const char* text;
};

struct SoundingCase {
    const char* what;
    DOUBLE depth;
    UCHAR cardUnit;
    PL_DEPTHUNIT shown;
    PL_TOGGLE oldEyes;
    std::vector<Piece> expected;
};

class SoundingDraw : public ::testing::Test {
protected:
    void SetUp() override { plsurf::InstallArt(); }
};

TEST_F(SoundingDraw, FiguresAreLaidOutAroundTheAnchor)
{
    const SINT ax = 50, ay = 30;
    // Small: y0 = 30 - (11 - 2) / 2 = 26. Large: font 4 (12 x 21, descender 4), y0 = 30 - 8.
    const SoundingCase cases[] = {
        {"2.96 m", 2.96, 2, PL_METERS, PL_TOGGLE_OFF, {{1, 44, 26, "2"}, {0, 50, 24, "9"}}},
        {"3.0 m", 3.0, 2, PL_METERS, PL_TOGGLE_OFF, {{1, 47, 26, "3"}}},
        {"31.5 m", 31.5, 2, PL_METERS, PL_TOGGLE_OFF, {{1, 44, 26, "31"}}},
        {"98.4 ft", 98.4, 3, PL_FEET, PL_TOGGLE_OFF, {{1, 41, 26, "98"}, {0, 53, 24, "4"}}},
        {"-1.2 m", -1.2, 2, PL_METERS, PL_TOGGLE_OFF, {{1, 44, 26, "1"}, {1, 44, 25, "_"}, {0, 50, 24, "2"}}},
        {"10 fm in feet", 10.0, 4, PL_FEET, PL_TOGGLE_OFF, {{1, 41, 26, "59"}, {0, 53, 24, "9"}}},
        {"2.96 m large", 2.96, 2, PL_METERS, PL_TOGGLE_ON, {{4, 38, 22, "2"}, {3, 50, 20, "9"}}},
    };
    for (const SoundingCase& c : cases) {
        SCOPED_TRACE(c.what);
        plsurf::Surface got(100, 60), want(100, 60);
        for (const Piece& p : c.expected)
            want.Text(p.font, p.x, p.y, p.text);
        PLTK_WINDOWINFO wl{};
        wl.ptrGC = &got.gc;
        PLT_CONSTDBASE cdb{};
        cdb.DepthUnit = c.shown;
        cdb.OldEyesOn = c.oldEyes;
        cdb.DispMode = PL_DISPMODE_DAY;
        LAYERCONTEXT2 layer{};
        layer.ucUnitOfMeasure = c.cardUnit;
        FEATURECONTEXT2 f{};
        f.sFeatureRecordInfo.fValue = c.depth;
        gr_SetColor(&got.gc, 5);
        EXPECT_EQ(pl_DrawSounding(&wl, &cdb, &layer, &f, POINT{ax, ay}), CH2_STATUS_SUCCESS);
        EXPECT_FALSE(got.Blank());
        EXPECT_TRUE(got.px == want.px);
        EXPECT_EQ(got.gc.wlColor, 0u) << "colour back to 0";
    }
}

TEST_F(SoundingDraw, DryingMarkSitsOnePixelBelowTheFirstDigit)
{
    plsurf::Surface dry(60, 40), plain(60, 40);
    PLTK_WINDOWINFO wl{};
    wl.ptrGC = &dry.gc;
    PrintSpotSoundings(&wl, 30, 20, 1, 1, -1, PL_TOGGLE_OFF);
    wl.ptrGC = &plain.gc;
    PrintSpotSoundings(&wl, 30, 20, 0, 1, -1, PL_TOGGLE_OFF);
    // "1" at x0 = 27, y0 = 16; the mark is the underscore cell at (27, 15).
    plsurf::Surface mark(60, 40);
    mark.Text(1, 27, 15, "_");
    SINT extra = 0;
    for (SINT y = 0; y < 40; y++)
        for (SINT x = 0; x < 60; x++)
            if (dry.at(x, y) != plain.at(x, y)) {
                extra++;
                EXPECT_NE(mark.at(x, y), plsurf::kPaper) << x << "," << y;
                EXPECT_GE(x, 27);
                EXPECT_LT(x, 33) << "under the first cell only";
            }
    EXPECT_GT(extra, 0);
}

TEST_F(SoundingDraw, NightFiguresUseColour15)
{
    plsurf::Surface got(60, 40);
    PLTK_WINDOWINFO wl{};
    wl.ptrGC = &got.gc;
    PLT_CONSTDBASE cdb{};
    cdb.DepthUnit = PL_METERS;
    cdb.OldEyesOn = PL_TOGGLE_OFF;
    cdb.DispMode = PL_DISPMODE_NIGHT;
    LAYERCONTEXT2 layer{};
    layer.ucUnitOfMeasure = 2;
    FEATURECONTEXT2 f{};
    f.sFeatureRecordInfo.fValue = 8.0;
    EXPECT_EQ(pl_DrawSounding(&wl, &cdb, &layer, &f, POINT{30, 20}), CH2_STATUS_SUCCESS);
    SINT night = 0;
    for (COLOR c : got.px) {
        EXPECT_TRUE(c == plsurf::kPaper || c == plsurf::Palette()[15]);
        night += c == plsurf::Palette()[15];
    }
    EXPECT_GT(night, 0);
}

} // namespace
