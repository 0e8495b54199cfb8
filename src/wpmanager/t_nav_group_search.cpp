// Search of the group tree. The walk visits each group once through an
// explicit stack (the tree may loop and the navigation task's stack is
// small); each entry is made into a candidate holding only what the search
// kind compares, and a match is listed with its parent and grandparent.
#include "wpmanager/t_nav_group_search.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <bitset>
#include <iterator>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_language.h"
#include "core/u_wstring.h"
#include "kernel/l_log.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_twr.h"
#include "navigation/t_info_format.h"
#include "navigation/t_nav.h"
#include "navigation/t_nav_alarm.h"
#include "navigation/t_nav_route.h"
#include "navigation/t_nav_travel.h"
#include "platform/p_ids.h"
#include "ui/t_messagebox.h"
#include "wpmanager/t_nav_group.h"
#include "wpmanager/t_nav_group_edit.h"
#include "wpmanager/t_nav_group_icons.h"
#include "wpmanager/t_nav_group_internal.h"
#include "wpmanager/t_nav_group_ops.h"
#include "wpmanager/t_nav_group_select.h"
#include "wpmanager/t_nav_group_sort.h"
#include "wpmanager/t_nav_group_text.h"

namespace {

using NavLock = L_MUTEX_Scope<RES_NAV_DATA>;

// The search kind starts as name; T_NAV_GROUP_vExitSearch sets it back to name, so each new search
// session opens on the name kind.
T_NAV_GROUP_SEARCH_STATE s_search = [] {
    T_NAV_GROUP_SEARCH_STATE s{};
    s.eSearchbyFlag = SEARCHBY_NAME;
    return s;
}();

// One group being walked: where its body chain stands.
struct Frame {
    // The group whose body chain this frame reads; it is the parent recorded for matches found in
    // its bodies.
    U16 u16Group;
    // The group that pushed this one; it is recorded as the grandparent of matches found inside.
    U16 u16Parent;
    // The body slot being read; NAV_ID_NONE at the end of the chain pops the frame.
    U16 u16Body;
    // Next item slot of the current body, 0 to 12; 0 means the body is not yet checked, 12 moves
    // on to the next body.
    U8 u8Entry;
};
// The walk's explicit stack. Push refuses a frame once NAV_MAX_WAYPOINTS are held, and each group
// slot is pushed at most once per walk.
Frame s_aFrames[NAV_MAX_WAYPOINTS];
// Per group slot, set when the group is pushed, so a group met twice (a loop or two links) is
// walked only once; cleared at the start of each walk.
BOOLEAN s_abGroupWalked[NAV_MAX_WAYPOINTS];
// Per body slot, set when a body is first read; a chain that links back to a body already read
// pops its frame there.
BOOLEAN s_abBodyRead[NAV_MAX_WAYPOINTS];
// Scratch for GroupsBelowRoot: the groups met going up from a result toward the root, lowest
// first.
U16 s_au16PathUp[NAV_MAX_WAYPOINTS];
// Loop guard for the upward walks of GroupsBelowRoot and ResetUnrootedDefaultGroup; each clears it
// before use.
BOOLEAN s_abPathSeen[NAV_MAX_WAYPOINTS];
// Ids already listed by this walk, by their 16 bits.
std::bitset<0x10000> s_listed;

// The boat for one walk's distances.
bool s_bHaveBoat = false;
// Valid only when s_bHaveBoat is set, which the walk does only for a distance search.
POINT s_ptBoat{0, 0};

T_NAV_GROUP_PAGE& P() { return *T_NAV_GROUP_pPage(); }

void Click(bool good) { L_SEMA_Signal(good ? SEMA_KEYCLICK_GOOD : SEMA_KEYCLICK_BAD); }

// The group header of id, or null when id is not a group id or its slot does not hold a header (a
// body slot, for instance).
const GROUP_HEADER* Header(U16 id)
{
    if (T_NAV_GROUP_eItemKind(id) != ITEM_GROUP)
        return nullptr;
    const GROUP_SLOT* s = T_NAV_pGetGroupSlot(id);
    return s != nullptr && s->header.u8Status == WPT_STATUS_GROUP_HEADER ? &s->header : nullptr;
}

// Null for a non-route id or a route record not in use.
const ROUTE* RouteOf(U16 id)
{
    if (T_NAV_GROUP_eItemKind(id) != ITEM_ROUTE)
        return nullptr;
    const ROUTE* r = T_NAV_pGetRoute(NAV_u32RouteIndex(id));
    return r != nullptr && T_NAV_bRouteUsed(r) ? r : nullptr;
}

// Only stored, temporary and MOB waypoints count; a slot with any other status reads as absent.
const WAYPOINT* WaypointOf(U16 id)
{
    if (T_NAV_GROUP_eItemKind(id) != ITEM_WAYPOINT)
        return nullptr;
    const WAYPOINT* w = T_NAV_pGetWaypoint(id);
    if (w == nullptr)
        return nullptr;
    const U8 st = w->u8Status;
    return st == WPT_STATUS_STORED || st == WPT_STATUS_TEMPORARY || st == WPT_STATUS_MOB ? w : nullptr;
}

// A track with no points counts as absent.
const TRACK_HEADER* TrackOf(U16 id)
{
    if (T_NAV_GROUP_eItemKind(id) != ITEM_TRACK)
        return nullptr;
    const TRACK_HEADER* t = T_NAV_pGetTrackHeader(NAV_u32TrackIndex(id));
    return t != nullptr && t->u16Count != 0 ? t : nullptr;
}

// Whether id names a live item of its kind, by the lookups above; an id of no known kind is false.
bool Exists(U16 id)
{
    switch (T_NAV_GROUP_eItemKind(id)) {
    case ITEM_WAYPOINT:
        return WaypointOf(id) != nullptr;
    case ITEM_GROUP:
        return Header(id) != nullptr;
    case ITEM_ROUTE:
        return RouteOf(id) != nullptr;
    case ITEM_TRACK:
        return TrackOf(id) != nullptr;
    default:
        return false;
    }
}

// A record's name field need not end in 0: copied with a two-byte end.
void CopyName(char* dst, const char* src, U32 n)
{
    // dst needs n + 2 bytes; the two zero bytes end the text whether it is read as single-byte or
    // two-byte wide.
    memcpy(dst, src, n);
    dst[n] = 0;
    dst[n + 1] = 0;
}

void DateText(U32 u32Time, char* out)
{
    // An unset time (0) gives an empty text, ended for both byte widths.
    if (u32Time == 0) {
        memset(out, 0, 2);
        return;
    }
    T_INFO_vFormatTimeAscii(u32Time, FALSE, FALSE, nullptr, out, nullptr, TRUE);
}

// The candidate of one entry, with only what the kind compares.
void Candidate(SEARCHBYMODE* c, SEARCHBY_MENU_MODE mode, const char* name, U32 nameLen, U8 icon, U32 date)
{
    // Fields other than the mode's are left unwritten, so only the mode's field may be read
    // afterwards. For a distance search the caller fills fDistance itself before this call.
    switch (mode) {
    case SEARCHBY_NAME:
        CopyName(c->sName, name, nameLen);
        break;
    case SEARCHBY_DATE:
        DateText(date, c->sDateTime);
        break;
    case SEARCHBY_ICON:
    case SEARCHBY_ICON_CATEGORY:
        c->u8Icon = icon;
        break;
    case SEARCHBY_DISTANCE:
        break;
    }
}

// The result list is at capacity: the walk and the route loop both stop on this.
bool Full() { return P().u16ListCount >= GROUP_MGR_LIST_SIZE; }

void Append(U16 id, U16 parent, U16 grand)
{
    T_NAV_GROUP_PAGE& p = P();
    // An item linked in several places (two groups, a route) is listed once,
    // where the walk meets it first: rows of the same name said nothing.
    if (Full() || s_listed.test(id))
        return;
    s_listed.set(id);
    // The three parallel arrays share the index i; the search delete shifts all three together.
    const U16 i = p.u16ListCount++;
    p.au16ListIDs[i] = id;
    p.au16CurrentParentID[i] = parent;
    p.au16CurrentGrandParentID[i] = grand;
    // Counted apart from u16ListCount; the search delete lowers both.
    s_search.u16SearchResultListCount++;
}

// True when icon is in the category's icon array; an unknown category is false.
bool InCategory(U8 icon, S32 category)
{
    const U16* list = nullptr;
    U32 n = 0;
    switch (category) {
    case ICONCATEGORY_ENVIRONMENT:
        list = ICONCATEGORY_ENVIRONMENT_ARRAY, n = std::size(ICONCATEGORY_ENVIRONMENT_ARRAY);
        break;
    case ICONCATEGORY_FISH:
        list = ICONCATEGORY_FISH_ARRAY, n = std::size(ICONCATEGORY_FISH_ARRAY);
        break;
    case ICONCATEGORY_RECREATION:
        list = ICONCATEGORY_RECREATION_ARRAY, n = std::size(ICONCATEGORY_RECREATION_ARRAY);
        break;
    case ICONCATEGORY_NAVIGATION:
        list = ICONCATEGORY_NAVIGATION_ARRAY, n = std::size(ICONCATEGORY_NAVIGATION_ARRAY);
        break;
    case ICONCATEGORY_SUPPLIES:
        list = ICONCATEGORY_SUPPLIES_ARRAY, n = std::size(ICONCATEGORY_SUPPLIES_ARRAY);
        break;
    case ICONCATEGORY_ALERTS:
        list = ICONCATEGORY_ALERTS_ARRAY, n = std::size(ICONCATEGORY_ALERTS_ARRAY);
        break;
    case ICONCATEGORY_GEOMETRY:
        list = ICONCATEGORY_GEOMETRY_ARRAY, n = std::size(ICONCATEGORY_GEOMETRY_ARRAY);
        break;
    case ICONCATEGORY_ICE:
        list = ICONCATEGORY_ICE_ARRAY, n = std::size(ICONCATEGORY_ICE_ARRAY);
        break;
    default:
        return false;
    }
    // Linear scan of the category's icons.
    for (U32 i = 0; i < n; i++)
        if (list[i] == icon)
            return true;
    return false;
}

// A walk's group starts when it has a header and a body and was not walked.
void Push(U32* pTop, U16 group, U16 parent)
{
    // A group with no body has nothing to walk and is not pushed (nor marked walked); its own
    // comparison was already made by VisitEntry.
    const GROUP_HEADER* h = Header(group);
    if (h == nullptr || h->u16FirstBodyIndex == NAV_ID_NONE || *pTop >= NAV_MAX_WAYPOINTS)
        return;
    const U32 slot = NAV_u32GroupSlot(group);
    // A slot out of range of the flags is never pushed; a group already walked is not pushed
    // again.
    if (slot >= NAV_MAX_WAYPOINTS || s_abGroupWalked[slot])
        return;
    s_abGroupWalked[slot] = TRUE;
    // The frame starts at the first body with entry 0, so the main loop checks and marks that body
    // before reading it.
    s_aFrames[(*pTop)++] = Frame{group, parent, h->u16FirstBodyIndex, 0};
}

// The route itself is compared by name, date or category (with SEARCH_MARK_ROUTE as its icon) and
// listed with the group; icon and distance searches skip it. Then each of its waypoints is
// compared and listed with the route as parent and the group as grandparent.
void VisitRoute(U16 id, const ROUTE* r, U16 group, U16 parent, SEARCHBY_MENU_MODE mode)
{
    // Only the fields the kind compares are filled and read.
    SEARCHBYMODE c;
    if (mode != SEARCHBY_ICON && mode != SEARCHBY_DISTANCE) {
        Candidate(&c, mode, r->sName, sizeof r->sName, SEARCH_MARK_ROUTE, r->u32DateTime);
        if (T_NAV_GROUP_vComparionData(&c, mode))
            Append(id, group, parent);
    }
    // nCount is clamped to the size of anWaypoint.
    const U32 n = r->nCount < NAV_MAX_ROUTE_POINTS ? r->nCount : NAV_MAX_ROUTE_POINTS;
    for (U32 i = 0; i < n && !Full(); i++) {
        const U16 wp = r->anWaypoint[i];
        const WAYPOINT* w = WaypointOf(wp);
        if (w == nullptr)
            continue;
        // A route's point is listed in a distance search only beyond any
        // distance: it is reached through the route, not from the boat.
        c.fDistance = GROUP_MGR_NO_DISTANCE;
        Candidate(&c, mode, w->sName, sizeof w->sName, w->u8Icon, w->u32DateTime);
        if (T_NAV_GROUP_vComparionData(&c, mode))
            Append(wp, id, group);
    }
}

// Dispatches on the entry's kind. A group is compared and then pushed, so its contents are walked
// next, depth first, before this frame goes on.
void VisitEntry(U32* pTop, U16 item, U16 group, U16 parent, SEARCHBY_MENU_MODE mode)
{
    // Only the fields the kind compares are filled and read.
    SEARCHBYMODE c;
    switch (T_NAV_GROUP_eItemKind(item)) {
    case ITEM_GROUP: {
        const GROUP_HEADER* h = Header(item);
        if (h == nullptr)
            return;
        // A group has no position, so a distance search skips comparing it but still walks into
        // it.
        if (mode != SEARCHBY_DISTANCE) {
            Candidate(&c, mode, h->sName, sizeof h->sName, SEARCH_MARK_GROUP, h->u32DateTime);
            if (T_NAV_GROUP_vComparionData(&c, mode))
                Append(item, group, parent);
        }
        // Pushed whether or not it matched, so its contents are searched too; this group becomes
        // the parent of what lies inside.
        Push(pTop, item, group);
        return;
    }
    case ITEM_ROUTE:
        if (const ROUTE* r = RouteOf(item))
            VisitRoute(item, r, group, parent, mode);
        return;
    case ITEM_TRACK: {
        // A track has no one position: it takes no part in a distance search.
        const TRACK_HEADER* t = TrackOf(item);
        if (t == nullptr || mode == SEARCHBY_ICON || mode == SEARCHBY_DISTANCE)
            return;
        Candidate(&c, mode, t->sName, sizeof t->sName, SEARCH_MARK_TRACK, t->u32DateTime);
        if (T_NAV_GROUP_vComparionData(&c, mode))
            Append(item, group, parent);
        return;
    }
    case ITEM_WAYPOINT: {
        const WAYPOINT* w = WaypointOf(item);
        if (w == nullptr)
            return;
        // Without a boat the distance is taken from map (0, 0); RunSearch refuses a distance
        // search when no boat position can be had.
        if (mode == SEARCHBY_DISTANCE)
            c.fDistance = T_NAV_GROUP_dDistanceNM(s_bHaveBoat ? s_ptBoat : POINT{0, 0}, w->pt);
        Candidate(&c, mode, w->sName, sizeof w->sName, w->u8Icon, w->u32DateTime);
        if (T_NAV_GROUP_vComparionData(&c, mode))
            Append(item, group, parent);
        return;
    }
    default:
        return;
    }
}

// The groups from below the root down to `from`, top first, at most `room`
// of the lowest; their number.
U32 GroupsBelowRoot(U16 from, U32 room)
{
    // Example: from C with parents C → B → A → root and room 2 gives s_au16PathUp = C, B, A and n
    // = 3; keep = 2, so strGroupPath[1] = B and strGroupPath[2] = C, and A is dropped.
    const U16 root = T_NAV_GROUP_DATA_nGetRootGroup();
    memset(s_abPathSeen, 0, sizeof s_abPathSeen);
    U32 n = 0;
    // Stops at the root (never stored), at an id that is no group, at a group seen before, or when
    // the array is full.
    for (U16 g = from; g != root && n < NAV_MAX_WAYPOINTS;) {
        const GROUP_HEADER* h = Header(g);
        const U32 slot = NAV_u32GroupSlot(g);
        if (h == nullptr || slot >= NAV_MAX_WAYPOINTS || s_abPathSeen[slot])
            break;
        s_abPathSeen[slot] = TRUE;
        s_au16PathUp[n++] = g;
        g = h->u16ParentIndex;
    }
    const U32 keep = n < room ? n : room;
    for (U32 k = 0; k < keep; k++) {
        const GROUP_HEADER* h = Header(s_au16PathUp[keep - 1 - k]);
        // Written from entry 1; entry 0, the top of the path, is left as it is.
        T_NAV_GROUP_TEXT_vCopyName(P().strGroupPath[1 + k], GROUP_MGR_PATH_NAME, h->sName, sizeof h->sName);
    }
    return keep;
}

void ClearPathBelowTop()
{
    // Entry 0 is kept; entries 1 onward are cleared.
    for (U32 i = 1; i < GROUP_MGR_PATH_DEPTH; i++)
        T_NAV_GROUP_TEXT_vClear(P().strGroupPath[i], GROUP_MGR_PATH_NAME);
}

void ResetResultParents()
{
    // The whole arrays are cleared, not only the rows in use.
    std::fill(std::begin(P().au16CurrentParentID), std::end(P().au16CurrentParentID), NAV_ID_NONE);
    std::fill(std::begin(P().au16CurrentGrandParentID), std::end(P().au16CurrentGrandParentID), NAV_ID_NONE);
    std::fill(std::begin(P().au16ShowCurrentParentID), std::end(P().au16ShowCurrentParentID), NAV_ID_NONE);
}

void SetText(char* dst, U32 cap, const ARRAY_OF_STRING_PTRS* text)
{
    // Clears dst before appending, so the text holds only the given string.
    T_NAV_GROUP_TEXT_vClear(dst, cap);
    T_NAV_GROUP_TEXT_vAppend(dst, cap, T_NAV_GROUP_TEXT_pc(text));
}

// The icon at a place of the list of all icons (71 is not choosable: 0 there).
U8 IconAtPlace(U32 place)
{
    // A place equals the icon number, except for places out of range and the excluded icon, which
    // give 0.
    if (place >= NAV_ICON_COUNT || place == ROVEO_STAYFIX_ICON)
        return 0;
    return (U8)place;
}

// The default group no longer reaching the root goes back to the root, with
// its note; the list of results stays as it is.
void ResetUnrootedDefaultGroup()
{
    const U16 root = T_NAV_GROUP_DATA_nGetRootGroup();
    memset(s_abPathSeen, 0, sizeof s_abPathSeen);
    // Follows parents up from the default group; reaching the root returns with nothing changed.
    for (U16 g = T_NAV_GROUP_DATA_nGetDefaultGroup();;) {
        if (g == root)
            return;
        const GROUP_HEADER* h = Header(g);
        const U32 slot = NAV_u32GroupSlot(g);
        // A missing header, a slot out of range or a group met twice means the default group no
        // longer reaches the root.
        if (h == nullptr || slot >= NAV_MAX_WAYPOINTS || s_abPathSeen[slot])
            break;
        s_abPathSeen[slot] = TRUE;
        g = h->u16ParentIndex;
    }
    // The note is shown, then the root becomes the default group both in the data and in the
    // database setting FCID_SNDG.
    T_NAV_vSetNavUINoteWithTimeout(&Delete_Default_Group, nullptr, 2, FALSE);
    T_NAV_GROUP_DATA_bSetDefaultGroup(root);
    H_DATABASE_bUpdateValueU32(FCID_SNDG, root, P_NORMAL);
}

// Visits everything below the root through T_NAV_GROUP_SELECT_bWalkBelow; the callback records a
// match and returns FALSE from the match on.
bool RootReaches(U16 group)
{
    struct Find {
        U16 u16Group;
        bool bFound;
    } find{group, false};
    T_NAV_GROUP_SELECT_bWalkBelow(
        T_NAV_GROUP_DATA_nGetRootGroup(),
        [](U16 item, U16, void* ctx) -> BOOLEAN {
            Find* f = static_cast<Find*>(ctx);
            f->bFound = f->bFound || item == f->u16Group;
            return f->bFound ? FALSE : TRUE;
        },
        &find);
    return find.bFound;
}

// The highlighted result's index in the full list.
U32 HighlightedResult()
{
    const T_NAV_GROUP_PAGE& p = P();
    // No highlight reads as row 0. Example: first shown item 6 with row 2 highlighted gives result
    // 8.
    const U32 row = p.u16HighlightIndex == NAV_ID_NONE ? 0 : p.u16HighlightIndex;
    return (U32)p.u16FirstShowItemIndexInList + row;
}

} // namespace

