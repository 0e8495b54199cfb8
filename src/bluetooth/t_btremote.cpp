// The Bluetooth remote task: link upkeep with the dongle and the remote's keys.
#include "bluetooth/t_btremote.h"

#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include "bluetooth/t_btremote_icons.h"
#include "bluetooth/t_btremote_internal.h"
#include "chart/t_chart.h"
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
#include "graphics/g_icon.h"
#include "graphics/g_string.h"
#include "graphics/g_truetype.h"
#include "navigation/t_info_format.h"
#include "navigation/t_nav_mark.h"
#include "platform/h_keyboard.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "position/t_nmea.h"
#include "ui/t_menu.h"
#include "ui/u_dialog.h"
#include "ui/u_keyboard.h"
#include "ui/u_menu.h"
#include "ui/u_menu_icons.h"
#include "ui/u_view.h"

namespace {

// Timer lengths in milliseconds. The button timer equals kHoldMs, so it fires when a press has
// become a hold. Only the heartbeat repeats (see kTimers).
constexpr TICKS kButtonMs = 1000, kAckMs = 1000, kHeartbeatMs = 15000, kConfirmationMs = 2000;
// More than this many seconds of silence and the remote counts as lost.
constexpr U32 kSilenceSeconds = 45;
// A release more than this after its press counts as a hold; exactly 1000 ms is still a short
// press.
constexpr U32 kHoldMs = 1000;
constexpr PRIORITY kKeyPriority = 3;
// The mask handed to U_KEYBOARD_bUnregisterKeys to undo both TakeKeypad registrations.
constexpr U32 kAllKeysButPower = 0xFFFE;

// The mailbox semaphore plus the four timer semaphores, ended by 0 for L_SEMA_WaitMultiple.
const SEMA kWaitList[] = {SEMA_MBOX_BTREMOTE, SEMA_TIMER_BT_ACK, SEMA_TIMER_BT_HB, SEMA_TIMER_BT_CONF,
                          SEMA_TIMER_BT_BUTTON, 0};

// One entry per timer semaphore: the first expiry, the repeat period (0 for one-shot), and the
// text logged when no timer is free.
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
// Must match the entries of kTimers and the size of State::timers, which TimerIndex indexes.
constexpr int kTimerCount = 4;

// All of the task's state, in the single instance s_bt; ResetState replaces it wholesale.
struct State {
    // The key now down: REMOTE_KEY_NONE when none, or REMOTE_KEY_WAITING_FOR_RELEASE once the
    // button timer has fired its hold.
    S32 eKey = REMOTE_KEY_NONE;
    // The previous key, which decides whether a new press keeps the confirmation on screen;
    // clearing the confirmation resets it.
    S32 eLastKey = REMOTE_KEY_NONE;
    // The remote's own timestamp of the press, compared with the release's timestamp.
    U32 u32KeyPressTimestamp = 0;
    // Whether the last MARK, MENU or DATA_BOX action was a hold; switching between hold and short
    // clears the confirmation.
    BOOLEAN bLastKeyPressAndHold = FALSE;
    // Set by the two-arrow gesture. It blocks further presses until a release or an op-mode
    // change.
    BOOLEAN bDoubleKeyPress = FALSE;
    // The pending request to the dongle, kept for a resend after an ACK timeout and zeroed once it
    // is acknowledged.
    U32 eLastMsgType = 0;
    U8 u8LastValue = 0;
    // The checksum the dongle reported for the pending request; an ACK carrying the same value
    // clears the request.
    U8 u8LastMessageChecksum = 0;
    // Stays NOT_PRESENT until the first message from the dongle.
    S32 eBtOpMode = BT_OP_MODE_NOT_PRESENT;
    // Monotonic second of the last message from the dongle: the wall clock
    // jumps when the GPS sets it, which would fake or hide a lost remote.
    BOOLEAN bHeard = FALSE;
    U32 u32LastHeardSecond = 0;
    // The battery level from the heartbeat; DrawBattery treats anything above 100 as 100.
    U32 u32BatteryStatus = 0;
    BOOLEAN bRemoteConnected = FALSE;
    // Read once at init. While it is set, remote and keypad messages and all timers are ignored.
    BOOLEAN bInIceMode = FALSE;
    // Also used as the layer id of the single-centred confirmation menus.
    S32 eCurrentView = 0;
    // The single-centred menu opened as a confirmation, and whether it is open.
    MENU_TEXT pMenuString = nullptr;
    BOOLEAN bMenuActive = FALSE;
    // The confirmation box and its title (the menu behind it is opened hidden).
    CONF_MSG_BOX* pMessageBox = nullptr;
    MENU_TEXT pMessageBoxString = nullptr;
    BOOLEAN bSyncMessage = FALSE;
    BOOLEAN bSyncComplete = FALSE;
    // Set once the Wireless Remote menus exist; the rebuild paths run only after that.
    BOOLEAN bDongleConnectedMenuSetup = FALSE;
    BOOLEAN bDerizavoCardEnabled = FALSE;
    // The last FCID_IPCS value, so an unchanged value does not rebuild the menu.
    U32 u32ChartSelection = 0;
    BOOLEAN bDataBarDisplayOn = FALSE;
    U32 u32DataBarPage = 1;
    // Flipped on each draw of the data bar, so invalid values blink.
    BOOLEAN bDataFlashOn = FALSE;
    // One row per view kind. Column REMOTE_KEY_x holds the short-press choice and column
    // REMOTE_KEY_x + REMOTE_KEY_COUNT the hold choice. Column 7 of every row holds the MARK hold
    // choice.
    U32 u32ViewKeyDefs[REMOTE_VIEW_COUNT][14] = {};
    // The handle of each kTimers entry, null while that timer is not held.
    TIMER_INFO* timers[kTimerCount] = {};
};
// Parts of this state are also reached from menu-task and view-task callbacks. The confirmation
// fields, the sync flag and the menu map's ticks are changed under RES_BT_REMOTE.
State s_bt;
// The "Remote Syncing is Complete" box has been drawn since it came up: the
// view task says so once in the log (set there, cleared by this task).
std::atomic<bool> s_bSyncCompleteDrawn{false};

U32 MonotonicSecond(void)
{
    // Unsigned subtraction of two such seconds stays right across a 32-bit wrap.
    return (U32)(L_CLOCK_qwGetTimeInMillis() / 1000);
}

int TimerIndex(SEMA s)
{
    for (int i = 0; i < kTimerCount; i++)
        if (kTimers[i].sema == s)
            return i;
    // A semaphore not in kTimers gives -1; the start, cancel and held checks return early on it.
    return -1;
}

// One check box of the "Wireless Remote" menus; rows of one setting form a
// radio group.
struct RemoteMenuRow {
    // The choice value this row stands for. It is written to the setting and, plus 2, is the check
    // box's menu priority.
    U32 u32MenuPosition;
    FOURCHARID fcid;
    BOOLEAN bIsSelected;
};
// Each setting's rows are contiguous and must match kGroups; for example, SK53 owns rows 5 to 7.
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
// SelectRow(first + value) picks a row, so first and count must mirror the runs in
// s_RemoteMenuMap.
constexpr Group kGroups[] = {{FCID_SK01, 24, 2}, {FCID_SK52, 0, 5}, {FCID_SK53, 5, 3}, {FCID_SK54, 8, 3},
                             {FCID_SK62, 11, 3}, {FCID_SK63, 14, 5}, {FCID_SK64, 19, 5}};

const Group* GroupOf(FOURCHARID id)
{
    // nullptr for a setting with no radio group, such as FCID_SK12; callers that dereference the
    // result pass grouped keys only.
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
// The same list drives the writes in vSetDefaults and the database follows in vInit.
constexpr Assignment kDefaults[] = {
    {FCID_SK01, 0}, {FCID_SK12, 0}, {FCID_SK22, 0}, {FCID_SK32, 0}, {FCID_SK42, 0}, {FCID_SK52, 0},
    {FCID_SK62, 0}, {FCID_SK72, 0}, {FCID_SK13, 0}, {FCID_SK23, 1}, {FCID_SK33, 0}, {FCID_SK43, 0},
    {FCID_SK53, 0}, {FCID_SK63, 0}, {FCID_SK73, 0}, {FCID_SK14, 0}, {FCID_SK24, 1}, {FCID_SK34, 0},
    {FCID_SK44, 0}, {FCID_SK54, 0}, {FCID_SK64, 0}, {FCID_SK74, 0},
};

void WriteSetting(FOURCHARID id, U32 value, U32 priority)
{
    // The value never expires; the priority is passed through unchanged.
    H_DATABASE_bUpdateEverythingU32(id, value, priority, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
}

// A stored value outside its radio group (a settings file, the factory
// link) would index past the action table: it reads as the first choice and
// the setting is rewritten.
U32 InGroup(FOURCHARID id, U32 value)
{
    // Example: SK53 has 3 rows, so a stored 2 is kept, while a stored 5 is rewritten as 0 and read
    // as 0. Keys with no group pass through untouched.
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
        // The lock keeps menu-task readers from seeing the group half updated; the database write
        // happens after it is released.
        L_MUTEX_Scope<RES_BT_REMOTE> lock;
        for (RemoteMenuRow& r : s_RemoteMenuMap)
            if (r.fcid == s_RemoteMenuMap[row].fcid)
                r.bIsSelected = FALSE;
        s_RemoteMenuMap[row].bIsSelected = TRUE;
    }
    WriteSetting(s_RemoteMenuMap[row].fcid, s_RemoteMenuMap[row].u32MenuPosition, P_NORMAL);
}

void T_BTREMOTE_vChartZoom(void);

// Each row of these tables is picked by the stored choice. A row either runs its function at the
// press (bAction) or has its setting stepped through a confirmation menu. This table has 5 rows
// and the next has 3; PlusMinusRow bounds the choice by those counts.
const REMOTE_KEY_ACTION s_KeyActionChartCrv_PlusMinus[] = {
    {TRUE, T_BTREMOTE_vChartZoom, 0, VISUAL_CONF_NONE, nullptr, &Chart, 0},
    {FALSE, nullptr, FCID_SNCR, VISUAL_CONF_MENU, &Casting_Rings, &Nav, 0},
    {FALSE, nullptr, FCID_SCDC, VISUAL_CONF_MENU, &Depth_Colors, &Cvl_Cartography, 0},
    {FALSE, nullptr, FCID_SCHZ, VISUAL_CONF_MENU, &Shallow_Water_Highlight, &Cvl_Cartography, 0},
    {FALSE, nullptr, FCID_SCHD, VISUAL_CONF_MENU, &Depth_Highlight, &Cvl_Cartography, 0},
};
const REMOTE_KEY_ACTION s_KeyActionChartNav_PlusMinus[] = {
    {TRUE, T_BTREMOTE_vChartZoom, 0, VISUAL_CONF_NONE, nullptr, &Chart, 0},
    {FALSE, nullptr, FCID_SNCR, VISUAL_CONF_MENU, &Casting_Rings, &Nav, 0},
    {FALSE, nullptr, FCID_SCSD, VISUAL_CONF_MENU, &Shaded_Depth, &Chart, 0},
};
// The MENU-key tables, bounded by 3 and 5 in T_BTREMOTE_vKeyMenu. Rows carrying a MENU_CHOICES
// kind get their selector built by T_BTREMOTE_vAddUnhandledMenu.
const REMOTE_KEY_ACTION s_KeyActionChartCrv_Menu[] = {
    {FALSE, nullptr, FCID_SVOS, VISUAL_CONF_MESSAGEBOX, &Vessel_Offset, &Chart, MENU_CHOICES_BOOLEAN},
    {FALSE, nullptr, FCID_SCOR, VISUAL_CONF_MESSAGEBOX, &Chart_Orientation, &Chart, 0},
    {FALSE, nullptr, FCID_SNWP, VISUAL_CONF_MESSAGEBOX, &Waypoint_Proximity_Flags, &Nav,
     MENU_CHOICES_WPT_PROXIMITY_FLAG},
};
// The declutter row runs a function instead of stepping a setting, so its box always reads On.
const REMOTE_KEY_ACTION s_KeyActionChartNav_Menu[] = {
    {FALSE, nullptr, FCID_SCDL, VISUAL_CONF_MESSAGEBOX, &Chart_Detail_Level, &Chart, 0},
    {TRUE, T_CHART_vChartDeclutter, 0, VISUAL_CONF_MESSAGEBOX, &Chart_Declutter, nullptr, 0},
    {FALSE, nullptr, FCID_SCOR, VISUAL_CONF_MESSAGEBOX, &Chart_Orientation, &Chart, 0},
    {FALSE, nullptr, FCID_SPCO, VISUAL_CONF_MESSAGEBOX, &Chart_Aerial_Overlay, &Derizavo,
     MENU_CHOICES_CHART_DERIZAVO},
    {FALSE, nullptr, FCID_SNWP, VISUAL_CONF_MESSAGEBOX, &Waypoint_Proximity_Flags, &Nav,
     MENU_CHOICES_WPT_PROXIMITY_FLAG},
};

// The check boxes' texts, by row of the menu map.
const MENU_TEXT kRowText[BT_MENU_COUNT] = {
    &Zoom, &Casting_Rings, &Depth_Colors, &Shallow_Water_Highlight, &Depth_Highlight,
    &Vessel_Offset, &Chart_Orientation, &Waypoint_Proximity_Flags,
    &Vessel_Offset, &Chart_Orientation, &Waypoint_Proximity_Flags,
    &Zoom, &Casting_Rings, &Shaded_Depth,
    &Chart_Detail_Level, &Chart_Declutter, &Chart_Orientation, &Chart_Aerial_Overlay, &Waypoint_Proximity_Flags,
    &Chart_Detail_Level, &Chart_Declutter, &Chart_Orientation, &Chart_Aerial_Overlay, &Waypoint_Proximity_Flags,
    &Power_Off, &MOB,
};

void OpenConfirmation(const REMOTE_KEY_ACTION* r, BOOLEAN loop);

void Write(FOURCHARID id, U32 value)
{
    H_DATABASE_bUpdateEverythingU32(id, value, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
}

void SetConnected(BOOLEAN connected)
{
    s_bt.bRemoteConnected = connected;
    // The flag and FCID_IBTR are kept in step.
    Write(FCID_IBTR, connected ? 1 : 0);
}

BOOLEAN MailboxPublished(FOURCHARID key)
{
    BOOLEAN valid = FALSE;
    // True only when the key is stored and valid. It guards sends to another task's mailbox until
    // that task has published it.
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
    // On a failed send the message is freed here; on success the receiver owns it.
    if (L_MBOX_Send(M_NMEA, &m->Header.msghdr, kKeyPriority, 0) != 0)
        H_MEMORY_vFree(m);
}

// The request is recorded before sending, so an ACK timeout can resend the same request.
void Request(U32 type, U8 value)
{
    s_bt.eLastMsgType = type;
    s_bt.u8LastValue = value;
    SendPendingRequest();
}

// A key pair: down then up, count 1, the same key and cursor.
void SendKeyPair(MBOX mbox, U32 key, CURSOR_POSITION cursor)
{
    // Down and up are separate messages. An allocation failure drops just that half of the pair.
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

// A single state, so the menu sees KEY_DOWN at the press and KEY_UP at the release.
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

void T_BTREMOTE_vChartZoom(void)
{
    // PLUS zooms in, and any other key zooms out; the pair goes to the nav mailbox.
    SendKeyPair(M_NAV, s_bt.eKey == REMOTE_KEY_PLUS ? KEY_ZOOM_IN : KEY_ZOOM_OUT, (CURSOR_POSITION)0);
}

const REMOTE_KEY_ACTION* PlusMinusRow(REMOTE_KEY_VIEW v)
{
    // Only the PLUS slot is read, because T_BTREMOTE_vSetSelected writes the PLUS and MINUS slots
    // together. A choice out of range falls back to row 0, zoom, and views other than the two
    // chart kinds get nullptr.
    const U32 row = s_bt.u32ViewKeyDefs[v][REMOTE_KEY_PLUS];
    if (v == REMOTE_VIEW_CHART_CRV)
        return &s_KeyActionChartCrv_PlusMinus[row < 5 ? row : 0];
    if (v == REMOTE_VIEW_CHART_NAV)
        return &s_KeyActionChartNav_PlusMinus[row < 3 ? row : 0];
    return nullptr;
}

// PLUS and MINUS step the assigned setting one value per press, without
// wrapping, or run the assigned function at the press.
void T_BTREMOTE_vKeyPlusMinus(REMOTE_KEY_STATE state)
{
    const REMOTE_KEY_ACTION* r = PlusMinusRow(T_BTREMOTE_eActiveView());
    if (!r)
        return;
    // pMenuString already set means a confirmation menu is up, so a run of presses opens it only
    // once.
    if (r->eConf != VISUAL_CONF_NONE && s_bt.pMenuString == nullptr)
        OpenConfirmation(r, FALSE);
    const CURSOR_POSITION cursor = s_bt.eKey == REMOTE_KEY_PLUS ? CURSOR_EAST : CURSOR_WEST;
    // At the press, an action row runs once and a setting row sends the cursor down: east for
    // PLUS, west for MINUS.
    if (state == REMOTE_KEY_PRESS) {
        if (r->bAction)
            r->pfn();
        else if (MailboxPublished(FCID_TMNU))
            SendKey(M_MENU, KEY_CURSOR, KEY_DOWN, cursor);
        return;
    }
    // At the release, the cursor goes up and the 2 s confirmation timer restarts, so the menu
    // stays 2 s past the last release.
    if (MailboxPublished(FCID_TMNU))
        SendKey(M_MENU, KEY_CURSOR, KEY_UP, cursor);
    T_BTREMOTE_vStartTimer(SEMA_TIMER_BT_CONF);
}

// The keypad while the data bar (or the sync screen) is up: every key but
// POWER and CURSOR once, CURSOR with repeat.
void TakeKeypad(void)
{
    // Both registrations send the keys to this task's mailbox, where HandleKeypad receives them;
    // ReleaseKeypad removes both with one mask.
    U_KEYBOARD_bRegisterKeys(M_BT_REMOTE, 0xFFEE, KEY_DOWN, FALSE, FALSE, NOT_CURSOR_KEY, REGISTER_DIALOG_BOX);
    U_KEYBOARD_bRegisterKeys(M_BT_REMOTE, KEY_CURSOR, KEY_DOWN, TRUE, TRUE, CURSOR_4, REGISTER_DIALOG_BOX);
}

void ReleaseKeypad(void)
{
    U_KEYBOARD_bUnregisterKeys(M_BT_REMOTE, kAllKeysButPower);
}

void ToggleDataBar(void)
{
    // The layer and the keypad change together, so the bar's keys come here only while the bar is
    // drawn.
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

// Registers "Wireless Remote" under "Accessories" with its three sub-menus,
// once: they stay for the rest of the run.
void RegisterMenus(void)
{
    // A second call does nothing; the menus stay for the rest of the run.
    if (s_bt.bDongleConnectedMenuSetup)
        return;
    static const MENU_TEXT kSelf[] = {&Wireless_Remote};
    // kSelf is static because the menu task keeps the array, as AddSubMenu notes.
    U_MENU_bRegisterMainSubMenu(&Wireless_Remote, &Accessories, MENU_BTREMOTE, kSelf, kSelf, nullptr, 1, M_BASIC);
    T_BTREMOTE_vSetupChartCorvellMenu(TRUE);
    T_BTREMOTE_vSetupChartRudirarasMenu(TRUE);
    T_BTREMOTE_vSetupOptionsMenu(TRUE);
    s_bt.bDongleConnectedMenuSetup = TRUE;
}

void StartHeartbeatAndAsk(void)
{
    // A held heartbeat timer means this has already run, so later HELLOs and op modes neither
    // re-register nor re-ask until the timer is cancelled.
    if (s_bt.timers[TimerIndex(SEMA_TIMER_BT_HB)])
        return;
    T_BTREMOTE_vStartTimer(SEMA_TIMER_BT_HB);
    RegisterMenus();
    // The answer comes back as a STATUS message, handled by HandleStatus.
    Request(BLUETOOTH_TYPE_STATUS, REMOTE_STATUS_TYPE_OP_MODE);
}

// A sub-menu item whose one sub-menu is its own title; the array is kept by
// the menu task, so each title has its own static one.
void AddSubMenu(const MENU_TEXT* self, MENU_TEXT parent, MENU_PRIORITY priority)
{
    U_MENU_bRegisterSubMenuSubMenu(*self, parent, nullptr, priority, self, self, nullptr, 1, M_BASIC);
}

void AddCheckBoxes(MENU_TEXT parent, U32 first, U32 last, U32 skip)
{
    // Rows first to last inclusive, skipping the row named by skip; passing BT_MENU_COUNT skips
    // none. Each box passes its row as the context of the selection callbacks.
    for (U32 r = first; r <= last; r++)
        if (r != skip)
            U_MENU_bRegisterSubMenuCheckBoxMenu(kRowText[r], parent, nullptr,
                                                (MENU_PRIORITY)(s_RemoteMenuMap[r].u32MenuPosition + 2), r,
                                                T_BTREMOTE_bIsSelected, T_BTREMOTE_bSelect, M_BASIC);
}

// The stored choice of a setting; 0 when none is stored.
U32 StoredChoice(FOURCHARID id)
{
    U32 v = 0;
    return H_DATABASE_bFetchU32(id, &v, nullptr, nullptr) ? v : 0;
}

// A setting whose choice the menu no longer offers goes back to row 0 of its
// group.
void ResetToFirstRow(FOURCHARID id)
{
    // The key must have a group, since GroupOf is dereferenced; the view table is updated at once
    // rather than waiting for the setting's change.
    SelectRow(GroupOf(id)->first);
    T_BTREMOTE_vSetSelected(id, 0);
}

// The confirmation box, drawn on layer 272 while a MENU action's setting is
// stepped in a hidden menu.
void OpenMessageBox(const REMOTE_KEY_ACTION* r, BOOLEAN loop)
{
    // The setting's menu is opened hidden (display FALSE), so the cursor keys step it while only
    // this task's box shows.
    if (r->u32AddMenuIndex != 0)
        T_BTREMOTE_vAddUnhandledMenu(r, FALSE, loop);
    else
        U_MENU_vActivateSingleCenteredMenu(r->pString, (LAYER_ID)s_bt.eCurrentView, FALSE, loop,
                                           r->pLocationMenuString);
    auto* box = static_cast<CONF_MSG_BOX*>(H_MEMORY_pvMallocNoWait(sizeof(CONF_MSG_BOX)));
    // If the allocation fails, no layer is registered and pMessageBox stays null.
    if (!box)
        return;
    *box = CONF_MSG_BOX{};
    // The title is the row's text; the statement is refilled on every draw by
    // T_BTREMOTE_vRenderMessageBox.
    box->pTitle = s_bt.pMessageBoxString;
    U_MENU_ICONS_vInit();
    box->pTitleIcon = &confirm_icon;
    s_bt.pMessageBox = box;
    // pMessageBox is set before the layer exists, so the first draw already finds the box.
    U_VIEW_bRegisterLayer(T_BTREMOTE_vRenderMessageBox, INFO_BT_CONF_LAYER, USED_BY_ALL, 0, 0, TRUE, nullptr, nullptr,
                          nullptr);
}

// Opens the row's confirmation: its single-centred menu shown, or hidden
// behind the task's own box. Made under the lock the view task draws it under.
void OpenConfirmation(const REMOTE_KEY_ACTION* r, BOOLEAN loop)
{
    // The lock spans menu activation and box creation, so the renderer, which takes the same lock,
    // never sees a half-made box.
    L_MUTEX_Scope<RES_BT_REMOTE> lock;
    if (r->eConf == VISUAL_CONF_MENU)
        s_bt.pMenuString = r->pString;
    else if (r->eConf == VISUAL_CONF_MESSAGEBOX)
        s_bt.pMessageBoxString = r->pString;
    // The menu is activated at most once per confirmation; a message box opens only when none
    // exists.
    if (s_bt.pMenuString && !s_bt.bMenuActive) {
        if (r->u32AddMenuIndex != 0)
            T_BTREMOTE_vAddUnhandledMenu(r, TRUE, loop);
        else
            U_MENU_vActivateSingleCenteredMenu(r->pString, (LAYER_ID)s_bt.eCurrentView, TRUE, loop,
                                               r->pLocationMenuString);
        s_bt.bMenuActive = TRUE;
    } else if (s_bt.pMessageBoxString && !s_bt.pMessageBox) {
        OpenMessageBox(r, loop);
    }
}

void HandleStatus(const MSG_BLUETOOTH_REMOTE_STATUS* m)
{
    // Only the op-mode status is used; other status types are dropped.
    if (m->eStatusType != REMOTE_STATUS_TYPE_OP_MODE)
        return;
    // Two hexadecimal digits; a character below ':' counts as a digit.
    auto digit = [](U8 c) { return c < ':' ? c - '0' : (c & 0x0F) + 9; };
    // "06" gives 6 and "1F" gives 16 + 15 = 31. The U8 cast keeps the result in 0 to 255 even for
    // characters that are not hex digits.
    const S32 mode = (S32)(U8)(digit(m->au8Status[0]) * 16 + digit(m->au8Status[1]));
    // Only a change reaches T_BTREMOTE_vHandleBtOpMode, so a repeated mode does not repeat its
    // side effects.
    if (mode != s_bt.eBtOpMode) {
        s_bt.eBtOpMode = mode;
        T_BTREMOTE_vHandleBtOpMode((BT_OP_MODE)mode);
    }
}

void T_BTREMOTE_vPowerOff(void)
{
    // The shutdown goes to the keyboard task through its published mailbox. Nothing happens when
    // that task has not published or no memory is free.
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

void T_BTREMOTE_vMOB(void)
{
    L_SEMA_Signal(SEMA_KEYBOARD_LONG_GOTO);
}

// The held MARK's choices ("SK01"): power off, man overboard; neither asks
// for a confirmation.
void (*const kMarkHold[])(void) = {T_BTREMOTE_vPowerOff, T_BTREMOTE_vMOB};

void T_BTREMOTE_vKeyMark(U32 option)
{
    // A choice out of range falls back to row 0, power off.
    kMarkHold[option < 2 ? option : 0]();
}

// A MENU hold reads the hold column of the view's row. A DATA_BOX hold flips the page only while
// the bar is on. A MARK hold reads column 7 of row 0, which SK01 writes into every row.
void HeldAction(S32 key)
{
    if (key == REMOTE_KEY_MENU) {
        const REMOTE_KEY_VIEW v = T_BTREMOTE_eActiveView();
        if (v == REMOTE_VIEW_CHART_NAV || v == REMOTE_VIEW_CHART_CRV)
            T_BTREMOTE_vKeyMenu(v, s_bt.u32ViewKeyDefs[v][REMOTE_KEY_MENU + REMOTE_KEY_COUNT]);
    } else if (key == REMOTE_KEY_DATA_BOX) {
        if (s_bt.bDataBarDisplayOn)
            s_bt.u32DataBarPage = s_bt.u32DataBarPage == 1 ? 2 : 1;
    } else if (key == REMOTE_KEY_MARK) {
        T_BTREMOTE_vKeyMark(s_bt.u32ViewKeyDefs[0][7]);
    }
}

// A short MENU acts only in the two chart view kinds, MARK hands over to the nav task's mark, and
// DATA_BOX toggles the bar.
void ShortAction(S32 key)
{
    if (key == REMOTE_KEY_MENU) {
        const REMOTE_KEY_VIEW v = T_BTREMOTE_eActiveView();
        if (v == REMOTE_VIEW_CHART_NAV || v == REMOTE_VIEW_CHART_CRV)
            T_BTREMOTE_vKeyMenu(v, s_bt.u32ViewKeyDefs[v][REMOTE_KEY_MENU]);
    } else if (key == REMOTE_KEY_MARK)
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
    // The first arrow's button timer is cancelled and eKey cleared. Presses stay blocked until the
    // release clears bDoubleKeyPress.
    if (IsArrow(k) && IsArrow(s_bt.eKey) && k != s_bt.eKey) {
        // Both arrows together are the remote's own pairing gesture.
        T_BTREMOTE_vCancelTimer(SEMA_TIMER_BT_BUTTON);
        s_bt.eKey = REMOTE_KEY_NONE;
        s_bt.bDoubleKeyPress = TRUE;
        return;
    }
    // One key at a time: a press while another key is down, or during the gesture, is ignored.
    if (s_bt.bDoubleKeyPress || s_bt.eKey != REMOTE_KEY_NONE)
        return;
    s_bt.eKey = k;
    // Repeats of one key, or PLUS and MINUS in any mix, keep one confirmation.
    const S32 last = s_bt.eLastKey;
    const bool plusMinus = k == REMOTE_KEY_PLUS || k == REMOTE_KEY_MINUS;
    const bool lastPlusMinus = last == REMOTE_KEY_PLUS || last == REMOTE_KEY_MINUS;
    // PLUS then MINUS keeps the confirmation, as does MENU then MENU. MENU then PLUS clears it
    // (entering PLUS/MINUS), and PLUS then MENU clears it (a different key).
    if (last == REMOTE_KEY_NONE || (plusMinus && !lastPlusMinus) || (!plusMinus && k != last))
        T_BTREMOTE_vClearVisualConfirmation();
    s_bt.eLastKey = k;
    s_bt.u32KeyPressTimestamp = t;
    // DATA_BOX alone leaves the bar up, so holding it can flip the page.
    if (k != REMOTE_KEY_DATA_BOX)
        HideDataBar();
    switch (k) {
    case REMOTE_KEY_MARK:
    case REMOTE_KEY_MENU:
        // These keys wait for the release or the button timer to tell a short press from a hold.
        T_BTREMOTE_vStartTimer(SEMA_TIMER_BT_BUTTON);
        break;
    case REMOTE_KEY_MINUS:
    case REMOTE_KEY_PLUS:
        T_BTREMOTE_vKeyPlusMinus(REMOTE_KEY_PRESS);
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
    // The release names no key, so it acts on eKey. After a hold fired by the button timer, eKey
    // is WAITING_FOR_RELEASE and no branch runs.
    const S32 k = s_bt.eKey;
    if (k == REMOTE_KEY_MARK || k == REMOTE_KEY_MENU || k == REMOTE_KEY_DATA_BOX) {
        T_BTREMOTE_vCancelTimer(SEMA_TIMER_BT_BUTTON);
        // Elapsed time between the remote's press and release stamps: 1200 ms is a hold and 800 ms
        // a short press.
        const BOOLEAN hold = H_TICK_u32ElapsedTime(s_bt.u32KeyPressTimestamp, t) > kHoldMs;
        if (hold != s_bt.bLastKeyPressAndHold)
            T_BTREMOTE_vClearVisualConfirmation();
        s_bt.bLastKeyPressAndHold = hold;
        if (hold)
            HeldAction(k);
        else
            ShortAction(k);
    } else if (k == REMOTE_KEY_MINUS || k == REMOTE_KEY_PLUS) {
        T_BTREMOTE_vKeyPlusMinus(REMOTE_KEY_RELEASE);
    }
    s_bt.eKey = REMOTE_KEY_NONE;
}

void HandleButton(const MSG_BLUETOOTH_REMOTE_BUTTON* m)
{
    // Any button message marks the remote connected.
    if (!s_bt.bRemoteConnected)
        SetConnected(TRUE);
    // Keys outside the table are dropped before they can index the view key table.
    if (m->eRemoteKey >= (U32)REMOTE_KEY_COUNT)
        return;
    if (m->eRemoteKeyState == REMOTE_KEY_PRESS)
        HandlePress((S32)m->eRemoteKey, m->u32Timestamp);
    else if (m->eRemoteKeyState == REMOTE_KEY_RELEASE)
        HandleRelease(m->u32Timestamp);
}

void HandleRemote(const GENERIC_MESSAGE* g)
{
    // Every message refreshes the last-heard second. The first message from a dongle marked
    // NOT_PRESENT counts as IDLE mode.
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
        // The ACK timer starts only if not already held; expiry without a matching ACK resends the
        // request.
        T_BTREMOTE_vStartTimer(SEMA_TIMER_BT_ACK);
        break;
    case BLUETOOTH_TYPE_ACK:
        if (value == s_bt.u8LastMessageChecksum) {
            s_bt.eLastMsgType = 0;
            s_bt.u8LastValue = 0;
            s_bt.u8LastMessageChecksum = 0;
        }
        // An ACK with another checksum still stops the timer, but the pending request is kept.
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

// The keypad while the data bar or the sync screen holds it: EXIT or the
// right cursor abandons the sync screen, any other key is refused there.
void HandleKeypad(const MSG_KEY_CHANGE* m)
{
    // Any keypad key takes down the data bar, which also releases the keypad; the rest matters
    // only while the sync screen is up.
    HideDataBar();
    if (!s_bt.bSyncMessage)
        return;
    if (m->key == KEY_EXIT || (m->key == KEY_CURSOR && m->cursor == CURSOR_EAST)) {
        L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
        U_VIEW_bUnRegisterLayer(INFO_BT_CONF_LAYER);
        ReleaseKeypad();
        s_bt.bSyncMessage = FALSE;
    } else {
        L_SEMA_Signal(SEMA_KEYCLICK_BAD);
    }
}

void RebuildChartCorvellMenu(void)
{
    // Rebuilding means removing and then adding again, so the plus/minus rows follow the current
    // chart; it happens only once the menus exist.
    if (!s_bt.bDongleConnectedMenuSetup)
        return;
    T_BTREMOTE_vSetupChartCorvellMenu(FALSE);
    T_BTREMOTE_vSetupChartCorvellMenu(TRUE);
}

void HandleNewData(const MESSAGE_NEW_DATA* m)
{
    switch (m->FourCharId) {
    case FCID_CVEW:
        // The bar and confirmation belong to the old view, so they go before the new view is
        // stored.
        HideDataBar();
        T_BTREMOTE_vClearVisualConfirmation();
        s_bt.eCurrentView = m->dbValue.s32Val;
        break;
    case FCID_IPCS:
        if (m->dbValue.u32Val == s_bt.u32ChartSelection)
            break;
        s_bt.u32ChartSelection = m->dbValue.u32Val;
        RebuildChartCorvellMenu();
        break;
    case FCID_CSD0:
    case FCID_CSD1:
    case FCID_CSL0:
    case FCID_CSL1:
        RebuildChartCorvellMenu();
        break;
    case FCID_IPEN: {
        BOOLEAN aerial = FALSE;
        // Counts as present only when the fetch succeeds and the value is true.
        aerial = H_DATABASE_bFetchBoolean(FCID_IPEN, &aerial, nullptr, nullptr) && aerial;
        if (s_bt.bDongleConnectedMenuSetup) {
            // Removal reads bDerizavoCardEnabled to know whether the overlay rows were added, so
            // the flag changes only between removal and re-adding.
            T_BTREMOTE_vSetupChartRudirarasMenu(FALSE);
            s_bt.bDerizavoCardEnabled = aerial;
            T_BTREMOTE_vSetupChartRudirarasMenu(TRUE);
        } else {
            s_bt.bDerizavoCardEnabled = aerial;
        }
        break;
    }
    default:
        // Every other followed key is a key-assignment setting. It is brought into its group and
        // then stored in the view table, and keys not of the SK form are ignored there.
        T_BTREMOTE_vSetSelected(m->FourCharId, InGroup(m->FourCharId, m->dbValue.u32Val));
        break;
    }
}

void HandleMessage(MsgHeader* h)
{
    // Every message, handled or not, is handed back with H_MEMORY_vDumpMail at the end. In ICE
    // mode, remote and keypad messages are dropped but still released.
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
        // Brings back the factory defaults at P_NORMAL priority.
        T_BTREMOTE_vSetDefaults(TRUE);
        break;
    case CMD_ID_BLUETOOTH_REMOTE_RX:
        if (!s_bt.bInIceMode)
            HandleRemote(g);
        break;
    case CMD_ID_KEY_CHANGE:
        if (!s_bt.bInIceMode)
            HandleKeypad(reinterpret_cast<const MSG_KEY_CHANGE*>(g));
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
        // Silence counts only after a message has been heard. Heard at second 100, a check at 146
        // reports the loss and one at 145 does not; with checks every 15 s, the loss shows 46 to
        // 60 s after the last message.
        if (s_bt.bHeard && MonotonicSecond() - s_bt.u32LastHeardSecond > kSilenceSeconds) {
            SetConnected(FALSE);
            Write(FCID_IBTD, 0);
            // Cleared so the loss is reported once, until the next message arrives.
            s_bt.bHeard = FALSE;
        }
    } else if (s == SEMA_TIMER_BT_BUTTON) {
        // The one-shot timer's handle is released so the next press can start it again.
        T_BTREMOTE_vCancelTimer(SEMA_TIMER_BT_BUTTON);
        // A hold fires while the key is still down. The action runs once here, and
        // WAITING_FOR_RELEASE keeps the release from running another.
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
    // Failing to follow a key is fatal: the error is logged and the unit resets.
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
// Titles match kBarSelection by index.
const ARRAY_OF_STRING_PTRS* const kBarTitle[8] = {&Depth, &Speed, &Course, &Voltage, &XTE, &Speed, &Course, &Bearing};
// Per slot: the title's start, and the right ends of the value and the units.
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
    // Unicode languages use the arialuni fonts. Sizes other than 17 and 38 get the 100 size.
    case 17: return wide ? arialuni_size17_font_def_ptr : myriad_pro_bold_size17_font_def_ptr;
    case 38: return wide ? arialuni_size38_font_def_ptr : myriad_pro_bold_size38_font_def_ptr;
    default: return wide ? arialuni_size100_font_def_ptr : myriad_pro_bold_size100_font_def_ptr;
    }
}

// Draws text so that it ends at x.
void PutEndingAt(BITMAP* b, const FONT_DEF* f, const char* text, PIXEL x, PIXEL y)
{
    // Starting width pixels left of x makes the text end at x.
    POINT at = {x - (PIXEL)G_STRING_u32GetWidth(f, (const BYTE*)text), y};
    G_STRING_vPut(b, Entry(35), &at, f, (const BYTE*)text);
}

void DrawBox(BITMAP* b, int slot, int item, U32 language)
{
    DB_DATA_TYPE value;
    DB_ATTRIBUTES attr = {};
    // A descriptor that cannot be fetched leaves the slot empty.
    if (!H_DATABASE_bFetch(kBarSelection[item], &value, nullptr, &attr))
        return;
    // A D_POINTER descriptor has its own renderer, a D_FCID one names the data to format, and any
    // other type draws nothing.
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
    // Empty text draws nothing, and an invalid value is skipped on the off phase of the blink.
    if (text[0] == 0 || (!valid && !s_bt.bDataFlashOn))
        return;
    POINT title = kTitleAt[slot];
    G_STRING_vPut(b, Entry(35), &title, BoldFont(38), (const BYTE*)(*kBarTitle[item])[language]);
    PutEndingAt(b, BoldFont(100), text, kValueEnd[slot].x, kValueEnd[slot].y);
    // The units start is taken before drawing, so the separator bar sits 14 px left of the units.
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
    // Rounds up to tenths: 1 to 10 give 1 step, 55 gives 6, and 100 gives 10. Each step adds 6 px
    // of height.
    const U32 n = (level + 9) / 10;
    // Fewer than 3 steps (level 20 or below) switches to the low colours; 21 gives 3 steps.
    const bool low = n < 3;
    const COLOR columns[3] = {(COLOR)(low ? 0xFC10 : 0x9ED4), (COLOR)(low ? 0xF800 : 0x3DA9),
                              (COLOR)(low ? 0x7800 : 0x1AC4)};
    const U32 widths[3] = {3, 34, 3};
    PIXEL x = 752;
    for (int i = 0; i < 3; i++) {
        // Three columns side by side from x 752, 3, 34 and 3 px wide, all of the same height.
        FillColor(b, columns[i], x, 416, widths[i], 6 * n - 1);
        x += (PIXEL)widths[i];
    }
    POINT symbol = {755, 421};
    G_ICON_vPut(b, &Remote_Battery_Symbol, &symbol);
}

// Regular text is always size 17; bold comes in 17, 19, or 44 for any other size.
const FONT_DEF* Font(int size, bool bold)
{
    const bool wide = U_WSTRING_bIsUnicodeLanguage();
    if (!bold)
        return wide ? arialuni_size17_font_def_ptr : myriad_pro_size17_font_def_ptr;
    switch (size) {
    case 17: return wide ? arialuni_size17_font_def_ptr : myriad_pro_bold_size17_font_def_ptr;
    case 19: return wide ? arialuni_size19_font_def_ptr : myriad_pro_bold_size19_font_def_ptr;
    default: return wide ? arialuni_size44_font_def_ptr : myriad_pro_bold_size44_font_def_ptr;
    }
}

} // namespace

void T_BTREMOTE_vDrawRemoteInfoLayer(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER)
{
    Fill(pBitmap, 238, 0, 0, 800, 480);
    // Flipped before the boxes are drawn, so invalid values alternate between draws.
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
    // Page 2 shows items 4 to 7; any other page value shows 0 to 3.
    const int first = s_bt.u32DataBarPage == 2 ? 4 : 0;
    for (int slot = 0; slot < 4; slot++)
        DrawBox(pBitmap, slot, first + slot, language);
    DrawBattery(pBitmap);
}

void T_BTREMOTE_vRenderSyncMessage(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER)
{
    const U32 language = nCurrentLanguage();
    U_DIALOG_vDrawTwoInstructionDialogWithIconAndConfirm(
        pBitmap, Sync_New_Remote[language], &Remote_Sync_Graphic, Remote_Sync_Left_Right[language],
        Remote_Sync_Plus[language], Font(17, false), nullptr, Cancel[language], JUSTIFICATION_LEFT,
        JUSTIFICATION_SCREEN_CENTER, FALSE, TRUE, 620, 400);
}

void T_BTREMOTE_vRenderMessageBox(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER)
{
    const U32 language = nCurrentLanguage();
    // The completion box is drawn without the lock. The exchange makes the log line appear once
    // per completion box, since T_BTREMOTE_vHandleBtOpMode resets the flag.
    if (s_bt.bSyncComplete) {
        U_DIALOG_vDrawDialog(pBitmap, Remote_Sync_Complete[language], Font(17, true), nullptr, nullptr,
                             JUSTIFICATION_CENTER, JUSTIFICATION_CENTER);
        if (!s_bSyncCompleteDrawn.exchange(true))
            log_me("[%d]%s: sync complete box drawn", __LINE__, __func__);
        return;
    }
    // The remote task frees and replaces pMessageBox under this same lock.
    L_MUTEX_Scope<RES_BT_REMOTE> lock;
    CONF_MSG_BOX* box = s_bt.pMessageBox;
    if (!box || !box->pTitle)
        return;
    if (box->pTitle == &Chart_Declutter) {
        snprintf(box->cStatement, sizeof box->cStatement, "%s", On[language]);
    } else {
        // The menu's value text is longer than the box keeps: cut to fit.
        char value[MENU_VALUE_STRING_SIZE] = "";
        // The current selection text of the title's menu fills the statement, cut to 47
        // characters.
        T_MENU_u32GetSelection(box->pTitle, value);
        value[sizeof value - 1] = 0;
        snprintf(box->cStatement, sizeof box->cStatement, "%.47s", value);
    }
    const char* title = (*box->pTitle)[language];
    const U32 w = G_STRING_u32GetWidth(Font(44, true), (const BYTE*)box->cStatement);
    const U32 t = G_STRING_u32GetWidth(Font(19, true), (const BYTE*)title);
    const U32 x0 = T_INFO_u32XOrigin();
    // The box is the wider of value and title plus 66 px, centred in the space right of the info
    // origin. Value 200, title 150, origin 100 and an 800 px bitmap give W = 266, room 434, and x
    // = 317.
    const U32 W = (w > t ? w : t) + 66, H = 135;
    const S32 room = pBitmap->pixels_wide - (S32)x0 - (S32)W;
    POINT at = {(PIXEL)((S32)x0 + room / 2), (PIXEL)((pBitmap->pixels_high - (S32)H) / 2)};
    U_DIALOG_vDrawBorderAndTitle(pBitmap, &at, title, JUSTIFICATION_CENTER, (int)W, (int)H, 80, FALSE);
    POINT text = {(PIXEL)(at.x + ((S32)W - (S32)w) / 2), (PIXEL)(at.y + 28)};
    G_STRING_vPut(pBitmap, Entry(35), &text, Font(44, true), (const BYTE*)box->cStatement);
}

void T_BTREMOTE_vStartTimer(SEMA s)
{
    // An unknown semaphore is ignored. A held timer is not restarted, except the confirmation
    // timer, which is re-armed so each call pushes its expiry 2 s from now.
    const int i = TimerIndex(s);
    if (i < 0)
        return;
    if (s_bt.timers[i]) {
        if (s == SEMA_TIMER_BT_CONF)
            L_TIMER_Start(s_bt.timers[i], kTimers[i].first, 0, s);
        return;
    }
    s_bt.timers[i] = L_TIMER_Start(nullptr, kTimers[i].first, kTimers[i].period, s);
    // Running out of timers is fatal: the error is logged and the unit resets.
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
    // The handle is stopped and released, then cleared, so the timer counts as not held.
    L_TIMER_Stop(s_bt.timers[i]);
    L_TIMER_Release(s_bt.timers[i]);
    s_bt.timers[i] = nullptr;
    L_SEMA_SetPending(s); // an expiry already signalled is void
}

void T_BTREMOTE_vHandleBtOpMode(BT_OP_MODE eMode)
{
    // In a Unicode language the remote is reported disconnected, and nothing else follows: no
    // dongle flag, no heartbeat and no menus.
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
        // In these modes the dongle is present but no remote is linked.
        SetConnected(FALSE);
        Write(FCID_IBTD, 1);
        break;
    case BT_OP_MODE_NORMAL:
        if (s_bt.bSyncMessage) {
            // The sync screen turns into "Remote Syncing is Complete" for 2 s.
            SetConnected(TRUE);
            // The sync layer is replaced by the completion box on the same layer id. bSyncComplete
            // is set first, so the first draw shows the completion text.
            U_VIEW_bUnRegisterLayer(INFO_BT_CONF_LAYER);
            s_bt.bSyncMessage = FALSE;
            s_bSyncCompleteDrawn = false;
            s_bt.bSyncComplete = TRUE;
            L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
            U_VIEW_bRegisterLayer(T_BTREMOTE_vRenderMessageBox, INFO_BT_CONF_LAYER, USED_BY_ALL, 0, 0, TRUE, nullptr,
                                  nullptr, nullptr);
            L_SEMA_Signal(SEMA_VIEW_UPDATE);
            // When the 2 s expire, T_BTREMOTE_vClearVisualConfirmation takes the completion box
            // down.
            T_BTREMOTE_vStartTimer(SEMA_TIMER_BT_CONF);
        }
        // In NORMAL mode the keypad is given back whether or not the sync screen was up.
        U_KEYBOARD_bUnregisterKeys(M_BT_REMOTE, kAllKeysButPower);
        Write(FCID_IBTD, 1);
        break;
    default: // a mode above 6 still means the dongle is there
        Write(FCID_IBTD, 1);
        break;
    }
    StartHeartbeatAndAsk();
    // An op-mode change also ends the two-arrow gesture's block on presses.
    s_bt.bDoubleKeyPress = FALSE;
}

REMOTE_KEY_VIEW T_BTREMOTE_eActiveView(void)
{
    // Either chart check selects the CRV tables; otherwise the NAV tables apply.
    const REMOTE_KEY_VIEW chart = (U_CHART_GENERIC_bIsChartShoalbook() || U_CHART_GENERIC_bIsChartVantelo())
                                      ? REMOTE_VIEW_CHART_CRV
                                      : REMOTE_VIEW_CHART_NAV;
    const SPLIT_WINDOW_TYPE p = U_VIEW_eCurrentSplit();
    const bool left = p == SPLIT_LEFT_WINDOW, right = p == SPLIT_RIGHT_WINDOW;
    const S32 v = s_bt.eCurrentView;
    // Full-screen chart views give the chart kind. In split views the chart counts only while its
    // pane is the current split.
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
    // The completion box has its own path. It returns without touching the confirmation state or
    // eLastKey.
    if (s_bt.bSyncComplete) {
        T_BTREMOTE_vCancelTimer(SEMA_TIMER_BT_CONF);
        U_VIEW_bUnRegisterLayer(INFO_BT_CONF_LAYER);
        s_bt.bSyncComplete = FALSE;
        log_me("[%d]%s: sync complete box taken down", __LINE__, __func__);
        return;
    }
    {
        L_MUTEX_Scope<RES_BT_REMOTE> lock;
        T_BTREMOTE_vCancelTimer(SEMA_TIMER_BT_CONF);
        if (s_bt.pMessageBox)
            U_VIEW_bUnRegisterLayer(INFO_BT_CONF_LAYER);
        // The shown menu and the hidden one behind a box are both removed and unregistered; the
        // box memory is freed under the lock the renderer uses.
        if (s_bt.pMenuString) {
            T_MENU_vDoRemoveSingleCenteredMenu();
            U_MENU_bUnregisterSingleCenteredMenu(s_bt.pMenuString);
            s_bt.pMenuString = nullptr;
            s_bt.bMenuActive = FALSE;
        }
        if (s_bt.pMessageBox) {
            T_MENU_vDoRemoveSingleCenteredMenu();
            if (s_bt.pMessageBoxString)
                U_MENU_bUnregisterSingleCenteredMenu(s_bt.pMessageBoxString);
            H_MEMORY_vFree(s_bt.pMessageBox);
            s_bt.pMessageBox = nullptr;
        }
        s_bt.pMessageBoxString = nullptr;
    }
    // Resetting eLastKey makes the next press start a fresh confirmation.
    s_bt.eLastKey = REMOTE_KEY_NONE;
}

void T_BTREMOTE_vKeyMenu(REMOTE_KEY_VIEW view, U32 option)
{
    const REMOTE_KEY_ACTION* r = nullptr;
    // A choice out of range falls back to row 0; other view kinds do nothing.
    if (view == REMOTE_VIEW_CHART_CRV)
        r = &s_KeyActionChartCrv_Menu[option < 3 ? option : 0];
    else if (view == REMOTE_VIEW_CHART_NAV)
        r = &s_KeyActionChartNav_Menu[option < 5 ? option : 0];
    if (!r)
        return;
    // The confirmation opens with looping values, then the action runs or the setting steps one
    // value east, and the 2 s timer restarts.
    OpenConfirmation(r, TRUE);
    if (r->bAction)
        r->pfn();
    else if (MailboxPublished(FCID_TMNU))
        SendKeyPair(M_MENU, KEY_CURSOR, CURSOR_EAST);
    T_BTREMOTE_vStartTimer(SEMA_TIMER_BT_CONF);
}

void T_BTREMOTE_vAddUnhandledMenu(const REMOTE_KEY_ACTION* pAction, BOOLEAN bDisplayMenu, BOOLEAN bLoopValues)
{
    static const MENU_TEXT kOffOn[] = {&Off, &On};
    static const MENU_TEXT kAerial[] = {&Hidden, &Land, &Land_Water};
    static const MENU_TEXT kHiddenVisible[] = {&Hidden, &Visible};
    // The values are shared by every list; only the first n are used.
    static const U32 kValues[] = {0, 1, 2};
    const MENU_TEXT* list = nullptr;
    U32 n = 0;
    // The sonar kinds serve no action row of the chart tables: nothing here.
    switch (pAction->u32AddMenuIndex) {
    // MENU_CHOICES_CONTOUR also uses Off/On. Unknown kinds register nothing.
    case MENU_CHOICES_BOOLEAN:
    case MENU_CHOICES_CONTOUR:
        list = kOffOn;
        n = 2;
        break;
    case MENU_CHOICES_CHART_DERIZAVO:
        list = kAerial;
        n = 3;
        break;
    case MENU_CHOICES_WPT_PROXIMITY_FLAG:
        list = kHiddenVisible;
        n = 2;
        break;
    default:
        return;
    }
    U_MENU_bRegisterSingleCenteredMenuSelectorMenu(pAction->pString, pAction->fcid, n, list, kValues, bDisplayMenu,
                                                   bLoopValues);
}

void T_BTREMOTE_vSetupChartCorvellMenu(BOOLEAN bEnable)
{
    static const MENU_TEXT kChart[] = {&Chart_Corvell};
    static const MENU_TEXT kPlusMinus[] = {&Chart_Crv_Plus_Minus_Keys};
    static const MENU_TEXT kMenuKey[] = {&Chart_Crv_Menu_Key};
    static const MENU_TEXT kMenuHold[] = {&Chart_Crv_Menu_Press_And_Hold};
    // Removal goes from check boxes to sub-menus to the section. It removes every row, including
    // ones the base map never added.
    if (!bEnable) {
        for (U32 r = BT_MENU_CHARTCRV_MENU_VESSEL_OFFSET; r <= BT_MENU_CHARTCRV_MENU_WP_PROXIMITY_FLAGS; r++) {
            U_MENU_bUnregisterSubMenuItem(&Chart_Crv_Menu_Key, kRowText[r]);
            U_MENU_bUnregisterSubMenuItem(&Chart_Crv_Menu_Press_And_Hold, kRowText[r]);
        }
        U_MENU_bUnregisterSubMenuItem(&Chart_Corvell, &Chart_Crv_Menu_Key);
        U_MENU_bUnregisterSubMenuItem(&Chart_Corvell, &Chart_Crv_Menu_Press_And_Hold);
        for (U32 r = BT_MENU_CHARTCRV_PLUS_MINUS_ZOOM; r <= BT_MENU_CHARTCRV_PLUS_MINUS_DEPTH_HIGHLIGHT; r++)
            U_MENU_bUnregisterSubMenuItem(&Chart_Crv_Plus_Minus_Keys, kRowText[r]);
        U_MENU_bUnregisterSubMenuItem(&Chart_Corvell, &Chart_Crv_Plus_Minus_Keys);
        U_MENU_bUnregisterSubMenuItem(&Wireless_Remote, &Chart_Corvell);
        return;
    }
    AddSubMenu(kChart, &Wireless_Remote, MENU_PRIORITY_4);
    AddSubMenu(kPlusMinus, &Chart_Corvell, MENU_PRIORITY_0);
    AddSubMenu(kMenuKey, &Chart_Corvell, MENU_PRIORITY_1);
    AddSubMenu(kMenuHold, &Chart_Corvell, MENU_PRIORITY_2);
    // The built-in base map has no depth colouring: only zoom and casting rings.
    const bool baseMap = U_CHART_GENERIC_bIsChartVantelo() && !U_CHART_GENERIC_bIsChartShoalbook();
    AddCheckBoxes(&Chart_Crv_Plus_Minus_Keys, BT_MENU_CHARTCRV_PLUS_MINUS_ZOOM,
                  baseMap ? BT_MENU_CHARTCRV_PLUS_MINUS_CASTING_RINGS : BT_MENU_CHARTCRV_PLUS_MINUS_DEPTH_HIGHLIGHT,
                  BT_MENU_COUNT);
    if (baseMap && StoredChoice(FCID_SK52) > 1)
        ResetToFirstRow(FCID_SK52);
    AddCheckBoxes(&Chart_Crv_Menu_Key, BT_MENU_CHARTCRV_MENU_VESSEL_OFFSET, BT_MENU_CHARTCRV_MENU_WP_PROXIMITY_FLAGS,
                  BT_MENU_COUNT);
    AddCheckBoxes(&Chart_Crv_Menu_Press_And_Hold, BT_MENU_CHARTCRV_MENU_PRESS_VESSEL_OFFSET,
                  BT_MENU_CHARTCRV_MENU_PRESS_WP_PROXIMITY_FLAGS, BT_MENU_COUNT);
}

void T_BTREMOTE_vSetupChartRudirarasMenu(BOOLEAN bEnable)
{
    static const MENU_TEXT kChart[] = {&Chart_Rudiraras};
    static const MENU_TEXT kPlusMinus[] = {&Chart_Nav_Plus_Minus_Keys};
    static const MENU_TEXT kMenuKey[] = {&Chart_Nav_Menu_Key};
    static const MENU_TEXT kMenuHold[] = {&Chart_Nav_Menu_Press_And_Hold};
    const BOOLEAN aerial = s_bt.bDerizavoCardEnabled;
    if (!bEnable) {
        // The overlay rows are skipped when the flag is off, since they were never added; this
        // holds only while the flag is unchanged since the add.
        for (U32 r = BT_MENU_CHARTNAV_MENU_CHART_DETAIL; r <= BT_MENU_CHARTNAV_MENU_WP_PROXIMITY_FLAGS; r++) {
            if (r == BT_MENU_CHARTNAV_MENU_CHART_AERIAL_OVERLAY && !aerial)
                continue;
            U_MENU_bUnregisterSubMenuItem(&Chart_Nav_Menu_Key, kRowText[r]);
            U_MENU_bUnregisterSubMenuItem(&Chart_Nav_Menu_Press_And_Hold, kRowText[r]);
        }
        U_MENU_bUnregisterSubMenuItem(&Chart_Rudiraras, &Chart_Nav_Menu_Key);
        U_MENU_bUnregisterSubMenuItem(&Chart_Rudiraras, &Chart_Nav_Menu_Press_And_Hold);
        for (U32 r = BT_MENU_CHARTNAV_PLUS_MINUS_ZOOM; r <= BT_MENU_CHARTNAV_PLUS_MINUS_SHADED_DEPTH; r++)
            U_MENU_bUnregisterSubMenuItem(&Chart_Nav_Plus_Minus_Keys, kRowText[r]);
        U_MENU_bUnregisterSubMenuItem(&Chart_Rudiraras, &Chart_Nav_Plus_Minus_Keys);
        U_MENU_bUnregisterSubMenuItem(&Wireless_Remote, &Chart_Rudiraras);
        return;
    }
    AddSubMenu(kChart, &Wireless_Remote, MENU_PRIORITY_5);
    AddSubMenu(kPlusMinus, &Chart_Rudiraras, MENU_PRIORITY_0);
    AddSubMenu(kMenuKey, &Chart_Rudiraras, MENU_PRIORITY_1);
    AddSubMenu(kMenuHold, &Chart_Rudiraras, MENU_PRIORITY_2);
    AddCheckBoxes(&Chart_Nav_Plus_Minus_Keys, BT_MENU_CHARTNAV_PLUS_MINUS_ZOOM, BT_MENU_CHARTNAV_PLUS_MINUS_SHADED_DEPTH,
                  BT_MENU_COUNT);
    // The aerial-photo overlay is offered only with the feature present.
    AddCheckBoxes(&Chart_Nav_Menu_Key, BT_MENU_CHARTNAV_MENU_CHART_DETAIL, BT_MENU_CHARTNAV_MENU_WP_PROXIMITY_FLAGS,
                  aerial ? BT_MENU_COUNT : BT_MENU_CHARTNAV_MENU_CHART_AERIAL_OVERLAY);
    AddCheckBoxes(&Chart_Nav_Menu_Press_And_Hold, BT_MENU_CHARTNAV_MENU_PRESS_CHART_DETAIL,
                  BT_MENU_CHARTNAV_MENU_PRESS_WP_PROXIMITY_FLAGS,
                  aerial ? BT_MENU_COUNT : BT_MENU_CHARTNAV_MENU_PRESS_CHART_AERIAL_OVERLAY);
    for (FOURCHARID id : {FCID_SK63, FCID_SK64})
        if (!aerial && StoredChoice(id) == BT_MENU_CHARTNAV_MENU_CHART_AERIAL_OVERLAY - BT_MENU_CHARTNAV_MENU_CHART_DETAIL)
            ResetToFirstRow(id);
}

void T_BTREMOTE_vSetupOptionsMenu(BOOLEAN bEnable)
{
    static const MENU_TEXT kOptions[] = {&Options};
    static const MENU_TEXT kMarkHold[] = {&Mark_Press_And_Hold};
    if (!bEnable) {
        U_MENU_bUnregisterSubMenuItem(&Mark_Press_And_Hold, &Power_Off);
        U_MENU_bUnregisterSubMenuItem(&Mark_Press_And_Hold, &MOB);
        U_MENU_bUnregisterSubMenuItem(&Options, &Mark_Press_And_Hold);
        U_MENU_bUnregisterSubMenuItem(&Options, &Sync_New_Remote);
        U_MENU_bUnregisterSubMenuItem(&Wireless_Remote, &Options);
        return;
    }
    // The MARK hold check boxes come first, then the sync action.
    AddSubMenu(kOptions, &Wireless_Remote, MENU_PRIORITY_7);
    AddSubMenu(kMarkHold, &Options, MENU_PRIORITY_0);
    AddCheckBoxes(&Mark_Press_And_Hold, BT_MENU_OPTIONS_MARK_PRESS_POWER_OFF, BT_MENU_OPTIONS_MARK_PRESS_MOB,
                  BT_MENU_COUNT);
    U_MENU_bRegisterSubMenuActionMenu(&Sync_New_Remote, &Options, nullptr, MENU_PRIORITY_1, T_BTREMOTE_vSyncNewRemote,
                                      FALSE, M_BASIC);
}

void T_BTREMOTE_vSyncNewRemote(void)
{
    // Runs in the menu task; the remote task reads the flag under the lock.
    s_bt.eLastMsgType = BLUETOOTH_TYPE_SET_MODE;
    s_bt.u8LastValue = REMOTE_MODE_PAIRING;
    // The menus close, and the keypad is taken, so EXIT or the right cursor reaches HandleKeypad
    // while the sync screen is up.
    T_MENU_vRemoveMenus();
    TakeKeypad();
    {
        L_MUTEX_Scope<RES_BT_REMOTE> lock;
        s_bt.bSyncMessage = TRUE;
    }
    U_VIEW_bRegisterLayer(T_BTREMOTE_vRenderSyncMessage, INFO_BT_CONF_LAYER, USED_BY_ALL, 0, 0, TRUE, nullptr,
                          nullptr, nullptr);
    // The pairing request goes out as the pending request. A later NORMAL op mode turns the screen
    // into the completion box.
    SendPendingRequest();
}

void T_BTREMOTE_vSetSelected(FOURCHARID key, U32 value)
{
    // The second digit is the key, the first the view kind: 5 names the
    // maker's charts (row 5), 6 the vendor's (row 4).
    static const S32 kRowOfDigit[8] = {-1, REMOTE_VIEW_SONAR_2D, REMOTE_VIEW_SONAR_DI, REMOTE_VIEW_SONAR_SI,
                                       REMOTE_VIEW_SONAR_360, REMOTE_VIEW_CHART_CRV, REMOTE_VIEW_CHART_NAV,
                                       REMOTE_VIEW_RADAR};
    if (key == FCID_SK01) {
        // The MARK hold choice is copied into column 7 of every view row.
        for (auto& row : s_bt.u32ViewKeyDefs)
            row[7] = value;
        return;
    }
    // The key's characters are taken from the lowest byte up: 'S', 'K', the view digit and the key
    // digit. SK52 gives row kRowOfDigit[5], the CRV chart, and key digit 2.
    const char c0 = (char)(key & 0xFF), c1 = (char)(key >> 8 & 0xFF), c2 = (char)(key >> 16 & 0xFF),
               c3 = (char)(key >> 24 & 0xFF);
    if (c0 != 'S' || c1 != 'K' || c2 < '1' || c2 > '7' || c3 < '2' || c3 > '4')
        return;
    U32* row = s_bt.u32ViewKeyDefs[kRowOfDigit[c2 - '0']];
    // Digit 2 sets PLUS and MINUS together, so PlusMinusRow can read either; digit 3 sets the
    // short MENU slot and digit 4 the hold slot.
    if (c3 == '2')
        row[REMOTE_KEY_MINUS] = row[REMOTE_KEY_PLUS] = value;
    else if (c3 == '3')
        row[REMOTE_KEY_MENU] = value;
    else
        row[REMOTE_KEY_MENU + REMOTE_KEY_COUNT] = value;
}

BOOLEAN T_BTREMOTE_bIsSelected(U32 u32Context)
{
    // Called by the menu task. A context outside the map gives FALSE without taking the lock.
    if (u32Context >= (U32)BT_MENU_COUNT)
        return FALSE;
    L_MUTEX_Scope<RES_BT_REMOTE> lock;
    return s_RemoteMenuMap[u32Context].bIsSelected;
}

BOOLEAN T_BTREMOTE_bSelect(U32 u32Context)
{
    // A context outside the map changes nothing and returns FALSE.
    if (u32Context >= (U32)BT_MENU_COUNT)
        return FALSE;
    SelectRow(u32Context);
    return TRUE;
}

void T_BTREMOTE_vSetDefaults(BOOLEAN bSetFactoryDefaults)
{
    // P_NORMAL is used for a factory reset and P_DEFAULT_SETTING at start-up.
    const U32 priority = bSetFactoryDefaults ? P_NORMAL : P_DEFAULT_SETTING;
    for (const Assignment& a : kDefaults)
        WriteSetting(a.fcid, a.value, priority);
    for (const Group& g : kGroups) {
        U32 v = 0;
        if (!H_DATABASE_bFetchU32(g.fcid, &v, nullptr, nullptr))
            v = 0;
        // The value read back, which may differ from the default just written, is brought into its
        // group. It then ticks its row and fills the view table.
        v = InGroup(g.fcid, v);
        SelectRow(g.first + v);
        T_BTREMOTE_vSetSelected(g.fcid, v);
    }
    for (const Assignment& a : kDefaults) {
        U32 v = 0;
        // Settings without a radio group go straight into the view table.
        if (!GroupOf(a.fcid) && H_DATABASE_bFetchU32(a.fcid, &v, nullptr, nullptr))
            T_BTREMOTE_vSetSelected(a.fcid, v);
    }
    U32 v = 0;
    s_bt.u32ChartSelection = H_DATABASE_bFetchU32(FCID_IPCS, &v, nullptr, nullptr) ? v : 0;
    BOOLEAN aerial = FALSE;
    s_bt.bDerizavoCardEnabled = H_DATABASE_bFetchBoolean(FCID_IPEN, &aerial, nullptr, nullptr) && aerial;
    // The connection and dongle flags start cleared until the dongle speaks.
    s_bt.bRemoteConnected = FALSE;
    WriteSetting(FCID_IBTR, 0, priority);
    WriteSetting(FCID_IBTD, 0, priority);
}

void T_BTREMOTE_vInit(void)
{
    log_me("[%d]%s: LWP ID %ld", __LINE__, "T_BTREMOTE_vMain", (long)syscall(SYS_gettid));
    U_TASK_MAILBOX_vPublish(FCID_TBTR, M_BT_REMOTE, "Somebody else registered the Bluetooth Remote Task Maibox",
                            __FILE__, __LINE__);
    // Follows the view, the chart and aerial keys, and every key-assignment setting, so their
    // changes arrive as NEW_DATA.
    Follow(FCID_CVEW);
    for (FOURCHARID id : {FCID_IPCS, FCID_CSD0, FCID_CSD1, FCID_CSL0, FCID_CSL1, FCID_IPEN})
        Follow(id);
    for (const Assignment& a : kDefaults)
        Follow(a.fcid);
    BOOLEAN ice = FALSE;
    // ICE mode is read only here.
    s_bt.bInIceMode = H_DATABASE_bFetchBoolean(FCID_SICE, &ice, nullptr, nullptr) && ice;
    T_BTREMOTE_vSetDefaults(FALSE);
    S32 view = 0;
    if (H_DATABASE_bFetchS32(FCID_CVEW, &view, nullptr, nullptr))
        s_bt.eCurrentView = view;
}

void T_BTREMOTE_vHandleSemaphore(SEMA s)
{
    if (s == SEMA_MBOX_BTREMOTE) {
        // The mailbox is drained fully, since one signal may stand for several messages.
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
        // A non-positive result means no semaphore fired, so the task checks whether it must stop.
        if (s > 0)
            T_BTREMOTE_vHandleSemaphore(s);
        else
            L_TASK_ExitIfStopped();
    }
}

namespace tbtremote {

void ResetState(void)
{
    // Cancelling also resets each timer's pending semaphore; the box is freed before the state is
    // replaced.
    for (const Timer& t : kTimers)
        T_BTREMOTE_vCancelTimer(t.sema);
    if (s_bt.pMessageBox)
        H_MEMORY_vFree(s_bt.pMessageBox);
    // Every field returns to its initial value, including the already released timer handles.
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

BOOLEAN SyncShown(void)
{
    return s_bt.bSyncMessage;
}

BOOLEAN SyncComplete(void)
{
    return s_bt.bSyncComplete;
}

BOOLEAN MenusRegistered(void)
{
    return s_bt.bDongleConnectedMenuSetup;
}

BOOLEAN MessageBoxShown(void)
{
    return s_bt.pMessageBox != nullptr;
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
