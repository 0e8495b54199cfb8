/*
 * Checks the polygon filler against an exact pixel-centre model. Each shape is a set of rings of
 * x, y pairs, passed through gr_PolyFillStart, gr_PolyFillAddVertices and gr_PolyFillProcess, then
 * painted by gr_PolyFillDraw or gr_PolyFillDrawInverseMask into a 16-bit surface whose row 0 is at
 * the bottom. Surface owns the pixels, the fill memory, the context and the fill object, and
 * renders results as strings of '#' and '.', so a failing case prints a picture. RefInside decides
 * each pixel by counting even-odd crossings in 128-bit integers; where cairo is built in, its
 * aliased fill is a second opinion that may differ only at or near edges. Further cases cover bad
 * arguments, palettes, patterns, the inverse mask, checkpoint stops, a full edge store, huge
 * coordinates and random call sequences watched by canaries.
 */
#include "graphics/gr_polyfill.h"
#include "graphics/gr_symbol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#ifdef TARROW_HAVE_CAIRO
#include <cairo.h>
#endif

namespace {

using Ring = std::vector<SINT>; // x, y pairs
using Rings = std::vector<Ring>;

// GR_DIRECT_COLOR marks the value as the pixel itself, so RED paints 0xF800, the value Rows shows
// as '#' by default.
constexpr WL_COLOR RED = GR_DIRECT_COLOR | 0xF800;
// A non-zero background, so Rows(0xF800, BACK) can tell a pixel the draw left alone ('.') from one
// it wrote with some other value ('o').
constexpr COLOR BACK = 0x0001;

// Pixel centre (x + 1/2, y + 1/2) inside the rings, even-odd, a centre on an edge counting as
// right of it: exact, edge by edge, no stepping.
bool RefInside(const Rings& rings, S64 x, S64 y)
{
    int n = 0;
    for (const Ring& r : rings) {
        // Rings with fewer than two vertices have no edges. A two-vertex ring yields the same edge
        // twice, and its two crossings cancel under even-odd.
        size_t nv = r.size() / 2;
        if (nv < 2)
            continue;
        for (size_t i = 0; i < nv; i++) {
            size_t j = (i + 1) % nv;
            S64 xa = r[2 * i], ya = r[2 * i + 1], xb = r[2 * j], yb = r[2 * j + 1];
            // A horizontal edge never crosses a row's centre line y + 1/2, so it adds nothing.
            if (ya == yb)
                continue;
            // Orienting each edge upwards makes the row test below independent of which way the
            // ring runs.
            if (ya > yb) {
                std::swap(xa, xb);
                std::swap(ya, yb);
            }
            // The centre line y + 1/2 lies between the ends exactly when ya <= y < yb. Being half
            // an integer, it never passes through a vertex.
            if (y < ya || y >= yb)
                continue;
            // X = xa + (xb - xa) (y + 1/2 - ya) / (yb - ya) <= x + 1/2
            __int128 lhs = (__int128)2 * xa * (yb - ya) + (__int128)(xb - xa) * (2 * (y - ya) + 1);
            // Both sides are the crossing test multiplied by 2 (yb - ya) > 0, which keeps it exact
            // in integers. Products of 32-bit coordinate differences go beyond 64 bits, hence
            // __int128. Example: for the square 2,1 .. 6,5 and pixel (2, 1), the edge at x = 2
            // gives 16 <= 5 * 4 = 20 and is counted, while the edge at x = 6 gives 48 and is not.
            // One crossing means inside.
            if (lhs <= (__int128)(2 * x + 1) * (yb - ya))
                n++;
        }
    }
    // An odd number of crossings at or left of the centre means inside.
    return n & 1;
}

// gc keeps a pointer into px (gr_InitGC stores it), so a copied Surface would still paint the
// original's pixels. Each test uses its Surfaces in place.
struct Surface {
    int w, h;
    std::vector<COLOR> px;
    std::vector<SINT> mem;
    GR_CONTEXT gc;
    GL_POLYFILL fill;

