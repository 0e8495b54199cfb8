/*
 * Reads a tile's RGB, height and shading rasters from the tile's file and lazily loads its
 * validity bitmap. A packed descriptor block copied from the tile gives each raster's offset,
 * size, side and codec. Payloads are read into the shared gLoadBuffer, and the space after them
 * serves as decode scratch. JPEG payloads decode straight at the requested width, while JPEG 2000
 * ones reduce by powers of two, with a box filter covering any levels the file lacks. The
 * composite texture tints gHeightColorMap colours by the shading. The validity bitmap is decoded
 * into a heap block that stays with the tile until DamTile_ReleaseValidityMap.
 */
#include "terrain/damtexture.h"

#include "imagery/iit_jp2.h"
#include "imagery/iit_jpeg.h"
#include "kernel/h_memory.h"
#include "platform/u_file.h"
#include "terrain/damblock.h"
#include "terrain/datasetmgr.h"
#include "terrain/zipper.h"

#include <algorithm>
#include <cstring>

U8 gHeightColorMap[256][3];

namespace {

// Staging area for the compressed validity payload; a payload larger than these 32768 bytes is
// refused with -23.
U8 sBufferValMap[32768];

#pragma pack(push, 1)
// Packed to 1-byte alignment so the struct matches the stored descriptor bytes, which the
// static_assert checks by size.
struct Descriptors {
    U32 rgbOffset, rgbSize;
    U16 rgbSide, rgbCodec;
    U32 validOffset, validSize;
    U32 heightOffset, heightSize;
    U16 heightSide, heightCodec;
    float heightMin, heightMax;
    U32 unused;
    U32 shadeOffset, shadeSize;
    U16 shadeSide, shadeCodec;
};
#pragma pack(pop)
static_assert(sizeof(Descriptors) == DAM_DESCRIPTOR_BYTES, "raster descriptors as on the card");

Descriptors Desc(const DamTile* t)
{
    Descriptors d;
    // Copying out with memcpy instead of casting means the descriptor bytes need no alignment.
    std::memcpy(&d, t->descriptors, sizeof d);
    return d;
}

struct Raster {
    U32 offset, size;
    U16 side, codec;
    int components;
};

// Any type other than RGB or height, shading included, selects the shading raster. RGB has 3
// components and the others 1.
Raster Of(const Descriptors& d, int type)
{
    switch (type) {
    case DAM_TEX_RGB:
        return {d.rgbOffset, d.rgbSize, d.rgbSide, d.rgbCodec, 3};
    case DAM_TEX_HEIGHT:
        return {d.heightOffset, d.heightSize, d.heightSide, d.heightCodec, 1};
    default:
        return {d.shadeOffset, d.shadeSize, d.shadeSide, d.shadeCodec, 1};
    }
}

FILE* OpenTile(const DamTile* t, long* offset)
{
    char name[DDS_PATH_SIZE];
    int off;
    if (!DatasetMgr_GetTileFileInfo(&gDatasetMgr, t->index, name, &off))
        return nullptr;
    *offset = off;
    return U_FILE_pfOpenInPlaceWithin(name);
}

bool ReadPayload(FILE* f, long tileOffset, const Raster& r, U8* into)
{
    const S64 at = (S64)tileOffset + r.offset;
    // Descriptor offsets count from the tile's start in its file, and a short read counts as a
    // failure.
    return std::fseek(f, (long)at, SEEK_SET) == 0 && std::fread(into, 1, r.size, f) == r.size;
}

// Averages a decoded square of side pixels down by a whole step.
void Shrink(const U8* in, int side, int step, int components, U8* out)
{
    const int outSide = side / step;
    const U32 area = (U32)step * (U32)step;
    for (int y = 0; y < outSide; ++y)
        for (int x = 0; x < outSide; ++x)
            for (int c = 0; c < components; ++c) {
                U32 sum = 0;
                for (int j = 0; j < step; ++j) {
                    const U8* row = in + ((size_t)(y * step + j) * side + (size_t)x * step) * components + c;
                    for (int i = 0; i < step; ++i)
                        sum += row[(size_t)i * components];
                }
                *out++ = (U8)((sum + area / 2) / area);
            }
}

// Decodes a payload at width x width. JPEG 2000 reduces by whole powers of
// two only: any other ratio would write the stored size into the buffer. A
// file with fewer levels than the reduction asks is decoded at its deepest
// level into scratch and shrunk the rest of the way; false when that does
// not fit.
bool Decode(const Raster& r, U8* payload, int width, int components, U8* out, U8* scratch, S64 scratchSize)
{
    if (r.codec == DAM_CODEC_JPEG) {
        JpegJob job{};
        job.width = job.height = width;
        job.components = components;
        job.data = payload;
        job.dataSize = (int)r.size;
        job.outBuffer = out;
        job.outBufferSize = width * width * components;
        return JpegDecompress(&job) == 1;
    }
    if (r.codec == DAM_CODEC_JP2) {
        int w = 0, h = 0;
        if (!Jp2_DecodeImage(payload, (int)r.size, &w, &h))
            return false;
        int factor = 1;
        // The smallest power of two that brings width up to the stored width; stored 1024 with a
        // request of 256 gives 4.
        while (width > 0 && (S64)width * factor < w)
            factor *= 2;
        // The deepest reduction the file's levels allow, capped at 2^30 to keep the shift in
        // range.
        const int deepest = 1 << std::min(Jp2_Levels(), 30);
        const int reduce = std::min(factor, deepest);
        const int side = w / reduce;
        // Fails unless the stored image is square, the request divides it exactly by a power of
        // two and the component counts match. When the file lacks enough levels, scratch must also
        // hold the partly reduced image.
        if (width <= 0 || w != h || (S64)width * factor != w || gLuraDecompOutput.components != components ||
            (reduce < factor && (scratch == nullptr || (S64)side * side * components > scratchSize))) {
            Jp2_GetImage(nullptr, 1); // ends the decoder
            return false;
        }
        if (reduce == factor)
            return Jp2_GetImage(out, factor) == 1;
        // For example, stored 1024 with width 64 gives factor 16; if the file allows only 4, a
        // 256-pixel side is decoded into scratch and shrunk by 4.
        if (Jp2_GetImage(scratch, reduce) != 1)
            return false;
        Shrink(scratch, side, factor / reduce, components, out);
        return true;
    }
    return false;
}

int ReadOne(DamTile* t, int type, DamTexture* tex)
{
    const Raster r = Of(Desc(t), type);
    // The caller's texture must match the raster's component count and have a width from 1 to
    // 0x4000; only width is used, as the side of a square.
    if (r.codec == DAM_CODEC_NONE || tex->bytesPerPixel != r.components || tex->image == nullptr || tex->width == 0 ||
        tex->width > 0x4000)
        return 0;
    long off;
    FILE* f = OpenTile(t, &off);
    if (f == nullptr)
        return 0;
    // Payload plus scratch share gLoadBuffer, so the payload must fit within gLoadBufferSize.
    if (gLoadBuffer == nullptr || (S64)r.size > (S64)gLoadBufferSize || !ReadPayload(f, off, r, gLoadBuffer)) {
        std::fclose(f);
        return 0;
    }
    std::fclose(f);
    return Decode(r, gLoadBuffer, (int)tex->width, r.components, tex->image, gLoadBuffer + r.size,
                  (S64)gLoadBufferSize - r.size)
               ? 1
               : 0;
}

} // namespace

