// The fishing-prediction menu's drawing (layer 287, view task): the title
// bar, tabs, rows, lake panel, popup and flyout lists and the progress
// window, and the frame's duties (highlight pointers, popup window, the end
// of a search).
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <string>

#include "core/h_databox.h"
#include "core/u_wstring.h"
#include "fishing/sfs.h"
#include "fishing/sfs_overlay.h"
#include "fishing/t_gillmap_internal.h"
#include "graphics/g_box.h"
#include "graphics/g_color.h"
#include "graphics/g_gillmap_icons.h"
#include "graphics/g_icon.h"
#include "graphics/g_line.h"
#include "graphics/g_string.h"
#include "info/t_info_box.h"
#include "kernel/l_log.h"
#include "kernel/l_mutex.h"
#include "platform/p_ids.h"
#include "ui/t_messagebox.h"
#include "ui/u_menu_icons.h"

using namespace tgillmap;

namespace {

// Every function here reads and writes the menu's shared state through this one reference, which
// is bound once at static initialisation.
T_GILLMAP_STATE& s_g = *T_GILLMAP_pState();

// How long the "No results" message stays up; it is passed to T_MESSAGEBOX_vSetupBasicMessage when
// a search ends with fewer than one point.
constexpr U32 kNoResultsSeconds = 4;
// Atomic because T_GILLMAP_vSetSearchEndHook may store it while the frame loads it. A null hook is
// skipped when a search ends.
std::atomic<T_GILLMAP_HOOK> s_pfnEndHook{nullptr};
// The opened tab's offset for each tab number. It is added both to that tab's width and to its
// title's x.
constexpr S32 s_s32IconFudgePos[NUM_TAB_PRIORITIES] = {-13, -8, -13};
// Buffer size for Wide; it is the bound handed to the conversion.
constexpr size_t kText = 256;

// Colour-table entries.
enum : U32 {
    kcText = 0x23,
    kcValue = 0xF1,
    kcOutline = 0x20,
    kcPanel = 0xED,
    kcBar = 0xEE,
    kcLine = 0xEC,
    kcBevelLight = 0xEF,
    kcBevelA = 0xF0,
    kcBevelB = 0xF2,
};
// A raw colour rather than a table entry. It grounds the 150×150 preview square before the preview
// is rendered into it.
constexpr COLOR kPreviewGround = 0x0400;

// Colour-table lookup; entry must be a valid index into gCOLOR_pcolColorTable.
COLOR C(U32 entry) { return gCOLOR_pcolColorTable[entry]; }

// In Unicode languages both the regular and the "bold" 17 use the same arialuni font, so
// highlights there differ only by box and colour.
const FONT_DEF* Regular17() { return U_WSTRING_bIsUnicodeLanguage() ? arialuni_size17_font_def_ptr : myriad_pro_size17_font_def_ptr; }
const FONT_DEF* Bold17() { return U_WSTRING_bIsUnicodeLanguage() ? arialuni_size17_font_def_ptr : myriad_pro_bold_size17_font_def_ptr; }
const FONT_DEF* Regular16() { return U_WSTRING_bIsUnicodeLanguage() ? arialuni_size16_font_def_ptr : myriad_pro_size16_font_def_ptr; }

// The first string of the array is the title; a null array gives an empty string.
const char* Title(const ARRAY_OF_STRING_PTRS* p) { return p != nullptr ? (*p)[0] : ""; }

// An ASCII piece (separator, number) in the current text form.
std::string Wide(const char* ascii)
{
    char buf[kText];
    U_WSTRING_vAscii2Unicode(buf, ascii, sizeof buf, FALSE);
    return buf;
}

U32 Width(const FONT_DEF* f, const std::string& s) { return G_STRING_u32GetWidth(f, (const BYTE*)s.c_str()); }

void Put(BITMAP* b, U32 colour, S32 x, S32 y, const FONT_DEF* f, const std::string& s)
{
    POINT at = {(PIXEL)x, (PIXEL)y};
    G_STRING_vPut(b, C(colour), &at, f, (const BYTE*)s.c_str());
}
void PutRight(BITMAP* b, U32 colour, S32 xEnd, S32 y, const FONT_DEF* f, const std::string& s)
{
    // Right-aligns so the text ends at xEnd: a 40-pixel string with xEnd 500 starts at 460.
    Put(b, colour, xEnd - (S32)Width(f, s), y, f, s);
}

void Fill(BITMAP* b, COLOR c, S32 x, S32 y, S32 w, S32 h)
{
    // Skips non-positive sizes, which would otherwise turn into huge U32 extents. DrawTabs relies
    // on this when the tabs reach the lake panel.
    if (w <= 0 || h <= 0)
        return;
    POINT at = {(PIXEL)x, (PIXEL)y};
    G_BOX_vDrawFilled(b, c, &at, (U32)w, (U32)h);
}
void Outline(BITMAP* b, COLOR c, S32 x, S32 y, S32 w, S32 h)
{
    if (w <= 0 || h <= 0)
        return;
    POINT at = {(PIXEL)x, (PIXEL)y};
    G_BOX_vDraw(b, c, &at, (U32)w, (U32)h);
}
void HLine(BITMAP* b, U32 colour, S32 x0, S32 x1, S32 y) { G_LINE_vSpan(b, C(colour), (PIXEL)x0, (PIXEL)x1, (PIXEL)y); }
void VLine(BITMAP* b, U32 colour, S32 x, S32 y0, S32 y1)
{
    POINT s = {(PIXEL)x, (PIXEL)y0}, e = {(PIXEL)x, (PIXEL)y1};
    G_LINE_vDraw(b, C(colour), &s, &e);
}
void Icon(BITMAP* b, const ICON& icon, S32 x, S32 y)
{
    POINT at = {(PIXEL)x, (PIXEL)y};
    G_ICON_vPut(b, &icon, &at);
}

// A filled panel with its outline and a one-pixel bevel inside it.
void Panel(BITMAP* b, U32 fill, S32 x, S32 y, S32 w, S32 h)
{
    // Rows and lists below place each later entry lower by a fixed step, from the tabs at 400 down
    // toward 22. The light bevel is drawn at y+h-2 and the dark line at y+1.
    Fill(b, C(fill), x, y, w, h);
    Outline(b, C(kcOutline), x, y, w, h);
    HLine(b, kcBevelLight, x + 1, x + w - 2, y + h - 2);
    HLine(b, kcLine, x + 1, x + w - 2, y + 1);
}

void T_GILLMAP_vDrawBoldBox(BITMAP* b, S32 x, S32 y, S32 w, S32 h)
{
    // Three outlines, each inset one more pixel, make a 3-pixel frame inside w×h: for w 485 they
    // are 485, 483 and 481 wide.
    for (S32 i = 0; i < 3; i++)
        Outline(b, C(kcValue), x + i, y + i, w - 2 * i, h - 2 * i);
}

// Halfway between the info origin and 160: x0 0 gives 80, x0 100 gives 130, x0 160 gives 160.
S32 MenuLeft(U32 x0) { return (S32)x0 + (160 - (S32)x0) / 2; }

// A selector's current choice (empty when its value is outside its list).
const char* Choice(const SFS_menu_item* n)
{
    // Checks against both the item's own count and the pChoices array bound, so a stale selection
    // draws nothing rather than reading past the list.
    if (n->s16CurrentSelection < 0 || n->s16CurrentSelection >= n->s16NumChoices || n->s16CurrentSelection >= SFS_MAX_CHOICES)
        return "";
    return Title(n->pChoices[n->s16CurrentSelection]);
}

// The highlighted selector: its choice centred in [x, x + w) on the row's
// lower line (row bottom y), with the arrows where a smaller or larger
// choice exists.
void CentredChoice(BITMAP* b, const SFS_menu_item* n, S32 x, S32 w, S32 y)
{
    const std::string s = Choice(n);
    const S32 tw = (S32)Width(Bold17(), s);
    // Centres the text: w 488 and text width 100 put it 194 pixels in. The arrows sit 3 pixels
    // outside the text, left only above choice 0, right only below the last choice.
    const S32 tx = x + (w - tw) / 2;
    Put(b, kcText, tx, y + 8, Bold17(), s);
    if (n->s16CurrentSelection > 0)
        Icon(b, Cvl_Tavro_Selection_Arrow_Left, tx - 3 - Cvl_Tavro_Selection_Arrow_Left.nWidth, y + 3);
    if (n->s16CurrentSelection < n->s16NumChoices - 1)
        Icon(b, Cvl_Tavro_Selection_Arrow_Right, tx + tw + 3, y + 3);
}

} // namespace

