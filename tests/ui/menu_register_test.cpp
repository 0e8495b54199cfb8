// What each item registration puts in its message: the place fields of
// every place word and the control of the descriptor, read off the menu
// task's mailbox before the task sees them.
#include <gtest/gtest.h>

#include <functional>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "kernel/h_memory.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "keys_support.h"
#include "ui/u_menu.h"

namespace {

// An action callback that does nothing; the registrations need one, but these cases only read the
// message they send and never run the action.
void Nothing() {}

// Limits from 0 to 100 in steps of 1 with no unit, followed by a zeroed row, shared by the slider
// registrations below.
const MENU_LIMITS kPercent[] = {{U_NONE, 0.0f, 100.0f, 1.0f}, {U_NONE, 0, 0, 0}};
// One step-level row for the variable-step sliders; the single-centred case checks that this very
// pointer reaches its descriptor.
const MENU_STEP_LEVELS kLevels[] = {{U_NONE, 1.0f, 10.0f}};
// Only the icon's address is compared, so a zero-initialised icon does; its bitmap is never read.
const ICON kIcon = {};
// Two values and two texts to match the count of 2 passed to the sub-menu and selector
// registrations.
const U32 kValues[] = {0, 1};
const MENU_TEXT kChoices[] = {&Wypt_Airport, &Wypt_Anchor};

// One registration call and what its message should carry; a nullptr expectation means that place
// field must stay empty for this kind of place.
struct Case {
    const char* what;
    // Wrapped in a std::function so registrations with different signatures fit one table; it
    // returns what the register function returns.
    std::function<BOOLEAN()> call;
    CMD_ID cmd;
    MENU_TEXT tab, subMenu, infoMenu;
    LAYER_ID view;
    SPLIT_WINDOW_TYPE split;
    const ICON* icon;
    MENU_CONTROL control;
};

// The fixture publishes the menu mailbox under FCID_TMNU without starting the menu task, so each
// registration's message stays queued for the test to read.
class MenuRegisterTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // Kernel setup runs once for the whole binary, then any messages left from an earlier test
        // are freed before the mailbox is published.
        keystest::InitKernelOnce();
        Discard();
        H_DATABASE_bUpdateEverythingU32(FCID_TMNU, (U32)M_MENU, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
    }
    void TearDown() override
    {
        Discard();
        H_DATABASE_vDeleteEntry(FCID_TMNU);
    }
    // Drains and frees every queued message, so each case starts and ends with an empty mailbox.
    static void Discard()
    {
        for (MsgHeader* m : keystest::Drain(M_MENU))
            H_MEMORY_vFree(m);
    }
};