int DamTile_GetTextureInfo(const DamTile* t, int type, DamTextureInfo* info)
{
    *info = DamTextureInfo{};
    if (type < DAM_TEX_RGB || type > DAM_TEX_COMPOSITE)
        return 0;
    const Descriptors d = Desc(t);
    // The composite takes its side from the height raster, needs both height and shading present,
    // and reports 3 bytes per pixel.
    const Raster r = Of(d, type == DAM_TEX_COMPOSITE ? DAM_TEX_HEIGHT : type);
    const bool present = type == DAM_TEX_COMPOSITE ? (d.heightCodec != 0 && d.shadeCodec != 0) : r.codec != 0;
    if (present) {
        info->width = info->height = r.side;
        info->bytesPerPixel = type == DAM_TEX_COMPOSITE ? 3 : r.components;
        info->present = 1;
    }
    return 1;
}

int DamTile_ReadTexture(DamTile* t, int type, DamTexture* tex)
{
    switch (type) {
    case DAM_TEX_RGB:
        return DamTile_ReadRGBTexture(t, tex);
    case DAM_TEX_HEIGHT:
        return DamTile_ReadHeightMap(t, tex);
    case DAM_TEX_SHADING:
        return DamTile_ReadShading(t, tex);
    case DAM_TEX_COMPOSITE:
        return DamTile_ReadCompositeTexture(t, tex);
    default:
        return 0;
    }
}

