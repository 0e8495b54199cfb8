// Depth tiles: closest scale, run-length unpacking, least-used palette
// entries, depth at a tile pixel, cells, and the tile lookup with its cache
// on written cards.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "lakechart/cl_files.h"
#include "lakechart/cl_heap.h"
#include "lakechart/cl_params.h"
#include "lakechart/cl_tiles.h"
#include "lakechart/db_file.h"
#include "tiles_card_support.h"

using namespace lk_tiles_test;

namespace {

class GridLevels : public ::testing::Test {
protected:
    int savedNum = 0;
    GRIDDEF saved[CL_MAX_GRIDS];

    void SetUp() override
    {
        savedNum = g_clCard.NumGrids;
        memcpy(saved, g_clCard.GridDefs, sizeof saved);
    }
    void TearDown() override
    {
        g_clCard.NumGrids = savedNum;
        memcpy(g_clCard.GridDefs, saved, sizeof saved);
    }
    void Levels(std::initializer_list<double> scales)
    {
        g_clCard.NumGrids = 0;
        for (double s : scales) {
            g_clCard.GridDefs[g_clCard.NumGrids] = GRIDDEF{};
            g_clCard.GridDefs[g_clCard.NumGrids].dblMetersPerPixel = s;
            ++g_clCard.NumGrids;
        }
    }
};

TEST_F(GridLevels, ClosestScaleTakesTheNearerLevelAndTheFinerOnATie)
{
    Levels({40, 20, 10, 5});
    const struct {
        double in, out;
    } cases[] = {{50, 50}, {40, 40}, {30, 20}, {31, 40}, {14, 10}, {3, 5}, {7.5, 5}};
    for (const auto& c : cases)
        EXPECT_EQ(c.out, AdjustToClosestScale(c.in)) << c.in;
}

TEST_F(GridLevels, ChosenLevelIsNeverTheOverviewAndStaysInsideTheTable)
{
    Levels({40, 20, 10, 5});
    EXPECT_EQ(1, ChooseGridLevel(100));
    EXPECT_EQ(2, ChooseGridLevel(12));
    EXPECT_EQ(3, ChooseGridLevel(1));
    Levels({40});
    EXPECT_EQ(0, ChooseGridLevel(1));
    EXPECT_EQ(0, ChooseGridLevel(100));
}

TEST(RunLength, SignedCountsUnpackLiteralsAndRuns)
{
    const unsigned char in[] = {0x03, 0x41, 0x42, 0x43, 0xFD, 0x58, 0x00, 0x20};
    unsigned char out[16] = {};
    ASSERT_EQ(6, DeCompressByteArray(in, int(sizeof in), out, int(sizeof out)));
    const unsigned char want[] = {0x41, 0x42, 0x43, 0x58, 0x58, 0x58};
    EXPECT_EQ(0, memcmp(want, out, sizeof want));
}

TEST(RunLength, OutputBeyondTheCapacityOrCutInputYieldsNothing)
{
    const unsigned char run[] = {0xFD, 0x58};
    unsigned char out[3] = {};
    EXPECT_EQ(3, DeCompressByteArray(run, 2, out, 3));
    EXPECT_EQ(0, DeCompressByteArray(run, 2, out, 2));
    const unsigned char literals[] = {0x04, 1, 2, 3, 4};
    EXPECT_EQ(0, DeCompressByteArray(literals, 5, out, 3));
    // A count whose bytes are missing.
    EXPECT_EQ(0, DeCompressByteArray(literals, 3, out, 3));
    EXPECT_EQ(0, DeCompressByteArray(run, 1, out, 3));
}

// The unpacking as the stream defines it, one run at a time: the bytes
// written, 0 for a stream cut short or one that would overrun capacity.
int RunByRun(const std::vector<unsigned char>& in, unsigned char* out, int capacity)
{
    size_t i = 0;
    int o = 0;
    while (i < in.size()) {
        const int n = int(int8_t(in[i++]));
        const int count = n > 0 ? n : -n;
        if ((n > 0 ? i + size_t(n) : i + 1) > in.size() || o + count > capacity)
            return 0;
        if (n > 0)
            memcpy(out + o, &in[i], size_t(count));
        else
            memset(out + o, in[i], size_t(count));
        i += n > 0 ? size_t(n) : 1;
        o += count;
    }
    return o;
}

// Long streams take the block-copy path for all but their last runs; each must
// come out byte for byte as a plain run-by-run decode gives it, and a stream
// that overruns the output or is cut short must still yield nothing.
TEST(RunLength, LongStreamsUnpackAsRunByRun)
{
    uint32_t seed = 7;
    auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % uint32_t(range));
    };
    // Run lengths drawn from: short only, the longest of each kind, and anything.
    const std::vector<std::vector<int>> kinds = {{1, 2, 3, -1, -2, -3, 0}, {127, -128}, {}};
    for (size_t kind = 0; kind < kinds.size(); kind++) {
        std::vector<unsigned char> in;
        while (in.size() < 4000) {
            int n = kinds[kind].empty() ? next(256) - 128 : kinds[kind][size_t(next(int(kinds[kind].size())))];
            in.push_back(uint8_t(int8_t(n)));
            for (int k = 0; k < (n > 0 ? n : 1); k++)
                in.push_back(uint8_t(next(256)));
        }
        std::vector<unsigned char> want(1 << 20);
        want.resize(size_t(RunByRun(in, want.data(), int(want.size()))));
        ASSERT_FALSE(want.empty()) << kind;
        const int size = int(want.size());
        std::vector<unsigned char> out(want.size() + 64, 0xEE);
        ASSERT_EQ(size, DeCompressByteArray(in.data(), int(in.size()), out.data(), size)) << kind;
        EXPECT_TRUE(std::equal(want.begin(), want.end(), out.begin())) << kind;
        EXPECT_EQ(0xEE, out[want.size()]) << kind; // nothing past the capacity
        EXPECT_EQ(0, DeCompressByteArray(in.data(), int(in.size()), out.data(), size - 1)) << kind;
        // Cut inside the last run's data (or before a fill's value).
        EXPECT_EQ(0, DeCompressByteArray(in.data(), int(in.size()) - 1, out.data(), size)) << kind;
    }
}

