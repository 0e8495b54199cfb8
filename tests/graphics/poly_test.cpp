/*
 * Tests polygon clipping with U_POLY_nClip and U_POLY_eClipSegment, and scanline filling with the
 * gr_PolyFill calls and polygonFill. Rings are flat lists of x, y pairs; the clipper works in
 * place, so each ring is first padded to 2 * VERTEX_LIST_SIZE values, and it returns the vertex
 * count, zero with the ring left as it was when nothing is kept or the result would not fit.
 * Target wraps a ZUZ_BITMAP over a zeroed byte vector so that a fill can be read back per pixel or
 * as rows of '#' and '.'. Fills are checked against exact pictures, against the same rings shifted
 * onto a larger target, and against a triangle's true edges.
 */
#include "graphics/g_polygonfill.h"
#include "graphics/u_poly.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using Ring = std::vector<SINT>;

// Pads with 0x7777 so the clipper has room to add vertices; the bounds go left, right, top,
// bottom, and the tests give top above bottom, such as 5 and 0.
SINT ClipInPlace(Ring& r, SINT n, SINT left, SINT right, SINT top, SINT bottom)
{
    r.resize(2 * VERTEX_LIST_SIZE, 0x7777);
    return U_POLY_nClip(left, right, top, bottom, r.data(), n);
}

TEST(PolyClip, RingInsideIsUnchanged)
{
    Ring r = {1, 1, 4, 1, 4, 4, 1, 4};
    // All four corners lie inside 0..5 on both axes, so count and order come back as given.
    ASSERT_EQ(ClipInPlace(r, 4, 0, 5, 5, 0), 4);
    EXPECT_EQ(Ring(r.begin(), r.begin() + 8), (Ring{1, 1, 4, 1, 4, 4, 1, 4}));
}

TEST(PolyClip, SquareAroundTheRectangleBecomesTheRectangle)
{
    Ring r = {-10, -10, 10, -10, 10, 10, -10, 10};
    SINT n = ClipInPlace(r, 4, 0, 5, 5, 0);
    ASSERT_EQ(n, 4);
    // Every side crosses the rectangle, yet only its four corners come back, starting from (0, 0),
    // with no extra vertices at the crossings.
    EXPECT_EQ(Ring(r.begin(), r.begin() + 8), (Ring{0, 0, 5, 0, 5, 5, 0, 5}));
}

TEST(PolyClip, ClippedRingsStayInsideWithoutRepeats)
{
    // A ring crossing every edge several times.
    Ring r;
    // Radii of 90 and 40 by turns about (50, 50) give 24 points whose outer spikes reach past all
    // four sides of x 10..90, y 20..80.
    for (int i = 0; i < 24; i++) {
        double a = i * 2 * M_PI / 24, rad = (i % 2) ? 40 : 90;
        r.push_back((SINT)(50 + rad * std::cos(a)));
        r.push_back((SINT)(50 + rad * std::sin(a)));
    }
    SINT n = ClipInPlace(r, 24, 10, 90, 80, 20);
    ASSERT_GE(n, 3);
    // Every kept vertex lies in the rectangle and differs from the one before it; the wrap from
    // last to first is not compared.
    for (SINT i = 0; i < n; i++) {
        EXPECT_TRUE(r[2 * i] >= 10 && r[2 * i] <= 90 && r[2 * i + 1] >= 20 && r[2 * i + 1] <= 80) << i;
        if (i > 0) {
            EXPECT_FALSE(r[2 * i] == r[2 * i - 2] && r[2 * i + 1] == r[2 * i - 1]) << i;
        }
    }
}

TEST(PolyClip, RingOutsideCollapsesOntoTheBoundary)
{
    // This triangle lies left of the rectangle but within its y range; either nothing comes back
    // or every vertex is pressed onto x = 0.
    Ring tri = {-30, 1, -20, 4, -25, 3};
    Ring r = tri;
    SINT n = ClipInPlace(r, 3, 0, 5, 5, 0);
    if (n != 0) {
        for (SINT i = 0; i < n; i++)
            EXPECT_EQ(r[2 * i], 0);
    }
    // This one lies below and left, outside both ranges, and must give zero with the ring
    // untouched.
    Ring point = {-30, -30, -20, -40, -25, -35};
    r = point;
    EXPECT_EQ(ClipInPlace(r, 3, 0, 5, 5, 0), 0);
    EXPECT_EQ(Ring(r.begin(), r.begin() + 6), point); // untouched

    // A 6 x 6 filler with its GR_POLYFILL_MEM_SINT values of working memory; clipping the same
    // ring for it must succeed and add no edges.
    std::vector<SINT> mem(GR_POLYFILL_MEM_SINT);
    GL_POLYFILL fill;
    ASSERT_EQ(gr_PolyFillInit(&fill, 6, 6, mem.data()), GR_SUCCESS);
    r = point;
    EXPECT_EQ(U_POLY_eClipSegment(&fill, r.data(), 3), GR_SUCCESS);
    EXPECT_EQ(fill.nEdges, 0);
}

