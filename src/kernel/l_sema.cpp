// Binary event semaphores with signal time stamps, and the wait on a list
// that hands out the earliest signalled one.
#include "kernel/l_sema.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "kernel/l_log.h"
#include "kernel/l_task.h"

namespace {

// Bits of u8SemaState: WAITING while a task waits on the semaphore, SIGNALLED from a signal until
// a wait consumes it or SetPending clears it.
constexpr U8 SEMA_WAITING = 1;
constexpr U8 SEMA_SIGNALLED = 2;

// One semaphore; WaitingTaskID and u64FireTimestamp change only under SemaMutex, and the state is
// atomic so the dump can read it without the mutex.
struct SEMA_INFO {
    std::atomic<U8> u8SemaState{0};
    TASK WaitingTaskID = 0;
    U64 u64FireTimestamp = 0;
    pthread_mutex_t SemaMutex = PTHREAD_MUTEX_INITIALIZER;
};

// Holds nsemas + 1 entries from SEMA_vInstall; index 0 is unused, which lets 0 end a list.
SEMA_INFO* s_semas = nullptr; // [0] unused
U32 nsemas = 0;

bool valid(SEMA s) { return s >= 1 && s <= (SEMA)nsemas; }

// The valid entries of a list, each once, in list order. Small lists (all
// of the system's) stay on the stack.
class SemaList {
public:
    // Walks the 0-terminated list and drops invalid numbers and repeats. Example: with 10
    // semaphores, {4, 9, 4, 99, 0} keeps 4 and 9.
    explicit SemaList(const SEMA* list)
    {
        if (!list)
            return;
        for (const SEMA* p = list; *p != 0; p++) {
            if (!valid(*p) || contains(*p))
                continue;
            if (n_ < INLINE)
                inline_[n_] = *p;
            else
                more_.push_back(*p);
            n_++;
        }
    }
    size_t size() const { return n_; }
    // The first 32 entries are in inline_, later ones in more_.
    SEMA operator[](size_t i) const { return i < INLINE ? inline_[i] : more_[i - INLINE]; }
    // Mutexes are taken in ascending number order whatever the list order,
    // so two overlapping waits cannot deadlock each other.
    void lockAll() const { forSorted([](SEMA s) { pthread_mutex_lock(&s_semas[s].SemaMutex); }); }
    // Release order cannot cause a deadlock, so list order is used.
    void unlockAll() const
    {
        for (size_t i = 0; i < n_; i++)
            pthread_mutex_unlock(&s_semas[(*this)[i]].SemaMutex);
    }

private:
    static constexpr size_t INLINE = 32;
    bool contains(SEMA s) const
    {
        for (size_t i = 0; i < n_; i++)
            if ((*this)[i] == s)
                return true;
        return false;
    }
    // Repeated minimum: each pass finds the smallest number above the last one handed to f.
    // Example: {9, 2, 5} calls f with 2, then 5, then 9.
    template <class F> void forSorted(F f) const
    {
        SEMA last = 0;
        for (size_t k = 0; k < n_; k++) {
            SEMA next = 0;
            for (size_t i = 0; i < n_; i++) {
                SEMA s = (*this)[i];
                if (s > last && (next == 0 || s < next))
                    next = s;
            }
            f(next);
            last = next;
        }
    }
    SEMA inline_[INLINE];
    std::vector<SEMA> more_;
    size_t n_ = 0;
};

// A second signal before the first is consumed returns -lsSEMA_OVERRUN and keeps the first time
// stamp.
ERC signalLocked(SEMA s)
{
    SEMA_INFO& r = s_semas[s];
    pthread_mutex_lock(&r.SemaMutex);
    U8 state = r.u8SemaState.load();
    if (state & SEMA_SIGNALLED) {
        pthread_mutex_unlock(&r.SemaMutex);
        return -lsSEMA_OVERRUN;
    }
    r.u64FireTimestamp = L_CLOCK_qwGetTimeInNans();
    r.u8SemaState.store(state | SEMA_SIGNALLED);
    // The waiter is read under the mutex, so it matches the state just set.
    TASK waiter = (state & SEMA_WAITING) ? r.WaitingTaskID : 0;
    pthread_mutex_unlock(&r.SemaMutex);
    // Woken after the unlock, so it does not run into this mutex at once. A
    // wake-up that comes late only makes the waiter re-check.
    if (waiter != 0)
        L_TASK_SignalConditional(waiter);
    return 0;
}

void setPendingLocked(SEMA s)
{
    SEMA_INFO& r = s_semas[s];
    pthread_mutex_lock(&r.SemaMutex);
    // A semaphore being waited on is left alone; otherwise both bits are cleared, dropping any
    // unconsumed signal.
    if (!(r.u8SemaState.load() & SEMA_WAITING))
        r.u8SemaState.store(0);
    pthread_mutex_unlock(&r.SemaMutex);
}

// The one wait behind every form: returns the number that fired, -1 on
// time-out, -2 for an empty list, -6 when a semaphore already has a waiter.
SEMA waitList(const SEMA* list, const struct timespec* deadline)
{
    SemaList l(list);
    if (l.size() == 0)
        return -lsSEMA_INVALID;
    TASK me = L_TASK_GetCurrentID();

    // Every mutex is held while checking and marking, so the list is claimed in one step: either
    // each semaphore gets this task as its waiter or none does.
    l.lockAll();
    for (size_t i = 0; i < l.size(); i++) {
        if (s_semas[l[i]].u8SemaState.load() & SEMA_WAITING) {
            l.unlockAll();
            return -lsSEMA_WAIT_CONFLICT;
        }
    }
    for (size_t i = 0; i < l.size(); i++) {
        SEMA_INFO& r = s_semas[l[i]];
        r.WaitingTaskID = me;
        r.u8SemaState.fetch_or(SEMA_WAITING);
    }
    // The task's own mutex is taken before the semaphore mutexes are released, so the
    // check-and-wait loop below runs under it.
    L_TASK_LockMutex(me);
    l.unlockAll();

    SEMA result = -lsTIMEOUT;
    for (;;) {
        // Stops at the first signalled semaphore; which one is returned is decided below.
        bool any = false;
        for (size_t i = 0; i < l.size() && !any; i++)
            any = (s_semas[l[i]].u8SemaState.load() & SEMA_SIGNALLED) != 0;
        if (any) {
            result = 0;
            break;
        }
        if (L_TASK_WaitConditionalTimed(me, deadline) != 0)
            break; // deadline passed, or the task is asked to end
    }
    L_TASK_UnlockMutex(me);

    // Relocked in sorted order; signals that arrived after the loop ended are counted too.
    l.lockAll();
    if (result == 0) {
        SEMA chosen = 0;
        U64 best = 0;
        for (size_t i = 0; i < l.size(); i++) {
            SEMA_INFO& r = s_semas[l[i]];
            if (!(r.u8SemaState.load() & SEMA_SIGNALLED))
                continue;
            // The earliest time stamp wins. Example: if 3 fired at 500 ns and 7 at 200 ns, 7 is
            // returned and cleared, and 3 stays signalled for the next wait.
            if (chosen == 0 || r.u64FireTimestamp < best) {
                chosen = l[i];
                best = r.u64FireTimestamp;
            }
        }
        s_semas[chosen].u8SemaState.fetch_and((U8)~SEMA_SIGNALLED);
        result = chosen;
    }
    // Clears the waiting mark on every listed semaphore, also after a time-out or a stop.
    for (size_t i = 0; i < l.size(); i++) {
        SEMA_INFO& r = s_semas[l[i]];
        r.WaitingTaskID = 0;
        r.u8SemaState.fetch_and((U8)~SEMA_WAITING);
    }
    l.unlockAll();
    // Runs after all mutexes are released, so a stopping task leaves none held.
    L_TASK_ExitIfStopped();
    return result;
}

ERC waitOne(SEMA s, const struct timespec* deadline)
{
    if (!valid(s))
        return -lsSEMA_INVALID;
    SEMA list[2] = {s, 0};
    SEMA r = waitList(list, deadline);
    // A fired number becomes 0; negative codes pass through unchanged.
    return r > 0 ? 0 : r;
}

} // namespace

