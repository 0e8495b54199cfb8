// Icons and images of the navigation drawing: waypoint icons by icon type,
// the boat images, the orientation box and arrow, the proximity-flag pieces.
// Made by the program on first use (G_NAV_ICONS_vInit; drawing code calls it
// before using any; calling it again, from any task, does nothing).
//
// Every one is a 32-bit RGBA picture (ICON_PNG_IMAGE32, rows from the bottom up,
// alpha 0 outside the shape), so no icon palette is needed and all three draw
// paths take them:
// - G_ICON_vPut (lower-left corner): waypoint icons, Waypoint_dctr_icon,
//   WaypointStart_icon, the unturned boats, NupBox, the upright flag pieces.
// - G_ICON_vPutRotatedAngle: NupArrow (about its centre), the flag pieces
//   turned by pi about their origin.
// - G_IMAGE32_vPutRotated: the boat images, through G_NAV_ICONS_sImage32, about
//   their centre (w/2, h/2); the moving boats point up (north) when unturned.
// Colours are chosen to read on the day chart (light paper) and keep a light
// edge where they would vanish on dark ground.
#pragma once
#include "graphics/g_icon.h"
#include "graphics/g_image32.h"

void G_NAV_ICONS_vInit(void);

// One per waypoint icon type; each shows its type number. G_NAV_ICON_MOB (the
// store's man-overboard icon type) is a red ring with a cross.
constexpr U32 G_NAV_ICON_COUNT = 83;
constexpr U32 G_NAV_ICON_MOB = 30;
extern ICON g_NAV_Icons_Large[G_NAV_ICON_COUNT];
extern ICON Waypoint_dctr_icon; // 44 x 44, a decluttered waypoint: a dot in the middle
extern ICON WaypointStart_icon; // 54 x 54, first point of the active route
// 50 x 50 32-bit images: a ring; a grey boat with a cross; and the moving boat,
// large, medium and small inside the same 50 x 50.
extern ICON boat_icon_stationary, boat_icon_no_gps, boat_icon_0, boat_icon_0_medium, boat_icon_0_small;
extern ICON NupBox;   // 75 x 30, dark, for the light orientation text
extern ICON NupArrow; // 46 x 46, a red arrow pointing up on a light disc
// The proximity flag: a dark bar for light text. PBox_R holds a pointer from its
// lower-left corner up to the bar's left end (rows hR - hE to hR - 1); PBox_L is
// its mirror, pointer from the lower-right corner. The ends close the bar; the
// middle piece is repeated to the text's width.
extern ICON PBox_R, PBox_L;         // 32 x 59
extern ICON PBox_End_R, PBox_End_L; // 13 x 37
extern ICON PBox_Middle;            // 5 x 37

// The chart cursor, 31 x 31: a ring with four ticks reaching out from it and
// the cursor point left open in the middle. Cursor_icon is dark with a light
// edge for the day charts; WhiteCursor_icon light with a dark edge for the
// black-background palette.
extern ICON Cursor_icon, WhiteCursor_icon;

// Draws an icon at its lower-left corner, the pixels G_ICON_vPut gives it;
// the waypoint icons (by type, decluttered, route start) from runs decoded once.
void G_NAV_ICONS_vPut(BITMAP* pDest, const ICON* pIcon, const POINT* pptLowerLeft);

// The 32-bit image view of one of these icons, for the G_IMAGE32 functions.
IMAGE32 G_NAV_ICONS_sImage32(const ICON* pIcon);
