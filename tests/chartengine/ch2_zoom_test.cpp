// Zoom, views and conversions of one map: the zoom power's limits, the view's placement,
// the chart view in card units, pixel/metre/degree conversions with their rounding and
// the 180th meridian, and the range and grid helpers.
#include "chartengine/ch2_map.h"
#include "chartengine/ch2_record.h"
#include "chartengine/ch2_zoom.h"
#include "chartengine/mem_port.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Chart id under which Context stores its made-up card in the memory port; SetRecordContext reads
// the header back from the same id.
constexpr SINT kChart = 2;

// A map context holding the header a card with these values gives.
MAPCONTEXT2 Context(int32_t left, int32_t bottom, int32_t right, int32_t top, int32_t resX, int32_t resY)
{
    // The port is installed again for every context, so SetFile below replaces the card that
    // ch2_ReadMapHeader reads through the record context.
    memport::Install();
    memport::Bytes f;
    // The extent is written as left, bottom, right, top, in the order Context takes them. The X
    // and Y resolutions follow on the next line after two zero halfwords.
    f.head(17, 52).u16(1).u16(0).u32(left).u32(bottom).u32(right).u32(top).u16(0).u16(0);
    f.u32(resX).u32(resY).u16(0).u16(0).u32(0).u32(0).u32(0).u32(0);
    memport::SetFile(kChart, f.b);
    MAPCONTEXT2 m;
    // The memset zeroes every byte the four clear calls do not set. ClearMapZoom leaves fEle at
    // 1.0, as ClearsAndCopies checks.
    std::memset(&m, 0, sizeof m);
    ch2_ClearMapHeader(&m);
    ch2_ClearMapZoom(&m);
    ch2_ClearMapView(&m);
    ch2_ClearChartView(&m);
    RECORDCONTEXT2 r{};
    SetRecordContext(&r, kChart, 0);
    MAPHEADER2 h;
    // EXPECT is used, not ASSERT, because gtest's ASSERT macros return void and so cannot appear
    // in a function that returns a value.
    EXPECT_EQ(ch2_ReadMapHeader(&r, 0, &h), CH2_STATUS_SUCCESS);
    ch2_SetMapHeader(&m, &h);
    return m;
}

// 1,000,000 m at resolution 4096 spans 4096 << 14 = 2^26 = 67108864 map pixels on each axis.
MAPCONTEXT2 Square() { return Context(0, 0, 1000000, 1000000, 4096, 4096); } // iMaxScale 17

TEST(Ch2Zoom, PowerIsLimitedByTheMap)
{
    // Each row holds a requested power and screen size, then the scaling, fEle, GC sizes and
    // status that ch2_CalcMapZoom leaves behind.
    struct Case {
        SINT power, width, height;
        SINT scaling;
        double ele;
        SLONG sizeX, sizeY;
        ERRORCODE status;
    } cases[] = {
        {20, 800, 480, 17, 131072, 67108864, 67108864, CH2_STATUS_ZOOM_ABOVE_LIMIT},
        {18, 800, 480, 17, 131072, 67108864, 67108864, CH2_STATUS_ZOOM_ABOVE_LIMIT},
        {17, 800, 480, 17, 131072, 67108864, 67108864, CH2_STATUS_SUCCESS},
        {10, 800, 480, 10, 1024, 819200, 491520, CH2_STATUS_SUCCESS},
        {0, 0, 0, 0, 1, 512, 512, CH2_STATUS_SUCCESS},
        {-1, 0, 0, -1, 0.5, 256, 256, CH2_STATUS_ZOOM_BELOW_ZERO},
        {-40, 0, 0, -40, std::ldexp(1.0, -40), 0, 0, CH2_STATUS_ZOOM_BELOW_ZERO},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.power);
        MAPCONTEXT2 m = Square();
        ASSERT_EQ(m.sMapHeader.iMaxScale, 17);
        // A power above iMaxScale is held at 17 (fEle 131072). A power below zero is still stored
        // with fEle 2^power, even though an error status is returned.
        EXPECT_EQ(ch2_CalcMapZoom(&m, k.power, k.width, k.height), k.status);
        EXPECT_EQ(m.sMapZoom.iScaling, k.scaling);
        EXPECT_EQ(m.sMapZoom.fEle, k.ele);
        // GC size is fEle times the screen size, with a zero size taken as 512, and it is capped
        // at the 67108864 map pixels. Power 10 gives 1024 × 800 = 819200. Power 17 would give
        // 131072 × 800, which is over the cap. Power -40 gives 512 × 2^-40, which truncates to 0.
        EXPECT_EQ(m.sMapZoom.slGCSizeX, k.sizeX);
        EXPECT_EQ(m.sMapZoom.slGCSizeY, k.sizeY);
        // slMsize, fMmPixX and fCvd depend on the map alone, so they are the same for every power.
        // fMmPixX is 1e6 m / 2^26 pixels, kept in float precision.
        EXPECT_EQ(m.sMapZoom.slMsize, 256 << 14);
        EXPECT_EQ(m.sMapZoom.fMmPixX, (double)(float)(1000000.0 / 67108864));
        EXPECT_EQ(m.sMapZoom.fCvd, (double)(float)(1000000 * 8.982799339438e-6));
    }
}

