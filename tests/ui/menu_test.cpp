// Menu registration, model, keys and value editing, driven through the
// menu task's own message handler.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <map>
#include <vector>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "keys_support.h"
#include "core/u_language.h"
#include "core/u_wstring.h"
#include "graphics/g_truetype.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "ui/t_menu.h"
#include "ui/t_menu_internal.h"
#include "ui/t_messagebox.h"
#include "ui/t_messagebox_internal.h"
#include "ui/t_view_internal.h"
#include "ui/u_menu_draw.h"

namespace {

// Test-only entries: a float for the slider tests and a U32 for the selector tests, created afresh
// in every SetUp.
constexpr FOURCHARID FCID_TSLD = FOURCC("XSLD");
constexpr FOURCHARID FCID_TSEL = FOURCC("XSEL");

// Limits 0 to 100 in steps of 1; the hold test below ends exactly on the 100 limit.
const MENU_LIMITS kPercent[] = {{U_NONE, 0.0f, 100.0f, 1.0f}, {U_NONE, 0, 0, 0}};

// The menu task runs inside the test process: Pump hands what its mailbox holds to
// T_MENU_vHandleMessage, and Key calls the handler directly, so the test decides when each message
// is seen.
class MenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        keystest::InitKernelOnce();
        // The task keeps its state in statics, so it is reset and its mailbox emptied before the
        // task is started again.
        tmenu::ResetState();
        keystest::Drain(M_MENU);
        // Saved here and put back in TearDown, since the language tests can leave another font set
        // selected.
        fontSet = G_TRUETYPE_nGetCharmap();
        // Starting the task publishes its mailbox; before this, registrations send nothing (see
        // the first test).
        T_MENU_vStart();
        H_DATABASE_vDeleteEntry(FCID_TSLD);
        H_DATABASE_vDeleteEntry(FCID_TSEL);
        // The slider starts at 10 and the selector at 1; the hold test's expected 10 + 19 + 66 and
        // the selector's first refused west step both count from these values.
        H_DATABASE_bUpdateEverythingFloat(FCID_TSLD, 10.0f, P_DEFAULT_SETTING, D_FLOAT, nullptr, DB_NEVER_EXPIRES);
        H_DATABASE_bUpdateEverythingU32(FCID_TSEL, 1, P_DEFAULT_SETTING, D_UNSIGNED32, nullptr, DB_NEVER_EXPIRES);
        // User mode 1 lists M_BASIC and M_EXCLUSIVE_BASIC items but not M_ADVANCED ones, as the
        // user-mode test shows.
        SetUserMode(1);
    }
    void TearDown() override
    {
        // Messages still queued are handled first, so none survive into the next test once the
        // state is reset.
        Pump();
        tmenu::ResetState();
        keystest::ForgetMenuTask();
        for (FOURCHARID id : {FCID_TSLD, FCID_TSEL, FCID_CUSR})
            H_DATABASE_vDeleteEntry(id);
        G_TRUETYPE_vSelectFontSet(fontSet); // a language change picks the set
        // Tests that install a ManualClock leave the clock in manual mode; this returns it to
        // normal.
        L_CLOCK_UseManualClock(FALSE);
    }
    int fontSet = 0;
    // The task reads FCID_CUSR when a menu is activated, so changing it between activations
    // changes what is listed.
    static void SetUserMode(U32 u) { H_DATABASE_bUpdateEverythingU32(FCID_CUSR, u, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES); }
    // Hands every waiting message to the task, as its loop would.
    static void Pump()
    {
        for (MsgHeader* m : keystest::Drain(M_MENU))
            T_MENU_vHandleMessage(m);
    }
    // Builds a key message on the heap as the keyboard task would and hands it to the handler at
    // once, bypassing the mailbox; like Pump, the test does not free it. count is the repeat
    // number of a held key, which picks the step size.
    static void Key(U32 key, KEY_STATE state, CURSOR_POSITION cursor = CURSOR_UP, U32 count = 1)
    {
        auto* k = static_cast<MSG_KEY_CHANGE*>(H_MEMORY_pvMalloc(sizeof(MSG_KEY_CHANGE)));
        // Zeroed so every field the test does not set reads as zero.
        memset((void*)k, 0, sizeof *k);
        k->header.Cmd = CMD_ID_KEY_CHANGE;
        k->key = key;
        k->state = state;
        k->cursor = cursor;
        k->count = count;
        T_MENU_vHandleMessage(&k->header.msghdr);
    }
    // The titles of the active items in the order the menu lists them, for comparing whole lists
    // at once.
    static std::vector<MENU_TEXT> Listed()
    {
        std::vector<MENU_TEXT> out;
        for (S32 i = 0; i < T_MENU_s32NumActiveItems(); i++)
            out.push_back(T_MENU_pActiveItem(i)->pMenuTitle);
        return out;
    }
    // Stays -1 if the fetch fails; no stored slider value here is negative, so a missing entry
    // shows up as a mismatch.
    static float Stored(FOURCHARID id)
    {
        float v = -1;
        H_DATABASE_bFetchFloat(id, &v, nullptr, nullptr);
        return v;
    }
};

// An action that does nothing; these tests only look at listing and keys.
void Nothing() {}

TEST_F(MenuTest, CallsBeforeTheTaskPublishedItsMailboxSendNothing)
{
    // Removing FCID_TMNU hides the task's mailbox, so the register calls report FALSE and the
    // clear call below queues nothing.
    H_DATABASE_vDeleteEntry(FCID_TMNU);
    EXPECT_FALSE(U_MENU_bRegisterTab(&::Setup, SETUP_TAB_PRIORITY, nullptr, M_BASIC));
    EXPECT_FALSE(U_MENU_bRegisterMainActionMenu(&Wypt_Anchor, &::Setup, MENU_PRIORITY_1, Nothing, FALSE, M_BASIC));
    U_MENU_vClearMenus();
    EXPECT_TRUE(keystest::Drain(M_MENU).empty());
    // Starting again publishes the mailbox, after which the same registration succeeds and queues
    // one message.
    T_MENU_vStart();
    EXPECT_TRUE(U_MENU_bRegisterTab(&::Setup, SETUP_TAB_PRIORITY, nullptr, M_BASIC));
    EXPECT_EQ(keystest::Drain(M_MENU).size() == 1 ? 1 : 0, 1);
}

TEST_F(MenuTest, AlternativeNameIsCutAtWholeUnitsWithTwoZeros)
{
    // 63 bytes of 'a' and a terminator: longer than the alternative name can hold.
    char src[64];
    memset(src, 'a', sizeof src);
    src[63] = 0;
    char out[MENU_ALT_NAME_SIZE];
    // The copy keeps 38 bytes, an even count, and puts two zero bytes after them at indices 38 and
    // 39.
    U_MENU_vCopyAltName(out, src);
    EXPECT_EQ(strlen(out), 38u);
    EXPECT_EQ(out[38], 0);
    EXPECT_EQ(out[39], 0);
    char buf[MENU_VALUE_STRING_SIZE];
    // 1.23456 with 7 as the precision argument comes out as 1.235, rounded at the third decimal.
    U_MENU_vPrecisionFormat(buf, 1.23456f, 7);
    EXPECT_STREQ(buf, "1.235");
}

TEST_F(MenuTest, PriorityOrderWithEqualAndMissingPriorities)
{
    // Items whose tab is not registered are dropped (see the test further down), so the tab goes
    // in first.
    U_MENU_bRegisterTab(&::Setup, SETUP_TAB_PRIORITY, nullptr, M_BASIC);
    struct {
        MENU_TEXT name;
        MENU_PRIORITY prio;
    } items[] = {{&Wypt_Airport, (MENU_PRIORITY)5}, {&Wypt_Anchor, NO_PRIORITY}, {&Wypt_Buoy, (MENU_PRIORITY)5},
                 {&Wypt_Camp, (MENU_PRIORITY)3},    {&Wypt_Circle, (MENU_PRIORITY)5}};
    for (auto& i : items)
        U_MENU_bRegisterMainActionMenu(i.name, &::Setup, i.prio, Nothing, FALSE, M_BASIC);
    Pump();
    // Activation builds the active list from the registered model; before it the list is empty.
    T_MENU_vActivateMainMenu();
    std::vector<MENU_TEXT> want = {&Wypt_Camp, &Wypt_Circle, &Wypt_Airport, &Wypt_Buoy, &Wypt_Anchor};
    EXPECT_EQ(Listed(), want);
}

