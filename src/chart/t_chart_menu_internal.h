// The chart-source selector's current list, for the test support.
#pragma once
#include "ui/u_menu.h"

// Count of the list; its texts and values through the pointers when not NULL.
U32 T_CHART_MENU_u32ChoicesInternal(const MENU_TEXT** ppTexts, const U32** ppValues);
