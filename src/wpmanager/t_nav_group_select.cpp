// Multi-selection of the manager. Every walk over the group tree here is
// iterative and enters each group slot at most once, so a tree whose
// parent links or body chains loop still ends; nothing recurses on the
// navigation task's small stack.
#include "wpmanager/t_nav_group_select.h"

#include <bitset>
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
#include "navigation/t_nav_route.h"
#include "navigation/t_nav_travel.h"
#include "platform/p_ids.h"
#include "wpmanager/t_nav_group.h"
#include "wpmanager/t_nav_group_delete.h"
#include "wpmanager/t_nav_group_ops.h"
#include "wpmanager/t_nav_group_select_internal.h"
#include "wpmanager/t_nav_group_text.h"

// Pause between the "Only groups" note and the refusal click in Set As Default. It is a pointer so
// it can be replaced, and the caller skips the pause when it is null.
void (*g_pfnNavGroupSelectPause)(TICKS) = L_CLOCK_Sleep;

// The done actions of the other selection purposes (menu actions of their
// own modules).
void T_NAV_GROUP_vExportSelectedItems(U32);
void T_NAV_GROUP_vCopySelectedItems(U32);
void T_NAV_GROUP_vCutSelectedItems(U32);
void T_NAV_GROUP_vShowSelectedItems(U32);
void T_NAV_GROUP_vHideSelectedItems(U32);
void T_NAV_GROUP_vShareSelectedItems(U32);
void T_NAV_GROUP_vNoShareSelectedItems(U32);

