// Alarms end to end: the keyboard, view, view-key, menu, tone and alarm tasks
// run together on the manual clock over a host device tree. Keys come in
// through the keypad FIFO, pages go out to the frame-buffer file and the
// beeper's timeline is caught by its recording hook. The countdown timer's
// once-a-second check is called by the test, as the information task would.
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "alarm_support.h"
#include "app/a_kernel_objects.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/h_sysstate.h"
#include "core/u_lang_texts.h"
#include "graphics/dd_lcd.h"
#include "graphics/dd_omapfb.h"
#include "graphics/g_box.h"
#include "graphics/g_color.h"
#include "graphics/g_truetype.h"
#include "graphics/h_display.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "keys_support.h"
#include "platform/dd_keyboard.h"
#include "platform/h_tone.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "sensors/t_alarm.h"
#include "sensors/t_alarm_timer.h"
#include "sensors/t_alarm_timer_internal.h"
#include "sensors/t_tone.h"
#include "sensors/t_tone_internal.h"
#include "ui/t_keyboard.h"
#include "ui/t_menu.h"
#include "ui/t_menu_internal.h"
#include "ui/t_view.h"
#include "ui/t_view_internal.h"
#include "ui/t_viewkey.h"
#include "ui/u_gui.h"
#include "ui/u_menu.h"
#include "ui/u_menu_icons.h"
#include "ui/u_view.h"
#include "support/t_support.h"

