#include "navigation/t_nav_mark.h"

#include <string.h>

#include <atomic>

#include "card/t_capture.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_wstring.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_twr.h"
#include "navigation/t_nav.h"
#include "navigation/t_nav_alarm.h"
#include "navigation/t_nav_cursor.h"
#include "navigation/t_nav_views.h"
#include "platform/p_ids.h"
#include "ui/t_menu.h"
#include "ui/u_menu.h"

namespace {

using NavLock = L_MUTEX_Scope<RES_NAV_DATA>;

constexpr S32 kCurrentPane = -3;
constexpr U8 kDefaultIcon = 0; // WAYPOINT1_ICON
constexpr float kMaxDepthM = 655.35f;

// The floating menu "Mark" is open; read and cleared from several tasks.
std::atomic<BOOLEAN> s_bMarkMenu{FALSE};

struct MarkPlace {
    POINT pt;
    U16 u16Depth; // centimetres
    bool bAtCursor;
};

enum class NameForm { Current, Narrow };

void click(bool good) { L_SEMA_Signal(good ? SEMA_KEYCLICK_GOOD : SEMA_KEYCLICK_BAD); }

bool cursorActive()
{
    BOOLEAN on = FALSE;
    return H_DATABASE_bFetchBoolean(FCID_ICAC, &on, NULL, NULL) && on;
}

bool cursorPosition(POINT* pt)
{
    S32 x = 0, y = 0;
    if (!H_DATABASE_bFetchS32(FCID_ICLN, &x, NULL, NULL) || !H_DATABASE_bFetchS32(FCID_ICLT, &y, NULL, NULL))
        return false;
    *pt = POINT{x, y};
    return true;
}

bool boatPosition(POINT* pt)
{
    S32 x = 0, y = 0;
    BOOLEAN vx = FALSE, vy = FALSE;
    if (!H_DATABASE_bFetchS32(FCID_ILON, &x, &vx, NULL) || !vx || !H_DATABASE_bFetchS32(FCID_ILAT, &y, &vy, NULL) ||
        !vy)
        return false;
    *pt = POINT{x, y};
    return true;
}

// "IDEP" in centimetres; a negative or unreadable depth is 0, not a wrap.
U16 boatDepthCm()
{
    float m = 0.0f;
    BOOLEAN valid = FALSE;
    if (!H_DATABASE_bFetchFloat(FCID_IDEP, &m, &valid, NULL) || !valid || !(m > 0.0f))
        return 0;
    if (m >= kMaxDepthM)
        return 0xFFFF;
    return (U16)(m * 100.0f + 0.5f);
}

// "SWDI"; an icon the table does not have is the first one.
U8 defaultIcon()
{
    U32 icon = kDefaultIcon;
    BOOLEAN valid = FALSE;
    if (!H_DATABASE_bFetchU32(FCID_SWDI, &icon, &valid, NULL) || !valid || icon >= NAV_ICON_COUNT)
        return kDefaultIcon;
    return (U8)icon;
}

bool chooseIconFirst()
{
    U32 stos = 0;
    return H_DATABASE_bFetchU32(FCID_STOS, &stos, NULL, NULL) && stos == 1;
}

void fixNote() { T_NAV_vSetNavUIError(&Nav_GPS_Fix_Required); }

// The note with the stored name of the slot.
void noteWithName(const ARRAY_OF_STRING_PTRS& text, U16 slot)
{
    NavLock lock;
    char name[sizeof(WAYPOINT::sName) + 2] = {};
    T_NAV_vCopyWaypointName(slot, name, sizeof name);
    T_NAV_vSetNavUINote(&text, name, TRUE);
}

// At most 11 characters into the 12-byte field, whole characters and always
// ended: in a two-byte language 5 wide characters and a 16-bit zero.
void copyName(char (&dst)[12], const char* name, NameForm form)
{
    memset(dst, 0, sizeof dst);
    if (name == NULL)
        return;
    const bool wide = U_WSTRING_bIsUnicodeLanguage() != FALSE;
    if (wide && form == NameForm::Current)
        U_WSTRING_vw_strncpy(dst, name, sizeof dst - 2, TRUE);
    else
        strncpy(dst, name, sizeof dst - 1);
    dst[sizeof dst - 1] = 0;
    if (wide)
        dst[sizeof dst - 2] = 0;
}

// Where a mark made now goes: the cursor on a 2D chart pane (depth 0) or the
// boat. FALSE after the refusal.
bool markPlace(MarkPlace* place)
{
    if (cursorActive()) {
        if (!T_NAV_bIsMyChartCursorView(kCurrentPane, kCurrentPane) || !cursorPosition(&place->pt)) {
            click(false);
            return false;
        }
        place->u16Depth = 0;
        place->bAtCursor = true;
        return true;
    }
    if (!boatPosition(&place->pt)) {
        fixNote();
        click(false);
        return false;
    }
    place->u16Depth = boatDepthCm();
    place->bAtCursor = false;
    return true;
}

// Stores the mark at a known place: the existing-waypoint check, the add,
// the default group, the manager's highlight, the note and the cursor.
void markAt(const MarkPlace& place, const char* sName, NameForm form, U8 u8Icon)
{
    const T_NAV_TASK_HOOKS* hooks = T_NAV_pGetTaskHooks();
    U16 slot;
    {
        // Held from the check to the link so that two tasks marking one spot
        // make one waypoint.
        NavLock lock;
        const U16 existing = T_NAV_nFindWaypointAtPosition(place.pt, FALSE);
        if (existing != NAV_ID_NONE) {
            noteWithName(Mark_Waypoint_Already_Exists, existing);
            click(true);
            return;
        }
        const U16 group = T_NAV_GROUP_DATA_nGetDefaultGroup();
        WAYPOINT w;
        memset(&w, 0, sizeof w);
        w.u8Status = WPT_STATUS_STORED;
        w.bWpNotShared = T_NAV_bIsNotSharedLinkEX(NULL, group) ? 1 : 0;
        w.u8Icon = u8Icon;
        w.u16Depth = place.u16Depth;
        w.pt = place.pt;
        copyName(w.sName, sName, form);
        NAV_ADD_RESULT added = NAV_ADD_INVALID;
        slot = T_NAV_u16WaypointAddResult(&w, FALSE, &added);
        if (slot >= NAV_MAX_WAYPOINTS) {
            // A file that could not be written has the store's own note.
            if (added == NAV_ADD_FULL)
                T_NAV_vSetNavUIError(&Nav_Out_Of_Waypoint_Memory);
            click(false);
            return;
        }
        // A waypoint no group names would be swept away by the next start:
        // taken back, the store's note says why.
        if (!T_NAV_GROUP_DATA_bAddLink(group, slot)) {
            T_NAV_TWR_vTakeBackWaypointAdd(slot);
            click(false);
            return;
        }
        if (hooks->pfnGroupSetWaypointVisible != NULL)
            hooks->pfnGroupSetWaypointVisible(slot);
    }
    if (hooks->pfnGroupSetCurrentHighlight != NULL)
        hooks->pfnGroupSetCurrentHighlight(slot);
    noteWithName(Mark_Waypoint_Created, slot);
    if (place.bAtCursor)
        T_NAV_vUpdateCursorWaypoint(slot);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
    click(true);
}

void markCore(const char* sName, U8 u8Icon, POINT* ptMark, BOOLEAN* bMarkValid)
{
    if (bMarkValid != NULL)
        *bMarkValid = FALSE;
    MarkPlace place = {};
    if (!markPlace(&place))
        return;
    if (ptMark != NULL)
        *ptMark = place.pt;
    if (bMarkValid != NULL)
        *bMarkValid = TRUE;
    markAt(place, sName, NameForm::Current, u8Icon);
}

// The default mark with the store told to record the new slot in "CLWC".
void markWithLastCreated()
{
    T_NAV_TWR_vTemporarilyEnableCLWCUpdateForAllModels(TRUE);
    markCore(NULL, defaultIcon(), NULL, NULL);
    T_NAV_TWR_vTemporarilyEnableCLWCUpdateForAllModels(FALSE);
}

// The icon window of the waypoint manager asks first and marks afterwards.
// The manager sets "STOS" and brings the window, so without it the press
// is refused.
void openIconWindow(void (*pfnOpen)(void))
{
    if (pfnOpen != NULL)
        pfnOpen();
    else
        click(false);
}

} // namespace

