/*
 * Hands each physical key to the mailbox that currently owns it and turns keypad scans into
 * CMD_ID_KEY_CHANGE messages for that owner. Registrations build one list per key, ordered by
 * usage, and only the head of a list receives events; the key scanner is set up again whenever a
 * head changes. The main loop scans every 25 ms while a key is down and otherwise sleeps until the
 * keypad driver reports a change. Holding POWER runs a three-step countdown to an orderly
 * shutdown, and holding GOTO or MARK signals a long-press semaphore. Calls outward (run-system,
 * new data, key changes, key activity, timer steps) go through the hook table set by
 * T_KEYBOARD_vSetKeyHooks. T_KEYBOARD_vStart must run before any scan.
 */
#include "ui/t_keyboard.h"
#include "kernel/l_seam.h"

#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <new>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_language.h"
#include "core/u_shutdown.h"
#include "core/u_task_mailbox.h"
#include "core/u_wstring.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_log.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "kernel/l_timer.h"
#include "graphics/g_truetype.h"
#include "platform/dd_keyboard.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "platform/p_options.h"
#include "ui/u_dialog.h"
#include "ui/u_menu.h"

namespace {

// Key-change messages go out at priority 1; reset and shutdown messages use kNormalPriority.
constexpr PRIORITY kKeyPriority = 1;
constexpr PRIORITY kNormalPriority = 3;
// GOTO or MARK held this long after its press signals its long-press semaphore once.
constexpr TICKS kLongPressMs = 1500;
// How long the display task is given to answer the shutdown message.
constexpr TICKS kDisplayAnswerMs = 500;

// Each head starts a singly linked list of KEY_USER blocks, sorted by usage with the highest
// first.
KEY_USER* s_pKeyPower;
KEY_USER* s_pKeyView;
KEY_USER* s_pKeyMenu;
KEY_USER* s_pKeyExit;
KEY_USER* s_pKeyCursor;
KEY_USER* s_pKeyZoomIn;
KEY_USER* s_pKeyZoomOut;
KEY_USER* s_pKeyMark;
KEY_USER* s_pKeyGoto;
KEY_USER* s_pKeyInfo;

// In HKEY_ID order.
const KEY_CROSS_REFERENCE s_crossKey[HKEY_NUM_KEYS] = {
    {HKEY_POWER, KEY_POWER, &s_pKeyPower},       {HKEY_MENU, KEY_MENU, &s_pKeyMenu},
    {HKEY_EXIT, KEY_EXIT, &s_pKeyExit},          {HKEY_VIEW, KEY_VIEW, &s_pKeyView},
    {HKEY_CURSOR, KEY_CURSOR, &s_pKeyCursor},    {HKEY_ZOOM_IN, KEY_ZOOM_IN, &s_pKeyZoomIn},
    {HKEY_ZOOM_OUT, KEY_ZOOM_OUT, &s_pKeyZoomOut}, {HKEY_MARK, KEY_MARK, &s_pKeyMark},
    {HKEY_GOTO, KEY_GOTO, &s_pKeyGoto},          {HKEY_INFO, KEY_INFO, &s_pKeyInfo},
};

// Key names for the log, in HKEY_ID order (the keypad's own names).
const char* const kKeyNames[HKEY_NUM_KEYS] = {"POWER", "MENU",     "EXIT", "VIEW", "CURSOR",
                                              "ZOOM_IN", "ZOOM_OUT", "MARK", "GOTO", "INFO"};

// Registration and reconfiguration order of the keys other than POWER.
const HKEY_ID kConfigOrder[] = {HKEY_MENU,    HKEY_VIEW,     HKEY_EXIT, HKEY_CURSOR, HKEY_ZOOM_IN,
                                HKEY_ZOOM_OUT, HKEY_MARK,    HKEY_GOTO, HKEY_INFO};

// The head the scanner was last set up for, per key.
KEY_USER* s_pKeyOld[HKEY_NUM_KEYS];

// Last state reported per key, to tell a press from a repeat.
KEY_STATE s_lastEvent[HKEY_NUM_KEYS];
// Tick of the last press; it is set only for POWER, GOTO and MARK.
TICKS s_holdStart[HKEY_NUM_KEYS];
// Set when a long press has been signalled, and cleared by the next press, so each press signals
// at most once.
BOOLEAN s_longSignalled[HKEY_NUM_KEYS];
// Stages 0 to 2 of the POWER countdown. kPowerDisarmed matches no stage that PowerSequence
// handles, so POWER held from start-up does nothing until a new press sets the stage back to 0.
int s_powerStage;
constexpr int kPowerDisarmed = 9;
// Read by the view task when it draws the countdown.
std::atomic<S32> s_shutdown_message{0};
// Atomic, so another thread may swap the hook table while this task runs.
std::atomic<const T_KEYBOARD_KEY_HOOKS*> s_pHooks{nullptr};

TICKS Now()
{
    return (TICKS)L_CLOCK_qwGetTimeInTicks();
}

constexpr TICKS kScanMs = 25;
// TRUE while the scan waits for the keypad's next change.
std::atomic<bool> s_scanIdle{false};

// A key down (its repeats, long press or POWER count-down are due by the
// clock) or the fake key, which flips by the clock: scanned every period.
bool KeypadBusy()
{
    // Scans the keys through the keypad driver's own down state, not through the events this task
    // has received.
    for (S32 i = 0; i < HKEY_NUM_KEYS; ++i)
        if (H_KEYBOARD_bIsDown((HKEY_ID)i))
            return true;
    return opt_fakekey < (U32)DKEY_NUM_KEYS;
}

void FreeAllUsers()
{
    // Frees every block on every list, POWER's included.
    for (const auto& x : s_crossKey) {
        KEY_USER* u = *x.pListHead;
        while (u) {
            KEY_USER* next = u->next;
            H_MEMORY_vFree(u);
            u = next;
        }
        *x.pListHead = nullptr;
    }
    // With every head null and every old head null, ReConfigure changes a key only after a later
    // registration gives it a new head.
    for (auto& o : s_pKeyOld)
        o = nullptr;
}

void InsertUser(HKEY_ID key, const MSG_REGISTER_FOR_KEYS* msg)
{
    // The block comes from H_MEMORY_pvMalloc and goes back through H_MEMORY_vFree in RemoveUser or
    // FreeAllUsers.
    auto* u = new (H_MEMORY_pvMalloc(sizeof(KEY_USER))) KEY_USER();
    u->key_ID = s_crossKey[key].KeyName;
    u->usage = msg->usage;
    u->state = msg->state;
    u->cursor_mode = msg->cursor_mode;
    u->repeat = msg->repeat;
    u->accelerate = msg->accelerate;
    u->mailbox = msg->mailbox;
    u->flag = msg->flag;
    // Ahead of the first entry of equal or lower rank: the newest equal wins.
    KEY_USER** link = s_crossKey[key].pListHead;
    // With usages 5 and 3 in the list, a new 3 stops at the old 3 and goes ahead of it, so it
    // becomes the owner among equals.
    while (*link && (*link)->usage > u->usage)
        link = &(*link)->next;
    u->next = *link;
    *link = u;
}

void RemoveUser(HKEY_ID key, MBOX mailbox)
{
    // Only the first block of that mailbox on this key is removed; a mailbox with no block changes
    // nothing.
    for (KEY_USER** link = s_crossKey[key].pListHead; *link; link = &(*link)->next) {
        if ((*link)->mailbox == mailbox) {
            KEY_USER* gone = *link;
            *link = gone->next;
            H_MEMORY_vFree(gone);
            return;
        }
    }
}

void ReConfigure()
{
    // POWER is not in kConfigOrder, so its scanner set-up is never changed here.
    for (HKEY_ID key : kConfigOrder) {
        KEY_USER* head = *s_crossKey[key].pListHead;
        // Compares head pointers, not settings: a new head block with the same settings still
        // causes a set-up, and a key with no owner is set up without repeat or acceleration, in
        // CURSOR_4.
        if (head == s_pKeyOld[key])
            continue;
        if (head)
            H_KEYBOARD_vSetupKey(key, head->repeat, head->accelerate, head->cursor_mode);
        else
            H_KEYBOARD_vSetupKey(key, FALSE, FALSE, CURSOR_4);
        s_pKeyOld[key] = head;
    }
}

void SendKeyChange(const KEY_USER* head, KEY_STATE state, U32 count, CURSOR_POSITION cursor)
{
    auto* msg = new (H_MEMORY_pvMalloc(sizeof(MSG_KEY_CHANGE))) MSG_KEY_CHANGE();
    msg->header.Cmd = CMD_ID_KEY_CHANGE;
    msg->key = head->key_ID;
    msg->state = state;
    msg->count = count;
    msg->cursor = cursor;
    msg->flag = head->flag;
    // If the send fails the block is freed here; on success it is left to the receiver.
    if (L_MBOX_Send(head->mailbox, &msg->header.msghdr, kKeyPriority, 0) != lsOK)
        H_MEMORY_vFree(msg);
}

void CheckLongPress(HKEY_ID key, TICKS now, SEMA sema)
{
    // Pressed at tick 1000 and still held at a scan at tick 2500: 1500 >= 1500, so the semaphore
    // is signalled.
    if (!s_longSignalled[key] && now - s_holdStart[key] >= kLongPressMs) {
        s_longSignalled[key] = TRUE;
        L_SEMA_Signal(sema);
    }
}

// Everything but the display, the tone and this task, then the display.
void ShutdownTasks()
{
    // The zero at the end closes the list of tasks that keep running.
    static const FOURCHARID keep[] = {FCID_TDSP, FCID_TKBD, FCID_TSND, 0};
    U_SHUTDOWN_vShutdown(keep);

    U32 dsp = 0;
    BOOLEAN valid = FALSE;
    // With no valid, non-zero display mailbox in the database, only the other tasks are shut down.
    if (!H_DATABASE_bFetchU32(FCID_TDSP, &dsp, &valid, nullptr) || !valid || dsp == 0)
        return;
    auto* msg = new (H_MEMORY_pvMalloc(sizeof(MSG_SHUTDOWN))) MSG_SHUTDOWN();
    msg->Cmd = CMD_ID_SHUTDOWN;
    // Waits up to 500 ms on SEMA_SHUTDOWN_KEYB for the display task's answer.
    switch (L_MBOX_SendWaitTicks((MBOX)dsp, &msg->msghdr, kNormalPriority, SEMA_SHUTDOWN_KEYB, kDisplayAnswerMs)) {
    case -lsTIMEOUT:
        // A late display task frees the block itself.
        log_me("[%d]%s: display task did not answer the shutdown", __LINE__, __func__);
        break;
    default:
        H_MEMORY_vFree(msg); // answered, or never sent
        break;
    }
}

[[noreturn]] void OrderlyShutdown()
{
    log_me("[%d]%s: orderly shutdown", __LINE__, __func__);
    ShutdownTasks();
    // Waits at most 20 * 250 ms = 5 s for POWER to be released before the final shutdown call.
    for (int i = 0; i < 20 && H_KEYBOARD_bIsPowerPressed(); ++i)
        L_CLOCK_Sleep(250);
    H_SHUTDOWN_vShutdown();
}

void PowerSequence(TICKS now)
{
    // Held time since the POWER press. Each scan moves at most one stage, always in order: the
    // layer at 1 s, a redraw at 2 s, and at 3 s the last message and the shutdown.
    TICKS t = now - s_holdStart[HKEY_POWER];
    if (s_powerStage == 0 && t >= 1000) {
        s_powerStage = 1;
        s_shutdown_message = FIRST_SHUTDOWN_MESSAGE;
        U_VIEW_bRegisterLayer(T_KEYBOARD_vDrawShutdownMessage, SHUTDOWN_LAYER, USED_BY_ALL, 0, 0, TRUE, nullptr,
                              nullptr, nullptr);
    } else if (s_powerStage == 1 && t >= 2000) {
        s_powerStage = 2;
        s_shutdown_message = SECOND_SHUTDOWN_MESSAGE;
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
    } else if (s_powerStage == 2 && t >= 3000) {
        s_shutdown_message = LAST_SHUTDOWN_MESSAGE;
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
        OrderlyShutdown();
    }
}

void HandleRegister(MSG_REGISTER_FOR_KEYS* msg)
{
    log_me("[%d]%s: keys 0x%X taken by mailbox %d", __LINE__, __func__, (unsigned)msg->keys, (int)msg->mailbox);
    // Only a request for exactly KEY_POWER takes POWER; in any other set the POWER bit is ignored,
    // because kConfigOrder leaves POWER out.
    if (msg->keys == KEY_POWER) {
        InsertUser(HKEY_POWER, msg);
    } else {
        for (HKEY_ID key : kConfigOrder)
            if (msg->keys & s_crossKey[key].KeyName)
                InsertUser(key, msg);
    }
    msg->pass = TRUE;
    ReConfigure();
}

void HandleUnregister(const MSG_UNREGISTER_FOR_KEYS* msg)
{
    log_me("[%d]%s: keys 0x%X given back by mailbox %d", __LINE__, __func__, (unsigned)msg->keys,
           (int)msg->mailbox);
    // Unlike registering, this loop covers every key, POWER included.
    for (const auto& x : s_crossKey)
        if (msg->keys & x.KeyName)
            RemoveUser(x.hKey, msg->mailbox);
    ReConfigure();
}

void HandleInitiateShutdown(const MSG_INITIATE_SHUTDOWN* msg)
{
    // A request with both flags set, or with neither, does nothing.
    if (msg->bPowerOff && !msg->bReset) {
        OrderlyShutdown();
    } else if (msg->bReset && !msg->bPowerOff) {
        ShutdownTasks();
        U_RESET_vReset(FALSE, FALSE);
    }
}

} // namespace

