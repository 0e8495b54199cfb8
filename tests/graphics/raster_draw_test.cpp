// The raster layer's context: colours, modes, pen, lines with patterns and brushes, clipping,
// arcs, rectangles and pixels, checked against small literal pictures and line properties.
#include "graphics/gr_context.h"
#include "graphics/gr_symbol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// Fill value of every fresh surface, guards included; Picture prints any pixel holding another
// value as '#'.
constexpr COLOR kWhite = 0xFFFF;
// The GR_DIRECT_COLOR flag makes gr_SetColor take the low bits as the colour itself rather than as
// a palette index, so lines drawn with this write 0x0000, which differs from kWhite.
constexpr WL_COLOR kBlack = GR_DIRECT_COLOR | 0x0000;

// A surface with guard words on both sides, and its picture as text rows, top row first.
struct Surface {
    // Number of spare words on each side of the surface; a stray write that lands within 64 words
    // of either end changes a guard, and GuardsIntact then reports it.
    static constexpr size_t kGuard = 64;
    SINT w, h;
    std::vector<COLOR> mem;
    // Zeroed here and filled in by gr_InitGC in the constructor; the tests read its pen, phase and
    // clip fields directly.
    GR_CONTEXT gc{};

    // mem holds the leading guard, w * h surface words and the trailing guard, all set to kWhite;
    // the product is taken in size_t so it does not overflow in SINT.
    Surface(SINT width, SINT height) : w(width), h(height), mem(kGuard * 2 + (size_t)width * height, kWhite)
    {
        // The context is given the first word after the leading guard, so the surface occupies
        // mem[kGuard] up to mem[kGuard + w * h - 1].
        EXPECT_EQ(gr_InitGC(&gc, w, h, mem.data() + kGuard), GR_SUCCESS);
    }
    // Rows are stored top row first while y counts upwards, so y maps to stored row h - 1 - y; on
    // a 6 x 4 surface, (0, 0) is mem[kGuard + 18], the first word of the last stored row.
    COLOR At(SINT x, SINT y) const { return mem[kGuard + (size_t)(h - 1 - y) * w + x]; }
    // Builds the expected-picture form used with Rows: rows from y = h - 1 down to 0, each ended
    // by a newline.
    std::string Picture() const
    {
        std::string s;
        for (SINT y = h - 1; y >= 0; y--) {
            for (SINT x = 0; x < w; x++)
                s += At(x, y) == kWhite ? '.' : '#';
            s += '\n';
        }
        return s;
    }
    // Checks each of the 2 * kGuard guard words, pairing the i-th word from the front with the
    // i-th word from the back.
    bool GuardsIntact() const
    {
        for (size_t i = 0; i < kGuard; i++)
            if (mem[i] != kWhite || mem[mem.size() - 1 - i] != kWhite)
                return false;
        return true;
    }
    // A pen of a test's table: mode, tool, size and pattern.
    template <class Pen> void UsePen(COLOR colour, const Pen& p)
    {
        // The colour is always taken as a direct value. Pen may be any struct with mode, tool,
        // size, type, index and patterned members, as both polyline tests define.
        gr_SetColor(&gc, GR_DIRECT_COLOR | colour);
        gr_SetGMode(&gc, p.mode);
        gr_SetDrawingTool(&gc, p.tool);
        gr_SetPixelSize(&gc, p.size);
        gr_SetPatternType(&gc, p.type);
        gr_SetPatternIndex(&gc, p.index);
        // Status is set after type and index; with patterned false the pattern is off even though
        // a slot and index are still stored.
        gr_SetPatternStatus(&gc, p.patterned ? GR_PATTERN_ON : GR_PATTERN_OFF);
    }
};

// Each row gets its own trailing newline, matching Picture, so expected pictures are written top
// row first.
std::string Rows(std::initializer_list<const char*> rows)
{
    std::string s;
    for (const char* r : rows)
        s += std::string(r) + "\n";
    return s;
}

TEST(RasterContext, LinesIncludeBothEndsWithYUp)
{
    struct Case {
        SINT x0, y0, x1, y1;
        std::string picture;
    };
    // The third and fourth cases are mirror images: from (0, 0) to (5, 3) column 0 lies in row 0,
    // columns 1 to 2 in row 1, columns 3 to 4 in row 2 and column 5 in row 3.
    const Case cases[] = {
        {0, 0, 5, 0, Rows({"......", "......", "......", "######"})},
        {1, 3, 1, 1, Rows({".#....", ".#....", ".#....", "......"})},
        {0, 0, 5, 3, Rows({".....#", "...##.", ".##...", "#....."})},
        {5, 0, 0, 3, Rows({"#.....", ".##...", "...##.", ".....#"})},
        {2, 2, 2, 2, Rows({"......", "..#...", "......", "......"})},
    };
    // Each case draws on a new surface, so only that line's pixels are compared.
    for (const Case& c : cases) {
        Surface s(6, 4);
        gr_SetColor(&s.gc, kBlack);
        gr_SetAbsPenPos(&s.gc, c.x0, c.y0);
        EXPECT_EQ(gr_DrawAbsLine(&s.gc, c.x1, c.y1), GR_SUCCESS);
        EXPECT_EQ(s.Picture(), c.picture) << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;
        // After drawing, the pen rests on the end point given to gr_DrawAbsLine.
        EXPECT_EQ(s.gc.nPenX, c.x1);
        EXPECT_EQ(s.gc.nPenY, c.y1);
    }
}

// Clipping never moves a pixel: a clipped line is the unclipped one cut to the clip box,
// on every edge and for ends far outside the surface.
TEST(RasterContext, ClippedLinesKeepTheUnclippedPixels)
{
    // Fixed seed, so a failing line comes back on every run and its ends appear in the message.
    std::mt19937 rng(7);
    // The far range reaches close to the limits of a signed 32-bit value, to check clipping with
    // ends far off the surface.
    std::uniform_int_distribution<SINT> near(-30, 60), far(-2000000000, 2000000000);
    for (int k = 0; k < 400; k++) {
        // One line in four starts far away; the end point is always in the near range.
        bool huge = k % 4 == 0;
        SINT x0 = huge ? far(rng) : near(rng), y0 = huge ? far(rng) : near(rng);
        SINT x1 = near(rng), y1 = near(rng);
        Surface full(32, 32), clipped(32, 32);
        ASSERT_EQ(gr_SetClipBox(&clipped.gc, 5, 7, 20, 25), GR_SUCCESS);
        for (Surface* s : {&full, &clipped}) {
            gr_SetColor(&s->gc, kBlack);
            gr_SetAbsPenPos(&s->gc, x0, y0);
            ASSERT_EQ(gr_DrawAbsLine(&s->gc, x1, y1), GR_SUCCESS);
            // Guards are checked for both surfaces, since a far end must not push a write past the
            // surface.
            ASSERT_TRUE(s->GuardsIntact());
        }
        for (SINT y = 0; y < 32; y++)
            for (SINT x = 0; x < 32; x++) {
                // Inside the box the clipped drawing must equal the unclipped one pixel for pixel;
                // outside it the surface stays kWhite.
                bool in = x >= 5 && x <= 20 && y >= 7 && y <= 25;
                ASSERT_EQ(clipped.At(x, y), in ? full.At(x, y) : kWhite)
                    << "line " << x0 << "," << y0 << " to " << x1 << "," << y1 << " at " << x << "," << y;
            }
    }
}

