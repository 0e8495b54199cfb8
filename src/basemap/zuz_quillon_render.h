// Drawing the base map for a view.
#pragma once
#include "basemap/zuz_quillon_interface.h"

// Computes the view edges and centre from ptCenterMM, nPixelsPerMMM and Bitmap.
void ZuzFile_FindBoundaries(U_CHART_GENERIC_ChartInstance_VBTestChartData* inst);
// Draws areas and lines into pBitmap and fills the text styles and render items.
void ZuzFile_DrawPolygonsAndLines(U_CHART_GENERIC_ChartInstance_VBTestChartData* inst, BITMAP* pBitmap);
// The boundaries as ZuzFile_FindBoundaries; draws nothing.
void ZuzFile_DrawRasterTiles(U_CHART_GENERIC_ChartInstance_VBTestChartData* inst);
// Frees the render items and the query items; keeps the text styles.
void ZuzFile_FreeLists(U_CHART_GENERIC_ChartInstance_VBTestChartData* inst);
