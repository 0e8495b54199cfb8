// The express ("hot") entries of what is under the cursor and of the latest
// items: the stored routes through the cursor's waypoint ("Route", keyed on
// "IRT0".."IRT4"), the removal of the last-waypoint, last-route and
// "Reverse" entries, and the actions behind the waypoint and route entries
// (edit, delete). Also the menu registrations this part offers to others:
// chart detail level and the off-course and arrival alarm distances.
#pragma once
#include "kernel/l_types.h"

void T_NAV_vRegister_Routes_Under_Cursor_Menu(U32 u32CurrentView, U32 u32CurrentSplit, U32 u32Index,
                                              U32 u32RouteIndex);
// A negative index removes every entry.
void T_NAV_vUnregister_Routes_Under_Cursor_Menu(U32 u32CurrentView, U32 u32CurrentSplit, S32 s32Index);
// TRUE while routes-under-cursor entry u32Index is registered.
BOOLEAN T_NAV_bRoutesUnderCursorEntryShown(U32 u32Index);
void T_NAV_vUnregister_Last_Saved_Route_Menu(void);
void T_NAV_vUnregister_Last_Waypoint_Menu(void);
void T_NAV_vUnregister_Current_Traveling_Route_Menu(void);
// Puts the entry removals into the store's service table.
void T_NAV_HOTMENU_vInstall(void);

// Waypoint entries: the cursor's ("ICWP") and the last created ("CLWC").
void T_NAV_vEditCursorWaypoint(void);
void T_NAV_vDeleteCursorWaypoint(void);
void T_NAV_vEditLastWaypoint(void);
void T_NAV_vDeleteLastWaypoint(void);
// Route entries: the last saved ("CLRT") and the routes under the cursor.
void T_NAV_vEditLastSavedRoute(void);
void T_NAV_vDeleteLastSavedRoute(void);
void T_NAV_vDeleteCursoredRoute(U32 u32Index);
void T_NAV_vEditCursoredRoute0(void);
void T_NAV_vEditCursoredRoute1(void);
void T_NAV_vEditCursoredRoute2(void);
void T_NAV_vEditCursoredRoute3(void);
void T_NAV_vEditCursoredRoute4(void);
void T_NAV_vDeleteCursoredRoute0(void);
void T_NAV_vDeleteCursoredRoute1(void);
void T_NAV_vDeleteCursoredRoute2(void);
void T_NAV_vDeleteCursoredRoute3(void);
void T_NAV_vDeleteCursoredRoute4(void);

// INFO on a chart pane and the info-menu "Chart Info": port information at
// the cursor, the "Chart Info" menu, or on the built-in map without AIS the
// information screen for the boat's position.
void T_NAV_vHandleInfo(void);
// Opens the info menu "Chart Info" with the choices the charts and AIS allow.
void T_NAV_vSetupChartInfo(void);
// Main-menu registrations.
void T_NAV_vRegisterChartDetailMenuItem(void);
void T_NAV_vRegisterArrivalAlarms(BOOLEAN bRemove);
// Trolling-motor position hold and circle: nothing on this unit.
void T_NAV_vStayfixCursorWaypoint(void);
void T_NAV_vCircleCursorWaypoint(void);
void T_NAV_vStayfixLastWaypoint(void);
void T_NAV_vCircleLastWaypoint(void);
