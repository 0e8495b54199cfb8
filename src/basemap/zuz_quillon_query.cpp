// The base-map point query: which tiles to search round a position, and the
// items found stored in the instance record.
#include "basemap/zuz_quillon_query.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

#include "basemap/tile_id.h"
#include "basemap/web_mercator.h"
#include "basemap/zuz_file.h"
#include "basemap/zuz_tile_index.h"
#include "basemap/zuz_util.h"
#include "basemap/zuz_util_query.h"

using namespace Quillon;

namespace {

// The tiles sharing the first tile corner inside the circle, north row first
// and west to east; the tile alone when no corner is inside.
std::vector<TileId> TilesToSearch(const TileId& t, const Coverage& c, double x, double y, double r)
{
    // Corners are tried in the order MinX/MaxY, MaxX/MinY, MaxX/MaxY, MinX/MinY, and only the
    // first one inside the circle picks the block of four tiles. A circle wide enough to hold
    // several corners still gets just those four. MinX/MaxY goes with the north and west
    // neighbours, MaxX/MinY with the south and east ones.
    if (pointInCircle(c.MinX(), c.MaxY(), x, y, r))
        return {t.PanNorth(1).PanWest(1), t.PanNorth(1), t.PanWest(1), t};
    if (pointInCircle(c.MaxX(), c.MinY(), x, y, r))
        return {t, t.PanEast(1), t.PanSouth(1), t.PanSouth(1).PanEast(1)};
    if (pointInCircle(c.MaxX(), c.MaxY(), x, y, r))
        return {t.PanNorth(1), t.PanNorth(1).PanEast(1), t, t.PanEast(1)};
    if (pointInCircle(c.MinX(), c.MinY(), x, y, r))
        return {t.PanWest(1), t, t.PanSouth(1).PanWest(1), t.PanSouth(1)};
    // No corner lies inside the circle, so the circle stays within this tile and no neighbour is
    // searched.
    return {t};
}

ZuzStatus Search(ZuzFile* file, const TileId& tile, const Coverage& coverage, double x, double y, double r,
                 std::vector<VanteloQueryItem>* result)
{
    std::vector<TileId> tiles = TilesToSearch(tile, coverage, x, y, r);
    if (file->debugLevel > 0)
        std::cout << "ZuzFile_ChartInfo queryTiles.size = " << tiles.size() << std::endl;
    // delta starts at the squared radius. It and parentSearched are passed by pointer to every
    // QueryTileVector call, so each tile sees what the tiles before it left there, and the order
    // of the tile list matters. Every tile is queried at the level of the centre tile.
    double delta = r * r;
    bool parentSearched = false;
    TileIdPtr pParent;
    for (const TileId& t : tiles)
        ZUZ_TRY(file->QueryTileVector(*result, x, y, r, &delta, &parentSearched, pParent, t, tile.Level(), 0));
    return ZuzStatus::Ok();
}

// Stores the items after those of an earlier query the caller kept; NULL-safe
// for a failed allocation (the items are then dropped).
bool Store(U_CHART_GENERIC_ChartInstance_VBTestChartData* inst, const std::vector<VanteloQueryItem>& items)
{
    void* grown = std::realloc(inst->queryItems, (items.size() + 1) * sizeof(VanteloQueryItem));
    if (grown == nullptr)
        return false;
    inst->queryItems = static_cast<VanteloQueryItem*>(grown);
    std::memcpy(inst->queryItems, items.data(), items.size() * sizeof(VanteloQueryItem));
    inst->nQueryItemCount = static_cast<U32>(items.size());
    return true;
}

// Used for result lists that never reach the instance record. Each item's owned strings and
// attributes are released through cleanQueryItem before the vector is cleared.
void Discard(std::vector<VanteloQueryItem>* items)
{
    for (const VanteloQueryItem& i : *items)
        cleanQueryItem(i);
    items->clear();
}

} // namespace

void ZuzFile_ChartInfo(U_CHART_GENERIC_ChartInstance_VBTestChartData* inst, double dLatitude, double dLongitude,
                       int iRadiusInPixel)
{
    // The scale is a divisor below. A missing instance, a missing handle or a scale of 0 or less
    // returns without touching the stored items.
    if (inst == nullptr || inst->zuzFile == nullptr || inst->nPixelsPerMMM <= 0)
        return;
    ZuzFile* file = static_cast<ZuzFile*>(inst->zuzFile);
    const bool trace = file->debugLevel > 0;
    // Pixel radius to map units. Example: 10 pixels at a scale of 2000 gives 10 × 1,000,000 / 2000
    // = 5000.
    const double r = iRadiusInPixel * 1000000.0 / inst->nPixelsPerMMM;
    if (trace) {
        std::cout << "ZuzFile_ChartInfo ENTER: Latitude = " << dLatitude << "; Longitude = " << dLongitude
                  << "; RadiusInPixel = " << iRadiusInPixel << std::endl;
        std::cout << "ZuzFile_ChartInfo inst->nPixelsPerMMM = " << inst->nPixelsPerMMM << "; radius(M) = " << r
                  << std::endl;
    }
    const double x = WebMercator::LonToX(dLongitude, true);
    const double y = WebMercator::LatToY(dLatitude);
    TileId tile;
    Coverage coverage;
    // No tile is found for this position and scale, so it returns with the stored items unchanged.
    if (!file->TileAtLatLon(inst->nPixelsPerMMM, dLatitude, dLongitude, &tile, &coverage))
        return;
    if (trace)
        std::cout << "ZuzFile_ChartInfo QUERY tile: " << tile.ToString() << std::endl;

    std::vector<VanteloQueryItem> result;
    ZuzStatus s = Search(file, tile, coverage, x, y, r, &result);
    if (!s.ok()) {
        // A failed read spoils the whole answer; the earlier items stay.
        if (trace)
            std::cout << "ZuzFile_ChartInfo failed: " << s.what() << std::endl;
        Discard(&result);
        return;
    }
    // An empty result stores nothing, so nQueryItemCount still shows what was stored before.
    if (!result.empty()) {
        if (!Store(inst, result)) {
            Discard(&result);
            return;
        }
        if (trace)
            std::cout << "ZuzFile_ChartInfo FINISH inst->nQueryItemCount = " << inst->nQueryItemCount << std::endl;
    }
    // Only when tracing and nothing is stored, a single synthetic item reports the tile and
    // whether its index loads. A traced query then comes back empty only when an allocation fails.
    if (trace && inst->nQueryItemCount == 0) {
        ZuzTileIndexPtr index;
        // hasData needs both a successful read and a non-NULL index.
        const bool hasData = file->getTileIndex(std::make_shared<TileId>(tile), &index).ok() && index != nullptr;
        VanteloQueryItem item = {};
        emptyQueryItem(&item);
        item.resultType = Util::stringToChar("Debug Info");
        item.latitude = dLatitude;
        item.longitude = dLongitude;
        // If this allocation fails, the item is still stored, with no attributes and a count of 0.
        item.attributes = static_cast<VanteloQueryItemAttribute*>(std::malloc(sizeof(VanteloQueryItemAttribute)));
        if (item.attributes != nullptr) {
            item.attributes[0] = Util_Query::attribute(
                "Tile", tile.ToString() + (hasData ? "; Vector data FOUND." : "; Vector data NOT FOUND."));
            item.nAttributeCount = 1;
        }
        std::vector<VanteloQueryItem> one = {item};
        if (!Store(inst, one))
            Discard(&one);
    }
}
