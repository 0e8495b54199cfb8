// Texture-link files: creation, entries, resizing and refusal of bad headers.
#include "terrain/damtxl.h"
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

// Stores `v` little-endian at `at`, growing the buffer first if the four bytes do not fit.
void Le32(std::vector<U8>& b, size_t at, S32 v)
{
    if (b.size() < at + 4)
        b.resize(at + 4);
    for (int i = 0; i < 4; ++i)
        b[at + i] = (U8)((U32)v >> (8 * i));
}

// A link file laid out by hand: header fields as given, then `tail` bytes.
std::vector<U8> Header(S32 count, S32 entries, std::vector<S32> offsets)
{
    // The 28-byte header holds the resolution count at 0 and the entry count at 4. It has room for
    // five table offsets at 8, 12, 16, 20 and 24.
    std::vector<U8> b(28);
    Le32(b, 0, count);
    Le32(b, 4, entries);
    for (size_t i = 0; i < offsets.size(); ++i)
        Le32(b, 8 + 4 * i, offsets[i]);
    return b;
}

// A 32-byte entry. The name takes up to 16 bytes with no terminator when all 16 are used, followed
// by left, top, width and height, little-endian.
void PutEntry(std::vector<U8>& b, size_t at, const char* name, S32 l, S32 t, S32 w, S32 h)
{
    if (b.size() < at + 32)
        b.resize(at + 32);
    std::memcpy(&b[at], name, std::min<size_t>(16, std::strlen(name)));
    Le32(b, at + 16, l);
    Le32(b, at + 20, t);
    Le32(b, at + 24, w);
    Le32(b, at + 28, h);
}

