/*
 * Draws ICON records into a BITMAP. 4-bit pictures, in padded, packed or nibble run-length form,
 * are decoded by G_ICON_vDecompressAndPutIndirect. It turns each 4-bit value into a colour through
 * the palette set by G_ICON_vSetIconPalette and hands each pixel, counted from the icon's
 * lower-left, to a put-pixel callback. The four callbacks here place that pixel around an anchor
 * at 0, 90, 180 or 270 degrees. ICON_PNG_IMAGE32 icons go to the g_image32 routines instead, and
 * nothing 4-bit is drawn until a palette has been set.
 */
#include "graphics/g_icon.h"

#include "graphics/g_image32.h"
#include "graphics/g_pixel.h"
#include "graphics/u_rle.h"

#include <cmath>

namespace {

// Only the pointer is kept, so the table must outlive all drawing. Lookups mask to 4 bits, so the
// table needs 16 entries.
const COLOR* s_pcolorLookup = nullptr;

U8 icon_u8PackedNibble(const U8* p, U64 i)
{
    // Two pixels per byte, with the even index in the high nibble: i 5 reads the low nibble of
    // byte 2.
    return (i & 1) ? (p[i / 2] & 0x0F) : (p[i / 2] >> 4);
}

void icon_vPutPixel(BITMAP* d, S64 x, S64 y, COLOR c)
{
    // Positions outside the 32-bit range are dropped rather than wrapped when narrowed to PIXEL.
    if (x >= INT32_MIN && x <= INT32_MAX && y >= INT32_MIN && y <= INT32_MAX)
        G_PIXEL_vPut(d, (PIXEL)x, (PIXEL)y, c);
}

// Nibble (x, r) of a padded 4-bit bitmap, or -1 when it lies outside the buffer.
int icon_nPaddedNibble(const BITMAP* b, S64 x, S64 r)
{
    S64 stride = b->__u32PixelWidthOfBuffer;
    if (b->pBuffer == nullptr || x < 0 || x >= stride || r < 0 || r >= (S64)b->__u32PixelHeightOfBuffer)
        return -1;
    S64 i = x + r * stride;
    // Eight nibbles per pBuffer element, the leftmost in the top bits: x 9 in row 0 reads element
    // 1 shifted right by 24.
    return (int)((b->pBuffer[i / 8] >> ((7 - (x % 8)) * 4)) & 0xF);
}

void icon_vQuarter(BITMAP* pDest, const ICON* pIcon, const POINT* pptAnchor, int q)
{
    G_ICON_PUT_PIXEL_FUNCTION* f = G_ICON_vRot0PutPixel;
    // Any value other than 90, 180 or 270 draws unturned.
    if (q == G_ICON_ROTATE_90)
        f = G_ICON_vRot90PutPixel;
    else if (q == G_ICON_ROTATE_180)
        f = G_ICON_vRot180PutPixel;
    else if (q == G_ICON_ROTATE_270)
        f = G_ICON_vRot270PutPixel;
    G_ICON_vDecompressAndPutIndirect(pDest, pIcon, pptAnchor, f, nullptr);
}

} // namespace

void G_ICON_vRot0PutPixel(BITMAP* pDest, const POINT* a, S32 nX, S32 nY, COLOR color, void*)
{
    icon_vPutPixel(pDest, (S64)a->x + nX, (S64)a->y + nY, color);
}

void G_ICON_vRot90PutPixel(BITMAP* pDest, const POINT* a, S32 nX, S32 nY, COLOR color, void*)
{
    // Quarter turn about the anchor: icon pixel (1, 0) lands one pixel below the anchor, and (0,
    // 1) one pixel to its right.
    icon_vPutPixel(pDest, (S64)a->x + nY, (S64)a->y - nX, color);
}

void G_ICON_vRot180PutPixel(BITMAP* pDest, const POINT* a, S32 nX, S32 nY, COLOR color, void*)
{
    icon_vPutPixel(pDest, (S64)a->x - nX, (S64)a->y - nY, color);
}

