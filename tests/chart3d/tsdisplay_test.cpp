// The renderer's record, matrix stacks, vertex pass and point queries.
#include "chart3d/tsdisplay.h"

#include "kernel/h_memory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// The buffers hold 800 * 480 words, twice what 16-bit pixels need. The 0xAAAAAAAA fill shows which
// words a clear or draw touched.
struct Display : ::testing::Test {
    std::unique_ptr<tsDisplay> d = std::make_unique<tsDisplay>();
    std::vector<u32> front = std::vector<u32>(800 * 480, 0xAAAAAAAA);
    std::vector<u32> back = std::vector<u32>(800 * 480, 0xAAAAAAAA);
    tsTVertex tv[4]{};
    tsVertex sv[4]{};
    i32 coords[32] = {};

    void SetUp() override
    {
        tsDisplay_Init(d.get(), 800, 480, front.data(), back.data(), 0);
        tsDisplay_SetVertexBuffers(d.get(), tv, sv, 4);
        tsDisplay_TexCoordPointer(d.get(), 2, 5, 8, coords);
    }
    void IdentityCombine() { tsMatrix_Identity(&d->Combine); }
    // Processes every vertex from index 0 and returns the call's visibility result (0 or 1).
    i32 Process(std::vector<i32>& verts)
    {
        tsDisplay_VertexPointer(d.get(), 3, 5, 12, verts.data());
        return tsDisplay_ProcessVertices(d.get(), 0, (i32)verts.size() / 3);
    }
};

TEST_F(Display, InitSetsTheViewportAndLeavesMatricesZero)
{
    // RenderPitch is 800 pixels of 2 bytes. The view scales are half the width and height, and the
    // translations are the centre in 16.16.
    EXPECT_EQ(d->DispSize, 800 * 480);
    EXPECT_EQ(d->RenderPitch, 1600);
    EXPECT_EQ(d->ViewScaleX, 400);
    EXPECT_EQ(d->ViewScaleY, 240);
    EXPECT_EQ(d->ViewTransX, 400 << 16);
    EXPECT_EQ(d->ViewTransY, 240 << 16);
    EXPECT_EQ(d->RenderMode, tsRM_FLAT);
    EXPECT_EQ(d->FrontBuffer, front.data());
    EXPECT_EQ(d->BackBuffer, back.data());
    EXPECT_EQ(d->RenderSurface, back.data());
    // Nothing loaded yet: every point has W = 0.
    tsDisplay_CombineMatrices(d.get());
    std::vector<i32> v = {1, 2, 3, -5, 7, 9};
    EXPECT_EQ(Process(v), 0);
    EXPECT_EQ(tv[0].clip, 64);
    EXPECT_EQ(tv[1].clip, 64);
    i32 sx = -7, sy = -7;
    EXPECT_EQ(tsDisplay_ProjectPoint(d.get(), 10, 10, 0, &sx, &sy), 0);
    EXPECT_EQ(sx, -7);
    EXPECT_EQ(tsDisplay_ClipCheck(d.get(), 10, 10, 0, 0), 0);

    // Resize recomputes the viewport (300 / 2 = 150) but keeps the buffers.
    tsDisplay_Resize(d.get(), 400, 300);
    EXPECT_EQ(d->ViewTransY, 150 << 16);
    EXPECT_EQ(d->BackBuffer, back.data());
}

TEST_F(Display, MatrixStacksKeepTheirLimits)
{
    // Each stack has its own overflow and underflow codes.
    const struct { i32 mode; i32 over; i32 under; } stacks[] = {
        {TS_MODELVIEW, TS_ERR_MVStackOverflow, TS_ERR_MVStackUnderflow},
        {TS_PROJECTION, TS_ERR_ProjStackOverflow, TS_ERR_ProjStackUnderflow},
    };
    for (auto s : stacks) {
        tsDisplay_MatrixMode(d.get(), s.mode);
        i32& sp = s.mode == TS_MODELVIEW ? d->MVStackPtr : d->ProjStackPtr;
        d->Error = TS_OK;
        tsDisplay_PopMatrix(d.get());
        // Popping an empty stack sets the error and leaves the pointer at 0.
        EXPECT_EQ(d->Error, s.under);
        EXPECT_EQ(sp, 0);
        tsDisplay_LoadIdentity(d.get());
        tsDisplay_Translatex(d.get(), 0x30000, 0, 0);
        for (int k = 0; k < 14; ++k)
            tsDisplay_PushMatrix(d.get());
        EXPECT_EQ(sp, 14);
        // Error is not reset by successful pushes, so the earlier underflow code remains.
        EXPECT_EQ(d->Error, s.under); // no error on the way
        // A fifteenth push is refused: the error is set and the pointer stays at 14.
        tsDisplay_PushMatrix(d.get());
        EXPECT_EQ(d->Error, s.over);
        EXPECT_EQ(sp, 14);
        tsMatrix* stack = s.mode == TS_MODELVIEW ? d->ModelView : d->Projection;
        EXPECT_EQ(stack[14].m[3][0], 0x30000); // pushes copy the top
        while (sp > 0)
            tsDisplay_PopMatrix(d.get());
    }
    // In texture mode push, pop and load identity set no error and move neither stack pointer.
    tsDisplay_MatrixMode(d.get(), TS_TEXTURE);
    d->Error = TS_OK;
    tsDisplay_PopMatrix(d.get());
    tsDisplay_PushMatrix(d.get());
    tsDisplay_LoadIdentity(d.get());
    EXPECT_EQ(d->Error, TS_OK);
    EXPECT_EQ(d->MVStackPtr, 0);
    EXPECT_EQ(d->ProjStackPtr, 0);
}

