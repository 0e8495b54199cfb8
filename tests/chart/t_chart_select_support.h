// Test support of the chart-select task: back to its start-up state.
#pragma once
#include "chart/t_chart_select_internal.h"

// Both lists freed and every field at its start value.
inline void T_CHART_SELECT_vResetStateForTest(void) { tchartselect::ResetState(); }
