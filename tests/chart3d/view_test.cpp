// View geometry of the 3D chart view: camera, clip factors and their cache,
// the view stack, projection across the date line, visibility, clipping of
// ground segments and lines drawn into the frame.
#include "chart3d/t_chart_3d_state.h"

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_layer_ids.h"
#include "geo/gr_rotate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr S32 kEye = 1 << 12; // eye offset 4096 MM

void SetView(S32 view)
{
    H_DATABASE_bUpdateEverythingS32(FCID_CVEW, view, P_NORMAL, D_SIGNED32, nullptr, DB_NEVER_EXPIRES);
}

struct View : ::testing::Test {
    T_CHART_3D_STATE& s = T_CHART_3D_rState();
    NAV_VIEW_INFO& nvi = T_CHART_3D_rState().NVI;

    void SetUp() override
    {
        H_DATABASE_vInit();
        SetView(BIRDS_EYE_VIEW_PRIORITY);
        T_CHART_3D_vResetState();
        T_CHART_3D_vInitDisplay();
        nvi.nWindowWidth = 800;
        nvi.nWindowHeight = 480;
        nvi.CenterOffset = {400, 240};
        nvi.nEyeOffsetMM = kEye;
        nvi.ptDataOrigin = {1000000, 2000000};
        nvi.ptOffsetCenterMM = {1003000, 2001000};
        nvi.fHeading = 0.0f;
    }
    void TearDown() override { T_CHART_3D_vResetState(); }
    POINT Project(POINT p, S32 alt = 0)
    {
        T_CHART_3D_vProjectPoint(&p, alt, &nvi.ptOffsetCenterMM, &nvi.ptDataOrigin, nullptr);
        return p;
    }
};

TEST_F(View, CameraLooksAlongTheHeading)
{
    for (float heading : {0.0f, 90.0f, 200.0f, 359.0f}) {
        nvi.fHeading = heading;
        T_CHART_3D_vUpdate3DView(&nvi);
        const double h = heading * kPi / 180;
        auto at = [&](double ahead, double right) {
            return Project({(S32)std::lround(std::sin(h) * ahead + std::cos(h) * right),
                            (S32)std::lround(std::cos(h) * ahead - std::sin(h) * right)});
        };
        const POINT c = at(0, 0), far = at(2 * kEye, 0), r = at(0, kEye / 4), l = at(0, -kEye / 4);
        EXPECT_NEAR(c.x, 400, 2) << heading;
        EXPECT_NEAR(far.x, 400, 2) << heading;
        EXPECT_GT(far.y, c.y + 20) << heading; // farther is higher (y up)
        EXPECT_GT(r.x, c.x + 20) << heading;
        EXPECT_LT(l.x, c.x - 20) << heading;
        // Height lifts a point on the screen.
        EXPECT_GT(Project({0, 0}, kEye / 8).y, c.y + 5) << heading;
    }
}

TEST_F(View, CentreColumnShiftsTheView)
{
    nvi.CenterOffset.x = 300;
    T_CHART_3D_vUpdate3DView(&nvi);
    EXPECT_NEAR(Project({0, 0}).x, 300, 2);
    EXPECT_NEAR(Project({0, 3 * kEye}).x, 300, 2);
}

TEST_F(View, ClipFactorsDescribeTheVisibleGround)
{
    nvi.fHeading = 123.0f; // the factors are for heading 0 whatever the view's
    T_CHART_3D_vUpdate3DView(&nvi);
    // Eye E behind and E/2 above the centre, looking 23 degrees down with a
    // vertical half-angle of 17.5 degrees.
    const double E = kEye, t = std::tan(17.5 * kPi / 180), aspect = 800.0 / 480.0;
    auto ground = [&](double ndcY, double* halfWidth) {
        const double below = 23 * kPi / 180 + std::atan(ndcY * t);
        const double dist = 0.5 * E / std::tan(below);         // from the eye along the ground
        const double depth = 0.5 * E / std::sin(below) * std::cos(below - 23 * kPi / 180);
        *halfWidth = depth * t * aspect;
        return dist - E;
    };
    double hwB, hwH;
    const double bottom = ground(1.0, &hwB);
    const double horizon = ground((94 - 240) / 240.0, &hwH);
    EXPECT_NEAR(nvi.nClipBottom, bottom, 0.01 * E);
    EXPECT_NEAR(nvi.nClipLeftBottom, -hwB, 0.01 * E);
    EXPECT_NEAR(nvi.nClipRightBottom, hwB, 0.01 * E);
    EXPECT_NEAR(nvi.nClipLeftHorizon, -hwH, 0.01 * E);
    EXPECT_NEAR(nvi.nClipRightHorizon, hwH, 0.01 * E);
    EXPECT_LT(horizon, 4 * E);
    EXPECT_EQ(nvi.nHorizonMM, 4 * kEye);
    // The stack is back at the task's view, and the live camera is the
    // view's own (heading 123), not the heading-0 one of the factors.
    EXPECT_EQ(s.nNVIStackPtr, 0);
    EXPECT_EQ(s.Display.MVStackPtr, 0);
    const double h = 123 * kPi / 180;
    const POINT ahead = Project({(S32)(std::sin(h) * 2 * E), (S32)(std::cos(h) * 2 * E)});
    EXPECT_NEAR(ahead.x, 400, 2);
}

