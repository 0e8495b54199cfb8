// The dataset manager over hand-laid descriptors: magic, tables and their
// refusals, tile files, and lookups by position and rectangle.
#include "terrain/datasetmgr.h"

#include "dds_files.h"
#include "support/t_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace ddsfiles;

// Each test starts from an emptied folder under the process temp directory and a re-initialised
// global manager. TearDown closes whatever dataset the test left open.
class Datasets : public ::testing::Test {
protected:
    fs::path dir = fs::path(tsupport::ProcessTempDir()) / "dds";
    // m points at the global gDatasetMgr rather than a local one, so only SetUp's
    // re-initialisation keeps one test's dataset out of the next.
    DatasetMgr* m = &gDatasetMgr;
    void SetUp() override
    {
        fs::remove_all(dir);
        fs::create_directories(dir);
        DatasetMgr_DatasetMgr(m);
    }
    void TearDown() override { DatasetMgr_CloseDataset(m); }
    // The default name means successive writes in one test overwrite the same Bay.DDS. Tests that
    // must keep an earlier file pass their own name.
    std::string Write(const Dds& d, const std::string& name = "Bay.DDS")
    {
        const std::vector<U8> b = d.Build();
        const std::string p = (dir / name).string();
        std::ofstream(p, std::ios::binary).write((const char*)b.data(), (std::streamsize)b.size());
        return p;
    }
    std::vector<int> InRect(Rect r, int mode = 1, int max = 100)
    {
        // The Rect is given as west, south, east, north and lands in the last four fields. The
        // first two fields are zeroed.
        DdsBounds b{0, 0, r.w, r.s, r.e, r.n};
        // Slots are prefilled with -7 so an entry the call did not write would show up. The buffer
        // always holds 100 slots whatever max says.
        std::vector<int> out(100, -7);
        const int n = DatasetMgr_GetTilesInRect(m, &b, mode, out.data(), max);
        // A negative return becomes a one-element vector holding the code, so an error and a tile
        // list compare in the same EXPECT_EQ.
        out.resize(n < 0 ? 0 : (size_t)n);
        if (n < 0)
            out.push_back(n);
        return out;
    }
    int At(double x, double y)
    {
        const double p[2] = {x, y};
        return DatasetMgr_FindTileByPos(m, p);
    }
};

// Values are scaled to eighths and rounded up: 0.0625 * 8 = 0.5 gives 1, and -0.5 gives 0.
// 16777217 loses its last unit in single precision, giving 16777216 * 8 = 134217728. Magnitudes
// past range clamp to plus or minus 1073741824, and NaN gives 0.
TEST(DatasetFixed, SinglePrecisionEighthsRoundedUp)
{
    struct Case {
        double v;
        damFixed want;
    } cases[] = {
        {1000.5, 8004}, {-2000.25, -16002}, {0.0, 0}, {0.0625, 1}, {-0.0625, 0}, {1.0, 8},
        {16777217.0, 134217728}, {1e12, 1073741824}, {-1e12, -1073741824},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DatasetMgr_ToFixed(c.v), c.want) << c.v;
}

// Only an exact upper-case DNV with a version of 200 or more is accepted. Both the bounds query
// and the open must give the same verdict for each magic.
TEST_F(Datasets, MagicAndBounds)
{
    struct Case {
        std::string magic;
        int want;
    } cases[] = {
        {"DNV200a0", 1}, {"DNV260a0", 1}, {"DNV300a0", 1}, {"DNV200a1", 1},
        {"DNV199z9", 0}, {"DNV100a0", 0}, {"DNX200a0", 0}, {"dnv200a0", 0}, {std::string("DNV\0" "00a0", 8), 0},
    };
    for (const Case& c : cases) {
        Dds d = Plain();
        d.magic = c.magic;
        const std::string p = Write(d);
        DdsBounds b{};
        EXPECT_EQ(DatasetMgr_ReadDatasetBounds(m, p.c_str(), &b), c.want) << c.magic;
        if (c.want == 1) {
            // These are the world rectangle of Plain(): west 1000, north 2400.
            EXPECT_EQ((double)b.west, 1000);
            EXPECT_EQ((double)b.north, 2400);
        }
        EXPECT_EQ(DatasetMgr_OpenDataset(m, p.c_str()), c.want) << c.magic;
    }
    // The bounds query leaves an open dataset alone.
    Dds two = Plain();
    two.world = {5, 6, 7, 8};
    ASSERT_EQ(DatasetMgr_OpenDataset(m, Write(Plain()).c_str()), 1);
    DdsBounds b{};
    // Two.DDS reports its own east of 7, while the open dataset's header keeps Plain's 1400 and
    // stays open.
    ASSERT_EQ(DatasetMgr_ReadDatasetBounds(m, Write(two, "Two.DDS").c_str(), &b), 1);
    EXPECT_EQ((double)b.east, 7);
    EXPECT_EQ((double)m->header.bounds.east, 1400);
    EXPECT_EQ(m->open, 1);
    EXPECT_EQ(DatasetMgr_ReadDatasetBounds(m, (dir / "none.DDS").c_str(), &b), 0);
    // With no tiles, Build pads the file to the 112-byte header, and the cut of 1 leaves 111
    // bytes, one short of a full header.
    Dds shortHeader = Plain();
    shortHeader.tiles.clear();
    shortHeader.cut = 1;
    EXPECT_EQ(DatasetMgr_ReadDatasetBounds(m, Write(shortHeader, "S.DDS").c_str(), &b), 0);
}

