// Date-time helpers of the almanac on the system's struct timespec: building
// times and dates, comparing and adding them, and setting the calendar clock.
#pragma once
#include <time.h>

#include "kernel/l_types.h"

typedef struct timespec GTIME;

// The largest time: {0x7FFFFFFF s, 999,999,999 ns}.
extern const GTIME gGTIME_tInfinite;

BOOLEAN GTIME_bInitTime(GTIME* pTime, U32 u32Millis);
BOOLEAN GTIME_bMakeTime(GTIME* pTime, U32 u32Hours, U32 u32Minutes, U32 u32Seconds, U32 u32Millis);
// Midnight of the date, in UTC when bFromUtc, else in the process's local time.
// FALSE when the date cannot be represented.
BOOLEAN GTIME_bMakeDate(GTIME* pTime, U32 u32Year, U32 u32Month, U32 u32Day, BOOLEAN bFromUtc);
// The real-time clock.
BOOLEAN GTIME_bGetTime(GTIME* pTime);
// 1, 0 or -1 as a is later than, equal to or earlier than b.
S32 GTIME_nCompareTime(const GTIME* pA, const GTIME* pB);
BOOLEAN GTIME_bAddTime(const GTIME* pA, const GTIME* pB, GTIME* pSum);
// a - b; both parts of the result carry the same sign.
BOOLEAN GTIME_bSubTime(const GTIME* pA, const GTIME* pB, GTIME* pDifference);
BOOLEAN GTIME_bAbsTime(GTIME* pTime);

// Sets the calendar clock through the kernel's clock setter (whole seconds).
BOOLEAN GTIME_bSetTime(const GTIME* pTime);
// Asks the NTP server pcServer to set the clock: ntpdate run directly, without
// a shell; FALSE for a name that is not a plain host name (letters, digits,
// '-' and '.', at most 253 characters) or when ntpdate fails.
BOOLEAN GTIME_bSetTimeWithNtpServer(const char* pcServer);
