// Keyboard task: registration, delivery, clicks, long presses, POWER hold.
#include <string.h>

#include <new>
#include <thread>

#include "core/h_database.h"
#include "core/h_items.h"
#include "keys_support.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_sema.h"
#include "platform/dd_keyboard.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "ui/t_keyboard.h"

namespace {

using keystest::Signalled;

// Mailboxes for two client registrations; TearDown drains both.
constexpr MBOX kViewBox = 60;
constexpr MBOX kMenuBox = 61;

// Holds the fields copied from each received key change.
struct Got {
    U32 key;
    KEY_STATE state;
    U32 count;
    CURSOR_POSITION cursor;
};

// Drains the box, checking that each message is a key change with priority 1, then frees it.
std::vector<Got> Received(MBOX box)
{
    std::vector<Got> out;
    for (MsgHeader* m : keystest::Drain(box)) {
        auto* k = reinterpret_cast<MSG_KEY_CHANGE*>(m);
        EXPECT_EQ(k->header.Cmd, CMD_ID_KEY_CHANGE);
        EXPECT_EQ(m->MsgPriority, 1);
        out.push_back({k->key, k->state, k->count, k->cursor});
        H_MEMORY_vFree(m);
    }
    return out;
}

// Builds a registration in kernel memory and hands it straight to the handler; cursor_mode
// defaults to NOT_CURSOR_KEY.
void Register(MBOX box, U32 keys, KEY_STATE state, BOOLEAN repeat, KEY_USAGE usage, CURSOR_MODE mode = NOT_CURSOR_KEY)
{
    auto* msg = new (H_MEMORY_pvMalloc(sizeof(MSG_REGISTER_FOR_KEYS))) MSG_REGISTER_FOR_KEYS();
    msg->header.Cmd = CMD_ID_REGISTER_FOR_KEYS;
    msg->keys = keys;
    msg->mailbox = box;
    msg->state = state;
    msg->usage = usage;
    msg->cursor_mode = mode;
    msg->repeat = repeat;
    T_KEYBOARD_vHandleMessage(&msg->header.msghdr);
}

void Unregister(MBOX box, U32 keys)
{
    auto* msg = new (H_MEMORY_pvMalloc(sizeof(MSG_UNREGISTER_FOR_KEYS))) MSG_UNREGISTER_FOR_KEYS();
    msg->header.Cmd = CMD_ID_UNREGISTER_FOR_KEYS;
    msg->keys = keys;
    msg->mailbox = box;
    T_KEYBOARD_vHandleMessage(&msg->header.msghdr);
}

class KeyboardTask : public ::testing::Test {
protected:
    void SetUp() override
    {
        keystest::InitKernelOnce();
        keystest::KeypadWriter();
        // Every raw key starts up, so no key held by a previous test is seen as pressed.
        for (S32 i = 0; i < DKEY_NUM_KEYS; ++i)
            DD_KEYBOARD_vSetRawState(i, FALSE);
        H_KEYBOARD_vSetCursorKeyMode(3);
        keystest::ForgetKeyboardTask(); // mail another test's task left
        T_KEYBOARD_vStart();
        for (SEMA s : {SEMA_KEYCLICK_BAD, SEMA_KEYCLICK_GOOD, SEMA_KEYBOARD_LONG_GOTO, SEMA_KEYBOARD_LONG_MARK})
            L_SEMA_SetPending(s);
    }
    void TearDown() override
    {
        // Releasing every key and scanning once ends any hold before the restart clears the
        // registrations.
        for (S32 i = 0; i < DKEY_NUM_KEYS; ++i)
            DD_KEYBOARD_vSetRawState(i, FALSE);
        T_KEYBOARD_vScanKeys();
        T_KEYBOARD_vStart(); // frees the registrations
        keystest::ForgetKeyboardTask();
        for (MBOX box : {kViewBox, kMenuBox})
            for (MsgHeader* m : keystest::Drain(box))
                H_MEMORY_vFree(m);
    }
    // Sets one raw key and scans once, so each call produces at most one edge.
    void Press(DKEY k, bool down)
    {
        DD_KEYBOARD_vSetRawState(k, down ? TRUE : FALSE);
        T_KEYBOARD_vScanKeys();
    }
    // Advances the clock in 25 ms steps and scans after each one. For example, Run(1475) makes 59
    // scans; an ms value not divisible by 25 rounds up to the next step.
    void Run(TICKS ms)
    {
        for (TICKS t = 0; t < ms; t += 25) {
            L_CLOCK_Advance(25);
            T_KEYBOARD_vScanKeys();
        }
    }
    // Manual clock, so only Run and explicit advances move time.
    keystest::ManualClock clock;
};

// While both are registered, the menu registration outranks the view and receives repeated
// CURSOR_UP presses as CURSOR_NORTH. Once it is unregistered, the key returns to the view, which
// gets a single press with count 0 because it asked for no repeats.
TEST_F(KeyboardTask, HigherRankTakesTheKeyAndGivesItBack)
{
    Register(kViewBox, KEY_CURSOR, KEY_DOWN, FALSE, REGISTER_VIEW, CURSOR_4);
    Register(kMenuBox, KEY_CURSOR, KEY_DOWN, TRUE, REGISTER_MENU, CURSOR_4);
    Press(DKEY_CURSOR_UP, true);
    Run(500); // the menu's registration repeats
    auto menu = Received(kMenuBox);
    EXPECT_GT(menu.size(), 1u);
    EXPECT_EQ(menu[0].key, KEY_CURSOR);
    EXPECT_EQ(menu[0].cursor, CURSOR_NORTH);
    EXPECT_TRUE(Received(kViewBox).empty());
    Press(DKEY_CURSOR_UP, false);

    Unregister(kMenuBox, KEY_CURSOR);
    Press(DKEY_CURSOR_UP, true);
    Run(1000); // the view's does not
    EXPECT_TRUE(Received(kMenuBox).empty());
    auto view = Received(kViewBox);
    ASSERT_EQ(view.size(), 1u);
    EXPECT_EQ(view[0].state, KEY_DOWN);
    EXPECT_EQ(view[0].count, 0u);
}

// The later of two equal-rank registrations heads the list and gets both edges, since it asked for
// KEY_CHANGE.
TEST_F(KeyboardTask, LaterOfEqualRankWins)
{
    Register(kViewBox, KEY_ZOOM_IN, KEY_CHANGE, FALSE, REGISTER_VIEW);
    Register(kMenuBox, KEY_ZOOM_IN, KEY_CHANGE, FALSE, REGISTER_VIEW);
    Press(DKEY_ZOOM_IN, true);
    Press(DKEY_ZOOM_IN, false);
    EXPECT_EQ(Received(kMenuBox).size(), 2u);
    EXPECT_TRUE(Received(kViewBox).empty());
    EXPECT_EQ(T_KEYBOARD_pHeadOf(HKEY_ZOOM_IN)->mailbox, kMenuBox);
}

// A KEY_DOWN registration gets only the press, and the dropped release makes no sound. A key
// nobody registered gives a bad click on press only.
TEST_F(KeyboardTask, WantedEdgesAndClicks)
{
    Register(kViewBox, KEY_MENU, KEY_DOWN, FALSE, REGISTER_VIEW);
    Press(DKEY_MENU, true);
    Press(DKEY_MENU, false);
    auto got = Received(kViewBox);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].state, KEY_DOWN);
    EXPECT_FALSE(Signalled(SEMA_KEYCLICK_BAD)); // the dropped release is silent

    Press(DKEY_INFO, true); // nobody holds INFO
    EXPECT_TRUE(Signalled(SEMA_KEYCLICK_BAD));
    Press(DKEY_INFO, false);
    EXPECT_FALSE(Signalled(SEMA_KEYCLICK_BAD));
}

