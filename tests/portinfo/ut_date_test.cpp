/*
 * Checks the ut_date helpers that convert between seconds since 1970 and packed DDMMYY dates with
 * HHMMSS times, validate and split those packed values, convert signed HHMMSS offsets, and map to
 * and from UT_TM. Edge cases cover the ends of the signed 32-bit range, the split of two-digit
 * years into 1970–1999 and 2000–2069, and invalid fields. Outputs are preset to sentinel values to
 * show when a failing call leaves them alone. The last test compares every day of the range with
 * gmtime_r and timegm.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <type_traits>

#include "portinfo/ut_date.h"

namespace {

// A swapped call (offset first, as some callers write it) must not compile.
template <class A, class D>
concept Time2DateCallable = requires(A a, D d, UT_DATE* pd, UT_TIME* pt) { ut_time2date(a, pd, pt, d); };
// The concept only checks that the call compiles; it is never run.
static_assert(Time2DateCallable<UT_TIME_T, UT_SECSOFS>);
static_assert(!Time2DateCallable<UT_SECSOFS, UT_TIME_T>);

TEST(UtDate, Time2DateEdges)
{
    struct Case {
        UT_TIME_T secs;
        S32 ofs;
        S32 rc;
        UT_DATE date;
        UT_TIME time;
    } cases[] = {
        {0, 0, 0, 10170, 0},
        {946684800, 0, 0, 10100, 0},
        {946684800, 3600, 0, 10100, 10000},
        {946684800, -1, 0, 311299, 235959},
        {0, -1, 4, 7, 7},         // negative: outputs untouched
        {-1, 0, 4, 7, 7},
        {0x7FFFFFFF, 0, 0, 190138, 31407},
        {0x7FFFFFFF, 1, 4, 7, 7}, // past 2^31 - 1 wraps negative
    };
    for (const Case& c : cases) {
        // Both outputs start at 7 so a call that returns 4 can be seen to leave them unchanged;
        // 946684800 with an offset of −1 s lands on 311299 at 235959, the previous day.
        UT_DATE d = 7;
        UT_TIME t = 7;
        EXPECT_EQ(c.rc, ut_time2date(c.secs, &d, &t, UT_SECSOFS{c.ofs})) << c.secs << " " << c.ofs;
        EXPECT_EQ(c.date, d) << c.secs;
        EXPECT_EQ(c.time, t) << c.secs;
    }
}

TEST(UtDate, Date2TimeEdges)
{
    struct Case {
        S32 ofs;
        UT_DATE date;
        UT_TIME time;
        S32 rc;
        UT_TIME_T secs; // -7: untouched
    } cases[] = {
        {0, 10100, 0, 0, 946684800},
        {0, 10170, 0, 0, 0},
        {0, 10169, 0, 3, -7},                     // 2069 overflows
        {0, 10138, 0, 0, 2145916800},
        {0, 10100, 250000, 0, 946684800 + 90000}, // the hour is unchecked
        {3600, 10170, 0, 3, -3600},               // negative stored, then 3
        {-3600, 10100, 0, 0, 946688400},
        {0, 300200, 0, 3, -7},                    // 30 February
        {0, 10100, 6000, 3, -7},                  // minute 60
        {0, 190138, 31407, 0, 0x7FFFFFFF},
        {0, 190138, 31408, 3, -7},
        {0, 190138, 40000, 3, -7},                // hour pushes past 2^31 - 1
    };
    for (const Case& c : cases) {
        // −7 marks an untouched output; range and field errors return 3.
        UT_TIME_T s = -7;
        EXPECT_EQ(c.rc, ut_date2time(UT_SECSOFS{c.ofs}, c.date, c.time, &s)) << c.date << " " << c.time;
        EXPECT_EQ(c.secs, s) << c.date << " " << c.time;
    }
}

// Both validators return 0 when valid and 1 otherwise. The cases accept day 29 of month 02 in
// years 00 and 04 but not 01, and reject month 00, day 31 of month 04, hour 24, minute 60 and
// second 60.
TEST(UtDate, Validity)
{
    struct Case {
        U32 v;
        S32 date, time;
    } cases[] = {
        {290200, 0, 1}, {290201, 1, 1}, {290204, 0, 1}, {311299, 0, 1}, {311300, 1, 1},
        {10000, 1, 0},  {1, 1, 0},      {0, 1, 0},      {310400, 1, 1}, {310500, 0, 1},
        {240000, 1, 1}, {235959, 1, 0}, {126000, 1, 1}, {125960, 1, 1}, {125959, 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.date, ut_dateisvalid(c.v)) << c.v;
        EXPECT_EQ(c.time, ut_timeisvalid(c.v)) << c.v;
    }
    // dt starts as {1, 2} and is unchanged after the two refused calls, so ut_mkdatetime writes
    // only on success.
    UT_DATETIME dt{1, 2};
    EXPECT_EQ(1, ut_mkdatetime(&dt, 300200, 0));
    EXPECT_EQ(1, ut_mkdatetime(&dt, 10100, 240000));
    EXPECT_EQ(1u, dt.Date);
    EXPECT_EQ(2u, dt.Time);
    EXPECT_EQ(0, ut_mkdatetime(&dt, 50319, 123456));
    UT_DATE d;
    UT_TIME t;
    ut_getdate(dt, &d);
    ut_gettime(dt, &t);
    EXPECT_EQ(50319u, d);
    EXPECT_EQ(123456u, t);
    U32 v[7];
    ut_getday(d, &v[0]);
    ut_getmonth(d, &v[1]);
    ut_getyear(d, &v[2]);
    ut_gethour(t, &v[3]);
    ut_getmin(t, &v[4]);
    ut_getsec(t, &v[5]);
    ut_getcompleteyear(d, &v[6]);
    const U32 want[7] = {5, 3, 19, 12, 34, 56, 2019};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(want[i], v[i]) << i;
    // Year 70 is 1970 and year 69 is 2069.
    ut_getcompleteyear(10170, &v[6]);
    EXPECT_EQ(1970u, v[6]);
    ut_getcompleteyear(10169, &v[6]);
    EXPECT_EQ(2069u, v[6]);
}

TEST(UtDate, Offsets)
{
    // Offsets are signed HHMMSS: −5400 s is −01:30:00, written −13000. The largest magnitude is
    // 35999999 s, written 99995959; anything beyond, INT32_MIN included, becomes 0.
    EXPECT_EQ(-13000, ut_secstotimeofs(-5400));
    EXPECT_EQ(-5400, ut_timeofstosecs(-13000));
    EXPECT_EQ(0, ut_secstotimeofs(36000000));
    EXPECT_EQ(99995959, ut_secstotimeofs(35999999));
    EXPECT_EQ(-99995959, ut_secstotimeofs(-35999999));
    EXPECT_EQ(0, ut_secstotimeofs(INT32_MIN));
    EXPECT_EQ(35999999, ut_timeofstosecs(99995959));
    EXPECT_EQ(0, ut_timeofstosecs(99996000));
    EXPECT_EQ(0, ut_timeofstosecs(INT32_MIN));
    EXPECT_EQ(3723, ut_timeofstosecs(10203));
    // ut_addtimeofs adds in seconds and re-encodes: 13000 (5400 s) plus −3000 (−1800 s) is 3600 s,
    // written 10000.
    EXPECT_EQ(10000, ut_addtimeofs(13000, -3000));
    EXPECT_EQ(-3000, ut_addtimeofs(-13000, 10000));
    EXPECT_EQ(0, ut_addtimeofs(99995959, 1));         // the sum leaves the range
    EXPECT_EQ(0, ut_addtimeofs(99996000, 0));         // an operand out of range
    EXPECT_EQ(99995959, ut_addtimeofs(99995958, 1));
}

TEST(UtDate, Tm2GmtRefusesWhatNamesNoInstant)
{
    UT_TM t{};
    // tm_year 69 is 1969, before second 0, so the conversion refuses and leaves s at 5.
    t.tm_year = 69;
    t.tm_mon = 11;
    t.tm_mday = 31;
    t.tm_hour = 23;
    UT_TIME_T s = 5;
    EXPECT_EQ(3, ut_tm2gmt(&s, &t));
    EXPECT_EQ(5, s);
    t = UT_TM{};
    // tm_mon counts from 0, so 3 is April and day 31 does not exist; day 30 converts to 957052800.
    t.tm_year = 100;
    t.tm_mon = 3;
    t.tm_mday = 31;
    EXPECT_EQ(3, ut_tm2gmt(&s, &t));
    t.tm_mday = 30;
    EXPECT_EQ(0, ut_tm2gmt(&s, &t));
    EXPECT_EQ(957052800, s);
    S32 y = 0;
    // −1 lies before second 0 and is refused with 4, as ut_time2date does.
    EXPECT_EQ(4, ut_yearofuttimet(-1, &y));
    EXPECT_EQ(0, ut_yearofuttimet(951782400, &y)); // 2000-02-29
    EXPECT_EQ(2000, y);
    EXPECT_EQ(1, ut_yearisleap(2000));
    EXPECT_EQ(0, ut_yearisleap(2100));
    EXPECT_EQ(1, ut_yearisleap(2004));
    EXPECT_EQ(0, ut_yearisleap(2001));
}

// Every day from 2000 to 2037, at a few times of day, against the C library.
TEST(UtDate, EveryDayAgreesWithTheCLibrary)
{
    // Day number of 946684800. The loop stops at the last day whose final second still fits in
    // 0x7FFFFFFF, with the bound computed in S64 so the test itself cannot overflow S32.
    const S32 kDay0 = 946684800 / 86400;
    for (S32 nDay = kDay0; (S64)nDay * 86400 + 86399 <= 0x7FFFFFFF; ++nDay) {
        // Midnight, 12:34:56 and the last second of each day.
        for (S32 nSod : {0, 45296, 86399}) {
            const UT_TIME_T n = nDay * 86400 + nSod;
            const time_t tt = n;
            struct tm ref;
            ASSERT_NE(nullptr, gmtime_r(&tt, &ref));
            UT_TM mine;
            ASSERT_EQ(0, ut_gmtime(n, &mine));
            ASSERT_EQ(ref.tm_year, mine.tm_year) << n;
            ASSERT_EQ(ref.tm_mon, mine.tm_mon) << n;
            ASSERT_EQ(ref.tm_mday, mine.tm_mday) << n;
            ASSERT_EQ(ref.tm_yday, mine.tm_yday) << n;
            // Compared as seconds of the day, so hour, minute and second are checked together.
            ASSERT_EQ(ref.tm_hour * 3600 + ref.tm_min * 60 + ref.tm_sec,
                      mine.tm_hour * 3600 + mine.tm_min * 60 + mine.tm_sec) << n;
            UT_TIME_T back = -1;
            ASSERT_EQ(0, ut_tm2gmt(&back, &mine));
            ASSERT_EQ((S64)timegm(&ref), back);
            UT_DATE d;
            UT_TIME t;
            ASSERT_EQ(0, ut_time2date(n, &d, &t, UT_SECSOFS{0}));
            ASSERT_EQ(0, ut_dateisvalid(d));
            // The round trip through the packed date and time must return the same second.
            ASSERT_EQ(0, ut_date2time(UT_SECSOFS{0}, d, t, &back));
            ASSERT_EQ(n, back);
        }
    }
}

} // namespace
