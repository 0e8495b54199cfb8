// Placeholder art of the fishing-prediction feature, made by the program on
// first use (G_GILLMAP_ICONS_vInit; calling it again does nothing). 32-bit
// RGBA icons (ICON_PNG_IMAGE32) drawn with G_ICON_vPut at their lower-left
// corner. Each says what it is: the match icon is a yellow fish with a dark
// eye on a dark rim.
#pragma once
#include "graphics/g_icon.h"

void G_GILLMAP_ICONS_vInit(void);

// 20 x 14: one match of a search, drawn centred on it when zoomed out.
extern ICON Cvl_Tavro_Gillmap_Data_Icon;
