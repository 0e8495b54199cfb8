/*
 * Tests each drawing routine on small canvases: a test draws onto a Canvas, asks it for the set of
 * pixels that changed and compares that set of logical (x, y) pairs with pixels worked out by
 * hand. Clip rectangles are set per canvas, so the cases probe clipping, inclusive ends and
 * coordinates far off the bitmap as well as the shapes themselves. Logical y counts up from the
 * bitmap's last buffer row, which several tests check directly through the buffer or through
 * physical reads. The colour-table test restores the table it changes, since every later test
 * shares it.
 */
#include "gfx_canvas.h"
#include "graphics/g_arc.h"
#include "graphics/g_bmp.h"
#include "graphics/g_box.h"
#include "graphics/g_circle.h"
#include "graphics/g_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using gfxtest::Canvas;
using gfxtest::Pixels;

namespace {

// Black ink; the default Canvas background is not black, so every pixel drawn in it shows up in
// Changed.
constexpr COLOR INK = 0x0000;

// Draws one thin line with G_LINE_vDraw and returns the canvas's changed pixels.
Pixels Line(Canvas& c, POINT s, POINT e)
{
    G_LINE_vDraw(&c.bm, INK, &s, &e);
    return c.Changed();
}

TEST(Pixel, ClipEdgesAreInclusive)
{
    // The clip (2,1)-(7,5) is inclusive on every side: its four corners take a pixel, and one step
    // past any edge writes nothing.
    struct Case {
        int x, y;
        bool written;
    } cases[] = {{2, 1, true}, {7, 5, true}, {2, 5, true}, {7, 1, true},
                 {1, 1, false}, {2, 0, false}, {8, 5, false}, {7, 6, false}};
    for (const Case& k : cases) {
        Canvas c(10, 8);
        c.Clip(2, 1, 7, 5);
        G_PIXEL_vPut(&c.bm, k.x, k.y, INK);
        EXPECT_EQ(c.Changed().size(), k.written ? 1u : 0u) << k.x << "," << k.y;
        if (k.written) {
            EXPECT_EQ(c.At(k.x, k.y), INK);
        }
    }
}

TEST(Pixel, FullScreenBitmapFlipsY)
{
    BITMAP* b = G_BUFFERS_pCreateFullScreenBitmap();
    ASSERT_NE(b->pBuffer, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b->pBuffer) % 4, 0u);
    EXPECT_EQ(b->s32ClipRight, 799);
    EXPECT_EQ(b->s32ClipTop_full_screen, 479);
    COLOR* px = reinterpret_cast<COLOR*>(b->pBuffer);
    // Clears both corner pixels first, so the checks see only what the two puts wrote.
    px[800 * 479] = 0;
    px[0] = 0;
    G_PIXEL_vPut(b, 0, 0, 0x1234);
    G_PIXEL_vPut(b, 0, 479, 0x4321);
    // Logical (0,0) lands in the last buffer row and logical (0,479) in the first: y is flipped
    // against the buffer.
    EXPECT_EQ(px[800 * 479], 0x1234);
    EXPECT_EQ(px[0], 0x4321);
    // Physical row 479 is the last buffer row, so the physical read returns what logical (0,0) put
    // there.
    EXPECT_EQ(G_PIXEL_colorGetPhysicalPixel(b, 0, 479), 0x1234);
    G_BUFFERS_vFreeFullScreenBitmap(b);
}

TEST(Pixel, CreateBitmapRoundsStrideAndRowsUp)
{
    BITMAP* b = G_BUFFERS_pCreateBitmap(5, 3, nullptr, nullptr);
    // A 5 x 3 request rounds the stride and the row count up to even numbers, 6 and 4, while the
    // clip keeps the size that was asked for.
    EXPECT_EQ(b->__u32PixelWidthOfBuffer, 6u);
    EXPECT_EQ(b->__u32PixelHeightOfBuffer, 4u);
    EXPECT_EQ(b->s32ClipRight, 4);
    EXPECT_EQ(b->s32ClipTop, 2);
    EXPECT_EQ(b->pixels_high_full_screen, 3);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b->pBuffer) % 4, 0u);
    G_BMP_vSet(b, 0xABCD); // the whole 6 x 4 block, padding included
    // All 6 x 4 = 24 pixels are set, padding included.
    for (int i = 0; i < 24; i++)
        EXPECT_EQ(reinterpret_cast<COLOR*>(b->pBuffer)[i], 0xABCD);
    G_BUFFERS_vFreeBitmap(b);

    BITMAP* h = G_BUFFERS_pCreateFullScreenBitmapHeader();
    // The header has no pixel buffer of its own but still describes a full 800-pixel stride.
    EXPECT_EQ(h->pBuffer, nullptr);
    EXPECT_EQ(h->__u32PixelWidthOfBuffer, 800u);
    G_BUFFERS_vFreeFullScreenBitmapHeader(h);
}

