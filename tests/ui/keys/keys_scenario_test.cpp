// A unit started as a new owner starts it: the start-up, keyboard, menu,
// view, view-key and message-box tasks run on the manual clock and keys come
// in through the keypad FIFO. After a few hundred random keys with random
// gaps the screen must still answer every key: it shows what a fresh frame
// shows, and MENU, EXIT and VIEW move the menu or the view.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/a_kernel_objects.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "graphics/dd_lcd.h"
#include "graphics/g_box.h"
#include "graphics/g_truetype.h"
#include "graphics/h_display.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "keys_support.h"
#include "platform/dd_keyboard.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "startup/t_startup.h"
#include "startup/t_startup_internal.h"
#include "ui/t_keyboard.h"
#include "ui/t_menu.h"
#include "ui/t_menu_internal.h"
#include "ui/t_messagebox.h"
#include "ui/t_messagebox_internal.h"
#include "ui/t_view.h"
#include "ui/t_view_internal.h"
#include "ui/t_viewkey.h"
#include "ui/u_gui.h"
#include "ui/u_menu.h"

namespace {

constexpr SEMA REPLY = SEMA_GDC2;
constexpr COLOR kChartColour = 0x07E0;
constexpr COLOR kBirdsEyeColour = 0xF800;
constexpr FOURCHARID FCID_XKSL = FOURCC("XKSL");
constexpr FOURCHARID FCID_XKSE = FOURCC("XKSE");

void Fill(BITMAP* bmp, WINDOW_SPECIFICATION_POINTER w)
{
    POINT at = {w->drawWindow.s32ClipLeft, w->drawWindow.s32ClipBottom};
    G_BOX_vDrawFilled(bmp, (COLOR)w->u32User, &at,
                      (U32)(w->drawWindow.s32ClipRight - w->drawWindow.s32ClipLeft + 1),
                      (U32)(w->drawWindow.s32ClipTop - w->drawWindow.s32ClipBottom + 1));
}

void Nothing() {}

// The start-up task as the unit runs it, without the tasks it would start:
// the test starts those itself.
void StartupTask()
{
    T_STARTUP_vInitWithoutTasks();
    const SEMA waits[] = {SEMA_MBOX_STARTUP, SEMA_TIMER_DBPOLL, SEMA_TIMER_STARTUP, SEMA_PERSONAL_DATA, 0};
    for (;;) {
        const SEMA s = L_SEMA_WaitMultiple(waits);
        if (s == SEMA_MBOX_STARTUP) {
            while (MsgHeader* m = L_MBOX_Receive(M_STARTUP))
                T_STARTUP_vHandleMessage(m);
        } else if (s == SEMA_TIMER_STARTUP) {
            T_STARTUP_vStartupTimer();
        } else if (s == SEMA_TIMER_DBPOLL) {
            T_STARTUP_vPoll();
        }
    }
}

// A task, its mailbox and what it waits on between messages, the mailbox's
// semaphore first.
struct Running {
    TASK task;
    MBOX box;
    std::vector<SEMA> semas;
};

enum Key { K_MENU, K_EXIT, K_VIEW, K_UP, K_DOWN, K_LEFT, K_RIGHT, K_COUNT };
const char* const kKeyNames[K_COUNT] = {"MENU", "EXIT", "VIEW", "CURSOR_UP", "CURSOR_DOWN", "CURSOR_LEFT",
                                        "CURSOR_RIGHT"};
const DKEY kKeyIndex[K_COUNT] = {DKEY_MENU,      DKEY_EXIT,        DKEY_VIEW,        DKEY_CURSOR_UP,
                                 DKEY_CURSOR_DOWN, DKEY_CURSOR_LEFT, DKEY_CURSOR_RIGHT};

class KeysScenario : public ::testing::Test {
protected:
    void SetUp() override
    {
        keystest::InitKernelOnce();
        G_TRUETYPE_bInit();
        keypad = keystest::KeypadWriter();
        ASSERT_GE(keypad, 0);
        root = getenv("TARROW_DEVROOT");
        ASSERT_FALSE(root.empty());
        mkdir((root + "/dev").c_str(), 0755);
        H_DISPLAY_vInitScreen(0);

        ResetAll();
        // Settings as the settings task restores them for a unit out of the
        // box: no demonstration, the quick configuration still to come.
        H_DATABASE_bUpdateEverythingU32(FCID_SDEN, FALSE, P_NVR, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        H_DATABASE_bUpdateEverythingS32(FCID_SVEW, CHART_VIEW_PRIORITY, P_NORMAL, D_SIGNED32, nullptr,
                                        DB_NEVER_EXPIRES);
        H_DATABASE_bUpdateEverythingFloat(FCID_XKSL, 50.0f, P_DEFAULT_SETTING, D_FLOAT, nullptr, DB_NEVER_EXPIRES);
        H_DATABASE_bUpdateEverythingU32(FCID_XKSE, 0, P_DEFAULT_SETTING, D_UNSIGNED32, nullptr, DB_NEVER_EXPIRES);
        for (const MBOX_BINDING& b : MboxBindings)
            L_MBOX_DefineSema(b.mbox, b.sema);
        GUI_vInstall();
        L_CLOCK_UseManualClock(TRUE);

        Start({VIEWTASK, M_VIEW, {SEMA_MBOX_VIEW, SEMA_VIEW_UPDATE, SEMA_TIMER_VIEW_UPDATE}}, T_VIEW_vMain, FCID_TVUE);
        Start({KBDTASK, M_KEYB, {SEMA_MBOX_KEYB, SEMA_TIMER_KEYB}}, T_KEYBOARD_vMain, FCID_TKBD);
        Start({MENUTASK, M_MENU, {SEMA_MBOX_MENU, SEMA_TIMER_EXIT_KEY}}, T_MENU_vMain, FCID_TMNU);
        Start({VIEWKEYTASK, M_VIEWKEY, {SEMA_MBOX_VIEWKEY, SEMA_TIMER_QUICK_VIEW}}, T_VIEWKEY_vMain, FCID_TVKY);
        Start({MESSAGEBOXTASK, M_MESSAGEBOX, {SEMA_MBOX_MESSAGEBOX}}, T_MESSAGEBOX_vMain, 0);

        // Two background views; the chart has an express menu with an action
        // that asks first, a selector, a slider and a sub-menu holding a
        // left-right action; the other view has none, so MENU opens the main
        // menu there.
        RegisterView(CHART_VIEW_PRIORITY, kChartColour);
        RegisterView(BIRDS_EYE_VIEW_PRIORITY, kBirdsEyeColour);
        static const MENU_TEXT kChoices[] = {&Harbor, &Coastal, &Offshore};
        static const U32 kValues[] = {0, 1, 2};
        static const MENU_LIMITS kPercent[] = {{U_NONE, 0.0f, 100.0f, 10.0f}, {U_NONE, 0, 0, 0}};
        static const MENU_TEXT kSub[] = {&Presentation};
        const LAYER_ID chart = CHART_VIEW_PRIORITY;
        U_MENU_bRegisterExpressMenu(chart, SPLIT_FULL_WINDOW);
        U_MENU_bRegisterHotActionMenu(&Wypt_Anchor, nullptr, MENU_PRIORITY_1, Nothing, TRUE, M_BASIC, chart,
                                      SPLIT_FULL_WINDOW);
        U_MENU_bRegisterHotSelectorMenu(&Weather, nullptr, MENU_PRIORITY_2, FCID_XKSE, 3, kChoices, kValues, M_BASIC,
                                        chart, SPLIT_FULL_WINDOW);
        U_MENU_bRegisterHotSliderMenu(&Zoom_Level, nullptr, MENU_PRIORITY_3, FCID_XKSL, kPercent, nullptr, nullptr,
                                      &Percent, M_BASIC, chart, SPLIT_FULL_WINDOW);
        U_MENU_bRegisterHotSubMenu(&Presentation, nullptr, MENU_PRIORITY_4, kSub, kSub, nullptr, 1, M_BASIC, chart,
                                   SPLIT_FULL_WINDOW);
        U_MENU_bRegisterSubMenuLeftRightActionMenu(&Split_Position, &Presentation, nullptr, &Left, Nothing, Nothing,
                                                   &Right, Nothing, Nothing, MENU_PRIORITY_1, M_BASIC);
        U_MENU_bRegisterSubMenuSliderMenu(&Zoom_Range_Caps, &Presentation, nullptr, MENU_PRIORITY_2, FCID_XKSL,
                                          kPercent, nullptr, nullptr, nullptr, M_BASIC);

        Start({STARTTASK, M_STARTUP, {SEMA_MBOX_STARTUP, SEMA_TIMER_STARTUP, SEMA_TIMER_DBPOLL}}, StartupTask, FCID_TTAR);
    }

    void TearDown() override
    {
        for (auto it = running.rbegin(); it != running.rend(); ++it) {
            L_TASK_Terminate(it->task);
            L_TASK_SetEntry(it->task, nullptr);
            EXPECT_TRUE(keystest::WaitUntil([t = it->task] { return L_TASK_Start(t) == 0; })) << it->task;
        }
        L_CLOCK_UseManualClock(FALSE);
        ResetAll();
        DD_LCD_vRelease();
    }

    // Each test starts a unit out of the box, as a fresh process would.
    static void ResetAll()
    {
        for (S32 i = 0; i < DKEY_NUM_KEYS; ++i)
            DD_KEYBOARD_vSetRawState(i, FALSE);
        for (MBOX box : {M_VIEW, M_KEYB, M_MENU, M_VIEWKEY, M_MESSAGEBOX, M_STARTUP})
            while (MsgHeader* m = L_MBOX_Receive(box))
                H_MEMORY_vDumpMail(m);
        tview::ResetState();
        tmenu::ResetState();
        tmessagebox::ResetState();
        tstartup::ResetState();
        for (const char* k : {"TVUE", "TKBD", "TVKY", "TMNU", "TTAR", "TMBX", "CVEW", "CVAS", "CMNU", "CCST", "SQCD",
                              "SRDF", "SSRD", "SVEW", "SDEN", "SLNG", "SLNS", "CUSR", "SUSR", "SVST", "XKSL", "XKSE"})
            H_DATABASE_vDeleteEntry(H_ITEMS_KeyFromText(k));
        for (SEMA s : {SEMA_VIEW_UPDATE, SEMA_TIMER_VIEW_UPDATE, SEMA_TIMER_EXIT_KEY, SEMA_TIMER_STARTUP,
                       SEMA_TIMER_DBPOLL, SEMA_KEYCLICK_GOOD, SEMA_KEYCLICK_BAD})
            L_SEMA_SetPending(s);
    }

    void Start(const Running& r, void (*entry)(void), FOURCHARID published)
    {
        L_TASK_SetEntry(r.task, entry);
        ASSERT_EQ(L_TASK_Start(r.task), 0) << r.task;
        running.push_back(r);
        ASSERT_TRUE(keystest::WaitUntil([published, r] {
            U32 v = 0;
            BOOLEAN valid = FALSE;
            if (published != 0 && !(H_DATABASE_bFetchU32(published, &v, &valid, nullptr) && valid))
                return false;
            return L_SEMA_GetWaitingTaskID(r.semas[0]) == r.task;
        })) << r.task;
    }

    void RegisterView(LAYER_ID view, COLOR c) { keystest::RegisterLayer(view, c, Fill, REPLY); }

    // Every task waits between messages with nothing left to take; seen
    // twice, a moment apart, so that mail on its way is not missed.
    bool Idle() const
    {
        for (int pass = 0; pass < 2; ++pass) {
            for (const Running& r : running) {
                if (L_SEMA_GetWaitingTaskID(r.semas[0]) != r.task || L_MBOX_bHasMail(r.box))
                    return false;
                for (SEMA s : r.semas)
                    if (L_SEMA_bSignalled(s))
                        return false;
            }
            if (pass == 0)
                keystest::WaitUntil([] { return false; }, 2);
        }
        return true;
    }

    // One 25 ms key scan period on the manual clock, then the tasks settle.
    void Tick()
    {
        L_CLOCK_Advance(25);
        keystest::WaitUntil([this] { return Idle(); }, 200);
    }
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            Tick();
    }
    // Enough time for a paced refresh, then until everything is idle.
    bool Settle()
    {
        Ticks(6);
        for (int i = 0; i < 400; ++i) {
            if (Idle())
                return true;
            Tick();
        }
        return false;
    }

