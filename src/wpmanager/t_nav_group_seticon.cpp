/*
 * Lets the user choose waypoint icons through popup edit windows whose category field narrows the
 * icon field to one category's list. Three flows use the module's static windows. Marking
 * (OpenMarkWindow) saves the position first, and the window's save marks there with the chosen
 * icon. "Set Waypoint Icon" waits for a multi-selection, whose done callback opens the window; its
 * save rewrites the selected waypoints. "Set Icon" rewrites selected waypoints and group headers
 * while a busy notice shows. Each icon window's update hook copies the icon field's current list
 * entry into the record that its save receives, and work on navigation data runs under the
 * RES_NAV_DATA lock.
 */
#include "wpmanager/t_nav_group_seticon.h"

#include <string.h>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_layer_ids.h"
#include "core/u_wstring.h"
#include "kernel/l_log.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_twr.h"
#include "navigation/t_nav_confirm.h"
#include "navigation/t_nav_mark.h"
#include "platform/p_ids.h"
#include "ui/t_menu.h"
#include "ui/u_keyboard.h"
#include "ui/u_view.h"
#include "wpmanager/t_nav_group.h"
#include "wpmanager/t_nav_group_internal.h"
#include "wpmanager/t_nav_group_select.h"
#include "wpmanager/t_nav_group_settings.h"
#include "wpmanager/t_nav_group_text.h"

namespace {

using NavLock = L_MUTEX_Scope<RES_NAV_DATA>;

// Place i holds icon i, except place 71, which holds 0, so every entry is a valid icon number and
// a search for icon 0 finds place 0 first.
constexpr U8 kAll[ICONCATEGORY_DEFAULT_COUNT] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
    21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41,
    42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62,
    63, 64, 65, 66, 67, 68, 69, 70, 0,  72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82};

// The category lists as icon fields take them (one byte per icon).
template <U32 N> struct Bytes {
    U8 a[N];
    // The parameter is a reference to an array of exactly N entries, so a category array of
    // another length fails to compile instead of being cut or overrun; each U16 is narrowed to a
    // byte.
    constexpr explicit Bytes(const U16 (&src)[N]) : a{}
    {
        for (U32 i = 0; i < N; i++)
            a[i] = (U8)src[i];
    }
};
// The counts returned by CategoryList must stay equal to these N values.
const Bytes<16> kEnvironment(ICONCATEGORY_ENVIRONMENT_ARRAY);
const Bytes<9> kFish(ICONCATEGORY_FISH_ARRAY);
const Bytes<7> kRecreation(ICONCATEGORY_RECREATION_ARRAY);
const Bytes<17> kNavigation(ICONCATEGORY_NAVIGATION_ARRAY);
const Bytes<5> kSupplies(ICONCATEGORY_SUPPLIES_ARRAY);
const Bytes<6> kAlerts(ICONCATEGORY_ALERTS_ARRAY);
const Bytes<7> kGeometry(ICONCATEGORY_GEOMETRY_ARRAY);
const Bytes<16> kIce(ICONCATEGORY_ICE_ARRAY);

// A null p with n 0 marks an unknown category.
struct List {
    const U8* p;
    U16 n;
};
// Maps a category number to its byte list; for example ICONCATEGORY_FISH gives kFish.a with 9
// entries. Any other number gives {nullptr, 0}, which the category hook takes as "leave the icon
// field as it is".
List CategoryList(U32 c)
{
    switch (c) {
    case ICONCATEGORY_DEFAULT: return {kAll, ICONCATEGORY_DEFAULT_COUNT};
    case ICONCATEGORY_ENVIRONMENT: return {kEnvironment.a, 16};
    case ICONCATEGORY_FISH: return {kFish.a, 9};
    case ICONCATEGORY_RECREATION: return {kRecreation.a, 7};
    case ICONCATEGORY_NAVIGATION: return {kNavigation.a, 17};
    case ICONCATEGORY_SUPPLIES: return {kSupplies.a, 5};
    case ICONCATEGORY_ALERTS: return {kAlerts.a, 6};
    case ICONCATEGORY_GEOMETRY: return {kGeometry.a, 7};
    case ICONCATEGORY_ICE: return {kIce.a, 16};
    default: return {nullptr, 0};
    }
}

