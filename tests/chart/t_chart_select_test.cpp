// The chart-select task over catalogues of cards from the lake card writer:
// the lists its menu actions open, the keys it takes through its mailbox,
// the choices it writes, the row counts beside high menu rows, the lock the
// lake list shares with the drawing, and reference pictures of the lists.
// TARROW_UPDATE_GOLDEN=1 rewrites the pictures instead of comparing them.
#include <gtest/gtest.h>
#include <png.h>

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "chart/t_chart_select.h"
#include "chart/u_chart_catalog.h"
#include "chart_files.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_menu_ids.h"
#include "core/u_wstring.h"
#include "graphics/g_buffers.h"
#include "graphics/g_truetype.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "kernel/l_mbox.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "support/t_clock_drive.h"
#include "t_chart_select_support.h"
#include "ui/t_menu.h"
#include "ui/t_menu_internal.h"
#include "ui/t_view_internal.h"
#include "ui/u_keyboard.h"
#include "ui/u_menu.h"
#include "ui/u_menu_icons.h"
#include "support/t_clock_mode.h"
#include "support/t_support.h"

namespace {

using chart_test::DeviceRoot;
using tchartselect::s_cs;

// What the task asked of the keyboard and the view task.
struct Registrations {
    std::vector<std::pair<U32, CURSOR_MODE>> keys; // mask, cursor mode (rank 6 checked)
    // Key masks in unregister messages from the chart-select mailbox, whatever their usage.
    std::vector<U32> released;
    // Register and unregister messages for the chart-select layer only. Other layers are ignored.
    int layersAdded = 0, layersRemoved = 0;
};

class ChartSelect : public ::testing::Test {
protected:
    tsupport::ClockMode m_clock{true};
    static void SetUpTestSuite()
    {
        // gtest calls SetUpTestSuite once for each suite, and the picture fixture below inherits
        // it. The once flag keeps the kernel and TrueType set up only once per process.
        static std::once_flag once;
        std::call_once(once, [] {
            L_KERNEL_vInit();
            G_TRUETYPE_bInit();
        });
    }
    void SetUp() override
    {
        H_DATABASE_vInit();
        U_WSTRING_vSetUnicodeLanguage(FALSE);
        T_CHART_SELECT_vResetStateForTest();
        T_CHART_SELECT_vSetXOriginHook(nullptr);
        // Publishes the keyboard and view mailboxes as the task looks them up. Its key and layer
        // requests then land where Collect reads them.
        for (auto [key, box] : {std::pair{FCID_TKBD, M_KEYB}, std::pair{FCID_TVUE, M_VIEW}})
            H_DATABASE_bUpdateEverythingU32(key, (U32)box, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
        // Throws away anything left from earlier tests before the semaphores are set pending.
        Drain(M_CHART_SELECT);
        Collect();
        tmenu::ResetState();
        // Set pending so that Signalled can tell whether the task signalled each one later.
        for (SEMA s : {SEMA_KEYCLICK_GOOD, SEMA_KEYCLICK_BAD, SEMA_VIEW_UPDATE})
            L_SEMA_SetPending(s);
    }
    void TearDown() override
    {
        T_CHART_SELECT_vResetStateForTest();
        tmenu::ResetState();
        // Tests that go through the menu's keys leave expedited-update requests in the view task.
        // Those are cleared here.
        tview::ResetState(); // the menu's keys asked the view task for expedited updates
        Drain(M_CHART_SELECT);
        Drain(M_MENU);
        Collect();
        // Removes the catalogue built by Cards, so the next test starts without cards.
        chart_test::EmptyCatalogue();
    }

    // A chart-select card in slot 0 (and, with `args1`, one in slot 1) and the catalogue built over them.
    void Cards(const std::string& args0, const std::string& args1 = "")
    {
        Write(0, args0);
        if (!args1.empty())
            Write(1, args1);
        // Receives the four flags returned by the catalogue setup. Only the first is checked, and
        // it must be TRUE.
        BOOLEAN b[4];
        // The catalogue setup prints to stdout. The capture keeps that output out of the test log.
        testing::internal::CaptureStdout();
        U_CHART_GENERIC_vSetupChartSelect(1, args1.empty() ? 0 : 1, &b[0], &b[1], &b[2], &b[3]);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(b[0]);
    }
    void Write(int slot, const std::string& args)
    {
        // Runs the lake card writer into the device root's card for the slot, with its output
        // discarded. Any non-zero exit fails the test and prints the command.
        const std::string cmd = std::string(TARROW_PYTHON) + " " + TARROW_LAKECARD_PY + " " + m_dev.Card(slot, "") +
                                " --no-text " + args + " >/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }

    static void Drain(MBOX box)
    {
        while (MsgHeader* m = L_MBOX_Receive(box))
            H_MEMORY_vFree(m);
    }
    static Registrations Collect()
    {
        Registrations r;
        // Each message is freed whether or not it is kept. Only chart-select's key-down dialog-box
        // registrations and its unregistrations are recorded.
        while (MsgHeader* h = L_MBOX_Receive(M_KEYB)) {
            const auto* g = reinterpret_cast<GENERIC_MESSAGE*>(h);
            if (g->Cmd == CMD_ID_REGISTER_FOR_KEYS) {
                const auto* m = reinterpret_cast<MSG_REGISTER_FOR_KEYS*>(h);
                if (m->mailbox == M_CHART_SELECT && m->usage == REGISTER_DIALOG_BOX && m->state == KEY_DOWN)
                    r.keys.emplace_back(m->keys, m->cursor_mode);
            } else if (g->Cmd == CMD_ID_UNREGISTER_FOR_KEYS) {
                const auto* m = reinterpret_cast<MSG_UNREGISTER_FOR_KEYS*>(h);
                if (m->mailbox == M_CHART_SELECT)
                    r.released.push_back(m->keys);
            }
            H_MEMORY_vFree(h);
        }
        while (MsgHeader* h = L_MBOX_Receive(M_VIEW)) {
            const auto* g = reinterpret_cast<GENERIC_MESSAGE*>(h);
            if (g->Cmd == CMD_ID_REGISTER_LAYER &&
                reinterpret_cast<MSG_REGISTER_LAYER*>(h)->layer == NAV_CHART_SELECT_LAYER)
                r.layersAdded++;
            if (g->Cmd == CMD_ID_UNREGISTER_LAYER &&
                reinterpret_cast<MSG_UNREGISTER_LAYER*>(h)->layer == NAV_CHART_SELECT_LAYER)
                r.layersRemoved++;
            H_MEMORY_vFree(h);
        }
        return r;
    }
    // A key as the keyboard task sends it, handled by the task from its mailbox.
    static void Key(U32 key, CURSOR_POSITION cursor = CURSOR_UP, KEY_STATE state = KEY_DOWN)
    {
        // Zeroed before use, so every field not set here is 0. The message then goes through the
        // task's mailbox as one key and is handled at once, so its effects are visible when Key
        // returns.
        auto* k = static_cast<MSG_KEY_CHANGE*>(H_MEMORY_pvMalloc(sizeof(MSG_KEY_CHANGE)));
        memset((void*)k, 0, sizeof *k);
        k->header.Cmd = CMD_ID_KEY_CHANGE;
        k->key = key;
        k->state = state;
        k->cursor = cursor;
        k->count = 1;
        ASSERT_EQ(L_MBOX_Send(M_CHART_SELECT, &k->header.msghdr, 1, 0), lsOK);
        T_CHART_SELECT_vHandleMail();
    }
    static void Cursor(CURSOR_POSITION c) { Key(KEY_CURSOR, c); }
    static bool Signalled(SEMA s)
    {
        // Signalling a semaphore the task has already signalled overruns. The result therefore
        // tells whether the task signalled it since it was last set pending. Setting it pending
        // again re-arms it for the next check.
        const bool was = L_SEMA_Signal(s) == -lsSEMA_OVERRUN;
        L_SEMA_SetPending(s);
        return was;
    }
    // The main menu's highlighted row as the menu task reports it.
    static void MenuRow(S32 row, U32 width = 300)
    {
        // With the top item at 0, the active index is also the row on screen. The chart-select
        // lists are sized from the rows left beside it.
        tmenu::s_menu.TopMenuItem = 0;
        tmenu::s_menu.activeMenuItemIndex = row;
        tmenu::s_menu.minMenuWidth = width;
    }

    static std::vector<std::string> Lakes()
    {
        std::vector<std::string> v;
        // Walks the lake list from its head along the next pointers. It is empty once the list is
        // freed.
        for (const CS_LLItem* p = s_cs.pLakeListHead; p != nullptr; p = p->pNextItem)
            v.push_back(p->cLakeName);
        return v;
    }
    static std::vector<std::string> Layers()
    {
        std::vector<std::string> v;
        // Each layer as "descriptor#index". The "OFF" row carries index -1, and other rows carry
        // catalogue indices, such as "2D Map#3".
        for (U32 i = 0; i < s_cs.u32NumAvailableLayers; ++i)
            v.push_back(std::string(s_cs.pAvailableLayers[i].cLayerDescriptor) + "#" +
                        std::to_string((S32)s_cs.pAvailableLayers[i].u32Index));
        return v;
    }
    static std::pair<S32, S32> LakeWindow() { return {s_cs.s32LakeTopIndex, s_cs.s32LakeBottomIndex}; }
    static S32 Fetch(FOURCHARID id)
    {
        // An item that was never written reads as -99, which the tests use to prove no choice was
        // written.
        S32 v = -99;
        H_DATABASE_bFetchS32(id, &v, nullptr, nullptr);
        return v;
    }

    DeviceRoot m_dev;
};

TEST_F(ChartSelect, StartUpPublishesTheMailboxAndFollowsTheChoiceItems)
{
    T_CHART_SELECT_vStartUp();
    U32 box = 0;
    ASSERT_TRUE(H_DATABASE_bFetchU32(FCID_TCSM, &box, nullptr, nullptr));
    // The task's own mailbox id, published in "TCSM" by StartUp.
    EXPECT_EQ(box, 76u);
    // Items written by others reach the task through its mailbox.
    using tchartselect::STATE;
    struct Case {
        FOURCHARID id;
        S32 value;
        // A pointer to the STATE field that each item's value should reach. It is read back
        // through s_cs.
        S32 STATE::*field;
    };
    const Case cases[] = {{FCID_CLMB, 4, &STATE::s32SelectedIndexBase}, {FCID_CLGB, 2, &STATE::s32GroupIndexBase},
                          {FCID_CLMO, 5, &STATE::s32SelectedIndexOverlay},
                          {FCID_CLRO, 6, &STATE::s32SelectedIndexOverlayR},
                          {FCID_CLGO, 1, &STATE::s32GroupIndexOverlay}, {FCID_CLGR, 3, &STATE::s32GroupIndexOverlayR}};
    testing::internal::CaptureStdout();
    for (const Case& c : cases) {
        // After StartUp, the item change arrives as mail, and only vHandleMail copies it into the
        // field.
        H_DATABASE_bUpdateValueS32(c.id, c.value, P_NORMAL);
        T_CHART_SELECT_vHandleMail();
        EXPECT_EQ(s_cs.*(c.field), c.value);
    }
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("s_s32SelectedIndexOverlayR 6"), std::string::npos) << log;
    EXPECT_NE(log.find("s_s32GroupIndexBase 2"), std::string::npos) << log;
    // "CMNU" back to no menu drops the menu-up flags, even as a repeat of the same value.
    s_cs.bBaseMenuUp = TRUE;
    H_DATABASE_bUpdateValueS32(FCID_CMNU, NO_MENU, P_NORMAL);
    T_CHART_SELECT_vHandleMail();
    EXPECT_FALSE(T_CHART_SELECT_bIsLayerListUp());
}

TEST_F(ChartSelect, TakenMailboxKeyIsFatal)
{
    // Another owner already holds "TCSM" at the highest priority, so StartUp must exit with code
    // 10.
    H_DATABASE_bUpdateEverythingU32(FCID_TCSM, 3, P_HIGHEST, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
    auto start = [] {
        // The message is printed to stdout. Flushing and pointing stdout at stderr lets the death
        // test's matcher see it.
        fflush(stdout);
        dup2(STDERR_FILENO, STDOUT_FILENO);
        T_CHART_SELECT_vStartUp();
    };
    EXPECT_EXIT(start(), ::testing::ExitedWithCode(10), "Somebody else registered the ChartSelect Mailbox");
}

// Base menu over three lakes: the lake list, the layers of the second lake,
// a base choice written with its manual flag, back to the lakes, and closed.
TEST_F(ChartSelect, BaseMenuChoosesALayerOfTheSecondLake)
{
    Cards("--lakes 3 --layers BT,Dwv");
    // The menu row is set before opening, because it decides how many rows fit: 9 for layers and 3
    // for lakes, as logged.
    MenuRow(1);
    testing::internal::CaptureStdout();
    T_CHART_SELECT_vSetupMenuBase();
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("s_u32MaxLayersOnScreen = 9, s_u32MaxLakesOnScreen = 3"), std::string::npos) << log;
    EXPECT_EQ(Lakes(), (std::vector<std::string>{"Lake000", "Lake001", "Lake002"}));
    EXPECT_TRUE(T_CHART_SELECT_bIsLayerListUp());
    const Registrations opened = Collect();
    // Opening registers two key sets: 0xFFEF without cursor handling and 0x10 with CURSOR_4. It
    // also registers the chart-select layer once.
    EXPECT_EQ(opened.keys, (std::vector<std::pair<U32, CURSOR_MODE>>{{0xFFEF, NOT_CURSOR_KEY}, {0x10, CURSOR_4}}));
    EXPECT_EQ(opened.layersAdded, 1);

    Cursor(CURSOR_SOUTH);
    EXPECT_TRUE(Signalled(SEMA_KEYCLICK_GOOD));
    EXPECT_TRUE(Signalled(SEMA_VIEW_UPDATE));
    // The lake index starts at 1 for the first lake. One SOUTH moves to 2, which is Lake001.
    EXPECT_EQ(s_cs.s32LakeListIndex, 2);
    Signalled(SEMA_VIEW_UPDATE);
    // EAST replaces the lake list on screen with the layers of Lake001. Their indices continue the
    // catalogue's count, 3 to 5, after the three of Lake000. The row count shrinks to the three
    // layers.
    Cursor(CURSOR_EAST);
    EXPECT_TRUE(Signalled(SEMA_KEYCLICK_GOOD));
    EXPECT_TRUE(Signalled(SEMA_VIEW_UPDATE)) << "the layer list shown at once";
    EXPECT_EQ(Layers(), (std::vector<std::string>{"2D Map#3", "Depthweave#4", "Bottom Hardness#5"}));
    EXPECT_EQ(s_cs.u32MaxLayersOnScreen, 3u);
    EXPECT_FALSE(T_CHART_SELECT_bIsManual(Base));

    Cursor(CURSOR_SOUTH);
    testing::internal::CaptureStdout();
    // INFO applies the highlighted layer, Depthweave. It writes index 4 to "CLMB", sets the base
    // group to the lake's zero-based position 1, and sets only the base manual flag.
    Key(KEY_INFO);
    log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("index 4 layer type Dwv lake Lake001"), std::string::npos) << log;
    EXPECT_EQ(Fetch(FCID_CLMB), 4);
    EXPECT_EQ(s_cs.s32GroupIndexBase, 1);
    EXPECT_TRUE(T_CHART_SELECT_bIsManual(Base));
    EXPECT_FALSE(T_CHART_SELECT_bIsManual(Overlay));
    T_CHART_SELECT_vResetManual(Base);
    EXPECT_FALSE(T_CHART_SELECT_bIsManual(Base));
    // A type outside the known ones reads as not manual.
    EXPECT_FALSE(T_CHART_SELECT_bIsManual((CS_LAYER_TYPE)7));

