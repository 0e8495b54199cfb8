#include "graphics/g_bmp.h"

#include "graphics/g_pixel.h"

#include <cstring>

void G_BMP_vSet(BITMAP* pDest, COLOR color)
{
    U32 pair = (U32)color | ((U32)color << 16);
    U32* w = pDest->pBuffer;
    size_t words = (size_t)(pDest->__u32PixelWidthOfBuffer / 2) * pDest->__u32PixelHeightOfBuffer;
    if (words == 0)
        return;
    if ((reinterpret_cast<uintptr_t>(w) & 7) != 0) {
        *w++ = pair;
        words--;
    }
    U64 quad = (U64)pair | ((U64)pair << 32);
    U64* q = reinterpret_cast<U64*>(w);
    G_PIXEL_vFillWords(q, (S64)(words / 2), quad);
    if (words & 1)
        w[words - 1] = pair;
}

void G_BMP_vCopyRegion(BITMAP* pbitmapSource, BITMAP* pbitmapDestination, PIXEL pixSource, PIXEL pixDestination,
                       U32 u32Length)
{
    if (u32Length == 0 || pbitmapSource->pixels_high_full_screen <= 0)
        return;
    COLOR* src = reinterpret_cast<COLOR*>(pbitmapSource->pBuffer) + pixSource;
    COLOR* dst = reinterpret_cast<COLOR*>(pbitmapDestination->pBuffer) + pixDestination;
    size_t bytes = (size_t)u32Length * 2;
    for (S32 k = 0; k < pbitmapSource->pixels_high_full_screen; k++) {
        std::memcpy(dst, src, bytes);
        src += pbitmapSource->__u32PixelWidthOfBuffer;
        dst += pbitmapDestination->__u32PixelWidthOfBuffer;
    }
}

void G_BMP_vPlaceLogicalOnLogical(BITMAP* pDestBitmap, POINT* pLogicalDest, BITMAP* pSrcBitmap, POINT* pLogicalSrc,
                                  U32 u32Width, U32 u32Height)
{
    if (u32Height == 0 || u32Width == 0)
        return;
    S64 dstRow = (S64)pDestBitmap->pixels_high_full_screen - pLogicalDest->y - 1 - (S64)(u32Height - 1);
    S64 srcRow = (S64)pSrcBitmap->pixels_high_full_screen - pLogicalSrc->y - 1 - (S64)(u32Height - 1);
    COLOR* dst = G_BITMAP_pcolPhysical(pDestBitmap, pLogicalDest->x, (PIXEL)dstRow);
    COLOR* src = G_BITMAP_pcolPhysical(pSrcBitmap, pLogicalSrc->x, (PIXEL)srcRow);
    for (U32 k = 0; k < u32Height; k++) {
        std::memcpy(dst, src, (size_t)u32Width * 2);
        dst += pDestBitmap->__u32PixelWidthOfBuffer;
        src += pSrcBitmap->__u32PixelWidthOfBuffer;
    }
}

void G_BMP_vCopyPhysicalToLogical(BITMAP* pDestBitmap, POINT* pLogicalDest, BITMAP* pSrcBitmap, POINT* pSrc,
                                  U32 u32Width, U32 u32Height, COLOR colorTransparency)
{
    for (U32 j = 0; j < u32Height; j++) {
        for (U32 i = 0; i < u32Width; i++) {
            COLOR c = G_PIXEL_colorGetPhysicalPixel(pSrcBitmap, (PIXEL)(pSrc->x + i), (PIXEL)(pSrc->y + u32Height - j - 1));
            if (colorTransparency != G_BMP_NO_TRANSPARENCY && c == colorTransparency)
                continue;
            G_PIXEL_vPut(pDestBitmap, (PIXEL)(pLogicalDest->x + i), (PIXEL)(pLogicalDest->y + j), c);
        }
    }
}
