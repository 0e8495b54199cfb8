/*
 * Checks the geodesy helpers: the ellipsoid table, UTM band letters, the forward projection
 * LLtoUTM and its wrappers, the inverse UTMtoLL, plane azimuth and point helpers, and the
 * fixed-point sine, cosine and square root. The projection is measured against PROJ's UTM
 * definitions, all built from one context, and each PJ is destroyed before that context. Inverse
 * results are judged by projecting them forward again and measuring the distance to the starting
 * grid point.
 */
#include <gtest/gtest.h>

#include <math.h>
#include <proj.h>
#include <string.h>

#include <random>
#include <string>

#include "lakechart/cl_geodesy.h"

namespace {

TEST(LakeGeodesy, EllipsoidTableKeepsItsNames)
{
    const char* names[CL_ELLIPSOID_COUNT] = {
        "Placeholder", "Airy", "Australian National", "Bessel 1841", "Bessel 1841 (Nambia) ", "Clarke 1866",
        "Clarke 1880", "Everest", "Fischer 1960 (Mercury) ", "Fischer 1968", "GRS 1967", "GRS 1980",
        "Helmert 1906", "Hough", "International", "Krassovsky", "Modified Airy", "Modified Everest",
        "Modified Fischer 1960", "South American 1969", "WGS 60", "WGS 66", "WGS-72", "WGS-84",
    };
    for (int i = 0; i < CL_ELLIPSOID_COUNT; i++) {
        EXPECT_STREQ(cl_ellipsoid[i].ellipsoidName, names[i]) << i;
        // Entry 0 is a placeholder with id -1 and radius 0; every other entry's id equals its
        // index.
        EXPECT_EQ(cl_ellipsoid[i].id, i == 0 ? -1 : i);
    }
    EXPECT_EQ(cl_ellipsoid[0].EquatorialRadius, 0);
    EXPECT_EQ(cl_ellipsoid[14].EquatorialRadius, 6378388);
    EXPECT_EQ(cl_ellipsoid[14].eccentricitySquared, 0.00672267);
    EXPECT_EQ(cl_ellipsoid[CL_WGS84].EquatorialRadius, 6378137);
    EXPECT_EQ(cl_ellipsoid[CL_WGS84].eccentricitySquared, 0.00669438);
}

TEST(LakeGeodesy, BandLetters)
{
    // Above 84 N or below 80 S the letter is 'Z'; both limits themselves still give X and C, and
    // the equator starts band N.
    const std::pair<double, char> cases[] = {
        {84.0, 'X'}, {84.0001, 'Z'}, {72.0, 'X'}, {71.999, 'W'}, {0.0, 'N'}, {-0.001, 'M'},
        {-8.0, 'M'}, {-79.999, 'C'}, {-80.0, 'C'}, {-80.0001, 'Z'}, {56.0, 'V'}, {47.9, 'T'},
    };
    for (auto [lat, letter] : cases)
        EXPECT_EQ(UTMLetterDesignator(lat), letter) << lat;
}

TEST(LakeGeodesy, ForwardVectorsAndZoneText)
{
    struct Case {
        double lat, lon;
        int zone, north;
        const char* text;
        double easting, northing; // NAN: not checked
    } cases[] = {
        {0, 3, 31, 1, "31N", 500000, 0},
        {0, 3, 31, 0, "31N", 500000, 10000000},
        {60, 5, 31, 1, "32V", NAN, NAN},
        {78, 10, 33, 1, "33X", NAN, NAN},
        {78, -10, 29, 1, "29X", NAN, NAN},
        {78, 8.9, 31, 1, "31X", NAN, NAN},
        {78, 40, 37, 1, "37X", NAN, NAN},
        {63.99, 11.99, 32, 1, "32V", NAN, NAN},
        {64, 5, 31, 1, "31W", NAN, NAN},
        {0, 180, 1, 1, "1N", NAN, NAN},
        {-45, -177, 1, 0, "1G", NAN, NAN},
    };
    for (const Case& c : cases) {
        double n = -1, e = -1;
        char text[4] = "xxx";
        LLtoUTM(CL_WGS84, c.lat, c.lon, &n, &e, c.zone, text, c.north);
        EXPECT_STREQ(text, c.text) << c.lat << " " << c.lon;
        if (!isnan(c.easting)) {
            EXPECT_NEAR(e, c.easting, 1e-6);
            EXPECT_NEAR(n, c.northing, 1e-6);
        }
    }
    // The projection follows the zone asked for, not the position's own.
    double n31, e31, n32, e32;
    LLtoUTM(CL_WGS84, 60, 5, &n31, &e31, 31, nullptr, 1);
    LLtoUTM(CL_WGS84, 60, 5, &n32, &e32, 32, nullptr, 1);
    // At 5 E, zone 31's meridian (3 E) lies west, so the easting exceeds 500000, while zone 32's
    // (9 E) lies east.
    EXPECT_GT(e31, 500000);
    EXPECT_LT(e32, 500000);
    // Longitude 180 is -180: the same grid point.
    double na, ea, nb, eb;
    LLtoUTM(CL_WGS84, 10, 180, &na, &ea, 1, nullptr, 1);
    LLtoUTM(CL_WGS84, 10, -180, &nb, &eb, 1, nullptr, 1);
    EXPECT_EQ(ea, eb);
    EXPECT_EQ(na, nb);
}

TEST(LakeGeodesy, GeodeticWrapperGivesTheOwnZoneNumber)
{
    int zone = 0;
    char letter = '?';
    double e, n;
    // The wrapper returns 0 and writes the position's own zone, 32, leaves the letter as it was,
    // yet projects in the zone passed, 31.
    EXPECT_EQ(Convert_Geodetic_To_UTM(60, 5, 31, &zone, &letter, &e, &n, 1), 0);
    EXPECT_EQ(zone, 32);
    EXPECT_EQ(letter, '?');
    double n31, e31;
    LLtoUTM(CL_WGS84, 60, 5, &n31, &e31, 31, nullptr, 1);
    EXPECT_EQ(e, e31);
    EXPECT_EQ(n, n31);

    // x holds longitude and y latitude; both conversions work in place, and the round trip returns
    // within 1e-6 degrees.
    DPOINT p = {5.5, 45.25};
    char text[4];
    ConvertLatLontoUTM(&p, 31, text, 1);
    EXPECT_STREQ(text, "31T");
    ConvertUTMtoLatLon(&p, 31, 1);
    EXPECT_NEAR(p.x, 5.5, 1e-6);
    EXPECT_NEAR(p.y, 45.25, 1e-6);
}

// PROJ's transverse Mercator as the reference: within 1 mm inside a zone,
// north and south.
TEST(LakeGeodesy, AgreesWithProjInsideAZone)
{
    PJ_CONTEXT* ctx = proj_context_create();
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> dLon(-3.0, 3.0), dLat(-79.0, 83.0);
    for (int zone : {1, 15, 31, 32, 33, 60}) {
        for (int south = 0; south < 2; south++) {
            const std::string def = "+proj=utm +zone=" + std::to_string(zone) + (south ? " +south" : "") +
                                    " +ellps=WGS84 +units=m";
            PJ* pj = proj_create(ctx, def.c_str());
            ASSERT_NE(pj, nullptr) << def;
            // A zone's central meridian: zone 31 gives 30 * 6 - 180 + 3 = 3.
            const double origin = (zone - 1) * 6 - 180 + 3;
            for (int i = 0; i < 200; i++) {
                // fabs folds each draw into the hemisphere under test.
                const double lat = south ? -fabs(dLat(rng)) : fabs(dLat(rng));
                const double lon = origin + dLon(rng);
                // PROJ takes radians, with longitude first.
                PJ_COORD in = proj_coord(proj_torad(lon), proj_torad(lat), 0, 0);
                PJ_COORD out = proj_trans(pj, PJ_FWD, in);
                double n, e;
                LLtoUTM(CL_WGS84, lat, lon, &n, &e, zone, nullptr, south ? 0 : 1);
                EXPECT_NEAR(e, out.enu.e, 0.001) << zone << " " << lat << " " << lon;
                EXPECT_NEAR(n, out.enu.n, 0.001) << zone << " " << lat << " " << lon;
                // And back: the refinement stops within 0.05 m of the grid point.
                double lat2, lon2;
                // UTMtoLL takes the northing before the easting.
                UTMtoLL(CL_WGS84, out.enu.n, out.enu.e, zone, south ? 0 : 1, &lat2, &lon2);
                double n2, e2;
                LLtoUTM(CL_WGS84, lat2, lon2, &n2, &e2, zone, nullptr, south ? 0 : 1);
                EXPECT_LT(hypot(e2 - out.enu.e, n2 - out.enu.n), 0.05) << zone << " " << lat << " " << lon;
            }
            proj_destroy(pj);
        }
    }
    proj_context_destroy(ctx);
}

TEST(LakeGeodesy, InverseFarFromTheMeridianRestartsAtSixty)
{
    // Grid points 75 and 80 degrees east of zone 31's meridian: the series is
    // far off, the refinement starts from 60 N on the meridian and ends on the point.
    const std::pair<double, double> points[] = {{60, 83}, {30, 78}};
    for (auto [lat0, lon0] : points) {
        double n, e;
        LLtoUTM(CL_WGS84, lat0, lon0, &n, &e, 31, nullptr, 1);
        double lat, lon;
        UTMtoLL(CL_WGS84, n, e, 31, 1, &lat, &lon);
        EXPECT_NEAR(lat, lat0, 1e-5);
        EXPECT_NEAR(lon, lon0, 1e-5);
    }
    // A southern flag on a northern grid point: the series result stands unrefined.
    double lat3, lon3;
    // With the south flag, 6000000 lies 4000000 m below the 10000000 false northing, which puts
    // the result past 30 S.
    UTMtoLL(CL_WGS84, 6000000, 400000, 31, 0, &lat3, &lon3);
    EXPECT_LT(lat3, -30);
}

TEST(LakeGeodesy, PlaneGeometry)
{
    const DPOINT o = {0, 0};
    // Azimuths count counter-clockwise from +x, and a point a hair below the axis rounds to 360,
    // not 0.
    const std::pair<DPOINT, int> az[] = {
        {{1, 0}, 0}, {{0, 1}, 90}, {{-1, 0}, 180}, {{0, -1}, 270}, {{1, -1e-9}, 360}, {{1, 1}, 45},
    };
    for (auto [to, deg] : az)
        EXPECT_EQ(GetAZMInDegrees(&o, &to), deg) << to.x << "," << to.y;
    const DPOINT down = {0, -1};
    // getazmd gives the same angle in radians: 3 pi / 2 straight down.
    EXPECT_NEAR(getazmd(&o, &down), 3 * M_PI / 2, 1e-12);

    const double a = 6.0, b = 0.5;
    // DeltaAZ(a, b) is b - a brought within a half-turn: 0.5 - 6.0 = -5.5, plus 2 pi gives about
    // 0.78.
    EXPECT_NEAR(DeltaAZ(&a, &b), 0.5 - 6.0 + 2 * M_PI, 1e-12);
    EXPECT_NEAR(DeltaAZ(&b, &a), 6.0 - 0.5 - 2 * M_PI, 1e-12);

    // ININT rounds halves away from zero, for either sign and for large values.
    const std::pair<double, int32_t> rounding[] = {{2.5, 3}, {-2.5, -3}, {-0.4, 0}, {0.49, 0}, {1e6 + 0.5, 1000001}};
    for (auto [v, r] : rounding)
        EXPECT_EQ(ININT(v), r) << v;

    const DPOINT p = {3, 4};
    EXPECT_EQ(distpd(&o, &p), 5);
    DPOINT q;
    // dnewpt moves 10 units along angle pi / 2, which is straight up in y.
    dnewpt(&q, &p, M_PI / 2, 10);
    EXPECT_NEAR(q.x, 3, 1e-12);
    EXPECT_NEAR(q.y, 14, 1e-12);
    CL_POINT c;
    const DPOINT r = {-2.5, 7.49};
    // Conversion to CL_POINT rounds each coordinate: -2.5 to -3 and 7.49 to 7.
    DPOINTtoCL_POINT(&c, &r);
    EXPECT_EQ(c.x, -3);
    EXPECT_EQ(c.y, 7);
}

TEST(LakeGeodesy, FixedPointTrigonometry)
{
    // The table holds 512 steps of a turn, sine scaled by 256 and truncated toward zero.
    for (int k = 0; k < 512; k++)
        EXPECT_EQ(m_sinTable[k], (int32_t)trunc(256 * sin(2 * M_PI * k / 512))) << k;
    EXPECT_EQ(m_sinTable[128], 256);
    EXPECT_EQ(m_sinTable[384], -256);

    const struct {
        int32_t angle, sin, cos;
    } cases[] = {
        {0, 0, 256}, {402, 256, m_sinTable[256]}, {804, m_sinTable[256], -256}, {-1, m_sinTable[511], m_sinTable[127]},
        {1608, 0, 256}, {-402, -256, 0}, {201, m_sinTable[64], m_sinTable[192]},
        // The largest angle: 32767 * 65536 / 804 = 2670914, >> 8 = 10433, index 193.
        {32767, m_sinTable[193], m_sinTable[321]},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FxSin(c.angle), c.sin) << c.angle;
        EXPECT_EQ(FxCos(c.angle), c.cos) << c.angle;
    }

    // FxSqrt gives the integer square root times 16: 512 has root 22, hence 352, and 1 and 3 both
    // give 16.
    const std::pair<uint32_t, uint32_t> roots[] = {
        {0, 0}, {256, 256}, {2 * 256, 352}, {1, 16}, {3, 16}, {4, 32}, {0xFFFFFFFFu, 65535u * 16},
        {(800u * 800u + 480u * 480u) * 256u, 14927u * 16u},
    };
    for (auto [v, r] : roots)
        EXPECT_EQ(FxSqrt(v), r) << v;
    // The renderer's diagonal of an 800 x 480 image.
    EXPECT_EQ(FxSqrt((800u * 800u + 480u * 480u) * 256u) / 256, 932u);

    // Each degree is 1608 / 360 units: 45 gives 201 and 90 gives 402, with the sign kept.
    const std::pair<int, int> headings[] = {{0, 0}, {180, 804}, {90, 402}, {-90, -402}, {360, 1608}, {45, 201}};
    for (auto [deg, fx] : headings)
        EXPECT_EQ(FxAngleFromDegrees(deg), fx) << deg;
}

} // namespace
