// Texture fusion from shade and height maps, with and without a photo, and
// the RGB565 utilities.
#include "chart3d/tsdisplay.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Side of every map and texture used here; the fuse calls take no size, so all buffers are made
// 512 x 512.
constexpr int N = 512;

// Fixture: one 512 x 512 destination texture, shade and height maps of the same size, a
// 65536-entry colour table indexed as height * 256 + shade (as the tests read it), and a 512 x 512
// photo.
struct Fuse : ::testing::Test {
    std::vector<u16> dst = std::vector<u16>(N * N, 0);
    std::vector<U8> shade = std::vector<U8>(N * N, 0);
    std::vector<U8> height = std::vector<U8>(N * N, 0);
    std::vector<u16> colors = std::vector<u16>(65536);
    std::vector<u16> photo = std::vector<u16>(N * N);

    void SetUp() override
    {
        // Colour entry (h, s) names itself; photo texel (r, c) too.
        for (int i = 0; i < 65536; ++i)
            colors[i] = (u16)(i ^ 0x5A5A);
        // Neighbouring photo texels differ, so a photo read from the wrong row or column shows as
        // a mismatch.
        for (int r = 0; r < N; ++r)
            for (int c = 0; c < N; ++c)
                photo[r * N + c] = (u16)((r * 131 + c * 7) & 0xFFFF);
    }
    // Reads the destination through tsDisplay_TexelIndex, so tests can use plain texture row and
    // column.
    u16 Texel(int r, int c) const { return dst[tsDisplay_TexelIndex(r, c)]; }
};

TEST_F(Fuse, BlockedLayoutAndBottomRowFirst)
{
    // The indices show 16 x 16 blocks: one row inside a block steps 16, the next block across
    // steps 256, and 16 texel rows step 32 blocks of 256, which is 8192.
    EXPECT_EQ(tsDisplay_TexelIndex(0, 15), 15);
    EXPECT_EQ(tsDisplay_TexelIndex(0, 16), 256);
    EXPECT_EQ(tsDisplay_TexelIndex(1, 0), 16);
    EXPECT_EQ(tsDisplay_TexelIndex(16, 0), 8192);
    EXPECT_EQ(tsDisplay_TexelIndex(511, 511), 512 * 512 - 1);
    // Shade follows the column and height follows the row, both wrapped to 0..255, so each texel's
    // colour entry can be predicted.
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c) {
            shade[r * N + c] = (U8)(c & 255);
            height[r * N + c] = (U8)(r & 255);
        }
    tsDisplay_FuseShadeHeight(dst.data(), shade.data(), height.data(), colors.data());
    for (int r : {0, 1, 17, 300, 511})
        for (int c : {0, 5, 16, 255, 256, 511}) {
            // Texture row r is built from map row 511 - r: the maps are flipped vertically.
            const int mapRow = 511 - r;
            EXPECT_EQ(Texel(r, c), colors[(mapRow & 255) * 256 + (c & 255)]) << r << "," << c;
        }
}

TEST_F(Fuse, PhotoOnLandOnly)
{
    // Heights 0 and 128 keep the colour entry, and 129 and 255 take the photo, so land starts
    // above 128.
    const struct { U8 h; U8 s; bool photo; } cases[] = {
        {0, 100, false}, {128, 255, false}, {129, 0, true}, {255, 239, true},
    };
    for (auto c : cases) {
        std::fill(height.begin(), height.end(), c.h);
        std::fill(shade.begin(), shade.end(), c.s);
        // A last argument of 0 reads a full 512 x 512 photo; the enlarged test passes 1.
        tsDisplay_FusePhotoShadeHeight(dst.data(), photo.data(), shade.data(), height.data(), colors.data(), 0);
        for (int r : {0, 200, 511})
            for (int col : {0, 33, 511}) {
                if (c.photo) {
                    EXPECT_NE(Texel(r, col), colors[c.h * 256 + c.s]);
                } else {
                    EXPECT_EQ(Texel(r, col), colors[c.h * 256 + c.s]) << (int)c.h;
                }
            }
    }
}

