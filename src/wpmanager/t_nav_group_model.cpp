// The manager page's model: opening and closing, the directory listed, the
// page window over it, the group path, browse texts and the refreshes other
// subsystems ask for. Everything runs under RES_NAV_DATA (recursive): the
// menu, navigation, message-box and view tasks all reach this state.
#include <string.h>

#include <algorithm>

#include "core/h_items.h"
#include "kernel/l_seam.h"
#include "core/u_lang_texts.h"
#include "kernel/l_log.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "navdata/t_nav_data.h"
#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_twr.h"
#include "navigation/t_nav.h"
#include "navigation/t_nav_alarm.h"
#include "navigation/t_nav_confirm.h"
#include "platform/p_ids.h"
#include "ui/t_menu.h"
#include "wpmanager/t_nav_group.h"
#include "wpmanager/t_nav_group_internal.h"
#include "wpmanager/t_nav_group_ops.h"
#include "wpmanager/t_nav_group_route.h"
#include "wpmanager/t_nav_group_text.h"

namespace {

using NavLock = L_MUTEX_Scope<RES_NAV_DATA>;

// The page starts asleep with no directory, highlight or edit group (all NAV_ID_NONE), one screen
// of rows and A-to-Z sorting; every other field is zero until vSetup fills it.
T_NAV_GROUP_PAGE s_page = [] {
    T_NAV_GROUP_PAGE p{};
    p.eInputState = STATE_SLEEP;
    p.u16CurrentGroupID = NAV_ID_NONE;
    p.u16ParentGroupID = NAV_ID_NONE;
    p.u16CurrentEditGroupID = NAV_ID_NONE;
    p.u16GroupIndexBackupForDelete = NAV_ID_NONE;
    p.u16MaxShowItems = GROUP_MGR_ROWS_PER_PAGE;
    p.u16HighlightIndex = NAV_ID_NONE;
    p.eSortByOrder = SORTBY_ATOZ;
    return p;
}();
// Both callback tables start all-null, so each guarded call through them does nothing until
// vSetPageParts or vSetOps installs a table.
T_NAV_GROUP_PAGE_PARTS s_parts{};
T_NAV_GROUP_OPS s_ops{};

// One bit per id: the duplicate check of a listing, linear in its length.
U8 s_abListed[0x10000 / 8];
// One flag per slot: a body chain or a parent walk visits a slot once.
BOOLEAN s_abSlotSeen[NAV_MAX_WAYPOINTS];
// Filled by WalkUp: index 0 holds the starting group and the last used index holds the topmost
// group the walk reached.
U16 s_au16PathWalk[NAV_MAX_WAYPOINTS];

// Key mask vSetup registers for the non-cursor keys of the dialog box.
constexpr U32 kKeysAll = 0xFFEF;
// Key mask ClosePage and vExitDialog pass when they unregister the page's keys.
constexpr U32 kKeysRelease = 0xFFFE;

// Group-form ids count as groups except NAV_ID_ROOT_LOCK_BODY, so that id never gets a header, a
// list entry of kind ITEM_GROUP, or a path name.
bool IsGroupFormId(U16 id) { return NAV_bIsGroupId(id) && id != NAV_ID_ROOT_LOCK_BODY; }
// Only tracks whose unit bits match this unit's id count; a track of another unit is ITEM_NONE and
// is left out of listings.
bool IsOwnTrack(U16 id)
{
    return NAV_bIsAnyTrackId(id) && (id & NAV_ID_UNIT_MASK) == T_NAV_GROUP_DATA_u16Getu7UnitID();
}

// Returns a header only when the id is group-form and its slot is marked as a header; a body slot
// or a missing slot gives nullptr, which every caller treats as a missing directory.
const GROUP_HEADER* Header(U16 id)
{
    if (!IsGroupFormId(id))
        return nullptr;
    const GROUP_SLOT* s = T_NAV_pGetGroupSlot(id);
    if (s == nullptr || s->header.u8Status != WPT_STATUS_GROUP_HEADER)
        return nullptr;
    return &s->header;
}

// Returns the route only if its index resolves and the route is in use, so a freed route counts as
// gone.
const ROUTE* StoredRoute(U16 id)
{
    if (!NAV_bIsRouteId(id))
        return nullptr;
    const ROUTE* r = T_NAV_pGetRoute(NAV_u32RouteIndex(id));
    return r != nullptr && T_NAV_bRouteUsed(r) ? r : nullptr;
}

void ClearSeen() { memset(s_abSlotSeen, 0, sizeof s_abSlotSeen); }

void Click(bool good) { L_SEMA_Signal(good ? SEMA_KEYCLICK_GOOD : SEMA_KEYCLICK_BAD); }

// Clamps the stored depth into 1..GROUP_MGR_PATH_DEPTH, writes it back and returns the last place
// index; a depth of 0 becomes 1 and returns place 0.
U16 ClampDepthPlace()
{
    U16 d = s_page.u16CurrentGroupPathDepth;
    if (d == 0)
        d = 1;
    if (d > GROUP_MGR_PATH_DEPTH)
        d = GROUP_MGR_PATH_DEPTH;
    s_page.u16CurrentGroupPathDepth = d;
    return (U16)(d - 1);
}

// Used when a listing shows nothing: with no row to highlight, an awake page moves its input focus
// to the lower bar's options menu.
void EmptyPage()
{
    s_page.au16ShowItemIDs[0] = NAV_ID_NONE;
    s_page.u16HighlightIndex = NAV_ID_NONE;
    if (s_page.eInputState != STATE_SLEEP)
        s_page.eInputState = STATE_OPTIONS_MENU;
}

void ComputeChartScale()
{
    if (s_parts.pfnComputeChartScale != nullptr)
        s_parts.pfnComputeChartScale();
}

// The page holding the child, or the first page; an empty page moves the
// focus to the lower bar.
void SetPage(U16 child)
{
    // Picks the page holding the child and the child's row on it; for 8 rows and the child at list
    // index 19, the page starts at 16 and row 3 is highlighted.
    const U16 rows = s_page.u16MaxShowItems != 0 ? s_page.u16MaxShowItems : GROUP_MGR_ROWS_PER_PAGE;
    s_page.u16FirstShowItemIndexInList = 0;
    s_page.u16HighlightIndex = 0;
    if (child != NAV_ID_NONE) {
        for (U16 i = 0; i < s_page.u16ListCount; i++) {
            if (s_page.au16ListIDs[i] == child) {
                s_page.u16FirstShowItemIndexInList = (U16)(i - i % rows);
                s_page.u16HighlightIndex = (U16)(i % rows);
                break;
            }
        }
    }
    // The page is filled before the empty check, because the shown count comes from vFillPage.
    T_NAV_GROUP_vFillPage();
    if (s_page.u16ShowItemsCount == 0)
        EmptyPage();
    else
        ComputeChartScale();
}

// Place must be below GROUP_MGR_PATH_DEPTH; ClampDepthPlace and the path loop keep it there.
void CopyPathName(U16 place, const char* name, U32 max)
{
    T_NAV_GROUP_TEXT_vCopyName(s_page.strGroupPath[place], GROUP_MGR_PATH_NAME, name, max);
}

// Walks the default group up to the top; at most one visit per slot.
U32 WalkUp(U16 from)
{
    // s_abSlotSeen is shared with vGenerateGroupPath and bEnterGroup, and each of them clears it
    // first; a revisited slot ends the walk so a parent cycle cannot loop.
    ClearSeen();
    U32 n = 0;
    for (U16 g = from; n < NAV_MAX_WAYPOINTS;) {
        const GROUP_HEADER* h = Header(g);
        if (h == nullptr)
            break;
        const U32 slot = NAV_u32GroupSlot(g);
        if (s_abSlotSeen[slot])
            break;
        s_abSlotSeen[slot] = TRUE;
        s_au16PathWalk[n++] = g;
        if (h->u16ParentIndex == NAV_ID_NONE)
            break;
        g = h->u16ParentIndex;
    }
    return n;
}

void SetBrowseTexts()
{
    char* instr = s_page.strInstructionText;
    T_NAV_GROUP_TEXT_vClear(instr, GROUP_MGR_INSTRUCTION_TEXT);
    T_NAV_GROUP_TEXT_vAppend(instr, GROUP_MGR_INSTRUCTION_TEXT, T_NAV_GROUP_TEXT_pc(&Default_Group));
    T_NAV_GROUP_TEXT_vAppendSep(instr, GROUP_MGR_INSTRUCTION_TEXT, ": ");
    // The names from the default group upwards while their characters stay
    // below 63; then written top-down.
    const U32 n = WalkUp(T_NAV_GROUP_DATA_nGetDefaultGroup());
    // Counts how many names, from the default group upwards, fit while the total stays below 63;
    // with names of 20, 30 and 20 characters, the first two fit (50) and the third would reach 70,
    // so used is 2.
    U32 used = 0, chars = 0;
    for (; used < n; used++) {
        char name[GROUP_MGR_PATH_NAME];
        // Header is non-null here because WalkUp stored only ids whose header it found, all under
        // the same lock.
        T_NAV_GROUP_TEXT_vCopyName(name, sizeof name, Header(s_au16PathWalk[used])->sName, sizeof(GROUP_HEADER::sName));
        const U32 c = T_NAV_GROUP_TEXT_u32Chars(name);
        if (chars + c >= 63)
            break;
        chars += c;
    }
    // Writes the fitted names top-down: for used 2, entry 1, then "/", then entry 0, so the
    // default group comes last and any dropped names are the upper ones.
    for (U32 k = used; k > 0; k--) {
        char name[GROUP_MGR_PATH_NAME];
        T_NAV_GROUP_TEXT_vCopyName(name, sizeof name, Header(s_au16PathWalk[k - 1])->sName, sizeof(GROUP_HEADER::sName));
        if (k != used)
            T_NAV_GROUP_TEXT_vAppendSep(instr, GROUP_MGR_INSTRUCTION_TEXT, "/");
        T_NAV_GROUP_TEXT_vAppend(instr, GROUP_MGR_INSTRUCTION_TEXT, name);
    }
    T_NAV_GROUP_TEXT_vClear(s_page.strHighSelectionBarText, GROUP_MGR_BAR_TEXT);
    // Inside a route the upper bar offers Reverse, and elsewhere it offers Sort_By.
    T_NAV_GROUP_TEXT_vAppend(s_page.strHighSelectionBarText, GROUP_MGR_BAR_TEXT,
                             T_NAV_GROUP_TEXT_pc(NAV_bIsRouteId(s_page.u16CurrentGroupID) ? &Reverse : &Sort_By));
    T_NAV_GROUP_TEXT_vClear(s_page.strLowSelectionBarText, GROUP_MGR_BAR_TEXT);
    T_NAV_GROUP_TEXT_vAppend(s_page.strLowSelectionBarText, GROUP_MGR_BAR_TEXT, T_NAV_GROUP_TEXT_pc(&Options));
}

// A route default is entered as a route and needs no group path; a group default also rebuilds the
// path from its parents.
void EnterDefault()
{
    const U16 d = T_NAV_GROUP_DATA_nGetDefaultGroup();
    if (NAV_bIsRouteId(d)) {
        T_NAV_GROUP_bEnterRoute(d, NAV_ID_NONE);
    } else {
        T_NAV_GROUP_bEnterGroup(d, NAV_ID_NONE);
        T_NAV_GROUP_vGenerateGroupPath(d);
    }
}

void ClosePage(bool bCollect)
{
    // Closing twice is a no-op, because the first close already set STATE_SLEEP.
    if (s_page.eInputState == STATE_SLEEP)
        return;
    s_page.eInputState = STATE_SLEEP;
    s_page.pPopupWindow = nullptr;
    // Only a collecting close (reset or exit) scans for garbage from the root, clears bWPMWindowUp
    // and deactivates the menu; vShutdown leaves those three as they were.
    if (bCollect)
        T_NAV_GROUP_DATA_vScanGroupForGarbageCollection(T_NAV_GROUP_DATA_nGetRootGroup());
    if (s_ops.pfnEnableChartInPopupWindow != nullptr)
        s_ops.pfnEnableChartInPopupWindow(FALSE);
    U_KEYBOARD_bUnregisterKeys(M_NAV, kKeysRelease);
    U_VIEW_bUnRegisterLayer(NAV_GROUP_MAIN_LAYER);
    if (bCollect) {
        s_page.bWPMWindowUp = FALSE;
        T_MENU_vUpdateActivateMenu(NO_MENU);
    }
    log_me("waypoint manager: closed%s", bCollect ? " with garbage collection" : "");
}

} // namespace

