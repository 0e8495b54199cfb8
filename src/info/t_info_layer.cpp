/*
 * Draws the data-box layer for chart, sonar and bare views. Each view entry sets alpha from the
 * window's user value and picks a five-key selection table. Common then chooses, by data-box
 * option and the view in "CVEW", between the column of slots with separators and a sonar or chart
 * overlay. It then draws the cursor bar and, while navigating, a man-overboard or destination bar.
 * The bottom bar shifts right of the column when the fifth box holds a descriptor. Diagnostic
 * views 151 to 153 force the column on.
 */
#include "info/t_info_layer.h"

#include <string.h>

#include <initializer_list>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_language.h"
#include "core/u_wstring.h"
#include "graphics/g_box.h"
#include "graphics/g_icon.h"
#include "graphics/g_line.h"
#include "graphics/g_nav_icons.h"
#include "graphics/g_string.h"
#include "info/t_info.h"
#include "info/t_info_box.h"
#include "info/t_info_cursor.h"
#include "info/t_info_overlay.h"
#include "navdata/t_nav_twr.h"
#include "navigation/ibrf_render.h"
#include "navigation/t_nav_mob.h"
#include "navigation/t_nav_views.h"
#include "wpmanager/t_nav_group.h"

namespace {

constexpr U32 DARK_GRAY = 238, LIGHT_GRAY = 236, EDGE = 239, BLACK = 32, WHITE_TEXT = 35;
constexpr U32 MOB_SEPARATOR = 36;
constexpr S32 SCREEN_W = 800;
constexpr S32 COLUMN_W = 160;
constexpr S32 INSTRUMENT_LIFT = 81;
constexpr U32 NAME_CHARS = 12;

bool In(S32 v, std::initializer_list<S32> list)
{
    for (S32 e : list)
        if (e == v)
            return true;
    return false;
}

// Gives 0 when CVEW cannot be read; 0 is in none of the view lists here and is not diagnostic.
S32 CurrentView()
{
    S32 v = 0;
    return H_DATABASE_bFetchS32(FCID_CVEW, &v, nullptr, nullptr) ? v : 0;
}

bool Diagnostic(S32 view) { return view >= 151 && view <= 153; }

void HLine(BITMAP* pBitmap, U32 color, S32 x0, S32 x1, S32 y)
{
    POINT a = {x0, y}, b = {x1, y};
    G_LINE_vDraw(pBitmap, T_INFO_colColor(color), &a, &b);
}

void VLine(BITMAP* pBitmap, U32 color, S32 x, S32 y0, S32 y1)
{
    POINT a = {x, y0}, b = {x, y1};
    G_LINE_vDraw(pBitmap, T_INFO_colColor(color), &a, &b);
}

// Non-positive sizes draw nothing, e.g. a man-overboard bar whose X is 800 or more.
void Fill(BITMAP* pBitmap, U32 color, S32 x, S32 y, S32 w, S32 h)
{
    if (w <= 0 || h <= 0)
        return;
    POINT at = {x, y};
    G_BOX_vDrawFilled(pBitmap, T_INFO_colColor(color), &at, (U32)w, (U32)h);
}

// Items whose tenths the column draws in the 32 px face.
bool SmallTenths(FOURCHARID item)
{
    static const FOURCHARID kItems[] = {FCID_ISPD, FCID_ISOG, FCID_ISTW, FCID_ITMP, FCID_ITMS, FCID_IVLT,
                                        FCID_IVMG, FCID_IDEP, FCID_IRTP, FCID_IRTS, FCID_ITMT};
    for (FOURCHARID f : kItems)
        if (f == item)
            return true;
    return false;
}

// One slot of the column; TRUE when it was drawn.
bool DrawSlot(BITMAP* pBitmap, FOURCHARID fcidSetting, int k, S32 view, U32 nLang)
{
    DB_DATA_TYPE setting;
    DB_ATTRIBUTES attr{};
    // A slot is empty when its setting is missing, is not a key type, or holds 0.
    if (!H_DATABASE_bFetch(fcidSetting, &setting, nullptr, &attr) || attr.DataType != D_FCID || setting.u32Val == 0)
        return false;
    const FOURCHARID descriptor = setting.u32Val;
    DB_DATA_TYPE value;
    DB_ATTRIBUTES dattr{};
    if (!H_DATABASE_bFetch(descriptor, &value, nullptr, &dattr))
        return false;
    const S32 y = T_INFO_s32SlotY(k);
    // A key-typed descriptor names a data item, drawn as a digits box. It uses the 62 px value
    // face, a 17 px label, and 32 px tenths for SmallTenths items (62 otherwise).
    if (dattr.DataType == D_FCID) {
        const INFO_BOX_STYLE style =
            view == SONAR_PPI_DISPLAY_VIEW_PRIORITY ? IBS_TAVRO_DARK_GRAY_BAR : IBS_SEMITRANSPARENT_TAVRO_DARK_GRAY_BAR;
        const FONT_DEF* value62 = T_INFO_pFont(62);
        return T_INFO_nDrawDigitsInfoBox(pBitmap, T_INFO_SLOT_WIDTH, T_INFO_SLOT_HEIGHT, 0, y, value.u32Val, value62,
                                         T_INFO_pFont(17), SmallTenths(value.u32Val) ? T_INFO_pFont(32) : value62,
                                         DONT_FORCE, style, INSTRUMENTATION_JUSTIFY_RIGHT, nLang) != 0;
    }
    // A pointer-typed descriptor is drawn by the renderer registered for it, placed at the slot's
    // corner.
    if (dattr.DataType == D_POINTER) {
        // Only a renderer its publisher registered is ever called.
        const auto render = reinterpret_cast<NAV_INFOBOX_RENDER>(const_cast<void*>(T_INFO_pBoxRenderer(descriptor)));
        if (render == nullptr)
            return false;
        render(pBitmap, POINT{0, y}, VIBD_DOWN, nLang);
        return true;
    }
    // Descriptors of any other data type leave the slot empty.
    return false;
}

// Draws the joint between slot k and slot k-1, which sits 96 higher. Both drawn: light gray rows
// at y+94 and y+95, plus edge columns 158 and 159 along the slot above. Only the slot above: edge
// rows at y+93 and y+94 with the same columns. Only slot k: edge rows with columns from y-3 to
// y+95 along slot k. Neither: nothing.
void Separators(BITMAP* pBitmap, int k, bool above, bool here)
{
    const S32 y = T_INFO_s32SlotY(k);
    if (above && here) {
        for (S32 row : {y + 94, y + 95})
            HLine(pBitmap, LIGHT_GRAY, 4, 155, row);
        for (S32 col : {158, 159})
            VLine(pBitmap, EDGE, col, y + 95, y + 191);
    } else if (above) {
        for (S32 row : {y + 94, y + 93})
            HLine(pBitmap, EDGE, 0, 157, row);
        for (S32 col : {158, 159})
            VLine(pBitmap, EDGE, col, y + 93, y + 191);
    } else if (here) {
        for (S32 row : {y + 94, y + 95})
            HLine(pBitmap, EDGE, 0, 157, row);
        for (S32 col : {158, 159})
            VLine(pBitmap, EDGE, col, y - 3, y + 95);
    }
}

bool ColumnBackground(S32 view)
{
    // The diagnostic views start right of the column and leave its strip as
    // the previous frame left it.
    if (In(view, {23, 37, 38, 54}) || Diagnostic(view))
        return true;
    // The listed chart views fill the strip only while the waypoint manager window is up.
    return T_NAV_GROUP_bIsWPMWindowUp() && In(view, {39, 40, 43, 45, 46, 56, 71, 74});
}

// Slots are drawn 0 to 4, and each joint is drawn once both sides are known, so it paints over
// slot edges. Slot 4 sits at y 1 with no slot below it. Its right edge from 0 to 96 is therefore
// drawn here, when it holds a box.
void DrawColumn(BITMAP* pBitmap, const FOURCHARID* pSelection, S32 view, U32 nLang)
{
    // Filled only when the column is on (origin nonzero).
    if (ColumnBackground(view) && T_INFO_u32XOrigin() != 0)
        Fill(pBitmap, DARK_GRAY, 0, 0, COLUMN_W, 480);
    bool drawn[T_INFO_NUMBER_OF_BOXES] = {};
    for (int k = 0; k < T_INFO_NUMBER_OF_BOXES; k++) {
        drawn[k] = DrawSlot(pBitmap, pSelection[k], k, view, nLang);
        if (k > 0)
            Separators(pBitmap, k, drawn[k - 1], drawn[k]);
    }
    if (drawn[T_INFO_NUMBER_OF_BOXES - 1])
        for (S32 col : {158, 159})
            VLine(pBitmap, EDGE, col, 0, 96);
}

// Views in neither list get no overlay.
void DrawOverlay(BITMAP* pBitmap, S32 view)
{
    if (In(view, {21, 23, 27, 28, 29, 31, 32, 37, 38, 51, 52, 53, 54, 58, 68, 69, 70, 73}))
        T_INFO_vDrawSonarDataBoxOverlay(pBitmap, (LAYER_ID)view);
    else if (In(view, {39, 40, 41, 43, 44, 45, 46, 47, 49, 50, 56, 57, 71, 74, 160}))
        T_INFO_vDrawChartDataBoxOverlay_Chartplotter(pBitmap, (LAYER_ID)view);
}

// "SC54" names an existing descriptor: the fifth box holds the bottom-left corner.
bool FifthBoxSelected()
{
    DB_DATA_TYPE v;
    DB_ATTRIBUTES attr{};
    // The second fetch only tests that the named descriptor exists; all of its out-parameters are
    // null.
    return H_DATABASE_bFetch(FCID_SC54, &v, nullptr, &attr) && attr.DataType == D_FCID && v.u32Val != 0 &&
           H_DATABASE_bFetch(v.u32Val, nullptr, nullptr, nullptr);
}

U32 DestinationIndex()
{
    // This value stays when IDWP cannot be read.
    U32 idx = 0xFFFF;
    H_DATABASE_bFetchU32(FCID_IDWP, &idx, nullptr, nullptr);
    return idx;
}

// The large icon of a stored icon number; numbers outside the table get the first.
const ICON* LargeIcon(U32 u32Icon)
{
    G_NAV_ICONS_vInit();
    return &g_NAV_Icons_Large[u32Icon < G_NAV_ICON_COUNT ? u32Icon : 0];
}

} // namespace