    Surface(int width, int height, COLOR back = 0) : w(width), h(height), px((size_t)w * h, back), mem(GR_POLYFILL_MEM_SINT)
    {
        EXPECT_EQ(gr_InitGC(&gc, w, h, px.data()), GR_SUCCESS);
        EXPECT_EQ(gr_PolyFillInit(&fill, w, h, mem.data()), GR_SUCCESS);
    }
    // Row y counts from the bottom while px stores the top row first. On a 12 x 8 surface pixel
    // (x, y) is px[(7 - y) * 12 + x], so (0, 0) is px[84].
    COLOR At(int x, int y) const { return px[(size_t)(h - 1 - y) * w + x]; }
    // Top row first: '#' for `on`, '.' for the background, 'o' for anything else.
    std::string Rows(COLOR on = 0xF800, COLOR back = 0) const
    {
        std::string s;
        for (int y = h - 1; y >= 0; y--) {
            for (int x = 0; x < w; x++)
                s += At(x, y) == on ? '#' : At(x, y) == back ? '.' : 'o';
            s += '\n';
        }
        return s;
    }
    // Starts a new polygon, feeds every ring and processes the edges. The first failing ring stops
    // the sequence, and its code is returned without processing.
    ERRORCODE Add(const Rings& rings)
    {
        EXPECT_EQ(gr_PolyFillStart(&fill, nullptr, 1), GR_SUCCESS);
        for (const Ring& r : rings) {
            ERRORCODE e = gr_PolyFillAddVertices(&fill, r.data(), (SINT)r.size() / 2);
            if (e != GR_SUCCESS)
                return e;
        }
        return gr_PolyFillProcess(&fill, nullptr);
    }
    // Draws only after Add succeeded; otherwise Add's code is passed through and nothing is
    // painted.
    ERRORCODE Fill(const Rings& rings, WL_COLOR c = RED)
    {
        ERRORCODE e = Add(rings);
        return e != GR_SUCCESS ? e : gr_PolyFillDraw(&fill, &gc, c, nullptr);
    }
    // The expected picture from RefInside, in the same top-first layout as Rows, so the two
    // strings compare directly.
    std::string RefRows(const Rings& rings) const
    {
        std::string s;
        for (int y = h - 1; y >= 0; y--) {
            for (int x = 0; x < w; x++)
                s += RefInside(rings, x, y) ? '#' : '.';
            s += '\n';
        }
        return s;
    }
};

// Builds an expected picture in Rows' layout: each row string, top row first, followed by a
// newline.
std::string Join(std::initializer_list<const char*> rows)
{
    std::string s;
    for (const char* r : rows)
        s += std::string(r) + "\n";
    return s;
}

// A named shape, the clip box to set before filling, and its expected picture.
struct ShapeCase {
    const char* name;
    Rings rings;
    GL_BOX clip;
    std::string rows;
};

TEST(RasterFill, ShapesOnASmallSurface)
{
    // The whole 12 x 8 surface as a clip box, corners inclusive.
    const GL_BOX all = {0, 0, 11, 7};
    // Worked case: in the bow-tie's bottom row, the centre line y = 1/2 meets edges at x = 0, 2/3,
    // 22/3 and 8. Only the centres 0.5 and 7.5 see an odd count of crossings at or left of them,
    // giving '#......#'.
    const std::vector<ShapeCase> cases = {
        {"square", {{2, 1, 6, 1, 6, 5, 2, 5}}, all,
         Join({"............", "............", "............", "..####......", "..####......", "..####......",
               "..####......", "............"})},
        {"square with a hole", {{1, 1, 11, 1, 11, 7, 1, 7}, {4, 3, 8, 3, 8, 5, 4, 5}}, all,
         Join({"............", ".##########.", ".##########.", ".###....###.", ".###....###.", ".##########.",
               ".##########.", "............"})},
        {"bow-tie", {{0, 0, 8, 6, 8, 0, 0, 6}}, all,
         Join({"............", "............", "#......#....", "##....##....", "###..###....", "###..###....",
               "##....##....", "#......#...."})},
        {"slanted triangle", {{1, 0, 11, 3, 4, 8}}, all,
         Join({"....#.......", "...###......", "...####.....", "...######...", "..########..", "..#######...",
               "..####......", ".##........."})},
        {"larger than the surface, narrow clip box", {{-5, -5, 20, -5, 20, 20, -5, 20}}, {2, 1, 9, 6},
         Join({"............", "..########..", "..########..", "..########..", "..########..", "..########..",
               "..########..", "............"})},
        {"two-vertex ring", {{1, 1, 10, 6}}, all,
         Join({"............", "............", "............", "............", "............", "............",
               "............", "............"})},
    };
    // A fresh surface per case, so no case sees another's pixels or clip box.
    for (const ShapeCase& c : cases) {
        Surface s(12, 8);
        ASSERT_EQ(gr_SetClipBox(&s.gc, c.clip.xmin, c.clip.ymin, c.clip.xmax, c.clip.ymax), GR_SUCCESS);
        EXPECT_EQ(s.Fill(c.rings), GR_SUCCESS) << c.name;
        EXPECT_EQ(s.Rows(), c.rows) << c.name;
    }
}

// Polygons sharing edges, slanted ones and ones given in opposite directions or split at
// different vertices, cover every pixel exactly once: XOR leaves no pixel clear or twice set.
TEST(RasterFill, PolygonsSharingEdgesNeitherOverlapNorLeaveGaps)
{
    // In the first tiling the shared slanted edge runs from (3, -1) to (9, 9) in one polygon and
    // back from (9, 9) to (3, -1) in the other.
    const std::vector<std::vector<Rings>> tilings = {
        {{{-1, -1, 3, -1, 9, 9, -1, 9}}, {{3, -1, 13, -1, 13, 9, 9, 9}}},
        // The shared edge (0,0)-(12,8) split at (6,4) on one side only.
        {{{0, 0, 12, 8, 0, 8}}, {{0, 0, 12, 0, 12, 8, 6, 4}}},
        // A fan about an inner point, the outer ring going past the surface.
        {{{5, 3, -7, -2, 17, -4}}, {{5, 3, 17, -4, 15, 13}}, {{5, 3, 15, 13, -3, 11}}, {{5, 3, -3, 11, -7, -2}}},
    };
    for (size_t t = 0; t < tilings.size(); t++) {
        Surface s(12, 8);
        // Set before any fill, so each polygon's pixels combine with what the earlier polygons
        // painted, and a pixel painted twice returns to 0.
        ASSERT_EQ(gr_SetGMode(&s.gc, GR_MODE_XOR), GR_SUCCESS);
        for (const Rings& poly : tilings[t])
            ASSERT_EQ(s.Fill(poly), GR_SUCCESS);
        // Any pixel left at 0 shows as something other than '#' or a newline; the picture is
        // printed on failure.
        EXPECT_EQ(s.Rows().find_first_not_of("#\n"), std::string::npos) << "tiling " << t << "\n" << s.Rows();
    }
}

// One processed polygon paints again and again: a second XOR draw clears it, and a draw
// split between two clip boxes equals one draw.
TEST(RasterFill, DrawLeavesTheEdgesForTheNextDraw)
{
    // A self-crossing six-point ring that leaves the 32 x 16 surface below and above, plus a small
    // triangle; RefRows gives its exact picture.
    const Rings star = {{1, 2, 30, 0, 9, 8, 16, -9, 27, 19, 3, 17}, {10, 5, 14, 5, 12, 9}};
    Surface whole(32, 16), split(32, 16);
    ASSERT_EQ(whole.Fill(star), GR_SUCCESS);
    ASSERT_EQ(whole.Rows(), whole.RefRows(star));
    // split processes the star once and then draws it twice, through clip boxes that divide the
    // rows at 6 and 7. The processed edges must survive the first draw for the second to paint the
    // upper rows.
    ASSERT_EQ(split.Add(star), GR_SUCCESS);
    ASSERT_EQ(gr_SetClipBox(&split.gc, 0, 0, 31, 6), GR_SUCCESS);
    ASSERT_EQ(gr_PolyFillDraw(&split.fill, &split.gc, RED, nullptr), GR_SUCCESS);
    ASSERT_EQ(gr_SetClipBox(&split.gc, 0, 7, 31, 15), GR_SUCCESS);
    ASSERT_EQ(gr_PolyFillDraw(&split.fill, &split.gc, RED, nullptr), GR_SUCCESS);
    EXPECT_EQ(split.Rows(), whole.Rows());
    // A second XOR draw of the same processed polygon must clear every pixel the first draw set:
    // 0xF800 ^ 0xF800 = 0.
    ASSERT_EQ(gr_SetGMode(&whole.gc, GR_MODE_XOR), GR_SUCCESS);
    ASSERT_EQ(gr_PolyFillDraw(&whole.fill, &whole.gc, RED, nullptr), GR_SUCCESS);
    EXPECT_EQ(whole.Rows().find('#'), std::string::npos);
}

TEST(RasterFill, BadArgumentsChangeNothing)
{
    std::vector<SINT> mem(GR_POLYFILL_MEM_SINT);
    GL_POLYFILL f;
    EXPECT_EQ(gr_PolyFillInit(nullptr, 4, 4, mem.data()), GR_ERR_CONTEXT);
    for (auto wh : {std::pair{0, 4}, {4, -1}, {GR_MAX_SIZE + 1, 4}, {4, GR_MAX_SIZE + 1}})
        EXPECT_EQ(gr_PolyFillInit(&f, wh.first, wh.second, mem.data()), GR_ERR_ARGUMENT);
    EXPECT_EQ(gr_PolyFillInit(&f, 4, 4, nullptr), GR_ERR_ARGUMENT);

    Surface s(12, 8);
    ASSERT_EQ(s.Add({{2, 1, 6, 1, 6, 5, 2, 5}}), GR_SUCCESS);
    const SINT one[2] = {3, 3};
    EXPECT_EQ(gr_PolyFillAddVertices(&s.fill, one, 1), GR_ERR_ARGUMENT);
    EXPECT_EQ(gr_PolyFillAddVertices(&s.fill, nullptr, 3), GR_ERR_ARGUMENT);
    // A non-null second argument to gr_PolyFillStart and a third argument of 0 are both refused;
    // the square added above must survive them.
    EXPECT_EQ(gr_PolyFillStart(&s.fill, &s.fill, 1), GR_ERR_ARGUMENT);
    EXPECT_EQ(gr_PolyFillStart(&s.fill, nullptr, 0), GR_ERR_ARGUMENT);
    // Bad colours: palette index GR_PALETTE_SIZE (one past the last entry), a value above the
    // palette without the direct bit, and a direct colour with bits above the low 16.
    for (WL_COLOR bad : {(WL_COLOR)GR_PALETTE_SIZE, 0x7FFFFFFFu, GR_DIRECT_COLOR | 0x10000u})
        EXPECT_EQ(gr_PolyFillDraw(&s.fill, &s.gc, bad, nullptr), GR_ERR_ARGUMENT) << bad;
    EXPECT_EQ(gr_PolyFillDraw(&s.fill, nullptr, RED, nullptr), GR_ERR_CONTEXT);
    EXPECT_EQ(gr_PolyFillDraw(nullptr, &s.gc, RED, nullptr), GR_ERR_CONTEXT);
    // None of the refused draws may have painted anything.
    EXPECT_EQ(s.Rows().find('#'), std::string::npos);
    // The failed calls left the square in place.
    EXPECT_EQ(gr_PolyFillDraw(&s.fill, &s.gc, RED, nullptr), GR_SUCCESS);
    EXPECT_EQ(s.Rows(), s.RefRows({{2, 1, 6, 1, 6, 5, 2, 5}}));
}

TEST(RasterFill, PaletteColourIsResolvedThroughThePalette)
{
    // The palette stays registered after the test: kept static.
    static COLOR palette[GR_PALETTE_SIZE];
    // Colour 7 carries no GR_DIRECT_COLOR bit, so it must go through the registered palette; the
    // test expects 0x07E0 inside the square and the surface's 0 outside it.
    palette[7] = 0x07E0;
    ASSERT_EQ(gr_SetColorPalette(palette), GR_SUCCESS);
    Surface s(12, 8);
    ASSERT_EQ(s.Fill({{2, 1, 6, 1, 6, 5, 2, 5}}, 7), GR_SUCCESS);
    EXPECT_EQ(s.At(3, 2), 0x07E0);
    EXPECT_EQ(s.At(7, 2), 0);
}

// A 3 x 2 pattern set of two patterns, rows padded to a byte, first stored row at the bottom.
constexpr SINT kPatternSlot = 58;
// Registered below as 3 wide, 2 tall, 2 bytes a pattern and 2 patterns. A row's bits start at the
// byte's top bit, so 0x80 is x = 0 and 0xE0 is the three bits of a full row.
const U8 kPatterns[] = {
    0x80, 0x40, // pattern 0: bottom row x = 0, top row x = 1
    0xE0, 0x00, // pattern 1: bottom row full, top row empty
};

TEST(RasterFill, PatternTilesFromTheSurfaceOriginAndLeavesClearBits)
{
    // The slot keeps the pointer (gr_InitPattern stores pSet), so kPatterns must outlive every
    // later use of kPatternSlot.
    ASSERT_EQ(gr_InitPattern(kPatterns, kPatternSlot, 3, 2, 2, 2), GR_SUCCESS);
    const Rings square = {{1, 0, 11, 0, 11, 4, 1, 4}};
    struct Case {
        SINT status, slot, index;
        ERRORCODE result;
        std::string rows;
    };
    const std::string solid = Join({".##########.", ".##########.", ".##########.", ".##########."});
    const std::string none = Join({"............", "............", "............", "............"});
    // Tiling starts from the surface origin: pixel (x, y) takes bit x % 3 of row y % 2. Within x =
    // 1..10, pattern 0 paints 3, 6 and 9 in even rows and 1, 4, 7 and 10 in odd rows, while clear
    // bits keep BACK. An index outside 0..1, or a slot past the store, paints nothing and returns
    // its error.
    const std::vector<Case> cases = {
        {GR_PATTERN_ON, kPatternSlot, 0, GR_SUCCESS, Join({".#..#..#..#.", "...#..#..#..", ".#..#..#..#.", "...#..#..#.."})},
        {GR_PATTERN_ON, kPatternSlot, 1, GR_SUCCESS, Join({"............", ".##########.", "............", ".##########."})},
        {GR_PATTERN_ON, kPatternSlot, GR_PATTERN_SOLID, GR_SUCCESS, solid},
        {GR_PATTERN_OFF, kPatternSlot, 0, GR_SUCCESS, solid},
        {GR_PATTERN_ON, kPatternSlot, 2, GR_ERR_INDEX, none},
        {GR_PATTERN_ON, kPatternSlot, -1, GR_ERR_INDEX, none},
        {GR_PATTERN_ON, GR_PATTERN_SLOTS, 0, GR_ERR_SLOT, none},
    };
    for (const Case& c : cases) {
        Surface s(12, 4, BACK);
        // Pattern fields are set directly on the context, so out-of-range slots and indexes reach
        // gr_PolyFillDraw itself, which must refuse them.
        s.gc.nPatternStatus = c.status;
        s.gc.nPatternType = c.slot;
        s.gc.nPatternIndex = c.index;
        EXPECT_EQ(s.Fill(square), c.result) << c.slot << " " << c.index;
        EXPECT_EQ(s.Rows(0xF800, BACK), c.rows) << c.slot << " " << c.index;
    }
}

TEST(RasterFill, InverseMaskPaintsWhatNoPolygonCovered)
{
    Surface s(12, 8, BACK);
    // One bit per pixel in 32-bit words. The words start as all ones so that the check below
    // proves attaching the mask clears it.
    std::vector<U32> mask(GR_INVERSE_MASK_WORDS(12, 8), 0xFFFFFFFFu);
    ASSERT_EQ(s.Add({{1, 1, 5, 1, 5, 7, 1, 7}}), GR_SUCCESS);
    EXPECT_EQ(gr_PolyFillAddToInverseMask(&s.fill), GR_ERR_ARGUMENT); // none attached
    ASSERT_EQ(gr_PolyFillSetInverseMask(&s.fill, mask.data()), GR_SUCCESS);
    for (U32 w : mask)
        ASSERT_EQ(w, 0u);
    ASSERT_EQ(gr_PolyFillAddToInverseMask(&s.fill), GR_SUCCESS);
    // Pixel (1, 1) is pixel 13: bit 13 of word 0; (4, 6) is pixel 76: bit 12 of word 2.
    EXPECT_EQ(mask[0] & (1u << 13), 1u << 13);
    // Pixel (0, 1), bit 12, lies left of the rectangle and stays clear.
    EXPECT_EQ(mask[0] & (1u << 12), 0u);
    EXPECT_EQ(mask[2] & (1u << 12), 1u << 12);
    // Add restarts the fill with the triangle. The mask keeps the rectangle's bits, so it ends up
    // holding the union of both shapes.
    ASSERT_EQ(s.Add({{4, 3, 11, 0, 11, 5}}), GR_SUCCESS);
    ASSERT_EQ(gr_PolyFillAddToInverseMask(&s.fill), GR_SUCCESS);
    // Paints exactly the pixels whose mask bit is still clear, those covered by neither polygon.
    ASSERT_EQ(gr_PolyFillDrawInverseMask(&s.fill, &s.gc, RED, nullptr), GR_SUCCESS);
    std::string expect;
    for (int y = 7; y >= 0; y--) {
        for (int x = 0; x < 12; x++) {
            bool covered = RefInside({{1, 1, 5, 1, 5, 7, 1, 7}}, x, y) || RefInside({{4, 3, 11, 0, 11, 5}}, x, y);
            expect += covered ? '.' : '#';
        }
        expect += '\n';
    }
    EXPECT_EQ(s.Rows(0xF800, BACK), expect);
    // A fixed picture as well, so a change to RefInside cannot move both sides of the check
    // together.
    EXPECT_EQ(s.Rows(0xF800, BACK), Join({"############", "#....#######", "#....#######", "#....####..#",
                                          "#....#.....#", "#..........#", "#....##....#", "##########.#"}));

    // With the mask detached there is nothing to draw from, so the draw is refused.
    ASSERT_EQ(gr_PolyFillSetInverseMask(&s.fill, nullptr), GR_SUCCESS);
    EXPECT_EQ(gr_PolyFillDrawInverseMask(&s.fill, &s.gc, RED, nullptr), GR_ERR_ARGUMENT);
}

// Counts checkpoint polls; it is reset before each draw that uses StopOnSecondPoll.
int g_checkpointCalls;
// Lets the first poll continue, and asks to stop from the second poll on.
BOOL StopOnSecondPoll()
{
    return ++g_checkpointCalls >= 2;
}

TEST(RasterFill, CheckpointStopsBetweenRows)
{
    Surface s(12, 40);
    // A rectangle larger than the 12 x 40 surface, so every row has pixels to paint and the stop
    // point shows in column 5.
    ASSERT_EQ(s.Add({{-1, -1, 20, -1, 20, 50, -1, 50}}), GR_SUCCESS);
    g_checkpointCalls = 0;
    // The draw polls twice and stops at the second poll. The test expects rows 0..31 painted and
    // rows 32..39 untouched, so the stop falls between rows.
    EXPECT_EQ(gr_PolyFillDraw(&s.fill, &s.gc, RED, StopOnSecondPoll), GR_STOPPED);
    EXPECT_EQ(g_checkpointCalls, 2);
    for (int y = 0; y < 40; y++)
        EXPECT_EQ(s.At(5, y), y < 32 ? 0xF800 : 0) << y;

    // A zeroed mask that nothing has been added to: every pixel counts as uncovered, so the draw
    // paints from row 0 until it stops. Pixel (5, 31) changes from 0xF800 to 0x1F, while (5, 32)
    // stays 0.
    std::vector<U32> mask(GR_INVERSE_MASK_WORDS(12, 40));
    ASSERT_EQ(gr_PolyFillSetInverseMask(&s.fill, mask.data()), GR_SUCCESS);
    g_checkpointCalls = 0;
    EXPECT_EQ(gr_PolyFillDrawInverseMask(&s.fill, &s.gc, GR_DIRECT_COLOR | 0x1F, StopOnSecondPoll), GR_STOPPED);
    EXPECT_EQ(s.At(5, 31), 0x1F);
    EXPECT_EQ(s.At(5, 32), 0);
}

// A zigzag ring of n vertices: n upright edges between rows 0 and 5.
Ring Zigzag(int n)
{
    // Consecutive vertices alternate between rows 0 and 5, so every edge between them spans the
    // full five rows and none is horizontal.
    Ring r;
    for (int i = 0; i < n; i++) {
        r.push_back(i % 12);
        r.push_back(i % 2 ? 5 : 0);
    }
    return r;
}

TEST(RasterFill, FullEdgeStoreRefusesTheRingAndKeepsTheEarlierOnes)
{
    // Memory one SINT off an 8-byte boundary still holds the promised number of edges.
    std::vector<SINT> mem(GR_POLYFILL_MEM_SINT + 1);
    Surface s(12, 8);
    // Re-initialised on memory shifted by one SINT, replacing the memory Surface set up.
    ASSERT_EQ(gr_PolyFillInit(&s.fill, 12, 8, mem.data() + 1), GR_SUCCESS);
    ASSERT_EQ(gr_PolyFillStart(&s.fill, nullptr, 1), GR_SUCCESS);
    const Ring square = {2, 1, 6, 1, 6, 7, 2, 7};
    // The square's two horizontal edges are not stored; it adds 2 edges, as the count of 2 checked
    // further down shows.
    ASSERT_EQ(gr_PolyFillAddVertices(&s.fill, square.data(), 4), GR_SUCCESS);
    // 2 + (GR_POLYFILL_EDGES_PER_MEM - 2) fills the edge store exactly.
    Ring fits = Zigzag(GR_POLYFILL_EDGES_PER_MEM - 2);
    ASSERT_EQ(gr_PolyFillAddVertices(&s.fill, fits.data(), (SINT)fits.size() / 2), GR_SUCCESS);
    EXPECT_EQ(s.fill.nEdges, GR_POLYFILL_EDGES_PER_MEM);
    // A ring that does not fit is refused whole: nEdges stays at the full count instead of taking
    // part of the ring.
    ASSERT_EQ(gr_PolyFillAddVertices(&s.fill, square.data(), 4), GR_ERR_NO_ROOM);
    EXPECT_EQ(s.fill.nEdges, GR_POLYFILL_EDGES_PER_MEM);

    // Start empties the store for a new polygon.
    ASSERT_EQ(gr_PolyFillStart(&s.fill, nullptr, 1), GR_SUCCESS);
    ASSERT_EQ(gr_PolyFillAddVertices(&s.fill, square.data(), 4), GR_SUCCESS);
    Ring tooMany = Zigzag(GR_POLYFILL_EDGES_PER_MEM);
    // A ring larger than the room left is refused without disturbing the square's edges, which
    // then process and draw as the square alone.
    EXPECT_EQ(gr_PolyFillAddVertices(&s.fill, tooMany.data(), (SINT)tooMany.size() / 2), GR_ERR_NO_ROOM);
    EXPECT_EQ(s.fill.nEdges, 2);
    ASSERT_EQ(gr_PolyFillProcess(&s.fill, nullptr), GR_SUCCESS);
    ASSERT_EQ(gr_PolyFillDraw(&s.fill, &s.gc, RED, nullptr), GR_SUCCESS);
    EXPECT_EQ(s.Rows(), s.RefRows({square}));
}

TEST(RasterFill, HugeCoordinatesGiveTheExactClippedResult)
{
    const S32 M = 2000000000;
    // Coordinates reach ±2e9 or the int32 limits: a square over the surface, a triangle, a thin
    // band across the surface, the square with a huge triangle cut from it, and a slanted strip
    // spanning all y. Differences such as INT32_MAX - INT32_MIN overflow 32 bits, so exact results
    // need wider arithmetic in the filler.
    const std::vector<Rings> shapes = {
        {{-M, -M, M, -M, M, M, -M, M}},
        {{-M, -M, M, -M + 7, 3, M}},
        {{INT32_MIN, 3, INT32_MAX, 4, INT32_MAX, 5, INT32_MIN, 6}},
        {{-M, -M, M, -M, M, M, -M, M}, {INT32_MIN, INT32_MIN, 7, 5, INT32_MAX, INT32_MIN}},
        {{5, INT32_MIN, 6, INT32_MAX, 40, INT32_MAX, -40, INT32_MIN}},
    };
    for (size_t i = 0; i < shapes.size(); i++) {
        Surface s(24, 16);
        ASSERT_EQ(s.Fill(shapes[i]), GR_SUCCESS) << i;
        EXPECT_EQ(s.Rows(), s.RefRows(shapes[i])) << i;
        // Guards against a vacuous match where both pictures are empty.
        EXPECT_NE(s.Rows().find('#'), std::string::npos) << i;
    }
}

// One to three rings of 3 to 40 vertices each, with coordinates from -margin to size + margin, so
// rings cross themselves, each other and the surface border.
Rings RandomPolygon(std::mt19937& rng, int w, int h, int margin)
{
    Rings rings(1 + rng() % 3);
    std::uniform_int_distribution<int> xs(-margin, w + margin), ys(-margin, h + margin);
    for (Ring& r : rings) {
        int n = 3 + rng() % 38;
        for (int i = 0; i < n; i++) {
            r.push_back(xs(rng));
            r.push_back(ys(rng));
        }
    }
    return rings;
}

// Shortest distance from (px, py) to any ring edge. The projection onto each segment is clamped to
// its ends, and a zero-length edge measures to its vertex.
double EdgeDistance(const Rings& rings, double px, double py)
{
    double best = 1e300;
    for (const Ring& r : rings) {
        size_t nv = r.size() / 2;
        for (size_t i = 0; i < nv; i++) {
            size_t j = (i + 1) % nv;
            double xa = r[2 * i], ya = r[2 * i + 1], dx = r[2 * j] - xa, dy = r[2 * j + 1] - ya;
            double len2 = dx * dx + dy * dy, u = len2 > 0 ? ((px - xa) * dx + (py - ya) * dy) / len2 : 0;
            u = std::clamp(u, 0.0, 1.0);
            best = std::min(best, std::hypot(xa + u * dx - px, ya + u * dy - py));
        }
    }
    return best;
}

#ifdef TARROW_HAVE_CAIRO
// cairo's aliased even-odd fill of the rings, y flipped to ours: true for a covered pixel.
std::vector<bool> CairoFill(const Rings& rings, int W, int H)
{
    // A8 holds one coverage byte per pixel; with antialiasing off, each byte is either 0 or not.
    cairo_surface_t* cs = cairo_image_surface_create(CAIRO_FORMAT_A8, W, H);
    cairo_t* cr = cairo_create(cs);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    for (const Ring& r : rings) {
        // Cairo's y runs downward, so our y becomes H - y and our pixel row y is cairo row H - 1 -
        // y, which is how the data is read back below.
        cairo_move_to(cr, r[0], H - r[1]);
        for (size_t i = 2; i < r.size(); i += 2)
            cairo_line_to(cr, r[i], H - r[i + 1]);
        // Each ring becomes a closed subpath. A single even-odd fill of all the subpaths matches
        // RefInside's rule across rings.
        cairo_close_path(cr);
    }
    cairo_fill(cr);
    // Flushes before the pixel data is read directly.
    cairo_surface_flush(cs);
    const unsigned char* data = cairo_image_surface_get_data(cs);
    int stride = cairo_image_surface_get_stride(cs);
    std::vector<bool> in((size_t)W * H);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            in[(size_t)y * W + x] = data[(H - 1 - y) * stride + x] != 0;
    cairo_destroy(cr);
    cairo_surface_destroy(cs);
    return in;
}

// The centre of pixel (x, y) lies exactly on an edge: a tie each rasteriser breaks its own way.
bool CentreOnEdge(const Rings& rings, S64 x, S64 y)
{
    for (const Ring& r : rings) {
        size_t nv = r.size() / 2;
        for (size_t i = 0; i < nv; i++) {
            size_t j = (i + 1) % nv;
            // Coordinates are doubled so the centre (2x + 1, 2y + 1) is an integer point. A zero
            // cross product means collinear, and the y span check bounds the segment. A horizontal
            // edge has an even doubled y against the odd centre, so it never matches.
            S64 xa = 2 * (S64)r[2 * i], ya = 2 * (S64)r[2 * i + 1], xb = 2 * (S64)r[2 * j], yb = 2 * (S64)r[2 * j + 1];
            S64 px = 2 * x + 1, py = 2 * y + 1;
            if ((xb - xa) * (py - ya) == (yb - ya) * (px - xa) && std::min(ya, yb) <= py && py <= std::max(ya, yb))
                return true;
        }
    }
    return false;
}

// Plain triangles inside the surface: cairo samples pixel centres too, so every pixel agrees
// but for centres lying exactly on an edge.
TEST(RasterFill, TrianglesMatchCairoButForTies)
{
    const int W = 64, H = 48;
    std::mt19937 rng(4711);
    // Vertices lie on the closed surface box, so clipping plays no part.
    std::uniform_int_distribution<int> xs(0, W), ys(0, H);
    for (int t = 0; t < 200; t++) {
        Rings rings = {{xs(rng), ys(rng), xs(rng), ys(rng), xs(rng), ys(rng)}};
        Surface s(W, H);
        ASSERT_EQ(s.Fill(rings), GR_SUCCESS);
        std::vector<bool> cairo = CairoFill(rings, W, H);
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++)
                if ((s.At(x, y) != 0) != cairo[(size_t)y * W + x]) {
                    EXPECT_TRUE(CentreOnEdge(rings, x, y)) << "case " << t << " pixel " << x << "," << y;
                }
    }
}
#endif

