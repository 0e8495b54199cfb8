/*
 * Keeps 8-bit palettised bitmaps whose pixels come from the library heap, loads 8-bit BMP files
 * into them and copies a turned view out of one. BmLoad frees what the record held, reads the
 * header, accepts only what Supported allows and allocates width by rows; ReadPixels then reads
 * the palette and the padded rows and, for a top-down file, swaps rows. Any load failure leaves
 * the pixels freed. BmRotateCopy walks the destination in 1/256-pixel steps and takes the nearest
 * source pixel.
 */
#include "lakechart/cl_bitmap.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "core/ls_fs.h"
#include "lakechart/cl_geodesy.h"
#include "lakechart/cl_heap.h"
#include "lakechart/cl_palette.h"
#include "lakechart/db_file.h"

// Zeroes everything, palette included; pixels already held are not freed, so a live bitmap goes
// through BmDestroy first.
void BmInit(BitmapRec* bitmap)
{
    memset(bitmap, 0, sizeof *bitmap);
}

int BmCreate(BitmapRec* bitmap, int width, int height, const ClPalette* palette)
{
    BmInit(bitmap);
    if (palette != nullptr)
        PaletteCopy(&bitmap->clPalette, palette);
    // The cap keeps the unsigned 32-bit product below from wrapping; 65536 by 65536 is refused.
    // The palette was already copied, so a refused create still carries it.
    if (width <= 0 || height <= 0 || (uint64_t)width * (uint64_t)height > 0xFFFFFFF0u)
        return 0;
    bitmap->pBits = (unsigned char*)cl_malloc((unsigned)width * (unsigned)height);
    if (bitmap->pBits == nullptr)
        return 0;
    bitmap->nWidth = width;
    bitmap->nHeight = height;
    return 1;
}

void BmDestroy(BitmapRec* bitmap)
{
    if (bitmap->pBits != nullptr)
        cl_free(bitmap->pBits);
    bitmap->pBits = nullptr;
}

void BmClear(BitmapRec* bitmap, int index)
{
    if (BmIsValid(bitmap))
        memset(bitmap->pBits, index, (size_t)bitmap->nWidth * (size_t)bitmap->nHeight);
}

int BmIsValid(const BitmapRec* bitmap)
{
    return bitmap != nullptr && bitmap->pBits != nullptr;
}

