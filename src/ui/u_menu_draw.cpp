// Menu controls: action arrow, check mark, slider, selector and arrows.
#include "ui/u_menu_draw.h"

#include "core/u_wstring.h"
#include "graphics/color.h"
#include "graphics/g_box.h"
#include "graphics/g_line.h"
#include "graphics/g_truetype.h"

namespace {

const char* Text(MENU_TEXT t)
{
    if (t == nullptr)
        return "";
    const char* s = (*t)[nCurrentLanguage()];
    return s != nullptr ? s : ((*t)[0] != nullptr ? (*t)[0] : "");
}

const FONT_DEF* Regular17()
{
    return U_WSTRING_bIsUnicodeLanguage() ? arialuni_size17_font_def_ptr : myriad_pro_size17_font_def_ptr;
}
const FONT_DEF* Bold17()
{
    return U_WSTRING_bIsUnicodeLanguage() ? arialuni_size17_font_def_ptr : myriad_pro_bold_size17_font_def_ptr;
}

void Line(BITMAP* b, COLOR c, S32 x0, S32 y0, S32 x1, S32 y1)
{
    POINT a = {(PIXEL)x0, (PIXEL)y0}, e = {(PIXEL)x1, (PIXEL)y1};
    G_LINE_vDraw(b, c, &a, &e);
}

// Lines one pixel shorter at both ends per step: a filled triangle.
void Triangle(BITMAP* b, POINT p, U32 size, COLOR c, int dx, int dy)
{
    S32 s = (S32)(size % 2 == 0 ? size - 1 : size);
    for (S32 i = 0; i <= s / 2; i++) {
        if (dx != 0)
            Line(b, c, p.x + dx * i, p.y + i, p.x + dx * i, p.y + s - 1 - i);
        else
            Line(b, c, p.x + i, p.y + dy * i, p.x + s - 1 - i, p.y + dy * i);
    }
}

} // namespace

void U_MENU_vDrawArrowLeft(BITMAP* b, POINT p, U32 size, COLOR c)
{
    Triangle(b, p, size, c, -1, 0);
}
void U_MENU_vDrawArrowRight(BITMAP* b, POINT p, U32 size, COLOR c)
{
    Triangle(b, p, size, c, 1, 0);
}
void U_MENU_vDrawArrowUp(BITMAP* b, POINT p, U32 size, COLOR c)
{
    Triangle(b, p, size, c, 0, 1);
}
void U_MENU_vDrawArrowDown(BITMAP* b, POINT p, U32 size, COLOR c)
{
    Triangle(b, p, size, c, 0, -1);
}

void U_MENU_vDrawControlAction(BITMAP* b, POINT p, U32, U32 w, U32)
{
    // The action arrow, right-aligned in the row.
    U_MENU_vDrawArrowRight(b, {(PIXEL)(p.x + (S32)w - 2 - 15), (PIXEL)(p.y + 4)}, 23, gCOLOR_pcolColorTable[35]);
}

void U_MENU_vDrawControlCheckList(BITMAP* b, POINT p, U32 value, U32 w, U32)
{
    POINT at = {(PIXEL)(p.x + (S32)w - 5 - 24), (PIXEL)(p.y + 15)};
    G_BOX_vDraw(b, gCOLOR_pcolColorTable[35], &at, 20, 20);
    if (value != 0) {
        POINT in = {(PIXEL)(at.x + 4), (PIXEL)(at.y + 4)};
        G_BOX_vDrawFilled(b, gCOLOR_pcolColorTable[241], &in, 12, 12);
    }
}

void U_MENU_vDrawControlCheckBox(BITMAP* b, POINT p, U32 value, U32 w, U32 h)
{
    U_MENU_vDrawControlCheckList(b, p, value, w, h);
}

