/*
 * Checks tile addresses in a quadtree pyramid where level n has 2^n columns and rows. It covers
 * column wrapping, clamped pans, child and parent steps, the quadrant walk from the root, error
 * texts, ranges, text forms, coverage defaults and pixel conversions. Each test builds TileId
 * values directly and compares them, or the ZuzStatus their methods return, with no state shared
 * between tests.
 */
#include "basemap/tile_id.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "basemap/zuz_vertex.h"

using namespace Quillon;

namespace {

TEST(TileIdTest, NormalisedColumnWrapsByOneWorld)
{
    // Level 2 has four columns, so the normalised column is the raw one modulo 4, in the range 0
    // to 3: -1 gives 3, 4 gives 0 and -5 gives 3. Without normalising, -1 stays -1, and 2^30 at
    // level 30 wraps to 0.
    EXPECT_EQ(TileId(-1, 0, 2).X(true), 3);
    EXPECT_EQ(TileId(4, 0, 2).X(true), 0);
    EXPECT_EQ(TileId(-5, 0, 2).X(true), 3);
    EXPECT_EQ(TileId(-1, 0, 2).X(false), -1);
    EXPECT_EQ(TileId(1 << 30, 0, 30).X(true), 0);
}

TEST(TileIdTest, PansAreClampedNeverWrapped)
{
    // Each pan stops at the pyramid's edge. East from the last column, 3, stays put, and north by
    // 5 from row 2 stops at row 0. A tile at column -2 ends in column 0 whichever way it moves,
    // and a pan of 0x7FFFFFFF at level 0 does not overflow.
    struct Case {
        TileId got;
        TileId want;
    } cases[] = {
        {TileId(3, 1, 2).PanEast(1), TileId(3, 1, 2)},
        {TileId(1, 2, 2).PanNorth(5), TileId(1, 0, 2)},
        {TileId(1, 2, 2).PanSouth(1), TileId(1, 3, 2)},
        {TileId(1, 2, 2).PanWest(1), TileId(0, 2, 2)},
        {TileId(-2, 1, 2).PanSouth(1), TileId(0, 2, 2)},
        {TileId(-2, 1, 2).PanEast(1), TileId(0, 1, 2)},
        {TileId(0, 0, 0).PanEast(0x7FFFFFFF), TileId(0, 0, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.got.ToString();
}

TEST(TileIdTest, ChildParentQuadrantAndRelativeAddress)
{
    // Child 3 doubles both coordinates and adds 1 to each, so (1,1) at level 1 becomes (3,3) at
    // level 2, and Parent halves them back.
    TileId child = TileId(1, 1, 1).Child(3);
    EXPECT_EQ(child, TileId(3, 3, 2));
    TileId parent;
    ASSERT_TRUE(child.Parent(&parent).ok());
    EXPECT_EQ(parent, TileId(1, 1, 1));

    Quadrant q = -1;
    // GetQuadrant reads the top bits of column and row, weighting the row bit 2. At level 3, 5 is
    // 101 and 2 is 010, so the column bit is 1 and the row bit 0, giving quadrant 1.
    // RelativeTileId(1) drops that top bit and one level, leaving (1,2) at level 2.
    ASSERT_TRUE(TileId(5, 2, 3).GetQuadrant(&q).ok());
    EXPECT_EQ(q, 1);
    TileIdPtr rel;
    ASSERT_TRUE(TileId(5, 2, 3).RelativeTileId(1, &rel).ok());
    EXPECT_EQ(*rel, TileId(1, 2, 2));
}

// The quadrants met on the way from the root down to a tile.
std::vector<Quadrant> Descent(TileId t)
{
    std::vector<Quadrant> path;
    TileIdPtr cur = std::make_shared<TileId>(t);
    // Each pass records the top quadrant and then strips it with RelativeTileId(1), so the loop
    // reaches the root after as many passes as the tile's level.
    while (!cur->IsRoot()) {
        Quadrant q = -1;
        EXPECT_TRUE(cur->GetQuadrant(&q).ok());
        path.push_back(q);
        TileIdPtr next;
        EXPECT_TRUE(cur->RelativeTileId(1, &next).ok());
        cur = next;
    }
    return path;
}

TEST(TileIdTest, DescentWalksTheQuadrantsFromTheRoot)
{
    EXPECT_EQ(Descent(TileId(5, 2, 3)), (std::vector<Quadrant>{1, 2, 1}));
    // At level 4, (8,5) is 1000 and 0101, so the top bits give 1. Then (0,5) at level 3 gives 2,
    // (0,1) at level 2 gives 0, and (0,1) at level 1 gives 2.
    EXPECT_EQ(Descent(TileId(8, 5, 4)), (std::vector<Quadrant>{1, 2, 0, 2}));
    // The last column at level 30 has every column bit set and no row bit, so all 30 steps give
    // quadrant 1.
    EXPECT_EQ(Descent(TileId((1 << 30) - 1, 0, 30)), std::vector<Quadrant>(30, 1));
}

TEST(TileIdTest, ErrorsOfTheRootAndOfBadAddresses)
{
    TileId out;
    Quadrant q = 0;
    TileIdPtr rel;
    // A change of 4 exceeds the tile's level 3 and -1 is negative, so both are refused. Column 8
    // is one past level 3's last column, and level 31 lies above the pyramid.
    struct Case {
        ZuzStatus status;
        const char* text;
    } cases[] = {
        {TileId::Root().Parent(&out), "This tile has no parent"},
        {TileId::Root().GetQuadrant(&q), "Cannot find quadrant of root tile"},
        {TileId(5, 2, 3).RelativeTileId(4, &rel), "Invalid level adjustment"},
        {TileId(5, 2, 3).RelativeTileId(-1, &rel), "Invalid level adjustment"},
        {TileId(8, 0, 3).GetQuadrant(&q), "Tile outside the pyramid"},
        {TileId(-1, 0, 3).GetQuadrant(&q), "Tile outside the pyramid"},
        {TileId(0, 0, 31).GetQuadrant(&q), "Tile outside the pyramid"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.status.ok());
        EXPECT_STREQ(c.status.what(), c.text);
    }
}

TEST(TileIdTest, RangeIncludesTilesAtItsLevelAndCoarser)
{
    // The range spans columns 2 to 5 and rows 2 to 4 at level 3, ends included. A coarser tile
    // counts when its area at level 3 meets the range: (1,1) at level 2 covers 2 to 3 and is in,
    // (0,0) at level 2 covers only 0 to 1 and is out. A level 4 tile is out.
    TileRange range(TileId(2, 2, 3), TileId(5, 4, 3));
    struct Case {
        TileId tile;
        bool included;
    } cases[] = {
        {TileId(4, 4, 3), true},  {TileId(1, 1, 2), true},  {TileId(0, 0, 1), true},
        {TileId(2, 2, 3), true},  {TileId(5, 4, 3), true},  {TileId(6, 2, 3), false},
        {TileId(0, 0, 2), false}, {TileId(3, 3, 4), false}, {TileId(4, 5, 3), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(range.Includes(&c.tile), c.included) << c.tile.ToString();
}

TEST(TileIdTest, RangeAcrossTheMeridianIncludesNothingAtItsLevel)
{
    // The corners here are columns -1 and 1 at level 2, and column 0 between them is expected to
    // be reported as not included.
    TileRange range(TileId(-1, 0, 2), TileId(1, 0, 2));
    TileId t(0, 0, 2);
    EXPECT_FALSE(range.Includes(&t));
}

TEST(TileIdTest, TextForms)
{
    EXPECT_EQ(TileId(5, 2, 3).ToString(), "(5, 2) [3]");
    EXPECT_EQ(TileRange(TileId(-1, 1, 2), TileId(1, 2, 2)).ToString(), "((-1, 1) [2] .. (1, 2) [2])");
}

TEST(TileIdTest, DefaultCoverageIsNotANumber)
{
    Coverage c;
    EXPECT_TRUE(std::isnan(c.MinX()) && std::isnan(c.MaxX()) && std::isnan(c.MinY()) && std::isnan(c.MaxY()));
    // The constructor takes minimum X, minimum Y, maximum X and maximum Y, in that order.
    Coverage d(1, 2, 3, 4);
    EXPECT_EQ(d.MinX(), 1);
    EXPECT_EQ(d.MinY(), 2);
    EXPECT_EQ(d.MaxX(), 3);
    EXPECT_EQ(d.MaxY(), 4);
}

TEST(TileIdTest, VertexToRootTileAndPixelToLocation)
{
    double rx = 0, ry = 0;
    // A vertex spans its tile from 0 to 0xFFFFFFFF on each axis. Tile (1,0) at level 1 is the
    // right half of a 256-pixel root tile, so its right edge maps to 128 + 128 = 256, and the
    // middle of tile (1,1) maps to 128 + 64 = 192 on both axes.
    TileId(1, 0, 1).ToRootTile(Vertex32{0xFFFFFFFFu, 0}, &rx, &ry, 256);
    EXPECT_DOUBLE_EQ(rx, 256.0);
    EXPECT_DOUBLE_EQ(ry, 0.0);
    TileId(1, 1, 1).ToRootTile(Vertex32{0x80000000u, 0x80000000u}, &rx, &ry, 256);
    EXPECT_NEAR(rx, 192.0, 1e-6);
    EXPECT_NEAR(ry, 192.0, 1e-6);

    double lat = 1, lon = 1;
    // GetLocation takes a pixel within the tile. The root's centre is latitude and longitude 0,
    // and the top of tile (1,0) at column 128 is longitude 90, at the projection's northern limit.
    TileId::Root().GetLocation(128, 128, &lat, &lon, 256);
    EXPECT_NEAR(lat, 0.0, 1e-9);
    EXPECT_NEAR(lon, 0.0, 1e-9);
    TileId(1, 0, 1).GetLocation(128, 0, &lat, &lon, 256);
    EXPECT_NEAR(lon, 90.0, 1e-9);
    EXPECT_NEAR(lat, 85.0511287798, 1e-9);
}

} // namespace
