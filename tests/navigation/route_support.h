// Test support: the active route back to its start-up state, and the
// remembered start of the route ("BEGIN") with its slot (-1 none).
#pragma once
#include "navdata/u_nav_records.h"
void T_NAV_ROUTE_vResetState(void);
const WAYPOINT* T_NAV_ROUTE_pStartWaypoint(S16* pSlot);