namespace {

using NavLock = L_MUTEX_Scope<RES_NAV_DATA>;
using SlotSet = std::bitset<NAV_MAX_WAYPOINTS>;

// Every helper and entry point below reaches the manager page through this accessor. It
// dereferences the page pointer without a check.
T_NAV_GROUP_PAGE& P() { return *T_NAV_GROUP_pPage(); }

// Returns a header only for a group id whose slot is marked as a group header. A free slot, a body
// slot or a non-group id all read as missing (nullptr), so the callers treat them alike.
const GROUP_HEADER* Header(U16 id)
{
    if (!NAV_bIsGroupId(id))
        return nullptr;
    const GROUP_SLOT* s = T_NAV_pGetGroupSlot(id);
    return s != nullptr && s->header.u8Status == WPT_STATUS_GROUP_HEADER ? &s->header : nullptr;
}

// Null for a non-route id, an index with no route, or a route slot that is not in use.
const ROUTE* StoredRoute(U16 id)
{
    if (!NAV_bIsRouteId(id))
        return nullptr;
    const ROUTE* r = T_NAV_pGetRoute(NAV_u32RouteIndex(id));
    return r != nullptr && T_NAV_bRouteUsed(r) ? r : nullptr;
}

// Calls fn(item) for every entry of the group's body chain, free entries
// skipped; a body is read once, so a chain that loops ends. fn returns
// false to stop; so does this.
template <class F> bool ForEachInGroup(U16 group, F fn)
{
    const GROUP_HEADER* h = Header(group);
    if (h == nullptr)
        return true;
    // Slots already read, indexed by slot number rather than by id. A body chain that links back
    // to an earlier body therefore stops at the repeat.
    SlotSet seen;
    for (U16 b = h->u16FirstBodyIndex; b != NAV_ID_NONE;) {
        const U32 slot = NAV_u32GroupSlot(b);
        // An out-of-range slot or a repeated body ends the walk with true, the same as a normal
        // end. Only the visitor's false makes this function return false.
        if (slot >= NAV_MAX_WAYPOINTS || seen.test(slot))
            break;
        seen.set(slot);
        const GROUP_SLOT* body = T_NAV_pGetGroupSlot(b);
        // A link to a slot that is not a body also ends the chain quietly, keeping the items
        // already visited.
        if (body == nullptr || body->body.u8Status != WPT_STATUS_GROUP_BODY)
            break;
        for (U16 item : body->body.u16Item)
            if (item != NAV_ID_NONE && !fn(item))
                return false;
        b = body->body.u16NextIndex;
    }
    return true;
}

// The parent of a group, 0xFFFF for none or a missing slot.
U16 GroupParent(U16 g)
{
    const GROUP_HEADER* h = Header(g);
    return h != nullptr ? h->u16ParentIndex : NAV_ID_NONE;
}

// TRUE when group X is start or lies above it; a loop ends at its repeat.
bool ChainPassesThrough(U16 start, U16 x)
{
    // Climbs parent links from start until the id is no longer a group. For example, with G3 -> G2
    // -> G1 -> none and x = G1, it returns true on the third step; with x = G5 it returns false
    // once the parent is none.
    SlotSet seen;
    for (U16 g = start; NAV_bIsGroupId(g);) {
        const U32 slot = NAV_u32GroupSlot(g);
        if (seen.test(slot))
            return false;
        seen.set(slot);
        if (g == x)
            return true;
        g = GroupParent(g);
    }
    return false;
}

// S holds the highlighted item through the current path: S is the current
// directory D, or a group above it (above P when D is a route).
bool HoldsThroughPath(U16 s, U16 d, U16 p)
{
    // Selecting the current directory itself covers every row shown. Otherwise only a group can be
    // an ancestor. A route is not on the group parent chain, so the climb for a route starts from
    // its parent p.
    if (s == d)
        return NAV_bIsGroupId(s) || NAV_bIsRouteId(s);
    if (!NAV_bIsGroupId(s))
        return false;
    return ChainPassesThrough(NAV_bIsRouteId(d) ? p : d, s);
}

// Leaves X out of selected ancestor S by selecting everything beside the
// path from S down to X. Items beyond the cap are lost.
void ExpandAround(U16 s, U16 x, U16 d, U16 p)
{
    // For a route directory, the route's other waypoints are selected first, with the route as
    // directory and p above it. The route then becomes the excluded child one level up, in p.
    U16 dir = d;
    if (NAV_bIsRouteId(d)) {
        if (const ROUTE* r = StoredRoute(d)) {
            // nCount is clamped so a bad count cannot read past anWaypoint.
            const U32 n = r->nCount < NAV_MAX_ROUTE_POINTS ? r->nCount : NAV_MAX_ROUTE_POINTS;
            for (U32 i = 0; i < n; i++)
                if (r->anWaypoint[i] != NAV_ID_NONE && r->anWaypoint[i] != x)
                    T_NAV_GROUP_SELECT_bAppend(r->anWaypoint[i], d, p);
        }
        x = d;
        dir = p;
    }
    // This is reached when the selected ancestor was the route itself: its other waypoints are all
    // that is needed.
    if (s == x)
        return;
    SlotSet seen;
    // At each level, every sibling except the child on the path is appended, with dir and its
    // parent recorded. The loop then climbs. For example, with S = G1, D = G2 under G1 and X = W5:
    // G2's items except W5 are appended, then G1's items except G2, then it stops at G1. The
    // caller then clears S's own entry.
    while (NAV_bIsGroupId(dir)) {
        const U32 slot = NAV_u32GroupSlot(dir);
        const GROUP_HEADER* h = Header(dir);
        if (h == nullptr || seen.test(slot))
            return;
        seen.set(slot);
        const U16 parent = h->u16ParentIndex;
        const U16 skip = x;
        ForEachInGroup(dir, [&](U16 item) {
            if (item != skip)
                T_NAV_GROUP_SELECT_bAppend(item, dir, parent);
            return true;
        });
        if (dir == s)
            return;
        x = dir;
        dir = parent;
    }
}

// An entry lies below newly selected X (a group or a route).
bool AbsorbedBy(U16 x, U16 parent, U16 grandparent)
{
    // An entry whose directory is route X is one of that route's waypoints. For group X, the
    // entry's directory (or its grandparent, when the directory is a route) must be X or lie below
    // it.
    if (NAV_bIsRouteId(x))
        return parent == x;
    if (!NAV_bIsGroupId(x))
        return false;
    return ChainPassesThrough(NAV_bIsGroupId(parent) ? parent : grandparent, x);
}

// Both texts are rebuilt from empty. The instruction becomes "Select items to", a space, then the
// verb.
void SetBarAndInstruction(const ARRAY_OF_STRING_PTRS* bar, const ARRAY_OF_STRING_PTRS* verb)
{
    T_NAV_GROUP_PAGE& p = P();
    T_NAV_GROUP_TEXT_vClear(p.strLowSelectionBarText, GROUP_MGR_BAR_TEXT);
    T_NAV_GROUP_TEXT_vAppend(p.strLowSelectionBarText, GROUP_MGR_BAR_TEXT, T_NAV_GROUP_TEXT_pc(bar));
    T_NAV_GROUP_TEXT_vClear(p.strInstructionText, GROUP_MGR_INSTRUCTION_TEXT);
    T_NAV_GROUP_TEXT_vAppend(p.strInstructionText, GROUP_MGR_INSTRUCTION_TEXT, T_NAV_GROUP_TEXT_pc(&Select_items_to));
    T_NAV_GROUP_TEXT_vAppendSep(p.strInstructionText, GROUP_MGR_INSTRUCTION_TEXT, " ");
    T_NAV_GROUP_TEXT_vAppend(p.strInstructionText, GROUP_MGR_INSTRUCTION_TEXT, T_NAV_GROUP_TEXT_pc(verb));
}

// Not-shared bit of the current directory: 1 locked, 0 shared, -1 missing.
int DirectoryLocked(U16 d)
{
    if (const GROUP_HEADER* h = Header(d))
        return h->bWpNotShared ? 1 : 0;
    if (const ROUTE* r = StoredRoute(d))
        return r->bRtNotShared ? 1 : 0;
    return -1;
}

bool WaypointUsed(U16 w) { return T_NAV_bWaypointInCurrentRoute(w) != FALSE; }
bool RouteUsed(U16 r) { return T_NAV_bIsRouteActive(r) != FALSE; }

// Visitor for the walk below an item. On the first waypoint of the current route or active route,
// it sets the caller's flag and returns FALSE, which stops the walk. Groups never count as used
// themselves.
BOOLEAN UsedVisit(U16 item, U16, void* ctx)
{
    bool used = NAV_bIsWaypointId(item) ? WaypointUsed(item) : NAV_bIsRouteId(item) ? RouteUsed(item) : false;
    if (used)
        *static_cast<bool*>(ctx) = true;
    return !used;
}

} // namespace

