// Queues: rings of fixed-width elements between tasks, with semaphores that
// announce not empty, not full, full and empty.
#include "kernel/l_queue.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>

#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "kernel/l_log.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"

namespace {

// State of one queue: a ring of QParamDepth slots of QParamWidth bytes between ptrQueueBase and
// ptrQueueEnd, read at ptrQueueGet and written at ptrQueuePut.
struct QUEUE_INFO {
    QUEUE_PARAM QueueParam{0, 0};
    U8* ptrQueueBase = nullptr;
    U8* ptrQueueEnd = nullptr;
    // Elements stored now, from 0 to QParamDepth; this tells full from empty, since Get and Put
    // point to the same slot in both cases.
    U32 QueueCount = 0;
    U8* ptrQueuePut = nullptr;
    U8* ptrQueueGet = nullptr;
    // Buffer this module allocated, freed on the next define; NULL when the ring lives in a
    // caller's buffer.
    U8* ptrQueueCreated = nullptr;
    size_t sizQueueCreated = 0;
    // Semaphore signalled for each QUEUE_CONDITION, indexed by QNE, QNF, QF and QE; 0 means none
    // is signalled.
    SEMA QueueSemas[4] = {0, 0, 0, 0};
    pthread_mutex_t QueueMutex;
    // Broadcast after each change of content, so every PutWait and GetWait on this queue wakes and
    // retries.
    pthread_cond_t QueueCond;
};

QUEUE_INFO* s_queues = nullptr; // [0] unused
U32 nqueues = 0;
std::once_flag s_initOnce;

void ensureInit()
{
    // Each queue's parameters come from entry q - 1 of the configuration; the mutex is recursive,
    // so a thread that already holds it can lock it again.
    std::call_once(s_initOnce, [] {
        pthread_mutexattr_t ma;
        pthread_mutexattr_init(&ma);
        pthread_mutexattr_settype(&ma, PTHREAD_MUTEX_RECURSIVE);
        for (QUEUE q = 1; q <= (QUEUE)nqueues; q++) {
            s_queues[q].QueueParam = L_KERNEL_pConfig()->queues[q - 1];
            pthread_mutex_init(&s_queues[q].QueueMutex, &ma);
            L_CLOCK_InitCond(&s_queues[q].QueueCond);
        }
        pthread_mutexattr_destroy(&ma);
    });
}

bool valid(QUEUE q) { return q >= 1 && q <= (QUEUE)nqueues; }

void signal(QUEUE_INFO& r, QUEUE_CONDITION c)
{
    if (r.QueueSemas[c] != 0)
        L_SEMA_Signal(r.QueueSemas[c]);
}

// With the queue mutex held.
ERC defineLocked(QUEUE_INFO& r, U32 width, U32 depth, void* buffer, U32 count)
{
    // Example: width 8 and depth 4 give 32 bytes.
    size_t size = (size_t)width * depth;
    // With a caller buffer, its first count elements count as already queued, capped at depth.
    if (buffer) {
        free(r.ptrQueueCreated);
        r.ptrQueueCreated = nullptr;
        r.sizQueueCreated = 0;
        r.ptrQueueBase = (U8*)buffer;
        if (count > depth)
            count = depth;
    } else {
        // With an own buffer, a zero size or a failed malloc leaves the queue undefined and
        // returns -lsQUEUE_NO_MEMORY; the old buffer is freed only after the new one has been
        // requested.
        U8* b = size ? (U8*)malloc(size) : nullptr;
        free(r.ptrQueueCreated);
        r.ptrQueueCreated = b;
        r.sizQueueCreated = b ? size : 0;
        r.ptrQueueBase = b;
        count = 0;
        if (!b) {
            r.ptrQueueEnd = r.ptrQueuePut = r.ptrQueueGet = nullptr;
            r.QueueCount = 0;
            return -lsQUEUE_NO_MEMORY;
        }
    }
    r.QueueParam.QParamWidth = width;
    r.QueueParam.QParamDepth = depth;
    r.ptrQueueEnd = r.ptrQueueBase + size;
    r.QueueCount = count;
    r.ptrQueueGet = r.ptrQueueBase;
    // Example: width 8, depth 4 and count 2 put the next write at byte 16; count 4 gives byte 32,
    // the end, so Put wraps to the base and the queue is full.
    r.ptrQueuePut = r.ptrQueueBase + (size_t)width * count;
    if (r.ptrQueuePut >= r.ptrQueueEnd)
        r.ptrQueuePut = r.ptrQueueBase;
    return 0;
}

// Locks the queue and defines it from its table entry on first use.
QUEUE_INFO* open(QUEUE q, ERC* err)
{
    // On success the queue mutex stays held and the caller must unlock it; on failure it is not
    // held.
    if (!valid(q)) {
        *err = -lsQUEUE_INVALID;
        return nullptr;
    }
    ensureInit();
    QUEUE_INFO& r = s_queues[q];
    pthread_mutex_lock(&r.QueueMutex);
    // A queue never defined gets its configured width and depth with an own buffer; if that fails,
    // the caller sees -lsQUEUE_INVALID.
    if (!r.ptrQueueBase &&
        defineLocked(r, L_KERNEL_pConfig()->queues[q - 1].QParamWidth, L_KERNEL_pConfig()->queues[q - 1].QParamDepth,
                     nullptr, 0) != 0) {
        pthread_mutex_unlock(&r.QueueMutex);
        *err = -lsQUEUE_INVALID;
        return nullptr;
    }
    *err = 0;
    return &r;
}

ERC putLocked(QUEUE_INFO& r, const void* element)
{
    if (r.QueueCount >= r.QueueParam.QParamDepth)
        return -lsQUEUE_FULL;
    U32 w = r.QueueParam.QParamWidth;
    // A NULL element still takes a slot, leaving its bytes unchanged.
    if (element)
        memcpy(r.ptrQueuePut, element, w);
    r.ptrQueuePut += w;
    if (r.ptrQueuePut >= r.ptrQueueEnd)
        r.ptrQueuePut = r.ptrQueueBase;
    r.QueueCount++;
    // QNE is signalled on every put, QF only on the put that fills the last slot.
    signal(r, QNE);
    if (r.QueueCount == r.QueueParam.QParamDepth)
        signal(r, QF);
    pthread_cond_broadcast(&r.QueueCond);
    return 0;
}

ERC getLocked(QUEUE_INFO& r, void* element)
{
    if (r.QueueCount == 0)
        return -lsQUEUE_EMPTY;
    U32 w = r.QueueParam.QParamWidth;
    // Read before the count drops, because QNF is signalled only when a get takes a full queue
    // below depth.
    bool wasFull = r.QueueCount == r.QueueParam.QParamDepth;
    if (element)
        memcpy(element, r.ptrQueueGet, w);
    r.ptrQueueGet += w;
    if (r.ptrQueueGet >= r.ptrQueueEnd)
        r.ptrQueueGet = r.ptrQueueBase;
    r.QueueCount--;
    if (wasFull)
        signal(r, QNF);
    if (r.QueueCount == 0)
        signal(r, QE);
    pthread_cond_broadcast(&r.QueueCond);
    return 0;
}

// The wait loops of PutWait and GetWait; deadline NULL = no limit.
ERC waitLoop(QUEUE q, bool put, void* element, const struct timespec* deadline)
{
    ERC err;
    QUEUE_INFO* r = open(q, &err);
    if (!r)
        return err;
    ERC busy = put ? -lsQUEUE_FULL : -lsQUEUE_EMPTY;
    ERC rc;
    bool stopped = false;
    for (;;) {
        // The first try comes before any wait, so a queue with room or content returns at once.
        rc = put ? putLocked(*r, element) : getLocked(*r, element);
        if (rc != busy)
            break;
        // Releases the queue mutex while waiting and holds it again on return.
        int w = L_TASK_CondWait(&r->QueueCond, &r->QueueMutex, deadline);
        if (w == ECANCELED) {
            stopped = true;
            break;
        }
        // At the deadline one last try is made, and its result is returned: success, -lsQUEUE_FULL
        // or -lsQUEUE_EMPTY.
        if (w == ETIMEDOUT) {
            rc = put ? putLocked(*r, element) : getLocked(*r, element);
            break;
        }
    }
    pthread_mutex_unlock(&r->QueueMutex);
    // Called after the unlock, so the thread does not end while holding the queue.
    if (stopped)
        L_TASK_ExitIfStopped();
    return rc;
}

} // namespace