// Far ends: every pixel drawn lies within half a pixel of the ideal line, one per column.
TEST(RasterContext, LinesFromFarOutsideStayOnTheIdealLine)
{
    // A long shallow line through the surface, a horizontal span across almost the whole signed
    // 32-bit range, and a near-vertical line.
    const SINT ends[][4] = {{-2000000000, -1000000000, 2000000000, 1000000003},
                            {-2147483647, 5, 2147483647, 20},
                            {3, 2000000000, 7, -2000000000}};
    for (const auto& e : ends) {
        Surface s(40, 30);
        gr_SetColor(&s.gc, kBlack);
        gr_SetAbsPenPos(&s.gc, e[0], e[1]);
        // The answer is not checked here; only where the pixels fall is checked.
        gr_DrawAbsLine(&s.gc, e[2], e[3]);
        // The pen is kept to a range whose sums cannot overflow, so use the clamped ends.
        double x0 = std::clamp<double>(e[0], -(1 << 30), 1 << 30), y0 = std::clamp<double>(e[1], -(1 << 30), 1 << 30);
        double x1 = std::clamp<double>(e[2], -(1 << 30), 1 << 30), y1 = std::clamp<double>(e[3], -(1 << 30), 1 << 30);
        // The offset is measured along the minor axis, at each drawn pixel's major coordinate.
        bool xMajor = std::fabs(x1 - x0) >= std::fabs(y1 - y0);
        for (SINT y = 0; y < 30; y++)
            for (SINT x = 0; x < 40; x++) {
                if (s.At(x, y) == kWhite)
                    continue;
                // Distance from the pixel to the ideal line through the clamped ends, taken on the
                // minor axis; for a horizontal line at y = 5 drawn at row 5 this is 0.
                double off = xMajor ? y - (y0 + (x - x0) * (y1 - y0) / (x1 - x0))
                                    : x - (x0 + (y - y0) * (x1 - x0) / (y1 - y0));
                EXPECT_LE(std::fabs(off), 0.5 + 1e-6) << x << "," << y;
            }
        EXPECT_TRUE(s.GuardsIntact());
    }
}

// Two 4 x 4 patterns, 4 bytes each; gr_InitPattern is told the width, height, bytes per item and
// number of items.
const U8 kDash[] = {
    // slot pattern 0: on 3, off 2, repeating over the 16 bits of a 4 x 4 pattern
    0xE0, 0x70, 0x30, 0x00, // rows as stored: 1110 0111 0011 0000 (high nibbles)
    // pattern 1: every other pixel
    0xA0, 0xA0, 0xA0, 0xA0,
};

TEST(RasterContext, LinePatternsRunOnAcrossLinesUntilReset)
{
    // Slot 40 holds two items, so only indices 0 and 1 are valid here.
    ASSERT_EQ(gr_InitPattern(kDash, 40, 4, 4, 4, 2), GR_SUCCESS);
    Surface s(16, 3);
    gr_SetColor(&s.gc, kBlack);
    gr_SetPatternType(&s.gc, 40);
    gr_SetPatternIndex(&s.gc, 0);
    gr_SetPatternStatus(&s.gc, GR_PATTERN_ON);
    gr_SetAbsPenPos(&s.gc, 0, 2);
    // Sixteen pixels use up the sixteen bits exactly, so the top row shows the whole pattern once.
    gr_DrawAbsLine(&s.gc, 15, 2); // the 16-bit sequence 1110 0111 0011 0000
    // Resetting sets the phase back to 0 for the next line.
    gr_ResetPattern(&s.gc);
    gr_SetAbsPenPos(&s.gc, 0, 1);
    gr_DrawAbsLine(&s.gc, 5, 1); // phase 0..5
    // The first line ends with phase 5 and the second starts at x = 5 with phase 5, so the shared
    // pixel takes the same bit twice.
    gr_DrawAbsLine(&s.gc, 9, 1); // phase 5..9 from the shared vertex on: the same as one line
    gr_SetPatternIndex(&s.gc, 1); // a new index starts from phase 0
    gr_SetAbsPenPos(&s.gc, 15, 0);
    // x = 15 takes bit 0 (on) and x = 8 takes bit 7, row 1 column 3 of pattern 1 (off).
    gr_DrawAbsLine(&s.gc, 8, 0); // drawn right to left from phase 0
    EXPECT_EQ(s.Picture(), Rows({"###..###..##....", "###..###........", ".........#.#.#.#"}));
}

TEST(RasterContext, LinePatternsFollowThePhaseThroughItsWrap)
{
    // A 3 x 1 pattern, on off on: its length does not divide 2^32, so the bit sequence
    // restarts where the phase wraps round to 0.
    static const U8 kThree[] = {0xA0};
    // One item of one byte, 3 pixels wide and 1 high.
    ASSERT_EQ(gr_InitPattern(kThree, 43, 3, 1, 1, 1), GR_SUCCESS);
    struct Case {
        U32 phase;
        const char* row;
    } cases[] = {
        {0, "#.##.##."},
        {0xFFFFFFFEu, "###.##.#"}, // bits 2, 0, then 0, 1, 2, ... from the wrap
        {0xFFFFFFFAu, ".##.###."}, // bits 1, 2, 0, 1, 2, 0, then 0, 1
    };
    for (const Case& c : cases) {
        Surface s(8, 1);
        gr_SetColor(&s.gc, kBlack);
        gr_SetPatternType(&s.gc, 43);
        gr_SetPatternIndex(&s.gc, 0);
        gr_SetPatternStatus(&s.gc, GR_PATTERN_ON);
        // The phase field is written directly to start the line partway through the sequence.
        s.gc.u32PatternPhase = c.phase;
        gr_SetAbsPenPos(&s.gc, 0, 0);
        gr_DrawAbsLine(&s.gc, 7, 0);
        EXPECT_EQ(s.Picture(), Rows({c.row})) << c.phase;
        // The phase grows by the line's major length (7 here), not by its pixel count (8), and
        // wraps in U32, so 0xFFFFFFFE ends at 5.
        EXPECT_EQ(s.gc.u32PatternPhase, c.phase + 7);
    }
}

