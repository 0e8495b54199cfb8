// Menu controls: action arrow, check mark, slider, selector and arrows.
#include "ui/u_menu_draw.h"

#include "core/h_items.h"
#include "core/h_units.h"
#include "core/u_language.h"
#include "core/u_wstring.h"
#include "graphics/g_color.h"
#include "graphics/g_box.h"
#include "graphics/g_line.h"
#include "graphics/g_truetype.h"
#include "ui/u_keyboard.h"
#include "ui/u_menu_icons.h"

#include <stdio.h>

namespace {

// Returns the MENU_TEXT string for the current language. If that slot is null it falls back to
// slot 0, and if that is also null, or t itself is null, it returns an empty string, so callers
// can always pass the result on to the measuring and drawing calls.
const char* Text(MENU_TEXT t)
{
    if (t == nullptr)
        return "";
    const char* s = (*t)[nCurrentLanguage()];
    return s != nullptr ? s : ((*t)[0] != nullptr ? (*t)[0] : "");
}

// Unicode languages use the single arialuni font of each size for both regular and bold, so
// Regular17 and Bold17 return the same font there and differ only for other languages.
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

// Put, Icon and Line only convert S32 coordinates into a POINT by casting to PIXEL and pass the
// call on; the const_cast is needed because the text call takes a non-const char pointer.
void Put(BITMAP* b, const char* s, S32 x, S32 y, COLOR c, const FONT_DEF* f)
{
    POINT p = {(PIXEL)x, (PIXEL)y};
    G_TRUETYPE_M_vPut(b, const_cast<char*>(s), &p, c, f);
}

void Icon(BITMAP* b, const ICON* i, S32 x, S32 y)
{
    POINT p = {(PIXEL)x, (PIXEL)y};
    G_ICON_vPut(b, i, &p);
}

S32 IconW(const ICON* i)
{
    return (S32)G_ICON_u32GetWidth(i);
}

void Line(BITMAP* b, COLOR c, S32 x0, S32 y0, S32 x1, S32 y1)
{
    POINT a = {(PIXEL)x0, (PIXEL)y0}, e = {(PIXEL)x1, (PIXEL)y1};
    G_LINE_vDraw(b, c, &a, &e);
}

// Lines one pixel shorter at both ends per step: a filled triangle.
void Triangle(BITMAP* b, POINT p, U32 size, COLOR c, int dx, int dy)
{
    // An even size is reduced by one so the triangle ends in a single-pixel tip. For size 8, s is
    // 7 and i runs 0..3, drawing lines of 7, 5, 3 and 1 pixels, each one pixel further along (dx,
    // dy), so the tip lies s/2 pixels from p.
    S32 s = (S32)(size % 2 == 0 ? size - 1 : size);
    for (S32 i = 0; i <= s / 2; i++) {
        if (dx != 0)
            Line(b, c, p.x + dx * i, p.y + i, p.x + dx * i, p.y + s - 1 - i);
        else
            Line(b, c, p.x + i, p.y + dy * i, p.x + s - 1 - i, p.y + dy * i);
    }
}

} // namespace

// The four arrows differ only in the step direction passed to Triangle; p is the corner of the
// triangle's base, not its tip.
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

// Right-aligns the action arrow 2 pixels inside the item width; the value and height parameters
// are ignored. U_MENU_ICONS_vInit must run before any icon is used because the icons are built on
// the first call, and every drawing function here that uses icons calls it first.
void U_MENU_vDrawControlAction(BITMAP* b, POINT p, U32, U32 w, U32)
{
    U_MENU_ICONS_vInit();
    Icon(b, &Cvl_Tavro_Action_Arrow, p.x + (S32)w - 2 - IconW(&Cvl_Tavro_Action_Arrow), p.y);
}

