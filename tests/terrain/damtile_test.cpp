// Tile objects: loading the header and tables of ".dam" and ".tdm" tiles,
// water levels, refusals, stages over the block cache, radii and normals.
#include "terrain/damblock.h"
#include "terrain/damtile.h"
#include "terrain/datasetmgr.h"

#include "dam_files.h"
#include "support/t_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace ddsfiles;

// Each test starts from an empty temp directory, a reinitialised global dataset manager and an
// 8-slot block cache of 64-byte slots backed by `arena`. TearDown closes the dataset before
// releasing the cache, so the tiles hand their slots back while the cache still exists.
class Tiles : public ::testing::Test {
protected:
    fs::path dir = fs::path(tsupport::ProcessTempDir()) / "dam";
    DatasetMgr* m = &gDatasetMgr;
    // Sized to match InitBlockCache(8, 64, ...). The assert in SetUp expects the cache to report
    // exactly these 8 * 64 bytes.
    std::vector<U8> arena = std::vector<U8>(8 * 64);
    void SetUp() override
    {
        // Removing and recreating the directory keeps tile files written by an earlier test from
        // being found by this one.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // `m` points at the process-wide gDatasetMgr, so it is reset for every test rather than
        // carrying state across tests.
        DatasetMgr_DatasetMgr(m);
        ASSERT_EQ(InitBlockCache(8, 64, arena.data()), 8 * 64);
    }
    void TearDown() override
    {
        DatasetMgr_CloseDataset(m);
        ReleaseBlockCache();
    }
    // Writes `bytes` to dir/name after `at` filler bytes of 0xAB. A tile can then start at a
    // nonzero file offset, and any read that ignores that offset lands in filler.
    void Put(const std::string& name, const std::vector<U8>& bytes, size_t at = 0)
    {
        std::vector<U8> all(at, 0xAB);
        all.insert(all.end(), bytes.begin(), bytes.end());
        std::ofstream((dir / name).string(), std::ios::binary).write((const char*)all.data(), (std::streamsize)all.size());
    }
    void Open(const Dds& d)
    {
        const std::vector<U8> b = d.Build();
        std::ofstream((dir / "T.DDS").string(), std::ios::binary).write((const char*)b.data(), (std::streamsize)b.size());
        ASSERT_EQ(DatasetMgr_OpenDataset(m, (dir / "T.DDS").c_str()), 1);
    }
    // Loads the tile's data alone, as the manager would for tile 0 of Plain().
    int LoadAlone(const Dam& dam, int levelOffset = 2)
    {
        Put("x.dam", dam.Build());
        // The same tile-info record is passed by LoadAlone and by the auxiliary-count check in
        // BadTileDataFailsTheLoad, so both see one tile layout.
        TileInfoFix fix{0, 0, 800, 800, 0, 0, 1};
        DamTile t;
        EXPECT_TRUE(DamTile_DamTile(&t, 0));
        const int rc = DamTile_LoadDamData(&t, (dir / "x.dam").c_str(), 0, levelOffset, &fix);
        // The tile is destroyed before returning, so each case starts from a fresh DamTile and
        // only the load's return code survives.
        DamTile_Destructor(&t);
        return rc;
    }
};