// ---- the list ----

U16 T_NAV_GROUP_SELECT_u16Count(void) { return P().u16SelectedCount; }

// Checks the cap as well as the count, so a count that grew past the arrays is never read beyond
// them.
BOOLEAN T_NAV_GROUP_SELECT_bGet(U16 u16Index, GROUP_MGR_SELECTED* pOut)
{
    const T_NAV_GROUP_PAGE& p = P();
    if (pOut == nullptr || u16Index >= p.u16SelectedCount || u16Index >= GROUP_MGR_SELECT_MAX)
        return FALSE;
    *pOut = {p.au16SelectedIDs[u16Index], p.au16SelectedIDParents[u16Index], p.au16SelectedIDGrandparents[u16Index]};
    return TRUE;
}

// Only the count is reset; the arrays keep stale entries that nothing reads past the count.
void T_NAV_GROUP_SELECT_vClear(void) { P().u16SelectedCount = 0; }

// There is no duplicate check. Callers such as the toggle decide whether an instance is already
// present.
BOOLEAN T_NAV_GROUP_SELECT_bAppend(U16 u16Item, U16 u16Parent, U16 u16Grandparent)
{
    T_NAV_GROUP_PAGE& p = P();
    if (p.u16SelectedCount >= GROUP_MGR_SELECT_MAX)
        return FALSE;
    p.au16SelectedIDs[p.u16SelectedCount] = u16Item;
    p.au16SelectedIDParents[p.u16SelectedCount] = u16Parent;
    p.au16SelectedIDGrandparents[p.u16SelectedCount] = u16Grandparent;
    p.u16SelectedCount++;
    return TRUE;
}