// Shows the filled radio when value is non-zero and the empty one otherwise, right-aligned 5
// pixels inside the width.
void U_MENU_vDrawControlCheckList(BITMAP* b, POINT p, U32 value, U32 w, U32)
{
    U_MENU_ICONS_vInit();
    const ICON* r = value != 0 ? &Tavro_9_10_Radio_On : &Tavro_9_10_Radio_Off;
    Icon(b, r, p.x + (S32)w - 5 - IconW(r), p.y);
}

// A check box is drawn exactly like a check-list entry.
void U_MENU_vDrawControlCheckBox(BITMAP* b, POINT p, U32 value, U32 w, U32 h)
{
    U_MENU_vDrawControlCheckList(b, p, value, w, h);
}

// Returns how many one-pixel columns of the tray to fill, out of w - 6. The result is 0 when min
// equals max, which also avoids a division by zero, or when v is below min. It is capped at w - 6
// when v is above max. The ratio is first taken in 126ths and then scaled to the columns, so the
// integer formats truncate twice: with w 106 (100 columns), min 0, max 3 and v 1, 1*126/3 is 42
// and 42*100/126 gives 33.
S32 U_MENU_s32SliderFill(DB_DATA_TYPE v, DB_DATA_TYPE mn, DB_DATA_TYPE mx, DATA_FORMAT f, U32 w)
{
    S32 cols = (S32)w - 6;
    if (f == DF_FLOAT) {
        if (mn.fVal == mx.fVal || v.fVal < mn.fVal)
            return 0;
        // The float path keeps fractions until the final truncating cast.
        double n = (double)(v.fVal - mn.fVal) * 126.0 / (double)(mx.fVal - mn.fVal) * cols / 126.0;
        return n > cols ? cols : (S32)n;
    }
    if (f == DF_UNSIGNED32) {
        if (mn.u32Val == mx.u32Val || v.u32Val < mn.u32Val)
            return 0;
        // The difference cannot wrap here because v is at least min after the check above; U64
        // keeps the product from overflowing.
        U64 n = (U64)(v.u32Val - mn.u32Val) * 126 / (mx.u32Val - mn.u32Val) * (U64)cols / 126;
        return n > (U64)cols ? cols : (S32)n;
    }
    if (mn.s32Val == mx.s32Val || v.s32Val < mn.s32Val)
        return 0;
    S64 n = (S64)(v.s32Val - mn.s32Val) * 126 / ((S64)mx.s32Val - mn.s32Val) * cols / 126;
    return n > cols ? cols : (S32)n;
}

namespace {

// The slider and the progress bar share one drawing.
void Bar(BITMAP* b, POINT p, DB_DATA_TYPE v, DB_DATA_TYPE mn, DB_DATA_TYPE mx, MENU_TEXT textLeft, const char* minString,
         MENU_TEXT textRight, const char* maxString, DATA_FORMAT f, U32 w)
{
    // The labels sit outside the tray: the left one right-aligned 5 pixels left of the anchor, the
    // right one 5 pixels past the width. Each label comes from the localised text when one is
    // given, and otherwise from the plain min or max string.
    U_MENU_ICONS_vInit();
    COLOR white = gCOLOR_pcolColorTable[35];
    const char* left = textLeft != nullptr ? Text(textLeft) : minString;
    const char* right = textRight != nullptr ? Text(textRight) : maxString;
    S32 lw = (S32)G_TRUETYPE_M_u32GetWidth(const_cast<char*>(left), Bold17());
    Put(b, left, p.x - 5 - lw, p.y + 8, white, Regular17());
    Put(b, right, p.x + 5 + (S32)w, p.y + 8, white, Regular17());
    // The tray icon starts 3 pixels left of the anchor, and the fill is drawn on top of it as n
    // single-column icons running right from the anchor, so the tray must be drawn first.
    Icon(b, &Cvl_Tavro_Slider_Tray, p.x - 3, p.y + 3);
    S32 n = U_MENU_s32SliderFill(v, mn, mx, f, w);
    for (S32 i = 0; i < n; i++)
        Icon(b, &Cvl_Tavro_Slider_Fill, p.x + i, p.y + 11);
}

} // namespace

