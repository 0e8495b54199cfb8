/*
 * Runs the alarm task: alarm messages from other tasks are kept in s_state, one per priority slot,
 * and the lowest occupied slot is shown through ALARM_LAYER and takes the keys. The main loop
 * dispatches mailbox messages, the reminder timer's semaphore and the clear-all semaphore. Changes
 * to the slots go through StoreAlarm or ClearAlarm under RES_ALARMLIST, which keep
 * u32ActiveAlarmsInList and the layer and key registration in step, and GetHighestPriorityAlarm
 * picks what is shown and sounds its tones. The view task draws through vDrawCurrentAlarm under
 * the same lock. Keys go to the shown alarm's callbacks, or to the countdown timer when its slot
 * or no alarm is shown.
 */
#include "sensors/t_alarm.h"
#include "sensors/t_alarm_internal.h"

#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/h_sysstate.h"
#include "core/u_lang_texts.h"
#include "core/u_language.h"
#include "core/u_task_mailbox.h"
#include "core/u_wstring.h"
#include "graphics/g_truetype.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_log.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "sensors/t_alarm_timer.h"
#include "ui/t_display.h"
#include "ui/u_dialog.h"

namespace talarm {
// Slots empty, no alarm shown (-1), no reminder timer or tone mailbox yet, not running; vInit
// fills in the timer and mailbox and sets bRunning.
ALARM_TASK_STATE s_state = {{}, 0, -1, nullptr, 0, FALSE};
} // namespace talarm

using talarm::s_state;