// `mgr` starts zeroed, and TearDown closes it after every test, including tests that closed it
// already.
class DamTxl : public ::testing::Test {
protected:
    fs::path dir = fs::path(tsupport::ProcessTempDir()) / "damtxl";
    DamTxlMgr mgr{};
    void SetUp() override
    {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { DamTxl_CloseTxlMgr(&mgr); }
    std::string Write(const std::string& name, const std::vector<U8>& bytes)
    {
        const std::string p = (dir / name).string();
        std::ofstream(p, std::ios::binary).write((const char*)bytes.data(), (std::streamsize)bytes.size());
        return p;
    }
    std::vector<U8> Read(const std::string& p)
    {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

TEST_F(DamTxl, CreateLaysTablesOneAfterAnother)
{
    const std::string p = (dir / "a.D2T").string();
    ASSERT_TRUE(DamTxl_CreateIndexFile(p.c_str(), 2, 100));
    const std::vector<U8> b = Read(p);
    // 28 header bytes + 2 resolutions × 100 entries × 32 bytes = 6428.
    ASSERT_EQ(b.size(), 6428u);
    // The tables follow one another: 28, then 28 + 100 * 32 = 3228. The three unused offsets stay
    // 0, and every entry byte is zero.
    std::vector<U8> want = Header(2, 100, {28, 3228, 0, 0, 0});
    want.resize(6428);
    EXPECT_EQ(b, want);

    ASSERT_TRUE(DamTxl_OpenTxlMgr(&mgr, p.c_str(), 0));
    EXPECT_EQ(mgr.resolutionCount, 2);
    EXPECT_EQ(mgr.entryCount, 100);
    EXPECT_EQ(mgr.tableOffset[1], 3228);
    DamTxlEntry e;
    // The entry is filled with 0x55 first, so zeros read back prove the call wrote it.
    std::memset(&e, 0x55, sizeof e);
    // Resolutions are numbered from 1, so resolution 2, index 99 is the last entry of the second
    // table.
    ASSERT_TRUE(DamTxl_GetEntry(&mgr, 2, 99, &e));
    EXPECT_EQ(e.name[0], 0);
    EXPECT_EQ(e.width, 0);

    // Counts the header cannot hold are refused.
    for (int count : {0, 6})
        EXPECT_FALSE(DamTxl_CreateIndexFile((dir / "b.D2T").c_str(), count, 10)) << count;
    EXPECT_FALSE(DamTxl_CreateIndexFile((dir / "b.D2T").c_str(), 1, -1));
    // A path in a directory that does not exist fails the create.
    EXPECT_FALSE(DamTxl_CreateIndexFile((dir / "no/such/c.D2T").c_str(), 1, 1));
}

TEST_F(DamTxl, EntriesAreReadAtTheHeadersOffsets)
{
    // Resolution 2's table before resolution 1's, with a gap.
    std::vector<U8> b = Header(2, 2, {200, 28, 0, 0, 0});
    // Entry 1 of the table at 28 starts at byte 28 + 32 = 60.
    PutEntry(b, 28 + 32, "SixteenCharName!", 1, 2, 256, 256);
    PutEntry(b, 200, "west", -5, 7, 512, 510);
    // 264 = 200 + 2 * 32, the end of resolution 1's table, which lies last in the file.
    b.resize(264);
    const std::string p = Write("t.D2T", b);
    ASSERT_TRUE(DamTxl_OpenTxlMgr(&mgr, p.c_str(), 0));
    DamTxlEntry e{};
    ASSERT_TRUE(DamTxl_GetEntry(&mgr, 2, 1, &e));
    // The 16-character name has no terminator, so it is compared as exactly 16 bytes.
    EXPECT_EQ(std::string(e.name, 16), "SixteenCharName!");
    EXPECT_EQ(e.left, 1);
    EXPECT_EQ(e.height, 256);
    ASSERT_TRUE(DamTxl_GetEntry(&mgr, 1, 0, &e));
    EXPECT_STREQ(e.name, "west");
    EXPECT_EQ(e.left, -5);
    EXPECT_EQ(e.top, 7);
    EXPECT_EQ(e.width, 512);
    EXPECT_EQ(e.height, 510);

    struct Case {
        int resolution, index;
    } bad[] = {{0, 0}, {3, 0}, {-1, 0}, {1, 2}, {1, -1}, {2, 1000000}};
    for (const Case& c : bad)
        EXPECT_FALSE(DamTxl_GetEntry(&mgr, c.resolution, c.index, &e)) << c.resolution << "/" << c.index;
    DamTxl_CloseTxlMgr(&mgr);
    // Once closed, the manager refuses both reads and writes.
    EXPECT_FALSE(DamTxl_GetEntry(&mgr, 1, 0, &e));
    EXPECT_FALSE(DamTxl_UpdateEntry(&mgr, 1, 0, &e));
}

TEST_F(DamTxl, UpdateWritesOnlyInReadWriteMode)
{
    const std::string p = (dir / "u.D2T").string();
    ASSERT_TRUE(DamTxl_CreateIndexFile(p.c_str(), 2, 3));
    DamTxlEntry e{};
    std::memcpy(e.name, "ABCDEFGHIJKLMNOP", 16);
    e.left = 0x01020304;
    e.top = -1;
    e.width = 256;
    e.height = 128;

    // Read only: the write fails and says so.
    ASSERT_TRUE(DamTxl_OpenTxlMgr(&mgr, p.c_str(), 0));
    EXPECT_FALSE(DamTxl_UpdateEntry(&mgr, 2, 1, &e));

    // Mode 1 opens read-write, and reopening without a close replaces the read-only open.
    ASSERT_TRUE(DamTxl_OpenTxlMgr(&mgr, p.c_str(), 1));
    // Resolution 3 is past the count of 2, and index 3 equals the entry count.
    EXPECT_FALSE(DamTxl_UpdateEntry(&mgr, 3, 0, &e));
    EXPECT_FALSE(DamTxl_UpdateEntry(&mgr, 1, 3, &e));
    ASSERT_TRUE(DamTxl_UpdateEntry(&mgr, 2, 1, &e));
    DamTxl_CloseTxlMgr(&mgr);

    const std::vector<U8> b = Read(p);
    ASSERT_EQ(b.size(), 28u + 6 * 32);
    // 28 header bytes, then resolution 1's three 32-byte entries, then 32 more bytes to reach
    // entry 1 of resolution 2.
    const size_t at = 28 + 3 * 32 + 32;
    EXPECT_EQ(std::string((const char*)&b[at], 16), "ABCDEFGHIJKLMNOP");
    // Little-endian fields: left 0x01020304 becomes 04 03 02 01, top -1 becomes four 0xFF bytes,
    // and width 256 becomes 00 01 at bytes 24 and 25.
    EXPECT_EQ(std::vector<U8>(b.begin() + at + 16, b.begin() + at + 24),
              (std::vector<U8>{4, 3, 2, 1, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(b[at + 24], 0);
    EXPECT_EQ(b[at + 25], 1);
}

TEST_F(DamTxl, OpenRefusesBadHeadersAndClosesThePreviousFile)
{
    const std::string good = (dir / "g.D2T").string();
    ASSERT_TRUE(DamTxl_CreateIndexFile(good.c_str(), 1, 4));
    auto withTable = [](std::vector<U8> b, size_t size) {
        b.resize(size);
        return b;
    };
    struct Case {
        const char* what;
        std::vector<U8> bytes;
    } cases[] = {
        {"short header", std::vector<U8>(27)},
        {"count 0", withTable(Header(0, 1, {28}), 60)},
        {"count 6", withTable(Header(6, 1, {28, 28, 28, 28, 28}), 60)},
        {"negative entries", withTable(Header(1, -1, {28}), 60)},
        {"table past the end", withTable(Header(1, 2, {28}), 28 + 63)},
        {"second table past the end", withTable(Header(2, 1, {28, 60}), 91)},
        {"offset inside the header", withTable(Header(1, 1, {0}), 60)},
        {"negative offset", withTable(Header(1, 1, {-32}), 60)},
        {"huge entry count", withTable(Header(1, 0x7FFFFFFF, {28}), 60)},
    };
    for (const Case& c : cases) {
        // The good file is opened first in each case, so a failed open is also seen to close
        // whatever was open and leave the count at 0.
        ASSERT_TRUE(DamTxl_OpenTxlMgr(&mgr, good.c_str(), 0));
        const std::string p = Write("bad.D2T", c.bytes);
        EXPECT_FALSE(DamTxl_OpenTxlMgr(&mgr, p.c_str(), 0)) << c.what;
        EXPECT_EQ(mgr.file, nullptr) << c.what;
        EXPECT_EQ(mgr.resolutionCount, 0) << c.what;
    }
    // Modes other than 0 and 1 are refused.
    EXPECT_FALSE(DamTxl_OpenTxlMgr(&mgr, good.c_str(), 2));
    EXPECT_FALSE(DamTxl_OpenTxlMgr(&mgr, (dir / "missing.D2T").c_str(), 0));
    // Zero entries is a valid (empty) file.
    EXPECT_TRUE(DamTxl_OpenTxlMgr(&mgr, Write("empty.D2T", Header(1, 0, {28})).c_str(), 0));

    // A second open replaces the first.
    const std::string other = (dir / "o.D2T").string();
    ASSERT_TRUE(DamTxl_CreateIndexFile(other.c_str(), 3, 7));
    ASSERT_TRUE(DamTxl_OpenTxlMgr(&mgr, good.c_str(), 0));
    ASSERT_TRUE(DamTxl_OpenTxlMgr(&mgr, other.c_str(), 0));
    EXPECT_EQ(mgr.resolutionCount, 3);
    EXPECT_EQ(mgr.entryCount, 7);
}

TEST_F(DamTxl, ResizeAddsZeroedTablesAndKeepsEntries)
{
    const std::string p = (dir / "r.D2T").string();
    ASSERT_TRUE(DamTxl_CreateIndexFile(p.c_str(), 1, 10));
    DamTxlEntry e{};
    std::strcpy(e.name, "keep");
    e.width = 256;
    ASSERT_TRUE(DamTxl_OpenTxlMgr(&mgr, p.c_str(), 1));
    ASSERT_TRUE(DamTxl_UpdateEntry(&mgr, 1, 9, &e));
    DamTxl_CloseTxlMgr(&mgr);

    ASSERT_TRUE(DamTxl_ResizeResolutionCount(p.c_str(), 3));
    const std::vector<U8> b = Read(p);
    // Grows from one table to three of ten entries: 28 + 3 * 10 * 32 bytes.
    EXPECT_EQ(b.size(), 28u + 3 * 10 * 32);
    // The new tables are placed after the old one: 28, 28 + 320 = 348, 348 + 320 = 668.
    EXPECT_EQ(std::vector<U8>(b.begin(), b.begin() + 28), Header(3, 10, {28, 348, 668, 0, 0}));

    ASSERT_TRUE(DamTxl_OpenTxlMgr(&mgr, p.c_str(), 1));
    DamTxlEntry got{};
    ASSERT_TRUE(DamTxl_GetEntry(&mgr, 1, 9, &got));
    EXPECT_STREQ(got.name, "keep");
    ASSERT_TRUE(DamTxl_GetEntry(&mgr, 3, 9, &got));
    EXPECT_EQ(got.name[0], 0);
    EXPECT_TRUE(DamTxl_UpdateEntry(&mgr, 3, 9, &e));
    DamTxl_CloseTxlMgr(&mgr);

    // Shrinking or keeping the count changes nothing; above five is refused.
    EXPECT_TRUE(DamTxl_ResizeResolutionCount(p.c_str(), 2));
    EXPECT_TRUE(DamTxl_ResizeResolutionCount(p.c_str(), 3));
    EXPECT_FALSE(DamTxl_ResizeResolutionCount(p.c_str(), 6));
    EXPECT_EQ(Read(p).size(), 28u + 3 * 10 * 32);
    EXPECT_FALSE(DamTxl_ResizeResolutionCount((dir / "missing.D2T").c_str(), 2));
    // A header claiming 7 resolutions is itself invalid, so even a resize to 5 is refused.
    EXPECT_FALSE(DamTxl_ResizeResolutionCount(Write("bad.D2T", Header(7, 1, {})).c_str(), 8 - 3));
}

} // namespace
