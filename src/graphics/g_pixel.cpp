/*
 * Sets and reads single pixels of a BITMAP. The logical puts drop any point outside the clip
 * rectangle; the direct put and the read do no test at all.
 */
#include "graphics/g_pixel.h"

void G_PIXEL_vPut(BITMAP* pDest, PIXEL nX, PIXEL nY, COLOR color)
{
    if (G_PIXEL_bInClip(pDest, nX, nY))
        *G_BITMAP_pcolLogical(pDest, nX, nY) = color;
}

void G_PIXEL_vPutDirect(BITMAP* pDest, PIXEL nX, PIXEL nY, COLOR color)
{
    *G_BITMAP_pcolPhysical(pDest, nX, nY) = color;
}

COLOR G_PIXEL_colorGetPhysicalPixel(BITMAP* pSrc, PIXEL nX, PIXEL nY)
{
    return *G_BITMAP_pcolPhysical(pSrc, nX, nY);
}

void G_PIXEL_vPutAlpha(BITMAP* pDest, PIXEL nX, PIXEL nY, COLOR color, U8 u8Alpha)
{
    if (!G_PIXEL_bInClip(pDest, nX, nY))
        return;
    COLOR* p = G_BITMAP_pcolLogical(pDest, nX, nY);
    *p = G_PIXEL_colorBlend(color, *p, u8Alpha);
}