TEST_F(MenuTest, UserModeDecidesWhatIsListed)
{
    U_MENU_bRegisterTab(&::Setup, SETUP_TAB_PRIORITY, nullptr, M_BASIC);
    U_MENU_bRegisterMainActionMenu(&Wypt_Airport, &::Setup, MENU_PRIORITY_1, Nothing, FALSE, M_BASIC);
    U_MENU_bRegisterMainActionMenu(&Wypt_Anchor, &::Setup, MENU_PRIORITY_2, Nothing, FALSE, M_ADVANCED);
    U_MENU_bRegisterMainActionMenu(&Wypt_Buoy, &::Setup, MENU_PRIORITY_3, Nothing, FALSE, M_SUPER_USER);
    U_MENU_bRegisterMainActionMenu(&Wypt_Camp, &::Setup, MENU_PRIORITY_4, Nothing, FALSE, M_EXCLUSIVE_BASIC);
    Pump();
    struct {
        U32 mode;
        std::vector<MENU_TEXT> shown;
    } cases[] = {
        {1, {&Wypt_Airport, &Wypt_Camp}},
        {2, {&Wypt_Airport, &Wypt_Anchor}},
        {3, {&Wypt_Airport, &Wypt_Anchor, &Wypt_Buoy}},
    };
    for (auto& c : cases) {
        SetUserMode(c.mode);
        T_MENU_vActivateMainMenu();
        EXPECT_EQ(Listed(), c.shown) << "user mode " << c.mode;
        // The menu is closed after each mode so the next activation rebuilds the list under the
        // new mode.
        T_MENU_vDoRemoveMenus(FALSE);
    }
}

TEST_F(MenuTest, SameNameTwiceReplacesTheItemInPlace)
{
    U_MENU_bRegisterTab(&::Setup, SETUP_TAB_PRIORITY, nullptr, M_BASIC);
    U_MENU_bRegisterMainActionMenu(&Wypt_Airport, &::Setup, MENU_PRIORITY_1, Nothing, FALSE, M_BASIC);
    U_MENU_bRegisterMainActionMenu(&Wypt_Anchor, &::Setup, MENU_PRIORITY_5, Nothing, FALSE, M_BASIC);
    // Airport registered again, now as a slider with priority 9: it stays first ahead of Anchor's
    // 5 and the count stays 2, so the second registration replaces the first in its place.
    U_MENU_bRegisterMainSliderMenu(&Wypt_Airport, &::Setup, MENU_PRIORITY_9, FCID_TSLD, kPercent, nullptr, nullptr,
                                   nullptr, M_BASIC);
    Pump();
    T_MENU_vActivateMainMenu();
    ASSERT_EQ(T_MENU_s32NumActiveItems(), 2);
    EXPECT_EQ(T_MENU_pActiveItem(0)->pMenuTitle, &Wypt_Airport);
    EXPECT_EQ(T_MENU_pActiveItem(0)->control, M_SLIDER);
}

TEST_F(MenuTest, ItemsForUnknownPlacesAndBadTabSlotsAreDropped)
{
    // 14 is expected to be refused as a tab slot, leaving Setup unregistered.
    U_MENU_bRegisterTab(&::Setup, (TAB_PRIORITY)14, nullptr, M_BASIC);
    // The Views tab is never registered here, so this item has nowhere to go.
    U_MENU_bRegisterMainActionMenu(&Wypt_Airport, &::Views, MENU_PRIORITY_1, Nothing, FALSE, M_BASIC);
    // No item opens a sub-menu named Wypt_Buoy, so this item is dropped too.
    U_MENU_bRegisterSubMenuActionMenu(&Wypt_Anchor, &Wypt_Buoy, nullptr, MENU_PRIORITY_1, Nothing, FALSE, M_BASIC);
    Pump();
    T_MENU_vActivateMainMenu();
    EXPECT_EQ(T_MENU_s32NumActiveItems(), 0);
}

TEST_F(MenuTest, ExpressItemForEveryViewReachesOnlyMenusMadeAfterIt)
{
    // Airport is registered before any express menu exists, and the expectation is that it shows
    // in neither express menu.
    U_MENU_bRegisterHotActionMenu(&Wypt_Airport, nullptr, MENU_PRIORITY_1, Nothing, FALSE, M_BASIC, USED_BY_ALL,
                                  SPLIT_FULL_WINDOW);
    U_MENU_bRegisterExpressMenu(CHART_VIEW_PRIORITY, SPLIT_FULL_WINDOW);
    // Anchor comes after the chart express menu and before the sonar one, and both list it.
    U_MENU_bRegisterHotActionMenu(&Wypt_Anchor, nullptr, MENU_PRIORITY_2, Nothing, FALSE, M_BASIC, USED_BY_ALL,
                                  SPLIT_FULL_WINDOW);
    U_MENU_bRegisterExpressMenu(SONAR_VIEW_PRIORITY, SPLIT_FULL_WINDOW);
    Pump();
    for (LAYER_ID view : {CHART_VIEW_PRIORITY, SONAR_VIEW_PRIORITY}) {
        // Activation goes through the task's mailbox, hence the Pump before reading the list.
        U_MENU_vActivateSpecifiedHotMenu((U32)view);
        Pump();
        std::vector<MENU_TEXT> want = {&Wypt_Anchor};
        EXPECT_EQ(Listed(), want) << view;
    }
}

TEST_F(MenuTest, HoldingEastSpeedsUpFromTheTwentiethRepeatAndWritesOnRelease)
{
    // Time is moved only by L_CLOCK_Advance, so the 500 ms hold-off after a move can be stepped
    // past exactly.
    keystest::ManualClock clock;
    U_MENU_bRegisterTab(&::Setup, SETUP_TAB_PRIORITY, nullptr, M_BASIC);
    U_MENU_bRegisterMainSliderMenu(&Wypt_Airport, &::Setup, MENU_PRIORITY_1, FCID_TSLD, kPercent, nullptr, nullptr,
                                   nullptr, M_BASIC);
    Pump();
    // MENU opens the express menu of the current view when there is one; none is registered here.
    Key(KEY_MENU, KEY_DOWN); // no express menu for the view: the main menu opens
    ASSERT_EQ(T_MENU_eActiveMenu(), MAIN_MENU);
    Key(KEY_CURSOR, KEY_DOWN, CURSOR_SOUTH); // from the tabs to the items
    Key(KEY_CURSOR, KEY_UP, CURSOR_SOUTH);
    // 300 ms after the south move, so the east press below falls inside the 500 ms hold-off.
    L_CLOCK_Advance(300);
    Key(KEY_CURSOR, KEY_DOWN, CURSOR_EAST);
    Key(KEY_CURSOR, KEY_UP, CURSOR_EAST);
    EXPECT_FLOAT_EQ(Stored(FCID_TSLD), 10.0f) << "east within 500 ms of a move does nothing";
    // Now 600 ms after the south move, past the hold-off.
    L_CLOCK_Advance(300);
    (void)keystest::Signalled(SEMA_KEYCLICK_GOOD);
    // Thirty down events with rising counts, as the keyboard task sends for a held key; the count
    // picks the step size.
    for (U32 count = 1; count <= 30; count++)
        Key(KEY_CURSOR, KEY_DOWN, CURSOR_EAST, count);
    EXPECT_FLOAT_EQ(Stored(FCID_TSLD), 10.0f) << "a slider writes on release only";
    // On release the sum is written: counts 1 to 19 step by 1, counts 20 to 30 by 1 up to 11 (sum
    // 66), so 10 + 19 + 66 = 95, under the 100 limit.
    Key(KEY_CURSOR, KEY_UP, CURSOR_EAST, 30);
    // 19 single steps, then 1, 2 ... 11.
    EXPECT_FLOAT_EQ(Stored(FCID_TSLD), 10.0f + 19 + 66);
    // At the limit a further step is refused.
    (void)keystest::Signalled(SEMA_KEYCLICK_BAD);
    // Counts 21, 22, 23 give steps of 2, 3, 4: 95 becomes 97, then 100, and the step of 4 would
    // pass the limit, so it is refused with a bad click.
    for (U32 count = 1; count <= 3; count++)
        Key(KEY_CURSOR, KEY_DOWN, CURSOR_EAST, count + 20);
    Key(KEY_CURSOR, KEY_UP, CURSOR_EAST);
    EXPECT_FLOAT_EQ(Stored(FCID_TSLD), 100.0f);
    EXPECT_TRUE(keystest::Signalled(SEMA_KEYCLICK_BAD));
    // Two EXIT presses take the menu from its items to no menu at all.
    Key(KEY_EXIT, KEY_DOWN);
    Key(KEY_EXIT, KEY_DOWN);
    EXPECT_EQ(T_MENU_eActiveMenu(), NO_MENU);
}

