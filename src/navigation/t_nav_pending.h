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
#include "navigation/t_nav_hotmenu.h"
#include "navigation/t_nav_travel.h"
#include "navigation/t_nav_sbm.h"
#include "navigation/t_nav_track.h"

// Boat simulator, target, grid and lake lists: their own modules.
#include "navigation/t_nav_sim.h"
#include "navigation/t_nav_target.h"

// Cursor and hot-menu actions.

// Bird's-eye views and the data boxes drawn in their column.
void T_NAV_INFOBOX_vDrawInfoLayer_Instrumentation_BigDigitsViews(BITMAP* pBitmap,
                                                                   WINDOW_SPECIFICATION_POINTER pWindow);

// registrations
// Fishing prediction: whether a fishing-prediction card is in a slot (kept by the
// card rule of the settings reactions).
BOOLEAN T_NAV_bGillmapAvailable(void);
// The lake-chart catalogue.
BOOLEAN U_CHART_GENERIC_bLoadSbmLakeList(void);

// active route and GoTo

// settings reactions
// Hot-menu actions of the last created waypoint and the last saved route.
