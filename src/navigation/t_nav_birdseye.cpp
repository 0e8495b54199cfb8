// Which bird's-eye views the view task offers, by the chart in use.
#include "navigation/t_nav_birdseye.h"

#include "chart/t_chart_highway.h"
#include "chart/t_chart_view.h"
#include "chart/u_chart_generic.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "navigation/t_nav_pending.h"
#include "ui/u_info_layers.h"
#include "ui/u_view.h"

namespace {

// The draw function the bird's-eye panes use when it is not null. It stays null until
// T_NAV_vSetBirdsEyeDraw sets it, and T_NAV_vDrawBirdsEye falls back to the highway view while it
// is.
T_NAV_BIRDSEYE_DRAW s_pfnBirdsEyeDraw = nullptr;

// Unregisters the left and right panes of both chart-plus-bird's-eye views, then the instrument
// info layer. The full bird's-eye view is not touched here.
void removeBirdsEyeSplits()
{
    for (LAYER_ID v : {CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY, CHART_PLUS_BIRDS_EYE_INSTRUMENT_VIEW_PRIORITY}) {
        U_VIEW_bUnRegisterLayerSplit(v, SPLIT_LEFT_WINDOW);
        U_VIEW_bUnRegisterLayerSplit(v, SPLIT_RIGHT_WINDOW);
    }
    U_VIEW_bUnRegisterLayer(INFO_CHART_PLUS_BIRDS_EYE_INSTRUMENT_LAYER);
}

} // namespace

void T_NAV_vSetBirdsEyeDraw(T_NAV_BIRDSEYE_DRAW pfnDraw) { s_pfnBirdsEyeDraw = pfnDraw; }

void T_NAV_vDrawBirdsEye(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow)
{
    if (s_pfnBirdsEyeDraw != nullptr)
        s_pfnBirdsEyeDraw(pBitmap, pWindow);
    else
        T_CHART_vDrawHighwayView(pBitmap, pWindow);
}

void T_NAV_vRefreshBirdEyesViews(void)
{
    // The source noted by the chart menus lags when a card opens under the
    // automatic choice; the switch's own answer is the one in force.
    const U_CHART_GENERIC_CHART_SOURCE_MODE source = U_CHART_GENERIC_eGetChartSourceMode();
    // Over the base map, the full view goes as well as the splits.
    if (source == CSM_VANTELOBASEMAP) {
        U_VIEW_bUnRegisterLayer(BIRDS_EYE_VIEW_PRIORITY);
        removeBirdsEyeSplits();
        return;
    }
    U_VIEW_bRegisterLayer(T_NAV_vDrawBirdsEye, BIRDS_EYE_VIEW_PRIORITY, USED_BY_NONE, 0, FCID_SVHI, TRUE,
                          &Playback, &Simulation, nullptr);
    // A valid FCID_IPCS of 1 keeps the full view that was just registered but drops both split
    // views. A failed fetch or any other value goes on to register them.
    U32 ipcs = 0;
    if (H_DATABASE_bFetchValidU32(FCID_IPCS, &ipcs) && ipcs == 1) {
        removeBirdsEyeSplits();
        return;
    }
    struct Split {
        LAYER_ID view;
        FOURCHARID item, split;
    };
    for (const Split& s : {Split{CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY, FCID_SVCB, FCID_SZCB},
                           Split{CHART_PLUS_BIRDS_EYE_INSTRUMENT_VIEW_PRIORITY, FCID_SVI2, FCID_SZI2}}) {
        // Each split view gets the bird's-eye on the left and the chart on the right. Both halves
        // share that view's item and split ids.
        U_VIEW_bRegisterLayerSplit(T_NAV_vDrawBirdsEye, s.view, USED_BY_NONE, 0, s.item, TRUE, &Playback,
                                   &Simulation, nullptr, SPLIT_LEFT_WINDOW, s.split);
        U_VIEW_bRegisterLayerSplit(T_CHART_vDrawChartView, s.view, USED_BY_NONE, 0, s.item, TRUE, &Playback,
                                   &Simulation, nullptr, SPLIT_RIGHT_WINDOW, s.split);
    }
    U_VIEW_bRegisterLayer(U_INFO_vDrawChartInstrumentViewLayer,
                          INFO_CHART_PLUS_BIRDS_EYE_INSTRUMENT_LAYER, CHART_PLUS_BIRDS_EYE_INSTRUMENT_VIEW_PRIORITY, 0,
                          0, TRUE, nullptr, nullptr, nullptr);
}
