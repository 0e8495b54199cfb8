// Menu registration: the client calls through which tasks describe menu
// items, tabs and menus to the menu task. Every call sends one message to
// the mailbox published as "TMNU" and returns FALSE, sending nothing, while
// that key is missing. The caller keeps ownership of everything a
// descriptor points to; those objects must live for the whole run.
#pragma once
#include <string.h>

#include "core/h_database.h"
#include "core/u_menu_ids.h"
#include "core/h_units.h"
#include "graphics/g_bitmap.h"
#include "graphics/g_icon.h"
#include "ui/u_view.h"

// Every name, label and suffix in the descriptors and messages below has this pointer type, so a
// message carries the pointer, not the characters.
typedef const ARRAY_OF_STRING_PTRS* MENU_TEXT;
// Callbacks of this type get no argument, so an action that must know which item fired needs its
// own function or its own state; among the function types here, only the check callbacks receive a
// context value.
typedef void (*pFun)(void);

// The value of control says which member of CONTROL_PARAMETERS the descriptor's parameters hold.
// The numbers are written out and travel as an S32 inside messages, so a new kind needs a value
// not yet used; two kinds sharing one number could not be told apart by the receiver.
typedef enum tag_MENU_CONTROL : S32 {
    M_SLIDER = 0,
    M_PROGRESS_BAR = 1,
    M_SELECTION_BOX = 2,
    M_SELECTION_BUTTONS = 3,
    M_NUMERIC_ENTRY = 4,
    M_ALPHA_NUMERIC_ENTRY = 5,
    M_ACTION = 6,
    M_SUB_MENU = 7,
    M_ACTION_LIST = 8,
    M_ACTION_LIST_SHRUNKEN = 9,
    M_CHECK_LIST = 10,
    M_CHECK_BOX = 11,
    M_ACTION_HOT = 12,
    M_SUB_MENU_HOT = 13,
    M_SLIDER_VARIABLE_STEP = 14,
    M_SLIDER_IMMEDIATE = 15,
    M_ACTION_EXT = 16,
    M_LEFT_RIGHT_ACTION = 17,
    M_COMBO_BOX = 18,
} MENU_CONTROL;

// No enumerator is 0, so a zero-filled level field names no user level.
typedef enum tag_MENU_USER_LEVEL : S32 {
    M_BASIC = 1,
    M_ADVANCED = 2,
    M_SUPER_USER = 3,
    M_DIAGNOSTIC = 4,
    M_EXCLUSIVE_BASIC = 5,
} MENU_USER_LEVEL;

// One priority per built-in tab, numbered 0 to 13 without gaps.
typedef enum tag_TAB_PRIORITY : S32 {
    ALARM_TAB_PRIORITY = 0,
    SONAR_TAB_PRIORITY = 1,
    SIDEVIEW_TAB_PRIORITY = 2,
    SONAR_3D_TAB_PRIORITY = 3,
    NAV_TAB_PRIORITY = 4,
    CHART_TAB_PRIORITY = 5,
    CVL_CARTOGRAPHY_TAB_PRIORITY = 6,
    DERIZAVO_TAB_PRIORITY = 7,
    SETUP_TAB_PRIORITY = 8,
    SELECT_VIEWS_TAB_PRIORITY = 9,
    ACCESSORY_TAB_PRIORITY = 10,
    NETWORK_TAB_PRIORITY = 11,
    DATA_TAB_PRIORITY = 12,
    FOURTEENTH_TAB_PRIORITY = 13,
    // A count, not a tab: it equals the last priority plus one, so it can size an array indexed by
    // priority. A new priority goes before it and raises it by one.
    NUM_TAB_PRIORITIES = 14,
} TAB_PRIORITY;

// One row of limits, in the display unit `Units`; a table ends with a row
// whose Units is 0.
typedef struct tag_MENU_LIMITS {
    UNIT_TYPE Units;
    // fMinimum and fMaximum bound the value in this row's unit.
    float fMinimum;
    float fMaximum;
    // The step between allowed values; for example, a row with minimum 0, maximum 10 and increment
    // 0.5 allows 21 values: 0, 0.5, 1, and so on up to 10.
    float fIncrement;
} MENU_LIMITS;

// Thresholds of the variable step, one row per row of the limits table.
typedef struct tag_MENU_STEP_LEVELS {
    UNIT_TYPE Units;
    // The two thresholds for this row's unit; they come before any acceleration the slider
    // parameters record in accelStep1 and accelStep2.
    float fStep1;
    float fStep2;
} MENU_STEP_LEVELS;

// The getter and the setter have the same signature, so the compiler accepts them in either order;
// check which argument is which in the check-list and check-box registrations. Both receive the
// U32 context stored beside them, so one pair of functions can serve several items told apart by
// that number.
typedef BOOLEAN (*GET_CHECK_FUNC)(U32 context);
typedef BOOLEAN (*SET_CHECK_FUNC)(U32 context);

// Fields marked "task" are left zero by the caller and kept by the menu task.
typedef struct tag_M_SLIDER_PARAMETERS {
    FOURCHARID FourCharId;
    DB_DATA_TYPE minValue, maxValue, stepValue; // task
    DB_DATA_TYPE accelStep1, accelStep2;        // task
    MENU_TEXT valueStrSuffix;
    MENU_TEXT pCtrlTextLeft;
    MENU_TEXT pCtrlTextRight;
    // Fixed 24-byte buffers hold at most 23 characters plus the terminating zero.
    // U_MENU_vPrecisionFormat promises only to fit within MENU_VALUE_STRING_SIZE (80) bytes, so
    // text for these fields should go through U_MENU_vPrecisionFormatN with a size of 24, which
    // cuts it to fit.
    char maxString[24], minString[24]; // task
    const MENU_LIMITS* pLimits;
    // Among the calls declared here, only the VarStep registrations take a levels table; its rows
    // line up with the rows of pLimits.
    const MENU_STEP_LEVELS* pLevels;
    // If this is used as the precision of U_MENU_vPrecisionFormat, 0, 1 and 2 give that many
    // decimals, and any larger value gives three.
    U8 u8precision; // task
    // The WithIcon slider registrations are the slider calls declared here that take a
    // pSelectorIcon argument.
    const ICON* pSelectorIcon;
} M_SLIDER_PARAMETERS;

// The progress bar carries the slider's bounds, texts, limits and precision. It has no
// acceleration steps, levels table or selector icon, and none of its fields is marked for the
// task.
typedef struct tag_M_PROGRESS_BAR_PARAMETERS {
    FOURCHARID FourCharId;
    DB_DATA_TYPE minValue, maxValue, stepValue;
    MENU_TEXT valueStrSuffix;
    MENU_TEXT pCtrlTextLeft;
    MENU_TEXT pCtrlTextRight;
    char maxString[24], minString[24];
    const MENU_LIMITS* pLimits;
    U8 u8precision;
} M_PROGRESS_BAR_PARAMETERS;

