// Chart decorations: what is drawn over or into a chart picture that does not
// come from the chart data: scale bar, status lines, map borders, the
// latitude/longitude grid and the port, tide and current symbols.
#pragma once
#include "chart/t_chart_types.h"
#include "core/u_language.h"
#include "geo/nv_calc.h"
#include "geo/u_datum.h"
#include "graphics/g_truetype.h"
#include "kernel/l_types.h"
#include "ui/u_view.h"

// Scale bar with its label to the right (left edge of a pane).
void T_CHART_vRenderChartScale(NAV_VIEW_INFO* pNVI, S32 nXPosition, S32 nYPosition, const FONT_DEF* pFont);
// Scale bar with its label to the left (right edge of a pane).
void T_CHART_vRenderChartScaleOnRight(NAV_VIEW_INFO* pNVI, S32 nXPosition, S32 nYPosition, const FONT_DEF* pFont);
// Up to three language texts in the upper right corner; each may be NULL.
void T_CHART_vDrawUpperRightStrings(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER psWindowSpec, S32 nWindowWidth,
                                    const ARRAY_OF_STRING_PTRS* pString1, const ARRAY_OF_STRING_PTRS* pString2,
                                    const ARRAY_OF_STRING_PTRS* pString3);
// Outlines of the vendor chart maps.
void T_CHART_vRenderMapBorders(MAPDIRECTORY2** pMapDirectory, NAV_VIEW_INFO* pNVI);
// Latitude/longitude grid; bHasCartography picks the spacing table.
void T_CHART_vRenderLatLonLines(NAV_VIEW_INFO* pNVI, BOOLEAN bHasCartography);
// Grid spacing in degrees for a chart scale; the cartography table when a chart lies under the grid.
double T_CHART_dLatLonLineSpacing(S32 nChartScale, BOOLEAN bHasCartography);
// Palette colour of a grid line at these degrees: 16 whole degree, 17 whole minute, 18 other.
S32 T_CHART_s32LatLonLineColor(double dDegrees);
// One grid step; FALSE when the position cannot be converted.
BOOLEAN T_CHART_bRenderLatLonPair(NAV_VIEW_INFO* pNVI, POSITION posStep, S32 nLimitsMM, DATUM_PLANE Datum);
// Port, tide and current symbols: 0x80000000, 0x8100 when a card was removed while reading.
ERRORCODE T_CHART_eRenderBluePageInfo(NAV_VIEW_INFO* pNVI);
