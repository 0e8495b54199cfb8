/*
 * Installs this module's drawing functions into the view-layer, navigation and chart service
 * tables. The layer and box tables are static, so the pointers handed over remain valid after
 * return. The chart table is copied from the current one, gets its three info entries replaced and
 * is set back, so its other entries are kept.
 */
#include "info/t_info_install.h"

#include "chart/t_chart_state.h"
#include "core/h_databox.h"
#include "info/t_info_box.h"
#include "info/t_info_cursor.h"
#include "info/t_info_instrument.h"
#include "info/t_info_layer.h"
#include "navigation/ibrf_render.h"
#include "ui/u_info_layers.h"

namespace {

void DrawActiveCursor(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER psWindowSpec)
{
    // The cursor hook receives only bitmap and window; the layer x of -2 is supplied here, as the
    // layer callers supply it.
    T_INFO_vDrawInfoLayer_ActiveCursor(pBitmap, psWindowSpec, POINT{-2, 0});
}

} // namespace

void T_INFO_vInstallDrawingHooks(void)
{
    static const U_INFO_LAYER_HOOKS layers = {T_INFO_vDrawInfoLayer_Instrumentation_TrackChartView,
                                              T_INFO_vDrawInfoLayer_Instrumentation_ChartInstrumentView};
    U_INFO_vSetLayerHooks(&layers);
    static const IBRF_INFO_SERVICES boxes = {T_INFO_vDrawInfoBar, T_INFO_nDrawInfoBox, T_INFO_bBlinkState};
    IBRF_vSetInfoServices(&boxes);
    T_CHART_SERVICES chart = *T_CHART_pServices();
    chart.info.pfnFCIDNonZero = T_INFO_bFCIDNonZero;
    chart.info.pfnConvertAlphaVector = T_INFO_u8ConvertAlphaVector;
    chart.info.pfnDrawActiveCursor = DrawActiveCursor;
    T_CHART_vSetServices(&chart);
}
