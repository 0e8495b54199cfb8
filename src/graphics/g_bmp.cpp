/*
 * Fills and block copies on 16-bit pixel buffers. The whole-buffer fill uses aligned 64-bit
 * stores. The column-span copy runs down every source row. The logical-rectangle copy is first
 * trimmed to lie inside both buffers. The per-pixel copy skips a transparent colour and keeps the
 * image upright between physical and logical rows.
 */
#include "graphics/g_bmp.h"

#include "graphics/g_pixel.h"

#include <algorithm>
#include <cstring>

void G_BMP_vSet(BITMAP* pDest, COLOR color)
{
    // Two pixels fit in each 32-bit word; for example, 0xF800 becomes 0xF800F800.
    U32 pair = (U32)color | ((U32)color << 16);
    U32* w = pDest->pBuffer;
    size_t words = (size_t)(pDest->__u32PixelWidthOfBuffer / 2) * pDest->__u32PixelHeightOfBuffer;
    if (words == 0)
        return;
    // A single 32-bit store first, when needed, moves q onto an 8-byte boundary for the 64-bit
    // fill.
    if ((reinterpret_cast<uintptr_t>(w) & 7) != 0) {
        *w++ = pair;
        words--;
    }
    U64 quad = (U64)pair | ((U64)pair << 32);
    U64* q = reinterpret_cast<U64*>(w);
    // Example: with 5 words, two 64-bit stores cover words 0..3 and the odd word 4 is written
    // separately.
    G_PIXEL_vFillWords(q, (S64)(words / 2), quad);
    if (words & 1)
        w[words - 1] = pair;
}

void G_BMP_vCopyRegion(BITMAP* pbitmapSource, BITMAP* pbitmapDestination, PIXEL pixSource, PIXEL pixDestination,
                       U32 u32Length)
{
    // pixSource and pixDestination are pixel offsets into the buffers; u32Length pixels are copied
    // on each of the source's full-screen rows, and each side advances by its own stride.
    if (u32Length == 0 || pbitmapSource->pixels_high_full_screen <= 0)
        return;
    COLOR* src = reinterpret_cast<COLOR*>(pbitmapSource->pBuffer) + pixSource;
    COLOR* dst = reinterpret_cast<COLOR*>(pbitmapDestination->pBuffer) + pixDestination;
    size_t bytes = (size_t)u32Length * 2;
    for (S32 k = 0; k < pbitmapSource->pixels_high_full_screen; k++) {
        std::memcpy(dst, src, bytes);
        src += pbitmapSource->__u32PixelWidthOfBuffer;
        dst += pbitmapDestination->__u32PixelWidthOfBuffer;
    }
}

void G_BMP_vPlaceLogicalOnLogical(BITMAP* pDestBitmap, POINT* pLogicalDest, BITMAP* pSrcBitmap, POINT* pLogicalSrc,
                                  U32 u32Width, U32 u32Height)
{
    if (u32Height == 0 || u32Width == 0)
        return;
    // Keep the copy inside both buffers: a pane's rectangle may reach past
    // the page it sits on, and the cut is shifted on both sides alike.
    S64 dx = pLogicalDest->x, dy = pLogicalDest->y, sx = pLogicalSrc->x, sy = pLogicalSrc->y;
    S64 w = u32Width, h = u32Height;
    // The usable width is pixels_wide_full_screen when it is positive and below the stride;
    // otherwise it is the stride.
    const auto cols = [](const BITMAP* b) {
        const S64 stride = b->__u32PixelWidthOfBuffer;
        return b->pixels_wide_full_screen > 0 && b->pixels_wide_full_screen < stride ? (S64)b->pixels_wide_full_screen
                                                                                      : stride;
    };
    // Logical rows y with 0 <= H - 1 - y < rows of the buffer.
    const auto lowY = [](const BITMAP* b) {
        const S64 rows = b->__u32PixelHeightOfBuffer > 0 ? (S64)b->__u32PixelHeightOfBuffer : b->pixels_high_full_screen;
        const S64 low = (S64)b->pixels_high_full_screen - rows;
        return low > 0 ? low : 0;
    };
    const auto shift = [&](S64 by, S64& a, S64& b, S64& len) {
        a += by;
        b += by;
        len -= by;
    };
    // Trimming moves both rectangles together, so the same pixels stay paired; for example, dx =
    // -4, sx = 10, w = 20 becomes 0, 14, 16.
    if (dx < 0)
        shift(-dx, dx, sx, w);
    if (sx < 0)
        shift(-sx, dx, sx, w);
    w = std::min(w, std::min(cols(pDestBitmap) - dx, cols(pSrcBitmap) - sx));
    if (dy < lowY(pDestBitmap))
        shift(lowY(pDestBitmap) - dy, dy, sy, h);
    if (sy < lowY(pSrcBitmap))
        shift(lowY(pSrcBitmap) - sy, dy, sy, h);
    h = std::min(h, std::min((S64)pDestBitmap->pixels_high_full_screen - dy, (S64)pSrcBitmap->pixels_high_full_screen - sy));
    if (w <= 0 || h <= 0)
        return;
    // Logical y grows upward, so the rectangle's top logical row dy + h - 1 is the first physical
    // row copied; for example, with height 480, dy = 10 and h = 5, the copy starts at physical row
    // 465.
    const S64 dstRow = (S64)pDestBitmap->pixels_high_full_screen - dy - 1 - (h - 1);
    const S64 srcRow = (S64)pSrcBitmap->pixels_high_full_screen - sy - 1 - (h - 1);
    COLOR* dst = G_BITMAP_pcolPhysical(pDestBitmap, (PIXEL)dx, (PIXEL)dstRow);
    COLOR* src = G_BITMAP_pcolPhysical(pSrcBitmap, (PIXEL)sx, (PIXEL)srcRow);
    for (S64 k = 0; k < h; k++) {
        std::memcpy(dst, src, (size_t)w * 2);
        dst += pDestBitmap->__u32PixelWidthOfBuffer;
        src += pSrcBitmap->__u32PixelWidthOfBuffer;
    }
}

void G_BMP_vCopyPhysicalToLogical(BITMAP* pDestBitmap, POINT* pLogicalDest, BITMAP* pSrcBitmap, POINT* pSrc,
                                  U32 u32Width, U32 u32Height, COLOR colorTransparency)
{
    for (U32 j = 0; j < u32Height; j++) {
        for (U32 i = 0; i < u32Width; i++) {
            // Source rows are read bottom-up while the logical destination y rises, so the block
            // keeps its orientation.
            COLOR c = G_PIXEL_colorGetPhysicalPixel(pSrcBitmap, (PIXEL)(pSrc->x + i), (PIXEL)(pSrc->y + u32Height - j - 1));
            if (colorTransparency != G_BMP_NO_TRANSPARENCY && c == colorTransparency)
                continue;
            G_PIXEL_vPut(pDestBitmap, (PIXEL)(pLogicalDest->x + i), (PIXEL)(pLogicalDest->y + j), c);
        }
    }
}
