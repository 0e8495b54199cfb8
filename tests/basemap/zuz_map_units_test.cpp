/*
 * Tests the conversions between latitude/longitude degrees and integer map metres in both
 * directions. Each table row presets the outputs with a marker value, calls the conversion, and
 * checks both the returned status and which output fields were written. The rows cover the
 * latitude limits, longitudes past 180 and NaN input. The last test shows that going from degrees
 * to metres and back drifts slightly.
 */
#include "basemap/zuz_map_units.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Quillon;

namespace {

// Preset in every output point, so a field still at 777 afterwards was never written. On a bad
// latitude this is x, while y is still set to 0.
const S32 kUntouched = 777;

TEST(MapUnitsTest, DegreesToMapMetres)
{
    struct Case {
        double lat, lon;
        ERRORCODE status;
        S32 x, y;
    } cases[] = {
        {45, 0, kZuzUnitsOk, 0, 5591388},
        {80, 0, kZuzUnitsOk, 0, 15496980},
        {86, 0, kZuzUnitsOk, 0, 21354515},
        {-45, 0, kZuzUnitsOk, 0, -5591388},
        {0, 180, kZuzUnitsOk, 20038297, 0},
        {0, 181, kZuzUnitsOk, -19926979, 0},
        {0, -181, kZuzUnitsOk, 19926979, 0},
        {86.0001, 10, kZuzUnitsBadLatitude, kUntouched, 0},
        {std::nan(""), 10, kZuzUnitsBadLatitude, kUntouched, 0},
        {45, 361, kZuzUnitsBadLongitude, 0, 5591388},
        {45, std::nan(""), kZuzUnitsBadLongitude, 0, 5591388},
    };
    for (const Case& c : cases) {
        POSITION pos = {c.lat, c.lon};
        POINT pt = {kUntouched, kUntouched};
        EXPECT_EQ(fnv_DegrToMeter(&pos, &pt), c.status) << c.lat << " " << c.lon;
        EXPECT_EQ(pt.x, c.x) << c.lat << " " << c.lon;
        EXPECT_EQ(pt.y, c.y) << c.lat << " " << c.lon;
    }
}

TEST(MapUnitsTest, MapMetresToDegrees)
{
    const double untouched = 5.5;
    struct Case {
        S32 x, y;
        ERRORCODE status;
        double lat, lon;
    } cases[] = {
        {0, 15433198, kZuzUnitsOk, 79.899997, 0},
        {0, 15433199, kZuzUnitsBadLatitude, 0, untouched},
        {0, -15433199, kZuzUnitsBadLatitude, 0, untouched},
        {20038300, 0, kZuzUnitsOk, 0, 180.0},
        {-20038300, 0, kZuzUnitsOk, 0, -180.0},
        {20038301, 5591388, kZuzUnitsBadLongitude, 44.9999974, 0},
    };
    for (const Case& c : cases) {
        POINT pt = {c.x, c.y};
        POSITION pos = {untouched, untouched};
        EXPECT_EQ(fnv_MeterToDegr(&pt, &pos), c.status) << c.x << " " << c.y;
        EXPECT_NEAR(pos.lat, c.lat, 1e-6) << c.x << " " << c.y;
        // Pins that exactly ±180 comes out on the rows that expect it and nowhere else. The 1e-9
        // tolerance below would also pass a value just inside.
        EXPECT_EQ(pos.lon == 180.0 || pos.lon == -180.0, std::fabs(c.lon) == 180.0);
        EXPECT_NEAR(pos.lon, c.lon, 1e-9) << c.x << " " << c.y;
    }
}

TEST(MapUnitsTest, RoundTripIsNotExact)
{
    POSITION pos = {60.0, 10.0};
    POINT pt;
    ASSERT_EQ(fnv_DegrToMeter(&pos, &pt), kZuzUnitsOk);
    POSITION back;
    ASSERT_EQ(fnv_MeterToDegr(&pt, &back), kZuzUnitsOk);
    // Latitude comes back about 8.4e-7 degrees high, so the tolerance pins that drift rather than
    // equality with 60.
    EXPECT_NEAR(back.lat, 60.00000084, 5e-9);
    EXPECT_NEAR(back.lon, 10.0, 1e-5);
}

} // namespace
