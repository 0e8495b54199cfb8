// The waypoint-manager screen, as far as other tasks call it, and the table
// of waypoints that lie in a visible group, which decides what the chart and
// highway drawings show.
#pragma once
#include "kernel/l_types.h"

// Ends the screen's input state when it is taking input (keys released,
// its layer removed); otherwise does nothing.
void T_NAV_GROUP_vShutdown(void);
// TRUE while the screen holds the keys.
BOOLEAN T_NAV_GROUP_bTakingInput(void);
// Installs the screen's hooks in the menus (cleared menus end its input).
void T_NAV_GROUP_vInstallHooks(void);

// Rebuilds the visibility table from the group tree (the navigation task, at
// its hide-status timer after a request). Takes RES_NAV_DATA.
void T_NAV_GROUP_vCheckWaypointInVisibleGroup(void);
// A new mark is visible at once, without waiting for the next rebuild.
void T_NAV_GROUP_vSetWaypointVisible(S32 nIndex);
// FALSE for any index that is not a waypoint slot. Lock-free: the view task
// reads it while drawing.
BOOLEAN T_NAV_GROUP_bCheckWaypointIsInVisibleGroup(U32 index);
// The item a mark has just created, to be highlighted when the manager opens.
void T_NAV_GROUP_vSetCurrentHighlight(U32 nUid);
