// Bitmap headers and pixel blocks from the memory pools.
#pragma once
#include "graphics/g_bitmap.h"

BITMAP* G_BUFFERS_pCreateFullScreenBitmap(void);
void G_BUFFERS_vFreeFullScreenBitmap(BITMAP* pBitmap);
BITMAP* G_BUFFERS_pCreateFullScreenBitmapHeader(void);
void G_BUFFERS_vFreeFullScreenBitmapHeader(BITMAP* pBitmap);
BITMAP* G_BUFFERS_pCreateBitmap(U32 u32Width, U32 u32Height, BITMAP* pBitmap, void* pu32Buffer);
void G_BUFFERS_vFreeBitmap(BITMAP* pBitmap);
