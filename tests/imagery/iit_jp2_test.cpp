// The JPEG 2000 glue over OpenJPEG on the fixture writer's files: information,
// the compatibility rule, regions at a reduction, the callbacks' bounds.
#include "imagery/iit.h"
#include "imagery/iit_jp2.h"

#include "imagery_files.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using imagerytest::Bitmap;
using imagerytest::Write;
using imgwrite::Jp2Options;

// Builds default Jp2Options and lets the lambda change only the fields a case needs, so each table
// row shows just how it differs from the defaults.
template <class F> Jp2Options Jp2(F change)
{
    Jp2Options o;
    change(o);
    return o;
}

class Jp2Glue : public ::testing::Test {
protected:
    // A 1 MiB load buffer handed to the toolkit; LwMemOpen refuses a file longer than the length
    // given with it, so the fixture files must fit.
    std::vector<char> load = std::vector<char>(1 << 20);
    void SetUp() override { iitInitToolkit(load.data(), (int)load.size(), 0, nullptr, nullptr, nullptr); }
    void TearDown() override
    {
        // Closes any file a test left open before the toolkit shuts down.
        LwMemClose();
        iitShutdown();
    }
};

// Expected Jp2Info fields run width, height, components, bits, sign, colour code, tile count, tile
// width, tile height, levels. Tile counts are the ceiling per axis: 300 x 260 in 256 tiles is 2 x
// 2 = 4, and in 256 x 128 tiles it is 2 x 3 = 6.
TEST_F(Jp2Glue, InfoAndCompatibility)
{
    struct Case {
        const char* name;
        int w, h;
        Jp2Options o;
        Jp2Info want;
        int compatible;
    } cases[] = {
        {"untiled: one tile of the image", 40, 30, Jp2Options{}, {40, 30, 3, 8, 0, 20, 1, 40, 30, 4}, 1},
        {"256 tiles",
         300,
         260,
         Jp2([](Jp2Options& o) { o.tileW = o.tileH = 256; }),
         {300, 260, 3, 8, 0, 20, 4, 256, 256, 5},
         1},
        {"256 x 128 tiles",
         300,
         260,
         Jp2([](Jp2Options& o) {
             o.tileW = 256;
             o.tileH = 128;
         }),
         {300, 260, 3, 8, 0, 20, 6, 256, 128, 5},
         1},
        {"grey", 40, 30, Jp2([](Jp2Options& o) { o.components = 1; }), {40, 30, 1, 8, 0, 10, 1, 40, 30, 4}, 1},
        {"bare codestream with the colour transform",
         40,
         30,
         Jp2([](Jp2Options& o) { o.codestream = true; }),
         {40, 30, 3, 8, 0, 20, 1, 40, 30, 4},
         1},
        {"bare grey codestream",
         40,
         30,
         Jp2([](Jp2Options& o) {
             o.codestream = true;
             o.components = 1;
         }),
         {40, 30, 1, 8, 0, 10, 1, 40, 30, 4},
         1},
        {"16 bits", 40, 30, Jp2([](Jp2Options& o) { o.precision = 16; }), {40, 30, 3, 16, 0, 20, 1, 40, 30, 4}, 0},
        {"signed", 40, 30, Jp2([](Jp2Options& o) { o.sign = true; }), {40, 30, 3, 8, 1, 20, 1, 40, 30, 4}, 0},
        {"sYCC", 40, 30, Jp2([](Jp2Options& o) { o.sycc = true; }), {40, 30, 3, 8, 0, 30, 1, 40, 30, 4}, 0},
    };
    for (const Case& c : cases) {
        // Bare codestreams get a different extension so the file on disk matches its layout.
        const std::string p = Write(c.o.codestream ? "info.g2" : "info.jp2", imgwrite::PatternJp2(c.w, c.h, c.o));
        ASSERT_EQ(LwMemOpen(p.c_str()), 1) << c.name;
        Jp2Info i{};
        ASSERT_EQ(LwGetInfo(&i), 1) << c.name;
        // Comparing whole vectors prints every field of a failing case at once rather than
        // stopping at the first.
        EXPECT_EQ(
            (std::vector<int>{i.width, i.height, i.components, i.bitsPerSample, i.signFlag, i.colourCode, i.tileCount,
                              i.tileWidth, i.tileHeight, i.levels}),
            (std::vector<int>{c.want.width, c.want.height, c.want.components, c.want.bitsPerSample, c.want.signFlag,
                              c.want.colourCode, c.want.tileCount, c.want.tileWidth, c.want.tileHeight,
                              c.want.levels}))
            << c.name;
        // Only 8-bit unsigned cases without sYCC are expected to be compatible; the last three
        // differ from their first-row twin in just one of those.
        EXPECT_EQ(LwCompatible(&i), c.compatible) << c.name;
        // Each case opens a fresh file, so the previous one is closed first.
        LwMemClose();
    }
}