    // EXIT from the layers goes back to the lakes; a second EXIT closes the menu.
    Key(KEY_EXIT);
    EXPECT_EQ(s_cs.pAvailableLayers, nullptr);
    EXPECT_EQ(Lakes().size(), 3u);
    EXPECT_TRUE(Collect().released.empty());
    // The second EXIT closes the menu. It releases the key mask 0xFFFE, removes the layer once and
    // frees the lake list.
    Key(KEY_EXIT);
    EXPECT_TRUE(Signalled(SEMA_KEYCLICK_GOOD));
    const Registrations closed = Collect();
    EXPECT_EQ(closed.released, (std::vector<U32>{0xFFFE}));
    EXPECT_EQ(closed.layersRemoved, 1);
    EXPECT_TRUE(Lakes().empty());
    EXPECT_FALSE(T_CHART_SELECT_bIsLayerListUp());
}

TEST_F(ChartSelect, CursorWrapsBothWaysAndOtherKeysAreRefused)
{
    Cards("--lakes 3 --layers BT");
    MenuRow(0);
    T_CHART_SELECT_vSetupMenuBase();
    // NORTH from the first of three lakes wraps to the third.
    Cursor(CURSOR_NORTH);
    EXPECT_EQ(s_cs.s32LakeListIndex, 3);
    EXPECT_STREQ(s_cs.pSelectedLLItem->cLakeName, "Lake002");
    Cursor(CURSOR_SOUTH);
    EXPECT_EQ(s_cs.s32LakeListIndex, 1);
    Cursor(CURSOR_EAST);
    // The layer index starts at 0 for Lake000's two layers. Two SOUTH presses wrap it back to 0,
    // and NORTH then wraps it to 1.
    Cursor(CURSOR_SOUTH);
    Cursor(CURSOR_SOUTH);
    EXPECT_EQ(s_cs.s32LayerIndex, 0);
    Cursor(CURSOR_NORTH);
    EXPECT_EQ(s_cs.s32LayerIndex, 1);
    Signalled(SEMA_KEYCLICK_BAD);
    testing::internal::CaptureStdout();
    // Any key but the handled ones is logged with its code and gets the bad click.
    Key(KEY_MARK);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("received 128"), std::string::npos);
    EXPECT_TRUE(Signalled(SEMA_KEYCLICK_BAD));
    // WEST goes back to the lakes and asks for a redraw.
    Signalled(SEMA_VIEW_UPDATE);
    Cursor(CURSOR_WEST);
    EXPECT_EQ(s_cs.pAvailableLayers, nullptr);
    EXPECT_TRUE(Signalled(SEMA_VIEW_UPDATE));
}

