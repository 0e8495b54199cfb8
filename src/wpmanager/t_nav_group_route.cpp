/*
 * Edits the points of a stored route and opens the new, edit and save-as forms for routes. Point
 * edits work on a copy in s_edit. BeginEdit fills it from the store, and the reorder, delete and
 * reverse keys change only the copy. Relist shows the copy on the page. Sync carries over points
 * the store gains during the edit. Save writes the copy back, and discard writes back the route as
 * it was at the start if the store changed. The three forms share one record, one name buffer and
 * one visibility byte, and are refilled each time a form opens. Their update callbacks move field
 * text into the record, and their save callbacks add a new route linked into the current group or
 * rewrite the name and visibility of a stored one. Every public entry holds RES_NAV_DATA while it
 * works.
 */
#include "wpmanager/t_nav_group_route.h"

#include <stdio.h>
#include <string.h>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_wstring.h"
#include "geo/u_nav.h"
#include "kernel/l_log.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_twr.h"
#include "navigation/t_nav.h"
#include "navigation/t_nav_alarm.h"
#include "navigation/t_nav_mob.h"
#include "navigation/t_nav_travel.h"
#include "platform/p_ids.h"
#include "navigation/t_info_format.h"
#include "ui/u_view.h"
#include "wpmanager/t_nav_group.h"
#include "wpmanager/t_nav_group_edit.h"
#include "wpmanager/t_nav_group_render.h"
#include "wpmanager/t_nav_group_route_internal.h"

