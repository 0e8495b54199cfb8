// The AIS menu: its sub-menu under "Accessories" holds its five items (each
// registered with its own name first and the sub-menu's second).
#include <gtest/gtest.h>

#include <set>

#include "core/u_lang_texts.h"
#include "navigation/t_nav_reg.h"
#include "reg_fixture.h"
#include "ui/u_menu.h"

namespace {

class AisMenu : public NavEngineTest {};

TEST_F(AisMenu, TheAisSubMenuHoldsItsItems)
{
    T_NAV_vSetupAISMenuItems();
    std::set<MENU_TEXT> inAis, subMenusUsed;
    Drain(M_MENU, [&](GENERIC_MESSAGE* g) {
        if (g->Cmd != CMD_ID_REGISTER_MENU_ITEM)
            return;
        const auto* m = reinterpret_cast<MSG_ADD_MENU_ITEM*>(g);
        if (m->pSubMenuName != nullptr)
            subMenusUsed.insert(m->pSubMenuName);
        if (m->pSubMenuName == &AIS)
            inAis.insert(m->descriptor.pMenuName);
    });
    EXPECT_EQ(inAis, (std::set<MENU_TEXT>{&Tracking_Target, &CPA_Limits, &Target_List, &Target_Course_Line,
                                          &MMSI_Label}));
    EXPECT_EQ(subMenusUsed, (std::set<MENU_TEXT>{&AIS}));
}

} // namespace
