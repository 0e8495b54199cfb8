#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "lakechart/cl_palette.h"
#include "lakechart/cl_stretch.h"
#include "lakechart_support.h"

using lake_test::Heap;

namespace {

// A source whose pixel at column x has index x, colour (x, 0, 0): a
// destination pixel's red tells the source column it came from.
struct Ramp {
    int w, h;
    std::vector<unsigned char> pixels;
    CL_RGBQUAD quads[256];
    Ramp(int width, int height) : w(width), h(height), pixels((size_t)width * height)
    {
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                pixels[(size_t)y * w + x] = (unsigned char)x;
        for (int i = 0; i < 256; i++)
            quads[i] = {0, 0, (uint8_t)i, 0};
    }
};

// A bitmap of the background colour (palette index 0); the test's heap holds it.
struct Target {
    BitmapRec bm;
    Target(int w, int h, uint32_t background = PaletteRgb(64, 64, 64))
    {
        BmInit(&bm);
        EXPECT_EQ(BmCreate(&bm, w, h, nullptr), 1);
        int idx;
        PaletteColorAdd(&bm.clPalette, background, &idx);
        BmClear(&bm, 0);
    }
    ~Target() { BmDestroy(&bm); }
    // Colour at (x, y), y counted downwards like the copy's rectangles.
    uint32_t At(int x, int y) const
    {
        return PaletteColorRgb(bm.clPalette.colors[bm.pBits[(size_t)(bm.nHeight - 1 - y) * bm.nWidth + x]]);
    }
    int SourceColumn(int x, int y) const { return (int)(At(x, y) & 0xFF); }
};

TEST(LakeStretch, ExpandStepsByMagnification)
{
    // 256 columns into 300 (steps in 1/256) and into 400 (more than 1.5 times: in 1/16384).
    const struct {
        int dw, shift;
    } cases[] = {{300, 8}, {400, 14}};
    Heap heap(1 << 20);
    for (const auto& c : cases) {
        Ramp src(256, 2);
        Target dst(c.dw, 2, 0); // the background is the ramp's first colour: 256 in all
        StretchCVLBits(&dst.bm, 0, 0, c.dw, 2, 0, 0, 256, 2, src.pixels.data(), 2, 256, 256, src.quads);
        const int64_t step = 256LL * (1 << c.shift) / c.dw;
        const int64_t other = 256LL * (1 << (22 - c.shift)) / c.dw;
        bool differs = false;
        for (int i = 0; i < c.dw; i++) {
            ASSERT_EQ(dst.SourceColumn(i, 0), (int)((i * step) >> c.shift)) << c.dw << " " << i;
            differs |= ((i * other) >> (22 - c.shift)) != ((i * step) >> c.shift);
        }
        EXPECT_TRUE(differs) << c.dw; // the two step sizes give different columns somewhere
        // Every column met is a colour of its own; column 0 is the background's.
        EXPECT_EQ(dst.bm.clPalette.nColorCount, dst.SourceColumn(c.dw - 1, 0) + 1);
    }
}

// 256 x 256 light source with a dark column and a dark row, halved: the
// shrink copy keeps both lines whichever of two source rows holds them.
TEST(LakeStretch, ShrinkKeepsDarkLines)
{
    Heap heap(1 << 20);
    for (int darkRow : {3, 4}) {
        std::vector<unsigned char> px(256 * 256, 1);
        for (int y = 0; y < 256; y++)
            px[(size_t)y * 256 + 5] = 2; // column 5
        for (int x = 0; x < 256; x++)
            px[(size_t)(255 - darkRow) * 256 + x] = 2; // y-down row darkRow
        CL_RGBQUAD quads[3] = {{0, 0, 0, 0}, {200, 200, 200, 0}, {0, 0, 0, 0}};
        Target dst(128, 128);
        StretchCVLBits(&dst.bm, 0, 0, 128, 128, 0, 0, 256, 256, px.data(), 256, 256, 3, quads);
        const uint32_t light = PaletteRgb(200, 200, 200), dark = 0;
        // Source columns 5 and 6 land in destination column 3, rows 3 and 4
        // in row 2. Destination row 0 takes source row 0 alone, where the
        // light column 6 is written last.
        EXPECT_EQ(dst.At(3, 0), light);
        for (int i = 0; i < 128; i++) {
            if (i > 0) {
                EXPECT_EQ(dst.At(3, i), dark) << darkRow << " column, row " << i;
            }
            EXPECT_EQ(dst.At(i, 2), dark) << darkRow << " row, column " << i;
        }
        EXPECT_EQ(dst.At(10, 10), light);
        EXPECT_EQ(dst.At(2, 1), light);
        EXPECT_EQ(dst.At(4, 3), light);
    }
}

TEST(LakeStretch, HalfOutsideCopiesTheVisibleHalf)
{
    Heap heap(1 << 20);
    Ramp src(64, 4);
    Target dst(64, 8);
    // Twice as wide, starting 64 pixels left of the image.
    StretchCVLBits(&dst.bm, -64, 0, 128, 8, 0, 0, 64, 4, src.pixels.data(), 4, 64, 64, src.quads);
    for (int i = 0; i < 64; i++)
        EXPECT_EQ(dst.SourceColumn(i, 3), 32 + i / 2) << i;

    // And off the bottom: only the rows inside are written.
    Target low(64, 8);
    StretchCVLBits(&low.bm, 0, 4, 64, 8, 0, 0, 64, 4, src.pixels.data(), 4, 64, 64, src.quads);
    EXPECT_EQ(low.At(10, 3), PaletteRgb(64, 64, 64));
    EXPECT_EQ(low.SourceColumn(10, 4), 10);
    EXPECT_EQ(low.SourceColumn(10, 7), 10);
}

TEST(LakeStretch, NothingHappensOutsideOrEmpty)
{
    Heap heap(1 << 20);
    Ramp src(16, 16);
    const struct {
        int dx, dy, dw, dh, sx, sy, sw, sh;
    } cases[] = {
        {16, 0, 8, 8, 0, 0, 16, 16}, {-8, 0, 8, 8, 0, 0, 16, 16}, {0, 0, 8, 8, 16, 0, 4, 4},
        {0, 0, 8, 8, -4, 0, 4, 4},   {0, 0, 0, 8, 0, 0, 16, 16},  {0, 0, 8, 8, 0, 0, 16, -1},
    };
    for (const auto& c : cases) {
        Target dst(16, 16);
        EXPECT_EQ(StretchCVLBits(&dst.bm, c.dx, c.dy, c.dw, c.dh, c.sx, c.sy, c.sw, c.sh, src.pixels.data(), 16, 16,
                                 16, src.quads),
                  0);
        for (int i = 0; i < 256; i++)
            ASSERT_EQ(dst.bm.pBits[i], 0) << c.dx << " " << c.sx;
    }
}

TEST(LakeStretch, ExtremeMagnificationDoesNotDivideByZero)
{
    Heap heap(1 << 20);
    Ramp src(4, 1);
    // One source row over 300 rows: a vertical step below 1/256.
    Target tall(4, 300);
    StretchCVLBits(&tall.bm, 0, 0, 4, 300, 0, 0, 4, 1, src.pixels.data(), 1, 4, 4, src.quads);
    EXPECT_EQ(tall.SourceColumn(3, 0), 3);
    EXPECT_EQ(tall.SourceColumn(2, 255), 2);
    // One source pixel over 100000 columns: a step below 1/16384.
    Target wide(64, 4);
    StretchCVLBits(&wide.bm, -50000, 0, 100000, 4, 0, 0, 1, 1, src.pixels.data(), 1, 4, 4, src.quads);
    SUCCEED();
}

TEST(LakeStretch, TransparentKeyIsSkipped)
{
    Heap heap(1 << 20);
    std::vector<unsigned char> px = {0, 1, 0, 1};
    CL_RGBQUAD quads[2] = {{255, 0, 255, 0}, {0, 0, 200, 0}}; // magenta key, red
    Target dst(4, 1);
    TransparentStretchCVLBits(&dst.bm, 0, 0, 4, 1, 0, 0, 4, 1, px.data(), 1, 4, 2, quads, 1,
                              PaletteRgb(255, 0, 255));
    EXPECT_EQ(dst.At(0, 0), PaletteRgb(64, 64, 64));
    EXPECT_EQ(dst.At(1, 0), PaletteRgb(200, 0, 0));
    EXPECT_EQ(dst.At(2, 0), PaletteRgb(64, 64, 64));
    // Shrinking: a destination pixel whose sources are all key colour stays.
    std::vector<unsigned char> two = {0, 0, 1, 1, 0, 0, 1, 1}; // 4 x 2, rows alike
    Target half(2, 1);
    TransparentStretchCVLBits(&half.bm, 0, 0, 2, 1, 0, 0, 4, 2, two.data(), 2, 4, 2, quads, 1,
                              PaletteRgb(255, 0, 255));
    EXPECT_EQ(half.At(0, 0), PaletteRgb(64, 64, 64));
    EXPECT_EQ(half.At(1, 0), PaletteRgb(200, 0, 0));
    // Without transparency the key is a colour like any other.
    TransparentStretchCVLBits(&dst.bm, 0, 0, 4, 1, 0, 0, 4, 1, px.data(), 1, 4, 2, quads, 0,
                              PaletteRgb(255, 0, 255));
    EXPECT_EQ(dst.At(0, 0), PaletteRgb(255, 0, 255));
}

} // namespace