namespace {

using NavLock = L_MUTEX_Scope<RES_NAV_DATA>;

// A u16RouteId of NAV_ID_NONE means no point edit is open. The three ids start as NAV_ID_NONE and
// every other field starts at zero.
T_NAV_GROUP_ROUTE_EDIT s_edit = [] {
    T_NAV_GROUP_ROUTE_EDIT e{};
    e.u16RouteId = NAV_ID_NONE;
    e.u16RouteIndexBackupForDelete = NAV_ID_NONE;
    e.u16NewAddedItemParentGroupID = NAV_ID_NONE;
    return e;
}();

// Holds the wide form of the longest default name.
char s_strDefaultRouteName[20];

// The page state shared with the rest of the manager; every read and write of the page here goes
// through it.
T_NAV_GROUP_PAGE& P() { return *T_NAV_GROUP_pPage(); }

void Click(bool good) { L_SEMA_Signal(good ? SEMA_KEYCLICK_GOOD : SEMA_KEYCLICK_BAD); }

// Returns nullptr for a non-route id, a slot the store has no record for, or a slot not in use, so
// a deleted route reads as absent everywhere below.
const ROUTE* StoredRoute(U16 id)
{
    if (!NAV_bIsRouteId(id))
        return nullptr;
    const ROUTE* r = T_NAV_pGetRoute(NAV_u32RouteIndex(id));
    return r != nullptr && T_NAV_bRouteUsed(r) ? r : nullptr;
}

// The route is in use while any of its points is a point of the active route.
bool InUse(U16 id) { return NAV_bIsRouteId(id) && T_NAV_bIsRouteActive(NAV_u32RouteIndex(id)); }

// TRUE when the route is in use: the cancelled-by-navigation note is shown and the bad click is
// given. Ids that are not routes are never refused.
bool RefuseInUse(U16 id)
{
    if (!InUse(id))
        return false;
    T_NAV_vSetNavUINote(&Edit_Canceled_By_Nav, nullptr, FALSE);
    Click(false);
    return true;
}

// Compares everything in the record except the count and the points.
bool SameHeader(const ROUTE& a, const ROUTE& b)
{
    return a.u32DateTime == b.u32DateTime && a.bHide == b.bHide && a.bRtNotShared == b.bRtNotShared &&
           memcmp(a.sName, b.sName, sizeof a.sName) == 0;
}

// Brings the copy up to the store: points added in the store during the edit
// (the list's add key writes them at once) are appended to the copy too.
// FALSE when the slot no longer holds the route the edit works on (deleted,
// or reused by another route): nothing may then be written to it.
bool Sync()
{
    const ROUTE* r = StoredRoute(s_edit.u16RouteId);
    if (r == nullptr)
        return false;
    ROUTE& last = s_edit.sLastStored;
    // An unchanged store needs nothing.
    if (memcmp(r, &last, sizeof *r) == 0)
        return true;
    // Only a pure append is taken: same header, a larger count within the limit, and the old
    // points unchanged. A rename, removal, reorder or reuse of the slot fails the sync.
    if (!SameHeader(*r, last) || r->nCount <= last.nCount || r->nCount > NAV_MAX_ROUTE_POINTS ||
        memcmp(r->anWaypoint, last.anWaypoint, last.nCount * sizeof(U16)) != 0)
        return false;
    ROUTE& w = s_edit.sWork;
    // Only the new tail goes onto the copy, capped at the limit, so local reorders survive.
    // Example: the last stored record had 3 points and the store now has 5; stored points 3 and 4
    // are appended after the copy's own 3.
    for (U32 k = last.nCount; k < r->nCount && w.nCount < NAV_MAX_ROUTE_POINTS; k++)
        w.anWaypoint[w.nCount++] = r->anWaypoint[k];
    // The next sync compares against this store state, so the same points are never appended
    // twice.
    last = *r;
    return true;
}

bool Editing()
{
    const GROUP_MGR_MODE m = P().eMode;
    return m == MODE_EDIT_ROUTE || m == MODE_REORDER_WAYPOINT_IN_ROUTE;
}

// Starts editing the points of a stored route; within an edit of the same
// route (and unless bFresh) the copy made so far stays.
bool BeginEdit(U16 id, bool bFresh = false)
{
    const ROUTE* r = StoredRoute(id);
    if (r == nullptr)
        return false;
    // Keeps the copy only while the page is already editing this same route and the store still
    // matches. Otherwise, including after a failed sync, the copy restarts from the store and
    // earlier local changes are lost.
    if (!bFresh && Editing() && s_edit.u16RouteId == id && Sync())
        return true;
    // sWork is the copy that gets changed; sStoredAtStart is what discard restores; sLastStored is
    // the base the next sync compares against.
    s_edit.u16RouteId = id;
    s_edit.sWork = *r;
    s_edit.sStoredAtStart = *r;
    s_edit.sLastStored = *r;
    return true;
}

// Only the ids are cleared; the copies stay but nothing reads them while u16RouteId is
// NAV_ID_NONE.
void EndEdit()
{
    s_edit.u16RouteId = NAV_ID_NONE;
    s_edit.u16RouteIndexBackupForDelete = NAV_ID_NONE;
    s_edit.u16NewAddedItemParentGroupID = NAV_ID_NONE;
}

// Clamps the count so that loops over anWaypoint never pass the array, even for a record with a
// bad count.
U32 Count(const ROUTE& r) { return r.nCount < NAV_MAX_ROUTE_POINTS ? r.nCount : NAV_MAX_ROUTE_POINTS; }

// "Save <name>" on the lower bar.
void SaveBarText(const char* name)
{
    T_NAV_GROUP_TEXT_vSaveName(P().strLowSelectionBarText, GROUP_MGR_BAR_TEXT, name);
}

void Instruction(const ARRAY_OF_STRING_PTRS* text)
{
    // Replaces the instruction text instead of adding to it.
    char* in = P().strInstructionText;
    T_NAV_GROUP_TEXT_vClear(in, GROUP_MGR_INSTRUCTION_TEXT);
    T_NAV_GROUP_TEXT_vAppend(in, GROUP_MGR_INSTRUCTION_TEXT, T_NAV_GROUP_TEXT_pc(text));
}

// Lists the route directory again from the copy, keeping the page's first
// row and highlight.
void Relist()
{
    T_NAV_GROUP_PAGE& p = P();
    const U16 first = p.u16FirstShowItemIndexInList, hl = p.u16HighlightIndex;
    const U32 n = Count(s_edit.sWork);
    // Route points are listed directly, so each row gets no parent; slots past the copy's count
    // are emptied with NAV_ID_NONE.
    for (U32 i = 0; i < GROUP_MGR_LIST_SIZE; i++) {
        p.au16ListIDs[i] = i < n ? s_edit.sWork.anWaypoint[i] : NAV_ID_NONE;
        p.au16CurrentParentID[i] = NAV_ID_NONE;
    }
    p.u16ListCount = (U16)n;
    // The first shown row and the highlight are put back before the page is filled, so a swap or
    // delete keeps the view where it was.
    p.u16FirstShowItemIndexInList = first;
    p.u16HighlightIndex = hl;
    T_NAV_GROUP_vFillPage();
    // While the copy is listed, the upper bar offers the reverse key.
    T_NAV_GROUP_TEXT_vClear(p.strHighSelectionBarText, GROUP_MGR_BAR_TEXT);
    T_NAV_GROUP_TEXT_vAppend(p.strHighSelectionBarText, GROUP_MGR_BAR_TEXT, T_NAV_GROUP_TEXT_pc(&Reverse));
}

// A new route linked into the directory; its id, or 0xFFFF when refused: a
// full store says so, a file that could not be written has the store's own
// note, and a route whose link could not be written is taken back (no group
// would name it, and the next start would sweep it away).
U16 AddLinked(const ROUTE& r, U16 dir)
{
    NAV_ADD_RESULT added = NAV_ADD_INVALID;
    const U16 index = T_NAV_nAddRouteResult(&r, &added);
    // An index out of range counts as refused. Only a full store raises the No_Routes note; other
    // failures leave the store's own note.
    if (index == NAV_ID_NONE || index >= NAV_MAX_ROUTES) {
        if (added == NAV_ADD_FULL)
            T_NAV_vSetNavUIError(&No_Routes);
        return NAV_ID_NONE;
    }
    // Route ids are the store index offset by NAV_ID_ROUTE_BASE.
    const U16 id = (U16)(NAV_ID_ROUTE_BASE + index);
    // If the link cannot be written, the added route is taken back, so no unlinked route is left
    // behind.
    if (!T_NAV_GROUP_DATA_bAddLink(dir, id)) {
        T_NAV_TWR_vTakeBackRouteAdd(index);
        return NAV_ID_NONE;
    }
    return id;
}

void Travel(bool reverse)
{
    NavLock lock;
    const U16 id = T_NAV_GROUP_u16HighlightedItem();
    // A highlighted item that is not a route is ignored.
    if (!NAV_bIsRouteId(id))
        return;
    if (T_NAV_bIsMOBInProgress()) {
        // Travel is refused while a man-overboard is in progress; the note carries a timeout of 2.
        T_NAV_vSetNavUINoteWithTimeout(&Nav_MOB_In_Progress, nullptr, 2, FALSE);
        Click(false);
        return;
    }
    // Starts at point 0, in the stored order or reversed.
    T_NAV_vTravelSelectedRoute(NAV_u32RouteIndex(id), 0, reverse ? TRUE : FALSE);
    // The manager closes itself after starting travel unless the page is asleep.
    if (P().eInputState != STATE_SLEEP)
        T_NAV_GROUP_vExitMainWindow();
}

} // namespace