void G_ICON_vRot270PutPixel(BITMAP* pDest, const POINT* a, S32 nX, S32 nY, COLOR color, void*)
{
    icon_vPutPixel(pDest, (S64)a->x - nY, (S64)a->y + nX, color);
}

U32 G_ICON_u32GetWidth(const ICON* pIcon)
{
    return pIcon == nullptr ? 0 : (U32)pIcon->nWidth;
}

U32 G_ICON_u32GetHeight(const ICON* pIcon)
{
    return pIcon == nullptr ? 0 : (U32)pIcon->nHeight;
}

void G_ICON_vSetIconPalette(const COLOR* pcolorTable)
{
    s_pcolorLookup = pcolorTable;
}

void G_ICON_vDecompressAndPutIndirect(BITMAP* pDest, const ICON* pIcon, const POINT* pptAnchor,
                                      G_ICON_PUT_PIXEL_FUNCTION* pPutPixel, void* vpOther)
{
    // A missing icon, bitmap, palette or callback draws nothing.
    if (pIcon == nullptr || pIcon->pBitmap == nullptr || s_pcolorLookup == nullptr || pPutPixel == nullptr)
        return;
    S64 w = pIcon->nWidth, h = pIcon->nHeight;
    if (w <= 0 || h <= 0)
        return;
    const COLOR* pal = s_pcolorLookup;
    U64 pixels = (U64)w * (U64)h;
    // Every value is masked to 4 bits before the palette lookup.
    auto put = [&](S64 x, S64 y, int v) { pPutPixel(pDest, pptAnchor, (S32)x, (S32)y, pal[v & 0xF], vpOther); };

    switch (pIcon->eCompression) {
    case ICON_PADDED_BITMAPS: {
        const BITMAP* bm = static_cast<const BITMAP*>(pIcon->pBitmap);
        const BITMAP* mask = static_cast<const BITMAP*>(pIcon->pMask);
        // Padded rows are stored top first, so buffer row r is drawn at y h - 1 - r. A mask nibble
        // of 0xF marks the pixel transparent.
        for (S64 r = 0; r < h; r++)
            for (S64 x = 0; x < w; x++) {
                int v = icon_nPaddedNibble(bm, x, r);
                // A nibble outside the buffer ends the whole drawing, leaving the rest of the icon
                // undrawn.
                if (v < 0)
                    return;
                if (mask != nullptr && icon_nPaddedNibble(mask, x, r) == 0xF)
                    continue;
                put(x, h - 1 - r, v);
            }
        break;
    }
    case ICON_UNPADDED_BUFFERS:
    case ICON_TRANSPARENT_COLOR: {
        const U8* data = static_cast<const U8*>(pIcon->pBitmap);
        const U8* mask = static_cast<const U8*>(pIcon->pMask);
        // Packed data needs one byte per two pixels, rounded up: 5 x 3 = 15 pixels need 8 bytes. A
        // nonzero size below that draws nothing.
        U64 needBytes = (pixels + 1) / 2;
        if (pIcon->u32DataBytes != 0 && pIcon->u32DataBytes < needBytes)
            return;
        int transparent = -1;
        if (pIcon->eCompression == ICON_TRANSPARENT_COLOR) {
            if (mask == nullptr)
                return;
            // In this form the mask's first byte carries the transparent index in its low nibble
            // and is not used as a per-pixel mask.
            transparent = *mask & 0xF;
            mask = nullptr;
        } else if (mask != nullptr && pIcon->u32MaskBytes != 0 && pIcon->u32MaskBytes < needBytes) {
            return;
        }
        U64 i = 0;
        // Packed data also runs top row first, and i counts pixels in storage order.
        for (S64 y = h - 1; y >= 0; y--)
            for (S64 x = 0; x < w; x++, i++) {
                int v = icon_u8PackedNibble(data, i);
                if (v == transparent || (mask != nullptr && icon_u8PackedNibble(mask, i) == 0xF))
                    continue;
                put(x, y, v);
            }
        break;
    }
    case ICON_RLE_BUFFERS:
    case ICON_RLE_TRANSPARENT_COLOR: {
        NIBBLE_RLE_STATE data, mask;
        bool withMask = false;
        int transparent = -1;
        // A known byte count bounds the decoder; 0 lets it read without a bound.
        if (pIcon->u32DataBytes != 0)
            U_RLE_NIBBLE_vInitBounded(&data, static_cast<const U8*>(pIcon->pBitmap), pIcon->u32DataBytes);
        else
            U_RLE_NIBBLE_vInit(&data, static_cast<const U8*>(pIcon->pBitmap));
        if (pIcon->eCompression == ICON_RLE_TRANSPARENT_COLOR) {
            if (pIcon->pMask == nullptr)
                return;
            // As in the packed form, only the low nibble of the first mask byte is used, as the
            // transparent index.
            transparent = *static_cast<const U8*>(pIcon->pMask) & 0xF;
        } else if (pIcon->pMask != nullptr) {
            withMask = true;
            if (pIcon->u32MaskBytes != 0)
                U_RLE_NIBBLE_vInitBounded(&mask, static_cast<const U8*>(pIcon->pMask), pIcon->u32MaskBytes);
            else
                U_RLE_NIBBLE_vInit(&mask, static_cast<const U8*>(pIcon->pMask));
        }
        for (S64 y = h - 1; y >= 0; y--)
            for (S64 x = 0; x < w; x++) {
                int v = U_RLE_NIBBLE_u8GetNext(&data);
                // Both streams advance for every pixel, skipped ones included, so mask and data
                // stay aligned. Without a mask m is 0 and never hides a pixel.
                int m = withMask ? U_RLE_NIBBLE_u8GetNext(&mask) : 0;
                // A stream that ends before the picture does stops the drawing there.
                if (data.bOverrun || (withMask && mask.bOverrun))
                    return;
                if (v == transparent || m == 0xF)
                    continue;
                put(x, y, v);
            }
        break;
    }
    // Any other form, ICON_PNG_IMAGE32 included, draws nothing here.
    default:
        break;
    }
}