TEST_F(Tiles, LoadReadsHeaderTablesAndWaterLevels)
{
    Dam dam;
    // Of the three auxiliary records, only the values of the one keyed 1 show up as water levels
    // below.
    dam.aux = {{7, {9, 9, 9, 9}}, {1, {100, -7, 30, 41}}, {2, {8, 8, 8, 8}}};
    Put("t00.dam", dam.Build());
    Open(Plain());
    ASSERT_EQ(DatasetMgr_LoadTile(m, 0), 1);
    // A second load of an already loaded tile still returns 1, but loadedCount stays 1; the tile
    // is not added twice.
    ASSERT_EQ(DatasetMgr_LoadTile(m, 0), 1);
    EXPECT_EQ(m->loadedCount, 1);
    const DamTile* t = m->loaded[0];
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->gridSize, 33);
    EXPECT_EQ(t->gridStep, 24); // (800 >> 3) / 32 = 3 units
    EXPECT_EQ(t->levels, 10);
    EXPECT_EQ(t->minHeight, -40);
    EXPECT_EQ(t->maxHeight, 320);
    EXPECT_EQ(t->east, 800);
    EXPECT_EQ(t->blockCount, 3);
    EXPECT_EQ(t->descriptors[0], 136);
    EXPECT_EQ(t->descriptors[55], 191);
    ASSERT_EQ(t->stageCount, 1);
    // The stage table is read at tile load, but the stage itself is not loaded yet.
    EXPECT_EQ(t->stages[0].first2, 2);
    EXPECT_EQ(t->stageStates[0], eDamStage_NotLoaded);
    // Level offset 4.0 / 2.0 = 2: radii 1..12 set, 13 not.
    EXPECT_GT(t->radii[12], 0);
    EXPECT_EQ(t->radii[13], 0);
    // Radii fall as the level number rises.
    EXPECT_GT(t->radii[1], t->radii[2]);

    // Node 1 of each tree is its root. Together the two roots span the grid from (0,0) to (32,32),
    // which is gridSize - 1 on each axis.
    const DamNode& r0 = t->trees[0]->nodes[1];
    const DamNode& r1 = t->trees[1]->nodes[1];
    EXPECT_EQ(std::vector<S32>({r0.apex[0], r0.apex[1], r0.end0[0], r0.end1[1]}), (std::vector<S32>{0, 0, 32, 32}));
    EXPECT_EQ(std::vector<S32>({r0.heights[0], r0.heights[1], r0.heights[2]}), (std::vector<S32>{8, 16, 32}));
    // With corner normals A=11, B=12, C=13, D=14, tree 0 takes A B D and tree 1 takes C D B. The
    // roots share B and D in swapped order.
    EXPECT_EQ(std::vector<U16>({r0.normals[0], r0.normals[1], r0.normals[2]}), (std::vector<U16>{11, 12, 14}));
    EXPECT_EQ(std::vector<U16>({r1.normals[0], r1.normals[1], r1.normals[2]}), (std::vector<U16>{13, 14, 12}));
    EXPECT_EQ(t->trees[0]->rootBlock, 0);
    EXPECT_EQ(t->trees[1]->rootBlock, 2);
    // Water levels: A B D and C D B, halved.
    EXPECT_EQ(std::vector<S32>({r0.values[0], r0.values[1], r0.values[2]}), (std::vector<S32>{50, -4, 20}));
    EXPECT_EQ(std::vector<S32>({r1.values[0], r1.values[1], r1.values[2]}), (std::vector<S32>{15, 20, -4}));

    // Releasing empties the slot. A second release of the same tile still returns 1, while loading
    // a tile with no file returns 0.
    EXPECT_EQ(DatasetMgr_ReleaseTile(m, 0), 1);
    EXPECT_EQ(m->loaded[0], nullptr);
    EXPECT_EQ(DatasetMgr_ReleaseTile(m, 0), 1);
    EXPECT_EQ(DatasetMgr_LoadTile(m, 1), 0); // no file
}