void U_MENU_vDrawControlSlider(BITMAP* b, POINT p, DB_DATA_TYPE v, const M_SLIDER_PARAMETERS* s, DATA_FORMAT f,
                               U32 w, U32)
{
    // The slider and the progress bar pass the same fields to Bar; the height is unused.
    Bar(b, p, v, s->minValue, s->maxValue, s->pCtrlTextLeft, s->minString, s->pCtrlTextRight, s->maxString, f, w);
}

void U_MENU_vDrawControlProgressBar(BITMAP* b, POINT p, DB_DATA_TYPE v, const M_PROGRESS_BAR_PARAMETERS* s,
                                    DATA_FORMAT f, U32 w, U32)
{
    Bar(b, p, v, s->minValue, s->maxValue, s->pCtrlTextLeft, s->minString, s->pCtrlTextRight, s->maxString, f, w);
}

// Text selections take precedence over icon selections. The current entry is centred in the width,
// and the arrows are placed relative to where it lands. When cur is out of range or neither list
// applies, nothing is centred, tw stays 0 and both arrows hug the anchor. The background colour is
// not used.
void U_MENU_vDrawControlSelectionBox(BITMAP* b, POINT p, U8 cur, const M_SELECTION_BOX_PARAMETERS* s, U32 w, U32,
                                     COLOR)
{
    U_MENU_ICONS_vInit();
    S32 y = p.y - 2;
    S32 tw = 0;
    S32 left = p.x;
    if (s->pSelectionList != nullptr && cur < s->numberSelections) {
        const char* t = Text(s->pSelectionList[cur]);
        // The scope stays alive across both measuring and drawing, so the width and the drawn
        // glyphs come from the same font set.
        U_MENU_TextSetScope set(s->pSelectionList[cur]);
        tw = (S32)G_TRUETYPE_M_u32GetWidth(const_cast<char*>(t), Bold17());
        left = p.x + ((S32)w - tw) / 2;
        Put(b, t, left, y + 6, gCOLOR_pcolColorTable[35], Bold17());
    } else if (s->pSelectionIcons != nullptr && cur < s->numberSelections && s->pSelectionIcons[cur] != nullptr) {
        const ICON* i = s->pSelectionIcons[cur];
        tw = IconW(i);
        left = p.x + ((S32)w - tw) / 2;
        // Icons of the FCID_CPSM selector are drawn 6 pixels lower, level with where text would
        // be.
        Icon(b, i, left, s->FourCharId == FCID_CPSM ? y + 6 : y);
    }
    // The left arrow appears only when there is an earlier entry and the right one only when there
    // is a later one, so each end of the list shows a single arrow.
    if (cur > 0)
        Icon(b, &Cvl_Tavro_Selection_Arrow_Left, left - 3 - IconW(&Cvl_Tavro_Selection_Arrow_Left), y);
    if ((U32)cur + 1 < s->numberSelections)
        Icon(b, &Cvl_Tavro_Selection_Arrow_Right, left + tw + 3, y);
}