// One lake: the overlay menus open on its layers with "OFF" first; choosing
// "OFF" writes -1 with the manual flag of that menu.
TEST_F(ChartSelect, OneLakeOverlayStartsWithOff)
{
    Cards("--lakes 1 --layers BT");
    struct Case {
        void (*open)(void);
        FOURCHARID item;
        CS_LAYER_TYPE flag;
    };
    const Case cases[] = {{T_CHART_SELECT_vSetupMenuOverlayMain, FCID_CLMO, Overlay},
                          {T_CHART_SELECT_vSetupMenuOverlayExpress, FCID_CLRO, OverlayR}};
    for (const Case& c : cases) {
        // The current overlay, 1, is set both in the item and in the task's fields. The list then
        // opens with the cursor on "Bottom Hardness#1" at row 2, below "OFF" and "2D Map#0".
        H_DATABASE_bUpdateValueS32(c.item, 1, P_NORMAL);
        s_cs.s32SelectedIndexOverlay = s_cs.s32SelectedIndexOverlayR = 1;
        c.open();
        // With one lake the overlay menus skip the lake list and open straight on its layers.
        EXPECT_EQ(Layers(), (std::vector<std::string>{"OFF#-1", "2D Map#0", "Bottom Hardness#1"}));
        EXPECT_EQ(s_cs.s32LayerIndex, 2) << "the cursor starts on the current overlay";
        // SOUTH from the last row wraps to "OFF" at row 0.
        Cursor(CURSOR_SOUTH);
        EXPECT_EQ(s_cs.s32LayerIndex, 0);
        Cursor(CURSOR_EAST);
        EXPECT_EQ(Fetch(c.item), -1);
        EXPECT_TRUE(T_CHART_SELECT_bIsManual(c.flag));
        // Cleared so that the next case starts with its flag unset.
        T_CHART_SELECT_vResetManual(c.flag);
        // With one lake, back closes the whole menu.
        Cursor(CURSOR_WEST);
        EXPECT_FALSE(T_CHART_SELECT_bIsLayerListUp());
        EXPECT_EQ(Collect().released.size(), 1u);
    }
    EXPECT_EQ(Fetch(FCID_CLMB), -99) << "no base written";
}

