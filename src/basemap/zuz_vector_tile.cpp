/*
 * Decodes a vector tile in place: the bytes stay in data, and every table record is reached by a
 * pointer cast at its table offset plus index times record size. Read, ReadAt and Parse all end in
 * Validate, which checks the table offsets and derives each table's count; the accessors then
 * bound every index by those counts. Vertices are stored as 8-, 16- or 32-bit pairs and mapped to
 * pixels through the pixel transform. Line and area vertices may first have their dropped low bits
 * filled, using a significant-bit count computed on first use. The text-hint map is built on the
 * first lookup.
 */
#include "basemap/zuz_vector_tile.h"

#include <cmath>
#include <cstring>
#include <iostream>

namespace Quillon {

namespace {
// Bytes per vertex, both coordinates together: U8 gives 2, U16 gives 4, and anything else 8.
int VertexWidth(byte encoding) { return encoding == ZuzVertexEncoding_U8 ? 2 : (encoding == ZuzVertexEncoding_U16 ? 4 : 8); }

bool IsLineOrArea(ZuzGeometryType t)
{
    return t == ZuzGeometryType_Line || t == ZuzGeometryType_Area || t == ZuzGeometryType_VirtualLine ||
           t == ZuzGeometryType_VirtualArea;
}

// Copies the top bits down into the dropped low bits. For a 16-bit value with 12 significant bits,
// 0xABC0 becomes 0xABCA: v >> 12 brings the top four bits down, and the 2s shift (24) adds nothing
// here. Shifts of 32 or more are skipped because they are undefined in C++.
UInt32 Fill(UInt32 v, int s)
{
    v |= s >= 32 ? 0 : v >> s;
    v |= 2 * s >= 32 ? 0 : v >> (2 * s);
    return v;
}

int RoundClamped(double v)
{
    // NaN maps to 0, and infinities are clamped like any large value, so the int cast never
    // overflows.
    if (std::isnan(v))
        return 0;
    if (v > kZuzPixelLimit)
        v = kZuzPixelLimit;
    else if (v < -kZuzPixelLimit)
        v = -kZuzPixelLimit;
    // std::round sends halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    return static_cast<int>(std::round(v));
}
} // namespace

ZuzStatus ZuzVectorTile::Read(int fd)
{
    ZUZ_TRY(ZuzBlock::Read(fd));
    return Validate();
}

ZuzStatus ZuzVectorTile::ReadAt(int fd, Int64 pos, Int64 fileSize, ZuzBlockScratch* scratch)
{
    ZUZ_TRY(ZuzBlock::ReadAt(fd, pos, fileSize, scratch));
    return Validate();
}

ZuzStatus ZuzVectorTile::Parse(std::vector<byte> tileData)
{
    // The header is rebuilt so that the parsed tile looks like a block read from a file.
    data = std::move(tileData);
    header = ZuzBlockHeader();
    header.BlockId = ZuzBlockId_VectorTile;
    header.DataSize = static_cast<Int32>(data.size());
    return Validate();
}

// The tables must follow the header in their order and end inside the data;
// an unknown vertex width makes every vertex unreadable.
ZuzStatus ZuzVectorTile::Validate()
{
    // Counts are zeroed first, so after any failure every accessor rejects every index.
    objectCount = ringCount = chainCount = vertexCount = hintCount = 0;
    if (data.size() < sizeof(VectorTileHeader)) {
        // Clearing the data makes TileHeader return the all-zero header from then on.
        data.clear();
        return ZuzStatus::Error("bad vector tile: short header");
    }
    const VectorTileHeader& h = TileHeader();
    if (h.VertexEncoding > ZuzVertexEncoding_U32)
        return ZuzStatus::Error("Unrecognized vertex encoding");
    const Int64 size = static_cast<Int64>(data.size());
    // Each table runs from its own offset to the next one. Non-decreasing offsets therefore give
    // every table a size of zero or more, and the last end must lie inside the data.
    if (h.HeaderSize < sizeof(VectorTileHeader) || h.ObjectTableOffset != h.HeaderSize ||
        h.RingTableOffset < h.ObjectTableOffset || h.ChainTableOffset < h.RingTableOffset ||
        h.VertexTableOffset < h.ChainTableOffset || h.TextHintTableOffset < h.VertexTableOffset ||
        h.EndOfTablesOffset < h.TextHintTableOffset || h.EndOfTablesOffset > size)
        return ZuzStatus::Error("bad vector tile: tables outside the block");
    // A trailing partial record is dropped by the integer division. With HeaderSize 28, a
    // RingTableOffset of 52 or 58 both give (52 - 28) / 12 = 2 objects.
    objectCount = (h.RingTableOffset - h.ObjectTableOffset) / Int32(sizeof(VectorObjectStruct));
    ringCount = (h.ChainTableOffset - h.RingTableOffset) / Int32(sizeof(RingStruct));
    chainCount = (h.VertexTableOffset - h.ChainTableOffset) / Int32(sizeof(ChainStruct));
    // With U16 encoding, 40 bytes of vertex table give 40 / 4 = 10 vertices.
    vertexCount = (h.TextHintTableOffset - h.VertexTableOffset) / VertexWidth(h.VertexEncoding);
    hintCount = (h.EndOfTablesOffset - h.TextHintTableOffset) / Int32(sizeof(TextHintStruct));
    return ZuzStatus::Ok();
}

const VectorObjectStruct* ZuzVectorTile::VectorObjectAtIndex(Int32 i) const
{
    if (i < 0 || i >= objectCount)
        return nullptr;
    // HeaderSize equals ObjectTableOffset after Validate. The pointer is into data, so it stays
    // valid only until the next Read, ReadAt or Parse.
    return reinterpret_cast<const VectorObjectStruct*>(data.data() + TileHeader().HeaderSize + 12 * size_t(i));
}

const RingStruct* ZuzVectorTile::RingStructAtIndex(Int32 i) const
{
    if (i < 0 || i >= ringCount)
        return nullptr;
    return reinterpret_cast<const RingStruct*>(data.data() + TileHeader().RingTableOffset + 8 * size_t(i));
}

const ChainStruct* ZuzVectorTile::ChainStructAtIndex(Int32 i) const
{
    if (i < 0 || i >= chainCount)
        return nullptr;
    return reinterpret_cast<const ChainStruct*>(data.data() + TileHeader().ChainTableOffset + 12 * size_t(i));
}

const TextHintStruct* ZuzVectorTile::TextHintAtIndex(Int32 i) const
{
    if (i < 0 || i >= hintCount)
        return nullptr;
    return reinterpret_cast<const TextHintStruct*>(data.data() + TileHeader().TextHintTableOffset + 8 * size_t(i));
}

UInt32 ZuzVectorTile::MaxVertexValue() const
{
    switch (VertexEncoding()) {
    case ZuzVertexEncoding_U8:
        return 255;
    case ZuzVertexEncoding_U16:
        return 65535;
    default:
        return 4294967295u;
    }
}

// No bounds check here: every caller tests i against vertexCount first. memcpy reads the possibly
// unaligned words in native byte order.
Vertex32 ZuzVectorTile::RawVertex(Int32 i) const
{
    const byte* p = data.data() + TileHeader().VertexTableOffset;
    switch (VertexEncoding()) {
    case ZuzVertexEncoding_U8:
        return Vertex32{p[2 * size_t(i)], p[2 * size_t(i) + 1]};
    case ZuzVertexEncoding_U16: {
        UInt16 v[2];
        std::memcpy(v, p + 4 * size_t(i), sizeof v);
        return Vertex32{v[0], v[1]};
    }
    default: {
        UInt32 v[2];
        std::memcpy(v, p + 8 * size_t(i), sizeof v);
        return Vertex32{v[0], v[1]};
    }
    }
}

bool ZuzVectorTile::VertexAtIndex(Int32 i, Vertex32* out) const
{
    if (i < 0 || i >= vertexCount)
        return false;
    *out = RawVertex(i);
    return true;
}

bool ZuzVectorTile::VertexAtIndex(Int32 base, Int32 offset, Vertex32* out) const
{
    const Int64 i = static_cast<Int64>(base) + offset;
    if (i < 0 || i >= vertexCount)
        return false;
    *out = RawVertex(static_cast<Int32>(i));
    return true;
}

bool ZuzVectorTile::ConvertVertexAtIndexToVertex32(Int32 i, Vertex32* out) const
{
    if (i < 0 || i >= vertexCount)
        return false;
    *out = Vertex::ToVertex32(RawVertex(i), VertexEncoding());
    return true;
}

Int32 ZuzVectorTile::TextHintIndexForFeature(Int32 featureId)
{
    if (!textHintsLoaded) {
        std::cout << "Load text hints" << std::endl;
        for (Int32 i = 0; i < hintCount; i++) {
            // Copies: the records are packed and may lie unaligned in the block.
            const TextHintStruct* hint = TextHintAtIndex(i);
            const Int32 feature = hint->FeatureId;
            const Int32 offset = hint->VertexOffset;
            // operator[] overwrites, so when two hints share a FeatureId the later one wins.
            textHintIndex[feature] = offset;
            std::cout << i << ": thi[" << feature << "] = " << offset << std::endl;
        }
        textHintsLoaded = true;
    }
    auto it = textHintIndex.find(featureId);
    return it == textHintIndex.end() ? -1 : it->second;
}

ZuzStatus ZuzVectorTile::ComputeSignificantBits()
{
    // Bits per coordinate: 8, 16 or 32. A U16 tile with 4 insignificant bits keeps 12. A U8 tile
    // fails with any insignificant bit, since fewer than 8 would remain.
    int b = VertexWidth(TileHeader().VertexEncoding) * 4;
    int k = TileHeader().InsignificantBits;
    if (k >= b)
        return ZuzStatus::Error("no significant bits");
    if (b - k < 8)
        return ZuzStatus::Error("too few significant bits");
    // The count is cached only on success; after an error it stays -1 and the next call tries
    // again.
    vertexSignificantBits = b - k;
    return ZuzStatus::Ok();
}

POINT ZuzVectorTile::ToPixel(double x, double y) const
{
    KPoint p = tileCoordsToPixels.ToDest(KPoint(x, y));
    POINT out;
    out.x = RoundClamped(p.X);
    out.y = RoundClamped(p.Y);
    return out;
}

ZuzStatus ZuzVectorTile::PixelAtIndex(Int32 i, POINT* out) const
{
    if (i < 0 || i >= vertexCount)
        return ZuzStatus::Error("vertex index outside the tile");
    Vertex32 v = RawVertex(i);
    *out = ToPixel(v.X, v.Y);
    return ZuzStatus::Ok();
}

ZuzStatus ZuzVectorTile::PixelAtIndex(Int32 i, ZuzGeometryType type, POINT* out)
{
    // The count is needed before the type is checked, so a tile failing ComputeSignificantBits
    // fails this overload for every geometry type.
    if (vertexSignificantBits == -1)
        ZUZ_TRY(ComputeSignificantBits());
    if (i < 0 || i >= vertexCount)
        return ZuzStatus::Error("vertex index outside the tile");
    Vertex32 v = RawVertex(i);
    // Only Line, Area and their Virtual forms are filled; the 63 variants and points keep their
    // stored bits.
    if (TileHeader().InsignificantBits != 0 && IsLineOrArea(type)) {
        v.X = Fill(v.X, vertexSignificantBits);
        v.Y = Fill(v.Y, vertexSignificantBits);
    }
    *out = ToPixel(v.X, v.Y);
    return ZuzStatus::Ok();
}

POINT ZuzVectorTile::PixelAtTileCoords(const KPoint* p) const { return ToPixel(p->X, p->Y); }

} // namespace Quillon
