// The countdown timer: menu actions, the once-a-second check, the keys of its
// setup screen and warning, and their drawing.
#include "sensors/t_alarm_timer.h"
#include "kernel/l_seam.h"

#include <stdio.h>
#include <string.h>

#include "core/h_database.h"
#include "core/h_databox.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_language.h"
#include "core/u_menu_ids.h"
#include "core/u_task_mailbox.h"
#include "core/u_wstring.h"
#include "graphics/g_box.h"
#include "graphics/g_color.h"
#include "graphics/g_icon.h"
#include "graphics/g_line.h"
#include "graphics/g_string.h"
#include "graphics/g_truetype.h"
#include "kernel/h_memory.h"
#include "kernel/h_tick.h"
#include "kernel/l_sema.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "sensors/t_alarm.h"
#include "sensors/t_alarm_timer_internal.h"
#include "ui/t_menu.h"
#include "ui/u_dialog.h"
#include "ui/u_menu.h"
#include "ui/u_menu_icons.h"

namespace talarmtimer {

namespace {
// Shared by key handling, the menu actions, the periodic check and layer drawing; the public
// functions below that touch it take Lock() first.
TimerState s_state;
} // namespace

std::recursive_mutex& Lock()
{
    // A function-local static, so it is constructed on first use; being recursive, it can be taken
    // again by a thread that already holds it.
    static std::recursive_mutex m;
    return m;
}

TimerState& State() { return s_state; }

void ResetState()
{
    std::lock_guard<std::recursive_mutex> g(Lock());
    // Everything is zeroed, including the highlight and the flags; only the cursor position is set
    // to CURSOR_ILLEGAL instead of 0.
    memset(&s_state, 0, sizeof s_state);
    s_state.cpCursorPosition = CURSOR_ILLEGAL;
}

} // namespace talarmtimer

using namespace talarmtimer;

