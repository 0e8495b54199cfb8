// Drawing of the menu layers: main menu with its tabs, express list,
// quick menu, sub-menus, the highlighted item and the confirmation box.
#include <stdio.h>
#include <string.h>

#include "core/u_lang_texts.h"
#include "core/u_wstring.h"
#include "graphics/color.h"
#include "graphics/g_box.h"
#include "graphics/g_line.h"
#include "graphics/g_truetype.h"
#include "kernel/l_mutex.h"
#include "ui/t_menu_internal.h"
#include "ui/u_dialog.h"
#include "ui/u_menu_draw.h"

using namespace tmenu;

namespace {

constexpr U32 ROW_H = 54;

struct Lock {
    Lock() { L_MUTEX_LockWait(RES_MENU); }
    ~Lock() { L_MUTEX_Unlock(RES_MENU); }
};

COLOR C(U32 i)
{
    return gCOLOR_pcolColorTable[i];
}

const FONT_DEF* Regular17()
{
    return U_WSTRING_bIsUnicodeLanguage() ? arialuni_size17_font_def_ptr : myriad_pro_size17_font_def_ptr;
}
const FONT_DEF* Bold17()
{
    return U_WSTRING_bIsUnicodeLanguage() ? arialuni_size17_font_def_ptr : myriad_pro_bold_size17_font_def_ptr;
}
const FONT_DEF* Bold14()
{
    return U_WSTRING_bIsUnicodeLanguage() ? arialuni_size14_font_def_ptr : myriad_pro_bold_size14_font_def_ptr;
}

U32 Width(const char* s, const FONT_DEF* f)
{
    return G_TRUETYPE_M_u32GetWidth(const_cast<char*>(s), f);
}

void Put(BITMAP* b, const char* s, S32 x, S32 y, COLOR c, const FONT_DEF* f)
{
    POINT p = {(PIXEL)x, (PIXEL)y};
    G_TRUETYPE_M_vPut(b, const_cast<char*>(s), &p, c, f);
}

void Box(BITMAP* b, U32 color, S32 x, S32 y, S32 w, S32 h, bool filled)
{
    if (w <= 0 || h <= 0)
        return;
    POINT p = {(PIXEL)x, (PIXEL)y};
    if (filled)
        G_BOX_vDrawFilled(b, C(color), &p, (U32)w, (U32)h);
    else
        G_BOX_vDraw(b, C(color), &p, (U32)w, (U32)h);
}

void HLine(BITMAP* b, U32 color, S32 x0, S32 x1, S32 y)
{
    POINT a = {(PIXEL)x0, (PIXEL)y}, e = {(PIXEL)x1, (PIXEL)y};
    G_LINE_vDraw(b, C(color), &a, &e);
}

void VLine(BITMAP* b, U32 color, S32 x, S32 y0, S32 y1)
{
    POINT a = {(PIXEL)x, (PIXEL)y0}, e = {(PIXEL)x, (PIXEL)y1};
    G_LINE_vDraw(b, C(color), &a, &e);
}

// Data boxes are not drawn in this build: the column starts at 0.
U32 InfoXOrigin()
{
    return 0;
}

S32 MenuX(U32 w)
{
    S32 xo = (S32)InfoXOrigin();
    S32 x = xo < 800 - (S32)w ? xo - 1 + (800 - xo - (S32)w) / 2 : (800 - (S32)w) / 2 - 1;
    return x < 0 ? 0 : x;
}

void FooterArrow(BITMAP* b, S32 x, S32 y, U32 w, bool up, bool down)
{
    S32 cx = x + (S32)w / 2;
    if (up)
        U_MENU_vDrawArrowUp(b, {(PIXEL)(cx - 18), (PIXEL)(y + 8)}, 11, C(35));
    if (down)
        U_MENU_vDrawArrowDown(b, {(PIXEL)(cx + 8), (PIXEL)(y + 16)}, 11, C(35));
}

void Row(BITMAP* b, const MENU_ITEM* it, S32 x, S32 y, U32 w)
{
    Put(b, Text(it->pMenuTitle), x + 11, y + 32, C(35), Regular17());
    if (it->value_string[0] != 0 || it->value_string[1] != 0) {
        U32 vw = Width(it->value_string, Bold17());
        Put(b, it->value_string, x + (S32)w - 10 - (S32)vw, y + 8, C(241), Bold17());
    }
    if ((it->control == M_CHECK_LIST || it->control == M_CHECK_BOX))
        U_MENU_vDrawControlCheckBox(b, {(PIXEL)x, (PIXEL)y}, it->unitsValue.u32Val, w, 27);
}

void DrawRows(BITMAP* b, S32 x, S32 y0, U32 w, bool footer)
{
    S32 y = y0;
    for (S32 i = s_TopMenuItem; i <= s_BottomMenuItem && i < s_numActiveMenuItems; i++, y -= ROW_H) {
        const MENU_ITEM* it = s_activeMenuList[i];
        if (it == nullptr)
            continue;
        if (i == s_activeMenuItemIndex)
            s_activeItemAnchor = {(PIXEL)x, (PIXEL)y};
        if (i != s_BottomMenuItem || footer)
            HLine(b, 236, x + 11, x + (S32)w - 10, y);
        Row(b, it, x, y, w);
    }
}

bool IsSubMenuKindForDraw(ACTIVE_MENU m)
{
    return (m >= EXPRESS_SUB_MENU && m <= SINGLE_CENTERED_MENU) || m == INFO_SUB_MENU;
}

} // namespace

