// Timers: a pool of 75 interval timers. An expiry's signal is turned into a
// pipe entry, which the timer thread reads to signal the owner's semaphore.
// Under the manual clock the advance expires them instead.
#include "kernel/l_timer.h"

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <string.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <span>

#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "kernel/l_log.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"

// TIMER_IDLE means not armed; TIMER_RUNNING is a one-shot that handleEntry returns to idle when
// its expiry is delivered; TIMER_CYCLING is periodic and stays so until stopped, released or
// re-armed.
enum : U8 { TIMER_IDLE = 0, TIMER_RUNNING = 1, TIMER_CYCLING = 2 };

// One slot of the pool: OwningTaskID 0 marks it free, and Semaphore is what an expiry signals (0 =
// none). The plain fields are read and written under TimerMutex.
struct tag_TIMER_INFO {
    std::atomic<U8> u8TimerState{TIMER_IDLE};
    TASK OwningTaskID = 0;
    SEMA Semaphore = 0;
    timer_t TimerID{};
    bool created = false;
    // fired counts every expiry reported for this timer, queued only those that became a pipe
    // entry, so an expiry merged into a waiting entry raises fired alone.
    std::atomic<U32> timer_fired_count{0};
    std::atomic<U32> timer_queue_count{0};
    // Each arming and each stop starts a new generation; a pipe entry of an
    // older one is a stale expiry and is dropped.
    U32 generation = 1;
    // The generation whose entry waits in the pipe, 0 = none.
    std::atomic<U32> queuedGen{0};
    // Arming under the manual clock.
    bool manual = false;
    // Absolute time of the next manual expiry in the clock layer's monotonic nanoseconds; periodNs
    // is 0 for a one-shot.
    U64 nextNs = 0;
    U64 periodNs = 0;
};

// Defined here for the clock's advance.
bool TIMER_ManualNextExpiry(U64 limitNs, U64* atNs);
void TIMER_ManualExpire(U64 nowNs);