// Patterns of 64 bits or fewer (a power of two) are tested as words: each step of a line
// takes the bit of its phase, read from the pattern's rows, whatever the direction,
// clipping and start phase (the wrap of the phase included).
TEST(RasterContext, LinePatternWordsTakeTheBitOfEachStepsPhase)
{
    // Two items of 8 bytes, each an 8 x 8 pattern, filled from a seeded generator so the bits
    // repeat on every run.
    static U8 kRandom[2 * 8];
    std::mt19937 rng(64);
    for (U8& b : kRandom)
        b = (U8)rng();
    ASSERT_EQ(gr_InitPattern(kRandom, 44, 8, 8, 8, 2), GR_SUCCESS);
    static const U8 kEight[] = {0xB4, 0x00}; // 8 x 1 in a two-byte item
    ASSERT_EQ(gr_InitPattern(kEight, 45, 8, 1, 2, 1), GR_SUCCESS);
    // The registered sets, looked up by slot, let gr_bPatternBit give the expected bit of any
    // phase.
    const GR_SET* sets[] = {gr_pGetPatternSet(44), gr_pGetPatternSet(45)};
    struct Case {
        SINT slot, index, x0, y0, x1, y1;
        U32 phase;
        bool cut;
    };
    // Cases cover both slots and indices, all four directions, steep and shallow lines, phases
    // just before the wrap, and (where cut is set) a clip box with ends off the surface.
    const Case cases[] = {
        {44, 0, 2, 3, 70, 20, 0, false},          {44, 1, 70, 50, 3, 2, 5, false},
        {44, 0, 10, 2, 20, 60, 0xFFFFFFF0u, false}, {44, 1, 40, 60, 38, 1, 63, false},
        {44, 0, 1, 30, 78, 30, 0xFFFFFFFFu, true},  {44, 1, -20, -5, 90, 70, 1000, true},
        {45, 0, 5, 5, 60, 9, 3, false},           {45, 0, 60, 40, 5, 9, 0xFFFFFFFCu, true},
    };
    for (const Case& c : cases) {
        // solid is the same line with the pattern off, marking every pixel a step may cover.
        Surface got(80, 64), solid(80, 64);
        for (Surface* s : {&got, &solid}) {
            gr_SetColor(&s->gc, kBlack);
            if (c.cut)
                gr_SetClipBox(&s->gc, 8, 6, 70, 55);
            gr_SetAbsPenPos(&s->gc, c.x0, c.y0);
        }
        gr_SetPatternType(&got.gc, c.slot);
        gr_SetPatternIndex(&got.gc, c.index);
        gr_SetPatternStatus(&got.gc, GR_PATTERN_ON);
        got.gc.u32PatternPhase = c.phase;
        gr_DrawAbsLine(&got.gc, c.x1, c.y1);
        gr_DrawAbsLine(&solid.gc, c.x1, c.y1);
        // Step i of the line is its pixel i along the major axis; it shows when the
        // pattern's bit at phase (start + i) mod 2^32 is set.
        const GR_SET* set = sets[c.slot - 44];
        // Length in bits: 64 for slot 44 and 8 for slot 45. Both are powers of two, so taking the
        // wrapped U32 phase modulo len carries the sequence on across the wrap.
        const U32 len = (U32)(set->nWidth * set->nHeight);
        const bool xMajor = std::abs(c.x1 - c.x0) >= std::abs(c.y1 - c.y0);
        const SINT major = xMajor ? std::abs(c.x1 - c.x0) : std::abs(c.y1 - c.y0);
        for (SINT i = 0; i <= major; i++) {
            // a is step i's coordinate on the major axis, counted from the start point towards the
            // end.
            const SINT a = (xMajor ? c.x0 : c.y0) + (xMajor ? (c.x1 > c.x0 ? i : -i) : (c.y1 > c.y0 ? i : -i));
            // For example, phase 0xFFFFFFFF at step 1 wraps to 0 in U32 and reads bit 0.
            const U32 k = (c.phase + (U32)i) % len;
            // Bit k is taken at column k mod width and row k / width of the item.
            const bool on = gr_bPatternBit(set, c.index, (SINT)(k % (U32)set->nWidth), (SINT)(k / (U32)set->nWidth));
            // Scans the whole minor axis at this major coordinate and checks every pixel the solid
            // line set there.
            for (SINT b = 0; b < (xMajor ? 64 : 80); b++) {
                const SINT x = xMajor ? a : b, y = xMajor ? b : a;
                // Pixels off the surface, or not drawn by the solid line, have no bit to check.
                if (x < 0 || x >= 80 || y < 0 || y >= 64 || solid.At(x, y) == kWhite)
                    continue;
                ASSERT_EQ(got.At(x, y), on ? solid.At(x, y) : kWhite)
                    << "slot " << c.slot << " index " << c.index << " phase " << c.phase << " step " << i;
            }
        }
        // The phase advances by the whole major length even when clipping cuts the line.
        EXPECT_EQ(got.gc.u32PatternPhase, c.phase + (U32)major);
    }
}

// A line whose dots all lie inside the clip box is walked without clipping; cut by a
// smaller box, the same line takes the clipped walk. Both must plot the same pixels
// where the smaller box lets them, with every tool, mode and pattern.
TEST(RasterContext, LinesInsideTheClipBoxMatchTheClippedWalk)
{
    // Slot 43 is registered again here with kDash: two 4 x 4 items.
    ASSERT_EQ(gr_InitPattern(kDash, 43, 4, 4, 4, 2), GR_SUCCESS);
    // A background that is not white, so the AND, OR and XOR modes have bits to combine with.
    constexpr COLOR kGround = 0x5A5A;
    std::mt19937 rng(621);
    std::uniform_int_distribution<int> coord(6, 73), pick(0, 63);
    for (int i = 0; i < 600; i++) {
        // tool alternates, size runs from 1 to 5 every two cases, mode changes every ten and
        // pattern every forty, where -1 means off; for example i = 45 gives tool 1, size 3, mode 0
        // and pattern 0.
        const SINT tool = i % 2, size = 1 + (i / 2) % 5, mode = (i / 10) % 4, pattern = (i / 40) % 3 - 1;
        // y runs from -4 to 63, so some lines and brush squares reach below the surface.
        const SINT x0 = coord(rng), y0 = coord(rng) - 10, x1 = coord(rng), y1 = coord(rng) - 10;
        const GL_BOX cut = {(SINT)pick(rng), (SINT)pick(rng), 16 + pick(rng), pick(rng)};
        Surface whole(80, 64), part(80, 64);
        for (Surface* s : {&whole, &part}) {
            // Only the surface is filled, so the guards keep kWhite and GuardsIntact still works.
            std::fill(s->mem.begin() + Surface::kGuard, s->mem.end() - Surface::kGuard, kGround);
            gr_SetColor(&s->gc, GR_DIRECT_COLOR | 0x1234);
            gr_SetGMode(&s->gc, mode);
            gr_SetDrawingTool(&s->gc, tool);
            gr_SetPixelSize(&s->gc, size);
            gr_SetPatternType(&s->gc, 43);
            if (pattern >= 0) {
                gr_SetPatternIndex(&s->gc, pattern);
                gr_SetPatternStatus(&s->gc, GR_PATTERN_ON);
            }
            // Each case starts at a different phase, so the dashes fall differently each time.
            s->gc.u32PatternPhase = (U32)i * 3;
            gr_SetAbsPenPos(&s->gc, x0, y0);
        }
        if (gr_SetClipBox(&part.gc, std::min(cut.xmin, cut.xmax), std::min(cut.ymin, cut.ymax),
                          std::max(cut.xmin, cut.xmax), std::max(cut.ymin, cut.ymax)) != GR_SUCCESS)
            continue;
        // Both draws must give the same answer, whether the line is walked with clipping or
        // without.
        ASSERT_EQ(gr_DrawAbsLine(&whole.gc, x1, y1), gr_DrawAbsLine(&part.gc, x1, y1));
        // The box is read back from the context rather than from cut, so the check uses the box
        // the context holds.
        const GL_BOX b = part.gc.sClip;
        for (SINT y = 0; y < 64; y++)
            for (SINT x = 0; x < 80; x++) {
                const bool in = x >= b.xmin && x <= b.xmax && y >= b.ymin && y <= b.ymax;
                ASSERT_EQ(part.At(x, y), in ? whole.At(x, y) : kGround)
                    << i << ": (" << x0 << "," << y0 << ")-(" << x1 << "," << y1 << ") at " << x << "," << y;
            }
        // The phase must end the same whether or not the box cut the line.
        ASSERT_EQ(part.gc.u32PatternPhase, whole.gc.u32PatternPhase);
        ASSERT_TRUE(part.GuardsIntact() && whole.GuardsIntact());
    }
}

TEST(RasterContext, UnknownPatternIsAnErrorAndDrawsNothing)
{
    Surface s(8, 2);
    gr_SetColor(&s.gc, kBlack);
    gr_SetPatternStatus(&s.gc, GR_PATTERN_ON);
    // Slot 41 is not registered at this point, so the line is refused with GR_ERR_SLOT.
    gr_SetPatternType(&s.gc, 41); // never registered
    gr_SetAbsPenPos(&s.gc, 0, 0);
    EXPECT_EQ(gr_DrawAbsLine(&s.gc, 7, 0), GR_ERR_SLOT);
    ASSERT_EQ(gr_InitPattern(kDash, 41, 4, 4, 4, 2), GR_SUCCESS);
    // Slot 41 now holds two items, so index 2 is out of range.
    gr_SetPatternIndex(&s.gc, 2);
    EXPECT_EQ(gr_DrawAbsLine(&s.gc, 7, 0), GR_ERR_INDEX);
    // Neither refused call drew anything.
    EXPECT_EQ(s.Picture(), Rows({"........", "........"}));
    // The solid index draws even with the pattern on.
    gr_SetPatternIndex(&s.gc, GR_PATTERN_SOLID);
    EXPECT_EQ(gr_DrawAbsLine(&s.gc, 7, 1), GR_SUCCESS);
}

