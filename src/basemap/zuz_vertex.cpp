/*
 * Helpers for tile-local 32-bit vertices. They widen 8- and 16-bit coordinates to the full 32-bit
 * range, take a quadrant from the top bits, format vertices as text, and give the range of
 * child-tile coordinates that a parent vertex may stand for.
 */
#include "basemap/zuz_vertex.h"

#include <cstdio>

namespace Quillon {

Vertex32 Vertex::ToVertex32(Vertex32 v, ZuzVertexEncoding encoding)
{
    switch (encoding) {
    case ZuzVertexEncoding_U8:
        // Multiplying repeats the byte in all four bytes: 0xAB becomes 0xABABABAB and 0xFF becomes
        // 0xFFFFFFFF, so the far edge stays the far edge. Inputs must not exceed the encoding's
        // maximum, or the copies overlap.
        return Vertex32{v.X * 0x01010101u, v.Y * 0x01010101u};
    case ZuzVertexEncoding_U16:
        return Vertex32{v.X * 0x00010001u, v.Y * 0x00010001u};
    default:
        return v;
    }
}

// The top bit of x adds 1 and the top bit of y adds 2, giving a value from 0 to 3.
Quadrant Vertex::Vertex32Quadrant(Vertex32 v) { return static_cast<Quadrant>((v.X >> 31) + 2 * (v.Y >> 31)); }

std::string Vertex::ToString(Vertex32 v)
{
    return "V32(" + std::to_string(v.X) + ", " + std::to_string(v.Y) + ")";
}

std::string Vertex::ToStringHex(Vertex32 v)
{
    char text[40];
    std::snprintf(text, sizeof text, "V32(0x%08X, 0x%08X)", static_cast<unsigned>(v.X), static_cast<unsigned>(v.Y));
    return text;
}

ZuzStatus Vertex32Range::ChildCoverage(Vertex32 v, ZuzVertexEncoding encoding, Vertex32Range* out)
{
    // Doubling the coordinate drops its top bit, which only picks the child. For U8, only the top
    // byte of each coordinate matters: 0xABABABAB shifts to 0x57575756, is masked to 0x56000000,
    // and spreads to 0x57FFFFFF.
    UInt32 a = v.X << 1;
    UInt32 b = v.Y << 1;
    UInt32 keep;
    switch (encoding) {
    case ZuzVertexEncoding_U8:
        keep = 0xFE000000u;
        break;
    case ZuzVertexEncoding_U16:
        keep = 0xFFFE0000u;
        break;
    case ZuzVertexEncoding_U32:
        keep = 0xFFFFFFFEu;
        break;
    default:
        return ZuzStatus::Error("Unrecognized vertex encoding");
    }
    // The bits below the encoding's resolution may be anything in the child.
    Vertex32 topLeft{encoding == ZuzVertexEncoding_U32 ? a : (a & keep), encoding == ZuzVertexEncoding_U32 ? b : (b & keep)};
    UInt32 spread = ~keep;
    *out = Vertex32Range(topLeft, Vertex32{topLeft.X | spread, topLeft.Y | spread});
    return ZuzStatus::Ok();
}

bool Vertex32Range::Contains(Vertex32 v) const
{
    // Both corners are inclusive.
    return TopLeft.X <= v.X && v.X <= BottomRight.X && TopLeft.Y <= v.Y && v.Y <= BottomRight.Y;
}

std::string Vertex32Range::ToStringHex() const
{
    return "(" + Vertex::ToStringHex(TopLeft) + ".." + Vertex::ToStringHex(BottomRight) + ")";
}

} // namespace Quillon