// A header that claims more tiles or components than a card picture has is
// refused from its size marker, before the decoder takes memory for each.
TEST_F(Jp2Glue, ClaimsOfManyTilesOrComponentsAreRefused)
{
    // The size marker's tile width and height set to `side`.
    auto tiled = [](imgwrite::Bytes b, U32 side) {
        // Looks for the start-of-codestream marker FF4F followed directly by the size marker FF51;
        // from the FF4F, offsets 24 and 28 hold the tile width and height as big-endian 32-bit
        // values.
        for (size_t i = 0; i + 30 < b.size(); i++)
            if (b[i] == 0xFF && b[i + 1] == 0x4F && b[i + 2] == 0xFF && b[i + 3] == 0x51) {
                for (size_t at : {i + 24, i + 28})
                    for (int k = 0; k < 4; k++)
                        b[at + (size_t)k] = (U8)(side >> (24 - 8 * k));
                return b;
            }
        // The case is still run on the unchanged bytes, so a missing marker shows up as this
        // failure and not as a wrong expectation.
        ADD_FAILURE() << "no size marker";
        return b;
    };
    // A 256 x 256 image: tiles of 4 give 64 x 64 = 4,096 tiles and are accepted, tiles of 2 give
    // 16,384 and are refused, so the tile limit lies between those counts.
    const imgwrite::Bytes jp2 = imgwrite::PatternJp2(256, 256);
    const imgwrite::Bytes j2k = imgwrite::PatternJp2(256, 256, Jp2([](Jp2Options& o) { o.codestream = true; }));
    struct Case {
        const char* name;
        imgwrite::Bytes bytes;
        int opened;
    } cases[] = {
        {"one tile", jp2, 1},
        {"4,096 tiles of 4 x 4", tiled(jp2, 4), 1},
        {"65,536 tiles of 1 x 1", tiled(jp2, 1), 0},
        {"65,536 tiles in a bare codestream", tiled(j2k, 1), 0},
        {"16,384 tiles of 2 x 2", tiled(j2k, 2), 0},
        {"four components", imgwrite::PatternJp2(16, 16, Jp2([](Jp2Options& o) { o.components = 4; })), 1},
        {"five components", imgwrite::PatternJp2(16, 16, Jp2([](Jp2Options& o) { o.components = 5; })), 0},
    };
    for (const Case& c : cases) {
        const std::string p = Write("claim.jp2", c.bytes);
        EXPECT_EQ(LwMemOpen(p.c_str()), c.opened) << c.name;
        LwMemClose();
        int w = 0, h = 0;
        // The in-memory decode path must reach the same verdict as opening the file.
        EXPECT_EQ(Jp2_DecodeImage(c.bytes.data(), (int)c.bytes.size(), &w, &h), c.opened) << c.name;
        // Getting the image ends the decoder, so no case leaves one open for the next.
        Jp2_GetImage(nullptr, 1);
    }
}