T_NAV_GROUP_PAGE& P() { return *T_NAV_GROUP_pPage(); }

void Click(bool good) { L_SEMA_Signal(good ? SEMA_KEYCLICK_GOOD : SEMA_KEYCLICK_BAD); }

constexpr U32 kKeysAll = 0xFFEF;
constexpr U16 kNoIndex = 0xFFFF;

// One "New Waypoint Icon" window: category, icon, Save.
struct IconWindow {
    // [0] is the category field's value and [1] the icon field's place in its current list; the
    // edit window writes the user's choices into these bytes.
    char acValue[2];
    // Three fields are filled; the fourth stays zeroed by Build's memset, and its null name ends
    // the field walks of the hooks.
    EDIT_FIELD aFields[4];
    // Filled by the update hook and handed to the save function as pData.
    WAYPOINT_ICON record;
    POPUP_EDIT_WINDOW window;

    // Zeroes the whole window first, so nothing from an earlier opening survives, then lays out
    // category, icon and Save. The icon field starts on the full list at u8Place. pfnCancel and
    // pfnDestroy may be null.
    void Build(U8 u8Place, BOOLEAN (*pfnSave)(void*, U16), void (*pfnCancel)(U16), POPUP_DESTROY_FUNC pfnDestroy)
    {
        memset(this, 0, sizeof *this);
        acValue[0] = 0;
        acValue[1] = (char)u8Place;
        EDIT_FIELD& cat = aFields[0];
        cat.name = &Icon_Category;
        cat.highlight = 0;
        cat.type = EDIT_TYPE_STRING_LIST;
        cat.value_string = &acValue[0];
        cat.left_part_percent = 60;
        cat.pHookDataFunc = T_NAV_GROUP_vEditIconCategoryChange;
        cat.pDisplayList = ICONCATEGORY_NAMES;
        cat.nDisplayList = ICONCATEGORY_COUNT;
        EDIT_FIELD& icon = aFields[1];
        icon.name = &Wpm_Icon;
        icon.highlight = -1;
        icon.type = EDIT_TYPE_ICON_ARRAY;
        icon.value_string = &acValue[1];
        icon.left_part_percent = 60;
        icon.pDisplayList = kAll;
        icon.nDisplayList = ICONCATEGORY_DEFAULT_COUNT;
        EDIT_FIELD& save = aFields[2];
        save.name = &Save;
        save.highlight = -1;
        save.type = EDIT_TYPE_SAVE;
        // For u8Place 5 the record starts with kAll[5], which is 5; a place of 90 lies past the
        // list and starts it with kAll[0].
        record.u8WaypointIconUsed = kAll[u8Place < ICONCATEGORY_DEFAULT_COUNT ? u8Place : 0];
        window.parent.strTitle = &New_Waypoint_Icon;
        window.parent.nWidth = 410;
        window.parent.nHeight = 202;
        window.parent.ptAnchor = T_NAV_GROUP_ptEditWindowAnchor(410, 202);
        window.parent.pDestoryFunc = pfnDestroy;
        window.parent.pData = &record;
        window.pEditFields = aFields;
        window.pUpdateDataFunc = T_NAV_GROUP_vUpdateEditWaypointIcon;
        window.pSaveFunc = pfnSave;
        window.pCancelFunc = pfnCancel;
        window.pData = &record;
        window.u32Index = kNoIndex;
    }
};

// The mark and the multi-selection each have their own window, and each Build resets only its own.
IconWindow s_markWindow;
IconWindow s_multiWindow;
// Reset to {0,0} before each position fetch and again after the mark is stored; the mark's save
// reads it.
POINT posSavedBeforeMark = {0, 0};
U8 s_u8WaypointIconUsed = 0;

// "Set Icon": one icon-number field and Set.
struct SetIconWindow {
    // The icon field's value byte, which is also the pData that SaveSetIcon receives as the icon
    // number.
    char acValue[1];
    // Two fields plus a zeroed terminator.
    EDIT_FIELD aFields[3];
    U8 u8Icon;
    POPUP_EDIT_WINDOW window;
} s_setIcon;

