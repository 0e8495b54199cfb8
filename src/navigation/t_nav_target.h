// The target ("ITWP", drawn with rings) and the trolling-grid centre
// ("IGWP"), never both at once, with their "Remove Target" and "Remove Grid"
// express entries; and the lake lists that move the cursor to a lake or open
// the fishing-prediction menu for one.
#pragma once
#include "kernel/l_seam.h"
#include "core/u_language.h"
#include "geo/u_geometry.h"
#include "kernel/l_types.h"
#include "navdata/t_nav_twr.h"
#include "navigation/t_nav_lists.h"

// Set from the cursor's waypoint ("ICWP"), the last created one ("CLWC") or a
// slot. A slot that holds no waypoint is refused. The accepted click sounds
// only when the other item did not have to be cleared.
void T_NAV_vTargetCursorWaypoint(void);
void T_NAV_vGridCursorWaypoint(void);
void T_NAV_vTargetLastWaypoint(void);
void T_NAV_vGridLastWaypoint(void);
void T_NAV_vTargetWaypoint(U32 nIndex);
void T_NAV_vGridWaypoint(U32 nIndex);
void T_NAV_vAddWaypointTarget(U32 nIndex);
void T_NAV_vAddWaypointGrid(U32 nIndex);
// Express actions (accepted click) and the silent forms the store calls.
void T_NAV_vRemoveTarget(void);
void T_NAV_vRemoveGrid(void);
void T_NAV_vRemoveTargetNow(void);
void T_NAV_vRemoveGridNow(void);
// Degrees from the boat to point u32Leg of the active route; 0 without a
// boat position, an active route or that waypoint.
float T_NAV_vGetTargetBearing(U32 u32Leg);
// Puts the silent removals into the store's service table.
void T_NAV_TARGET_vInstall(void);


// Main-menu "Lake List" and the list's choice.
void T_NAV_vSelectLakeListToCursorTo(void);
void T_NAV_vCursorToLakeList(U32 nIndex);
// The fishing-prediction lake list, its choice and the "Chart Info" entry.
void T_NAV_vSelectGmqLakeListToCursorTo(void);
void T_NAV_vCursorToGmqLakeList(S32 s32Index);
void T_NAV_vSelectGmqLake(void);
// Express "Cursor To Waypoint": the waypoint list, the choice to the cursor.
void T_NAV_vSelectWaypointToCursorTo(void);