TEST(Ch2Zoom, MapsWithoutSizeOrAreaRefuseToZoom)
{
    // The four maps are: X resolution 0, Y resolution 70000, bottom equal to top, and left equal
    // to right.
    const MAPCONTEXT2 cases[] = {
        Context(0, 0, 1000, 1000, 0, 8192),
        Context(0, 0, 1000, 1000, 8192, 70000),
        Context(0, 500, 1000, 500, 8192, 8192),
        Context(700, 0, 700, 1000, 8192, 8192),
    };
    for (MAPCONTEXT2 m : cases) {
        EXPECT_EQ(ch2_CalcMapZoom(&m, 3, 0, 0), CH2_STATUS_NO_PIXEL_SIZE);
        // The failed zoom leaves fEle at the 1.0 set by ClearMapZoom.
        EXPECT_EQ(m.sMapZoom.fEle, 1.0); // untouched
        POINT p{1, 1}, out{5, 5};
        const ERRORCODE e = ch2_MeterToPixel(&m, &p, &out);
        // Either status is accepted, because the map's bounds may reject the point before the
        // missing pixel size is seen.
        EXPECT_TRUE(e == CH2_STATUS_NO_PIXEL_SIZE || e == CH2_STATUS_OUTSIDE_MAP) << std::hex << e;
    }
}

TEST(Ch2Zoom, AcrossTheMeridianTheWidthWraps)
{
    // Left lies east of right, so the map crosses the 180th meridian. Its width is (20038300 −
    // 20000000) + (−19900000 + 20038300) = 38300 + 138300 = 176600 m, the same as its height.
    MAPCONTEXT2 m = Context(20000000, 0, -19900000, 176600, 8192, 8192);
    ASSERT_TRUE(ch2_IsMapUsable(&m.sMapHeader));
    ASSERT_EQ(ch2_CalcMapZoom(&m, 5, 0, 0), CH2_STATUS_SUCCESS);
    // fMmPixX uses the wrapped width of 176600 m, not the raw difference between right and left.
    EXPECT_EQ(m.sMapZoom.fMmPixX, (double)(float)(176600.0 / (8192 << 14)));
}

// One pixel/metre pair with its status. Depending on the test, either side can be the input.
struct ConvCase {
    const char* name;
    POINT pixel;
    POINT metres;
    ERRORCODE status;
};