namespace {

constexpr SEMA REPLY = SEMA_GDC2;
constexpr COLOR kChartColour = 0x07E0;

// One beeper edge: ms of the kernel clock and Hz, 0 for a stop.
struct Edge {
    U32 ms;
    U32 hz;
    bool operator==(const Edge& o) const { return ms == o.ms && hz == o.hz; }
};
std::ostream& operator<<(std::ostream& os, const Edge& e) { return os << "{" << e.ms << "," << e.hz << "}"; }
typedef std::vector<Edge> Timeline;

// The recording hook runs in the tone task.
std::mutex g_beeperLock;
Timeline g_beeper;
void RecordBeeper(U32 ms, U32 hz)
{
    std::lock_guard<std::mutex> g(g_beeperLock);
    g_beeper.push_back({ms, hz});
}

// The edges from `from` on, with times made relative to it.
Timeline BeeperSince(U32 from)
{
    std::lock_guard<std::mutex> g(g_beeperLock);
    Timeline out;
    for (const Edge& e : g_beeper)
        if (e.ms >= from)
            out.push_back({e.ms - from, e.hz});
    return out;
}

// Pitches at the default (normal) setting.
constexpr U32 kAlertHz = 2300; // TONE_GENERAL_ALERT and TONE_ALARM_ALERT
constexpr U32 kStartHz = 1000;        // the start-up beep
constexpr U32 kClickHz = 850;         // the accepted key click
constexpr U32 kRemind7Hz = 1200;
constexpr U32 kFirst13Hz = 3100;
constexpr U32 kRemind13Hz = 1600;

// Slot 7: the general alert first (600 ms), then a 100 ms beep once a
// second. Slot 13: two 100 ms beeps first (600 ms), then a 50 ms beep once
// a second. The pitches tell the alarms apart on the beeper.
const TONE_BURST kRemind7 = {1, 1, {{{1400, kRemind7Hz, 1000}, 100, 100}}, 800};
const TONE_BURST kFirst13 = {1, 2, {{{3600, kFirst13Hz, 2600}, 100, 100}}, 100};
const TONE_BURST kRemind13 = {1, 1, {{{1800, kRemind13Hz, 1400}, 50, 50}}, 900};

// A raiser that keeps its text inside its own message.
void RaiseAlarm(ALARM_PRIORITY slot, const char* text, TONE_SEQUENCE first, const TONE_BURST* firstCustom,
                const TONE_BURST* reminder)
{
    auto* m = static_cast<ALARM_SET_MESSAGE*>(H_MEMORY_pvMalloc(sizeof(ALARM_SET_MESSAGE)));
    memset(m, 0, sizeof *m);
    m->header.Cmd = CMD_ID_SET_ALARM;
    m->Priority = slot;
    snprintf(m->sText, sizeof m->sText, "%s", text);
    m->pMessageString = m->sText;
    m->InitialToneID = first;
    m->pInitialCustomTone = firstCustom;
    m->ReminderToneID = TONE_USE_CUSTOM;
    m->pReminderCustomTone = reminder;
    ASSERT_EQ(L_MBOX_Send(M_ALARM, &m->header.msghdr, ALARM_MSG_PRIORITY, 0), 0);
}

void Fill(BITMAP* bmp, WINDOW_SPECIFICATION_POINTER w)
{
    POINT at = {w->drawWindow.s32ClipLeft, w->drawWindow.s32ClipBottom};
    G_BOX_vDrawFilled(bmp, (COLOR)w->u32User, &at,
                      (U32)(w->drawWindow.s32ClipRight - w->drawWindow.s32ClipLeft + 1),
                      (U32)(w->drawWindow.s32ClipTop - w->drawWindow.s32ClipBottom + 1));
}

std::string ReferencePath(const std::string& name)
{
    std::string here = tsupport::SourceFile(__FILE__);
    return here.substr(0, here.find_last_of('/')) + "/golden/" + name + ".png";
}

// Physical rows top first, RGB565 widened as a viewer shows it.
std::vector<png_byte> Widen(const std::vector<U16>& px)
{
    std::vector<png_byte> rgb;
    rgb.reserve(px.size() * 3);
    for (U16 v : px) {
        const unsigned r = v >> 11, g = (v >> 5) & 0x3F, b = v & 0x1F;
        rgb.push_back((png_byte)((r << 3) | (r >> 2)));
        rgb.push_back((png_byte)((g << 2) | (g >> 4)));
        rgb.push_back((png_byte)((b << 3) | (b >> 2)));
    }
    return rgb;
}

// A task, its mailbox and what it waits on between messages.
struct Running {
    TASK task;
    MBOX box;
    std::vector<SEMA> semas;
};

class AlarmScenario : public ::testing::Test {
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
        H_DATABASE_bUpdateValueU32(FCID_CCST, 3, P_NORMAL); // running
        H_DATABASE_bUpdateValueS32(FCID_SVEW, CHART_VIEW_PRIORITY, P_NORMAL);
        ASSERT_TRUE(H_SYSSTATE_bSet(STATE_NORMAL_RUN, P_NORMAL));
        for (const MBOX_BINDING& b : MboxBindings)
            L_MBOX_DefineSema(b.mbox, b.sema);
        GUI_vInstall();
        L_CLOCK_UseManualClock(TRUE);
        {
            std::lock_guard<std::mutex> g(g_beeperLock);
            g_beeper.clear();
        }
        struct stat st;
        logStart = stat(BeeperLog().c_str(), &st) == 0 ? (size_t)st.st_size : 0;
        H_TONE_vSetRecorder(RecordBeeper);
        started = Now();

