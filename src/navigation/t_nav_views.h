// Which views show which chart pane, for the chart task's renders: a render is
// only worth its time for a pane on the screen. -3 stands for the current view
// (and its current split).
#pragma once
#include "kernel/l_types.h"

// A 2D chart is drawn in the view.
BOOLEAN T_NAV_bIsMyChartView(S32 s32Layer);
// The view's main (right or only) chart pane is the one with the cursor.
BOOLEAN T_NAV_bIsMyChartMainView(S32 s32Layer);
// The view is split into two chart panes.
BOOLEAN T_NAV_bIsMyChartPlusChartView(S32 s32Layer, S32 s32Split);
// As above, with the left pane the split in question.
BOOLEAN T_NAV_bIsMyChartPlusChartLeftView(S32 s32Layer, S32 s32Split);
// Every navigation pane (chart, bird's-eye and their splits).
BOOLEAN T_NAV_bIsMyView(S32 s32Layer, S32 s32Split);
// A 2D chart pane that has the cursor.
BOOLEAN T_NAV_bIsMyChartCursorView(S32 s32Layer, S32 s32Split);
// A bird's-eye pane, and the bird's-eye pane with the cursor.
BOOLEAN T_NAV_bIsMyBirdsEyeView(S32 s32Layer);
BOOLEAN T_NAV_bIsMyBirdsEyeCursorView(S32 s32Layer, S32 s32Split);
BOOLEAN T_NAV_bIsMyInstrumentView(S32 s32Layer);