TEST(RasterContext, BrushSquaresGrowRightAndUp)
{
    struct Case {
        SINT size;
        std::string picture;
    };
    // The square covers offsets from -((size - 1) / 2) to size / 2 on each axis: size 2 adds the
    // pixel to the right and the one above, size 4 covers x and y from 1 to 4.
    const Case cases[] = {
        {1, Rows({".....", ".....", "..#..", ".....", "....."})},
        {2, Rows({".....", "..##.", "..##.", ".....", "....."})},
        {3, Rows({".....", ".###.", ".###.", ".###.", "....."})},
        {4, Rows({".####", ".####", ".####", ".####", "....."})},
        {5, Rows({"#####", "#####", "#####", "#####", "#####"})},
    };
    for (const Case& c : cases) {
        Surface s(5, 5);
        gr_SetColor(&s.gc, kBlack);
        gr_SetDrawingTool(&s.gc, BRUSH);
        ASSERT_EQ(gr_SetPixelSize(&s.gc, c.size), GR_SUCCESS);
        gr_SetAbsPenPos(&s.gc, 2, 2);
        // A line of no length still puts one brush square at the pen.
        gr_DrawAbsLine(&s.gc, 2, 2);
        EXPECT_EQ(s.Picture(), c.picture) << "size " << c.size;
    }
    Surface s(5, 5);
    // The drawing tool is left at its initial value here, and the size has no effect on it.
    gr_SetPixelSize(&s.gc, 3); // the pen stays one pixel wide whatever the size
    gr_SetColor(&s.gc, kBlack);
    gr_SetAbsPenPos(&s.gc, 2, 2);
    gr_DrawAbsLine(&s.gc, 2, 2);
    EXPECT_EQ(s.Picture(), cases[0].picture);
}

TEST(RasterContext, ThickLinesAtTheClipEdgeKeepInside)
{
    Surface s(6, 6);
    // Only x and y from 1 to 4 may be drawn.
    ASSERT_EQ(gr_SetClipBox(&s.gc, 1, 1, 4, 4), GR_SUCCESS);
    gr_SetColor(&s.gc, kBlack);
    gr_SetDrawingTool(&s.gc, BRUSH);
    gr_SetPixelSize(&s.gc, 3);
    gr_SetAbsPenPos(&s.gc, -3, 0);
    // A size 3 square spans rows -1 to 1; only row 1, for x from 1 to 4, lies in the box.
    gr_DrawAbsLine(&s.gc, 9, 0); // the square's top row reaches row 1
    EXPECT_EQ(s.Picture(), Rows({"......", "......", "......", "......", ".####.", "......"}));
}

// Slot 0 records which hook ran, 255 or 254; the other slots hold the arguments, cast to ERRORCODE
// and cast back to SINT by the test.
ERRORCODE g_lastHook[6];
int g_hookCalls = 0;
// Records the line's start and end as passed in, counts the call and reports success.
ERRORCODE Undulated(GR_CONTEXT*, SINT x0, SINT y0, SINT x1, SINT y1)
{
    g_hookCalls++;
    g_lastHook[0] = 255, g_lastHook[1] = (ERRORCODE)x0, g_lastHook[2] = (ERRORCODE)y0;
    g_lastHook[3] = (ERRORCODE)x1, g_lastHook[4] = (ERRORCODE)y1;
    return GR_SUCCESS;
}
// Records only x0 and the gaps flag, and returns a status that is not GR_SUCCESS so the test can
// see it passed back.
ERRORCODE Cross(GR_CONTEXT*, SINT x0, SINT, SINT, SINT, BOOL gaps)
{
    g_hookCalls++;
    g_lastHook[0] = 254, g_lastHook[1] = (ERRORCODE)x0, g_lastHook[5] = (ERRORCODE)gaps;
    return 0x10000401u;
}

TEST(RasterContext, SlotZeroLineStylesGoToTheEngineHooks)
{
    // The hooks are set for all contexts, not for one, so the test removes them at the end to keep
    // later tests plain.
    gr_SetPatternLineHooks(Undulated, Cross);
    Surface s(8, 8);
    gr_SetPatternType(&s.gc, 0);
    gr_SetPatternIndex(&s.gc, GR_PATTERN_UNDULATED);
    gr_SetAbsPenPos(&s.gc, 1, 2);
    // With the pattern off, the undulated index draws a plain line and no hook runs.
    gr_DrawAbsLine(&s.gc, 6, 5); // pattern off: a plain line
    EXPECT_EQ(g_hookCalls, 0);
    gr_SetPatternStatus(&s.gc, GR_PATTERN_ON);
    gr_SetAbsPenPos(&s.gc, 1, 2);
    EXPECT_EQ(gr_DrawAbsLine(&s.gc, 6, 5), GR_SUCCESS);
    EXPECT_EQ(g_hookCalls, 1);
    EXPECT_EQ(g_lastHook[0], 255u);
    // The hook gets the pen position (1, 2) as its start and (6, 5) as its end.
    EXPECT_EQ((SINT)g_lastHook[1], 1);
    EXPECT_EQ((SINT)g_lastHook[4], 5);
    // The pen still moves to the end point after a hooked line.
    EXPECT_EQ(s.gc.nPenX, 6);
    gr_SetPatternIndex(&s.gc, GR_PATTERN_CROSS);
    // The relative line from (6, 5) by (-6, 0) goes to the cross hook, which gets x0 = 6.
    EXPECT_EQ(gr_DrawRelLine(&s.gc, -6, 0), 0x10000401u); // the hook's status comes back
    EXPECT_EQ(g_lastHook[0], 254u);
    EXPECT_EQ((SINT)g_lastHook[1], 6);
    EXPECT_EQ(g_lastHook[5], (ERRORCODE)TRUE);
    gr_SetPatternLineHooks(nullptr, nullptr);
}

// The documented line, plotted the plain way: each Bresenham step's brush square, pixel by
// pixel, kept to the clip box and combined by the mode.
void PlainLine(Surface& s, SINT x0, SINT y0, SINT x1, SINT y1, SINT tool, SINT size, SINT mode, COLOR c)
{
    // Works in S64, so neither the differences nor 2 * i * minor can overflow.
    const S64 dx = x1 - x0, dy = y1 - y0, adx = std::llabs(dx), ady = std::llabs(dy);
    const bool xMajor = adx >= ady;
    const S64 major = xMajor ? adx : ady, minor = xMajor ? ady : adx;
    const S64 smaj = (xMajor ? dx : dy) < 0 ? -1 : 1, smin = (xMajor ? dy : dx) < 0 ? -1 : 1;
    // Pen offsets are 0..0, a single pixel; brush offsets match the square in
    // BrushSquaresGrowRightAndUp, for example -1 to 2 for size 4.
    const SINT lo = tool == BRUSH ? -((size - 1) / 2) : 0, hi = tool == BRUSH ? size / 2 : 0;
    const GL_BOX b = s.gc.sClip;
    for (S64 i = 0; i <= major; i++) {
        // Minor offset is i * minor / major rounded, halves up. For (0, 0) to (5, 3), steps 0 to 5
        // give 0, 1, 1, 2, 2, 3, the picture of the first test.
        const S64 q = major > 0 ? (2 * i * minor + major) / (2 * major) : 0;
        // The sign is applied after rounding, so a line and its mirror image round the same way.
        const S64 a = (xMajor ? x0 : y0) + smaj * i, m = (xMajor ? y0 : x0) + smin * q;
        const S64 x = xMajor ? a : m, y = xMajor ? m : a;
        for (S64 yy = y + lo; yy <= y + hi; yy++)
            for (S64 xx = x + lo; xx <= x + hi; xx++) {
                if (xx < b.xmin || xx > b.xmax || yy < b.ymin || yy > b.ymax)
                    continue;
                // Same addressing as Surface::At: y is turned into stored row h - 1 - y.
                COLOR& d = s.mem[Surface::kGuard + (size_t)(s.h - 1 - yy) * s.w + xx];
                // Any mode other than AND, OR and XOR writes the colour as it is.
                d = mode == GR_MODE_AND ? d & c : mode == GR_MODE_OR ? d | c : mode == GR_MODE_XOR ? d ^ c : c;
            }
    }
}