// Replaces the table with count + 1 entries; entry 0 is unused, so queue numbers index it
// directly.
void QUEUE_vInstall(U32 count)
{
    delete[] s_queues;
    s_queues = new QUEUE_INFO[count + 1];
    nqueues = count;
}

void QUEUE_Init(void) { ensureInit(); }

ERC L_QUEUE_Define(QUEUE q, U32 width, U32 depth, void* buffer, U32 count)
{
    if (!valid(q))
        return -lsQUEUE_INVALID;
    ensureInit();
    QUEUE_INFO& r = s_queues[q];
    pthread_mutex_lock(&r.QueueMutex);
    ERC rc = defineLocked(r, width, depth, buffer, count);
    pthread_mutex_unlock(&r.QueueMutex);
    return rc;
}

ERC L_QUEUE_Put(QUEUE q, const void* element)
{
    ERC err;
    QUEUE_INFO* r = open(q, &err);
    if (!r)
        return err;
    ERC rc = putLocked(*r, element);
    pthread_mutex_unlock(&r->QueueMutex);
    return rc;
}

ERC L_QUEUE_Get(QUEUE q, void* element)
{
    ERC err;
    QUEUE_INFO* r = open(q, &err);
    if (!r)
        return err;
    ERC rc = getLocked(*r, element);
    pthread_mutex_unlock(&r->QueueMutex);
    return rc;
}