namespace {

// The gap in ticks between the end of the first tone and the first reminder, and also the first
// reminder's delay for an alarm that has no initial tone.
constexpr TICKS kReminderAfterFirstTone = 1000;
constexpr PRIORITY kToneMsgPriority = 3;

using ListLock = L_MUTEX_Scope<RES_ALARMLIST>;

bool ValidSlot(S32 slot) { return slot >= 0 && slot < NUMBER_OF_SUPPORTED_ALARMS; }

BOOLEAN HasInitialTone(const ALARM_SET_MESSAGE* m)
{
    // TONE_USE_CUSTOM with no custom burst means no initial tone; GetHighestPriorityAlarm sets
    // exactly that pair once the tone has played.
    return m->InitialToneID != TONE_USE_CUSTOM || m->pInitialCustomTone != nullptr;
}

U32 ReminderLength(const ALARM_SET_MESSAGE* m)
{
    return T_TONE_u32CalculateToneLength(m->ReminderToneID, m->pReminderCustomTone);
}

// A reminder that lasts 0 ms would re-arm its timer for ever: none.
BOOLEAN HasReminder(const ALARM_SET_MESSAGE* m)
{
    if (m->ReminderToneID == TONE_USE_CUSTOM && m->pReminderCustomTone == nullptr)
        return FALSE;
    return ReminderLength(m) > 0;
}

void StopReminder()
{
    if (s_state.pReminderToneTimer != nullptr)
        L_TIMER_Stop(s_state.pReminderToneTimer);
}

void ArmReminder(TICKS t)
{
    if (s_state.pReminderToneTimer != nullptr)
        L_TIMER_Start(s_state.pReminderToneTimer, t, 0, SEMA_TIMER_ALARM);
}

void PlayTone(TONE_SEQUENCE id, const TONE_BURST* pCustom)
{
    // Before vInit finds the tone task's mailbox, tones are skipped.
    if (s_state.ToneMailbox == 0)
        return;
    auto* m = static_cast<MSG_PLAY_TONE*>(H_MEMORY_pvMalloc(sizeof(MSG_PLAY_TONE)));
    memset(m, 0, sizeof *m);
    m->header.Cmd = CMD_ID_PLAY_TONE;
    m->u32Priority = 0;
    m->StandardToneID = id;
    m->pCustomTone = pCustom;
    m->bAlarmTone = TRUE;
    // Once sent, the message belongs to the tone task; if the send fails it is freed here so it
    // does not leak.
    if (L_MBOX_Send(s_state.ToneMailbox, &m->header.msghdr, kToneMsgPriority, 0) != 0)
        H_MEMORY_vFree(m);
}

void WriteHach() { H_DATABASE_bUpdateEverythingU32(FCID_HACH, 0, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES); }

void RegisterLayerAndKeys()
{
    // Layer and keys are registered together when the first alarm is stored, and removed together
    // when the count of alarms reaches zero.
    U_VIEW_bRegisterLayer(talarm::vDrawCurrentAlarm, ALARM_LAYER, USED_BY_ALL, 0, 0, TRUE, nullptr, nullptr, nullptr);
    U_KEYBOARD_bRegisterKeys(M_ALARM, ALARM_KEYS, KEY_DOWN, FALSE, FALSE, CURSOR_8, REGISTER_ALARM);
}

void UnregisterLayerAndKeys()
{
    U_VIEW_bUnRegisterLayer(ALARM_LAYER);
    U_KEYBOARD_bUnregisterKeys(M_ALARM, ALARM_KEYS);
}

// Nothing left to show.
void DisableAlarmHandling()
{
    s_state.s32CurrentAlarmMessageBeingDisplayed = -1;
    s_state.u32ActiveAlarmsInList = 0;
    UnregisterLayerAndKeys();
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
    StopReminder();
}

// With RES_ALARMLIST held: the lowest occupied slot goes on screen; a newly
// shown alarm sounds its first tone, once in its life.
void GetHighestPriorityAlarm()
{
    // Scans up from slot 0 and the first occupied slot wins: with slots 3 and 25 occupied, slot 3
    // is shown.
    S32 slot = 0;
    while (slot < NUMBER_OF_SUPPORTED_ALARMS && s_state.pAlarmSetMessageList[slot] == nullptr)
        slot++;
    if (slot == NUMBER_OF_SUPPORTED_ALARMS) {
        DisableAlarmHandling();
        return;
    }
    // Already shown: returning here keeps the first tone from playing again and leaves the
    // reminder timer running as it was armed.
    if (slot == s_state.s32CurrentAlarmMessageBeingDisplayed)
        return;
    s_state.s32CurrentAlarmMessageBeingDisplayed = slot;
    StopReminder();
    ALARM_SET_MESSAGE* m = s_state.pAlarmSetMessageList[slot];
    if (HasInitialTone(m)) {
        PlayTone(m->InitialToneID, m->pInitialCustomTone);
        if (HasReminder(m)) {
            // The timer's beep repeats back to back from the start.
            TICKS t = slot == TIMER_ALARM
                          ? ReminderLength(m)
                          : T_TONE_u32CalculateToneLength(m->InitialToneID, m->pInitialCustomTone) +
                                kReminderAfterFirstTone;
            // For a slot other than the timer's whose initial tone lasts 600, the reminder is
            // armed at 600 + 1000 = 1600, a gap of kReminderAfterFirstTone after the tone ends.
            ArmReminder(t);
        }
        // Marks the initial tone as played, so if a more serious alarm takes the screen and later
        // clears, this one comes back without its first tone.
        m->InitialToneID = TONE_USE_CUSTOM;
        m->pInitialCustomTone = nullptr;
    } else if (HasReminder(m)) {
        // No initial tone: the first reminder comes kReminderAfterFirstTone after the alarm is
        // shown.
        ArmReminder(kReminderAfterFirstTone);
    }
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

// With RES_ALARMLIST held.
void ClearAlarm(S32 slot)
{
    ALARM_SET_MESSAGE* m = s_state.pAlarmSetMessageList[slot];
    if (m == nullptr)
        return;
    // The slot is emptied before the message is disposed of, so no later lookup reaches the
    // disposed message.
    s_state.pAlarmSetMessageList[slot] = nullptr;
    H_MEMORY_vDumpMail(&m->header.msghdr);
    if (slot == s_state.s32CurrentAlarmMessageBeingDisplayed)
        StopReminder();
    // Guarded so that a count already at 0 does not wrap to the largest U32.
    if (s_state.u32ActiveAlarmsInList > 0)
        s_state.u32ActiveAlarmsInList--;
    if (s_state.u32ActiveAlarmsInList == 0) {
        s_state.s32CurrentAlarmMessageBeingDisplayed = -1;
        UnregisterLayerAndKeys();
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
    } else {
        // Another alarm remains: if the cleared one was shown, the next lowest slot takes the
        // screen with its tones; otherwise the shown slot is unchanged and nothing plays again.
        GetHighestPriorityAlarm();
    }
    WriteHach();
}

void Refuse(ALARM_SET_MESSAGE* m)
{
    // A refusal still runs the sender's cancel callback before the message is disposed of.
    if (m->pFunctionAlarmCancel != nullptr)
        m->pFunctionAlarmCancel();
    H_MEMORY_vDumpMail(&m->header.msghdr);
}

// Both kinds of alarm, once marked: refused, dropped, or stored in its slot
// in place of any alarm there (whose cancel callback runs first).
void StoreAlarm(ALARM_SET_MESSAGE* m)
{
    if (!ValidSlot(m->Priority)) {
        log_me("[%d]%s: alarm for slot %ld refused", __LINE__, __func__, (long)m->Priority);
        Refuse(m);
        return;
    }
    SYSTEM_STATE state = STATE_STARTUP;
    // If the system state cannot be read, the message is dropped without its cancel callback,
    // unlike a refusal.
    if (!H_SYSSTATE_bFetch(&state)) {
        H_MEMORY_vDumpMail(&m->header.msghdr);
        return;
    }
    if (state == STATE_INLINE_TEST) {
        Refuse(m);
        return;
    }
    // From here on the slots change, so the lock is held through the store and the choice of what
    // is shown.
    ListLock lock;
    ALARM_SET_MESSAGE* old = s_state.pAlarmSetMessageList[m->Priority];
    if (old != nullptr) {
        if (old->pFunctionAlarmCancel != nullptr)
            old->pFunctionAlarmCancel();
        // ClearAlarm lowers the count and, when this was the only alarm, unregisters the layer and
        // keys; the count check below registers them again.
        ClearAlarm(m->Priority);
    }
    s_state.pAlarmSetMessageList[m->Priority] = m;
    if (s_state.u32ActiveAlarmsInList == 0)
        RegisterLayerAndKeys();
    s_state.u32ActiveAlarmsInList++;
    // A new alarm in a lower slot than the shown one takes the screen and sounds its first tone;
    // one in a higher slot waits its turn.
    GetHighestPriorityAlarm();
}

// A plain alarm: any key dismisses it, so whatever the sender put in the
// choice fields is dropped.
void vAddAlarm(ALARM_SET_MESSAGE* m)
{
    m->bExtended = FALSE;
    m->pLeftChoice = nullptr;
    m->pRightChoice = nullptr;
    m->pFunctionCbLeftKeyAction = nullptr;
    m->pFunctionCbRightKeyAction = nullptr;
    StoreAlarm(m);
}

// An alarm with two choices, answered by cursor west or east.
void vAddExtAlarm(ALARM_SET_MESSAGE* m)
{
    m->bExtended = TRUE;
    StoreAlarm(m);
}

void HandleClear(ALARM_CLEAR_MESSAGE* m)
{
    // NO_ALARM clears nothing, and any other out-of-range slot is logged and ignored; in every
    // case the clear message is disposed of.
    if (m->Priority != NO_ALARM) {
        if (ValidSlot(m->Priority)) {
            ListLock lock;
            ClearAlarm(m->Priority);
        } else {
            log_me("[%d]%s: clear of slot %ld ignored", __LINE__, __func__, (long)m->Priority);
        }
    }
    H_MEMORY_vDumpMail(&m->header.msghdr);
}

void Click(bool good) { L_SEMA_Signal(good ? SEMA_KEYCLICK_GOOD : SEMA_KEYCLICK_BAD); }

void HandleKey(const MSG_KEY_CHANGE* key)
{
    const S32 shown = s_state.s32CurrentAlarmMessageBeingDisplayed;
    // The timer's set-up screen and warning share the task's keys.
    if (shown == TIMER_ALARM) {
        T_ALARM_bHandleTimerKey(key);
        return;
    }
    if (shown < 0) {
        // With no alarm shown, the timer's setup screen takes the key if it is open; a key it does
        // not take gets a good click, on press only.
        if (!(T_ALARM_bTimerSetupOpen() && T_ALARM_bHandleTimerKey(key)) && key->state == KEY_DOWN)
            Click(true);
        return;
    }
    // Alarms answer key presses only; a release reaching here belongs to
    // the timer screen's cursor registration.
    if (key->state != KEY_DOWN)
        return;
    // On an extended alarm only cursor west or east counts as an answer; any other key gets a bad
    // click and leaves the alarm standing.
    const bool choice = key->key == KEY_CURSOR && (key->cursor == CURSOR_WEST || key->cursor == CURSOR_EAST);
    const ALARM_SET_MESSAGE* m = s_state.pAlarmSetMessageList[shown];
    if (m != nullptr && m->bExtended && !choice) {
        Click(false);
        return;
    }
    Click(true);
    ListLock lock;
    m = s_state.pAlarmSetMessageList[shown];
    if (m == nullptr)
        return;
    ALARM_CALLBACK fn = nullptr;
    // A plain alarm runs its cancel callback for any key; an extended one runs the left action for
    // west and the right action for east.
    if (!m->bExtended)
        fn = m->pFunctionAlarmCancel;
    else if (key->cursor == CURSOR_WEST)
        fn = m->pFunctionCbLeftKeyAction;
    else
        fn = m->pFunctionCbRightKeyAction;
    if (fn != nullptr)
        fn();
    // Cleared only if the slot still holds this message after the callback; otherwise the slot is
    // left as the callback found it.
    if (s_state.pAlarmSetMessageList[shown] == m)
        ClearAlarm(shown);
}

// Every alarm disposed of without callbacks and nothing left on screen, so
// that no draw or later clear reaches a disposed message.
void vHandleShutdown(MsgHeader* pMsg)
{
    {
        ListLock lock;
        for (S32 k = 0; k < NUMBER_OF_SUPPORTED_ALARMS; k++) {
            ALARM_SET_MESSAGE* m = s_state.pAlarmSetMessageList[k];
            s_state.pAlarmSetMessageList[k] = nullptr;
            if (m != nullptr)
                H_MEMORY_vDumpMail(&m->header.msghdr);
        }
        // The layer and keys are unregistered only if an alarm was on screen.
        const bool wasShowing = s_state.s32CurrentAlarmMessageBeingDisplayed >= 0;
        s_state.u32ActiveAlarmsInList = 0;
        s_state.s32CurrentAlarmMessageBeingDisplayed = -1;
        StopReminder();
        if (wasShowing) {
            UnregisterLayerAndKeys();
            L_SEMA_Signal(SEMA_VIEW_UPDATE);
        }
    }
    // Cleared after the slots are emptied, so later set, clear, key and reminder work is turned
    // away by the bRunning checks.
    s_state.bRunning = FALSE;
    H_MEMORY_vDumpMail(pMsg);
}

const FONT_DEF* Regular17()
{
    return U_WSTRING_bIsUnicodeLanguage() ? arialuni_size17_font_def_ptr : myriad_pro_size17_font_def_ptr;
}

} // namespace

void talarm::vDrawCurrentAlarm(BITMAP* pBitmap, WINDOW_SPECIFICATION* pWindow)
{
    (void)pWindow;
    if (pBitmap == nullptr)
        return;
    // Runs in the view task; holding the lock keeps the alarm task from disposing of the message
    // while it is drawn.
    ListLock lock;
    const S32 shown = s_state.s32CurrentAlarmMessageBeingDisplayed;
    if (!ValidSlot(shown))
        return;
    const ALARM_SET_MESSAGE* m = s_state.pAlarmSetMessageList[shown];
    if (m == nullptr || m->pMessageString == nullptr)
        return;
    if (!m->bExtended) {
        U_DIALOG_vDrawDialogAlarm(pBitmap, m->pMessageString);
        return;
    }
    // Extended: both choices are drawn, and the two flags tell the dialog which choices have
    // callbacks.
    U_DIALOG_vDrawDialogWithConfirm(pBitmap, Confirm[nCurrentLanguage()], m->pMessageString, Regular17(),
                                    m->pLeftChoice, m->pRightChoice, JUSTIFICATION_CENTER, JUSTIFICATION_CENTER,
                                    m->pFunctionCbLeftKeyAction != nullptr, m->pFunctionCbRightKeyAction != nullptr,
                                    FALSE, 0);
}

void talarm::vInit(void)
{
    log_me("[%d]%s: LWP ID %ld", __LINE__, "T_ALARM_vMain", (long)syscall(SYS_gettid));
    U_TASK_MAILBOX_vPublish(FCID_TALR, M_ALARM, "Somebody else registered the Alarm Task Maibox", __FILE__,
                            __LINE__);
    WriteHach();
    // Sleeps 1 and retries until the tone task has published its mailbox, so PlayTone has a
    // mailbox to send to.
    while ((s_state.ToneMailbox = U_TASK_MAILBOX_Find(FCID_TTON)) == 0)
        L_CLOCK_Sleep(1);
    T_ALARM_vRegisterTimerMenus();
    // The reminder timer is allocated only once; if allocation fails, an error is logged and the
    // device is reset.
    if (s_state.pReminderToneTimer == nullptr)
        s_state.pReminderToneTimer = L_TIMER_Allocate();
    if (s_state.pReminderToneTimer == nullptr) {
        ERROR_error(__FILE__, __LINE__, "Unable to allocate an Alarm Timer");
        U_RESET_vReset(FALSE, FALSE);
    }
    // Set pending here so that the first wait in T_ALARM_vMain runs a clear-all.
    L_SEMA_SetPending(SEMA_CLEAR_ALARMS);
    T_ALARM_vLoadTimer();
    // Set last; until then, set, clear and key messages are disposed of without being handled.
    s_state.bRunning = TRUE;
}

void T_ALARM_vHandleMessage(MsgHeader* pMsg)
{
    auto* gm = reinterpret_cast<GENERIC_MESSAGE*>(pMsg);
    switch (gm->Cmd) {
    // The set and clear handlers keep or dispose of the message themselves, so these cases return
    // instead of reaching the shared disposal at the end.
    case CMD_ID_SET_ALARM:
        if (s_state.bRunning)
            vAddAlarm(reinterpret_cast<ALARM_SET_MESSAGE*>(pMsg));
        else
            H_MEMORY_vDumpMail(pMsg);
        return;
    case CMD_ID_SET_EXT_ALARM:
        if (s_state.bRunning)
            vAddExtAlarm(reinterpret_cast<ALARM_SET_MESSAGE*>(pMsg));
        else
            H_MEMORY_vDumpMail(pMsg);
        return;
    case CMD_ID_CLEAR_ALARM:
        if (s_state.bRunning)
            HandleClear(reinterpret_cast<ALARM_CLEAR_MESSAGE*>(pMsg));
        else
            H_MEMORY_vDumpMail(pMsg);
        return;
    case CMD_ID_KEY_CHANGE:
        if (s_state.bRunning)
            HandleKey(reinterpret_cast<MSG_KEY_CHANGE*>(pMsg));
        break;
    case CMD_ID_SHUTDOWN:
        vHandleShutdown(pMsg);
        return;
    case CMD_ID_RESET_POS:
        T_ALARM_vSetDefaultSettings();
        break;
    default:
        break;
    }
    H_MEMORY_vDumpMail(pMsg);
}

void T_ALARM_vHandleReminder(void)
{
    if (!s_state.bRunning)
        return;
    ListLock lock;
    const S32 shown = s_state.s32CurrentAlarmMessageBeingDisplayed;
    if (!ValidSlot(shown))
        return;
    const ALARM_SET_MESSAGE* m = s_state.pAlarmSetMessageList[shown];
    if (m == nullptr || !HasReminder(m))
        return;
    // If FCID_CSBM is valid and true, the display leaves standby before the reminder sounds.
    BOOLEAN standby = FALSE;
    BOOLEAN valid = FALSE;
    if (H_DATABASE_bFetchBoolean(FCID_CSBM, &standby, &valid, nullptr) && valid && standby)
        T_DISPLAY_vStandbyMode(FALSE);
    PlayTone(m->ReminderToneID, m->pReminderCustomTone);
    // Re-armed with the reminder's own length, so reminders repeat back to back while the alarm is
    // shown; HasReminder has already ruled out a length of 0.
    ArmReminder(ReminderLength(m));
}

// All slots are emptied before the screen follows, so that no alarm passes
// through the screen with its first tone on the way.
void T_ALARM_vHandleClearAllAlarms(void)
{
    {
        ListLock lock;
        bool removed = false;
        for (ALARM_SET_MESSAGE*& m : s_state.pAlarmSetMessageList) {
            if (m != nullptr) {
                H_MEMORY_vDumpMail(&m->header.msghdr);
                m = nullptr;
                removed = true;
            }
        }
        // Handling is torn down and FCID_HACH is written only if some slot held an alarm.
        if (removed) {
            DisableAlarmHandling();
            WriteHach();
        }
    }
    // Signalled in every case, after the lock is released.
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

void T_ALARM_vSetDefaultSettings(void)
{
    // The timer is reset first, then each alarm setting is written with its default.
    T_ALARM_vResetTimer();
    auto f = [](FOURCHARID id, float v, DATA_TYPE t) {
        H_DATABASE_bUpdateEverythingFloat(id, v, P_NORMAL, t, nullptr, DB_NEVER_EXPIRES);
    };
    f(FCID_SDA1, 0.0f, D_DEPTH);
    f(FCID_SDA2, 0.0f, D_DEPTH);
    f(FCID_SATP, -41.0f, D_TEMPERATURE);
    f(FCID_SWTP, 0.0f, D_TEMPERATURE);
    f(FCID_SAI1, 0.0f, D_PERCENT);
    for (FOURCHARID id : {FCID_SAI2, FCID_SAI4, FCID_SAI5, FCID_SAI6, FCID_SAI7, FCID_SAI8, FCID_SAI9, FCID_SAIA,
                          FCID_SAIC})
        H_DATABASE_bUpdateEverythingU32(id, 0, P_NORMAL, D_UNSIGNED32, nullptr, DB_NEVER_EXPIRES);
}

void T_ALARM_vMain(void)
{
    talarm::vInit();
    const SEMA waits[] = {SEMA_MBOX_ALARM, SEMA_TIMER_ALARM, SEMA_CLEAR_ALARMS, 0};
    for (;;) {
        const SEMA s = L_SEMA_WaitMultiple(waits);
        if (s == SEMA_MBOX_ALARM) {
            while (MsgHeader* m = L_MBOX_Receive(M_ALARM))
                T_ALARM_vHandleMessage(m);
        } else if (s == SEMA_TIMER_ALARM) {
            T_ALARM_vHandleReminder();
        } else if (s == SEMA_CLEAR_ALARMS) {
            T_ALARM_vHandleClearAllAlarms();
        } else {
            // Any other wake is treated as fatal: it is logged and the device is reset.
            ERROR_error(__FILE__, __LINE__, "Invalid event");
            U_RESET_vReset(FALSE, FALSE);
        }
    }
}