TEST_F(View, ClipFactorsCacheKeysOnTheTrapezoidNotTheHeading)
{
    T_CHART_3D_vUpdate3DView(&nvi);
    const S32 bottom = nvi.nClipBottom, rightHorizon = nvi.nClipRightHorizon;
    // Heading alone: kept as computed.
    nvi.nClipBottom = 77;
    nvi.fHeading = 45.0f;
    T_CHART_3D_vUpdate3DView(&nvi);
    EXPECT_EQ(nvi.nClipBottom, 77);
    // The view 47 pane has the same width but its own height and horizon
    // row: recomputed.
    SetView(CHART_PLUS_BIRDS_EYE_INSTRUMENT_VIEW_PRIORITY);
    T_CHART_3D_vUpdate3DView(&nvi);
    EXPECT_NE(nvi.nClipBottom, 77);
    EXPECT_EQ(nvi.nClipBottom, bottom);               // row 479 alike
    EXPECT_LT(nvi.nClipRightHorizon, rightHorizon);   // row 125 is nearer
    const S32 inView47 = nvi.nClipRightHorizon;
    nvi.nWindowHeight = 449;
    T_CHART_3D_vUpdate3DView(&nvi);
    EXPECT_NE(nvi.nClipBottom, bottom);
    SetView(CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY);
    nvi.nWindowHeight = 480;
    T_CHART_3D_vUpdate3DView(&nvi);
    EXPECT_EQ(nvi.nClipBottom, bottom);
    EXPECT_EQ(nvi.nClipRightHorizon, rightHorizon);
    EXPECT_NE(inView47, rightHorizon);
}

TEST_F(View, VertexOriginRebasesBeyond1024MM)
{
    s.Display.UpdateOpenGlMatrix = TRUE;
    T_CHART_3D_vUpdate3DView(&nvi);
    EXPECT_TRUE(s.bReload); // first pass: far from origin 0
    const i32 ox = s.Display.vertOffsetX, oy = s.Display.vertOffsetY;
    const tsMatrix first = s.Display.OpenGlMatrix;
    s.bReload = FALSE;
    const struct { S32 dx, dy; bool reload; } moves[] = {
        {1000, 0, false}, {0, -1024, false}, {1025, 0, true}, {0, 1025, true},
    };
    for (auto m : moves) {
        NAV_VIEW_INFO v = nvi;
        v.ptOffsetCenterMM.x += m.dx;
        v.ptOffsetCenterMM.y += m.dy;
        s.Display.vertOffsetX = ox, s.Display.vertOffsetY = oy;
        s.bReload = FALSE;
        T_CHART_3D_vUpdate3DView(&v);
        EXPECT_EQ((bool)s.bReload, m.reload) << m.dx << "," << m.dy;
        if (m.reload) {
            EXPECT_NE(s.Display.vertOffsetX == ox && s.Display.vertOffsetY == oy, true);
            // Re-based: the terrain matrix has no horizontal translation
            // left but the camera's own.
            EXPECT_EQ(s.Display.OpenGlMatrix.m[3][0], first.m[3][0]);
        } else {
            EXPECT_EQ(s.Display.vertOffsetX, ox);
            EXPECT_EQ(s.Display.vertOffsetY, oy);
        }
    }
    // The model-view matrix is reset after taking the terrain matrix.
    EXPECT_EQ(s.Display.ModelView[0].m[0][0] != 0, true);
}

// The log writes to standard output; a death test reads standard error.
void LoggingToStderr(NAV_VIEW_INFO* (*fn)(void))
{
    fflush(stdout);
    dup2(STDERR_FILENO, STDOUT_FILENO);
    fn();
}

TEST_F(View, TerrainMatrixIsTheViewsEvenWhenTheClipFactorsAreComputed)
{
    nvi.fHeading = 90.0f;
    s.Display.UpdateOpenGlMatrix = TRUE;
    T_CHART_3D_vUpdate3DView(&nvi); // computes the clip factors (heading 0)
    const tsMatrix cold = s.Display.OpenGlMatrix;
    const i32 ox = s.Display.vertOffsetX, oy = s.Display.vertOffsetY;
    EXPECT_EQ(cold.m[0][0], 0); // cos 90 degrees
    T_CHART_3D_vUpdate3DView(&nvi); // cached factors
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(s.Display.OpenGlMatrix.m[i][j], cold.m[i][j]) << i << "," << j;
    EXPECT_EQ(s.Display.vertOffsetX, ox);
    EXPECT_EQ(s.Display.vertOffsetY, oy);
}