void U_MENU_vDrawControlNumericEntry(BITMAP* b, POINT p, DB_DATA_TYPE v, const M_NUMERIC_ENTRY_PARAMETERS* s,
                                     DATA_FORMAT f, U32 w, U32 h)
{
    const FONT_DEF* font = Bold17();
    COLOR c68 = gCOLOR_pcolColorTable[68], c67 = gCOLOR_pcolColorTable[67];
    // odd is the height made odd for the arrow triangles, so h 24 gives 23-pixel arrows. ty places
    // the text baseline near the middle of the box, using the font's ascender and descender.
    S32 odd = (S32)(h % 2 == 0 ? h - 1 : h), m = ((S32)h - 4) / 2;
    S32 ty = p.y + 1 + m - (S32)font->u32Ascender / 2 + (S32)font->u32Descender;
    const char* left = s->pCtrlTextLeft != nullptr ? Text(s->pCtrlTextLeft) : s->minString;
    const char* right = s->pCtrlTextRight != nullptr ? Text(s->pCtrlTextRight) : s->maxString;
    S32 lw = (S32)G_TRUETYPE_M_u32GetWidth(const_cast<char*>(left), font);
    // The labels sit outside the arrows, h/2 pixels plus a margin beyond each side of the box.
    Put(b, left, p.x - 8 - (S32)h / 2 - lw, ty, c68, font);
    Put(b, right, p.x + (S32)w + 4 + (S32)h / 2, ty, c68, font);
    bool atMin, atMax;
    char text[64];
    if (f == DF_FLOAT) {
        atMin = v.fVal == s->minValue.fVal;
        atMax = v.fVal == s->maxValue.fVal;
        // Precision 0, 1 or 2 selects that many decimals; any higher precision shows three.
        const char* fmt = s->u8precision == 0 ? "%.0f" : s->u8precision == 1 ? "%.1f" : s->u8precision == 2 ? "%.2f" : "%.3f";
        snprintf(text, sizeof text, fmt, (double)v.fVal);
    } else if (f == DF_UNSIGNED32) {
        atMin = v.u32Val == s->minValue.u32Val;
        atMax = v.u32Val == s->maxValue.u32Val;
        snprintf(text, sizeof text, "%d", (int)v.u32Val);
    } else {
        atMin = v.s32Val == s->minValue.s32Val;
        atMax = v.s32Val == s->maxValue.s32Val;
        snprintf(text, sizeof text, "%d", (int)v.s32Val);
    }
    // The digits are converted before measuring, so the width used for centring matches what is
    // drawn.
    U_WSTRING_vReplaceNarrowWithWide(text, sizeof text);
    // At exactly the minimum the left label replaces the number, and at exactly the maximum the
    // right label does. Equality is exact, so a float value close to but not equal to a bound
    // still shows as a number.
    const char* shown = text;
    if (atMin)
        shown = left;
    else if (atMax)
        shown = right;
    // The arrow toward a bound is hidden once the value reaches that bound.
    if (!atMin)
        U_MENU_vDrawArrowLeft(b, {(PIXEL)(p.x - 4), p.y}, (U32)odd, c67);
    if (!atMax)
        U_MENU_vDrawArrowRight(b, {(PIXEL)(p.x + (S32)w + 1), p.y}, (U32)odd, c67);
    POINT at = p;
    G_BOX_vDraw(b, c67, &at, w, h);
    POINT in = {(PIXEL)(p.x + 1), (PIXEL)(p.y + 1)};
    // The fill is skipped for boxes of 2 pixels or less, because w - 2 and h - 2 are unsigned and
    // would wrap.
    if (w > 2 && h > 2)
        G_BOX_vDrawFilled(b, gCOLOR_pcolColorTable[66], &in, w - 2, h - 2);
    S32 sw = (S32)G_TRUETYPE_M_u32GetWidth(const_cast<char*>(shown), font);
    // The text is centred inside the box, with 4 pixels taken off the width before halving.
    Put(b, shown, p.x + 1 + ((S32)w - sw - 4) / 2, ty, c68, font);
}

