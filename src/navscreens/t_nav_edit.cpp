/*
 * Shared state and helpers of the navigation edit screens. Open and Close register and drop the
 * screen's keys and its draw layer around the atomic state. An opening counter together with a
 * ticket taken by Ask lets a late confirmation answer tell whether its screen is still the open
 * one. Keys and drawing are dispatched on that state under RES_NAV_EDIT: each screen's handler
 * goes first, then a common rule, and every taken key triggers a view update. Also here are the
 * title box, the scroll tab, waypoint names that begin with type codes in the wide-text languages,
 * and the steps through the name alphabets.
 */
#include "navscreens/t_nav_edit.h"

#include <string.h>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_layer_ids.h"
#include "core/u_wstring.h"
#include "graphics/g_box.h"
#include "graphics/g_color.h"
#include "graphics/g_icon.h"
#include "graphics/g_line.h"
#include "graphics/g_string.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "navigation/t_info_format.h"
#include "navscreens/t_nav_edit_internal.h"
#include "platform/p_ids.h"
#include "ui/u_menu_icons.h"

namespace tnavedit {

// The module record: open state, title, opening counter and the ticket of the last question asked.
Module s_edit;
WptSel s_WptSel;
TwrPointSel s_TwrPointSel;
U16 s_au16SortedIndexes[kListMax];
ST_POINT_TYPE_INDEX s_atPointList[kPointListMax];

using EditLock = L_MUTEX_Scope<RES_NAV_EDIT>;

// The counter is bumped before the state is stored. A ticket taken on an earlier opening of the
// same screen then no longer matches. The layer goes last, so its first draw already finds the new
// state.
void Open(NAV_EDIT_STATE eState, const ARRAY_OF_STRING_PTRS* pTitle, DRAW_FUNCTION* pfnDraw)
{
    s_edit.pTitle = pTitle;
    s_edit.u32Opening.fetch_add(1);
    s_edit.eState.store(eState);
    U_KEYBOARD_bRegisterKeys(M_NAV, 0xFFEF, KEY_DOWN, FALSE, FALSE, NOT_CURSOR_KEY, REGISTER_DIALOG_BOX);
    U_KEYBOARD_bRegisterKeys(M_NAV, KEY_CURSOR, KEY_DOWN, TRUE, TRUE, CURSOR_4, REGISTER_DIALOG_BOX);
    U_VIEW_bRegisterLayer(pfnDraw, NAV_EDIT_LAYER, USED_BY_ALL, 0, 0, TRUE, nullptr, nullptr, nullptr);
}

// The exchange makes a second Close, or a Close with nothing open, return before anything is
// unregistered. It needs no lock because the state is atomic.
void Close(void)
{
    if (s_edit.eState.exchange(NAV_EDIT_NONE) == NAV_EDIT_NONE)
        return;
    U_KEYBOARD_bUnregisterKeys(M_NAV, 0xFFFE);
    U_VIEW_bUnRegisterLayer(NAV_EDIT_LAYER);
}

// Snapshot taken just before a confirmation is set up; StillAsked compares against it when the
// answer arrives.
void Ask(void) { s_edit.ticket = Ticket{s_edit.eState.load(), s_edit.u32Opening.load()}; }

// Example: the screen opens with counter 3, Ask records it, the user leaves and reopens, and the
// counter becomes 4. The stored state may match again, but 3 differs from 4, so the answer is
// ignored.
bool StillAsked(void)
{
    const NAV_EDIT_STATE e = s_edit.eState.load();
    return e != NAV_EDIT_NONE && e == s_edit.ticket.eState && s_edit.u32Opening.load() == s_edit.ticket.u32Opening;
}

void Click(bool bGood) { L_SEMA_Signal(bGood ? SEMA_KEYCLICK_GOOD : SEMA_KEYCLICK_BAD); }

// A count above 1 is an auto-repeat of a held key; callers use this to click only once per press.
bool FirstPress(const MSG_KEY_CHANGE* pKey) { return pKey->count <= 1; }

bool IsCursor(const MSG_KEY_CHANGE* pKey, CURSOR_POSITION dir)
{
    return pKey->key == KEY_CURSOR && pKey->cursor == dir;
}

// A null table gives an empty text, and a language number past the table falls back to entry 0.
const char* Text(const ARRAY_OF_STRING_PTRS* p, U32 nLang)
{
    if (p == nullptr)
        return "";
    return (*p)[nLang < NUMBER_OF_LANGUAGES ? nLang : 0];
}

// The "SIPF" setting when it is valid, otherwise F_DD_MM_MMM.
NAV_FORMAT_ENUM PositionFormat(void)
{
    U32 f = 0;
    if (H_DATABASE_bFetchValidU32(FCID_SIPF, &f))
        return (NAV_FORMAT_ENUM)f;
    return F_DD_MM_MMM;
}

// Centres the panel between the info origin and x = 800. Example: origin 160 and width 410 give
// 160 + (800 - 160 - 410) / 2 = 275.
S32 PanelLeft(U32 u32Width)
{
    const S32 x0 = (S32)T_INFO_u32XOrigin();
    return x0 + (800 - x0 - (S32)u32Width) / 2;
}

COLOR Colour(U32 u32Entry) { return gCOLOR_pcolColorTable[u32Entry]; }

// Three outlines, each one pixel further in, form a frame three pixels thick inside the rectangle.
// Example: 640 x 47 draws 640 x 47, 638 x 45 and 636 x 43. An inset is skipped once the box would
// have no size left.
void DrawSelectionFrame(BITMAP* pBitmap, S32 x, S32 y, U32 w, U32 h)
{
    for (S32 i = 0; i < 3; i++) {
        POINT at = {(PIXEL)(x + i), (PIXEL)(y + i)};
        if (w > (U32)(2 * i) && h > (U32)(2 * i))
            G_BOX_vDraw(pBitmap, Colour(241), &at, w - (U32)(2 * i), h - (U32)(2 * i));
    }
}

// The icon's right edge sits 4 pixels left of xRight, and it is centred vertically in h. The menu
// icons are initialised on every call before use.
void DrawActionArrow(BITMAP* pBitmap, S32 xRight, S32 y, U32 h)
{
    U_MENU_ICONS_vInit();
    const S32 iw = (S32)G_ICON_u32GetWidth(&Cvl_Tavro_Action_Arrow);
    const S32 ih = (S32)G_ICON_u32GetHeight(&Cvl_Tavro_Action_Arrow);
    const POINT at = {(PIXEL)(xRight - 4 - iw), (PIXEL)(y + ((S32)h - ih) / 2)};
    G_ICON_vPut(pBitmap, &Cvl_Tavro_Action_Arrow, &at);
}

// Unicode languages use a single font, whether bold is asked for or not.
const FONT_DEF* Font17(bool bBold)
{
    if (U_WSTRING_bIsUnicodeLanguage())
        return arialuni_size17_font_def_ptr;
    return bBold ? myriad_pro_bold_size17_font_def_ptr : myriad_pro_size17_font_def_ptr;
}

const FONT_DEF* Font14(bool bBold)
{
    if (U_WSTRING_bIsUnicodeLanguage())
        return arialuni_size14_font_def_ptr;
    return bBold ? myriad_pro_bold_size14_font_def_ptr : myriad_pro_size14_font_def_ptr;
}

// A null text measures 0, matching Put, which draws nothing for it.
U32 Width(const FONT_DEF* pFont, const char* pText)
{
    return pText != nullptr ? G_STRING_u32GetWidth(pFont, reinterpret_cast<const BYTE*>(pText)) : 0;
}

void Put(BITMAP* pBitmap, COLOR color, S32 x, S32 y, const FONT_DEF* pFont, const char* pText)
{
    if (pText == nullptr)
        return;
    POINT at = {(PIXEL)x, (PIXEL)y};
    G_STRING_vPut(pBitmap, color, &at, pFont, reinterpret_cast<const BYTE*>(pText));
}

// Returns every screen record and the ticket to their defaults. Unlike Close, it leaves the
// registered keys and layer untouched.
void ResetState(void)
{
    s_edit.eState.store(NAV_EDIT_NONE);
    s_edit.pTitle = nullptr;
    s_edit.bLakeListMode = s_edit.bGmqLakeListMode = FALSE;
    s_edit.ticket = Ticket{NAV_EDIT_NONE, 0};
    s_WptSel = WptSel{};
    s_TwrPointSel = TwrPointSel{};
    s_WptEdit = WptEdit{};
    s_TrkSel = TrkSel{};
    s_RteSel = RteSel{};
    s_RteEdit = RteEdit{};
    s_RteInfo = RteInfo{};
}

} // namespace tnavedit

