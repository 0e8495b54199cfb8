// The start-up task's sequence without the tasks it starts: header items,
// language rules, splash and menu time-outs, chart warning and countdown,
// the run-system broadcast, System Status keys; and its screens.
#include <gtest/gtest.h>
#include <string.h>

#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/t_nvram.h"
#include "core/u_wstring.h"
#include "graphics/g_color.h"
#include "graphics/g_bmp.h"
#include "graphics/g_buffers.h"
#include "graphics/g_fonts.h"
#include "graphics/g_image32.h"
#include "graphics/g_truetype.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "kernel/l_utils.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "platform/p_options.h"
#include "ui/keys_support.h"
#include "startup/t_startup.h"
#include "startup/t_startup_internal.h"
#include "ui/u_keyboard.h"
#include "ui/u_menu.h"
#include "ui/u_menu_icons.h"
#include "startup/u_startup_art.h"

namespace {

// Mailbox registered in SetUp as the FCID_TNVR item, so every request the start-up task addresses
// to the settings task lands here for SettingsRequests to drain.
constexpr MBOX kFakeSettings = 60;

// Every database item the tests create or read; SetUp and TearDown delete each one, so no value
// stored or defaulted by one test is seen by the next.
const FOURCHARID kItems[] = {
    FCID_CCST, FCID_SMDL, FCID_CREV, FCID_SEDB, FCID_SEDU, FCID_SEIB,
    FCID_SEIU, FCID_SENB, FCID_SENU, FCID_SETB, FCID_SLNG, FCID_SLNS,
    FCID_SAGE, FCID_SAGS, FCID_SDEN, FCID_SSEN, FCID_SQCD, FCID_SRDF,
    FCID_SSRD, FCID_SVST, FCID_SICE, FCID_IPFI, FCID_TTAR, FCID_TNVR,
    FCID_TVUE, FCID_TKBD, FCID_TMNU, FCID_CVEW, FCID_ITXD, FCID_SDBO,
};

// Reads one U32 item; v starts at 0xDEAD, so if the fetch leaves v unwritten the caller gets that
// value back rather than 0.
U32 Get(FOURCHARID id)
{
    U32 v = 0xDEAD;
    H_DATABASE_bFetchU32(id, &v, nullptr, nullptr);
    return v;
}

void Key(U32 key, CURSOR_POSITION cursor = CURSOR_UP)
{
    // The message is built in memory from H_MEMORY_pvMalloc, as a mailbox message would be, and
    // goes straight to the task's handler without passing through a mailbox.
    auto* msg = new (H_MEMORY_pvMalloc(sizeof(MSG_KEY_CHANGE))) MSG_KEY_CHANGE();
    msg->header.Cmd = CMD_ID_KEY_CHANGE;
    msg->key = key;
    msg->state = KEY_DOWN;
    msg->cursor = cursor;
    T_STARTUP_vHandleMessage(&msg->header.msghdr);
}

void Send(CMD_ID cmd)
{
    // Same path as Key, for a command that carries nothing but its command id.
    auto* msg = new (H_MEMORY_pvMalloc(sizeof(GENERIC_MESSAGE))) GENERIC_MESSAGE();
    msg->Cmd = cmd;
    T_STARTUP_vHandleMessage(&msg->msghdr);
}

// Hands the task what the data dictionary sent its mailbox.
void DeliverNotifications()
{
    // Messages are handed over in the order the mailbox holds them, as the task's own loop would
    // take them.
    for (MsgHeader* m : keystest::Drain(M_STARTUP))
        T_STARTUP_vHandleMessage(m);
}

// Run-system messages each mailbox got.
std::vector<int> DrainRunSystem()
{
    // One count per entry of mboxTaskMailboxes, in that order; the tests compare the result with a
    // vector of STARTUP_RUN_SYSTEM_MAILBOXES entries.
    std::vector<int> counts;
    for (MBOX m : mboxTaskMailboxes) {
        int n = 0;
        for (MsgHeader* msg : keystest::Drain(m)) {
            // The comparison adds 1 for a run-system command and 0 for anything else; every
            // message is freed either way, so each mailbox is left empty.
            n += reinterpret_cast<GENERIC_MESSAGE*>(msg)->Cmd == CMD_ID_RUN_SYSTEM;
            H_MEMORY_vFree(msg);
        }
        counts.push_back(n);
    }
    return counts;
}

std::vector<FOURCHARID> SettingsRequests(CMD_ID cmd)
{
    std::vector<FOURCHARID> ids;
    // Only requests carrying cmd are kept, in arrival order, but all messages are freed; passing a
    // command no request uses just empties the mailbox.
    for (MsgHeader* m : keystest::Drain(kFakeSettings)) {
        auto* w = reinterpret_cast<MSG_NVRAM_WRITE_TO_HEADER*>(m);
        if (w->header.Cmd == cmd)
            ids.push_back(w->id);
        H_MEMORY_vFree(m);
    }
    return ids;
}

// The personal text as the settings task would have handed it over.
void SetPersonalString(const char* text)
{
    char* dst = tstartup::s_startup.personalString;
    memset(dst, 0, sizeof tstartup::s_startup.personalString);
    // The memset plus copying at most size - 1 bytes keeps the last byte zero, so text as long as
    // the buffer or longer is cut short and still terminated.
    strncpy(dst, text, sizeof tstartup::s_startup.personalString - 1);
}

class Startup : public ::testing::Test {
protected:
    // Runs once for the whole suite, so the kernel and TrueType set-up is not repeated for each
    // test.
    static void SetUpTestSuite()
    {
        keystest::InitKernelOnce();
        G_TRUETYPE_bInit();
    }
    void SetUp() override
    {
        // Each test starts with single-byte strings; the countdown test turns wide strings on for
        // some cases and off again before it ends.
        U_WSTRING_vSetUnicodeLanguage(FALSE);
        tstartup::ResetState();
        opt_nodisclaimer = FALSE;
        for (FOURCHARID id : kItems)
            H_DATABASE_vDeleteEntry(id);
        // Run-system messages and start-up notifications left over from an earlier test are
        // drained before anything new is sent.
        DrainRunSystem();
        keystest::Drain(M_STARTUP);
        // kFakeSettings becomes the settings task's mailbox before Init, so the start-up task's
        // write requests can be inspected; the update is expected to return FALSE here.
        ASSERT_FALSE(H_DATABASE_bUpdateEverythingU32(FCID_TNVR, kFakeSettings, P_NORMAL, D_MAILBOX, nullptr,
                                                     DB_NEVER_EXPIRES));
        // Both key-click signals are read once so that one raised earlier is consumed; the menu
        // test's per-key checks then see only the click of that key.
        keystest::Signalled(SEMA_KEYCLICK_GOOD);
        keystest::Signalled(SEMA_KEYCLICK_BAD);
    }
    void TearDown() override
    {
        tstartup::ResetState();
        opt_nodisclaimer = FALSE;
        DrainRunSystem();
        for (MsgHeader* m : keystest::Drain(M_STARTUP))
            H_MEMORY_vFree(m);
        // CMD_ID_INVALID_ID matches no request, so this call only frees what the settings mailbox
        // still holds.
        SettingsRequests(CMD_ID_INVALID_ID);
        for (FOURCHARID id : kItems)
            H_DATABASE_vDeleteEntry(id);
    }
    // Settings as the settings task would have restored them.
    void Stored(const char (&key)[5], U32 value)
    {
        // Stored under P_NVR, as values restored from non-volatile memory, so the task finds them
        // already present when Init runs.
        H_DATABASE_bUpdateEverythingU32(FOURCC(key), value, P_NVR, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    }
    void Init(bool demo)
    {
        // SQCD is stored TRUE for every start; SDEN is stored FALSE only when demo is false, so
        // demo = true leaves it unset and the first test shows that start ending in
        // STATE_PRE_POINT_OF_SALE.
        Stored("SQCD", TRUE);
        if (!demo)
            Stored("SDEN", FALSE);
        T_STARTUP_vInitWithoutTasks();
        // Init's own registrations queue notifications in M_STARTUP; delivering them here lets
        // every state change they cause finish before the test's checks.
        DeliverNotifications();
    }
};

TEST_F(Startup, FirstStartCreatesTheHeaderItemsAndAsksTheSettingsTaskToKeepThem)
{
    // Nothing but SQCD is stored, so each header item checked below is one the task created with
    // its default value.
    Init(true);
    EXPECT_EQ(Get(FCID_TTAR), (U32)M_STARTUP);
    EXPECT_EQ(Get(FCID_CCST), (U32)STATE_STARTUP);
    EXPECT_EQ(Get(FCID_SMDL), 599u);
    EXPECT_EQ(Get(FCID_SEDU), 0xFFFFFFFFu);
    EXPECT_EQ(Get(FCID_CREV), 0u);
    EXPECT_EQ(Get(FCID_SAGE), 0u);
    EXPECT_EQ(Get(FCID_SVST), 0u);
    EXPECT_EQ(Get(FCID_CVEW), (U32)STARTUP_SPLASH_VIEW_PRIORITY);
    EXPECT_EQ(T_STARTUP_Status().eState, STATE_PRE_POINT_OF_SALE); // demonstration on by default
    // The expectation fixes both the set of items sent to be kept and their order.
    EXPECT_EQ(SettingsRequests(CMD_ID_WRITE_TO_HEADER),
              (std::vector<FOURCHARID>{FCID_SMDL, FCID_CREV, FCID_SEDB, FCID_SEDU,
                                       FCID_SEIB, FCID_SEIU, FCID_SENB, FCID_SENU,
                                       FCID_SETB}));
}

// The four standard tabs, each with its picture: an unselected tab shows
// only its picture.
TEST_F(Startup, StandardTabsComeWithTheirIcons)
{
    // M_MENU is registered as the menu task's mailbox, so the tab registrations the start makes
    // can be collected from it.
    ASSERT_FALSE(H_DATABASE_bUpdateEverythingU32(FCID_TMNU, (U32)M_MENU, P_NORMAL, D_MAILBOX, nullptr,
                                                 DB_NEVER_EXPIRES));
    Init(false);
    std::vector<std::pair<S32, const ICON*>> tabs;
    // Only CMD_ID_REGISTER_MENU_TAB messages are recorded, as priority and icon pairs; every
    // message is freed.
    for (MsgHeader* m : keystest::Drain(M_MENU)) {
        auto* t = reinterpret_cast<MSG_ADD_MENU_TAB*>(m);
        if (t->header.Cmd == CMD_ID_REGISTER_MENU_TAB)
            tabs.emplace_back((S32)t->priority, t->pTabIcon);
        H_MEMORY_vFree(m);
    }
    EXPECT_EQ(tabs, (std::vector<std::pair<S32, const ICON*>>{{SELECT_VIEWS_TAB_PRIORITY, &ViewTab_icon},
                                                               {ALARM_TAB_PRIORITY, &Alarm_icon},
                                                               {SETUP_TAB_PRIORITY, &Setup_icon},
                                                               {ACCESSORY_TAB_PRIORITY, &acc_icon}}));
}

TEST_F(Startup, ModelStoredAsZeroBecomes599AndIsWrittenBack)
{
    // Every header item except SMDL is stored as 1, so the model is the only default the task has
    // to fill in and send to be kept.
    for (FOURCHARID k : {FCID_CREV, FCID_SEDB, FCID_SEDU, FCID_SEIB, FCID_SEIU,
                         FCID_SENB, FCID_SENU, FCID_SETB})
        H_DATABASE_bUpdateEverythingU32(k, 1, P_NVR, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    Stored("SMDL", 0);
    Init(false);
    EXPECT_EQ(Get(FCID_SMDL), 599u);
    EXPECT_EQ(SettingsRequests(CMD_ID_WRITE_TO_HEADER), (std::vector<FOURCHARID>{FCID_SMDL}));
}

TEST_F(Startup, LanguageRules)
{
    struct Case {
        // For example, {5, 3} expects SLNS replaced by 0 and written to NVR while SLNG 3 stays,
        // and {1, 16} expects SLNG rewritten as 26.
        int slns, slng; // -1: not stored
        U32 expectSlns, expectSlng;
        std::vector<FOURCHARID> writes;
    } const cases[] = {
        {1, 16, 1, 26, {FCID_SLNG}},
        {1, 24, 1, 24, {}},
        {0, 26, 0, 0, {FCID_SLNG}}, // Asian mode is not a language of the full set
        {0, 16, 0, 16, {}},
        {5, 3, 0, 3, {FCID_SLNS}},
        {-1, 8, 0, 8, {}}, // the start wrote the default set
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "SLNS " << c.slns << " SLNG " << c.slng);
        // Calling TearDown and then SetUp by hand gives each case a fresh database and task state
        // inside this one test; the fixture's own TearDown still runs after the loop.
        TearDown();
        SetUp();
        if (c.slns >= 0)
            Stored("SLNS", (U32)c.slns);
        if (c.slng >= 0)
            Stored("SLNG", (U32)c.slng);
        Init(false);
        EXPECT_EQ(Get(FCID_SLNS), c.expectSlns);
        EXPECT_EQ(Get(FCID_SLNG), c.expectSlng);
        EXPECT_EQ(SettingsRequests(CMD_ID_WRITE_TO_NVR), c.writes);
    }
}

TEST_F(Startup, SplashTimeOutOpensTheWarningAndAKeyStartsTheSystem)
{
    Init(false);
    EXPECT_EQ(T_STARTUP_Status().eState, STATE_NORMAL_RUN);
    // The first timer tick ends the splash and, with demonstration stored off, opens the chart
    // warning.
    T_STARTUP_vStartupTimer(); // 8 s splash
    EXPECT_EQ(T_STARTUP_Status().eDisclaimer, DISCLAIMER_ACTIVE);
    EXPECT_EQ(Get(FCID_CVEW), (U32)STARTUP_CHART_DISCLAIMER);
    EXPECT_FALSE(T_STARTUP_Status().bSystemStarted);
    // While the warning is open, no mailbox has received a run-system message.
    EXPECT_EQ(DrainRunSystem(), std::vector<int>(STARTUP_RUN_SYSTEM_MAILBOXES, 0));
    Key(KEY_ZOOM_IN); // any key closes it
    EXPECT_TRUE(keystest::Signalled(SEMA_KEYCLICK_GOOD));
    EXPECT_TRUE(T_STARTUP_Status().bSystemStarted);
    EXPECT_FALSE(T_STARTUP_Status().bDisplayFullSplashScreen);
    EXPECT_EQ(Get(FCID_CCST), (U32)STATE_NORMAL_RUN);
    EXPECT_EQ(DrainRunSystem(), std::vector<int>(STARTUP_RUN_SYSTEM_MAILBOXES, 1));
}

TEST_F(Startup, DemonstrationCountdownEndsInPointOfSale)
{
    Init(true);
    // The first tick opens the warning at 30; after 29 more ticks the count reads 1, and the 31st
    // tick starts the system in point of sale.
    T_STARTUP_vStartupTimer();
    EXPECT_EQ(T_STARTUP_Status().nDemoModeCounter, 30);
    for (int i = 0; i < 29; i++)
        T_STARTUP_vStartupTimer();
    EXPECT_EQ(T_STARTUP_Status().nDemoModeCounter, 1);
    EXPECT_FALSE(T_STARTUP_Status().bSystemStarted);
    T_STARTUP_vStartupTimer();
    EXPECT_TRUE(T_STARTUP_Status().bSystemStarted);
    EXPECT_EQ(Get(FCID_CCST), (U32)STATE_POINT_OF_SALE);
    EXPECT_EQ(Get(FCID_SICE), 0u);
    EXPECT_EQ(T_STARTUP_Status().eDisclaimer, DISCLAIMER_FINISHED);
}

// The warning is drawn as soon as the view takes its layer: its count must
// already be set then, or the first frame reads "0 seconds".
TEST_F(Startup, DemonstrationCountIsSetBeforeTheWarningIsRegistered)
{
    // A second mailbox is registered as the view task's, so the layer request the warning makes
    // can be caught on another thread.
    constexpr MBOX kFakeView = 61;
    Init(true);
    ASSERT_FALSE(H_DATABASE_bUpdateEverythingU32(FCID_TVUE, (U32)kFakeView, P_NORMAL, D_MAILBOX, nullptr,
                                                 DB_NEVER_EXPIRES));
    int countAtRegistration = -1;
    std::thread view([&] {
        MsgHeader* m = L_MBOX_ReceiveWait(kFakeView);
        // The count is read at the moment the registration arrives, which is what the first drawn
        // frame would show.
        countAtRegistration = T_STARTUP_Status().nDemoModeCounter;
        H_MEMORY_vDumpMail(m); // answered: the sender frees it
    });
    T_STARTUP_vStartupTimer();
    // Joining before the checks ensures countAtRegistration has been written by the thread before
    // it is read here.
    view.join();
    EXPECT_EQ(countAtRegistration, 30);
    EXPECT_EQ(T_STARTUP_Status().eDisclaimer, DISCLAIMER_ACTIVE);
}

TEST_F(Startup, NoDisclaimerStartsAtOnce)
{
    // With opt_nodisclaimer set, the timer's first tick starts the system without a warning or
    // countdown, and the state stays STATE_PRE_POINT_OF_SALE.
    opt_nodisclaimer = TRUE;
    Init(true);
    T_STARTUP_vStartupTimer();
    EXPECT_TRUE(T_STARTUP_Status().bSystemStarted);
    EXPECT_EQ(T_STARTUP_Status().eDisclaimer, DISCLAIMER_INACTIVE);
    EXPECT_EQ(T_STARTUP_Status().nDemoModeCounter, 0);
    EXPECT_EQ(Get(FCID_CCST), (U32)STATE_PRE_POINT_OF_SALE);
}

TEST_F(Startup, StartupMenuLinesAndSystemStatus)
{
    Init(false);
    Key(KEY_MENU);
    EXPECT_TRUE(T_STARTUP_Status().bInMenu);
    EXPECT_EQ(T_STARTUP_Status().s32MenuLine, 1);
    EXPECT_EQ(Get(FCID_CVEW), (U32)STARTUP_MENU_VIEW_PRIORITY);
    struct Step {
        U32 key;
        CURSOR_POSITION cursor;
        S32 line;
        bool good;
    } const steps[] = {
        {KEY_CURSOR, CURSOR_NORTH, 0, true}, {KEY_CURSOR, CURSOR_NORTH, 0, false},
        {KEY_CURSOR, CURSOR_SOUTH, 1, true}, {KEY_CURSOR, CURSOR_SOUTH, 2, true},
        {KEY_CURSOR, CURSOR_SOUTH, 2, false}, {KEY_CURSOR, CURSOR_WEST, 2, false},
        {KEY_MENU, CURSOR_UP, 2, false},
    };
    for (const Step& s : steps) {
        Key(s.key, s.cursor);
        EXPECT_EQ(T_STARTUP_Status().s32MenuLine, s.line);
        EXPECT_EQ(keystest::Signalled(SEMA_KEYCLICK_GOOD), s.good);
        EXPECT_EQ(keystest::Signalled(SEMA_KEYCLICK_BAD), !s.good);
    }
    // SVST is stored FALSE before the time-out so the test can see diagnostic mode set it to 1
    // and, on shutdown, put it back to 0.
    Stored("SVST", FALSE);
    T_STARTUP_vStartupTimer(); // 5 s without a key selects the line
    EXPECT_TRUE(T_STARTUP_Status().bSystemStarted);
    EXPECT_EQ(Get(FCID_CCST), (U32)STATE_DIAGNOSTIC);
    EXPECT_EQ(Get(FCID_SVST), 1u);
    EXPECT_EQ(Get(FCID_CVEW), (U32)DIAGNOSTIC_SELF_TEST);

    // VIEW steps through the pages; GPS and charts only with a fix.
    Key(KEY_VIEW);
    EXPECT_EQ(Get(FCID_CVEW), (U32)DIAGNOSTIC_ACCESSORY_CATALOG);
    Key(KEY_VIEW);
    EXPECT_EQ(Get(FCID_CVEW), (U32)DIAGNOSTIC_SELF_TEST);
    // IPFI set to 1 lets EXIT move on to the GPS and cartography page, which VIEW skipped before
    // it was set.
    H_DATABASE_bUpdateEverythingU32(FCID_IPFI, 1, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    Key(KEY_EXIT);
    EXPECT_EQ(Get(FCID_CVEW), (U32)DIAGNOSTIC_GPS_CARTOGRAPHY);

    Send(CMD_ID_SHUTDOWN);
    EXPECT_EQ(Get(FCID_SVST), 0u); // back to what it was
}

TEST_F(Startup, AnotherTaskWritingTheStateEndsTheStartAtOnce)
{
    Init(false);
    // Another task writes STATE_INLINE_TEST under P_TESTMODE; the start-up task only sees it once
    // the notification is delivered.
    H_DATABASE_bUpdateValueU32(FCID_CCST, STATE_INLINE_TEST, P_TESTMODE);
    DeliverNotifications();
    EXPECT_TRUE(T_STARTUP_Status().bSystemStarted);
    EXPECT_EQ(Get(FCID_CCST), (U32)STATE_INLINE_TEST);
    EXPECT_EQ(T_STARTUP_Status().eDisclaimer, DISCLAIMER_INACTIVE);
    EXPECT_EQ(DrainRunSystem(), std::vector<int>(STARTUP_RUN_SYSTEM_MAILBOXES, 1));
}

TEST_F(Startup, WaitBeforeLeavingTheStartOnlyOutsideNormalRunAndBefore6s)
{
    struct Case {
        SYSTEM_STATE state;
        U32 now, wait;
    } const cases[] = {
        {STATE_PRE_POINT_OF_SALE, 2000, 3000}, {STATE_PRE_POINT_OF_SALE, 4500, 1500},
        {STATE_PRE_POINT_OF_SALE, 7000, 0},    {STATE_SIMULATION, 5999, 1},
        {STATE_NORMAL_RUN, 2000, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(T_STARTUP_u32LeaveDelay(c.state, c.now), c.wait) << c.state << " at " << c.now;
}

TEST_F(Startup, OperatingTimeGrowsEvery300Polls)
{
    // Stored as 7200; SAGS is expected to start as a copy of it once Init has run.
    Stored("SAGE", 7200);
    Init(false);
    EXPECT_EQ(Get(FCID_SAGS), 7200u);
    for (int i = 0; i < 299; i++)
        T_STARTUP_vPoll();
    EXPECT_EQ(Get(FCID_SAGE), 7200u);
    // The 300th poll adds 600 to SAGE and copies the new total to SAGS; the first 299 polls leave
    // both at 7200.
    T_STARTUP_vPoll();
    EXPECT_EQ(Get(FCID_SAGE), 7800u);
    EXPECT_EQ(Get(FCID_SAGS), 7800u);
}

// The screens, drawn into a full-screen page.
class StartupScreens : public Startup {
protected:
    void SetUp() override
    {
        Startup::SetUp();
        bmp = G_BUFFERS_pCreateFullScreenBitmap();
        // Every screen test stores SLNG 0 and SMDL 599 before drawing.
        Stored("SLNG", 0);
        Stored("SMDL", 599);
    }
    void TearDown() override
    {
        G_BUFFERS_vFreeFullScreenBitmap(bmp);
        Startup::TearDown();
    }
    // Reads one pixel at logical coordinates (x, y) of the page.
    COLOR Px(S32 x, S32 y) const { return *G_BITMAP_pcolLogical(bmp, x, y); }
    // Rows holding a pixel of the colour.
    std::vector<S32> RowsWith(COLOR c) const
    {
        std::vector<S32> rows;
        for (S32 y = 0; y < SCREEN_HEIGHT; y++)
            for (S32 x = 0; x < SCREEN_WIDTH; x++)
                if (Px(x, y) == c) {
                    rows.push_back(y);
                    // Stopping at the first match records each row at most once, so the result is
                    // sorted from top to bottom.
                    break;
                }
        return rows;
    }
    BITMAP* bmp = nullptr;
    // Zeroed window specification, handed to each draw call.
    WINDOW_SPECIFICATION win = {};
};

TEST_F(StartupScreens, SplashOfAnotherModelIsThePictureAlone)
{
    // With SMDL 600 and a personal text set, the splash must match the bare art drawn at the
    // origin pixel for pixel.
    H_DATABASE_bUpdateValueU32(FCID_SMDL, 600, P_NORMAL);
    SetPersonalString("Owner");
    T_STARTUP_vDisplaySplashScreen(bmp, &win);
    BITMAP* bare = G_BUFFERS_pCreateFullScreenBitmap();
    POINT o = {0, 0};
    G_IMAGE32_vPut(bare, U_STARTUP_ART_pSplash(), &o);
    bool same = true;
    for (S32 y = 0; y < SCREEN_HEIGHT && same; y++)
        for (S32 x = 0; x < SCREEN_WIDTH && same; x++)
            same = *G_BITMAP_pcolLogical(bare, x, y) == Px(x, y);
    EXPECT_TRUE(same);
    G_BUFFERS_vFreeFullScreenBitmap(bare);
}

TEST_F(StartupScreens, PersonalLinesAreCentredAboveTheLogo)
{
    const S32 h = (S32)G_FONTS_u32GetHeight(myriad_pro_bold_size17_font_def_ptr);
    SetPersonalString("");
    T_STARTUP_vDisplaySplashScreen(bmp, &win);
    // With an empty personal text, no pixel of colour 0xE600 may be drawn.
    EXPECT_TRUE(RowsWith(0xE600).empty());

    SetPersonalString("Skipper Jo");
    T_STARTUP_vDisplaySplashScreen(bmp, &win);
    std::vector<S32> rows = RowsWith(0xE600);
    ASSERT_FALSE(rows.empty());
    // For example, with h = 20, base is 418 - 20 - 10 = 388, so every text row must fall between
    // 368 and 408.
    const S32 base = 418 - h - h / 2;
    EXPECT_GE(rows.front(), base - h);
    EXPECT_LE(rows.back(), base + h);
    // Centred: the leftmost and rightmost text pixels balance about 400.
    S32 lo = SCREEN_WIDTH, hi = -1;
    for (S32 y : rows)
        for (S32 x = 0; x < SCREEN_WIDTH; x++)
            if (Px(x, y) == 0xE600) {
                lo = x < lo ? x : lo;
                hi = x > hi ? x : hi;
            }
    // The midpoint of the leftmost and rightmost text pixels must lie within 3 of 400.
    EXPECT_NEAR((lo + hi) / 2.0, 400.0, 3.0);
}

// The countdown fills both marks of "##" in either text form; a wide text
// once kept the second one ("21# seconds").
TEST_F(StartupScreens, DemoCountdownFillsBothMarksInEveryTextForm)
{
    struct {
        U32 language;
        int seconds;
        const char* text;
    } const cases[] = {
        {0, 21, "Demonstration mode in 21 seconds"},
        {0, 5, "Demonstration mode in  5 seconds"},
        {26, 21, "Demonstration mode in 21 seconds"},
        {26, 5, "Demonstration mode in  5 seconds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "language " << c.language << ", " << c.seconds << " s");
        H_DATABASE_bUpdateValueU32(FCID_SLNG, c.language, P_NORMAL);
        const bool wide = c.language == 26;
        U_WSTRING_vSetUnicodeLanguage(wide ? TRUE : FALSE);
        char got[256] = {};
        T_STARTUP_vFormatDemoCountdown(c.seconds, got, sizeof got);
        char want[256] = {};
        U_WSTRING_vAscii2Unicode(want, c.text, 0, wide ? TRUE : FALSE);
        // Compares the text and its terminator: the 32-character text gives 66 bytes when wide, at
        // 2 bytes per character, and 33 bytes when narrow.
        const size_t n = wide ? 2 * strlen(c.text) + 2 : strlen(c.text) + 1;
        EXPECT_EQ(memcmp(got, want, n), 0);
    }
    // Single-byte strings are turned back on so the tests that follow do not inherit wide text.
    U_WSTRING_vSetUnicodeLanguage(FALSE);
}

TEST_F(StartupScreens, FinishedWarningIsTheBackgroundAlone)
{
    Init(false);
    // The tick opens the warning and EXIT closes it, leaving the warning finished before it is
    // drawn.
    T_STARTUP_vStartupTimer();
    Key(KEY_EXIT);
    ASSERT_EQ(T_STARTUP_Status().eDisclaimer, DISCLAIMER_FINISHED);
    T_STARTUP_vDisplayDisclaimer(bmp, &win);
    const COLOR bg = gCOLOR_pcolColorTable[76];
    // RowsWith finds colour table entry 76 on every row; the loop below then requires it at every
    // pixel.
    EXPECT_EQ(RowsWith(bg).size(), (size_t)SCREEN_HEIGHT);
    bool only = true;
    for (S32 y = 0; y < SCREEN_HEIGHT && only; y++)
        for (S32 x = 0; x < SCREEN_WIDTH && only; x++)
            only = Px(x, y) == bg;
    EXPECT_TRUE(only);
}

// The base-map row: the data version joins the label from 2 on, the build
// text replaces "----"; without a base map the row is as before.
std::string g_baseMapFolder;
U32 g_baseMapVersion = 0;
const char* g_baseMapSoftware = nullptr;
// Records the folder it is asked about and returns whatever version the test has set.
U32 BaseMapVersion(const char* folder)
{
    g_baseMapFolder = folder;
    return g_baseMapVersion;
}
const char* BaseMapSoftware() { return g_baseMapSoftware; }

TEST_F(StartupScreens, SystemStatusShowsTheBaseMapVersionAndBuildFromTheChartDisplay)
{
    auto draw = [&](const T_STARTUP_BASEMAP_HOOKS* hooks) {
        T_STARTUP_vSetBaseMapHooks(hooks);
        // The page is cleared to 0 before each draw, so pixels from an earlier draw cannot make
        // two results match.
        G_BMP_vSet(bmp, 0);
        T_STARTUP_vDrawSelfTestView(bmp, &win);
        std::vector<COLOR> px;
        for (S32 y = 0; y < SCREEN_HEIGHT; y++)
            for (S32 x = 0; x < SCREEN_WIDTH; x++)
                px.push_back(Px(x, y));
        return px;
    };
    // Baseline drawn with no hooks set, the plain row the later draws are compared against.
    const std::vector<COLOR> none = draw(nullptr);
    const T_STARTUP_BASEMAP_HOOKS hooks = {BaseMapVersion, BaseMapSoftware};
    g_baseMapVersion = 1;
    g_baseMapSoftware = nullptr;
    EXPECT_EQ(draw(&hooks), none); // version 1, no build text: the plain row
    // The hook is asked about the folder L_UTILS_cpGetPathnamePtr returns.
    EXPECT_EQ(g_baseMapFolder, L_UTILS_cpGetPathnamePtr());

    g_baseMapVersion = 3;
    g_baseMapSoftware = "1234";
    const std::vector<COLOR> shown = draw(&hooks);
    // The hooks are cleared right after the last draw, so no later drawing calls them.
    T_STARTUP_vSetBaseMapHooks(nullptr);
    // Only the base-map row (fifth from the top, baseline y = 207) changes.
    for (S32 y = 0; y < SCREEN_HEIGHT; y++) {
        bool rowSame = true;
        for (S32 x = 0; x < SCREEN_WIDTH; x++) {
            // Row-major index, matching the order in which the draw lambda pushed its pixels.
            const size_t i = (size_t)y * SCREEN_WIDTH + x;
            rowSame = rowSame && none[i] == shown[i];
        }
        const S32 logicalY = y;
        if (!rowSame) {
            // Any row that changed must lie between 199 and 227, around the base-map row's
            // baseline.
            EXPECT_GE(logicalY, 207 - 8) << "row " << logicalY;
            EXPECT_LE(logicalY, 207 + 20) << "row " << logicalY;
        }
    }
    EXPECT_NE(shown, none);
}

} // namespace
