// The shared block cache: slots, the round marker and trimming, reading the
// three block forms, and the load buffer.
#include "terrain/damblock.h"

#include "kernel/h_memory.h"
#include "support/t_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

namespace fs = std::filesystem;

// A tile of `blocks` blocks with no block in the cache: -1 in blockMap means the block has no
// slot.
DamTile NewTile(int index, int blocks, int blockSize = 64, U8 flags = DAM_BLOCKS_FIXED)
{
    DamTile t{};
    t.index = index;
    t.blockCount = (U16)blocks;
    t.blockSize = (U16)blockSize;
    t.blockFlags = flags;
    for (S16& m : t.blockMap)
        m = -1;
    return t;
}

// Loader calls per (tile, block) and the code the loader returns, both reset by the fixture before
// each test.
std::map<std::pair<int, int>, int> gCalls;
int gLoaderResult = 0;

// Stands in for the real loader: it counts the call and reads nothing, so a loaded slot stays in
// eDamBlock_Loading.
int CountingLoader(int tileIndex, int block)
{
    ++gCalls[{tileIndex, block}];
    return gLoaderResult;
}

class BlockCache : public ::testing::Test {
protected:
    // Four slots of 64 bytes, lent to the cache, so the fifth block to load finds no slot.
    std::vector<U8> arena = std::vector<U8>(4 * 64);
    void SetUp() override
    {
        ASSERT_EQ(InitBlockCache(4, 64, arena.data()), 4 * 64);
        gCalls.clear();
        gLoaderResult = 0;
        DamTile_sLoadBlockCallback = CountingLoader;
    }
    // The real loader is restored before the cache is released, so a later test that does not swap
    // the loader reads from files.
    void TearDown() override
    {
        DamTile_sLoadBlockCallback = DoLoadBlock;
        ReleaseBlockCache();
    }
    // Slot numbers from head to tail, the marker as -1.
    std::vector<int> List()
    {
        std::vector<int> out;
        // The list holds descriptors and the round marker between the head and tail sentinels. A
        // new load goes to the head, so loading 2, 0, 1 and 3 gives 3 1 0 2.
        for (DamBlockDesc* d = gBlockCache.head.next; d != &gBlockCache.tail; d = d->next)
            out.push_back(d == &gBlockCache.marker ? -1 : d->block);
        return out;
    }
    DamBlockDesc* Slot(const DamTile& t, int block) { return &gBlockCache.desc[t.blockMap[block]]; }
};

TEST_F(BlockCache, LoadsEachBlockOnceUntilTheSlotsRunOut)
{
    DamTile t = NewTile(7, 6);
    EXPECT_EQ(DamTile_LoadBlock(&t, 2), 0);
    EXPECT_EQ(DamTile_LoadBlock(&t, 2), 0);
    EXPECT_EQ((gCalls[{7, 2}]), 1);
    EXPECT_EQ(Slot(t, 2)->state, eDamBlock_Loading); // the counting loader reads nothing
    EXPECT_EQ(Slot(t, 2)->data, arena.data());      // first slot off the free stack
    // Block 6 of a 6-block tile and block -1 are both out of range. They get the same code and no
    // loader call.
    EXPECT_EQ(DamTile_LoadBlock(&t, 6), -14);
    EXPECT_EQ(DamTile_LoadBlock(&t, -1), -14);

    for (int b : {0, 1, 3})
        EXPECT_EQ(DamTile_LoadBlock(&t, b), 0);
    // All four slots are taken: block 4 is refused with a different code and gets no slot.
    EXPECT_EQ(DamTile_LoadBlock(&t, 4), -19);
    EXPECT_EQ(t.blockMap[4], -1);
    EXPECT_EQ(t.cachedBlocks, 4);
    EXPECT_EQ(List(), (std::vector<int>{3, 1, 0, 2}));

    // Returning a slot makes room again.
    DamTile_DiscardBlock(Slot(t, 0));
    EXPECT_EQ(t.blockMap[0], -1);
    EXPECT_EQ(t.cachedBlocks, 3);
    EXPECT_EQ(DamTile_LoadBlock(&t, 4), 0);
    EXPECT_EQ(List(), (std::vector<int>{4, 3, 1, 2}));

    DamTile_DiscardAllBlocks(&t);
    EXPECT_EQ(gBlockCache.taken, 0);
    EXPECT_EQ(gBlockCache.listCount, 0);
    EXPECT_EQ(t.cachedBlocks, 0);
    for (int b = 0; b < 6; ++b)
        EXPECT_EQ(t.blockMap[b], -1);
}

