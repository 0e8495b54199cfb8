// The active route's state, shared by the modules that build and change it
// (the active route itself and the travel of stored routes). All of it is
// guarded by RES_NAV_DATA, except the marked menu-task fields.
#pragma once
#include "navigation/t_nav_route.h"

constexpr U32 NAV_ROUTES_UNDER_CURSOR = 5;

typedef struct tag_NAV_ROUTE_STATE {
    NAV_ACTIVE_ROUTE route;
    BOOLEAN bChanged;
    POINT ptRoutePoint[NAV_MAX_ROUTE_POINTS];
    S32 nRoutePointUsed;
    S32 nRoutePointTarget;
    BOOLEAN bRecalculate;
    POINT ptRecalculateOrigin;
    WAYPOINT routeStartWaypoint; // "BEGIN": the start, kept for a reversal
    S16 s16RouteStartWPIndex;
    NAV_COMPLETION pEndComplete;
    U16 u16UnifiedRouteSave;
    BOOLEAN bUnifiedTempRoute;
    const ROUTE* pCurrentRoute; // the stored route travelled; null for a GoTo
    BOOLEAN bReverse;           // that route is travelled last point first
    BOOLEAN bGoToMenu;          // guarded by the menu task, not RES_NAV_DATA
    // Stored routes through the cursor's waypoint, newest first (menu task).
    S32 aRoutesUnderCursor[NAV_ROUTES_UNDER_CURSOR];
    // Travel of a stored route from a point and its reversal.
    S32 s32MiddleWPIndex;          // stored position the travel from a point began at, -1 none
    BOOLEAN bStartedRouteInMiddle; // until the first arrival
    S16 s16RouteWPCount;           // stored count + 1 of that travel, -1 none
    BOOLEAN bReversalBuild;        // a reversal of the travelled route is being built
    BOOLEAN bInitialTravelBackwards;
    BOOLEAN bShortenedRoute;
} NAV_ROUTE_STATE;

NAV_ROUTE_STATE* T_NAV_ROUTE_pState(void);
// Restarts the 5 s timer after which the chart zooms back to the boat.
void T_NAV_ROUTE_vRestartAutoZoom(void);
// Writes "INIP", "IOWP", "IDWP" and "ITRK" for leg `leg` of the record.
void T_NAV_ROUTE_vPublishLeg(U32 leg);