using namespace tnavedit;

namespace {

// The key a screen handler left: INFO, GOTO, the zooms and MARK are refused
// and kept; MENU, VIEW and POWER go on to the navigation task.
bool CommonRule(const MSG_KEY_CHANGE* pKey)
{
    // Returning true consumes the key with a bad click. Returning false lets the navigation task
    // handle it.
    switch (pKey->key) {
    case KEY_MENU:
    case KEY_VIEW:
    case KEY_POWER:
        return false;
    default:
        Click(false);
        return true;
    }
}

// NAV_EDIT_SELECT_TWR_POINT_ACTION and any unlisted state return false here, so CommonRule alone
// decides their keys.
bool ScreenKeys(NAV_EDIT_STATE e, const MSG_KEY_CHANGE* pKey)
{
    switch (e) {
    case NAV_EDIT_SELECT_WAYPOINT:
        return ListKeys(pKey);
    case NAV_EDIT_SELECT_TWR_POINT:
        return TwrPointKeys(pKey);
    case NAV_EDIT_AIS_CPA_LIMIT:
        return AisLimitKeys(pKey);
    case NAV_EDIT_CURRENT_TRACK_APPEARANCE:
    case NAV_EDIT_TRACK_DEFAULT:
        return TrackAppearanceKeys(pKey);
    case NAV_AIS_LIST:
        return AisListKeys(pKey);
    case NAV_EDIT_WAYPOINT:
        return EditWaypointKeys(pKey);
    case NAV_EDIT_SELECT_TRACK:
        return SelectTrackKeys(pKey);
    case NAV_EDIT_TRACK:
        return EditTrackKeys(pKey);
    case NAV_EDIT_SELECT_ROUTE:
        return SelectRouteKeys(pKey);
    case NAV_EDIT_ROUTE:
        return T_NAV_vEditRouteHandleKeys(pKey) != FALSE;
    case NAV_EDIT_ROUTE_INFO:
        return RouteInfoKeys(pKey);
    default:
        return false;
    }
}

} // namespace

