// Test support: the chart scale module back to its state at start.
#pragma once

// Speed history, orientation memory and error state as at start; defined by the module.
void T_CHART_SCALE_vResetForTest(void);
