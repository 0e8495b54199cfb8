// Drawing of the menu layers: main menu with its tabs, express list,
// quick menu, sub-menus, the highlighted item and the confirmation box.
#include <stdio.h>
#include <string.h>

#include <initializer_list>

#include "core/h_databox.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_wstring.h"
#include "graphics/g_color.h"
#include "graphics/g_box.h"
#include "graphics/g_icon.h"
#include "graphics/g_line.h"
#include "graphics/g_truetype.h"
#include "core/h_units.h"
#include "kernel/l_mutex.h"
#include "platform/p_ids.h"
#include "ui/t_menu_internal.h"
#include "ui/u_dialog.h"
#include "ui/u_menu_draw.h"
#include "ui/u_menu_icons.h"
#include "ui/u_view.h"

using namespace tmenu;

namespace {

// Height in pixels of one menu row. Each later row of a list is drawn at a y ROW_H smaller than
// the row before it, so a list of k rows takes ROW_H * k below its top edge.
constexpr S32 ROW_H = 54;

// Holds RES_MENU for the life of a scope: the constructor waits for the mutex and the destructor
// releases it. Every early return in a draw callback therefore releases the mutex.
struct Lock {
    Lock() { L_MUTEX_LockWait(RES_MENU); }
    ~Lock() { L_MUTEX_Unlock(RES_MENU); }
};

// Colour of entry i of the global colour table; callers pass fixed indices.
COLOR C(U32 i)
{
    return gCOLOR_pcolColorTable[i];
}

// In a Unicode language every face, regular or bold, is the arialuni face of the same size.
// Otherwise the myriad_pro regular or bold face is used, so bold is only visible in non-Unicode
// languages.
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

// Pixel width of `s` drawn in `f`, as the TrueType library measures it; the cast only adapts to
// the library's parameter type.
U32 Width(const char* s, const FONT_DEF* f)
{
    return G_TRUETYPE_M_u32GetWidth(const_cast<char*>(s), f);
}

// Draws `s` at (x, y) in colour `c` with font `f`, converting the coordinates to PIXEL.
void Put(BITMAP* b, const char* s, S32 x, S32 y, COLOR c, const FONT_DEF* f)
{
    POINT p = {(PIXEL)x, (PIXEL)y};
    G_TRUETYPE_M_vPut(b, const_cast<char*>(s), &p, c, f);
}

// A title in the current language; the English text, widened, when the
// language has none.
struct Title {
    // Twice the value-string size, so there is room for the widened copy of a narrow text (or of a
    // navigation name in ItemTitle).
    char buf[MENU_VALUE_STRING_SIZE * 2];
    // Points at the language table's own string, at `buf` or at a literal "". A copy of a Title
    // would still point at the old `buf`, so each Title is built and used in place.
    const char* text;
    explicit Title(MENU_TEXT t)
    {
        text = "";
        // A null title gives an empty text, not a crash.
        if (t == nullptr)
            return;
        // The title is an array of texts indexed by language; the current language's entry is used
        // as it stands when present.
        const char* s = (*t)[nCurrentLanguage()];
        if (s != nullptr) {
            text = s;
            return;
        }
        // With neither the current language nor entry 0 present, the text stays empty.
        if ((*t)[0] == nullptr)
            return;
        // The English entry is copied into `buf` first because the widening works in place and the
        // shared table entry must not change.
        snprintf(buf, sizeof buf, "%s", (*t)[0]);
        U_WSTRING_vReplaceNarrowWithWide(buf, sizeof buf);
        text = buf;
    }
};

// An item's title, or for a go-to item the name of its navigation record
// and for the travelled-route item the route's name (narrow in the store,
// widened here).
struct ItemTitle : Title {
    // Starts from the plain title; only a navigation name that the services really return replaces
    // it.
    explicit ItemTitle(const MENU_ITEM* it) : Title(it->pMenuTitle)
    {
        const T_MENU_NAV_SERVICES* nav = T_MENU_pNavServices();
        // Zero-filled, so whatever the service writes (it is told 24 bytes) is followed by
        // terminators and the widening has the whole array to work in.
        char name[MENU_VALUE_STRING_SIZE] = {0};
        BOOLEAN got = FALSE;
        // A go-to item is an action list whose four-char key T_MENU_bIsGoToKey accepts; the
        // travelled-route item is an M_ACTION with priority MENU_CURRENT_ACTIVE_ROUTE. Each asks
        // its own service only when that entry is installed.
        if (it->control == M_ACTION_LIST && T_MENU_bIsGoToKey(it->parameters.actionList.FourCharId) &&
            nav->pfnGoToRecordName != nullptr)
            got = nav->pfnGoToRecordName(it->parameters.actionList.FourCharId, name, 24);
        else if (it->control == M_ACTION && it->priority == MENU_CURRENT_ACTIVE_ROUTE &&
                 nav->pfnTravelledRouteName != nullptr)
            got = nav->pfnTravelledRouteName(name, 24);
        // No service, or a service answering FALSE, keeps the ordinary title.
        if (!got)
            return;
        // The name is widened in its own array and then copied whole into `buf`, which is twice
        // its size.
        U_WSTRING_vReplaceNarrowWithWide(name, sizeof name);
        memcpy(buf, name, sizeof name);
        text = buf;
    }
};

// A text is empty when its first unit is zero: one zero byte for narrow text, two zero bytes in a
// Unicode language. For example, wide "A" starts 0x00 0x41 and is not empty, although its first
// byte is 0.
bool Empty(const char* s)
{
    return s[0] == 0 && (!U_WSTRING_bIsUnicodeLanguage() || s[1] == 0);
}

// Non-positive sizes draw nothing, so a width such as `w - 4` on a very narrow menu is skipped
// instead of being cast to a huge U32.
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

// Puts an icon with its anchor at (x, y).
void Icon(BITMAP* b, const ICON* i, S32 x, S32 y)
{
    POINT p = {(PIXEL)x, (PIXEL)y};
    G_ICON_vPut(b, i, &p);
}
// IconW and IconH give 0 for a null icon, so the layout arithmetic works when an item has no icon.
S32 IconW(const ICON* i)
{
    return i != nullptr ? (S32)G_ICON_u32GetWidth(i) : 0;
}
S32 IconH(const ICON* i)
{
    return i != nullptr ? (S32)G_ICON_u32GetHeight(i) : 0;
}


// Left x of a menu `w` wide. If the x origin from T_INFO_u32XOrigin leaves room, the menu is
// centred in the span from that origin to 800, otherwise in the whole 0..800 span, less one pixel,
// and never below 0. For example, origin 200 and w 400 give 199 + 200/2 = 299; origin 500 and w
// 400 give 400/2 - 1 = 199.
S32 MenuX(U32 w)
{
    S32 xo = (S32)T_INFO_u32XOrigin();
    S32 x = xo < 800 - (S32)w ? xo - 1 + (800 - xo - (S32)w) / 2 : (800 - (S32)w) / 2 - 1;
    return x < 0 ? 0 : x;
}

// Chooses the footer arrow from which directions hold more items, or NULL when neither does.
const ICON* FooterIcon(bool up, bool down)
{
    if (up && down)
        return &Cvl_Tavro_Footer_Both;
    if (up)
        return &Cvl_Tavro_Footer_Up;
    return down ? &Cvl_Tavro_Footer_Down : nullptr;
}

// The choice whose text a selection box shows as its value, else NULL.
MENU_TEXT ShownChoice(const MENU_ITEM* it)
{
    // The selection box's current choice, used as the scope of U_MENU_TextSetScope while its value
    // text is measured or drawn.
    if (it->control != M_SELECTION_BOX)
        return nullptr;
    const M_SELECTION_BOX_PARAMETERS& s = it->parameters.selectionBox;
    // A missing list or an out-of-range current selection gives no choice.
    if (s.pSelectionList == nullptr || s.CurSelection >= s.numberSelections)
        return nullptr;
    return s.pSelectionList[s.CurSelection];
}

// The choice icon of a selection box whose choices are icons.
const ICON* ChoiceIcon(const MENU_ITEM* it)
{
    const M_SELECTION_BOX_PARAMETERS& s = it->parameters.selectionBox;
    // An icon is shown only when the value string is empty, so a choice that has text is always
    // drawn as text.
    if (it->control != M_SELECTION_BOX || !Empty(it->value_string) || s.pSelectionIcons == nullptr ||
        s.CurSelection >= s.numberSelections)
        return nullptr;
    return s.pSelectionIcons[s.CurSelection];
}

// Title, value text and the row's own marks; `valueRight` is where the
// value text ends, `iconRight` where a choice icon ends.
void Row(BITMAP* b, const MENU_ITEM* it, S32 X, S32 y, U32 W, S32 valueRight, S32 iconRight, bool checks,
         S32 titleX = -1, bool withTitle = true)
{
    // Only sub-menus pass `checks`; a check item shows the on radio icon while its unitsValue is
    // non-zero, right-aligned 5 px inside the row.
    if (checks && (it->control == M_CHECK_LIST || it->control == M_CHECK_BOX)) {
        const ICON* r = it->unitsValue.u32Val != 0 ? &Tavro_9_10_Radio_On : &Tavro_9_10_Radio_Off;
        Icon(b, r, X + (S32)W - 5 - IconW(r), y);
    }
    ItemTitle t(it);
    // Icon-only items pass withTitle false; the title starts at titleX, or 11 px into the row by
    // default.
    if (withTitle)
        Put(b, t.text, titleX >= 0 ? titleX : X + 11, y + 32, C(35), Regular17());
    // The value ends at valueRight, so it is drawn from valueRight minus its width: a value 60 px
    // wide with valueRight 400 starts at x 340.
    if (!Empty(it->value_string)) {
        U_MENU_TextSetScope set(ShownChoice(it));
        S32 vw = (S32)Width(it->value_string, Bold17());
        Put(b, it->value_string, valueRight - vw, y + 8, C(241), Bold17());
    } else if (const ICON* ci = ChoiceIcon(it)) {
        S32 dy = it->parameters.selectionBox.FourCharId == FCID_CPSM ? 6 : 0;
        Icon(b, ci, iconRight - IconW(ci), y + dy);
    }
}

bool IsSubMenuKindForDraw(ACTIVE_MENU m)
{
    // Covers EXPRESS_SUB_MENU through SINGLE_CENTERED_MENU (4 to 11, which includes INFO_MENU and
    // FLOATING_MENU) plus INFO_SUB_MENU; MAIN_GRP_MENU and the top-level menus are drawn by the
    // other layers.
    return (m >= EXPRESS_SUB_MENU && m <= SINGLE_CENTERED_MENU) || m == INFO_SUB_MENU;
}

void TitleBand(BITMAP* b, S32 X, U32 W)
{
    // Fills the 40-px title band at y 440 to 478 and edges it with three lines in different table
    // colours.
    Box(b, 238, X + 2, 441, (S32)W - 2, 37, true);
    HLine(b, 236, X + 1, X + (S32)W, 478);
    HLine(b, 32, X + 1, X + (S32)W, 440);
    HLine(b, 239, X + 1, X + (S32)W, 441);
}

S32 TextBase(const FONT_DEF* f)
{
    // Baseline for text centred in the 40-px band starting at 438. For example, ascender 17 and
    // descender 4 give 438 + 23/2 + 4 = 453, with the integer division dropping the half.
    return 438 + (40 - (S32)f->u32Ascender) / 2 + (S32)f->u32Descender;
}

} // namespace

