// The almanac against a PyEphem table (almanac_table.tsv, written by
// almanac_table.py beside it) and its own rules: the next date, the polar
// cases, the September wrap of the equation of time, the moon's quadrum and
// the cache of the entry points.
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <time.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "astro_support.h"
#include "navigation/astro.h"
#include "navigation/astro_info.h"
#include "support/t_support.h"

namespace {

std::string TablePath()
{
    std::string here = tsupport::SourceFile(__FILE__);
    return here.substr(0, here.find_last_of('/')) + "/almanac_table.tsv";
}

std::vector<std::vector<std::string>> Rows(const std::string& kind)
{
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(TablePath());
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::vector<std::string> row;
        std::string f;
        while (std::getline(fields, f, '\t'))
            row.push_back(f);
        if (!row.empty() && row[0] == kind)
            rows.push_back(row);
    }
    return rows;
}

// Minutes between a time of day and a reference in minutes from 00:00 UTC,
// around the clock.
double ClockDifference(U32 h, U32 m, U32 s, double refMinutes)
{
    double d = fmod(h * 60.0 + m + s / 60.0 - refMinutes, 1440.0);
    if (d > 720.0)
        d -= 1440.0;
    if (d < -720.0)
        d += 1440.0;
    return fabs(d);
}

U32 U(const std::string& s) { return (U32)std::stoul(s); }

class Almanac : public ::testing::Test {
protected:
    void SetUp() override { astrotest::Reset(); }
    void TearDown() override { astrotest::Reset(); }
};

TEST_F(Almanac, SunriseSunsetAndTwilightMatchThePyEphemTable)
{
    auto rows = Rows("sun");
    ASSERT_GE(rows.size(), 40u) << TablePath();
    int compared = 0;
    for (const auto& r : rows) {
        const double lat = std::stod(r[2]), lon = std::stod(r[3]);
        const U32 y = U(r[4]), mo = U(r[5]), d = U(r[6]);
        SCOPED_TRACE(r[1] + " " + r[4] + "-" + r[5] + "-" + r[6]);
        CAstroInfo a(lat, lon);
        a.bCalculateAlmanac(y, mo, d, 0.0);
        if (fabs(lat) <= 60.0) {
            ASSERT_NE(r[7], "-");
            ASSERT_TRUE(a.m_u32ValidityFlags & ASTRO_VALID_SUNRISE);
            ASSERT_TRUE(a.m_u32ValidityFlags & ASTRO_VALID_SUNSET);
            EXPECT_LE(ClockDifference(a.m_u32SunriseHours, a.m_u32SunriseMinutes, a.m_u32SunriseSeconds,
                                      std::stod(r[7])), 5.0);
            EXPECT_LE(ClockDifference(a.m_u32SunsetHours, a.m_u32SunsetMinutes, a.m_u32SunsetSeconds,
                                      std::stod(r[8])), 5.0);
            compared++;
        }
        if (fabs(lat) <= 55.0) {
            ASSERT_TRUE(a.m_u32ValidityFlags & ASTRO_VALID_MORNING_TWILIGHT);
            ASSERT_TRUE(a.m_u32ValidityFlags & ASTRO_VALID_EVENING_TWILIGHT);
            EXPECT_LE(ClockDifference(a.m_u32MorningTwilightHours, a.m_u32MorningTwilightMinutes,
                                      a.m_u32MorningTwilightSeconds, std::stod(r[9])), 5.0);
            EXPECT_LE(ClockDifference(a.m_u32EveningTwilightHours, a.m_u32EveningTwilightMinutes,
                                      a.m_u32EveningTwilightSeconds, std::stod(r[10])), 5.0);
        }
    }
    EXPECT_GE(compared, 40);
}

