// The selection lists of the navigation edit screens: the waypoint list and
// the mixed waypoint and route-point list, both sorted by "SNWS", and the
// lake lists, split into letter groups. All of it runs under RES_NAV_EDIT.
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "chart/u_chart_lakelist.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_wstring.h"
#include "geo/nv_calc.h"
#include "geo/u_datum.h"
#include "graphics/g_box.h"
#include "graphics/g_line.h"
#include "kernel/l_mutex.h"
#include "navigation/t_info_format.h"
#include "navigation/t_nav_confirm.h"
#include "navscreens/t_nav_edit_internal.h"
#include "platform/p_ids.h"
#include "ui/t_menu.h"
#include "ui/u_menu.h"
#include "ui/u_menu_draw.h"

using namespace tnavedit;

namespace {

using EditLock = L_MUTEX_Scope<RES_NAV_EDIT>;
using NavLock = L_MUTEX_Scope<RES_NAV_DATA>;

// Layout in pixels, with y growing up the screen. The panel runs from its bottom up to 480, and
// the title bar fills from 441 upward. Each row is drawn below the one before by taking its height
// (54 for the sort row, 40 for an entry) off rowTop.
constexpr S32 kTitleBottom = 441, kRowsTop = 439, kSortRowH = 54, kRowH = 40, kBandH = 24;
// A lake name is cut to 40 characters. The suffix " (" + HD[0] + ")" is added only to names of at
// most 36 characters, so it lands in the 8 spare bytes of the 48-byte buffer in LakeRowText.
constexpr U32 kLakeNameMax = 40, kLakeHdNameMax = 36;

// Indexed by the NAV_WPT_SORT_ORDER value. The waypoint list offers the first three labels and the
// mixed point list the first six.
const MENU_TEXT kOrderLabels[] = {&Name, &Time, &Distance, &Waypoints, &Stayfixs, &Routes, &Loomets};
// Indexed by the NAV_LAKELIST_SORT_ORDER value. The plain lake list offers all five groups,
// including the fifth one by the Hi-Def flag; the other lake list stops at the fourth.
const MENU_TEXT kGroupLabels[] = {&Choices_A_F, &Choices_G_L, &Choices_M_R, &Choices_S_Z, &Choices_Hi_Def};

// One WptSel record serves the waypoint list and both lake lists; these two flags tell which one
// is open.
bool LakeList(void) { return s_edit.bLakeListMode || s_edit.bGmqLakeListMode; }
// Catalogue type passed to every lake-list call: 1 for the list opened with the signed callback, 0
// for the plain one. It also picks the qsort comparator.
U32 LakeType(void) { return s_edit.bGmqLakeListMode ? 1u : 0u; }

// ---- sorting ----

void SortWaypoints(NAV_WPT_SORT_ORDER e, BOOLEAN bNetworked, U16* pBuf, U32* pCount)
{
    // Only the reported count is capped at kListMax; the buffer receives whatever the sort call
    // writes.
    U32 n = 0;
    T_NAV_vGetSortedWaypoints(e, &n, pBuf, TRUE, bNetworked);
    *pCount = std::min(n, kListMax);
}

// Same as SortWaypoints for the mixed point list, capped at kPointListMax instead.
void SortPoints(NAV_WPT_SORT_ORDER e, BOOLEAN bNetworked, BOOLEAN bStartEnd, ST_POINT_TYPE_INDEX* pBuf, U32* pCount)
{
    U32 n = 0;
    T_NAV_vGetSortedPointsList(e, &n, pBuf, TRUE, bNetworked, FALSE, bStartEnd);
    *pCount = std::min(n, kPointListMax);
}

// Lowercases only ASCII A to Z; every other byte, including non-ASCII ones, comes back unchanged.
// For example 'Q' (81) gives 'q' (113), while '7' stays '7'.
U32 FoldA(U8 c) { return c >= 'A' && c <= 'Z' ? (U32)(c - 'A' + 'a') : c; }

// A record without a name is in no group. The Hi-Def group goes by the record's flag alone. A
// letter group goes by the folded first character: "Mill" folds 'M' to 'm', which lies in m..r, so
// it is in group 2. A name starting with a digit or punctuation is in no letter group.
bool InGroup(NAV_LAKELIST_SORT_ORDER g, U32 record, U32 type)
{
    const char* name = U_CHART_GENERIC_pcLakeListGetName(record, type);
    if (name == nullptr || name[0] == 0)
        return false;
    if (g == NAV_LAKELIST_SORT_BY_HI_DEF)
        return U_CHART_GENERIC_bLakeListIsHiDef(record) != FALSE;
    // The four letter ranges, indexed by group: a-f, g-l, m-r, s-z.
    static const char kFirst[4] = {'a', 'g', 'm', 's'}, kLast[4] = {'f', 'l', 'r', 'z'};
    const U32 c = FoldA((U8)name[0]);
    return g >= 0 && g < 4 && c >= (U32)kFirst[g] && c <= (U32)kLast[g];
}

// The group being sorted; guarded by RES_NAV_DATA with the catalogue its
// names point into.
LakeKey s_aLakeKeys[kListMax];

// ---- keys shared by the lists ----


bool WaypointOrderStep(bool right, NAV_WPT_SORT_ORDER cur, NAV_WPT_SORT_ORDER* next)
{
    // The waypoint list steps only among Name, Time and Distance. Right goes Name to Time to
    // Distance, and left mirrors it; the far ends are refused. Any other order, such as Waypoints
    // clamped in by setup, steps to Time in either direction.
    if (right) {
        if (cur == NAV_WPT_SORT_BY_DISTANCE)
            return false;
        *next = cur == NAV_WPT_SORT_BY_NAME ? NAV_WPT_SORT_BY_TIME
              : cur == NAV_WPT_SORT_BY_TIME ? NAV_WPT_SORT_BY_DISTANCE
                                            : NAV_WPT_SORT_BY_TIME;
    } else {
        if (cur == NAV_WPT_SORT_BY_NAME)
            return false;
        *next = cur == NAV_WPT_SORT_BY_DISTANCE ? NAV_WPT_SORT_BY_TIME
              : cur == NAV_WPT_SORT_BY_TIME     ? NAV_WPT_SORT_BY_NAME
                                                : NAV_WPT_SORT_BY_TIME;
    }
    return true;
}

// Left or right on the sort row. Lake lists step through their letter groups; the waypoint list
// steps through its sort orders.
void SortRowKey(bool right)
{
    WptSel& s = s_WptSel;
    if (LakeList()) {
        // The plain lake list can reach the Hi-Def group; the other lake list ends at s-z.
        const S32 lastGroup = s_edit.bLakeListMode ? NAV_LAKELIST_SORT_BY_HI_DEF : NAV_LAKELIST_SORT_BY_S_Z;
        const S32 g = (S32)s.eSortByLakeList + (right ? 1 : -1);
        // Stepping past either end is refused, e.g. left from a-f gives -1.
        if (g < 0 || g > lastGroup) {
            Click(false);
            return;
        }
        s.eSortByLakeList = (NAV_LAKELIST_SORT_ORDER)g;
        // Re-sorts the group into the open list's buffer; this call also sets s_WptSel.nCount.
        T_NAV_EDIT_vGetSortedLakeLists(s.eSortByLakeList, s.au16SortedIndexes, LakeType());
        Click(true);
        return;
    }
    NAV_WPT_SORT_ORDER next;
    if (!WaypointOrderStep(right, s.eSortBy, &next)) {
        Click(false);
        return;
    }
    s.eSortBy = next;
    // Stored in FCID_SNWS so the next setup of either list starts from this order.
    H_DATABASE_bUpdateValueU32(FCID_SNWS, (U32)next, P_NORMAL);
    SortWaypoints(next, TRUE, s.au16SortedIndexes, &s.nCount);
    // Keeps the position no higher than the last entry of the new count.
    s.nPosition = std::min(s.nPosition, (S32)s.nCount - 1);
    Click(true);
}

// The waypoint and lake lists close before the choice runs, so that it may
// open another screen.
void CloseAndCall(U16 entry)
{
    // The record is copied before closing, so the callbacks and entry used afterward come from the
    // list as it was when chosen.
    const WptSel s = s_WptSel;
    tnavedit::Close();
    // The signed callback is the one LakeSetup passes for its second lake list. It wins when both
    // are set; with neither set, the choice only clicks.
    if (s.pSelectSigned != nullptr)
        s.pSelectSigned((S32)entry);
    else if (s.pSelect != nullptr)
        s.pSelect(entry);
    else
        Click(true);
}

void ChooseEntry(void)
{
    WptSel& s = s_WptSel;
    // With a confirmation text, the choice waits for the answer. T_NAV_vSWSelect or
    // T_NAV_vSWCancel then runs, and both act only while StillAsked holds.
    if (s.pConfirmation != nullptr) {
        Ask();
        T_NAV_CONF_vSetup(Text(s.pConfirmation, s.nLang), T_NAV_vSWSelect, T_NAV_vSWCancel);
        Click(true);
        return;
    }
    CloseAndCall(s.au16SortedIndexes[s.nPosition]);
}

// Unlike the waypoint list, this one steps linearly through all six orders, Name to Routes; for
// example, left on Name is refused.
void SortPointsRowKey(bool right)
{
    TwrPointSel& s = s_TwrPointSel;
    const S32 next = (S32)s.eSortBy + (right ? 1 : -1);
    if (next < NAV_WPT_SORT_BY_NAME || next > NAV_WPT_SORT_BY_ROUTES) {
        Click(false);
        return;
    }
    s.eSortBy = (NAV_WPT_SORT_ORDER)next;
    H_DATABASE_bUpdateValueU32(FCID_SNWS, (U32)next, P_NORMAL);
    // The re-sort keeps the start/end inclusion chosen at setup.
    SortPoints(s.eSortBy, TRUE, s.bIncludeStartEnd, s.atSortedList, &s.nCount);
    s.nPosition = std::min(s.nPosition, (S32)s.nCount - 1);
    Click(true);
}

// Calls the choice with the screen still open, then closes it unless the
// choice opened another screen.
void ChoosePoint(const ST_POINT_TYPE_INDEX& chosen)
{
    const TwrPointSel& s = s_TwrPointSel;
    // The opening counter is read before the callback. If the callback opens another screen, the
    // counter changes and the close below is skipped, so the new screen stays.
    const U32 opening = s_edit.u32Opening.load();
    T_MENU_vRemoveMenus();
    // A local copy is handed over, because the callback takes a non-const pointer and may reopen
    // screens that overwrite the shared list.
    ST_POINT_TYPE_INDEX entry = chosen;
    if (s.pSelect != nullptr)
        s.pSelect(&entry);
    else
        Click(true);
    if (s_edit.u32Opening.load() == opening)
        tnavedit::Close();
}

// ---- drawing ----

struct Page {
    // x and w are the panel's left edge and width, and bottom is its lowest y. sortOnPage means
    // the sort row is the first row shown (top < 0), and below means entries remain past the page.
    S32 x, w, bottom;
    bool sortOnPage, below;
    S32 last; // last position on the page
};

// The panel's bottom depends on what is shown. It is 175 when scrolled past the sort row, 161 when
// the sort row shows and entries remain below, and 185 when everything fits. For example, top -1
// with more entries than a page gives sortOnPage and below, so bottom 161.
Page Layout(S32 top, U32 count, U32 w)
{
    Page p;
    p.w = (S32)w;
    p.x = PanelLeft(w);
    p.sortOnPage = top < 0;
    p.last = std::min(top + kRowsPerPage - 1, (S32)count - 1);
    p.below = p.last < (S32)count - 1;
    p.bottom = !p.sortOnPage ? 175 : p.below ? 161 : 185;
    return p;
}

// Draws the border in colour 32, an inner fill, and a 38-pixel title bar from 441 up to the top
// edge, separated by two lines.
void DrawPanel(BITMAP* b, const Page& p, const char* title)
{
    POINT corner = {(PIXEL)p.x, (PIXEL)p.bottom};
    G_BOX_vDrawFilled(b, Colour(32), &corner, (U32)p.w, (U32)(480 - p.bottom));
    POINT inner = {(PIXEL)(p.x + 1), (PIXEL)(p.bottom + 1)};
    G_BOX_vDrawFilled(b, Colour(238), &inner, (U32)(p.w - 2), (U32)(480 - p.bottom - 2));
    POINT bar = {(PIXEL)(p.x + 1), (PIXEL)kTitleBottom};
    G_BOX_vDrawFilled(b, Colour(239), &bar, (U32)(p.w - 2), 38);
    G_LINE_vSpan(b, Colour(32), (PIXEL)p.x, (PIXEL)(p.x + p.w - 1), (PIXEL)kTitleBottom);
    G_LINE_vSpan(b, Colour(236), (PIXEL)p.x, (PIXEL)(p.x + p.w - 1), (PIXEL)(kTitleBottom - 1));
    Put(b, Colour(35), p.x + 10, 452, Font17(true), title);
    // The scroll tab is drawn only when rows are hidden above (sort row scrolled off) or below.
    if (!p.sortOnPage || p.below) {
        POINT tab = {(PIXEL)p.x, (PIXEL)(p.bottom + kBandH)};
        T_NAV_vDrawScrollTab(b, &tab, (U32)p.w, !p.sortOnPage, p.below);
    }
}

// The sort row; labels are the orders or groups the row steps through.
void DrawSortRow(BITMAP* b, const Page& p, S32 rowTop, bool selected, const MENU_TEXT* labels, U32 nLabels,
                 U32 nMeasured, U32 current, U32 nLang, S32 labelDrop)
{
    // The "Sort By" caption sits on the left of the 54-pixel row.
    const S32 y = rowTop - kSortRowH;
    Put(b, Colour(35), p.x + 11, y + 20, Font17(false), Text(&Sort_By, nLang));
    // An order or group outside the label table shows an empty label.
    const char* label = current < nLabels ? Text(labels[current], nLang) : "";
    // Unselected, only the current label is drawn, right-aligned 11 pixels from the panel edge.
    if (!selected) {
        const FONT_DEF* f = Font17(true);
        Put(b, Colour(35), p.x + p.w - 11 - (S32)Width(f, label), rowTop - labelDrop, f, label);
        return;
    }
    // Selected, the box is as wide as the widest of the first nMeasured labels, at least 120, plus
    // 64. A widest label of 150 gives a 214-pixel box centred in the panel.
    U32 widest = 120;
    for (U32 i = 0; i < nMeasured && i < nLabels; i++)
        widest = std::max(widest, Width(Font14(true), Text(labels[i], nLang)));
    const U32 boxW = widest + 64, boxH = 28;
    M_SELECTION_BOX_PARAMETERS params = {};
    params.pSelectionList = labels;
    params.CurSelection = (U8)current;
    params.numberSelections = nLabels;
    const POINT at = {(PIXEL)(p.x + (p.w - (S32)boxW) / 2), (PIXEL)(rowTop - 28 - (S32)boxH / 2)};
    U_MENU_vDrawControlSelectionBox(b, at, (U8)current, &params, boxW, boxH, Colour(238));
    DrawSelectionFrame(b, p.x, y, (U32)p.w, kSortRowH);
}

// A separator line tops every entry row. The action arrow and selection frame appear only on the
// selected row.
void DrawEntryRow(BITMAP* b, const Page& p, S32 rowTop, bool selected, const char* text)
{
    const S32 y = rowTop - kRowH;
    G_LINE_vSpan(b, Colour(236), (PIXEL)(p.x + 11), (PIXEL)(p.x + p.w - 12), (PIXEL)rowTop);
    Put(b, Colour(35), p.x + 11, y + 13, Font17(false), text);
    if (selected) {
        DrawActionArrow(b, p.x + p.w, y, kRowH);
        DrawSelectionFrame(b, p.x, y, (U32)p.w, kRowH);
    }
}

// Three nested boxes hang below the panel bottom with height h. Line i is drawn 26 + 30*i pixels
// below that bottom, so 136 fits four lines at 26, 56, 86 and 116.
void DrawInfoBox(BITMAP* b, const Page& p, S32 h, const char* const* lines, U32 n)
{
    POINT corner = {(PIXEL)p.x, (PIXEL)(p.bottom - h)};
    G_BOX_vDrawFilled(b, Colour(32), &corner, (U32)p.w, (U32)h);
    POINT mid = {(PIXEL)(p.x + 1), (PIXEL)(p.bottom - h + 1)};
    G_BOX_vDrawFilled(b, Colour(236), &mid, (U32)(p.w - 2), (U32)(h - 2));
    POINT inner = {(PIXEL)(p.x + 2), (PIXEL)(p.bottom - h + 2)};
    G_BOX_vDrawFilled(b, Colour(239), &inner, (U32)(p.w - 4), (U32)(h - 4));
    for (U32 i = 0; i < n; i++)
        Put(b, Colour(35), p.x + 10, p.bottom - 26 - (S32)i * 30, Font17(false), lines[i]);
}

// A text of the store or the catalogue as the current text mode draws it.
void Displayed(const char* in, char* out, U32 size)
{
    // In a Unicode language, text not already wide is widened from ASCII. Otherwise it is copied
    // with the wide-aware copy, unconverted.
    if (U_WSTRING_bIsUnicodeLanguage() && !U_WSTRING_bReadsAsWide(in))
        U_WSTRING_vAscii2Unicode(out, in, size, TRUE);
    else
        U_WSTRING_vw_strncpy(out, in, size, FALSE);
}

// Long selection prompts become short titles. The point-list-only prompts are mapped only for the
// mixed list, and any other title passes through.
const ARRAY_OF_STRING_PTRS* ShownTitle(const ARRAY_OF_STRING_PTRS* t, bool mixed)
{
    if (t == &Select_Waypoint_To_Move_Cursor_To || (mixed && t == &Select_Point_To_Cursor_To))
        return &Cursor_To;
    if (t == &Select_Waypoint_to_Go_To || (mixed && t == &Nav_Select_Point_To_GoTo))
        return &Go_To;
    if (t == &Select_Waypoint_to_Target)
        return &Target;
    return t;
}

// Position, "Created" time and date of a stored point.
void InfoLines(POINT pt, U32 created, NAV_FORMAT_ENUM fmt, U32 nLang, U32 panelW, char (*lines)[96])
{
    POSITION pos = {0.0, 0.0};
    nv_MeterToDegr(&pt, &pos);
    U32 datum = 0;
    // The stored datum is applied only when valid and below NO_MORE_DATUMS; otherwise the WGS84
    // position is shown.
    if (H_DATABASE_bFetchValidU32(FCID_SDTM, &datum) && datum < NO_MORE_DATUMS)
        WGS84_2_Datum(pos.lat, pos.lon, &pos.lat, &pos.lon, (DATUM_PLANE)datum);
    U_NAV_vFormatPosition(D_POSITION_LAT, pos.lat, lines[0], fmt, nLang, IPS_SPACE);
    U_NAV_vFormatPosition(D_POSITION_LON, pos.lon, lines[1], fmt, nLang, IPS_SPACE);
    char time[32] = {}, date[32] = {};
    T_INFO_vFormatTime(created, TRUE, TRUE, time, date, nullptr);
    const bool wide = U_WSTRING_bIsUnicodeLanguage();
    auto created_line = [&](char* out) {
        char head[64] = {};
        // Copied with 4 bytes kept free so the separator still fits.
        U_WSTRING_vw_strncpy(head, Text(&Created, nLang), sizeof head - 4, FALSE);
        // Wide languages get ":" appended as a wide string; others get ": " as plain bytes.
        if (wide)
            U_WSTRING_vAscii2UnicodeCat(head, ":", sizeof head);
        else
            strncat(head, ": ", sizeof head - strlen(head) - 1);
        U_WSTRING_vw_strncpy(out, head, 96, FALSE);
        U_WSTRING_vw_strncat(out, time, 96, FALSE);
    };
    created_line(lines[2]);
    // When the created line plus the date is wider than the panel less 32, the time is formatted
    // again with its first flag cleared and the line rebuilt. The date line is unaffected.
    if (Width(Font17(false), lines[2]) + Width(Font17(false), date) > panelW - 32) {
        T_INFO_vFormatTime(created, FALSE, TRUE, time, nullptr, nullptr);
        created_line(lines[2]);
    }
    U_WSTRING_vw_strncpy(lines[3], date, 96, FALSE);
}

void WaypointRowText(U32 pos, char* out, U32 size)
{
    // Two spare zero bytes keep the copy terminated even for a name filling WAYPOINT::sName.
    char name[sizeof(WAYPOINT::sName) + 2] = {};
    T_NAV_vCopyWaypointName(s_WptSel.au16SortedIndexes[pos], name, sizeof name);
    Displayed(name, out, size);
}

void LakeRowText(U32 pos, char* out, U32 size)
{
    const WptSel& s = s_WptSel;
    const U32 rec = s.au16SortedIndexes[pos];
    const char* name = U_CHART_GENERIC_pcLakeListGetName(rec, LakeType());
    // Zero-filled, so the cut stays terminated even when strncpy fills all 40 bytes.
    char cut[kLakeNameMax + 8] = {};
    if (name != nullptr)
        strncpy(cut, name, kLakeNameMax);
    // Only in the plain lake list, and not in the Hi-Def group itself (where every lake has the
    // flag), is a Hi-Def lake marked with the suffix.
    if (s_edit.bLakeListMode && s.eSortByLakeList != NAV_LAKELIST_SORT_BY_HI_DEF &&
        U_CHART_GENERIC_bLakeListIsHiDef(rec) && strlen(cut) <= kLakeHdNameMax) {
        strcat(cut, " (");
        strcat(cut, HD[0]);
        strcat(cut, ")");
    }
    Displayed(cut, out, size);
}

} // namespace

