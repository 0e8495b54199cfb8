// Alarm limits and the bird's-eye outline drawn into a real pane at one
// pixel per map metre, over the real store and active route.
#include <gtest/gtest.h>

#include <math.h>

#include <mutex>

#include "core/h_database.h"
#include "core/h_items.h"
#include "geo/u_nav.h"
#include "graphics/g_truetype.h"
#include "kernel/l_kernel.h"
#include "navdata/navstore_fixture.h"
#include "navigation/t_nav_limits.h"
#include "navigation/t_nav_route.h"
#include "navigation/t_nav_tick.h"
#include "route_support.h"
#include "trackdraw_support.h"
#include "ui/u_view.h"

namespace {

using navdraw::Palette;
using navdraw::Pane;

constexpr S32 kSize = 400;

class Limits : public NavStoreTest {
protected:
    Pane pane{kSize, kSize, POINT{0, 0}};
    // Map metres per metre at the pane's latitude.
    const double scale = U_NAV_u16ScalingMMPerKm(0) / 1024.0;

    static void SetUpTestSuite()
    {
        static std::once_flag once;
        std::call_once(once, [] {
            L_KERNEL_vInit();
            G_TRUETYPE_bInit();
        });
    }
    void SetUp() override
    {
        NavStoreTest::SetUp();
        navdraw::InstallDistinctColours();
        T_NAV_ROUTE_vResetState();
        T_NAV_ROUTE_vInstall();
        T_NAV_TICK_vSetMOBWaypoint(0xFFFF);
        SetFloat(FCID_CNDA, 0);
        SetFloat(FCID_SNAO, 0);
        SetFloat(FCID_SNAA, 0);
        Boat(0, 0);
    }
    static void SetFloat(FOURCHARID id, float v) { H_DATABASE_bUpdateValueFloat(id, v, P_NORMAL); }
    static void SetS32(FOURCHARID id, S32 v) { H_DATABASE_bUpdateValueS32(id, v, P_NORMAL); }
    static void Boat(S32 x, S32 y)
    {
        SetS32(FCID_ILON, x);
        SetS32(FCID_ILAT, y);
    }
    U16 Wp(S32 x, S32 y) { return AddLinked(Wpt("W", x, y)); }
    void Draw()
    {
        pane.Clear();
        T_NAV_vRenderAlarmLimits(&pane.nvi);
    }
    // Limit-coloured pixels within 2 of the map point at offset (dx, dy).
    S32 Near(double dx, double dy) const
    {
        S32 n = 0;
        for (S32 y = -2; y <= 2; y++)
            for (S32 x = -2; x <= 2; x++)
                n += pane.AtOffset((S32)lround(dx) + x, (S32)lround(dy) + y) == Palette(20);
        return n;
    }
    // A GoTo from (ox, 0) to (dx, 0) along the x axis.
    void Leg(S32 ox, S32 dx)
    {
        const U16 d = Wp(dx, 0);
        const POINT origin{ox, 0};
        ASSERT_TRUE(T_NAV_bStartRouteWithWayptOrigin(d, &origin));
        U32 leg = 0;
        ASSERT_TRUE(H_DATABASE_bFetchU32(FCID_INIP, &leg, nullptr, nullptr));
        ASSERT_EQ(1u, leg);
        SetFloat(FCID_ITRK, 90);
    }
};

TEST_F(Limits, TheDriftCircleNeedsADistanceAboveZero)
{
    SetS32(FCID_IDLN, 30);
    SetS32(FCID_IDLT, -20);
    Draw();
    EXPECT_EQ(0, pane.Drawn());
    SetFloat(FCID_CNDA, 100);
    Draw();
    const double r = 100 * scale;
    for (S32 deg : {0, 45, 90, 200, 315})
        EXPECT_GT(Near(30 + r * sin(deg * M_PI / 180), -20 + r * cos(deg * M_PI / 180)), 0) << deg;
    EXPECT_EQ(0, Near(30, -20));
    // The brush of size 2 is put back to the plain pen.
    EXPECT_EQ(STD_PEN, pane.nvi.GrContext.nTool);
    EXPECT_EQ(1, pane.nvi.GrContext.nPixelSize);
}

TEST_F(Limits, ArrivalCircleAndARacetrackAlongTheLegBulgingBeyondItsEnds)
{
    Leg(-120, 120);
    SetFloat(FCID_SNAA, 30);
    SetFloat(FCID_SNAO, 50);
    Draw();
    const double a = 30 * scale, o = 50 * scale;
    EXPECT_GT(Near(120 - a, 0), 0);                 // arrival circle, west side
    EXPECT_GT(Near(120 + o, 0), 0);                 // "ITRK" 90: the destination's half bulges east
    EXPECT_GT(Near(-120 - o, 0), 0);                // and the origin's west
    EXPECT_EQ(0, Near(-120 + o, 0));                // no half circle ahead of the origin
    EXPECT_GT(Near(0, o), 0);                       // the two sides
    EXPECT_GT(Near(0, -o), 0);
    EXPECT_EQ(0, Near(0, 0));
}

TEST_F(Limits, NoneDuringManOverboardOrAfterTheEndOfAContinuousNavigation)
{
    Leg(-120, 120);
    SetFloat(FCID_SNAA, 30);
    SetFloat(FCID_SNAO, 50);
    T_NAV_TICK_vSetMOBWaypoint(Wp(10, 10));
    Draw();
    EXPECT_EQ(0, pane.Drawn());
    T_NAV_TICK_vSetMOBWaypoint(0xFFFF);
    H_DATABASE_bUpdateValueBoolean(FCID_CCNC, TRUE, P_NORMAL);
    Draw();
    EXPECT_EQ(0, pane.Drawn());
    H_DATABASE_bUpdateValueBoolean(FCID_CCNC, FALSE, P_NORMAL);
    Draw();
    EXPECT_GT(pane.Drawn(), 0);
}

TEST_F(Limits, AfterARecalculationTheCorridorStartsWhereTheBoatWas)
{
    Leg(-120, 120);
    SetFloat(FCID_SNAO, 30);
    Boat(-40, 0);
    T_NAV_vRecalculate();
    SetFloat(FCID_ITRK, 90);
    Draw();
    const double o = 30 * scale;
    EXPECT_GT(Near(-40 - o, 0), 0);
    EXPECT_EQ(0, Near(-120 - o, 0));
    EXPECT_EQ(0, Near(-80, o)); // the side begins at the new origin
}

class Outline : public Limits {
protected:
    void SetUp() override
    {
        Limits::SetUp();
        // A bird's-eye pane of 400 columns whose reference pixel sits below its bottom.
        SetS32(FCID_IBCX, 200);
        SetS32(FCID_IBCY, 551);
        SetS32(FCID_IBEO, 1 << 8);
        SetS32(FCID_IBPM, 1 << 20);
        SetS32(FCID_IBCR, 399);
        H_DATABASE_bUpdateValueBoolean(FCID_IBP3, FALSE, P_NORMAL);
        H_DATABASE_bUpdateValueBoolean(FCID_SPVO, TRUE, P_NORMAL);
        H_DATABASE_bUpdateValueBoolean(FCID_ICAC, FALSE, P_NORMAL);
    }
    S32 DrawIn(S32 view)
    {
        SetS32(FCID_CVEW, view);
        pane.Clear();
        T_NAV_vRenderBirdsEyeOutline(&pane.nvi);
        return pane.Count(Palette(32));
    }
};

TEST_F(Outline, OnlyBesideTheBirdsEyeViewAndWhenAsked)
{
    EXPECT_GT(DrawIn(CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY), 0);
    EXPECT_GT(DrawIn(CHART_PLUS_BIRDS_EYE_INSTRUMENT_VIEW_PRIORITY), 0);
    EXPECT_EQ(0, DrawIn(CHART_VIEW_PRIORITY));
    H_DATABASE_bUpdateValueBoolean(FCID_SPVO, FALSE, P_NORMAL);
    EXPECT_EQ(0, DrawIn(CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY));
    // Drawn by the 3D view, which is not there: left out.
    H_DATABASE_bUpdateValueBoolean(FCID_SPVO, TRUE, P_NORMAL);
    H_DATABASE_bUpdateValueBoolean(FCID_IBP3, TRUE, P_NORMAL);
    EXPECT_EQ(0, DrawIn(CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY));
}

// The ground shown lies ahead of the boat: north with the boat heading 0,
// east with heading 90. Scale 17 of the bird's-eye view beside a chart of
// 8 map metres a pixel.
TEST_F(Outline, TheOutlineLiesAheadOfTheBoatInItsHeading)
{
    SetS32(FCID_IBEO, 1 << 11);
    SetS32(FCID_IBPM, 14 << 15);
    pane.nvi.nPixelsPerMMM = 1 << 17;
    auto centroid = [&](double* cx, double* cy) {
        double sx = 0, sy = 0;
        S32 n = 0;
        for (S32 y = 0; y < kSize; y++)
            for (S32 x = 0; x < kSize; x++)
                if (pane.At(x, y) == Palette(32)) {
                    sx += x - kSize / 2;
                    sy += y - kSize / 2;
                    n++;
                }
        *cx = n ? sx / n : 0;
        *cy = n ? sy / n : 0;
    };
    double cx, cy;
    pane.nvi.fBoatHeading = 0;
    ASSERT_GT(DrawIn(CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY), 0);
    centroid(&cx, &cy);
    EXPECT_GT(cy, 40);
    EXPECT_LT(fabs(cx), 10);

    pane.nvi.fBoatHeading = 90;
    ASSERT_GT(DrawIn(CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY), 0);
    centroid(&cx, &cy);
    EXPECT_GT(cx, 40);
    EXPECT_LT(fabs(cy), 10);
}

} // namespace
