// Tasks: the threads of the task table, their ids, their wait objects and
// their activity bookkeeping.
#include "kernel/l_task.h"
#include "kernel/l_timer.h"

#include <errno.h>
#include <sched.h>
#include <string.h>
#include <sys/time.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "kernel/l_clock.h"
#include "kernel/l_log.h"

namespace {

// From the installed tables: tasks 1..ntasks, then the main thread.
U32 ntasks = 0;
TASK MAIN_TASK = 1;
// Task stacks: the table's size plus 16 KiB, but never below what 64-bit
// code with sanitizers needs.
constexpr size_t MIN_STACK = 256 * 1024;
constexpr size_t SIMPLE_THREAD_STACK = 24576;

struct TASK_INFO {
    TASK_PARAM TaskParam;
    std::atomic<pthread_t> ThreadID{0};
    BOOLEAN disabled = FALSE; // not started, by the command line
    pthread_mutex_t TaskMutex;
    pthread_cond_t TaskCond;
    // Activity bookkeeping.
    std::mutex statLock;
    int active_count = 0;
    U64 activ_time = 0; // ns since start
    U64 accum_time = 0;
    // Cooperative termination: the task ends at its next kernel wait.
    std::atomic<bool> stopRequested{false};
    std::mutex waitLock;
    pthread_cond_t* waitCond = nullptr;
    pthread_mutex_t* waitMutex = nullptr;
};

TASK_INFO* s_tasks = nullptr; // [t - 1] for task t
const TASK_PARAM* s_params = nullptr;
std::once_flag s_initOnce;

pthread_mutex_t s_startMutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t s_startCond;
bool s_started = false;

// A task's thread leaving its record: a restart waits on this for the
// previous thread, at most RESTART_WAIT_MS.
pthread_mutex_t s_endMutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t s_endCond;
constexpr TICKS RESTART_WAIT_MS = 1000;

thread_local TASK tl_task = 0; // 0: not a task thread

PRIORITY convertPriority(PRIORITY p)
{
    if (p >= 100)
        return 0;
    int maxp = sched_get_priority_max(SCHED_OTHER);
    int minp = sched_get_priority_min(SCHED_OTHER);
    if (maxp <= 0)
        return 0;
    int v = 100 - (int)p;
    if (v >= maxp)
        v = maxp - 1;
    if (v < minp)
        v = minp;
    return (PRIORITY)v;
}

void initOnce()
{
    pthread_mutexattr_t ma;
    pthread_mutexattr_init(&ma);
    pthread_mutexattr_settype(&ma, PTHREAD_MUTEX_RECURSIVE);
    for (U32 i = 0; i <= ntasks; i++) {
        TASK_INFO& r = s_tasks[i];
        if (i < ntasks) {
            r.TaskParam = s_params[i];
            r.TaskParam.TParamPriority = convertPriority(s_params[i].TParamPriority);
        } else {
            r.TaskParam = TASK_PARAM{0, 0, nullptr};
        }
        pthread_mutex_init(&r.TaskMutex, &ma);
        L_CLOCK_InitCond(&r.TaskCond);
    }
    pthread_mutexattr_destroy(&ma);
    L_CLOCK_InitCond(&s_startCond);
    L_CLOCK_InitCond(&s_endCond);
    s_tasks[MAIN_TASK - 1].ThreadID.store(pthread_self());
}

void ensureInit() { std::call_once(s_initOnce, initOnce); }

TASK_INFO* record(TASK t) { return &s_tasks[t - 1]; }

// Resolves 0 to the caller; 0 when the id is out of range.
TASK resolve(TASK t)
{
    if (t == 0)
        return L_TASK_GetCurrentID();
    if (t < 1 || t > MAIN_TASK)
        return 0;
    return t;
}

bool hasThread(TASK t) { return t == MAIN_TASK || record(t)->ThreadID.load() != 0; }

void applyScheduling(pthread_t th, PRIORITY osPriority, int* rc)
{
    sched_param sp{};
    sp.sched_priority = osPriority;
    *rc = pthread_setschedparam(th, osPriority ? SCHED_FIFO : SCHED_OTHER, &sp);
}

// The calling thread gives up its task record.
void LeaveRecord(TASK_INFO* r)
{
    pthread_t self = pthread_self();
    pthread_mutex_lock(&s_endMutex);
    r->ThreadID.compare_exchange_strong(self, 0);
    r->stopRequested.store(false);
    pthread_cond_broadcast(&s_endCond);
    pthread_mutex_unlock(&s_endMutex);
}

// True once the task's previous thread has left its record, false when it
// is still there after the bound.
bool WaitForPreviousThread(TASK_INFO* r)
{
    struct timespec deadline;
    L_CLOCK_PrepTimeoutTicks(&deadline, RESTART_WAIT_MS);
    L_TASK_Deactivate();
    pthread_mutex_lock(&s_endMutex);
    int rc = 0;
    while (r->ThreadID.load() != 0 && rc != ETIMEDOUT)
        rc = L_CLOCK_CondWait(&s_endCond, &s_endMutex, &deadline);
    const bool gone = r->ThreadID.load() == 0;
    pthread_mutex_unlock(&s_endMutex);
    L_TASK_Activate();
    return gone;
}

void nameThread(pthread_t th, const char* name)
{
    char cut[16];
    snprintf(cut, sizeof cut, "%s", name);
    pthread_setname_np(th, cut);
}

[[noreturn]] void TASK_Exit()
{
    TASK me = L_TASK_GetCurrentID();
    if (me != MAIN_TASK) {
        TASK_INFO* r = record(me);
        {
            std::lock_guard<std::mutex> g(r->statLock);
            r->active_count = 0;
        }
        TIMER_vReleaseOwnedBy(me);
        LeaveRecord(r);
    }
    pthread_exit(nullptr);
}

// Any task may change another's priority while that one reads its own.
PRIORITY LoadPriority(const TASK_INFO* r)
{
    return __atomic_load_n(&r->TaskParam.TParamPriority, __ATOMIC_RELAXED);
}

void* TASK_KickOff(void* arg)
{
    TASK t = (TASK)(intptr_t)arg;
    TASK_INFO* r = record(t);
    tl_task = t;
    r->ThreadID.store(pthread_self());
    L_TASK_Activate();
    if (const PRIORITY prio = LoadPriority(r); prio != 0) {
        int rc;
        applyScheduling(pthread_self(), prio, &rc);
    }
    TASK_ENTRY entry = r->TaskParam.TParamStartFunction;
    pthread_mutex_lock(&s_startMutex);
    s_started = true;
    pthread_cond_broadcast(&s_startCond);
    pthread_mutex_unlock(&s_startMutex);
    if (entry)
        entry();
    TIMER_vReleaseOwnedBy(t);
    // A finished task no longer owns its thread id, which the system may
    // hand to a later thread.
    {
        std::lock_guard<std::mutex> g(r->statLock);
        r->active_count = 0;
    }
    LeaveRecord(r);
    return nullptr;
}

} // namespace

