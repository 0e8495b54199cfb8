// Older 16-bit images with run escapes.
#pragma once
#include "graphics/g_bitmap.h"

typedef struct tag_IMAGE {
    const COLOR* data; // rows from the bottom up; 0xFFFF, n repeats the row's previous colour n times
    const void* mask;
    S32 s32Width;
    S32 s32Height;
    U32 eCompression;
    U32 u32DataBytes; // bytes behind data; 0 means complete, trusted data
} IMAGE;

void G_IMAGE_vPut(BITMAP* pDest, const IMAGE* pImage, const POINT* pptLowerLeft);
void G_IMAGE_PART_vPut(BITMAP* pDest, const IMAGE* pImage, const POINT* pptLowerLeft, float fwidthPercent,
                       float fHightPercent);
void G_IMAGE_PART_vPutNew(BITMAP* pDest, const IMAGE* pImage, const POINT* pptLowerLeft, float fwidthPercent,
                          float fHightPercent);