// 0xFFFF registers every key from HKEY_MENU up except POWER; POWER takes its own KEY_POWER
// registration.
TEST_F(KeyboardTask, MaskFFFFTakesAllButPowerAndMask001TakesPower)
{
    Register(kViewBox, 0xFFFF, KEY_CHANGE, FALSE, REGISTER_VIEW);
    for (S32 k = HKEY_MENU; k < HKEY_NUM_KEYS; ++k)
        ASSERT_NE(T_KEYBOARD_pHeadOf((HKEY_ID)k), nullptr) << k;
    EXPECT_EQ(T_KEYBOARD_pHeadOf(HKEY_POWER), nullptr);
    EXPECT_EQ(T_KEYBOARD_pHeadOf(HKEY_GOTO)->key_ID, KEY_GOTO);

    Register(kMenuBox, KEY_POWER, KEY_CHANGE, FALSE, REGISTER_VIEW);
    ASSERT_NE(T_KEYBOARD_pHeadOf(HKEY_POWER), nullptr);
    EXPECT_EQ(T_KEYBOARD_pHeadOf(HKEY_POWER)->mailbox, kMenuBox);
}

// Registrations are counted, so one unregister leaves one; an unregister from a mailbox that never
// registered changes nothing.
TEST_F(KeyboardTask, TwiceRegisteredSurvivesOneUnregister)
{
    Register(kViewBox, KEY_EXIT, KEY_DOWN, FALSE, REGISTER_VIEW);
    Register(kViewBox, KEY_EXIT, KEY_DOWN, FALSE, REGISTER_VIEW);
    Unregister(kViewBox, KEY_EXIT);
    Unregister(kMenuBox, KEY_EXIT); // never registered: nothing changes
    Press(DKEY_EXIT, true);
    EXPECT_EQ(Received(kViewBox).size(), 1u);
    Unregister(kViewBox, KEY_EXIT);
    EXPECT_EQ(T_KEYBOARD_pHeadOf(HKEY_EXIT), nullptr);
}