void T_MENU_vDrawMaskBackground(BITMAP* b)
{
    LAYER_ID v = U_VIEW_eCurrentView();
    // The mask is drawn only behind the diagnostic and capture-review views; the menu icons are
    // initialised before the mask icon is used.
    if (v == DIAGNOSTIC_SELF_TEST || v == DIAGNOSTIC_GPS_CARTOGRAPHY || v == DIAGNOSTIC_ACCESSORY_CATALOG ||
        v == CAPTURE_REVIEW_VIEW_PRIORITY) {
        U_MENU_ICONS_vInit();
        Icon(b, &Cvl_Tavro_9_Mask, 0, 0);
    }
}

void T_MENU_vDrawMoreDownTab(BITMAP* b, POINT* anchor, U32 width, BOOLEAN bUp, BOOLEAN bDown)
{
    U_MENU_ICONS_vInit();
    // The arrow is centred in `width` and in a 24-px strip at the anchor; nothing is drawn when
    // neither direction has more items.
    const ICON* i = FooterIcon(bUp, bDown);
    if (i != nullptr)
        Icon(b, i, anchor->x + ((S32)width - IconW(i)) / 2, anchor->y + (24 - IconH(i)) / 2);
}

U32 T_MENU_u32FindNumericEntryBoxWidth(const M_NUMERIC_ENTRY_PARAMETERS* p, DATA_FORMAT f)
{
    // Counts the digits of the integer part of a value, for example 1234 gives 4 and anything
    // below 10 gives 1.
    auto digits = [](double v) {
        U32 d = 1;
        for (double t = v; t >= 10.0; t /= 10.0)
            d++;
        return d;
    };
    U32 n;
    // Floats add their precision to the larger digit count of the two limits; signed values add
    // one place for the sign. For example, a float from 0 to 99.5 with precision 1 gives 1 + 2 = 3
    // places.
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
    // Capped at 31 so the terminator fits in `zeros`.
    if (n > sizeof zeros - 1)
        n = sizeof zeros - 1;
    memset(zeros, '0', n);
    zeros[n] = 0;
    U_WSTRING_vReplaceNarrowWithWide(zeros, sizeof zeros);
    // A row of zeros as long as the widest value, measured in Bold14, plus a 6-px margin.
    return Width(zeros, Bold14()) + 6;
}

