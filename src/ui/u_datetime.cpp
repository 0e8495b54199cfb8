/*
 * Runs the date-and-time editing window, whose shared state is guarded by one mutex that every
 * public function takes. Set-up zeroes the six values, resets the control state, registers a draw
 * layer and two key registrations for M_SYSTIME_EDIT, and signals a redraw. Each key change goes
 * through U_DATETIME_bHandleKeys, which moves a state machine over three rows (time, date, save)
 * and the six fields and steps values with wrap-around. On confirmation it converts the values
 * with mktime and sets the system clock. Closing unregisters the layer and both key sets and
 * signals a redraw, while the draw callback in the view task reads the same state.
 */
#include "ui/u_datetime.h"

#include <stdio.h>
#include <time.h>

#include <mutex>

#include "core/u_lang_texts.h"
#include "core/u_language.h"
#include "core/u_wstring.h"
#include "graphics/g_box.h"
#include "graphics/g_color.h"
#include "graphics/g_string.h"
#include "graphics/g_truetype.h"
#include "kernel/l_clock.h"
#include "kernel/l_log.h"
#include "kernel/l_sema.h"
#include "platform/p_ids.h"
#include "ui/u_menu_draw.h"
#include "ui/u_menu_icons.h"

namespace {

// Every key but the cursor; the cursor key gets its own registration with cursor flags in set-up,
// and CloseMenu removes both.
constexpr U32 kKeysButCursor = 0xFFEF;
// The value fields: wide enough for two digits of the 38-point face, the
// colon centred between them, clear of the selected row's arrow at 380.
constexpr S32 kFieldX = 400;
// The 18 px left between fields (90 − 72) is where the time row's colons are centred.
constexpr S32 kFieldWidth = 72;
constexpr S32 kFieldPitch = 90;

// Key handling runs in the opener's task, drawing in the view task.
std::mutex s_lock;
// Starts on the time row with no question shown and nothing edited; set-up resets it to the same
// values.
DATE_TIME_MENU_CTRL s_DateTimeMenuCtrl{EDIT_TIME, FALSE, FALSE};
// All six start at 0, below the month and day ranges; Step treats a value outside its range as
// lying at an edge, so from 0 a month goes up to 1 or down to 12.
U32 s_u32Hours, s_u32Minutes, s_u32Seconds, s_u32Month, s_u32Day, s_u32Year;
// While FALSE, the key handler returns FALSE without a click and the draw callback draws nothing.
BOOLEAN s_bOpen = FALSE;

// One editable value and its inclusive range.
struct Field {
    U32* value;
    U32 min;
    U32 max;
};

// The row states (time, date, save) map to a null value, which HandleCursor uses to tell moving
// between rows from stepping a value. Year is an offset from 2000, and day runs to 31 whatever the
// month.
Field FieldOf(DATE_TIME_MENU_STATE s)
{
    switch (s) {
    case EDIT_HOURS: return {&s_u32Hours, 0, 23};
    case EDIT_MINUTES: return {&s_u32Minutes, 0, 59};
    case EDIT_SECONDS: return {&s_u32Seconds, 0, 59};
    case EDIT_MONTH: return {&s_u32Month, 1, 12};
    case EDIT_DAY: return {&s_u32Day, 1, 31};
    case EDIT_YEAR: return {&s_u32Year, 0, 38};
    default: return {nullptr, 0, 0};
    }
}

// Callers pass whether the key did something, choosing the good or the bad click.
void Click(BOOLEAN good) { L_SEMA_Signal(good ? SEMA_KEYCLICK_GOOD : SEMA_KEYCLICK_BAD); }

// Both key registrations made in set-up are removed, and the redraw signal lets the view task draw
// without this layer.
void CloseMenu()
{
    s_bOpen = FALSE;
    U_VIEW_bUnRegisterLayer(DATETIME_MENU_LAYER);
    U_KEYBOARD_bUnregisterKeys(M_SYSTIME_EDIT, kKeysButCursor);
    U_KEYBOARD_bUnregisterKeys(M_SYSTIME_EDIT, KEY_CURSOR);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

// Called with the lock held by the key handler. The values become a struct tm as local time: month
// 1..12 becomes tm_mon 0..11, and year offset 24 becomes tm_year 124, which is 2024.
void SaveAndClose()
{
    s_DateTimeMenuCtrl.bConfirm = FALSE;
    s_DateTimeMenuCtrl.bDateTimeChanged = FALSE;
    s_DateTimeMenuCtrl.eMenuState = EDIT_TIME;
    struct tm t{};
    t.tm_sec = (int)s_u32Seconds;
    t.tm_min = (int)s_u32Minutes;
    t.tm_hour = (int)s_u32Hours;
    t.tm_mday = (int)s_u32Day;
    t.tm_mon = (int)s_u32Month - 1;
    t.tm_year = (int)s_u32Year + 100;
    t.tm_isdst = -1; // let the C library decide summer time for that date
    time_t secs = mktime(&t);
    // The clock takes a U32 of seconds, so a failed conversion or a result outside 0..0xFFFFFFFF
    // is logged and not applied; the window closes in both cases.
    if (secs == (time_t)-1 || secs < 0 || secs > (time_t)0xFFFFFFFFu)
        log_me("date and time not set: %u-%u-%u %u:%u:%u out of range", s_u32Year + 2000, s_u32Month, s_u32Day,
               s_u32Hours, s_u32Minutes, s_u32Seconds);
    else
        // The user's own setting goes through even within an hour of the last.
        L_UTILS_nSetSysDateNow((U32)secs);
    CloseMenu();
}

// Cursor up or down inside a field: one step with wrap-around.
void Step(const Field& f, bool up)
{
    // Hours at 23 step up to 0, and hours at 0 step down to 23.
    U32& v = *f.value;
    if (up)
        v = (v >= f.max || v < f.min) ? f.min : v + 1;
    else
        v = (v <= f.min || v > f.max) ? f.max : v - 1;
    // Any step counts as a change, even one that returns a value to where it started.
    s_DateTimeMenuCtrl.bDateTimeChanged = TRUE;
}

// Returns TRUE when the key moved or changed something, which the caller turns into the good
// click. North and south step a field's value, or move between the save, date and time rows; north
// on time and south on save do nothing. East walks time, hours, minutes, seconds, date, month,
// day, year, save. West walks back through a row's fields to its label.
BOOLEAN HandleCursor(CURSOR_POSITION dir)
{
    DATE_TIME_MENU_CTRL& c = s_DateTimeMenuCtrl;
    Field f = FieldOf(c.eMenuState);
    switch (dir) {
    case CURSOR_NORTH:
        if (f.value)
            Step(f, true);
        else if (c.eMenuState == EDIT_SAVE)
            c.eMenuState = EDIT_DATE;
        else if (c.eMenuState == EDIT_DATE)
            c.eMenuState = EDIT_TIME;
        else
            return FALSE;
        return TRUE;
    case CURSOR_SOUTH:
        if (f.value)
            Step(f, false);
        else if (c.eMenuState == EDIT_TIME)
            c.eMenuState = EDIT_DATE;
        else if (c.eMenuState == EDIT_DATE)
            c.eMenuState = EDIT_SAVE;
        else
            return FALSE;
        return TRUE;
    case CURSOR_EAST:
        // While the question shows, East means yes in any state; on the save row it saves, but
        // only if something was edited.
        if (c.bConfirm || c.eMenuState == EDIT_SAVE) {
            if (!c.bDateTimeChanged)
                return FALSE;
            SaveAndClose();
            return TRUE;
        }
        switch (c.eMenuState) {
        case EDIT_TIME: c.eMenuState = EDIT_HOURS; break;
        case EDIT_HOURS: c.eMenuState = EDIT_MINUTES; break;
        case EDIT_MINUTES: c.eMenuState = EDIT_SECONDS; break;
        case EDIT_SECONDS: c.eMenuState = EDIT_DATE; break;
        case EDIT_DATE: c.eMenuState = EDIT_MONTH; break;
        case EDIT_MONTH: c.eMenuState = EDIT_DAY; break;
        case EDIT_DAY: c.eMenuState = EDIT_YEAR; break;
        // Only EDIT_YEAR reaches this default, as EDIT_SAVE is handled above.
        default: c.eMenuState = EDIT_SAVE; break;
        }
        return TRUE;
    case CURSOR_WEST:
        // While the question shows, West means no: the edits are dropped and the window closes
        // without setting the clock.
        if (c.bConfirm) {
            c.bConfirm = FALSE;
            c.bDateTimeChanged = FALSE;
            CloseMenu();
            return TRUE;
        }
        switch (c.eMenuState) {
        case EDIT_HOURS: c.eMenuState = EDIT_TIME; break;
        case EDIT_MINUTES: c.eMenuState = EDIT_HOURS; break;
        case EDIT_SECONDS: c.eMenuState = EDIT_MINUTES; break;
        case EDIT_MONTH: c.eMenuState = EDIT_DATE; break;
        case EDIT_DAY: c.eMenuState = EDIT_MONTH; break;
        case EDIT_YEAR: c.eMenuState = EDIT_DAY; break;
        // On a row label, West does nothing.
        default: return FALSE;
        }
        return TRUE;
    default:
        return FALSE;
    }
}

// A colour of the table: the window is drawn in the menus' colours.
COLOR C(U32 index)
{
    return gCOLOR_pcolColorTable[index];
}

// The wide face is used when the language's font set is FONT_SET_3 or later; big gives the
// 38-point digits, otherwise the 14-point labels.
const FONT_DEF* Font(bool big)
{
    bool uni = g_eFontSet[nCurrentLanguage()] >= FONT_SET_3;
    if (big)
        return uni ? arialuni_size38_font_def_ptr : myriad_pro_bold_size38_font_def_ptr;
    return uni ? arialuni_size14_font_def_ptr : myriad_pro_bold_size14_font_def_ptr;
}

void PutText(BITMAP* pBitmap, S32 x, S32 y, const ARRAY_OF_STRING_PTRS& text, const FONT_DEF* font)
{
    POINT p{x, y};
    G_STRING_vPut(pBitmap, C(35), &p, font, (const BYTE*)text[nCurrentLanguage()]);
}

// Digits and the colon in the current text form (a wide language reads
// every text it draws as wide), centred in the `width` pixels from x.
void PutAscii(BITMAP* pBitmap, S32 x, S32 width, S32 y, const char* ascii)
{
    // 32 bytes hold the converted short strings drawn here, two-digit values or a colon. A text 40
    // px wide in a 72-px field starts at x + 16.
    char text[16 * 2];
    U_WSTRING_vAscii2Unicode(text, ascii, sizeof text, FALSE);
    POINT p{x + (width - (S32)G_TRUETYPE_M_u32GetWidth(text, Font(true))) / 2, y};
    G_STRING_vPut(pBitmap, C(35), &p, Font(true), (const BYTE*)text);
}

} // namespace

// The state is set under the lock before the layer is registered, so the first draw shows an open
// window with every field at 00.
void U_DATETIME_vDateTimeSetup(void)
{
    {
        std::lock_guard<std::mutex> g(s_lock);
        s_u32Hours = s_u32Minutes = s_u32Seconds = s_u32Month = s_u32Day = s_u32Year = 0;
        s_DateTimeMenuCtrl = {EDIT_TIME, FALSE, FALSE};
        s_bOpen = TRUE;
    }
    U_VIEW_bRegisterLayer(U_DATETIME_vDrawDateTimeMenu, DATETIME_MENU_LAYER, USED_BY_ALL, 0, 0, TRUE, nullptr,
                          nullptr, nullptr);
    U_KEYBOARD_bRegisterKeys(M_SYSTIME_EDIT, kKeysButCursor, KEY_DOWN, FALSE, FALSE, NOT_CURSOR_KEY,
                             REGISTER_DIALOG_BOX);
    U_KEYBOARD_bRegisterKeys(M_SYSTIME_EDIT, KEY_CURSOR, KEY_DOWN, TRUE, TRUE, CURSOR_4, REGISTER_DIALOG_BOX);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

// A null message or a closed window returns FALSE with no click. EXIT closes at once when nothing
// was edited, raises the save question when something was, and only clicks bad when the question
// already shows on the save row. Keys other than EXIT and the cursor click bad.
BOOLEAN U_DATETIME_bHandleKeys(MSG_KEY_CHANGE* pMsg)
{
    std::lock_guard<std::mutex> g(s_lock);
    if (!pMsg || !s_bOpen)
        return FALSE;
    DATE_TIME_MENU_CTRL& c = s_DateTimeMenuCtrl;
    if (pMsg->key == KEY_EXIT) {
        if (c.eMenuState == EDIT_SAVE && c.bConfirm) {
            Click(FALSE);
        } else if (c.bDateTimeChanged) {
            c.bConfirm = TRUE;
            Click(TRUE);
        } else {
            CloseMenu();
        }
    } else if (pMsg->key == KEY_CURSOR) {
        Click(HandleCursor(pMsg->cursor));
    } else {
        Click(FALSE);
    }
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
    // Read after handling, so a save or close returns FALSE.
    return s_bOpen;
}

void U_DATETIME_vDrawDateTimeMenu(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER)
{
    std::lock_guard<std::mutex> g(s_lock);
    if (!s_bOpen)
        return;
    const DATE_TIME_MENU_CTRL& c = s_DateTimeMenuCtrl;
    POINT box{288, 105};
    G_BOX_vDrawRoundedFilled(pBitmap, C(237), &box, 384, 269, 8);
    POINT inner{289, 106};
    G_BOX_vDrawRounded(pBitmap, C(236), &inner, 382, 267, 7);
    PutText(pBitmap, 306, 340, Enter_Time_and_Date, Font(false));

    // Rows from the top: time, date, save. The row labels are the window's
    // own short texts: the 76 px up to the row's arrow hold no more.
    static const DATE_TIME_MENU_STATE rowState[3] = {EDIT_TIME, EDIT_DATE, EDIT_SAVE};
    static const ARRAY_OF_STRING_PTRS* rowLabel[3] = {&DT_Time, &DT_Date, &DT_Save};
    static const ARRAY_OF_STRING_PTRS* unitLabel[2][3] = {{&Hours, &Minutes, &Seconds_}, {&Month, &Day, &Year}};
    // Copied under the lock into a table shaped like unitLabel.
    const U32 values[2][3] = {{s_u32Hours, s_u32Minutes, s_u32Seconds}, {s_u32Month, s_u32Day, s_u32Year}};
    for (int row = 0; row < 3; ++row) {
        // y grows upward here: the title at 340 sits above the time row at 265, then the date row
        // at 190 and the save row at 115.
        S32 y = 265 - row * 75;
        if (c.eMenuState == rowState[row]) {
            POINT sel{296, y};
            G_BOX_vDrawRoundedFilled(pBitmap, C(241), &sel, 100, 40, 5);
            U_MENU_vDrawArrowRight(pBitmap, POINT{380, y + 12}, 12, C(35));
        }
        PutText(pBitmap, 304, y + 12, *rowLabel[row], Font(false));
        if (row == 2)
            continue;
        for (int col = 0; col < 3; ++col) {
            S32 x = kFieldX + col * kFieldPitch;
            POINT vb{x, y};
            // This relies on EDIT_HOURS to EDIT_YEAR being consecutive: row 1, column 2 gives 3 +
            // 3 + 2 = 8, which is EDIT_YEAR.
            DATE_TIME_MENU_STATE fieldState = (DATE_TIME_MENU_STATE)(EDIT_HOURS + row * 3 + col);
            if (c.eMenuState == fieldState)
                G_BOX_vDrawRoundedFilled(pBitmap, C(241), &vb, kFieldWidth, 48, 5);
            else
                G_BOX_vDrawRounded(pBitmap, C(236), &vb, kFieldWidth, 48, 5);
            char digits[12];
            // The year shows as its offset, so 24 is drawn rather than 2024, and 5 minutes as 05.
            snprintf(digits, sizeof digits, "%02u", values[row][col]);
            PutAscii(pBitmap, x, kFieldWidth, y + 6, digits);
            if (row == 0 && col < 2)
                PutAscii(pBitmap, x + kFieldWidth, kFieldPitch - kFieldWidth, y + 6, ":");
            PutText(pBitmap, x, y - 18, *unitLabel[row][col], Font(false));
        }
    }
    if (c.bConfirm) {
        // The question box is drawn last so it covers the rows, and is centred for a height of 480
        // at y 171.
        POINT q{250, (480 - 138) / 2};
        G_BOX_vDrawRoundedFilled(pBitmap, C(237), &q, 300, 138, 8);
        G_BOX_vDrawRounded(pBitmap, C(236), &q, 300, 138, 8);
        PutText(pBitmap, 280, q.y + 100, DT_Save_Changes, Font(false));
        U_MENU_ICONS_vInit();
        POINT icon{280, q.y + 49};
        G_ICON_vPut(pBitmap, &confirm_icon, &icon);
        PutText(pBitmap, 280 + (S32)G_ICON_u32GetWidth(&confirm_icon) + 6, q.y + 60, Confirm, Font(false));
        // The No arrow points left and the Yes arrow right, matching West and East in
        // HandleCursor.
        U_MENU_vDrawArrowLeft(pBitmap, POINT{280, q.y + 20}, 12, C(35));
        PutText(pBitmap, 300, q.y + 20, No, Font(false));
        U_MENU_vDrawArrowRight(pBitmap, POINT{440, q.y + 20}, 12, C(35));
        PutText(pBitmap, 460, q.y + 20, Yes, Font(false));
    }
}

// Each read-out returns a copy taken under the lock.
DATE_TIME_MENU_CTRL U_DATETIME_GetCtrl(void)
{
    std::lock_guard<std::mutex> g(s_lock);
    return s_DateTimeMenuCtrl;
}

DATE_TIME_VALUES U_DATETIME_GetValues(void)
{
    std::lock_guard<std::mutex> g(s_lock);
    return {s_u32Hours, s_u32Minutes, s_u32Seconds, s_u32Month, s_u32Day, s_u32Year};
}

BOOLEAN U_DATETIME_bIsOpen(void)
{
    std::lock_guard<std::mutex> g(s_lock);
    return s_bOpen;
}