// A stable pass: entries keep their order, and holes (NAV_ID_NONE) are dropped. The count is
// clamped to the cap first.
void T_NAV_GROUP_SELECT_vCompact(void)
{
    T_NAV_GROUP_PAGE& p = P();
    const U16 n = p.u16SelectedCount < GROUP_MGR_SELECT_MAX ? p.u16SelectedCount : GROUP_MGR_SELECT_MAX;
    U16 kept = 0;
    for (U16 i = 0; i < n; i++) {
        if (p.au16SelectedIDs[i] == NAV_ID_NONE)
            continue;
        p.au16SelectedIDs[kept] = p.au16SelectedIDs[i];
        p.au16SelectedIDParents[kept] = p.au16SelectedIDParents[i];
        p.au16SelectedIDGrandparents[kept] = p.au16SelectedIDGrandparents[i];
        kept++;
    }
    p.u16SelectedCount = kept;
}

void T_NAV_GROUP_SELECT_vToggle(U16 x, U16 d, U16 par)
{
    T_NAV_GROUP_PAGE& p = P();
    if (x == NAV_ID_NONE)
        return;
    // An oversized count is cut back so the scan below stays inside the arrays.
    if (p.u16SelectedCount > GROUP_MGR_SELECT_MAX)
        p.u16SelectedCount = GROUP_MGR_SELECT_MAX;
    if (p.u16SelectedCount == 0) {
        T_NAV_GROUP_SELECT_bAppend(x, d, par);
        return;
    }
    bool cleared = false;
    // The count read once: expansions append behind it and end the toggle.
    const U16 n = p.u16SelectedCount;
    for (U16 i = 0; i < n; i++) {
        const U16 s = p.au16SelectedIDs[i];
        if (s == NAV_ID_NONE)
            continue;
        // An instance is an item in a directory. The same waypoint selected through another group
        // or route is a different entry and does not match here.
        if (s == x && p.au16SelectedIDParents[i] == d) {
            p.au16SelectedIDs[i] = NAV_ID_NONE;
            T_NAV_GROUP_SELECT_vCompact();
            return;
        }
        // For example, with G1 selected at the root and W5 toggled inside G2 under G1, the chain
        // from G2 reaches G1. G1 is then replaced by everything beside the path to W5.
        if (HoldsThroughPath(s, d, par)) {
            ExpandAround(s, x, d, par);
            p.au16SelectedIDs[i] = NAV_ID_NONE;
            T_NAV_GROUP_SELECT_vCompact();
            return;
        }
        // The scan continues after an absorbed entry, so every entry below X is cleared before X
        // is added.
        if (AbsorbedBy(x, p.au16SelectedIDParents[i], p.au16SelectedIDGrandparents[i])) {
            p.au16SelectedIDs[i] = NAV_ID_NONE;
            cleared = true;
        }
    }
    // Absorbed entries go first: X stands for them, so it must find room.
    if (cleared)
        T_NAV_GROUP_SELECT_vCompact();
    T_NAV_GROUP_SELECT_bAppend(x, d, par);
}