TEST(Ch2Zoom, PixelToMeterCornersRoundingAndWrap)
{
    // 2^27 map pixels across each axis at resolution 8192.
    const SLONG res = 8192 << 14;
    {
        // An 8000 m square with its lower left at (−3000, −2000). The middle pixel res/2 lands at
        // −3000 + 4000 = 1000 and −2000 + 4000 = 2000. Off-map pixels are still converted linearly
        // (−3000 − 8000 = −11000), but with OUTSIDE_MAP.
        MAPCONTEXT2 m = Context(-3000, -2000, 5000, 6000, 8192, 8192);
        const ConvCase cases[] = {
            {"lower left", {0, 0}, {-3000, -2000}, CH2_STATUS_SUCCESS},
            {"upper right", {res, res}, {5000, 6000}, CH2_STATUS_SUCCESS},
            {"middle", {res / 2, res / 2}, {1000, 2000}, CH2_STATUS_SUCCESS},
            {"off the map", {-res, 2 * res}, {-11000, 14000}, CH2_STATUS_OUTSIDE_MAP},
            // 8000 m over 2^27 pixels: 8192 pixels are 0.48828125 m, 8389 pixels 0.50003 m.
            {"below half", {8192, 0}, {-3000, -2000}, CH2_STATUS_SUCCESS},
            {"above half", {8389, 0}, {-2999, -2000}, CH2_STATUS_SUCCESS},
            {"negative above half", {-8389, 0}, {-3001, -2000}, CH2_STATUS_OUTSIDE_MAP},
        };
        for (const ConvCase& k : cases) {
            SCOPED_TRACE(k.name);
            // out starts at 7,7 so an unwritten result would show. The off-map rows prove the
            // point is written even when the status is soft.
            POINT p = k.pixel, out{7, 7};
            EXPECT_EQ(ch2_PixelToMeter(&m, &p, &out), k.status);
            EXPECT_EQ(out.x, k.metres.x);
            EXPECT_EQ(out.y, k.metres.y);
        }
    }
    {
        // Exactly half a metre: 1 m over 2^14 pixels, 8192 pixels.
        MAPCONTEXT2 m = Context(0, 0, 1, 1, 1, 1);
        // 1 m spans 1 << 14 = 16384 pixels, so 8192 pixels is exactly half a metre. ±8192 rounds
        // away from zero to ±1, while 8191 gives 0.
        const ConvCase cases[] = {
            {"half rounds up", {8192, 8191}, {1, 0}, CH2_STATUS_SUCCESS},
            {"negative half rounds down", {-8192, -8191}, {-1, 0}, CH2_STATUS_OUTSIDE_MAP},
        };
        for (const ConvCase& k : cases) {
            SCOPED_TRACE(k.name);
            POINT p = k.pixel, out{7, 7};
            EXPECT_EQ(ch2_PixelToMeter(&m, &p, &out), k.status);
            EXPECT_EQ(out.x, k.metres.x);
            EXPECT_EQ(out.y, k.metres.y);
        }
    }
    {
        // The meridian-crossing map from AcrossTheMeridianTheWidthWraps, 176600 m over 2^27
        // pixels.
        MAPCONTEXT2 m = Context(20000000, 0, -19900000, 176600, 8192, 8192);
        // res × 38300 / 176600 pixels is 38300 m east of 20000000, which is 20038300, the meridian
        // itself. INT32_MAX pixels is about 16 map widths, or 2825600 m. That gives 22825600,
        // wrapped by 40076600 to −17251000; INT32_MIN gives −2825600 on y.
        const ConvCase cases[] = {
            {"first pixel", {0, 0}, {20000000, 0}, CH2_STATUS_SUCCESS},
            {"last pixel", {res, res}, {-19900000, 176600}, CH2_STATUS_SUCCESS},
            {"the meridian", {(SINT)((S64)res * 38300 / 176600), 0}, {20038300, 0}, CH2_STATUS_SUCCESS},
            {"far off the map", {INT32_MAX, INT32_MIN}, {-17251000, -2825600}, CH2_STATUS_OUTSIDE_MAP},
        };
        for (const ConvCase& k : cases) {
            SCOPED_TRACE(k.name);
            POINT p = k.pixel, out{7, 7};
            EXPECT_EQ(ch2_PixelToMeter(&m, &p, &out), k.status);
            EXPECT_EQ(out.x, k.metres.x);
            EXPECT_EQ(out.y, k.metres.y);
            // Every x result stays within ±20038300, so wrapping is applied after the offset is
            // added.
            EXPECT_LE(std::abs((S64)out.x), 20038300);
        }
    }
}

// Pixels are finer than metres, so metres -> pixel -> metres comes back exactly.
TEST(Ch2Zoom, MeterToPixelInvertsPixelToMeter)
{
    struct Map {
        int32_t l, b, r, t, rx, ry;
    } maps[] = {{-3000, -2000, 5000, 6000, 8192, 8192},
                {20000000, -15000000, -19900000, 15000000, 65535, 4000},
                {-20038300, 100, 20038300, 200000, 65535, 60000}};
    // Each map is sampled at 17 points along a diagonal, from top-left to bottom-right.
    for (const Map& k : maps) {
        MAPCONTEXT2 m = Context(k.l, k.b, k.r, k.t, k.rx, k.ry);
        for (int i = 0; i <= 16; i++) {
            // When left is east of right, the width is taken from nv_AllAround of both edges
            // instead of the plain difference.
            const S64 w = k.r >= k.l ? (S64)k.r - k.l : (S64)nv_AllAround(k.r) - nv_AllAround(k.l);
            S64 x = k.l + w * i / 16;
            // A sample past the meridian is brought back by one circumference of 40076600 m, so
            // the input is a valid Mercator x.
            if (x > 20038300)
                x -= 40076600;
            // y runs downward from top to bottom as i grows, while x runs from left to right.
            POINT metres{(S32)x, (S32)(k.b + ((S64)k.t - k.b) * (16 - i) / 16)};
            POINT pixel{}, back{};
            SCOPED_TRACE(testing::Message() << k.l << " " << metres.x << "," << metres.y);
            ASSERT_EQ(ch2_MeterToPixel(&m, &metres, &pixel), CH2_STATUS_SUCCESS);
            ASSERT_EQ(ch2_PixelToMeter(&m, &pixel, &back), CH2_STATUS_SUCCESS);
            EXPECT_EQ(back.x, metres.x);
            EXPECT_EQ(back.y, metres.y);
        }
    }
}

