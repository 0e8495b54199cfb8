// The countdown timer: key scripts on its setup screen, the countdown and
// "ITAW", the wrap of the millisecond clock, the warning and its time-out,
// the stored duration's clamp, and the screen's place on the page.
#include <atomic>
#include <thread>

#include "core/u_lang_texts.h"
#include "graphics/g_color.h"
#include "timer_support.h"

using namespace timertest;

namespace {

// Short names for the commands that the expected message lists compare against.
constexpr U32 kSet = CMD_ID_SET_ALARM, kClearAlarm = CMD_ID_CLEAR_ALARM;
constexpr U32 kRegLayer = CMD_ID_REGISTER_LAYER, kUnregLayer = CMD_ID_UNREGISTER_LAYER;
constexpr U32 kRegKeys = CMD_ID_REGISTER_FOR_KEYS, kUnregKeys = CMD_ID_UNREGISTER_FOR_KEYS;
constexpr U32 kAddItem = CMD_ID_REGISTER_MENU_ITEM, kRemoveItem = CMD_ID_UNREGISTER_MENU_ITEM;

// Turns a pointer into the S64 form that Drain stores in a Sent.
S64 P(const void* p) { return (S64)(intptr_t)p; }


// Starting swaps the menu items: "Start Timer" is removed, and "Stop Timer", bound to the clear
// function, takes the same priority.
const std::vector<Sent> kStopItemShown = {{kRemoveItem, P(&Start_Timer), 0, 0},
                                          {kAddItem, P(&Stop_Timer), P((void*)T_ALARM_vClearTimer),
                                           MENU_ALARM_TIMER_START}};
// Clearing or running out performs the reverse swap.
const std::vector<Sent> kStartItemShown = {{kRemoveItem, P(&Stop_Timer), 0, 0},
                                           {kAddItem, P(&Start_Timer), P((void*)T_ALARM_vStartTimer),
                                            MENU_ALARM_TIMER_START}};

TEST_F(TimerTest, MenuItemsAreRegisteredUnderAlarms)
{
    T_ALARM_vRegisterTimerMenus();
    EXPECT_EQ(Drain(kMenu),
              (std::vector<Sent>{
                  {kAddItem, P(&Timer_Setup), P((void*)T_ALARM_vInitTimer), MENU_ALARM_TIMER_SETUP},
                  {kAddItem, P(&Start_Timer), P((void*)T_ALARM_vStartTimer), MENU_ALARM_TIMER_START}}));
}

// 3723 s is 1 h 2 min 3 s. Opening the screen clicks, closes the menus, registers the layer, and
// asks for keys twice: the 0x3EE mask on key down, and the cursor on every change so that releases
// are seen. The value in force is also kept as the old value.
TEST_F(TimerTest, OpeningTheSetupScreenTakesTheKeysAndClosesTheMenus)
{
    SetStaw(3723);
    T_ALARM_vLoadTimer();
    T_ALARM_vInitTimer();
    EXPECT_EQ(TakeClick(), GOOD);
    EXPECT_EQ(Drain(kMenu), (std::vector<Sent>{{CMD_ID_CLEAR_MENU, 0, 0, 0}}));
    EXPECT_EQ(Drain(kView), (std::vector<Sent>{{kRegLayer, ALARM_TIMER_LAYER, USED_BY_ALL,
                                                P((void*)T_ALARM_vDrawTimer)}}));
    EXPECT_EQ(Drain(kKeys), (std::vector<Sent>{{kRegKeys, 0x3EE, KEY_DOWN, CURSOR_8},
                                               {kRegKeys, KEY_CURSOR, KEY_CHANGE, CURSOR_8}}));
    EXPECT_TRUE(T_ALARM_bTimerSetupOpen());
    EXPECT_EQ(S().u8TimerHighlightItem, ITEM_HOURS);
    EXPECT_EQ(S().u32TimerValueOld, 3723u);
    EXPECT_EQ(S().u32TimerValueHours, 1u);
    EXPECT_EQ(S().u32TimerValueMinutes, 2u);
    EXPECT_EQ(S().u32TimerValueSeconds, 3u);
}

// With neither the screen nor the warning up, no key is taken and nothing clicks.
TEST_F(TimerTest, KeysAreLeftAloneWhileNothingIsUp)
{
    EXPECT_FALSE(Key(KEY_EXIT));
    EXPECT_FALSE(Key(KEY_CURSOR, CURSOR_EAST));
    EXPECT_EQ(TakeClick(), NONE);
}

// A key script on the setup screen: each step's click and what follows.
struct Step {
    // The key pressed in this step.
    U32 key;
    // The cursor direction sent with the key, or CURSOR_ILLEGAL for keys that are not the cursor.
    CURSOR_POSITION cursor;
    // The click expected right after the key.
    Click click;
    U32 duration;    // seconds afterwards
    bool open;       // setup screen open afterwards
    bool question;   // "Save Changes?" up afterwards
};
// The scripts are parameters, so each one runs on a freshly set up fixture.
struct Script {
    const char* name;
    U32 stored; // "STAW" when the screen opens
    std::vector<Step> steps;
    S64 stawAfter; // -1: not written by the script
    // Whether a countdown has been started when the script ends.
    bool launched;
};

// E is the cursor key and E_ is the east direction; X is Exit.
constexpr U32 E = KEY_CURSOR, X = KEY_EXIT;
constexpr CURSOR_POSITION N_ = CURSOR_NORTH, S_ = CURSOR_SOUTH, E_ = CURSOR_EAST, W_ = CURSOR_WEST,
                          NE = CURSOR_NORTH_EAST, NONE_ = CURSOR_ILLEGAL;

class KeyScript : public TimerTest, public ::testing::WithParamInterface<Script> {};

// Each script opens the screen on its stored duration, then throws away the opening click and
// messages, so a step sees only what its own key caused.
TEST_P(KeyScript, Runs)
{
    const Script& sc = GetParam();
    SetStaw(sc.stored);
    T_ALARM_vLoadTimer();
    T_ALARM_vInitTimer();
    TakeClick();
    DrainAll();
    int i = 0;
    for (const Step& st : sc.steps) {
        SCOPED_TRACE(::testing::Message() << "step " << i++);
        // While the screen is open, every key is taken, including refused ones.
        EXPECT_TRUE(Key(st.key, st.cursor));
        EXPECT_EQ(TakeClick(), st.click);
        EXPECT_EQ(S().u32TimerValue, st.duration);
        // After every step the total must equal hours × 3600 + minutes × 60 + seconds.
        EXPECT_EQ(S().u32TimerValue,
                  S().u32TimerValueHours * 3600 + S().u32TimerValueMinutes * 60 + S().u32TimerValueSeconds);
        EXPECT_EQ(T_ALARM_bTimerSetupOpen(), (BOOLEAN)st.open);
        EXPECT_EQ(S().bExitWarning, (BOOLEAN)st.question);
    }
    U32 staw = 0;
    H_DATABASE_bFetchValidU32(FCID_STAW, &staw);
    // A stawAfter of -1 means STAW must still hold the value the script started with.
    EXPECT_EQ((S64)staw, sc.stawAfter < 0 ? (S64)sc.stored : sc.stawAfter);
    EXPECT_EQ(S().bTimerLaunched, (BOOLEAN)sc.launched);
    // Once the screen has closed, the last view message and the last key message must give the
    // layer and the keys back.
    if (!T_ALARM_bTimerSetupOpen()) {
        // Closed: the layer and every key but POWER given back.
        std::vector<Sent> v = Drain(kView);
        ASSERT_FALSE(v.empty());
        EXPECT_EQ(v.back(), (Sent{kUnregLayer, ALARM_TIMER_LAYER, 0, 0}));
        std::vector<Sent> k = Drain(kKeys);
        ASSERT_FALSE(k.empty());
        EXPECT_EQ(k.back(), (Sent{kUnregKeys, 0x3FE, 0, 0}));
    }
}

// The scripts show the row order: hours, minutes, seconds, "Start", then a last row. In
// EditAndSave, East on that last row saves 121 s and closes without starting. North on the top
// row, South on the last row, diagonals and other keys are all refused.
INSTANTIATE_TEST_SUITE_P(
    SetupScreen, KeyScript,
    ::testing::Values(
        Script{"EditAndSave",
               0,
               {{E, E_, GOOD, 3600, true, false},
                {E, W_, GOOD, 0, true, false},
                {E, W_, BAD, 0, true, false},
                {E, N_, BAD, 0, true, false},
                {E, S_, GOOD, 0, true, false},
                {E, E_, GOOD, 60, true, false},
                {E, E_, GOOD, 120, true, false},
                {E, S_, GOOD, 120, true, false},
                {E, E_, GOOD, 121, true, false},
                {E, S_, GOOD, 121, true, false},
                {E, W_, BAD, 121, true, false},
                {E, S_, GOOD, 121, true, false},
                {E, S_, BAD, 121, true, false},
                {E, W_, BAD, 121, true, false},
                {E, NE, BAD, 121, true, false},
                {KEY_ZOOM_IN, NONE_, BAD, 121, true, false},
                {E, E_, GOOD, 121, false, false}},
               121,
               false},
        Script{"TopValuesRefuseToGrow",
               23 * 3600 + 59 * 60 + 59,
               {{E, E_, BAD, 86399, true, false},
                {E, S_, GOOD, 86399, true, false},
                {E, E_, BAD, 86399, true, false},
                {E, S_, GOOD, 86399, true, false},
                {E, E_, BAD, 86399, true, false},
                {X, NONE_, GOOD, 86399, false, false}},
               -1,
               false},
        Script{"ExitAfterAChangeAsksAndNoRestores",
               90,
               {{E, S_, GOOD, 90, true, false},
                {E, E_, GOOD, 150, true, false},
                {X, NONE_, GOOD, 150, true, true},
                {X, NONE_, BAD, 150, true, true},
                {E, N_, BAD, 150, true, true},
                {KEY_MENU, NONE_, BAD, 150, true, true},
                {E, W_, GOOD, 90, false, false}},
               -1,
               false},
        Script{"ExitAfterAChangeAsksAndYesSaves",
               90,
               {{E, S_, GOOD, 90, true, false},
                {E, W_, GOOD, 30, true, false},
                {X, NONE_, GOOD, 30, true, true},
                {E, E_, GOOD, 30, false, false}},
               30,
               false},
        Script{"StartRowStartsAndStores",
               4,
               {{E, S_, GOOD, 4, true, false},
                {E, S_, GOOD, 4, true, false},
                {E, E_, GOOD, 5, true, false},
                {E, S_, GOOD, 5, true, false},
                {E, E_, GOOD, 5, false, false}},
               5,
               true},
        Script{"StartRowWithNothingSetIsRefused",
               0,
               {{E, S_, GOOD, 0, true, false},
                {E, S_, GOOD, 0, true, false},
                {E, S_, GOOD, 0, true, false},
                {E, E_, BAD, 0, true, false},
                {E, W_, BAD, 0, true, false}},
               -1,
               false}),
    [](const ::testing::TestParamInfo<Script>& i) { return std::string(i.param.name); });

// Three moves South reach the "Start" row, and East there swaps the menu items just as a start
// from the menu does.
TEST_F(TimerTest, StartFromTheSetupScreenSwapsTheMenuItem)
{
    SetStaw(5);
    T_ALARM_vLoadTimer();
    T_ALARM_vInitTimer();
    Key(KEY_CURSOR, CURSOR_SOUTH);
    Key(KEY_CURSOR, CURSOR_SOUTH);
    Key(KEY_CURSOR, CURSOR_SOUTH);
    Drain(kMenu);
    Key(KEY_CURSOR, CURSOR_EAST);
    EXPECT_EQ(Drain(kMenu), kStopItemShown);
}

// Holding the cursor: one step on the press, none at the first three
// redraws, one at the fourth, then steps / 5 + 1 per redraw, clamped.
TEST_F(TimerTest, HeldCursorSpeedsUpAndStopsAtTheEnd)
{
    // A full-screen page serves as the target for the redraws that drive the held-cursor repeat.
    BITMAP* page = G_BUFFERS_pCreateFullScreenBitmap();
    T_ALARM_vLoadTimer();
    T_ALARM_vInitTimer();
    Key(KEY_CURSOR, CURSOR_SOUTH);
    Key(KEY_CURSOR, CURSOR_EAST);
    EXPECT_EQ(S().u32TimerValueMinutes, 1u);
    // After the press gives 1, the first three redraws hold, the fourth adds 1, and then each
    // redraw adds 2 five times, 3 five times and 4 five times (52 and 57 are the first two +5
    // steps). 57 + 5 = 62 is then clamped to the top value of 59.
    const U32 expect[] = {1,  1,  1,  2,  4,  6,  8,  10, 12, 15, 18, 21,
                          24, 27, 31, 35, 39, 43, 47, 52, 57, 59, 59};
    for (size_t i = 0; i < sizeof expect / sizeof expect[0]; i++) {
        T_ALARM_vDrawTimer(page, nullptr);
        EXPECT_EQ(S().u32TimerValueMinutes, expect[i]) << "redraw " << i + 1;
    }
    EXPECT_EQ(S().u32TimerValue, 59u * 60);
    EXPECT_EQ(TakeClick(), GOOD) << "the press alone clicks";
    // Releasing the key clicks nothing, and the next redraw sets the step count back to 0.
    Key(KEY_CURSOR, CURSOR_UP, KEY_UP);
    EXPECT_EQ(TakeClick(), NONE);
    T_ALARM_vDrawTimer(page, nullptr);
    EXPECT_EQ(S().u8Steps, 0);
    // West, held on the hours, down to 0; nothing moves on the "Start" row.
    Key(KEY_CURSOR, CURSOR_NORTH);
    // The hours are set directly to 3 so that West held from there must stop at 0 and go no lower.
    S().u32TimerValueHours = 3;
    Key(KEY_CURSOR, CURSOR_WEST);
    for (int i = 0; i < 6; i++)
        T_ALARM_vDrawTimer(page, nullptr);
    EXPECT_EQ(S().u32TimerValueHours, 0u);
    Key(KEY_CURSOR, CURSOR_UP, KEY_UP);
    for (int i = 0; i < 3; i++)
        Key(KEY_CURSOR, CURSOR_SOUTH);
    TakeClick();
    // West on the "Start" row is refused, and redraws while it is held change nothing.
    Key(KEY_CURSOR, CURSOR_WEST);
    EXPECT_EQ(TakeClick(), BAD);
    const U32 before = S().u32TimerValue;
    for (int i = 0; i < 8; i++)
        T_ALARM_vDrawTimer(page, nullptr);
    EXPECT_EQ(S().u32TimerValue, before);
    G_BUFFERS_vFreeFullScreenBitmap(page);
}

// Quick taps, each drawn once while held and with no redraw between a
// release and the next press: one step each.
TEST_F(TimerTest, QuickTapsStepOnceEach)
{
    // Each tap's single redraw is one of the three redraws that do not step, so only the press
    // itself adds one minute each time.
    BITMAP* page = G_BUFFERS_pCreateFullScreenBitmap();
    T_ALARM_vLoadTimer();
    T_ALARM_vInitTimer();
    Key(KEY_CURSOR, CURSOR_SOUTH);
    for (int i = 0; i < 6; i++) {
        Key(KEY_CURSOR, CURSOR_EAST);
        T_ALARM_vDrawTimer(page, nullptr);
        Key(KEY_CURSOR, CURSOR_UP, KEY_UP);
    }
    EXPECT_EQ(S().u32TimerValueMinutes, 6u);
    G_BUFFERS_vFreeFullScreenBitmap(page);
}

// A start with a duration of 0 clicks BAD. It starts nothing and swaps no menu item, so no warning
// or alarm follows.
TEST_F(TimerTest, StartWithNothingSetIsRefused)
{
    T_ALARM_vStartTimer();
    EXPECT_EQ(TakeClick(), BAD);
    EXPECT_FALSE(S().bTimerLaunched);
    EXPECT_TRUE(Drain(kMenu).empty());
    Seconds(3);
    EXPECT_FALSE(T_ALARM_bTimerWarningUp());
    EXPECT_TRUE(Drain(kAlarm).empty());
}

// An hour: "ITAW" counts down once a second; at the end the warning and the
// timer alarm; unanswered, the warning goes on the 31st second and "ITAW"
// shows the hour again.
TEST_F(TimerTest, CountdownRunsOutRaisesTheAlarmAndTheWarningTimesOut)
{
    // One hour: the first check shows 3599, ITAW reaches 0 at 3600 s, and the warning comes only
    // at the check one second later.
    SetStaw(3600);
    T_ALARM_vLoadTimer();
    T_ALARM_vStartTimer();
    EXPECT_EQ(TakeClick(), GOOD);
    EXPECT_EQ(Drain(kMenu), kStopItemShown);
    for (S32 left = 3599; left >= 3590; left--) {
        Seconds(1);
        EXPECT_EQ(Itaw(), left);
    }
    Seconds(3589);
    EXPECT_EQ(Itaw(), 1);
    Seconds(1);
    EXPECT_EQ(Itaw(), 0);
    EXPECT_FALSE(T_ALARM_bTimerWarningUp()) << "not yet past the end";
    Seconds(1);
    EXPECT_TRUE(T_ALARM_bTimerWarningUp());
    EXPECT_FALSE(S().bTimerLaunched);
    // The alarm is set with priority 31 and tone 9 for both the initial and the reminder tone.
    EXPECT_EQ(Drain(kAlarm), (std::vector<Sent>{{kSet, 31, 9, 9}}));
    EXPECT_EQ(Drain(kView), (std::vector<Sent>{{kRegLayer, ALARM_TIMER_WARNING_LAYER, USED_BY_ALL,
                                                P((void*)T_ALARM_vDrawTimerWarning)}}));
    EXPECT_EQ(Drain(kKeys), (std::vector<Sent>{{kRegKeys, 0x3FE, KEY_DOWN, CURSOR_8}}));
    // The unanswered warning stays up through 30 more checks and closes on the 31st.
    Seconds(30);
    EXPECT_TRUE(T_ALARM_bTimerWarningUp()) << "still up on the 30th second";
    EXPECT_TRUE(Drain(kAlarm).empty());
    Seconds(1);
    EXPECT_FALSE(T_ALARM_bTimerWarningUp());
    EXPECT_EQ(TakeClick(), NONE) << "closing by itself makes no click";
    // When the warning closes on its own, the full duration shows again, the alarm is cleared, the
    // layer and keys are given back, and the start item returns.
    EXPECT_EQ(Itaw(), 3600);
    EXPECT_EQ(Drain(kAlarm), (std::vector<Sent>{{kClearAlarm, 31, 0, 0}}));
    EXPECT_EQ(Drain(kView), (std::vector<Sent>{{kUnregLayer, ALARM_TIMER_WARNING_LAYER, 0, 0}}));
    EXPECT_EQ(Drain(kKeys), (std::vector<Sent>{{kUnregKeys, 0x3FE, 0, 0}}));
    EXPECT_EQ(Drain(kMenu), kStartItemShown);
    EXPECT_EQ(S().u8ConfirmTimer, 0);
    // Forty further seconds raise nothing, so a countdown that has run out does not start again by
    // itself.
    Seconds(40);
    EXPECT_TRUE(Drain(kAlarm).empty());
}

// Started 2.5 s before the millisecond clock wraps: the end lies beyond it.
TEST_F(TimerTest, EndBeyondTheClockWrapRunsOutOnTime)
{
    // The start is 4294964796 ms. Adding 5000 wraps the end to 2500, which is why the end is below
    // the start.
    ClockTo(0xFFFFFFFFu - 2499);
    SetStaw(5);
    T_ALARM_vLoadTimer();
    T_ALARM_vStartTimer();
    ASSERT_LT(S().u32ExceedTimer, S().u32StartTimer);
    for (S32 left = 4; left >= 0; left--) {
        Seconds(1);
        EXPECT_EQ(Itaw(), left);
        EXPECT_FALSE(T_ALARM_bTimerWarningUp()) << left;
    }
    Seconds(1);
    EXPECT_TRUE(T_ALARM_bTimerWarningUp());
    EXPECT_EQ(Drain(kAlarm), (std::vector<Sent>{{kSet, 31, 9, 9}}));
}

// An end before the wrap, with the clock past the wrap (a check missed for
// longer than the rest of the clock's lap): run out too.
TEST_F(TimerTest, ClockPastTheWrapBeforeTheEndCountsAsRunOut)
{
    // The start is 4294947295 ms and the end 4294957295 ms, with no wrap. Advancing 25000 ms
    // brings the clock to 4999, which is below both, yet the countdown still counts as run out.
    ClockTo(0xFFFFFFFFu - 20000);
    SetStaw(10);
    T_ALARM_vLoadTimer();
    T_ALARM_vStartTimer();
    L_CLOCK_Advance(25000); // now past the wrap, "before" the start
    T_ALARM_vCheckTimer();
    EXPECT_TRUE(T_ALARM_bTimerWarningUp());
}

// One answer to the warning: the key, its click, and what must hold afterwards.
struct WarningCase {
    const char* name;
    U32 key;
    CURSOR_POSITION cursor;
    Click click;
    bool warningAfter;
    bool launchedAfter;
    bool alarmCleared;
};

class WarningKeys : public TimerTest, public ::testing::WithParamInterface<WarningCase> {};

// Each case answers a warning raised by a 2 s countdown. A repeat restarts from the current clock
// with the same duration, so ITAW shows 1 a second later.
TEST_P(WarningKeys, Answer)
{
    const WarningCase& w = GetParam();
    SetStaw(2);
    T_ALARM_vLoadTimer();
    T_ALARM_vStartTimer();
    Seconds(3);
    ASSERT_TRUE(T_ALARM_bTimerWarningUp());
    TakeClick();
    DrainAll();
    // Every key is taken while the warning is up. Exit clicks nothing, and the refused keys click
    // BAD and leave the warning up.
    EXPECT_TRUE(Key(w.key, w.cursor));
    EXPECT_EQ(TakeClick(), w.click);
    EXPECT_EQ(T_ALARM_bTimerWarningUp(), (BOOLEAN)w.warningAfter);
    EXPECT_EQ(S().bTimerLaunched, (BOOLEAN)w.launchedAfter);
    std::vector<Sent> a = Drain(kAlarm);
    const std::vector<Sent> cleared = {{kClearAlarm, 31, 0, 0}};
    EXPECT_EQ(a, w.alarmCleared ? cleared : std::vector<Sent>());
    if (w.launchedAfter) {
        EXPECT_EQ(S().u32StartTimer, H_TICK_u32ReadFreeRunningTimerInMilliSeconds());
        Seconds(1);
        EXPECT_EQ(Itaw(), 1) << "the same duration again";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Warning, WarningKeys,
    ::testing::Values(WarningCase{"ExitDoesNothing", KEY_EXIT, CURSOR_ILLEGAL, NONE, true, false, false},
                      WarningCase{"NorthRefused", KEY_CURSOR, CURSOR_NORTH, BAD, true, false, false},
                      WarningCase{"SouthRefused", KEY_CURSOR, CURSOR_SOUTH, BAD, true, false, false},
                      WarningCase{"DiagonalRefused", KEY_CURSOR, CURSOR_SOUTH_EAST, BAD, true, false, false},
                      WarningCase{"ZoomRefused", KEY_ZOOM_OUT, CURSOR_ILLEGAL, BAD, true, false, false},
                      WarningCase{"EastRepeats", KEY_CURSOR, CURSOR_EAST, GOOD, false, true, true},
                      WarningCase{"WestClears", KEY_CURSOR, CURSOR_WEST, GOOD, false, false, true}),
    [](const ::testing::TestParamInfo<WarningCase>& i) { return std::string(i.param.name); });

TEST_F(TimerTest, ClearGivesTheStartItemBackAndShowsTheDuration)
{
    SetStaw(2);
    T_ALARM_vLoadTimer();
    T_ALARM_vStartTimer();
    Seconds(3);
    DrainAll();
    Key(KEY_CURSOR, CURSOR_WEST);
    EXPECT_EQ(Drain(kMenu), kStartItemShown);
    EXPECT_EQ(Itaw(), 2);
}

// With the duration forced to 0, East is refused, yet the warning still closes and nothing is
// launched.
TEST_F(TimerTest, RepeatWithNothingSetIsRefused)
{
    SetStaw(2);
    T_ALARM_vLoadTimer();
    T_ALARM_vStartTimer();
    Seconds(3);
    TakeClick();
    S().u32TimerValue = 0;
    Key(KEY_CURSOR, CURSOR_EAST);
    EXPECT_EQ(TakeClick(), BAD);
    EXPECT_FALSE(T_ALARM_bTimerWarningUp());
    EXPECT_FALSE(S().bTimerLaunched);
}

// The warning over an open setup screen takes its keys; answered, the screen
// gets them back instead of being left without any.
TEST_F(TimerTest, SetupScreenUnderTheWarningGetsItsKeysBack)
{
    // The setup screen is opened under a running countdown, and the warning rises over it.
    SetStaw(2);
    T_ALARM_vLoadTimer();
    T_ALARM_vStartTimer();
    T_ALARM_vInitTimer();
    Seconds(3);
    ASSERT_TRUE(T_ALARM_bTimerWarningUp());
    DrainAll();
    Key(KEY_CURSOR, CURSOR_WEST);
    EXPECT_TRUE(T_ALARM_bTimerSetupOpen());
    EXPECT_EQ(S().u32TimerValue, 2u) << "the key went to the warning, not the hours";
    // The warning gives up its 0x3FE keys, and the screen's two registrations are made again in
    // their original order.
    EXPECT_EQ(Drain(kKeys), (std::vector<Sent>{{kUnregKeys, 0x3FE, 0, 0},
                                               {kRegKeys, 0x3EE, KEY_DOWN, CURSOR_8},
                                               {kRegKeys, KEY_CURSOR, KEY_CHANGE, CURSOR_8}}));
}

TEST_F(TimerTest, NoAlarmMailboxStillShowsTheWarning)
{
    // The alarm mailbox entry is deleted after the start, so only the send of the alarm has
    // nowhere to go.
    SetStaw(1);
    T_ALARM_vLoadTimer();
    T_ALARM_vStartTimer();
    H_DATABASE_vDeleteEntry(FCID_TALR);
    Seconds(2);
    EXPECT_TRUE(T_ALARM_bTimerWarningUp());
    EXPECT_TRUE(Drain(kAlarm).empty());
}

// "STAW" is a setting anyone can write: clamped to 23:59:59 when loaded, so
// the hours fit the screen and the end time cannot overflow.
TEST_F(TimerTest, StoredDurationIsClampedWhenLoaded)
{
    struct Case {
        bool present;
        U32 stored, loaded, h, m, s;
    };
    // 4294968 s × 1000 is 4294968000, more than a U32 holds, so an end computed from it would
    // wrap. Clamping to 86399 keeps it in range. A missing STAW loads 0.
    const Case cases[] = {
        {false, 0, 0, 0, 0, 0},          {true, 0, 0, 0, 0, 0},
        {true, 3661, 3661, 1, 1, 1},     {true, 86399, 86399, 23, 59, 59},
        {true, 86400, 86399, 23, 59, 59}, {true, 4294968, 86399, 23, 59, 59},
        {true, 0xFFFFFFFFu, 86399, 23, 59, 59},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Each case starts from reset state, with STAW either absent or freshly written.
        talarmtimer::ResetState();
        H_DATABASE_vDeleteEntry(FCID_STAW);
        if (c.present)
            SetStaw(c.stored);
        T_ALARM_vLoadTimer();
        EXPECT_EQ(S().u32TimerValue, c.loaded);
        EXPECT_EQ(S().u32TimerValueHours, c.h);
        EXPECT_EQ(S().u32TimerValueMinutes, c.m);
        EXPECT_EQ(S().u32TimerValueSeconds, c.s);
        // A loaded 0 would only be refused, so those cases skip the countdown check.
        if (c.loaded == 0)
            continue;
        T_ALARM_vStartTimer();
        // The end lies exactly the loaded duration after the start, in milliseconds.
        EXPECT_EQ(S().u32ExceedTimer - S().u32StartTimer, c.loaded * 1000);
        Seconds(1);
        EXPECT_EQ(Itaw(), (S32)c.loaded - 1);
        T_ALARM_vClearTimer();
    }
}

// A reset during the warning stores 0 in STAW and zeroes the value, yet leaves ITAW at the 2 s it
// last showed. It also clears the alarm and returns the start item.
TEST_F(TimerTest, ResetStopsEverythingAndStoresZero)
{
    SetStaw(2);
    T_ALARM_vLoadTimer();
    T_ALARM_vStartTimer();
    Seconds(3);
    DrainAll();
    T_ALARM_vResetTimer();
    EXPECT_EQ(Staw(), 0u);
    EXPECT_EQ(Itaw(), 2) << "the duration held before the reset";
    EXPECT_FALSE(T_ALARM_bTimerWarningUp());
    EXPECT_EQ(S().u32TimerValue, 0u);
    EXPECT_EQ(Drain(kAlarm), (std::vector<Sent>{{kClearAlarm, 31, 0, 0}}));
    EXPECT_EQ(Drain(kMenu), kStartItemShown);
}

// Menu task starting and stopping while the tick checks: a countdown seen
// running always has its own start and end, never the last run's (long past).
TEST_F(TimerTest, CheckNeverSeesAHalfStartedCountdown)
{
    // An hour's countdown is started, allowed to pass its end by an hour, then cleared, so the
    // stored start and end are long past when the race begins.
    SetStaw(3600);
    T_ALARM_vLoadTimer();
    T_ALARM_vStartTimer();
    L_CLOCK_Advance(2 * 3600 * 1000);
    T_ALARM_vClearTimer();
    Publish(FALSE); // nothing to send while the two race
    std::atomic<bool> done{false};
    // The second thread starts and clears the timer repeatedly while the main thread keeps
    // checking. Any check that paired a running flag with the old end would raise the warning at
    // once.
    std::thread menu([&] {
        for (int i = 0; i < 20000; i++) {
            T_ALARM_vStartTimer();
            T_ALARM_vClearTimer();
        }
        done = true;
    });
    int checks = 0;
    while (!done) {
        T_ALARM_vCheckTimer();
        ASSERT_FALSE(T_ALARM_bTimerWarningUp()) << "run out after " << checks << " checks";
        checks++;
    }
    menu.join();
}

// ---- drawing ----

class TimerDraw : public TimerTest {
protected:
    // The full-screen page that every draw in this fixture writes to.
    BITMAP* page = nullptr;
    // The colour table as it was before the test, restored in the teardown.
    COLOR saved[256];
    void SetUp() override
    {
        TimerTest::SetUp();
        page = G_BUFFERS_pCreateFullScreenBitmap();
        COLOR_vFetchColorTableSection(0, 256, saved);
        // Distinct colours for the entries the screen uses.
        for (U32 i : {32u, 35u, 236u, 237u, 238u, 239u, 241u})
            gCOLOR_pcolColorTable[i] = (COLOR)(0x0841 * (i % 31) + 3);
        // 0x1234 marks untouched pixels, so any pixel still holding it was not drawn.
        Fill(0x1234);
    }
    void TearDown() override
    {
        COLOR_vSetColorTableSection(0, 256, saved);
        G_BUFFERS_vFreeFullScreenBitmap(page);
        TimerTest::TearDown();
    }
    void Fill(COLOR c)
    {
        for (S32 y = 0; y < SCREEN_HEIGHT; y++)
            for (S32 x = 0; x < SCREEN_WIDTH; x++)
                *G_BITMAP_pcolLogical(page, x, y) = c;
    }
    COLOR At(S32 x, S32 y) const { return *G_BITMAP_pcolLogical(page, x, y); }
    static COLOR Entry(U32 i) { return gCOLOR_pcolColorTable[i]; }

    // The box's frame, fill, title bar and the focus frame on the hours row,
    // with nothing drawn outside it.
    void ExpectBoxAt(S32 x0)
    {
        // The box spans x0 to x0 + 409 and rows 170 to 479. The last three checks look one pixel
        // beyond the left, right and bottom edges for the background.
        EXPECT_EQ(At(x0, 170), Entry(32));
        EXPECT_EQ(At(x0 + 409, 479), Entry(32));
        EXPECT_EQ(At(x0 + 409, 300), Entry(32));
        EXPECT_EQ(At(x0 + 200, 458), Entry(238));
        EXPECT_EQ(At(x0 + 1, 386), Entry(241)) << "focus frame on the hours row";
        EXPECT_EQ(At(x0 + 3, 388), Entry(241));
        EXPECT_EQ(At(x0 + 4, 389), Entry(237));
        EXPECT_EQ(At(x0 + 5, 200), Entry(237));
        EXPECT_EQ(At(x0 + 11, 332), Entry(236)) << "line under the minutes row";
        EXPECT_EQ(At(x0 + 10, 224), Entry(236)) << "the \"Start\" row's line starts 1 px further left";
        EXPECT_EQ(At(x0 + 10, 278), Entry(237));
        EXPECT_EQ(At(x0 - 1, 300), (COLOR)0x1234);
        EXPECT_EQ(At(x0 + 410, 300), (COLOR)0x1234);
        EXPECT_EQ(At(x0 + 200, 169), (COLOR)0x1234);
    }
};

// With no column, 195 is half of the 390 pixels left for x0.
TEST_F(TimerDraw, SetupBoxIsCentredRightOfTheDataBoxColumn)
{
    T_ALARM_vInitTimer();
    T_ALARM_vDrawTimer(page, nullptr);
    ExpectBoxAt(195); // no column: centred on the page
    Fill(0x1234);
    // "Boxes" on the chart with box 1 naming a published descriptor: the
    // column takes 160 pixels.
    H_DATABASE_bUpdateEverythingU32(FCID_SDBO, DATA_BOXES_ON, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingS32(FCID_CVEW, 23, P_NORMAL, D_SIGNED32, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingU32(FCID_BHDG, FCID_IHDG, P_NORMAL, D_FCID, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingU32(FCID_SIS1, FCID_BHDG, P_NORMAL, D_FCID, nullptr, DB_NEVER_EXPIRES);
    T_ALARM_vDrawTimer(page, nullptr);
    ExpectBoxAt(275); // 160 + (390 - 160) / 2
}

TEST_F(TimerDraw, FocusedValueIsCentredWithArrowsAndOthersRightAligned)
{
    SetStaw(3600 + 59 * 60); // 1:59:00
    T_ALARM_vLoadTimer();
    T_ALARM_vInitTimer();
    T_ALARM_vDrawTimer(page, nullptr);
    const S32 x0 = 195;
    // Reports whether any pixel in the given rectangle, with both ends included, has colour c.
    auto inked = [&](S32 l, S32 r, S32 b, S32 t, COLOR c) {
        for (S32 y = b; y <= t; y++)
            for (S32 x = l; x <= r; x++)
                if (At(x, y) == c)
                    return true;
        return false;
    };
    // Hours focused: "1" in entry 35 around the middle, both arrows beside it.
    EXPECT_TRUE(inked(x0 + 195, x0 + 215, 396, 420, Entry(35)));
    // The focused value's colour does not reach the right-hand side of its row.
    EXPECT_FALSE(inked(x0 + 300, x0 + 405, 388, 430, Entry(35)));
    // Minutes at 59: right-aligned at x0 + 399 in entry 241.
    EXPECT_TRUE(inked(x0 + 380, x0 + 399, 340, 360, Entry(241)));
    EXPECT_FALSE(inked(x0 + 400, x0 + 405, 340, 360, Entry(241)));
    // Focus on the minutes: now centred, and at 59 no right arrow.
    Key(KEY_CURSOR, CURSOR_SOUTH);
    Fill(0x1234);
    T_ALARM_vDrawTimer(page, nullptr);
    EXPECT_TRUE(inked(x0 + 190, x0 + 220, 342, 366, Entry(35)));
    EXPECT_FALSE(inked(x0 + 380, x0 + 405, 340, 360, Entry(241)));
}

// With neither the setup screen nor the warning open, both draw functions leave the page
// untouched.
TEST_F(TimerDraw, NothingIsDrawnOnceClosed)
{
    T_ALARM_vDrawTimer(page, nullptr);
    T_ALARM_vDrawTimerWarning(page, nullptr);
    EXPECT_EQ(At(400, 300), (COLOR)0x1234);
    EXPECT_EQ(At(195, 170), (COLOR)0x1234);
}

} // namespace
