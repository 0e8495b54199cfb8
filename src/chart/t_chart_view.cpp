// Chart view drawing. Placeholder bodies: each does nothing and answers a neutral value
// until the module is written.
#include "chart/t_chart_view.h"

void T_CHART_vDrawChartView(BITMAP* /*pBitmap*/, WINDOW_SPECIFICATION_POINTER /*psWindowSpec*/) {}
void T_CHART_vEnableChartInPopupWindow(BOOLEAN /*bEnable*/) {}
void T_CHART_vDrawChartInPopupWindow(BITMAP* /*pBitmap*/, WINDOW_SPECIFICATION_POINTER /*psWindowSpec*/, POINT* /*pChartCenterPosition*/, U16* /*pTwrItemsToShow*/) {}