// The tile's data begins 5000 bytes into a shared .tdm file. Put fills those bytes with 0xAB, so
// the header is found only if the location offset is honoured.
TEST_F(Tiles, SupertileFileReadsAtTheLocationOffset)
{
    Dds d = Super();
    d.tiles[0].offset = 5000;
    Dam dam;
    // Stage records of four values. The checks below find count2 in the fourth value of stage 0
    // and first1 in the first value of stage 1.
    dam.stages = {{0, 1, 1, 2}, {2, 1, 0, 0}};
    Put("EASTHALF.tdm", dam.Build(), 5000);
    Open(d);
    ASSERT_EQ(DatasetMgr_LoadTile(m, 0), 1);
    const DamTile* t = m->loaded[0];
    ASSERT_EQ(t->stageCount, 2);
    EXPECT_EQ(t->stages[0].count2, 2);
    EXPECT_EQ(t->stages[1].first1, 2);
    // Block offsets are kept relative to the tile's start; the 5000-byte location offset is not
    // added to them.
    EXPECT_EQ(t->blockOffsets[0], 192 + 2 * 28 + 16);

    // Stage blocks come from the same file at the same offset.
    ASSERT_EQ(DatasetMgr_LoadTileStage(m, 0, 0), 1);
    // After stage 0 loads, this reads 0. After stage 1 it reads 1, and once stage 0 is released it
    // reads -1 even though stage 1 is still marked loaded.
    EXPECT_EQ(DatasetMgr_GetTileLoadedStages(m, 0), 0);
    // Loading stage 0 brought in all three blocks of the tile.
    EXPECT_EQ(DatasetMgr_GetTileLoadedBlocks(m, 0), 3);
    const DamBlockDesc& b2 = gBlockCache.desc[t->blockMap[2]];
    EXPECT_EQ(b2.state, eDamBlock_Loaded);
    EXPECT_TRUE(std::equal(b2.data, b2.data + 64, Dam::Block(2, 64).begin()));
    ASSERT_EQ(DatasetMgr_LoadTileStage(m, 0, 1), 1);
    EXPECT_EQ(DatasetMgr_GetTileLoadedStages(m, 0), 1);
    // Stage 2 is beyond the two-entry stage table and is refused.
    EXPECT_EQ(DatasetMgr_LoadTileStage(m, 0, 2), 0);

    EXPECT_EQ(DatasetMgr_ReleaseTileStage(m, 0, 0), 1);
    EXPECT_EQ(DatasetMgr_GetTileLoadedStages(m, 0), -1);
    // Releasing a stage that is not loaded returns 0.
    EXPECT_EQ(DatasetMgr_ReleaseTileStage(m, 0, 0), 0);
    // Releasing the tile returns its blocks.
    EXPECT_EQ(DatasetMgr_ReleaseTile(m, 0), 1);
    // `taken` at 0 means every cache slot the tile held was freed.
    EXPECT_EQ(gBlockCache.taken, 0);
    EXPECT_EQ(DatasetMgr_GetTileLoadedStages(m, 0), -1);
    EXPECT_EQ(DatasetMgr_GetTileBlocks(m, 0), 0);
}

// Covers the four block forms: fixed, fixed and compressed, variable, and variable and compressed.
// Each pass closes the dataset and checks the cache is empty, so the next form starts with all
// eight slots free.
TEST_F(Tiles, BlockFormsThroughTheDefaultLoader)
{
    for (U8 flags : {U8(DAM_BLOCKS_FIXED), U8(DAM_BLOCKS_FIXED | DAM_BLOCKS_COMPRESSED), U8(0), U8(DAM_BLOCKS_COMPRESSED)}) {
        Dam dam;
        dam.flags = flags;
        Put("t00.dam", dam.Build());
        Open(Plain());
        ASSERT_EQ(DatasetMgr_LoadTile(m, 0), 1) << int(flags);
        DamTile* t = m->loaded[0];
        for (int b = 0; b < 3; ++b) {
            // DamTile_LoadBlock reports success as 0, unlike the manager calls, which return 1.
            ASSERT_EQ(DamTile_LoadBlock(t, b), 0) << int(flags);
            const DamBlockDesc& d = gBlockCache.desc[t->blockMap[b]];
            EXPECT_EQ(d.state, eDamBlock_Loaded);
            EXPECT_TRUE(std::equal(d.data, d.data + 64, Dam::Block(b, 64).begin())) << int(flags) << " block " << b;
        }
        DatasetMgr_CloseDataset(m);
        EXPECT_EQ(gBlockCache.taken, 0);
    }
    // With the dataset closed, DoLoadBlock returns -6.
    EXPECT_EQ(DoLoadBlock(0, 0), -6);

    // A card pulled after the tile loaded: the block load fails and its
    // slot is free for the next try.
    Dam dam;
    Put("t00.dam", dam.Build());
    Open(Plain());
    ASSERT_EQ(DatasetMgr_LoadTile(m, 0), 1);
    // Deleting the file after the tile loaded makes every later read of its blocks fail.
    fs::remove(dir / "t00.dam");
    EXPECT_EQ(DamTile_LoadBlock(m->loaded[0], 1), -21);
    // A failed block load leaves its map entry at -1, so no cache slot stays reserved for it.
    EXPECT_EQ(m->loaded[0]->blockMap[1], -1);
    // The failed stage load puts the stage back to NotLoaded rather than leaving it half loaded.
    EXPECT_EQ(DatasetMgr_LoadTileStage(m, 0, 0), 0);
    EXPECT_EQ(m->loaded[0]->stageStates[0], eDamStage_NotLoaded);
    EXPECT_EQ(DoLoadStage(0, 1), -14);
}