void T_NAV_vRemoveMarkMenu(void)
{
    if (s_bMarkMenu.exchange(FALSE)) {
        T_MENU_vRemoveMenus();
        U_MENU_bUnregisterFloatingMenu(&Mark_Menu);
    }
}

void T_NAV_vHandleMarkKey(void)
{
    // The menu and its items go whether or not it was showing.
    if (s_bMarkMenu.exchange(FALSE))
        T_MENU_vRemoveMenus();
    U_MENU_bUnregisterFloatingMenu(&Mark_Menu);
    if (chooseIconFirst()) {
        openIconWindow(T_NAV_pGetTaskHooks()->pfnGroupSelectWaypointIconForMark);
        return;
    }
    markWithLastCreated();
}

void T_NAV_vHandleMark(void) { markWithLastCreated(); }

void T_NAV_vHandleMarkPreCheck(void)
{
    T_NAV_vRemoveMarkMenu();
    if (chooseIconFirst()) {
        openIconWindow(T_NAV_pGetTaskHooks()->pfnGroupSelectWaypointIconForMark);
        return;
    }
    markWithLastCreated();
}

void T_NAV_vHandleMarkAtPosition(void)
{
    T_NAV_vRemoveMarkMenu();
    if (chooseIconFirst()) {
        openIconWindow(T_NAV_pGetTaskHooks()->pfnGroupSelectWaypointIconForVesselMark);
        return;
    }
    MarkPlace place = {};
    if (!boatPosition(&place.pt)) {
        fixNote();
        click(false);
        return;
    }
    place.bAtCursor = cursorActive();
    place.u16Depth = place.bAtCursor ? 0 : boatDepthCm();
    T_NAV_TWR_vTemporarilyEnableCLWCUpdateForAllModels(TRUE);
    markAt(place, NULL, NameForm::Current, defaultIcon());
    T_NAV_TWR_vTemporarilyEnableCLWCUpdateForAllModels(FALSE);
}