const KEY_USER* T_KEYBOARD_pHeadOf(HKEY_ID hKey)
{
    // Returns the owner block of a key, or nullptr when the id is out of range or the key has no
    // owner.
    return (hKey >= 0 && hKey < HKEY_NUM_KEYS) ? *s_crossKey[hKey].pListHead : nullptr;
}

void T_KEYBOARD_vSendResetToAllTasks(void)
{
    MULTI_FETCH_CONTROL_STRUCTURE walk = {};
    walk.cMatch = 'T';
    // Walks the database entries whose names begin with 'T', the published task mailboxes, and
    // sends CMD_ID_RESET_POS to each one except this task's own mailbox and zero values.
    while (H_DATABASE_bFetchNextBeginningWith(&walk)) {
        MBOX box = (MBOX)walk.data.u32Val;
        if (box == M_KEYB || box == 0)
            continue;
        auto* msg = new (H_MEMORY_pvMalloc(sizeof(GENERIC_MESSAGE))) GENERIC_MESSAGE();
        msg->Cmd = CMD_ID_RESET_POS;
        if (L_MBOX_Send(box, &msg->msghdr, kNormalPriority, 0) != lsOK)
            H_MEMORY_vFree(msg);
    }
}

void T_KEYBOARD_vRestoreFactoryDefaults(void)
{
    H_DATABASE_bUpdateValueBoolean(FCID_SDBV, TRUE, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_SBAK, 10, P_NORMAL);
    // The tasks are reset between the first two updates and the last three.
    T_KEYBOARD_vSendResetToAllTasks();
    H_DATABASE_bUpdateValueBoolean(FCID_SRDF, TRUE, P_NORMAL);
    H_DATABASE_bUpdateValueBoolean(FCID_SCDW, FALSE, P_NORMAL);
    H_DATABASE_bUpdateValueBoolean(FCID_SCIW, FALSE, P_NORMAL);
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
}

