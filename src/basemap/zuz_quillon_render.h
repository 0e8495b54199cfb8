// Drawing the base map for a view.
#pragma once
#include "basemap/zuz_quillon_interface.h"
#include "graphics/g_polygonfill.h"

// Computes the view edges and centre from ptCenterMM, nPixelsPerMMM and Bitmap;
// the top and bottom edges are held within the latitudes that convert back.
// FALSE (the fields keep their previous values) for a scale of 0 or less or a
// centre that does not convert.
BOOLEAN ZuzFile_FindBoundaries(U_CHART_GENERIC_ChartInstance_VBTestChartData* inst);
// Draws areas and lines into pBitmap and fills the text styles and render items.
// A file set that fails to draw leaves the frame colour only and no items; a tile
// that fails is logged, counted in nSkippedTileCount and left out.
void ZuzFile_DrawPolygonsAndLines(U_CHART_GENERIC_ChartInstance_VBTestChartData* inst, BITMAP* pBitmap);
// The boundaries as ZuzFile_FindBoundaries; draws nothing.
void ZuzFile_DrawRasterTiles(U_CHART_GENERIC_ChartInstance_VBTestChartData* inst);
// Frees the render items and the query items; keeps the text styles.
void ZuzFile_FreeLists(U_CHART_GENERIC_ChartInstance_VBTestChartData* inst);

namespace Quillon {
class ZuzStatus;
// One point from the program's map metres to the format's Web-Mercator metres.
ZuzStatus ZuzFile_QuillonMMToVanteloMM(const POINT* ptQuillonMM, POINT* ptVanteloMM);
// Fills the whole target with one colour.
void ZuzFile_FillFramebuffer(COLOR color, ZUZ_BITMAP* pBitmap);
} // namespace Quillon
