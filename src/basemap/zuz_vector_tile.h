// A vector tile: the objects of one tile and layer, their rings and chains, the
// vertices in the tile's own encoding and the area-label hints. The tables are
// checked against the block when it is read and every index again when used.
#pragma once
#include <map>
#include <memory>
#include <vector>

#include "basemap/zuz_block.h"
#include "basemap/zuz_transform.h"
#include "basemap/zuz_types.h"
#include "basemap/zuz_vertex.h"
#include "geo/u_geometry.h"

namespace Quillon {

enum ZuzGeometryType : byte {
    ZuzGeometryType_None = 0,
    ZuzGeometryType_Point = 1,
    ZuzGeometryType_Line = 2,
    ZuzGeometryType_Area = 3,
    ZuzGeometryType_Point63 = 17,
    ZuzGeometryType_Line63 = 18,
    ZuzGeometryType_Area63 = 19,
    ZuzGeometryType_FullTile = 32,
    ZuzGeometryType_Virtual = 128,
    ZuzGeometryType_VirtualPoint = 129,
    ZuzGeometryType_VirtualLine = 130,
    ZuzGeometryType_VirtualArea = 131,
    ZuzGeometryType_VirtualPoint63 = 145,
    ZuzGeometryType_VirtualLine63 = 146,
    ZuzGeometryType_VirtualArea63 = 147,
};

enum ZuzChainFlags : byte {
    ZuzChainFlags_None = 0,
    ZuzChainFlags_Masked = 1, // an artificial edge (a tile cut): filled, not outlined
};

#pragma pack(push, 1)
struct VectorTileHeader {
    byte HeaderSize;
    byte VertexEncoding;
    byte InsignificantBits;
    byte Reserved;
    Int32 ObjectTableOffset;
    Int32 RingTableOffset;
    Int32 ChainTableOffset;
    Int32 VertexTableOffset;
    Int32 TextHintTableOffset;
    Int32 EndOfTablesOffset;
};

struct VectorObjectStruct {
    Int32 FeatureId;
    Int32 GeometryIndex; // first vertex, chain or ring
    UInt16 Count;        // vertices, chains or rings
    byte RenderHints;
    byte GeometryType;

    int MinLevel() const { return RenderHints & 0x1F; }
    bool NoRenderOverrides() const { return (RenderHints & 0x20) != 0; }
    bool HideLabel() const { return (RenderHints & 0x40) != 0; }
};

struct RingStruct {
    Int32 Count; // chains
    Int32 ChainIndex;
};

struct ChainStruct {
    Int32 Count; // vertices
    byte Reserved;
    byte Flags;
    byte Padding[2];
    Int32 VertexIndex;

    bool Masked() const { return (Flags & ZuzChainFlags_Masked) != 0; }
};

struct TextHintStruct {
    Int32 FeatureId;
    Int32 VertexOffset;
};
#pragma pack(pop)
static_assert(sizeof(VectorTileHeader) == 28, "vector tile header is 28 bytes");
static_assert(sizeof(VectorObjectStruct) == 12, "object record is 12 bytes");
static_assert(sizeof(RingStruct) == 8, "ring record is 8 bytes");
static_assert(sizeof(ChainStruct) == 12, "chain record is 12 bytes");
static_assert(sizeof(TextHintStruct) == 8, "text hint record is 8 bytes");

// Pixels further out than this are clamped before rounding: a coarse tile at a
// fine scale maps far beyond the bitmap, and beyond an int.
constexpr double kZuzPixelLimit = 268435456.0;

class ZuzVectorTile : public ZuzBlock {
public:
    ZuzVectorTile() = default;

    // Reads the block at the current position of fd and checks its tables.
    ZuzStatus Read(int fd);
    // The same for the block at pos of fd (ZuzBlock::ReadAt).
    ZuzStatus ReadAt(int fd, Int64 pos, Int64 fileSize, ZuzBlockScratch* scratch);
    // Takes a tile's (inflated) data and checks its tables.
    ZuzStatus Parse(std::vector<byte> tileData);