void T_KEYBOARD_vShutdownText(char* pOut, U32 u32Size)
{
    // A null buffer or zero size writes nothing at all.
    if (!pOut || u32Size == 0)
        return;
    pOut[0] = 0;
    S32 stage = s_shutdown_message.load();
    unsigned lang = nCurrentLanguage();
    // Stage 0, or any value other than the three messages, leaves the text empty.
    if (stage == LAST_SHUTDOWN_MESSAGE) {
        const char* text = Shutting_Down[lang];
        if (g_eFontSet[lang] >= FONT_SET_3)
            U_WSTRING_vReplaceCrossHatchWithNString(text, pOut, nullptr, 0, FALSE, TRUE, u32Size);
        else
            snprintf(pOut, u32Size, "%s", text);
        return;
    }
    if (stage != FIRST_SHUTDOWN_MESSAGE && stage != SECOND_SHUTDOWN_MESSAGE)
        return;
    // The first message counts "2" seconds and the second "1".
    char digit[2] = {stage == FIRST_SHUTDOWN_MESSAGE ? '2' : '1', 0};
    const char* text = Shutdown_in_seconds[lang];
    if (g_eFontSet[lang] >= FONT_SET_3) {
        char* args[1] = {digit};
        U_WSTRING_vReplaceCrossHatchWithNString(text, pOut, args, 1, FALSE, TRUE, u32Size);
        return;
    }
    const char* open = strchr(text, '{');
    const char* close = open ? strchr(open, '}') : nullptr;
    if (!open || !close) {
        snprintf(pOut, u32Size, "%s", text);
        return;
    }
    // Replaces the part from '{' to '}' with the digit, so "Off in {n} s" becomes "Off in 2 s".
    // Text without a complete pair of braces is copied unchanged.
    snprintf(pOut, u32Size, "%.*s%s%s", (int)(open - text), text, digit, close + 1);
}

