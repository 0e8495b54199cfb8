// The settings' copies of items, apart from the reactions so that readers of
// one flag do not bring the whole task with them.
#include "navigation/t_nav_pending.h"
#include "navigation/t_nav_settings.h"

namespace {
T_NAV_SETTINGS_STATE s_state;
void (*s_pfnGillmapMenuStatus)(BOOLEAN) = nullptr; // the card services' entry
}

void T_NAV_SETTINGS_vSetGillmapMenuStatusHook(void (*pfn)(BOOLEAN bUp)) { s_pfnGillmapMenuStatus = pfn; }

void T_NAV_SETTINGS_vResetGillmapMenuStatus(BOOLEAN bUp)
{
    if (s_pfnGillmapMenuStatus != nullptr)
        s_pfnGillmapMenuStatus(bUp);
}

T_NAV_SETTINGS_STATE* T_NAV_SETTINGS_pState(void) { return &s_state; }

BOOLEAN T_NAV_bGillmapAvailable(void) { return s_state.bGillmapAvailable; }
