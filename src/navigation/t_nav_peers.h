// Functions of the other navigation modules that the task calls: the tick,
// the alarms and notes, the registrations and confirmations, and the active
// route.
#pragma once
#include "core/h_units.h"
#include "navdata/u_nav_records.h"

void T_NAV_vHandleUpdateTimer(void);
void T_NAV_TICK_vInit(void);
void T_NAV_TICK_vSetMOBWaypoint(U16 u16Waypoint);
U16 T_NAV_TICK_u16GetMOBWaypoint(void);
void T_NAV_ALARM_vInit(void);
void T_NAV_vSetNavUIError(const ARRAY_OF_STRING_PTRS* pText);
void T_NAV_vHandleGPSDetected(void);
void T_NAV_vUpdateChartMenu(void);
void T_NAV_vWipeNav(void);
void T_NAV_vStartFormatBusy(void);
void T_NAV_vEndNavigationNow(void);
void T_NAV_vGoToWaypointInMenu(void);
void T_NAV_vHandleGoTo_NavData(void);
void T_NAV_vCancelNavigation(void);
void T_NAV_vSkipNextWaypoint(void);
void T_NAV_vResetXTE(void);
