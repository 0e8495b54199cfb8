// Single characters and font metrics.
#include "graphics/g_fonts.h"

#include "core/u_wstring.h"
#include "kernel/l_log.h"

// One character as a text: 8-bit, or the wide unit 0x00, c.
static void vOneCharText(char* text, BYTE c)
{
    BOOLEAN wide = U_WSTRING_bIsUnicodeLanguage();
    text[0] = wide ? 0 : (char)c;
    text[1] = wide ? (char)c : 0;
    text[2] = 0;
    text[3] = 0;
}

void G_FONTS_vPut(BITMAP* pDest, COLOR colorFont, const POINT* pAnchor, const FONT_DEF* pFont, BYTE ucCharacter)
{
    if (pAnchor == nullptr || pFont == nullptr) {
        ERROR_error(__FILE__, __LINE__, "G_FONTS_vPut received bad pointer");
        U_RESET_vReset(FALSE, FALSE);
    }
    char text[4];
    vOneCharText(text, ucCharacter);
    // The caller's anchor moves on, as with every text drawing.
    G_TRUETYPE_M_vPut(pDest, text, const_cast<POINT*>(pAnchor), colorFont, pFont);
}

U32 G_FONTS_u32GetWidth(const FONT_DEF* pFont, BYTE ucCharacter)
{
    if (pFont == nullptr)
        return 0;
    char text[4];
    vOneCharText(text, ucCharacter);
    return G_TRUETYPE_M_u32GetWidth(text, pFont);
}

U32 G_FONTS_u32GetHeight(const FONT_DEF* pFont)
{
    if (pFont == nullptr)
        return 0;
    if (U_WSTRING_bIsUnicodeLanguage())
        return pFont->u32Height * 30 / 19;
    return pFont->u32Height * 60 / 44;
}

U32 G_FONTS_u32GetAscenderHeight(const FONT_DEF* pFont)
{
    if (pFont == nullptr)
        return 0;
    U32 h = G_FONTS_u32GetHeight(pFont);
    // A face whose line is lower than the size gives 0, not a wrapped value.
    return pFont->u32Ascender > h ? pFont->u32Ascender - h : 0;
}

U32 G_FONTS_u32GetCoreHeight(const FONT_DEF* pFont)
{
    return pFont == nullptr ? 0 : pFont->u32Height * 60 / 44;
}

U32 G_FONTS_u32GetDescenderHeight(const FONT_DEF* pFont)
{
    return pFont == nullptr ? 0 : pFont->u32Descender;
}

U32 G_FONTS_u32GetMaxWidth(const FONT_DEF* pFont)
{
    return pFont == nullptr ? 0 : pFont->u32MaxWidth;
}

U32 G_FONTS_u32GetInterCharSpacing(const FONT_DEF* pFont)
{
    return pFont == nullptr ? 0 : pFont->u32InterCharSpacing;
}