U32 T_MENU_u32FindMinMenuWidths(S16 n)
{
    U_MENU_ICONS_vInit();
    // Cleared first, so only the highlighted selection box (measured in this loop) sets a selector
    // width; every other case leaves it 0.
    s_menu.minSelectorWidth = 0;
    if (n <= 0)
        return Width(Title(&No_Menus_Available).text, Regular17()) + 12;
    U32 w = 0;
    // Looks at most at MENU_MAX_ACTIVE_ITEMS entries and skips null slots.
    for (S32 i = 0; i < n && i < (S32)MENU_MAX_ACTIVE_ITEMS; i++) {
        MENU_ITEM* it = s_menu.activeMenuList[i];
        if (it == nullptr)
            continue;
        // The value strings are refreshed first, because every width below is measured from them.
        T_MENU_vUpdateDisplayStrings(it, FALSE);
        U32 t = Width(ItemTitle(it).text, Regular17());
        U32 value = 0;
        {
            U_MENU_TextSetScope set(ShownChoice(it));
            value = Width(it->value_string, Bold17());
        }
        // Default width: title, a 20-px gap and the value text.
        U32 top = t + 20 + value;
        U32 bottom = 0;
        switch (it->control) {
        case M_SLIDER:
        case M_SLIDER_IMMEDIATE:
        case M_SLIDER_VARIABLE_STEP: {
            const M_SLIDER_PARAMETERS& p = it->parameters.slider;
            // Digits of the widest kind, so the menu keeps its width while the value moves.
            char fours[MENU_VALUE_STRING_SIZE];
            // The value is copied, its last two bytes zeroed so it ends in either encoding, and
            // every non-zero character replaced by '4'. Narrow "12.5" becomes "4444"; in a wide
            // text only the low byte of each unit changes, stepping two bytes at a time while
            // either byte of the unit is non-zero.
            memcpy(fours, it->value_string, sizeof fours);
            fours[sizeof fours - 1] = fours[sizeof fours - 2] = 0;
            bool wide = U_WSTRING_bIsUnicodeLanguage();
            for (U32 k = wide ? 1 : 0; k < sizeof fours && (fours[k] != 0 || (wide && fours[k - 1] != 0));
                 k += wide ? 2 : 1)
                if (fours[k] != 0)
                    fours[k] = '4';
            top = t + 20 + Width(fours, Bold17());
            if (p.valueStrSuffix != nullptr)
                top += Width(Title(p.valueStrSuffix).text, Bold17());
            // The slider's bottom line is its left label (a text plus 4 px, or minString), 162 px,
            // and its right label.
            U32 left = p.pCtrlTextLeft ? Width(Title(p.pCtrlTextLeft).text, Bold17()) + 4 : Width(p.minString, Bold17());
            U32 right = p.pCtrlTextRight ? Width(Title(p.pCtrlTextRight).text, Bold17()) : Width(p.maxString, Bold17());
            bottom = left + 162 + right;
            break;
        }
        case M_PROGRESS_BAR: {
            const M_PROGRESS_BAR_PARAMETERS& p = it->parameters.progressBar;
            U32 left = p.pCtrlTextLeft ? Width(Title(p.pCtrlTextLeft).text, Regular17()) : Width(p.minString, Regular17());
            U32 right =
                p.pCtrlTextRight ? Width(Title(p.pCtrlTextRight).text, Regular17()) : Width(p.maxString, Regular17());
            // The progress bar's top line adds a 30-px gap, the wider of its two labels, the units
            // string and any suffix to the title.
            top = t + 30 + (left > right ? left : right) +
                  Width(H_DATABASE_pcUnitsString(it->units, nCurrentLanguage()), Regular17()) +
                  (p.valueStrSuffix ? Width(Title(p.valueStrSuffix).text, Regular17()) : 0);
            bottom = left + 164 + right;
            break;
        }
        case M_NUMERIC_ENTRY: {
            const M_NUMERIC_ENTRY_PARAMETERS& p = it->parameters.numericEntry;
            U32 left = p.pCtrlTextLeft ? Width(Title(p.pCtrlTextLeft).text, Bold17()) : Width(p.minString, Bold17());
            U32 right = p.pCtrlTextRight ? Width(Title(p.pCtrlTextRight).text, Bold17()) : Width(p.maxString, Bold17());
            top = t + 32 + (left > right ? left : right) + 4 +
                  Width(H_DATABASE_pcUnitsString(it->units, nCurrentLanguage()), Bold17()) +
                  (p.valueStrSuffix ? Width(Title(p.valueStrSuffix).text, Bold17()) : 0);
            // The numeric entry's bottom line is both labels, 64 px and the entry box width from
            // T_MENU_u32FindNumericEntryBoxWidth.
            bottom = left + right + 64 + T_MENU_u32FindNumericEntryBoxWidth(&p, it->dataFormat);
            break;
        }
        case M_SELECTION_BOX: {
            top = t + 20;
            const M_SELECTION_BOX_PARAMETERS& s = it->parameters.selectionBox;
            // Only the highlighted selection box measures its choices, because only it is drawn as
            // a selector, using the minSelectorWidth stored here.
            if (i == s_menu.activeMenuItemIndex) {
                U32 sel = 0;
                U32 h = Bold14()->u32Ascender;
                for (U32 k = 0; k < s.numberSelections; k++) {
                    U32 cw = 0;
                    if (s.pSelectionList != nullptr) {
                        U_MENU_TextSetScope set(s.pSelectionList[k]);
                        // Each choice width plus 4 is rounded up to an even number: 51 becomes 56
                        // and 50 becomes 54.
                        cw = (Width(Title(s.pSelectionList[k]).text, Bold14()) + 4 + 1) & ~1u;
                    }
                    else if (s.pSelectionIcons != nullptr && s.pSelectionIcons[k] != nullptr) {
                        cw = (U32)IconW(s.pSelectionIcons[k]) + 2;
                        h = (U32)IconH(s.pSelectionIcons[k]);
                    }
                    if (cw > sel)
                        sel = cw;
                }
                // Half the choice height rounded up, for example 17 and 18 both give 9.
                h = ((h % 2 == 0) ? h - 1 : h) / 2 + 1;
                // The selector is at least 148 px wide but ends by x 750. The limit uses the menu
                // x of the width stored by the previous call, since this call's width is stored
                // only after the loop; a negative limit gives 0.
                S32 limit = 750 - MenuX(s_menu.minMenuWidth);
                s_menu.minSelectorWidth = sel < 148 ? 148 : sel;
                if ((S32)s_menu.minSelectorWidth > limit)
                    s_menu.minSelectorWidth = limit < 0 ? 0 : (U32)limit;
                bottom = s_menu.minSelectorWidth + 2 * h + 28;
            } else {
                // A selection box that is not highlighted needs only its value text in Regular17
                // plus 20 px.
                U_MENU_TextSetScope set(ShownChoice(it));
                bottom = Width(it->value_string, Regular17()) + 20;
            }
            break;
        }
        case M_CHECK_LIST:
        case M_CHECK_BOX:
            // A check item needs its title, the radio icon and 22 px.
            top = t + (U32)IconW(&Tavro_9_10_Radio_Off) + 22;
            break;
        case M_ACTION_EXT:
            // An icon-only extended action is sized by its value width alone, replacing the
            // title-based width.
            if (it->parameters.actionExt.bDispIconOnly)
                top = value;
            break;
        case M_LEFT_RIGHT_ACTION: {
            const M_LEFT_RIGHT_ACTION_PARAMETERS& p = it->parameters.leftRightAction;
            top = t + 20;
            // The left text plus 20 px (or 20 px alone), the right text, and both arrow icons.
            bottom = (p.left.pText ? Width(Title(p.left.pText).text, Regular17()) + 20 : 20) +
                     (p.right.pText ? Width(Title(p.right.pText).text, Regular17()) : 0) +
                     (U32)IconW(&Cvl_Tavro_Action_Arrow) + (U32)IconW(&Cvl_Tavro_Action_Arrow_Left);
            break;
        }
        default:
            break;
        }
        if (top > w)
            w = top;
        if (bottom > w)
            w = bottom;
    }
    // If the menu placed at MenuX cannot fit w + 2 px before x 800, the width is cut to 797 - x.
    // For example, x 300 and w 520 leave 500 px, so the width becomes 497.
    s_menu.minMenuWidth = w;
    S32 x = MenuX(w);
    if (800 - x < (S32)w + 2)
        s_menu.minMenuWidth = (U32)(797 - x);
    return s_menu.minMenuWidth;
}

