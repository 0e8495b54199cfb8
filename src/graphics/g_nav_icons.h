// Icons and images of the navigation drawing: waypoint icons by icon type,
// the boat images, the orientation box and arrow, the proximity-flag pieces.
// Made by the program on first use (G_NAV_ICONS_vInit; drawing code calls it
// before using any).
#pragma once
#include "graphics/g_icon.h"

void G_NAV_ICONS_vInit(void);

// One per waypoint icon type; 30 is the man-overboard icon.
constexpr U32 G_NAV_ICON_COUNT = 83;
extern ICON g_NAV_Icons_Large[G_NAV_ICON_COUNT];
extern ICON Waypoint_dctr_icon; // 44 x 44, a decluttered waypoint
extern ICON WaypointStart_icon; // 54 x 54, first point of the active route
// 50 x 50 32-bit images.
extern ICON boat_icon_stationary, boat_icon_no_gps, boat_icon_0, boat_icon_0_medium, boat_icon_0_small;
extern ICON NupBox;   // 75 x 30
extern ICON NupArrow; // 46 x 46
extern ICON PBox_R, PBox_L;         // 32 x 59
extern ICON PBox_End_R, PBox_End_L; // 13 x 37
extern ICON PBox_Middle;            // 5 x 37