T_NAV_GROUP_PAGE* T_NAV_GROUP_pPage(void) { return &s_page; }

void T_NAV_GROUP_vSetPageParts(const T_NAV_GROUP_PAGE_PARTS* pParts)
{
    // A null table installs an empty one, so the guarded callbacks are skipped from then on.
    s_parts = pParts != nullptr ? *pParts : T_NAV_GROUP_PAGE_PARTS{};
}
const T_NAV_GROUP_PAGE_PARTS* T_NAV_GROUP_pPageParts(void) { return &s_parts; }

void T_NAV_GROUP_vSetOps(const T_NAV_GROUP_OPS* pOps) { s_ops = pOps != nullptr ? *pOps : T_NAV_GROUP_OPS{}; }
const T_NAV_GROUP_OPS* T_NAV_GROUP_pOps(void) { return &s_ops; }

GROUP_MGR_ITEM_KIND T_NAV_GROUP_eItemKind(U16 id)
{
    if (id == NAV_ID_NONE)
        return ITEM_NONE;
    // A waypoint id has no bits above 0x0FFF and a slot below NAV_MAX_WAYPOINTS: 0x0005 is
    // ITEM_WAYPOINT, while 0x1005 returns ITEM_NONE here without trying the group, route or track
    // tests.
    if (id < 0x4000 && (id & 0x0FFF) < NAV_MAX_WAYPOINTS)
        return (id & 0x0FFF) == id ? ITEM_WAYPOINT : ITEM_NONE;
    if (IsGroupFormId(id))
        return ITEM_GROUP;
    if (NAV_bIsRouteId(id))
        return ITEM_ROUTE;
    if (IsOwnTrack(id))
        return ITEM_TRACK;
    return ITEM_NONE;
}