// A null bitmap or table draws nothing. Diagnostic views set the option to ON for the rest of the
// call, so the bottom bar also moves right of the column. The cursor bar needs a window. The
// bottom bar appears only while navigating: the man-overboard bar if one is in progress, else the
// destination bar at (x, 0).
void T_INFO_vDrawInfoLayer_Instrumentation_Common(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow,
                                                  const FOURCHARID* pSelection)
{
    if (pBitmap == nullptr || pSelection == nullptr)
        return;
    const S32 view = CurrentView();
    const U32 nLang = nCurrentLanguage();
    DATA_BOXES_OPTION option = T_INFO_eDataBoxOption();
    if (Diagnostic(view) || option == DATA_BOXES_ON) {
        DrawColumn(pBitmap, pSelection, view, nLang);
        option = DATA_BOXES_ON;
    } else if (option == DATA_BOXES_OVERLAY) {
        DrawOverlay(pBitmap, view);
    }
    if (pWindow != nullptr)
        T_INFO_vDrawInfoLayer_ActiveCursor(pBitmap, pWindow, POINT{-2, 0});
    if (!T_INFO_bFCIDNonZero(FCID_INIP))
        return;
    // x is 160 only when the column is on and SC54 names an existing descriptor; otherwise it is
    // 0.
    const S32 x = option == DATA_BOXES_ON && FifthBoxSelected() ? COLUMN_W : 0;
    if (T_NAV_bIsMOBInProgress())
        T_INFO_vDrawMOBBar(pBitmap, x);
    else {
        const POINT corner = {x, 0};
        T_INFO_vDrawInfoLayer_WaypointIndicatorBar(pBitmap, &corner);
    }
}

