// Tile rasters: the size query, JPEG and JPEG 2000 reads at full and reduced
// size, the composite colouring, the height range and the validity map.
#include "terrain/damblock.h"
#include "terrain/damtexture.h"
#include "terrain/datasetmgr.h"

#include "dam_files.h"
#include "imgwrite_fixtures.h"
#include "support/t_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace ddsfiles;

// A grey ramp: value (3x + 5y) mod 256.
std::vector<U8> Ramp(int side, int scale = 1)
{
    // Row-major, one byte per pixel; the mask wraps the sum, so with scale 1 the pixel at x 10, y
    // 60 gets 30 + 300 = 330, stored as 74.
    std::vector<U8> v((size_t)(side * side));
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            v[(size_t)(y * side + x)] = (U8)((3 * x * scale + 5 * y * scale) & 255);
    return v;
}

// Encodes a square single-component JPEG 2000 image; levels sets the number of decomposition
// levels, which bounds how far the reduction tests can ask the decoder to shrink the image.
std::vector<U8> Jp2(const std::vector<U8>& px, int side, int levels = 3)
{
    imgwrite::Jp2Options o;
    o.components = 1;
    o.levels = levels;
    return imgwrite::EncodeJp2(px, side, side, o);
}

// Quality 95 keeps the lossy error small enough for the mean-error limits below; components is 1
// for a grey map and 3 for interleaved colour.
std::vector<U8> Jpeg(const std::vector<U8>& px, int side, int components = 1)
{
    imgwrite::JpegOptions o;
    o.components = components;
    o.quality = 95;
    return imgwrite::EncodeJpeg(px, side, side, o);
}

// zlib level 9 into a buffer of compressBound size; compress2 writes the real length back into n,
// and the vector is cut to it.
std::vector<U8> Deflate(const std::vector<U8>& v)
{
    uLongf n = compressBound((uLong)v.size());
    std::vector<U8> out(n);
    compress2(out.data(), &n, v.data(), (uLong)v.size(), 9);
    out.resize(n);
    return out;
}

// Each test writes a tile file t00.dam and a dataset file R.DDS into a fresh temporary directory,
// then opens them through the global manager.
class Rasters : public ::testing::Test {
protected:
    fs::path dir = fs::path(tsupport::ProcessTempDir()) / "raster";
    DatasetMgr* m = &gDatasetMgr;
    // One MiB handed to InitLoadBuffer; tests later declare smaller sizes over the same memory to
    // find the exact limits a read needs.
    std::vector<U8> load = std::vector<U8>(1 << 20);
    void SetUp() override
    {
        // Starting from an empty directory keeps files from an earlier test out of this one.
        fs::remove_all(dir);
        fs::create_directories(dir);
        DatasetMgr_DatasetMgr(m);
        ASSERT_EQ(InitLoadBuffer((int)load.size(), load.data()), 1);
    }
    void TearDown() override
    {
        // Tests that load several tiles close the dataset between loads, so this close may follow
        // one already done.
        DatasetMgr_CloseDataset(m);
        ReleaseLoadBuffer();
    }
    // Sets the rasters flag, writes the tile and a Plain() dataset descriptor, then opens the
    // dataset and loads tile 0; EXPECT rather than ASSERT lets the caller's ASSERT_NE report a
    // null tile.
    DamTile* Load(Dam dam)
    {
        dam.rasters = true;
        const std::vector<U8> t = dam.Build();
        std::ofstream((dir / "t00.dam").string(), std::ios::binary).write((const char*)t.data(), (std::streamsize)t.size());
        const std::vector<U8> d = Plain().Build();
        std::ofstream((dir / "R.DDS").string(), std::ios::binary).write((const char*)d.data(), (std::streamsize)d.size());
        EXPECT_EQ(DatasetMgr_OpenDataset(m, (dir / "R.DDS").c_str()), 1);
        EXPECT_EQ(DatasetMgr_LoadTile(m, 0), 1);
        return m->loaded[0];
    }
    // Mean absolute difference per byte over a's length, so b must be at least as long; for {10,
    // 20} against {12, 17} it is (2 + 3) / 2 = 2.5.
    static double MeanError(const std::vector<U8>& a, const std::vector<U8>& b)
    {
        double e = 0;
        for (size_t i = 0; i < a.size(); ++i)
            e += std::abs((int)a[i] - (int)b[i]);
        return e / (double)a.size();
    }
};