void T_NAV_GROUP_vFillPage(void)
{
    NavLock lock;
    // A row count of 0 or one above GROUP_MGR_SHOW_SIZE falls back to one screen, so the copy loop
    // never reads past the show arrays.
    U16 rows = s_page.u16MaxShowItems;
    if (rows == 0 || rows > GROUP_MGR_SHOW_SIZE)
        rows = GROUP_MGR_ROWS_PER_PAGE;
    if (s_page.u16FirstShowItemIndexInList > s_page.u16ListCount)
        s_page.u16FirstShowItemIndexInList = 0;
    const U16 first = s_page.u16FirstShowItemIndexInList;
    const U16 left = (U16)(s_page.u16ListCount - first);
    // For a list of 19, first index 16 and 8 rows, 3 items are shown and slots 3 to the end become
    // NAV_ID_NONE.
    s_page.u16ShowItemsCount = left < rows ? left : rows;
    for (U32 k = 0; k < GROUP_MGR_SHOW_SIZE; k++) {
        const bool in = k < s_page.u16ShowItemsCount;
        s_page.au16ShowItemIDs[k] = in ? s_page.au16ListIDs[first + k] : NAV_ID_NONE;
        s_page.au16ShowCurrentParentID[k] = in ? s_page.au16CurrentParentID[first + k] : NAV_ID_NONE;
    }
    // A highlight below the shown rows moves to the last shown row, so a highlight of 5 with 3
    // shown becomes 2; with nothing shown it becomes NAV_ID_NONE.
    if (s_page.u16HighlightIndex != NAV_ID_NONE && s_page.u16HighlightIndex >= s_page.u16ShowItemsCount)
        s_page.u16HighlightIndex = s_page.u16ShowItemsCount == 0 ? NAV_ID_NONE : (U16)(s_page.u16ShowItemsCount - 1);
}

