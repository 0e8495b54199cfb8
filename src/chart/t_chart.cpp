// The chart task. Placeholder bodies: each does nothing and answers a neutral value
// until the module is written.
#include "chart/t_chart.h"

void T_CHART_vMain(void) {}
void T_CHART_vHandleMail(BOOLEAN /*bDetailedRenderInProgress*/) {}
void T_CHART_vReloadCharts(U32 /*nLanguage*/) {}
void T_CHART_vReRenderAll(void) {}
void T_CHART_vChartDeclutter(void) {}
void T_CHART_vChartDeclutterHandleZoom(void) {}
void T_CHART_vChartDeclutterOnTimer(void) {}
void T_CHART_vCheckAutoZoom(void) {}
void T_CHART_vHandlePaletteChange(U32 /*u32Palette*/) {}
void T_CHART_vCheckBasemapUpdate(const char* /*pcFolder*/) {}
void T_CHART_vHandleChartCardRemoved(U32 /*u32Slot*/) {}
BOOLEAN T_CHART_bChartsAreLoaded(void) { return FALSE; }
void T_CHART_vRegisterChartSelectMenuItem(void) {}