TEST_F(MenuRegisterTest, EachPlaceFillsItsOwnFields)
{
    // Only addresses are compared below, so any two distinct texts serve as the item name and the
    // place name.
    MENU_TEXT name = &Wypt_Buoy, where = &::Setup;
    const Case cases[] = {
        {"hot",
         [&] {
             // A hot item carries a view and a split instead of a tab; here chart view and left
             // split, with the icon kept in the message.
             return U_MENU_bRegisterHotSliderMenu(name, &kIcon, MENU_PRIORITY_1, 0, kPercent, nullptr, nullptr, nullptr,
                                                  M_BASIC, CHART_VIEW_PRIORITY, SPLIT_LEFT_WINDOW);
         },
         CMD_ID_REGISTER_MENU_ITEM, nullptr, nullptr, nullptr, CHART_VIEW_PRIORITY, SPLIT_LEFT_WINDOW, &kIcon,
         M_SLIDER},
        {"quick",
         [&] {
             // A quick item gets USED_BY_ALL and the quick window without the caller naming a view
             // or split.
             return U_MENU_bRegisterQuickVarStepSliderMenu(name, MENU_PRIORITY_1, 0, kPercent, kLevels, nullptr,
                                                           nullptr, nullptr, M_BASIC);
         },
         CMD_ID_REGISTER_MENU_ITEM, nullptr, nullptr, nullptr, USED_BY_ALL, SPLIT_QUICK_WINDOW, nullptr,
         M_SLIDER_VARIABLE_STEP},
        {"main", [&] { return U_MENU_bRegisterMainActionMenu(name, where, MENU_PRIORITY_1, Nothing, FALSE, M_BASIC); },
         CMD_ID_REGISTER_MENU_ITEM, where, nullptr, nullptr, USED_BY_ALL, SPLIT_FULL_WINDOW, nullptr, M_ACTION},
        {"main with icon",
         [&] {
             // A main item with icon: the place goes into the tab field and the icon into
             // pMenuIcon.
             return U_MENU_bRegisterMainSubMenuWithIcon(name, where, &kIcon, MENU_PRIORITY_1, kChoices, kChoices,
                                                        nullptr, 2, M_BASIC);
         },
         CMD_ID_REGISTER_MENU_ITEM, where, nullptr, nullptr, USED_BY_ALL, SPLIT_FULL_WINDOW, &kIcon, M_SUB_MENU},
        {"sub-menu",
         [&] {
             // A sub-menu item: the place goes into pSubMenuName, not the tab field.
             return U_MENU_bRegisterSubMenuCheckBoxMenu(name, where, &kIcon, MENU_PRIORITY_1, 0, nullptr, nullptr,
                                                        M_BASIC);
         },
         CMD_ID_REGISTER_MENU_ITEM, nullptr, where, nullptr, USED_BY_ALL, SPLIT_FULL_WINDOW, &kIcon, M_CHECK_BOX},
        {"info",
         [&] {
             // An info item: the place goes into pInfoMenuName, and the expectation is that
             // pMenuIcon stays nullptr although an icon is passed.
             return U_MENU_bRegisterInfoSliderMenuWithIcon(name, where, &kIcon, MENU_PRIORITY_1, 0, kPercent, nullptr,
                                                           nullptr, nullptr, M_BASIC);
         },
         CMD_ID_REGISTER_MENU_ITEM, nullptr, nullptr, where, USED_BY_ALL, SPLIT_FULL_WINDOW, nullptr, M_SLIDER},
        {"floating",
         [&] {
             // The floating menu's name comes first and the item name second here; the floating
             // menu's name lands in the tab field and the icon in the action's selector icon.
             return U_MENU_bRegisterFloatingActionMenu(where, name, &kIcon, MENU_PRIORITY_1, Nothing, FALSE, M_BASIC);
         },
         CMD_ID_REGISTER_FLOATING_MENU_ITEM, where, nullptr, nullptr, USED_BY_ALL, SPLIT_FULL_WINDOW, nullptr,
         M_ACTION},
        {"floating with icon",
         [&] {
             // A floating selector keeps its icon in pMenuIcon, unlike the floating action above.
             return U_MENU_bRegisterFloatingSelectorMenu(where, name, &kIcon, MENU_PRIORITY_1, 0, 2, kChoices, kValues,
                                                         M_BASIC);
         },
         CMD_ID_REGISTER_FLOATING_MENU_ITEM, where, nullptr, nullptr, USED_BY_ALL, SPLIT_FULL_WINDOW, &kIcon,
         M_SELECTION_BOX},
        {"single-centred",
         [&] {
             // The single-centred item's own name is expected in the tab field; its priority,
             // display and loop flags are checked after the loop.
             return U_MENU_bRegisterSingleCenteredMenuVarStepSliderMenu(name, &kIcon, 0, kPercent, kLevels, nullptr,
                                                                        nullptr, nullptr, TRUE, FALSE);
         },
         CMD_ID_REGISTER_SINGLE_CENTERED_MENU_ITEM, name, nullptr, nullptr, USED_BY_ALL, SPLIT_FULL_WINDOW, &kIcon,
         M_SLIDER_VARIABLE_STEP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // ASSERT so that a registration that reports failure stops the case before an empty
        // mailbox is read.
        ASSERT_TRUE(c.call());
        std::vector<MsgHeader*> sent = keystest::Drain(M_MENU);
        // Each registration sends exactly one message.
        ASSERT_EQ(1u, sent.size());
        // Every registration message starts with the MSG_ADD_MENU_ITEM layout, so the common
        // fields are read through it.
        auto* m = reinterpret_cast<MSG_ADD_MENU_ITEM*>(sent[0]);
        EXPECT_EQ(c.cmd, m->header.Cmd);
        EXPECT_EQ(c.tab, m->pTabName);
        EXPECT_EQ(c.subMenu, m->pSubMenuName);
        EXPECT_EQ(c.infoMenu, m->pInfoMenuName);
        EXPECT_EQ(c.view, m->view);
        EXPECT_EQ(c.split, m->splitType);
        EXPECT_EQ(c.icon, m->pMenuIcon);
        EXPECT_EQ(name, m->descriptor.pMenuName);
        EXPECT_EQ(c.control, m->descriptor.control);
        // The action parameters are only meaningful for action descriptors, so the selector icon
        // is checked only there: the floating action's icon, nullptr for the main action.
        if (c.control == M_ACTION) { // a floating action shows its icon as the selector
            EXPECT_EQ(c.cmd == CMD_ID_REGISTER_FLOATING_MENU_ITEM ? &kIcon : nullptr,
                      m->descriptor.parameters.action.pSelectorIcon);
        }
        if (c.cmd == CMD_ID_REGISTER_SINGLE_CENTERED_MENU_ITEM) {
            // The single-centred message is read through its own larger type to reach the flags
            // that only it has.
            auto* sc = reinterpret_cast<MSG_ADD_SINGLE_CENTERED_MENU_ITEM*>(sent[0]);
            // The single-centred register function takes no priority, and the descriptor is
            // expected to hold MENU_PRIORITY_0.
            EXPECT_EQ(MENU_PRIORITY_0, sc->descriptor.menuPriority);
            EXPECT_TRUE(sc->bDisplayMenu);
            EXPECT_FALSE(sc->bLoopSelection);
            EXPECT_EQ(kLevels, sc->descriptor.parameters.slider.pLevels);
        }
        // After the drain nothing else owns the message, so the test frees it.
        H_MEMORY_vFree(sent[0]);
    }
}

} // namespace
