// Pixel positions computed in double before they become ints. A coarse tile
// drawn at a fine level puts its far vertices billions of pixels away; those
// are cut to a box round the target first, so no conversion leaves the int
// range and no primitive walks an enormous edge.
#pragma once
#include <vector>

#include "basemap/zuz_types.h"
#include "geo/u_geometry.h"

namespace Quillon {

struct PixelD {
    double x;
    double y;
};

// Coordinates up to this size go to the primitives unchanged.
constexpr double kPixelSafeLimit = 16777216.0; // 2^24

// The box that far geometry is cut to: the target and a margin round it.
struct PixelBox {
    double left, bottom, right, top;
    static PixelBox Around(int width, int height);
};

// Rounded half away from zero, clamped to +-kPixelSafeLimit first (NaN gives 0).
POINT RoundPixel(PixelD p);
inline bool IsFarPixel(PixelD p)
{
    return !(p.x >= -kPixelSafeLimit && p.x <= kPixelSafeLimit && p.y >= -kPixelSafeLimit && p.y <= kPixelSafeLimit);
}
// Cuts the segment to the box; false when nothing of it lies inside.
bool ClipSegment(const PixelBox& box, PixelD* a, PixelD* b);
// Cuts a closed ring to the box (the even-odd inside of the box is unchanged).
std::vector<PixelD> ClipRing(const PixelBox& box, const std::vector<PixelD>& ring);
// Splits a chain into the runs that may be stroked: near chains pass whole;
// segments with a far end are cut to the box, and the chain breaks where a
// segment has nothing inside.
void ClipChain(const PixelBox& box, const std::vector<PixelD>& chain, std::vector<std::vector<POINT>>* out);

} // namespace Quillon

namespace Quillon {

class ZuzVectorTile;

// Vertex i of a tile in pixels: *rounded as the tile's own PixelAtIndex gives
// it (the fill of insignificant bits for lines and areas when fillBits), and
// *exact unrounded whenever the point is far (IsFarPixel), so callers can cut
// far geometry in double before it is rounded.
ZuzStatus VertexPixel(ZuzVectorTile& tile, Int32 i, bool fillBits, POINT* rounded, PixelD* exact);

} // namespace Quillon
