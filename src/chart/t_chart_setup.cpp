// Chart set-up per card slot. Placeholder bodies: each does nothing and answers a neutral value
// until the module is written.
#include "chart/t_chart_setup.h"

void T_CHART_vEstablishChartTypesInSlots(BOOLEAN /*bForce*/) {}
void T_CHART_vSetupCharts(U32 /*nLanguage*/) {}
void T_CHART_vResetLayerIndices(void) {}
void T_CHART_vSetSatelliteLayer(U32 /*u32Base*/, S32 /*s32Overlay*/, BOOLEAN /*bRight*/) {}