void T_MENU_vDrawMenuActiveItem(BITMAP* b)
{
    U_MENU_ICONS_vInit();
    // Draws the highlighted item over its row at activeItemAnchor, which the list drawing sets
    // just before. It does nothing without a selection, and every caller holds RES_MENU.
    const MENU_ITEM* it = SelectedItem();
    if (it == nullptr)
        return;
    S32 x = s_menu.activeItemAnchor.x, y = s_menu.activeItemAnchor.y;
    U32 w = s_menu.minMenuWidth;
    Box(b, 237, x + 2, y + 2, (S32)w - 4, 49, true);
    // Uses the plain title, not the navigation name that ItemTitle gives the list rows.
    Title title(it->pMenuTitle);
    const char* t = title.text;
    S32 tx = x + 11;
    if (it->control == M_ACTION_EXT) {
        const M_ACTION_EXT_PARAMETERS& e = it->parameters.actionExt;
        // An icon-only item hides its title; an always-shown icon pushes the title right by the
        // icon's width plus 10 px.
        if (e.bDispIconOnly)
            t = "";
        if (e.bDispIconAlways && e.pMenuActiveIcon != nullptr)
            tx += IconW(e.pMenuActiveIcon) + 10;
    }
    Put(b, t, tx, y + 32, C(35), Regular17());
    // Three nested rectangles in table entry 241, drawn after the control so nothing covers them.
    auto frame = [&] {
        Box(b, 241, x + 1, y, (S32)w, 54, false);
        Box(b, 241, x + 2, y + 1, (S32)w - 2, 52, false);
        Box(b, 241, x + 3, y + 2, (S32)w - 4, 50, false);
    };
    POINT at = {(PIXEL)x, (PIXEL)y};
    POINT above = {(PIXEL)x, (PIXEL)(y + 1)};
    switch (it->control) {
    case M_SELECTION_BOX: {
        const M_SELECTION_BOX_PARAMETERS& s = it->parameters.selectionBox;
        U32 h = Bold14()->u32Ascender;
        // For a list of icons only, the selector height is the tallest icon plus 2.
        if (s.pSelectionList == nullptr && s.pSelectionIcons != nullptr) {
            h = 0;
            for (U32 k = 0; k < s.numberSelections; k++)
                if (s.pSelectionIcons[k] != nullptr && (U32)IconH(s.pSelectionIcons[k]) + 2 > h)
                    h = (U32)IconH(s.pSelectionIcons[k]) + 2;
        }
        // The selector is centred in the row using the width FindMinMenuWidths stored. This case
        // returns early, so no value text or other control is drawn over it.
        U_MENU_vDrawControlSelectionBox(b, {(PIXEL)(x + ((S32)w - (S32)s_menu.minSelectorWidth) / 2), (PIXEL)(y + 4)},
                                        s.CurSelection, &s, s_menu.minSelectorWidth, h, C(65));
        frame();
        return;
    }
    case M_LEFT_RIGHT_ACTION:
        U_MENU_vDrawLeftRightAction(b, {(PIXEL)(x + 11), (PIXEL)(y + 4)}, &it->parameters.leftRightAction, w,
                                    Bold14()->u32Ascender, s_menu.bLeftRightActionStarted, s_menu.u32LastCursorDown);
        frame();
        return;
    default:
        break;
    }
    // The value text is right-aligned 10 px inside the row.
    if (!Empty(it->value_string)) {
        U_MENU_TextSetScope set(ShownChoice(it));
        U32 vw = Width(it->value_string, Regular17());
        Put(b, it->value_string, x + (S32)w - 10 - (S32)vw, y + 32, C(241), Bold17());
    }
    switch (it->control) {
    case M_SLIDER:
    case M_SLIDER_IMMEDIATE:
    case M_SLIDER_VARIABLE_STEP: {
        const M_SLIDER_PARAMETERS& p = it->parameters.slider;
        // Only a plain M_SLIDER shows its selector icon.
        if (it->control == M_SLIDER && p.pSelectorIcon != nullptr)
            Icon(b, p.pSelectorIcon, x + 10, y);
        // The slider is 132 px wide and centred, 4 px further right except for the variable-step
        // slider.
        S32 left = it->control == M_SLIDER_VARIABLE_STEP ? x + ((S32)w - 132) / 2 : x + 4 + ((S32)w - 132) / 2;
        // The drawer is given a local copy of the parameters, not the stored item's.
        M_SLIDER_PARAMETERS copy = p;
        U_MENU_vDrawControlSlider(b, {(PIXEL)left, (PIXEL)y}, it->unitsValue, &copy, it->dataFormat, 132, 54);
        break;
    }
    case M_PROGRESS_BAR: {
        M_PROGRESS_BAR_PARAMETERS copy = it->parameters.progressBar;
        U_MENU_vDrawControlProgressBar(b, {(PIXEL)(x + ((S32)w - 132) / 2), (PIXEL)y}, it->unitsValue, &copy,
                                       it->dataFormat, 132, 54);
        break;
    }
    case M_NUMERIC_ENTRY: {
        M_NUMERIC_ENTRY_PARAMETERS copy = it->parameters.numericEntry;
        // The box uses the same width FindMinMenuWidths measured, centred in the row.
        U32 bw = T_MENU_u32FindNumericEntryBoxWidth(&copy, it->dataFormat);
        U_MENU_vDrawControlNumericEntry(b, {(PIXEL)(x + ((S32)w - (S32)bw) / 2), (PIXEL)y}, it->unitsValue, &copy,
                                        it->dataFormat, bw, 54);
        break;
    }
    case M_ACTION:
        if (it->parameters.action.pSelectorIcon != nullptr)
            Icon(b, it->parameters.action.pSelectorIcon, x + (S32)w / 2 - IconW(it->parameters.action.pSelectorIcon) / 2,
                 y + 1);
        U_MENU_vDrawControlAction(b, above, it->value.u32Val, w, 27);
        break;
    case M_ACTION_EXT: {
        const M_ACTION_EXT_PARAMETERS& e = it->parameters.actionExt;
        if (e.bDispIconAlways && e.pMenuActiveIcon != nullptr) {
            if (e.bDispIconOnly)
                Icon(b, e.pMenuActiveIcon, x + 18, y + 13);
            else
                Icon(b, e.pMenuActiveIcon, x + 10, y + 24);
        }
        U_MENU_vDrawControlAction(b, above, it->value.u32Val, w, 27);
        break;
    }
    case M_ACTION_HOT:
        U_MENU_vDrawControlAction(b, above, it->value.u32Val, w, 27);
        break;
    case M_SUB_MENU:
    case M_SUB_MENU_HOT: {
        M_SUB_MENU_PARAMETERS copy = it->parameters.subMenu;
        if (it->control == M_SUB_MENU)
            U_MENU_vDrawControlSubMenu(b, above, it->value.u32Val, &copy, w, 27);
        else
            U_MENU_vDrawControlSubMenuWithNoArrow(b, above, it->value.u32Val, &copy, w, 27);
        break;
    }
    case M_ACTION_LIST:
    case M_ACTION_LIST_SHRUNKEN: {
        // The frame is drawn before the action list and the case returns, so the list is drawn
        // over the frame instead of under it.
        frame();
        M_ACTION_LIST_PARAMETERS copy = it->parameters.actionList;
        if (copy.pSelectorIcon != nullptr)
            Icon(b, copy.pSelectorIcon, x + (S32)w / 2 - IconW(copy.pSelectorIcon) / 2, y);
        U_MENU_vDrawControlActionList(b, at, it->value.u32Val, &copy, w, 27);
        return;
    }
    case M_CHECK_LIST:
    case M_CHECK_BOX: {
        // The radio mark shows the check state held in unitsValue.
        const ICON* r = it->unitsValue.u32Val != 0 ? &Tavro_9_10_Radio_On : &Tavro_9_10_Radio_Off;
        Icon(b, r, x + (S32)w - 5 - IconW(r), y);
        if (it->control == M_CHECK_LIST)
            U_MENU_vDrawControlCheckList(b, at, it->unitsValue.u32Val, w, 27);
        else
            U_MENU_vDrawControlCheckBox(b, at, it->unitsValue.u32Val, w, 30);
        break;
    }
    default:
        break;
    }
    frame();
}