TEST_F(Display, TranslateAppliesBeforeTheExistingTransformAndCombineOrder)
{
    tsDisplay_MatrixMode(d.get(), TS_MODELVIEW);
    tsDisplay_LoadIdentity(d.get());
    tsMatrix scale;
    tsMatrix_Identity(&scale);
    scale.m[0][0] = 0x20000;
    tsDisplay_LoadMatrixx(d.get(), &scale);
    tsDisplay_Translatex(d.get(), 0x10000, 0, 0);
    // (x + 1) * 2: the translation first.
    EXPECT_EQ(d->ModelView[0].m[3][0], 0x20000);
    tsDisplay_MatrixMode(d.get(), TS_PROJECTION);
    tsDisplay_LoadIdentity(d.get());
    tsDisplay_Translatex(d.get(), 0, 0x10000, 0);
    tsDisplay_CombineMatrices(d.get());
    // Model-view first, then projection.
    EXPECT_EQ(d->Combine.m[0][0], 0x20000);
    // The model-view translation is scaled nowhere, while the projection's y shift stays 1, so
    // projection is applied after model-view.
    EXPECT_EQ(d->Combine.m[3][0], 0x20000);
    EXPECT_EQ(d->Combine.m[3][1], 0x10000);
}

TEST_F(Display, GoldenVertex)
{
    IdentityCombine();
    d->RenderMode = tsRM_FULL;
    std::vector<i32> v = {1024, 0, -1024};
    EXPECT_EQ(Process(v), 1);
    // Identity combine in full mode: X = 32 * 1024, Y = -32 * -1024 and W = 65536. Half of W gives
    // screen 400 + 200 = 600 and 240 + 120 = 360.
    EXPECT_EQ(tv[0].x, 32768);
    EXPECT_EQ(tv[0].y, 32768);
    EXPECT_EQ(tv[0].z, 0);
    EXPECT_EQ(tv[0].w, 65536);
    EXPECT_EQ(tv[0].clip, 0);
    EXPECT_EQ(sv[0].iw, 65536);
    EXPECT_EQ(sv[0].w, 65536);
    EXPECT_EQ(sv[0].x, 600 << 16);
    EXPECT_EQ(sv[0].y, 360 << 16);
    EXPECT_EQ(sv[0].v, 0xFFFF);
    EXPECT_EQ(tv[0].v, 0xFFFF);
    EXPECT_EQ(sv[0].u, 0);
}

TEST_F(Display, FlatModeIgnoresTheHeightWord)
{
    IdentityCombine();
    std::vector<i32> v = {100, 200, 999999};
    Process(v);
    // Flat mode zeroes Y whatever the third word holds, and Z is 32 times the second word.
    EXPECT_EQ(tv[0].y, 0);
    EXPECT_EQ(tv[0].z, 200 * 32);
    d->RenderMode = tsRM_FULL;
    v[2] = 300;
    Process(v);
    EXPECT_EQ(tv[0].y, -300 * 32);
}

