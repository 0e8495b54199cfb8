// Rectangles: outline, filled, rounded and translucent; anchors are lower-left corners.
#pragma once
#include "graphics/g_bitmap.h"

void G_BOX_vDraw(BITMAP* pDest, COLOR color, POINT* pAnchor, U32 u32Width, U32 u32Height);
void G_BOX_vDrawFilled(BITMAP* pDest, COLOR color, POINT* pAnchor, U32 u32Width, U32 u32Height);
void G_BOX_vDrawRounded(BITMAP* pDest, COLOR color, POINT* pAnchor, U32 u32Width, U32 u32Height, U32 u32Radius);
void G_BOX_vDrawRoundedFilled(BITMAP* pDest, COLOR color, POINT* pAnchor, U32 u32Width, U32 u32Height, U32 u32Radius);
void G_BOX_vDrawAlpha(BITMAP* pDest, COLOR color, POINT* pAnchor, U32 u32Width, U32 u32Height, U8 u8Alpha);
void G_BOX_vDrawFilledAlpha(BITMAP* pDest, COLOR color, POINT* pAnchor, U32 u32Width, U32 u32Height, U8 u8Alpha);
void G_BOX_vDrawRoundedAlpha(BITMAP* pDest, COLOR color, POINT* pAnchor, U32 u32Width, U32 u32Height, U32 u32Radius,
                             U8 u8Alpha);
void G_BOX_vDrawRoundedFilledAlpha(BITMAP* pDest, COLOR color, POINT* pAnchor, U32 u32Width, U32 u32Height,
                                   U32 u32Radius, U8 u8Alpha);

// Keeps a 64-bit coordinate inside a range where PIXEL arithmetic cannot overflow.
inline PIXEL G_BOX_pixClamp(S64 v)
{
    constexpr S64 LIMIT = (S64)1 << 30;
    return (PIXEL)(v < -LIMIT ? -LIMIT : v > LIMIT ? LIMIT : v);
}

// Doubled-grid trace of one octant of a circle of radius r, as the outlines
// of arcs and rounded corners draw it: f(X, Y) at every step.
template <class F> void G_BOX_vTraceOutline(S64 r, F f)
{
    S64 u = 0, v = 2 * r, e = -2 * r;
    while (v >= u) {
        f(u / 2, v / 2);
        S64 e1 = e + 2 * u + 1;
        if (e1 > 0) {
            e = e1 - (2 * v - 1);
            v--;
        } else {
            e = e1;
        }
        u++;
    }
}
