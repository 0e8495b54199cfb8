// The menu task: owns every menu and item, opens and closes the menu layers,
// takes the keys while a menu is open and writes the edited settings.
#pragma once
#include "kernel/l_seam.h"
#include "ui/u_keyboard.h"
#include "ui/u_menu.h"

typedef enum tag_ACTIVE_MENU : S32 {
    NO_MENU = 0,
    QUICK_SETUP_MENU = 1,
    EXPRESS_MENU = 2,
    MAIN_MENU = 3,
    EXPRESS_SUB_MENU = 4,
    MAIN_SUB_MENU = 5,
    MAIN_SUB_MENU_1 = 6,
    MAIN_SUB_MENU_2 = 7,
    MAIN_SUB_MENU_3 = 8,
    INFO_MENU = 9,
    FLOATING_MENU = 10,
    SINGLE_CENTERED_MENU = 11,
    INFO_SUB_MENU = 12,
    MAIN_GRP_MENU = 13,
} ACTIVE_MENU;

typedef enum tag_STEP_LEVEL : U32 {
    VAR_STEP_1 = 1,
    VAR_STEP_2 = 5,
    VAR_STEP_3 = 10,
} STEP_LEVEL;

constexpr U32 MENU_MAX_SUB_CHOICES = 16;

// One registered item in one place.
typedef struct menu_item {
    MENU_TEXT pMenuTitle;
    DB_DATA_TYPE value; // internal units; the highlighted choice of an open list
    char value_string[MENU_VALUE_STRING_SIZE];
    MENU_CONTROL control;
    CONTROL_PARAMETERS parameters;
    MENU_USER_LEVEL activeLevel;
    MENU_PRIORITY priority;
    struct menu_item* pNextMenu;
    const ICON* pMenuIcon;
    UNIT_TYPE units;
    DB_DATA_TYPE unitsValue; // display units; what the keys step
    DATA_TYPE DataType;
    DATA_FORMAT dataFormat;
    BOOLEAN bActive;
    S16 subMenuSlot[MENU_MAX_SUB_CHOICES]; // sub-menu slot of each choice
} MENU_ITEM;

constexpr U32 MENU_NUM_HOT_MENUS = 80;
constexpr U32 MENU_NUM_SUB_MENUS = 100;
constexpr U32 MENU_NUM_INFO_MENUS = 4;
constexpr U32 MENU_NUM_FLOATING_MENUS = 4;
constexpr U32 MENU_MAX_ACTIVE_ITEMS = 80;
constexpr U32 MENU_ROWS = 7;
constexpr U32 MENU_MAX_LEVELS = 4;

// Task entry (MENUTASK, mailbox 15 published as "TMNU").
void T_MENU_vMain(void);
// The pieces of the task's loop, in the task's thread (tests drive them).
void T_MENU_vStart(void);
void T_MENU_vHandleMessage(MsgHeader* pMsg);
void T_MENU_vExitTimerExpired(void);
// Called when every menu is cleared, so a screen above the menus that holds
// the keys (the waypoint manager) gives them up; installed at start-up.
void T_MENU_vSetClearMenuHook(void (*pfnHook)(void));
// Called when EXIT closes the quick configuration: the start-up task that
// opened it takes its layer, items and keys back; installed at start-up.
void T_MENU_vSetQuickMenuClosedHook(void (*pfnHook)(void));

// What the menus show of the navigation records, and the navigation
// engine's part in closing menus and in GOTO; installed by the navigation
// task at start, every entry may be NULL.
typedef struct tag_T_MENU_NAV_SERVICES {
    // The narrow name of the record a go-to key names; FALSE for none.
    BOOLEAN (*pfnGoToRecordName)(FOURCHARID key, char* pName, U32 u32Size);
    // The narrow name of the stored route being travelled; FALSE for none.
    BOOLEAN (*pfnTravelledRouteName)(char* pName, U32 u32Size);
    void (*pfnClearGoToMenu)(void);
    void (*pfnGoToWaypointInMenu)(void);
    // TRUE while GOTO's menus must not open (a man overboard runs): one
    // asked for before and read only now is dropped.
    BOOLEAN (*pfnGoToRefused)(void);
} T_MENU_NAV_SERVICES;
void T_MENU_vSetNavServices(const T_MENU_NAV_SERVICES* pServices);
const T_MENU_NAV_SERVICES* T_MENU_pNavServices(void);
// "IRT0" to "IRT4", "CLRT", "CLWC" and "ICWP": an action list under one of
// these keys is a go-to item showing the record's name.
BOOLEAN T_MENU_bIsGoToKey(FOURCHARID key);

MENU_ITEM* T_MENU_pMenuItemInitEntry(MSG_ADD_MENU_ITEM* pMessage);
BOOLEAN T_MENU_bInsertItem(MENU_ITEM** pHead, MENU_ITEM** pTail, MENU_ITEM* pNew);
void T_MENU_vUpdateActiveMenuList(void);
void T_MENU_vHandleKeys(MSG_KEY_CHANGE* pMsg);
BOOLEAN T_MENU_bMoveUpMenuList(U8 u8MaxMenuItems);
BOOLEAN T_MENU_bMoveDownMenuList(U8 u8MaxMenuItems);
STEP_LEVEL T_MENU_eGetStepLevel(DB_DATA_TYPE val, DB_DATA_TYPE lowerStep, DB_DATA_TYPE upperStep, U32* increment,
                                BOOLEAN bUp);
