// Addresses in the Web-Mercator quadtree: one tile, an inclusive rectangle of
// tiles at one level, and a tile's extent in VanteloMM.
#pragma once
#include <memory>
#include <string>

#include "basemap/zuz_types.h"

namespace Quillon {

struct Vertex32;

// The four children of a tile: bit 0 is the east half, bit 1 the south half.
typedef int Quadrant;
constexpr Quadrant ZuzQuandrant_TopLeft = 0;
constexpr Quadrant ZuzQuandrant_TopRight = 1;
constexpr Quadrant ZuzQuandrant_BottomLeft = 2;
constexpr Quadrant ZuzQuandrant_BottomRight = 3;

// The finest level the lookups use: 2^30 columns still fit an int, and one
// world width either side of them too.
constexpr int kZuzMaxLevel = 30;

class TileId;
typedef std::shared_ptr<TileId> TileIdPtr;

class TileId {
public:
    TileId() = default;
    TileId(int x, int y, int level) : x(x), y(y), level(level) {}
    static TileId Root() { return TileId(0, 0, 0); }

    // The column; normalised, taken modulo 2^level into 0 .. 2^level - 1.
    int X(bool normalise) const;
    void SetX(int newX) { x = newX; }
    int Y() const { return y; }
    int Level() const { return level; }
    bool IsRoot() const { return level == 0; }
    // Column and row inside 0 .. 2^level - 1 at a level of 0 .. kZuzMaxLevel.
    bool InsidePyramid() const;

    // Moves at the same level; the result is clamped into the pyramid, never wrapped.
    TileId PanEast(int n) const;
    TileId PanWest(int n) const;
    TileId PanSouth(int n) const;
    TileId PanNorth(int n) const;

    TileId Child(Quadrant q) const;
    ZuzStatus Parent(TileId* out) const;
    // The child of the root on the way to this tile.
    ZuzStatus GetQuadrant(Quadrant* out) const;
    // The same tile addressed below its ancestor n levels up.
    ZuzStatus RelativeTileId(int n, TileIdPtr* out) const;

    bool operator==(const TileId& o) const { return x == o.x && y == o.y && level == o.level; }
    bool operator!=(const TileId& o) const { return !(*this == o); }

    // A tile-local vertex in pixels of the root tile drawn tileSize pixels wide.
    void ToRootTile(const Vertex32& v, double* rootX, double* rootY, UInt32 tileSize) const;
    // Latitude and longitude of pixel (px, py) of this tile, py from its north edge.
    void GetLocation(double px, double py, double* latitude, double* longitude, UInt32 tileSize) const;

    // "(x, y) [level]"
    std::string ToString() const;

private:
    int x = 0;
    int y = 0;
    int level = 0;
};

class TileRange {
public:
    TileRange() = default;
    TileRange(const TileId& TL, const TileId& BR) : TL(TL), BR(BR) {}

    // Whether t, at the range's level or a coarser one, overlaps the range.
    bool Includes(const TileId* t) const;
    // "(TL .. BR)"
    std::string ToString() const;

    TileId TL;
    TileId BR;
};

class Coverage {
public:
    Coverage();
    Coverage(double minX, double minY, double maxX, double maxY)
        : minX(minX), maxX(maxX), minY(minY), maxY(maxY)
    {
    }
    double MinX() const { return minX; }
    double MaxX() const { return maxX; }
    double MinY() const { return minY; }
    double MaxY() const { return maxY; }

private:
    double minX;
    double maxX;
    double minY;
    double maxY;
};

} // namespace Quillon
