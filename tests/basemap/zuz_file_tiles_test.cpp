// The tile lookups over hand-laid index nodes: which tiles a range or view
// yields and in which order, the walk to one tile, and crafted indexes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "basemap/web_mercator.h"
#include "basemap/zuz_file.h"
#include "basemap/zuz_render_tile.h"
#include "basemap/zuz_vector_tile.h"
#include "zuz_tiles_support.h"

using namespace Quillon;
using zuz_test::TileFile;

namespace {

// Collects the id of each render tile, keeping the order in which the lookup returned them. Every
// tile must carry a `ptrTileId`, because it is dereferenced without a check.
std::vector<TileId> Ids(const std::vector<RenderTile>& tiles)
{
    std::vector<TileId> ids;
    for (const RenderTile& t : tiles)
        ids.push_back(*t.ptrTileId);
    return ids;
}

// Joins the ids' `ToString` forms, each followed by a space. Tests then compare whole ordered
// lists as strings, so a failure prints both sequences.
std::string Text(const std::vector<TileId>& ids)
{
    std::string s;
    for (const TileId& t : ids)
        s += t.ToString() + " ";
    return s;
}

// Every node of a full quadtree down to a level holds layer 0 (its data at
// 1000 + a number of the tile, so a test can tell the records apart).
int64_t AddFullTree(TileFile* f, const TileId& tile, int depth)
{
    // Makes each record distinct. For example, tile (1, 0) at level 1 gets 1000 + 100 + 0 + 1 =
    // 1101, and the root gets 1000.
    int64_t node = f->AddNode({{0, 1000 + tile.Level() * 100 + tile.Y() * 10 + tile.X(false)}});
    // Recursion stops at `depth`, so depth 2 lays 1 + 4 + 16 = 21 nodes. Children are attached in
    // quadrant order 0 to 3.
    if (tile.Level() < depth)
        for (int q = 0; q < 4; q++)
            f->SetChild(node, q, AddFullTree(f, tile.Child(q), depth));
    return node;
}

// Looks up layer 0 over the corner range. `ids` is overwritten even when the status fails, so
// callers can also check that a refused range left nothing.
ZuzStatus Range(ZuzFile* file, TileId tl, TileId br, std::vector<TileId>* ids)
{
    TileRange range(tl, br);
    std::vector<RenderTile> tiles;
    ZuzStatus s = file->FindTilesEx(&range, 0, &tiles);
    *ids = Ids(tiles);
    return s;
}

TEST(FileTilesTest, RootOnlyIndexYieldsTheRootForAnyRange)
{
    TileFile f;
    int64_t root = f.AddNode({{0, 500}});
    ZuzFile file;
    f.Attach(&file, root);
    std::vector<TileId> ids;
    // The three ranges, at levels 0, 3 and 2, all lie inside the world. With no node below the
    // root, the root alone covers each of them.
    for (TileRange r : {TileRange(TileId(0, 0, 0), TileId(0, 0, 0)), TileRange(TileId(1, 1, 3), TileId(5, 6, 3)),
                        TileRange(TileId(0, 0, 2), TileId(3, 3, 2))}) {
        ASSERT_TRUE(Range(&file, r.TL, r.BR, &ids).ok());
        EXPECT_EQ(Text(ids), Text({TileId::Root()})) << r.ToString();
    }
    // Across both meridian edges the root is drawn once per world it reaches.
    ASSERT_TRUE(Range(&file, TileId(-1, 0, 2), TileId(4, 3, 2), &ids).ok());
    // Columns -1 and 4 at level 2 fall outside columns 0 to 3. The root is therefore repeated as x
    // = -1 and x = 1 at level 0, one copy for each neighbouring world the range touches.
    EXPECT_EQ(Text(ids), Text({TileId(-1, 0, 0), TileId::Root(), TileId(1, 0, 0)}));
    std::vector<RenderTile> tiles;
    TileRange r(TileId(0, 0, 1), TileId(1, 1, 1));
    ASSERT_TRUE(file.FindTilesEx(&r, 0, &tiles).ok());
    // The render tile's pointer offset is the 500 stored for layer 0 in the root node.
    EXPECT_EQ(tiles[0].pointer.Offset, 500);
}

TEST(FileTilesTest, ChildrenComeInQuadrantOrderAndAreDrawnReversed)
{
    TileFile f;
    int64_t root = f.AddNode({{0, 500}});
    for (int q = 0; q < 4; q++)
        f.SetChild(root, q, f.AddNode({{0, 600 + q}}));
    ZuzFile file;
    f.Attach(&file, root);
    TileId rootId = TileId::Root();
    TileRange range(TileId(0, 0, 1), TileId(1, 1, 1));
    std::vector<RenderTile> tiles;
    // `findTiles` walks from the given node and returns children in quadrant order. These
    // expectations show that quadrant q lands at x = q % 2 and y = q / 2.
    ASSERT_TRUE(file.findTiles(root, &rootId, &range, 0, &tiles).ok());
    EXPECT_EQ(Text(Ids(tiles)), Text({TileId(0, 0, 1), TileId(1, 0, 1), TileId(0, 1, 1), TileId(1, 1, 1)}));
    // Quadrant 2, which is tile (0, 1), carries its own node's record 602, not the root's 500.
    EXPECT_EQ(tiles[2].pointer.Offset, 602);
    std::vector<TileId> ids;
    ASSERT_TRUE(Range(&file, range.TL, range.BR, &ids).ok());
    // `FindTilesEx` returns the same four tiles as the raw walk, in reverse order.
    EXPECT_EQ(Text(ids), Text({TileId(1, 1, 1), TileId(0, 1, 1), TileId(1, 0, 1), TileId(0, 0, 1)}));
}

TEST(FileTilesTest, ParentFillsWhereChildrenAreMissingOrLackTheLayer)
{
    for (bool lackLayer : {false, true}) {
        TileFile f;
        int64_t root = f.AddNode({{0, 500}});
        f.SetChild(root, 0, f.AddNode({{0, 600}}));
        f.SetChild(root, 1, f.AddNode({{0, 601}}));
        // Quadrants 2 and 3 get nodes that hold only layers 1 and 2. Looked up for layer 0, they
        // must act exactly like the absent quadrants of the first pass.
        if (lackLayer) {
            f.SetChild(root, 2, f.AddNode({{1, 602}}));
            f.SetChild(root, 3, f.AddNode({{2, 603}}));
        }
        ZuzFile file;
        f.Attach(&file, root);
        TileId rootId = TileId::Root();
        TileRange range(TileId(0, 0, 1), TileId(1, 1, 1));
        std::vector<RenderTile> tiles;
        ASSERT_TRUE(file.findTiles(root, &rootId, &range, 0, &tiles).ok());
        // The root appears once, after the children that exist, however many quadrants it stands
        // in for.
        EXPECT_EQ(Text(Ids(tiles)), Text({TileId(0, 0, 1), TileId(1, 0, 1), TileId::Root()}));
        std::vector<TileId> ids;
        ASSERT_TRUE(Range(&file, range.TL, range.BR, &ids).ok());
        // The reversed list puts the parent first, so the children that exist come after it.
        EXPECT_EQ(Text(ids), Text({TileId::Root(), TileId(1, 0, 1), TileId(0, 0, 1)}));
    }
}

TEST(FileTilesTest, NodeWithoutTheLayerHidesItsChildren)
{
    TileFile f;
    // The root stores layer 1 only. Its child does hold layer 0, yet the lookup must not reach it.
    int64_t root = f.AddNode({{1, 500}});
    f.SetChild(root, 0, f.AddNode({{0, 600}}));
    ZuzFile file;
    f.Attach(&file, root);
    std::vector<TileId> ids;
    ASSERT_TRUE(Range(&file, TileId(0, 0, 1), TileId(1, 1, 1), &ids).ok());
    EXPECT_TRUE(ids.empty());
}

TEST(FileTilesTest, RangesAcrossTheMeridianAreSplitAndShifted)
{
    TileFile f;
    int64_t root = AddFullTree(&f, TileId::Root(), 2);
    ZuzFile file;
    f.Attach(&file, root);
    std::vector<TileId> ids;
    // The range covers columns -1 to 1, rows 1 to 2. The wrapped column -1 comes first, bottom row
    // before top. The in-world columns 0 and 1 follow, also in reverse row-major order.
    ASSERT_TRUE(Range(&file, TileId(-1, 1, 2), TileId(1, 2, 2), &ids).ok());
    EXPECT_EQ(Text(ids), Text({TileId(-1, 2, 2), TileId(-1, 1, 2), TileId(1, 2, 2), TileId(0, 2, 2),
                               TileId(1, 1, 2), TileId(0, 1, 2)}));

    // Columns 2 to 5 split into in-world columns 2 and 3 and east columns 4 and 5. Each part
    // yields 8 tiles. The in-world part comes first, and both parts run in reverse order.
    ASSERT_TRUE(Range(&file, TileId(2, 0, 2), TileId(5, 3, 2), &ids).ok());
    ASSERT_EQ(ids.size(), 16u);
    EXPECT_EQ(Text({ids[0], ids[7], ids[8], ids[15]}),
              Text({TileId(3, 3, 2), TileId(2, 0, 2), TileId(5, 3, 2), TileId(4, 0, 2)}));
}

TEST(FileTilesTest, RangesOffTheWorldOrOfBadLevelsYieldNothing)
{
    TileFile f;
    int64_t root = AddFullTree(&f, TileId::Root(), 2);
    ZuzFile file;
    f.Attach(&file, root);
    std::vector<TileId> ids;
    // `ok` records whether the call should succeed. Ranges wholly off the world, or with reversed
    // corners, are valid and simply find nothing. Mixed levels, level 31 and level -1 are errors.
    struct Case {
        TileId tl, br;
        bool ok;
    } cases[] = {
        {TileId(4, 0, 2), TileId(6, 1, 2), true},   // east of the world
        {TileId(-3, 0, 2), TileId(-1, 1, 2), true}, // west of it
        {TileId(0, 4, 2), TileId(1, 6, 2), true},   // south of it
        {TileId(2, 0, 2), TileId(1, 1, 2), true},   // reversed
        {TileId(0, 0, 2), TileId(1, 1, 3), false},  // corners of two levels
        {TileId(0, 0, 31), TileId(1, 1, 31), false},
        {TileId(0, 0, -1), TileId(0, 0, -1), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Range(&file, c.tl, c.br, &ids).ok(), c.ok) << c.tl.ToString();
        // This holds for both outcomes, because `Range` assigns `ids` on every call.
        EXPECT_TRUE(ids.empty()) << c.tl.ToString();
    }
    // Far wider than the world: one world width each side, no more.
    ASSERT_TRUE(Range(&file, TileId(-100, 0, 2), TileId(100, 3, 2), &ids).ok());
    EXPECT_EQ(ids.size(), 48u);
    EXPECT_EQ(ids.front().X(false), -1);
    EXPECT_EQ(ids.back().X(false), 4);
}

TEST(FileTilesTest, WalkToOneTileFollowsItsQuadrants)
{
    TileFile f;
    int64_t root = f.AddNode({{0, 500}});
    int64_t a = f.AddNode({{0, 501}});
    int64_t b = f.AddNode({{0, 502}});
    f.SetChild(root, 1, a);
    f.SetChild(a, 2, b);
    // The last node is never read: an offset past the file's end proves it.
    f.SetChild(b, 1, 999999);
    ZuzFile file;
    f.Attach(&file, root);
    Int64 found = -1;
    // Tile (5, 2) at level 3 has x = 101 and y = 010 in binary. Taking the bits from the top with
    // q = x bit + 2 × y bit gives quadrants 1, 2 and 1, which is the path root → a → b. The child
    // offset 999999 is returned without being read.
    ASSERT_TRUE(file.findTileIndex(root, std::make_shared<TileId>(5, 2, 3), &found).ok());
    EXPECT_EQ(found, 999999);
    // At level 0 there is no step to take, so the starting offset comes back as given.
    ASSERT_TRUE(file.findTileIndex(777777, std::make_shared<TileId>(0, 0, 0), &found).ok());
    EXPECT_EQ(found, 777777);
    // Tile (4, 2) ends with quadrant 0 at b, which has no child there. A missing child gives 0
    // with an ok status.
    ASSERT_TRUE(file.findTileIndex(root, std::make_shared<TileId>(4, 2, 3), &found).ok());
    EXPECT_EQ(found, 0);
    // Starting from offset 0 is itself a missing node, so the result is 0 and still ok.
    ASSERT_TRUE(file.findTileIndex(0, std::make_shared<TileId>(5, 2, 3), &found).ok());
    EXPECT_EQ(found, 0);

    ZuzTileIndexPtr node;
    // Tile (2, 1) at level 2 takes quadrants 1 then 2 and reaches b, whose layer-0 record is 502.
    ASSERT_TRUE(file.getTileIndex(std::make_shared<TileId>(2, 1, 2), &node).ok());
    ASSERT_TRUE(node);
    EXPECT_EQ(node->TilePointer(0).Offset, 502);
    // Quadrant 0 of the root is empty, so `node` comes back null with an ok status.
    ASSERT_TRUE(file.getTileIndex(std::make_shared<TileId>(0, 0, 2), &node).ok());
    EXPECT_FALSE(node);
}

TEST(FileTilesTest, AddressesOutsideThePyramidAreRefused)
{
    TileFile f;
    int64_t root = AddFullTree(&f, TileId::Root(), 1);
    ZuzFile file;
    f.Attach(&file, root);
    // Covers columns -1 and 4 at level 2, row 4, row -1 at level 1, level 31 and level -2. Each
    // must fail in both the index walk and the tile read.
    for (TileId t : {TileId(-1, 0, 2), TileId(4, 0, 2), TileId(0, 4, 2), TileId(0, -1, 1), TileId(0, 0, 31),
                     TileId(0, 0, -2)}) {
        // Seeded with 5 to show that a refused walk still resets the result to 0.
        Int64 found = 5;
        EXPECT_FALSE(file.findTileIndex(root, std::make_shared<TileId>(t), &found).ok()) << t.ToString();
        EXPECT_EQ(found, 0);
        ZuzVectorTilePtr tile;
        EXPECT_FALSE(file.ReadVectorTile(t.X(false), t.Y(), t.Level(), 0, &tile).ok()) << t.ToString();
        EXPECT_FALSE(tile);
    }
}

TEST(FileTilesTest, CyclesAndSharedNodesEndTheSearch)
{
    // A child that is its own ancestor counts as missing.
    TileFile f;
    int64_t root = f.AddNode({{0, 500}});
    int64_t a = f.AddNode({{0, 501}});
    f.SetChild(root, 0, a);
    f.SetChild(a, 0, root);
    f.SetChild(a, 3, a);
    ZuzFile file;
    f.Attach(&file, root);
    std::vector<TileId> ids;
    // All four level-30 columns 0 to 3 lie inside quadrant 0 at every level, so only the path root
    // → a matters. a's quadrant-0 child is the root itself, an ancestor, so a fills in alone as
    // tile (0, 0, 1).
    ASSERT_TRUE(Range(&file, TileId(0, 0, 30), TileId(3, 3, 30), &ids).ok());
    EXPECT_EQ(Text(ids), Text({TileId(0, 0, 1)}));

    // Nodes shared by every quadrant: finite, but a whole-world search over
    // them is endless in practice; the read budget ends it.
    TileFile g;
    // Builds 15 distinct nodes. Each of the 14 upper ones points all four quadrants at the node
    // below, so level 14 of the tree names 4^14 tiles while the file stays tiny.
    int64_t next = g.AddNode({{0, 900}});
    for (int i = 0; i < 14; i++) {
        int64_t node = g.AddNode({{0, 900}});
        for (int q = 0; q < 4; q++)
            g.SetChild(node, q, next);
        next = node;
    }
    ZuzFile shared;
    g.Attach(&shared, next);
    // n = 16384 columns at level 14, so the range below spans the whole world at that level.
    const int n = 1 << 14;
    EXPECT_FALSE(Range(&shared, TileId(0, 0, 14), TileId(n - 1, n - 1, 14), &ids).ok());
    EXPECT_TRUE(ids.empty());
}

TEST(FileTilesTest, ViewRangeAndItsDebugLines)
{
    TileFile f;
    int64_t root = f.AddNode({{0, 500}});
    ZuzFile file;
    f.Attach(&file, root);
    // Debug level 1 makes `FindTilesEx` print its working to stdout, which the test captures and
    // searches.
    file.debugLevel = 1;
    std::vector<RenderTile> tiles;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(file.FindTilesEx(POINT{0, 0}, POINT{800, 480}, 100.0, 0.0, 0, &tiles).ok());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("level : 11\n"), std::string::npos) << out;
    EXPECT_NE(out.find("ZuzFile::FindTilesEx RANGE: ((1021, 1022) [11] .. (1027, 1026) [11])\n"), std::string::npos)
        << out;
    // At 100 metres per pixel, the 800-pixel-wide view is 80000 metres across. Half of that,
    // 40000, lies left of the centre.
    EXPECT_NE(out.find("leftMM = -40000\n"), std::string::npos) << out;
    EXPECT_NE(out.find("ZuzFile::FindTilesEx center MM: x = 0; y = 0; size(pix): x = 800; y = 480; angle(rad): 0; "
                       "scale factor: 1565.43\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("ZuzFile::FindTilesEx Initial RANGE: "), std::string::npos);
    // Only the root node exists, so the whole level-11 range collapses to one tile.
    EXPECT_NE(out.find("ZuzFile::FindTilesEx result count = 1\nZuzFile::FindTilesEx Tile List:1\n"
                       "index =0; tile = (0, 0) [0]\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(Text(Ids(tiles)), Text({TileId::Root()}));
}

TEST(FileTilesTest, ViewAtTheNorthEdgeStartsAtRowZero)
{
    TileFile f;
    int64_t root = f.AddNode({{0, 500}});
    ZuzFile file;
    f.Attach(&file, root);
    file.debugLevel = 1;
    std::vector<RenderTile> tiles;
    testing::internal::CaptureStdout();
    // The y value is the north edge of the Web Mercator square. With the view turned 0.3 rad, the
    // range's first row is expected at 0.
    ASSERT_TRUE(file.FindTilesEx(POINT{0, 20037508}, POINT{800, 480}, 100.0, 0.3, 0, &tiles).ok());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ZuzFile::FindTilesEx RANGE: ((1021, 0) [11] .. "), std::string::npos) << out;
    EXPECT_NE(out.find("ZuzFile::FindTilesEx after MIN: (0.4"), std::string::npos) << out;
}

TEST(FileTilesTest, ViewAcrossTheMeridianAndRefusedScales)
{
    TileFile f;
    int64_t root = AddFullTree(&f, TileId::Root(), 1);
    ZuzFile file;
    f.Attach(&file, root);
    std::vector<RenderTile> tiles;
    // At level 1 the view reaches across 180 degrees east into column 2.
    const double mpp = WebMercator::rootMPP / 2.5;
    ASSERT_TRUE(file.FindTilesEx(POINT{20000000, 0}, POINT{800, 480}, mpp, 0.0, 0, &tiles).ok());
    std::vector<TileId> ids = Ids(tiles);
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.back().X(false), 2);
    EXPECT_EQ(ids.back().Level(), 1);

    // Zero, negative, NaN and infinite scales must fail and leave `tiles` empty.
    for (double bad : {0.0, -100.0, std::nan(""), double(INFINITY)}) {
        EXPECT_FALSE(file.FindTilesEx(POINT{0, 0}, POINT{800, 480}, bad, 0.0, 0, &tiles).ok()) << bad;
        EXPECT_TRUE(tiles.empty());
    }
    // Coarser than the whole world on one tile: level 0.
    ASSERT_TRUE(file.FindTilesEx(POINT{0, 0}, POINT{800, 480}, 1e9, 0.0, 0, &tiles).ok());
    ASSERT_FALSE(tiles.empty());
    for (const RenderTile& t : tiles)
        EXPECT_EQ(t.ptrTileId->Level(), 0);
}

TEST(FileTilesTest, VectorTileOfALayerAndTheLayerOneNote)
{
    TileFile f;
    zuz_test::TileSpec spec;
    spec.objects = {{3, 0, 1, 0x20, ZuzGeometryType_Point}};
    spec.vertices = {{10, 20}};
    int64_t tile2 = f.AddTile(spec);
    int64_t tile1 = f.AddTile(zuz_test::TileSpec());
    int64_t root = f.AddNode({{0, tile1}});
    // The child at quadrant 0 holds layers 1 and 2 but not layer 0.
    int64_t child = f.AddNode({{1, tile1}, {2, tile2}});
    f.SetChild(root, 0, child);
    ZuzFile file;
    f.Attach(&file, root);

    ZuzVectorTilePtr tile;
    testing::internal::CaptureStdout();
    // Asking for layer 0 where the node has only other layers is ok but yields no tile. The
    // captured note shows it saw a layer-1 record there.
    ASSERT_TRUE(file.ReadVectorTile(0, 0, 1, 0, &tile).ok());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "we have one on layer 1\n");
    EXPECT_FALSE(tile);
    ASSERT_TRUE(file.ReadVectorTile(std::make_shared<TileId>(0, 0, 1), 2, &tile).ok());
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->ObjectTableCount(), 1);
    // Level 0 reads the root's layer-0 record, the empty tile, which has no object tables.
    ASSERT_TRUE(file.ReadVectorTile(0, 0, 0, 0, &tile).ok());
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->ObjectTableCount(), 0);
    ASSERT_TRUE(file.ReadVectorTile(1, 0, 1, 0, &tile).ok()); // no node
    EXPECT_FALSE(tile);
}

TEST(FileTilesTest, DamagedVectorTileIsAnErrorNotATile)
{
    TileFile f;
    zuz_test::Bytes bad = zuz_test::VectorTileBytes(zuz_test::TileSpec());
    // Writes a large value into the tile's end-of-tables field so that decoding fails.
    zuz_test::PutAt(&bad, zuz_test::kEndOfTables, int32_t(100000));
    int64_t tile = f.AddBlock(ZuzBlockId_VectorTile, bad);
    // Layer 3 points at an offset no block reaches.
    int64_t root = f.AddNode({{0, tile}, {3, 987654321}});
    ZuzFile file;
    f.Attach(&file, root);
    ZuzVectorTilePtr out;
    EXPECT_FALSE(file.ReadVectorTile(0, 0, 0, 0, &out).ok());
    EXPECT_FALSE(out);
    // A pointer beyond the file set fails in the reader below.
    EXPECT_FALSE(file.ReadVectorTile(0, 0, 0, 3, &out).ok());
    EXPECT_FALSE(out);
}

// Tiles read once stay decoded, up to the cache's bound, the least recently
// drawn going first; a failed read is not kept; a set opened anew (after an
// update or a card change) reads its own data.
TEST(FileTilesTest, DecodedTilesAreKeptWithinTheBound)
{
    TileFile f;
    std::vector<int64_t> tiles;
    // The loop adds one tile more than the cache holds. Object counts of 1 + i % 3 let a test tell
    // neighbouring tiles apart by their contents.
    for (size_t i = 0; i <= ZuzFile::kTileCacheSize; i++) {
        zuz_test::TileSpec spec;
        spec.objects.assign(1 + i % 3, {3, 0, 1, 0x20, ZuzGeometryType_Point});
        spec.vertices = {{10, 20}};
        tiles.push_back(f.AddTile(spec));
    }
    zuz_test::Bytes bad = zuz_test::VectorTileBytes(zuz_test::TileSpec());
    zuz_test::PutAt(&bad, zuz_test::kEndOfTables, int32_t(100000));
    int64_t damaged = f.AddBlock(ZuzBlockId_VectorTile, bad);
    int64_t root = f.AddNode({{0, tiles[0]}});
    ZuzFile file;
    f.Attach(&file, root);

    ZuzVectorTilePtr first, again;
    ASSERT_TRUE(file.ReadVectorTile(0, 0, 0, 0, &first).ok());
    ASSERT_TRUE(file.ReadVectorTileAt(tiles[0], &again).ok());
    // The read through the index and the read by offset return the same decoded object: one miss,
    // then one hit.
    EXPECT_EQ(first, again);
    EXPECT_EQ(1u, file.TileCacheMisses());
    EXPECT_EQ(1u, file.TileCacheHits());

    // The other tiles fill the cache; tiles[0], used least lately, goes.
    for (size_t i = 1; i < tiles.size(); i++) {
        ZuzVectorTilePtr t;
        ASSERT_TRUE(file.ReadVectorTileAt(tiles[i], &t).ok());
        EXPECT_EQ(int(1 + i % 3), t->ObjectTableCount());
    }
    EXPECT_EQ(tiles.size(), file.TileCacheMisses());
    // The last tile read is still cached, so this read is the second hit.
    ASSERT_TRUE(file.ReadVectorTileAt(tiles.back(), &again).ok());
    EXPECT_EQ(2u, file.TileCacheHits());
    // `tiles[0]` is decoded again into a new object, so the pointer differs and the miss count
    // rises by one.
    ASSERT_TRUE(file.ReadVectorTileAt(tiles[0], &again).ok());
    EXPECT_NE(first, again);
    EXPECT_EQ(tiles.size() + 1, file.TileCacheMisses());

    ZuzVectorTilePtr none;
    EXPECT_FALSE(file.ReadVectorTileAt(damaged, &none).ok());
    EXPECT_FALSE(file.ReadVectorTileAt(damaged, &none).ok());
    EXPECT_FALSE(none);
    // Each failed read counted as a miss and nothing was kept. Two damaged reads plus the earlier
    // re-read give `tiles.size()` + 3.
    EXPECT_EQ(tiles.size() + 3, file.TileCacheMisses());

    // The set is rewritten with another root tile and opened anew.
    zuz_test::PutAt(&f.bytes, size_t(root + 16 + 32 + 8), tiles[1]);
    ZuzFile updated;
    f.Attach(&updated, root);
    ZuzVectorTilePtr fresh;
    ASSERT_TRUE(updated.ReadVectorTile(0, 0, 0, 0, &fresh).ok());
    ASSERT_TRUE(fresh);
    // `tiles[1]` has 1 + 1 % 3 = 2 objects. Seeing 2 rather than `tiles[0]`'s 1 shows that
    // `updated` decoded its own data and did not reuse the first set's cache.
    EXPECT_EQ(2, fresh->ObjectTableCount());
}

} // namespace