namespace {

// Sized by TIMER_vInstall; a timer's index in this array is what travels in signals and pipe
// entries.
TIMER_INFO* s_timers = nullptr;
U32 ntmrs = 0;

std::span<TIMER_INFO> timers() { return {s_timers, ntmrs}; }
std::atomic<U32> timer_fired_count{0};
std::atomic<U32> timer_queue_count{0};
// [0] is read only by the timer thread, [1] takes 64-bit words with the timer index in the low 32
// bits and its generation in the high 32.
int timer_pipe_handles[2] = {-1, -1};
pthread_t timer_thread_id = 0;
// Kernel thread id of the timer thread, the SIGEV_THREAD_ID target of every POSIX timer; initOnce
// waits until it is set.
std::atomic<pid_t> s_timerTid{0};
// Set only after the pipe and the timer thread exist; allocation, start, release and the manual
// functions give up while it is false.
std::atomic<bool> s_pool{false};
pthread_mutex_t TimerMutex = PTHREAD_MUTEX_INITIALIZER;
std::once_flag s_initOnce;

// Entries written and entries the timer thread has handled, so an advance
// of the manual clock can wait until its expiries are delivered.
std::atomic<U64> s_written{0};
// Guarded by s_processedMutex and compared with s_written by TIMER_ManualExpire.
U64 s_processed = 0;
pthread_mutex_t s_processedMutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t s_processedCond;

U32 indexOf(const TIMER_INFO* t) { return (U32)(t - s_timers); }

// Accepts only a pointer inside the pool that falls on a record boundary: with 64-byte records,
// base + 128 is timer 2, while base + 130 or a pointer past the end is refused.
bool validTimer(const TIMER_INFO* t)
{
    uintptr_t a = (uintptr_t)t;
    uintptr_t base = (uintptr_t)s_timers;
    return t && a >= base && a < base + ntmrs * sizeof(TIMER_INFO) && (a - base) % sizeof(TIMER_INFO) == 0;
}

// Manual arming and the remaining time of a manual timer are both measured on this clock.
U64 sourceNowNs()
{
    timespec ts;
    L_CLOCK_GetMonotonic(&ts);
    return (U64)ts.tv_sec * 1000000000ull + (U64)ts.tv_nsec;
}

// The exchange marks this generation as waiting; finding it already marked means an entry for it
// is still in the pipe, so this expiry merges with it. EINTR retries the write; any other failed
// or short write, such as EAGAIN on the full non-blocking pipe, clears the mark so a later expiry
// writes again, and this expiry goes undelivered.
void queueExpiry(U32 index, U32 gen)
{
    TIMER_INFO& r = s_timers[index];
    timer_fired_count.fetch_add(1);
    r.timer_fired_count.fetch_add(1);
    if (r.queuedGen.exchange(gen) == gen)
        return; // merged with the entry already waiting
    // Index 3 of generation 5 gives (5 << 32) | 3.
    U64 word = (U64)index | ((U64)gen << 32);
    ssize_t n;
    do {
        n = write(timer_pipe_handles[1], &word, sizeof word);
    } while (n < 0 && errno == EINTR);
    if (n != (ssize_t)sizeof word) {
        r.queuedGen.store(0);
        return;
    }
    timer_queue_count.fetch_add(1);
    r.timer_queue_count.fetch_add(1);
    // Counts only entries actually written, so a manual advance waits for exactly those.
    s_written.fetch_add(1);
}

// The mark is cleared only if it still holds this entry's generation, so a newer generation's mark
// survives. Clearing it before reading the state means an expiry arriving meanwhile writes a fresh
// entry instead of merging with one already being handled.
void handleEntry(U64 word)
{
    U32 index = (U32)(word & 0xFFFFFFFFu);
    U32 gen = (U32)(word >> 32);
    if (index >= ntmrs)
        return;
    TIMER_INFO& r = s_timers[index];
    U32 expected = gen;
    r.queuedGen.compare_exchange_strong(expected, 0);
    SEMA s = 0;
    pthread_mutex_lock(&TimerMutex);
    // An entry from before the latest arming or stop is dropped here, so a stopped or re-armed
    // timer signals nothing for its earlier expiries.
    if (gen == r.generation) {
        U8 state = r.u8TimerState.load();
        if (state == TIMER_RUNNING) {
            r.u8TimerState.store(TIMER_IDLE);
            s = r.Semaphore;
        } else if (state == TIMER_CYCLING) {
            s = r.Semaphore;
        }
    }
    pthread_mutex_unlock(&TimerMutex);
    // The semaphore is signalled after TimerMutex is released, since TimerMutex is never held
    // together with another kernel lock.
    if (s > 0)
        L_SEMA_Signal(s);
}

// Called for every entry read, stale ones included, so the count always catches up with s_written.
void pipeEntryDone()
{
    pthread_mutex_lock(&s_processedMutex);
    s_processed++;
    pthread_cond_broadcast(&s_processedCond);
    pthread_mutex_unlock(&s_processedMutex);
}

// The timer thread takes its timers' signals synchronously through a
// signalfd rather than in a handler: nothing runs in signal context, and
// every expiry's own siginfo arrives (a handler may see two merged).
void* timerThread(void*)
{
    // SIGUSR1 is blocked so the timers' signals, aimed at this thread alone, wait for the
    // signalfd. Without a signalfd the thread still serves the pipe, so manual expiries keep
    // working.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    int sfd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (sfd < 0)
        log_me("timer thread: signalfd: %s", strerror(errno));
    // Published only after the mask is set, so no timer can target this thread before its signal
    // is blocked.
    s_timerTid.store((pid_t)syscall(SYS_gettid));
    sched_param sp{};
    sp.sched_priority = 98;
    int rc = pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp);
    if (rc != 0)
        log_me("timer thread: no real-time priority (%s), runs at normal priority", strerror(rc));
    for (;;) {
        pollfd fds[2] = {{timer_pipe_handles[0], POLLIN, 0}, {sfd, POLLIN, 0}};
        // Waits without a timeout; only the pipe is polled when the signalfd could not be made.
        int n = poll(fds, sfd >= 0 ? 2 : 1, -1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (sfd >= 0 && (fds[1].revents & POLLIN)) {
            signalfd_siginfo si[16];
            ssize_t got;
            // The signalfd is non-blocking, so it is drained in batches of up to 16 until the read
            // fails.
            while ((got = read(sfd, si, sizeof si)) > 0) {
                for (size_t i = 0; i < (size_t)got / sizeof si[0]; i++) {
                    // ssi_ptr carries the sigev_value set in createPosixTimer, packed like a pipe
                    // entry.
                    if (si[i].ssi_code != SI_TIMER)
                        continue;
                    U64 v = si[i].ssi_ptr;
                    U32 index = (U32)(v & 0xFFFFFFFFu);
                    if (index < ntmrs)
                        queueExpiry(index, (U32)(v >> 32));
                }
            }
        }
        // One pipe entry per pass; EINTR or EAGAIN goes back to poll, while end of file or a short
        // read ends the thread.
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            U64 word;
            ssize_t got = read(timer_pipe_handles[0], &word, sizeof word);
            if (got < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (got != (ssize_t)sizeof word)
                break;
            handleEntry(word);
            pipeEntryDone();
        }
    }
    log_me("timer thread ends");
    return nullptr;
}

// Runs once through call_once: if the pipe or the thread cannot be made, s_pool stays false for
// the life of the process.
void initOnce()
{
    L_CLOCK_InitCond(&s_processedCond);
    if (pipe2(timer_pipe_handles, O_CLOEXEC) != 0) {
        log_me("TIMER_Init: pipe: %s", strerror(errno));
        return;
    }
    // The timer thread writes its own pipe: a full pipe must not block it.
    fcntl(timer_pipe_handles[1], F_SETFL, fcntl(timer_pipe_handles[1], F_GETFL) | O_NONBLOCK);

    timer_thread_id = L_UTILS_threadCreateSimpleThread("timer", timerThread, nullptr);
    if (timer_thread_id == 0) {
        close(timer_pipe_handles[0]);
        close(timer_pipe_handles[1]);
        timer_pipe_handles[0] = timer_pipe_handles[1] = -1;
        return;
    }
    pthread_detach(timer_thread_id);
    // createPosixTimer needs the thread id, so s_pool is not set before the thread has published
    // it.
    while (s_timerTid.load() == 0)
        sched_yield();
    for (TIMER_INFO& r : timers()) {
        r.u8TimerState.store(TIMER_IDLE);
        r.OwningTaskID = 0;
        r.Semaphore = 0;
    }
    s_pool.store(true);
}

void ensureInit() { std::call_once(s_initOnce, initOnce); }

// Skips 0 when the counter wraps, because a queuedGen of 0 means nothing is waiting.
void nextGeneration(TIMER_INFO& r)
{
    if (++r.generation == 0)
        r.generation = 1;
}

// A zero itimerspec stops the POSIX timer without deleting it; the new generation turns any signal
// in flight or entry in the pipe into a stale expiry.
void disarm(TIMER_INFO& r)
{
    if (r.created) {
        itimerspec zero{};
        timer_settime(r.TimerID, 0, &zero, nullptr);
    }
    r.manual = false;
    r.u8TimerState.store(TIMER_IDLE);
    nextGeneration(r);
}

// A POSIX timer notifying the timer thread, carrying index and generation.
bool createPosixTimer(TIMER_INFO& r)
{
    // sigev_value is fixed when a timer is created, so each arming makes a new timer that carries
    // the current generation.
    if (r.created) {
        timer_delete(r.TimerID);
        r.created = false;
    }
    sigevent sev;
    memset(&sev, 0, sizeof sev);
    sev.sigev_notify = SIGEV_THREAD_ID;
    sev._sigev_un._tid = s_timerTid.load();
    sev.sigev_signo = SIGUSR1;
    sev.sigev_value.sival_ptr = (void*)(uintptr_t)((U64)indexOf(&r) | ((U64)r.generation << 32));
    if (timer_create(CLOCK_MONOTONIC, &sev, &r.TimerID) != 0) {
        log_me("timer_create: %s", strerror(errno));
        return false;
    }
    r.created = true;
    return true;
}

// With TimerMutex held; the generation is already the new one.
bool arm(TIMER_INFO& r, TICKS first, TICKS period)
{
    // Under the manual clock no POSIX timer is used, and one tick counts as 1 000 000 ns: first =
    // 250 puts nextNs 250 000 000 ns after now.
    if (L_CLOCK_IsManual()) {
        r.manual = true;
        r.nextNs = sourceNowNs() + (U64)first * 1000000ull;
        r.periodNs = (U64)period * 1000000ull;
        return true;
    }
    r.manual = false;
    if (!createPosixTimer(r))
        return false;
    itimerspec it;
    L_CLOCK_StoreTimerspec(&it, first, period);
    return timer_settime(r.TimerID, 0, &it, nullptr) == 0;
}

} // namespace