// ---- Setups ----

BOOLEAN T_NAV_EDIT_bSelectWaypointSetup(NAV_WAYPOINT_SELECTED pSelect, const ARRAY_OF_STRING_PTRS* pConfirmation,
                                        const ARRAY_OF_STRING_PTRS* pTitle, BOOLEAN bIncludeNetworked)
{
    // Starts from the stored order, capped at Waypoints, or Name when none is stored.
    EditLock lock;
    U32 v = 0;
    NAV_WPT_SORT_ORDER order = NAV_WPT_SORT_BY_NAME;
    if (H_DATABASE_bFetchValidU32(FCID_SNWS, &v))
        order = (NAV_WPT_SORT_ORDER)std::min(v, (U32)NAV_WPT_SORT_BY_WAYPOINTS);
    // Sorted aside first: a refused opening leaves an open list as it was.
    static U16 s_scratch[kListMax];
    U32 n = 0;
    SortWaypoints(order, bIncludeNetworked, s_scratch, &n);
    if (n == 0)
        return FALSE;
    memcpy(s_au16SortedIndexes, s_scratch, n * sizeof(U16));
    s_edit.bLakeListMode = s_edit.bGmqLakeListMode = FALSE;
    // Position and top -1 select the sort row and put it on the page.
    s_WptSel = WptSel{-1, -1, s_au16SortedIndexes, n, order, NAV_LAKELIST_SORT_BY_A_F, PositionFormat(),
                      nCurrentLanguage(), pSelect, pConfirmation, nullptr};
    Open(NAV_EDIT_SELECT_WAYPOINT, pTitle, T_NAV_EDIT_vRender);
    return TRUE;
}

