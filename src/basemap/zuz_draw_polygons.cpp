/*
 * Draws a tile's line and area objects into a bitmap, using the file's line, area and colour
 * tables and honouring per-feature overrides unless the object turns them off. An area's rings are
 * gathered into a thread-local scratch. A degenerate ring is drawn as a line or dot; anything else
 * goes to polygonFill. Line objects and area outlines go chain by chain through
 * ZuzFile_DrawLineChainToBitmap, which adds the chain's label and then feeds a BufferedLines
 * batch. That batch is flushed whenever the stroke style changes, and at once for lines without
 * both a foreground and a background. Objects whose indices fall outside the tile's tables are
 * skipped without an error.
 */
#include "basemap/zuz_draw_polygons.h"

#include <vector>

#include "basemap/zuz_area_definition_block.h"
#include "basemap/zuz_buffered_lines.h"
#include "basemap/zuz_color_table_block.h"
#include "basemap/zuz_feature_definition.h"
#include "basemap/zuz_feature_table.h"
#include "basemap/zuz_file.h"
#include "basemap/zuz_line_definition_block.h"
#include "basemap/zuz_pixel_clip.h"
#include "basemap/zuz_render_items.h"
#include "basemap/zuz_vector_tile.h"
#include "graphics/g_line.h"

namespace Quillon {

namespace {

bool IsArea(byte type)
{
    return type == ZuzGeometryType_Area || type == ZuzGeometryType_VirtualArea;
}

bool IsLine(byte type)
{
    return type == ZuzGeometryType_Line || type == ZuzGeometryType_VirtualLine;
}

bool ReadLineDefinition(ZuzFile* file, Int32 index, ZuzLineDefinition* out)
{
    // False for a negative index, a file without a line definition block, or an index the block
    // rejects.
    return index >= 0 && file->lineDefinitionBlockPtr && file->lineDefinitionBlockPtr->AtIndex(index, out);
}

// The text of an area definition; -1 without one.
Int32 AreaText(ZuzFile* file, Int32 index)
{
    ZuzAreaDefinition a;
    if (index < 0 || !file->areaDefinitionBlockPtr || !file->areaDefinitionBlockPtr->AtIndex(index, &a))
        return -1;
    return a.TextIndex;
}

// The vertices of an area's rings, kept across calls so a draw does not
// allocate per object.
struct RingScratch {
    // The vertex count of each ring, in the order polygonFill receives them.
    std::vector<int> counts;
    std::vector<int> vertices; // x, row pairs for the filler
    std::vector<POINT> rounded;
    std::vector<PixelD> exact;
    // The offset of each ring's first vertex in rounded and exact, plus one last entry equal to
    // their size.
    std::vector<size_t> ringStarts;
};

// Gathers the rings in pixels (y up) and their exact positions when far;
// *inTable false when a ring or chain lies outside the tile's tables.
ZuzStatus GatherRings(ZuzVectorTile& tile, const VectorObjectStruct* polygon, RingScratch* s, bool* far, bool* inTable)
{
    *inTable = false;
    // Cleared, not freed, so capacity from earlier objects is reused.
    s->rounded.clear();
    s->exact.clear();
    s->ringStarts.clear();
    *far = false;
    for (int r = 0; r < polygon->Count; r++) {
        const RingStruct* ring = tile.RingStructAtIndex(polygon->GeometryIndex + r);
        // On a bad ring or chain the scratch is left partly filled; callers use it only when
        // *inTable is true.
        if (ring == nullptr || !tile.ValidChainRange(ring->ChainIndex, ring->Count))
            return ZuzStatus::Ok();
        s->ringStarts.push_back(s->rounded.size());
        for (Int32 c = 0; c < ring->Count; c++) {
            const ChainStruct* chain = tile.ChainStructAtIndex(ring->ChainIndex + c);
            if (chain == nullptr || !tile.ValidVertexRange(chain->VertexIndex, chain->Count))
                return ZuzStatus::Ok();
            for (Int32 k = 0; k < chain->Count; k++) {
                POINT p;
                PixelD d;
                ZUZ_TRY(VertexPixel(tile, chain->VertexIndex + k, true, &p, &d));
                *far = *far || IsFarPixel(d);
                s->rounded.push_back(p);
                s->exact.push_back(d);
            }
        }
    }
    // Example: rings of 4 and 5 vertices give ringStarts {0, 4, 9}, so ring r spans
    // [ringStarts[r], ringStarts[r + 1]).
    s->ringStarts.push_back(s->rounded.size());
    *inTable = true;
    return ZuzStatus::Ok();
}

// A single ring of fewer than three distinct pixels: a line from the first to
// the last distinct point, or a dot.
bool DrawDegenerateRing(const RingScratch& s, BITMAP* pBitmap, COLOR color)
{
    // A size of 2 means exactly one ring; objects with several rings always go to the filler.
    if (s.ringStarts.size() != 2)
        return false;
    const std::vector<POINT>& p = s.rounded;
    // An empty single ring draws nothing but counts as handled, so the filler is not called for
    // it.
    if (p.empty())
        return true;
    POINT first = p[0], second = first;
    int distinct = 1;
    // Counting stops at 3, since a third distinct pixel already makes the ring fillable. Only the
    // first two distinct pixels are kept for comparison.
    for (size_t i = 1; i < p.size() && distinct < 3; i++) {
        bool isFirst = p[i].x == first.x && p[i].y == first.y;
        bool isSecond = distinct == 2 && p[i].x == second.x && p[i].y == second.y;
        if (!isFirst && !isSecond) {
            distinct++;
            if (distinct == 2)
                second = p[i];
        }
    }
    // Example: pixels (5,5), (5,5), (9,5) give two distinct points and a line from (5,5) to (9,5).
    // A ring that never leaves (5,5) keeps second equal to first and draws a single dot.
    if (distinct >= 3)
        return false;
    POINT a = first, b = second;
    G_LINE_vDraw(pBitmap, color, &a, &b);
    return true;
}

void FillRings(RingScratch* s, bool far, ZUZ_BITMAP* pZuzBitmap, const BITMAP* pBitmap, COLOR color)
{
    s->counts.clear();
    s->vertices.clear();
    // Rows are flipped for the filler: with a height of 480, y 0 becomes row 479.
    int lastRow = pZuzBitmap->height - 1;
    PixelBox box = PixelBox::Around(pBitmap->pixels_wide, pBitmap->pixels_high);
    for (size_t r = 0; r + 1 < s->ringStarts.size(); r++) {
        size_t from = s->ringStarts[r], to = s->ringStarts[r + 1];
        // Rings with no far vertex pass their rounded pixels straight through.
        if (!far) {
            s->counts.push_back((int)(to - from));
            for (size_t i = from; i < to; i++) {
                s->vertices.push_back(s->rounded[i].x);
                s->vertices.push_back(lastRow - s->rounded[i].y);
            }
            continue;
        }
        std::vector<PixelD> ring(s->exact.begin() + (long)from, s->exact.begin() + (long)to);
        // Far rings are cut to the bitmap's box from their exact positions before rounding. The
        // cut ring's size, not the original vertex count, goes into counts.
        std::vector<PixelD> cut = ClipRing(box, ring);
        s->counts.push_back((int)cut.size());
        for (PixelD d : cut) {
            POINT p = RoundPixel(d);
            s->vertices.push_back(p.x);
            s->vertices.push_back(lastRow - p.y);
        }
    }
    // All rings go to the filler in one call, with counts giving each ring's share of the
    // interleaved vertices.
    polygonFill(pZuzBitmap, color, (int)s->counts.size(), s->counts.data(), s->vertices.data());
}

} // namespace

COLOR ZuzFile_ThemeColor(ZuzFile* file, int colorIndex, bool* found)
{
    const ZuzColorTableBlockPtr& table = file->currentColorTableBlockPtr;
    // found is false for a missing table or an index outside 0..Count()-1, and the colour is then
    // 0.
    bool in = table && colorIndex >= 0 && colorIndex < table->Count();
    if (found)
        *found = in;
    return in ? table->ColorOrZero(colorIndex) : 0;
}

Int32 ZuzFile_GetLineDefinitionIndex(ZuzFile* file, const ZuzFeatureDefinition* zuzFeatureDefinition,
                                     const ZuzFeature* zuzFeature, const VectorObjectStruct* vectorObject)
{
    // An override line definition wins unless the object turns overrides off; -1 from the lookup
    // means there is none.
    if (!vectorObject->NoRenderOverrides()) {
        int over = file->findOverrideLineDefinition(*zuzFeature);
        if (over != -1)
            return over;
    }
    return zuzFeatureDefinition->LineDefinitionIndex;
}

ZuzStatus ZuzFile_DrawLineToBitmap(U_CHART_GENERIC_ChartInstance_VBTestChartData* inst, const ZuzFeature* zuzFeature,
                                   const ZuzFeatureDefinition* zuzFeatureDefinition,
                                   const std::shared_ptr<ZuzVectorTile>& vectorTilePtr, const VectorObjectStruct* line,
                                   BITMAP* pBitmap, int displayLevel, VanteloRenderItem** renderItems,
                                   U32* nRenderItemCount, BufferedLines* bufferedLines)
{
    if (!IsLine(line->GeometryType))
        return ZuzStatus::Ok();
    ZuzFile* file = static_cast<ZuzFile*>(inst->zuzFile);
    Int32 l = ZuzFile_GetLineDefinitionIndex(file, zuzFeatureDefinition, zuzFeature, line);
    ZuzLineDefinition def;
    // A missing line definition, or one the block cannot supply, draws nothing and is not an
    // error.
    if (l == -1 || !ReadLineDefinition(file, l, &def))
        return ZuzStatus::Ok();
    int t = def.TextIndex;
    if (!line->NoRenderOverrides()) {
        int over = file->findOverrideTextDefinition(*zuzFeature);
        if (over != -1)
            t = over;
    }
    // A hidden label becomes -1; otherwise the text index goes through ZuzFile_ValidTextDefinition
    // for this display level.
    t = line->HideLabel() ? -1 : ZuzFile_ValidTextDefinition(file, t, displayLevel);
    // Checked once here so that every GeometryIndex + i in the loop names a chain in the tile.
    if (!vectorTilePtr->ValidChainRange(line->GeometryIndex, line->Count))
        return ZuzStatus::Ok();
    for (int i = 0; i < line->Count; i++) {
        const ChainStruct* chain = vectorTilePtr->ChainStructAtIndex(line->GeometryIndex + i);
        ZUZ_TRY(ZuzFile_DrawLineChainToBitmap(inst, zuzFeatureDefinition, zuzFeature, def, vectorTilePtr, chain,
                                              pBitmap, t, displayLevel, renderItems, nRenderItemCount,
                                              bufferedLines));
    }
    return ZuzStatus::Ok();
}

ZuzStatus ZuzFile_DrawPolygonToBitmap(U_CHART_GENERIC_ChartInstance_VBTestChartData* inst,
                                      const ZuzFeature* zuzFeature, const ZuzFeatureDefinition* zuzFeatureDefinition,
                                      const std::shared_ptr<ZuzVectorTile>& vectorTilePtr,
                                      const VectorObjectStruct* polygon, ZUZ_BITMAP* pZuzBitmap, BITMAP* pBitmap,
                                      int displayLevel, std::set<int>* textIndicesAlreadyRendered,
                                      VanteloRenderItem** renderItems, U32* nRenderItemCount,
                                      BufferedLines* bufferedLines)
{
    if (!IsArea(polygon->GeometryType))
        return ZuzStatus::Ok();
    ZuzFile* file = static_cast<ZuzFile*>(inst->zuzFile);
    ZuzVectorTile& tile = *vectorTilePtr;
    if (!tile.ValidRingRange(polygon->GeometryIndex, polygon->Count))
        return ZuzStatus::Ok();

    Int32 a = zuzFeatureDefinition->AreaDefinitionIndex;
    // The line definition strokes the area's outline; the area definition supplies the fill colour
    // and the area text.
    Int32 l = ZuzFile_GetLineDefinitionIndex(file, zuzFeatureDefinition, zuzFeature, polygon);
    int areaText = AreaText(file, a);
    ZuzLineDefinition lineDef;
    bool haveLine = l != -1 && ReadLineDefinition(file, l, &lineDef);
    int lineText = haveLine ? lineDef.TextIndex : -1;
    if (!polygon->NoRenderOverrides()) {
        int over = file->findOverrideAreaDefinition(*zuzFeature);
        // An override area definition replaces the area index and its text. The outline's line
        // definition stays as resolved above.
        if (over != -1) {
            a = over;
            areaText = AreaText(file, a);
        }
    }
    if (polygon->HideLabel()) {
        areaText = -1;
        lineText = -1;
    } else {
        areaText = ZuzFile_ValidTextDefinition(file, areaText, displayLevel);
        lineText = ZuzFile_ValidTextDefinition(file, lineText, displayLevel);
    }

    ZuzAreaDefinition areaDef;
    if (a != -1 && file->areaDefinitionBlockPtr && file->areaDefinitionBlockPtr->AtIndex(a, &areaDef)) {
        // Thread-local, so draws on different threads never share these vectors, and each thread
        // keeps its buffers from object to object.
        static thread_local RingScratch scratch;
        bool far = false, inTable = false;
        ZUZ_TRY(GatherRings(tile, polygon, &scratch, &far, &inTable));
        if (!inTable)
            return ZuzStatus::Ok(); // rings outside the tile: the object is passed over
        COLOR color = ZuzFile_ThemeColor(file, areaDef.ColorIndex);
        // A single ring with fewer than three distinct pixels is drawn as a line or dot; anything
        // else is filled.
        if (!DrawDegenerateRing(scratch, pBitmap, color))
            FillRings(&scratch, far, pZuzBitmap, pBitmap, color);
    }

    // Unlike the fill, which drops the whole object on one bad ring, the outline skips only the
    // bad rings.
    if (haveLine && polygon->Count != 0) {
        for (int r = 0; r < polygon->Count; r++) {
            const RingStruct* ring = tile.RingStructAtIndex(polygon->GeometryIndex + r);
            if (ring == nullptr || !tile.ValidChainRange(ring->ChainIndex, ring->Count))
                continue;
            for (Int32 c = 0; c < ring->Count; c++) {
                const ChainStruct* chain = tile.ChainStructAtIndex(ring->ChainIndex + c);
                ZUZ_TRY(ZuzFile_DrawLineChainToBitmap(inst, zuzFeatureDefinition, zuzFeature, lineDef,
                                                      vectorTilePtr, chain, pBitmap, lineText, displayLevel,
                                                      renderItems, nRenderItemCount, bufferedLines));
            }
        }
    }

    // The area label is added after this object's fill and outline.
    if (areaText != -1)
        ZUZ_TRY(ZuzFile_AddAreaLabel(file, zuzFeatureDefinition, zuzFeature, vectorTilePtr, polygon, pBitmap,
                                     areaText, textIndicesAlreadyRendered, renderItems, nRenderItemCount));
    return ZuzStatus::Ok();
}

ZuzStatus ZuzFile_DrawLineChainToBitmap(U_CHART_GENERIC_ChartInstance_VBTestChartData* inst,
                                        const ZuzFeatureDefinition* zuzFeatureDefinition,
                                        const ZuzFeature* zuzFeature, const ZuzLineDefinition& lineDefinition,
                                        const std::shared_ptr<ZuzVectorTile>& vectorTilePtr,
                                        const ChainStruct* chainStruct, BITMAP* pBitmap, int textDefinitionIndex,
                                        int /*displayLevel*/, VanteloRenderItem** renderItems,
                                        U32* nRenderItemCount, BufferedLines* bufferedLines)
{
    // Masked chains get neither a stroke nor a label.
    if (chainStruct == nullptr || chainStruct->Masked())
        return ZuzStatus::Ok();
    ZuzFile* file = static_cast<ZuzFile*>(inst->zuzFile);
    bool drawForeground = false;
    // drawForeground is true only when the colour index lies in the current colour table.
    COLOR foregroundColor = ZuzFile_ThemeColor(file, lineDefinition.ColorIndex, &drawForeground);
    int foregroundThickness = lineDefinition.Thickness;
    bool drawBackground = false;
    COLOR backgroundColor = 0;
    int backgroundThickness = 0;
    // A casing is drawn only when a background colour is set and it is wider than the line, as
    // with thickness 2 over a background of 4. The background colour is not checked against the
    // table.
    if (lineDefinition.BackgroundColorIndex != -1 && lineDefinition.Thickness < lineDefinition.BackgroundThickness) {
        drawBackground = true;
        backgroundColor = ZuzFile_ThemeColor(file, lineDefinition.BackgroundColorIndex);
        backgroundThickness = lineDefinition.BackgroundThickness;
    }

    // The label is added before the chain is buffered, whether or not a stroke follows.
    ZUZ_TRY(ZuzFile_AddLineLabel(file, zuzFeatureDefinition, zuzFeature, vectorTilePtr, chainStruct, pBitmap,
                                 textDefinitionIndex, renderItems, nRenderItemCount));

    // The wildcard index means only the stroke style decides batching. A different style flushes
    // the previous batch before the new one starts.
    if (!bufferedLines->CompareParameters(0xFFFFFFFF, drawForeground, foregroundColor, foregroundThickness,
                                          drawBackground, backgroundColor, backgroundThickness)) {
        bufferedLines->Render(pBitmap);
        bufferedLines->SetParameters(zuzFeature->VectorSourceIndex, drawForeground, foregroundColor,
                                     foregroundThickness, drawBackground, backgroundColor, backgroundThickness);
    }
    ZUZ_TRY(bufferedLines->AddChain(vectorTilePtr, chainStruct));
    // Only cased lines with both strokes stay buffered, so their backgrounds can go under all
    // foregrounds of the batch; every other chain is stroked at once.
    if (!drawForeground || !drawBackground)
        bufferedLines->Render(pBitmap);
    return ZuzStatus::Ok();
}

} // namespace Quillon
