/*
 * Draws the chart cursor symbol and, while the cursor is active, the cursor information bar along
 * the bottom of the chart views. T_INFO_vDrawInfoLayer_ActiveCursor places the bar 423 px up, less
 * "HACH" and a further drop in instrument views. It sits right of the data-box column when that
 * column is shown. Right to left it draws three equal columns: bearing, distance, then longitude
 * under latitude, with 2 px separators between them and a white cursor icon at the far left. It
 * draws the symbol at "ICPX"/"ICPY" last, so the symbol lies over the bar.
 */
#include "info/t_info_cursor.h"

#include "core/h_database.h"
#include "core/h_databox.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_language.h"
#include "core/u_layer_ids.h"
#include "geo/u_nav.h"
#include "graphics/g_box.h"
#include "graphics/g_fonts.h"
#include "graphics/g_icon.h"
#include "graphics/g_line.h"
#include "graphics/g_nav_icons.h"
#include "graphics/g_string.h"
#include "info/t_info.h"
#include "info/t_info_box.h"
#include "info/t_info_layer.h"
#include "navigation/t_nav_views.h"

namespace {

// The "SPAL" value for which the chart views use the white cursor symbol.
constexpr U32 kBlackBackgroundPalette = 3;
// The sonar split whose right pane repeats the symbol on its left half.
constexpr S32 kSonarSplitView = 38;
constexpr S32 SCREEN_W = 800;
constexpr S32 BAR_TOP = 423;
constexpr S32 INSTRUMENT_DROP = 86;
constexpr U32 EDGE = 239, SEPARATOR = 236, TEXT_WHITE = 35;

// Only a valid and set "ICAC" counts.
bool CursorActive()
{
    BOOLEAN active = FALSE;
    return H_DATABASE_bFetchValidBoolean(FCID_ICAC, &active) && active;
}

// A 2 px by 52 px strip, 3 px above the bar bottom.
void Separator(BITMAP* pBitmap, S32 x, S32 y0)
{
    POINT at = {x, y0 + 3};
    G_BOX_vDrawFilled(pBitmap, T_INFO_colColor(SEPARATOR), &at, 2, 52);
}

// The label hangs from 58 px above the bar bottom, its baseline lowered by the 14 px face's core
// height.
void Label(BITMAP* pBitmap, S32 x, S32 y0, const ARRAY_OF_STRING_PTRS* pText, U32 nLang)
{
    const FONT_DEF* f14 = T_INFO_pFont(14);
    T_INFO_vDrawText(pBitmap, x + 5, y0 + 58 - (S32)G_FONTS_u32GetCoreHeight(f14), pText, f14, nLang);
}

// A position item as a box of its own text's width, centred in the column.
void PositionBox(BITMAP* pBitmap, FOURCHARID fcid, DATA_TYPE type, S32 x3, S32 C, S32 y, U32 nLang)
{
    float deg = 0;
    U32 format = 0;
    char text[64] = "";
    if (H_DATABASE_bFetchFloat(fcid, &deg, nullptr, nullptr) && H_DATABASE_bFetchU32(FCID_SIPF, &format, nullptr, nullptr))
        U_NAV_vFormatPosition(type, deg, text, (NAV_FORMAT_ENUM)format, nLang, IPS_SPACE);
    const FONT_DEF* f17 = T_INFO_pFont(17);
    const S32 tw = (S32)G_STRING_u32GetWidth(f17, reinterpret_cast<const BYTE*>(text));
    T_INFO_nDrawDigitsInfoBox(pBitmap, tw, 28, x3 + (C - tw) / 2, y, fcid, f17, T_INFO_pFont(14), f17, DONT_FORCE,
                              IBS_NONE, INSTRUMENTATION_JUSTIFY_RIGHT, nLang);
}

} // namespace

// Draws nothing when either position fetch fails. The icon is centred one pixel right of the
// point: a 21 px wide icon at x = 100 starts at 91. In the right pane of view 38, a second copy is
// drawn 400 px left, plus half the x origin.
void T_INFO_vDrawCursor(BITMAP* pBitmap, U32, BOOLEAN)
{
    S32 x = 0, y = 0;
    if (pBitmap == nullptr || !H_DATABASE_bFetchS32(FCID_ICPX, &x, nullptr, nullptr) ||
        !H_DATABASE_bFetchS32(FCID_ICPY, &y, nullptr, nullptr))
        return;
    const S32 view = (S32)U_VIEW_eCurrentView();
    const S32 pane = (S32)U_VIEW_eCurrentSplit();
    const bool white = T_NAV_bIsMyChartCursorView(view, pane) && T_INFO_ePalette() == kBlackBackgroundPalette;
    G_NAV_ICONS_vInit();
    const ICON* icon = white ? &WhiteCursor_icon : &Cursor_icon;
    const POINT at = {x + 1 - (S32)icon->nWidth / 2, y - (S32)icon->nHeight / 2};
    G_ICON_vPut(pBitmap, icon, &at);
    if (view == kSonarSplitView && pane == SPLIT_RIGHT_WINDOW) {
        const POINT again{at.x - 400 + (S32)T_INFO_u32XOrigin() / 2, at.y};
        G_ICON_vPut(pBitmap, icon, &again);
    }
}

