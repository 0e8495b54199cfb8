// Line chains of one tile waiting to be stroked. Cased lines (a wider
// background stroke under the line) are collected while their parameters stay
// the same, so that all their background strokes lie under all their
// foreground strokes where the chains meet.
#pragma once
#include <memory>
#include <vector>

#include "basemap/zuz_pixel_clip.h"
#include "basemap/zuz_types.h"
#include "geo/u_geometry.h"
#include "graphics/g_bitmap.h"

namespace Quillon {

class ZuzVectorTile;
struct ChainStruct;

class BufferedLines {
public:
    BufferedLines() = default;

    void SetParameters(UInt32 vectorSourceIndex, bool drawForeground, COLOR foregroundColor, int foregroundThickness,
                       bool drawBackground, COLOR backgroundColor, int backgroundThickness);
    // False when no parameters are set; an index of 0xFFFFFFFF matches any.
    bool CompareParameters(UInt32 vectorSourceIndex, bool drawForeground, COLOR foregroundColor,
                           int foregroundThickness, bool drawBackground, COLOR backgroundColor,
                           int backgroundThickness) const;
    // Strokes every chain (backgrounds first), then forgets chains and parameters.
    void Render(BITMAP* pBitmap);
    // The chain's vertices as line pixels.
    ZuzStatus AddChain(const std::shared_ptr<ZuzVectorTile>& tile, const ChainStruct* chain);
    // A chain already in pixels.
    void AddChain(std::vector<POINT> points) { chains.push_back(std::move(points)); }
    // The box far chains are cut to (the target and a margin).
    void SetClipBox(const PixelBox& box) { clipBox = box; }

    bool HasChains() const { return !chains.empty(); }
    bool ParametersSet() const { return parametersSet; }

private:
    void Stroke(BITMAP* pBitmap, COLOR color, int thickness) const;

    UInt32 vectorSourceIndex = 0;
    bool drawForeground = false;
    bool drawBackground = false;
    COLOR foregroundColor = 0;
    COLOR backgroundColor = 0;
    int foregroundThickness = 0;
    int backgroundThickness = 0;
    std::vector<std::vector<POINT>> chains;
    bool parametersSet = false;
    PixelBox clipBox = PixelBox::Around(1024, 768);
};

} // namespace Quillon
