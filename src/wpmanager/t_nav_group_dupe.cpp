// Duplicate, move and paste. A duplicate into a group is a link to the same
// record; a record is copied only when its sharing has to change, because a
// group holds only items of its own sharing (the root holds both). Copies
// that cannot be finished are taken back, so the store keeps either the
// whole converted item or nothing new.
#include "wpmanager/t_nav_group_dupe.h"
#include "wpmanager/t_nav_group_dupe_internal.h"

#include <stdio.h>
#include <string.h>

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
#include "navigation/t_nav_tick.h"
#include "navigation/t_nav_travel.h"
#include "platform/p_ids.h"
#include "wpmanager/t_nav_group.h"
#include "wpmanager/t_nav_group_internal.h"
#include "wpmanager/t_nav_group_select.h"
#include "wpmanager/t_nav_group_text.h"

namespace {

using NavLock = L_MUTEX_Scope<RES_NAV_DATA>;

// Read by the paste to choose a move over a duplicate and returned by
// T_NAV_GROUP_bCutSelectedItems; only EnterPasteMode sets it.
BOOLEAN s_bCutSelectedItems = FALSE;

// Dereferences the page pointer without a check, so it relies on the page existing whenever the
// manager runs.
T_NAV_GROUP_PAGE& P() { return *T_NAV_GROUP_pPage(); }

void Click(bool good) { L_SEMA_Signal(good ? SEMA_KEYCLICK_GOOD : SEMA_KEYCLICK_BAD); }

// The root lock body id passes NAV_bIsGroupId but marks the separator in the root's chain, so it
// is not treated as a group here.
bool IsGroupFormId(U16 id) { return NAV_bIsGroupId(id) && id != NAV_ID_ROOT_LOCK_BODY; }

// A track counts as this unit's own when the id's unit bits equal the unit id kept by the group
// data.
bool IsOwnTrack(U16 id)
{
    return NAV_bIsAnyTrackId(id) && (id & NAV_ID_UNIT_MASK) == T_NAV_GROUP_DATA_u16Getu7UnitID();
}

// Returns a header only when the slot holds a live group header, so callers also use a non-null
// result as the test that an id is a group.
const GROUP_HEADER* Header(U16 id)
{
    if (!IsGroupFormId(id))
        return nullptr;
    const GROUP_SLOT* s = T_NAV_pGetGroupSlot(id);
    if (s == nullptr || s->header.u8Status != WPT_STATUS_GROUP_HEADER)
        return nullptr;
    return &s->header;
}

// Stored, man-overboard and temporary records count as present; a slot in any other status gives
// nullptr.
const WAYPOINT* StoredWaypoint(U16 id)
{
    if (!NAV_bIsWaypointId(id))
        return nullptr;
    const WAYPOINT* w = T_NAV_pGetWaypoint(id);
    if (w == nullptr || (w->u8Status != WPT_STATUS_STORED && w->u8Status != WPT_STATUS_MOB &&
                         w->u8Status != WPT_STATUS_TEMPORARY))
        return nullptr;
    return w;
}

// The route id is mapped to its table index before the lookup, and an unused route entry gives
// nullptr.
const ROUTE* StoredRoute(U16 id)
{
    if (!NAV_bIsRouteId(id))
        return nullptr;
    const ROUTE* r = T_NAV_pGetRoute(NAV_u32RouteIndex(id));
    return r != nullptr && T_NAV_bRouteUsed(r) ? r : nullptr;
}

// An own track with no points counts as missing.
bool OwnTrackExists(U16 id)
{
    if (!IsOwnTrack(id))
        return false;
    const TRACK_HEADER* t = T_NAV_pGetTrackHeader(NAV_u32TrackIndex(id));
    return t != nullptr && t->u16Count != 0;
}

// The not-shared flag of a directory: a group header's, or a route's (a
// missing route counts as shared).
bool DirectoryNotShared(U16 id)
{
    // A group header is tried first; an id that is neither a group nor a stored route falls
    // through to shared.
    if (const GROUP_HEADER* h = Header(id))
        return h->bWpNotShared;
    if (const ROUTE* r = StoredRoute(id))
        return r->bRtNotShared;
    return false;
}

// The count is shown as decimal text; 16 bytes hold any int with its sign and terminator.
void Note(const ARRAY_OF_STRING_PTRS& text, U32 count)
{
    char num[16];
    snprintf(num, sizeof num, "%d", (int)count);
    T_NAV_vSetNavUINoteWithTimeout(&text, num, 2, FALSE);
}

} // namespace