// Random polygons: every pixel equals the exact centre test, and cairo's aliased even-odd fill
// agrees away from the edges.
TEST(RasterFill, RandomPolygonsMatchTheExactTestAndCairo)
{
    const int W = 64, H = 48;
    // A fixed seed, so a failing case number reproduces.
    std::mt19937 rng(20261212);
    for (int t = 0; t < 200; t++) {
        // Margin 20 places vertices up to 20 pixels outside the surface, so clipping is exercised
        // too.
        Rings rings = RandomPolygon(rng, W, H, 20);
        Surface s(W, H);
        ASSERT_EQ(s.Fill(rings), GR_SUCCESS);
        ASSERT_EQ(s.Rows(), s.RefRows(rings)) << "case " << t;
#ifdef TARROW_HAVE_CAIRO
        std::vector<bool> cairo = CairoFill(rings, W, H);
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++)
                if ((s.At(x, y) != 0) != cairo[(size_t)y * W + x]) {
                    // cairo strays from the exact centre test next to edges, by up to a pixel
                    // where many edges cross: a pixel further from every edge must agree.
                    EXPECT_LT(EdgeDistance(rings, x + 0.5, y + 0.5), 1.25) << "case " << t << " pixel " << x << "," << y;
                }
#endif
    }
}

// Random calls with random arguments never write outside the surface or the mask.
TEST(RasterFill, RandomCallsStayInsideTheirMemory)
{
    ASSERT_EQ(gr_InitPattern(kPatterns, kPatternSlot, 3, 2, 2, 2), GR_SUCCESS);
    // The 10 x 7 pixels sit between GUARD canaries on each side. The mask buffer, with its own
    // guards, is sized for 16 x 12, the largest fill size the random init below can produce.
    const int W = 10, H = 7, GUARD = 64;
    const COLOR CANARY = 0xA5C3;
    const U32 MASK_CANARY = 0x5AC3A5C3u;
    std::vector<COLOR> buf((size_t)W * H + 2 * GUARD, CANARY);
    std::vector<U32> maskBuf(GR_INVERSE_MASK_WORDS(16, 12) + 2 * GUARD, MASK_CANARY);
    std::vector<SINT> mem(GR_POLYFILL_MEM_SINT);
    GR_CONTEXT gc;
    ASSERT_EQ(gr_InitGC(&gc, W, H, buf.data() + GUARD), GR_SUCCESS);
    GL_POLYFILL fill;
    ASSERT_EQ(gr_PolyFillInit(&fill, W, H, mem.data()), GR_SUCCESS);
    std::mt19937 rng(77);
    // Coordinates: a quarter are any 32-bit value, a quarter lie within 2 of INT32_MIN or
    // INT32_MAX, and half are small values from -10 to 19 near the surface.
    auto coord = [&]() -> SINT {
        switch (rng() % 4) {
        case 0: return (SINT)rng();
        case 1: return rng() % 2 ? INT32_MIN + (SINT)(rng() % 3) : INT32_MAX - (SINT)(rng() % 3);
        default: return (SINT)(rng() % 30) - 10;
        }
    };
    // Valid and invalid colours mixed: a direct colour, palette entry 3, one past the palette, a
    // direct colour with bits above 16, and all ones.
    const WL_COLOR colours[] = {RED, 3, GR_PALETTE_SIZE, GR_DIRECT_COLOR | 0x123456, 0xFFFFFFFFu};
    // Static, because the palette registration keeps the pointer after the test returns.
    static COLOR palette[GR_PALETTE_SIZE];
    std::fill(palette, palette + GR_PALETTE_SIZE, 0x1234);
    ASSERT_EQ(gr_SetColorPalette(palette), GR_SUCCESS);
    for (int step = 0; step < 4000; step++) {
        switch (rng() % 9) {
        case 0: {
            SINT w = (SINT)(rng() % 18) - 1, h = (SINT)(rng() % 14) - 1;
            if (rng() % 8 == 0)
                w = GR_MAX_SIZE + 1;
            // Up to 16 x 12: larger than the context's surface, within the mask memory.
            gr_PolyFillInit(rng() % 10 ? &fill : nullptr, w, h, mem.data());
            break;
        }
        case 1: gr_PolyFillStart(&fill, rng() % 5 ? nullptr : &fill, (SINT)(rng() % 3)); break;
        case 2:
        case 3: {
            Ring r;
            int n = (int)(rng() % 8);
            for (int i = 0; i < n; i++) {
                r.push_back(coord());
                r.push_back(coord());
            }
            // The count is sometimes one less than the pairs given, and -1 for an empty ring;
            // sometimes the pointer is null.
            gr_PolyFillAddVertices(&fill, rng() % 10 ? r.data() : nullptr, n - (SINT)(rng() % 2));
            break;
        }
        case 4: gr_PolyFillProcess(&fill, nullptr); break;
        case 5: {
            // Mode and pattern fields are set directly to arbitrary values, including slot -1 and
            // one past the store.
            gc.nMode = (SINT)(rng() % 4);
            gc.nPatternStatus = (SINT)(rng() % 2);
            const SINT slots[] = {kPatternSlot, kPatternSlot, -1, GR_PATTERN_SLOTS};
            gc.nPatternType = slots[rng() % 4];
            gc.nPatternIndex = rng() % 3 ? (SINT)(rng() % 3) : GR_PATTERN_SOLID;
            SINT x0 = (SINT)(rng() % W), y0 = (SINT)(rng() % H);
            // The corners may run past the surface; gr_SetClipBox clamps them.
            gr_SetClipBox(&gc, x0, y0, x0 + (SINT)(rng() % W), y0 + (SINT)(rng() % H));
            gr_PolyFillDraw(&fill, rng() % 10 ? &gc : nullptr, colours[rng() % 5], nullptr);
            break;
        }
        // Attaches the mask just inside its guards, or detaches it.
        case 6: gr_PolyFillSetInverseMask(&fill, rng() % 4 ? maskBuf.data() + GUARD : nullptr); break;
        case 7: gr_PolyFillAddToInverseMask(&fill); break;
        case 8: gr_PolyFillDrawInverseMask(&fill, &gc, colours[rng() % 5], nullptr); break;
        }
        // After every call, all four guard regions must still hold their canaries.
        for (int i = 0; i < GUARD; i++) {
            ASSERT_EQ(buf[i], CANARY) << step;
            ASSERT_EQ(buf[buf.size() - 1 - i], CANARY) << step;
            ASSERT_EQ(maskBuf[i], MASK_CANARY) << step;
            ASSERT_EQ(maskBuf[maskBuf.size() - 1 - i], MASK_CANARY) << step;
        }
    }
}

} // namespace