// Twelve lakes in the overlay menu: "OFF" and twelve lakes in ten rows.
TEST_F(ChartSelect, TwelveLakesScrollInTenRows)
{
    Cards("--lakes 12");
    T_CHART_SELECT_vSetupMenuOverlayMain();
    const std::vector<std::string> lakes = Lakes();
    // The overlay menu puts "OFF" before the twelve lakes, giving 13 entries.
    ASSERT_EQ(lakes.size(), 13u);
    EXPECT_EQ(lakes[0], "OFF");
    EXPECT_EQ(lakes[12], "Lake011");
    EXPECT_EQ(s_cs.u32MaxLakesOnScreen, 10u);
    EXPECT_EQ(LakeWindow(), (std::pair<S32, S32>{1, 10}));
    for (int i = 0; i < 10; ++i)
        Cursor(CURSOR_SOUTH);
    EXPECT_EQ(s_cs.s32LakeListIndex, 11);
    EXPECT_EQ(LakeWindow(), (std::pair<S32, S32>{2, 11}));
    Cursor(CURSOR_NORTH);
    EXPECT_EQ(LakeWindow(), (std::pair<S32, S32>{1, 10}));
    // "OFF" clears the overlay without opening a layer list.
    H_DATABASE_bUpdateValueS32(FCID_CLMO, 3, P_NORMAL);
    for (int i = 0; i < 9; ++i)
        Cursor(CURSOR_NORTH);
    ASSERT_EQ(s_cs.s32LakeListIndex, 1);
    Cursor(CURSOR_EAST);
    EXPECT_EQ(s_cs.pAvailableLayers, nullptr);
    EXPECT_EQ(Fetch(FCID_CLMO), -1);
    EXPECT_EQ(s_cs.s32GroupIndexOverlay, -1);
    EXPECT_TRUE(T_CHART_SELECT_bIsManual(Overlay));
}

