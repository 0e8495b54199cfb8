// One node of the tile index quadtree: the offsets of its four children and,
// per layer, where the tile's data lie.
#pragma once
#include <map>
#include <memory>

#include "basemap/zuz_types.h"

namespace Quillon {

struct ZuzBlockScratch;

#pragma pack(push, 1)
struct TilePointerStruct {
    Int32 LayerId = 0;
    UInt32 Flags = 0;
    Int64 Offset = 0;
};
#pragma pack(pop)
static_assert(sizeof(TilePointerStruct) == 16, "tile pointer record is 16 bytes on disk");

class ZuzTileIndex {
public:
    ZuzTileIndex() = default;

    // Reads the block at the current position of fd and fills the node from it.
    ZuzStatus Read(int fd);
    // The same for the block at pos of fd (ZuzBlock::ReadAt).
    ZuzStatus ReadAt(int fd, Int64 pos, Int64 fileSize, ZuzBlockScratch* scratch);
    // Fills the node from a block's kind and data. A trailing part shorter than
    // a record is ignored.
    void Fill(UInt16 blockId, const byte* data, UInt32 dataSize);

    // The child offset of a quadrant; 0 for a quadrant outside 0 .. 3.
    Int64 Child(int quadrant) const;
    bool IsLeaf() const;
    bool ContainsLayer(int layerId) const { return tiles.count(layerId) != 0; }
    // The layer's record; an empty record when the node lacks it.
    TilePointerStruct TilePointer(int layerId) const;

    Int64 children[4] = {0, 0, 0, 0};
    std::map<Int32, TilePointerStruct> tiles;
};

typedef std::shared_ptr<ZuzTileIndex> ZuzTileIndexPtr;

} // namespace Quillon
