// The base-map point query: the circle test, value texts, which tiles are
// searched and which object each gives, attribute order, refined positions,
// the debugging item, and a self-linked index.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "basemap/web_mercator.h"
#include "basemap/zuz_feature_definition.h"
#include "basemap/zuz_file.h"
#include "basemap/zuz_quillon_query.h"
#include "basemap/zuz_util_query.h"
#include "zuz_data_support.h"
#include "zuz_fixture_support.h"
#include "zuz_tiles_support.h"

using namespace Quillon;

namespace {

// Tests the base-map point query from start to finish: Query runs ZuzFile_ChartInfo on a chart
// instance that holds an open file, copies each returned query item into an Item, then frees the
// instance's lists. Some tests use the generated writer's set (zuzdata::Opened) with its buoy.
// Others build a file by hand through HandSet, which writes a dictionary, two feature definitions
// and a feature table, then adds tiles and index nodes whose child links Link records and Open
// patches in after the image is written. LevelTwoTree lays out a root, one level-1 node and four
// level-2 nodes. InTile and VertexOf convert between Web-Mercator metres and per-tile U32
// vertices, so each test can place objects at chosen fractions of the query radius.
struct Item {
    std::string type;
    std::vector<std::string> attributes; // "title=description"
    double lat, lon;
    bool icon;
};

// Runs the query on an open file and takes the items out of the instance.
std::vector<Item> Query(ZuzFile* file, int ppmmm, double lat, double lon, int radius = 25)
{
    // Zero-initialised, so the query starts with no items and no earlier list; every string is
    // copied into the Item before ZuzFile_FreeChartInfo runs at the end.
    U_CHART_GENERIC_ChartInstance_VBTestChartData inst = {};
    inst.zuzFile = file;
    // The pixels-per-MMM value picks the display level that is searched; the radius in metres is
    // radius x 1,000,000 / ppmmm, so the default 25 at kLevel14 (80000) is 312.5 m.
    inst.nPixelsPerMMM = ppmmm;
    ZuzFile_ChartInfo(&inst, lat, lon, radius);
    std::vector<Item> out;
    for (U32 i = 0; i < inst.nQueryItemCount; i++) {
        const VanteloQueryItem& q = inst.queryItems[i];
        // A null resultType becomes an empty string, and the icon is kept only as present or
        // absent.
        Item it{q.resultType ? q.resultType : "", {}, q.latitude, q.longitude, q.icon != nullptr};
        for (U32 a = 0; a < q.nAttributeCount; a++)
            it.attributes.push_back(std::string(q.attributes[a].title) + "=" + q.attributes[a].description);
        out.push_back(it);
    }
    ZuzFile_FreeChartInfo(&inst);
    return out;
}

// Lists the item types in the order the query returned them, so tests can compare both which
// objects came back and their order.
std::vector<std::string> Types(const std::vector<Item>& items)
{
    std::vector<std::string> t;
    for (const Item& i : items)
        t.push_back(i.type);
    return t;
}

// Centre (10, 20) with radius 5; each case is an offset from the centre. The distance is tested as
// dx² + dy² against r²: (3,4) gives 25 and counts as inside, (3.6,3.6) gives 25.92 and is outside
// even though it lies within the square, and (2.5,2.5) gives 12.5.
TEST(QueryCircle, EdgesOfTheCircle)
{
    const struct {
        double x, y;
        bool inside;
    } cases[] = {
        {3, 4, true},     // exactly on the circle
        {5, 0, true},     // dx = r, dy = 0: by the sum
        {0, -5, true},    //
        {5.01, 0, false}, // beyond by one axis
        {3.6, 3.6, false}, // inside the square, outside the circle
        {2.5, 2.5, true},  // accepted by the sum
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.inside, pointInCircle(10 + c.x, 20 + c.y, 10, 20, 5)) << c.x << "," << c.y;
}

TEST(QueryValues, NumbersBecomeTextAsTheConversionWritesThem)
{
    const struct {
        VanteloQueryItemAttribute a;
        const char* text;
    } cases[] = {
        {Util_Query::attribute("t", Int32(-42)), "-42"},
        {Util_Query::attribute("t", Int64((1LL << 40) + 5)), "1099511627781"},
        {Util_Query::attribute("t", 0.1f), "0.100000001"},
        {Util_Query::attribute("t", 0.1), "0.10000000000000001"},
        {Util_Query::attribute("t", 12.5f), "12.5"},
        {Util_Query::attribute("t", 1e20), "1e+20"},
        {Util_Query::attribute("t", INFINITY), "inf"},
        {Util_Query::attribute("t", std::string("Rock")), "Rock"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ("t", c.a.title);
        EXPECT_STREQ(c.text, c.a.description);
        // The test releases both strings with std::free, so the attribute builder must allocate
        // them with the malloc family.
        std::free(c.a.title);
        std::free(c.a.description);
    }
}

// --- the writer's set: the buoy 0.0015 S, 0.002 E of the boat ---

constexpr double kBuoyLat = 50.0 - 0.0015;
constexpr double kBuoyLon = -1.0 + 0.002;
// Display level 14, the deepest written: leaves.
constexpr int kLevel14 = 80000;

// The query is centred on the buoy itself at level 14 with a 312.5 m radius, so exactly one point
// object is in reach.
TEST(QueryWriterSet, TheBuoyWithEveryAttributeTypeInOrder)
{
    zuzdata::Opened set;
    ASSERT_TRUE(set.status.ok()) << set.status.what();
    std::vector<Item> items = Query(set.file.get(), kLevel14, kBuoyLat, kBuoyLon);
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ("Buoy", items[0].type);
    EXPECT_TRUE(items[0].icon);
    // Name first, description second, numbers as text, the blank note skipped.
    const std::vector<std::string> expected = {"Name=Buoy 7",         "Description=Red can buoy", "Label=B7",
                                               "Count=-42",           "Serial=1099511627781",     "Ratio=0.100000001",
                                               "Precise=0.10000000000000001", "Height=12.5"};
    EXPECT_EQ(expected, items[0].attributes);
    // Within the 8-bit vertex steps of a level-14 tile (about 10 m).
    EXPECT_NEAR(kBuoyLat, items[0].lat, 1e-4);
    EXPECT_NEAR(kBuoyLon, items[0].lon, 1e-4);
    // The position comes from the tile's quantised vertex rather than from the written coordinate,
    // so it must differ from kBuoyLat while staying within 1e-4 degrees.
    EXPECT_NE(items[0].lat, kBuoyLat);
}

TEST(QueryWriterSet, DebuggingAddsItsAttributesAndTheDebugItemWhenNothingIsFound)
{
    zuzdata::Opened set;
    ASSERT_TRUE(set.status.ok()) << set.status.what();
    // Debug level 1 adds debug attributes after the feature's own attributes and prints traces,
    // which are captured from stdout for the three queries below.
    set.file->debugLevel = 1;
    testing::internal::CaptureStdout();
    std::vector<Item> found = Query(set.file.get(), kLevel14, kBuoyLat, kBuoyLon);
    std::vector<Item> none = Query(set.file.get(), kLevel14, 50.003, -1.0); // no point object near
    std::vector<Item> off = Query(set.file.get(), kLevel14, 50.03, -1.0);   // beyond the tiles written
    const std::string traces = testing::internal::GetCapturedStdout();
    ASSERT_EQ(1u, found.size());
    ASSERT_GE(found[0].attributes.size(), 6u);
    const size_t n = found[0].attributes.size();
    // rfind(prefix, 0) == 0 is a starts-with test: the last six attributes run from FeatureId to
    // Root Tile Y, and the third of them names the tile as a leaf.
    EXPECT_EQ(0u, found[0].attributes[n - 6].rfind("FeatureId=", 0));
    EXPECT_EQ(0u, found[0].attributes[n - 1].rfind("Root Tile Y=", 0));
    EXPECT_NE(std::string::npos, found[0].attributes[n - 4].find("; LEAF"));
    // When nothing is found, debugging returns one "Debug Info" item at the query's own latitude,
    // with a single attribute that tells whether vector data was found for that position.
    ASSERT_EQ(1u, none.size());
    EXPECT_EQ("Debug Info", none[0].type);
    ASSERT_EQ(1u, none[0].attributes.size());
    EXPECT_NE(std::string::npos, none[0].attributes[0].find("; Vector data FOUND."));
    EXPECT_NEAR(50.003, none[0].lat, 1e-12);
    ASSERT_EQ(1u, off.size());
    EXPECT_NE(std::string::npos, off[0].attributes[0].find("; Vector data NOT FOUND."));
    EXPECT_NE(std::string::npos, traces.find("ZuzFile_ChartInfo ENTER: Latitude = "));
    EXPECT_NE(std::string::npos, traces.find("ZuzFile_ChartInfo queryTiles.size = "));
    EXPECT_NE(std::string::npos, traces.find("QueryTileVector ObjectTableCount = "));
}

// Without debugging, a query that finds nothing must keep the earlier results: both the count and
// the array pointer stay unchanged, whether the position lies off the written tiles or the scale
// is zero.
TEST(QueryWriterSet, WithoutDebuggingNothingFoundLeavesTheEarlierItems)
{
    zuzdata::Opened set;
    ASSERT_TRUE(set.status.ok()) << set.status.what();
    U_CHART_GENERIC_ChartInstance_VBTestChartData inst = {};
    inst.zuzFile = set.file.get();
    inst.nPixelsPerMMM = kLevel14;
    ZuzFile_ChartInfo(&inst, kBuoyLat, kBuoyLon, 25);
    ASSERT_EQ(1u, inst.nQueryItemCount);
    VanteloQueryItem* before = inst.queryItems;
    ZuzFile_ChartInfo(&inst, 50.03, -1.0, 25);
    EXPECT_EQ(1u, inst.nQueryItemCount);
    EXPECT_EQ(before, inst.queryItems);
    inst.nPixelsPerMMM = 0; // no tile at any position
    ZuzFile_ChartInfo(&inst, kBuoyLat, kBuoyLon, 25);
    EXPECT_EQ(1u, inst.nQueryItemCount);
    ZuzFile_FreeChartInfo(&inst);
}

// --- hand-laid sets: level-2 tiles 10,019 km wide, a query radius of 1,250 km ---

constexpr int kLevel2 = 20;
// kR is the query radius in metres for radius 25 at level 2: 25 x 1,000,000 / 20 = 1,250,000 m.
// kSize is a quarter of WebMercator::ec, the width of one level-2 tile.
const double kR = 25 * 1000000.0 / kLevel2;
const double kSize = WebMercator::ec / 4;

// Web-Mercator point of a fraction of tile (tx, ty) at level 2 (fx east, fy south).
struct At {
    double x, y;
};
At InTile(int tx, int ty, double fx, double fy)
{
    // x grows east from column tx and y falls south from row ty, starting at tile (0,0)'s corner
    // (-halfEC, +halfEC); InTile(1,1,0.5,0.5) gives (1.5·kSize - halfEC, halfEC - 1.5·kSize).
    return {tx * kSize - WebMercator::halfEC + fx * kSize, WebMercator::halfEC - ty * kSize - fy * kSize};
}

// A U32 vertex of the point in tile (tx, ty, level).
std::pair<uint32_t, uint32_t> VertexOf(At p, int tx, int ty, int level = 2)
{
    // The inverse for any level: the fraction across the tile is scaled to 0..4294967295 and
    // rounded, so 0 is the tile's west or north edge and 4294967295 its east or south edge.
    const double size = WebMercator::ec / std::ldexp(1.0, level);
    const double fx = (p.x - (tx * size - WebMercator::halfEC)) / size;
    const double fy = ((WebMercator::halfEC - ty * size) - p.y) / size;
    return {uint32_t(std::llround(fx * 4294967295.0)), uint32_t(std::llround(fy * 4294967295.0))};
}

// Dictionary, definitions "Mark" (a name) and "Light" (a count, a description,
// a name and a blank note), features 0..3 Marks "Alpha".."Delta", feature 4 a Light.
class HandSet {
public:
    // Strings are referred to by their index: 3 Mark, 4 Name, 6..9 Alpha..Delta, 10 Light, 11
    // Count, 12 Note, 13 Green light, 14 a blank, 15 L1. Definition 0 is Mark with a Name;
    // definition 1 is Light with Count, Description, Name and Note in that order.
    HandSet()
    {
        std::vector<std::string> strings = {"B", "E", "P", "Mark", "Name", "Description", "Alpha", "Beta",
                                            "Gamma", "Delta", "Light", "Count", "Note", "Green light", " ", "L1"};
        image.header.DictionaryOffset = image.Add(ZuzBlockId_Dictionary, zuztest::DictionaryData(strings));
        std::vector<zuztest::DefinitionSpec> defs = {
            {3, 0, {{4, ZuzAttributeFlag_Name, 4}}},
            {10, 0,
             {{11, ZuzAttributeFlag_Integer, 4},
              {5, ZuzAttributeFlag_Description, 4},
              {4, ZuzAttributeFlag_Name, 4},
              {12, ZuzAttributeFlag_String, 4}}},
        };
        std::vector<byte> table, values;
        // Features 0..3 each get a table entry (definition 0, offset into values) and one Int32
        // that indexes their name string.
        for (Int32 name : {6, 7, 8, 9}) {
            zuztest::Append<uint32_t>(&table, 0);
            zuztest::Append<uint32_t>(&table, uint32_t(values.size()));
            zuztest::Append<Int32>(&values, name);
        }
        zuztest::Append<uint32_t>(&table, 1);
        zuztest::Append<uint32_t>(&table, uint32_t(values.size()));
        // Feature 4's values follow Light's attribute order: Count 7, Description string 13, Name
        // string 15, Note string 14, which is the blank.
        for (Int32 v : {7, 13, 15, 14})
            zuztest::Append<Int32>(&values, v);
        // Each Add returns its block's offset, so blocks are added values first, then the table
        // that points to the values, then the definitions that point to the table.
        Int64 valuesAt = image.Add(ZuzBlockId_FeatureValues, values);
        Int64 tableAt = image.Add(ZuzBlockId_FeatureTable, table, 0, valuesAt);
        image.header.FeatureOffset = image.Add(ZuzBlockId_FeatureDefinitions, zuztest::DefinitionsData(defs), 0, tableAt);
    }

    // A tile of point objects (feature, vertex), U32 unless told.
    Int64 Tile(const std::vector<std::pair<int, std::pair<uint32_t, uint32_t>>>& points, uint8_t encoding = 2)
    {
        // Each object is one point with its own single vertex; encoding 2 stores U32 vertices, and
        // the caller passes 0 for the 8-bit form used further down.
        zuz_test::TileSpec s;
        s.encoding = encoding;
        for (const auto& p : points) {
            s.objects.push_back({p.first, int32_t(s.vertices.size()), 1, 0, 1});
            s.vertices.push_back(p.second);
        }
        return image.Add(ZuzBlockId_VectorTile, zuz_test::VectorTileBytes(s));
    }
    // An index node; children filled by Link.
    Int64 Node(Int64 tile)
    {
        // All four children start at zero and are patched in by Open. This lets a node link to a
        // child added later, or to itself. The node gets a layer-0 record only when there is a
        // tile.
        const int64_t none[4] = {0, 0, 0, 0};
        std::vector<zuz_test::Record> records;
        if (tile > 0)
            records.push_back({0, tile});
        zuz_test::Bytes b = zuz_test::NodeBytes(none, records);
        return image.Add(ZuzBlockId_TileIndex, std::vector<byte>(b.begin(), b.end()));
    }
    // This only records the link; nothing is written until Open.
    void Link(Int64 node, int q, Int64 child) { children.push_back({node, q, child}); }

    // Quadrant q's child offset lands at node + 16 + 8·q, so for a node at 1000, quadrant 3 is
    // written at 1040. Each patch rereads and rewrites the whole file after image.Write.
    ZuzFile* Open(Int64 root)
    {
        image.header.TileOffset = root;
        for (const auto& c : children) {
            // The child offsets are the first 32 bytes of the node's data.
            std::vector<byte> b(8);
            std::memcpy(b.data(), &c.child, 8);
            patches.push_back({c.node + 16 + 8 * c.q, b});
        }
        image.Write(base);
        for (const auto& p : patches) {
            std::string bytes = zuztest::ReadFile(base);
            bytes.replace(size_t(p.first), 8, std::string(p.second.begin(), p.second.end()));
            zuztest::WriteFile(base, bytes);
        }
        ZuzStatus s = file.Open(base);
        EXPECT_TRUE(s.ok()) << s.what();
        // The returned pointer refers to the member file, so it is valid only while this HandSet
        // exists.
        return &file;
    }

    zuztest::ZuzImage image;

private:
    struct Child {
        Int64 node;
        int q;
        Int64 child;
    };
    std::vector<Child> children;
    std::vector<std::pair<Int64, std::vector<byte>>> patches;
    // Declared before root and base, so dir.path already exists when they are initialised.
    zuztest::TempDir dir{"zuzquery"};
    zuztest::DeviceRoot root{dir.path};
    std::string base = dir.path + "/zadadar.zuz";
    // Declared last, so it is destroyed first, before the temporary directory that holds its file.
    ZuzFile file;
};

// Root -> (0,0)[1] -> its four level-2 children, each with the given tile.
Int64 LevelTwoTree(HandSet* set, const Int64 tiles[4], bool withLevelTwo = true)
{
    Int64 root = set->Node(0);
    Int64 one = set->Node(0);
    set->Link(root, 0, one);
    if (withLevelTwo)
        for (int q = 0; q < 4; q++)
            set->Link(one, q, set->Node(tiles[q]));
    return root;
}

double Lat(At p) { return WebMercator::YToLat(p.y); }
double Lon(At p) { return WebMercator::XToLon(p.x); }

// Both features sit on the same vertex, 0.3r east of the centre; the query returns one item, and
// it is the later feature, Beta.
TEST(QueryHandSet, TwoObjectsAtTheSameDistanceGiveTheLaterOne)
{
    HandSet set;
    At c = InTile(1, 1, 0.5, 0.5);
    At p{c.x + 0.3 * kR, c.y};
    const Int64 tiles[4] = {0, 0, 0, set.Tile({{0, VertexOf(p, 1, 1)}, {1, VertexOf(p, 1, 1)}})};
    ZuzFile* f = set.Open(LevelTwoTree(&set, tiles));
    std::vector<Item> items = Query(f, kLevel2, Lat(c), Lon(c));
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ(std::vector<std::string>{"Name=Beta"}, items[0].attributes);
    EXPECT_NEAR(Lon(p), items[0].lon, 1e-6);
}

// The centre is 0.2r inside (1,1) from its north-west corner. That corner is 0.28r away and inside
// the circle, so the tiles meeting there are searched too. The north-west object is 0.71r away;
// (1,1)'s own object is kept at 0.3r but dropped at 0.9r, farther than the one found before it.
TEST(QueryHandSet, TheCornerInsideTheCircleChoosesTheTilesAndEachMustBeAsNear)
{
    const struct {
        const char* name;
        double tileDistance; // of the object in the tile itself, in radii, due south
        std::vector<std::string> expected;
    } cases[] = {
        {"own tile nearer", 0.3, {"Mark", "Mark"}},
        {"own tile farther than the north-west's", 0.9, {"Mark"}},
    };
    for (const auto& k : cases) {
        HandSet set;
        At corner = InTile(1, 1, 0, 0);
        At c{corner.x + 0.2 * kR, corner.y - 0.2 * kR};
        At nw{corner.x - 0.3 * kR, corner.y + 0.3 * kR};   // 0.71 r away, in (0,0)
        At own{c.x, c.y - k.tileDistance * kR};             // in (1,1)
        const Int64 tiles[4] = {set.Tile({{0, VertexOf(nw, 0, 0)}}), 0, 0, set.Tile({{1, VertexOf(own, 1, 1)}})};
        ZuzFile* f = set.Open(LevelTwoTree(&set, tiles));
        std::vector<Item> items = Query(f, kLevel2, Lat(c), Lon(c));
        EXPECT_EQ(k.expected, Types(items)) << k.name;
        ASSERT_FALSE(items.empty());
        EXPECT_EQ(std::vector<std::string>{"Name=Alpha"}, items[0].attributes) << k.name; // north-west first
    }
}

// The centre lies 0.4r west of (1,1)'s east edge at mid-height. Its nearest corners are half a
// tile, about 5,009 km, away, beyond the 1,250 km radius, so only the empty (1,1) is searched. The
// object 0.6r east, in (2,1), is not found.
TEST(QueryHandSet, NoCornerInsideSearchesOnlyTheTileEvenAcrossAnEdge)
{
    HandSet set;
    At c = InTile(1, 1, 1.0, 0.5);
    c.x -= 0.4 * kR;
    At across{c.x + 0.6 * kR, c.y}; // in the east neighbour (2,1), within the radius
    const Int64 tiles[4] = {0, 0, 0, set.Tile({})};
    Int64 root = LevelTwoTree(&set, tiles);
    Int64 oneEast = set.Node(0);
    set.Link(root, 1, oneEast);
    set.Link(oneEast, 2, set.Node(set.Tile({{0, VertexOf(across, 2, 1)}})));
    ZuzFile* f = set.Open(root);
    EXPECT_TRUE(Query(f, kLevel2, Lat(c), Lon(c)).empty());
}

TEST(QueryHandSet, AnAncestorStandsInForItsChildrenOnceAQuery)
{
    HandSet set;
    At corner = InTile(1, 1, 0, 0);
    At c{corner.x + 0.2 * kR, corner.y - 0.2 * kR};
    Int64 root = set.Node(0);
    // Only (0,0)[1] has data; the four level-2 tiles round the corner share it.
    At p{c.x, c.y - 0.1 * kR};
    // The vertex is taken against level-1 tile (0,0), half of WebMercator::ec wide, because that
    // node holds the only data.
    const double size1 = WebMercator::ec / 2;
    std::pair<uint32_t, uint32_t> v = {uint32_t(std::llround((p.x + WebMercator::halfEC) / size1 * 4294967295.0)),
                                       uint32_t(std::llround((WebMercator::halfEC - p.y) / size1 * 4294967295.0))};
    // No level-2 nodes exist, so all four level-2 tiles around the corner fall back to this one
    // tile, yet Gamma must come back only once.
    set.Link(root, 0, set.Node(set.Tile({{2, v}})));
    ZuzFile* f = set.Open(root);
    std::vector<Item> items = Query(f, kLevel2, Lat(c), Lon(c));
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ(std::vector<std::string>{"Name=Gamma"}, items[0].attributes);
}

TEST(QueryHandSet, NameAndDescriptionLeadAndBlankStringsAreSkipped)
{
    HandSet set;
    At c = InTile(1, 1, 0.5, 0.5);
    // Feature 4 is the Light, whose definition has no icon; its blank Note string is left out, and
    // Name and Description move ahead of Count.
    const Int64 tiles[4] = {0, 0, 0, set.Tile({{4, VertexOf(c, 1, 1)}})};
    ZuzFile* f = set.Open(LevelTwoTree(&set, tiles));
    std::vector<Item> items = Query(f, kLevel2, Lat(c), Lon(c));
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ("Light", items[0].type);
    EXPECT_FALSE(items[0].icon);
    const std::vector<std::string> expected = {"Name=L1", "Description=Green light", "Count=7"};
    EXPECT_EQ(expected, items[0].attributes);
}

TEST(QueryHandSet, PositionUsesTheHeadersTileSizeThroughout)
{
    HandSet set;
    // Set before Open, so the written header carries a tile size of 512, and the position must
    // still match within 1e-6 degrees.
    set.image.header.TileSize = 512;
    At c = InTile(1, 1, 0.5, 0.5);
    At p{c.x + 0.1 * kR, c.y - 0.2 * kR};
    const Int64 tiles[4] = {0, 0, 0, set.Tile({{0, VertexOf(p, 1, 1)}})};
    ZuzFile* f = set.Open(LevelTwoTree(&set, tiles));
    std::vector<Item> items = Query(f, kLevel2, Lat(c), Lon(c));
    ASSERT_EQ(1u, items.size());
    EXPECT_NEAR(Lat(p), items[0].lat, 1e-6);
    EXPECT_NEAR(Lon(p), items[0].lon, 1e-6);
}

TEST(QueryHandSet, ACoarseTilesPointIsPlacedWhereItsFinerCopyLies)
{
    HandSet set;
    // (1,1)[2] holds the point as an 8-bit vertex; its child (2,2)[3] holds it
    // finer, within the positions the coarse vertex stands for.
    Int64 root = set.Node(0);
    Int64 one = set.Node(0);
    // 0x40 / 255 places the coarse point about 0.251 across (1,1), give or take half a step of
    // 1/255.
    Int64 two = set.Node(set.Tile({{1, {0x40, 0x40}}}, 0));
    // Level-3 tile (2,2) covers the first half of (1,1) each way: 0x81000000 / 2^32 is 0.5039 of
    // it, about 0.2520 of (1,1), and 0x81800000 gives about 0.2529. Both fall inside the coarse
    // step.
    Int64 three = set.Node(set.Tile({{0, {0x81000000u, 0x81000000u}}, {1, {0x81000000u, 0x81800000u}}}));
    set.Link(root, 0, one);
    set.Link(one, 3, two);
    set.Link(two, 0, three);
    ZuzFile* f = set.Open(root);
    At coarse = InTile(1, 1, 0x40 / 255.0, 0x40 / 255.0);
    std::vector<Item> items = Query(f, kLevel2, Lat(coarse), Lon(coarse));
    ASSERT_EQ(1u, items.size());
    const double size3 = WebMercator::ec / 8;
    // The expected spot is feature 1's fine vertex, not feature 0's beside it, so the finer copy
    // is matched by feature as well as by position.
    At fine{2 * size3 - WebMercator::halfEC + size3 * (0x81000000u / 4294967296.0),
            WebMercator::halfEC - 2 * size3 - size3 * (0x81800000u / 4294967296.0)};
    EXPECT_NEAR(Lat(fine), items[0].lat, 1e-6);
    EXPECT_NEAR(Lon(fine), items[0].lon, 1e-6);
}

TEST(QueryHandSet, AnIndexLinkedBackIntoItselfEndsTheRefinement)
{
    HandSet set;
    // The root is its own north-west child, and holds a point on the world's
    // north-west corner: every finer tile seems to hold it again.
    Int64 root = set.Node(set.Tile({{0, {0u, 0u}}}));
    // The root becomes its own quadrant 0, and the point at vertex (0,0) sits on the corner of
    // every descendant. The query must still end and return the corner at longitude -180.
    set.Link(root, 0, root);
    ZuzFile* f = set.Open(root);
    At corner = InTile(0, 0, 0, 0);
    At c{corner.x + 0.1 * kR, corner.y - 0.1 * kR};
    std::vector<Item> items = Query(f, kLevel2, Lat(c), Lon(c));
    ASSERT_FALSE(items.empty());
    for (const Item& i : items) {
        EXPECT_NEAR(Lat(corner), i.lat, 1e-6);
        EXPECT_NEAR(-180.0, i.lon, 1e-6);
    }
}

} // namespace