// Menu closed under the lists ("CMNU" 0): EAST applies no choice.
TEST_F(ChartSelect, NoChoiceOnceTheMenuClosed)
{
    Cards("--lakes 2 --layers BT");
    T_CHART_SELECT_vSetupMenuBase();
    Cursor(CURSOR_EAST);
    // StartUp subscribes the task to the items. Without it, the "CMNU" change below would never
    // reach the task's mailbox.
    T_CHART_SELECT_vStartUp();
    H_DATABASE_bUpdateValueS32(FCID_CMNU, NO_MENU, P_NORMAL);
    T_CHART_SELECT_vHandleMail();
    // The layer list is still open, but with the menu gone this EAST writes nothing and sets no
    // flag.
    Cursor(CURSOR_EAST);
    EXPECT_EQ(Fetch(FCID_CLMB), -99);
    EXPECT_FALSE(T_CHART_SELECT_bIsManual(Base));
}

// The cards changed under open lists: a base-menu lake whose layers are gone
// offers nothing (its EAST is refused and no overlay is touched).
TEST_F(ChartSelect, LakeWithoutLayersIsRefusedInTheBaseMenu)
{
    Cards("--lakes 2 --layers BT");
    T_CHART_SELECT_vSetupMenuBase();
    // A current overlay that a refused choice must leave as it is.
    H_DATABASE_bUpdateValueS32(FCID_CLMO, 1, P_NORMAL);
    BOOLEAN b[4];
    // Rebuilds the catalogue with no cards while the base menu's lists are still open.
    U_CHART_GENERIC_vSetupChartSelect(0, 0, &b[0], &b[1], &b[2], &b[3]);
    Signalled(SEMA_KEYCLICK_BAD);
    Cursor(CURSOR_EAST);
    EXPECT_TRUE(Signalled(SEMA_KEYCLICK_BAD));
    EXPECT_EQ(s_cs.pAvailableLayers, nullptr);
    EXPECT_EQ(Fetch(FCID_CLMO), 1);
    EXPECT_FALSE(T_CHART_SELECT_bIsManual(Overlay));
    // Draws the list after the rebuild. The test checks only that drawing returns.
    BITMAP* bmp = G_BUFFERS_pCreateFullScreenBitmap();
    T_CHART_SELECT_vDrawMasterList(bmp, nullptr);
    G_BUFFERS_vFreeFullScreenBitmap(bmp);
}

