// Navigation alarms and notes: raise and withdraw on edges, dismissal, the
// five-tick hand-over and its run-once rule, a hand-over left from an ended
// navigation, and the note texts.
#include <atomic>
#include <thread>

#include "core/u_lang_texts.h"
#include "tick_fixture.h"

using namespace ticktest;

namespace {

using Kind = std::pair<U32, U32>;
using KindList = std::vector<Kind>;

// Atomic because in the race test the dismissal on the second thread may be the one that
// increments it.
std::atomic<int> s_arrivals{0};
// Keeps the completion routine the last hand-over received, so a test can check which
// cancel-complete routine was passed.
ALARM_CALLBACK s_lastComplete = nullptr;

// Stands for the hand-over; completes at once, as the real one does.
void CountingArrival(ALARM_CALLBACK pfnComplete)
{
    ++s_arrivals;
    s_lastComplete = pfnComplete;
    if (pfnComplete)
        pfnComplete();
}

class NavAlarmTest : public TickTest {
protected:
    // The counters are file-level statics, so each test starts them from zero.
    void SetUp() override
    {
        TickTest::SetUp();
        s_arrivals = 0;
        s_lastComplete = nullptr;
    }
    // The argument order is off course, drift, past waypoint, arrival. Each call is one tick of
    // the alarm logic, and every hand-over goes to CountingArrival.
    static void Update(BOOLEAN off, BOOLEAN drift, BOOLEAN past, BOOLEAN arrival)
    {
        T_NAV_vUpdateAlarms(off, drift, past, arrival, CountingArrival);
    }
    // A target of the MMSI the texts show, its alarm raised: the one message
    // that set it (an empty one when there was not exactly that).
    static AlarmMsg RaiseAis(ais_DeviceInfo* t)
    {
        // Zeroing clears bAisAlarmCleared and sAlarmString, so the later checks see only what the
        // alarm code wrote.
        memset(t, 0, sizeof *t);
        t->aisInfo.MMSI = 987654321;
        T_NAV_vUpdateAisAlarm(TRUE, t);
        std::vector<AlarmMsg> m = Drain();
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // that return void.
        EXPECT_EQ(Kinds(m), (KindList{{kSet, AIS_CPA_ALARM}}));
        return m.size() == 1 ? m[0] : AlarmMsg{};
    }
};

struct EdgeCase {
    const char* name;
    ALARM_PRIORITY id;
    const char* text;
};

class EdgeAlarmTest : public NavAlarmTest, public ::testing::WithParamInterface<EdgeCase> {
protected:
    // Only the parameter's own condition is driven and the other three stay FALSE, so the drained
    // list holds no other alarm.
    static void Cond(BOOLEAN on)
    {
        if (GetParam().id == NAV_OFF_COURSE_ALARM)
            Update(on, FALSE, FALSE, FALSE);
        else
            Update(FALSE, on, FALSE, FALSE);
    }
};

TEST_P(EdgeAlarmTest, RaisedAndWithdrawnOnEdges)
{
    const ALARM_PRIORITY id = GetParam().id;
    Cond(TRUE);
    std::vector<AlarmMsg> m = Drain();
    ASSERT_EQ(Kinds(m), (KindList{{kSet, id}}));
    EXPECT_EQ(m[0].text, GetParam().text);
    // Both edge alarms use the same OffCourseTone; its pulse count, its three frequencies and the
    // reminder tone's second space are pinned here.
    ASSERT_EQ(m[0].tone, &OffCourseTone);
    EXPECT_EQ(OffCourseTone.u32NumPulses, 2u);
    EXPECT_EQ(OffCourseTone.tone[0].sFreq.fHigh, 3600.0f);
    EXPECT_EQ(OffCourseTone.tone[0].sFreq.fNormal, 2600.0f);
    EXPECT_EQ(OffCourseTone.tone[0].sFreq.fLow, 1600.0f);
    EXPECT_EQ(OffCourseReminderTone.tone[1].ticksSpaceDuration, 1500u);
    // Repeated TRUE calls are a level, not an edge, so no second set message goes out.
    Cond(TRUE);
    Cond(TRUE);
    EXPECT_TRUE(Drain().empty()) << "raised once while the condition lasts";
    Cond(FALSE);
    EXPECT_EQ(Kinds(Drain()), (KindList{{kClear, id}}));
    // A second FALSE finds nothing raised, so there is nothing to withdraw.
    Cond(FALSE);
    EXPECT_TRUE(Drain().empty());
}

TEST_P(EdgeAlarmTest, DismissedStaysSilentUntilConditionClears)
{
    const ALARM_PRIORITY id = GetParam().id;
    Cond(TRUE);
    std::vector<AlarmMsg> m = Drain();
    ASSERT_EQ(m.size(), 1u);
    m[0].cancel(); // the user dismisses it
    // After the dismissal the condition is still TRUE, yet no new set message is sent until the
    // condition has first gone FALSE.
    Cond(TRUE);
    Cond(TRUE);
    EXPECT_TRUE(Drain().empty());
    Cond(FALSE);
    EXPECT_TRUE(Drain().empty()) << "nothing to withdraw after a dismissal";
    Cond(TRUE);
    EXPECT_EQ(Kinds(Drain()), (KindList{{kSet, id}})) << "a new excursion raises it again";
}

// The name generator names each instance after EdgeCase::name, giving for example
// Alarms/EdgeAlarmTest.RaisedAndWithdrawnOnEdges/OffCourse and .../Drift.
INSTANTIATE_TEST_SUITE_P(Alarms, EdgeAlarmTest,
                         ::testing::Values(EdgeCase{"OffCourse", NAV_OFF_COURSE_ALARM, "Off Course Alarm"},
                                           EdgeCase{"Drift", NAV_DRIFT_ALARM, "Drift Alarm"}),
                         [](const ::testing::TestParamInfo<EdgeCase>& i) { return std::string(i.param.name); });

TEST_F(NavAlarmTest, ArrivalHandsOverFiveTicksLater)
{
    // Tick 1 sends the set message. Ticks 2 to 5 leave the hand-over pending, and tick 6, five
    // ticks after the set, runs it.
    Update(FALSE, FALSE, FALSE, TRUE);
    std::vector<AlarmMsg> m = Drain();
    ASSERT_EQ(Kinds(m), (KindList{{kSet, NAV_ARRIVAL_ALARM}}));
    EXPECT_EQ(m[0].text, "Arrival Alarm");
    for (int i = 0; i < 4; ++i)
        Update(FALSE, FALSE, FALSE, TRUE);
    EXPECT_EQ(s_arrivals, 0);
    EXPECT_TRUE(Drain().empty());
    Update(FALSE, FALSE, FALSE, TRUE);
    EXPECT_EQ(s_arrivals, 1);
    // The hand-over is passed the arrival alarm's own cancel-complete routine.
    EXPECT_EQ(s_lastComplete, T_NAV_vArrivalAlarmCancelledComplete);
    // Withdrawn, and the request still standing raises the next one.
    Update(FALSE, FALSE, FALSE, TRUE);
    EXPECT_EQ(Kinds(Drain()), (KindList{{kClear, NAV_ARRIVAL_ALARM}, {kSet, NAV_ARRIVAL_ALARM}}));
}

TEST_F(NavAlarmTest, PastWaypointBeatsArrival)
{
    // Both requests arrive on the same tick, and only the past-waypoint alarm is raised.
    Update(FALSE, FALSE, TRUE, TRUE);
    std::vector<AlarmMsg> m = Drain();
    ASSERT_EQ(Kinds(m), (KindList{{kSet, NAV_PAST_WAYPOINT_ALARM}}));
    EXPECT_EQ(m[0].text, "Past Waypoint");
    // This tick counts as the second one after the set.
    Update(FALSE, FALSE, FALSE, TRUE);
    EXPECT_TRUE(Drain().empty()) << "one hand-over alarm at a time";
    // These four idle ticks, with the one above, make five after the set, so the hand-over runs
    // even though both requests have gone.
    Update(FALSE, FALSE, FALSE, FALSE);
    Update(FALSE, FALSE, FALSE, FALSE);
    Update(FALSE, FALSE, FALSE, FALSE);
    Update(FALSE, FALSE, FALSE, FALSE);
    EXPECT_EQ(s_arrivals, 1) << "the requests going away does not cancel it";
    EXPECT_EQ(s_lastComplete, T_NAV_vPastWaypointAlarmCancelledComplete);
}

TEST_F(NavAlarmTest, DismissalHandsOverAtOnceAndOnlyOnce)
{
    Update(FALSE, FALSE, FALSE, TRUE);
    std::vector<AlarmMsg> m = Drain();
    ASSERT_EQ(m.size(), 1u);
    // A completion that does not come at once: the alarm stays active.
    T_NAV_vUpdateAlarms(FALSE, FALSE, FALSE, FALSE, [](ALARM_CALLBACK) { ++s_arrivals; });
    // The dismissal hands over at once, without waiting for five ticks, so the count reaches 1
    // here.
    m[0].cancel();
    EXPECT_EQ(s_arrivals, 1);
    // A second dismissal, while the first hand-over has still not completed, must not hand over
    // again.
    m[0].cancel();
    // Eight ticks go well past the five-tick point, but the one hand-over has already been used by
    // the dismissal.
    for (int i = 0; i < 8; ++i)
        T_NAV_vUpdateAlarms(FALSE, FALSE, FALSE, FALSE, [](ALARM_CALLBACK) { ++s_arrivals; });
    EXPECT_EQ(s_arrivals, 1) << "the tick must not hand over a second time";
}

TEST_F(NavAlarmTest, DismissalRacingTheTickHandsOverOnce)
{
    // Each round resets the alarm state and raises arrival on tick 1 with four more ticks after
    // it, so the hand-over is due on the very tick that races the dismissal on the other thread.
    // Two hundred rounds give the interleavings room to vary.
    for (int round = 0; round < 200; ++round) {
        T_NAV_ALARM_vInit();
        s_arrivals = 0;
        T_NAV_vUpdateAlarms(FALSE, FALSE, FALSE, TRUE, [](ALARM_CALLBACK) { ++s_arrivals; });
        for (int i = 0; i < 4; ++i)
            T_NAV_vUpdateAlarms(FALSE, FALSE, FALSE, FALSE, [](ALARM_CALLBACK) { ++s_arrivals; });
        std::atomic<bool> go{false};
        // The thread spins on go, so its dismissal starts as close as possible to the main
        // thread's tick.
        std::thread alarmTask([&] {
            while (!go)
                ;
            T_NAV_vArrivalAlarmCancelled();
        });
        go = true;
        T_NAV_vUpdateAlarms(FALSE, FALSE, FALSE, FALSE, [](ALARM_CALLBACK) { ++s_arrivals; });
        alarmTask.join();
        // Whichever side wins, exactly one hand-over is allowed; ASSERT stops at the first round
        // that breaks this.
        ASSERT_EQ(s_arrivals, 1) << "round " << round;
    }
    // Empties the mailbox of the set and clear messages the rounds left behind.
    Drain();
}

TEST_F(NavAlarmTest, HandOverFromEndedNavigationDoesNotReachTheNext)
{
    Update(FALSE, FALSE, FALSE, TRUE);
    std::vector<AlarmMsg> m = Drain();
    ASSERT_EQ(m.size(), 1u);
    // The navigation ends (and another starts) before the hand-over is due.
    T_NAV_ALARM_vResetArrival();
    // The reset withdraws the raised alarm at once.
    EXPECT_EQ(Kinds(Drain()), (KindList{{kClear, NAV_ARRIVAL_ALARM}}));
    for (int i = 0; i < 8; ++i)
        Update(FALSE, FALSE, FALSE, FALSE);
    m[0].cancel(); // a late dismissal of the old alarm
    // Neither the ticks past the due point nor the late dismissal hands over on behalf of the
    // ended navigation.
    EXPECT_EQ(s_arrivals, 0);
    // The new navigation's own arrival still works.
    Update(FALSE, FALSE, FALSE, TRUE);
    EXPECT_EQ(Kinds(Drain()), (KindList{{kSet, NAV_ARRIVAL_ALARM}}));
}

TEST_F(NavAlarmTest, TickAdvancesLegFiveTicksAfterArrival)
{
    // The waypoints are 0.01 degree of latitude apart on one meridian, about 1.1 km each.
    U16 a = AddWaypoint(45.0, 5.0), b = AddWaypoint(45.01, 5.0), c = AddWaypoint(45.02, 5.0);
    // With FCID_SNAA at 50, a boat 22 m from b raises arrival, whereas 240 m to one side in the
    // later test does not.
    PutFloat(FCID_SNAA, 50.0f);
    StartNavigation({a, b, c});
    SetBoat(45.0098, 5.0); // 22 m short of b
    Tick();
    EXPECT_TRUE(GetBool(FCID_IACE));
    EXPECT_EQ(Kinds(Drain()), (KindList{{kSet, NAV_ARRIVAL_ALARM}}));
    // During the next four ticks the leg in FCID_INIP stays 1. The fifth tick after arrival moves
    // it to 2, makes c the destination and withdraws the alarm.
    Ticks(4);
    EXPECT_EQ(GetU32(FCID_INIP), 1u);
    Tick();
    EXPECT_EQ(GetU32(FCID_INIP), 2u);
    EXPECT_EQ(GetU32(FCID_IDWP), c);
    EXPECT_EQ(Kinds(Drain()), (KindList{{kClear, NAV_ARRIVAL_ALARM}}));
}

TEST_F(NavAlarmTest, CancelledNavigationKeepsItsArrivalToItself)
{
    U16 a = AddWaypoint(45.0, 5.0), b = AddWaypoint(45.01, 5.0), c = AddWaypoint(45.02, 5.0);
    StartNavigation({a, b, c});
    SetBoat(45.0098, 5.0);
    Tick();
    ASSERT_EQ(Kinds(Drain()), (KindList{{kSet, NAV_ARRIVAL_ALARM}}));
    // Cancelled and a new route started from here within the five ticks.
    U16 d = AddWaypoint(45.0098, 5.0), e = AddWaypoint(45.2, 5.0), f = AddWaypoint(45.3, 5.0);
    StartNavigation({d, e, f});
    EXPECT_EQ(Kinds(Drain()), (KindList{{kClear, NAV_ARRIVAL_ALARM}}));
    // Eight ticks pass the old hand-over's due point, but the leg stays 1 with e as destination,
    // because the old arrival was withdrawn along with its navigation.
    Ticks(8);
    EXPECT_EQ(GetU32(FCID_INIP), 1u);
    EXPECT_EQ(GetU32(FCID_IDWP), e);
}

TEST_F(NavAlarmTest, PerpendicularOutsideCircleIsPastWaypoint)
{
    U16 a = AddWaypoint(45.0, 5.0), b = AddWaypoint(45.01, 5.0), c = AddWaypoint(45.02, 5.0);
    PutFloat(FCID_SNAA, 50.0f);
    StartNavigation({a, b, c});
    SetBoat(45.0101, 5.003); // beyond b's perpendicular, 240 m aside
    Tick();
    // FCID_IPPD is set and FCID_IACE is not: being past the perpendicular but outside the circle
    // counts as past waypoint, not as arrival.
    EXPECT_TRUE(GetBool(FCID_IPPD));
    EXPECT_FALSE(GetBool(FCID_IACE));
    EXPECT_EQ(Kinds(Drain()), (KindList{{kSet, NAV_PAST_WAYPOINT_ALARM}}));
}

TEST_F(NavAlarmTest, OffCourseFromTheTick)
{
    U16 a = AddWaypoint(45.0, 5.0), b = AddWaypoint(45.1, 5.0);
    StartNavigation({a, b});
    // Each step sets FCID_SNAO, puts the boat at latitude 45.05, half way along the leg, at the
    // given longitude, and ticks once. Crossing from one side of the track to the other keeps the
    // alarm raised; only coming back within the limit clears it.
    struct Step {
        float snao;
        double lon;
        KindList want;
    } steps[] = {
        {100.0f, 5.0, {}},                                 // on the track
        {100.0f, 5.002, {{kSet, NAV_OFF_COURSE_ALARM}}},   // 158 m to starboard
        {100.0f, 4.998, {}},                               // 158 m to port, still off
        {100.0f, 5.0005, {{kClear, NAV_OFF_COURSE_ALARM}}}, // 40 m: back inside
        {0.0f, 5.01, {}},                                  // alarm off
    };
    for (const Step& s : steps) {
        // Failures are tagged with the step's longitude.
        SCOPED_TRACE(s.lon);
        PutFloat(FCID_SNAO, s.snao);
        SetBoat(45.05, s.lon);
        Tick();
        EXPECT_EQ(Kinds(Drain()), s.want);
    }
    // Cross-track error: positive to starboard of the track.
    SetBoat(45.05, 5.002);
    Tick();
    // The boat is 158 m off the track, so the error's magnitude exceeds 100 and its sign gives the
    // side.
    EXPECT_GT(GetFloat(FCID_IXTE), 100.0f);
    SetBoat(45.05, 4.998);
    Tick();
    EXPECT_LT(GetFloat(FCID_IXTE), -100.0f);
}

struct ComposeCase {
    const char* text;
    const char* param;
    const char* want;
};

TEST_F(NavAlarmTest, NoteTextComposition)
{
    // The first brace group is replaced by the parameter. A null parameter leaves nothing in its
    // place (hence the double space), and an unclosed brace swallows the rest of the text. FALSE
    // says the parameter is 8-bit.
    const ComposeCase cases[] = {
        {"Track {XXX} Saved", "T1", "Track T1 Saved"},
        {"Track {XXX} Saved", nullptr, "Track  Saved"},
        {"No braces here", "T1", "No braces here"},
        {"{XXX} deleted", "WP007", "WP007 deleted"},
        {"Open {brace", "P", "Open P"},
    };
    for (const ComposeCase& c : cases) {
        char out[NAV_ALARM_TEXT_SIZE];
        T_NAV_ALARM_vComposeNote(c.text, c.param, FALSE, out, sizeof out);
        EXPECT_STREQ(out, c.want) << c.text;
    }
    // A long parameter is cut at the buffer, never past it.
    std::string longName(400, 'x');
    char out[NAV_ALARM_TEXT_SIZE];
    T_NAV_ALARM_vComposeNote("A {XXX} B", longName.c_str(), FALSE, out, sizeof out);
    // 400 characters into a NAV_ALARM_TEXT_SIZE buffer give exactly size minus one characters, and
    // the last byte holds the terminator.
    EXPECT_EQ(strlen(out), NAV_ALARM_TEXT_SIZE - 1);
}

TEST_F(NavAlarmTest, TwoByteNoteReplacesBraceGroup)
{
    U_WSTRING_vSetUnicodeLanguage(TRUE);
    // Builds a two-byte string with a zero byte before each character and two zero bytes at the
    // end; for example "T1" becomes 00 'T' 00 '1' 00 00.
    auto wide = [](const char* s) {
        std::string w;
        for (; *s; ++s) {
            w.push_back('\0');
            w.push_back(*s);
        }
        w.append(2, '\0');
        return w;
    };
    std::string text = wide("Track {XXX} Saved");
    char out[NAV_ALARM_TEXT_SIZE];
    // FALSE passes an 8-bit parameter, which the composer widens to match the wide text.
    T_NAV_ALARM_vComposeNote(text.c_str(), "T1", FALSE, out, sizeof out);
    std::string widened = wide("Track T1 Saved");
    // Only the expected length is compared, and that length includes the two ending zero bytes.
    EXPECT_EQ(std::string(out, widened.size()), widened);
    std::string name = wide("WP");
    // TRUE says the parameter is already wide and is inserted as it stands.
    T_NAV_ALARM_vComposeNote(text.c_str(), name.c_str(), TRUE, out, sizeof out);
    std::string want = wide("Track WP Saved");
    EXPECT_EQ(std::string(out, want.size()), want);
    // The language form is global, so the test turns it back to 8-bit for the tests that follow.
    U_WSTRING_vSetUnicodeLanguage(FALSE);
}

TEST_F(NavAlarmTest, EachNoteCarriesItsOwnText)
{
    T_NAV_ALARM_vSetNavUIRawNote("first note");
    T_NAV_ALARM_vSetNavUIRawNote("second");
    // The raw mailbox is read instead of calling Drain, so the test can see the message's pointer
    // and tone fields.
    std::vector<MsgHeader*> raw;
    while (MsgHeader* h = L_MBOX_Receive(M_ALARM))
        raw.push_back(h);
    ASSERT_EQ(raw.size(), 2u);
    auto* m1 = reinterpret_cast<ALARM_SET_MESSAGE*>(raw[0]);
    auto* m2 = reinterpret_cast<ALARM_SET_MESSAGE*>(raw[1]);
    // Each message must hold its own copy of the text, not a buffer that the next note overwrites.
    EXPECT_STREQ(m1->pMessageString, "first note") << "a later note must not change an earlier one";
    EXPECT_STREQ(m2->pMessageString, "second");
    EXPECT_EQ(m1->pFunctionAlarmCancel, T_NAV_vUINoteCancelled);
    EXPECT_EQ(m1->InitialToneID, TONE_USE_CUSTOM);
    EXPECT_EQ(m1->pInitialCustomTone, nullptr) << "a note sounds no tone";
    // The received messages now belong to the test, which frees them.
    for (MsgHeader* h : raw)
        H_MEMORY_vFree(h);
}

TEST_F(NavAlarmTest, NoteCountsDownErrorStays)
{
    // The 2 is the note's countdown in ticks.
    T_NAV_vSetNavUINoteWithTimeout(&Drift_Alarm, nullptr, 2, FALSE);
    T_NAV_vSetNavUIError(&Off_Course_Alarm);
    // One set message for the note and one for the error.
    EXPECT_EQ(Drain().size(), 2u);
    Update(FALSE, FALSE, FALSE, FALSE);
    EXPECT_TRUE(Drain().empty());
    Update(FALSE, FALSE, FALSE, FALSE);
    EXPECT_EQ(Kinds(Drain()), (KindList{{kClear, NAV_UI_ALARM}})) << "the note after two ticks";
    // Ten ticks long after the note's countdown: the error stays up.
    for (int i = 0; i < 10; ++i)
        Update(FALSE, FALSE, FALSE, FALSE);
    EXPECT_TRUE(Drain().empty()) << "an error has no countdown";
    // The next error replaces it.
    T_NAV_vSetNavUIError(&Arrival_Alarm);
    std::vector<AlarmMsg> m = Drain();
    EXPECT_EQ(Kinds(m), (KindList{{kClear, NAV_UI_ALARM}, {kSet, NAV_UI_ALARM}}));
    EXPECT_EQ(m[1].text, "Arrival Alarm");
    EXPECT_EQ(m[1].cancel, T_NAV_vUIErrorCancelled);
}

TEST_F(NavAlarmTest, DismissedNoteStopsItsCountdown)
{
    // Without a timeout argument the note still counts down, as the six ticks below would show if
    // the dismissal did not stop it.
    T_NAV_vSetNavUINote(&Drift_Alarm, nullptr, FALSE);
    std::vector<AlarmMsg> m = Drain();
    ASSERT_EQ(m.size(), 1u);
    m[0].cancel();
    for (int i = 0; i < 6; ++i)
        Update(FALSE, FALSE, FALSE, FALSE);
    EXPECT_TRUE(Drain().empty());
}

TEST_F(NavAlarmTest, WithoutAlarmTaskNothingIsSentButStateMoves)
{
    // With FCID_TALR deleted there is no alarm-task mailbox, so nothing can be sent.
    H_DATABASE_vDeleteEntry(FCID_TALR);
    // Arrival is raised on this tick, and the five ticks below bring it to its due point, so the
    // hand-over still runs.
    Update(TRUE, FALSE, FALSE, TRUE);
    T_NAV_vSetNavUINote(&Drift_Alarm, nullptr, FALSE);
    for (int i = 0; i < 5; ++i)
        Update(TRUE, FALSE, FALSE, FALSE);
    EXPECT_EQ(s_arrivals, 1) << "the hand-over still runs";
    EXPECT_TRUE(Drain().empty());
    // The off-course alarm counts as raised: once the box is back, only its
    // withdrawal follows.
    U_TASK_MAILBOX_vPublish(FCID_TALR, M_ALARM, "alarm box", __FILE__, __LINE__);
    Update(FALSE, FALSE, FALSE, FALSE);
    EXPECT_EQ(Kinds(Drain()), (KindList{{kClear, NAV_OFF_COURSE_ALARM}}));
}

TEST_F(NavAlarmTest, AisAlarmPerTarget)
{
    // RaiseAis zeroes t first, so t needs no initialiser here.
    ais_DeviceInfo t;
    EXPECT_EQ(RaiseAis(&t).text, "AIS Alarm for <987654321>");
    // The target's own text field stays ended in its last byte even though the alarm text is
    // longer than it.
    EXPECT_EQ(t.sAlarmString[sizeof t.sAlarmString - 1], '\0');
    T_NAV_vUpdateAisAlarm(TRUE, &t);
    EXPECT_TRUE(Drain().empty());
    T_NAV_vUpdateAisAlarm(FALSE, &t);
    EXPECT_EQ(Kinds(Drain()), (KindList{{kClear, AIS_CPA_ALARM}}));
    // Dismissed: nothing to withdraw at the end.
    T_NAV_vUpdateAisAlarm(TRUE, &t);
    Drain();
    // Setting the cleared flag stands for the user's dismissal: the FALSE update then sends no
    // clear and resets the flag.
    t.bAisAlarmCleared = TRUE;
    T_NAV_vUpdateAisAlarm(FALSE, &t);
    EXPECT_TRUE(Drain().empty());
    EXPECT_FALSE(t.bAisAlarmCleared);
}

// The alarm text in the language's own form: 8-bit in a device set, wide in a
// wide language; the MMSI's brackets ones the language's set can draw.
TEST_F(NavAlarmTest, AisAlarmTextInTheLanguagesForm)
{
    // Widens each byte to a two-byte unit with a zero byte first, ending with a zero unit.
    auto wide = [](const std::string& s) {
        std::string w;
        for (char c : s) {
            w.push_back('\0');
            w.push_back(c);
        }
        return w.append(2, '\0');
    };
    // The language's own prefix, then the MMSI in brackets its set can draw.
    struct Case {
        U32 language;
        bool wide;
        const char* mmsi;
    } const cases[] = {
        {LANGUAGE_ENGLISH, false, " <987654321>"},          {LANGUAGE_GERMAN, false, " <987654321>"},
        {LANGUAGE_RUSSIAN, false, " (987654321)"},          {LANGUAGE_CROATIAN, false, " (987654321)"},
        {LANGUAGE_JAPANESE, true, " <987654321>"},          {LANGUAGE_ENGLISH_UNICODE, true, " <987654321>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        PutU32(FCID_SLNG, c.language);
        U_WSTRING_vSetUnicodeLanguage(c.wide);
        ais_DeviceInfo t;
        const AlarmMsg m = RaiseAis(&t);
        const char* prefix = AIS_Alarm_for[c.language];
        std::string want;
        if (c.wide) {
            size_t n = 0;
            // Finds the wide prefix's length by stepping two bytes at a time until a unit whose
            // two bytes are both zero.
            while (prefix[n] != 0 || prefix[n + 1] != 0)
                n += 2;
            want = std::string(prefix, n) + wide(c.mmsi);
        } else {
            // In the 8-bit form the terminator is part of what is compared.
            want = std::string(prefix) + c.mmsi + '\0';
        }
        // Only the start of the message's bytes is compared, as long as the expected text.
        EXPECT_EQ(m.bytes.substr(0, want.size()), want);
        // The target's own field keeps what fits, ended in the same form.
        const std::string kept(t.sAlarmString, sizeof t.sAlarmString);
        if (c.wide) {
            // In wide form the field keeps 18 bytes, nine units, and ends with a zero unit at
            // bytes 18 and 19.
            EXPECT_EQ(kept.substr(0, 18), want.substr(0, 18));
            EXPECT_EQ(kept.substr(18, 2), std::string(2, '\0'));
        } else {
            // In 8-bit form the field keeps 20 characters with the terminator at index 20.
            EXPECT_EQ(kept.substr(0, 20), want.substr(0, 20));
            EXPECT_EQ(kept[20], '\0');
        }
        // Withdraws this target's alarm, so RaiseAis in the next case sees a set message again.
        T_NAV_vUpdateAisAlarm(FALSE, &t);
        Drain();
    }
    U_WSTRING_vSetUnicodeLanguage(FALSE);
    PutU32(FCID_SLNG, LANGUAGE_ENGLISH);
}

// A long wide prefix is cut on a whole unit and still ended.
TEST_F(NavAlarmTest, AisAlarmTextEndsInsideSmallBuffers)
{
    for (BOOLEAN w : {FALSE, TRUE}) {
        U_WSTRING_vSetUnicodeLanguage(w);
        PutU32(FCID_SLNG, w ? LANGUAGE_JAPANESE : LANGUAGE_ENGLISH);
        char out[9];
        // The 'x' fill shows any byte that was not written.
        memset(out, 'x', sizeof out);
        T_NAV_ALARM_vComposeAisAlarm(123456789, out, sizeof out);
        if (w) {
            // The wide text is cut on a whole unit: three units of the prefix, then a zero unit,
            // fill the first eight bytes.
            EXPECT_EQ(std::string(out, 8), std::string("\0A\0I\0S\0\0", 8));
        } else {
            // Eight characters and the terminator fill the nine bytes.
            EXPECT_STREQ(out, "AIS Alar");
        }
    }
    U_WSTRING_vSetUnicodeLanguage(FALSE);
    PutU32(FCID_SLNG, LANGUAGE_ENGLISH);
}

} // namespace
