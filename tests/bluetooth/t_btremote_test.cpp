// The remote task on a driven clock: what the dongle's messages make it send
// to the NMEA task and write to the dictionary, its timers, and its keys.
#include "bluetooth/t_btremote.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "bluetooth/t_btremote_internal.h"
#include "btremote_golden.h"
#include "core/h_database.h"
#include "core/h_databox.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "graphics/g_buffers.h"
#include "graphics/g_color.h"
#include "graphics/g_truetype.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "platform/h_keyboard.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "position/t_nmea.h"
#include "chart/u_chart_generic.h"
#include "chart/u_chart_generic_internal.h"
#include "core/u_layer_ids.h"
#include "graphics/g_string.h"
#include "ui/u_keyboard.h"
#include "ui/u_menu.h"
#include "ui/u_view.h"

namespace {

constexpr MBOX kKeyboard = M_KEYB;

class BtRemote : public ::testing::Test {
protected:
    void SetUp() override
    {
        static std::once_flag once;
        std::call_once(once, [] {
            L_KERNEL_vInit();
            H_DATABASE_vInit();
            L_MBOX_DefineSema(M_BT_REMOTE, SEMA_MBOX_BTREMOTE);
        });
        L_CLOCK_UseManualClock(TRUE);
        H_DATABASE_vInit();
        Drain();
        T_BTREMOTE_vInit();
    }
    void TearDown() override
    {
        tbtremote::ResetState();
        Drain();
        L_CLOCK_UseManualClock(FALSE);
    }
    static void Drain()
    {
        for (MBOX b : {(MBOX)M_BT_REMOTE, (MBOX)M_NMEA, (MBOX)M_VIEWKEY, kKeyboard})
            while (MsgHeader* m = L_MBOX_Receive(b))
                H_MEMORY_vFree(m);
        for (const SEMA* s = T_BTREMOTE_pWaitList(); *s != 0; s++)
            L_SEMA_SetPending(*s);
        for (SEMA s : {SEMA_KEYCLICK_GOOD, SEMA_KEYBOARD_LONG_GOTO})
            L_SEMA_SetPending(s);
    }
    static void Pump()
    {
        for (bool any = true; any;) {
            any = false;
            for (const SEMA* s = T_BTREMOTE_pWaitList(); *s != 0; s++)
                if (L_SEMA_bSignalled(*s)) {
                    L_SEMA_SetPending(*s);
                    T_BTREMOTE_vHandleSemaphore(*s);
                    any = true;
                }
        }
    }
    static void Advance(TICKS ms)
    {
        for (TICKS done = 0; done < ms; done += 100) {
            L_CLOCK_Advance(100);
            Pump();
        }
    }
    template <typename M> static M* New(U32 type)
    {
        auto* m = static_cast<M*>(H_MEMORY_pvCalloc(1, sizeof(M)));
        m->Header.Cmd = CMD_ID_BLUETOOTH_REMOTE_RX;
        m->eMsgtype = type;
        return m;
    }
    template <typename M> static void Post(M* m)
    {
        L_MBOX_Send(M_BT_REMOTE, &m->Header.msghdr, 3, 0);
        Pump();
    }
    static void Generic(U32 type, U8 value = 0)
    {
        auto* m = New<MSG_BLUETOOTH_REMOTE_GENERIC>(type);
        m->u8Value = value;
        Post(m);
    }
    static void OpMode(const char* digits)
    {
        auto* m = New<MSG_BLUETOOTH_REMOTE_STATUS>(BLUETOOTH_TYPE_STATUS);
        m->eStatusType = REMOTE_STATUS_TYPE_OP_MODE;
        m->au8Status[0] = (U8)digits[0];
        m->au8Status[1] = (U8)digits[1];
        Post(m);
    }
    static void Button(U32 key, U32 state, U32 ms)
    {
        auto* m = New<MSG_BLUETOOTH_REMOTE_BUTTON>(BLUETOOTH_TYPE_BUTTON);
        m->eRemoteKey = key;
        m->eRemoteKeyState = state;
        m->u32Timestamp = ms;
        Post(m);
    }
    // The requests the task handed the NMEA task, as "type,value".
    static std::vector<std::string> Requests()
    {
        std::vector<std::string> out;
        while (MsgHeader* h = L_MBOX_Receive(M_NMEA)) {
            auto* m = reinterpret_cast<MSG_BLUETOOTH_REMOTE_GENERIC*>(h);
            EXPECT_EQ(m->Header.Cmd, (U32)CMD_ID_BLUETOOTH_REMOTE_TX);
            out.push_back(std::to_string(m->eMsgtype) + "," + std::to_string(m->u8Value));
            H_MEMORY_vFree(h);
        }
        return out;
    }
    // The key messages of a mailbox, as "key:state".
    static std::vector<std::string> Keys(MBOX b)
    {
        std::vector<std::string> out;
        while (MsgHeader* h = L_MBOX_Receive(b)) {
            auto* m = reinterpret_cast<MSG_KEY_CHANGE*>(h);
            EXPECT_EQ(m->header.Cmd, (U32)CMD_ID_KEY_CHANGE);
            EXPECT_EQ(m->count, 1u);
            out.push_back(std::to_string(m->key) + ":" + std::to_string((int)m->state));
            H_MEMORY_vFree(h);
        }
        return out;
    }
    static S64 Item(FOURCHARID id)
    {
        U32 v = 0;
        return H_DATABASE_bFetchU32(id, &v, nullptr, nullptr) ? (S64)v : -1;
    }
    static void Put(FOURCHARID id, U32 v, DATA_TYPE t = D_UNKNOWN)
    {
        H_DATABASE_bUpdateEverythingU32(id, v, P_NORMAL, t, nullptr, DB_NEVER_EXPIRES);
    }
};

const std::string kAskMode = std::to_string(BLUETOOTH_TYPE_STATUS) + ",1";

TEST_F(BtRemote, SilentUntilTheDongleSpeaksThenAsksItsModeOnce)
{
    Advance(60000);
    EXPECT_TRUE(Requests().empty());
    EXPECT_EQ(Item(FCID_IBTD), 0); // as the defaults left it
    EXPECT_FALSE(tbtremote::TimerHeld(SEMA_TIMER_BT_HB));

    Generic(BLUETOOTH_TYPE_HELLO);
    EXPECT_EQ(Requests(), std::vector<std::string>{kAskMode}); // idle at first word, asked once
    EXPECT_EQ(Item(FCID_IBTD), 1);
    EXPECT_EQ(Item(FCID_IBTR), 0);
    EXPECT_TRUE(tbtremote::TimerHeld(SEMA_TIMER_BT_HB));
    // A hello while the heartbeat runs does nothing more.
    Generic(BLUETOOTH_TYPE_HELLO);
    EXPECT_TRUE(Requests().empty());
    Generic(BLUETOOTH_TYPE_HB, 87);
    EXPECT_EQ(tbtremote::BatteryStatus(), 87u);
}

// A request goes out, its sentence's checksum comes back from the NMEA task;
// a matching ACK clears it, else one resend after 1 s and none after that.
TEST_F(BtRemote, AcknowledgementAndASingleResend)
{
    Generic(BLUETOOTH_TYPE_HELLO);
    ASSERT_EQ(Requests().size(), 1u);
    Generic(BLUETOOTH_TYPE_CHECKSUM, 0x4C);
    Generic(BLUETOOTH_TYPE_ACK, 0x4C);
    Advance(5000);
    EXPECT_TRUE(Requests().empty());
    EXPECT_FALSE(tbtremote::TimerHeld(SEMA_TIMER_BT_ACK));

    // Again, left unanswered.
    tbtremote::ResetState();
    Generic(BLUETOOTH_TYPE_HELLO);
    ASSERT_EQ(Requests().size(), 1u);
    Generic(BLUETOOTH_TYPE_CHECKSUM, 0x4C);
    Advance(900);
    EXPECT_TRUE(Requests().empty());
    Advance(200);
    EXPECT_EQ(Requests(), std::vector<std::string>{kAskMode}); // sent twice in all
    Generic(BLUETOOTH_TYPE_CHECKSUM, 0x4C);
    Advance(10000);
    EXPECT_TRUE(Requests().empty());
    // A wrong ACK still releases the timer but keeps the request.
    Generic(BLUETOOTH_TYPE_ACK, 0x11);
    EXPECT_FALSE(tbtremote::TimerHeld(SEMA_TIMER_BT_ACK));
    Generic(BLUETOOTH_TYPE_CHECKSUM, 0x4D);
    Advance(1100);
    EXPECT_EQ(Requests(), std::vector<std::string>{kAskMode});
}

TEST_F(BtRemote, OperatingModes)
{
    struct Case {
        const char* digits;
        S64 connected; // "IBTR" after the report, the remote connected before
        S64 dongle;
    } cases[] = {
        {"00", 0, 1}, {"01", 0, 1}, {"02", 0, 1}, {"03", 0, 1}, {"04", 0, 1},
        {"05", 1, 1}, // normal: the connected flag stays as the keys left it
        {"06", 1, 1}, // idle already (the first message made it so): no change, nothing done
        {"0A", 1, 1}, {"FF", 1, 1},
    };
    for (const Case& c : cases) {
        tbtremote::ResetState();
        H_DATABASE_vInit();
        T_BTREMOTE_vInit();
        Button(REMOTE_KEY_VIEW2, REMOTE_KEY_RELEASE, 0); // the remote is connected
        ASSERT_EQ(Item(FCID_IBTR), 1);
        Requests();
        OpMode(c.digits);
        EXPECT_EQ(Item(FCID_IBTR), c.connected) << c.digits;
        EXPECT_EQ(Item(FCID_IBTD), c.dongle) << c.digits;
        EXPECT_TRUE(Requests().empty()) << c.digits; // the heartbeat was already running
    }
}

// Lost after more than 45 s of silence, measured on the monotonic clock;
// told once.
TEST_F(BtRemote, RemoteLostAfterSilence)
{
    Generic(BLUETOOTH_TYPE_HELLO);
    Button(REMOTE_KEY_VIEW1, REMOTE_KEY_RELEASE, 0);
    ASSERT_EQ(Item(FCID_IBTR), 1);
    Advance(45000); // heartbeat ticks at 15, 30 and 45 s: 45 s of silence is not yet lost
    EXPECT_EQ(Item(FCID_IBTR), 1);
    EXPECT_EQ(Item(FCID_IBTD), 1);
    Advance(15000); // the tick at 60 s
    EXPECT_EQ(Item(FCID_IBTR), 0);
    EXPECT_EQ(Item(FCID_IBTD), 0);
    Put(FCID_IBTD, 7);
    Advance(30000);
    EXPECT_EQ(Item(FCID_IBTD), 7); // once
    // A wall-clock jump (the GPS setting the clock) changes nothing.
    Generic(BLUETOOTH_TYPE_HB, 50);
    L_UTILS_vSetSysDate(2000000000u);
    Advance(15000);
    EXPECT_EQ(Item(FCID_IBTD), 7);
}

TEST_F(BtRemote, ViewKeysAndBothArrows)
{
    Put(FCID_TVUE, M_VIEWKEY, D_MAILBOX);
    Button(REMOTE_KEY_VIEW1, REMOTE_KEY_PRESS, 100);
    Button(REMOTE_KEY_VIEW1, REMOTE_KEY_RELEASE, 200);
    Button(REMOTE_KEY_VIEW2, REMOTE_KEY_PRESS, 300);
    const std::string exitDown = std::to_string(KEY_EXIT) + ":" + std::to_string(KEY_DOWN);
    const std::string exitUp = std::to_string(KEY_EXIT) + ":" + std::to_string(KEY_UP);
    const std::string viewDown = std::to_string(KEY_VIEW) + ":" + std::to_string(KEY_DOWN);
    const std::string viewUp = std::to_string(KEY_VIEW) + ":" + std::to_string(KEY_UP);
    EXPECT_EQ(Keys(M_VIEWKEY), (std::vector<std::string>{exitDown, exitUp, viewDown, viewUp}));
    // Both arrows: the second does nothing, and no key acts until a release.
    Button(REMOTE_KEY_VIEW1, REMOTE_KEY_PRESS, 400);
    Button(REMOTE_KEY_VIEW2, REMOTE_KEY_PRESS, 450);
    EXPECT_TRUE(Keys(M_VIEWKEY).empty());
    Button(REMOTE_KEY_VIEW1, REMOTE_KEY_RELEASE, 500);
    Button(REMOTE_KEY_VIEW1, REMOTE_KEY_PRESS, 600);
    EXPECT_EQ(Keys(M_VIEWKEY), (std::vector<std::string>{exitDown, exitUp}));
    Button(REMOTE_KEY_VIEW1, REMOTE_KEY_RELEASE, 650);
    // Without the view task nothing is sent; keys outside 0-6 are ignored.
    H_DATABASE_vDeleteEntry(FCID_TVUE);
    Button(REMOTE_KEY_VIEW2, REMOTE_KEY_PRESS, 700);
    Button(REMOTE_KEY_VIEW2, REMOTE_KEY_RELEASE, 750);
    Button(7, REMOTE_KEY_PRESS, 800);
    EXPECT_TRUE(Keys(M_VIEWKEY).empty());
}

// Held MARK runs the "SK01" choice once: at the button timer, or at a release
// stamped more than 1000 ms after the press.
TEST_F(BtRemote, HeldMarkRunsItsChoiceOnce)
{
    Put(FCID_SK01, 1); // man overboard
    auto* nd = static_cast<MESSAGE_NEW_DATA*>(H_MEMORY_pvCalloc(1, sizeof(MESSAGE_NEW_DATA)));
    nd->Header.Cmd = CMD_ID_NEW_DATA;
    nd->FourCharId = FCID_SK01;
    nd->dbValue.u32Val = 1;
    L_MBOX_Send(M_BT_REMOTE, &nd->Header.msghdr, 3, 0);
    Pump();

    Button(REMOTE_KEY_MARK, REMOTE_KEY_PRESS, 0);
    Advance(900);
    EXPECT_FALSE(L_SEMA_bSignalled(SEMA_KEYBOARD_LONG_GOTO));
    Advance(200);
    EXPECT_TRUE(L_SEMA_bSignalled(SEMA_KEYBOARD_LONG_GOTO));
    L_SEMA_SetPending(SEMA_KEYBOARD_LONG_GOTO);
    Button(REMOTE_KEY_PLUS, REMOTE_KEY_PRESS, 1200); // another key while MARK is down: ignored
    Button(REMOTE_KEY_MARK, REMOTE_KEY_RELEASE, 3000);
    EXPECT_FALSE(L_SEMA_bSignalled(SEMA_KEYBOARD_LONG_GOTO));

    // The release's stamp decides even before the timer ran.
    Button(REMOTE_KEY_MARK, REMOTE_KEY_PRESS, 10000);
    Button(REMOTE_KEY_MARK, REMOTE_KEY_RELEASE, 11001);
    EXPECT_TRUE(L_SEMA_bSignalled(SEMA_KEYBOARD_LONG_GOTO));
    EXPECT_FALSE(tbtremote::TimerHeld(SEMA_TIMER_BT_BUTTON));
    L_SEMA_SetPending(SEMA_KEYBOARD_LONG_GOTO);

    // Power off: the keyboard task is asked for the orderly shutdown.
    tbtremote::ResetState();
    Put(FCID_SK01, 0);
    Put(FCID_TKBD, kKeyboard, D_MAILBOX);
    T_BTREMOTE_vInit();
    Button(REMOTE_KEY_MARK, REMOTE_KEY_PRESS, 0);
    Advance(1100);
    auto* off = reinterpret_cast<MSG_INITIATE_SHUTDOWN*>(L_MBOX_Receive(kKeyboard));
    ASSERT_NE(off, nullptr);
    EXPECT_EQ(off->header.Cmd, (U32)CMD_ID_INITIATE_SHUTDOWN);
    EXPECT_FALSE(off->bReset);
    EXPECT_TRUE(off->bPowerOff);
    H_MEMORY_vFree(off);
}

// A stored choice outside its group reads as the first and is rewritten.
TEST_F(BtRemote, StoredMarkChoiceOutsideItsGroup)
{
    tbtremote::ResetState();
    Put(FCID_SK01, 9);
    Put(FCID_TKBD, kKeyboard, D_MAILBOX);
    T_BTREMOTE_vInit();
    EXPECT_EQ(Item(FCID_SK01), 0);
    Button(REMOTE_KEY_MARK, REMOTE_KEY_PRESS, 0);
    Button(REMOTE_KEY_MARK, REMOTE_KEY_RELEASE, 1500);
    MsgHeader* off = L_MBOX_Receive(kKeyboard);
    EXPECT_NE(off, nullptr);
    H_MEMORY_vFree(off);
}

// In ice mode only new data, reset and shutdown count; shutdown cancels the
// button, acknowledgement and heartbeat timers and nothing else.
TEST_F(BtRemote, IceModeAndShutdown)
{
    tbtremote::ResetState();
    H_DATABASE_bUpdateEverythingBoolean(FCID_SICE, TRUE, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    T_BTREMOTE_vInit();
    Generic(BLUETOOTH_TYPE_HELLO);
    Button(REMOTE_KEY_VIEW1, REMOTE_KEY_PRESS, 0);
    EXPECT_TRUE(Requests().empty());
    EXPECT_EQ(Item(FCID_IBTR), 0);
    EXPECT_EQ(L_MBOX_Receive(M_BT_REMOTE), nullptr); // drained all the same

    tbtremote::ResetState();
    H_DATABASE_vInit();
    T_BTREMOTE_vInit();
    Generic(BLUETOOTH_TYPE_HELLO);
    Generic(BLUETOOTH_TYPE_CHECKSUM, 1);
    Button(REMOTE_KEY_MENU, REMOTE_KEY_PRESS, 0);
    T_BTREMOTE_vStartTimer(SEMA_TIMER_BT_CONF);
    auto* m = static_cast<GENERIC_MESSAGE*>(H_MEMORY_pvCalloc(1, sizeof(GENERIC_MESSAGE)));
    m->Cmd = CMD_ID_SHUTDOWN;
    L_MBOX_Send(M_BT_REMOTE, &m->msghdr, 3, 0);
    Pump();
    for (SEMA s : {SEMA_TIMER_BT_BUTTON, SEMA_TIMER_BT_ACK, SEMA_TIMER_BT_HB})
        EXPECT_FALSE(tbtremote::TimerHeld(s)) << s;
    EXPECT_TRUE(tbtremote::TimerHeld(SEMA_TIMER_BT_CONF));
}

// Floods of the dongle's messages never pile up: every wake empties the box.
TEST_F(BtRemote, HeartbeatFloodLeavesNothingWaiting)
{
    for (int i = 0; i < 10000; i++)
        Generic(BLUETOOTH_TYPE_HB, (U8)(i % 100));
    EXPECT_EQ(L_MBOX_Receive(M_BT_REMOTE), nullptr);
    EXPECT_EQ(tbtremote::BatteryStatus(), 99u);
    Requests();
}

} // namespace

namespace {

// The assignments: defaults, the radio groups, the view-by-slot table.
TEST_F(BtRemote, FactoryDefaultsAndTheViewRows)
{
    struct Setting {
        FOURCHARID fcid;
        S64 value;
    } defaults[] = {{FCID_SK01, 0}, {FCID_SK52, 0}, {FCID_SK53, 0}, {FCID_SK54, 0}, {FCID_SK62, 0},
                    {FCID_SK63, 0}, {FCID_SK64, 0}, {FCID_SK23, 1}, {FCID_SK24, 1}, {FCID_SK74, 0}};
    for (const Setting& s : defaults)
        EXPECT_EQ(Item(s.fcid), s.value) << s.fcid;
    for (U32 row : {BT_MENU_CHARTCRV_PLUS_MINUS_ZOOM, BT_MENU_CHARTCRV_MENU_VESSEL_OFFSET,
                    BT_MENU_CHARTCRV_MENU_PRESS_VESSEL_OFFSET, BT_MENU_CHARTNAV_PLUS_MINUS_ZOOM,
                    BT_MENU_CHARTNAV_MENU_CHART_DETAIL, BT_MENU_CHARTNAV_MENU_PRESS_CHART_DETAIL,
                    BT_MENU_OPTIONS_MARK_PRESS_POWER_OFF})
        EXPECT_TRUE(T_BTREMOTE_bIsSelected(row)) << row;
    int ticked = 0;
    for (U32 row = 0; row < BT_MENU_COUNT; row++)
        ticked += T_BTREMOTE_bIsSelected(row) ? 1 : 0;
    EXPECT_EQ(ticked, 7);
    EXPECT_EQ(tbtremote::ViewKeyDef(REMOTE_VIEW_SONAR_DI, REMOTE_KEY_MENU), 1u);      // "SK23"
    EXPECT_EQ(tbtremote::ViewKeyDef(REMOTE_VIEW_SONAR_DI, REMOTE_KEY_MENU + 7), 1u);  // "SK24"

    // Digit 5 names the maker's charts (row 5), digit 6 the vendor's (row 4).
    T_BTREMOTE_vSetSelected(FCID_SK52, 3);
    T_BTREMOTE_vSetSelected(FCID_SK63, 2);
    T_BTREMOTE_vSetSelected(FCID_SK64, 4);
    EXPECT_EQ(tbtremote::ViewKeyDef(REMOTE_VIEW_CHART_CRV, REMOTE_KEY_PLUS), 3u);
    EXPECT_EQ(tbtremote::ViewKeyDef(REMOTE_VIEW_CHART_CRV, REMOTE_KEY_MINUS), 3u);
    EXPECT_EQ(tbtremote::ViewKeyDef(REMOTE_VIEW_CHART_NAV, REMOTE_KEY_MENU), 2u);
    EXPECT_EQ(tbtremote::ViewKeyDef(REMOTE_VIEW_CHART_NAV, REMOTE_KEY_MENU + 7), 4u);
    T_BTREMOTE_vSetSelected(FCID_SK01, 1);
    for (int v = 0; v < REMOTE_VIEW_COUNT; v++)
        EXPECT_EQ(tbtremote::ViewKeyDef(v, 7), 1u) << v;
}

TEST_F(BtRemote, TickingMobUnticksPowerOff)
{
    EXPECT_TRUE(T_BTREMOTE_bSelect(BT_MENU_OPTIONS_MARK_PRESS_MOB));
    EXPECT_TRUE(T_BTREMOTE_bIsSelected(BT_MENU_OPTIONS_MARK_PRESS_MOB));
    EXPECT_FALSE(T_BTREMOTE_bIsSelected(BT_MENU_OPTIONS_MARK_PRESS_POWER_OFF));
    EXPECT_EQ(Item(FCID_SK01), 1);
    EXPECT_TRUE(T_BTREMOTE_bIsSelected(BT_MENU_CHARTCRV_PLUS_MINUS_ZOOM)); // other groups stay
    EXPECT_FALSE(T_BTREMOTE_bSelect(BT_MENU_COUNT));
}

// Stored values survive the start; a factory reset writes over them; a
// value outside its group reads as the first choice and is rewritten.
TEST_F(BtRemote, StoredAssignmentsResetAndOutOfRange)
{
    tbtremote::ResetState();
    H_DATABASE_vInit();
    Put(FCID_SK53, 2);
    Put(FCID_SK63, 9);
    Put(FCID_SK01, 77);
    Put(FCID_SK13, 5); // not menu-driven: carried as stored
    T_BTREMOTE_vInit();
    EXPECT_EQ(Item(FCID_SK53), 2);
    EXPECT_TRUE(T_BTREMOTE_bIsSelected(BT_MENU_CHARTCRV_MENU_WP_PROXIMITY_FLAGS));
    EXPECT_EQ(Item(FCID_SK63), 0);
    EXPECT_TRUE(T_BTREMOTE_bIsSelected(BT_MENU_CHARTNAV_MENU_CHART_DETAIL));
    EXPECT_EQ(Item(FCID_SK01), 0);
    EXPECT_EQ(tbtremote::ViewKeyDef(REMOTE_VIEW_SONAR_2D, REMOTE_KEY_MENU), 5u);

    // A value arriving later (the factory link) is checked the same way.
    Put(FCID_SK64, 12);
    auto* m = static_cast<MESSAGE_NEW_DATA*>(H_MEMORY_pvCalloc(1, sizeof(MESSAGE_NEW_DATA)));
    m->Header.Cmd = CMD_ID_NEW_DATA;
    m->FourCharId = FCID_SK64;
    m->dbValue.u32Val = 12;
    L_MBOX_Send(M_BT_REMOTE, &m->Header.msghdr, 3, 0);
    Pump();
    EXPECT_EQ(Item(FCID_SK64), 0);
    EXPECT_EQ(tbtremote::ViewKeyDef(REMOTE_VIEW_CHART_NAV, REMOTE_KEY_MENU + 7), 0u);

    auto* reset = static_cast<GENERIC_MESSAGE*>(H_MEMORY_pvCalloc(1, sizeof(GENERIC_MESSAGE)));
    reset->Cmd = CMD_ID_RESET_POS;
    L_MBOX_Send(M_BT_REMOTE, &reset->msghdr, 3, 0);
    Pump();
    EXPECT_EQ(Item(FCID_SK53), 0);
    EXPECT_EQ(Item(FCID_SK13), 0);
    EXPECT_TRUE(T_BTREMOTE_bIsSelected(BT_MENU_CHARTCRV_MENU_VESSEL_OFFSET));
    EXPECT_FALSE(T_BTREMOTE_bIsSelected(BT_MENU_CHARTCRV_MENU_WP_PROXIMITY_FLAGS));
}

} // namespace

namespace {

// Key messages of a mailbox as "key:state:cursor", other messages skipped.
std::vector<std::string> KeyChanges(MBOX b)
{
    std::vector<std::string> out;
    while (MsgHeader* h = L_MBOX_Receive(b)) {
        auto* m = reinterpret_cast<MSG_KEY_CHANGE*>(h);
        if (m->header.Cmd == CMD_ID_KEY_CHANGE)
            out.push_back(std::to_string(m->key) + ":" + std::to_string((int)m->state) + ":" +
                          std::to_string((int)m->cursor));
        H_MEMORY_vFree(h);
    }
    return out;
}

std::string K(U32 key, KEY_STATE state, int cursor = 0)
{
    return std::to_string(key) + ":" + std::to_string((int)state) + ":" + std::to_string(cursor);
}

TEST_F(BtRemote, PlusAndMinusZoomOnAChartView)
{
    Put(FCID_TMNU, M_MENU, D_MAILBOX);
    auto view = [](S32 v) {
        auto* m = static_cast<MESSAGE_NEW_DATA*>(H_MEMORY_pvCalloc(1, sizeof(MESSAGE_NEW_DATA)));
        m->Header.Cmd = CMD_ID_NEW_DATA;
        m->FourCharId = FCID_CVEW;
        m->dbValue.s32Val = v;
        L_MBOX_Send(M_BT_REMOTE, &m->Header.msghdr, 3, 0);
        Pump();
    };
    view(CHART_VIEW_PRIORITY);
    Button(REMOTE_KEY_PLUS, REMOTE_KEY_PRESS, 0);
    EXPECT_EQ(KeyChanges(M_NAV), (std::vector<std::string>{K(KEY_ZOOM_IN, KEY_DOWN), K(KEY_ZOOM_IN, KEY_UP)}));
    EXPECT_TRUE(KeyChanges(M_MENU).empty());
    Button(REMOTE_KEY_PLUS, REMOTE_KEY_RELEASE, 100);
    EXPECT_TRUE(KeyChanges(M_NAV).empty());
    EXPECT_EQ(KeyChanges(M_MENU), (std::vector<std::string>{K(KEY_CURSOR, KEY_UP, CURSOR_EAST)}));
    EXPECT_TRUE(tbtremote::TimerHeld(SEMA_TIMER_BT_CONF));
    Button(REMOTE_KEY_MINUS, REMOTE_KEY_PRESS, 200);
    Button(REMOTE_KEY_MINUS, REMOTE_KEY_RELEASE, 300);
    EXPECT_EQ(KeyChanges(M_NAV), (std::vector<std::string>{K(KEY_ZOOM_OUT, KEY_DOWN), K(KEY_ZOOM_OUT, KEY_UP)}));
    Advance(2100);
    EXPECT_FALSE(tbtremote::TimerHeld(SEMA_TIMER_BT_CONF));

    // A setting on PLUS/MINUS: the menu task steps it, one value per press.
    const bool crv = T_BTREMOTE_eActiveView() == REMOTE_VIEW_CHART_CRV; // by the chart source
    T_BTREMOTE_bSelect(crv ? BT_MENU_CHARTCRV_PLUS_MINUS_CASTING_RINGS : BT_MENU_CHARTNAV_PLUS_MINUS_CASTING_RINGS);
    T_BTREMOTE_vSetSelected(crv ? FCID_SK52 : FCID_SK62, 1);
    KeyChanges(M_MENU);
    Button(REMOTE_KEY_MINUS, REMOTE_KEY_PRESS, 400);
    Button(REMOTE_KEY_MINUS, REMOTE_KEY_RELEASE, 500);
    EXPECT_EQ(KeyChanges(M_MENU),
              (std::vector<std::string>{K(KEY_CURSOR, KEY_DOWN, CURSOR_WEST), K(KEY_CURSOR, KEY_UP, CURSOR_WEST)}));
    EXPECT_TRUE(KeyChanges(M_NAV).empty());

    // Not a chart view: PLUS and MINUS do nothing.
    view(SONAR_VIEW_PRIORITY);
    KeyChanges(M_MENU);
    Button(REMOTE_KEY_PLUS, REMOTE_KEY_PRESS, 600);
    Button(REMOTE_KEY_PLUS, REMOTE_KEY_RELEASE, 700);
    EXPECT_TRUE(KeyChanges(M_NAV).empty());
    EXPECT_TRUE(KeyChanges(M_MENU).empty());
    H_DATABASE_vDeleteEntry(FCID_TMNU);
}

TEST_F(BtRemote, ActiveViewByPane)
{
    // The chart kind follows the chart source (maker's or vendor's charts).
    constexpr REMOTE_KEY_VIEW C = REMOTE_VIEW_COUNT;
    const REMOTE_KEY_VIEW chart = (U_CHART_GENERIC_bIsChartShoalbook() || U_CHART_GENERIC_bIsChartVantelo())
                                      ? REMOTE_VIEW_CHART_CRV
                                      : REMOTE_VIEW_CHART_NAV;
    struct Case {
        S32 view;
        SPLIT_WINDOW_TYPE pane;
        REMOTE_KEY_VIEW kind;
    } cases[] = {
        {CHART_VIEW_PRIORITY, SPLIT_LEFT_WINDOW, C},
        {NO_INFO_CHART_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW, C},
        {CHART_ICE_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW, C},
        {CHART_PLUS_PILOT_BOOK_VIEW_PRIORITY, SPLIT_LEFT_WINDOW, C},
        {CHART_PLUS_PILOT_BOOK_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW, REMOTE_VIEW_INVALID},
        {CHART_PLUS_2D_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW, C},
        {CHART_PLUS_2D_VIEW_PRIORITY, SPLIT_LEFT_WINDOW, REMOTE_VIEW_SONAR_2D},
        {CHART_PLUS_SIDESCAN_VIEW_PRIORITY, SPLIT_LEFT_WINDOW, REMOTE_VIEW_SONAR_SI},
        {CHART_ON_LEFT_PLUS_ORVEX_ON_RIGHT_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW, REMOTE_VIEW_SONAR_SI},
        {SONAR_VIEW_PRIORITY, SPLIT_LEFT_WINDOW, REMOTE_VIEW_SONAR_2D},
        {COLOR_BOX_PRIORITY, SPLIT_LEFT_WINDOW, REMOTE_VIEW_INVALID},
    };
    for (const Case& c : cases) {
        H_DATABASE_bUpdateEverythingU32(FCID_CVAS, (U32)c.pane, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        auto* m = static_cast<MESSAGE_NEW_DATA*>(H_MEMORY_pvCalloc(1, sizeof(MESSAGE_NEW_DATA)));
        m->Header.Cmd = CMD_ID_NEW_DATA;
        m->FourCharId = FCID_CVEW;
        m->dbValue.s32Val = c.view;
        L_MBOX_Send(M_BT_REMOTE, &m->Header.msghdr, 3, 0);
        Pump();
        EXPECT_EQ(T_BTREMOTE_eActiveView(), c.kind == C ? chart : c.kind) << c.view << " " << c.pane;
    }
}

} // namespace

namespace {

TEST_F(BtRemote, DataBarTogglesFlipsPagesAndHides)
{
    Button(REMOTE_KEY_DATA_BOX, REMOTE_KEY_PRESS, 0);
    Button(REMOTE_KEY_DATA_BOX, REMOTE_KEY_RELEASE, 300);
    EXPECT_TRUE(tbtremote::DataBarShown());
    // Held: the page flips, the bar stays.
    Button(REMOTE_KEY_DATA_BOX, REMOTE_KEY_PRESS, 1000);
    Advance(1100);
    Button(REMOTE_KEY_DATA_BOX, REMOTE_KEY_RELEASE, 2500);
    EXPECT_TRUE(tbtremote::DataBarShown());
    EXPECT_EQ(tbtremote::DataBarPage(), 2u);
    Button(REMOTE_KEY_DATA_BOX, REMOTE_KEY_PRESS, 3000);
    Button(REMOTE_KEY_DATA_BOX, REMOTE_KEY_RELEASE, 4500); // stamped as a hold
    EXPECT_EQ(tbtremote::DataBarPage(), 1u);

    // Any other remote key, a keypad key or a view change hides it.
    struct Hide {
        const char* what;
        std::function<void()> act;
    } hides[] = {
        {"VIEW1", [] { Button(REMOTE_KEY_VIEW1, REMOTE_KEY_PRESS, 5000); Button(REMOTE_KEY_VIEW1, REMOTE_KEY_RELEASE, 5100); }},
        {"keypad", [] {
             auto* k = static_cast<MSG_KEY_CHANGE*>(H_MEMORY_pvCalloc(1, sizeof(MSG_KEY_CHANGE)));
             k->header.Cmd = CMD_ID_KEY_CHANGE;
             k->key = KEY_EXIT;
             L_MBOX_Send(M_BT_REMOTE, &k->header.msghdr, 3, 0);
             Pump();
         }},
        {"view", [] {
             auto* m = static_cast<MESSAGE_NEW_DATA*>(H_MEMORY_pvCalloc(1, sizeof(MESSAGE_NEW_DATA)));
             m->Header.Cmd = CMD_ID_NEW_DATA;
             m->FourCharId = FCID_CVEW;
             m->dbValue.s32Val = CHART_VIEW_PRIORITY;
             L_MBOX_Send(M_BT_REMOTE, &m->Header.msghdr, 3, 0);
             Pump();
         }},
    };
    U32 t = 6000;
    for (const Hide& h : hides) {
        if (!tbtremote::DataBarShown()) {
            Button(REMOTE_KEY_DATA_BOX, REMOTE_KEY_PRESS, t);
            Button(REMOTE_KEY_DATA_BOX, REMOTE_KEY_RELEASE, t + 100);
            t += 1000;
        }
        ASSERT_TRUE(tbtremote::DataBarShown()) << h.what;
        h.act();
        EXPECT_FALSE(tbtremote::DataBarShown()) << h.what;
    }
}

// The battery gauge: (level + 9) / 10 steps of 6 pixels, red below 3 steps;
// a level above 100 draws a full gauge, not past it.
TEST_F(BtRemote, BatteryGaugeSteps)
{
    struct Case {
        U32 level;
        int height; // of the filled columns, 0: no battery drawn
        COLOR middle;
    } cases[] = {{25, 17, 0x3DA9}, {15, 11, 0xF800}, {0, 0, 0}, {100, 59, 0x3DA9}, {250, 59, 0x3DA9}};
    std::vector<U32> words(800 * 480 / 2);
    BITMAP bm{};
    G_BUFFERS_pCreateBitmap(800, 480, &bm, words.data());
    for (const Case& c : cases) {
        tbtremote::SetBattery(c.level);
        T_BTREMOTE_vDrawRemoteInfoLayer(&bm, nullptr);
        const COLOR inside = gCOLOR_pcolColorTable[239];
        if (c.height == 0) {
            EXPECT_EQ(*G_BITMAP_pcolLogical(&bm, 770, 420), gCOLOR_pcolColorTable[238]) << c.level;
            continue;
        }
        EXPECT_EQ(*G_BITMAP_pcolLogical(&bm, 770, 416), c.middle) << c.level;
        EXPECT_EQ(*G_BITMAP_pcolLogical(&bm, 770, 416 + c.height - 1), c.middle) << c.level;
        EXPECT_EQ(*G_BITMAP_pcolLogical(&bm, 770, 416 + c.height), inside) << c.level;
        EXPECT_EQ(*G_BITMAP_pcolLogical(&bm, 770, 475), inside) << c.level; // never past the gauge
    }
}

} // namespace

namespace {

size_t CountIn(const BITMAP& bm, COLOR c, int x0, int y0, int x1, int y1)
{
    size_t n = 0;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++)
            n += *G_BITMAP_pcolLogical(&bm, x, y) == c;
    return n;
}

// A box whose item is valid is drawn on every redraw, an invalid one on
// every second; a box whose descriptor is missing stays empty.
TEST_F(BtRemote, DataBarBoxesAndTheirBlink)
{
    G_TRUETYPE_bInit();
    H_DATABASE_bUpdateEverythingU32(FCID_BHDG, FCID_IHDG, P_NORMAL, D_FCID, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_vDeleteEntry(FCID_BDEP);
    std::vector<U32> words(800 * 480 / 2);
    BITMAP bm{};
    G_BUFFERS_pCreateBitmap(800, 480, &bm, words.data());
    const COLOR text = gCOLOR_pcolColorTable[35];
    auto course = [&] { return CountIn(bm, text, 412, 13, 787, 237); }; // box 2, bottom right
    auto depth = [&] { return CountIn(bm, text, 13, 252, 397, 466); };  // box 0, top left
    H_DATABASE_bUpdateEverythingFloat(FCID_IHDG, 1.0f, P_NORMAL, D_HEADING, nullptr, DB_NEVER_EXPIRES);
    for (int i = 0; i < 2; i++) {
        T_BTREMOTE_vDrawRemoteInfoLayer(&bm, nullptr);
        EXPECT_GT(course(), 100u) << i;
        EXPECT_EQ(depth(), 0u) << i;
    }
    H_DATABASE_vDeleteEntry(FCID_IHDG);
    H_DATABASE_bUpdateEverythingFloat(FCID_IHDG, 1.0f, P_NORMAL, D_HEADING, nullptr, 1);
    L_CLOCK_Advance(2000); // timed out: invalid
    std::vector<size_t> drawn;
    for (int i = 0; i < 4; i++) {
        T_BTREMOTE_vDrawRemoteInfoLayer(&bm, nullptr);
        drawn.push_back(course());
    }
    EXPECT_EQ((drawn[0] > 0) + (drawn[1] > 0), 1);
    EXPECT_EQ(drawn[0] > 0, drawn[2] > 0);
    EXPECT_EQ(drawn[1] > 0, drawn[3] > 0);
}

} // namespace

namespace {

std::string En(MENU_TEXT t)
{
    return t ? (*t)[0] : "-";
}

// What the task asked of the menu task, one line per message: "+where/item@priority#context",
// "-where/item", "=selector:choices shown|hidden loop|once", "open item shown|hidden loop|once",
// "close item", "key key:state:cursor".
std::vector<std::string> MenuLog()
{
    std::vector<std::string> out;
    while (MsgHeader* h = L_MBOX_Receive(M_MENU)) {
        const U32 cmd = reinterpret_cast<GENERIC_MESSAGE*>(h)->Cmd;
        if (cmd == CMD_ID_REGISTER_MENU_ITEM) {
            auto* m = reinterpret_cast<MSG_ADD_MENU_ITEM*>(h);
            std::string line = "+" + En(m->pTabName ? m->pTabName : m->pSubMenuName) + "/" +
                               En(m->descriptor.pMenuName) + "@" + std::to_string((int)m->descriptor.menuPriority);
            if (m->descriptor.control == M_CHECK_BOX)
                line += "#" + std::to_string(m->descriptor.parameters.checkList.context);
            out.push_back(line);
        } else if (cmd == CMD_ID_UNREGISTER_MENU_ITEM) {
            auto* m = reinterpret_cast<MSG_REMOVE_MENU*>(h);
            out.push_back("-" + En(m->pSubMenuName) + "/" + En(m->pMenuName));
        } else if (cmd == CMD_ID_REGISTER_SINGLE_CENTERED_MENU_ITEM) {
            auto* m = reinterpret_cast<MSG_ADD_SINGLE_CENTERED_MENU_ITEM*>(h);
            const M_SELECTION_BOX_PARAMETERS& p = m->descriptor.parameters.selectionBox;
            std::string line = "=" + En(m->descriptor.pMenuName) + ":";
            for (U32 i = 0; i < p.numberSelections; i++)
                line += (i ? "," : "") + En(p.pSelectionList[i]);
            out.push_back(line + (m->bDisplayMenu ? " shown" : " hidden") + (m->bLoopSelection ? " loop" : " once"));
        } else if (cmd == CMD_ID_ACTIVATE_SINGLE_CENTERED_MENU) {
            auto* m = reinterpret_cast<MSG_ACTIVATE_SINGLE_CENTERED_MENU*>(h);
            out.push_back("open " + En(m->pSingleCenteredMenuName) + (m->bDisplayMenu ? " shown" : " hidden") +
                          (m->bLoopSelection ? " loop" : " once"));
        } else if (cmd == CMD_ID_UNREGISTER_SINGLE_CENTERED_MENU) {
            auto* m = reinterpret_cast<MSG_REMOVE_SINGLE_CENTERED_MENU*>(h);
            out.push_back("close " + En(m->pSingleCenteredMenuName));
        } else if (cmd == CMD_ID_KEY_CHANGE) {
            auto* m = reinterpret_cast<MSG_KEY_CHANGE*>(h);
            out.push_back("key " + K(m->key, (KEY_STATE)m->state, m->cursor));
        } else {
            out.push_back("cmd " + std::to_string(cmd));
        }
        H_MEMORY_vFree(h);
    }
    return out;
}

std::vector<std::string> Filter(const std::vector<std::string>& log, char first)
{
    std::vector<std::string> out;
    for (const std::string& s : log)
        if (!s.empty() && s[0] == first)
            out.push_back(s);
    return out;
}

class BtRemoteMenus : public BtRemote {
protected:
    void SetUp() override
    {
        BtRemote::SetUp();
        U_CHART_GENERIC_vSetSourceModeInternal(CSM_NORMAL);
        Put(FCID_TMNU, M_MENU, D_MAILBOX);
        MenuLog();
    }
    void TearDown() override
    {
        H_DATABASE_vDeleteEntry(FCID_TMNU);
        MenuLog();
        U_CHART_GENERIC_vSetSourceModeInternal(CSM_NORMAL);
        BtRemote::TearDown();
    }
    // A followed item written: the dictionary tells the task.
    static void NewData(FOURCHARID id, U32 v)
    {
        Put(id, v);
        Pump();
    }
    // The same notice again, value unchanged.
    static void Notice(FOURCHARID id, U32 v)
    {
        auto* m = static_cast<MESSAGE_NEW_DATA*>(H_MEMORY_pvCalloc(1, sizeof(MESSAGE_NEW_DATA)));
        m->Header.Cmd = CMD_ID_NEW_DATA;
        m->FourCharId = id;
        m->dbValue.u32Val = v;
        L_MBOX_Send(M_BT_REMOTE, &m->Header.msghdr, 3, 0);
        Pump();
    }
};

// The whole tree on the vendor's charts without the aerial-photo feature, once.
TEST_F(BtRemoteMenus, TreeRegisteredWhenTheDongleFirstSpeaks)
{
    EXPECT_TRUE(MenuLog().empty()); // nothing at start
    Generic(BLUETOOTH_TYPE_HELLO);
    const std::vector<std::string> expected = {
        "+Accessories/Wireless Remote@635",
        "+Wireless Remote/Chart (Corvell)@6",
        "+Chart (Corvell)/Chart (Corvell) +/- Keys@2",
        "+Chart (Corvell)/Chart (Corvell) Menu Key@3",
        "+Chart (Corvell)/Chart (Corvell) Menu (Press and Hold)@4",
        "+Chart (Corvell) +/- Keys/Zoom@2#0",
        "+Chart (Corvell) +/- Keys/Casting Rings@3#1",
        "+Chart (Corvell) +/- Keys/Depth Colors@4#2",
        "+Chart (Corvell) +/- Keys/Shallow Water Highlight@5#3",
        "+Chart (Corvell) +/- Keys/Depth Highlight@6#4",
        "+Chart (Corvell) Menu Key/Vessel Offset@2#5",
        "+Chart (Corvell) Menu Key/Chart Orientation@3#6",
        "+Chart (Corvell) Menu Key/Waypoint Proximity Flags@4#7",
        "+Chart (Corvell) Menu (Press and Hold)/Vessel Offset@2#8",
        "+Chart (Corvell) Menu (Press and Hold)/Chart Orientation@3#9",
        "+Chart (Corvell) Menu (Press and Hold)/Waypoint Proximity Flags@4#10",
        "+Wireless Remote/Chart (Rudiraras)@7",
        "+Chart (Rudiraras)/Chart (Rudiraras) +/- Keys@2",
        "+Chart (Rudiraras)/Chart (Rudiraras) Menu Key@3",
        "+Chart (Rudiraras)/Chart (Rudiraras) Menu (Press and Hold)@4",
        "+Chart (Rudiraras) +/- Keys/Zoom@2#11",
        "+Chart (Rudiraras) +/- Keys/Casting Rings@3#12",
        "+Chart (Rudiraras) +/- Keys/Shaded Depth@4#13",
        "+Chart (Rudiraras) Menu Key/Chart Detail Level@2#14",
        "+Chart (Rudiraras) Menu Key/Chart Declutter@3#15",
        "+Chart (Rudiraras) Menu Key/Chart Orientation@4#16",
        "+Chart (Rudiraras) Menu Key/Waypoint Proximity Flags@6#18",
        "+Chart (Rudiraras) Menu (Press and Hold)/Chart Detail Level@2#19",
        "+Chart (Rudiraras) Menu (Press and Hold)/Chart Declutter@3#20",
        "+Chart (Rudiraras) Menu (Press and Hold)/Chart Orientation@4#21",
        "+Chart (Rudiraras) Menu (Press and Hold)/Waypoint Proximity Flags@6#23",
        "+Wireless Remote/Options@9",
        "+Options/Mark (Press and Hold)@2",
        "+Mark (Press and Hold)/Power Off@2#24",
        "+Mark (Press and Hold)/MOB@3#25",
        "+Options/Sync New Remote@3",
    };
    EXPECT_EQ(Filter(MenuLog(), '+'), expected);
    EXPECT_TRUE(tbtremote::MenusRegistered());
    // Later reports register nothing more.
    OpMode("03");
    OpMode("05");
    EXPECT_TRUE(Filter(MenuLog(), '+').empty());
}

// The base map offers only Zoom and Casting Rings and takes a stored choice
// beyond them back to Zoom; without the aerial-photo feature its choice goes
// back to the first row; "IPEN" and a card change rebuild the menus.
TEST_F(BtRemoteMenus, ConditionalItemsAndRebuilds)
{
    Put(FCID_SK52, 3);
    Put(FCID_SK63, 3);
    Put(FCID_SK64, 3);
    NewData(FCID_SK52, 3);
    NewData(FCID_SK63, 3);
    NewData(FCID_SK64, 3);
    U_CHART_GENERIC_vSetSourceModeInternal(CSM_VANTELOBASEMAP);
    Generic(BLUETOOTH_TYPE_HELLO);
    std::vector<std::string> adds = Filter(MenuLog(), '+');
    auto has = [&](const std::string& s) { return std::find(adds.begin(), adds.end(), s) != adds.end(); };
    EXPECT_TRUE(has("+Chart (Corvell) +/- Keys/Casting Rings@3#1"));
    EXPECT_FALSE(has("+Chart (Corvell) +/- Keys/Depth Colors@4#2"));
    EXPECT_FALSE(has("+Chart (Rudiraras) Menu Key/Chart Aerial Overlay@5#17"));
    struct Reset {
        FOURCHARID fcid;
        U32 row;
        int view, slot;
    } resets[] = {{FCID_SK52, BT_MENU_CHARTCRV_PLUS_MINUS_ZOOM, REMOTE_VIEW_CHART_CRV, REMOTE_KEY_PLUS},
                  {FCID_SK63, BT_MENU_CHARTNAV_MENU_CHART_DETAIL, REMOTE_VIEW_CHART_NAV, REMOTE_KEY_MENU},
                  {FCID_SK64, BT_MENU_CHARTNAV_MENU_PRESS_CHART_DETAIL, REMOTE_VIEW_CHART_NAV, REMOTE_KEY_MENU + 7}};
    for (const Reset& r : resets) {
        EXPECT_EQ(Item(r.fcid), 0) << r.fcid;
        EXPECT_TRUE(T_BTREMOTE_bIsSelected(r.row)) << r.fcid;
        EXPECT_EQ(tbtremote::ViewKeyDef(r.view, r.slot), 0u) << r.fcid;
    }

    // The feature appears: the vendor's menu is removed innermost first and
    // built again with the overlay.
    NewData(FCID_IPEN, 1);
    const std::vector<std::string> log = MenuLog();
    const std::vector<std::string> removed = Filter(log, '-');
    ASSERT_EQ(removed.size(), 15u);
    EXPECT_EQ(removed.front(), "-Chart (Rudiraras) Menu Key/Chart Detail Level");
    EXPECT_EQ(removed[1], "-Chart (Rudiraras) Menu (Press and Hold)/Chart Detail Level");
    EXPECT_EQ(removed.back(), "-Wireless Remote/Chart (Rudiraras)");
    adds = Filter(log, '+');
    EXPECT_TRUE(has("+Chart (Rudiraras) Menu Key/Chart Aerial Overlay@5#17"));
    EXPECT_TRUE(has("+Chart (Rudiraras) Menu (Press and Hold)/Chart Aerial Overlay@5#22"));
    EXPECT_FALSE(has("+Wireless Remote/Chart (Corvell)@6"));
    // Removing it again names the overlay too.
    NewData(FCID_IPEN, 0);
    EXPECT_EQ(Filter(MenuLog(), '-').size(), 17u);

    // A card change on the lake charts rebuilds the maker's menu with all five.
    U_CHART_GENERIC_vSetSourceModeInternal(CSM_SHOALBOOK);
    NewData(FCID_CSD0, 1);
    const std::vector<std::string> rebuilt = MenuLog();
    EXPECT_EQ(Filter(rebuilt, '-').back(), "-Wireless Remote/Chart (Corvell)");
    adds = Filter(rebuilt, '+');
    EXPECT_TRUE(has("+Chart (Corvell) +/- Keys/Depth Highlight@6#4"));
    EXPECT_FALSE(has("+Wireless Remote/Chart (Rudiraras)@7"));
    // The same chart selection again changes nothing.
    U32 ipcs = 0;
    H_DATABASE_bFetchU32(FCID_IPCS, &ipcs, nullptr, nullptr);
    Notice(FCID_IPCS, ipcs);
    EXPECT_TRUE(MenuLog().empty());
}

// The remote's own single-centred menus: boolean and contour "Off"/"On",
// the aerial overlay's three, the proximity flags' two; sonar kinds none.
TEST_F(BtRemoteMenus, UnhandledMenuKinds)
{
    struct Case {
        U32 kind;
        const char* line; // nullptr: nothing registered
    } cases[] = {
        {MENU_CHOICES_BOOLEAN, "=Zoom:Off,On shown loop"},
        {MENU_CHOICES_CONTOUR, "=Zoom:Off,On shown loop"},
        {MENU_CHOICES_CHART_DERIZAVO, "=Zoom:Hidden,Land,Land+Water shown loop"},
        {MENU_CHOICES_WPT_PROXIMITY_FLAG, "=Zoom:Hidden,Visible shown loop"},
        {MENU_CHOICES_NONE, nullptr},
        {MENU_CHOICES_360DEPLOY, nullptr},
        {MENU_CHOICES_CONTRAST, nullptr},
        {MENU_CHOICES_CHART_SPEED, nullptr},
        {99, nullptr},
    };
    for (const Case& c : cases) {
        const REMOTE_KEY_ACTION row = {FALSE, nullptr, FCID_SVOS, VISUAL_CONF_MENU, &Zoom, &Chart, c.kind};
        T_BTREMOTE_vAddUnhandledMenu(&row, TRUE, TRUE);
        const std::vector<std::string> log = MenuLog();
        if (c.line)
            EXPECT_EQ(log, std::vector<std::string>{c.line}) << c.kind;
        else
            EXPECT_TRUE(log.empty()) << c.kind;
    }
}

// MENU opens its setting hidden behind the confirmation box and steps it with
// a looping CURSOR east; a second press within 2 s steps it again in the same
// box; the box goes 2 s after the last press, or at once with another key.
TEST_F(BtRemoteMenus, MenuKeyStepsASettingBehindTheConfirmationBox)
{
    Generic(BLUETOOTH_TYPE_HELLO);
    NewData(FCID_CVEW, CHART_VIEW_PRIORITY);
    MenuLog();
    const std::string east = "key " + K(KEY_CURSOR, KEY_DOWN, CURSOR_EAST);
    const std::string eastUp = "key " + K(KEY_CURSOR, KEY_UP, CURSOR_EAST);
    Button(REMOTE_KEY_MENU, REMOTE_KEY_PRESS, 100);
    Button(REMOTE_KEY_MENU, REMOTE_KEY_RELEASE, 300);
    EXPECT_EQ(MenuLog(), (std::vector<std::string>{"open Chart Detail Level hidden loop", east, eastUp}));
    EXPECT_TRUE(tbtremote::MessageBoxShown());
    Advance(1000);
    Button(REMOTE_KEY_MENU, REMOTE_KEY_PRESS, 1400);
    Button(REMOTE_KEY_MENU, REMOTE_KEY_RELEASE, 1500);
    EXPECT_EQ(MenuLog(), (std::vector<std::string>{east, eastUp}));
    Advance(1500);
    EXPECT_TRUE(tbtremote::MessageBoxShown()); // restarted by the second press
    Advance(600);
    EXPECT_FALSE(tbtremote::MessageBoxShown());
    EXPECT_EQ(MenuLog(), (std::vector<std::string>{"close Chart Detail Level"}));

    // MARK in between clears the box before its own action.
    Button(REMOTE_KEY_MENU, REMOTE_KEY_PRESS, 4000);
    Button(REMOTE_KEY_MENU, REMOTE_KEY_RELEASE, 4100);
    MenuLog();
    Button(REMOTE_KEY_MARK, REMOTE_KEY_PRESS, 4200);
    EXPECT_FALSE(tbtremote::MessageBoxShown());
    Button(REMOTE_KEY_MARK, REMOTE_KEY_RELEASE, 4300);
    MenuLog();

    // The held MENU takes its own choice; on the maker's charts the vessel
    // offset has no menu item: the task registers its own, hidden.
    U_CHART_GENERIC_vSetSourceModeInternal(CSM_SHOALBOOK);
    Button(REMOTE_KEY_MENU, REMOTE_KEY_PRESS, 5000);
    Advance(1000);
    EXPECT_EQ(MenuLog(), (std::vector<std::string>{"=Vessel Offset:Off,On hidden loop", east, eastUp}));
    Button(REMOTE_KEY_MENU, REMOTE_KEY_RELEASE, 6500);
    EXPECT_TRUE(MenuLog().empty()); // the hold has acted
    // Not a chart view: MENU does nothing.
    NewData(FCID_CVEW, SONAR_VIEW_PRIORITY);
    MenuLog();
    Button(REMOTE_KEY_MENU, REMOTE_KEY_PRESS, 7000);
    Button(REMOTE_KEY_MENU, REMOTE_KEY_RELEASE, 7100);
    EXPECT_TRUE(MenuLog().empty());
    EXPECT_FALSE(tbtremote::MessageBoxShown());
}

// "Sync New Remote": pairing requested, keypad taken, screen up; EXIT or the
// right cursor abandons it, other keys are refused; "normal" from the dongle
// turns it into the complete box for 2 s and marks the remote connected.
TEST_F(BtRemoteMenus, SyncNewRemote)
{
    Generic(BLUETOOTH_TYPE_HELLO);
    Requests();
    MenuLog();
    auto key = [](U32 k, CURSOR_POSITION c) {
        auto* m = static_cast<MSG_KEY_CHANGE*>(H_MEMORY_pvCalloc(1, sizeof(MSG_KEY_CHANGE)));
        m->header.Cmd = CMD_ID_KEY_CHANGE;
        m->key = k;
        m->state = KEY_DOWN;
        m->count = 1;
        m->cursor = c;
        L_MBOX_Send(M_BT_REMOTE, &m->header.msghdr, 3, 0);
        Pump();
    };
    struct Case {
        U32 key;
        CURSOR_POSITION cursor;
        bool closes;
    } cases[] = {{KEY_MENU, (CURSOR_POSITION)0, false},
                 {KEY_CURSOR, CURSOR_WEST, false},
                 {KEY_EXIT, (CURSOR_POSITION)0, true},
                 {KEY_CURSOR, CURSOR_EAST, true}};
    for (const Case& c : cases) {
        T_BTREMOTE_vSyncNewRemote();
        EXPECT_EQ(Requests(), std::vector<std::string>{std::to_string(BLUETOOTH_TYPE_SET_MODE) + ",4"});
        ASSERT_TRUE(tbtremote::SyncShown());
        L_SEMA_SetPending(SEMA_KEYCLICK_GOOD);
        L_SEMA_SetPending(SEMA_KEYCLICK_BAD);
        key(c.key, c.cursor);
        EXPECT_EQ(tbtremote::SyncShown(), !c.closes) << c.key;
        EXPECT_EQ(L_SEMA_bSignalled(SEMA_KEYCLICK_GOOD), c.closes) << c.key;
        EXPECT_EQ(L_SEMA_bSignalled(SEMA_KEYCLICK_BAD), !c.closes) << c.key;
        if (!c.closes)
            key(KEY_EXIT, (CURSOR_POSITION)0);
    }

    OpMode("03");
    T_BTREMOTE_vSyncNewRemote();
    Requests();
    EXPECT_EQ(Item(FCID_IBTR), 0);
    L_SEMA_SetPending(SEMA_KEYCLICK_GOOD);
    OpMode("05");
    EXPECT_FALSE(tbtremote::SyncShown());
    EXPECT_TRUE(tbtremote::SyncComplete());
    EXPECT_TRUE(L_SEMA_bSignalled(SEMA_KEYCLICK_GOOD));
    EXPECT_EQ(Item(FCID_IBTR), 1);
    EXPECT_EQ(Item(FCID_IBTD), 1);
    Advance(1900);
    EXPECT_TRUE(tbtremote::SyncComplete());
    Advance(200);
    EXPECT_FALSE(tbtremote::SyncComplete());
    // "Normal" without the sync screen leaves the connected flag alone.
    OpMode("03");
    OpMode("05");
    EXPECT_EQ(Item(FCID_IBTR), 0);
    EXPECT_FALSE(tbtremote::SyncComplete());
}

} // namespace

namespace {

// The three screens against their reference pictures: the data bar with the
// heading published (the other boxes empty) and a quarter-full battery, the sync screen,
// the declutter confirmation and the sync-complete box.
TEST_F(BtRemoteMenus, ScreensMatchTheirReferencePictures)
{
    G_TRUETYPE_bInit();
    std::vector<U32> words(800 * 480 / 2);
    BITMAP bm{};
    G_BUFFERS_pCreateBitmap(800, 480, &bm, words.data());
    auto clear = [&] {
        for (int y = 0; y < 480; y++)
            for (int x = 0; x < 800; x++)
                *G_BITMAP_pcolLogical(&bm, x, y) = 0;
    };

    H_DATABASE_bUpdateEverythingU32(FCID_BHDG, FCID_IHDG, P_NORMAL, D_FCID, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingFloat(FCID_IHDG, 1.0f, P_NORMAL, D_HEADING, nullptr, DB_NEVER_EXPIRES);
    tbtremote::SetBattery(25);
    clear();
    T_BTREMOTE_vDrawRemoteInfoLayer(&bm, nullptr);
    btgolden::ExpectMatches(bm, "btremote_data_bar");

    clear();
    T_BTREMOTE_vRenderSyncMessage(&bm, nullptr);
    btgolden::ExpectMatches(bm, "btremote_sync");

    Generic(BLUETOOTH_TYPE_HELLO);
    NewData(FCID_SK63, 1);
    NewData(FCID_CVEW, CHART_VIEW_PRIORITY);
    Button(REMOTE_KEY_MENU, REMOTE_KEY_PRESS, 100);
    Button(REMOTE_KEY_MENU, REMOTE_KEY_RELEASE, 200);
    EXPECT_EQ(MenuLog().back(), "open Chart Declutter hidden loop"); // a function: no key to the menu
    clear();
    T_BTREMOTE_vRenderMessageBox(&bm, nullptr);
    btgolden::ExpectMatches(bm, "btremote_confirm_declutter"); // always "On"
    Advance(2100);

    T_BTREMOTE_vSyncNewRemote();
    OpMode("05");
    clear();
    T_BTREMOTE_vRenderMessageBox(&bm, nullptr);
    btgolden::ExpectMatches(bm, "btremote_sync_complete");
}

} // namespace