T_NAV_GROUP_ROUTE_EDIT* T_NAV_GROUP_pRouteEdit(void) { return &s_edit; }

const char* T_NAV_GROUP_pGetDefaultRouteName(void)
{
    NavLock lock;
    // The name is built from the first free slot, so it says nothing about the route's number once
    // it is saved.
    const U16 i = T_NAV_u16FindAvailableRoute(FALSE);
    if (i == NAV_ID_NONE || i >= NAV_MAX_ROUTES)
        return nullptr;
    char ascii[12];
    // Zeroing first leaves the wide conversion ended by zeros. The buffer is static, so each call
    // overwrites the last result.
    memset(s_strDefaultRouteName, 0, sizeof s_strDefaultRouteName);
    if (U_WSTRING_bIsUnicodeLanguage()) {
        // Example: free slot 4 gives "RT05" in wide languages, then converted to wide, and "RT005"
        // otherwise. With no free slot the result is nullptr.
        snprintf(ascii, sizeof ascii, "RT%02d", (int)i + 1);
        U_WSTRING_vAscii2Unicode(s_strDefaultRouteName, ascii, sizeof s_strDefaultRouteName, TRUE);
    } else {
        snprintf(ascii, sizeof ascii, "RT%03d", (int)i + 1);
        memcpy(s_strDefaultRouteName, ascii, strlen(ascii) + 1);
    }
    return s_strDefaultRouteName;
}

// ---- point editing ----

void T_NAV_GROUP_vRouteEditTexts(U16 routeId)
{
    char name[24];
    T_NAV_GROUP_vItemName(routeId, name, sizeof name);
    SaveBarText(name);
    T_NAV_GROUP_TEXT_vEditInstruction(P().strInstructionText, GROUP_MGR_INSTRUCTION_TEXT, &Edit_Route, name);
}

void T_NAV_GROUP_vAddRemoveRoute(U32)
{
    NavLock lock;
    // Starts a fresh point edit of the highlighted route. The new copy drops any copy left over
    // from before; a route that is in use, a non-route or an unused slot changes nothing.
    const U16 id = T_NAV_GROUP_u16HighlightedItem();
    if (RefuseInUse(id))
        return;
    if (!BeginEdit(id, true))
        return;
    T_NAV_GROUP_vRouteEditTexts(id);
    P().u16CurrentEditGroupID = id;
    P().eMode = MODE_EDIT_ROUTE;
}

void T_NAV_GROUP_vRouteEditReorder(U32)
{
    NavLock lock;
    // The current group is the route whose points are listed.
    const U16 cur = P().u16CurrentGroupID;
    if (RefuseInUse(cur))
        return;
    P().u16CurrentEditGroupID = cur;
    // The edit group is recorded even when nothing follows. Fewer than two points, or no stored
    // route, gives a good click and the mode stays unchanged.
    if (!BeginEdit(cur) || Count(s_edit.sWork) < 2) {
        Click(true);
        return;
    }
    Instruction(&Route_Edit_Recoder_Note);
    P().eMode = MODE_REORDER_WAYPOINT_IN_ROUTE;
}

void T_NAV_GROUP_vRouteEditChangeWaypointOrder(S32 Index, BOOLEAN IsUp)
{
    NavLock lock;
    const U16 cur = P().u16CurrentGroupID;
    if (!BeginEdit(cur))
        return;
    ROUTE& r = s_edit.sWork;
    const S32 n = (S32)Count(r);
    // Needs at least two points and an index inside the copy.
    if (n < 2 || Index < 0 || Index >= n)
        return;
    // a is the upper row of the pair to swap. Example with 4 points: index 2 up gives a=1,
    // swapping rows 1 and 2; index 3 down leaves a at -1 and nothing moves.
    S32 a = -1;
    if (IsUp && Index > 0)
        a = Index - 1;
    else if (!IsUp && Index < n - 1)
        a = Index;
    if (a < 0)
        return;
    const U16 t = r.anWaypoint[a];
    r.anWaypoint[a] = r.anWaypoint[a + 1];
    r.anWaypoint[a + 1] = t;
    // The copy is relisted; the highlight index is kept, so it stays on the same row number and
    // not on the moved point.
    Relist();
}

void T_NAV_GROUP_vRouteEditDelete(U32)
{
    NavLock lock;
    const U16 cur = P().u16CurrentGroupID;
    const U16 item = T_NAV_GROUP_u16HighlightedItem();
    if (!BeginEdit(cur)) {
        Click(false);
        return;
    }
    ROUTE& r = s_edit.sWork;
    const U32 n = Count(r);
    U32 at = 0;
    // Finds the first copy of the highlighted point; a point that is in the route twice loses only
    // its first place.
    while (at < n && r.anWaypoint[at] != item)
        at++;
    if (at >= n) {
        Click(false);
        return;
    }
    // Example: 4 points, at=1: points 2 and 3 move to rows 1 and 2, row 3 is set to NAV_ID_NONE
    // and the count becomes 3.
    memmove(&r.anWaypoint[at], &r.anWaypoint[at + 1], (n - at - 1) * sizeof(U16));
    r.anWaypoint[n - 1] = NAV_ID_NONE;
    r.nCount = n - 1;
    Relist();
    // The row that took the deleted point's place stays highlighted.
    Click(true);
}