namespace tnavgroupdupe {

// ---- taking back an unfinished copy ----


// Takes back everything the journal lists; a record something else has come
// to use meanwhile stays.
void Undo(Journal& j)
{
    // The default group is restored first, since it may point at a group copy that is freed below.
    if (j.bDefaultMoved)
        T_NAV_GROUP_DATA_bSetDefaultGroup(j.u16OldDefault);
    // Reverse order of creation: each made group is unlinked from its parent before any slot is
    // freed, so no directory keeps a link to a freed slot.
    for (auto it = j.groups.rbegin(); it != j.groups.rend(); ++it) {
        const GROUP_HEADER* h = Header(*it);
        if (h != nullptr && h->u16ParentIndex != NAV_ID_NONE)
            T_NAV_GROUP_DATA_bRemoveLink(h->u16ParentIndex, *it);
    }
    // Each made group's bodies and header are freed; the groups were made
    // here, so nothing else links them.
    for (auto it = j.groups.rbegin(); it != j.groups.rend(); ++it) {
        const GROUP_HEADER* h = Header(*it);
        if (h == nullptr)
            continue;
        std::vector<U16> slots;
        // One flag per group slot so a body chain that loops is walked once.
        std::vector<bool> seen(NAV_MAX_WAYPOINTS, false);
        // The walk stops at the end of the chain or at the root lock body, which belongs to no
        // made group.
        for (U16 b = h->u16FirstBodyIndex; b != NAV_ID_NONE && b != NAV_ID_ROOT_LOCK_BODY;) {
            const U32 slot = NAV_u32GroupSlot(b);
            // The slot is checked against the table size before it indexes seen or the store.
            const GROUP_SLOT* body = slot < NAV_MAX_WAYPOINTS ? T_NAV_pGetGroupSlot(b) : nullptr;
            // A slot that is not a body, or one already met, ends the chain rather than freeing
            // something else.
            if (body == nullptr || body->body.u8Status != WPT_STATUS_GROUP_BODY || seen[slot])
                break;
            seen[slot] = true;
            slots.push_back((U16)slot);
            b = body->body.u16NextIndex;
        }
        // The header slot goes last, so it is freed after its bodies.
        slots.push_back((U16)NAV_u32GroupSlot(*it));
        for (U16 s : slots)
            T_NAV_vDeleteGpWpSlot(s);
    }
    // A route added for the copy is taken back only while no group links it.
    for (auto it = j.routes.rbegin(); it != j.routes.rend(); ++it)
        if (!T_NAV_GROUP_DATA_bIsInAnyGroup((U16)(NAV_ID_ROUTE_BASE + *it)))
            T_NAV_TWR_vTakeBackRouteAdd(*it);
    // A waypoint stays when a group links it or a saved route uses it.
    for (auto it = j.waypoints.rbegin(); it != j.waypoints.rend(); ++it) {
        if (T_NAV_GROUP_DATA_bIsInAnyGroup(*it) || T_NAV_bWaypointUsedInSavedRoute(*it))
            continue;
        T_NAV_bDeleteWaypoint(*it, FALSE);
    }
    // Cleared so a second Undo on the same journal does nothing.
    j = Journal{};
}

// ---- converted records ----

WAYPOINT ConvertedWaypointRecord(const WAYPOINT& w, bool notShared)
{
    // Starts from zero so fields not copied below are zero in the new record.
    WAYPOINT rec;
    memset(&rec, 0, sizeof rec);
    // Man-overboard status is kept; any other status, such as temporary, becomes stored in the
    // copy.
    rec.u8Status = w.u8Status == WPT_STATUS_MOB ? WPT_STATUS_MOB : WPT_STATUS_STORED;
    rec.bWpNotShared = notShared;
    rec.bHide = w.bHide;
    rec.u8Icon = w.u8Icon;
    rec.u16Depth = w.u16Depth;
    rec.u32DateTime = w.u32DateTime;
    rec.pt = w.pt;
    memcpy(rec.sName, w.sName, sizeof rec.sName);
    return rec;
}

// The waypoint with the sharing given: itself, an equal stored one, or a new
// copy (listed in the journal). 0xFFFF when missing or the store is full.
U16 ConvertWaypoint(U16 id, bool notShared, Journal& j, bool bFindEqual)
{
    // Returns NAV_ID_NONE for an id that is not a present waypoint.
    const WAYPOINT* w = StoredWaypoint(id);
    if (w == nullptr)
        return NAV_ID_NONE;
    // Compared as bool because the stored flag may be a bit field.
    if ((bool)w->bWpNotShared == notShared)
        return id;
    const WAYPOINT rec = ConvertedWaypointRecord(*w, notShared);
    // A stored waypoint equal to the converted record is reused and not listed in the journal, so
    // Undo never deletes it.
    if (bFindEqual) {
        const U16 found = T_NAV_GROUP_u16FindWaypoint(&rec);
        if (found != NAV_ID_NONE)
            return found;
    }
    // Only a slot actually added is listed; on a full store NAV_ID_NONE goes back with nothing
    // listed.
    const U16 slot = T_NAV_nAddWaypoint(&rec, FALSE);
    if (slot != NAV_ID_NONE)
        j.waypoints.push_back(slot);
    return slot;
}

// The route with the sharing given and its points converted: itself, an
// identical stored route, or a new one. 0xFFFF when missing or full.
U16 ConvertRoute(U16 id, bool notShared, Journal& j)
{
    const ROUTE* r = StoredRoute(id);
    if (r == nullptr)
        return NAV_ID_NONE;
    if ((bool)r->bRtNotShared == notShared)
        return id;
    // The route is read into a local copy before the loop adds waypoints to the store.
    const ROUTE src = *r;
    ROUTE rec;
    memset(&rec, 0, sizeof rec);
    rec.bRtNotShared = notShared;
    rec.bHide = src.bHide;
    rec.u32DateTime = src.u32DateTime;
    memcpy(rec.sName, src.sName, sizeof rec.sName);
    // nCount is clamped so a bad count never reads past anWaypoint.
    const U32 n = src.nCount < NAV_MAX_ROUTE_POINTS ? src.nCount : NAV_MAX_ROUTE_POINTS;
    U32 k = 0;
    for (U32 i = 0; i < n; i++) {
        // Entries that are not waypoint ids are dropped, so k can end below n.
        if (!NAV_bIsWaypointId(src.anWaypoint[i]))
            continue;
        const U16 c = ConvertWaypoint(src.anWaypoint[i], notShared, j);
        // Conversions made before the failure stay in the journal; the caller's Undo takes them
        // back.
        if (c == NAV_ID_NONE)
            return NAV_ID_NONE;
        rec.anWaypoint[k++] = c;
    }
    rec.nCount = k;
    T_NAV_vActivateUpdateHideStatus();
    // A stored route equal to the new record is reused. The find and add return a table index, so
    // the result is NAV_ID_ROUTE_BASE plus it; index 3 gives NAV_ID_ROUTE_BASE + 3.
    const U16 found = T_NAV_u16FindRoute(&rec);
    if (found != NAV_ID_NONE)
        return (U16)(NAV_ID_ROUTE_BASE + found);
    const U16 idx = T_NAV_nAddRoute(&rec);
    if (idx == NAV_ID_NONE)
        return NAV_ID_NONE;
    // Listed only after the add succeeded, so Undo never takes back a route it did not make.
    j.routes.push_back(idx);
    return (U16)(NAV_ID_ROUTE_BASE + idx);
}

// One group slot of the tree met once: the group copy's visited set.
struct GroupWalk {
    // One flag per group slot, all false at the start.
    std::vector<bool> seen = std::vector<bool>(NAV_MAX_WAYPOINTS, false);
    // TRUE only on the first visit of a slot in range; a slot out of range or already met gives
    // FALSE.
    bool Visit(U16 id)
    {
        const U32 slot = NAV_u32GroupSlot(id);
        if (slot >= NAV_MAX_WAYPOINTS || seen[slot])
            return false;
        seen[slot] = true;
        return true;
    }
};

// The member ids of one group in chain order, each body read once.
std::vector<U16> Members(U16 group)
{
    // Empty for an id that is not a live group header.
    std::vector<U16> out;
    const GROUP_HEADER* h = Header(group);
    if (h == nullptr)
        return out;
    // Only the root's chain runs on past the separator into its not-shared part.
    const bool root = group == T_NAV_GROUP_DATA_nGetRootGroup();
    std::vector<bool> seen(NAV_MAX_WAYPOINTS, false);
    for (U16 b = h->u16FirstBodyIndex; b != NAV_ID_NONE;) {
        const U32 slot = NAV_u32GroupSlot(b);
        // A slot out of range or met before ends the walk, so a chain that loops still gives a
        // finite list.
        if (slot >= NAV_MAX_WAYPOINTS || seen[slot] || (b == NAV_ID_ROOT_LOCK_BODY && !root))
            break;
        seen[slot] = true;
        const GROUP_SLOT* body = T_NAV_pGetGroupSlot(b);
        if (body == nullptr || body->body.u8Status != WPT_STATUS_GROUP_BODY)
            break;
        // Empty entries and the separator id are left out, so only real links come back.
        for (U16 item : body->body.u16Item)
            if (item != NAV_ID_NONE && item != NAV_ID_ROOT_LOCK_BODY)
                out.push_back(item);
        b = body->body.u16NextIndex;
    }
    return out;
}

// TRUE when the group's own body chain links the id.
bool DirectMember(U16 group, U16 id)
{
    // A linear scan of one level; members of subgroups do not count.
    for (U16 m : Members(group))
        if (m == id)
            return true;
    return false;
}


} // namespace tnavgroupdupe