// Our dates of the next phases: each within a day of the reference's previous
// or next one from 00:00 UTC of the date (the mean month errs by up to ~14 h).
TEST_F(Almanac, MoonPhaseDatesWithinADayOfThePyEphemTable)
{
    auto rows = Rows("moon");
    ASSERT_GE(rows.size(), 10u);
    auto dayOf = [](int y, int m, int d) {
        struct tm t {};
        t.tm_year = y - 1900;
        t.tm_mon = m - 1;
        t.tm_mday = d;
        return (double)timegm(&t) / 86400.0;
    };
    auto parse = [&](const std::string& s) {
        return dayOf(std::stoi(s.substr(0, 4)), std::stoi(s.substr(5, 2)), std::stoi(s.substr(8, 2)));
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r[1] + "-" + r[2] + "-" + r[3]);
        CAstroInfo a(45.0, 0.0);
        a.bCalculateAlmanac(U(r[1]), U(r[2]), U(r[3]), 0.0);
        const U32 got[4][3] = {
            {a.m_u32NextNewMoon_u32Year, a.m_u32NextNewMoon_u32Month, a.m_u32NextNewMoon_u32Day},
            {a.m_u32NextFirstQuarterMoon_u32Year, a.m_u32NextFirstQuarterMoon_u32Month,
             a.m_u32NextFirstQuarterMoon_u32Day},
            {a.m_u32NextFullMoon_u32Year, a.m_u32NextFullMoon_u32Month, a.m_u32NextFullMoon_u32Day},
            {a.m_u32NextLastQuarterMoon_u32Year, a.m_u32NextLastQuarterMoon_u32Month,
             a.m_u32NextLastQuarterMoon_u32Day},
        };
        const double base = dayOf((int)U(r[1]), (int)U(r[2]), (int)U(r[3]));
        for (int i = 0; i < 4; i++) {
            const double ours = dayOf((int)got[i][0], (int)got[i][1], (int)got[i][2]);
            const double prev = parse(r[4 + 2 * i]), next = parse(r[5 + 2 * i]);
            EXPECT_GE(ours, base) << "phase " << i;
            EXPECT_TRUE(fabs(ours - prev) <= 1.0 || fabs(ours - next) <= 1.0)
                << "phase " << i << ": ours " << got[i][0] << "-" << got[i][1] << "-" << got[i][2] << ", reference "
                << r[4 + 2 * i] << " / " << r[5 + 2 * i];
        }
        EXPECT_EQ(a.m_u32ValidityFlags & 0xF800u, 0xF800u);
    }
}

// L and the right ascension sit either side of pi around the September
// equinox; taken the long way round, noon moved by a day.
TEST_F(Almanac, SeptemberEquinoxKeepsSunriseOnItsDay)
{
    for (U32 y = 2000; y <= 2040; y++)
        for (U32 d = 19; d <= 25; d++) {
            CAstroInfo a(0.0, 0.0);
            a.bCalculateAlmanac(y, 9, d, 0.0);
            double days, rise, set, dawn, dusk;
            ASSERT_TRUE(a.bCalculateAlmanc(false, days, rise, set, dawn, dusk));
            EXPECT_NEAR((rise + set) / 2.0, 12.0, 0.25) << y << "-09-" << d;
            EXPECT_GT(rise, 5.5) << y << "-09-" << d;
            EXPECT_LT(set, 18.5) << y << "-09-" << d;
        }
}

