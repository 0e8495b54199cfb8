/*
 * Tests the moon-phase table and the sun and moon rise-and-set searches. The phase routines use
 * U32 seconds from 2000-01-01 00:00 UTC, while the date wrappers take DDMMYY dates, HHMMSS times
 * and a local offset in seconds. The checks cover the table source against its generator, January
 * 2000 phases, next and previous searches at and beyond the table's ends, an independent ephemeris
 * file, polar day and night, and the Julian and angle helpers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "portinfo/tc_moon.h"

using namespace tce;

namespace {

constexpr U32 DAY = 86400;

std::string Slurp(FILE* f)
{
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    return s;
}

TEST(TcMoon, CorrectionTableMatchesItsGenerator)
{
    // The generator's output must match the checked-in table source byte for byte, and the tool
    // must exit with status 0.
    FILE* p = popen(TARROW_MOON_TABLE_TOOL, "r");
    ASSERT_NE(nullptr, p);
    const std::string printed = Slurp(p);
    EXPECT_EQ(0, pclose(p));
    std::ifstream in(TARROW_MOON_TABLE_CPP);
    std::stringstream stored;
    stored << in.rdbuf();
    EXPECT_EQ(stored.str(), printed);
}

U32 Hms(U32 day, U32 h, U32 m, U32 s) { return (day - 1) * DAY + h * 3600 + m * 60 + s; }

TEST(TcMoon, TheFirstPhasesOf2000)
{
    // The published January 2000 phases; the table's lunar theory puts the
    // new and full moons about half a minute earlier.
    const U32 expected[4] = {Hms(6, 18, 14, 8), Hms(14, 13, 34, 5), Hms(21, 4, 40, 56), Hms(28, 7, 56, 46)};
    // Each search starts at the previous phase time, so it must return the following phase, never
    // the one at its start; phases count 0 to 3.
    U32 t = 1000;
    for (int k = 0; k < 4; ++k) {
        U32 when;
        int phase;
        ASSERT_TRUE(next_moon_phase(t, &when, &phase));
        EXPECT_EQ(k, phase);
        EXPECT_NEAR((double)expected[k], (double)when, 40) << k;
        t = when;
    }
    const S16 telling[6] = {-2430, 11090, 10792, -2047, 3049, 13566};
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(telling[k], moon_phase_correction[k], 40) << k;
}

TEST(TcMoon, AtAPhaseTime)
{
    U32 t0, t1, t2, back;
    int p0, p1, p2, pb;
    ASSERT_TRUE(next_moon_phase(300000000, &t0, &p0));
    ASSERT_TRUE(next_moon_phase(t0, &t1, &p1));
    ASSERT_TRUE(next_moon_phase(t1, &t2, &p2));
    EXPECT_EQ((p0 + 1) % 4, p1);
    EXPECT_EQ((p1 + 1) % 4, p2);
    // The previous search looks strictly before its argument: from t1 it gives t0, and from one
    // second later it gives t1.
    ASSERT_TRUE(previous_moon_phase(t1, &back, &pb));
    EXPECT_EQ(t0, back);
    EXPECT_EQ(p0, pb);
    ASSERT_TRUE(previous_moon_phase(t1 + 1, &back, &pb));
    EXPECT_EQ(t1, back);
    // At a phase the fraction is a whole number of quarters, and it grows
    // linearly to the next.
    const fixed f1 = moon_phase_fraction(t1), f2 = moon_phase_fraction(t2);
    EXPECT_EQ(0, f1 % 0x4000);
    EXPECT_EQ(0x4000, f2 - f1);
    EXPECT_EQ(p1, (f1 >> 14) & 3);
    // Halfway between two phases the fraction lies within 2 units of 0x2000 past f1.
    const fixed mid = moon_phase_fraction(t1 + (t2 - t1) / 2);
    EXPECT_NEAR(f1 + 0x2000, mid, 2);
}

TEST(TcMoon, OutsideTheTable)
{
    U32 t, first;
    int p;
    ASSERT_TRUE(next_moon_phase(0, &first, &p));
    EXPECT_FALSE(previous_moon_phase(first, &t, &p)); // no phase before the first
    EXPECT_FALSE(previous_moon_phase(0, &t, &p));
    // 2051-01-05 is the last quarter the table holds.
    const U32 late = 1609459200; // 2051-01-01
    U32 last;
    ASSERT_TRUE(next_moon_phase(late, &last, &p));
    EXPECT_EQ(3, p);
    // After the last quarter no phase follows; the previous search succeeds from last itself but
    // fails from last + 1.
    EXPECT_FALSE(next_moon_phase(last, &t, &p));
    EXPECT_TRUE(previous_moon_phase(last, &t, &p));
    EXPECT_FALSE(previous_moon_phase(last + 1, &t, &p));
    // The fraction keeps changing past the last phase and before the first.
    EXPECT_GT(moon_phase_fraction(last + 10 * DAY), moon_phase_fraction(last));
    EXPECT_LT(moon_phase_fraction(0), moon_phase_fraction(first));
}

TEST(TcMoon, PhaseByDate)
{
    // With offset 3600, 13:00 local on 5 Feb is 12:00 UTC, before the 13:03 new moon, so that date
    // is returned. From 15:00 local the next phase is the first quarter at 23:21 UTC on 12 Feb,
    // which is 00:21 local on 13 Feb, hence 130200.
    struct Case {
        UT_DATE date;
        UT_TIME time;
        S32 offset;
        int direction;
        U32 status;
        UT_DATE out_date;
        int phase;
    } cases[] = {
        {150100, 0, 0, 1, TC_STATUS_BEFORE_TABLES, 0, 0},
        {310100, 120000, 0, -1, TC_STATUS_BEFORE_TABLES, 0, 0},
        {10200, 0, 0, 1, TC_STATUS_OK, 50200, 0},  // new moon 2000-02-05 13:03
        {10200, 0, 0, -1, TC_STATUS_OK, 280100, 3},
        {50200, 130000, 3600, 1, TC_STATUS_OK, 50200, 0}, // 14:03 local
        {50200, 150000, 3600, 1, TC_STATUS_OK, 130200, 1}, // 2000-02-12 23:21 UTC
        {10140, 0, 0, 1, TC_STATUS_BAD_DATE, 0, 0}, // past 2038
        {320100, 0, 0, 1, TC_STATUS_BAD_DATE, 0, 0},
    };
    for (const Case& k : cases) {
        UT_DATETIME io{k.date, k.time};
        int phase = -1;
        const U32 s = tc_GetNextPrevMoonPhase(UT_SECSOFS{k.offset}, &io, &phase, k.direction);
        EXPECT_EQ(k.status, s) << k.date << " " << k.time;
        if (s == TC_STATUS_OK) {
            EXPECT_EQ(k.out_date, io.Date) << k.date;
            EXPECT_EQ(k.phase, phase) << k.date;
        }
    }
    UT_DATETIME io{50200, 130000};
    int phase;
    // io is rewritten in local time, so 13:03 UTC reads as 14:03; searching back from that new
    // moon gives the last quarter of 28 Jan.
    ASSERT_EQ(TC_STATUS_OK, tc_GetNextMoonPhase(UT_SECSOFS{3600}, &io, &phase));
    EXPECT_EQ(140000u, io.Time / 10000 * 10000);
    ASSERT_EQ(TC_STATUS_OK, tc_GetPrevMoonPhase(UT_SECSOFS{3600}, &io, &phase));
    EXPECT_EQ(280100u, io.Date);
}

struct Reference {
    std::string body;
    double lat, lon;
    UT_TIME_T start;
    int direction;
    UT_TIME_T time;
    int rising;
};

TEST(TcMoon, EventsAndPhasesAgainstAnIndependentEphemeris)
{
    std::ifstream in(TARROW_SUN_MOON_REFERENCE);
    ASSERT_TRUE(in.good());
    std::string line;
    int events = 0, phases = 0;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string kind;
        ls >> kind;
        if (kind == "phase") {
            int k;
            long long t;
            ls >> k >> t;
            U32 when;
            int phase;
            // Searching from one day before the reference time must find phase k mod 4 within 120
            // s.
            ASSERT_TRUE(next_moon_phase((U32)(t - TC_EPOCH_2000 - DAY), &when, &phase)) << k;
            EXPECT_EQ(k % 4, phase) << k;
            EXPECT_NEAR((double)(t - TC_EPOCH_2000), (double)when, 120) << k;
            ++phases;
            continue;
        }
        Reference r;
        ls >> r.body >> r.lat >> r.lon >> r.start >> r.direction >> r.time >> r.rising;
        UT_TIME_T t = r.start;
        int rising = -1;
        const U32 s = r.body == "sun" ? tc_next_sun_event(&t, r.lat, r.lon, r.direction, &rising)
                                      : tc_next_moon_event(&t, r.lat, r.lon, r.direction, &rising);
        ASSERT_EQ(TC_STATUS_OK, s) << line;
        EXPECT_EQ(r.rising, rising) << line;
        EXPECT_NEAR((double)r.time, (double)t, r.body == "sun" ? 120 : 300) << line;
        ++events;
    }
    // The minimum counts keep a short or unread file from passing on few checks.
    EXPECT_GT(events, 100);
    EXPECT_GT(phases, 80);
}

TEST(TcMoon, PolarDayAndNightEndTheSearch)
{
    const UT_TIME_T midsummer = 1750464000; // 2025-06-21
    struct Case {
        double lat;
        int direction;
    } cases[] = {{80, 1}, {80, -1}, {-80, 1}, {-80, -1}};
    for (const Case& k : cases) {
        UT_TIME_T t = midsummer;
        int rising;
        // At 80 degrees north or south in June the sun makes no crossing in either direction, and
        // t is left unchanged.
        EXPECT_EQ(TC_STATUS_NO_CROSSING, tc_next_sun_event(&t, k.lat, 10, k.direction, &rising)) << k.lat;
        EXPECT_EQ(midsummer, t);
    }
    UT_TIME_T t = midsummer;
    int rising;
    DOUBLE jd = 2460000;
    // Direction 0 is rejected, while at latitude 50 the same date has a crossing.
    EXPECT_EQ(TC_STATUS_BAD_DIRECTION, tc_find_next_body_event(&jd, 50, 0, &rising, 0, TC_SUN));
    EXPECT_EQ(TC_STATUS_OK, tc_next_sun_event(&t, 50, 0, 1, &rising));
}

TEST(TcMoon, HelpersAndTheClassicalPhaseAlgorithm)
{
    DOUBLE jd;
    tc_time_t2julian(946728000, &jd);
    EXPECT_DOUBLE_EQ(2451545.0, jd);
    UT_TIME_T t;
    tc_julian2time_t(2451545.0 - 0.5 / 86400, &t);
    EXPECT_EQ(946727999, t); // truncated toward zero
    struct Circ {
        double x, y, a;
    } circ[] = {{1, 0, 0}, {0, 1, 1.5707963267945}, {-1, 0, 3.141592653589}, {0, -1, 4.7123889803834995},
                {0, 0, 0}, {1, -1, 6.283185307178 - 0.785398163397}};
    // Angles come back in [0, 2π): (1, -1) gives 2π - π/4, and the origin gives 0.
    for (const Circ& c : circ)
        EXPECT_NEAR(c.a, tc_atan_circ(c.x, c.y), 1e-9) << c.x << "," << c.y;
    DOUBLE alt;
    tc_altit(0, 0, 0, &alt);
    EXPECT_NEAR(90, alt, 1e-9);
    // The expected 61.94 equals 90 - 51.5 + 23.44.
    tc_altit(23.44, 0, 51.5, &alt);
    EXPECT_NEAR(61.94, alt, 1e-9);
    // Lunation 1237 from 1900 is the new moon of 2000-01-06, about 18:14.
    ASSERT_EQ(TC_STATUS_OK, tc_flmoon(1237, 0, &jd));
    EXPECT_NEAR(2451550.26, jd, 0.002);
    // Phase argument 2 gives the full moon of the same lunation, about 14.4 days after the new
    // moon.
    tc_flmoon(1237, 2, &jd);
    EXPECT_NEAR(2451564.695, jd, 0.002);
}

} // namespace
