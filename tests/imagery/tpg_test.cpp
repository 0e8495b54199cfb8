// Tiled-image files of the fixture writer: opening and its refusals, region
// decoding in the three header modes, empty tiles, far zoom, metadata.
#include "imagery/iit.h"
#include "imagery/tpg.h"

#include "imagery_files.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using imagerytest::Bitmap;
using imagerytest::NearPattern;
using imagerytest::Write;
using imgwrite::TpgHeaderMode;
using imgwrite::TpgOptions;

// Options of the writer with a few fields changed.
template <class F> TpgOptions Opt(F change)
{
    // Checks the tiled-picture reader on files that imgwrite::PatternTpg writes into the shared
    // temporary folder. Each test opens a file with TpgOpen, which fills the global gTpgDecomp,
    // then decodes regions with TpgDecompress or Tpg_DecodeRegion. Decoded pixels are compared
    // with the writer's pattern within a tolerance. The fixture runs itlInit first and TpgClose
    // last, so a failed assertion never leaves a file open for the next test; decoding before any
    // open is refused. The metadata tests build, write and read their own sections, initialised
    // and released around each test.
    TpgOptions o;
    // Applying the lambda to default options lets each case name only the fields it changes.
    change(o);
    return o;
}

class Tpg : public ::testing::Test {
protected:
    void SetUp() override { itlInit(); }
    void TearDown() override { TpgClose(); }
    // Start on the file alone, as TpgOpen does, for its exact result.
    int Start(const std::string& path)
    {
        TpgDecomp d{};
        d.file = std::fopen(path.c_str(), "rb");
        // Runs on a local TpgDecomp so the raw error code is visible; TpgOpen reduces it to 1 or
        // 0. The file is closed here after End.
        const int rc = Tpg_Decompress_Start(&d);
        Tpg_Decompress_End(&d);
        std::fclose(d.file);
        return rc;
    }
};

TEST_F(Tpg, OpeningChecksMagicAndHeaderSizes)
{
    struct Case {
        const char* name;
        TpgOptions o;
        int want;
    } cases[] = {
        {"TPG100a0", Opt([](TpgOptions& o) { o.magic = "TPG100a0"; }), 0},
        {"TPG100b0", Opt([](TpgOptions& o) { o.magic = "TPG100b0"; }), 0},
        {"TPG200a0", Opt([](TpgOptions& o) { o.magic = "TPG200a0"; }), 0},
        {"TPX", Opt([](TpgOptions& o) { o.magic = "TPX100a0"; }), IIT_ERR_NOT_TPG},
        {"TPG and a zero byte", Opt([](TpgOptions& o) {
             // Split into two literals because "\0100" would be read as an octal escape; the
             // length 8 keeps the embedded zero byte that a plain literal would stop at.
             o.magic = std::string("TPG\0"
                                   "100a0",
                                   8);
         }),
         IIT_ERR_NOT_TPG},
        {"TPG099z9", Opt([](TpgOptions& o) { o.magic = "TPG099z9"; }), IIT_ERR_NOT_TPG},
        {"tile size below 1", Opt([](TpgOptions& o) { o.forceTileSize = -1; }), IIT_ERR_NOT_TPG},
        {"negative tile count", Opt([](TpgOptions& o) { o.forceTilesX = -3; }), IIT_ERR_NOT_TPG},
        {"tile buffer above the largest pool block", Opt([](TpgOptions& o) { o.forceTileSize = 1000; }),
         IIT_ERR_MEMORY},
        {"tile table above the largest pool block", Opt([](TpgOptions& o) {
             // 100000 x 100000 tiles make a table too large to allocate, so the memory error comes
             // back rather than the format error.
             o.forceTilesX = 100000;
             o.forceTilesY = 100000;
         }),
         IIT_ERR_MEMORY},
        {"table ends early", Opt([](TpgOptions& o) { o.truncateTable = true; }), IIT_ERR_SEEK},
    };
    for (const Case& c : cases) {
        TpgOptions o = c.o;
        // Set after the case's change, so every case uses 32-pixel tiles: 64 x 40 gives 2 x 2
        // tiles.
        o.tileSize = 32;
        const std::string p = Write("open.tpg", imgwrite::PatternTpg(64, 40, o));
        EXPECT_EQ(Start(p), c.want) << c.name;
        EXPECT_EQ(TpgOpen(p.c_str()), c.want == 0 ? 1 : 0) << c.name;
        // A refused open leaves no file and no tile table behind; a good one keeps both.
        EXPECT_EQ(gTpgDecomp.file == nullptr, c.want != 0) << c.name;
        EXPECT_EQ(gTpgDecomp.tileTable == nullptr, c.want != 0) << c.name;
        // Closed before the next case rewrites the same open.tpg.
        TpgClose();
    }
    EXPECT_EQ(TpgOpen((imagerytest::Dir() + "/missing.tpg").c_str()), 0);
}