const ROUTE* T_NAV_GROUP_pEditedRoute(U16 id)
{
    NavLock lock;
    // The copy is offered only in an edit mode, only for the route being edited, and only while
    // the slot still holds it. Synced first, so points added to the store are included.
    if (id == NAV_ID_NONE || !Editing() || s_edit.u16RouteId != id || !Sync())
        return nullptr;
    return &s_edit.sWork;
}

BOOLEAN T_NAV_GROUP_bRouteEditReverse(U16 id)
{
    NavLock lock;
    if (T_NAV_GROUP_pEditedRoute(id) == nullptr)
        return FALSE;
    ROUTE& r = s_edit.sWork;
    const U32 n = Count(r);
    // Swaps from both ends toward the middle. Example: 5 points swap 0 with 4 and 1 with 3; row 2
    // stays.
    for (U32 i = 0; i < n / 2; i++) {
        const U16 t = r.anWaypoint[i];
        r.anWaypoint[i] = r.anWaypoint[n - 1 - i];
        r.anWaypoint[n - 1 - i] = t;
    }
    // Relisted only when the page is showing this route.
    if (P().u16CurrentGroupID == id)
        Relist();
    return TRUE;
}

BOOLEAN T_NAV_GROUP_bSaveEditedRoute(void)
{
    NavLock lock;
    // With no edit open, saving succeeds and only the ids are cleared.
    if (s_edit.u16RouteId == NAV_ID_NONE) {
        EndEdit();
        return TRUE;
    }
    BOOLEAN ok = FALSE;
    // A failed sync writes nothing and returns FALSE; the edit ends either way.
    if (Sync()) {
        const U32 idx = NAV_u32RouteIndex(s_edit.u16RouteId);
        // The stored route is handed to T_NAV_bStoreOldRoute before the copy replaces it.
        T_NAV_bStoreOldRoute(idx);
        const ROUTE copy = s_edit.sWork;
        ok = T_NAV_bSaveRoute(idx, &copy, FALSE);
        log_me("waypoint manager: route %04X saved with %u points%s", (unsigned)s_edit.u16RouteId,
               (unsigned)copy.nCount, ok ? "" : " (write failed)");
    }
    EndEdit();
    return ok;
}

void T_NAV_GROUP_vDiscardChangesConfirm(void)
{
    NavLock lock;
    T_NAV_GROUP_PAGE& p = P();
    // Does nothing outside the two edit modes.
    if (p.eMode != MODE_EDIT_ROUTE && p.eMode != MODE_REORDER_WAYPOINT_IN_ROUTE)
        return;
    const U16 made = s_edit.u16RouteIndexBackupForDelete;
    const U16 parent = s_edit.u16NewAddedItemParentGroupID;
    // Only a slot that still holds the edited route is touched: one deleted
    // or reused meanwhile keeps what it holds now.
    const bool holds = s_edit.u16RouteId != NAV_ID_NONE && Sync();
    bool deleted = false;
    // The route was created by the new-route form for this edit. It is unlinked from the group it
    // was added to and taken back from the store.
    if (holds && made != NAV_ID_NONE && s_edit.u16RouteId == made) {
        if (parent != NAV_ID_NONE)
            T_NAV_GROUP_DATA_bRemoveLink(parent, made);
        T_NAV_TWR_vTakeBackRouteAdd(NAV_u32RouteIndex(made));
        deleted = true;
    } else if (holds && memcmp(&s_edit.sLastStored, &s_edit.sStoredAtStart, sizeof(ROUTE)) != 0) {
        // Points added during the edit reached the store: put the route back.
        const ROUTE before = s_edit.sStoredAtStart;
        T_NAV_bStoreOldRoute(NAV_u32RouteIndex(s_edit.u16RouteId));
        T_NAV_bSaveRoute(NAV_u32RouteIndex(s_edit.u16RouteId), &before, FALSE);
    }
    // Reordered or removed points were never written: dropping the copy
    // restores them.
    s_edit.u16RouteId = NAV_ID_NONE;
    p.eInputState = STATE_ITEM_LIST;
    // If the taken-back route was the directory on show, the page returns to its parent group with
    // no highlight; otherwise the current directory is listed again with its highlight.
    if (deleted && p.u16CurrentGroupID == made)
        T_NAV_GROUP_bEnterDirectory(parent, NAV_ID_NONE);
    else
        T_NAV_GROUP_bEnterDirectory(p.u16CurrentGroupID, T_NAV_GROUP_u16HighlightedItem());
    EndEdit();
    p.u16CurrentEditGroupID = NAV_ID_NONE;
    T_NAV_GROUP_vSwitchToBrowseMode();
}

void T_NAV_GROUP_vTravelRouteForward(U32) { Travel(false); }
void T_NAV_GROUP_vTravelRouteReverse(U32) { Travel(true); }

// ---- saves of the forms ----