TEST_F(View, ViewStackKeepsItsLimits)
{
    T_CHART_3D_vUpdate3DView(&nvi);
    NAV_VIEW_INFO* a = T_CHART_3D_pPush3DView();
    EXPECT_NE(a, &nvi);
    EXPECT_EQ(a->nEyeOffsetMM, kEye);
    a->nEyeOffsetMM = 999;
    NAV_VIEW_INFO* b = T_CHART_3D_pPush3DView();
    EXPECT_EQ(b->nEyeOffsetMM, 999);
    T_CHART_3D_pPush3DView();
    EXPECT_EQ(s.nNVIStackPtr, 3);
    EXPECT_EQ(s.Display.ProjStackPtr, 3);
    EXPECT_EXIT(LoggingToStderr(T_CHART_3D_pPush3DView), ::testing::ExitedWithCode(10), "3D View Stack Overflow");
    EXPECT_EQ(T_CHART_3D_pPop3DView(), b);
    EXPECT_EQ(T_CHART_3D_pPop3DView(), a);
    EXPECT_EQ(T_CHART_3D_pPop3DView(), &nvi);
    EXPECT_EQ(s.Display.MVStackPtr, 0);
    EXPECT_EXIT(LoggingToStderr(T_CHART_3D_pPop3DView), ::testing::ExitedWithCode(10), "3D View Stack Underflow");
}

TEST_F(View, ProjectionWrapsAtTheDateLine)
{
    nvi.ptDataOrigin = {20000000, 0};
    nvi.ptOffsetCenterMM = {20000000, 0};
    T_CHART_3D_vUpdate3DView(&nvi);
    // 20038300 MM east of a centre near the date line is far west.
    const POINT west = Project({20038300, kEye});
    EXPECT_EQ(west.x, 0);
    const POINT east = Project({20000, kEye});
    EXPECT_EQ(east.x, 800);
    // y counts up from the frame's bottom row.
    i32 sx, sy;
    tsDisplay_ProjectPoint(&s.Display, 0, 0, 0, &sx, &sy);
    EXPECT_EQ(Project({0, 0}).y, 479 - sy);
    // A copied display projects the same.
    auto copy = std::make_unique<tsDisplay>(s.Display);
    POINT p = {300, 2000};
    T_CHART_3D_vProjectPoint(&p, 0, &nvi.ptOffsetCenterMM, &nvi.ptDataOrigin, copy.get());
    const POINT q = Project({300, 2000});
    EXPECT_EQ(p.x, q.x);
    EXPECT_EQ(p.y, q.y);
}

TEST_F(View, In3DViewMasks)
{
    T_CHART_3D_vUpdate3DView(&nvi);
    const S32 H = nvi.nHorizonMM;
    const struct { POINT p; U32 mask; BOOLEAN in; } cases[] = {
        {{0, H}, 0, TRUE},                // exactly at the horizon distance
        {{0, H + 1}, 0, FALSE},
        {{0, kEye}, 127, TRUE},
        {{0, H + 10}, 127, FALSE},        // in the frustum, beyond the horizon
        {{-4 * kEye, kEye}, 4, FALSE},    // left
        {{-4 * kEye, kEye}, 8, TRUE},
        {{4 * kEye, kEye}, 8, FALSE},     // right
        {{0, -kEye}, 18, FALSE},          // below the bottom edge
        {{0, -2 * kEye}, 18, FALSE},      // behind the eye
        {{0, kEye}, 18, TRUE},
    };
    for (auto c : cases)
        EXPECT_EQ(T_CHART_3D_bIn3DView(&c.p, c.mask, &nvi), c.in) << c.p.x << "," << c.p.y << " mask " << c.mask;
}

struct ClipCase {
    const char* name;
    POINT a, b;
    BOOLEAN visible;
};