TEST(Ch2Zoom, MeterToPixelLimitsAndRounding)
{
    MAPCONTEXT2 m = Context(0, 0, 2, 2, 1, 1); // 2 m over 16384 pixels: a metre is 8192
    // The limit rows expect out to be 0,0, not the initial 7,7, so the output is cleared on these
    // errors. "Corner" gives 2 m × 8192 = 16384. −1 and 3 m convert linearly to −8192 and 24576,
    // but with OUTSIDE_MAP. −20038300 m becomes INT32_MIN pixels.
    const ConvCase cases[] = {
        {"y beyond the limit", {0, 0}, {0, 15433199}, CH2_STATUS_MERCATOR_Y},
        {"y beyond the limit, negative", {0, 0}, {5, -15433199}, CH2_STATUS_MERCATOR_Y},
        {"x beyond the world", {0, 0}, {20038301, 0}, CH2_STATUS_MERCATOR_X},
        {"corner", {16384, 16384}, {2, 2}, CH2_STATUS_SUCCESS},
        {"off the map, negative", {-8192, 24576}, {-1, 3}, CH2_STATUS_OUTSIDE_MAP},
        {"far west", {INT32_MIN, 0}, {-20038300, 0}, CH2_STATUS_OUTSIDE_MAP},
    };
    for (const ConvCase& k : cases) {
        SCOPED_TRACE(k.name);
        POINT in = k.metres, out{7, 7};
        EXPECT_EQ(ch2_MeterToPixel(&m, &in, &out), k.status);
        EXPECT_EQ(out.x, k.pixel.x);
        EXPECT_EQ(out.y, k.pixel.y);
    }
}

TEST(Ch2Zoom, ViewPlacementAndGrid)
{
    MAPCONTEXT2 m = Square();
    // Power 10 gives fEle 1024 and a GC of 819200 × 491520 map pixels.
    ASSERT_EQ(ch2_CalcMapZoom(&m, 10, 800, 480), CH2_STATUS_SUCCESS);
    BOOL centred = TRUE;
    // x = 1000 is less than half the GC width (409600), so the origin is clamped to 0 and the view
    // is not centred. The y value fits, so its origin is y − 245760.
    POINT nearLeft{1000, 30000000};
    EXPECT_EQ(ch2_CalcMapView(&m, &nearLeft, 0, &centred), CH2_STATUS_SUCCESS);
    EXPECT_FALSE(centred);
    EXPECT_EQ(m.sMapView.sPointScreenOrg.x, 0);
    EXPECT_EQ(m.sMapView.sPointScreenOrg.y, 30000000 - 491520 / 2);

    // The centre of the 2^26-pixel map.
    POINT middle{33554432, 33554432};
    ASSERT_EQ(ch2_CalcMapView(&m, &middle, 10, &centred), CH2_STATUS_SUCCESS);
    EXPECT_TRUE(centred);
    const MAPVIEW2& v = m.sMapView;
    EXPECT_EQ(v.sPointScreenOrg.x, 33554432 - 409600);
    EXPECT_EQ(v.sPointMiddle.x, 33554432);
    // The margin of 10 screen pixels becomes 10 × fEle = 10240 map pixels inside the screen
    // origin. The right-top corner is pulled in by the same amount from the far edge.
    EXPECT_EQ(v.sPointLeftBottom.x, v.sPointScreenOrg.x + 10240);
    EXPECT_EQ(v.sPointRightTop.y, v.sPointScreenOrg.y + 491520 - 10240);
    POINT lb{};
    // sLeftBottomInMM is sPointLeftBottom converted through ch2_PixelToMeter.
    ch2_PixelToMeter(&m, &m.sMapView.sPointLeftBottom, &lb);
    EXPECT_EQ(v.sLeftBottomInMM.x, lb.x);
    // fRange is fEle × fMinField × CH2_NM_PER_FIELD_METRE, in float precision. fGridStep is
    // derived from it, and the grid middle sits on a multiple of that step.
    EXPECT_EQ(v.fRange, (double)(float)(1024 * m.sMapHeader.fMinField * CH2_NM_PER_FIELD_METRE));
    EXPECT_EQ(v.fGridStep, ch2_RoundGridStep(v.fRange));
    EXPECT_EQ(std::fmod(v.sGridMiddle.lat, v.fGridStep), 0.0);
    EXPECT_GT(v.fGridKlat, 0.0);

    // One pixel past the map's right edge gives OUTSIDE_MAP, and the origin is pulled back to
    // 67108864 − 819200.
    POINT beyond{67108865, 5};
    EXPECT_EQ(ch2_CalcMapView(&m, &beyond, 0, &centred), CH2_STATUS_OUTSIDE_MAP);
    EXPECT_EQ(m.sMapView.sPointScreenOrg.x, 67108864 - 819200);

    // Power 17 with a screen size of 0 gives a GC the size of the whole map. The origin is then 0
    // and the right edge is the map's 1,000,000 m.
    ASSERT_EQ(ch2_CalcMapZoom(&m, 17, 0, 0), CH2_STATUS_SUCCESS);
    ASSERT_EQ(ch2_CalcMapView(&m, &middle, 0, &centred), CH2_STATUS_SUCCESS);
    EXPECT_FALSE(centred); // the whole map shows
    EXPECT_EQ(m.sMapView.sPointScreenOrg.x, 0);
    EXPECT_EQ(m.sMapView.sRightTopInMM.x, 1000000);
}

