// Resources: numbered mutexes that record their owner and may be nested.
#include "kernel/l_mutex.h"

#include <errno.h>

#include <mutex>

#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "kernel/l_log.h"
#include "kernel/l_task.h"

namespace {

// Per-number record of one resource; the dump and every lock, unlock and query read or write these
// fields only while holding MutexStruct.
struct MUTEX_INFO {
    TASK OwningTaskID = 0;
    // Ownership and nesting go by thread: every thread that is no task has
    // id 72, and two of them must not share a hold.
    pthread_t OwningThread = 0;
    bool owned = false;
    // How many unlocks the current holder still owes; it returns to 0 when owned is cleared,
    // because Unlock clears owned only once the count reaches 0.
    U32 NestLevel = 0;
    pthread_mutex_t MutexStruct = PTHREAD_MUTEX_INITIALIZER; // guards the fields
    pthread_cond_t FreeCond;                                 // a hold ended
    // Threads parked on FreeCond; Unlock signals only when this is above zero.
    int waiters = 0;
};

// Holds nres + 1 entries from MUTEX_vInstall, so a resource number indexes it directly.
MUTEX_INFO* s_mutexes = nullptr; // [0] unused
U32 nres = 0;
std::once_flag s_initOnce;

void ensureInit()
{
    // FreeCond needs this one-time setup before any wait; MutexStruct already has its static
    // initializer.
    std::call_once(s_initOnce, [] {
        for (MUTEX m = 1; m <= (MUTEX)nres; m++)
            L_CLOCK_InitCond(&s_mutexes[m].FreeCond);
    });
}

bool valid(MUTEX m) { return m >= 1 && m <= (MUTEX)nres; }

bool ownedByCaller(const MUTEX_INFO& r) { return r.owned && pthread_equal(r.OwningThread, pthread_self()); }

enum class Mode { NoWait, Wait, Deadline };

ERC lock(MUTEX m, Mode mode, const struct timespec* deadline)
{
    if (!valid(m))
        return -lsMUTEX_INVALID;
    ensureInit();
    MUTEX_INFO& r = s_mutexes[m];
    pthread_mutex_lock(&r.MutexStruct);
    // A second lock by the holding thread only deepens the nesting and never waits, so a thread
    // cannot block on itself.
    if (ownedByCaller(r)) {
        r.NestLevel++;
        pthread_mutex_unlock(&r.MutexStruct);
        return -lsMUTEX_NESTED;
    }
    bool stopped = false;
    // This is a loop because a wake-up does not promise the resource is free: another thread may
    // take it first.
    while (r.owned) {
        if (mode == Mode::NoWait) {
            pthread_mutex_unlock(&r.MutexStruct);
            return -lsMUTEX_BUSY;
        }
        r.waiters++;
        int rc = L_TASK_CondWait(&r.FreeCond, &r.MutexStruct, mode == Mode::Deadline ? deadline : nullptr);
        r.waiters--;
        // The task is being stopped: leave the loop, release the field mutex, and let
        // L_TASK_ExitIfStopped end the thread.
        if (rc == ECANCELED) {
            stopped = true;
            break;
        }
        // A time-out loses only if the resource is still held; if it came free at the deadline,
        // the loop ends and the lock is taken.
        if (rc == ETIMEDOUT && r.owned) {
            pthread_mutex_unlock(&r.MutexStruct);
            return -lsMUTEX_BUSY;
        }
    }
    if (stopped) {
        pthread_mutex_unlock(&r.MutexStruct);
        L_TASK_ExitIfStopped();
        return -lsMUTEX_BUSY;
    }
    r.owned = true;
    r.OwningThread = pthread_self();
    r.OwningTaskID = L_TASK_GetCurrentID();
    ERC result = r.NestLevel != 0 ? -lsMUTEX_NESTED : 0;
    r.NestLevel++;
    pthread_mutex_unlock(&r.MutexStruct);
    return result;
}

} // namespace

// Replaces the table with count + 1 fresh entries and drops any earlier one; entry 0 is never
// used.
void MUTEX_vInstall(U32 count)
{
    delete[] s_mutexes;
    s_mutexes = new MUTEX_INFO[count + 1];
    nres = count;
}

void MUTEX_Init(void) { ensureInit(); }

ERC L_MUTEX_LockWait(MUTEX m) { return lock(m, Mode::Wait, nullptr); }

ERC L_MUTEX_Lock(MUTEX m) { return lock(m, Mode::NoWait, nullptr); }

// The deadline is fixed once here, so repeated wake-ups inside lock do not extend the wait.
ERC L_MUTEX_LockTime(MUTEX m, TICKS t)
{
    if (!valid(m))
        return -lsMUTEX_INVALID;
    struct timespec deadline;
    L_CLOCK_PrepTimeoutTicks(&deadline, t);
    return lock(m, Mode::Deadline, &deadline);
}

ERC L_MUTEX_Unlock(MUTEX m)
{
    if (!valid(m))
        return -lsMUTEX_INVALID;
    ensureInit();
    MUTEX_INFO& r = s_mutexes[m];
    pthread_mutex_lock(&r.MutexStruct);
    // Only the holding thread may unlock; another thread gets -lsMUTEX_BUSY and the state is
    // unchanged.
    if (!ownedByCaller(r)) {
        pthread_mutex_unlock(&r.MutexStruct);
        return -lsMUTEX_BUSY;
    }
    // Example: after two locks, the first unlock leaves NestLevel 1 and reports -lsMUTEX_NESTED;
    // the second unlock frees the resource.
    if (--r.NestLevel > 0) {
        pthread_mutex_unlock(&r.MutexStruct);
        return -lsMUTEX_NESTED;
    }
    r.owned = false;
    r.OwningThread = 0;
    r.OwningTaskID = 0;
    // Wakes one waiter, which re-checks owned in its loop.
    if (r.waiters > 0)
        pthread_cond_signal(&r.FreeCond);
    pthread_mutex_unlock(&r.MutexStruct);
    return 0;
}

TASK L_MUTEX_GetOwnerTaskID(MUTEX m)
{
    if (!valid(m))
        return -lsMUTEX_INVALID;
    MUTEX_INFO& r = s_mutexes[m];
    pthread_mutex_lock(&r.MutexStruct);
    TASK t = r.OwningTaskID;
    pthread_mutex_unlock(&r.MutexStruct);
    return t;
}

U32 L_MUTEX_u32Waiters(MUTEX m)
{
    if (!valid(m))
        return 0;
    ensureInit();
    MUTEX_INFO& r = s_mutexes[m];
    pthread_mutex_lock(&r.MutexStruct);
    const U32 n = (U32)r.waiters;
    pthread_mutex_unlock(&r.MutexStruct);
    return n;
}

void L_MUTEX_Debug(void)
{
    log_me("mutex information (%d total)", (int)nres);
    for (MUTEX m = 1; m <= (MUTEX)nres; m++) {
        MUTEX_INFO& r = s_mutexes[m];
        TASK t = 0;
        U32 nest = 0;
        int locked = 0;
        // trylock keeps the dump from blocking; a busy entry is shown as task 0, nest 0, not
        // locked.
        if (pthread_mutex_trylock(&r.MutexStruct) == 0) {
            t = r.OwningTaskID;
            nest = r.NestLevel;
            locked = r.owned ? 1 : 0;
            pthread_mutex_unlock(&r.MutexStruct);
        }
        log_me("  %02d %s: task #%d (%s) nest %d mutex.lock %d", m, get_mutex_name(m), t, get_task_name(t), (int)nest,
               locked);
    }
}
