#include "wpmanager/t_nav_group_settings.h"

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_layer_ids.h"
#include "kernel/l_mutex.h"
#include "navigation/t_nav_cursor.h"
#include "navigation/t_nav_route.h"
#include "navigation/t_nav_target.h"
#include "platform/p_ids.h"
#include "wpmanager/t_nav_group.h"
#include "wpmanager/t_nav_group_internal.h"

namespace {

using NavLock = L_MUTEX_Scope<RES_NAV_DATA>;

T_NAV_GROUP_PAGE& P() { return *T_NAV_GROUP_pPage(); }

// The highlighted row's waypoint, or NAV_ID_NONE.
U16 HighlightedWaypoint()
{
    const U16 id = T_NAV_GROUP_u16HighlightedItem();
    return T_NAV_GROUP_eItemKind(id) == ITEM_WAYPOINT ? id : NAV_ID_NONE;
}

// Runs the navigation action on the highlighted waypoint and leaves the
// manager; TRUE when there was a waypoint.
bool LeaveWith(void (*pfnAction)(U32))
{
    NavLock lock;
    const U16 id = HighlightedWaypoint();
    if (id == NAV_ID_NONE)
        return false;
    pfnAction(id);
    if (P().eInputState != STATE_SLEEP)
        T_NAV_GROUP_vExitMainWindow();
    return true;
}

} // namespace

void T_NAV_GROUP_vWaypointGoTo(U32) { LeaveWith(T_NAV_vGoToWaypoint); }
void T_NAV_GROUP_vWaypointTarget(U32) { LeaveWith(T_NAV_vTargetWaypoint); }
void T_NAV_GROUP_vWaypointGrid(U32) { LeaveWith(T_NAV_vGridWaypoint); }

void T_NAV_GROUP_vWaypointCursorTo(U32)
{
    if (!LeaveWith(T_NAV_vCursorToWaypoint))
        return;
    S32 view = 0;
    if (H_DATABASE_bFetchS32(FCID_CVEW, &view, nullptr, nullptr))
        H_DATABASE_bUpdateValueS32(FCID_CVEW, CHART_VIEW_PRIORITY, P_NORMAL);
}
