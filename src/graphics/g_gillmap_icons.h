// Placeholder art of the fishing-prediction feature, made by the program on
// first use (G_GILLMAP_ICONS_vInit; calling it again does nothing). 32-bit
// RGBA icons (ICON_PNG_IMAGE32) drawn with G_ICON_vPut at their lower-left
// corner. Each says what it is: the match icon is a yellow fish with a dark
// eye on a dark rim; the menu's pieces are framed plates with a mark of their
// use (a box with or without a tick, a triangle pointing the way, bars, a
// fish, knobs).
#pragma once
#include "graphics/g_icon.h"

void G_GILLMAP_ICONS_vInit(void);

// 20 x 14: one match of a search, drawn centred on it when zoomed out.
extern ICON Cvl_Tavro_Gillmap_Data_Icon;

// The menu's own pieces (arrows, slider and scroll marks are the menus' common
// ones, ui/u_menu_icons.h).
extern ICON Cvl_Tavro_Gillmap_Tab_Icon_Options, Cvl_Tavro_Gillmap_Tab_Icon_Species,
    Cvl_Tavro_Gillmap_Tab_Icon_Advanced; // 50 x 39, inactive tabs
extern ICON Cvl_Tavro_Gillmap_Tab_Icon_Options_Over, Cvl_Tavro_Gillmap_Tab_Icon_Species_Over,
    Cvl_Tavro_Gillmap_Tab_Icon_Advanced_Over;                     // 50 x 39, the active tab
extern ICON Cvl_Tavro_Checkbox_On, Cvl_Tavro_Checkbox_Off;       // 54 x 54
extern ICON Cvl_Tavro_Execute_Search_Button;                      // 486 x 54
extern ICON Cvl_Tavro_Gillmap_ProgressBar_Tray;                   // 368 x 30
extern ICON Cvl_Tavro_Gillmap_ProgressBar_Fill;                   // 1 x 26