typedef struct tag_M_NUMERIC_ENTRY_PARAMETERS {
    FOURCHARID FourCharId;
    // Maximum comes before minimum here, the reverse of the slider and progress-bar order. The
    // first value after FourCharId in a positional initializer is therefore the maximum, and
    // copying bounds from those structures by position would swap them.
    DB_DATA_TYPE maxValue, minValue, stepValue; // maximum first
    MENU_TEXT valueStrSuffix;
    MENU_TEXT pCtrlTextLeft;
    MENU_TEXT pCtrlTextRight;
    char maxString[24], minString[24];
    const MENU_LIMITS* pLimits;
    U8 u8precision;
} M_NUMERIC_ENTRY_PARAMETERS;

typedef struct tag_M_SELECTION_BOX_PARAMETERS {
    FOURCHARID FourCharId;
    const MENU_TEXT* pSelectionList;     // NULL for an icon selector
    const ICON* const* pSelectionIcons;  // NULL for a text selector
    // The values run parallel to whichever of the text or icon lists is set: position i shows
    // entry i and stands for value i, so every list in use needs numberSelections entries.
    const U32* pSelectionValueArray;
    // CurSelection is a U8, so it holds positions 0 to 255, while numberSelections is a U32.
    U8 CurSelection; // task
    U32 numberSelections;
} M_SELECTION_BOX_PARAMETERS;

typedef struct tag_M_SELECTION_BUTTONS_PARAMETERS {
    FOURCHARID FourCharId;
    // pButtonText lists numberButtons texts, one per button.
    const MENU_TEXT* pButtonText;
    U32 numberButtons;
} M_SELECTION_BUTTONS_PARAMETERS;

typedef struct tag_M_ALPHA_NUMERIC_ENTRY_PARAMETERS {
    U32 maxStringLength;
} M_ALPHA_NUMERIC_ENTRY_PARAMETERS;

typedef struct tag_M_ACTION_PARAMETERS {
    pFun pt2Function;
    BOOLEAN confirm;
    const ICON* pSelectorIcon;
} M_ACTION_PARAMETERS;

// U_MENU_bRegisterFloatingMenuActionExtItem is the one call declared here that takes
// bDispIconAlways, bDispIconOnly and a second, active icon. These three fields are what set this
// apart from the plain action.
typedef struct tag_M_ACTION_EXT_PARAMETERS {
    pFun pt2Function;
    BOOLEAN confirm;
    BOOLEAN bDispIconAlways;
    BOOLEAN bDispIconOnly;
    const ICON* pMenuActiveIcon;
} M_ACTION_EXT_PARAMETERS;

typedef struct tag_M_SUB_MENU_PARAMETERS {
    // pSubMenuChoices, pSubMenuNames and pSubMenuIcons are parallel lists of numberChoices
    // entries, matching the u32numSubMenus count that the sub-menu registrations take.
    const MENU_TEXT* pSubMenuChoices;
    const MENU_TEXT* pSubMenuNames;
    const ICON* const* pSubMenuIcons;
    U32 numberChoices;
    // Among the sub-menu registrations, U_MENU_bRegisterMainSubMenuWithAction is the only one
    // declared here that takes a function.
    pFun pt2Function;
    BOOLEAN bIsActive;    // task
    S32 lastUsedMenuItem; // task
    S32 subMenuID;        // task
} M_SUB_MENU_PARAMETERS;

typedef struct tag_M_ACTION_LIST_PARAMETERS {
    // pActionListChoices and pt2Function are parallel: choice i shows text i and runs function i.
    // Both need numberChoices entries, as does bConfirm when it is not NULL.
    const MENU_TEXT* pActionListChoices;
    U32 numberChoices;
    const pFun* pt2Function;
    const ICON* pSelectorIcon;
    BOOLEAN bIsActive;    // task
    S32 lastUsedMenuItem; // task
    // FourCharId sits after the task fields here, while in the other structures that have one it
    // comes first, so positional initializers for this type must follow this order.
    FOURCHARID FourCharId;
    const BOOLEAN* bConfirm; // NULL: no choice asks for confirmation
} M_ACTION_LIST_PARAMETERS;

typedef struct tag_M_CHECK_LIST_PARAMETERS {
    // The check-box registration takes exactly these three values too, and the union has no
    // separate check-box member.
    U32 context;
    GET_CHECK_FUNC getCheck;
    SET_CHECK_FUNC setCheck;
} M_CHECK_LIST_PARAMETERS;

// One side of a left/right pair. U_MENU_bRegisterSubMenuLeftRightActionMenu takes a text, a press
// function and a release function for each side, but no value for bContinuousAction.
typedef struct tag_CONTINUOUS_ACTION {
    MENU_TEXT pText;
    BOOLEAN bContinuousAction;
    pFun fnSelected;
    pFun fnRelease;
} CONTINUOUS_ACTION;

typedef struct tag_M_LEFT_RIGHT_ACTION_PARAMETERS {
    CONTINUOUS_ACTION left;
    CONTINUOUS_ACTION right;
} M_LEFT_RIGHT_ACTION_PARAMETERS;

// One cell of the five-zone combo box; its active icon shows while the
// cell's key is held.
typedef struct tag_COMBO_BOX_ACTION {
    const ICON* pIcon;
    const ICON* pActiveIcon;
    MENU_TEXT pText;
    pFun fnSelected;
    pFun fnRelease;
    BOOLEAN bContinuousAction;
} COMBO_BOX_ACTION;

// The combo box: four cells round a centre of title, icon or value. Drawn
// only; no registration makes one.
typedef struct tag_M_COMBO_BOX_PARAMETERS {
    MENU_TEXT pTitle;
    COMBO_BOX_ACTION left, right, top, lower;
    // The centre is a complete slider parameter set, task fields included, so a combo box is
    // larger than a slider's parameters; the union has no combo-box member to hold it.
    M_SLIDER_PARAMETERS center;
    const ICON* pIcon;
    BOOLEAN bDisplayNumeric;
    UNIT_TYPE eUnitType;
} M_COMBO_BOX_PARAMETERS;

