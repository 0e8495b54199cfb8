// Search of the group tree. The walk visits each group once through an
// explicit stack (the tree may loop and the navigation task's stack is
// small); each entry is made into a candidate holding only what the search
// kind compares, and a match is listed with its parent and grandparent.
#include "wpmanager/t_nav_group_search.h"

#include <string.h>

#include <algorithm>
#include <iterator>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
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
#include "platform/p_ids.h"
#include "ui/t_messagebox.h"
#include "wpmanager/t_nav_group.h"
#include "wpmanager/t_nav_group_icons.h"
#include "wpmanager/t_nav_group_internal.h"
#include "wpmanager/t_nav_group_sort.h"
#include "wpmanager/t_nav_group_text.h"

namespace {

using NavLock = L_MUTEX_Scope<RES_NAV_DATA>;

T_NAV_GROUP_SEARCH_STATE s_search = [] {
    T_NAV_GROUP_SEARCH_STATE s{};
    s.eSearchbyFlag = SEARCHBY_NAME;
    return s;
}();

// One group being walked: where its body chain stands.
struct Frame {
    U16 u16Group;
    U16 u16Parent;
    U16 u16Body;
    U8 u8Entry;
};
Frame s_aFrames[NAV_MAX_WAYPOINTS];
BOOLEAN s_abGroupWalked[NAV_MAX_WAYPOINTS];
BOOLEAN s_abBodyRead[NAV_MAX_WAYPOINTS];
U16 s_au16PathUp[NAV_MAX_WAYPOINTS];
BOOLEAN s_abPathSeen[NAV_MAX_WAYPOINTS];

// The boat for one walk's distances.
bool s_bHaveBoat = false;
POINT s_ptBoat{0, 0};

T_NAV_GROUP_PAGE& P() { return *T_NAV_GROUP_pPage(); }

void Click(bool good) { L_SEMA_Signal(good ? SEMA_KEYCLICK_GOOD : SEMA_KEYCLICK_BAD); }

const GROUP_HEADER* Header(U16 id)
{
    if (T_NAV_GROUP_eItemKind(id) != ITEM_GROUP)
        return nullptr;
    const GROUP_SLOT* s = T_NAV_pGetGroupSlot(id);
    return s != nullptr && s->header.u8Status == WPT_STATUS_GROUP_HEADER ? &s->header : nullptr;
}

const ROUTE* RouteOf(U16 id)
{
    if (T_NAV_GROUP_eItemKind(id) != ITEM_ROUTE)
        return nullptr;
    const ROUTE* r = T_NAV_pGetRoute(NAV_u32RouteIndex(id));
    return r != nullptr && T_NAV_bRouteUsed(r) ? r : nullptr;
}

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

const TRACK_HEADER* TrackOf(U16 id)
{
    if (T_NAV_GROUP_eItemKind(id) != ITEM_TRACK)
        return nullptr;
    const TRACK_HEADER* t = T_NAV_pGetTrackHeader(NAV_u32TrackIndex(id));
    return t != nullptr && t->u16Count != 0 ? t : nullptr;
}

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
    memcpy(dst, src, n);
    dst[n] = 0;
    dst[n + 1] = 0;
}

void DateText(U32 u32Time, char* out)
{
    if (u32Time == 0) {
        memset(out, 0, 2);
        return;
    }
    T_INFO_vFormatTimeAscii(u32Time, FALSE, FALSE, nullptr, out, nullptr, TRUE);
}

// The candidate of one entry, with only what the kind compares.
void Candidate(SEARCHBYMODE* c, SEARCHBY_MENU_MODE mode, const char* name, U32 nameLen, U8 icon, U32 date)
{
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

bool Full() { return P().u16ListCount >= GROUP_MGR_LIST_SIZE; }

void Append(U16 id, U16 parent, U16 grand)
{
    T_NAV_GROUP_PAGE& p = P();
    if (Full())
        return;
    const U16 i = p.u16ListCount++;
    p.au16ListIDs[i] = id;
    p.au16CurrentParentID[i] = parent;
    p.au16CurrentGrandParentID[i] = grand;
    s_search.u16SearchResultListCount++;
}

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
    for (U32 i = 0; i < n; i++)
        if (list[i] == icon)
            return true;
    return false;
}

