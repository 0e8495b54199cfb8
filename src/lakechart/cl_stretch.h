// The scaled copy of a tile or picture into a bitmap, mapping its colours
// into the bitmap's palette. Shrinking keeps darker detail such as contour
// lines where several source rows meet in one destination row.
#pragma once
#include <stdint.h>

#include "lakechart/cl_bitmap.h"
#include "lakechart/cl_types.h"

// Copies the source rectangle (sx, sy, sw, sh) of an 8-bit image (rows
// bottom-up, srcWidth bytes each, colours the first count quads) into the
// destination rectangle (dx, dy, dw, dh) of work. Rectangles count y
// downwards. Rectangles that miss their image copy nothing. 0.
int StretchCVLBits(BitmapRec* work, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                   const unsigned char* pixels, int srcHeight, int srcWidth, int count, const CL_RGBQUAD* quads);
// The same; with transparent set, source pixels of the key colour
// (red | green << 8 | blue << 16) are skipped.
int TransparentStretchCVLBits(BitmapRec* bitmap, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                              const unsigned char* pixels, int srcHeight, int srcWidth, int count,
                              const CL_RGBQUAD* quads, int transparent, uint32_t key);
