// Chart view drawing: the draw function of the 2D chart panes and of the
// waypoint manager's preview chart. Fills the pane's NAV_VIEW_INFO, shows the
// chart from the image cache or a quick render of its own, keeps a saved copy
// for unchanged redraws, then draws scale bar, status lines and the
// navigation overlay. Runs in the view task; never waits for the chart task.
#pragma once
#include "chart/t_chart_types.h"
#include "kernel/l_types.h"
#include "ui/u_view.h"

// Draw function of the chart views.
void T_CHART_vDrawChartView(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER psWindowSpec);
// Turns the preview chart on or off; off also drops the saved copies and the cached images.
void T_CHART_vEnableChartInPopupWindow(BOOLEAN bEnable);
// Draws the preview chart around a position with the chosen navigation items.
void T_CHART_vDrawChartInPopupWindow(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER psWindowSpec,
                                     POINT* pChartCenterPosition, U16* pTwrItemsToShow);