BOOLEAN SaveMark(void* pData, U16)
{
    T_NAV_GROUP_vSaveWaypointIcon(static_cast<WAYPOINT_ICON*>(pData));
    return TRUE;
}

// Undoes what OpenMarkWindow set up: the mark flag, the stand-alone dialog and its menu.
void DestroyMark(POPUP_WINDOW*)
{
    T_NAV_GROUP_pEditState()->bMarkFlag = FALSE;
    T_NAV_GROUP_vExitDialog();
    T_MENU_vUpdateActivateMenu(NO_MENU);
}

BOOLEAN SaveMulti(void* pData, U16)
{
    T_NAV_GROUP_vSaveWaypointIconForMultiSelect(static_cast<WAYPOINT_ICON*>(pData));
    return TRUE;
}
void CancelMulti(U16) { T_NAV_GROUP_vCancelWaypointIconForMultiSelect(); }
// Done callback of the selection started by vSelectMultipleAndSetWaypointIcon.
void SetIconDone(void) { T_NAV_GROUP_vSetWaypointIconForSelectedItems(); }

BOOLEAN SaveSetIcon(void* pData, U16)
{
    T_NAV_GROUP_vDoSetIconOfSelectedItems(static_cast<U8*>(pData));
    return TRUE;
}

// The waypoint with a new icon, unless it is not a stored waypoint or it is
// the man-overboard waypoint. FALSE when the store refused the change.
bool RewriteWaypointIcon(U16 id, U8 u8Icon)
{
    // Groups, routes and other items count as success, so they never make the multi-select click
    // bad.
    if (T_NAV_GROUP_eItemKind(id) != ITEM_WAYPOINT)
        return true;
    const WAYPOINT* w = T_NAV_pGetWaypoint(id);
    if (w == nullptr || w->u8Icon == MOB_ICON ||
        (w->u8Status != WPT_STATUS_STORED && w->u8Status != WPT_STATUS_TEMPORARY && w->u8Status != WPT_STATUS_MOB))
        return true;
    // w points into the store; the icon is changed on a copy, which T_NAV_vSaveWaypoint writes
    // back.
    WAYPOINT copy = *w;
    copy.u8Icon = u8Icon;
    return T_NAV_vSaveWaypoint(id, &copy, FALSE, FALSE) != FALSE;
}

// Browsing again in the current directory, with no selection.
void BackToBrowsing()
{
    // Leaves selection mode, clears the selection and puts the highlight on the first row, then
    // enters the current group again so its list is rebuilt.
    T_NAV_GROUP_PAGE& p = P();
    T_NAV_GROUP_vSwitchToBrowseMode();
    p.u16SelectedCount = 0;
    p.u16HighlightIndex = 0;
    p.eInputState = STATE_ITEM_LIST;
    T_NAV_GROUP_bEnterDirectory(p.u16CurrentGroupID, NAV_ID_NONE);
}

// Holds the navigation lock from the position fetch until the window is set on the page; bVessel
// goes to the position fetch, and only the vessel entry point passes TRUE.
void OpenMarkWindow(BOOLEAN bVessel)
{
    NavLock lock;
    posSavedBeforeMark = POINT{0, 0};
    // A failure has been refused with its note already.
    if (!T_NAV_vGetPosBeforeMark(&posSavedBeforeMark, bVessel))
        return;
    T_MENU_vUpdateActivateMenu(MAIN_GRP_MENU);
    T_NAV_GROUP_vRegisterDialog();
    P().eInputState = STATE_ITEM_LIST;
    P().eMode = MODE_WAYPOINTSETTINGS;
    Click(true);
    // The window opens at the default icon's place in the full list; for example, default icon 12
    // opens at place 12.
    const U8 icon = T_NAV_GROUP_u8DefaultWaypointIcon();
    s_u8WaypointIconUsed = icon;
    s_markWindow.Build(T_NAV_GROUP_u8IconPlace(icon), SaveMark, nullptr, DestroyMark);
    T_NAV_GROUP_vOpenEditWindow(&s_markWindow.window);
    // Set only once the window is open; DestroyMark clears it.
    T_NAV_GROUP_pEditState()->bMarkFlag = TRUE;
    P().pPopupWindow = &s_markWindow.window.parent;
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
    log_me("waypoint icon: window for a mark at %d %d", (int)posSavedBeforeMark.x, (int)posSavedBeforeMark.y);
}

} // namespace

