// Which views show which chart pane, for the current view and split ("CVEW", "CVAS").
#include <gtest/gtest.h>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_layer_ids.h"
#include "navigation/t_nav_views.h"
#include "ui/u_view.h"

namespace {

// Writes the current view and split as signed items that never expire; the -3 queries below read
// them.
void Current(S32 view, S32 split)
{
    H_DATABASE_bUpdateEverythingS32(FCID_CVEW, view, P_NORMAL, D_SIGNED32, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingS32(FCID_CVAS, split, P_NORMAL, D_SIGNED32, nullptr, DB_NEVER_EXPIRES);
}

TEST(NavViews, ChartPanesOfTheCurrentView)
{
    H_DATABASE_vInit();
    // The expected answers of the four queries for one view and split. For example,
    // CHART_PLUS_CHART with the left split is a chart, not the main pane, a chart-plus-chart view,
    // and its left side.
    const struct {
        S32 view, split;
        bool chart, main, plusChart, left;
    } cases[] = {
        {CHART_VIEW_PRIORITY, SPLIT_FULL_WINDOW, true, true, false, false},
        {NO_INFO_CHART_VIEW_PRIORITY, SPLIT_FULL_WINDOW, true, true, false, false},
        {CHART_PLUS_CHART_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW, true, true, true, false},
        {CHART_PLUS_CHART_VIEW_PRIORITY, SPLIT_LEFT_WINDOW, true, false, true, true},
        {CHART_PLUS_PILOT_BOOK_VIEW_PRIORITY, SPLIT_LEFT_WINDOW, true, true, false, false},
        {CHART_ON_LEFT_PLUS_ORVEX_ON_RIGHT_VIEW_PRIORITY, SPLIT_LEFT_WINDOW, true, false, true, true},
        {CHART_ON_LEFT_PLUS_ORVEX_ON_RIGHT_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW, false, false, true, false},
        {BIRDS_EYE_VIEW_PRIORITY, SPLIT_FULL_WINDOW, false, false, false, false},
        {SONAR_VIEW_PRIORITY, SPLIT_FULL_WINDOW, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "view " << c.view << " split " << c.split);
        Current(c.view, c.split);
        // Passing -3 makes the queries read the current view. A named view, as at the end of the
        // test, is judged as given.
        EXPECT_EQ(c.chart, T_NAV_bIsMyChartView(-3) != FALSE);
        EXPECT_EQ(c.main, T_NAV_bIsMyChartMainView(-3) != FALSE);
        EXPECT_EQ(c.plusChart, T_NAV_bIsMyChartPlusChartView(-3, -3) != FALSE);
        EXPECT_EQ(c.left, T_NAV_bIsMyChartPlusChartLeftView(-3, -3) != FALSE);
    }
    // A named view is taken as given, whatever is current.
    Current(SONAR_VIEW_PRIORITY, SPLIT_FULL_WINDOW);
    EXPECT_TRUE(T_NAV_bIsMyChartView(CHART_VIEW_PRIORITY));
}

} // namespace