// Rows beside a high menu row: the counts the lists get never drop below one.
TEST_F(ChartSelect, RowCountsBesideHighMenuRowsStayAtLeastOne)
{
    struct Case {
        S32 idx;
        U32 lakes, layers, overflow;
    };
    // A row index of -1 gives the same counts as row 0. Rows 7 and up give 1 for all three
    // heights, the floor.
    const Case cases[] = {{0, 10, 10, 10}, {3, 6, 6, 6}, {7, 1, 1, 1}, {8, 1, 1, 1}, {9, 1, 1, 1}, {-1, 10, 10, 10}};
    for (const Case& c : cases) {
        EXPECT_EQ(tchartselect::RowsBeside(438, c.idx), c.lakes) << c.idx;
        EXPECT_EQ(tchartselect::RowsBeside(430, c.idx), c.layers) << c.idx;
        EXPECT_EQ(tchartselect::RowsBeside(406, c.idx), c.overflow) << c.idx;
    }
    // Base menu opened from row 9 with more lakes than fit: one row, scrolling.
    Cards("--lakes 3 --layers BT,Dwv");
    MenuRow(9);
    T_CHART_SELECT_vSetupMenuBase();
    EXPECT_EQ(s_cs.u32MaxLakesOnScreen, 1u);
    EXPECT_EQ(s_cs.u32MaxLayersOnScreen, 1u);
    // The layer list opened from the same row also gets one row.
    Cursor(CURSOR_EAST);
    EXPECT_EQ(s_cs.u32MaxLayersOnScreen, 1u);
    // One SOUTH moves to the second layer, and the one-row window follows it to index 1.
    Cursor(CURSOR_SOUTH);
    EXPECT_EQ(s_cs.s32LayerTopIndex, 1);
    EXPECT_EQ(s_cs.s32LayerBottomIndex, 1);
    BITMAP* bmp = G_BUFFERS_pCreateFullScreenBitmap();
    T_CHART_SELECT_vDrawMasterList(bmp, nullptr);
    G_BUFFERS_vFreeFullScreenBitmap(bmp);
}

// The navigation task frees the lake list while the view task may be drawing
// it: the free waits for the lock the drawing holds.
TEST_F(ChartSelect, CleanUpWaitsForTheDrawingsLock)
{
    Cards("--lakes 3");
    T_CHART_SELECT_vSetupMenuBase();
    ASSERT_EQ(Lakes().size(), 3u);
    std::atomic<bool> done{false};
    // Holds the lists' lock as the drawing would, so the cleanup on the other thread must wait.
    L_MUTEX_LockWait(RES_CHART_SELECT_MENU);
    std::thread nav([&] {
        T_CHART_SELECT_vCleanUp();
        done = true;
    });
    // After 50 ms the cleanup must still be blocked and the lake list intact. Unlocking then lets
    // the cleanup finish and free the list.
    usleep(50 * 1000);
    EXPECT_FALSE(done.load());
    EXPECT_EQ(Lakes().size(), 3u) << "lake list freed under the drawing";
    L_MUTEX_Unlock(RES_CHART_SELECT_MENU);
    nav.join();
    EXPECT_TRUE(Lakes().empty());
}

// The menu task opens the lists holding its own lock and then takes the
// lists' lock; the drawing must not hold the lists' lock while it waits for
// the menu's.
TEST_F(ChartSelect, DrawingAsksTheMenuBeforeTakingTheListsLock)
{
    Cards("--lakes 2");
    T_CHART_SELECT_vSetupMenuBase();
    std::atomic<bool> menuHeld{false}, release{false};
    const auto letGo = [&] { release = true; };
    tsupport::ClockThread menu(
        [&] {
            // Holds the menu's lock until release is set, as the menu task does while it opens the
            // lists.
            L_MUTEX_LockWait(RES_MENU);
            menuHeld = true;
            while (!release.load())
                usleep(1000);
            L_MUTEX_Unlock(RES_MENU);
        },
        letGo);
    // Waits up to 5000 for the menu thread to take the lock, or to end.
    ASSERT_TRUE(tsupport::WaitUntil([&] { return menuHeld.load() || menu.Done(); }, 5000))
        << "the menu's lock never taken";
    BITMAP* bmp = G_BUFFERS_pCreateFullScreenBitmap();
    tsupport::ClockThread view([&] { T_CHART_SELECT_vDrawMasterList(bmp, nullptr); }, letGo);
    usleep(50 * 1000);
    // The result of L_MUTEX_Lock on the lists' lock is checked. lsOK means the drawing was not
    // holding that lock while it was blocked on the menu's.
    const ERC lists = L_MUTEX_Lock(RES_CHART_SELECT_MENU);
    EXPECT_EQ(lists, lsOK) << "the drawing holds the lists' lock while it waits for the menu";
    if (lists == lsOK)
        L_MUTEX_Unlock(RES_CHART_SELECT_MENU);
    release = true;
    // Once the menu lock is let go, the drawing must finish within 5000.
    EXPECT_TRUE(view.WaitUntilDone(5000)) << "the drawing still waits once the menu let its lock go";
    view.Finish();
    menu.Finish();
    G_BUFFERS_vFreeFullScreenBitmap(bmp);
}

