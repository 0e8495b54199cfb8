/*
 * Shared helpers for the tides code: spotting the all-0xFF missing marker, rounding doubles into
 * 16.16 fixed, applying the station's magnetic variation to a direction, and checking a date
 * against the calendar and the first tabulated day.
 */
#include "portinfo/tc_common.h"

#include <cmath>
#include <cstring>

#include "chart/t_chart_readb.h"

namespace tce {

bool IsNaF(const DOUBLE* p)
{
    UCHAR b[sizeof(DOUBLE)];
    memcpy(b, p, sizeof b);
    for (UCHAR c : b)
        if (c != 0xFF)
            return false;
    return true;
}

bool IsNaN(UCHAR** ppReader, DOUBLE* pOut)
{
    *pOut = ch_ReadFloatCache(ppReader);
    return IsNaF(pOut);
}

} // namespace tce

tce::fixed tc_ToFixed(DOUBLE x)
{
    // A half is added or subtracted before truncation, so halves round away from zero; 1.00001
    // gives 65537.
    return x > 0 ? (tce::fixed)(x * 65536 + 0.5) : (tce::fixed)(x * 65536 - 0.5);
}

DOUBLE tc_ToFLOAT(tce::fixed f) { return f / 65536.0; }

S32 tc_sign(DOUBLE x) { return x < 0 ? -1 : 1; }

DOUBLE tc_MagneticVariation(const BPTABLE* pTable, DOUBLE dDirection)
{
    const DOUBLE v = pTable->HarmonicInfoTable.MagneticVariation;
    // A direction not above 0, including a NaN, or a zero variation is returned unchanged.
    // Otherwise the sum wraps into 0..360: 350 plus 15 gives 5.
    if (!(dDirection > 0) || v == 0)
        return dDirection;
    DOUBLE r = dDirection + v - 360 * std::floor((dDirection + v) / 360);
    if (r < 0)
        r += 360;
    return r;
}

U32 tc_SplitDateTime(const UT_DATETIME* pDt, UT_DATE* pDate, UT_TIME* pTime, S32* pMonth, S32* pDay)
{
    // With pDt null, *pDate must already hold the date to check.
    if (pDt) {
        *pDate = pDt->Date;
        if (pTime)
            *pTime = pDt->Time;
    }
    UT_TIME_T t;
    if (ut_date2time(UT_SECSOFS{0}, *pDate, 0, &t) != UT_OK)
        return TC_STATUS_BAD_DATE;
    if (t < TC_FIRST_DAY)
        return TC_STATUS_BEFORE_TABLES;
    // Month and day are filled in only when both pointers are given.
    if (pMonth && pDay) {
        U32 m, d;
        ut_getmonth(*pDate, &m);
        ut_getday(*pDate, &d);
        *pMonth = (S32)m;
        *pDay = (S32)d;
    }
    return TC_STATUS_OK;
}

U32 tc_CheckWholeDay(UT_DATE date)
{
    UT_TIME_T t;
    return ut_date2time(UT_SECSOFS{0}, date, 235959, &t) == UT_OK ? TC_STATUS_OK : TC_STATUS_BAD_DATE;
}