TEST_F(MenuTest, SelectorStopsAtItsEndsAndWritesEachChoice)
{
    keystest::ManualClock clock;
    // The values 1, 2, 7 are not the choice indices, so the stored number shows the choice's value
    // is written, not its position.
    static const MENU_TEXT names[] = {&Angler, &Custom, &Hidden};
    static const U32 values[] = {1, 2, 7};
    U_MENU_bRegisterTab(&::Setup, SETUP_TAB_PRIORITY, nullptr, M_BASIC);
    U_MENU_bRegisterMainSelectorMenu(&Wypt_Airport, &::Setup, MENU_PRIORITY_1, FCID_TSEL, 3, names, values, M_BASIC);
    Pump();
    Key(KEY_MENU, KEY_DOWN);
    Key(KEY_CURSOR, KEY_DOWN, CURSOR_SOUTH);
    // Past the 500 ms hold-off after the south move, so the first west press is taken.
    L_CLOCK_Advance(600);
    struct {
        CURSOR_POSITION dir;
        U32 stored;
        bool good;
    } steps[] = {{CURSOR_WEST, 1, false}, {CURSOR_EAST, 2, true}, {CURSOR_EAST, 7, true},
                 {CURSOR_EAST, 7, false}, {CURSOR_WEST, 2, true}};
    for (auto& s : steps) {
        (void)keystest::Signalled(SEMA_KEYCLICK_BAD);
        Key(KEY_CURSOR, KEY_DOWN, s.dir);
        Key(KEY_CURSOR, KEY_UP, s.dir);
        U32 v = 0;
        H_DATABASE_bFetchU32(FCID_TSEL, &v, nullptr, nullptr);
        EXPECT_EQ(v, s.stored);
        EXPECT_EQ(keystest::Signalled(SEMA_KEYCLICK_BAD), !s.good);
    }
}

TEST_F(MenuTest, StepArithmetic)
{
    // Float steps land on the step grid.
    DB_DATA_TYPE value, units = DB_DATA_FLOAT(2.3f), mx = DB_DATA_FLOAT(10), st = DB_DATA_FLOAT(0.5f);
    // 2.3 up one step of 0.5 gives 3.0, not 2.8.
    EXPECT_TRUE(T_MENU_bIncrementValue(D_FLOAT, &value, &units, DF_FLOAT, U_NONE, &mx, &st, 1));
    EXPECT_FLOAT_EQ(units.fVal, 3.0f);
    // Unsigned values never wrap below zero.
    DB_DATA_TYPE u = DB_DATA_U32(3), mn = DB_DATA_U32(0), umx = DB_DATA_U32(50), ust = DB_DATA_U32(5);
    // 3 down by a step of 5 with minimum 0 stops at 0, and a further decrement at 0 reports FALSE
    // and leaves the value.
    EXPECT_TRUE(T_MENU_bDecrementValue(D_UNSIGNED32, &value, &u, DF_UNSIGNED32, U_NONE, &mn, &umx, &ust, 1));
    EXPECT_EQ(u.u32Val, 0u);
    EXPECT_FALSE(T_MENU_bDecrementValue(D_UNSIGNED32, &value, &u, DF_UNSIGNED32, U_NONE, &mn, &umx, &ust, 1));
    // Variable step with levels 10 and 50: up from 8 and back down from 60.
    auto run = [](float start, bool up, int n) {
        std::vector<float> seen;
        DB_DATA_TYPE v, uv = DB_DATA_FLOAT(start), lim = DB_DATA_FLOAT(up ? 1000.0f : 0.0f), lim2 = DB_DATA_FLOAT(1000);
        for (int i = 0; i < n; i++) {
            U32 steps = 1;
            // The level depends on the value against the bounds 10 and 50 and on the direction;
            // steps may be changed by the call, so it is reset to 1 each time.
            STEP_LEVEL l = T_MENU_eGetStepLevel(uv, DB_DATA_FLOAT(10), DB_DATA_FLOAT(50), &steps, up);
            // The level's enumerator value is used as the step size itself.
            DB_DATA_TYPE st = DB_DATA_FLOAT((float)l);
            if (up)
                T_MENU_bIncrementValue(D_FLOAT, &v, &uv, DF_FLOAT, U_NONE, &lim, &st, steps);
            else
                T_MENU_bDecrementValue(D_FLOAT, &v, &uv, DF_FLOAT, U_NONE, &lim, &lim2, &st, steps);
            seen.push_back(uv.fVal);
        }
        return seen;
    };
    // Up from 8: step 1 below 10 (8, 9, 10), then 5 up to 50, then 10 from 50, giving 60.
    std::vector<float> up = {9, 10, 15, 20, 25, 30, 35, 40, 45, 50, 60};
    EXPECT_EQ(run(8, true, 11), up);
    // Down from 60: step 10 to 50, then 5 from 50 (going up, 50 steps by 10), then 1 from 10,
    // giving 9; each bound belongs to the upper band going up and to the lower band going down.
    std::vector<float> down = {50, 45, 40, 35, 30, 25, 20, 15, 10, 9};
    EXPECT_EQ(run(60, false, 10), down);
}

TEST_F(MenuTest, ValueTextFollowsLimitsPrecisionAndControlTexts)
{
    // Limits 0 to 5 in steps of 0.05, which gives two decimals in the value text.
    const MENU_LIMITS tenths[] = {{U_NONE, 0.0f, 5.0f, 0.05f}, {U_NONE, 0, 0, 0}};
    U_MENU_bRegisterTab(&::Setup, SETUP_TAB_PRIORITY, nullptr, M_BASIC);
    // The first slider passes Angler, Custom and Percent, whose texts appear in the cases below;
    // the second passes only Hidden in the last text position.
    U_MENU_bRegisterMainSliderMenu(&Wypt_Airport, &::Setup, MENU_PRIORITY_1, FCID_TSLD, tenths, &Angler, &Custom,
                                   &Percent, M_BASIC);
    U_MENU_bRegisterMainSliderMenu(&Wypt_Anchor, &::Setup, MENU_PRIORITY_2, FCID_TSLD, tenths, nullptr, nullptr,
                                   &Hidden, M_BASIC);
    Pump();
    struct {
        float stored;
        const char* text;
    } cases[] = {{1.5f, "1.50"}, {-3.0f, "Angler"}, {9.0f, "Custom"}};
    for (auto& c : cases) {
        H_DATABASE_bUpdateValueFloat(FCID_TSLD, c.stored, P_NORMAL);
        T_MENU_vActivateMainMenu();
        // The active item is handed out const, but updating the display strings writes into it.
        MENU_ITEM* it = const_cast<MENU_ITEM*>(T_MENU_pActiveItem(0));
        T_MENU_vUpdateDisplayStrings(it, TRUE);
        // Only the expected text's length is compared, since the value string can carry more after
        // it.
        EXPECT_EQ(strncmp(it->value_string, c.text, strlen(c.text)), 0) << it->value_string;
        MENU_ITEM* hidden = const_cast<MENU_ITEM*>(T_MENU_pActiveItem(1));
        T_MENU_vUpdateDisplayStrings(hidden, TRUE);
        // The second item shows an empty value text for every stored value.
        EXPECT_STREQ(hidden->value_string, "");
        // Closed so the next case activates and formats from the newly stored value.
        T_MENU_vDoRemoveMenus(FALSE);
    }
}

TEST_F(MenuTest, SliderFillColumns)
{
    struct {
        S32 v, mn, mx, cols;
    } cases[] = {{5, 5, 5, 0}, {-1, 0, 10, 0}, {10, 0, 10, 126}, {5, 0, 10, 63}};
    for (auto& c : cases)
        EXPECT_EQ(U_MENU_s32SliderFill(DB_DATA_S32(c.v), DB_DATA_S32(c.mn), DB_DATA_S32(c.mx), DF_SIGNED32, 132),
                  c.cols);
}