    // The keypad driver has read the event before the next scan.
    void Event(Key k, bool down)
    {
        const DKEY index = kKeyIndex[k];
        keystest::WriteEvent(keypad, keystest::kEvKey, DD_KEYBOARD_u16CodeOfIndex(index), down ? 1 : 0);
        ASSERT_TRUE(keystest::WaitUntil([index, down] {
            BOOLEAN st[DKEY_NUM_KEYS];
            DD_KEYBOARD_vGetState(st);
            return (st[index] != FALSE) == down;
        }));
    }
    void Press(Key k, int heldTicks)
    {
        Event(k, true);
        Ticks(heldTicks);
        Event(k, false);
        Tick();
    }

    static U32 Item(FOURCHARID id)
    {
        U32 v = 0;
        H_DATABASE_bFetchU32(id, &v, nullptr, nullptr);
        return v;
    }

    // The page on screen now.
    std::vector<U16> Shown() const
    {
        unsigned x = 0, y = 0, yres = 480;
        std::ifstream pan(root + "/dev/fb0.pan");
        if (!(pan >> x >> y >> yres) || yres == 0)
            y = 0;
        std::vector<U16> px(800 * 480);
        std::ifstream f(root + "/dev/fb0", std::ios::binary);
        f.seekg((std::streamoff)(y / yres) * 800 * 480 * 2);
        f.read(reinterpret_cast<char*>(px.data()), (std::streamsize)(px.size() * 2));
        return px;
    }

