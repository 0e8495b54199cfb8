// Texts: drawn and measured through the TrueType module.
#include "graphics/g_string.h"

#include "core/u_lang_texts.h"
#include "core/u_language.h"
#include "core/u_wstring.h"
#include "core/u_wypt_type.h"
#include "graphics/g_fonts.h"

// A leading private code in wide text: its name (NULL when none) and the rest.
static bool bSplitWaypoint(const BYTE* pString, const char** ppName, const char** ppRest)
{
    // Splits only in wide-text mode and only when the text opens with the marker byte tested here;
    // otherwise the caller treats the whole text as plain.
    if (!U_WSTRING_bIsUnicodeLanguage() || pString[0] != 0xFD)
        return false;
    // The type row comes from the second byte plus 0x30, kept to 8 bits (0xD5 gives 0x105, masked
    // to 0x05); an unknown row leaves the name NULL. The rest starts after the two-byte code and
    // is NULL when nothing follows it.
    const CHINESE_WPT_TYPE* t = U_WYPT_TYPE_pByRow((U32)(pString[1] + 0x30) & 0xFF);
    *ppName = t != nullptr ? (*t->sName)[nCurrentLanguage()] : nullptr;
    *ppRest = U_WSTRING_u32w_strlen(reinterpret_cast<const char*>(pString), FALSE) > 2 &&
                      !(pString[2] == 0 && pString[3] == 0)
                  ? reinterpret_cast<const char*>(pString + 2)
                  : nullptr;
    return true;
}

void G_STRING_vPut(BITMAP* pDest, COLOR colorFont, POINT* pAnchor, const FONT_DEF* pFont, const BYTE* pString)
{
    if (pString == nullptr)
        return;
    // A wide text whose first unit is zero is empty and draws nothing.
    if (U_WSTRING_bIsUnicodeLanguage() && pString[0] == 0 && pString[1] == 0)
        return;
    const char* name;
    const char* rest;
    // G_TRUETYPE_M_vPut moves pAnchor->x past what it draws, so the rest lands right after the
    // name.
    if (bSplitWaypoint(pString, &name, &rest)) {
        if (name != nullptr)
            G_TRUETYPE_M_vPut(pDest, const_cast<char*>(name), pAnchor, colorFont, pFont);
        if (rest != nullptr)
            G_TRUETYPE_M_vPut(pDest, const_cast<char*>(rest), pAnchor, colorFont, pFont);
        return;
    }
    G_TRUETYPE_M_vPut(pDest, const_cast<char*>(reinterpret_cast<const char*>(pString)), pAnchor, colorFont, pFont);
}

void G_STRING_vPutWithOutline(BITMAP* pDest, COLOR colorFont, POINT* pAnchor, const FONT_DEF* pFont,
                              const BYTE* pString, COLOR colorOutline)
{
    if (pAnchor == nullptr)
        return;
    const char* name;
    const char* rest;
    // Only a plain, non-empty text takes the single outlined call; NULL, empty or coded texts fall
    // back to the offset draws below, which handle each case through G_STRING_vPut.
    if (pString != nullptr && !(U_WSTRING_bIsUnicodeLanguage() && pString[0] == 0 && pString[1] == 0) &&
        !bSplitWaypoint(pString, &name, &rest)) {
        G_TRUETYPE_M_vPutOutlined(pDest, const_cast<char*>(reinterpret_cast<const char*>(pString)), pAnchor, colorFont,
                                  colorOutline, pFont);
        return;
    }
    static const POINT offsets[4] = {{-1, -1}, {1, 1}, {-1, 1}, {1, -1}};
    for (const POINT& d : offsets) {
        POINT at = {pAnchor->x + d.x, pAnchor->y + d.y};
        // Each offset draw gets a copy of the anchor, so only the final text draw advances
        // pAnchor->x.
        G_STRING_vPut(pDest, colorOutline, &at, pFont, pString);
    }
    G_STRING_vPut(pDest, colorFont, pAnchor, pFont, pString);
}

U32 G_STRING_u32GetWidth(const FONT_DEF* pFont, const BYTE* pString)
{
    if (pString == nullptr)
        return 0;
    if (U_WSTRING_bIsUnicodeLanguage() && pString[0] == 0 && pString[1] == 0)
        return 0;
    const char* name;
    const char* rest;
    // Sums both parts, matching how G_STRING_vPut lays them end to end.
    if (bSplitWaypoint(pString, &name, &rest)) {
        U32 w = 0;
        if (name != nullptr)
            w += G_TRUETYPE_M_u32GetWidth(const_cast<char*>(name), pFont);
        if (rest != nullptr)
            w += G_TRUETYPE_M_u32GetWidth(const_cast<char*>(rest), pFont);
        return w;
    }
    return G_TRUETYPE_M_u32GetWidth(const_cast<char*>(reinterpret_cast<const char*>(pString)), pFont);
}

U32 G_STRING_u32GetHeight(const FONT_DEF* pFont)
{
    return G_FONTS_u32GetHeight(pFont);
}
