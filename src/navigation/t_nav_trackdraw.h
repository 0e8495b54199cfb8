// Routes and tracks on a 2D chart pane: the active route, stored routes and
// tracks, and the live track ending at the boat.
#pragma once
#include "chart/t_chart_types.h"
#include "navdata/u_nav_records.h"

// A polyline of map points with the pen, tool and colour already set.
void T_NAV_vRenderPolyLineMM(const POINT* pptMM, U32 u32Count, NAV_VIEW_INFO* pNVI);
void T_NAV_vRenderTrack(const TRACK* pTrack, NAV_VIEW_INFO* pNVI, BOOLEAN bCurrentTrack, S32 nStyle, S32 nColor);
// Stored track nIndex in its style and colour, as T_NAV_vRenderTrack draws it
// once loaded. Its points are read from the store once and kept in memory
// until the store changes that track.
void T_NAV_vRenderStoredTrack(U32 nIndex, NAV_VIEW_INFO* pNVI);
// The active route.
void T_NAV_vRenderRoute(NAV_VIEW_INFO* pNVI);
void T_NAV_vRenderSavedRoute(const ROUTE* pRoute, NAV_VIEW_INFO* pNVI, BOOLEAN bHighlightedRoute);
void T_NAV_vRenderRouteForPopupWindow(const ROUTE* pRoute, NAV_VIEW_INFO* pNVI);
// The stored tracks alone.
void T_NAV_vRenderSavedTracks(NAV_VIEW_INFO* pNVI);
// A route deleted from the quick menu: the navigation along it ends.
void T_NAV_vDeleteRouteMenuInXPressMenu(const ROUTE* pRoute);