namespace {

using namespace tnavgroupdupe;

// A new header from the source's, below the parent, with the sharing given.
U16 NewGroupLike(const GROUP_HEADER& src, U16 parent, bool notShared, Journal& j)
{
    // Zeroed first; depth 0 and no bodies give a new empty group.
    GROUP_HEADER h;
    memset(&h, 0, sizeof h);
    h.u8Status = WPT_STATUS_GROUP_HEADER;
    h.bWpNotShared = notShared;
    h.bHide = src.bHide;
    h.u8Icon = src.u8Icon;
    h.u32DateTime = src.u32DateTime;
    memcpy(h.sName, src.sName, sizeof h.sName);
    h.u16Depth = 0;
    h.u16ParentIndex = parent;
    h.u16FirstBodyIndex = NAV_ID_NONE;
    // The new header is not linked anywhere yet; the caller links it below the parent.
    const U16 id = T_NAV_GROUP_DATA_nNewGroup(&h);
    if (id == NAV_ID_NONE)
        return NAV_ID_NONE;
    // Listed only on success, so Undo frees only headers made here.
    j.groups.push_back(id);
    return id;
}

// A member into a group of the copy. An equal member already there is
// enough; any other refusal (a write that failed) ends the copy, which is
// then taken back: a move lets the source go once the copy stands, and
// would lose the member with it.
bool LinkMember(U16 group, U16 item)
{
    // The add is tried first; the two checks after it treat an equal link already in the group as
    // success.
    return T_NAV_GROUP_DATA_bAddLink(group, item) || DirectMember(group, item) ||
           T_NAV_bHasSameContentLinkInTargetGroup(group, item);
}

// The group copy proper: breadth first over the source tree with a visited
// set, so a tree that loops is copied once and the stack stays flat.
U16 CopyGroupTree(U16 from, U16 toParent, bool notShared, Journal& j)
{
    const GROUP_HEADER* src = Header(from);
    if (src == nullptr)
        return NAV_ID_NONE;
    // The top copy is made before the walk and listed, so a failure anywhere below lets Undo free
    // it.
    const U16 top = NewGroupLike(*src, toParent, notShared, j);
    if (top == NAV_ID_NONE)
        return NAV_ID_NONE;
    GroupWalk walk;
    // The source is marked visited so a loop back to it inside the tree does not copy it again.
    walk.Visit(from);
    // When the default group is one being copied, the default follows its copy; the first old
    // default is kept so Undo can put it back.
    auto followDefault = [&](U16 source, U16 copy) {
        if (T_NAV_GROUP_DATA_nGetDefaultGroup() == source && !j.bDefaultMoved) {
            j.u16OldDefault = source;
            j.bDefaultMoved = true;
            T_NAV_GROUP_DATA_bSetDefaultGroup(copy);
        }
    };
    followDefault(from, top);
    // On failure the made header is already in the journal for the caller's Undo.
    if (!T_NAV_GROUP_DATA_bAddLink(toParent, top))
        return NAV_ID_NONE;
    // Pairs of source group and its copy; the index loop keeps working while emplace_back grows
    // the vector, where iterators could be left dangling.
    std::vector<std::pair<U16, U16>> queue{{from, top}};
    for (size_t q = 0; q < queue.size(); q++) {
        const U16 s = queue[q].first, d = queue[q].second;
        for (U16 item : Members(s)) {
            if (IsGroupFormId(item)) {
                const GROUP_HEADER* sub = Header(item);
                // A subgroup already met is skipped, so a group linked twice in the source appears
                // once in the copy.
                if (sub == nullptr || !walk.Visit(item))
                    continue;
                // Copies are created below d and linked into d, then queued so their own members
                // are copied later.
                const U16 copy = NewGroupLike(*sub, d, notShared, j);
                if (copy == NAV_ID_NONE)
                    return NAV_ID_NONE;
                followDefault(item, copy);
                if (!T_NAV_GROUP_DATA_bAddLink(d, copy))
                    return NAV_ID_NONE;
                queue.emplace_back(item, copy);
            } else if (NAV_bIsWaypointId(item)) {
                // Links to waypoints that are no longer stored are dropped from the copy.
                if (StoredWaypoint(item) == nullptr)
                    continue;
                const U16 c = ConvertWaypoint(item, notShared, j);
                if (c == NAV_ID_NONE || !LinkMember(d, c))
                    return NAV_ID_NONE;
            } else if (NAV_bIsRouteId(item)) {
                if (StoredRoute(item) == nullptr)
                    continue;
                // The route's points are converted with it, so the new route holds points of the
                // new sharing.
                const U16 c = ConvertRoute(item, notShared, j);
                if (c == NAV_ID_NONE || !LinkMember(d, c))
                    return NAV_ID_NONE;
            } else if (OwnTrackExists(item) && !LinkMember(d, item)) {
                return NAV_ID_NONE;
            }
        }
    }
    return top;
}

// Waypoints navigation steers to besides the active route's: the target,
// the grid and the man-overboard waypoint.
bool KeptByChart(U16 slot)
{
    // Only waypoint ids can be kept here.
    if (!NAV_bIsWaypointId(slot))
        return false;
    const WAYPOINT* w = T_NAV_pGetWaypoint(slot);
    if (w != nullptr && w->u8Status == WPT_STATUS_MOB)
        return true;
    if (T_NAV_TICK_u16GetMOBWaypoint() == slot)
        return true;
    // Each fetch starts from NAV_ID_NONE, and a failed fetch ends the test without comparing, so a
    // stale value never matches.
    U32 v = NAV_ID_NONE;
    if (H_DATABASE_bFetchU32(FCID_ITWP, &v, nullptr, nullptr) && v == slot)
        return true;
    v = NAV_ID_NONE;
    return H_DATABASE_bFetchU32(FCID_IGWP, &v, nullptr, nullptr) && v == slot;
}

// Sets the caller's flag and returns FALSE at the first active route; any other item returns TRUE.
BOOLEAN TravelledRouteVisit(U16 item, U16, void* ctx)
{
    if (!NAV_bIsRouteId(item) || !T_NAV_bIsRouteActive(item))
        return TRUE;
    *static_cast<bool*>(ctx) = true;
    return FALSE;
}

// ---- the clipboard ----

void EnterPasteMode(bool cut)
{
    // The bar and instruction texts are rewritten for paste, and the highlight goes back to the
    // top of the list.
    T_NAV_GROUP_PAGE& p = P();
    T_NAV_GROUP_TEXT_vClear(p.strLowSelectionBarText, GROUP_MGR_BAR_TEXT);
    T_NAV_GROUP_TEXT_vAppend(p.strLowSelectionBarText, GROUP_MGR_BAR_TEXT, T_NAV_GROUP_TEXT_pc(&Paste_here));
    T_NAV_GROUP_TEXT_vClear(p.strInstructionText, GROUP_MGR_INSTRUCTION_TEXT);
    T_NAV_GROUP_TEXT_vAppend(p.strInstructionText, GROUP_MGR_INSTRUCTION_TEXT, T_NAV_GROUP_TEXT_pc(&Select_Dir_Paste));
    s_bCutSelectedItems = cut ? TRUE : FALSE;
    p.eMode = MODE_PASTE;
    p.u16HighlightIndex = 0;
    p.eInputState = STATE_ITEM_LIST;
}

void TakeHighlighted(bool cut)
{
    // The lock is held across the read of the highlighted item and the write of the selection.
    NavLock lock;
    T_NAV_GROUP_PAGE& p = P();
    const U16 id = T_NAV_GROUP_u16HighlightedItem();
    // An empty line or an id of no known kind is refused with a bad click.
    if (id == NAV_ID_NONE || T_NAV_GROUP_eItemKind(id) == ITEM_NONE) {
        Click(false);
        return;
    }
    // A man-overboard waypoint cannot be taken for a duplicate or a move.
    if (NAV_bIsWaypointId(id) && T_NAV_pGetWaypoint(id)->u8Status == WPT_STATUS_MOB) {
        Click(false);
        return;
    }
    // The highlighted item becomes a selection of one, with its parent and grandparent kept for
    // the later paste.
    p.au16SelectedIDs[0] = id;
    p.au16SelectedIDParents[0] = p.u16CurrentGroupID;
    p.au16SelectedIDGrandparents[0] = p.u16ParentGroupID;
    p.u16SelectedCount = 1;
    EnterPasteMode(cut);
    log_me("waypoint manager: %04X taken to %s", (unsigned)id, cut ? "move" : "duplicate");
    Click(true);
}

// The multi-selection already filled the selected arrays, so only the paste mode is entered.
void TakeSelection(bool cut)
{
    NavLock lock;
    EnterPasteMode(cut);
}

// ---- paste ----

// Gives up every nesting level of the lock and returns how many there were.
U32 ReleaseAll()
{
    // Each L_MUTEX_Unlock gives up one level: -lsMUTEX_NESTED means more remain, 0 means the last
    // went, and any other code stops the loop uncounted. Held twice, the first call returns nested
    // and the second 0, so n is 2.
    U32 n = 0;
    for (;;) {
        const ERC rc = L_MUTEX_Unlock(RES_NAV_DATA);
        if (rc == 0) {
            n++;
            break;
        }
        if (rc != -lsMUTEX_NESTED)
            break;
        n++;
    }
    return n;
}

// TRUE when moving the entries into D would put a group inside itself: an
// entry is D, lies above D, or reaches D going down.
bool MoveIntoItself(U16 D)
{
    const T_NAV_GROUP_PAGE& p = P();
    // The count is clamped to the size of the selected arrays.
    const U32 n = p.u16SelectedCount < GROUP_MGR_LIST_SIZE ? p.u16SelectedCount : GROUP_MGR_LIST_SIZE;
    std::vector<bool> moving(NAV_MAX_WAYPOINTS, false);
    bool anyGroup = false;
    for (U32 i = 0; i < n; i++) {
        const U16 id = p.au16SelectedIDs[i];
        // Entries with no parent are passed over, as in the paste itself.
        if (id == NAV_ID_NONE || p.au16SelectedIDParents[i] == NAV_ID_NONE)
            continue;
        if (id == D)
            return true;
        if (IsGroupFormId(id)) {
            moving[NAV_u32GroupSlot(id)] = true;
            anyGroup = true;
        }
    }
    // With no group in the selection, only D itself could be a problem, and that was checked
    // above.
    if (!anyGroup)
        return false;
    // Up from D's parent through the headers' parents.
    GroupWalk up;
    // The climb starts above D: a route has no header, so the current page's parent group is used;
    // a group starts at its header's parent.
    U16 g = NAV_bIsRouteId(D) ? p.u16ParentGroupID : (Header(D) != nullptr ? Header(D)->u16ParentIndex : NAV_ID_NONE);
    // D is marked so a parent chain that loops back to D ends the climb.
    if (IsGroupFormId(D))
        up.Visit(D);
    // Moving group A into its own child B is caught here: B's parent is A, which is being moved.
    while (IsGroupFormId(g) && up.Visit(g)) {
        if (moving[NAV_u32GroupSlot(g)])
            return true;
        const GROUP_HEADER* h = Header(g);
        if (h == nullptr)
            break;
        g = h->u16ParentIndex;
    }
    // Down from each moved group: a group linked in several places has one
    // parent field, so D may sit below it on another path.
    for (U32 i = 0; i < n; i++) {
        const U16 id = p.au16SelectedIDs[i];
        if (!IsGroupFormId(id) || p.au16SelectedIDParents[i] == NAV_ID_NONE)
            continue;
        GroupWalk down;
        down.Visit(id);
        std::vector<U16> stack{id};
        while (!stack.empty()) {
            const U16 s = stack.back();
            stack.pop_back();
            for (U16 m : Members(s)) {
                if (m == D)
                    return true;
                if (IsGroupFormId(m) && down.Visit(m))
                    stack.push_back(m);
                else if (NAV_bIsRouteId(m) && m == D)
                    return true;
            }
        }
    }
    return false;
}

void Duplicate(U16 D, bool intoRoute)
{
    const T_NAV_GROUP_PAGE& p = P();
    // Clamped like every other loop over the selection.
    const U32 n = p.u16SelectedCount < GROUP_MGR_LIST_SIZE ? p.u16SelectedCount : GROUP_MGR_LIST_SIZE;
    bool groupSkipped = false;
    U32 copied = 0;
    for (U32 i = 0; i < n; i++) {
        const U16 id = p.au16SelectedIDs[i];
        if (id == NAV_ID_NONE || p.au16SelectedIDParents[i] == NAV_ID_NONE)
            continue;
        // Groups are never duplicated; the note is shown once, however many groups are selected.
        if (IsGroupFormId(id)) {
            if (!groupSkipped)
                T_NAV_vSetNavUINoteWithTimeout(&Groups_will_not_be_bcopied, nullptr, 2, FALSE);
            groupSkipped = true;
            continue;
        }
        // A route destination accepts only waypoints; other kinds are passed over silently.
        if (intoRoute && !NAV_bIsWaypointId(id))
            continue;
        // A duplicate is one more link to the same record, and only links that were added are
        // counted.
        if (T_NAV_GROUP_DATA_bAddLink(D, id))
            copied++;
    }
    // The total is shown only when the groups note was not, so one note replaces the other.
    if (!groupSkipped)
        Note(Total_items_copied, copied);
    log_me("waypoint manager: %u items copied into %04X", (unsigned)copied, (unsigned)D);
}

// TRUE when a moved entry is to be replaced by a copy that navigation would
// lose its waypoint to.
bool MoveTouchesNavigation(U16 D, bool N)
{
    // The root holds both sharings, so nothing moved there is converted.
    if (D == T_NAV_GROUP_DATA_nGetRootGroup())
        return false;
    const T_NAV_GROUP_PAGE& p = P();
    const U32 n = p.u16SelectedCount < GROUP_MGR_LIST_SIZE ? p.u16SelectedCount : GROUP_MGR_LIST_SIZE;
    for (U32 i = 0; i < n; i++) {
        const U16 id = p.au16SelectedIDs[i];
        // Compared as booleans; an entry whose sharing already matches N needs no copy and is
        // passed over.
        if (id == NAV_ID_NONE || p.au16SelectedIDParents[i] == NAV_ID_NONE || !T_NAV_bIsNotSharedLink(id) == !N)
            continue;
        // Tracks are never converted, so they cannot take anything from navigation.
        if (NAV_bIsAnyTrackId(id))
            continue;
        // One entry with an active route at or below it is enough to refuse the whole move.
        if (T_NAV_GROUP_bTravelledRouteAtOrBelow(id))
            return true;
    }
    return false;
}

void Move(U16 D, bool intoRoute, bool N)
{
    T_NAV_GROUP_PAGE& p = P();
    const U32 n = p.u16SelectedCount < GROUP_MGR_LIST_SIZE ? p.u16SelectedCount : GROUP_MGR_LIST_SIZE;
    // The check into itself is made only in the two modes that hold a full selection.
    if ((p.eMode == MODE_MULTI_SELECT || p.eMode == MODE_PASTE) && MoveIntoItself(D)) {
        T_NAV_vSetNavUINoteWithTimeout(&Move_cannot_be_performed, nullptr, 2, FALSE);
        Click(false);
        return;
    }
    // Refused before anything is written, so a move that navigation would lose a waypoint to
    // changes nothing.
    if (MoveTouchesNavigation(D, N)) {
        T_NAV_vSetNavUINote(&MultiDelete_Canceled_By_Nav, nullptr, FALSE);
        Click(false);
        return;
    }
    const U16 root = T_NAV_GROUP_DATA_nGetRootGroup();
    bool copiesAdded = false;
    U32 moved = 0;
    for (U32 i = 0; i < n; i++) {
        const U16 id = p.au16SelectedIDs[i];
        const U16 P0 = p.au16SelectedIDParents[i];
        if (id == NAV_ID_NONE || P0 == NAV_ID_NONE)
            continue;
        if (intoRoute && !NAV_bIsWaypointId(id))
            continue;
        // A record is converted only when the sharing differs, D is not the root and the entry is
        // not a track.
        const bool differs = !T_NAV_bIsNotSharedLink(id) != !N && D != root && !NAV_bIsAnyTrackId(id);
        Journal j;
        U16 conv = id;
        if (differs && NAV_bIsWaypointId(id)) {
            conv = ConvertWaypoint(id, N, j);
        } else if (differs && NAV_bIsRouteId(id)) {
            conv = ConvertRoute(id, N, j);
        } else if (differs && IsGroupFormId(id)) {
            // The group copy is made and linked under D by the copy itself; only then is the
            // source link removed, and a failed copy leaves the source in place.
            if (T_NAV_GROUP_u16CopySelectedGroupContent(id, D, N) == NAV_ID_NONE)
                continue;
            T_NAV_GROUP_DATA_bRemoveLink(P0, id);
            copiesAdded = true;
            moved++;
            continue;
        }
        // A failed conversion takes back what it made, and the entry stays where it was.
        if (conv == NAV_ID_NONE) {
            Undo(j);
            continue;
        }
        // The new link is added before the old one is removed, so a refused link leaves the item
        // in its source.
        if (!T_NAV_GROUP_DATA_bAddLink(D, conv)) {
            Undo(j);
            continue;
        }
        T_NAV_GROUP_DATA_bRemoveLink(P0, id);
        // Only records made by the conversion ask for collection; a move of the same record frees
        // nothing.
        copiesAdded |= !j.waypoints.empty() || !j.routes.empty();
        moved++;
    }
    Note(Total_items_moved, moved);
    // The originals left with no link after a conversion are removed by the collection over the
    // root.
    if (copiesAdded)
        T_NAV_GROUP_DATA_vScanGroupForGarbageCollection(root);
    log_me("waypoint manager: %u items moved into %04X", (unsigned)moved, (unsigned)D);
}

} // namespace