void T_INFO_vDrawInfoLayer_ActiveCursor(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER psWindowSpec, POINT pt)
{
    if (pBitmap == nullptr || psWindowSpec == nullptr || !CursorActive())
        return;
    if (T_NAV_bIsMyBirdsEyeCursorView((S32)U_VIEW_eCurrentView(), (S32)U_VIEW_eCurrentSplit()))
        return;
    const S32 layer = (S32)psWindowSpec->currentLayer;
    S32 hach = 0;
    H_DATABASE_bFetchS32(FCID_HACH, &hach, nullptr, nullptr);
    // A failed "HACH" fetch leaves the offset at 0.
    S32 y0 = BAR_TOP - hach;
    if (T_NAV_bIsMyInstrumentView(layer))
        y0 -= INSTRUMENT_DROP;
    BOOLEAN boxesOnSonar = FALSE;
    H_DATABASE_bFetchBoolean(FCID_SIRO, &boxesOnSonar, nullptr, nullptr);
    // The bar is pushed right of the column when the boxes are on, except in the sonar side view
    // while "SIRO" is off.
    const bool rightOfColumn =
        T_INFO_eDataBoxOption() == DATA_BOXES_ON && !(!boxesOnSonar && layer == SONAR_SIDEVIEW);
    const S32 x0 = pt.x + (rightOfColumn ? 161 : 2);
    // The non-chart check comes after x0 is worked out; nothing has been drawn before it.
    if (!T_NAV_bIsMyChartCursorView(layer, (S32)psWindowSpec->activeWindow))
        return;

    const U32 nLang = nCurrentLanguage();
    G_NAV_ICONS_vInit();
    const S32 w = WhiteCursor_icon.nWidth;
    const S32 W = SCREEN_W - x0;
    // Example: x0 = 163, w = 21 gives C = 599 / 3 = 199.
    const S32 C = (783 - x0 - w) / 3;
    POINT a = {x0, y0}, b = {x0, y0 + 57};
    G_LINE_vDraw(pBitmap, T_INFO_colColor(EDGE), &a, &b);
    // With y above 0, the bar grows 1 px down and 1 px up, so it fills y0 to y0 + 57 between the
    // edge lines.
    T_INFO_vDrawInfoBar(pBitmap, W, 56, x0 + 1, y0 + 1, IBS_TAVRO_DARK_GRAY_BAR);
    a = {x0 + 1, y0};
    b = {x0 + W, y0};
    G_LINE_vDraw(pBitmap, T_INFO_colColor(EDGE), &a, &b);
    a = {x0 + 1 + W, y0};
    b = {x0 + 1 + W, y0 + 57};
    G_LINE_vDraw(pBitmap, T_INFO_colColor(EDGE), &a, &b);

    const FONT_DEF* f32 = T_INFO_pFont(32);
    const FONT_DEF* f14 = T_INFO_pFont(14);
    // Example with C = 199: x1 = 163 + 18 + 21 + 398 = 600, x2 = 399 and x3 = 198; each column
    // sits C + 2 px left of the next.
    const S32 x1 = x0 + 18 + w + 2 * C;
    Label(pBitmap, x1, y0, &Bearing, nLang);
    T_INFO_nDrawDigitsInfoBox(pBitmap, C, 56, x1, y0 + 1, FCID_ICBH, f32, f14, f32, DONT_FORCE, IBS_NONE,
                              JUSTIFY_RIGHT, nLang);
    Separator(pBitmap, x1 - 2, y0);
    const S32 x2 = x1 - 2 - C;
    Label(pBitmap, x2, y0, &Distance, nLang);
    T_INFO_nDrawDigitsInfoBox(pBitmap, C, 56, x2, y0 + 1, FCID_ICBD, f32, f14, f32, DONT_FORCE, IBS_NONE,
                              JUSTIFY_RIGHT, nLang);
    Separator(pBitmap, x2 - 2, y0);
    const S32 x3 = x2 - 2 - C;
    // Longitude is the lower row and latitude the upper one, since y grows upward.
    PositionBox(pBitmap, FCID_ICND, D_POSITION_LON, x3, C, y0 + 5, nLang);
    PositionBox(pBitmap, FCID_ICTD, D_POSITION_LAT, x3, C, y0 + 29, nLang);
    Separator(pBitmap, x3 - 2, y0);

    // The white icon sits left of the position column, centred on the latitude row.
    const POINT icon = {x3 - 7 - w, y0 + 29 - WhiteCursor_icon.nHeight / 2};
    G_ICON_vPut(pBitmap, &WhiteCursor_icon, &icon);
    T_INFO_vDrawCursor(pBitmap, nLang, FALSE);
}
