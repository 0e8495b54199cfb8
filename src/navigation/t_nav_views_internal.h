// The view-identity table behind t_nav_views.h, inline so the key handler
// and the cursor answer the same questions without linking the view module.
#pragma once
#include "core/u_layer_ids.h"
#include "ui/u_view.h"

namespace tnavviews {

// One question each, a column of the table.
enum Test : U32 {
    kMyView,
    kChartView,
    kChartCursorView,
    kChartMainView,
    kBirdsEyeView,
    kBirdsEyeCursorView,
    kChartPlusChartView,
    kChartPlusChartLeftView,
    kInstrumentView,
    kTestCount,
};

// Panes a view answers yes for, as bits of SPLIT_WINDOW_TYPE.
constexpr U8 kNo = 0;
constexpr U8 kLeft = 1u << SPLIT_LEFT_WINDOW;
constexpr U8 kRight = 1u << SPLIT_RIGHT_WINDOW;
constexpr U8 kAny = 0xFF; // whatever the pane, also an unknown one

struct Row {
    S32 view;
    U8 panes[kTestCount];
};

// Columns in the order of Test.
inline constexpr Row kViews[] = {
    {CHART_VIEW_PRIORITY, {kAny, kAny, kAny, kAny, kNo, kNo, kNo, kNo, kNo}},
    {CHART_ICE_VIEW_PRIORITY, {kAny, kAny, kAny, kAny, kNo, kNo, kNo, kNo, kNo}},
    {BIRDS_EYE_VIEW_PRIORITY, {kAny, kNo, kNo, kNo, kAny, kAny, kNo, kNo, kNo}},
    {CHART_PLUS_PILOT_BOOK_VIEW_PRIORITY, {kLeft, kAny, kLeft, kLeft, kNo, kNo, kNo, kNo, kNo}},
    {CHART_PLUS_2D_VIEW_PRIORITY, {kRight, kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo}},
    {CHART_PLUS_2D_ICE_VIEW_PRIORITY, {kRight, kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo}},
    {CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY, {kAny, kAny, kRight, kRight, kAny, kLeft, kNo, kNo, kNo}},
    {CHART_PLUS_CHART_VIEW_PRIORITY, {kAny, kAny, kAny, kRight, kNo, kNo, kAny, kLeft, kNo}},
    {CHART_PLUS_CHART_ICE_VIEW_PRIORITY, {kAny, kAny, kAny, kRight, kNo, kNo, kAny, kLeft, kNo}},
    {BIG_DIGITS_BIRDS_EYE_VIEW_PRIORITY, {kAny, kNo, kNo, kNo, kAny, kAny, kNo, kNo, kNo}},
    {CHART_BIG_DIGITS_VIEW_PRIORITY, {kAny, kAny, kAny, kAny, kNo, kNo, kNo, kNo, kNo}},
    {NO_INFO_CHART_VIEW_PRIORITY, {kAny, kAny, kAny, kAny, kNo, kNo, kNo, kNo, kNo}},
    {BIRDS_EYE_INSTRUMENT_VIEW_PRIORITY, {kAny, kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo}},
    {CHART_PLUS_BIRDS_EYE_INSTRUMENT_VIEW_PRIORITY, {kAny, kAny, kRight, kRight, kLeft, kLeft, kNo, kNo, kAny}},
    {CHART_INSTRUMENT_VIEW_PRIORITY, {kAny, kAny, kAny, kAny, kNo, kNo, kNo, kNo, kAny}},
    {CHART_ON_LEFT_PLUS_ORVEX_ON_RIGHT_VIEW_PRIORITY, {kLeft, kLeft, kLeft, kNo, kNo, kNo, kAny, kLeft, kNo}},
};

constexpr S32 kCurrent = -3;

// -3 for the view or the split takes the current one ("CVEW", "CVAS").
inline BOOLEAN bIs(Test eTest, S32 s32View, S32 s32Split)
{
    const S32 view = s32View == kCurrent ? (S32)U_VIEW_eCurrentView() : s32View;
    const S32 split = s32Split == kCurrent ? (S32)U_VIEW_eCurrentSplit() : s32Split;
    for (const Row& r : kViews) {
        if (r.view != view)
            continue;
        const U8 panes = r.panes[eTest];
        if (panes == kAny)
            return TRUE;
        return split >= 0 && split < 8 && (panes & (1u << split)) != 0 ? TRUE : FALSE;
    }
    return FALSE;
}

} // namespace tnavviews
