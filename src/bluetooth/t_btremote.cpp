// The Bluetooth remote task: link upkeep with the dongle and the remote's keys.
#include "bluetooth/t_btremote.h"

#include <sys/syscall.h>
#include <unistd.h>

#include "bluetooth/t_btremote_internal.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_task_mailbox.h"
#include "core/u_wstring.h"
#include "kernel/h_memory.h"
#include "kernel/h_tick.h"
#include "kernel/l_clock.h"
#include "kernel/l_log.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "kernel/l_timer.h"
#include "navigation/t_nav_mark.h"
#include "platform/h_keyboard.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "position/t_nmea.h"
#include "ui/u_keyboard.h"

namespace {

constexpr TICKS kButtonMs = 1000, kAckMs = 1000, kHeartbeatMs = 15000, kConfirmationMs = 2000;
// More than this many seconds of silence and the remote counts as lost.
constexpr U32 kSilenceSeconds = 45;
constexpr U32 kHoldMs = 1000;
constexpr PRIORITY kKeyPriority = 3;
constexpr U32 kAllKeysButPower = 0xFFFE;

const SEMA kWaitList[] = {SEMA_MBOX_BTREMOTE, SEMA_TIMER_BT_ACK, SEMA_TIMER_BT_HB, SEMA_TIMER_BT_CONF,
                          SEMA_TIMER_BT_BUTTON, 0};

struct Timer {
    SEMA sema;
    TICKS first, period;
    const char* outOfTimers;
};
const Timer kTimers[] = {
    {SEMA_TIMER_BT_BUTTON, kButtonMs, 0, "T_BTREMOTE_vStartTimer Button Timer - Out of timers"},
    {SEMA_TIMER_BT_ACK, kAckMs, 0, "T_BTREMOTE_vStartTimer ACK Timer - Out of timers"},
    {SEMA_TIMER_BT_HB, kHeartbeatMs, kHeartbeatMs, "T_BTREMOTE_vStartTimer Heartbeat Timer - Out of timers"},
    {SEMA_TIMER_BT_CONF, kConfirmationMs, 0, "T_BTREMOTE_vStartTimer Confirmation Timer - Out of timers"},
};
constexpr int kTimerCount = 4;

struct State {
    S32 eKey = REMOTE_KEY_NONE;
    S32 eLastKey = REMOTE_KEY_NONE;
    U32 u32KeyPressTimestamp = 0;
    BOOLEAN bLastKeyPressAndHold = FALSE;
    BOOLEAN bDoubleKeyPress = FALSE;
    U32 eLastMsgType = 0;
    U8 u8LastValue = 0;
    U8 u8LastMessageChecksum = 0;
    S32 eBtOpMode = BT_OP_MODE_NOT_PRESENT;
    // Monotonic second of the last message from the dongle: the wall clock
    // jumps when the GPS sets it, which would fake or hide a lost remote.
    BOOLEAN bHeard = FALSE;
    U32 u32LastHeardSecond = 0;
    U32 u32BatteryStatus = 0;
    BOOLEAN bRemoteConnected = FALSE;
    BOOLEAN bInIceMode = FALSE;
    S32 eCurrentView = 0;
    U32 u32ViewKeyDefs[REMOTE_VIEW_COUNT][14] = {};
    TIMER_INFO* timers[kTimerCount] = {};
};
State s_bt;

U32 MonotonicSecond(void)
{
    return (U32)(L_CLOCK_qwGetTimeInMillis() / 1000);
}

int TimerIndex(SEMA s)
{
    for (int i = 0; i < kTimerCount; i++)
        if (kTimers[i].sema == s)
            return i;
    return -1;
}

void Write(FOURCHARID id, U32 value)
{
    H_DATABASE_bUpdateEverythingU32(id, value, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
}

void SetConnected(BOOLEAN connected)
{
    s_bt.bRemoteConnected = connected;
    Write(FCID_IBTR, connected ? 1 : 0);
}

BOOLEAN MailboxPublished(FOURCHARID key)
{
    BOOLEAN valid = FALSE;
    return H_DATABASE_bFetch(key, nullptr, &valid, nullptr) && valid;
}

// Sends the pending request to the NMEA task, which writes it to the dongle.
void SendPendingRequest(void)
{
    auto* m = static_cast<MSG_BLUETOOTH_REMOTE_GENERIC*>(H_MEMORY_pvMallocNoWait(sizeof(MSG_BLUETOOTH_REMOTE_GENERIC)));
    if (!m)
        return; // kept for the resend
    *m = MSG_BLUETOOTH_REMOTE_GENERIC{};
    m->Header.Cmd = CMD_ID_BLUETOOTH_REMOTE_TX;
    m->eMsgtype = s_bt.eLastMsgType;
    m->u8Value = s_bt.u8LastValue;
    if (L_MBOX_Send(M_NMEA, &m->Header.msghdr, kKeyPriority, 0) != 0)
        H_MEMORY_vFree(m);
}

void Request(U32 type, U8 value)
{
    s_bt.eLastMsgType = type;
    s_bt.u8LastValue = value;
    SendPendingRequest();
}

// A key pair: down then up, count 1, the same key and cursor.
void SendKeyPair(MBOX mbox, U32 key, CURSOR_POSITION cursor)
{
    for (KEY_STATE state : {KEY_DOWN, KEY_UP}) {
        auto* m = static_cast<MSG_KEY_CHANGE*>(H_MEMORY_pvMallocNoWait(sizeof(MSG_KEY_CHANGE)));
        if (!m)
            continue;
        *m = MSG_KEY_CHANGE{};
        m->header.Cmd = CMD_ID_KEY_CHANGE;
        m->key = key;
        m->state = state;
        m->count = 1;
        m->cursor = cursor;
        m->flag = 0;
        if (L_MBOX_Send(mbox, &m->header.msghdr, kKeyPriority, 0) != 0)
            H_MEMORY_vFree(m);
    }
}

void StartHeartbeatAndAsk(void)
{
    if (s_bt.timers[TimerIndex(SEMA_TIMER_BT_HB)])
        return;
    T_BTREMOTE_vStartTimer(SEMA_TIMER_BT_HB);
    Request(BLUETOOTH_TYPE_STATUS, REMOTE_STATUS_TYPE_OP_MODE);
}

void HandleStatus(const MSG_BLUETOOTH_REMOTE_STATUS* m)
{
    if (m->eStatusType != REMOTE_STATUS_TYPE_OP_MODE)
        return;
    // Two hexadecimal digits; a character below ':' counts as a digit.
    auto digit = [](U8 c) { return c < ':' ? c - '0' : (c & 0x0F) + 9; };
    const S32 mode = (S32)(U8)(digit(m->au8Status[0]) * 16 + digit(m->au8Status[1]));
    if (mode != s_bt.eBtOpMode) {
        s_bt.eBtOpMode = mode;
        T_BTREMOTE_vHandleBtOpMode((BT_OP_MODE)mode);
    }
}

void PowerOff(void)
{
    const MBOX keyboard = U_TASK_MAILBOX_Find(FCID_TKBD);
    if (keyboard == 0)
        return;
    auto* m = static_cast<MSG_INITIATE_SHUTDOWN*>(H_MEMORY_pvMallocNoWait(sizeof(MSG_INITIATE_SHUTDOWN)));
    if (!m)
        return;
    *m = MSG_INITIATE_SHUTDOWN{};
    m->header.Cmd = CMD_ID_INITIATE_SHUTDOWN;
    m->bReset = FALSE;
    m->bPowerOff = TRUE;
    if (L_MBOX_Send(keyboard, &m->header.msghdr, kKeyPriority, 0) != 0)
        H_MEMORY_vFree(m);
}

void MOB(void)
{
    L_SEMA_Signal(SEMA_KEYBOARD_LONG_GOTO);
}

// The held MARK's choices ("SK01"): power off, man overboard.
void (*const kMarkHold[])(void) = {PowerOff, MOB};

void HeldAction(S32 key)
{
    if (key == REMOTE_KEY_MARK) {
        const U32 row = s_bt.u32ViewKeyDefs[0][7];
        kMarkHold[row < 2 ? row : 0]();
    }
}

void ShortAction(S32 key)
{
    if (key == REMOTE_KEY_MARK)
        T_NAV_vHandleMark();
}

bool IsArrow(S32 k)
{
    return k == REMOTE_KEY_VIEW1 || k == REMOTE_KEY_VIEW2;
}

void HandlePress(S32 k, U32 t)
{
    if (IsArrow(k) && IsArrow(s_bt.eKey) && k != s_bt.eKey) {
        // Both arrows together are the remote's own pairing gesture.
        T_BTREMOTE_vCancelTimer(SEMA_TIMER_BT_BUTTON);
        s_bt.eKey = REMOTE_KEY_NONE;
        s_bt.bDoubleKeyPress = TRUE;
        return;
    }
    if (s_bt.bDoubleKeyPress || s_bt.eKey != REMOTE_KEY_NONE)
        return;
    s_bt.eKey = k;
    s_bt.eLastKey = k;
    s_bt.u32KeyPressTimestamp = t;
    switch (k) {
    case REMOTE_KEY_MARK:
    case REMOTE_KEY_MENU:
        T_BTREMOTE_vStartTimer(SEMA_TIMER_BT_BUTTON);
        break;
    case REMOTE_KEY_DATA_BOX:
        L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
        T_BTREMOTE_vStartTimer(SEMA_TIMER_BT_BUTTON);
        break;
    case REMOTE_KEY_VIEW1:
    case REMOTE_KEY_VIEW2:
        L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
        if (MailboxPublished(FCID_TVUE))
            SendKeyPair(M_VIEWKEY, k == REMOTE_KEY_VIEW1 ? KEY_EXIT : KEY_VIEW, (CURSOR_POSITION)0);
        break;
    default:
        break;
    }
}

void HandleRelease(U32 t)
{
    s_bt.bDoubleKeyPress = FALSE;
    const S32 k = s_bt.eKey;
    if (k == REMOTE_KEY_MARK || k == REMOTE_KEY_MENU || k == REMOTE_KEY_DATA_BOX) {
        T_BTREMOTE_vCancelTimer(SEMA_TIMER_BT_BUTTON);
        const BOOLEAN hold = H_TICK_u32ElapsedTime(s_bt.u32KeyPressTimestamp, t) > kHoldMs;
        s_bt.bLastKeyPressAndHold = hold;
        if (hold)
            HeldAction(k);
        else
            ShortAction(k);
    }
    s_bt.eKey = REMOTE_KEY_NONE;
}

void HandleButton(const MSG_BLUETOOTH_REMOTE_BUTTON* m)
{
    if (!s_bt.bRemoteConnected)
        SetConnected(TRUE);
    if (m->eRemoteKey >= (U32)REMOTE_KEY_COUNT)
        return;
    if (m->eRemoteKeyState == REMOTE_KEY_PRESS)
        HandlePress((S32)m->eRemoteKey, m->u32Timestamp);
    else if (m->eRemoteKeyState == REMOTE_KEY_RELEASE)
        HandleRelease(m->u32Timestamp);
}

void HandleRemote(const GENERIC_MESSAGE* g)
{
    s_bt.bHeard = TRUE;
    s_bt.u32LastHeardSecond = MonotonicSecond();
    if (s_bt.eBtOpMode == BT_OP_MODE_NOT_PRESENT) {
        s_bt.eBtOpMode = BT_OP_MODE_IDLE;
        T_BTREMOTE_vHandleBtOpMode(BT_OP_MODE_IDLE);
    }
    const U32 type = reinterpret_cast<const MSG_BLUETOOTH_REMOTE_GENERIC*>(g)->eMsgtype;
    const U8 value = reinterpret_cast<const MSG_BLUETOOTH_REMOTE_GENERIC*>(g)->u8Value;
    switch (type) {
    case BLUETOOTH_TYPE_HELLO:
        StartHeartbeatAndAsk();
        break;
    case BLUETOOTH_TYPE_CHECKSUM:
        s_bt.u8LastMessageChecksum = value;
        T_BTREMOTE_vStartTimer(SEMA_TIMER_BT_ACK);
        break;
    case BLUETOOTH_TYPE_ACK:
        if (value == s_bt.u8LastMessageChecksum) {
            s_bt.eLastMsgType = 0;
            s_bt.u8LastValue = 0;
            s_bt.u8LastMessageChecksum = 0;
        }
        T_BTREMOTE_vCancelTimer(SEMA_TIMER_BT_ACK);
        break;
    case BLUETOOTH_TYPE_HB:
        s_bt.u32BatteryStatus = value;
        break;
    case BLUETOOTH_TYPE_STATUS:
        HandleStatus(reinterpret_cast<const MSG_BLUETOOTH_REMOTE_STATUS*>(g));
        break;
    case BLUETOOTH_TYPE_BUTTON:
        HandleButton(reinterpret_cast<const MSG_BLUETOOTH_REMOTE_BUTTON*>(g));
        break;
    default:
        break;
    }
}

void HandleNewData(const MESSAGE_NEW_DATA* m)
{
    if (m->FourCharId == FCID_CVEW)
        s_bt.eCurrentView = m->dbValue.s32Val;
    else if (m->FourCharId == FCID_SK01)
        for (auto& row : s_bt.u32ViewKeyDefs)
            row[7] = m->dbValue.u32Val < 2 ? m->dbValue.u32Val : 0;
}

void HandleMessage(MsgHeader* h)
{
    auto* g = reinterpret_cast<GENERIC_MESSAGE*>(h);
    switch (g->Cmd) {
    case CMD_ID_SHUTDOWN:
        T_BTREMOTE_vCancelTimer(SEMA_TIMER_BT_BUTTON);
        T_BTREMOTE_vCancelTimer(SEMA_TIMER_BT_ACK);
        T_BTREMOTE_vCancelTimer(SEMA_TIMER_BT_HB);
        break;
    case CMD_ID_NEW_DATA:
        HandleNewData(reinterpret_cast<MESSAGE_NEW_DATA*>(g));
        break;
    case CMD_ID_BLUETOOTH_REMOTE_RX:
        if (!s_bt.bInIceMode)
            HandleRemote(g);
        break;
    default:
        break;
    }
    H_MEMORY_vDumpMail(h);
}

void HandleTimer(SEMA s)
{
    if (s_bt.bInIceMode)
        return;
    if (s == SEMA_TIMER_BT_ACK) {
        // The expired timer stays held, so the resend's checksum report does
        // not start it again: a request goes out at most twice.
        s_bt.u8LastMessageChecksum = 0;
        SendPendingRequest();
    } else if (s == SEMA_TIMER_BT_HB) {
        if (s_bt.bHeard && MonotonicSecond() - s_bt.u32LastHeardSecond > kSilenceSeconds) {
            SetConnected(FALSE);
            Write(FCID_IBTD, 0);
            s_bt.bHeard = FALSE;
        }
    } else if (s == SEMA_TIMER_BT_BUTTON) {
        T_BTREMOTE_vCancelTimer(SEMA_TIMER_BT_BUTTON);
        if (s_bt.eKey != REMOTE_KEY_NONE && s_bt.eKey != REMOTE_KEY_WAITING_FOR_RELEASE) {
            s_bt.bLastKeyPressAndHold = TRUE;
            HeldAction(s_bt.eKey);
            s_bt.eKey = REMOTE_KEY_WAITING_FOR_RELEASE;
        }
    } else if (s == SEMA_TIMER_BT_CONF) {
        T_BTREMOTE_vCancelTimer(SEMA_TIMER_BT_CONF);
    }
}

void Follow(FOURCHARID id)
{
    if (!H_DATABASE_bRegisterForDataWithConditions(id, M_BT_REMOTE, TRUE, FALSE, FALSE)) {
        ERROR_error(__FILE__, __LINE__, "T_BTREMOTE: Database problem");
        U_RESET_vReset(FALSE, FALSE);
    }
}

} // namespace

void T_BTREMOTE_vStartTimer(SEMA s)
{
    const int i = TimerIndex(s);
    if (i < 0)
        return;
    if (s_bt.timers[i]) {
        if (s == SEMA_TIMER_BT_CONF)
            L_TIMER_Start(s_bt.timers[i], kTimers[i].first, 0, s);
        return;
    }
    s_bt.timers[i] = L_TIMER_Start(nullptr, kTimers[i].first, kTimers[i].period, s);
    if (!s_bt.timers[i]) {
        ERROR_error(__FILE__, __LINE__, kTimers[i].outOfTimers);
        U_RESET_vReset(FALSE, FALSE);
    }
}

void T_BTREMOTE_vCancelTimer(SEMA s)
{
    const int i = TimerIndex(s);
    if (i < 0 || !s_bt.timers[i])
        return;
    L_TIMER_Stop(s_bt.timers[i]);
    L_TIMER_Release(s_bt.timers[i]);
    s_bt.timers[i] = nullptr;
    L_SEMA_SetPending(s); // an expiry already signalled is void
}

void T_BTREMOTE_vHandleBtOpMode(BT_OP_MODE eMode)
{
    if (U_WSTRING_bIsUnicodeLanguage()) {
        SetConnected(FALSE);
        return;
    }
    switch (eMode) {
    case BT_OP_MODE_FACTORY:
    case BT_OP_MODE_DEBUG:
    case BT_OP_MODE_PAIRING:
    case BT_OP_MODE_NOT_PAIRED:
    case BT_OP_MODE_SCANNING:
    case BT_OP_MODE_IDLE:
        SetConnected(FALSE);
        Write(FCID_IBTD, 1);
        break;
    case BT_OP_MODE_NORMAL:
        U_KEYBOARD_bUnregisterKeys(M_BT_REMOTE, kAllKeysButPower);
        Write(FCID_IBTD, 1);
        break;
    default: // a mode above 6 still means the dongle is there
        Write(FCID_IBTD, 1);
        break;
    }
    StartHeartbeatAndAsk();
    s_bt.bDoubleKeyPress = FALSE;
}

void T_BTREMOTE_vInit(void)
{
    log_me("[%d]%s: LWP ID %ld", __LINE__, "T_BTREMOTE_vMain", (long)syscall(SYS_gettid));
    U_TASK_MAILBOX_vPublish(FCID_TBTR, M_BT_REMOTE, "Somebody else registered the Bluetooth Remote Task Maibox",
                            __FILE__, __LINE__);
    Follow(FCID_CVEW);
    Follow(FCID_SK01);
    BOOLEAN ice = FALSE;
    s_bt.bInIceMode = H_DATABASE_bFetchBoolean(FCID_SICE, &ice, nullptr, nullptr) && ice;
    U32 mark = 0;
    H_DATABASE_bUpdateEverythingU32(FCID_SK01, 0, P_DEFAULT_SETTING, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    if (!H_DATABASE_bFetchU32(FCID_SK01, &mark, nullptr, nullptr) || mark > 1) {
        // A stored value outside the group reads as the first choice.
        mark = 0;
        H_DATABASE_bUpdateEverythingU32(FCID_SK01, 0, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    }
    for (auto& row : s_bt.u32ViewKeyDefs)
        row[7] = mark;
    S32 view = 0;
    if (H_DATABASE_bFetchS32(FCID_CVEW, &view, nullptr, nullptr))
        s_bt.eCurrentView = view;
}

void T_BTREMOTE_vHandleSemaphore(SEMA s)
{
    if (s == SEMA_MBOX_BTREMOTE) {
        while (MsgHeader* m = L_MBOX_Receive(M_BT_REMOTE))
            HandleMessage(m);
    } else {
        HandleTimer(s);
    }
}

const SEMA* T_BTREMOTE_pWaitList(void)
{
    return kWaitList;
}

void T_BTREMOTE_vMain(void)
{
    T_BTREMOTE_vInit();
    for (;;) {
        const SEMA s = L_SEMA_WaitMultiple(kWaitList);
        if (s > 0)
            T_BTREMOTE_vHandleSemaphore(s);
        else
            L_TASK_ExitIfStopped();
    }
}

namespace tbtremote {

void ResetState(void)
{
    for (const Timer& t : kTimers)
        T_BTREMOTE_vCancelTimer(t.sema);
    s_bt = State{};
}

BOOLEAN TimerHeld(SEMA s)
{
    const int i = TimerIndex(s);
    return i >= 0 && s_bt.timers[i] != nullptr;
}

U32 BatteryStatus(void)
{
    return s_bt.u32BatteryStatus;
}

} // namespace tbtremote