TEST_F(BlockCache, AFailedLoadReturnsItsSlot)
{
    DamTile t = NewTile(1, 3);
    gLoaderResult = -22;
    EXPECT_EQ(DamTile_LoadBlock(&t, 1), -22);
    EXPECT_EQ(t.blockMap[1], -1);
    EXPECT_EQ(gBlockCache.taken, 0);
    gLoaderResult = 0;
    EXPECT_EQ(DamTile_LoadBlock(&t, 1), 0);
    EXPECT_EQ((gCalls[{1, 1}]), 2); // read again, not reported loaded without data
}

// The round marker splits the list. Blocks at its head side were used in this round, and
// ReleaseUnusedBlocks(n) returns at most n of the others, starting at the tail.
TEST_F(BlockCache, TrimmingReturnsBlocksUnusedThisRoundOldestFirst)
{
    DamTile t = NewTile(1, 8);
    for (int b = 0; b < 4; ++b)
        ASSERT_EQ(DamTile_LoadBlock(&t, b), 0);
    // Without a marker in the list no block counts as unused, so even a limit of 10 returns
    // nothing.
    DamTile_ReleaseUnusedBlocks(10); // no round yet
    EXPECT_EQ(gBlockCache.taken, 4);

    DamTile_MarkRound();
    DamTile_TouchBlock(Slot(t, 1));
    // Touching block 1 moves it ahead of the marker. listCount counts the marker, which makes 5.
    EXPECT_EQ(List(), (std::vector<int>{1, -1, 3, 2, 0}));
    EXPECT_EQ(gBlockCache.listCount, 5);
    DamTile_ReleaseUnusedBlocks(0);
    EXPECT_EQ(gBlockCache.taken, 4);
    DamTile_ReleaseUnusedBlocks(1);
    EXPECT_EQ(List(), (std::vector<int>{1, -1, 3, 2}));
    DamTile_ReleaseUnusedBlocks(10);
    EXPECT_EQ(List(), (std::vector<int>{1, -1}));
    EXPECT_EQ(t.cachedBlocks, 1);
    EXPECT_EQ(gBlockCache.listCount, 2);

    // A new round moves the marker to the head without counting it again.
    DamTile_MarkRound();
    EXPECT_EQ(List(), (std::vector<int>{-1, 1}));
    EXPECT_EQ(gBlockCache.listCount, 2);
    DamTile_ReleaseUnusedBlocks(1);
    EXPECT_EQ(List(), (std::vector<int>{-1}));
    EXPECT_EQ(gBlockCache.taken, 0);
}

// A count or size of 0 is refused, and so is a count of 32767, while 32766 is accepted. That is
// the top of the accepted range.
TEST(BlockCacheInit, SizesAndLentMemory)
{
    EXPECT_EQ(InitBlockCache(0, 64, nullptr), 0);
    EXPECT_EQ(InitBlockCache(4, 0, nullptr), 0);
    EXPECT_EQ(InitBlockCache(32767, 4, nullptr), 0);
    // Owned memory, then memory larger than any pool: refused, not fatal.
    EXPECT_EQ(InitBlockCache(8, 128, nullptr), 8 * 128);
    EXPECT_EQ(gBlockCache.ownsMemory, TRUE);
    ReleaseBlockCache();
    // 4096 slots of 4096 bytes (16 MiB) do not fit the heap here. InitBlockCache returns 0 instead
    // of stopping the run.
    EXPECT_EQ(InitBlockCache(4096, 4096, nullptr), 0);

    // The largest count, on lent memory that stays the caller's.
    std::vector<U8> lent(32766);
    EXPECT_EQ(InitBlockCache(32766, 1, lent.data()), 32766);
    // Slot i's data starts i * blockSize bytes into the lent memory, here 32765 * 1.
    EXPECT_EQ(gBlockCache.desc[32765].data, &lent[32765]);
    ReleaseBlockCache();
    // After the release the vector is still the caller's to write, and the cache holds no
    // descriptors. A second release of a released cache must do no harm.
    lent.back() = 1;
    EXPECT_EQ(gBlockCache.desc, nullptr);
    ReleaseBlockCache();
}