U16 T_NAV_GROUP_u16HighlightedItem(void)
{
    NavLock lock;
    // An unset highlight or one at or past the shown count gives NAV_ID_NONE, which callers such
    // as vOpenDirectory treat as no item.
    if (s_page.u16HighlightIndex == NAV_ID_NONE || s_page.u16HighlightIndex >= s_page.u16ShowItemsCount)
        return NAV_ID_NONE;
    return s_page.au16ShowItemIDs[s_page.u16HighlightIndex];
}

void T_NAV_GROUP_vItemName(U16 id, char* out, U32 n)
{
    NavLock lock;
    // The output is cleared first, so an unknown kind or a missing record leaves an empty name.
    T_NAV_GROUP_TEXT_vClear(out, n);
    switch (T_NAV_GROUP_eItemKind(id)) {
    case ITEM_WAYPOINT: {
        const WAYPOINT* w = T_NAV_pGetWaypoint(id);
        if (w != nullptr)
            T_NAV_GROUP_TEXT_vCopyName(out, n, w->sName, sizeof w->sName);
        break;
    }
    case ITEM_GROUP:
        if (const GROUP_HEADER* h = Header(id))
            T_NAV_GROUP_TEXT_vCopyName(out, n, h->sName, sizeof h->sName);
        break;
    case ITEM_ROUTE: {
        const ROUTE* r = T_NAV_pGetRoute(NAV_u32RouteIndex(id));
        if (r != nullptr)
            T_NAV_GROUP_TEXT_vCopyName(out, n, r->sName, sizeof r->sName);
        break;
    }
    case ITEM_TRACK: {
        const TRACK_HEADER* t = T_NAV_pGetTrackHeader(NAV_u32TrackIndex(id));
        if (t != nullptr)
            T_NAV_GROUP_TEXT_vCopyName(out, n, t->sName, sizeof t->sName);
        break;
    }
    default:
        break;
    }
}

// ---- lifecycle ----

void T_NAV_GROUP_vSetup(void)
{
    NavLock lock;
    // The order matters: the browse texts are set before the default directory is known, and they
    // are rebuilt after entering it.
    T_MENU_vUpdateActivateMenu(MAIN_GRP_MENU);
    T_NAV_GROUP_vSwitchToBrowseMode();
    s_page.pfnMultiSelectDone = nullptr;
    s_page.u16HighlightIndex = 0;
    s_page.eMultiSelectMode = GROUP_MULTI_SELECT_INVALID;
    s_page.eInputState = STATE_ITEM_LIST;
    s_page.u16MaxShowItems = GROUP_MGR_ROWS_PER_PAGE;
    s_page.u16CurrentGroupPathDepth = 1;
    s_page.u16SelectedCount = 0;
    s_page.pPopupWindow = nullptr;
    const U16 d = T_NAV_GROUP_DATA_nGetDefaultGroup();
    // The default can be a route; its points are listed, and only a group default gets a group
    // path.
    if (NAV_bIsRouteId(d))
        T_NAV_GROUP_bEnterRoute(d, NAV_ID_NONE);
    else
        T_NAV_GROUP_bEnterGroup(d, NAV_ID_NONE);
    ComputeChartScale();
    if (!NAV_bIsRouteId(d))
        T_NAV_GROUP_vGenerateGroupPath(d);
    // The browse texts again, now that the directory (group or route) is known.
    SetBrowseTexts();
    // Non-cursor keys are registered first; the cursor keys are registered separately with their
    // own flags and the CURSOR_4 cursor class.
    U_KEYBOARD_bRegisterKeys(M_NAV, kKeysAll, KEY_DOWN, FALSE, FALSE, NOT_CURSOR_KEY, REGISTER_DIALOG_BOX);
    U_KEYBOARD_bRegisterKeys(M_NAV, KEY_CURSOR, KEY_DOWN, TRUE, TRUE, CURSOR_4, REGISTER_DIALOG_BOX);
    U_VIEW_bRegisterLayer(s_parts.pfnRender, NAV_GROUP_MAIN_LAYER, (LAYER_ID)-1, 0, 0, TRUE, nullptr, nullptr,
                          nullptr);
    s_page.bWPMWindowUp = TRUE;
    if (s_ops.pfnEnableChartInPopupWindow != nullptr)
        s_ops.pfnEnableChartInPopupWindow(TRUE);
    log_me("waypoint manager: open in %04X", (unsigned)s_page.u16CurrentGroupID);
    Click(true);
}