U32 T_MENU_u32FindNumericEntryBoxWidth(const M_NUMERIC_ENTRY_PARAMETERS* p, DATA_FORMAT f)
{
    auto digits = [](double v) {
        U32 d = 1;
        for (double t = v; t >= 10.0; t /= 10.0)
            d++;
        return d;
    };
    U32 n;
    if (f == DF_FLOAT) {
        U32 a = digits((double)(S32)p->maxValue.fVal), c = digits((double)(S32)p->minValue.fVal);
        n = p->u8precision + (a > c ? a : c);
    } else if (f == DF_UNSIGNED32) {
        U32 a = digits(p->maxValue.u32Val), c = digits(p->minValue.u32Val);
        n = a > c ? a : c;
    } else {
        U32 a = digits(p->maxValue.s32Val), c = digits(p->minValue.s32Val);
        n = (a > c ? a : c) + 1;
    }
    char zeros[32];
    if (n > sizeof zeros - 1)
        n = sizeof zeros - 1;
    memset(zeros, '0', n);
    zeros[n] = 0;
    U_WSTRING_vReplaceNarrowWithWide(zeros, sizeof zeros);
    return Width(zeros, Bold14()) + 6;
}

U32 T_MENU_u32FindMinMenuWidths(S16 n)
{
    s_minSelectorWidth = 0;
    if (n <= 0)
        return Width(Text(&No_Menus_Available), Regular17()) + 12;
    U32 w = 0;
    for (S32 i = 0; i < n; i++) {
        MENU_ITEM* it = s_activeMenuList[i];
        if (it == nullptr)
            continue;
        T_MENU_vUpdateDisplayStrings(it, FALSE);
        U32 t = Width(Text(it->pMenuTitle), Regular17());
        U32 top = t + 20 + Width(it->value_string, Bold17());
        U32 bottom = 0;
        switch (it->control) {
        case M_SLIDER:
        case M_SLIDER_IMMEDIATE:
        case M_SLIDER_VARIABLE_STEP: {
            const M_SLIDER_PARAMETERS& p = it->parameters.slider;
            U32 left = p.pCtrlTextLeft ? Width(Text(p.pCtrlTextLeft), Bold17()) + 4 : Width(p.minString, Bold17());
            U32 right = p.pCtrlTextRight ? Width(Text(p.pCtrlTextRight), Bold17()) : Width(p.maxString, Bold17());
            bottom = left + 162 + right;
            break;
        }
        case M_SELECTION_BOX: {
            top = t + 20;
            const M_SELECTION_BOX_PARAMETERS& s = it->parameters.selectionBox;
            if (i == s_activeMenuItemIndex) {
                U32 sel = 0;
                for (U32 k = 0; k < s.numberSelections && s.pSelectionList != nullptr; k++) {
                    U32 cw = (Width(Text(s.pSelectionList[k]), Bold14()) + 4 + 1) & ~1u;
                    if (cw > sel)
                        sel = cw;
                }
                U32 h = Bold14()->u32Ascender;
                h = ((h % 2 == 0) ? h - 1 : h) / 2 + 1;
                U32 limit = 750 - (U32)MenuX(s_minMenuWidth);
                s_minSelectorWidth = sel < 148 ? 148 : sel;
                if (s_minSelectorWidth > limit)
                    s_minSelectorWidth = limit;
                bottom = s_minSelectorWidth + 2 * h + 28;
            } else {
                bottom = Width(it->value_string, Regular17()) + 20;
            }
            break;
        }
        case M_CHECK_LIST:
        case M_CHECK_BOX:
            top = t + 30 + 22;
            break;
        default:
            break;
        }
        if (top > w)
            w = top;
        if (bottom > w)
            w = bottom;
    }
    s_minMenuWidth = w;
    S32 x = MenuX(w);
    if (800 - x < (S32)w + 2)
        s_minMenuWidth = (U32)(797 - x);
    return s_minMenuWidth;
}