typedef union tag_CONTROL_PARAMETERS {
    // Zero-fills the whole union, which is as large as its largest member, so every task field,
    // count and pointer starts as zero or NULL whichever control is used. It zeroes only the
    // union: a local MENU_DESCRIPTOR declared without an initializer still has indeterminate name,
    // priority, level and control. Writing one member afterwards leaves the bytes of the others as
    // they were. A constructor in a union and enums with an underlying type make this header C++
    // only.
    tag_CONTROL_PARAMETERS() { memset((void*)this, 0, sizeof(*this)); }
    M_SLIDER_PARAMETERS slider;
    M_PROGRESS_BAR_PARAMETERS progressBar;
    M_NUMERIC_ENTRY_PARAMETERS numericEntry;
    M_SELECTION_BOX_PARAMETERS selectionBox;
    M_SELECTION_BUTTONS_PARAMETERS selectionButtons;
    M_ALPHA_NUMERIC_ENTRY_PARAMETERS alphaNumericEntry;
    M_ACTION_PARAMETERS action;
    M_ACTION_EXT_PARAMETERS actionExt;
    M_SUB_MENU_PARAMETERS subMenu;
    M_ACTION_LIST_PARAMETERS actionList;
    M_CHECK_LIST_PARAMETERS checkList;
    M_LEFT_RIGHT_ACTION_PARAMETERS leftRightAction;
} CONTROL_PARAMETERS;

// The descriptor is a by-value member of MSG_ADD_MENU_ITEM, while the texts, icons, tables and
// functions it points to stay the caller's.
typedef struct tag_MENU_DESCRIPTOR {
    MENU_TEXT pMenuName;
    MENU_PRIORITY menuPriority;
    MENU_USER_LEVEL menuUserLevel;
    MENU_CONTROL control;
    CONTROL_PARAMETERS parameters;
} MENU_DESCRIPTOR;

// The size of the two alternative-name buffers. U_MENU_vCopyAltName writes up to 38 bytes and then
// two zero bytes, and 38 + 2 = 40 fills such a buffer exactly.
constexpr U32 MENU_ALT_NAME_SIZE = 40;

// Its fields match the arguments of U_MENU_bRegisterTab one for one: name, priority, icon and user
// level.
typedef struct tag_MSG_ADD_MENU_TAB {
    GENERIC_MESSAGE header;
    MENU_TEXT pTabName;
    TAB_PRIORITY priority;
    const ICON* pTabIcon;
    MENU_USER_LEVEL menuUserLevel;
} MSG_ADD_MENU_TAB;

// CMD_ID_REGISTER_MENU_ITEM; CMD_ID_REGISTER_FLOATING_MENU_ITEM with the
// floating menu's name in pTabName.
typedef struct tag_MSG_ADD_MENU_ITEM {
    GENERIC_MESSAGE header;
    // One message type covers every place an item can go: the tab name for main items, the view
    // and split type for express items, the sub-menu or info-menu name for those menus, and, for
    // floating items, the floating menu's name in pTabName. Each registration call takes arguments
    // only for its own place.
    MENU_TEXT pTabName;
    LAYER_ID view;
    SPLIT_WINDOW_TYPE splitType;
    MENU_TEXT pSubMenuName;
    MENU_TEXT pInfoMenuName;
    const ICON* pMenuIcon;
    MENU_DESCRIPTOR descriptor;
} MSG_ADD_MENU_ITEM;

typedef struct tag_MSG_ADD_SUB_MENU {
    GENERIC_MESSAGE header;
    // The fields follow the arguments of U_MENU_bRegisterSubMenu: name, priority, icon and user
    // level.
    MENU_TEXT pSubMenuName;
    TAB_PRIORITY priority;
    const ICON* pMenuIcon;
    MENU_USER_LEVEL menuUserLevel;
} MSG_ADD_SUB_MENU;

typedef struct tag_MSG_ADD_HOT_MENU {
    GENERIC_MESSAGE header;
    // view and type are the two arguments of U_MENU_bRegisterExpressMenu.
    LAYER_ID view;
    SPLIT_WINDOW_TYPE type;
} MSG_ADD_HOT_MENU;

typedef struct tag_MSG_ADD_INFO_MENU {
    GENERIC_MESSAGE header;
    // The only payload is the title passed to U_MENU_bRegisterInfoMenu.
    MENU_TEXT pInfoMenuName;
} MSG_ADD_INFO_MENU;

typedef struct tag_MSG_ADD_FLOATING_MENU {
    GENERIC_MESSAGE header;
    MENU_TEXT pFloatingMenuName;
    // These handlers take the fnCbOnGoTo and fnCbOnExit arguments of U_MENU_bRegisterFloatingMenu.
    pFun GoToKeyHandler;
    pFun ExitKeyHandler;
    BOOLEAN bDisplayAltName;
    // Unlike the MENU_TEXT fields, the alternative name is held as bytes in the message, at most
    // MENU_ALT_NAME_SIZE of them, which is the size U_MENU_vCopyAltName fills.
    char aStrAltName[MENU_ALT_NAME_SIZE];
} MSG_ADD_FLOATING_MENU;

typedef struct tag_MSG_REMOVE_FLOATING_MENU {
    GENERIC_MESSAGE header;
    // Names the whole floating menu; single items of it are removed through MSG_REMOVE_MENU
    // instead.
    MENU_TEXT pFloatingMenuName;
} MSG_REMOVE_FLOATING_MENU;

typedef struct tag_MSG_ACTIVATE_FLOATING_MENU {
    GENERIC_MESSAGE header;
    MENU_TEXT pFloatingMenuName;
} MSG_ACTIVATE_FLOATING_MENU;

typedef struct tag_MSG_REMOVE_SINGLE_CENTERED_MENU {
    GENERIC_MESSAGE header;
    MENU_TEXT pSingleCenteredMenuName;
} MSG_REMOVE_SINGLE_CENTERED_MENU;

// The fields of MSG_ADD_MENU_ITEM, then the single-centred menu's flags.
typedef struct tag_MSG_ADD_SINGLE_CENTERED_MENU_ITEM : MSG_ADD_MENU_ITEM {
    // These two flags take the bDisplayMenu and bLoopValues arguments of the single-centred
    // registrations. Inheriting keeps GENERIC_MESSAGE first, so this message still begins with its
    // header.
    BOOLEAN bDisplayMenu;
    BOOLEAN bLoopSelection;
} MSG_ADD_SINGLE_CENTERED_MENU_ITEM;

typedef struct tag_MSG_ACTIVATE_SINGLE_CENTERED_MENU {
    GENERIC_MESSAGE header;
    MENU_TEXT pSingleCenteredMenuName;
    // The view, both flags and pMenuLocation take the arguments of
    // U_MENU_vActivateSingleCenteredMenu in the same order.
    LAYER_ID eCurrentView;
    BOOLEAN bDisplayMenu;
    BOOLEAN bLoopSelection;
    MENU_TEXT pMenuLocation; // NULL: the express menu of eCurrentView
} MSG_ACTIVATE_SINGLE_CENTERED_MENU;

typedef struct tag_MSG_REMOVE_TAB {
    GENERIC_MESSAGE header;
    MENU_TEXT pTabName;
} MSG_REMOVE_TAB;