void T_MENU_vDrawMainMenuLayer(BITMAP* b, WINDOW_SPECIFICATION_POINTER)
{
    {
        Lock lock;
        if (s_menu.bMenuHidden || s_menu.activeMenu != MAIN_MENU)
            return;
    }
    T_MENU_vDrawMaskBackground(b);
    Lock lock;
    if (s_menu.bMenuHidden || s_menu.activeMenu != MAIN_MENU)
        return;
    U_MENU_ICONS_vInit();
    // The first draw after the main menu opens rebuilds the active list once.
    if (s_menu.bActivatingMainMenu) {
        T_MENU_vUpdateActiveMenuList();
        s_menu.bActivatingMainMenu = FALSE;
    }
    S32 active = 0;
    // Counts the active tabs up to lastTabIndex, within NUM_TAB_PRIORITIES.
    for (S32 t = 0; t <= s_menu.lastTabIndex && t < (S32)NUM_TAB_PRIORITIES; t++)
        if (s_menu.mainMenuTabs[t].bTabActive)
            active++;
    // An out-of-range or inactive active tab falls back to SETUP_TAB_PRIORITY.
    if (s_menu.activeTab < 0 || s_menu.activeTab >= (S32)NUM_TAB_PRIORITIES ||
        !s_menu.mainMenuTabs[s_menu.activeTab].bTabActive)
        s_menu.activeTab = SETUP_TAB_PRIORITY;
    const MENU_TAB& shown = s_menu.mainMenuTabs[s_menu.activeTab];
    Title tabTitle(shown.pTabTitle);
    const ICON* tabIcon = U_MENU_ICONS_pOver(shown.pTabIcon);
    // Measured in the bold face the title is drawn in, so a long one stays inside its tab.
    U32 A = Width(tabTitle.text, Bold17()) + (U32)IconW(tabIcon) + 36;
    // The open tab is never narrower than 185 px.
    if (A < 185)
        A = 185;
    U32 W = T_MENU_u32FindMinMenuWidths(s_menu.numActiveMenuItems);
    // Every other active tab takes 54 px, and the menu is at least as wide as the tab bar. For
    // example, 4 active tabs with A = 200 need 3 * 54 + 200 = 362 px.
    U32 tabsW = (U32)((active > 0 ? active - 1 : 0) * 54) + A;
    if (tabsW > W)
        W = tabsW;
    s_menu.minMenuWidth = W;
    S32 X = MenuX(W);
    // Tab bar.
    Box(b, 32, X, 440, (S32)W + 2, 40, false);
    HLine(b, 236, X + 1, X + 1 + (S32)W, 439);
    // One 53-by-38 icon cell with its own edge lines; left cells centre the icon 1 px further left
    // and right cells 1 px lower.
    auto cell = [&](S32 x, const ICON* icon, bool left) {
        Box(b, 236, x, 441, 53, 38, false);
        VLine(b, 32, x + 53, 441, 479);
        VLine(b, 239, x + 52, 441, 478);
        Box(b, 238, x + 1, 441, 51, 37, true);
        if (left)
            Icon(b, icon, x - 1 + (54 - IconW(icon)) / 2, 440 + (40 - IconH(icon)) / 2);
        else
            Icon(b, icon, x + (54 - IconW(icon)) / 2, 439 + (40 - IconH(icon)) / 2);
    };
    // Tabs before the open one are laid left to right from the menu's left edge, and tabs after it
    // right to left from the right edge; the open tab fills the gap from t0 with width A.
    S32 x = X + 1;
    for (S32 t = 0; t < s_menu.activeTab; t++) {
        if (!s_menu.mainMenuTabs[t].bTabActive)
            continue;
        cell(x, s_menu.mainMenuTabs[t].pTabIcon, true);
        x += 54;
    }
    S32 t0 = x;
    S32 xr = X + (S32)W - 52;
    for (S32 t = s_menu.lastTabIndex; t > s_menu.activeTab && t >= 0; t--) {
        if (t >= (S32)NUM_TAB_PRIORITIES || !s_menu.mainMenuTabs[t].bTabActive)
            continue;
        cell(xr, s_menu.mainMenuTabs[t].pTabIcon, false);
        xr -= 54;
    }
    // While focus is on the tab bar (no item active), the open tab gets the triple frame;
    // otherwise it is drawn plain.
    if (!s_menu.bMenuItemActive) {
        Box(b, 237, t0, 439, (S32)A - 1, 39, true);
        Box(b, 241, t0, 439, (S32)A, 40, false);
        Box(b, 241, t0 + 1, 440, (S32)A - 2, 38, false);
        Box(b, 241, t0 + 2, 441, (S32)A - 4, 36, false);
        VLine(b, 32, t0 + (S32)A, 440, 478);
    } else {
        Box(b, 236, t0, 440, (S32)A, 39, false);
        VLine(b, 32, t0 + (S32)A, 479, 440);
        VLine(b, 239, t0 + (S32)A - 1, 478, 439);
        Box(b, 237, t0 + 1, 439, (S32)A - 2, 39, true);
    }
    const FONT_DEF* r = Regular17();
    S32 H = (S32)r->u32Ascender, d = (S32)r->u32Descender, a = H - d;
    S32 base = TextBase(r);
    Icon(b, tabIcon, t0 + 9, base + 2 + (H - d - a) / 2 - IconH(tabIcon) / 2);
    Put(b, tabTitle.text, t0 + 16 + IconW(tabIcon), base, C(35), Bold17());
    // List.
    S32 n = s_menu.numActiveMenuItems;
    // The list box's bottom edge is one row per visible item plus a 24-px footer strip when it
    // scrolls. For example, 5 rows with a footer give 438 - 270 - 24 = 144.
    S32 rows = n == 0 ? 0 : s_menu.BottomMenuItem - s_menu.TopMenuItem + 1;
    bool up = n > 0 && s_menu.TopMenuItem > 0, down = n > 0 && s_menu.BottomMenuItem < n - 1;
    S32 f = up || down ? 24 : 0;
    S32 bottom = 438 - ROW_H * rows - f;
    // An empty list keeps one row's height for its notice.
    if (n == 0)
        bottom = 438 - ROW_H;
    VLine(b, 32, X, 441, bottom);
    VLine(b, 32, X + (S32)W + 1, 441, bottom);
    HLine(b, 32, X, X + (S32)W + 1, bottom);
    Box(b, 237, X + 1, bottom + 1, (S32)W, 438 - bottom, true);
    if (n == 0) {
        Put(b, Title(&No_Menus_Available).text, X + 11, 417, C(35), Regular17());
        return;
    }
    // Records this level's bottom, top and selected index in MenuItemRange.
    s_menu.MenuItemRange[s_menu.menuLevel] = {s_menu.BottomMenuItem, s_menu.TopMenuItem, s_menu.activeMenuItemIndex};
    // The first row is at y 385 and each following row ROW_H lower.
    S32 y = 385;
    for (S32 i = s_menu.TopMenuItem; i <= s_menu.BottomMenuItem && i < n; i++, y -= ROW_H) {
        const MENU_ITEM* it = s_menu.activeMenuList[i];
        if (it == nullptr)
            continue;
        if (i == s_menu.activeMenuItemIndex)
            s_menu.activeItemAnchor = {(PIXEL)X, (PIXEL)y};
        // A separator goes under every row except the last one when there is no footer under it.
        if (i != s_menu.BottomMenuItem || f != 0)
            HLine(b, 236, X + 11, X + (S32)W - 10, y);
        Row(b, it, X, y, W, X + (S32)W - 10, X + (S32)W - 11, false);
    }
    if (f != 0) {
        const ICON* fi = FooterIcon(up, down);
        // The footer arrow is centred in the 24-px strip under the last row.
        Icon(b, fi, X + ((S32)W - IconW(fi)) / 2, 440 - ROW_H * rows - f + (24 - IconH(fi)) / 2);
    }
    HLine(b, 239, X + 1, X + (S32)W, 439 - ROW_H * rows - f);
    // The highlighted item is drawn over its row only while focus is in the list.
    if (s_menu.bMenuItemActive)
        T_MENU_vDrawMenuActiveItem(b);
}

