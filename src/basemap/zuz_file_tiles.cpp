// The tile lookups of ZuzFile: the index walk to one tile, the tiles covering a
// range or a view (split at the meridian), reading a vector tile, and the tile
// under a position.
#include <algorithm>
#include <cmath>
#include <iostream>

#include "basemap/web_mercator.h"
#include "basemap/zuz_file.h"
#include "basemap/zuz_render_tile.h"
#include "basemap/zuz_tile_index.h"
#include "basemap/zuz_transform.h"
#include "basemap/zuz_vector_tile.h"

namespace Quillon {

namespace {

// A lookup reads at most this many index nodes: a view needs a few hundred,
// a crafted index that links back into itself would need millions.
constexpr int kNodeReadBudget = 16384;

// The recursive range search, bounded by the read budget and blind to a child
// offset that repeats one of its ancestors' (a cycle counts as a missing child).
class RangeWalk {
public:
    // Holds a reference to the file, so the file must outlive the walk. The range is copied, so
    // the caller's range may change while the walk runs.
    RangeWalk(ZuzFile& file, const TileRange& range, int layerId) : file(file), range(range), layerId(layerId) {}

    // Depth-first over the quadtree. An offset of 0 or below, or one already on the current path,
    // adds nothing. Otherwise the node's in-range children are visited first, and the node's own
    // tile is then added after them if some in-range child added nothing or no child added
    // anything. A coarser tile therefore fills each gap: if three in-range children yield tiles
    // and the fourth has no node, the parent follows their three tiles in out.
    ZuzStatus Visit(Int64 indexOffset, const TileId& tile, std::vector<RenderTile>* out)
    {
        if (indexOffset <= 0 || std::find(path.begin(), path.end(), indexOffset) != path.end())
            return ZuzStatus::Ok();
        // The count spans the whole walk, not one branch, so sibling subtrees share the budget.
        // Once it is exceeded, the error passes up through every open Visit.
        if (++reads > kNodeReadBudget)
            return ZuzStatus::Error("tile index too large");
        const ZuzTileIndex* cached = nullptr;
        // The pointer returned here points into the node cache, and the next read that misses may
        // clear that cache.
        ZUZ_TRY(file.readIndexNode(indexOffset, &cached));
        // A copy: the children's reads may push the node out of the cache.
        const ZuzTileIndex node = *cached;
        // A node without this layer prunes its whole subtree and adds nothing. Its parent then
        // sees an empty in-range quadrant and adds its own tile instead.
        if (!node.ContainsLayer(layerId))
            return ZuzStatus::Ok();
        // The offset stays on path only while its children are visited. The pop on the error
        // return and the pop after the loop keep path equal to the chain of ancestors.
        path.push_back(indexOffset);
        bool incomplete = false;
        size_t first = out->size();
        for (Quadrant q = 0; q < 4; q++) {
            TileId child = tile.Child(q);
            // Children outside the range are skipped and do not count as missing.
            if (!range.Includes(&child))
                continue;
            size_t before = out->size();
            ZuzStatus s = Visit(node.Child(q), child, out);
            if (!s.ok()) {
                path.pop_back();
                return s;
            }
            // A child that added nothing was in range but had no node, a repeated offset or no
            // layer, so the parent's tile must cover it.
            if (out->size() == before)
                incomplete = true;
        }
        path.pop_back();
        // out->size() == first covers a leaf and a node whose children all fall outside the range.
        // Each entry gets its own TileId, so ShiftColumns can move one entry without touching
        // another.
        if (incomplete || out->size() == first)
            out->push_back(RenderTile{std::make_shared<TileId>(tile.X(true), tile.Y(), tile.Level()),
                                      node.TilePointer(layerId)});
        return ZuzStatus::Ok();
    }

private:
    ZuzFile& file;
    TileRange range;
    int layerId;
    // Total nodes read by this walk, checked against kNodeReadBudget.
    int reads = 0;
    // Offsets of the nodes from the root down to the one being visited, used to spot a child that
    // links back to an ancestor.
    std::vector<Int64> path;
};

// Moves each tile one world width at its own level: a level-3 tile in column 5 with sign -1
// becomes column 5 - 8 = -3. This runs on the tiles found for the west part (sign -1) and the east
// part (sign +1).
void ShiftColumns(std::vector<RenderTile>* tiles, int sign)
{
    for (RenderTile& t : *tiles)
        t.ptrTileId->SetX(t.ptrTileId->X(true) + sign * (1 << t.ptrTileId->Level()));
}

// A walk lists children before their parent. Reversing each part puts coarser tiles ahead of the
// finer ones that lie over them, while the parts themselves keep their west, middle, east order.
void AppendReversed(const std::vector<RenderTile>& part, std::vector<RenderTile>* out)
{
    out->insert(out->end(), part.rbegin(), part.rend());
}

} // namespace

// A null tile gets the same error as a tile outside the pyramid. *found is cleared first, so a
// caller sees 0 after any failure.
ZuzStatus ZuzFile::findTileIndex(Int64 offset, TileIdPtr tile, Int64* found)
{
    *found = 0;
    if (!tile)
        return ZuzStatus::Error("Tile outside the pyramid");
    return findTileIndex(offset, *tile, found);
}

// Quadrant = column bit + 2 × row bit, read from the top bit down. For x=5 (101), y=2 (010) at
// level 3: s=2 gives 1, s=1 gives 2, s=0 gives 1. A level-0 tile reads no node and gets the root
// offset itself. A missing child ends the walk early with 0.
ZuzStatus ZuzFile::findTileIndex(Int64 offset, const TileId& tile, Int64* found)
{
    *found = 0;
    if (!tile.InsidePyramid())
        return ZuzStatus::Error("Tile outside the pyramid");
    // One node per level, the quadrant taken from the column's and row's bit
    // of that level: the walk ends after at most kZuzMaxLevel reads.
    const int x = tile.X(false), y = tile.Y();
    for (int s = tile.Level() - 1; offset > 0 && s >= 0; s--) {
        const ZuzTileIndex* node = nullptr;
        ZUZ_TRY(readIndexNode(offset, &node));
        offset = node->Child(((x >> s) & 1) + 2 * ((y >> s) & 1));
    }
    *found = offset > 0 ? offset : 0;
    return ZuzStatus::Ok();
}

// Returns a copy, so the caller's node survives later cache clears. An out set to null with Ok
// means the tile has no node.
ZuzStatus ZuzFile::getTileIndex(TileIdPtr tile, ZuzTileIndexPtr* out)
{
    out->reset();
    Int64 offset = 0;
    ZUZ_TRY(findTileIndex(kimfileHeader.TileOffset, tile, &offset));
    if (offset <= 0)
        return ZuzStatus::Ok();
    const ZuzTileIndex* node = nullptr;
    ZUZ_TRY(readIndexNode(offset, &node));
    *out = std::make_shared<ZuzTileIndex>(*node);
    return ZuzStatus::Ok();
}

// The pointer in *out stays valid only until a later call misses, because a miss may clear the
// whole cache. A failed read leaves the cache unchanged and *out null.
ZuzStatus ZuzFile::readIndexNode(Int64 offset, const ZuzTileIndex** out)
{
    *out = nullptr;
    auto it = indexNodeCache.find(offset);
    if (it == indexNodeCache.end()) {
        int fd = -1;
        Int64 pos = 0, size = -1;
        ZUZ_TRY(segmentAt(offset, &fd, &pos, &size));
        auto node = std::make_shared<ZuzTileIndex>();
        ZUZ_TRY(node->ReadAt(fd, pos, size, &blockScratch));
        // Whole views need a few hundred nodes; only a huge index fills the cache.
        if (indexNodeCache.size() >= kIndexNodeCacheSize)
            indexNodeCache.clear();
        it = indexNodeCache.emplace(offset, std::move(node)).first;
    }
    *out = it->second.get();
    return ZuzStatus::Ok();
}

// A least-recently-used cache of shared tiles, keyed by file offset. Evicting a tile never frees
// one a caller still holds. A failed read leaves the cache as it was.
ZuzStatus ZuzFile::ReadVectorTileAt(Int64 offset, ZuzVectorTilePtr* out)
{
    out->reset();
    auto it = tileCache.find(offset);
    if (it != tileCache.end()) {
        tileCacheHits++;
        // The clock rises on every hit and insert, so a larger lastUse means more recent use.
        it->second.lastUse = ++tileCacheClock;
        *out = it->second.tile;
        return ZuzStatus::Ok();
    }
    tileCacheMisses++;
    int fd = -1;
    Int64 pos = 0, size = -1;
    ZUZ_TRY(segmentAt(offset, &fd, &pos, &size));
    auto vectorTile = std::make_shared<ZuzVectorTile>();
    ZUZ_TRY(vectorTile->ReadAt(fd, pos, size, &blockScratch));
    const size_t bytes = vectorTile->DataSize();
    // Each eviction scans the whole cache for the smallest lastUse. The loop stops once the cache
    // is empty, so a single tile larger than kTileCacheBytes is still cached on its own.
    while (!tileCache.empty() &&
           (tileCache.size() >= kTileCacheSize || tileCacheBytes + bytes > kTileCacheBytes)) {
        auto oldest = tileCache.begin();
        for (auto c = tileCache.begin(); c != tileCache.end(); ++c)
            if (c->second.lastUse < oldest->second.lastUse)
                oldest = c;
        // Keeps tileCacheBytes equal to the sum of the cached tiles' DataSize.
        tileCacheBytes -= oldest->second.tile->DataSize();
        tileCache.erase(oldest);
    }
    tileCacheBytes += bytes;
    tileCache.emplace(offset, CachedTile{vectorTile, ++tileCacheClock});
    *out = vectorTile;
    return ZuzStatus::Ok();
}


// Each call builds a fresh walk, so the read budget and the path apply to one call only.
ZuzStatus ZuzFile::findTiles(Int64 indexOffset, TileId* tile, TileRange* range, int layerId,
                             std::vector<RenderTile>* out)
{
    out->clear();
    RangeWalk walk(*this, *range, layerId);
    return walk.Visit(indexOffset, *tile, out);
}

// Both corners must share one level. The range is walked as at most three parts: west of column 0,
// the world itself, and east of column n-1.
ZuzStatus ZuzFile::FindTilesEx(TileRange* range, int layerId, std::vector<RenderTile>* out)
{
    out->clear();
    const int level = range->TL.Level();
    if (level < 0 || level > kZuzMaxLevel || range->BR.Level() != level)
        return ZuzStatus::Error("bad tile range");
    if (debugLevel != 0)
        std::cout << "ZuzFile::FindTilesEx Initial RANGE: " << range->ToString() << std::endl;
    const int n = 1 << level;
    TileId root = TileId::Root();
    std::vector<RenderTile> part;
    TileRange copy = *range;
    // A range off the world's columns or rows covers nothing; one wider than a
    // world either side is cut to one world width each way.
    if (copy.BR.X(false) < 0 || copy.TL.X(false) >= n || copy.BR.Y() < 0 || copy.TL.Y() >= n ||
        copy.TL.X(false) > copy.BR.X(false))
        return ZuzStatus::Ok();
    // For example, at level 2 (n=4), columns -6..9 become -4..7. The upper bound is computed in 64
    // bits so that 2n cannot overflow an int.
    copy.TL.SetX(std::max(copy.TL.X(false), -n));
    copy.BR.SetX(static_cast<int>(std::min<Int64>(copy.BR.X(false), 2 * Int64(n) - 1)));
    const int brX = copy.BR.X(false);

    if (copy.TL.X(false) >= 0 && brX < n) {
        // part is cleared by findTiles before each walk, so reusing it between parts carries
        // nothing over.
        ZUZ_TRY(findTiles(kimfileHeader.TileOffset, &root, &copy, layerId, &part));
        AppendReversed(part, out);
    } else {
        // For example, at n=4, columns -1..5 split into west -1..-1, middle 0..3 and east 4..5. TL
        // is set to 0 afterwards, so the middle part starts at the meridian.
        if (copy.TL.X(false) < 0) {
            TileRange west = copy;
            west.BR.SetX(-1);
            if (debugLevel != 0)
                std::cout << "ZuzFile::FindTilesEx RANGE: " << west.ToString() << std::endl;
            ZUZ_TRY(findTiles(kimfileHeader.TileOffset, &root, &west, layerId, &part));
            ShiftColumns(&part, -1);
            AppendReversed(part, out);
            copy.TL.SetX(0);
        }
        TileRange middle = copy;
        middle.BR.SetX(brX < n ? brX : n - 1);
        if (debugLevel != 0)
            std::cout << "ZuzFile::FindTilesEx RANGE1: " << middle.ToString() << std::endl;
        ZUZ_TRY(findTiles(kimfileHeader.TileOffset, &root, &middle, layerId, &part));
        AppendReversed(part, out);
        if (brX >= n) {
            TileRange east = copy;
            east.TL.SetX(n);
            east.BR.SetX(brX);
            if (debugLevel != 0)
                std::cout << "ZuzFile::FindTilesEx RANGE2: " << east.ToString() << std::endl;
            ZUZ_TRY(findTiles(kimfileHeader.TileOffset, &root, &east, layerId, &part));
            ShiftColumns(&part, 1);
            AppendReversed(part, out);
        }
    }
    if (debugLevel != 0) {
        std::cout << "ZuzFile::FindTilesEx result count = " << out->size() << std::endl;
        if (!out->empty()) {
            std::cout << "ZuzFile::FindTilesEx Tile List:" << out->size() << std::endl;
            for (size_t i = 0; i < out->size(); i++)
                std::cout << "index =" << i << "; tile = " << (*out)[i].ptrTileId->ToString() << std::endl;
        }
    }
    return ZuzStatus::Ok();
}

// Maps the four bitmap corners through the root transform (rotation makes all four needed), takes
// their bounding box, clamps rows to 0..1 and picks the level from the scale. At level 2,
// minC.X=-0.1 gives column floor(-0.4) = -1, and maxC.X=0.6 gives ceil(2.4) = 3.
ZuzStatus ZuzFile::FindTilesEx(POINT center, POINT bitmapSize, double mpp, double rotationRad, int layerId,
                               std::vector<RenderTile>* out)
{
    out->clear();
    // !(mpp > 0) also rejects NaN.
    if (!(mpp > 0) || !std::isfinite(mpp) || !std::isfinite(rotationRad))
        return ZuzStatus::Error("bad scale");
    const double scaleFactor = WebMercator::RootScaleFactor(mpp);
    const int level = WebMercator::DisplayLevel(scaleFactor);
    Transform t = Transform::RootTransform(bitmapSize.x, bitmapSize.y, center.x, center.y, rotationRad, mpp);
    KPoint p00 = t.ToDest(KPoint(0, 0));
    KPoint p10 = t.ToDest(KPoint(bitmapSize.x, 0));
    KPoint p01 = t.ToDest(KPoint(0, bitmapSize.y));
    KPoint p11 = t.ToDest(KPoint(bitmapSize.x, bitmapSize.y));
    KPoint minP(std::min({p00.X, p10.X, p01.X, p11.X}), std::min({p00.Y, p10.Y, p01.Y, p11.Y}));
    KPoint maxP(std::max({p00.X, p10.X, p01.X, p11.X}), std::max({p00.Y, p10.Y, p01.Y, p11.Y}));
    KPoint minC(minP.X, std::clamp(minP.Y, 0.0, 1.0));
    KPoint maxC(maxP.X, std::clamp(maxP.Y, 0.0, 1.0));

    if (debugLevel != 0) {
        const double halfW = mpp * (bitmapSize.x / 2);
        const double halfH = mpp * (bitmapSize.y / 2);
        std::cout << "ZuzFile::FindTilesEx center MM: x = " << center.x << "; y = " << center.y
                  << "; size(pix): x = " << bitmapSize.x << "; y = " << bitmapSize.y << "; angle(rad): " << rotationRad
                  << "; scale factor: " << scaleFactor << std::endl;
        std::cout << "level : " << level << std::endl;
        std::cout << "leftMM = " << center.x - halfW << std::endl;
        std::cout << "leftlon = " << WebMercator::XToLon(center.x - halfW) << std::endl;
        std::cout << "rightMM = " << center.x + halfW << std::endl;
        std::cout << "rightlon = " << WebMercator::XToLon(center.x + halfW) << std::endl;
        std::cout << "topMM = " << center.y + halfH << std::endl;
        std::cout << "toplat = " << WebMercator::YToLat(center.y + halfH) << std::endl;
        std::cout << "bottomMM = " << center.y - halfH << std::endl;
        std::cout << "bottomlat = " << WebMercator::YToLat(center.y - halfH) << std::endl;
        std::cout << "ZuzFile::FindTilesEx To Dest 00: " << p00.ToString() << "; 10: " << p10.ToString()
                  << "; 01: " << p01.ToString() << "; 11: " << p11.ToString() << std::endl;
        std::cout << "ZuzFile::FindTilesEx before MIN: " << minP.ToString() << "; MAX: " << maxP.ToString()
                  << std::endl;
        std::cout << "ZuzFile::FindTilesEx after MIN: " << minC.ToString() << "; MAX: " << maxC.ToString()
                  << std::endl;
    }

    // Columns are worked out in doubles and kept within a world width either
    // side before they become ints.
    const double n = std::ldexp(1.0, level);
    // Clamping before the cast matters: converting a double beyond the int range, or an infinite
    // one, to int is undefined.
    auto column = [n](double v) { return static_cast<int>(std::clamp(v, -n, 2 * n - 1)); };
    TileId tl(column(std::floor(n * minC.X)), static_cast<int>(std::floor(n * minC.Y)), level);
    TileId br(column(std::ceil(n * maxC.X)), static_cast<int>(std::ceil(n * maxC.Y)), level);
    TileRange range(tl, br);
    if (debugLevel != 0)
        std::cout << "ZuzFile::FindTilesEx RANGE: " << range.ToString() << std::endl;
    return FindTilesEx(&range, layerId, out);
}

ZuzStatus ZuzFile::ReadVectorTile(TileIdPtr tile, int layerId, ZuzVectorTilePtr* out)
{
    out->reset();
    if (!tile)
        return ZuzStatus::Error("Tile outside the pyramid");
    return ReadVectorTile(tile->X(false), tile->Y(), tile->Level(), layerId, out);
}

// Returns Ok with a null tile when the tile has no node or the node lacks the layer.
ZuzStatus ZuzFile::ReadVectorTile(int x, int y, int level, int layerId, ZuzVectorTilePtr* out)
{
    out->reset();
    Int64 offset = 0;
    ZUZ_TRY(findTileIndex(kimfileHeader.TileOffset, TileId(x, y, level), &offset));
    if (offset <= 0)
        return ZuzStatus::Ok();
    const ZuzTileIndex* node = nullptr;
    ZUZ_TRY(readIndexNode(offset, &node));
    if (!node->ContainsLayer(layerId)) {
        if (node->ContainsLayer(1))
            std::cout << "we have one on layer 1" << std::endl;
        return ZuzStatus::Ok();
    }
    // The read goes through the tile cache, so tiles at the same offset share one object.
    return ReadVectorTileAt(node->TilePointer(layerId).Offset, out);
}

// On failure, *tile and *tileCoverage are left untouched and false is returned.
bool ZuzFile::TileAtLatLon(int pixelsPerMMM, double latitude, double longitude, TileId* tile, Coverage* tileCoverage)
{
    TileId found;
    if (!WebMercator::GetTileIdPPMMM(pixelsPerMMM, WebMercator::LonToX(longitude, true), WebMercator::LatToY(latitude),
                                     &found)
             .ok())
        return false;
    *tile = found;
    *tileCoverage = WebMercator::GetCoverage(found);
    return true;
}

} // namespace Quillon