T_NAV_GROUP_SEARCH_STATE* T_NAV_GROUP_pSearchState(void) { return &s_search; }

void T_NAV_GROUP_SEARCH_vInstall(void)
{
    // The current table is copied and only the exit-search and root-path hooks replaced, so every
    // other hook stays as it was.
    T_NAV_GROUP_OPS ops = *T_NAV_GROUP_pOps();
    ops.pfnExitSearch = T_NAV_GROUP_vExitSearch;
    ops.pfnGetRootPath = T_NAV_GROUP_vGetRootPath;
    T_NAV_GROUP_vSetOps(&ops);
}

// ---- matching ----

BOOLEAN T_NAV_GROUP_vComparionData(const void* pData, SEARCHBY_MENU_MODE ByMode)
{
    if (pData == nullptr)
        return FALSE;
    const SEARCHBYMODE* c = static_cast<const SEARCHBYMODE*>(pData);
    const SEARCHBYMODE& k = s_search.criterion;
    switch (ByMode) {
    case SEARCHBY_NAME:
        // Case-insensitive substring: the criterion is found anywhere in the candidate's name.
        // RunSearch made the criterion wide text.
        return U_WSTRING_pw_stristr(c->sName, k.sName) != nullptr ? TRUE : FALSE;
    case SEARCHBY_DATE:
        // Only the first SEARCH_DATE_TEXT characters are compared.
        return U_WSTRING_s32w_strncmp(c->sDateTime, k.sDateTime, SEARCH_DATE_TEXT) == 0 ? TRUE : FALSE;
    case SEARCHBY_DISTANCE:
        // A maximum not above the minimum leaves the range open: min 5, max 0 matches 5 and
        // beyond. Otherwise both ends are included: min 2, max 10 matches 2 through 10.
        if (k.fDistanceMax <= k.fDistanceMin)
            return c->fDistance >= k.fDistanceMin ? TRUE : FALSE;
        return k.fDistanceMin <= c->fDistance && c->fDistance <= k.fDistanceMax ? TRUE : FALSE;
    case SEARCHBY_ICON:
        // An icon out of range never matches.
        return c->u8Icon < NAV_ICON_COUNT && c->u8Icon == k.u8Icon ? TRUE : FALSE;
    case SEARCHBY_ICON_CATEGORY:
        // ICONCATEGORY_DEFAULT matches every candidate, whatever its icon.
        if (k.u8IconCategory == ICONCATEGORY_DEFAULT)
            return TRUE;
        return c->u8Icon < NAV_ICON_COUNT && InCategory(c->u8Icon, k.u8IconCategory) ? TRUE : FALSE;
    }
    return FALSE;
}

