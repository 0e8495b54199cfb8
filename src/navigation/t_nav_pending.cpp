#include "navigation/t_nav_pending.h"

#include "chart/t_chart_highway.h"
#include "ui/u_info_layers.h"

// Cursor and hot-menu actions.

// Bird's-eye views: the data-box column as over the chart.
void T_NAV_INFOBOX_vDrawInfoLayer_Instrumentation_BigDigitsViews(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow)
{
    U_INFO_vDrawTrackChartViewLayer(pBitmap, pWindow);
}


// registrations
// The chart catalogue will rebuild the lake-chart lake list.
// The chart task will arm its overlay-transparency handling.
// The chart task will reload every chart file in that language.

// active route and GoTo

// settings reactions
// Registers / removes the hot "Route" entries of the routes under the cursor.