// The language-mode question, asked when "SLNG" moves to the English entry of
// the other language set.
class LanguageModeTest : public MenuTest {
protected:
    void SetUp() override
    {
        // The base SetUp runs first, so the task is started before the language entries are
        // cleared.
        MenuTest::SetUp();
        // A box left open from another test would be taken for this test's question.
        tmessagebox::ResetState();
        for (FOURCHARID id : kKeys)
            H_DATABASE_vDeleteEntry(id);
        // Messages to the navigation task are freed, so the confirm test counts only its own.
        for (MsgHeader* m : keystest::Drain(M_NAV))
            H_MEMORY_vFree(m);
    }
    void TearDown() override
    {
        MenuTest::TearDown();
        tmessagebox::ResetState();
        for (FOURCHARID id : kKeys)
            H_DATABASE_vDeleteEntry(id);
        for (MsgHeader* m : keystest::Drain(M_NAV))
            H_MEMORY_vFree(m);
        // Put back in case the language change turned Unicode language handling on.
        U_WSTRING_vSetUnicodeLanguage(FALSE);
    }
    // The unit in a language set, showing a language the menu task has seen.
    static void Start(U32 set, U32 lang)
    {
        H_DATABASE_bUpdateEverythingU32(FCID_SLNS, set, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        SetLanguage(lang);
    }
    static void SetLanguage(U32 lang)
    {
        H_DATABASE_bUpdateEverythingU32(FCID_SLNG, lang, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        Pump();
    }
    static U32 Get(const char (&key)[5])
    {
        // Stays 0xDEAD if the fetch fails, so a missing entry shows up as a mismatch.
        U32 v = 0xDEAD;
        H_DATABASE_bFetchU32(FOURCC(key), &v, nullptr, nullptr);
        return v;
    }
    // Every entry the language tests write, deleted before and after each test so no set, language
    // or navigation mailbox carries over.
    static constexpr FOURCHARID kKeys[] = {FCID_SLNG, FCID_SLNS, FCID_SDBV,
                                           FCID_SRDF, FCID_SSRD, FCID_TNAV};
};

TEST_F(LanguageModeTest, OnlyTheOtherSetsEnglishAsks)
{
    struct {
        U32 set, from, to;
        const ARRAY_OF_STRING_PTRS* title; // NULL: no question
    } cases[] = {
        {0, 21, 5, nullptr},
        {0, 21, LANGUAGE_ENGLISH, nullptr},
        {0, 21, LANGUAGE_ENGLISH_UNICODE, &Asian_Mode},
        {1, 25, 22, nullptr},
        {1, 25, LANGUAGE_ENGLISH_UNICODE, nullptr},
        {1, 25, LANGUAGE_ENGLISH, &International_Mode},
    };
    for (auto& c : cases) {
        // Each case starts with no box, so a box found below comes from this case's change.
        tmessagebox::ResetState();
        Start(c.set, c.from);
        SetLanguage(c.to);
        const MESSAGEBOX_CONF_NODE* box = T_MESSAGEBOX_pHeadConf();
        SCOPED_TRACE(testing::Message() << "set " << c.set << ", " << c.from << " -> " << c.to);
        if (c.title == nullptr) {
            EXPECT_EQ(box, nullptr);
            continue;
        }
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->eType, MESSAGE_BOX_TYPE_WARN_SPECIAL);
        // Texts in the language just chosen, not the one left.
        EXPECT_EQ(box->pTitle, (*c.title)[c.to]);
        EXPECT_NE(box->pLeftChoice, nullptr);
        // No (left, and EXIT) cancels; Yes (right) wipes and restarts.
        EXPECT_EQ(box->pNo, T_MENU_vCancelLanguageModeChange);
        EXPECT_EQ(box->pYes, T_MENU_vConfirmLanguageModeChange);
        // Answer it, or the flag would keep the next case from asking.
        box->pNo();
        Pump();
    }
}

TEST_F(LanguageModeTest, WarningTextAndASecondChangeWhileAsking)
{
    // Set 1 showing language 23, then English: the same change as the last case above, so a
    // question opens.
    Start(1, 23);
    SetLanguage(LANGUAGE_ENGLISH);
    const MESSAGEBOX_CONF_NODE* box = T_MESSAGEBOX_pHeadConf();
    ASSERT_NE(box, nullptr);
    EXPECT_STREQ(box->pStatement, "WARNING: Changing language mode will delete all waypoints, routes, and tracks, "
                                  "restore defaults, and restart the unit.  Do you want to continue?");
    // A further change while the question is open asks nothing more.
    SetLanguage(5);
    SetLanguage(LANGUAGE_ENGLISH);
    EXPECT_EQ(T_MESSAGEBOX_pHeadConf()->pNext, nullptr);
}

TEST_F(LanguageModeTest, CancelGoesBackToTheLanguageBefore)
{
    struct {
        U32 set, before, to, restored;
        // With flipSetFirst the task first sees the language under the other set, then SLNS is
        // switched without a Pump, so the restored language is 25 for set 1 and 21 for set 0
        // rather than the one seen.
        bool flipSetFirst; // the set changed under the menu task: the language seen is of the other set
    } cases[] = {
        {0, 21, LANGUAGE_ENGLISH_UNICODE, 21, false},
        {1, 25, LANGUAGE_ENGLISH, 25, false},
        {0, 3, LANGUAGE_ENGLISH_UNICODE, 3, false},
        {1, 5, LANGUAGE_ENGLISH, 25, true},
        {0, 22, LANGUAGE_ENGLISH_UNICODE, 21, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "set " << c.set << ", " << c.before << " -> " << c.to);
        tmessagebox::ResetState();
        // The set the task sees with the first language: the other set when flipSetFirst is on.
        Start(c.flipSetFirst ? 1 - c.set : c.set, c.before);
        H_DATABASE_bUpdateValueU32(FCID_SLNS, c.set, P_NORMAL);
        SetLanguage(c.to);
        const MESSAGEBOX_CONF_NODE* box = T_MESSAGEBOX_pHeadConf();
        ASSERT_NE(box, nullptr);
        (void)keystest::Signalled(SEMA_KEYCLICK_GOOD);
        // EXIT and the left choice ("No") both run the box's pNo.
        box->pNo();
        // Cancelling gives the good key click.
        EXPECT_TRUE(keystest::Signalled(SEMA_KEYCLICK_GOOD));
        // The language goes back and the set stays as it was before the question.
        EXPECT_EQ(Get("SLNG"), c.restored);
        EXPECT_EQ(Get("SLNS"), c.set);
        tmessagebox::ResetState();
        // The restoring write reaches the task like any language change, but it opens no new
        // question.
        Pump();
        EXPECT_EQ(T_MESSAGEBOX_pHeadConf(), nullptr) << "the restored language asks nothing";
        // The question can be asked again.
        SetLanguage(c.to);
        EXPECT_NE(T_MESSAGEBOX_pHeadConf(), nullptr);
        // Answered No so the next case starts without a question open.
        T_MESSAGEBOX_pHeadConf()->pNo();
        Pump();
    }
}

TEST_F(LanguageModeTest, ConfirmSwitchesTheSetAndAsksTheNavigationTaskToWipe)
{
    for (U32 set : {0u, 1u}) {
        SCOPED_TRACE(set);
        T_MENU_vStart(); // a fresh process: no question open
        tmessagebox::ResetState();
        for (FOURCHARID id : kKeys)
            H_DATABASE_vDeleteEntry(id);
        // The navigation mailbox is published, so confirming has somewhere to send the wipe
        // request.
        H_DATABASE_bUpdateEverythingU32(FCID_TNAV, (U32)M_NAV, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
        // Each set starts on a non-English language (21 in set 0, 25 in set 1) and moves to its
        // question-raising English.
        Start(set, set == 0 ? 21 : 25);
        SetLanguage(set == 0 ? LANGUAGE_ENGLISH_UNICODE : LANGUAGE_ENGLISH);
        const MESSAGEBOX_CONF_NODE* box = T_MESSAGEBOX_pHeadConf();
        ASSERT_NE(box, nullptr);
        // The right choice ("Yes") is the box's pYes.
        box->pYes();
        // Confirming flips the set: 0 becomes 1 and 1 becomes 0.
        EXPECT_EQ(Get("SLNS"), 1 - set);
        BOOLEAN sdbv = FALSE;
        DB_ATTRIBUTES attr{};
        // SDBV must be TRUE with a timeout that never expires; SRDF and SSRD must both be 1.
        ASSERT_TRUE(H_DATABASE_bFetchBoolean(FCID_SDBV, &sdbv, nullptr, &attr));
        EXPECT_TRUE(sdbv);
        EXPECT_EQ(attr.u32TimeOut, DB_NEVER_EXPIRES);
        EXPECT_EQ(Get("SRDF"), 1u);
        EXPECT_EQ(Get("SSRD"), 1u);
        std::vector<MsgHeader*> sent = keystest::Drain(M_NAV);
        ASSERT_EQ(sent.size(), 1u);
        // Exactly one message goes to the navigation task: CMD_ID_NAV_WIPE_FLASH at message
        // priority 3.
        EXPECT_EQ(reinterpret_cast<GENERIC_MESSAGE*>(sent[0])->Cmd, CMD_ID_NAV_WIPE_FLASH);
        EXPECT_EQ(sent[0]->MsgPriority, 3);
        for (MsgHeader* m : sent)
            H_MEMORY_vFree(m);
        // The unit is going down: the question is not asked again.
        tmessagebox::ResetState();
        SetLanguage(set == 0 ? 21 : 25);
        SetLanguage(set == 0 ? LANGUAGE_ENGLISH_UNICODE : LANGUAGE_ENGLISH);
        EXPECT_EQ(T_MESSAGEBOX_pHeadConf(), nullptr);
    }
}

TEST_F(LanguageModeTest, ConfirmWithoutNavigationTaskStillSwitchesTheSet)
{
    // SetUp deleted FCID_TNAV, so there is no navigation mailbox here.
    Start(0, 21);
    SetLanguage(LANGUAGE_ENGLISH_UNICODE);
    ASSERT_NE(T_MESSAGEBOX_pHeadConf(), nullptr);
    T_MESSAGEBOX_pHeadConf()->pYes();
    EXPECT_EQ(Get("SLNS"), 1u);
    // Without a navigation mailbox the set still flips and nothing is queued for the navigation
    // task.
    EXPECT_TRUE(keystest::Drain(M_NAV).empty());
}

} // namespace

namespace {

// The four standard tabs as the start-up task registers them, Alarms only for
// advanced users: east and west step through the shown ones and wrap, and
// each step is drawn, also onto a tab without items.
TEST_F(MenuTest, EastAndWestVisitEveryShownTabInTurn)
{
    keystest::ManualClock clock;
    // Alarms is M_ADVANCED and the user mode is 1, so only Views, Setup and Accessories are shown.
    U_MENU_bRegisterTab(&::Views, SELECT_VIEWS_TAB_PRIORITY, nullptr, M_BASIC);
    U_MENU_bRegisterTab(&::Alarms, ALARM_TAB_PRIORITY, nullptr, M_ADVANCED);
    U_MENU_bRegisterTab(&::Setup, SETUP_TAB_PRIORITY, nullptr, M_BASIC);
    U_MENU_bRegisterTab(&::Accessories, ACCESSORY_TAB_PRIORITY, nullptr, M_BASIC);
    // Setup has one item; Views and Accessories have none, but east and west still stop on them.
    U_MENU_bRegisterMainActionMenu(&Restore_Defaults, &::Setup, MENU_PRIORITY_1, Nothing, TRUE, M_BASIC);
    Pump();
    Key(KEY_MENU, KEY_DOWN);
    ASSERT_EQ(T_MENU_eActiveMenu(), MAIN_MENU);
    // MENU opens the main menu on the Setup tab.
    ASSERT_EQ(tmenu::s_menu.activeTab, SETUP_TAB_PRIORITY);
    const struct {
        CURSOR_POSITION cursor;
        S32 tab;
    } steps[] = {{CURSOR_EAST, SELECT_VIEWS_TAB_PRIORITY}, {CURSOR_EAST, ACCESSORY_TAB_PRIORITY},
                 {CURSOR_EAST, SETUP_TAB_PRIORITY},        {CURSOR_WEST, ACCESSORY_TAB_PRIORITY},
                 {CURSOR_WEST, SELECT_VIEWS_TAB_PRIORITY}, {CURSOR_WEST, SETUP_TAB_PRIORITY}};
    for (const auto& s : steps) {
        // 600 ms per step, past the 500 ms hold-off, so each press is taken.
        L_CLOCK_Advance(600);
        tview::ResetState();
        // Read once before the key so the check after it is about this step's drawing alone.
        keystest::Signalled(SEMA_VIEW_UPDATE);
        Key(KEY_CURSOR, KEY_DOWN, s.cursor);
        EXPECT_TRUE(keystest::Signalled(SEMA_VIEW_UPDATE)) << "tab " << s.tab << " not drawn";
        Key(KEY_CURSOR, KEY_UP, s.cursor);
        EXPECT_EQ(tmenu::s_menu.activeTab, s.tab) << "after " << (int)s.cursor;
        // Focus stays on the tab row while the tab changes.
        EXPECT_FALSE(T_MENU_bItemsHaveFocus());
    }
}

} // namespace

namespace {

// Published as the keyboard task's mailbox in SetUp; no task reads it, so key registrations and
// unregistrations stay queued for KeyCalls.
constexpr MBOX kFakeKeyboard = 64;

// One key message as sent: reg tells registration from unregistration, and usage and repeat are
// only meaningful for registrations.
struct KeyCall {
    bool reg;
    U32 keys;
    KEY_USAGE usage;
    BOOLEAN repeat;
};

// The key registrations the menu task sent to the keyboard task.
std::vector<KeyCall> KeyCalls()
{
    std::vector<KeyCall> out;
    // Every message is freed, including ones of other commands, which are skipped.
    for (MsgHeader* m : keystest::Drain(kFakeKeyboard)) {
        auto* g = reinterpret_cast<GENERIC_MESSAGE*>(m);
        if (g->Cmd == CMD_ID_REGISTER_FOR_KEYS) {
            auto* r = reinterpret_cast<MSG_REGISTER_FOR_KEYS*>(m);
            out.push_back({true, r->keys, r->usage, r->repeat});
        } else if (g->Cmd == CMD_ID_UNREGISTER_FOR_KEYS) {
            // An unregistration message carries only the keys, so usage and repeat get fixed
            // placeholders.
            out.push_back({false, reinterpret_cast<MSG_UNREGISTER_FOR_KEYS*>(m)->keys, REGISTER_BASIC, FALSE});
        }
        H_MEMORY_vFree(m);
    }
    return out;
}

class MenuEntryPoints : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        H_DATABASE_vDeleteEntry(FCID_TKBD);
        ASSERT_FALSE(H_DATABASE_bUpdateEverythingU32(FCID_TKBD, (U32)kFakeKeyboard, P_NORMAL, D_MAILBOX, nullptr,
                                                     DB_NEVER_EXPIRES));
    }
    void TearDown() override
    {
        MenuTest::TearDown();
        // Key messages left over are freed so they do not reach the next test.
        KeyCalls();
        H_DATABASE_vDeleteEntry(FCID_TKBD);
    }
};