void U_MENU_vDrawControlActionList(BITMAP* b, POINT p, U32 value, const M_ACTION_LIST_PARAMETERS* s, U32 W, U32 H)
{
    U_MENU_ICONS_vInit();
    // An inactive list, a single choice or a missing choice array falls back to the plain action
    // arrow.
    if (!s->bIsActive || s->numberChoices <= 1 || s->pActionListChoices == nullptr) {
        U_MENU_vDrawControlAction(b, p, value, W, H);
        return;
    }
    const FONT_DEF* font = Regular17();
    S32 n = (S32)s->numberChoices;
    // The popup is at most 11 rows of 39 pixels tall; r sets both its size and its position.
    S32 r = n < 11 ? n : 11;
    S32 widest = 0;
    // The popup width follows the widest choice text in the regular font.
    for (S32 i = 0; i < n; i++) {
        const char* t = Text(s->pActionListChoices[i]);
        if (t[0] == 0 && t[1] == 0)
            continue;
        S32 tw = (S32)G_TRUETYPE_M_u32GetWidth(const_cast<char*>(t), font);
        if (tw > widest)
            widest = tw;
    }
    S32 t = widest + IconW(&Cvl_Tavro_Action_Arrow) + 12;
    // The inner width P is 208 while t (text plus arrow plus margin) is at most 177; otherwise it
    // is t + 30. The frame is 2 pixels wider. For a widest text of 150 and a 30-pixel arrow, t is
    // 192, P is 222 and the frame is 224.
    S32 P = t <= 177 ? 208 : t + 30, frame = t <= 177 ? 210 : t + 32;
    // The popup opens just right of the item; if it would reach x 800, it is shifted left. For
    // example, p.x 400, W 300 and P 208 sum to 908, so x moves from 701 to 590.
    S32 x = p.x + (S32)W + 1;
    if (p.x + (S32)W + P >= 800)
        x -= p.x + (S32)W + P - 797;
    // Unclamped, topRow lands at p.y + 53 whatever r is. When y would fall below 1 it is clamped
    // to 1: r 3 at p.y 40 would give -24, so y becomes 1.
    S32 y = p.y + 53 - 39 * r;
    if (p.y + 54 < 39 * r + 2)
        y = 1;
    // The helper skips zero or negative sizes, which would otherwise wrap when cast to U32.
    auto box = [&](S32 color, S32 bx, S32 by, S32 bw, S32 bh, bool filled) {
        if (bw <= 0 || bh <= 0)
            return;
        POINT a = {(PIXEL)bx, (PIXEL)by};
        if (filled)
            G_BOX_vDrawFilled(b, gCOLOR_pcolColorTable[color], &a, (U32)bw, (U32)bh);
        else
            G_BOX_vDraw(b, gCOLOR_pcolColorTable[color], &a, (U32)bw, (U32)bh);
    };
    box(32, x, y, frame, 39 * r + 2, false);
    S32 f = x + 1;
    box(237, f, y + 1, P, 39 * r, true);
    S32 topRow = y + 39 * r; // top row of the fill
    Line(b, gCOLOR_pcolColorTable[236], f, topRow, f + P - 1, topRow);
    // Row i spans the 39 pixels ending at topRow - 39*i, so row 0 sits against topRow and later
    // rows move away from it.
    for (S32 i = 0; i < n; i++) {
        S32 base = topRow - 39 * (i + 1) + 1;
        // The chosen row gets three nested outlines, a filled interior and the action arrow at its
        // far side. Other rows get an inset separator, and the last row gets a full-width line in
        // another colour.
        if ((U32)i == value) {
            box(241, f, base, P, 39, false);
            box(241, f + 1, base + 1, P - 2, 37, false);
            box(241, f + 2, base + 2, P - 4, 35, false);
            box(237, f + 3, base + 3, P - 6, 33, true);
            Icon(b, &Cvl_Tavro_Action_Arrow, f + P - 33, base + 3);
        } else if (i != n - 1) {
            Line(b, gCOLOR_pcolColorTable[236], f + 8, base, f + P - 12, base);
        } else {
            Line(b, gCOLOR_pcolColorTable[239], f, base, f + P - 1, base);
        }
        Put(b, Text(s->pActionListChoices[i]), f + 8, base + 12, gCOLOR_pcolColorTable[35], font);
    }
}