// "1,234": thousands separated by commas, made here rather than through a locale.
std::string T_GILLMAP_strGroupThousands(S32 v)
{
    const bool neg = v < 0;
    // Widened to S64 before negating so the most negative S32 still has a positive magnitude.
    std::string digits = std::to_string(neg ? -(S64)v : (S64)v), out;
    for (size_t i = 0; i < digits.size(); i++) {
        // A comma goes before digit i when the digits left, counted from i, are a multiple of
        // three: for "1234567" (size 7) commas go before i 1 and i 4, giving "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return neg ? "-" + out : out;
}

// The summary of a "Lake Region" or "Structure" row: the checked shown
// entries that fit in 468 pixels, "..." when any is left out.
std::string T_GILLMAP_strSummary(const SFS_menu_item* pItem, const FONT_DEF* pFont)
{
    constexpr S32 kRoom = 468;
    const std::string sep = Wide(", "), dots = Wide("...");
    // At most 64 titles are collected; any further checked entries are ignored. Only active,
    // checked checkbox entries count, and the Spot-on-Spots limit entry is never listed.
    std::string titles[64];
    int n = 0;
    for (const SFS_menu_item* p = pItem->pSubMenu; p != nullptr && n < 64; p = p->pNextMenu)
        if (p->bActive && p->eMenuType == CHECKBOX && p->s16CurrentSelection != 0 &&
            !SameTitle(p->pMenuTitle, &Limit_Search_to_Spot_on_Spots))
            titles[n++] = Title(p->pMenuTitle);
    std::string out;
    int used = 0;
    // Greedy: titles are joined in list order until the first one that would overflow. Shorter
    // titles after it are not tried.
    for (; used < n; used++) {
        const std::string next = used == 0 ? titles[used] : out + sep + titles[used];
        if ((S32)Width(pFont, next) > kRoom)
            break;
        out = next;
    }
    // Every collected title fit, so no dots. No checked entries gives an empty string, which
    // DrawOpenedTab reads as "no summary".
    if (used == n)
        return out;
    // Some left out: "..." after those kept, one fewer when it would not fit.
    while (used > 0 && (S32)Width(pFont, out + dots) > kRoom) {
        used--;
        out.clear();
        for (int i = 0; i < used; i++)
            out += (i == 0 ? "" : sep) + titles[i];
    }
    return out + dots;
}

namespace {

void DrawTitleBar(BITMAP* b, S32 L)
{
    Panel(b, kcBar, L, 440, 640, 40);
    std::string name = s_g.cLakeName;
    // Measured in bytes of the raw name before conversion: a 45-byte name becomes its first 39
    // bytes plus "...".
    if (name.size() >= 41)
        name = name.substr(0, 39) + "...";
    const std::string s = Wide("Gillmap") + Wide(": ") + Wide(name.c_str());
    Put(b, kcText, L + 10, 452, Bold17(), s);
}

void DrawTabs(BITMAP* b, S32 L, S32 R)
{
    static const ICON* const kIcons[NUM_TAB_PRIORITIES] = {&Cvl_Tavro_Gillmap_Tab_Icon_Options,
                                                           &Cvl_Tavro_Gillmap_Tab_Icon_Species,
                                                           &Cvl_Tavro_Gillmap_Tab_Icon_Advanced};
    static const ICON* const kOver[NUM_TAB_PRIORITIES] = {&Cvl_Tavro_Gillmap_Tab_Icon_Options_Over,
                                                          &Cvl_Tavro_Gillmap_Tab_Icon_Species_Over,
                                                          &Cvl_Tavro_Gillmap_Tab_Icon_Advanced_Over};
    S32 x = L;
    for (S16 t = 0; t < NUM_TAB_PRIORITIES; t++) {
        const SFS_TAB& tab = s_g.tabs[t];
        // Closed tabs are fixed 51-pixel icon boxes at 401 with height 39, one pixel lower and
        // shorter than the opened tab. Only the opened tab shows its title.
        if (t != s_g.s16CurrentTab) {
            Fill(b, C(kcBar), x, 401, 51, 39);
            Outline(b, C(kcOutline), x, 401, 51, 39);
            Icon(b, *kIcons[t], x, 401);
            x += 51;
            continue;
        }
        const std::string title = Title(tab.pTabTitle);
        // The opened tab's width comes from its title: a title 80 wide on tab 1 gives 71 + 80 - 8
        // = 143.
        const S32 w = 71 + (S32)Width(Bold17(), title) + s_s32IconFudgePos[t];
        Fill(b, C(kcPanel), x, 400, w, 40);
        Icon(b, *kOver[t], x, 400);
        Put(b, kcText, x + 60 + s_s32IconFudgePos[t], 414, Bold17(), title);
        // Row index 0 means the focus is on the tab strip itself, since rows are numbered from 1
        // in T_GILLMAP_vDrawOpenedTab.
        if (tab.s16CurrentMenuIndex == 0)
            T_GILLMAP_vDrawBoldBox(b, x, 400, w, 40);
        x += w;
    }
    // Grounds the strip between the last tab and the lake panel at R-152; nothing is drawn when
    // the tabs already reach it.
    Fill(b, C(kcBar), x, 401, R - 152 - x, 39);
}

void DrawLakePanel(BITMAP* b, S32 L, S32 R)
{
    // A 152-wide column at the menu's right edge. The counts panel runs from 20 to 287, and the
    // preview square above it from 289.
    Fill(b, C(kcBar), R - 152, 20, 152, 267);
    Fill(b, kPreviewGround, R - 152, 289, 150, 150);
    Sfs_vRenderPreview(b, POINT{(PIXEL)(R - 152), 289});
    const FONT_DEF* f = Regular16();
    const std::string pts = Wide(" pts");
    Put(b, kcText, R - 142, 263, f, std::string(Title(&Entire_Lake)) + Wide(": "));
    // Totals are grouped with commas first, then converted and followed by " pts".
    Put(b, kcValue, R - 142, 228, f, Wide(T_GILLMAP_strGroupThousands(Sfs_GetTotalPoints()).c_str()) + pts);
    Put(b, kcText, R - 142, 196, f, Wide("Identified") + Wide(": "));
    Put(b, kcValue, R - 142, 161, f,
        Wide(T_GILLMAP_strGroupThousands(Sfs_GetTotalSearchResultPoints()).c_str()) + pts);
    HLine(b, kcLine, R - 142, R - 13, 252);
    HLine(b, kcLine, R - 142, R - 13, 185);
    // The dividing line just left of the menu, from the bottom up to 479.
    VLine(b, kcOutline, L - 1, 20, 479);
}

} // namespace

void T_GILLMAP_vDrawOpenedTab(BITMAP* b)
{
    const S32 L = MenuLeft(T_INFO_u32XOrigin()), X = L + 1;
    const SFS_TAB& tab = s_g.tabs[s_g.s16CurrentTab];
    // n is 1-based to match s16CurrentMenuIndex. Row n's base is 353 - 54(n-1): 353, 299, 245, and
    // so on.
    S32 n = 1;
    for (SFS_menu_item* p = tab.pFirstItem; p != nullptr; p = p->pNextMenu, n++) {
        const S32 y = 353 - 54 * (n - 1);
        const bool hi = n == tab.s16CurrentMenuIndex;
        bool summary = false;
        // The execute row is drawn as a button icon with its title over it and has no separator
        // line. Every other row gets its label above a separator at y-7.
        if (p->eMenuType == PNG_ACTION) {
            Icon(b, Cvl_Tavro_Execute_Search_Button, X, y - 7);
            Put(b, kcText, X + 19, y + 12, Bold17(), Title(p->pMenuTitle));
        } else {
            Put(b, kcText, X + 10, y + 25, Regular17(), Title(p->pMenuTitle));
            HLine(b, kcLine, X + 10, X + 474, y - 7);
        }
        switch (p->eMenuType) {
        case CHECKBOX: {
            const ICON& i = p->s16CurrentSelection != 0 ? Cvl_Tavro_Checkbox_On : Cvl_Tavro_Checkbox_Off;
            Icon(b, i, X + 477 - i.nWidth, y - 7);
            break;
        }
        case SELECTOR:
            // Highlighted selectors show the centred choice with arrows across the row. Others
            // show the choice right-aligned at X+476.
            if (hi)
                CentredChoice(b, p, X, 488, y - 7);
            else
                PutRight(b, kcValue, X + 476, y + 1, Bold17(), Choice(p));
            break;
        case POPUP:
            // Only the Lake Region and Structure popups carry a summary. A non-empty one lifts the
            // action arrow from y-7 to y+15.
            if (SameTitle(p->pMenuTitle, &Lake_Region) || SameTitle(p->pMenuTitle, &Structure)) {
                const std::string s = T_GILLMAP_strSummary(p, Bold17());
                summary = !s.empty();
                PutRight(b, kcValue, X + 478, y, Bold17(), s);
            }
            break;
        default: break;
        }
        // Only highlighted rows that open something (action, popup, flyout) get the arrow.
        if (hi && (p->eMenuType == ACTION || p->eMenuType == POPUP || p->eMenuType == FLYOUT))
            Icon(b, Cvl_Tavro_Action_Arrow, X + 450, summary ? y + 15 : y - 7);
        if (hi)
            T_GILLMAP_vDrawBoldBox(b, X, y - 7, 485, 54);
    }
}

namespace {

void DrawSlider(BITMAP* b, const SFS_menu_item* n, S32 P, S32 base)
{
    const S32 tray = P + 139;
    Icon(b, Cvl_Tavro_Slider_Tray, tray, base + 3);
    PutRight(b, kcText, tray - 7, base + 8, Regular17(), "0");
    // The depth scale is the loaded lake's maximum in the current unit; the label on the tray's
    // right shows it.
    const int max = Sfs_GetMaxDepth(s_g.eCurrentDepthUnit);
    char num[16];
    snprintf(num, sizeof num, "%d", max);
    Put(b, kcText, tray + Cvl_Tavro_Slider_Tray.nWidth + 8, base + 8, Regular17(), Wide(num));
    // No lake depth, no fill (the fill is a share of the maximum).
    if (max > 0) {
        // Fill columns are the selection's share of 126: max 60 and selection 30 give 63. The
        // result is clamped to 0–126, and one fill icon is drawn per column.
        long fill = lround(126.0 / max * n->s16CurrentSelection);
        fill = fill < 0 ? 0 : fill > 126 ? 126 : fill;
        for (long i = 0; i < fill; i++)
            Icon(b, Cvl_Tavro_Slider_Fill, tray + 3 + (S32)i, base + 11);
    }
    snprintf(num, sizeof num, "%d", (int)n->s16CurrentSelection);
    PutRight(b, kcValue, P + 400, base + 32, Bold17(),
             Wide(num) + Wide(s_g.eCurrentDepthUnit == U_METRES ? "m" : "ft"));
}

void T_GILLMAP_vDrawPopupSubMenus(BITMAP* b, SFS_menu_item* parent)
{
    const U32 x0 = T_INFO_u32XOrigin();
    // Until the flag is lowered again no other task moves the window.
    L_MUTEX_Scope<RES_SFS> lock;
    s_g.bPopupMenuUp = TRUE;
    POINT at = {(PIXEL)x0, 0};
    // A translucent wash over the whole screen right of the info origin (800-x0 wide, full height)
    // dims the menu under the popup.
    G_BOX_vDrawFilledAlpha(b, C(kcBevelLight), &at, 800 - x0, 480, T_INFO_u8ConvertAlphaVector(0x33));
    // Popup left edge: halfway between x0 and 390, so x0 0 gives 195.
    const S32 P = (S32)x0 + (390 - (S32)x0) / 2;
    Panel(b, kcBar, P - 1, 440, 412, 40);
    Put(b, kcText, P + 10, 452, Bold17(), Title(parent->pMenuTitle));
    // Runs before s16ActiveSubMenus, the top and bottom indices and the scroll flags are read
    // below.
    T_GILLMAP_vFindTopAndBottom();
    const S32 shown = s_g.s16ActiveSubMenus;
    // Each entry is 54 high plus 2: 3 entries give 164, so the panel's bottom is 276. Eight or
    // more are capped at 404.
    const S32 h = shown >= 8 ? 404 : 54 * shown + 2;
    const S32 bottom = 440 - h;
    Fill(b, C(kcPanel), P - 1, bottom, 412, h);
    const bool mark = s_g.bScrollUp || s_g.bScrollDown;
    S32 num = 0, base = 386;
    for (SFS_menu_item* p = s_g.pFirstSubmenu; p != nullptr; p = p->pNextMenu) {
        if (!p->bActive)
            continue;
        num++;
        // Inactive entries are neither counted nor drawn. Entries outside the scroll window are
        // still counted, so num stays the absolute index that s16CurrentSubMenuIndex and the top
        // and bottom indices use.
        if (num < s_g.s16TopMenuIndex || num > s_g.s16BottomMenuIndex)
            continue;
        Put(b, kcText, P + 10, base + 32, Regular17(), Title(p->pMenuTitle));
        if (p->eMenuType == CHECKBOX) {
            const ICON& i = p->s16CurrentSelection != 0 ? Cvl_Tavro_Checkbox_On : Cvl_Tavro_Checkbox_Off;
            Icon(b, i, P + 399 - i.nWidth, base);
        }
        // The highlighted selector or slider is drawn expanded (arrows, or the depth tray). Others
        // show only their value right-aligned at P+398.
        if (num == parent->s16CurrentSubMenuIndex) {
            if (p->eMenuType == SELECTOR)
                CentredChoice(b, p, P, 410, base);
            else if (p->eMenuType == SLIDER)
                DrawSlider(b, p, P, base);
            T_GILLMAP_vDrawBoldBox(b, P, base, 410, 54);
        } else if (p->eMenuType == SELECTOR) {
            PutRight(b, kcValue, P + 398, base + 32, Bold17(), Choice(p));
        } else if (p->eMenuType == SLIDER) {
            char v[16];
            snprintf(v, sizeof v, "%d", (int)p->s16CurrentSelection);
            PutRight(b, kcValue, P + 398, base + 32, Bold17(),
                     Wide(v) + Wide(s_g.eCurrentDepthUnit == U_METRES ? "m" : "ft"));
        }
        // A separator goes under each shown row but the last. The last gets a full-width light
        // edge only when no scroll footer occupies that space.
        const bool last = num == s_g.s16BottomMenuIndex;
        if (!last)
            HLine(b, kcLine, P + 10, P + 400, base);
        else if (!mark)
            HLine(b, kcBevelLight, P - 1, P + 410, base);
        base -= 54;
    }
    if (mark) {
        const ICON& f = s_g.bScrollUp && s_g.bScrollDown ? Cvl_Tavro_Footer_Both
                        : s_g.bScrollDown                ? Cvl_Tavro_Footer_Down
                                                         : Cvl_Tavro_Footer_Up;
        Icon(b, f, P - 1 + (412 - f.nWidth) / 2, bottom + 3);
    }
    // Lowered before the lock is released at the end of the scope.
    s_g.bPopupMenuUp = FALSE;
}

void T_GILLMAP_vDrawFlyoutMenus(BITMAP* b, SFS_menu_item* parent)
{
    const U32 x0 = T_INFO_u32XOrigin();
    const S32 L = MenuLeft(x0);
    // Nothing is drawn for a flyout with no entries or no list.
    if (parent->s16NumSubMenuItems <= 0 || s_g.pFirstSubmenu == nullptr)
        return;
    S32 F = L + 486;
    // The flyout starts beside the row panel but is pulled back to 590 once it would reach 593: L
    // 80 gives 566, while L 160 gives 590.
    F = F >= 593 ? 590 : F;
    // Height comes from the parent's item count (39 each plus 2), not from walking the list.
    const S32 h = 39 * parent->s16NumSubMenuItems + 2;
    Panel(b, kcPanel, F, 401 - h, 210, h);
    S32 num = 1, base = 361;
    for (SFS_menu_item* p = s_g.pFirstSubmenu; p != nullptr; p = p->pNextMenu, num++, base -= 39) {
        Put(b, kcText, F + 10, base + 12, Regular17(), Title(p->pMenuTitle));
        // Separators go only between rows, not under the last.
        if (p->pNextMenu != nullptr)
            HLine(b, kcLine, F + 10, F + 200, base);
        if (num == parent->s16CurrentSubMenuIndex) {
            if (p->eMenuType == FLYOUT_SUBMENU)
                Icon(b, Cvl_Tavro_Action_Arrow, F + 176, base - 1);
            T_GILLMAP_vDrawBoldBox(b, F + 1, base, 208, 39);
        }
    }
    const SFS_menu_item* fp = s_g.pSelectedSubmenuItem;
    if (s_g.pFirstFlyoutSubmenu == nullptr || fp == nullptr)
        return;
    // The second-level flyout sits 10 pixels lower when the info origin is non-zero. It is fixed
    // at x 505 and runs 295 wide to the screen edge.
    const S32 top = x0 != 0 ? 391 : 401, first = x0 != 0 ? 351 : 361;
    const S32 h3 = 39 * fp->s16NumFlyoutSubMenuItems + 2;
    Panel(b, kcPanel, 505, top - h3, 295, h3);
    num = 1;
    base = first;
    for (SFS_menu_item* p = s_g.pFirstFlyoutSubmenu; p != nullptr; p = p->pNextMenu, num++, base -= 39) {
        Put(b, kcText, 515, base + 12, Regular17(), Title(p->pMenuTitle));
        if (p->pNextMenu != nullptr)
            HLine(b, kcLine, 515, 790, base);
        // Its highlight uses the selected item's own index, with an arrow only on action rows.
        if (num == fp->s16CurrentFlyoutSubMenuIndex) {
            if (p->eMenuType == ACTION)
                Icon(b, Cvl_Tavro_Action_Arrow, 766, base - 1);
            T_GILLMAP_vDrawBoldBox(b, 506, base, 293, 39);
        }
    }
}

} // namespace

// A null pointer turns the hook off; the frame skips calling it.
void T_GILLMAP_vSetSearchEndHook(T_GILLMAP_HOOK pfn) { s_pfnEndHook = pfn; }

void T_GILLMAP_vDrawProgressBar(BITMAP* b, U32 u32Percentage, const char* pTitle)
{
    const U32 x0 = T_INFO_u32XOrigin();
    // Halfway between x0 and 380, so x0 0 gives 190 and the 420-wide window ends at 610.
    const S32 B = (S32)x0 + (380 - (S32)x0) / 2;
    Outline(b, C(kcOutline), B, 176, 420, 128);
    // Five nested outlines inside the outer one make a 5-pixel frame. The panels and bevel lines
    // then sit inside it.
    for (S32 i = 1; i <= 5; i++)
        Outline(b, C(kcValue), B + i, 176 + i, 420 - 2 * i, 128 - 2 * i);
    HLine(b, kcBevelA, B + 1, B + 418, 302);
    HLine(b, kcBevelB, B + 1, B + 418, 177);
    Fill(b, C(kcPanel), B + 6, 182, 408, 84);
    Fill(b, C(kcBar), B + 6, 265, 408, 33);
    const std::string t = pTitle;
    Put(b, kcText, B + (420 - (S32)Width(Bold17(), t)) / 2, 273, Bold17(), t);
    Icon(b, Cvl_Tavro_Gillmap_ProgressBar_Tray, B + 26, 210);
    // The fill is 3.64 columns per percent, rounded: 50% gives 182. Anything past 100% is held at
    // 364.
    long fill = lround(364 * 0.01 * u32Percentage);
    fill = fill > 364 ? 364 : fill;
    for (long i = 0; i < fill; i++)
        Icon(b, Cvl_Tavro_Gillmap_ProgressBar_Fill, B + 28 + (S32)i, 212);
}

void T_GILLMAP_vDrawGillmapMenu(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER)
{
    // Both icon sets are initialised on every frame before any icon is drawn.
    G_GILLMAP_ICONS_vInit();
    U_MENU_ICONS_vInit();
    // The search watch: the only place that sees the engine finish. The
    // search action starts and ends a search under RES_SFS too, so a search
    // seen running never shows the last one's end, and the action reads the
    // outcome together with the end.
    bool searching = false, bEnded = false;
    S32 total = 0;
    // Copied out under the lock so the message and log below can run after it is released.
    U32 searchPct = 0, loadPct = 0;
    {
        L_MUTEX_Scope<RES_SFS> lock;
        char name[SFS_NAME_MAX + 1];
        BOOLEAN bLoaded = FALSE, bFinished = FALSE;
        U32 lt = 0, st = 0;
        vGetSfsStatus(name, &bLoaded, &lt, &loadPct, &bFinished, &st, &searchPct, &total);
        // bSearching is cleared here on the first frame that sees the engine finished. The hook,
        // the no-results flag and the message therefore happen once per search, and the hook runs
        // while RES_SFS is held.
        if (s_g.bSearching.load()) {
            if (!bFinished) {
                searching = true;
            } else {
                s_g.bSearching = FALSE;
                if (T_GILLMAP_HOOK hook = s_pfnEndHook.load())
                    hook();
                if (total < 1)
                    s_g.bNoResults = TRUE;
                bEnded = true;
            }
        }
    }
    // Posted only after the status lock is released, so the message call happens outside RES_SFS.
    if (bEnded && total < 1)
        T_MESSAGEBOX_vSetupBasicMessage("No results found within search area.", kNoResultsSeconds);
    else if (bEnded)
        log_me("[%d]%s: found %d points\n", __LINE__, __func__, (int)total);
    // The keys (menu's task) move what is read from here on: one at a time.
    L_MUTEX_Scope<RES_SFS> lock;
    // Highlights are derived before the null-bitmap return, so they stay current even on frames
    // that draw nothing.
    T_GILLMAP_vDeriveHighlights();
    if (pBitmap == nullptr)
        return;
    // Until the lake has loaded, only the loading progress is shown.
    if (!s_g.bSFSLoadingComplete) {
        T_GILLMAP_vDrawProgressBar(pBitmap, loadPct, "Loading");
        return;
    }
    // The menu is 640 wide but never passes 800: L 80 gives R 720, while L 200 gives R 800, only
    // 600 wide.
    const S32 L = MenuLeft(T_INFO_u32XOrigin()), R = L + 640 > 800 ? 800 : L + 640;
    // The menu's ground first: its pieces leave seams (beside the preview,
    // between the panels and under the tabs) that must not show the chart.
    Fill(pBitmap, C(kcBar), L, 20, R - L, 460);
    // The drawing order is the layering order. The popup or flyout comes after the rows and lake
    // panel so it covers them, and the search progress comes last, over everything.
    DrawTitleBar(pBitmap, L);
    DrawTabs(pBitmap, L, R);
    Panel(pBitmap, kcPanel, L, 22, 488, 378);
    T_GILLMAP_vDrawOpenedTab(pBitmap);
    DrawLakePanel(pBitmap, L, R);
    SFS_menu_item* item = s_g.pSelectedMenuItem;
    // A popup or flyout is drawn only when a submenu list exists and a row is selected.
    if (s_g.pFirstSubmenu != nullptr && item != nullptr) {
        if (item->eMenuType == POPUP)
            T_GILLMAP_vDrawPopupSubMenus(pBitmap, item);
        else if (item->eMenuType == FLYOUT)
            T_GILLMAP_vDrawFlyoutMenus(pBitmap, item);
    }
    // While the engine runs, its progress window covers the menu each frame.
    if (searching)
        T_GILLMAP_vDrawProgressBar(pBitmap, searchPct, "Searching");
}
