// State of the menu task shared by its modules (task, keys, texts, drawing).
// Read and written under RES_MENU only.
#pragma once
#include <atomic>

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

extern MENU_TAB s_mainMenuTabs[NUM_TAB_PRIORITIES];
extern HOT_MENU s_hotMenus[MENU_NUM_HOT_MENUS];
extern ITEM_LIST s_quickMenu;
extern ITEM_LIST s_savedHotMenuItems;
extern SUB_MENU s_subMenus[MENU_NUM_SUB_MENUS];
extern INFO_MENU_TYPE s_infoMenus[MENU_NUM_INFO_MENUS];
extern FLOATING_MENU_TYPE s_floatingMenus[MENU_NUM_FLOATING_MENUS];
extern SINGLE_CENTERED_MENU_TYPE s_singleCenteredMenus[1];

extern S32 s_lastTabIndex, s_SubMenuIndex, s_InfoMenuIndex;
extern ACTIVE_MENU s_activeMenu;
extern MENU_ITEM* s_activeMenuList[MENU_MAX_ACTIVE_ITEMS];
extern S16 s_numActiveMenuItems;
extern S32 s_activeMenuItemIndex;
extern BOOLEAN s_bMenuItemActive;
extern S32 s_activeTab;
extern U8 s_activeHotMenu;
extern S32 s_activeInfoMenu, s_activeFloatingMenu, s_activeSingleCenteredMenu;
extern S32 s_menuLevel;
extern ACTIVE_MENU s_callingMenu[MENU_MAX_LEVELS];
extern S32 s_activeSubMenu[MENU_MAX_LEVELS];
extern MENU_ITEM* s_subMenuCallingItem[MENU_MAX_LEVELS];
extern MENU_ITEM_RANGE MenuItemRange[MENU_MAX_LEVELS];
// One scroll window serves every list kind.
extern S32 s_TopMenuItem, s_BottomMenuItem;
extern BOOLEAN s_bIceModel;
extern MENU_TEXT s_pActiveItemTitle;
extern U32 s_u32LastMainMenuIndex;
extern BOOLEAN s_bShowMenuList, s_bConfirmActive, s_bMenuHidden, s_bQuickConfigMenuDisplayed;
extern BOOLEAN s_bActivatingMainMenu, s_bLoopSelections, s_repeatActive, s_bLeftRightActionStarted;
extern BOOLEAN s_bReregisterCursorKey, s_bJumpIntoSubMenuReady;
// A language-mode question is open; its answers run in the message-box task.
extern std::atomic<BOOLEAN> bSwitchingLanguage;
extern U32 s_u32LastCursorDown;
extern U64 s_timer;
extern S32 s_s32MainMenuOffset;
extern U32 s_minMenuWidth, s_minSelectorWidth;
extern BOOLEAN s_bBluetoothMobileOn;
extern POINT s_activeItemAnchor;

// The selected item of the open menu, or NULL.
MENU_ITEM* SelectedItem(void);
// Visible rows of the quick menu.
U32 QuickRows(void);
// The text of a language object in the current language (English when
// missing; "" for NULL).
const char* Text(MENU_TEXT t);
// Language mode: the language in use at start, and the check run after
// every change of "SLNG".
void StartLanguageMode(void);
void CheckLanguageMode(U32 u32Language);

} // namespace tmenu