namespace {

// Shared by both sub-menu controls: arrow selects whether the highlighted choice shows the action
// arrow icon or a drawn triangle. Like the action list, it falls back to the plain action arrow.
void SubMenuChoices(BITMAP* b, POINT p, U32 value, const M_SUB_MENU_PARAMETERS* s, U32 W, U32 H, bool arrow)
{
    U_MENU_ICONS_vInit();
    if (!s->bIsActive || s->numberChoices <= 1 || s->pSubMenuChoices == nullptr) {
        U_MENU_vDrawControlAction(b, p, value, W, H);
        return;
    }
    const FONT_DEF* font = Bold17();
    S32 n = (S32)s->numberChoices, h = (S32)H;
    S32 bw = 0;
    for (S32 i = 0; i < n; i++) {
        S32 tw = (S32)G_TRUETYPE_M_u32GetWidth(const_cast<char*>(Text(s->pSubMenuChoices[i])), font);
        if (tw > bw)
            bw = tw;
    }
    // Each box is the widest bold choice plus 22 pixels. The stack starts one pixel inside the
    // item's right edge; if it would pass the bitmap's right edge, it is moved left to end there.
    bw += 22;
    S32 left = p.x + (S32)W - 1;
    if (left + bw > b->pixels_wide)
        left = b->pixels_wide - bw;
    // y0 is the base of choice 0, starting half the stack height from the anchor. If choice 0's
    // top fits inside the bitmap, y0 steps by h until the last choice's base is at least 1;
    // otherwise it steps back by h until choice 0's top is inside. For n 3, h 30 and p.y 10, y0
    // starts at 55 and becomes 85, leaving the last base at 25.
    S32 y0 = p.y + h * n / 2;
    if (y0 + h < b->pixels_high) {
        while (y0 - (n - 1) * h < 1)
            y0 += h;
    } else {
        do
            y0 -= h;
        while (y0 + h >= b->pixels_high);
    }
    for (S32 i = 0; i < n; i++) {
        // Choices step by h - 1 so that neighbouring boxes share one border row.
        S32 base = y0 - i * (h - 1);
        POINT at = {(PIXEL)left, (PIXEL)base};
        bool hi = (U32)i == value;
        G_BOX_vDrawRoundedFilled(b, gCOLOR_pcolColorTable[hi ? 64 : 65], &at, (U32)bw, (U32)h, 4);
        G_BOX_vDrawRounded(b, gCOLOR_pcolColorTable[67], &at, (U32)bw, (U32)h, 4);
        Put(b, Text(s->pSubMenuChoices[i]), left + 4, base + 4, gCOLOR_pcolColorTable[68], font);
        if (!hi)
            continue;
        if (arrow) {
            Icon(b, &Cvl_Tavro_Action_Arrow, left + bw - 2 - IconW(&Cvl_Tavro_Action_Arrow), base);
        } else {
            // The triangle is 12 columns wide, starting 22 pixels tall and shrinking by two per
            // column, and is centred on a 23-pixel span of the row.
            S32 x = left + bw - h / 2, ylo = base + 1 + (h - 23) / 2;
            for (S32 k = 0; k < 12; k++)
                Line(b, gCOLOR_pcolColorTable[67], x + k, ylo + k, x + k, ylo + 21 - k);
        }
    }
}

} // namespace

void U_MENU_vDrawControlSubMenu(BITMAP* b, POINT p, U32 value, const M_SUB_MENU_PARAMETERS* s, U32 W, U32 H)
{
    SubMenuChoices(b, p, value, s, W, H, true);
}

void U_MENU_vDrawControlSubMenuWithNoArrow(BITMAP* b, POINT p, U32 value, const M_SUB_MENU_PARAMETERS* s, U32 W,
                                           U32 H)
{
    SubMenuChoices(b, p, value, s, W, H, false);
}

