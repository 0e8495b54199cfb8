// The chart-instrument bands: their geometry with and without the column,
// the compass tape, the cross-track boat and what is left out when a value
// is missing.
#include <gtest/gtest.h>

#include "graphics/g_info_icons.h"
#include "info/t_info_box.h"
#include "info/t_info_instrument.h"
#include "info_scene.h"

namespace {

using namespace infoscene;

TEST(InstrumentBands, GeometryWithAndWithoutTheColumn)
{
    const T_INFO_BANDS none = T_INFO_sBands(0), column = T_INFO_sBands(160);
    EXPECT_EQ(0, none.L);
    EXPECT_EQ(800, none.B);
    EXPECT_EQ(400, none.Z);
    EXPECT_EQ(100, none.S);
    EXPECT_EQ(4, none.P);
    EXPECT_EQ(159, column.L);
    EXPECT_EQ(642, column.B);
    EXPECT_EQ(321, column.Z);
    EXPECT_EQ(2, column.firstTick);
    EXPECT_EQ(34, column.S);
    EXPECT_EQ(9, column.P);
    // The heading's tick 13 px left of the lubber mark's centre, by truncation.
    EXPECT_EQ(13, (column.B - 4) / 2 + 2 - (column.firstTick + column.S * column.P));
    EXPECT_EQ(100, T_INFO_sBands(0).S) << "recomputed when the origin changes back";
}

TEST(InstrumentBands, CrossTrackOffsetRoundsHalvesToEvenAndGuardsTheScale)
{
    struct Case {
        S32 Z;
        float X, R;
        S32 n, end;
    } const cases[] = {
        {400, 0.5f, 1.0f, 162, 0},    // 162.5 -> 162
        {400, 1.5f / 325.0f * 1.0f, 1.0f, 2, 0}, // 1.5 -> 2
        {400, -0.5f, 1.0f, -162, 0},
        {400, 1.0f, 1.0f, 325, 0},    // the end itself is in range
        {400, 1.01f, 1.0f, 0, 1},
        {400, -3.0f, 1.0f, 0, -1},
        {321, 0.5f, 1.0f, 123, 0},
        {400, 0.0f, 0.0f, 0, 0},      // no scale: centred on the line
        {400, 2.0f, 0.0f, 0, 1},      // no scale: red at the side it is on
        {400, -2.0f, -5.0f, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.X);
        S32 end = 9;
        EXPECT_EQ(c.n, T_INFO_nCrossTrackOffset(c.Z, c.X, c.R, &end));
        EXPECT_EQ(c.end, end);
    }
}

class InstrumentView : public ::testing::Test {
protected:
    Page page{0x0010};
    WINDOW_SPECIFICATION ws{};
    void SetUp() override
    {
        Reset();
        View(CHART_INSTRUMENT_VIEW_PRIORITY);
        Setting(FCID_SDBO, DATA_BOXES_OVERLAY);
        Setting(FCID_SUHD, U_DEG_TRUE);
        Item(FCID_SNAO, 100.0f, D_DISTANCE);
        ws.currentLayer = CHART_INSTRUMENT_VIEW_PRIORITY;
        ws.activeWindow = SPLIT_FULL_WINDOW;
    }
    void Draw()
    {
        page.Clear();
        T_INFO_vDrawInfoLayer_Instrumentation_ChartInstrumentView(page.bm, &ws);
    }
    // Columns of the tape's white ticks along row 410.
    int Ticks() const { return page.Count(0, 410, 799, 410, Entry(35)); }
};

TEST_F(InstrumentView, HeadingTapeWrapsThroughNorth)
{
    Item(FCID_IHDG, 358.6f, D_HEADING);
    Draw();
    EXPECT_GT(Ticks(), 20);
    // r = 359: north's long tick one degree right of the centre (400 + 4).
    EXPECT_EQ(Entry(35), page.At(402, 410));
    EXPECT_EQ(Entry(35), page.At(406, 410));
    EXPECT_EQ(Entry(132), page.At(399, 420)) << "the lubber mark";
    // "000" above it and the letter N.
    EXPECT_GT(page.Count(385, 453, 420, 475, Entry(35)), 10);
    EXPECT_GT(page.Count(395, 428, 412, 445, Entry(35)), 5);
}

TEST_F(InstrumentView, WhatIsLeftOutWithoutAValue)
{
    // Invalid heading: no ticks, but the bottom band and its marks.
    Item(FCID_IHDG, 10.0f, D_HEADING);
    TimeOut(FCID_IHDG);
    Draw();
    EXPECT_EQ(0, Ticks());
    EXPECT_EQ(Entry(238), page.At(300, 396 + 40));
    EXPECT_EQ(Entry(241), page.At(76, 60)) << "the scale marks";
    EXPECT_EQ(Entry(238), page.At(300, 40));
    // Magnetic without a variation: the top band alone.
    Item(FCID_IHDG, 10.0f, D_HEADING);
    Setting(FCID_SUHD, U_DEG_MAGNETIC);
    Draw();
    EXPECT_EQ(0, Ticks());
    EXPECT_EQ(Entry(238), page.At(300, 396 + 40));
    EXPECT_EQ(page.ground, page.At(300, 40));
    // With a variation the tape is back.
    Item(FCID_IMGV, 5.0f, D_HEADING);
    Draw();
    EXPECT_GT(Ticks(), 20);
}

TEST_F(InstrumentView, TheBoatWhileNavigating)
{
    G_INFO_ICONS_vInit();
    const S32 y = 20; // through the hull, clear of the marks and range boxes
    auto boatColumns = [&](float xte) {
        Item(FCID_IXTE, xte, D_DISTANCE);
        Draw();
        // The boat's rim is drawn in the icon's own colours, none of the band's.
        S32 lo = -1, hi = -1;
        for (S32 x = 0; x < 800; x++) {
            const COLOR c = page.At(x, y);
            if (c != Entry(238) && c != Entry(236) && c != Entry(241) && c != Entry(35) && c != Entry(131)) {
                if (lo < 0)
                    lo = x;
                hi = x;
            }
        }
        return (lo + hi) / 2;
    };
    Item(FCID_IXTE, 0.0f, D_DISTANCE);
    Draw();
    EXPECT_EQ(0, page.Drawn(300, 10, 500, 20) - page.Count(300, 10, 500, 20, Entry(238)) -
                     page.Count(300, 10, 500, 20, Entry(236)))
        << "no boat while not navigating";
    Navigating(true);
    EXPECT_NEAR(400, boatColumns(0.0f), 1);
    EXPECT_NEAR(562, boatColumns(50.0f), 1);
    EXPECT_NEAR(37, boatColumns(-150.0f), 1);
    EXPECT_NEAR((2 * 800 - 75) / 2, boatColumns(150.0f), 1);
}

} // namespace
