#include "navigation/t_nav_pending.h"

#include "chart/t_chart_highway.h"
#include "navigation/t_info_cursor.h"

// Cursor and hot-menu actions.

// Bird's-eye views.
void T_NAV_INFOBOX_vDrawInfoLayer_Instrumentation_BigDigitsViews(BITMAP*, WINDOW_SPECIFICATION_POINTER) {}

// Chart and data-box drawing of the instrument columns and the 3D view.
// Until the 3D view arrives its panes show the flat highway view.
void T_CHART_3D_vDrawDerizavo(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow)
{
    T_CHART_vDrawHighwayView(pBitmap, pWindow);
}
// Of the data-box layer only its cursor part so far: the chart cursor's symbol.
void T_INFO_vDrawInfoLayer_Instrumentation_TrackChartView(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow)
{
    T_INFO_vDrawInfoLayer_ActiveCursor(pBitmap, pWindow, POINT{-2, 0});
}
void T_INFO_vDrawInfoLayer_Instrumentation_ChartInstrumentView(BITMAP*, WINDOW_SPECIFICATION_POINTER) {}

// registrations
// The fishing-prediction module will record whether its menu is up.
void T_GILLMAP_vResetGillmapMenuStatus(BOOLEAN) {}
// The chart catalogue will rebuild the lake-chart lake list.
// The chart task will arm its overlay-transparency handling.
// The chart task will reload every chart file in that language.

// active route and GoTo

// settings reactions
// Registers / removes the hot "Route" entries of the routes under the cursor.
// Draws the pilot-book page.
void T_HTML_vDrawHtmlView(BITMAP*, WINDOW_SPECIFICATION_POINTER) {}
// Fishing prediction: no search results to clear until the search arrives.
void Sfs_ClearSearchResult(void) {}
BOOLEAN T_GILLMAP_bMenuIsUp(void) { return FALSE; }
