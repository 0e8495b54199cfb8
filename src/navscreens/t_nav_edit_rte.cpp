// The route list (a stored route and its direction handed to the caller),
// the route edit screen (name and waypoint sequence in two columns with the
// Up/Down/Delete menu) and the route information screen (every leg's
// bearing and distance).
#include <stdio.h>
#include <string.h>

#include <initializer_list>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_wstring.h"
#include "geo/nv_calc.h"
#include "geo/u_convert.h"
#include "graphics/g_box.h"
#include "graphics/g_line.h"
#include "kernel/l_mutex.h"
#include "navdata/t_nav_twr.h"
#include "navigation/t_info_format.h"
#include "navigation/t_nav_alarm.h"
#include "navigation/t_nav_confirm.h"
#include "navscreens/t_nav_edit_internal.h"
#include "platform/p_ids.h"
#include "ui/u_menu_draw.h"

using namespace tnavedit;

namespace tnavedit {
// Shared state of the route list, the route edit screen and the route information screen. Each
// setup refills its record before opening.
RteSel s_RteSel;
RteEdit s_RteEdit;
RteInfo s_RteInfo;

// Sized to the widest row: Delete is the widest in English, Up or Down in
// some other languages.
U32 RouteMenuWidth(U32 nLang)
{
    // Widest of the three menu labels in bold 14-point, plus 24 pixels of padding.
    U32 widest = 0;
    for (const ARRAY_OF_STRING_PTRS* t : {&Up, &Down, &Delete}) {
        const U32 w = Width(Font14(true), Text(t, nLang));
        widest = w > widest ? w : widest;
    }
    return widest + 24;
}
} // namespace tnavedit

namespace {

using EditLock = L_MUTEX_Scope<RES_NAV_EDIT>;
using NavLock = L_MUTEX_Scope<RES_NAV_DATA>;

// Rows per page in all three route screens. The route name is edited in four cells.
constexpr S32 kRteRows = 8;
constexpr U32 kRouteNameCells = 4;

// A stored count above NAV_MAX_ROUTE_POINTS is treated as the maximum, so waypoint indexes stay
// inside the array.
U32 RouteCount(const ROUTE& r) { return r.nCount > NAV_MAX_ROUTE_POINTS ? NAV_MAX_ROUTE_POINTS : (U32)r.nCount; }

bool WaypointThere(U16 slot)
{
    if (slot >= NAV_MAX_WAYPOINTS)
        return false;
    const WAYPOINT* w = T_NAV_pGetWaypoint(slot);
    // A slot counts as a waypoint only if its record exists, is not free, and has a status below
    // the group-header value.
    return w != nullptr && w->u8Status != WPT_STATUS_FREE && w->u8Status < WPT_STATUS_GROUP_HEADER;
}

void DrawWaypointName(BITMAP* b, S32 x, S32 y, U16 slot)
{
    // Slots outside the waypoint table draw nothing.
    if (slot >= NAV_MAX_WAYPOINTS)
        return;
    char name[sizeof(WAYPOINT::sName)] = {};
    T_NAV_vCopyWaypointName(slot, name, sizeof name);
    DrawStoredName(b, x, y, name, sizeof name);
}

void WaypointCount(BITMAP* b, S32 x, S32 y, U32 n, U32 nLang)
{
    char line[96] = {}, num[16];
    // The number and a space, widened, then the localized word, e.g. "5 Waypoints".
    snprintf(num, sizeof num, "%u ", (unsigned)n);
    U_WSTRING_vAscii2Unicode(line, num, sizeof line - 2, FALSE);
    U_WSTRING_vw_strncat(line, Text(&Waypoints, nLang), sizeof line - 2, FALSE);
    Put(b, Colour(131), x, y, Font17(false), line);
}

// A distance (metres) in a unit and a bearing, right-aligned at 595 and 665.
void LegFigures(BITMAP* b, S32 y, double metres, double bearing, UNIT_TYPE dtg, UNIT_TYPE brg, U32 nLang)
{
    const FONT_DEF* f = Font17(false);
    UNIT_TYPE unit = dtg;
    char text[48] = {}, line[96] = {};
    // The formatter may change the unit, passed by pointer, and the suffix uses the unit it
    // returns.
    T_INFO_vFormatDistance(metres, &unit, text);
    snprintf(line, sizeof line, "%s", text);
    char wide[128] = {};
    U_WSTRING_vAscii2Unicode(wide, line, sizeof wide - 2, FALSE);
    U_WSTRING_vw_strncat(wide, H_DATABASE_pcUnitsString(unit, nLang), sizeof wide - 2, FALSE);
    Put(b, Colour(131), 595 - (S32)Width(f, wide), y, f, wide);
    // The bearing is printed as three zero-padded digits: 7.4 gives "007".
    snprintf(text, sizeof text, "%03.0f", bearing);
    U_WSTRING_vAscii2Unicode(wide, text, sizeof wide - 2, FALSE);
    U_WSTRING_vw_strncat(wide, H_DATABASE_pcUnitsString(brg, nLang), sizeof wide - 2, FALSE);
    Put(b, Colour(131), 665 - (S32)Width(f, wide), y, f, wide);
}

double ByUnits(double bearing, UNIT_TYPE brg)
{
    float var = 0.0f;
    // Magnetic bearings add 360 minus the stored variation and are wrapped into 0..360: 10 with
    // variation 15 gives 355. True bearings, or a missing variation, leave the bearing unchanged.
    if (brg == U_DEG_MAGNETIC && H_DATABASE_bFetchValidFloat(FCID_IMGV, &var)) {
        double m = bearing + 360.0 - var;
        while (m >= 360.0)
            m -= 360.0;
        while (m < 0.0)
            m += 360.0;
        return m;
    }
    return bearing;
}

} // namespace

