// The chart-source switch. Placeholder bodies: the switch starts on the
// built-in base map and answers neutral values until the module is written.
#include "chart/u_chart_generic.h"

U_CHART_GENERIC_CHART_SOURCE_MODE U_CHART_GENERIC_eGetChartSourceMode(void) { return CSM_VANTELOBASEMAP; }
BOOLEAN U_CHART_GENERIC_bIsChartRudiraras(void) { return FALSE; }
BOOLEAN U_CHART_GENERIC_bIsChartShoalbook(void) { return FALSE; }
BOOLEAN U_CHART_GENERIC_bIsChartVantelo(void) { return TRUE; }
void U_CHART_GENERIC_vSetChartSourceRudiraras(void) {}
void U_CHART_GENERIC_vChartCardOpen(U32 /*u32Index*/, U32 /*nMapX*/, U32 /*nMapY*/) {}
BOOLEAN U_CHART_GENERIC_vChartCardOpen_ShoalbookDualMMCPath(S32 /*s32Index*/, U32 /*nMapX*/, U32 /*nMapY*/) { return FALSE; }
void U_CHART_GENERIC_vChartCardOpenVantelo(U32 /*u32Index*/, U32 /*nMapX*/, U32 /*nMapY*/, U32 /*u32Unused*/) {}
void U_CHART_GENERIC_vChartCardClose(void) {}
void U_CHART_GENERIC_vGetCurrentPathName(char* /*ChartPathString*/) {}
BOOLEAN U_CHART_GENERIC_bIsChartCardValid(U32 /*u32Device*/) { return FALSE; }
char* U_CHART_GENERIC_pcChartCardName(U32 /*u32Device*/) { return nullptr; }
BOOLEAN U_CHART_GENERIC_bIsPOSMode(void) { return FALSE; }
void U_CHART_GENERIC_vSetPOSMode(BOOLEAN /*bPOSMode*/) {}
BOOLEAN U_CHART_GENERIC_bEnumChartInfoBegin(double /*fLatitude*/, double /*fLongitude*/) { return FALSE; }
char* U_CHART_GENERIC_pcEnumChartInfoNext(void) { return nullptr; }
void U_CHART_GENERIC_pcEnumChartInfoEnd(void) {}
void* U_CHART_GENERIC_vSBKPilotInit(double /*fLatitude*/, double /*fLongitude*/, int /*maxTrackPoints*/, double /*trackPointSpacing*/, char* /*pickText*/, int* /*pnPickDepth*/, int* /*pnazimuthFromStart*/, int* /*pndeeperFlag*/, int* /*pnuserPicked*/) { return nullptr; }
BOOLEAN U_CHART_GENERIC_bAbortCallBack_Shoalbook(void) { return FALSE; }
BOOLEAN U_CHART_GENERIC_bVanteloInfo(double /*fLatitude*/, double /*fLongitude*/) { return FALSE; }
U32 U_CHART_GENERIC_u32GetTotalVanteloItem(void) { return 0; }
const ICON* U_CHART_GENERIC_pGetVanteloInfo(U32 /*u32Cnt*/, U32* /*u32AttribCnt*/, double* /*fLat*/, double* /*fLon*/) { return nullptr; }
char* U_CHART_GENERIC_pcVanteloInfoAttrib(U32 /*u32Item*/, U32 /*u32Attrib*/, U32* /*u32Len*/) { return nullptr; }
void U_CHART_GENERIC_vFreeVanteloInfo(void) {}
ERRORCODE U_CHART_GENERIC_vRenderChart(NAV_VIEW_INFO* /*pNVI*/, BOOLEAN /*bRight*/) { return T_CHART_STATUS_ABORTED; }
ERRORCODE U_CHART_GENERIC_vRenderChart_POS(NAV_VIEW_INFO* /*pNVI*/) { return T_CHART_STATUS_ABORTED; }
