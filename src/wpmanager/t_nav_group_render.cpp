/*
 * Draws the waypoint manager page from the page record: title bar, sort bar, item list with scroll
 * bar and group path, options bar, chart preview, details of the highlighted item, instruction
 * area, then the timed note and the open popup. vRender holds RES_NAV_DATA for the whole frame,
 * first re-enters a valid directory when the current one no longer reaches the root, then calls
 * vDrawMainFrame and vDrawPopup. Every part places itself from Geo(): a left edge taken from the
 * info origin, the width up to x 800 and two panes of half that width, with y growing upward.
 * vInstallPageParts hands the renderer, the chart-scale step, the popup opener and the selection
 * test to the page.
 */
#include "wpmanager/t_nav_group_render.h"

#include <string.h>

#include <bitset>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_wstring.h"
#include "geo/nv_calc.h"
#include "geo/u_nav.h"
#include "graphics/g_box.h"
#include "graphics/g_color.h"
#include "graphics/g_line.h"
#include "graphics/g_nav_icons.h"
#include "graphics/g_string.h"
#include "graphics/g_wpm_icons.h"
#include "kernel/l_mutex.h"
#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_twr.h"
#include "navigation/t_info_format.h"
#include "platform/p_ids.h"
#include "ui/u_menu_icons.h"
#include "wpmanager/t_nav_group.h"
#include "wpmanager/t_nav_group_icons.h"
#include "wpmanager/t_nav_group_internal.h"
#include "wpmanager/t_nav_group_menu.h"
#include "wpmanager/t_nav_group_preview.h"

