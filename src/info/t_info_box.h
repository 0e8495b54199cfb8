// One data box: its background bar in one of sixteen styles, the value of a
// data item in large digits (tenths optionally smaller), its unit and title;
// and the small text routines and measuring the box drawers share.
// Coordinates are pixels, y up, a point is a lower-left corner; a negative x
// counts from the right edge of the bitmap and a negative y from its top.
#pragma once
#include "core/h_databox.h"
#include "core/h_infobox.h"
#include "core/u_language.h"
#include "graphics/g_bitmap.h"
#include "graphics/g_truetype.h"

// The box faces: 14, 17, 21, 32, 44, 62 or 100 px, bold 8-bit or the Unicode
// face by the current text mode; other sizes give the 44 px face.
const FONT_DEF* T_INFO_pFont(U32 u32Size);
// An entry of the live colour table.
COLOR T_INFO_colColor(U32 u32Index);

void T_INFO_vDrawInfoBar(BITMAP* pBitmap, S32 nBoxWidth, S32 nHeight, S32 nXPosition, S32 nYPosition,
                         INFO_BOX_STYLE eStyle);
// Draws the box of item fcid and returns its width; 0, drawing nothing, when
// the item does not exist ("INVL" always draws its bar and dashes).
S32 T_INFO_nDrawDigitsInfoBox(BITMAP* pBitmap, S32 nMinWidth, S32 nHeight, S32 nXPosition, S32 nYPosition,
                              FOURCHARID fcid, const FONT_DEF* pValueFont, const FONT_DEF* pUnitsFont,
                              const FONT_DEF* pTenthsFont, DIGITS_FORMAT eForceFormat, INFO_BOX_STYLE eStyle,
                              INFO_JUSTIFICATION eJustify, U32 nLang);
S32 T_INFO_nDrawInfoBox(BITMAP* pBitmap, S32 nMinWidth, S32 nHeight, S32 nXPosition, S32 nYPosition, FOURCHARID fcid,
                        const FONT_DEF* pValueFont, const FONT_DEF* pUnitsFont, INFO_BOX_STYLE eStyle,
                        INFO_JUSTIFICATION eJustify, U32 nLang);
// The title of item fcid's box at *pPoint (written back when the 14 px face
// moves it); keys without a title draw nothing.
void T_INFO_vDrawInfoBoxTitle(BITMAP* pBitmap, POINT* pPoint, FOURCHARID fcid, const FONT_DEF* pFont, U32 nLang);
// The width the box would need; 0 when the item does not exist.
S32 T_INFO_nMeasureDigitsInfoBox(S32 nMinWidth, FOURCHARID fcid, const FONT_DEF* pValueFont,
                                 const FONT_DEF* pUnitsFont, const FONT_DEF* pTenthsFont, DIGITS_FORMAT eForceFormat,
                                 INFO_BOX_STYLE eStyle, U32 nLang);
S32 T_INFO_nMeasureInfoBox(S32 nMinWidth, FOURCHARID fcid, const FONT_DEF* pValueFont, const FONT_DEF* pUnitsFont,
                           INFO_BOX_STYLE eStyle, U32 nLang);
// The language's text in white at (x, y), at (x, y + 5), or in colour 131
// ending at x (starting no further left than 0).
void T_INFO_vDrawText(BITMAP* pBitmap, S32 x, S32 y, const ARRAY_OF_STRING_PTRS* pText, const FONT_DEF* pFont,
                      U32 nLang);
void T_INFO_vDrawInfoTitleText(BITMAP* pBitmap, S32 x, S32 y, const ARRAY_OF_STRING_PTRS* pText,
                               const FONT_DEF* pFont, U32 nLang);
void T_INFO_vDrawTextRight(BITMAP* pBitmap, S32 x, S32 y, const ARRAY_OF_STRING_PTRS* pText, const FONT_DEF* pFont,
                           U32 nLang);

// The alpha of the semi-transparent styles: the low byte of a layer's user word.
U8 T_INFO_u8ConvertAlphaVector(U32 u32Rgb);
void T_INFO_vSetAlpha(U32 u32Rgb);
U8 T_INFO_u8Alpha(void);
