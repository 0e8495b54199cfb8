/*
 * Draws one vector tile into the chart image. ZuzFile_DrawTile reads the tile, then
 * ZuzFile_PlaceTile fixes its map-metre and pixel transforms, which the background fill and every
 * object draw rely on, so placement must come first. Point items from earlier overlapping tiles
 * that fall inside the new tile are hidden, and the tile square is painted with the background
 * colour. DrawObjects then walks the object table in order, sending areas, lines and points to
 * their drawers. Cased lines collect in one BufferedLines that is flushed before each area and
 * once at the end.
 */
#include "basemap/zuz_draw_tile.h"

#include <cstdio>
#include <vector>

#include "basemap/web_mercator.h"
#include "basemap/zuz_buffered_lines.h"
#include "basemap/zuz_color_table_block.h"
#include "basemap/zuz_draw_polygons.h"
#include "basemap/zuz_feature_definition.h"
#include "basemap/zuz_feature_table.h"
#include "basemap/zuz_file.h"
#include "basemap/zuz_pixel_clip.h"
#include "basemap/zuz_render_items.h"
#include "basemap/zuz_util.h"
#include "basemap/zuz_vector_options_block.h"
#include "basemap/zuz_vector_tile.h"

namespace Quillon {

namespace {

// Added to or taken from every corner's X to move a tile one full circumference east or west.
constexpr double kCircumferenceQMM = 40076600.0;
constexpr int kTileBackgroundEntry = 33;

// Uses the theme's background only when both the vector options and a current colour table are
// loaded; otherwise it falls back to a fixed entry of the global colour table.
COLOR TileBackground(ZuzFile* file)
{
    if (!file->vectorOptionsBlockPtr || !file->currentColorTableBlockPtr)
        return gCOLOR_pcolColorTable[kTileBackgroundEntry];
    return ZuzFile_ThemeColor(file, file->vectorOptionsBlockPtr->BackgroundColorIndex());
}

// The tile's feature and definition of an object; *usable false when the
// object names neither (it is then passed over).
ZuzStatus ResolveFeature(ZuzFile* file, const VectorObjectStruct* obj, ZuzFeature* feature,
                         const ZuzFeatureDefinition** def, bool* usable)
{
    *usable = false;
    // A missing table or an out-of-range id is not an error: Ok is returned with *usable false.
    // The unsigned cast is only reached once the id is known to be non-negative.
    if (!file->featureTablePtr || obj->FeatureId < 0 || (UInt32)obj->FeatureId >= file->featureTablePtr->Count())
        return ZuzStatus::Ok();
    // A failed read is an error, unlike a bad id, and aborts the whole tile.
    ZUZ_TRY(file->featureTablePtr->AtIndex((UInt32)obj->FeatureId, feature));
    // VectorSourceIndex picks the definition; an index past the list or an empty slot leaves the
    // object unusable.
    if (feature->VectorSourceIndex >= file->featureDefinitions.size() ||
        !file->featureDefinitions[feature->VectorSourceIndex])
        return ZuzStatus::Ok();
    *def = file->featureDefinitions[feature->VectorSourceIndex].get();
    *usable = true;
    return ZuzStatus::Ok();
}

// Objects are handled strictly in table order, which fixes their stacking. The first error stops
// the walk and is returned.
ZuzStatus DrawObjects(U_CHART_GENERIC_ChartInstance_VBTestChartData* inst, ZuzFile* file, int displayLevel,
                      const ZuzVectorTilePtr& tile, BITMAP* pBitmap, ZUZ_BITMAP* zuzBitmap,
                      std::set<int>* textIndicesAlreadyRendered, BufferedLines* lines)
{
    Int32 n = tile->ObjectTableCount();
    for (Int32 i = 0; i < n; i++) {
        const VectorObjectStruct* obj = tile->VectorObjectAtIndex(i);
        // An object shows only from its MinLevel up, so MinLevel 12 is skipped at displayLevel 10
        // and drawn at 12.
        if (obj == nullptr || displayLevel < obj->MinLevel())
            continue;
        byte type = obj->GeometryType;
        bool area = type == ZuzGeometryType_Area || type == ZuzGeometryType_VirtualArea;
        bool line = type == ZuzGeometryType_Line || type == ZuzGeometryType_VirtualLine;
        bool point = type == ZuzGeometryType_Point || type == ZuzGeometryType_VirtualPoint;
        if (!area && !line && !point)
            continue;
        ZuzFeature feature;
        const ZuzFeatureDefinition* def = nullptr;
        bool usable = false;
        ZUZ_TRY(ResolveFeature(file, obj, &feature, &def, &usable));
        if (!usable)
            continue;
        if (area) {
            // Without this flush, lines buffered earlier would be rendered later on top of this
            // area, breaking table order.
            lines->Render(pBitmap); // lines so far go under the area
            ZUZ_TRY(ZuzFile_DrawPolygonToBitmap(inst, &feature, def, tile, obj, zuzBitmap, pBitmap, displayLevel,
                                                textIndicesAlreadyRendered, &inst->renderItems,
                                                &inst->nRenderItemCount, lines));
        } else if (line) {
            ZUZ_TRY(ZuzFile_DrawLineToBitmap(inst, &feature, def, tile, obj, pBitmap, displayLevel,
                                             &inst->renderItems, &inst->nRenderItemCount, lines));
        } else {
            // Points take the render-item array and count but not the BufferedLines, so they are
            // not part of the line flushes.
            ZUZ_TRY(ZuzFile_AddRenderPointToList(inst, &feature, def, tile, obj, pBitmap, displayLevel,
                                                 &inst->renderItems, &inst->nRenderItemCount));
        }
    }
    return ZuzStatus::Ok();
}

} // namespace

ZuzStatus ZuzFile_PlaceTile(const U_CHART_GENERIC_ChartInstance_VBTestChartData* inst, const TileId& tileId,
                            const ZuzVectorTilePtr& tile, KPoint* topLeftBM, KPoint* bottomRightBM)
{
    // The coverage comes from the wrapped column; the raw column then decides below whether the
    // corners are shifted.
    Coverage extent = WebMercator::GetCoverage(TileId(tileId.X(true), tileId.Y(), tileId.Level()));
    double max = (double)tile->MaxVertexValue();
    KPoint tl(0.0, 0.0), tr(max, 0.0), br(max, max);
    KPoint vmm[4] = {KPoint(extent.MinX(), extent.MaxY()), KPoint(extent.MaxX(), extent.MaxY()),
                     KPoint(extent.MinX(), extent.MinY()), KPoint(extent.MaxX(), extent.MinY())};
    KPoint qmm[4];
    for (int c = 0; c < 4; c++)
        ZUZ_TRY(Util::VMMtoQMM(&vmm[c], &qmm[c]));
    enum { TL, TR, BL, BR };
    // Tiles beyond the meridian are drawn a circumference to the west or east.
    int rawX = tileId.X(false), level = tileId.Level();
    // A raw column below 0 lies west of column 0 and moves a circumference west. One at or past
    // 2^level, e.g. 4 at level 2, moves east. The level guard keeps the shift in range.
    if (rawX < 0)
        for (KPoint& q : qmm)
            q.X -= kCircumferenceQMM;
    if (level < 31 && (long long)rawX >= (1LL << level))
        for (KPoint& q : qmm)
            q.X += kCircumferenceQMM;
    // When the west edge ends up east of the east edge, the tile straddles the wrap, so the east
    // corners are moved a circumference east to give it positive width.
    if (qmm[TL].X > qmm[TR].X) {
        qmm[TR].X += kCircumferenceQMM;
        qmm[BR].X += kCircumferenceQMM;
    }
    KPoint bm[4];
    for (int c = 0; c < 4; c++)
        bm[c] = Util::QMMtoBitmap(&qmm[c], inst->ptCenterMM.x, inst->ptCenterMM.y, inst->CenterOffset.x,
                                  inst->CenterOffset.y, inst->RotContext.AngleRad, inst->nPixelsPerMMM);
    // Three corners determine the transform: tile (0,0), (max,0) and (max,max) map to the
    // north-west, north-east and south-east corners.
    tile->SetQuillonTransform(Transform(tl, tr, br, qmm[TL], qmm[TR], qmm[BR]));
    tile->SetPixelTransform(Transform(tl, tr, br, bm[TL], bm[TR], bm[BR]));

    *topLeftBM = bm[TL];
    *bottomRightBM = bm[BR];
    return ZuzStatus::Ok();
}

// *drawn stays false both when no tile is read and when any step fails.
ZuzStatus ZuzFile_DrawTile(U_CHART_GENERIC_ChartInstance_VBTestChartData* inst, int displayLevel, TileId tileId,
                           BITMAP* pBitmap, ZUZ_BITMAP* zuzBitmap, std::set<int>* textIndicesAlreadyRendered,
                           bool overlapsAPreviousTile, bool* drawn)
{
    *drawn = false;
    ZuzFile* file = static_cast<ZuzFile*>(inst->zuzFile);
    int rawX = tileId.X(false), level = tileId.Level();
    if (file->debugLevel > 0)
        std::printf("Attempting to draw (%d, %d)[%d]\n", rawX, tileId.Y(), level);
    int x = tileId.X(true);
    ZuzVectorTilePtr tile;
    ZUZ_TRY(file->ReadVectorTile(x, tileId.Y(), level, 0, &tile));
    if (!tile)
        return ZuzStatus::Ok();

    KPoint topLeftBM, bottomRightBM;
    ZUZ_TRY(ZuzFile_PlaceTile(inst, tileId, tile, &topLeftBM, &bottomRightBM));

    Int32 n = tile->ObjectTableCount();
    if (file->debugLevel > 0)
        std::printf("We have %d objects in this tile\n", (int)n);
    // Skipped when nothing precedes this tile, since only items from earlier tiles can lie under
    // it.
    if (overlapsAPreviousTile && inst->nRenderItemCount > 0)
        ZuzFile_RemovePointsFromRenderItems(inst, &topLeftBM, &bottomRightBM);

    // Painted before any object so that objects draw over it, and it covers whatever an
    // overlapping earlier tile left in this square.
    ZuzFile_FillTileArea(tile, TileBackground(file), zuzBitmap);

    BufferedLines lines;
    lines.SetClipBox(PixelBox::Around(pBitmap->pixels_wide, pBitmap->pixels_high));
    // The status is held back so buffered lines still reach the bitmap when drawing stops
    // part-way; the error is then returned.
    ZuzStatus s = DrawObjects(inst, file, displayLevel, tile, pBitmap, zuzBitmap, textIndicesAlreadyRendered, &lines);
    lines.Render(pBitmap);
    ZUZ_TRY(s);
    *drawn = true;
    return ZuzStatus::Ok();
}

// Only items with exactly one point and a location are tested.
void ZuzFile_RemovePointsFromRenderItems(U_CHART_GENERIC_ChartInstance_VBTestChartData* inst,
                                         const KPoint* topLeftBitmap, const KPoint* bottomRightBitmap)
{
    for (U32 i = 0; i < inst->nRenderItemCount; i++) {
        VanteloRenderItem* item = &inst->renderItems[i];
        if (item->nPoints != 1 || item->ptLocationBitmap == nullptr)
            continue;
        double x = item->ptLocationBitmap[0].x, y = item->ptLocationBitmap[0].y;
        // The test needs topLeft.Y to be the larger Y. For example, with topLeft (100, 400) and
        // bottomRight (356, 144), a point at (200, 300) is hidden; if the Ys were the other way
        // round, nothing would be.
        if (bottomRightBitmap->Y <= y && y <= topLeftBitmap->Y && topLeftBitmap->X <= x && x <= bottomRightBitmap->X)
            item->bRenderThisItem = 0;
    }
}

void ZuzFile_FillTileArea(const std::shared_ptr<ZuzVectorTile>& vectorTilePtr, COLOR color, ZUZ_BITMAP* pBitmap)
{
    double max = (double)vectorTilePtr->MaxVertexValue();
    const KPoint corners[4] = {KPoint(0.0, 0.0), KPoint(max, 0.0), KPoint(max, max), KPoint(0.0, max)};
    std::vector<PixelD> ring;
    bool far = false;
    for (const KPoint& c : corners) {
        KPoint p = vectorTilePtr->PixelTransform().ToDest(c);
        ring.push_back({p.X, p.Y});
        far = far || IsFarPixel(ring.back());
    }
    // The ring is clipped to a box around the image only when some corner is far out, before
    // rounding to integers.
    if (far)
        ring = ClipRing(PixelBox::Around(pBitmap->width, pBitmap->height), ring);
    std::vector<int> vertices;
    for (PixelD d : ring) {
        POINT p = RoundPixel(d);
        vertices.push_back(p.x);
        // Y is flipped for polygonFill. For example, with height 256 a transformed y of 0 becomes
        // row 255.
        vertices.push_back(pBitmap->height - 1 - p.y);
    }
    int count = (int)ring.size();
    // Clipping can leave no ring when the tile lies wholly off the image; nothing is then filled.
    if (count > 0)
        polygonFill(pBitmap, color, 1, &count, vertices.data());
}

} // namespace Quillon