TEST_F(Display, ClipCodes)
{
    IdentityCombine();
    d->RenderMode = tsRM_FULL;
    // Identity: X = 32 a0, Y = -32 a2, Z = 32 a1, W = 65536 (2048 units).
    const struct { i32 a0, a1, a2, clip; } cases[] = {
        {0, 0, 0, 0},
        {2048, 2048, -2048, 0},   // exactly on the right, far and bottom planes
        {-2048, 0, 2048, 0},      // on the left and top planes
        {0, 0, 2049, 1},          // Y < -W
        {0, 0, -2049, 2},         // Y > W
        {-2049, 0, 0, 4},
        {2049, 0, 0, 8},
        {0, -1, 0, 16},           // in front of the near plane
        {0, 2049, 0, 32},
        {3000, -5, 3000, 1 | 8 | 16},
    };
    for (auto c : cases) {
        std::vector<i32> v = {c.a0, c.a1, c.a2};
        EXPECT_EQ(Process(v), c.clip == 0) << c.a0 << "," << c.a1 << "," << c.a2;
        EXPECT_EQ(tv[0].clip, c.clip) << c.a0 << "," << c.a1 << "," << c.a2;
        if (c.clip) {
            // Clipped vertices get screen position 0, 0.
            EXPECT_EQ(sv[0].x, 0);
            EXPECT_EQ(sv[0].y, 0);
        }
    }
    d->Combine.m[3][3] = 0;
    std::vector<i32> zero = {0, 0, 0};
    EXPECT_EQ(Process(zero), 0);
    EXPECT_EQ(tv[0].clip, 64);
}

TEST_F(Display, VisibilityIsTheAndOfTheCodes)
{
    IdentityCombine();
    tsDisplay_VertexPointer(d.get(), 3, 5, 12, coords);
    // Processing zero vertices reports nothing visible.
    EXPECT_EQ(tsDisplay_ProcessVertices(d.get(), 0, 0), 0);
    std::vector<i32> allLeft = {-3000, 0, 0, -3000, 10, 0, -4000, 0, 0, -5000, 10, 0};
    EXPECT_EQ(Process(allLeft), 0);
    std::vector<i32> leftAndRight = {-3000, 0, 0, 3000, 0, 0};
    // The AND of codes 4 and 8 is zero, so 1 is returned though neither vertex is inside.
    EXPECT_EQ(Process(leftAndRight), 1);
}

TEST_F(Display, LentBuffersAreALimitOwnBuffersGrow)
{
    IdentityCombine();
    std::vector<i32> five(15, 0);
    tv[0].clip = 123;
    // Five vertices exceed the four lent slots: 0 is returned and nothing is written.
    EXPECT_EQ(Process(five), 0);
    EXPECT_EQ(d->TVerts, tv);     // the caller's arrays are kept, not freed
    EXPECT_EQ(d->TVertCount, 4);
    EXPECT_EQ(tv[0].clip, 123);   // and nothing was processed

    // With no lent buffers the display allocates its own, sized to the vertex count (5, then 9).
    // The test frees them itself.
    tsDisplay_SetVertexBuffers(d.get(), nullptr, nullptr, 0);
    EXPECT_EQ(Process(five), 1);
    EXPECT_EQ(d->TVertCount, 5);
    EXPECT_NE(d->TVerts, nullptr);
    std::vector<i32> nine(27, 0);
    EXPECT_EQ(Process(nine), 1);
    EXPECT_EQ(d->SVertCount, 9);
    H_MEMORY_vFree(d->TVerts);
    H_MEMORY_vFree(d->SVerts);
}

TEST_F(Display, ClipCheckAndProjectPoint)
{
    IdentityCombine();
    // Row (x, -z, y): X = x, Y = -z, Z = y, W = 65536.
    EXPECT_EQ(tsDisplay_ClipCheck(d.get(), 1 << 20, 0, 0, 0), 1);
    EXPECT_EQ(tsDisplay_ClipCheck(d.get(), 1 << 20, 0, 0, 8), 0);
    EXPECT_EQ(tsDisplay_ClipCheck(d.get(), 1 << 20, 0, 0, 4 | 16), 1);
    EXPECT_EQ(tsDisplay_ClipCheck(d.get(), 0, -1, 0, 16), 0);
    EXPECT_EQ(tsDisplay_ClipCheck(d.get(), 0, 0, 70000, 1), 0); // height up: above the top

    // Screen positions are pinned to 0..800 and 0..480 inclusive. x = -164 gives 400 - 164 * 400 /
    // 65536 = 398.999, which rounds to 399.
    const struct { i32 x, y, z, sx, sy; } cases[] = {
        {0, 0, 0, 400, 240},
        {32768, 0, -32768, 600, 360},
        {-(1 << 24), 0, 0, 0, 240},   // far left: pinned to the border
        {1 << 24, 0, 1 << 24, 800, 0},
        {1, 0, 0, 400, 240},          // rounded to the nearest pixel
        {-164, 0, 0, 399, 240},
    };
    for (auto c : cases) {
        i32 sx = -1, sy = -1;
        EXPECT_EQ(tsDisplay_ProjectPoint(d.get(), c.x, c.y, c.z, &sx, &sy), 1);
        EXPECT_EQ(sx, c.sx) << c.x;
        EXPECT_EQ(sy, c.sy) << c.x;
    }
}

