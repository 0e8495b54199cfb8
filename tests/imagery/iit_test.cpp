// The toolkit through its interface: file types, settings, the caches' rules,
// the scale choice and the three readers' outcomes, on fixture-writer files.
#include "imagery/iit.h"
#include "imagery/iit_jp2.h"
#include "imagery/tpg.h"
#include "kernel/h_memory.h"
#include "platform/dd_sd.h"

#include "imagery_files.h"
#include "support/t_card_reads.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

using imagerytest::Bitmap;
using imagerytest::NearPattern;
using imagerytest::NearPattern565;
using imagerytest::Write;
using imgwrite::TpgOptions;

// Builds default tiled-image writer options and lets a lambda change some of them, so a changed
// options object can be made inside a call expression, as the empty-tile cases below do.
template <class F> TpgOptions Opt(F change)
{
    TpgOptions o;
    change(o);
    return o;
}

// The writer's files, made once per run.
const std::string& Big()
{
    // A function-local static: the 2000 x 2000 file is written on the first call only, and every
    // later call and test gets the same path back.
    static const std::string p = Write("big.tpg", imgwrite::PatternTpg(2000, 2000, {}));
    return p;
}

// Sets up three tile caches and a load buffer before each test and shuts the toolkit down after
// it. The buffers are members, and members are destroyed only after TearDown has run, so the
// toolkit lets go of every buffer before that buffer is freed.
class Toolkit : public ::testing::Test {
protected:
    // Index i of kSizes, kCounts and bufs describes one cache: 256-pixel tiles x 16 slots, 128 x
    // 16 and 64 x 64.
    static constexpr int kSizes[3] = {256, 128, 64};
    static constexpr int kCounts[3] = {16, 16, 64};
    // 3145728 is 3 x 1024 x 1024 bytes, handed to iitInitToolkit as its load buffer.
    std::vector<char> load = std::vector<char>(3145728);
    // IIT_CACHE_BYTES(side, count) gives the buffer size for a cache of count tiles of that side.
    std::vector<U8> c0 = std::vector<U8>(IIT_CACHE_BYTES(256, 16));
    std::vector<U8> c1 = std::vector<U8>(IIT_CACHE_BYTES(128, 16));
    std::vector<U8> c2 = std::vector<U8>(IIT_CACHE_BYTES(64, 64));
    // The order must match kSizes and kCounts, because iitInitToolkit pairs them by position.
    U8* bufs[3] = {c0.data(), c1.data(), c2.data()};
    // A second buffer for a two-slot 256 cache, handed over by iitResizeCache; as a member it
    // stays valid for as long as the toolkit may use it.
    std::vector<U8> two = std::vector<U8>(IIT_CACHE_BYTES(256, 2)); // lives as long as the caches

    void SetUp() override
    {
        // Zero means success. The interpolation method, the threshold and the statistics are reset
        // here because tests change them and count decodes and hits from zero.
        ASSERT_EQ(iitInitToolkit(load.data(), (int)load.size(), 3, kSizes, kCounts, bufs), 0);
        iitSetInterpolationMethod(0);
        iitSetResamplingThreshold(1.3f);
        gIITStats = IitStats{};
    }
    // Runs before the fixture's buffers are destroyed. It also runs after tests that have already
    // called iitShutdown themselves.
    void TearDown() override { iitShutdown(); }
    // Both rectangles are passed by pointer, as iitReadImage takes them.
    iitError Read(const std::string& path, Bitmap& dst, ItlRect src, ItlRect d)
    {
        return iitReadImage(path.c_str(), &dst.im, &src, &d);
    }
    // The destination rectangle covers the whole bitmap.
    iitError Read(const std::string& path, Bitmap& dst, ItlRect src)
    {
        return Read(path, dst, src, ItlRect{0, 0, dst.im.width, dst.im.height});
    }
};