void T_MENU_vDrawHotMenuLayer(BITMAP* b, WINDOW_SPECIFICATION_POINTER)
{
    {
        Lock lock;
        if (s_menu.bMenuHidden || s_menu.activeMenu != EXPRESS_MENU)
            return;
    }
    T_MENU_vDrawMaskBackground(b);
    Lock lock;
    if (s_menu.bMenuHidden || s_menu.activeMenu != EXPRESS_MENU)
        return;
    U_MENU_ICONS_vInit();
    // An express menu without items closes all menus from inside the draw and draws nothing.
    if (s_menu.hotMenus[s_menu.activeHotMenu].numMenuItems == 0) {
        T_MENU_vDoRemoveMenus(FALSE);
        return;
    }
    // Only the hot menu of the virtual display view layer gets a title band.
    s_menu.bDrawHotMenuWithTitle = s_menu.hotMenus[s_menu.activeHotMenu].view == VIRTUAL_DISPLAY_VIEW_LAYER;
    S32 n = s_menu.numActiveMenuItems;
    if (n == 0 || SelectedItem() == nullptr)
        return;
    U32 W = s_menu.minMenuWidth;
    S32 X = s_menu.activeItemAnchor.x, y = s_menu.activeItemAnchor.y;
    // Compact form: only the highlighted item at its anchor. Its outer frame is 79 px high with
    // one neighbour side and 102 px with both, and it has an up strip above it unless it is first
    // and a down strip below it unless it is last.
    if (!s_menu.bShowMenuList) {
        // Only the highlighted item, between arrows towards its neighbours.
        S32 i = s_menu.activeMenuItemIndex;
        bool first = i == 0, last = i == n - 1;
        if (n > 1) {
            if (first)
                Box(b, 32, X, y - 24, (S32)W + 2, 79, false);
            else if (last)
                Box(b, 32, X, y - 1, (S32)W + 2, 79, false);
            else
                Box(b, 32, X, y - 24, (S32)W + 2, 102, false);
        }
        T_MENU_vUpdateDisplayStrings(SelectedItem(), FALSE);
        if (!first) {
            Box(b, 237, X + 1, y + 54, (S32)W, 23, true);
            HLine(b, 236, X + 1, X + (S32)W, y + 76);
            Icon(b, &Cvl_Tavro_Footer_Up, X + ((S32)W - IconW(&Cvl_Tavro_Footer_Up)) / 2, y + 55);
        }
        if (!last) {
            Box(b, 237, X + 1, y - 23, (S32)W, 23, true);
            HLine(b, 239, X + 1, X + (S32)W, y - 23);
            Icon(b, &Cvl_Tavro_Footer_Down, X + ((S32)W - IconW(&Cvl_Tavro_Footer_Down)) / 2, y - 22);
        }
        T_MENU_vDrawMenuActiveItem(b);
        return;
    }
    // With fewer than MENU_ROWS items the window starts at 0; the bottom set here is clamped to n
    // - 1 below.
    if (n < (S32)MENU_ROWS) {
        s_menu.TopMenuItem = 0;
        s_menu.BottomMenuItem = n;
    }
    W = T_MENU_u32FindMinMenuWidths((S16)n);
    // At least 378 px wide, or 410 px with a title band.
    if (W < 378)
        W = 378;
    if (s_menu.bDrawHotMenuWithTitle && W < 410)
        W = 410;
    s_menu.minMenuWidth = W;
    X = MenuX(W);
    // Selecting the first item resets the window to the first MENU_ROWS items.
    if (s_menu.activeMenuItemIndex == 0) {
        s_menu.TopMenuItem = 0;
        s_menu.BottomMenuItem = (S32)MENU_ROWS - 1;
    }
    if (s_menu.BottomMenuItem > n - 1)
        s_menu.BottomMenuItem = n - 1;
    // Keeps the selection visible. Past the bottom, it becomes the last row (the top moves only
    // with 8 or more items); above the top, it becomes the first row. For example, with 10 items,
    // bottom 6 and selection 8, the window becomes rows 2 to 8.
    if (s_menu.activeMenuItemIndex > s_menu.BottomMenuItem) {
        s_menu.BottomMenuItem = s_menu.activeMenuItemIndex;
        if (n >= 8)
            s_menu.TopMenuItem = s_menu.BottomMenuItem - ((S32)MENU_ROWS - 1);
    }
    if (s_menu.activeMenuItemIndex < s_menu.TopMenuItem) {
        s_menu.TopMenuItem = s_menu.activeMenuItemIndex;
        S32 last = s_menu.TopMenuItem + (S32)MENU_ROWS - 1;
        s_menu.BottomMenuItem = last < n - 1 ? last : n - 1;
    }
    S32 shown = n < (S32)MENU_ROWS ? n : (S32)MENU_ROWS;
    bool withTitle = s_menu.bDrawHotMenuWithTitle;
    S32 t = withTitle ? 40 : 0;
    bool up = s_menu.TopMenuItem > 0, down = s_menu.BottomMenuItem < n - 1;
    S32 f = up || down ? 24 : 0;
    // The box's lower edge is rows, title band and footer below 478. For example, 7 rows, a title
    // and a footer give 478 - 378 - 40 - 24 = 36.
    S32 y0 = 478 - ROW_H * shown - t - f;
    Box(b, 237, X, y0, (S32)W + 2, t + ROW_H * shown + f + 1, true);
    Box(b, 32, X, y0, (S32)W + 2, t + ROW_H * shown + f + 2, false);
    HLine(b, 239, X + 1, X + (S32)W, y0 + 1);
    if (withTitle) {
        TitleBand(b, X, W);
        Icon(b, &ViewTab_icon_over, X + 11, 439 + (40 - IconH(&ViewTab_icon_over)) / 2);
        Put(b, Title(&Views).text, X + 11 + IconW(&ViewTab_icon_over) + 12, TextBase(Bold17()), C(35), Bold17());
    }
    if (f != 0) {
        const ICON* fi = FooterIcon(up, down);
        Icon(b, fi, X + ((S32)W - IconW(fi)) / 2, y0 + (24 - IconH(fi)) / 2);
    }
    HLine(b, 236, X + 1, X + (S32)W, withTitle ? 439 : 478);
    // The first row sits under the title band when there is one, else right under the top edge.
    y = withTitle ? 386 : 425;
    for (S32 i = s_menu.TopMenuItem; i <= s_menu.BottomMenuItem && i < n; i++, y -= ROW_H) {
        const MENU_ITEM* it = s_menu.activeMenuList[i];
        if (it == nullptr)
            continue;
        if (i == s_menu.activeMenuItemIndex)
            s_menu.activeItemAnchor = {(PIXEL)X, (PIXEL)y};
        if (i != s_menu.BottomMenuItem || f != 0)
            HLine(b, 236, X + 10, X + (S32)W - 11, y);
        Row(b, it, X, y, W, X + (S32)W - 9, X + (S32)W - 11, false);
    }
    T_MENU_vDrawMenuActiveItem(b);
}

void T_MENU_vDrawQuickMenuLayer(BITMAP* b, WINDOW_SPECIFICATION_POINTER)
{
    {
        Lock lock;
        if (s_menu.numActiveMenuItems <= 0 || s_menu.bMenuHidden || s_menu.activeMenu != QUICK_SETUP_MENU)
            return;
    }
    T_MENU_vDrawMaskBackground(b);
    Lock lock;
    S32 n = s_menu.numActiveMenuItems;
    if (n <= 0 || s_menu.bMenuHidden || s_menu.activeMenu != QUICK_SETUP_MENU)
        return;
    U_MENU_ICONS_vInit();
    U32 W = T_MENU_u32FindMinMenuWidths((S16)n);
    // Narrower widths are widened to a fixed 418 px.
    if (W < 419)
        W = 418;
    s_menu.minMenuWidth = W;
    S32 X = MenuX(W);
    // When the selection passes the bottom, the window scrolls so it is the last of QuickRows
    // rows. For example, with 8 items, 5 rows and selection 6, the window becomes rows 2 to 6.
    S32 rowsMax = (S32)QuickRows();
    if (s_menu.activeMenuItemIndex > s_menu.BottomMenuItem) {
        s_menu.BottomMenuItem = s_menu.activeMenuItemIndex;
        if (n > rowsMax)
            s_menu.TopMenuItem = s_menu.activeMenuItemIndex + 1 - rowsMax;
    }
    S32 shown = s_menu.BottomMenuItem - s_menu.TopMenuItem + 1;
    // Unlike the express list, this box has no footer strip; its top band holds the quick-setup
    // title.
    Box(b, 237, X, 438 - ROW_H * shown, (S32)W + 2, ROW_H * shown + 41, true);
    Box(b, 32, X, 438 - ROW_H * shown, (S32)W + 2, ROW_H * shown + 42, false);
    HLine(b, 239, X + 1, X + (S32)W, 439 - ROW_H * shown);
    TitleBand(b, X, W);
    Put(b, Title(&Quick_Setup).text, X + 11, TextBase(Regular17()), C(35), Bold17());
    // A generic "Choose Settings" notification is drawn together with the quick menu.
    U_DIALOG_vDrawDialogGenericNotification(b, Title(&Choose_Settings).text);
    S32 y = 386;
    for (S32 i = s_menu.TopMenuItem; i <= s_menu.BottomMenuItem && i < n; i++, y -= ROW_H) {
        const MENU_ITEM* it = s_menu.activeMenuList[i];
        if (it == nullptr)
            continue;
        if (i == s_menu.activeMenuItemIndex)
            s_menu.activeItemAnchor = {(PIXEL)X, (PIXEL)y};
        if (i != s_menu.BottomMenuItem)
            HLine(b, 236, X + 10, X + (S32)W - 11, y);
        Row(b, it, X, y, W, X + (S32)W - 9, X + (S32)W - 11, false);
    }
    T_MENU_vDrawMenuActiveItem(b);
}

