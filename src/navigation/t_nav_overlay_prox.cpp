// The proximity candidates of an overlay pass. Kept apart from the overlay's
// drawing so the waypoint drawing that files them needs nothing else of it.
#include "navigation/t_nav_overlay.h"
#include "navigation/t_nav_overlay_internal.h"

U16 s_ProxTable[NAV_MAX_WAYPOINTS];
U32 s_u32WPPCount = 0;

void T_NAV_OVERLAY_vResetProximity(void)
{
    for (U16& u : s_ProxTable)
        u = NAV_ID_NONE;
    s_u32WPPCount = 0;
}

BOOLEAN T_NAV_bAddProximityCandidate(U16 u16Waypoint)
{
    if (u16Waypoint >= NAV_MAX_WAYPOINTS || s_u32WPPCount >= NAV_MAX_WAYPOINTS)
        return FALSE;
    s_ProxTable[s_u32WPPCount++] = u16Waypoint;
    return TRUE;
}
