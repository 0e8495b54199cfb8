// Quads and lines: fill rule, texture sampling, clipping and the line
// stepper, on small surfaces.
#include "chart3d/tsdisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace {

constexpr i32 kW = 64, kH = 48;
constexpr u16 kBlank = 0x0000;

struct Draw : ::testing::Test {
    std::unique_ptr<tsDisplay> d = std::make_unique<tsDisplay>();
    // Exactly the surface: a pixel written outside it is a heap overflow.
    std::vector<u32> front = std::vector<u32>(kW * kH / 2, 0);
    std::vector<u32> back = std::vector<u32>(kW * kH / 2, 0);
    std::vector<u16> texture = std::vector<u16>(512 * 512, 0xFFFF);
    tsTVertex tv[8]{};
    tsVertex sv[8]{};

    void SetUp() override
    {
        tsDisplay_Init(d.get(), kW, kH, front.data(), back.data(), 0);
        tsDisplay_SetVertexBuffers(d.get(), tv, sv, 8);
        d->CurTexturePtr = texture.data();
    }
    u16 Px(int x, int y) const { return reinterpret_cast<const u16*>(back.data())[y * kW + x]; }
    void Clear() { std::fill(back.begin(), back.end(), 0u); }
    std::set<std::pair<int, int>> Written() const
    {
        std::set<std::pair<int, int>> s;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (Px(x, y) != kBlank)
                    s.insert({x, y});
        return s;
    }
    // Screen vertex k at (x, y) pixels, inside every plane, W = 1.0.
    void Screen(int k, double x, double y, i32 u = 0, i32 v = 0)
    {
        sv[k] = {};
        sv[k].x = (i32)std::lround(x * 65536);
        sv[k].y = (i32)std::lround(y * 65536);
        sv[k].w = 65536;
        sv[k].iw = 65536;
        sv[k].u = u;
        sv[k].v = v;
        tv[k] = {};
        tv[k].w = 65536;
        tv[k].u = u;
        tv[k].v = v;
    }
    void Quad(int a, int b, int c, int e)
    {
        const i32 idx[4] = {a, b, c, e};
        tsDisplay_DrawTextureQuad(d.get(), 4, idx);
    }
};

i32 CeilQ16(double p) { return (i32)std::ceil(p); }

TEST_F(Draw, RectangleCoversCeilTopToCeilBottomMinusOne)
{
    const struct { double x0, y0, x1, y1; } cases[] = {
        {10.5, 5.5, 20.25, 9.0},
        {3.0, 4.0, 7.0, 8.0},     // integral edges: left and top in, right and bottom out
        {30.1, 20.9, 30.9, 21.1}, // no pixel centre inside
        {0.0, 0.0, 64.0, 48.0},
    };
    for (auto c : cases) {
        Clear();
        Screen(0, c.x0, c.y0), Screen(1, c.x1, c.y0), Screen(2, c.x1, c.y1), Screen(3, c.x0, c.y1);
        Quad(0, 1, 2, 3);
        std::set<std::pair<int, int>> want;
        for (int y = CeilQ16(c.y0); y < CeilQ16(c.y1); ++y)
            for (int x = CeilQ16(c.x0); x < CeilQ16(c.x1); ++x)
                want.insert({x, y});
        EXPECT_EQ(Written(), want) << c.x0 << "," << c.y0;
    }
}

TEST_F(Draw, QuadsSharingAnEdgeNeitherOverlapNorGap)
{
    // A convex hexagon cut along a slanted diagonal into two quads.
    const double P[6][2] = {{12.3, 3.7}, {40.6, 5.2}, {55.1, 22.4}, {47.9, 44.6}, {18.2, 40.3}, {4.4, 20.5}};
    for (int k = 0; k < 6; ++k)
        Screen(k, P[k][0], P[k][1]);
    Quad(0, 1, 3, 4);
    const auto a = Written();
    Clear();
    Quad(1, 2, 3, 1); // a triangle as a degenerate quad
    const auto tri = Written();
    Clear();
    Quad(4, 5, 0, 4);
    const auto tri2 = Written();
    std::set<std::pair<int, int>> all;
    for (const auto* part : {&a, &tri, &tri2})
        for (auto p : *part)
            EXPECT_TRUE(all.insert(p).second) << "overlap at " << p.first << "," << p.second;
    // Each row of the union is one run without holes.
    for (int y = 0; y < kH; ++y) {
        int lo = kW, hi = -1, n = 0;
        for (auto p : all)
            if (p.second == y)
                lo = std::min(lo, p.first), hi = std::max(hi, p.first), ++n;
        if (n) {
            EXPECT_EQ(n, hi - lo + 1) << "gap in row " << y;
        }
    }
    EXPECT_GT(all.size(), 1000u);
}

