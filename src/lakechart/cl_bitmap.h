// The library's 8-bit palettised bitmap: rows packed, row 0 at the bottom,
// pixels from the library heap; the loader for 8-bit BMP pictures and the
// rotated copy of the work image into the caller's bitmap.
#pragma once
#include "lakechart/cl_types.h"

typedef struct BitmapRec {
    ClPalette clPalette;
    int nWidth;
    int nHeight;
    unsigned char* pBits; // nWidth x nHeight bytes; null: the bitmap is invalid
} BitmapRec;

constexpr int CL_BMP_MAX_SIDE = 4096;

void BmInit(BitmapRec* bitmap);
// A width x height bitmap with a copy of palette (or none); 0 when the
// heap refuses or a side is not positive.
int BmCreate(BitmapRec* bitmap, int width, int height, const ClPalette* palette);
// Frees the pixels; the record stays.
void BmDestroy(BitmapRec* bitmap);
void BmClear(BitmapRec* bitmap, int index);
int BmIsValid(const BitmapRec* bitmap);
// An 8-bit uncompressed BMP below the device root, top-down or bottom-up,
// 1..4096 pixels each way and at most 256 colours; clError_FileIo for any
// other file or a short one, clError_MemAlloc when the heap refuses.
ClError BmLoad(BitmapRec* bitmap, const char* path);
// dest (w x h, row 0 at the bottom) = the bitmap turned by degrees about
// (cx, cy), so that the direction of a heading of that many degrees points
// up. Pixels whose source lies outside the bitmap keep their value.
void BmRotateCopy(const BitmapRec* bitmap, int cx, int cy, int degrees, unsigned char* dest, int w, int h);
