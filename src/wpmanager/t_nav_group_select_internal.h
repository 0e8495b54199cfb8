// Module state of the selection, for its tests.
#pragma once
#include "kernel/l_types.h"

// The short pause before the refusal tone of "Set As Default" in a route.
extern void (*g_pfnNavGroupSelectPause)(TICKS);
