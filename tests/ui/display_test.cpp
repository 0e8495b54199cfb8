// Display task: start-up items, system-state rules, the power-key menu and
// standby, and the backlight files they drive.
#include "ui/t_display.h"

#include <stdlib.h>

#include <cstring>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/h_backlight.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/h_sysstate.h"
#include "core/u_language.h"
#include "core/u_wstring.h"
#include "graphics/g_bitmap.h"
#include "graphics/g_buffers.h"
#include "graphics/g_color.h"
#include "graphics/g_truetype.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_sema.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "keys_support.h"
#include "support/t_support.h"
#include "ui/u_keyboard.h"

namespace {

using keystest::Signalled;

// Mailbox number that SetUp publishes under FCID_TKBD, so the display task sends its key
// registrations here and Collect can drain them instead of a real keyboard task.
constexpr MBOX kFakeKeyboard = 62;
// Mailbox number published under FCID_TVUE, so layer registrations and removals land here for
// Collect.
constexpr MBOX kFakeView = 61;

// Reads a U32 item and ignores the fetch result; if the fetch leaves v unwritten, the caller gets
// the preset value back instead of indeterminate memory.
U32 Fetch(FOURCHARID id)
{
    U32 v = 0xDEAD;
    H_DATABASE_bFetchU32(id, &v, nullptr, nullptr);
    return v;
}

// Writes the value with DB_NEVER_EXPIRES so the item stays until the database is reinitialised.
void Put(FOURCHARID id, U32 value)
{
    H_DATABASE_bUpdateEverythingU32(id, value, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
}

// Builds a command-only message in kernel memory with placement new and hands it straight to the
// display handler. This skips the mailbox, so the handler's effects can be checked as soon as the
// call returns.
void Handle(CMD_ID cmd)
{
    auto* m = new (H_MEMORY_pvMalloc(sizeof(GENERIC_MESSAGE))) GENERIC_MESSAGE();
    m->Cmd = cmd;
    T_DISPLAY_vHandleMessage(&m->msghdr);
}

// Same direct delivery for a key change; the cursor defaults to CURSOR_UP for keys that carry no
// direction.
void Key(U32 key, KEY_STATE state, CURSOR_POSITION cursor = CURSOR_UP)
{
    auto* m = new (H_MEMORY_pvMalloc(sizeof(MSG_KEY_CHANGE))) MSG_KEY_CHANGE();
    m->header.Cmd = CMD_ID_KEY_CHANGE;
    m->key = key;
    m->state = state;
    m->cursor = cursor;
    T_DISPLAY_vHandleMessage(&m->header.msghdr);
}

// Sends only the down edge. The display tests drive the handler with presses alone, apart from the
// explicit KEY_UP sends in the standby and point-of-sale tests.
void Press(U32 key, CURSOR_POSITION cursor = CURSOR_UP)
{
    Key(key, KEY_DOWN, cursor);
}

// Handles what the subscriptions sent the display mailbox, as the task does.
void Pump()
{
    // Stops once the mailbox is empty, so every queued subscription message is handled before the
    // test checks anything.
    while (MsgHeader* m = L_MBOX_Receive(M_DISPLAY))
        T_DISPLAY_vHandleMessage(m);
}

// Records what the display task asked of the two fake mailboxes, in drain order, so a test can
// compare whole sequences.
struct Sent {
    std::vector<U32> registeredKeys, unregisteredKeys;
    std::vector<S32> layersAdded, layersRemoved;
};

// Drains both fake mailboxes. Each message is read through GENERIC_MESSAGE to get its command,
// then cast to the specific type. A call also clears older traffic, which is why SetUp, TearDown
// and OpenMenu call it and discard the result.
Sent Collect()
{
    Sent s;
    for (MsgHeader* m : keystest::Drain(kFakeKeyboard)) {
        auto* g = reinterpret_cast<GENERIC_MESSAGE*>(m);
        if (g->Cmd == CMD_ID_REGISTER_FOR_KEYS)
            s.registeredKeys.push_back(reinterpret_cast<MSG_REGISTER_FOR_KEYS*>(m)->keys);
        else if (g->Cmd == CMD_ID_UNREGISTER_FOR_KEYS)
            s.unregisteredKeys.push_back(reinterpret_cast<MSG_UNREGISTER_FOR_KEYS*>(m)->keys);
        // Every drained message is freed, including commands this function does not record, so
        // nothing leaks between tests.
        H_MEMORY_vFree(m);
    }
    for (MsgHeader* m : keystest::Drain(kFakeView)) {
        auto* g = reinterpret_cast<GENERIC_MESSAGE*>(m);
        if (g->Cmd == CMD_ID_REGISTER_LAYER)
            s.layersAdded.push_back(reinterpret_cast<MSG_REGISTER_LAYER*>(m)->layer);
        else if (g->Cmd == CMD_ID_UNREGISTER_LAYER)
            s.layersRemoved.push_back(reinterpret_cast<MSG_UNREGISTER_LAYER*>(m)->layer);
        H_MEMORY_vFree(m);
    }
    return s;
}

// Each test gets its own temporary device root containing the backlight directories, a fresh
// database naming the two fake mailboxes, and a started display task with its start-up traffic
// already drained.
class DisplayTask : public ::testing::Test {
protected:
    void SetUp() override
    {
        keystest::InitKernelOnce();
        // The previous root is kept so TearDown can restore it; an empty string means the variable
        // was unset.
        const char* old = getenv("TARROW_DEVROOT");
        m_oldRoot = old ? old : "";
        m_root = tsupport::MakeTempDir("display");
        // Write and Read resolve the backlight files under this same root, so the test can see
        // what the task writes.
        setenv("TARROW_DEVROOT", m_root.c_str(), 1);
        for (const char* dir : {"/sys/class/backlight/pwm-backlight", "/sys/class/pwm/ehrpwm.2:0"})
            ASSERT_EQ(system(("mkdir -p '" + m_root + dir + "'").c_str()), 0);
        // The files start empty, so an empty Read later means nothing wrote them.
        Write(BRIGHTNESS_DIGITAL, "");
        Write(BACKLIGHT_PWM_RUN, "");
        // The mailboxes are published before T_DISPLAY_vStart so the keyboard is found on the
        // first attempt. The first test shows the retry path when it is missing.
        H_DATABASE_vInit();
        Put(FCID_TKBD, kFakeKeyboard);
        Put(FCID_TVUE, kFakeView);
        T_DISPLAY_vStart();
        H_BACKLIGHT_vSetup(M_DISPLAY);
        // Handles and then discards the start-up messages, so tests see only their own traffic.
        Pump();
        Collect();
        // Each semaphore the tests check is set pending before the body runs, so start-up signals
        // do not count toward a test's Signalled checks.
        for (SEMA s : {SEMA_KEYCLICK_GOOD, SEMA_KEYCLICK_BAD, SEMA_VIEW_UPDATE, SEMA_DISPINIT_COMPLETE})
            L_SEMA_SetPending(s);
    }
    void TearDown() override
    {
        // Traffic is drained before the database reset, and the variable is restored before the
        // temporary tree is removed.
        Pump();
        Collect();
        H_DATABASE_vInit();
        if (m_oldRoot.empty())
            unsetenv("TARROW_DEVROOT");
        else
            setenv("TARROW_DEVROOT", m_oldRoot.c_str(), 1);
        tsupport::RemoveTree(m_root);
    }
    // Opening the stream truncates the file, so an empty text clears it.
    void Write(const char* path, const std::string& text) { std::ofstream(m_root + path) << text; }
    // Returns the whole file. A file that cannot be opened yields "".
    std::string Read(const char* path)
    {
        std::ifstream in(m_root + path);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Draws the display layer into a throwaway full-screen bitmap, then pumps whatever the draw
    // queued. The night-mode tests show a draw can move the backlight.
    void Draw()
    {
        BITMAP* b = G_BUFFERS_pCreateFullScreenBitmap();
        T_DISPLAY_vDrawLayer(b, nullptr);
        G_BUFFERS_vFreeFullScreenBitmap(b);
        Pump();
    }
    // Sets FCID_SQCD first, because without it POWER only clicks (see the test that follows). Then
    // it draws once and consumes the click, the view update and the sent messages, so the test
    // starts from a drawn, quiet menu.
    void OpenMenu()
    {
        H_DATABASE_bUpdateEverythingBoolean(FCID_SQCD, TRUE, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        Press(KEY_POWER);
        ASSERT_TRUE(T_DISPLAY_bMenuOpen());
        Draw();
        Collect();
        Signalled(SEMA_KEYCLICK_GOOD);
        Signalled(SEMA_VIEW_UPDATE);
    }
    std::string m_root, m_oldRoot;
};

// The first block checks the items the fixture's start published. The second block restarts the
// task with no keyboard published: it must still complete init, register nothing, and keep a retry
// timer running until the keyboard appears.
TEST_F(DisplayTask, StartPublishesItsItemsAndRetriesUntilTheKeyboardIsThere)
{
    EXPECT_EQ(Fetch(FCID_TDSP), (U32)M_DISPLAY);
    EXPECT_EQ(Fetch(FCID_SPAL), 1u);
    EXPECT_EQ(Fetch(FCID_CSBM), (U32)FALSE);
    // Preset to non-null, so a null after the fetch shows the stored pointer really is null.
    void* page = reinterpret_cast<void*>(1);
    BOOLEAN valid = FALSE;
    EXPECT_TRUE(H_DATABASE_bFetchVoidPointer(FCID_DSFB, &page, &valid, nullptr));
    EXPECT_EQ(page, nullptr);

    // With the manual clock, time moves only through L_CLOCK_Advance, so the 100 ms advance alone
    // is what fires the retry timer.
    keystest::ManualClock clock;
    H_DATABASE_vInit();
    Put(FCID_TVUE, kFakeView);
    T_DISPLAY_vStart(); // no keyboard task yet
    EXPECT_TRUE(Signalled(SEMA_DISPINIT_COMPLETE));
    EXPECT_TRUE(Collect().registeredKeys.empty());
    L_CLOCK_Advance(100);
    EXPECT_TRUE(keystest::WaitUntil([] { return Signalled(SEMA_TIMER_DISPLAY1); }));
    // With no keyboard published, a retry sends nothing.
    T_DISPLAY_vRetry(); // still none: keeps trying
    EXPECT_TRUE(Collect().layersRemoved.empty());
    Put(FCID_TKBD, kFakeKeyboard);
    // Once the keyboard is published, the retry registers KEY_POWER and removes PRESS_POWER_LAYER.
    // A retry after that sends nothing.
    T_DISPLAY_vRetry();
    Sent s = Collect();
    EXPECT_EQ(s.registeredKeys, std::vector<U32>{KEY_POWER});
    EXPECT_EQ(s.layersRemoved, std::vector<S32>{PRESS_POWER_LAYER});
    T_DISPLAY_vRetry(); // the timer is gone
    EXPECT_TRUE(Collect().registeredKeys.empty());
}

// Each case resets level 4 and palette 3 first. Point of sale, inline test and burn-in force level
// 10 and palette 1; normal run leaves both as they were.
TEST_F(DisplayTask, SystemStateRulesSetBacklightAndPalette)
{
    struct Case {
        SYSTEM_STATE state;
        U32 level, palette;
    } const cases[] = {
        {STATE_POINT_OF_SALE, 10, 1}, {STATE_INLINE_TEST, 10, 1}, {STATE_BURN_IN, 10, 1}, {STATE_NORMAL_RUN, 4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // The reset runs before every case, so a case cannot inherit the previous case's forced
        // values.
        H_DATABASE_bUpdateValueU32(FCID_SBAK, 4, P_NORMAL);
        H_DATABASE_bUpdateValueU32(FCID_SPAL, 3, P_NORMAL);
        H_SYSSTATE_bSet(c.state, P_NORMAL);
        Pump();
        EXPECT_EQ(Fetch(FCID_SBAK), c.level);
        EXPECT_EQ(Fetch(FCID_SPAL), c.palette);
    }
}

// POWER without the quick configuration gives a good click and opens no menu or layer. It still
// saves level 7, which H_BACKLIGHT_vRestore brings back over the 2 set afterwards.
TEST_F(DisplayTask, PowerBeforeQuickConfigurationOnlyClicksAndSavesTheLevel)
{
    H_DATABASE_bUpdateValueU32(FCID_SBAK, 7, P_NORMAL);
    Press(KEY_POWER);
    EXPECT_TRUE(Signalled(SEMA_KEYCLICK_GOOD));
    EXPECT_FALSE(T_DISPLAY_bMenuOpen());
    EXPECT_TRUE(Collect().layersAdded.empty());
    H_DATABASE_bUpdateValueU32(FCID_SBAK, 2, P_NORMAL);
    H_BACKLIGHT_vRestore();
    EXPECT_EQ(Fetch(FCID_SBAK), 7u);
}

// On opening, three key masks are registered and CONTRAST_LAYER is added, with row 0 highlighted.
// North from row 0 lands on row 2 and south from row 2 lands on row 0, so the menu has three rows.
TEST_F(DisplayTask, MenuOpensWithItsKeysAndLayer)
{
    H_DATABASE_bUpdateEverythingBoolean(FCID_SQCD, TRUE, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    Press(KEY_POWER);
    EXPECT_TRUE(T_DISPLAY_bMenuOpen());
    EXPECT_EQ(T_DISPLAY_u32HighlightedRow(), 0u);
    Sent s = Collect();
    EXPECT_EQ(s.registeredKeys, (std::vector<U32>{0xFF8E, KEY_ZOOM_IN | KEY_ZOOM_OUT, KEY_CURSOR}));
    EXPECT_EQ(s.layersAdded, std::vector<S32>{CONTRAST_LAYER});
    EXPECT_TRUE(Signalled(SEMA_VIEW_UPDATE));
    // Rows wrap both ways.
    Press(KEY_CURSOR, CURSOR_NORTH);
    EXPECT_EQ(T_DISPLAY_u32HighlightedRow(), 2u);
    Press(KEY_CURSOR, CURSOR_SOUTH);
    EXPECT_EQ(T_DISPLAY_u32HighlightedRow(), 0u);
    // ZOOM_IN has no use in the menu, so it gets the bad click.
    Press(KEY_ZOOM_IN);
    EXPECT_TRUE(Signalled(SEMA_KEYCLICK_BAD));
}

// The level stays within 0 to 10. Stepping past either end gives a bad click and leaves the level
// and file unchanged. An accepted step writes the file: for example, 9 east gives 10 and "250",
// and 5 west gives 4 and "25".
TEST_F(DisplayTask, BacklightRowStepsWithinItsLimits)
{
    struct Case {
        U32 level;
        CURSOR_POSITION dir;
        bool good;
        U32 after;
        const char* file;
    } const cases[] = {
        {10, CURSOR_EAST, false, 10, ""}, {9, CURSOR_EAST, true, 10, "250"}, {0, CURSOR_WEST, false, 0, ""},
        {1, CURSOR_WEST, true, 0, "1"},   {5, CURSOR_WEST, true, 4, "25"},
    };
    // Opened once; each case starts on the backlight row, because these steps do not move the
    // highlight.
    OpenMenu();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.level << " " << c.dir);
        H_DATABASE_bUpdateValueU32(FCID_SBAK, c.level, P_NORMAL);
        // Pumped so the new level reaches the display task before the key arrives.
        Pump();
        // Cleared before each press, so "" proves a refused step wrote nothing.
        Write(BRIGHTNESS_DIGITAL, "");
        Press(KEY_CURSOR, c.dir);
        Pump();
        EXPECT_EQ(Signalled(SEMA_KEYCLICK_GOOD), c.good);
        EXPECT_EQ(Signalled(SEMA_KEYCLICK_BAD), !c.good);
        EXPECT_EQ(Fetch(FCID_SBAK), c.after);
        EXPECT_EQ(Read(BRIGHTNESS_DIGITAL), c.file);
    }
}

// In a wide language the backlight level is drawn as a wide number: an
// 8-bit "10" read as wide is one character the face lacks, and nothing.
TEST_F(DisplayTask, MenuDrawnInAWideLanguage)
{
    // TrueType is set up before drawing, so the menu text is really rendered.
    G_TRUETYPE_bInit();
    OpenMenu();
    H_DATABASE_bUpdateValueU32(FCID_SBAK, 9, P_NORMAL);
    H_DATABASE_bUpdateEverythingU32(FCID_SLNG, LANGUAGE_ENGLISH_UNICODE, P_NORMAL, D_UNKNOWN, nullptr,
                                    DB_NEVER_EXPIRES);
    U_WSTRING_vSetUnicodeLanguage(TRUE);
    BITMAP* b = G_BUFFERS_pCreateFullScreenBitmap();
    // The 800 by 480 screen is cleared to colour 0, so only pixels the menu draws can match the
    // value colour.
    for (S32 y = 0; y < 480; y++)
        for (S32 x = 0; x < 800; x++)
            *G_BITMAP_pcolLogical(b, x, y) = 0;
    T_DISPLAY_vDrawLayer(b, nullptr);
    char ten[8];
    // The wide "10" gives the width w of the scan window for the digits.
    U_WSTRING_vAscii2Unicode(ten, "10", sizeof ten, TRUE);
    const S32 w = (S32)G_TRUETYPE_M_u32GetWidth(ten, arialuni_size17_font_def_ptr);
    // The 8-bit language is restored before the checks, so a failing expectation cannot leave
    // later tests in wide mode.
    U_WSTRING_vSetUnicodeLanguage(FALSE);
    H_DATABASE_bUpdateEverythingU32(FCID_SLNG, LANGUAGE_ENGLISH, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    // The first row (the backlight, highlighted): its frame's right edge, and
    // the level right-aligned 8 px inside it.
    const COLOR value = gCOLOR_pcolColorTable[241];
    const S32 row = 480 - 55;
    S32 right = 799;
    // Scans left from column 799 along row + 20 until it finds the value colour. Stopping at 400
    // makes right > 400 the check that a frame edge was found.
    while (right > 400 && *G_BITMAP_pcolLogical(b, right, row + 20) != value)
        right--;
    S32 digits = 0;
    // Counts value-coloured pixels in a band w columns wide ending 8 px inside the edge, over rows
    // row + 9 to row + 29. More than 30 means digits were drawn there.
    for (S32 y = row + 9; y < row + 30; y++)
        for (S32 x = right - 8 - w + 1; x < right - 8; x++)
            digits += *G_BITMAP_pcolLogical(b, x, y) == value;
    G_BUFFERS_vFreeFullScreenBitmap(b);
    Pump();
    EXPECT_GT(right, 400);
    EXPECT_GT(digits, 30);
}

// South reaches the night row, and east sets palette 3 at once. The backlight follows only at the
// next draw, which sets level 6 and writes "75". West from "On" returns to palette 1, and the next
// draw brings level 10 back.
TEST_F(DisplayTask, NightModeMovesThePaletteAndTheNextDrawTheBacklight)
{
    OpenMenu();
    Press(KEY_CURSOR, CURSOR_SOUTH);
    Press(KEY_CURSOR, CURSOR_EAST);
    EXPECT_EQ(Fetch(FCID_SPAL), 3u);
    Draw();
    EXPECT_EQ(Fetch(FCID_SBAK), 6u);
    EXPECT_EQ(Read(BRIGHTNESS_DIGITAL), "75");
    Signalled(SEMA_KEYCLICK_GOOD);
    Press(KEY_CURSOR, CURSOR_EAST); // already on "On"
    EXPECT_TRUE(Signalled(SEMA_KEYCLICK_BAD));
    Press(KEY_CURSOR, CURSOR_WEST);
    EXPECT_EQ(Fetch(FCID_SPAL), 1u);
    Draw();
    EXPECT_EQ(Fetch(FCID_SBAK), 10u);
}

// A step sent right after a move, before the view task redraws the menu,
// acts on the row the move reached; the night-mode step has moved the
// backlight by the time it is answered, so a menu closed at once keeps it.
TEST_F(DisplayTask, StepRightAfterAMoveActsOnTheNewRowBeforeAnyRedraw)
{
    // Before the step: S and N move down and up, X is EXIT (back to the
    // first row), D a redraw of the menu.
    struct Case {
        // Keys sent before the step, spelled with the letters described above.
        const char* before;
        CURSOR_POSITION step;
        U32 palette, level;
        BOOLEAN standby;
    } const cases[] = {
        {"S", CURSOR_EAST, 3, 6, FALSE},
        {"NN", CURSOR_EAST, 3, 6, FALSE},
        {"N", CURSOR_EAST, 1, 10, TRUE},
        {"SDX", CURSOR_WEST, 1, 9, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.before << " then " << c.step);
        // Level 10 and palette 1 are reset and pumped before each reopen, so every case steps from
        // the same state.
        H_DATABASE_bUpdateValueU32(FCID_SBAK, 10, P_NORMAL);
        H_DATABASE_bUpdateValueU32(FCID_SPAL, 1, P_NORMAL);
        Pump();
        OpenMenu(); // drawn once, on the backlight row
        for (const char* k = c.before; *k; k++) {
            if (*k == 'D')
                Draw();
            else
                Press(*k == 'X' ? KEY_EXIT : KEY_CURSOR, *k == 'S' ? CURSOR_SOUTH : CURSOR_NORTH);
        }
        Signalled(SEMA_KEYCLICK_GOOD);
        Press(KEY_CURSOR, c.step);
        EXPECT_TRUE(Signalled(SEMA_KEYCLICK_GOOD));
        EXPECT_FALSE(Signalled(SEMA_KEYCLICK_BAD));
        EXPECT_EQ(Fetch(FCID_SPAL), c.palette);
        EXPECT_EQ(Fetch(FCID_SBAK), c.level);
        EXPECT_EQ(Fetch(FCID_CSBM), (U32)c.standby);
        // Standby closed the menu, and POWER leaves it; EXIT then closes whatever is still open.
        if (c.standby)
            Press(KEY_POWER);
        while (T_DISPLAY_bMenuOpen())
            Press(KEY_EXIT);
        EXPECT_EQ(Fetch(FCID_SBAK), c.level) << "closing at once keeps the level the step set";
        Pump();
        Collect();
    }
}

// The key handler (display task) and the menu's draw (view task) both follow
// a palette change. One of them arriving between the other's two backlight
// steps must not step again: night would end at full brightness, or a level
// set afterwards be overridden at the next draw.
std::function<void()> s_betweenSteps;

// Each case opens the menu by day on the night row, writes the starting palette directly, and
// calls first. At first's palette step, the hook starts between on another thread. Both cases must
// end with one backlight step, and a level set afterwards must survive a draw.
TEST_F(DisplayTask, PaletteChangeMovesTheBacklightOnceWhenKeyAndDrawMeet)
{
    // Unlike Draw, this does not pump, so it can run on the second thread without touching the
    // mailbox.
    auto draw = [] {
        BITMAP* b = G_BUFFERS_pCreateFullScreenBitmap();
        T_DISPLAY_vDrawLayer(b, nullptr);
        G_BUFFERS_vFreeFullScreenBitmap(b);
    };
    struct Case {
        const char* what;
        U32 paletteBefore; // written elsewhere before the first caller
        std::function<void()> first, between;
        U32 palette, level;
    } const cases[] = {
        {"night step, a draw between its steps", 1, [] { Press(KEY_CURSOR, CURSOR_EAST); }, draw, 3, 6},
        {"draw of a night set elsewhere, a day step between", 3, draw, [] { Press(KEY_CURSOR, CURSOR_WEST); }, 1,
         10},
    };
    // std::exchange empties s_betweenSteps, so the hook runs the between action only once. An
    // empty s_betweenSteps afterwards (checked below) proves the hook was reached.
    T_DISPLAY_vSetPaletteStepHook([] {
        if (auto run = std::exchange(s_betweenSteps, nullptr))
            run();
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        H_DATABASE_bUpdateValueU32(FCID_SBAK, 10, P_NORMAL);
        H_DATABASE_bUpdateValueU32(FCID_SPAL, 1, P_NORMAL);
        Pump();
        OpenMenu(); // drawn by day
        Press(KEY_CURSOR, CURSOR_SOUTH);
        // This plays the write made "elsewhere" before the first caller.
        H_DATABASE_bUpdateValueU32(FCID_SPAL, c.paletteBefore, P_NORMAL);
        std::atomic<bool> done{false};
        std::thread other;
        // Holds the first caller inside its step until the second has finished or
        // T_DISPLAY_u32PaletteWaiters reports it waiting.
        s_betweenSteps = [&] {
            other = std::thread([&] {
                c.between();
                done = true;
            });
            // On until the other caller has finished or waits its turn.
            EXPECT_TRUE(keystest::WaitUntil([&] { return done || T_DISPLAY_u32PaletteWaiters() > 0; }));
        };
        c.first();
        // Joined only if the hook ran; otherwise no thread was started.
        if (other.joinable())
            other.join();
        EXPECT_FALSE(s_betweenSteps) << "the backlight never stepped";
        s_betweenSteps = nullptr;
        Pump();
        EXPECT_EQ(Fetch(FCID_SPAL), c.palette);
        EXPECT_EQ(Fetch(FCID_SBAK), c.level);
        // A level set on its own afterwards must survive the next draw, showing no palette step is
        // left pending.
        H_DATABASE_bUpdateValueU32(FCID_SBAK, 8, P_NORMAL);
        Draw();
        EXPECT_EQ(Fetch(FCID_SBAK), 8u) << "the next draw leaves a level set since alone";
        while (T_DISPLAY_bMenuOpen())
            Press(KEY_EXIT);
        Pump();
        Collect();
    }
    T_DISPLAY_vSetPaletteStepHook(nullptr);
}

TEST_F(DisplayTask, ExitReturnsToTheFirstRowThenClosesAndRestoresTheLevel)
{
    // Level 7 is saved when the menu opens.
    H_DATABASE_bUpdateValueU32(FCID_SBAK, 7, P_NORMAL);
    OpenMenu();
    Press(KEY_CURSOR, CURSOR_NORTH);
    // This plays a change made elsewhere while the menu is open.
    H_DATABASE_bUpdateValueU32(FCID_SBAK, 3, P_NORMAL); // changed elsewhere meanwhile
    // The first EXIT only moves back to row 0; the second closes the menu, unregisters 0xFFFE,
    // removes CONTRAST_LAYER and restores the saved 7 over the 3.
    Press(KEY_EXIT);
    EXPECT_TRUE(T_DISPLAY_bMenuOpen());
    EXPECT_EQ(T_DISPLAY_u32HighlightedRow(), 0u);
    Collect();
    Press(KEY_EXIT);
    EXPECT_FALSE(T_DISPLAY_bMenuOpen());
    Sent s = Collect();
    EXPECT_EQ(s.unregisteredKeys, std::vector<U32>{0xFFFE});
    EXPECT_EQ(s.layersRemoved, std::vector<S32>{CONTRAST_LAYER});
    EXPECT_EQ(Fetch(FCID_SBAK), 7u);

    // A level stepped in the menu stays.
    OpenMenu();
    // West lowers the opening level 7 to 6; closing with POWER keeps the stepped value instead of
    // restoring.
    Press(KEY_CURSOR, CURSOR_WEST);
    Press(KEY_POWER);
    EXPECT_FALSE(T_DISPLAY_bMenuOpen());
    EXPECT_EQ(Fetch(FCID_SBAK), 6u);
}

TEST_F(DisplayTask, StandbySwallowsKeysUntilPower)
{
    OpenMenu();
    // North from row 0 wraps to row 2.
    Press(KEY_CURSOR, CURSOR_NORTH); // standby row
    // East enters standby, which closes the menu, sets FCID_CSBM and writes "0" to the PWM run
    // file.
    Press(KEY_CURSOR, CURSOR_EAST);
    EXPECT_FALSE(T_DISPLAY_bMenuOpen());
    EXPECT_EQ(Fetch(FCID_CSBM), (U32)TRUE);
    EXPECT_EQ(Read(BACKLIGHT_PWM_RUN), "0");
    Signalled(SEMA_KEYCLICK_GOOD);
    // Both edges of every other key are swallowed without any click.
    for (U32 key : {KEY_MENU, KEY_EXIT, KEY_CURSOR, KEY_ZOOM_IN}) {
        Press(key, CURSOR_EAST);
        Key(key, KEY_UP, CURSOR_EAST);
        EXPECT_FALSE(Signalled(SEMA_KEYCLICK_GOOD));
        EXPECT_FALSE(Signalled(SEMA_KEYCLICK_BAD));
    }
    Collect();
    // POWER leaves standby with a good click, writes "1", unregisters 0xFFFE and leaves the menu
    // closed.
    Press(KEY_POWER);
    EXPECT_TRUE(Signalled(SEMA_KEYCLICK_GOOD));
    EXPECT_EQ(Fetch(FCID_CSBM), (U32)FALSE);
    EXPECT_EQ(Read(BACKLIGHT_PWM_RUN), "1");
    EXPECT_EQ(Collect().unregisteredKeys, std::vector<U32>{0xFFFE});
    EXPECT_FALSE(T_DISPLAY_bMenuOpen());
}

TEST_F(DisplayTask, FactoryResetClosesTheMenuAndGoesBackToDay)
{
    OpenMenu();
    // Night is set directly so the reset has something to undo.
    H_DATABASE_bUpdateValueU32(FCID_SPAL, 3, P_NORMAL);
    // RESET_POS closes the open menu and puts the palette back to 1.
    Handle(CMD_ID_RESET_POS);
    EXPECT_FALSE(T_DISPLAY_bMenuOpen());
    EXPECT_EQ(Fetch(FCID_SPAL), 1u);
}

TEST_F(DisplayTask, PointOfSaleKeysSwitchTheClicksOnAndOff)
{
    H_SYSSTATE_bSet(STATE_POINT_OF_SALE, P_NORMAL);
    Pump();
    // In point of sale, POWER opens the menu without FCID_SQCD, and FCID_CKCK reads TRUE.
    Press(KEY_POWER); // opens the menu without the quick configuration
    EXPECT_TRUE(T_DISPLAY_bMenuOpen());
    EXPECT_EQ(Fetch(FCID_CKCK), (U32)TRUE);
    // Releasing ZOOM_IN turns FCID_CKCK to FALSE.
    Key(KEY_ZOOM_IN, KEY_UP);
    EXPECT_EQ(Fetch(FCID_CKCK), (U32)FALSE);
}

TEST_F(DisplayTask, RevisionChangeAndSettingChangeDriveTheBrightness)
{
    Put(FCID_CREV, 3);
    // Registering the display mailbox for FCID_CREV lets a revision change reach the task through
    // Pump.
    H_DATABASE_bRegisterForDataWithConditions(FCID_CREV, M_DISPLAY, TRUE, FALSE, FALSE);
    H_DATABASE_bUpdateValueU32(FCID_SBAK, 2, P_NORMAL);
    Pump();
    // At revision 3, level 2 writes "4".
    EXPECT_EQ(Read(BRIGHTNESS_DIGITAL), "4");
    H_DATABASE_bUpdateValueU32(FCID_CREV, 4, P_NORMAL);
    Pump();
    // With the level still 2, changing the revision to 4 rewrites the file as "250".
    EXPECT_EQ(Read(BRIGHTNESS_DIGITAL), "250");
}

} // namespace