BOOLEAN T_NAV_EDIT_bSelectTWRPointSetup(NAV_POINT_SELECTED pSelect, const ARRAY_OF_STRING_PTRS* pConfirmation,
                                        const ARRAY_OF_STRING_PTRS* pTitle, BOOLEAN bIncludeNetworked,
                                        BOOLEAN bIncludeStartEnd, BOOLEAN bAllowFlyoutPositionMenu)
{
    EditLock lock;
    U32 v = 0;
    NAV_WPT_SORT_ORDER order = NAV_WPT_SORT_BY_NAME;
    // Only the six orders the row offers; anything else starts from "Name".
    if (H_DATABASE_bFetchValidU32(FCID_SNWS, &v) && v <= NAV_WPT_SORT_BY_ROUTES)
        order = (NAV_WPT_SORT_ORDER)v;
    s_edit.bLakeListMode = s_edit.bGmqLakeListMode = FALSE;
    TwrPointSel& s = s_TwrPointSel;
    // Zeroed first, so fields not set below start cleared; the sorted list lives in the shared
    // s_atPointList.
    s = TwrPointSel{};
    s.atSortedList = s_atPointList;
    SortPoints(order, bIncludeNetworked, bIncludeStartEnd, s.atSortedList, &s.nCount);
    s.nPosition = s.nTop = -1;
    s.eSortBy = order;
    s.ePosFormat = PositionFormat();
    s.nLang = nCurrentLanguage();
    s.pSelect = pSelect;
    s.pConfirmation = pConfirmation;
    s.bAllowFlyoutPositionMenu = bAllowFlyoutPositionMenu;
    s.bIncludeStartEnd = bIncludeStartEnd;
    // Unlike the waypoint list, the screen opens even with no points, and FALSE then only reports
    // the empty list.
    Open(NAV_EDIT_SELECT_TWR_POINT, pTitle, T_NAV_EDIT_vRender);
    return s.nCount > 0 ? TRUE : FALSE;
}