// Counts calls to GoTo, so a test can tell whether a GOTO handler ran.
int s_goTo = 0;
void GoTo() { s_goTo++; }

TEST_F(MenuEntryPoints, JumpIntoASubMenuOnlyWhenReady)
{
    static const MENU_TEXT names[] = {&Presentation};
    U_MENU_bRegisterTab(&::Setup, SETUP_TAB_PRIORITY, nullptr, M_BASIC);
    U_MENU_bRegisterMainSubMenu(&Presentation, &::Setup, MENU_PRIORITY_1, names, names, nullptr, 1, M_BASIC);
    U_MENU_bRegisterSubMenuActionMenu(&Harbor, &Presentation, nullptr, MENU_PRIORITY_1, Nothing, FALSE, M_BASIC);
    U_MENU_bRegisterSubMenuActionMenu(&Coastal, &Presentation, nullptr, MENU_PRIORITY_2, Nothing, FALSE, M_BASIC);
    Pump();
    KeyCalls();

    // Jumps are refused until T_MENU_vSetJumpReady(TRUE), so nothing opens.
    T_MENU_vJumpIntoSubMenu(&Presentation, TRUE);
    EXPECT_EQ(T_MENU_eActiveMenu(), NO_MENU) << "not ready";

    T_MENU_vSetJumpReady(TRUE);
    T_MENU_vJumpIntoSubMenu(&Presentation, TRUE);
    EXPECT_EQ(T_MENU_eActiveMenu(), MAIN_SUB_MENU);
    // The jump opens the sub-menu straight away, with its two items in priority order.
    EXPECT_EQ(Listed(), (std::vector<MENU_TEXT>{&Harbor, &Coastal}));
    std::vector<KeyCall> keys = KeyCalls();
    // Opening sends two registrations: a set of keys with contrast usage, then the cursor key with
    // repeat.
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_TRUE(keys[0].reg);
    EXPECT_EQ(keys[0].keys, 0xFFEEu);
    EXPECT_EQ(keys[0].usage, REGISTER_CONTRAST);
    EXPECT_EQ(keys[1].keys, KEY_CURSOR);
    EXPECT_TRUE(keys[1].repeat);

    // Used up: the next jump waits for the next ready.
    T_MENU_vDoRemoveMenus(FALSE);
    T_MENU_vJumpIntoSubMenu(&Presentation, FALSE);
    EXPECT_EQ(T_MENU_eActiveMenu(), NO_MENU);

    // A name no sub-menu has: the main menu opens and the jump stays ready.
    T_MENU_vSetJumpReady(TRUE);
    // No sub-menu is named Offshore: the main menu opens instead and the readiness is kept, so the
    // jump after it succeeds without another ready call.
    T_MENU_vJumpIntoSubMenu(&Offshore, FALSE);
    EXPECT_EQ(T_MENU_eActiveMenu(), MAIN_MENU);
    T_MENU_vDoRemoveMenus(FALSE);
    T_MENU_vJumpIntoSubMenu(&Presentation, FALSE);
    EXPECT_EQ(T_MENU_eActiveMenu(), MAIN_SUB_MENU);
}