TEST_F(Jp2Glue, FileLongerThanTheLoadBufferIsNotOpened)
{
    const imgwrite::Bytes b = imgwrite::PatternJp2(64, 64);
    const std::string p = Write("long.jp2", b);
    // Re-initialising with a length one byte short of the file makes the open fail; a length
    // exactly equal to the file succeeds.
    iitInitToolkit(load.data(), (int)b.size() - 1, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(LwMemOpen(p.c_str()), 0);
    iitInitToolkit(load.data(), (int)b.size(), 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(LwMemOpen(p.c_str()), 1);
    EXPECT_EQ(LwMemOpen("/nonexistent/x.jp2"), 0);
}

TEST_F(Jp2Glue, RegionsAtAReductionAndTheirBounds)
{
    const std::string p =
        Write("region.jp2", imgwrite::PatternJp2(256, 256, Jp2([](Jp2Options& o) { o.tileW = o.tileH = 128; })));
    ASSERT_EQ(LwMemOpen(p.c_str()), 1);
    Jp2Info i;
    ASSERT_EQ(LwGetInfo(&i), 1);
    // Region (32, 32, 32, 32) of the image at 1/2: full-resolution pixels from (64, 64).
    Bitmap out(32, 32, 3, 0xEE);
    const ItlRect r{32, 32, 32, 32};
    // A reduction of 2 halves the image, so region (32, 32) picks up at full-resolution (64, 64)
    // and output pixel (5, 7) comes from (74, 78).
    ASSERT_EQ(LwDecompress(&out.im, &r, 2), 1);
    U8 want[3];
    imgwrite::PatternPixel(64 + 2 * 5, 64 + 2 * 7, 256, 256, want);
    EXPECT_NEAR(out.At(5, 7)[0], want[0], 3);
    EXPECT_NEAR(out.At(5, 7)[1], want[1], 3);
    // The decoder stays open for the next region; an output too small for the area fails and ends it.
    Bitmap small(16, 32, 3);
    // The 16-wide output cannot hold the 32-wide region.
    EXPECT_EQ(LwDecompress(&small.im, &r, 2), 0);
    EXPECT_EQ(LwDecompress(&out.im, &r, 2), 0); // ended
    // A reduction beyond the file's levels is refused.
    ASSERT_EQ(LwMemOpen(p.c_str()), 1);
    ASSERT_EQ(LwGetInfo(&i), 1);
    Bitmap tiny(1, 1, 3);
    const ItlRect one{0, 0, 1, 1};
    // A reduction of 64 is past the levels the file reports.
    EXPECT_EQ(LwDecompress(&tiny.im, &one, 64), 0);
}

TEST_F(Jp2Glue, MemoryReadPastTheEndClearsTheRest)
{
    const U8 data[4] = {1, 2, 3, 4};
    // Reads from offset 2 of a 4-byte source, asked for 6, copy 3 and 4, zero the other four bytes
    // and return 2; offset 4 gives nothing, and a null handle returns 0.
    Jp2MemInput in{4, data};
    U8 buf[6];
    std::memset(buf, 0x77, sizeof buf);
    EXPECT_EQ(Lw_Decomp_MemRead(buf, 2, 6, (long)&in), 2);
    EXPECT_EQ((std::vector<int>(buf, buf + 6)), (std::vector<int>{3, 4, 0, 0, 0, 0}));
    EXPECT_EQ(Lw_Decomp_MemRead(buf, 4, 2, (long)&in), 0);
    EXPECT_EQ(Lura_Decomp_Read(buf, 0, 4, (long)&in), 4);
    EXPECT_EQ(Lw_Decomp_MemRead(buf, 0, 4, 0), 0);
    // Line pieces outside the output are refused.
    U8 px[2 * 2 * 3] = {};
    // The cases fit the arguments being component, row, first column and sample count: component 3
    // is past three channels, row 2 past two rows, column 1 plus 2 samples past width 2. Zero
    // means written.
    Jp2Output o{2, 2, 3, px};
    const U8 s[3] = {9, 9, 9};
    EXPECT_EQ(Lw_Decomp_Write(s, 2, 1, 0, 2, (long)&o), 0);
    // Component 2 of pixel (0, 1) sits at row stride 6 plus 2 = 8.
    EXPECT_EQ(px[3 * 2 + 2], 9);
    EXPECT_NE(Lw_Decomp_Write(s, 3, 0, 0, 1, (long)&o), 0);
    EXPECT_NE(Lw_Decomp_Write(s, 0, 2, 0, 1, (long)&o), 0);
    EXPECT_NE(Lw_Decomp_Write(s, 0, 0, 1, 2, (long)&o), 0);
    EXPECT_NE(Lw_Decomp_Write(s, 0, 0, 0, 1, 0), 0);
}

TEST_F(Jp2Glue, TerrainSetDecodesWholeImagesAtAFactor)
{
    const imgwrite::Bytes b = imgwrite::PatternJp2(1024, 1024, Jp2([](Jp2Options& o) { o.components = 1; }));
    int w = 0, h = 0;
    ASSERT_EQ(Jp2_DecodeImage(b.data(), (int)b.size(), &w, &h), 1);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 1024);
    // The 64 bytes past the 256 x 256 image stay 0xEE if nothing is written beyond it.
    std::vector<U8> out(256 * 256 + 64, 0xEE);
    ASSERT_EQ(Jp2_GetImage(out.data(), 4), 1);
    EXPECT_EQ(gLuraDecompOutput.width, 256);
    // Row 100, column 200 of the quarter image is full-resolution (800, 400).
    EXPECT_NEAR(out[100 * 256 + 200], (800 * 255 / 1023 + 400 * 255 / 1023) / 2, 3);
    EXPECT_EQ(out[256 * 256], 0xEE);
    EXPECT_EQ(Jp2_GetImage(out.data(), 4), 0); // the decoder was closed
    const U8 junk[16] = {1, 2, 3};
    EXPECT_EQ(Jp2_DecodeImage(junk, 16, &w, &h), 0);
}

} // namespace