namespace {

// Opens on the first non-empty letter group from a-f to s-z. If no lake starts with a-f but some
// start with g-l, it opens on g-l; the Hi-Def group is never the first one shown.
BOOLEAN LakeSetup(bool gmq, NAV_LAKE_SELECTED pSelect, NAV_GMQ_LAKE_SELECTED pSelectSigned,
                  const ARRAY_OF_STRING_PTRS* pConfirmation, const ARRAY_OF_STRING_PTRS* pTitle)
{
    EditLock lock;
    static U16 s_scratch[kListMax];
    const U32 type = gmq ? 1u : 0u;
    NAV_LAKELIST_SORT_ORDER g = NAV_LAKELIST_SORT_BY_A_F;
    // Built aside: the open screen's count is set only once this one opens.
    const WptSel kept = s_WptSel;
    for (;;) {
        T_NAV_EDIT_vGetSortedLakeLists(g, s_scratch, type);
        if (s_WptSel.nCount > 0 || g == NAV_LAKELIST_SORT_BY_S_Z)
            break;
        g = (NAV_LAKELIST_SORT_ORDER)(g + 1);
    }
    const U32 n = s_WptSel.nCount;
    s_WptSel = kept;
    if (n == 0)
        return FALSE;
    memcpy(s_au16SortedIndexes, s_scratch, n * sizeof(U16));
    // Exactly one of the two lake flags is set.
    s_edit.bLakeListMode = gmq ? FALSE : TRUE;
    s_edit.bGmqLakeListMode = gmq ? TRUE : FALSE;
    s_WptSel = WptSel{-1, -1, s_au16SortedIndexes, n, NAV_WPT_SORT_BY_NAME, g, PositionFormat(),
                      nCurrentLanguage(), pSelect, pConfirmation, pSelectSigned};
    Open(NAV_EDIT_SELECT_WAYPOINT, pTitle, T_NAV_EDIT_vRender);
    return TRUE;
}

} // namespace

