// The writer's tile pyramid read back: the views round the boat find tiles at
// every level, every object's geometry decodes, and each broken tile or index
// variant is caught without a crash or a hang.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "basemap/web_mercator.h"
#include "basemap/zuz_file.h"
#include "basemap/zuz_render_tile.h"
#include "basemap/zuz_vector_tile.h"
#include "zuz_fixture_support.h"

using namespace Quillon;

namespace {

// The boat position in degrees. Walk turns it into map metres with WebMercator and centres every
// view on it.
const double kBoatLat = 50.0;
const double kBoatLon = -1.0;

// What a walk over the tiles of some views found.
struct Survey {
    int tiles = 0;
    int areas = 0;
    // Starts at 1 << 30, so the first view that reads cleanly always replaces it through std::min.
    // If every lookup fails, it stays that high.
    int fewestAreasInAView = 1 << 30;
    int holedAreas = 0;
    int maskedChains = 0;
    int lines = 0;
    int longestLine = 0;
    int points = 0;
    int highestMinLevel = 0;
    std::set<int> encodings;
    std::set<int> levels;
    // Starts true and is ANDed with the result of each view whose lookup succeeded. One view that
    // misses the boat's tile makes it false for good, and views whose lookup failed leave it
    // alone.
    bool boatTileSeen = true;
    // Only the first failure is kept, because Note and Fail write only while it is empty. The
    // broken-file test compares against exactly this text.
    std::string firstError;
};

// Records the status text only when the status failed and no error was recorded before. Every
// later error is dropped.
void Note(Survey* s, const ZuzStatus& status)
{
    if (!status.ok() && s->firstError.empty())
        s->firstError = status.what();
}

// Same first-error-only rule as Note, for a message the walk makes up itself.
void Fail(Survey* s, const std::string& text)
{
    if (s->firstError.empty())
        s->firstError = text;
}

// Decodes the vertices of one chain; false when they are not all there.
bool Chain(ZuzVectorTile* t, const ChainStruct* c, ZuzGeometryType type, Survey* s)
{
    // The whole range is checked before any index is used, so PixelAtIndex is never asked for a
    // vertex past the table. A null chain counts as not all there.
    if (!c || !t->ValidVertexRange(c->VertexIndex, c->Count))
        return false;
    for (Int32 i = 0; i < c->Count; i++) {
        POINT p;
        // With a geometry type, PixelAtIndex can fail on the tile's significant-bit settings. That
        // status becomes the first error and ends this chain.
        ZuzStatus st = t->PixelAtIndex(c->VertexIndex + i, type, &p);
        Note(s, st);
        if (!st.ok())
            return false;
    }
    // A masked chain is counted only after all of its vertices have decoded.
    if (c->Masked())
        s->maskedChains++;
    return true;
}

// Walks every object of one tile and checks each geometry reference against its table before
// following it. It stops the whole tile at the first bad reference and records a message of its
// own.
void Decode(ZuzVectorTile* t, Survey* s)
{
    s->encodings.insert(t->VertexEncoding());
    // Zero rotation, no shift, scale 1/65536. A 32-bit tile coordinate of 0xFFFFFFFF maps to about
    // 65536 pixels.
    t->SetPixelTransform(Transform(TiePoint{KPoint(0.0, 0.0), KPoint(0.0, 0.0)}, 0.0, 1.0 / 65536));
    for (Int32 o = 0; o < t->ObjectTableCount(); o++) {
        const VectorObjectStruct* obj = t->VectorObjectAtIndex(o);
        // Objects of any type other than Point, Line and Area are passed over, apart from the
        // MinLevel tally.
        const ZuzGeometryType type = static_cast<ZuzGeometryType>(obj->GeometryType);
        s->highestMinLevel = std::max(s->highestMinLevel, obj->MinLevel());
        if (type == ZuzGeometryType_Point) {
            // The range covers Count vertices, but only the first one is decoded.
            if (!t->ValidVertexRange(obj->GeometryIndex, obj->Count))
                return Fail(s, "point outside the vertex table");
            POINT p;
            // A failed point decode is noted, but unlike a chain it does not stop the walk.
            Note(s, t->PixelAtIndex(obj->GeometryIndex, type, &p));
            s->points++;
        } else if (type == ZuzGeometryType_Line) {
            if (!t->ValidChainRange(obj->GeometryIndex, obj->Count))
                return Fail(s, "line outside the chain table");
            for (Int32 c = 0; c < obj->Count; c++) {
                const ChainStruct* chain = t->ChainStructAtIndex(obj->GeometryIndex + c);
                if (!Chain(t, chain, type, s))
                    return Fail(s, "chain outside the vertex table");
                // Tracks the longest single chain in vertices, not the total of a line's chains.
                s->longestLine = std::max<int>(s->longestLine, chain->Count);
            }
            s->lines++;
        } else if (type == ZuzGeometryType_Area) {
            if (!t->ValidRingRange(obj->GeometryIndex, obj->Count))
                return Fail(s, "area outside the ring table");
            // For an area, Count is its number of rings. Each ring in turn names Count chains
            // starting at ChainIndex, so both levels are range-checked.
            for (Int32 r = 0; r < obj->Count; r++) {
                const RingStruct* ring = t->RingStructAtIndex(obj->GeometryIndex + r);
                if (!t->ValidChainRange(ring->ChainIndex, ring->Count))
                    return Fail(s, "ring outside the chain table");
                for (Int32 c = 0; c < ring->Count; c++)
                    if (!Chain(t, t->ChainStructAtIndex(ring->ChainIndex + c), type, s))
                        return Fail(s, "chain outside the vertex table");
            }
            s->areas++;
            // An area with two or more rings counts as holed.
            if (obj->Count >= 2)
                s->holedAreas++;
            // TextHintIndexForFeature prints the hint table on its first use. Capturing stdout
            // keeps that output out of the test log.
            testing::internal::CaptureStdout();
            Int32 hint = t->TextHintIndexForFeature(obj->FeatureId);
            testing::internal::GetCapturedStdout();
            Vertex32 v;
            // -1 means the feature has no hint. Otherwise the hint is added to VertexTableOffset
            // before the vertex lookup, and a miss ends the tile.
            if (hint != -1 && !t->VertexAtIndex(t->VertexTableOffset() + hint, &v))
                return Fail(s, "text hint outside the vertex table");
        }
    }
}

// The views centred on the boat at the scales of the given levels.
Survey Walk(ZuzFile* file, const std::vector<int>& levels)
{
    Survey s;
    // The centre in map metres, truncated to whole units for the POINT.
    POINT centre = {static_cast<S32>(WebMercator::LonToX(kBoatLon, true)),
                    static_cast<S32>(WebMercator::LatToY(kBoatLat))};
    for (int level : levels) {
        // Metres per pixel for a level: rootMPP / (defaultMinRatio × 2^level × 1.2). Each step up
        // a level halves it. At level 3 the divisor is defaultMinRatio × 9.6.
        const double mpp = WebMercator::rootMPP / (WebMercator::defaultMinRatio * (1 << level) * 1.2);
        std::vector<RenderTile> tiles;
        // An 800×480 pixel view around the boat at this level's scale.
        ZuzStatus st = file->FindTilesEx(centre, POINT{800, 480}, mpp, 0.2, 0, &tiles);
        Note(&s, st);
        // A failed lookup leaves this level out of both fewestAreasInAView and boatTileSeen.
        if (!st.ok())
            continue;
        bool seen = false;
        const int areasBefore = s.areas;
        for (const RenderTile& rt : tiles) {
            const TileId& id = *rt.ptrTileId;
            s.levels.insert(id.Level());
            // Tiles may come from a coarser level than asked. Shifting the asked level's column
            // and row right by the difference gives their ancestor. Asked 14 and given 12 means
            // the shift is 2.
            const int shift = level - id.Level();
            const double n = std::ldexp(1.0, level);
            // Column and row of the centre at the asked level: the coordinate is offset by halfEC,
            // divided by ec and scaled by 2^level. Y is flipped so that row 0 is at the top.
            const int bx = static_cast<int>((centre.x + WebMercator::halfEC) / WebMercator::ec * n);
            const int by = static_cast<int>((WebMercator::halfEC - centre.y) / WebMercator::ec * n);
            seen |= id.X(true) == (bx >> shift) && id.Y() == (by >> shift);
            ZuzVectorTilePtr tile;
            ZuzStatus read = file->ReadVectorTile(id.X(true), id.Y(), id.Level(), 0, &tile);
            Note(&s, read);
            // A read can succeed with no tile, when a node has nothing on the asked layer. Such
            // tiles are not counted.
            if (!tile)
                continue;
            s.tiles++;
            Decode(tile.get(), &s);
        }
        s.boatTileSeen &= seen;
        // The difference in s.areas is the number of areas this level's view alone found.
        s.fewestAreasInAView = std::min(s.fewestAreasInAView, s.areas - areasBefore);
    }
    return s;
}

// Each test writes a fresh file set under its own temporary folder and opens it.
class TilesFixtureTest : public ::testing::Test {
protected:
    // Resets the shared min ratio, so Walk's scale formula matches the ratio the lookups use.
    void SetUp() override { Quillon::WebMercator::SetMinRatio(Quillon::WebMercator::defaultMinRatio); }