void TASK_vInstall(const L_KERNEL_CONFIG* config)
{
    delete[] s_tasks;
    s_tasks = new TASK_INFO[config->ntasks + 1];
    s_params = config->tasks;
    ntasks = config->ntasks;
    MAIN_TASK = (TASK)ntasks + 1;
}

void TASK_Init(void) { ensureInit(); }

void rtxcbug(void) {}

void L_TASK_StubEntry(void) { L_TASK_Terminate(0); }

void L_TASK_SetEntry(TASK t, TASK_ENTRY entry)
{
    if (t < 1 || t > (TASK)ntasks)
        return;
    ensureInit();
    record(t)->TaskParam.TParamStartFunction = entry;
}

void L_TASK_SetDisabled(TASK t, BOOLEAN disabled)
{
    if (t >= 1 && t <= (TASK)ntasks)
        record(t)->disabled = disabled;
}

BOOLEAN L_TASK_IsDisabled(TASK t) { return t >= 1 && t <= (TASK)ntasks ? record(t)->disabled : FALSE; }

TASK L_TASK_GetCurrentID(void) { return tl_task != 0 ? tl_task : MAIN_TASK; }

TASK L_TASK_GetID(pthread_t thread)
{
    if (thread == 0 || pthread_equal(thread, pthread_self()))
        return L_TASK_GetCurrentID();
    ensureInit();
    for (TASK t = 1; t <= (TASK)ntasks; t++) {
        pthread_t th = record(t)->ThreadID.load();
        if (th != 0 && pthread_equal(th, thread))
            return t;
    }
    return MAIN_TASK;
}