// Same contents as kAll, exported for the settings window's icon field.
const U8 ICONCATEGORY_DEFAULT_ARRAY[ICONCATEGORY_DEFAULT_COUNT] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
    21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41,
    42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62,
    63, 64, 65, 66, 67, 68, 69, 70, 0,  72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82};
const U8 ICONCATEGORY_MOB_ARRAY[1] = {MOB_ICON};
const ARRAY_OF_STRING_PTRS* const ICONCATEGORY_NAMES[ICONCATEGORY_COUNT] = {
    &Wpm_Cat_All,      &Wpm_Cat_Environment, &Wpm_Cat_Fish,     &Wpm_Cat_Recreation, &Wpm_Cat_Navigation,
    &Wpm_Cat_Supplies, &Alterts,             &Wpm_Cat_Geometry, &Wpm_Cat_Ice_Fishing};

// pnCount may be null when only the list is wanted.
const U8* T_NAV_GROUP_pIconCategoryList(U32 u32Category, U16* pnCount)
{
    const List l = CategoryList(u32Category);
    if (pnCount != nullptr)
        *pnCount = l.n;
    return l.p;
}

// Linear search; the first match wins, so icon 0 gives place 0, and an icon not in the list, such
// as 71 or anything above 82, also gives 0.
U8 T_NAV_GROUP_u8IconPlace(U32 u32Icon)
{
    for (U32 i = 0; i < ICONCATEGORY_DEFAULT_COUNT; i++)
        if (kAll[i] == u32Icon)
            return (U8)i;
    return 0;
}

U8 T_NAV_GROUP_u8DefaultWaypointIcon(void)
{
    U32 icon = 0;
    BOOLEAN valid = FALSE;
    // A failed fetch, an invalid value, or a number at or past NAV_ICON_COUNT all write 0 to SWDI
    // and return 0.
    if (H_DATABASE_bFetchU32(FCID_SWDI, &icon, &valid, nullptr) && valid && icon < NAV_ICON_COUNT)
        return (U8)icon;
    H_DATABASE_bUpdateValueU32(FCID_SWDI, 0, P_NORMAL);
    return 0;
}

// Walks adjacent field pairs until either has a null name, so a window needs at least two fields
// and a zeroed terminator. Only the first category-then-icon pair changes, and an unknown category
// leaves it untouched.
void T_NAV_GROUP_vEditIconCategoryChange(POPUP_EDIT_WINDOW* pWindow)
{
    if (pWindow == nullptr || pWindow->pEditFields == nullptr)
        return;
    EDIT_FIELD* f = pWindow->pEditFields;
    for (; f[0].name != nullptr && f[1].name != nullptr; f++) {
        if (f[0].type != EDIT_TYPE_STRING_LIST || f[1].type != EDIT_TYPE_ICON_ARRAY)
            continue;
        const List l = CategoryList((U8)f[0].value_string[0]);
        if (l.p == nullptr)
            return;
        f[1].pDisplayList = l.p;
        f[1].nDisplayList = l.n;
        // The place restarts at the new list's first entry. For example, place 40 chosen under the
        // full list would lie past Fish's 9 entries once Fish is picked.
        f[1].value_string[0] = 0;
        return;
    }
}

void T_NAV_GROUP_vRegisterDialog(void)
{
    // Takes the keys of kKeysAll for M_NAV as a dialog box, then the cursor keys again with their
    // own flags, and a layer drawn by vWaypointSettingsRender.
    U_KEYBOARD_bRegisterKeys(M_NAV, kKeysAll, KEY_DOWN, FALSE, FALSE, NOT_CURSOR_KEY, REGISTER_DIALOG_BOX);
    U_KEYBOARD_bRegisterKeys(M_NAV, KEY_CURSOR, KEY_DOWN, TRUE, TRUE, CURSOR_4, REGISTER_DIALOG_BOX);
    U_VIEW_bRegisterLayer(T_NAV_GROUP_vWaypointSettingsRender, NAV_GROUP_MAIN_LAYER, (LAYER_ID)-1, 0, 0, TRUE,
                          nullptr, nullptr, nullptr);
}