BOOLEAN T_NAV_EDIT_bSelectLakeListSetup(NAV_LAKE_SELECTED pSelect, const ARRAY_OF_STRING_PTRS* pConfirmation,
                                        const ARRAY_OF_STRING_PTRS* pTitle)
{
    return LakeSetup(false, pSelect, nullptr, pConfirmation, pTitle);
}

BOOLEAN T_NAV_EDIT_bSelectGmqLakeListSetup(NAV_GMQ_LAKE_SELECTED pSelect, const ARRAY_OF_STRING_PTRS* pConfirmation,
                                           const ARRAY_OF_STRING_PTRS* pTitle)
{
    return LakeSetup(true, nullptr, pSelect, pConfirmation, pTitle);
}

// Works under RES_NAV_DATA. It collects every record of the group, sorts them by name and writes
// their record numbers into the buffer, which must hold kListMax entries. The count goes to
// s_WptSel.nCount after the lock is released.
void T_NAV_EDIT_vGetSortedLakeLists(NAV_LAKELIST_SORT_ORDER eGroup, U16* pu16Buffer, U32 u32ListType)
{
    U32 kept = 0;
    {
        NavLock lock;
        const U32 n = U_CHART_GENERIC_nLakeListGetNumberOfRecords(u32ListType);
        // A catalogue may hold more lakes in a group than the buffer: the rest is cut.
        for (U32 r = 0; r < n && r <= 0xFFFF && kept < kListMax; r++)
            if (InGroup(eGroup, r, u32ListType)) {
                const char* name = U_CHART_GENERIC_pcLakeListGetName(r, u32ListType);
                // The keys point into the catalogue's names, which is why they are sorted and read
                // only while the lock is held.
                s_aLakeKeys[kept++] = LakeKey{name != nullptr ? name : "", (U16)r};
            }
        // qsort is not stable, so lakes with equal names may come out in either record order.
        qsort(s_aLakeKeys, kept, sizeof(LakeKey),
              u32ListType == 1 ? T_NAV_EDIT_nCompareGmqLakeListItemsByName : T_NAV_EDIT_nCompareLakeListItemsByName);
        for (U32 i = 0; i < kept; i++)
            pu16Buffer[i] = s_aLakeKeys[i].u16Record;
    }
    s_WptSel.nCount = kept;
}