        Start({VIEWTASK, M_VIEW, {SEMA_MBOX_VIEW, SEMA_VIEW_UPDATE, SEMA_TIMER_VIEW_UPDATE}}, T_VIEW_vMain, FCID_TVUE);
        Start({KBDTASK, M_KEYB, {SEMA_MBOX_KEYB, SEMA_TIMER_KEYB}}, T_KEYBOARD_vMain, FCID_TKBD);
        Start({MENUTASK, M_MENU, {SEMA_MBOX_MENU, SEMA_TIMER_EXIT_KEY}}, T_MENU_vMain, FCID_TMNU);
        // The tabs as the start-up task registers them before the tasks
        // that fill them start; the saved user mode
        // is the advanced one, which shows the Alarms tab.
        U_MENU_ICONS_vInit();
        U_MENU_bRegisterTab(&::Alarms, ALARM_TAB_PRIORITY, &Alarm_icon, M_ADVANCED);
        U_MENU_bRegisterTab(&::Setup, SETUP_TAB_PRIORITY, &Setup_icon, M_BASIC);
        H_DATABASE_bUpdateEverythingU32(FCID_SUSR, 2, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        Start({VIEWKEYTASK, M_VIEWKEY, {SEMA_MBOX_VIEWKEY, SEMA_TIMER_QUICK_VIEW}}, T_VIEWKEY_vMain, FCID_TVKY);
        std::vector<SEMA> toneWaits;
        for (const SEMA* s = T_TONE_pWaitList(); *s != 0; ++s)
            toneWaits.push_back(*s);
        Start({TONETASK, M_TONE, toneWaits}, T_TONE_vMain, FCID_TTON);
        // The alarm task waits for "TTON" before it takes mail.
        Start({ALARMTASK, M_ALARM, {SEMA_MBOX_ALARM, SEMA_TIMER_ALARM, SEMA_CLEAR_ALARMS}}, T_ALARM_vMain,
              FCID_TALR);

        keystest::RegisterLayer(CHART_VIEW_PRIORITY, kChartColour, Fill, REPLY);
        for (MBOX box : {M_VIEW, M_KEYB, M_VIEWKEY, M_MENU})
            Send(box, CMD_ID_RUN_SYSTEM);
        ASSERT_TRUE(Settle());
        ASSERT_GE(AdvanceUntil([&] { return At(Shown(), 400, 240) == kChartColour; }, 1000), 0);
        Advance(100); // past the start beep
    }

    void TearDown() override
    {
        for (auto it = running.rbegin(); it != running.rend(); ++it) {
            L_TASK_Terminate(it->task);
            // The slot frees once the thread has left; the probe start then
            // runs an empty task that ends at once.
            L_TASK_SetEntry(it->task, nullptr);
            EXPECT_TRUE(keystest::WaitUntil([t = it->task] { return L_TASK_Start(t) == 0; })) << it->task;
        }
        // The kernel took back the ended alarm task's timer; the next task
        // allocates its own.
        talarm::s_state.pReminderToneTimer = nullptr;
        H_TONE_vSetRecorder(nullptr);
        L_CLOCK_UseManualClock(FALSE);
        ResetAll();
        DD_LCD_vRelease();
        unlink((root + "/dev/fb0").c_str());
    }

