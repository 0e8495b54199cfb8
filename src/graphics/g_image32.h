// 32-bit RGBA images with run escapes and the older 16-bit images: placed, cut, masked and rotated.
#pragma once
#include "graphics/g_bitmap.h"
#include "graphics/g_icon.h"

typedef struct tag_IMAGE32 {
    const U8* data; // red, green, blue, alpha per entry; rows from the bottom up
    const void* mask;
    S32 s32Width;
    S32 s32Height;
    U32 eCompression;
    U32 u32DataBytes; // bytes behind data; 0 means complete, trusted data
} IMAGE32;

void G_IMAGE32_vPutOld(BITMAP* pDest, const ICON* pImage32, const POINT* pptLowerLeft);

// A 32-bit icon decoded once into the runs it draws: opaque pixels as ready
// colours, the others kept for their blend. For an icon whose pixels never
// change and that is drawn thousands of times a frame (waypoint symbols).
// NULL when the icon is not a 32-bit one or there is no memory.
struct G_IMAGE32_RUNS;
G_IMAGE32_RUNS* G_IMAGE32_pMakeRuns(const ICON* pImage32);
void G_IMAGE32_vFreeRuns(G_IMAGE32_RUNS* pRuns);
// The pixels G_IMAGE32_vPutOld gives the icon; the runs are used only when
// they were made from this icon's data and it lies wholly inside the clip.
void G_IMAGE32_vPutRuns(BITMAP* pDest, const ICON* pImage32, const G_IMAGE32_RUNS* pRuns, const POINT* pptLowerLeft);
void G_IMAGE32_vPut(BITMAP* pDest, const IMAGE32* pImage32, const POINT* pptLowerLeft);
void G_IMAGE32_vPutBitmap(BITMAP* pDest, const IMAGE32* pImage32, const POINT* pptLowerLeft);
void G_IMAGE32_vPut_Half(BITMAP* pDest, const IMAGE32* pImage32, const POINT* pptLowerLeft, U8 u8Top, U8 u8Left);
void G_IMAGE32_PART_vPutNew(BITMAP* pDest, const IMAGE32* pImage32, const POINT* pptLowerLeft, float fwidthPercent,
                            float fHightPercent);
void G_IMAGE32_PART_vPut(BITMAP* pDest, const IMAGE32* pImage32, const POINT* pptLowerLeft, const POINT* pptCenter,
                         U32 u32RotatedAngle);
void G_IMAGE32_vPutCondition(BITMAP* pDest, const IMAGE32* pImage32, const POINT* pptLowerLeft, U32 u32Radius,
                             float fStartAngle, float fEndAngle, POINT* archor, S32 direction);
BOOLEAN G_IMAGE32_Valid(PIXEL nX, PIXEL nY, POINT* archor, S32 direction);
void G_IMAGE32_vPutRotated(BITMAP* pDest, const IMAGE32* pImage32, const POINT* pptAnchor,
                           const POINT* pptRotateCenter, double dRotateAngle);
void G_IMAGE32_vPutRotatedOld(BITMAP* pDest, const ICON* pImage32, const POINT* pptAnchor,
                              const POINT* pptRotateCenter, double dRotateAngle);
