// Services shared by the tides code: the missing-value marker of card numbers,
// doubles to 16.16, magnetic variation of current directions and the checked
// split of an interface date-time.
#pragma once
#include "kernel/l_types.h"
#include "portinfo/bp_dir.h"
#include "portinfo/tc_fixed.h"
#include "portinfo/ut_date.h"

// Statuses of the tides code.
constexpr U32 TC_STATUS_OK = 0x80000000u;
constexpr U32 TC_STATUS_NO_DATA = 0x10010017u;
constexpr U32 TC_STATUS_NO_DAILY_CURRENTS = 0x00010011u;
constexpr U32 TC_STATUS_BEFORE_TABLES = 0x1001001Eu;
constexpr U32 TC_STATUS_BAD_DATE = 0x00010021u;
constexpr U32 TC_STATUS_ZERO_STEP = 0x00010024u;
constexpr U32 TC_STATUS_METHOD = 0x0001001Fu;
constexpr U32 TC_STATUS_TOO_MANY_CONSTITUENTS = 0x0001001Eu;
constexpr U32 TC_STATUS_REFERENCE_METHOD = 0x00010023u;
constexpr U32 TC_STATUS_NO_INTERPOLATION = 0x0001001Du;
constexpr U32 TC_STATUS_OUTSIDE_TIME_TABLE = 0x00010018u;
constexpr U32 TC_STATUS_EQUAL_SPRING_RATES = 0x10010021u;
constexpr U32 TC_STATUS_BAD_EVENT_HOURS = 0x1001001Fu;

// Records of the tides interface: local packed times, metres, knots, degrees.
typedef struct tag_tide {
    UCHAR Type;
    UT_TIMEOFS Time;
    FLOAT Intensity;
} TIDE;
typedef struct tag_tides {
    TIDE Tide[5];
} DAILY_TIDES;
typedef struct tag_current {
    UCHAR Type;
    UT_TIMEOFS Time;
    FLOAT Direction;
    FLOAT Intensity;
} CURRENT;
typedef struct tag_currents {
    CURRENT Curr[11];
} DAILY_CURRENTS;

// 2000-02-01 00:00:00 UTC: the first date the tables serve.
constexpr UT_TIME_T TC_FIRST_DAY = 949363200;
// 2000-01-01 00:00:00 UTC: engine and moon-phase times count from here.
constexpr UT_TIME_T TC_EPOCH_2000 = 946684800;

namespace tce {

// The missing-value marker: all eight bytes 0xFF (tested by bytes, not value).
bool IsNaF(const DOUBLE* p);
// Reads the next card single, stores it and tells whether it is missing.
bool IsNaN(UCHAR** ppReader, DOUBLE* pOut);

} // namespace tce

tce::fixed tc_ToFixed(DOUBLE x);
DOUBLE tc_ToFLOAT(tce::fixed f);
S32 tc_sign(DOUBLE x);
DOUBLE tc_MagneticVariation(const BPTABLE* pTable, DOUBLE dDirection);
// Records of a series of span hours at step x 3 minutes (the low 16 bits of
// step): span * 20 / step; 0 for step 0, and no wrap for a huge span.
constexpr U32 tc_SeriesCount(U32 span, U32 step)
{
    const U64 n = (step & 0xFFFF) ? (U64)span * 20 / (step & 0xFFFF) : 0;
    return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : (U32)n;
}
U32 tc_SplitDateTime(const UT_DATETIME* pDt, UT_DATE* pDate, UT_TIME* pTime, S32* pMonth, S32* pDay);
// TC_STATUS_BAD_DATE when the day runs past the calendar's range (its last
// second after 2038-01-19 03:14:07 read as UTC): its later events have no time.
U32 tc_CheckWholeDay(UT_DATE date);