void T_KEYBOARD_vDrawShutdownMessage(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER)
{
    char text[100];
    T_KEYBOARD_vShutdownText(text, sizeof text);
    // Checks two bytes, so an empty text is caught in both 8-bit and wide form and no dialog is
    // drawn.
    if (text[0] == 0 && text[1] == 0)
        return;
    const FONT_DEF* font =
        g_eFontSet[nCurrentLanguage()] >= FONT_SET_3 ? arialuni_size17_font_def_ptr : myriad_pro_bold_size17_font_def_ptr;
    U_DIALOG_vDrawDialog(pBitmap, text, font, nullptr, nullptr, JUSTIFICATION_CENTER, JUSTIFICATION_CENTER);
}

void T_KEYBOARD_vScanKeys(void)
{
    // The activity hook runs only when the driver reports that it processed something.
    if (H_KEYBOARD_bProcessKeys()) {
        const T_KEYBOARD_KEY_HOOKS* hooks = s_pHooks.load();
        if (hooks != nullptr && hooks->pfnKeyActivity != nullptr)
            hooks->pfnKeyActivity();
    }
    TICKS now = Now();
    HKEY_ID key;
    KEY_STATE state;
    U32 count;
    CURSOR_POSITION cursor;
    while (H_KEYBOARD_bFetchKeyEvent(&key, &state, &count, &cursor)) {
        // A repeat of a key without acceleration also reports count 1, so a
        // press is told by the edge.
        BOOLEAN press = (state == KEY_DOWN && s_lastEvent[key] != KEY_DOWN) ? TRUE : FALSE;
        // A POWER press restarts the countdown; its release clears the message and removes the
        // shutdown layer at whatever stage had been reached.
        s_lastEvent[key] = state;
        if (key == HKEY_POWER) {
            if (press) {
                s_holdStart[HKEY_POWER] = now;
                s_powerStage = 0;
            } else if (state == KEY_UP) {
                s_shutdown_message = 0;
                U_VIEW_bUnRegisterLayer(SHUTDOWN_LAYER);
            }
        } else if ((key == HKEY_GOTO || key == HKEY_MARK) && press) {
            s_holdStart[key] = now;
            s_longSignalled[key] = FALSE;
        }

        // One line per key event and where it went: a key's way through the
        // unit can be followed (and waited for) from the log.
        const KEY_USER* head = *s_crossKey[key].pListHead;
        const char* edge = state == KEY_UP ? "up" : press ? "down" : "repeat";
        if (!head) {
            log_me("[%d]%s: key %s %s, no owner", __LINE__, __func__, kKeyNames[key], edge);
            // The bad click sounds for a down event without an owner, repeats included, never for
            // a release.
            if (state == KEY_DOWN)
                L_SEMA_Signal(SEMA_KEYCLICK_BAD);
            continue;
        }
        // An owner registered for KEY_CHANGE gets every event; any other owner gets only events
        // with its own state.
        BOOLEAN wanted = head->state == KEY_CHANGE || head->state == state;
        log_me("[%d]%s: key %s %s, mailbox %d%s", __LINE__, __func__, kKeyNames[key], edge, (int)head->mailbox,
               wanted ? "" : " (edge not wanted)");
        if (wanted)
            SendKeyChange(head, state, count, cursor);
    }

    // Only one held key is timed per scan, in the order GOTO, POWER, MARK, so holding GOTO holds
    // back the POWER countdown.
    if (H_KEYBOARD_bIsDown(HKEY_GOTO))
        CheckLongPress(HKEY_GOTO, now, SEMA_KEYBOARD_LONG_GOTO);
    else if (H_KEYBOARD_bIsDown(HKEY_POWER))
        PowerSequence(now);
    else if (H_KEYBOARD_bIsDown(HKEY_MARK))
        CheckLongPress(HKEY_MARK, now, SEMA_KEYBOARD_LONG_MARK);
}