// Random streams of the shapes tiles have (short literals between short
// fills, a long run now and then), of arbitrary bytes, and rich in long runs;
// each cut short or not, unpacked into an exact, a short or a roomy output,
// with no lane, a small lane or a full one. Every result must be the
// run-by-run one, and nothing may be written past the capacity.
TEST(RunLength, RandomStreamsUnpackAsRunByRunWithAndWithoutALane)
{
    uint32_t seed = 62;
    auto next = [&seed](int range) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % uint32_t(range));
    };
    std::vector<unsigned char> in, want(1 << 16), out((1 << 16) + 64), lane(1 << 16);
    for (int stream = 0; stream < 200000; stream++) {
        const int kind = stream % 3;
        const size_t length = size_t(next(3) == 0 ? next(600) : next(1600));
        in.clear();
        for (int run = 0; in.size() < length; run++) {
            int n;
            if (kind == 0)
                n = next(40) == 0 ? (next(2) ? 127 : -128) : (run % 2 ? 1 + next(6) : -3 - next(10));
            else if (kind == 1)
                n = next(256) - 128;
            else
                n = next(4) ? 2 + next(10) : next(2) ? 100 + next(28) : -100 - next(29);
            in.push_back(uint8_t(int8_t(n)));
            for (int k = 0; k < (n > 0 ? n : 1); k++)
                in.push_back(uint8_t(kind == 0 ? next(16) : next(256)));
        }
        if (next(4) == 0 && !in.empty())
            in.resize(size_t(next(int(in.size()))));
        const int full = RunByRun(in, want.data(), int(want.size()));
        const int capacities[] = {full, full - 1 - next(8), full + next(300)};
        const int capacity = std::max(0, std::min(capacities[next(3)], int(want.size())));
        const int laneSizes[] = {0, 300, capacity};
        const int laneSize = laneSizes[next(3)];
        const int expected = full > capacity ? 0 : full;
        std::fill(out.begin(), out.begin() + capacity + 64, 0xEE);
        const int got = DeCompressByteArray(in.data(), int(in.size()), out.data(), capacity,
                                            laneSize ? lane.data() : nullptr, laneSize);
        ASSERT_EQ(expected, got) << "stream " << stream;
        ASSERT_TRUE(std::equal(want.begin(), want.begin() + expected, out.begin())) << "stream " << stream;
        ASSERT_TRUE(std::all_of(out.begin() + capacity, out.begin() + capacity + 64, [](unsigned char c) { return c == 0xEE; }))
            << "stream " << stream;
    }
}

