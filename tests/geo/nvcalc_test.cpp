/*
 * Checks the navigation calculator against independent formulas, hand-worked values and
 * ellipsoidal rhumb lines. It covers projection both ways, bearings and ranges, time to go, polar
 * offsets, squares, midpoints, sexagesimal angles, wrapping, unit factors, fuel use and apparent
 * wind. Most tests are table driven: each row holds inputs, the expected return code and the
 * expected outputs. Outputs are pre-filled with sentinel values (7, 9, 99, -1), so a row also
 * shows which outputs a failing call zeroes and which it leaves alone. The MapPosition tests pin
 * down the projection that later tests lean on when they convert through nv_DegrToMeter and
 * nv_MeterToDegr.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "geo/nv_calc.h"

namespace {

// The projection written out independently: spherical Mercator of radius R
// applied to atan(k tan(lat)).
constexpr double kR = 6378388.0;
constexpr double kK = 0.9932811555305968;
// atan(kK tan φ) followed by tan folds back to kK tan φ, so y is kR asinh(kK tan φ);
// AgreesWithTheFormulaEverywhere holds the converter to within one unit of this value.
double MercatorY(double latDeg) { return kR * std::asinh(std::tan(std::atan(kK * std::tan(latDeg * M_PI / 180.0)))); }
// Arc length along the equator at radius kR: 180° gives 6378388·π ≈ 20038296.8, which rounds to
// the 20038297 of the ±180 rows.
double MercatorX(double lonDeg) { return kR * lonDeg * M_PI / 180.0; }
// Undoes MercatorY step by step: sinh cancels asinh, and dividing the tangent by kK cancels the
// scaling.
double InverseLat(double y) { return std::atan(std::tan(std::atan(std::sinh(y / kR))) / kK) * 180.0 / M_PI; }

// Lets table rows and call arguments build a POINT inline.
POINT Pt(S32 x, S32 y) { return POINT{x, y}; }

// The expected coordinates are exact integers, so any change in rounding or constants shows up
// here; pt starts at (7, 7) so a coordinate left unwritten would fail.
TEST(MapPosition, PublishedRowsAreExact)
{
    const struct {
        double lat, lon;
        S32 x, y;
    } rows[] = {
        {0, 0, 0, 0},
        {45, 0, 0, 5591388},
        {60, 0, 0, 8362861},
        {-60, 0, 0, -8362861},
        {0, 180, 20038297, 0},
        {0, -180, -20038297, 0},
    };
    for (const auto& r : rows) {
        POSITION p = {r.lat, r.lon};
        POINT pt = {7, 7};
        ASSERT_EQ(nv_DegrToMeter(&p, &pt), NV_OK);
        EXPECT_EQ(pt.x, r.x) << r.lat << "," << r.lon;
        EXPECT_EQ(pt.y, r.y) << r.lat << "," << r.lon;
    }
}

// Latitudes step by 0.37 from -79.85 and stay inside the ±80° the converter accepts, while
// longitudes step by 23.3 from -180. The tolerance of one unit allows for the integer rounding of
// the map point.
TEST(MapPosition, AgreesWithTheFormulaEverywhere)
{
    for (double lat = -79.85; lat <= 79.85; lat += 0.37) {
        for (double lon = -180.0; lon <= 180.0; lon += 23.3) {
            POSITION p = {lat, lon};
            POINT pt;
            ASSERT_EQ(nv_DegrToMeter(&p, &pt), NV_OK);
            EXPECT_NEAR(pt.y, MercatorY(lat), 1.0) << lat;
            EXPECT_NEAR(pt.x, MercatorX(lon), 1.0) << lon;
            POSITION back;
            ASSERT_EQ(nv_MeterToDegr(&pt, &back), NV_OK);
            // A map metre is at most 1e-5 degrees.
            EXPECT_NEAR(back.lat, InverseLat(pt.y), 1e-7);
            EXPECT_NEAR(back.lat, lat, 1e-5);
            EXPECT_NEAR(back.lon, lon, 1e-5);
        }
    }
}

// 80° still converts forward, but its y of 15496980 lies beyond NV_MAX_Y_MM, so the inverse
// refuses it; the inverse accepts |y| up to NV_MAX_Y_MM, about 79.9°.
TEST(MapPosition, HighLatitudesConvertOneWayOnly)
{
    POSITION p = {80.0, 10.0};
    POINT pt;
    ASSERT_EQ(nv_DegrToMeter(&p, &pt), NV_OK);
    EXPECT_EQ(pt.y, 15496980);
    POSITION back = {1, 1};
    // On this refusal the latitude is zeroed while the longitude keeps its prior value of 1.
    EXPECT_EQ(nv_MeterToDegr(&pt, &back), NV_ERR_LATITUDE);
    EXPECT_EQ(back.lat, 0.0);
    EXPECT_EQ(back.lon, 1.0); // not written

    POINT edge = {0, NV_MAX_Y_MM};
    ASSERT_EQ(nv_MeterToDegr(&edge, &back), NV_OK);
    EXPECT_NEAR(back.lat, 79.9, 0.05);
    EXPECT_NEAR(back.lat, InverseLat(NV_MAX_Y_MM), 1e-7);
    // The lower bound is symmetric: one past -NV_MAX_Y_MM fails as well.
    edge.y = -NV_MAX_Y_MM - 1;
    EXPECT_EQ(nv_MeterToDegr(&edge, &back), NV_ERR_LATITUDE);
}

// The expected state after each failure shows that latitude is checked and converted before
// longitude. A bad latitude leaves x at 7 and zeroes y, while a bad longitude zeroes x and keeps
// the y already computed (5591388 for 45°). NaN fails both range checks.
TEST(MapPosition, OutOfRangeInputsAreRejected)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double lat, lon;
        U32 code;
        S32 x, y; // after the call, from (7, 7)
    } rows[] = {
        {80.0001, 0, NV_ERR_LATITUDE, 7, 0},
        {-90, 0, NV_ERR_LATITUDE, 7, 0},
        {nan, 0, NV_ERR_LATITUDE, 7, 0},
        {0, 180.0001, NV_ERR_LONGITUDE, 0, 0},
        {45, -181, NV_ERR_LONGITUDE, 0, 5591388},
        {45, nan, NV_ERR_LONGITUDE, 0, 5591388},
    };
    for (const auto& r : rows) {
        POSITION p = {r.lat, r.lon};
        POINT pt = {7, 7};
        EXPECT_EQ(nv_DegrToMeter(&p, &pt), r.code) << r.lat << "," << r.lon;
        EXPECT_EQ(pt.x, r.x);
        EXPECT_EQ(pt.y, r.y);
    }
    // One past NV_HALF_WORLD_MM is refused; exactly NV_HALF_WORLD_MM converts, and its longitude
    // comes out as exactly 180.
    POINT far = {NV_HALF_WORLD_MM + 1, 0};
    POSITION out = {5, 5};
    EXPECT_EQ(nv_MeterToDegr(&far, &out), NV_ERR_LONGITUDE);
    EXPECT_EQ(out.lon, 0.0);
    far.x = NV_HALF_WORLD_MM;
    EXPECT_EQ(nv_MeterToDegr(&far, &out), NV_OK);
    EXPECT_EQ(out.lon, 180.0); // limited
}

// Bearings run clockwise from +y (north) in [0, 360), and equal points give NV_SAME_POINTS with
// angle 0. The date-line rows take the short way round: going from x 20000000 to -20000000 is
// about 76600 east across the wrap, so it reads 90°. Adding dy 76600 gives equal legs and 45°.
// Points at y 15433200 or x 20038301 are off the map and yield NV_ERR_POINT.
TEST(RouteAngle, GridCases)
{
    const struct {
        POINT from, to;
        double angle;
        U32 code;
    } rows[] = {
        {Pt(0, 0), Pt(0, 0), 0, NV_SAME_POINTS},
        {Pt(0, 0), Pt(10, 0), 90, NV_OK},
        {Pt(0, 0), Pt(-10, 0), 270, NV_OK},
        {Pt(0, 0), Pt(0, 10), 0, NV_OK},
        {Pt(0, 0), Pt(0, -10), 180, NV_OK},
        {Pt(0, 0), Pt(10, 10), 45, NV_OK},
        {Pt(0, 0), Pt(-10, 10), 315, NV_OK},
        {Pt(0, 0), Pt(-10, -10), 225, NV_OK},
        {Pt(20000000, 0), Pt(-20000000, 0), 90, NV_OK},   // the short way over the date line
        {Pt(-20000000, 0), Pt(20000000, 0), 270, NV_OK},
        {Pt(20000000, 0), Pt(-20000000, 76600), 45, NV_OK},
        {Pt(0, 15433199), Pt(0, 0), 180, NV_OK},
        {Pt(0, 15433200), Pt(0, 0), 0, NV_ERR_POINT},
        {Pt(0, 0), Pt(20038301, 0), 0, NV_ERR_POINT},
    };
    for (const auto& r : rows) {
        double a = -1;
        // a starts at -1 so the error rows prove that the angle is written as 0.
        EXPECT_EQ(nv_RouteAngle(&r.from, &r.to, &a), r.code) << r.to.x << "," << r.to.y;
        EXPECT_NEAR(a, r.angle, 1e-6) << r.from.x << "," << r.from.y << " -> " << r.to.x << "," << r.to.y;
    }
}

// Ellipsoidal rhumb lines from GeographicLib's RhumbSolve: azimuth and metres.
struct Rhumb {
    // Start and end in degrees, then the reference azimuth in degrees clockwise from north and the
    // rhumb length in metres.
    double lat1, lon1, lat2, lon2, azimuth, metres;
};
// The last row's westward azimuth is given as 360 minus the reference value, to match the [0, 360)
// range of the code under test.
const Rhumb kRhumbs[] = {
    {50, 0, 51, 1, 32.52894164895495, 131936.959879464},
    {45, 170, 46, -170, 85.93292662657477, 1567046.352643297},
    {-33.8, 151.2, -36.8, 174.8, 98.81610664343846, 2171672.980599203},
    {60, -10, 59, -5, 111.47516256573422, 304300.424041386},
    {70, 20, 72, 30, 58.43216865807462, 426256.691735196},
    {40.7, -74.0, 51.5, -0.1, 78.08107753880256, 5812568.388832173},
    {79, 0, 79.5, 10, 74.99476141695374, 215626.741117013},
    {-60, -60, -62, -70, 360 - 112.39352457735056, 584981.779272994},
};

// Each line is checked three ways. nv_GeoRouteAngle must agree with the ellipsoid within 0.01°.
// nv_CalcDistance along that bearing, read as nautical miles of 1852 m, must agree within 0.6%.
// The same pair, converted to map points, must give the same bearing and range through
// nv_CalcRngBrg.
TEST(RouteAngle, MatchesEllipsoidalRhumbLines)
{
    for (const Rhumb& r : kRhumbs) {
        POSITION a = {r.lat1, r.lon1}, b = {r.lat2, r.lon2};
        double brg;
        ASSERT_EQ(nv_GeoRouteAngle(&a, &b, &brg), NV_OK);
        EXPECT_NEAR(brg, r.azimuth, 0.01) << r.lat1 << "," << r.lon1;
        double nm;
        ASSERT_EQ(nv_CalcDistance(&a, &b, brg, &nm), NV_OK);
        // Minutes of arc on a sphere against metres on the ellipsoid.
        EXPECT_NEAR(nm * 1852.0, r.metres, r.metres * 0.006) << r.lat1 << "," << r.lon1;

        POINT pa, pb;
        nv_DegrToMeter(&a, &pa);
        nv_DegrToMeter(&b, &pb);
        RANGE_BEARING rb;
        // A correction of 0.0 leaves the bearing as computed.
        ASSERT_EQ(nv_CalcRngBrg(&pa, &pb, 0.0, &rb), NV_OK);
        EXPECT_NEAR(rb.bearing, r.azimuth, 0.01);
        EXPECT_NEAR(rb.range, nm, nm * 1e-4);
        // The way back is the reverse bearing and the same length.
        ASSERT_EQ(nv_CalcRngBrg(&pb, &pa, 0.0, &rb), NV_OK);
        // The reverse bearing is wrapped with nv_RoundTo360, and its range gets the looser 1e-3
        // tolerance.
        EXPECT_NEAR(rb.bearing, nv_RoundTo360(r.azimuth + 180.0), 0.01);
        EXPECT_NEAR(rb.range, nm, nm * 1e-3);
    }
}

// A position that fails conversion zeroes the bearing and passes the conversion's own error code
// through: 85° gives NV_ERR_LATITUDE and 190° gives NV_ERR_LONGITUDE.
TEST(RouteAngle, GeoRouteAngleReportsConversionFailure)
{
    POSITION a = {85, 0}, b = {0, 0};
    double brg = 7;
    EXPECT_EQ(nv_GeoRouteAngle(&a, &b, &brg), NV_ERR_LATITUDE);
    EXPECT_EQ(brg, 0.0);
    a = {0, 0};
    b = {0, 190};
    EXPECT_EQ(nv_GeoRouteAngle(&a, &b, &brg), NV_ERR_LONGITUDE);
}

TEST(CalcDistance, BothCasesAndErrors)
{
    const struct {
        POSITION a, b;
        double bearing, distance;
        U32 code;
    } rows[] = {
        {{10, 0}, {11, 0}, 0, 60, NV_OK},
        {{11, 0}, {10, 0}, 180, 60, NV_OK},
        {{0, 0}, {0, 1}, 90, 60, NV_OK},
        {{0, 1}, {0, 0}, 270, 60, NV_OK},
        {{60, 0}, {60, 2}, 90, 60, NV_OK},          // cos 60 halves the minutes of longitude
        {{0, 179.5}, {0, -179.5}, 90, 60, NV_OK},   // over the date line
        {{0, -179.5}, {0, 179.5}, 270, 60, NV_OK},
        {{10, 5}, {10, 5}, 0, 0, NV_OK},             // zero distance
        {{80.5, 0}, {0, 0}, 0, 0, NV_ERR_LATITUDE},
        {{0, 0}, {0, 181}, 0, 0, NV_ERR_LONGITUDE},
        {{0, 0}, {1, 0}, 361, 0, NV_ERR_ANGLE},
        {{0, 0}, {1, 0}, -361, 0, NV_ERR_ANGLE},
    };
    for (const auto& r : rows) {
        double d = -1;
        EXPECT_EQ(nv_CalcDistance(&r.a, &r.b, r.bearing, &d), r.code);
        EXPECT_NEAR(d, r.distance, 1e-9) << r.a.lat << "," << r.a.lon << " " << r.bearing;
    }
}

// The correction is subtracted from the grid bearing of 45°: 45 - 50 = -5 wraps to 355, and 45 +
// 20 = 65. Equal points return NV_OK with range 0, unlike nv_RouteAngle's NV_SAME_POINTS.
TEST(CalcRngBrg, CorrectionAndErrors)
{
    POINT a = {0, 0}, b = {1000, 1000};
    RANGE_BEARING rb = {-1, -1};
    ASSERT_EQ(nv_CalcRngBrg(&a, &b, 50.0, &rb), NV_OK);
    EXPECT_NEAR(rb.bearing, 355.0, 1e-9);
    ASSERT_EQ(nv_CalcRngBrg(&a, &b, -20.0, &rb), NV_OK);
    EXPECT_NEAR(rb.bearing, 65.0, 1e-9);
    EXPECT_EQ(nv_CalcRngBrg(&a, &b, 361.0, &rb), NV_ERR_ANGLE);
    ASSERT_EQ(nv_CalcRngBrg(&a, &a, 0.0, &rb), NV_OK);
    EXPECT_EQ(rb.range, 0.0);
    POINT high = {0, NV_MAX_Y_MM + 1};
    EXPECT_EQ(nv_CalcRngBrg(&a, &high, 0.0, &rb), NV_ERR_LATITUDE);
}

TEST(CalcTimeToGo, Cases)
{
    const struct {
        double distance, speed;
        U32 code;
        S32 h;
        int m, s;
    } rows[] = {
        {10, 4, NV_OK, 2, 30, 0},
        {10, 0.05, NV_SPEED_TOO_LOW, 0, 0, 0},
        {-1, 5, NV_ERR_DISTANCE, 0, 0, 0},
        {0, 5, NV_OK, 0, 0, 0},
        {1, 7, NV_OK, 0, 8, 34},        // 0.142857 h = 8 min 34.3 s
        {21610, 8, NV_DISTANCE_TOO_FAR, 2701, 15, 0},
        {1e15, 0.1, NV_DISTANCE_TOO_FAR, 2147483647, 0, 0},
    };
    for (const auto& r : rows) {
        TIME_TO_GO t = {9, 9, 9};
        EXPECT_EQ(nv_CalcTimeToGo(&r.distance, r.speed, &t), r.code) << r.distance << " at " << r.speed;
        EXPECT_EQ(t.hours, r.h) << r.distance << " at " << r.speed;
        // 1e15/0.1 hours saturates hours at INT32 max, so minutes and seconds are not checked for
        // that row.
        if (r.h != 2147483647) {
            EXPECT_EQ(t.minutes, r.m) << r.distance;
            EXPECT_EQ(t.seconds, r.s) << r.distance;
        }
    }
}

// From the origin, 60 minutes of arc moves one degree; at 45° each component is about 0.7071, with
// longitude slightly larger. Bearings of -90, 360 and -360 are accepted and wrapped.
TEST(PolarToGeographic, CompassPointsAndEdges)
{
    POINT origin = {0, 0};
    const struct {
        double bearing, lat, lon;
    } rows[] = {
        {0, 1, 0}, {90, 0, 1}, {180, -1, 0}, {270, 0, -1}, {-90, 0, -1}, {360, 1, 0}, {-360, 1, 0},
        {45, 0.70710678, 0.70710685},
    };
    for (const auto& r : rows) {
        POINT res;
        ASSERT_EQ(nv_PolarToGeographic(origin, 60.0, r.bearing, &res), NV_OK) << r.bearing;
        POSITION p;
        nv_MeterToDegr(&res, &p);
        EXPECT_NEAR(p.lat, r.lat, 2e-5) << r.bearing;
        EXPECT_NEAR(p.lon, r.lon, 2e-5) << r.bearing;
    }
    // East over the date line comes out on the far side.
    POSITION start = {0, 179.9};
    POINT o, res;
    nv_DegrToMeter(&start, &o);
    // 12 minutes east is 0.2°, so 179.9 + 0.2 = 180.1 comes out as -179.9.
    ASSERT_EQ(nv_PolarToGeographic(o, 12.0, 90.0, &res), NV_OK);
    POSITION p;
    nv_MeterToDegr(&res, &p);
    EXPECT_NEAR(p.lon, -179.9, 2e-5);

    // Off-map origins, a bearing past 360, and a negative distance or one above 21600 (360 × 60)
    // are each refused with their own code.
    EXPECT_EQ(nv_PolarToGeographic(Pt(0, 15433200), 1, 0, &res), NV_ERR_LATITUDE);
    EXPECT_EQ(nv_PolarToGeographic(Pt(20038301, 0), 1, 0, &res), NV_ERR_LONGITUDE);
    EXPECT_EQ(nv_PolarToGeographic(origin, 1, 360.5, &res), NV_ERR_ANGLE);
    EXPECT_EQ(nv_PolarToGeographic(origin, -1, 0, &res), NV_ERR_DISTANCE);
    EXPECT_EQ(nv_PolarToGeographic(origin, 21600.5, 0, &res), NV_ERR_DISTANCE);
    // Running off the top of the map.
    POSITION north = {79.5, 0};
    nv_DegrToMeter(&north, &o);
    // From 79.5°, 60 minutes north reaches 80.5°, past the map's latitude limit.
    EXPECT_EQ(nv_PolarToGeographic(o, 60, 0, &res), NV_ERR_LATITUDE);
}

// The half-side is taken as the same number of degrees in both directions, without a cos-lat
// factor. At 40°N, 60 minutes gives ±1° of latitude and ±1° of longitude, and 179.5 + 1 wraps to
// -179.5.
TEST(CenteredSquare, SameDegreesBothWays)
{
    POSITION c = {40, 179.5};
    POINT pc, sw = {1, 1}, ne = {1, 1};
    nv_DegrToMeter(&c, &pc);
    ASSERT_EQ(nv_CenteredSquare(pc, 60.0, &sw, &ne), NV_OK);
    POSITION a, b;
    nv_MeterToDegr(&sw, &a);
    nv_MeterToDegr(&ne, &b);
    EXPECT_NEAR(a.lat, 39, 2e-5);
    EXPECT_NEAR(a.lon, 178.5, 2e-5);
    EXPECT_NEAR(b.lat, 41, 2e-5);
    EXPECT_NEAR(b.lon, -179.5, 2e-5); // wrapped over the date line
    EXPECT_EQ(nv_CenteredSquare(pc, -1, &sw, &ne), NV_ERR_DISTANCE);
    EXPECT_EQ(nv_CenteredSquare(Pt(0, 15433200), 1, &sw, &ne), NV_ERR_LATITUDE);
    EXPECT_EQ(nv_CenteredSquare(Pt(-20038301, 0), 1, &sw, &ne), NV_ERR_LONGITUDE);
    // The north-east corner is not converted when the south-west one fails.
    c = {-79.5, 0};
    nv_DegrToMeter(&c, &pc);
    ne = {5, 5};
    // The south-west corner lands at -80.5° and fails, so ne keeps its 5, 5.
    EXPECT_EQ(nv_CenteredSquare(pc, 60, &sw, &ne), NV_ERR_LATITUDE);
    EXPECT_EQ(ne.x, 5);
    EXPECT_EQ(ne.y, 5);
}

// The midpoint averages latitudes, and longitudes take the shorter way. 170 and -170 meet at 180,
// as do 100 and -100 because the gap across the date line is 160°. 175 and -165 give 185, wrapped
// to -175.
TEST(MiddlePosition, PlainAndAcrossTheDateLine)
{
    const struct {
        POSITION a, b;
        double lat, lon;
    } rows[] = {
        {{10, 10}, {20, 30}, 15, 20},
        {{10, -10}, {20, -30}, 15, -20},
        {{0, -10}, {0, 30}, 0, 10},
        {{0, 170}, {0, -170}, 0, 180},
        {{0, 100}, {0, -100}, 0, 180},
        {{0, 175}, {0, -165}, 0, -175},
    };
    for (const auto& r : rows) {
        POSITION m;
        ASSERT_EQ(nv_MiddlePosition(&r.a, &r.b, &m), NV_OK);
        EXPECT_DOUBLE_EQ(m.lat, r.lat);
        EXPECT_DOUBLE_EQ(m.lon, r.lon) << r.a.lon << " " << r.b.lon;
    }
    POSITION bad = {81, 0}, ok = {0, 0}, m;
    EXPECT_EQ(nv_MiddlePosition(&bad, &ok, &m), NV_ERR_LATITUDE);
    bad = {0, 181};
    EXPECT_EQ(nv_MiddlePosition(&ok, &bad, &m), NV_ERR_LONGITUDE);

    // The return code is not checked here; the test relies on the failed call leaving mid
    // untouched.
    POINT mid = {5, 5}, pa = {0, 0}, pb = {0, NV_MAX_Y_MM + 1};
    nv_MiddleMMPosition(&pa, &pb, &mid);
    EXPECT_EQ(mid.x, 5); // unchanged on failure
    pb = {2000, 2000};
    nv_MiddleMMPosition(&pa, &pb, &mid);
    // The result goes through degrees and back, so it is allowed one unit of rounding.
    EXPECT_NEAR(mid.x, 1000, 1);
    EXPECT_NEAR(mid.y, 1000, 1);
}

// A southern latitude carries its sign in both the degree and the minute fields, -33 and -30.
TEST(Sexagesimal, SplitsAndJoins)
{
    POSITION p = {-33.5, 151.25};
    POINT pt;
    nv_DegrToMeter(&p, &pt);
    SEXAGESIMAL_POSITION s;
    ASSERT_EQ(nv_MetersToGeographic(&pt, &s), NV_OK);
    EXPECT_EQ(s.latDeg, -33);
    EXPECT_NEAR(s.latMin, -30, 1e-3);
    EXPECT_EQ(s.lonDeg, 151);
    EXPECT_NEAR(s.lonMin, 15, 1e-3);
    EXPECT_EQ(s.latSec, 0);

    // Seconds just under 60 are accepted, so 14' 59.999…" lands within one unit of 15'. A minute
    // field of 60 or a second field of -60 is refused, as the magnitude must stay below 60.
    SEXAGESIMAL_POSITION in = {-33, -30, 0, 151, 14, 60.0 - 1e-9};
    POINT back;
    ASSERT_EQ(nv_GeographicToMeters(&back, &in), NV_OK);
    EXPECT_NEAR(back.x, pt.x, 1);
    EXPECT_NEAR(back.y, pt.y, 1);
    in.latMin = 60;
    EXPECT_EQ(nv_GeographicToMeters(&back, &in), NV_ERR_LATITUDE);
    in.latMin = 0;
    in.lonSec = -60;
    EXPECT_EQ(nv_GeographicToMeters(&back, &in), NV_ERR_LONGITUDE);
}

// A negative degree field makes the whole value negative: -10° 30' 36" = -(10 + 0.5 + 0.01) =
// -10.51. With zero degrees the minute field carries the sign. 360° itself is accepted but 360° 1'
// is not, and every refusal sets the value to 0.
TEST(SessToDecm, Cases)
{
    const struct {
        S32 d, m, s;
        double v;
        U32 code;
    } rows[] = {
        {10, 30, 0, 10.5, NV_OK},
        {-10, 30, 36, -10.51, NV_OK},
        {0, -30, 0, -0.5, NV_OK},
        {360, 0, 0, 360, NV_OK},
        {360, 1, 0, 0, NV_ERR_ANGLE},
        {361, 0, 0, 0, NV_ERR_ANGLE},
        {0, 60, 0, 0, NV_ERR_ANGLE},
        {0, 0, -60, 0, NV_ERR_ANGLE},
        {INT32_MIN, 0, 0, 0, NV_ERR_ANGLE},
    };
    for (const auto& r : rows) {
        double v = 99;
        EXPECT_EQ(nv_SessToDecm(r.d, r.m, r.s, &v), r.code) << r.d << " " << r.m << " " << r.s;
        EXPECT_NEAR(v, r.v, 1e-12);
    }
}

// nv_Coangle wraps into (-180, 180], so 540 gives 180. nv_RoundTo360 wraps into [0, 360) even for
// -1e-14, which must not round up to 360. nv_MagHead subtracts and wraps (10 - 20 = 350), and
// nv_TrueHead adds and wraps (350 + 20 = 10).
TEST(Wrapping, AnglesAndMapX)
{
    EXPECT_EQ(nv_Coangle(190), -170);
    EXPECT_EQ(nv_Coangle(-190), 170);
    EXPECT_EQ(nv_Coangle(540), 180);
    EXPECT_EQ(nv_RoundTo360(-10), 350);
    EXPECT_EQ(nv_RoundTo360(720.5), 0.5);
    EXPECT_EQ(nv_RoundTo360(360), 0);
    double tiny = nv_RoundTo360(-1e-14);
    EXPECT_GE(tiny, 0.0);
    EXPECT_LT(tiny, 360.0);
    EXPECT_EQ(nv_MagHead(10, 20), 350);
    EXPECT_EQ(nv_TrueHead(350, 20), 10);

    // nv_AllAround keeps x modulo 40076600, with C-style remainders for negatives added to
    // 40076600: -100 becomes 40076500, -40076600 becomes 40076600 rather than 0, and INT32_MIN
    // follows the same rule.
    const struct {
        S32 in, out;
    } xs[] = {
        {-100, 40076500}, {45000000, 4923400}, {0, 0}, {40076599, 40076599}, {40076600, 0},
        {80153199, 40076599}, {80153200, 0}, {-40076600, 40076600}, {INT32_MIN, 40076600 - 2147483648LL % 40076600},
    };
    for (const auto& r : xs)
        EXPECT_EQ(nv_AllAround(r.in), r.out) << r.in;
}

// nv_ExpOfTwo rounds log2 to the nearest integer: 1448 (log2 ≈ 10.4998) gives 10, 1449 gives 11,
// and 5 gives 2. Non-positive input gives 0 with NV_OK. nv_DistCorrection factors are compared
// exactly, and past 80° the call fails and writes 0.
TEST(SmallHelpers, ExpOfTwoAndDistCorrection)
{
    const struct {
        S32 x, out;
    } logs[] = {{0, 0}, {-5, 0}, {1, 0}, {2, 1}, {3, 2}, {5, 2}, {1024, 10}, {1448, 10}, {1449, 11}};
    for (const auto& r : logs) {
        S32 out = -1;
        EXPECT_EQ(nv_ExpOfTwo(r.x, &out), NV_OK);
        EXPECT_EQ(out, r.out) << r.x;
    }
    const struct {
        double lat, f;
    } kl[] = {{0, 1.0015}, {10, 0.9857}, {-20, 0.9398}, {30, 0.8653}, {40, 0.7644}, {50.4, 0.6405},
              {59.6, 0.4972}, {70, 0.339}, {80, 0.1707}};
    for (const auto& r : kl) {
        double f;
        EXPECT_EQ(nv_DistCorrection(r.lat, &f), NV_OK);
        EXPECT_EQ(f, r.f) << r.lat;
    }
    double f = 5;
    EXPECT_EQ(nv_DistCorrection(80.01, &f), NV_ERR_LATITUDE);
    EXPECT_EQ(f, 0.0);
}

TEST(SmallHelpers, UnitFactorsAreMutualInverses)
{
    double (*const fns[])(double, BOOLEAN) = {nv_FeetMeters, nv_FathomsMeters, nv_NMilesKilometers, nv_NMilesTMiles,
                                             nv_LitersGallons};
    // Each converter takes a direction flag, and applying it one way and then the other must
    // return the input within one part per million.
    for (auto fn : fns) {
        EXPECT_NEAR(fn(fn(123.0, TRUE), FALSE), 123.0, 123.0 * 1e-6);
        EXPECT_NEAR(fn(fn(123.0, FALSE), TRUE), 123.0, 123.0 * 1e-6);
    }
    EXPECT_NEAR(nv_FeetMeters(100.0, TRUE), 30.48, 1e-9);
    EXPECT_NEAR(nv_NMilesTMiles(1.0, FALSE), 1.15078, 1e-3);
}

// Both OK rows fit distance / speed × rate × 0.19: 100/10 × 20 × 0.19 = 38. NV_DISTANCE_TOO_FAR
// still writes its amount, 3000 × 0.19 = 570, while the other errors write 0.
TEST(DieselConsumption, Cases)
{
    const struct {
        double dist, speed, rate, amount;
        U32 code;
    } rows[] = {
        {100, 10, 20, 38, NV_OK},
        {-1, 10, 20, 0, NV_ERR_DISTANCE},
        {100, 10, 0, 0, NV_ERR_ZERO_RATE},
        {100, 0, 20, 0, NV_SPEED_TOO_LOW},
        {30000, 10, 1, 570, NV_DISTANCE_TOO_FAR},
    };
    for (const auto& r : rows) {
        double a = -1;
        EXPECT_EQ(nv_DieselConsumption(r.dist, r.speed, r.rate, &a), r.code);
        EXPECT_EQ(a, r.amount) << r.dist << " " << r.speed << " " << r.rate;
    }
}

TEST(CalcAppWind, RelativeMotion)
{
    const struct {
        double angle, speed, heading, own;
        double rSpeed, rAngle, rDir;
    } rows[] = {
        {30, 0, 100, 6, 6, 0, 100},               // no wind: own motion only
        {30.9, 5, 350, 0, 5, 30, 20},             // at anchor: the wind as it is
        {0, 5, 0, 10, 15, 0, 0},
        // The angle is truncated to whole degrees: atan of just under 1 is 44.
        {90, 10, 0, 10, std::sqrt(200.0), 44, 44},
        {-90, 10, 0, 10, std::sqrt(200.0), -44, 316},
        {270, 10, 10, 10, std::sqrt(200.0), -44, 326}, // 270 is -90
        // A wind from astern slower than the boat is felt from ahead; one a
        // degree off the bow stays off the bow.
        {180, 5, 0, 10, 5, 0, 0},
        {1, 1, 0, 10, std::hypot(10 + std::cos(M_PI / 180), std::sin(M_PI / 180)), 0, 0},
        {-90, 0.1, 0, 10, std::hypot(10.0, 0.1), 0, 0},
        // Stronger from abaft the beam: felt from abaft it, on its side.
        // X = 5 - 20 cos 30 = -12.32, Y = +-10: atan 39.07 turned to 141.
        {150, 20, 0, 5, std::hypot(5 - 20 * std::cos(M_PI / 6), 10.0), 141, 141},
        {-150, 20, 0, 5, std::hypot(5 - 20 * std::cos(M_PI / 6), 10.0), -141, 219},
    };
    for (const auto& r : rows) {
        double s, a, d;
        // The direction is heading plus the truncated relative angle, wrapped: 350 + 30 = 20, 0 -
        // 44 = 316, and 10 - 44 = 326.
        EXPECT_EQ(nv_CalcAppWind(r.angle, r.speed, r.heading, r.own, &s, &a, &d), NV_OK);
        if (r.rSpeed != 0) {
            EXPECT_NEAR(s, r.rSpeed, 1e-9) << r.angle;
        }
        EXPECT_EQ(a, r.rAngle) << r.angle;
        EXPECT_EQ(d, r.rDir) << r.angle;
    }
}

} // namespace
