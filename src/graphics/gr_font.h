// The raster layer's bitmap fonts: fixed-cell fonts registered under slots 0 to 5 and
// printed from the pen, which sits on the bottom-left corner of the first cell (the
// descender rows are inside the cell, below the baseline).
//
// Choices:
// - A glyph is 1 bit per pixel, rows padded to whole bytes, first stored row at the top,
//   most significant bit on the left; every font covers the 256 codes of ISO 8859-1
//   (codes without a glyph are blank cells).
// - Text is 8-bit; each character advances the pen by the cell width times the x zoom
//   (a pen pushed past the largest coordinate stays there). Font zoom repeats every
//   pixel zx times across and zy times up.
// - A record out of its limits or a slot beyond 0-5 is refused by gr_AddFont as an
//   argument error; a slot holding no font is GR_ERR_SLOT wherever it is used.
// - With transparency on only the glyph's set pixels are drawn; with it off the rest of
//   the cell is painted in the transparency colour (gr_SetTranspAttr).
#pragma once
#include "graphics/gr_context.h"

constexpr SINT GR_FONT_SLOTS = 6;
constexpr SINT GR_MAX_FONT_ZOOM = 8;

typedef struct gr_font_tag {
    SINT nWidth;      // cell width
    SINT nHeight;     // cell height, descender included
    SINT nDescender;  // rows below the baseline
    SINT nBytesPerRow;
    const U8* pGlyphs; // 256 glyphs of nHeight * nBytesPerRow bytes
} GR_FONT;

ERRORCODE gr_AddFont(SINT nSlot, const GR_FONT* pFont);
ERRORCODE gr_SetFontType(GR_CONTEXT* gc, SINT nSlot);
ERRORCODE gr_SetFontZoom(GR_CONTEXT* gc, SINT nZoomX, SINT nZoomY);
// Cell metrics of the context's font, unzoomed.
ERRORCODE gr_GetFontWidth(GR_CONTEXT* gc, SINT* pWidth);
ERRORCODE gr_GetFontHeight(GR_CONTEXT* gc, SINT* pHeight);
ERRORCODE gr_GetFontDescender(GR_CONTEXT* gc, SINT* pDescender);
// Prints a NUL-terminated text in the context's colour and mode; the pen moves past it.
ERRORCODE gr_PrintString(GR_CONTEXT* gc, const U8* pText);

// The six fonts of the unit, each filling a font record (cells 6x9, 6x11, 9x15, 12x17,
// 12x21, 18x29; the last three serve the large-symbol mode).
void fnt_INIT_Rudiraras06x09(GR_FONT* pFont);
void fnt_INIT_Rudiraras06x11(GR_FONT* pFont);
void fnt_INIT_Rudiraras09x15(GR_FONT* pFont);
void fnt_INIT_Rudiraras12x17_OldEy(GR_FONT* pFont);
void fnt_INIT_Rudiraras12x21_OldEy(GR_FONT* pFont);
void fnt_INIT_Rudiraras18x29_OldEy(GR_FONT* pFont);
