// One clock source for every reading and timed wait of the kernel: the real
// monotonic clock, or a manual clock that only moves on L_CLOCK_Advance.
#include "kernel/l_clock.h"

#include <errno.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "kernel/l_log.h"
#include "kernel/l_task.h"

// Defined by the timer module: expiries of manually armed timers.
bool TIMER_ManualNextExpiry(U64 limitNs, U64* atNs);
void TIMER_ManualExpire(U64 nowNs);

namespace {

constexpr U64 NS_PER_SEC = 1000000000ull;

// s_manualNs holds absolute monotonic nanoseconds, like the real clock. It is seeded from the real
// clock when manual mode starts, so readings do not jump at the switch.
std::atomic<bool> s_manual{false};
std::atomic<U64> s_manualNs{0};
// Start of the time since start; 0 until the first reading.
std::atomic<U64> s_startNs{0};

// Waits in progress under the manual clock, woken on every advance.
std::mutex s_waitersLock;
// Each entry pairs a waiter's condition variable with the mutex it holds. A pair appears once per
// waiting thread, so duplicates are possible.
std::vector<std::pair<pthread_cond_t*, pthread_mutex_t*>> s_waiters;
// Serialises advances so timer expiries are delivered in order.
std::mutex s_advanceLock;

// Shared by every L_CLOCK_Sleep caller; the condition is set up once on the monotonic clock by the
// call_once in L_CLOCK_Sleep.
pthread_mutex_t s_sleepMutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t s_sleepCond;
std::once_flag s_sleepOnce;

U64 toNs(const timespec& ts) { return (U64)ts.tv_sec * NS_PER_SEC + (U64)ts.tv_nsec; }
timespec fromNs(U64 ns)
{
    timespec ts;
    ts.tv_sec = (time_t)(ns / NS_PER_SEC);
    ts.tv_nsec = (long)(ns % NS_PER_SEC);
    return ts;
}

U64 realNowNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return toNs(ts);
}

// Both sources count absolute monotonic nanoseconds, so a deadline made under one mode can still
// be compared under the other.
U64 sourceNowNs() { return s_manual.load(std::memory_order_acquire) ? s_manualNs.load() : realNowNs(); }

U64 sinceStartNs()
{
    U64 now = sourceNowNs();
    U64 start = s_startNs.load(std::memory_order_relaxed);
    if (start == 0) {
        U64 expected = 0;
        // The first reader fixes the start; later readers use it.
        if (!s_startNs.compare_exchange_strong(expected, now))
            start = expected;
        else
            start = now;
    }
    // The clamp covers a lost race. If this thread read 100 and another won with 105, the result
    // is 0 rather than a wrapped huge value.
    return now >= start ? now - start : 0;
}

void wakeManualWaiters()
{
    // The list is copied so that s_waitersLock is not held while a waiter's mutex is taken.
    // L_CLOCK_CondWait takes s_waitersLock while holding that mutex, so the opposite order could
    // deadlock. Sorting and unique then make each pair get a single broadcast.
    std::vector<std::pair<pthread_cond_t*, pthread_mutex_t*>> copy;
    {
        std::lock_guard<std::mutex> g(s_waitersLock);
        copy = s_waiters;
    }
    std::sort(copy.begin(), copy.end());
    copy.erase(std::unique(copy.begin(), copy.end()), copy.end());
    for (auto& w : copy) {
        // Taking the waiter's mutex first means the broadcast cannot fall between the waiter's
        // time check and its sleep, because it holds that mutex across both.
        pthread_mutex_lock(w.second);
        pthread_cond_broadcast(w.first);
        pthread_mutex_unlock(w.second);
    }
}

// The manual time only moves forward. Its only callers run under s_advanceLock, so the load and
// the store cannot interleave with another advance.
void setManualNs(U64 ns)
{
    if (ns > s_manualNs.load())
        s_manualNs.store(ns);
}

// Until the program installs the real setter, a request is only recorded:
// tests and host runs (as root) must never move the machine's clock.
std::atomic<U32> s_recordedSysDate{0};
int defaultClockSetter(U32 secondsSince1970)
{
    s_recordedSysDate.store(secondsSince1970);
    return 0;
}

// The setter is atomic so it can be swapped while another thread is setting the date.
// s_lastSysDate is guarded by s_sysDateLock and starts at 0.
std::atomic<L_CLOCK_SETTER> s_clockSetter{defaultClockSetter};
std::mutex s_sysDateLock;
U32 s_lastSysDate = 0;

} // namespace

// The condition runs on CLOCK_MONOTONIC, so the absolute deadlines built below, which are
// monotonic, mean the same to pthread_cond_timedwait.
void L_CLOCK_InitCond(pthread_cond_t* cond)
{
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(cond, &attr);
    pthread_condattr_destroy(&attr);
}

