// Test support of the chart task's modules: back to the start-up state.
#pragma once

// The chart task's shared state as at start-up, and no services installed.
void T_CHART_vResetStateForTest(void);