namespace {

constexpr U32 kKeysButPower = 0x3FE;
constexpr U32 kKeysButPowerAndCursor = 0x3EE;
// RaiseWarning sets the counter to 0 and each check adds one, so an unanswered warning is taken
// down on the 31st T_ALARM_vCheckTimer call.
constexpr U8 kWarningSeconds = 30;

using Guard = std::lock_guard<std::recursive_mutex>;

void Click(bool good) { L_SEMA_Signal(good ? SEMA_KEYCLICK_GOOD : SEMA_KEYCLICK_BAD); }
void Redraw() { L_SEMA_Signal(SEMA_VIEW_UPDATE); }

U32 NowMs() { return H_TICK_u32ReadFreeRunningTimerInMilliSeconds(); }

// FCID_ITAW carries the seconds left, or the set duration when stopped, as S32; FCID_STAW carries
// the saved duration.
void WriteItaw(U32 u32Seconds)
{
    H_DATABASE_bUpdateEverythingS32(FCID_ITAW, (S32)u32Seconds, P_NORMAL, D_TIME, nullptr, DB_NEVER_EXPIRES);
}

void WriteStaw(U32 u32Seconds)
{
    H_DATABASE_bUpdateEverythingU32(FCID_STAW, u32Seconds, P_NORMAL, D_TIME, nullptr, DB_NEVER_EXPIRES);
}

void Split(TimerState& s)
{
    // For example, 3725 s gives 3725 / 3600 = 1 h, 3725 / 60 % 60 = 2 min and 3725 % 60 = 5 s.
    s.u32TimerValueHours = s.u32TimerValue / 3600;
    s.u32TimerValueMinutes = s.u32TimerValue / 60 % 60;
    s.u32TimerValueSeconds = s.u32TimerValue % 60;
}

void Join(TimerState& s)
{
    // The inverse of Split; Step calls it after every change so that u32TimerValue matches the
    // three fields.
    s.u32TimerValue = s.u32TimerValueHours * 3600 + s.u32TimerValueMinutes * 60 + s.u32TimerValueSeconds;
}

const U32* Field(const TimerState& s, TIMER_ITEM item)
{
    switch (item) {
    case ITEM_HOURS:
        return &s.u32TimerValueHours;
    case ITEM_MINUTES:
        return &s.u32TimerValueMinutes;
    case ITEM_SECONDS:
        return &s.u32TimerValueSeconds;
    default:
        return nullptr;
    }
}

U32* Field(TimerState& s, TIMER_ITEM item) { return const_cast<U32*>(Field(static_cast<const TimerState&>(s), item)); }

// Hours run from 0 to 23, minutes and seconds from 0 to 59.
U32 FieldMax(TIMER_ITEM item) { return item == ITEM_HOURS ? 23 : 59; }

// One step of the focused value; FALSE at its end.
bool Step(TimerState& s, bool up)
{
    U32* v = Field(s, s.u8TimerHighlightItem);
    if (v == nullptr)
        return false;
    // Up stops at the field's maximum and down stops at 0, with no wrap: minutes at 59 stepped up
    // return false and change nothing.
    if (up ? *v >= FieldMax(s.u8TimerHighlightItem) : *v == 0)
        return false;
    *v += up ? 1 : (U32)-1;
    Join(s);
    return true;
}

void SendToAlarmTask(GENERIC_MESSAGE* msg)
{
    // If the alarm task has no mailbox or the send fails, the message is freed here; once sent, it
    // belongs to the alarm task.
    MBOX mbox = U_TASK_MAILBOX_Find(FCID_TALR);
    if (mbox == 0 || L_MBOX_Send(mbox, &msg->msghdr, ALARM_MSG_PRIORITY, 0) != 0)
        H_MEMORY_vFree(msg);
}

void PostTimerAlarm()
{
    if (U_TASK_MAILBOX_Find(FCID_TALR) == 0)
        return; // the warning still shows, without the sound
    // A plain alarm in TIMER_ALARM's slot, with the alert tone both first and as reminder, and no
    // text or callbacks, because the timer draws its own warning layer.
    auto* msg = static_cast<ALARM_SET_MESSAGE*>(H_MEMORY_pvMalloc(sizeof(ALARM_SET_MESSAGE)));
    memset(msg, 0, sizeof *msg);
    msg->header.Cmd = CMD_ID_SET_ALARM;
    msg->Priority = TIMER_ALARM;
    msg->InitialToneID = TONE_ALARM_ALERT;
    msg->ReminderToneID = TONE_ALARM_ALERT;
    SendToAlarmTask(&msg->header);
}

void ClearTimerAlarm()
{
    // Empties TIMER_ALARM's slot in the alarm task, which stops its tones.
    auto* msg = static_cast<ALARM_CLEAR_MESSAGE*>(H_MEMORY_pvMalloc(sizeof(ALARM_CLEAR_MESSAGE)));
    memset(msg, 0, sizeof *msg);
    msg->header.Cmd = CMD_ID_CLEAR_ALARM;
    msg->Priority = TIMER_ALARM;
    SendToAlarmTask(&msg->header);
}

void ShowStartItem(bool bStart)
{
    // The Alarms menu holds either Start or Stop under the same id, so the other item is
    // unregistered first.
    if (bStart) {
        U_MENU_bUnregisterMainMenuItem(&Stop_Timer, &Alarms);
        U_MENU_bRegisterMainActionMenu(&Start_Timer, &Alarms, MENU_ALARM_TIMER_START, T_ALARM_vStartTimer, FALSE,
                                       M_BASIC);
    } else {
        U_MENU_bUnregisterMainMenuItem(&Start_Timer, &Alarms);
        U_MENU_bRegisterMainActionMenu(&Stop_Timer, &Alarms, MENU_ALARM_TIMER_START, T_ALARM_vClearTimer, FALSE,
                                       M_BASIC);
    }
}

void RegisterSetupKeys()
{
    // All keys except power and cursor are taken on press only; the cursor is taken on every
    // change, so releases arrive and can end acceleration.
    U_KEYBOARD_bRegisterKeys(M_ALARM, kKeysButPowerAndCursor, KEY_DOWN, FALSE, FALSE, CURSOR_8, REGISTER_ALARM);
    U_KEYBOARD_bRegisterKeys(M_ALARM, KEY_CURSOR, KEY_CHANGE, FALSE, FALSE, CURSOR_8, REGISTER_ALARM);
}

// Start as the menu item does; with a duration of 0 nothing starts. The end
// is written before the running flag, all under the lock, so the check never
// sees a countdown running with a stale start or end.
bool StartCountdown(TimerState& s)
{
    if (s.u32TimerValue == 0) {
        Click(false);
        return false;
    }
    Click(true);
    s.u32StartTimer = NowMs();
    // For example, a start at 5000 ms with 90 s set ends at 5000 + 90 * 1000 = 95000 ms; the sum
    // may wrap, and RunOut handles that.
    s.u32ExceedTimer = s.u32StartTimer + s.u32TimerValue * 1000;
    ShowStartItem(false);
    s.bTimerLaunched = TRUE;
    return true;
}

// The warning taken down, with or without the countdown. The setup screen, if
// open under it, gets its keys back: the warning's release took them.
void TakeDownWarning(TimerState& s)
{
    U_VIEW_bUnRegisterLayer(ALARM_TIMER_WARNING_LAYER);
    U_KEYBOARD_bUnregisterKeys(M_ALARM, kKeysButPower);
    // Only a standing warning has a timer alarm in the alarm task to clear.
    if (s.bTimerToConfirm)
        ClearTimerAlarm();
    s.bTimerToConfirm = FALSE;
    if (s.bTimerDisplayed)
        RegisterSetupKeys();
    Redraw();
}

void ClearCountdown(TimerState& s, bool bClick)
{
    if (bClick)
        Click(true);
    // The time-left value goes back to the set duration.
    WriteItaw(s.u32TimerValue);
    ShowStartItem(true);
    s.bTimerLaunched = FALSE;
    TakeDownWarning(s);
}

void CloseScreen(TimerState& s)
{
    // Leaving the screen also drops the exit question and any held cursor.
    s.bTimerDisplayed = FALSE;
    s.bExitWarning = FALSE;
    s.bCursorPressed = FALSE;
    s.cpCursorPosition = CURSOR_ILLEGAL;
    U_VIEW_bUnRegisterLayer(ALARM_TIMER_LAYER);
    U_KEYBOARD_bUnregisterKeys(M_ALARM, kKeysButPower);
    Redraw();
}

void SaveAndClose(TimerState& s)
{
    CloseScreen(s);
    // Both the time-left value and the saved duration take the value that was kept.
    WriteItaw(s.u32TimerValue);
    WriteStaw(s.u32TimerValue);
    Click(true);
}

bool RunOut(const TimerState& s, U32 now)
{
    // Normal case: the countdown has run out when now passes the end, or when the clock has
    // wrapped below the start; with start 1000 and end 11000, both 12000 and 500 count as run out.
    // Wrapped end: a start of 4294963200 with 10 s gives an end of 5904, and only a now between
    // 5904 and the start counts as run out.
    if (s.u32ExceedTimer > s.u32StartTimer)
        return now > s.u32ExceedTimer || now < s.u32StartTimer;
    // The end lies beyond the wrap of the millisecond clock.
    return now > s.u32ExceedTimer && now < s.u32StartTimer;
}

void RaiseWarning(TimerState& s)
{
    // The countdown stops, the warning counter starts again at 0, and the warning layer takes
    // every key except power.
    s.bTimerLaunched = FALSE;
    s.u8ConfirmTimer = 0;
    U_VIEW_bRegisterLayer(T_ALARM_vDrawTimerWarning, ALARM_TIMER_WARNING_LAYER, USED_BY_ALL, 0, 0, TRUE, nullptr,
                          nullptr, nullptr);
    U_KEYBOARD_bRegisterKeys(M_ALARM, kKeysButPower, KEY_DOWN, FALSE, FALSE, CURSOR_8, REGISTER_ALARM);
    s.bTimerToConfirm = TRUE;
    // The alarm task then sounds the timer alarm; while that slot is shown, HandleKey sends keys
    // to T_ALARM_bHandleTimerKey.
    PostTimerAlarm();
    Redraw();
}

bool IsCursor(const MSG_KEY_CHANGE* k, CURSOR_POSITION c) { return k->key == KEY_CURSOR && k->cursor == c; }

void WarningKey(TimerState& s, const MSG_KEY_CHANGE* k)
{
    // Exit is swallowed without a click, so the warning must be answered or left to time out in
    // the check.
    if (k->key == KEY_EXIT)
        return;
    if (IsCursor(k, CURSOR_EAST)) { // "Repeat"
        // Repeat: the warning comes down and the same duration starts again from now.
        TakeDownWarning(s);
        StartCountdown(s);
        return;
    }
    if (IsCursor(k, CURSOR_WEST)) { // "Clear"
        ClearCountdown(s, true);
        return;
    }
    Click(false);
}

void QuestionKey(TimerState& s, const MSG_KEY_CHANGE* k)
{
    if (IsCursor(k, CURSOR_EAST)) { // "Yes"
        SaveAndClose(s);
    } else if (IsCursor(k, CURSOR_WEST)) { // "No"
        // No: the value kept when the screen opened is restored to all four fields.
        s.u32TimerValue = s.u32TimerValueOld;
        Split(s);
        CloseScreen(s);
        Click(true);
    } else {
        Click(false);
    }
}

void SetupEast(TimerState& s)
{
    switch (s.u8TimerHighlightItem) {
    case ITEM_SAVE_AND_START:
        // A duration of 0 cannot start, so the screen stays open and a bad click sounds.
        if (s.u32TimerValue == 0) {
            Click(false);
            return;
        }
        // The screen is closed first, then the countdown starts and the duration is saved to
        // FCID_STAW.
        CloseScreen(s);
        StartCountdown(s);
        WriteStaw(s.u32TimerValue);
        return;
    case ITEM_SAVE_AND_CLOSE:
        SaveAndClose(s);
        return;
    default:
        // On a value row, east steps the value up, with a good click only if the value changed.
        Click(Step(s, true));
        return;
    }
}

void SetupKey(TimerState& s, const MSG_KEY_CHANGE* k)
{
    if (k->key == KEY_EXIT) {
        Click(true);
        // Exit closes the screen at once when nothing changed; otherwise the save question is
        // shown and QuestionKey answers it.
        if (s.u32TimerValue == s.u32TimerValueOld)
            CloseScreen(s);
        else
            s.bExitWarning = TRUE;
    } else if (IsCursor(k, CURSOR_NORTH)) {
        // North and south move the highlight between hours and save-and-close, stopping with a bad
        // click at either end.
        const bool ok = s.u8TimerHighlightItem > ITEM_HOURS;
        if (ok)
            s.u8TimerHighlightItem = (TIMER_ITEM)(s.u8TimerHighlightItem - 1);
        Click(ok);
    } else if (IsCursor(k, CURSOR_SOUTH)) {
        const bool ok = s.u8TimerHighlightItem < ITEM_SAVE_AND_CLOSE;
        if (ok)
            s.u8TimerHighlightItem = (TIMER_ITEM)(s.u8TimerHighlightItem + 1);
        Click(ok);
    } else if (IsCursor(k, CURSOR_EAST)) {
        SetupEast(s);
    } else if (IsCursor(k, CURSOR_WEST)) {
        Click(Step(s, false));
    } else {
        Click(false);
    }
}

// While east or west is held on a value row: nothing at the first three
// redraws, then steps / 5 + 1 steps per redraw, clamped at the ends.
void Accelerate(TimerState& s)
{
    const bool held = s.bCursorPressed &&
                      (s.cpCursorPosition == CURSOR_EAST || s.cpCursorPosition == CURSOR_WEST) &&
                      s.u8TimerHighlightItem <= ITEM_SECONDS;
    if (!held) {
        s.u8Steps = 0;
        return;
    }
    if (s.u8Steps < 255) // held for ever: keep the fastest rate, never start over
        s.u8Steps++;
    if (s.u8Steps < 4)
        return;
    // For example, the 4th redraw gives 4 / 5 + 1 = 1 step, the 10th gives 3, and at 255 each
    // redraw gives 52; the clamps in Step stop the value at 0 or its maximum.
    for (U32 n = s.u8Steps / 5 + 1; n > 0; n--)
        Step(s, s.cpCursorPosition == CURSOR_EAST);
}

// ---- drawing ----

COLOR C(U32 i) { return gCOLOR_pcolColorTable[i]; }

const char* Text(const ARRAY_OF_STRING_PTRS* t)
{
    // Falls back to the first language's text when the current language has none.
    const char* s = (*t)[nCurrentLanguage()];
    return s != nullptr ? s : (*t)[0];
}

const FONT_DEF* Regular17()
{
    return U_WSTRING_bIsUnicodeLanguage() ? arialuni_size17_font_def_ptr : myriad_pro_size17_font_def_ptr;
}
const FONT_DEF* Bold17()
{
    return U_WSTRING_bIsUnicodeLanguage() ? arialuni_size17_font_def_ptr : myriad_pro_bold_size17_font_def_ptr;
}

S32 Width(const char* s, const FONT_DEF* f) { return (S32)G_TRUETYPE_M_u32GetWidth(const_cast<char*>(s), f); }

void Put(BITMAP* b, const char* s, S32 x, S32 y, COLOR c, const FONT_DEF* f)
{
    POINT p = {(PIXEL)x, (PIXEL)y};
    G_TRUETYPE_M_vPut(b, const_cast<char*>(s), &p, c, f);
}

void Icon(BITMAP* b, const ICON* i, S32 x, S32 y)
{
    POINT p = {(PIXEL)x, (PIXEL)y};
    G_ICON_vPut(b, i, &p);
}

void Box(BITMAP* b, U32 color, S32 x, S32 y, S32 w, S32 h, bool filled)
{
    POINT p = {(PIXEL)x, (PIXEL)y};
    if (filled)
        G_BOX_vDrawFilled(b, C(color), &p, (U32)w, (U32)h);
    else
        G_BOX_vDraw(b, C(color), &p, (U32)w, (U32)h);
}

void HLine(BITMAP* b, U32 color, S32 x0, S32 x1, S32 y)
{
    POINT a = {(PIXEL)x0, (PIXEL)y}, e = {(PIXEL)x1, (PIXEL)y};
    G_LINE_vDraw(b, C(color), &a, &e);
}

constexpr S32 kBoxW = 410, kBoxH = 310, kBoxY = 170, kRowH = 54;

S32 BoxX()
{
    const S32 x = (S32)T_INFO_u32XOrigin();
    // Centred between the info origin and 390: with origin 0 the box starts at 195, and with
    // origin 100 it starts at 100 + 290 / 2 = 245.
    return x + (390 - x) / 2;
}

// Row i's lower edge: "hr" at 386 down to "Save" at 170.
S32 RowBottom(U32 i) { return kBoxY + kRowH * (S32)(ITEM_NUM_OF_ITEMS - 1 - i); }

void DrawFrame(BITMAP* b, S32 x0)
{
    Box(b, 32, x0, kBoxY, kBoxW, kBoxH, false);
    Box(b, 237, x0 + 1, kBoxY + 1, kBoxW - 2, kBoxH - 2, true);
    Box(b, 238, x0 + 1, 440, kBoxW - 2, 38, true);
    HLine(b, 239, x0 + 1, x0 + kBoxW - 2, 477);
    HLine(b, 236, x0 + 1, x0 + kBoxW - 2, 440);
    HLine(b, 32, x0 + 1, x0 + kBoxW - 2, 439);
    Put(b, Text(&Timer_Setup), x0 + 11, 452, C(35), Bold17());
}

void DrawValue(BITMAP* b, const TimerState& s, S32 x0, U32 row)
{
    // Only rows up to ITEM_SECONDS reach here, so the field is never null.
    const U32 v = *Field(s, (TIMER_ITEM)row);
    char txt[32];
    snprintf(txt, sizeof txt, "%d", (int)v);
    // The narrow text is converted to wide before it is measured and drawn.
    U_WSTRING_vReplaceNarrowWithWide(txt, sizeof txt);
    const S32 line = RowBottom(row);
    const S32 w = Width(txt, Bold17());
    // An unfocused value is right-aligned in its row; the focused one is centred, with arrows
    // shown only where a step in that direction is possible.
    if (row != s.u8TimerHighlightItem) {
        Put(b, txt, x0 + 399 - w, line + 8, C(241), Bold17());
        return;
    }
    const S32 tx = x0 + (kBoxW - w) / 2;
    Put(b, txt, tx, line + 10, C(35), Bold17());
    if (v < FieldMax((TIMER_ITEM)row))
        Icon(b, &Cvl_Tavro_Selection_Arrow_Right, tx + w + 5, line + 3);
    if (v > 0)
        Icon(b, &Cvl_Tavro_Selection_Arrow_Left,
             tx - 5 - (S32)G_ICON_u32GetWidth(&Cvl_Tavro_Selection_Arrow_Left), line + 3);
}

void DrawRows(BITMAP* b, const TimerState& s, S32 x0)
{
    static const ARRAY_OF_STRING_PTRS* const kLabels[ITEM_NUM_OF_ITEMS] = {&Timer_Hours, &Timer_Minutes,
                                                                           &Timer_Seconds, &Timer_Start, &Save};
    const FONT_DEF* f = Regular17();
    const S32 fh = (S32)G_STRING_u32GetHeight(f);
    for (U32 i = 0; i < ITEM_NUM_OF_ITEMS; i++) {
        const S32 bottom = RowBottom(i), upper = bottom + kRowH;
        // Each label is placed the font's height below the upper edge of its row.
        Put(b, Text(kLabels[i]), x0 + 11, upper + 1 - fh, C(35), f);
        // A divider goes below every row except the last.
        if (i + 1 < ITEM_NUM_OF_ITEMS) {
            const S32 from = i == ITEM_SAVE_AND_START ? x0 + 10 : x0 + 11;
            HLine(b, 236, from, from + 387, bottom);
        }
        if (i <= ITEM_SECONDS)
            DrawValue(b, s, x0, i);
    }
    // Three nested outlines, each offset by one, make a 3-pixel frame around the focused row.
    const S32 fb = RowBottom(s.u8TimerHighlightItem);
    Box(b, 241, x0 + 1, fb, 408, 54, false);
    Box(b, 241, x0 + 2, fb + 1, 406, 52, false);
    Box(b, 241, x0 + 3, fb + 2, 404, 50, false);
    // The action arrow marks the start and save rows.
    if (s.u8TimerHighlightItem >= ITEM_SAVE_AND_START)
        Icon(b, &Cvl_Tavro_Action_Arrow, x0 + 408 - (S32)G_ICON_u32GetWidth(&Cvl_Tavro_Action_Arrow), fb + 4);
}

void DrawQuestion(BITMAP* b, const ARRAY_OF_STRING_PTRS* text, const ARRAY_OF_STRING_PTRS* left,
                  const ARRAY_OF_STRING_PTRS* right)
{
    U_DIALOG_vDrawDialogWithConfirm(b, Text(&Confirm), Text(text), Regular17(), Text(left), Text(right),
                                    JUSTIFICATION_CENTER, JUSTIFICATION_CENTER, TRUE, TRUE, FALSE, 0);
}

} // namespace


