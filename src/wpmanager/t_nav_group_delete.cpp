// Deletion by unlinking. Every check runs before the first link is removed,
// so a refused deletion leaves the store as it was. Whatever navigation
// steers by (the active route's waypoints, the route being travelled) is
// refused here; the target and grid waypoints are kept by the store's
// garbage collection for as long as navigation refers to them.
#include "wpmanager/t_nav_group_delete.h"

#include <bitset>
#include <vector>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "kernel/l_log.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_twr.h"
#include "navigation/t_nav.h"
#include "navigation/t_nav_alarm.h"
#include "navigation/t_nav_confirm.h"
#include "navigation/t_nav_route.h"
#include "navigation/t_nav_travel.h"
#include "platform/p_ids.h"
#include "ui/t_messagebox.h"
#include "wpmanager/t_nav_group.h"
#include "wpmanager/t_nav_group_internal.h"
#include "wpmanager/t_nav_group_ops.h"
#include "wpmanager/t_nav_group_select.h"
#include "wpmanager/t_nav_group_text.h"

namespace {

using NavLock = L_MUTEX_Scope<RES_NAV_DATA>;

T_NAV_GROUP_PAGE& P() { return *T_NAV_GROUP_pPage(); }

void Good() { L_SEMA_Signal(SEMA_KEYCLICK_GOOD); }
void Bad() { L_SEMA_Signal(SEMA_KEYCLICK_BAD); }

const GROUP_HEADER* Header(U16 id)
{
    if (!NAV_bIsGroupId(id))
        return nullptr;
    const GROUP_SLOT* s = T_NAV_pGetGroupSlot(id);
    return s != nullptr && s->header.u8Status == WPT_STATUS_GROUP_HEADER ? &s->header : nullptr;
}

U16 Highlighted(GROUP_MGR_ITEM_KIND kind)
{
    const U16 id = T_NAV_GROUP_u16HighlightedItem();
    return T_NAV_GROUP_eItemKind(id) == kind ? id : NAV_ID_NONE;
}

void ReEnter()
{
    T_NAV_GROUP_bEnterDirectory(P().u16CurrentGroupID, NAV_ID_NONE);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

void Collect() { T_NAV_GROUP_DATA_vScanGroupForGarbageCollection(T_NAV_GROUP_DATA_nGetRootGroup()); }

// A question whose Yes runs through the page's stored action under the lock.
void Ask(const ARRAY_OF_STRING_PTRS* text, GROUP_MGR_ACTION yes)
{
    P().pfnNavConfYes = yes;
    T_MESSAGEBOX_vSetupConfMessageWithTitle(T_NAV_GROUP_TEXT_pc(text), nullptr, T_NAV_GROUP_vNavConfYes, TRUE, 0);
}

bool WaypointInUse(U16 w)
{
    if (!T_NAV_bWaypointInCurrentRoute(w))
        return false;
    T_NAV_vSetNavUIError(&Nav_Waypoint_Used_In_Route);
    Bad();
    return true;
}

bool RouteInUse(U16 r)
{
    if (!T_NAV_bIsRouteActive(r))
        return false;
    T_NAV_vSetNavUINote(&Nav_Route_In_Use, nullptr, FALSE);
    Bad();
    return true;
}

void RefuseInUse()
{
    T_NAV_vSetNavUINote(&MultiDelete_Canceled_By_Nav, nullptr, FALSE);
    Bad();
}

void ResetDefaultToRoot()
{
    const U16 root = T_NAV_GROUP_DATA_nGetRootGroup();
    T_NAV_vSetNavUINoteWithTimeout(&Delete_Default_Group, nullptr, 2, FALSE);
    T_NAV_GROUP_DATA_bSetDefaultGroup(root);
    H_DATABASE_bUpdateValueU32(FCID_SNDG, root, P_NORMAL);
    T_NAV_GROUP_vSwitchToBrowseMode();
}

// The group slots the root still reaches.
std::bitset<NAV_MAX_WAYPOINTS> Reachable()
{
    std::bitset<NAV_MAX_WAYPOINTS> seen;
    const U16 root = T_NAV_GROUP_DATA_nGetRootGroup();
    if (NAV_bIsGroupId(root))
        seen.set(NAV_u32GroupSlot(root));
    T_NAV_GROUP_SELECT_bWalkBelow(
        root,
        [](U16 item, U16, void* ctx) -> BOOLEAN {
            if (NAV_bIsGroupId(item))
                static_cast<std::bitset<NAV_MAX_WAYPOINTS>*>(ctx)->set(NAV_u32GroupSlot(item));
            return TRUE;
        },
        &seen);
    return seen;
}

// A group taken out of the tree no longer names a parent, so a default group
// below it is seen not to reach the root any more. One still linked from
// elsewhere keeps its parent: a header without one would pass for the root.
void Detach(const std::vector<U16>& groups)
{
    if (groups.empty())
        return;
    const std::bitset<NAV_MAX_WAYPOINTS> reached = Reachable();
    for (U16 group : groups) {
        const GROUP_HEADER* h = Header(group);
        if (h == nullptr || h->u16ParentIndex == NAV_ID_NONE || reached.test(NAV_u32GroupSlot(group)))
            continue;
        GROUP_HEADER copy = *h;
        copy.u16ParentIndex = NAV_ID_NONE;
        T_NAV_GROUP_DATA_bModifyGroup(group, &copy);
    }
}

bool DirectEntry(U16 group, U16 item)
{
    std::pair<U16, U16> probe{group, item};
    T_NAV_GROUP_SELECT_bWalkBelow(
        group,
        [](U16 it, U16 dir, void* ctx) -> BOOLEAN {
            auto* c = static_cast<std::pair<U16, U16>*>(ctx);
            if (dir == c->first && it == c->second) {
                c->first = NAV_ID_NONE;
                return FALSE;
            }
            return TRUE;
        },
        &probe);
    return probe.first == NAV_ID_NONE;
}

// Unlinks every entry from the directory it was selected in; the default
// group, when among them or below them, goes back to the root.
void UnlinkSelection()
{
    T_NAV_GROUP_PAGE& p = P();
    const U16 n = p.u16SelectedCount < GROUP_MGR_SELECT_MAX ? p.u16SelectedCount : GROUP_MGR_SELECT_MAX;
    std::vector<U16> groups;
    for (U16 i = 0; i < n; i++) {
        const U16 id = p.au16SelectedIDs[i], parent = p.au16SelectedIDParents[i];
        if (id != NAV_ID_NONE && id == T_NAV_GROUP_DATA_nGetDefaultGroup())
            ResetDefaultToRoot();
        if (id == NAV_ID_NONE || parent == NAV_ID_NONE)
            continue;
        if (T_NAV_GROUP_DATA_bRemoveLink(parent, id) && NAV_bIsGroupId(id))
            groups.push_back(id);
    }
    Detach(groups);
    T_NAV_GROUP_vUpdateDefaultGroup();
}

void BackToBrowse()
{
    T_NAV_GROUP_PAGE& p = P();
    T_NAV_GROUP_vSwitchToBrowseMode();
    p.u16SelectedCount = 0;
    p.u16HighlightIndex = 0;
    p.eInputState = STATE_ITEM_LIST;
    ReEnter();
    p.u16HighlightIndex = p.u16ShowItemsCount > 0 ? 0 : NAV_ID_NONE;
}

void KeepSelectionForDone()
{
    P().pfnMultiSelectDone = T_NAV_GROUP_vDeleteSelectedConfirm;
    P().eMultiSelectMode = GROUP_MULTI_SELECT_DELETE;
}

} // namespace

// ---- one instance ----

void T_NAV_GROUP_vDeleteWaypointEX(U32)
{
    NavLock lock;
    const U16 w = Highlighted(ITEM_WAYPOINT);
    if (w == NAV_ID_NONE || WaypointInUse(w))
        return;
    Ask(&Delete_Waypoint, T_NAV_GROUP_vDeleteWaypoint);
}

void T_NAV_GROUP_vDeleteWaypoint(void)
{
    NavLock lock;
    const U16 w = Highlighted(ITEM_WAYPOINT);
    // Navigation may have taken it up while the question was shown.
    if (w == NAV_ID_NONE || WaypointInUse(w))
        return;
    T_NAV_GROUP_DATA_bRemoveLink(P().u16CurrentGroupID, w);
    ReEnter();
    T_NAV_vActivateUpdateHideStatus();
}

void T_NAV_GROUP_vDeleteRouteEX(U32)
{
    NavLock lock;
    if (Highlighted(ITEM_ROUTE) != NAV_ID_NONE)
        Ask(&Delete_Route, T_NAV_GROUP_vDeleteRoute);
}

void T_NAV_GROUP_vDeleteRoute(void)
{
    NavLock lock;
    const U16 r = Highlighted(ITEM_ROUTE);
    if (r == NAV_ID_NONE || RouteInUse(r))
        return;
    T_NAV_GROUP_DATA_bRemoveLink(P().u16CurrentGroupID, r);
    Collect();
    ReEnter();
    T_NAV_vActivateUpdateHideStatus();
}

void T_NAV_GROUP_vDeleteTrackEX(U32)
{
    NavLock lock;
    if (Highlighted(ITEM_TRACK) != NAV_ID_NONE)
        Ask(&Delete_Track, T_NAV_GROUP_vDeleteTrack);
}

void T_NAV_GROUP_vDeleteTrack(void)
{
    NavLock lock;
    const U16 t = Highlighted(ITEM_TRACK);
    if (t == NAV_ID_NONE)
        return;
    T_NAV_GROUP_DATA_bRemoveLink(P().u16CurrentGroupID, t);
    ReEnter();
    T_NAV_vActivateUpdateHideStatus();
}

void T_NAV_GROUP_vDeleteGroupEX(U32)
{
    NavLock lock;
    if (Highlighted(ITEM_GROUP) != NAV_ID_NONE)
        Ask(&Delete_Group, T_NAV_GROUP_vDeleteGroup);
}

void T_NAV_GROUP_vDeleteGroup(void)
{
    NavLock lock;
    const U16 g = Highlighted(ITEM_GROUP);
    if (g == NAV_ID_NONE || Header(g) == nullptr)
        return;
    // Everything below goes with it: nothing navigation steers by may.
    if (T_NAV_GROUP_SELECT_bUsedByNavigation(g)) {
        RefuseInUse();
        return;
    }
    const U16 def = T_NAV_GROUP_DATA_nGetDefaultGroup();
    if (def == g || DirectEntry(g, def))
        ResetDefaultToRoot();
    T_NAV_GROUP_DATA_bRemoveLink(P().u16CurrentGroupID, g);
    if (Header(g) != nullptr) {
        Detach({g});
        T_NAV_GROUP_vUpdateDefaultGroup();
    }
    Collect();
    ReEnter();
    T_NAV_vActivateUpdateHideStatus();
    log_me("waypoint manager: group %04X deleted", (unsigned)g);
}

// ---- all instances ----

void T_NAV_GROUP_vDeleteAllInstancesWaypoint(U32)
{
    NavLock lock;
    const U16 w = Highlighted(ITEM_WAYPOINT);
    if (w == NAV_ID_NONE || WaypointInUse(w))
        return;
    T_MESSAGEBOX_vSetupConfMessageWithTitle(T_NAV_GROUP_TEXT_pc(&Delete_All_Waypoint_Instances), nullptr,
                                            T_NAV_GROUP_vDeleteAllInstancesWaypointMsgConfirm, TRUE, 0);
    Good();
}

// The message box calls these answers directly: they change the page's
// lists, so they take the lock themselves.
void T_NAV_GROUP_vDeleteAllInstancesWaypointMsgConfirm(void)
{
    NavLock lock;
    const U16 w = Highlighted(ITEM_WAYPOINT);
    if (w == NAV_ID_NONE || WaypointInUse(w))
        return;
    T_NAV_GROUP_vDeleteAllInstancesFromGroup(T_NAV_GROUP_DATA_nGetRootGroup(), w);
    Collect();
    ReEnter();
}

void T_NAV_GROUP_vDeleteAllInstancesRoute(U32)
{
    NavLock lock;
    if (Highlighted(ITEM_ROUTE) == NAV_ID_NONE)
        return;
    T_MESSAGEBOX_vSetupConfMessageWithTitle(T_NAV_GROUP_TEXT_pc(&Delete_All_Route_Instances), nullptr,
                                            T_NAV_GROUP_vDeleteAllInstancesRouteMsgConfirm, TRUE, 0);
    Good();
}

void T_NAV_GROUP_vDeleteAllInstancesRouteMsgConfirm(void)
{
    NavLock lock;
    const U16 r = Highlighted(ITEM_ROUTE);
    if (r == NAV_ID_NONE || RouteInUse(r))
        return;
    T_NAV_GROUP_vDeleteAllInstancesFromGroup(T_NAV_GROUP_DATA_nGetRootGroup(), r);
    Collect();
    ReEnter();
}

void T_NAV_GROUP_vDeleteAllInstancesTrack(U32)
{
    NavLock lock;
    const U16 t = Highlighted(ITEM_TRACK);
    if (t == NAV_ID_NONE)
        return;
    T_NAV_GROUP_vDeleteAllInstancesFromGroup(T_NAV_GROUP_DATA_nGetRootGroup(), t);
    ReEnter();
}

void T_NAV_GROUP_vDeleteAllInstancesFromGroup(U16 groupID, U16 itemID)
{
    if (!NAV_bIsGroupId(groupID) || NAV_bIsGroupId(itemID) || itemID == NAV_ID_NONE)
        return;
    NavLock lock;
    // The directories first (each group and route once), then the removals:
    // the tree's shape does not change under the walk.
    struct Dirs {
        std::vector<U16> groups, routes;
        std::bitset<NAV_MAX_WAYPOINTS> g;
        std::bitset<NAV_MAX_ROUTES> r;
    } dirs;
    dirs.groups.push_back(groupID);
    dirs.g.set(NAV_u32GroupSlot(groupID));
    T_NAV_GROUP_SELECT_bWalkBelow(
        groupID,
        [](U16 item, U16, void* ctx) -> BOOLEAN {
            auto* d = static_cast<Dirs*>(ctx);
            if (NAV_bIsGroupId(item) && !d->g.test(NAV_u32GroupSlot(item))) {
                d->g.set(NAV_u32GroupSlot(item));
                d->groups.push_back(item);
            } else if (NAV_bIsRouteId(item) && !d->r.test(NAV_u32RouteIndex(item))) {
                d->r.set(NAV_u32RouteIndex(item));
                d->routes.push_back(item);
            }
            return TRUE;
        },
        &dirs);
    // Each removal takes the first occurrence; a group holds at most 12 per
    // body of its 3000 slots, a route 50 points.
    for (U16 g : dirs.groups)
        for (U32 n = 0; n < NAV_MAX_WAYPOINTS * 12 && T_NAV_GROUP_DATA_bRemoveLink(g, itemID); n++) {
        }
    if (NAV_bIsWaypointId(itemID))
        for (U16 r : dirs.routes)
            for (U32 n = 0; n < NAV_MAX_ROUTE_POINTS && T_NAV_GROUP_DATA_bRemoveLink(r, itemID); n++) {
            }
    T_NAV_vActivateUpdateHideStatus();
}

// ---- a multi-selection ----

void T_NAV_GROUP_vDeleteSelectedConfirm(void)
{
    NavLock lock;
    P().pfnNavConfYes = T_NAV_GROUP_vDeleteSelectedItemsEx;
    P().pfnNavConfNo = T_NAV_GROUP_vCancelDeleteSelectedItemsEx;
    T_MESSAGEBOX_vSetupConfMessageWithTitle(T_NAV_GROUP_TEXT_pc(&Are_you_sure_to_delete), T_NAV_GROUP_vNavConfNo,
                                            T_NAV_GROUP_vNavConfYes, TRUE, 0);
}

void T_NAV_GROUP_vCancelDeleteSelectedItemsEx(void)
{
    NavLock lock;
    KeepSelectionForDone();
    Good();
}

void T_NAV_GROUP_vDeleteSelectedItemsEx(void)
{
    NavLock lock;
    // Checked whether or not a leg is running: a selected group stands for
    // everything below it.
    if (T_NAV_GROUP_SELECT_bSelectionUsedByNavigation()) {
        RefuseInUse();
        KeepSelectionForDone();
        return;
    }
    // The busy notice waits for the view task, which needs the lock to draw.
    const ERC e = L_MUTEX_Unlock(RES_NAV_DATA);
    T_NAV_vStartBusy();
    if (e == 0 || e == -lsMUTEX_NESTED)
        L_MUTEX_LockWait(RES_NAV_DATA);
    // The selection may have changed while the lock was free: check again.
    if (T_NAV_GROUP_SELECT_bSelectionUsedByNavigation()) {
        T_NAV_vStopBusy();
        RefuseInUse();
        KeepSelectionForDone();
        return;
    }
    log_me("waypoint manager: deleting %u selected items", (unsigned)P().u16SelectedCount);
    UnlinkSelection();
    Collect();
    BackToBrowse();
    T_NAV_vStopBusy();
    T_NAV_vActivateUpdateHideStatus();
}

void T_NAV_GROUP_vDeleteSelectedItems(U32)
{
    NavLock lock;
    if (T_NAV_GROUP_SELECT_bSelectionUsedByNavigation()) {
        RefuseInUse();
        return;
    }
    UnlinkSelection();
    BackToBrowse();
    T_NAV_vActivateUpdateHideStatus();
}

// ---- the edited group ----

void T_NAV_GROUP_vRemoveItemConfirm(void)
{
    NavLock lock;
    T_NAV_GROUP_PAGE& p = P();
    const U16 item = T_NAV_GROUP_u16HighlightedItem();
    if (item == NAV_ID_NONE)
        return;
    // The collection below would take a travelled route linked nowhere else.
    if (NAV_bIsRouteId(item) && RouteInUse(item))
        return;
    if (T_NAV_GROUP_DATA_bRemoveLink(p.u16CurrentEditGroupID, item) &&
        p.u32GroupEditUndoListCount < GROUP_MGR_LIST_SIZE)
        p.au32GroupEditUndoList[p.u32GroupEditUndoListCount++] = 0x80000000u | item;
    Collect();
    ReEnter();
}

void T_NAV_GROUP_DELETE_vInstall(void)
{
    T_NAV_GROUP_OPS ops = *T_NAV_GROUP_pOps();
    ops.pfnRemoveItemConfirm = T_NAV_GROUP_vRemoveItemConfirm;
    T_NAV_GROUP_vSetOps(&ops);
}