TEST(Pixel, PaneHeaderStillFlipsWithFullHeight)
{
    Canvas c(10, 8);
    BITMAP pane = c.bm;
    // The pane's clip and height cover only logical rows 4 to 7, but the buffer is still 8 rows
    // high.
    pane.s32ClipBottom = 4;
    pane.s32ClipTop = 7;
    pane.pixels_high = 4;
    G_PIXEL_vPut(&pane, 3, 5, INK);
    G_PIXEL_vPut(&pane, 3, 3, INK); // below the pane
    EXPECT_EQ(c.Changed(), (Pixels{{3, 5}}));
    // The flip uses the full buffer height of 8: logical y 5 is buffer row 8 - 5 - 1 = 2, not a
    // row counted within the pane.
    EXPECT_EQ(reinterpret_cast<COLOR*>(c.bm.pBuffer)[3 + 10 * (8 - 5 - 1)], INK);
}

TEST(Pixel, AlphaKeepsThatMuchOfTheOldPixel)
{
    // Alpha 0 gives the source colour; alpha 255 of black over white gives 0xF7DE, near the old
    // white but not equal to it; 128 mixes red over blue.
    struct Case {
        COLOR src, old;
        U8 alpha;
        COLOR expected;
    } cases[] = {{0x0000, 0xFFFF, 255, 0xF7DE}, {0x1234, 0xFFFF, 0, 0x1234}, {0xF800, 0x001F, 128, 0x780F},
                 {0xFFFF, 0x0000, 1, 0xF7DE}};
    for (const Case& k : cases) {
        Canvas c(4, 4, k.old);
        G_PIXEL_vPutAlpha(&c.bm, 1, 1, k.src, k.alpha);
        // Column 9 is outside the 4-wide canvas and must be ignored.
        G_PIXEL_vPutAlpha(&c.bm, 9, 1, k.src, k.alpha);
        EXPECT_EQ(c.At(1, 1), k.expected) << std::hex << k.src << " a=" << (int)k.alpha;
        // A blend that comes out equal to the old pixel leaves the canvas unchanged.
        EXPECT_EQ(c.Changed().size(), k.expected == k.old ? 0u : 1u);
    }
}

TEST(ColorTable, StartsWithTheSystemPaletteAndSwitches)
{
    COLOR saved[256];
    // The whole table is saved here and restored at the end, because the table is global.
    COLOR_vFetchColorTableSection(0, 256, saved);
    EXPECT_EQ(gCOLOR_pcolColorTable[0], 0xFFFF);
    EXPECT_EQ(gCOLOR_pcolColorTable[35], 0xFFFF);
    EXPECT_EQ(gCOLOR_pcolColorTable[64], 0xFDC4);
    EXPECT_EQ(gCOLOR_pcolColorTable[166], 0x2308);
    EXPECT_EQ(gCOLOR_pcolColorTable[240], 0xFF12);
    EXPECT_EQ(gCOLOR_pcolColorTable[241], 0xFDC4);
    EXPECT_EQ(gCOLOR_pcolColorTable[255], 0xFFFF);
    COLOR_vSetPOSPalette();
    COLOR_vSetStandardPalette();
    // Switching to the POS palette and back restores the standard entries.
    EXPECT_EQ(gCOLOR_pcolColorTable[166], 0x2308);

    COLOR night[3] = {1, 2, 3};
    COLOR_vSetColorTableSection(96, 3, night);
    COLOR_vCopyColorTableSection(96, 97, 3); // ascending: the first value spreads
    COLOR back[4];
    COLOR_vFetchColorTableSection(96, 4, back);
    // Copying 96..98 onto 97..99 in ascending order copies each freshly written value again, so
    // all four entries end up with entry 96's value.
    EXPECT_EQ(back[0], 1);
    EXPECT_EQ(back[1], 1);
    EXPECT_EQ(back[2], 1);
    EXPECT_EQ(back[3], 1);
    COLOR_vSetColorTableSection(0, 256, saved);
}