// ---- the walk ----

void T_NAV_GROUP_vRecursionGetData(U16 indexGroup, U16 u16Parentindex, SEARCHBY_MENU_MODE ByMode)
{
    // The lock is held for the whole walk; the walked, read and listed flags are reset so each
    // call stands alone.
    NavLock lock;
    memset(s_abGroupWalked, 0, sizeof s_abGroupWalked);
    memset(s_abBodyRead, 0, sizeof s_abBodyRead);
    s_listed.reset();
    // The boat position is fetched once per walk and only for a distance search.
    s_bHaveBoat = ByMode == SEARCHBY_DISTANCE && T_NAV_GROUP_bBoatPosition(&s_ptBoat);
    U32 top = 0;
    // The start group itself is not compared, only what lies inside it.
    Push(&top, indexGroup, u16Parentindex);
    // The walk ends when the stack empties or the list is full; frames still held are dropped.
    while (top > 0 && !Full()) {
        Frame& f = s_aFrames[top - 1];
        const U32 slot = NAV_u32GroupSlot(f.u16Body);
        const GROUP_SLOT* body = slot < NAV_MAX_WAYPOINTS ? T_NAV_pGetGroupSlot(f.u16Body) : nullptr;
        // Entry 0 is the first look at this body: it must be a body slot not read before.
        if (f.u8Entry == 0) {
            // A body is read once: a chain that loops back ends there.
            if (body == nullptr || body->body.u8Status != WPT_STATUS_GROUP_BODY || s_abBodyRead[slot]) {
                top--;
                continue;
            }
            s_abBodyRead[slot] = TRUE;
        }
        // All twelve item slots (u16Item 0..11) are read: the frame moves to the next body, and
        // the next turn of the loop checks that body.
        if (f.u8Entry >= 12) {
            f.u16Body = body->body.u16NextIndex;
            f.u8Entry = 0;
            if (f.u16Body == NAV_ID_NONE)
                top--;
            continue;
        }
        // The entry is advanced before the visit, so when a frame pushed by VisitEntry is done,
        // this frame resumes at the next item.
        const U16 item = body->body.u16Item[f.u8Entry++];
        const U16 group = f.u16Group, parent = f.u16Parent;
        VisitEntry(&top, item, group, parent, ByMode);
    }
}

