// Bitmap-font text of the lake chart: the card's font list "fonts.txt", one
// glyph file per size, and texts drawn into an 8-bit palettised image,
// horizontally or at any angle, with an optional one-pixel halo.
#pragma once

#include "lakechart/cl_types.h"

#include <stdint.h>

struct BitmapRec;

// One line of "fonts.txt".
struct ClFontEntry {
    int32_t lSize;
    char szName[128];
};

// A glyph of the current size; lCode 0 means no glyph (draws nothing, no width).
struct ClGlyph {
    int32_t lCode;
    int32_t lOffset; // from the start of the glyph pixels
    int32_t lWidth;
    int32_t lHeight;
};

constexpr int CL_GLYPH_SLOTS = 98;    // 0 unused, 1 fallback, 2..97 codes 32..127
constexpr int CL_GLYPH_MAX_SIDE = 256;

// The instance's font state.
struct ClTextImages {
    ClFontEntry* pFonts;
    int32_t nFonts;
    int32_t lCurrentSize;   // 0 when no size is loaded
    unsigned char* pPixels; // glyph pixels of the current size, library heap
    int32_t lPixelBytes;
    ClGlyph aGlyphs[CL_GLYPH_SLOTS];
};

// Clears the images, reads the folder's "fonts.txt" and loads `size`.
ClError TextImagesInit(ClTextImages* ti, const char* folder, int size);
// Loads the glyph file of `size`; the current size reads nothing.
ClError TextChangeFontSize(ClTextImages* ti, const char* folder, int size);
int TextImagesAreValid(const ClTextImages* ti);
void TextImagesDestroy(ClTextImages* ti);

// Draws `text` (LF starts a new line) at pixel (x, y), y counted down from
// the top of the target; centred horizontally on x when `centre` is set;
// angle in whole degrees; colours 0x00BBGGRR, halo 0 for none.
int TextRender(ClTextImages* ti, BitmapRec* target, const char* text, int length, int centre, int x, int y,
               int angle, int size, uint32_t colour, uint32_t halo);

// Draws the lines of `text` top to bottom from (left, top) in stored rows
// (row 0 at the bottom), turned by `angle` degrees about (anchorX, anchorRow).
void DrawText(const ClTextImages* ti, int anchorX, int anchorRow, BitmapRec* target, int left, int top, int angle,
              const char* text, int length, unsigned char index);
