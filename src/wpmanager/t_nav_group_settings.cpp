/*
 * Opens and saves the "Waypoint Settings" dialog and runs the waypoint item actions that leave the
 * manager. The dialog is one static window rebuilt from SWDI and STOS at each opening. Its
 * category field shares the icon module's hook, its update hook copies the chosen icon and mark
 * choice into the record, and its save writes both to the module statics and the database. One
 * render function draws any timed note and then whichever popup the page holds on the stand-alone
 * dialog layer. The item actions act only when the highlighted row is a waypoint.
 */
#include "wpmanager/t_nav_group_settings.h"

#include <string.h>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_layer_ids.h"
#include "kernel/l_log.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "navigation/t_nav.h"
#include "navigation/t_nav_cursor.h"
#include "navigation/t_nav_route.h"
#include "navigation/t_nav_target.h"
#include "platform/p_ids.h"
#include "ui/t_menu.h"
#include "wpmanager/t_nav_group.h"
#include "wpmanager/t_nav_group_internal.h"
#include "wpmanager/t_nav_group_seticon.h"

namespace {

using NavLock = L_MUTEX_Scope<RES_NAV_DATA>;

T_NAV_GROUP_PAGE& P() { return *T_NAV_GROUP_pPage(); }

// The highlighted row's waypoint, or NAV_ID_NONE.
U16 HighlightedWaypoint()
{
    const U16 id = T_NAV_GROUP_u16HighlightedItem();
    return T_NAV_GROUP_eItemKind(id) == ITEM_WAYPOINT ? id : NAV_ID_NONE;
}

// Runs the navigation action on the highlighted waypoint and leaves the
// manager; TRUE when there was a waypoint.
bool LeaveWith(void (*pfnAction)(U32))
{
    // The lock covers both the action and the exit; a page already in STATE_SLEEP is not exited.
    NavLock lock;
    const U16 id = HighlightedWaypoint();
    if (id == NAV_ID_NONE)
        return false;
    pfnAction(id);
    if (P().eInputState != STATE_SLEEP)
        T_NAV_GROUP_vExitMainWindow();
    return true;
}

constexpr U16 kNoIndex = 0xFFFF;

// Copies of SWDI and STOS, refreshed when the dialog opens and when it saves.
U8 s_u8DefaultWaypointIcon = 0;
BOOLEAN s_bTurnOnSelectionForMark = FALSE;

// Places 0 and 1 of the mark field; value 1 (Select) is saved as STOS 1 and value 0 as STOS 0.
const ARRAY_OF_STRING_PTRS* const kMarkChoices[2] = {&Wpm_Default, &Wpm_Select};

struct SettingsWindow {
    // [0] category, [1] icon place in the current list, [2] mark choice; the fields write the
    // user's choices into these bytes.
    char acValue[3];
    // Four fields are filled; aFields[4] stays zeroed and ends the field walks.
    EDIT_FIELD aFields[5];
    WAYPOINT_SETTINGS record;
    POPUP_EDIT_WINDOW window;
} s_settings;

BOOLEAN SaveSettings(void* pData, U16)
{
    T_NAV_GROUP_vSaveWaypointSettings(static_cast<WAYPOINT_SETTINGS*>(pData));
    return TRUE;
}
void DestroySettings(POPUP_WINDOW*)
{
    T_NAV_GROUP_vExitDialog();
    T_MENU_vUpdateActivateMenu(NO_MENU);
}

} // namespace

// Each action does nothing when the highlighted row is not a waypoint.
void T_NAV_GROUP_vWaypointGoTo(U32) { LeaveWith(T_NAV_vGoToWaypoint); }
void T_NAV_GROUP_vWaypointTarget(U32) { LeaveWith(T_NAV_vTargetWaypoint); }
void T_NAV_GROUP_vWaypointGrid(U32) { LeaveWith(T_NAV_vGridWaypoint); }

