// Travel of stored routes: a stored route is copied into the active route
// behind a start at the boat, forward or in reverse, whole or from the
// waypoint under the cursor, and reversed while travelled. Also the per-route
// menu actions keyed on "IRT0".."IRT4", and the questions other modules ask:
// is a stored route in use, refresh the active route after an edit.
#pragma once
#include "navdata/u_nav_records.h"

// Travels stored route slot u16RouteNdx from its stored position
// u16StartNdx (0 = its first point; in reverse the count from its last).
// Clicks by outcome; "CCRT" := the slot on success.
void T_NAV_vTravelSavedRoute(U16 u16RouteNdx, U16 u16StartNdx, BOOLEAN bReverse);
// The same, for the waypoint manager's route actions.
void T_NAV_vTravelSelectedRoute(U32 nIndex, U32 u32StartAt, BOOLEAN bReverse);
// Builds the active route from pRoute; TRUE when an append failed (nothing,
// or only part of the route, was loaded).
BOOLEAN T_NAV_vTravelMemoryRoute(const ROUTE* pRoute, U32 u32StartAt, BOOLEAN bReverse);
// Travels the route of routes-under-cursor entry u32Index ("IRT0".."IRT4")
// from the waypoint under the cursor.
void T_NAV_vTravelCursoredRouteFromPoint(U32 u32Index, BOOLEAN bReverse);
// The last saved route ("CLRT") from its first point.
void T_NAV_vTravelForward(void);
void T_NAV_vTravelReverse(void);
// Express "Reverse": the travelled route turned round toward the point
// reached last; on the first leg navigation ends instead.
void T_NAV_vReverseRoute(void);
// TRUE when a waypoint of stored route u32RteId (slot, or its item id) is a
// point of the active route; FALSE for an empty or missing slot.
BOOLEAN T_NAV_bIsRouteActive(U32 u32RteId);
// Stored route pRoute was edited: a forward whole-route travel of it takes
// its points in place; any other travel of it is rebuilt from the current
// leg's destination (left as it is when the edit removed that point).
void T_NAV_vUpdateCurrentRoute(const ROUTE* pRoute);

// Per-route actions of the GoTo info menu and the routes-under-cursor
// entries: entry N reads its stored route from the item "IRT" + N.
void T_NAV_vTravelForwardRoute0(void);
void T_NAV_vTravelForwardRoute1(void);
void T_NAV_vTravelForwardRoute2(void);
void T_NAV_vTravelForwardRoute3(void);
void T_NAV_vTravelForwardRoute4(void);
void T_NAV_vTravelReverseRoute0(void);
void T_NAV_vTravelReverseRoute1(void);
void T_NAV_vTravelReverseRoute2(void);
void T_NAV_vTravelReverseRoute3(void);
void T_NAV_vTravelReverseRoute4(void);
void T_NAV_vForwardFromPoint0(void);
void T_NAV_vForwardFromPoint1(void);
void T_NAV_vForwardFromPoint2(void);
void T_NAV_vForwardFromPoint3(void);
void T_NAV_vForwardFromPoint4(void);
void T_NAV_vReverseFromPoint0(void);
void T_NAV_vReverseFromPoint1(void);
void T_NAV_vReverseFromPoint2(void);
void T_NAV_vReverseFromPoint3(void);
void T_NAV_vReverseFromPoint4(void);