void T_NAV_GROUP_vReset(void)
{
    NavLock lock;
    ClosePage(true);
}

void T_NAV_GROUP_vExitMainWindow(void)
{
    NavLock lock;
    ClosePage(true);
}

void T_NAV_GROUP_vShutdown(void)
{
    NavLock lock;
    ClosePage(false);
}

// Unlike ClosePage, this only stops input and drops the keys and layer; it runs no collection and
// leaves bWPMWindowUp, pPopupWindow and the menu as they were.
void T_NAV_GROUP_vExitDialog(void)
{
    NavLock lock;
    s_page.eInputState = STATE_SLEEP;
    U_KEYBOARD_bUnregisterKeys(M_NAV, kKeysRelease);
    U_VIEW_bUnRegisterLayer(NAV_GROUP_MAIN_LAYER);
}

BOOLEAN T_NAV_GROUP_bTakingInput(void) { return s_page.eInputState != STATE_SLEEP; }

// ---- directory and page ----

BOOLEAN T_NAV_GROUP_bEnterGroup(U16 indexGroup, U16 indexChildToHighlight)
{
    NavLock lock;
    const GROUP_HEADER* h = Header(indexGroup);
    // With no header the list is left as it is; the page only falls back to the options bar or
    // refreshes the chart scale, and the call still returns TRUE.
    if (h == nullptr) {
        if (s_page.u16ShowItemsCount == 0)
            EmptyPage();
        else
            ComputeChartScale();
    } else {
        s_page.u16ParentGroupID = h->u16ParentIndex;
        s_page.u16CurrentGroupID = indexGroup;
        // The group's name goes into the path at the current depth, which vOpenDirectory has
        // already raised when going down a level.
        CopyPathName(ClampDepthPlace(), h->sName, sizeof h->sName);
        std::fill(std::begin(s_page.au16ListIDs), std::end(s_page.au16ListIDs), NAV_ID_NONE);
        std::fill(std::begin(s_page.au16CurrentParentID), std::end(s_page.au16CurrentParentID), NAV_ID_NONE);
        s_page.u16ListCount = 0;
        // The duplicate bits and the slot flags are cleared for this listing only.
        memset(s_abListed, 0, sizeof s_abListed);
        ClearSeen();
        // A body is read once: a chain that loops back ends there, one that
        // links to itself ends before that body.
        U16 b = h->u16FirstBodyIndex;
        bool full = false;
        while (!full && b != NAV_ID_NONE) {
            const U32 slot = NAV_u32GroupSlot(b);
            const GROUP_SLOT* body = slot < NAV_MAX_WAYPOINTS ? T_NAV_pGetGroupSlot(b) : nullptr;
            // Stops at a missing or non-body slot, a slot already read (a loop back), or a body
            // whose next link points to itself, which is dropped unread.
            if (body == nullptr || body->body.u8Status != WPT_STATUS_GROUP_BODY || s_abSlotSeen[slot] ||
                body->body.u16NextIndex == b)
                break;
            s_abSlotSeen[slot] = TRUE;
            for (U16 item : body->body.u16Item) {
                if (item == NAV_ID_NONE)
                    continue;
                // One bit per id: item 0x0013 tests bit 3 of byte 2; a repeat is reported as a
                // data error and listed once.
                if (s_abListed[item >> 3] & (1u << (item & 7))) {
                    T_NAV_GROUP_DATA_vDisplayGroupNavDataError(__FILE__, __LINE__);
                    continue;
                }
                if (!T_NAV_GROUP_DATA_bIsValidGroupNavData(item))
                    continue;
                const GROUP_MGR_ITEM_KIND k = T_NAV_GROUP_eItemKind(item);
                // Kept when the top two bits are both clear or both set with the low 12 bits in
                // waypoint range, or when the kind is a route or own track; other ids are skipped
                // without an error.
                const bool groupOrWaypoint = ((item & 0xC000) == 0 || (item & 0xC000) == 0xC000) &&
                                             (item & 0x0FFF) < NAV_MAX_WAYPOINTS;
                if (!groupOrWaypoint && k != ITEM_ROUTE && k != ITEM_TRACK)
                    continue;
                s_abListed[item >> 3] |= (U8)(1u << (item & 7));
                s_page.au16ListIDs[s_page.u16ListCount++] = item;
                // A full list ends both loops, so later bodies of the chain are not read.
                if (s_page.u16ListCount >= GROUP_MGR_LIST_SIZE) {
                    full = true;
                    break;
                }
            }
            b = body->body.u16NextIndex;
        }
        // Sorting comes before SetPage, so the child to highlight is found at its sorted position.
        T_NAV_GROUP_vSortByOrder(s_page.eSortByOrder);
        SetPage(indexChildToHighlight);
        log_me("waypoint manager: group %04X lists %u items", (unsigned)indexGroup, (unsigned)s_page.u16ListCount);
    }
    // The upper bar is set to Sort_By and the path is rebuilt for whatever directory is current,
    // even after a failed enter.
    T_NAV_GROUP_TEXT_vClear(s_page.strHighSelectionBarText, GROUP_MGR_BAR_TEXT);
    T_NAV_GROUP_TEXT_vAppend(s_page.strHighSelectionBarText, GROUP_MGR_BAR_TEXT, T_NAV_GROUP_TEXT_pc(&Sort_By));
    if (!NAV_bIsRouteId(s_page.u16CurrentGroupID))
        T_NAV_GROUP_vGenerateGroupPath(s_page.u16CurrentGroupID);
    return TRUE;
}