ERC L_QUEUE_PutMany(QUEUE q, const void* elements, U32 n)
{
    ERC err;
    QUEUE_INFO* r = open(q, &err);
    if (!r)
        return err;
    const U32 w = r->QueueParam.QParamWidth;
    const U8* from = static_cast<const U8*>(elements);
    U32 put = 0;
    // Stops at n or when the ring is full; unlike Put, this copies from elements for every slot.
    for (; put < n && r->QueueCount < r->QueueParam.QParamDepth; put++) {
        memcpy(r->ptrQueuePut, from + (size_t)put * w, w);
        r->ptrQueuePut += w;
        if (r->ptrQueuePut >= r->ptrQueueEnd)
            r->ptrQueuePut = r->ptrQueueBase;
        r->QueueCount++;
    }
    // Signals once for the whole burst; when nothing was put, no condition changed and nobody is
    // woken.
    if (put > 0) {
        signal(*r, QNE);
        if (r->QueueCount == r->QueueParam.QParamDepth)
            signal(*r, QF);
        pthread_cond_broadcast(&r->QueueCond);
    }
    pthread_mutex_unlock(&r->QueueMutex);
    return (ERC)put;
}

ERC L_QUEUE_GetMany(QUEUE q, void* elements, U32 n)
{
    ERC err;
    QUEUE_INFO* r = open(q, &err);
    if (!r)
        return err;
    const U32 w = r->QueueParam.QParamWidth;
    U8* to = static_cast<U8*>(elements);
    // Read before the loop so that QNF is signalled once when this call takes a full queue below
    // depth.
    const bool wasFull = r->QueueCount == r->QueueParam.QParamDepth;
    U32 got = 0;
    for (; got < n && r->QueueCount > 0; got++) {
        memcpy(to + (size_t)got * w, r->ptrQueueGet, w);
        r->ptrQueueGet += w;
        if (r->ptrQueueGet >= r->ptrQueueEnd)
            r->ptrQueueGet = r->ptrQueueBase;
        r->QueueCount--;
    }
    if (got > 0) {
        if (wasFull)
            signal(*r, QNF);
        if (r->QueueCount == 0)
            signal(*r, QE);
        pthread_cond_broadcast(&r->QueueCond);
    }
    pthread_mutex_unlock(&r->QueueMutex);
    return (ERC)got;
}

ERC L_QUEUE_PutWait(QUEUE q, const void* element) { return waitLoop(q, true, (void*)element, nullptr); }

ERC L_QUEUE_GetWait(QUEUE q, void* element) { return waitLoop(q, false, element, nullptr); }