TEST(Ch2Zoom, ViewAcrossTheMeridianPutsTheGridThere)
{
    MAPCONTEXT2 m = Context(20000000, 0, -19900000, 176600, 8192, 8192);
    ASSERT_EQ(ch2_CalcMapZoom(&m, 18, 0, 0), CH2_STATUS_SUCCESS); // the whole map
    BOOL centred = TRUE;
    POINT c{0, 0};
    ASSERT_EQ(ch2_CalcMapView(&m, &c, 0, &centred), CH2_STATUS_SUCCESS);
    EXPECT_EQ(m.sMapView.sLeftBottomInMM.x, 20000000);
    EXPECT_EQ(m.sMapView.sRightTopInMM.x, -19900000);
    POSITION p{};
    // A point just west of the meridian, at half the map's height of 176600 m.
    POINT ref{20038299, 88300};
    ASSERT_EQ(nv_MeterToDegr(&ref, &p), NV_OK);
    // sGridMiddle.lon is compared against the point's longitude from nv_MeterToDegr times 60,
    // floored to a multiple of fGridStep.
    EXPECT_NEAR(m.sMapView.sGridMiddle.lon, std::floor(p.lon * 60 / m.sMapView.fGridStep) * m.sMapView.fGridStep,
                1e-9);
}

TEST(Ch2Zoom, ChartViewInCardUnits)
{
    // Each row gives fRange and the zoom level expected. Zero and negative ranges both give level
    // 0.
    struct Case {
        double range;
        SINT level;
    } cases[] = {{5, 5}, {0.125, 0}, {0.3, 1}, {0, 0}, {-14, 0},
                 // finer than the first level: held at it, not below it
                 {0.06, 0}, {0.0001, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.range);
        MAPCONTEXT2 m = Square();
        ASSERT_EQ(ch2_CalcMapZoom(&m, 10, 800, 480), CH2_STATUS_SUCCESS);
        // The origin of 3 × 16384 + 5 map pixels truncates to card unit 3 on x. 16384 gives 1 on
        // y.
        m.sMapView.sPointScreenOrg = POINT{3 * 16384 + 5, 16384};
        m.sMapView.fRange = k.range;
        ASSERT_EQ(ch2_CalcChartView(&m), CH2_STATUS_SUCCESS);
        EXPECT_EQ(m.sChartView.iZoomLevel, k.level);
        // The scaling and view size do not depend on fRange. The view size is the GC size in card
        // units: 819200 / 16384 = 50 and 491520 / 16384 = 30.
        EXPECT_EQ(m.sChartView.iScaling, -4);
        EXPECT_EQ(m.sChartView.ulViewOrigX, 3u);
        EXPECT_EQ(m.sChartView.ulViewOrigY, 1u);
        EXPECT_EQ(m.sChartView.ulViewSizeX, 50u);
        EXPECT_EQ(m.sChartView.ulViewSizeY, 30u);
    }
}

TEST(Ch2Zoom, ImagePixelsAndMapPixels)
{
    // Each row gives iScaling, an image point, the map point that ch2_AbsolutePixels gives, and
    // what ch2_RelativePixels returns for that map point.
    struct Case {
        SINT scaling;
        POINT image, map;
        POINT back; // RelativePixels of map
    } cases[] = {
        {3, {1, -2}, {108, 184}, {1, -2}},
        {0, {7, 7}, {107, 207}, {7, 7}},
        {40, {7, 7}, {100, 200}, {0, 0}},  // shift of 32 or more: 0, then the origin
        {-1, {7, 7}, {100, 200}, {0, 0}},  // low 8 bits: 255
        {0x103, {1, 1}, {108, 208}, {1, 1}},
    };
    // Scaling 3 gives 100 + (1 << 3) = 108 and 200 + (−2 << 3) = 184. Scaling 0x103 behaves like
    // 3, since only the low 8 bits count. Scaling −1 (255) and 40 both shift by 32 or more, so the
    // offset is 0.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.scaling);
        MAPCONTEXT2 m{};
        m.sMapZoom.iScaling = k.scaling;
        m.sMapView.sPointScreenOrg = POINT{100, 200};
        POINT in = k.image, out{}, back{};
        ASSERT_EQ(ch2_AbsolutePixels(&m, &in, &out), CH2_STATUS_SUCCESS);
        EXPECT_EQ(out.x, k.map.x);
        EXPECT_EQ(out.y, k.map.y);
        ASSERT_EQ(ch2_RelativePixels(&m, &out, &back), CH2_STATUS_SUCCESS);
        EXPECT_EQ(back.x, k.back.x);
        EXPECT_EQ(back.y, k.back.y);
    }
    MAPCONTEXT2 m{};
    m.sMapZoom.iScaling = 0;
    m.sMapView.sPointScreenOrg = POINT{INT32_MIN, 0};
    POINT far{INT32_MAX, 0}, out{};
    // The difference INT32_MAX − INT32_MIN does not fit in 32 bits, so the result is held at
    // INT32_MAX.
    ch2_RelativePixels(&m, &far, &out);
    EXPECT_EQ(out.x, INT32_MAX);
}

