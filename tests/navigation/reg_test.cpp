// The registrations at GPS detection: made once where they must be, the
// data-box catalogue written without resetting live values.
#include "reg_fixture.h"

#include <string.h>

#include <algorithm>

#include "core/u_lang_texts.h"
#include "kernel/l_timer.h"
#include "navigation/t_nav_pending.h"
#include "navigation/t_nav_reg.h"
#include "navigation/t_nav_reg_internal.h"
#include "ui/u_keyboard.h"
#include "ui/u_menu.h"

namespace {

class Registrations : public NavEngineTest {
protected:
    void SetUp() override
    {
        NavEngineTest::SetUp();
        tnavreg::ResetState();
    }
    void TearDown() override
    {
        tnavreg::ResetState();
        NavEngineTest::TearDown();
    }

    struct Sent {
        std::vector<TAB_PRIORITY> tabs;
        std::vector<U32> navKeys; // key masks registered for the navigation mailbox
        U32 layers = 0;
    };
    Sent Collect()
    {
        Sent s;
        Drain(M_MENU, [&](GENERIC_MESSAGE* g) {
            if (g->Cmd == CMD_ID_REGISTER_MENU_TAB)
                s.tabs.push_back(reinterpret_cast<MSG_ADD_MENU_TAB*>(g)->priority);
        });
        Drain(M_KEYB, [&](GENERIC_MESSAGE* g) {
            auto* k = reinterpret_cast<MSG_REGISTER_FOR_KEYS*>(g);
            if (g->Cmd == CMD_ID_REGISTER_FOR_KEYS && k->mailbox == M_NAV)
                s.navKeys.push_back(k->keys);
        });
        Drain(M_VIEW, [&](GENERIC_MESSAGE* g) { s.layers += g->Cmd == CMD_ID_REGISTER_LAYER; });
        return s;
    }
};

TEST_F(Registrations, SecondSignalMakesNoSecondTimerTabOrKey)
{
    EXPECT_FALSE(T_NAV_bGPSDetected());
    T_NAV_vHandleGPSDetected();
    const Sent first = Collect();
    TIMER_INFO* timer = tnavreg::s_reg.pUpdateTimer;

    EXPECT_TRUE(T_NAV_bGPSDetected());
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(first.tabs, (std::vector<TAB_PRIORITY>{NAV_TAB_PRIORITY, CHART_TAB_PRIORITY,
                                                     CVL_CARTOGRAPHY_TAB_PRIORITY}));
    EXPECT_EQ(first.navKeys, (std::vector<U32>{KEY_GOTO, KEY_MARK}));
    EXPECT_GT(first.layers, 0u);
    EXPECT_TRUE(Signalled(SEMA_INFOBOX_UPDATE));

    T_NAV_vHandleGPSDetected();
    const Sent second = Collect();
    EXPECT_EQ(tnavreg::s_reg.pUpdateTimer, timer);
    EXPECT_TRUE(second.tabs.empty());
    EXPECT_TRUE(second.navKeys.empty());
    // What depends on cards and the store is refreshed every time.
    EXPECT_EQ(second.layers, first.layers);
    EXPECT_TRUE(Signalled(SEMA_INFOBOX_UPDATE));
}

TEST_F(Registrations, KeysAreTriedAgainWhenTheKeyboardTaskWasMissing)
{
    Unpublish(FCID_TKBD);
    T_NAV_vHandleGPSDetected();
    EXPECT_TRUE(Collect().navKeys.empty());

    Publish(FCID_TKBD, M_KEYB);
    T_NAV_vHandleGPSDetected();
    EXPECT_EQ(Collect().navKeys, (std::vector<U32>{KEY_GOTO, KEY_MARK}));
}

// The panes that got the item `name` in this batch of menu messages.
std::vector<std::pair<LAYER_ID, SPLIT_WINDOW_TYPE>> PanesWith(MENU_TEXT name, std::vector<MSG_ADD_MENU_ITEM>& sent)
{
    std::vector<std::pair<LAYER_ID, SPLIT_WINDOW_TYPE>> out;
    for (const MSG_ADD_MENU_ITEM& m : sent)
        if (m.descriptor.pMenuName == name && m.pTabName == nullptr && m.pSubMenuName == nullptr)
            out.emplace_back(m.view, m.splitType);
    return out;
}

TEST_F(Registrations, CursorToWaypointFollowsTheStore)
{
    std::vector<MSG_ADD_MENU_ITEM> sent;
    auto collect = [&] {
        sent.clear();
        Drain(M_MENU, [&](GENERIC_MESSAGE* g) {
            if (g->Cmd == CMD_ID_REGISTER_MENU_ITEM)
                sent.push_back(*reinterpret_cast<MSG_ADD_MENU_ITEM*>(g));
        });
    };
    T_NAV_vHandleGPSDetected();
    collect();
    EXPECT_TRUE(PanesWith(&Cursor_to_Waypoint, sent).empty());

    WAYPOINT w{};
    w.u8Status = WPT_STATUS_STORED;
    memcpy(w.sName, "WP001", 5);
    ASSERT_NE(T_NAV_u16WaypointAdd(&w, FALSE, FALSE), NAV_ID_NONE);
    T_NAV_vHandleGPSDetected();
    collect();
    const auto panes = PanesWith(&Cursor_to_Waypoint, sent);
    EXPECT_EQ(panes.size(), 15u);
    EXPECT_EQ(std::count(panes.begin(), panes.end(), std::make_pair(CHART_PLUS_CHART_VIEW_PRIORITY, SPLIT_LEFT_WINDOW)),
              1);
    EXPECT_EQ(std::count(panes.begin(), panes.end(), std::make_pair(BIRDS_EYE_VIEW_PRIORITY, SPLIT_FULL_WINDOW)), 0);
    // The track items go on all nineteen navigation panes while recording.
    EXPECT_EQ(PanesWith(&Save_Current_Track, sent).size(), 19u);

    T_NAV_vHandleGPSDetected(); // already there: not again
    collect();
    EXPECT_TRUE(PanesWith(&Cursor_to_Waypoint, sent).empty());
}

TEST_F(Registrations, CatalogueWritesStartValuesOnlyWhenAbsent)
{
    // A navigation is running: the tick and the alarm timer own these.
    H_DATABASE_bUpdateEverythingFloat(FCID_IXTE, 12.5f, P_NORMAL, D_DISTANCE, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingS32(FCID_ITTG, 600, P_NORMAL, D_TIME, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingS32(FCID_ITAW, 42, P_NORMAL, D_TIME, nullptr, DB_NEVER_EXPIRES);

    T_NAV_vHandleGPSDetected();
    T_NAV_vHandleGPSDetected();

    float xte = 0;
    S32 ttg = 0, timer = 0, vmg = 7, brg = 7;
    ASSERT_TRUE(H_DATABASE_bFetchFloat(FCID_IXTE, &xte, nullptr, nullptr));
    ASSERT_TRUE(H_DATABASE_bFetchS32(FCID_ITTG, &ttg, nullptr, nullptr));
    ASSERT_TRUE(H_DATABASE_bFetchS32(FCID_ITAW, &timer, nullptr, nullptr));
    EXPECT_EQ(xte, 12.5f);
    EXPECT_EQ(ttg, 600);
    EXPECT_EQ(timer, 42);
    // The missing ones start at their idle readings.
    ASSERT_TRUE(H_DATABASE_bFetchS32(FCID_IVMG, &vmg, nullptr, nullptr));
    ASSERT_TRUE(H_DATABASE_bFetchS32(FCID_IBRG, &brg, nullptr, nullptr));
    EXPECT_EQ(vmg, 0);
    EXPECT_EQ(brg, 0);
}

TEST_F(Registrations, IdleReadingsRightAfterDetection)
{
    T_NAV_vHandleGPSDetected();
    struct Case {
        FOURCHARID key;
        S32 value;
        DATA_TYPE type;
    };
    for (const Case& c : {Case{FCID_IBRG, 0, D_HEADING}, Case{FCID_IXTE, 0, D_DISTANCE}, Case{FCID_IVMG, 0, D_SPEED},
                          Case{FCID_ITTG, -1, D_TIME}, Case{FCID_ITAW, 0, D_TIME}}) {
        S32 v = 99;
        BOOLEAN valid = FALSE;
        DB_ATTRIBUTES attr{};
        ASSERT_TRUE(H_DATABASE_bFetchS32(c.key, &v, &valid, &attr)) << c.key;
        EXPECT_TRUE(valid) << c.key;
        EXPECT_EQ(v, c.value) << c.key;
        EXPECT_EQ(attr.DataType, c.type) << c.key;
    }
}

TEST_F(Registrations, CatalogueNamesItemsAndDrawFunctions)
{
    T_NAV_vRegisterInfoBoxes();
    U32 named = 0;
    DB_ATTRIBUTES attr{};
    ASSERT_TRUE(H_DATABASE_bFetchU32(FCID_QVMG, &named, nullptr, &attr));
    EXPECT_EQ(named, (U32)FCID_IVMG);
    EXPECT_EQ(attr.DataType, D_FCID);
    EXPECT_EQ(attr.ppcText, &Box_VMG);

    void* draw = nullptr;
    ASSERT_TRUE(H_DATABASE_bFetchVoidPointer(FCID_QDTG, &draw, nullptr, &attr));
    EXPECT_EQ(draw, reinterpret_cast<void*>(IBRF_vRenderDistanceToGoOverTimeToGoInfoBox));
    EXPECT_EQ(attr.DataType, D_POINTER);
}

} // namespace