void G_ICON_vPut(BITMAP* pDest, const ICON* pIcon, const POINT* pptLowerLeft)
{
    if (pIcon == nullptr)
        return;
    // 32-bit icons are drawn by the image32 code; the rest go unturned through the decoder.
    if (pIcon->eCompression == ICON_PNG_IMAGE32)
        G_IMAGE32_vPutOld(pDest, pIcon, pptLowerLeft);
    else
        G_ICON_vDecompressAndPutIndirect(pDest, pIcon, pptLowerLeft, G_ICON_vRot0PutPixel, nullptr);
}

void G_ICON_vPutRotated(BITMAP* pDest, const ICON* pIcon, const POINT* pptAnchor, G_ICON_ROTATION eRotation)
{
    // 32-bit icons are not drawn by this call.
    if (pIcon == nullptr || pIcon->eCompression == ICON_PNG_IMAGE32)
        return;
    icon_vQuarter(pDest, pIcon, pptAnchor, eRotation);
}

void G_ICON_vPutRotatedAngle(BITMAP* pDest, const ICON* pIcon, const POINT* pptAnchor, const POINT* pptRotateCenter,
                             double dRotateAngle)
{
    if (pIcon == nullptr)
        return;
    if (pIcon->eCompression == ICON_PNG_IMAGE32) {
        G_IMAGE32_vPutRotatedOld(pDest, pIcon, pptAnchor, pptRotateCenter, dRotateAngle);
        return;
    }
    // Converts radians to degrees, then rounds to the nearest quarter. For example, 1.6 rad is
    // about 91.7 degrees, and (45 + 91.7) / 90 = 1.52 truncates to 1, a 90-degree turn.
    double q = std::trunc((45.0 + dRotateAngle * 57.29577951471995) / 90.0);
    // Only q of 1 to 3 turns the icon. Any other result, as for 315 degrees and up or below -45,
    // draws unturned.
    icon_vQuarter(pDest, pIcon, pptAnchor, (q == 1.0 || q == 2.0 || q == 3.0) ? (int)q : 0);
}