namespace {

using NavLock = L_MUTEX_Scope<RES_NAV_DATA>;

// 2 when the page starts at x 0, otherwise 0; vDrawMainFrame sets it before the list and group
// path read it, so a list drawn on its own uses the previous frame's value.
U32 s_u32XOriginOffset = 2;

// A name as a row shows it: 8-bit or wide, cut, with room for "...".
constexpr U32 kNameBuf = 48;

COLOR Col(U32 i) { return gCOLOR_pcolColorTable[i]; }

bool Wide() { return U_WSTRING_bIsUnicodeLanguage() != FALSE; }
const FONT_DEF* Regular() { return Wide() ? arialuni_size17_font_def_ptr : myriad_pro_size17_font_def_ptr; }
const FONT_DEF* Bold() { return Wide() ? arialuni_size17_font_def_ptr : myriad_pro_bold_size17_font_def_ptr; }

// Language numbers above 26 fall back to entry 0, and a missing entry to the empty text, so no
// caller draws a null string.
const char* Text(const ARRAY_OF_STRING_PTRS& t)
{
    const unsigned lang = nCurrentLanguage();
    const char* s = t[lang < 27 ? lang : 0];
    return s != nullptr ? s : "";
}
const BYTE* B(const char* s) { return reinterpret_cast<const BYTE*>(s); }

S32 Width(const FONT_DEF* f, const char* s) { return (S32)G_STRING_u32GetWidth(f, B(s)); }

// Draws a text with its baseline cell's lower-left at (x, y); the end x.
S32 Put(BITMAP* b, U32 colour, S32 x, S32 y, const FONT_DEF* f, const char* s)
{
    POINT p = {(PIXEL)x, (PIXEL)y};
    G_STRING_vPut(b, Col(colour), &p, f, B(s));
    return p.x;
}

void Box(BITMAP* b, U32 colour, S32 x, S32 y, S32 w, S32 h, bool filled = true)
{
    T_NAV_GROUP_vBox(b, colour, x, y, w, h, filled ? TRUE : FALSE);
}

void Line(BITMAP* b, U32 colour, S32 x0, S32 y0, S32 x1, S32 y1) { T_NAV_GROUP_vLine(b, colour, x0, y0, x1, y1); }

void Icon(BITMAP* b, const ICON* i, S32 x, S32 y)
{
    POINT p = {(PIXEL)x, (PIXEL)y};
    G_ICON_vPut(b, i, &p);
}

// Three nested one-pixel amber outlines, each one pixel further in.
void Frame3(BITMAP* b, S32 x, S32 y, S32 w, S32 h)
{
    for (S32 k = 0; k < 3; k++)
        Box(b, 241, x + k, y + k, w - 2 * k, h - 2 * k, false);
}

// The wide form of a short ASCII text.
void WideOf(const char* ascii, char* out, U32 n)
{
    U_WSTRING_vAscii2Unicode(out, ascii, n, TRUE);
}

// Compares at most GROUP_MGR_BAR_TEXT bytes in the encoding the current language uses.
bool SameText(const char* a, const char* b)
{
    if (Wide())
        return U_WSTRING_s32w_strncmp(a, b, GROUP_MGR_BAR_TEXT) == 0;
    return strncmp(a, b, GROUP_MGR_BAR_TEXT) == 0;
}

// A group id whose header chain reaches the root, bounded by the slot count
// and stopped at the first repeat; or a route id that names a route; any
// other id passes as it is.
bool T_NAV_GROUP_bIsValidAllParentGroup(U16 id)
{
    if (NAV_bIsRouteId(id))
        return T_NAV_GROUP_DATA_bIsValidGroupNavData(id) != FALSE;
    if (!NAV_bIsGroupId(id))
        return true;
    const U16 root = T_NAV_GROUP_DATA_nGetRootGroup();
    std::bitset<NAV_MAX_WAYPOINTS> seen;
    U16 g = id;
    // Each step either returns or sets a new slot bit, so the chain is left within the slot count
    // even if it loops.
    for (U32 n = 0; n <= NAV_MAX_WAYPOINTS; n++) {
        const GROUP_SLOT* h = T_NAV_pGetGroupSlot(g);
        if (h == nullptr || h->header.u8Status != WPT_STATUS_GROUP_HEADER)
            return false;
        // The header check comes first, so a root id that is not a header also fails.
        if (g == root)
            return true;
        const U32 slot = NAV_u32GroupSlot(g);
        if (slot >= NAV_MAX_WAYPOINTS || seen.test(slot))
            return false;
        seen.set(slot);
        g = h->header.u16ParentIndex;
        if (g == NAV_ID_NONE)
            return false;
    }
    return false;
}

// Indexed by the sort-menu selection 0..5; a value out of range is drawn as the first choice.
const ARRAY_OF_STRING_PTRS* const kSortChoices[] = {&Wpm_A_to_Z, &Wpm_Z_to_A, &Wpm_Newest,
                                                    &Wpm_Oldest, &Wpm_Distance, &Wpm_Icon};

// X0 left edge, W width to x 800, H half of W (each pane's width), inset 2 only at left edge 0, xL
// the drawing start X0 + inset.
struct Geometry {
    S32 X0, W, H, inset, xL;
};

// A left edge outside 0..400 is treated as 0; with X0 = 200 the result is W = 600, H = 300, inset
// 0 and xL = 200.
Geometry Geo()
{
    Geometry g;
    g.X0 = (S32)T_INFO_u32XOrigin();
    if (g.X0 < 0 || g.X0 > 400)
        g.X0 = 0;
    g.W = 800 - g.X0;
    g.H = g.W / 2;
    g.inset = g.X0 == 0 ? 2 : 0;
    g.xL = g.X0 + g.inset;
    return g;
}

void DrawTitleBar(BITMAP* b, const Geometry& g)
{
    Box(b, 238, g.xL, 439, g.W, 39);
    const char* title = Text(Waypoints_Routes_Tracks);
    // The title is centred across the whole page width by its bold width.
    Put(b, 35, g.xL + (g.W - Width(Bold(), title)) / 2, 452, Bold(), title);
    Line(b, 32, g.xL - 1, 479, 800, 479);
    Line(b, 32, g.xL - 1, 440, 800, 440);
    Line(b, 236, g.xL - 1, 478, 799, 478);
    Line(b, 239, g.xL - 1, 441, 799, 441);
    Line(b, 32, 799, 441, 799, 477);
    Line(b, 239, 798, 441, 798, 477);
}

// Outside the sort menu the choice sits right-aligned above a rule. In the menu the bar is framed;
// when the bar reads as the Reverse text only the action arrow shows; otherwise the choice is
// centred with an arrow towards each existing neighbour (none past index 5 or before 0) and none
// while searching.
void DrawHighSelectionBar(BITMAP* b, const Geometry& g, const T_NAV_GROUP_PAGE* p)
{
    Line(b, 236, g.xL, 439, g.xL + g.H - 2, 439);
    Put(b, 35, g.xL + 9, 417, Regular(), p->strHighSelectionBarText);
    S32 sel = p->s16SortByMenuSelection;
    if (sel < 0 || sel > 5)
        sel = 0;
    const char* choice = Text(*kSortChoices[sel]);
    const S32 cw = Width(Bold(), choice);
    if (p->eInputState != STATE_SORTBY_MENU) {
        Line(b, 236, g.xL + 10, 385, g.xL + g.H - 14, 385);
        Put(b, 35, g.xL + g.H - 14 - cw, 393, Bold(), choice);
        return;
    }
    Frame3(b, g.xL, 385, g.H - g.inset - 1, 54);
    if (SameText(p->strHighSelectionBarText, Text(Reverse))) {
        Icon(b, &Cvl_Tavro_Action_Arrow, g.xL + g.H - 30, 392);
        return;
    }
    const S32 x = g.xL + (g.H - cw) / 2;
    Put(b, 35, x, 393, Bold(), choice);
    if (p->eMode == MODE_SEARCH)
        return;
    if (sel < 5)
        Icon(b, &Cvl_Tavro_Selection_Arrow_Right, x + cw + 13, 387);
    if (sel >= 1)
        Icon(b, &Cvl_Tavro_Selection_Arrow_Left, x - 42, 387);
}

void DrawRightPane(BITMAP* b, const Geometry& g)
{
    Box(b, 238, g.X0 + g.H, 0, g.H, 439);
    Line(b, 32, g.X0 + g.W - 1, 0, g.X0 + g.W - 1, 439);
    Line(b, 239, g.X0 + g.W - 2, 0, g.X0 + g.W - 2, 438);
    Line(b, 236, g.X0 + g.H, 439, g.X0 + g.W - 2, 439);
    Line(b, 236, g.X0 + g.H, 82, g.X0 + g.H, 439);
    Line(b, 32, g.X0 + g.H - 1, 83, g.X0 + g.H - 1, 439);
}

// The item list's width in the left pane.
S32 ListWidth(const Geometry& g)
{
    return g.H - 7;
}

void DrawLowSelectionBar(BITMAP* b, const Geometry& g, T_NAV_GROUP_PAGE* p)
{
    // The options menu frames the bar and adds the action arrow; otherwise a single rule separates
    // it from the list.
    if (p->eInputState == STATE_OPTIONS_MENU) {
        Frame3(b, g.xL, 331, g.H - g.inset - 1, 54);
        Icon(b, &Cvl_Tavro_Action_Arrow, g.X0 + g.H - 34, 332);
    } else {
        Line(b, 32, g.xL, 331, g.X0 + g.H - 1, 331);
    }
    Put(b, 35, g.xL + 10, 363, Regular(), p->strLowSelectionBarText);
}

// One information row: "label: " on the left, the value right-aligned.
void InfoRow(BITMAP* b, const Geometry& g, S32 y, const ARRAY_OF_STRING_PTRS* label, const char* value)
{
    // The label is followed by ": " in the current encoding; 8 bytes hold its wide form and end.
    if (label != nullptr) {
        S32 x = Put(b, 35, g.X0 + g.H + 16, y, Regular(), Text(*label));
        char sep[8];
        if (Wide())
            WideOf(": ", sep, sizeof sep);
        else
            strcpy(sep, ": ");
        Put(b, 35, x, y, Regular(), sep);
    }
    // The value is right-aligned 15 pixels from the page's right edge.
    if (value != nullptr)
        Put(b, 241, g.X0 + g.W - 15 - Width(Regular(), value), y, Regular(), value);
}

// Baselines of the information rows from top to bottom, 27 pixels apart.
constexpr S32 kInfoY[8] = {244, 217, 190, 163, 136, 109, 82, 55};

// The name fills at most kNameBuf - 8 bytes, so the last 8 stay free for the ellipsis vShortenName
// may append.
void InfoName(U16 id, char* out, bool shorten)
{
    T_NAV_GROUP_vItemName(id, out, kNameBuf - 8);
    if (Wide())
        U_WSTRING_vReplaceNarrowWithWide(out, kNameBuf - 8);
    if (shorten)
        T_NAV_GROUP_vShortenName(out, kNameBuf, Regular());
}

// The formatted time goes on the "Created" row and the date on the row below, without a label.
void InfoTime(BITMAP* b, const Geometry& g, S32 row, U32 t)
{
    char time[64] = "", date[64] = "";
    T_INFO_vFormatTime(t, TRUE, TRUE, time, date, nullptr);
    InfoRow(b, g, kInfoY[row], &Created, time);
    InfoRow(b, g, kInfoY[row + 1], nullptr, date);
}

const char* VisibilityText(bool hidden) { return Text(hidden ? Hidden : Visible); }

void DrawItemInfo(BITMAP* b, const Geometry& g, const T_NAV_GROUP_PAGE* p)
{
    // Outside the item list a centred two-line prompt replaces the details.
    if (p->eInputState != STATE_ITEM_LIST) {
        for (int k = 0; k < 2; k++) {
            const char* s = Text(k == 0 ? Wpm_Select_An_Item_To : Wpm_View_Information);
            Put(b, 35, g.X0 + g.H + (g.H - Width(Regular(), s)) / 2, k == 0 ? 164 : 120, Regular(), s);
        }
        return;
    }
    const U16 id = T_NAV_GROUP_u16HighlightedItem();
    char name[kNameBuf] = "";
    switch (T_NAV_GROUP_eItemKind(id)) {
    case ITEM_GROUP: {
        const GROUP_SLOT* s = T_NAV_pGetGroupSlot(id);
        if (s == nullptr || s->header.u8Status != WPT_STATUS_GROUP_HEADER)
            return;
        InfoName(id, name, false);
        InfoRow(b, g, kInfoY[0], &Wpm_Name, name);
        InfoRow(b, g, kInfoY[1], &Wpm_Visibility, VisibilityText(s->header.bHide));
        InfoTime(b, g, 2, s->header.u32DateTime);
        break;
    }
    case ITEM_ROUTE: {
        const ROUTE* r = T_NAV_pGetRoute(NAV_u32RouteIndex(id));
        if (r == nullptr)
            return;
        InfoName(id, name, true);
        InfoRow(b, g, kInfoY[0], &Wpm_Name, name);
        InfoRow(b, g, kInfoY[1], &Wpm_Visibility, VisibilityText(r->bHide));
        InfoTime(b, g, 2, r->u32DateTime);
        break;
    }
    case ITEM_TRACK: {
        const TRACK_HEADER* t = T_NAV_pGetTrackHeader(NAV_u32TrackIndex(id));
        if (t == nullptr)
            return;
        InfoName(id, name, true);
        InfoRow(b, g, kInfoY[0], &Wpm_Name, name);
        // A track shows no visibility row, so its time starts one row higher than for groups and
        // routes.
        InfoTime(b, g, 1, t->u32DateTime);
        break;
    }
    case ITEM_WAYPOINT: {
        const WAYPOINT* w = T_NAV_pGetWaypoint(id);
        // Free slots and group slots are not waypoints and show nothing.
        if (w == nullptr || w->u8Status == WPT_STATUS_FREE || w->u8Status >= WPT_STATUS_GROUP_HEADER)
            return;
        InfoName(id, name, false);
        InfoRow(b, g, kInfoY[0], &Wpm_Name, name);
        InfoRow(b, g, kInfoY[1], &Wpm_Icon, nullptr);
        G_NAV_ICONS_vInit();
        // An icon number beyond the set shows icon 0.
        const ICON* icon = &g_NAV_Icons_Large[w->u8Icon < G_NAV_ICON_COUNT ? w->u8Icon : 0];
        Icon(b, icon, g.X0 + g.W - 15 - icon->nWidth, 215 - icon->nHeight / 4);
        InfoRow(b, g, kInfoY[2], &Icon_Category, Text(*T_NAV_GROUP_pIconCategoryName(T_NAV_GROUP_eIconCategory(w->u8Icon))));
        InfoRow(b, g, kInfoY[3], &Wpm_Visibility, VisibilityText(w->bHide));
        POSITION pos = {0, 0};
        nv_MeterToDegr(&w->pt, &pos);
        U32 fmt = F_DD_MM_MMM;
        BOOLEAN valid = FALSE;
        // The coordinate format comes from FCID_SIPF; a failed fetch, an invalid value or a format
        // outside F_DD_DDDDD..F_DD_MM_SS falls back to F_DD_MM_MMM.
        if (!H_DATABASE_bFetchU32(FCID_SIPF, &fmt, &valid, nullptr) || !valid || fmt < F_DD_DDDDD || fmt > F_DD_MM_SS)
            fmt = F_DD_MM_MMM;
        char lat[64] = "", lon[64] = "";
        U_NAV_vFormatPosition(D_POSITION_LAT, pos.lat, lat, (NAV_FORMAT_ENUM)fmt, nCurrentLanguage(), IPS_SPACE);
        U_NAV_vFormatPosition(D_POSITION_LON, pos.lon, lon, (NAV_FORMAT_ENUM)fmt, nCurrentLanguage(), IPS_SPACE);
        InfoRow(b, g, kInfoY[4], &Latitude, lat);
        InfoRow(b, g, kInfoY[5], &Longitude, lon);
        InfoTime(b, g, 6, w->u32DateTime);
        break;
    }
    default:
        break;
    }
}

void DrawInstructionArea(BITMAP* b, const Geometry& g, const T_NAV_GROUP_PAGE* p)
{
    Box(b, 238, g.xL, 0, g.W, 39);
    Line(b, 236, g.xL - 1, 38, g.xL + g.W - 2, 38);
    Line(b, 32, g.xL - 1, 0, g.xL + g.W - 1, 0);
    Line(b, 239, g.xL - 1, 1, g.xL + g.W - 2, 1);
    Line(b, 32, g.X0 + g.W - 1, 0, g.X0 + g.W - 1, 39);
    Line(b, 239, g.X0 + g.W - 2, 1, g.X0 + g.W - 2, 37);
    Put(b, 35, g.xL + 10, 13, Bold(), p->strInstructionText);
}

// Row icon by kind; a waypoint's by its icon number (the default beyond the set).
const ICON* RowIcon(U16 id, bool* pbFound)
{
    *pbFound = false;
    // pbFound stays false when the record behind the id is gone, so the list can skip that row.
    G_WPM_ICONS_vInit();
    switch (T_NAV_GROUP_eItemKind(id)) {
    case ITEM_GROUP: {
        const GROUP_SLOT* s = T_NAV_pGetGroupSlot(id);
        *pbFound = s != nullptr && s->header.u8Status == WPT_STATUS_GROUP_HEADER;
        return &wpt_mngmnt_group_icon;
    }
    case ITEM_ROUTE:
        *pbFound = T_NAV_pGetRoute(NAV_u32RouteIndex(id)) != nullptr;
        return &wpt_mngmnt_route_icon;
    case ITEM_TRACK:
        *pbFound = T_NAV_pGetTrackHeader(NAV_u32TrackIndex(id)) != nullptr;
        return &wpt_mngmnt_track_icon;
    case ITEM_WAYPOINT: {
        const WAYPOINT* w = T_NAV_pGetWaypoint(id);
        if (w == nullptr || w->u8Status == WPT_STATUS_FREE || w->u8Status >= WPT_STATUS_GROUP_HEADER)
            return nullptr;
        *pbFound = true;
        G_NAV_ICONS_vInit();
        return &g_NAV_Icons_Large[w->u8Icon < G_NAV_ICON_COUNT ? w->u8Icon : 0];
    }
    default:
        return nullptr;
    }
}

void DrawScrollBar(BITMAP* b, S32 trayX, const T_NAV_GROUP_PAGE* p)
{
    // The tray spans every visible row plus 3 pixels, upward from y 83; only the tray is drawn
    // when the list is empty or the window runs past its end.
    const U32 L = (U32)(p->u16MaxShowItems * GROUP_MGR_ROW_H + 3);
    Box(b, 239, trayX, 83, 6, (S32)L);
    const U32 N = p->u16ListCount, F = p->u16FirstShowItemIndexInList, S = p->u16ShowItemsCount;
    if (N == 0 || S == 0 || F + S > N)
        return;
    // The thumb's share of the tray is S out of N rows, at least 5 pixels; with N = 30, S = 10 and
    // F = 0 it is L/3 high and starts at 83 + 2L/3, so its top meets the tray's top.
    U32 h = S * L / N;
    if (h < 5)
        h = 5;
    S32 y = 83 + (S32)(L * (N - F - S) / N);
    const S32 top = 82 + (S32)L;
    // Rounding must not push the thumb above the tray.
    if (y + (S32)h > top)
        y = top - (S32)h;
    Box(b, 240, trayX, y, 6, (S32)h, false);
    Box(b, 241, trayX + 1, y + 1, 4, (S32)h - 2);
    Line(b, 242, trayX + 1, y, trayX + 5, y);
    Line(b, 242, trayX + 5, y, trayX + 5, y + (S32)h - 2);
}

void DrawGroupPath(BITMAP* b, S32 x, S32 w, const T_NAV_GROUP_PAGE* p)
{
    const S32 inset = (S32)s_u32XOriginOffset;
    Box(b, 238, x, 41, w + 8, 42);
    Line(b, 32, x - 1, 84, x + w + 6 - inset, 84);
    Line(b, 236, x - 1, 83, x + w + 6 - inset, 83);
    // The depth is clamped to the stored path names.
    U32 depth = p->u16CurrentGroupPathDepth;
    if (depth > GROUP_MGR_PATH_DEPTH)
        depth = GROUP_MGR_PATH_DEPTH;
    S32 pen = x + 10;
    for (U32 k = 0; k < depth; k++) {
        // The two spare bytes stay zero, so a copied name ends even when it is widened to 16-bit
        // characters.
        char name[GROUP_MGR_PATH_NAME + 2] = "";
        memcpy(name, p->strGroupPath[k], GROUP_MGR_PATH_NAME);
        if (Wide())
            U_WSTRING_vReplaceNarrowWithWide(name, sizeof name);
        if (k > 0) {
            Icon(b, &Cvl_Tavro_Action_Arrow_Left, pen, 47);
            pen += 30;
        }
        pen = Put(b, 35, pen, 55, Bold(), name);
        // Names past the screen's right edge are not drawn.
        if (pen > 800)
            break;
    }
}

} // namespace

