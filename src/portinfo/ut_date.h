// Calendar helpers of the tides code and the information screen: seconds since
// 1970 UTC, packed DDMMYY dates and HHMMSS times, and packed signed durations.
// Pure functions returning 0 or a small error number.
#pragma once
#include "kernel/l_types.h"

typedef U32 UT_DATE;    // day * 10000 + month * 100 + two-digit year
typedef U32 UT_TIME;    // hour * 10000 + minute * 100 + second
typedef S32 UT_TIMEOFS; // signed packed duration, every part carries the sign
typedef S32 UT_TIME_T;  // seconds since 1970-01-01 00:00:00 UTC

// A time-zone or tidal offset in plain seconds. Its own type so that a call
// with the seconds and the offset swapped does not compile.
struct UT_SECSOFS {
    S32 s;
};

typedef struct ut_datetime_tag {
    UT_DATE Date;
    UT_TIME Time;
} UT_DATETIME;

// Broken-down UTC time; the fields of the platform record the library uses.
struct UT_TM {
    S32 tm_sec;
    S32 tm_min;
    S32 tm_hour;
    S32 tm_mday; // 1-31
    S32 tm_mon;  // 0-11
    S32 tm_year; // years since 1900
    S32 tm_yday; // 0-365
};

enum : S32 {
    UT_OK = 0,
    UT_ERR_INVALID = 1,     // invalid packed date or time
    UT_ERR_RANGE = 3,       // not representable, or negative after the offset
    UT_ERR_NEGATIVE = 4,    // negative second count
};

S32 ut_time2date(UT_TIME_T nSecs, UT_DATE* pDate, UT_TIME* pTime, UT_SECSOFS sOfs);
S32 ut_date2time(UT_SECSOFS sOfs, UT_DATE nDate, UT_TIME nTime, UT_TIME_T* pSecs);
S32 ut_gmtime(UT_TIME_T nSecs, UT_TM* pTm);
S32 ut_tm2gmt(UT_TIME_T* pSecs, const UT_TM* pTm);
S32 ut_calcsUTCdate(S32 nDays, UT_TM* pTm);
S32 ut_calcsdate(S32 nYear1900, S32 nYday, UT_TM* pTm);
S32 ut_calcstime(S32 nSecsOfDay, UT_TM* pTm);
S32 ut_yearofuttimet(UT_TIME_T nSecs, S32* pYear);
S32 ut_yearisleap(S32 nYear);

S32 ut_dateisvalid(UT_DATE nDate);
S32 ut_timeisvalid(UT_TIME nTime);
S32 ut_mkdatetime(UT_DATETIME* pDt, UT_DATE nDate, UT_TIME nTime);

S32 ut_getdate(UT_DATETIME sDt, UT_DATE* pDate);
S32 ut_gettime(UT_DATETIME sDt, UT_TIME* pTime);
S32 ut_getday(UT_DATE nDate, U32* pDay);
S32 ut_getmonth(UT_DATE nDate, U32* pMonth);
S32 ut_getyear(UT_DATE nDate, U32* pYear);
S32 ut_gethour(UT_TIME nTime, U32* pHour);
S32 ut_getmin(UT_TIME nTime, U32* pMin);
S32 ut_getsec(UT_TIME nTime, U32* pSec);
S32 ut_getcompleteyear(UT_DATE nDate, U32* pYear);

UT_TIMEOFS ut_secstotimeofs(S32 nSecs);
S32 ut_timeofstosecs(UT_TIMEOFS nOfs);
UT_TIMEOFS ut_addtimeofs(UT_TIMEOFS nA, UT_TIMEOFS nB);