// CMD_ID_UNREGISTER_MENU_ITEM; CMD_ID_UNREGISTER_FLOATING_MENU_ITEM with the
// floating menu's name in pTabName.
typedef struct tag_MSG_REMOVE_MENU {
    GENERIC_MESSAGE header;
    // pMenuName names the item, and the other fields repeat the location fields of
    // MSG_ADD_MENU_ITEM. Each unregister call takes arguments for one location, such as view and
    // split type for U_MENU_bUnregisterHotMenuItem.
    MENU_TEXT pMenuName;
    MENU_TEXT pTabName;
    MENU_TEXT pInfoMenuName;
    LAYER_ID view;
    SPLIT_WINDOW_TYPE splitType;
    MENU_TEXT pSubMenuName;
} MSG_REMOVE_MENU;

typedef struct tag_MSG_ACTIVATE_INFO_MENU {
    GENERIC_MESSAGE header;
    MENU_TEXT pInfoMenuName;
    // pActiveMenus lists u8numActiveMenus names, and the U8 count caps that list at 255.
    const MENU_TEXT* pActiveMenus;
    U8 u8numActiveMenus;
    BOOLEAN bDisplayAltName;
    char aStrAltName[MENU_ALT_NAME_SIZE];
} MSG_ACTIVATE_INFO_MENU;

typedef struct tag_MSG_ACTIVATE_HOT_MENU {
    GENERIC_MESSAGE header;
    // A U32 rather than a LAYER_ID, matching the U32 argument of U_MENU_vActivateSpecifiedHotMenu.
    U32 u32view;
} MSG_ACTIVATE_HOT_MENU;

// A clear request is a bare header with no payload, just as U_MENU_vClearMenus takes no arguments.
typedef GENERIC_MESSAGE MSG_CLEAR_MENU;

// Express (hot) menu items.
BOOLEAN U_MENU_bRegisterHotActionMenu(MENU_TEXT pMenuName, const ICON* pMenuIcon, MENU_PRIORITY menuPriority,
                                      pFun p2Function, BOOLEAN bConfirm, MENU_USER_LEVEL userLevel, LAYER_ID view,
                                      SPLIT_WINDOW_TYPE splitType);
// pActionListChoices and pt2Function need u32numActionItems entries each, as does bConfirm unless
// it is NULL. FourCharId and bConfirm come after the view and split type.
BOOLEAN U_MENU_bRegisterHotActionListMenu(MENU_TEXT pMenuName, const ICON* pMenuIcon, MENU_PRIORITY menuPriority,
                                          const MENU_TEXT* pActionListChoices, const pFun* pt2Function,
                                          U32 u32numActionItems, MENU_USER_LEVEL userLevel, LAYER_ID view,
                                          SPLIT_WINDOW_TYPE splitType, FOURCHARID FourCharId,
                                          const BOOLEAN* bConfirm);
// Takes the same parameters, in the same order, as U_MENU_bRegisterHotActionListMenu.
BOOLEAN U_MENU_bRegisterHotActionListShrunkenMenu(MENU_TEXT pMenuName, const ICON* pMenuIcon,
                                                  MENU_PRIORITY menuPriority, const MENU_TEXT* pActionListChoices,
                                                  const pFun* pt2Function, U32 u32numActionItems,
                                                  MENU_USER_LEVEL userLevel, LAYER_ID view,
                                                  SPLIT_WINDOW_TYPE splitType, FOURCHARID FourCharId,
                                                  const BOOLEAN* bConfirm);
// Position i of the selector shows pSelectionIcons[i] and stands for pSelectionValues[i]; both
// arrays need numSelctions entries.
BOOLEAN U_MENU_bRegisterHotIconSelectorMenu(MENU_TEXT pMenuName, const ICON* pMenuIcon, MENU_PRIORITY menuPriority,
                                            FOURCHARID FourCharId, U32 numSelctions,
                                            const ICON* const* pSelectionIcons, const U32* pSelectionValues,
                                            MENU_USER_LEVEL userLevel, LAYER_ID view, SPLIT_WINDOW_TYPE splitType);
// The text form of the selector above: pSelectionList[i] is shown for pSelectionValues[i], with
// numSelections entries in each.
BOOLEAN U_MENU_bRegisterHotSelectorMenu(MENU_TEXT pMenuName, const ICON* pMenuIcon, MENU_PRIORITY menuPriority,
                                        FOURCHARID FourCharId, U32 numSelections, const MENU_TEXT* pSelectionList,
                                        const U32* pSelectionValues, MENU_USER_LEVEL userLevel, LAYER_ID view,
                                        SPLIT_WINDOW_TYPE splitType);
// The express numeric-entry, progress-bar and slider registrations share this parameter list, with
// the left and right texts before the value suffix. Swapping one kind for another therefore
// changes only the function name.
BOOLEAN U_MENU_bRegisterHotNumEntryMenu(MENU_TEXT pMenuName, const ICON* pMenuIcon, MENU_PRIORITY menuPriority,
                                        FOURCHARID FourCharId, const MENU_LIMITS* pLimits,
                                        MENU_TEXT pControlTextLeft, MENU_TEXT pControlTextRight,
                                        MENU_TEXT pValueSuffix, MENU_USER_LEVEL userLevel, LAYER_ID view,
                                        SPLIT_WINDOW_TYPE splitType);
BOOLEAN U_MENU_bRegisterHotProgBarMenu(MENU_TEXT pMenuName, const ICON* pMenuIcon, MENU_PRIORITY menuPriority,
                                       FOURCHARID FourCharId, const MENU_LIMITS* pLimits, MENU_TEXT pControlTextLeft,
                                       MENU_TEXT pControlTextRight, MENU_TEXT pValueSuffix,
                                       MENU_USER_LEVEL userLevel, LAYER_ID view, SPLIT_WINDOW_TYPE splitType);
BOOLEAN U_MENU_bRegisterHotSliderMenu(MENU_TEXT pMenuName, const ICON* pMenuIcon, MENU_PRIORITY menuPriority,
                                      FOURCHARID FourCharId, const MENU_LIMITS* pLimits, MENU_TEXT pControlTextLeft,
                                      MENU_TEXT pControlTextRight, MENU_TEXT pValueSuffix, MENU_USER_LEVEL userLevel,
                                      LAYER_ID view, SPLIT_WINDOW_TYPE splitType);
// pLevels comes right after pLimits and needs a row for each limits row.
BOOLEAN U_MENU_bRegisterHotVarStepSliderMenu(MENU_TEXT pMenuName, const ICON* pMenuIcon, MENU_PRIORITY menuPriority,
                                             FOURCHARID FourCharId, const MENU_LIMITS* pLimits,
                                             const MENU_STEP_LEVELS* pLevels, MENU_TEXT pControlTextLeft,
                                             MENU_TEXT pControlTextRight, MENU_TEXT pValueSuffix,
                                             MENU_USER_LEVEL userLevel, LAYER_ID view, SPLIT_WINDOW_TYPE splitType);