    // Each test starts a unit out of the box, as a fresh process would.
    static void ResetAll()
    {
        for (S32 i = 0; i < DKEY_NUM_KEYS; ++i)
            DD_KEYBOARD_vSetRawState(i, FALSE);
        for (MBOX box : {M_VIEW, M_KEYB, M_MENU, M_VIEWKEY, M_TONE, M_ALARM})
            while (MsgHeader* m = L_MBOX_Receive(box))
                H_MEMORY_vDumpMail(m);
        tview::ResetState();
        tmenu::ResetState();
        alarmtest::ResetAlarmTask();
        talarmtimer::ResetState();
        for (const char* k : {"TVUE", "TKBD", "TVKY", "TMNU", "TTON", "TALR", "HACH", "CVEW", "CVAS", "CMNU", "CCST",
                              "SVEW", "STON", "STMD", "CKCK", "CSBM", "ICAC", "CUSR", "SUSR", "STAW", "ITAW"})
            H_DATABASE_vDeleteEntry(H_ITEMS_KeyFromText(k));
        for (SEMA s : {SEMA_VIEW_UPDATE, SEMA_TIMER_VIEW_UPDATE, SEMA_TIMER_EXIT_KEY, SEMA_KEYCLICK_GOOD,
                       SEMA_KEYCLICK_BAD, SEMA_TIMER_ALARM, SEMA_CLEAR_ALARMS, SEMA_TIMER_TONE1, SEMA_TIMER_TONE2})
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
            return H_DATABASE_bFetchU32(published, &v, &valid, nullptr) && valid &&
                   L_SEMA_GetWaitingTaskID(r.semas[0]) == r.task;
        })) << r.task;
    }

    static void Send(MBOX box, CMD_ID cmd)
    {
        auto* m = static_cast<GENERIC_MESSAGE*>(H_MEMORY_pvMalloc(sizeof(GENERIC_MESSAGE)));
        memset(m, 0, sizeof *m);
        m->Cmd = cmd;
        ASSERT_EQ(L_MBOX_Send(box, &m->msghdr, 3, 0), 0);
    }

    // Every task waits with nothing left to take, seen on two passes a
    // moment apart so that mail on its way from one to another is not missed.
    bool IdleNow() const
    {
        for (const Running& r : running) {
            if (L_SEMA_GetWaitingTaskID(r.semas[0]) != r.task || L_MBOX_bHasMail(r.box))
                return false;
            for (SEMA s : r.semas)
                if (L_SEMA_bSignalled(s))
                    return false;
        }
        return true;
    }
    bool Settle() const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(tsupport::ScaledMs(5000));
        while (std::chrono::steady_clock::now() < end) {
            if (IdleNow()) {
                std::this_thread::sleep_for(std::chrono::microseconds(100));
                if (IdleNow())
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return false;
    }

    static U32 Now() { return (U32)L_CLOCK_qwGetTimeInMillis(); }

    // The manual clock moved on 1 ms at a time, every task served at each
    // step, so that each beeper edge carries the time it is due.
    void Advance(U32 ms)
    {
        for (U32 i = 0; i < ms; ++i) {
            L_CLOCK_Advance(1);
            ASSERT_TRUE(Settle()) << "the tasks never went idle at " << Now();
        }
    }
    // Advances until pred holds, looking every 25 ms; the ms taken, or -1.
    int AdvanceUntil(const std::function<bool()>& pred, U32 boundMs)
    {
        for (U32 t = 0; t <= boundMs; t += 25) {
            if (pred())
                return (int)t;
            Advance(25);
            if (HasFatalFailure())
                return -1;
        }
        return -1;
    }

    // A resting keypad's scan is woken by the change itself, between clock
    // steps: it and what it sets off finish before the clock moves, or a
    // key's effects would straddle two ms and their timings shift by one.
    void Key(DKEY index, bool down)
    {
        keystest::WriteEvent(keypad, keystest::kEvKey, DD_KEYBOARD_u16CodeOfIndex(index), down ? 1 : 0);
        ASSERT_TRUE(keystest::WaitUntil([index, down] {
            BOOLEAN s[DKEY_NUM_KEYS];
            DD_KEYBOARD_vGetState(s);
            return (s[index] != FALSE) == down && T_KEYBOARD_bScanIdle() == FALSE;
        }));
        ASSERT_TRUE(Settle());
    }
    // A key held for 100 ms and let go.
    void Press(DKEY index)
    {
        Key(index, true);
        Advance(100);
        Key(index, false);
        Advance(50);
    }

    static S32 Item(FOURCHARID id)
    {
        S32 v = 0;
        H_DATABASE_bFetchS32(id, &v, nullptr, nullptr);
        return v;
    }

    // A key as the menu and the timer screen take it: pressed, let go, and
    // past the menu's 500 ms hold-off between sideways steps.
    void MenuKey(DKEY index)
    {
        Key(index, true);
        Advance(50);
        Key(index, false);
        Advance(500);
    }

    std::string BeeperLog() const { return root + "/dev/buzzer0.log"; }

    // The page on screen now, physical rows top first.
    std::vector<U16> Shown() const
    {
        std::vector<U16> px(800 * 480);
        std::ifstream f(root + "/dev/fb0", std::ios::binary);
        f.seekg((std::streamoff)(OMAPFB_pHostState()->varInfo.yoffset / 480) * 800 * 480 * 2);
        f.read(reinterpret_cast<char*>(px.data()), (std::streamsize)(px.size() * 2));
        return px;
    }
    // Logical coordinates: y counts up from the bottom row.
    static U16 At(const std::vector<U16>& px, int x, int y) { return px[(size_t)(479 - y) * 800 + (size_t)x]; }

    // The plain alarm's banner across the top edge (34 rows for one line):
    // frame and fill in the dialog colours, text inside, the view below.
    static ::testing::AssertionResult BannerShown(const std::vector<U16>& px)
    {
        const int top = 479 - 34;
        const COLOR frame = gCOLOR_pcolColorTable[32], fill = gCOLOR_pcolColorTable[241];
        for (int x : {0, 400, 799})
            if (At(px, x, top) != frame)
                return ::testing::AssertionFailure() << "no banner frame at " << x << "," << top;
        if (At(px, 10, top + 15) != fill || At(px, 790, top + 15) != fill)
            return ::testing::AssertionFailure() << "no banner fill";
        int text = 0;
        for (int y = top + 3; y < top + 33; ++y)
            for (int x = 200; x < 600; ++x)
                text += At(px, x, y) == frame;
        if (text < 30)
            return ::testing::AssertionFailure() << "no text in the banner";
        for (int y = 0; y < top; y += 7)
            for (int x = 0; x < 800; x += 7)
                if (At(px, x, y) != kChartColour)
                    return ::testing::AssertionFailure() << "the view is covered at " << x << "," << y;
        return ::testing::AssertionSuccess();
    }

    // The page compared exactly with golden/<name>.png; TARROW_UPDATE_GOLDEN=1
    // rewrites the reference instead.
    static void ExpectMatchesReference(const std::vector<U16>& px, const std::string& name)
    {
        const std::vector<png_byte> got = Widen(px);
        const std::string path = ReferencePath(name);
        png_image img{};
        img.version = PNG_IMAGE_VERSION;
        if (getenv("TARROW_UPDATE_GOLDEN") != nullptr) {
            img.width = 800;
            img.height = 480;
            img.format = PNG_FORMAT_RGB;
            ASSERT_TRUE(png_image_write_to_file(&img, path.c_str(), 0, got.data(), 0, nullptr)) << path;
            return;
        }
        ASSERT_TRUE(png_image_begin_read_from_file(&img, path.c_str())) << path;
        img.format = PNG_FORMAT_RGB;
        std::vector<png_byte> want(PNG_IMAGE_SIZE(img));
        ASSERT_TRUE(png_image_finish_read(&img, nullptr, want.data(), 0, nullptr));
        ASSERT_EQ(img.width, 800u);
        ASSERT_EQ(img.height, 480u);
        size_t diff = 0;
        for (size_t i = 0; i < want.size(); ++i)
            diff += want[i] != got[i];
        EXPECT_EQ(diff, 0u) << name << ": " << diff << " bytes differ";
    }

    // The side file's lines written since the test began.
    Timeline LoggedSince(U32 from) const
    {
        std::ifstream f(BeeperLog());
        f.seekg((std::streamoff)logStart);
        Timeline out;
        U32 ms = 0, hz = 0;
        while (f >> ms >> hz)
            if (ms >= from)
                out.push_back({ms - from, hz});
        return out;
    }

    int keypad = -1;
    std::string root;
    std::vector<Running> running;
    size_t logStart = 0;
    U32 started = 0;
};