TEST_F(Rasters, SizeQuery)
{
    Dam dam;
    dam.height = {Jpeg(Ramp(64), 64), 64, DAM_CODEC_JPEG};
    dam.rgb = {Jpeg(std::vector<U8>(32 * 32 * 3, 90), 32, 3), 32, DAM_CODEC_JPEG};
    DamTile* t = Load(dam);
    ASSERT_NE(t, nullptr);
    struct Case {
        int type, ret, width, bpp, present;
    } cases[] = {{0, 1, 32, 3, 1}, {1, 1, 64, 1, 1}, {2, 1, 0, 0, 0}, {3, 1, 0, 0, 0}, {4, 0, 0, 0, 0}, {-1, 0, 0, 0, 0}};
    for (const Case& c : cases) {
        DamTextureInfo info{7, 7, 7, 7};
        EXPECT_EQ(DamTile_GetTextureInfo(t, c.type, &info), c.ret) << c.type;
        EXPECT_EQ(info.width, c.width) << c.type;
        EXPECT_EQ(info.height, c.width) << c.type;
        EXPECT_EQ(info.bytesPerPixel, c.bpp) << c.type;
        EXPECT_EQ(info.present, c.present) << c.type;
    }
    std::vector<U8> out(64 * 64 * 3);
    DamTexture tex{0, 64, 64, out.data(), 3};
    // Types 3 and 2 fail because the tile has no such raster, and type 5 is outside the valid
    // range.
    EXPECT_EQ(DamTile_ReadTexture(t, 3, &tex), 0); // no shading
    EXPECT_EQ(DamTile_ReadTexture(t, 2, &tex), 0);
    EXPECT_EQ(DamTile_ReadTexture(t, 1, &tex), 0); // three bytes asked of a grey map
    EXPECT_EQ(DamTile_ReadTexture(t, 5, &tex), 0);
}