    // Returns false silently when writing fails. An open failure is also reported with its text.
    bool Open(const std::string& flags)
    {
        if (!zuztest::WriteZuzSet(dir.path, flags))
            return false;
        ZuzStatus s = file.Open(dir.File("zadadar.zuz"));
        EXPECT_TRUE(s.ok()) << s.what();
        return s.ok();
    }

    // Members are built in declaration order, so dir's path exists before root and file use it.
    zuztest::TempDir dir{"zuztiles"};
    zuztest::DeviceRoot root{dir.path};
    ZuzFile file;
};

TEST_F(TilesFixtureTest, ViewsRoundTheBoatShowLandAndWaterAtEveryLevel)
{
    ASSERT_TRUE(Open(""));
    Survey s = Walk(&file, {3, 6, 9, 11, 12, 13, 14});
    EXPECT_EQ(s.firstError, "");
    EXPECT_TRUE(s.boatTileSeen);
    EXPECT_GT(s.tiles, 20);
    EXPECT_GE(s.fewestAreasInAView, 2) << "land and water in every view";
    EXPECT_GT(s.holedAreas, 0);
    EXPECT_GT(s.maskedChains, 0);
    EXPECT_GE(s.longestLine, 16);
    EXPECT_GT(s.points, 3);
    // The highest MinLevel over all objects met in the walk.
    EXPECT_EQ(s.highestMinLevel, 16);
    // Tiles of each of the three vertex encodings were met.
    EXPECT_EQ(s.encodings, (std::set<int>{0, 1, 2}));
    EXPECT_TRUE(s.levels.count(14));
}

TEST_F(TilesFixtureTest, NodeWithLayersOneAndTwoOnly)
{
    ASSERT_TRUE(Open(""));
    ZuzVectorTilePtr tile;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(file.ReadVectorTile(1, 1, 1, 0, &tile).ok());
    // Layer 0 of this node holds nothing. The read still succeeds and prints this line.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "we have one on layer 1\n");
    EXPECT_FALSE(tile);
    ASSERT_TRUE(file.ReadVectorTile(1, 1, 1, 2, &tile).ok());
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->ObjectTableCount(), 1);
    // The lookup passes it by: the root stands in for that quarter.
    TileRange range(TileId(1, 1, 1), TileId(1, 1, 1));
    std::vector<RenderTile> tiles;
    // A range of exactly that tile.
    ASSERT_TRUE(file.FindTilesEx(&range, 0, &tiles).ok());
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_EQ(*tiles[0].ptrTileId, TileId::Root());
}