// Holding POWER shows nothing at 975 ms, then counts down from 1000 ms. Releasing at 2.5 s clears
// the text, and two more seconds pass without shutdown.
TEST_F(KeyboardTask, PowerHoldCountsDownAndReleaseCancels)
{
    Press(DKEY_POWER, true);
    char text[100];
    struct Step {
        TICKS at;
        const char* text;
    } const steps[] = {{975, ""}, {1000, "Shutdown in 2 seconds"}, {2000, "Shutdown in 1 seconds"}};
    TICKS now = 0;
    for (const Step& s : steps) {
        Run(s.at - now);
        now = s.at;
        T_KEYBOARD_vShutdownText(text, sizeof text);
        EXPECT_STREQ(text, s.text) << s.at;
    }
    Run(500);
    Press(DKEY_POWER, false); // at 2.5 s
    T_KEYBOARD_vShutdownText(text, sizeof text);
    EXPECT_STREQ(text, "");
    Run(2000); // nothing else happens (the process is still here)
}

// The long signal comes once, exactly at 1500 ms. It does not come again while the key is held,
// even with repeats going out, and is re-armed only by a release and a new press.
TEST_F(KeyboardTask, LongGotoSignalsOncePerPress)
{
    Register(kViewBox, KEY_GOTO, KEY_DOWN, TRUE, REGISTER_VIEW); // repeats must not re-arm it
    Press(DKEY_GOTO, true);
    Run(1475);
    EXPECT_FALSE(Signalled(SEMA_KEYBOARD_LONG_GOTO));
    Run(25);
    EXPECT_TRUE(Signalled(SEMA_KEYBOARD_LONG_GOTO));
    Run(1500);
    EXPECT_FALSE(Signalled(SEMA_KEYBOARD_LONG_GOTO));
    EXPECT_GT(Received(kViewBox).size(), 1u); // the short press and repeats went out too
    Press(DKEY_GOTO, false);
    Press(DKEY_GOTO, true);
    Run(1500);
    EXPECT_TRUE(Signalled(SEMA_KEYBOARD_LONG_GOTO));
}

TEST_F(KeyboardTask, LongMarkSignalsAfterHalfASecondMore)
{
    // The long MARK signal has fired by 1500 ms of holding.
    Press(DKEY_MARK, true);
    Run(1500);
    EXPECT_TRUE(Signalled(SEMA_KEYBOARD_LONG_MARK));
}

