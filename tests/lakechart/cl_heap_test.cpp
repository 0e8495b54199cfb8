/*
 * Tests a fixed-buffer allocator that splits a caller's buffer into 8-byte units, with a one-unit
 * header on each block, through the global state g_clHeap and the support helpers Heap and
 * FreeList. ClSetHeap must come first and ClReleaseHeap hands the buffer back. Between them,
 * cl_malloc carves blocks from the top of a free block and cl_free merges freed blocks with free
 * neighbours. The free list is compared as {start unit, size in units} pairs. All tests share
 * g_clHeap, so each one sets and releases its own heap, and the death test checks that misuse ends
 * the process with a record in its fatal log.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "lakechart/cl_heap.h"
#include "lakechart_support.h"

using lake_test::FreeBlock;
using lake_test::FreeList;
using lake_test::Heap;

namespace {

TEST(LakeHeap, SetHeapSizes)
{
    // Each case gives a buffer size in bytes, the expected return, the heap size in units (bytes /
    // 8, rounded down) and the free bytes, which leave out one header unit: 1000003 bytes gives
    // 125000 units and (125000 - 1) * 8 = 999992 free bytes; 15 bytes, under two units, is
    // refused.
    struct Case {
        unsigned bytes;
        int result;
        uint32_t units;
        unsigned freeBytes;
    } cases[] = {
        {15, 0, 0, 0},
        {16, 1, 2, 8},
        {17, 1, 2, 8},
        {1000003, 1, 125000, 999992},
    };
    for (const Case& c : cases) {
        // One word more than bytes / 8 so that even the 15-byte case is backed by real, 8-byte
        // aligned storage.
        std::vector<uint64_t> buf(c.bytes / 8 + 1);
        EXPECT_EQ(ClSetHeap(buf.data(), c.bytes), c.result) << c.bytes;
        EXPECT_EQ(g_clHeap.heapSize, c.units) << c.bytes;
        EXPECT_EQ(ClFreeMemorySize(), c.freeBytes) << c.bytes;
        void* back = nullptr;
        // Released after every case so the next ClSetHeap is not refused as a second heap; the out
        // parameter receives the buffer, or nullptr when no heap was set.
        ClReleaseHeap(&back);
        EXPECT_EQ(back, c.result ? buf.data() : nullptr);
    }
}

TEST(LakeHeap, RefusesNullBufferAndASecondHeap)
{
    uint64_t a[4], b[4];
    EXPECT_EQ(ClSetHeap(nullptr, 1000), 0);
    ASSERT_EQ(ClSetHeap(a, sizeof a), 1);
    // A second heap is refused while one is set, and heapStart stays on the first buffer.
    EXPECT_EQ(ClSetHeap(b, sizeof b), 0);
    EXPECT_EQ(g_clHeap.heapStart, (const unsigned char*)a);
    void* back = nullptr;
    EXPECT_EQ(ClReleaseHeap(&back), 1);
    EXPECT_EQ(back, a);
    // Released, another buffer can be set.
    ASSERT_EQ(ClSetHeap(b, sizeof b), 1);
    EXPECT_NE(cl_malloc(8), nullptr);
    ClReleaseHeap(&back);
    EXPECT_EQ(back, b);
    // With no heap set, the free size reads 0.
    EXPECT_EQ(ClFreeMemorySize(), 0u);
}

TEST(LakeHeap, RequestsTakeWholeUnitsAndAHeader)
{
    // (bytes asked, units taken); 0 bytes counts as 1.
    const std::pair<unsigned, unsigned> cases[] = {{0, 2}, {1, 2}, {8, 2}, {9, 3}, {16, 3}, {17, 4}, {1000, 126}};
    // Units taken are ceil(bytes / 8) plus one header unit, with 0 counting as 1: 9 bytes gives 2
    // + 1 = 3 and 1000 gives 125 + 1 = 126; unNumAllocUnits counts the same units.
    for (auto [bytes, units] : cases) {
        Heap h(4096);
        const unsigned before = ClFreeMemorySize();
        void* p = cl_malloc(bytes);
        ASSERT_NE(p, nullptr) << bytes;
        EXPECT_EQ((uintptr_t)p % 8, 0u);
        EXPECT_EQ(before - ClFreeMemorySize(), units * 8) << bytes;
        EXPECT_EQ(g_clHeap.unNumAllocUnits, units);
        memset(p, 0xA5, bytes); // the block is the caller's to write
        cl_free(p);
        EXPECT_EQ(ClFreeMemorySize(), before);
    }
}

TEST(LakeHeap, FreeingInEitherOrderLeavesOneBlock)
{
    for (bool firstFirst : {true, false}) {
        Heap h(1024);
        const std::vector<FreeBlock> whole = FreeList();
        // 1024 bytes start as one free block of all 128 units at unit 0.
        ASSERT_EQ(whole, (std::vector<FreeBlock>{{0, 128}}));
        void* a = cl_malloc(100);
        void* b = cl_malloc(200);
        void* c = cl_malloc(40);
        ASSERT_TRUE(a && b && c);
        cl_free(c);
        cl_free(firstFirst ? a : b);
        cl_free(firstFirst ? b : a);
        EXPECT_EQ(FreeList(), whole) << firstFirst;
        EXPECT_EQ(g_clHeap.unNumAllocUnits, 0u);
    }
}

TEST(LakeHeap, CarvesFromTheTopAndMergesNeighbours)
{
    Heap h(800); // 100 units
    char* a = (char*)cl_malloc(8);  // units 98..99
    char* b = (char*)cl_malloc(8);  // 96..97
    char* c = (char*)cl_malloc(8);  // 94..95
    // Each 8-byte request takes two units, header and data, so successive pointers step down by 16
    // bytes.
    EXPECT_EQ(a - b, 16);
    EXPECT_EQ(b - c, 16);
    cl_free(b); // a hole between two blocks in use
    EXPECT_EQ(FreeList(), (std::vector<FreeBlock>{{0, 94}, {96, 2}}));
    cl_free(a); // merges with the hole before it
    EXPECT_EQ(FreeList(), (std::vector<FreeBlock>{{0, 94}, {96, 4}}));
    cl_free(c); // merges on both sides
    EXPECT_EQ(FreeList(), (std::vector<FreeBlock>{{0, 100}}));
}

TEST(LakeHeap, ExhaustionReturnsNullAndTheHeapGoesOn)
{
    Heap h(1024); // 128 units
    // 127 * 8 + 1 bytes needs 128 + 1 = 129 units, more than the heap's 128; cl_chkmalloc applies
    // the same size test but keeps no block, since 500 bytes can still be taken afterwards.
    EXPECT_EQ(cl_malloc(127 * 8 + 1), nullptr); // more than the whole heap
    EXPECT_EQ(cl_chkmalloc(127 * 8 + 1), 0);
    EXPECT_EQ(cl_chkmalloc(127 * 8), 1);
    void* a = cl_malloc(500);
    ASSERT_NE(a, nullptr);
    // Fits the heap's size but no free block: refused, nothing changed.
    const std::vector<FreeBlock> before = FreeList();
    const uint32_t used = g_clHeap.unNumAllocUnits;
    // 500 bytes took 64 units, leaving a 64-unit free block, short of the 76 that 600 bytes needs;
    // 400 bytes needs 51 and still fits.
    EXPECT_EQ(cl_malloc(600), nullptr);
    EXPECT_EQ(FreeList(), before);
    EXPECT_EQ(g_clHeap.unNumAllocUnits, used);
    EXPECT_NE(cl_malloc(400), nullptr);
    cl_free(a);
    EXPECT_NE(cl_malloc(500), nullptr);
}

TEST(LakeHeap, NullAndDoubleFreesChangeNothing)
{
    Heap h(1024);
    void* a = cl_malloc(16);
    void* b = cl_malloc(16);
    void* c = cl_malloc(16);
    cl_free(nullptr);
    cl_free(b);
    const std::vector<FreeBlock> list = FreeList();
    const uint32_t used = g_clHeap.unNumAllocUnits;
    // b again: the free block itself, and a block merged into its neighbour since.
    cl_free(b);
    EXPECT_EQ(FreeList(), list);
    EXPECT_EQ(g_clHeap.unNumAllocUnits, used);
    cl_free(a);
    const std::vector<FreeBlock> merged = FreeList();
    // a sat above b's hole and was merged into it, so its pointer no longer starts a free block
    // and freeing it again changes nothing.
    cl_free(a);
    EXPECT_EQ(FreeList(), merged);
    // Only a's 3 units (16 bytes as 2 units plus a header) leave the count; the repeated frees
    // subtract nothing.
    EXPECT_EQ(g_clHeap.unNumAllocUnits, used - 3);
    cl_free(c);
    EXPECT_EQ(FreeList(), (std::vector<FreeBlock>{{0, 128}}));
    EXPECT_EQ(g_clHeap.unNumAllocUnits, 0u);
}

TEST(LakeHeap, FreeingTheSearchStartLeavesTheListAlone)
{
    Heap h(1024);
    void* a = cl_malloc(16);
    void* b = cl_malloc(16);
    cl_free(a);
    (void)b;
    // The roving start now sits on the freed block; freeing it again is a no-op.
    const uint32_t start = g_clHeap.freep;
    ASSERT_NE(start, CL_HEAP_BASE);
    const std::vector<FreeBlock> list = FreeList();
    // heap + start + 1 is the data pointer of the block at freep, one unit past its header.
    cl_free(g_clHeap.heap + start + 1);
    EXPECT_EQ(FreeList(), list);
}

TEST(LakeHeap, HighWaterMarkSurvivesARelease)
{
    g_clHeap.ulMaxUnitsAllocated = 0; // earlier tests' heaps may have raised it past this heap's size
    const uint32_t before = g_clHeap.ulMaxUnitsAllocated;
    {
        // Here before is 0, so the heap is 64 units and the 80-byte request takes 10 + 1 = 11
        // units, the mark checked after the scope has released the heap.
        Heap h((before + 64) * 8);
        void* p = cl_malloc((before + 10) * 8);
        ASSERT_NE(p, nullptr);
        cl_free(p);
    }
    EXPECT_EQ(g_clHeap.ulMaxUnitsAllocated, before + 11);
}

TEST(LakeHeap, DumpListsTheFreeBlocks)
{
    lake_test::RunPausesAtOnce();
    Heap h(1024);
    void* a = cl_malloc(8);
    void* b = cl_malloc(8);
    cl_free(a);
    (void)b;
    testing::internal::CaptureStdout();
    // a's 2 units at the top were freed above the still-used b, so the dump lists the 124-unit
    // block from unit 0 and a's 2-unit block, numbered from index 1, with sizes in units and
    // bytes.
    ClDumpFreeList();
    const std::string out = testing::internal::GetCapturedStdout();
    L_CLOCK_UseManualClock(FALSE);
    EXPECT_NE(out.find("Header Size: 8"), std::string::npos) << out;
    EXPECT_NE(out.find("Heap Size: 128 units\t1024 bytes"), std::string::npos) << out;
    EXPECT_NE(out.find("Index:1 \tStart:"), std::string::npos) << out;
    EXPECT_NE(out.find("\tsize:124 \tbytes:992 \tNext:"), std::string::npos) << out;
    EXPECT_NE(out.find("Index:2 \tStart:"), std::string::npos) << out;
    EXPECT_NE(out.find("\tsize:2 \tbytes:16 \tNext:"), std::string::npos) << out;
    EXPECT_EQ(out.find("Index:3"), std::string::npos) << out;
}

std::string ReadText(const std::string& path)
{
    std::ifstream f(path);
    // A file that cannot be opened yields an empty string, so a missing log makes the find below
    // fail.
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Misuse and real corruption still reset the unit, with the allocator's record.
TEST(LakeHeapDeathTest, MisuseAndCorruptionAreFatal)
{
    struct Case {
        const char* name;
        void (*run)();
        const char* record;
    } cases[] = {
        {"malloc without heap", [] { cl_malloc(8); }, "error: Heap ptr is NULL in ClMalloc at 574"},
        {"free without heap",
         [] {
             // x[1] is where a data pointer would sit behind a header in x[0].
             static uint64_t x[2];
             cl_free(&x[1]);
         },
         "error: Heap ptr is NULL in ClMalloc at 700"},
        {"link outside the buffer",
         [] {
             static uint64_t buf[16];
             ClSetHeap(buf, sizeof buf);
             void* p = cl_malloc(8);
             (void)p;
             // The free block's header overwritten: too small, linked outside.
             g_clHeap.heap[0].size = 1;
             g_clHeap.heap[0].next = 1000;
             cl_malloc(8);
         },
         "error: invalid ptr free list in ClMalloc at 633"},
        {"foreign pointer",
         [] {
             static uint64_t buf[16], other[4];
             ClSetHeap(buf, sizeof buf);
             cl_free(&other[1]);
         },
         "error: ptr outside heap in ClMalloc at 712"},
    };
    // The child writes its record under the application root it reads at start.
    const tsupport::TempTree made("lakeheap");
    const std::string& root = made.path;
    // Set in the parent so that each death-test child inherits it.
    setenv("TARROW_CWD", root.c_str(), 1);
    const std::string log = root + "/FATAL.LOG";
    for (const Case& c : cases) {
        // Removed before each case so the record found belongs to that case's child alone.
        unlink(log.c_str());
        EXPECT_EXIT(
            {
                lake_test::RunPausesAtOnce();
                // Silenced without a capture file: the child never ends a capture.
                (void)std::freopen("/dev/null", "w", stdout);
                void* b;
                ClReleaseHeap(&b);
                c.run();
            },
            ::testing::ExitedWithCode(10), "")
            << c.name;
        EXPECT_NE(ReadText(log).find(c.record), std::string::npos) << c.name << "\n" << ReadText(log);
    }
    unsetenv("TARROW_CWD");
}

} // namespace