TEST(ViewClip, GroundSegmentsAgainstTheTrapezoid)
{
    NAV_VIEW_INFO v{};
    v.nHorizonMM = 10000;
    v.nClipBottom = -2000;
    v.nClipLeftBottom = -3000;
    v.nClipRightBottom = 3000;
    v.nClipLeftHorizon = -9000;
    v.nClipRightHorizon = 9000;
    GP_ROTCONTEXT rot;
    gr_ResetRotationContext(&rot);
    const ClipCase cases[] = {
        {"below the bottom", {-1000, -2500}, {1000, -3000}, FALSE},
        {"outside the right side", {5000, -1000}, {9000, 5000}, FALSE},
        {"beyond the roof", {-1000, 11000}, {1000, 10500}, FALSE},
        {"above the roof corner", {0, 10001}, {4000, 10001}, FALSE},
        {"inside", {-100, 100}, {200, 3000}, TRUE},
    };
    for (const auto& c : cases) {
        POINT a = c.a, b = c.b;
        EXPECT_EQ(T_CHART_3D_bClipLineTo3DView(&a, &b, &rot, &v), c.visible) << c.name;
        if (c.visible) {
            EXPECT_EQ(a.x, c.a.x);
            EXPECT_EQ(b.y, c.b.y);
        }
    }
    // Across the whole view at y = 0: the sides are at x = -3000 - 6000 *
    // 2000 / 12000 = -4000 and +4000; each cut end moved 1/65536 inward.
    POINT a = {-65536, 0}, b = {65536, 0};
    ASSERT_TRUE(T_CHART_3D_bClipLineTo3DView(&a, &b, &rot, &v));
    EXPECT_NEAR(a.x, -4000, 3);
    EXPECT_NEAR(b.x, 4000, 3);
    EXPECT_GT(a.x, -4000);
    EXPECT_LT(b.x, 4000);
    EXPECT_EQ(a.y, 0);
    // Parallel to the bottom edge, just above it: not limited by it.
    a = {-1000, -1999}, b = {1000, -1999};
    ASSERT_TRUE(T_CHART_3D_bClipLineTo3DView(&a, &b, &rot, &v));
    EXPECT_EQ(a.x, -1000);
    EXPECT_EQ(b.x, 1000);
    // Rotated: the view frame turns, the ends stay in the caller's frame.
    gr_SetRotationAngle(&rot, 90.0);
    a = {-500, -300}, b = {-500, 300};
    POINT ra = a, rb = b;
    EXPECT_EQ(T_CHART_3D_bClipLineTo3DView(&ra, &rb, &rot, &v), TRUE);
    EXPECT_EQ(ra.x, -500);
}

TEST_F(View, LinesDrawnIntoTheFrame)
{
    T_CHART_3D_vUpdate3DView(&nvi);
    std::fill((u16*)s.Display.BackBuffer, (u16*)s.Display.BackBuffer + 800 * 480, 0);
    T_CHART_3D_vSetColor(0xF800);
    const POINT a = {-kEye / 2, kEye}, b = {kEye / 2, kEye};
    EXPECT_TRUE(T_CHART_3D_bDrawClippedLine(&a, 0, &b, 0, &nvi));
    EXPECT_EQ(s.Display.RenderMode, tsRM_FLAT);
    // The line lies on the row where its ends project.
    POINT pa = Project(a), pb = Project(b);
    EXPECT_EQ(pa.y, pb.y);
    const u16* px = (const u16*)s.Display.BackBuffer;
    const int row = 479 - pa.y;
    int n = 0;
    for (int x = 0; x < 800; ++x)
        n += px[row * 800 + x] == 0xF800;
    EXPECT_NEAR(n, pb.x - pa.x, 2);
    // Behind the eye: nothing.
    const POINT c = {-100, -3 * kEye}, d = {100, -3 * kEye};
    EXPECT_FALSE(T_CHART_3D_bDrawClippedLine(&c, 0, &d, 0, &nvi));
}

TEST_F(View, FinishedFrameAndTileTableForOtherTasks)
{
    BOX_BOUNDS* p = reinterpret_cast<BOX_BOUNDS*>(0x1234);
    int n = -1;
    T_CHART_3D_vGetTilesInCurrentDataset(&p, &n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(p, reinterpret_cast<BOX_BOUNDS*>(0x1234));
    s.nTileBounds = 2;
    s.aTileBounds[1] = {1, 2, 3, 4};
    T_CHART_3D_vGetTilesInCurrentDataset(&p, &n);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(p[1].nEast, 4);
    // The task loads another dataset while the view task still draws the
    // outlines it was handed: those stay as they were.
    s.aTileBounds[1] = {5, 6, 7, 8};
    T_CHART_3D_vClearDatasetTileExtents();
    EXPECT_EQ(p[1].nSouth, 1);
    EXPECT_EQ(p[1].nEast, 4);

    s.ActiveNVI.nWindowWidth = 517;
    s.ActiveDisplay.Width = 517;
    s.bActiveBufferValid = TRUE;
    NAV_VIEW_INFO got{};
    auto d = std::make_unique<tsDisplay>();
    EXPECT_TRUE(T_CHART_3D_bGetCopyOfActiveNVIAndDisplay(&got, d.get()));
    EXPECT_EQ(got.nWindowWidth, 517);
    EXPECT_EQ(d->Width, 517);
}

} // namespace