void T_KEYBOARD_vHandleMessage(MsgHeader* pMsg)
{
    auto* gm = reinterpret_cast<GENERIC_MESSAGE*>(pMsg);
    const T_KEYBOARD_KEY_HOOKS* hooks = s_pHooks.load();
    switch (gm->Cmd) {
    case CMD_ID_REGISTER_FOR_KEYS:
        HandleRegister(reinterpret_cast<MSG_REGISTER_FOR_KEYS*>(gm));
        break;
    case CMD_ID_UNREGISTER_FOR_KEYS:
        HandleUnregister(reinterpret_cast<MSG_UNREGISTER_FOR_KEYS*>(gm));
        break;
    case CMD_ID_INITIATE_SHUTDOWN: {
        // Copied before the message is freed, because a shutdown may not return; the return then
        // skips the second free at the end.
        MSG_INITIATE_SHUTDOWN copy = *reinterpret_cast<MSG_INITIATE_SHUTDOWN*>(gm);
        H_MEMORY_vDumpMail(pMsg);
        HandleInitiateShutdown(&copy);
        return;
    }
    case CMD_ID_SHUTDOWN:
        H_MEMORY_vDumpMail(pMsg); // answer first: the shutdown does not come back
        OrderlyShutdown();
    // Reached only by a message of its own command, since OrderlyShutdown never returns.
    case CMD_ID_NEW_DATA: {
        FOURCHARID id = reinterpret_cast<MESSAGE_NEW_DATA*>(gm)->FourCharId;
        // A change of SMDL resets all tasks and is not passed to the hook.
        if (id == FCID_SMDL)
            T_KEYBOARD_vSendResetToAllTasks();
        else if (hooks != nullptr && hooks->pfnNewData != nullptr)
            hooks->pfnNewData(id);
        break;
    }
    case CMD_ID_KEY_CHANGE: // from the demonstration's own registration
        if (hooks != nullptr && hooks->pfnKeyChange != nullptr)
            hooks->pfnKeyChange(reinterpret_cast<MSG_KEY_CHANGE*>(gm));
        break;
    case CMD_ID_RUN_SYSTEM:
        // Registers for CCST data and puts the restore-defaults entry in the Setup menu once the
        // system runs.
        H_DATABASE_bRegisterForDataWithConditions(FCID_CCST, M_KEYB, TRUE, FALSE, FALSE);
        U_MENU_bRegisterMainActionMenu(&Restore_Defaults, &Setup, MENU_RESTORE_FACTORY_DEFAULTS,
                                       T_KEYBOARD_vRestoreFactoryDefaults, TRUE, M_BASIC);
        if (hooks != nullptr && hooks->pfnRunSystem != nullptr)
            hooks->pfnRunSystem();
        break;
    default:
        break;
    }
    // Every command except INITIATE_SHUTDOWN and SHUTDOWN frees its message here.
    H_MEMORY_vDumpMail(pMsg);
}

