// Stand-in for the menu registration calls the view modules make, until
// the menu module's own implementation replaces this file.
#include "ui/u_menu.h"

namespace {

BOOLEAN Call(const char*, MENU_TEXT, MENU_TEXT, S32)
{
    // No menu task to send to yet: the caller sees what it would see
    // before the menu task has published "TMNU".
    return FALSE;
}

} // namespace

BOOLEAN U_MENU_bRegisterExpressMenu(LAYER_ID view, SPLIT_WINDOW_TYPE splitType)
{
    (void)splitType;
    return Call(__func__, nullptr, nullptr, view);
}

BOOLEAN U_MENU_bRegisterMainSelectorMenu(MENU_TEXT pMenuName, MENU_TEXT pTabName, MENU_PRIORITY menuPriority,
                                         FOURCHARID, U32, const MENU_TEXT*, const U32*, MENU_USER_LEVEL)
{
    return Call(__func__, pMenuName, pTabName, menuPriority);
}

BOOLEAN U_MENU_bRegisterHotSelectorMenu(MENU_TEXT pMenuName, const ICON*, MENU_PRIORITY menuPriority, FOURCHARID,
                                        U32, const MENU_TEXT*, const U32*, MENU_USER_LEVEL, LAYER_ID, SPLIT_WINDOW_TYPE)
{
    return Call(__func__, pMenuName, nullptr, menuPriority);
}

BOOLEAN U_MENU_bRegisterHotSliderMenu(MENU_TEXT pMenuName, const ICON*, MENU_PRIORITY menuPriority, FOURCHARID,
                                      const MENU_LIMITS*, MENU_TEXT, MENU_TEXT, MENU_TEXT, MENU_USER_LEVEL, LAYER_ID,
                                      SPLIT_WINDOW_TYPE)
{
    return Call(__func__, pMenuName, nullptr, menuPriority);
}

BOOLEAN U_MENU_bRegisterHotSubMenuWithNoArrow(MENU_TEXT pMenuName, const ICON*, MENU_PRIORITY menuPriority,
                                              const MENU_TEXT*, const MENU_TEXT*, const ICON* const*, U32,
                                              MENU_USER_LEVEL, LAYER_ID, SPLIT_WINDOW_TYPE)
{
    return Call(__func__, pMenuName, nullptr, menuPriority);
}

BOOLEAN U_MENU_bRegisterHotSubMenuActionMenu(MENU_TEXT pMenuName, MENU_TEXT pSubMenuName, const ICON*,
                                             MENU_PRIORITY menuPriority, pFun, BOOLEAN, MENU_USER_LEVEL)
{
    return Call(__func__, pMenuName, pSubMenuName, menuPriority);
}

BOOLEAN U_MENU_bUnregisterMainMenuItem(MENU_TEXT pMenuName, MENU_TEXT pTabName)
{
    return Call(__func__, pMenuName, pTabName, NO_PRIORITY);
}

BOOLEAN U_MENU_bUnregisterSubMenuItem(MENU_TEXT pSubMenuName, MENU_TEXT pSubMenuItemName)
{
    return Call(__func__, pSubMenuItemName, pSubMenuName, NO_PRIORITY);
}

BOOLEAN U_MENU_bUnregisterHotMenuItem(MENU_TEXT pMenuName, LAYER_ID view, SPLIT_WINDOW_TYPE)
{
    return Call(__func__, pMenuName, nullptr, view);
}

void U_MENU_vActivateSpecifiedHotMenu(U32 u32View)
{
    (void)Call(__func__, nullptr, nullptr, (S32)u32View);
}

void U_MENU_vClearMenus(void)
{
    (void)Call(__func__, nullptr, nullptr, NO_PRIORITY);
}
