#include "navscreens/t_nav_edit.h"

#include "core/u_lang_texts.h"
#include "core/u_wstring.h"
#include "graphics/g_string.h"

namespace {

// The type names behind the codes 0xFDD0 + index.
const ARRAY_OF_STRING_PTRS* const s_apTypeName[NAV_WYPT_TYPE_COUNT] = {
    &Wypt_Airport, &Wypt_Anchor, &Wypt_Base_Marine_Culture, &Wypt_Beverage, &Wypt_Boat_Ramp, &Wypt_Buoy,
    &Wypt_Camp, &Wypt_Circle, &Wypt_Danger, &Wypt_Diamond, &Wypt_Drilling_Platform, &Wypt_Duck,
    &Wypt_Fish, &Wypt_Flag, &Wypt_Gas, &Wypt_Home, &Wypt_Hydrologic_Station, &Wypt_Medical,
    &Wypt_Moor, &Wypt_Pattern, &Wypt_Phone, &Wypt_Pier, &Wypt_Restaurant, &Wypt_Rocks,
    &Wypt_Shower, &Wypt_Slip, &Wypt_Timber, &Wypt_Water, &Wypt_Weeds, &Wypt_Wreck,
};

// The name alphabets of the Unicode languages: the language's own letters
// first, then the Latin letters, digits and signs of the 8-bit names.
constexpr char16_t kLatin[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 -/+";
constexpr char16_t kJapanese[] = u"アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワヲン"
                                 u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 -/+";
constexpr char16_t kKorean[] = u"가나다라마바사아자차카타파하"
                               u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 -/+";
constexpr char16_t kChineseSimplified[] = u"东西南北湖河岛港"
                                          u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 -/+";
constexpr char16_t kChineseTraditional[] = u"東西南北湖河島港"
                                           u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 -/+";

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
    switch (lang) {
    case LANGUAGE_JAPANESE:
        return {kJapanese, Len(kJapanese)};
    case LANGUAGE_KOREAN:
        return {kKorean, Len(kKorean)};
    case LANGUAGE_CHINESE_SIMPLIFIED:
        return {kChineseSimplified, Len(kChineseSimplified)};
    case LANGUAGE_CHINESE_TRADITIONAL:
        return {kChineseTraditional, Len(kChineseTraditional)};
    default:
        return {kLatin, Len(kLatin)};
    }
}

S32 Find(const NameAlphabet& a, U16 c)
{
    for (U32 i = 0; i < a.n; i++)
        if ((U16)a.p[i] == c)
            return (S32)i;
    return -1;
}

const char* TypeNameText(U16 code)
{
    if (code < NAV_WYPT_TYPE_FIRST || code >= NAV_WYPT_TYPE_FIRST + NAV_WYPT_TYPE_COUNT)
        return nullptr;
    const unsigned lang = nCurrentLanguage();
    return (*s_apTypeName[code - NAV_WYPT_TYPE_FIRST])[lang < NUMBER_OF_LANGUAGES ? lang : 0];
}

} // namespace

void T_NAV_EDIT_vRenderWyptRteTrkName(BITMAP* pBitmap, COLOR color, POINT* pAnchor, const FONT_DEF* pFont,
                                      const char* pName)
{
    if (pBitmap == nullptr || pAnchor == nullptr || pFont == nullptr || pName == nullptr)
        return;
    POINT at = {pAnchor->x, (PIXEL)(pAnchor->y - 3)};
    G_STRING_vPut(pBitmap, color, &at, pFont, reinterpret_cast<const BYTE*>(pName));
    pAnchor->x = at.x;
}

U32 T_NAV_EDIT_u32GetWidthWaypointName(const FONT_DEF* pFont, const char* pName)
{
    if (pFont == nullptr || pName == nullptr)
        return 0;
    return G_STRING_u32GetWidth(pFont, reinterpret_cast<const BYTE*>(pName));
}

U32 T_NAV_EDIT_u32GetWidthChineseWypt(const FONT_DEF* pFont, U16 u16TypeCode)
{
    const char* name = TypeNameText(u16TypeCode);
    if (pFont == nullptr || name == nullptr)
        return 0;
    // The type names are whole texts of the current form; measured as such.
    return G_TRUETYPE_M_u32GetWidth(const_cast<char*>(name), pFont);
}

NAV_CHINESE_WYPT_TYPE T_NAV_EDIT_sGetChineseWyptType(U32 u32Index)
{
    if (u32Index >= NAV_WYPT_TYPE_COUNT)
        return {NAV_WYPT_TYPE_NONE, nullptr};
    return {(U16)(NAV_WYPT_TYPE_FIRST + u32Index), s_apTypeName[u32Index]};
}

U16 T_NAV_u16NextWCharInAlphabet(U32 u32Language, U16 u16Char)
{
    const NameAlphabet a = AlphabetOf(u32Language);
    const S32 i = Find(a, u16Char);
    return (U16)a.p[i < 0 ? 0 : (U32)(i + 1) % a.n];
}

U16 T_NAV_u16PrevWCharInAlphabet(U32 u32Language, U16 u16Char)
{
    const NameAlphabet a = AlphabetOf(u32Language);
    const S32 i = Find(a, u16Char);
    return (U16)a.p[i <= 0 ? a.n - 1 : (U32)(i - 1)];
}
