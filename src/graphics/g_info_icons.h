// Placeholder art of the chart-instrument bands, made by the program on first
// use (G_INFO_ICONS_vInit; calling it again does nothing). 32-bit RGBA icons
// drawn with G_ICON_vPut at their lower-left corner. Each says what it is:
// the bearing needle a downward yellow wedge marked "B", the cross-track boats
// a boat hull seen from above marked "X" (white on dark, dark on light for the
// inverted palettes, red for a boat beyond the bar's range).
#pragma once
#include "graphics/g_icon.h"

void G_INFO_ICONS_vInit(void);

extern ICON Bearing_needle_icon;    // 21 x 28
extern ICON XTE_boat_icon;          // 30 x 56
extern ICON XTE_boat_inverted_icon; // 30 x 56
extern ICON XTE_boat_red_icon;      // 30 x 56