// With GOTO held, four seconds of POWER show no countdown, while long GOTO still fires.
TEST_F(KeyboardTask, GotoHeldFreezesThePowerSequence)
{
    Press(DKEY_GOTO, true);
    Press(DKEY_POWER, true);
    Run(4000);
    char text[100];
    T_KEYBOARD_vShutdownText(text, sizeof text);
    EXPECT_STREQ(text, "");
    EXPECT_TRUE(Signalled(SEMA_KEYBOARD_LONG_GOTO));
}

TEST_F(KeyboardTask, ModelChangeSendsResetToEveryTaskButItself)
{
    // Publishes an extra task mailbox, kViewBox, as a mailbox item. The model change must reach
    // it, and is deleted at the end.
    ASSERT_FALSE(H_DATABASE_bUpdateEverythingU32(FOURCC("TZZA"), (U32)kViewBox, P_NORMAL, D_MAILBOX, nullptr,
                                                 DB_NEVER_EXPIRES));
    auto* msg = new (H_MEMORY_pvMalloc(sizeof(MESSAGE_NEW_DATA))) MESSAGE_NEW_DATA();
    msg->Header.Cmd = CMD_ID_NEW_DATA;
    msg->FourCharId = FCID_SMDL;
    // A new-data message for FCID_SMDL sends exactly one RESET_POS to the other task and none to
    // the keyboard's own mailbox.
    T_KEYBOARD_vHandleMessage(&msg->Header.msghdr);
    auto got = keystest::Drain(kViewBox);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(reinterpret_cast<GENERIC_MESSAGE*>(got[0])->Cmd, CMD_ID_RESET_POS);
    H_MEMORY_vFree(got[0]);
    EXPECT_EQ(L_MBOX_Receive(M_KEYB), nullptr);
    H_DATABASE_vDeleteEntry(FOURCC("TZZA"));
}

TEST_F(KeyboardTask, ClientCallsNeedThePublishedMailbox)
{
    // With FCID_TKBD published, the client call posts to M_KEYB, and the test hands that message
    // to the handler itself.
    EXPECT_TRUE(U_KEYBOARD_bRegisterKeys(kViewBox, KEY_VIEW, KEY_CHANGE, FALSE, FALSE, NOT_CURSOR_KEY,
                                         REGISTER_EXCLUSIVE));
    MsgHeader* m = L_MBOX_Receive(M_KEYB);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(reinterpret_cast<GENERIC_MESSAGE*>(m)->Cmd, CMD_ID_REGISTER_FOR_KEYS);
    T_KEYBOARD_vHandleMessage(m);
    EXPECT_EQ(T_KEYBOARD_pHeadOf(HKEY_VIEW)->mailbox, kViewBox);

    // Without the published mailbox, both client calls return FALSE and post nothing.
    H_DATABASE_vDeleteEntry(FCID_TKBD);
    EXPECT_FALSE(U_KEYBOARD_bRegisterKeys(kViewBox, KEY_MENU, KEY_CHANGE, FALSE, FALSE, NOT_CURSOR_KEY,
                                          REGISTER_EXCLUSIVE));
    EXPECT_FALSE(U_KEYBOARD_bUnregisterKeys(kViewBox, KEY_VIEW));
    EXPECT_EQ(L_MBOX_Receive(M_KEYB), nullptr);
}

TEST_F(KeyboardTask, PowerHeldThreeSecondsShutsDownWithStatusTen)
{
    // The threadsafe death-test style runs the child process separately, which fits the helper
    // thread started inside the block.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Press(DKEY_POWER, true);
            // Let go once the shutdown waits for the key.
            std::thread release([] {
                // Waits, up to 20000, until the shutdown blocks on the clock, then releases POWER
                // and advances 250 ms so the wait can end. The child must then exit with status
                // 10.
                keystest::WaitUntil([] { return L_CLOCK_ManualWaiters() > 0; }, 20000);
                DD_KEYBOARD_vSetRawState(DKEY_POWER, FALSE);
                L_CLOCK_Advance(250);
            });
            release.detach();
            Run(3100);
        },
        ::testing::ExitedWithCode(10), "");
}

} // namespace