void T_NAV_GROUP_SELECT_vStart(GROUP_MGR_MULTI_SELECT_MODE ePurpose, const ARRAY_OF_STRING_PTRS* pBarText,
                               const ARRAY_OF_STRING_PTRS* pVerb, GROUP_MGR_ACTION pfnDone, BOOLEAN bRebuildVisible)
{
    // The whole reset runs under the navigation data lock. The view semaphore at the end makes the
    // page redraw in the new mode.
    NavLock lock;
    T_NAV_GROUP_PAGE& p = P();
    p.u16SelectedCount = 0;
    p.u16HighlightIndex = 0;
    p.eMode = MODE_MULTI_SELECT;
    p.eInputState = STATE_ITEM_LIST;
    SetBarAndInstruction(pBarText, pVerb);
    p.pfnMultiSelectDone = pfnDone;
    p.eMultiSelectMode = ePurpose;
    if (bRebuildVisible)
        T_NAV_vActivateUpdateHideStatus();
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

// ---- walks ----

BOOLEAN T_NAV_GROUP_SELECT_bWalkBelow(U16 u16Item, GROUP_MGR_SELECT_VISIT pfnVisit, void* pContext)
{
    // A null visitor visits nothing and counts as a finished walk.
    if (pfnVisit == nullptr)
        return TRUE;
    // Each route is walked at most once per call. A route linked from two groups is offered to the
    // visitor twice, but its waypoints are offered once.
    std::bitset<NAV_MAX_ROUTES> routes;
    auto walkRoute = [&](U16 r) -> bool {
        const U32 idx = NAV_u32RouteIndex(r);
        if (routes.test(idx))
            return true;
        routes.set(idx);
        const ROUTE* rt = StoredRoute(r);
        if (rt == nullptr)
            return true;
        const U32 n = rt->nCount < NAV_MAX_ROUTE_POINTS ? rt->nCount : NAV_MAX_ROUTE_POINTS;
        for (U32 i = 0; i < n; i++)
            if (rt->anWaypoint[i] != NAV_ID_NONE && !pfnVisit(rt->anWaypoint[i], r, pContext))
                return false;
        return true;
    };
    // For a route, only its waypoints are visited; the route id itself is not passed to the
    // visitor.
    if (NAV_bIsRouteId(u16Item))
        return walkRoute(u16Item) ? TRUE : FALSE;
    if (!NAV_bIsGroupId(u16Item))
        return TRUE;
    // Groups still to enter; each slot enters at most once.
    SlotSet entered;
    std::vector<U16> unvisited{u16Item};
    entered.set(NAV_u32GroupSlot(u16Item));
    // Groups are taken from the back of the list, so the most recently found group is entered
    // first.
    while (!unvisited.empty()) {
        const U16 g = unvisited.back();
        unvisited.pop_back();
        // The visitor sees each item before its contents. A route's waypoints follow at once,
        // while a group found here is queued and entered later.
        const bool go = ForEachInGroup(g, [&](U16 item) {
            if (!pfnVisit(item, g, pContext))
                return false;
            if (NAV_bIsRouteId(item))
                return walkRoute(item);
            if (NAV_bIsGroupId(item) && !entered.test(NAV_u32GroupSlot(item))) {
                entered.set(NAV_u32GroupSlot(item));
                unvisited.push_back(item);
            }
            return true;
        });
        if (!go)
            return FALSE;
    }
    return TRUE;
}

BOOLEAN T_NAV_GROUP_SELECT_bUsedByNavigation(U16 u16Item)
{
    NavLock lock;
    // A waypoint is checked directly; it has nothing below it.
    if (NAV_bIsWaypointId(u16Item))
        return WaypointUsed(u16Item) ? TRUE : FALSE;
    bool used = false;
    // An active route answers at once. Otherwise a route or group is used when anything the walk
    // reaches below it is in use.
    if (NAV_bIsRouteId(u16Item) && RouteUsed(u16Item))
        return TRUE;
    T_NAV_GROUP_SELECT_bWalkBelow(u16Item, UsedVisit, &used);
    return used ? TRUE : FALSE;
}

BOOLEAN T_NAV_GROUP_SELECT_bSelectionUsedByNavigation(void)
{
    NavLock lock;
    const T_NAV_GROUP_PAGE& p = P();
    // The count is clamped like in compaction. The first used entry answers TRUE.
    const U16 n = p.u16SelectedCount < GROUP_MGR_SELECT_MAX ? p.u16SelectedCount : GROUP_MGR_SELECT_MAX;
    for (U16 i = 0; i < n; i++) {
        const U16 s = p.au16SelectedIDs[i];
        if (s != NAV_ID_NONE && T_NAV_GROUP_SELECT_bUsedByNavigation(s))
            return TRUE;
    }
    return FALSE;
}

// ---- menu actions ----

void T_NAV_GROUP_vSelectMultipleAndDelete(U32)
{
    // Only delete, duplicate and move pass TRUE to rebuild the visible-waypoint table. The lambdas
    // below are captureless, so they convert to the done-action pointer and call the other
    // modules' U32 actions with 0.
    T_NAV_GROUP_SELECT_vStart(GROUP_MULTI_SELECT_DELETE, &Wpm_Done, &Delete, T_NAV_GROUP_vDeleteSelectedConfirm, TRUE);
}

void T_NAV_GROUP_vSelectMultipleAndExport(U32)
{
    T_NAV_GROUP_SELECT_vStart(GROUP_MULTI_SELECT_EXPORT, &Wpm_Export_Selected, &Wpm_Export,
                              [] { T_NAV_GROUP_vExportSelectedItems(0); }, FALSE);
}

void T_NAV_GROUP_vSelectMultipleAndDuplicate(U32)
{
    T_NAV_GROUP_SELECT_vStart(GROUP_MULTI_SELECT_DUPLICATE, &Wpm_Paste_Here, &Wpm_Duplicate,
                              [] { T_NAV_GROUP_vCopySelectedItems(0); }, TRUE);
}

void T_NAV_GROUP_vSelectMultipleAndMove(U32)
{
    T_NAV_GROUP_SELECT_vStart(GROUP_MULTI_SELECT_MOVE, &Wpm_Paste_Here, &Wpm_Move,
                              [] { T_NAV_GROUP_vCutSelectedItems(0); }, TRUE);
}

void T_NAV_GROUP_vSelectMultipleAndShow(U32)
{
    T_NAV_GROUP_SELECT_vStart(GROUP_MULTI_SELECT_SHOW, &Wpm_Done, &Wpm_Show,
                              [] { T_NAV_GROUP_vShowSelectedItems(0); }, FALSE);
}

void T_NAV_GROUP_vSelectMultipleAndHide(U32)
{
    T_NAV_GROUP_SELECT_vStart(GROUP_MULTI_SELECT_HIDE, &Wpm_Done, &Wpm_Hide,
                              [] { T_NAV_GROUP_vHideSelectedItems(0); }, FALSE);
}

void T_NAV_GROUP_vSelectMultipleAndShare(U32)
{
    NavLock lock;
    const U16 d = P().u16CurrentGroupID;
    // The root is always allowed. Another directory must read 0 (shared); a locked one (1) or a
    // missing one (-1) gets the note and no selection starts.
    if (d != T_NAV_GROUP_DATA_nGetRootGroup() && DirectoryLocked(d) != 0) {
        T_NAV_vSetNavUINote(&Can_not_be_shared, nullptr, FALSE);
        return;
    }
    T_NAV_GROUP_SELECT_vStart(GROUP_MULTI_SELECT_SHARE, &Wpm_Done, &Wpm_Share,
                              [] { T_NAV_GROUP_vShareSelectedItems(0); }, FALSE);
}

void T_NAV_GROUP_vSelectMultipleAndLock(U32)
{
    NavLock lock;
    const U16 d = P().u16CurrentGroupID;
    // Only a shared directory (0) is refused. A locked directory or a missing one (-1) passes and
    // starts the lock selection.
    if (d != T_NAV_GROUP_DATA_nGetRootGroup() && DirectoryLocked(d) == 0) {
        T_NAV_vSetNavUINote(&can_not_be_locked, nullptr, FALSE);
        return;
    }
    T_NAV_GROUP_SELECT_vStart(GROUP_MULTI_SELECT_LOCK, &Wpm_Done, &Wpm_Lock,
                              [] { T_NAV_GROUP_vNoShareSelectedItems(0); }, FALSE);
}

// These delegate to the navigation module without taking RES_NAV_DATA here.
void T_NAV_GROUP_vSelectAllAndDelete(U32) { T_NAV_vDeleteAllNavData(); }
void T_NAV_GROUP_vSelectAllAndDeleteShared(U32) {}
void T_NAV_GROUP_vSelectAllAndExport(U32) { T_NAV_vExportAllNavData(); }

void T_NAV_GROUP_vSetAsDefaultGroup(U32)
{
    NavLock lock;
    const U16 d = P().u16CurrentGroupID;
    // For a group, the browse mode is restored whether or not the default was set. Only a success
    // is logged.
    if (NAV_bIsGroupId(d)) {
        if (T_NAV_GROUP_DATA_bSetDefaultGroup(d))
            log_me("waypoint manager: default group %04X", (unsigned)d);
        T_NAV_GROUP_vSwitchToBrowseMode();
        return;
    }
    // A route gets a note with timeout 2, a 250-tick pause and the refusal click. Any other id
    // does nothing.
    if (NAV_bIsRouteId(d)) {
        T_NAV_GROUP_vSetNavUIRawNoteWithTimeout(T_NAV_GROUP_TEXT_pc(&Only_groups_default), 2);
        if (g_pfnNavGroupSelectPause != nullptr)
            g_pfnNavGroupSelectPause(250);
        L_SEMA_Signal(SEMA_KEYCLICK_BAD);
    }
}

void T_NAV_GROUP_vSelectItem(U32)
{
    NavLock lock;
    T_NAV_GROUP_PAGE& p = P();
    // The highlighted item is toggled as an instance of the current directory, with that
    // directory's parent as the grandparent.
    T_NAV_GROUP_SELECT_vToggle(T_NAV_GROUP_u16HighlightedItem(), p.u16CurrentGroupID, p.u16ParentGroupID);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

U16 T_NAV_GROUP_u16FindWaypoint(const WAYPOINT* pWaypoint)
{
    if (pWaypoint == nullptr)
        return NAV_ID_NONE;
    NavLock lock;
    // A linear scan over every slot that returns the lowest matching index, cast to U16. Only
    // stored and MOB slots are compared, and the status must match too. A record in any other
    // status therefore never finds a match.
    for (U32 i = 0; i < NAV_MAX_WAYPOINTS; i++) {
        const WAYPOINT* w = T_NAV_pGetWaypoint(i);
        if (w == nullptr || (w->u8Status != WPT_STATUS_STORED && w->u8Status != WPT_STATUS_MOB))
            continue;
        // strncmp is bounded by the name field's size, so a name that fills the field without a
        // terminator is still compared in full.
        if (w->u8Status == pWaypoint->u8Status && w->bWpNotShared == pWaypoint->bWpNotShared &&
            w->u8Icon == pWaypoint->u8Icon && w->u16Depth == pWaypoint->u16Depth &&
            w->u32DateTime == pWaypoint->u32DateTime && w->pt.x == pWaypoint->pt.x && w->pt.y == pWaypoint->pt.y &&
            strncmp(w->sName, pWaypoint->sName, sizeof w->sName) == 0)
            return (U16)i;
    }
    return NAV_ID_NONE;
}

void T_NAV_GROUP_SELECT_vInstall(void)
{
    // The current hook table is copied, only the select hook is replaced, and the table is written
    // back, so the other hooks stay as they were. The new hook ignores its row argument and
    // toggles the highlighted row.
    T_NAV_GROUP_OPS ops = *T_NAV_GROUP_pOps();
    // The key handler toggles waypoints and tracks of the highlighted row.
    ops.pfnSelectItem = [](U16) { T_NAV_GROUP_vSelectItem(0); };
    T_NAV_GROUP_vSetOps(&ops);
}
