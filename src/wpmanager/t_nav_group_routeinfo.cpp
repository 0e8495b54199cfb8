/*
 * Builds and runs the route information popup, which lists a stored route's points with the
 * bearing and distance of each leg. The menu action copies the highlighted route's point ids into
 * s_info, works out the legs once and installs s_window as the page's popup. The view task then
 * calls the draw function, which reads the route again under RES_NAV_DATA and sizes the window to
 * its title. With a valid fix it also works out the boat's leg and every leg again, then draws the
 * visible rows, the scroll arrows and a summary box. The key handler moves the highlight and the
 * scroll position inside the copied list, and closes the popup on exit.
 */
#include "wpmanager/t_nav_group_routeinfo.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/h_units.h"
#include "core/u_lang_texts.h"
#include "core/u_wstring.h"
#include "geo/nv_calc.h"
#include "geo/u_convert.h"
#include "geo/u_nav.h"
#include "graphics/g_box.h"
#include "graphics/g_color.h"
#include "graphics/g_line.h"
#include "graphics/g_string.h"
#include "kernel/l_log.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "navdata/t_nav_twr.h"
#include "navigation/t_info_format.h"
#include "platform/p_ids.h"
#include "ui/u_menu_icons.h"
#include "wpmanager/t_nav_group.h"
#include "wpmanager/t_nav_group_render.h"
#include "wpmanager/t_nav_group_route_internal.h"

