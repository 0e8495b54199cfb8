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
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "kernel/l_timer.h"
#include "chart/u_chart_generic.h"
#include "core/u_lang_texts.h"
#include "core/h_databox.h"
#include "core/u_language.h"
#include "core/u_layer_ids.h"
#include "graphics/g_box.h"
#include "graphics/g_color.h"
#include "graphics/g_string.h"
#include "graphics/g_truetype.h"
#include "navigation/t_info_format.h"
#include "navigation/t_nav_mark.h"
#include "platform/h_keyboard.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "position/t_nmea.h"
#include "ui/t_menu.h"
#include "ui/u_keyboard.h"
#include "ui/u_menu.h"
#include "ui/u_view.h"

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
    // The single-centred menu opened as a confirmation, and whether it is open.
    MENU_TEXT pMenuString = nullptr;
    BOOLEAN bMenuActive = FALSE;
    BOOLEAN bDerizavoCardEnabled = FALSE;
    U32 u32ChartSelection = 0;
    BOOLEAN bDataBarDisplayOn = FALSE;
    U32 u32DataBarPage = 1;
    BOOLEAN bDataFlashOn = FALSE;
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

// One check box of the "Wireless Remote" menus; rows of one setting form a
// radio group.
struct RemoteMenuRow {
    U32 u32MenuPosition;
    FOURCHARID fcid;
    BOOLEAN bIsSelected;
};
RemoteMenuRow s_RemoteMenuMap[BT_MENU_COUNT] = {
    {0, FCID_SK52, FALSE}, {1, FCID_SK52, FALSE}, {2, FCID_SK52, FALSE}, {3, FCID_SK52, FALSE},
    {4, FCID_SK52, FALSE}, {0, FCID_SK53, FALSE}, {1, FCID_SK53, FALSE}, {2, FCID_SK53, FALSE},
    {0, FCID_SK54, FALSE}, {1, FCID_SK54, FALSE}, {2, FCID_SK54, FALSE}, {0, FCID_SK62, FALSE},
    {1, FCID_SK62, FALSE}, {2, FCID_SK62, FALSE}, {0, FCID_SK63, FALSE}, {1, FCID_SK63, FALSE},
    {2, FCID_SK63, FALSE}, {3, FCID_SK63, FALSE}, {4, FCID_SK63, FALSE}, {0, FCID_SK64, FALSE},
    {1, FCID_SK64, FALSE}, {2, FCID_SK64, FALSE}, {3, FCID_SK64, FALSE}, {4, FCID_SK64, FALSE},
    {0, FCID_SK01, FALSE}, {1, FCID_SK01, FALSE},
};

// The menu-driven settings in the order the defaults bring them in line:
// the group's first row and its size.
struct Group {
    FOURCHARID fcid;
    U32 first, count;
};
constexpr Group kGroups[] = {{FCID_SK01, 24, 2}, {FCID_SK52, 0, 5}, {FCID_SK53, 5, 3}, {FCID_SK54, 8, 3},
                             {FCID_SK62, 11, 3}, {FCID_SK63, 14, 5}, {FCID_SK64, 19, 5}};

const Group* GroupOf(FOURCHARID id)
{
    for (const Group& g : kGroups)
        if (g.fcid == id)
            return &g;
    return nullptr;
}

// Every key-assignment setting with its default (digit 2 of the view kind
// opens the second MENU choice).
struct Assignment {
    FOURCHARID fcid;
    U32 value;
};
constexpr Assignment kDefaults[] = {
    {FCID_SK01, 0}, {FCID_SK12, 0}, {FCID_SK22, 0}, {FCID_SK32, 0}, {FCID_SK42, 0}, {FCID_SK52, 0},
    {FCID_SK62, 0}, {FCID_SK72, 0}, {FCID_SK13, 0}, {FCID_SK23, 1}, {FCID_SK33, 0}, {FCID_SK43, 0},
    {FCID_SK53, 0}, {FCID_SK63, 0}, {FCID_SK73, 0}, {FCID_SK14, 0}, {FCID_SK24, 1}, {FCID_SK34, 0},
    {FCID_SK44, 0}, {FCID_SK54, 0}, {FCID_SK64, 0}, {FCID_SK74, 0},
};