// Wide solid lines inside the clip box are written as runs of rows (two pixels wide and
// steep, as pixel pairs a step), the others square by square: every slope, width, mode and clip edge gives the pixels of the plain walk.
TEST(RasterContext, SolidLinesOfEveryWidthAreThePlainStepSquares)
{
    constexpr COLOR kGround = 0x5A5A, kInk = 0x1234;
    // Offsets from (20, 20): no length, the four axes, the diagonals, and shallow and steep slopes
    // in every octant; ends at 20 + 20 = 40 lie just off the 40-wide surface.
    const POINT ends[] = {{0, 0},  {9, 0},   {-9, 0},  {0, 9},   {0, -9},  {9, 9},   {-9, 9},
                          {9, -9}, {-9, -9}, {9, 2},   {2, 9},   {-9, 4},  {4, -9},  {-2, -9},
                          {9, 8},  {8, 9},   {-9, -1}, {1, -9},  {20, 3},  {-3, 20}, {13, -7},
                          {19, 11}, {-11, -19}, {17, 5}, {-16, 4}};
    // The whole surface, cuts through or near the start from each side, and a 3 x 3 box around the
    // start.
    const GL_BOX clips[] = {{0, 0, 39, 39}, {17, 0, 39, 39}, {0, 0, 21, 39}, {0, 18, 39, 39}, {0, 0, 39, 22},
                            {19, 19, 21, 21}};
    for (const GL_BOX& clip : clips)
        for (SINT size = 1; size <= 5; size++)
            for (SINT tool : {STD_PEN, BRUSH})
                for (SINT mode : {GR_MODE_COPY, GR_MODE_AND, GR_MODE_OR, GR_MODE_XOR})
                    for (const POINT& e : ends) {
                        Surface got(40, 40), want(40, 40);
                        for (Surface* s : {&got, &want}) {
                            std::fill(s->mem.begin() + Surface::kGuard, s->mem.end() - Surface::kGuard, kGround);
                            ASSERT_EQ(gr_SetClipBox(&s->gc, clip.xmin, clip.ymin, clip.xmax, clip.ymax), GR_SUCCESS);
                        }
                        gr_SetColor(&got.gc, GR_DIRECT_COLOR | kInk);
                        gr_SetGMode(&got.gc, mode);
                        gr_SetDrawingTool(&got.gc, tool);
                        gr_SetPixelSize(&got.gc, size);
                        gr_SetAbsPenPos(&got.gc, 20, 20);
                        gr_DrawAbsLine(&got.gc, 20 + e.x, 20 + e.y);
                        PlainLine(want, 20, 20, 20 + e.x, 20 + e.y, tool, size, mode, kInk);
                        // The whole of mem is compared, guards included, so a write outside the
                        // box or the surface also fails.
                        ASSERT_EQ(got.mem, want.mem) << "to " << e.x << "," << e.y << " size " << size << " tool "
                                                     << tool << " mode " << mode << " clip " << clip.xmin << ","
                                                     << clip.ymin << "-" << clip.xmax << "," << clip.ymax;
                    }
}

// A polyline in one call is the same as its lines one by one: pixels, pen, pattern phase
// and answer, with every pen, over dense one-pixel steps, repeats, long lines and points
// far off the surface.
TEST(RasterContext, PolylinesAreTheirLinesOneByOne)
{
    // Slot 44 is registered with kDash here, so index 1 in pens is its every-other-pixel item.
    ASSERT_EQ(gr_InitPattern(kDash, 44, 4, 4, 4, 2), GR_SUCCESS);
    // The hooks are needed for the pen on slot 0 with the cross index, and they count calls.
    gr_SetPatternLineHooks(Undulated, Cross);
    struct Pen {
        SINT mode, tool, size, type, index;
        bool patterned;
    };
    const Pen pens[] = {
        {GR_MODE_COPY, STD_PEN, 1, 44, 0, false}, {GR_MODE_COPY, BRUSH, 2, 44, 0, false},
        {GR_MODE_OR, BRUSH, 3, 44, 0, false},     {GR_MODE_AND, STD_PEN, 1, 44, 0, false},
        {GR_MODE_XOR, STD_PEN, 1, 44, 0, false},  {GR_MODE_XOR, BRUSH, 2, 44, 0, false},
        {GR_MODE_COPY, STD_PEN, 1, 44, 1, true},  {GR_MODE_XOR, BRUSH, 2, 44, 0, true},
        {GR_MODE_COPY, STD_PEN, 1, 0, GR_PATTERN_CROSS, true}, {GR_MODE_COPY, STD_PEN, 1, 45, 0, true}, // no such slot
    };
    std::mt19937 rng(62);
    std::vector<POINT> walk{{30, 20}};
    for (int i = 0; i < 400; i++) {
        // About one point in twenty jumps to a random place, partly off the surface; the rest move
        // by -1, 0 or 1 on each axis, so some points repeat the one before.
        std::uniform_int_distribution<int> step(-1, 1), jump(0, 19);
        const POINT& p = walk.back();
        if (jump(rng) == 0)
            walk.push_back(POINT{(S32)std::uniform_int_distribution<int>(-30, 90)(rng),
                                 (S32)std::uniform_int_distribution<int>(-30, 70)(rng)});
        else
            walk.push_back(POINT{p.x + step(rng), p.y + step(rng)});
    }
    // A point far off the surface, then a return inside.
    walk.push_back(POINT{2000000000, -2000000000});
    walk.push_back(POINT{10, 10});
    for (const Pen& p : pens) {
        Surface one(60, 40), all(60, 40);
        for (Surface* s : {&one, &all}) {
            s->UsePen(0x4321, p);
            gr_SetAbsPenPos(&s->gc, 5, 5);
        }
        g_hookCalls = 0;
        // Holds the answer of the last single line; the polyline must give that same answer.
        ERRORCODE last = GR_SUCCESS;
        for (const POINT& q : walk)
            last = gr_DrawAbsLine(&one.gc, q.x, q.y);
        // The one-by-one run's hook count is saved, so the polyline must call the hooks as often.
        const int hooked = g_hookCalls;
        g_hookCalls = 0;
        EXPECT_EQ(gr_DrawAbsPolyLine(&all.gc, walk.data(), (U32)walk.size()), last);
        EXPECT_EQ(g_hookCalls, hooked);
        EXPECT_EQ(all.mem, one.mem) << "mode " << p.mode << " tool " << p.tool << " size " << p.size;
        EXPECT_EQ(all.gc.u32PatternPhase, one.gc.u32PatternPhase);
        EXPECT_EQ(all.gc.nPenX, one.gc.nPenX);
        EXPECT_EQ(all.gc.nPenY, one.gc.nPenY);
    }
    gr_SetPatternLineHooks(nullptr, nullptr);
    Surface s(4, 4);
    // An empty polyline with a null array succeeds and draws nothing.
    EXPECT_EQ(gr_DrawAbsPolyLine(&s.gc, nullptr, 0), GR_SUCCESS);
}

