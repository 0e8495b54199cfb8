// Memory maps: numbered sets of equal blocks, each with an owner, handed
// out lowest index first.
#include "kernel/l_mem.h"

#include <errno.h>
#include <sched.h>
#include <stdlib.h>

#include <atomic>
#include <mutex>

#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "kernel/l_log.h"
#include "kernel/l_task.h"

namespace {

U32 NMAPS = 0; // static and run-time maps of the installed tables

// A short spin lock: the free-block search is a few instructions long and
// must not cost more than the C library's allocator.
class SpinLock {
public:
    // Test-and-test-and-set: the exchange is retried only once a relaxed read sees the flag clear,
    // and a waiter yields the CPU after every 64 spins, so the holder can run and release it.
    void lock()
    {
        for (int spins = 0; flag_.exchange(true, std::memory_order_acquire); spins++) {
            while (flag_.load(std::memory_order_relaxed)) {
                if (++spins > 64) {
                    sched_yield();
                    spins = 0;
                }
            }
        }
    }
    void unlock() { flag_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> flag_{false};
};

struct MAP_PARAM {
    U32 MParamBlockSize;
    U32 MParamBlockMax;
};

struct BLOCK_CTRL_INFO {
    TASK BlockOwner; // 0 = free
};

// A block is free exactly when its bit in freeBits is set; BlockOwner is only meaningful while the
// bit is clear. All of this is guarded by the spin lock, and MapMutex and MapCond serve only tasks
// that sleep until a block comes back.
struct MAP_INFO {
    MAP_PARAM MapParam{0, 0};
    BLOCK_CTRL_INFO* MapCtrlArray = nullptr;
    U8* MapBlockArray = nullptr;
    // Free blocks as set bits, so the lowest free index is a find-first-set.
    U64* freeBits = nullptr;
    U32 words = 0;
    U32 hint = 0; // no free bit below this word
    U64 reciprocal = 0; // ceil(2^64 / block size), for a division-free index
    U32 available = 0;
    SpinLock blocks;
    pthread_mutex_t MapMutex; // for waiters only
    pthread_cond_t MapCond;
    // Raised and lowered under MapMutex so that L_MEM_Free takes the mutex and signals only when a
    // task may be asleep on MapCond.
    std::atomic<int> waiters{0};
};

MAP_INFO* s_maps = nullptr; // [0] unused
// Stored with release after every field of the map is filled, and read with acquire in lookup, so
// a map number is accepted only once its map is complete.
std::atomic<U32> s_created{0}; // maps 1..s_created exist
std::mutex s_createLock;
std::once_flag s_initOnce;

// Initialises slots 1..NMAPS as they stand at the first call, so MEM_vInstall must come before any
// other map call.
void ensureInit()
{
    std::call_once(s_initOnce, [] {
        pthread_mutexattr_t ma;
        pthread_mutexattr_init(&ma);
        pthread_mutexattr_settype(&ma, PTHREAD_MUTEX_RECURSIVE);
        for (U32 m = 1; m <= NMAPS; m++) {
            pthread_mutex_init(&s_maps[m].MapMutex, &ma);
            L_CLOCK_InitCond(&s_maps[m].MapCond);
        }
        pthread_mutexattr_destroy(&ma);
    });
}

MAP_INFO* lookup(MAP m)
{
    if (m < 1 || (U32)m > s_created.load(std::memory_order_acquire))
        return nullptr;
    return &s_maps[m];
}

// Scans from hint and takes the lowest set bit. For example, word 1 holding 0b1000 gives bit 3,
// index 67, and bits & (bits - 1) clears just that bit. When nothing is free, hint moves to words,
// so later calls fail at once until a free lowers it.
void* allocate(MAP_INFO& r)
{
    r.blocks.lock();
    for (U32 w = r.hint; w < r.words; w++) {
        U64 bits = r.freeBits[w];
        if (bits == 0)
            continue;
        U32 bit = (U32)__builtin_ctzll(bits);
        r.freeBits[w] = bits & (bits - 1);
        r.hint = w;
        r.available--;
        U32 i = w * 64 + bit;
        r.MapCtrlArray[i].BlockOwner = L_TASK_GetCurrentID();
        r.blocks.unlock();
        return r.MapBlockArray + (size_t)i * r.MapParam.MParamBlockSize;
    }
    r.hint = r.words;
    r.blocks.unlock();
    return nullptr;
}

// The first try skips the mutex. The slow path counts itself as a waiter and retries while holding
// MapMutex, which it keeps until the condition wait releases it, so a free that lands between that
// retry and the wait still finds the waiter and its signal is not lost. A timeout gets one last
// try.
void* allocateWait(MAP m, const struct timespec* deadline)
{
    MAP_INFO* r = lookup(m);
    if (!r)
        return nullptr;
    void* p = allocate(*r);
    if (p)
        return p;
    bool stopped = false;
    pthread_mutex_lock(&r->MapMutex);
    r->waiters.fetch_add(1);
    for (;;) {
        p = allocate(*r);
        if (p)
            break;
        int rc = L_TASK_CondWait(&r->MapCond, &r->MapMutex, deadline);
        if (rc == ECANCELED) {
            stopped = true;
            break;
        }
        if (rc == ETIMEDOUT) {
            p = allocate(*r);
            break;
        }
    }
    r->waiters.fetch_sub(1);
    pthread_mutex_unlock(&r->MapMutex);
    // Leaves only after the mutex and the waiter count are given back.
    if (stopped)
        L_TASK_ExitIfStopped();
    return p;
}

} // namespace

void MEM_vInstall(U32 count)
{
    delete[] s_maps;
    s_maps = new MAP_INFO[count + 1];
    NMAPS = count;
}

void MEM_Init(void) { ensureInit(); }

// Maps take numbers 1, 2, … in creation order under s_createLock, up to the installed count. body
// stays the caller's storage of blockSize*blockCount bytes; only the owner and bit arrays are
// allocated here.
MAP L_MEM_Create(void* body, U32 blockSize, U32 blockCount)
{
    if (!body || blockSize == 0 || blockCount == 0)
        return -lsMAP_INVALID;
    ensureInit();
    std::lock_guard<std::mutex> g(s_createLock);
    U32 m = s_created.load() + 1;
    if (m > NMAPS)
        return -lsMAP_NONE_AVAIL;
    MAP_INFO& r = s_maps[m];
    U32 words = (blockCount + 63) / 64;
    r.MapCtrlArray = (BLOCK_CTRL_INFO*)calloc(blockCount, sizeof(BLOCK_CTRL_INFO));
    r.freeBits = (U64*)calloc(words, sizeof(U64));
    if (!r.MapCtrlArray || !r.freeBits) {
        free(r.MapCtrlArray);
        free(r.freeBits);
        r.MapCtrlArray = nullptr;
        r.freeBits = nullptr;
        return -lsMAP_NO_MEMORY;
    }
    // Only bits below blockCount are set. With 100 blocks there are 2 words and bits 64..99 of
    // word 1, so the tail of the last word is never handed out.
    for (U32 i = 0; i < blockCount; i++)
        r.freeBits[i / 64] |= 1ull << (i % 64);
    r.words = words;
    r.hint = 0;
    r.available = blockCount;
    r.MapBlockArray = (U8*)body;
    r.MapParam.MParamBlockSize = blockSize;
    r.MapParam.MParamBlockMax = blockCount;
    // For a block size of 1 this is 0, which sends L_MEM_Free to the plain division.
    r.reciprocal = blockSize > 1 ? ~0ull / blockSize + 1 : 0;
    s_created.store(m, std::memory_order_release);
    return (MAP)m;
}

void* L_MEM_Allocate(MAP m)
{
    MAP_INFO* r = lookup(m);
    return r ? allocate(*r) : nullptr;
}

void* L_MEM_AllocateWait(MAP m) { return allocateWait(m, nullptr); }

void* L_MEM_AllocateWaitTicks(MAP m, TICKS t)
{
    struct timespec deadline;
    L_CLOCK_PrepTimeoutTicks(&deadline, t);
    return allocateWait(m, &deadline);
}

void* L_MEM_AllocateWaitSeconds(MAP m, U32 s)
{
    struct timespec deadline;
    L_CLOCK_PrepTimeoutSeconds(&deadline, s);
    return allocateWait(m, &deadline);
}

ERC L_MEM_Free(MAP m, void* p)
{
    MAP_INFO* r = lookup(m);
    if (!r)
        return -lsMAP_INVALID;
    uintptr_t base = (uintptr_t)r->MapBlockArray;
    uintptr_t at = (uintptr_t)p;
    U32 size = r->MapParam.MParamBlockSize;
    // Rejects any pointer outside the map's blocks before an index is worked out.
    if (at < base || at >= base + (uintptr_t)size * r->MapParam.MParamBlockMax)
        return -lsMAP_CROSSED;
    U64 offset = at - base;
    // Exact for offsets below 2^32; larger maps divide.
    U64 i = (offset >> 32) == 0 && r->reciprocal ? (U64)(((unsigned __int128)offset * r->reciprocal) >> 64)
                                                  : offset / size;
    // Rejects a pointer into the middle of a block. With size 48, offset 100 gives index 2, and
    // 2*48 = 96 is not 100, so the result is -lsMAP_CROSSED.
    if (i * size != offset)
        return -lsMAP_CROSSED;
    r->blocks.lock();
    r->MapCtrlArray[i].BlockOwner = 0;
    U64 bit = 1ull << (i % 64);
    // A block freed twice is counted in available only once.
    if (!(r->freeBits[i / 64] & bit)) {
        r->freeBits[i / 64] |= bit;
        r->available++;
    }
    // Lowers hint so the next search starts at the freed word at the latest.
    if (i / 64 < r->hint)
        r->hint = i / 64;
    r->blocks.unlock();
    // Wakes a single waiter; the mutex is taken only while someone waits.
    if (r->waiters.load() > 0) {
        pthread_mutex_lock(&r->MapMutex);
        pthread_cond_signal(&r->MapCond);
        pthread_mutex_unlock(&r->MapMutex);
    }
    return 0;
}

S32 L_MEM_GetBlockSize(MAP m)
{
    MAP_INFO* r = lookup(m);
    return r ? (S32)r->MapParam.MParamBlockSize : -lsMAP_INVALID;
}

S32 L_MEM_GetFreeCount(MAP m)
{
    MAP_INFO* r = lookup(m);
    if (!r)
        return -lsMAP_INVALID;
    r->blocks.lock();
    const U32 n = r->available;
    r->blocks.unlock();
    return (S32)n;
}

void L_MEM_Debug(void)
{
    U32 created = s_created.load();
    log_me("memory block information (%d static %d dynamic)", (int)L_KERNEL_pConfig()->nmaps,
           (int)L_KERNEL_pConfig()->dnmaps);
    for (U32 m = 1; m <= created; m++) {
        MAP_INFO& r = s_maps[m];
        r.blocks.lock();
        U32 avail = r.available;
        r.blocks.unlock();
        log_me("  %02d %s: available %d size %d max %d mutex.lock %d", (int)m, get_memory_name(0), (int)avail,
               (int)r.MapParam.MParamBlockSize, (int)r.MapParam.MParamBlockMax, r.waiters.load() > 0 ? 1 : 0);
        // Takes the spin lock per block rather than for the whole loop, so allocations go on while
        // the dump logs.
        for (U32 i = 0; i < r.MapParam.MParamBlockMax; i++) {
            r.blocks.lock();
            TASK owner = (r.freeBits[i / 64] & (1ull << (i % 64))) ? 0 : r.MapCtrlArray[i].BlockOwner;
            r.blocks.unlock();
            if (owner != 0)
                log_me("    blk #%d owned by task #%d (%s)", (int)i, owner, get_task_name(owner));
        }
    }
}
