// One entry of a tile lookup: the tile's address and its data pointer.
#pragma once
#include "basemap/tile_id.h"
#include "basemap/zuz_tile_index.h"

namespace Quillon {

struct RenderTile {
    TileIdPtr ptrTileId;       // column normalised, then moved a world width across the meridian
    TilePointerStruct pointer; // the node's record for the requested layer
};

} // namespace Quillon