namespace {

using NavLock = L_MUTEX_Scope<RES_NAV_DATA>;
using EditLock = L_MUTEX_Scope<RES_NAV_EDIT>;

// Starts with the shown route set to NAV_ID_NONE and every other field zero.
T_NAV_GROUP_ROUTE_INFO s_info = [] {
    T_NAV_GROUP_ROUTE_INFO i{};
    i.u16CurrentGroupIDForRouteInfo = NAV_ID_NONE;
    return i;
}();
POPUP_WINDOW s_window{};

// Size of the text buffers for legs and the summary, and the limit Join is given for them.
constexpr U32 kText = 64;

// Decides both the fonts and whether ASCII text is widened by Local.
bool Wide() { return U_WSTRING_bIsUnicodeLanguage() != FALSE; }
const FONT_DEF* Regular() { return Wide() ? arialuni_size17_font_def_ptr : myriad_pro_size17_font_def_ptr; }
// In the wide languages the regular and the bold text share one font.
const FONT_DEF* Bold() { return Wide() ? arialuni_size17_font_def_ptr : myriad_pro_bold_size17_font_def_ptr; }
COLOR Col(U32 i) { return gCOLOR_pcolColorTable[i]; }
const BYTE* B(const char* s) { return reinterpret_cast<const BYTE*>(s); }
S32 Width(const char* s) { return (S32)G_STRING_u32GetWidth(Regular(), B(s)); }

void Click(bool good) { L_SEMA_Signal(good ? SEMA_KEYCLICK_GOOD : SEMA_KEYCLICK_BAD); }

// Returns p.x as G_STRING_vPut leaves it.
S32 Put(BITMAP* b, U32 colour, S32 x, S32 y, const FONT_DEF* f, const char* s)
{
    POINT p = {(PIXEL)x, (PIXEL)y};
    G_STRING_vPut(b, Col(colour), &p, f, B(s));
    return p.x;
}

void Box(BITMAP* b, U32 colour, S32 x, S32 y, S32 w, S32 h, bool filled)
{
    T_NAV_GROUP_vBox(b, colour, x, y, w, h, filled ? TRUE : FALSE);
}

void Line(BITMAP* b, U32 colour, S32 x0, S32 y0, S32 x1, S32 y1) { T_NAV_GROUP_vLine(b, colour, x0, y0, x1, y1); }

// An 8-bit text (numbers, separators) in the current form.
void Local(char* out, U32 n, const char* ascii)
{
    if (Wide())
        U_WSTRING_vAscii2Unicode(out, ascii, n, TRUE);
    else
        snprintf(out, n, "%s", ascii);
}

// Uses the wide-string helpers with FALSE so it works on text already in the current form; both
// steps stay within n.
void Join(char* out, U32 n, const char* a, const char* b)
{
    U_WSTRING_vw_strncpy(out, a, n, FALSE);
    U_WSTRING_vw_strncat(out, b, n, FALSE);
}

// Null when id is not a route id, or when its slot is empty or unused.
const ROUTE* StoredRoute(U16 id)
{
    if (!NAV_bIsRouteId(id))
        return nullptr;
    const ROUTE* r = T_NAV_pGetRoute(NAV_u32RouteIndex(id));
    return r != nullptr && T_NAV_bRouteUsed(r) ? r : nullptr;
}

// A waypoint slot that holds a waypoint.
const WAYPOINT* StoredWaypoint(U16 id)
{
    // The range check comes before T_NAV_pGetWaypoint; free slots and statuses from
    // WPT_STATUS_GROUP_HEADER up count as no waypoint.
    if (id >= NAV_MAX_WAYPOINTS)
        return nullptr;
    const WAYPOINT* w = T_NAV_pGetWaypoint(id);
    if (w == nullptr || w->u8Status == WPT_STATUS_FREE || w->u8Status >= WPT_STATUS_GROUP_HEADER)
        return nullptr;
    return w;
}

// The bearing in the user's heading unit.
double UserBearing(double dTrue)
{
    // Returns the true bearing unchanged unless the heading unit is magnetic and a finite
    // variation can be fetched. Example: dTrue 10 and var 15 give fmod(355, 360) = 355. The + 360
    // keeps the sum positive before fmod.
    if (H_DATABASE_CurrentUnits(D_HEADING) != U_DEG_MAGNETIC)
        return dTrue;
    float var = 0.0f;
    if (!H_DATABASE_bFetchFloat(FCID_IMGV, &var, nullptr, nullptr) || !isfinite(var))
        return dTrue;
    return (double)(float)fmod(dTrue + 360.0 - var, 360.0);
}

// Needs all four fetches to succeed with their valid flags set. Only the ILAT/ILON integers reach
// pt; the float fields count only toward validity.
bool BoatPosition(POINT* pt)
{
    S32 y = 0, x = 0;
    BOOLEAN vy = FALSE, vx = FALSE, vlat = FALSE, vlon = FALSE;
    float lat = 0.0f, lon = 0.0f;
    if (!H_DATABASE_bFetchS32(FCID_ILAT, &y, &vy, nullptr) || !H_DATABASE_bFetchS32(FCID_ILON, &x, &vx, nullptr) ||
        !H_DATABASE_bFetchFloat(FCID_ILTD, &lat, &vlat, nullptr) ||
        !H_DATABASE_bFetchFloat(FCID_ILND, &lon, &vlon, nullptr))
        return false;
    if (!vy || !vx || !vlat || !vlon)
        return false;
    pt->x = x;
    pt->y = y;
    return true;
}

// The window's rectangle for the rows shown now (y up, top at the screen's top).
struct Layout {
    S32 x, W, H, bottom;
    bool up, down;
};

// count is the number of points, from the stored count + 1. up means scrolled past row 0; down
// means points lie below the last visible row. Height is rows × ROUTE_INFO_ROW_H + 80, plus the
// arrow band when either arrow shows. Example: W 400 and origin 0 give x = -1 + 400/2 = 199.
Layout Place(S32 W)
{
    Layout l{};
    const T_NAV_GROUP_ROUTE_INFO& s = s_info;
    const U32 count = s.u16ListCountForRouteInfo > 0 ? s.u16ListCountForRouteInfo - 1u : 0u;
    l.up = s.u16FirstShowItemIndexInListForRouteInfo > 0;
    l.down = (U32)s.u16FirstShowItemIndexInListForRouteInfo + s.u16ShowItemsCountForRouteInfo < count;
    l.W = W;
    l.H = ROUTE_INFO_ROW_H * (S32)s.u16ShowItemsCountForRouteInfo + 80 + (l.up || l.down ? ROUTE_INFO_ARROW_BAND_H : 0);
    const S32 xo = (S32)T_INFO_u32XOrigin();
    l.x = xo - 1 + (800 - W - xo) / 2;
    l.bottom = 480 - l.H;
    return l;
}

// Distance and bearing texts of a leg, in the current form.
void LegTexts(double dMetres, double dBearing, char* dist, char* brg)
{
    char num[24];
    UNIT_TYPE unit = H_DATABASE_CurrentUnits(D_DISTANCE);
    T_INFO_vFormatDistance((float)dMetres, &unit, num);
    char local[kText];
    Local(local, sizeof local, num);
    // Whole miles come back as plain nautical miles, a unit with no text of
    // its own: they read "nm" as in the user's setting.
    const UNIT_TYPE shown = unit == U_NAUT_MILES ? U_NAUT_MILES_FT : unit;
    Join(dist, kText, local, H_DATABASE_pcUnitsString(shown, nCurrentLanguage()));
    snprintf(num, sizeof num, "%03.0f", dBearing);
    Local(local, sizeof local, num);
    Join(brg, kText, local, H_DATABASE_pcUnitsString(H_DATABASE_CurrentUnits(D_HEADING), nCurrentLanguage()));
}

// Right-aligns the two values: the distance ends 83 px left of right, the bearing 13 px left.
void DrawValues(BITMAP* b, S32 right, S32 y, double dMetres, double dBearing)
{
    char dist[kText], brg[kText];
    LegTexts(dMetres, dBearing, dist, brg);
    Put(b, 241, right - 83 - Width(dist), y, Regular(), dist);
    Put(b, 241, right - 13 - Width(brg), y, Regular(), brg);
}

// Three lines below the window: the point count, "Created: <time>" and the date on its own line.
void DrawSummary(BITMAP* b, const Layout& l, const ROUTE* r)
{
    const S32 top = l.bottom; // the box hangs below the window
    const S32 x = l.x - 1;
    Box(b, 238, x, top - ROUTE_INFO_FOOTER_H, l.W + 2, ROUTE_INFO_FOOTER_H, true);
    Box(b, 32, x, top - ROUTE_INFO_FOOTER_H, l.W + 2, ROUTE_INFO_FOOTER_H, false);
    char num[16], local[kText], line[kText];
    snprintf(num, sizeof num, "%d ", (int)r->nCount);
    Local(local, sizeof local, num);
    Join(line, sizeof line, local, T_NAV_GROUP_TEXT_pc(&Waypoints));
    Put(b, 35, x + 11, top - 30, Regular(), line);
    char time[64] = "", date[64] = "", sep[8];
    T_INFO_vFormatTime(r->u32DateTime, TRUE, TRUE, time, date, nullptr);
    Local(sep, sizeof sep, ": ");
    Join(line, sizeof line, T_NAV_GROUP_TEXT_pc(&Created), sep);
    U_WSTRING_vw_strncat(line, time, sizeof line, FALSE);
    Put(b, 35, x + 11, top - 60, Regular(), line);
    Put(b, 35, x + 11, top - 90, Regular(), date);
}

} // namespace

