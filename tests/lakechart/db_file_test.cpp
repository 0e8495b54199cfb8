/*
 * These tests cover a caching file layer. db_fopen2 opens a file and records it under a short name
 * key in the global db_cache. db_fread answers a repeat of the same key, offset and length from a
 * shared read buffer, and db_stats counts opens, seeks, reads and bytes. Since db_cache and
 * db_stats persist between tests, the fixture resets both before each test, and any test that
 * changes the buffer size puts back InitReadBuffer(1) and the default size at its end. Further
 * tests cover the key format, the 32-key table limit, a heap too small for the buffer, linked
 * paths, signed value reads and the manual clock.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "lakechart/db_file.h"
#include "lakechart/db_file_internal.h"
#include "lakechart_support.h"

using lake_test::DeviceRoot;
using lake_test::Heap;

namespace {

// a * 7 repeats every 256 bytes, so (a >> 8) * 13 makes each 256-byte block differ; the seed tells
// files apart.
uint8_t PatternByte(uint32_t a, uint8_t seed)
{
    return (uint8_t)(a * 7u + (a >> 8) * 13u + seed);
}

class LakeFileLayer : public ::testing::Test {
protected:
    DeviceRoot m_dev;
    Heap m_heap{4 << 20};

    void SetUp() override
    {
        InitReadBuffer(1);
        db_ResetStats();
    }

    // A file of size pattern bytes at device path; seed tells files apart.
    void Write(const std::string& path, uint32_t size, uint8_t seed = 1)
    {
        const std::string host = m_dev.Host(path);
        for (size_t i = 1; i < host.size(); i++)
            if (host[i] == '/')
                mkdir(host.substr(0, i).c_str(), 0755);
        FILE* f = fopen(host.c_str(), "wb");
        ASSERT_NE(f, nullptr) << host;
        for (uint32_t a = 0; a < size; a++)
            fputc(PatternByte(a, seed), f);
        fclose(f);
    }

    // Reads length bytes at offset through the layer; the bytes, or empty.
    static std::vector<uint8_t> ReadAt(FILE* f, long offset, int length, int site = 3)
    {
        std::vector<uint8_t> out((size_t)length);
        EXPECT_EQ(db_fseek(f, offset, SEEK_SET), 0);
        const int n = db_fread(out.data(), site, length, f);
        out.resize(n > 0 ? (size_t)n : 0);
        return out;
    }

    static std::vector<uint8_t> Expected(uint32_t offset, uint32_t length, uint8_t seed = 1)
    {
        std::vector<uint8_t> v(length);
        for (uint32_t i = 0; i < length; i++)
            v[i] = PatternByte(offset + i, seed);
        return v;
    }
};

// The cache matches on key, offset and length, not on content. After the file is rewritten with
// seed 9, the 200/100 read still returns seed 1 bytes, and actualRead stays at 100. The 50-byte
// read misses and sees the new bytes. totread counts the cached bytes too: 100 + 100 + 50 = 250.
TEST_F(LakeFileLayer, RepeatedReadsAcrossCloseAndReopenHitTheCache)
{
    const char path[] = "/c/Shoalbk/mn11A.bin";
    Write(path, 5000);
    FILE* f = db_fopen2(path);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ReadAt(f, 200, 100), Expected(200, 100));
    EXPECT_EQ(db_fclose(f), 0);
    // The medium changes; the second read still comes from memory.
    Write(path, 5000, 9);
    f = db_fopen2(path);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ReadAt(f, 200, 100), Expected(200, 100));
    EXPECT_EQ(db_stats.actualRead, 100);
    // A different length is a different read.
    EXPECT_EQ(ReadAt(f, 200, 50), Expected(200, 50, 9));
    db_fclose(f);

    EXPECT_EQ(db_stats.actualRead, 150);
    EXPECT_EQ(db_stats.numreads, 3);
    EXPECT_EQ(db_stats.readloc[3], 3);
    EXPECT_EQ(db_stats.totread, 250);
    EXPECT_EQ(db_stats.filecnt[0], 250);
    EXPECT_EQ(db_stats.numopen, 2);
    EXPECT_EQ(db_stats.nOpenFiles, 0);
    EXPECT_EQ(db_stats.openFile[0], '\0');
}

TEST_F(LakeFileLayer, NameKeys)
{
    // The key is the last separator and the name after it, lower-cased, without its last
    // extension, and cut to eight characters, as in "/averylon". A name with no dot keeps its full
    // length. In the mixed path the key starts at the backslash, so the slash after it stays in
    // the key.
    const std::pair<const char*, const char*> cases[] = {
        {"/a/Shoalbk/mn11A.bin", "/mn11a"},
        {"c:\\card\\MN11A.BIN", "\\mn11a"},
        {"/a/b.c/name", "/name"},
        {"/a/averylongname.bin", "/averylon"},
        {"/a/x.tar.gz", "/x.tar"},
        {"noext", "noext"},
        {"a\\b/c.bin", "\\b/c"},
    };
    for (auto [path, key] : cases) {
        char k[DB_KEY_LENGTH];
        db_MakeKey(path, k);
        EXPECT_STREQ(k, key) << path;
    }
}

// Both names give the key "/mn11a", so the second open reuses entry 0 and its cached bytes from
// the first file.
TEST_F(LakeFileLayer, NamesDifferingInCaseShareAnEntry)
{
    Write("/c/Shoalbk/MN11A.bin", 1000, 1);
    Write("/c/Shoalbk/mn11a.bin", 1000, 5);
    FILE* f = db_fopen2("/c/Shoalbk/MN11A.bin");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ReadAt(f, 0, 100), Expected(0, 100, 1));
    db_fclose(f);
    f = db_fopen2("/c/Shoalbk/mn11a.bin");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(db_cache.NumOpenedFiles, 1);
    EXPECT_EQ(db_cache.CurrentOpenFile, 0);
    // One key: the first file's bytes answer.
    EXPECT_EQ(ReadAt(f, 0, 100), Expected(0, 100, 1));
    db_fclose(f);
}

// After 32 keys the table is full. The 33rd open clears it and starts again at entry 0, with an
// empty buffer.
TEST_F(LakeFileLayer, TheThirtyThirdKeyRestartsTheTable)
{
    for (int i = 0; i < 33; i++)
        Write("/c/Shoalbk/f" + std::to_string(i) + ".bin", 300, (uint8_t)i);
    for (int i = 0; i < 32; i++) {
        FILE* f = db_fopen2(("/c/Shoalbk/f" + std::to_string(i) + ".bin").c_str());
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(db_cache.CurrentOpenFile, i);
        EXPECT_EQ(ReadAt(f, 0, 10), Expected(0, 10, (uint8_t)i));
        db_fclose(f);
    }
    EXPECT_EQ(db_cache.NumOpenedFiles, 32);
    EXPECT_EQ(db_cache.nInBuffer, 32);
    FILE* f = db_fopen2("/c/Shoalbk/f32.bin");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(db_cache.NumOpenedFiles, 1);
    EXPECT_EQ(db_cache.CurrentOpenFile, 0);
    EXPECT_EQ(db_cache.nInBuffer, 0);
    EXPECT_EQ(ReadAt(f, 0, 10), Expected(0, 10, 32));
    db_fclose(f);
}

// With a 256-byte buffer, ten 60-byte reads in a row overflow it. The reads still continue at 60 *
// i, so the flush kept the file position.
TEST_F(LakeFileLayer, AFlushInARunKeepsThePosition)
{
    db_SetReadBufferSize(256);
    Write("/c/Shoalbk/other.bin", 300, 3);
    Write("/c/Shoalbk/run.bin", 1000);
    FILE* f = db_fopen2("/c/Shoalbk/other.bin");
    ReadAt(f, 0, 20);
    db_fclose(f);
    f = db_fopen2("/c/Shoalbk/run.bin");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(db_cache.CurrentOpenFile, 1);
    ASSERT_EQ(db_fseek(f, 0, SEEK_SET), 0);
    for (int i = 0; i < 10; i++) {
        std::vector<uint8_t> b(60);
        ASSERT_EQ(db_fread(b.data(), 4, 60, f), 60) << i;
        EXPECT_EQ(b, Expected(60 * i, 60)) << i;
    }
    // The flush kept the file in use alone, as entry 0.
    EXPECT_EQ(db_cache.NumOpenedFiles, 1);
    EXPECT_EQ(db_cache.CurrentOpenFile, 0);
    EXPECT_STREQ(db_cache.OpenedFiles[0], "/run");
    EXPECT_LT(db_cache.ReadBufferLength, 256);
    db_fclose(f);
    InitReadBuffer(1);
    db_SetReadBufferSize(DB_DEFAULT_READ_BUFFER);
}

// Reads of 1000 bytes, and of 256 (the buffer size itself), go straight to the file and are not
// kept. FilePos ends at 100 + 1000 = 1100 after the long read. Only the 100-byte read is kept, so
// its repeat reads nothing new: actualRead is 100 + 1000 + 256.
TEST_F(LakeFileLayer, ReadsLongerThanTheCacheGoPastIt)
{
    db_SetReadBufferSize(256);
    Write("/c/Shoalbk/big.bin", 3000);
    FILE* f = db_fopen2("/c/Shoalbk/big.bin");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ReadAt(f, 10, 100), Expected(10, 100));
    EXPECT_EQ(ReadAt(f, 100, 1000), Expected(100, 1000));
    EXPECT_EQ(db_cache.FilePos[db_cache.CurrentOpenFile], 1100);
    EXPECT_EQ(ReadAt(f, 200, 256), Expected(200, 256));
    // The small read is still cached; the long ones were not kept.
    EXPECT_EQ(db_cache.nInBuffer, 1);
    EXPECT_EQ(db_cache.ReadBufferLength, 100);
    EXPECT_EQ(ReadAt(f, 10, 100), Expected(10, 100));
    EXPECT_EQ(db_stats.actualRead, 100 + 1000 + 256);
    db_fclose(f);
    InitReadBuffer(1);
    db_SetReadBufferSize(DB_DEFAULT_READ_BUFFER);
}

// With a size of 0 there is no buffer and no current entry, so each read goes to the file: the
// rewrite with seed 7 is seen, and each read costs one seek.
TEST_F(LakeFileLayer, ReadbufZeroSendsEveryReadToTheCard)
{
    db_SetReadBufferSize(0);
    const char path[] = "/c/Shoalbk/mn11A.bin";
    Write(path, 500);
    FILE* f = db_fopen2(path);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(db_cache.pReadBuffer, nullptr);
    EXPECT_EQ(db_cache.CurrentOpenFile, -1);
    EXPECT_EQ(ReadAt(f, 40, 100), Expected(40, 100));
    db_fclose(f);
    Write(path, 500, 7);
    f = db_fopen2(path);
    EXPECT_EQ(ReadAt(f, 40, 100), Expected(40, 100, 7));
    db_fclose(f);
    EXPECT_EQ(db_stats.numseek, 2);
    InitReadBuffer(1);
    db_SetReadBufferSize(DB_DEFAULT_READ_BUFFER);
}

// On a buffered file a seek changes only FilePos. SEEK_END + 10 gives 1244, past the length, and
// SEEK_CUR + 99 then leaves it at 1244. From 1230, a 10-byte read returns the 4 bytes that are
// left, and no seek reaches the file.
TEST_F(LakeFileLayer, SeeksOnABufferedFileMoveOnlyItsPosition)
{
    Write("/c/Shoalbk/s.bin", 1234);
    FILE* f = db_fopen2("/c/Shoalbk/s.bin");
    ASSERT_NE(f, nullptr);
    const int e = db_cache.CurrentOpenFile;
    EXPECT_EQ(db_cache.FileLength[e], 1234);
    EXPECT_EQ(db_fseek(f, 10, SEEK_END), 0);
    EXPECT_EQ(db_cache.FilePos[e], 1244);
    EXPECT_EQ(db_fseek(f, 99, SEEK_CUR), 0);
    EXPECT_EQ(db_cache.FilePos[e], 1244);
    EXPECT_EQ(db_fseek(f, -4, SEEK_END), 0);
    std::vector<uint8_t> b(10);
    EXPECT_EQ(db_fread(b.data(), 5, 10, f), 4);
    b.resize(4);
    EXPECT_EQ(b, Expected(1230, 4));
    // Past the end nothing is read, and nothing is kept.
    const int kept = db_cache.nInBuffer;
    EXPECT_EQ(db_fseek(f, 10, SEEK_END), 0);
    EXPECT_LE(db_fread(b.data(), 5, 4, f), 0);
    EXPECT_EQ(db_cache.nInBuffer, kept);
    EXPECT_EQ(db_stats.numseek, 0);
    db_fclose(f);
}

// A failed open still counts in numopen, and it leaves FilePos[0] and CurrentOpenFile at -1;
// closing a null file gives EOF.
TEST_F(LakeFileLayer, MissingFilesAndAShortHeap)
{
    EXPECT_EQ(db_fopen2("/c/Shoalbk/none.bin"), nullptr);
    EXPECT_EQ(db_cache.FilePos[0], -1);
    EXPECT_EQ(db_cache.CurrentOpenFile, -1);
    EXPECT_EQ(db_stats.numopen, 1);
    EXPECT_EQ(db_stats.nOpenFiles, 0);
    EXPECT_EQ(db_fopen("/c/Shoalbk/none.bin", "rb"), nullptr);
    EXPECT_EQ(db_fclose(nullptr), EOF);
}

// A link to a folder and a link to a file under /mnt/mmc0 are refused by all three open calls,
// while the real path opens. stdout is captured so their messages stay out of the test output.
TEST_F(LakeFileLayer, FilesBehindLinksOnTheCardAreNotRead)
{
    Write("/outside/Shoalbk/setup.bin", 64);
    Write("/mnt/mmc0/Lake1/x.bin", 1);
    ASSERT_EQ(0, symlink(m_dev.Host("/outside/Shoalbk").c_str(), m_dev.Host("/mnt/mmc0/Shoalbk").c_str()));
    ASSERT_EQ(0, symlink(m_dev.Host("/outside/Shoalbk/setup.bin").c_str(), m_dev.Host("/mnt/mmc0/Lake1/setup.bin").c_str()));
    testing::internal::CaptureStdout();
    EXPECT_EQ(cl_fopen("/mnt/mmc0/Shoalbk/setup.bin", "rb"), nullptr);
    EXPECT_EQ(db_fopen("/mnt/mmc0/Lake1/setup.bin", "rb"), nullptr);
    EXPECT_EQ(db_fopen2("/mnt/mmc0/Shoalbk/setup.bin"), nullptr);
    testing::internal::GetCapturedStdout();
    FILE* f = cl_fopen("/outside/Shoalbk/setup.bin", "rb");
    ASSERT_NE(f, nullptr);
    fclose(f);
}

// A 64 KiB heap cannot hold the default buffer, so the size drops to 0 and the memory taken for
// the index is given back. Reads still work, and the next InitReadBuffer(1) tries the configured
// size again.
TEST(LakeFileLayerHeap, BufferingIsOffWhenTheHeapRefusesIt)
{
    DeviceRoot dev;
    Heap heap(64 << 10);
    InitReadBuffer(1);
    const unsigned free = ClFreeMemorySize();
    const std::string host = dev.Host("/t.bin");
    FILE* w = fopen(host.c_str(), "wb");
    fputs("0123456789", w);
    fclose(w);
    FILE* f = db_fopen2("/t.bin");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(db_GetReadBufferSize(), 0);
    EXPECT_EQ(ClFreeMemorySize(), free); // the index taken first is given back
    char b[4] = {};
    EXPECT_EQ(db_fseek(f, 3, SEEK_SET), 0);
    EXPECT_EQ(db_fread(b, 1, 3, f), 3);
    EXPECT_STREQ(b, "345");
    db_fclose(f);
    // The next card tries again with the configured size.
    InitReadBuffer(1);
    EXPECT_EQ(db_GetReadBufferSize(), DB_DEFAULT_READ_BUFFER);
}

TEST_F(LakeFileLayer, SignedValuesAndPlainReads)
{
    const std::string host = m_dev.Host("/v.bin");
    FILE* w = fopen(host.c_str(), "wb");
    const uint8_t bytes[] = {0xFE, 0xFF, 0x00, 0x00, 0x00, 0x80, 0x2A, 0x00, 0x01};
    fwrite(bytes, 1, sizeof bytes, w);
    fclose(w);
    for (bool buffered : {true, false}) {
        FILE* f = buffered ? db_fopen2("/v.bin") : db_fopen("/v.bin", "rb");
        ASSERT_NE(f, nullptr);
        // The values are read in sequence from the start of the file; a 32-bit read with only one
        // byte left gives 0.
        EXPECT_EQ(cl_freadS16(f), -2);
        EXPECT_EQ(cl_freadS32(f), INT32_MIN);
        EXPECT_EQ(cl_freadS16(f), 42);
        EXPECT_EQ(cl_freadS32(f), 0); // one byte left
        db_fseek(f, 0, SEEK_SET);
        char b[2];
        EXPECT_EQ(db_fread2(b, 1, 2, f, buffered), 1);
        EXPECT_EQ(db_fread2(b, 1, 0, f, buffered), 0);
        db_fclose(f);
    }
    EXPECT_EQ(db_stats.readloc[1], 2 * 4 + 2);
}

// With Dbug at 0, GetClockTicks gives 0; with Dbug at 1 it follows the manual clock.
TEST_F(LakeFileLayer, ClockAndFileTimes)
{
    L_CLOCK_UseManualClock(TRUE);
    Dbug = 0;
    EXPECT_EQ(GetClockTicks(), 0u);
    Dbug = 1;
    const uint32_t t0 = GetClockTicks();
    L_CLOCK_Advance(25);
    EXPECT_EQ(GetClockTicks() - t0, 25u);
    Dbug = 0;
    L_CLOCK_UseManualClock(FALSE);

    db_cache.NumOpenedFiles = 5;
    const int times[] = {3, 7, 7, 0, 5};
    for (int i = 0; i < 5; i++)
        db_stats.filetim[i] = times[i];
    // ord lists entries by filetim from high to low, ties in index order. The times 3,7,7,0,5 give
    // 1, 2 (both 7), 4 (5), 0 (3), 3 (0). Slots past NumOpenedFiles hold 5, the entry count.
    SortFileTimes();
    const int ord[8] = {1, 2, 4, 0, 3, 5, 5, 5};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(db_stats.ord[i], ord[i]) << i;
    db_ResetStats();
    EXPECT_EQ(db_stats.filetim[1], 0);
}

} // namespace