TEST_F(AlarmScenario, SlotSevenThenThirteenOnScreenAndBeeper)
{
    // The unit came up with its start beep.
    EXPECT_EQ(BeeperSince(started), (Timeline{{0, kStartHz}, {50, 0}}));

    // Slot 13 is raised after slot 7 in the same ms: 7 wins the screen and
    // only 7 sounds.
    const U32 raised = Now();
    RaiseAlarm(NAV_OFF_COURSE_ALARM, "Off Course", TONE_GENERAL_ALERT, nullptr, &kRemind7);
    RaiseAlarm(NAV_UI_ALARM, "Anchor Drift", TONE_USE_CUSTOM, &kFirst13, &kRemind13);
    ASSERT_TRUE(Settle());
    const int shownAfter = AdvanceUntil([&] { return BannerShown(Shown()); }, 500);
    ASSERT_GE(shownAfter, 0) << "slot 7's banner never came up";
    Advance(3850 - (U32)shownAfter);
    const std::vector<U16> page7 = Shown();
    EXPECT_TRUE(BannerShown(page7));
    ExpectMatchesReference(page7, "alarm_banner_slot7");

    // The general alert, then a reminder 1000 ms after it ends and again
    // each reminder's length (1000 ms) later.
    const U32 g = kAlertHz, r = kRemind7Hz;
    const Timeline first7 = {{0, g},    {150, 0},  {200, g},  {350, 0},  {400, g},  {550, 0},
                             {1600, r}, {1700, 0}, {2600, r}, {2700, 0}, {3600, r}, {3700, 0}};
    EXPECT_EQ(BeeperSince(raised), first7);

    // ZOOM_IN through the keypad dismisses 7; 13 comes up with its own first
    // tone in the same ms, and 7's reminders stop.
    const U32 pressed = Now();
    Press(DKEY_ZOOM_IN);
    Timeline after = BeeperSince(pressed);
    ASSERT_FALSE(after.empty()) << "nothing sounded after the key";
    // The accepted click may sound first, cut in the same ms by 13's tone.
    if (after.front().hz == kClickHz)
        after.erase(after.begin());
    ASSERT_FALSE(after.empty());
    const U32 dismissed = pressed + after.front().ms;
    EXPECT_LE(after.front().ms, 50u) << "the key is taken at the next scans";
    EXPECT_EQ(talarm::s_state.s32CurrentAlarmMessageBeingDisplayed, (S32)NAV_UI_ALARM);
    Advance(2700 - (Now() - dismissed));
    const U32 f = kFirst13Hz, q = kRemind13Hz;
    Timeline since13 = BeeperSince(dismissed);
    if (!since13.empty() && since13.front() == Edge{0, kClickHz})
        since13.erase(since13.begin());
    EXPECT_EQ(since13, (Timeline{{0, f}, {100, 0}, {300, f}, {400, 0}, {1600, q}, {1650, 0}, {2600, q}, {2650, 0}}));

    const std::vector<U16> page13 = Shown();
    EXPECT_TRUE(BannerShown(page13));
    EXPECT_TRUE(page13 != page7) << "13's own text in the banner";

    // MENU is the alarm's while one stands: it dismisses 13 and opens no menu.
    Press(DKEY_MENU);
    ASSERT_GE(AdvanceUntil([&] { return At(Shown(), 400, 470) == kChartColour; }, 500), 0)
        << "the banner stays after the last alarm went";
    U32 menu = 0;
    H_DATABASE_bFetchU32(FCID_CMNU, &menu, nullptr, nullptr);
    EXPECT_EQ(menu, (U32)NO_MENU);
    EXPECT_EQ(talarm::s_state.s32CurrentAlarmMessageBeingDisplayed, -1);
    const U32 quiet = Now();
    Advance(2000);
    for (const Edge& e : BeeperSince(quiet))
        EXPECT_EQ(e.hz, 0u) << "a tone after the last alarm went at " << e.ms;

    // The side file beside the device holds the same timeline.
    EXPECT_EQ(LoggedSince(started), BeeperSince(started));
}