// ---- the route list ----

BOOLEAN T_NAV_EDIT_bSelectRouteSetup(BOOLEAN bAskDirection, NAV_ROUTE_SELECTED pSelect,
                                     const ARRAY_OF_STRING_PTRS* pConfirmation, const ARRAY_OF_STRING_PTRS* pTitle)
{
    EditLock lock;
    RteSel s{};
    // With no routes the list never opens and FALSE is returned.
    T_NAV_vGetRoutes(&s.nCount, s.au16SortedIndexes);
    if (s.nCount == 0)
        return FALSE;
    s.nCount = s.nCount > NAV_MAX_ROUTES ? NAV_MAX_ROUTES : s.nCount;
    s.bAskDirection = bAskDirection;
    // When the direction is asked, row -1 is the direction row and the list starts there;
    // otherwise it starts on the first route.
    s.nPosition = s.nTop = bAskDirection ? -1 : 0;
    s.nLang = nCurrentLanguage();
    s.pSelect = pSelect;
    s.pConfirmation = pConfirmation;
    s_RteSel = s;
    Open(NAV_EDIT_SELECT_ROUTE, pTitle, T_NAV_EDIT_vRender);
    return TRUE;
}

void T_NAV_vSRSelect(void)
{
    EditLock lock;
    const RteSel& s = s_RteSel;
    // Validity is checked before closing, because closing changes the screen state. The callback
    // runs only for a still-asked, valid selection.
    const bool asked = StillAsked() && s_edit.eState.load() == NAV_EDIT_SELECT_ROUTE && s.nPosition >= 0 &&
                       (U32)s.nPosition < s.nCount;
    tnavedit::Close();
    if (asked && s.pSelect != nullptr)
        s.pSelect(s.au16SortedIndexes[s.nPosition], s.bReverse);
    else
        Click(true);
}

void T_NAV_vSRCancel(void)
{
    EditLock lock;
    tnavedit::Close();
    Click(true);
}

bool tnavedit::SelectRouteKeys(const MSG_KEY_CHANGE* k)
{
    RteSel& s = s_RteSel;
    if (k->key == KEY_EXIT) {
        tnavedit::Close();
        Click(true);
        return true;
    }
    if (k->key != KEY_CURSOR)
        return false;
    // The direction row is the top stop only when it is shown; moves never wrap.
    const S32 first = s.bAskDirection ? -1 : 0;
    switch (k->cursor) {
    case CURSOR_NORTH:
    case CURSOR_SOUTH:
        MoveRow(k, s.nPosition, s.nTop, s.nCount, false, first, kRteRows);
        break;
    case CURSOR_EAST:
    case CURSOR_WEST:
        if (s.nPosition < 0) {
            // On the direction row, right sets Reverse and left sets Forward; pressing the
            // direction already set is refused.
            const BOOLEAN want = k->cursor == CURSOR_EAST ? TRUE : FALSE;
            if (s.bReverse == want) {
                Click(false);
            } else {
                s.bReverse = want;
                Click(true);
            }
        } else if (k->cursor == CURSOR_WEST) {
            Click(false);
        } else if (s.pConfirmation != nullptr) {
            Ask();
            T_NAV_CONF_vSetup(Text(s.pConfirmation, nCurrentLanguage()), T_NAV_vSRSelect, T_NAV_vSRCancel);
            Click(true);
        } else {
            // Without a confirmation the screen closes before the callback, so the callback may
            // open another screen.
            tnavedit::Close();
            if (s.pSelect != nullptr && (U32)s.nPosition < s.nCount)
                s.pSelect(s.au16SortedIndexes[s.nPosition], s.bReverse);
            else
                Click(true);
        }
        break;
    default:
        break;
    }
    return true;
}