TEST_F(Almanac, NextDateFollowsTheGregorianCalendar)
{
    struct Case {
        U32 y, m, d, ny, nm, nd;
    } cases[] = {
        {2024, 12, 31, 2025, 1, 1}, {2023, 2, 28, 2023, 3, 1},  {2000, 2, 28, 2000, 2, 29},
        {2024, 2, 28, 2024, 2, 29}, {2024, 2, 29, 2024, 3, 1},  {1900, 2, 28, 1900, 3, 1},
        {2023, 4, 30, 2023, 5, 1},  {2023, 1, 31, 2023, 2, 1},  {2023, 6, 15, 2023, 6, 16},
    };
    for (const Case& c : cases) {
        CAstroInfo a(10.0, 10.0);
        a.bCalculateAlmanac(c.y, c.m, c.d, 0.0);
        EXPECT_TRUE(a.m_u32ValidityFlags & ASTRO_VALID_TOMORROW_DATE);
        EXPECT_EQ(a.m_u32YearTomorrow, c.ny) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(a.m_u32MonthTomorrow, c.nm) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(a.m_u32DayTomorrow, c.nd) << c.y << "-" << c.m << "-" << c.d;
    }
    U32 d = 0, m = 0, y = 0;
    EXPECT_FALSE(ASTRO_bGetDateTomorrow(&d, &m, &y));
    U32 rh, rm, sh, sm, nh, nm;
    ASSERT_TRUE(ASTRO_bGetSunriseSunsetTimes(50.0, 5.0, 2024, 12, 31, 0.0, &rh, &rm, &sh, &sm, &nh, &nm));
    ASSERT_TRUE(ASTRO_bGetDateTomorrow(&d, &m, &y));
    EXPECT_EQ(y * 10000 + m * 100 + d, 20250101u);
}

TEST_F(Almanac, DayNumberCountsFromTheFirstOf2000)
{
    EXPECT_EQ(CAstroInfo::nDayNumber(2000, 1, 1), 0);
    EXPECT_EQ(CAstroInfo::nDayNumber(2000, 3, 1), 60);
    EXPECT_EQ(CAstroInfo::nDayNumber(2001, 1, 1), 366);
    EXPECT_DOUBLE_EQ(CAstroInfo::dConvertDaysToJ2000(2000, 1, 1, 12.0), 0.0);
    EXPECT_DOUBLE_EQ(CAstroInfo::dAngleInRange(-0.5), 2 * M_PI - 0.5);
    EXPECT_NEAR(CAstroInfo::dAngleInRange(4 * M_PI + 1.0), 1.0, 1e-12);
}

// The sun's hour angles: at the equator on an equinox a right angle plus the
// depression itself; a white night has a sunset but no end of twilight.
TEST_F(Almanac, HourAnglesOfRiseAndTwilight)
{
    const double deg = M_PI / 180.0;
    EXPECT_NEAR(CAstroInfo::dHourAngle(0.0, 0.0), M_PI / 2 + 0.83167 * deg, 1e-7);
    EXPECT_NEAR(CAstroInfo::dTwilightHourAngle(0.0, 0.0), M_PI / 2 + 6.0 * deg, 1e-12);
    EXPECT_DOUBLE_EQ(CAstroInfo::dHourAngle(-45 * deg, -10 * deg), CAstroInfo::dHourAngle(45 * deg, 10 * deg));
    struct Case {
        double lat, decl;
        bool rise, twilight;
    } cases[] = {
        {65, 23.44, true, false},   // white night
        {60, 23.44, true, true},    // civil twilight still ends
        {70, 23.44, false, false},  // midnight sun
        {70, -23.44, false, true},  // polar night, twilight about noon
        {80, -23.44, false, false}, // deep polar night
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.rise, !std::isnan(CAstroInfo::dHourAngle(c.lat * deg, c.decl * deg))) << c.lat << " " << c.decl;
        EXPECT_EQ(c.twilight, !std::isnan(CAstroInfo::dTwilightHourAngle(c.lat * deg, c.decl * deg)))
            << c.lat << " " << c.decl;
    }
}

// Midnight sun: no sunrise and no sunset (not both at midnight), and no
// twilight either.
TEST_F(Almanac, MidnightSunHasNoSunriseOrSunset)
{
    CAstroInfo a(70.0, 25.0);
    a.bCalculateAlmanac(2012, 6, 21, 0.0);
    double days, rise, set, dawn, dusk;
    EXPECT_FALSE(a.bCalculateAlmanc(false, days, rise, set, dawn, dusk));
    EXPECT_TRUE(std::isnan(rise) && std::isnan(set) && std::isnan(dawn) && std::isnan(dusk));
    EXPECT_FALSE(a.m_u32ValidityFlags & (ASTRO_VALID_SUNRISE | ASTRO_VALID_SUNSET | ASTRO_VALID_SUNRISE_TOMORROW |
                                         ASTRO_VALID_SUNSET_TOMORROW | ASTRO_VALID_MORNING_TWILIGHT |
                                         ASTRO_VALID_EVENING_TWILIGHT));
    EXPECT_EQ(a.m_u32SunsetHours, 0u);
}