void T_NAV_GROUP_vBox(BITMAP* pBitmap, U32 u32Colour, S32 x, S32 y, S32 w, S32 h, BOOLEAN bFilled)
{
    // Zero or negative sizes draw nothing.
    if (w <= 0 || h <= 0)
        return;
    POINT p = {(PIXEL)x, (PIXEL)y};
    if (bFilled)
        G_BOX_vDrawFilled(pBitmap, gCOLOR_pcolColorTable[u32Colour], &p, (U32)w, (U32)h);
    else
        G_BOX_vDraw(pBitmap, gCOLOR_pcolColorTable[u32Colour], &p, (U32)w, (U32)h);
}

void T_NAV_GROUP_vLine(BITMAP* pBitmap, U32 u32Colour, S32 x0, S32 y0, S32 x1, S32 y1)
{
    POINT a = {(PIXEL)x0, (PIXEL)y0}, e = {(PIXEL)x1, (PIXEL)y1};
    G_LINE_vDraw(pBitmap, gCOLOR_pcolColorTable[u32Colour], &a, &e);
}

U32 T_NAV_GROUP_u32XOriginOffset(void) { return s_u32XOriginOffset; }

void T_NAV_GROUP_vShortenName(char* pName, U32 u32Size, const FONT_DEF* pFont)
{
    // Only names at least GROUP_MGR_NAME_CUT_WIDTH wide are cut, and only in buffers of 16 bytes
    // or more. Narrow text keeps 9 characters and appends "...", 13 bytes in all.
    if (pName == nullptr || u32Size < 16 || Width(pFont, pName) < GROUP_MGR_NAME_CUT_WIDTH)
        return;
    if (Wide()) {
        // Whole 16-bit characters within 9 bytes, then a wide "...".
        U32 n = 0;
        // Steps over whole 2-byte characters while they fit in 9 bytes, so at most 4 are kept (n =
        // 8), fewer if the name ends sooner.
        while (n + 2 <= 9 && n + 1 < u32Size && (pName[n] != 0 || pName[n + 1] != 0))
            n += 2;
        char dots[8];
        WideOf("...", dots, sizeof dots);
        if (n + 8 > u32Size)
            return;
        // The wide "..." with its terminator takes all 8 bytes; a buffer too short leaves the name
        // untouched.
        memcpy(pName + n, dots, 8);
    } else {
        pName[9] = '\0';
        strcat(pName, "...");
    }
}

