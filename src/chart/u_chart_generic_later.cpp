// Layer catalogue and base-map copy of the chart-source switch,
// answering "nothing loaded" until their modules are written.
#include "chart/u_chart_generic.h"
#include "chart/u_chart_vantelo.h"

U32 U_CHART_GENERIC_u32FirstLayerOfType(SH_MAP_CARD_TYPE /*eType*/) { return 0; }
SH_MAP_CARD_TYPE U_CHART_GENERIC_eGetCardTypeFromIndex(U32 /*u32Index*/) { return UNKNOWN; }
const char* U_CHART_GENERIC_pGetChartCacheID(U32 /*u32Index*/) { return nullptr; }
const char* U_CHART_GENERIC_pGetChartPath(U32 /*u32Index*/) { return nullptr; }
const char* U_CHART_GENERIC_pGetLayerID(U32 /*u32Index*/) { return nullptr; }
const char* U_CHART_GENERIC_pGetPrefix(const char* /*pcSetupPath*/) { return nullptr; }
U32 U_CHART_GENERIC_u32GetGroupDisplayIDFromIndex(U32 /*u32Index*/) { return 1; }
U32 U_CHART_GENERIC_u32GetGroupingFromIndex(U32 /*u32Index*/) { return 0; }
U32 U_CHART_GENERIC_u32NumOfRecords(void) { return 0; }
U32 U_CHART_GENERIC_u32GetChartSelectGroups(void) { return 0; }
void U_CHART_GENERIC_vFindClosestLake(U32* /*pu32Base*/, S32* /*ps32Overlay*/) {}
U32 U_CHART_GENERIC_u32InitUpdateMapdata(const char* /*pcFolder*/) { return 0; }
// Until the copier exists an update replaces nothing, but the set is
// closed and checked again as after a real one.
U32 U_CHART_GENERIC_u32UpdateVanteloEmbeddedData(void)
{
    U_CHART_VANTELO_vBeginUpdate();
    U_CHART_VANTELO_vEndUpdate();
    return 0;
}