// The polar days and nights of the PyEphem table, 70 to 80 degrees north and
// south in June and December: no sunrise, no sunset through the entry point.
TEST_F(Almanac, PolarDayAndNightMatchThePyEphemTable)
{
    int polar = 0;
    for (const auto& r : Rows("sun")) {
        if (r[7] != "up" && r[7] != "down")
            continue;
        SCOPED_TRACE(r[1] + " " + r[4] + "-" + r[5] + "-" + r[6] + " " + r[7]);
        polar++;
        astrotest::Reset();
        U32 rh = 1, rm = 1, sh = 1, sm = 1, nh = 1, nm = 1;
        ASSERT_TRUE(ASTRO_bGetSunriseSunsetTimes(std::stod(r[2]), std::stod(r[3]), U(r[4]), U(r[5]), U(r[6]), 0.0,
                                                 &rh, &rm, &sh, &sm, &nh, &nm));
        EXPECT_EQ(rh, ASTRO_NO_TIME);
        EXPECT_EQ(rm, ASTRO_NO_TIME);
        EXPECT_EQ(sh, ASTRO_NO_TIME);
        EXPECT_EQ(sm, ASTRO_NO_TIME);
        EXPECT_EQ(nh, ASTRO_NO_TIME);
        EXPECT_EQ(nm, ASTRO_NO_TIME);
    }
    EXPECT_GE(polar, 30);
}

// The poles and the polar circle's nights and days: no sunrise, no sunset, no
// garbage.
TEST_F(Almanac, NoSunriseAtPolarNightOrThePoles)
{
    struct Case {
        double lat;
        U32 m, d;
    } cases[] = {
        {70.0, 12, 21}, {-70.0, 6, 21}, {90.0, 12, 21}, {-90.0, 6, 21},
        {90.0, 6, 21},  {-90.0, 12, 21}, {89.9999, 6, 21}, {-70.0, 12, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lat) + " " + std::to_string(c.m));
        astrotest::Reset();
        U32 rh = 1, rm = 1, sh = 1, sm = 1, nh = 1, nm = 1;
        ASSERT_TRUE(ASTRO_bGetSunriseSunsetTimes(c.lat, 0.0, 2024, c.m, c.d, 0.0, &rh, &rm, &sh, &sm, &nh, &nm));
        const CAstroInfo* a = ASTRO_pCachedInfo();
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(rh, ASTRO_NO_TIME);
        EXPECT_EQ(rm, ASTRO_NO_TIME);
        EXPECT_EQ(sh, ASTRO_NO_TIME);
        EXPECT_EQ(nh, ASTRO_NO_TIME);
        EXPECT_FALSE(a->m_u32ValidityFlags & (ASTRO_VALID_SUNRISE | ASTRO_VALID_SUNSET));
        EXPECT_EQ(a->m_u32SunriseHours, 0u);
    }
}

