/*
 * Converts between degrees and spherical Mercator metres on a square of side ec centred on the
 * origin, and turns a display scale into a tile pyramid level and a tile into its square. Level
 * divides the scale factor by a process-wide minimum ratio, which SetMinRatio may change, and
 * takes floor(log2); DisplayLevel clamps that result to 0..kZuzMaxLevel. GetTileIdPPMMM and
 * GetCoverage both use a tile side of ec / 2^level. Columns count east from -halfEC and rows count
 * south from +halfEC.
 */
#include "basemap/web_mercator.h"

#include <climits>
#include <cmath>

namespace Quillon {

namespace {
// Shared by every caller of Level and changed only through SetMinRatio's range check.
double minRatio = WebMercator::defaultMinRatio;

// A double that may lie far outside the int range (a point off the world, a
// huge scale) becomes the nearest int instead of undefined behaviour.
int ClampToInt(double v)
{
    if (v <= static_cast<double>(INT_MIN))
        return INT_MIN;
    if (v >= static_cast<double>(INT_MAX))
        return INT_MAX;
    // Inside the int range the cast truncates toward zero, so -0.5 gives 0.
    return static_cast<int>(v);
}
} // namespace

void WebMercator::SetMinRatio(double r)
{
    if (r > 0.1 && r < 8)
        minRatio = r;
}

double WebMercator::MinRatio() { return minRatio; }

double WebMercator::LonToX(double lon, bool normalise)
{
    double a = std::fmod(lon, 360.0);
    if (normalise) {
        if (a > 180)
            a -= 360;
        else if (a < -180)
            a += 360;
    }
    // Degrees times metres per degree at the equator (ec / 360); without normalise, values such as
    // 270 keep their sign and size.
    return a * 111319.49079327357;
}

double WebMercator::LatToY(double lat)
{
    // The spherical Mercator formula y = er * ln(tan(pi/4 + lat/2)), with the degree-to-radian
    // factor halved into one constant.
    return std::log(std::tan(0.7853981633974483 + lat * 0.008726646259971648)) * 6378137.0;
}

double WebMercator::XToLon(double x)
{
    // Scaled back to degrees, then folded into -180..180 in the same way as LonToX with normalise.
    double a = std::fmod(x * 8.983152841195214e-06, 360.0);
    if (a > 180)
        a -= 360;
    else if (a < -180)
        a += 360;
    return a;
}

double WebMercator::YToLat(double y)
{
    return (2.0 * std::atan(std::exp(y * 1.567855942887398e-07)) - M_PI / 2) * 57.29577951308232;
}

int WebMercator::Level(double scaleFactor)
{
    // Zero, negative, NaN and infinite scales give kNoScaleLevel. Example: with the default ratio,
    // 4.6 gives 4.6 / 0.5744 ≈ 8.01 and log2 ≈ 3.001, so level 3. A scale of 0.3 gives ≈ 0.52 and
    // level -1, which DisplayLevel raises to 0.
    if (!(scaleFactor > 0) || std::isinf(scaleFactor))
        return kNoScaleLevel;
    // log2 of a positive finite double lies within about +-1100.
    return static_cast<int>(std::floor(std::log2(scaleFactor / minRatio)));
}

int WebMercator::DisplayLevel(double scaleFactor)
{
    int level = Level(scaleFactor);
    if (level < 0)
        return 0;
    return level > kZuzMaxLevel ? kZuzMaxLevel : level;
}

ZuzStatus WebMercator::GetTileIdPPMMM(int pixelsPerMMM, double east, double north, TileId* out)
{
    if (pixelsPerMMM <= 0)
        return ZuzStatus::Error("bad scale");
    if (!std::isfinite(east) || !std::isfinite(north))
        return ZuzStatus::Error("position outside the map");
    // Multiplying by this constant matches dividing by rootPixelsPerMMM, giving the scale relative
    // to the root level.
    int level = DisplayLevel(pixelsPerMMM * 0.1492910708699699);
    // Example at level 1 (side halfEC): the point (0, 0) gives column (0 + halfEC) / halfEC = 1
    // and row (halfEC - 0) / halfEC = 1.
    double size = ec / std::ldexp(1.0, level);
    *out = TileId(ClampToInt((east + halfEC) / size), ClampToInt((halfEC - north) / size), level);
    return ZuzStatus::Ok();
}

Coverage WebMercator::GetCoverage(const TileId& tile)
{
    double size = ec / std::ldexp(1.0, tile.Level());
    // The reverse of GetTileIdPPMMM: the tile's west and top edges in metres, with the square
    // running size east and size south from there.
    double minX = size * tile.X(true) - halfEC;
    double maxY = halfEC - size * tile.Y();
    return Coverage(minX, maxY - size, minX + size, maxY);
}

void WebMercator::GetCoverageRect(const TileId& tile, int* width, int* height, int* x, int* y)
{
    Coverage c = GetCoverage(tile);
    *width = ClampToInt(c.MaxX() - c.MinX());
    *x = ClampToInt(c.MinX());
    *height = ClampToInt(c.MaxY() - c.MinY());
    *y = ClampToInt(c.MinY());
}

} // namespace Quillon