// The countdown timer set through the menu keys to 0:00:05 and started; the
// once-a-second check counts it down, runs it out into the warning with the
// timer alarm's beep, and takes the warning down on its 31st second.
TEST_F(AlarmScenario, TimerSetThroughTheMenuRunsOutAndItsWarningCloses)
{
    const std::vector<U16> plain = Shown();
    using talarmtimer::State;
    // The menu opens on the Setup tab with the tabs in focus; the Alarms tab
    // is the one before it. Sideways steps wait out the menu's hold-off.
    MenuKey(DKEY_MENU);
    ASSERT_EQ(Item(FCID_CMNU), (S32)MAIN_MENU);
    MenuKey(DKEY_CURSOR_LEFT);  // Alarms
    MenuKey(DKEY_CURSOR_DOWN);  // "Alarm Tone"
    MenuKey(DKEY_CURSOR_DOWN);  // "Timer Setup"
    MenuKey(DKEY_CURSOR_RIGHT); // opens it
    ASSERT_TRUE(T_ALARM_bTimerSetupOpen());
    EXPECT_EQ(Item(FCID_CMNU), (S32)NO_MENU) << "the menu closes under the setup screen";

    MenuKey(DKEY_CURSOR_DOWN); // min
    MenuKey(DKEY_CURSOR_DOWN); // sec
    for (int i = 0; i < 5; ++i)
        MenuKey(DKEY_CURSOR_RIGHT); // one step each, however quick
    MenuKey(DKEY_CURSOR_DOWN); // Start
    EXPECT_EQ(State().u32TimerValue, 5u) << State().u32TimerValueHours << ":" << State().u32TimerValueMinutes << ":"
                                         << State().u32TimerValueSeconds;
    ASSERT_EQ(State().u8TimerHighlightItem, ITEM_SAVE_AND_START);
    ExpectMatchesReference(Shown(), "timer_setup_5s");

    MenuKey(DKEY_CURSOR_RIGHT);
    ASSERT_FALSE(T_ALARM_bTimerSetupOpen());
    ASSERT_TRUE(State().bTimerLaunched);
    EXPECT_EQ(Item(FCID_STAW), 5) << "kept for the next start";
    EXPECT_TRUE(Shown() == plain) << "the setup screen is gone";

    // Checks once a second from the start: 4, 3, 2, 1, 0 left, then run out.
    const U32 start = State().u32StartTimer;
    Advance(start + 1000 - Now());
    std::vector<S32> left;
    for (int k = 1; k <= 5; ++k) {
        T_ALARM_vCheckTimer();
        ASSERT_TRUE(Settle());
        left.push_back(Item(FCID_ITAW));
        Advance(1000);
    }
    EXPECT_EQ(left, (std::vector<S32>{4, 3, 2, 1, 0}));
    ASSERT_FALSE(T_ALARM_bTimerWarningUp());
    const U32 ranOut = Now();
    T_ALARM_vCheckTimer();
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(T_ALARM_bTimerWarningUp());

    // The timer alarm beeps back to back (the alarm alert, 200 ms long) and
    // the warning is drawn over the view.
    Advance(1000);
    EXPECT_EQ(talarm::s_state.s32CurrentAlarmMessageBeingDisplayed, (S32)TIMER_ALARM);
    const U32 a = kAlertHz;
    Timeline beeps;
    for (U32 t = 0; t < 1000; t += 200) {
        beeps.push_back({t, a});
        beeps.push_back({t + 150, 0});
    }
    beeps.push_back({1000, a});
    EXPECT_EQ(BeeperSince(ranOut), beeps);
    const std::vector<U16> warning = Shown();
    EXPECT_NE(At(warning, 400, 240), kChartColour) << "no warning in the middle of the screen";
    EXPECT_EQ(At(warning, 5, 5), kChartColour);

    // Still up on its 30th second, gone on its 31st.
    for (int k = 1; k < 30; ++k) {
        T_ALARM_vCheckTimer();
        Advance(1000);
    }
    T_ALARM_vCheckTimer(); // 30 s
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(T_ALARM_bTimerWarningUp());
    EXPECT_EQ(Now() - ranOut, 30000u);
    Advance(1000);
    const U32 closed = Now();
    T_ALARM_vCheckTimer(); // 31 s
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(T_ALARM_bTimerWarningUp());
    EXPECT_EQ(Item(FCID_ITAW), 5) << "the duration again";
    ASSERT_GE(AdvanceUntil([&] { return Shown() == plain; }, 500), 0) << "the warning stays on the screen";
    EXPECT_EQ(talarm::s_state.s32CurrentAlarmMessageBeingDisplayed, -1);
    // The beep sounding when the warning went finishes; none follows.
    Advance(1000);
    EXPECT_EQ(BeeperSince(closed), (Timeline{{0, a}, {150, 0}}));
}

} // namespace