TEST_F(Almanac, RefusesPositionsAndDatesItCannotCompute)
{
    U32 rh = 7, rm = 7, sh = 7, sm = 7, nh = 7, nm = 7;
    EXPECT_FALSE(ASTRO_bGetSunriseSunsetTimes(NAN, 0.0, 2024, 1, 1, 0.0, &rh, &rm, &sh, &sm, &nh, &nm));
    EXPECT_FALSE(ASTRO_bGetSunriseSunsetTimes(0.0, INFINITY, 2024, 1, 1, 0.0, &rh, &rm, &sh, &sm, &nh, &nm));
    EXPECT_FALSE(ASTRO_bGetSunriseSunsetTimes(91.0, 0.0, 2024, 1, 1, 0.0, &rh, &rm, &sh, &sm, &nh, &nm));
    EXPECT_FALSE(ASTRO_bGetSunriseSunsetTimes(0.0, 0.0, 2024, 13, 1, 0.0, &rh, &rm, &sh, &sm, &nh, &nm));
    EXPECT_FALSE(ASTRO_bGetSunriseSunsetTimes(0.0, 0.0, 1900, 1, 1, 0.0, &rh, &rm, &sh, &sm, &nh, &nm));
    EXPECT_FALSE(ASTRO_bGetSunriseSunsetTimes(0.0, 0.0, 2024, 1, 0, 0.0, &rh, &rm, &sh, &sm, &nh, &nm));
    EXPECT_EQ(rh, 7u);
    EXPECT_EQ(ASTRO_pCachedInfo(), nullptr);
}

// The results do not depend on the process's time zone.
TEST_F(Almanac, ResultsIgnoreTheProcessTimeZone)
{
    U32 utc[6], other[6];
    ASSERT_TRUE(ASTRO_bGetSunriseSunsetTimes(37.8, -122.4, 2024, 3, 10, 0.0, &utc[0], &utc[1], &utc[2], &utc[3],
                                             &utc[4], &utc[5]));
    U32 moonUtc[8], moonOther[8];
    ASSERT_TRUE(ASTRO_bGetMoonPhaseDates(37.8, -122.4, 2024, 3, 10, 0.0, &moonUtc[0], &moonUtc[1], &moonUtc[2],
                                         &moonUtc[3], &moonUtc[4], &moonUtc[5], &moonUtc[6], &moonUtc[7]));
    astrotest::Reset();
    setenv("TZ", "America/Los_Angeles", 1);
    tzset();
    ASSERT_TRUE(ASTRO_bGetSunriseSunsetTimes(37.8, -122.4, 2024, 3, 10, 0.0, &other[0], &other[1], &other[2],
                                             &other[3], &other[4], &other[5]));
    ASSERT_TRUE(ASTRO_bGetMoonPhaseDates(37.8, -122.4, 2024, 3, 10, 0.0, &moonOther[0], &moonOther[1], &moonOther[2],
                                         &moonOther[3], &moonOther[4], &moonOther[5], &moonOther[6], &moonOther[7]));
    setenv("TZ", "UTC", 1);
    tzset();
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(utc[i], other[i]) << i;
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(moonUtc[i], moonOther[i]) << i;
    // Sunrise at about 14:10 UTC there: the time zone argument alone moves it.
    EXPECT_EQ(utc[0], 14u);
}

TEST_F(Almanac, TimeZoneArgumentMovesTheTimes)
{
    U32 a[6], b[6];
    ASSERT_TRUE(ASTRO_bGetSunriseSunsetTimes(45.0, 12.3, 2024, 6, 1, 0.0, &a[0], &a[1], &a[2], &a[3], &a[4], &a[5]));
    ASSERT_TRUE(ASTRO_bGetSunriseSunsetTimes(45.0, 12.3, 2024, 6, 1, 2.0, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]));
    EXPECT_EQ((a[0] + 2) % 24, b[0]);
    EXPECT_EQ(a[1], b[1]);
    EXPECT_EQ((a[2] + 2) % 24, b[2]);
}