// Closing the single-centred menu gives every menu key back at once, EXIT
// too, with no hold-off after it.
TEST_F(MenuEntryPoints, SingleCentredMenuClosesWithoutHoldOff)
{
    static const MENU_TEXT names[] = {&Angler, &Custom};
    static const U32 values[] = {1, 2};
    // TRUE here opens the menu as soon as the registration is handled.
    U_MENU_bRegisterSingleCenteredMenuSelectorMenu(&User_Mode, FCID_TSEL, 2, names, values, TRUE, FALSE);
    Pump();
    ASSERT_EQ(T_MENU_eActiveMenu(), SINGLE_CENTERED_MENU);
    // Discards the registrations made when it opened, so only the closing's messages are counted.
    KeyCalls();
    T_MENU_vDoRemoveSingleCenteredMenu();
    EXPECT_EQ(T_MENU_eActiveMenu(), NO_MENU);
    std::vector<KeyCall> keys = KeyCalls();
    // Closing sends a single unregistration covering all its keys at once and starts no exit
    // timer.
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_FALSE(keys[0].reg);
    EXPECT_EQ(keys[0].keys, 0xFB9Au);
    EXPECT_EQ(tmenu::s_menu.pExitTimer, nullptr);
}

// The hold-off after a close ends by giving EXIT back, but a menu opened
// meanwhile (its key may reach the task just before the timer's wake-up
// does) keeps it: otherwise EXIT would reach the view and the menu would
// stay up.
TEST_F(MenuEntryPoints, HoldOffEndingWhileAMenuIsOpenLeavesItExit)
{
    U_MENU_bRegisterTab(&::Setup, SETUP_TAB_PRIORITY, nullptr, M_BASIC);
    U_MENU_bRegisterMainActionMenu(&Harbor, &::Setup, MENU_PRIORITY_1, Nothing, FALSE, M_BASIC);
    Pump();
    const struct {
        const char* name;
        bool reopen;
        bool giveBack;
    } cases[] = {{"closed", false, true}, {"opened again", true, false}};
    for (const auto& c : cases) {
        Key(KEY_MENU, KEY_DOWN);
        ASSERT_NE(T_MENU_eActiveMenu(), NO_MENU) << c.name;
        // Closing the main menu starts the hold-off timer for EXIT.
        T_MENU_vDoRemoveMenus(FALSE);
        ASSERT_NE(tmenu::s_menu.pExitTimer, nullptr) << c.name << ": no hold-off";
        if (c.reopen) {
            // Reopening before the timer ends: the case where the menu's key arrives ahead of the
            // timer's wake-up.
            Key(KEY_MENU, KEY_DOWN);
            ASSERT_NE(T_MENU_eActiveMenu(), NO_MENU) << c.name;
        }
        KeyCalls();
        // Called directly in place of the timer firing.
        T_MENU_vExitTimerExpired();
        bool gaveBack = false;
        for (const KeyCall& k : KeyCalls())
            gaveBack = gaveBack || (!k.reg && (k.keys & KEY_EXIT) != 0);
        EXPECT_EQ(c.giveBack, gaveBack) << c.name;
        // Closed and expired again so the next case starts with no menu and no timer.
        T_MENU_vDoRemoveMenus(FALSE);
        T_MENU_vExitTimerExpired();
    }
}

TEST_F(MenuEntryPoints, FloatingMenuGoToHandlerWhileItIsOpen)
{
    s_goTo = 0;
    // The floating menu is registered with GoTo as its GOTO handler.
    U_MENU_bRegisterFloatingMenu(&Presentation, GoTo, nullptr, FALSE, nullptr);
    U_MENU_bRegisterFloatingActionMenu(&Presentation, &Harbor, nullptr, MENU_PRIORITY_1, Nothing, FALSE, M_BASIC);
    Pump();
    // No handler is reported while the floating menu is not open.
    EXPECT_EQ(T_MENU_pGetFloatingMenuGoToKeyHandler(), nullptr);
    U_MENU_ActivateFloatingMenu(&Presentation);
    Pump();
    ASSERT_EQ(T_MENU_eActiveMenu(), FLOATING_MENU);
    // Handed out as an untyped pointer, so it is cast back to a function before calling.
    auto handler = reinterpret_cast<pFun>(T_MENU_pGetFloatingMenuGoToKeyHandler());
    ASSERT_NE(handler, nullptr);
    handler();
    EXPECT_EQ(s_goTo, 1);
    T_MENU_vDoRemoveMenus(FALSE);
    // Closing removes it again.
    EXPECT_EQ(T_MENU_pGetFloatingMenuGoToKeyHandler(), nullptr);
}

// The "Go To" menu registered without a GOTO handler answers GOTO with its
// first action; another floating menu without one stays without.
TEST_F(MenuEntryPoints, GoToMenuWithoutHandlerTakesItsFirstAction)
{
    struct Case {
        MENU_TEXT menu;
        bool takesFirst;
    } cases[] = {{&GoTo_, true}, {&Presentation, false}};
    for (const Case& c : cases) {
        s_goTo = 0;
        U_MENU_bRegisterFloatingMenu(c.menu, nullptr, nullptr, FALSE, nullptr);
        // The first action is GoTo, so running the fallback handler raises s_goTo to 1.
        U_MENU_bRegisterFloatingActionMenu(c.menu, &Harbor, nullptr, MENU_PRIORITY_1, GoTo, FALSE, M_BASIC);
        U_MENU_bRegisterFloatingActionMenu(c.menu, &Coastal, nullptr, MENU_PRIORITY_2, Nothing, FALSE, M_BASIC);
        Pump();
        U_MENU_ActivateFloatingMenu(c.menu);
        Pump();
        ASSERT_EQ(T_MENU_eActiveMenu(), FLOATING_MENU);
        auto handler = reinterpret_cast<pFun>(T_MENU_pGetFloatingMenuGoToKeyHandler());
        if (c.takesFirst) {
            ASSERT_NE(handler, nullptr);
            handler();
            EXPECT_EQ(s_goTo, 1);
        } else {
            EXPECT_EQ(handler, nullptr);
        }
        T_MENU_vDoRemoveMenus(FALSE);
        // Unregistered so each case sets up its floating menu from nothing.
        U_MENU_bUnregisterFloatingMenu(c.menu);
        Pump();
    }
}