// ---- reference pictures ----

std::string ReferencePath(const std::string& name)
{
    std::string here = tsupport::SourceFile(__FILE__);
    // The directory of this source file, then "golden/<name>.png".
    return here.substr(0, here.find_last_of('/')) + "/golden/" + name + ".png";
}

class ChartSelectPicture : public ChartSelect {
protected:
    void SetUp() override
    {
        ChartSelect::SetUp();
        bmp = G_BUFFERS_pCreateFullScreenBitmap();
        // Fills the whole 800 × 480 bitmap with one colour, so pictures do not depend on earlier
        // drawing.
        for (int y = 0; y < 480; y++)
            for (int x = 0; x < 800; x++)
                *G_BITMAP_pcolLogical(bmp, x, y) = 0x0010;
    }
    void TearDown() override
    {
        G_BUFFERS_vFreeFullScreenBitmap(bmp);
        ChartSelect::TearDown();
    }
    static void Press(U32 key, CURSOR_POSITION cursor = CURSOR_UP)
    {
        // Down and then up go straight to the menu's message handler, not through a mailbox. The
        // clock then moves on by 600 after each press.
        for (KEY_STATE state : {KEY_DOWN, KEY_UP}) {
            auto* k = static_cast<MSG_KEY_CHANGE*>(H_MEMORY_pvMalloc(sizeof(MSG_KEY_CHANGE)));
            memset((void*)k, 0, sizeof *k);
            k->header.Cmd = CMD_ID_KEY_CHANGE;
            k->key = key;
            k->state = state;
            k->cursor = cursor;
            k->count = 1;
            T_MENU_vHandleMessage(&k->header.msghdr);
        }
        L_CLOCK_Advance(600);
    }
    static void PumpMenu()
    {
        // Handles every queued menu message, including the tab and action registrations made
        // above.
        while (MsgHeader* m = L_MBOX_Receive(M_MENU))
            T_MENU_vHandleMessage(m);
    }
    // The lake-chart items of the cartography tab, as the navigation task
    // registers them, and the main menu opened on "Base Layer".
    void MainMenuOnBaseLayer()
    {
        // Anything already queued for the menu is dropped before the menu starts.
        H_DATABASE_bUpdateEverythingU32(FCID_CUSR, 3, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        Drain(M_MENU);
        T_MENU_vStart();
        U_MENU_ICONS_vInit();
        U_MENU_bRegisterTab(&::Cvl_Cartography, CVL_CARTOGRAPHY_TAB_PRIORITY, &Corvell_Cartography_icon, M_BASIC);
        U_MENU_bRegisterTab(&::Setup, SETUP_TAB_PRIORITY, &Setup_icon, M_BASIC);
        // "Lake List" gets an action that does nothing. The other two actions open the
        // chart-select lists.
        U_MENU_bRegisterMainActionMenu(&Lake_List, &Cvl_Cartography, MENU_CHART_LOCATIONS, Nothing, FALSE, M_BASIC);
        U_MENU_bRegisterMainActionMenu(&Base_Layer, &Cvl_Cartography, MENU_DEPTHWEAVE_BASE_LAYER_MENU,
                                       T_CHART_SELECT_vSetupMenuBase, FALSE, M_BASIC);
        U_MENU_bRegisterMainActionMenu(&Map_Overlay, &Cvl_Cartography, MENU_OVERLAY_LAYER_MENU,
                                       T_CHART_SELECT_vSetupMenuOverlayMain, FALSE, M_BASIC);
        PumpMenu();
        // MENU opens the main menu, and WEST must land on the cartography tab.
        Press(KEY_MENU);
        Press(KEY_CURSOR, CURSOR_WEST);
        ASSERT_EQ(tmenu::s_menu.activeTab, (S32)CVL_CARTOGRAPHY_TAB_PRIORITY);
        Press(KEY_CURSOR, CURSOR_SOUTH);
        // Moves down at most four more rows until "Base Layer" is active. The assert after the
        // loop fails if it never is.
        for (int i = 0; i < 4 && T_MENU_pActiveItem(T_MENU_s32ActiveIndex())->pMenuTitle != &Base_Layer; i++)
            Press(KEY_CURSOR, CURSOR_SOUTH);
        ASSERT_EQ(T_MENU_pActiveItem(T_MENU_s32ActiveIndex())->pMenuTitle, &Base_Layer);
        // Drawn once so the menu knows its width.
        T_MENU_vDrawMainMenuLayer(bmp, nullptr);
        // EAST runs the item's action, T_CHART_SELECT_vSetupMenuBase, with the menu's width and
        // row known.
        Press(KEY_CURSOR, CURSOR_EAST);
    }
    static void Nothing() {}
    std::vector<png_byte> Rgb() const
    {
        std::vector<png_byte> out;
        // Rows are written from y 479 down to 0, so the bitmap's bottom row comes last in the
        // top-to-bottom PNG order.
        for (int y = 479; y >= 0; y--)
            for (int x = 0; x < 800; x++) {
                const COLOR v = *G_BITMAP_pcolLogical(bmp, x, y);
                const unsigned r = v >> 11, g = (v >> 5) & 0x3F, b = v & 0x1F;
                // Widens 5- and 6-bit channels to 8 bits by repeating their high bits. A red of 31
                // gives 248 | 7 = 255, and 0 stays 0.
                out.push_back((png_byte)((r << 3) | (r >> 2)));
                out.push_back((png_byte)((g << 2) | (g >> 4)));
                out.push_back((png_byte)((b << 3) | (b >> 2)));
            }
        return out;
    }
    void Write(const std::string& path) const
    {
        std::vector<png_byte> rgb = Rgb();
        png_image img{};
        img.version = PNG_IMAGE_VERSION;
        img.width = 800;
        img.height = 480;
        img.format = PNG_FORMAT_RGB;
        // A row stride of 0 lets libpng compute it from the width and format.
        ASSERT_TRUE(png_image_write_to_file(&img, path.c_str(), 0, rgb.data(), 0, nullptr)) << path;
    }
    void ExpectMatchesReference(const std::string& name) const
    {
        const std::string path = ReferencePath(name);
        // With the variable set, the picture overwrites the reference and nothing is compared.
        if (getenv("TARROW_UPDATE_GOLDEN") != nullptr) {
            Write(path);
            return;
        }
        png_image img{};
        img.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&img, path.c_str())) << path;
        // Set after the header is read, so libpng converts the file into the same 8-bit RGB layout
        // that Rgb produces.
        img.format = PNG_FORMAT_RGB;
        std::vector<png_byte> want(PNG_IMAGE_SIZE(img));
        ASSERT_TRUE(png_image_finish_read(&img, nullptr, want.data(), 0, nullptr));
        const std::vector<png_byte> got = Rgb();
        ASSERT_EQ(want.size(), got.size());
        size_t diff = 0;
        for (size_t i = 0; i < want.size(); i++)
            diff += want[i] != got[i];
        // Counts differing bytes, and any non-zero count fails. Pictures must match exactly.
        EXPECT_EQ(diff, 0u) << name << ": " << diff << " bytes differ";
    }
    // Created in SetUp and freed in TearDown. Every picture test draws into it.
    BITMAP* bmp = nullptr;
};

