// One vector tile of a view into the chart image: placed by its corners,
// earlier point items under it hidden, its background painted and its
// objects drawn in table order.
#pragma once
#include <memory>
#include <set>

#include "basemap/tile_id.h"
#include "basemap/zuz_quillon_interface.h"
#include "basemap/zuz_transform.h"
#include "basemap/zuz_types.h"
#include "graphics/g_polygonfill.h"

namespace Quillon {

class ZuzVectorTile;

// *drawn false when the file set has no tile there (the tile is skipped).
ZuzStatus ZuzFile_DrawTile(U_CHART_GENERIC_ChartInstance_VBTestChartData* inst, int displayLevel, TileId tileId,
                           BITMAP* pBitmap, ZUZ_BITMAP* zuzBitmap, std::set<int>* textIndicesAlreadyRendered,
                           bool overlapsAPreviousTile, bool* drawn);

// Sets the tile's map-metre and pixel transforms from its corners (a column
// beyond the meridian is drawn a circumference to the west or east) and gives
// the north-west and south-east corners in pixels.
ZuzStatus ZuzFile_PlaceTile(const U_CHART_GENERIC_ChartInstance_VBTestChartData* inst, const TileId& tileId,
                            const std::shared_ptr<ZuzVectorTile>& tile, KPoint* topLeftBM, KPoint* bottomRightBM);

// Hides the single-point items inside the axis-parallel box of the two corners.
void ZuzFile_RemovePointsFromRenderItems(U_CHART_GENERIC_ChartInstance_VBTestChartData* inst,
                                         const KPoint* topLeftBitmap, const KPoint* bottomRightBitmap);

// Paints the tile's square (its four corners through the pixel transform).
void ZuzFile_FillTileArea(const std::shared_ptr<ZuzVectorTile>& vectorTilePtr, COLOR color, ZUZ_BITMAP* pBitmap);

} // namespace Quillon
