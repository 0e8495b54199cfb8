/*
 * Draws the chart cursor symbol at the pixel the chart view publishes in "ICPX" and "ICPY". The
 * layer entry first checks that the cursor is active, that the current view and pane are not a
 * bird's-eye cursor pane, and that the window's view and pane are a chart-cursor pane, then hands
 * off to the symbol drawer. The drawer picks the white or the normal icon, centres it on the
 * published pixel and, on the right pane of the sonar split, draws it a second time.
 */
#include "navigation/t_info_cursor.h"

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_layer_ids.h"
#include "graphics/g_icon.h"
#include "graphics/g_nav_icons.h"
#include "navigation/t_info_format.h"
#include "navigation/t_nav_views.h"

namespace {

constexpr U32 kBlackBackgroundPalette = 3;
// The sonar split whose right pane repeats the symbol on its left half.
constexpr S32 kSonarSplitView = 38;

// True only when "ICAC" exists, is valid and is set; a missing or timed-out item counts as
// inactive.
bool CursorActive()
{
    BOOLEAN active = FALSE;
    return H_DATABASE_bFetchValidBoolean(FCID_ICAC, &active) && active;
}

} // namespace

void T_INFO_vDrawCursor(BITMAP* pBitmap, U32, BOOLEAN)
{
    S32 x = 0, y = 0;
    if (pBitmap == nullptr || !H_DATABASE_bFetchS32(FCID_ICPX, &x, nullptr, nullptr) ||
        !H_DATABASE_bFetchS32(FCID_ICPY, &y, nullptr, nullptr))
        return;
    const S32 view = (S32)U_VIEW_eCurrentView();
    const S32 pane = (S32)U_VIEW_eCurrentSplit();
    U32 palette = 0;
    // The white icon needs all three: a chart-cursor pane, a readable "SPAL" and exactly the value
    // 3; any failed fetch keeps the normal icon.
    const bool white = T_NAV_bIsMyChartCursorView(view, pane) &&
                       H_DATABASE_bFetchU32(FCID_SPAL, &palette, nullptr, nullptr) &&
                       palette == kBlackBackgroundPalette;
    G_NAV_ICONS_vInit();
    const ICON* icon = white ? &WhiteCursor_icon : &Cursor_icon;
    // Centred with one extra pixel to the right; for example a 15-pixel-wide icon at x 100 starts
    // at 100 + 1 - 7 = 94, since integer division drops the half pixel.
    const POINT at{x + 1 - (S32)icon->nWidth / 2, y - (S32)icon->nHeight / 2};
    G_ICON_vPut(pBitmap, icon, &at);
    if (view == kSonarSplitView && pane == SPLIT_RIGHT_WINDOW) {
        // The second copy keeps the first copy's y; its x is the first copy's x minus 400 plus
        // half of T_INFO_u32XOrigin().
        const POINT again{at.x - 400 + (S32)T_INFO_u32XOrigin() / 2, at.y};
        G_ICON_vPut(pBitmap, icon, &again);
    }
}

void T_INFO_vDrawInfoLayer_ActiveCursor(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER psWindowSpec, POINT)
{
    if (psWindowSpec == nullptr || !CursorActive())
        return;
    if (T_NAV_bIsMyBirdsEyeCursorView((S32)U_VIEW_eCurrentView(), (S32)U_VIEW_eCurrentSplit()))
        return;
    if (!T_NAV_bIsMyChartCursorView((S32)psWindowSpec->currentLayer, (S32)psWindowSpec->activeWindow))
        return;
    T_INFO_vDrawCursor(pBitmap, 0, FALSE);
}
