// The "Waypoint Settings" dialog (default icon of new waypoints, "SWDI", and
// whether marking asks for an icon, "STOS"), the drawing of the module's
// stand-alone dialogs, and the waypoint actions of the item menus that leave
// the manager for the chart.
#pragma once
#include "graphics/g_bitmap.h"
#include "kernel/l_types.h"

// Item actions (argument ignored): on the highlighted waypoint only; then
// the manager closes with garbage collection, and "Cursor To" shows the chart.
void T_NAV_GROUP_vWaypointCursorTo(U32 u32Ignored);
void T_NAV_GROUP_vWaypointGoTo(U32 u32Ignored);
void T_NAV_GROUP_vWaypointTarget(U32 u32Ignored);
void T_NAV_GROUP_vWaypointGrid(U32 u32Ignored);
