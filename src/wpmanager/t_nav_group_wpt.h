// Waypoint forms of the manager: "Create New Waypoint", "Edit Waypoint" and
// "Save as Waypoint", the checks of what the user typed, the writing of the
// result to the store, and the default names of new waypoints. Also the
// waypoint form opened over the chart for one waypoint.
//
// The menu actions run in the navigation task under RES_NAV_DATA and only
// open a form; the update and save functions (called by the edit window
// under RES_NAV_DATA) check and write.
#pragma once
#include "kernel/l_types.h"
#include "wpmanager/t_nav_group_edit.h"

// ---- menu actions (argument ignored) ----
void T_NAV_GROUP_vNewWaypoint(U32 u32Ignored);
void T_NAV_GROUP_vEditWaypoint(U32 u32Ignored);
void T_NAV_GROUP_vSaveAsWaypoint(U32 u32Ignored);

// ---- the edit window's functions ----
// Fields into the form's record; FALSE keeps the window open.
BOOLEAN T_NAV_GROUP_vUpdateEditDataWaypoint(POPUP_EDIT_WINDOW* pWindow);
// nIndex: the edited slot, 0xFFFF for a new waypoint. FALSE when the store
// took nothing (full); the note is shown.
BOOLEAN T_NAV_GROUP_vSaveWaypoint(void* pData, U16 nIndex);
BOOLEAN T_NAV_GROUP_vUpdateSaveAsDataWaypoint(POPUP_EDIT_WINDOW* pWindow);
BOOLEAN T_NAV_GROUP_vWaypointSaveAs(void* pData, U16 nIndex);

// ---- default names ----
// The next automatic name ("WP%03d", "IC%03d" in ice mode; "%03d" in 16-bit
// digits for the Unicode form); "SWID" then holds its number. NULL, and
// "SWID" untouched, once the number would pass 999.
const char* T_NAV_GROUP_pGetDefaultWaypointName(void);
const char* T_NAV_GROUP_pGetDefaultWaypointNameForUNICODE(void);

// ---- from the chart ----
// The waypoint form for slot nIndex as a dialog over the chart; FALSE (note,
// refused click) for a waypoint of the active route.
BOOLEAN T_NAV_GROUP_bVerifyAndEditSpecifiedWaypoint_Setup(U16 nIndex);
