/*
 * Checks tidal-stream predictions built on a standard-port tide: the spring–neap ratio and rate
 * blend, the slack and maximum hours found in an hourly table, the current at one instant, a day's
 * events, a time series, and stepping a packed date by whole days. Each test builds its own
 * Stream, whose tide station has harmonics in month row 0 only and whose current station holds 13
 * hourly records around high water; both stations share one BPTABLE. The current calls take the
 * tide station and the current station together. OneInstant derives its instants from the high
 * waters that tc_GetHWTides reports for the same day.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "portinfo/tc_bastream.h"
#include "portinfo/tc_batide.h"
#include "portinfo/tc_rotary.h"

using namespace tce;

namespace {

// Sets every byte to 0xFF, the pattern tce::IsNaF reports as missing, so any field set to it
// counts as absent.
DOUBLE NaF()
{
    DOUBLE d;
    memset(&d, 0xFF, sizeof d);
    return d;
}

struct Stream {
    // Owned by the fixture, so the pTable pointers set in the constructor stay valid for as long
    // as the fixture lives.
    std::unique_ptr<BPTABLE> table = std::make_unique<BPTABLE>();
    BA_TIDE_STATION ba{};
    BA_CURRENT_STATION bc{};
    // Spring rates 2|sin| of the hour: slack at -6, 0 and +6, maxima at -3 and +3.
    Stream()
    {
        // Both stations read the same table.
        ba.pTable = bc.pTable = table.get();
        // Every harmonic and mean level starts missing, and then only row 0 is filled. With no
        // monthly flags set, that row serves every month, as ConstantsByMonth in the tide tests
        // shows.
        for (auto& row : ba.Harmonic)
            for (DOUBLE& d : row)
                d = NaF();
        for (DOUBLE& d : ba.MeanLevel)
            d = NaF();
        // Phase in degrees, then amplitude, for each of four constituents in turn; 1.8 becomes an
        // M2 amplitude of 1800 in the fixed-point parameters.
        const DOUBLE h[8] = {120, 1.8, 160, 0.6, 30, 0.12, 10, 0.08};
        for (int k = 0; k < 8; ++k)
            ba.Harmonic[0][k] = h[k];
        ba.MeanLevel[0] = 3.1;
        // Records 0 to 12 stand for hours -6 to +6 about high water. Column 0 holds the hour, 1
        // the direction (45 before hour 0, 225 from it on), 2 the spring rate and 4 the neap rate,
        // half of it. For record 3 (hour -3) s is 1, giving spring 2 and neap 1; records 0, 6 and
        // 12 give s within rounding of 0.
        for (int i = 0; i < 13; ++i) {
            const DOUBLE s = fabs(sin(M_PI * i / 6));
            bc.Entries[i][0] = i - 6;
            bc.Entries[i][1] = i < 6 ? 45 : 225;
            bc.Entries[i][2] = 2 * s;
            bc.Entries[i][3] = 0;
            bc.Entries[i][4] = s;
        }
    }
    // Writes one rate into both the spring and the neap column, so any blend of the two returns
    // that rate whatever the phase or ratio.
    void Rates(const DOUBLE r[13])
    {
        for (int i = 0; i < 13; ++i)
            bc.Entries[i][2] = bc.Entries[i][4] = r[i];
    }
};

TEST(TcBaStream, SpringNeapBlend)
{
    Stream s;
    int phase;
    DOUBLE r;
    // New moon 2000-02-05 13:03, first quarter 2000-02-12 23:21 (UTC).
    ASSERT_EQ(TC_STATUS_OK, tc_DaySpringNeapRatio(&s.bc, 100200, 120000, &phase, &r));
    EXPECT_EQ(1, phase);
    EXPECT_DOUBLE_EQ(3.0 / 8, r);
    // The next phase a quarter: r of the spring rate; else r of the neap rate.
    EXPECT_NEAR(2.0 / 7 * 2 + 5.0 / 7 * 1, tc_BABlendedRate(&s.bc, 3, 1, 2.0 / 7), 1e-12);
    EXPECT_NEAR(2.0 / 7 * 1 + 5.0 / 7 * 2, tc_BABlendedRate(&s.bc, 3, 2, 2.0 / 7), 1e-12);
}

TEST(TcBaStream, EventHours)
{
    Stream s;
    S32 s1, m1, s2, m2;
    // The 2|sin| table puts slacks at hours -6 and 0 and maxima at -3 and +3. The outputs are the
    // first slack and maximum, then the second pair.
    ASSERT_EQ(TC_STATUS_OK, tc_FindBACurrentOffsets(&s.bc, 0, 0.5, &s1, &m1, &s2, &m2));
    EXPECT_EQ(-6, s1);
    EXPECT_EQ(-3, m1);
    EXPECT_EQ(0, s2);
    EXPECT_EQ(3, m2);
    // A maximum that climbs to +5 leaves the slack and the ebb on one hour.
    const DOUBLE climb[13] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0.5};
    s.Rates(climb);
    // The status flags the layout, yet the outputs are still written: m1 is +5, record 11, where
    // the rate peaks at 11.
    EXPECT_EQ(TC_STATUS_BAD_EVENT_HOURS, tc_FindBACurrentOffsets(&s.bc, 0, 0.5, &s1, &m1, &s2, &m2));
    EXPECT_EQ(5, m1);
    EXPECT_EQ(s2, m2);
}

TEST(TcBaStream, OneInstant)
{
    Stream s;
    BA_TIDE_PARAMS p;
    // Fills p and leaves ba.pParams pointing at it before the high waters and currents are asked
    // for.
    ASSERT_EQ(TC_STATUS_OK, tc_GetTideParamByDate(&s.ba, 100605, 0, &p));
    U32 n;
    UT_TIME_T hw[3];
    // Up to three high-water instants of the day, in seconds; n says how many there are, and hw[0]
    // anchors the instants used below.
    ASSERT_EQ(TC_STATUS_OK, tc_GetHWTides(&s.ba, 100605, &n, hw));
    // Midnight, in seconds, of the day holding the first high water. packed turns seconds after it
    // into the HHMMSS form that tc_BACurrent takes.
    const UT_TIME_T M0 = hw[0] - hw[0] % 86400;
    auto packed = [&](S64 t) { return (UT_TIME)ut_secstotimeofs((S32)(t - M0)); };
    int phase;
    DOUBLE r;
    ASSERT_EQ(TC_STATUS_OK, tc_DaySpringNeapRatio(&s.bc, 100605, 0, &phase, &r));
    CURRENT c;
    // At high water the hour-0 record applies: direction 225 and a rate within rounding of zero.
    ASSERT_EQ(TC_STATUS_OK, tc_BACurrent(&s.ba, &s.bc, 100605, packed(hw[0]), &c));
    EXPECT_EQ(6, c.Type);
    EXPECT_DOUBLE_EQ(225, c.Direction);
    EXPECT_NEAR(0, c.Intensity, 1e-9);
    // 9000 s is 2.5 h after high water, midway between two hourly records, so the intensity should
    // be near the mean of the two blended rates. The |sin| table makes records 2 and 3 equal to
    // records 8 and 9, the hours +2 and +3.
    ASSERT_EQ(TC_STATUS_OK, tc_BACurrent(&s.ba, &s.bc, 100605, packed(hw[0] + 9000), &c));
    ASSERT_EQ(TC_STATUS_OK, tc_DaySpringNeapRatio(&s.bc, 100605, packed(hw[0] + 9000), &phase, &r));
    EXPECT_NEAR((tc_BABlendedRate(&s.bc, 2, phase, r) + tc_BABlendedRate(&s.bc, 3, phase, r)) / 2, c.Intensity, 1e-3);
    // Equal spring rates: the record is filled all the same.
    for (auto& e : s.bc.Entries)
        e[2] = 1.5;
    // Set below zero first, so that a record written by the call can be told from the stale one.
    c.Intensity = -1;
    EXPECT_EQ(TC_STATUS_EQUAL_SPRING_RATES, tc_BACurrent(&s.ba, &s.bc, 100605, packed(hw[0]), &c));
    EXPECT_GE(c.Intensity, 0);
    // A negative direction in one record, here hour -2, ends in NO_DATA.
    s.bc.Entries[4][1] = -1;
    EXPECT_EQ(TC_STATUS_NO_DATA, tc_BACurrent(&s.ba, &s.bc, 100605, packed(hw[0]), &c));
}

TEST(TcBaStream, TheDaysEvents)
{
    Stream s;
    DAILY_CURRENTS d;
    ASSERT_EQ(TC_STATUS_OK, tc_BADailyCurrents(&s.ba, &s.bc, 100605, &d));
    int events = 0;
    U32 prev = NOCURR;
    // Empty slots are skipped. Each filled slot has a type no later than SLACK_BEFORE_EBB, a time
    // inside the day in HHMMSS form, and a type that differs from the previous filled slot.
    for (const CURRENT& c : d.Curr) {
        if (c.Type == NOCURR)
            continue;
        ++events;
        EXPECT_LE(c.Type, SLACK_BEFORE_EBB);
        EXPECT_NE(prev, c.Type);
        EXPECT_GE(c.Time, 0);
        EXPECT_LE(c.Time, 235959);
        prev = c.Type;
    }
    // The sine table gives an event about every three hours (slacks at -6, 0 and +6, maxima at -3
    // and +3), so one day holds at least six.
    EXPECT_GE(events, 6);
    const DOUBLE climb[13] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0.5};
    // With rates climbing to hour +5, only flood maxima and slacks before flood are reported.
    s.Rates(climb);
    ASSERT_EQ(TC_STATUS_OK, tc_BADailyCurrents(&s.ba, &s.bc, 100605, &d));
    for (const CURRENT& c : d.Curr)
        EXPECT_TRUE(c.Type == NOCURR || c.Type == MAX_FLOOD || c.Type == SLACK_BEFORE_FLOOD) << (int)c.Type;
}

TEST(TcBaStream, SeriesPlacedByTime)
{
    Stream s;
    // Span is in hours and step in units of 180 s. 25 h at step 5 (15 min) gives 25 × 20 / 5 = 100
    // records; 24 h at step 7 (21 min) gives 480 / 7 = 68, rounded down.
    struct Case {
        U32 span;
        U16 step;
        U32 count;
    } cases[] = {{25, 5, 100}, {24, 7, 68}};
    for (const Case& k : cases) {
        // Sized for the larger case.
        CURRENT out[100];
        ASSERT_EQ(TC_STATUS_OK, tc_BACurrents(&s.ba, &s.bc, 100605, 0, k.span, k.step, out));
        for (U32 i = 0; i < k.count; ++i) {
            // Record i sits i × step × 180 s after midnight; for example, record 4 of the first
            // case is at 3600 s, 01:00:00.
            EXPECT_EQ(ut_secstotimeofs((S32)(i * k.step * 180)), out[i].Time) << i;
            EXPECT_TRUE(out[i].Type == FLOOD_CURRENT || out[i].Type == EBB_CURRENT) << i;
            // Directions stay within the two record directions, 45 and 225, or fall between them.
            EXPECT_TRUE(out[i].Direction == 45 || out[i].Direction == 225 ||
                        (out[i].Direction > 45 && out[i].Direction < 225))
                << i;
            if (i > 0) { // linear between hourly records: no jumps
                // The spring rate 2|sin| changes by at most 2 sin 30° = 1 between hourly records,
                // so the bound of 2.1 per hour of step leaves a margin.
                EXPECT_LE(fabs(out[i].Intensity - out[i - 1].Intensity), 1.05 * k.step * 180 / 3600.0 * 2) << i;
            }
        }
    }
    // Samples on the hour of the reference high water carry that record.
    BA_TIDE_PARAMS p;
    ASSERT_EQ(TC_STATUS_OK, tc_GetTideParamByDate(&s.ba, 100605, 0, &p));
    CURRENT one;
    CURRENT out[100];
    // out[40] lies at 40 × 5 × 180 = 36000 s, 10:00:00, so the single instant is asked for at that
    // same time and must agree within 0.35.
    ASSERT_EQ(TC_STATUS_OK, tc_BACurrents(&s.ba, &s.bc, 100605, 0, 25, 5, out));
    ASSERT_EQ(TC_STATUS_OK, tc_BACurrent(&s.ba, &s.bc, 100605, (UT_TIME)out[40].Time, &one));
    EXPECT_NEAR(one.Intensity, out[40].Intensity, 0.35);
    // A zero step is refused.
    EXPECT_EQ(TC_STATUS_ZERO_STEP, tc_BACurrents(&s.ba, &s.bc, 100605, 0, 25, 0, out));
}

TEST(TcBaStream, SubtractDays)
{
    UT_DATE d = 10300;
    UT_TIME t = 123456;
    // Day 1 of month 3 in year 00, minus one day, gives day 29 of month 2, so year 00 is taken as
    // a leap year; the time of day is untouched.
    ASSERT_EQ(TC_STATUS_OK, subtract_days(0, &d, &t, 1));
    EXPECT_EQ(290200u, d);
    EXPECT_EQ(123456u, t);
    // A negative count moves forward: two days after day 29 of month 2 is day 2 of month 3.
    ASSERT_EQ(TC_STATUS_OK, subtract_days(0, &d, &t, -2));
    EXPECT_EQ(20300u, d);
}

} // namespace
