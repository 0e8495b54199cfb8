#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "k_support.h"
#include "kernel/h_memory.h"
#include "kernel/l_mem.h"
#include "support/t_support.h"

namespace {

constexpr U32 kUsable[] = {60, 340, 1024, 4096, 8796, 16384, 131076, 819896};

TEST(Memory, RequestTakesTheSmallestPoolThatFits)
{
    struct Case {
        U32 size;
        U32 usable;
    };
    const Case cases[] = {{0, 60}, {1, 60}, {60, 60}, {61, 340}, {340, 340}, {341, 1024}, {4097, 8796},
                          {16385, 131076}, {131077, 819896}, {819896, 819896}};
    for (const Case& c : cases) {
        void* p = H_MEMORY_pvMalloc(c.size);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(H_MEMORY_u32UsableSize(p), c.usable) << c.size;
        // Aligned for any type, and the whole usable part is writable.
        EXPECT_EQ((uintptr_t)p % alignof(max_align_t), 0u);
        memset(p, 0xA5, c.usable);
        H_MEMORY_vFree(p);
    }
}

// Takes every block of the pools from `first` up, without waiting.
std::vector<void*> Exhaust(U32 size)
{
    std::vector<void*> held;
    while (void* p = H_MEMORY_pvMallocNoWait(size))
        held.push_back(p);
    return held;
}

void FreeAll(std::vector<void*>& held)
{
    for (void* p : held)
        H_MEMORY_vFree(p);
    held.clear();
}

TEST(Memory, EmptyPoolOverflowsIntoTheNextLarger)
{
    std::vector<void*> pool1;
    while (true) {
        void* p = H_MEMORY_pvMallocNoWait(10);
        ASSERT_NE(p, nullptr);
        if (H_MEMORY_u32UsableSize(p) != 60) {
            EXPECT_EQ(H_MEMORY_u32UsableSize(p), 340u);
            H_MEMORY_vFree(p);
            break;
        }
        pool1.push_back(p);
    }
    EXPECT_EQ(pool1.size(), 4050u);
    FreeAll(pool1);
}

TEST(Memory, AllPoolsEmptyBlocksUntilABlockOfItsOwnPoolIsFreed)
{
    std::vector<void*> held = Exhaust(0);
    ASSERT_EQ(held.size(), 4050u + 1500 + 120 + 600 + 250 + 15 + 10 + 8);
    EXPECT_EQ(H_MEMORY_pvMallocNoWait(10), nullptr);

    void* pool1Block = held.front();
    std::atomic<void*> got{nullptr};
    std::thread waiter([&] { got = H_MEMORY_pvMalloc(10); });
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(got.load(), nullptr);

    H_MEMORY_vFree(pool1Block);
    waiter.join();
    EXPECT_EQ(got.load(), pool1Block);
    held.front() = got.load();
    FreeAll(held);
}

TEST(Memory, ReallocKeepsTheBlockWhileThePoolStaysTheSame)
{
    auto* p = (U8*)H_MEMORY_pvMalloc(50);
    for (int i = 0; i < 60; i++)
        p[i] = (U8)i;
    EXPECT_EQ(H_MEMORY_pvRealloc(p, 60), p);

    auto* q = (U8*)H_MEMORY_pvRealloc(p, 61);
    ASSERT_NE(q, p);
    EXPECT_EQ(H_MEMORY_u32UsableSize(q), 340u);
    for (int i = 0; i < 60; i++)
        ASSERT_EQ(q[i], (U8)i);

    // Shrinking into a smaller pool copies what the smaller pool holds.
    auto* r = (U8*)H_MEMORY_pvRealloc(q, 10);
    EXPECT_EQ(H_MEMORY_u32UsableSize(r), 60u);
    for (int i = 0; i < 60; i++)
        ASSERT_EQ(r[i], (U8)i);
    H_MEMORY_vFree(r);

    void* fresh = H_MEMORY_pvRealloc(nullptr, 100);
    EXPECT_EQ(H_MEMORY_u32UsableSize(fresh), 340u);
    H_MEMORY_vFree(fresh);
}

TEST(Memory, CallocZeroFills)
{
    auto* p = (U8*)H_MEMORY_pvMalloc(300);
    memset(p, 0xFF, 300);
    H_MEMORY_vFree(p);
    auto* z = (U8*)H_MEMORY_pvCalloc(30, 10);
    for (int i = 0; i < 300; i++)
        ASSERT_EQ(z[i], 0);
    H_MEMORY_vFree(z);
    char* s = U_UTILS_strdup("tarrow");
    EXPECT_STREQ(s, "tarrow");
    H_MEMORY_vFree(s);
}

// A pointer the pools did not hand out is left alone: its bytes stay, the
// log names it, and no pool block is given back for it (one inside a block
// held included).
TEST(Memory, ForeignPointersAreNotFreed)
{
    std::vector<U8> local(64, 0x5A);
    U8* heap = static_cast<U8*>(malloc(32));
    memset(heap, 0x6B, 32);
    U8* block = static_cast<U8*>(H_MEMORY_pvMalloc(100));
    const U32 usable = H_MEMORY_u32UsableSize(block);
    memset(block, 0x7C, usable);

    testing::internal::CaptureStdout();
    H_MEMORY_vFree(local.data());
    H_MEMORY_vFree(nullptr);
    H_MEMORY_vFree(heap);
    H_MEMORY_vFree(block + 16);
    const std::string log = testing::internal::GetCapturedStdout();

    for (void* p : {(void*)local.data(), (void*)heap}) {
        char line[64];
        snprintf(line, sizeof line, "H_MEMORY_vFree: %p is not a pool block", p);
        EXPECT_NE(log.find(line), std::string::npos) << log;
    }
    EXPECT_EQ(log.find("(nil)"), std::string::npos) << log;
    EXPECT_EQ(std::vector<U8>(local.begin(), local.end()), std::vector<U8>(64, 0x5A));
    EXPECT_EQ(std::vector<U8>(heap, heap + 32), std::vector<U8>(32, 0x6B));
    EXPECT_EQ(std::vector<U8>(block, block + usable), std::vector<U8>(usable, 0x7C));
    // The held block is still held: the pool hands out another one.
    void* next = H_MEMORY_pvMallocNoWait(100);
    EXPECT_NE(next, (void*)block);
    EXPECT_EQ(H_MEMORY_u32UsableSize(block), usable);
    H_MEMORY_vFree(next);
    H_MEMORY_vFree(block);
    free(heap);
}

TEST(MemoryDeathTest, RequestsNoPoolFitsAreFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child, started again, writes its record under a folder of its own: one of
    // this process's folder, which goes when the parent exits.
    const std::string root = tsupport::ProcessTempDir() + "kernel_fatal";
    mkdir(root.c_str(), 0700);
    setenv("TARROW_CWD", root.c_str(), 1);
    struct Case {
        const char* what;
        void (*call)();
    };
    const Case cases[] = {
        {"819897", [] { H_MEMORY_pvMalloc(819897); }},
        {"no wait", [] { H_MEMORY_pvMallocNoWait(0xFFFFFFFFu); }},
        {"realloc", [] { H_MEMORY_pvRealloc(H_MEMORY_pvMalloc(8), 819897); }},
        // count x size wraps to 16 in 32 bits
        {"calloc wrap", [] { H_MEMORY_pvCalloc(0x10001u, 0x10000u); }},
    };
    for (const Case& c : cases)
        EXPECT_EXIT(c.call(), ::testing::ExitedWithCode(10), "") << c.what;
}

TEST(Mem, MapErrors)
{
    H_MEMORY_vFree(H_MEMORY_pvMalloc(1)); // the pools take all eight map slots
    static U8 body[64 * 4];
    EXPECT_EQ(L_MEM_Create(nullptr, 64, 4), -lsMAP_INVALID);
    EXPECT_EQ(L_MEM_Create(body, 0, 4), -lsMAP_INVALID);
    EXPECT_EQ(L_MEM_Create(body, 64, 0), -lsMAP_INVALID);
    EXPECT_EQ(L_MEM_Create(body, 64, 4), -lsMAP_NONE_AVAIL);

    // Map 1 is the 60-byte pool: blocks of 80 bytes with the header.
    S32 size = L_MEM_GetBlockSize(1);
    ASSERT_GT(size, 60);
    auto* b = (U8*)L_MEM_Allocate(1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(L_MEM_Free(1, b + 1), -lsMAP_CROSSED);
    EXPECT_EQ(L_MEM_Free(1, body), -lsMAP_CROSSED);
    EXPECT_EQ(L_MEM_Free(2, b), -lsMAP_CROSSED);
    EXPECT_EQ(L_MEM_Free(1, b), 0);
    EXPECT_EQ(L_MEM_AllocateWaitTicks(1, 1), b);
    EXPECT_EQ(L_MEM_Free(1, b), 0);
}

} // namespace