TEST(Line, StraightLinesAreCutToTheClipRectangle)
{
    struct Case {
        POINT s, e;
        Pixels expected;
    } cases[] = {
        {{5, 5}, {5, 5}, {{5, 5}}},
        {{1, 0}, {1, 15}, {}},
        {{2, 0}, {2, 15}, {{2, 3}, {2, 4}, {2, 5}, {2, 6}, {2, 7}, {2, 8}, {2, 9}, {2, 10}}},
        {{4, 11}, {4, 14}, {}},
        {{-5, 5}, {1, 5}, {}},
        {{13, 6}, {40, 6}, {}},
        {{20, 3}, {10, 3}, {{10, 3}, {11, 3}, {12, 3}}},
        {{4, 8}, {4, -2000000000}, {{4, 3}, {4, 4}, {4, 5}, {4, 6}, {4, 7}, {4, 8}}},
    };
    for (const Case& k : cases) {
        Canvas c(16, 16);
        // Clip x 2..12, y 3..10: the vertical at x 1 and the horizontal from x 13 lie wholly
        // outside, the reversed run from 20 to 10 keeps only 10..12, and the end at y -2000000000
        // is cut to rows 3..8.
        c.Clip(2, 3, 12, 10);
        EXPECT_EQ(Line(c, k.s, k.e), k.expected) << k.s.x << "," << k.s.y << " " << k.e.x << "," << k.e.y;
    }
}

TEST(Line, HorizontalRunsAtEveryAlignment)
{
    // Every start column from 0 to 3 with every length from 1 to 23; each run must cover exactly
    // its two inclusive ends.
    for (int from = 0; from < 4; from++)
        for (int len = 1; len < 24; len++) {
            Canvas c(32, 3);
            Line(c, {from, 1}, {from + len - 1, 1});
            Pixels expected;
            for (int x = from; x < from + len && x < 32; x++)
                expected.insert({x, 1});
            ASSERT_EQ(c.Changed(), expected) << from << " " << len;
        }
}

TEST(Line, DiagonalIsTheSameEitherWay)
{
    // From (0,0) to (7,3): 8 steps along x, with y rising once every 2 of them.
    Pixels expected = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 3}, {7, 3}};
    Canvas a(10, 10), b(10, 10);
    EXPECT_EQ(Line(a, {0, 0}, {7, 3}), expected);
    EXPECT_EQ(Line(b, {7, 3}, {0, 0}), expected);
    // Every slope and direction: symmetric and one pixel per step of the major axis.
    for (int dx = -9; dx <= 9; dx++)
        for (int dy = -9; dy <= 9; dy++) {
            if (dx == 0 || dy == 0)
                continue;
            Canvas f(24, 24), r(24, 24);
            Pixels pf = Line(f, {11, 11}, {11 + dx, 11 + dy});
            Pixels pr = Line(r, {11 + dx, 11 + dy}, {11, 11});
            ASSERT_EQ(pf, pr) << dx << "," << dy;
            // One pixel per step of the major axis with both ends included: dx 5, dy -3 gives 6
            // pixels.
            ASSERT_EQ(pf.size(), (size_t)std::max(std::abs(dx), std::abs(dy)) + 1) << dx << "," << dy;
            ASSERT_TRUE(pf.count({11, 11}) && pf.count({11 + dx, 11 + dy}));
        }
}

TEST(Line, DiagonalPartlyOutsideDrawsOnlyItsInsidePixels)
{
    Canvas whole(40, 40), clipped(40, 40);
    clipped.Clip(5, 6, 20, 18);
    Pixels all = Line(whole, {-3, 1}, {33, 29});
    Pixels inside = Line(clipped, {-3, 1}, {33, 29});
    Pixels expected;
    // The clipped line must be exactly the unclipped raster filtered to the clip, so clipping may
    // not shift the line's pixels.
    for (auto p : all)
        if (p.first >= 5 && p.first <= 20 && p.second >= 6 && p.second <= 18)
            expected.insert(p);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(inside, expected);
}

