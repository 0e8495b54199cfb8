// Action items of the menus. The menu task is not part of this build yet:
// each call logs the item and returns FALSE until it exists.
#pragma once
#include "ui/u_menu.h"

constexpr MENU_PRIORITY MENU_DELETE_IMAGE = (MENU_PRIORITY)89;
constexpr MENU_PRIORITY MENU_DELETE_RECORDING = (MENU_PRIORITY)90;
constexpr MENU_PRIORITY MENU_DELETE_ALL_IMAGES = (MENU_PRIORITY)91;
constexpr MENU_PRIORITY MENU_RESTORE_FACTORY_DEFAULTS = (MENU_PRIORITY)127;

// An action item on a main-menu tab; the action runs in the menu task.
BOOLEAN U_MENU_bRegisterMainActionMenu(MENU_TEXT pMenuName, MENU_TEXT pTabName, MENU_PRIORITY menuPriority,
                                       pFun p2Function, BOOLEAN bConfirm, MENU_USER_LEVEL userLevel);
// An action item in the express menu of a view.
BOOLEAN U_MENU_bRegisterHotActionMenu(MENU_TEXT pMenuName, const ICON* pMenuIcon, MENU_PRIORITY menuPriority,
                                      pFun p2Function, BOOLEAN bConfirm, MENU_USER_LEVEL userLevel, LAYER_ID view,
                                      SPLIT_WINDOW_TYPE splitType);