using namespace tnavgroupdupe;

// ---- shared with the sharing operations ----

BOOLEAN T_NAV_GROUP_bTravelledRouteAtOrBelow(U16 id)
{
    // A route answers for itself; a group is walked below until an active route is met.
    NavLock lock;
    if (NAV_bIsRouteId(id))
        return T_NAV_bIsRouteActive(id);
    bool found = false;
    T_NAV_GROUP_SELECT_bWalkBelow(id, TravelledRouteVisit, &found);
    return found ? TRUE : FALSE;
}

BOOLEAN T_NAV_GROUP_bWaypointKeptForNavigation(U16 slot)
{
    NavLock lock;
    // TRUE for waypoints navigation uses through its route selection and for those the chart
    // keeps.
    return NAV_bIsWaypointId(slot) && (T_NAV_GROUP_SELECT_bUsedByNavigation(slot) || KeptByChart(slot)) ? TRUE : FALSE;
}

void T_NAV_GROUP_vStartBusyUnlocked(void)
{
    // The busy start runs with the data lock fully given up, and the same number of levels is
    // taken back after it, so the caller's nesting is unchanged.
    const U32 held = ReleaseAll();
    T_NAV_vStartBusy();
    for (U32 i = 0; i < held; i++)
        L_MUTEX_LockWait(RES_NAV_DATA);
}

