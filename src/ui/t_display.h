// The display task: frame buffer set-up, the palette and backlight of the
// system state, and the power-key menu (backlight, night mode, standby).
#pragma once
#include "graphics/g_bitmap.h"
#include "ui/u_view.h"

typedef enum tag_POWER_KEY_MENU_ITEMS : U32 {
    PwrMnu_Backlight_Adj = 0,
    PwrMnu_Contrast_Adj = 1, // night mode
    PwrMnu_Standby = 2,
    PwrMnu_Last_Item = 3,
} POWER_KEY_MENU_ITEMS;

// Sent with CMD_ID_DISPLAY_SCREEN: a full-screen header over a display page.
typedef struct tag_MSG_DISPLAY_SCREEN {
    GENERIC_MESSAGE header;
    BITMAP* pBitmap;
} MSG_DISPLAY_SCREEN;

// Task entry (DISPTASK, mailbox 4 published as "TDSP").
void T_DISPLAY_vMain(void);
// Enters or leaves standby; the alarm task wakes the screen with it too.
void T_DISPLAY_vStandbyMode(BOOLEAN bOn);
// The power-key menu's layer; runs in the view task.
void T_DISPLAY_vDrawLayer(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER psWindowSpec);

// The pieces of the task, in the task's thread (tests drive them).
void T_DISPLAY_vStart(void);
void T_DISPLAY_vHandleMessage(MsgHeader* pMsg);
// The registration retry timer expired.
void T_DISPLAY_vRetry(void);
BOOLEAN T_DISPLAY_bMenuOpen(void);
U32 T_DISPLAY_u32HighlightedRow(void);
typedef void (*T_DISPLAY_HOOK)(void);
// Test hook: runs between the two backlight steps that follow a palette
// change (NULL: nothing).
void T_DISPLAY_vSetPaletteStepHook(T_DISPLAY_HOOK pfn);
// Callers now waiting to follow the palette.
U32 T_DISPLAY_u32PaletteWaiters(void);
