// Single characters and font metrics.
#pragma once
#include "graphics/g_truetype.h"

// Draws through G_TRUETYPE_M_vPut, moving *pAnchor on; a null anchor or font logs an error and
// calls U_RESET_vReset.
void G_FONTS_vPut(BITMAP* pDest, COLOR colorFont, const POINT* pAnchor, const FONT_DEF* pFont, BYTE ucCharacter);
U32 G_FONTS_u32GetWidth(const FONT_DEF* pFont, BYTE ucCharacter);
// u32Height times 30/19 in a Unicode language, else 60/44; every getter gives 0 for a null font.
U32 G_FONTS_u32GetHeight(const FONT_DEF* pFont);
U32 G_FONTS_u32GetAscenderHeight(const FONT_DEF* pFont);
U32 G_FONTS_u32GetCoreHeight(const FONT_DEF* pFont);
U32 G_FONTS_u32GetDescenderHeight(const FONT_DEF* pFont);
U32 G_FONTS_u32GetMaxWidth(const FONT_DEF* pFont);
U32 G_FONTS_u32GetInterCharSpacing(const FONT_DEF* pFont);
