// Depth alarms: raise, hold, withdrawal and re-arming against the set
// points, per source; the shallow and deep parts of the combined alarm each
// withdraw only their own alarm.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "alarm_support.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_language.h"
#include "depthalarm_support.h"
#include "geo/u_convert.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "sensors/s_depthalarm.h"

namespace {

// The alarm task's mailbox, read back by the test.
constexpr MBOX kAlarms = M_BTNC;

// Each case raises its alarms as mail in the kAlarms mailbox. SetUp names that mailbox as the
// alarm task's by writing FCID_TALR as a D_MAILBOX value. The last test shows that with the item
// gone, nothing is posted at all.
class DepthAlarm : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Runs only once for the whole suite; the conversion utility backs the 10 ft to metres
        // check further down.
        alarmtest::InitKernelOnce();
        U_CONVERT_vInitialiseConversionUtility();
    }
    void SetUp() override
    {
        // Another suite of this program may keep the manual clock on for
        // the whole run; switching it on again would restart it.
        wasManual = L_CLOCK_IsManual();
        if (!wasManual)
            L_CLOCK_UseManualClock(TRUE);
        // Order matters: the alarm state goes back to cleared first, then FCID_TALR is deleted and
        // rewritten, so no value left by another suite survives.
        depthtest::ResetDepthAlarms();
        H_DATABASE_vDeleteEntry(FCID_TALR);
        H_DATABASE_bUpdateEverythingU32(FCID_TALR, kAlarms, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
        // Drains mail left over from a previous case or suite; the events this produces are then
        // thrown away.
        Read();
        events.clear();
        // Taken after the drain, so every event time and every Reading::ms counts from this case's
        // own start.
        start = L_CLOCK_qwGetTimeInMillis();
        cancel = nullptr;
    }
    void TearDown() override
    {
        // Frees any mail still waiting before the item that points to the mailbox goes away.
        Read();
        H_DATABASE_vDeleteEntry(FCID_TALR);
        if (!wasManual)
            L_CLOCK_UseManualClock(FALSE);
    }
    // The alarm task's mail since the last look, as "<ms> set <slot> <text>"
    // or "<ms> clear <slot>"; keeps the cancel callback of the last alarm.
    void Read()
    {
        for (MsgHeader* h : alarmtest::Drain(kAlarms)) {
            auto* g = reinterpret_cast<GENERIC_MESSAGE*>(h);
            // Time since the case began, e.g. a set message read with the clock at start + 10 ms
            // gives "10 set 3 ...".
            const std::string t = std::to_string(L_CLOCK_qwGetTimeInMillis() - start) + " ";
            if (g->Cmd == CMD_ID_SET_ALARM) {
                auto* m = reinterpret_cast<ALARM_SET_MESSAGE*>(h);
                events.push_back(t + "set " + std::to_string(m->Priority) + " " + m->pMessageString);
                cancel = m->pFunctionAlarmCancel;
                last = *m;
            } else if (g->Cmd == CMD_ID_CLEAR_ALARM) {
                events.push_back(t + "clear " + std::to_string(reinterpret_cast<ALARM_CLEAR_MESSAGE*>(h)->Priority));
            } else {
                events.push_back(t + "other");
            }
            H_MEMORY_vFree(h);
        }
    }
    // Moves the manual clock forward by the gap between ms and the time already passed. A repeated
    // time, such as two readings at 9000, leaves the clock where it is; a time that goes backwards
    // fails the case.
    void At(U64 ms)
    {
        const U64 now = L_CLOCK_qwGetTimeInMillis() - start;
        ASSERT_GE(ms, now);
        if (ms > now)
            L_CLOCK_Advance((TICKS)(ms - now));
    }
    std::vector<std::string> events;
    BOOLEAN wasManual = FALSE;
    U64 start = 0;
    ALARM_CALLBACK cancel = nullptr;
    ALARM_SET_MESSAGE last = {};
};

// One call of the compare function at ms after the case start. deep is only passed on for combined
// cases.
struct Reading {
    U64 ms;
    float depth;
    float shallow; // set points, metres
    float deep;
    bool dismiss = false; // the user dismisses the standing alarm first
};