// Texel whose value names its column (row 0 only is sampled below).
void ColumnTexture(std::vector<u16>& t, int row)
{
    for (int c = 0; c < 512; ++c)
        t[tsDisplay_TexelIndex(row, c)] = (u16)(c + 1);
}

TEST_F(Draw, SpansSampleTheSameTexelsWhateverTheirLengthOrStart)
{
    ColumnTexture(texture, 0);
    // u runs 0 .. 0xFFFF over x = 0 .. 64: texel column = 8 x.
    const struct { int x0, x1; } spans[] = {{0, 64}, {7, 8}, {7, 9}, {8, 10}, {7, 40}, {1, 4}, {33, 64}};
    for (auto s : spans) {
        Clear();
        const i32 u0 = (i32)std::lround(s.x0 * 0x10000 / 64.0), u1 = (i32)std::lround(s.x1 * 0x10000 / 64.0);
        Screen(0, s.x0, 2, u0, 0), Screen(1, s.x1, 2, u1, 0), Screen(2, s.x1, 3, u1, 0), Screen(3, s.x0, 3, u0, 0);
        Quad(0, 1, 2, 3);
        for (int x = 0; x < kW; ++x) {
            if (x < s.x0 || x >= s.x1) {
                EXPECT_EQ(Px(x, 2), kBlank) << x;
                continue;
            }
            const int col = Px(x, 2) - 1;
            EXPECT_NEAR(col, 8 * x, 1) << "span " << s.x0 << ".." << s.x1 << " pixel " << x;
        }
    }
}

TEST_F(Draw, TextureCoordinatesWrapEvery512Texels)
{
    ColumnTexture(texture, 0);
    // u 0 .. 2.0 over 64 pixels: the texture twice.
    Screen(0, 0, 2, 0, 0), Screen(1, 64, 2, 0x20000, 0), Screen(2, 64, 3, 0x20000, 0), Screen(3, 0, 3, 0, 0);
    Quad(0, 1, 2, 3);
    for (int x = 0; x < 32; ++x) {
        EXPECT_NEAR(Px(x, 2) - 1, 16 * x, 1) << x;
        EXPECT_EQ(Px(x + 32, 2), Px(x, 2)) << x;
    }
}

TEST_F(Draw, TextureIsPerspectiveCorrectedDownTheQuad)
{
    for (int r = 0; r < 512; ++r)
        for (int c = 0; c < 512; ++c)
            texture[tsDisplay_TexelIndex(r, c)] = (u16)(r + 1);
    // Top edge at depth 1.0, bottom edge (row 40) at depth 2.0.
    Screen(0, 10, 0, 0, 0), Screen(1, 50, 0, 0, 0), Screen(2, 50, 40, 0, 0xFFFF), Screen(3, 10, 40, 0, 0xFFFF);
    for (int k : {2, 3})
        sv[k].w = 0x20000, sv[k].iw = 0x8000;
    Quad(0, 1, 2, 3);
    for (int y = 0; y < 40; y += 5) {
        // 1/W and v/W are linear on the screen.
        const double s = y / 40.0, v = 0.5 * s / (1.0 - 0.5 * s);
        for (int x : {10, 30, 49})
            EXPECT_NEAR(Px(x, y) - 1, v * 512, 2) << "row " << y << " column " << x;
    }
    EXPECT_NEAR(Px(30, 20) - 1, 512 / 3.0, 2); // not half-way as an affine fill would give
}

TEST_F(Draw, EdgeInsertionBookkeeping)
{
    d->MinScan = 20, d->MaxScan = 25;
    Screen(0, 5, 10), Screen(1, 30, 10);
    tsDisplay_CalcScans(d.get(), &sv[0], &sv[1]); // horizontal: nothing
    EXPECT_EQ(d->MinScan, 20);
    EXPECT_EQ(d->MaxScan, 25);
    Screen(0, 5, 60), Screen(1, 8, 70); // wholly below
    tsDisplay_CalcScans(d.get(), &sv[0], &sv[1]);
    EXPECT_EQ(d->MaxScan, kH);
    Screen(0, 5, -30), Screen(1, 8, -10); // wholly above
    tsDisplay_CalcScans(d.get(), &sv[0], &sv[1]);
    EXPECT_EQ(d->MinScan, 0);
    for (auto& s : d->Scans)
        EXPECT_EQ(s.points, 0);
    tsDisplay_DrawScans(d.get());
    EXPECT_TRUE(Written().empty());
}

// A perspective-like combined matrix: X = x, Y = y, W = z, Z = z - 1.0, so
// the near plane is at z = 1.0 (2048 vertex units).
void NearPlaneCombine(tsDisplay* d)
{
    tsMatrix& c = d->Combine;
    for (auto& r : c.m)
        for (auto& e : r)
            e = 0;
    c.m[0][0] = 0x10000;
    c.m[1][1] = 0x10000;
    c.m[2][2] = 0x10000;
    c.m[2][3] = 0x10000;
    c.m[3][2] = -0x10000;
}

