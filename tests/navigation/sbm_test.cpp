// The right chart pane's lake-chart options: the floating menu the express
// item opens, with the right overlay's list behind "Map Overlay".
#include "reg_fixture.h"

#include <vector>

#include "chart/t_chart_select.h"
#include "core/u_lang_texts.h"
#include "navigation/t_nav_sbm.h"
#include "ui/u_menu.h"

namespace {

using SbmOptions = NavEngineTest;

TEST_F(SbmOptions, FloatingMenuOffersTheRightOverlayListAndOpens)
{
    // Record 2 is written as the selected overlay, and the comment says no such record exists; the
    // last check expects registering the menus to have replaced it with -1.
    H_DATABASE_bUpdateValueS32(FCID_CLRO, 2, P_NORMAL); // no catalogue: record 2 does not exist
    T_NAV_vRegisterSbmFloatingMenus();
    std::vector<CMD_ID> order;
    std::vector<MENU_DESCRIPTOR> items;
    // Drain hands over every message queued on M_MENU in order. The order is kept whole, and only
    // item registrations are unpacked; each one must target the Overlay_Options tab.
    Drain(M_MENU, [&](GENERIC_MESSAGE* g) {
        order.push_back(g->Cmd);
        if (g->Cmd == CMD_ID_REGISTER_FLOATING_MENU_ITEM) {
            const auto* m = reinterpret_cast<MSG_ADD_MENU_ITEM*>(g);
            EXPECT_EQ(m->pTabName, &Overlay_Options);
            items.push_back(m->descriptor);
        }
    });
    // The menu must be cleared first and activated last, so every item registration falls between
    // the two.
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), CMD_ID_CLEAR_MENU);
    EXPECT_EQ(order.back(), CMD_ID_ACTIVATE_FLOATING_MENU);
    std::vector<MENU_TEXT> names;
    for (const MENU_DESCRIPTOR& d : items)
        names.push_back(d.pMenuName);
    // The seven items must come in exactly this order, which puts Map Overlay at index 1.
    EXPECT_EQ(names, (std::vector<MENU_TEXT>{&Contour_Lines, &Map_Overlay, &Overlay_Transparency, &Depth_Colors,
                                             &Depth_Highlight, &Depth_Highlight_Range, &Shallow_Water_Highlight}));
    // The size check guards the items[1] lookups below.
    ASSERT_EQ(items.size(), 7u);
    // Map Overlay is an action item, so choosing it runs the express overlay setup rather than
    // opening a list of its own.
    EXPECT_EQ(items[1].control, M_ACTION);
    EXPECT_EQ(items[1].parameters.action.pt2Function, &T_CHART_SELECT_vSetupMenuOverlayExpress);
    S32 overlay = 0;
    ASSERT_TRUE(H_DATABASE_bFetchS32(FCID_CLRO, &overlay, nullptr, nullptr));
    EXPECT_EQ(overlay, -1);
}

} // namespace
