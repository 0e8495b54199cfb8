/*
 * Converts between seconds since 1970 UTC, broken-down UT_TM records, packed DDMMYY dates with
 * HHMMSS times, and packed signed durations. ut_gmtime splits seconds into whole days and seconds
 * of the day, walking years from 1970 and then months; ut_tm2gmt inverts it by searching over
 * ut_gmtime. ut_date2time and ut_time2date join the two with an offset in seconds and read
 * two-digit years 70-99 as 19xx and 00-69 as 20xx. No state is kept between calls.
 */
#include "portinfo/ut_date.h"

namespace {

// 35999999 s is 9999 h 59 min 59 s, the same limit that kMaxOfsPacked gives in packed form.
constexpr S32 kMaxOfsSecs = 35999999;
constexpr S32 kMaxOfsPacked = 99995959;

S32 MonthLength(S32 nMonth0, bool bLeap)
{
    // Decided per call: no month table is shared between threads.
    static constexpr S32 kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // nMonth0 counts from 0, so 1 is February; callers keep it in 0..11.
    return nMonth0 == 1 && bLeap ? 29 : kDays[nMonth0];
}

// Works in 64 bits, so negating the smallest S32 offset cannot overflow.
S64 Abs(S64 n) { return n < 0 ? -n : n; }

// Lexicographic (year, month, day, hour, minute, second).
int Compare(const UT_TM& a, const UT_TM& b)
{
    const S32 av[6] = {a.tm_year, a.tm_mon, a.tm_mday, a.tm_hour, a.tm_min, a.tm_sec};
    const S32 bv[6] = {b.tm_year, b.tm_mon, b.tm_mday, b.tm_hour, b.tm_min, b.tm_sec};
    for (int i = 0; i < 6; ++i)
        if (av[i] != bv[i])
            return av[i] < bv[i] ? -1 : 1;
    return 0;
}

} // namespace

S32 ut_yearisleap(S32 nYear)
{
    return (nYear % 4 == 0 && nYear % 100 != 0) || nYear % 400 == 0 ? 1 : 0;
}

S32 ut_calcsUTCdate(S32 nDays, UT_TM* pTm)
{
    S32 nYear = 1970;
    // Subtracts whole years from 1970 on, and what is left is the day of the year: 365 days give
    // 1971, day 0.
    for (;;) {
        const S32 nLen = ut_yearisleap(nYear) ? 366 : 365;
        if (nDays < nLen)
            break;
        nDays -= nLen;
        ++nYear;
    }
    return ut_calcsdate(nYear - 1900, nDays, pTm);
}

S32 ut_calcsdate(S32 nYear1900, S32 nYday, UT_TM* pTm)
{
    const bool bLeap = ut_yearisleap(nYear1900 + 1900) != 0;
    pTm->tm_yday = nYday;
    S32 nMon = 0;
    // December takes whatever is left. In a common year, day 59 gives 59 - 31 = 28, which fills
    // February, so the result is March 1st.
    while (nMon < 11 && nYday >= MonthLength(nMon, bLeap)) {
        nYday -= MonthLength(nMon, bLeap);
        ++nMon;
    }
    pTm->tm_mon = nMon;
    pTm->tm_mday = nYday + 1;
    pTm->tm_year = nYear1900;
    return UT_OK;
}

S32 ut_calcstime(S32 nSecsOfDay, UT_TM* pTm)
{
    // Nothing is range-checked here: more than 86399 seconds give hour 24 or more.
    pTm->tm_hour = nSecsOfDay / 3600;
    pTm->tm_min = (nSecsOfDay % 3600) / 60;
    pTm->tm_sec = nSecsOfDay % 60;
    return UT_OK;
}

S32 ut_gmtime(UT_TIME_T nSecs, UT_TM* pTm)
{
    if (nSecs < 0)
        return UT_ERR_NEGATIVE;
    ut_calcsUTCdate(nSecs / 86400, pTm);
    ut_calcstime(nSecs % 86400, pTm);
    return UT_OK;
}

