#include "navigation/t_nav_keys.h"

#include "navigation/t_nav_confirm.h"
#include "navigation/t_nav_reg_internal.h"
#include "navigation/t_nav_route.h"
#include "ui/u_keyboard.h"

void T_NAV_vHandleKeys(MsgHeader* pMsg)
{
    const MSG_KEY_CHANGE* k = reinterpret_cast<const MSG_KEY_CHANGE*>(pMsg);
    if (k == nullptr || T_NAV_CONF_bHandleKeys(k))
        return;
    if (k->key == KEY_GOTO && k->state == KEY_DOWN)
        T_NAV_vHandleGoToKey();
}

const VIEW_AND_SPLIT* T_NAV_pNavViews(U32* pnCount)
{
    if (pnCount != nullptr)
        *pnCount = sizeof tnavreg::kNavPanes / sizeof tnavreg::kNavPanes[0];
    return tnavreg::kNavPanes;
}
