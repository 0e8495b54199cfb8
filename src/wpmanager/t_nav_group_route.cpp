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
#include "wpmanager/t_nav_group.h"
#include "wpmanager/t_nav_group_route_internal.h"

namespace {

using NavLock = L_MUTEX_Scope<RES_NAV_DATA>;

T_NAV_GROUP_ROUTE_EDIT s_edit = [] {
    T_NAV_GROUP_ROUTE_EDIT e{};
    e.u16RouteId = NAV_ID_NONE;
    e.u16RouteIndexBackupForDelete = NAV_ID_NONE;
    e.u16NewAddedItemParentGroupID = NAV_ID_NONE;
    return e;
}();

// Holds the wide form of the longest default name.
char s_strDefaultRouteName[20];

T_NAV_GROUP_PAGE& P() { return *T_NAV_GROUP_pPage(); }

void Click(bool good) { L_SEMA_Signal(good ? SEMA_KEYCLICK_GOOD : SEMA_KEYCLICK_BAD); }

const ROUTE* StoredRoute(U16 id)
{
    if (!NAV_bIsRouteId(id))
        return nullptr;
    const ROUTE* r = T_NAV_pGetRoute(NAV_u32RouteIndex(id));
    return r != nullptr && T_NAV_bRouteUsed(r) ? r : nullptr;
}

// The route is in use while any of its points is a point of the active route.
bool InUse(U16 id) { return NAV_bIsRouteId(id) && T_NAV_bIsRouteActive(NAV_u32RouteIndex(id)); }

bool RefuseInUse(U16 id)
{
    if (!InUse(id))
        return false;
    T_NAV_vSetNavUINote(&Edit_Canceled_By_Nav, nullptr, FALSE);
    Click(false);
    return true;
}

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
    if (memcmp(r, &last, sizeof *r) == 0)
        return true;
    if (!SameHeader(*r, last) || r->nCount <= last.nCount || r->nCount > NAV_MAX_ROUTE_POINTS ||
        memcmp(r->anWaypoint, last.anWaypoint, last.nCount * sizeof(U16)) != 0)
        return false;
    ROUTE& w = s_edit.sWork;
    for (U32 k = last.nCount; k < r->nCount && w.nCount < NAV_MAX_ROUTE_POINTS; k++)
        w.anWaypoint[w.nCount++] = r->anWaypoint[k];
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
    if (!bFresh && Editing() && s_edit.u16RouteId == id && Sync())
        return true;
    s_edit.u16RouteId = id;
    s_edit.sWork = *r;
    s_edit.sStoredAtStart = *r;
    s_edit.sLastStored = *r;
    return true;
}

void EndEdit()
{
    s_edit.u16RouteId = NAV_ID_NONE;
    s_edit.u16RouteIndexBackupForDelete = NAV_ID_NONE;
    s_edit.u16NewAddedItemParentGroupID = NAV_ID_NONE;
}

U32 Count(const ROUTE& r) { return r.nCount < NAV_MAX_ROUTE_POINTS ? r.nCount : NAV_MAX_ROUTE_POINTS; }

// "Save <name>" on the lower bar.
void SaveBarText(const char* name)
{
    char* low = P().strLowSelectionBarText;
    T_NAV_GROUP_TEXT_vClear(low, GROUP_MGR_BAR_TEXT);
    T_NAV_GROUP_TEXT_vAppend(low, GROUP_MGR_BAR_TEXT, T_NAV_GROUP_TEXT_pc(&Save));
    T_NAV_GROUP_TEXT_vAppendSep(low, GROUP_MGR_BAR_TEXT, " ");
    T_NAV_GROUP_TEXT_vAppend(low, GROUP_MGR_BAR_TEXT, name);
}

void Instruction(const ARRAY_OF_STRING_PTRS* text)
{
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
    for (U32 i = 0; i < GROUP_MGR_LIST_SIZE; i++) {
        p.au16ListIDs[i] = i < n ? s_edit.sWork.anWaypoint[i] : NAV_ID_NONE;
        p.au16CurrentParentID[i] = NAV_ID_NONE;
    }
    p.u16ListCount = (U16)n;
    p.u16FirstShowItemIndexInList = first;
    p.u16HighlightIndex = hl;
    T_NAV_GROUP_vFillPage();
    T_NAV_GROUP_TEXT_vClear(p.strHighSelectionBarText, GROUP_MGR_BAR_TEXT);
    T_NAV_GROUP_TEXT_vAppend(p.strHighSelectionBarText, GROUP_MGR_BAR_TEXT, T_NAV_GROUP_TEXT_pc(&Reverse));
}

void Travel(bool reverse)
{
    NavLock lock;
    const U16 id = T_NAV_GROUP_u16HighlightedItem();
    if (!NAV_bIsRouteId(id))
        return;
    if (T_NAV_bIsMOBInProgress()) {
        T_NAV_vSetNavUINoteWithTimeout(&Nav_MOB_In_Progress, nullptr, 2, FALSE);
        Click(false);
        return;
    }
    T_NAV_vTravelSelectedRoute(NAV_u32RouteIndex(id), 0, reverse ? TRUE : FALSE);
    if (P().eInputState != STATE_SLEEP)
        T_NAV_GROUP_vExitMainWindow();
}

} // namespace