TEST(Ch2Zoom, GridStepsAndRounding)
{
    struct Case {
        double range, step;
    } cases[] = {{5, 2}, {0.3, (double)0.2f}, {200000, 2400}, {0, (double)0.1f}, {-5, 2},
                 {1e-300, (double)0.1f}, {1, 0.5}, {0.9, 0.5}, {2, 1}, {NAN, (double)0.1f}, {INFINITY, 2400}};
    // Grid steps range from 0.1 (as a float) up to 2400. A negative range takes the step of its
    // magnitude (−5 gives 2). NaN gives the smallest step and infinity the largest.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.range);
        EXPECT_EQ(ch2_RoundGridStep(k.range), k.step);
    }
    FLOAT f = -1;
    // 1.26 / 0.25 = 5.04 rounds to 5, giving 1.25. −1.13 / 0.25 = −4.52 rounds to −5, giving
    // −1.25. A step of 0 is refused, and f is cleared to 0.
    EXPECT_EQ(ch2_RoundToMileFrac(1.26, 0.25, &f), CH2_STATUS_SUCCESS);
    EXPECT_EQ(f, 1.25);
    EXPECT_EQ(ch2_RoundToMileFrac(-1.13, 0.25, &f), CH2_STATUS_SUCCESS);
    EXPECT_EQ(f, -1.25);
    EXPECT_EQ(ch2_RoundToMileFrac(1.26, 0, &f), CH2_STATUS_BAD_STEP);
    EXPECT_EQ(f, 0.0);
    // 3 rounds up to the next power of two, 4, which is written as exp(2 ln 2) in float. 0.3 gives
    // 0.5. Zero and negative ranges are refused.
    EXPECT_EQ(ch2_RoundRange(3, &f), CH2_STATUS_SUCCESS);
    EXPECT_EQ(f, (double)(float)std::exp(2 * 0.69314718));
    EXPECT_EQ(ch2_RoundRange(0.3, &f), CH2_STATUS_SUCCESS);
    EXPECT_NEAR(f, 0.5, 1e-6);
    EXPECT_EQ(ch2_RoundRange(0, &f), CH2_STATUS_BAD_STEP);
    EXPECT_EQ(ch2_RoundRange(-2, &f), CH2_STATUS_BAD_STEP);
    // 10 and −4 give 2.5. A divisor of 0 reports no pixel size and clears f.
    EXPECT_EQ(ch2_CalcRatio(10, -4, &f), CH2_STATUS_SUCCESS);
    EXPECT_EQ(f, 2.5);
    EXPECT_EQ(ch2_CalcRatio(10, INT32_MIN, &f), CH2_STATUS_SUCCESS);
    EXPECT_EQ(ch2_CalcRatio(10, 0, &f), CH2_STATUS_NO_PIXEL_SIZE);
    EXPECT_EQ(f, 0.0);
}

TEST(Ch2Zoom, ScaleForARange)
{
    MAPCONTEXT2 m = Square();
    // unit is the range at power 0: fEle 1 × fMinField × CH2_NM_PER_FIELD_METRE.
    const double unit = m.sMapHeader.fMinField * CH2_NM_PER_FIELD_METRE;
    struct Case {
        double range;
        SINT power;
        ERRORCODE status;
    } cases[] = {{unit * 32, 5, CH2_STATUS_SUCCESS},    {unit * 40, 5, CH2_STATUS_SUCCESS},
                 {unit * 48, 6, CH2_STATUS_SUCCESS},    {unit * 131072, 17, CH2_STATUS_SUCCESS},
                 {unit * 262144, 18, CH2_STATUS_ZOOM_ABOVE_LIMIT}, {unit / 4, -2, CH2_STATUS_ZOOM_BELOW_ZERO},
                 {0, 0, CH2_STATUS_NO_PIXEL_SIZE}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.range);
        SINT p = 99;
        EXPECT_EQ(ch2_CalcScale(&m, k.range, &p), k.status);
        EXPECT_EQ(p, k.power);
    }
    MAPCONTEXT2 unusable = Context(0, 0, 1000, 1000, 0, 8192);
    SINT p = 99;
    EXPECT_EQ(ch2_CalcScale(&unusable, 3, &p), CH2_STATUS_NO_PIXEL_SIZE);
}