// Takes the same parameters as U_MENU_bRegisterHotSliderMenu.
BOOLEAN U_MENU_bRegisterHotImmediateSliderMenu(MENU_TEXT pMenuName, const ICON* pMenuIcon,
                                               MENU_PRIORITY menuPriority, FOURCHARID FourCharId,
                                               const MENU_LIMITS* pLimits, MENU_TEXT pControlTextLeft,
                                               MENU_TEXT pControlTextRight, MENU_TEXT pValueSuffix,
                                               MENU_USER_LEVEL userLevel, LAYER_ID view, SPLIT_WINDOW_TYPE splitType);
// pSumMenuChoices, pSumMenuNames and pSubMenuIcons each need u32numSubMenus entries.
BOOLEAN U_MENU_bRegisterHotSubMenu(MENU_TEXT pMenuName, const ICON* pMenuIcon, MENU_PRIORITY menuPriority,
                                   const MENU_TEXT* pSumMenuChoices, const MENU_TEXT* pSumMenuNames,
                                   const ICON* const* pSubMenuIcons, U32 u32numSubMenus, MENU_USER_LEVEL userLevel,
                                   LAYER_ID view, SPLIT_WINDOW_TYPE splitType);
// Takes the same parameters as U_MENU_bRegisterHotSubMenu.
BOOLEAN U_MENU_bRegisterHotSubMenuWithNoArrow(MENU_TEXT pMenuName, const ICON* pMenuIcon, MENU_PRIORITY menuPriority,
                                              const MENU_TEXT* pSubMenuChoices, const MENU_TEXT* pSubMenuNames,
                                              const ICON* const* pSubMenuIcons, U32 u32numSubMenus,
                                              MENU_USER_LEVEL userLevel, LAYER_ID view, SPLIT_WINDOW_TYPE splitType);

// Start-up quick menu items.
BOOLEAN U_MENU_bRegisterQuickSliderMenu(MENU_TEXT pMenuName, MENU_PRIORITY menuPriority, FOURCHARID FourCharId,
                                        const MENU_LIMITS* pLimits, MENU_TEXT pControlTextLeft,
                                        MENU_TEXT pControlTextRight, MENU_TEXT pValueSuffix,
                                        MENU_USER_LEVEL userLevel);
// Quick items take no icon, tab, view or split type. numSelctions counts both pSelectionList and
// pSelectionValues.
BOOLEAN U_MENU_bRegisterQuickSelectorMenu(MENU_TEXT pMenuName, MENU_PRIORITY menuPriority, FOURCHARID FourCharId,
                                          U32 numSelctions, const MENU_TEXT* pSelectionList,
                                          const U32* pSelectionValues, MENU_USER_LEVEL userLevel);
// The same as the quick slider, with pLevels placed right after pLimits.
BOOLEAN U_MENU_bRegisterQuickVarStepSliderMenu(MENU_TEXT pMenuName, MENU_PRIORITY menuPriority,
                                               FOURCHARID FourCharId, const MENU_LIMITS* pLimits,
                                               const MENU_STEP_LEVELS* pLevels, MENU_TEXT pControlTextLeft,
                                               MENU_TEXT pControlTextRight, MENU_TEXT pValueSuffix,
                                               MENU_USER_LEVEL userLevel);

// Main-menu items on a tab.
BOOLEAN U_MENU_bRegisterMainActionMenu(MENU_TEXT pMenuName, MENU_TEXT pTabName, MENU_PRIORITY menuPriority,
                                       pFun p2Function, BOOLEAN bConfirm, MENU_USER_LEVEL userLevel);
// Like the express action list, but placed on pTabName, with no icon, view or split type.
BOOLEAN U_MENU_bRegisterMainActionListMenu(MENU_TEXT pMenuName, MENU_TEXT pTabName, MENU_PRIORITY menuPriority,
                                           const MENU_TEXT* pActionListChoices, const pFun* pt2Function,
                                           U32 u32numActionItems, MENU_USER_LEVEL userLevel, FOURCHARID fourCharId,
                                           const BOOLEAN* bConfirm);
// The tab counterpart of U_MENU_bRegisterHotIconSelectorMenu, with pTabName right after the item
// name and no icon, view or split type.
BOOLEAN U_MENU_bRegisterMainIconSelectorMenu(MENU_TEXT pMenuName, MENU_TEXT pTabName, MENU_PRIORITY menuPriority,
                                             FOURCHARID FourCharId, U32 numSelctions,
                                             const ICON* const* pSelectionIcons, const U32* pSelectionValues,
                                             MENU_USER_LEVEL userLevel);
BOOLEAN U_MENU_bRegisterMainSelectorMenu(MENU_TEXT pMenuName, MENU_TEXT pTabName, MENU_PRIORITY menuPriority,
                                         FOURCHARID FourCharId, U32 numSelections, const MENU_TEXT* pSelectionList,
                                         const U32* pSelectionValues, MENU_USER_LEVEL userLevel);
// The numeric-entry, progress-bar and slider tab registrations share this parameter list.
BOOLEAN U_MENU_bRegisterMainNumEntryMenu(MENU_TEXT pMenuName, MENU_TEXT pTabName, MENU_PRIORITY menuPriority,
                                         FOURCHARID FourCharId, const MENU_LIMITS* pLimits,
                                         MENU_TEXT pControlTextLeft, MENU_TEXT pControlTextRight,
                                         MENU_TEXT pValueSuffix, MENU_USER_LEVEL userLevel);
BOOLEAN U_MENU_bRegisterMainProgBarMenu(MENU_TEXT pMenuName, MENU_TEXT pTabName, MENU_PRIORITY menuPriority,
                                        FOURCHARID FourCharId, const MENU_LIMITS* pLimits,
                                        MENU_TEXT pControlTextLeft, MENU_TEXT pControlTextRight,
                                        MENU_TEXT pValueSuffix, MENU_USER_LEVEL userLevel);
BOOLEAN U_MENU_bRegisterMainSliderMenu(MENU_TEXT pMenuName, MENU_TEXT pTabName, MENU_PRIORITY menuPriority,
                                       FOURCHARID FourCharId, const MENU_LIMITS* pLimits, MENU_TEXT pControlTextLeft,
                                       MENU_TEXT pControlTextRight, MENU_TEXT pValueSuffix,
                                       MENU_USER_LEVEL userLevel);