void T_NAV_vSelectRouteRender(BITMAP* b)
{
    const RteSel& s = s_RteSel;
    T_NAV_vDrawTitleBoxString(b, Text(s_edit.pTitle, s.nLang));
    DrawFramedPanel(b, 328, 109, 304, 263, 4, true);
    POINT tab = {630, 110};
    // The up indicator counts the direction row as a row above the page.
    T_NAV_vDrawScrollTab(b, &tab, 40, s.nTop > (s.bAskDirection ? -1 : 0), s.nTop + kRteRows < (S32)s.nCount);
    NavLock nav;
    for (S32 k = 0; k < kRteRows && s.nTop + k < (S32)s.nCount; k++) {
        const S32 row = s.nTop + k, y = 340 - 32 * k;
        if (row < 0) {
            const FONT_DEF* f14 = Font14(true);
            Put(b, Colour(131), 341, y, Font17(true), Text(&Direction, s.nLang));
            POINT box = {494, (PIXEL)(y - 5)};
            const char* dir = Text(s.bReverse ? &Reverse : &Wpm_Forward, s.nLang);
            // The arrow points to the direction the other key would pick: a left arrow while
            // Reverse is set, a right arrow while Forward is set.
            if (row == s.nPosition) {
                G_BOX_vDrawFilled(b, Colour(128), &box, 110, 26);
                if (s.bReverse)
                    U_MENU_vDrawArrowLeft(b, POINT{496, (PIXEL)(y + 2)}, 10, Colour(131));
                else
                    U_MENU_vDrawArrowRight(b, POINT{592, (PIXEL)(y + 2)}, 10, Colour(131));
            }
            G_BOX_vDraw(b, Colour(130), &box, 111, 26);
            Put(b, Colour(131), 494 + (111 - (S32)Width(f14, dir)) / 2, y, f14, dir);
            continue;
        }
        if (row == s.nPosition)
            DrawSelectedRow(b, 335, y - 3, 290, 335 + 290 - 28);
        // Route records are read under the navigation lock taken above, which is held to the end
        // of the function.
        const ROUTE* r = T_NAV_pGetRoute(s.au16SortedIndexes[row]);
        if (r != nullptr)
            DrawStoredName(b, 341, y, r->sName, sizeof r->sName);
    }
    if (s.nPosition < 0 || (U32)s.nPosition >= s.nCount)
        return;
    const ROUTE* r = T_NAV_pGetRoute(s.au16SortedIndexes[s.nPosition]);
    if (r == nullptr)
        return;
    // The box shows the selected route's creation date and waypoint count.
    DrawItemBox(b, 7, true);
    DrawCreated(b, 310, 22, r->u32DateTime, s.nLang, 654, false);
    WaypointCount(b, 310, 52, RouteCount(*r), s.nLang);
}

// ---- the route edit screen ----

namespace {

void GoRte(RTE_EDIT_STATE e) { s_RteEdit.eState = e; }

// Back to the Waypoints row, with both columns reset to their first entry and first page.
void ToRowWaypoints(void)
{
    RteEdit& r = s_RteEdit;
    r.eState = RTE_EDIT_WPTS;
    r.nPosition = r.nTop = r.nRtePosition = r.nRteTop = 0;
}

// The route column's page follows its selection.
void FollowRte(void)
{
    RteEdit& r = s_RteEdit;
    if (r.nRtePosition < r.nRteTop)
        r.nRteTop = r.nRtePosition;
    if (r.nRtePosition > r.nRteTop + kRteRows - 1)
        r.nRteTop = r.nRtePosition - kRteRows + 1;
    if (r.nRteTop < 0)
        r.nRteTop = 0;
}

void CloseCancel(void)
{
    // The cancel callback runs after the screen has closed.
    tnavedit::Close();
    if (s_RteEdit.pCancel != nullptr)
        s_RteEdit.pCancel(s_RteEdit.nIndex);
}

bool Asked(void) { return StillAsked() && s_edit.eState.load() == NAV_EDIT_ROUTE; }

// Saves the working copy; a refusing store keeps the screen open.
void StoreRoute(void)
{
    RteEdit& r = s_RteEdit;
    // A changed name is written into the working copy before it is stored.
    if (r.name.bChanged)
        NameStore(r.name, r.Route.sName, sizeof r.Route.sName);
    BOOLEAN stored;
    {
        NavLock nav;
        stored = T_NAV_vRouteStore(r.nIndex, &r.Route, FALSE, FALSE);
    }
    // A refused store leaves the screen open with its changes.
    if (!stored) {
        Click(false);
        return;
    }
    tnavedit::Close();
    if (r.pSave != nullptr)
        r.pSave(r.nIndex);
    Click(true);
}

} // namespace

void T_NAV_EDIT_vEditRouteSetup(U32 nIndex, NAV_ITEM_DONE pSave, NAV_ITEM_DONE pCancel,
                                const ARRAY_OF_STRING_PTRS* pTitle)
{
    EditLock lock;
    RteEdit& r = s_RteEdit;
    r = RteEdit{};
    r.eState = RTE_EDIT_NAME;
    U32 order = 0;
    // The stored order is capped at Waypoints, as in the waypoint list.
    if (H_DATABASE_bFetchValidU32(FCID_SNWS, &order))
        r.eSortBy = (NAV_WPT_SORT_ORDER)(order > (U32)NAV_WPT_SORT_BY_WAYPOINTS ? (U32)NAV_WPT_SORT_BY_WAYPOINTS : order);
    // The waypoint column uses the same buffer as the waypoint list screen.
    r.au16SortedIndexes = s_au16SortedIndexes;
    T_NAV_vGetSortedWaypoints(r.eSortBy, &r.nCount, r.au16SortedIndexes, FALSE, TRUE);
    r.nCount = r.nCount > kListMax ? kListMax : r.nCount;
    r.nLang = nCurrentLanguage();
    r.nIndex = nIndex;
    {
        NavLock nav;
        T_NAV_vCopyRoute(nIndex, &r.Route);
    }
    // Clamped so a corrupt count cannot run past the waypoint array.
    r.Route.nCount = RouteCount(r.Route);
    // The name is loaded into the four editable cells.
    NameLoad(r.name, r.Route.sName, sizeof r.Route.sName, kRouteNameCells);
    r.pSave = pSave;
    r.pCancel = pCancel;
    Open(NAV_EDIT_ROUTE, pTitle, T_NAV_EDIT_vRender);
}