// Compares names with only A to Z case-folded.
int T_NAV_EDIT_nCompareLakeListItemsByName(const void* pA, const void* pB)
{
    return (int)T_NAV_EDIT_s32StrcmpIgnoreCase(static_cast<const LakeKey*>(pA)->pName,
                                               static_cast<const LakeKey*>(pB)->pName);
}

// The fishing list's names follow the same rule.
int T_NAV_EDIT_nCompareGmqLakeListItemsByName(const void* pA, const void* pB)
{
    return T_NAV_EDIT_nCompareLakeListItemsByName(pA, pB);
}

BOOLEAN T_NAV_vCopyLakeListPoint(U32 nIndex, POINT* pptMM, S32* ps32Scale)
{
    // The record is checked only against catalogue type 0, and null outputs are refused.
    if (pptMM == nullptr || ps32Scale == nullptr || !U_CHART_GENERIC_bLakeListIsRecordValid(nIndex, 0))
        return FALSE;
    NavLock lock;
    const POSITION pos = {U_CHART_GENERIC_dLakeListGetLatitude(nIndex), U_CHART_GENERIC_dLakeListGetLongitude(nIndex)};
    // A failed degree-to-metre conversion returns FALSE and leaves the scale unset.
    if (!NV_bSucceeded(nv_DegrToMeter(&pos, pptMM)))
        return FALSE;
    *ps32Scale = U_CHART_GENERIC_s32LakeListGetChartScale(nIndex);
    return TRUE;
}

// Walks both strings until a folded byte differs or both end. "abc" against "ABD" matches a and b,
// then c (99) < d (100) gives -1. At most u32Max characters are compared.
S32 T_NAV_EDIT_s32StrncmpIgnoreCase(const char* pA, const char* pB, U32 u32Max)
{
    // The first characters are compared even for a limit of 0.
    for (U32 i = 0; i < u32Max || i == 0; i++) {
        const U32 a = FoldA((U8)pA[i]), b = FoldA((U8)pB[i]);
        if (a != b)
            return a < b ? -1 : 1;
        if (a == 0)
            return 0;
    }
    return 0;
}

S32 T_NAV_EDIT_s32StrcmpIgnoreCase(const char* pA, const char* pB)
{
    // The largest U32 limit makes this a full-string comparison.
    return T_NAV_EDIT_s32StrncmpIgnoreCase(pA, pB, 0xFFFFFFFFu);
}

// ---- keys ----