void U_MENU_vDrawLeftRightAction(BITMAP* b, POINT p, const M_LEFT_RIGHT_ACTION_PARAMETERS* s, U32 W, U32,
                                 BOOLEAN bContinuousPress, U32 u32LastKeyPressed)
{
    U_MENU_ICONS_vInit();
    const FONT_DEF* font = Bold14();
    COLOR white = gCOLOR_pcolColorTable[35];
    // Each side is drawn only when it has text. The highlighted arrow replaces the plain one while
    // that side's key is held continuously.
    if (s->left.pText != nullptr) {
        const ICON* a = bContinuousPress && u32LastKeyPressed == CURSOR_WEST ? &arrow_left_highlight_icon
                                                                             : &Cvl_Tavro_Action_Arrow_Left;
        Icon(b, a, p.x - 6, p.y - 5);
        Put(b, Text(s->left.pText), p.x - 6 + IconW(a), p.y + 5, white, font);
    }
    if (s->right.pText != nullptr) {
        const ICON* a = bContinuousPress && u32LastKeyPressed == CURSOR_EAST ? &arrow_right_highlight_icon
                                                                             : &Cvl_Tavro_Action_Arrow;
        const char* t = Text(s->right.pText);
        S32 tw = (S32)G_TRUETYPE_M_u32GetWidth(const_cast<char*>(t), font);
        // The right text is right-aligned to end one pixel before the right arrow, which sits 12
        // pixels inside the width.
        Put(b, t, p.x + (S32)W - 13 - IconW(a) - tw, p.y + 5, white, font);
        Icon(b, a, p.x + (S32)W - 12 - IconW(a), p.y - 5);
    }
}

namespace {

const FONT_DEF* ComboFont(const FONT_DEF* latin, const FONT_DEF* wide)
{
    return U_WSTRING_bIsUnicodeLanguage() ? wide : latin;
}

S32 TextW(const char* s, const FONT_DEF* f)
{
    return (S32)G_TRUETYPE_M_u32GetWidth(const_cast<char*>(s), f);
}

void IconCentred(BITMAP* b, const ICON* i, S32 cx, S32 y)
{
    if (i != nullptr)
        Icon(b, i, cx - IconW(i) / 2, y);
}

void TextCentred(BITMAP* b, const char* s, S32 cx, S32 y, COLOR c, const FONT_DEF* f)
{
    Put(b, s, cx - TextW(s, f) / 2, y, c, f);
}

} // namespace

