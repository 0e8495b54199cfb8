// The monotonic time base of the kernel and the application. Every reading
// goes through one clock source that tests can replace and drive.
#pragma once
#include <pthread.h>
#include <time.h>
#include "kernel/l_types.h"

// Monotonic time since the first reading.
U64 L_CLOCK_qwGetTimeInNans(void);
U64 L_CLOCK_qwGetTimeInMicros(void);
U64 L_CLOCK_qwGetTimeInMillis(void);
U64 L_CLOCK_qwGetTimeInTicks(void);

// Absolute deadlines on the monotonic clock source.
void L_CLOCK_PrepTimeoutTicks(struct timespec* deadline, TICKS t);
void L_CLOCK_PrepTimeoutSeconds(struct timespec* deadline, U32 s);
void L_CLOCK_StoreTimerspec(struct itimerspec* it, TICKS start, TICKS recur);
TICKS L_CLOCK_ScanTimerspec(const struct itimerspec* it);
void L_CLOCK_Sleep(TICKS t);

// Monotonic clock (since boot) in ms; also as seconds and microseconds.
int lm_gettime(long* sec, long* usec);

// Sets the calendar clock when it moved by an hour or more since the last set.
void L_UTILS_vSetSysDate(U32 secondsSince1970);
// Sets the calendar clock without the one-hour filter (a user's own setting);
// later filtered sets compare against it. Returns 0 or an errno value.
int L_UTILS_nSetSysDateNow(U32 secondsSince1970);
// What actually sets the calendar clock; returns 0 or an errno value.
// Replaceable so tests can watch it; returns the previous setter.
typedef int (*L_CLOCK_SETTER)(U32 secondsSince1970);
L_CLOCK_SETTER L_UTILS_SetClockSetter(L_CLOCK_SETTER setter);
// The setter that moves the system's calendar clock; the default setter only
// records the request (readable below) so nothing but the unit itself on its
// board ever sets the clock.
int L_UTILS_RealClockSetter(U32 secondsSince1970);
U32 L_UTILS_u32RecordedSysDate(void);

// Test hooks: a manual clock that only moves when advanced. Every timed wait
// and timer of the kernel follows it.
void L_CLOCK_UseManualClock(BOOLEAN manual);
void L_CLOCK_Advance(TICKS t);
BOOLEAN L_CLOCK_IsManual(void);
// Test hook: timed waits now parked on the manual clock.
U32 L_CLOCK_ManualWaiters(void);
// The raw monotonic reading of the current clock source.
void L_CLOCK_GetMonotonic(struct timespec* now);

// Kernel-internal: waits on a condition variable created on the monotonic
// clock, with the mutex held, until woken or until the deadline (NULL = none)
// passes on the clock source. Returns 0 (woken, maybe spuriously) or ETIMEDOUT.
int L_CLOCK_CondWait(pthread_cond_t* cond, pthread_mutex_t* mutex, const struct timespec* deadline);
// Kernel-internal: initialises a condition variable on the monotonic clock.
void L_CLOCK_InitCond(pthread_cond_t* cond);