// Closing the menus while a floating menu is open tells the navigation
// engine its go-to menu is gone; other menus close without it.
TEST_F(MenuEntryPoints, RemoveMenusClearsTheNavigationGoToMenuOfAFloatingMenu)
{
    // static so the capture-free lambda below can reach it.
    static int cleared = 0;
    cleared = 0;
    T_MENU_NAV_SERVICES nav{};
    nav.pfnClearGoToMenu = [] { ++cleared; };
    T_MENU_vSetNavServices(&nav);
    U_MENU_bRegisterFloatingMenu(&Presentation, GoTo, nullptr, FALSE, nullptr);
    U_MENU_bRegisterFloatingActionMenu(&Presentation, &Harbor, nullptr, MENU_PRIORITY_1, Nothing, FALSE, M_BASIC);
    Pump();
    // Nothing is open, so the navigation engine is not told anything.
    T_MENU_vRemoveMenus();
    EXPECT_EQ(cleared, 0);
    U_MENU_ActivateFloatingMenu(&Presentation);
    Pump();
    ASSERT_EQ(T_MENU_eActiveMenu(), FLOATING_MENU);
    // With the floating menu open, closing calls pfnClearGoToMenu once and leaves no menu.
    T_MENU_vRemoveMenus();
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(T_MENU_eActiveMenu(), NO_MENU);
    // Unset so later tests do not call into this test's lambdas.
    T_MENU_vSetNavServices(nullptr);
}

// Taking a floating menu away while another is open removes that one
// whatever row the open menu has selected; taking the open one away closes
// it (the navigation engine hears its go-to menu is gone) before its items
// go, so nothing listed is left to draw.
TEST_F(MenuEntryPoints, FloatingMenusTakenAwayWhileOneIsOpen)
{
    static int cleared = 0;
    cleared = 0;
    T_MENU_NAV_SERVICES nav{};
    nav.pfnClearGoToMenu = [] { ++cleared; };
    T_MENU_vSetNavServices(&nav);
    for (MENU_TEXT menu : {&GoTo_, &Presentation}) {
        U_MENU_bRegisterFloatingMenu(menu, nullptr, nullptr, FALSE, nullptr);
        U_MENU_bRegisterFloatingActionMenu(menu, &Harbor, nullptr, MENU_PRIORITY_1, Nothing, FALSE, M_BASIC);
        U_MENU_bRegisterFloatingActionMenu(menu, &Coastal, nullptr, MENU_PRIORITY_2, Nothing, FALSE, M_BASIC);
    }
    Pump();
    // GoTo_ went into slot 0 and Presentation into slot 1.
    ASSERT_EQ(tmenu::s_menu.floatingMenus[1].pFloatingMenuName, &Presentation);
    U_MENU_ActivateFloatingMenu(&GoTo_);
    Pump();
    ASSERT_EQ(T_MENU_eActiveMenu(), FLOATING_MENU);
    Key(KEY_CURSOR, KEY_DOWN, CURSOR_SOUTH);
    Key(KEY_CURSOR, KEY_UP, CURSOR_SOUTH);
    // Row 1 of the open menu has the same number as Presentation's slot, so removing by row
    // instead of by name would show here.
    ASSERT_EQ(T_MENU_s32ActiveIndex(), 1) << "the row numbered as the other menu's slot";

    // Removing the closed menu clears its slot while the open one keeps its items and selection,
    // and the navigation engine is not told.
    U_MENU_bUnregisterFloatingMenu(&Presentation);
    Pump();
    EXPECT_EQ(tmenu::s_menu.floatingMenus[1].pFloatingMenuName, nullptr);
    EXPECT_EQ(tmenu::s_menu.floatingMenus[1].pFirstItem, nullptr);
    EXPECT_EQ(T_MENU_eActiveMenu(), FLOATING_MENU);
    EXPECT_EQ(Listed(), (std::vector<MENU_TEXT>{&Harbor, &Coastal}));
    EXPECT_EQ(T_MENU_s32ActiveIndex(), 1);
    EXPECT_EQ(cleared, 0);

    // Removing the open menu closes it first (the navigation engine is told once), then clears its
    // slot and the active list.
    U_MENU_bUnregisterFloatingMenu(&GoTo_);
    Pump();
    EXPECT_EQ(T_MENU_eActiveMenu(), NO_MENU);
    EXPECT_EQ(T_MENU_s32NumActiveItems(), 0);
    EXPECT_EQ(tmenu::s_menu.floatingMenus[0].pFloatingMenuName, nullptr);
    EXPECT_EQ(tmenu::s_menu.floatingMenus[0].pFirstItem, nullptr);
    EXPECT_EQ(cleared, 1);
    // Activating a removed floating menu opens nothing.
    U_MENU_ActivateFloatingMenu(&GoTo_);
    Pump();
    EXPECT_EQ(T_MENU_eActiveMenu(), NO_MENU) << "a menu taken away does not open";
    T_MENU_vSetNavServices(nullptr);
}

// While the navigation engine refuses GOTO (a man overboard runs), a Go To
// menu asked for before and read now stays shut and the engine hears its
// menu is gone; another floating menu opens all the same.
TEST_F(MenuEntryPoints, GoToMenusStayShutWhileTheNavigationRefusesGoTo)
{
    static bool refused = false;
    static int cleared = 0;
    T_MENU_NAV_SERVICES nav{};
    nav.pfnClearGoToMenu = [] { ++cleared; };
    // While this returns TRUE the navigation engine refuses GOTO.
    nav.pfnGoToRefused = []() -> BOOLEAN { return refused; };
    T_MENU_vSetNavServices(&nav);
    static const MENU_TEXT items[] = {&Harbor};
    for (MENU_TEXT floating : {&GoTo_, &Presentation}) {
        U_MENU_bRegisterFloatingMenu(floating, nullptr, nullptr, FALSE, nullptr);
        U_MENU_bRegisterFloatingActionMenu(floating, &Harbor, nullptr, MENU_PRIORITY_1, Nothing, FALSE, M_BASIC);
    }
    // An info menu named GoTo_Menu, the second kind of Go To menu besides the floating GoTo_.
    U_MENU_bRegisterInfoMenu(&GoTo_Menu);
    U_MENU_bRegisterInfoActionMenu(&Harbor, &GoTo_Menu, MENU_PRIORITY_1, Nothing, FALSE, M_BASIC);
    Pump();
    const struct Case {
        MENU_TEXT menu;
        bool info, refused;
        ACTIVE_MENU opened;
    } cases[] = {
        {&GoTo_, false, true, NO_MENU},
        {&GoTo_Menu, true, true, NO_MENU},
        {&Presentation, false, true, FLOATING_MENU},
        {&GoTo_, false, false, FLOATING_MENU},
        {&GoTo_Menu, true, false, INFO_MENU},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << &c - cases);
        // Set before the Pump, so the refusal is read when the queued activation is handled.
        refused = c.refused;
        cleared = 0;
        if (c.info)
            U_MENU_ActivateInfoMenu(c.menu, items, 1, FALSE, nullptr);
        else
            U_MENU_ActivateFloatingMenu(c.menu);
        Pump();
        EXPECT_EQ(T_MENU_eActiveMenu(), c.opened);
        EXPECT_EQ(cleared, c.opened == NO_MENU ? 1 : 0);
        // Closed so each case starts with no menu open.
        T_MENU_vDoRemoveMenus(FALSE);
    }
    T_MENU_vSetNavServices(nullptr);
}

