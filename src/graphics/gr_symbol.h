// The raster layer's symbol and pattern store: sets of equally sized 4-bit bitmaps and
// 1-bit patterns registered under slots, and the printing of one symbol at the pen.
//
// Choices:
// - A bitmap is 4 bits per pixel, rows padded to a multiple of 4 bytes, first stored row
//   at the bottom, high nibble on the left. A pixel value is a palette index 0-15; with
//   transparency on, pixels equal to the transparency index are skipped.
// - A pattern is 1 bit per pixel, rows padded to whole bytes, first stored row at the
//   bottom, most significant bit on the left.
// - The sets are the caller's memory and stay registered until replaced; the count lets
//   an index beyond the set be refused.
// - Registration refuses (argument error) a slot beyond the table, sides beyond 1-256, an
//   empty set and items smaller than their padded rows; printing from an empty slot is
//   GR_ERR_SLOT and an index beyond the set GR_ERR_INDEX, with nothing drawn.
// - The symbol's bottom-left corner goes on the pen; zoom repeats pixels along the
//   screen's axes (zx across, zy up, after the turn); direction turns
//   the symbol counter-clockwise by 90 degrees per step about its bottom-left corner's
//   cell, so the turned image still has its bottom-left corner on the pen.
#pragma once
#include "graphics/gr_context.h"

constexpr SINT GR_BITMAP_SLOTS = 128;
constexpr SINT GR_PATTERN_SLOTS = 64;
constexpr SINT GR_MAX_BITMAP_ZOOM = 8;

// A symbol's hot spot: offset from its bottom-left corner, x right, y up.
typedef struct pixelpos_tag {
    SINT px;
    SINT py;
} PIXELPOS;

// A chosen symbol: set (bitmap type) and index, 255 meaning none; zoom across and up.
typedef struct gbitmapinfo_tag {
    U8 type;
    U8 ndx;
    U8 zx;
    U8 zy;
} GBITMAPINFO;

typedef struct gr_set_tag {
    const U8* pData;
    SINT nWidth;
    SINT nHeight;
    SINT nBytesPer; // bytes per bitmap or pattern
    SINT nCount;
} GR_SET;

ERRORCODE gr_InitBitmap(const U8* pSet, SINT nSlot, SINT nWidth, SINT nHeight, SINT nBytesPer, SINT nCount);
ERRORCODE gr_InitPattern(const U8* pSet, SINT nSlot, SINT nWidth, SINT nHeight, SINT nBytesPer, SINT nCount);
ERRORCODE gr_SetBitmapZoom(GR_CONTEXT* gc, SINT nZoomX, SINT nZoomY);
ERRORCODE gr_SetBitmapDirection(GR_CONTEXT* gc, SINT nDirection);
// Symbol nIndex of the set in nSlot, bottom-left at the pen (the pen does not move).
ERRORCODE gr_PrintBitmapWithType(GR_CONTEXT* gc, SINT nSlot, SINT nIndex);

// For the layer's own modules: the registered set, or NULL.
const GR_SET* gr_pGetBitmapSet(SINT nSlot);
const GR_SET* gr_pGetPatternSet(SINT nSlot);
// The patterns of a slot whose width times height is a power of two up to 64 as one word
// each: bit k the pattern's bit at phase k (x = k % width, y = k / width); NULL for
// other sizes or an empty slot.
const U64* gr_pGetPatternWords(SINT nSlot);
// Bit (x, y) of a pattern, x right and y up from its bottom-left corner.
inline bool gr_bPatternBit(const GR_SET* s, SINT nIndex, SINT x, SINT y)
{
    SINT rowBytes = (s->nWidth + 7) / 8;
    const U8* row = s->pData + (S64)nIndex * s->nBytesPer + (S64)y * rowBytes;
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}