ERC L_QUEUE_PutWaitTicks(QUEUE q, const void* element, TICKS t)
{
    struct timespec deadline;
    L_CLOCK_PrepTimeoutTicks(&deadline, t);
    return waitLoop(q, true, (void*)element, &deadline);
}

ERC L_QUEUE_PutWaitSeconds(QUEUE q, const void* element, U32 s)
{
    struct timespec deadline;
    L_CLOCK_PrepTimeoutSeconds(&deadline, s);
    return waitLoop(q, true, (void*)element, &deadline);
}

ERC L_QUEUE_GetWaitTicks(QUEUE q, void* element, TICKS t)
{
    struct timespec deadline;
    L_CLOCK_PrepTimeoutTicks(&deadline, t);
    return waitLoop(q, false, element, &deadline);
}

ERC L_QUEUE_GetWaitSeconds(QUEUE q, void* element, U32 s)
{
    struct timespec deadline;
    L_CLOCK_PrepTimeoutSeconds(&deadline, s);
    return waitLoop(q, false, element, &deadline);
}

ERC L_QUEUE_Purge(QUEUE q)
{
    ERC err;
    QUEUE_INFO* r = open(q, &err);
    if (!r)
        return err;
    if (r->QueueCount != 0) {
        bool wasFull = r->QueueCount == r->QueueParam.QParamDepth;
        r->QueueCount = 0;
        // Moving Get to Put with a count of 0 empties the ring without touching the stored bytes.
        r->ptrQueueGet = r->ptrQueuePut;
        if (wasFull)
            signal(*r, QNF);
        signal(*r, QE);
        pthread_cond_broadcast(&r->QueueCond);
    }
    pthread_mutex_unlock(&r->QueueMutex);
    return 0;
}

ERC L_QUEUE_DefineSema(QUEUE q, SEMA s, QUEUE_CONDITION c)
{
    if (!valid(q))
        return -lsQUEUE_INVALID;
    // A condition beyond QE would index past QueueSemas.
    if ((U32)c > QE)
        return -lsQCOND_INVALID;
    // s may be 0, which clears the semaphore for that condition.
    if (s < 0 || s > (SEMA)L_KERNEL_pConfig()->nsemas)
        return -lsSEMA_INVALID;
    ensureInit();
    QUEUE_INFO& r = s_queues[q];
    pthread_mutex_lock(&r.QueueMutex);
    r.QueueSemas[c] = s;
    pthread_mutex_unlock(&r.QueueMutex);
    return 0;
}

ERC L_QUEUE_Inquire(QUEUE q)
{
    if (!valid(q))
        return -lsQUEUE_INVALID;
    ensureInit();
    QUEUE_INFO& r = s_queues[q];
    pthread_mutex_lock(&r.QueueMutex);
    // For a valid queue the result is the element count, not an error.
    ERC n = (ERC)r.QueueCount;
    pthread_mutex_unlock(&r.QueueMutex);
    return n;
}

void L_QUEUE_Debug(void)
{
    ensureInit();
    log_me("queue information (%d total)", (int)nqueues);
    for (QUEUE q = 1; q <= (QUEUE)nqueues; q++) {
        QUEUE_INFO& r = s_queues[q];
        int locked = 0;
        // A queue whose mutex is busy is printed with zeros and mutex.lock 1 instead of being
        // waited for.
        if (pthread_mutex_trylock(&r.QueueMutex) != 0) {
            locked = 1;
            log_me("  %02d %s: width %d depth %d count %d QNE %d QNF %d QF %d QE %d mutex.lock %d", q,
                   get_queue_name(q), 0, 0, 0, 0, 0, 0, 0, locked);
            continue;
        }
        log_me("  %02d %s: width %d depth %d count %d QNE %d QNF %d QF %d QE %d mutex.lock %d", q, get_queue_name(q),
               (int)r.QueueParam.QParamWidth, (int)r.QueueParam.QParamDepth, (int)r.QueueCount, r.QueueSemas[QNE],
               r.QueueSemas[QNF], r.QueueSemas[QF], r.QueueSemas[QE], locked);
        pthread_mutex_unlock(&r.QueueMutex);
    }
}
