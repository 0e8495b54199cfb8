// The eight pools behind H_MEMORY_pvMalloc: a request takes the smallest
// pool that fits, overflows into larger ones, and waits when all are empty.
#include "kernel/h_memory.h"

#include <sanitizer/asan_interface.h>
#include <string.h>

#include <atomic>
#include <mutex>

#include "kernel/l_log.h"
#include "kernel/l_mem.h"

namespace {

// The header in front of every block: the map number, padded so the caller's
// part stays aligned for any type.
constexpr U32 HDR = 16;
constexpr U32 NPOOLS = H_MEMORY_POOLS;

struct MAP_CONFIG {
    U32 usable;
    U32 partition_count;
};
constexpr MAP_CONFIG s_partitionConfig[NPOOLS] = {
    {60, 4050}, {340, 1500}, {1024, 120}, {4096, 600}, {8796, 250}, {16384, 15}, {131076, 10}, {819896, 8},
};

constexpr U32 blockSize(U32 usable) { return (usable + HDR + 15) / 16 * 16; }

constexpr size_t areaSize()
{
    size_t total = 0;
    for (const MAP_CONFIG& c : s_partitionConfig)
        total += (size_t)blockSize(c.usable) * c.partition_count;
    return total;
}

alignas(16) U8 s_partitionData[areaSize()];

struct MAP_LIST {
    U32 partition_size; // usable bytes
    MAP map;
};
MAP_LIST s_partitions[NPOOLS];
U32 s_npartitions = 0;
std::once_flag s_initOnce;
std::atomic<bool> s_bInitialized{false};

void createPools()
{
    MEM_Init();
    U8* body = s_partitionData;
    for (const MAP_CONFIG& c : s_partitionConfig) {
        U32 size = blockSize(c.usable);
        MAP m = L_MEM_Create(body, size, c.partition_count);
        body += (size_t)size * c.partition_count;
        if (m < 0) {
            log_me("H_MEMORY: pool of %d bytes not created (%d)", (int)c.usable, m);
            continue;
        }
        s_partitions[s_npartitions++] = MAP_LIST{c.usable, m};
    }
    // Under the address sanitizer a block is readable only while it is
    // taken, so a pointer kept past its free is caught where it is used.
    ASAN_POISON_MEMORY_REGION(s_partitionData, sizeof s_partitionData);
    // Already in ascending size order.
    s_bInitialized.store(true, std::memory_order_release);
}

void ensurePools()
{
    if (!s_bInitialized.load(std::memory_order_acquire))
        std::call_once(s_initOnce, createPools);
}

[[noreturn]] void tooLarge()
{
    ERROR_error(__FILE__, __LINE__, "Requesting a partition that is too large");
    U_RESET_vReset(FALSE, FALSE);
}

// The smallest pool that fits n bytes; fatal when none does.
U32 fittingPool(U64 n)
{
    for (U32 i = 0; i < s_npartitions; i++)
        if (s_partitions[i].partition_size >= n)
            return i;
    tooLarge();
}

void* finish(void* block, MAP m, U32 usable)
{
    U8* b = (U8*)block;
    ASAN_UNPOISON_MEMORY_REGION(b, blockSize(usable));
    U64 words[2] = {(U64)(U32)m, 0};
    memcpy(b, words, HDR);
    return b + HDR;
}

void* allocate(U64 n, bool wait)
{
    ensurePools();
    U32 first = fittingPool(n);
    for (U32 i = first; i < s_npartitions; i++) {
        void* b = L_MEM_Allocate(s_partitions[i].map);
        if (b)
            return finish(b, s_partitions[i].map, s_partitions[i].partition_size);
    }
    if (!wait)
        return nullptr;
    void* b = L_MEM_AllocateWait(s_partitions[first].map);
    return b ? finish(b, s_partitions[first].map, s_partitions[first].partition_size) : nullptr;
}

bool isPoolBlock(const void* p)
{
    uintptr_t a = (uintptr_t)p;
    uintptr_t base = (uintptr_t)s_partitionData;
    return a >= base + HDR && a < base + sizeof s_partitionData;
}

// The pool index a block came from, or -1 when p is not a pool block.
int poolOf(const void* p)
{
    if (!p || !isPoolBlock(p))
        return -1;
    MAP m;
    memcpy(&m, (const U8*)p - HDR, sizeof m);
    for (U32 i = 0; i < s_npartitions; i++)
        if (s_partitions[i].map == m)
            return (int)i;
    return -1;
}

} // namespace

void* H_MEMORY_pvMalloc(U32 size) { return allocate(size, true); }

void* H_MEMORY_pvMallocNoWait(U32 size) { return allocate(size, false); }

void* H_MEMORY_pvCalloc(U32 count, U32 size)
{
    // The product is checked in 64 bits so a wrap cannot yield a small block.
    U64 n = (U64)count * size;
    void* p = allocate(n, true);
    if (p)
        memset(p, 0, (size_t)n);
    return p;
}

void* H_MEMORY_pvRealloc(void* p, U32 size)
{
    if (!p)
        return H_MEMORY_pvMalloc(size);
    ensurePools();
    int old = poolOf(p);
    if (old < 0) {
        log_me("H_MEMORY_pvRealloc: %p is not a pool block", p);
        return nullptr;
    }
    U32 want = fittingPool(size);
    if ((int)want == old)
        return p;
    void* q = H_MEMORY_pvMalloc(size);
    int now = poolOf(q);
    U32 n = s_partitions[old].partition_size;
    if (now >= 0 && s_partitions[now].partition_size < n)
        n = s_partitions[now].partition_size;
    memcpy(q, p, n);
    H_MEMORY_vFree(p);
    return q;
}

void H_MEMORY_vFree(void* p)
{
    if (!p || !isPoolBlock(p)) {
        if (p)
            log_me("H_MEMORY_vFree: %p is not a pool block", p);
        return;
    }
    int pool = poolOf(p);
    if (pool >= 0)
        ASAN_POISON_MEMORY_REGION(p, blockSize(s_partitions[pool].partition_size) - HDR);
    MAP m;
    memcpy(&m, (U8*)p - HDR, sizeof m);
    L_MEM_Free(m, (U8*)p - HDR);
}

void H_MEMORY_vDumpMail(RTXCMSG* msg)
{
    if (msg && !L_MBOX_bAnswer(msg))
        H_MEMORY_vFree(msg);
}

U32 H_MEMORY_u32UsableSize(const void* p)
{
    ensurePools();
    int pool = poolOf(p);
    return pool < 0 ? 0 : s_partitions[pool].partition_size;
}

U32 H_MEMORY_u32FreeBlocks(U32 pool)
{
    ensurePools();
    if (pool >= s_npartitions)
        return 0;
    const S32 n = L_MEM_GetFreeCount(s_partitions[pool].map);
    return n > 0 ? (U32)n : 0;
}

U32 H_MEMORY_u32LargestBlock(void) { return s_partitionConfig[NPOOLS - 1].usable; }

char* U_UTILS_strdup(const char* text)
{
    if (!text)
        return nullptr;
    size_t n = strlen(text) + 1;
    char* copy = (char*)H_MEMORY_pvMalloc((U32)n);
    memcpy(copy, text, n);
    return copy;
}