// "Base Layer" chosen in the main menu: the lakes beside it, then the layers
// of the second lake beside the lakes, the current base marked.
TEST_F(ChartSelectPicture, BaseLayerListsBesideTheMainMenu)
{
    Cards("--lakes 3 --layers BT,Dwv");
    // Base index 4 in group 1 is Depthweave of Lake001. The lists therefore open with the cursor
    // on that lake, at position 2.
    H_DATABASE_bUpdateValueU32(FCID_CLMB, 4, P_NORMAL);
    s_cs.s32SelectedIndexBase = 4;
    s_cs.s32GroupIndexBase = 1;
    MainMenuOnBaseLayer();
    ASSERT_EQ(Lakes().size(), 3u) << "the menu item opened the lists";
    EXPECT_EQ(s_cs.s32LakeListIndex, 2) << "the cursor starts on the current base's lake";
    // The menu's action opened the lists with the same two key registrations as a direct call.
    EXPECT_EQ(Collect().keys.size(), 2u);
    T_MENU_vDrawMainMenuLayer(bmp, nullptr);
    T_CHART_SELECT_vDrawMasterList(bmp, nullptr);
    ExpectMatchesReference("select_base_lakes");
    Cursor(CURSOR_EAST);
    T_MENU_vDrawMainMenuLayer(bmp, nullptr);
    T_CHART_SELECT_vDrawMasterList(bmp, nullptr);
    ExpectMatchesReference("select_base_layers");
}

// "Map Overlay" over twelve lakes: "OFF" on, ten rows and the footer arrow.
TEST_F(ChartSelectPicture, OverlayListWithFooter)
{
    Cards("--lakes 12 --layers BT");
    T_CHART_SELECT_vSetupMenuOverlayMain();
    // Ten SOUTH presses put the cursor on position 11, Lake009, past the first ten rows, so the
    // window has scrolled. EAST then opens that lake's layers before the picture is taken.
    for (int i = 0; i < 10; ++i)
        Cursor(CURSOR_SOUTH);
    Cursor(CURSOR_EAST);
    T_CHART_SELECT_vDrawMasterList(bmp, nullptr);
    ExpectMatchesReference("select_overlay");
}

} // namespace
