// One decoder run over arbitrary bytes: the first bytes pick the decoder and the
// picture's geometry, the rest is the picture data, copied into a buffer of exactly
// its size so that any read past it is caught by the address sanitizer. The
// target is a pane (a clip inside a 64 x 64 bitmap) fenced by guard words: what
// a run leaves outside the pane, in the guards or in its input is its outcome.
#pragma once
#include "graphics/g_icon.h"
#include "graphics/g_image.h"
#include "graphics/g_image32.h"
#include "graphics/g_polygonfill.h"
#include "graphics/u_poly.h"
#include "graphics/u_rle.h"

#include <cstring>
#include <memory>
#include <vector>

namespace gfxfuzz {

constexpr int kSide = 64;             // the bitmap
constexpr int kPaneMin = 8, kPaneMax = 55; // the pane's clip, inclusive, both axes
constexpr size_t kGuardWords = 16;
constexpr U32 kGuard = 0xA5C3A5C3;
constexpr COLOR kPaper = 0x0841;

struct Outcome {
    bool ran = false;         // the input reached a decoder
    bool guardsIntact = true; // nothing written before or after the bitmap
    bool paneKept = true;     // nothing written outside the pane (the polygon fill has no clip)
    bool inputKept = true;    // the picture data was only read
    int drawn = 0;            // pixels of the pane changed
};

// The decoder picked by the input's first byte; false when the input is
// refused before any decoder is called.
inline bool RunDecoder(const U8* in, size_t size, U8* data, U32* pixels)
{
    const U8 which = in[0] % 14;
    const S32 w = 1 + in[1] % 40, h = 1 + in[2] % 40;
    const POINT at = {(S32)(in[3] % 96) - 16, (S32)(in[4] % 96) - 16};
    const double angle = (in[5] - 128) / 20.0;
    const U8 extra = in[6], extra2 = in[7];
    const size_t n = size - 8;

    static COLOR palette[16];
    for (int i = 0; i < 16; i++)
        palette[i] = (COLOR)(0x1000 + 0x0F0F * i);
    G_ICON_vSetIconPalette(palette);
    BITMAP b{};
    b.pBuffer = pixels;
    b.pixels_wide = b.pixels_wide_full_screen = kSide;
    b.pixels_high = b.pixels_high_full_screen = kSide;
    b.s32ClipLeft_full_screen = b.s32ClipBottom_full_screen = 0;
    b.s32ClipRight_full_screen = b.s32ClipTop_full_screen = kSide - 1;
    b.s32ClipLeft = b.s32ClipBottom = kPaneMin;
    b.s32ClipRight = b.s32ClipTop = kPaneMax;
    b.__u32PixelWidthOfBuffer = kSide;
    b.__u32PixelHeightOfBuffer = kSide;

    const U32 bytes = (U32)n;
    const U8 key = extra & 0xF;
    POINT centre = {(S32)(extra % 40), (S32)(extra2 % 40)};
    switch (which) {
    case 0: case 1: case 2: case 3: case 4: {
        // Palette kinds; the mask, when any, is the second half of the data.
        ICON_COMPRESSION kind = (ICON_COMPRESSION)(which == 0 ? 1 : which);
        U32 half = bytes / 2;
        const void* mask = nullptr;
        U32 maskBytes = 0;
        if (kind == ICON_TRANSPARENT_COLOR || kind == ICON_RLE_TRANSPARENT_COLOR)
            mask = &key;
        else if (extra & 1) {
            mask = data + half;
            maskBytes = bytes - half;
        }
        ICON icon = {data, mask, w, h, kind, (mask != nullptr && maskBytes) ? half : bytes, maskBytes};
        if (icon.u32DataBytes == 0)
            return false; // zero means trusted data
        if (mask != nullptr && maskBytes == 0 && (kind == ICON_UNPADDED_BUFFERS || kind == ICON_RLE_BUFFERS))
            return false;
        G_ICON_vPutRotated(&b, &icon, &at, (G_ICON_ROTATION)(extra2 % 5));
        G_ICON_vPutRotatedAngle(&b, &icon, &at, &centre, angle);
        break;
    }
    case 5: {
        // Padded 4-bit bitmap whose buffer is the data, rounded down to whole rows of words.
        U32 stride = 8 * (1 + extra % 6);
        U32 rows = bytes / (stride / 2);
        if (rows == 0)
            return false;
        BITMAP nib{};
        nib.pBuffer = reinterpret_cast<U32*>(data);
        if (reinterpret_cast<uintptr_t>(nib.pBuffer) % 4 != 0)
            return false;
        nib.__u32PixelWidthOfBuffer = stride;
        nib.__u32PixelHeightOfBuffer = rows;
        ICON icon = {&nib, nullptr, w, h, ICON_PADDED_BITMAPS, 0, 0};
        G_ICON_vPut(&b, &icon, &at);
        break;
    }
    case 6: case 7: case 8: case 9: case 10: {
        if (bytes < 4)
            return false;
        IMAGE32 im = {data, nullptr, w, h, 0, bytes};
        ICON icon = {data, nullptr, w, h, ICON_PNG_IMAGE32, bytes, 0};
        if (which == 6) {
            G_IMAGE32_vPut(&b, &im, &at);
            G_ICON_vPut(&b, &icon, &at);
        } else if (which == 7) {
            G_IMAGE32_vPut_Half(&b, &im, &at, extra % 3, extra2 % 3);
            G_IMAGE32_PART_vPutNew(&b, &im, &at, extra / 200.0f, extra2 / 200.0f);
        } else if (which == 8) {
            G_IMAGE32_vPutRotated(&b, &im, &at, &centre, angle);
        } else if (which == 9) {
            G_ICON_vPutRotatedAngle(&b, &icon, &at, &centre, angle);
        } else {
            POINT anchor = centre;
            G_IMAGE32_PART_vPut(&b, &im, &at, &centre, extra2 * 3u);
            G_IMAGE32_vPutCondition(&b, &im, &at, extra, extra2 * 1.5f, extra * 1.5f, &anchor, (extra & 1) ? 1 : -1);
        }
        break;
    }
    case 11: {
        IMAGE im = {reinterpret_cast<const COLOR*>(data), nullptr, w, h, 0, bytes & ~1u};
        if (reinterpret_cast<uintptr_t>(im.data) % 2 != 0 || im.u32DataBytes == 0)
            return false;
        G_IMAGE_vPut(&b, &im, &at);
        G_IMAGE_PART_vPut(&b, &im, &at, extra / 100.0f, extra2 / 100.0f);
        G_IMAGE_PART_vPutNew(&b, &im, &at, extra / 100.0f, extra2 / 100.0f);
        break;
    }
    case 12: case 13: {
        // Rings of arbitrary 32-bit vertices.
        size_t count = n / 8;
        if (count == 0)
            return false;
        std::vector<int> v(2 * count);
        std::memcpy(v.data(), data, 8 * count);
        if (which == 12) {
            int rings[3] = {(int)count / 3, (int)count / 3, (int)(count - 2 * (count / 3))};
            ZUZ_BITMAP z = {reinterpret_cast<U8*>(pixels), kSide, kSide, 2};
            polygonFill(&z, 0x1234, 3, rings, v.data());
        } else {
            std::vector<SINT> ring(2 * std::max<size_t>(count, VERTEX_LIST_SIZE));
            std::memcpy(ring.data(), v.data(), 8 * count);
            U_POLY_nClip(-(extra * 1000), extra2 * 1000, extra2 * 700, -(extra * 700), ring.data(), (SINT)count);
        }
        break;
    }
    }
    return true;
}

inline Outcome RunDecoders(const U8* in, size_t size)
{
    Outcome o;
    if (size < 8)
        return o;
    const size_t n = size - 8;
    std::unique_ptr<U8[]> data(new U8[n + 1]);
    std::memcpy(data.get(), in + 8, n);
    data[n] = 0;
    std::vector<U32> words(kGuardWords + kSide * kSide / 2 + kGuardWords, kGuard);
    U32* pixels = words.data() + kGuardWords;
    COLOR* px = reinterpret_cast<COLOR*>(pixels);
    for (int i = 0; i < kSide * kSide; i++)
        px[i] = kPaper;
    o.ran = RunDecoder(in, size, data.get(), pixels);
    for (size_t i = 0; i < kGuardWords; i++)
        if (words[i] != kGuard || words[words.size() - 1 - i] != kGuard)
            o.guardsIntact = false;
    o.inputKept = std::memcmp(data.get(), in + 8, n) == 0;
    const bool clipped = in[0] % 14 != 12;
    for (int y = 0; y < kSide; y++)
        for (int x = 0; x < kSide; x++) {
            if (px[y * kSide + x] == kPaper)
                continue;
            const bool inPane = x >= kPaneMin && x <= kPaneMax && y >= kPaneMin && y <= kPaneMax;
            if (inPane)
                o.drawn++;
            else if (clipped)
                o.paneKept = false;
        }
    return o;
}

} // namespace gfxfuzz
