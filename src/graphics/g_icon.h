// Compiled-in icons: 4-bit palette pictures (plain or nibble run-length coded) and 32-bit images.
#pragma once
#include "graphics/g_bitmap.h"

typedef enum tag_ICON_COMPRESSION {
    ICON_PADDED_BITMAPS = 0,
    ICON_UNPADDED_BUFFERS = 1,
    ICON_TRANSPARENT_COLOR = 2,
    ICON_RLE_BUFFERS = 3,
    ICON_RLE_TRANSPARENT_COLOR = 4,
    ICON_PNG_IMAGE32 = 5,
} ICON_COMPRESSION;

typedef struct tag_ICON {
    const void* pBitmap;
    const void* pMask;
    S32 nWidth;
    S32 nHeight;
    ICON_COMPRESSION eCompression;
    // Byte sizes of the data behind pBitmap and pMask; 0 means complete, trusted data.
    // Drawing never reads past a given size.
    U32 u32DataBytes;
    U32 u32MaskBytes;
} ICON;

typedef enum tag_G_ICON_ROTATION : int {
    G_ICON_ROTATE_0 = 0,
    G_ICON_ROTATE_90 = 1,
    G_ICON_ROTATE_180 = 2,
    G_ICON_ROTATE_270 = 3,
} G_ICON_ROTATION;

// Places icon pixel (nX, nY), counted from its lower-left pixel with y up, relative to the anchor.
typedef void G_ICON_PUT_PIXEL_FUNCTION(BITMAP* pDest, const POINT* pptAnchor, S32 nX, S32 nY, COLOR color,
                                       void* vpOther);

void G_ICON_vPut(BITMAP* pDest, const ICON* pIcon, const POINT* pptLowerLeft);
void G_ICON_vPutRotated(BITMAP* pDest, const ICON* pIcon, const POINT* pptAnchor, G_ICON_ROTATION eRotation);
void G_ICON_vPutRotatedAngle(BITMAP* pDest, const ICON* pIcon, const POINT* pptAnchor, const POINT* pptRotateCenter,
                             double dRotateAngle);
U32 G_ICON_u32GetWidth(const ICON* pIcon);
U32 G_ICON_u32GetHeight(const ICON* pIcon);
void G_ICON_vSetIconPalette(const COLOR* pcolorTable);
void G_ICON_vDecompressAndPutIndirect(BITMAP* pDest, const ICON* pIcon, const POINT* pptAnchor,
                                      G_ICON_PUT_PIXEL_FUNCTION* pPutPixel, void* vpOther);

G_ICON_PUT_PIXEL_FUNCTION G_ICON_vRot0PutPixel;
G_ICON_PUT_PIXEL_FUNCTION G_ICON_vRot90PutPixel;
G_ICON_PUT_PIXEL_FUNCTION G_ICON_vRot180PutPixel;
G_ICON_PUT_PIXEL_FUNCTION G_ICON_vRot270PutPixel;