TEST(PolyClip, SegmentHandsTheClippedRingToTheFiller)
{
    // The filler sees the ring (0,0) (5,0) (5,5) (0,5): two upright edges whose pixels are
    // columns and rows 0..4 of the 6 x 6 surface. The unclipped ring would cover all of it.
    std::vector<SINT> mem(GR_POLYFILL_MEM_SINT);
    GL_POLYFILL fill;
    ASSERT_EQ(gr_PolyFillInit(&fill, 6, 6, mem.data()), GR_SUCCESS);
    Ring r = {-10, -10, 10, -10, 10, 10, -10, 10};
    EXPECT_EQ(U_POLY_eClipSegment(&fill, r.data(), 4), GR_SUCCESS);
    // The horizontal sides of the clipped square add no edges.
    EXPECT_EQ(fill.nEdges, 2);
    std::vector<COLOR> px(36, 0);
    GR_CONTEXT gc;
    ASSERT_EQ(gr_InitGC(&gc, 6, 6, px.data()), GR_SUCCESS);
    // Any non-zero value in the 36 pixels counts as filled, read six to a line.
    ASSERT_EQ(gr_PolyFillDraw(&fill, &gc, GR_DIRECT_COLOR | 1, nullptr), GR_SUCCESS);
    std::string rows;
    for (int i = 0; i < 36; i++)
        rows += std::string(px[i] ? "#" : ".") + (i % 6 == 5 ? "\n" : "");
    // The first six pixels and the last of each line stay clear, so five lines of five pixels are
    // filled.
    EXPECT_EQ(rows, "......\n#####.\n#####.\n#####.\n#####.\n#####.\n");
}

// A 127-point star whose every spike leaves the rectangle: clipping adds a vertex per crossing.
Ring Star(int points, int centre = 100)
{
    // Even points lie 200 from the centre and odd ones 5, so each outer spike leaves a 40-wide
    // square about the centre and comes back in.
    Ring r;
    for (int i = 0; i < points; i++) {
        double a = i * 2 * M_PI / points, rad = (i % 2) ? 5 : 200;
        r.push_back((SINT)(centre + rad * std::cos(a)));
        r.push_back((SINT)(centre + rad * std::sin(a)));
    }
    return r;
}

TEST(PolyClip, ResultBeyondTheVertexListIsRefusedNotOverflowed)
{
    Ring star = Star(127);
    Ring r = star;
    // The clipped star would need more vertices than the list holds, so zero comes back and all
    // 254 values stay as they were.
    EXPECT_EQ(ClipInPlace(r, 127, 80, 120, 120, 80), 0);
    EXPECT_EQ(Ring(r.begin(), r.begin() + 254), star);

    // The same star and rectangle, moved to the filler's surface 0..40.
    std::vector<SINT> mem(GR_POLYFILL_MEM_SINT);
    GL_POLYFILL fill;
    ASSERT_EQ(gr_PolyFillInit(&fill, 41, 41, mem.data()), GR_SUCCESS);
    r = Star(127, 20);
    // The filler's clip reports GR_ERR_NO_ROOM in the same case and adds no edges.
    EXPECT_EQ(U_POLY_eClipSegment(&fill, r.data(), 127), GR_ERR_NO_ROOM);
    EXPECT_EQ(fill.nEdges, 0);

    // With 32 points the crossings add vertices, more than 32 come back, yet the result still fits
    // the list.
    Ring small = Star(32);
    r = small;
    SINT n = ClipInPlace(r, 32, 80, 120, 120, 80);
    EXPECT_GT(n, 32);
    EXPECT_LE(n, VERTEX_LIST_SIZE);
}

TEST(PolyClip, ExtremeCoordinatesDoNotOverflow)
{
    // Differences such as INT32_MAX - INT32_MIN do not fit in 32 bits; only the returned vertices
    // are checked, each inside -100..100, and n may be zero.
    Ring r = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MIN + 7, INT32_MAX - 3, INT32_MAX, -5, INT32_MAX};
    SINT n = ClipInPlace(r, 4, -100, 100, 100, -100);
    for (SINT i = 0; i < n; i++)
        EXPECT_TRUE(r[2 * i] >= -100 && r[2 * i] <= 100 && r[2 * i + 1] >= -100 && r[2 * i + 1] <= 100);
}

