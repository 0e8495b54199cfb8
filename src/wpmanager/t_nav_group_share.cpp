// Share, lock, hide and show. A change of sharing replaces the item in its
// group by a converted copy and drops the old record when nothing refers to
// it any more, except a waypoint navigation steers to, which stays while it
// does. The route being travelled is never replaced: the operation is
// refused with the in-use note. Hiding and showing change flags in place.
#include "wpmanager/t_nav_group_share.h"

#include <string.h>

#include <vector>

#include "core/u_lang_texts.h"
#include "kernel/l_clock.h"
#include "kernel/l_log.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_twr.h"
#include "navigation/t_nav.h"
#include "navigation/t_nav_alarm.h"
#include "navigation/t_nav_confirm.h"
#include "platform/p_ids.h"
#include "ui/t_view.h"
#include "wpmanager/t_nav_group.h"
#include "wpmanager/t_nav_group_dupe.h"
#include "wpmanager/t_nav_group_dupe_internal.h"
#include "wpmanager/t_nav_group_internal.h"
#include "wpmanager/t_nav_group_share_internal.h"

namespace tnavgroupshare {
void (*g_pfnPause)(TICKS t) = L_CLOCK_Sleep;
} // namespace tnavgroupshare

namespace {

using NavLock = L_MUTEX_Scope<RES_NAV_DATA>;
using tnavgroupdupe::Journal;

constexpr TICKS kPauseTicks = 3;

T_NAV_GROUP_PAGE& P() { return *T_NAV_GROUP_pPage(); }

void Click(bool good) { L_SEMA_Signal(good ? SEMA_KEYCLICK_GOOD : SEMA_KEYCLICK_BAD); }

bool IsGroupFormId(U16 id) { return NAV_bIsGroupId(id) && id != NAV_ID_ROOT_LOCK_BODY; }

GROUP_HEADER* Header(U16 id)
{
    if (!IsGroupFormId(id))
        return nullptr;
    GROUP_SLOT* s = T_NAV_pGetGroupSlot(id);
    if (s == nullptr || s->header.u8Status != WPT_STATUS_GROUP_HEADER)
        return nullptr;
    return &s->header;
}

const WAYPOINT* StoredWaypoint(U16 id)
{
    if (!NAV_bIsWaypointId(id))
        return nullptr;
    const WAYPOINT* w = T_NAV_pGetWaypoint(id);
    if (w == nullptr || (w->u8Status != WPT_STATUS_STORED && w->u8Status != WPT_STATUS_MOB))
        return nullptr;
    return w;
}

const ROUTE* StoredRoute(U16 id)
{
    if (!NAV_bIsRouteId(id))
        return nullptr;
    const ROUTE* r = T_NAV_pGetRoute(NAV_u32RouteIndex(id));
    return r != nullptr && T_NAV_bRouteUsed(r) ? r : nullptr;
}

bool OwnTrack(U16 id)
{
    if (!NAV_bIsAnyTrackId(id) || (id & NAV_ID_UNIT_MASK) != T_NAV_GROUP_DATA_u16Getu7UnitID())
        return false;
    const TRACK_HEADER* t = T_NAV_pGetTrackHeader(NAV_u32TrackIndex(id));
    return t != nullptr && t->u16Count != 0;
}

bool IsMob(U16 id)
{
    const WAYPOINT* w = StoredWaypoint(id);
    return w != nullptr && w->u8Status == WPT_STATUS_MOB;
}

// TRUE when the item exists and its sharing is not yet the one wanted.
bool NeedsSharing(U16 id, bool notShared)
{
    if (const GROUP_HEADER* h = Header(id))
        return (bool)h->bWpNotShared != notShared;
    if (const WAYPOINT* w = StoredWaypoint(id))
        return (bool)w->bWpNotShared != notShared;
    if (const ROUTE* r = StoredRoute(id))
        return (bool)r->bRtNotShared != notShared;
    return false;
}

// The in-use refusal: nothing changes.
void RefuseInUse()
{
    T_NAV_vSetNavUINote(&MultiDelete_Canceled_By_Nav, nullptr, FALSE);
    Click(false);
}

void OutOfMemory()
{
    T_NAV_vSetNavUINoteWithTimeout(&Out_of_waypoint_route_memory, nullptr, 5, FALSE);
    T_VIEW_vRequestExpeditedViewUpdate();
}

// Entries of the selection that count (neither id nor parent 0xFFFF).
template <typename F> void ForEachSelected(F f)
{
    const T_NAV_GROUP_PAGE& p = P();
    const U32 n = p.u16SelectedCount < GROUP_MGR_LIST_SIZE ? p.u16SelectedCount : GROUP_MGR_LIST_SIZE;
    for (U32 i = 0; i < n; i++) {
        const U16 id = p.au16SelectedIDs[i], parent = p.au16SelectedIDParents[i];
        if (id == NAV_ID_NONE || parent == NAV_ID_NONE)
            continue;
        if (!f(id, parent))
            return;
    }
}

bool SelectionInUse(bool notShared)
{
    bool used = false;
    ForEachSelected([&](U16 id, U16) {
        used = NeedsSharing(id, notShared) && T_NAV_GROUP_bTravelledRouteAtOrBelow(id);
        return !used;
    });
    return used;
}

// Root members that a share or lock of all items would replace while
// navigation uses them (a man-overboard waypoint of the root keeps its flag).
bool RootInUse(bool notShared)
{
    for (U16 id : tnavgroupdupe::Members(T_NAV_GROUP_DATA_nGetRootGroup()))
        if (!IsMob(id) && NeedsSharing(id, notShared) && T_NAV_GROUP_bTravelledRouteAtOrBelow(id))
            return true;
    return false;
}

void SetHidden(U16 id, bool hide)
{
    if (id == NAV_ID_NONE)
        return;
    NavLock lock;
    if (GROUP_HEADER* h = Header(id)) {
        if ((bool)h->bHide != hide) {
            GROUP_HEADER copy = *h;
            copy.bHide = hide;
            T_NAV_GROUP_DATA_bModifyGroup(id, &copy);
        }
    } else if (const WAYPOINT* w = StoredWaypoint(id)) {
        if ((bool)w->bHide != hide) {
            WAYPOINT copy = *w;
            copy.bHide = hide;
            T_NAV_vSaveWaypoint(id, &copy, FALSE, FALSE);
        }
    } else if (const ROUTE* r = StoredRoute(id)) {
        if ((bool)r->bHide != hide) {
            ROUTE copy = *r;
            copy.bHide = hide;
            T_NAV_bSaveRoute(NAV_u32RouteIndex(id), &copy, FALSE);
        }
    } else if (OwnTrack(id)) {
        const U32 t = NAV_u32TrackIndex(id);
        if ((T_NAV_bGetTrackVisibility(t) != FALSE) == hide)
            T_NAV_vSetTrackVisibility(t, hide ? FALSE : TRUE);
    }
    T_NAV_vActivateUpdateHideStatus();
}

void ShareSelection(bool notShared)
{
    NavLock lock;
    if (SelectionInUse(notShared)) {
        RefuseInUse();
        return;
    }
    T_NAV_GROUP_vStartBusyUnlocked();
    // The records reach flash together, with one flush, when the walk ends;
    // when they cannot, memory is put back to what flash holds and the
    // store says so.
    const U16 root = T_NAV_GROUP_DATA_nGetRootGroup();
    S32 result = -1;
    bool saved = false;
    U32 n = 0;
    const bool began = T_NAV_TWR_bBeginBatch() != FALSE;
    if (began) {
        result = 1;
        ForEachSelected([&](U16 id, U16 parent) {
            result = T_NAV_GROUP_s32HandleShareLockSelectedItem(id, parent, notShared);
            n++;
            return result >= 0;
        });
        T_NAV_GROUP_DATA_vScanGroupForGarbageCollection(root);
        saved = T_NAV_TWR_bEndBatch() != FALSE;
    }
    T_NAV_GROUP_PAGE& p = P();
    p.eInputState = STATE_ITEM_LIST;
    T_NAV_GROUP_vSwitchToBrowseMode();
    T_NAV_GROUP_bEnterGroup(root, NAV_ID_NONE);
    p.u16SelectedCount = 0;
    T_NAV_vStopBusy();
    const char* what = notShared ? "lock" : "share";
    if (began && !saved) {
        log_me("waypoint manager: %s of the selection failed: not saved, nothing changed", what);
        return;
    }
    if (result < 0)
        OutOfMemory();
    log_me("waypoint manager: %s of %u selected items%s", what, (unsigned)n, result < 0 ? " stopped: out of memory" : "");
}

void VisibilityOfSelection(bool hide)
{
    NavLock lock;
    T_NAV_GROUP_vStartBusyUnlocked();
    U32 n = 0;
    ForEachSelected([&](U16 id, U16) {
        SetHidden(id, hide);
        n++;
        return true;
    });
    log_me("waypoint manager: %u selected items %s", (unsigned)n, hide ? "hidden" : "shown");
    T_NAV_GROUP_vSwitchToBrowseMode();
    P().u16SelectedCount = 0;
    T_NAV_vStopBusy();
    T_NAV_vActivateUpdateHideStatus();
}

void ShareAll(bool notShared)
{
    NavLock lock;
    if (RootInUse(notShared)) {
        RefuseInUse();
        return;
    }
    T_NAV_TWR_vSetMultiWaypointFlag(TRUE);
    T_NAV_GROUP_vStartBusyUnlocked();
    const U16 root = T_NAV_GROUP_DATA_nGetRootGroup();
    // The walk's records reach flash together, with one flush, while the
    // busy notice is still up, or memory is put back and the store says so;
    // the clean-up after it has a batch of its own.
    S32 result = -1;
    bool saved = false;
    const bool began = T_NAV_TWR_bBeginBatch() != FALSE;
    if (began) {
        T_NAV_TWR_bDisableShareLockSeperator(TRUE);
        result = T_NAV_GROUP_s32ChangeAllItemShareOrHide(root, notShared ? CHANGE_ITEM_TO_LOCK : CHANGE_ITEM_TO_SHARE);
        T_NAV_TWR_bDisableShareLockSeperator(FALSE);
        T_NAV_TWR_vStatisticWaypointStore(TRUE);
        T_NAV_TWR_vStatisticRouteStore(TRUE);
        saved = T_NAV_TWR_bEndBatch() != FALSE;
    }
    T_NAV_vStopBusy();
    const bool failed = began && !saved;
    if (!failed) {
        if (result < 0)
            OutOfMemory();
        if (saved && T_NAV_TWR_bBeginBatch()) {
            T_NAV_GROUP_DATA_vScanGroupForGarbageCollection(root);
            T_NAV_TWR_bEndBatch();
        }
        T_NAV_TWR_vStatisticWaypointStore(TRUE);
        T_NAV_TWR_vStatisticRouteStore(TRUE);
    }
    T_NAV_TWR_vSetMultiWaypointFlag(FALSE);
    P().eInputState = STATE_ITEM_LIST;
    T_NAV_GROUP_vSwitchToBrowseMode();
    T_NAV_GROUP_bEnterGroup(root, NAV_ID_NONE);
    const char* what = notShared ? "lock" : "share";
    if (failed)
        log_me("waypoint manager: %s of all items failed: not saved, nothing changed", what);
    else
        log_me("waypoint manager: %s of all items%s", what, result < 0 ? " stopped: out of memory" : "");
}

void VisibilityOfAll(bool hide)
{
    NavLock lock;
    T_NAV_GROUP_vStartBusyUnlocked();
    T_NAV_GROUP_s32ChangeAllItemShareOrHide(T_NAV_GROUP_DATA_nGetRootGroup(),
                                            hide ? CHANGE_ITEM_TO_HIDE : CHANGE_ITEM_TO_SHOW);
    T_NAV_vStopBusy();
    T_NAV_GROUP_vSwitchToBrowseMode();
}

} // namespace

