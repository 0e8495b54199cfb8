// What every key does on the manager's page (navigation task): the timed
// note and an open popup first, then EXIT, zoom, MARK and GOTO in any focus,
// then the part that has the focus. The page state is changed under
// RES_NAV_DATA, which the view task holds for a whole frame.
#include <string.h>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "kernel/l_log.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_twr.h"
#include "navigation/t_nav_alarm.h"
#include "navigation/t_nav_mark.h"
#include "navigation/t_nav_route.h"
#include "platform/p_ids.h"
#include "ui/t_messagebox.h"
#include "wpmanager/t_nav_group.h"
#include "wpmanager/t_nav_group_internal.h"
#include "wpmanager/t_nav_group_ops.h"
#include "wpmanager/t_nav_group_render.h"
#include "wpmanager/t_nav_group_route.h"
#include "wpmanager/t_nav_group_route_internal.h"
#include "wpmanager/t_nav_group_text.h"

namespace {

using NavLock = L_MUTEX_Scope<RES_NAV_DATA>;

// Byte sizes of the group and route notes built below; text beyond them is cut by the append
// helpers.
constexpr U32 kGroupNoteSize = 64;
constexpr U32 kRouteNoteSize = 128;

// The page record; every use below runs with RES_NAV_DATA held by the calling handler.
T_NAV_GROUP_PAGE& P() { return *T_NAV_GROUP_pPage(); }
const T_NAV_GROUP_OPS& Ops() { return *T_NAV_GROUP_pOps(); }

// Both tones return TRUE, so a refused key still counts as used and still triggers a view update
// in T_NAV_GROUP_bHandleKeys.
BOOLEAN Good()
{
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
    return TRUE;
}
BOOLEAN Bad()
{
    L_SEMA_Signal(SEMA_KEYCLICK_BAD);
    return TRUE;
}

bool IsDiagonal(CURSOR_POSITION c)
{
    return c == CURSOR_NORTH_EAST || c == CURSOR_SOUTH_EAST || c == CURSOR_SOUTH_WEST || c == CURSOR_NORTH_WEST;
}

bool CurIsRoute() { return NAV_bIsRouteId(P().u16CurrentGroupID); }
bool IsGroup(U16 id) { return T_NAV_GROUP_eItemKind(id) == ITEM_GROUP; }

// Recomputes the preview scale for the newly highlighted row; with no hook installed nothing
// happens.
void ComputeChartScale()
{
    if (T_NAV_GROUP_pPageParts()->pfnComputeChartScale != nullptr)
        T_NAV_GROUP_pPageParts()->pfnComputeChartScale();
}

// A refused or missing popup gives the bad tone; an opened one gives its own click, so no tone is
// signalled here.
BOOLEAN OpenPopup(GROUP_MGR_POPUP_KIND kind, POINT anchor, BOOLEAN bCentred)
{
    const auto open = T_NAV_GROUP_pPageParts()->pfnOpenPopup;
    if (open == nullptr || !open(kind, anchor, bCentred))
        return Bad();
    return TRUE;
}

// The ops table's search exit is preferred; without it the page falls back to the plain browse
// state.
void ExitSearch()
{
    if (Ops().pfnExitSearch != nullptr) {
        Ops().pfnExitSearch();
        return;
    }
    T_NAV_GROUP_vReturnToBrowseState();
}

// NULL unless the edited id is a route id whose stored route is in use.
const ROUTE* EditedRoute()
{
    const U16 id = P().u16CurrentEditGroupID;
    if (!NAV_bIsRouteId(id))
        return nullptr;
    const ROUTE* r = T_NAV_pGetRoute(NAV_u32RouteIndex(id));
    return r != nullptr && T_NAV_bRouteUsed(r) ? r : nullptr;
}

// The route being travelled cannot be reversed under the boat.
bool RouteInUse(U16 routeId)
{
    // A missing or invalid FCID_CCRT value, or a negative one, means no route is being travelled.
    S32 travelled = -1;
    BOOLEAN valid = FALSE;
    if (!H_DATABASE_bFetchS32(FCID_CCRT, &travelled, &valid, nullptr) || !valid)
        return false;
    return travelled >= 0 && (U32)travelled == NAV_u32RouteIndex(routeId);
}

// Only a current route id with a stored, used route gets its edit texts restored; anything else is
// left unchanged.
void ReorderEndTexts()
{
    const U16 cur = P().u16CurrentGroupID;
    if (!NAV_bIsRouteId(cur))
        return;
    const ROUTE* r = T_NAV_pGetRoute(NAV_u32RouteIndex(cur));
    if (r == nullptr || !T_NAV_bRouteUsed(r))
        return;
    T_NAV_GROUP_vRouteEditTexts(cur);
}

// Only the Yes action is stored; the message box calls T_NAV_GROUP_vNavConfYes, which takes and
// clears it.
void Confirm(const ARRAY_OF_STRING_PTRS* text, GROUP_MGR_ACTION yes)
{
    P().pfnNavConfYes = yes;
    T_MESSAGEBOX_vSetupConfMessageWithTitle(T_NAV_GROUP_TEXT_pc(text), nullptr, T_NAV_GROUP_vNavConfYes, TRUE, 0);
}

// Order: browse mode first, then row 0, an empty selection and the list focus, then the current
// directory is reloaded with nothing chosen to highlight.
void BackToBrowsing()
{
    T_NAV_GROUP_vSwitchToBrowseMode();
    P().u16HighlightIndex = 0;
    P().u16SelectedCount = 0;
    P().eInputState = STATE_ITEM_LIST;
    T_NAV_GROUP_bEnterDirectory(P().u16CurrentGroupID, NAV_ID_NONE);
}

BOOLEAN HandleExit()
{
    T_NAV_GROUP_PAGE& p = P();
    // From the list, EXIT only moves focus to the lower bar with no row highlighted; in reorder
    // mode the route edit texts come back.
    if (p.eInputState == STATE_ITEM_LIST) {
        p.u16HighlightIndex = NAV_ID_NONE;
        p.eInputState = STATE_OPTIONS_MENU;
        if (p.eMode == MODE_REORDER_WAYPOINT_IN_ROUTE)
            ReorderEndTexts();
        return Good();
    }
    switch (p.eMode) {
    case MODE_BROWSE:
        T_NAV_GROUP_vExitMainWindow();
        return Good();
    case MODE_SEARCH:
        ExitSearch();
        return TRUE;
    // The three edit modes ask "Exit and Discard?" first; the ops table's discard action runs only
    // on Yes.
    case MODE_EDIT_GROUP:
    case MODE_EDIT_ROUTE:
    case MODE_REORDER_WAYPOINT_IN_ROUTE:
        Confirm(&Exit_and_Discard, Ops().pfnDiscardChangesConfirm);
        return Good();
    // Multi-select, paste and waypoint settings return to browsing without asking.
    default:
        BackToBrowsing();
        return Good();
    }
}

BOOLEAN HandleZoom(bool bIn)
{
    S32 level = 0;
    if (!H_DATABASE_bFetchS32(FCID_INCN, &level, nullptr, nullptr))
        return Bad();
    // "INCN" stays within 8..25 and zooming in lowers it. At 8 zoom-in is refused, at 25 zoom-out
    // is refused; at 12, zoom-in stores 11.
    if (bIn ? level <= GROUP_MGR_SCALE_MIN : level >= GROUP_MGR_SCALE_MAX)
        return Bad();
    H_DATABASE_bUpdateValueS32(FCID_INCN, bIn ? level - 1 : level + 1, P_NORMAL);
    return Good();
}

BOOLEAN HandleMark()
{
    log_me("waypoint manager: MARK");
    // Search is left first, so the list reloaded below is the directory, not the results.
    if (P().eMode == MODE_SEARCH)
        ExitSearch();
    BOOLEAN cursor = FALSE;
    // The cursor flag is cleared only when it is set, which saves a database write.
    if (H_DATABASE_bFetchBoolean(FCID_ICAC, &cursor, nullptr, nullptr) && cursor)
        H_DATABASE_bUpdateValueBoolean(FCID_ICAC, FALSE, P_NORMAL);
    T_NAV_vHandleMark();
    P().eInputState = STATE_ITEM_LIST;
    // Re-entering the directory highlights the waypoint the mark created, using the uid kept in
    // the module state.
    T_NAV_GROUP_bEnterDirectory(P().u16CurrentGroupID, T_NAV_GROUP_pState()->u16NewMarkedWpUid);
    return TRUE;
}

BOOLEAN HandleGoto(const MSG_KEY_CHANGE* pKey)
{
    const U16 item = T_NAV_GROUP_u16HighlightedItem();
    // GOTO on a highlighted waypoint in browse or search starts navigation to it and closes the
    // manager.
    if ((P().eMode == MODE_BROWSE || P().eMode == MODE_SEARCH) && T_NAV_GROUP_eItemKind(item) == ITEM_WAYPOINT) {
        T_NAV_vGoToWaypoint(item);
        T_NAV_GROUP_vExitMainWindow();
        return Good();
    }
    if (P().eInputState == STATE_OPTIONS_MENU) {
        CURSOR_POSITION c = pKey->cursor;
        return T_NAV_GROUP_bLowSelectionBarHandleKeys(pKey, &c);
    }
    return Bad();
}

// One level up from the list or the lower bar; the directory just left is
// highlighted. FALSE when there is no level above.
bool LevelUp()
{
    T_NAV_GROUP_PAGE& p = P();
    const U16 cur = p.u16CurrentGroupID;
    // A group parent is entered with the group just left highlighted; the path depth never drops
    // below 0.
    if (IsGroup(p.u16ParentGroupID)) {
        if (p.u16CurrentGroupPathDepth > 0)
            p.u16CurrentGroupPathDepth--;
        T_NAV_GROUP_bEnterGroup(p.u16ParentGroupID, cur);
        return true;
    }
    // Inside a route, the path depth is dropped and a parent route, if any, is re-entered with the
    // current route highlighted.
    if (NAV_bIsRouteId(cur)) {
        if (p.u16CurrentGroupPathDepth > 0)
            p.u16CurrentGroupPathDepth--;
        if (NAV_bIsRouteId(p.u16ParentGroupID))
            T_NAV_GROUP_bEnterRoute(p.u16ParentGroupID, cur);
        return true;
    }
    return false;
}

void EnterBelow(U16 item)
{
    // The depth is capped at GROUP_MGR_PATH_DEPTH so it cannot pass the number of path entries.
    if (P().u16CurrentGroupPathDepth < GROUP_MGR_PATH_DEPTH)
        P().u16CurrentGroupPathDepth++;
    T_NAV_GROUP_bEnterDirectory(item, NAV_ID_NONE);
    // The first row is highlighted only when the entered directory shows something.
    if (P().u16ShowItemsCount > 0)
        P().u16HighlightIndex = 0;
}

const ARRAY_OF_STRING_PTRS* KindWord(U16 item)
{
    // Groups and items of no kind fall back to the "Waypoint" word.
    switch (T_NAV_GROUP_eItemKind(item)) {
    case ITEM_ROUTE:
        return &Route;
    case ITEM_TRACK:
        return &Track;
    default:
        return &Waypoint;
    }
}

bool IsMob(U16 item)
{
    if (T_NAV_GROUP_eItemKind(item) != ITEM_WAYPOINT)
        return false;
    const WAYPOINT* w = T_NAV_pGetWaypoint(item);
    return w != nullptr && w->u8Status == WPT_STATUS_MOB;
}

BOOLEAN AddToEditedGroup(U16 item)
{
    T_NAV_GROUP_PAGE& p = P();
    // Man-overboard waypoints cannot be added to a group.
    if (IsMob(item))
        return Bad();
    const BOOLEAN added = T_NAV_GROUP_DATA_bAddLink(p.u16CurrentEditGroupID, item);
    // Only new links go into the undo list, and only while it has room; at 3100 entries a link is
    // still made but is no longer undone by a discard.
    if (added && p.u32GroupEditUndoListCount < GROUP_MGR_LIST_SIZE)
        p.au32GroupEditUndoList[p.u32GroupEditUndoListCount++] = item;
    char note[kGroupNoteSize];
    char name[24], group[24];
    T_NAV_GROUP_vItemName(item, name, sizeof name);
    T_NAV_GROUP_vItemName(p.u16CurrentEditGroupID, group, sizeof group);
    T_NAV_GROUP_TEXT_vClear(note, kGroupNoteSize);
    T_NAV_GROUP_TEXT_vAppend(note, kGroupNoteSize, T_NAV_GROUP_TEXT_pc(KindWord(item)));
    T_NAV_GROUP_TEXT_vAppendSep(note, kGroupNoteSize, " ");
    T_NAV_GROUP_TEXT_vAppend(note, kGroupNoteSize, name);
    T_NAV_GROUP_TEXT_vAppendSep(note, kGroupNoteSize, " ");
    // The note reads as kind, item name, outcome word, group name, and is shown for 2. Adding an
    // item already in the group is still a good key, with the "already" text.
    T_NAV_GROUP_TEXT_vAppend(note, kGroupNoteSize, T_NAV_GROUP_TEXT_pc(added ? &Added_To_Group : &Already_In_Group));
    T_NAV_GROUP_TEXT_vAppendSep(note, kGroupNoteSize, " ");
    T_NAV_GROUP_TEXT_vAppend(note, kGroupNoteSize, group);
    T_NAV_GROUP_vSetNavUIRawNoteWithTimeout(note, 2);
    return Good();
}

BOOLEAN AddToEditedRoute(U16 item)
{
    T_NAV_GROUP_PAGE& p = P();
    const ROUTE* r = EditedRoute();
    // Refused when no used route is being edited, when nCount is already NAV_MAX_ROUTE_POINTS or
    // more, or for a man-overboard waypoint.
    if (r == nullptr || r->nCount > NAV_MAX_ROUTE_POINTS - 1 || IsMob(item))
        return Bad();
    // The stored route is saved before the link is added.
    T_NAV_bStoreOldRoute(NAV_u32RouteIndex(p.u16CurrentEditGroupID));
    const BOOLEAN added = T_NAV_GROUP_DATA_bRouteAddLink(p.u16CurrentEditGroupID, item);
    char note[kRouteNoteSize];
    char name[24], route[24];
    T_NAV_GROUP_vItemName(item, name, sizeof name);
    T_NAV_GROUP_vItemName(p.u16CurrentEditGroupID, route, sizeof route);
    T_NAV_GROUP_TEXT_vClear(note, kRouteNoteSize);
    T_NAV_GROUP_TEXT_vAppend(note, kRouteNoteSize, T_NAV_GROUP_TEXT_pc(&Waypoint));
    T_NAV_GROUP_TEXT_vAppendSep(note, kRouteNoteSize, " ");
    T_NAV_GROUP_TEXT_vAppend(note, kRouteNoteSize, name);
    T_NAV_GROUP_TEXT_vAppendSep(note, kRouteNoteSize, " ");
    if (added) {
        T_NAV_GROUP_TEXT_vAppend(note, kRouteNoteSize, T_NAV_GROUP_TEXT_pc(&Added_To_Route));
        T_NAV_GROUP_TEXT_vAppendSep(note, kRouteNoteSize, " ");
        T_NAV_GROUP_TEXT_vAppend(note, kRouteNoteSize, route);
        T_NAV_GROUP_vSetNavUIRawNoteWithTimeout(note, 2);
        return Good();
    }
    // A waypoint the store did not add gets a left-aligned note asking for a different one, plus
    // the bad tone.
    T_NAV_GROUP_TEXT_vAppend(note, kRouteNoteSize, T_NAV_GROUP_TEXT_pc(&last_added_select_different));
    T_NAV_GROUP_TEXT_vAppendSep(note, kRouteNoteSize, " ");
    T_NAV_GROUP_vSetNavUIRawNoteLeftWithTimeout(note, 2);
    return Bad();
}

BOOLEAN MultiSelectRight(U16 item, POINT anchor)
{
    T_NAV_GROUP_PAGE& p = P();
    const GROUP_MGR_ITEM_KIND kind = T_NAV_GROUP_eItemKind(item);
    // Groups and routes open a select or deselect menu by the row's current selection; with no
    // selection hook every row counts as unselected.
    if (kind == ITEM_GROUP || kind == ITEM_ROUTE) {
        const auto sel = T_NAV_GROUP_pPageParts()->pfnItemSelected;
        const bool selected = sel != nullptr && sel(item, p.u16CurrentGroupID, p.u16ParentGroupID);
        switch (p.eMultiSelectMode) {
        case GROUP_MULTI_SELECT_SHARE:
        case GROUP_MULTI_SELECT_LOCK:
            return OpenPopup(selected ? POPUP_MSB_DESELECT_SHARE_LOCK : POPUP_MSB_SELECT_SHARE_LOCK, anchor, TRUE);
        // When duplicating, a group gets its own open-for-duplicate menu, while a route gets the
        // usual select menu.
        case GROUP_MULTI_SELECT_DUPLICATE:
            if (kind == ITEM_GROUP)
                return OpenPopup(POPUP_MSB_OPEN_DUPLICATE, anchor, TRUE);
            return OpenPopup(selected ? POPUP_MSB_OPEN_DESELECT : POPUP_MSB_OPEN_SELECT, anchor, TRUE);
        // When setting waypoint icons, groups and routes are entered instead of selected, so
        // waypoints inside them can be chosen.
        case GROUP_MULTI_SELECT_SETWAYPOINTICON:
            EnterBelow(item);
            return Good();
        default:
            return OpenPopup(selected ? POPUP_MSB_OPEN_DESELECT : POPUP_MSB_OPEN_SELECT, anchor, TRUE);
        }
    }
    // Tracks take no waypoint icon, and items of no kind cannot be selected at all.
    if (kind == ITEM_TRACK && p.eMultiSelectMode == GROUP_MULTI_SELECT_SETWAYPOINTICON)
        return Bad();
    if (kind != ITEM_WAYPOINT && kind != ITEM_TRACK)
        return Bad();
    // Man-overboard waypoints can be selected only for delete or export.
    if (IsMob(item) && p.eMultiSelectMode != GROUP_MULTI_SELECT_DELETE &&
        p.eMultiSelectMode != GROUP_MULTI_SELECT_EXPORT)
        return Bad();
    if (Ops().pfnSelectItem == nullptr)
        return Bad();
    Ops().pfnSelectItem(item);
    return Good();
}

BOOLEAN ListRight()
{
    T_NAV_GROUP_PAGE& p = P();
    const U16 item = T_NAV_GROUP_u16HighlightedItem();
    const GROUP_MGR_ITEM_KIND kind = T_NAV_GROUP_eItemKind(item);
    const POINT anchor = T_NAV_GROUP_ptPopupAnchor();
    switch (p.eMode) {
    case MODE_BROWSE:
        switch (kind) {
        case ITEM_WAYPOINT:
            return OpenPopup(CurIsRoute() ? POPUP_WAYPOINT_REORDER_IN_ROUTE : POPUP_WAYPOINT_EDIT, anchor, TRUE);
        case ITEM_GROUP:
            return OpenPopup(POPUP_GROUP_OPEN, anchor, TRUE);
        case ITEM_ROUTE:
            return OpenPopup(POPUP_ROUTE_OPEN, anchor, TRUE);
        case ITEM_TRACK:
            return OpenPopup(POPUP_TRACK_EDIT, anchor, TRUE);
        default:
            return Bad();
        }
    case MODE_EDIT_GROUP:
        // While filling a group, another group is opened, not added.
        if (kind == ITEM_GROUP) {
            T_NAV_GROUP_vOpenDirectory(0);
            return Good();
        }
        if (kind == ITEM_NONE)
            return Bad();
        // Inside the group being edited, right asks to remove the item. Anywhere else, right adds
        // the item to that group.
        if (p.u16CurrentGroupID == p.u16CurrentEditGroupID) {
            Confirm(kind == ITEM_ROUTE ? &Delete_Route : kind == ITEM_TRACK ? &Delete_Track : &Delete_Waypoint,
                    Ops().pfnRemoveItemConfirm);
            return Good();
        }
        return AddToEditedGroup(item);
    case MODE_EDIT_ROUTE:
        // While editing a route, groups and routes are entered to reach their waypoints. A
        // waypoint inside the edited route opens the reorder menu, and elsewhere it is appended.
        if (kind == ITEM_GROUP || kind == ITEM_ROUTE) {
            EnterBelow(item);
            return Good();
        }
        if (kind == ITEM_WAYPOINT) {
            if (p.u16CurrentGroupID == p.u16CurrentEditGroupID)
                return OpenPopup(POPUP_ROUTE_EDIT_REORDER, anchor, TRUE);
            return AddToEditedRoute(item);
        }
        return Bad();
    case MODE_MULTI_SELECT:
        return MultiSelectRight(item, anchor);
    case MODE_SEARCH:
        if (kind == ITEM_NONE)
            return Bad();
        return OpenPopup(POPUP_SEARCH_JUMP_TO, anchor, TRUE);
    case MODE_PASTE:
        // A group is opened as a paste target unless it is the first selected id; routes are
        // entered; anything else is refused.
        if (kind == ITEM_GROUP && !(p.u16SelectedCount > 0 && p.au16SelectedIDs[0] == item)) {
            T_NAV_GROUP_vOpenDirectory(0);
            return Good();
        }
        if (kind == ITEM_ROUTE) {
            EnterBelow(item);
            return Good();
        }
        return Bad();
    case MODE_WAYPOINTSETTINGS:
        // The dialog's return value is not used and no tone is signalled.
        if (Ops().pfnEditWaypointSettingsDiag == nullptr)
            return Bad();
        Ops().pfnEditWaypointSettingsDiag();
        return TRUE;
    case MODE_REORDER_WAYPOINT_IN_ROUTE:
        // Right ends reordering and returns to route editing, with the edit texts restored, only
        // when the current route is in use.
        if (CurIsRoute() && T_NAV_bRouteUsed(T_NAV_pGetRoute(NAV_u32RouteIndex(p.u16CurrentGroupID)))) {
            ReorderEndTexts();
            p.eMode = MODE_EDIT_ROUTE;
        }
        return Good();
    default:
        return Bad();
    }
}

BOOLEAN SearchStep(S32 delta)
{
    // Search results: the index the root path follows.
    (void)delta;
    // The step size is not used; the hook only rebuilds the path shown for the new highlight.
    if (Ops().pfnGetRootPath != nullptr)
        Ops().pfnGetRootPath();
    return TRUE;
}

BOOLEAN ListUp()
{
    T_NAV_GROUP_PAGE& p = P();
    const bool reorder = p.eMode == MODE_REORDER_WAYPOINT_IN_ROUTE;
    // In reorder mode the highlighted waypoint is moved first, by its absolute list index with 1
    // for up, and the highlight then follows it.
    if (reorder && Ops().pfnRouteEditChangeWaypointOrder != nullptr && p.u16HighlightIndex != NAV_ID_NONE)
        Ops().pfnRouteEditChangeWaypointOrder((U16)(p.u16FirstShowItemIndexInList + p.u16HighlightIndex), 1);
    if (p.u16HighlightIndex != NAV_ID_NONE && p.u16HighlightIndex > 0) {
        p.u16HighlightIndex--;
        ComputeChartScale();
    } else if (p.u16FirstShowItemIndexInList > 0) {
        p.u16FirstShowItemIndexInList--;
        T_NAV_GROUP_vFillPage();
        ComputeChartScale();
    } else if (!reorder) {
        p.u16HighlightIndex = NAV_ID_NONE;
        p.eInputState = STATE_OPTIONS_MENU;
    }
    Good();
    if (p.eMode == MODE_SEARCH && p.eInputState == STATE_ITEM_LIST)
        SearchStep(-1);
    return TRUE;
}

BOOLEAN ListDown()
{
    T_NAV_GROUP_PAGE& p = P();
    // Same move as in ListUp, with 0 for down.
    if (p.eMode == MODE_REORDER_WAYPOINT_IN_ROUTE && Ops().pfnRouteEditChangeWaypointOrder != nullptr &&
        p.u16HighlightIndex != NAV_ID_NONE)
        Ops().pfnRouteEditChangeWaypointOrder((U16)(p.u16FirstShowItemIndexInList + p.u16HighlightIndex), 0);
    // No highlight counts as row 0, so with six rows shown, down from no highlight goes to row 1.
    const U16 row = p.u16HighlightIndex == NAV_ID_NONE ? 0 : p.u16HighlightIndex;
    if (p.u16ShowItemsCount > 0 && row + 1 < p.u16ShowItemsCount) {
        p.u16HighlightIndex = (U16)(row + 1);
        ComputeChartScale();
        Good();
    } else if (p.u16FirstShowItemIndexInList + p.u16ShowItemsCount < p.u16ListCount) {
        p.u16FirstShowItemIndexInList++;
        T_NAV_GROUP_vFillPage();
        ComputeChartScale();
        Good();
    } else {
        Bad();
    }
    if (p.eMode == MODE_SEARCH)
        SearchStep(1);
    return TRUE;
}

BOOLEAN ReverseRoute()
{
    T_NAV_GROUP_PAGE& p = P();
    if (p.eMode == MODE_SEARCH)
        return Bad();
    const U16 cur = p.u16CurrentGroupID;
    // The route being travelled cannot be reversed; a note says why.
    if (RouteInUse(cur)) {
        T_NAV_vSetNavUINote(&Edit_Canceled_By_Nav, nullptr, FALSE);
        return Bad();
    }
    if (T_NAV_GROUP_bRouteEditReverse(cur))
        return Good(); // an edit in progress turns its own copy
    const U32 idx = NAV_u32RouteIndex(cur);
    const ROUTE* stored = T_NAV_pGetRoute(idx);
    if (stored == nullptr || !T_NAV_bRouteUsed(stored))
        return Bad();
    ROUTE r = *stored;
    // The reversal uses the listed ids, capped at NAV_MAX_ROUTE_POINTS. With four listed as
    // a,b,c,d, the route becomes d,c,b,a.
    const U32 n = p.u16ListCount < NAV_MAX_ROUTE_POINTS ? p.u16ListCount : NAV_MAX_ROUTE_POINTS;
    for (U32 i = 0; i < n; i++)
        r.anWaypoint[i] = p.au16ListIDs[n - 1 - i];
    r.nCount = n;
    // The stored route is saved before it is overwritten.
    T_NAV_bStoreOldRoute(idx);
    if (!T_NAV_bSaveRoute(idx, &r, FALSE)) {
        // Show what the store holds, not a reversal that was not kept.
        T_NAV_GROUP_bEnterRoute(cur, T_NAV_GROUP_u16HighlightedItem());
        return Bad();
    }
    // Once saved, the list takes the new order in place and the page is refilled; the highlighted
    // row index is not changed.
    for (U32 i = 0; i < n; i++)
        p.au16ListIDs[i] = r.anWaypoint[i];
    T_NAV_GROUP_vFillPage();
    return Good();
}

BOOLEAN SortStep(S32 delta)
{
    T_NAV_GROUP_PAGE& p = P();
    const S32 next = p.s16SortByMenuSelection + delta;
    // The selection walks 0..5 without wrapping. At 5, east gives 6, which is past SORTBY_ICON, so
    // the key is refused.
    if (p.eMode == MODE_SEARCH || next < SORTBY_ATOZ || next > SORTBY_ICON)
        return Bad();
    p.s16SortByMenuSelection = (S16)next;
    p.eSortByOrder = (SORTBY_ORDER)next;
    T_NAV_GROUP_vSortByOrder(p.eSortByOrder);
    // After a re-sort the page goes back to the top with no row highlighted.
    p.u16FirstShowItemIndexInList = 0;
    p.u16HighlightIndex = NAV_ID_NONE;
    T_NAV_GROUP_vFillPage();
    return Good();
}

} // namespace