TEST_F(Datasets, OpenReadsTablesAndNamesTileFiles)
{
    const std::string p = Write(Plain());
    ASSERT_EQ(DatasetMgr_OpenDataset(m, p.c_str()), 1);
    EXPECT_EQ(std::string(gDatasetFileName), p);
    // The data path is the descriptor's folder with a trailing slash, and tile file names are
    // built on it.
    EXPECT_EQ(std::string(m->dataPath), dir.string() + "/");
    EXPECT_EQ(m->tileCount, 4);
    EXPECT_EQ(m->tiles[3].gridSize, 33);
    EXPECT_EQ((double)m->header.resolution, 2.0);
    char name[DDS_PATH_SIZE];
    int offset = -1;
    // Tile 2 of Plain() is t01 with no offset. It names t01.dam in the data path, and with no
    // supertile grid its supertile id is -1.
    ASSERT_EQ(DatasetMgr_GetTileFileInfo(m, 2, name, &offset), 1);
    EXPECT_EQ(std::string(name), dir.string() + "/t01.dam");
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(DatasetMgr_GetTileSuperTileId(m, 2), -1);

    // The fixed copy is in eighths: tile 3's east of 200 gives 1600, and the 9.0f Build writes as
    // each tile's height gives 72.
    DatasetMgr_InitTileInfoFix(m, 3);
    EXPECT_EQ(m->tileFix[3].east, 1600);
    EXPECT_EQ(m->tileFix[3].maxHeight, 72);
    EXPECT_EQ(m->tileFix[3].valid, 1);

    // Supertiles: the 8-character stem, the location's offset.
    ASSERT_EQ(DatasetMgr_OpenDataset(m, Write(Super(), "Sup.DDS").c_str()), 1);
    // After Super()'s reordering, tile 0 is t10 in supertile 0 (EASTHALF), carrying offset 5000 *
    // 2 = 10000. The full 8-character stem is used even without a terminator.
    ASSERT_EQ(DatasetMgr_GetTileFileInfo(m, 0, name, &offset), 1);
    EXPECT_EQ(std::string(name), dir.string() + "/EASTHALF.tdm");
    EXPECT_EQ(offset, 10000);
    ASSERT_EQ(DatasetMgr_GetTileFileInfo(m, 3, name, &offset), 1);
    EXPECT_EQ(std::string(name), dir.string() + "/west.tdm");
    EXPECT_EQ(DatasetMgr_GetTileSuperTileId(m, 3), 1);

    // A bare file name leaves the data path empty.
    const fs::path cwd = fs::current_path();
    // The working directory is restored before any assertion, so a failing check cannot leave the
    // process in dir.
    fs::current_path(dir);
    EXPECT_EQ(DatasetMgr_OpenDataset(m, "Bay.DDS"), 1);
    fs::current_path(cwd);
    EXPECT_EQ(std::string(m->dataPath), "");
    ASSERT_EQ(DatasetMgr_GetTileFileInfo(m, 0, name, &offset), 1);
    EXPECT_EQ(std::string(name), "t00.dam");
}