TEST(Line, FarOffEndsDrawOnlyTheVisiblePart)
{
    Canvas c(64, 64);
    // The line y = x + 10 enters the 64 x 64 canvas at x 0 and leaves through the top at x 53, y
    // 63, which makes 54 pixels.
    Pixels got = Line(c, {-1000000, -999990}, {1000000, 1000010});
    Pixels expected;
    for (int x = 0; x < 54; x++)
        expected.insert({x, x + 10});
    EXPECT_EQ(got, expected);
    Canvas d(64, 64);
    // Both ends lie left of the canvas, so nothing is drawn although y spans the canvas.
    EXPECT_TRUE(Line(d, {-2000000000, -2000000000}, {-1000000000, 2000000000}).empty());
    Canvas e(64, 64);
    // A horizontal at y 5 spanning most of the 32-bit range covers all 64 columns.
    EXPECT_EQ(Line(e, {-2000000000, 5}, {2000000000, 5}).size(), 64u);
}

TEST(Line, ThickLinesSpanTheThicknessAcross)
{
    // A thick line is checked as copies of the thin line shifted across the minor axis: odd
    // thickness centres them, thickness 4 puts the extra copy on the negative side, and thickness
    // 0 draws nothing.
    struct Case {
        POINT s, e;
        U8 thickness;
        std::vector<int> offsets; // copies beside the centre line
        bool steep;
    } cases[] = {
        {{2, 10}, {12, 10}, 3, {-1, 0, 1}, false},
        {{2, 10}, {12, 10}, 4, {-2, -1, 0, 1}, false},
        {{10, 2}, {10, 12}, 3, {-1, 0, 1}, true},
        {{4, 4}, {14, 14}, 3, {-2, -1, 0, 1}, false}, // 45 degrees: n = trunc(3 / 0.7071) = 4
        {{2, 10}, {12, 10}, 1, {0}, false},
        {{2, 10}, {12, 10}, 0, {}, false},
    };
    for (const Case& k : cases) {
        Canvas got(24, 24), want(24, 24);
        POINT s = k.s, e = k.e;
        G_LINE_vDrawThick(&got.bm, INK, &s, &e, k.thickness);
        for (int o : k.offsets) {
            POINT a = k.s, b = k.e;
            (k.steep ? a.x : a.y) += o;
            (k.steep ? b.x : b.y) += o;
            G_LINE_vDraw(&want.bm, INK, &a, &b);
        }
        EXPECT_EQ(got.Changed(), want.Changed()) << (int)k.thickness;
    }
}

TEST(Line, PatternRepeatsFromTheStartPoint)
{
    Canvas c(40, 8);
    c.Clip(10, 0, 39, 7); // patterned lines use the full-screen clip
    POINT s = {0, 5}, e = {31, 5};
    G_LINE_vDrawPatterned(&c.bm, INK, &s, &e, 0xF0F0);
    Pixels expected;
    // Pattern 0xF0F0 reads as four pixels on and four off from the start point; x 0 to 9 are drawn
    // although they lie left of the clip.
    for (int x = 0; x < 32; x++)
        if ((x / 4) % 2 == 0)
            expected.insert({x, 5});
    EXPECT_EQ(c.Changed(), expected);

    Canvas r(40, 8);
    s = {31, 2};
    e = {0, 2};
    G_LINE_vDrawPatterned(&r.bm, INK, &s, &e, 0xF0F0);
    // Drawn from x 31 down, the pattern counts from 31: 31 is on, 27 off, 23 on.
    EXPECT_TRUE(r.Changed().count({31, 2}));
    EXPECT_FALSE(r.Changed().count({27, 2}));
    EXPECT_TRUE(r.Changed().count({23, 2}));

    Canvas d(40, 8);
    s = {0, 0};
    e = {5, 5};
    G_LINE_vDrawPatterned(&d.bm, INK, &s, &e, 0xFFFF);
    // A diagonal patterned line draws nothing.
    EXPECT_TRUE(d.Changed().empty());
    s = {3, 100};
    e = {3, -100};
    G_LINE_vDrawPatterned(&d.bm, INK, &s, &e, 0xFFFF);
    // A vertical from y 100 to -100 is cut to the canvas's 8 rows.
    EXPECT_EQ(d.Changed().size(), 8u);
}

