/*
 * Draws 16-bit IMAGE pictures, whose entries run in rows from the bottom and may use an escape
 * that repeats the row's last colour. image_vWalk decodes those runs, either for the whole picture
 * or, in G_IMAGE_PART_vPutNew, for a lower-left window sized by clamped fractions.
 * G_IMAGE_PART_vPut instead copies entries one per pixel. A nonzero u32DataBytes limits how many
 * entries are read.
 */
#include "graphics/g_image.h"

#include "graphics/g_pixel.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr COLOR IMAGE_ESCAPE = 0xFFFF;

U64 image_nEntries(U32 u32Bytes)
{
    // Two bytes per entry; 0 means no limit.
    return u32Bytes == 0 ? UINT64_MAX : u32Bytes / 2;
}

void image_vPut(BITMAP* d, S64 x, S64 y, COLOR c)
{
    if (x >= INT32_MIN && x <= INT32_MAX && y >= INT32_MIN && y <= INT32_MAX)
        G_PIXEL_vPut(d, (PIXEL)x, (PIXEL)y, c);
}

// Rows of w positions from the bottom; the escape repeats the row's previous colour.
void image_vWalk(BITMAP* d, const IMAGE* im, const POINT* ll, S64 w, S64 h)
{
    if (im == nullptr || im->data == nullptr || w <= 0 || h <= 0)
        return;
    U64 n = image_nEntries(im->u32DataBytes), idx = 0;
    for (S64 row = 0; row < h; row++) {
        // The repeat colour starts at 0 on every row, so an escape that opens a row repeats colour
        // 0.
        COLOR prev = 0;
        S64 x = 0;
        while (x < w) {
            if (idx >= n)
                return;
            COLOR e = im->data[idx++];
            if (e != IMAGE_ESCAPE) {
                prev = e;
                image_vPut(d, (S64)ll->x + x, (S64)ll->y + row, e);
                x++;
                continue;
            }
            if (idx >= n)
                return;
            S64 count = im->data[idx++];
            // A run stops at the row's end and its remaining count is dropped. For example, A,
            // 0xFFFF, 5 in a 4-wide row draws A four times, and the next entry begins the next
            // row.
            for (S64 k = 0; k < count && x < w; k++, x++)
                image_vPut(d, (S64)ll->x + x, (S64)ll->y + row, prev);
        }
    }
}

float image_fClamp(float f)
{
    // NaN becomes 0; every other value is held to the range 0 to 1.
    return std::isnan(f) ? 0.0f : std::clamp(f, 0.0f, 1.0f);
}

} // namespace

void G_IMAGE_vPut(BITMAP* pDest, const IMAGE* pImage, const POINT* pptLowerLeft)
{
    if (pImage != nullptr)
        image_vWalk(pDest, pImage, pptLowerLeft, pImage->s32Width, pImage->s32Height);
}

void G_IMAGE_PART_vPut(BITMAP* pDest, const IMAGE* pImage, const POINT* pptLowerLeft, float fwidthPercent,
                       float fHightPercent)
{
    if (pImage == nullptr || pImage->data == nullptr)
        return;
    // Fractions above 1 would read past the picture, so they are clamped here too.
    S64 w = (S64)(image_fClamp(fwidthPercent) * pImage->s32Width);
    S64 h = (S64)(image_fClamp(fHightPercent) * pImage->s32Height);
    U64 n = image_nEntries(pImage->u32DataBytes), idx = 0;
    for (S64 row = 0; row < h; row++)
        for (S64 x = 0; x < w; x++, idx++) {
            if (idx >= n)
                return;
            // Entries are taken one per drawn pixel, with no escape decoding.
            image_vPut(pDest, (S64)pptLowerLeft->x + x, (S64)pptLowerLeft->y + row, pImage->data[idx]);
        }
}

void G_IMAGE_PART_vPutNew(BITMAP* pDest, const IMAGE* pImage, const POINT* pptLowerLeft, float fwidthPercent,
                          float fHightPercent)
{
    if (pImage == nullptr)
        return;
    // The fractions are clamped and then truncated: 0.5 of a 40-wide picture gives a window 20
    // wide.
    image_vWalk(pDest, pImage, pptLowerLeft, (S64)(image_fClamp(fwidthPercent) * pImage->s32Width),
                (S64)(image_fClamp(fHightPercent) * pImage->s32Height));
}