void T_MENU_vDrawMenuActiveItem(BITMAP* b)
{
    const MENU_ITEM* it = SelectedItem();
    if (it == nullptr)
        return;
    S32 x = s_activeItemAnchor.x, y = s_activeItemAnchor.y;
    U32 w = s_minMenuWidth;
    Box(b, 237, x + 2, y + 2, (S32)w - 4, 49, true);
    Put(b, Text(it->pMenuTitle), x + 11, y + 32, C(35), Regular17());
    POINT at = {(PIXEL)x, (PIXEL)y};
    switch (it->control) {
    case M_SELECTION_BOX:
        U_MENU_vDrawControlSelectionBox(b, {(PIXEL)(x + ((S32)w - (S32)s_minSelectorWidth) / 2), (PIXEL)(y + 4)},
                                        it->parameters.selectionBox.CurSelection, &it->parameters.selectionBox,
                                        s_minSelectorWidth, Bold14()->u32Ascender, C(65));
        break;
    default: {
        U32 vw = Width(it->value_string, Regular17());
        Put(b, it->value_string, x + (S32)w - 10 - (S32)vw, y + 32, C(241), Bold17());
        switch (it->control) {
        case M_SLIDER:
        case M_SLIDER_IMMEDIATE:
        case M_SLIDER_VARIABLE_STEP:
            U_MENU_vDrawControlSlider(b, {(PIXEL)(x + 4 + ((S32)w - 132) / 2), (PIXEL)y}, it->unitsValue,
                                      &it->parameters.slider, it->dataFormat, 132, 54);
            break;
        case M_PROGRESS_BAR: {
            M_SLIDER_PARAMETERS s = {};
            const M_PROGRESS_BAR_PARAMETERS& p = it->parameters.progressBar;
            s.minValue = p.minValue;
            s.maxValue = p.maxValue;
            s.pCtrlTextLeft = p.pCtrlTextLeft;
            s.pCtrlTextRight = p.pCtrlTextRight;
            memcpy(s.minString, p.minString, sizeof s.minString);
            memcpy(s.maxString, p.maxString, sizeof s.maxString);
            U_MENU_vDrawControlSlider(b, {(PIXEL)(x + ((S32)w - 132) / 2), (PIXEL)y}, it->unitsValue, &s,
                                      it->dataFormat, 132, 54);
            break;
        }
        case M_ACTION:
        case M_ACTION_HOT:
        case M_ACTION_EXT:
        case M_SUB_MENU:
        case M_SUB_MENU_HOT:
        case M_ACTION_LIST:
        case M_ACTION_LIST_SHRUNKEN:
            U_MENU_vDrawControlAction(b, {(PIXEL)x, (PIXEL)(y + 1)}, 0, w, 27);
            break;
        default:
            break;
        }
        break;
    }
    }
    (void)at;
    Box(b, 241, x + 1, y, (S32)w, 54, false);
    Box(b, 241, x + 2, y + 1, (S32)w - 2, 52, false);
    Box(b, 241, x + 3, y + 2, (S32)w - 4, 50, false);
}