void WriteSetting(FOURCHARID id, U32 value, U32 priority)
{
    H_DATABASE_bUpdateEverythingU32(id, value, priority, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
}

// A stored value outside its radio group (a settings file, the factory
// link) would index past the action table: it reads as the first choice and
// the setting is rewritten.
U32 InGroup(FOURCHARID id, U32 value)
{
    const Group* g = GroupOf(id);
    if (!g || value < g->count)
        return value;
    WriteSetting(id, 0, P_NORMAL);
    return 0;
}

// Clears the row's group, ticks the row and writes its setting.
void SelectRow(U32 row)
{
    {
        L_MUTEX_Scope<RES_BT_REMOTE> lock;
        for (RemoteMenuRow& r : s_RemoteMenuMap)
            if (r.fcid == s_RemoteMenuMap[row].fcid)
                r.bIsSelected = FALSE;
        s_RemoteMenuMap[row].bIsSelected = TRUE;
    }
    WriteSetting(s_RemoteMenuMap[row].fcid, s_RemoteMenuMap[row].u32MenuPosition, P_NORMAL);
}

void ChartZoom(void);

// One assignable action: a function, or a setting stepped through the
// single-centred menu titled pString under pLocation.
struct RemoteKeyAction {
    BOOLEAN bAction;
    void (*pfn)(void);
    FOURCHARID fcid;
    VISUAL_CONFIRMATION_TYPE eConf;
    MENU_TEXT pString;
    MENU_TEXT pLocationMenuString;
    U32 u32AddMenuIndex;
};
const RemoteKeyAction s_KeyActionChartCrv_PlusMinus[] = {
    {TRUE, ChartZoom, 0, VISUAL_CONF_NONE, nullptr, &Chart, 0},
    {FALSE, nullptr, FCID_SNCR, VISUAL_CONF_MENU, &Casting_Rings, &Nav, 0},
    {FALSE, nullptr, FCID_SCDC, VISUAL_CONF_MENU, &Depth_Colors, &Cvl_Cartography, 0},
    {FALSE, nullptr, FCID_SCHZ, VISUAL_CONF_MENU, &Shallow_Water_Highlight, &Cvl_Cartography, 0},
    {FALSE, nullptr, FCID_SCHD, VISUAL_CONF_MENU, &Depth_Highlight, &Cvl_Cartography, 0},
};
const RemoteKeyAction s_KeyActionChartNav_PlusMinus[] = {
    {TRUE, ChartZoom, 0, VISUAL_CONF_NONE, nullptr, &Chart, 0},
    {FALSE, nullptr, FCID_SNCR, VISUAL_CONF_MENU, &Casting_Rings, &Nav, 0},
    {FALSE, nullptr, FCID_SCSD, VISUAL_CONF_MENU, &Shaded_Depth, &Chart, 0},
};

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

void SendKey(MBOX mbox, U32 key, KEY_STATE state, CURSOR_POSITION cursor)
{
    auto* m = static_cast<MSG_KEY_CHANGE*>(H_MEMORY_pvMallocNoWait(sizeof(MSG_KEY_CHANGE)));
    if (!m)
        return;
    *m = MSG_KEY_CHANGE{};
    m->header.Cmd = CMD_ID_KEY_CHANGE;
    m->key = key;
    m->state = state;
    m->count = 1;
    m->cursor = cursor;
    if (L_MBOX_Send(mbox, &m->header.msghdr, kKeyPriority, 0) != 0)
        H_MEMORY_vFree(m);
}

void ChartZoom(void)
{
    SendKeyPair(M_NAV, s_bt.eKey == REMOTE_KEY_PLUS ? KEY_ZOOM_IN : KEY_ZOOM_OUT, (CURSOR_POSITION)0);
}

const RemoteKeyAction* PlusMinusRow(REMOTE_KEY_VIEW v)
{
    const U32 row = s_bt.u32ViewKeyDefs[v][REMOTE_KEY_PLUS];
    if (v == REMOTE_VIEW_CHART_CRV)
        return &s_KeyActionChartCrv_PlusMinus[row < 5 ? row : 0];
    if (v == REMOTE_VIEW_CHART_NAV)
        return &s_KeyActionChartNav_PlusMinus[row < 3 ? row : 0];
    return nullptr;
}

// PLUS and MINUS step the assigned setting one value per press, without
// wrapping, or run the assigned function at the press.
void KeyPlusMinus(REMOTE_KEY_STATE state)
{
    const RemoteKeyAction* r = PlusMinusRow(T_BTREMOTE_eActiveView());
    if (!r)
        return;
    if (r->eConf == VISUAL_CONF_MENU && s_bt.pMenuString == nullptr) {
        // The confirmation is made under the lock the view task draws it under.
        L_MUTEX_Scope<RES_BT_REMOTE> lock;
        s_bt.pMenuString = r->pString;
        if (!s_bt.bMenuActive) {
            U_MENU_vActivateSingleCenteredMenu(r->pString, (LAYER_ID)s_bt.eCurrentView, TRUE, FALSE,
                                               r->pLocationMenuString);
            s_bt.bMenuActive = TRUE;
        }
    }
    const CURSOR_POSITION cursor = s_bt.eKey == REMOTE_KEY_PLUS ? CURSOR_EAST : CURSOR_WEST;
    if (state == REMOTE_KEY_PRESS) {
        if (r->bAction)
            r->pfn();
        else if (MailboxPublished(FCID_TMNU))
            SendKey(M_MENU, KEY_CURSOR, KEY_DOWN, cursor);
        return;
    }
    if (MailboxPublished(FCID_TMNU))
        SendKey(M_MENU, KEY_CURSOR, KEY_UP, cursor);
    T_BTREMOTE_vStartTimer(SEMA_TIMER_BT_CONF);
}

// The keypad while the data bar (or the sync screen) is up: every key but
// POWER and CURSOR once, CURSOR with repeat.
void TakeKeypad(void)
{
    U_KEYBOARD_bRegisterKeys(M_BT_REMOTE, 0xFFEE, KEY_DOWN, FALSE, FALSE, NOT_CURSOR_KEY, REGISTER_DIALOG_BOX);
    U_KEYBOARD_bRegisterKeys(M_BT_REMOTE, KEY_CURSOR, KEY_DOWN, TRUE, TRUE, CURSOR_4, REGISTER_DIALOG_BOX);
}

void ReleaseKeypad(void)
{
    U_KEYBOARD_bUnregisterKeys(M_BT_REMOTE, kAllKeysButPower);
}

void ToggleDataBar(void)
{
    s_bt.bDataBarDisplayOn = !s_bt.bDataBarDisplayOn;
    if (s_bt.bDataBarDisplayOn) {
        U_VIEW_bRegisterLayer(T_BTREMOTE_vDrawRemoteInfoLayer, INFO_BT_REMOTE_LAYER, USED_BY_ALL, 0, 0, TRUE, nullptr,
                              nullptr, nullptr);
        TakeKeypad();
    } else {
        U_VIEW_bUnRegisterLayer(INFO_BT_REMOTE_LAYER);
        ReleaseKeypad();
    }
}

void HideDataBar(void)
{
    if (s_bt.bDataBarDisplayOn)
        ToggleDataBar();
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
    if (key == REMOTE_KEY_DATA_BOX) {
        if (s_bt.bDataBarDisplayOn)
            s_bt.u32DataBarPage = s_bt.u32DataBarPage == 1 ? 2 : 1;
    } else if (key == REMOTE_KEY_MARK) {
        const U32 row = s_bt.u32ViewKeyDefs[0][7];
        kMarkHold[row < 2 ? row : 0]();
    }
}

void ShortAction(S32 key)
{
    if (key == REMOTE_KEY_MARK)
        T_NAV_vHandleMark();
    else if (key == REMOTE_KEY_DATA_BOX)
        ToggleDataBar();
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
    // Repeats of one key, or PLUS and MINUS in any mix, keep one confirmation.
    const S32 last = s_bt.eLastKey;
    const bool plusMinus = k == REMOTE_KEY_PLUS || k == REMOTE_KEY_MINUS;
    const bool lastPlusMinus = last == REMOTE_KEY_PLUS || last == REMOTE_KEY_MINUS;
    if (last == REMOTE_KEY_NONE || (plusMinus && !lastPlusMinus) || (!plusMinus && k != last))
        T_BTREMOTE_vClearVisualConfirmation();
    s_bt.eLastKey = k;
    s_bt.u32KeyPressTimestamp = t;
    if (k != REMOTE_KEY_DATA_BOX)
        HideDataBar();
    switch (k) {
    case REMOTE_KEY_MARK:
    case REMOTE_KEY_MENU:
        T_BTREMOTE_vStartTimer(SEMA_TIMER_BT_BUTTON);
        break;
    case REMOTE_KEY_MINUS:
    case REMOTE_KEY_PLUS:
        KeyPlusMinus(REMOTE_KEY_PRESS);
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
        if (hold != s_bt.bLastKeyPressAndHold)
            T_BTREMOTE_vClearVisualConfirmation();
        s_bt.bLastKeyPressAndHold = hold;
        if (hold)
            HeldAction(k);
        else
            ShortAction(k);
    } else if (k == REMOTE_KEY_MINUS || k == REMOTE_KEY_PLUS) {
        KeyPlusMinus(REMOTE_KEY_RELEASE);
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
    if (m->FourCharId == FCID_CVEW) {
        HideDataBar();
        T_BTREMOTE_vClearVisualConfirmation();
        s_bt.eCurrentView = m->dbValue.s32Val;
    }
    else
        T_BTREMOTE_vSetSelected(m->FourCharId, InGroup(m->FourCharId, m->dbValue.u32Val));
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
    case CMD_ID_RESET_POS:
        T_BTREMOTE_vSetDefaults(TRUE);
        break;
    case CMD_ID_BLUETOOTH_REMOTE_RX:
        if (!s_bt.bInIceMode)
            HandleRemote(g);
        break;
    case CMD_ID_KEY_CHANGE:
        if (!s_bt.bInIceMode)
            HideDataBar();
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
            if (!s_bt.bLastKeyPressAndHold)
                T_BTREMOTE_vClearVisualConfirmation();
            s_bt.bLastKeyPressAndHold = TRUE;
            HeldAction(s_bt.eKey);
            s_bt.eKey = REMOTE_KEY_WAITING_FOR_RELEASE;
        }
    } else if (s == SEMA_TIMER_BT_CONF) {
        T_BTREMOTE_vClearVisualConfirmation();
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

namespace {

// The data bar's boxes: descriptor keys and titles; page 1 shows 0-3, page 2 4-7.
const FOURCHARID kBarSelection[8] = {FCID_BDEP, FCID_BSPD, FCID_BHDG, FCID_BVLT,
                                     FCID_BXTE, FCID_BSPD, FCID_BHDG, FCID_BBRG};
const ARRAY_OF_STRING_PTRS* const kBarTitle[8] = {&Depth, &Speed, &Course, &Voltage, &XTE, &Speed, &Course, &Bearing};
const POINT kTitleAt[4] = {{13, 430}, {412, 430}, {412, 191}, {13, 191}};
const POINT kValueEnd[4] = {{388, 252}, {787, 252}, {787, 13}, {388, 13}};
const POINT kUnitsEnd[4] = {{388, 430}, {737, 430}, {787, 191}, {388, 191}};

COLOR Entry(U32 n)
{
    return gCOLOR_pcolColorTable[n];
}

void Fill(BITMAP* b, U32 entry, PIXEL x, PIXEL y, U32 w, U32 h)
{
    POINT at = {x, y};
    G_BOX_vDrawFilled(b, Entry(entry), &at, w, h);
}

void FillColor(BITMAP* b, COLOR c, PIXEL x, PIXEL y, U32 w, U32 h)
{
    POINT at = {x, y};
    G_BOX_vDrawFilled(b, c, &at, w, h);
}

const FONT_DEF* BoldFont(int size)
{
    const bool wide = U_WSTRING_bIsUnicodeLanguage();
    switch (size) {
    case 17: return wide ? arialuni_size17_font_def_ptr : myriad_pro_bold_size17_font_def_ptr;
    case 38: return wide ? arialuni_size38_font_def_ptr : myriad_pro_bold_size38_font_def_ptr;
    default: return wide ? arialuni_size100_font_def_ptr : myriad_pro_bold_size100_font_def_ptr;
    }
}

// Draws text so that it ends at x.
void PutEndingAt(BITMAP* b, const FONT_DEF* f, const char* text, PIXEL x, PIXEL y)
{
    POINT at = {x - (PIXEL)G_STRING_u32GetWidth(f, (const BYTE*)text), y};
    G_STRING_vPut(b, Entry(35), &at, f, (const BYTE*)text);
}

void DrawBox(BITMAP* b, int slot, int item, U32 language)
{
    DB_DATA_TYPE value;
    DB_ATTRIBUTES attr = {};
    if (!H_DATABASE_bFetch(kBarSelection[item], &value, nullptr, &attr))
        return;
    if (attr.DataType == D_POINTER) {
        auto render = (void (*)(BITMAP*, POINT, S32, U32))T_INFO_pBoxRenderer(kBarSelection[item]);
        if (render)
            render(b, kTitleAt[slot], 0, language);
        return;
    }
    if (attr.DataType != D_FCID)
        return;
    BOOLEAN valid = FALSE;
    char text[64] = "", units[32] = "";
    T_INFO_vGetData((FOURCHARID)value.u32Val, &valid, text, units, BoldFont(17), BoldFont(17), language);
    if (text[0] == 0 || (!valid && !s_bt.bDataFlashOn))
        return;
    POINT title = kTitleAt[slot];
    G_STRING_vPut(b, Entry(35), &title, BoldFont(38), (const BYTE*)(*kBarTitle[item])[language]);
    PutEndingAt(b, BoldFont(100), text, kValueEnd[slot].x, kValueEnd[slot].y);
    const PIXEL unitsStart = kUnitsEnd[slot].x - (PIXEL)G_STRING_u32GetWidth(BoldFont(38), (const BYTE*)units);
    PutEndingAt(b, BoldFont(38), units, kUnitsEnd[slot].x, kUnitsEnd[slot].y);
    Fill(b, 236, unitsStart - 14, kUnitsEnd[slot].y - 20, 4, 67);
}

void DrawBattery(BITMAP* b)
{
    // A level above 100 is taken as full: the gauge has ten steps.
    const U32 level = s_bt.u32BatteryStatus > 100 ? 100 : s_bt.u32BatteryStatus;
    if (level == 0)
        return;
    Fill(b, 236, 747, 410, 53, 70);
    Fill(b, 243, 748, 411, 51, 68);
    Fill(b, 238, 749, 412, 49, 66);
    Fill(b, 32, 750, 413, 47, 64);
    Fill(b, 239, 751, 414, 42, 63);
    const U32 n = (level + 9) / 10;
    const bool low = n < 3;
    const COLOR columns[3] = {(COLOR)(low ? 0xFC10 : 0x9ED4), (COLOR)(low ? 0xF800 : 0x3DA9),
                              (COLOR)(low ? 0x7800 : 0x1AC4)};
    const U32 widths[3] = {3, 34, 3};
    PIXEL x = 752;
    for (int i = 0; i < 3; i++) {
        FillColor(b, columns[i], x, 416, widths[i], 6 * n - 1);
        x += (PIXEL)widths[i];
    }
}

} // namespace

void T_BTREMOTE_vDrawRemoteInfoLayer(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER)
{
    Fill(pBitmap, 238, 0, 0, 800, 480);
    s_bt.bDataFlashOn = !s_bt.bDataFlashOn;
    Fill(pBitmap, 236, 0, 0, 800, 2);
    Fill(pBitmap, 236, 0, 0, 2, 480);
    Fill(pBitmap, 239, 0, 478, 800, 2);
    Fill(pBitmap, 239, 798, 0, 2, 480);
    POINT origin = {0, 0};
    G_BOX_vDraw(pBitmap, Entry(32), &origin, 800, 480);
    Fill(pBitmap, 236, 398, 13, 4, 225);
    Fill(pBitmap, 236, 398, 252, 4, 225);
    Fill(pBitmap, 236, 13, 238, 774, 4);
    const U32 language = nCurrentLanguage();
    const int first = s_bt.u32DataBarPage == 2 ? 4 : 0;
    for (int slot = 0; slot < 4; slot++)
        DrawBox(pBitmap, slot, first + slot, language);
    DrawBattery(pBitmap);
}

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

REMOTE_KEY_VIEW T_BTREMOTE_eActiveView(void)
{
    const REMOTE_KEY_VIEW chart = (U_CHART_GENERIC_bIsChartShoalbook() || U_CHART_GENERIC_bIsChartVantelo())
                                      ? REMOTE_VIEW_CHART_CRV
                                      : REMOTE_VIEW_CHART_NAV;
    const SPLIT_WINDOW_TYPE p = U_VIEW_eCurrentSplit();
    const bool left = p == SPLIT_LEFT_WINDOW, right = p == SPLIT_RIGHT_WINDOW;
    const S32 v = s_bt.eCurrentView;
    if ((v >= CHART_VIEW_PRIORITY && v <= NO_INFO_CHART_VIEW_PRIORITY) || v == CHART_BIG_DIGITS_VIEW_PRIORITY ||
        v == CHART_ICE_VIEW_PRIORITY || v == CHART_PLUS_CHART_ICE_VIEW_PRIORITY)
        return chart;
    switch (v) {
    case CHART_PLUS_PILOT_BOOK_VIEW_PRIORITY:
    case CHART_PLUS_FLASHER_ICE_VIEW_PRIORITY:
        return left ? chart : REMOTE_VIEW_INVALID;
    case CHART_PLUS_2D_VIEW_PRIORITY:
    case CHART_PLUS_2D_ICE_VIEW_PRIORITY:
        return right ? chart : REMOTE_VIEW_SONAR_2D;
    case 52: // the chart with a down-looking sonar pane
        return right ? chart : REMOTE_VIEW_SONAR_DI;
    case 53: // the chart with a side-looking sonar pane
    case CHART_PLUS_SIDESCAN_VIEW_PRIORITY:
        return right ? chart : REMOTE_VIEW_SONAR_SI;
    case CHART_ON_LEFT_PLUS_ORVEX_ON_RIGHT_VIEW_PRIORITY:
        return left ? chart : REMOTE_VIEW_SONAR_SI;
    case 104: // the chart with a downrigger pane
        return right ? chart : REMOTE_VIEW_INVALID;
    case SONAR_SIDEVIEW:
        return REMOTE_VIEW_SONAR_SI;
    case SONAR_PPI_DISPLAY_VIEW_PRIORITY:
    case SONAR_PPI_DISPLAY_HALF_VIEW_PRIORITY:
        return REMOTE_VIEW_SONAR_360;
    default:
        break;
    }
    // The other sonar views; no sonar kind has actions in this system.
    if ((v >= SONAR_VIEW_PRIORITY && v <= 38) || (v >= SONAR_ICE_VIEW_PRIORITY && v <= SONAR_DUAL_BEAM_ICE_VIEW_PRIORITY))
        return REMOTE_VIEW_SONAR_2D;
    return REMOTE_VIEW_INVALID;
}

void T_BTREMOTE_vClearVisualConfirmation(void)
{
    {
        L_MUTEX_Scope<RES_BT_REMOTE> lock;
        T_BTREMOTE_vCancelTimer(SEMA_TIMER_BT_CONF);
        if (s_bt.pMenuString) {
            T_MENU_vDoRemoveSingleCenteredMenu();
            U_MENU_bUnregisterSingleCenteredMenu(s_bt.pMenuString);
            s_bt.pMenuString = nullptr;
            s_bt.bMenuActive = FALSE;
        }
    }
    s_bt.eLastKey = REMOTE_KEY_NONE;
}

void T_BTREMOTE_vSetSelected(FOURCHARID key, U32 value)
{
    // The second digit is the key, the first the view kind: 5 names the
    // maker's charts (row 5), 6 the vendor's (row 4).
    static const S32 kRowOfDigit[8] = {-1, REMOTE_VIEW_SONAR_2D, REMOTE_VIEW_SONAR_DI, REMOTE_VIEW_SONAR_SI,
                                       REMOTE_VIEW_SONAR_360, REMOTE_VIEW_CHART_CRV, REMOTE_VIEW_CHART_NAV,
                                       REMOTE_VIEW_RADAR};
    if (key == FCID_SK01) {
        for (auto& row : s_bt.u32ViewKeyDefs)
            row[7] = value;
        return;
    }
    const char c0 = (char)(key & 0xFF), c1 = (char)(key >> 8 & 0xFF), c2 = (char)(key >> 16 & 0xFF),
               c3 = (char)(key >> 24 & 0xFF);
    if (c0 != 'S' || c1 != 'K' || c2 < '1' || c2 > '7' || c3 < '2' || c3 > '4')
        return;
    U32* row = s_bt.u32ViewKeyDefs[kRowOfDigit[c2 - '0']];
    if (c3 == '2')
        row[REMOTE_KEY_MINUS] = row[REMOTE_KEY_PLUS] = value;
    else if (c3 == '3')
        row[REMOTE_KEY_MENU] = value;
    else
        row[REMOTE_KEY_MENU + REMOTE_KEY_COUNT] = value;
}

BOOLEAN T_BTREMOTE_bIsSelected(U32 u32Context)
{
    if (u32Context >= (U32)BT_MENU_COUNT)
        return FALSE;
    L_MUTEX_Scope<RES_BT_REMOTE> lock;
    return s_RemoteMenuMap[u32Context].bIsSelected;
}

BOOLEAN T_BTREMOTE_bSelect(U32 u32Context)
{
    if (u32Context >= (U32)BT_MENU_COUNT)
        return FALSE;
    SelectRow(u32Context);
    return TRUE;
}

void T_BTREMOTE_vSetDefaults(BOOLEAN bSetFactoryDefaults)
{
    const U32 priority = bSetFactoryDefaults ? P_NORMAL : P_DEFAULT_SETTING;
    for (const Assignment& a : kDefaults)
        WriteSetting(a.fcid, a.value, priority);
    for (const Group& g : kGroups) {
        U32 v = 0;
        if (!H_DATABASE_bFetchU32(g.fcid, &v, nullptr, nullptr))
            v = 0;
        v = InGroup(g.fcid, v);
        SelectRow(g.first + v);
        T_BTREMOTE_vSetSelected(g.fcid, v);
    }
    for (const Assignment& a : kDefaults) {
        U32 v = 0;
        if (!GroupOf(a.fcid) && H_DATABASE_bFetchU32(a.fcid, &v, nullptr, nullptr))
            T_BTREMOTE_vSetSelected(a.fcid, v);
    }
    U32 v = 0;
    s_bt.u32ChartSelection = H_DATABASE_bFetchU32(FCID_IPCS, &v, nullptr, nullptr) ? v : 0;
    BOOLEAN aerial = FALSE;
    s_bt.bDerizavoCardEnabled = H_DATABASE_bFetchBoolean(FCID_IPEN, &aerial, nullptr, nullptr) && aerial;
    s_bt.bRemoteConnected = FALSE;
    WriteSetting(FCID_IBTR, 0, priority);
    WriteSetting(FCID_IBTD, 0, priority);
}

void T_BTREMOTE_vInit(void)
{
    log_me("[%d]%s: LWP ID %ld", __LINE__, "T_BTREMOTE_vMain", (long)syscall(SYS_gettid));
    U_TASK_MAILBOX_vPublish(FCID_TBTR, M_BT_REMOTE, "Somebody else registered the Bluetooth Remote Task Maibox",
                            __FILE__, __LINE__);
    Follow(FCID_CVEW);
    for (const Assignment& a : kDefaults)
        Follow(a.fcid);
    BOOLEAN ice = FALSE;
    s_bt.bInIceMode = H_DATABASE_bFetchBoolean(FCID_SICE, &ice, nullptr, nullptr) && ice;
    T_BTREMOTE_vSetDefaults(FALSE);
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
    for (RemoteMenuRow& r : s_RemoteMenuMap)
        r.bIsSelected = FALSE;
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

BOOLEAN DataBarShown(void)
{
    return s_bt.bDataBarDisplayOn;
}

U32 DataBarPage(void)
{
    return s_bt.u32DataBarPage;
}

void SetBattery(U32 level)
{
    s_bt.u32BatteryStatus = level;
}

U32 ViewKeyDef(int view, int slot)
{
    return s_bt.u32ViewKeyDefs[view][slot];
}

} // namespace tbtremote
