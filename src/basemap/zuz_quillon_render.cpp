// The render entries of the interface: view boundaries, the draw of all tiles
// of a view, and the release of the lists a draw or query leaves.
#include "basemap/zuz_quillon_render.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

#include "basemap/tile_id.h"
#include "basemap/web_mercator.h"
#include "basemap/zuz_draw_tile.h"
#include "basemap/zuz_file.h"
#include "basemap/zuz_map_units.h"
#include "basemap/zuz_quillon_query.h"
#include "basemap/zuz_render_items.h"
#include "basemap/zuz_text_definition_block.h"
#include "basemap/zuz_render_tile.h"
#include "basemap/zuz_tile_index.h"

using namespace Quillon;

namespace {

// Bitmap pixels over nPixelsPerMMM give the view's span in units of 2^20 map metres, and
// multiplying by half of 2^20 gives the half-span. Example: 800 pixels at 1000 gives 0.8 × 524288
// = 419430.4.
constexpr double kHalfMMM = 524288.0;             // half of 2^20
// A second point is moved this far toward zero from the centre, so the degrees between the two
// give the per-unit latitude and longitude figures.
constexpr double kOffsetMMM = 1048576.0;          // 2^20
constexpr double kWorldEdgeQMM = 20038300.0;      // half a circumference in QuillonMM
constexpr double kConvertibleQMM = 15433198.0;    // the farthest y that converts back to degrees
constexpr double kQMMPerVMMScale = 6082904.815673828; // 6378388 x 10^6 / 2^20
constexpr int kFrameColorEntry = 37; // system colour table: where no tile paints

void PrintCorner(const char* name, S32 x, S32 y)
{
    std::printf("ZuzFile_FindBoundaries %s x,y: %d, %d\n", name, (int)x, (int)y);
}

// Truncates toward zero. -12.7 becomes -12, and 12.7 becomes 12.
S32 EdgeToS32(double v)
{
    return (S32)std::trunc(v);
}

void ReportDrawFailure(const ZuzStatus& s)
{
    std::printf("ZuzFile_DrawPolygonsAndLines: %s\n", s.what());
}

ZuzStatus DrawAll(U_CHART_GENERIC_ChartInstance_VBTestChartData* inst, ZuzFile* file, BITMAP* pBitmap,
                  ZUZ_BITMAP* zuzBitmap)
{
    if (file->debugLevel > 0) {
        std::printf("leftEdgeMM = %d\n", (int)inst->nLeftEdgeMM);
        std::printf("rightEdgeMM = %d\n", (int)inst->nRightEdgeMM);
        std::printf("topEdgeMM = %d\n", (int)inst->nTopEdgeMM);
        std::printf("bottomEdgeMM = %d\n", (int)inst->nBottomEdgeMM);
        std::printf("Themename = %s\n", inst->themeName ? inst->themeName : "");
        std::printf("RotContext AngleRad, AngleNorm, Quadrant = %g, %g, %d\n", inst->RotContext.AngleRad,
                    inst->RotContext.AngleNorm, (int)inst->RotContext.Quadrant);
    }
    // A view without a theme name selects 0xFFFFFFFF. The theme is updated before the text styles
    // and the text definition block are read below.
    UInt32 theme = inst->themeName ? file->getThemeNameIndex(inst->themeName) : 0xFFFFFFFF;
    ZUZ_TRY(file->UpdateTheme(theme));
    // Set before any tile is drawn, because the point items read it to decide whether soundings
    // carry a depth.
    file->spotSoundingVisible = inst->bSpotSoundingVisible != 0;

    // Written this way so that a NaN scale fails too. ZuzFile_FindBoundaries sets this value, so
    // it must have succeeded first.
    if (!(inst->pixelsPerVanteloMMM > 0.0))
        return ZuzStatus::Error("No view boundaries");
    // Example: 2000 pixels per unit gives 1,000,000 / 2000 = 500 metres per pixel, and the display
    // level is derived from that.
    double mpp = 1000000.0 / inst->pixelsPerVanteloMMM;
    int displayLevel = WebMercator::DisplayLevel(WebMercator::RootScaleFactor(mpp));
    if (file->debugLevel > 0) {
        std::printf("inst->pixelsPerVanteloMMM = %g\n", inst->pixelsPerVanteloMMM);
        std::printf("meters/pixel = %g\n", mpp);
        std::printf("centerPoint x, y = %d, %d\n", (int)inst->nCenterXVanteloMM, (int)inst->nCenterYVanteloMM);
        std::printf("centerPoint lat, lon = %g, %g\n", WebMercator::YToLat(inst->nCenterYVanteloMM),
                    WebMercator::XToLon(inst->nCenterXVanteloMM));
        std::printf("displayLevel = %d\n", displayLevel);
    }

    std::vector<RenderTile> tiles;
    POINT center = {inst->nCenterXVanteloMM, inst->nCenterYVanteloMM};
    POINT size = {pBitmap->pixels_wide, pBitmap->pixels_high};
    // The tile list covers the bitmap's size in pixels around the centre, at the view's rotation.
    ZUZ_TRY(file->FindTilesEx(center, size, mpp, inst->RotContext.AngleRad, 0, &tiles));

    // The instance gets the file's own array, not a copy. It is valid only while the file set is
    // open.
    inst->textStyles = file->textStyles;
    inst->nTextStyleCount = file->currentTextDefinitionBlockPtr ? file->currentTextDefinitionBlockPtr->Count() : 0;
    // No theme chosen yet (or one without text definitions): nothing can be
    // labelled or styled, so the view keeps its frame colour.
    if (!file->currentTextDefinitionBlockPtr)
        return ZuzStatus::Ok();

    // One set for the whole draw. An area label whose dictionary string an earlier tile already
    // placed gets no text on a later tile.
    std::set<int> textIndicesAlreadyRendered;
    for (const RenderTile& t : tiles) {
        bool drawn = false;
        const TileId& id = *t.ptrTileId;
        const ZuzStatus s =
            ZuzFile_DrawTile(inst, displayLevel, id, pBitmap, zuzBitmap, &textIndicesAlreadyRendered, true, &drawn);
        // One damaged tile leaves a hole in the view, not a blank view.
        if (!s.ok()) {
            std::printf("ZuzFile_DrawPolygonsAndLines: tile (%d, %d)[%d] left out: %s\n", id.X(false), id.Y(),
                        id.Level(), s.what());
            // Reset to 0 at the start of each ZuzFile_DrawPolygonsAndLines, so it counts only this
            // draw.
            inst->nSkippedTileCount++;
        }
    }
    return ZuzStatus::Ok();
}

} // namespace