// events lists every message the case should produce, in order, in the form that Read() writes.
struct Case {
    const char* name;
    bool combined; // S_DEPTH2ALARM_... rather than the shallow alarm alone
    DEPTH_SOURCE source;
    std::vector<Reading> readings;
    std::vector<std::string> events;
};

TEST_F(DepthAlarm, Sequences)
{
    const DEPTH_SOURCE L = DEPTH_SOURCE_LOCAL_DEPTH, R = DEPTH_SOURCE_REMOTE_DEPTH;
    // Worked numbers: in "4.0 m holds", the last reading in the zone is at 4000, so the alarm is
    // still held at 9000 (4000 + 5000) and withdrawn at 9001. With a 3 m set point, 3 + 3.048 =
    // 6.048 m, so 6.1 m lies beyond 10 ft of it and 4.0 m within. Slot 3 is the local source and
    // slot 4 the remote one.
    const Case cases[] = {
        {"raised once at 2.9 m", false, L,
         {{0, 5.0f, 3, 0}, {10, 2.9f, 3, 0}, {20, 2.9f, 3, 0}, {30, 2.9f, 3, 0}},
         {"10 set 3 Depth Alarm"}},
        {"dismissed: nothing at 2.5 m; 3.1 m re-arms and 2.9 m raises again", false, L,
         {{0, 2.9f, 3, 0}, {10, 2.5f, 3, 0, true}, {20, 2.5f, 3, 0}, {30, 3.1f, 3, 0}, {40, 2.9f, 3, 0}},
         {"0 set 3 Depth Alarm", "40 set 3 Depth Alarm"}},
        {"4.0 m holds the alarm 5 s after the last reading in the zone", false, L,
         {{0, 2.9f, 3, 0}, {1000, 4.0f, 3, 0}, {4000, 2.9f, 3, 0}, {6000, 4.0f, 3, 0}, {9000, 4.0f, 3, 0},
          {9001, 4.0f, 3, 0}, {9002, 4.0f, 3, 0}},
         {"0 set 3 Depth Alarm", "9001 clear 3"}},
        {"6.1 m, beyond 10 ft, withdraws at once", false, L,
         {{0, 2.9f, 3, 0}, {100, 6.1f, 3, 0}},
         {"0 set 3 Depth Alarm", "100 clear 3"}},
        {"set point 0 withdraws, and is off", false, L,
         {{0, 2.9f, 3, 0}, {100, 2.9f, 0, 0}, {200, 0.5f, 0, 0}},
         {"0 set 3 Depth Alarm", "100 clear 3"}},
        {"the remote source in its own slot with its own text", false, R,
         {{0, 2.9f, 3, 0}, {100, 6.1f, 3, 0}},
         {"0 set 4 Remote Depth Alarm", "100 clear 4"}},
        {"combined: shallow water", true, L,
         {{0, 2.9f, 3, 20}, {10, 2.9f, 3, 20}, {20, 10.0f, 3, 20}},
         {"0 set 3 Shallow Water2", "20 clear 3"}},
        {"combined: the shallow part leaves a deep alarm standing", true, L,
         {{0, 25.0f, 3, 20}, {10, 25.0f, 3, 20}, {6000, 25.0f, 3, 20}, {6010, 10.0f, 3, 20}},
         {"0 set 3 Deep Water", "6010 clear 3"}},
        {"combined: a shallow alarm replaced by the deep one does not withdraw it", true, L,
         {{0, 2.9f, 3, 5}, {100, 5.5f, 3, 5}, {6000, 5.5f, 3, 5}, {6100, 4.0f, 3, 5}, {11000, 4.0f, 3, 5},
          {11101, 4.0f, 3, 5}},
         {"0 set 3 Shallow Water2", "100 set 3 Deep Water", "11101 clear 3"}},
        {"combined: a dismissed deep alarm re-arms once the depth leaves its zone", true, R,
         {{0, 25.0f, 3, 20}, {10, 25.0f, 3, 20, true}, {20, 25.0f, 3, 20}, {30, 19.0f, 3, 20}, {40, 21.0f, 3, 20}},
         {"0 set 4 Deep Water", "40 set 4 Deep Water"}},
    };
    // All cases share one test. TearDown then SetUp between them gives each case cleared alarms,
    // an empty mailbox and its own start time.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        for (const Reading& r : c.readings) {
            At(r.ms);
            // The dismiss happens before the reading at the same time, through the callback taken
            // from the last set message.
            if (r.dismiss) {
                ASSERT_NE(cancel, nullptr);
                cancel(); // as the alarm task does when a key dismisses it
            }
            if (c.combined)
                S_DEPTH2ALARM_vCompareNewDepthAgainstAlarmSetPoint(c.source, r.depth, r.shallow, r.deep);
            else
                S_DEPTHALARM_vCompareNewDepthAgainstAlarmSetPoint(c.source, r.depth, r.shallow);
            // Read straight after each reading, so each event carries the time of the reading that
            // caused it.
            Read();
        }
        EXPECT_EQ(events, c.events);
    }
}