S32 T_NAV_GROUP_s32HandleShareLockSelectedItem(U16 uId, U16 uParentGpIndex, BOOLEAN bDestNotShared)
{
    NavLock lock;
    const bool F = bDestNotShared != FALSE;
    const U16 P0 = uParentGpIndex;
    if (!NeedsSharing(uId, F))
        return 1;
    // A group holds only items of its own sharing: inside a group of the
    // other sharing the item cannot change (the root holds both).
    if (P0 != T_NAV_GROUP_DATA_nGetRootGroup()) {
        const GROUP_HEADER* ph = Header(P0);
        if (ph == nullptr || (bool)ph->bWpNotShared != F)
            return 1;
    }
    if (IsGroupFormId(uId)) {
        if (T_NAV_GROUP_u16CopySelectedGroupContent(uId, P0, bDestNotShared) == NAV_ID_NONE)
            return -1;
        T_NAV_GROUP_DATA_bRemoveLink(P0, uId);
        T_NAV_vActivateUpdateHideStatus();
        return 1;
    }
    const bool isWaypoint = NAV_bIsWaypointId(uId);
    Journal j;
    const U16 conv =
        isWaypoint ? tnavgroupdupe::ConvertWaypoint(uId, F, j) : tnavgroupdupe::ConvertRoute(uId, F, j);
    if (conv == NAV_ID_NONE) {
        tnavgroupdupe::Undo(j);
        return -1;
    }
    T_NAV_vActivateUpdateHideStatus();
    // The converted record may already be a member (an equal one was found).
    // In the root it goes to the part of its sharing; in a group it takes
    // the old record's place (the group may hold one of equal content).
    bool linked;
    if (tnavgroupdupe::DirectMember(P0, conv))
        linked = T_NAV_GROUP_DATA_bRemoveLink(P0, uId) != FALSE;
    else if (P0 == T_NAV_GROUP_DATA_nGetRootGroup())
        linked = T_NAV_GROUP_DATA_bAddLink(P0, conv) && T_NAV_GROUP_DATA_bRemoveLink(P0, uId);
    else
        linked = T_NAV_GROUP_DATA_bReplaceLink(P0, uId, conv) != FALSE;
    if (!linked) {
        tnavgroupdupe::Undo(j);
        return 1;
    }
    if (!T_NAV_GROUP_DATA_bIsInAnyGroup(uId)) {
        // A waypoint a stored route still uses stays for that route, and one
        // navigation steers to stays while it does.
        if (isWaypoint && !T_NAV_bWaypointUsedInSavedRoute(uId) && !T_NAV_GROUP_bWaypointKeptForNavigation(uId))
            T_NAV_bDeleteWaypoint(uId, FALSE);
        else if (!isWaypoint)
            T_NAV_bDeleteRoute(NAV_u32RouteIndex(uId), FALSE);
    }
    return 1;
}

