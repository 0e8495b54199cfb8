// Texts: drawn and measured through the TrueType module, with the waypoint
// names behind the private codes expanded in the wide-text mode.
#pragma once
#include "graphics/g_truetype.h"

void G_STRING_vPut(BITMAP* pDest, COLOR colorFont, POINT* pAnchor, const FONT_DEF* pFont, const BYTE* pString);
void G_STRING_vPutWithOutline(BITMAP* pDest, COLOR colorFont, POINT* pAnchor, const FONT_DEF* pFont,
                              const BYTE* pString, COLOR colorOutline);
U32 G_STRING_u32GetWidth(const FONT_DEF* pFont, const BYTE* pString);
U32 G_STRING_u32GetHeight(const FONT_DEF* pFont);
