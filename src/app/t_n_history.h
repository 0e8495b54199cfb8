// What remains of the sonar history module in this build.
#pragma once
#include "kernel/l_types.h"

// TRUE for the sonar 2D views and the chart-plus-2D views; view -3 means
// the current view.
BOOLEAN T_N_HISTORY_bIs2DiewWithoutSplit(S32 view);
