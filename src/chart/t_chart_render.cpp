// Chart rendering and the layer-code callbacks. Placeholder bodies: each does nothing and answers a neutral value
// until the module is written.
#include "chart/t_chart_render.h"

BOOLEAN T_CHART_bBackgroundRender(U32 /*nChartScale*/, CHART_TYPE /*eChartType*/) { return FALSE; }
ERRORCODE T_CHART_eRenderDetailedMap(MAPCONTEXT2* /*pMapContext*/, RESOURCECONTEXT2* /*pResourceContext*/, NAV_VIEW_INFO* /*pNVI*/, CHART_TYPE /*eChartType*/) { return T_CHART_STATUS_ABORTED; }
ERRORCODE T_CHART_eRenderFastMap(MAPCONTEXT2* /*pMapContext*/, NAV_VIEW_INFO* /*pNVI*/, BOOLEAN /*bContinue*/) { return T_CHART_STATUS_ABORTED; }
BOOL T_CHART_bCheckpointDetailed(void) { return FALSE; }
BOOL T_CHART_bAbortDetailedRender(void) { return FALSE; }
BOOLEAN T_CHART_bRendering(void) { return FALSE; }
void T_CHART_vLayerCodeCallbackDrawAerialPhotos(void* /*pChartWinInfo*/, UCHAR /*ucLayerCode*/) {}
void T_CHART_vLayerCodeCallbackFillUnfilledAreas(void* /*pChartWinInfo*/, UCHAR /*ucLayerCode*/) {}
void T_CHART_vLayerCodeCallbackLatLonLines(void* /*pChartWinInfo*/, UCHAR /*ucLayerCode*/) {}
void T_CHART_vLayerCodeCallbackHidden(void* /*pChartWinInfo*/, UCHAR /*ucLayerCode*/) {}
BOOLEAN T_CHART_bSetTransparencyRegister(BOOLEAN /*bRegister*/, BOOLEAN /*bRight*/) { return FALSE; }