void T_INFO_vDrawInfoLayer_Instrumentation_TrackChartView(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow)
{
    // A null window leaves alpha as it was.
    if (pWindow != nullptr)
        T_INFO_vSetAlpha(pWindow->u32User);
    T_INFO_vDrawInfoLayer_Instrumentation_Common(
        pBitmap, pWindow, T_INFO_bFCIDNonZero(FCID_INIP) ? fcidSelectionNavigation : fcidSelectionTrackChart);
}

// With SIRO off on views 23, 37 and 38, the cursor bar and sonar overlay are drawn directly, and
// the column and bottom bar are skipped. The overlay still draws nothing when the option is Off.
void T_INFO_vDrawInfoLayer_Instrumentation_SonarView(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow)
{
    if (pWindow != nullptr)
        T_INFO_vSetAlpha(pWindow->u32User);
    const S32 view = CurrentView();
    BOOLEAN boxesOnSonar = FALSE;
    H_DATABASE_bFetchBoolean(FCID_SIRO, &boxesOnSonar, nullptr, nullptr);
    if (!boxesOnSonar && In(view, {23, 37, 38})) {
        if (pWindow != nullptr)
            T_INFO_vDrawInfoLayer_ActiveCursor(pBitmap, pWindow, POINT{-2, 0});
        T_INFO_vDrawSonarDataBoxOverlay(pBitmap, (LAYER_ID)view);
        return;
    }
    T_INFO_vDrawInfoLayer_Instrumentation_Common(
        pBitmap, pWindow, T_INFO_bFCIDNonZero(FCID_INIP) ? fcidSelectionNavigation : fcidSelectionSonar);
}