// Gives polygonFill a bitmap of one, two, three or four bytes a pixel over a zeroed buffer, so any
// pixel not written reads 0.
struct Target {
    int w, h, size;
    std::vector<U8> bytes;
    ZUZ_BITMAP bm;
    Target(int width, int height, int pixelSize = 2) : w(width), h(height), size(pixelSize)
    {
        // Pixel size 3 is stored at four bytes a pixel.
        bytes.assign((size_t)w * h * (pixelSize == 3 ? 4 : pixelSize), 0);
        bm = {bytes.data(), w, h, pixelSize};
    }
    U32 At(int x, int y) const
    {
        const U8* p = bytes.data() + ((size_t)y * w + x) * size;
        // Reads one, two or four bytes at (y * w + x) * size; a one-byte target keeps only the
        // colour's low byte, hence 0x5A in the first fill test.
        return size == 1 ? *p : size == 2 ? *reinterpret_cast<const U16*>(p) : *reinterpret_cast<const U32*>(p);
    }
    std::string Rows() const
    {
        std::string s;
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++)
                s += At(x, y) ? '#' : '.';
            s += '\n';
        }
        return s;
    }
    // counts gives the vertex count of each ring, v all rings' x, y pairs end to end.
    void Fill(std::vector<int> counts, std::vector<int> v, int color = 0x5A5A)
    {
        polygonFill(&bm, color, (int)counts.size(), counts.data(), v.data());
    }
};

TEST(PolyFill, RectangleFillsItsRowsAndTheTopEdge)
{
    for (int size : {1, 2, 4}) {
        Target t(7, 6, size);
        t.Fill({4}, {0, 0, 4, 0, 4, 3, 0, 3});
        // The ring spans x 0..4 and y 0..3, and both ends are filled: columns 0..4 on rows 0..3,
        // with rows 4 and 5 clear.
        EXPECT_EQ(t.Rows(), "#####..\n#####..\n#####..\n#####..\n.......\n.......\n") << size;
        EXPECT_EQ(t.At(0, 0), size == 1 ? 0x5Au : 0x5A5Au);
    }
}

TEST(PolyFill, NestedRingsLeaveAHole)
{
    Target t(10, 10);
    // Two four-vertex rings in one call: the inner square at 3..6 leaves its inside clear, so (4,
    // 4) and (5, 5) stay 0 while (1, 1) and (7, 5) take the colour.
    t.Fill({4, 4}, {0, 0, 9, 0, 9, 9, 0, 9, 3, 3, 6, 3, 6, 6, 3, 6});
    EXPECT_EQ(t.At(1, 1), 0x5A5Au);
    EXPECT_EQ(t.At(4, 4), 0u);
    EXPECT_EQ(t.At(5, 5), 0u);
    EXPECT_EQ(t.At(7, 5), 0x5A5Au);
}

TEST(PolyFill, BadPixelSizeAndEmptyInputDrawNothing)
{
    // Pixel size 3, a ring with no vertices and a call with no rings must each leave every byte
    // zero.
    Target t(6, 6, 3);
    t.Fill({4}, {0, 0, 4, 0, 4, 3, 0, 3});
    Target u(6, 6);
    u.Fill({0}, {});
    u.Fill({}, {});
    for (U8 b : t.bytes)
        ASSERT_EQ(b, 0);
    for (U8 b : u.bytes)
        ASSERT_EQ(b, 0);
}

TEST(PolyFill, PlotLineWritesOnlyInsideTheRow)
{
    Target t(8, 2);
    // After the colour come two x ends and a row: a reversed span (5 to 3) draws nothing, spans
    // past either side are cut to 0..7, and row 2 lies outside the two-row target.
    plotLine2(&t.bm, 0x1111, 5, 3, 0);
    plotLine2(&t.bm, 0x1111, -50, 2, 1);
    plotLine2(&t.bm, 0x1111, 6, 500, 1);
    plotLine2(&t.bm, 0x1111, 0, 7, 2);
    EXPECT_EQ(t.Rows(), "........\n###...##\n");
}