// A line of no length to where the last line ended may be left out exactly
// when the context says so: the pictures and the pattern phase are the same.
TEST(RasterContext, RepeatedLineEndsAreLeftOutOnlyWhereNothingChanges)
{
    ASSERT_EQ(gr_InitPattern(kDash, 40, 4, 4, 4, 2), GR_SUCCESS);
    struct Pen {
        const char* what;
        SINT mode, tool, size, type, index;
        bool patterned, noOp;
    };
    // noOp is what gr_bRepeatedEndIsNoOp must answer for each pen. Under XOR, drawing the end
    // pixel again flips it back, so that pen cannot skip the line.
    const Pen pens[] = {
        {"solid copy", GR_MODE_COPY, STD_PEN, 1, 40, 0, false, true},
        {"brush of 3", GR_MODE_COPY, BRUSH, 3, 40, 0, false, true},
        {"dashed", GR_MODE_COPY, STD_PEN, 1, 40, 0, true, true},
        {"dashed brush", GR_MODE_COPY, BRUSH, 2, 40, 1, true, true},
        {"and", GR_MODE_AND, STD_PEN, 1, 40, 0, false, true},
        {"or", GR_MODE_OR, STD_PEN, 1, 40, 0, false, true},
        {"xor", GR_MODE_XOR, STD_PEN, 1, 40, 0, false, false},
        {"undulated", GR_MODE_COPY, STD_PEN, 1, 0, GR_PATTERN_UNDULATED, true, false},
        {"cross", GR_MODE_COPY, STD_PEN, 1, 0, GR_PATTERN_CROSS, true, false},
    };
    for (const Pen& p : pens) {
        for (SINT end = 0; end < 12; end++) {
            SCOPED_TRACE(std::string(p.what) + " to " + std::to_string(end));
            Surface a(16, 8), b(16, 8);
            for (Surface* s : {&a, &b}) {
                s->UsePen(0x00FF, p);
                gr_SetAbsPenPos(&s->gc, 1, 1);
                // Ends (2 + end, 1 + end / 3) give lengths 1 to 12, with the slope changing every
                // three cases.
                gr_DrawAbsLine(&s->gc, 2 + end, 1 + end / 3);
            }
            EXPECT_EQ(gr_bRepeatedEndIsNoOp(&a.gc) != FALSE, p.noOp);
            // Only a draws the zero-length line again; b is the picture without it.
            gr_DrawAbsLine(&a.gc, 2 + end, 1 + end / 3);
            // Where the context allows leaving the line out, drawing it must change neither pixels
            // nor phase.
            if (p.noOp) {
                EXPECT_EQ(a.mem, b.mem);
                EXPECT_EQ(a.gc.u32PatternPhase, b.gc.u32PatternPhase);
            }
        }
    }
    // A null context is never a no-op case.
    EXPECT_FALSE(gr_bRepeatedEndIsNoOp(nullptr));
}

TEST(RasterContext, RasterModesCombineWithTheSurface)
{
    Surface s(4, 1);
    // Each of the four pixels starts as 0x0F0F and is written once, each in a different mode.
    s.mem[Surface::kGuard + 0] = 0x0F0F;
    s.mem[Surface::kGuard + 1] = 0x0F0F;
    s.mem[Surface::kGuard + 2] = 0x0F0F;
    s.mem[Surface::kGuard + 3] = 0x0F0F;
    gr_SetColor(&s.gc, GR_DIRECT_COLOR | 0x00FF);
    const SINT modes[] = {GR_MODE_COPY, GR_MODE_AND, GR_MODE_OR, GR_MODE_XOR};
    // 0x0F0F with 0x00FF: copy gives 0x00FF, AND 0x000F, OR 0x0FFF, XOR 0x0FF0.
    const COLOR want[] = {0x00FF, 0x000F, 0x0FFF, 0x0FF0};
    for (SINT i = 0; i < 4; i++) {
        ASSERT_EQ(gr_SetGMode(&s.gc, modes[i]), GR_SUCCESS);
        gr_SetPixel(&s.gc, i, 0);
        EXPECT_EQ(s.At(i, 0), want[i]) << "mode " << modes[i];
    }
    // Only the four modes are accepted; the refused call leaves the last mode, XOR, in place.
    EXPECT_EQ(gr_SetGMode(&s.gc, 4), GR_ERR_ARGUMENT);
    EXPECT_EQ(s.gc.nMode, GR_MODE_XOR);
}

// Palette indices are looked up when drawing: a palette change shows at the next call.
TEST(RasterContext, PaletteColoursResolveAtDrawTime)
{
    COLOR palette[GR_PALETTE_SIZE] = {};
    palette[5] = 0x1234;
    ASSERT_EQ(gr_SetColorPalette(palette), GR_SUCCESS);
    Surface s(2, 1);
    ASSERT_EQ(gr_SetColor(&s.gc, 5), GR_SUCCESS);
    gr_SetPixel(&s.gc, 0, 0);
    palette[5] = 0x4321;
    gr_SetPixel(&s.gc, 1, 0);
    EXPECT_EQ(s.At(0, 0), 0x1234);
    EXPECT_EQ(s.At(1, 0), 0x4321);
    // Valid indices run from 0 to GR_PALETTE_SIZE - 1, and a direct colour must fit in 16 bits.
    EXPECT_EQ(gr_SetColor(&s.gc, GR_PALETTE_SIZE), GR_ERR_ARGUMENT);
    EXPECT_EQ(gr_SetColor(&s.gc, GR_DIRECT_COLOR | 0x10000), GR_ERR_ARGUMENT);
    // Neither refused call changed the colour held by the context.
    EXPECT_EQ(s.gc.wlColor, 5u);
    EXPECT_EQ(gr_SetColorPalette(nullptr), GR_ERR_ARGUMENT);
}

TEST(RasterContext, PenMovesReportOutsideTheClipBoxSoftly)
{
    Surface s(10, 10);
    gr_SetClipBox(&s.gc, 2, 2, 7, 7);
    // The box includes its edges, so the corner (2, 7) is inside.
    EXPECT_EQ(gr_SetAbsPenPos(&s.gc, 2, 7), GR_SUCCESS);
    EXPECT_EQ(gr_SetAbsPenPos(&s.gc, 1, 5), GR_OUTSIDE_CLIP);
    EXPECT_EQ(s.gc.nPenX, 1); // still moved
    // From (1, 5), a move of one to the right reaches (2, 5), on the box's edge.
    EXPECT_EQ(gr_SetRelPenPos(&s.gc, 1, 0), GR_SUCCESS);
    // From (2, 5) the move goes to (2, 8), above the box.
    EXPECT_EQ(gr_SetRelPenPos(&s.gc, 0, 3), GR_OUTSIDE_CLIP);
    EXPECT_FALSE(GR_bIsError(GR_OUTSIDE_CLIP));
    // The box lies wholly beyond the 10-wide surface, so it is refused and the old box is kept.
    EXPECT_EQ(gr_SetClipBox(&s.gc, 20, 0, 30, 5), GR_ERR_ARGUMENT); // nothing of it on the surface
    EXPECT_EQ(s.gc.sClip.xmin, 2);
}