// -11 is the rejection for malformed tile data, and -2 is returned for a file that cannot be
// opened.
TEST_F(Tiles, BadTileDataFailsTheLoad)
{
    // Builds the default Dam with one change applied, so each case differs from "good" in one
    // place.
    auto with = [](auto change) {
        Dam d;
        change(d);
        return d;
    };
    struct Case {
        const char* what;
        Dam dam;
        int levelOffset;
        int want;
    } cases[] = {
        {"good", Dam{}, 2, 0},
        {"23 levels", with([](Dam& d) { d.levels = 23; }), 0, 0},
        {"24 levels", with([](Dam& d) { d.levels = 24; }), 0, -11},
        {"levels past the radii", with([](Dam& d) { d.levels = 22; }), 2, -11},
        {"negative level offset", Dam{}, -1, -11},
        {"grid size 1", with([](Dam& d) { d.gridSize = 1; }), 2, -11},
        {"grid size 0", with([](Dam& d) { d.gridSize = 0; }), 2, -11},
        {"1024 blocks", with([](Dam& d) { d.blocks0 = 1000; d.blocks1 = 24; d.blockCountOverride = 0; }), 2, -11},
        {"short header", with([](Dam& d) { d.stages.clear(); d.flags = DAM_BLOCKS_FIXED; d.blocks0 = d.blocks1 = 0; d.cut = 100; }), 2, -11},
        {"short offset table", with([](Dam& d) { d.flags = 0; d.cut = 3 * 64 + 4; }), 2, -11},
        {"short stage table", with([](Dam& d) { d.flags = DAM_BLOCKS_FIXED; d.blocks0 = d.blocks1 = 0; d.stages.resize(3); d.cut = 4 + 28 + 1; }), 2, -11},
        {"zero stages, no table", with([](Dam& d) { d.stages.clear(); }), 2, 0},
        {"stages without a table", with([](Dam& d) { d.stageTable = false; }), 2, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoadAlone(c.dam, c.levelOffset), c.want) << c.what;

    // Auxiliary counts beyond the file.
    Dam dam;
    dam.aux = {{1, {1, 2, 3, 4}}};
    std::vector<U8> b = dam.Build();
    // Reads the 32-bit value at byte 132 in host order and uses it as the auxiliary table's
    // offset. Writing 0x7F into its byte +3, the high byte of a little-endian count, makes that
    // count far larger than the file.
    const S32 aux = *(const S32*)&b[132];
    b[(size_t)aux + 3] = 0x7F;
    Put("x.dam", b);
    TileInfoFix fix{0, 0, 800, 800, 0, 0, 1};
    DamTile t;
    ASSERT_TRUE(DamTile_DamTile(&t, 0));
    // The same tile object is reused after the failed load for the missing-file case.
    EXPECT_EQ(DamTile_LoadDamData(&t, (dir / "x.dam").c_str(), 0, 2, &fix), -11);
    EXPECT_EQ(DamTile_LoadDamData(&t, (dir / "none.dam").c_str(), 0, 2, &fix), -2);
    DamTile_Destructor(&t);
}

// One water-level record read at a file position into both trees' root
// vertices (A B D and C D B, halved); the stage records released.
TEST_F(Tiles, CornerWaterLevelAndStageInfo)
{
    // 64 bytes of 0xEE with one 16-byte record at 20. A read at the wrong position yields 0xEE
    // values instead of the record.
    std::vector<U8> bytes(64, 0xEE);
    const S32 level[4] = {100, -7, 30, 41};
    std::memcpy(&bytes[20], level, sizeof level);
    Put("w.bin", bytes);
    // 0xEEEEEEEE as a signed value shifted right one bit. This is what halving gives for the
    // filler bytes.
    const S32 e = (S32)0xEEEEEEEE >> 1;
    struct Case {
        const char* what;
        long position;
        BOOLEAN ok;
        std::vector<S32> tree0, tree1;
    } cases[] = {
        {"record at 20", 20, TRUE, {50, -4, 20}, {15, 20, -4}},
        {"the last 16 bytes", 48, TRUE, {e, e, e}, {e, e, e}},
        {"past the end", 49, FALSE, {0, 0, 0}, {0, 0, 0}},
        {"negative position", -1, FALSE, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        DamTile t;
        ASSERT_TRUE(DamTile_DamTile(&t, 0));
        FILE* f = std::fopen((dir / "w.bin").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(DamTile_LoadCornerWaterLevel(&t, f, c.position), c.ok) << c.what;
        std::fclose(f);
        const S32* v0 = t.trees[0]->nodes[1].values;
        const S32* v1 = t.trees[1]->nodes[1].values;
        EXPECT_EQ(std::vector<S32>(v0, v0 + 3), c.tree0) << c.what;
        EXPECT_EQ(std::vector<S32>(v1, v1 + 3), c.tree1) << c.what;
        DamTile_Destructor(&t);
    }

    Dam dam;
    dam.stages = {{0, 1, 1, 2}, {2, 1, 0, 0}};
    Put("t00.dam", dam.Build());
    Open(Plain());
    ASSERT_EQ(DatasetMgr_LoadTile(m, 0), 1);
    DamTile* t = m->loaded[0];
    ASSERT_EQ(t->stageCount, 2);
    // Frees the stage table and states and zeroes the count. GetTileLoadedStages then reports -1
    // for the tile.
    DamTile_ReleaseStageInfo(t);
    EXPECT_EQ(t->stages, nullptr);
    EXPECT_EQ(t->stageStates, nullptr);
    EXPECT_EQ(t->stageCount, 0);
    EXPECT_EQ(DatasetMgr_GetTileLoadedStages(m, 0), -1);
    // A second release finds null pointers and a zero count.
    DamTile_ReleaseStageInfo(t); // again: nothing left to free
    EXPECT_EQ(DatasetMgr_ReleaseTile(m, 0), 1);
}

// The bytes the trees hold for loaded stages, and the height-map range, of a
// loaded tile; neither for a tile that is not loaded or outside the table.
TEST_F(Tiles, LoadedSizeAndHeightMapRange)
{
    Dam ranged;
    ranged.stages = {{0, 1, 1, 2}, {2, 1, 0, 0}, {0, 0, 0, 0}};
    ranged.rasters = true;
    ranged.height.bytes = {1, 2, 3, 4};
    ranged.height.side = 2;
    ranged.hmin = -3.5f;
    ranged.hmax = 12.25f;
    // A copy with hmax equal to hmin, so the two tiles differ only in having no height range.
    Dam flat = ranged;
    flat.hmax = flat.hmin; // no range
    Put("t00.dam", ranged.Build());
    Put("t10.dam", flat.Build());
    Open(Plain());
    ASSERT_EQ(DatasetMgr_LoadTile(m, 0), 1);
    ASSERT_EQ(DatasetMgr_LoadTile(m, 1), 1);
    DamTile* t = m->loaded[0];
    // Stage sizes are reserved per tree. Stage 0 is 100 + 50 = 150, and adding stage 1's 7 gives
    // 157. Stage 2 alone is 1000.
    ASSERT_TRUE(DamTree_ReserveStageData(t->trees[0], 0, 100));
    ASSERT_TRUE(DamTree_ReserveStageData(t->trees[1], 0, 50));
    ASSERT_TRUE(DamTree_ReserveStageData(t->trees[0], 1, 7));
    ASSERT_TRUE(DamTree_ReserveStageData(t->trees[1], 2, 1000));
    struct Case {
        const char* what;
        int tile;
        // By the case names, state 3 counts as loaded, while 1 and 2 (busy) do not add to the
        // size.
        std::vector<int> states; // of tile 0's three stages
        int size, range;
        float min, max;
    } cases[] = {
        {"no stage loaded", 0, {1, 1, 1}, 0, 1, -3.5f, 12.25f},
        {"stage 0 loaded", 0, {3, 1, 1}, 150, 1, -3.5f, 12.25f},
        {"stages 0 and 1", 0, {3, 3, 1}, 157, 1, -3.5f, 12.25f},
        {"a busy stage is not counted", 0, {3, 3, 2}, 157, 1, -3.5f, 12.25f},
        {"stage 2 alone", 0, {1, 1, 3}, 1000, 1, -3.5f, 12.25f},
        {"flat height map", 1, {1, 1, 1}, 0, 0, 0, 0},
        {"not loaded", 2, {1, 1, 1}, 0, 0, 0, 0},
        {"negative index", -1, {1, 1, 1}, 0, 0, 0, 0},
        {"past the table", DDS_TILE_SLOTS, {1, 1, 1}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        for (int s = 0; s < 3; ++s)
            t->stageStates[s] = c.states[(size_t)s];
        EXPECT_EQ(DatasetMgr_GetTileLoadedSize(m, c.tile), c.size) << c.what;
        float lo = 0, hi = 0;
        // Only a tile whose height map has hmax above hmin returns 1 with its range. In every
        // other case the outputs read 0.
        EXPECT_EQ(DatasetMgr_GetHMapMinMax(m, c.tile, &lo, &hi), c.range) << c.what;
        EXPECT_EQ(lo, c.min) << c.what;
        EXPECT_EQ(hi, c.max) << c.what;
    }
    // The states are put back to NotLoaded before teardown, so the tile closes with no stage
    // marked loaded that never took blocks.
    for (int s = 0; s < 3; ++s)
        t->stageStates[s] = eDamStage_NotLoaded;
}

TEST(TileTables, RadiiAndNormals)
{
    DamTile t;
    ASSERT_TRUE(DamTile_DamTile(&t, 0));
    t.gridStep = 8;
    t.levels = 5;
    // With gridStep 8, levels 5 and offset 0, the radii come out as 6 at level 5 and 14 at level
    // 4. Level 0 stays 0.
    DamTile_SetRadii(&t, 0);
    EXPECT_EQ(t.radii[5], 6);
    EXPECT_EQ(t.radii[4], 14);
    EXPECT_EQ(t.radii[0], 0);
    EXPECT_GT(t.radii[1], t.radii[2]);
    DamTile_Destructor(&t);

    ASSERT_TRUE(DamTile_sNormalTableInited);
    // Entry 0 is the straight-up normal (0,0,1).
    EXPECT_EQ(DamTile_sNormTable[0][0], 0.0f);
    EXPECT_EQ(DamTile_sNormTable[0][1], 0.0f);
    EXPECT_EQ(DamTile_sNormTable[0][2], 1.0f);
    // Azimuth a quarter turn, polar step 64 (45 degrees).
    EXPECT_NEAR(DamTile_sNormTable[128 * 128 + 64][1], 0.70710677f, 1e-6);
    EXPECT_NEAR(DamTile_sNormTable[128 * 128 + 64][2], 0.70710677f, 1e-6);
}

} // namespace