NAV_EDIT_STATE T_NAV_EDIT_eState(void) { return s_edit.eState.load(); }

// The lock covers the state check and the handlers. The view update is signalled only after the
// lock is released, because T_NAV_EDIT_vRender takes the same mutex.
BOOLEAN T_NAV_EDIT_bHandleKeys(const MSG_KEY_CHANGE* pKey)
{
    if (pKey == nullptr)
        return FALSE;
    bool taken;
    {
        EditLock lock;
        const NAV_EDIT_STATE e = s_edit.eState.load();
        if (e == NAV_EDIT_NONE)
            return FALSE;
        // CommonRule runs only when the open screen's handler declined the key.
        taken = ScreenKeys(e, pKey) || CommonRule(pKey);
    }
    if (!taken)
        return FALSE;
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
    return TRUE;
}

void T_NAV_EDIT_vRender(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER)
{
    if (pBitmap == nullptr)
        return;
    // Draws under the same mutex that key handling holds, so a screen is never drawn halfway
    // through a change.
    EditLock lock;
    switch (s_edit.eState.load()) {
    case NAV_EDIT_SELECT_WAYPOINT:
        T_NAV_vSelectWaypointRender(pBitmap);
        break;
    case NAV_EDIT_SELECT_TWR_POINT:
    case NAV_EDIT_SELECT_TWR_POINT_ACTION:
        T_NAV_vSelectTWRPointRender(pBitmap);
        break;
    case NAV_EDIT_AIS_CPA_LIMIT:
        AisLimitsRender(pBitmap);
        break;
    case NAV_EDIT_CURRENT_TRACK_APPEARANCE:
    case NAV_EDIT_TRACK_DEFAULT:
        TrackAppearanceRender(pBitmap);
        break;
    case NAV_EDIT_WAYPOINT:
        T_NAV_vEditWaypointRender(pBitmap);
        break;
    case NAV_EDIT_SELECT_TRACK:
        T_NAV_vSelectTrackRender(pBitmap);
        break;
    case NAV_EDIT_TRACK:
        T_NAV_vEditTrackRender(pBitmap);
        break;
    case NAV_EDIT_SELECT_ROUTE:
        T_NAV_vSelectRouteRender(pBitmap);
        break;
    case NAV_EDIT_ROUTE:
        T_NAV_vEditRouteRender(pBitmap);
        break;
    case NAV_EDIT_ROUTE_INFO:
        T_NAV_vRouteInfoRender(pBitmap);
        break;
    default:
        break;
    }
}