namespace {

struct BmpInfo {
    uint32_t offBits;
    int32_t width, height;
    uint16_t bitCount;
    uint32_t compression, colorsUsed;
};

uint32_t Le32(const unsigned char* b)
{
    return (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
}

bool ReadHeader(FILE* f, BmpInfo* info)
{
    unsigned char b[40];
    // Offset 10 holds the pixel data offset; the 40 bytes that follow are the info header, and
    // reading them leaves the file at byte 54, where ReadPixels expects the palette.
    if (fseek(f, 10, SEEK_SET) != 0 || fread(b, 1, 4, f) != 4)
        return false;
    info->offBits = Le32(b);
    if (fread(b, 1, 40, f) != 40)
        return false;
    info->width = (int32_t)Le32(b + 4);
    info->height = (int32_t)Le32(b + 8);
    info->bitCount = (uint16_t)(b[14] | b[15] << 8);
    info->compression = Le32(b + 16);
    info->colorsUsed = Le32(b + 32);
    return true;
}

// Only what the loader can read: 8 bits, uncompressed, sensible sizes.
bool Supported(const BmpInfo& i)
{
    // A negative height marks a top-down file; the 4096 cap keeps a row within the swap buffer in
    // ReadPixels.
    return i.bitCount == 8 && i.compression == 0 && i.width >= 1 && i.width <= CL_BMP_MAX_SIDE &&
           i.height != 0 && i.height >= -CL_BMP_MAX_SIDE && i.height <= CL_BMP_MAX_SIDE && i.colorsUsed <= 256;
}

ClError ReadPixels(FILE* f, BitmapRec* bitmap, const BmpInfo& info)
{
    const int width = info.width;
    const int rows = info.height < 0 ? -info.height : info.height;
    CL_RGBQUAD quads[256];
    // All 256 entries are read whatever colorsUsed says, so a file too short for them fails.
    if (fread(quads, sizeof(CL_RGBQUAD), 256, f) != 256)
        return clError_FileIo;
    PaletteCopyFromRgbQuad(&bitmap->clPalette, quads, info.colorsUsed == 0 ? 256 : (int)info.colorsUsed);
    if (info.offBits > INT32_MAX || fseek(f, (long)info.offBits, SEEK_SET) != 0)
        return clError_FileIo;
    // Rows are padded to a multiple of four bytes: a width of 10 skips 2 bytes after each row.
    const long pad = (4 - width % 4) % 4;
    for (int r = 0; r < rows; r++) {
        if (fread(bitmap->pBits + (size_t)r * width, 1, (size_t)width, f) != (size_t)width)
            return clError_FileIo;
        if (pad != 0 && fseek(f, pad, SEEK_CUR) != 0)
            return clError_FileIo;
    }
    if (info.height < 0) {
        // Stored top-down: row 0 is always the bottom row.
        unsigned char tmp[CL_BMP_MAX_SIDE];
        for (int a = 0, b = rows - 1; a < b; a++, b--) {
            unsigned char* ra = bitmap->pBits + (size_t)a * width;
            unsigned char* rb = bitmap->pBits + (size_t)b * width;
            memcpy(tmp, ra, (size_t)width);
            memcpy(ra, rb, (size_t)width);
            memcpy(rb, tmp, (size_t)width);
        }
    }
    return clError_Success;
}

} // namespace

ClError BmLoad(BitmapRec* bitmap, const char* path)
{
    BmDestroy(bitmap);
    FILE* f = cl_fopen(path, "rb");
    if (f == nullptr)
        return clError_FileIo;
    BmpInfo info;
    ClError result = clError_Success;
    if (!ReadHeader(f, &info) || !Supported(info)) {
        result = clError_FileIo;
    } else {
        // The palette is cleared only once the header is accepted; a rejected header leaves the
        // old palette in place.
        PaletteClear(&bitmap->clPalette);
        const int rows = info.height < 0 ? -info.height : info.height;
        bitmap->pBits = (unsigned char*)cl_malloc((unsigned)info.width * (unsigned)rows);
        if (bitmap->pBits == nullptr) {
            result = clError_MemAlloc;
        } else {
            bitmap->nWidth = info.width;
            bitmap->nHeight = rows;
            result = ReadPixels(f, bitmap, info);
        }
    }
    if (result != clError_Success)
        BmDestroy(bitmap);
    LS_fclose(f);
    return result;
}

void BmRotateCopy(const BitmapRec* bitmap, int cx, int cy, int degrees, unsigned char* dest, int w, int h)
{
    if (!BmIsValid(bitmap) || dest == nullptr || w <= 0 || h <= 0)
        return;
    const int32_t angle = -FxAngleFromDegrees(degrees);
    const int32_t c = FxCos(angle);
    const int32_t s = FxSin(angle);
    const int32_t W = bitmap->nWidth, H = bitmap->nHeight;
    const unsigned char* src = bitmap->pBits;
    const int32_t u0 = -(w / 2);
    // In 1/256 pixel: the destination offset (u, v) from its centre samples
    // (cx, cy) + (u cos - v sin, v cos + u sin), rounded to pixel centres.
    for (int j = 0; j < h; j++) {
        const int32_t v = j - h / 2;
        // If cos comes out as 256 and sin as 0, with w = 4 and cx = 10, sx starts at 2560 + 128 -
        // 512 = 2176, so X runs 8, 9, 10, 11 and the destination's centre column samples cx.
        int32_t sx = (cx << 8) + 128 + u0 * c - v * s;
        int32_t sy = (cy << 8) + 128 + v * c + u0 * s;
        unsigned char* row = dest + (size_t)j * w;
        for (int i = 0; i < w; i++, sx += c, sy += s) {
            const int32_t X = sx >> 8, Y = sy >> 8;
            // Negative coordinates wrap to large unsigned values, so one compare per axis rejects
            // both sides; a miss leaves the destination pixel unchanged.
            if ((uint32_t)X < (uint32_t)W && (uint32_t)Y < (uint32_t)H)
                row[i] = src[(size_t)Y * W + X];
        }
    }
}