namespace Quillon {

ZuzStatus ZuzFile_QuillonMMToVanteloMM(const POINT* ptQuillonMM, POINT* ptVanteloMM)
{
    // Goes through degrees: map metres to latitude and longitude, then to Web-Mercator x and y,
    // each truncated toward zero.
    POSITION pos = {0.0, 0.0};
    ERRORCODE status = fnv_MeterToDegr(ptQuillonMM, &pos);
    if (status != kZuzUnitsOk) {
        std::printf("QuillonMM To VanteloMM ERRORCODE = %u\n", (unsigned)status);
        return ZuzStatus::Error("Can't convert QuillonMM to VanteloMM");
    }
    ptVanteloMM->x = (PIXEL)std::trunc(WebMercator::LonToX(pos.lon, true));
    ptVanteloMM->y = (PIXEL)std::trunc(WebMercator::LatToY(pos.lat));
    return ZuzStatus::Ok();
}

void ZuzFile_FillFramebuffer(COLOR color, ZUZ_BITMAP* pBitmap)
{
    int counts[1] = {4};
    // One polygon of four vertices, (0,0), (0,h), (w,h), (w,0), covering the full target.
    int vertices[8] = {0, 0, 0, pBitmap->height, pBitmap->width, pBitmap->height, pBitmap->width, 0};
    polygonFill(pBitmap, color, 1, counts, vertices);
}

} // namespace Quillon

