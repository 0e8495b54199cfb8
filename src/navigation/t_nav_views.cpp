#include "navigation/t_nav_views.h"

#include "core/u_layer_ids.h"
#include "ui/u_view.h"

namespace {

constexpr S32 kCurrent = -3;

S32 View(S32 s32Layer) { return s32Layer == kCurrent ? (S32)U_VIEW_eCurrentView() : s32Layer; }
S32 Split(S32 s32Split) { return s32Split == kCurrent ? (S32)U_VIEW_eCurrentSplit() : s32Split; }

} // namespace

BOOLEAN T_NAV_bIsMyChartView(S32 s32Layer)
{
    switch (View(s32Layer)) {
    case CHART_VIEW_PRIORITY:
    case CHART_ICE_VIEW_PRIORITY:
    case CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY:
    case CHART_PLUS_CHART_VIEW_PRIORITY:
    case CHART_PLUS_CHART_ICE_VIEW_PRIORITY:
    case CHART_BIG_DIGITS_VIEW_PRIORITY:
    case NO_INFO_CHART_VIEW_PRIORITY:
    case CHART_INSTRUMENT_VIEW_PRIORITY:
    case CHART_PLUS_PILOT_BOOK_VIEW_PRIORITY:
    case CHART_PLUS_BIRDS_EYE_INSTRUMENT_VIEW_PRIORITY:
        return TRUE;
    case CHART_ON_LEFT_PLUS_ORVEX_ON_RIGHT_VIEW_PRIORITY:
        return U_VIEW_eCurrentSplit() == SPLIT_LEFT_WINDOW;
    default:
        return FALSE;
    }
}

BOOLEAN T_NAV_bIsMyChartMainView(S32 s32Layer)
{
    const S32 split = Split(kCurrent);
    switch (View(s32Layer)) {
    case CHART_VIEW_PRIORITY:
    case CHART_ICE_VIEW_PRIORITY:
    case CHART_BIG_DIGITS_VIEW_PRIORITY:
    case NO_INFO_CHART_VIEW_PRIORITY:
    case CHART_INSTRUMENT_VIEW_PRIORITY:
        return TRUE;
    case CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY:
    case CHART_PLUS_CHART_VIEW_PRIORITY:
    case CHART_PLUS_CHART_ICE_VIEW_PRIORITY:
    case CHART_PLUS_BIRDS_EYE_INSTRUMENT_VIEW_PRIORITY:
        return split == SPLIT_RIGHT_WINDOW;
    case CHART_PLUS_PILOT_BOOK_VIEW_PRIORITY:
        return split == SPLIT_LEFT_WINDOW;
    default:
        return FALSE;
    }
}

BOOLEAN T_NAV_bIsMyChartPlusChartView(S32 s32Layer, S32)
{
    const S32 v = View(s32Layer);
    return v == CHART_PLUS_CHART_VIEW_PRIORITY || v == CHART_PLUS_CHART_ICE_VIEW_PRIORITY ||
           v == CHART_ON_LEFT_PLUS_ORVEX_ON_RIGHT_VIEW_PRIORITY;
}

BOOLEAN T_NAV_bIsMyChartPlusChartLeftView(S32 s32Layer, S32 s32Split)
{
    return T_NAV_bIsMyChartPlusChartView(s32Layer, s32Split) && Split(s32Split) == SPLIT_LEFT_WINDOW;
}

BOOLEAN T_NAV_bIsMyView(S32, S32) { return FALSE; }
BOOLEAN T_NAV_bIsMyChartCursorView(S32, S32) { return FALSE; }
BOOLEAN T_NAV_bIsMyBirdsEyeView(S32) { return FALSE; }
BOOLEAN T_NAV_bIsMyBirdsEyeCursorView(S32, S32) { return FALSE; }
BOOLEAN T_NAV_bIsMyInstrumentView(S32) { return FALSE; }