// Frees any earlier pool and allocates count records, all idle and unowned; pointers into the
// earlier pool no longer pass validTimer.
void TIMER_vInstall(U32 count)
{
    delete[] s_timers;
    s_timers = new TIMER_INFO[count];
    ntmrs = count;
}

void TIMER_Init(void) { ensureInit(); }

// Hands the first free slot to the calling task, or returns null when the pool is not ready or
// every slot is owned.
TIMER_INFO* L_TIMER_Allocate(void)
{
    ensureInit();
    if (!s_pool.load())
        return nullptr;
    TASK me = L_TASK_GetCurrentID();
    pthread_mutex_lock(&TimerMutex);
    for (TIMER_INFO& r : timers()) {
        if (r.OwningTaskID == 0) {
            r.OwningTaskID = me;
            r.u8TimerState.store(TIMER_IDLE);
            r.Semaphore = 0;
            pthread_mutex_unlock(&TimerMutex);
            return &r;
        }
    }
    pthread_mutex_unlock(&TimerMutex);
    return nullptr;
}

// A null timer is allocated first. A negative s keeps the current semaphore. start > 0 gives a
// first expiry after start and then one every recur if recur > 0; start 0 with recur > 0 cycles
// every recur; both 0 leaves the timer idle. With start 0 the semaphore is also signalled at once.
TIMER_INFO* L_TIMER_Start(TIMER_INFO* t, TICKS start, TICKS recur, SEMA s)
{
    if (!t) {
        t = L_TIMER_Allocate();
        if (!t)
            return nullptr;
    }
    if (!validTimer(t) || !s_pool.load())
        return nullptr;
    TIMER_INFO& r = *t;
    TASK me = L_TASK_GetCurrentID();
    pthread_mutex_lock(&TimerMutex);
    if (r.OwningTaskID != me) {
        pthread_mutex_unlock(&TimerMutex);
        return nullptr;
    }
    disarm(r); // a new generation: expiries of the old arming are dropped
    if (s >= 0)
        r.Semaphore = s;
    SEMA sema = r.Semaphore;
    pthread_mutex_unlock(&TimerMutex);

    // Semaphores are touched outside TimerMutex, which is never held
    // together with another kernel lock.
    if (sema > 0)
        L_SEMA_SetPending(sema);
    bool ok = true;
    pthread_mutex_lock(&TimerMutex);
    // TimerMutex was released for the semaphore call, so the slot may have been released or handed
    // to another task meanwhile.
    if (r.OwningTaskID != me) {
        pthread_mutex_unlock(&TimerMutex);
        return nullptr;
    }
    if (start > 0) {
        ok = arm(r, start, recur);
        if (ok)
            r.u8TimerState.store(recur > 0 ? TIMER_CYCLING : TIMER_RUNNING);
    } else if (recur > 0) {
        ok = arm(r, recur, recur);
        if (ok)
            r.u8TimerState.store(TIMER_CYCLING);
    }
    pthread_mutex_unlock(&TimerMutex);
    if (ok && start == 0 && sema > 0)
        L_SEMA_Signal(sema);
    return ok ? t : nullptr;
}