TEST_F(Tpg, HeaderModesDecodeTheSamePicture)
{
    for (TpgHeaderMode mode : {TpgHeaderMode::Complete, TpgHeaderMode::BuiltIn, TpgHeaderMode::Explicit}) {
        const std::string p = Write("modes.tpg", imgwrite::PatternTpg(100, 70, Opt([mode](TpgOptions& o) {
                                                                          o.tileSize = 64;
                                                                          o.mode = mode;
                                                                      })));
        ASSERT_EQ(TpgOpen(p.c_str()), 1) << (int)mode;
        // Only the Complete mode leaves the common header size at 0.
        EXPECT_EQ(gTpgDecomp.commonHeaderSize == 0, mode == TpgHeaderMode::Complete);
        TpgInfo info;
        ASSERT_EQ(TpgGetInfo(&info), 1);
        // 100 / 64 and 70 / 64, rounded up, give 2 columns and 2 rows of tiles.
        EXPECT_EQ((std::vector<int>{info.width, info.height, info.depth, info.tileSize, info.tilesX, info.tilesY}),
                  (std::vector<int>{100, 70, 3, 64, 2, 2}));
        for (int factor : {1, 2}) {
            // At factor 2 the output is 50 x 35 for the full 100 x 70 region.
            Bitmap out(100 / factor, 70 / factor, 3, 0xEE);
            const ItlRect region{0, 0, out.im.width * factor, out.im.height * factor};
            int any = 0;
            ASSERT_EQ(TpgDecompress(&out.im, &region, factor, &any), 1) << (int)mode << " factor " << factor;
            EXPECT_EQ(any, 1);
            // The sample points include the last pixel, (99, 69); the tolerance grows with the
            // factor.
            for (auto [x, y] : {std::pair{0, 0}, {70, 20}, {20, 66}, {99, 69}})
                EXPECT_TRUE(NearPattern(out.At(x / factor, y / factor), x, y, 100, 70, 20 * factor))
                    << (int)mode << " factor " << factor << " at " << x << "," << y;
        }
        TpgClose();
    }
}

TEST_F(Tpg, EmptyTileLeavesItsPartAndAlignedTileDecodesStraight)
{
    const std::string p = Write("empty.tpg", imgwrite::PatternTpg(128, 128, Opt([](TpgOptions& o) {
                                                                      o.tileSize = 64;
                                                                      // Tile 3 is the lower-right one, which is why (100,
                                                                      // 100) and (127, 127) keep the 0xEE fill.
                                                                      o.emptyTiles = {3};
                                                                  })));
    ASSERT_EQ(TpgOpen(p.c_str()), 1);
    Bitmap out(128, 128, 3, 0xEE);
    const ItlRect all{0, 0, 128, 128};
    int any = 0;
    ASSERT_EQ(TpgDecompress(&out.im, &all, 1, &any), 1);
    EXPECT_EQ(any, 1);
    EXPECT_TRUE(NearPattern(out.At(10, 10), 10, 10, 128, 128));
    EXPECT_EQ(out.At(100, 100)[0], 0xEE);
    EXPECT_EQ(out.At(127, 127)[2], 0xEE);
    // The empty tile alone: no data, nothing written.
    Bitmap one(64, 64, 3, 0x11);
    const ItlRect t3{64, 64, 64, 64};
    ASSERT_EQ(TpgDecompress(&one.im, &t3, 1, &any), 1);
    // A region covering only the empty tile reports no data and leaves the 0x11 fill.
    EXPECT_EQ(any, 0);
    EXPECT_EQ(one.At(5, 5)[0], 0x11);
    // A whole aligned tile with data.
    const ItlRect t1{64, 0, 64, 64};
    ASSERT_EQ(TpgDecompress(&one.im, &t1, 1, &any), 1);
    EXPECT_EQ(any, 1);
    // The same bitmap is reused: output (5, 5) is picture pixel (69, 5).
    EXPECT_TRUE(NearPattern(one.At(5, 5), 69, 5, 128, 128));
}