TEST_F(DepthAlarm, AlarmMessageCarriesTheDepthTonesAndCallback)
{
    S_DEPTHALARM_vInitDepthAlarms();
    // 1.0 m against a 3 m set point raises a single local alarm; its message is then checked field
    // by field through the copy in last.
    S_DEPTHALARM_vCompareNewDepthAgainstAlarmSetPoint(DEPTH_SOURCE_LOCAL_DEPTH, 1.0f, 3.0f);
    Read();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(last.Priority, DEPTH_ALARM);
    EXPECT_EQ(last.pLeftIcon, nullptr);
    // Pointer equality: the text must be the language table's own entry for the current language,
    // not a copy.
    EXPECT_EQ(last.pMessageString, Depth_Alarm[nCurrentLanguage()]);
    EXPECT_EQ(last.InitialToneID, TONE_USE_CUSTOM);
    EXPECT_EQ(last.pInitialCustomTone, &g_tDepthAlarmTone);
    EXPECT_EQ(last.ReminderToneID, TONE_USE_CUSTOM);
    EXPECT_EQ(last.pReminderCustomTone, &g_tDepthAlarmReminderTone);
    EXPECT_EQ(last.pFunctionAlarmCancel, vAlarmCancelledCallback);
    // The expected tone lengths in ms: 900 for the first tone and 1900 for the reminder.
    EXPECT_EQ(T_TONE_u32CalculateToneLength(TONE_USE_CUSTOM, &g_tDepthAlarmTone), 900u);
    EXPECT_EQ(T_TONE_u32CalculateToneLength(TONE_USE_CUSTOM, &g_tDepthAlarmReminderTone), 1900u);
    EXPECT_FLOAT_EQ(g_tDepthAlarmTone.tone[0].sFreq.fHigh, 3500.0f);
    EXPECT_FLOAT_EQ(g_tDepthAlarmTone.tone[0].sFreq.fNormal, 2500.0f);
    EXPECT_FLOAT_EQ(g_tDepthAlarmTone.tone[0].sFreq.fLow, 1500.0f);
    EXPECT_NEAR(dConvertToInternal(10, D_DEPTH, U_FEET), 3.048, 1e-6);

    // Posting straight to slot 4: ACTIVE gives a set with the given text, and MANUALLY_CANCELLED
    // gives a clear. The earlier local set is still in events, so three entries are expected.
    vPostDepthAlarmMessage(DEPTH_SOURCE_REMOTE_DEPTH, DEPTH_ALARM_ACTIVE, Deep_Water);
    vPostDepthAlarmMessage(DEPTH_SOURCE_REMOTE_DEPTH, DEPTH_ALARM_MANUALLY_CANCELLED, nullptr);
    Read();
    EXPECT_EQ(last.pFunctionAlarmCancel, vRemoteAlarmCancelledCallback);
    EXPECT_EQ(events, (std::vector<std::string>{"0 set 3 Depth Alarm", "0 set 4 Deep Water", "0 clear 4"}));

    // With the item gone there is no mailbox to post to, so the call must leave kAlarms empty.
    H_DATABASE_vDeleteEntry(FCID_TALR);
    vPostDepthAlarmMessage(DEPTH_SOURCE_LOCAL_DEPTH, DEPTH_ALARM_ACTIVE, nullptr);
    EXPECT_TRUE(alarmtest::Drain(kAlarms).empty()) << "nothing sent without the alarm task";
}

} // namespace