BOOLEAN T_NAV_GROUP_vSaveRouteHeader(void* pData, U16 nIndex)
{
    // The save callback of the new and edit forms. pData is the form's record; nIndex is
    // NAV_ID_NONE for a new route, otherwise the id of the route being edited.
    NavLock lock;
    T_NAV_GROUP_PAGE& p = P();
    const ROUTE* rec = static_cast<const ROUTE*>(pData);
    // No record: the form is treated as done.
    if (rec == nullptr)
        return TRUE;
    const char* name = rec->sName;
    const bool wide = U_WSTRING_bIsUnicodeLanguage() != FALSE;
    const U32 len = U_WSTRING_u32w_strlen(name, FALSE);
    // A name that is empty or ends in a blank counts as blank, since NameToRecord keeps one blank
    // when it trims. Example: a name of only spaces reaches here as " ".
    const bool blank = len == 0 || (wide ? (len >= 2 && name[len - 2] == 0 && name[len - 1] == ' ')
                                         : name[len - 1] == ' ');
    // A blank name saves nothing: the page goes back to the list and the new-route flag is
    // cleared.
    if (blank) {
        p.eInputState = STATE_ITEM_LIST;
        T_NAV_GROUP_vRefreshDirectory();
        T_NAV_GROUP_pEditState()->bNewRouteCreated = FALSE;
        return TRUE;
    }
    if (nIndex == NAV_ID_NONE) {
        T_NAV_GROUP_pEditState()->bNewRouteCreated = FALSE;
        ROUTE r{};
        // A count over the limit becomes 0 instead of being cut.
        r.nCount = rec->nCount <= NAV_MAX_ROUTE_POINTS ? rec->nCount : 0;
        r.bRtNotShared = rec->bRtNotShared;
        r.bHide = rec->bHide;
        r.u32DateTime = rec->u32DateTime;
        memcpy(r.sName, rec->sName, sizeof r.sName);
        // The last two bytes are zeroed so the name ends in both 8-bit and wide text.
        r.sName[sizeof r.sName - 1] = 0;
        r.sName[sizeof r.sName - 2] = 0;
        memcpy(r.anWaypoint, rec->anWaypoint, sizeof r.anWaypoint);
        T_NAV_vActivateUpdateHideStatus();
        const U16 dir = p.u16CurrentGroupID;
        const U16 id = AddLinked(r, dir);
        // A refused add returns FALSE; AddLinked has already shown any note.
        if (id == NAV_ID_NONE)
            return FALSE;
        log_me("waypoint manager: route %04X planned in %04X", (unsigned)id, (unsigned)dir);
        // The new route goes straight into a fresh point edit. The backup id and parent are kept
        // so that discarding the edit takes the route back out of the group and the store.
        EndEdit();
        BeginEdit(id, true);
        s_edit.u16RouteIndexBackupForDelete = id;
        s_edit.u16NewAddedItemParentGroupID = dir;
        // The group is listed with the new route highlighted.
        T_NAV_GROUP_bEnterDirectory(dir, id);
        Instruction(&Select_items_and_save);
        char rname[24];
        T_NAV_GROUP_vItemName(id, rname, sizeof rname);
        SaveBarText(rname);
        p.u16CurrentEditGroupID = id;
        p.eMode = MODE_EDIT_ROUTE;
        p.eInputState = STATE_ITEM_LIST;
        return TRUE;
    }
    // A route that has gone since the form opened is not recreated; TRUE is returned with nothing
    // written.
    const ROUTE* stored = StoredRoute(nIndex);
    if (stored == nullptr)
        return TRUE;
    // The forms change name and visibility only; the sharing stays the
    // stored route's.
    ROUTE copy = *stored;
    memcpy(copy.sName, rec->sName, sizeof copy.sName);
    copy.sName[sizeof copy.sName - 1] = 0;
    copy.sName[sizeof copy.sName - 2] = 0;
    copy.bHide = rec->bHide;
    T_NAV_vActivateUpdateHideStatus();
    const BOOLEAN ok = T_NAV_bSaveRoute(NAV_u32RouteIndex(nIndex), &copy, FALSE);
    // Over the chart there is no page to list again; a refused save leaves
    // the form open over the page as it was.
    if (ok && p.eInputState != STATE_SLEEP && p.eMode != MODE_WAYPOINTSETTINGS && p.u16CurrentGroupID != NAV_ID_NONE) {
        T_NAV_GROUP_bEnterDirectory(p.u16CurrentGroupID, nIndex);
        T_NAV_GROUP_vSwitchToBrowseMode();
        p.u16CurrentEditGroupID = nIndex;
        p.eInputState = STATE_ITEM_LIST;
    }
    return ok;
}

BOOLEAN T_NAV_GROUP_bSaveAsRouteRecord(const ROUTE* rec)
{
    NavLock lock;
    T_NAV_GROUP_PAGE& p = P();
    // Unlike the form saves, a missing record is a failure.
    if (rec == nullptr)
        return FALSE;
    ROUTE r = *rec;
    r.sName[sizeof r.sName - 1] = 0;
    r.sName[sizeof r.sName - 2] = 0;
    // The same clamp as the new-route save: a count over the limit becomes 0.
    if (r.nCount > NAV_MAX_ROUTE_POINTS)
        r.nCount = 0;
    T_NAV_vActivateUpdateHideStatus();
    // The copy is linked into the current group, and that group is listed with it highlighted
    // unless the page is asleep.
    const U16 id = AddLinked(r, p.u16CurrentGroupID);
    if (id == NAV_ID_NONE)
        return FALSE;
    if (p.eInputState != STATE_SLEEP)
        T_NAV_GROUP_bEnterDirectory(p.u16CurrentGroupID, id);
    return TRUE;
}

BOOLEAN T_NAV_GROUP_vSaveAsRouteHeader(void* pData, U16)
{
    return T_NAV_GROUP_bSaveAsRouteRecord(static_cast<const ROUTE*>(pData));
}


// ---- the forms ----