void L_CLOCK_GetMonotonic(struct timespec* now)
{
    if (now)
        *now = fromNs(sourceNowNs());
}

U64 L_CLOCK_qwGetTimeInNans(void) { return sinceStartNs(); }
U64 L_CLOCK_qwGetTimeInMicros(void) { return sinceStartNs() / 1000; }
U64 L_CLOCK_qwGetTimeInMillis(void) { return sinceStartNs() / 1000000; }
// A tick is one millisecond, so this matches the millisecond reading.
U64 L_CLOCK_qwGetTimeInTicks(void) { return sinceStartNs() / 1000000; }

void L_CLOCK_PrepTimeoutTicks(struct timespec* deadline, TICKS t)
{
    sinceStartNs(); // records the start on first use
    timespec now;
    L_CLOCK_GetMonotonic(&now);
    // For example, t = 1500 with now.tv_nsec = 800000000 gives one more second and 1300000000 ns,
    // and the carry below makes that two seconds plus 300000000 ns. One carry always suffices
    // because both parts are under a second.
    deadline->tv_sec = now.tv_sec + (time_t)(t / 1000);
    deadline->tv_nsec = now.tv_nsec + (long)(t % 1000) * 1000000L;
    if (deadline->tv_nsec >= (long)NS_PER_SEC) {
        deadline->tv_sec += 1;
        deadline->tv_nsec -= (long)NS_PER_SEC;
    }
}

void L_CLOCK_PrepTimeoutSeconds(struct timespec* deadline, U32 s)
{
    sinceStartNs();
    L_CLOCK_GetMonotonic(deadline);
    deadline->tv_sec += (time_t)s;
}

void L_CLOCK_StoreTimerspec(struct itimerspec* it, TICKS start, TICKS recur)
{
    it->it_value.tv_sec = (time_t)(start / 1000);
    it->it_value.tv_nsec = (long)(start % 1000) * 1000000L;
    it->it_interval.tv_sec = (time_t)(recur / 1000);
    it->it_interval.tv_nsec = (long)(recur % 1000) * 1000000L;
}

TICKS L_CLOCK_ScanTimerspec(const struct itimerspec* it)
{
    // Only it_value is read, rounded to the nearest millisecond. For example, 2 s with 1500000 ns
    // gives 2002; the interval is ignored.
    return (TICKS)(((U64)it->it_value.tv_nsec + 500000u) / 1000000u + (U64)it->it_value.tv_sec * 1000u);
}

int L_CLOCK_CondWait(pthread_cond_t* cond, pthread_mutex_t* mutex, const struct timespec* deadline)
{
    // Without a deadline the wait is untimed in either mode, so it ends only when woken.
    if (!deadline)
        return pthread_cond_wait(cond, mutex);
    if (!s_manual.load(std::memory_order_acquire)) {
        // Any result other than ETIMEDOUT, including an error, is reported as 0.
        return pthread_cond_timedwait(cond, mutex, deadline) == ETIMEDOUT ? ETIMEDOUT : 0;
    }
    // Register before reading the manual time, so an advance that lands in
    // between still finds and wakes this wait.
    {
        std::lock_guard<std::mutex> g(s_waitersLock);
        s_waiters.emplace_back(cond, mutex);
    }
    int rc = 0;
    // If the deadline has already passed on manual time, the call returns ETIMEDOUT at once
    // without sleeping.
    if (sourceNowNs() >= toNs(*deadline)) {
        rc = ETIMEDOUT;
    } else {
        // A short real wait as a safety net; callers re-check their state.
        timespec net = fromNs(realNowNs() + 50 * 1000000ull);
        // This ends on an advance's broadcast or after 50 ms of real time. If the manual deadline
        // is still ahead, the result is 0 and the caller loops.
        pthread_cond_timedwait(cond, mutex, &net);
        if (sourceNowNs() >= toNs(*deadline))
            rc = ETIMEDOUT;
    }
    {
        std::lock_guard<std::mutex> g(s_waitersLock);
        // Only one matching entry is removed, so the same pair stays registered for other threads
        // still waiting on it.
        auto it = std::find(s_waiters.begin(), s_waiters.end(), std::make_pair(cond, mutex));
        if (it != s_waiters.end())
            s_waiters.erase(it);
    }
    return rc;
}

void L_CLOCK_Sleep(TICKS t)
{
    std::call_once(s_sleepOnce, [] { L_CLOCK_InitCond(&s_sleepCond); });
    timespec deadline;
    L_CLOCK_PrepTimeoutTicks(&deadline, t);
    pthread_mutex_lock(&s_sleepMutex);
    // The loop is needed because L_CLOCK_CondWait style waits return 0 on any wakeup before the
    // deadline, including each manual advance.
    for (;;) {
        int rc = L_TASK_CondWait(&s_sleepCond, &s_sleepMutex, &deadline);
        if (rc == ETIMEDOUT)
            break;
        if (rc == ECANCELED) {
            // The shared sleep mutex is released before L_TASK_ExitIfStopped, so other sleepers
            // are not left blocked on it.
            pthread_mutex_unlock(&s_sleepMutex);
            L_TASK_ExitIfStopped();
            return;
        }
    }
    pthread_mutex_unlock(&s_sleepMutex);
}