TEST(Line, AlphaBlendsStraightLinesOnly)
{
    Canvas c(10, 10);
    POINT s = {1, 1}, e = {8, 1};
    G_LINE_vDrawAlpha(&c.bm, 0x0000, &s, &e, 255);
    // The straight line is blended at alpha 255, giving the same 0xF7DE as a single blended pixel.
    EXPECT_EQ(c.At(1, 1), 0xF7DE);
    EXPECT_EQ(c.At(8, 1), 0xF7DE);
    s = {1, 3};
    e = {6, 8};
    G_LINE_vDrawAlpha(&c.bm, 0x0000, &s, &e, 255);
    // The diagonal ignores alpha and is drawn in solid ink.
    EXPECT_EQ(c.At(1, 3), 0x0000);
    EXPECT_EQ(c.At(6, 8), 0x0000);
}

TEST(Box, OutlinesAndFills)
{
    Canvas one(20, 20);
    POINT a = {10, 10};
    G_BOX_vDraw(&one.bm, INK, &a, 1, 1);
    EXPECT_EQ(one.Changed(), (Pixels{{10, 10}}));

    Canvas none(20, 20);
    // A zero width or height draws nothing for each of these box calls.
    G_BOX_vDrawFilled(&none.bm, INK, &a, 5, 0);
    G_BOX_vDraw(&none.bm, INK, &a, 0, 5);
    G_BOX_vDrawFilledAlpha(&none.bm, INK, &a, 0, 0, 10);
    EXPECT_TRUE(none.Changed().empty());

    Canvas three(20, 20);
    a = {2, 4};
    G_BOX_vDrawFilled(&three.bm, INK, &a, 3, 3);
    Pixels expected;
    for (int y = 4; y < 7; y++)
        for (int x = 2; x < 5; x++)
            expected.insert({x, y});
    EXPECT_EQ(three.Changed(), expected);

    Canvas huge(20, 20);
    a = {-5, -5};
    // A width and height of 0xFFFFFFFF from (-5,-5) are clipped to the whole 20 x 20 canvas
    // without wrapping round.
    G_BOX_vDrawFilled(&huge.bm, INK, &a, 0xFFFFFFFFu, 0xFFFFFFFFu);
    EXPECT_EQ(huge.Changed().size(), 400u);

    Canvas frame(20, 20, 0xFFFF);
    a = {1, 1};
    G_BOX_vDrawAlpha(&frame.bm, 0x0000, &a, 4, 3, 128);
    EXPECT_EQ(frame.At(2, 1), 0x7BEF);  // edge pixel blended once
    EXPECT_EQ(frame.At(1, 1), 0x39E7);  // corner pixel on two edges, blended twice
    // A 4 x 3 outline has 4 + 4 + 1 + 1 = 10 pixels.
    EXPECT_EQ(frame.Changed().size(), 10u);
}

// Reflects each pixel through the centre of a w x h box: (x, y) becomes (w - 1 - x, h - 1 - y).
Pixels Mirror(const Pixels& p, int w, int h)
{
    Pixels out;
    for (auto q : p)
        out.insert({w - 1 - q.first, h - 1 - q.second});
    return out;
}

TEST(Box, RoundedOutlineGeometry)
{
    Canvas c(24, 12);
    POINT a = {0, 0};
    G_BOX_vDrawRounded(&c.bm, INK, &a, 20, 10, 3);
    Pixels p = c.Changed();
    // Radius 3 leaves the top and bottom edges straight from x 3 to 16.
    for (int x = 3; x <= 16; x++)
        EXPECT_TRUE(p.count({x, 0}) && p.count({x, 9})) << x;
    for (auto q : p)
        if (q.first < 3 && q.second < 3) {
            // Corner pixels stay between 2 and 3.7 away from the corner centre (3,3).
            double r = std::hypot(q.first - 3, q.second - 3);
            EXPECT_TRUE(r > 2.0 && r < 3.7) << q.first << "," << q.second;
        }
    EXPECT_TRUE(p.count({0, 6}) && p.count({0, 3}));
    // The box's own corner pixels are cut away.
    EXPECT_FALSE(p.count({0, 0}) || p.count({19, 9}) || p.count({0, 9}) || p.count({19, 0}));
    EXPECT_EQ(Mirror(p, 20, 10), p);
    Pixels flipX;
    for (auto q : p)
        flipX.insert({19 - q.first, q.second});
    EXPECT_EQ(flipX, p);
}