// ---- running and leaving a search ----

namespace {

// FALSE when the search was refused (a distance without a boat position).
bool RunSearch(const SEARCHBYMODE* w, U16 nIndex)
{
    NavLock lock;
    // A kind index past the last kind is refused, as is a missing criterion.
    if (w == nullptr || nIndex > SEARCHBY_ICON_CATEGORY)
        return false;
    const SEARCHBY_MENU_MODE mode = (SEARCHBY_MENU_MODE)nIndex;
    // A distance from map position (0, 0) means nothing: no search.
    if (mode == SEARCHBY_DISTANCE && !T_NAV_GROUP_bBoatPosition(nullptr)) {
        T_NAV_vSetNavUIError(&Fix_Required);
        return false;
    }
    SEARCHBYMODE& k = s_search.criterion;
    switch (mode) {
    case SEARCHBY_NAME:
        memset(k.sName, 0, sizeof k.sName);
        // The criterion becomes wide text; the two bytes left over stay zero and end it.
        U_WSTRING_vAscii2Unicode(k.sName, w->sName, sizeof k.sName - 2, FALSE);
        break;
    case SEARCHBY_DATE:
        memset(k.sDateTime, 0, sizeof k.sDateTime);
        U_WSTRING_vAscii2Unicode(k.sDateTime, w->sDateTime, sizeof k.sDateTime - 2, FALSE);
        break;
    case SEARCHBY_DISTANCE:
        k.fDistanceMin = w->fDistanceMin;
        k.fDistanceMax = w->fDistanceMax;
        break;
    case SEARCHBY_ICON:
        // The window holds a place in the list of icons; it is turned into an icon number here.
        k.u8Icon = IconAtPlace(w->u8Icon);
        break;
    case SEARCHBY_ICON_CATEGORY:
        k.u8IconCategory = w->u8IconCategory;
        break;
    }
    T_NAV_GROUP_PAGE& p = P();
    // The result list and its parents are emptied before the walk, so Append fills it from row 0.
    p.u16ListCount = 0;
    std::fill(std::begin(p.au16ListIDs), std::end(p.au16ListIDs), NAV_ID_NONE);
    std::fill(std::begin(p.au16ShowItemIDs), std::end(p.au16ShowItemIDs), NAV_ID_NONE);
    ResetResultParents();
    s_search.u16SearchResultListCount = 0;
    s_search.u16HighLightSearchResultListIndex = 0;
    // The walk starts at the root with no parent; an item directly inside the root is listed with
    // the root as parent.
    T_NAV_GROUP_vRecursionGetData(T_NAV_GROUP_DATA_nGetRootGroup(), NAV_ID_NONE, mode);
    // The view starts at the first result; the page, bar texts, search mode and the path of result
    // 0 are set after the walk.
    p.u16FirstShowItemIndexInList = 0;
    p.u16HighlightIndex = 0;
    T_NAV_GROUP_vFillPage();
    SetText(p.strLowSelectionBarText, GROUP_MGR_BAR_TEXT, &Wpm_Done);
    SetText(p.strInstructionText, GROUP_MGR_INSTRUCTION_TEXT, &Search_Results);
    p.eMode = MODE_SEARCH;
    p.eInputState = STATE_ITEM_LIST;
    T_NAV_GROUP_vGetRootPath();
    log_me("waypoint manager: search kind %d found %u", (int)mode, (unsigned)s_search.u16SearchResultListCount);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
    return true;
}

} // namespace