void T_MENU_vDrawMainMenuLayer(BITMAP* b, WINDOW_SPECIFICATION_POINTER)
{
    Lock lock;
    if (s_bMenuHidden || s_activeMenu != MAIN_MENU)
        return;
    if (s_bActivatingMainMenu) {
        T_MENU_vUpdateActiveMenuList();
        s_bActivatingMainMenu = FALSE;
    }
    S32 active = 0;
    for (S32 t = 0; t <= s_lastTabIndex && t < (S32)NUM_TAB_PRIORITIES; t++)
        if (s_mainMenuTabs[t].bTabActive)
            active++;
    if (!s_mainMenuTabs[s_activeTab].bTabActive)
        s_activeTab = SETUP_TAB_PRIORITY;
    const char* tabTitle = Text(s_mainMenuTabs[s_activeTab].pTabTitle);
    U32 A = Width(tabTitle, Regular17()) + 36;
    if (A < 185)
        A = 185;
    U32 W = T_MENU_u32FindMinMenuWidths(s_numActiveMenuItems);
    U32 tabsW = (U32)((active > 0 ? active - 1 : 0) * 54) + A;
    if (tabsW > W)
        W = tabsW;
    s_minMenuWidth = W;
    S32 X = MenuX(W);
    // Tab bar.
    Box(b, 32, X, 440, (S32)W + 2, 40, false);
    HLine(b, 236, X + 1, X + 1 + (S32)W, 439);
    S32 x = X + 1;
    for (S32 t = 0; t < s_activeTab; t++) {
        if (!s_mainMenuTabs[t].bTabActive)
            continue;
        Box(b, 236, x, 441, 53, 38, false);
        Box(b, 238, x + 1, 441, 51, 37, true);
        VLine(b, 32, x + 53, 441, 479);
        x += 54;
    }
    S32 t0 = x;
    S32 xr = X + (S32)W - 52;
    for (S32 t = s_lastTabIndex; t > s_activeTab; t--) {
        if (!s_mainMenuTabs[t].bTabActive)
            continue;
        Box(b, 236, xr, 441, 53, 38, false);
        Box(b, 238, xr + 1, 441, 51, 37, true);
        VLine(b, 32, xr + 53, 441, 479);
        xr -= 54;
    }
    if (!s_bMenuItemActive) {
        Box(b, 237, t0, 439, (S32)A - 1, 39, true);
        Box(b, 241, t0, 439, (S32)A, 40, false);
        Box(b, 241, t0 + 1, 440, (S32)A - 2, 38, false);
        Box(b, 241, t0 + 2, 441, (S32)A - 4, 36, false);
    } else {
        Box(b, 236, t0, 440, (S32)A, 39, false);
        Box(b, 237, t0 + 1, 439, (S32)A - 2, 39, true);
    }
    const FONT_DEF* r = Regular17();
    S32 base = 438 + (40 - (S32)r->u32Ascender) / 2 + (S32)r->u32Descender;
    Put(b, tabTitle, t0 + 16, base, C(35), Bold17());
    // List.
    S32 n = s_numActiveMenuItems;
    S32 rows = n == 0 ? 0 : s_BottomMenuItem - s_TopMenuItem + 1;
    bool footer = s_BottomMenuItem < n - 1 || s_TopMenuItem > 0;
    S32 f = footer ? 24 : 0;
    VLine(b, 32, X, 441, 438 - 54 * rows - f);
    VLine(b, 32, X + (S32)W + 1, 441, 438 - 54 * rows - f);
    HLine(b, 32, X, X + (S32)W + 1, 438 - 54 * rows - f);
    Box(b, 237, X + 1, 439 - 54 * rows - f, (S32)W, 54 * rows + f, true);
    if (n == 0) {
        Put(b, Text(&No_Menus_Available), X + 11, 417, C(35), Regular17());
        return;
    }
    MenuItemRange[s_menuLevel] = {s_BottomMenuItem, s_TopMenuItem, s_activeMenuItemIndex};
    DrawRows(b, X + 1, 385, W, footer);
    if (footer)
        FooterArrow(b, X, 440 - 54 * rows - f, W, s_TopMenuItem > 0, s_BottomMenuItem < n - 1);
    HLine(b, 239, X + 1, X + (S32)W, 439 - 54 * rows - f);
    if (s_bMenuItemActive)
        T_MENU_vDrawMenuActiveItem(b);
}