struct ProcessedQuad {
    std::vector<i32> verts;
    i32 coords[8] = {0, 0, 0xFFFF, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF};
};

TEST_F(Draw, ClippedQuads)
{
    NearPlaneCombine(d.get());
    d->RenderMode = tsRM_FULL;
    // Vertex (a0, a1, a2): X = 32 a0, Z-row = 32 a1, Y = -32 a2.
    const struct { const char* name; std::vector<i32> v; bool drawn; bool full; } cases[] = {
        {"larger than the screen", {-9000, 4096, 9000, 9000, 4096, 9000, -9000, 4096, -9000, 9000, 4096, -9000}, true, true},
        {"crossing the near plane", {-1000, 1000, 500, 1000, 1000, 500, -1000, 8000, 500, 1000, 8000, 500}, true, false},
        {"wholly behind the near plane", {-1000, 1000, 500, 1000, 1000, 500, -1000, 2000, 500, 1000, 2000, 500}, false, false},
        {"wholly left", {-9000, 4096, 100, -8000, 4096, 100, -9000, 4096, -100, -8000, 4096, -100}, false, false},
        {"beyond the far plane is kept", {-100, 9000, 100, 100, 9000, 100, -100, 9000, -100, 100, 9000, -100}, true, false},
    };
    for (const auto& c : cases) {
        Clear();
        ProcessedQuad q{c.v};
        tsDisplay_VertexPointer(d.get(), 3, 5, 12, q.verts.data());
        tsDisplay_TexCoordPointer(d.get(), 2, 5, 8, q.coords);
        tsDisplay_ProcessVertices(d.get(), 0, 4);
        const i32 idx[4] = {0, 1, 3, 2};
        tsDisplay_DrawTextureQuad(d.get(), 4, idx);
        const size_t n = Written().size();
        EXPECT_EQ(n > 0, c.drawn) << c.name;
        if (c.full) {
            EXPECT_EQ(n, (size_t)(kW * kH)) << c.name;
        }
    }
    // A vertex with W = 0 (on the plane z = 0) drops the quad.
    Clear();
    ProcessedQuad q{{-1000, 0, 500, 1000, 4000, 500, -1000, 8000, 500, 1000, 8000, 500}};
    tsDisplay_VertexPointer(d.get(), 3, 5, 12, q.verts.data());
    tsDisplay_TexCoordPointer(d.get(), 2, 5, 8, q.coords);
    tsDisplay_ProcessVertices(d.get(), 0, 4);
    EXPECT_EQ(tv[0].clip, 64);
    const i32 idx[4] = {0, 1, 3, 2};
    tsDisplay_DrawTextureQuad(d.get(), 4, idx);
    EXPECT_TRUE(Written().empty());
}

TEST_F(Draw, ClippedQuadMatchesTheUnclippedPartOnScreen)
{
    // The same quad drawn whole on a big surface and clipped on ours covers
    // the same pixels where they overlap.
    NearPlaneCombine(d.get());
    d->RenderMode = tsRM_FULL;
    ProcessedQuad q{{-6000, 4096, 2000, 5500, 4096, 2500, -5800, 4096, -3000, 5200, 4096, -2200}};
    tsDisplay_VertexPointer(d.get(), 3, 5, 12, q.verts.data());
    tsDisplay_TexCoordPointer(d.get(), 2, 5, 8, q.coords);
    ASSERT_EQ(tsDisplay_ProcessVertices(d.get(), 0, 4), 1);
    EXPECT_NE(tv[0].clip, 0);
    const i32 idx[4] = {0, 1, 3, 2};
    tsDisplay_DrawTextureQuad(d.get(), 4, idx);
    const auto clipped = Written();

    auto big = std::make_unique<tsDisplay>();
    std::vector<u32> bb(256 * 192 / 2, 0);
    tsDisplay_Init(big.get(), 256, 192, bb.data(), bb.data(), 0);
    tsTVertex btv[4];
    tsVertex bsv[4];
    tsDisplay_SetVertexBuffers(big.get(), btv, bsv, 4);
    big->Combine = d->Combine;
    // Scale so the small view is the middle quarter of the big one.
    big->Combine.m[0][0] = 0x4000;
    big->Combine.m[1][1] = 0x4000;
    big->RenderMode = tsRM_FULL;
    big->CurTexturePtr = texture.data();
    tsDisplay_VertexPointer(big.get(), 3, 5, 12, q.verts.data());
    tsDisplay_TexCoordPointer(big.get(), 2, 5, 8, q.coords);
    ASSERT_EQ(tsDisplay_ProcessVertices(big.get(), 0, 4), 1);
    for (auto& t : btv)
        ASSERT_EQ(t.clip, 0);
    tsDisplay_DrawTextureQuad(big.get(), 4, idx);
    const u16* bp = reinterpret_cast<const u16*>(bb.data());
    int differ = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const bool inBig = bp[(y + 72) * 256 + (x + 96)] != 0;
            differ += inBig != (clipped.count({x, y}) > 0);
        }
    // Only edge pixels may round differently.
    EXPECT_LT(differ, 2 * (kW + kH));
    EXPECT_GT(clipped.size(), 1000u);
}