// A walk's group starts when it has a header and a body and was not walked.
void Push(U32* pTop, U16 group, U16 parent)
{
    const GROUP_HEADER* h = Header(group);
    if (h == nullptr || h->u16FirstBodyIndex == NAV_ID_NONE || *pTop >= NAV_MAX_WAYPOINTS)
        return;
    const U32 slot = NAV_u32GroupSlot(group);
    if (s_abGroupWalked[slot])
        return;
    s_abGroupWalked[slot] = TRUE;
    s_aFrames[(*pTop)++] = Frame{group, parent, h->u16FirstBodyIndex, 0};
}

void VisitRoute(U16 id, const ROUTE* r, U16 group, U16 parent, SEARCHBY_MENU_MODE mode)
{
    SEARCHBYMODE c{};
    if (mode != SEARCHBY_ICON && mode != SEARCHBY_DISTANCE) {
        Candidate(&c, mode, r->sName, sizeof r->sName, SEARCH_MARK_ROUTE, r->u32DateTime);
        if (T_NAV_GROUP_vComparionData(&c, mode))
            Append(id, group, parent);
    }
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

void VisitEntry(U32* pTop, U16 item, U16 group, U16 parent, SEARCHBY_MENU_MODE mode)
{
    SEARCHBYMODE c{};
    switch (T_NAV_GROUP_eItemKind(item)) {
    case ITEM_GROUP: {
        const GROUP_HEADER* h = Header(item);
        if (h == nullptr)
            return;
        if (mode != SEARCHBY_DISTANCE) {
            Candidate(&c, mode, h->sName, sizeof h->sName, SEARCH_MARK_GROUP, h->u32DateTime);
            if (T_NAV_GROUP_vComparionData(&c, mode))
                Append(item, group, parent);
        }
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
    const U16 root = T_NAV_GROUP_DATA_nGetRootGroup();
    memset(s_abPathSeen, 0, sizeof s_abPathSeen);
    U32 n = 0;
    for (U16 g = from; g != root && n < NAV_MAX_WAYPOINTS;) {
        const GROUP_HEADER* h = Header(g);
        if (h == nullptr || s_abPathSeen[NAV_u32GroupSlot(g)])
            break;
        s_abPathSeen[NAV_u32GroupSlot(g)] = TRUE;
        s_au16PathUp[n++] = g;
        g = h->u16ParentIndex;
    }
    const U32 keep = n < room ? n : room;
    for (U32 k = 0; k < keep; k++) {
        const GROUP_HEADER* h = Header(s_au16PathUp[keep - 1 - k]);
        T_NAV_GROUP_TEXT_vCopyName(P().strGroupPath[1 + k], GROUP_MGR_PATH_NAME, h->sName, sizeof h->sName);
    }
    return keep;
}

void ClearPathBelowTop()
{
    for (U32 i = 1; i < GROUP_MGR_PATH_DEPTH; i++)
        T_NAV_GROUP_TEXT_vClear(P().strGroupPath[i], GROUP_MGR_PATH_NAME);
}

void ResetResultParents()
{
    std::fill(std::begin(P().au16CurrentParentID), std::end(P().au16CurrentParentID), NAV_ID_NONE);
    std::fill(std::begin(P().au16CurrentGrandParentID), std::end(P().au16CurrentGrandParentID), NAV_ID_NONE);
    std::fill(std::begin(P().au16ShowCurrentParentID), std::end(P().au16ShowCurrentParentID), NAV_ID_NONE);
}

void SetText(char* dst, U32 cap, const ARRAY_OF_STRING_PTRS* text)
{
    T_NAV_GROUP_TEXT_vClear(dst, cap);
    T_NAV_GROUP_TEXT_vAppend(dst, cap, T_NAV_GROUP_TEXT_pc(text));
}

// The icon at a place of the list of all icons (71 is not choosable: 0 there).
U8 IconAtPlace(U32 place)
{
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
    for (U16 g = T_NAV_GROUP_DATA_nGetDefaultGroup();;) {
        if (g == root)
            return;
        const GROUP_HEADER* h = Header(g);
        if (h == nullptr || s_abPathSeen[NAV_u32GroupSlot(g)])
            break;
        s_abPathSeen[NAV_u32GroupSlot(g)] = TRUE;
        g = h->u16ParentIndex;
    }
    T_NAV_vSetNavUINoteWithTimeout(&Delete_Default_Group, nullptr, 2, FALSE);
    T_NAV_GROUP_DATA_bSetDefaultGroup(root);
    H_DATABASE_bUpdateValueU32(FCID_SNDG, root, P_NORMAL);
}

// The highlighted result's index in the full list.
U32 HighlightedResult()
{
    const T_NAV_GROUP_PAGE& p = P();
    const U32 row = p.u16HighlightIndex == NAV_ID_NONE ? 0 : p.u16HighlightIndex;
    return (U32)p.u16FirstShowItemIndexInList + row;
}

} // namespace

T_NAV_GROUP_SEARCH_STATE* T_NAV_GROUP_pSearchState(void) { return &s_search; }

// ---- matching ----

BOOLEAN T_NAV_GROUP_vComparionData(const void* pData, SEARCHBY_MENU_MODE ByMode)
{
    if (pData == nullptr)
        return FALSE;
    const SEARCHBYMODE* c = static_cast<const SEARCHBYMODE*>(pData);
    const SEARCHBYMODE& k = s_search.criterion;
    switch (ByMode) {
    case SEARCHBY_NAME:
        return U_WSTRING_pw_stristr(c->sName, k.sName) != nullptr ? TRUE : FALSE;
    case SEARCHBY_DATE:
        return U_WSTRING_s32w_strncmp(c->sDateTime, k.sDateTime, SEARCH_DATE_TEXT) == 0 ? TRUE : FALSE;
    case SEARCHBY_DISTANCE:
        if (k.fDistanceMax <= k.fDistanceMin)
            return c->fDistance >= k.fDistanceMin ? TRUE : FALSE;
        return k.fDistanceMin <= c->fDistance && c->fDistance <= k.fDistanceMax ? TRUE : FALSE;
    case SEARCHBY_ICON:
        return c->u8Icon < NAV_ICON_COUNT && c->u8Icon == k.u8Icon ? TRUE : FALSE;
    case SEARCHBY_ICON_CATEGORY:
        if (k.u8IconCategory == ICONCATEGORY_DEFAULT)
            return TRUE;
        return c->u8Icon < NAV_ICON_COUNT && InCategory(c->u8Icon, k.u8IconCategory) ? TRUE : FALSE;
    }
    return FALSE;
}

// ---- the walk ----

void T_NAV_GROUP_vRecursionGetData(U16 indexGroup, U16 u16Parentindex, SEARCHBY_MENU_MODE ByMode)
{
    NavLock lock;
    memset(s_abGroupWalked, 0, sizeof s_abGroupWalked);
    memset(s_abBodyRead, 0, sizeof s_abBodyRead);
    s_bHaveBoat = ByMode == SEARCHBY_DISTANCE && T_NAV_GROUP_bBoatPosition(&s_ptBoat);
    U32 top = 0;
    Push(&top, indexGroup, u16Parentindex);
    while (top > 0 && !Full()) {
        Frame& f = s_aFrames[top - 1];
        const U32 slot = NAV_u32GroupSlot(f.u16Body);
        const GROUP_SLOT* body = slot < NAV_MAX_WAYPOINTS ? T_NAV_pGetGroupSlot(f.u16Body) : nullptr;
        if (f.u8Entry == 0) {
            // A body is read once: a chain that loops back ends there.
            if (body == nullptr || body->body.u8Status != WPT_STATUS_GROUP_BODY || s_abBodyRead[slot]) {
                top--;
                continue;
            }
            s_abBodyRead[slot] = TRUE;
        }
        if (f.u8Entry >= 12) {
            f.u16Body = body->body.u16NextIndex;
            f.u8Entry = 0;
            if (f.u16Body == NAV_ID_NONE)
                top--;
            continue;
        }
        const U16 item = body->body.u16Item[f.u8Entry++];
        const U16 group = f.u16Group, parent = f.u16Parent;
        VisitEntry(&top, item, group, parent, ByMode);
    }
}

// ---- running and leaving a search ----

void T_NAV_GROUP_vSearchData(void* pData, U16 nIndex)
{
    NavLock lock;
    const SEARCHBYMODE* w = static_cast<const SEARCHBYMODE*>(pData);
    if (w == nullptr || nIndex > SEARCHBY_ICON_CATEGORY)
        return;
    const SEARCHBY_MENU_MODE mode = (SEARCHBY_MENU_MODE)nIndex;
    // A distance from map position (0, 0) means nothing: no search.
    if (mode == SEARCHBY_DISTANCE && !T_NAV_GROUP_bBoatPosition(nullptr)) {
        T_NAV_vSetNavUIError(&Fix_Required);
        Click(false);
        return;
    }
    SEARCHBYMODE& k = s_search.criterion;
    switch (mode) {
    case SEARCHBY_NAME:
        memset(k.sName, 0, sizeof k.sName);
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
        k.u8Icon = IconAtPlace(w->u8Icon);
        break;
    case SEARCHBY_ICON_CATEGORY:
        k.u8IconCategory = w->u8IconCategory;
        break;
    }
    T_NAV_GROUP_PAGE& p = P();
    p.u16ListCount = 0;
    std::fill(std::begin(p.au16ListIDs), std::end(p.au16ListIDs), NAV_ID_NONE);
    std::fill(std::begin(p.au16ShowItemIDs), std::end(p.au16ShowItemIDs), NAV_ID_NONE);
    ResetResultParents();
    s_search.u16SearchResultListCount = 0;
    s_search.u16HighLightSearchResultListIndex = 0;
    T_NAV_GROUP_vRecursionGetData(T_NAV_GROUP_DATA_nGetRootGroup(), NAV_ID_NONE, mode);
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
}

void T_NAV_GROUP_vGetRootPath(void)
{
    NavLock lock;
    T_NAV_GROUP_PAGE& p = P();
    const U32 i = HighlightedResult();
    ClearPathBelowTop();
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
    if (p.eMode != MODE_SEARCH || i >= p.u16ListCount)
        return;
    const U16 id = p.au16ListIDs[i];
    const U16 parent = p.au16CurrentParentID[i];
    const GROUP_MGR_ITEM_KIND kind = T_NAV_GROUP_eItemKind(id);
    if (kind == ITEM_WAYPOINT && Header(parent) != nullptr && T_NAV_bWaypointInCurrentRoute(id)) {
        T_NAV_vSetNavUIError(&Nav_Waypoint_Used_In_Route);
        Click(false);
        return;
    }
    if (Exists(id)) {
        T_NAV_GROUP_DATA_bRemoveLink(parent, id);
        if (kind == ITEM_GROUP) {
            // The group hangs nowhere now: a default group inside it goes
            // back to the root, as when a group is deleted from its list.
            GROUP_SLOT s = *T_NAV_pGetGroupSlot(id);
            s.header.u16ParentIndex = NAV_ID_NONE;
            T_NAV_bSetGroupSlot(id, &s);
            ResetUnrootedDefaultGroup();
        }
        Click(true);
    }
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