// Replaces the table with count + 1 fresh entries and drops any earlier one.
void SEMA_vInstall(U32 count)
{
    delete[] s_semas;
    s_semas = new SEMA_INFO[count + 1];
    nsemas = count;
}

// Clears state, waiter and time stamp of each semaphore that no task is waiting on.
void SEMA_Init(void)
{
    for (SEMA s = 1; s <= (SEMA)nsemas; s++) {
        SEMA_INFO& r = s_semas[s];
        pthread_mutex_lock(&r.SemaMutex);
        if (!(r.u8SemaState.load() & SEMA_WAITING)) {
            r.u8SemaState.store(0);
            r.WaitingTaskID = 0;
            r.u64FireTimestamp = 0;
        }
        pthread_mutex_unlock(&r.SemaMutex);
    }
}

ERC L_SEMA_Signal(SEMA s)
{
    if (!valid(s))
        return -lsSEMA_INVALID;
    return signalLocked(s);
}

ERC L_SEMA_SignalMultiple(const SEMA* list)
{
    SemaList l(list);
    if (l.size() == 0)
        return -lsSEMA_INVALID;
    // Each semaphore is signalled separately; an overrun on one does not stop the rest, and the
    // call still returns 0.
    for (size_t i = 0; i < l.size(); i++)
        signalLocked(l[i]);
    return 0;
}