TEST_F(Datasets, TileNamesThatLeaveTheFolderOrTheFieldAreRefused)
{
    Dds d = Plain();
    // The first name climbs out of the folder. The second fills all 16 bytes of the field, and the
    // third holds a backslash.
    d.tiles[0].name = "../../etc/x";
    d.tiles[1].name = "SIXTEENCHARSLONG"; // no terminator
    d.tiles[2].name = "a\\b";
    ASSERT_EQ(DatasetMgr_OpenDataset(m, Write(d).c_str()), 1);
    char name[DDS_PATH_SIZE];
    int offset;
    for (int t : {0, 1, 2}) {
        EXPECT_EQ(DatasetMgr_GetTileFileInfo(m, t, name, &offset), 0) << t;
        // A refused tile also leaves an empty name, not a partial one.
        EXPECT_EQ(name[0], 0);
    }
    EXPECT_EQ(DatasetMgr_GetTileFileInfo(m, 3, name, &offset), 1);
    // Index 4 is one past the four tiles.
    EXPECT_EQ(DatasetMgr_GetTileFileInfo(m, 4, name, &offset), 0);

    Dds s = Super();
    s.supers[1].name = "../x";
    // Tiles 2 and 3 live in supertile 1, so only they inherit the bad name. Tile 0, in supertile
    // 0, still resolves.
    ASSERT_EQ(DatasetMgr_OpenDataset(m, Write(s).c_str()), 1);
    EXPECT_EQ(DatasetMgr_GetTileFileInfo(m, 2, name, &offset), 0);
    EXPECT_EQ(DatasetMgr_GetTileFileInfo(m, 0, name, &offset), 1);

    // A data path that fills the buffer leaves no room for a name.
    const std::string deep(259 - dir.string().size() - 3, 'd');
    fs::create_directories(dir / deep);
    ASSERT_EQ(DatasetMgr_OpenDataset(m, Write(Plain(), deep + "/B").c_str()), 1);
    EXPECT_EQ(std::strlen(m->dataPath), 258u);
    EXPECT_EQ(DatasetMgr_GetTileFileInfo(m, 0, name, &offset), 0);
}

TEST_F(Datasets, BadDescriptorsFailTheOpenAndLeaveTheManagerClosed)
{
    // Each case starts from Super() and changes a single field, so only that field can cause the
    // refusal.
    auto with = [](auto change) {
        Dds d = Super();
        change(d);
        return d;
    };
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        Dds d;
    } cases[] = {
        {"short header", with([](Dds& d) { d.tiles.clear(); d.supers.clear(); d.cols = 0; d.cut = 1; })},
        {"negative tile count", with([](Dds& d) { d.tileCount = -1 - 0x10000; })},
        {"16384 tiles", with([](Dds& d) { d.tileCount = 16384; })},
        {"short tile table", with([](Dds& d) { d.tileCount = 5; d.supers.clear(); d.cols = 0; })},
        {"short supertile table", with([](Dds& d) { d.cut = 1; })},
        {"short location table", with([](Dds& d) { d.supers.clear(); d.cols = 0; d.cut = 1; })},
        {"supertiles above 4096", with([](Dds& d) { d.cols = 65; d.rows = 64; })},
        {"supertile grid past int range", with([](Dds& d) { d.cols = 65280; d.rows = 65535; })},
        {"supertile past the tiles", with([](Dds& d) { d.supers[1].count = 3; })},
        {"supertile part B past the tiles", with([](Dds& d) { d.supers[1].b = 0x7FFFFFFF; })},
        {"negative part B", with([](Dds& d) { d.supers[1].b = -1; })},
        {"location names a missing supertile", with([](Dds& d) { d.tiles[3].supertile = 2; })},
        {"inverted tile", with([](Dds& d) { d.tiles[2].r = {100, 0, 0, 200}; })},
        {"NaN tile", with([](Dds& d) { d.tiles[2].r.s = std::nan(""); })},
        {"infinite supertile", with([inf](Dds& d) { d.supers[0].r.e = inf; })},
        {"inverted world", with([](Dds& d) { d.world = {10, 20, 0, 30}; })},
    };
    // The good descriptor gets its own name so that Write(c.d), which uses Bay.DDS, cannot
    // overwrite it.
    const std::string good = Write(Plain(), "Good.DDS");
    for (const Case& c : cases) {
        // A good dataset is opened first so each case also shows that a failed open closes it: no
        // open flag, no file name, no tiles, no hits.
        ASSERT_EQ(DatasetMgr_OpenDataset(m, good.c_str()), 1);
        EXPECT_EQ(DatasetMgr_OpenDataset(m, Write(c.d).c_str()), 0) << c.what;
        EXPECT_EQ(m->open, 0) << c.what;
        EXPECT_EQ(gDatasetFileName[0], 0) << c.what;
        EXPECT_EQ(m->tileCount, 0) << c.what;
        EXPECT_EQ(At(50, 50), -1) << c.what;
    }
    EXPECT_EQ(DatasetMgr_OpenDataset(m, (dir / "missing.DDS").c_str()), 0);
    // Zero tiles is an empty dataset, not an error.
    Dds empty = Plain();
    empty.tiles.clear();
    EXPECT_EQ(DatasetMgr_OpenDataset(m, Write(empty).c_str()), 1);
}