struct TestTile {
    ImageTile tile{};
    std::vector<unsigned char> pixels;
    TestTile(int side, std::initializer_list<int> used) : pixels(size_t(side * side), 0)
    {
        tile.lTileWidth = tile.lTileHeight = side;
        size_t i = 0;
        for (int v : used)
            pixels[i++] = (unsigned char)v;
        tile.pPixels = pixels.data();
    }
};

TEST(LeastUsedPalette, FreeEntriesJustAboveTheUsedOnes)
{
    TestTile t(4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    EXPECT_EQ(13, GetLeastUsedPaletteEntry(&t.tile));
    EXPECT_EQ(11, t.tile.nLeastUsed1);
    EXPECT_EQ(12, t.tile.nLeastUsed2);
}

TEST(LeastUsedPalette, TwoRarestEntriesWhenTheTopIndexIsUsed)
{
    // Every index once except 7 and 9 (never) and 0 (the rest of the pixels).
    TestTile t(16, {});
    for (int i = 0; i < 256; ++i)
        t.pixels[size_t(i)] = (unsigned char)(i == 7 || i == 9 ? 0 : i);
    EXPECT_EQ(256, GetLeastUsedPaletteEntry(&t.tile));
    EXPECT_EQ(7, t.tile.nLeastUsed1);
    EXPECT_EQ(9, t.tile.nLeastUsed2);
}

class DepthAtPoint : public ::testing::Test {
protected:
    TestTile t{4, {1, 2, 3, 4, 5}};
    void SetUp() override
    {
        ResetTilesModule();
        minsym = 1;
        maxsym = 3;
        SymDep[0][0] = 0, SymDep[0][1] = 5;  // 1: water 0-5
        SymDep[1][0] = 5, SymDep[1][1] = 0;  // 2: contour 5
        SymDep[2][0] = 7, SymDep[2][1] = 7;  // 3: water 7-7
        auto code = [](int sym, uint8_t blue) {
            const int v = sym + 0x8000;
            return CL_RGBQUAD{blue, uint8_t(v >> 8), uint8_t(v & 0xFF), 0};
        };
        t.tile.palette[1] = code(1, 254);
        t.tile.palette[2] = code(2, 255);
        t.tile.palette[3] = code(3, 254);
        t.tile.palette[4] = code(9, 254); // outside the table
        t.tile.palette[5] = CL_RGBQUAD{40, 120, 90, 0};
        t.tile.palette[0] = CL_RGBQUAD{0xFB, 0x80, 0, 0};
    }
    void TearDown() override { ResetTilesModule(); }
};

TEST_F(DepthAtPoint, DepthCodesGiveTheirLinesAndOtherEntriesTheirKind)
{
    const struct {
        int x;
        int result;
        const char* text;
    } cases[] = {{0, 1, "0 to 5 feet "}, {1, 2, "5 feet "}, {2, 1, "7 feet "}, {3, 0, ""}, {4, 1, ""}, {5, 0, ""}};
    for (const auto& c : cases) {
        unsigned char colour[4] = {};
        char text[64] = "junk";
        EXPECT_EQ(c.result, GetTileElevAtPoint(c.x % 4, c.x / 4, &t.tile, colour, text, int(sizeof text))) << c.x;
        EXPECT_STREQ(c.text, text) << c.x;
    }
}

TEST_F(DepthAtPoint, StatisticsOnNameTheResolutionOfTheCode)
{
    Dbug = 1;
    unsigned char colour[4];
    char text[64];
    GetTileElevAtPoint(0, 0, &t.tile, colour, text, int(sizeof text));
    EXPECT_STREQ("0 to 5 feet (SR)", text);
    GetTileElevAtPoint(1, 0, &t.tile, colour, text, int(sizeof text));
    EXPECT_STREQ("5 feet (VQ)", text);
    // A short buffer is cut, never overrun.
    char small[6];
    GetTileElevAtPoint(0, 0, &t.tile, colour, small, int(sizeof small));
    EXPECT_STREQ("0 to ", small);
    Dbug = 0;
}

TEST_F(DepthAtPoint, OffsetDepthsStopAtZeroAndTheEdgeIsOutside)
{
    DepthOffset = -3;
    unsigned char colour[4];
    char text[64];
    EXPECT_EQ(1, GetTileElevAtPoint(0, 0, &t.tile, colour, text, int(sizeof text)));
    EXPECT_STREQ("0 to 2 feet ", text);
    DepthOffset = 0;
    EXPECT_EQ(0, GetTileElevAtPoint(4, 0, &t.tile, colour, text, int(sizeof text)));
    EXPECT_EQ(0, GetTileElevAtPoint(0, 4, &t.tile, colour, text, int(sizeof text)));
    EXPECT_EQ(0, GetTileElevAtPoint(-1, 0, &t.tile, colour, text, int(sizeof text)));
}

TEST(CellIds, RowsFromTheSouthColumnsFromTheWestAndNothingOutside)
{
    const int saved[] = {GridMinX, GridMinY, GridWidth, GridHeight, nGridCol, nGridRow};
    GridMinX = 1000, GridMinY = 2000, GridWidth = 100, GridHeight = 50, nGridCol = 3, nGridRow = 2;
    EXPECT_EQ(0, GetGridCellID(1000, 2000));
    EXPECT_EQ(4, GetGridCellID(1150, 2060));
    EXPECT_EQ(-1, GetGridCellID(999, 2060)); // one metre west of the grid, not cell 2 of row 0
    EXPECT_EQ(-1, GetGridCellID(1300, 2000));
    EXPECT_EQ(-1, GetGridCellID(1000, 2100));
    MNMXCORL b;
    ASSERT_EQ(1, GetGridBounds(5, &b));
    EXPECT_EQ(1200, b.xmn);
    EXPECT_EQ(2050, b.ymn);
    EXPECT_EQ(1300, b.xmx);
    EXPECT_EQ(2100, b.ymx);
    nGridCol = 0;
    EXPECT_EQ(0, GetGridBounds(0, &b));
    GridMinX = saved[0], GridMinY = saved[1], GridWidth = saved[2], GridHeight = saved[3];
    nGridCol = saved[4], nGridRow = saved[5];
}

// A cell far from the image centre at a fine scale lies far outside the
// image, on its own side, however far: never wrapped round.
TEST(ImagePoints, FarPointsStayOnTheirSideOfTheImage)
{
    const double savedScale = MetersPerPixel;
    const CL_POINT savedCentre = CVLImageCenter, savedWorld = CVLImageCenterWorld;
    CVLImageCenter = {400, 240};
    CVLImageCenterWorld = {1000, 5000};
    struct Case {
        double scale;
        int x, y;
    };
    const Case cases[] = {{1e-9, INT32_MIN, INT32_MAX}, {1e-9, 2000, 4000}, {1e-300, 1001, 4999}, {0.01, INT32_MIN, 5000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        MetersPerPixel = c.scale;
        CL_POINT p;
        WorldPointToImagePoint(&p, c.x, c.y);
        EXPECT_EQ(c.x < 1000, p.x < 0);
        EXPECT_EQ(c.x > 1000, p.x > 800);
        EXPECT_EQ(c.y > 5000, p.y < 0);
        EXPECT_EQ(c.y < 5000, p.y > 480);
    }
    MetersPerPixel = 1.0;
    CL_POINT p;
    WorldPointToImagePoint(&p, 1010, 4990);
    EXPECT_EQ(410, p.x);
    EXPECT_EQ(250, p.y);
    MetersPerPixel = savedScale;
    CVLImageCenter = savedCentre;
    CVLImageCenterWorld = savedWorld;
}

// The lookup by level and cell on the default card: level 1 has cells 0..2,
// cell 3 has no tile.
class TileLookup : public ::testing::Test {
protected:
    LibraryHeap heap{4 << 20};
    ClInstanceHandle inst = nullptr;

    void Open(const std::string& options = "")
    {
        ResetTilesModule();
        inst = ClCreateInstance(WriteCard("lookup", options).c_str());
        ASSERT_NE(nullptr, inst);
    }
    void TearDown() override
    {
        FreeSBKTileBuffer();
        ClDestroyInstance(inst);
        ResetTilesModule();
    }
};

TEST_F(TileLookup, PresentCellsUnpackWithTheirPaletteAndMissingOnesAreNotFound)
{
    Open();
    int status = -1;
    ImageTile* t = GetSBKImageTileFromScaleAndID(1, 2, nullptr, &status, 0);
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(0, status);
    EXPECT_EQ(64, t->lTileWidth);
    EXPECT_EQ(64, t->lSrcW);
    EXPECT_EQ(2, t->lCellID);
    EXPECT_EQ('A', t->cSubFile);
    EXPECT_EQ(500000, t->rcWorld.xmn);
    EXPECT_EQ(5501000, t->rcWorld.ymn);
    // Bottom-left block index 1, top-right block index 9 (rows bottom-up).
    EXPECT_EQ(1, t->pPixels[0]);
    EXPECT_EQ(9, t->pPixels[63 * 64 + 63]);
    EXPECT_EQ(254, t->palette[1].rgbBlue);
    EXPECT_EQ(17, t->nPaletteSize); // indices up to 14 in use
    cl_free(t);
    EXPECT_EQ(nullptr, GetSBKImageTileFromScaleAndID(1, 3, nullptr, &status, 0));
    EXPECT_EQ(1, status);
    EXPECT_EQ(nullptr, GetSBKImageTileFromScaleAndID(7, 0, nullptr, &status, 0));
    EXPECT_EQ(2, status);
}

TEST_F(TileLookup, CacheHitsReturnTheSameTileAndASixthReplacesTheOldest)
{
    Open("--levels 3 --missing-cell -1");
    int status = 0;
    ImageTile* first = GetSBKImageTileFromScaleAndID(2, 0, nullptr, &status, 1);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, GetSBKImageTileFromScaleAndID(2, 0, nullptr, &status, 1));
    for (int id = 1; id <= 4; ++id)
        ASSERT_NE(nullptr, GetSBKImageTileFromScaleAndID(2, id, nullptr, &status, 1));
    // Cell 1 is now the one used longest ago; cell 0 was found again.
    EXPECT_EQ(first, GetSBKImageTileFromScaleAndID(2, 0, nullptr, &status, 1));
    ASSERT_NE(nullptr, GetSBKImageTileFromScaleAndID(2, 5, nullptr, &status, 1));
    int cached[6] = {};
    for (ImageTile* t : pSBKTileBuffer)
        if (t)
            ++cached[t->lCellID];
    EXPECT_EQ(1, cached[0]);
    EXPECT_EQ(0, cached[1]);
    EXPECT_EQ(1, cached[5]);
}

TEST_F(TileLookup, BrokenRecordsAreReportedNotDrawn)
{
    const char* defects[] = {"tile-lzo-garbage", "tile-rle-long", "tile-rle-short", "tile-length-huge"};
    for (const char* d : defects) {
        Open(std::string("--defect ") + d);
        int status = 0;
        EXPECT_EQ(nullptr, GetSBKImageTileFromScaleAndID(1, 0, nullptr, &status, 0)) << d;
        EXPECT_EQ(1, status) << d;
        ImageTile* t = GetSBKImageTileFromScaleAndID(1, 1, nullptr, &status, 0);
        EXPECT_NE(nullptr, t) << d;
        if (t)
            cl_free(t);
        ClDestroyInstance(inst);
        inst = nullptr;
    }
}

TEST_F(TileLookup, TrailersOutsideTheirLimitsMakeTheFileUnusable)
{
    const char* defects[] = {"tile-per-rec-0", "tile-per-rec-65", "tile-levels-0", "tile-levels-9",
                             "tile-not-square", "tile-side-512"};
    for (const char* d : defects) {
        Open(std::string("--defect ") + d);
        int status = 0;
        EXPECT_EQ(nullptr, GetSBKImageTileFromScaleAndID(1, 0, nullptr, &status, 0)) << d;
        ClDestroyInstance(inst);
        inst = nullptr;
    }
}

// The iterator over the cells under an image, subfile by subfile as the
// composer walks them: every present cell comes exactly once, whether it sits
// behind a missing cell in the same leaf run, behind the other subfile's cells,
// or in a leaf further down a deeper index tree.
struct IteratorCase {
    const char* options;
    int level;
    int missing;        // the level's cell without a tile, -1 for none
    int col0, row0;     // the image covers these cells
    int col1, row1;
};

TEST_F(TileLookup, IteratorVisitsEveryPresentCellUnderTheImage)
{
    const IteratorCase cases[] = {
        {"--missing-cell 1 --tile-run 3", 1, 1, 0, 0, 1, 1},
        {"--missing-cell 0 --tile-run 4", 1, 0, 0, 0, 1, 1},
        {"--missing-cell 1 --tile-run 2", 1, 1, 0, 0, 1, 1},
        {"--last-letter B --tile-run 2", 1, 3, 0, 0, 1, 1},
        {"--levels 3 --last-letter B --tile-run 8", 2, -1, 0, 0, 3, 3},
        {"--levels 4 --last-letter B --tile-run 3 --tile-per-rec 2", 3, -1, 0, 0, 7, 7},
        {"--levels 4 --last-letter B --tile-run 5 --tile-per-rec 2", 3, -1, 2, 1, 5, 6},
    };
    for (const IteratorCase& c : cases) {
        SCOPED_TRACE(c.options);
        Open(c.options);
        const GRIDDEF& g = g_clCard.GridDefs[c.level];
        const int w = g.lCellWidth, h = g.lCellHeight;
        // Ten metres inside the outer cells' edges, so that no neighbour touches.
        CVLImageBounds = {g.bounds.xmn + c.col0 * w + 10, g.bounds.ymn + c.row0 * h + 10,
                          g.bounds.xmn + (c.col1 + 1) * w - 10, g.bounds.ymn + (c.row1 + 1) * h - 10};
        const int cx = (CVLImageBounds.xmn + CVLImageBounds.xmx) / 2, cy = (CVLImageBounds.ymn + CVLImageBounds.ymx) / 2;
        std::vector<int> expected, visited;
        for (int row = c.row0; row <= c.row1; ++row)
            for (int col = c.col0; col <= c.col1; ++col)
                if (row * g.lNumCols + col != c.missing)
                    expected.push_back(row * g.lNumCols + col);
        for (char letter = 'A'; letter <= g_clCard.MaxSubFileID; ++letter) {
            CL_POINT iter;
            ASSERT_EQ(1, GetSBKImageInit(400, 400, cx, cy, g.dblMetersPerPixel, c.level, letter, 4, 1, 0, 0, &iter))
                << letter;
            int error = 0;
            while (ImageTile* t = GetSBKImageTile(&iter, c.level, nullptr, &error)) {
                visited.push_back(t->lCellID);
                EXPECT_EQ(letter, t->cSubFile);
                cl_free(t);
            }
            EXPECT_EQ(0, error);
            CloseSBKImageFile();
        }
        std::sort(visited.begin(), visited.end());
        EXPECT_EQ(expected, visited);
        ClDestroyInstance(inst);
        inst = nullptr;
    }
}

TEST(CompressedBound, RecordLengthLimitCoversTheWorstCaseOfAFullTile)
{
    // 256 x 256 pixels, headers and palette, all literals: one count byte per 127.
    const int unpacked = 54 + 1024 + 65536;
    const int rle = unpacked + unpacked / 127 + 2;
    EXPECT_GE(MaxCompressedTileBytes(256), rle + rle / 16 + 64 + 3);
    EXPECT_LT(MaxCompressedTileBytes(64), MaxCompressedTileBytes(256));
}

} // namespace