// The caller has the position and top of its record.
bool tnavedit::MoveRow(const MSG_KEY_CHANGE* k, S32& pos, S32& top, U32 count, bool bWrap, S32 first, S32 rows)
{
    // In the mixed point list a first of -1 makes the sort row the top stop.
    const S32 last = (S32)count - 1;
    if (IsCursor(k, CURSOR_NORTH)) {
        // At the top stop, up is refused without wrap. With wrap it jumps to the last entry and
        // shows the final page: count 10, rows 6, first -1 gives pos 9 and top max(4, -1) = 4.
        if (pos <= first) {
            if (!bWrap) {
                Click(false);
                return true;
            }
            pos = last;
            top = std::max(last - (rows - 1), first);
            // An empty list has no last entry, so wrapping stays on the first row.
            if (count == 0)
                pos = top = first;
        } else {
            pos--;
            if (pos < top)
                top--;
        }
    } else {
        if (pos >= last) {
            if (!bWrap) {
                Click(false);
                return true;
            }
            // Down past the last entry wraps to the first row and its page.
            pos = top = first;
        } else {
            pos++;
            // The page scrolls one row when the selection leaves it.
            if (pos > top + (rows - 1))
                top++;
        }
    }
    // Moves click only on the first press, so auto-repeat is silent; refusals click every time.
    if (FirstPress(k))
        Click(true);
    return true;
}

bool tnavedit::ListKeys(const MSG_KEY_CHANGE* k)
{
    WptSel& s = s_WptSel;
    if (k->key == KEY_EXIT) {
        tnavedit::Close();
        Click(true);
        return true;
    }
    // Other keys return false for the caller to handle.
    if (k->key != KEY_CURSOR)
        return false;
    if (IsCursor(k, CURSOR_NORTH) || IsCursor(k, CURSOR_SOUTH))
        return MoveRow(k, s.nPosition, s.nTop, s.nCount, LakeList());
    const bool right = IsCursor(k, CURSOR_EAST);
    if (!right && !IsCursor(k, CURSOR_WEST)) {
        Click(false);
        return true;
    }
    // Left or right on the sort row changes the order or group. On an entry, right chooses it and
    // left is refused.
    if (s.nPosition < 0)
        SortRowKey(right);
    else if (right && s.nPosition < (S32)s.nCount)
        ChooseEntry();
    else
        Click(false);
    return true;
}

bool tnavedit::TwrPointKeys(const MSG_KEY_CHANGE* k)
{
    TwrPointSel& s = s_TwrPointSel;
    if (k->key == KEY_EXIT) {
        tnavedit::Close();
        Click(true);
        return true;
    }
    if (k->key != KEY_CURSOR)
        return false;
    // The mixed list never wraps.
    if (IsCursor(k, CURSOR_NORTH) || IsCursor(k, CURSOR_SOUTH))
        return MoveRow(k, s.nPosition, s.nTop, s.nCount, false);
    const bool right = IsCursor(k, CURSOR_EAST);
    if (!right && !IsCursor(k, CURSOR_WEST)) {
        Click(false);
        return true;
    }
    if (s.nPosition < 0) {
        SortPointsRowKey(right);
    } else if (right && s.nPosition < (S32)s.nCount) {
        if (s.pConfirmation != nullptr) {
            Ask();
            // The answer comes back through T_NAV_vSelectTWRPoint; cancelling shares the waypoint
            // list's handler.
            T_NAV_CONF_vSetup(Text(s.pConfirmation, s.nLang), T_NAV_vSelectTWRPoint, T_NAV_vSWCancel);
            Click(true);
        } else {
            ChoosePoint(s.atSortedList[s.nPosition]);
        }
    } else {
        Click(false);
    }
    return true;
}

// ---- confirmation answers: under the module mutex, and only for the
// screen that asked, still open with its selection ----

void T_NAV_vSWSelect(void)
{
    EditLock lock;
    const WptSel& s = s_WptSel;
    // The answer acts only if this screen asked, is still the waypoint list, and still has a valid
    // selection. Otherwise the asking screen is closed and the key refused.
    if (!StillAsked() || s_edit.eState.load() != NAV_EDIT_SELECT_WAYPOINT || s.nPosition < 0 ||
        s.nPosition >= (S32)s.nCount) {
        if (StillAsked())
            tnavedit::Close();
        Click(false);
        return;
    }
    CloseAndCall(s.au16SortedIndexes[s.nPosition]);
}

void T_NAV_vSWCancel(void)
{
    EditLock lock;
    // Closes only the screen that asked, but clicks in any case.
    if (StillAsked())
        tnavedit::Close();
    Click(true);
}

void T_NAV_vSelectTWRPoint(void)
{
    EditLock lock;
    const TwrPointSel& s = s_TwrPointSel;
    // Same checks as T_NAV_vSWSelect for the mixed list.
    if (!StillAsked() || s_edit.eState.load() != NAV_EDIT_SELECT_TWR_POINT || s.nPosition < 0 ||
        s.nPosition >= (S32)s.nCount) {
        if (StillAsked())
            tnavedit::Close();
        Click(false);
        return;
    }
    ChoosePoint(s.atSortedList[s.nPosition]);
}

// ---- drawing ----