BOOLEAN T_NAV_GROUP_bEnterRoute(U16 indexRoute, U16 indexChildToHighlight)
{
    NavLock lock;
    // A route whose points are being edited lists the edited points.
    const ROUTE* r = T_NAV_GROUP_pEditedRoute(indexRoute);
    if (r == nullptr)
        r = StoredRoute(indexRoute);
    if (r == nullptr) {
        if (s_page.u16ShowItemsCount == 0)
            EmptyPage();
        else
            ComputeChartScale();
    } else {
        // Only entering from a group records it as parent, so a route entered from another route
        // keeps the group above as parent.
        if (!NAV_bIsRouteId(s_page.u16CurrentGroupID))
            s_page.u16ParentGroupID = s_page.u16CurrentGroupID;
        s_page.u16CurrentGroupID = indexRoute;
        CopyPathName(ClampDepthPlace(), r->sName, sizeof r->sName);
        std::fill(std::begin(s_page.au16ListIDs), std::end(s_page.au16ListIDs), NAV_ID_NONE);
        std::fill(std::begin(s_page.au16CurrentParentID), std::end(s_page.au16CurrentParentID), NAV_ID_NONE);
        // Points are copied in route order and are not sorted or checked for duplicates; the
        // parent ids stay NAV_ID_NONE.
        const U32 n = r->nCount < NAV_MAX_ROUTE_POINTS ? r->nCount : NAV_MAX_ROUTE_POINTS;
        for (U32 i = 0; i < n; i++)
            s_page.au16ListIDs[i] = r->anWaypoint[i];
        s_page.u16ListCount = (U16)n;
        SetPage(indexChildToHighlight);
        log_me("waypoint manager: route %04X lists %u points", (unsigned)indexRoute, (unsigned)n);
    }
    T_NAV_GROUP_TEXT_vClear(s_page.strHighSelectionBarText, GROUP_MGR_BAR_TEXT);
    T_NAV_GROUP_TEXT_vAppend(s_page.strHighSelectionBarText, GROUP_MGR_BAR_TEXT, T_NAV_GROUP_TEXT_pc(&Reverse));
    if (!NAV_bIsRouteId(s_page.u16CurrentGroupID))
        T_NAV_GROUP_vGenerateGroupPath(s_page.u16CurrentGroupID);
    return TRUE;
}

BOOLEAN T_NAV_GROUP_bEnterDirectory(U16 id, U16 indexChildToHighlight)
{
    // Any id that is neither a group nor a route returns FALSE without touching the page.
    if (IsGroupFormId(id))
        return T_NAV_GROUP_bEnterGroup(id, indexChildToHighlight);
    if (NAV_bIsRouteId(id))
        return T_NAV_GROUP_bEnterRoute(id, indexChildToHighlight);
    return FALSE;
}

