/*
 * Tests magnetic declination against published WMM2015 test values, the clamping of dates outside
 * the model span, and finite, in-range results at the poles and the date line. Times are seconds
 * since 1970 built by TimeOfYear with a fixed year length.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "geo/u_geomag.h"

namespace {

// Seconds since 1970 of a decimal year, in the model's year of 31,556,926 s.
U32 TimeOfYear(double year) { return (U32)std::llround((year - 1970.0) * 31556926.0); }

struct TestPoint {
    double year, altKm, lat, lon, decl;
};

// Published test values of the WMM2015 model (2015.0 and 2017.5).
const TestPoint kPublished[] = {
    {2015.0, 0, 80, 0, -3.85},     {2015.0, 0, 0, 120, 0.57},     {2015.0, 0, -80, 240, 69.81},
    {2015.0, 100, 80, 0, -4.27},   {2015.0, 100, 0, 120, 0.56},   {2015.0, 100, -80, 240, 69.22},
    {2017.5, 0, 80, 0, -2.75},     {2017.5, 0, 0, 120, 0.32},     {2017.5, 0, -80, 240, 69.58},
    {2017.5, 100, 80, 0, -3.17},   {2017.5, 100, 0, 120, 0.32},   {2017.5, 100, -80, 240, 69.00},
};

TEST(MagneticVariation, MatchesPublishedTestValues)
{
    for (const TestPoint& p : kPublished) {
        // Each point is tried once with the longitude mapped into -180 to 180 and once as written.
        double lon = p.lon > 180 ? p.lon - 360 : p.lon;
        // 0.01 degrees matches the two decimals of the published values.
        EXPECT_NEAR(dMagneticVariation(p.altKm, p.lat, lon, TimeOfYear(p.year)), p.decl, 0.01)
            << p.year << " " << p.altKm << " km " << p.lat << "," << p.lon;
        // 240 and -120 are the same meridian.
        EXPECT_NEAR(dMagneticVariation(p.altKm, p.lat, p.lon, TimeOfYear(p.year)), p.decl, 0.01);
    }
}

TEST(MagneticVariation, DatesOutsideTheModelAreClamped)
{
    for (const TestPoint& p : kPublished) {
        double at2015 = dMagneticVariation(p.altKm, p.lat, p.lon, TimeOfYear(2015.0));
        double at2020 = dMagneticVariation(p.altKm, p.lat, p.lon, TimeOfYear(2020.0));
        // Time 0 and 2014 give the 2015.0 value and 2030 the 2020.0 value, so the model is clamped
        // to that span.
        EXPECT_NEAR(dMagneticVariation(p.altKm, p.lat, p.lon, 0), at2015, 1e-6);
        EXPECT_NEAR(dMagneticVariation(p.altKm, p.lat, p.lon, TimeOfYear(2030.0)), at2020, 1e-6);
        // Anywhere before 2015.0 is the same date.
        EXPECT_EQ(dMagneticVariation(p.altKm, p.lat, p.lon, 0),
                  dMagneticVariation(p.altKm, p.lat, p.lon, TimeOfYear(2014.0)));
        EXPECT_NE(at2015, at2020); // the secular variation is applied
    }
}

TEST(MagneticVariation, PolesAndDateLineGiveFiniteEastPositiveValues)
{
    const double lats[] = {90.0, -90.0, 89.999, -89.999, 0.0, 45.0};
    const double lons[] = {-180.0, -179.999, 0.0, 179.999, 180.0};
    for (double lat : lats)
        for (double lon : lons) {
            // 2016 lies inside the model span, so only the position is at its limits.
            double d = dMagneticVariation(0, lat, lon, TimeOfYear(2016.0));
            EXPECT_TRUE(std::isfinite(d)) << lat << "," << lon;
            EXPECT_GE(d, -180.0);
            EXPECT_LE(d, 180.0);
        }
    // -180 and 180 are one meridian.
    EXPECT_NEAR(dMagneticVariation(0, 45, -180, TimeOfYear(2016.0)), dMagneticVariation(0, 45, 180, TimeOfYear(2016.0)),
                1e-9);
}

} // namespace