void T_NAV_vERSave(void)
{
    EditLock lock;
    // Stores only while the route edit screen still asked; an answer arriving later just closes.
    if (Asked()) {
        StoreRoute();
        return;
    }
    tnavedit::Close();
    Click(true);
}

void T_NAV_vERCancel(void)
{
    EditLock lock;
    if (Asked())
        CloseCancel();
    else
        tnavedit::Close();
    Click(true);
}

BOOLEAN T_NAV_vEditRouteHandleKeys(const MSG_KEY_CHANGE* k)
{
    RteEdit& r = s_RteEdit;
    const U32 n = RouteCount(r.Route);
    if (k->key == KEY_EXIT) {
        // From the Name, Waypoints or Save rows, an unchanged route closes through the cancel
        // callback. A changed route asks first: with two or more waypoints it offers save or
        // discard, and otherwise only discard of the incomplete route.
        switch (r.eState) {
        case RTE_EDIT_NAME:
        case RTE_EDIT_WPTS:
        case RTE_EDIT_SAVE:
            if (!r.bDirty) {
                CloseCancel();
            } else {
                Ask();
                if (n >= 2)
                    T_NAV_CONF_vSetup(Text(&Save_Changes, r.nLang), T_NAV_vERSave, T_NAV_vERCancel);
                else
                    T_NAV_CONF_vSetup(Text(&Discard_Incomplete_Route, r.nLang), T_NAV_vERCancel, nullptr);
            }
            break;
        // Leaving the name editor trims the name and returns to the Name row.
        case RTE_EDIT_NAME_VALUE:
            NameTrim(r.name);
            r.eState = RTE_EDIT_NAME;
            r.nPosition = 0;
            break;
        // Exit from either column goes back to the Waypoints row; exit from the action menu goes
        // back to the route column.
        case RTE_EDIT_WPTS_ALL:
        case RTE_EDIT_WPTS_RTE:
            ToRowWaypoints();
            break;
        case RTE_EDIT_MENU_UP:
        case RTE_EDIT_MENU_DOWN:
        case RTE_EDIT_MENU_DEL:
            GoRte(RTE_EDIT_WPTS_RTE);
            break;
        default:
            tnavedit::Close();
            return TRUE;
        }
        Click(true);
        return TRUE;
    }
    if (k->key != KEY_CURSOR)
        return FALSE;
    const CURSOR_POSITION d = k->cursor;
    const bool up = d == CURSOR_NORTH, down = d == CURSOR_SOUTH, right = d == CURSOR_EAST, left = d == CURSOR_WEST;
    bool refused = false, firstOnly = false;
    switch (r.eState) {
    case RTE_EDIT_NAME:
        if (right) {
            r.eState = RTE_EDIT_NAME_VALUE;
            r.nPosition = 0;
        } else if (down) {
            r.eState = RTE_EDIT_WPTS;
        }
        break;
    case RTE_EDIT_NAME_VALUE: {
        // nPosition is twice the cell index, so cells sit at 0, 2, 4 and 6. Letter changes click
        // only on the first press.
        firstOnly = true;
        const U32 i = (U32)r.nPosition / 2;
        if (up || down) {
            r.name.c[i] = NameStep(r.name.c[i], up, r.nLang, false);
            r.name.bChanged = TRUE;
            r.bDirty = TRUE;
        } else if (right) {
            // Right moves to the next cell and turns an empty one into a space. Past the fourth
            // cell (6 + 2 = 8) it trims the name and moves to the Save row.
            if (r.nPosition + 2 < 8) {
                r.nPosition += 2;
                if (r.name.c[r.nPosition / 2] == 0)
                    r.name.c[r.nPosition / 2] = ' ';
            } else {
                NameTrim(r.name);
                r.nPosition = 0;
                r.eState = RTE_EDIT_SAVE;
            }
        } else if (left) {
            // Left drops a trailing space-only cell, and before the first cell returns to the Name
            // row.
            if (r.name.c[i] == ' ' && r.name.c[i + 1] == 0)
                r.name.c[i] = 0;
            r.nPosition -= 2;
            if (r.nPosition < 0) {
                r.nPosition = 0;
                r.eState = RTE_EDIT_NAME;
            }
        }
        break;
    }
    case RTE_EDIT_WPTS:
        if (up || left)
            r.eState = RTE_EDIT_NAME;
        else if (down)
            r.eState = RTE_EDIT_SAVE;
        else if (right) {
            // Right opens the route column if the route has waypoints, otherwise the column of all
            // waypoints.
            ToRowWaypoints();
            r.eState = n > 0 ? RTE_EDIT_WPTS_RTE : RTE_EDIT_WPTS_ALL;
        }
        break;
    case RTE_EDIT_WPTS_ALL:
        if (up || down) {
            firstOnly = true;
            // The waypoint column neither wraps nor scrolls past its ends.
            if (up ? r.nPosition <= 0 : r.nPosition + 1 >= (S32)r.nCount) {
                refused = true;
                break;
            }
            r.nPosition += up ? -1 : 1;
            if (r.nPosition < r.nTop)
                r.nTop = r.nPosition;
            if (r.nPosition > r.nTop + kRteRows - 1)
                r.nTop++;
        } else if (left) {
            ToRowWaypoints();
        } else if (right) {
            if (r.nPosition < 0 || r.nPosition >= (S32)r.nCount) {
                refused = true;
                break;
            }
            const U16 slot = r.au16SortedIndexes[r.nPosition];
            // Appending is refused when the route is full or when the waypoint would repeat the
            // last one. With route A, B, adding B is refused but adding A is accepted.
            if (n >= NAV_MAX_ROUTE_POINTS || (n > 0 && r.Route.anWaypoint[n - 1] == slot)) {
                refused = true;
                break;
            }
            r.Route.anWaypoint[n] = slot;
            r.Route.nCount = n + 1;
            r.bDirty = TRUE;
            r.eState = RTE_EDIT_WPTS_RTE;
            r.nRtePosition = (S32)n;
            // The route column then selects the new last waypoint and pages so it shows. For
            // example, n = 9 makes 10 waypoints, with top 10 - 8 = 2.
            r.nRteTop = n + 1 > 7 ? (S32)(n + 1) - kRteRows : 0;
            if (r.nRteTop < 0)
                r.nRteTop = 0;
        }
        break;
    case RTE_EDIT_WPTS_RTE:
        if (up || down) {
            firstOnly = true;
            if (up ? r.nRtePosition <= 0 : r.nRtePosition + 1 >= (S32)n) {
                refused = true;
                break;
            }
            r.nRtePosition += up ? -1 : 1;
            FollowRte();
        } else if (left) {
            r.eState = RTE_EDIT_WPTS_ALL;
        } else if (right) {
            // The menu opens on its first offered option: Up unless first, else Down unless last,
            // else Delete.
            if (r.nRtePosition > 0)
                r.eState = RTE_EDIT_MENU_UP;
            else if (r.nRtePosition + 1 < (S32)n)
                r.eState = RTE_EDIT_MENU_DOWN;
            else
                r.eState = RTE_EDIT_MENU_DEL;
        }
        break;
    case RTE_EDIT_MENU_UP:
        if (up)
            refused = true;
        else if (down)
            r.eState = r.nRtePosition + 1 < (S32)n ? RTE_EDIT_MENU_DOWN : RTE_EDIT_MENU_DEL;
        else if (left)
            r.eState = RTE_EDIT_WPTS_RTE;
        else if (right && r.nRtePosition > 0 && r.nRtePosition < (S32)n) {
            // Swaps with the previous waypoint and follows it up. At the top Up is no longer
            // offered, so the selection moves to Down.
            U16* w = r.Route.anWaypoint;
            const U16 t = w[r.nRtePosition];
            w[r.nRtePosition] = w[r.nRtePosition - 1];
            w[r.nRtePosition - 1] = t;
            r.bDirty = TRUE;
            r.nRtePosition--;
            FollowRte();
            if (r.nRtePosition == 0)
                r.eState = RTE_EDIT_MENU_DOWN;
        }
        break;
    case RTE_EDIT_MENU_DOWN:
        if (up) {
            if (r.nRtePosition == 0)
                refused = true;
            else
                r.eState = RTE_EDIT_MENU_UP;
        } else if (down)
            r.eState = RTE_EDIT_MENU_DEL;
        else if (left)
            r.eState = RTE_EDIT_WPTS_RTE;
        else if (right && r.nRtePosition >= 0 && r.nRtePosition + 1 < (S32)n) {
            // Swaps with the next waypoint and follows it down; at the end the selection moves to
            // Up.
            U16* w = r.Route.anWaypoint;
            const U16 t = w[r.nRtePosition];
            w[r.nRtePosition] = w[r.nRtePosition + 1];
            w[r.nRtePosition + 1] = t;
            r.bDirty = TRUE;
            r.nRtePosition++;
            FollowRte();
            if (r.nRtePosition + 1 == (S32)n)
                r.eState = RTE_EDIT_MENU_UP;
        }
        break;
    case RTE_EDIT_MENU_DEL:
        if (up) {
            if (r.nRtePosition + 1 < (S32)n)
                r.eState = RTE_EDIT_MENU_DOWN;
            else if (r.nRtePosition > 0)
                r.eState = RTE_EDIT_MENU_UP;
            else
                refused = true;
        } else if (down)
            refused = true;
        else if (left)
            r.eState = RTE_EDIT_WPTS_RTE;
        else if (right && r.nRtePosition >= 0 && r.nRtePosition < (S32)n) {
            U16* w = r.Route.anWaypoint;
            // Shifts the rest of the route down one place over the deleted waypoint.
            memmove(&w[r.nRtePosition], &w[r.nRtePosition + 1], (n - (U32)r.nRtePosition - 1) * sizeof *w);
            r.Route.nCount = n - 1;
            r.bDirty = TRUE;
            // Deleting the only waypoint returns to the column of all waypoints. Deleting the last
            // one selects the new last.
            if (n - 1 == 0) {
                r.eState = RTE_EDIT_WPTS_ALL;
                r.nRtePosition = r.nRteTop = 0;
            } else {
                if (r.nRtePosition >= (S32)(n - 1))
                    r.nRtePosition = (S32)(n - 2);
                FollowRte();
                r.eState = RTE_EDIT_WPTS_RTE;
            }
        }
        break;
    case RTE_EDIT_SAVE:
        if (up || left)
            r.eState = RTE_EDIT_WPTS;
        else if (right) {
            // Save with no changes just cancels. A route with fewer than two waypoints is refused
            // with an error message.
            if (!r.bDirty)
                CloseCancel();
            else if (n >= 2) {
                StoreRoute();
                return TRUE;
            } else {
                T_NAV_vSetNavUIError(&Cant_Save_Incomplete_Route);
                Click(false);
                return TRUE;
            }
        }
        break;
    default:
        break;
    }
    // Refused keys click negatively. States marked firstOnly click only on the first press, so
    // held keys repeat silently.
    if (refused)
        Click(false);
    else if (!firstOnly || FirstPress(k))
        Click(true);
    return TRUE;
}

