#include "card/u_png.h"

#include <zlib.h>

#include <string.h>

#include <vector>

namespace {

void Put32(std::vector<U8>& out, U32 v)
{
    out.push_back((U8)(v >> 24));
    out.push_back((U8)(v >> 16));
    out.push_back((U8)(v >> 8));
    out.push_back((U8)v);
}

bool WriteChunk(FILE* f, const char type[4], const U8* data, size_t len)
{
    std::vector<U8> head;
    Put32(head, (U32)len);
    head.insert(head.end(), type, type + 4);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    if (len)
        crc = crc32(crc, data, (uInt)len);
    std::vector<U8> tail;
    Put32(tail, (U32)crc);
    return fwrite(head.data(), 1, head.size(), f) == head.size() && (len == 0 || fwrite(data, 1, len, f) == len) &&
           fwrite(tail.data(), 1, tail.size(), f) == tail.size();
}

} // namespace

BOOLEAN U_PNG_bWriteBitmap(FILE* pFile, const BITMAP* pBitmap)
{
    if (!pFile || !pBitmap || !pBitmap->pBuffer)
        return FALSE;
    const U32 w = (U32)pBitmap->pixels_wide_full_screen;
    const U32 h = (U32)pBitmap->pixels_high_full_screen;
    if (w == 0 || h == 0 || w > pBitmap->__u32PixelWidthOfBuffer)
        return FALSE;

    // Filter byte 0 and RGB per pixel, rows from the top.
    std::vector<U8> raw;
    raw.reserve((size_t)h * (1 + 3 * (size_t)w));
    for (U32 row = 0; row < h; ++row) {
        raw.push_back(0);
        const COLOR* px = G_BITMAP_pcolPhysical(pBitmap, 0, (PIXEL)row);
        for (U32 x = 0; x < w; ++x) {
            COLOR c = px[x];
            U8 r = (U8)((c >> 11) & 0x1F), g = (U8)((c >> 5) & 0x3F), b = (U8)(c & 0x1F);
            raw.push_back((U8)((r << 3) | (r >> 2)));
            raw.push_back((U8)((g << 2) | (g >> 4)));
            raw.push_back((U8)((b << 3) | (b >> 2)));
        }
    }
    uLongf packedLen = compressBound((uLong)raw.size());
    std::vector<U8> packed(packedLen);
    if (compress2(packed.data(), &packedLen, raw.data(), (uLong)raw.size(), 6) != Z_OK)
        return FALSE;

    static const U8 kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<U8> ihdr;
    Put32(ihdr, w);
    Put32(ihdr, h);
    ihdr.push_back(8); // bit depth
    ihdr.push_back(2); // truecolour
    ihdr.push_back(0);
    ihdr.push_back(0);
    ihdr.push_back(0);
    bool ok = fwrite(kSignature, 1, sizeof kSignature, pFile) == sizeof kSignature &&
              WriteChunk(pFile, "IHDR", ihdr.data(), ihdr.size()) &&
              WriteChunk(pFile, "IDAT", packed.data(), packedLen) && WriteChunk(pFile, "IEND", nullptr, 0);
    return ok ? TRUE : FALSE;
}