BOOLEAN U_MENU_bRegisterMainVarStepSliderMenu(MENU_TEXT pMenuName, MENU_TEXT pTabName, MENU_PRIORITY menuPriority,
                                              FOURCHARID FourCharId, const MENU_LIMITS* pLimits,
                                              const MENU_STEP_LEVELS* pLevels, MENU_TEXT pControlTextLeft,
                                              MENU_TEXT pControlTextRight, MENU_TEXT pValueSuffix,
                                              MENU_USER_LEVEL userLevel);
// This plain form has no item icon; the WithIcon form adds pMenuIcon between the tab and the
// priority, and the WithAction form adds p2Function at the end.
BOOLEAN U_MENU_bRegisterMainSubMenu(MENU_TEXT pMenuName, MENU_TEXT pTabName, MENU_PRIORITY menuPriority,
                                    const MENU_TEXT* pSumMenuChoices, const MENU_TEXT* pSumMenuNames,
                                    const ICON* const* pSubMenuIcons, U32 u32numSubMenus, MENU_USER_LEVEL userLevel);
BOOLEAN U_MENU_bRegisterMainSubMenuWithIcon(MENU_TEXT pMenuName, MENU_TEXT pTabName, const ICON* pMenuIcon,
                                            MENU_PRIORITY menuPriority, const MENU_TEXT* pSumMenuChoices,
                                            const MENU_TEXT* pSumMenuNames, const ICON* const* pSubMenuIcons,
                                            U32 u32numSubMenus, MENU_USER_LEVEL userLevel);
BOOLEAN U_MENU_bRegisterMainSubMenuWithAction(MENU_TEXT pMenuName, MENU_TEXT pTabName, MENU_PRIORITY menuPriority,
                                              const MENU_TEXT* pSumMenuChoices, const MENU_TEXT* pSumMenuNames,
                                              const ICON* const* pSubMenuIcons, U32 u32numSubMenus,
                                              MENU_USER_LEVEL userLevel, pFun p2Function);

// Sub-menu items.
BOOLEAN U_MENU_bRegisterSubMenuActionMenu(MENU_TEXT pMenuName, MENU_TEXT pSubMenuName, const ICON* pMenuIcon,
                                          MENU_PRIORITY menuPriority, pFun p2Function, BOOLEAN bConfirm,
                                          MENU_USER_LEVEL userLevel);
// Takes the same parameters as U_MENU_bRegisterSubMenuActionMenu.
BOOLEAN U_MENU_bRegisterHotSubMenuActionMenu(MENU_TEXT pMenuName, MENU_TEXT pSubMenuName, const ICON* pMenuIcon,
                                             MENU_PRIORITY menuPriority, pFun p2Function, BOOLEAN bConfirm,
                                             MENU_USER_LEVEL userLevel);
// Unlike the other action-list registrations, this one takes no bConfirm list.
BOOLEAN U_MENU_bRegisterSubMenuActionListMenu(MENU_TEXT pMenuName, MENU_TEXT pSubMenuName, const ICON* pMenuIcon,
                                              MENU_PRIORITY menuPriority, const MENU_TEXT* pActionListChoices,
                                              const pFun* pt2Function, U32 u32numActionItems,
                                              MENU_USER_LEVEL userLevel, FOURCHARID FourCharId);
BOOLEAN U_MENU_bRegisterSubMenuIconSelectorMenu(MENU_TEXT pMenuName, MENU_TEXT pSubMenuName, const ICON* pMenuIcon,
                                                MENU_PRIORITY menuPriority, FOURCHARID FourCharId, U32 numSelctions,
                                                const ICON* const* pSelectionIcons, const U32* pSelectionValues,
                                                MENU_USER_LEVEL userLevel);
BOOLEAN U_MENU_bRegisterSubMenuSelectorMenu(MENU_TEXT pMenuName, MENU_TEXT pSubMenuName, const ICON* pMenuIcon,
                                            MENU_PRIORITY menuPriority, FOURCHARID FourCharId, U32 numSelctions,
                                            const MENU_TEXT* pSelectionList, const U32* pSelectionValues,
                                            MENU_USER_LEVEL userLevel);
BOOLEAN U_MENU_bRegisterSubMenuNumEntryMenu(MENU_TEXT pMenuName, MENU_TEXT pSubMenuName, const ICON* pMenuIcon,
                                            MENU_PRIORITY menuPriority, FOURCHARID FourCharId,
                                            const MENU_LIMITS* pLimits, MENU_TEXT pControlTextLeft,
                                            MENU_TEXT pControlTextRight, MENU_TEXT pValueSuffix,
                                            MENU_USER_LEVEL userLevel);
BOOLEAN U_MENU_bRegisterSubMenuProgBarMenu(MENU_TEXT pMenuName, MENU_TEXT pSubMenuName, const ICON* pMenuIcon,
                                           MENU_PRIORITY menuPriority, FOURCHARID FourCharId,
                                           const MENU_LIMITS* pLimits, MENU_TEXT pControlTextLeft,
                                           MENU_TEXT pControlTextRight, MENU_TEXT pValueSuffix,
                                           MENU_USER_LEVEL userLevel);
BOOLEAN U_MENU_bRegisterSubMenuSliderMenu(MENU_TEXT pMenuName, MENU_TEXT pSubMenuName, const ICON* pMenuIcon,
                                          MENU_PRIORITY menuPriority, FOURCHARID FourCharId,
                                          const MENU_LIMITS* pLimits, MENU_TEXT pControlTextLeft,
                                          MENU_TEXT pControlTextRight, MENU_TEXT pValueSuffix,
                                          MENU_USER_LEVEL userLevel);
// U_MENU_bRegisterSubMenuCheckBoxMenu takes these same arguments; u32Context is the context value
// for getCheck and setCheck.
BOOLEAN U_MENU_bRegisterSubMenuCheckListMenu(MENU_TEXT pMenuName, MENU_TEXT pSubMenuName, const ICON* pMenuIcon,
                                             MENU_PRIORITY menuPriority, U32 u32Context, GET_CHECK_FUNC getCheck,
                                             SET_CHECK_FUNC setCheck, MENU_USER_LEVEL userLevel);
BOOLEAN U_MENU_bRegisterSubMenuCheckBoxMenu(MENU_TEXT pMenuName, MENU_TEXT pSubMenuName, const ICON* pMenuIcon,
                                            MENU_PRIORITY menuPriority, U32 u32Context, GET_CHECK_FUNC getCheck,
                                            SET_CHECK_FUNC setCheck, MENU_USER_LEVEL userLevel);
BOOLEAN U_MENU_bRegisterSubMenuSubMenu(MENU_TEXT pMenuName, MENU_TEXT pSubMenuName, const ICON* pMenuIcon,
                                       MENU_PRIORITY menuPriority, const MENU_TEXT* pSumMenuChoices,
                                       const MENU_TEXT* pSumMenuNames, const ICON* const* pSubMenuIcons,
                                       U32 u32numSubMenus, MENU_USER_LEVEL userLevel);