// ---- the clipboard ----

void T_NAV_GROUP_vCopySelectedItems(U32) { TakeSelection(false); }
void T_NAV_GROUP_vCutSelectedItems(U32) { TakeSelection(true); }
void T_NAV_GROUP_vCopyHighlightedItem(U32) { TakeHighlighted(false); }
void T_NAV_GROUP_vDupicateRoute(U32) { TakeHighlighted(false); }
void T_NAV_GROUP_vDupicateTrack(U32) { TakeHighlighted(false); }
void T_NAV_GROUP_vCutHighlightedItem(U32) { TakeHighlighted(true); }
void T_NAV_GROUP_vMoveTrack(U32) { TakeHighlighted(true); }

void T_NAV_GROUP_vMoveGroup(U32)
{
    // Taken like a cut, then the hide status is updated.
    TakeHighlighted(true);
    T_NAV_vActivateUpdateHideStatus();
}

void T_NAV_GROUP_vMoveRoute(U32)
{
    TakeHighlighted(true);
    T_NAV_vActivateUpdateHideStatus();
}

BOOLEAN T_NAV_GROUP_bCutSelectedItems(void) { return s_bCutSelectedItems; }

void T_NAV_GROUP_vAddRemoveGroup(U32)
{
    NavLock lock;
    T_NAV_GROUP_PAGE& p = P();
    // Only a live group can be edited; any other highlighted item gets a bad click.
    const U16 id = T_NAV_GROUP_u16HighlightedItem();
    const GROUP_HEADER* h = Header(id);
    if (h == nullptr) {
        Click(false);
        return;
    }
    char name[GROUP_MGR_PATH_NAME];
    // The name is copied into a local buffer before it goes into the bar and the instruction
    // texts.
    T_NAV_GROUP_TEXT_vCopyName(name, sizeof name, h->sName, sizeof h->sName);
    T_NAV_GROUP_TEXT_vSaveName(p.strLowSelectionBarText, GROUP_MGR_BAR_TEXT, name);
    T_NAV_GROUP_TEXT_vEditInstruction(p.strInstructionText, GROUP_MGR_INSTRUCTION_TEXT, &Edit_group, name);
    // The edit starts with an empty undo list for this group.
    p.u16CurrentEditGroupID = id;
    p.u32GroupEditUndoListCount = 0;
    p.eMode = MODE_EDIT_GROUP;
    Click(true);
}