TEST_F(Fuse, ShadeScalesAWhitePhoto)
{
    std::fill(photo.begin(), photo.end(), 0xFFFF);
    std::fill(height.begin(), height.end(), 200);
    // 0xF7BE holds red 30, green 61, blue 30, which is 31/32 of white, for both 239 and 255. Shade
    // 0 gives 0x0861 (1, 3, 1), which is 2/32.
    const struct { U8 s; u16 want; } cases[] = {
        {255, 0xF7BE}, {239, 0xF7BE}, {0, 0x0861}, {112, 0x7BEF}, // (112 + 16) >> 3 = 16: half, floored
    };
    for (auto c : cases) {
        std::fill(shade.begin(), shade.end(), c.s);
        tsDisplay_FusePhotoShadeHeight(dst.data(), photo.data(), shade.data(), height.data(), colors.data(), 0);
        EXPECT_EQ(Texel(0, 0), c.want) << (int)c.s;
        EXPECT_EQ(Texel(511, 511), c.want) << (int)c.s;
    }
    // Channels are scaled apart: pure green stays green.
    std::fill(photo.begin(), photo.end(), 0x07E0);
    std::fill(shade.begin(), shade.end(), 255);
    tsDisplay_FusePhotoShadeHeight(dst.data(), photo.data(), shade.data(), height.data(), colors.data(), 0);
    // Green 63 scaled by 31/32 floors to 61, and red and blue stay 0.
    EXPECT_EQ(Texel(3, 3), 61 << 5);
}

TEST_F(Fuse, PhotoStaysAlignedAcrossWaterAndEnlarged)
{
    std::fill(shade.begin(), shade.end(), 255); // factor 31/32
    // Land everywhere but map row 511 - 0 (texture row 0) columns 0..9.
    std::fill(height.begin(), height.end(), 200);
    // Texture row 0 comes from map row 511, so these ten columns are water there.
    for (int c = 0; c < 10; ++c)
        height[511 * N + c] = 50;
    // Reference scaling: green is copied into the high half and red and blue are kept in the low
    // half. The gaps between channels are wide enough that one multiply by 31 does not carry into
    // a neighbour. The shift by 5 and the mask drop the fractions, then the halves are folded
    // back.
    auto scaled = [](u16 p) {
        const u32 s = ((u32)p | (u32)p << 16) & 0x07E0F81F;
        const u32 t = ((s * 31) >> 5) & 0x07E0F81F;
        return (u16)((t | t >> 16) & 0xFFFF);
    };
    tsDisplay_FusePhotoShadeHeight(dst.data(), photo.data(), shade.data(), height.data(), colors.data(), 0);
    // Water takes the colour entry for height 50 and shade 255.
    EXPECT_EQ(Texel(0, 5), colors[50 * 256 + 255]);
    EXPECT_EQ(Texel(0, 10), scaled(photo[10]));   // the pointer moved over water too
    // Photo rows are read in texture order, not flipped like the maps.
    EXPECT_EQ(Texel(7, 300), scaled(photo[7 * N + 300]));

    // Enlarged 256 x 256 photo: each texel serves a 2 x 2 block.
    std::vector<u16> small(256 * 256);
    for (int i = 0; i < 256 * 256; ++i)
        small[i] = (u16)(i * 3 + 1);
    std::fill(height.begin(), height.end(), 200);
    // A last argument of 1 reads a 256 x 256 photo.
    tsDisplay_FusePhotoShadeHeight(dst.data(), small.data(), shade.data(), height.data(), colors.data(), 1);
    for (auto rc : {std::pair{0, 0}, {0, 1}, {1, 0}, {1, 1}})
        EXPECT_EQ(Texel(rc.first, rc.second), scaled(small[0]));
    EXPECT_EQ(Texel(0, 2), scaled(small[1]));
    EXPECT_EQ(Texel(2, 0), scaled(small[256]));
    EXPECT_EQ(Texel(511, 511), scaled(small[255 * 256 + 255]));
    // Texel (300, 77) maps to photo texel (150, 38): each coordinate is halved and floored.
    EXPECT_EQ(Texel(300, 77), scaled(small[150 * 256 + 38]));
}

TEST_F(Fuse, BrightLastMapRowGivesABrightFirstTextureRow)
{
    for (int c = 0; c < N; ++c)
        shade[511 * N + c] = 255;
    // Only entries whose shade byte is 255 are white. Height stays 0, so only map row 511 can be
    // white.
    for (int i = 0; i < 65536; ++i)
        colors[i] = (i & 255) == 255 ? 0xFFFF : 0;
    tsDisplay_FuseShadeHeight(dst.data(), shade.data(), height.data(), colors.data());
    EXPECT_EQ(Texel(0, 0), 0xFFFF);
    EXPECT_EQ(Texel(0, 511), 0xFFFF);
    EXPECT_EQ(Texel(1, 0), 0);
    EXPECT_EQ(Texel(511, 0), 0);
}