BOOLEAN T_NAV_GROUP_bItemSelected(U16 itemID, U16 parentID, U16 grandparentID)
{
    const T_NAV_GROUP_PAGE* p = T_NAV_GROUP_pPage();
    // The grandparent and every group above it, as one set; a chain that
    // loops ends at its first repeat.
    std::bitset<NAV_MAX_WAYPOINTS> above;
    U16 g = grandparentID;
    for (U32 n = 0; n < NAV_MAX_WAYPOINTS && NAV_bIsGroupId(g); n++) {
        const U32 slot = NAV_u32GroupSlot(g);
        if (slot >= NAV_MAX_WAYPOINTS || above.test(slot))
            break;
        above.set(slot);
        const GROUP_SLOT* h = T_NAV_pGetGroupSlot(g);
        if (h == nullptr)
            break;
        g = h->header.u16ParentIndex;
    }
    U32 count = p->u16SelectedCount;
    if (count > GROUP_MGR_LIST_SIZE)
        count = GROUP_MGR_LIST_SIZE;
    for (U32 i = 0; i < count; i++) {
        const U16 s = p->au16SelectedIDs[i];
        if (s == NAV_ID_NONE)
            continue;
        // A selected parent group covers everything shown in it.
        if (s == parentID)
            return TRUE;
        // A selected item counts only together with the parent it was selected under, so the same
        // id in another group is not framed.
        if (s == itemID && p->au16SelectedIDParents[i] == parentID)
            return TRUE;
        if (NAV_bIsGroupId(s) && NAV_u32GroupSlot(s) < NAV_MAX_WAYPOINTS && above.test(NAV_u32GroupSlot(s)))
            return TRUE;
    }
    return FALSE;
}