void T_NAV_GROUP_vWaypointCursorTo(U32)
{
    // The chart view changes only after a waypoint was found and the manager left.
    if (!LeaveWith(T_NAV_vCursorToWaypoint))
        return;
    S32 view = 0;
    // CVEW is set to CHART_VIEW_PRIORITY only when a fetch of it succeeds.
    if (H_DATABASE_bFetchS32(FCID_CVEW, &view, nullptr, nullptr))
        H_DATABASE_bUpdateValueS32(FCID_CVEW, CHART_VIEW_PRIORITY, P_NORMAL);
}

void T_NAV_GROUP_vWaypointSettings_Setup(void)
{
    // The dialog takes every key: the menu it was chosen from goes, and the
    // view draws the screen's layers as for any open menu until it closes.
    T_MENU_vUpdateActivateMenu(MAIN_GRP_MENU);
    NavLock lock;
    T_NAV_GROUP_vRegisterDialog();
    P().eInputState = STATE_ITEM_LIST;
    P().eMode = MODE_WAYPOINTSETTINGS;
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
    T_NAV_GROUP_vEditWaypointSettingsDiag();
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
    log_me("waypoint settings: open with icon %u", (unsigned)s_u8DefaultWaypointIcon);
}

// Rereads SWDI, repaired if unreadable by u8DefaultWaypointIcon, and STOS before building, so the
// dialog shows the stored values. Any nonzero STOS reads as TRUE, and a failed read writes FALSE
// back.
void T_NAV_GROUP_vEditWaypointSettingsDiag(void)
{
    NavLock lock;
    s_u8DefaultWaypointIcon = T_NAV_GROUP_u8DefaultWaypointIcon();
    U32 stos = 0;
    if (H_DATABASE_bFetchU32(FCID_STOS, &stos, nullptr, nullptr)) {
        s_bTurnOnSelectionForMark = stos != 0 ? TRUE : FALSE;
    } else {
        s_bTurnOnSelectionForMark = FALSE;
        H_DATABASE_bUpdateValueU32(FCID_STOS, FALSE, P_NORMAL);
    }
    SettingsWindow& w = s_settings;
    memset(&w, 0, sizeof w);
    w.acValue[0] = 0;
    // For example, default icon 12 opens at place 12, with the category field on its first name
    // and the full list in the icon field.
    w.acValue[1] = (char)T_NAV_GROUP_u8IconPlace(s_u8DefaultWaypointIcon);
    w.acValue[2] = (char)s_bTurnOnSelectionForMark;
    EDIT_FIELD& cat = w.aFields[0];
    cat.name = &Icon_Category;
    cat.highlight = 0;
    cat.type = EDIT_TYPE_STRING_LIST;
    cat.value_string = &w.acValue[0];
    cat.pHookDataFunc = T_NAV_GROUP_vEditIconCategoryChange;
    cat.pDisplayList = ICONCATEGORY_NAMES;
    cat.nDisplayList = ICONCATEGORY_COUNT;
    EDIT_FIELD& icon = w.aFields[1];
    icon.name = &Default_waypoint_icon;
    icon.highlight = -1;
    icon.type = EDIT_TYPE_ICON_ARRAY;
    icon.value_string = &w.acValue[1];
    icon.left_part_percent = 60; // the long label clear of the icon
    icon.pDisplayList = ICONCATEGORY_DEFAULT_ARRAY;
    icon.nDisplayList = ICONCATEGORY_DEFAULT_COUNT;
    EDIT_FIELD& mark = w.aFields[2];
    mark.name = &New_Waypoint_Icon;
    mark.highlight = -1;
    mark.type = EDIT_TYPE_STRING_LIST;
    mark.value_string = &w.acValue[2];
    mark.pDisplayList = kMarkChoices;
    mark.nDisplayList = 2;
    EDIT_FIELD& save = w.aFields[3];
    save.name = &Save;
    save.highlight = -1;
    save.type = EDIT_TYPE_SAVE;
    // The record starts at the current values, so saving without any change writes them back as
    // they were.
    w.record.u8DefaultWaypointIcon = s_u8DefaultWaypointIcon;
    w.record.s_bTurnOnSelection = s_bTurnOnSelectionForMark;
    w.window.parent.strTitle = &Waypoint_Settings;
    w.window.parent.nWidth = 410;
    w.window.parent.nHeight = 256;
    w.window.parent.ptAnchor = T_NAV_GROUP_ptEditWindowAnchor(410, 256);
    // The edit window's own keys (the pass-through below does the same): the
    // edit window draws and serves only windows that carry them.
    w.window.parent.pDestoryFunc = DestroySettings;
    w.window.parent.pData = &w.record;
    w.window.pEditFields = w.aFields;
    w.window.pUpdateDataFunc = T_NAV_GROUP_vUpdateEditWaypointSettings;
    w.window.pSaveFunc = SaveSettings;
    w.window.pData = &w.record;
    w.window.u32Index = kNoIndex;
    w.window.bOutside = TRUE;
    T_NAV_GROUP_vOpenEditWindow(&w.window);
    P().pPopupWindow = &w.window.parent;
}

