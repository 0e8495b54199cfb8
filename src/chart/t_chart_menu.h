// The chart-source selector of the main menu ("Map Source" on the "Chart"
// tab) and two status questions of other modules: are the charts loaded,
// and must the boat be drawn as having no usable fix.
#pragma once
#include "kernel/l_types.h"

// (Re)builds the list of chart sources the cards allow and registers the
// selector; a card choice whose card is gone falls back to Auto with a note.
void T_CHART_vRegisterChartSelectMenuItem(void);
// The same, for the navigation module when it sets up its chart menus.
void T_CHART_vCallRegisterChartSelectMenuItem(void);
// The boat has no usable fix: a fix indicator that is valid but 0, no valid
// position, or a valid position without a valid heading. FALSE while the
// fix indicator itself is not valid.
BOOLEAN T_CHART_bGPSNoFix(void);