T_NAV_GROUP_ROUTE_INFO* T_NAV_GROUP_pRouteInfo(void) { return &s_info; }
POPUP_WINDOW* T_NAV_GROUP_pRouteInfoWindow(void) { return &s_window; }

// Takes the bearing from pA to pB on the projected points, turns both into degree positions and
// takes the distance along that bearing in nautical miles. The distance is stored in internal
// units. It returns FALSE when any step fails, and the outputs are then left untouched.
BOOLEAN T_NAV_GROUP_bRouteLeg(const POINT* pA, const POINT* pB, double* pdBearing, double* pdMetres)
{
    POSITION a, b;
    double brg = 0.0, nm = 0.0;
    if (!NV_bSucceeded(nv_RouteAngle(pA, pB, &brg)) || !NV_bSucceeded(nv_MeterToDegr(pA, &a)) ||
        !NV_bSucceeded(nv_MeterToDegr(pB, &b)) || !NV_bSucceeded(nv_CalcDistance(&a, &b, brg, &nm)))
        return FALSE;
    *pdBearing = brg;
    *pdMetres = dConvertToInternal(nm, D_DISTANCE, U_NAUT_MILES);
    return TRUE;
}

// Every flag is cleared first, so legs past the end and legs missing an end stay blank. Example:
// list count 5 means 4 points and 3 legs (k 0 to 2). Returns the number of legs.
U32 T_NAV_GROUP_u32RouteInfoComputeLegs(void)
{
    T_NAV_GROUP_ROUTE_INFO& s = s_info;
    const U32 count = s.u16ListCountForRouteInfo > 0 ? s.u16ListCountForRouteInfo - 1u : 0u;
    const U32 legs = count > 1 ? count - 1 : 0;
    for (U32 k = 0; k < NAV_MAX_ROUTE_POINTS; k++) {
        s.abLegValid[k] = FALSE;
        if (k >= legs)
            continue;
        // A leg is shown only with both its ends: old values never stand in.
        const WAYPOINT* a = StoredWaypoint(s.au16ListIDsForRouteInfo[k]);
        const WAYPOINT* b = StoredWaypoint(s.au16ListIDsForRouteInfo[k + 1]);
        double brg = 0.0, metres = 0.0;
        if (a == nullptr || b == nullptr || !T_NAV_GROUP_bRouteLeg(&a->pt, &b->pt, &brg, &metres))
            continue;
        s.afBRGArray[k] = UserBearing(brg);
        s.afDTGArray[k] = metres;
        s.abLegValid[k] = TRUE;
    }
    return legs;
}

