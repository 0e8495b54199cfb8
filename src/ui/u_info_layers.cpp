/*
 * Forwards two layer draw calls to hooks kept in one file-local table. Installing copies the
 * caller's table by value. A null table, or a null entry, makes the matching draw do nothing.
 */
#include "ui/u_info_layers.h"

namespace {

U_INFO_LAYER_HOOKS s_hooks = {};

} // namespace

void U_INFO_vSetLayerHooks(const U_INFO_LAYER_HOOKS* pHooks) { s_hooks = pHooks != nullptr ? *pHooks : U_INFO_LAYER_HOOKS{}; }

void U_INFO_vDrawTrackChartViewLayer(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow)
{
    if (s_hooks.pfnTrackChartView != nullptr)
        s_hooks.pfnTrackChartView(pBitmap, pWindow);
}

void U_INFO_vDrawChartInstrumentViewLayer(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow)
{
    if (s_hooks.pfnChartInstrumentView != nullptr)
        s_hooks.pfnChartInstrumentView(pBitmap, pWindow);
}

L_SEAM_DEFINE_AT(U_INFO_LAYER_SEAM, U_INFO_LAYER_HOOKS, &s_hooks, pfnTrackChartView, pfnChartInstrumentView);