void T_NAV_GROUP_vSearchData(void* pData, U16 nIndex)
{
    // A refused search sounds the bad click; SaveSearch instead returns the outcome to the window.
    if (!RunSearch(static_cast<const SEARCHBYMODE*>(pData), nIndex))
        Click(false);
}

void T_NAV_GROUP_vGetRootPath(void)
{
    NavLock lock;
    T_NAV_GROUP_PAGE& p = P();
    // The path is rebuilt for the highlighted result: entry 0 is kept, groups below the root
    // follow, and the depth is their count plus 1.
    const U32 i = HighlightedResult();
    ClearPathBelowTop();
    // No result under the highlight gives depth 0.
    if (i >= p.u16ListCount) {
        p.u16CurrentGroupPathDepth = 0;
        return;
    }
    s_search.u16HighLightSearchResultListIndex = (U16)i;
    const U16 id = p.au16ListIDs[i];
    const U16 parent = p.au16CurrentParentID[i];
    const U32 room = GROUP_MGR_PATH_DEPTH - 1;
    U32 n = 0;
    switch (T_NAV_GROUP_eItemKind(id)) {
    case ITEM_GROUP:
    case ITEM_ROUTE:
    case ITEM_TRACK:
        n = GroupsBelowRoot(parent, room);
        break;
    case ITEM_WAYPOINT:
        // A waypoint listed under a route gets the groups above the route, one fewer to leave
        // room, and the route's name last. Example: a waypoint in route R in group B under the
        // root gives B, then R, and depth 3.
        if (NAV_bIsRouteId(parent)) {
            n = GroupsBelowRoot(p.au16CurrentGrandParentID[i], room - 1);
            char name[GROUP_MGR_PATH_NAME];
            T_NAV_GROUP_vItemName(parent, name, sizeof name);
            T_NAV_GROUP_TEXT_vClear(p.strGroupPath[1 + n], GROUP_MGR_PATH_NAME);
            T_NAV_GROUP_TEXT_vAppend(p.strGroupPath[1 + n], GROUP_MGR_PATH_NAME, name);
            n++;
        } else {
            n = GroupsBelowRoot(parent, room);
        }
        break;
    default:
        p.u16CurrentGroupPathDepth = 0;
        return;
    }
    p.u16CurrentGroupPathDepth = (U16)(n + 1);
}