// Priority and user level come last here, after both sides, not straight after the name and icon
// as in the other sub-menu calls.
BOOLEAN U_MENU_bRegisterSubMenuLeftRightActionMenu(MENU_TEXT pMenuName, MENU_TEXT pSubMenuName,
                                                   const ICON* pMenuIcon, MENU_TEXT pLeftOption,
                                                   pFun pLeftPressFunction, pFun pLeftReleaseFunction,
                                                   MENU_TEXT pRightOption, pFun pRightPressFunction,
                                                   pFun pRightReleaseFunction, MENU_PRIORITY menuPriority,
                                                   MENU_USER_LEVEL userLevel);

// Info-menu items.
BOOLEAN U_MENU_bRegisterInfoActionMenu(MENU_TEXT pMenuName, MENU_TEXT pInfoMenuName, MENU_PRIORITY menuPriority,
                                       pFun p2Function, BOOLEAN bConfirm, MENU_USER_LEVEL userLevel);
// The WithIcon info variants add pSelectorIcon just before menuPriority and otherwise match the
// plain forms.
BOOLEAN U_MENU_bRegisterInfoActionMenuWithIcon(MENU_TEXT pMenuName, MENU_TEXT pInfoMenuName,
                                               const ICON* pSelectorIcon, MENU_PRIORITY menuPriority,
                                               pFun p2Function, BOOLEAN bConfirm, MENU_USER_LEVEL userLevel);
BOOLEAN U_MENU_bRegisterInfoActionListMenu(MENU_TEXT pMenuName, MENU_TEXT pInfoMenuName, MENU_PRIORITY menuPriority,
                                           const MENU_TEXT* pActionListChoices, const pFun* pt2Function,
                                           U32 u32numActionItems, MENU_USER_LEVEL userLevel, FOURCHARID fourCharId,
                                           const BOOLEAN* bConfirm);
BOOLEAN U_MENU_bRegisterInfoActionListMenuWithIcon(MENU_TEXT pMenuName, MENU_TEXT pInfoMenuName,
                                                   const ICON* pSelectorIcon, MENU_PRIORITY menuPriority,
                                                   const MENU_TEXT* pActionListChoices, const pFun* pt2Function,
                                                   U32 u32numActionItems, MENU_USER_LEVEL userLevel,
                                                   FOURCHARID fourCharId, const BOOLEAN* bConfirm);
BOOLEAN U_MENU_bRegisterInfoSliderMenu(MENU_TEXT pMenuName, MENU_TEXT pInfoMenuName, MENU_PRIORITY menuPriority,
                                       FOURCHARID FourCharId, const MENU_LIMITS* pLimits, MENU_TEXT pControlTextLeft,
                                       MENU_TEXT pControlTextRight, MENU_TEXT pValueSuffix,
                                       MENU_USER_LEVEL userLevel);
BOOLEAN U_MENU_bRegisterInfoSliderMenuWithIcon(MENU_TEXT pMenuName, MENU_TEXT pInfoMenuName,
                                               const ICON* pSelectorIcon, MENU_PRIORITY menuPriority,
                                               FOURCHARID FourCharId, const MENU_LIMITS* pLimits,
                                               MENU_TEXT pControlTextLeft, MENU_TEXT pControlTextRight,
                                               MENU_TEXT pValueSuffix, MENU_USER_LEVEL userLevel);

// Floating-menu items (command 24).
BOOLEAN U_MENU_bRegisterFloatingActionMenu(MENU_TEXT pFloatingMenuName, MENU_TEXT pFloatingMenuItemName,
                                           const ICON* pFloatingMenuIcon, MENU_PRIORITY menuPriority,
                                           pFun p2Function, BOOLEAN bConfirm, MENU_USER_LEVEL userLevel);
// The two display flags come before menuItemPriority, and the active icon comes right after the
// normal item icon.
BOOLEAN U_MENU_bRegisterFloatingMenuActionExtItem(MENU_TEXT pFloatingMenuName, MENU_TEXT pFloatingMenuItemName,
                                                  const ICON* pFloatingMenuItemIcon,
                                                  const ICON* pFloatingMenuItemActiveIcon, BOOLEAN bDispIconAlways,
                                                  BOOLEAN bDispIconOnly, MENU_PRIORITY menuItemPriority,
                                                  pFun p2Function, BOOLEAN bConfirm, MENU_USER_LEVEL userLevel);
BOOLEAN U_MENU_bRegisterFloatingActionListMenu(MENU_TEXT pFloatingMenuName, MENU_TEXT pFloatingMenuItemName,
                                               const ICON* pSelectorIcon, MENU_PRIORITY menuPriority,
                                               const MENU_TEXT* pActionListChoices, const pFun* pt2Function,
                                               U32 u32numActionItems, MENU_USER_LEVEL userLevel,
                                               FOURCHARID fourCharId, const BOOLEAN* bConfirm);
BOOLEAN U_MENU_bRegisterFloatingSelectorMenu(MENU_TEXT pFloatingMenuName, MENU_TEXT pFloatingMenuItemName,
                                             const ICON* pFloatingMenuIcon, MENU_PRIORITY menuPriority,
                                             FOURCHARID FourCharId, U32 numSelctions,
                                             const MENU_TEXT* pSelectionList, const U32* pSelectionValues,
                                             MENU_USER_LEVEL userLevel);
BOOLEAN U_MENU_bRegisterFloatingIconSelectorMenu(MENU_TEXT pFloatingMenuName, MENU_TEXT pFloatingMenuItemName,
                                                 const ICON* pFloatingMenuIcon, MENU_PRIORITY menuPriority,
                                                 FOURCHARID FourCharId, U32 numSelctions,
                                                 const ICON* const* pSelectionIcons, const U32* pSelectionValues,
                                                 MENU_USER_LEVEL userLevel);
// pSliderName names the item within pFloatingMenuName.
BOOLEAN U_MENU_bRegisterFloatingMenuSliderItem(MENU_TEXT pFloatingMenuName, MENU_TEXT pSliderName,
                                               const ICON* pFloatingMenuItemIcon, MENU_PRIORITY menuPriority,
                                               FOURCHARID FourCharId, const MENU_LIMITS* pLimits,
                                               MENU_TEXT pControlTextLeft, MENU_TEXT pControlTextRight,
                                               MENU_TEXT pValueSuffix, MENU_USER_LEVEL userLevel);