void T_ALARM_vRegisterTimerMenus(void)
{
    // Setup and Start are registered at start; ShowStartItem later swaps Start and Stop.
    U_MENU_bRegisterMainActionMenu(&Timer_Setup, &Alarms, MENU_ALARM_TIMER_SETUP, T_ALARM_vInitTimer, FALSE, M_BASIC);
    U_MENU_bRegisterMainActionMenu(&Start_Timer, &Alarms, MENU_ALARM_TIMER_START, T_ALARM_vStartTimer, FALSE,
                                   M_BASIC);
}

void T_ALARM_vLoadTimer(void)
{
    Guard g(Lock());
    TimerState& s = State();
    U32 v = 0;
    // Anyone can write the setting: beyond 23:59:59 the hours would not fit
    // the screen and the end time would overflow.
    if (H_DATABASE_bFetchValidU32(FCID_STAW, &v))
        s.u32TimerValue = v > TIMER_MAX_SECONDS ? TIMER_MAX_SECONDS : v;
    else
        s.u32TimerValue = 0;
    // Hours, minutes and seconds are derived from the clamped value.
    Split(s);
}

void T_ALARM_vResetTimer(void)
{
    Guard g(Lock());
    TimerState& s = State();
    // The saved duration becomes 0 while the time-left value still shows the old duration; after
    // that, all values and times are zeroed.
    WriteStaw(0);
    WriteItaw(s.u32TimerValue);
    ShowStartItem(true);
    s.bTimerLaunched = FALSE;
    // Any warning comes down, and its timer alarm is cleared, before the values are zeroed.
    TakeDownWarning(s);
    s.u32TimerValue = s.u32TimerValueHours = s.u32TimerValueMinutes = s.u32TimerValueSeconds = 0;
    s.u32TimerValueOld = s.u32StartTimer = s.u32ExceedTimer = 0;
}