BOOLEAN ZuzFile_FindBoundaries(U_CHART_GENERIC_ChartInstance_VBTestChartData* inst)
{
    if (inst == nullptr)
        return FALSE;
    // The scale divides the bitmap size below, so 0 and negative values are refused first.
    if (inst->nPixelsPerMMM <= 0) {
        std::printf("ZuzFile_FindBoundaries: scale %d refused\n", (int)inst->nPixelsPerMMM);
        return FALSE;
    }
    double x = inst->ptCenterMM.x, y = inst->ptCenterMM.y;
    double halfWidth = inst->Bitmap.iWidth / (double)inst->nPixelsPerMMM * kHalfMMM;
    double halfHeight = inst->Bitmap.iHeight / (double)inst->nPixelsPerMMM * kHalfMMM;

    // A point 2^20 map metres from the centre toward zero, which keeps it in range. A centre at
    // exactly 0 is moved upward instead.
    POINT offsetCenter = {(PIXEL)(inst->ptCenterMM.x > 0 ? x - kOffsetMMM : x + kOffsetMMM),
                          (PIXEL)(inst->ptCenterMM.y > 0 ? y - kOffsetMMM : y + kOffsetMMM)};
    // The return codes are ignored here. A centre that does not convert fails in the corner loop
    // below, and these two positions feed only the degree-per-unit figures.
    POSITION center = {0.0, 0.0}, offset = {0.0, 0.0};
    (void)fnv_MeterToDegr(&inst->ptCenterMM, &center);
    (void)fnv_MeterToDegr(&offsetCenter, &offset);

    // Left and right edges stay within the world, top and bottom within the
    // latitudes that convert back: a view reaching past them is bounded by
    // its part inside. Only a centre outside them fails.
    double left = std::fmax(x - halfWidth, -kWorldEdgeQMM);
    double right = std::fmin(x + halfWidth, kWorldEdgeQMM);
    double top = std::fmin(y + halfHeight, kConvertibleQMM);
    double bottom = std::fmax(y - halfHeight, -kConvertibleQMM);
    S32 l = EdgeToS32(left), r = EdgeToS32(right), t = EdgeToS32(top), b = EdgeToS32(bottom);

    // All five points must convert before any field is written, so a FALSE return leaves the
    // record as it was. The top-right and bottom-left corners are converted only as a check; their
    // results are not stored.
    struct Corner {
        const char* name;
        POINT qmm;
    } corners[5] = {{"ptCenterQMM", inst->ptCenterMM}, {"topLeftQMM", {l, t}},     {"topRightQMM", {r, t}},
                    {"bottomLeftQMM", {l, b}},          {"bottomRightQMM", {r, b}}};
    POINT vmm[5];
    for (int i = 0; i < 5; i++) {
        PrintCorner(corners[i].name, corners[i].qmm.x, corners[i].qmm.y);
        ZuzStatus s = ZuzFile_QuillonMMToVanteloMM(&corners[i].qmm, &vmm[i]);
        if (!s.ok()) {
            std::printf("ZuzFile_FindBoundaries: %s\n", s.what());
            return FALSE;
        }
    }
    inst->nLeftEdgeMM = l;
    inst->nRightEdgeMM = r;
    inst->nTopEdgeMM = t;
    inst->nBottomEdgeMM = b;
    inst->nCenterXMM = inst->ptCenterMM.x;
    inst->nCenterYMM = inst->ptCenterMM.y;
    inst->nCenterXVanteloMM = vmm[0].x;
    inst->nCenterYVanteloMM = vmm[0].y;
    inst->nLeftEdgeVanteloMM = vmm[1].x;
    inst->nTopEdgeVanteloMM = vmm[1].y;
    inst->nRightEdgeVanteloMM = vmm[4].x;
    inst->nBottomEdgeVanteloMM = vmm[4].y;
    inst->pixelsPerVanteloMMM = inst->nPixelsPerMMM * kQMMPerVMMScale / WebMercator::er;
    // The degrees spanned by the 2^20-metre offset, made positive whichever side of zero the
    // centre lies on.
    inst->fLatitudePerMMM = std::fabs(center.lat - offset.lat);
    inst->fLongitudePerMMM = std::fabs(center.lon - offset.lon);
    return TRUE;
}