namespace {

// Name field lengths in characters: 19 in 8-bit languages and 4 in wide ones. kLabelPercent is the
// label's share of each row.
constexpr U16 kNameLen8 = 19;
constexpr U16 kNameLenWide = 4;
constexpr S16 kLabelPercent = 21;

// Each mask has as many characters as the field it belongs to.
const char kMask8[] = "CCCCCCCCCCCCCCCCCCC";
const char kMaskWide[] = "UUUU";

// Shared by all three forms; each opening refills them. s_strRouteName holds 2*19+2 = 40 bytes,
// enough for either name form with its end. s_u8Visibility[0] indexes s_apVisibility: 0 hidden, 1
// visible.
ROUTE s_RouteRecord;                  // the open form's record
char s_strRouteName[2 * kNameLen8 + 2];
char s_u8Visibility[1];
char strCreateTime[96];
// The footer list ends with nullptr and points at the created line.
const char* s_apFooter[2] = {strCreateTime, nullptr};
const ARRAY_OF_STRING_PTRS* const s_apVisibility[2] = {&Hidden, &Visible};

EDIT_FIELD s_EditFiledsRoute[4];
EDIT_FIELD s_RouteEditFileds[4];
EDIT_FIELD s_SaveAsFields[3];
POPUP_EDIT_WINDOW s_NewRouteWindow, s_EditRouteWindow, s_SaveAsRouteWindow;

bool WideLang() { return U_WSTRING_bIsUnicodeLanguage() != FALSE; }

EDIT_FIELD NameField()
{
    EDIT_FIELD f{};
    f.name = &Wpm_Name;
    // Highlight 0 puts the cursor on the name when the form opens; the other fields start with -1.
    f.highlight = 0;
    const bool wide = WideLang();
    f.type = wide ? EDIT_TYPE_CHAR_U : EDIT_TYPE_CHAR;
    f.string_len = wide ? kNameLenWide : kNameLen8;
    f.value_string = s_strRouteName;
    f.candidate_mask = wide ? kMaskWide : kMask8;
    f.left_part_percent = kLabelPercent;
    return f;
}

EDIT_FIELD VisibilityField()
{
    EDIT_FIELD f{};
    f.name = &Wpm_Visibility;
    f.highlight = -1;
    f.type = EDIT_TYPE_STRING_LIST;
    f.value_string = s_u8Visibility;
    f.left_part_percent = kLabelPercent;
    f.pDisplayList = s_apVisibility;
    f.nDisplayList = 2;
    return f;
}

EDIT_FIELD SaveField(const ARRAY_OF_STRING_PTRS* label)
{
    EDIT_FIELD f{};
    f.name = label;
    f.highlight = -1;
    f.type = EDIT_TYPE_SAVE;
    f.left_part_percent = kLabelPercent;
    return f;
}

// The name buffer from a record name (whole characters, always ended).
void NameFromRecord(const char* src)
{
    memset(s_strRouteName, 0, sizeof s_strRouteName);
    // Limit in bytes: 2*4+2 = 10 for wide names, 20 for 8-bit names.
    const U16 len = WideLang() ? kNameLenWide : kNameLen8;
    T_NAV_GROUP_TEXT_vCopyName(s_strRouteName, WideLang() ? 2u * len + 2u : len + 1u, src, sizeof(ROUTE::sName));
}

// "Created: <time> <date>" of a record's date.
void CreatedLine(U32 u32DateTime)
{
    // Rebuilt from empty on every call, so an earlier footer never stays in the text.
    memset(strCreateTime, 0, sizeof strCreateTime);
    char time[64] = "", date[64] = "";
    T_INFO_vFormatTime(u32DateTime, TRUE, TRUE, time, date, nullptr);
    T_NAV_GROUP_TEXT_vAppend(strCreateTime, sizeof strCreateTime, T_NAV_GROUP_TEXT_pc(&Created));
    T_NAV_GROUP_TEXT_vAppendSep(strCreateTime, sizeof strCreateTime, ": ");
    T_NAV_GROUP_TEXT_vAppend(strCreateTime, sizeof strCreateTime, time);
    T_NAV_GROUP_TEXT_vAppendSep(strCreateTime, sizeof strCreateTime, " ");
    T_NAV_GROUP_TEXT_vAppend(strCreateTime, sizeof strCreateTime, date);
}

// The name field's text into the record's 20-byte name, trailing blanks
// removed (never the first character).
void NameToRecord(ROUTE* r)
{
    memset(r->sName, 0, sizeof r->sName);
    T_NAV_GROUP_TEXT_vCopyName(r->sName, sizeof r->sName, s_strRouteName, sizeof s_strRouteName);
    if (WideLang()) {
        // The wide length is halved into characters. A character counts as a blank when its first
        // byte is 0 and its second is a space.
        U32 units = U_WSTRING_u32w_strlen(r->sName, FALSE) / 2;
        while (units > 1 && r->sName[2 * units - 2] == 0 && r->sName[2 * units - 1] == ' ') {
            r->sName[2 * units - 1] = 0;
            units--;
        }
    } else {
        // Example: "ABC  " becomes "ABC". The loop stops at one character, so a name of only
        // spaces keeps one.
        U32 len = (U32)strnlen(r->sName, sizeof r->sName);
        while (len > 1 && r->sName[len - 1] == ' ')
            r->sName[--len] = 0;
    }
}

void OpenForm(POPUP_EDIT_WINDOW& w, EDIT_FIELD* fields, const ARRAY_OF_STRING_PTRS* title, S32 width, S32 height,
              bool footer, BOOLEAN (*update)(POPUP_EDIT_WINDOW*), BOOLEAN (*save)(void*, U16), U16 index)
{
    // Starts from an empty window so nothing is left over from the form opened before.
    w = POPUP_EDIT_WINDOW{};
    w.parent.strTitle = title;
    w.parent.nWidth = width;
    w.parent.nHeight = height;
    w.parent.ptAnchor = T_NAV_GROUP_ptEditWindowAnchor(width, height);
    w.parent.ppStrFooter = footer ? s_apFooter : nullptr;
    w.pEditFields = fields;
    w.pUpdateDataFunc = update;
    w.pSaveFunc = save;
    // Every form works on the same record, s_RouteRecord.
    w.pData = &s_RouteRecord;
    w.u32Index = index;
    T_NAV_GROUP_vOpenEditWindow(&w);
}

bool BoatFix()
{
    S32 lat = 0, lon = 0;
    // A fix needs both a valid latitude and a valid longitude.
    return H_DATABASE_bFetchValidS32(FCID_ILAT, &lat) && H_DATABASE_bFetchValidS32(FCID_ILON, &lon);
}

// Closing a form that was opened over the chart closes the whole dialog.
void ExitDialogPopup(POPUP_WINDOW*) { T_NAV_GROUP_vExitDialog(); }

// Over the chart the dialog's layer draws only the open form.
void DrawDialog(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER)
{
    // Nothing is drawn without a bitmap; the lock is held while the form is drawn.
    if (pBitmap == nullptr)
        return;
    NavLock lock;
    T_NAV_GROUP_vDrawPopup(pBitmap);
}

} // namespace