void T_NAV_GROUP_vSelectWaypointIconForMark(void) { OpenMarkWindow(FALSE); }
void T_NAV_GROUP_vSelectWaypointIconForVesselMark(void) { OpenMarkWindow(TRUE); }

BOOLEAN T_NAV_GROUP_vUpdateEditWaypointIcon(POPUP_EDIT_WINDOW* pWindow)
{
    if (pWindow == nullptr || pWindow->pEditFields == nullptr || pWindow->pData == nullptr)
        return TRUE;
    // Only the first icon-array field is read, and the record is left as it was when there is
    // none. For example, under Fish with place 3 the record takes kFish.a[3].
    for (const EDIT_FIELD* f = pWindow->pEditFields; f->name != nullptr; f++) {
        if (f->type != EDIT_TYPE_ICON_ARRAY)
            continue;
        const U8 at = (U8)f->value_string[0];
        const U8* list = static_cast<const U8*>(f->pDisplayList);
        // A value past the list (it cannot be chosen) keeps the first icon.
        const U8 icon = list != nullptr && at < f->nDisplayList ? list[at] : (list != nullptr ? list[0] : 0);
        static_cast<WAYPOINT_ICON*>(pWindow->pData)->u8WaypointIconUsed = icon;
        break;
    }
    return TRUE;
}

void T_NAV_GROUP_vSaveWaypointIcon(WAYPOINT_ICON* pIcon)
{
    if (pIcon == nullptr)
        return;
    NavLock lock;
    s_u8WaypointIconUsed = pIcon->u8WaypointIconUsed;
    log_me("waypoint icon: mark with icon %u", (unsigned)pIcon->u8WaypointIconUsed);
    // The update switch is on only around the mark call and is turned off right after it.
    T_NAV_TWR_vTemporarilyEnableCLWCUpdateForAllModels(TRUE);
    // The mark call gets a local copy of the saved point; the module copy is then cleared for the
    // next mark.
    POINT at = posSavedBeforeMark;
    T_NAV_vHandleNamedMarkWithoutUpdatingPos(nullptr, pIcon->u8WaypointIconUsed, &at, nullptr);
    T_NAV_TWR_vTemporarilyEnableCLWCUpdateForAllModels(FALSE);
    posSavedBeforeMark = POINT{0, 0};
    Click(true);
}

void T_NAV_GROUP_vSelectMultipleAndSetWaypointIcon(U32)
{
    // Only starts the selection; the icon window opens later, from SetIconDone.
    T_NAV_GROUP_SELECT_vStart(GROUP_MULTI_SELECT_SETWAYPOINTICON, &Select_Icon, &Wpm_Set_Waypoint_Icon, SetIconDone,
                              FALSE);
    Click(true);
}

void T_NAV_GROUP_vSetWaypointIconForSelectedItems(void)
{
    NavLock lock;
    // Place 0 and no destroy function: the window starts on the first icon of the full list, and
    // closing it runs nothing of this module.
    s_multiWindow.Build(0, SaveMulti, CancelMulti, nullptr);
    T_NAV_GROUP_vOpenEditWindow(&s_multiWindow.window);
    P().pPopupWindow = &s_multiWindow.window.parent;
}

void T_NAV_GROUP_vSaveWaypointIconForMultiSelect(WAYPOINT_ICON* pIcon)
{
    if (pIcon == nullptr)
        return;
    NavLock lock;
    T_NAV_GROUP_PAGE& p = P();
    // The count is capped at GROUP_MGR_LIST_SIZE, the bound this loop reads the selected ids up
    // to.
    const U16 n = p.u16SelectedCount < GROUP_MGR_LIST_SIZE ? p.u16SelectedCount : GROUP_MGR_LIST_SIZE;
    bool all = true;
    for (U16 i = 0; i < n; i++)
        all = RewriteWaypointIcon(p.au16SelectedIDs[i], pIcon->u8WaypointIconUsed) && all;
    BackToBrowsing();
    // One click for the whole batch: bad when any store write was refused.
    Click(all);
}