void T_ALARM_vInitTimer(void)
{
    // The menus are closed outside the lock, then the screen opens on the hours row and keeps the
    // current value for a later No.
    U_MENU_vClearMenus();
    Guard g(Lock());
    TimerState& s = State();
    s.u8TimerHighlightItem = ITEM_HOURS;
    s.bTimerDisplayed = TRUE;
    s.bExitWarning = FALSE;
    s.u32TimerValueOld = s.u32TimerValue;
    U_VIEW_bRegisterLayer(T_ALARM_vDrawTimer, ALARM_TIMER_LAYER, USED_BY_ALL, 0, 0, TRUE, nullptr, nullptr, nullptr);
    Click(true);
    RegisterSetupKeys();
    Redraw();
}

void T_ALARM_vStartTimer(void)
{
    Guard g(Lock());
    StartCountdown(State());
}

void T_ALARM_vClearTimer(void)
{
    Guard g(Lock());
    ClearCountdown(State(), true);
}

void T_ALARM_vCheckTimer(void)
{
    Guard g(Lock());
    TimerState& s = State();
    // While the countdown runs, each check either raises the warning or writes the whole seconds
    // left: 95000 - 30500 = 64500 ms gives 64.
    if (s.bTimerLaunched) {
        const U32 now = NowMs();
        if (RunOut(s, now))
            RaiseWarning(s);
        else
            WriteItaw((s.u32ExceedTimer - now) / 1000);
    } else if (s.bTimerToConfirm) {
        if (s.u8ConfirmTimer < kWarningSeconds) {
            s.u8ConfirmTimer++;
        } else {
            ClearCountdown(s, false);
            s.u8ConfirmTimer = 0;
        }
    }
}