void T_NAV_vSelectWaypointRender(BITMAP* b)
{
    const WptSel& s = s_WptSel;
    const bool lakes = LakeList();
    // Row texts are built under RES_NAV_DATA first so the panel can be sized to the widest one.
    char text[kRowsPerPage][96] = {};
    U32 widest = 0;
    const S32 last = std::min(s.nTop + kRowsPerPage - 1, (S32)s.nCount - 1);
    {
        NavLock lock;
        for (S32 r = std::max(s.nTop, (S32)0); r <= last; r++) {
            char* t = text[r - s.nTop];
            if (lakes)
                LakeRowText((U32)r, t, sizeof text[0]);
            else
                WaypointRowText((U32)r, t, sizeof text[0]);
            widest = std::max(widest, Width(Font17(false), t));
        }
    }
    // Width is the larger of max(menu minimum, 268) + 1 and widest + 40. A widest row of 300 gives
    // 340.
    const U32 w = std::max(std::max(T_MENU_u32GetMinMenuWidth(), 268u) + 1, widest + 40);
    const Page p = Layout(s.nTop, s.nCount, w);
    const ARRAY_OF_STRING_PTRS* title = lakes ? s_edit.pTitle : ShownTitle(s_edit.pTitle, false);
    DrawPanel(b, p, Text(title, s.nLang));
    S32 rowTop = kRowsTop;
    // The loop also runs for r = -1 to draw the sort row. With no entries (last < 0) it stops
    // after that row.
    for (S32 r = s.nTop; r <= last || r < 0; r++) {
        if (r < 0) {
            if (lakes)
                DrawSortRow(b, p, rowTop, s.nPosition < 0, kGroupLabels, s_edit.bLakeListMode ? 5 : 4, 3,
                            (U32)s.eSortByLakeList, s.nLang, 34);
            else
                DrawSortRow(b, p, rowTop, s.nPosition < 0, kOrderLabels, 3, 3, (U32)s.eSortBy, s.nLang, 34);
            rowTop -= kSortRowH;
            if (last < 0)
                break;
            continue;
        }
        DrawEntryRow(b, p, rowTop, r == s.nPosition, text[r - s.nTop]);
        rowTop -= kRowH;
    }
    // The info box shows only while an entry is selected.
    if (s.nPosition < 0 || s.nPosition >= (S32)s.nCount)
        return;
    const U32 entry = s.au16SortedIndexes[s.nPosition];
    if (lakes) {
        // The plain lake list shows two catalogue info lines. The other lake list draws the
        // 72-pixel box with no lines.
        char l1[192] = {}, l2[192] = {};
        if (s_edit.bLakeListMode) {
            Displayed(U_CHART_GENERIC_pcLakeListGetInfo1(entry), l1, sizeof l1);
            Displayed(U_CHART_GENERIC_pcLakeListGetInfo2(entry), l2, sizeof l2);
        }
        const char* lines[2] = {l1, l2};
        DrawInfoBox(b, p, 72, lines, s_edit.bLakeListMode ? 2 : 0);
        return;
    }
    WAYPOINT wp;
    {
        NavLock lock;
        // The waypoint is copied under the lock and formatted after it is released.
        T_NAV_vCopyWaypoint(entry, &wp);
    }
    char info[4][96] = {};
    InfoLines(wp.pt, wp.u32DateTime, s.ePosFormat, s.nLang, (U32)p.w, info);
    const char* lines[4] = {info[0], info[1], info[2], info[3]};
    DrawInfoBox(b, p, 136, lines, 4);
}

void T_NAV_vSelectTWRPointRender(BITMAP* b)
{
    T_MENU_vDrawMaskBackground(b);
    const TwrPointSel& s = s_TwrPointSel;
    char text[kRowsPerPage][96] = {};
    U32 widest = 0;
    const S32 last = std::min(s.nTop + kRowsPerPage - 1, (S32)s.nCount - 1);
    char toStart[32] = {};
    // The "to start" text is measured with each name so the panel is wide enough for rows that
    // show it.
    Displayed(Text(&to_start, s.nLang), toStart, sizeof toStart);
    {
        NavLock lock;
        for (S32 r = std::max(s.nTop, (S32)0); r <= last; r++) {
            char name[64] = {};
            T_NAV_vGetTwrPointName(s.atSortedList[r], name, sizeof name, TRUE);
            char* t = text[r - s.nTop];
            Displayed(name, t, sizeof text[0]);
            char measured[160] = {};
            U_WSTRING_vw_strncpy(measured, t, sizeof measured, FALSE);
            U_WSTRING_vw_strncat(measured, toStart, sizeof measured, FALSE);
            widest = std::max(widest, Width(Font17(false), measured));
        }
    }
    // At least 267 pixels; otherwise one less than the widest measured row.
    const U32 w = std::max(267u, widest > 0 ? widest - 1 : 0u);
    const Page p = Layout(s.nTop, s.nCount, w);
    DrawPanel(b, p, Text(ShownTitle(s_edit.pTitle, true), s.nLang));
    S32 rowTop = kRowsTop;
    for (S32 r = s.nTop; r <= last || r < 0; r++) {
        if (r < 0) {
            // All six orders are offered and measured, and the label sits 25 pixels below the row
            // top rather than 34.
            DrawSortRow(b, p, rowTop, s.nPosition < 0, kOrderLabels, 6, 6, (U32)s.eSortBy, s.nLang, 25);
            rowTop -= kSortRowH;
            if (last < 0)
                break;
            continue;
        }
        DrawEntryRow(b, p, rowTop, r == s.nPosition, text[r - s.nTop]);
        rowTop -= kRowH;
    }
    if (s.nPosition < 0 || s.nPosition >= (S32)s.nCount)
        return;
    // Date, time and position of the selected point are read under the lock.
    U32 when = 0;
    POINT pt = {0, 0};
    {
        NavLock lock;
        T_NAV_vGetTwrPointDateTime(s.atSortedList[s.nPosition], &when, &pt);
    }
    char info[4][96] = {};
    InfoLines(pt, when, s.ePosFormat, s.nLang, (U32)p.w, info);
    const char* lines[4] = {info[0], info[1], info[2], info[3]};
    DrawInfoBox(b, p, 136, lines, 4);
}