int lm_gettime(long* sec, long* usec)
{
    sinceStartNs();
    // The start is fixed only as a side effect. The values returned are absolute source time, and
    // the return value is milliseconds cut to 32 bits.
    U64 now = sourceNowNs();
    if (sec)
        *sec = (long)(now / NS_PER_SEC);
    if (usec)
        *usec = (long)((now % NS_PER_SEC) / 1000);
    return (int)(U32)(now / 1000000u);
}

int L_UTILS_RealClockSetter(U32 secondsSince1970)
{
    timespec ts{};
    ts.tv_sec = (time_t)secondsSince1970;
    if (clock_settime(CLOCK_REALTIME, &ts) != 0)
        return errno;
    return 0;
}

U32 L_UTILS_u32RecordedSysDate(void)
{
    return s_recordedSysDate.load();
}

L_CLOCK_SETTER L_UTILS_SetClockSetter(L_CLOCK_SETTER setter)
{
    // Passing null puts the recording default back in place.
    return s_clockSetter.exchange(setter ? setter : defaultClockSetter);
}

void L_UTILS_vSetSysDate(U32 secondsSince1970)
{
    {
        std::lock_guard<std::mutex> g(s_sysDateLock);
        S64 diff = (S64)secondsSince1970 - (S64)s_lastSysDate;
        // For example, with a last value of 1000000, a request for 1003599 (3599 s later) is
        // ignored, while 1003600 goes through. Starting from 0, any value of 3600 or more passes
        // the first time.
        if (diff < 3600 && diff > -3600)
            return;
        // This value is stored before the setter runs, whether or not the set then succeeds.
        s_lastSysDate = secondsSince1970;
    }
    time_t t = (time_t)secondsSince1970;
    struct tm tmv;
    // The broken-down UTC time is used only in the failure message.
    gmtime_r(&t, &tmv);
    int rc = s_clockSetter.load()(secondsSince1970);
    if (rc != 0)
        log_me("set system date %4d.%02d.%02d-%02d:%02d:%02d failed: %s", tmv.tm_year + 1900, tmv.tm_mon + 1,
               tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec, strerror(rc));
}

int L_UTILS_nSetSysDateNow(U32 secondsSince1970)
{
    {
        std::lock_guard<std::mutex> g(s_sysDateLock);
        // Recording this value makes the next filtered set measure its one-hour step from the
        // user's own setting.
        s_lastSysDate = secondsSince1970;
    }
    int rc = s_clockSetter.load()(secondsSince1970);
    if (rc != 0)
        log_me("set system date to %u failed: %s", secondsSince1970, strerror(rc));
    return rc;
}

void L_CLOCK_UseManualClock(BOOLEAN manual)
{
    // Holding the advance lock keeps a mode switch from landing in the middle of an advance.
    std::lock_guard<std::mutex> g(s_advanceLock);
    if (manual) {
        if (!s_manual.load()) {
            // The start is fixed from the real clock first, so since-start readings carry on
            // smoothly into manual time. A second switch-on keeps the manual time as it is.
            sinceStartNs();
            s_manualNs.store(realNowNs());
            s_manual.store(true, std::memory_order_release);
        }
    } else if (s_manual.load()) {
        s_manual.store(false, std::memory_order_release);
        // Parked waits are woken so they re-check their deadlines against the real clock.
        wakeManualWaiters();
    }
}

BOOLEAN L_CLOCK_IsManual(void) { return s_manual.load() ? TRUE : FALSE; }

U32 L_CLOCK_ManualWaiters(void)
{
    std::lock_guard<std::mutex> g(s_waitersLock);
    // The count includes duplicate registrations of the same pair.
    return (U32)s_waiters.size();
}

void L_CLOCK_Advance(TICKS t)
{
    std::lock_guard<std::mutex> g(s_advanceLock);
    if (!s_manual.load())
        return;
    // The step t is in milliseconds and is converted to nanoseconds here.
    U64 target = s_manualNs.load() + (U64)t * 1000000ull;
    // Step through the timer expiries in order, so each sees its own time.
    U64 at = 0;
    // For example, from a manual time of 0, advancing by 100 ms with timers due at 30 ms and 70 ms
    // sets the time to 30 ms, then 70 ms, then 100 ms. Waits are woken before each expiry fires.
    while (TIMER_ManualNextExpiry(target, &at)) {
        setManualNs(at);
        wakeManualWaiters();
        TIMER_ManualExpire(at);
    }
    setManualNs(target);
    wakeManualWaiters();
}
