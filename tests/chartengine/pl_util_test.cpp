// The small shared helpers of the presenters: the rounded view range, the mapping of
// view pixels to chart-area pixels, and segment buffers.
#include "chartengine/ctk2r_view.h"
#include "chartengine/plr_rotate.h"
#include "chartengine/plu_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Ranges under one are expected on binary fractions, 0.03 giving 1/32 and 0.3 giving 0.25; from
// one up they round half up, so 2.5 gives 3, 4.4 gives 4 and 4.6 gives 5.
TEST(ViewRange, SnapsToBinaryFractionsElseRoundsHalfUp)
{
    struct Case {
        DOUBLE range;
        DOUBLE expected;
    } cases[] = {
        {0.03, 1.0 / 32}, {0.3, 0.25}, {0.45, 0.5}, {1.05, 1.0}, {1.2, 1.0}, {2.5, 3.0}, {4.4, 4.0}, {4.6, 5.0},
    };
    for (const Case& c : cases) {
        MAPCONTEXT2 map;
        std::memset(&map, 0, sizeof map);
        map.sMapView.fRange = c.range;
        DOUBLE r = -1;
        EXPECT_EQ(ctk2r_GetViewRange(&map, &r), CH2_STATUS_SUCCESS);
        EXPECT_DOUBLE_EQ(r, c.expected) << c.range;
    }
    MAPCONTEXT2 none;
    std::memset(&none, 0, sizeof none);
    // A map id of -1 makes the call report PL_STATUS_NO_MAP, and r keeping 7 shows the output is
    // not written in that case.
    none.sMapHeader.iMapId = -1;
    DOUBLE r = 7;
    EXPECT_EQ(ctk2r_GetViewRange(&none, &r), PL_STATUS_NO_MAP);
    EXPECT_EQ(r, 7);
}

// The window info holds pointers into this object's own members, so a copy would still point at
// the original's rotation context and centres.
struct Window {
    PLTK_WINDOWINFO wl{};
    GP_ROTCONTEXT rot{};
    POINT centreRel{100, 100};
    // Relative point (100,100) is the centre and maps to pixel (500,400); other points map by
    // their offset from it.
    POINT centrePixel{500, 400};
    explicit Window(double degrees)
    {
        gr_ResetRotationContext(&rot);
        gr_SetRotationAngle(&rot, degrees);
        wl.plReOeData.pChRotContext = &rot;
        wl.ptrCenterRel = &centreRel;
        wl.ptrCenterPixel = &centrePixel;
    }
};

TEST(PointMapping, LargeSymbolsDoubleTheDistanceFromTheCentre)
{
    Window w(0);
    POINT in{110, 100}, out{};
    ASSERT_EQ(plr_RotatePointOnChartArea(&w.wl, &in, 1, 0, &out), CH2_STATUS_SUCCESS);
    EXPECT_EQ(out.x, 510);
    EXPECT_EQ(out.y, 400);
    // With the fourth argument set, the 10-pixel offset from the centre doubles: 500 + 20 gives
    // 520.
    ASSERT_EQ(plr_RotatePointOnChartArea(&w.wl, &in, 1, 1, &out), CH2_STATUS_SUCCESS);
    EXPECT_EQ(out.x, 520);
    EXPECT_EQ(out.y, 400);
}

TEST(PointMapping, QuarterTurnAboutTheCentre)
{
    Window w(90);
    POINT in{110, 100}, out{};
    ASSERT_EQ(plr_RotatePointOnChartArea(&w.wl, &in, 1, 0, &out), CH2_STATUS_SUCCESS);
    // Turned a quarter, the offset of +10 in x becomes +10 in pixel y, giving (500,410).
    EXPECT_EQ(out.x, 500);
    EXPECT_EQ(out.y, 410);
    // With the third argument 0 the offset keeps its direction.
    ASSERT_EQ(plr_RotatePointOnChartArea(&w.wl, &in, 0, 0, &out), CH2_STATUS_SUCCESS);
    EXPECT_EQ(out.x, 510) << "not rotated when not asked";
}

// At half a degree a vector and a point symbol at the same place land on the same pixel:
// lines and their symbols turn together at any angle.
TEST(PointMapping, VectorsTurnWithSymbolsAtSmallAngles)
{
    Window w(0.5);
    DOUBLE angle = w.rot.AngleRad;
    POINT in{400, 100}, symbol{};
    ASSERT_EQ(plr_RotatePointOnChartArea(&w.wl, &in, 1, 0, &symbol), CH2_STATUS_SUCCESS);
    // Two x,y pairs: the first is the symbol's point, the second the centre, which any angle
    // leaves on pixel (500,400).
    SINT pts[] = {400, 100, 100, 100};
    ASSERT_EQ(plr_RotateVectorialData(&w.wl, &angle, pts, 2, 1, 0), CH2_STATUS_SUCCESS);
    EXPECT_EQ(pts[0], symbol.x);
    EXPECT_EQ(pts[1], symbol.y);
    EXPECT_NE(symbol.y, 400) << "a 300-pixel arm turned by half a degree moves";
    EXPECT_EQ(pts[2], 500);
    EXPECT_EQ(pts[3], 400);
}

TEST(LineBuffer, DrawsSeparateSegmentsAndNothingForOnePoint)
{
    const SINT W = 40, H = 20;
    std::vector<COLOR> palette(GR_PALETTE_SIZE, 0);
    palette[13] = 0xF800;
    ASSERT_EQ(gr_SetColorPalette(palette.data()), GR_SUCCESS);
    std::vector<COLOR> px(W * H, 0xFFFF);
    GR_CONTEXT gc;
    ASSERT_EQ(gr_InitGC(&gc, W, H, px.data()), GR_SUCCESS);
    plu_PrepareWLForDrawing(&gc, 0, 1, 13, 0, 0);
    // Row 0 of the buffer is the top, so y counts up from the last row.
    auto at = [&](SINT x, SINT y) { return px[(H - 1 - y) * W + x]; };

    // iCount counts values, not points: 2 is a single x,y pair, which draws nothing.
    MAPDATA2 one{};
    one.iCount = 2;
    one.iBuf[0] = 5;
    one.iBuf[1] = 5;
    ASSERT_EQ(plur_DrawLineBuffer(&gc, &one), CH2_STATUS_SUCCESS);
    EXPECT_EQ(at(5, 5), 0xFFFF);

    MAPDATA2 three{};
    // Three points make two joined segments, (2,2)-(10,2) and (10,2)-(10,10); (6,6), on the line
    // from the first point to the last, stays unpainted, so the path is not closed.
    const SINT xy[] = {2, 2, 10, 2, 10, 10};
    three.iCount = 6;
    std::memcpy(three.iBuf, xy, sizeof xy);
    ASSERT_EQ(plur_DrawLineBuffer(&gc, &three), CH2_STATUS_SUCCESS);
    EXPECT_EQ(at(2, 2), 0xF800);
    EXPECT_EQ(at(6, 2), 0xF800);
    EXPECT_EQ(at(10, 6), 0xF800);
    EXPECT_EQ(at(6, 6), 0xFFFF);
    EXPECT_EQ(gc.nPatternStatus, 0);
}

} // namespace