void T_MENU_vDrawHotMenuLayer(BITMAP* b, WINDOW_SPECIFICATION_POINTER)
{
    Lock lock;
    if (s_bMenuHidden || s_activeMenu != EXPRESS_MENU)
        return;
    if (s_hotMenus[s_activeHotMenu].numMenuItems == 0) {
        T_MENU_vDoRemoveMenus(FALSE);
        return;
    }
    S32 n = s_numActiveMenuItems;
    if (n == 0)
        return;
    if (!s_bShowMenuList) {
        // Only the highlighted item, between its neighbours' arrows.
        T_MENU_vUpdateDisplayStrings(SelectedItem(), FALSE);
        T_MENU_vDrawMenuActiveItem(b);
        return;
    }
    U32 W = T_MENU_u32FindMinMenuWidths((S16)n);
    if (W < 378)
        W = 378;
    s_minMenuWidth = W;
    S32 X = MenuX(W);
    S32 shown = n < (S32)MENU_ROWS ? n : (S32)MENU_ROWS;
    bool footer = s_TopMenuItem > 0 || s_BottomMenuItem < n - 1;
    S32 f = footer ? 24 : 0;
    S32 y0 = 478 - 54 * shown - f;
    Box(b, 237, X, y0, (S32)W + 2, 54 * shown + f + 1, true);
    Box(b, 32, X, y0, (S32)W + 2, 54 * shown + f + 2, false);
    HLine(b, 239, X + 1, X + (S32)W, y0 + 1);
    if (footer)
        FooterArrow(b, X, y0, W, s_TopMenuItem > 0, s_BottomMenuItem < n - 1);
    HLine(b, 236, X + 1, X + (S32)W, 478);
    DrawRows(b, X, 425, W, footer);
    T_MENU_vDrawMenuActiveItem(b);
}

void T_MENU_vDrawQuickMenuLayer(BITMAP* b, WINDOW_SPECIFICATION_POINTER)
{
    Lock lock;
    S32 n = s_numActiveMenuItems;
    if (n <= 0 || s_bMenuHidden || s_activeMenu != QUICK_SETUP_MENU)
        return;
    U32 W = T_MENU_u32FindMinMenuWidths((S16)n);
    if (W < 419)
        W = 418;
    s_minMenuWidth = W;
    S32 X = MenuX(W);
    S32 shown = n < (S32)QuickRows() ? n : (S32)QuickRows();
    Box(b, 237, X, 438 - 54 * shown, (S32)W + 2, 54 * shown + 41, true);
    Box(b, 32, X, 438 - 54 * shown, (S32)W + 2, 54 * shown + 42, false);
    Box(b, 238, X + 2, 441, (S32)W - 2, 37, true);
    const FONT_DEF* r = Regular17();
    Put(b, Text(&Quick_Setup), X + 11, 438 + (40 - (S32)r->u32Ascender) / 2 + (S32)r->u32Descender, C(35), Bold17());
    DrawRows(b, X, 386, W, false);
    T_MENU_vDrawMenuActiveItem(b);
}

