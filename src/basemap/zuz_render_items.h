// Labels, icons and soundings that a draw leaves for the chart display: which
// objects become items, what each holds, where a line label sits.
#pragma once
#include <cmath>
#include <memory>
#include <set>

#include "basemap/zuz_quillon_interface.h"
#include "basemap/zuz_types.h"

namespace Quillon {

class ZuzFile;
class ZuzFeatureDefinition;
struct ZuzFeature;
class ZuzVectorTile;
struct VectorObjectStruct;
struct ChainStruct;

// Appends one zeroed item, growing the array geometrically; NULL when memory
// runs out (the list is then unchanged).
VanteloRenderItem* ZuzFile_NewRenderItem(VanteloRenderItem** renderItems, U32* nRenderItemCount);
// Releases every item and the array; NULL and 0 after.
void ZuzFile_FreeRenderItems(VanteloRenderItem** renderItems, U32* nRenderItemCount);

// One item at pointsBitmap (taken over: kept by the item or freed). With a set,
// an area label's text is given only once per draw.
ZuzStatus ZuzFile_AddToRenderItems(ZuzFile* file, const ZuzFeatureDefinition* zuzFeatureDefinition,
                                   const ZuzFeature* kf, int nPoints, POINT* pointsBitmap, bool checkBounds, int width,
                                   int height, int textDefinitionIndex, int iconIndex, float depth,
                                   bool linkTextAndIcon, std::set<int>* textIndicesAlreadyRendered,
                                   VanteloRenderItem** renderItems, U32* nRenderItemCount);

// Items for a point object: icon, text and sounding depth of its definition.
ZuzStatus ZuzFile_AddRenderPointToList(U_CHART_GENERIC_ChartInstance_VBTestChartData* inst,
                                       const ZuzFeature* zuzFeature,
                                       const ZuzFeatureDefinition* zuzFeatureDefinition,
                                       const std::shared_ptr<ZuzVectorTile>& vectorTilePtr,
                                       const VectorObjectStruct* point, BITMAP* pBitmap, int displayLevel,
                                       VanteloRenderItem** renderItems, U32* nRenderItemCount);

// The label of one line chain, placed along its visible run (t: validated text
// definition or -1).
ZuzStatus ZuzFile_AddLineLabel(ZuzFile* file, const ZuzFeatureDefinition* zuzFeatureDefinition,
                               const ZuzFeature* zuzFeature, const std::shared_ptr<ZuzVectorTile>& vectorTilePtr,
                               const ChainStruct* chain, BITMAP* pBitmap, int textDefinitionIndex,
                               VanteloRenderItem** renderItems, U32* nRenderItemCount);

// The label of an area at its feature's text hint.
ZuzStatus ZuzFile_AddAreaLabel(ZuzFile* file, const ZuzFeatureDefinition* zuzFeatureDefinition,
                               const ZuzFeature* zuzFeature, const std::shared_ptr<ZuzVectorTile>& vectorTilePtr,
                               const VectorObjectStruct* area, BITMAP* pBitmap, int textDefinitionIndex,
                               std::set<int>* textIndicesAlreadyRendered, VanteloRenderItem** renderItems,
                               U32* nRenderItemCount);

// t when it names a text definition of the current theme shown at displayLevel, else -1.
int ZuzFile_ValidTextDefinition(ZuzFile* file, int t, int displayLevel);

} // namespace Quillon
