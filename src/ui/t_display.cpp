/*
 * Runs the display task. It starts the screen, publishes its mailbox and database entries, then
 * loops on its mailbox and a retry timer. Key messages drive a power menu with backlight,
 * night-mode and standby rows, which the view task draws through T_DISPLAY_vDrawLayer. The menu's
 * indexes are atomics shared by the two tasks, and a mutex keeps the backlight step after a
 * palette change to one caller at a time. System-state and backlight data from the database switch
 * palettes and intensity, and setup steps that fail at start are retried every 100 ms until both
 * succeed.
 */
#include "ui/t_display.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#include "core/h_backlight.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/h_sysstate.h"
#include "core/u_lang_texts.h"
#include "core/u_language.h"
#include "core/u_task_mailbox.h"
#include "core/u_wstring.h"
#include "graphics/g_color.h"
#include "graphics/g_box.h"
#include "graphics/g_buffers.h"
#include "graphics/g_line.h"
#include "graphics/g_truetype.h"
#include "graphics/h_display.h"
#include "kernel/h_memory.h"
#include "kernel/l_log.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "kernel/l_timer.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "platform/u_palette.h"
#include "ui/u_dialog.h"
#include "ui/u_keyboard.h"
#include "ui/u_menu_draw.h"

namespace {

constexpr U32 kMenuKeys = 0xFF8E; // every key but POWER, CURSOR and the zooms
constexpr U32 kZoomKeys = KEY_ZOOM_IN | KEY_ZOOM_OUT;
constexpr U32 kAllButPower = 0xFFFE;
// Each menu row is 54 pixels high. Beyond 6 rows the menu shows a window of them and adds 24
// pixels of height.
constexpr U32 kRowHeight = 54;
constexpr U32 kMaxVisibleRows = 6;
constexpr U32 kPaletteDay = 1;
constexpr U32 kPaletteNight = 3;
// Marks that FollowPalette has not seen a palette yet, so its first call only records one without
// stepping the backlight.
constexpr U32 kPaletteNotSeen = 100;
// Period of the retry timer that StartRetryTimer starts.
constexpr TICKS kRetryMs = 100;

// Labels and palette values of the night-mode row, matched by index: choice 0 is the day palette,
// choice 1 the night one.
const MENU_TEXT s_paBackgroundColorChoices[] = {&Off, &On};
const U32 s_aBackgroundColorValues[] = {kPaletteDay, kPaletteNight};

// The state last applied; PointOfSale tests it for key-click handling.
SYSTEM_STATE s_eCurrentState = STATE_STARTUP;
// Non-null only while the power-key registration or the state subscription is still being retried.
TIMER_INFO* s_pA2DTimer;
BOOLEAN s_bPowerKeyRegistered;
BOOLEAN s_bStateSubscribed;
// Shared with the view task's draw of the menu.
std::atomic<BOOLEAN> s_bContrastMenuDisplayed{FALSE};
std::atomic<BOOLEAN> s_bBacklightChanged{FALSE};
// Rows in display order; the active, top and bottom indexes all index this list.
const U32 s_aMenuItemList[PwrMnu_Last_Item] = {PwrMnu_Backlight_Adj, PwrMnu_Contrast_Adj, PwrMnu_Standby};
std::atomic<U32> s_u32MenuItemCount{PwrMnu_Last_Item};
std::atomic<U32> s_u32ActiveMenuIndex{0};
std::atomic<U32> s_u32TopMenuIndex{0};
std::atomic<U32> s_u32BottomMenuIndex{PwrMnu_Last_Item - 1};
M_SELECTION_BOX_PARAMETERS s_sBoxParameters;
// The palette FollowPalette saw last.
std::atomic<U32> u32PaletteSaved{kPaletteNotSeen};
// The key handler and the view task's draw both follow the palette.
std::mutex s_paletteMutex;
// Callers blocked on s_paletteMutex: incremented before locking and decremented once the lock is
// held.
std::atomic<U32> s_u32PaletteWaiters{0};
// When set, it runs between FollowPalette's two backlight steps, under its lock.
std::atomic<T_DISPLAY_HOOK> s_pfnPaletteStepHook{nullptr};

// Logs the error with this file and the given line, then resets the unit.
[[noreturn]] void Fatal(int line, const char* text)
{
    ERROR_error(__FILE__, (U32)line, text);
    U_RESET_vReset(FALSE, FALSE);
}

bool PointOfSale()
{
    return s_eCurrentState == STATE_POINT_OF_SALE;
}

void SetClicks(BOOLEAN on)
{
    H_DATABASE_bUpdateValueBoolean(FCID_CKCK, on, P_NORMAL);
}

// A press is answered with the given click. In point of sale the database click flag is set on a
// press and cleared on a release, so a release does nothing else here.
void Answer(const MSG_KEY_CHANGE* key, SEMA click)
{
    if (key->state == KEY_DOWN) {
        if (PointOfSale())
            SetClicks(TRUE);
        L_SEMA_Signal(click);
    } else if (PointOfSale()) {
        SetClicks(FALSE);
    }
}

void Accept(const MSG_KEY_CHANGE* key)
{
    Answer(key, SEMA_KEYCLICK_GOOD);
}

void Refuse(const MSG_KEY_CHANGE* key)
{
    Answer(key, SEMA_KEYCLICK_BAD);
}

// Records the state and sets the palette. Point of sale, inline test and burn-in force full
// backlight and the day palette. Point of sale also loads its own colour table; every other state
// gets the standard one.
void ApplyState(SYSTEM_STATE state)
{
    s_eCurrentState = state;
    switch (state) {
    case STATE_POINT_OF_SALE:
        H_DATABASE_bUpdateValueU32(FCID_SBAK, DISPLAY_BACKLIGHT_MAX, P_NORMAL);
        H_DATABASE_bUpdateValueU32(FCID_SPAL, kPaletteDay, P_NORMAL);
        COLOR_vSetPOSPalette();
        break;
    case STATE_INLINE_TEST:
        H_DATABASE_bUpdateValueU32(FCID_SBAK, DISPLAY_BACKLIGHT_MAX, P_NORMAL);
        H_DATABASE_bUpdateValueU32(FCID_SPAL, kPaletteDay, P_NORMAL);
        COLOR_vSetStandardPalette();
        break;
    case STATE_BURN_IN:
        H_DATABASE_bUpdateValueU32(FCID_SBAK, DISPLAY_BACKLIGHT_MAX, P_NORMAL);
        COLOR_vSetStandardPalette();
        H_DATABASE_bUpdateValueU32(FCID_SPAL, kPaletteDay, P_NORMAL);
        break;
    default:
        COLOR_vSetStandardPalette();
        break;
    }
}

// Starts the timer only once; if none can be allocated, nothing is retried.
void StartRetryTimer()
{
    if (s_pA2DTimer)
        return;
    s_pA2DTimer = L_TIMER_Allocate();
    if (s_pA2DTimer)
        L_TIMER_Start(s_pA2DTimer, kRetryMs, kRetryMs, SEMA_TIMER_DISPLAY1);
}

// Claims POWER presses for this task; the result is kept for T_DISPLAY_vRetry.
BOOLEAN RegisterPowerKey()
{
    s_bPowerKeyRegistered =
        U_KEYBOARD_bRegisterKeys(M_DISPLAY, KEY_POWER, KEY_DOWN, FALSE, FALSE, CURSOR_4, REGISTER_CONTRAST);
    return s_bPowerKeyRegistered;
}

// Once subscribed, the state that already stands is fetched and applied at once.
BOOLEAN SubscribeState()
{
    s_bStateSubscribed = H_DATABASE_bRegisterForDataWithConditions(FCID_CCST, M_DISPLAY, TRUE, FALSE, FALSE);
    if (s_bStateSubscribed) {
        SYSTEM_STATE state;
        if (H_SYSSTATE_bFetch(&state))
            ApplyState(state);
    }
    return s_bStateSubscribed;
}

// Claims every key but POWER in three groups, so the menu and standby receive them all. CloseMenu
// and leaving standby release them together with kAllButPower.
void RegisterMenuKeys()
{
    U_KEYBOARD_bRegisterKeys(M_DISPLAY, kMenuKeys, KEY_CHANGE, FALSE, FALSE, CURSOR_4, REGISTER_CONTRAST);
    U_KEYBOARD_bRegisterKeys(M_DISPLAY, kZoomKeys, KEY_CHANGE, TRUE, FALSE, CURSOR_4, REGISTER_CONTRAST);
    U_KEYBOARD_bRegisterKeys(M_DISPLAY, KEY_CURSOR, KEY_CHANGE, TRUE, FALSE, CURSOR_4, REGISTER_CONTRAST);
}

// Starts at the first row and asks the view task to redraw with the contrast layer.
void OpenMenu()
{
    RegisterMenuKeys();
    U_VIEW_bRegisterLayer(T_DISPLAY_vDrawLayer, CONTRAST_LAYER, USED_BY_ALL, 0, 0, TRUE, nullptr, nullptr, nullptr);
    s_bContrastMenuDisplayed = TRUE;
    s_u32ActiveMenuIndex = 0;
    s_u32TopMenuIndex = 0;
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

// POWER stays registered so a later press can reopen the menu.
void CloseMenu()
{
    U_KEYBOARD_bUnregisterKeys(M_DISPLAY, kAllButPower);
    U_VIEW_bUnRegisterLayer(CONTRAST_LAYER);
    s_bContrastMenuDisplayed = FALSE;
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

// Falls back both when the fetch fails and when the stored value is not valid.
U32 FetchU32(FOURCHARID id, U32 fallback)
{
    U32 v = fallback;
    BOOLEAN valid = FALSE;
    if (!H_DATABASE_bFetchU32(id, &v, &valid, nullptr) || !valid)
        return fallback;
    return v;
}

// Index of the palette among the night-mode choices; the value itself when
// it is neither.
U32 PaletteChoice(U32 palette)
{
    for (U32 i = 0; i < 2; ++i)
        if (s_aBackgroundColorValues[i] == palette)
            return i;
    return palette;
}

U32 VisibleRows()
{
    U32 count = s_u32MenuItemCount;
    return count < kMaxVisibleRows ? count : kMaxVisibleRows;
}

// Up from the first row wraps to the last, scrolling so that the last rows fill the window.
// Otherwise the window scrolls up only when the highlight leaves its top. Example with 8 items:
// index 0 becomes 7 and top becomes 2.
void MoveNorth()
{
    U32 count = s_u32MenuItemCount;
    U32 index = s_u32ActiveMenuIndex;
    if (index == 0) {
        s_u32ActiveMenuIndex = count - 1;
        s_u32TopMenuIndex = count > kMaxVisibleRows ? count - kMaxVisibleRows : 0;
        return;
    }
    s_u32ActiveMenuIndex = index - 1;
    if (index - 1 < s_u32TopMenuIndex)
        s_u32TopMenuIndex = index - 1;
}

// Down from the last row wraps to the first and resets scrolling; a move down from the window's
// last row scrolls it by one.
void MoveSouth()
{
    U32 count = s_u32MenuItemCount;
    U32 index = s_u32ActiveMenuIndex;
    if (index + 1 >= count) {
        s_u32ActiveMenuIndex = 0;
        s_u32TopMenuIndex = 0;
        return;
    }
    if (index == s_u32TopMenuIndex + VisibleRows() - 1)
        s_u32TopMenuIndex = s_u32TopMenuIndex + 1;
    s_u32ActiveMenuIndex = index + 1;
}

// Follows the palette as it now stands: a change seen by the menu moves the
// backlight with it, full by day, level 6 by night. One caller at a time, the
// palette read inside: the steps are relative, so two callers that both saw
// the change would step twice. Returns the palette followed.
U32 FollowPalette()
{
    s_u32PaletteWaiters++;
    std::lock_guard<std::mutex> lock(s_paletteMutex);
    s_u32PaletteWaiters--;
    // The day palette is assumed when none is stored.
    U32 palette = FetchU32(FCID_SPAL, kPaletteDay);
    U32 seen = u32PaletteSaved;
    if (seen != kPaletteNotSeen && seen != palette) {
        H_BACKLIGHT_bChange(-10);
        if (T_DISPLAY_HOOK hook = s_pfnPaletteStepHook.load())
            hook();
        H_BACKLIGHT_bChange(palette == kPaletteDay ? 10 : 6);
        // Marks the backlight as changed so that closing the menu keeps the new level instead of
        // restoring the saved one.
        s_bBacklightChanged = TRUE;
    }
    // The first call after start lands only here and records the palette.
    u32PaletteSaved = palette;
    return palette;
}

// The row the keys act on: the highlighted index as the keys left it, not
// the item the last drawing saw, so a step sent before the redraw that
// follows an up or down acts on the new row.
U32 ActiveItem()
{
    U32 active = s_u32ActiveMenuIndex;
    return s_aMenuItemList[active < PwrMnu_Last_Item ? active : 0];
}

// Steps the highlighted row east (+1) or west (-1) and reports whether anything happened, which
// chooses the click. The backlight moves one step. Night mode moves between its two choices and
// refuses past either end. Standby only goes east.
BOOLEAN StepRow(S32 direction)
{
    switch (ActiveItem()) {
    case PwrMnu_Backlight_Adj:
        s_bBacklightChanged = TRUE;
        return H_BACKLIGHT_bChange(direction);
    case PwrMnu_Contrast_Adj: {
        U32 palette = FetchU32(FCID_SPAL, kPaletteDay);
        U32 choice = PaletteChoice(palette);
        U32 next;
        if (direction > 0) {
            if (choice + 1 >= 2)
                return FALSE;
            next = choice + 1;
        } else {
            if (choice == 0 || choice - 1 >= 2)
                return FALSE;
            next = choice - 1;
        }
        // The backlight follows here too: a menu closed before its next
        // draw would otherwise keep the old palette's level.
        FollowPalette();
        H_DATABASE_bUpdateValueU32(FCID_SPAL, s_aBackgroundColorValues[next], P_NORMAL);
        FollowPalette();
        return TRUE;
    }
    case PwrMnu_Standby:
        if (direction < 0)
            return FALSE;
        T_DISPLAY_vStandbyMode(TRUE);
        return TRUE;
    default:
        return FALSE;
    }
}

// POWER or EXIT first returns the highlight to the first row, and only a press from there closes
// the menu. The backlight saved when the menu opened is then restored unless a step changed it.
// Keys other than the cursor are refused, and cursor releases are ignored.
void HandleMenuKey(const MSG_KEY_CHANGE* key)
{
    if (key->key == KEY_POWER || key->key == KEY_EXIT) {
        Accept(key);
        if (s_u32ActiveMenuIndex != 0) {
            s_u32ActiveMenuIndex = 0;
            s_u32TopMenuIndex = 0;
            return;
        }
        CloseMenu();
        if (!s_bBacklightChanged)
            H_BACKLIGHT_vRestore();
        return;
    }
    if (key->key != KEY_CURSOR) {
        Refuse(key);
        return;
    }
    if (key->state == KEY_UP)
        return;
    BOOLEAN done;
    switch (key->cursor) {
    case CURSOR_NORTH:
        MoveNorth();
        done = TRUE;
        break;
    case CURSOR_SOUTH:
        MoveSouth();
        done = TRUE;
        break;
    case CURSOR_EAST:
        done = StepRow(+1);
        break;
    case CURSOR_WEST:
        done = StepRow(-1);
        break;
    default:
        done = FALSE;
        break;
    }
    if (done) {
        Accept(key);
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
    } else {
        Refuse(key);
    }
}

// A release clears the point-of-sale click flag and goes no further unless it is a cursor or zoom
// key. In standby only POWER is acted on, and it wakes the display. With the menu closed any key
// is accepted and saves the backlight. The menu opens only in point of sale or when FCID_SQCD is
// valid and set.
void HandleKey(const MSG_KEY_CHANGE* key)
{
    if (key->state == KEY_UP) {
        if (PointOfSale())
            SetClicks(FALSE);
        if (!(key->key & (KEY_CURSOR | kZoomKeys)))
            return;
    }
    BOOLEAN standby = FALSE;
    BOOLEAN valid = FALSE;
    if (H_DATABASE_bFetchBoolean(FCID_CSBM, &standby, &valid, nullptr) && valid && standby) {
        if (key->key != KEY_POWER)
            return; // swallowed without a click
        T_DISPLAY_vStandbyMode(FALSE);
        Accept(key);
        return;
    }
    if (!s_bContrastMenuDisplayed) {
        Accept(key);
        H_BACKLIGHT_vSave();
        BOOLEAN configured = FALSE;
        BOOLEAN configuredValid = FALSE;
        H_DATABASE_bFetchBoolean(FCID_SQCD, &configured, &configuredValid, nullptr);
        if (PointOfSale() || (configuredValid && configured))
            OpenMenu();
        // Cleared on every pass here so that each menu session decides on restoring afresh.
        s_bBacklightChanged = FALSE;
        return;
    }
    HandleMenuKey(key);
}

// State changes reapply palettes. A revision value reconfigures the backlight and then sets it
// full. A backlight setting changes the intensity directly.
void HandleNewData(const MESSAGE_NEW_DATA* msg)
{
    if (msg->FourCharId == FCID_CCST) {
        ApplyState((SYSTEM_STATE)msg->dbValue.u32Val);
    } else if (msg->FourCharId == FCID_CREV) {
        H_BACKLIGHT_vProcessRevisionBits(msg->dbValue.u32Val);
        H_BACKLIGHT_vChangeIntensity(DISPLAY_BACKLIGHT_MAX);
    } else if (msg->FourCharId == FCID_SBAK) {
        H_BACKLIGHT_vChangeIntensity(msg->dbValue.u32Val);
    }
}

// Full backlight is set only when the fetched state is point of sale; the menu is closed and the
// day palette restored in every case.
void HandleResetPos()
{
    SYSTEM_STATE state;
    if (H_SYSSTATE_bFetch(&state) && state == STATE_POINT_OF_SALE)
        H_DATABASE_bUpdateValueU32(FCID_SBAK, DISPLAY_BACKLIGHT_MAX, P_NORMAL);
    if (s_bContrastMenuDisplayed)
        CloseMenu();
    H_DATABASE_bUpdateValueU32(FCID_SPAL, kPaletteDay, P_NORMAL);
}

// Drawing helpers of the menu.
const char* Text(const ARRAY_OF_STRING_PTRS& t)
{
    // Picks the current language's entry from a text table.
    return t[nCurrentLanguage()];
}

U32 Width(const char* s, const FONT_DEF* f)
{
    return G_TRUETYPE_M_u32GetWidth(const_cast<char*>(s), f);
}

void Put(BITMAP* b, const char* s, S32 x, S32 y, U32 colour, const FONT_DEF* f)
{
    POINT p = {(PIXEL)x, (PIXEL)y};
    G_TRUETYPE_M_vPut(b, const_cast<char*>(s), &p, gCOLOR_pcolColorTable[colour], f);
}

void Frame(BITMAP* b, U32 colour, S32 x, S32 y, U32 w, U32 h)
{
    POINT p = {(PIXEL)x, (PIXEL)y};
    G_BOX_vDraw(b, gCOLOR_pcolColorTable[colour], &p, w, h);
}

void Fill(BITMAP* b, U32 colour, S32 x, S32 y, U32 w, U32 h)
{
    POINT p = {(PIXEL)x, (PIXEL)y};
    G_BOX_vDrawFilled(b, gCOLOR_pcolColorTable[colour], &p, w, h);
}

void HLine(BITMAP* b, U32 colour, S32 x0, S32 x1, S32 y)
{
    POINT a = {(PIXEL)x0, (PIXEL)y};
    POINT e = {(PIXEL)x1, (PIXEL)y};
    G_LINE_vDraw(b, gCOLOR_pcolColorTable[colour], &a, &e);
}

// Draws a 132 by 24 frame filled in proportion to the level clamped to 0..10. Example: level 5
// fills (128 * 5) / 10 = 64 pixels. In languages that are not wide, the Dim label is placed left
// of the bar.
void ProgressBar(BITMAP* b, S32 x, S32 y, U32 level, bool unicode, const FONT_DEF* f)
{
    constexpr U32 kWidth = 132;
    constexpr U32 kHeight = 24;
    if (!unicode)
        Put(b, Text(Dim), x - (S32)Width(Text(Dim), f) - 6, y + 6, 35, f);
    Frame(b, 35, x, y, kWidth, kHeight);
    U32 filled = (kWidth - 4) * (level > 10 ? 10 : level) / 10;
    if (filled)
        Fill(b, 241, x + 2, y + 2, filled, kHeight - 4);
}

} // namespace

BOOLEAN T_DISPLAY_bMenuOpen(void)
{
    return s_bContrastMenuDisplayed;
}

U32 T_DISPLAY_u32HighlightedRow(void)
{
    return s_u32ActiveMenuIndex;
}

// The hook runs under FollowPalette's lock between its two steps; null disables it.
void T_DISPLAY_vSetPaletteStepHook(T_DISPLAY_HOOK pfn)
{
    s_pfnPaletteStepHook = pfn;
}

// The number of callers blocked in FollowPalette at this moment.
U32 T_DISPLAY_u32PaletteWaiters(void)
{
    return s_u32PaletteWaiters;
}

// Closes any open menu first. Entering standby switches the backlight off and claims every key but
// POWER, so presses reach HandleKey, which swallows them. Leaving standby releases those keys. The
// FCID_CSBM flag that HandleKey checks is written last.
void T_DISPLAY_vStandbyMode(BOOLEAN bOn)
{
    if (s_bContrastMenuDisplayed)
        CloseMenu();
    if (bOn) {
        FetchU32(FCID_SBAK, DISPLAY_BACKLIGHT_DEFAULT);
        H_BACKLIGHT_vEnableDisableBacklight(FALSE);
        // Every key comes here so no other task acts on it.
        RegisterMenuKeys();
    } else {
        H_BACKLIGHT_vEnableDisableBacklight(TRUE);
        U_KEYBOARD_bUnregisterKeys(M_DISPLAY, kAllButPower);
    }
    H_DATABASE_bUpdateValueBoolean(FCID_CSBM, bOn, P_NORMAL);
}

// Runs in the view task while the contrast layer is registered. It dims the whole bitmap and sizes
// the menu to the widest of its texts, with a 266-pixel minimum. The menu is anchored to the
// bottom edge and rows are drawn upward, with the top index in the lowest row.
void T_DISPLAY_vDrawLayer(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER psWindowSpec)
{
    (void)psWindowSpec;
    if (!pBitmap)
        return;
    bool unicode = U_WSTRING_bIsUnicodeLanguage();
    const FONT_DEF* regular = unicode ? arialuni_size17_font_def_ptr : myriad_pro_size17_font_def_ptr;
    const FONT_DEF* bold = unicode ? arialuni_size17_font_def_ptr : myriad_pro_bold_size17_font_def_ptr;

    s_sBoxParameters.FourCharId = FCID_SPAL;
    s_sBoxParameters.pSelectionList = s_paBackgroundColorChoices;
    s_sBoxParameters.pSelectionIcons = nullptr;
    s_sBoxParameters.pSelectionValueArray = s_aBackgroundColorValues;
    s_sBoxParameters.numberSelections = 2;
    // Dim what lies behind the menu.
    POINT origin = {0, 0};
    G_BOX_vDrawFilledAlpha(pBitmap, gCOLOR_pcolColorTable[32], &origin, (U32)pBitmap->pixels_wide,
                           (U32)pBitmap->pixels_high, 128);

    // Rewritten on each draw; the key handler's MoveNorth, MoveSouth and VisibleRows read it.
    s_u32MenuItemCount = PwrMnu_Last_Item;
    U32 rows = VisibleRows();
    U32 top = s_u32TopMenuIndex;
    // The last visible row, derived from the scroll position on each draw and used as the loop's
    // end.
    s_u32BottomMenuIndex = top + rows - 1;
    U32 active = s_u32ActiveMenuIndex;
    bool tabs = s_u32MenuItemCount > kMaxVisibleRows;

    // Numbers drawn here are widened like every text in a wide language.
    char ten[8];
    U_WSTRING_vAscii2Unicode(ten, "10", sizeof ten, FALSE);
    // The value column is as wide as the wider of "10" and each night-mode choice, plus 4.
    U32 valueWidth = Width(ten, regular);
    for (MENU_TEXT choice : s_paBackgroundColorChoices)
        if (Width(Text(*choice), regular) > valueWidth)
            valueWidth = Width(Text(*choice), regular);
    valueWidth += 4;
    U32 titleWidth = Width(Text(Light), regular);
    if (Width(Text(Background), regular) > titleWidth)
        titleWidth = Width(Text(Background), regular);
    titleWidth += 14;
    U32 standbyOrTitle = Width(Text(Standby), regular);
    if (titleWidth > standbyOrTitle)
        standbyOrTitle = titleWidth;
    // If every width is smaller, the menu stays 266 pixels wide.
    U32 menuWidth = 266;
    for (U32 w : {titleWidth, valueWidth + 12, valueWidth + standbyOrTitle})
        if (w > menuWidth)
            menuWidth = w;

    S32 height = pBitmap->pixels_high;
    // Example: a bitmap 480 wide with a 266-pixel menu gives (480 - 16 - 266) / 2 + 7 = 106.
    S32 frameX = (S32)(pBitmap->pixels_wide - 16 - (S32)menuWidth) / 2 + 7; // no data-box column here
    U32 menuHeight = rows * kRowHeight + (tabs ? 24 : 0);
    // The frame ends 2 pixels above the bottom edge. Three rows give 162 pixels, plus 24 only when
    // the rows scroll.
    S32 frameY = height - 2 - (S32)menuHeight;
    Frame(pBitmap, 32, frameX, frameY, menuWidth + 2, menuHeight + 4);
    Fill(pBitmap, 237, frameX + 1, frameY + 1, menuWidth, menuHeight + 2);
    HLine(pBitmap, 236, frameX, frameX + (S32)menuWidth + 1, height - 1);

    // Drawing follows the palette too, so a palette changed elsewhere moves the backlight while
    // the menu is shown.
    U32 palette = FollowPalette();
    U32 level = FetchU32(FCID_SBAK, DISPLAY_BACKLIGHT_DEFAULT);
    S32 x = frameX + 1;
    // The first row's top is 55 pixels above the bottom, and each later row is 54 pixels higher.
    S32 y = height - 55;
    for (U32 row = top; row <= s_u32BottomMenuIndex; ++row, y -= (S32)kRowHeight) {
        bool highlighted = row == active;
        U32 item = s_aMenuItemList[row];
        const char* label = item == PwrMnu_Backlight_Adj   ? Text(Light)
                            : item == PwrMnu_Contrast_Adj ? Text(Night_Mode)
                                                          : Text(Standby);
        Put(pBitmap, label, x + 10, y + 33, 69, regular);
        // Lower rows get a short separator along their top, and the last visible row gets a
        // full-width line.
        if (row != s_u32BottomMenuIndex)
            HLine(pBitmap, 236, x + 10, x + (S32)menuWidth - 11, y + 1);
        else
            HLine(pBitmap, 238, x, x + (S32)menuWidth - 1, y);
        S32 barX = x + ((S32)menuWidth - 132) / 2;
        if (item == PwrMnu_Backlight_Adj) {
            char digits[16], value[32];
            const char* shown = value;
            // Wide languages show the level one higher, so level 0 shows as 1. Other languages
            // show the Dim text for level 0.
            snprintf(digits, sizeof digits, "%u", (unsigned)(unicode ? level + 1 : level));
            U_WSTRING_vAscii2Unicode(value, digits, sizeof value, FALSE);
            if (!unicode && level == 0)
                shown = Text(Dim);
            Put(pBitmap, shown, x + (S32)menuWidth - 10 - (S32)Width(shown, bold), y + 9, 241, bold);
            if (highlighted)
                ProgressBar(pBitmap, barX, y + 5, level, unicode, regular);
        } else if (item == PwrMnu_Contrast_Adj) {
            // A highlighted night-mode row draws a selection box at least 136 wide. Otherwise only
            // a choice below 2 is written at the right edge.
            U32 choice = PaletteChoice(palette);
            if (highlighted) {
                U32 boxWidth = (valueWidth > 132 ? valueWidth : 132) + 4;
                U_MENU_vDrawControlSelectionBox(pBitmap, {(PIXEL)barX, (PIXEL)(y + 5)}, (U8)choice,
                                                &s_sBoxParameters, boxWidth, 24, gCOLOR_pcolColorTable[65]);
            } else if (choice < 2) {
                const char* text = Text(*s_paBackgroundColorChoices[choice]);
                Put(pBitmap, text, x + (S32)menuWidth - 10 - (S32)Width(text, bold), y + 9, 241, bold);
            }
        } else if (highlighted) {
            U_MENU_vDrawControlAction(pBitmap, {(PIXEL)x, (PIXEL)(y + 1)}, 0, menuWidth - 1, kRowHeight);
        }
        // Three nested frames make the highlight border.
        if (highlighted) {
            Frame(pBitmap, 241, x - 1, y, menuWidth, kRowHeight);
            Frame(pBitmap, 241, x, y + 1, menuWidth - 2, kRowHeight - 2);
            Frame(pBitmap, 241, x + 1, y + 2, menuWidth - 4, kRowHeight - 4);
        }
    }
    U_DIALOG_vDrawDialogGenericNotification(pBitmap, Text(Press_and_hold_to_power_unit_Off));
}

// Does nothing unless a retry timer exists. It retries whichever setup still fails, and once both
// hold it removes the press-power layer and frees the timer.
void T_DISPLAY_vRetry(void)
{
    if (!s_pA2DTimer)
        return;
    if (!s_bPowerKeyRegistered)
        RegisterPowerKey();
    if (!s_bStateSubscribed)
        SubscribeState();
    if (s_bPowerKeyRegistered && s_bStateSubscribed) {
        U_VIEW_bUnRegisterLayer(PRESS_POWER_LAYER);
        L_TIMER_Stop(s_pA2DTimer);
        L_TIMER_Release(s_pA2DTimer);
        s_pA2DTimer = nullptr;
    }
}

// State and menu flags are reset before anything is registered. Registration failures start the
// retry timer instead of stopping start-up, while a TRUE result from the frame-buffer entry update
// resets the unit. SEMA_DISPINIT_COMPLETE is signalled last, after the palette and standby entries
// exist.
void T_DISPLAY_vStart(void)
{
    log_me("[%d]%s: LWP ID %ld", __LINE__, "T_DISPLAY_vMain", (long)syscall(SYS_gettid));
    s_eCurrentState = STATE_STARTUP;
    s_bContrastMenuDisplayed = FALSE;
    // Makes the first FollowPalette call only record the palette.
    u32PaletteSaved = kPaletteNotSeen;
    H_DISPLAY_vInitScreen(M_DISPLAY);
    U_TASK_MAILBOX_vPublish(FCID_TDSP, M_DISPLAY, "Somebody else registered the Display Task Maibox", __FILE__,
                            __LINE__);
    if (!RegisterPowerKey())
        StartRetryTimer();
    if (!SubscribeState())
        StartRetryTimer();
    if (H_DATABASE_bUpdateEverythingVoidPointer(FCID_DSFB, nullptr, P_NORMAL, D_POINTER, nullptr, DB_NEVER_EXPIRES))
        Fatal(__LINE__, "Somebody else registered the Screen Frame Buffer Pointer");
    H_DATABASE_bUpdateEverythingU32(FCID_SPAL, kPaletteDay, P_DEFAULT_SETTING, D_UNKNOWN, &Color_Palette,
                                    DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingBoolean(FCID_CSBM, FALSE, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    L_SEMA_Signal(SEMA_DISPINIT_COMPLETE);
}

// Handles one message by its command and ends with H_MEMORY_vDumpMail for every command.
void T_DISPLAY_vHandleMessage(MsgHeader* pMsg)
{
    auto* gm = reinterpret_cast<GENERIC_MESSAGE*>(pMsg);
    switch (gm->Cmd) {
    case CMD_ID_SHUTDOWN:
        H_DISPLAY_vPowerDown();
        break;
    case CMD_ID_NEW_DATA:
        HandleNewData(reinterpret_cast<MESSAGE_NEW_DATA*>(gm));
        break;
    case CMD_ID_RESET_POS:
        HandleResetPos();
        break;
    case CMD_ID_DISPLAY_SCREEN: {
        auto* m = reinterpret_cast<MSG_DISPLAY_SCREEN*>(gm);
        if (m->pBitmap) {
            H_DISPLAY_vDisplayBitmap(m->pBitmap);
            // The bitmap header is freed once the bitmap is shown.
            G_BUFFERS_vFreeFullScreenBitmapHeader(m->pBitmap);
        }
        break;
    }
    case CMD_ID_KEY_CHANGE:
        HandleKey(reinterpret_cast<MSG_KEY_CHANGE*>(gm));
        break;
    case CMD_ID_RUN_SYSTEM:
        U_PALETTE_vRegisterMenuItem();
        break;
    default:
        break;
    }
    H_MEMORY_vDumpMail(pMsg);
}

// Each mailbox signal drains every waiting message. The first timer retries setup, and a wait
// result of zero or less checks whether the task must stop.
void T_DISPLAY_vMain(void)
{
    T_DISPLAY_vStart();
    static const SEMA waitList[] = {SEMA_MBOX_DISPLAY, SEMA_TIMER_DISPLAY1, SEMA_TIMER_DISPLAY2, 0};
    for (;;) {
        SEMA s = L_SEMA_WaitMultiple(waitList);
        if (s == SEMA_MBOX_DISPLAY) {
            while (MsgHeader* m = L_MBOX_Receive(M_DISPLAY))
                T_DISPLAY_vHandleMessage(m);
        } else if (s == SEMA_TIMER_DISPLAY1) {
            T_DISPLAY_vRetry();
        } else if (s <= 0) {
            L_TASK_ExitIfStopped();
        }
    }
}