void T_NAV_vEditRouteRender(BITMAP* b)
{
    const RteEdit& r = s_RteEdit;
    const U32 n = RouteCount(r.Route);
    const FONT_DEF* f = Font17(true);
    const FONT_DEF* f14 = Font14(true);
    POINT bg = {160, 3};
    G_BOX_vDrawFilled(b, Colour(129), &bg, 640, 480);
    POINT t0 = {160, 430}, t1 = {161, 431}, t2 = {162, 432};
    G_BOX_vDrawRounded(b, Colour(131), &t0, 640, 50, 5);
    G_BOX_vDrawRounded(b, Colour(131), &t1, 638, 48, 3);
    G_BOX_vDrawFilled(b, Colour(128), &t2, 636, 46);
    const char* title = Text(s_edit.pTitle, r.nLang);
    Put(b, Colour(131), 160 + (640 - (S32)Width(f, title)) / 2, 450, f, title);
    // Name.
    const char* nameLabel = Text(&Name, r.nLang);
    // The name field starts 15 pixels after the label and reaches x 780; it is filled while being
    // edited.
    DrawRowLabel(b, 175, 389, nameLabel, r.eState == RTE_EDIT_NAME);
    const S32 vx = 175 + (S32)Width(f, nameLabel) + 15;
    POINT nf = {(PIXEL)vx, 384};
    G_BOX_vDraw(b, Colour(130), &nf, (U32)(780 - vx), 33);
    if (r.eState == RTE_EDIT_NAME_VALUE) {
        POINT fill = {(PIXEL)(vx + 1), 385};
        G_BOX_vDrawFilled(b, Colour(128), &fill, (U32)(780 - vx - 2), 31);
    }
    NameDraw(b, vx + 5, 389, r.name, r.eState == RTE_EDIT_NAME_VALUE ? r.nPosition / 2 : -1, false);
    // Waypoints area.
    POINT a0 = {160, 78}, a1 = {161, 79};
    G_BOX_vDrawRounded(b, Colour(131), &a0, 638, 288, 4);
    G_BOX_vDrawRounded(b, Colour(131), &a1, 636, 286, 2);
    const char* cap = Text(&Waypoints, r.nLang);
    const U32 cw = Width(f, cap);
    POINT strip = {170, 349};
    G_BOX_vDrawFilled(b, Colour(129), &strip, cw + 31, 33);
    if (r.eState == RTE_EDIT_WPTS) {
        G_BOX_vDraw(b, Colour(130), &strip, cw + 31, 33);
        POINT fill = {171, 350};
        G_BOX_vDrawFilled(b, Colour(128), &fill, cw + 29, 31);
        U_MENU_vDrawArrowRight(b, POINT{(PIXEL)(175 + (S32)cw + 2), 354}, 23, Colour(131));
    }
    Put(b, Colour(131), 175, 354, f, cap);
    // The lock covers every read of waypoint names and slots from here to the end.
    NavLock nav;
    // Left column.
    POINT l0 = {174, 88}, l1 = {175, 89};
    G_BOX_vDrawRounded(b, Colour(131), &l0, 248, 238, 4);
    G_BOX_vDrawRounded(b, Colour(131), &l1, 246, 236, 2);
    const char* all = Text(&Detail_All, r.nLang);
    Put(b, Colour(131), 420 - (S32)Width(f14, all), 328, f14, all);
    for (S32 k = 0; k < kRteRows && r.nTop + k < (S32)r.nCount; k++) {
        // Column rows are 28 pixels apart, starting at y 290.
        const S32 y = 290 - 28 * k;
        if (r.eState == RTE_EDIT_WPTS_ALL && r.nTop + k == r.nPosition) {
            POINT fr = {177, (PIXEL)(y - 3)}, fi = {178, (PIXEL)(y - 2)};
            G_BOX_vDraw(b, Colour(130), &fr, 242, 29);
            G_BOX_vDrawFilled(b, Colour(128), &fi, 240, 27);
            U_MENU_vDrawArrowRight(b, POINT{427, (PIXEL)y}, 23, Colour(131));
        }
        DrawWaypointName(b, 180, y, r.au16SortedIndexes[r.nTop + k]);
    }
    // Route column.
    POINT r0 = {464, 88}, r1 = {465, 89};
    G_BOX_vDrawRounded(b, Colour(131), &r0, 248, 238, 4);
    G_BOX_vDrawRounded(b, Colour(131), &r1, 246, 236, 2);
    const char* in = Text(&In_Route, r.nLang);
    Put(b, Colour(131), 710 - (S32)Width(f14, in), 328, f14, in);
    // Relies on the route column and its three menu states being consecutive in RTE_EDIT_STATE.
    const bool rteSel = r.eState >= RTE_EDIT_WPTS_RTE && r.eState <= RTE_EDIT_MENU_DEL;
    S32 selY = -1;
    for (S32 k = 0; k < kRteRows && r.nRteTop + k < (S32)n; k++) {
        const S32 y = 290 - 28 * k;
        if (rteSel && r.nRteTop + k == r.nRtePosition) {
            selY = y;
            POINT fr = {467, (PIXEL)(y - 3)}, fi = {468, (PIXEL)(y - 2)};
            G_BOX_vDraw(b, Colour(130), &fr, 242, 29);
            G_BOX_vDrawFilled(b, Colour(128), &fi, 240, 27);
            U_MENU_vDrawArrowRight(b, POINT{686, (PIXEL)y}, 23, Colour(131));
        }
        DrawWaypointName(b, 470, y, r.Route.anWaypoint[r.nRteTop + k]);
    }
    // Action menu.
    if (r.eState >= RTE_EDIT_MENU_UP && r.eState <= RTE_EDIT_MENU_DEL && selY >= 0) {
        const bool hasUp = r.nRtePosition > 0, hasDown = r.nRtePosition + 1 < (S32)n;
        const U32 w = RouteMenuWidth(r.nLang);
        // At x 706 unless the bitmap is too narrow, in which case it is flush with the right edge.
        const S32 x = (S32)b->pixels_wide > (S32)w + 706 ? 706 : (S32)b->pixels_wide - (S32)w;
        // 31 pixels plus 28 for each of Up and Down when offered; a middle waypoint gives 87.
        const S32 h = 31 + (hasUp ? 28 : 0) + (hasDown ? 28 : 0);
        S32 y = selY + 12 - h / 2;
        // Centred on the selected row, then kept between 90 and 324 - h.
        y = y < 90 ? 90 : y > 324 - h ? 324 - h : y;
        POINT box = {(PIXEL)x, (PIXEL)y};
        G_BOX_vDrawFilled(b, Colour(129), &box, w, (U32)h);
        G_BOX_vDraw(b, Colour(128), &box, w, (U32)h);
        struct Opt {
            bool shown;
            RTE_EDIT_STATE st;
            const ARRAY_OF_STRING_PTRS* text;
        } opts[] = {{hasUp, RTE_EDIT_MENU_UP, &Up}, {hasDown, RTE_EDIT_MENU_DOWN, &Down}, {true, RTE_EDIT_MENU_DEL, &Delete}};
        // Options are laid out top down, each 28 pixels high, with a line above every one but the
        // top.
        S32 line = y + h - 28;
        for (const Opt& o : opts) {
            if (!o.shown)
                continue;
            if (o.st == r.eState) {
                POINT fill = {(PIXEL)(x + 1), (PIXEL)(line + 1)};
                G_BOX_vDrawFilled(b, Colour(128), &fill, w - 2, 26);
            }
            Put(b, Colour(131), x + 6, line + 8, f14, Text(o.text, r.nLang));
            if (line > y)
                G_LINE_vSpan(b, Colour(131), (PIXEL)x, (PIXEL)(x + (S32)w - 1), (PIXEL)line);
            line -= 28;
        }
    }
    // The Save row is drawn last, highlighted in the Save state.
    DrawSaveRow(b, 175, 9, Text(&Save, r.nLang), r.eState == RTE_EDIT_SAVE);
}