T_NAV_GROUP_ROUTE_EDIT* T_NAV_GROUP_pRouteEdit(void) { return &s_edit; }

const char* T_NAV_GROUP_pGetDefaultRouteName(void)
{
    NavLock lock;
    const U16 i = T_NAV_u16FindAvailableRoute(FALSE);
    if (i == NAV_ID_NONE || i >= NAV_MAX_ROUTES)
        return nullptr;
    char ascii[12];
    memset(s_strDefaultRouteName, 0, sizeof s_strDefaultRouteName);
    if (U_WSTRING_bIsUnicodeLanguage()) {
        snprintf(ascii, sizeof ascii, "RT%02d", (int)i + 1);
        U_WSTRING_vAscii2Unicode(s_strDefaultRouteName, ascii, sizeof s_strDefaultRouteName, TRUE);
    } else {
        snprintf(ascii, sizeof ascii, "RT%03d", (int)i + 1);
        memcpy(s_strDefaultRouteName, ascii, strlen(ascii) + 1);
    }
    return s_strDefaultRouteName;
}

// ---- point editing ----

void T_NAV_GROUP_vAddRemoveRoute(U32)
{
    NavLock lock;
    const U16 id = T_NAV_GROUP_u16HighlightedItem();
    if (RefuseInUse(id))
        return;
    if (!BeginEdit(id, true))
        return;
    char name[24];
    T_NAV_GROUP_vItemName(id, name, sizeof name);
    SaveBarText(name);
    char* in = P().strInstructionText;
    T_NAV_GROUP_TEXT_vClear(in, GROUP_MGR_INSTRUCTION_TEXT);
    T_NAV_GROUP_TEXT_vAppend(in, GROUP_MGR_INSTRUCTION_TEXT, T_NAV_GROUP_TEXT_pc(&Edit_Route));
    T_NAV_GROUP_TEXT_vAppendSep(in, GROUP_MGR_INSTRUCTION_TEXT, ": ");
    T_NAV_GROUP_TEXT_vAppend(in, GROUP_MGR_INSTRUCTION_TEXT, name);
    T_NAV_GROUP_TEXT_vAppendSep(in, GROUP_MGR_INSTRUCTION_TEXT, ", ");
    T_NAV_GROUP_TEXT_vAppend(in, GROUP_MGR_INSTRUCTION_TEXT, T_NAV_GROUP_TEXT_pc(&Then_select));
    T_NAV_GROUP_TEXT_vAppendSep(in, GROUP_MGR_INSTRUCTION_TEXT, " ");
    T_NAV_GROUP_TEXT_vAppend(in, GROUP_MGR_INSTRUCTION_TEXT, T_NAV_GROUP_TEXT_pc(&Save));
    P().u16CurrentEditGroupID = id;
    P().eMode = MODE_EDIT_ROUTE;
}

void T_NAV_GROUP_vRouteEditReorder(U32)
{
    NavLock lock;
    const U16 cur = P().u16CurrentGroupID;
    if (RefuseInUse(cur))
        return;
    P().u16CurrentEditGroupID = cur;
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
    if (n < 2 || Index < 0 || Index >= n)
        return;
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
    while (at < n && r.anWaypoint[at] != item)
        at++;
    if (at >= n) {
        Click(false);
        return;
    }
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
    for (U32 i = 0; i < n / 2; i++) {
        const U16 t = r.anWaypoint[i];
        r.anWaypoint[i] = r.anWaypoint[n - 1 - i];
        r.anWaypoint[n - 1 - i] = t;
    }
    if (P().u16CurrentGroupID == id)
        Relist();
    return TRUE;
}