TEST(LoadBuffer, LentOwnedAndRefused)
{
    std::vector<U8> lent(1000);
    EXPECT_EQ(InitLoadBuffer(1000, lent.data()), 1);
    EXPECT_EQ(gLoadBuffer, lent.data());
    EXPECT_EQ(gOwnsLoadBuffer, FALSE);
    ReleaseLoadBuffer();
    EXPECT_EQ(gLoadBuffer, nullptr);
    EXPECT_EQ(lent.size(), 1000u);

    EXPECT_EQ(InitLoadBuffer(4096, nullptr), 1);
    EXPECT_EQ(gOwnsLoadBuffer, TRUE);
    EXPECT_EQ(gLoadBufferSize, 4096);
    ReleaseLoadBuffer();

    // A size of 0, a negative size, or one byte more than the largest free heap block is refused
    // and leaves no buffer and a size of 0.
    for (int size : {0, -5, (int)H_MEMORY_u32LargestBlock() + 1}) {
        EXPECT_EQ(InitLoadBuffer(size, nullptr), 0) << size;
        EXPECT_EQ(gLoadBufferSize, 0) << size;
        EXPECT_EQ(gLoadBuffer, nullptr) << size;
    }
}

// Block files: a 16-byte preamble standing for the tile's start, then data.
class BlockRead : public BlockCache {
protected:
    // In the process's own temporary folder, so parallel test runs do not share the file.
    fs::path path = fs::path(tsupport::ProcessTempDir()) / "blocks.dam";
    FILE* file = nullptr;
    static constexpr long kTile = 16;
    void TearDown() override
    {
        if (file != nullptr)
            std::fclose(file);
        BlockCache::TearDown();
    }
    // Replaces the file's content and reopens it for reading. ASSERT_NE ends only this helper, so
    // the caller goes on with a null file.
    void Open(const std::vector<U8>& bytes)
    {
        if (file != nullptr)
            std::fclose(file);
        std::ofstream(path, std::ios::binary).write((const char*)bytes.data(), (std::streamsize)bytes.size());
        file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
    }
    // Byte i is seed + i / 3, so the patterns from different seeds differ.
    static std::vector<U8> Pattern(int n, U8 seed)
    {
        std::vector<U8> v((size_t)n);
        for (int i = 0; i < n; ++i)
            v[(size_t)i] = (U8)(seed + i / 3);
        return v;
    }
    static std::vector<U8> Deflate(const std::vector<U8>& v)
    {
        uLongf n = compressBound((uLong)v.size());
        std::vector<U8> out(n);
        compress2(out.data(), &n, v.data(), (uLong)v.size(), 9);
        out.resize(n);
        return out;
    }
    // The slot's first blockSize bytes: the whole block when blocks are fixed-size, only a prefix
    // checked against when the block is shorter.
    std::vector<U8> Data(const DamTile& t, int b) { return {Slot(t, b)->data, Slot(t, b)->data + t.blockSize}; }
};

TEST_F(BlockRead, FixedSizeBlocksAreReadRawEvenWithTheZlibBit)
{
    std::vector<U8> bytes(kTile + 100, 0xEE);
    for (int b = 0; b < 3; ++b) {
        const std::vector<U8> p = Pattern(64, (U8)(b * 50));
        bytes.insert(bytes.end(), p.begin(), p.end());
    }
    Open(bytes);
    DamTile t = NewTile(1, 3, 64, DAM_BLOCKS_FIXED | DAM_BLOCKS_COMPRESSED);
    // Fixed-size blocks sit at the tile start + blockDataOffset + b * blockSize. Block 2 is at 16
    // + 100 + 128 = 244, which is the Pattern with seed 100.
    t.blockDataOffset = 100;
    ASSERT_EQ(DamTile_ReadBlock(&t, file, kTile, 2), 0);
    EXPECT_EQ(Slot(t, 2)->state, eDamBlock_Loaded);
    EXPECT_EQ(Data(t, 2), Pattern(64, 100));

    t.blockSize = 65; // larger than a slot
    EXPECT_EQ(DamTile_ReadBlock(&t, file, kTile, 1), -22);
    t.blockSize = 64;
    // Block 2 now runs from 16 + 101 + 128 = 245 to 309, one byte past the file's 308. Block 2,
    // loaded above, ends with no slot either, so taken is 0.
    t.blockDataOffset = 101; // the last block runs past the end
    EXPECT_EQ(DamTile_ReadBlock(&t, file, kTile, 2), -22);
    EXPECT_EQ(t.blockMap[2], -1);
    EXPECT_EQ(gBlockCache.taken, 0);
}