namespace {

// The sub-menu's header, list box and rows; the caller holds RES_MENU and
// has checked that a sub-menu with items is open.
void T_MENU_vDrawSubMenuItems(BITMAP* b)
{
    const S32 n = s_menu.numActiveMenuItems;
    U_MENU_ICONS_vInit();
    bool info = s_menu.activeMenu == INFO_MENU, floating = s_menu.activeMenu == FLOATING_MENU;
    bool single = s_menu.activeMenu == SINGLE_CENTERED_MENU;
    // Only the main sub-menu levels record their visible range and selection, and only below
    // MENU_MAX_LEVELS.
    if (!info && !floating && !single && s_menu.menuLevel < (S32)MENU_MAX_LEVELS)
        s_menu.MenuItemRange[s_menu.menuLevel] = {s_menu.BottomMenuItem, s_menu.TopMenuItem,
                                                  s_menu.activeMenuItemIndex};
    U32 W = T_MENU_u32FindMinMenuWidths((S16)n);
    // A sub-menu is at least 410 px wide.
    if (W < 410)
        W = 410;
    MENU_TEXT name = nullptr;
    const char* alt = nullptr;
    const SUB_MENU* sub = nullptr;
    // Info and floating menus take their alternate name string when bDisplayAltName is set, a
    // single-centred menu takes the first one's name, and any other sub-menu takes the name at
    // activeSubMenu[menuLevel - 1].
    if (info && s_menu.activeInfoMenu >= 0) {
        const INFO_MENU_TYPE& m = s_menu.infoMenus[s_menu.activeInfoMenu];
        name = m.bDisplayAltName ? nullptr : m.pInfoMenuName;
        alt = m.bDisplayAltName ? m.aStrAltName : nullptr;
    } else if (floating && s_menu.activeFloatingMenu >= 0) {
        const FLOATING_MENU_TYPE& m = s_menu.floatingMenus[s_menu.activeFloatingMenu];
        name = m.bDisplayAltName ? nullptr : m.pFloatingMenuName;
        alt = m.bDisplayAltName ? m.aStrAltName : nullptr;
    } else if (single) {
        name = s_menu.singleCenteredMenus[0].pSingleCenteredMenuName;
    } else if (s_menu.menuLevel > 0 && s_menu.menuLevel <= (S32)MENU_MAX_LEVELS &&
               s_menu.activeSubMenu[s_menu.menuLevel - 1] >= 0) {
        sub = &s_menu.subMenus[s_menu.activeSubMenu[s_menu.menuLevel - 1]];
        name = sub->pSubMenuName;
    }
    Title named(name);
    const char* title = alt != nullptr ? alt : named.text;
    // The room left for the title, 25 px less than the width.
    U32 L = W - 25;
    S32 fixedX = -1;
    auto oneOf = [&](std::initializer_list<MENU_TEXT> list) {
        for (MENU_TEXT m : list)
            if (m == name)
                return true;
        return false;
    };
    // Some floating menus, matched by the identity of their name, get a fixed width and are pinned
    // at x 0.
    if (floating && name != nullptr) {
        if (oneOf({&Copy_Loomet, &Move_Loomet, &Presentation, &Harbor, &Coastal, &Offshore, &Weather})) {
            W = 378;
            L = 353;
            fixedX = 0;
        } else if (oneOf({&Depthweave, &Overlay_Options, &Depthweave_Options, &Hardness_Options, &Vegetation_Options})) {
            W = 410;
            L = 385;
            fixedX = 0;
        }
    }
    // In MAIN_SUB_MENU to MAIN_SUB_MENU_2, the menus with these names are pinned at x 0 with their
    // measured width.
    if (s_menu.activeMenu >= MAIN_SUB_MENU && s_menu.activeMenu <= MAIN_SUB_MENU_2 &&
        oneOf({&Depthweave, &Overlay_Options, &Depthweave_Options, &Hardness_Options, &Vegetation_Options,
               &CHIRP_Config, &Chirp_Frequencies, &CHIRP_Imaging_LBM_Spectrum, &CHIRP_Imaging_NBM_Spectrum,
               &CHIRP_Imaging_Spectrum}))
        fixedX = 0;
    U32 tw = Width(title, Bold17());
    S32 X = fixedX >= 0 ? fixedX : MenuX(W);
    // A title wider than its room widens the menu to the title plus 25 px, re-centred unless it is
    // pinned; MAIN_SUB_MENU_2 is then right-aligned at x 800.
    if (tw > L) {
        W = tw + 25;
        if (fixedX < 0)
            X = MenuX(W);
        if (s_menu.activeMenu == MAIN_SUB_MENU_2)
            X = 800 - (S32)W;
    }
    s_menu.minMenuWidth = W;
    const MENU_ITEM* sel = SelectedItem();
    // While an NMEA 2000 data-box item is selected, the menu moves to x 10.
    if (sel != nullptr && sel->priority >= MENU_NMEA2K_DATA_BOX1 && sel->priority <= MENU_NMEA2K_DATA_BOX18)
        X = 10;
    // Header.
    if (!single && !Empty(title)) {
        Box(b, 32, X, 440, (S32)W + 2, 40, false);
        Box(b, 236, X + 1, 441, (S32)W, 38, false);
        Box(b, 239, X + 2, 441, (S32)W - 1, 37, false);
        Box(b, 238, X + 2, 442, (S32)W - 2, 36, true);
        S32 tx = X + 9;
        // An express sub-menu shows a view icon chosen by its name, or the NMEA icon when its
        // title starts with "NMEA 2000", and the title shifts right by the icon's width plus 12
        // px.
        if (s_menu.activeMenu == EXPRESS_SUB_MENU) {
            const ICON* hi = nullptr;
            if (name == &View_Sonar)
                hi = &SonarTab_icon_over;
            else if (name == &View_Radar)
                hi = &Radar_icon_over;
            else if (name == &View_Chart)
                hi = &ChartTab_icon_over;
            else if (name == &View_System)
                hi = &System_icon_over;
            else if (strncmp(title, "NMEA 2000", 9) == 0)
                hi = &NMEA2K_icon_over;
            if (hi != nullptr) {
                Icon(b, hi, X + 9, 441 + (40 - IconH(hi)) / 2);
                tx += IconW(hi) + 12;
            }
        }
        Put(b, title, tx, 452, C(35), info || floating ? Regular17() : Bold17());
    }
    // A sub-menu's helper icon sits 8 px right of the menu, its bottom at the header.
    if (!info && !floating && sub != nullptr && sub->pHelperIcon != nullptr)
        Icon(b, sub->pHelperIcon, X + (S32)W + 8, 442 - IconH(sub->pHelperIcon));
    // List box.
    S32 top = s_menu.TopMenuItem, bottom = s_menu.BottomMenuItem < n - 1 ? s_menu.BottomMenuItem : n - 1;
    S32 rows = bottom - top + 1;
    // The box scrolls unless the window covers the whole list; a scrolling box is 24 px taller and
    // has a footer arrow.
    bool scroll = !(top == 0 && s_menu.BottomMenuItem >= n - 1);
    if (!scroll) {
        Box(b, 32, X, 439 - ROW_H * rows, (S32)W + 2, ROW_H * rows + 2, false);
        Box(b, 237, X + 1, 440 - ROW_H * rows, (S32)W, ROW_H * rows, true);
        HLine(b, 238, X + 1, X + (S32)W, 440 - ROW_H * rows);
    } else {
        Box(b, 32, X, 415 - ROW_H * rows, (S32)W + 2, ROW_H * rows + 26, false);
        Box(b, 237, X + 1, 416 - ROW_H * rows, (S32)W, ROW_H * rows + 24, true);
        const ICON* fi = FooterIcon(top > 0, bottom < n - 1);
        Icon(b, fi, X + ((S32)W + 2 - IconW(fi)) / 2, 417 - ROW_H * rows + (24 - IconH(fi)) / 2);
        HLine(b, 238, X + 1, X + (S32)W, 416 - ROW_H * rows);
    }
    HLine(b, 236, X + 1, X + (S32)W, 439);
    S32 y = 386;
    for (S32 i = top; i <= bottom; i++, y -= ROW_H) {
        const MENU_ITEM* it = s_menu.activeMenuList[i];
        if (it == nullptr)
            continue;
        if (i == s_menu.activeMenuItemIndex)
            s_menu.activeItemAnchor = {(PIXEL)X, (PIXEL)y};
        S32 tx = X + 11;
        if (it->control == M_ACTION_EXT && it->parameters.actionExt.bDispIconAlways && it->pMenuIcon != nullptr) {
            const ICON* mi = it->pMenuIcon;
            // Icons taller than 24 px count as 2h - 25 for vertical placement; for example, h 30
            // gives k 35 and a y offset of 45 - 17 = 28.
            S32 k = IconH(mi) > 24 ? 2 * IconH(mi) - 25 : IconH(mi);
            if (it->parameters.actionExt.bDispIconOnly)
                Icon(b, mi, X + 18, y + 13);
            else if (it->pMenuTitle == &Navigate_To_Start || it->pMenuTitle == &Navigate_To_End)
                Icon(b, mi, X + 10, y + 39 - k / 2);
            else
                Icon(b, mi, X + 11, y + 45 - k / 2);
            tx = X + 21 + IconW(mi);
        }
        bool iconOnly = it->control == M_ACTION_EXT && it->parameters.actionExt.bDispIconOnly;
        // The title starts after any always-shown icon and is left out for icon-only items;
        // sub-menus enable the check marks.
        Row(b, it, X, y, W, X + (S32)W - 9, X + (S32)W - 4, true, tx, !iconOnly);
        // An action or action list with a selector icon shows it right-aligned 10 px inside the
        // row.
        if ((it->control == M_ACTION && it->parameters.action.pSelectorIcon != nullptr) ||
            (it->control == M_ACTION_LIST && it->parameters.actionList.pSelectorIcon != nullptr)) {
            const ICON* si = it->control == M_ACTION ? it->parameters.action.pSelectorIcon
                                                     : it->parameters.actionList.pSelectorIcon;
            Icon(b, si, X + (S32)W - 10 - IconW(si), y);
        }
        if (i != bottom || scroll)
            HLine(b, 236, X + 11, X + (S32)W - 10, y);
    }
}

} // namespace

