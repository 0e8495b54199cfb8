// The chart image cache. Placeholder bodies: each does nothing and answers a neutral value
// until the module is written.
#include "chart/t_chart_image.h"

void T_CHART_vFreeAll(void) {}
void T_CHART_vReturnUnusedChartImage(CHART_IMAGE* /*p*/) {}
CHART_IMAGE* T_CHART_pTakeChartImage(void) { return nullptr; }
CHART_IMAGE* T_CHART_pGetChartImage(POINT* /*pptCenterMM*/, S32 /*nChartRotation*/, S32 /*nChartScale*/, POINT* /*pptCenterRel*/, BOOLEAN* /*pbCovered*/, BOOLEAN /*bHasOffset*/, char* /*ChartPathString*/, U8 /*ChartTransparency*/, U8 /*Chart_Type*/, BOOLEAN /*bOldEyes*/) { return nullptr; }
BOOLEAN T_CHART_bIsChartImageSuitable(NAV_VIEW_INFO* /*pNVI*/, CHART_IMAGE* /*pChartImage*/, CHART_IMAGE* /*pExistingChartImage*/, BOOLEAN /*bCoveredByImage*/) { return FALSE; }
BOOLEAN T_CHART_bRenderingAvailable(NAV_VIEW_INFO* /*pNVI*/, S32 /*nClipLeft*/, S32 /*nClipBottom*/, BOOLEAN* /*pbOverzoom*/, BOOLEAN* /*pbCovered*/, BOOLEAN* /*pbComplete*/, BOOLEAN /*bHasOffset*/, U32 /*nLeftPane*/) { return FALSE; }
S32 T_CHART_nAbsRotationDiff(S32 /*nRotation1*/, S32 /*nRotation2*/) { return 0; }
void* T_CHART_pvMalloc(U32 /*nBytes*/) { return nullptr; }
void T_CHART_vResetMalloc(void) {}
void* T_CHART_vpAlloc(void) { return nullptr; }