TEST_F(Tpg, RegionChecks)
{
    const std::string p =
        Write("region.tpg", imgwrite::PatternTpg(128, 64, Opt([](TpgOptions& o) { o.tileSize = 64; })));
    Bitmap out(64, 32, 3);
    int any = 0;
    const ItlRect r{0, 0, 128, 64};
    // Nothing is open yet, so the decoder refuses.
    EXPECT_EQ(Tpg_DecodeRegion(&gTpgDecomp, &r, &out.im, 2, &any), IIT_ERR_NO_TPG);
    ASSERT_EQ(TpgOpen(p.c_str()), 1);
    const ItlRect wrongWidth{0, 0, 126, 64};
    // 126 / 2 = 63 columns against out's 64; the odd-column test decodes the same width into a
    // 63-wide bitmap.
    EXPECT_EQ(Tpg_DecodeRegion(&gTpgDecomp, &wrongWidth, &out.im, 2, &any), IIT_ERR_CACHE);
    const ItlRect outside{64, 32, 128, 64}; // tile column 2 and row 1 are not in the table
    EXPECT_EQ(Tpg_DecodeRegion(&gTpgDecomp, &outside, &out.im, 2, &any), IIT_ERR_CACHE);
    ItlRect tr;
    // 128 / 64 = 2 tile columns, so index 2 is past the table. This call returns 0 on success,
    // unlike TpgOpen's 1.
    EXPECT_EQ(Tpg_GetTileRect(&gTpgDecomp, 2, 0, &tr), IIT_ERR_CACHE);
    ASSERT_EQ(Tpg_GetTileRect(&gTpgDecomp, 1, 0, &tr), 0);
    EXPECT_EQ((std::vector<int>{tr.left, tr.top, tr.width, tr.height}), (std::vector<int>{64, 0, 64, 64}));
    EXPECT_EQ(Tpg_TileContainsData(&gTpgDecomp, 1, 0), 1);
    // The picture is 64 high, so row 1 is outside the single tile row.
    EXPECT_EQ(Tpg_TileContainsData(&gTpgDecomp, 1, 1), 0);
}

TEST_F(Tpg, OddColumnAtFactorTwoPlacesPiecesAtTheFloor)
{
    const std::string p = Write("odd.tpg", imgwrite::PatternTpg(128, 64, Opt([](TpgOptions& o) { o.tileSize = 64; })));
    ASSERT_EQ(TpgOpen(p.c_str()), 1);
    // Region from column 1: tile 0 gives 63 / 2 = 31 columns at 0, tile 1 starts at 64 / 2 - 1 / 2 = 32.
    Bitmap out(63, 32, 3, 0xEE);
    const ItlRect r{1, 0, 126, 64};
    int any = 0;
    ASSERT_EQ(TpgDecompress(&out.im, &r, 2, &any), 1);
    // Column 31 lies between the two pieces and keeps the fill.
    EXPECT_EQ(out.At(31, 10)[0], 0xEE);
    EXPECT_TRUE(NearPattern(out.At(32, 10), 64, 20, 128, 64, 24));
    EXPECT_TRUE(NearPattern(out.At(0, 10), 0, 20, 128, 64, 24));
}