void T_MENU_vDrawSubMenuLayer(BITMAP* b, WINDOW_SPECIFICATION_POINTER)
{
    {
        // Same check, release, mask and recheck order as the other layers, since the state may
        // change while the mask is drawn unlocked.
        Lock lock;
        if (!IsSubMenuKindForDraw(s_menu.activeMenu) || s_menu.bMenuHidden || s_menu.numActiveMenuItems <= 0)
            return;
    }
    T_MENU_vDrawMaskBackground(b);
    Lock lock;
    if (!IsSubMenuKindForDraw(s_menu.activeMenu) || s_menu.bMenuHidden || s_menu.numActiveMenuItems <= 0)
        return;
    T_MENU_vDrawSubMenuItems(b);
    T_MENU_vDrawMenuActiveItem(b);
}

namespace {

// Choice and title pairs whose question has a text of its own, for the
// languages that reorder or decline the words; every other pair fills
// Confirm_Choice_Title.
struct CONFIRM_SENTENCE {
    MENU_TEXT choice;
    MENU_TEXT title;
    MENU_TEXT sentence;
};
// Matched by the identity of the choice and of the item's title; each pair appears once.
const CONFIRM_SENTENCE kConfirmSentences[] = {
    {&Save, &Current_Track, &Save_Current_Track},        {&Clear, &Current_Track, &Clear_Current_Track},
    {&Delete, &Last_Waypoint, &Delete_Waypoint_Confirm}, {&Delete, &Cursor_Waypoint, &Delete_Waypoint_Confirm},
    {&Delete, &Last_Route, &Delete_Route_Confirm},       {&Delete, &Route0, &Delete_Route_Confirm},
    {&Delete, &Route1, &Delete_Route_Confirm},           {&Delete, &Route2, &Delete_Route_Confirm},
    {&Delete, &Route3, &Delete_Route_Confirm},           {&Delete, &Route4, &Delete_Route_Confirm},
};

// An empty text in either form.
const char kEmpty[2] = {0, 0};

// Unit i of a text: a byte, or a 16-bit unit high byte first.
U16 UnitAt(const char* p, U32 i, bool wide)
{
    // Wide units are big-endian: bytes 0x00 0x41 give 0x0041.
    return wide ? (U16)(((U8)p[2 * i] << 8) | (U8)p[2 * i + 1]) : (U8)p[i];
}

// The units of `name` when the text holds it at unit i, else 0. The text's
// terminator differs from every letter of the name, so this never reads
// past it.
U32 SlotAt(const char* p, U32 i, bool wide, const char* name)
{
    // Each name byte is compared with a whole unit, so in wide text a slot matches only where
    // every high byte is 0. A match returns the name's length, 8 for "{choice}" and 7 for
    // "{title}".
    U32 k = 0;
    for (; name[k] != 0; k++)
        if (UnitAt(p, i + k, wide) != (U8)name[k])
            return 0;
    return k;
}

// The text with its "{choice}" and "{title}" filled wherever the language
// puts them, cut to the buffer.
void Fill(const char* text, const char* choice, const char* title, char* out, U32 size)
{
    const bool wide = U_WSTRING_bIsUnicodeLanguage();
    // The number of units that fit with one left for the terminator; for example, 200 bytes wide
    // give 99 units.
    const U32 cap = (wide ? size / 2 : size) - 1;
    U32 n = 0;
    auto put = [&](U16 u) {
        // Units past the cap are dropped, so a long result is cut rather than overrunning `out`.
        if (n >= cap)
            return;
        if (wide) {
            out[2 * n] = (char)(u >> 8);
            out[2 * n + 1] = (char)(u & 0xFF);
        } else {
            out[n] = (char)u;
        }
        n++;
    };
    auto copy = [&](const char* s) {
        for (U32 j = 0; UnitAt(s, j, wide) != 0; j++)
            put(UnitAt(s, j, wide));
    };
    // Walks the text one unit at a time, replacing each slot with its text and copying every other
    // unit.
    for (U32 i = 0; UnitAt(text, i, wide) != 0;) {
        U32 k = SlotAt(text, i, wide, "{choice}");
        if (k != 0) {
            copy(choice);
            i += k;
        } else if ((k = SlotAt(text, i, wide, "{title}")) != 0) {
            copy(title);
            i += k;
        } else {
            put(UnitAt(text, i++, wide));
        }
    }
    // Ends with one zero byte, or two in wide text.
    out[wide ? 2 * n : n] = 0;
    if (wide)
        out[2 * n + 1] = 0;
}

} // namespace

void tmenu::ConfirmText(const MENU_ITEM* it, char* pOut, U32 u32Size)
{
    const M_ACTION_LIST_PARAMETERS& a = it->parameters.actionList;
    // Anything but an action list with a valid highlighted choice asks with the item's title
    // alone, its slots left empty.
    if (it->control != M_ACTION_LIST || a.pActionListChoices == nullptr || it->value.u32Val >= a.numberChoices) {
        Fill(Text(it->pMenuTitle), kEmpty, kEmpty, pOut, u32Size);
        return;
    }
    const MENU_TEXT choice = a.pActionListChoices[it->value.u32Val];
    const char* text = Text(&Confirm_Choice_Title);
    // Confirm_Choice_Title is the default question; a matching pair replaces it with its own
    // sentence before the choice and title fill the slots.
    for (const CONFIRM_SENTENCE& s : kConfirmSentences)
        if (s.choice == choice && s.title == it->pMenuTitle)
            text = Text(s.sentence);
    Fill(text, Text(choice), Text(it->pMenuTitle), pOut, u32Size);
}

void T_MENU_vDrawConfirmMenuLayer(BITMAP* b, WINDOW_SPECIFICATION_POINTER)
{
    // 200 bytes, room for 100 wide units.
    char text[100 * 2];
    {
        // The question is built into the local buffer under RES_MENU, and the dialog is drawn from
        // that copy after the mutex is released.
        Lock lock;
        const MENU_ITEM* it = SelectedItem();
        if (it == nullptr)
            return;
        ConfirmText(it, text, sizeof text);
    }
    U_DIALOG_vDrawDialogWithConfirm(b, Text(&Confirm), text, Regular17(), Text(&No), Text(&Yes),
                                    JUSTIFICATION_CENTER, JUSTIFICATION_CENTER, TRUE, TRUE, FALSE, 0);
}
