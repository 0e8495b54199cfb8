#include "fishing/sfs_utm.h"

#include <math.h>
#include <proj.h>

#include <random>
#include <string>

#include <gtest/gtest.h>

namespace {

// PROJ's UTM as the reference, forward and back, north and south.
TEST(FishingUtm, AgreesWithProjWithinThreeDegreesOfTheMeridian)
{
    PJ_CONTEXT* ctx = proj_context_create();
    std::mt19937 rng(59);
    std::uniform_real_distribution<double> dLon(-3.0, 3.0), dLat(0.0, 80.0);
    for (int zone : {1, 15, 32, 33, 60}) {
        for (int south = 0; south < 2; south++) {
            const std::string def = "+proj=utm +zone=" + std::to_string(zone) + (south ? " +south" : "") +
                                    " +ellps=WGS84 +units=m";
            PJ* pj = proj_create(ctx, def.c_str());
            ASSERT_NE(pj, nullptr) << def;
            const double origin = (zone - 1) * 6 - 180 + 3;
            for (int i = 0; i < 300; i++) {
                const double lat = south ? -dLat(rng) - 1e-6 : dLat(rng);
                const double lon = origin + dLon(rng);
                const PJ_COORD ref = proj_trans(pj, PJ_FWD, proj_coord(proj_torad(lon), proj_torad(lat), 0, 0));
                double x = -1, y = -1;
                ConvertLatLontoUtmDouble(lat, lon, south ? -zone : zone, &x, &y);
                EXPECT_NEAR(x, ref.enu.e, 0.002) << zone << " " << lat << " " << lon;
                EXPECT_NEAR(y, ref.enu.n, 0.002) << zone << " " << lat << " " << lon;

                // And back from PROJ's grid point; measured on the ground.
                double lat2 = 0, lon2 = 0;
                ConvertUTMtoLatLonDouble(ref.enu.e, ref.enu.n, &lat2, &lon2, south ? -zone : zone);
                const PJ_COORD back =
                    proj_trans(pj, PJ_FWD, proj_coord(proj_torad(lon2), proj_torad(lat2), 0, 0));
                EXPECT_LT(hypot(back.enu.e - ref.enu.e, back.enu.n - ref.enu.n), 0.002)
                    << zone << " " << lat << " " << lon;
            }
            proj_destroy(pj);
        }
    }
    proj_context_destroy(ctx);
}

// The zone text names the point's own zone; the projection uses the caller's.
TEST(FishingUtm, ZoneTextIsThePointsZoneButTheCallersZoneProjects)
{
    char text[4] = "";
    double n31 = 0, e31 = 0, n32 = 0, e32 = 0;
    LLtoUTM(CL_WGS84, 60.0, 5.0, &n31, &e31, 31, text);
    EXPECT_STREQ(text, "32V");
    LLtoUTM(CL_WGS84, 60.0, 5.0, &n32, &e32, 32, nullptr);
    // 5 E is 2 degrees east of zone 31's meridian and 4 west of zone 32's.
    EXPECT_GT(e31, 500000.0);
    EXPECT_LT(e32, 500000.0);

    PJ* pj = proj_create(nullptr, "+proj=utm +zone=31 +ellps=WGS84 +units=m");
    ASSERT_NE(pj, nullptr);
    const PJ_COORD ref = proj_trans(pj, PJ_FWD, proj_coord(proj_torad(5.0), proj_torad(60.0), 0, 0));
    proj_destroy(pj);
    EXPECT_NEAR(e31, ref.enu.e, 0.002);
    EXPECT_NEAR(n31, ref.enu.n, 0.002);
}

TEST(FishingUtm, ZoneTextsAndBandLetters)
{
    const struct {
        double lat, lon;
        const char* text;
    } cases[] = {
        {60.0, 5.0, "32V"},   {45.0, -93.0, "15T"}, {85.0, 10.0, "32Z"}, {-81.0, 0.0, "31Z"},
        {80.0, 10.0, "33X"},  {75.0, 8.9, "31X"},   {-33.9, 18.4, "34H"}, {0.0, 363.0, "31N"},
        {-8.0, -177.0, "1M"}, {72.0, 40.0, "37X"},
    };
    for (const auto& c : cases) {
        char text[4] = "";
        double n = 0, e = 0;
        LLtoUTM(CL_WGS84, c.lat, c.lon, &n, &e, 31, text);
        EXPECT_STREQ(text, c.text) << c.lat << " " << c.lon;
    }
}

TEST(FishingUtm, ZoneZeroForwardWritesNothing)
{
    double x = 12.5, y = -7.25;
    ConvertLatLontoUtmDouble(45.0, -93.0, 0, &x, &y);
    EXPECT_EQ(x, 12.5);
    EXPECT_EQ(y, -7.25);
}

// Zone 0: pixels of a 2^28 Web-Mercator world, x from 180 W, y from the north edge.
TEST(FishingUtm, ZoneZeroReadsWebMercatorPixels)
{
    const double S = SFS_ZONE0_MAP_SIZE;
    const double kMaxLat = 85.0511287798;
    const struct {
        double x, y, lat, lon;
    } cases[] = {
        {S / 2, S / 2, 0.0, 0.0},
        {0, 0, kMaxLat, -180.0},             // the north-west corner
        {S / 4, S / 2, 0.0, -90.0},
        {-S / 4, S / 2, 0.0, 90.0},          // negative x wraps
        {S + S / 4, S / 2, 0.0, -90.0},      // and so does x past the width
        {S / 2, S - 1, -kMaxLat, 0.0},
    };
    for (const auto& c : cases) {
        double lat = 0, lon = 0;
        ConvertUTMtoLatLonDouble(c.x, c.y, &lat, &lon, 0);
        EXPECT_NEAR(lat, c.lat, 1e-5) << c.x << " " << c.y;
        EXPECT_NEAR(lon, c.lon, 1e-5) << c.x << " " << c.y;
    }
}

TEST(FishingUtm, NegativeZoneIsSouthernAndThePointGetsLongitudeInX)
{
    double x = 0, y = 0;
    ConvertLatLontoUtmDouble(-33.9, 18.4, -34, &x, &y);
    EXPECT_GT(y, 5000000.0); // the southern false northing
    Dbl_Point p = {x, y};
    ConvertUTMtoLatLon(&p, -34);
    EXPECT_NEAR(p.x, 18.4, 1e-7);
    EXPECT_NEAR(p.y, -33.9, 1e-7);

    // The same metres read as northern land far in the north.
    double lat = 0, lon = 0;
    ConvertUTMtoLatLonDouble(x, y, &lat, &lon, 34);
    EXPECT_GT(lat, 30.0);
}

} // namespace
