// Single-pixel drawing: clipped logical, direct physical, read-back and blended.
#pragma once
#include "graphics/g_bitmap.h"

void G_PIXEL_vPut(BITMAP* pDest, PIXEL nX, PIXEL nY, COLOR color);
void G_PIXEL_vPutDirect(BITMAP* pDest, PIXEL nX, PIXEL nY, COLOR color);
COLOR G_PIXEL_colorGetPhysicalPixel(BITMAP* pSrc, PIXEL nX, PIXEL nY);
void G_PIXEL_vPutAlpha(BITMAP* pDest, PIXEL nX, PIXEL nY, COLOR color, U8 u8Alpha);

// Blend of the alpha rule: a is the weight kept of the existing pixel, 0 is opaque.
inline COLOR G_PIXEL_colorBlend(COLOR source, COLOR existing, U32 a)
{
    if (a == 0)
        return source;
    U32 sr = source >> 11, sg = (source >> 5) & 0x3F, sb = source & 0x1F;
    U32 dr = existing >> 11, dg = (existing >> 5) & 0x3F, db = existing & 0x1F;
    U32 r = (sr * (256 - a) + dr * a) >> 8;
    U32 g = (sg * (256 - a) + dg * a) >> 8;
    U32 b = (sb * (256 - a) + db * a) >> 8;
    return (COLOR)((r << 11) | (g << 5) | b);
}

// Inclusive clip test against the bitmap's current clip rectangle.
inline bool G_PIXEL_bInClip(const BITMAP* p, PIXEL nX, PIXEL nY)
{
    return nX >= p->s32ClipLeft && nX <= p->s32ClipRight && nY >= p->s32ClipBottom && nY <= p->s32ClipTop;
}

// Stores `value` in n words from w, eight a step: the inner loop of every
// solid fill, as wide a word as the run's alignment allows.
template <class Word> inline void G_PIXEL_vFillWords(Word* w, S64 n, Word value)
{
    S64 i = 0;
    for (; i + 8 <= n; i += 8) {
        w[i] = value; w[i + 1] = value; w[i + 2] = value; w[i + 3] = value;
        w[i + 4] = value; w[i + 5] = value; w[i + 6] = value; w[i + 7] = value;
    }
    for (; i < n; i++)
        w[i] = value;
}
