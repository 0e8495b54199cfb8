// The waypoint-manager screen is not part of this build: it never takes
// input, so a shutdown request has nothing to end.
#include "wpmanager/t_nav_group.h"

#include "ui/t_menu.h"

BOOLEAN T_NAV_GROUP_bTakingInput(void)
{
    return FALSE;
}

void T_NAV_GROUP_vShutdown(void)
{
    if (!T_NAV_GROUP_bTakingInput())
        return;
}

void T_NAV_GROUP_vInstallHooks(void)
{
    T_MENU_vSetClearMenuHook(T_NAV_GROUP_vShutdown);
}