S32 ut_tm2gmt(UT_TIME_T* pSecs, const UT_TM* pTm)
{
    // Fixes the result bit by bit from bit 30 down, keeping a candidate whenever its ut_gmtime is
    // not later than the target. This needs ut_gmtime to grow with the seconds; Compare ignores
    // tm_yday.
    S32 nResult = 0;
    S32 nBit = 1 << 30;
    S32 nCand = nBit;
    for (int i = 0; i < 31; ++i) {
        UT_TM c;
        ut_gmtime(nCand, &c);
        if (Compare(c, *pTm) <= 0)
            nResult = nCand;
        nBit >>= 1;
        nCand = nResult | nBit;
    }
    UT_TM c;
    ut_gmtime(nResult, &c);
    // A record before 1970, past the S32 range, or with an impossible field such as day 31 in a
    // 30-day month is never reached exactly.
    if (Compare(c, *pTm) != 0)
        return UT_ERR_RANGE;
    *pSecs = nResult;
    return UT_OK;
}

S32 ut_yearofuttimet(UT_TIME_T nSecs, S32* pYear)
{
    UT_TM t;
    if (ut_gmtime(nSecs, &t) != UT_OK)
        return UT_ERR_NEGATIVE;
    *pYear = t.tm_year + 1900;
    return UT_OK;
}

S32 ut_dateisvalid(UT_DATE nDate)
{
    // 311299 is day 31, month 12, year 99, the largest packed date.
    if (nDate > 311299)
        return UT_ERR_INVALID;
    const U32 nDay = nDate / 10000, nMonth = (nDate % 10000) / 100, nYear = nDate % 100;
    if (nMonth == 0 || nMonth > 12 || nDay == 0)
        return UT_ERR_INVALID;
    // Two-digit years: 00 counts as leap, as every year divisible by 4.
    if (nDay > (U32)MonthLength((S32)nMonth - 1, nYear % 4 == 0))
        return UT_ERR_INVALID;
    return UT_OK;
}

S32 ut_timeisvalid(UT_TIME nTime)
{
    if (nTime > 235959 || (nTime % 10000) / 100 > 59 || nTime % 100 > 59)
        return UT_ERR_INVALID;
    return UT_OK;
}

S32 ut_mkdatetime(UT_DATETIME* pDt, UT_DATE nDate, UT_TIME nTime)
{
    if (ut_timeisvalid(nTime) != UT_OK || ut_dateisvalid(nDate) != UT_OK)
        return UT_ERR_INVALID;
    pDt->Date = nDate;
    pDt->Time = nTime;
    return UT_OK;
}

S32 ut_getdate(UT_DATETIME sDt, UT_DATE* pDate) { return *pDate = sDt.Date, UT_OK; }
S32 ut_gettime(UT_DATETIME sDt, UT_TIME* pTime) { return *pTime = sDt.Time, UT_OK; }
S32 ut_getday(UT_DATE nDate, U32* p) { return *p = nDate / 10000, UT_OK; }
S32 ut_getmonth(UT_DATE nDate, U32* p) { return *p = (nDate % 10000) / 100, UT_OK; }
S32 ut_getyear(UT_DATE nDate, U32* p) { return *p = (nDate % 10000) % 100, UT_OK; }
S32 ut_gethour(UT_TIME nTime, U32* p) { return *p = nTime / 10000, UT_OK; }
S32 ut_getmin(UT_TIME nTime, U32* p) { return *p = (nTime % 10000) / 100, UT_OK; }
S32 ut_getsec(UT_TIME nTime, U32* p) { return *p = (nTime % 10000) % 100, UT_OK; }

S32 ut_getcompleteyear(UT_DATE nDate, U32* pYear)
{
    U32 nYY;
    ut_getyear(nDate, &nYY);
    *pYear = nYY > 69 ? nYY + 1900 : nYY + 2000;
    return UT_OK;
}

