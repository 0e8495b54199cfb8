// Tile-local vertices: x east and y south from the tile's north-west corner,
// the largest value of an encoding being the far edge.
#pragma once
#include <string>

#include "basemap/tile_id.h"
#include "basemap/zuz_types.h"

namespace Quillon {

enum ZuzVertexEncoding : byte {
    ZuzVertexEncoding_U8 = 0,
    ZuzVertexEncoding_U16 = 1,
    ZuzVertexEncoding_U32 = 2,
};

struct Vertex32 {
    UInt32 X = 0;
    UInt32 Y = 0;
};

struct Vertex16 {
    UInt16 X = 0;
    UInt16 Y = 0;
};

struct Vertex8 {
    byte X = 0;
    byte Y = 0;
};

class Vertex {
public:
    // Widens an 8- or 16-bit vertex by repeating its bits (255 -> 4294967295).
    static Vertex32 ToVertex32(Vertex32 v, ZuzVertexEncoding encoding);
    static Quadrant Vertex32Quadrant(Vertex32 v);
    // "V32(x, y)"
    static std::string ToString(Vertex32 v);
    // "V32(0xXXXXXXXX, 0xYYYYYYYY)"
    static std::string ToStringHex(Vertex32 v);
};

class Vertex32Range {
public:
    Vertex32Range() = default;
    Vertex32Range(Vertex32 topLeft, Vertex32 bottomRight) : TopLeft(topLeft), BottomRight(bottomRight) {}

    // The child-tile positions a vertex stored at the encoding can stand for;
    // an encoding other than 0, 1, 2 is "Unrecognized vertex encoding".
    static ZuzStatus ChildCoverage(Vertex32 v, ZuzVertexEncoding encoding, Vertex32Range* out);
    bool Contains(Vertex32 v) const;
    std::string ToStringHex() const;

    Vertex32 TopLeft;
    Vertex32 BottomRight;
};

} // namespace Quillon
