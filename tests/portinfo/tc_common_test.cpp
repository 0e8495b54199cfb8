/*
 * Checks the shared helpers: the all-0xFF missing marker for doubles, the card reader that steps
 * over 4-byte singles, conversion to and from 16.16 fixed point, the sign rule, magnetic variation
 * applied to a direction, splitting and validating a packed date, and counting the records of a
 * series. The tests are independent of one another and build at most a BPTABLE with one field set.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "portinfo/bp_dir.h"
#include "portinfo/tc_common.h"

namespace {

TEST(TcCommon, MissingMarkerByBytes)
{
    DOUBLE d;
    memset(&d, 0xFF, sizeof d);
    EXPECT_TRUE(tce::IsNaF(&d));
    // With one byte changed from 0xFF the value is no longer missing, and neither is an ordinary
    // value.
    reinterpret_cast<UCHAR*>(&d)[3] = 0xFE;
    EXPECT_FALSE(tce::IsNaF(&d));
    d = 1.0;
    EXPECT_FALSE(tce::IsNaF(&d));

    // A card single that is missing, then 2.5; the reader advances by 4.
    UCHAR card[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x20, 0x40};
    // IsNaN reads one 4-byte single at p and moves p past it. It returns true for a missing value
    // and otherwise stores the value in v.
    UCHAR* p = card;
    DOUBLE v = 0;
    EXPECT_TRUE(tce::IsNaN(&p, &v));
    EXPECT_EQ(card + 4, p);
    EXPECT_FALSE(tce::IsNaN(&p, &v));
    EXPECT_EQ(2.5, v);
}

TEST(TcCommon, ToFixedRoundsHalfAwayFromZero)
{
    // Scales by 65536 and rounds half away from zero: 1.5 and -1.5 units go to 2 and -2, and -0.25
    // goes to -16384.
    EXPECT_EQ(-16384, tc_ToFixed(-0.25));
    EXPECT_EQ(0, tc_ToFixed(0.0));
    EXPECT_EQ(2, tc_ToFixed(1.5 / 65536));
    EXPECT_EQ(-2, tc_ToFixed(-1.5 / 65536));
    // tc_ToFLOAT divides back, and tc_sign counts zero as positive.
    EXPECT_EQ(0.5, tc_ToFLOAT(0x8000));
    EXPECT_EQ(-1, tc_sign(-0.1));
    EXPECT_EQ(1, tc_sign(0.0));
}

TEST(TcCommon, MagneticVariation)
{
    struct Case {
        DOUBLE var, dir, want;
    } cases[] = {
        {-3.5, 2.0, 358.5}, {-3.5, 0.0, 0.0}, {0.0, 359.9, 359.9}, {20.0, 350.0, 10.0},
        {-3.5, -2.0, -2.0}, {370.0, 5.0, 15.0}, {-720.0, 5.0, 5.0},
    };
    // 2 - 3.5 = -1.5 wraps to 358.5, 350 + 20 = 370 wraps to 10, 5 + 370 gives 15 and 5 - 720
    // gives 5, so whole turns fall away. A direction of 0 or -2 comes back unchanged.
    for (const Case& c : cases) {
        // A fresh table for each case, with only the variation set.
        BPTABLE t{};
        t.HarmonicInfoTable.MagneticVariation = c.var;
        EXPECT_DOUBLE_EQ(c.want, tc_MagneticVariation(&t, c.dir)) << c.var << " " << c.dir;
    }
}

TEST(TcCommon, SplitDateTime)
{
    struct Case {
        UT_DATE date;
        U32 status;
        S32 month, day;
    } cases[] = {
        {310100, TC_STATUS_BEFORE_TABLES, -1, -1},
        {10200, TC_STATUS_OK, 2, 1},
        {291299, TC_STATUS_BEFORE_TABLES, -1, -1}, // 1999
        {300200, TC_STATUS_BAD_DATE, -1, -1},
        {10169, TC_STATUS_BAD_DATE, -1, -1},       // 2069: past the 32-bit clock
        {311237, TC_STATUS_OK, 12, 31},
    };
    // Date and time are copied out in every case, even when refused. Dates before the tables
    // (month 1 of year 00, and year 99) are told apart by status from impossible ones (day 30 of
    // month 2, or year 69, past the 32-bit clock). Month and day stay at -1 unless the status is
    // OK.
    for (const Case& c : cases) {
        UT_DATETIME dt{c.date, 123000};
        UT_DATE d = 0;
        UT_TIME t = 0;
        S32 m = -1, day = -1;
        EXPECT_EQ(c.status, tc_SplitDateTime(&dt, &d, &t, &m, &day)) << c.date;
        EXPECT_EQ(c.date, d);
        EXPECT_EQ(123000u, t);
        EXPECT_EQ(c.month, m) << c.date;
        EXPECT_EQ(c.day, day) << c.date;
    }
    UT_DATE d = 150300;
    // Every output but the date may be null.
    EXPECT_EQ(TC_STATUS_OK, tc_SplitDateTime(nullptr, &d, nullptr, nullptr, nullptr));
}

// A series' records: span * 20 / step with the step's low 16 bits, never
// wrapped, so that a caller can compare it with the records it holds.
TEST(TcCommon, SeriesCount)
{
    // 65535 × 20 / 3 = 436900. Step 0x10005 keeps its low 16 bits, 5, giving 100, and step 0 gives
    // 0. 0xFFFFFFFF × 20 overflows 32 bits, and the count stays at 0xFFFFFFFF.
    struct Case {
        U32 span, step, records;
    } cases[] = {
        {25, 5, 100},         {24, 7, 68},           {65535, 3, 436900},          {21846, 1, 436920},
        {65535, 2, 655350},   {25, 0, 0},            {25, 0x10005, 100},          {0xFFFFFFFFu, 1, 0xFFFFFFFFu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.records, tc_SeriesCount(c.span, c.step)) << c.span << " " << c.step;
}

} // namespace
