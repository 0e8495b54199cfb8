// The monotonic time base of the kernel and the application. Every reading
// goes through one clock source that tests can replace and drive.
#pragma once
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

// Test hooks: a manual clock that only moves when advanced. Every timed wait
// and timer of the kernel follows it.
void L_CLOCK_UseManualClock(BOOLEAN manual);
void L_CLOCK_Advance(TICKS t);
// The raw monotonic reading of the current clock source.
void L_CLOCK_GetMonotonic(struct timespec* now);
