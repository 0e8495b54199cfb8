// The remote task's inner functions, shared with its tests.
#pragma once
#include "bluetooth/t_btremote.h"
#include "core/u_language.h"
#include "graphics/g_bitmap.h"
#include "graphics/g_icon.h"
#include "ui/u_dialog.h"
#include "ui/u_view.h"

// Kinds of single-centred menu the task registers itself.
typedef enum {
    MENU_CHOICES_NONE = 0,
    MENU_CHOICES_BOOLEAN = 1,
    MENU_CHOICES_360DEPLOY = 2,
    MENU_CHOICES_CHART_DERIZAVO = 3,
    MENU_CHOICES_360RANGE = 4,
    MENU_CHOICES_CONTRAST = 5,
    MENU_CHOICES_SHARPNESS = 6,
    MENU_CHOICES_CONTOUR = 7,
    MENU_CHOICES_NOISEFILTER = 8,
    MENU_CHOICES_WPT_PROXIMITY_FLAG = 9,
    MENU_CHOICES_SISIDE = 10,
    MENU_CHOICES_DICOLOR = 11,
    MENU_CHOICES_DIFREQ = 12,
    MENU_CHOICES_SIFREQ = 13,
    MENU_CHOICES_CHART_SPEED = 14
} MENU_CHOICES;

// The confirmation box: the stepped setting's title and its current value.
typedef struct tag_CONF_MSG_BOX {
    const ARRAY_OF_STRING_PTRS* pTitle;
    char cStatement[48];
    const ICON* pTitleIcon;
    int nLines;
    LINEOFTEXT lines[1];
} CONF_MSG_BOX;

// One assignable action: a function, or a setting stepped through the
// single-centred menu titled pString under pLocationMenuString.
struct REMOTE_KEY_ACTION {
    BOOLEAN bAction;
    void (*pfn)(void);
    FOURCHARID fcid;
    VISUAL_CONFIRMATION_TYPE eConf;
    const ARRAY_OF_STRING_PTRS* pString;
    const ARRAY_OF_STRING_PTRS* pLocationMenuString;
    U32 u32AddMenuIndex;
};

// Starts one of the four timers (by its semaphore) when not held; the
// confirmation timer restarts when held. Cancelling releases it.
void T_BTREMOTE_vStartTimer(SEMA s);
void T_BTREMOTE_vCancelTimer(SEMA s);
// Reacts to a reported operating mode of the dongle.
void T_BTREMOTE_vHandleBtOpMode(BT_OP_MODE eMode);

// The remote data bar (layer 271), the sync screen and the confirmation box
// (layer 272), drawn by the view task.
void T_BTREMOTE_vDrawRemoteInfoLayer(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow);
void T_BTREMOTE_vRenderSyncMessage(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow);
void T_BTREMOTE_vRenderMessageBox(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow);

// The "Wireless Remote" sub-menus: built (TRUE) or removed (FALSE).
void T_BTREMOTE_vSetupChartCorvellMenu(BOOLEAN bEnable);
void T_BTREMOTE_vSetupChartRudirarasMenu(BOOLEAN bEnable);
void T_BTREMOTE_vSetupOptionsMenu(BOOLEAN bEnable);
// Registers the single-centred menu of a row the menu task has none for.
void T_BTREMOTE_vAddUnhandledMenu(const REMOTE_KEY_ACTION* pAction, BOOLEAN bDisplayMenu, BOOLEAN bLoopValues);
// The "Sync New Remote" action (runs in the menu task).
void T_BTREMOTE_vSyncNewRemote(void);
// MENU with the active view and the assigned row.
void T_BTREMOTE_vKeyMenu(REMOTE_KEY_VIEW view, U32 option);

// The kind of view the keys act on; the confirmation removed.
REMOTE_KEY_VIEW T_BTREMOTE_eActiveView(void);
void T_BTREMOTE_vClearVisualConfirmation(void);

// The key assignments: one setting into the view-by-slot table; the check
// boxes' get and set callbacks (context: the row of the menu map); the
// defaults (TRUE: a factory reset, written over stored values).
void T_BTREMOTE_vSetSelected(FOURCHARID key, U32 value);
BOOLEAN T_BTREMOTE_bIsSelected(U32 u32Context);
BOOLEAN T_BTREMOTE_bSelect(U32 u32Context);
void T_BTREMOTE_vSetDefaults(BOOLEAN bSetFactoryDefaults);

namespace tbtremote {
// Back to the state before start: timers released, nothing heard.
void ResetState(void);
BOOLEAN TimerHeld(SEMA s);
U32 BatteryStatus(void);
U32 ViewKeyDef(int view, int slot);
BOOLEAN DataBarShown(void);
U32 DataBarPage(void);
void SetBattery(U32 level);
BOOLEAN SyncShown(void);
BOOLEAN SyncComplete(void);
BOOLEAN MenusRegistered(void);
BOOLEAN MessageBoxShown(void);
} // namespace tbtremote