// Only the owner may stop a timer; stopping keeps its owner and semaphore, and an idle timer gives
// -lsTIMER_INACTIVE.
ERC L_TIMER_Stop(TIMER_INFO* t)
{
    if (!validTimer(t))
        return -lsTIMER_ILLEGAL;
    pthread_mutex_lock(&TimerMutex);
    ERC rc = 0;
    if (t->OwningTaskID != L_TASK_GetCurrentID())
        rc = -lsTIMER_ILLEGAL;
    else if (t->u8TimerState.load() == TIMER_IDLE)
        rc = -lsTIMER_INACTIVE;
    else
        disarm(*t);
    pthread_mutex_unlock(&TimerMutex);
    return rc;
}

ERC L_TIMER_Release(TIMER_INFO* t)
{
    if (!s_pool.load())
        return -lsTIMER_UNINIT;
    if (!validTimer(t))
        return -lsTIMER_ILLEGAL;
    pthread_mutex_lock(&TimerMutex);
    if (t->OwningTaskID != L_TASK_GetCurrentID()) {
        pthread_mutex_unlock(&TimerMutex);
        return -lsTIMER_ILLEGAL;
    }
    disarm(*t);
    t->OwningTaskID = 0;
    t->Semaphore = 0;
    pthread_mutex_unlock(&TimerMutex);
    return 0;
}