BOOLEAN T_NAV_GROUP_bSaveEditedRoute(void)
{
    NavLock lock;
    if (s_edit.u16RouteId == NAV_ID_NONE) {
        EndEdit();
        return TRUE;
    }
    BOOLEAN ok = FALSE;
    if (Sync()) {
        const U32 idx = NAV_u32RouteIndex(s_edit.u16RouteId);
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
    if (p.eMode != MODE_EDIT_ROUTE && p.eMode != MODE_REORDER_WAYPOINT_IN_ROUTE)
        return;
    const U16 made = s_edit.u16RouteIndexBackupForDelete;
    const U16 parent = s_edit.u16NewAddedItemParentGroupID;
    // Only a slot that still holds the edited route is touched: one deleted
    // or reused meanwhile keeps what it holds now.
    const bool holds = s_edit.u16RouteId != NAV_ID_NONE && Sync();
    bool deleted = false;
    if (holds && made != NAV_ID_NONE && s_edit.u16RouteId == made) {
        if (parent != NAV_ID_NONE)
            T_NAV_GROUP_DATA_bRemoveLink(parent, made);
        T_NAV_bDeleteRoute(NAV_u32RouteIndex(made), FALSE);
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

void T_NAV_GROUP_vSaveRouteHeader(void* pData, U16 nIndex)
{
    NavLock lock;
    T_NAV_GROUP_PAGE& p = P();
    const ROUTE* rec = static_cast<const ROUTE*>(pData);
    if (rec == nullptr)
        return;
    const char* name = rec->sName;
    const bool wide = U_WSTRING_bIsUnicodeLanguage() != FALSE;
    const U32 len = U_WSTRING_u32w_strlen(name, FALSE);
    const bool blank = len == 0 || (wide ? (len >= 2 && name[len - 2] == 0 && name[len - 1] == ' ')
                                         : name[len - 1] == ' ');
    if (blank) {
        p.eInputState = STATE_ITEM_LIST;
        T_NAV_GROUP_vRefreshDirectory();
        s_edit.bNewRouteCreated = FALSE;
        return;
    }
    if (nIndex == NAV_ID_NONE) {
        s_edit.bNewRouteCreated = FALSE;
        ROUTE r{};
        r.nCount = rec->nCount <= NAV_MAX_ROUTE_POINTS ? rec->nCount : 0;
        r.bRtNotShared = rec->bRtNotShared;
        r.bHide = rec->bHide;
        r.u32DateTime = rec->u32DateTime;
        memcpy(r.sName, rec->sName, sizeof r.sName);
        r.sName[sizeof r.sName - 1] = 0;
        r.sName[sizeof r.sName - 2] = 0;
        memcpy(r.anWaypoint, rec->anWaypoint, sizeof r.anWaypoint);
        T_NAV_vActivateUpdateHideStatus();
        const U16 index = T_NAV_nAddRoute(&r);
        if (index == NAV_ID_NONE || index >= NAV_MAX_ROUTES) {
            T_NAV_vSetNavUIError(&No_Routes);
            Click(false);
            return;
        }
        const U16 id = (U16)(NAV_ID_ROUTE_BASE + index);
        const U16 dir = p.u16CurrentGroupID;
        T_NAV_GROUP_DATA_bAddLink(dir, id);
        EndEdit();
        BeginEdit(id, true);
        s_edit.u16RouteIndexBackupForDelete = id;
        s_edit.u16NewAddedItemParentGroupID = dir;
        T_NAV_GROUP_bEnterDirectory(dir, id);
        Instruction(&Select_items_and_save);
        char rname[24];
        T_NAV_GROUP_vItemName(id, rname, sizeof rname);
        SaveBarText(rname);
        p.u16CurrentEditGroupID = id;
        p.eMode = MODE_EDIT_ROUTE;
        p.eInputState = STATE_ITEM_LIST;
        return;
    }
    const ROUTE* stored = StoredRoute(nIndex);
    if (stored == nullptr)
        return;
    // The forms change name and visibility only; the sharing stays the
    // stored route's.
    ROUTE copy = *stored;
    memcpy(copy.sName, rec->sName, sizeof copy.sName);
    copy.sName[sizeof copy.sName - 1] = 0;
    copy.sName[sizeof copy.sName - 2] = 0;
    copy.bHide = rec->bHide;
    T_NAV_vActivateUpdateHideStatus();
    T_NAV_bSaveRoute(NAV_u32RouteIndex(nIndex), &copy, FALSE);
    if (p.eInputState != STATE_SLEEP && p.u16CurrentGroupID != NAV_ID_NONE) {
        T_NAV_GROUP_bEnterDirectory(p.u16CurrentGroupID, nIndex);
        T_NAV_GROUP_vSwitchToBrowseMode();
        p.u16CurrentEditGroupID = nIndex;
        p.eInputState = STATE_ITEM_LIST;
    }
}

BOOLEAN T_NAV_GROUP_bSaveAsRouteRecord(const ROUTE* rec)
{
    NavLock lock;
    T_NAV_GROUP_PAGE& p = P();
    if (rec == nullptr)
        return FALSE;
    ROUTE r = *rec;
    r.sName[sizeof r.sName - 1] = 0;
    r.sName[sizeof r.sName - 2] = 0;
    if (r.nCount > NAV_MAX_ROUTE_POINTS)
        r.nCount = 0;
    T_NAV_vActivateUpdateHideStatus();
    const U16 index = T_NAV_nAddRoute(&r);
    if (index == NAV_ID_NONE || index >= NAV_MAX_ROUTES) {
        // A full store keeps nothing: say so rather than accept.
        T_NAV_vSetNavUIError(&No_Routes);
        return FALSE;
    }
    const U16 id = (U16)(NAV_ID_ROUTE_BASE + index);
    T_NAV_GROUP_DATA_bAddLink(p.u16CurrentGroupID, id);
    if (p.eInputState != STATE_SLEEP)
        T_NAV_GROUP_bEnterDirectory(p.u16CurrentGroupID, id);
    return TRUE;
}

void T_NAV_GROUP_vSaveAsRouteHeader(void* pData, U16)
{
    T_NAV_GROUP_bSaveAsRouteRecord(static_cast<const ROUTE*>(pData));
}

BOOLEAN T_NAV_GROUP_bVerifyAndEditSpecifiedRoute_Setup(U16 u16Index)
{
    (void)u16Index;
    return FALSE;
}