POINT T_NAV_GROUP_ptPopupAnchor(void)
{
    const Geometry g = Geo();
    const T_NAV_GROUP_PAGE* p = T_NAV_GROUP_pPage();
    // In the options menu the popup opens at the left pane's right edge, at the bar's height.
    if (p->eInputState == STATE_OPTIONS_MENU)
        return POINT{(PIXEL)(g.xL + g.H), 331};
    // A highlight beyond the page anchors at row 0; each row down lowers the anchor by one row
    // height.
    const S32 row = p->u16HighlightIndex < GROUP_MGR_ROWS_PER_PAGE ? (S32)p->u16HighlightIndex : 0;
    return POINT{(PIXEL)(g.xL + ListWidth(g) - 3), (PIXEL)(331 - GROUP_MGR_ROW_H * row)};
}

void T_NAV_GROUP_vDrawItemList(BITMAP* pBitmap, POINT* pptAnchor, U32 nWidth)
{
    if (pBitmap == nullptr || pptAnchor == nullptr)
        return;
    T_NAV_GROUP_PAGE* p = T_NAV_GROUP_pPage();
    const S32 x = pptAnchor->x, w = (S32)nWidth, inset = (S32)s_u32XOriginOffset;
    // Set on every draw; the scroll bar reads it for the tray height.
    p->u16MaxShowItems = GROUP_MGR_ROWS_PER_PAGE;
    const bool empty = p->u16ShowItemsCount == 0 || p->au16ShowItemIDs[0] == NAV_ID_NONE;
    // The empty-group or empty-route text shows only outside the item-list state.
    if (p->eInputState != STATE_ITEM_LIST && empty) {
        const char* s = Text(NAV_bIsRouteId(p->u16CurrentGroupID) ? Wpm_Empty_Route : Wpm_Empty_Group);
        Put(pBitmap, 35, x + (w - Width(Regular(), s)) / 2, 211, Regular(), s);
    }
    DrawScrollBar(pBitmap, x + w - inset, p);
    const bool framesSelected = p->eMode == MODE_MULTI_SELECT || p->eMode == MODE_PASTE;
    for (U32 i = 0; i < p->u16ShowItemsCount && i < GROUP_MGR_ROWS_PER_PAGE && i < GROUP_MGR_SHOW_SIZE; i++) {
        const U16 id = p->au16ShowItemIDs[i];
        if (id == NAV_ID_NONE)
            break;
        bool found = false;
        const ICON* icon = RowIcon(id, &found);
        if (!found)
            continue; // a vanished record keeps its place
        const S32 yRow = GROUP_MGR_LIST_TOP_ROW_Y - GROUP_MGR_ROW_H * (S32)i;
        Icon(pBitmap, icon, x, yRow - 1);
        // A separator is drawn above every row but the page's last.
        if (i < GROUP_MGR_ROWS_PER_PAGE - 1)
            Line(pBitmap, 236, x + 10, yRow, x + w - 13, yRow);
        const bool highlighted = p->u16HighlightIndex == i;
        // In multi-select and paste modes, selected rows get the same frame as the highlight.
        if (highlighted ||
            (framesSelected && T_NAV_GROUP_bItemSelected(id, p->u16CurrentGroupID, p->u16ParentGroupID)))
            Frame3(pBitmap, x, yRow, w - inset, GROUP_MGR_ROW_H);
        if (highlighted)
            Icon(pBitmap, &Cvl_Tavro_Action_Arrow, x - inset + w - 33, 295 - GROUP_MGR_ROW_H * (S32)i);
        char name[kNameBuf] = "";
        T_NAV_GROUP_vItemName(id, name, kNameBuf - 8);
        if (Wide())
            U_WSTRING_vReplaceNarrowWithWide(name, kNameBuf - 8);
        T_NAV_GROUP_vShortenName(name, kNameBuf, Regular());
        Put(pBitmap, 35, x + 64, 304 - GROUP_MGR_ROW_H * (S32)i, Regular(), name);
    }
    DrawGroupPath(pBitmap, x, w, p);
    Line(pBitmap, 32, x - 1, 39, 798, 39);
    Line(pBitmap, 239, x, 40, 798, 40);
}