    // A message box holds the keys while it is shown.
    static bool BoxShown()
    {
        return T_MESSAGEBOX_pHeadConf() != nullptr || T_MESSAGEBOX_pHeadLocal() != nullptr;
    }

    // The splash, then the chart warning; a key passes it and the quick
    // configuration of a new unit opens over the chart.
    void PassTheWarning()
    {
        for (int i = 0; i < 400 && Item(FCID_CVEW) != (U32)STARTUP_CHART_DISCLAIMER; ++i)
            Tick();
        ASSERT_EQ(Item(FCID_CVEW), (U32)STARTUP_CHART_DISCLAIMER);
        Press(K_EXIT, 2);
        for (int i = 0; i < 200 && Item(FCID_CMNU) != (U32)QUICK_SETUP_MENU; ++i)
            Tick();
        ASSERT_EQ(Item(FCID_CMNU), (U32)QUICK_SETUP_MENU);
        ASSERT_TRUE(Settle());
    }

    // The page on screen is what a fresh frame shows.
    ::testing::AssertionResult ScreenIsFresh()
    {
        const std::vector<U16> shown = Shown();
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
        if (!Settle())
            return ::testing::AssertionFailure() << "the tasks never went idle";
        if (Shown() != shown)
            return ::testing::AssertionFailure() << "the screen is behind";
        return ::testing::AssertionSuccess();
    }