// Re-arms the selection's done function and mode, so the selection stays as it was and choosing
// done again reopens the icon window.
void T_NAV_GROUP_vCancelWaypointIconForMultiSelect(void)
{
    NavLock lock;
    P().pfnMultiSelectDone = SetIconDone;
    P().eMultiSelectMode = GROUP_MULTI_SELECT_SETWAYPOINTICON;
}

// Rebuilds the static window from zero each time, with aFields[2] left as terminator. With no
// update hook, the value byte itself is the record that SaveSetIcon passes on.
void T_NAV_GROUP_vSetIconOfSelectedItems(U32)
{
    NavLock lock;
    SetIconWindow& w = s_setIcon;
    memset(&w, 0, sizeof w);
    w.acValue[0] = 0;
    EDIT_FIELD& icon = w.aFields[0];
    icon.name = &Wpm_Icon;
    icon.highlight = 0;
    icon.type = EDIT_TYPE_ICON;
    icon.value_string = &w.acValue[0];
    EDIT_FIELD& set = w.aFields[1];
    set.name = &Wpm_Set;
    set.highlight = -1;
    set.type = EDIT_TYPE_SAVE;
    w.window.parent.strTitle = &Wpm_Set_Icon;
    w.window.parent.nWidth = 410;
    w.window.parent.nHeight = 148;
    w.window.parent.ptAnchor = T_NAV_GROUP_ptEditWindowAnchor(410, 148);
    w.window.parent.pData = &w.acValue[0];
    w.window.pEditFields = w.aFields;
    w.window.pSaveFunc = SaveSetIcon;
    w.window.pData = &w.acValue[0];
    w.window.u32Index = kNoIndex;
    T_NAV_GROUP_vOpenEditWindow(&w.window);
    P().pPopupWindow = &w.window.parent;
}

void T_NAV_GROUP_vDoSetIconOfSelectedItems(U8* pu8Icon)
{
    if (pu8Icon == nullptr)
        return;
    const U8 icon = *pu8Icon;
    // The busy notice waits for the view task, which needs the store's lock
    // to draw: it is let go meanwhile, however deep the caller holds it.
    U32 held = 0;
    // Example: a caller holding the lock twice gets the nested code first (held 1), then 0 (held
    // 2), and both are taken back below. Any other error stops the loop, with held counting only
    // the releases that succeeded.
    for (;;) {
        const ERC e = L_MUTEX_Unlock(RES_NAV_DATA);
        if (e != 0 && e != -lsMUTEX_NESTED)
            break;
        held++;
        if (e == 0)
            break;
    }
    T_NAV_vStartBusy();
    for (U32 i = 0; i < held; i++)
        L_MUTEX_LockWait(RES_NAV_DATA);
    {
        NavLock lock;
        T_NAV_GROUP_PAGE& p = P();
        const U16 n = p.u16SelectedCount < GROUP_MGR_LIST_SIZE ? p.u16SelectedCount : GROUP_MGR_LIST_SIZE;
        // An icon at or past NAV_ICON_COUNT skips every item, but the page still returns to
        // browsing.
        for (U16 i = 0; icon < NAV_ICON_COUNT && i < n; i++) {
            const U16 id = p.au16SelectedIDs[i];
            // Entries without a parent are passed over.
            if (p.au16SelectedIDParents[i] == NAV_ID_NONE)
                continue;
            if (T_NAV_GROUP_eItemKind(id) == ITEM_WAYPOINT) {
                // The result is not checked, so a refused waypoint is passed over without a bad
                // click.
                RewriteWaypointIcon(id, icon);
            } else if (T_NAV_GROUP_eItemKind(id) == ITEM_GROUP) {
                const GROUP_SLOT* g = T_NAV_pGetGroupSlot(id);
                // Only a live group header is changed, through a copy written back with
                // bModifyGroup.
                if (g == nullptr || g->header.u8Status != WPT_STATUS_GROUP_HEADER)
                    continue;
                GROUP_HEADER h = g->header;
                h.u8Icon = icon;
                T_NAV_GROUP_DATA_bModifyGroup(id, &h);
            }
        }
    }
    // The busy notice stops after the inner lock scope ends; the new lock below covers only the
    // return to browsing.
    T_NAV_vStopBusy();
    NavLock lock;
    BackToBrowsing();
}
