/*
 * Fills and opens the "Overlay Options" floating menu. The menus are closed, any earlier
 * registration of the menu is dropped and it is registered again, then its items are added in the
 * order they are listed, and only the last call opens it. Between the overlay list and the
 * transparency slider, the right overlay index in the store is checked against the chart catalogue
 * and reset to -1 when out of range. The limit tables below bound each slider.
 */
#include "navigation/t_nav_sbm.h"

#include "chart/t_chart_render.h"
#include "chart/t_chart_select.h"
#include "chart/u_chart_generic.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_menu_ids.h"
#include "kernel/l_log.h"
#include "ui/u_menu.h"

namespace {

// Paired by position with kValues01: Hidden stores 0 and Visible stores 1. The count 2 passed with
// them must match both arrays.
const MENU_TEXT kHiddenVisible[] = {&Hidden, &Visible};
const U32 kValues01[] = {0, 1};
// The menus' limit tables end at the first row without a unit, so the depth
// sliders have a row per depth unit only.
const MENU_LIMITS kTransparency[] = {{U_NONE, 0.0f, 100.0f, 10.0f}, {U_NONE, 0, 0, 0}};
// A single unit-less row, so every depth unit shares the range -1 to 10 in whole steps.
const MENU_LIMITS kDepthColors[] = {{U_NONE, -1.0f, 10.0f, 1.0f}, {U_NONE, 0, 0, 0}};
// One row per depth unit. Metres step by 0.25; feet and fathoms step by whole units.
const MENU_LIMITS kDepthHighlight[] = {{U_METRES, 0.0f, 260.0f, 0.25f},
                                       {U_FEET, 0.0f, 800.0f, 1.0f},
                                       {U_FATHOMS, 0.0f, 130.0f, 1.0f},
                                       {U_NONE, 0, 0, 0}};
const MENU_LIMITS kDepthHighlightRange[] = {{U_METRES, 0.0f, 20.0f, 0.25f},
                                            {U_FEET, 0.0f, 60.0f, 1.0f},
                                            {U_FATHOMS, 0.0f, 10.0f, 1.0f},
                                            {U_NONE, 0, 0, 0}};
const MENU_LIMITS kShallowWater[] = {{U_METRES, 0.0f, 10.0f, 0.25f},
                                     {U_FEET, 0.0f, 30.0f, 1.0f},
                                     {U_FATHOMS, 0.0f, 5.0f, 1.0f},
                                     {U_NONE, 0, 0, 0}};

// The right overlay's record, kept only while it names a catalogue record.
void CheckRightOverlay(void)
{
    // Defaults for a failed fetch: overlay -1 passes the check below, so a missing item leads to
    // no write.
    U32 base = 0;
    S32 overlay = -1;
    H_DATABASE_bFetchU32(FCID_CLMB, &base, nullptr, nullptr);
    H_DATABASE_bFetchS32(FCID_CLRO, &overlay, nullptr, nullptr);
    log_me("[%d]%s: u32BaseLayerIndex %d, s32OverlayLayerIndexR %d", __LINE__, __func__, (int)base, (int)overlay);
    // Keeps -1 (no overlay) and 0 to N-1. With 4 catalogue records, a stored 4 or -2 is rewritten
    // to -1.
    if (overlay < -1 || overlay >= (S32)U_CHART_GENERIC_u32NumOfRecords())
        H_DATABASE_bUpdateValueS32(FCID_CLRO, -1, P_NORMAL);
}

} // namespace

void T_NAV_vRegisterSbmFloatingMenus(void)
{
    // The menus are closed first, so the floating menu opens over nothing else.
    U_MENU_vClearMenus();
    MENU_TEXT menu = &Overlay_Options;
    // Dropping the old registration before registering again means each express press builds the
    // menu from empty rather than adding to the last one.
    U_MENU_bUnregisterFloatingMenu(menu);
    U_MENU_bRegisterFloatingMenu(menu, nullptr, nullptr, FALSE, nullptr);
    U_MENU_bRegisterFloatingSelectorMenu(menu, &Contour_Lines, nullptr, MENU_CONTOUR_LINES, FCID_SCRL, 2,
                                         kHiddenVisible, kValues01, M_BASIC);
    U_MENU_bRegisterFloatingActionMenu(menu, &Map_Overlay, nullptr, MENU_OVERLAY_LAYER_MENU,
                                       T_CHART_SELECT_vSetupMenuOverlayExpress, FALSE, M_BASIC);
    // Runs after the overlay list is registered and before the transparency slider, which acts on
    // the right overlay's record.
    CheckRightOverlay();
    U_MENU_bRegisterFloatingMenuSliderItem(menu, &Overlay_Transparency, nullptr, MENU_DEPTHWEAVE_MAIN_TRANSPARENCY,
                                           FCID_CART, kTransparency, nullptr, nullptr, nullptr, M_BASIC);
    T_CHART_bSetTransparencyRegister(TRUE, TRUE);
    U_MENU_bRegisterFloatingMenuSliderItem(menu, &Depth_Colors, nullptr, MENU_DEPTH_COLORS, FCID_SCRC, kDepthColors,
                                           &Off, nullptr, nullptr, M_BASIC);
    U_MENU_bRegisterFloatingMenuSliderItem(menu, &Depth_Highlight, nullptr, MENU_HIGHLIGHT_DEPTH, FCID_SCRD,
                                           kDepthHighlight, &Off, nullptr, nullptr, M_BASIC);
    U_MENU_bRegisterFloatingMenuSliderItem(menu, &Depth_Highlight_Range, nullptr, MENU_HIGHLIGHT_DEPTH_RANGE,
                                           FCID_SCRQ, kDepthHighlightRange, nullptr, nullptr, nullptr, M_BASIC);
    U_MENU_bRegisterFloatingMenuSliderItem(menu, &Shallow_Water_Highlight, nullptr, MENU_SAFETY_DEPTH, FCID_SCRZ,
                                           kShallowWater, nullptr, nullptr, nullptr, M_BASIC);
    // Opened only once every item has been registered.
    U_MENU_ActivateFloatingMenu(menu);
}
