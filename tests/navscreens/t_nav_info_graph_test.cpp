// The information screen's tide and current graph: its scale, time marker,
// labels and curves drawn from scripted predictions, the day keys and the
// palette redraw.
#include <math.h>

#include <functional>
#include <string>
#include <vector>

#include "chart/t_chart_state.h"
#include "chart/t_chart_state_support.h"
#include "chart/u_chart_generic.h"
#include "edit_fixture.h"
#include "graphics/g_box.h"
#include "graphics/gfx_canvas.h"
#include "graphics/g_color.h"
#include "graphics/g_string.h"
#include "navscreens/t_nav_info.h"
#include "navscreens/t_nav_info_internal.h"

namespace {

using namespace tnavinfo;

// Scripted predictions: a function of the sample index and the day asked for.
struct Script {
    std::function<float(U32)> height = [](U32) { return 1.0f; };
    std::function<float(U32)> speed = [](U32) { return 1.0f; };
    std::function<float(U32)> direction = [](U32) { return 90.0f; };
    S32 offset = 0;
    S32 failDay = -1; // the predictions fail for the day holding this time
    std::vector<S32> asked;
};
Script s_script;
// The station's port-services table of the chart tables (the predictions
// above read none of it).
struct GraphTable {
    S32 s32Unused;
} s_table;

bool Fails(S32 t) { return s_script.failDay >= 0 && t / 86400 == s_script.failDay / 86400; }

BOOLEAN FakeTides(BPTABLE*, S32, S32 t, float* h)
{
    s_script.asked.push_back(t);
    if (Fails(t))
        return FALSE;
    for (U32 i = 0; i < T_NAV_INFO_GRAPH_SAMPLES; i++)
        h[i] = s_script.height(i);
    return TRUE;
}

BOOLEAN FakeCurrents(BPTABLE*, S32, S32 t, float* s, float* d)
{
    s_script.asked.push_back(t);
    if (Fails(t))
        return FALSE;
    for (U32 i = 0; i < T_NAV_INFO_GRAPH_SAMPLES; i++) {
        s[i] = s_script.speed(i);
        d[i] = s_script.direction(i);
    }
    return TRUE;
}

class NavInfoGraph : public NavEditTest {
protected:
    void SetUp() override
    {
        NavEditTest::SetUp();
        U_CHART_GENERIC_vSetChartSourceRudiraras();
        T_NAV_INFO_vReset(15);
        s_script = Script{};
        T_NAV_INFO_SERVICES svc = {};
        svc.pfnGetLocalTimeOffset = [](BPTABLE*) { return s_script.offset; };
        svc.pfnGetTides = FakeTides;
        svc.pfnGetCurrents = FakeCurrents;
        T_NAV_INFO_vSetServices(&svc);
        T_CHART_SERVICES chart = {};
        chart_test::FakePortQueries<GraphTable>(&chart.port);
        T_CHART_vSetServices(&chart);
        ASSERT_NE(Colour(128), Colour(131));
        ASSERT_NE(Colour(128), Colour(241));
        ASSERT_NE(Colour(131), Colour(237));
    }
    void TearDown() override
    {
        T_NAV_INFO_vReset(15);
        T_NAV_INFO_vSetServices(nullptr);
        T_CHART_vSetServices(nullptr);
        NavEditTest::TearDown();
    }
    static COLOR Colour(U32 entry) { return gCOLOR_pcolColorTable[entry]; }
    static COLOR At(S32 x, S32 y) { return *G_BITMAP_pcolLogical(s_Info.pGraphBitmap, (PIXEL)x, (PIXEL)y); }
    // Pixels of one colour along a row between the first and last grid lines.
    static U32 CountInRow(S32 y, U32 entry)
    {
        U32 n = 0;
        for (S32 x = 68; x <= 452; x++)
            n += At(x, y) == Colour(entry);
        return n;
    }
    // The screen open with a graph of the day holding t.
    static BOOLEAN Open(bool bTide, S32 t)
    {
        T_NAV_INFO_vSetup(FALSE, TRUE);
        s_Info.pGraphBitmap = SharedBitmap(kGraphWidth, kGraphHeight);
        s_Info.bGraphIsTideStation = bTide;
        s_Info.nSiteCode = 4;
        s_Info.nGraphDate = t;
        s_Info.pBluePagesTable = reinterpret_cast<BPTABLE*>(&s_table);
        s_Info.u32TablesEra = T_CHART_u32ChartTablesEra();
        s_Info.bGraphPresent = T_NAV_INFO_bDrawGraph();
        s_Info.bRetrievingData = FALSE;
        return s_Info.bGraphPresent;
    }
    static void Setting(FOURCHARID key, U32 value)
    {
        H_DATABASE_bUpdateEverythingU32(key, value, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    }
    static float Ramp(U32 i, float lo, float hi) { return lo + (hi - lo) * (float)i / 96.0f; }
};

TEST_F(NavInfoGraph, TideScaleFromTheSamples)
{
    struct Case {
        const char* what;
        std::function<float(U32)> h;
        S32 nMax, nMin, yZero;
    } cases[] = {
        {"0.2 to 1.8", [](U32 i) { return Ramp(i, 0.2f, 1.8f); }, 7, -5, 76},
        {"-0.4 to 1.3", [](U32 i) { return Ramp(i, -0.4f, 1.3f); }, 6, -5, 80},
        {"all at 4.5 or above", [](U32 i) { return Ramp(i, 4.5f, 6.0f); }, 11, 0, 86},
        {"all far below zero", [](U32 i) { return Ramp(i, -20.0f, -10.0f); }, 0, -25, 146},
        {"beyond 100 counts as 0", [](U32 i) { return i == 5 ? 250.0f : 1.0f; }, 6, -5, 80},
        {"not a number counts as 0", [](U32 i) { return i == 0 ? NAN : 1.0f; }, 6, -5, 80},
        {"infinite counts as 0", [](U32 i) { return i == 40 ? -INFINITY : 2.0f; }, 7, -5, 76},
    };
    for (const Case& c : cases) {
        float h[T_NAV_INFO_GRAPH_SAMPLES];
        for (U32 i = 0; i < T_NAV_INFO_GRAPH_SAMPLES; i++)
            h[i] = c.h(i);
        const GraphScale s = TideScale(h, T_NAV_INFO_GRAPH_SAMPLES);
        EXPECT_EQ(c.nMax, s.nMax) << c.what;
        EXPECT_EQ(c.nMin, s.nMin) << c.what;
        EXPECT_EQ(c.yZero, s.yZero) << c.what;
    }
}

TEST_F(NavInfoGraph, TimeMarkerStandsAtTheStationsTimeOfDay)
{
    const S32 day = 20000 * 86400;
    struct Case {
        S32 t, offset, x;
    } cases[] = {
        {day + 13 * 3600 + 1800, 0, 284},         // 13:30
        {day + 12 * 3600 + 1800, 3600, 284},      // 12:30 UTC is 13:30 an hour east
        {day + 3600, -2 * 3600, 68 + 2 * 184},    // 01:00 UTC is 23:00 the day before
        {day, 0, 68},
        {day + 86399, 0, 68 + 2 * 191},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.x, GraphMarkerX(c.t, c.offset)) << c.t << " " << c.offset;
}

TEST_F(NavInfoGraph, TideGraphDrawsGridZeroLineCurveAndMarker)
{
    s_script.height = [](U32 i) { return Ramp(i, 0.2f, 1.8f); };
    s_script.offset = 3600;
    const S32 t = 20000 * 86400 + 12 * 3600 + 1800; // 13:30 at the station
    ASSERT_TRUE(Open(true, t));
    ASSERT_EQ(1u, s_script.asked.size());
    EXPECT_EQ(t, s_script.asked[0]);
    EXPECT_EQ(Colour(237), At(30, 170)); // background
    // Frame lines, the zero line at 76 and nothing of the grid just beside it.
    for (S32 y : {26, 146, 76})
        EXPECT_GT(CountInRow(y, 131), 360u) << y;
    EXPECT_LT(CountInRow(77, 131), 10u);
    for (S32 x : {68, 164, 260, 356, 452})
        EXPECT_EQ(Colour(131), At(x, 100)) << x;
    // The curve: sample i at (68 + 4i, 26 + lrint((h - nMin) * 120 / 12)).
    for (U32 i : {1u, 24u, 60u, 95u}) {
        const S32 y = 26 + (S32)lrint((Ramp(i, 0.2f, 1.8f) + 5.0f) * 120.0f / 12.0f);
        EXPECT_EQ(Colour(128), At(68 + 4 * (S32)i, y)) << i;
    }
    // The marker at 13:30, inside the frame only.
    for (S32 y : {27, 60, 120, 145})
        EXPECT_EQ(Colour(241), At(284, y)) << y;
    EXPECT_NE(Colour(241), At(284, 26));
}

TEST_F(NavInfoGraph, TimeLabelsFollowTheTimeFormat)
{
    // The label band under the frame, against the labels drawn by hand.
    auto band = [](const char* const labels[5]) {
        gfxtest::Canvas c(460, 18, gCOLOR_pcolColorTable[237]);
        const S32 centres[5] = {68, 164, 260, 356, 452};
        for (S32 k = 0; k < 5; k++) {
            const BYTE* text = reinterpret_cast<const BYTE*>(labels[k]);
            const S32 w = (S32)G_STRING_u32GetWidth(myriad_pro_size14_font_def_ptr, text);
            POINT at = {(PIXEL)(k == 0 ? 68 : k == 4 ? 454 - w : centres[k] - w / 2), 2};
            G_STRING_vPut(&c.bm, gCOLOR_pcolColorTable[128], &at, myriad_pro_size14_font_def_ptr, text);
        }
        std::vector<COLOR> want(460 * 18);
        for (S32 y = 0; y < 18; y++)
            for (S32 x = 0; x < 460; x++)
                want[(size_t)(y * 460 + x)] = c.At(x, y);
        return want;
    };
    auto drawn = [] {
        std::vector<COLOR> got(460 * 18);
        for (S32 y = 0; y < 18; y++)
            for (S32 x = 0; x < 460; x++)
                got[(size_t)(y * 460 + x)] = At(x, y);
        return got;
    };
    static const char* const k12[5] = {"12AM", "6AM", "12PM", "6PM", "12AM"};
    static const char* const k24[5] = {"0:00", "6:00", "12:00", "18:00", "0:00"};
    // The marker runs from 27 up, clear of the band.
    ASSERT_TRUE(Open(true, 20000 * 86400 + 3600));
    EXPECT_TRUE(drawn() == band(k12)) << "no \"SITF\": 12-hour labels";
    T_NAV_INFO_vReset(15);
    Setting(FCID_SITF, 4);
    ASSERT_TRUE(Open(true, 20000 * 86400 + 3600));
    EXPECT_TRUE(drawn() == band(k24));
}

TEST_F(NavInfoGraph, CurrentGraphBandsAndSlackWaterKeepsTheDirection)
{
    // Ebb to 2 knots at 90 degrees for the first sample, then slack water.
    s_script.speed = [](U32 i) { return i == 0 ? 2.0f : 0.1f; };
    s_script.direction = [](U32 i) { return i == 0 ? 90.0f : 0.0f; };
    ASSERT_TRUE(Open(false, 20000 * 86400 + 6 * 3600));
    for (S32 y : {82, 142, 1, 61})
        EXPECT_GT(CountInRow(y, 131), 300u) << y;
    // Direction 90 lies at 1 + 15 = 16 and stays there through the slack.
    EXPECT_GT(CountInRow(16, 128), 370u);
    // Speed 2 of nMax lrint(7) = 7: 82 + lrint(120 / 7) = 99 at the start.
    EXPECT_EQ(Colour(128), At(68, 82 + (S32)lrint(2.0 * 60 / 7)));
    // Marker at 6:00 in both bands, not between them.
    for (S32 y : {83, 141, 2, 60})
        EXPECT_EQ(Colour(241), At(164, y)) << y;
    EXPECT_NE(Colour(241), At(164, 72));
}

TEST_F(NavInfoGraph, MagneticDirectionsSubtractTheVariation)
{
    s_script.direction = [](U32) { return 120.0f; };
    Setting(FCID_SUHD, U_DEG_MAGNETIC);
    H_DATABASE_bUpdateEverythingFloat(FCID_IMGV, 30.0f, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    ASSERT_TRUE(Open(false, 20000 * 86400));
    EXPECT_GT(CountInRow(1 + 15, 128), 370u); // 120 - 30 = 90 degrees
    T_NAV_INFO_vReset(15);
    Setting(FCID_SUHD, U_DEG_TRUE);
    ASSERT_TRUE(Open(false, 20000 * 86400));
    EXPECT_GT(CountInRow(1 + 20, 128), 370u); // true: 120 degrees
}

TEST_F(NavInfoGraph, OutOfRangeCurrentSamplesDrawAsZero)
{
    s_script.speed = [](U32 i) { return i % 2 ? NAN : 150.0f; };
    s_script.direction = [](U32 i) { return i % 3 ? 400.0f : NAN; };
    ASSERT_TRUE(Open(false, 20000 * 86400));
    // Every sample is 0 knots at 0 degrees: both curves lie on the bands' floors.
    EXPECT_GT(CountInRow(82, 128), 370u);
    EXPECT_GT(CountInRow(1, 128), 370u);
}

TEST_F(NavInfoGraph, FailedPredictionLeavesTheBitmapAndNoBitmapFails)
{
    s_script.failDay = 20000 * 86400;
    EXPECT_FALSE(Open(true, 20000 * 86400 + 100));
    T_NAV_INFO_vReset(15);
    s_script.failDay = -1;
    T_NAV_INFO_vSetup(FALSE, TRUE);
    EXPECT_FALSE(T_NAV_INFO_bDrawGraph()); // no bitmap
    T_NAV_INFO_SERVICES none = {};
    T_NAV_INFO_vSetServices(&none);
    EXPECT_FALSE(Open(true, 20000 * 86400)); // no prediction service
}

TEST_F(NavInfoGraph, DayKeysMoveTheGraphAndAFailedDayRefusesFurtherMoves)
{
    const S32 t = 20000 * 86400 + 5 * 3600;
    ASSERT_TRUE(Open(true, t));
    Clicked();
    const MSG_KEY_CHANGE right = KeyMsg(KEY_CURSOR, CURSOR_EAST, 1), left = KeyMsg(KEY_CURSOR, CURSOR_WEST, 1);
    EXPECT_TRUE(T_NAV_INFO_bHandleKeys(&right));
    EXPECT_EQ(1, Clicked());
    EXPECT_EQ(t + 86400, s_Info.nGraphDate);
    EXPECT_EQ(t + 86400, s_script.asked.back());
    EXPECT_TRUE(s_Info.bGraphPresent);
    EXPECT_FALSE(s_Info.bRetrievingData);
    s_script.failDay = t - 86400;
    EXPECT_TRUE(T_NAV_INFO_bHandleKeys(&left));
    EXPECT_TRUE(T_NAV_INFO_bHandleKeys(&left));
    EXPECT_EQ(t - 86400, s_Info.nGraphDate);
    EXPECT_FALSE(s_Info.bGraphPresent);
    Clicked();
    const size_t asked = s_script.asked.size();
    EXPECT_TRUE(T_NAV_INFO_bHandleKeys(&left));
    EXPECT_EQ(-1, Clicked());
    EXPECT_EQ(asked, s_script.asked.size());
}

TEST_F(NavInfoGraph, PaletteRedrawUsesTheNewColoursOnlyWithAGraph)
{
    ASSERT_TRUE(Open(true, 20000 * 86400));
    const COLOR before = Colour(237);
    gCOLOR_pcolColorTable[237] = (COLOR)(before ^ 0x1234);
    T_NAV_INFO_vRedrawGraph();
    EXPECT_EQ(Colour(237), At(30, 170));
    EXPECT_TRUE(s_Info.bGraphPresent);
    EXPECT_FALSE(s_Info.bRetrievingData);
    gCOLOR_pcolColorTable[237] = before;
    const size_t asked = s_script.asked.size();
    T_NAV_INFO_vReset(15);
    T_NAV_INFO_vRedrawGraph(); // closed: nothing drawn
    T_NAV_INFO_vSetup(FALSE, TRUE);
    T_NAV_INFO_vRedrawGraph(); // open without a graph: nothing drawn
    EXPECT_EQ(asked, s_script.asked.size());
}

// The station's table belongs to the chart tables the graph was opened on:
// once the chart task has reloaded them, or while it does, neither the day
// keys nor the palette redraw read it.
TEST_F(NavInfoGraph, NoRedrawFromTablesReloadedSinceOrReloading)
{
    const S32 t = 20000 * 86400 + 5 * 3600;
    const MSG_KEY_CHANGE right = KeyMsg(KEY_CURSOR, CURSOR_EAST, 1);
    ASSERT_TRUE(Open(true, t));
    size_t asked = s_script.asked.size();
    T_CHART_vBeginTablesReload();
    T_NAV_INFO_vRedrawGraph();
    EXPECT_TRUE(T_NAV_INFO_bHandleKeys(&right));
    T_CHART_vEndTablesReload();
    EXPECT_EQ(asked, s_script.asked.size()) << "read while the charts reload";
    EXPECT_FALSE(s_Info.bGraphPresent);
    EXPECT_FALSE(s_Info.bRetrievingData);

    ASSERT_TRUE(Open(true, t));
    asked = s_script.asked.size();
    T_CHART_vBeginTablesReload();
    T_CHART_vEndTablesReload();
    EXPECT_TRUE(T_NAV_INFO_bHandleKeys(&right));
    EXPECT_EQ(asked, s_script.asked.size()) << "read from the tables reloaded since";
    EXPECT_FALSE(s_Info.bGraphPresent);
    ASSERT_TRUE(Open(true, t));
    T_CHART_vBeginTablesReload();
    T_CHART_vEndTablesReload();
    T_NAV_INFO_vRedrawGraph();
    EXPECT_EQ(asked + 1, s_script.asked.size()) << "read from the tables reloaded since";
}

} // namespace