// On the day of a new moon (by our own dates) the quadrum is new moon, and the
// next phase after it is the first quarter.
TEST_F(Almanac, NewMoonDayGivesQuadrumOneAndFirstQuarterNext)
{
    int found = 0;
    for (U32 m = 1; m <= 12; m++)
        for (U32 d = 1; d <= 28; d++) {
            CAstroInfo a(0.0, 0.0);
            a.bCalculateAlmanac(2024, m, d, 0.0);
            if (a.m_u32NextNewMoon_u32Month == m && a.m_u32NextNewMoon_u32Day == d) {
                found++;
                EXPECT_EQ(a.m_eQuadrum, AstroQuadrumNewMoon) << m << "/" << d;
                astrotest::Reset();
                U32 phase = 0, nm = 0, nd = 0;
                ASSERT_TRUE(ASTRO_bGetNextMoonPhase(0.0, 0.0, 2024, m, d, 0.0, &phase, &nm, &nd));
                EXPECT_EQ(phase, (U32)AstroQuadrumFirstQuarter);
                EXPECT_EQ(nm, a.m_u32NextFirstQuarterMoon_u32Month);
                EXPECT_EQ(nd, a.m_u32NextFirstQuarterMoon_u32Day);
            } else if (a.m_u32NextFullMoon_u32Month != m || a.m_u32NextFullMoon_u32Day != d) {
                if (a.m_u32NextFirstQuarterMoon_u32Day != d && a.m_u32NextLastQuarterMoon_u32Day != d) {
                    EXPECT_EQ(a.m_eQuadrum % 2, 0) << m << "/" << d; // a crescent or gibbous quadrum
                }
            }
        }
    EXPECT_GE(found, 10);
}

// The moon dates come from the cached almanac: after a sunrise call for one
// date, asking for another date returns the first date's phases, in the
// order new, full, first, third.
TEST_F(Almanac, MoonDatesFollowTheLastSunriseCall)
{
    U32 t[6];
    ASSERT_TRUE(ASTRO_bGetSunriseSunsetTimes(45.0, 0.0, 2024, 2, 29, 0.0, &t[0], &t[1], &t[2], &t[3], &t[4], &t[5]));
    CAstroInfo ref(45.0, 0.0);
    ref.bCalculateAlmanac(2024, 2, 29, 0.0);
    U32 o[8];
    ASSERT_TRUE(ASTRO_bGetMoonPhaseDates(10.0, 10.0, 2030, 7, 1, 0.0, &o[0], &o[1], &o[2], &o[3], &o[4], &o[5], &o[6],
                                         &o[7]));
    const U32 want[8] = {ref.m_u32NextNewMoon_u32Month,          ref.m_u32NextNewMoon_u32Day,
                         ref.m_u32NextFullMoon_u32Month,         ref.m_u32NextFullMoon_u32Day,
                         ref.m_u32NextFirstQuarterMoon_u32Month, ref.m_u32NextFirstQuarterMoon_u32Day,
                         ref.m_u32NextLastQuarterMoon_u32Month,  ref.m_u32NextLastQuarterMoon_u32Day};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(o[i], want[i]) << i;
}

// The cache: a new position replaces the instance, the same one recomputes it.
TEST_F(Almanac, CacheIsReplacedOnlyWhenThePositionChanges)
{
    U32 t[6];
    ASSERT_TRUE(ASTRO_bGetSunriseSunsetTimes(45.0, 0.0, 2024, 1, 1, 0.0, &t[0], &t[1], &t[2], &t[3], &t[4], &t[5]));
    const CAstroInfo* first = ASTRO_pCachedInfo();
    ASSERT_TRUE(ASTRO_bGetSunriseSunsetTimes(45.0, 0.0, 2024, 6, 1, 0.0, &t[0], &t[1], &t[2], &t[3], &t[4], &t[5]));
    EXPECT_EQ(ASTRO_pCachedInfo(), first);
    EXPECT_EQ(ASTRO_pCachedInfo()->m_u32Month, 6u);
    ASSERT_TRUE(ASTRO_bGetSunriseSunsetTimes(46.0, 0.0, 2024, 6, 1, 0.0, &t[0], &t[1], &t[2], &t[3], &t[4], &t[5]));
    EXPECT_DOUBLE_EQ(ASTRO_pCachedInfo()->m_dLatitude, 46.0);
}

} // namespace