BOOLEAN T_ALARM_bHandleTimerKey(const MSG_KEY_CHANGE* pKey)
{
    Guard g(Lock());
    TimerState& s = State();
    // Returns FALSE only when neither the warning nor the setup screen stands, so the caller
    // clicks instead.
    if (pKey == nullptr || (!s.bTimerToConfirm && !s.bTimerDisplayed))
        return FALSE;
    if (pKey->key == KEY_CURSOR && pKey->state == KEY_UP) {
        // No redraw need come between a release and the next press: each
        // press starts slow again.
        s.bCursorPressed = FALSE;
        s.cpCursorPosition = CURSOR_ILLEGAL;
        s.u8Steps = 0;
        return TRUE;
    }
    // Any other state that is not a press is taken without effect.
    if (pKey->state != KEY_DOWN)
        return TRUE;
    // The warning takes priority over the setup screen, and the exit question over the setup keys.
    if (s.bTimerToConfirm) {
        WarningKey(s, pKey);
    } else if (s.bExitWarning) {
        QuestionKey(s, pKey);
    } else {
        if (pKey->key == KEY_CURSOR) {
            // Only what the setup screen takes may speed up its values.
            const CURSOR_POSITION c = pKey->cursor;
            s.bCursorPressed = TRUE;
            s.cpCursorPosition = (c == CURSOR_NORTH || c == CURSOR_EAST || c == CURSOR_SOUTH || c == CURSOR_WEST)
                                     ? c
                                     : CURSOR_ILLEGAL;
        }
        SetupKey(s, pKey);
    }
    // Every handled press redraws, and each redraw also drives Accelerate.
    Redraw();
    return TRUE;
}

BOOLEAN T_ALARM_bTimerSetupOpen(void)
{
    Guard g(Lock());
    return State().bTimerDisplayed;
}

BOOLEAN T_ALARM_bTimerWarningUp(void)
{
    Guard g(Lock());
    return State().bTimerToConfirm;
}

void T_ALARM_vDrawTimer(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER)
{
    Guard g(Lock());
    TimerState& s = State();
    if (!s.bTimerDisplayed)
        return;
    // Acceleration advances once per redraw, so the speed of a held key follows the redraw rate.
    Accelerate(s);
    T_MENU_vDrawMaskBackground(pBitmap);
    U_MENU_ICONS_vInit();
    const S32 x0 = BoxX();
    DrawFrame(pBitmap, x0);
    DrawRows(pBitmap, s, x0);
    if (s.bExitWarning)
        DrawQuestion(pBitmap, &Save_Changes, &No, &Yes);
}

void T_ALARM_vDrawTimerWarning(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER)
{
    {
        // The lock is released before the dialog is drawn, because the dialog reads no timer
        // state.
        Guard g(Lock());
        if (!State().bTimerToConfirm)
            return;
    }
    DrawQuestion(pBitmap, &Timer_Alarm, &Clear, &Timer_Repeat);
}