void T_NAV_GROUP_vHideOneItem(U16 slotIndex) { SetHidden(slotIndex, true); }
void T_NAV_GROUP_vShowOneItem(U16 slotIndex) { SetHidden(slotIndex, false); }

S32 T_NAV_GROUP_s32ChangeAllItemShareOrHide(U16 indexGroup, CHANGE_ITEM_MODE changeMode)
{
    NavLock lock;
    if (Header(indexGroup) == nullptr)
        return 1;
    // Every member is taken aside first: the changes rewrite (and may free)
    // the bodies being walked.
    const std::vector<U16> items = tnavgroupdupe::Members(indexGroup);
    const bool sharing = changeMode == CHANGE_ITEM_TO_SHARE || changeMode == CHANGE_ITEM_TO_LOCK;
    for (U16 id : items) {
        if (IsMob(id)) {
            Click(false);
            continue;
        }
        const bool known = IsGroupFormId(id) || NAV_bIsWaypointId(id) || NAV_bIsRouteId(id) || OwnTrack(id);
        if (!known)
            continue;
        if (sharing) {
            if (tnavgroupshare::g_pfnPause != nullptr)
                tnavgroupshare::g_pfnPause(kPauseTicks);
            if (T_NAV_GROUP_s32HandleShareLockSelectedItem(id, indexGroup, changeMode == CHANGE_ITEM_TO_LOCK) < 0)
                return -1;
        } else {
            SetHidden(id, changeMode == CHANGE_ITEM_TO_HIDE);
        }
    }
    return 1;
}

void T_NAV_GROUP_vShareSelectedItems(U32) { ShareSelection(false); }
void T_NAV_GROUP_vNoShareSelectedItems(U32) { ShareSelection(true); }
void T_NAV_GROUP_vHideSelectedItems(U32) { VisibilityOfSelection(true); }
void T_NAV_GROUP_vShowSelectedItems(U32) { VisibilityOfSelection(false); }
void T_NAV_GROUP_vSelectAllAndShare(U32) { ShareAll(false); }
void T_NAV_GROUP_vSelectAllAndLock(U32) { ShareAll(true); }
void T_NAV_GROUP_vSelectAllAndHide(U32) { VisibilityOfAll(true); }
void T_NAV_GROUP_vSelectAllAndShow(U32) { VisibilityOfAll(false); }