// The express menu showing only its selected item closes for that item's
// title; with its list shown, or for another title, it stays.
TEST_F(MenuEntryPoints, ExpressMenuClosesForItsSelectedItemWhileCompact)
{
    keystest::ManualClock clock;
    static const MENU_TEXT names[] = {&Angler, &Custom};
    static const U32 values[] = {1, 2};
    // Chart view in a full window is current, so MENU opens the chart's express menu.
    H_DATABASE_bUpdateEverythingS32(FCID_CVEW, CHART_VIEW_PRIORITY, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingS32(FCID_CVAS, SPLIT_FULL_WINDOW, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    U_MENU_bRegisterExpressMenu(CHART_VIEW_PRIORITY, SPLIT_FULL_WINDOW);
    U_MENU_bRegisterHotSelectorMenu(&User_Mode, nullptr, MENU_PRIORITY_1, FCID_TSEL, 2, names, values, M_BASIC,
                                    CHART_VIEW_PRIORITY, SPLIT_FULL_WINDOW);
    Pump();
    Key(KEY_MENU, KEY_DOWN);
    ASSERT_EQ(T_MENU_eActiveMenu(), EXPRESS_MENU);
    // Right after opening the list is shown, so the express menu stays.
    T_MENU_vRemoveHotMenuListIfActive(&User_Mode);
    EXPECT_EQ(T_MENU_eActiveMenu(), EXPRESS_MENU) << "the list is shown";
    L_CLOCK_Advance(600);
    Key(KEY_CURSOR, KEY_DOWN, CURSOR_EAST); // working the control hides the list
    Key(KEY_CURSOR, KEY_UP, CURSOR_EAST);
    // Another title leaves the compact express menu open.
    T_MENU_vRemoveHotMenuListIfActive(&Custom);
    EXPECT_EQ(T_MENU_eActiveMenu(), EXPRESS_MENU);
    // Its own selected item's title closes it.
    T_MENU_vRemoveHotMenuListIfActive(&User_Mode);
    EXPECT_EQ(T_MENU_eActiveMenu(), NO_MENU);
    H_DATABASE_vDeleteEntry(FCID_CVEW);
    H_DATABASE_vDeleteEntry(FCID_CVAS);
}

// A left/right action takes the cursor without repeat; another item with.
// The old registration goes first, so that one stays.
TEST_F(MenuEntryPoints, CursorRegisteredAsTheSelectedItemNeeds)
{
    static const MENU_TEXT names[] = {&Presentation};
    U_MENU_bRegisterTab(&::Setup, SETUP_TAB_PRIORITY, nullptr, M_BASIC);
    U_MENU_bRegisterMainSubMenu(&Presentation, &::Setup, MENU_PRIORITY_1, names, names, nullptr, 1, M_BASIC);
    // A left/right action, which needs the cursor without repeat.
    U_MENU_bRegisterSubMenuLeftRightActionMenu(&Harbor, &Presentation, nullptr, &Angler, Nothing, Nothing, &Custom,
                                               Nothing, Nothing, MENU_PRIORITY_1, M_BASIC);
    Pump();
    T_MENU_vSetJumpReady(TRUE);
    T_MENU_vJumpIntoSubMenu(&Presentation, FALSE);
    ASSERT_EQ(T_MENU_eActiveMenu(), MAIN_SUB_MENU);
    // Cleared on the task's state before the call, so the call itself decides what is sent.
    tmenu::s_menu.bReregisterCursorKey = FALSE;
    KeyCalls();
    T_MENU_vRegisterCursorKeyleftRightAction();
    std::vector<KeyCall> keys = KeyCalls();
    // The old cursor registration is undone first, then the cursor is registered again without
    // repeat.
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_FALSE(keys[0].reg);
    EXPECT_EQ(keys[0].keys, KEY_CURSOR);
    EXPECT_TRUE(keys[1].reg);
    EXPECT_EQ(keys[1].keys, KEY_CURSOR);
    EXPECT_FALSE(keys[1].repeat);
    T_MENU_vRegisterCursorKeyleftRightAction(); // already so
    EXPECT_TRUE(KeyCalls().empty());
}

} // namespace

namespace {

// What the keyboard task makes of the registrations: a registration per
// key and mailbox is stacked, a giving back takes one of them off.
void Replay(const std::vector<KeyCall>& calls, std::map<U32, int>* held)
{
    for (const KeyCall& c : calls)
        for (U32 bit = 1; bit != 0; bit <<= 1)
            if (c.keys & bit) {
                // Counted per key bit, so a message for several keys moves each key's count.
                int& n = (*held)[bit];
                // An unregistration of a key not held leaves its count at 0.
                n = c.reg ? n + 1 : std::max(0, n - 1);
            }
}

// The selected item chosen once the east/west hold-off is over (the key's
// release goes elsewhere: the closing gave the cursor back).
void Choose()
{
    // 600 ms is past the 500 ms hold-off, so the east press is taken and chooses the selected
    // action.
    L_CLOCK_Advance(600);
    {
        auto* k = static_cast<MSG_KEY_CHANGE*>(H_MEMORY_pvMalloc(sizeof(MSG_KEY_CHANGE)));
        memset((void*)k, 0, sizeof *k);
        k->header.Cmd = CMD_ID_KEY_CHANGE;
        k->key = KEY_CURSOR;
        k->state = KEY_DOWN;
        k->cursor = CURSOR_EAST;
        k->count = 1;
        // Only the press is sent; the choice closes the menu and gives the cursor back, so no
        // release follows.
        T_MENU_vHandleMessage(&k->header.msghdr);
    }
}

// A menu opened while EXIT is still held off after a choice (the port menu
// the chart information offers after "Nearest Port"), or over a menu still
// open, takes its keys once: when it closes and the hold-off ends, the menu
// task holds no key, EXIT included.
TEST_F(MenuEntryPoints, AMenuOpenedOverHeldKeysGivesThemAllBackOnClosing)
{
    keystest::ManualClock clock;
    U_MENU_bRegisterTab(&::Setup, SETUP_TAB_PRIORITY, nullptr, M_BASIC);
    U_MENU_bRegisterMainActionMenu(&Harbor, &::Setup, MENU_PRIORITY_1, Nothing, FALSE, M_BASIC);
    U_MENU_bRegisterInfoMenu(&Chart_Info);
    U_MENU_bRegisterInfoActionMenu(&Nearest_Port, &Chart_Info, MENU_PRIORITY_1, Nothing, FALSE, M_BASIC);
    U_MENU_bRegisterInfoMenu(&Port_Info);
    U_MENU_bRegisterInfoActionMenu(&Port_Information, &Port_Info, MENU_PRIORITY_1, Nothing, FALSE, M_BASIC);
    // One item each; the info activations pass these lists with a count of 1.
    static const MENU_TEXT chart[] = {&Nearest_Port}, port[] = {&Port_Information};
    Pump();
    const struct {
        const char* name;
        bool chooseFirst; // the first menu's choice closes it before the second opens
    } cases[] = {{"second menu within the hold-off", true}, {"second menu over the first", false}};
    for (const auto& c : cases) {
        KeyCalls();
        std::map<U32, int> held;
        if (c.chooseFirst) {
            U_MENU_ActivateInfoMenu(&Chart_Info, chart, 1, FALSE, nullptr);
            Pump();
            ASSERT_EQ(T_MENU_eActiveMenu(), INFO_MENU) << c.name;
            // Choosing in the chart information menu closes it and starts the EXIT hold-off.
            Choose();
            ASSERT_EQ(T_MENU_eActiveMenu(), NO_MENU) << c.name;
            ASSERT_NE(tmenu::s_menu.pExitTimer, nullptr) << c.name << ": no hold-off";
        } else {
            // The second case opens the main menu instead, so the port menu opens over it.
            Key(KEY_MENU, KEY_DOWN);
            ASSERT_NE(T_MENU_eActiveMenu(), NO_MENU) << c.name;
        }
        U_MENU_ActivateInfoMenu(&Port_Info, port, 1, FALSE, nullptr);
        Pump();
        ASSERT_EQ(T_MENU_eActiveMenu(), INFO_MENU) << c.name;
        // The count starts at the second menu's opening, so EXIT and the cursor must each be
        // registered once, not twice.
        Replay(KeyCalls(), &held);
        EXPECT_EQ(1, held[KEY_EXIT]) << c.name;
        EXPECT_EQ(1, held[KEY_CURSOR]) << c.name;
        // The timer fires while the port menu is open, so EXIT is kept, as the previous hold-off
        // test shows.
        T_MENU_vExitTimerExpired();
        Choose();
        ASSERT_EQ(T_MENU_eActiveMenu(), NO_MENU) << c.name;
        // The choice closes the port menu and its hold-off ends here.
        T_MENU_vExitTimerExpired();
        Replay(KeyCalls(), &held);
        // Every key counted in either step must be back at 0.
        for (const auto& [key, n] : held)
            EXPECT_EQ(0, n) << c.name << ": key 0x" << std::hex << key << " still held";
    }
}

} // namespace