TEST(Box, RoundedFilledCoversTheOutlineAndTranslucentIsUniform)
{
    Canvas outline(40, 30), filled(40, 30), alpha(40, 30);
    POINT a = {3, 2};
    G_BOX_vDrawRounded(&outline.bm, INK, &a, 31, 21, 7);
    G_BOX_vDrawRoundedFilled(&filled.bm, INK, &a, 31, 21, 7);
    G_BOX_vDrawRoundedFilledAlpha(&alpha.bm, 0x0000, &a, 31, 21, 7, 128);
    Pixels f = filled.Changed();
    // The translucent fill covers the same pixels as the solid one, and each holds 0x7BEF, so no
    // pixel is blended twice.
    EXPECT_EQ(alpha.Changed(), f);
    for (auto q : f)
        ASSERT_EQ(alpha.At(q.first, q.second), 0x7BEF) << q.first << "," << q.second;
    EXPECT_FALSE(f.count({3, 2}));
    // Radii 0 to 12 over even and odd sizes, so radii beyond half a side are tried as well.
    for (U32 r = 0; r <= 12; r++)
        for (U32 w : {25u, 30u, 31u})
            for (U32 h : {20u, 21u, 26u}) {
                Canvas o(40, 30), t(40, 30);
                G_BOX_vDrawRoundedFilled(&o.bm, INK, &a, w, h, r);
                G_BOX_vDrawRoundedFilledAlpha(&t.bm, 0x0000, &a, w, h, r, 128);
                ASSERT_EQ(t.Changed(), o.Changed()) << w << "x" << h << " r" << r;
                for (auto q : t.Changed())
                    ASSERT_EQ(t.At(q.first, q.second), 0x7BEF) << w << "x" << h << " r" << r;
            }
    EXPECT_TRUE(f.count({18, 12}));
    // The box spans x 3..33 and y 2..22, so the reflection is taken through a 37 x 25 box.
    EXPECT_EQ(Mirror(f, 2 * 3 + 31, 2 * 2 + 21), f);
    // Row by row the fill reaches at least as far as the outline.
    for (auto q : outline.Changed())
        EXPECT_TRUE(f.count(q) || q.first < 3 || q.first > 33) << q.first << "," << q.second;
}

TEST(Circle, FirstPointsAndEdgeClamping)
{
    Canvas c(40, 40);
    POINT ctr = {20, 20};
    G_CIRCLE_vDraw(&c.bm, INK, &ctr, 10);
    Pixels p = c.Changed();
    for (auto q : Pixels{{20, 25}, {20, 15}, {25, 20}, {15, 20}})
        EXPECT_TRUE(p.count(q));
    // Reflecting through a 41 x 41 box maps 20 + d to 20 - d, so this checks symmetry about the
    // centre.
    EXPECT_EQ(Mirror(p, 41, 41), p);
    for (auto q : p) {
        double r = std::hypot(q.first - 20, q.second - 20);
        // With the argument 10 the points lie at distance 5 from the centre.
        EXPECT_NEAR(r, 5.0, 0.75);
    }

    BITMAP* full = G_BUFFERS_pCreateFullScreenBitmap();
    for (int bound = 0; bound < 2; bound++) {
        G_BMP_vSet(full, 0xFFFF);
        POINT left = {0, 240};
        if (bound)
            G_CIRCLE_vDraw(full, INK, &left, 20);
        else
            G_CIRCLE_vDrawWithNoBound(full, INK, &left, 20);
        int column0 = 0;
        // Column 0 is read through physical rows; 479 - y is logical row y.
        for (int y = 0; y < 480; y++)
            column0 += G_PIXEL_colorGetPhysicalPixel(full, 0, 479 - y) == INK;
        // Centred on column 0, the bounded draw puts 21 pixels in that column, the unbounded one
        // only 2.
        EXPECT_EQ(column0, bound ? 21 : 2);
    }
    G_BUFFERS_vFreeFullScreenBitmap(full);
}