ERC L_TASK_Start(TASK t)
{
    ensureInit();
    t = resolve(t);
    if (t == 0 || t == MAIN_TASK)
        return -lsTASK_INVALID;
    if (record(t)->disabled)
        return 0;
    TASK_INFO* r = record(t);
    if (r->ThreadID.load() != 0) {
        // A task restarted right after its entry returned or it was told to
        // end may still be leaving; a task still at work is refused.
        if (t == L_TASK_GetCurrentID() || !WaitForPreviousThread(r)) {
            log_me("L_TASK_Start %s: the previous thread is still running", get_task_name(t));
            return -lsTASK_START;
        }
    }

    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return -lsTASK_PARAMS;
    size_t stack = std::max((size_t)r->TaskParam.TParamStackSize + 16384, MIN_STACK);
    bool ok = pthread_attr_setstacksize(&attr, stack) == 0 &&
              pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) == 0;
    if (ok && LoadPriority(r) != 0) {
        sched_param sp{};
        sp.sched_priority = LoadPriority(r);
        ok = pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED) == 0 &&
             pthread_attr_setschedpolicy(&attr, SCHED_FIFO) == 0 && pthread_attr_setschedparam(&attr, &sp) == 0;
    }
    if (!ok) {
        pthread_attr_destroy(&attr);
        return -lsTASK_PARAMS;
    }

    pthread_mutex_lock(&s_startMutex);
    s_started = false;
    pthread_t th;
    int rc = pthread_create(&th, &attr, TASK_KickOff, (void*)(intptr_t)t);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        pthread_mutex_unlock(&s_startMutex);
        log_me("L_TASK_Start %s: pthread_create result = %d, %s", get_task_name(t), rc, strerror(rc));
        return -lsTASK_START;
    }
    nameThread(th, get_task_name(t));
    L_TASK_Deactivate();
    while (!s_started)
        pthread_cond_wait(&s_startCond, &s_startMutex);
    L_TASK_Activate();
    pthread_mutex_unlock(&s_startMutex);
    return 0;
}

ERC L_TASK_Terminate(TASK t)
{
    ensureInit();
    t = resolve(t);
    if (t == 0)
        return -lsTASK_INVALID;
    if (t == L_TASK_GetCurrentID())
        TASK_Exit();
    if (t == MAIN_TASK)
        return 0; // no single thread to stop
    TASK_INFO* r = record(t);
    if (r->ThreadID.load() == 0)
        return 0;
    // Killing a thread that may hold a lock would stall every other task;
    // it is asked to end and does so at its next kernel wait.
    r->stopRequested.store(true);
    pthread_cond_t* c;
    pthread_mutex_t* m;
    {
        std::lock_guard<std::mutex> g(r->waitLock);
        c = r->waitCond;
        m = r->waitMutex;
    }
    if (c) {
        pthread_mutex_lock(m);
        pthread_cond_broadcast(c);
        pthread_mutex_unlock(m);
    }
    return 0;
}

void L_TASK_ExitIfStopped(void)
{
    if (tl_task != 0 && record(tl_task)->stopRequested.load())
        TASK_Exit();
}

int L_TASK_CondWait(pthread_cond_t* cond, pthread_mutex_t* mutex, const struct timespec* deadline)
{
    TASK_INFO* me = tl_task != 0 ? record(tl_task) : nullptr;
    if (me) {
        std::lock_guard<std::mutex> g(me->waitLock);
        if (me->stopRequested.load())
            return ECANCELED;
        me->waitCond = cond;
        me->waitMutex = mutex;
    }
    L_TASK_Deactivate();
    int rc = L_CLOCK_CondWait(cond, mutex, deadline);
    L_TASK_Activate();
    if (me) {
        std::lock_guard<std::mutex> g(me->waitLock);
        me->waitCond = nullptr;
        me->waitMutex = nullptr;
        if (me->stopRequested.load())
            return ECANCELED;
    }
    return rc;
}

ERC L_TASK_GetPriority(TASK t)
{
    ensureInit();
    t = resolve(t);
    if (t == 0)
        return -lsTASK_INVALID;
    return (ERC)(U16)(100 - LoadPriority(record(t)));
}

ERC L_TASK_SetPriority(TASK t, PRIORITY p)
{
    ensureInit();
    t = resolve(t);
    if (t == 0)
        return -lsTASK_INVALID;
    TASK_INFO* r = record(t);
    if (p != 0)
        __atomic_store_n(&r->TaskParam.TParamPriority, convertPriority(p), __ATOMIC_RELAXED);
    pthread_t th = r->ThreadID.load();
    if (th != 0) {
        int rc;
        applyScheduling(th, LoadPriority(r), &rc);
        if (rc != 0)
            return -lsTASK_PARAMS;
    }
    return 0;
}

void L_TASK_Activate(void)
{
    ensureInit();
    TASK_INFO* r = record(L_TASK_GetCurrentID());
    U64 now = L_CLOCK_qwGetTimeInNans();
    std::lock_guard<std::mutex> g(r->statLock);
    r->active_count++;
    r->activ_time = now;
}

void L_TASK_Deactivate(void)
{
    ensureInit();
    TASK_INFO* r = record(L_TASK_GetCurrentID());
    U64 now = L_CLOCK_qwGetTimeInNans();
    std::lock_guard<std::mutex> g(r->statLock);
    r->active_count--;
    if (now > r->activ_time)
        r->accum_time += now - r->activ_time;
}