TEST_F(BlockRead, VariableSizeBlocksRawAndInflated)
{
    const std::vector<U8> a = Pattern(64, 1), b = Pattern(64, 9);
    const std::vector<U8> za = Deflate(a), zb = Deflate(b);
    std::vector<U8> bytes(kTile, 0);
    // Block offsets count from the tile's start (kTile). The three blocks lie back to back: za,
    // zb, then 40 raw bytes.
    const S32 o0 = 0, o1 = o0 + (S32)za.size(), o2 = o1 + (S32)zb.size();
    bytes.insert(bytes.end(), za.begin(), za.end());
    bytes.insert(bytes.end(), zb.begin(), zb.end());
    bytes.insert(bytes.end(), a.begin(), a.begin() + 40);
    Open(bytes);

    std::vector<S32> offsets(DAM_MAX_BLOCKS + 1, 0);
    DamTile t = NewTile(1, 3, 64, DAM_BLOCKS_COMPRESSED);
    t.blockOffsets = offsets.data();
    offsets[0] = o0;
    offsets[1] = o1;
    offsets[2] = o2;
    // Entry 3 closes block 2, so block b's stored length is offsets[b + 1] - offsets[b].
    offsets[3] = o2 + 40;
    ASSERT_EQ(DamTile_ReadBlock(&t, file, kTile, 1), 0);
    EXPECT_EQ(Data(t, 1), b);
    ASSERT_EQ(DamTile_ReadBlock(&t, file, kTile, 0), 0);
    EXPECT_EQ(Data(t, 0), a);
    // 40 raw bytes are not a zlib stream.
    EXPECT_NE(DamTile_ReadBlock(&t, file, kTile, 2), 0);
    EXPECT_EQ(t.blockMap[2], -1);

    t.blockFlags = 0; // uncompressed: straight into the slot
    ASSERT_EQ(DamTile_ReadBlock(&t, file, kTile, 2), 0);
    // A raw block shorter than blockSize fills only the start of its slot, so only those 40 bytes
    // are compared.
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + 40, Slot(t, 2)->data));
}

TEST_F(BlockRead, LengthsThatDoNotFitAreRefused)
{
    // The file ends at 16 + 20000. The "short read" case asks for 50 bytes at 20006 and finds only
    // 10.
    std::vector<U8> bytes(kTile + 20000, 0);
    Open(bytes);
    std::vector<S32> offsets(DAM_MAX_BLOCKS + 1, 0);
    DamTile t = NewTile(1, 1, 64, 0);
    t.blockOffsets = offsets.data();
    struct Case {
        const char* what;
        U8 flags;
        S32 from, to;
    } cases[] = {
        {"raw block over the slot", 0, 0, 65},
        {"negative length", 0, 100, 50},
        {"negative length, compressed", DAM_BLOCKS_COMPRESSED, 100, 50},
        {"compressed over the buffer", DAM_BLOCKS_COMPRESSED, 0, DAM_BLOCK_TMP_SIZE + 1},
        {"short read", 0, 19990, 20040},
        {"before the file", 0, -100, -50},
    };
    for (const Case& c : cases) {
        t.blockFlags = c.flags;
        offsets[0] = c.from;
        offsets[1] = c.to;
        EXPECT_EQ(DamTile_ReadBlock(&t, file, kTile, 0), -22) << c.what;
        EXPECT_EQ(t.blockMap[0], -1) << c.what;
    }
    // Block 1 of a one-block tile is out of range. After all the refusals no slot is still taken.
    EXPECT_EQ(DamTile_ReadBlock(&t, file, kTile, 1), -14);
    EXPECT_EQ(gBlockCache.taken, 0);
}

} // namespace