// Both locks are held while the route is copied, so the snapshot is taken in one piece. A
// highlighted item that is not a used route gets a bad click and opens nothing.
void T_NAV_GROUP_vRouteInfo(U32)
{
    NavLock lock;
    T_NAV_GROUP_ROUTE_INFO& s = s_info;
    const U16 id = T_NAV_GROUP_u16HighlightedItem();
    {
        EditLock edit;
        const ROUTE* r = StoredRoute(id);
        if (r == nullptr) {
            Click(false);
            return;
        }
        // Clamps the count so the copy never runs past au16ListIDsForRouteInfo.
        const U32 count = r->nCount < NAV_MAX_ROUTE_POINTS ? r->nCount : NAV_MAX_ROUTE_POINTS;
        s.u16CurrentGroupIDForRouteInfo = id;
        // Unused entries become 0xFFFF before the route's ids are copied over the front.
        memset(s.au16ListIDsForRouteInfo, 0xFF, sizeof s.au16ListIDsForRouteInfo);
        memcpy(s.au16ListIDsForRouteInfo, r->anWaypoint, count * sizeof(U16));
        s.u16HighlightIndexForRouteInfo = 0;
        s.u16FirstShowItemIndexInListForRouteInfo = 0;
        // Stored as points + 1; every reader subtracts the 1 again.
        s.u16ListCountForRouteInfo = (U16)(count + 1);
        s.u16ShowItemsCountForRouteInfo = (U16)(count < ROUTE_INFO_ROWS ? count : ROUTE_INFO_ROWS);
        T_NAV_GROUP_u32RouteInfoComputeLegs();
    }
    log_me("waypoint manager: route information of %04X", (unsigned)id);
    POPUP_WINDOW& w = s_window;
    w.strTitle = &Show_Route_Info;
    w.nWidth = ROUTE_INFO_MIN_WIDTH;
    w.nHeight = 460;
    const S32 xo = (S32)T_INFO_u32XOrigin();
    // Centred at the minimum width; the draw function widens the window to fit its title.
    w.ptAnchor = POINT{(PIXEL)(xo + (800 - ROUTE_INFO_MIN_WIDTH - xo) / 2), 10};
    w.ppStrFooter = nullptr;
    w.pDrawFunc = T_NAV_GROUP_vRouteInfoWindowDraw;
    w.pKeyHandleFunc = T_NAV_GROUP_vRouteInfoHandleKeys;
    w.pDestoryFunc = nullptr;
    w.pData = nullptr;
    // The pointer last: the view task may draw the record as soon as it sees it.
    w.bActive = TRUE;
    T_NAV_GROUP_pPage()->pPopupWindow = &w;
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

// Draws nothing once the shown route's slot no longer holds a used route.
void T_NAV_GROUP_vRouteInfoWindowDraw(POPUP_WINDOW*, BITMAP* pBitmap)
{
    if (pBitmap == nullptr)
        return;
    NavLock lock;
    T_NAV_GROUP_ROUTE_INFO& s = s_info;
    const ROUTE* r = StoredRoute(s.u16CurrentGroupIDForRouteInfo);
    if (r == nullptr)
        return;
    U_MENU_ICONS_vInit();

    char name[48] = "", title[128], sep[8];
    T_NAV_GROUP_vItemName(s.u16CurrentGroupIDForRouteInfo, name, 40);
    if (Wide())
        U_WSTRING_vReplaceNarrowWithWide(name, sizeof name);
    Local(sep, sizeof sep, ": ");
    Join(title, sizeof title, T_NAV_GROUP_TEXT_pc(&Route_Info), sep);
    U_WSTRING_vw_strncat(title, name, sizeof title, FALSE);
    // Width is the bold title's width + 25, but at least ROUTE_INFO_MIN_WIDTH. It is kept in
    // s_info together with the footer size.
    S32 W = (S32)G_STRING_u32GetWidth(Bold(), B(title)) + 25;
    if (W < ROUTE_INFO_MIN_WIDTH)
        W = ROUTE_INFO_MIN_WIDTH;
    s.u32RouteInfoWidth = (U32)W;
    s.ptFooterSize = POINT{(PIXEL)W, (PIXEL)ROUTE_INFO_FOOTER_H};
    const Layout l = Place(W);

    // Frame, title bar, list area.
    Box(pBitmap, 237, l.x, l.bottom, l.W, l.H, true);
    Box(pBitmap, 32, l.x, l.bottom, l.W, l.H, false);
    const S32 top = 480;
    Box(pBitmap, 238, l.x + 1, top - ROUTE_INFO_TITLE_H, l.W - 2, ROUTE_INFO_TITLE_H - 1, true);
    Line(pBitmap, 239, l.x + 1, top - ROUTE_INFO_TITLE_H - 1, l.x + l.W - 2, top - ROUTE_INFO_TITLE_H - 1);
    Put(pBitmap, 35, l.x + 10, top - 28, Bold(), title);

    // With a fix the boat's leg to the first waypoint and every leg anew.
    const U32 count = s.u16ListCountForRouteInfo > 0 ? s.u16ListCountForRouteInfo - 1u : 0u;
    POINT boat;
    bool boatLeg = false;
    double boatBrg = 0.0, boatDist = 0.0;
    // With a fix, boatLeg is set even when the first waypoint is missing or the calculation fails;
    // the row then shows zero values. The route's legs are also worked out again, taking in moved
    // waypoints and the current variation.
    if (BoatPosition(&boat)) {
        const WAYPOINT* first = count > 0 ? StoredWaypoint(s.au16ListIDsForRouteInfo[0]) : nullptr;
        if (first != nullptr && T_NAV_GROUP_bRouteLeg(&boat, &first->pt, &boatBrg, &boatDist))
            boatBrg = UserBearing(boatBrg);
        else
            boatBrg = boatDist = 0.0;
        boatLeg = true;
        T_NAV_GROUP_u32RouteInfoComputeLegs();
    }

    // The "Current Position" line above the route's first waypoint.
    const S32 listTop = top - ROUTE_INFO_TITLE_H - ROUTE_INFO_ROW_H; // first row's top edge
    const U32 first = s.u16FirstShowItemIndexInListForRouteInfo;
    // The label shows only when the list is scrolled to its top.
    if (first == 0 && count > 0)
        Put(pBitmap, 35, l.x + 10, listTop + 12, Regular(), T_NAV_GROUP_TEXT_pc(&Current_Position));

    const S32 right = l.x + l.W;
    for (U32 row = 0; row < s.u16ShowItemsCountForRouteInfo && first + row < count; row++) {
        const U32 i = first + row;
        const S32 rowTop = listTop - ROUTE_INFO_ROW_H * (S32)row;
        const S32 rowBottom = rowTop - ROUTE_INFO_ROW_H;
        // The highlight index counts visible rows, not list positions.
        const bool highlighted = row == s.u16HighlightIndexForRouteInfo;
        if (highlighted) {
            for (S32 k = 0; k < 3; k++)
                Box(pBitmap, 241, l.x + 1 + k, rowBottom + k, l.W - 2 - 2 * k, ROUTE_INFO_ROW_H - 2 * k, false);
        } else if (row + 1 != s.u16HighlightIndexForRouteInfo) {
            Line(pBitmap, 236, l.x + 10, rowBottom, right - 23, rowBottom);
        }
        const U16 id = s.au16ListIDsForRouteInfo[i];
        const S32 y = rowBottom + 12;
        if (StoredWaypoint(id) != nullptr) {
            char wname[48] = "";
            T_NAV_GROUP_vItemName(id, wname, 40);
            if (Wide())
                U_WSTRING_vReplaceNarrowWithWide(wname, sizeof wname);
            Put(pBitmap, 35, l.x + 10, y, Regular(), wname);
        }
        // Row 0 carries the boat's leg to the first point; row i carries leg i - 1, which ends at
        // point i.
        if (i == 0) {
            if (boatLeg)
                DrawValues(pBitmap, right, y, boatDist, boatBrg);
        } else if (s.abLegValid[i - 1]) {
            DrawValues(pBitmap, right, y, s.afDTGArray[i - 1], s.afBRGArray[i - 1]);
        }
    }

    // The arrow icon shows which ways the list can still scroll.
    if (l.up || l.down) {
        const ICON* arrow = l.up && l.down ? &Cvl_Tavro_Footer_Both : l.up ? &Cvl_Tavro_Footer_Up : &Cvl_Tavro_Footer_Down;
        const S32 band = l.bottom + 1;
        Line(pBitmap, 236, l.x + 1, band + ROUTE_INFO_ARROW_BAND_H, right - 2, band + ROUTE_INFO_ARROW_BAND_H);
        POINT p = {(PIXEL)(l.x + (l.W - (S32)G_ICON_u32GetWidth(arrow)) / 2),
                   (PIXEL)(band + (ROUTE_INFO_ARROW_BAND_H - (S32)G_ICON_u32GetHeight(arrow)) / 2)};
        G_ICON_vPut(pBitmap, arrow, &p);
    }
    DrawSummary(pBitmap, l, r);
}

// A null key is taken as handled. Exit closes the popup and returns the page to the item list. Any
// other non-cursor key gets a bad click; the four diagonals are ignored without a click.
BOOLEAN T_NAV_GROUP_vRouteInfoHandleKeys(POPUP_WINDOW* pPopup, const MSG_KEY_CHANGE* pKey)
{
    if (pKey == nullptr)
        return TRUE;
    NavLock lock;
    T_NAV_GROUP_ROUTE_INFO& s = s_info;
    const U32 count = s.u16ListCountForRouteInfo > 0 ? s.u16ListCountForRouteInfo - 1u : 0u;
    // Visible rows from list position first: the smaller of the points left and ROUTE_INFO_ROWS.
    // Example: 10 points from position 7 leave 3.
    auto rowsFrom = [&](U32 first) {
        const U32 left = count > first ? count - first : 0;
        return (U16)(left < ROUTE_INFO_ROWS ? left : ROUTE_INFO_ROWS);
    };
    if (pKey->key == KEY_EXIT) {
        if (pPopup != nullptr)
            pPopup->bActive = FALSE;
        T_NAV_GROUP_pPage()->pPopupWindow = nullptr;
        T_NAV_GROUP_pPage()->eInputState = STATE_ITEM_LIST;
        Click(true);
        return TRUE;
    }
    if (pKey->key != KEY_CURSOR) {
        Click(false);
        return TRUE;
    }
    switch (pKey->cursor) {
    case CURSOR_NORTH:
        // Moves the highlight up inside the window, or else scrolls up by one; at the very top it
        // gives a bad click.
        if (s.u16HighlightIndexForRouteInfo > 0) {
            s.u16HighlightIndexForRouteInfo--;
        } else if (s.u16FirstShowItemIndexInListForRouteInfo > 0) {
            s.u16FirstShowItemIndexInListForRouteInfo--;
            s.u16ShowItemsCountForRouteInfo = rowsFrom(s.u16FirstShowItemIndexInListForRouteInfo);
        } else {
            Click(false);
            return TRUE;
        }
        Click(true);
        return TRUE;
    case CURSOR_SOUTH:
        // Moves the highlight down inside the window, or else scrolls while points lie below; at
        // the end it gives a bad click.
        if ((U32)s.u16HighlightIndexForRouteInfo + 1 < s.u16ShowItemsCountForRouteInfo) {
            s.u16HighlightIndexForRouteInfo++;
        } else if ((U32)s.u16FirstShowItemIndexInListForRouteInfo + s.u16ShowItemsCountForRouteInfo < count) {
            s.u16FirstShowItemIndexInListForRouteInfo++;
            s.u16ShowItemsCountForRouteInfo = rowsFrom(s.u16FirstShowItemIndexInListForRouteInfo);
        } else {
            Click(false);
            return TRUE;
        }
        Click(true);
        return TRUE;
    case CURSOR_NORTH_EAST:
    case CURSOR_SOUTH_EAST:
    case CURSOR_SOUTH_WEST:
    case CURSOR_NORTH_WEST:
        return TRUE;
    default:
        Click(false);
        return TRUE;
    }
}
