// Waypoints on a 2D chart pane: icons and names, casting rings, proximity
// flags, the cursor waypoint, target rings and the trolling grid.
#pragma once
#include "chart/t_chart_types.h"
#include "navdata/u_nav_records.h"

// nDeclutter: the pane's declutter table entry of the slot (-1 decluttered).
void T_NAV_vRenderWaypoint(U16 u16Index, const WAYPOINT* pWaypoint, NAV_VIEW_INFO* pNVI, S32 nDeclutter);
void T_NAV_vRenderCursorWaypoint(NAV_VIEW_INFO* pNVI);
void T_NAV_vDrawCastingRings(NAV_VIEW_INFO* pNVI, POINT ptPixel);
void T_NAV_vDrawProximityFlag(NAV_VIEW_INFO* pNVI, POINT ptPixel, float fDistance);
void T_NAV_vRenderTargetRings(NAV_VIEW_INFO* pNVI);
void T_NAV_vRenderWaypointGrid(NAV_VIEW_INFO* pNVI);