int DamTile_ReadRGBTexture(DamTile* t, DamTexture* tex) { return ReadOne(t, DAM_TEX_RGB, tex); }
int DamTile_ReadHeightMap(DamTile* t, DamTexture* tex) { return ReadOne(t, DAM_TEX_HEIGHT, tex); }
int DamTile_ReadShading(DamTile* t, DamTexture* tex) { return ReadOne(t, DAM_TEX_SHADING, tex); }

int DamTile_ReadCompositeTexture(DamTile* t, DamTexture* tex)
{
    const Descriptors d = Desc(t);
    const Raster hr = Of(d, DAM_TEX_HEIGHT), sr = Of(d, DAM_TEX_SHADING);
    if (hr.codec == 0 || sr.codec == 0 || tex->bytesPerPixel != 3 || tex->image == nullptr || tex->width == 0 ||
        tex->width > 0x4000)
        return 0;
    long off;
    FILE* f = OpenTile(t, &off);
    if (f == nullptr)
        return 0;
    const S64 n = (S64)tex->width * tex->width;
    // gLoadBuffer holds, in order, the height payload, the shading payload, the decoded height (n
    // bytes), the decoded shading (n bytes) and then scratch shared by both decodes.
    if (gLoadBuffer == nullptr || (S64)hr.size + sr.size + 2 * n > (S64)gLoadBufferSize ||
        !ReadPayload(f, off, hr, gLoadBuffer) || !ReadPayload(f, off, sr, gLoadBuffer + hr.size)) {
        std::fclose(f);
        return 0;
    }
    std::fclose(f);
    U8* h = gLoadBuffer + hr.size + sr.size;
    U8* s = h + n;
    U8* scratch = s + n;
    const S64 room = (S64)gLoadBufferSize - (scratch - gLoadBuffer);
    const int w = (int)tex->width;
    if (!Decode(hr, gLoadBuffer, w, 1, h, scratch, room) || !Decode(sr, gLoadBuffer + hr.size, w, 1, s, scratch, room))
        return 0;
    U8* out = tex->image;
    for (S64 i = 0; i < n; ++i) {
        // The colour map is indexed backwards, by 255 - h.
        const U8* c = gHeightColorMap[255 - h[i]];
        for (int k = 0; k < 3; ++k)
            *out++ = (U8)(((((s[i] + 1) * c[k]) >> 7) + 1) >> 1);
    }
    return 1;
}

int DamTile_GetHMapMinMax(const DamTile* t, float* min, float* max)
{
    const Descriptors d = Desc(t);
    // A missing height raster, or a range whose minimum equals its maximum, reports nothing.
    if (d.heightOffset == 0 || d.heightMin == d.heightMax)
        return 0;
    *min = d.heightMin;
    *max = d.heightMax;
    return 1;
}

