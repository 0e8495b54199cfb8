// Entry points of navigation modules still to be written, registered with
// the menus now so the items exist; each module fills its own in. Until
// then they do nothing.
#pragma once
#include "chart/t_chart.h"
#include "chart/t_chart_info.h"
#include "chart/t_chart_render.h"
#include "chart/t_chart_select.h"
#include "chart/t_chart_setup.h"
#include "chart/t_chart_view.h"
#include "chart/u_chart_generic.h"
#include "kernel/l_types.h"
#include "ui/u_view.h"
#include "core/u_language.h"
#include "navdata/t_nav_twr.h"

#include "navigation/ibrf_render.h"
#include "navigation/t_nav_cursor.h"
#include "navigation/t_nav_birdseye.h"
#include "navigation/t_nav_sbm.h"
#include "navigation/t_nav_track.h"

// Boat simulator: the start position chosen on the chart.
void T_NAV_vSetBoatSimulationStartPosition(void);

// Cursor and hot-menu actions.
void T_NAV_vSelectWaypointToCursorTo(void);
void T_NAV_vRegisterChartDetailMenuItem(void);
void T_NAV_vSelectLakeListToCursorTo(void);
// The express list of the waypoint under the cursor ("ICWP").
void T_NAV_vEditCursorWaypoint(void);
void T_NAV_vDeleteCursorWaypoint(void);
void T_NAV_vTargetCursorWaypoint(void);
void T_NAV_vGridCursorWaypoint(void);

// The point list of the editing screens: waypoints and routes to pick one
// from; the choice goes to pfnSelected. TRUE when the list opened.
typedef void (*NAV_POINT_SELECTED)(ST_POINT_TYPE_INDEX* ptSelectedIndex);
BOOLEAN T_NAV_EDIT_bSelectTWRPointSetup(NAV_POINT_SELECTED pfnSelected, BOOLEAN bConfirm,
                                        const ARRAY_OF_STRING_PTRS* pTitle, BOOLEAN bWaypoints, BOOLEAN bRoutes,
                                        BOOLEAN bSort);
// Travel of a stored route from a point (gives its own click).
void T_NAV_vTravelSavedRoute(U16 u16RouteNdx, U16 u16StartNdx, BOOLEAN bReverse);

// Waypoint manager page and its waypoint settings dialog.
void T_NAV_GROUP_vSetup(void);
void T_NAV_GROUP_vWaypointSettings_Setup(void);

// AIS screens.
// TRUE when the list opened (the name is the screen module's own).
BOOLEAN T_NAV_vAisTargetListSetup(void);
void T_NAV_EDIT_vAisLimitsSetUp(void);

// Bird's-eye views and the data boxes drawn in their column.
void T_NAV_INFOBOX_vDrawInfoLayer_Instrumentation_BigDigitsViews(BITMAP* pBitmap,
                                                                   WINDOW_SPECIFICATION_POINTER pWindow);

// Chart drawing of the 3D view and the instrument columns.
void T_CHART_3D_vDrawDerizavo(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow);
void T_INFO_vDrawInfoLayer_Instrumentation_TrackChartView(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow);
void T_INFO_vDrawInfoLayer_Instrumentation_ChartInstrumentView(BITMAP* pBitmap,
                                                               WINDOW_SPECIFICATION_POINTER pWindow);

// registrations
// Fishing prediction: whether a fishing-prediction card is in a slot (kept by the
// card rule of the settings reactions); the menu-up status.
BOOLEAN T_NAV_bGillmapAvailable(void);
void T_GILLMAP_vResetGillmapMenuStatus(BOOLEAN bUp);
// The info menu rebuilt for the cursor's position.
void T_NAV_vSetupChartInfo(void);
// The lake-chart catalogue.
BOOLEAN U_CHART_GENERIC_bLoadSbmLakeList(void);

// active route and GoTo
// Routes-under-cursor express entries: register entry u32Index for stored
// route u32RouteIndex on that pane; remove entry s32Index (all for a negative one).
void T_NAV_vRegister_Routes_Under_Cursor_Menu(U32 u32CurrentView, U32 u32CurrentSplit, U32 u32Index,
                                              U32 u32RouteIndex);
void T_NAV_vUnregister_Routes_Under_Cursor_Menu(U32 u32CurrentView, U32 u32CurrentSplit, S32 s32Index);
// Removes the "Reverse" entries of the travelled route and clears the flag that they exist.
void T_NAV_vUnregister_Current_Traveling_Route_Menu(void);

// settings reactions
// Hot-menu actions of the last created waypoint and the last saved route.
void T_NAV_vEditLastWaypoint(void);
void T_NAV_vDeleteLastWaypoint(void);
void T_NAV_vTargetLastWaypoint(void);
void T_NAV_vGridLastWaypoint(void);
void T_NAV_vTravelForward(void);
void T_NAV_vTravelReverse(void);
void T_NAV_vEditLastSavedRoute(void);
void T_NAV_vDeleteLastSavedRoute(void);
// Express "Reverse" of the route being travelled.
void T_NAV_vReverseRoute(void);
// The pilot-book pane of the chart+pilot-book view.
void T_HTML_vDrawHtmlView(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow);
// Fishing prediction: its menu.
void Sfs_ClearSearchResult(void);
BOOLEAN T_GILLMAP_bMenuIsUp(void);