TEST(RasterContext, ArcsFollowTheCircleAndEndThePenOnTheirEnd)
{
    Surface s(41, 41);
    gr_SetColor(&s.gc, kBlack);
    gr_SetAbsPenPos(&s.gc, 15, 18);
    // Start angle 0 puts the first point at (35, 20) and end angle pi / 2 at (20, 35), where the
    // pen ends.
    ASSERT_EQ(gr_DrawArc(&s.gc, 5, 2, 0.0, M_PI / 2, 15), GR_SUCCESS); // centre (20, 20)
    EXPECT_EQ(s.gc.nPenX, 20);
    EXPECT_EQ(s.gc.nPenY, 35);
    int drawn = 0;
    for (SINT y = 0; y < 41; y++)
        for (SINT x = 0; x < 41; x++)
            if (s.At(x, y) != kWhite) {
                drawn++;
                EXPECT_GE(x, 20);
                EXPECT_GE(y, 20);
                EXPECT_NEAR(std::hypot(x - 20, y - 20), 15.0, 1.0) << x << "," << y;
            }
    // A quarter circle of radius 15 is about 23.6 pixels long.
    EXPECT_GE(drawn, 20); // a quarter of 2 pi 15, give or take the diagonal steps
    // An end below the start goes round through 2 pi: 3/2 pi to 1/2 pi covers the right half.
    Surface r(41, 41);
    gr_SetColor(&r.gc, kBlack);
    gr_SetAbsPenPos(&r.gc, 20, 20);
    // 1.5 pi to 0.5 pi is taken as 1.5 pi to 2.5 pi, passing angle 0 at (35, 20) and not reaching
    // pi at (5, 20).
    gr_DrawArc(&r.gc, 0, 0, 1.5 * M_PI, 0.5 * M_PI, 15);
    EXPECT_NE(r.At(35, 20), kWhite);
    EXPECT_EQ(r.At(5, 20), kWhite);
    // A NaN angle and a negative radius are both refused.
    EXPECT_EQ(gr_DrawArc(&r.gc, 0, 0, 0, NAN, 5), GR_ERR_ARGUMENT);
    EXPECT_EQ(gr_DrawArc(&r.gc, 0, 0, 0, 1, -1), GR_ERR_ARGUMENT);
}

// Arcs as chords between points each taken from its own sine and cosine: the pixels, pen,
// pattern phase and answer every arc must reproduce.
ERRORCODE ChordArc(GR_CONTEXT* gc, SINT dx, SINT dy, double dStart, double dEnd, SINT nRadius)
{
    // The reference arc: chords between rounded points on the circle, drawn with gr_DrawAbsLine so
    // that clipping, pattern and mode apply as they do for lines.
    const double twoPi = 2 * M_PI;
    // The end is raised by whole turns until it is not below the start; for example 1.5 pi to 0.5
    // pi becomes 1.5 pi to 2.5 pi.
    if (dEnd < dStart)
        dEnd += twoPi * std::ceil((dStart - dEnd) / twoPi);
    // Sweeps longer than one turn are cut to one full circle.
    const double sweep = std::min(dEnd - dStart, twoPi);
    // The centre is the pen position plus the offset, taken before the pen moves to the arc's
    // start.
    const double cx = (double)gc->nPenX + dx, cy = (double)gc->nPenY + dy;
    // About one chord per pixel of arc length, at least 1 and at most 8192; radius 15 over pi / 2
    // gives ceil(23.56) = 24.
    const S64 n = std::clamp<S64>((S64)std::ceil(sweep * nRadius), 1, 8192);
    // Rounds each point to the nearest pixel and clamps it to plus or minus 2^30, the range kept
    // for the pen.
    auto at = [&](double a, SINT* px, SINT* py) {
        *px = (SINT)std::clamp<S64>(std::llround(cx + nRadius * std::cos(a)), -(1 << 30), 1 << 30);
        *py = (SINT)std::clamp<S64>(std::llround(cy + nRadius * std::sin(a)), -(1 << 30), 1 << 30);
    };
    SINT x, y;
    at(dStart, &x, &y);
    // The arc's first point is only a pen move; it is drawn as the start of the first chord.
    gr_SetAbsPenPos(gc, x, y);
    ERRORCODE e = GR_SUCCESS;
    // Stops after the first error; GR_OUTSIDE_CLIP is not an error, so clipped chords go on.
    for (S64 k = 1; k <= n && !GR_bIsError(e); k++) {
        at(dStart + sweep * (double)k / (double)n, &x, &y);
        // Chords that would end where the pen already is are left out, except for an arc of a
        // single chord, which is always drawn.
        if (x != gc->nPenX || y != gc->nPenY || n == 1)
            e = gr_DrawAbsLine(gc, x, y);
    }
    return e;
}

TEST(RasterContext, ArcsMatchChordsFromSineAndCosineWhereverTheyFall)
{
    ASSERT_EQ(gr_InitPattern(kDash, 42, 4, 4, 4, 2), GR_SUCCESS);
    struct Style {
        SINT tool, size, patternIndex, mode; // patternIndex < 0: pattern off
    };
    // Each style is tool, size, pattern index and mode; index 5 is past the two items in slot 42.
    const Style styles[] = {{0, 1, -1, GR_MODE_COPY}, {1, 2, -1, GR_MODE_COPY}, {1, 3, 0, GR_MODE_COPY},
                            {0, 1, 1, GR_MODE_COPY},  {1, 1, 5, GR_MODE_COPY},  {1, 2, -1, GR_MODE_XOR},
                            {0, 1, 0, GR_MODE_XOR},   {1, 2, 1, GR_MODE_AND},   {1, 4, -1, GR_MODE_OR}}; // 5: no such pattern
    std::mt19937 rng(62);
    std::uniform_int_distribution<int> centre(-150, 250), radius(0, 120), pick(0, 8);
    std::uniform_int_distribution<int> innerX(25, 60), innerY(28, 45), innerRadius(0, 20);
    std::uniform_real_distribution<double> angle(-8.0, 8.0), sliver(0.0, 0.3);
    for (int i = 0; i < 2500; i++) {
        const Style& st = styles[pick(rng)];
        // Large radii and angles now and then: the chord count caps and the angle's rounding grows.
        SINT r = i % 50 == 0 ? 3000 + radius(rng) : radius(rng);
        // One case in 37 adds 1e5 to both angles, so the rounding of large angles shows in sine
        // and cosine.
        const double big = i % 37 == 0 ? 1e5 : 0;
        double a0 = angle(rng) + big, a1 = angle(rng) + big;
        SINT px = centre(rng), py = centre(rng);
        // Centre x is px + 7, from 32 to 67, and centre y is py - 3, from 25 to 42; with a radius
        // of at most 20, every point lies inside the box from (5, 3) to (90, 70).
        if (i >= 1500) {
            // Wholly inside the clip box, where solid arcs plot their points' dots
            // straight; now and then a sliver whose points may all fall on the first.
            px = innerX(rng);
            py = innerY(rng);
            r = innerRadius(rng);
            // Every fourth of these arcs sweeps at most 0.3 radians.
            if (i % 4 == 0)
                a1 = a0 + sliver(rng);
        }
        Surface want(100, 80), got(100, 80);
        for (Surface* s : {&want, &got}) {
            gr_SetClipBox(&s->gc, 5, 3, 90, 70);
            // Non-copy modes draw 0x1234 on the white surface, so the combined values differ from
            // a copy.
            gr_SetColor(&s->gc, st.mode == GR_MODE_COPY ? kBlack : GR_DIRECT_COLOR | 0x1234);
            gr_SetGMode(&s->gc, st.mode);
            gr_SetDrawingTool(&s->gc, st.tool);
            gr_SetPixelSize(&s->gc, st.size);
            gr_SetPatternType(&s->gc, 42);
            if (st.patternIndex >= 0) {
                gr_SetPatternIndex(&s->gc, st.patternIndex);
                gr_SetPatternStatus(&s->gc, GR_PATTERN_ON);
            }
            // Each case starts at its own phase, so dashes start at different points along the
            // arc.
            s->gc.u32PatternPhase = (U32)i;
            gr_SetAbsPenPos(&s->gc, px, py);
        }
        const ERRORCODE eWant = ChordArc(&want.gc, 7, -3, a0, a1, r);
        const ERRORCODE eGot = gr_DrawArc(&got.gc, 7, -3, a0, a1, r);
        ASSERT_EQ(eGot, eWant) << i;
        ASSERT_EQ(got.Picture(), want.Picture()) << i << ": r " << r << " from " << a0 << " to " << a1;
        // Picture only tells white from other pixels; comparing mem also checks the combined
        // colour values and the guards.
        ASSERT_TRUE(got.mem == want.mem) << i << ": mode " << st.mode;
        ASSERT_EQ(got.gc.nPenX, want.gc.nPenX) << i;
        ASSERT_EQ(got.gc.nPenY, want.gc.nPenY) << i;
        ASSERT_EQ(got.gc.u32PatternPhase, want.gc.u32PatternPhase) << i;
        ASSERT_TRUE(got.GuardsIntact());
    }
}