namespace {

// Runs `fn` on the record of a task that has its thread; a task without
// one yet has no mutex or condition in use, so there is nothing to do.
template <class Fn> ERC WithThreadOf(TASK t, Fn fn)
{
    ensureInit();
    t = resolve(t);
    if (t == 0)
        return -lsTASK_INVALID;
    if (hasThread(t))
        fn(record(t));
    return 0;
}

} // namespace

ERC L_TASK_LockMutex(TASK t)
{
    return WithThreadOf(t, [](TASK_INFO* r) { pthread_mutex_lock(&r->TaskMutex); });
}

ERC L_TASK_UnlockMutex(TASK t)
{
    return WithThreadOf(t, [](TASK_INFO* r) { pthread_mutex_unlock(&r->TaskMutex); });
}

ERC L_TASK_SignalConditional(TASK t)
{
    return WithThreadOf(t, [](TASK_INFO* r) {
        // Taking the mutex orders this after a waiter's check of its list; the
        // wake-up itself comes after the unlock so the waiter does not block on
        // the mutex straight away. Every thread that is no task shares record
        // 72: wake them all, each re-checks its own list.
        pthread_mutex_lock(&r->TaskMutex);
        pthread_mutex_unlock(&r->TaskMutex);
        pthread_cond_broadcast(&r->TaskCond);
    });
}

ERC L_TASK_WaitConditional(TASK t) { return L_TASK_WaitConditionalTimed(t, nullptr); }

ERC L_TASK_WaitConditionalTimed(TASK t, const struct timespec* deadline)
{
    ensureInit();
    t = resolve(t);
    if (t == 0)
        return -lsTASK_INVALID;
    TASK_INFO* r = record(t);
    int rc = L_TASK_CondWait(&r->TaskCond, &r->TaskMutex, deadline);
    return rc == 0 ? 0 : -lsTIMEOUT;
}

void L_TASK_Debug(void)
{
    ensureInit();
    U64 now = L_CLOCK_qwGetTimeInNans();
    U64 total = 0;
    for (U32 i = 0; i <= ntasks; i++) {
        std::lock_guard<std::mutex> g(s_tasks[i].statLock);
        total += s_tasks[i].accum_time;
    }
    log_me("run time %d.%06d accumulated time %d.%06d", (int)(now / 1000000000ull),
           (int)((now / 1000) % 1000000), (int)(total / 1000000000ull), (int)((total / 1000) % 1000000));
    log_me("task information (%d total)", (int)ntasks + 1);
    for (TASK t = 1; t <= MAIN_TASK; t++) {
        TASK_INFO* r = record(t);
        int active;
        U64 acc;
        {
            std::lock_guard<std::mutex> g(r->statLock);
            active = r->active_count;
            acc = r->accum_time;
        }
        int pct = total ? (int)(acc * 100 / total) : -1;
        int locked = 0;
        if (pthread_mutex_trylock(&r->TaskMutex) == 0)
            pthread_mutex_unlock(&r->TaskMutex);
        else
            locked = 1;
        log_me("  %02d %s: active %d time (%d%%) %d.%06d priority %d pthread ID #%d mutex.lock %d", t,
               get_task_name(t), active, pct, (int)(acc / 1000000000ull), (int)((acc / 1000) % 1000000),
               (int)LoadPriority(r), (int)(r->ThreadID.load() & 0x7fffffff), locked);
    }
}

pthread_t L_UTILS_threadCreateSimpleThread(const char* name, void* (*start)(void*), void* arg)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // The board's 24 KiB is too small for 64-bit code with sanitizers.
    int rc = pthread_attr_setstacksize(&attr, std::max(SIMPLE_THREAD_STACK, MIN_STACK));
    if (rc != 0) {
        log_me("pthread_attr_setstack result = %d, %d, %s", rc, rc, strerror(rc));
        pthread_attr_destroy(&attr);
        return 0;
    }
    pthread_t th;
    rc = pthread_create(&th, &attr, start, arg);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        log_me("pthread_create result = %d, %d, %s", rc, rc, strerror(rc));
        return 0;
    }
    // Named, so a thread can be told apart in /proc (scripts/wakeups).
    if (name)
        nameThread(th, name);
    log_me("pthread_create (%s): %d", name ? name : "", (int)(th & 0x7fffffff));
    return th;
}

void show_linux_priority(const char* text)
{
    static std::once_flag once;
    std::call_once(once, [] {
        log_me("sched priorities min %d max %d", sched_get_priority_min(SCHED_FIFO),
               sched_get_priority_max(SCHED_FIFO));
    });
    sched_param sp{};
    int policy = 0;
    if (pthread_getschedparam(pthread_self(), &policy, &sp) == 0)
        log_me("priority for \"%s\" is %d policy %d", text, sp.sched_priority, policy);
    else
        log_me("could not get priority for \"%s\"", text);
}