// The unused U32 matches the menu action signature, which calls actions with 0.
void T_NAV_GROUP_vOpenDirectory(U32)
{
    NavLock lock;
    const U16 item = T_NAV_GROUP_u16HighlightedItem();
    if (!IsGroupFormId(item) && !NAV_bIsRouteId(item))
        return;
    // The depth is raised before entering, so ClampDepthPlace stores the new name one level lower;
    // at full depth the last place is overwritten.
    if (s_page.u16CurrentGroupPathDepth < GROUP_MGR_PATH_DEPTH)
        s_page.u16CurrentGroupPathDepth++;
    T_NAV_GROUP_bEnterDirectory(item, NAV_ID_NONE);
    if (s_page.u16ShowItemsCount > 0)
        s_page.u16HighlightIndex = 0;
}

void T_NAV_GROUP_vGenerateGroupPath(U16 id)
{
    NavLock lock;
    // With no group the path is emptied.
    if (id == NAV_ID_NONE) {
        s_page.u16CurrentGroupPathDepth = 0;
        return;
    }
    // Names go to places 15, 14, ...: a deeper tree keeps its 16 lowest levels.
    ClearSeen();
    S32 place = GROUP_MGR_PATH_DEPTH - 1;
    for (U16 g = id; place >= 0;) {
        const GROUP_HEADER* h = Header(g);
        const U32 slot = NAV_u32GroupSlot(g);
        if (h == nullptr || slot >= NAV_MAX_WAYPOINTS || s_abSlotSeen[slot])
            break;
        s_abSlotSeen[slot] = TRUE;
        CopyPathName((U16)place, h->sName, sizeof h->sName);
        place--;
        if (h->u16ParentIndex == NAV_ID_NONE)
            break;
        g = h->u16ParentIndex;
    }
    // For three levels, places 15, 14 and 13 are filled and place ends at 12, so depth is 3 and
    // names 13..15 move to 0..2, topmost first; a full 16-level path is already at place 0 and is
    // not moved.
    const U32 depth = GROUP_MGR_PATH_DEPTH - 1 - place;
    if (depth > 0 && place >= 0)
        memmove(s_page.strGroupPath[0], s_page.strGroupPath[place + 1], depth * GROUP_MGR_PATH_NAME);
    s_page.u16CurrentGroupPathDepth = (U16)depth;
}

void T_NAV_GROUP_vSwitchToBrowseMode(void)
{
    NavLock lock;
    SetBrowseTexts();
    s_page.eMode = MODE_BROWSE;
    T_NAV_vActivateUpdateHideStatus();
}

void T_NAV_GROUP_vReturnToBrowseState(void)
{
    NavLock lock;
    T_NAV_GROUP_vSwitchToBrowseMode();
    // Selections are dropped and the current directory is re-listed from its first page.
    s_page.u16SelectedCount = 0;
    s_page.u16HighlightIndex = 0;
    s_page.eInputState = STATE_ITEM_LIST;
    T_NAV_GROUP_bEnterDirectory(s_page.u16CurrentGroupID, NAV_ID_NONE);
}

// ---- requests of other subsystems ----

void T_NAV_GROUP_vRefreshData(void)
{
    NavLock lock;
    // The instruction text then holds only the default group's own name, not its path; a route
    // default, which has no header, adds no name.
    EnterDefault();
    char* instr = s_page.strInstructionText;
    T_NAV_GROUP_TEXT_vClear(instr, GROUP_MGR_INSTRUCTION_TEXT);
    T_NAV_GROUP_TEXT_vAppend(instr, GROUP_MGR_INSTRUCTION_TEXT, T_NAV_GROUP_TEXT_pc(&Default_Group));
    T_NAV_GROUP_TEXT_vAppendSep(instr, GROUP_MGR_INSTRUCTION_TEXT, ": ");
    if (const GROUP_HEADER* h = Header(T_NAV_GROUP_DATA_nGetDefaultGroup())) {
        char name[GROUP_MGR_PATH_NAME];
        T_NAV_GROUP_TEXT_vCopyName(name, sizeof name, h->sName, sizeof h->sName);
        T_NAV_GROUP_TEXT_vAppend(instr, GROUP_MGR_INSTRUCTION_TEXT, name);
    }
    s_page.u16HighlightIndex = NAV_ID_NONE;
}