// ---- the route information screen ----

void T_NAV_EDIT_vRouteInfoSetup(U32 nIndex, const ARRAY_OF_STRING_PTRS* pTitle)
{
    EditLock lock;
    RteInfo& ri = s_RteInfo;
    // Every leg starts with no figures: a leg whose first waypoint is gone
    // shows none rather than another route's.
    ri = RteInfo{};
    // Top -1 puts the Current Position row first on the page.
    ri.nRteTop = -1;
    ri.nLang = nCurrentLanguage();
    ri.nIndex = nIndex;
    ri.unitsBRG = H_DATABASE_CurrentUnits(D_HEADING);
    ri.unitsDTG = H_DATABASE_CurrentUnits(D_DISTANCE);
    NavLock nav;
    T_NAV_vCopyRoute(nIndex, &ri.Route);
    ri.Route.nCount = RouteCount(ri.Route);
    // Leg i runs from waypoint i to waypoint i + 1. It is skipped when the first waypoint no
    // longer exists or the second slot is out of range.
    for (U32 i = 0; i + 1 < ri.Route.nCount; i++) {
        const U16 a = ri.Route.anWaypoint[i], b = ri.Route.anWaypoint[i + 1];
        if (!WaypointThere(a) || b >= NAV_MAX_WAYPOINTS)
            continue;
        POINT pa = {0, 0}, pb = {0, 0};
        T_NAV_vCopyWaypointPoint(a, &pa);
        T_NAV_vCopyWaypointPoint(b, &pb);
        double brg = 0.0, nm = 0.0;
        POSITION ga = {0.0, 0.0}, gb = {0.0, 0.0};
        // Any failed step leaves the leg without figures.
        if (!NV_bSucceeded(nv_RouteAngle(&pa, &pb, &brg)) || !NV_bSucceeded(nv_MeterToDegr(&pa, &ga)) ||
            !NV_bSucceeded(nv_MeterToDegr(&pb, &gb)) || !NV_bSucceeded(nv_CalcDistance(&ga, &gb, brg, &nm)))
            continue;
        ri.fBRG[i] = ByUnits(brg, ri.unitsBRG);
        // Distances are kept in internal units, converted from nautical miles.
        ri.fDTG[i] = dConvertToInternal(nm, D_DISTANCE, U_NAUT_MILES);
        ri.abLeg[i] = TRUE;
    }
    Open(NAV_EDIT_ROUTE_INFO, pTitle, T_NAV_EDIT_vRender);
}

