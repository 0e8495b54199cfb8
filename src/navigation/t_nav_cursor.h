// The chart cursor: its moves with acceleration, wrap and clamp, its snap to
// a waypoint, the zoom keys, the waypoint under it, its bearing and distance
// from the boat, and the map offset.
#pragma once
#include "geo/u_geometry.h"
#include "kernel/l_mbox.h"
#include "ui/u_keyboard.h"

void T_NAV_vHandleCursor(CURSOR_POSITION eDirection, U32 u32Count, KEY_STATE eState);
void T_NAV_vMakeCursorActive(void);
void T_NAV_vMakeCursorInactive(void);
void T_NAV_vUpdateCursorWaypoint(U32 nCursorWaypoint);
void T_NAV_vCursorToWaypoint(U32 nIndex);
// Puts the active cursor on a map point as a jump to a waypoint does (its
// own heading kept, else the chart's, else the boat's) and publishes its
// degrees and bearing from the boat.
void T_NAV_vPlaceCursor(const POINT* pptMM, const POINT* pptBoat, float fBoatHeading);
void T_NAV_vUpdateCursorDistAndBearing(const POINT* pptBoatMM, const POINT* pptCursorMM);
float T_NAV_fDistanceBetweenPoints(const POINT* pptA, const POINT* pptB);
void T_NAV_vSetMapOffset(void);
void T_NAV_vClearMapOffset(void);