void T_NAV_GROUP_vRefreshDirectory(void)
{
    NavLock lock;
    // Search mode is left first, through the installed callback or else by switching straight back
    // to browse mode.
    if (s_page.eMode == MODE_SEARCH) {
        if (s_ops.pfnExitSearch != nullptr)
            s_ops.pfnExitSearch();
        else
            T_NAV_GROUP_vSwitchToBrowseMode();
    }
    if (s_page.eInputState != STATE_SLEEP)
        s_page.eInputState = STATE_ITEM_LIST;
    // The directory is re-listed with its highlighted item, so the highlight follows that item to
    // its new page after sorting.
    const U16 cur = s_page.u16CurrentGroupID;
    const bool gone = NAV_bIsRouteId(cur) ? StoredRoute(cur) == nullptr : Header(cur) == nullptr;
    if (gone) {
        EnterDefault();
        // An awake page was just set to STATE_ITEM_LIST, so this clears the highlight only for a
        // sleeping page.
        if (s_page.eInputState != STATE_ITEM_LIST)
            s_page.u16HighlightIndex = NAV_ID_NONE;
    } else {
        T_NAV_GROUP_bEnterDirectory(cur, T_NAV_GROUP_u16HighlightedItem());
        // These states can only come from EmptyPage during the re-listing, that is when the
        // directory is now empty while the card is loading.
        if (T_NAV_DATA_vGetMMCLoading() &&
            (s_page.eInputState == STATE_OPTIONS_MENU || s_page.eInputState == STATE_SORTBY_MENU))
            s_page.u16HighlightIndex = NAV_ID_NONE;
    }
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

void T_NAV_GROUP_vUpdateDefaultGroup(void)
{
    NavLock lock;
    const U16 root = T_NAV_GROUP_DATA_nGetRootGroup();
    // The default stays only if its parent walk ends at the root; a broken chain, a cycle, or a
    // default with no group header (n of 0) resets it to the root.
    const U32 n = WalkUp(T_NAV_GROUP_DATA_nGetDefaultGroup());
    if (n > 0 && s_au16PathWalk[n - 1] == root)
        return;
    T_NAV_vSetNavUINoteWithTimeout(&Delete_Default_Group, nullptr, 2, FALSE);
    T_NAV_GROUP_DATA_bSetDefaultGroup(root);
    // The new default is also stored in the database under FCID_SNDG.
    H_DATABASE_bUpdateValueU32(FCID_SNDG, root, P_NORMAL);
    T_NAV_GROUP_vGenerateGroupPath(root);
    T_NAV_GROUP_vRefreshData();
}

void T_NAV_GROUP_vHandleNewData(const MESSAGE_NEW_DATA*)
{
    NavLock lock;
    POPUP_ALARMWINDOW note;
    // An active alarm note is closed through its own exit handler, whether or not the page is
    // awake.
    if (T_NAV_GROUP_bCopyAlarmWindow(&note) && note.parent.bActive && note.pExitHandleFunc != nullptr)
        note.pExitHandleFunc();
    if (s_page.eInputState == STATE_SLEEP)
        return;
    const POPUP_WINDOW* pop = s_page.pPopupWindow;
    // An active popup that handles keys keeps the page as it is; the listing is refreshed on a
    // later message.
    if (pop != nullptr && pop->bActive && pop->pKeyHandleFunc != nullptr)
        return;
    // Starts as NAV_ID_NONE; the fetched value is cut to 16 bits and used as the item to
    // highlight.
    U32 clwc = NAV_ID_NONE;
    H_DATABASE_bFetchU32(FCID_CLWC, &clwc, nullptr, nullptr);
    s_page.eInputState = STATE_ITEM_LIST;
    T_NAV_GROUP_bEnterDirectory(s_page.u16CurrentGroupID, (U16)clwc);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

// ---- queries ----

BOOLEAN T_NAV_GROUP_vKeepInputStateMode(void) { return s_page.eInputState == STATE_SLEEP; }
// The exact inverse of vKeepInputStateMode.
BOOLEAN T_NAV_GROUP_vWindowExist(void) { return s_page.eInputState != STATE_SLEEP; }
// Unlike the input state, this flag survives vShutdown and vExitDialog.
BOOLEAN T_NAV_GROUP_bIsWPMWindowUp(void) { return s_page.bWPMWindowUp; }
// Always FALSE.
BOOLEAN T_NAV_GROUP_vNavGroup(void) { return FALSE; }

void T_NAV_vCheckShowItemExist(U16 Item_in)
{
    // The busy check comes before the lock, so the lock is only taken while a busy notice is up;
    // the notice is cleared once the item is among the shown ids.
    if (!T_NAV_bIsBusyNotice())
        return;
    NavLock lock;
    for (U16 id : s_page.au16ShowItemIDs)
        if (id == Item_in) {
            T_NAV_vSetBusyNotice(FALSE);
            return;
        }
}

// The upward calls this module makes, for the start-up check of empty entries.
L_SEAM_DEFINE_AT(T_NAV_GROUP_OPS_SEAM, T_NAV_GROUP_OPS, &s_ops,
    pfnEnableChartInPopupWindow, pfnExitSearch, pfnGetRootPath, pfnSelectItem, pfnPasteSelectedItems,
    pfnEditWaypointSettingsDiag, pfnRouteEditChangeWaypointOrder, pfnDiscardChangesConfirm, pfnRemoveItemConfirm);
// The page callbacks, listed for the same start-up check as the operation callbacks above.
L_SEAM_DEFINE_AT(T_NAV_GROUP_PAGE_PARTS_SEAM, T_NAV_GROUP_PAGE_PARTS, &s_parts,
    pfnRender, pfnComputeChartScale, pfnOpenPopup, pfnItemSelected);
