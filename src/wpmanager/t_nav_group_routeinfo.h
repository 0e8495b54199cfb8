// The route information window: a read-only list of a route's waypoints with
// the rhumb-line distance and bearing of each leg, the boat's leg to the
// first waypoint, the waypoint count and the creation time. It is a popup of
// the manager page, drawn by the page's layer and given the page's keys.
#pragma once
#include "geo/u_geometry.h"
#include "graphics/g_bitmap.h"
#include "kernel/l_types.h"
#include "ui/u_keyboard.h"
#include "wpmanager/t_nav_group_internal.h"

constexpr U32 ROUTE_INFO_ROWS = 6;
constexpr S32 ROUTE_INFO_MIN_WIDTH = 410;
constexpr S32 ROUTE_INFO_ROW_H = 39;
constexpr S32 ROUTE_INFO_TITLE_H = 38;
constexpr S32 ROUTE_INFO_ARROW_BAND_H = 24;
constexpr S32 ROUTE_INFO_FOOTER_H = 102;

// The menu action "Info" on a highlighted route (argument ignored): fills
// the window's lists and opens it.
void T_NAV_GROUP_vRouteInfo(U32 u32Ignored);
// Draws the window; nothing when its route is no longer stored.
void T_NAV_GROUP_vRouteInfoWindowDraw(POPUP_WINDOW* pPopup, BITMAP* pBitmap);
// Keys while the window is open; always TRUE (the key is consumed).
BOOLEAN T_NAV_GROUP_vRouteInfoHandleKeys(POPUP_WINDOW* pPopup, const MSG_KEY_CHANGE* pKey);

// One leg from a to b (map metres): the rhumb-line bearing, degrees true
// 0..360, and its distance in metres. FALSE when either point cannot be
// converted (nothing written).
BOOLEAN T_NAV_GROUP_bRouteLeg(const POINT* pA, const POINT* pB, double* pdBearing, double* pdMetres);
// Recomputes every leg of the shown route into the window's tables, the
// bearing turned magnetic when the heading unit asks for it; a leg with a
// missing end waypoint is marked blank. Returns the number of legs.
U32 T_NAV_GROUP_u32RouteInfoComputeLegs(void);