void T_NAV_GROUP_vSetDirectoryForRender(void)
{
    T_NAV_GROUP_PAGE* p = T_NAV_GROUP_pPage();
    const U16 def = T_NAV_GROUP_DATA_nGetDefaultGroup();
    // The stored default directory is used while its parent chain still reaches the root; a route
    // gets no group path.
    if (T_NAV_GROUP_bIsValidAllParentGroup(def) && (NAV_bIsGroupId(def) || NAV_bIsRouteId(def))) {
        T_NAV_GROUP_bEnterDirectory(def, NAV_ID_NONE);
        if (!NAV_bIsRouteId(def))
            T_NAV_GROUP_vGenerateGroupPath(def);
    } else {
        const U16 root = T_NAV_GROUP_DATA_nGetRootGroup();
        // Otherwise the page returns to the root, which also becomes the stored default.
        T_NAV_GROUP_bEnterGroup(root, NAV_ID_NONE);
        T_NAV_GROUP_vGenerateGroupPath(root);
        T_NAV_GROUP_DATA_bSetDefaultGroup(root);
    }
    // Outside the item-list state no row stays highlighted after the directory changes.
    if (p->eInputState != STATE_ITEM_LIST)
        p->u16HighlightIndex = NAV_ID_NONE;
}

void T_NAV_GROUP_vDrawPopup(BITMAP* pBitmap)
{
    // The note is drawn from a copy taken under the note lock, so a note set meanwhile cannot
    // change the text mid-draw; the popup window is drawn after it and so covers it.
    POPUP_ALARMWINDOW note;
    if (T_NAV_GROUP_bCopyAlarmWindow(&note) && note.parent.bActive && note.parent.pDrawFunc != nullptr)
        note.parent.pDrawFunc(&note.parent, pBitmap);
    POPUP_WINDOW* w = T_NAV_GROUP_pPage()->pPopupWindow;
    if (w != nullptr && w->bActive && w->pDrawFunc != nullptr)
        w->pDrawFunc(w, pBitmap);
}

