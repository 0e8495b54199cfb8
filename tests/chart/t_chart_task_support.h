// Test support of the chart task and the chart-source switch: back to the
// start-up state of their own statics.
#pragma once

// The task's redraw timer released and forgotten.
void T_CHART_vResetTaskForTest(void);
// The switch back on the base map with no instance, text buffer or query.
void U_CHART_GENERIC_vResetForTest(void);
// The render module back to its start values.
void T_CHART_vResetRenderForTest(void);