TEST(Circle, FilledIsSymmetricAndSolid)
{
    Canvas c(40, 40);
    POINT ctr = {20, 20};
    G_CIRCLE_vDrawFilled(&c.bm, INK, &ctr, 16);
    Pixels p = c.Changed();
    EXPECT_EQ(Mirror(p, 41, 41), p);
    for (int y = 12; y <= 28; y++) {
        int count = 0, lo = 99, hi = -1;
        for (auto q : p)
            if (q.second == y) {
                count++;
                lo = std::min(lo, q.first);
                hi = std::max(hi, q.first);
            }
        // Each row's pixels must form one unbroken run from lo to hi.
        EXPECT_EQ(count, hi - lo + 1) << "row " << y << " has a gap";
    }
    EXPECT_TRUE(p.count({20, 28}) && p.count({12, 20}));
    // Argument 16 reaches (20,28) and (12,20) but not the diagonal (27,27), about 9.9 from the
    // centre.
    EXPECT_FALSE(p.count({27, 27}));
}

// Draws an arc of radius r around (30,30) on a 60 x 60 canvas.
Pixels Arc(float from, float to, U32 r = 20)
{
    Canvas c(60, 60);
    POINT ctr = {30, 30};
    G_ARC_vDraw(&c.bm, INK, &ctr, r, from, to);
    return c.Changed();
}

// The pixel's angle about (30,30) in degrees from 0 to 360, counted from +x toward +y.
double Angle(std::pair<int, int> q)
{
    double a = std::atan2(q.second - 30, q.first - 30) * 180.0 / M_PI;
    return a < 0 ? a + 360 : a;
}

TEST(Arc, CoversTheAnglesBetweenStartAndEnd)
{
    Pixels full = Arc(0, 359.9f);
    Pixels quarter = Arc(0, 90);
    // 0 to 90 degrees runs from (50,30) to (30,50), keeping to the quadrant where x and y are at
    // least 30.
    EXPECT_TRUE(quarter.count({50, 30}) && quarter.count({30, 50}));
    for (auto q : quarter)
        EXPECT_TRUE(q.first >= 30 && q.second >= 30) << q.first << "," << q.second;
    for (auto q : full)
        if (q.first > 30 && q.second > 30) {
            EXPECT_TRUE(quarter.count(q));
        }

    Pixels wrap = Arc(350, 10);
    EXPECT_TRUE(wrap.count({50, 30}));
    for (auto q : wrap) {
        double a = Angle(q);
        // 350 to 10 wraps through 0; a few degrees of slack allow for pixels at the ends.
        EXPECT_TRUE(a <= 13 || a >= 347) << a;
    }

    Pixels gap = Arc(10, 5);
    // A start after its end, 10 to 5, goes the long way round and leaves out only the angles
    // between 5 and 10.
    EXPECT_TRUE(gap.count({30, 50}) && gap.count({10, 30}) && gap.count({50, 30}));
    for (auto q : gap) {
        double a = Angle(q);
        EXPECT_FALSE(a > 6.5 && a < 8.5) << a;
    }
    for (auto q : full) {
        double a = Angle(q);
        if (a > 12 || a < 3) {
            EXPECT_TRUE(gap.count(q)) << a;
        }
    }

    // A negative start, radius 0 and a radius far beyond the canvas draw nothing; a start of 370
    // counts as 10.
    EXPECT_TRUE(Arc(-1, 90).empty());
    EXPECT_TRUE(Arc(10, 90, 0).empty());
    EXPECT_TRUE(Arc(10, 90, 1u << 30).empty());
    EXPECT_EQ(Arc(370, 90), Arc(10, 90));
}

TEST(Bmp, CopyRegionCopiesTheSourceFullHeightRows)
{
    Canvas src(4, 3, 0x1111), dst(8, 8, 0xFFFF);
    // The offset 2 + 8 * 1 is buffer column 2 of row 1 in the 8-wide destination; the source's 3
    // rows land in buffer rows 1 to 3, which are logical rows 8 - row - 1.
    G_BMP_vCopyRegion(&src.bm, &dst.bm, 0, 2 + 8 * 1, 4);
    Pixels expected;
    for (int row = 1; row <= 3; row++)
        for (int x = 2; x < 6; x++)
            expected.insert({x, 8 - row - 1});
    EXPECT_EQ(dst.Changed(), expected);
    // A last argument of 0 copies nothing, so the changed set stays as it was.
    G_BMP_vCopyRegion(&src.bm, &dst.bm, 0, 0, 0);
    EXPECT_EQ(dst.Changed(), expected);
}