namespace {
// Counts the cells between grid points: gridSize 5 gives 16, and a grid below 2 has none.
U32 CellCount(const DamTile* t) { return t->gridSize >= 2 ? (U32)(t->gridSize - 1) * (U32)(t->gridSize - 1) : 0; }
} // namespace

int DamTile_LoadValidityMap(DamTile* t)
{
    const Descriptors d = Desc(t);
    // Returns 0 both when there is no map and when it is already loaded, so callers check
    // validityMap afterwards.
    if (d.validOffset == 0 || t->validityMap != nullptr)
        return 0;
    if (d.validSize > sizeof sBufferValMap)
        return -23;
    // Rounded up: the last bits of a cell count not divisible by 8 need a byte.
    const U32 bytes = (CellCount(t) + 7) / 8;
    // For example, 16 cells need 2 bytes and 17 need 3; a count of zero, or a block too large,
    // fails with -11.
    if (bytes == 0 || bytes > H_MEMORY_u32LargestBlock())
        return -11;
    long off;
    FILE* f = OpenTile(t, &off);
    if (f == nullptr)
        return -2;
    const bool read = std::fseek(f, (long)((S64)off + d.validOffset), SEEK_SET) == 0 &&
                      std::fread(sBufferValMap, 1, d.validSize, f) == d.validSize;
    std::fclose(f);
    if (!read)
        return -11;
    U8* map = (U8*)H_MEMORY_pvMalloc(bytes);
    U32 room = bytes;
    if (Zipper_DecodeData(sBufferValMap, d.validSize, map, &room) != 0) {
        H_MEMORY_vFree(map);
        return -11;
    }
    // A shorter decode has its tail zeroed, so those cells read as invalid.
    if (room < bytes)
        std::memset(map + room, 0, bytes - room);
    t->validityMap = map;
    return 0;
}

int DamTile_GetValidityMap(DamTile* t, DamTexture* tex)
{
    const U32 side = t->gridSize >= 2 ? (U32)t->gridSize - 1 : 0;
    if (Desc(t).validOffset == 0 || side == 0 || tex->width != side || tex->height != side || tex->image == nullptr)
        return 0;
    if (DamTile_LoadValidityMap(t) != 0 || t->validityMap == nullptr)
        return 0;
    const U32 cells = side * side;
    U8* out = tex->image;
    for (U32 i = 0; i < cells; ++i) {
        // Bits run most significant first: cell 0 is bit 7 of byte 0, and cell 9 is bit 6 of byte
        // 1.
        const bool valid = (t->validityMap[i >> 3] >> (7 - (i & 7))) & 1;
        const U8 v = valid ? 0xFF : 0x00;
        // Other byte widths write nothing for a cell, and out does not advance.
        switch (tex->bytesPerPixel) {
        case 1:
            *out++ = v;
            break;
        case 2:
            *out++ = v;
            *out++ = v;
            break;
        case 3:
            *out++ = v;
            *out++ = v;
            *out++ = v;
            break;
        default:
            break;
        }
    }
    return 1;
}

int DamTile_IsValidPoint(DamTile* t, int x, int y)
{
    // A tile without a validity raster treats every point as valid.
    if (Desc(t).validOffset == 0)
        return 1;
    const int side = t->gridSize - 1;
    // A cell outside the grid reads as invalid.
    if (x < 0 || y < 0 || x >= side || y >= side)
        return 0;
    // The map is loaded on first use and stays attached to the tile until
    // DamTile_ReleaseValidityMap.
    if (t->validityMap == nullptr && (DamTile_LoadValidityMap(t) != 0 || t->validityMap == nullptr))
        return 0;
    // Bits are in row-major order: side 4 with x 1 and y 2 gives bit 9.
    const U32 bit = (U32)side * (U32)y + (U32)x;
    return (t->validityMap[bit >> 3] >> (7 - (bit & 7))) & 1;
}

void DamTile_ReleaseValidityMap(DamTile* t)
{
    if (t->validityMap != nullptr)
        H_MEMORY_vFree(t->validityMap);
    t->validityMap = nullptr;
}
