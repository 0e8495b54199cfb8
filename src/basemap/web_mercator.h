// The spherical Mercator square of the vector-tile format (VanteloMM) and the
// choice of a pyramid level from a display scale.
#pragma once
#include "basemap/tile_id.h"

namespace Quillon {

class WebMercator {
public:
    static constexpr double er = 6378137.0;
    static constexpr double ec = 40075016.68557849;
    static constexpr double halfEC = 20037508.342789244;
    static constexpr double degreesToRadians = 0.017453292519943295;
    static constexpr double radiansToDegrees = 57.29577951308232;
    static constexpr double rootPixelsPerMMM = 6.698324247878052;
    static constexpr double rootMPP = 156543.03392804097;
    static constexpr double defaultMinRatio = 0.5744;

    // Taken only inside (0.1, 8); anything else is ignored.
    static void SetMinRatio(double r);
    static double MinRatio();

    static double LonToX(double lon, bool normalise);
    static double LatToY(double lat);
    static double XToLon(double x);
    static double YToLat(double y);

    static double RootScaleFactor(double mpp) { return rootMPP / mpp; }
    // floor(log2(scaleFactor / minRatio)); may be negative. A scale that is not
    // a positive number gives kNoScaleLevel.
    static int Level(double scaleFactor);
    // Level limited to 0 .. kZuzMaxLevel: the level the lookups draw at.
    static int DisplayLevel(double scaleFactor);
    static constexpr int kNoScaleLevel = -1024;

    // The tile holding a VanteloMM point at the level of a pixels-per-2^20-metres
    // scale. A scale of 0 or less, or a point that is not a number, is refused.
    static ZuzStatus GetTileIdPPMMM(int pixelsPerMMM, double east, double north, TileId* out);
    static Coverage GetCoverage(const TileId& tile);
    static void GetCoverageRect(const TileId& tile, int* width, int* height, int* x, int* y);
};

} // namespace Quillon