TEST_F(Tpg, FarZoomAndUnevenEdgesStayInsideTheScratch)
{
    // 300 pixels in tiles of 256: the right tile is 44 wide, 6 columns at 1/8 (rounded up).
    const std::string p =
        Write("far.tpg", imgwrite::PatternTpg(300, 300, Opt([](TpgOptions& o) { o.tileSize = 256; })));
    ASSERT_EQ(TpgOpen(p.c_str()), 1);
    for (int factor : {8, 16, 32}) {
        // n is 36, 18 and 9, so the region is 288 pixels square, within the 300-pixel picture.
        const int n = 288 / factor;
        Bitmap out(n, n, 3, 0xEE);
        const ItlRect r{0, 0, n * factor, n * factor};
        int any = 0;
        ASSERT_EQ(TpgDecompress(&out.im, &r, factor, &any), 1) << factor;
        for (int i = 0; i < n; i++) {
            const int x = i * factor;
            // Checks the bottom output row across every column, including the narrow right tile;
            // the tolerance is 40.
            EXPECT_TRUE(NearPattern(out.At(i, n - 1), x, (n - 1) * factor, 300, 300, 40))
                << "factor " << factor << " column " << i;
        }
    }
}

TEST_F(Tpg, BadTileEntriesFailAtTheirDecode)
{
    // Each file holds two 32-pixel tiles, with the broken entry at index 1. The file still opens,
    // only the whole-region decode fails, and tile 0 alone decodes.
    for (TpgOptions o : {Opt([](TpgOptions& o) {
                             o.tileSize = 32;
                             o.badTile = 1;
                         }),
                         Opt([](TpgOptions& o) {
                             o.tileSize = 32;
                             o.oversizeTile = 1;
                         })}) {
        const std::string p = Write("bad.tpg", imgwrite::PatternTpg(64, 32, o));
        ASSERT_EQ(TpgOpen(p.c_str()), 1);
        Bitmap out(64, 32, 3);
        const ItlRect r{0, 0, 64, 32};
        int any = 0;
        EXPECT_EQ(Tpg_DecodeRegion(&gTpgDecomp, &r, &out.im, 1, &any), IIT_ERR_SEEK);
        const ItlRect first{0, 0, 32, 32};
        Bitmap one(32, 32, 3);
        EXPECT_EQ(Tpg_DecodeRegion(&gTpgDecomp, &first, &one.im, 1, &any), 0);
        TpgClose();
    }
}

class TpgMeta : public ::testing::Test {
protected:
    // A fresh section for each test, released afterwards even when a test fails.
    TpgMetadataSection s;
    void SetUp() override { TpgMetadata_InitMetadataSection(&s); }
    void TearDown() override { TpgMetadata_ReleaseMetadataSection(&s); }
};

