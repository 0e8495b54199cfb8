/*
 * Tests the shift from WGS 84 into a local datum and back: every parameter row against reference
 * values, datums that must return the input exactly, values with no parameters, the round-trip
 * error in metres, and longitude at the date line and at the pole. Datum_2_WGS84 takes the datum
 * as its first argument, WGS84_2_Datum as its last.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "geo/u_datum.h"

namespace {

struct DatumCase {
    DATUM_PLANE datum;
    double wLat, wLon;     // WGS 84
    double dLat, dLon;     // the same point in the datum
    // The reverse shift of the datum point, not the starting point: the one-step inverse misses it
    // slightly, for Chatham -43.9999999692 against -44.0.
    double backLat, backLon; // the datum point (dLat, dLon) taken back to WGS 84
};

// Reference values from PROJ's standard Molodensky operation (cct), one point
// in each datum's region.
const DatumCase kDatums[] = {
        {DATUM_Chatham_1971, -44.0, -176.5, -44.0004757017, -176.5006060956, -43.9999999692, -176.5000000459},
        {DATUM_European_1950_mean, 52.0, 4.0, 52.0008038318, 4.0013351065, 52.0000000051, 4.0000000722},
        {DATUM_European_1979_mean, 48.0, 10.0, 48.0008538153, 10.0010931595, 47.9999999984, 10.0000000595},
        {DATUM_Ireland_1965, 53.3, -6.3, 53.2997582800, -6.2990139981, 53.2999999036, -6.3000002585},
        {DATUM_Ordnance_Survey_of_Great_Britain_36, 51.5, -0.1, 51.4995422106, -0.0984109373, 51.4999999833, -0.1000002885},
        {DATUM_Rome_1940, 41.9, 12.5, 41.8993517878, 12.5001778774, 41.8999999035, 12.5000000187},
        {DATUM_Australian_Geodetic_1966, -33.9, 151.2, -33.9015822061, 151.1988524962, -33.9000000178, 151.2000000373},
        {DATUM_Australian_Geodetic_1984, -31.95, 115.86, -31.9512177710, 115.8585031590, -31.9500000346, 115.8600000185},
        {DATUM_Swiss_CH_1903, 46.95, 7.45, 46.9513219882, 7.4509525947, 46.9499995684, 7.4499997145},
        {DATUM_Bermuda_1957, 32.3, -64.8, 32.2986005579, -64.8002616004, 32.3000000732, -64.8000000205},
        {DATUM_Cape_Canaveral_Mean, 28.4, -80.6, 28.3997156175, -80.6002315300, 28.4000000189, -80.6000000112},
        {DATUM_Geodetic_Datum_1949, -41.3, 174.8, -41.3017202497, 174.7998293029, -41.3000000375, 174.7999999937},
        {DATUM_LC_5_Astro, 19.7, -79.9, 19.6997610932, -79.9006017957, 19.7000000356, -79.9000000215},
        {DATUM_North_American_1927_Alaska, 61.2, -149.9, 61.2005638985, -149.8977811092, 61.1999999853, -149.8999999063},
        {DATUM_North_American_1927_Bahamas, 25.0, -77.3, 24.9996088588, -77.3002967226, 25.0000000367, -77.3000000139},
        {DATUM_North_American_1927_Canada_Mean, 49.3, -123.1, 49.3001547030, -123.0986984796, 49.2999999573, -123.0999999224},
        {DATUM_North_American_1927_Canal_Zone, 9.0, -79.5, 8.9986937979, -79.5002071650, 9.0000001638, -79.5000000072},
        {DATUM_North_American_1927_Carribean, 18.0, -66.0, 17.9993219602, -66.0005194842, 18.0000000822, -66.0000000207},
        {DATUM_North_American_1927_Central_America, 14.0, -87.0, 13.9990322236, -87.0000605550, 14.0000001197, -87.0000000023},
        {DATUM_North_American_1927_Cuba, 23.1, -82.4, 23.0995305412, -82.4001091496, 23.1000000477, -82.4000000050},
        {DATUM_North_American_1927_Greenland, 64.2, -51.7, 64.2002472216, -51.7016320417, 64.1999999556, -51.7000001010},
        {DATUM_North_American_1927_Mean, 40.7, -74.0, 40.6999995860, -74.0004308308, 40.6999999676, -74.0000000254},
        {DATUM_North_American_1927_Mexico, 19.4, -99.1, 19.3993447620, -99.0996914492, 19.4000000768, -99.0999999876},
        {DATUM_North_American_1927_San_Salvador, 24.0, -74.5, 23.9997373304, -74.5003771630, 24.0000000291, -74.5000000159},
        {DATUM_North_American_1983, 37.8, -122.4, 37.8000000009, -122.4000000000, 37.8000000000, -122.4000000000},
        {DATUM_Old_Hawaiian_Mean, 21.3, -157.8, 21.3031419150, -157.8027652082, 21.2999997360, -157.7999999611},
        {DATUM_Puerto_Rico, 18.4, -66.1, 18.4019749474, -66.1003712440, 18.3999998169, -66.1000000050},
        {DATUM_South_American_1969_Mean, -23.0, -43.2, -22.9995140467, -43.1996265190, -22.9999999975, -43.1999999946},
        {DATUM_Tokyo_Mean, 35.7, 139.7, 35.6967372365, 139.7032147546, 35.7000006758, 139.6999994737},
};

TEST(DatumShift, EveryTableRowMatchesTheReferenceMolodensky)
{
    // 1e-6 degrees is about 0.11 m of latitude.
    for (const DatumCase& c : kDatums) {
        double lat, lon;
        WGS84_2_Datum(c.wLat, c.wLon, &lat, &lon, c.datum);
        EXPECT_NEAR(lat, c.dLat, 1e-6) << c.datum;
        EXPECT_NEAR(lon, c.dLon, 1e-6) << c.datum;
        Datum_2_WGS84(c.datum, c.dLat, c.dLon, &lat, &lon);
        EXPECT_NEAR(lat, c.backLat, 1e-6) << c.datum;
        EXPECT_NEAR(lon, c.backLon, 1e-6) << c.datum;
    }
}

TEST(DatumShift, IdentityDatumsReturnTheInputExactly)
{
    // These datums must return the very same doubles (EXPECT_EQ), unlike the 1e-12 allowed at 352
    // for datums with no parameters.
    const DATUM_PLANE ids[] = {DATUM_WGS_84, DATUM_Ghana, DATUM_Montjong_Lowe, DATUM_Sierra_Leone_1960};
    const double lat = 12.345678901234567, lon = -179.99999999999;
    for (DATUM_PLANE dp : ids) {
        double a, b;
        WGS84_2_Datum(lat, lon, &a, &b, dp);
        EXPECT_EQ(a, lat);
        EXPECT_EQ(b, lon);
        Datum_2_WGS84(dp, lat, lon, &a, &b);
        EXPECT_EQ(a, lat);
        EXPECT_EQ(b, lon);
    }
}

TEST(DatumShift, DatumsWithoutParametersShiftByNothing)
{
    // Runs five values past NO_MORE_DATUMS, so enum values outside the table are expected to act
    // as a zero shift.
    for (U32 dp = DATUM_Custom_Datum; dp <= NO_MORE_DATUMS + 5; dp++) {
        double a, b;
        WGS84_2_Datum(-33.25, 151.5, &a, &b, (DATUM_PLANE)dp);
        // Through the radian round trip only.
        EXPECT_NEAR(a, -33.25, 1e-12) << dp;
        EXPECT_NEAR(b, 151.5, 1e-12) << dp;
    }
}

TEST(DatumShift, NorthAmerican1983IsNegligible)
{
    double a, b;
    WGS84_2_Datum(40.0, -100.0, &a, &b, DATUM_North_American_1983);
    EXPECT_NEAR(a, 40.0, 1e-8); // well under a millimetre
    EXPECT_NEAR(b, -100.0, 1e-8);
    // The shift is not skipped for this datum: the value moves, only by less than 1e-8 degrees.
    EXPECT_NE(a, 40.0);
}

TEST(DatumShift, RoundTripStaysWithinAFractionOfAMetre)
{
    const double pts[][2] = {{52.0, 4.0}, {38.0, -9.1}, {60.1, 24.9}, {36.0, 14.5}};
    for (const auto& p : pts) {
        double a, b, c, d;
        WGS84_2_Datum(p[0], p[1], &a, &b, DATUM_European_1950_mean);
        // The summed move must exceed 1e-4 degrees, so the round trip below cannot pass by doing
        // nothing.
        EXPECT_GT(std::fabs(a - p[0]) + std::fabs(b - p[1]), 1e-4); // it did move, ~100 m
        Datum_2_WGS84(DATUM_European_1950_mean, a, b, &c, &d);
        // Degrees to metres with 111,320 m per degree; east is scaled by the cosine of the
        // latitude, and the total must stay under 10 cm.
        double north = (c - p[0]) * 111320.0;
        double east = (d - p[1]) * 111320.0 * std::cos(p[0] * M_PI / 180.0);
        EXPECT_LT(std::hypot(north, east), 0.1);
    }
}

TEST(DatumShift, LongitudeWrapsAcrossTheDateLine)
{
    // Chatham 1971 lies about 0.0006 degrees west of WGS 84 there.
    double a, b;
    // Starting 0.0001 degrees east of the date line, the westward shift has to come out near +180,
    // not below -180.
    WGS84_2_Datum(-44.0, -179.9999, &a, &b, DATUM_Chatham_1971);
    EXPECT_GT(b, 179.999);
    EXPECT_LE(b, 180.0);
    Datum_2_WGS84(DATUM_Chatham_1971, a, b, &a, &b);
    EXPECT_NEAR(b, -179.9999, 1e-6);
    // The reverse direction crosses eastwards: from 179.9999 to just above -180.
    Datum_2_WGS84(DATUM_Chatham_1971, -44.0, 179.9999, &a, &b);
    EXPECT_LT(b, -179.999);
    EXPECT_GT(b, -180.0);
}

TEST(DatumShift, PoleKeepsTheLongitudeInRange)
{
    double a, b;
    // At the pole the longitude has no meaning; only a finite latitude and a longitude in (-180,
    // 180] are required.
    WGS84_2_Datum(90.0, 10.0, &a, &b, DATUM_Tokyo_Mean);
    EXPECT_TRUE(std::isfinite(a));
    EXPECT_GT(b, -180.0);
    EXPECT_LE(b, 180.0);
}

} // namespace