void T_NAV_vHandleNamedMark(const char* sWaypointName) { markCore(sWaypointName, kDefaultIcon, NULL, NULL); }

void T_NAV_vHandleNamedMarkWithIcon(const char* sWaypointName, U8 u8Icon, POINT* ptMark, BOOLEAN* bMarkValid)
{
    markCore(sWaypointName, u8Icon, ptMark, bMarkValid);
}

void T_NAV_vHandleNamedMarkWithoutUpdatingPos(const char* sWaypointName, U8 u8Icon, POINT* ptMark,
                                              BOOLEAN* bMarkValid)
{
    if (ptMark == NULL) {
        click(false);
        return;
    }
    MarkPlace place = {};
    place.pt = *ptMark;
    place.bAtCursor = cursorActive();
    place.u16Depth = place.bAtCursor ? 0 : boatDepthCm();
    if (bMarkValid != NULL)
        *bMarkValid = TRUE;
    markAt(place, sWaypointName, NameForm::Narrow, u8Icon);
}

BOOLEAN T_NAV_vGetPosBeforeMark(POINT* ptMark, BOOLEAN bVesselPosition)
{
    if (ptMark == NULL)
        return FALSE;
    if (bVesselPosition || !cursorActive()) {
        if (!boatPosition(ptMark)) {
            fixNote();
            click(false);
            return FALSE;
        }
        return TRUE;
    }
    if (!T_NAV_bIsMyChartCursorView(kCurrentPane, kCurrentPane) || !cursorPosition(ptMark)) {
        click(false);
        return FALSE;
    }
    return TRUE;
}

void T_NAV_MARK_vInstallCaptureHooks(void)
{
    // The note entry is the program's to add: it is the alarm module's.
    static const T_CAPTURE_MARK_HOOKS kHooks = {T_NAV_vHandleMarkKey, T_NAV_vHandleMark,
                                                T_NAV_vHandleNamedMarkWithIcon, nullptr};
    T_CAPTURE_vSetMarkHooks(&kHooks);
}