ERC L_SEMA_SetPending(SEMA s)
{
    if (!valid(s))
        return -lsSEMA_INVALID;
    setPendingLocked(s);
    return 0;
}

ERC L_SEMA_SetPendingMultiple(const SEMA* list)
{
    SemaList l(list);
    if (l.size() == 0)
        return -lsSEMA_INVALID;
    for (size_t i = 0; i < l.size(); i++)
        setPendingLocked(l[i]);
    return 0;
}

ERC L_SEMA_Wait(SEMA s) { return waitOne(s, nullptr); }

SEMA L_SEMA_WaitMultiple(const SEMA* list) { return waitList(list, nullptr); }

ERC L_SEMA_WaitTicks(SEMA s, TICKS t)
{
    if (!valid(s))
        return -lsSEMA_INVALID;
    struct timespec deadline;
    L_CLOCK_PrepTimeoutTicks(&deadline, t);
    return waitOne(s, &deadline);
}

ERC L_SEMA_WaitSeconds(SEMA s, S32 seconds)
{
    if (!valid(s))
        return -lsSEMA_INVALID;
    struct timespec deadline;
    // A negative count is passed on as 0.
    L_CLOCK_PrepTimeoutSeconds(&deadline, seconds > 0 ? (U32)seconds : 0);
    return waitOne(s, &deadline);
}

TASK L_SEMA_GetWaitingTaskID(SEMA s)
{
    if (!valid(s))
        return -lsSEMA_INVALID;
    SEMA_INFO& r = s_semas[s];
    pthread_mutex_lock(&r.SemaMutex);
    U8 state = r.u8SemaState.load();
    // Gives the waiting task; with no waiter, -lsSEMA_DONE if signalled, else -lsSEMA_PENDING.
    TASK t = (state & SEMA_WAITING) ? r.WaitingTaskID : (state & SEMA_SIGNALLED) ? -lsSEMA_DONE : -lsSEMA_PENDING;
    pthread_mutex_unlock(&r.SemaMutex);
    return t;
}

BOOLEAN L_SEMA_bSignalled(SEMA s)
{
    if (!valid(s))
        return FALSE;
    SEMA_INFO& r = s_semas[s];
    pthread_mutex_lock(&r.SemaMutex);
    const BOOLEAN signalled = (r.u8SemaState.load() & SEMA_SIGNALLED) != 0 ? TRUE : FALSE;
    pthread_mutex_unlock(&r.SemaMutex);
    return signalled;
}

void L_SEMA_Debug(void)
{
    // Indexed by the two state bits: 1 is WAITING alone, 2 is SIGNALLED alone, 3 is both.
    static const char* const states[4] = {"pending", "waiting", "done", "reset"};
    log_me("semaphore information (%d total)", (int)nsemas);
    for (SEMA s = 1; s <= (SEMA)nsemas; s++) {
        SEMA_INFO& r = s_semas[s];
        int locked = 0;
        U8 state;
        TASK t;
        U64 ts;
        if (pthread_mutex_trylock(&r.SemaMutex) == 0) {
            state = r.u8SemaState.load();
            t = r.WaitingTaskID;
            ts = r.u64FireTimestamp;
            pthread_mutex_unlock(&r.SemaMutex);
        } else {
            // Held by someone (maybe the thread that is dumping): show what
            // can be read safely.
            locked = 1;
            state = r.u8SemaState.load();
            t = 0;
            ts = 0;
        }
        log_me("  %02d %s: %s task #%d (%s) fired at %lld mutex.lock %d", s, get_semaphore_name(s), states[state & 3],
               t, get_task_name(t), (long long)ts, locked);
    }
}