void U_MENU_vDrawControlComboBox(BITMAP* b, POINT p, DB_DATA_TYPE v, const M_COMBO_BOX_PARAMETERS* s, DATA_FORMAT f,
                                 U32 W, U32 H, BOOLEAN bActive, U32 u32LastKey, BOOLEAN bDisabled)
{
    // Disabled boxes draw all text in colour entry 239 instead of 35.
    const COLOR colour = gCOLOR_pcolColorTable[bDisabled ? 239 : 35];
    const FONT_DEF* r17 = Regular17();
    const S32 cx = p.x + (S32)W / 2, cy = p.y + (S32)H / 2;
    // A cell's icon: the active one while its key is held.
    auto icon = [&](const COMBO_BOX_ACTION& c, U32 key) {
        return bActive && c.bContinuousAction && u32LastKey == key ? c.pActiveIcon : c.pIcon;
    };
    // The left and right cells centre their icons on the box's vertical middle and put their text
    // 32 pixels off it. The top and lower cells centre their icons horizontally, 59 pixels either
    // side of the middle. A null icon draws nothing; this includes a null active icon while the
    // key is held.
    if (const ICON* i = icon(s->left, CURSOR_WEST))
        Icon(b, i, p.x + 5, cy - (S32)G_ICON_u32GetHeight(i) / 2);
    if (s->left.pText != nullptr)
        Put(b, Text(s->left.pText), p.x + 12, cy - 32, colour, r17);
    if (const ICON* i = icon(s->right, CURSOR_EAST))
        Icon(b, i, p.x + (S32)W - 5 - IconW(i), cy - (S32)G_ICON_u32GetHeight(i) / 2);
    if (s->right.pText != nullptr) {
        const char* t = Text(s->right.pText);
        Put(b, t, p.x + (S32)W - 12 - TextW(t, r17), cy - 32, colour, r17);
    }
    IconCentred(b, icon(s->top, KEY_ZOOM_IN), cx, cy + 59);
    if (s->top.pText != nullptr)
        TextCentred(b, Text(s->top.pText), cx, cy + 28, colour, r17);
    IconCentred(b, icon(s->lower, KEY_ZOOM_OUT), cx, cy - 59);
    if (s->lower.pText != nullptr)
        TextCentred(b, Text(s->lower.pText), cx, cy - 44, colour, r17);

    // A centre icon takes precedence over the numeric display.
    const bool upDownText = s->top.pText != nullptr || s->lower.pText != nullptr;
    if (s->pIcon != nullptr) {
        IconCentred(b, s->pIcon, cx, cy + 14);
    } else if (s->bDisplayNumeric) {
        char number[32];
        // The number always shows one decimal, whatever the data format.
        const double d = f == DF_FLOAT         ? (double)v.fVal
                         : f == DF_UNSIGNED32 ? (double)v.u32Val
                                              : (double)v.s32Val;
        snprintf(number, sizeof number, "%.1f", d);
        U_WSTRING_vReplaceNarrowWithWide(number, sizeof number);
        const char* units = H_DATABASE_pcUnitsString(s->eUnitType, nCurrentLanguage());
        // With a units string, the number moves up 3 pixels and the units are drawn under it.
        const bool withUnits = !U_WSTRING_bIsStringNull(units);
        TextCentred(b, number, cx, withUnits ? cy + 3 : cy, colour,
                    ComboFont(myriad_pro_bold_size38_font_def_ptr, arialuni_size38_font_def_ptr));
        if (withUnits)
            TextCentred(b, units, cx, cy - 11, colour,
                        ComboFont(myriad_pro_bold_size9_font_def_ptr, arialuni_size9_font_def_ptr));
    }
    if (s->pTitle != nullptr) {
        // With top or lower text, the title takes the larger font at cy - 11, the same place as
        // the units; otherwise it uses the small font higher up.
        if (upDownText)
            TextCentred(b, Text(s->pTitle), cx, cy - 11, colour,
                        ComboFont(myriad_pro_size26_font_def_ptr, arialuni_size26_font_def_ptr));
        else
            TextCentred(b, Text(s->pTitle), cx, cy - 32, colour, r17);
    }
    // The two dividers around the centre column are drawn in every case except one: no title, but
    // top or lower text present.
    if (s->pTitle == nullptr && upDownText)
        return;
    Line(b, gCOLOR_pcolColorTable[236], cx - 45, cy - 62, cx - 45, cy + 62);
    Line(b, gCOLOR_pcolColorTable[236], cx + 45, cy - 62, cx + 45, cy + 62);
}

U_MENU_TextSetScope::U_MENU_TextSetScope(MENU_TEXT pText)
{
    // A font set is chosen only for non-null text in a non-Unicode language, and only when the
    // text reports a set of 0 or more; otherwise the scope does nothing.
    const int set = pText != nullptr && !U_WSTRING_bIsUnicodeLanguage() ? U_LANGUAGE_nNameFontSet(pText) : -1;
    if (set >= 0) {
        // The previous set is kept so the destructor can restore it; copying is deleted so the
        // restore happens only once.
        m_nBefore = G_TRUETYPE_nSetThreadFontSet(set);
        m_bSet = true;
    }
}

U_MENU_TextSetScope::~U_MENU_TextSetScope()
{
    // Restores the set only when the constructor changed it.
    if (m_bSet)
        G_TRUETYPE_nSetThreadFontSet(m_nBefore);
}
