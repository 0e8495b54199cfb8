/*
 * Builds and frees the render items a draw returns in the instance record: one-point items for
 * point features and area labels, and up to two points as the anchor of a line label.
 * ZuzFile_NewRenderItem grows a realloc'd array whose capacity is derived from the count alone.
 * The functions here fill each item through ZuzFile_AddToRenderItems, which either stores or frees
 * the point array it is handed. The point, line and area functions choose the text style, icon and
 * depth and compute the pixel anchor before calling it. An optional set of dictionary indices,
 * shared over a draw by the area labels, keeps one label string from being placed twice, and
 * chainSelectionQuadrant carries state from one line-label call to the next.
 */
#include "basemap/zuz_render_items.h"

#include "basemap/zuz_render_items_internal.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <string>

#include "basemap/zuz_dictionary.h"
#include "basemap/zuz_feature_definition.h"
#include "basemap/zuz_feature_table.h"
#include "basemap/zuz_file.h"
#include "basemap/zuz_point_definition_block.h"
#include "basemap/zuz_text_definition_block.h"
#include "basemap/zuz_texture_map_block.h"
#include "basemap/zuz_util.h"
#include "basemap/zuz_vector_options_block.h"
#include "basemap/zuz_vector_tile.h"

namespace Quillon {

// Spreads the labels of successive chains over their runs; lives for the process.
int chainSelectionQuadrant = 0;

namespace {

// Size of the first allocation; each later growth doubles it.
constexpr U32 kFirstCapacity = 16;

// The capacity an array of count items has: only this file grows the list,
// always to kFirstCapacity and then by doubling, so it follows from the count.
U32 CapacityFor(U32 count)
{
    // Example: a count of 10 gives 16, 16 gives 16 (full), 17 gives 32, and 33 gives 64.
    if (count == 0)
        return 0;
    return count <= kFirstCapacity ? kFirstCapacity : std::bit_ceil(count);
}

} // namespace

VanteloRenderItem* ZuzFile_NewRenderItem(VanteloRenderItem** renderItems, U32* nRenderItemCount)
{
    // A NULL array means an empty list, whatever the stored count says.
    U32 count = *renderItems ? *nRenderItemCount : 0;
    // The count cannot be raised any further, so no item is added.
    if (count == 0xFFFFFFFFu)
        return nullptr;
    U32 capacity = CapacityFor(count);
    // Grows only when the array is missing or full. At a count of 16 it becomes 32; at a count of
    // 20 the capacity is already 32, so nothing is reallocated.
    if (*renderItems == nullptr || count == capacity) {
        U32 grown = count == 0 ? kFirstCapacity : capacity * 2;
        // Doubling 2^31 wraps to 0 in 32 bits, and that case is refused.
        if (grown < capacity)
            return nullptr;
        void* p = std::realloc(*renderItems, (size_t)grown * sizeof(VanteloRenderItem));
        if (p == nullptr)
            return nullptr;
        *renderItems = static_cast<VanteloRenderItem*>(p);
    }
    VanteloRenderItem* item = &(*renderItems)[count];
    // Zeroed so every pointer starts NULL and every flag 0. ZuzFile_FreeRenderItems relies on this
    // for items that were only partly filled.
    std::memset(item, 0, sizeof(*item));
    *nRenderItemCount = count + 1;
    return item;
}

void ZuzFile_FreeRenderItems(VanteloRenderItem** renderItems, U32* nRenderItemCount)
{
    if (*renderItems == nullptr)
        return;
    // Icons are not freed, because they point into the theme's icons.
    for (U32 i = 0; i < *nRenderItemCount; i++) {
        VanteloRenderItem* item = &(*renderItems)[i];
        std::free(item->ptLocationBitmap);
        item->ptLocationBitmap = nullptr;
        std::free(item->text);
        item->text = nullptr;
        std::free(item->depth);
        item->depth = nullptr;
        std::free(item->ptOffsetInPixel);
        item->ptOffsetInPixel = nullptr;
    }
    std::free(*renderItems);
    *renderItems = nullptr;
    *nRenderItemCount = 0;
}

int ZuzFile_ValidTextDefinition(ZuzFile* file, int t, int displayLevel)
{
    const ZuzTextDefinitionBlockPtr& block = file->currentTextDefinitionBlockPtr;
    ZuzTextDefinition def;
    // A missing block, an index out of range or an entry that cannot be read all give -1.
    if (t < 0 || !block || t >= block->Count() || !block->AtIndex(t, &def))
        return -1;
    // MinLevel is read as an unsigned byte, from 0 to 255. Example: MinLevel 12 gives -1 at
    // display level 11 and t at level 12.
    return displayLevel >= (int)(unsigned char)def.MinLevel ? t : -1;
}

namespace {

// The label text of an item: the dictionary string of the feature's label
// attribute (once per draw with a set); NULL when none or only white space.
ZuzStatus LabelText(ZuzFile* file, const ZuzFeatureDefinition* def, const ZuzFeature* kf,
                    std::set<int>* alreadyRendered, char** text)
{
    *text = nullptr;
    // -1 marks a feature definition without a label attribute.
    if (def->LabelAttributeIndex == -1)
        return ZuzStatus::Ok();
    Int32 d = -1;
    ZUZ_TRY(file->GetFeatureValueDictionaryIndex(*kf, def->LabelAttributeIndex, &d));
    // The index is claimed before the string is read. An index whose string is empty or only white
    // space still counts as placed, and later items with it get no text.
    if (alreadyRendered) {
        if (!alreadyRendered->insert(d).second)
            return ZuzStatus::Ok();
    }
    if (!file->currentDictionaryPtr || d < 0)
        return ZuzStatus::Ok();
    std::string label;
    ZUZ_TRY(file->currentDictionaryPtr->AtIndex((UInt32)d, &label));
    if (!Util::isEmpty(label))
        *text = Util::stringToChar(label);
    return ZuzStatus::Ok();
}

// The icon of a point definition when the current texture map has it; -1 else.
int ValidIcon(ZuzFile* file, int iconIndex)
{
    const ZuzTextureMapBlockPtr& map = file->textureMapBlockPtr;
    if (iconIndex < 0 || !map || iconIndex >= map->Count() || map->GetIconAt(iconIndex) == nullptr)
        return -1;
    return iconIndex;
}

POINT* OnePoint(POINT p)
{
    // Gives NULL when the allocation fails. Callers pass it on with a count of 1, and
    // ZuzFile_AddToRenderItems then drops the item.
    POINT* out = static_cast<POINT*>(std::malloc(sizeof(POINT)));
    if (out)
        *out = p;
    return out;
}

} // namespace

ZuzStatus ZuzFile_AddToRenderItems(ZuzFile* file, const ZuzFeatureDefinition* zuzFeatureDefinition,
                                   const ZuzFeature* kf, int nPoints, POINT* pointsBitmap, bool checkBounds, int width,
                                   int height, int textDefinitionIndex, int iconIndex, float depth,
                                   bool linkTextAndIcon, std::set<int>* textIndicesAlreadyRendered,
                                   VanteloRenderItem** renderItems, U32* nRenderItemCount)
{
    // A point allocation that failed upstream ends here, with no item added.
    if (pointsBitmap == nullptr && nPoints > 0)
        return ZuzStatus::Ok();
    // Only the first point is tested, against the inclusive ranges 0 to width and 0 to height. An
    // item off the bitmap is dropped and its points freed, as on every path that does not store
    // them.
    if (checkBounds && nPoints > 0) {
        POINT p = pointsBitmap[0];
        if (p.x < 0 || p.x > width || p.y < 0 || p.y > height) {
            std::free(pointsBitmap);
            return ZuzStatus::Ok();
        }
    }
    char* text = nullptr;
    if (textDefinitionIndex != -1) {
        // A failed dictionary read frees the points and passes the error up to the caller.
        ZuzStatus s = LabelText(file, zuzFeatureDefinition, kf, textIndicesAlreadyRendered, &text);
        if (!s.ok()) {
            std::free(pointsBitmap);
            return s;
        }
    }
    VanteloRenderItem* item = ZuzFile_NewRenderItem(renderItems, nRenderItemCount);
    if (item == nullptr) {
        // Out of memory: the item is dropped, the list stays as it was.
        std::free(text);
        std::free(pointsBitmap);
        return ZuzStatus::Ok();
    }
    item->uTextStyleIndex = textDefinitionIndex != -1 ? (U32)textDefinitionIndex : 0xFFFFFFFF;
    item->text = text;
    item->nPoints = (U32)(nPoints > 0 ? nPoints : 0);
    item->ptLocationBitmap = pointsBitmap;
    // The icon is set only when its offset could be allocated, so a non-NULL icon always comes
    // with ptOffsetInPixel.
    if (iconIndex != -1 && file->textureMapBlockPtr) {
        TextureInfo info;
        ICON* icon = file->textureMapBlockPtr->GetIconAt(iconIndex);
        if (icon && file->textureMapBlockPtr->AtIndex(iconIndex, &info)) {
            item->ptOffsetInPixel = OnePoint({(PIXEL)lroundf(info.DeltaX), (PIXEL)lroundf(info.DeltaY)});
            item->icon = item->ptOffsetInPixel ? icon : nullptr;
        }
    }
    // NaN means no depth. If the allocation fails, the item keeps a NULL depth.
    if (!std::isnan(depth)) {
        item->depth = static_cast<float*>(std::malloc(sizeof(float)));
        if (item->depth)
            *item->depth = depth;
    }
    item->dRotationInDegrees = 0.0;
    item->bLinkTextAndIcon = linkTextAndIcon ? 1 : 0;
    item->bRenderThisItem = 1;
    return ZuzStatus::Ok();
}

ZuzStatus ZuzFile_AddRenderPointToList(U_CHART_GENERIC_ChartInstance_VBTestChartData* inst,
                                       const ZuzFeature* zuzFeature,
                                       const ZuzFeatureDefinition* zuzFeatureDefinition,
                                       const std::shared_ptr<ZuzVectorTile>& vectorTilePtr,
                                       const VectorObjectStruct* point, BITMAP* pBitmap, int displayLevel,
                                       VanteloRenderItem** renderItems, U32* nRenderItemCount)
{
    if (point->GeometryType != ZuzGeometryType_Point && point->GeometryType != ZuzGeometryType_VirtualPoint)
        return ZuzStatus::Ok();
    ZuzFile* file = static_cast<ZuzFile*>(inst->zuzFile);
    // Objects that allow overrides may replace the point definition, and below its text
    // definition, with ones found for the feature.
    bool overrides = !point->NoRenderOverrides();
    int p = zuzFeatureDefinition->PointDefinitionIndex;
    if (overrides) {
        int over = file->findOverridePointDefinition(*zuzFeature);
        if (over != -1)
            p = over;
    }
    int icon = -1, t = -1;
    bool link = false;
    ZuzPointDefinition def;
    // Text and icon come only from a point definition that was found; without one, both stay -1.
    if (p != -1 && file->pointDefinitionBlockPtr && file->pointDefinitionBlockPtr->AtIndex(p, &def)) {
        icon = ValidIcon(file, def.IconIndex);
        link = def.LinkTextAndIcon();
        t = def.TextIndex;
        if (overrides) {
            int over = file->findOverrideTextDefinition(*zuzFeature);
            if (over != -1)
                t = over;
        }
        t = ZuzFile_ValidTextDefinition(file, t, displayLevel);
    }

    float depth = NAN;
    // Soundings replace the text choice. With no vector options or the old form, only the depth is
    // shown. Otherwise the sounding text style is used, and without a valid one neither text nor
    // depth is shown. That index is not checked against MinLevel. Depth is read only when the
    // definition has a depth attribute.
    if (zuzFeatureDefinition->FeatureType == ZuzFeatureTypes_DepthSounding && file->spotSoundingVisible) {
        if (zuzFeatureDefinition->DepthAttributeIndex != -1)
            ZUZ_TRY(file->GetFeatureValueAsFloat(*zuzFeature, zuzFeatureDefinition->DepthAttributeIndex, &depth));
        // Without vector options there is no sounding style: the depth goes alone, as with the old form.
        if (!file->vectorOptionsBlockPtr || file->vectorOptionsBlockPtr->OldVectorOptionsStruct()) {
            t = -1;
        } else {
            int s = file->vectorOptionsBlockPtr->SoundingTextIndex();
            const ZuzTextDefinitionBlockPtr& texts = file->currentTextDefinitionBlockPtr;
            if (s >= 0 && texts && s < texts->Count()) {
                t = s;
            } else {
                t = -1;
                depth = NAN;
            }
        }
    }
    // There is neither text, icon nor depth to show.
    if (t == -1 && icon == -1 && std::isnan(depth))
        return ZuzStatus::Ok();
    if (!vectorTilePtr->ValidVertexRange(point->GeometryIndex, point->Count))
        return ZuzStatus::Ok();
    // Each vertex becomes its own one-point item. No label set is passed, so repeated labels are
    // not suppressed for points.
    for (int i = 0; i < point->Count; i++) {
        POINT at;
        ZUZ_TRY(vectorTilePtr->PixelAtIndex(point->GeometryIndex + i, &at));
        ZUZ_TRY(ZuzFile_AddToRenderItems(file, zuzFeatureDefinition, zuzFeature, 1, OnePoint(at), true,
                                         pBitmap->pixels_wide, pBitmap->pixels_high, t, icon, depth, link, nullptr,
                                         renderItems, nRenderItemCount));
    }
    return ZuzStatus::Ok();
}

ZuzStatus ZuzFile_AddLineLabel(ZuzFile* file, const ZuzFeatureDefinition* zuzFeatureDefinition,
                               const ZuzFeature* zuzFeature, const std::shared_ptr<ZuzVectorTile>& vectorTilePtr,
                               const ChainStruct* chain, BITMAP* pBitmap, int textDefinitionIndex,
                               VanteloRenderItem** renderItems, U32* nRenderItemCount)
{
    // A depth contour with a depth attribute is labelled with its depth even without a text
    // definition.
    bool contour = zuzFeatureDefinition->FeatureType == ZuzFeatureTypes_DepthContour &&
                   zuzFeatureDefinition->DepthAttributeIndex != -1;
    if (textDefinitionIndex == -1 && !contour)
        return ZuzStatus::Ok();
    float depth = NAN;
    if (contour)
        ZUZ_TRY(file->GetFeatureValueAsFloat(*zuzFeature, zuzFeatureDefinition->DepthAttributeIndex, &depth));
    // Advanced before the range check, so a skipped chain still moves the anchor for the next one.
    chainSelectionQuadrant = (chainSelectionQuadrant + 1) % 4;
    int q = chainSelectionQuadrant;
    if (!vectorTilePtr->ValidVertexRange(chain->VertexIndex, chain->Count))
        return ZuzStatus::Ok();

    int w = pBitmap->pixels_wide, h = pBitmap->pixels_high;
    std::vector<POINT> pts((size_t)chain->Count);
    Int32 first = -1, last = -1;
    // first is the first vertex on the bitmap, and last is the end of the unbroken run that
    // follows it; later runs after a gap are ignored. x must be below w, while y may equal h.
    for (Int32 k = 0; k < chain->Count; k++) {
        ZUZ_TRY(vectorTilePtr->PixelAtIndex(chain->VertexIndex + k, ZuzGeometryType_Line, &pts[k]));
        bool on = pts[k].x >= 0 && pts[k].x < w && pts[k].y >= 0 && pts[k].y <= h;
        if (first == -1) {
            if (on)
                first = last = k;
        } else if (on && last == k - 1) {
            last = k;
        }
    }
    if (first == -1)
        return ZuzStatus::Ok();
    // Up to two points are taken, giving the label its direction.
    Int32 n = chain->Count < 2 ? chain->Count : 2;
    Int32 run = last - first + 1;
    if (run < n)
        return ZuzStatus::Ok();
    // q from 0 to 3 puts start at 1/8, 3/8, 5/8 or 7/8 of the run. Example: first 10 and last 29
    // give a run of 20; with q 2, 20 × 5 / 8 = 12, so start is 22 and the points are 22 and 23.
    Int32 start = first + (Int32)(((Int64)run * (2 * q + 1)) / 8);
    // A start whose points would reach past last falls back to the run's first vertex.
    if (start + n > last)
        start = first;
    POINT* at = static_cast<POINT*>(std::malloc(sizeof(POINT) * (size_t)n));
    if (at == nullptr)
        return ZuzStatus::Ok();
    for (Int32 i = 0; i < n; i++)
        at[i] = pts[(size_t)(start + i)];
    return ZuzFile_AddToRenderItems(file, zuzFeatureDefinition, zuzFeature, n, at, true, w, h, textDefinitionIndex,
                                    -1, depth, false, nullptr, renderItems, nRenderItemCount);
}

ZuzStatus ZuzFile_AddAreaLabel(ZuzFile* file, const ZuzFeatureDefinition* zuzFeatureDefinition,
                               const ZuzFeature* zuzFeature, const std::shared_ptr<ZuzVectorTile>& vectorTilePtr,
                               const VectorObjectStruct* area, BITMAP* pBitmap, int textDefinitionIndex,
                               std::set<int>* textIndicesAlreadyRendered, VanteloRenderItem** renderItems,
                               U32* nRenderItemCount)
{
    // A feature without a text hint gets no area label.
    Int32 hint = vectorTilePtr->TextHintIndexForFeature(area->FeatureId);
    if (hint == -1)
        return ZuzStatus::Ok();
    // The hint counts from the vertex table's byte offset, taken as a vertex index.
    Int64 index = (Int64)vectorTilePtr->VertexTableOffset() + hint;
    // Checked as a 64-bit index before it is narrowed to Int32.
    if (!vectorTilePtr->ValidVertexRange(index, 1))
        return ZuzStatus::Ok();
    POINT at;
    ZUZ_TRY(vectorTilePtr->PixelAtIndex((Int32)index, &at));
    // The shared set is passed. An area whose label string was already placed in this draw is
    // still added, with the style index but no text.
    return ZuzFile_AddToRenderItems(file, zuzFeatureDefinition, zuzFeature, 1, OnePoint(at), true,
                                    pBitmap->pixels_wide, pBitmap->pixels_high, textDefinitionIndex, -1, NAN, false,
                                    textIndicesAlreadyRendered, renderItems, nRenderItemCount);
}

} // namespace Quillon