TEST(Bmp, PlaceLogicalOnLogical)
{
    Canvas src(10, 2, 0x2222);
    BITMAP* full = G_BUFFERS_pCreateFullScreenBitmap();
    G_BMP_vSet(full, 0xFFFF);
    POINT d = {5, 100}, s = {0, 0};
    G_BMP_vPlaceLogicalOnLogical(full, &d, &src.bm, &s, 10, 2);
    int changed = 0;
    for (int row = 0; row < 480; row++)
        for (int x = 0; x < 800; x++)
            if (G_PIXEL_colorGetPhysicalPixel(full, x, row) != 0xFFFF) {
                changed++;
                // Logical rows 100 and 101 are physical rows 379 and 378, and columns 5 to 14 hold
                // the 10-wide source.
                EXPECT_TRUE((row == 378 || row == 379) && x >= 5 && x <= 14) << x << "," << row;
            }
    EXPECT_EQ(changed, 20);
    G_BUFFERS_vFreeFullScreenBitmap(full);
}

TEST(Bmp, PlaceLogicalOnLogicalKeepsToBothBuffers)
{
    // A rectangle reaching past the destination's edges writes only the overlap.
    struct Case {
        POINT d;
        Pixels expected;
    };
    // Each case puts the 4 x 4 source either two columns or rows inside the 8 x 8 destination or
    // wholly outside it.
    const Case cases[] = {
        {{6, -2}, {{6, 0}, {7, 0}, {6, 1}, {7, 1}}},
        {{-2, 6}, {{0, 6}, {1, 6}, {0, 7}, {1, 7}}},
        {{-5, 2}, {}},
        {{2, 9}, {}},
    };
    for (const Case& c : cases) {
        Canvas src(4, 4, 0x2222), dst(8, 8, 0xFFFF);
        POINT d = c.d, s = {0, 0};
        G_BMP_vPlaceLogicalOnLogical(&dst.bm, &d, &src.bm, &s, 4, 4);
        EXPECT_EQ(dst.Changed(), c.expected) << c.d.x << "," << c.d.y;
    }
    // A source rectangle past the source's edge copies only what the source holds.
    Canvas src(4, 4, 0x2222), dst(8, 8, 0xFFFF);
    POINT d = {0, 0}, s = {2, 2};
    // From source (2,2) the 4 x 4 source holds only a 2 x 2 block.
    G_BMP_vPlaceLogicalOnLogical(&dst.bm, &d, &src.bm, &s, 4, 4);
    EXPECT_EQ(dst.Changed(), (Pixels{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
}

TEST(Bmp, CopyPhysicalToLogicalKeepsOrientationAndSkipsTransparency)
{
    Canvas src(2, 2, 0);
    G_PIXEL_vPutDirect(&src.bm, 0, 0, 0xF800); // top-left
    G_PIXEL_vPutDirect(&src.bm, 1, 0, 0x07E0);
    G_PIXEL_vPutDirect(&src.bm, 0, 1, 0x001F);
    G_PIXEL_vPutDirect(&src.bm, 1, 1, 0x1234);
    Canvas keyed(6, 6), plain(6, 6);
    keyed.Clip(0, 0, 5, 3);
    POINT d = {4, 3}, s = {0, 0};
    // Source physical row 1 lands on logical row 3 and row 0 on logical row 4, so the picture
    // keeps its orientation; the key 0xF800 is skipped, and row 4 lies above the clip.
    G_BMP_vCopyPhysicalToLogical(&keyed.bm, &d, &src.bm, &s, 2, 2, 0xF800);
    EXPECT_EQ(keyed.At(4, 3), 0x001F);
    EXPECT_EQ(keyed.At(5, 3), 0x1234);
    EXPECT_EQ(keyed.Changed().size(), 2u); // red skipped, top row beyond the clip
    G_BMP_vCopyPhysicalToLogical(&plain.bm, &d, &src.bm, &s, 2, 2, G_BMP_NO_TRANSPARENCY);
    // Without a key the red pixel is copied, at logical row 4.
    EXPECT_EQ(plain.At(4, 4), 0xF800);
    EXPECT_EQ(plain.At(5, 4), 0x07E0);
}

} // namespace