// A camera like the 3D view's: perspective, yaw 0, pitched down, raised.
void ViewCamera(tsDisplay* d)
{
    tsDisplay_MatrixMode(d, TS_PROJECTION);
    tsDisplay_LoadIdentity(d);
    tsDisplay_Perspective(d, 35.0f, 800.0f / 480.0f, 0.1f, 10000.0f);
    tsDisplay_MatrixMode(d, TS_MODELVIEW);
    tsMatrix cam;
    const i32 center[3] = {0, 64 << 8, -(256 << 8)};
    tsMatrix_Set(&cam, 0, 245396, 0, center);
    tsDisplay_LoadMatrixx(d, &cam);
    // Combine must follow both loads to reflect them.
    tsDisplay_CombineMatrices(d);
}

TEST_F(Display, CalcZAndCalcXInvertTheProjection)
{
    ViewCamera(d.get());
    for (i32 row : {150, 240, 300, 479}) {
        i32 z = 0;
        // CalcZ solves the ground coordinate for a screen row, and the result goes in
        // ProjectPoint's second argument. CalcX then solves the column at that depth; both
        // round-trip within one pixel.
        tsDisplay_CalcZ(d.get(), row, 0, 0, &z);
        // The ground point found projects onto that row's top edge.
        i32 sx, sy;
        ASSERT_EQ(tsDisplay_ProjectPoint(d.get(), 0, z, 0, &sx, &sy), 1);
        EXPECT_NEAR(sy, row, 1) << row;
        for (i32 col : {0, 200, 799}) {
            i32 x = 0;
            tsDisplay_CalcX(d.get(), col, &x, 0, z);
            ASSERT_EQ(tsDisplay_ProjectPoint(d.get(), x, z, 0, &sx, &sy), 1);
            EXPECT_NEAR(sx, col, 1) << row << "," << col;
        }
    }
}

TEST_F(Display, CalcWithAZeroDenominatorSaturates)
{
    IdentityCombine(); // rows and columns parallel to the solved axes
    // Identity gives zero denominators. Results saturate with the sign opposite the row's NDC (row
    // 0 is NDC -1), and a zero numerator gives 0.
    const struct { i32 pos; i32 want; } cases[] = {
        {0, 0x7FFFFFFF},   // NDC -1: numerator positive
        {479, -0x7FFFFFFF},
        {240, 0},          // zero numerator
    };
    for (auto c : cases) {
        i32 z = 12345;
        tsDisplay_CalcZ(d.get(), c.pos, 0, 0, &z);
        EXPECT_EQ(z, c.want) << c.pos;
    }
    d->Combine.m[0][0] = 0; // no column meets the x axis
    i32 x = 12345;
    tsDisplay_CalcX(d.get(), 0, &x, 0, 0);
    EXPECT_EQ(x, 0x7FFFFFFF);
    tsDisplay_CalcX(d.get(), 799, &x, 0, 0);
    EXPECT_EQ(x, -0x7FFFFFFF);
}

TEST_F(Display, ClearAndSwap)
{
    // In flat mode only 800 * 480 16-bit pixels are cleared, which is the first half of the words.
    tsDisplay_ClearColorx(d.get(), 0x001F, -1);
    const u16* px = reinterpret_cast<const u16*>(back.data());
    for (int i = 0; i < 800 * 480; ++i)
        ASSERT_EQ(px[i], 0x001F) << i;
    EXPECT_EQ(back[800 * 480 / 2], 0xAAAAAAAAu); // second half untouched
    EXPECT_EQ(back.back(), 0xAAAAAAAAu);
    EXPECT_EQ(front[0], 0xAAAAAAAAu);

    d->RenderMode = tsRM_FULL;
    tsDisplay_ClearColorx(d.get(), 0x1234, 0x77);
    // A full-mode clear writes one word per pixel, with the second value above the colour.
    EXPECT_EQ(back.back(), 0x00771234u);

    d->Scans[17].points = 3;
    tsDisplay_SwapBuffers(d.get());
    EXPECT_EQ(d->FrontBuffer, back.data());
    EXPECT_EQ(d->BackBuffer, front.data());
    EXPECT_EQ(d->RenderSurface, front.data());
    // A swap exchanges the buffers, points RenderSurface at the new back buffer and resets the
    // scan counts.
    EXPECT_EQ(d->Scans[17].points, 0);
    tsDisplay_SwapBuffers(d.get());
    EXPECT_EQ(d->FrontBuffer, front.data());
    EXPECT_EQ(d->BackBuffer, back.data());
    EXPECT_EQ(d->RenderSurface, back.data());
}

} // namespace
