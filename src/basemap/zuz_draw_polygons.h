// Areas and lines of one vector tile into the chart image: definitions with
// their per-feature overrides, theme colours, even-odd fills, outlines and
// cased lines, and the labels they ask for.
#pragma once
#include <memory>
#include <set>

#include "basemap/zuz_quillon_interface.h"
#include "basemap/zuz_types.h"
#include "graphics/g_polygonfill.h"

namespace Quillon {

class ZuzFile;
class ZuzFeatureDefinition;
struct ZuzFeature;
struct ZuzLineDefinition;
class ZuzVectorTile;
struct VectorObjectStruct;
struct ChainStruct;
class BufferedLines;

// Colour i of the current theme as RGB565; 0 (black) outside the table.
COLOR ZuzFile_ThemeColor(ZuzFile* file, int colorIndex, bool* found = nullptr);

// The object's line definition (its override first); -1 when none.
Int32 ZuzFile_GetLineDefinitionIndex(ZuzFile* file, const ZuzFeatureDefinition* zuzFeatureDefinition,
                                     const ZuzFeature* zuzFeature, const VectorObjectStruct* vectorObject);

ZuzStatus ZuzFile_DrawPolygonToBitmap(U_CHART_GENERIC_ChartInstance_VBTestChartData* inst,
                                      const ZuzFeature* zuzFeature, const ZuzFeatureDefinition* zuzFeatureDefinition,
                                      const std::shared_ptr<ZuzVectorTile>& vectorTilePtr,
                                      const VectorObjectStruct* polygon, ZUZ_BITMAP* pZuzBitmap, BITMAP* pBitmap,
                                      int displayLevel, std::set<int>* textIndicesAlreadyRendered,
                                      VanteloRenderItem** renderItems, U32* nRenderItemCount,
                                      BufferedLines* bufferedLines);

ZuzStatus ZuzFile_DrawLineToBitmap(U_CHART_GENERIC_ChartInstance_VBTestChartData* inst, const ZuzFeature* zuzFeature,
                                   const ZuzFeatureDefinition* zuzFeatureDefinition,
                                   const std::shared_ptr<ZuzVectorTile>& vectorTilePtr, const VectorObjectStruct* line,
                                   BITMAP* pBitmap, int displayLevel, VanteloRenderItem** renderItems,
                                   U32* nRenderItemCount, BufferedLines* bufferedLines);

// One chain: masked chains are skipped; single strokes are drawn at once,
// cased ones gathered while their parameters stay the same.
ZuzStatus ZuzFile_DrawLineChainToBitmap(U_CHART_GENERIC_ChartInstance_VBTestChartData* inst,
                                        const ZuzFeatureDefinition* zuzFeatureDefinition,
                                        const ZuzFeature* zuzFeature, const ZuzLineDefinition& lineDefinition,
                                        const std::shared_ptr<ZuzVectorTile>& vectorTilePtr,
                                        const ChainStruct* chainStruct, BITMAP* pBitmap, int textDefinitionIndex,
                                        int displayLevel, VanteloRenderItem** renderItems, U32* nRenderItemCount,
                                        BufferedLines* bufferedLines);

} // namespace Quillon
