// The table of waypoints in visible groups, which the chart and highway
// drawings ask, and the hooks the manager installs in the menus.
#include "wpmanager/t_nav_group.h"

#include <string.h>

#include "kernel/l_mutex.h"
#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_twr.h"
#include "platform/p_ids.h"
#include "ui/t_menu.h"
#include "wpmanager/t_nav_group_delete.h"
#include "wpmanager/t_nav_group_internal.h"
#include "wpmanager/t_nav_group_search.h"
#include "wpmanager/t_nav_group_render.h"
#include "wpmanager/t_nav_group_select.h"

namespace {

using NavLock = L_MUTEX_Scope<RES_NAV_DATA>;

T_NAV_GROUP_STATE s_state{{}, NAV_ID_NONE};

// Scratch of one rebuild, kept off the navigation task's small stack. Only
// the navigation task rebuilds.
struct RebuildScratch {
    BOOLEAN abMarked[NAV_MAX_WAYPOINTS];
    // One flag per slot: a group header or a body is walked once, so a chain
    // or a tree that loops ends.
    BOOLEAN abSlotSeen[NAV_MAX_WAYPOINTS];
    U16 au16Pending[NAV_MAX_WAYPOINTS];
};
RebuildScratch s_scratch;

void MarkWaypoint(U16 id)
{
    if (NAV_bIsWaypointId(id))
        s_scratch.abMarked[id] = TRUE;
}

void MarkRoute(U16 id)
{
    const ROUTE* r = T_NAV_pGetRoute(NAV_u32RouteIndex(id));
    if (r == nullptr || r->bHide || r->nCount == 0)
        return;
    const U32 n = r->nCount < NAV_MAX_ROUTE_POINTS ? r->nCount : NAV_MAX_ROUTE_POINTS;
    // A visible route shows its points whatever their own hide bits.
    for (U32 i = 0; i < n; i++)
        MarkWaypoint(r->anWaypoint[i]);
}

// One link of a visible group's body.
void VisitItem(U16 item, U32* pnPending)
{
    if (item == NAV_ID_NONE || item == NAV_ID_ROOT_LOCK_BODY)
        return;
    if (NAV_bIsGroupId(item)) {
        const U32 slot = NAV_u32GroupSlot(item);
        if (!s_scratch.abSlotSeen[slot] && *pnPending < NAV_MAX_WAYPOINTS) {
            s_scratch.abSlotSeen[slot] = TRUE;
            s_scratch.au16Pending[(*pnPending)++] = item;
        }
    } else if (NAV_bIsWaypointId(item)) {
        const WAYPOINT* w = T_NAV_pGetWaypoint(item);
        if (w != nullptr && !w->bHide)
            MarkWaypoint(item);
    } else if (NAV_bIsRouteId(item)) {
        MarkRoute(item);
    }
}

// A group and everything below it that is not hidden. The root's shared
// chain runs on into its not-shared chain through the separator body.
void T_NAV_GROUP_vCheckWPVisible(U16 uidGroup)
{
    U32 nPending = 0;
    s_scratch.abSlotSeen[NAV_u32GroupSlot(uidGroup)] = TRUE;
    s_scratch.au16Pending[nPending++] = uidGroup;
    while (nPending > 0) {
        const U16 g = s_scratch.au16Pending[--nPending];
        const GROUP_SLOT* h = T_NAV_pGetGroupSlot(g);
        if (h == nullptr || h->header.u8Status != WPT_STATUS_GROUP_HEADER || h->header.bHide)
            continue;
        U16 b = h->header.u16FirstBodyIndex;
        for (U32 n = 0; b != NAV_ID_NONE && n < NAV_MAX_WAYPOINTS; n++) {
            const U32 slot = NAV_u32GroupSlot(b);
            const GROUP_SLOT* body = T_NAV_pGetGroupSlot(b);
            if (body == nullptr || body->body.u8Status != WPT_STATUS_GROUP_BODY || s_scratch.abSlotSeen[slot])
                break;
            s_scratch.abSlotSeen[slot] = TRUE;
            for (U16 item : body->body.u16Item)
                VisitItem(item, &nPending);
            b = body->body.u16NextIndex;
        }
    }
}

} // namespace

T_NAV_GROUP_STATE* T_NAV_GROUP_pState(void) { return &s_state; }

void T_NAV_GROUP_vInstallHooks(void)
{
    T_MENU_vSetClearMenuHook(T_NAV_GROUP_vShutdown);
    // The page's drawing, preview scale, popups and selection test.
    T_NAV_GROUP_vInstallPageParts();
    T_NAV_GROUP_SELECT_vInstall();
    T_NAV_GROUP_DELETE_vInstall();
    T_NAV_GROUP_SEARCH_vInstall();
}

void T_NAV_GROUP_vCheckWaypointInVisibleGroup(void)
{
    NavLock lock;
    memset(&s_scratch, 0, sizeof s_scratch);
    const U16 root = T_NAV_GROUP_DATA_nGetRootGroup();
    if (NAV_bIsGroupId(root))
        T_NAV_GROUP_vCheckWPVisible(root);
    // Built aside and copied, so a frame drawn meanwhile sees the old table
    // or the new one per waypoint, never a cleared one.
    for (U32 i = 0; i < NAV_MAX_WAYPOINTS; i++)
        s_state.abWaypointInVisibleGroup[i].store(s_scratch.abMarked[i], std::memory_order_relaxed);
}

void T_NAV_GROUP_vSetWaypointVisible(S32 nIndex)
{
    if (nIndex >= 0 && (U32)nIndex < NAV_MAX_WAYPOINTS)
        s_state.abWaypointInVisibleGroup[nIndex].store(TRUE, std::memory_order_relaxed);
}

BOOLEAN T_NAV_GROUP_bCheckWaypointIsInVisibleGroup(U32 index)
{
    if (index >= NAV_MAX_WAYPOINTS)
        return FALSE;
    return s_state.abWaypointInVisibleGroup[index].load(std::memory_order_relaxed);
}

void T_NAV_GROUP_vSetCurrentHighlight(U32 nUid)
{
    s_state.u16NewMarkedWpUid = (U16)nUid;
}
