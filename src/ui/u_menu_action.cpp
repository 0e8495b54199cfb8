#include "ui/u_menu_action.h"

#include "kernel/l_log.h"

namespace {

const char* English(MENU_TEXT text)
{
    return (text && (*text)[0]) ? (*text)[0] : "";
}

} // namespace

BOOLEAN U_MENU_bRegisterMainActionMenu(MENU_TEXT pMenuName, MENU_TEXT pTabName, MENU_PRIORITY menuPriority, pFun,
                                       BOOLEAN, MENU_USER_LEVEL)
{
    log_me("menu action \"%s\" on \"%s\" (%d) not registered: no menu task", English(pMenuName), English(pTabName),
           (int)menuPriority);
    return FALSE;
}

BOOLEAN U_MENU_bRegisterHotActionMenu(MENU_TEXT pMenuName, const ICON*, MENU_PRIORITY menuPriority, pFun, BOOLEAN,
                                      MENU_USER_LEVEL, LAYER_ID view, SPLIT_WINDOW_TYPE)
{
    log_me("express action \"%s\" (%d) of view %d not registered: no menu task", English(pMenuName),
           (int)menuPriority, (int)view);
    return FALSE;
}
