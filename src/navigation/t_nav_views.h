// Which views and panes are the navigation engine's: a render is only worth
// its time for a pane on the screen, and the keys, the cursor and the express
// items go to these panes only. -3 stands for the current view, or split.
#pragma once
#include "kernel/l_types.h"

// Every navigation pane (chart, bird's-eye and their splits).
BOOLEAN T_NAV_bIsMyView(S32 s32Layer, S32 s32Split);
// A 2D chart is drawn in the view (on the current pane of a view that has one
// chart pane beside something else).
BOOLEAN T_NAV_bIsMyChartView(S32 s32Layer);
// A 2D chart pane that has the cursor.
BOOLEAN T_NAV_bIsMyChartCursorView(S32 s32Layer, S32 s32Split);
// The view's main chart pane: as the cursor panes, the right one of two charts.
BOOLEAN T_NAV_bIsMyChartMainView(S32 s32Layer, S32 s32Split = -3);
// A bird's-eye pane is drawn in the view (on the current pane where it shares
// the view with the instruments).
BOOLEAN T_NAV_bIsMyBirdsEyeView(S32 s32Layer);
BOOLEAN T_NAV_bIsMyBirdsEyeCursorView(S32 s32Layer, S32 s32Split);
// The view is split into two chart panes; either pane answers.
BOOLEAN T_NAV_bIsMyChartPlusChartView(S32 s32Layer, S32 s32Split = -3);
// As above, left pane only.
BOOLEAN T_NAV_bIsMyChartPlusChartLeftView(S32 s32Layer, S32 s32Split);
BOOLEAN T_NAV_bIsMyInstrumentView(S32 s32Layer);
// Gives the dialog drawing these answers about the panes (start-up).
void T_NAV_vInstallDialogHooks(void);
// "CVEW", or the current view while that item is unknown (-3): the view the
// chart drawing places its boxes for.
S32 T_NAV_s32DrawingView(void);