void T_KEYBOARD_vSetKeyHooks(const T_KEYBOARD_KEY_HOOKS* pHooks)
{
    s_pHooks = pHooks;
}

void T_KEYBOARD_vStart(void)
{
    log_me("[%d]%s: LWP ID %ld", __LINE__, __func__, (long)syscall(SYS_gettid));
    // The mailbox is published and SMDL data registered before the lists are emptied and the
    // keypad is started.
    U_TASK_MAILBOX_vPublish(FCID_TKBD, M_KEYB, "Somebody else registered the Keyboard Task Maibox", __FILE__, __LINE__);
    H_DATABASE_bRegisterForDataWithConditions(FCID_SMDL, M_KEYB, TRUE, FALSE, FALSE);
    FreeAllUsers();
    for (S32 i = 0; i < HKEY_NUM_KEYS; ++i) {
        s_lastEvent[i] = (KEY_STATE)0;
        s_holdStart[i] = 0;
        s_longSignalled[i] = FALSE;
    }
    s_powerStage = 0;
    s_shutdown_message = 0;
    // The keypad is started after the state is cleared, so a key already down can be marked next.
    H_KEYBOARD_vInit();
    // Keys held at start are down without a press: no long press until the
    // next real press (POWER held from power-on must not shut the unit down).
    for (S32 i = 0; i < HKEY_NUM_KEYS; ++i)
        if (H_KEYBOARD_bIsDown((HKEY_ID)i)) {
            s_lastEvent[i] = KEY_DOWN;
            s_longSignalled[i] = TRUE;
            if (i == HKEY_POWER)
                s_powerStage = kPowerDisarmed;
        }
    H_DATABASE_bUpdateValueBoolean(FCID_CKCK, TRUE, P_NORMAL);
}

