// Row icons of the waypoint manager's item list (48 x 39): a group, a route
// and a track. Made by the program on first use (G_WPM_ICONS_vInit; calling it
// again, from any task, does nothing).
//
// They are placeholders that say what they are: a white outline of the kind
// (a folder, three legs between points, a dotted trail) on a clear ground and,
// at the lower left, the kind's tag in 3 x 5 pixel letters ("GRP", "RTE",
// "TRK"), so a drawn list shows which icon was chosen.
#pragma once
#include "graphics/g_icon.h"

void G_WPM_ICONS_vInit(void);

constexpr S32 G_WPM_ICON_W = 48, G_WPM_ICON_H = 39;
extern ICON wpt_mngmnt_group_icon, wpt_mngmnt_route_icon, wpt_mngmnt_track_icon;