// Only the cursor bar, and only when a window is given.
void T_INFO_vDrawInfoLayer_Instrumentation_Bare(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow)
{
    if (pWindow != nullptr)
        T_INFO_vDrawInfoLayer_ActiveCursor(pBitmap, pWindow, POINT{-2, 0});
}

// Six 20×24 white boxes stacked from y -24 down to -144, one per debug item.
void T_INFO_vDrawInfoLayer_Debug(BITMAP* pBitmap, INFO_JUSTIFICATION eJustify, U32 nLang)
{
    static const FOURCHARID kItems[] = {FCID_DDB1, FCID_DDB2, FCID_DDB3, FCID_DDB4, FCID_DDB5, FCID_DDB6};
    const FONT_DEF* f = T_INFO_pFont(14);
    S32 y = -24;
    for (FOURCHARID fcid : kItems) {
        T_INFO_nDrawDigitsInfoBox(pBitmap, 20, 24, 0, y, fcid, f, f, f, DONT_FORCE, IBS_WHITE_BAR, eJustify, nLang);
        y -= 24;
    }
}

// A bar 48 px high and 800 - X wide, with separators at X+46 and X+356. MOBX and MOBY share a
// column right of the "at" label; its width shrinks by the label's width L. The elapsed time fills
// from X+360 to 6 px short of the bitmap's width. The destination waypoint's icon is centred
// vertically at X+4.
void T_INFO_vDrawMOBBar(BITMAP* pBitmap, S32 X)
{
    if (pBitmap == nullptr)
        return;
    const U32 nLang = nCurrentLanguage();
    const S32 w = SCREEN_W - X;
    Fill(pBitmap, DARK_GRAY, X, 0, w, 48);
    VLine(pBitmap, EDGE, X, 0, 47);
    HLine(pBitmap, EDGE, X, X + w - 1, 47);
    Fill(pBitmap, MOB_SEPARATOR, X + 46, 2, 2, 43);
    Fill(pBitmap, MOB_SEPARATOR, X + 356, 2, 2, 43);

    const FONT_DEF* f17 = T_INFO_pFont(17);
    const FONT_DEF* f14 = T_INFO_pFont(14);
    const S32 L = (S32)G_STRING_u32GetWidth(f17, reinterpret_cast<const BYTE*>(MOB_at[nLang]));
    T_INFO_nDrawDigitsInfoBox(pBitmap, 304 - L, 24, X + 48 + L, 24, FCID_MOBX, f17, f17, f17, DONT_FORCE, IBS_NONE,
                              JUSTIFY_RIGHT, nLang);
    T_INFO_nDrawDigitsInfoBox(pBitmap, 304 - L, 24, X + 48 + L, 0, FCID_MOBY, f17, f17, f17, DONT_FORCE, IBS_NONE,
                              JUSTIFY_RIGHT, nLang);
    T_INFO_vDrawText(pBitmap, X + 50, 28, &MOB_at, f14, nLang);
    const FONT_DEF* f32 = T_INFO_pFont(32);
    T_INFO_nDrawDigitsInfoBox(pBitmap, (pBitmap->pixels_wide - 6) - (X + 360), 48, X + 360, 2, FCID_MOBT, f32,
                              T_INFO_pFont(21), f32, DONT_FORCE, IBS_NONE, JUSTIFY_RIGHT, nLang);
    T_INFO_vDrawText(pBitmap, X + 360, 28, &Elapsed_Time, f14, nLang);

    WAYPOINT wp{};
    T_NAV_vCopyWaypoint(DestinationIndex(), &wp);
    const ICON* icon = LargeIcon(wp.u8Icon);
    const POINT at = {X + 4, (48 - icon->nHeight) / 2};
    G_ICON_vPut(pBitmap, icon, &at);
}

