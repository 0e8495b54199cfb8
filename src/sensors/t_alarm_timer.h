// The countdown timer of the alarm task: the user sets hours, minutes and
// seconds; when the countdown runs out it raises TIMER_ALARM and shows a
// warning until answered or for 30 s. The menu task runs the menu actions,
// the view task draws, the alarm task handles the keys, and a one-second tick
// calls T_ALARM_vCheckTimer. Every entry point may be called from any task.
#pragma once
#include "kernel/l_seam.h"
#include "ui/u_keyboard.h"
#include "ui/u_view.h"

typedef enum tag_TIMER_ITEM : U8 {
    ITEM_HOURS = 0,
    ITEM_MINUTES = 1,
    ITEM_SECONDS = 2,
    ITEM_SAVE_AND_START = 3,
    ITEM_SAVE_AND_CLOSE = 4,
    ITEM_NUM_OF_ITEMS = 5,
} TIMER_ITEM;

// The longest duration the setup screen can show (23:59:59); a stored
// "STAW" above it is clamped when loaded.
constexpr U32 TIMER_MAX_SECONDS = 23 * 3600 + 59 * 60 + 59;

// Alarm task start: the two main-menu items, then the stored duration.
void T_ALARM_vRegisterTimerMenus(void);
void T_ALARM_vLoadTimer(void);
// Restore defaults: "STAW" 0, countdown and warning off.
void T_ALARM_vResetTimer(void);

// Menu actions (menu task).
void T_ALARM_vInitTimer(void);
void T_ALARM_vStartTimer(void);
void T_ALARM_vClearTimer(void);

// Once a second: "ITAW", run-out and the warning's own time-out.
void T_ALARM_vCheckTimer(void);

// Layer draw functions (view task).
void T_ALARM_vDrawTimer(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow);
void T_ALARM_vDrawTimerWarning(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow);

// What the alarm task routes here: TRUE when the setup screen or the warning
// took the key, FALSE (nothing done) when neither is up.
BOOLEAN T_ALARM_bHandleTimerKey(const MSG_KEY_CHANGE* pKey);
BOOLEAN T_ALARM_bTimerSetupOpen(void);
BOOLEAN T_ALARM_bTimerWarningUp(void);