TEST(Ch2Zoom, AutoRangeFitsTheExtent)
{
    // Ten minutes of latitude north of the origin, about 10 NM.
    POSITION north{10.0 / 60, 0};
    POINT b{};
    ASSERT_EQ(nv_DegrToMeter(&north, &b), NV_OK);
    const POINT a{0, 0};
    struct Case {
        POINT a, b;
        double minimum;
        SINT size;
        double range;
        ERRORCODE status;
    } cases[] = {
        {a, b, 1, 512, 8, CH2_STATUS_SUCCESS},     // half of ~10 NM: the next power of two
        {a, b, 1, 256, 16, CH2_STATUS_SUCCESS},    // a smaller image doubles it
        {a, b, 32, 512, 32, CH2_STATUS_SUCCESS},   // raised to the minimum
        {a, a, 0.25, 512, 0.25, CH2_STATUS_EMPTY_EXTENT},
        {a, b, 1, 0, 0, CH2_STATUS_NO_PIXEL_SIZE},
        {a, POINT{0, 15433199}, 1, 512, 0, CH2_STATUS_LATITUDE},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.size);
        FLOAT r = -1;
        // Each row gives two metre points, the smallest range allowed and the image size. The
        // expected range is the extent, scaled for that size, rounded to a power of two and raised
        // to the minimum.
        EXPECT_EQ(ch2_AutoRange(k.a, k.b, k.minimum, k.size, &r), k.status);
        EXPECT_EQ(r, k.range);
    }
}

TEST(Ch2Zoom, DistancesAndDegrees)
{
    // An 8,000,000 m map over 2^27 pixels, so 16384 pixels is about 977 m.
    MAPCONTEXT2 m = Context(-3000000, -2000000, 5000000, 6000000, 8192, 8192);
    POSITION north{1, 0};
    POINT b{};
    ASSERT_EQ(nv_DegrToMeter(&north, &b), NV_OK);
    POINT a{0, 0};
    FLOAT d = -1;
    // TRUE means the points are in metres. One degree of latitude is about 60 NM.
    ASSERT_EQ(ch2_LinearDistance(&m, &a, &b, TRUE, &d), CH2_STATUS_SUCCESS);
    EXPECT_NEAR(d, 60, 0.5);
    POINT pa{}, pb{};
    ASSERT_EQ(ch2_MeterToPixel(&m, &a, &pa), CH2_STATUS_SUCCESS);
    ASSERT_EQ(ch2_MeterToPixel(&m, &b, &pb), CH2_STATUS_SUCCESS);
    FLOAT dp = -1;
    // With FALSE, the same two points given as pixels yield the same distance.
    ASSERT_EQ(ch2_LinearDistance(&m, &pa, &pb, FALSE, &dp), CH2_STATUS_SUCCESS);
    EXPECT_NEAR(dp, d, 1e-3);
    // y = 16000000 is past the Mercator y limit that other tests put at 15433199. The error also
    // clears d.
    POINT bad{0, 16000000};
    EXPECT_TRUE(CH2_bIsError(ch2_LinearDistance(&m, &a, &bad, TRUE, &d)));
    EXPECT_EQ(d, 0.0);

    POSITION pos{20.5, 10.25}, back{};
    POINT px{};
    ASSERT_EQ(ch2_DegrToPixel(&m, &pos, &px), CH2_STATUS_SUCCESS);
    ASSERT_EQ(ch2_PixelToDegr(&m, &px, &back), CH2_STATUS_SUCCESS);
    EXPECT_NEAR(back.lat, pos.lat, 1e-5);
    EXPECT_NEAR(back.lon, pos.lon, 1e-5);
    SEXAGESIMAL_POSITION sex{};
    ASSERT_EQ(ch2_PixelToGeographic(&m, &px, &sex), CH2_STATUS_SUCCESS);
    POINT px2{};
    ASSERT_EQ(ch2_GeographicToPixel(&m, &sex, &px2), CH2_STATUS_SUCCESS);
    // The sexagesimal round trip is allowed 16384 pixels of drift.
    EXPECT_NEAR(px2.x, px.x, 16384);
    EXPECT_NEAR(px2.y, px.y, 16384);

    POSITION polar{81, 0}, wide{0, 181};
    // A latitude of 81 and a longitude of 181 are refused, each with its own status.
    EXPECT_EQ(ch2_DegrToPixel(&m, &polar, &px), CH2_STATUS_LATITUDE);
    EXPECT_EQ(ch2_DegrToPixel(&m, &wide, &px), CH2_STATUS_LONGITUDE);
    POINT offMap{-1, -1};
    EXPECT_EQ(ch2_PixelToDegr(&m, &offMap, &back), CH2_STATUS_SUCCESS); // the soft status is not kept
}

