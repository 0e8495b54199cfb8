// Whole-buffer fills and block copies between bitmaps; callers pass blocks that fit.
#pragma once
#include "graphics/g_bitmap.h"

// Writes the whole buffer, ignoring the clip rectangle.
void G_BMP_vSet(BITMAP* pDest, COLOR color);
void G_BMP_vCopyRegion(BITMAP* pbitmapSource, BITMAP* pbitmapDestination, PIXEL pixSource, PIXEL pixDestination,
                       U32 u32Length);
// Clips the rectangle to both buffers before copying.
void G_BMP_vPlaceLogicalOnLogical(BITMAP* pDestBitmap, POINT* pLogicalDest, BITMAP* pSrcBitmap, POINT* pLogicalSrc,
                                  U32 u32Width, U32 u32Height);
void G_BMP_vCopyPhysicalToLogical(BITMAP* pDestBitmap, POINT* pLogicalDest, BITMAP* pSrcBitmap, POINT* pSrc,
                                  U32 u32Width, U32 u32Height, COLOR colorTransparency);

// Passing this as colorTransparency copies every pixel, including pixels of this colour.
constexpr COLOR G_BMP_NO_TRANSPARENCY = 0xFFFE;
