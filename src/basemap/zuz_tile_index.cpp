/*
 * Fills one quadtree node from a block: an inner-node block begins with four 64-bit child offsets,
 * and the records after them (or all of a leaf block's data) map layer ids to tile pointers.
 */
#include "basemap/zuz_tile_index.h"

#include <cstring>

#include "basemap/zuz_block.h"

namespace Quillon {

ZuzStatus ZuzTileIndex::Read(int fd)
{
    ZuzBlock block;
    ZUZ_TRY(block.Read(fd));
    // The block's data is copied into the node, which keeps no reference to the block.
    Fill(block.ID(), block.Data(), block.DataSize());
    return ZuzStatus::Ok();
}

ZuzStatus ZuzTileIndex::ReadAt(int fd, Int64 pos, Int64 fileSize, ZuzBlockScratch* scratch)
{
    ZuzBlock block;
    ZUZ_TRY(block.ReadAt(fd, pos, fileSize, scratch));
    Fill(block.ID(), block.Data(), block.DataSize());
    return ZuzStatus::Ok();
}

void ZuzTileIndex::Fill(UInt16 blockId, const byte* data, UInt32 dataSize)
{
    UInt32 start = 0;
    // Only inner-node blocks carry child offsets; other kinds start their records at byte 0.
    if (blockId == ZuzBlockId_TileIndex) {
        // A node block too short for its child offsets has no children.
        if (dataSize >= sizeof children)
            std::memcpy(children, data, sizeof children);
        // Set even when the block is too short, which then leaves no room for a record and the
        // loop below does nothing.
        start = sizeof children;
    }
    for (UInt32 at = start; at + sizeof(TilePointerStruct) <= dataSize; at += sizeof(TilePointerStruct)) {
        TilePointerStruct record;
        std::memcpy(&record, data + at, sizeof record);
        // A record with no positive offset points at no data and is left out, so ContainsLayer is
        // false for it.
        if (record.Offset <= 0)
            continue;
        // A later record for the same layer replaces an earlier one.
        tiles[record.LayerId] = record;
    }
}

Int64 ZuzTileIndex::Child(int quadrant) const
{
    if (quadrant < 0 || quadrant > 3)
        return 0;
    return children[quadrant];
}

bool ZuzTileIndex::IsLeaf() const
{
    return children[0] == 0 && children[1] == 0 && children[2] == 0 && children[3] == 0;
}

TilePointerStruct ZuzTileIndex::TilePointer(int layerId) const
{
    auto it = tiles.find(layerId);
    return it == tiles.end() ? TilePointerStruct() : it->second;
}

} // namespace Quillon
