// One-pixel, thick, patterned and translucent lines in logical coordinates.
#pragma once
#include "graphics/g_bitmap.h"

void G_LINE_vDraw(BITMAP* pDest, COLOR color, POINT* pStart, POINT* pEnd);
void G_LINE_vDrawThick(BITMAP* pDest, COLOR color, POINT* pStart, POINT* pEnd, U8 thickness);
void G_LINE_vDrawPatterned(BITMAP* pDest, COLOR color, POINT* pStart, POINT* pEnd, PATTERN pattern);
void G_LINE_vDrawAlpha(BITMAP* pDest, COLOR color, POINT* pStart, POINT* pEnd, U8 u8Alpha);
void line_Draw(BITMAP* pDest, COLOR color, POINT* pStart, POINT* pEnd);

// Horizontal span x0..x1 (any order) on logical row y, clipped; the workhorse of filled shapes.
void G_LINE_vSpan(BITMAP* pDest, COLOR color, PIXEL x0, PIXEL x1, PIXEL y);
