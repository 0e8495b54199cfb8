// The state of the route forms, the route point editing and the route
// information window, for the manager's own files and its tests. Read or
// change it only under RES_NAV_DATA.
#pragma once
#include "geo/u_geometry.h"
#include "navdata/u_nav_records.h"
#include "wpmanager/t_nav_group_internal.h"
#include "wpmanager/t_nav_group_text.h"

// ---- route information window ----
typedef struct tag_T_NAV_GROUP_ROUTE_INFO {
    U16 u16CurrentGroupIDForRouteInfo;              // the route shown
    U16 au16ListIDsForRouteInfo[NAV_MAX_ROUTE_POINTS]; // its points as copied at opening
    U16 u16ListCountForRouteInfo;                   // points + 1
    U16 u16FirstShowItemIndexInListForRouteInfo;
    U16 u16ShowItemsCountForRouteInfo;              // at most 6
    U16 u16HighlightIndexForRouteInfo;
    double afBRGArray[NAV_MAX_ROUTE_POINTS];        // leg k: point k to k + 1, degrees in the user's unit
    double afDTGArray[NAV_MAX_ROUTE_POINTS];        // metres
    BOOLEAN abLegValid[NAV_MAX_ROUTE_POINTS];       // FALSE: an end is missing, the row stays blank
    U32 u32RouteInfoWidth;
    POINT ptFooterSize;
} T_NAV_GROUP_ROUTE_INFO;

T_NAV_GROUP_ROUTE_INFO* T_NAV_GROUP_pRouteInfo(void);
POPUP_WINDOW* T_NAV_GROUP_pRouteInfoWindow(void);

// ---- route point editing ----
// Points are reordered and removed in a copy the manager owns, written to
// the store only when the edit is saved, so travel and the chart never see a
// half-made order. Points the list's add key appends reach the store at once
// (and the copy follows them); a discard puts the route back as it was, but
// only into a slot that still holds the edited route.
typedef struct tag_T_NAV_GROUP_ROUTE_EDIT {
    U16 u16RouteId;          // route being edited, 0xFFFF none
    ROUTE sWork;             // the edited points
    ROUTE sStoredAtStart;    // s_RouteBackupForEdit: the slot's record when the edit began
    ROUTE sLastStored;       // the slot's record as the edit last saw it
    // s_u16RouteIndexBackupForDelete: a route made by "Plan Route", deleted
    // again by a discard; s_u16NewAddedItemParentGroupID: where it is linked.
    U16 u16RouteIndexBackupForDelete;
    U16 u16NewAddedItemParentGroupID;
} T_NAV_GROUP_ROUTE_EDIT;

T_NAV_GROUP_ROUTE_EDIT* T_NAV_GROUP_pRouteEdit(void);

// The page's texts while a route's points are edited: "Save <name>" on the
// lower bar and "Edit Route: <name>, then select Save" above the list.
void T_NAV_GROUP_vRouteEditTexts(U16 routeId);

// The three route forms (new route, edit route, save as route).
struct tag_POPUP_EDIT_WINDOW;
struct tag_POPUP_EDIT_WINDOW* T_NAV_GROUP_pNewRouteWindow(void);
struct tag_POPUP_EDIT_WINDOW* T_NAV_GROUP_pEditRouteWindow(void);
struct tag_POPUP_EDIT_WINDOW* T_NAV_GROUP_pSaveAsRouteWindow(void);
