/*
 * Answers, for a view and pane, whether the navigation engine owns it. Each function passes one
 * column of the tnavviews table to bIs, with -3 standing for the current view or split wherever
 * the caller gives neither. The dialog hooks hand two of these answers to the dialog drawing. The
 * drawing view reads "CVEW" and falls back to the current view.
 */
#include "navigation/t_nav_views.h"

#include "core/h_database.h"
#include "core/h_items.h"
#include "ui/u_dialog.h"

#include "navigation/t_nav_views_internal.h"

using tnavviews::bIs;
using tnavviews::kCurrent;

BOOLEAN T_NAV_bIsMyView(S32 s32Layer, S32 s32Split) { return bIs(tnavviews::kMyView, s32Layer, s32Split); }

BOOLEAN T_NAV_bIsMyChartView(S32 s32Layer) { return bIs(tnavviews::kChartView, s32Layer, kCurrent); }

BOOLEAN T_NAV_bIsMyChartCursorView(S32 s32Layer, S32 s32Split)
{
    return bIs(tnavviews::kChartCursorView, s32Layer, s32Split);
}

BOOLEAN T_NAV_bIsMyChartMainView(S32 s32Layer, S32 s32Split)
{
    return bIs(tnavviews::kChartMainView, s32Layer, s32Split);
}

BOOLEAN T_NAV_bIsMyBirdsEyeView(S32 s32Layer) { return bIs(tnavviews::kBirdsEyeView, s32Layer, kCurrent); }

BOOLEAN T_NAV_bIsMyBirdsEyeCursorView(S32 s32Layer, S32 s32Split)
{
    return bIs(tnavviews::kBirdsEyeCursorView, s32Layer, s32Split);
}

BOOLEAN T_NAV_bIsMyChartPlusChartView(S32 s32Layer, S32 s32Split)
{
    return bIs(tnavviews::kChartPlusChartView, s32Layer, s32Split);
}

BOOLEAN T_NAV_bIsMyChartPlusChartLeftView(S32 s32Layer, S32 s32Split)
{
    return bIs(tnavviews::kChartPlusChartLeftView, s32Layer, s32Split);
}

BOOLEAN T_NAV_bIsMyInstrumentView(S32 s32Layer) { return bIs(tnavviews::kInstrumentView, s32Layer, kCurrent); }

void T_NAV_vInstallDialogHooks(void)
{
    // Static, so the pointer handed to the dialog stays valid after this function returns.
    static const U_DIALOG_PANE_HOOKS hooks = {T_NAV_bIsMyInstrumentView, T_NAV_bIsMyBirdsEyeCursorView};
    U_DIALOG_vSetPaneHooks(&hooks);
}

S32 T_NAV_s32DrawingView(void)
{
    S32 nView = kCurrent;
    if (!H_DATABASE_bFetchS32(FCID_CVEW, &nView, nullptr, nullptr))
        nView = kCurrent;
    // A failed fetch and a stored -3 both end here as the current view; any other stored value is
    // returned unchanged.
    return nView == kCurrent ? (S32)U_VIEW_eCurrentView() : nView;
}