struct LineCase {
    const char* name;
    double x0, y0, x1, y1;
    std::vector<std::pair<int, int>> pixels;
};

TEST_F(Draw, LineStepper)
{
    const LineCase cases[] = {
        {"zero length", 10, 10, 10, 10, {}},
        {"end excluded", 0, 0, 3, 0, {{0, 0}, {1, 0}, {2, 0}}},
        {"backwards", 3, 0, 0, 0, {{3, 0}, {2, 0}, {1, 0}}},
        {"diagonal", 2, 2, 5, 5, {{2, 2}, {3, 3}, {4, 4}}},
        {"y major", 1, 1, 2, 5, {{1, 1}, {1, 2}, {2, 3}, {2, 4}}},
        {"x major shallow", 0, 0, 4, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {"end limited to the last column", 60, 7, 100, 7, {{60, 7}, {61, 7}, {62, 7}}},
        {"start a fraction left of the screen", -0.5, 0, 3, 0, {{0, 0}, {1, 0}, {2, 0}}},
        {"start a fraction above the screen", 4, -0.25, 4, 2, {{4, 0}, {4, 1}}},
    };
    for (const auto& c : cases) {
        Clear();
        tsVertex a{}, b{};
        a.x = (i32)std::lround(c.x0 * 65536), a.y = (i32)std::lround(c.y0 * 65536);
        b.x = (i32)std::lround(c.x1 * 65536), b.y = (i32)std::lround(c.y1 * 65536);
        tsDisplay_DrawLine(d.get(), &a, &b, 0x1F5A1234);
        std::set<std::pair<int, int>> want(c.pixels.begin(), c.pixels.end());
        EXPECT_EQ(Written(), want) << c.name;
        for (auto p : c.pixels)
            EXPECT_EQ(Px(p.first, p.second), 0x1234) << c.name;
    }
}

TEST_F(Draw, LineStripsClipAtTheNearPlaneAndTheBorders)
{
    NearPlaneCombine(d.get());
    d->RenderMode = tsRM_FULL;
    tsDisplay_SetColor(d.get(), 0x07E0);
    i32 coords[4] = {};
    tsDisplay_TexCoordPointer(d.get(), 2, 5, 8, coords);
    const i32 idx[2] = {0, 1};
    struct { const char* name; std::vector<i32> v; } cases[] = {
        {"inside", {-500, 4096, 0, 500, 4096, 0}},
        {"crossing the whole view", {-9000, 4096, 0, 9000, 4096, 0}},
        {"one end behind the near plane", {0, 4096, -500, 0, 1024, -4000}},
        {"both behind", {0, 1000, 0, 100, 1500, 0}},
        {"both right", {5000, 4096, 0, 6000, 4096, 100}},
    };
    std::vector<std::set<std::pair<int, int>>> got;
    for (auto& c : cases) {
        Clear();
        tsDisplay_VertexPointer(d.get(), 3, 5, 12, c.v.data());
        tsDisplay_ProcessVertices(d.get(), 0, 2);
        tsDisplay_DrawLineStrip(d.get(), 1, idx);
        got.push_back(Written());
    }
    // Inside: row 24 (Y = 0), NDC -/+ 500/4096 at depth 2.0, columns 28 .. 35
    // without the end.
    EXPECT_EQ(got[0].size(), 7u);
    for (auto p : got[0])
        EXPECT_EQ(p.second, 24);
    // The whole view: every column of row 24 but the excluded end.
    EXPECT_EQ(got[1].size(), (size_t)(kW - 1));
    for (auto p : got[1])
        EXPECT_EQ(p.second, 24);
    // From the visible end (NDC y 16000 / 131072: row 26) towards the point
    // on the near plane (NDC y 1.38), cut at the bottom border; the end itself
    // (row 47) is not drawn.
    ASSERT_FALSE(got[2].empty());
    int maxY = 0, minY = kH;
    for (auto p : got[2]) {
        EXPECT_EQ(p.first, 32);
        maxY = std::max(maxY, p.second), minY = std::min(minY, p.second);
    }
    EXPECT_EQ(minY, 26);
    EXPECT_EQ(maxY, kH - 2);
    EXPECT_EQ(got[2].size(), (size_t)(kH - 2 - 26 + 1));
    EXPECT_TRUE(got[3].empty());
    EXPECT_TRUE(got[4].empty());
}

} // namespace
