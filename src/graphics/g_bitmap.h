// Drawing target, logical coordinates and the colour types every primitive shares.
#pragma once
#include "geo/u_geometry.h"
#include "kernel/l_types.h"

typedef U16 COLOR;   // RGB565: red 15..11, green 10..5, blue 4..0
typedef U16 PATTERN; // line pattern, bit 15 first

// Logical (x, y) lives at pBuffer index x + stride * (pixels_high_full_screen - y - 1).
// All four clip edges are inclusive. A pane is a copied header with narrowed s32Clip* fields.
typedef struct tag_BITMAP {
    U32* pBuffer;
    S32 pixels_wide;
    S32 pixels_high;
    PIXEL s32ClipLeft;
    PIXEL s32ClipTop;
    PIXEL s32ClipRight;
    PIXEL s32ClipBottom;
    S32 pixels_wide_full_screen;
    S32 pixels_high_full_screen;
    PIXEL s32ClipLeft_full_screen;
    PIXEL s32ClipTop_full_screen;
    PIXEL s32ClipRight_full_screen;
    PIXEL s32ClipBottom_full_screen;
    U32 __u32PixelWidthOfBuffer;  // stride in pixels
    U32 __u32PixelHeightOfBuffer; // rows in the buffer
} BITMAP;

constexpr S32 SCREEN_WIDTH = 800;
constexpr S32 SCREEN_HEIGHT = 480;
typedef U32 SCREEN_BUFFER[SCREEN_WIDTH * SCREEN_HEIGHT / 2];

// Pixel pointer of logical (x, y); no clipping.
inline COLOR* G_BITMAP_pcolLogical(const BITMAP* pBitmap, PIXEL nX, PIXEL nY)
{
    return reinterpret_cast<COLOR*>(pBitmap->pBuffer) +
           (S64)nX + (S64)pBitmap->__u32PixelWidthOfBuffer * (S64)(pBitmap->pixels_high_full_screen - nY - 1);
}

// Pixel pointer of physical (column, row from the top); no clipping.
inline COLOR* G_BITMAP_pcolPhysical(const BITMAP* pBitmap, PIXEL nX, PIXEL nRow)
{
    return reinterpret_cast<COLOR*>(pBitmap->pBuffer) + (S64)nX + (S64)pBitmap->__u32PixelWidthOfBuffer * (S64)nRow;
}

#include "graphics/g_color.h"
#include "graphics/g_buffers.h"
#include "graphics/g_pixel.h"