void T_NAV_GROUP_vPasteSelectedItems(void)
{
    NavLock lock;
    T_NAV_GROUP_PAGE& p = P();
    // The paste goes into the directory now shown, which may be a group or a route.
    const U16 D = p.u16CurrentGroupID;
    const bool intoRoute = StoredRoute(D) != nullptr;
    // Nothing happens when the directory shown is neither a live group nor a stored route.
    if (Header(D) == nullptr && !intoRoute)
        return;
    // The destination's sharing is read before the work starts and decides every conversion.
    const bool N = DirectoryNotShared(D);
    // The busy display starts with the lock released for its duration and taken back at the same
    // depth.
    T_NAV_GROUP_vStartBusyUnlocked();
    // A cut with an empty selection only shows a count of zero.
    if (!s_bCutSelectedItems)
        Duplicate(D, intoRoute);
    else if (p.u16SelectedCount == 0)
        Note(Total_items_moved, 0);
    else
        Move(D, intoRoute, N);
    // The selection ends with the paste, and the destination is entered again so its list shows
    // the result.
    T_NAV_GROUP_vSwitchToBrowseMode();
    p.u16SelectedCount = 0;
    p.u16HighlightIndex = 0;
    p.eInputState = STATE_ITEM_LIST;
    if (intoRoute)
        T_NAV_GROUP_bEnterRoute(D, NAV_ID_NONE);
    else
        T_NAV_GROUP_bEnterGroup(D, NAV_ID_NONE);
    T_NAV_vStopBusy();
}