void T_NAV_GROUP_vSearchJumpTo(U32)
{
    NavLock lock;
    T_NAV_GROUP_PAGE& p = P();
    if (p.eMode != MODE_SEARCH)
        return;
    const U32 i = HighlightedResult();
    if (i < p.u16ListCount) {
        const U16 id = p.au16ListIDs[i];
        const U16 parent = p.au16CurrentParentID[i];
        // A route opened here records its group as the directory above it.
        p.u16CurrentGroupID = p.au16CurrentGrandParentID[i];
        bool entered = false;
        // The parent decides how the directory is opened: a group is entered as a group, a route
        // as a route; any other parent opens nothing.
        if (Exists(id)) {
            if (Header(parent) != nullptr)
                entered = T_NAV_GROUP_bEnterGroup(parent, id);
            else if (RouteOf(parent) != nullptr)
                entered = T_NAV_GROUP_bEnterRoute(parent, id);
        }
        // The result or its directory is gone: the top of the tree, not a
        // list of results in browse mode.
        if (!entered) {
            p.u16CurrentGroupPathDepth = 1;
            T_NAV_GROUP_bEnterGroup(T_NAV_GROUP_DATA_nGetRootGroup(), NAV_ID_NONE);
        }
    }
    // Done even when no result was highlighted, so leaving by jump always ends the search mode.
    T_NAV_GROUP_vSwitchToBrowseMode();
    p.eInputState = STATE_ITEM_LIST;
    ResetResultParents();
    s_search.u16HighLightSearchResultListIndex = 0;
    s_search.u16SearchResultListCount = 0;
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

void T_NAV_GROUP_vSearchDeleteEX(U32)
{
    NavLock lock;
    // Asks for confirmation; a yes runs T_NAV_GROUP_vSearchDelete through pfnNavConfYes.
    if (P().eMode != MODE_SEARCH || HighlightedResult() >= P().u16ListCount)
        return;
    P().pfnNavConfYes = T_NAV_GROUP_vSearchDelete;
    T_MESSAGEBOX_vSetupConfMessageWithTitle(T_NAV_GROUP_TEXT_pc(&Are_you_sure_to_delete), nullptr,
                                            T_NAV_GROUP_vNavConfYes, TRUE, 0);
}

void T_NAV_GROUP_vSearchDelete(void)
{
    NavLock lock;
    T_NAV_GROUP_PAGE& p = P();
    const U32 i = HighlightedResult();
    // Mode and index are checked again, since the list may have changed while the question was
    // shown.
    if (p.eMode != MODE_SEARCH || i >= p.u16ListCount)
        return;
    const U16 id = p.au16ListIDs[i];
    const U16 parent = p.au16CurrentParentID[i];
    const GROUP_MGR_ITEM_KIND kind = T_NAV_GROUP_eItemKind(id);
    // The route check applies only to a waypoint listed under a group; one listed under a route
    // skips it.
    if (kind == ITEM_WAYPOINT && Header(parent) != nullptr && T_NAV_bWaypointInCurrentRoute(id)) {
        T_NAV_vSetNavUIError(&Nav_Waypoint_Used_In_Route);
        Click(false);
        return;
    }
    // As when deleting from a directory: nothing navigation steers by goes.
    if (kind == ITEM_ROUTE && T_NAV_bIsRouteActive(id)) {
        T_NAV_vSetNavUINote(&Nav_Route_In_Use, nullptr, FALSE);
        Click(false);
        return;
    }
    if (kind == ITEM_GROUP && T_NAV_GROUP_SELECT_bUsedByNavigation(id)) {
        T_NAV_vSetNavUINote(&MultiDelete_Canceled_By_Nav, nullptr, FALSE);
        Click(false);
        return;
    }
    // An item already gone changes nothing in the store and gives no click, but its row is still
    // removed below.
    if (Exists(id)) {
        // Refused by the store (its note says so): nothing changed.
        if (!T_NAV_GROUP_DATA_bRemoveLink(parent, id)) {
            Click(false);
            return;
        }
        if (kind == ITEM_GROUP && !RootReaches(id)) {
            // The group hangs nowhere now: a default group inside it goes
            // back to the root, as when a group is deleted from its list.
            // One still linked from elsewhere keeps its parent.
            GROUP_SLOT s = *T_NAV_pGetGroupSlot(id);
            s.header.u16ParentIndex = NAV_ID_NONE;
            T_NAV_bSetGroupSlot(id, &s);
            ResetUnrootedDefaultGroup();
        }
        Click(true);
    }
    // Rows after i move up one and the last is cleared. Example: n = 4 and i = 1 moves rows 2 and
    // 3 to 1 and 2, clears row 3 and leaves 3 rows.
    const U32 n = p.u16ListCount;
    for (U32 k = i; k + 1 < n; k++) {
        p.au16ListIDs[k] = p.au16ListIDs[k + 1];
        p.au16CurrentParentID[k] = p.au16CurrentParentID[k + 1];
        p.au16CurrentGrandParentID[k] = p.au16CurrentGrandParentID[k + 1];
    }
    p.au16ListIDs[n - 1] = NAV_ID_NONE;
    p.au16CurrentParentID[n - 1] = NAV_ID_NONE;
    p.au16CurrentGrandParentID[n - 1] = NAV_ID_NONE;
    p.u16ListCount--;
    if (s_search.u16SearchResultListCount > 0)
        s_search.u16SearchResultListCount--;
    // The highlight goes back to the first result and the path is rebuilt for it.
    p.u16HighlightIndex = 0;
    p.u16FirstShowItemIndexInList = 0;
    s_search.u16HighLightSearchResultListIndex = 0;
    T_NAV_GROUP_vFillPage();
    T_NAV_GROUP_vGetRootPath();
    T_NAV_vActivateUpdateHideStatus();
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

void T_NAV_GROUP_vExitSearch(void)
{
    // Returns to browsing at the root with a path depth of 1, and resets the search kind to name.
    NavLock lock;
    T_NAV_GROUP_PAGE& p = P();
    T_NAV_GROUP_vSwitchToBrowseMode();
    p.eInputState = STATE_ITEM_LIST;
    ClearPathBelowTop();
    ResetResultParents();
    s_search.u16HighLightSearchResultListIndex = 0;
    s_search.u16SearchResultListCount = 0;
    p.u16CurrentGroupPathDepth = 1;
    T_NAV_GROUP_bEnterGroup(T_NAV_GROUP_DATA_nGetRootGroup(), NAV_ID_NONE);
    s_search.eSearchbyFlag = SEARCHBY_NAME;
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

// ---- the criteria windows ----

namespace {

constexpr S32 kWindowWidth = 410;
// Characters of a name in a single-byte language, as many as the mask's C's; a wide language takes
// kWideNameChars.
constexpr U16 kNameChars = 11;
constexpr U16 kWideNameChars = 5;
constexpr U16 kDistanceChars = 8;

// One edit window with room for four fields; each opener puts a zeroed field after the Enter
// field.
struct SearchWindow {
    POPUP_EDIT_WINDOW window;
    EDIT_FIELD fields[4];
};
// One window and one data record per search kind, indexed by the kind.
SearchWindow s_aWindows[SEARCHBY_ICON_CATEGORY + 1];
SEARCHBYMODE s_aWindowData[SEARCHBY_ICON_CATEGORY + 1];
// Text buffers the fields edit in place; s_cIconPlace and s_cCategory are one-character values.
char s_acNameText[32];
char s_acDateText[SEARCH_DATE_TEXT + 4];
char s_acDistanceText[2][32];
char s_cIconPlace;
char s_cCategory;
// The date label stays as it was for a date format it does not know.
const ARRAY_OF_STRING_PTRS* s_pDateLabel = &Date_Format_mmddyy;

const ARRAY_OF_STRING_PTRS* const s_apCategoryNames[ICONCATEGORY_COUNT] = {
    &Wpm_Cat_All,      &Wpm_Cat_Environment, &Wpm_Cat_Fish,     &Wpm_Cat_Recreation, &Wpm_Cat_Navigation,
    &Wpm_Cat_Supplies, &Alterts,             &Wpm_Cat_Geometry, &Wpm_Cat_Ice_Fishing,
};

U32 Setting(FOURCHARID id, U32 dflt, bool* pValid = nullptr)
{
    U32 v = dflt;
    BOOLEAN valid = FALSE;
    const bool ok = H_DATABASE_bFetchU32(id, &v, &valid, nullptr) && valid;
    if (pValid != nullptr)
        *pValid = ok;
    return ok ? v : dflt;
}

EDIT_FIELD EnterField()
{
    EDIT_FIELD f{};
    f.name = &Wpm_Enter;
    f.highlight = -1;
    f.type = EDIT_TYPE_SAVE;
    return f;
}

void DestroyWindow(POPUP_WINDOW*)
{
    // Clears the category flag OpenWindow set for the category window.
    T_NAV_GROUP_pEditState()->bSearchByIconCategory = FALSE;
}

BOOLEAN SaveSearch(void* pData, U16 u16Index)
{
    return RunSearch(static_cast<const SEARCHBYMODE*>(pData), u16Index) ? TRUE : FALSE;
}

// Sets up the window of a kind around its fields and makes it the open popup.
void OpenWindow(SEARCHBY_MENU_MODE kind, const ARRAY_OF_STRING_PTRS* title, S32 height)
{
    // The caller fills the kind's fields first. This resets the window, points it at the kind's
    // data record, highlights the first field and opens it.
    NavLock lock;
    SearchWindow& sw = s_aWindows[kind];
    POPUP_EDIT_WINDOW& w = sw.window;
    w.parent = POPUP_WINDOW{};
    w.parent.strTitle = title;
    w.parent.nWidth = kWindowWidth;
    w.parent.nHeight = height;
    w.parent.ptAnchor = T_NAV_GROUP_ptEditWindowAnchor(kWindowWidth, height);
    w.parent.pDestoryFunc = DestroyWindow;
    w.pEditFields = sw.fields;
    w.bDirty = FALSE;
    w.pUpdateDataFunc = T_NAV_GROUP_bUpdateSearch;
    w.pSaveFunc = SaveSearch;
    w.pCancelFunc = nullptr;
    w.pData = &s_aWindowData[kind];
    w.u32Index = (U16)kind;
    w.bOutside = FALSE;
    sw.fields[0].highlight = 0;
    // bUpdateSearch takes its branch from this kind, so it must match the open window.
    s_search.eSearchbyFlag = kind;
    T_NAV_GROUP_pEditState()->bSearchByIconCategory = kind == SEARCHBY_ICON_CATEGORY ? TRUE : FALSE;
    T_NAV_GROUP_vOpenEditWindow(&w);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

// Text of a field in single-byte form, trailing blanks kept.
void NarrowText(char* dst, U32 cap, const char* src)
{
    // Zeroed first so the converted text is ended.
    memset(dst, 0, cap);
    U_WSTRING_vUnicode2Ascii(dst, src, cap, FALSE);
}

double MilesToNM(double v, U32 unit)
{
    // Unit 2 is statute miles and unit 4 kilometres, as the labels show; any other unit stays in
    // nautical miles. Example: 10 statute miles give 8.68976, 10 km give 5.39957.
    if (unit == 2)
        return v * 0.868976;
    if (unit == 4)
        return v * 0.539957;
    return v;
}

} // namespace

void T_NAV_GROUP_vSearchByName(U32)
{
    SearchWindow& sw = s_aWindows[SEARCHBY_NAME];
    EDIT_FIELD f{};
    f.name = &Wpm_Name;
    f.highlight = 0;
    memset(s_acNameText, 0, sizeof s_acNameText);
    f.value_string = s_acNameText;
    // A single-byte language takes 11 plain characters; a wide language takes 5, and the mixed
    // kind for the languages from Korean to traditional Chinese.
    if (!U_WSTRING_bIsUnicodeLanguage()) {
        f.type = EDIT_TYPE_CHAR;
        f.string_len = kNameChars;
        f.candidate_mask = "CCCCCCCCCCC";
    } else {
        const unsigned lang = nCurrentLanguage();
        const bool mixed = lang >= LANGUAGE_KOREAN && lang <= LANGUAGE_CHINESE_TRADITIONAL;
        f.type = mixed ? EDIT_TYPE_MIXED_CHAR : EDIT_TYPE_CHAR_U;
        f.string_len = kWideNameChars;
        f.candidate_mask = mixed ? "MUUUUU" : "UUUUU";
    }
    sw.fields[0] = f;
    sw.fields[1] = EnterField();
    sw.fields[2] = EDIT_FIELD{};
    OpenWindow(SEARCHBY_NAME, &Search_By_Name, 148);
}

void T_NAV_GROUP_vSearchByDate(U32)
{
    SearchWindow& sw = s_aWindows[SEARCHBY_DATE];
    // The date format setting picks the field's label; an unknown format keeps the label used
    // last.
    switch (Setting(FCID_SIDF, 0)) {
    case 0:
        s_pDateLabel = &Date_Format_mmddyy;
        break;
    case 1:
        s_pDateLabel = &Date_Format_ddmmyy;
        break;
    case 2:
        s_pDateLabel = &Date_Format_yymmdd;
        break;
    default:
        break;
    }
    memset(s_acDateText, 0, sizeof s_acDateText);
    U32 now = 0;
    // The field starts with the current time's date, and its length is that text's length in
    // characters.
    H_DATABASE_bFetchU32(FCID_IDTM, &now, nullptr, nullptr);
    DateText(now, s_acDateText);
    EDIT_FIELD f{};
    f.name = s_pDateLabel;
    f.highlight = 0;
    f.type = EDIT_TYPE_CHAR;
    f.string_len = (U16)T_NAV_GROUP_TEXT_u32Chars(s_acDateText);
    f.value_string = s_acDateText;
    f.candidate_mask = "99 99 99";
    sw.fields[0] = f;
    sw.fields[1] = EnterField();
    sw.fields[2] = EDIT_FIELD{};
    OpenWindow(SEARCHBY_DATE, &Search_By_Date, 148);
}

void T_NAV_GROUP_vSearchByDistance(U32)
{
    SearchWindow& sw = s_aWindows[SEARCHBY_DISTANCE];
    // With no valid setting the unit is 3, which keeps the nautical-mile labels.
    const U32 unit = Setting(FCID_SUDS, 3);
    const ARRAY_OF_STRING_PTRS* labels[2] = {&Dist_Min_nm, &Dist_Max_nm};
    if (unit == 2)
        labels[0] = &Dist_Min_sm, labels[1] = &Dist_Max_sm;
    else if (unit == 4)
        labels[0] = &Dist_Min_km, labels[1] = &Dist_Max_km;
    for (U32 i = 0; i < 2; i++) {
        memset(s_acDistanceText[i], 0, sizeof s_acDistanceText[i]);
        // Each field starts as 0 padded with blanks to eight characters.
        U_WSTRING_vAscii2Unicode(s_acDistanceText[i], "0       ", sizeof s_acDistanceText[i], FALSE);
        EDIT_FIELD f{};
        f.name = labels[i];
        f.highlight = i == 0 ? 0 : -1;
        f.type = EDIT_TYPE_CHAR;
        f.string_len = kDistanceChars;
        f.value_string = s_acDistanceText[i];
        f.candidate_mask = "00000000";
        f.left_part_percent = 55;
        sw.fields[i] = f;
    }
    sw.fields[2] = EnterField();
    sw.fields[3] = EDIT_FIELD{};
    OpenWindow(SEARCHBY_DISTANCE, &Search_By_Distance, 202);
}

void T_NAV_GROUP_vSearchByIcon(U32)
{
    SearchWindow& sw = s_aWindows[SEARCHBY_ICON];
    bool valid = false;
    const U32 icon = Setting(FCID_SWDI, 0, &valid);
    // The stored icon is used when valid and choosable; otherwise place 0.
    s_cIconPlace = (char)(valid && icon < NAV_ICON_COUNT && icon != ROVEO_STAYFIX_ICON ? icon : 0);
    EDIT_FIELD f{};
    f.name = &Wpm_Icon;
    f.highlight = 0;
    f.type = EDIT_TYPE_ICON;
    f.string_len = 1;
    f.value_string = &s_cIconPlace;
    sw.fields[0] = f;
    sw.fields[1] = EnterField();
    sw.fields[2] = EDIT_FIELD{};
    OpenWindow(SEARCHBY_ICON, &Search_By_Icon, 148);
}

void T_NAV_GROUP_vSearchByIconCategory(U32)
{
    SearchWindow& sw = s_aWindows[SEARCHBY_ICON_CATEGORY];
    bool valid = false;
    const U32 icon = Setting(FCID_SWDI, 0, &valid);
    // The category follows the stored icon; without a valid one, s_cCategory keeps its last value.
    if (valid && icon < NAV_ICON_COUNT)
        s_cCategory = (char)T_NAV_GROUP_eIconCategory(icon);
    T_NAV_GROUP_pEditState()->s16SearchByIconCategorySelection = (S16)s_cCategory;
    EDIT_FIELD f{};
    f.name = &Wpm_Category;
    f.highlight = 0;
    f.type = EDIT_TYPE_STRING_LIST;
    f.string_len = 1;
    f.value_string = &s_cCategory;
    f.pDisplayList = s_apCategoryNames;
    f.nDisplayList = ICONCATEGORY_COUNT;
    sw.fields[0] = f;
    sw.fields[1] = EnterField();
    sw.fields[2] = EDIT_FIELD{};
    OpenWindow(SEARCHBY_ICON_CATEGORY, &Search_By_Icon_Category, 148);
}

POPUP_EDIT_WINDOW* T_NAV_GROUP_pSearchWindow(SEARCHBY_MENU_MODE eKind)
{
    // Null for a kind out of range.
    return eKind >= SEARCHBY_NAME && eKind <= SEARCHBY_ICON_CATEGORY ? &s_aWindows[eKind].window : nullptr;
}

BOOLEAN T_NAV_GROUP_bSearchDateValid(const char* pDate)
{
    int mm = 0, dd = 0, yy = 0;
    // Parses month/day/year with slashes; a two-digit year is read as 2000 plus it.
    if (pDate == nullptr || sscanf(pDate, "%d/%d/%d", &mm, &dd, &yy) != 3)
        return FALSE;
    if (mm < 1 || mm > 12 || yy < 0)
        return FALSE;
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int year = 2000 + yy;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // Example: 02/29/24 is year 2024, a leap year, so day 29 is valid; 02/29/23 is not.
    const int last = mm == 2 && leap ? 29 : days[mm - 1];
    return dd >= 1 && dd <= last ? TRUE : FALSE;
}

BOOLEAN T_NAV_GROUP_bUpdateSearch(POPUP_EDIT_WINDOW* pEditWin)
{
    NavLock lock;
    // Copies the window's fields into its data record for the current kind; every path returns
    // TRUE, including missing pointers.
    if (pEditWin == nullptr || pEditWin->pData == nullptr || pEditWin->pEditFields == nullptr)
        return TRUE;
    SEARCHBYMODE* d = static_cast<SEARCHBYMODE*>(pEditWin->pData);
    const EDIT_FIELD* f = pEditWin->pEditFields;
    switch (s_search.eSearchbyFlag) {
    case SEARCHBY_NAME: {
        // Trailing blanks are no part of the name looked for.
        char text[sizeof d->sName];
        memset(text, 0, sizeof text);
        T_NAV_GROUP_TEXT_vCopyName(text, sizeof d->sName - 2, f[0].value_string, sizeof s_acNameText);
        const bool wide = U_WSTRING_bIsUnicodeLanguage();
        U32 n = T_NAV_GROUP_TEXT_u32Chars(text);
        // In a wide language a blank is the byte pair 0 then ' '. Example: "AB  " becomes "AB".
        while (n > 0 && (wide ? text[2 * n - 2] == 0 && text[2 * n - 1] == ' ' : text[n - 1] == ' ')) {
            n--;
            if (wide)
                text[2 * n] = text[2 * n + 1] = 0;
            else
                text[n] = 0;
        }
        memcpy(d->sName, text, sizeof d->sName);
        break;
    }
    case SEARCHBY_DATE: {
        char text[SEARCH_DATE_TEXT];
        NarrowText(text, sizeof text, f[0].value_string);
        // Checked only for date format 0; a bad date sounds the bad click but its text is still
        // stored.
        if (Setting(FCID_SIDF, 0) == 0 && !T_NAV_GROUP_bSearchDateValid(text))
            Click(false);
        memcpy(d->sDateTime, text, sizeof d->sDateTime);
        break;
    }
    case SEARCHBY_DISTANCE: {
        const U32 unit = Setting(FCID_SUDS, 3);
        char text[32];
        NarrowText(text, sizeof text, f[0].value_string);
        // atoi keeps only the whole part: "12.5" gives 12, then turned into nautical miles.
        d->fDistanceMin = MilesToNM(atoi(text), unit);
        NarrowText(text, sizeof text, f[1].value_string);
        d->fDistanceMax = MilesToNM(atoi(text), unit);
        log_me("[%d]%s: fDistanceMin(nm) %f, fDistanceMax(nm) %f", __LINE__, __func__, d->fDistanceMin,
               d->fDistanceMax);
        break;
    }
    case SEARCHBY_ICON:
        // A place in the icon list is stored; RunSearch turns it into an icon number.
        d->u8Icon = (U8)f[0].value_string[0];
        break;
    case SEARCHBY_ICON_CATEGORY:
        d->u8IconCategory = (U8)f[0].value_string[0];
        // The category is also kept in the search state.
        s_search.eSearchbyIconCategoryFlag = d->u8IconCategory;
        break;
    }
    return TRUE;
}