TEST(Ch2Zoom, ViewTests)
{
    MAPCONTEXT2 m{};
    m.sMapView.sPointLeftBottom = POINT{0, 0};
    m.sMapView.sPointRightTop = POINT{100, 100};
    struct Inside {
        POINT p;
        SINT margin;
        bool inside;
    } inside[] = {{{0, 0}, 0, true}, {{100, 100}, 0, true}, {{101, 50}, 0, false},
                  {{5, 50}, 10, false}, {{10, 90}, 10, true}, {{50, 50}, INT32_MAX, false}};
    for (const Inside& k : inside) {
        BOOL b = 7;
        POINT p = k.p;
        ASSERT_EQ(ch2_IsPointInsideView(&m, &p, k.margin, &b), CH2_STATUS_SUCCESS);
        EXPECT_EQ(b != FALSE, k.inside) << k.p.x << "," << k.p.y;
    }
    struct Segment {
        POINT p, q;
        bool outside;
    } segments[] = {{{-5, 10}, {-1, 200}, true},  {{-5, 10}, {5, 200}, false}, {{110, 0}, {120, 50}, true},
                    {{0, -1}, {50, -9}, true},    {{0, 101}, {50, 300}, true}, {{-5, 150}, {150, -5}, false}};
    for (const Segment& k : segments) {
        BOOL b = 7;
        POINT p = k.p, q = k.q;
        ASSERT_EQ(ch2_IsSegmentOutsideView(&m, &p, &q, 0, &b), CH2_STATUS_SUCCESS);
        EXPECT_EQ(b != FALSE, k.outside) << k.p.x << "," << k.p.y;
    }
}

TEST(Ch2Zoom, LineCrossingsOfTheView)
{
    MAPCONTEXT2 m{};
    m.sMapView.sPointLeftBottom = POINT{0, 0};
    m.sMapView.sPointRightTop = POINT{100, 100};
    struct Case {
        double slope, offset;
        POINT first, second;
    } cases[] = {
        {0, 50, {0, 50}, {100, 50}},
        {0.5, 10, {0, 10}, {100, 60}},
        {2, -50, {25, 0}, {75, 100}},         // both side edges missed: bottom and top
        {1e6, -5e7, {50, 0}, {50, 100}},      // steep: only bottom and top are tried
        {1, 500, {0, 0}, {0, 0}},             // misses the view
    };
    // The line is y = slope·x + offset. The crossings come back in order of x, and a line that
    // misses the view leaves both points at 0,0.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.slope);
        POINT a{9, 9}, b{9, 9};
        ASSERT_EQ(ch2_ViewIntersection(&m, k.slope, k.offset, &a, &b), CH2_STATUS_SUCCESS);
        EXPECT_EQ(a.x, k.first.x);
        EXPECT_EQ(a.y, k.first.y);
        EXPECT_EQ(b.x, k.second.x);
        EXPECT_EQ(b.y, k.second.y);
    }
}

TEST(Ch2Zoom, ClearsAndCopies)
{
    MAPCONTEXT2 m;
    // Filling with 0x33 shows that the clear calls write every byte of their parts.
    std::memset(&m, 0x33, sizeof m);
    ch2_ClearMapZoom(&m);
    ch2_ClearMapView(&m);
    ch2_ClearChartView(&m);
    MAPZOOM2 z{};
    z.fEle = 1.0;
    EXPECT_EQ(std::memcmp(&m.sMapZoom, &z, sizeof z), 0);
    MAPVIEW2 v{};
    EXPECT_EQ(std::memcmp(&m.sMapView, &v, sizeof v), 0);
    CHARTVIEW2 c{};
    EXPECT_EQ(std::memcmp(&m.sChartView, &c, sizeof c), 0);
    z.iScaling = 4;
    ch2_SetMapZoom(&m, &z);
    MAPZOOM2 z2{};
    ch2_GetMapZoom(&m, &z2);
    EXPECT_EQ(z2.iScaling, 4);
    v.fRange = 3;
    ch2_SetMapView(&m, &v);
    MAPVIEW2 v2{};
    ch2_GetMapView(&m, &v2);
    EXPECT_EQ(v2.fRange, 3.0);
    m.sMapZoom.fEle = 4;
    // fEle 4 gives 800 × 4 = 3200 on x. A height of 100 yields 2048, which is 512 × 4.
    ch2_SetScreenSize(&m, 800, 100);
    EXPECT_EQ(m.sMapZoom.slGCSizeX, 3200);
    EXPECT_EQ(m.sMapZoom.slGCSizeY, 2048);
}

} // namespace