void T_MENU_vDrawSubMenuLayer(BITMAP* b, WINDOW_SPECIFICATION_POINTER)
{
    Lock lock;
    bool kind = IsSubMenuKindForDraw(s_activeMenu);
    S32 n = s_numActiveMenuItems;
    if (!kind || s_bMenuHidden || n <= 0)
        return;
    MenuItemRange[s_menuLevel] = {s_BottomMenuItem, s_TopMenuItem, s_activeMenuItemIndex};
    U32 W = T_MENU_u32FindMinMenuWidths((S16)n);
    if (W < 410)
        W = 410;
    const char* title = "";
    if (s_activeMenu == INFO_MENU && s_activeInfoMenu >= 0)
        title = s_infoMenus[s_activeInfoMenu].bDisplayAltName ? s_infoMenus[s_activeInfoMenu].aStrAltName
                                                               : Text(s_infoMenus[s_activeInfoMenu].pInfoMenuName);
    else if (s_activeMenu == FLOATING_MENU)
        title = s_floatingMenus[s_activeFloatingMenu].bDisplayAltName
                    ? s_floatingMenus[s_activeFloatingMenu].aStrAltName
                    : Text(s_floatingMenus[s_activeFloatingMenu].pFloatingMenuName);
    else if (s_activeMenu == SINGLE_CENTERED_MENU)
        title = Text(s_singleCenteredMenus[0].pSingleCenteredMenuName);
    else if (s_menuLevel > 0)
        title = Text(s_subMenus[s_activeSubMenu[s_menuLevel - 1]].pSubMenuName);
    U32 tw = Width(title, Bold17());
    if (tw > W - 25)
        W = tw + 25;
    s_minMenuWidth = W;
    S32 X = MenuX(W);
    const MENU_ITEM* sel = SelectedItem();
    if (sel != nullptr && sel->priority >= MENU_NMEA2K_DATA_BOX1 && sel->priority <= MENU_NMEA2K_DATA_BOX18)
        X = 10;
    if (s_activeMenu != SINGLE_CENTERED_MENU && title[0] != 0) {
        Box(b, 32, X, 440, (S32)W + 2, 40, false);
        Box(b, 236, X + 1, 441, (S32)W, 38, false);
        Box(b, 238, X + 2, 442, (S32)W - 2, 36, true);
        Put(b, title, X + 9, 452, C(35),
            s_activeMenu == INFO_MENU || s_activeMenu == FLOATING_MENU ? Regular17() : Bold17());
    }
    S32 rows = s_BottomMenuItem - s_TopMenuItem + 1;
    bool scroll = !(s_TopMenuItem == 0 && s_BottomMenuItem >= n - 1);
    if (!scroll) {
        Box(b, 32, X, 439 - 54 * rows, (S32)W + 2, 54 * rows + 2, false);
        Box(b, 237, X + 1, 440 - 54 * rows, (S32)W, 54 * rows, true);
    } else {
        Box(b, 32, X, 415 - 54 * rows, (S32)W + 2, 54 * rows + 26, false);
        Box(b, 237, X + 1, 416 - 54 * rows, (S32)W, 54 * rows + 24, true);
        FooterArrow(b, X, 417 - 54 * rows, W, s_TopMenuItem > 0, s_BottomMenuItem < n - 1);
    }
    HLine(b, 236, X + 1, X + (S32)W, 439);
    DrawRows(b, X, 386, W, scroll);
    T_MENU_vDrawMenuActiveItem(b);
}

void T_MENU_vDrawConfirmMenuLayer(BITMAP* b, WINDOW_SPECIFICATION_POINTER)
{
    char text[100 * 2];
    {
        Lock lock;
        const MENU_ITEM* it = SelectedItem();
        if (it == nullptr)
            return;
        text[0] = text[1] = 0;
        if (it->control == M_ACTION_LIST && it->parameters.actionList.pActionListChoices != nullptr &&
            it->value.u32Val < it->parameters.actionList.numberChoices) {
            U_WSTRING_vw_strncpy(text, Text(it->parameters.actionList.pActionListChoices[it->value.u32Val]),
                                 sizeof text, FALSE);
            char space[4] = " ";
            U_WSTRING_vReplaceNarrowWithWide(space, sizeof space);
            U_WSTRING_vw_strncat(text, space, sizeof text, FALSE);
        }
        U_WSTRING_vw_strncat(text, Text(it->pMenuTitle), sizeof text, FALSE);
    }
    U_DIALOG_vDrawDialogWithConfirm(b, Text(&Confirm), text, Regular17(), Text(&No), Text(&Yes),
                                    JUSTIFICATION_CENTER, JUSTIFICATION_CENTER, TRUE, TRUE, FALSE, 0);
}
