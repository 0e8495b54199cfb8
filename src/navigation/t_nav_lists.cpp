#include "navigation/t_nav_lists.h"

namespace {
T_NAV_LIST_HOOKS s_hooks;
} // namespace

void T_NAV_vSetListHooks(const T_NAV_LIST_HOOKS* pHooks)
{
    if (pHooks != nullptr)
        s_hooks = *pHooks;
    else
        s_hooks = T_NAV_LIST_HOOKS{};
}

const T_NAV_LIST_HOOKS* T_NAV_pGetListHooks(void) { return &s_hooks; }

BOOLEAN T_NAV_bSelectTWRPoint(NAV_POINT_SELECTED pfnSelected, const ARRAY_OF_STRING_PTRS* pTitle)
{
    // Both ends of every route are listed, so the choice says which way to travel.
    return s_hooks.pfnSelectTWRPoint != nullptr &&
           s_hooks.pfnSelectTWRPoint(pfnSelected, nullptr, pTitle, TRUE, TRUE, TRUE);
}

BOOLEAN T_NAV_bOpenAisTargetList(void) { return s_hooks.pfnAisTargetList != nullptr && s_hooks.pfnAisTargetList(); }
BOOLEAN T_NAV_bOpenAisLimits(void) { return s_hooks.pfnAisLimits != nullptr && s_hooks.pfnAisLimits(); }
BOOLEAN T_NAV_bOpenCurrentTrackAppearance(void)
{
    return s_hooks.pfnCurrentTrackAppearance != nullptr && s_hooks.pfnCurrentTrackAppearance();
}
BOOLEAN T_NAV_bOpenTrackDefaults(void) { return s_hooks.pfnTrackDefaults != nullptr && s_hooks.pfnTrackDefaults(); }

// The upward calls this module makes, for the start-up check of empty entries.
L_SEAM_DEFINE_AT(T_NAV_LIST_SEAM, T_NAV_LIST_HOOKS, &s_hooks,
    pfnSelectLakeList, pfnSelectGmqLakeList, pfnSelectWaypoint, pfnSelectTWRPoint, pfnCopyLakeListPoint,
    pfnLoadedGmqLake, pfnExistingGmqLakeIndex, pfnSetupGillmapMenu, pfnAisTargetList, pfnAisLimits,
    pfnCurrentTrackAppearance, pfnTrackDefaults);
