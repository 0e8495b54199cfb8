// Waypoints on a 2D chart pane: icons and names, casting rings, proximity
// flags, the cursor waypoint, target rings and the trolling grid. Run in the
// view task inside the overlay pass, RES_NAV_DATA held.
#pragma once
#include "chart/t_chart_types.h"
#include "navdata/u_nav_records.h"

// nDeclutter: the pane's declutter table entry of the slot (-1 decluttered,
// otherwise the room for the name in map metres, 0x7FFFFFFF unlimited).
void T_NAV_vRenderWaypoint(U16 u16Index, const WAYPOINT* pWaypoint, NAV_VIEW_INFO* pNVI, S32 nDeclutter);

// The settings drawing a waypoint reads, read once for a pass over many.
typedef struct {
    BOOLEAN bDeclutterOn;
    BOOLEAN bProximity; // files proximity candidates
    BOOLEAN bDay;       // names in the day palette's colours
    S32 nRingDiameter;  // casting rings, pixels; 0 none
} WAYPOINT_PASS;
void T_NAV_vBeginWaypointPass(const NAV_VIEW_INFO* pNVI, WAYPOINT_PASS* pPass);
void T_NAV_vRenderWaypointInPass(const WAYPOINT_PASS* pPass, U16 u16Index, const WAYPOINT* pWaypoint,
                                 NAV_VIEW_INFO* pNVI, S32 nDeclutter);
void T_NAV_vRenderCursorWaypoint(NAV_VIEW_INFO* pNVI);
void T_NAV_vDrawCastingRings(NAV_VIEW_INFO* pNVI, POINT ptPixel);
void T_NAV_vDrawProximityFlag(NAV_VIEW_INFO* pNVI, POINT ptPixel, float fDistance);
void T_NAV_vRenderTargetRings(NAV_VIEW_INFO* pNVI);
void T_NAV_vRenderWaypointGrid(NAV_VIEW_INFO* pNVI);

// TRUE when the waypoints of this pane file proximity candidates: flags on,
// close zoom, slow boat.
BOOLEAN T_NAV_bProximityFlagsWanted(const NAV_VIEW_INFO* pNVI);
// The distance text of a flag in the display's distance unit ("SUDS").
void T_NAV_vFormatProximityDistance(float fMetres, U32 u32Units, char* sText, U32 u32Size);
