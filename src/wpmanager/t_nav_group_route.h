// Routes in the manager: the new-route, edit-route and save-as forms, the
// editing of a route's points (add, remove, reorder) with its save and
// discard, and travel of a stored route from the manager.
#pragma once
#include "kernel/l_types.h"
#include "navdata/u_nav_records.h"

// Default name of the next free shared route slot ("RT%03d" of its index + 1,
// "RT%02d" widened in the two-byte languages); NULL when all 50 are in use.
// The text lives in a static buffer.
const char* T_NAV_GROUP_pGetDefaultRouteName(void);

// ---- menu actions (argument ignored) ----
void T_NAV_GROUP_vNewRoute(U32 u32Ignored);
void T_NAV_GROUP_vEditRoute(U32 u32Ignored);
void T_NAV_GROUP_vSaveAsRoute(U32 u32Ignored);
void T_NAV_GROUP_vAddRemoveRoute(U32 u32Ignored);
void T_NAV_GROUP_vRouteEditReorder(U32 u32Ignored);
void T_NAV_GROUP_vRouteEditDelete(U32 u32Ignored);
void T_NAV_GROUP_vTravelRouteForward(U32 u32Ignored);
void T_NAV_GROUP_vTravelRouteReverse(U32 u32Ignored);

// The chart's "Edit" on a route: the edit-route form for route number
// u16Index as a dialog over the chart (the manager's page closed). TRUE when
// it opened.
BOOLEAN T_NAV_GROUP_bVerifyAndEditSpecifiedRoute_Setup(U16 u16Index);

// ---- saves of the forms: pData is the form's ROUTE record; nIndex the
// form's item id, 0xFFFF for a new route ----
// FALSE when the store is full (the store-full note is then shown).
BOOLEAN T_NAV_GROUP_vSaveRouteHeader(void* pData, U16 nIndex);
BOOLEAN T_NAV_GROUP_vSaveAsRouteHeader(void* pData, U16 nIndex);
// The save-as work: adds the record as a new route linked into the current
// directory; FALSE with the store-full note when no slot is free.
BOOLEAN T_NAV_GROUP_bSaveAsRouteRecord(const ROUTE* pRecord);

// ---- the forms' checks: the name field into the form's record ----
struct tag_POPUP_EDIT_WINDOW;
BOOLEAN T_NAV_GROUP_bUpdateEditDataRoute(struct tag_POPUP_EDIT_WINDOW* pWindow);
// Also refuses a name equal to the stored route's ("You must specify a new name").
BOOLEAN T_NAV_GROUP_bUpdateSaveAsDataRoute(struct tag_POPUP_EDIT_WINDOW* pWindow);

// ---- point editing ----
// Moves the point at list position Index one place up (IsUp) or down, in the
// manager's copy of the route of the current directory.
void T_NAV_GROUP_vRouteEditChangeWaypointOrder(S32 Index, BOOLEAN IsUp);
// The Yes of "Exit and Discard?" in route editing or reordering.
void T_NAV_GROUP_vDiscardChangesConfirm(void);
// The points as being edited when id is the route under edit, else NULL.
const ROUTE* T_NAV_GROUP_pEditedRoute(U16 id);
// Turns the edited copy round when id is the route under edit; FALSE when
// it is not.
BOOLEAN T_NAV_GROUP_bRouteEditReverse(U16 id);
// Writes the edited copy to its slot (the save on the lower bar) and ends
// the edit; FALSE when the slot no longer holds the route the edit began on
// or the write failed.
BOOLEAN T_NAV_GROUP_bSaveEditedRoute(void);
