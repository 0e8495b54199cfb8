// The alarm task: slots and what is shown, first tones and reminders on the
// manual clock, keys, refusals, clear-all, shutdown, defaults and the banner.
#include <gtest/gtest.h>

#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "alarm_support.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/h_sysstate.h"
#include "core/u_lang_texts.h"
#include "core/u_language.h"
#include "core/u_wstring.h"
#include "graphics/g_bitmap.h"
#include "graphics/g_buffers.h"
#include "graphics/g_color.h"
#include "graphics/g_truetype.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "sensors/t_alarm.h"
#include "sensors/t_alarm_internal.h"
#include "ui/u_dialog.h"
#include "ui/u_keyboard.h"
#include "ui/u_view.h"

namespace {

// Mailboxes of tasks this program does not run, standing in for the tone,
// keyboard and view tasks so their requests can be read back.
constexpr MBOX kTone = M_ROVEO_REMOTE;
constexpr MBOX kKeyboard = M_CHART_SELECT;
constexpr MBOX kView = M_BTNC;

// Log of "<ms> <what>" entries that each case's `events` list is compared against in full, so both
// the order and the millisecond of every entry matter; SetUp clears it.
std::vector<std::string> g_events;
// Milliseconds advanced by Wait since the last SetUp, so every logged time is relative to the
// start of the case; only Wait moves it.
U32 g_now = 0;

void Log(const std::string& what) { g_events.push_back(std::to_string(g_now) + " " + what); }

// A separate instantiation per tag gives each alarm its own argument-less callback, so a call
// shows up in the log as "cancel a", "cancel b" and so on.
template <char C>
void Cancel()
{
    Log(std::string("cancel ") + C);
}
template <char C>
void Left()
{
    Log(std::string("left ") + C);
}
template <char C>
void Right()
{
    Log(std::string("right ") + C);
}

// One pulse, played once: sound + silence ms long.
constexpr TONE_BURST Burst(TICKS sound, TICKS silence)
{
    // Zero-filled first, so every pulse after tone[0] is left empty.
    TONE_BURST b = {};
    b.u32NumPulses = 1;
    b.s32RepeatCount = 1;
    // The burst lasts sound + silence ms, which sets the reminder timing in the cases: kFirstA
    // lasts 300 ms, so A's first reminder falls at 300 + 1000 = 1300.
    b.tone[0] = {{3000, 2000, 1000}, sound, silence};
    return b;
}
const TONE_BURST kFirstA = Burst(200, 100); // 300 ms
const TONE_BURST kRemA = Burst(300, 200);   // 500 ms
const TONE_BURST kFirstB = Burst(300, 100); // 400 ms
const TONE_BURST kRemB = Burst(500, 200);   // 700 ms
const TONE_BURST kRemD = Burst(400, 200);   // 600 ms

std::string ToneName(const MSG_PLAY_TONE* m)
{
    // Custom tones are matched by address, so a request reads as "firstA" and so on only when it
    // carries the very pointer stored in the alarm message; any other address reads "custom?".
    static const std::map<const TONE_BURST*, std::string> names = {
        {&kFirstA, "firstA"}, {&kRemA, "remA"}, {&kFirstB, "firstB"}, {&kRemB, "remB"}, {&kRemD, "remD"}};
    // IDs 1 to 9 are reported as standard tones; 0 and anything above 9 fall through to the
    // custom-pointer lookup.
    if (m->StandardToneID >= 1 && m->StandardToneID <= 9)
        return "std" + std::to_string((int)m->StandardToneID);
    auto it = names.find(m->pCustomTone);
    return it != names.end() ? it->second : "custom?";
}

// The raisers of the cases, by tag.
ALARM_SET_MESSAGE* NewAlarm(S32 slot, char tag)
{
    // Taken from the kernel heap because the task keeps the message; ResetAlarmTask later releases
    // stored ones with H_MEMORY_vFree.
    auto* m = static_cast<ALARM_SET_MESSAGE*>(H_MEMORY_pvMalloc(sizeof(ALARM_SET_MESSAGE)));
    // Zeroing leaves every field a tag does not set as null or 0, so by default an alarm has no
    // tones, no choices and no callbacks.
    memset(m, 0, sizeof *m);
    m->header.Cmd = CMD_ID_SET_ALARM;
    // The slot travels in Priority; the checks after each step expect the lowest occupied slot to
    // be the one shown.
    m->Priority = (ALARM_PRIORITY)slot;
    snprintf(m->sText, sizeof m->sText, "Alarm %c", tag);
    // The text points into the message's own buffer, so it lives exactly as long as the stored
    // message.
    m->pMessageString = m->sText;
    switch (tag) {
    case 'a':
        m->pInitialCustomTone = &kFirstA;
        m->pReminderCustomTone = &kRemA;
        m->pFunctionAlarmCancel = Cancel<'a'>;
        break;
    case 'b':
        m->pInitialCustomTone = &kFirstB;
        m->pReminderCustomTone = &kRemB;
        m->pFunctionAlarmCancel = Cancel<'b'>;
        break;
    case 'c': // no tones
        m->pFunctionAlarmCancel = Cancel<'c'>;
        break;
    case 'd': // a reminder only
        m->pReminderCustomTone = &kRemD;
        m->pFunctionAlarmCancel = Cancel<'d'>;
        break;
    case 'e': // two choices
        m->header.Cmd = CMD_ID_SET_EXT_ALARM;
        m->InitialToneID = TONE_GENERAL_ALERT;
        m->pLeftChoice = "Stop";
        m->pRightChoice = "Go";
        m->pFunctionCbLeftKeyAction = Left<'e'>;
        m->pFunctionCbRightKeyAction = Right<'e'>;
        m->pFunctionAlarmCancel = Cancel<'e'>;
        break;
    case 'z': // a reminder naming no pattern: 0 ms long
        m->InitialToneID = TONE_GENERAL_ALERT;
        m->ReminderToneID = (TONE_SEQUENCE)12;
        m->pFunctionAlarmCancel = Cancel<'z'>;
        break;
    case 't': // as the countdown timer raises its alarm
        m->InitialToneID = TONE_ALARM_ALERT;
        m->ReminderToneID = TONE_ALARM_ALERT;
        // With no text at all, the banner must cope with a null string for this alarm.
        m->pMessageString = nullptr;
        break;
    }
    return m;
}

// The handler is called directly on the test thread, so each message is fully handled before Send
// returns, with no mailbox in between.
void Send(MsgHeader* m) { T_ALARM_vHandleMessage(m); }

void Raise(S32 slot, char tag) { Send(&NewAlarm(slot, tag)->header.msghdr); }

// Clear also receives -1, -2 and slots past the table in the cases; the task is expected to ignore
// them.
void Clear(S32 slot)
{
    auto* m = static_cast<ALARM_CLEAR_MESSAGE*>(H_MEMORY_pvMalloc(sizeof(ALARM_CLEAR_MESSAGE)));
    memset(m, 0, sizeof *m);
    m->header.Cmd = CMD_ID_CLEAR_ALARM;
    m->Priority = (ALARM_PRIORITY)slot;
    Send(&m->header.msghdr);
}

void Key(U32 key, CURSOR_POSITION cursor = CURSOR_UP)
{
    // Every key arrives as KEY_DOWN; the cursor only matters for KEY_CURSOR.
    auto* m = static_cast<MSG_KEY_CHANGE*>(H_MEMORY_pvMalloc(sizeof(MSG_KEY_CHANGE)));
    memset(m, 0, sizeof *m);
    m->header.Cmd = CMD_ID_KEY_CHANGE;
    m->key = key;
    m->state = KEY_DOWN;
    m->cursor = cursor;
    Send(&m->header.msghdr);
}

void Command(CMD_ID cmd)
{
    auto* m = static_cast<GENERIC_MESSAGE*>(H_MEMORY_pvMalloc(sizeof(GENERIC_MESSAGE)));
    memset(m, 0, sizeof *m);
    m->Cmd = cmd;
    Send(&m->msghdr);
}

// Tone requests and key clicks since the last look, into the event log.
void Collect()
{
    // The test acts as the tone task here, so it checks each request's flags and frees the message
    // it drained.
    for (MsgHeader* h : alarmtest::Drain(kTone)) {
        auto* t = reinterpret_cast<MSG_PLAY_TONE*>(h);
        EXPECT_EQ(t->header.Cmd, CMD_ID_PLAY_TONE);
        EXPECT_TRUE(t->bAlarmTone);
        EXPECT_EQ(t->u32Priority, 0u);
        Log(ToneName(t));
        H_MEMORY_vFree(h);
    }
    // Tones are logged before clicks within a millisecond, which fixes the order in the cases:
    // "1800 firstB" comes before "1800 good".
    if (alarmtest::Signalled(SEMA_KEYCLICK_GOOD))
        Log("good");
    if (alarmtest::Signalled(SEMA_KEYCLICK_BAD))
        Log("bad");
}

// Returns -1 when the table is empty, which matches the task's "nothing shown" value.
S32 LowestOccupied()
{
    for (S32 k = 0; k < NUMBER_OF_SUPPORTED_ALARMS; k++)
        if (talarm::s_state.pAlarmSetMessageList[k] != nullptr)
            return k;
    return -1;
}

// The clock moves 1 ms at a time; a due reminder runs as the task runs it.
void Wait(U32 ms)
{
    // Stepping 1 ms at a time lets a reminder log at its exact millisecond instead of at the end
    // of a long wait.
    for (U32 i = 0; i < ms; i++) {
        L_CLOCK_Advance(1);
        g_now++;
        // The test runs the reminder handler in place of the task's loop; Signalled also clears
        // the semaphore, so one timer expiry runs one reminder.
        if (alarmtest::Signalled(SEMA_TIMER_ALARM))
            T_ALARM_vHandleReminder();
        Collect();
        // An ASSERT in this helper only returns from Wait; the case goes on and the ASSERT after
        // the step fails again.
        ASSERT_EQ(talarm::s_state.s32CurrentAlarmMessageBeingDisplayed, LowestOccupied());
    }
}

void FreeAll(MBOX box)
{
    for (MsgHeader* h : alarmtest::Drain(box))
        H_MEMORY_vFree(h);
}

class AlarmTask : public ::testing::Test {
protected:
    // The kernel and database are set up once per process through call_once, since another suite
    // may have done it already.
    static void SetUpTestSuite()
    {
        alarmtest::InitKernelOnce();
        G_TRUETYPE_bInit();
    }
    void SetUp() override
    {
        // Another suite of this program may keep the manual clock on for
        // the whole run; switching it on again would restart it.
        wasManual = L_CLOCK_IsManual();
        if (!wasManual)
            L_CLOCK_UseManualClock(TRUE);
        // The stored alarms are freed before the database entries are cleared.
        alarmtest::ResetAlarmTask();
        for (FOURCHARID id : {FCID_TALR, FCID_HACH, FCID_TTON, FCID_TKBD, FCID_TVUE, FCID_CSBM, FCID_CCST, FCID_ICAC})
            H_DATABASE_vDeleteEntry(id);
        H_DATABASE_bUpdateEverythingU32(FCID_TTON, kTone, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
        H_DATABASE_bUpdateEverythingU32(FCID_TKBD, kKeyboard, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
        H_DATABASE_bUpdateEverythingU32(FCID_TVUE, kView, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
        H_SYSSTATE_bSet(STATE_NORMAL_RUN, P_NORMAL);
        U_WSTRING_vSetUnicodeLanguage(FALSE);
        // vInit runs on a fresh state; the semaphore and mailbox clearing that follows removes
        // anything it produced, so a case sees only its own traffic.
        talarm::vInit();
        for (SEMA s : {SEMA_KEYCLICK_GOOD, SEMA_KEYCLICK_BAD, SEMA_VIEW_UPDATE, SEMA_TIMER_ALARM})
            alarmtest::Signalled(s);
        for (MBOX b : {kTone, kKeyboard, kView})
            FreeAll(b);
        g_events.clear();
        g_now = 0;
    }
    void TearDown() override
    {
        alarmtest::ResetAlarmTask();
        for (MBOX b : {kTone, kKeyboard, kView})
            FreeAll(b);
        // The manual clock is switched off only if SetUp was the one that switched it on.
        if (!wasManual)
            L_CLOCK_UseManualClock(FALSE);
        for (FOURCHARID id : {FCID_TALR, FCID_HACH, FCID_TTON, FCID_TKBD, FCID_TVUE, FCID_CSBM, FCID_CCST})
            H_DATABASE_vDeleteEntry(id);
    }
    // Set by SetUp; it decides whether TearDown switches the manual clock back off.
    BOOLEAN wasManual = FALSE;
};

// One scripted action of a case; `a` holds the slot, key or ms depending on `op`, and `tag` and
// `cursor` are used only by raises and keys.
struct Step {
    enum Op { kRaise, kClear, kKey, kWait } op;
    S32 a = 0; // slot, key or ms
    char tag = 0;
    CURSOR_POSITION cursor = CURSOR_UP;
};
Step R(S32 slot, char tag) { return {Step::kRaise, slot, tag}; }
Step C(S32 slot) { return {Step::kClear, slot}; }
Step K(U32 key, CURSOR_POSITION c = CURSOR_UP) { return {Step::kKey, (S32)key, 0, c}; }
Step W(U32 ms) { return {Step::kWait, (S32)ms}; }

struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> events; // "<ms> <what>"
    // The slot expected on screen once all steps have run, or -1 for none.
    S32 shownAfter;
};

TEST_F(AlarmTask, EdgeCases)
{
    const U32 ZOOM = KEY_ZOOM_IN;
    // Worked timing for the first case: A's 300 ms first tone puts remA at 1300, and remA's 500 ms
    // puts the next at 1800; ZOOM then dismisses slot 7, slot 13 plays firstB (400 ms), and remB
    // follows at 1800 + 400 + 1000 = 3200.
    const Case cases[] = {
        {"7 then 13: 7 shows with its first tone, 13 sounds its own when 7 is dismissed",
         {R(7, 'a'), R(13, 'b'), W(1800), K(ZOOM), W(1500)},
         {"0 firstA", "1300 remA", "1800 remA", "1800 cancel a", "1800 firstB", "1800 good", "3200 remB"},
         13},
        {"13 then 7: 7 takes the screen; 13 returns without a second first tone, its reminder 1 s later",
         {R(13, 'b'), W(100), R(7, 'a'), W(500), C(7), W(1000)},
         {"0 firstB", "100 firstA", "1600 remB"},
         13},
        {"a new alarm in the shown slot cancels the old one and sounds its first tone",
         {R(7, 'a'), W(10), R(7, 'b'), W(1400)},
         {"0 firstA", "10 cancel a", "10 firstB", "1410 remB"},
         7},
        {"an alarm without tones stops the reminder of the one it displaces",
         {R(13, 'a'), W(1300), R(7, 'c'), W(3000), K(KEY_EXIT), W(1000)},
         {"0 firstA", "1300 remA", "4300 cancel c", "4300 good", "5300 remA"},
         13},
        {"an alarm with only a reminder sounds first after 1000 ms, then back to back",
         {R(7, 'd'), W(1600)},
         {"1000 remD", "1600 remD"},
         7},
        {"ZOOM_IN dismisses a plain alarm with the accepted click and its cancel callback",
         {R(7, 'c'), K(ZOOM)},
         {"0 cancel c", "0 good"},
         -1},
        {"a two-choice alarm refuses MENU and north; east takes the right choice",
         {R(7, 'e'), K(KEY_MENU), K(KEY_CURSOR, CURSOR_NORTH), K(KEY_CURSOR, CURSOR_EAST)},
         {"0 std8", "0 bad", "0 bad", "0 right e", "0 good"},
         -1},
        {"west takes the left choice",
         {R(7, 'e'), K(KEY_CURSOR, CURSOR_WEST)},
         {"0 std8", "0 left e", "0 good"},
         -1},
        {"a clear of -1 or of an empty slot changes nothing",
         {R(7, 'a'), C(-1), C(13), W(1300)},
         {"0 firstA", "1300 remA"},
         7},
        {"a clear removes the alarm without a callback, its reminder with it",
         {R(7, 'a'), W(100), C(7), W(2000)},
         {"0 firstA"},
         -1},
        {"slots outside 0..34 are refused through the cancel callback",
         {R(35, 'a'), R(-1, 'b'), R(1000, 'c'), C(35), C(-2), W(2000)},
         {"0 cancel a", "0 cancel b", "0 cancel c"},
         -1},
        {"a reminder of no length counts as none",
         {R(7, 'z'), W(5000)},
         {"0 std8"},
         7},
        {"the timer alarm repeats its beep back to back",
         {R(TIMER_ALARM, 't'), W(600)},
         {"0 std9", "200 std9", "400 std9", "600 std9"},
         TIMER_ALARM},
        {"keys while the timer alarm stands and its screens are down are dropped without a click",
         {R(TIMER_ALARM, 't'), K(KEY_MENU), K(ZOOM)},
         {"0 std9"},
         TIMER_ALARM},
        {"a key with no alarm gets the accepted click only",
         {K(KEY_MENU)},
         {"0 good"},
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture runs SetUp once per TEST_F, so each case tears down and sets up again by
        // hand; this also resets g_now, so each case's times start at 0.
        TearDown();
        SetUp();
        for (const Step& s : c.steps) {
            switch (s.op) {
            case Step::kRaise:
                Raise(s.a, s.tag);
                break;
            case Step::kClear:
                Clear(s.a);
                break;
            case Step::kKey:
                Key((U32)s.a, s.cursor);
                break;
            case Step::kWait:
                Wait((U32)s.a);
                break;
            }
            // Collecting after every step stamps immediate tones and clicks with the millisecond
            // of the step that caused them.
            Collect();
            ASSERT_EQ(talarm::s_state.s32CurrentAlarmMessageBeingDisplayed, LowestOccupied());
        }
        EXPECT_EQ(g_events, c.events);
        EXPECT_EQ(talarm::s_state.s32CurrentAlarmMessageBeingDisplayed, c.shownAfter);
    }
}

struct Traffic {
    std::vector<std::string> view, keys;
};

Traffic ReadTraffic()
{
    Traffic t;
    for (MsgHeader* h : alarmtest::Drain(kView)) {
        auto* g = reinterpret_cast<GENERIC_MESSAGE*>(h);
        if (g->Cmd == CMD_ID_REGISTER_LAYER) {
            auto* r = reinterpret_cast<MSG_REGISTER_LAYER*>(h);
            EXPECT_EQ(r->where_used, USED_BY_ALL);
            EXPECT_TRUE(r->bDisplay);
            // The registered layer must draw through vDrawCurrentAlarm, which the drawing tests
            // below call directly.
            EXPECT_EQ(r->pDrawFunction, talarm::vDrawCurrentAlarm);
            t.view.push_back("register " + std::to_string(r->layer));
        } else if (g->Cmd == CMD_ID_UNREGISTER_LAYER) {
            t.view.push_back("unregister " + std::to_string(reinterpret_cast<MSG_UNREGISTER_LAYER*>(h)->layer));
        }
        H_MEMORY_vFree(h);
    }
    for (MsgHeader* h : alarmtest::Drain(kKeyboard)) {
        auto* g = reinterpret_cast<GENERIC_MESSAGE*>(h);
        if (g->Cmd == CMD_ID_REGISTER_FOR_KEYS) {
            auto* r = reinterpret_cast<MSG_REGISTER_FOR_KEYS*>(h);
            EXPECT_EQ(r->mailbox, M_ALARM);
            EXPECT_EQ(r->state, KEY_DOWN);
            EXPECT_EQ(r->cursor_mode, CURSOR_8);
            EXPECT_EQ(r->usage, REGISTER_ALARM);
            t.keys.push_back("register " + std::to_string(r->keys));
        } else if (g->Cmd == CMD_ID_UNREGISTER_FOR_KEYS) {
            t.keys.push_back("unregister " + std::to_string(reinterpret_cast<MSG_UNREGISTER_FOR_KEYS*>(h)->keys));
        }
        H_MEMORY_vFree(h);
    }
    return t;
}

TEST_F(AlarmTask, LayerAndKeysStandWhileTheListIsNotEmpty)
{
    using V = std::vector<std::string>;
    Raise(7, 'c');
    Traffic t = ReadTraffic();
    // These values come from the first alarm alone; the later checks expect the same numbers on
    // unregistering.
    EXPECT_EQ(t.view, V{"register 330"});
    EXPECT_EQ(t.keys, V{"register 1022"});
    Raise(13, 'c');
    Clear(13);
    t = ReadTraffic();
    EXPECT_TRUE(t.view.empty() && t.keys.empty()) << "a second alarm and its removal leave them standing";
    // HACH is set to 5 first, so reading 0 afterwards shows that the removal wrote it.
    H_DATABASE_bUpdateEverythingU32(FCID_HACH, 5, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    // ZOOM_OUT dismisses the one alarm left, which empties the list and withdraws the layer and
    // the keys.
    Key(KEY_ZOOM_OUT);
    t = ReadTraffic();
    EXPECT_EQ(t.view, V{"unregister 330"});
    EXPECT_EQ(t.keys, V{"unregister 1022"});
    U32 hach = 99;
    EXPECT_TRUE(H_DATABASE_bFetchValidU32(FCID_HACH, &hach));
    EXPECT_EQ(hach, 0u) << "every removal writes HACH 0";
    EXPECT_TRUE(alarmtest::Signalled(SEMA_VIEW_UPDATE));
}

TEST_F(AlarmTask, InlineTestRefusesEveryAlarmWithItsCancelCallback)
{
    H_SYSSTATE_bSet(STATE_INLINE_TEST, P_NORMAL);
    SYSTEM_STATE s = STATE_STARTUP;
    ASSERT_TRUE(H_SYSSTATE_bFetch(&s));
    ASSERT_EQ(s, STATE_INLINE_TEST);
    Raise(7, 'a');
    Raise(31, 'e');
    // During the inline test the only expected entries are the cancel callbacks, with no tones.
    Collect();
    EXPECT_EQ(g_events, (std::vector<std::string>{"0 cancel a", "0 cancel e"}));
    EXPECT_EQ(LowestOccupied(), -1);
    EXPECT_EQ(talarm::s_state.s32CurrentAlarmMessageBeingDisplayed, -1);
    Traffic t = ReadTraffic();
    EXPECT_TRUE(t.view.empty()) << "no alarm layer during the inline test";
    EXPECT_TRUE(t.keys.empty());
}

TEST_F(AlarmTask, ClearAllRemovesEveryAlarmWithoutCallbacks)
{
    Raise(3, 'a');
    Raise(13, 'b');
    Raise(34, 'c');
    Collect();
    // Events from the raises are dropped, so anything logged after the clear-all counts against
    // it.
    g_events.clear();
    T_ALARM_vHandleClearAllAlarms();
    // The wait spans the reminder times of both tone alarms, and Wait's per-ms check confirms that
    // nothing is shown.
    Wait(3000);
    EXPECT_TRUE(g_events.empty()) << "no callback, and no first tone of an alarm passing through: "
                                  << (g_events.empty() ? "" : g_events[0]);
    EXPECT_EQ(LowestOccupied(), -1);
    EXPECT_EQ(talarm::s_state.u32ActiveAlarmsInList, 0u);
    EXPECT_EQ(talarm::s_state.s32CurrentAlarmMessageBeingDisplayed, -1);
    Traffic t = ReadTraffic();
    // Only the last view request is checked.
    EXPECT_EQ(t.view.back(), "unregister 330");
}

TEST_F(AlarmTask, AfterShutdownNothingIsStoredShownOrDrawn)
{
    Raise(7, 'a');
    Raise(13, 'e');
    // The registration traffic from the two raises is read and discarded, so the next read sees
    // only shutdown's requests.
    ReadTraffic();
    Collect();
    g_events.clear();
    Command(CMD_ID_SHUTDOWN);
    EXPECT_EQ(LowestOccupied(), -1);
    EXPECT_EQ(talarm::s_state.u32ActiveAlarmsInList, 0u);
    EXPECT_EQ(talarm::s_state.s32CurrentAlarmMessageBeingDisplayed, -1);
    EXPECT_EQ(ReadTraffic().view, std::vector<std::string>{"unregister 330"});

    BITMAP* page = G_BUFFERS_pCreateFullScreenBitmap();
    const size_t bytes = (size_t)page->__u32PixelWidthOfBuffer * page->__u32PixelHeightOfBuffer * sizeof(COLOR);
    // A known fill across the whole buffer; any pixel the layer writes with a different value
    // shows up in the comparison.
    memset(page->pBuffer, 0x5A, bytes);
    std::vector<U8> before((U8*)page->pBuffer, (U8*)page->pBuffer + bytes);
    WINDOW_SPECIFICATION w = {};
    talarm::vDrawCurrentAlarm(page, &w);
    EXPECT_TRUE(memcmp(before.data(), page->pBuffer, bytes) == 0) << "the layer draws nothing after shutdown";
    G_BUFFERS_vFreeFullScreenBitmap(page);

    Raise(7, 'b');
    Key(KEY_ZOOM_IN);
    T_ALARM_vHandleClearAllAlarms(); // nothing left to free twice
    Wait(3000);
    EXPECT_TRUE(g_events.empty()) << "alarms, keys and reminders after shutdown do nothing";
    EXPECT_EQ(LowestOccupied(), -1);
}

TEST_F(AlarmTask, ReminderLeavesDisplayStandby)
{
    Raise(7, 'd');
    // Standby is set after the raise, so the only thing that can clear it is the reminder due at
    // 1000 ms.
    H_DATABASE_bUpdateEverythingBoolean(FCID_CSBM, TRUE, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    Wait(1000);
    EXPECT_EQ(g_events, std::vector<std::string>{"1000 remD"});
    BOOLEAN standby = TRUE;
    EXPECT_TRUE(H_DATABASE_bFetchValidBoolean(FCID_CSBM, &standby));
    EXPECT_FALSE(standby);
}

TEST_F(AlarmTask, ResetWritesTheAlarmDefaults)
{
    // Non-default values, so each default written by the reset is visible.
    for (FOURCHARID id : {FCID_SDA1, FCID_SDA2, FCID_SATP, FCID_SWTP, FCID_SAI1})
        H_DATABASE_bUpdateEverythingFloat(id, 12.5f, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    const FOURCHARID words[] = {FCID_SAI2, FCID_SAI4, FCID_SAI5, FCID_SAI6, FCID_SAI7,
                                FCID_SAI8, FCID_SAI9, FCID_SAIA, FCID_SAIC};
    for (FOURCHARID id : words)
        H_DATABASE_bUpdateEverythingU32(id, 7, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    Command(CMD_ID_RESET_POS);
    const struct {
        FOURCHARID id;
        float value;
    } floats[] = {{FCID_SDA1, 0.0f}, {FCID_SDA2, 0.0f}, {FCID_SATP, -41.0f}, {FCID_SWTP, 0.0f}, {FCID_SAI1, 0.0f}};
    for (const auto& f : floats) {
        // Starting from a value other than the expected one means the fetch must actually write
        // the result.
        float v = 1.0f;
        EXPECT_TRUE(H_DATABASE_bFetchValidFloat(f.id, &v));
        EXPECT_EQ(v, f.value);
    }
    for (FOURCHARID id : words) {
        U32 v = 1;
        EXPECT_TRUE(H_DATABASE_bFetchValidU32(id, &v));
        EXPECT_EQ(v, 0u);
    }
}

// The banner of a plain alarm: across the screen's top edge, its frame and
// fill in the dialog colours, the text in between, nothing drawn below it.
TEST_F(AlarmTask, PlainAlarmBannerAtTheTopOfTheScreen)
{
    Raise(7, 'c');
    BITMAP* page = G_BUFFERS_pCreateFullScreenBitmap();
    // Every pixel starts at bg, so any pixel changed outside the banner is counted in `below`.
    const COLOR bg = 0x1234;
    for (S32 y = 0; y < SCREEN_HEIGHT; y++)
        for (S32 x = 0; x < SCREEN_WIDTH; x++)
            *G_BITMAP_pcolLogical(page, x, y) = bg;
    WINDOW_SPECIFICATION w = {};
    talarm::vDrawCurrentAlarm(page, &w);
    auto at = [&](S32 x, S32 y) { return *G_BITMAP_pcolLogical(page, x, y); };
    // Logical y grows upward here: the banner covers rows top to top + 33, and every row with y <
    // top must stay bg.
    const S32 top = SCREEN_HEIGHT - 34 - 1; // a one-line banner is 34 rows high
    for (S32 x : {0, 400, 799})
        EXPECT_EQ(at(x, top), gCOLOR_pcolColorTable[32]) << x;
    EXPECT_EQ(at(10, top + 15), gCOLOR_pcolColorTable[241]);
    EXPECT_EQ(at(790, top + 15), gCOLOR_pcolColorTable[241]);
    EXPECT_EQ(at(0, top + 15), gCOLOR_pcolColorTable[240]);
    // Pixels of the frame colour in the middle of the banner count as text; more than 30 shows
    // that the message was drawn.
    int text = 0;
    for (S32 y = top + 3; y < top + 33; y++)
        for (S32 x = 300; x < 500; x++)
            text += at(x, y) == gCOLOR_pcolColorTable[32];
    EXPECT_GT(text, 30) << "the alarm's text in the banner";
    int below = 0;
    for (S32 y = 0; y < top; y++)
        for (S32 x = 0; x < SCREEN_WIDTH; x++)
            below += at(x, y) != bg;
    EXPECT_EQ(below, 0);
    G_BUFFERS_vFreeFullScreenBitmap(page);
}

// Two choices: the confirmation dialog with the Confirm title, each label
// enabled only when its callback is set; a plain alarm ignores its labels.
TEST_F(AlarmTask, TwoChoiceAlarmDrawsTheConfirmationDialog)
{
    BITMAP* drawn = G_BUFFERS_pCreateFullScreenBitmap();
    BITMAP* expected = G_BUFFERS_pCreateFullScreenBitmap();
    const size_t bytes = (size_t)drawn->__u32PixelWidthOfBuffer * drawn->__u32PixelHeightOfBuffer * sizeof(COLOR);
    // The task's drawing and the dialog library's own drawing of the same content must match byte
    // for byte.
    auto same = [&] { return memcmp(drawn->pBuffer, expected->pBuffer, bytes) == 0; };
    WINDOW_SPECIFICATION w = {};
    const FONT_DEF* font = myriad_pro_size17_font_def_ptr;
    const char* title = Confirm[nCurrentLanguage()];

    ALARM_SET_MESSAGE* m = NewAlarm(7, 'e');
    // With only the left callback set, the task's picture matches the dialog drawn with flags
    // TRUE, FALSE, and differs from the one drawn with TRUE, TRUE.
    m->pFunctionCbRightKeyAction = nullptr; // the right choice shown disabled
    Send(&m->header.msghdr);
    memset(drawn->pBuffer, 0, bytes);
    memset(expected->pBuffer, 0, bytes);
    talarm::vDrawCurrentAlarm(drawn, &w);
    U_DIALOG_vDrawDialogWithConfirm(expected, title, "Alarm e", font, "Stop", "Go", JUSTIFICATION_CENTER,
                                    JUSTIFICATION_CENTER, TRUE, FALSE, FALSE, 0);
    // A nonzero box width shows that the reference call actually drew a dialog, so the match is
    // not between two blank buffers.
    const DIALOG_BOX box = U_DIALOG_LastBox();
    EXPECT_GT(box.w, 0);
    EXPECT_TRUE(same());
    memset(expected->pBuffer, 0, bytes);
    U_DIALOG_vDrawDialogWithConfirm(expected, title, "Alarm e", font, "Stop", "Go", JUSTIFICATION_CENTER,
                                    JUSTIFICATION_CENTER, TRUE, TRUE, FALSE, 0);
    EXPECT_FALSE(same()) << "a disabled choice looks different";

    // The same message as a plain alarm: its labels and choice callbacks are dropped.
    ALARM_SET_MESSAGE* p = NewAlarm(7, 'e');
    // Sent as a plain set command, the task is expected to strip the extended fields from the
    // message it keeps, which the next lines read back through p.
    p->header.Cmd = CMD_ID_SET_ALARM;
    Send(&p->header.msghdr);
    EXPECT_FALSE(p->bExtended);
    EXPECT_EQ(p->pLeftChoice, nullptr);
    EXPECT_EQ(p->pFunctionCbRightKeyAction, nullptr);
    memset(drawn->pBuffer, 0, bytes);
    memset(expected->pBuffer, 0, bytes);
    talarm::vDrawCurrentAlarm(drawn, &w);
    // The reference for a plain alarm is the alarm dialog with only its text.
    U_DIALOG_vDrawDialogAlarm(expected, "Alarm e");
    EXPECT_TRUE(same());
    G_BUFFERS_vFreeFullScreenBitmap(drawn);
    G_BUFFERS_vFreeFullScreenBitmap(expected);
}

} // namespace
