// Placeholder art of the navigation data boxes, made by the program on first
// use (G_DATABOX_ICONS_vInit; calling it again does nothing). 32-bit RGBA
// icons (ICON_PNG_IMAGE32) drawn with G_ICON_vPut at their lower-left corner.
// Each says what it is: the sun on a horizon with arrows up and down, the
// moon in the phase named with its letter (N, 1, F, 3) in a corner, and the
// box background a dark translucent panel with "DB" in its lower-right corner,
// the trip log a dotted wake ending in an arrow.
#pragma once
#include "graphics/g_icon.h"

void G_DATABOX_ICONS_vInit(void);

extern ICON Cvl_Sunrise_Sunset_Icon; // 40 x 60
// 26 x 26: new moon, first quarter, full moon, last quarter.
extern ICON Cvl_Tavro_9_Moon_Phase_Databox_New, Cvl_Tavro_9_Moon_Phase_Databox_First,
    Cvl_Tavro_9_Moon_Phase_Databox_Full, Cvl_Tavro_9_Moon_Phase_Databox_Third;
// 158 x 94: the semi-transparent dark grey box background.
extern ICON Cvl_Databox_Background;
// 26 x 26: the trip log.
extern ICON triplog_icon;