TEST_F(TpgMeta, WriteReadRoundTrip)
{
    const std::string p = Write("meta.tpg", imgwrite::PatternTpg(64, 64, Opt([](TpgOptions& o) { o.tileSize = 64; })));
    const S32 a[3] = {7, -8, 9};
    // Key 11 holds three 4-byte elements; key 12 holds five 1-byte ones, "hello" without its
    // terminator.
    ASSERT_EQ(TpgMetadata_AddValue(&s, 11, 4, 3, a), 0);
    ASSERT_EQ(TpgMetadata_AddValue(&s, 12, 1, 5, "hello"), 0);
    // Opened for update, so the section goes into the existing file, which still opens afterwards.
    FILE* f = std::fopen(p.c_str(), "r+b");
    ASSERT_EQ(TpgMetadata_Write(f, &s), 0);
    std::fclose(f);

    TpgMetadataSection r;
    TpgMetadata_InitMetadataSection(&r);
    f = std::fopen(p.c_str(), "rb");
    ASSERT_EQ(TpgMetadata_Read(f, &r), 0);
    std::fclose(f);
    EXPECT_EQ(TpgMetadata_GetKeyCount(&r), 2u);
    U32 es = 0, n = 0;
    ASSERT_EQ(TpgMetadata_GetKeyInfo(&r, 11, &es, &n), 0);
    EXPECT_EQ(es, 4u);
    EXPECT_EQ(n, 3u);
    S32 got[2];
    // Reads two elements starting at element 1. Starting at 2 with a count of 2 would reach a
    // fourth element of three, hence the key error below.
    ASSERT_EQ(TpgMetadata_GetValue(&r, 11, 1, 2, got), 0);
    EXPECT_EQ(got[0], -8);
    EXPECT_EQ(got[1], 9);
    EXPECT_EQ(TpgMetadata_GetValue(&r, 11, 2, 2, got), IIT_ERR_KEY); // past its elements
    EXPECT_EQ(TpgMetadata_GetKeyInfo(&r, 99, &es, &n), IIT_ERR_KEY);
    EXPECT_EQ(TpgMetadata_RemoveValue(&r, 11), 0);
    EXPECT_EQ(TpgMetadata_RemoveValue(&r, 11), IIT_ERR_KEY);
    // Six zeroed bytes, so the five read back keep a terminator.
    char text[6] = {};
    ASSERT_EQ(TpgMetadata_GetValue(&r, 12, 0, 5, text), 0);
    EXPECT_STREQ(text, "hello");
    TpgMetadata_ReleaseMetadataSection(&r);

    // The file still opens and decodes; the header kept everything but the offset.
    ASSERT_EQ(TpgOpen(p.c_str()), 1);
    TpgClose();
}

TEST_F(TpgMeta, OneCapacityOnAddingAndReading)
{
    // Fills the section to TPG_MAX_KEYS; one more key is refused.
    for (int i = 0; i < TPG_MAX_KEYS; i++)
        ASSERT_EQ(TpgMetadata_AddValue(&s, i, 1, 1, "x"), 0);
    EXPECT_EQ(TpgMetadata_AddValue(&s, 999, 1, 1, "x"), IIT_ERR_KEY);

    // A directory that lists more keys than that, a section past the end, an old tag.
    imgwrite::Bytes base = imgwrite::PatternTpg(32, 32, Opt([](TpgOptions& o) { o.tileSize = 32; }));
    auto withSection = [&](const char* name, U32 offset, const char* tag, U32 count) {
        imgwrite::Bytes b = base;
        // The section offset goes into bytes 48 to 51, least significant first. With offset 0 a
        // section is appended: a 4-byte tag, a 4-byte count, then at most four 16-byte entries,
        // whatever the count claims. A count of 200 is followed by only 64 bytes of entries.
        const U32 at = offset ? offset : (U32)b.size();
        for (int i = 0; i < 4; i++)
            b[48 + i] = (U8)(at >> (8 * i));
        if (!offset) {
            b.insert(b.end(), tag, tag + 4);
            for (int i = 0; i < 4; i++)
                b.push_back((U8)(count >> (8 * i)));
            b.resize(b.size() + 16 * (size_t)std::min<U32>(count, 4));
        }
        return Write(name, b);
    };
    struct Case {
        const char* name;
        std::string path;
        int want;
    } cases[] = {
        {"300 keys", withSection("m1.tpg", 0, "0100", 300), IIT_ERR_KEY},
        {"beyond the end", withSection("m2.tpg", 0x7FFF0000, "0100", 0), IIT_ERR_DECODE},
        {"tag 0099", withSection("m3.tpg", 0, "0099", 0), IIT_ERR_NOT_TPG},
        {"directory past the end", withSection("m4.tpg", 0, "0100", 200), IIT_ERR_DECODE},
    };
    for (const Case& c : cases) {
        TpgMetadataSection r;
        TpgMetadata_InitMetadataSection(&r);
        FILE* f = std::fopen(c.path.c_str(), "rb");
        EXPECT_EQ(TpgMetadata_Read(f, &r), c.want) << c.name;
        // After every one of these failures the section holds no keys.
        EXPECT_EQ(TpgMetadata_GetKeyCount(&r), 0u) << c.name;
        std::fclose(f);
        TpgMetadata_ReleaseMetadataSection(&r);
    }
}

} // namespace