BOOLEAN T_NAV_GROUP_bItemListHandleKeys(const MSG_KEY_CHANGE* pKey)
{
    NavLock lock;
    if (pKey->key != KEY_CURSOR)
        return Bad();
    switch (pKey->cursor) {
    case CURSOR_NORTH:
        return ListUp();
    case CURSOR_SOUTH:
        return ListDown();
    case CURSOR_WEST: {
        const GROUP_MGR_MODE m = P().eMode;
        // West is refused in search results and while reordering, because leaving would lose the
        // result list or the reorder.
        if (m == MODE_SEARCH || m == MODE_REORDER_WAYPOINT_IN_ROUTE)
            return Bad();
        if (!LevelUp())
            return Bad();
        ComputeChartScale();
        return Good();
    }
    case CURSOR_EAST:
        return ListRight();
    default:
        return TRUE; // diagonals: no tone
    }
}

BOOLEAN T_NAV_GROUP_bLowSelectionBarHandleKeys(const MSG_KEY_CHANGE* pKey, CURSOR_POSITION* pCursor)
{
    NavLock lock;
    T_NAV_GROUP_PAGE& p = P();
    if (pKey->key != KEY_CURSOR || pCursor == nullptr)
        return Bad();
    switch (*pCursor) {
    case CURSOR_NORTH:
        p.eInputState = STATE_SORTBY_MENU;
        return Good();
    case CURSOR_SOUTH:
        // South enters the list at row 0 only when the page shows rows; in reorder mode the bar
        // and instruction texts switch to the reorder note.
        if (p.u16ShowItemsCount == 0)
            return Bad();
        if (p.eMode == MODE_REORDER_WAYPOINT_IN_ROUTE) {
            T_NAV_GROUP_TEXT_vClear(p.strInstructionText, GROUP_MGR_INSTRUCTION_TEXT);
            T_NAV_GROUP_TEXT_vAppend(p.strInstructionText, GROUP_MGR_INSTRUCTION_TEXT,
                                     T_NAV_GROUP_TEXT_pc(&Route_Edit_Recoder_Note));
            T_NAV_GROUP_TEXT_vClear(p.strLowSelectionBarText, GROUP_MGR_BAR_TEXT);
            T_NAV_GROUP_TEXT_vAppend(p.strLowSelectionBarText, GROUP_MGR_BAR_TEXT, T_NAV_GROUP_TEXT_pc(&Options));
        }
        p.u16HighlightIndex = 0;
        p.eInputState = STATE_ITEM_LIST;
        ComputeChartScale();
        return Good();
    case CURSOR_WEST:
        if (p.eMode == MODE_REORDER_WAYPOINT_IN_ROUTE || !LevelUp())
            return Bad();
        p.eInputState = STATE_ITEM_LIST;
        return Good();
    case CURSOR_EAST:
        break;
    default:
        return TRUE;
    }
    switch (p.eMode) {
    case MODE_BROWSE:
        // The Options menu opens three pixels left of the list's popup anchor, at a fixed height,
        // not vertically centred.
        return OpenPopup(POPUP_OPTIONS_NEW, POINT{(PIXEL)(T_NAV_GROUP_ptPopupAnchor().x - 3), 385}, FALSE);
    case MODE_EDIT_GROUP:
        T_NAV_GROUP_vSwitchToBrowseMode();
        // Clearing the backup keeps the group "Add Items" made, so a later discard no longer
        // removes it.
        p.u16GroupIndexBackupForDelete = NAV_ID_NONE; // the group is kept
        return Good();
    case MODE_EDIT_ROUTE:
    case MODE_REORDER_WAYPOINT_IN_ROUTE:
        // A failed save returns to browsing and reloads the directory, so the list shows what the
        // store holds.
        if (!T_NAV_GROUP_bSaveEditedRoute()) {
            // Show what the store kept.
            T_NAV_GROUP_vSwitchToBrowseMode();
            T_NAV_GROUP_bEnterDirectory(p.u16CurrentGroupID, NAV_ID_NONE);
            return Bad();
        }
        T_NAV_GROUP_vSwitchToBrowseMode();
        return Good();
    case MODE_MULTI_SELECT:
        if (p.pfnMultiSelectDone != nullptr) {
            // In icon mode with nothing selected, the page only returns to browsing. Otherwise the
            // done action runs, and duplicate or move then paste the selection.
            if (p.eMultiSelectMode == GROUP_MULTI_SELECT_SETWAYPOINTICON && p.u16SelectedCount == 0) {
                BackToBrowsing();
            } else {
                p.pfnMultiSelectDone();
                if ((p.eMultiSelectMode == GROUP_MULTI_SELECT_DUPLICATE ||
                     p.eMultiSelectMode == GROUP_MULTI_SELECT_MOVE) &&
                    Ops().pfnPasteSelectedItems != nullptr)
                    Ops().pfnPasteSelectedItems();
            }
            // The multi-select setup is reset only when a done action was set.
            p.eMultiSelectMode = GROUP_MULTI_SELECT_INVALID;
            p.pfnMultiSelectDone = nullptr;
        }
        return Good();
    case MODE_SEARCH:
        ExitSearch();
        return Good();
    case MODE_PASTE:
        if (Ops().pfnPasteSelectedItems == nullptr)
            return Bad();
        Ops().pfnPasteSelectedItems();
        return Good();
    default:
        return TRUE;
    }
}