void T_NAV_GROUP_vDrawMainFrame(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER psWindowSpec)
{
    T_NAV_GROUP_PAGE* p = T_NAV_GROUP_pPage();
    const Geometry g = Geo();
    U_MENU_ICONS_vInit();
    // Set before the list so the list, scroll bar and group path all use this frame's inset.
    s_u32XOriginOffset = (U32)g.inset;
    Box(pBitmap, 237, g.X0, 0, g.W, 480);
    if (g.X0 == 0) {
        Line(pBitmap, 32, 0, 0, 0, 479);
        Line(pBitmap, 236, 1, 0, 1, 479);
    } else {
        Line(pBitmap, 236, g.X0 - 1, 1, g.X0 - 1, 478);
        Line(pBitmap, 32, g.X0 - 2, 1, g.X0 - 2, 479);
    }
    DrawTitleBar(pBitmap, g);
    DrawHighSelectionBar(pBitmap, g, p);
    DrawRightPane(pBitmap, g);
    POINT anchor = {(PIXEL)g.xL, 42};
    T_NAV_GROUP_vDrawItemList(pBitmap, &anchor, (U32)ListWidth(g));
    DrawLowSelectionBar(pBitmap, g, p);
    // A highlighted waypoint's position is stored as the preview centre before the preview reads
    // it.
    if (p->u16HighlightIndex != NAV_ID_NONE) {
        const U16 id = T_NAV_GROUP_u16HighlightedItem();
        if (T_NAV_GROUP_eItemKind(id) == ITEM_WAYPOINT && T_NAV_pGetWaypoint(id) != nullptr)
            T_NAV_vCopyWaypointPoint(id, T_NAV_GROUP_pChartCenter());
    }
    T_NAV_GROUP_vDrawEmbeddedChart(pBitmap, psWindowSpec, (U32)g.X0);
    DrawItemInfo(pBitmap, g, p);
    DrawInstructionArea(pBitmap, g, p);
}

