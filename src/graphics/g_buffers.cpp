/*
 * Creates and frees BITMAP headers and their pixel buffers from the H_MEMORY pool. Each header
 * gets an inclusive clip rectangle, and a full-screen copy of it, covering the whole bitmap. Pixel
 * buffers made here sit word-aligned inside a slightly larger block, with the offset back to the
 * block start in the word just below, so the freeing side must receive only pointers that
 * buffers_pu32AllocPixels returned.
 */
#include "graphics/g_buffers.h"

#include "kernel/h_memory.h"

#include <cstdint>
#include <cstring>

// Pixel blocks carry 7 spare bytes: pBuffer is rounded down to a word inside the block
// and the word just below it keeps the block address for the free operations.
static U32* buffers_pu32AllocPixels(U32 u32Bytes)
{
    U8* block = static_cast<U8*>(H_MEMORY_pvMalloc(u32Bytes + 7));
    // Adding 7 and clearing the low two bits lands 4 to 7 bytes past the block start, leaving room
    // for the offset word and still u32Bytes after it: a block at 1000 gives 1004 (offset 4), one
    // at 1001 gives 1008 (offset 7).
    uintptr_t addr = (reinterpret_cast<uintptr_t>(block) + 7) & ~(uintptr_t)3;
    // On a 64-bit host a block address does not fit a word; keep the offset instead.
    U32* p = reinterpret_cast<U32*>(addr);
    p[-1] = (U32)(addr - reinterpret_cast<uintptr_t>(block));
    return p;
}

static void buffers_vFreePixels(U32* pBuffer)
{
    if (pBuffer == nullptr)
        return;
    // Steps back by the stored offset to the address H_MEMORY_pvMalloc returned.
    U8* block = reinterpret_cast<U8*>(pBuffer) - pBuffer[-1];
    H_MEMORY_vFree(block);
}

static void buffers_vSetGeometry(BITMAP* b, S32 w, S32 h, U32 stride, U32 rows)
{
    b->pixels_wide = w;
    b->pixels_high = h;
    // Clip runs from 0 to w - 1 across and 0 to h - 1 up; a zero size leaves the far edge below
    // the near one.
    b->s32ClipLeft = 0;
    b->s32ClipTop = h - 1;
    b->s32ClipRight = w - 1;
    b->s32ClipBottom = 0;
    b->pixels_wide_full_screen = w;
    b->pixels_high_full_screen = h;
    b->s32ClipLeft_full_screen = 0;
    b->s32ClipTop_full_screen = h - 1;
    b->s32ClipRight_full_screen = w - 1;
    b->s32ClipBottom_full_screen = 0;
    b->__u32PixelWidthOfBuffer = stride;
    b->__u32PixelHeightOfBuffer = rows;
}

BITMAP* G_BUFFERS_pCreateFullScreenBitmapHeader(void)
{
    BITMAP* b = static_cast<BITMAP*>(H_MEMORY_pvMalloc(sizeof(BITMAP)));
    // No pixels yet; G_BUFFERS_pCreateFullScreenBitmap attaches them.
    b->pBuffer = nullptr;
    buffers_vSetGeometry(b, SCREEN_WIDTH, SCREEN_HEIGHT, SCREEN_WIDTH, SCREEN_HEIGHT);
    return b;
}

void G_BUFFERS_vFreeFullScreenBitmapHeader(BITMAP* pBitmap)
{
    H_MEMORY_vFree(pBitmap);
}

BITMAP* G_BUFFERS_pCreateFullScreenBitmap(void)
{
    BITMAP* b = G_BUFFERS_pCreateFullScreenBitmapHeader();
    b->pBuffer = buffers_pu32AllocPixels(sizeof(SCREEN_BUFFER));
    return b;
}

void G_BUFFERS_vFreeFullScreenBitmap(BITMAP* pBitmap)
{
    buffers_vFreePixels(pBitmap->pBuffer);
    H_MEMORY_vFree(pBitmap);
}

BITMAP* G_BUFFERS_pCreateBitmap(U32 u32Width, U32 u32Height, BITMAP* pBitmap, void* pu32Buffer)
{
    if (pBitmap == nullptr)
        pBitmap = static_cast<BITMAP*>(H_MEMORY_pvMalloc(sizeof(BITMAP)));
    // Buffer dimensions round up to even and the block holds two bytes per buffer pixel: 5 x 3
    // gives stride 6, rows 4 and 48 bytes.
    U32 stride = (u32Width + 1) & ~1u;
    U32 rows = (u32Height + 1) & ~1u;
    buffers_vSetGeometry(pBitmap, (S32)u32Width, (S32)u32Height, stride, rows);
    if (pu32Buffer != nullptr)
        pBitmap->pBuffer = static_cast<U32*>(pu32Buffer);
    else
        pBitmap->pBuffer = buffers_pu32AllocPixels(stride * rows * 2);
    return pBitmap;
}

void G_BUFFERS_vFreeBitmap(BITMAP* pBitmap)
{
    // Frees the pixel buffer through its stored offset, then the header.
    G_BUFFERS_vFreeFullScreenBitmap(pBitmap);
}
