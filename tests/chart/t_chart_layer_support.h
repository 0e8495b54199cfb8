// Test support for the chart detail lists.
#pragma once

// Back to the state at start: lists flagged, no build yet, submenu not up.
void T_CHART_LAYER_vResetModule(void);