TEST(RasterContext, RectanglesAreFilledFromTheLowerLeftAndClipped)
{
    Surface s(6, 4);
    gr_SetColor(&s.gc, kBlack);
    gr_SetClipBox(&s.gc, 0, 0, 4, 3);
    // Arguments are the lower-left corner, then width and height: this fills x from 3 to 4 (cut at
    // xmax 4) in rows 1 and 2.
    EXPECT_EQ(gr_DrawRectangle(&s.gc, 3, 1, 10, 2), GR_SUCCESS);
    // Covers x and y from -5 to 0, of which only (0, 0) lies in the box.
    EXPECT_EQ(gr_DrawRectangle(&s.gc, -5, -5, 6, 6), GR_SUCCESS);
    // Zero width draws nothing and is not an error, while a negative width is refused.
    EXPECT_EQ(gr_DrawRectangle(&s.gc, 2, 2, 0, 3), GR_SUCCESS); // nothing
    EXPECT_EQ(gr_DrawRectangle(&s.gc, 2, 2, -1, 3), GR_ERR_ARGUMENT);
    // A rectangle wholly off the surface still succeeds and draws nothing.
    EXPECT_EQ(gr_DrawRectangle(&s.gc, 2000000000, 2000000000, 2000000000, 2000000000), GR_SUCCESS);
    EXPECT_EQ(s.Picture(), Rows({"......", "...##.", "...##.", "#....."}));
    EXPECT_TRUE(s.GuardsIntact());
}

TEST(RasterContext, SinglePixelsStayOnTheSurface)
{
    Surface s(4, 3);
    gr_SetColor(&s.gc, kBlack);
    // The box is the two pixels (1, 1) and (2, 1).
    gr_SetClipBox(&s.gc, 1, 1, 2, 1);
    // Draws at (0, 0) even though that pixel is outside the clip box.
    EXPECT_EQ(gf_PutPixel(&s.gc, 0, 0), GR_SUCCESS); // outside the clip box, on the surface
    // Pixels off the 4 x 3 surface are reported as GR_OUTSIDE_CLIP and not drawn.
    EXPECT_EQ(gr_SetPixel(&s.gc, 4, 0), GR_OUTSIDE_CLIP);
    EXPECT_EQ(gr_SetPixel(&s.gc, -1, 2), GR_OUTSIDE_CLIP);
    // (3, 2) is on the surface but outside the box, so this call keeps to the clip box.
    EXPECT_EQ(gr_PutStraightPoint(&s.gc, 3, 2), GR_OUTSIDE_CLIP);
    EXPECT_EQ(gr_PutStraightPoint(&s.gc, 2, 1), GR_SUCCESS);
    EXPECT_EQ(s.Picture(), Rows({"....", "..#.", "#..."}));
    EXPECT_TRUE(s.GuardsIntact());
    EXPECT_EQ(s.gc.sClip.xmax, 2); // the surface pixels leave the clip box as it was
}

TEST(RasterContext, EveryCallRefusesANullContext)
{
    // Each call takes the context as its only varying argument; the other arguments are chosen to
    // be valid.
    const std::vector<std::function<ERRORCODE(GR_CONTEXT*)>> calls = {
        [](GR_CONTEXT* g) { return gr_SetClipBox(g, 0, 0, 1, 1); },
        [](GR_CONTEXT* g) { return gr_SetColor(g, 0); },
        [](GR_CONTEXT* g) { return gr_SetGMode(g, 0); },
        [](GR_CONTEXT* g) { return gr_SetDrawingTool(g, 0); },
        [](GR_CONTEXT* g) { return gr_SetPixelSize(g, 1); },
        [](GR_CONTEXT* g) { return gr_SetPatternType(g, 0); },
        [](GR_CONTEXT* g) { return gr_SetPatternIndex(g, 0); },
        [](GR_CONTEXT* g) { return gr_SetPatternStatus(g, 0); },
        [](GR_CONTEXT* g) { return gr_ResetPattern(g); },
        [](GR_CONTEXT* g) { return gr_SetTranspAttr(g, 0, 0); },
        [](GR_CONTEXT* g) { return gr_SetAbsPenPos(g, 0, 0); },
        [](GR_CONTEXT* g) { return gr_SetRelPenPos(g, 0, 0); },
        [](GR_CONTEXT* g) { return gr_DrawAbsLine(g, 0, 0); },
        [](GR_CONTEXT* g) { return gr_DrawRelLine(g, 0, 0); },
        [](GR_CONTEXT* g) {
            const POINT p{0, 0};
            return gr_DrawAbsPolyLine(g, &p, 1);
        },
        [](GR_CONTEXT* g) { return gr_SmartDrawLine(g, 1, 0, 0, 1, 1); },
        [](GR_CONTEXT* g) { return gr_DrawArc(g, 0, 0, 0, 1, 3); },
        [](GR_CONTEXT* g) { return gr_DrawRectangle(g, 0, 0, 1, 1); },
        [](GR_CONTEXT* g) { return gf_PutPixel(g, 0, 0); },
        [](GR_CONTEXT* g) { return gr_SetPixel(g, 0, 0); },
        [](GR_CONTEXT* g) { return gr_PutStraightPoint(g, 0, 0); },
    };
    // A zeroed context that never went through gr_InitGC must be refused just as a null one is.
    GR_CONTEXT blank{};
    for (size_t i = 0; i < calls.size(); i++) {
        EXPECT_EQ(calls[i](nullptr), GR_ERR_CONTEXT) << "call " << i;
        EXPECT_EQ(calls[i](&blank), GR_ERR_CONTEXT) << "call " << i;
    }
    EXPECT_EQ(gr_InitGC(nullptr, 4, 4, &blank), GR_ERR_CONTEXT);
    COLOR px[4];
    // Zero width, negative height and null memory are each refused.
    EXPECT_EQ(gr_InitGC(&blank, 0, 4, px), GR_ERR_ARGUMENT);
    EXPECT_EQ(gr_InitGC(&blank, 4, -1, px), GR_ERR_ARGUMENT);
    EXPECT_EQ(gr_InitGC(&blank, 4, 4, nullptr), GR_ERR_ARGUMENT);
}

TEST(RasterContext, SmartLinesLeaveThePenAndTakeOnlyModeOne)
{
    Surface s(5, 2);
    gr_SetColor(&s.gc, kBlack);
    gr_SetAbsPenPos(&s.gc, 4, 1);
    // The first argument must be 1; the line from (0, 0) to (3, 0) is drawn and the pen stays at
    // (4, 1).
    EXPECT_EQ(gr_SmartDrawLine(&s.gc, 1, 0, 0, 3, 0), GR_SUCCESS);
    // The refused call draws nothing: row 1 stays empty.
    EXPECT_EQ(gr_SmartDrawLine(&s.gc, 0, 0, 1, 3, 1), GR_ERR_ARGUMENT);
    EXPECT_EQ(s.Picture(), Rows({".....", "####."}));
    EXPECT_EQ(s.gc.nPenX, 4);
    EXPECT_EQ(s.gc.nPenY, 1);
}

} // namespace