// Takes two icons in a row, first pFloatingMenuItemIcon and then pSelectorIcon, both of the same
// type, so the compiler cannot catch them swapped.
BOOLEAN U_MENU_bRegisterFloatingMenuSliderItemWithIcon(MENU_TEXT pFloatingMenuName, MENU_TEXT pSliderName,
                                                       const ICON* pFloatingMenuItemIcon, const ICON* pSelectorIcon,
                                                       MENU_PRIORITY menuPriority, FOURCHARID FourCharId,
                                                       const MENU_LIMITS* pLimits, MENU_TEXT pControlTextLeft,
                                                       MENU_TEXT pControlTextRight, MENU_TEXT pValueSuffix,
                                                       MENU_USER_LEVEL userLevel);

// The single-centred menu (command 28): the item is also the menu's name.
BOOLEAN U_MENU_bRegisterSingleCenteredMenuSelectorMenu(MENU_TEXT pMenuName, FOURCHARID FourCharId,
                                                       U32 u32numSelections, const MENU_TEXT* pSelectionList,
                                                       const U32* pSelectionValues, BOOLEAN bDisplayMenu,
                                                       BOOLEAN bLoopValues);
BOOLEAN U_MENU_bRegisterSingleCenteredMenuSliderMenu(MENU_TEXT pMenuName, FOURCHARID FourCharId,
                                                     const MENU_LIMITS* pLimits, MENU_TEXT pControlTextLeft,
                                                     MENU_TEXT pControlTextRight, MENU_TEXT pValueSuffix,
                                                     BOOLEAN bDisplayMenu, BOOLEAN bLoopValues);
// The only single-centred registration that takes an icon.
BOOLEAN U_MENU_bRegisterSingleCenteredMenuVarStepSliderMenu(MENU_TEXT pMenuName, const ICON* pIcon,
                                                            FOURCHARID FourCharId, const MENU_LIMITS* pLimits,
                                                            const MENU_STEP_LEVELS* pLevels,
                                                            MENU_TEXT pControlTextLeft, MENU_TEXT pControlTextRight,
                                                            MENU_TEXT pValueSuffix, BOOLEAN bDisplayMenu,
                                                            BOOLEAN bLoopValues);

// Menus and tabs.
BOOLEAN U_MENU_bRegisterTab(MENU_TEXT pTabName, TAB_PRIORITY priority, const ICON* pTabIcon,
                            MENU_USER_LEVEL userLevel);
// Registers the sub-menu itself; items reach it through the calls that take its name as
// pSubMenuName.
BOOLEAN U_MENU_bRegisterSubMenu(MENU_TEXT pSubMenuName, MENU_PRIORITY priority, const ICON* pMenuIcon,
                                MENU_USER_LEVEL userLevel);
// Registers the express menu for one view and split type; express items name the same pair.
BOOLEAN U_MENU_bRegisterExpressMenu(LAYER_ID view, SPLIT_WINDOW_TYPE splitType);
BOOLEAN U_MENU_bRegisterInfoMenu(MENU_TEXT pMenuTitle);
// The alternative name is held in the message as at most MENU_ALT_NAME_SIZE bytes rather than by
// pointer.
BOOLEAN U_MENU_bRegisterFloatingMenu(MENU_TEXT pMenuTitle, pFun fnCbOnGoTo, pFun fnCbOnExit, BOOLEAN bDisplayAltName,
                                     const char* pStrAltName);
// Returns nothing, so the caller cannot learn whether the request was sent. pActiveMenus holds
// u8numActiveMenus names.
void U_MENU_ActivateInfoMenu(MENU_TEXT pInfoMenuName, const MENU_TEXT* pActiveMenus, U8 u8numActiveMenus,
                             BOOLEAN bDisplayAltName, const char* pStrAltName);
void U_MENU_ActivateFloatingMenu(MENU_TEXT pFloatingMenuName);
void U_MENU_vActivateSingleCenteredMenu(MENU_TEXT pMenuName, LAYER_ID eCurrentView, BOOLEAN bDisplayMenu,
                                        BOOLEAN bLoopValues, MENU_TEXT pMenuLocation);
void U_MENU_vActivateSpecifiedHotMenu(U32 u32View);
// Clear, hide and restore take no arguments and return nothing.
void U_MENU_vClearMenus(void);
void U_MENU_vHideMenus(void);
void U_MENU_vRestoreMenus(void);
BOOLEAN U_MENU_bUnregisterTab(MENU_TEXT pTabName);
// The item name comes first, then the tab.
BOOLEAN U_MENU_bUnregisterMainMenuItem(MENU_TEXT pMenuName, MENU_TEXT pTabName);
// Here the sub-menu name comes first and the item second, the reverse of
// U_MENU_bUnregisterMainMenuItem; both are MENU_TEXT, so swapped arguments still compile.
BOOLEAN U_MENU_bUnregisterSubMenuItem(MENU_TEXT pSubMenuName, MENU_TEXT pSubMenuItemName);
// Waits on `semaphore` for the menu task's acknowledgement.
BOOLEAN U_MENU_bUnregisterSubMenuItemWait(MENU_TEXT pSubMenuName, MENU_TEXT pSubMenuItemName, SEMA semaphore);
// The item is named together with the view and split type it was registered under.
BOOLEAN U_MENU_bUnregisterHotMenuItem(MENU_TEXT pMenuName, LAYER_ID view, SPLIT_WINDOW_TYPE splitType);
BOOLEAN U_MENU_bUnregisterQuickMenuItem(MENU_TEXT pMenuName);
BOOLEAN U_MENU_bUnregisterFloatingMenu(MENU_TEXT pFloatingMenuName);
// The floating menu comes first and the item second, as in the sub-menu call.
BOOLEAN U_MENU_bUnregisterFloatingMenuItem(MENU_TEXT pFloatingMenuName, MENU_TEXT pFloatingMenuItemName);
BOOLEAN U_MENU_bUnregisterSingleCenteredMenu(MENU_TEXT pSingleCenteredMenuName);

// Writes `value` with 0, 1, 2 or (any other precision) 3 decimals, widened
// for the wide-text languages; endString must hold the widened text
// (MENU_VALUE_STRING_SIZE is always enough).
constexpr U32 MENU_VALUE_STRING_SIZE = 80;
// When no widening applies, 12.25 with precision 2 is written as 12.25, and with precision 5 as
// 12.250, since any precision above 2 gives three decimals.
void U_MENU_vPrecisionFormat(char* endString, float value, U32 precision);
// The same into a buffer of u32Size bytes (the text is cut to fit).
void U_MENU_vPrecisionFormatN(char* endString, U32 u32Size, float value, U32 precision);
// The alternative menu name as sent: at most 38 bytes, ended by two zero
// bytes, so a wide text is never cut inside a unit or left unterminated.
void U_MENU_vCopyAltName(char* pDest, const char* pSource);
