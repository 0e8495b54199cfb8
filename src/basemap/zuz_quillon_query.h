// Objects of the base map near a position.
#pragma once
#include "basemap/zuz_quillon_interface.h"

// Finds the objects within iRadiusInPixel pixels of the position and fills the query items.
void ZuzFile_ChartInfo(U_CHART_GENERIC_ChartInstance_VBTestChartData* inst, double dLatitude, double dLongitude,
                       int iRadiusInPixel);
// Frees the query items; nothing when there are none.
void ZuzFile_FreeChartInfo(U_CHART_GENERIC_ChartInstance_VBTestChartData* inst);