S32 U_MENU_s32SliderFill(DB_DATA_TYPE v, DB_DATA_TYPE mn, DB_DATA_TYPE mx, DATA_FORMAT f, U32 w)
{
    S32 cols = (S32)w - 6;
    if (f == DF_FLOAT) {
        if (mn.fVal == mx.fVal || v.fVal < mn.fVal)
            return 0;
        double n = (double)(v.fVal - mn.fVal) * 126.0 / (double)(mx.fVal - mn.fVal) * cols / 126.0;
        return n > cols ? cols : (S32)n;
    }
    if (f == DF_UNSIGNED32) {
        if (mn.u32Val == mx.u32Val || v.u32Val < mn.u32Val)
            return 0;
        U64 n = (U64)(v.u32Val - mn.u32Val) * 126 / (mx.u32Val - mn.u32Val) * (U64)cols / 126;
        return n > (U64)cols ? cols : (S32)n;
    }
    if (mn.s32Val == mx.s32Val || v.s32Val < mn.s32Val)
        return 0;
    S64 n = (S64)(v.s32Val - mn.s32Val) * 126 / ((S64)mx.s32Val - mn.s32Val) * cols / 126;
    return n > cols ? cols : (S32)n;
}

void U_MENU_vDrawControlSlider(BITMAP* b, POINT p, DB_DATA_TYPE v, const M_SLIDER_PARAMETERS* s, DATA_FORMAT f,
                               U32 w, U32)
{
    COLOR white = gCOLOR_pcolColorTable[35];
    const char* left = s->pCtrlTextLeft != nullptr ? Text(s->pCtrlTextLeft) : s->minString;
    const char* right = s->pCtrlTextRight != nullptr ? Text(s->pCtrlTextRight) : s->maxString;
    U32 lw = G_TRUETYPE_M_u32GetWidth(const_cast<char*>(left), Bold17());
    POINT lp = {(PIXEL)(p.x - 5 - (S32)lw), (PIXEL)(p.y + 8)};
    G_TRUETYPE_M_vPut(b, const_cast<char*>(left), &lp, white, Regular17());
    POINT rp = {(PIXEL)(p.x + 5 + (S32)w), (PIXEL)(p.y + 8)};
    G_TRUETYPE_M_vPut(b, const_cast<char*>(right), &rp, white, Regular17());
    POINT tray = {(PIXEL)(p.x - 3), (PIXEL)(p.y + 3)};
    G_BOX_vDraw(b, gCOLOR_pcolColorTable[236], &tray, 132, 20);
    S32 n = U_MENU_s32SliderFill(v, s->minValue, s->maxValue, f, w);
    if (n > 0) {
        POINT fill = {(PIXEL)p.x, (PIXEL)(p.y + 11)};
        G_BOX_vDrawFilled(b, gCOLOR_pcolColorTable[241], &fill, (U32)n, 10);
    }
}

void U_MENU_vDrawControlSelectionBox(BITMAP* b, POINT p, U8 cur, const M_SELECTION_BOX_PARAMETERS* s, U32 w, U32,
                                     COLOR)
{
    S32 y = p.y - 2;
    S32 tw = 0;
    S32 left = p.x;
    if (s->pSelectionList != nullptr && cur < s->numberSelections) {
        const char* t = Text(s->pSelectionList[cur]);
        tw = (S32)G_TRUETYPE_M_u32GetWidth(const_cast<char*>(t), Bold17());
        left = p.x + ((S32)w - tw) / 2;
        POINT at = {(PIXEL)left, (PIXEL)(y + 6)};
        G_TRUETYPE_M_vPut(b, const_cast<char*>(t), &at, gCOLOR_pcolColorTable[35], Bold17());
    } else if (s->pSelectionIcons != nullptr && cur < s->numberSelections && s->pSelectionIcons[cur] != nullptr) {
        tw = (S32)G_ICON_u32GetWidth(s->pSelectionIcons[cur]);
        left = p.x + ((S32)w - tw) / 2;
        POINT at = {(PIXEL)left, (PIXEL)y};
        G_ICON_vPut(b, s->pSelectionIcons[cur], &at);
    }
    if (cur > 0)
        U_MENU_vDrawArrowLeft(b, {(PIXEL)(left - 3 - 6), (PIXEL)(y + 4)}, 21, gCOLOR_pcolColorTable[241]);
    if ((U32)cur + 1 < s->numberSelections)
        U_MENU_vDrawArrowRight(b, {(PIXEL)(left + tw + 3 + 6), (PIXEL)(y + 4)}, 21, gCOLOR_pcolColorTable[241]);
}
