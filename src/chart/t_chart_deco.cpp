// Chart decorations. Placeholder bodies: each does nothing and answers a neutral value
// until the module is written.
#include "chart/t_chart_deco.h"

void T_CHART_vRenderChartScale(NAV_VIEW_INFO* /*pNVI*/, S32 /*nXPosition*/, S32 /*nYPosition*/, const FONT_DEF* /*pFont*/) {}
void T_CHART_vRenderChartScaleOnRight(NAV_VIEW_INFO* /*pNVI*/, S32 /*nXPosition*/, S32 /*nYPosition*/, const FONT_DEF* /*pFont*/) {}
void T_CHART_vDrawUpperRightStrings(BITMAP* /*pBitmap*/, WINDOW_SPECIFICATION_POINTER /*psWindowSpec*/, S32 /*nWindowWidth*/, const ARRAY_OF_STRING_PTRS* /*pString1*/, const ARRAY_OF_STRING_PTRS* /*pString2*/, const ARRAY_OF_STRING_PTRS* /*pString3*/) {}
void T_CHART_vRenderMapBorders(MAPDIRECTORY2** /*pMapDirectory*/, NAV_VIEW_INFO* /*pNVI*/) {}
void T_CHART_vRenderLatLonLines(NAV_VIEW_INFO* /*pNVI*/, BOOLEAN /*bHasCartography*/) {}
BOOLEAN T_CHART_bRenderLatLonPair(NAV_VIEW_INFO* /*pNVI*/, POSITION /*posStep*/, S32 /*nLimitsMM*/, DATUM_PLANE /*Datum*/) { return FALSE; }
ERRORCODE T_CHART_eRenderBluePageInfo(NAV_VIEW_INFO* /*pNVI*/) { return T_CHART_STATUS_ABORTED; }
