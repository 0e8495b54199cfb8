// The active route: the one route the unit navigates along (a GoTo to a
// waypoint, to the cursor, or a travelled stored route), its leg items
// "INIP"/"IOWP"/"IDWP"/"ITRK", arrival, skip, cancel, the end of navigation
// and saving the active route as a stored route. All state is guarded by
// RES_NAV_DATA, taken recursively.
#pragma once
#include "core/u_language.h"
#include "navdata/t_nav_twr.h"
#include "navdata/u_nav_records.h"

// Origin plus a full stored route: a 50-point route is navigated whole.
constexpr U32 NAV_ACTIVE_ROUTE_POINTS = NAV_MAX_ROUTE_POINTS + 1;

// Laid out as a ROUTE with one more point.
typedef struct tag_NAV_ACTIVE_ROUTE {
    U32 nCount : 30;
    U32 bHide : 1;
    U32 bRtNotShared : 1;
    U32 u32DateTime;
    char sName[20];
    U16 anWaypoint[NAV_ACTIVE_ROUTE_POINTS];
} NAV_ACTIVE_ROUTE;

typedef void (*NAV_COMPLETION)(void);

// The active route record (read under RES_NAV_DATA).
const NAV_ACTIVE_ROUTE* T_NAV_pGetCurrentRoute(void);
// TRUE when the slot is any point of the active route.
BOOLEAN T_NAV_bWaypointInCurrentRoute(U32 nIndex);
// A man-overboard waypoint is in the store: its [MOB, MOB] route must stay.
BOOLEAN T_NAV_bMOBInProgress(void);
// During man overboard: the timed note "MOB navigation is in progress", the
// refused click and TRUE; FALSE otherwise. Every GoTo and travel entry asks.
BOOLEAN T_NAV_bRefusedDuringMOB(void);
// Puts this module's entries into the store's service table.
void T_NAV_ROUTE_vInstall(void);

// ---- starting and extending ----
BOOLEAN T_NAV_bWaypointToCurrentRoute(U32 nIndex);
BOOLEAN T_NAV_bStartRouteWithWayptOrigin(U32 nIndex, const POINT* ptOrigin);
BOOLEAN T_NAV_bStartCurrentRouteWithWaypt(U32 nIndex);
// GoTo for other subsystems: clicks by outcome, then a redraw.
void T_NAV_vGoToWaypoint(U32 nIndex);
// GoTo the cursor waypoint, making a temporary one at the cursor when none.
void T_NAV_vHandleGoTo_Waypoint(U32 nCursorWaypoint);
// "GoTo Position" of the GoTo info menu: navigate to the cursor's waypoint ("ICWP")
// with the menus closed; nothing without one.
void T_NAV_vGoToWaypointInMenu(void);
// Builds the active route from a stored record (clamped to its ranges):
// the whole route or nothing.
BOOLEAN T_NAV_bGoToRouteRecord(const ROUTE* pRoute);
// The man-overboard route: [u16Mob, u16Mob] begun at u32StartTime, leg 1;
// the caller writes the leg items.
void T_NAV_ROUTE_vStartMOBRoute(U16 u16Mob, U32 u32StartTime);
// Travels pRoute (stored slot u16RouteNdx, 0xffff none) from point
// u16StartNdx (1-based; 0 the first, in reverse below 2 the last), started at
// ptStart when both its coordinates are known (non-zero).
void T_NAV_vTravelRoute(const ROUTE* pRoute, U16 u16RouteNdx, U16 u16StartNdx, BOOLEAN bReverse,
                        const POINT* ptStart);
// Hot-menu GoTo of the cursor's waypoint ("ICWP") or the last one made ("CLWC").
void T_NAV_vGoToCursorWaypoint(void);
void T_NAV_vGoToLastWaypoint(void);

// ---- arrival, skip and end ----
void T_NAV_vOnArrival(NAV_COMPLETION pComplete);
void T_NAV_vSkipNextWaypoint(void);
void T_NAV_vSkipCurrentRouteWaypoint(void);
// Skip along stored route u16RteNdx; at its end the route is travelled back.
void T_NAV_vUnifiedNextRouteWaypoint(U16 u16RteNdx);
void T_NAV_vRecalculate(void);
void T_NAV_vResetXTE(void);
void T_NAV_vCancelNavigation(void);
void T_NAV_vEndNavigationNow(void);
void T_NAV_vEndNavigationOnly(void);
void T_NAV_vSaveRouteAndEndNavigation(void);
void T_NAV_vSaveCurrentRoute(void);
// End, asking first (when bStopNavConfirm and more than 2 points) whether to
// save; the completion runs at the end.
void T_NAV_vStopNavigating(BOOLEAN bStopNavConfirm, NAV_COMPLETION pComplete);
// The same, asking only when GoTo changed the route; saving then replaces
// stored route u16SaveIndex, which with bTempRoute is deleted at the end.
void T_NAV_vSaveChangedRouteAndEndNav(BOOLEAN bConfirm, NAV_COMPLETION pComplete, U16 u16SaveIndex,
                                      BOOLEAN bTempRoute);
void T_NAV_vUpdateCurrentRouteArray(U32 uCheckWptIndex);
// "Cancel Navigation" is offered: navigating and no autopilot known.
BOOLEAN T_NAV_bCancelNavigationOffered(void);

// ---- GOTO key and the "Go To" floating menu ----
// The GOTO key on a navigation pane.
void T_NAV_vHandleGoToKey(void);
void T_NAV_vHandleGoTo_Common(BOOLEAN bActiveCursor);
// Opens the "GoTo Menu" info menu for the waypoint under the cursor, which
// u32RoutesUsingWP stored routes use (those found by the GOTO key); one
// route gives its own actions under its name, several one entry each.
void T_NAV_vActivateGoToMenu(U32 u32RoutesUsingWP);
void T_NAV_vHandleGoTo_GoToCursorPosition(void);
void T_NAV_vHandleGoTo_NavData(void);
// The choice made in the "Nav Data" point list.
void T_NAV_vGoToPoint(ST_POINT_TYPE_INDEX* ptSelectedIndex);
// The menu task calls this whenever menus close.
void T_NAV_vClearGoToMenu(void);
BOOLEAN T_NAV_bGoToMenuOpen(void);

// ---- drawn route (what the overlay draws) ----
const POINT* T_NAV_pGetRoutePoints(S32* pnUsed, S32* pnTarget);
// The start of the current leg after a recalculation; FALSE when none is in force.
BOOLEAN T_NAV_bGetRecalculateOrigin(POINT* pptOrigin);
// The stored route being travelled (its store record); NULL for a GoTo.
const ROUTE* T_NAV_pGetTravelledRoute(void);