// When not navigating, the name is empty and there is no icon, giving a 29×47 box. When
// navigating, the height becomes icon height + 3 if that exceeds 47, and the width becomes icon +
// 29 + name width. The baseline centres a 23 px line: H 47 gives (47-23)/2 + 2 = 14.
void T_INFO_vDrawInfoLayer_WaypointIndicatorBar(BITMAP* pBitmap, const POINT* pPoint)
{
    if (pBitmap == nullptr || pPoint == nullptr || T_INFO_eDataBoxOption() != DATA_BOXES_ON)
        return;
    S32 x = pPoint->x, y = pPoint->y;
    if (T_NAV_bIsMyInstrumentView(CurrentView()))
        y += INSTRUMENT_LIFT;
    char name[2 * NAME_CHARS + 2] = {};
    const ICON* icon = nullptr;
    S32 H = 47, base = 29, baseline = 14;
    if (T_INFO_bFCIDNonZero(FCID_INIP)) {
        const U32 idx = DestinationIndex();
        // Wide-text languages get the whole buffer; 8-bit names are cut to 12 characters plus the
        // terminator.
        T_NAV_vCopyWaypointName(idx, name, U_WSTRING_bIsUnicodeLanguage() ? sizeof name : NAME_CHARS + 1);
        icon = LargeIcon(T_NAV_u8GetWaypointIcon(idx));
        H = icon->nHeight + 3 > 47 ? icon->nHeight + 3 : 47;
        base = icon->nWidth + 29;
        baseline = (H - 23) / 2 + 2;
    }
    const FONT_DEF* f17 = T_INFO_pFont(17);
    const S32 W = base + (S32)G_STRING_u32GetWidth(f17, reinterpret_cast<const BYTE*>(name));

    // Two nested black outlines, then a dark fill 2 px inside them.
    POINT at = {x, y};
    G_BOX_vDraw(pBitmap, T_INFO_colColor(BLACK), &at, (U32)W, (U32)H);
    at = {x + 1, y + 1};
    G_BOX_vDraw(pBitmap, T_INFO_colColor(BLACK), &at, (U32)(W - 2), (U32)(H - 2));
    Fill(pBitmap, DARK_GRAY, x + 2, y + 2, W - 4, H - 4);

    const S32 iconW = icon != nullptr ? icon->nWidth : 0;
    if (icon != nullptr) {
        at = {x + 5, y + (H - icon->nHeight) / 2};
        G_ICON_vPut(pBitmap, icon, &at);
    }
    at = {x + iconW + 10, y + baseline};
    G_STRING_vPut(pBitmap, T_INFO_colColor(WHITE_TEXT), &at, f17, reinterpret_cast<const BYTE*>(name));

    // Drawn after the text, so the frame covers it. Rows and columns at the corner are dark gray,
    // a light gray row sits at H-3, and an edge column sits at W-3.
    for (S32 col : {x, x + 1})
        VLine(pBitmap, DARK_GRAY, col, y, y + H - 3);
    HLine(pBitmap, LIGHT_GRAY, x, x + W - 3, y + H - 3);
    for (S32 row : {y, y + 1})
        HLine(pBitmap, DARK_GRAY, x, x + W - 3, row);
    VLine(pBitmap, EDGE, x + W - 3, y, y + H - 4);
}