// Positions are in dataset units with the origin removed. A point on a shared edge goes to the
// first tile in table order: t00 in Plain, but t10 (index 0) in Super.
TEST_F(Datasets, FindTileByPos)
{
    struct Case {
        double x, y;
        int plain, super;
    } cases[] = {
        {50, 50, 0, 2},      {150, 50, 1, 0},    {100, 50, 0, 0}, // shared edge: first in scan order
        {100, 100, 0, 0},   {0, 0, 0, 2},       {200, 200, 3, 1},
        {-0.5, 50, -1, -1}, {50, 200.5, -1, -1},
        {300, 300, -1, -1}, // outside the world rectangle (1000 + 300 > 1400 is false, but no tile)
        {450, 50, -1, -1},  // beyond the world rectangle
    };
    ASSERT_EQ(DatasetMgr_OpenDataset(m, Write(Plain()).c_str()), 1);
    for (const Case& c : cases)
        EXPECT_EQ(At(c.x, c.y), c.plain) << c.x << "," << c.y;
    ASSERT_EQ(DatasetMgr_OpenDataset(m, Write(Super()).c_str()), 1);
    for (const Case& c : cases)
        EXPECT_EQ(At(c.x, c.y), c.super) << c.x << "," << c.y;

    // A supertile that holds the point but none of its tiles is passed over.
    Dds d = Super();
    // EASTHALF now covers the whole 0..200 square, yet (50,50) lies in neither of its tiles. The
    // search goes on to west's t00 at index 2.
    d.supers[0].r = {0, 0, 200, 200};
    ASSERT_EQ(DatasetMgr_OpenDataset(m, Write(d).c_str()), 1);
    EXPECT_EQ(At(50, 50), 2);
}

// Mode 1 takes dataset coordinates, mode 0 takes world coordinates and subtracts the origin, and
// mode 2 returns -1. For example, 1050..1150 by 2050..2060 minus (1000,2000) is 50..150 by 50..60,
// which meets t00 and t10.
TEST_F(Datasets, GetTilesInRect)
{
    struct Case {
        Rect r;
        int mode;
        std::vector<int> plain, super;
    } cases[] = {
        {{10, 10, 20, 20}, 1, {0}, {2}},
        {{50, 50, 150, 150}, 1, {0, 1, 2, 3}, {0, 1, 2, 3}},
        {{100, 0, 200, 100}, 1, {1}, {0}}, // touching edges do not overlap
        {{200, 200, 300, 300}, 1, {}, {}},
        {{1050, 2050, 1150, 2060}, 0, {0, 1}, {0, 2}}, // world: origin subtracted
        {{50, 50, 150, 150}, 2, {-1}, {-1}},
    };
    ASSERT_EQ(DatasetMgr_OpenDataset(m, Write(Plain()).c_str()), 1);
    for (const Case& c : cases)
        EXPECT_EQ(InRect(c.r, c.mode), c.plain) << c.r.w << " mode " << c.mode;
    // max caps the count in table order, and a max of 0 yields nothing.
    EXPECT_EQ(InRect({50, 50, 150, 150}, 1, 3), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(InRect({50, 50, 150, 150}, 1, 0), (std::vector<int>{}));
    ASSERT_EQ(DatasetMgr_OpenDataset(m, Write(Super()).c_str()), 1);
    for (const Case& c : cases)
        EXPECT_EQ(InRect(c.r, c.mode), c.super) << c.r.w << " mode " << c.mode;

    // The origin is taken in single precision: 16777217 becomes 16777216.
    Dds far = Plain();
    far.ox = 16777217.0;
    far.world = {16777000, 2000, 16778000, 2400};
    ASSERT_EQ(DatasetMgr_OpenDataset(m, Write(far).c_str()), 1);
    // After subtracting 16777216 the rectangle spans x 99.5..100.5 and crosses the shared edge, so
    // both tiles 0 and 1 are hit. Subtracting the exact 16777217 would give 98.5..99.5 and tile 0
    // alone.
    EXPECT_EQ(InRect({16777216 + 99.5, 2010, 16777216 + 100.5, 2020}, 0), (std::vector<int>{0, 1}));
}

} // namespace