S32 ut_date2time(UT_SECSOFS sOfs, UT_DATE nDate, UT_TIME nTime, UT_TIME_T* pSecs)
{
    U32 nDay, nMonth, nYY, nHour, nMin, nSec;
    ut_getday(nDate, &nDay);
    ut_getmonth(nDate, &nMonth);
    ut_getyear(nDate, &nYY);
    ut_gethour(nTime, &nHour);
    ut_getmin(nTime, &nMin);
    ut_getsec(nTime, &nSec);
    UT_TM t{};
    t.tm_mday = (S32)nDay;
    t.tm_mon = (S32)nMonth - 1;
    // The hour stays out of the record and is added in seconds below. The record is therefore the
    // date's midnight, and only the date, minute and second must exist; minute 60 fails in
    // ut_tm2gmt.
    t.tm_year = nYY <= 69 ? (S32)nYY + 100 : (S32)nYY;
    t.tm_min = (S32)nMin;
    t.tm_sec = (S32)nSec;
    UT_TIME_T nBase;
    if (ut_tm2gmt(&nBase, &t) != UT_OK)
        return UT_ERR_RANGE;
    // The hour is not range-checked: 25 h adds a day and an hour.
    const S64 nRes = (S64)nBase + (S64)nHour * 3600 - sOfs.s;
    if (nRes > 0x7FFFFFFF)
        return UT_ERR_RANGE;
    *pSecs = (UT_TIME_T)nRes;
    // A sum above 2^31 - 1 is refused unstored; a negative one is stored but still reported as
    // UT_ERR_RANGE.
    return nRes < 0 ? UT_ERR_RANGE : UT_OK;
}

S32 ut_time2date(UT_TIME_T nSecs, UT_DATE* pDate, UT_TIME* pTime, UT_SECSOFS sOfs)
{
    const S64 nLocal = (S64)nSecs + sOfs.s;
    // Past 2^31 - 1 the 32-bit sum would wrap negative: refused alike.
    if (nLocal < 0 || nLocal > 0x7FFFFFFF)
        return UT_ERR_NEGATIVE;
    UT_TM t;
    ut_gmtime((UT_TIME_T)nLocal, &t);
    const S32 nYY = t.tm_year > 99 ? t.tm_year - 100 : t.tm_year;
    *pDate = (UT_DATE)(t.tm_mday * 10000 + (t.tm_mon + 1) * 100 + nYY);
    *pTime = (UT_TIME)(t.tm_hour * 10000 + t.tm_min * 100 + t.tm_sec);
    return UT_OK;
}

UT_TIMEOFS ut_secstotimeofs(S32 nSecs)
{
    if (nSecs > kMaxOfsSecs || nSecs < -kMaxOfsSecs)
        return 0;
    // Division truncates toward zero, so each part keeps the sign: -3661 gives -1, -1, -1 and
    // packs to -10101.
    const S32 h = nSecs / 3600, m = (nSecs % 3600) / 60, s = nSecs % 60;
    return h * 10000 + m * 100 + s;
}

S32 ut_timeofstosecs(UT_TIMEOFS nOfs)
{
    if (Abs(nOfs) > kMaxOfsPacked)
        return 0;
    // Inverse of ut_secstotimeofs: -10101 splits into -1, -1, -1 and gives -3661. The parts are
    // not range-checked, so 170 gives 130.
    const S32 h = nOfs / 10000, m = (nOfs % 10000) / 100, s = nOfs % 100;
    return h * 3600 + m * 60 + s;
}

UT_TIMEOFS ut_addtimeofs(UT_TIMEOFS nA, UT_TIMEOFS nB)
{
    if (Abs(nA) > kMaxOfsPacked || Abs(nB) > kMaxOfsPacked)
        return 0;
    // Sums in seconds so that carries cross minutes and hours: 3000 plus 3000 is 1800 + 1800 =
    // 3600 s, returned as 10000. An out-of-range input or sum gives 0.
    const S64 nSum = (S64)ut_timeofstosecs(nA) + ut_timeofstosecs(nB);
    if (Abs(nSum) > kMaxOfsPacked)
        return 0;
    return ut_secstotimeofs((S32)nSum);
}
