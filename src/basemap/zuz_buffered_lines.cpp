/*
 * Collects pixel chains that share one stroke style and strokes them as a batch. A caller compares
 * the new style with CompareParameters, calls Render to flush the batch when it differs, then
 * calls SetParameters and AddChain. AddChain turns a tile chain's vertices into pixels; when any
 * vertex lies far out, it hands the chain to ClipChain with clipBox instead of storing it whole.
 */
#include "basemap/zuz_buffered_lines.h"

#include "basemap/zuz_pixel_clip.h"
#include "basemap/zuz_vector_tile.h"
#include "graphics/g_line.h"

namespace Quillon {

void BufferedLines::SetParameters(UInt32 index, bool fg, COLOR fgColor, int fgThickness, bool bg, COLOR bgColor,
                                  int bgThickness)
{
    vectorSourceIndex = index;
    drawForeground = fg;
    foregroundColor = fgColor;
    foregroundThickness = fgThickness;
    drawBackground = bg;
    backgroundColor = bgColor;
    backgroundThickness = bgThickness;
    parametersSet = true;
}

bool BufferedLines::CompareParameters(UInt32 index, bool fg, COLOR fgColor, int fgThickness, bool bg, COLOR bgColor,
                                      int bgThickness) const
{
    if (!parametersSet)
        return false;
    // Example: CompareParameters(0xFFFFFFFF, ...) with matching stroke values is true whatever
    // index SetParameters stored.
    if (index != 0xFFFFFFFF && index != vectorSourceIndex)
        return false;
    return fg == drawForeground && fgColor == foregroundColor && fgThickness == foregroundThickness &&
           bg == drawBackground && bgColor == backgroundColor && bgThickness == backgroundThickness;
}

void BufferedLines::Stroke(BITMAP* pBitmap, COLOR color, int thickness) const
{
    for (const std::vector<POINT>& chain : chains) {
        for (size_t k = 1; k < chain.size(); k++) {
            POINT a = chain[k - 1], b = chain[k];
            // Thickness 0 or 1 uses the plain line; larger values are passed as their low byte, so
            // 256 becomes 0.
            if (thickness < 2)
                G_LINE_vDraw(pBitmap, color, &a, &b);
            else
                G_LINE_vDrawThick(pBitmap, color, &a, &b, (U8)(thickness & 0xFF));
        }
    }
}

void BufferedLines::Render(BITMAP* pBitmap)
{
    if (chains.empty())
        return;
    if (drawBackground)
        Stroke(pBitmap, backgroundColor, backgroundThickness);
    if (drawForeground)
        Stroke(pBitmap, foregroundColor, foregroundThickness);
    // Clearing the flag makes the next CompareParameters fail, so the next chain starts a new
    // batch.
    chains.clear();
    parametersSet = false;
}

ZuzStatus BufferedLines::AddChain(const std::shared_ptr<ZuzVectorTile>& tile, const ChainStruct* chain)
{
    // Checked first so that every VertexIndex + k below lies inside the tile's vertex table.
    if (!tile->ValidVertexRange(chain->VertexIndex, chain->Count))
        return ZuzStatus::Ok(); // a chain outside the vertex table is passed over
    std::vector<PixelD> exact((size_t)chain->Count);
    std::vector<POINT> rounded((size_t)chain->Count);
    bool far = false;
    for (Int32 k = 0; k < chain->Count; k++) {
        ZUZ_TRY(VertexPixel(*tile, chain->VertexIndex + k, true, &rounded[k], &exact[k]));
        far = far || IsFarPixel(exact[k]);
    }
    if (!far) {
        chains.push_back(std::move(rounded));
        return ZuzStatus::Ok();
    }
    // ClipChain gets the unrounded positions and appends its pieces to chains.
    ClipChain(clipBox, exact, &chains);
    return ZuzStatus::Ok();
}

} // namespace Quillon
