/*
 * Checks the web Mercator helpers: the level chosen for a scale and its minimum ratio, longitude
 * and latitude conversions to metres, and the tile found at a point for a PPMMM scale. It also
 * covers tile coverages and ZuzFile's TileAtLatLon. WebMercator is called statically, with the
 * ratio as its only shared state, and the fixture resets that ratio around each test. Worked
 * values check the arithmetic at chosen points, at the projection's northern limit and at the 180
 * meridian.
 */
#include "basemap/web_mercator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "basemap/zuz_file.h"

using namespace Quillon;

namespace {

// The ratio is process-wide: every test starts and ends at the default.
class WebMercatorTest : public ::testing::Test {
protected:
    void SetUp() override { WebMercator::SetMinRatio(WebMercator::defaultMinRatio); }
    void TearDown() override { WebMercator::SetMinRatio(WebMercator::defaultMinRatio); }
};

TEST_F(WebMercatorTest, LevelFollowsTheScaleAndTheDefaultRatio)
{
    // The cases fit the floor of log2(scale / ratio) with the default ratio 0.5744. 1.1488 is
    // twice the ratio and gives 1, 0.5 is below it and gives -1, and 1000 / 0.5744 ≈ 1741 lies
    // between 2^10 and 2^11, so it gives 10. RootScaleFactor(100) is 156543.03... / 100, about
    // 2725 ratios, so it gives level 11.
    struct Case {
        double scale;
        int level;
    } cases[] = {
        {0.5744, 0}, {0.5, -1}, {1.0, 0}, {1.1488, 1}, {1000, 10}, {WebMercator::RootScaleFactor(100), 11},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WebMercator::Level(c.scale), c.level) << c.scale;
    EXPECT_DOUBLE_EQ(WebMercator::RootScaleFactor(100), 1565.4303392804097);
}

TEST_F(WebMercatorTest, DisplayLevelStaysInsideThePyramidAndRefusesNoScale)
{
    // DisplayLevel keeps the result between 0 and 30, and a zero, negative, NaN or infinite scale
    // gives 0. Level itself reports kNoScaleLevel for zero, negative and NaN scales.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double scale;
        int level;
    } cases[] = {
        {0.5, 0}, {1e-9, 0}, {1000, 10}, {1e12, 30}, {1e300, 30}, {0.0, 0}, {-4.0, 0}, {nan, 0}, {inf, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WebMercator::DisplayLevel(c.scale), c.level) << c.scale;
    EXPECT_EQ(WebMercator::Level(0.0), WebMercator::kNoScaleLevel);
    EXPECT_EQ(WebMercator::Level(-1.0), WebMercator::kNoScaleLevel);
    EXPECT_EQ(WebMercator::Level(nan), WebMercator::kNoScaleLevel);
}

TEST_F(WebMercatorTest, MinRatioIsTakenOnlyInsideItsOpenInterval)
{
    // The values 0.1, 8 and -1 are each refused, so the default stays. Then 0.5 is taken, and 1.0
    // / 0.5 = 2 gives level 1 where the default gave 0.
    WebMercator::SetMinRatio(0.1);
    WebMercator::SetMinRatio(8);
    WebMercator::SetMinRatio(-1);
    EXPECT_EQ(WebMercator::MinRatio(), 0.5744);
    EXPECT_EQ(WebMercator::Level(1.0), 0);
    WebMercator::SetMinRatio(0.5);
    EXPECT_EQ(WebMercator::Level(1.0), 1);
}

TEST_F(WebMercatorTest, LongitudeToXWrapsOnlyWhenNormalised)
{
    // Normalising maps 190 degrees to -170, so both give -170 × 111319.49... metres. 540
    // normalises to 180, not -180, and the product lands just below halfEC. Without normalising,
    // 190 × 111319.49... reaches past halfEC.
    EXPECT_DOUBLE_EQ(WebMercator::LonToX(190, true), -18924313.434856508);
    EXPECT_DOUBLE_EQ(WebMercator::LonToX(-170, true), -18924313.434856508);
    EXPECT_EQ(WebMercator::LonToX(540, true), 180 * 111319.49079327357);
    EXPECT_DOUBLE_EQ(WebMercator::LonToX(540, true), 20037508.34278924);
    EXPECT_LT(WebMercator::LonToX(540, true), WebMercator::halfEC);
    EXPECT_DOUBLE_EQ(WebMercator::LonToX(190, false), 21150703.250721976);
}

TEST_F(WebMercatorTest, ConversionsRoundTrip)
{
    for (double lon : {-179.5, -10.0, 0.0, 10.0, 123.25})
        EXPECT_NEAR(WebMercator::XToLon(WebMercator::LonToX(lon, true)), lon, 1e-9);
    for (double lat : {-85.0, -48.0, 0.0, 50.0, 85.0})
        EXPECT_NEAR(WebMercator::YToLat(WebMercator::LatToY(lat)), lat, 1e-9);
    // halfEC taken as a northing maps back to the projection's limit, 85.0511... degrees.
    EXPECT_NEAR(WebMercator::YToLat(WebMercator::halfEC), 85.0511287798, 1e-9);
}

TEST_F(WebMercatorTest, TileAtAPointForAPixelsPerMMMScale)
{
    struct Case {
        int ppmmm;
        TileId tile;
    } cases[] = {{100, TileId(8, 5, 4)}, {1000, TileId(135, 86, 8)}};
    // At longitude 10, level 4's 16 columns put the point at 190 / 360 × 16 ≈ 8.4, so column 8.
    // Latitude 50 falls about 5.4 rows below the top, so row 5. Level 8 gives 135 and 86 the same
    // way.
    const double east = WebMercator::LonToX(10, true);
    const double north = WebMercator::LatToY(50);
    for (const Case& c : cases) {
        TileId t;
        ASSERT_TRUE(WebMercator::GetTileIdPPMMM(c.ppmmm, east, north, &t).ok());
        EXPECT_EQ(t, c.tile) << c.ppmmm << " gave " << t.ToString();
    }
}

TEST_F(WebMercatorTest, TileAtAPointRefusesNoScaleAndNoPosition)
{
    TileId t(7, 7, 7);
    // A zero or negative scale, a NaN easting or an infinite northing makes the call fail and
    // leaves the tile as it was.
    EXPECT_FALSE(WebMercator::GetTileIdPPMMM(0, 0, 0, &t).ok());
    EXPECT_FALSE(WebMercator::GetTileIdPPMMM(-100, 0, 0, &t).ok());
    EXPECT_FALSE(WebMercator::GetTileIdPPMMM(100, std::nan(""), 0, &t).ok());
    EXPECT_FALSE(WebMercator::GetTileIdPPMMM(100, 0, -std::numeric_limits<double>::infinity(), &t).ok());
    EXPECT_EQ(t, TileId(7, 7, 7));
    // A huge scale stays at the finest level instead of overflowing a shift.
    WebMercator::SetMinRatio(0.11);
    ASSERT_TRUE(WebMercator::GetTileIdPPMMM(0x7FFFFFFF, 0, 0, &t).ok());
    EXPECT_EQ(t.Level(), kZuzMaxLevel);
}

TEST_F(WebMercatorTest, TheMeridianAt180FallsInTheLastColumn)
{
    const int ppmmm = 100; // level 4
    TileId east, west;
    ASSERT_TRUE(WebMercator::GetTileIdPPMMM(ppmmm, WebMercator::LonToX(180, true), 0, &east).ok());
    ASSERT_TRUE(WebMercator::GetTileIdPPMMM(ppmmm, WebMercator::LonToX(-180, true), 0, &west).ok());
    // Longitude 180 lands in column 15, the last of level 4's 16, instead of wrapping to column 0,
    // where -180 lands.
    EXPECT_EQ(east.X(false), 15);
    EXPECT_EQ(west.X(false), 0);
}

TEST_F(WebMercatorTest, CoverageOfAShiftedTileIsItsTwinsAndTheRootRectIsTheWorld)
{
    // Column -1 at level 2 is read as its twin, column 3. Column 3 of 4 spans the east quarter,
    // from halfEC / 2 to halfEC, and row 0 reaches the top at halfEC.
    Coverage a = WebMercator::GetCoverage(TileId(-1, 0, 2));
    Coverage b = WebMercator::GetCoverage(TileId(3, 0, 2));
    EXPECT_EQ(a.MinX(), b.MinX());
    EXPECT_EQ(a.MaxX(), b.MaxX());
    EXPECT_EQ(a.MinY(), b.MinY());
    EXPECT_EQ(a.MaxY(), b.MaxY());
    EXPECT_DOUBLE_EQ(b.MaxY(), WebMercator::halfEC);
    EXPECT_DOUBLE_EQ(b.MinX(), WebMercator::halfEC / 2);

    int w = 0, h = 0, x = 0, y = 0;
    // The root rectangle is the whole world in whole metres: 2 × 20037508 = 40075016 wide and
    // high, starting at -20037508 on both axes.
    WebMercator::GetCoverageRect(TileId::Root(), &w, &h, &x, &y);
    EXPECT_EQ(w, 40075016);
    EXPECT_EQ(h, 40075016);
    EXPECT_EQ(x, -20037508);
    EXPECT_EQ(y, -20037508);
}

TEST_F(WebMercatorTest, TileAtLatLonOnTheEquatorAndMeridianIsSouthEastOfIt)
{
    ZuzFile file;
    struct Case {
        int ppmmm;
        int level;
    } cases[] = {{100, 4}, {1000, 8}, {20, 2}};
    for (const Case& c : cases) {
        TileId t;
        Coverage cov;
        ASSERT_TRUE(file.TileAtLatLon(c.ppmmm, 0, 0, &t, &cov));
        // At level n, the point (0,0) is the top-left corner of tile (2^(n-1), 2^(n-1)), so the
        // coverage starts at easting 0 and its top is northing 0. The scales 20, 100 and 1000 map
        // to levels 2, 4 and 8.
        int half = 1 << (c.level - 1);
        EXPECT_EQ(t, TileId(half, half, c.level)) << t.ToString();
        EXPECT_DOUBLE_EQ(cov.MinX(), 0.0);
        EXPECT_DOUBLE_EQ(cov.MaxY(), 0.0);
    }
}

TEST_F(WebMercatorTest, TileAtLatLonWithoutAScaleLeavesTheCoverageUnwritten)
{
    ZuzFile file;
    TileId t(1, 1, 1);
    Coverage cov;
    // With no scale, TileAtLatLon returns false and writes neither the tile nor the coverage,
    // which keeps its NaN default.
    EXPECT_FALSE(file.TileAtLatLon(0, 10, 10, &t, &cov));
    EXPECT_TRUE(std::isnan(cov.MinX()));
    EXPECT_EQ(t, TileId(1, 1, 1));
}

} // namespace