TEST_F(TilesFixtureTest, TilesInLaterSegmentFiles)
{
    // A small segment size spreads the set over more than two segment files, so some tiles must be
    // read from later segments.
    ASSERT_TRUE(Open("--segment-size 65536"));
    ASSERT_GT(file.FileSegmentCount(), 2);
    Survey s = Walk(&file, {8, 14});
    EXPECT_EQ(s.firstError, "");
    EXPECT_GT(s.areas, 0);
}

TEST_F(TilesFixtureTest, BrokenTilesAndIndexesAreCaught)
{
    struct Case {
        const char* flag;
        const char* error; // the first error met; "" when the set still reads whole
    } cases[] = {
        {"--tile-tables-out-of-order", "bad vector tile: tables outside the block"},
        {"--tile-end-past-block", "bad vector tile: tables outside the block"},
        {"--tile-encoding-3", "Unrecognized vertex encoding"},
        {"--tile-geometry-past-table", "area outside the ring table"},
        {"--tile-count-past-table", "area outside the ring table"},
        {"--tile-chain-index-past-table", "ring outside the chain table"},
        {"--tile-vertex-index-past-table", "chain outside the vertex table"},
        {"--tile-hint-past-table", "text hint outside the vertex table"},
        {"--tile-no-significant-bits", "no significant bits"},
        {"--tile-too-few-significant-bits", "too few significant bits"},
        {"--index-partial-record", ""},
        {"--index-cycle", ""},
        {"--index-child-outside", ""},
    };
    // Each case writes its own damaged set in a fresh folder, so one case cannot spoil another.
    for (const Case& c : cases) {
        zuztest::TempDir d("zuzbroken");
        ASSERT_TRUE(zuztest::WriteZuzSet(d.path, c.flag)) << c.flag;
        ZuzFile f;
        ASSERT_TRUE(f.Open(d.File("zadadar.zuz")).ok()) << c.flag;
        Survey s = Walk(&f, {4, 10, 14});
        // Damaged indexes only have to leave some tiles readable. For damaged tiles, the first
        // error met must be the expected one.
        if (std::string(c.error).empty())
            EXPECT_GT(s.tiles, 0) << c.flag;
        else
            EXPECT_EQ(s.firstError, c.error) << c.flag;
    }
}

} // namespace