BOOLEAN T_KEYBOARD_bScanIdle(void)
{
    return s_scanIdle.load() ? TRUE : FALSE;
}

void T_KEYBOARD_vMain(void)
{
    T_KEYBOARD_vStart();
    s_scanIdle = false;
    TIMER_INFO* timer = L_TIMER_Allocate();
    if (!timer || !L_TIMER_Start(timer, 10, kScanMs, SEMA_TIMER_KEYB))
        log_me("[%d]%s: no key poll timer", __LINE__, __func__);
    // The loop below makes the timer's first expiry a scan even though it was started for 10
    // ticks.
    H_DATABASE_bUpdateValueBoolean(FCID_CDSM, FALSE, P_NORMAL);

    // The scan runs every 25 ms while a key is down (repeats, long presses,
    // the POWER count-down) and stops while the keypad rests; the keypad
    // driver then signals the scan's semaphore at the next key change. A
    // change is scanned at once, unless the last scan was less than a period
    // ago: scans stay a period apart, so a release that follows its press
    // closely still comes a period after it, as with the steady scan.
    TICKS lastScan = Now() - kScanMs;
    bool periodic = timer != nullptr;
    static const SEMA waitList[] = {SEMA_MBOX_KEYB, SEMA_TIMER_KEYB, SEMA_TIMER_POS, SEMA_SERIAL_KEYBOARD_DISABLE, 0};
    for (;;) {
        SEMA s = L_SEMA_WaitMultiple(waitList);
        if (s == SEMA_TIMER_KEYB) {
            if (s_scanIdle.load()) {
                s_scanIdle = false;
                H_KEYBOARD_vStayAwake();
                const TICKS since = Now() - lastScan;
                // Last scan at tick 100 and a keypad wake at tick 110: since is 10, so the timer
                // is armed for 15 ticks and then every 25, and the change is scanned at tick 125.
                if (timer && since < kScanMs) {
                    periodic = L_TIMER_Start(timer, kScanMs - since, kScanMs, SEMA_TIMER_KEYB) != nullptr;
                    continue;
                }
            }
            T_KEYBOARD_vScanKeys();
            lastScan = Now();
            if (!timer)
                continue;
            // While any key is down or the fake key is active, the timer keeps running.
            if (KeypadBusy()) {
                if (!periodic)
                    periodic = L_TIMER_Start(timer, kScanMs, kScanMs, SEMA_TIMER_KEYB) != nullptr;
                continue;
            }
            if (periodic) {
                // Stopped before the wake is armed, and a tick already
                // signalled is dropped: the next wake is the keypad's.
                L_TIMER_Stop(timer);
                // Drops a timer tick signalled before the stop, so the next SEMA_TIMER_KEYB comes
                // from the keypad driver.
                L_SEMA_SetPending(SEMA_TIMER_KEYB);
                periodic = false;
            }
            // When sleeping is refused because the keypad changed after the scan, periodic
            // scanning starts again.
            if (H_KEYBOARD_bSleepUntilChange(SEMA_TIMER_KEYB))
                s_scanIdle = true;
            else // changed since the scan: the next one a period on
                periodic = L_TIMER_Start(timer, kScanMs, kScanMs, SEMA_TIMER_KEYB) != nullptr;
        } else if (s == SEMA_MBOX_KEYB) {
            // Handles every waiting message before waiting again.
            while (MsgHeader* m = L_MBOX_Receive(M_KEYB))
                T_KEYBOARD_vHandleMessage(m);
        } else if (s == SEMA_TIMER_POS) {
            const T_KEYBOARD_KEY_HOOKS* hooks = s_pHooks.load();
            if (hooks != nullptr && hooks->pfnTimerStep != nullptr)
                hooks->pfnTimerStep();
        } else if (s <= 0) {
            // A failed or empty wait only checks whether the task has been told to stop.
            L_TASK_ExitIfStopped();
        }
    }
}

// The upward calls this module makes, for the start-up check of empty entries.
L_SEAM_DEFINE_AT(T_KEYBOARD_KEY_SEAM, T_KEYBOARD_KEY_HOOKS, s_pHooks.load(),
    pfnRunSystem, pfnNewData, pfnKeyChange, pfnKeyActivity, pfnTimerStep);