TEST(TsDisplayUtilities, DownScaleFourByFour)
{
    // Source (r, c) = distinct greys in the red channel.
    std::vector<u16> src(16);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            src[r * 4 + c] = (u16)((r * 4 + c) << 11);
    // 0xDEAD marks outputs the call never wrote.
    std::vector<u16> out(4, 0xDEAD);
    tsDisplay_DownScale(out.data(), 4, 4, src.data());
    // The expected values differ by position. out[0] averages all four texels of its 2 x 2 block.
    // out[2] averages only its block's top pair (8 and 9). out[1] and out[3] copy their block's
    // top-left texel.
    EXPECT_EQ(out[0], (u16)(((0 + 1 + 4 + 5) / 4) << 11));
    EXPECT_EQ(out[1], src[2]);
    EXPECT_EQ(out[2], (u16)(((8 + 9) / 2) << 11));
    EXPECT_EQ(out[3], src[10]);

    // A mip-map chain writes each level after the previous one.
    std::vector<u16> chain(16 + 4 + 1, 0xDEAD);
    std::copy(src.begin(), src.end(), chain.begin());
    // Two levels follow the 4 x 4 source: 2 x 2 at offset 16 and 1 x 1 at offset 20.
    tsDisplay_CreateMipMap(chain.data(), 4, 4, nullptr, 2);
    EXPECT_EQ(chain[16], out[0]);
    EXPECT_EQ(chain[19], out[3]);
    EXPECT_EQ(chain[20], out[0]); // 2 x 2 to 1 x 1: the copy rule
}

TEST(TsDisplayUtilities, TwentyFourBitConversions)
{
    // Twice as wide as the 512 x 512 result, and as tall.
    const int w = 1024, h = 512;
    std::vector<U8> rgb((size_t)w * h * 3);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            U8* p = &rgb[((size_t)r * w + c) * 3];
            p[0] = (U8)c, p[1] = (U8)r, p[2] = (U8)(c + r);
        }
    std::vector<u16> out(N * N), flipped(N * N);
    tsDisplay_DownScale24(out.data(), w, h, rgb.data());
    tsDisplay_FlipDownScale24(flipped.data(), w, h, rgb.data());
    for (int r : {0, 9, 511})
        for (int c : {0, 100, 511}) {
            // Output (r, c) takes source row r and column 2c. Only the width is halved.
            const U8* p = &rgb[((size_t)r * w + 2 * c) * 3];
            // RGB888 to RGB565 by dropping the low bits of each channel.
            const u16 want = (u16)((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | (p[2] >> 3));
            EXPECT_EQ(out[r * N + c], want) << r << "," << c;
            EXPECT_EQ(flipped[(511 - r) * N + c], want) << r << "," << c;
        }
    const u16 px[2] = {0xFFFF, 0x8410};
    U8 back[6];
    tsDisplay_UpScale24(back, 2, 1, px);
    // Widening back leaves the dropped low bits zero: white becomes F8 FC F8, and 0x8410 becomes
    // 80 80 80.
    EXPECT_EQ(back[0], 0xF8);
    EXPECT_EQ(back[1], 0xFC);
    EXPECT_EQ(back[2], 0xF8);
    EXPECT_EQ(back[3], 0x80);
    EXPECT_EQ(back[4], 0x80);
    EXPECT_EQ(back[5], 0x80);
}

TEST(TsDisplayUtilities, ShadeSamplesEvenRowsAndColumns)
{
    // The land texture is 256 x 256 while shade is 512 x 512. Land (r, c) reads shade (2r, 2c).
    std::vector<u16> land(256 * 256, 0xFFFF);
    std::vector<U8> shade(N * N, 0);
    shade[0] = 255;          // (0, 0): factor 32, unchanged
    shade[1] = 255;          // odd column: not sampled
    shade[2 * N + 2] = 95;   // (1, 1): (95 + 33) >> 3 = 16, half
    tsDisplay_Shade(land.data(), shade.data());
    EXPECT_EQ(land[0], 0xFFFF);
    EXPECT_EQ(land[256 + 1], 0x7BEF);
    // land[1] reads shade[2], which is still 0. 0x18E3 is (3, 7, 3), the floor of each channel
    // times 4/32.
    EXPECT_EQ(land[1], 0x18E3); // shade 0: (33 >> 3) = 4 of 32
}

} // namespace
