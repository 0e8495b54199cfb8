#include "navigation/t_nav_wptdraw.h"

void T_NAV_vRenderWaypoint(U16, const WAYPOINT*, NAV_VIEW_INFO*, S32) {}
void T_NAV_vRenderCursorWaypoint(NAV_VIEW_INFO*) {}
void T_NAV_vDrawCastingRings(NAV_VIEW_INFO*, POINT) {}
void T_NAV_vDrawProximityFlag(NAV_VIEW_INFO*, POINT, float) {}
void T_NAV_vRenderTargetRings(NAV_VIEW_INFO*) {}
void T_NAV_vRenderWaypointGrid(NAV_VIEW_INFO*) {}