// Forwards to the general edit window handler and returns TRUE whatever that handler reports.
BOOLEAN T_NAV_GROUP_bEditWaypointSettingsWindowHandleKeys(POPUP_WINDOW* pPopup, const MSG_KEY_CHANGE* pKey)
{
    T_NAV_GROUP_bEditWindowHandleKeys(pPopup, pKey);
    return TRUE;
}

BOOLEAN T_NAV_GROUP_vUpdateEditWaypointSettings(POPUP_EDIT_WINDOW* pWindow)
{
    if (pWindow == nullptr || pWindow->pEditFields == nullptr || pWindow->pData == nullptr)
        return TRUE;
    auto* rec = static_cast<WAYPOINT_SETTINGS*>(pWindow->pData);
    // Fields are read by position: [1] must stay the icon field and [2] the mark field, or the
    // record takes the wrong bytes.
    const EDIT_FIELD& icon = pWindow->pEditFields[1];
    const U8* list = static_cast<const U8*>(icon.pDisplayList);
    const U8 at = (U8)icon.value_string[0];
    if (list != nullptr && icon.nDisplayList > 0)
        rec->u8DefaultWaypointIcon = list[at < icon.nDisplayList ? at : 0];
    rec->s_bTurnOnSelection = pWindow->pEditFields[2].value_string[0] != 0 ? TRUE : FALSE;
    return TRUE;
}

void T_NAV_GROUP_vSaveWaypointSettings(WAYPOINT_SETTINGS* pSettings)
{
    if (pSettings == nullptr)
        return;
    {
        // Only the statics are written under the lock; the database writes after it run without
        // it.
        NavLock lock;
        s_u8DefaultWaypointIcon = pSettings->u8DefaultWaypointIcon;
        s_bTurnOnSelectionForMark = pSettings->s_bTurnOnSelection;
    }
    H_DATABASE_bUpdateValueU32(FCID_SWDI, pSettings->u8DefaultWaypointIcon, P_NORMAL);
    // The BOOLEAN is stored as exactly 1 or 0.
    H_DATABASE_bUpdateValueU32(FCID_STOS, pSettings->s_bTurnOnSelection ? 1u : 0u, P_NORMAL);
    T_NAV_vActivateUpdateHideStatus();
    log_me("waypoint settings: saved icon %u, choose %u", (unsigned)pSettings->u8DefaultWaypointIcon,
           (unsigned)pSettings->s_bTurnOnSelection);
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
}

void T_NAV_GROUP_vWaypointSettingsRender(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER)
{
    if (pBitmap == nullptr)
        return;
    NavLock lock;
    POPUP_ALARMWINDOW note;
    // The alarm window is drawn from a copy, and only when active with a draw function; the popup
    // is drawn after it.
    if (T_NAV_GROUP_bCopyAlarmWindow(&note) && note.parent.bActive && note.parent.pDrawFunc != nullptr)
        note.parent.pDrawFunc(&note.parent, pBitmap);
    POPUP_WINDOW* pop = P().pPopupWindow;
    // pPopupWindow is whichever popup a dialog of the module last set on the page.
    if (pop != nullptr && pop->bActive && pop->pDrawFunc != nullptr)
        pop->pDrawFunc(pop, pBitmap);
}