POPUP_EDIT_WINDOW* T_NAV_GROUP_pNewRouteWindow(void) { return &s_NewRouteWindow; }
POPUP_EDIT_WINDOW* T_NAV_GROUP_pEditRouteWindow(void) { return &s_EditRouteWindow; }
POPUP_EDIT_WINDOW* T_NAV_GROUP_pSaveAsRouteWindow(void) { return &s_SaveAsRouteWindow; }

BOOLEAN T_NAV_GROUP_bUpdateEditDataRoute(POPUP_EDIT_WINDOW* pWindow)
{
    if (pWindow == nullptr || pWindow->pData == nullptr)
        return TRUE;
    ROUTE* r = static_cast<ROUTE*>(pWindow->pData);
    NameToRecord(r);
    // Visibility 0 (Hidden) sets bHide; any other value clears it.
    r->bHide = s_u8Visibility[0] == 0 ? 1 : 0;
    return TRUE;
}

BOOLEAN T_NAV_GROUP_bUpdateSaveAsDataRoute(POPUP_EDIT_WINDOW* pWindow)
{
    NavLock lock;
    if (pWindow == nullptr || pWindow->pData == nullptr)
        return TRUE;
    ROUTE* r = static_cast<ROUTE*>(pWindow->pData);
    NameToRecord(r);
    // u32Index is the highlighted id the form was opened for. If no stored route has it, the
    // record keeps only the name.
    const ROUTE* stored = StoredRoute(pWindow->u32Index);
    if (stored == nullptr)
        return TRUE;
    char storedName[sizeof r->sName];
    T_NAV_GROUP_TEXT_vCopyName(storedName, sizeof storedName, stored->sName, sizeof stored->sName);
    // Keeping the stored route's name is refused with an error, and the form stays unsaved.
    if (U_WSTRING_s32w_strncmp(r->sName, storedName, sizeof storedName) == 0) {
        T_NAV_vSetNavUIError(&Must_specify_new_name);
        return FALSE;
    }
    // Apart from the name, the new record copies the stored route: points, sharing, visibility and
    // date.
    r->nCount = stored->nCount;
    r->bRtNotShared = stored->bRtNotShared;
    r->bHide = stored->bHide;
    r->u32DateTime = stored->u32DateTime;
    memcpy(r->anWaypoint, stored->anWaypoint, sizeof r->anWaypoint);
    return TRUE;
}

void T_NAV_GROUP_vNewRoute(U32)
{
    NavLock lock;
    // A new route needs a position fix.
    if (!BoatFix()) {
        T_NAV_vSetNavUIError(&Fix_Required);
        Click(false);
        return;
    }
    memset(&s_RouteRecord, 0, sizeof s_RouteRecord);
    memset(s_strRouteName, 0, sizeof s_strRouteName);
    // Gets the first free slot; no slot means the store is full.
    const char* name = T_NAV_GROUP_pGetDefaultRouteName();
    if (name == nullptr) {
        T_NAV_vSetNavUIError(&No_Routes);
        Click(false);
        return;
    }
    T_NAV_GROUP_TEXT_vCopyName(s_strRouteName, sizeof s_strRouteName, name, 20);
    // Only a group can take the new route; elsewhere nothing opens, with no note and no click.
    if (T_NAV_GROUP_eItemKind(P().u16CurrentGroupID) != ITEM_GROUP)
        return;
    s_u8Visibility[0] = 1;
    U32 now = 0;
    // The creation date is read from the database's current time.
    H_DATABASE_bFetchU32(FCID_IDTM, &now, nullptr, nullptr);
    s_RouteRecord.u32DateTime = now;
    CreatedLine(now);
    s_EditFiledsRoute[0] = NameField();
    s_EditFiledsRoute[1] = VisibilityField();
    s_EditFiledsRoute[2] = SaveField(&Plan_Route);
    s_EditFiledsRoute[3] = EDIT_FIELD{};
    T_NAV_GROUP_pEditState()->bNewRouteCreated = TRUE;
    log_me("waypoint manager: new route form %s", name);
    // Index NAV_ID_NONE sends the save down the new-route path.
    OpenForm(s_NewRouteWindow, s_EditFiledsRoute, &New_Route, 420, 241, true, T_NAV_GROUP_bUpdateEditDataRoute,
             T_NAV_GROUP_vSaveRouteHeader, NAV_ID_NONE);
}