// Filling with the rings partly above or left of the target equals filling a larger target and cropping.
TEST(PolyFill, RowsAboveTheTargetAreSkippedArithmetically)
{
    // Edges of every stepping kind cross row -1: steep and shallow, left and right.
    std::vector<std::vector<int>> rings = {
        {3, -57, 27, -40, 36, 18, 14, 11, -6, 25, 1, -3},
        {-40, -30, 70, 10, 20, 15},
        {80, -30, 90, 12, 10, 5},
        {-5, -90, 33, 19, 2, 16},
        {25, -40, 5, 30, 28, 10},
    };
    // Each ring is filled on a 30 x 20 target and, shifted by 200 in y, on a 30 x 220 one; rows
    // 200..219 of the big target must match the small one pixel for pixel, and the small fill must
    // not be empty.
    for (const auto& ring : rings) {
        Target small(30, 20), big(30, 220);
        small.Fill({(int)ring.size() / 2}, ring);
        std::vector<int> shifted = ring;
        for (size_t i = 1; i < shifted.size(); i += 2)
            shifted[i] += 200;
        big.Fill({(int)ring.size() / 2}, shifted);
        for (int y = 0; y < 20; y++)
            for (int x = 0; x < 30; x++)
                ASSERT_EQ(small.At(x, y), big.At(x, y + 200)) << x << "," << y << " ring " << ring[0];
        EXPECT_NE(small.Rows().find('#'), std::string::npos);
    }
}

TEST(PolyFill, HugeCoordinatesFillTheTargetQuickly)
{
    Target t(16, 8);
    // A square a billion units each way covers all of the 16 x 8 target.
    t.Fill({4}, {-1000000000, -1000000000, 1000000000, -1000000000, 1000000000, 1000000000, -1000000000, 1000000000});
    EXPECT_EQ(t.Rows(), std::string() + "################\n" + "################\n" + "################\n" +
                            "################\n" + "################\n" + "################\n" +
                            "################\n" + "################\n");
    Target u(16, 8);
    // A triangle with corners at the ends of the 32-bit range must still draw something.
    u.Fill({3}, {INT32_MIN, INT32_MIN, INT32_MAX, 4, INT32_MIN, INT32_MAX});
    EXPECT_NE(u.Rows().find('#'), std::string::npos);
}


// No row is painted beyond the true triangle (give or take a pixel or two), for edges
// of every slope, shallow ones included.
TEST(PolyFill, SpansFollowTheEdges)
{
    const std::vector<std::vector<int>> tris = {
        {0, 0, 100, 3, 2, 6},  {90, 1, 5, 4, 60, 9},  {10, 0, 14, 30, 40, 12},
        {50, 0, 20, 29, 3, 5}, {0, 10, 119, 0, 119, 20}, {119, 2, 0, 9, 60, 29},
    };
    for (const auto& v : tris) {
        Target t(120, 30);
        t.Fill({3}, v);
        for (int y = 0; y < 30; y++) {
            // The filler samples edges half a row apart: a row covers the edge from y - 0.5 to y + 0.5.
            double lo = 1e9, hi = -1e9;
            for (int i = 0; i < 3; i++) {
                double x0 = v[2 * i], y0 = v[2 * i + 1], x1 = v[2 * ((i + 1) % 3)], y1 = v[2 * ((i + 1) % 3) + 1];
                // Horizontal edges and edges not spanning row y are skipped; the edge's upper end
                // is excluded, so a row is counted once where two edges meet.
                if (y0 == y1 || y < std::min(y0, y1) || y >= std::max(y0, y1))
                    continue;
                for (double yy : {y - 0.5, y + 0.5}) {
                    // Clamping the samples to the edge's ends keeps the span at a vertex from
                    // reaching past the vertex's x.
                    yy = std::clamp(yy, std::min(y0, y1), std::max(y0, y1));
                    // For edge (0,0)-(100,3) on row 1, samples at 0.5 and 1.5 give x 16.7 and 50,
                    // so that edge bounds the row to 16.7..50.
                    double x = x0 + (x1 - x0) * (yy - y0) / (y1 - y0);
                    lo = std::min(lo, x);
                    hi = std::max(hi, x);
                }
            }
            int first = -1, last = -1;
            for (int x = 0; x < 120; x++)
                if (t.At(x, y)) {
                    if (first < 0)
                        first = x;
                    last = x;
                }
            if (first < 0) {
                // An empty row passes only where the edges leave no span or one under 3 pixels
                // wide.
                EXPECT_TRUE(lo > hi || hi - lo < 3) << "row " << y << " of triangle " << v[0] << "," << v[1];
                continue;
            }
            // Filled pixels may stray at most two pixels past the sampled span on either side.
            EXPECT_GE(first, lo - 2.0) << "row " << y << " of triangle " << v[0] << "," << v[1];
            EXPECT_LE(last, hi + 2.0) << "row " << y << " of triangle " << v[0] << "," << v[1];
        }
    }
}

} // namespace
