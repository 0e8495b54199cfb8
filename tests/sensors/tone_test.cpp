// The tone task: its patterns edge by edge on the manual clock, the sound
// modes, clicks while busy, pitch changes, settings and pattern lengths.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "support/t_support.h"
#include "tone_support.h"
#include "ui/u_menu.h"

namespace {

using tonetest::Edge;
using tonetest::Pump;
using tonetest::Recorded;

using tonetest::RunToIdle;
using tonetest::SendCommand;
using tonetest::SendPlay;
using tonetest::Timeline;

constexpr MBOX kFakeMenu = M_FCIDSERVER;

U32 Fetch(FOURCHARID id)
{
    U32 v = 0xDEAD;
    H_DATABASE_bFetchU32(id, &v, nullptr, nullptr);
    return v;
}

void Put(FOURCHARID id, U32 v, U32 priority = P_NORMAL)
{
    H_DATABASE_bUpdateEverythingU32(id, v, priority, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
}

void DrainFakeMenu()
{
    while (MsgHeader* m = L_MBOX_Receive(kFakeMenu))
        H_MEMORY_vFree(m);
}

// The task started afresh on a new dictionary; `mode` and `pitch`, when
// given, are already stored as a restored setting would be.
class ToneTask : public ::testing::Test {
protected:
    void SetUp() override
    {
        tonetest::InitKernelOnce();
        L_CLOCK_UseManualClock(TRUE);
        const char* old = getenv("TARROW_DEVROOT");
        m_oldRoot = old ? old : "";
        m_root = tsupport::MakeTempDir("tone");
        setenv("TARROW_DEVROOT", m_root.c_str(), 1);
        H_TONE_vSetRecorder(tonetest::Record);
    }
    void TearDown() override
    {
        SendCommand(CMD_ID_SHUTDOWN);
        Pump();
        H_TONE_vSetRecorder(nullptr);
        while (MsgHeader* m = L_MBOX_Receive(M_TONE))
            H_MEMORY_vFree(m);
        DrainFakeMenu();
        for (const SEMA* s = T_TONE_pWaitList(); *s != 0; s++)
            L_SEMA_SetPending(*s);
        if (m_oldRoot.empty())
            unsetenv("TARROW_DEVROOT");
        else
            setenv("TARROW_DEVROOT", m_oldRoot.c_str(), 1);
        tsupport::RemoveTree(m_root);
    }
    // Starts the task; the start-up beep (if any) played out and forgotten.
    void Start(int mode = -1, int pitch = -1)
    {
        H_DATABASE_vInit();
        while (MsgHeader* m = L_MBOX_Receive(M_TONE))
            H_MEMORY_vFree(m);
        for (const SEMA* s = T_TONE_pWaitList(); *s != 0; s++)
            L_SEMA_SetPending(*s);
        Put(FCID_TMNU, kFakeMenu);
        if (mode >= 0)
            Put(FCID_STMD, (U32)mode, P_NVR);
        if (pitch >= 0)
            Put(FCID_STON, (U32)pitch, P_NVR);
        Recorded().clear();
        T_TONE_vInit();
        m_startMs = tonetest::NowMs();
        ASSERT_TRUE(RunToIdle());
        m_startBeep = Relative(m_startMs);
        Recorded().clear();
    }
    // The timeline since `t0`, in ms after it.
    static Timeline Relative(U32 t0)
    {
        Timeline t = Recorded();
        for (Edge& e : t)
            e.ms -= t0;
        return t;
    }
    // Plays a request and returns its whole timeline.
    Timeline Play(TONE_SEQUENCE id, const TONE_BURST* custom = nullptr, BOOLEAN alarm = TRUE)
    {
        Recorded().clear();
        const U32 t0 = tonetest::NowMs();
        SendPlay(id, custom, alarm);
        EXPECT_TRUE(RunToIdle());
        return Relative(t0);
    }
    std::string m_root, m_oldRoot;
    U32 m_startMs = 0;
    Timeline m_startBeep;
};

// The patterns as written down for the unit, one pulse a row: Hz at the
// high, normal and low pitch, ms sounding and ms silent after it.
struct Pulse {
    U32 hz[3];
    U32 on, off;
};
struct Pattern {
    TONE_SEQUENCE id;
    std::vector<Pulse> pulses;
    U32 repeats, between;
};
const std::vector<Pattern>& StandardPatterns()
{
    static const std::vector<Pattern> p = {
        {TONE_TEST, {{{2575, 1575, 875}, 100, 0}, {{1650, 650, 250}, 200, 100}, {{3500, 2500, 1500}, 100, 0}}, 2, 1000},
        {TONE_START, {{{1500, 1000, 500}, 50, 0}}, 1, 0},
        {TONE_KEYCLICK_GOOD, {{{1850, 850, 350}, 70, 0}}, 1, 0},
        {TONE_KEYCLICK_BAD, {{{1850, 850, 350}, 70, 0}, {{1650, 650, 250}, 110, 0}}, 1, 10},
        {TONE_LARGE_FISH, {{{3700, 2700, 1700}, 40, 20}}, 4, 0},
        {TONE_MEDIUM_FISH, {{{3300, 2300, 1300}, 40, 20}}, 2, 0},
        {TONE_SMALL_FISH, {{{3300, 2300, 1300}, 40, 20}}, 2, 0},
        {TONE_GENERAL_ALERT, {{{3300, 2300, 1300}, 150, 50}}, 3, 0},
        {TONE_ALARM_ALERT, {{{3300, 2300, 1300}, 150, 50}}, 1, 0},
    };
    return p;
}

// The edges a pattern must make: each pulse sounds for its time, a silence
// of 0 lasts 1 ms, and the gap between bursts follows the last silence.
Timeline Expected(const Pattern& p, int pitchIndex)
{
    Timeline t;
    U32 ms = 0;
    for (U32 b = 0; b < p.repeats; b++) {
        if (b > 0)
            ms += p.between;
        for (const Pulse& u : p.pulses) {
            t.push_back({ms, u.hz[pitchIndex]});
            ms += u.on;
            t.push_back({ms, 0});
            ms += u.off == 0 ? 1 : u.off;
        }
    }
    return t;
}

TEST_F(ToneTask, StandardPatternsMakeTheirEdgesAtEveryPitch)
{
    for (int pitch : {PITCH_HIGH, PITCH_NORMAL, PITCH_LOW}) {
        Start(TONE_MODE_ALL, pitch);
        for (const Pattern& p : StandardPatterns())
            EXPECT_EQ(Play(p.id), Expected(p, pitch - 1)) << "tone " << p.id << " pitch " << pitch;
    }
}

TEST_F(ToneTask, EdgesOfTheBadClickAsWrittenOut)
{
    Start(TONE_MODE_ALL);
    // The second pulse 1 ms after the first ends; the 10 ms between bursts
    // never sounds, as the pattern has one burst.
    EXPECT_EQ(Play(TONE_KEYCLICK_BAD), (Timeline{{0, 850}, {70, 0}, {71, 650}, {181, 0}}));
}

TEST_F(ToneTask, StartUpBeepOnlyWithAllSounds)
{
    struct Case {
        int mode;
        Timeline beep;
    } cases[] = {
        {-1, {{0, 1000}, {50, 0}}}, // the default mode is "All Sounds"
        {TONE_MODE_ALL, {{0, 1000}, {50, 0}}},
        {TONE_MODE_ALARMS_ONLY, {}},
        {TONE_MODE_SILENT, {}},
    };
    for (const Case& c : cases) {
        Start(c.mode);
        EXPECT_EQ(m_startBeep, c.beep) << "mode " << c.mode;
    }
}

TEST_F(ToneTask, StartPublishesTheMailboxDefaultsAndMenuItems)
{
    Start(-1, PITCH_LOW);
    EXPECT_EQ(Fetch(FCID_TTON), (U32)M_TONE);
    EXPECT_EQ(Fetch(FCID_STON), (U32)PITCH_LOW) << "a restored setting outranks the default";
    EXPECT_EQ(Fetch(FCID_STMD), (U32)TONE_MODE_ALL);
    EXPECT_EQ(Fetch(FCID_CKCK), (U32)TRUE);
    DB_ATTRIBUTES attr{};
    ASSERT_TRUE(H_DATABASE_bFetch(FCID_STMD, nullptr, nullptr, &attr));
    EXPECT_EQ(attr.ppcText, &Tone_Mode);

    struct Item {
        MENU_TEXT name, tab;
        MENU_PRIORITY prio;
        FOURCHARID id;
        MENU_USER_LEVEL level;
        std::vector<U32> values;
    };
    std::vector<Item> items;
    while (MsgHeader* h = L_MBOX_Receive(kFakeMenu)) {
        auto* m = reinterpret_cast<MSG_ADD_MENU_ITEM*>(h);
        if (m->header.Cmd == CMD_ID_REGISTER_MENU_ITEM && m->descriptor.control == M_SELECTION_BOX) {
            const M_SELECTION_BOX_PARAMETERS& s = m->descriptor.parameters.selectionBox;
            items.push_back({m->descriptor.pMenuName, m->pTabName, m->descriptor.menuPriority, s.FourCharId,
                             m->descriptor.menuUserLevel,
                             std::vector<U32>(s.pSelectionValueArray, s.pSelectionValueArray + s.numberSelections)});
            if (s.FourCharId == FCID_STON)
                EXPECT_EQ(s.pSelectionList[0], &High);
            else
                EXPECT_EQ(s.pSelectionList[2], &All_Sounds);
        }
        H_MEMORY_vFree(h);
    }
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].name, &Alarm_Tone);
    EXPECT_EQ(items[0].tab, &Alarms);
    EXPECT_EQ(items[0].prio, MENU_TONE_FREQUENCY);
    EXPECT_EQ(items[0].id, FCID_STON);
    EXPECT_EQ(items[0].level, M_BASIC);
    EXPECT_EQ(items[0].values, (std::vector<U32>{1, 2, 3}));
    EXPECT_EQ(items[1].name, &Sound_Control);
    EXPECT_EQ(items[1].tab, &::Setup);
    EXPECT_EQ(items[1].prio, MENU_TONE_MODE);
    EXPECT_EQ(items[1].id, FCID_STMD);
    EXPECT_EQ(items[1].level, M_ADVANCED);
    EXPECT_EQ(items[1].values, (std::vector<U32>{0, 1, 2}));
}