    // How often the menu task is registered for a key (idle tasks only).
    static int MenuRegistrations(HKEY_ID key)
    {
        int mine = 0;
        for (const KEY_USER* u = T_KEYBOARD_pHeadOf(key); u != nullptr; u = u->next)
            mine += u->mailbox == M_MENU;
        return mine;
    }

    int keypad = -1;
    std::string root;
    std::vector<Running> running;
};

TEST_F(KeysScenario, EveryKeyIsAnsweredOnTheScreen)
{
    const char* env = getenv("TARROW_KEYS_SEED");
    const unsigned seed = env != nullptr ? (unsigned)strtoul(env, nullptr, 10) : std::random_device{}();
    std::mt19937 rng(seed);
    SCOPED_TRACE(testing::Message() << "seed " << seed << " (TARROW_KEYS_SEED repeats it)");

    PassTheWarning();
    if (HasFatalFailure())
        return;

    static const Key kDeck[] = {K_MENU, K_MENU, K_MENU, K_EXIT, K_EXIT, K_EXIT, K_VIEW, K_VIEW,
                                K_UP,   K_DOWN, K_DOWN, K_LEFT, K_RIGHT, K_RIGHT};
    std::uniform_int_distribution<size_t> pick(0, sizeof kDeck / sizeof kDeck[0] - 1);
    std::uniform_int_distribution<int> held(1, 4), gap(0, 48);
    std::ostringstream history;
    constexpr int kKeys = 300;
    for (int n = 0; n < kKeys; ++n) {
        const Key k = kDeck[pick(rng)];
        history << " " << kKeyNames[k];
        const U32 menuBefore = Item(FCID_CMNU);
        const U32 viewBefore = Item(FCID_CVEW);
        const bool boxBefore = BoxShown();
        const std::vector<U16> before = Shown();

        Press(k, held(rng));
        Ticks(gap(rng));
        ASSERT_TRUE(Settle()) << "key " << n << ": the tasks never went idle; keys:" << history.str();
        const std::vector<U16> after = Shown();
        const U32 menu = Item(FCID_CMNU);
        const U32 view = Item(FCID_CVEW);
        history << "(menu " << menuBefore << "->" << menu << ", view " << view << ")";

        // A fresh frame shows nothing the screen does not show already.
        ASSERT_TRUE(ScreenIsFresh()) << "key " << n << " (" << kKeyNames[k] << "), menu " << menu << " view "
                                     << view << "; keys:" << history.str();

        // The menu task holds each key at most once (MENU twice while the
        // quick configuration is up), and gives the cursor back on closing.
        for (S32 h = 0; h < HKEY_NUM_KEYS; ++h)
            ASSERT_LE(MenuRegistrations((HKEY_ID)h), h == HKEY_MENU ? 2 : 1)
                << "key " << n << ": the menu task holds key " << h << " more than once; keys:" << history.str();
        if (menu == NO_MENU && !BoxShown()) {
            const KEY_USER* cursor = T_KEYBOARD_pHeadOf(HKEY_CURSOR);
            ASSERT_TRUE(cursor == nullptr || cursor->mailbox != M_MENU)
                << "key " << n << ": no menu is open but the menu task holds the cursor; keys:" << history.str();
        }

        if (boxBefore || BoxShown())
            continue;
        if (k == K_VIEW && menuBefore == NO_MENU) {
            ASSERT_NE(view, viewBefore) << "key " << n << ": VIEW did not change the view; keys:" << history.str();
        } else if (k == K_MENU && menuBefore == NO_MENU) {
            ASSERT_NE(menu, (U32)NO_MENU) << "key " << n << ": MENU opened no menu; keys:" << history.str();
        } else if (k == K_MENU && menuBefore >= EXPRESS_MENU && menuBefore <= MAIN_SUB_MENU_3) {
            ASSERT_NE(menu, menuBefore) << "key " << n << ": MENU did not move the menu; keys:" << history.str();
        } else if (k == K_EXIT && menuBefore != NO_MENU) {
            ASSERT_TRUE(after != before) << "key " << n << ": EXIT in menu " << menuBefore
                                         << " left the screen as it was; keys:" << history.str();
        } else {
            continue;
        }
        ASSERT_TRUE(after != before) << "key " << n << " (" << kKeyNames[k]
                                     << ") left the screen as it was; keys:" << history.str();
    }
}

// Up and down over a left-right item swap the menu's cursor registration
// (no repeat on that item) instead of stacking a new one each time.
TEST_F(KeysScenario, LeftRightItemKeepsOneCursorRegistration)
{
    PassTheWarning();
    if (HasFatalFailure())
        return;
    Press(K_EXIT, 2);
    ASSERT_TRUE(Settle());
    ASSERT_EQ(Item(FCID_CMNU), (U32)NO_MENU);
    for (int i = 0; i < 3 && Item(FCID_CVEW) != (U32)CHART_VIEW_PRIORITY; ++i) {
        Press(K_VIEW, 2);
        ASSERT_TRUE(Settle());
    }
    ASSERT_EQ(Item(FCID_CVEW), (U32)CHART_VIEW_PRIORITY);

    Press(K_MENU, 2);
    ASSERT_TRUE(Settle());
    ASSERT_EQ(Item(FCID_CMNU), (U32)EXPRESS_MENU);
    for (int i = 0; i < 10; ++i) {
        const MENU_ITEM* it = T_MENU_pActiveItem(T_MENU_s32ActiveIndex());
        if (it != nullptr && it->pMenuTitle == &Presentation)
            break;
        Press(K_DOWN, 1);
        ASSERT_TRUE(Settle());
    }
    Ticks(24); // east and west wait half a second after a move
    Press(K_RIGHT, 1); // the sub-menu, its left-right item first
    ASSERT_TRUE(Settle());
    ASSERT_EQ(Item(FCID_CMNU), (U32)EXPRESS_SUB_MENU);
    for (int i = 0; i < 3; ++i) {
        Press(K_DOWN, 1);
        Press(K_UP, 1);
        ASSERT_TRUE(Settle());
        EXPECT_EQ(MenuRegistrations(HKEY_CURSOR), 1) << "pass " << i;
    }
    Press(K_MENU, 2);
    ASSERT_TRUE(Settle());
    ASSERT_EQ(Item(FCID_CMNU), (U32)NO_MENU);
    EXPECT_EQ(MenuRegistrations(HKEY_CURSOR), 0);
}

// EXIT closes the quick configuration through the start-up task, which
// takes its keys back: VIEW steps the views again, and the menu task keeps
// only its own MENU registration.
TEST_F(KeysScenario, QuickConfigurationClosedByExitGivesTheKeysBack)
{
    PassTheWarning();
    if (HasFatalFailure())
        return;
    Press(K_EXIT, 2);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Item(FCID_CMNU), (U32)NO_MENU);
    EXPECT_TRUE(ScreenIsFresh());
    EXPECT_EQ(Item(FCID_SQCD), 1u);
    EXPECT_EQ(Item(FCID_SRDF), 0u);
    for (S32 h = 0; h < HKEY_NUM_KEYS; ++h)
        EXPECT_EQ(MenuRegistrations((HKEY_ID)h), h == HKEY_MENU ? 1 : 0) << "key " << h;
    const U32 view = Item(FCID_CVEW);
    Ticks(20); // past the EXIT hold-off
    Press(K_VIEW, 2);
    ASSERT_TRUE(Settle());
    EXPECT_NE(Item(FCID_CVEW), view);
}

// On the main menu's tab bar every tab is drawn when reached, those without
// an item for the user mode too.
TEST_F(KeysScenario, EveryTabIsDrawnWhenReached)
{
    PassTheWarning();
    if (HasFatalFailure())
        return;
    Press(K_EXIT, 2);
    ASSERT_TRUE(Settle());
    for (int i = 0; i < 3 && Item(FCID_CVEW) != (U32)BIRDS_EYE_VIEW_PRIORITY; ++i) {
        Ticks(20);
        Press(K_VIEW, 2);
        ASSERT_TRUE(Settle());
    }
    ASSERT_EQ(Item(FCID_CVEW), (U32)BIRDS_EYE_VIEW_PRIORITY);
    Press(K_MENU, 2); // no express menu here: the main menu, on its tab bar
    ASSERT_TRUE(Settle());
    ASSERT_EQ(Item(FCID_CMNU), (U32)MAIN_MENU);
    for (int i = 0; i < (int)NUM_TAB_PRIORITIES; ++i) {
        Ticks(24); // east and west wait half a second after a move
        Press(K_RIGHT, 1);
        ASSERT_TRUE(Settle());
        EXPECT_TRUE(ScreenIsFresh()) << "tab step " << i;
    }
}

} // namespace