// ---- copies with another sharing ----

U16 T_NAV_GROUP_u16CopyContentForAddLink(BOOLEAN bDestNotShared, U16 uToParentGroup, U16 nUidLinkToAdd)
{
    NavLock lock;
    const GROUP_MGR_MODE mode = P().eMode;
    // In any other mode the item is linked as it is, without a copy.
    if (mode != MODE_BROWSE && mode != MODE_EDIT_GROUP && mode != MODE_EDIT_ROUTE && mode != MODE_PASTE)
        return nUidLinkToAdd;
    const bool N = bDestNotShared != FALSE;
    if (NAV_bIsWaypointId(nUidLinkToAdd)) {
        Journal j;
        // No equal record is looked for, so a sharing change always gives a new waypoint; the
        // local journal is dropped, so the copy stays.
        return ConvertWaypoint(nUidLinkToAdd, N, j, false);
    }
    if (NAV_bIsRouteId(nUidLinkToAdd)) {
        const ROUTE* r = StoredRoute(nUidLinkToAdd);
        if (r == nullptr)
            return NAV_ID_NONE;
        if ((bool)r->bRtNotShared == N)
            return nUidLinkToAdd;
        // The whole record is copied with only the sharing changed and handed to the route copy.
        ROUTE rec = *r;
        rec.bRtNotShared = N;
        return T_NAV_GROUP_u16CopyRouteContent(&rec);
    }
    // A group of the same sharing is linked as it is; otherwise its whole tree is copied below the
    // parent.
    if (IsGroupFormId(nUidLinkToAdd)) {
        const GROUP_HEADER* h = Header(nUidLinkToAdd);
        if (h == nullptr || (bool)h->bWpNotShared == N)
            return nUidLinkToAdd;
        return T_NAV_GROUP_u16CopySelectedGroupContent(nUidLinkToAdd, uToParentGroup, bDestNotShared);
    }
    // Tracks and other kinds are linked unchanged.
    return nUidLinkToAdd;
}