    // --- tables; an index outside its table gives nullptr or false ---
    Int32 ObjectTableCount() const { return objectCount; }
    Int32 RingCount() const { return ringCount; }
    Int32 ChainCount() const { return chainCount; }
    Int32 VertexCount() const { return vertexCount; }
    Int32 TextHintCount() const { return hintCount; }
    const VectorObjectStruct* VectorObjectAtIndex(Int32 i) const;
    const RingStruct* RingStructAtIndex(Int32 i) const;
    const ChainStruct* ChainStructAtIndex(Int32 i) const;
    const TextHintStruct* TextHintAtIndex(Int32 i) const;
    // Whether first .. first + count - 1 all lie in the table.
    bool ValidRingRange(Int64 first, Int64 count) const { return InTable(first, count, ringCount); }
    bool ValidChainRange(Int64 first, Int64 count) const { return InTable(first, count, chainCount); }
    bool ValidVertexRange(Int64 first, Int64 count) const { return InTable(first, count, vertexCount); }

    ZuzVertexEncoding VertexEncoding() const { return static_cast<ZuzVertexEncoding>(TileHeader().VertexEncoding); }
    Int32 VertexTableOffset() const { return TileHeader().VertexTableOffset; }
    UInt32 MaxVertexValue() const;
    // Vertex i as stored.
    bool VertexAtIndex(Int32 i, Vertex32* out) const;
    // Vertex base + offset (a text hint's offset counts from a base of its
    // own); the sum is taken wide, so any pair from a tile is checked, never overflowed.
    bool VertexAtIndex(Int32 base, Int32 offset, Vertex32* out) const;
    // Vertex i widened to 32-bit tile coordinates.
    bool ConvertVertexAtIndexToVertex32(Int32 i, Vertex32* out) const;

    // The VertexOffset of the feature's area-label hint, -1 when none. The
    // first use prints the hints.
    Int32 TextHintIndexForFeature(Int32 featureId);

    // --- pixels ---
    void SetPixelTransform(const Transform& t) { tileCoordsToPixels = t; }
    void SetQuillonTransform(const Transform& t) { tileCoordsToQuillonMM = t; }
    const Transform& PixelTransform() const { return tileCoordsToPixels; }
    const Transform& QuillonTransform() const { return tileCoordsToQuillonMM; }
    // Vertex i as stored, mapped to pixels and rounded halves away from zero.
    ZuzStatus PixelAtIndex(Int32 i, POINT* out) const;
    // The same after filling the insignificant bits of line and area vertices;
    // a tile with fewer than 8 significant bits fails here.
    ZuzStatus PixelAtIndex(Int32 i, ZuzGeometryType type, POINT* out);
    POINT PixelAtTileCoords(const KPoint* p) const;

    int VertexSignificantBits() const { return vertexSignificantBits; }

private:
    // A block too short for the header reads as an empty one.
    const VectorTileHeader& TileHeader() const
    {
        static const VectorTileHeader none = {};
        return data.size() < sizeof(VectorTileHeader) ? none : *reinterpret_cast<const VectorTileHeader*>(data.data());
    }
    static bool InTable(Int64 first, Int64 count, Int32 size)
    {
        return first >= 0 && count >= 0 && first + count <= size;
    }
    ZuzStatus Validate();
    ZuzStatus ComputeSignificantBits();
    Vertex32 RawVertex(Int32 i) const;
    POINT ToPixel(double x, double y) const;

    Int32 objectCount = 0;
    Int32 ringCount = 0;
    Int32 chainCount = 0;
    Int32 vertexCount = 0;
    Int32 hintCount = 0;
    bool textHintsLoaded = false;
    std::map<Int32, Int32> textHintIndex;
    Transform tileCoordsToPixels;
    Transform tileCoordsToQuillonMM;
    int vertexSignificantBits = -1;
};

typedef std::shared_ptr<ZuzVectorTile> ZuzVectorTilePtr;

} // namespace Quillon