// Ids outside 1..ntasks, the main thread's included, leave every timer untouched.
void TIMER_vReleaseOwnedBy(TASK owner)
{
    if (!s_pool.load() || owner <= 0 || owner > (TASK)L_KERNEL_pConfig()->ntasks)
        return;
    pthread_mutex_lock(&TimerMutex);
    for (TIMER_INFO& t : timers()) {
        if (t.OwningTaskID != owner)
            continue;
        disarm(t);
        t.OwningTaskID = 0;
        t.Semaphore = 0;
    }
    pthread_mutex_unlock(&TimerMutex);
}

// A manual timer's remainder is rounded to the nearest tick: 1 499 999 ns gives 1 and 1 500 000 ns
// gives 2. An idle timer gives 0.
TICKS L_TIMER_GetRemaining(TIMER_INFO* t)
{
    if (!validTimer(t))
        return 0;
    TICKS left = 0;
    pthread_mutex_lock(&TimerMutex);
    if (t->u8TimerState.load() != TIMER_IDLE) {
        if (t->manual) {
            U64 now = sourceNowNs();
            U64 ns = t->nextNs > now ? t->nextNs - now : 0;
            left = (TICKS)((ns + 500000u) / 1000000u);
        } else if (t->created) {
            itimerspec it;
            if (timer_gettime(t->TimerID, &it) == 0)
                left = L_CLOCK_ScanTimerspec(&it);
        }
    }
    pthread_mutex_unlock(&TimerMutex);
    return left;
}

// A stamp of 1000 read at 1250 returns 250 and becomes 1250.
TICKS L_TIMER_GetElapsed(TICKS* stamp)
{
    TICKS now = (TICKS)L_CLOCK_qwGetTimeInMillis();
    if (!stamp)
        return 0;
    TICKS elapsed = now - *stamp;
    *stamp = now;
    return elapsed;
}