void T_NAV_GROUP_vRender(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER psWindowSpec)
{
    if (pBitmap == nullptr)
        return;
    T_NAV_GROUP_PAGE* p = T_NAV_GROUP_pPage();
    // A sleeping page draws nothing, not even the note or popup.
    if (p->eInputState == STATE_SLEEP)
        return;
    // The lock is held across the directory check and all drawing, so the records read cannot
    // change mid-frame.
    NavLock lock;
    if (!T_NAV_GROUP_bIsValidAllParentGroup(p->u16CurrentGroupID))
        T_NAV_GROUP_vSetDirectoryForRender();
    T_NAV_GROUP_vDrawMainFrame(pBitmap, psWindowSpec);
    T_NAV_GROUP_vDrawPopup(pBitmap);
}

void T_NAV_GROUP_vInstallPageParts(void)
{
    // Members not set here stay zero.
    T_NAV_GROUP_PAGE_PARTS parts = {};
    parts.pfnRender = T_NAV_GROUP_vRender;
    parts.pfnComputeChartScale = T_NAV_GROUP_vComputeChartScale;
    parts.pfnOpenPopup = T_NAV_GROUP_bOpenPopup;
    parts.pfnItemSelected = T_NAV_GROUP_bItemSelected;
    T_NAV_GROUP_vSetPageParts(&parts);
}