void T_NAV_EDIT_vResetState(void) { tnavedit::Close(); }

// Closes under the lock, then writes the "SNWS" order with the caller's priority.
void T_NAV_EDIT_vReset(U32 u32Priority)
{
    EditLock lock;
    tnavedit::Close();
    H_DATABASE_bUpdateEverythingU32(FCID_SNWS, 0, u32Priority, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
}

// The title is tried in the 17-point font first. If it is not narrower than the bitmap width minus
// 38, it switches to 14 points with a baseline 2 pixels higher. The box is tw + 39 for a narrow
// title over 344 pixels wide, 384 for a shorter one, and otherwise the bitmap width with 384 as
// the minimum. Example: width 800 and box 384 put the corner at (800 - 384 - 160) / 2 + 160 = 288.
void T_NAV_vDrawTitleBoxString(BITMAP* pBitmap, const char* pTitle)
{
    if (pBitmap == nullptr || pTitle == nullptr)
        return;
    const S32 bw = (S32)pBitmap->pixels_wide;
    const FONT_DEF* font = U_WSTRING_bIsUnicodeLanguage() ? arialuni_size17_font_def_ptr
                                                          : myriad_pro_bold_size17_font_def_ptr;
    S32 tw = (S32)Width(font, pTitle);
    S32 baseline = 423;
    const bool narrow = tw < bw - 38;
    if (!narrow) {
        font = U_WSTRING_bIsUnicodeLanguage() ? arialuni_size14_font_def_ptr : myriad_pro_bold_size14_font_def_ptr;
        tw = (S32)Width(font, pTitle);
        baseline = 425;
    }
    S32 box;
    if (narrow && tw > 344)
        box = tw + 39;
    else if (narrow)
        box = 384;
    else
        box = bw > 384 ? bw : 384;
    POINT corner = {(PIXEL)((bw - box - 160) / 2 + 160), 410};
    // Outer box in one colour, then a box one pixel smaller all round in another, which leaves a
    // one-pixel border.
    G_BOX_vDrawFilled(pBitmap, Colour(32), &corner, (U32)box, 50);
    POINT inner = {(PIXEL)(corner.x + 1), (PIXEL)(corner.y + 1)};
    G_BOX_vDrawFilled(pBitmap, Colour(238), &inner, (U32)(box - 2), 48);
    Put(pBitmap, Colour(35), (bw - tw - 160) / 2 + 160, baseline, font, pTitle);
}

// Nothing is drawn when neither direction applies. The icon sits under the rule, its top on the
// anchor line, centred over u32Width.
void T_NAV_vDrawScrollTab(BITMAP* pBitmap, POINT* pAnchor, U32 u32Width, BOOLEAN bUp, BOOLEAN bDown)
{
    if (pBitmap == nullptr || pAnchor == nullptr || (!bUp && !bDown))
        return;
    U_MENU_ICONS_vInit();
    const ICON* icon = bUp && bDown ? &Cvl_Tavro_Footer_Both : bUp ? &Cvl_Tavro_Footer_Up : &Cvl_Tavro_Footer_Down;
    POINT a = *pAnchor, b = {(PIXEL)(pAnchor->x + (S32)u32Width), pAnchor->y};
    G_LINE_vDraw(pBitmap, Colour(236), &a, &b);
    const S32 iw = (S32)G_ICON_u32GetWidth(icon), ih = (S32)G_ICON_u32GetHeight(icon);
    const POINT at = {(PIXEL)(pAnchor->x + ((S32)u32Width - iw) / 2), (PIXEL)(pAnchor->y - ih)};
    G_ICON_vPut(pBitmap, icon, &at);
}

namespace {

// The name alphabets of the wide-text languages: Japanese has its katakana
// (plain, voiced and small forms) with the digits and signs; Korean, both
// Chinese and wide English use the English alphabet.
constexpr char16_t kLatin[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 -/+";
constexpr char16_t kJapanese[] = u"アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワヲン"
                                 u"ガギグゲゴザジズゼゾダヂヅデドバビブベボパピプペポヴ"
                                 u"ァィゥェォッャュョヮ"
                                 u"0123456789 -/+";

// N - 1 leaves the literal's terminating zero out of the count.
template <size_t N>
constexpr U32 Len(const char16_t (&)[N])
{
    return (U32)(N - 1);
}

struct NameAlphabet {
    const char16_t* p;
    U32 n;
};

NameAlphabet AlphabetOf(U32 lang)
{
    // While the interface is in English the English alphabet serves every language.
    if (lang == LANGUAGE_JAPANESE && nCurrentLanguage() != LANGUAGE_ENGLISH)
        return {kJapanese, Len(kJapanese)};
    return {kLatin, Len(kLatin)};
}

// One step in an alphabet of n characters: past the last comes the first,
// before the first the last; a character outside it goes to the first
// (forward) or the last (back).
template <class T>
T StepInAlphabet(const T* p, U32 n, T c, bool bForward)
{
    S32 i = -1;
    for (U32 k = 0; k < n && i < 0; k++)
        if (p[k] == c)
            i = (S32)k;
    if (bForward)
        return p[i < 0 ? 0 : (U32)(i + 1) % n];
    return p[i <= 0 ? n - 1 : (U32)(i - 1)];
}

// A language's 8-bit name alphabet, its Alphabet text. The wide-text
// languages hold theirs in 16-bit form only and step through English, as
// their wide steps do in all but Japanese.
const char* NarrowAlphabetOf(U32 lang) { return Alphabet[lang < LANGUAGE_JAPANESE ? lang : (U32)LANGUAGE_ENGLISH]; }

// Null when the code has no type or the type has no name table; a language past the table falls
// back to entry 0.
const char* TypeNameText(U16 code)
{
    const CHINESE_WPT_TYPE* t = U_WYPT_TYPE_pByCode(code);
    if (t == nullptr || t->sName == nullptr)
        return nullptr;
    const unsigned lang = nCurrentLanguage();
    return (*t->sName)[lang < NUMBER_OF_LANGUAGES ? lang : 0];
}

// The first two bytes read as one big-endian unit. Example: bytes 0xFD and 0xD3 give 0xFDD3.
U16 FirstUnit(const char* p) { return (U16)((U8)p[0] << 8 | (U8)p[1]); }

bool TypeLanguage(void)
{
    const unsigned lang = nCurrentLanguage();
    return lang == LANGUAGE_KOREAN || lang == LANGUAGE_CHINESE_SIMPLIFIED || lang == LANGUAGE_CHINESE_TRADITIONAL;
}

} // namespace

void T_NAV_EDIT_vRenderWyptRteTrkName(BITMAP* pBitmap, COLOR color, POINT* pAnchor, const FONT_DEF* pFont,
                                      const char* pName)
{
    if (pBitmap == nullptr || pAnchor == nullptr || pFont == nullptr || pName == nullptr)
        return;
    // The caller's anchor keeps this 3-pixel shift. The clip test runs after the shift, with y
    // growing upward from the bottom of the clip rectangle to its top.
    pAnchor->y += 3;
    if (pAnchor->x < pBitmap->s32ClipLeft || pAnchor->x > pBitmap->s32ClipRight ||
        pAnchor->y < pBitmap->s32ClipBottom || pAnchor->y > pBitmap->s32ClipTop)
        return;
    if (U_WSTRING_bIsUnicodeLanguage()) {
        // Widened into a buffer of our own: the stored names are 12 or 20
        // bytes and cannot take their wide form in place.
        char wide[2 * 64 + 2] = {};
        if (U_WSTRING_bReadsAsWide(pName))
            U_WSTRING_vw_strncpy(wide, pName, sizeof wide - 2, TRUE);
        else
            U_WSTRING_vAscii2Unicode(wide, pName, sizeof wide - 2, TRUE);
        const char* text = wide;
        U16 code = FirstUnit(text);
        // In Japanese, a leading unit from 0xFDD0 to 0xFDFF is skipped rather than drawn.
        if (nCurrentLanguage() == LANGUAGE_JAPANESE && code >= 0xFDD0 && code <= 0xFDFF) {
            text += 2;
            code = FirstUnit(text);
        }
        const U32 w = T_NAV_EDIT_u32GetWidthChineseWypt(pFont, code);
        if (pAnchor->x + (S32)w > pBitmap->s32ClipRight)
            return;
        G_STRING_vPut(pBitmap, color, pAnchor, pFont, reinterpret_cast<const BYTE*>(text));
        return;
    }
    const U32 w = G_STRING_u32GetWidth(pFont, reinterpret_cast<const BYTE*>(pName));
    if (pAnchor->x + (S32)w > pBitmap->s32ClipRight)
        return;
    // The converter gets 20 bytes, and the last byte is zeroed again, so at most 20 characters are
    // drawn.
    char narrow[21] = {}; // 20 characters and the terminator
    U_WSTRING_vUnicode2Ascii(narrow, pName, sizeof narrow - 1, TRUE);
    narrow[sizeof narrow - 1] = 0;
    G_STRING_vPut(pBitmap, color, pAnchor, pFont, reinterpret_cast<const BYTE*>(narrow));
}

// Empty name: 0. Otherwise the first unit's type-name width (2 without a type) plus the TrueType
// width of the rest. A one-unit name adds 0 for the rest.
U32 T_NAV_EDIT_u32GetWidthWaypointName(const FONT_DEF* pFont, const char* pName)
{
    if (pFont == nullptr || pName == nullptr)
        return 0;
    if (!TypeLanguage() || !U_WSTRING_bIsUnicodeLanguage())
        return G_STRING_u32GetWidth(pFont, reinterpret_cast<const BYTE*>(pName));
    if (pName[0] == 0 && pName[1] == 0)
        return 0;
    const char* rest = pName + 2;
    const U32 restW = rest[0] == 0 && rest[1] == 0 ? 0 : G_TRUETYPE_M_u32GetWidth(const_cast<char*>(rest), pFont);
    return T_NAV_EDIT_u32GetWidthChineseWypt(pFont, FirstUnit(pName)) + restW;
}

U32 T_NAV_EDIT_u32GetWidthChineseWypt(const FONT_DEF* pFont, U16 u16TypeCode)
{
    const char* name = TypeNameText(u16TypeCode);
    if (pFont == nullptr || name == nullptr)
        return 2;
    return G_TRUETYPE_M_u32GetWidth(const_cast<char*>(name), pFont);
}

// Without a type, the anchor moves 2 right. This matches the 2 that the width functions report for
// the same case.
void T_NAV_EDIT_vPutChineseWypt(BITMAP* pBitmap, COLOR color, POINT* pAnchor, const FONT_DEF* pFont,
                                U16 u16TypeCode)
{
    if (pAnchor == nullptr)
        return;
    const char* name = TypeNameText(u16TypeCode);
    if (name == nullptr || pBitmap == nullptr || pFont == nullptr) {
        pAnchor->x += 2;
        return;
    }
    G_TRUETYPE_M_vPut(pBitmap, const_cast<char*>(name), pAnchor, color, pFont);
}

const CHINESE_WPT_TYPE* T_NAV_EDIT_sGetChineseWyptType(U32 u32Row)
{
    return u32Row <= WYPT_TYPE_COUNT ? &s_ChineseWaypoint[u32Row] : nullptr;
}

// The wide forms take the Japanese alphabet only under AlphabetOf's rule; the narrow forms below
// use the length of the language's Alphabet text.
U16 T_NAV_u16NextWCharInAlphabet(U32 u32Language, U16 u16Char)
{
    const NameAlphabet a = AlphabetOf(u32Language);
    return (U16)StepInAlphabet(a.p, a.n, (char16_t)u16Char, true);
}

U16 T_NAV_u16PrevWCharInAlphabet(U32 u32Language, U16 u16Char)
{
    const NameAlphabet a = AlphabetOf(u32Language);
    return (U16)StepInAlphabet(a.p, a.n, (char16_t)u16Char, false);
}

char T_NAV_cNextCharInAlphabet(U32 u32Language, char c)
{
    const char* a = NarrowAlphabetOf(u32Language);
    return StepInAlphabet(a, (U32)strlen(a), c, true);
}

char T_NAV_cPrevCharInAlphabet(U32 u32Language, char c)
{
    const char* a = NarrowAlphabetOf(u32Language);
    return StepInAlphabet(a, (U32)strlen(a), c, false);
}
