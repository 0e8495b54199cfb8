// Menu registration calls. The menu task is not part of this build yet:
// every call looks up "TMNU" first and, while it is missing, sends nothing
// and returns FALSE (activations and clears do nothing).
#pragma once
#include "core/h_units.h"
#include "graphics/g_icon.h"
#include "ui/u_view.h"

typedef enum tag_MENU_USER_LEVEL : S32 {
    M_BASIC = 1,
    M_ADVANCED = 2,
    M_SUPER_USER = 3,
    M_DIAGNOSTIC = 4,
    M_EXCLUSIVE_BASIC = 5,
} MENU_USER_LEVEL;

// The priorities the user-interface framework registers with so far.
typedef enum tag_MENU_PRIORITY : S32 {
    NO_PRIORITY = -1,
    MENU_SELECT_ACTIVE_SIDE = 0,
    MENU_SET_SPLIT_LOCATION = 16,
    MENU_SIM_MSG_MODE = 188,
    MENU_SCREEN_CAPTURE = 624,
    MENU_NMEA2K_DATA_VIEW = 693,
    MENU_NMEA2K_GAUGE_VIEW = 694,
    MENU_NMEA2K_ONE_ENGINE_VIEW = 695,
    MENU_NMEA2K_TWO_ENGINE_VIEW = 696,
    MENU_NMEA2K_TO_SONAR_VIEW = 697,
    MENU_NMEA2K_TO_CHART_VIEW = 698,
    MENU_NMEA2K_TO_SYSTEM_VIEW = 699,
    MENU_NMEA2K_TO_DATA_VIEW = 700,
} MENU_PRIORITY;

typedef struct tag_MENU_LIMITS {
    UNIT_TYPE Units;
    float fMinimum;
    float fMaximum;
    float fIncrement;
} MENU_LIMITS;

typedef void (*pFun)(void);
typedef const ARRAY_OF_STRING_PTRS* MENU_TEXT;

BOOLEAN U_MENU_bRegisterExpressMenu(LAYER_ID view, SPLIT_WINDOW_TYPE splitType);
BOOLEAN U_MENU_bRegisterMainSelectorMenu(MENU_TEXT pMenuName, MENU_TEXT pTabName, MENU_PRIORITY menuPriority,
                                         FOURCHARID FourCharId, U32 numSelections, const MENU_TEXT* pSelectionList,
                                         const U32* pSelectionValues, MENU_USER_LEVEL userLevel);
BOOLEAN U_MENU_bRegisterHotSelectorMenu(MENU_TEXT pMenuName, const ICON* pMenuIcon, MENU_PRIORITY menuPriority,
                                        FOURCHARID FourCharId, U32 numSelections, const MENU_TEXT* pSelectionList,
                                        const U32* pSelectionValues, MENU_USER_LEVEL userLevel, LAYER_ID view,
                                        SPLIT_WINDOW_TYPE splitType);
BOOLEAN U_MENU_bRegisterHotSliderMenu(MENU_TEXT pMenuName, const ICON* pMenuIcon, MENU_PRIORITY menuPriority,
                                      FOURCHARID FourCharId, const MENU_LIMITS* pLimits, MENU_TEXT pControlTextLeft,
                                      MENU_TEXT pControlTextRight, MENU_TEXT pValueSuffix, MENU_USER_LEVEL userLevel,
                                      LAYER_ID view, SPLIT_WINDOW_TYPE splitType);
BOOLEAN U_MENU_bRegisterHotSubMenuWithNoArrow(MENU_TEXT pMenuName, const ICON* pMenuIcon, MENU_PRIORITY menuPriority,
                                              const MENU_TEXT* pSubMenuChoices, const MENU_TEXT* pSubMenuNames,
                                              const ICON* const* pSubMenuIcons, U32 u32numSubMenus,
                                              MENU_USER_LEVEL userLevel, LAYER_ID view, SPLIT_WINDOW_TYPE splitType);
BOOLEAN U_MENU_bRegisterHotSubMenuActionMenu(MENU_TEXT pMenuName, MENU_TEXT pSubMenuName, const ICON* pMenuIcon,
                                             MENU_PRIORITY menuPriority, pFun p2Function, BOOLEAN bConfirm,
                                             MENU_USER_LEVEL userLevel);
BOOLEAN U_MENU_bUnregisterMainMenuItem(MENU_TEXT pMenuName, MENU_TEXT pTabName);
BOOLEAN U_MENU_bUnregisterSubMenuItem(MENU_TEXT pSubMenuName, MENU_TEXT pSubMenuItemName);
BOOLEAN U_MENU_bUnregisterHotMenuItem(MENU_TEXT pMenuName, LAYER_ID view, SPLIT_WINDOW_TYPE splitType);
void U_MENU_vActivateSpecifiedHotMenu(U32 u32View);
void U_MENU_vClearMenus(void);

// Test seam while the menu task is missing: sees every call above with the
// item's name, its tab, sub-menu or group (else NULL) and its priority.
typedef void (*U_MENU_OBSERVER)(const char* function, MENU_TEXT pMenuName, MENU_TEXT pGroup, S32 priority);
void U_MENU_vSetObserver(U_MENU_OBSERVER fn);
