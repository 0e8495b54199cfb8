/*
 * Computes with Web-Mercator quadtree tile addresses: wrapping columns, testing the pyramid's
 * bounds, panning with clamping, and moving between parent, child and quadrant. It also maps
 * tile-local points to root-tile pixels or to latitude and longitude. Intermediate values are
 * 64-bit, so 2^level and 2x+1 cannot overflow an int near kZuzMaxLevel. TileRange tests a tile at
 * its own level or a coarser one by shifting the range's corners down to that level.
 */
#include "basemap/tile_id.h"

#include <cmath>
#include <limits>
#include <sstream>

#include "basemap/web_mercator.h"
#include "basemap/zuz_vertex.h"

namespace Quillon {

namespace {
bool LevelInRange(int level) { return level >= 0 && level <= kZuzMaxLevel; }

// Clamps in 64 bits before narrowing, so the int cast cannot truncate while lo and hi fit an int.
int Clamp(Int64 v, Int64 lo, Int64 hi)
{
    return static_cast<int>(v < lo ? lo : (v > hi ? hi : v));
}
} // namespace

int TileId::X(bool normalise) const
{
    if (!normalise || !LevelInRange(level))
        return x;
    Int64 n = Int64(1) << level;
    // C++ % keeps the sign of x, so adding n and reducing again wraps negatives: at level 2 (n =
    // 4), x = -1 gives 3 and x = 5 gives 1.
    return static_cast<int>((n + x % n) % n);
}

bool TileId::InsidePyramid() const
{
    if (!LevelInRange(level))
        return false;
    Int64 n = Int64(1) << level;
    return x >= 0 && x < n && y >= 0 && y < n;
}

static TileId Panned(int level, Int64 x, Int64 y)
{
    // At an invalid level the pyramid is treated as a single cell, so every pan lands on (0, 0).
    Int64 last = LevelInRange(level) ? (Int64(1) << level) - 1 : 0;
    return TileId(Clamp(x, 0, last), Clamp(y, 0, last), level);
}

TileId TileId::PanEast(int n) const { return Panned(level, Int64(x) + n, y); }
TileId TileId::PanWest(int n) const { return Panned(level, Int64(x) - n, y); }
TileId TileId::PanSouth(int n) const { return Panned(level, x, Int64(y) + n); }
TileId TileId::PanNorth(int n) const { return Panned(level, x, Int64(y) - n); }

TileId TileId::Child(Quadrant q) const
{
    // (3, 5) at level 4 with quadrant 3 gives (7, 11) at level 5.
    return TileId(static_cast<int>(2 * Int64(x) + (q & 1)), static_cast<int>(2 * Int64(y) + ((q >> 1) & 1)),
                  level + 1);
}

ZuzStatus TileId::Parent(TileId* out) const
{
    if (level <= 0)
        return ZuzStatus::Error("This tile has no parent");
    *out = TileId(x >> 1, y >> 1, level - 1);
    return ZuzStatus::Ok();
}

ZuzStatus TileId::GetQuadrant(Quadrant* out) const
{
    if (level <= 0)
        return ZuzStatus::Error("Cannot find quadrant of root tile");
    // Only an address inside the pyramid names one of the four children.
    if (!InsidePyramid())
        return ZuzStatus::Error("Tile outside the pyramid");
    // Shifting by level - 1 leaves the top bit: at level 3, x = 5 and y = 2 give 1 + 2 * 0, which
    // is quadrant 1.
    int s = level - 1;
    *out = (x >> s) + 2 * (y >> s);
    return ZuzStatus::Ok();
}

ZuzStatus TileId::RelativeTileId(int n, TileIdPtr* out) const
{
    if (n > level || n < 0)
        return ZuzStatus::Error("Invalid level adjustment");
    // The mask keeps the low rel bits: (13, 22) at level 5 with n = 2 gives (5, 6) at level 3.
    int rel = level - n;
    // At rel 62 and above the shift would overflow, so the mask keeps every bit.
    Int64 m = rel >= 62 ? std::numeric_limits<Int64>::max() : (Int64(1) << rel) - 1;
    *out = std::make_shared<TileId>(static_cast<int>(x & m), static_cast<int>(y & m), rel);
    return ZuzStatus::Ok();
}

void TileId::ToRootTile(const Vertex32& v, double* rootX, double* rootY, UInt32 tileSize) const
{
    const double k = 2.3283064370807974e-10;
    // n is 2^level; the tile's origin in pixels plus the vertex's scaled offset, divided by n,
    // gives the point in root-tile pixels.
    double n = std::ldexp(1.0, level);
    *rootX = (double(tileSize) * x + v.X * double(tileSize) * k) / n;
    *rootY = (double(tileSize) * y + v.Y * double(tileSize) * k) / n;
}

void TileId::GetLocation(double px, double py, double* latitude, double* longitude, UInt32 tileSize) const
{
    // y grows southward, hence 0.5 minus the fraction; the centre of the root tile maps to
    // Mercator (0, 0).
    double n = std::ldexp(1.0, level);
    *longitude = WebMercator::XToLon(((px / tileSize + x) / n - 0.5) * WebMercator::ec);
    *latitude = WebMercator::YToLat((0.5 - (py / tileSize + y) / n) * WebMercator::ec);
}

std::string TileId::ToString() const
{
    std::ostringstream s;
    s << "(" << x << ", " << y << ") [" << level << "]";
    return s.str();
}

bool TileRange::Includes(const TileId* t) const
{
    int a = TL.Level();
    int b = t->Level();
    // Tiles finer than the range, tiles at a negative level and ranges at an invalid level never
    // count as included.
    if (b > a || b < 0 || !LevelInRange(a))
        return false;
    if (b == a) {
        // Columns are compared after normalising so wrapped addresses match; rows are not wrapped.
        int tx = t->X(true);
        return tx >= TL.X(true) && tx <= BR.X(true) && t->Y() >= TL.Y() && t->Y() <= BR.Y();
    }
    // For a range at level 5 from (8, 8) to (15, 15), a tile (2, 2) at level 3 has s = 2, giving
    // bounds 2..3, so it is included.
    int s = a - b;
    int tx = t->X(true);
    return tx >= (TL.X(true) >> s) && tx <= (BR.X(true) >> s) && t->Y() >= (TL.Y() >> s) && t->Y() <= (BR.Y() >> s);
}

std::string TileRange::ToString() const { return "(" + TL.ToString() + " .. " + BR.ToString() + ")"; }

// NaN bounds stand for no coverage yet, since every comparison with NaN is false.
Coverage::Coverage()
    : minX(std::numeric_limits<double>::quiet_NaN()),
      maxX(std::numeric_limits<double>::quiet_NaN()),
      minY(std::numeric_limits<double>::quiet_NaN()),
      maxY(std::numeric_limits<double>::quiet_NaN())
{
}

} // namespace Quillon