U16 T_NAV_GROUP_u16CopySelectedGroupContent(U16 FromIndexGroup, U16 ToParentIndexGroup, BOOLEAN bNotShared)
{
    NavLock lock;
    Journal j;
    // A failed copy is taken back whole, so the store has either the finished tree or nothing new.
    const U16 top = CopyGroupTree(FromIndexGroup, ToParentIndexGroup, bNotShared != FALSE, j);
    if (top == NAV_ID_NONE) {
        Undo(j);
        return NAV_ID_NONE;
    }
    T_NAV_vActivateUpdateHideStatus();
    return top;
}

U16 T_NAV_GROUP_u16CopyRouteContent(const ROUTE* pEditRoute)
{
    // A null route gives NAV_ID_NONE before the lock is taken.
    if (pEditRoute == nullptr)
        return NAV_ID_NONE;
    NavLock lock;
    const ROUTE src = *pEditRoute;
    ROUTE rec;
    // The new route is added with no points; the points are linked into it one by one below.
    memset(&rec, 0, sizeof rec);
    rec.u32DateTime = src.u32DateTime;
    rec.bRtNotShared = src.bRtNotShared;
    rec.bHide = src.bHide;
    memcpy(rec.sName, src.sName, sizeof rec.sName);
    const U16 idx = T_NAV_nAddRoute(&rec);
    T_NAV_vActivateUpdateHideStatus();
    if (idx == NAV_ID_NONE)
        return NAV_ID_NONE;
    // The new route is listed first, so a failure later takes it back with the waypoints made for
    // it.
    Journal j;
    j.routes.push_back(idx);
    const U16 rid = (U16)(NAV_ID_ROUTE_BASE + idx);
    const U32 n = src.nCount < NAV_MAX_ROUTE_POINTS ? src.nCount : NAV_MAX_ROUTE_POINTS;
    for (U32 i = 0; i < n; i++) {
        const U16 wp = src.anWaypoint[i];
        const WAYPOINT* w = StoredWaypoint(wp);
        // Only stored waypoints whose sharing differs from the route's are converted and linked
        // here; the others are passed over.
        if (w == nullptr || (bool)w->bWpNotShared == (bool)src.bRtNotShared)
            continue;
        const U16 c = ConvertWaypoint(wp, src.bRtNotShared, j);
        // Any failed conversion or link takes back the route and every copy made so far.
        if (c == NAV_ID_NONE || !T_NAV_GROUP_DATA_bAddLink(rid, c)) {
            Undo(j);
            return NAV_ID_NONE;
        }
    }
    // The points are read back from the stored route after the links, then saved with the record's
    // name, time and flags.
    const ROUTE* stored = T_NAV_pGetRoute(idx);
    rec.nCount = stored->nCount;
    memcpy(rec.anWaypoint, stored->anWaypoint, sizeof rec.anWaypoint);
    T_NAV_bSaveRoute(idx, &rec, FALSE);
    return rid;
}