TEST_F(Rasters, FullAndReducedReads)
{
    // The dataset is closed at the end of each pass so the next Load can open a new tile.
    for (U16 codec : {U16(DAM_CODEC_JPEG), U16(DAM_CODEC_JP2)}) {
        Dam dam;
        // Value x + y, at most 127 + 127 = 254, so no byte wraps.
        std::vector<U8> px(128 * 128); // smooth: x + y
        for (int i = 0; i < 128 * 128; ++i)
            px[(size_t)i] = (U8)(i % 128 + i / 128);
        dam.height = {codec == DAM_CODEC_JPEG ? Jpeg(px, 128) : Jp2(px, 128), 128, codec};
        DamTile* t = Load(dam);
        ASSERT_NE(t, nullptr);
        std::vector<U8> out(128 * 128);
        DamTexture tex{0, 128, 128, out.data(), 1};
        ASSERT_EQ(DamTile_ReadHeightMap(t, &tex), 1) << codec;
        // JPEG 2000 is expected to be nearly exact (under 0.01), while JPEG may be off by up to 3
        // on average.
        EXPECT_LT(MeanError(out, px), codec == DAM_CODEC_JP2 ? 0.01 : 3.0) << codec;
        // A quarter: every fourth sample of the ramp, near enough.
        std::vector<U8> quarter(32 * 32, 0xEE);
        // Asking for 32 x 32 from a 128 x 128 raster is a reduction by 4 on each side; the output
        // is compared against the sample at (4x, 4y).
        DamTexture q{0, 32, 32, quarter.data(), 1};
        ASSERT_EQ(DamTile_ReadHeightMap(t, &q), 1) << codec;
        std::vector<U8> want(32 * 32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                want[(size_t)(y * 32 + x)] = px[(size_t)(4 * y * 128 + 4 * x)];
        EXPECT_LT(MeanError(quarter, want), 4.0) << codec;
        DatasetMgr_CloseDataset(m);
    }
}

TEST_F(Rasters, Jpeg2000ReductionMustBeAPowerOfTwo)
{
    Dam dam;
    dam.height = {Jp2(Ramp(60), 60, 2), 60, DAM_CODEC_JP2};
    DamTile* t = Load(dam);
    ASSERT_NE(t, nullptr);
    // Guard bytes after the asked size: a stored-size write would reach them.
    struct Case {
        unsigned long width;
        int want;
    } cases[] = {{60, 1}, {30, 1}, {15, 1}, {32, 0}, {40, 0}, {61, 0}, {120, 0}};
    for (const Case& c : cases) {
        // The 64 trailing bytes preset to 0xEE must survive both successful and rejected reads.
        std::vector<U8> out(c.width * c.width + 64, 0xEE);
        DamTexture tex{0, c.width, c.width, out.data(), 1};
        EXPECT_EQ(DamTile_ReadHeightMap(t, &tex), c.want) << c.width;
        EXPECT_EQ(out[c.width * c.width], 0xEE) << c.width;
    }
}

// A file of fewer levels than the reduction asks is decoded at its deepest
// level and averaged down the rest of the way, in the load buffer's room
// behind the payload.
TEST_F(Rasters, Jpeg2000WithFewLevelsIsScaledPastItsDeepest)
{
    const int side = 128;
    std::vector<U8> px((size_t)(side * side)); // smooth, and not the same across: (x + 2y) / 2
    for (int i = 0; i < side * side; ++i)
        px[(size_t)i] = (U8)((i % side + 2 * (i / side)) / 2);
    struct Case {
        int levels, width;
    } cases[] = {{0, 64}, {1, 32}, {1, 16}, {2, 8}, {3, 32}};
    for (const Case& c : cases) {
        Dam dam;
        dam.height = {Jp2(px, side, c.levels), side, DAM_CODEC_JP2};
        DamTile* t = Load(dam);
        ASSERT_NE(t, nullptr);
        const size_t n = (size_t)c.width * c.width;
        std::vector<U8> out(n + 64, 0xEE);
        DamTexture tex{0, (unsigned long)c.width, (unsigned long)c.width, out.data(), 1};
        ASSERT_EQ(DamTile_ReadHeightMap(t, &tex), 1) << c.levels << " " << c.width;
        EXPECT_EQ(out[n], 0xEE) << c.levels << " " << c.width;
        // Each pixel near the mean of its block (the decoder's own levels
        // keep the even samples rather than the mean: a few steps of the ramp).
        const int step = side / c.width;
        std::vector<U8> want(n);
        for (int y = 0; y < c.width; ++y)
            for (int x = 0; x < c.width; ++x) {
                int sum = 0;
                for (int j = 0; j < step; ++j)
                    for (int i = 0; i < step; ++i)
                        sum += px[(size_t)((y * step + j) * side + x * step + i)];
                want[(size_t)(y * c.width + x)] = (U8)(sum / (step * step));
            }
        // The guard bytes are dropped so MeanError compares only the n image bytes.
        out.resize(n);
        EXPECT_LT(MeanError(out, want), 4.0) << c.levels << " " << c.width;
        DatasetMgr_CloseDataset(m);
    }
    // The deepest level of a one-level file read at a quarter takes 64 x 64 bytes behind the payload.
    Dam dam;
    dam.height = {Jp2(px, side, 1), side, DAM_CODEC_JP2};
    DamTile* t = Load(dam);
    ASSERT_NE(t, nullptr);
    std::vector<U8> out(32 * 32);
    DamTexture tex{0, 32, 32, out.data(), 1};
    const int payload = (int)dam.height.bytes.size();
    // The payload plus 4096 bytes is just enough: the read succeeds at that size and fails one
    // byte below it.
    ASSERT_EQ(InitLoadBuffer(payload + 64 * 64, load.data()), 1);
    EXPECT_EQ(DamTile_ReadHeightMap(t, &tex), 1);
    ASSERT_EQ(InitLoadBuffer(payload + 64 * 64 - 1, load.data()), 1);
    EXPECT_EQ(DamTile_ReadHeightMap(t, &tex), 0);
}

TEST_F(Rasters, PayloadOverTheLoadBuffer)
{
    Dam dam;
    dam.rgb = {Jpeg(std::vector<U8>(16 * 16 * 3, 50), 16, 3), 16, DAM_CODEC_JPEG};
    DamTile* t = Load(dam);
    ASSERT_NE(t, nullptr);
    std::vector<U8> out(16 * 16 * 3);
    DamTexture tex{0, 16, 16, out.data(), 3};
    const int size = (int)dam.rgb.bytes.size();
    // A buffer exactly the size of the colour payload is enough, and one byte less makes the read
    // fail.
    ASSERT_EQ(InitLoadBuffer(size, load.data()), 1);
    EXPECT_EQ(DamTile_ReadRGBTexture(t, &tex), 1);
    ASSERT_EQ(InitLoadBuffer(size - 1, load.data()), 1);
    EXPECT_EQ(DamTile_ReadRGBTexture(t, &tex), 0);
}

TEST_F(Rasters, CompositeColoursHeightsAndShades)
{
    // Heights pick the colour map entry 255 - H; shades 0 and 255 and a middle value.
    const int side = 16;
    std::vector<U8> h((size_t)(side * side)), s((size_t)(side * side));
    for (int i = 0; i < side * side; ++i) {
        // Heights repeat 0, 127, 128, 200 across each group of four pixels; the first 64 pixels
        // have shade 255, the next 64 have shade 0, and the rest have shade 100.
        h[(size_t)i] = (U8)(i % 4 == 0 ? 0 : i % 4 == 1 ? 127 : i % 4 == 2 ? 128 : 200);
        s[(size_t)i] = (U8)(i < 64 ? 255 : i < 128 ? 0 : 100);
    }
    // Entry k of the global colour map is (k, 255 - k, 255), so the test can compute every
    // expected channel from the height.
    for (int k = 0; k < 256; ++k)
        for (int c = 0; c < 3; ++c)
            gHeightColorMap[k][c] = (U8)(c == 0 ? k : c == 1 ? 255 - k : 255);
    Dam dam;
    dam.height = {Jp2(h, side, 2), side, DAM_CODEC_JP2};
    dam.shade = {Jp2(s, side, 2), side, DAM_CODEC_JP2};
    DamTile* t = Load(dam);
    ASSERT_NE(t, nullptr);
    std::vector<U8> out((size_t)(side * side * 3));
    DamTexture tex{0, side, side, out.data(), 3};
    ASSERT_EQ(DamTile_ReadCompositeTexture(t, &tex), 1);
    auto px = [&](int i, int k) { return (int)out[(size_t)(3 * i + k)]; };
    EXPECT_EQ(px(0, 0), 255); // H 0 -> entry 255: red 255, shade 255
    EXPECT_EQ(px(0, 1), 0);
    EXPECT_EQ(px(0, 2), 255);
    EXPECT_EQ(px(64, 2), 1);  // shade 0, colour 255
    EXPECT_EQ(px(65, 0), 1);  // shade 0, colour 128 (H 127)
    EXPECT_EQ(px(65, 1), 0);  // shade 0, colour 127
    EXPECT_EQ(px(66, 0), 0);  // shade 0, colour 127 (H 128)
    // Height 200 picks entry 55, whose red is 55; with shade 100, (101 * 55) >> 7 = 43, then (43 +
    // 1) >> 1 = 22.
    EXPECT_EQ(px(131, 0), (((101 * 55) >> 7) + 1) >> 1); // shade 100, colour 55
    // The composite needs both payloads and 2N bytes behind them.
    ASSERT_EQ(InitLoadBuffer((int)(dam.height.bytes.size() + dam.shade.bytes.size()) + 2 * side * side - 1, load.data()), 1);
    EXPECT_EQ(DamTile_ReadCompositeTexture(t, &tex), 0);
}

TEST_F(Rasters, HeightRange)
{
    Dam dam;
    dam.height = {Jpeg(Ramp(16), 16), 16, DAM_CODEC_JPEG};
    dam.hmin = -3.5f;
    dam.hmax = 120.0f;
    DamTile* t = Load(dam);
    float lo = 0, hi = 0;
    ASSERT_EQ(DamTile_GetHMapMinMax(t, &lo, &hi), 1);
    EXPECT_EQ(lo, -3.5f);
    EXPECT_EQ(hi, 120.0f);
    DatasetMgr_CloseDataset(m);
    // A range whose minimum equals its maximum is refused.
    dam.hmax = dam.hmin;
    t = Load(dam);
    EXPECT_EQ(DamTile_GetHMapMinMax(t, &lo, &hi), 0);
    DatasetMgr_CloseDataset(m);
    // A tile with no height raster returns 0 even when a range is stored.
    Dam none;
    none.hmin = 1;
    none.hmax = 2;
    t = Load(none);
    EXPECT_EQ(DamTile_GetHMapMinMax(t, &lo, &hi), 0);
}

TEST_F(Rasters, ValidityMap)
{
    // Grid 6: 5 x 5 cells, 25 bits, the last one in a fourth byte.
    const std::vector<U8> bits = {0b10000000, 0b00000001, 0b01010101, 0b10000000};
    Dam dam;
    dam.gridSize = 6;
    dam.valid = Deflate(bits);
    DamTile* t = Load(dam);
    ASSERT_NE(t, nullptr);
    // Twice the cell count, preset to 0x77, so out[25] shows that nothing is written past the 25
    // cells.
    std::vector<U8> out(25 * 2, 0x77);
    DamTexture tex{0, 5, 5, out.data(), 1};
    ASSERT_EQ(DamTile_GetValidityMap(t, &tex), 1);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[1], 0x00);
    EXPECT_EQ(out[15], 0xFF);
    EXPECT_EQ(out[24], 0xFF); // the cell past the truncated byte count
    EXPECT_EQ(out[25], 0x77);
    EXPECT_EQ(DamTile_IsValidPoint(t, 0, 0), 1);
    // Cell (x, y) is bit y * 5 + x, so (4, 4) is bit 24; x 5 falls outside the 5 x 5 grid and
    // reads as invalid.
    EXPECT_EQ(DamTile_IsValidPoint(t, 1, 0), 0);
    EXPECT_EQ(DamTile_IsValidPoint(t, 4, 4), 1);
    EXPECT_EQ(DamTile_IsValidPoint(t, 5, 0), 0);
    std::vector<U8> wide(6 * 6 * 3);
    // A 6 x 6 target does not match the 5 x 5 map and is rejected.
    DamTexture bad{0, 6, 6, wide.data(), 1};
    EXPECT_EQ(DamTile_GetValidityMap(t, &bad), 0);
    DamTexture rgb{0, 5, 5, wide.data(), 3};
    ASSERT_EQ(DamTile_GetValidityMap(t, &rgb), 1);
    // At three bytes per pixel, each channel of a valid cell is written, so the last byte of cell
    // 24 is 0xFF.
    EXPECT_EQ(wide[3 * 24 + 2], 0xFF);
    DatasetMgr_CloseDataset(m);

    Dam none;
    t = Load(none);
    // With no validity data every point counts as valid, yet both loading and fetching the map
    // return 0.
    EXPECT_EQ(DamTile_IsValidPoint(t, 3, 3), 1);
    EXPECT_EQ(DamTile_LoadValidityMap(t), 0);
    EXPECT_EQ(DamTile_GetValidityMap(t, &tex), 0);
    DatasetMgr_CloseDataset(m);

    Dam garbage;
    garbage.gridSize = 6;
    garbage.valid = {1, 2, 3, 4, 5};
    t = Load(garbage);
    // Bytes that do not inflate return -11, keep no map, and from then on every point reads as
    // invalid.
    EXPECT_EQ(DamTile_LoadValidityMap(t), -11);
    EXPECT_EQ(t->validityMap, nullptr);
    EXPECT_EQ(DamTile_IsValidPoint(t, 0, 0), 0);
    DatasetMgr_CloseDataset(m);

    Dam big;
    big.gridSize = 6;
    big.valid = std::vector<U8>(32769, 0);
    t = Load(big);
    // A 32769-byte validity payload is refused with -23.
    EXPECT_EQ(DamTile_LoadValidityMap(t), -23);
    DatasetMgr_CloseDataset(m);

    t = Load(dam);
    // The tile loads first, and the map is read from the file only on this later call, so removing
    // the file makes it return -2 and keep no map.
    fs::remove(dir / "t00.dam");
    EXPECT_EQ(DamTile_LoadValidityMap(t), -2);
    EXPECT_EQ(t->validityMap, nullptr);
}

} // namespace
