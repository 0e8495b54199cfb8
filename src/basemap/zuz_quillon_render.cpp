// Placeholder bodies until the drawing and the query land.
#include "basemap/zuz_quillon_query.h"
#include "basemap/zuz_quillon_render.h"

void ZuzFile_FindBoundaries(U_CHART_GENERIC_ChartInstance_VBTestChartData*) {}
void ZuzFile_DrawPolygonsAndLines(U_CHART_GENERIC_ChartInstance_VBTestChartData*, BITMAP*) {}
void ZuzFile_DrawRasterTiles(U_CHART_GENERIC_ChartInstance_VBTestChartData*) {}
void ZuzFile_FreeLists(U_CHART_GENERIC_ChartInstance_VBTestChartData*) {}
void ZuzFile_ChartInfo(U_CHART_GENERIC_ChartInstance_VBTestChartData*, double, double, int) {}
void ZuzFile_FreeChartInfo(U_CHART_GENERIC_ChartInstance_VBTestChartData*) {}
