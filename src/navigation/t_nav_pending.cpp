#include "navigation/t_nav_pending.h"

#include "chart/t_chart_highway.h"

// The simulator.
void T_NAV_vSetBoatSimulationStartPosition(void) {}

// Cursor and hot-menu actions.
void T_NAV_vSelectWaypointToCursorTo(void) {}
void T_NAV_vRegisterChartDetailMenuItem(void) {}
void T_NAV_vSelectLakeListToCursorTo(void) {}
void T_NAV_vEditCursorWaypoint(void) {}
void T_NAV_vDeleteCursorWaypoint(void) {}
void T_NAV_vTargetCursorWaypoint(void) {}
void T_NAV_vGridCursorWaypoint(void) {}

// The editing screens' point list: not open until they arrive.
BOOLEAN T_NAV_EDIT_bSelectTWRPointSetup(NAV_POINT_SELECTED, BOOLEAN, const ARRAY_OF_STRING_PTRS*, BOOLEAN, BOOLEAN,
                                        BOOLEAN)
{
    return FALSE;
}
// The travel of stored routes.
void T_NAV_vTravelSavedRoute(U16, U16, BOOLEAN) {}

// The waypoint manager.
void T_NAV_GROUP_vSetup(void) {}
void T_NAV_GROUP_vWaypointSettings_Setup(void) {}

// The AIS screens.
BOOLEAN T_NAV_vAisTargetListSetup(void) { return FALSE; }
void T_NAV_EDIT_vAisLimitsSetUp(void) {}

// Bird's-eye views.
void T_NAV_INFOBOX_vDrawInfoLayer_Instrumentation_BigDigitsViews(BITMAP*, WINDOW_SPECIFICATION_POINTER) {}

// Chart and data-box drawing of the instrument columns and the 3D view.
// Until the 3D view arrives its panes show the flat highway view.
void T_CHART_3D_vDrawDerizavo(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow)
{
    T_CHART_vDrawHighwayView(pBitmap, pWindow);
}
void T_INFO_vDrawInfoLayer_Instrumentation_TrackChartView(BITMAP*, WINDOW_SPECIFICATION_POINTER) {}
void T_INFO_vDrawInfoLayer_Instrumentation_ChartInstrumentView(BITMAP*, WINDOW_SPECIFICATION_POINTER) {}

// registrations
// The fishing-prediction module will record whether its menu is up.
void T_GILLMAP_vResetGillmapMenuStatus(BOOLEAN) {}
// The cursor actions will rebuild the info menu.
void T_NAV_vSetupChartInfo(void) {}
// The chart catalogue will rebuild the lake-chart lake list.
// The chart task will arm its overlay-transparency handling.
// The chart task will reload every chart file in that language.

// active route and GoTo
// The routes-under-cursor entries: registered and removed on the cursor's pane.
void T_NAV_vRegister_Routes_Under_Cursor_Menu(U32, U32, U32, U32) {}
void T_NAV_vUnregister_Routes_Under_Cursor_Menu(U32, U32, S32) {}
// The travelled route's "Reverse" entries: removed with their flag.
void T_NAV_vUnregister_Current_Traveling_Route_Menu(void) {}

// settings reactions
// Open the edit screen / delete / target / trolling grid of "CLWC".
void T_NAV_vEditLastWaypoint(void) {}
void T_NAV_vDeleteLastWaypoint(void) {}
void T_NAV_vTargetLastWaypoint(void) {}
void T_NAV_vGridLastWaypoint(void) {}
// Travel, edit or delete the route of "CLRT".
void T_NAV_vTravelForward(void) {}
void T_NAV_vTravelReverse(void) {}
void T_NAV_vEditLastSavedRoute(void) {}
void T_NAV_vDeleteLastSavedRoute(void) {}
// Reverses the route being travelled.
void T_NAV_vReverseRoute(void) {}
// Registers / removes the hot "Route" entries of the routes under the cursor.
// Draws the pilot-book page.
void T_HTML_vDrawHtmlView(BITMAP*, WINDOW_SPECIFICATION_POINTER) {}
// Fishing prediction: no search results to clear until the search arrives.
void Sfs_ClearSearchResult(void) {}
BOOLEAN T_GILLMAP_bMenuIsUp(void) { return FALSE; }
