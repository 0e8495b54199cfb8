// Vector tiles and tile index nodes over arbitrary bytes: every object, ring,
// chain, vertex and hint the tables name is followed as the drawing does.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "basemap/zuz_tile_index.h"
#include "basemap/zuz_vector_tile.h"

using namespace Quillon;

namespace {

// Checks the chain's whole vertex range before converting any vertex, then stops at the first
// vertex that fails to convert.
void Chain(ZuzVectorTile* t, const ChainStruct* c, ZuzGeometryType type)
{
    if (c == nullptr || !t->ValidVertexRange(c->VertexIndex, c->Count))
        return;
    for (Int32 i = 0; i < c->Count; i++) {
        POINT p;
        if (!t->PixelAtIndex(c->VertexIndex + i, type, &p).ok())
            return;
    }
}

void Walk(ZuzVectorTile* t)
{
    // A fixed transform is set before the walk so that every pixel conversion has one.
    t->SetPixelTransform(Transform(TiePoint{KPoint(0.0, 0.0), KPoint(-3.0, 7.0)}, 0.3, 1e-3));
    for (Int32 o = 0; o < t->ObjectTableCount(); o++) {
        const VectorObjectStruct* obj = t->VectorObjectAtIndex(o);
        // The raw geometry type is cast for the chain conversions; only point, line and area types
        // are walked below.
        const ZuzGeometryType type = static_cast<ZuzGeometryType>(obj->GeometryType);
        // Only the first vertex of a point object is converted, and only after its range is
        // checked.
        if (obj->GeometryType == ZuzGeometryType_Point && t->ValidVertexRange(obj->GeometryIndex, obj->Count)) {
            POINT p;
            (void)t->PixelAtIndex(obj->GeometryIndex, &p);
        } else if (obj->GeometryType == ZuzGeometryType_Line && t->ValidChainRange(obj->GeometryIndex, obj->Count)) {
            // The object's whole chain range was checked above, so each chain index here lies
            // inside it.
            for (Int32 c = 0; c < obj->Count; c++)
                Chain(t, t->ChainStructAtIndex(obj->GeometryIndex + c), type);
        } else if (obj->GeometryType == ZuzGeometryType_Area && t->ValidRingRange(obj->GeometryIndex, obj->Count)) {
            for (Int32 r = 0; r < obj->Count; r++) {
                const RingStruct* ring = t->RingStructAtIndex(obj->GeometryIndex + r);
                // A ring whose chain range fails the check is skipped, and the walk goes on with
                // the next ring.
                if (!t->ValidChainRange(ring->ChainIndex, ring->Count))
                    continue;
                for (Int32 c = 0; c < ring->Count; c++)
                    Chain(t, t->ChainStructAtIndex(ring->ChainIndex + c), type);
            }
        }
    }
    // Each text hint's vertex is read at its offset relative to the vertex table, and the result
    // is discarded.
    for (Int32 h = 0; h < t->TextHintCount(); h++) {
        Vertex32 v;
        (void)t->VertexAtIndex(t->VertexTableOffset(), t->TextHintAtIndex(h)->VertexOffset, &v);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ZuzVectorTile tile;
    // The tile parses a copy of the bytes and is walked only when the parse succeeds.
    if (tile.Parse(std::vector<byte>(data, data + size)).ok())
        Walk(&tile);
    ZuzTileIndex node;
    // The index node is filled from the same bytes whether or not the tile parsed.
    node.Fill(ZuzBlockId_TileIndex, data, static_cast<UInt32>(size));
    // Child indexes from -1 to 4 are asked for, so an index below zero is tried.
    for (int q = -1; q <= 4; q++)
        (void)node.Child(q);
    (void)node.TilePointer(0);
    return 0;
}