// Fills the edit-route form for route id (any other id: an empty name).
static void PrepareEditRoute(U16 id)
{
    memset(s_strRouteName, 0, sizeof s_strRouteName);
    memset(strCreateTime, 0, sizeof strCreateTime);
    memset(&s_RouteRecord, 0, sizeof s_RouteRecord);
    s_u8Visibility[0] = 1;
    bool footer = false;
    // Only a stored route fills the name, visibility and record and gets the created footer. Any
    // other id opens with an empty name, visible, and no footer.
    if (const ROUTE* r = StoredRoute(id)) {
        NameFromRecord(r->sName);
        s_u8Visibility[0] = r->bHide ? 0 : 1;
        s_RouteRecord = *r;
        CreatedLine(r->u32DateTime);
        footer = true;
    }
    s_RouteEditFileds[0] = NameField();
    s_RouteEditFileds[1] = VisibilityField();
    s_RouteEditFileds[2] = SaveField(&Save);
    s_RouteEditFileds[3] = EDIT_FIELD{};
    OpenForm(s_EditRouteWindow, s_RouteEditFileds, &Edit_Route, 420, 241, footer, T_NAV_GROUP_bUpdateEditDataRoute,
             T_NAV_GROUP_vSaveRouteHeader, id);
}

void T_NAV_GROUP_vEditRoute(U32)
{
    NavLock lock;
    const U16 id = T_NAV_GROUP_u16HighlightedItem();
    // A route in use cannot be edited. A highlighted item that is not a route opens the form with
    // index NAV_ID_NONE.
    if (RefuseInUse(id))
        return;
    PrepareEditRoute(NAV_bIsRouteId(id) ? id : NAV_ID_NONE);
}

void T_NAV_GROUP_vSaveAsRoute(U32)
{
    NavLock lock;
    const U16 id = T_NAV_GROUP_u16HighlightedItem();
    memset(s_strRouteName, 0, sizeof s_strRouteName);
    memset(&s_RouteRecord, 0, sizeof s_RouteRecord);
    // Any id that is not a stored route leaves the name empty.
    if (const ROUTE* r = StoredRoute(id))
        NameFromRecord(r->sName);
    s_SaveAsFields[0] = NameField();
    s_SaveAsFields[1] = SaveField(&Save);
    s_SaveAsFields[2] = EDIT_FIELD{};
    OpenForm(s_SaveAsRouteWindow, s_SaveAsFields, &Save_as_Route, 420, 148, false,
             T_NAV_GROUP_bUpdateSaveAsDataRoute, T_NAV_GROUP_vSaveAsRouteHeader, id);
}

BOOLEAN T_NAV_GROUP_bVerifyAndEditSpecifiedRoute_Setup(U16 u16Index)
{
    NavLock lock;
    // u16Index is a store index; the logged id is that index ORed with NAV_ID_ROUTE_BASE.
    const U16 id = (U16)(u16Index | NAV_ID_ROUTE_BASE);
    log_me("[%d]%s: route index to edit = %d\n", __LINE__, "T_NAV_GROUP_vEditSpecifiedRoute_Setup", (int)u16Index);
    log_me("[%d]%s: big index = %d\n", __LINE__, "T_NAV_GROUP_vEditSpecifiedRoute_Setup", (int)id);
    // Only an index with bit 0x4000 clear and its low 11 bits below NAV_MAX_ROUTES fills the form.
    // Example: index 3 opens route NAV_ID_ROUTE_BASE + 3.
    const bool known = (u16Index & 0x4000) == 0 && (u16Index & 0x07FF) < NAV_MAX_ROUTES;
    PrepareEditRoute(known ? (U16)(NAV_ID_ROUTE_BASE + (u16Index & 0x07FF)) : NAV_ID_NONE);
    // The window index is replaced after the form opens, and the form is marked as opened outside
    // the page, so closing it closes the dialog through ExitDialogPopup.
    s_EditRouteWindow.u32Index = id;
    s_EditRouteWindow.bOutside = TRUE;
    s_EditRouteWindow.parent.pDestoryFunc = ExitDialogPopup;
    U_KEYBOARD_bRegisterKeys(M_NAV, 0xFFEF, KEY_DOWN, FALSE, FALSE, NOT_CURSOR_KEY, REGISTER_DIALOG_BOX);
    U_KEYBOARD_bRegisterKeys(M_NAV, KEY_CURSOR, KEY_DOWN, TRUE, TRUE, CURSOR_4, REGISTER_DIALOG_BOX);
    // The dialog's layer draws only the form, under RES_NAV_DATA.
    U_VIEW_bRegisterLayer(DrawDialog, NAV_GROUP_MAIN_LAYER, (LAYER_ID)-1, 0, 0, TRUE, nullptr, nullptr, nullptr);
    P().eInputState = STATE_ITEM_LIST;
    // In MODE_WAYPOINTSETTINGS the save callback does not list a directory after a successful
    // save.
    P().eMode = MODE_WAYPOINTSETTINGS;
    // The form is open whatever the click's own result.
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
    return TRUE;
}