BOOLEAN T_MENU_bIncrementValue(DATA_TYPE dataType, DB_DATA_TYPE* value, DB_DATA_TYPE* unitsValue,
                               DATA_FORMAT dataFormat, UNIT_TYPE currentUnits, DB_DATA_TYPE* maxValue,
                               DB_DATA_TYPE* stepValue, U32 u32Count);
BOOLEAN T_MENU_bDecrementValue(DATA_TYPE dataType, DB_DATA_TYPE* value, DB_DATA_TYPE* unitsValue,
                               DATA_FORMAT dataFormat, UNIT_TYPE currentUnits, DB_DATA_TYPE* minValue,
                               DB_DATA_TYPE* maxValue, DB_DATA_TYPE* stepValue, U32 u32Count);
void T_MENU_vUpdateDisplayStrings(MENU_ITEM* currentItem, BOOLEAN bForceUpdate);
// The two answers of the language-mode question (message-box task).
void T_MENU_vCancelLanguageModeChange(void);
void T_MENU_vConfirmLanguageModeChange(void);

// Entry points other tasks call; each takes RES_MENU.
void T_MENU_vRemoveMenus(void);
void T_MENU_vDoRemoveMenus(BOOLEAN bWillPopNewMenu);
void T_MENU_vUpdateActivateMenu(ACTIVE_MENU activeMenu);
void T_MENU_vActivateQuickMenu(void);
void T_MENU_vActivateMainMenu(void);
// Opens the main menu and in it the last registered sub-menu of that name,
// once T_MENU_vSetJumpReady(TRUE) was called; bKeyRegister takes the keys
// as the quick menu does.
void T_MENU_vJumpIntoSubMenu(MENU_TEXT pMenuName, BOOLEAN bKeyRegister);
void T_MENU_vSetJumpReady(BOOLEAN bReady);
// Closes the single-centred menu and gives every menu key back at once.
void T_MENU_vDoRemoveSingleCenteredMenu(void);
// The GOTO handler of the open floating menu (NULL without one).
void* T_MENU_pGetFloatingMenuGoToKeyHandler(void);
// Closes the express menu while it shows only its selected item and that
// item has this title.
void T_MENU_vRemoveHotMenuListIfActive(MENU_TEXT pMenuTitle);
// Registers the cursor again as the selected item needs it (without repeat
// for a left/right action).
void T_MENU_vRegisterCursorKeyleftRightAction(void);
U32 T_MENU_u32GetSelection(MENU_TEXT pMenuTitle, char* pSelection);
MENU_TEXT T_MENU_aGetActiveMenuTitle(void);
U32 T_MENU_u32GetHotMenuView(void);
S32 T_MENU_s32GetMenuIndex(void);
U32 T_MENU_u32GetMinMenuWidth(void);
void T_MENU_vSetSubMenuFocus(MENU_TEXT pMenuName);
ACTIVE_MENU T_MENU_eActiveMenu(void);
// The item of the open menu's list at `index` (NULL outside the list) and
// the list's length and selection, under RES_MENU.
const MENU_ITEM* T_MENU_pActiveItem(S32 index);
S32 T_MENU_s32NumActiveItems(void);
S32 T_MENU_s32ActiveIndex(void);
// FALSE while the main menu's focus is on its tab bar.
BOOLEAN T_MENU_bItemsHaveFocus(void);

// Draw callbacks of the menu layers (view task).
void T_MENU_vDrawMainMenuLayer(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow);
void T_MENU_vDrawHotMenuLayer(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow);
void T_MENU_vDrawQuickMenuLayer(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow);
void T_MENU_vDrawSubMenuLayer(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow);
void T_MENU_vDrawConfirmMenuLayer(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow);
void T_MENU_vDrawMenuActiveItem(BITMAP* pBitmap);
void T_MENU_vDrawMaskBackground(BITMAP* pBitmap);
void T_MENU_vDrawMoreDownTab(BITMAP* pBitmap, POINT* pAnchor, U32 u32Width, BOOLEAN bUp, BOOLEAN bDown);
U32 T_MENU_u32FindMinMenuWidths(S16 numMenuItems);
U32 T_MENU_u32FindNumericEntryBoxWidth(const M_NUMERIC_ENTRY_PARAMETERS* pParams, DATA_FORMAT format);

// Entries filled at start-up (kernel/l_seam.h).
extern const L_SEAM_TABLE T_MENU_NAV_SEAM;
extern const L_SEAM_TABLE T_MENU_CLEAR_MENU_SEAM;
extern const L_SEAM_TABLE T_MENU_QUICK_MENU_CLOSED_SEAM;
