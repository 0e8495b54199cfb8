// State of the menu task shared by its modules (task, keys, texts, drawing).
// Read and written under RES_MENU only, but for the language-mode flag.
#pragma once
#include <atomic>

#include "kernel/l_timer.h"
#include "ui/t_menu.h"

namespace tmenu {

struct MENU_TAB {
    MENU_TEXT pTabTitle;
    MENU_USER_LEVEL activeLevel;
    const ICON* pTabIcon;
    S16 numMenuItems;
    BOOLEAN bTabActive;
    MENU_ITEM* pFirstItem;
    MENU_ITEM* pLastItem;
};

struct HOT_MENU {
    LAYER_ID view; // USED_BY_NONE: free slot
    SPLIT_WINDOW_TYPE type;
    S16 numMenuItems;
    MENU_ITEM* pFirstItem;
    MENU_ITEM* pLastItem;
    S32 lastUsedMenuItem;
};

struct ITEM_LIST {
    S16 numMenuItems;
    MENU_ITEM* pFirstItem;
    MENU_ITEM* pLastItem;
};

struct SUB_MENU {
    MENU_TEXT pSubMenuName;
    const ICON* pHelperIcon;
    BOOLEAN menuRegistered;
    S16 numMenuItems;
    MENU_ITEM* pFirstItem;
    MENU_ITEM* pLastItem;
    S32 lastUsedMenuItem;
};

struct INFO_MENU_TYPE {
    MENU_TEXT pInfoMenuName;
    char aStrAltName[MENU_ALT_NAME_SIZE];
    BOOLEAN bDisplayAltName;
    S16 numMenuItems;
    MENU_ITEM* pFirstItem;
    MENU_ITEM* pLastItem;
};

struct FLOATING_MENU_TYPE {
    MENU_TEXT pFloatingMenuName;
    char aStrAltName[MENU_ALT_NAME_SIZE];
    BOOLEAN bDisplayAltName;
    pFun GoToKeyHandler;
    pFun ExitKeyHandler;
    S16 numMenuItems;
    MENU_ITEM* pFirstItem;
    MENU_ITEM* pLastItem;
};

struct SINGLE_CENTERED_MENU_TYPE {
    MENU_TEXT pSingleCenteredMenuName;
    S16 numMenuItems;
    MENU_ITEM* pFirstItem;
    MENU_ITEM* pLastItem;
    BOOLEAN bLoopSelection;
};

struct MENU_ITEM_RANGE {
    S32 s32_BottomMenuItem;
    S32 s32_TopMenuItem;
    S32 s32_LastActiveMenuIndex;
};

// Everything the menu task's modules share, in one place so that a test can
// put it back to its start.
struct MENU_TASK_STATE {
    MENU_TAB mainMenuTabs[NUM_TAB_PRIORITIES];
    HOT_MENU hotMenus[MENU_NUM_HOT_MENUS];
    ITEM_LIST quickMenu;
    ITEM_LIST savedHotMenuItems;
    SUB_MENU subMenus[MENU_NUM_SUB_MENUS];
    INFO_MENU_TYPE infoMenus[MENU_NUM_INFO_MENUS];
    FLOATING_MENU_TYPE floatingMenus[MENU_NUM_FLOATING_MENUS];
    SINGLE_CENTERED_MENU_TYPE singleCenteredMenus[1];

    S32 lastTabIndex, SubMenuIndex, InfoMenuIndex;
    ACTIVE_MENU activeMenu;
    MENU_ITEM* activeMenuList[MENU_MAX_ACTIVE_ITEMS];
    S16 numActiveMenuItems;
    S32 activeMenuItemIndex;
    BOOLEAN bMenuItemActive;
    S32 activeTab = SETUP_TAB_PRIORITY;
    U8 activeHotMenu;
    S32 activeInfoMenu, activeFloatingMenu, activeSingleCenteredMenu;
    S32 menuLevel;
    ACTIVE_MENU callingMenu[MENU_MAX_LEVELS];
    S32 activeSubMenu[MENU_MAX_LEVELS];
    MENU_ITEM* subMenuCallingItem[MENU_MAX_LEVELS];
    MENU_ITEM_RANGE MenuItemRange[MENU_MAX_LEVELS];
    // One scroll window serves every list kind.
    S32 TopMenuItem, BottomMenuItem;
    BOOLEAN bIceModel;
    MENU_TEXT pActiveItemTitle;
    U32 u32LastMainMenuIndex;
    BOOLEAN bShowMenuList, bConfirmActive, bMenuHidden, bQuickConfigMenuDisplayed;
    BOOLEAN bActivatingMainMenu, bLoopSelections, repeatActive, bLeftRightActionStarted;
    BOOLEAN bReregisterCursorKey, bJumpIntoSubMenuReady;
    U32 u32LastCursorDown;
    U64 timer;
    S32 s32MainMenuOffset;
    U32 minMenuWidth, minSelectorWidth;
    BOOLEAN bBluetoothMobileOn;
    POINT activeItemAnchor;
    TIMER_INFO* pExitTimer;
    // The keys of RegisterMenuKeys the keyboard task holds for this task: the
    // keyboard stacks registrations, so a key held is not registered again.
    U32 u32KeysHeld;
    // The express menu carries the Views title band (written by its layer).
    BOOLEAN bDrawHotMenuWithTitle;
};
extern MENU_TASK_STATE s_menu;
// A language-mode question is open; its answers run in the message-box task,
// so the flag lives outside the locked state.
extern std::atomic<BOOLEAN> bSwitchingLanguage;
// Frees every item and the exit timer and puts the state back to its start,
// as in a fresh process (tests).
void ResetState(void);

// The selected item of the open menu, or NULL.
MENU_ITEM* SelectedItem(void);
// Visible rows of the quick menu.
U32 QuickRows(void);
// The text of a language object in the current language (English when
// missing; "" for NULL).
const char* Text(MENU_TEXT t);
// The confirmation box's question for an item: its title, or for a choice of
// an action list the sentence the language makes of choice and title.
void ConfirmText(const MENU_ITEM* it, char* pOut, U32 u32Size);
// Language mode: the language in use at start, and the check run after
// every change of "SLNG".
void StartLanguageMode(void);
void CheckLanguageMode(U32 u32Language);

} // namespace tmenu