// Assigns the owner without checking the caller, resets the counts and creates a POSIX timer for
// the generation that disarm has just advanced.
ERC L_TIMER_InitTimer(TIMER_INFO* t, TASK owner)
{
    ensureInit();
    if (!validTimer(t))
        return -lsTIMER_ILLEGAL;
    pthread_mutex_lock(&TimerMutex);
    disarm(*t);
    t->OwningTaskID = owner;
    t->Semaphore = 0;
    t->timer_fired_count.store(0);
    t->timer_queue_count.store(0);
    bool ok = s_pool.load() && createPosixTimer(*t);
    pthread_mutex_unlock(&TimerMutex);
    return ok ? 0 : -lsNO_TIMER;
}

void L_TIMER_Debug(void)
{
    static const char* const states[3] = {"idle", "running", "cycling"};
    log_me("timer information (%d total %d fired %d queued)", (int)ntmrs, (int)timer_fired_count.load(),
           (int)timer_queue_count.load());
    for (U32 i = 0; i < ntmrs; i++) {
        TIMER_INFO& r = s_timers[i];
        pthread_mutex_lock(&TimerMutex);
        U8 state = r.u8TimerState.load();
        TASK owner = r.OwningTaskID;
        SEMA s = r.Semaphore;
        pthread_mutex_unlock(&TimerMutex);
        // Timers are numbered from 1 here; a state outside the table is shown as idle.
        log_me("  %02d: %s %squeued owner task #%d (%s) semaphore #%d (%s) fired %d queued %d", (int)i + 1,
               states[state < 3 ? state : 0], r.queuedGen.load() != 0 ? "" : "not ", owner, get_task_name(owner), s,
               get_semaphore_name(s), (int)r.timer_fired_count.load(), (int)r.timer_queue_count.load());
    }
}

BOOLEAN L_TIMER_IsQueued(TIMER_INFO* t) { return validTimer(t) && t->queuedGen.load() != 0 ? TRUE : FALSE; }

// Finds the earliest nextNs no later than limitNs among armed manual timers; *atNs is written only
// when one is found.
bool TIMER_ManualNextExpiry(U64 limitNs, U64* atNs)
{
    if (!s_pool.load())
        return false;
    bool found = false;
    pthread_mutex_lock(&TimerMutex);
    for (TIMER_INFO& r : timers()) {
        if (r.manual && r.u8TimerState.load() != TIMER_IDLE && r.nextNs <= limitNs && (!found || r.nextNs < *atNs)) {
            *atNs = r.nextNs;
            found = true;
        }
    }
    pthread_mutex_unlock(&TimerMutex);
    return found;
}

// Each due manual timer gets one expiry with its current generation. A periodic one skips every
// missed period: nextNs 100, period 30 and now 170 give a single expiry and nextNs 190. A one-shot
// stops being manual but stays running until handleEntry delivers it.
void TIMER_ManualExpire(U64 nowNs)
{
    if (!s_pool.load())
        return;
    pthread_mutex_lock(&TimerMutex);
    for (TIMER_INFO& r : timers()) {
        if (!r.manual || r.u8TimerState.load() == TIMER_IDLE || r.nextNs > nowNs)
            continue;
        queueExpiry(indexOf(&r), r.generation);
        if (r.periodNs > 0) {
            while (r.nextNs <= nowNs)
                r.nextNs += r.periodNs;
        } else {
            r.manual = false;
        }
    }
    // The target is read under TimerMutex, and the wait happens after TimerMutex is released,
    // because handleEntry needs it to deliver these entries.
    U64 target = s_written.load();
    pthread_mutex_unlock(&TimerMutex);
    // Delivered before the advance returns, so the caller sees its effect.
    pthread_mutex_lock(&s_processedMutex);
    while (s_processed < target)
        pthread_cond_wait(&s_processedCond, &s_processedMutex);
    pthread_mutex_unlock(&s_processedMutex);
}
