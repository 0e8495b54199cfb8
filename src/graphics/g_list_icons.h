// Footer arrows of the lists drawn beside the menus (56 x 21): more entries
// above and below, above only, below only. Made by the program on first use
// (G_LIST_ICONS_vInit; calling it again, from any task, does nothing).
//
// They are placeholders that say what they are: white arrows on a clear
// ground and, at the left, the icon's tag in 3 x 5 pixel letters ("BOTH",
// "UP", "DN"), so a drawn list shows which footer was chosen.
#pragma once
#include "graphics/g_icon.h"

void G_LIST_ICONS_vInit(void);

extern ICON Cvl_List_Footer_Both, Cvl_List_Footer_Up, Cvl_List_Footer_Down;