TEST_F(ToneTask, TakenMailboxKeyIsFatalAndResets)
{
    H_DATABASE_vInit();
    H_DATABASE_bUpdateEverythingU32(FCID_TTON, 3, P_HIGHEST, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
    auto start = [] {
        fflush(stdout);
        dup2(STDERR_FILENO, STDOUT_FILENO);
        T_TONE_vInit();
    };
    EXPECT_EXIT(start(), ::testing::ExitedWithCode(10), "Somebody else registered the Tone Task Maibox");
}

// What each sound mode lets through. A mode outside 0..2 is taken as it
// is: every request and fish sound plays, clicks do not.
TEST_F(ToneTask, SoundModesDecideWhatSounds)
{
    enum Request { kAlarm, kNotAlarm, kGood, kBad, kLarge, kMedium, kSmall };
    struct Case {
        U32 mode;
        Request req;
        U32 firstHz; // 0: nothing sounds
    } cases[] = {
        {TONE_MODE_SILENT, kAlarm, 0},         {TONE_MODE_SILENT, kNotAlarm, 0},
        {TONE_MODE_SILENT, kGood, 0},          {TONE_MODE_SILENT, kBad, 0},
        {TONE_MODE_SILENT, kLarge, 0},         {TONE_MODE_SILENT, kMedium, 0},
        {TONE_MODE_SILENT, kSmall, 0},         {TONE_MODE_ALARMS_ONLY, kAlarm, 2300},
        {TONE_MODE_ALARMS_ONLY, kNotAlarm, 0}, {TONE_MODE_ALARMS_ONLY, kGood, 0},
        {TONE_MODE_ALARMS_ONLY, kBad, 0},      {TONE_MODE_ALARMS_ONLY, kLarge, 2700},
        {TONE_MODE_ALARMS_ONLY, kMedium, 2300}, {TONE_MODE_ALARMS_ONLY, kSmall, 2300},
        {TONE_MODE_ALL, kAlarm, 2300},         {TONE_MODE_ALL, kNotAlarm, 2300},
        {TONE_MODE_ALL, kGood, 850},           {TONE_MODE_ALL, kBad, 850},
        {TONE_MODE_ALL, kLarge, 2700},         {TONE_MODE_ALL, kMedium, 2300},
        {TONE_MODE_ALL, kSmall, 2300},         {7, kAlarm, 2300},
        {7, kNotAlarm, 2300},                  {7, kGood, 0},
        {7, kBad, 0},                          {7, kLarge, 2700},
        {7, kMedium, 2300},                    {7, kSmall, 2300},
    };
    for (const Case& c : cases) {
        Start((int)c.mode);
        switch (c.req) {
        case kAlarm:
        case kNotAlarm:
            SendPlay(TONE_GENERAL_ALERT, nullptr, c.req == kAlarm);
            break;
        case kGood:
            L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
            break;
        case kBad:
            L_SEMA_Signal(SEMA_KEYCLICK_BAD);
            break;
        case kLarge:
            L_SEMA_Signal(SEMA_FISH_ALARM_LARGE);
            break;
        case kMedium:
            L_SEMA_Signal(SEMA_FISH_ALARM_MEDIUM);
            break;
        case kSmall:
            L_SEMA_Signal(SEMA_FISH_ALARM_SMALL);
            break;
        }
        Pump();
        const U32 hz = Recorded().empty() ? 0 : Recorded()[0].hz;
        EXPECT_EQ(hz, c.firstHz) << "mode " << c.mode << " request " << c.req;
        ASSERT_TRUE(RunToIdle());
    }
}

TEST_F(ToneTask, ClicksFollowTheKeyClickSetting)
{
    Start(TONE_MODE_ALL);
    Put(FCID_CKCK, FALSE);
    Pump();
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
    tonetest::Run(200);
    EXPECT_TRUE(Recorded().empty()) << "key clicks switched off";
    Put(FCID_CKCK, TRUE);
    Pump();
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
    tonetest::Run(200);
    EXPECT_EQ(Recorded().size(), 2u);
}

// Clicks and fish sounds asked for while a pattern plays are dropped, not
// kept for later; a play request cuts what plays, in the middle of a pulse.
TEST_F(ToneTask, ClicksAndFishWhileBusyAreDroppedRequestsCut)
{
    Start(TONE_MODE_ALL);
    const U32 t0 = tonetest::NowMs();
    SendPlay(TONE_GENERAL_ALERT, nullptr, TRUE);
    tonetest::Run(100);
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
    tonetest::Run(100);
    L_SEMA_Signal(SEMA_FISH_ALARM_LARGE);
    ASSERT_TRUE(RunToIdle());
    tonetest::Run(500);
    EXPECT_EQ(Relative(t0), Expected(StandardPatterns()[TONE_GENERAL_ALERT - 1], 1));

    Recorded().clear();
    const U32 t1 = tonetest::NowMs();
    SendPlay(TONE_GENERAL_ALERT, nullptr, TRUE);
    tonetest::Run(75);
    SendPlay(TONE_TEST, nullptr, TRUE);
    tonetest::Run(101);
    const Timeline t = Relative(t1);
    ASSERT_GE(t.size(), 3u);
    EXPECT_EQ(t[0], (Edge{0, 2300}));
    EXPECT_EQ(t[1], (Edge{75, 1575})) << "the new pattern starts at once";
    EXPECT_EQ(t[2], (Edge{175, 0}));
}

// A pitch change reaches the pattern at its next pulse: with the mode
// made silent while a pattern plays, the change brings no sample to cut it.
TEST_F(ToneTask, PitchIsReadAtEveryPulse)
{
    Start(TONE_MODE_ALL);
    const U32 t0 = tonetest::NowMs();
    SendPlay(TONE_GENERAL_ALERT, nullptr, TRUE);
    tonetest::Run(10);
    Put(FCID_STMD, TONE_MODE_SILENT);
    Put(FCID_STON, PITCH_HIGH);
    ASSERT_TRUE(RunToIdle());
    EXPECT_EQ(Relative(t0), (Timeline{{0, 2300}, {150, 0}, {200, 3300}, {350, 0}, {400, 3300}, {550, 0}}));
}

TEST_F(ToneTask, PitchChangesPlayTheSampleAndOutOfRangeValuesAreRewritten)
{
    struct Case {
        U32 mode, from, written;
        U32 stored, pitchAfter; // "STON" afterwards; the pitch the next alarm plays at (0 high, 1, 2)
        U32 sampleHz;           // first Hz of the sample, 0 for none
    } cases[] = {
        {TONE_MODE_ALL, 2, 1, 1, 0, 2575},
        {TONE_MODE_ALL, 1, 2, 2, 1, 1575},
        {TONE_MODE_ALL, 2, 3, 3, 2, 875},
        {TONE_MODE_ALARMS_ONLY, 2, 3, 3, 2, 875},
        {TONE_MODE_ALL, 2, 2, 2, 1, 0}, // no change, no sample
        {TONE_MODE_SILENT, 2, 1, 1, 0, 0},
        {TONE_MODE_ALL, 2, 0, 1, 0, 2575},
        {TONE_MODE_ALL, 2, 7, 3, 2, 875},
        {TONE_MODE_SILENT, 2, 0, 1, 0, 0},
        {TONE_MODE_ALL, 3, 0xFFFFFFFF, 3, 2, 0},
    };
    for (const Case& c : cases) {
        Start((int)c.mode, (int)c.from);
        Put(FCID_STON, c.written);
        Pump();
        const U32 hz = Recorded().empty() ? 0 : Recorded()[0].hz;
        EXPECT_EQ(hz, c.sampleHz) << "mode " << c.mode << " " << c.from << " -> " << c.written;
        EXPECT_EQ(Fetch(FCID_STON), c.stored) << c.written;
        if (hz != 0) {
            ASSERT_TRUE(RunToIdle());
            const Timeline sample = Expected(StandardPatterns()[TONE_TEST - 1], (int)c.pitchAfter);
            EXPECT_EQ(Recorded().back().ms - Recorded().front().ms, sample.back().ms);
            EXPECT_EQ(Recorded().size(), sample.size());
        }
        if (c.mode != TONE_MODE_SILENT) {
            const Timeline t = Play(TONE_ALARM_ALERT);
            ASSERT_FALSE(t.empty());
            EXPECT_EQ(t[0].hz, StandardPatterns()[TONE_ALARM_ALERT - 1].pulses[0].hz[c.pitchAfter]) << c.written;
        }
    }
}

TEST_F(ToneTask, InvalidChangesChangeNothing)
{
    Start(TONE_MODE_ALL);
    auto* m = new (H_MEMORY_pvMalloc(sizeof(MESSAGE_NEW_DATA))) MESSAGE_NEW_DATA();
    m->Header.Cmd = CMD_ID_NEW_DATA;
    m->FourCharId = FCID_STMD;
    m->dbValue.u32Val = TONE_MODE_SILENT;
    m->bValid = FALSE;
    T_TONE_vHandleMessage(&m->Header.msghdr);
    EXPECT_FALSE(Play(TONE_ALARM_ALERT).empty());
}

TEST_F(ToneTask, ResetWritesTheDefaultsAndShutdownSilences)
{
    Start(TONE_MODE_SILENT, PITCH_LOW);
    SendCommand(CMD_ID_RESET_POS);
    Pump();
    EXPECT_EQ(Fetch(FCID_STON), (U32)PITCH_NORMAL);
    EXPECT_EQ(Fetch(FCID_STMD), (U32)TONE_MODE_ALL);
    DB_ATTRIBUTES attr{};
    ASSERT_TRUE(H_DATABASE_bFetch(FCID_STON, nullptr, nullptr, &attr));
    EXPECT_EQ(attr.ppcText, &Alarm_Tone);
    ASSERT_TRUE(RunToIdle());

    Recorded().clear();
    const U32 t0 = tonetest::NowMs();
    SendPlay(TONE_GENERAL_ALERT, nullptr, TRUE);
    tonetest::Run(60);
    SendCommand(CMD_ID_SHUTDOWN);
    tonetest::Run(1000);
    EXPECT_EQ(Relative(t0), (Timeline{{0, 2300}, {60, 0}})) << "silent at once and after";
    EXPECT_FALSE(T_TONE_bPlaying());
    EXPECT_FALSE(Play(TONE_ALARM_ALERT).empty()) << "the mailbox is still served";
}

// The lengths by which the alarm task times its reminders.
TEST_F(ToneTask, LengthsOfTheStandardPatterns)
{
    const U32 lengths[] = {3000, 50, 70, 190, 240, 120, 120, 600, 200};
    for (U32 id = 1; id <= 9; id++)
        EXPECT_EQ(T_TONE_u32CalculateToneLength((TONE_SEQUENCE)id, nullptr), lengths[id - 1]) << id;
    const TONE_BURST custom = {1, 2, {{{1, 2, 3}, 300, 200}}, 100};
    EXPECT_EQ(T_TONE_u32CalculateToneLength(TONE_USE_CUSTOM, nullptr), 0u);
    EXPECT_EQ(T_TONE_u32CalculateToneLength(NUM_STANDARD_TONES, nullptr), 0u);
    EXPECT_EQ(T_TONE_u32CalculateToneLength(TONE_USE_CUSTOM, &custom), 1200u);
    EXPECT_EQ(T_TONE_u32CalculateToneLength(NUM_STANDARD_TONES, &custom), 1200u);
    EXPECT_EQ(T_TONE_u32CalculateToneLength(TONE_ALARM_ALERT, &custom), 200u) << "a standard id wins";
}

// Custom bursts of 0 to 6 pulses: pulses past the fifth slot never play or
// count; a burst that repeats for ever is one burst long and plays until
// cut; no repeat, or no pulse, plays nothing and lasts 0 ms.
TEST_F(ToneTask, CustomBurstsAreClampedAndBounded)
{
    struct Case {
        U32 pulses;
        S32 repeats;
        U32 length;
        size_t starts; // within 5 s; an endless pattern is still playing then
    } cases[] = {
        {0, 1, 0, 0},     {0, -1, 0, 0},   {1, 0, 0, 0},    {5, 0, 0, 0},    {1, 1, 40, 1},
        {1, 3, 120, 3},   {2, 1, 70, 2},   {3, 3, 300, 9},  {4, 1, 130, 4},  {5, 1, 160, 5},
        {6, 1, 160, 5},   {6, 3, 480, 15}, {1, -1, 40, 0},  {5, -1, 160, 0}, {6, -1, 160, 0},
    };
    for (const Case& c : cases) {
        // 20 ms sounding and 10 ms silent each, 10 ms between bursts; past
        // the pattern lie pulses that must never be read.
        struct {
            TONE_BURST b;
            TONE_PULSE past[2];
        } guarded{};
        for (TONE_PULSE& p : guarded.past)
            p = {{9999, 9999, 9999}, 500, 500};
        TONE_BURST& b = guarded.b;
        b.u32NumPulses = c.pulses;
        b.s32RepeatCount = c.repeats;
        for (U32 i = 0; i < TONE_MAX_PULSES; i++)
            b.tone[i] = {{(float)(3000 + i), (float)(2000 + i), (float)(1000 + i)}, 20, 10};
        b.ticksSpaceBetweenBurstDuration = 10;
        EXPECT_EQ(T_TONE_u32CalculateToneLength(TONE_USE_CUSTOM, &b), c.length)
            << c.pulses << " pulses, " << c.repeats << " repeats";

        Start(TONE_MODE_ALL);
        SendPlay(TONE_USE_CUSTOM, &b, TRUE);
        tonetest::Run(5000);
        std::vector<U32> starts;
        for (const Edge& e : Recorded())
            if (e.hz != 0)
                starts.push_back(e.hz);
        if (c.repeats < 0 && c.pulses > 0) {
            EXPECT_TRUE(T_TONE_bPlaying()) << "endless, " << c.pulses << " pulses";
            // 30 ms a pulse and 10 ms between bursts: bursts keep coming.
            const size_t n = c.pulses < 5 ? c.pulses : 5;
            EXPECT_GE(starts.size(), 5000 / (30 * n + 10) * n);
        } else {
            EXPECT_FALSE(T_TONE_bPlaying());
            EXPECT_EQ(starts.size(), c.starts) << c.pulses << " pulses, " << c.repeats << " repeats";
        }
        for (U32 hz : starts)
            EXPECT_LT(hz, 2005u) << "only the five pulse slots play";
        SendCommand(CMD_ID_SHUTDOWN);
        Pump();
    }
}

TEST_F(ToneTask, DurationZeroSignalsAtOnce)
{
    Start(TONE_MODE_ALL);
    const TONE_BURST b = {2, 1, {{{900, 900, 900}, 0, 0}, {{800, 800, 800}, 5, 3}}, 0};
    EXPECT_EQ(Play(TONE_USE_CUSTOM, &b), (Timeline{{0, 900}, {0, 0}, {1, 800}, {6, 0}}));
}

TEST_F(ToneTask, RequestWithoutAPatternCutsNothing)
{
    Start(TONE_MODE_ALL);
    const U32 t0 = tonetest::NowMs();
    SendPlay(TONE_ALARM_ALERT, nullptr, TRUE);
    tonetest::Run(20);
    SendPlay(TONE_USE_CUSTOM, nullptr, TRUE);
    ASSERT_TRUE(RunToIdle());
    EXPECT_EQ(Relative(t0), (Timeline{{0, 2300}, {150, 0}}));
}

// A step that runs late (a busy unit) does not push the rest of the
// pattern back: the next edge comes when the pattern says.
TEST_F(ToneTask, LateStepsKeepTheScheduleOfThePattern)
{
    Start(TONE_MODE_ALL);
    const U32 t0 = tonetest::NowMs();
    SendPlay(TONE_GENERAL_ALERT, nullptr, TRUE);
    Pump();
    L_CLOCK_Advance(157); // the end of the first pulse is handled 7 ms late
    ASSERT_TRUE(RunToIdle());
    EXPECT_EQ(Relative(t0), (Timeline{{0, 2300}, {157, 0}, {200, 2300}, {350, 0}, {400, 2300}, {550, 0}}));
}

// The old pattern's timer ran out just as the new request came: its
// expiry must not end the new pattern's first pulse.
TEST_F(ToneTask, AnExpiryOfTheCutPatternDoesNotStepTheNewOne)
{
    Start(TONE_MODE_ALL);
    const U32 t0 = tonetest::NowMs();
    SendPlay(TONE_ALARM_ALERT, nullptr, TRUE);
    Pump();
    tonetest::Run(150);
    L_CLOCK_Advance(50); // the silence's end is signalled, not yet handled
    SendPlay(TONE_KEYCLICK_GOOD, nullptr, TRUE);
    ASSERT_TRUE(RunToIdle());
    EXPECT_EQ(Relative(t0), (Timeline{{0, 2300}, {150, 0}, {200, 850}, {270, 0}}));
}

} // namespace
