#include "graphics/g_nav_icons.h"

ICON g_NAV_Icons_Large[G_NAV_ICON_COUNT];
ICON Waypoint_dctr_icon, WaypointStart_icon;
ICON boat_icon_stationary, boat_icon_no_gps, boat_icon_0, boat_icon_0_medium, boat_icon_0_small;
ICON NupBox, NupArrow;
ICON PBox_R, PBox_L, PBox_End_R, PBox_End_L, PBox_Middle;

void G_NAV_ICONS_vInit(void) {}