bool tnavedit::RouteInfoKeys(const MSG_KEY_CHANGE* k)
{
    RteInfo& ri = s_RteInfo;
    if (k->key == KEY_EXIT) {
        tnavedit::Close();
        Click(true);
        return true;
    }
    if (k->key != KEY_CURSOR)
        return false;
    if (k->cursor == CURSOR_NORTH || k->cursor == CURSOR_SOUTH) {
        const bool up = k->cursor == CURSOR_NORTH;
        // Scrolls only: top runs from -1 up to count - 8. Left and right are refused.
        if (up ? ri.nRteTop <= -1 : ri.nRteTop + kRteRows >= (S32)ri.Route.nCount) {
            Click(false);
            return true;
        }
        ri.nRteTop += up ? -1 : 1;
        if (FirstPress(k))
            Click(true);
    } else if (k->cursor == CURSOR_EAST || k->cursor == CURSOR_WEST) {
        Click(false);
    }
    return true;
}

void T_NAV_vRouteInfoRender(BITMAP* b)
{
    const RteInfo& ri = s_RteInfo;
    T_NAV_vDrawTitleBoxString(b, Text(s_edit.pTitle, ri.nLang));
    DrawFramedPanel(b, 289, 109, 382, 263, 4, false);
    POINT tab = {669, 110};
    const S32 n = (S32)ri.Route.nCount;
    T_NAV_vDrawScrollTab(b, &tab, 40, ri.nRteTop > -1, ri.nRteTop + kRteRows < n);
    NavLock nav;
    for (S32 k = 0; k < kRteRows && ri.nRteTop + k < n; k++) {
        const S32 row = ri.nRteTop + k, y = 340 - 32 * k;
        if (row < 0) {
            Put(b, Colour(131), 296, y, Font17(true), Text(&Current_Position, ri.nLang));
            POINT boat = {0, 0};
            float lat = 0.0f, lon = 0.0f;
            // The boat-to-first-waypoint figures are computed at each draw. They appear only when
            // the stored position in both forms is valid and the first waypoint still exists.
            if (n > 0 && H_DATABASE_bFetchValidS32(FCID_ILAT, &boat.y) &&
                H_DATABASE_bFetchValidS32(FCID_ILON, &boat.x) && H_DATABASE_bFetchValidFloat(FCID_ILTD, &lat) &&
                H_DATABASE_bFetchValidFloat(FCID_ILND, &lon) && WaypointThere(ri.Route.anWaypoint[0])) {
                POINT first = {0, 0};
                T_NAV_vCopyWaypointPoint(ri.Route.anWaypoint[0], &first);
                double brg = 0.0, nm = 0.0;
                POSITION ga = {0.0, 0.0}, gb = {0.0, 0.0};
                if (NV_bSucceeded(nv_RouteAngle(&boat, &first, &brg)) && NV_bSucceeded(nv_MeterToDegr(&boat, &ga)) &&
                    NV_bSucceeded(nv_MeterToDegr(&first, &gb)) && NV_bSucceeded(nv_CalcDistance(&ga, &gb, brg, &nm)))
                    LegFigures(b, y, dConvertToInternal(nm, D_DISTANCE, U_NAUT_MILES), ByUnits(brg, ri.unitsBRG), ri.unitsDTG, ri.unitsBRG,
                               ri.nLang);
            }
            continue;
        }
        DrawWaypointName(b, 296, y, ri.Route.anWaypoint[row]);
        // A leg's figures sit 16 pixels below its first waypoint. They are drawn only when a next
        // waypoint exists, the row is not the page's last, and the leg was computed at setup.
        if (row + 1 < n && k < kRteRows - 1 && ri.abLeg[row])
            LegFigures(b, y - 16, ri.fDTG[row], ri.fBRG[row], ri.unitsDTG, ri.unitsBRG, ri.nLang);
    }
    DrawItemBox(b, 7, true);
    // The route's creation date and waypoint count are drawn in the box below the list.
    DrawCreated(b, 310, 22, ri.Route.u32DateTime, ri.nLang, 670, true);
    WaypointCount(b, 310, 52, (U32)n, ri.nLang);
}