// The code expected for each name is 1 for jpg, jpeg and g1, 2 for jp2 and g2, and 3 for tpg, in
// any case. Only the text after the last dot counts, so "x.tpg.gz" and "dir.jpg/file" give 0. Near
// misses such as "a.jp" and "a.jpgx" also give 0.
TEST(ToolkitTypes, ExtensionAfterTheLastDotAnyCase)
{
    struct Case {
        const char* path;
        int type;
    } cases[] = {
        {"a.jpg", 1},    {"A.JPG", 1}, {"b.jpeg", 1},       {"c.g1", 1}, {"d.Jp2", 2}, {"e.G2", 2},   {"f.TPG", 3},
        {"x.tpg.gz", 0}, {"noext", 0}, {"dir.jpg/file", 0}, {"", 0},     {"a.jp", 0},  {"a.jpgx", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TypeFromExtension(c.path), c.type) << c.path;
    // A null path gives 0 and is not read.
    EXPECT_EQ(TypeFromExtension(nullptr), 0);
}

TEST(ToolkitSettings, ThresholdAndMethod)
{
    // The global is written directly, so the next check can show that a refused value leaves it
    // alone.
    gIITResamplingThresh = 0.65f;
    // 0.9 is refused with -1.
    EXPECT_FLOAT_EQ(iitSetResamplingThreshold(0.9f), -1.0f);
    EXPECT_FLOAT_EQ(gIITResamplingThresh, 0.65f);
    // Accepted values return the value the setter last accepted, 1.3, not the 0.65 written into
    // the global directly. Setting 2.0 and then 1.3 swaps them back.
    EXPECT_FLOAT_EQ(iitSetResamplingThreshold(2.0f), 1.3f);
    EXPECT_FLOAT_EQ(iitSetResamplingThreshold(1.3f), 2.0f);
    // iitSetInterpolationMethod returns the previous method, so setting `before` again restores
    // the original and returns the 1 set here.
    const int before = iitSetInterpolationMethod(1);
    EXPECT_EQ(iitSetInterpolationMethod(before), 1);
}

TEST(ToolkitInit, FailuresLeaveNoCaches)
{
    std::vector<U8> buf(IIT_CACHE_BYTES(64, 2));
    U8* bufs[2] = {buf.data(), buf.data()};
    const int sizes[2] = {64, 32};
    // With a null load buffer the result is IIT_ERR_MEMORY. The temporary vector holding the count
    // lives until the end of this full expression, so its pointer stays valid during the call.
    EXPECT_EQ(iitInitToolkit(nullptr, 100, 1, sizes, std::vector<int>{2}.data(), bufs), IIT_ERR_MEMORY);
    EXPECT_EQ(gTileCacheArrCount, 0);
    std::vector<char> load(1024);
    // Counts of 0 and 1001 are both refused. Even though the first cache's count of 2 is
    // acceptable, the failing second one must leave no cache array at all: a count of 0 and a null
    // pointer.
    for (int bad : {0, 1001}) {
        const int counts[2] = {2, bad};
        EXPECT_EQ(iitInitToolkit(load.data(), 1024, 2, sizes, counts, bufs), IIT_ERR_CACHE) << bad;
        EXPECT_EQ(gTileCacheArrCount, 0);
        EXPECT_EQ(gTileCacheArr, nullptr);
    }
    TileCache c{};
    // InitTileCache with no buffer still returns 0 but makes no slots, so this cache can never
    // hold a tile.
    EXPECT_EQ(InitTileCache(&c, 64, 2, nullptr), 0); // no buffer: no slots, never chosen
    EXPECT_EQ(c.tileCount, 0);
    // This test has no fixture, so nothing else shuts the toolkit down.
    iitShutdown();
}

// Tile decodes follow from the reduced size over the cache's tile side. For example, 2000 / 4 =
// 500 pixels in 64-pixel tiles is ceil(500 / 64) = 8 per side, so 64 tiles. At factor 1, 1000 in
// 256 tiles is 4 x 4 = 16 and 1000 x 500 is 4 x 2 = 8. At factor 2, 512 pixels in 128 tiles is 4 x
// 4 = 16. At factor 8 no cache is used and one region decode is made.
TEST_F(Toolkit, ScaleChoice)
{
    struct Case {
        const char* name;
        ItlRect src;
        int dw, dh;
        int factor, tileDecodes, regionDecodes;
    } cases[] = {
        {"2000 -> 500: factor 4, 64 cache", {0, 0, 2000, 2000}, 500, 500, 4, 64, 0},
        {"1000 -> 700: none", {0, 0, 1000, 1000}, 700, 700, 1, 16, 0},
        {"1000 x 500 -> 900 x 600: none", {0, 0, 1000, 500}, 900, 600, 1, 8, 0},
        {"factor 2: the 128 cache", {0, 0, 1024, 1024}, 400, 400, 2, 16, 0},
        {"factor 8: no cache, one region", {0, 0, 2000, 2000}, 200, 200, 8, 0, 1},
    };
    for (const Case& c : cases) {
        // Every cache is emptied so that each case starts cold and its decode count is not cut
        // short by tiles left over from the previous case.
        for (int s : kSizes)
            iitEmptyCache(s);
        gIITStats = IitStats{};
        // Depth 2 means 16-bit 565 pixels. The fill of 0xEE makes each untouched word read 0xEEEE.
        Bitmap dst(c.dw, c.dh, 2, 0xEE);
        ASSERT_EQ(Read(Big(), dst, c.src), 0) << c.name;
        EXPECT_EQ(gIITStats.factor, c.factor) << c.name;
        EXPECT_EQ(gIITStats.tileDecodes, c.tileDecodes) << c.name;
        EXPECT_EQ(gIITStats.regionDecodes, c.regionDecodes) << c.name;
        // The middle of the destination shows the middle of the source.
        const int x = c.src.left + c.src.width / 2, y = c.src.top + c.src.height / 2;
        // The tolerance is 24 per channel. The point checked is the source centre, which maps to
        // the destination centre.
        EXPECT_TRUE(NearPattern565(dst.Word(c.dw / 2, c.dh / 2), x, y, 2000, 2000, 24)) << c.name;
        // The bottom-right pixel being drawn shows that the whole destination was covered, not
        // only its top-left part.
        EXPECT_NE(dst.Word(c.dw - 1, c.dh - 1), 0xEEEE) << c.name;
        // Again: every tile from the cache.
        gIITStats = IitStats{};
        // The second read decodes nothing, and its hits equal the first read's decodes. In the
        // factor-8 case both counts are 0, because that read goes around the caches.
        ASSERT_EQ(Read(Big(), dst, c.src), 0);
        EXPECT_EQ(gIITStats.tileDecodes, 0) << c.name;
        EXPECT_EQ(gIITStats.cacheHits, c.tileDecodes) << c.name;
    }
}

TEST_F(Toolkit, CacheKeysSlotsAndEmptying)
{
    const std::string p = Write("keys.tpg", imgwrite::PatternTpg(768, 256, {}));
    std::string doubled = p;
    // An extra slash is inserted before the last '/', so the path names the same file by a
    // different string.
    doubled.insert(doubled.rfind('/'), "/");
    Bitmap dst(256, 256, 2);
    // Each rectangle is exactly one 256 tile of the 768 x 256 image.
    const ItlRect a{0, 0, 256, 256}, b{256, 0, 256, 256}, c{512, 0, 256, 256};
    ASSERT_EQ(Read(p, dst, a), 0);
    ASSERT_EQ(Read(doubled, dst, a), 0); // the same file by another spelling: a second slot
    // Each spelling was decoded once, because the cache key follows the path text, not the file.
    EXPECT_EQ(gIITStats.tileDecodes, 2);
    ASSERT_EQ(Read(doubled, dst, a), 0);
    ASSERT_EQ(Read(p, dst, a), 0);
    EXPECT_EQ(gIITStats.cacheHits, 2);

    // Two slots: the third tile takes the slot used longest ago.
    ASSERT_EQ(iitResizeCache(256, 2, two.data()), 0);
    gIITStats = IitStats{};
    Read(p, dst, a);
    Read(p, dst, b);
    Read(p, dst, c); // a goes
    Read(p, dst, b);
    EXPECT_EQ(gIITStats.tileDecodes, 3);
    EXPECT_EQ(gIITStats.cacheHits, 1);
    Read(p, dst, a);
    EXPECT_EQ(gIITStats.tileDecodes, 4);
    // Resizing to the same count keeps the tiles; emptying forgets them.
    EXPECT_EQ(iitResizeCache(256, 2, c0.data()), 0);
    Read(p, dst, a);
    EXPECT_EQ(gIITStats.cacheHits, 2);
    // After emptying, the same tile is decoded again, which makes the fifth decode.
    EXPECT_EQ(iitEmptyCache(256), 0);
    Read(p, dst, a);
    EXPECT_EQ(gIITStats.tileDecodes, 5);
    // A count of 1001 is out of range and a side of 99 matches no cache, so each gives
    // IIT_ERR_CACHE; emptying a cache of side 99 does too.
    EXPECT_EQ(iitResizeCache(256, 1001, two.data()), IIT_ERR_CACHE);
    EXPECT_EQ(iitResizeCache(99, 2, two.data()), IIT_ERR_CACHE);
    EXPECT_EQ(iitEmptyCache(99), IIT_ERR_CACHE);
}

TEST_F(Toolkit, TiledImageOutcomes)
{
    const std::string some =
        Write("some.tpg", imgwrite::PatternTpg(512, 512, Opt([](TpgOptions& o) { o.emptyTiles = {1}; })));
    const std::string none = Write("none.tpg", imgwrite::PatternTpg(512, 256, Opt([](TpgOptions& o) {
                                                                        o.emptyTiles = {0, 1};
                                                                    })));
    // One hundred bytes of 7 are not a tiled-image file, so opening it fails with IIT_ERR_OPEN.
    const std::string junk = Write("junk.tpg", imgwrite::Bytes(100, 7));
    struct Case {
        const char* name;
        std::string path;
        ItlRect src;
        int want;
        bool drawn;
    } cases[] = {
        {"some tiles empty", some, {0, 0, 512, 512}, 0, true},
        {"all tiles empty", none, {0, 0, 512, 256}, IIT_ERR_NOTHING, false},
        {"source outside the image", some, {600, 0, 100, 100}, IIT_ERR_NOTHING, false},
        {"not a tiled-image file", junk, {0, 0, 10, 10}, IIT_ERR_OPEN, false},
        {"missing", imagerytest::Dir() + "/missing.tpg", {0, 0, 10, 10}, IIT_ERR_OPEN, false},
    };
    // In the 128-pixel destination, (10, 10) maps to about (40, 40) of the source, and (100, 10)
    // of the 512 image maps to about (400, 40), inside the empty tile.
    for (const Case& c : cases) {
        Bitmap dst(128, 128, 2, 0xEE);
        EXPECT_EQ(Read(c.path, dst, c.src), c.want) << c.name;
        EXPECT_EQ(dst.Word(10, 10) != 0xEEEE, c.drawn) << c.name;
        if (c.want == 0) {
            EXPECT_EQ(dst.Word(100, 10), 0xEEEE) << c.name; // the empty tile's part
        }
    }
}

TEST_F(Toolkit, JpegReads)
{
    const std::string p = Write("photo.jpg", imgwrite::PatternJpeg(320, 200));
    Bitmap d16(160, 100, 2, 0xEE), d24(160, 100, 3, 0xEE);
    ASSERT_EQ(Read(p, d16, ItlRect{0, 0, 320, 200}), 0);
    // 320 x 200 is halved to 160 x 100, so destination (80, 50) shows source (160, 100).
    EXPECT_TRUE(NearPattern565(d16.Word(80, 50), 160, 100, 320, 200));
    ASSERT_EQ(Read(p, d24, ItlRect{0, 0, 320, 200}), 0);
    EXPECT_TRUE(NearPattern(d24.At(80, 50), 160, 100, 320, 200));
    Bitmap untouched(16, 16, 2, 0xEE);
    // For a JPEG, a source outside the picture is a success with nothing drawn, unlike the tiled
    // reader's IIT_ERR_NOTHING.
    EXPECT_EQ(Read(p, untouched, ItlRect{400, 0, 10, 10}), 0); // outside: nothing drawn, success
    EXPECT_EQ(untouched.Word(0, 0), 0xEEEE);
    // A missing JPEG fails at the header stage, and a name whose kind is not known fails on type.
    EXPECT_EQ(Read(imagerytest::Dir() + "/missing.jpg", untouched, ItlRect{0, 0, 10, 10}), IIT_ERR_JPEG_HEADER);
    EXPECT_EQ(Read(imagerytest::Dir() + "/x.gz", untouched, ItlRect{0, 0, 10, 10}), IIT_ERR_TYPE);
    // Larger than the load buffer: -17 and nothing drawn.
    iitInitToolkit(load.data(), 320 * 200 * 3 - 1, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(Read(p, untouched, ItlRect{0, 0, 320, 200}), IIT_ERR_BUFFER);
    EXPECT_EQ(untouched.Word(0, 0), 0xEEEE);
}

// Grey is drawn grey into both destination depths, from the whole picture
// and from a part of it; CMYK has no copy and is refused, nothing drawn.
TEST_F(Toolkit, JpegColourModels)
{
    // The last writer option is the component count: 1 for grey and 4 for CMYK.
    const std::string grey = Write("grey.jpg", imgwrite::PatternJpeg(320, 200, {90, false, 1}));
    const std::string cmyk = Write("cmyk.jpg", imgwrite::PatternJpeg(320, 200, {90, false, 4}));
    struct Case {
        const char* name;
        std::string path;
        int depth;
        ItlRect src;
        int want;
    } cases[] = {
        {"grey, 16 bits", grey, 2, {0, 0, 320, 200}, 0},
        {"grey, 24 bits", grey, 3, {0, 0, 320, 200}, 0},
        {"grey, a part", grey, 2, {160, 100, 80, 50}, 0},
        {"cmyk, 16 bits", cmyk, 2, {0, 0, 320, 200}, IIT_ERR_DECODE},
        {"cmyk, 24 bits", cmyk, 3, {0, 0, 320, 200}, IIT_ERR_DECODE},
    };
    for (const Case& c : cases) {
        Bitmap dst(160, 100, c.depth, 0xEE);
        ASSERT_EQ(Read(c.path, dst, c.src), c.want) << c.name;
        for (auto [x, y] : {std::pair{80, 50}, {10, 90}, {150, 5}}) {
            if (c.want != 0) {
                EXPECT_EQ(dst.At(x, y)[0], 0xEE) << c.name;
                continue;
            }
            U8 rgb[3];
            // Each destination point maps back in proportion. For example, in the part case x = 80
            // gives 160 + 80 * 80 / 160 = 200.
            imgwrite::PatternPixel(c.src.left + x * c.src.width / 160, c.src.top + y * c.src.height / 100, 320, 200,
                                   rgb);
            // The expected level for all three channels is the mean of the pattern's red and green
            // at that point, within 14.
            const int want = (rgb[0] + rgb[1]) / 2;
            int r, g, b;
            if (c.depth == 3) {
                r = dst.At(x, y)[0], g = dst.At(x, y)[1], b = dst.At(x, y)[2];
            } else {
                const U16 v = dst.Word(x, y);
                // 565 is widened by shifting each field to the top of its byte. For example,
                // 0xFFFF gives 248, 252 and 248.
                r = (v >> 11) << 3, g = ((v >> 5) & 63) << 2, b = (v & 31) << 3;
            }
            EXPECT_NEAR(r, want, 14) << c.name << " " << x << "," << y;
            EXPECT_NEAR(g, want, 14) << c.name << " " << x << "," << y;
            EXPECT_NEAR(b, want, 14) << c.name << " " << x << "," << y;
        }
    }
    // The widened picture must fit the load buffer: one byte short is -17.
    iitInitToolkit(load.data(), 320 * 200 * 3 - 1, 0, nullptr, nullptr, nullptr);
    Bitmap untouched(16, 16, 2, 0xEE);
    EXPECT_EQ(Read(grey, untouched, ItlRect{0, 0, 320, 200}), IIT_ERR_BUFFER);
    EXPECT_EQ(untouched.Word(0, 0), 0xEEEE);
}

// After shutdown, a JPEG read has no load buffer (IIT_ERR_BUFFER) and a tiled read has no cache
// (IIT_ERR_NOTHING). TearDown then calls iitShutdown a second time.
TEST_F(Toolkit, AfterShutdownNoCacheMemoryIsTouched)
{
    const std::string jpg = Write("after.jpg", imgwrite::PatternJpeg(64, 64));
    Bitmap dst(64, 64, 2);
    ASSERT_EQ(Read(Big(), dst, ItlRect{0, 0, 256, 256}), 0);
    iitShutdown();
    EXPECT_EQ(gTileCacheArrCount, 0);
#if defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer the old cache buffers are poisoned, so any read or write of them by
    // the toolkit stops the test.
    for (auto* v : {&c0, &c1, &c2})
        ASAN_POISON_MEMORY_REGION(v->data(), v->size());
#endif
    EXPECT_EQ(Read(jpg, dst, ItlRect{0, 0, 64, 64}), IIT_ERR_BUFFER);
    EXPECT_EQ(Read(Big(), dst, ItlRect{0, 0, 256, 256}), IIT_ERR_NOTHING);
#if defined(__SANITIZE_ADDRESS__)
    // The poisoning is undone before the test ends, so the fixture's vectors can be destroyed
    // normally.
    for (auto* v : {&c0, &c1, &c2})
        ASAN_UNPOISON_MEMORY_REGION(v->data(), v->size());
#endif
}

TEST_F(Toolkit, Jpeg2000Reads)
{
    const std::string tiled = Write("tiled.jp2", imgwrite::PatternJp2(512, 512, {3, 256, 256}));
    Bitmap dst(256, 256, 2, 0xEE);
    // 512 at a 256 destination is factor 2. The 256 reduced pixels in 128 tiles make 2 x 2 = 4
    // decodes.
    ASSERT_EQ(Read(tiled, dst, ItlRect{0, 0, 512, 512}), 0); // factor 2: the 128 cache
    EXPECT_EQ(gIITStats.tileDecodes, 4);
    // Destination (200, 60) shows source (400, 120), within 10.
    EXPECT_TRUE(NearPattern565(dst.Word(200, 60), 400, 120, 512, 512, 10));
    ASSERT_EQ(Read(tiled, dst, ItlRect{0, 0, 512, 512}), 0);
    EXPECT_EQ(gIITStats.tileDecodes, 4);
    EXPECT_EQ(gIITStats.cacheHits, 4);

    // Grey is drawn grey, through the cache and without one.
    const std::string grey = Write("grey.jp2", imgwrite::PatternJp2(256, 256, {1, 128, 128}));
    // The grey file has 128 tiles. At side 128 (1/2) its 64-pixel reduced tiles go through the 64
    // cache; at side 32 (1/8) no cache is used and a region decode is made.
    for (int side : {128, 32}) { // the 64 cache at 1/2; at 1/8 no cache
        Bitmap g(side, side, 2, 0);
        ASSERT_EQ(Read(grey, g, ItlRect{0, 0, 256, 256}), 0);
        const U16 v = g.Word(side * 3 / 4, side / 2);
        // In 565 grey, green has one bit more than red and blue, so green >> 1 equals red, and
        // blue equals red. r > 4 rules out black.
        const int r = v >> 11, gg = (v >> 5) & 63, b = v & 31;
        EXPECT_GT(r, 4);
        EXPECT_EQ(gg >> 1, r);
        EXPECT_EQ(b, r);
    }
    EXPECT_GE(gIITStats.regionDecodes, 1);

    Bitmap none(16, 16, 2, 0xEE);
    const std::string deep = Write("deep.jp2", imgwrite::PatternJp2(32, 32, {3, 0, 0, 5, false, 16}));
    // This file, made with other writer options, is refused with IIT_ERR_TYPE. A missing .jp2 gets
    // the same code.
    EXPECT_EQ(Read(deep, none, ItlRect{0, 0, 32, 32}), IIT_ERR_TYPE);
    EXPECT_EQ(Read(imagerytest::Dir() + "/missing.jp2", none, ItlRect{0, 0, 32, 32}), IIT_ERR_TYPE);
    // A source outside the picture succeeds and draws nothing.
    EXPECT_EQ(Read(tiled, none, ItlRect{600, 600, 10, 10}), 0);
    EXPECT_EQ(none.Word(0, 0), 0xEEEE);
}

// A file with fewer resolution levels than the chosen reduction needs is
// decoded at its deepest level and the copy scales the rest of the way.
TEST_F(Toolkit, Jpeg2000WithFewLevelsIsShownSmall)
{
    // Builds a JPEG 2000 file with the given resolution-level count and square tile side.
    auto jp2 = [](int w, int h, int levels, int tile) {
        imgwrite::Jp2Options o;
        o.levels = levels;
        o.tileW = o.tileH = tile;
        return imgwrite::PatternJp2(w, h, o);
    };
    struct Case {
        const char* name;
        std::string path;
        int w, h, dw, dh;
        int factor, tileDecodes, regionDecodes;
    } cases[] = {
        {"1/2 of a file without levels", Write("l0.jp2", jp2(256, 256, 0, 0)), 256, 256, 128, 128, 1, 1, 0},
        {"1/8 of a tiled 2-level file: the 64 cache", Write("l2t.jp2", jp2(1024, 1024, 2, 256)), 1024, 1024, 128,
         128, 4, 16, 0},
        {"1/8 of a 2-level file, no cache", Write("l2u.jp2", jp2(512, 384, 2, 0)), 512, 384, 64, 48, 4, 0, 1},
        {"1/4 of a 2-level file: no capping", Write("l2q.jp2", jp2(512, 384, 2, 0)), 512, 384, 128, 96, 4, 0, 1},
    };
    for (const Case& c : cases) {
        for (int s : kSizes)
            iitEmptyCache(s);
        gIITStats = IitStats{};
        Bitmap dst(c.dw, c.dh, 2, 0xEE);
        ASSERT_EQ(Read(c.path, dst, ItlRect{0, 0, c.w, c.h}), 0) << c.name;
        EXPECT_EQ(gIITStats.factor, c.factor) << c.name;
        EXPECT_EQ(gIITStats.tileDecodes, c.tileDecodes) << c.name;
        EXPECT_EQ(gIITStats.regionDecodes, c.regionDecodes) << c.name;
        // Three points, at the centre, near the bottom-left and near the right edge, each mapped
        // back in proportion to the source.
        for (auto [x, y] : {std::pair{c.dw / 2, c.dh / 2}, {c.dw / 8, c.dh - 3}, {c.dw - 2, c.dh * 5 / 8}})
            EXPECT_TRUE(NearPattern565(dst.Word(x, y), x * c.w / c.dw, y * c.h / c.dh, c.w, c.h, 24))
                << c.name << " " << x << "," << y;
    }
}

TEST_F(Toolkit, Jpeg2000FailedTileFailsTheRead)
{
    // 300 x 300 in 256 tiles: the full tiles of the first row cannot fit what the
    // load buffer leaves below the file, the 44-pixel ones of the last row can.
    const imgwrite::Bytes b = imgwrite::PatternJp2(300, 300, {3, 256, 256});
    const std::string p = Write("fail.jp2", b);
    // The load buffer holds the file plus one 256 x 44 x 3 tile and 16 bytes. Since 300 = 256 +
    // 44, the full 256 x 256 tiles do not fit, but the tiles of the last row do.
    iitInitToolkit(load.data(), (int)b.size() + 256 * 44 * 3 + 16, 3, kSizes, kCounts, bufs);
    Bitmap dst(300, 300, 2, 0xEE);
    // The read reports IIT_ERR_DECODE but goes on drawing the tiles that did decode.
    EXPECT_EQ(Read(p, dst, ItlRect{0, 0, 300, 300}), IIT_ERR_DECODE);
    EXPECT_EQ(dst.Word(10, 10), 0xEEEE);  // the failed tile
    EXPECT_NE(dst.Word(10, 290), 0xEEEE); // the last row was drawn
}

TEST_F(Toolkit, InformationAndGetImage)
{
    const std::string jpg = Write("info.jpg", imgwrite::PatternJpeg(33, 22));
    const std::string jp2 = Write("info.jp2", imgwrite::PatternJp2(44, 33));
    const std::string deep = Write("info16.jp2", imgwrite::PatternJp2(32, 32, {3, 0, 0, 5, false, 16}));
    const std::string tpg = Write("info.tpg", imgwrite::PatternTpg(300, 200, {}));
    const std::string junk = Write("junk.jpg", imgwrite::Bytes(50, 1));
    struct Case {
        std::string path;
        int want, w, h, d;
    } cases[] = {
        {jpg, 0, 33, 22, 3},
        {jp2, 0, 44, 33, 3},
        {tpg, 0, 300, 200, 3},
        {junk, IIT_ERR_OPEN, 0, 0, 0},
        {deep, IIT_ERR_DECODE, 0, 0, 0},
        {imagerytest::Dir() + "/none.jp2", IIT_ERR_OPEN, 0, 0, 0},
        {junk.substr(0, junk.size() - 3) + "tpg", IIT_ERR_DECODE, 0, 0, 0},
        {"x.png", IIT_ERR_TYPE, 0, 0, 0},
    };
    for (const Case& c : cases) {
        ImageInfo i{};
        // A depth of 3 is expected for every kind that succeeds. For these cases, junk or missing
        // files fail to open, the deep JPEG 2000 file fails to decode, and an unknown extension
        // fails on type.
        EXPECT_EQ(iitGetImageInfo(c.path.c_str(), &i), c.want) << c.path;
        if (c.want == 0) {
            EXPECT_EQ((std::vector<int>{i.width, i.height, i.depth}), (std::vector<int>{c.w, c.h, c.d})) << c.path;
        }
    }
    const ItlRect src{0, 0, 300, 200};
    // Returns a newly allocated 150 x 100 image of depth 2, or null. The caller frees its pixels
    // with itlDeallocateImage and the image itself with H_MEMORY_vFree.
    ItlImage* im = iitGetImage(tpg.c_str(), &src, 150, 100, 2);
    ASSERT_NE(im, nullptr);
    // The 565 word at the centre (75, 50) is put together low byte first.
    EXPECT_TRUE(NearPattern565((U16)(im->data[2 * (50 * 150 + 75)] | im->data[2 * (50 * 150 + 75) + 1] << 8), 150, 100,
                               300, 200, 24));
    itlDeallocateImage(im);
    H_MEMORY_vFree(im);
    EXPECT_EQ(iitGetImage("x.png", &src, 10, 10, 2), nullptr);
    EXPECT_EQ(iitGetImage(junk.c_str(), &src, 10, 10, 2), nullptr);
    // 0 here means no file was left open by the calls above.
    EXPECT_EQ(iitForceFileClose(), 0);
}

TEST(ToolkitSort, DescendingKeysCarryTheirValues)
{
    int keys[5] = {3, 9, 1, 9, 4}, values[5] = {0, 1, 2, 3, 4};
    // Sorts the keys in descending order and moves each value with its key. The two 9s keep their
    // order, values 1 then 3.
    BubbleSort(keys, values, 5);
    EXPECT_EQ((std::vector<int>(keys, keys + 5)), (std::vector<int>{9, 9, 4, 3, 1}));
    EXPECT_EQ((std::vector<int>(values, values + 5)), (std::vector<int>{1, 3, 4, 0, 2}));
}

// ---- pictures on a card ----

// The three kinds of picture file, by name and fixture bytes.
struct CardPicture {
    const char* name;
    imgwrite::Bytes bytes;
};
std::vector<CardPicture> CardPictures()
{
    // The tiled chart is 300 wide; the size read below relies on that.
    return {{"photo.jpg", imgwrite::PatternJpeg(64, 48)},
            {"aerial.jp2", imgwrite::PatternJp2(64, 64, {3, 32, 32})},
            {"chart.tpg", imgwrite::PatternTpg(300, 200, {})}};
}

// Every way the toolkit reads a picture file, each ending in success or not.
struct PictureRead {
    const char* what;
    // Returns true only when the read succeeded.
    std::function<bool(const std::string&)> read;
};
std::vector<PictureRead> PictureReads()
{
    return {
        {"information",
         [](const std::string& p) {
             ImageInfo i{};
             return iitGetImageInfo(p.c_str(), &i) == 0;
         }},
        {"read",
         [](const std::string& p) {
             Bitmap dst(32, 32, 2, 0xEE);
             // The same source is used for every kind. Success also needs the centre pixel to have
             // been drawn.
             const ItlRect src{0, 0, 64, 48}, d{0, 0, 32, 32};
             return iitReadImage(p.c_str(), &dst.im, &src, &d) == 0 && dst.Word(16, 16) != 0xEEEE;
         }},
        {"JPEG 2000 stream",
         [](const std::string& p) {
             // Only .jp2 names are opened. A nonzero result from LwFileOpen is success, and
             // LwFileClose is called either way.
             const bool opened = TypeFromExtension(p.c_str()) == 2 && LwFileOpen(p.c_str()) != 0;
             LwFileClose();
             return opened;
         }},
        {"tiled-image size",
         [](const std::string& p) {
             int w = 0, h = 0, t = 0;
             // Succeeds only for .tpg names that report a width of 300, as chart.tpg does.
             return TypeFromExtension(p.c_str()) == 3 && Tpg_GetImageInfo(p.c_str(), &w, &h, &t) == 0 && w == 300;
         }},
    };
}

class ToolkitCard : public Toolkit {
protected:
    // Card slots live under this device root. SetUp adds mnt, the directories of slots 0 and 1,
    // and an outside directory that is not on any card.
    tsupport::CardDeviceRoot dev{"imagecard"};
    std::string OnCard(int slot, const char* name) const { return dev.Card(slot) + "/" + name; }
    void SetUp() override
    {
        Toolkit::SetUp();
        mkdir((dev.Root() + "/mnt").c_str(), 0755);
        for (int slot : {0, 1})
            mkdir(dev.Card(slot).c_str(), 0755);
        mkdir((dev.Root() + "/outside").c_str(), 0755);
    }
};

// What each kind of read gives for a good picture of each kind on a card.
std::vector<bool> GoodOutcomes(const std::string& card)
{
    // Twelve outcomes, picture by picture, each with its four reads in PictureReads order.
    std::vector<bool> out;
    for (const CardPicture& p : CardPictures())
        for (const PictureRead& r : PictureReads())
            out.push_back(r.read(card + "/" + p.name));
    return out;
}

// A picture file of the card that links off it is not read, by any read;
// the same pictures inside the card are.
TEST_F(ToolkitCard, FilesLinkedOffTheCardAreNotRead)
{
    for (const CardPicture& p : CardPictures()) {
        imgwrite::WriteFile(OnCard(1, p.name), p.bytes);
        imgwrite::WriteFile(dev.Root() + "/outside/" + p.name, p.bytes);
        // Slot 0 holds only links to the outside copies; slot 1 holds the real files.
        ASSERT_EQ(0, symlink((dev.Root() + "/outside/" + p.name).c_str(), OnCard(0, p.name).c_str()));
    }
    const std::vector<bool> good = GoodOutcomes(dev.Card(1));
    // 3 * 2 + 1 + 1 = 8: information and read succeed for all three pictures, the stream open only
    // for the .jp2, and the size only for the .tpg.
    EXPECT_EQ(std::count(good.begin(), good.end(), true), 3 * 2 + 1 + 1);
    // Stdout is captured so the toolkit's log line about the refused link can be checked.
    testing::internal::CaptureStdout();
    const std::vector<bool> linked = GoodOutcomes(dev.Card(0));
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::count(linked.begin(), linked.end(), true), 0);
    EXPECT_NE(log.find("is a link, not followed"), std::string::npos) << log;
}

// A FIFO named like a picture is refused at once: no read waits on it.
TEST_F(ToolkitCard, AFifoNamedLikeAPictureHoldsNothing)
{
    std::vector<std::string> fifos;
    for (const CardPicture& p : CardPictures()) {
        fifos.push_back(OnCard(0, p.name));
        // Each FIFO takes the place of one picture on slot 0; opening one for reading with no
        // writer would block.
        ASSERT_EQ(0, mkfifo(fifos.back().c_str(), 0644));
    }
    std::vector<bool> outcomes;
    testing::internal::CaptureStdout();
    // ReturnsPastFifos must see the reads finish while the FIFOs exist. The captured output is
    // thrown away.
    EXPECT_TRUE(tsupport::ReturnsPastFifos([&] { outcomes = GoodOutcomes(dev.Card(0)); }, fifos));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), true), 0);
}