BOOLEAN T_NAV_GROUP_bHighSelectionBarHandleKeys(const MSG_KEY_CHANGE* pKey)
{
    NavLock lock;
    if (pKey->key != KEY_CURSOR)
        return Bad();
    switch (pKey->cursor) {
    case CURSOR_NORTH:
        return Bad();
    case CURSOR_SOUTH:
        P().eInputState = STATE_OPTIONS_MENU;
        return Good();
    case CURSOR_EAST:
        // In a route, east reverses it and west does nothing; elsewhere, east and west step the
        // sort order.
        return CurIsRoute() ? ReverseRoute() : SortStep(1);
    case CURSOR_WEST:
        return CurIsRoute() ? Bad() : SortStep(-1);
    default:
        return TRUE;
    }
}

BOOLEAN T_NAV_GROUP_bHandleKeys(const MSG_KEY_CHANGE* pKey)
{
    if (pKey == nullptr)
        return FALSE;
    NavLock lock;
    POPUP_ALARMWINDOW note;
    // Any key first runs an active note's exit handler from a copy taken under the notes' lock,
    // then goes on as usual.
    if (T_NAV_GROUP_bCopyAlarmWindow(&note) && note.parent.bActive && note.pExitHandleFunc != nullptr)
        note.pExitHandleFunc();
    T_NAV_GROUP_PAGE& p = P();
    // A sleeping page consumes no keys.
    if (p.eInputState == STATE_SLEEP)
        return FALSE;
    BOOLEAN used = TRUE;
    POPUP_WINDOW* pop = p.pPopupWindow;
    // An active popup with a key handler takes every key, EXIT included.
    if (pop != nullptr && pop->bActive && pop->pKeyHandleFunc != nullptr) {
        used = pop->pKeyHandleFunc(pop, pKey);
    } else {
        switch (pKey->key) {
        case KEY_EXIT:
            used = HandleExit();
            break;
        case KEY_ZOOM_IN:
            used = HandleZoom(true);
            break;
        case KEY_ZOOM_OUT:
            used = HandleZoom(false);
            break;
        case KEY_MARK:
            used = HandleMark();
            break;
        case KEY_GOTO:
            used = HandleGoto(pKey);
            break;
        default:
            // A diagonal cursor key is consumed without a tone.
            if (IsDiagonal(pKey->cursor) && pKey->key == KEY_CURSOR) {
                used = TRUE;
            } else if (p.eInputState == STATE_OPTIONS_MENU) {
                CURSOR_POSITION c = pKey->cursor;
                used = T_NAV_GROUP_bLowSelectionBarHandleKeys(pKey, &c);
            } else if (p.eInputState == STATE_SORTBY_MENU) {
                used = T_NAV_GROUP_bHighSelectionBarHandleKeys(pKey);
            } else {
                used = T_NAV_GROUP_bItemListHandleKeys(pKey);
            }
            break;
        }
    }
    // A redraw is requested only for consumed keys. Since both tones return TRUE, only sleep, an
    // unconsumed popup key and a NULL key skip it.
    if (used)
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
    return used;
}

void T_NAV_GROUP_vNavConfYes(void)
{
    NavLock lock;
    const GROUP_MGR_ACTION fn = P().pfnNavConfYes;
    // The action is cleared before it runs, so a second answer cannot repeat it and the action may
    // set a new confirmation.
    P().pfnNavConfYes = nullptr;
    if (fn != nullptr)
        fn();
}

void T_NAV_GROUP_vNavConfNo(void)
{
    NavLock lock;
    const GROUP_MGR_ACTION fn = P().pfnNavConfNo;
    // Same rule as Yes, for the No action.
    P().pfnNavConfNo = nullptr;
    if (fn != nullptr)
        fn();
}