void ZuzFile_DrawPolygonsAndLines(U_CHART_GENERIC_ChartInstance_VBTestChartData* inst, BITMAP* pBitmap)
{
    if (inst == nullptr)
        return;
    // The styles of the last draw may belong to a file closed since: only a
    // draw that reaches the current file's styles sets them again.
    inst->textStyles = nullptr;
    inst->nTextStyleCount = 0;
    if (inst->zuzFile == nullptr || pBitmap == nullptr)
        return;
    ZuzFile* file = static_cast<ZuzFile*>(inst->zuzFile);
    // The stride is the buffer's pixel width and the height is the full-screen height, not the
    // view's pixels_wide and pixels_high.
    ZUZ_BITMAP zuzBitmap = {reinterpret_cast<U8*>(pBitmap->pBuffer), (int)pBitmap->__u32PixelWidthOfBuffer,
                            (int)pBitmap->pixels_high_full_screen, 2};
    // The pointer is overwritten, not freed, so the previous draw's items must be released with
    // ZuzFile_FreeLists beforehand.
    inst->renderItems = nullptr;
    inst->nRenderItemCount = 0;
    inst->nSkippedTileCount = 0;
    // Painted first, so any part of the target that no tile covers shows the frame colour.
    ZuzFile_FillFramebuffer(gCOLOR_pcolColorTable[kFrameColorEntry], &zuzBitmap);
    ZuzStatus s = DrawAll(inst, file, pBitmap, &zuzBitmap);
    if (!s.ok()) {
        ReportDrawFailure(s);
        // A failed draw frees the partial item list and repaints the frame colour, so nothing
        // half-drawn remains.
        ZuzFile_FreeRenderItems(&inst->renderItems, &inst->nRenderItemCount);
        ZuzFile_FillFramebuffer(gCOLOR_pcolColorTable[kFrameColorEntry], &zuzBitmap);
    }
}

void ZuzFile_DrawRasterTiles(U_CHART_GENERIC_ChartInstance_VBTestChartData* inst)
{
    (void)ZuzFile_FindBoundaries(inst);
}

void ZuzFile_FreeLists(U_CHART_GENERIC_ChartInstance_VBTestChartData* inst)
{
    if (inst == nullptr)
        return;
    // The text styles are left alone, as they belong to the file set.
    ZuzFile_FreeRenderItems(&inst->renderItems, &inst->nRenderItemCount);
    ZuzFile_FreeChartInfo(inst);
}

void ZuzFile_FreeChartInfo(U_CHART_GENERIC_ChartInstance_VBTestChartData* inst)
{
    // Also covers an instance whose query list was never filled.
    if (inst == nullptr || inst->queryItems == nullptr)
        return;
    for (U32 i = 0; i < inst->nQueryItemCount; i++) {
        VanteloQueryItem* item = &inst->queryItems[i];
        // The icon is not freed, because it points into the theme's icons.
        std::free(item->resultType);
        if (item->attributes) {
            for (U32 a = 0; a < item->nAttributeCount; a++) {
                std::free(item->attributes[a].title);
                std::free(item->attributes[a].description);
            }
        }
        std::free(item->attributes);
    }
    std::free(inst->queryItems);
    inst->queryItems = nullptr;
    inst->nQueryItemCount = 0;
}
