// The countdown timer with the real alarm task: the task hands it the keys of
// its screens and shows, then removes, the timer alarm.
#include "sensors/t_alarm_internal.h"
#include "timer_support.h"

using namespace timertest;

namespace {

constexpr MBOX kTone = M_TONE;

// Uses the real alarm task's state and message handler, so the timer's posts to "TALR" are
// actually handled.
class TimerWithAlarmTask : public TimerTest {
protected:
    void SetUp() override
    {
        TimerTest::SetUp();
        // The alarm list is emptied before the status is set to running and the tone mailbox is
        // set, so no message from an earlier test is shown.
        Empty();
        H_DATABASE_bUpdateValueU32(FCID_CCST, 3, P_NORMAL); // running
        // With a tone mailbox set and the task running, a shown alarm sends its tone to kTone,
        // where the test can read it.
        talarm::s_state.ToneMailbox = kTone;
        talarm::s_state.bRunning = TRUE;
    }
    void TearDown() override
    {
        // The list is emptied and the task stopped before the base teardown resets the timer.
        Empty();
        talarm::s_state.bRunning = FALSE;
        Drain(kTone);
        TimerTest::TearDown();
    }
    // Frees each stored alarm message, zeroes the count, and sets the shown index to -1, meaning
    // no alarm is shown.
    static void Empty()
    {
        for (ALARM_SET_MESSAGE*& m : talarm::s_state.pAlarmSetMessageList) {
            if (m != nullptr)
                H_MEMORY_vFree(m);
            m = nullptr;
        }
        talarm::s_state.u32ActiveAlarmsInList = 0;
        talarm::s_state.s32CurrentAlarmMessageBeingDisplayed = -1;
    }
    // What the timer posted to "TALR", handled by the task.
    static void Deliver()
    {
        while (MsgHeader* m = L_MBOX_Receive(kAlarm))
            T_ALARM_vHandleMessage(m);
    }
    static void TaskKey(U32 key, CURSOR_POSITION c = CURSOR_ILLEGAL)
    {
        // The key message is taken from H_MEMORY like the messages the task normally receives, not
        // from the stack.
        auto* m = static_cast<MSG_KEY_CHANGE*>(H_MEMORY_pvMalloc(sizeof(MSG_KEY_CHANGE)));
        memset(m, 0, sizeof *m);
        m->header.Cmd = CMD_ID_KEY_CHANGE;
        m->key = key;
        m->state = KEY_DOWN;
        m->cursor = c;
        T_ALARM_vHandleMessage(&m->header.msghdr);
    }
    static S32 Shown() { return talarm::s_state.s32CurrentAlarmMessageBeingDisplayed; }
};

// A key given to the alarm task while the setup screen is open goes on to the timer. East on the
// hours gives 1 hour, Exit after a change asks the question, and West answers No: the screen
// closes and 0 comes back.
TEST_F(TimerWithAlarmTask, SetupScreenTakesTheTasksKeys)
{
    T_ALARM_vInitTimer();
    TaskKey(KEY_CURSOR, CURSOR_EAST);
    EXPECT_EQ(S().u32TimerValueHours, 1u);
    TaskKey(KEY_EXIT);
    EXPECT_TRUE(S().bExitWarning);
    TaskKey(KEY_CURSOR, CURSOR_WEST);
    EXPECT_FALSE(T_ALARM_bTimerSetupOpen());
    EXPECT_EQ(S().u32TimerValue, 0u);
}

TEST_F(TimerWithAlarmTask, RunOutShowsTheTimerAlarmAndClearRemovesIt)
{
    // A 2 s countdown is checked for 3 s so that it runs past its end.
    SetStaw(2);
    T_ALARM_vLoadTimer();
    T_ALARM_vStartTimer();
    Seconds(3);
    ASSERT_TRUE(T_ALARM_bTimerWarningUp());
    Deliver();
    EXPECT_EQ(Shown(), (S32)TIMER_ALARM);
    // Each tone message is kept and then freed below, which leaves kTone empty for the teardown.
    std::vector<MsgHeader*> tones;
    while (MsgHeader* m = L_MBOX_Receive(kTone))
        tones.push_back(m);
    ASSERT_EQ(tones.size(), 1u);
    EXPECT_EQ(reinterpret_cast<MSG_PLAY_TONE*>(tones[0])->StandardToneID, TONE_ALARM_ALERT);
    for (MsgHeader* m : tones)
        H_MEMORY_vFree(m);
    TaskKey(KEY_CURSOR, CURSOR_WEST); // "Clear", through the task
    EXPECT_FALSE(T_ALARM_bTimerWarningUp());
    Deliver();
    EXPECT_EQ(Shown(), -1);
    // After the clear, ITAW shows the full duration again.
    EXPECT_EQ(Itaw(), 2);
}

} // namespace
