// The navigation tick, once a second in the navigation task: simulator
// step, live track, distance travelled, drift, and while navigating the
// navigation outputs ("IBRG", "IDTG", "IXTE", "IDCV", "ITTG", "IACE", "IPPD",
// "IDTF", "ITTF", "ICMG", "IVMG", "IETM", "ISMG", "IETA", "IETF", "MOBT",
// "IDST"), of which it is the only writer; then the alarms, the AIS walk
// and the cursor's bearing and distance.
#pragma once
#include "kernel/l_seam.h"
#include "geo/u_geometry.h"
#include "kernel/l_types.h"

// Work of modules above this library that the tick runs in its order.
typedef struct tag_T_NAV_TICK_HOOKS {
    void (*pfnManagerTick)(void);                                   // first step
    void (*pfnUpdateCursorDistAndBearing)(const POINT* pptBoat, const POINT* pptCursor); // last step
} T_NAV_TICK_HOOKS;

// NULL empties the table.
void T_NAV_TICK_vSetHooks(const T_NAV_TICK_HOOKS* pHooks);

// Forgets every leg and distance state (start-up).
void T_NAV_TICK_vInit(void);

void T_NAV_vHandleUpdateTimer(void);

// A new navigation: its first leg begins at the origin at u32Time, which is
// also the navigation's start time (0 = take the clock at the next tick),
// and the distance travelled starts again.
void T_NAV_TICK_vStartNavigation(const POINT* pptOrigin, U32 u32Time);
// The next leg begins where the boat is, at the clock's time.
void T_NAV_TICK_vSetLegStart(const POINT* pptStart, U32 u32Time);
// 0xFFFF while no man-overboard navigation runs.
void T_NAV_TICK_vSetMOBWaypoint(U16 u16Waypoint);
U16 T_NAV_TICK_u16GetMOBWaypoint(void);
// Free-running millisecond count when a zoom key went down; 0 = none.
void T_NAV_TICK_vSetZoomKeyDownTime(U32 u32Ms);
U32 T_NAV_TICK_u32GetZoomKeyDownTime(void);

// Rhumb bearing (degrees) and distance (metres) between two map points;
// FALSE when a position cannot be converted or lies beyond the latitude
// limit of the distance.
BOOLEAN T_NAV_TICK_bBearingDistance(const POINT* pptFrom, const POINT* pptTo, double* pdBearing, double* pdMetres);

// Entries filled at start-up (kernel/l_seam.h).
extern const L_SEAM_TABLE T_NAV_TICK_SEAM;