// Every read of a card's picture is made on the reader thread, whose reads
// are given up when the card goes.
TEST_F(ToolkitCard, EveryReadOfTheCardIsMadeOnTheReaderThread)
{
    int checked = 0;
    for (const CardPicture& p : CardPictures()) {
        imgwrite::WriteFile(OnCard(0, p.name), p.bytes);
        for (const PictureRead& r : PictureReads()) {
            // The first call leaves out reads meant for other kinds of file, so only reads that
            // succeed are counted.
            if (!r.read(OnCard(0, p.name)))
                continue; // a read of another kind of file
            // Counts the card reads made while it lives, which here is only during the second
            // call.
            tsupport::CountedCardReads counted;
            EXPECT_TRUE(r.read(OnCard(0, p.name))) << p.name << " " << r.what;
            EXPECT_GT(counted.Reads(), 0) << p.name << " " << r.what;
            checked++;
        }
    }
    EXPECT_EQ(checked, 3 * 2 + 1 + 1);
}

// A tiled-image read hanging on a failing card holds its task only until the
// card's slot shows no card. Slot 1 is emptied here for the rest of the run.
class ToolkitCardPull : public ToolkitCard {};
TEST_F(ToolkitCardPull, AReadHangingOnAPulledCardIsGivenUp)
{
    const std::string path = OnCard(1, "chart.tpg");
    imgwrite::WriteFile(path, imgwrite::PatternTpg(300, 200, {}));
    // Declared before `hanging`, so it is destroyed after it. The future from std::async waits in
    // its destructor, and by then the hanging reads have been let go.
    std::future<iitError> reading; // outlives the let-go below
    Bitmap dst(150, 100, 2, 0xEE);
    // While this object lives, card reads wait instead of returning.
    tsupport::HangingCardReads hanging;
    reading = std::async(std::launch::async, [&] {
        const ItlRect src{0, 0, 300, 200}, d{0, 0, 150, 100};
        return iitReadImage(path.c_str(), &dst.im, &src, &d);
    });
    // The worker must reach a card read that is now waiting, which happens on the reader thread.
    ASSERT_TRUE(hanging.ReadIsWaiting()) << "the picture was not read on the reader thread";
    // Emptying slot 1 must make the waiting read give up.
    DD_SD_vUmount(1);
    ASSERT_EQ(reading.wait_for(std::chrono::milliseconds(tsupport::ScaledMs(60000))), std::future_status::ready)
        << "the read still waits on the pulled card";
    // A read given up this way reports an error.
    EXPECT_NE(reading.get(), 0);
}

} // namespace
