// Terrain texture fusion and RGB565 utilities. Colour arithmetic runs on the
// spread form, where the three channels of a pixel sit apart in one word.
#include "chart3d/tsdisplay.h"

namespace {

// The spread form keeps red and blue from the low copy of the pixel (0xF81F) and green from the
// high copy (bits 21-26). The gaps between channels let a product by up to 32, or a sum of four
// pixels, stay inside each channel without carrying into the next.
constexpr u32 kSpreadMask = 0x07E0F81F;
constexpr int kSide = TS_TEXTURE_SIDE;

u32 Spread(u16 p) { return ((u32)p | (u32)p << 16) & kSpreadMask; }
u16 Fold(u32 s) { return (u16)((s | s >> 16) & 0xFFFF); }
// Multiplies each channel by f / 32, so f = 32 keeps a pixel and f = 16 halves it.
u16 Scale32(u16 p, u32 f) { return Fold(((Spread(p) * f) >> 5) & kSpreadMask); }
u16 Average4(u16 a, u16 b, u16 c, u16 d)
{
    return Fold(((Spread(a) + Spread(b) + Spread(c) + Spread(d)) >> 2) & kSpreadMask);
}
u16 Average2(u16 a, u16 b) { return Fold(((Spread(a) + Spread(b)) >> 1) & kSpreadMask); }

// Converts 8-bit R, G, B to RGB565 by dropping each channel's low bits.
u16 Pack24(const U8* p) { return (u16)((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | (p[2] >> 3)); }

} // namespace

void tsDisplay_FuseShadeHeight(u16* dst, const U8* shadeMap, const U8* heightMap, const u16* colorMap)
{
    for (int y = 0; y < kSide; ++y) {
        // Output row y reads source row 511 - y. The colour index is height * 256 + shade.
        const size_t src = (size_t)(kSide - 1 - y) * kSide;
        for (int x = 0; x < kSide; ++x)
            dst[tsDisplay_TexelIndex(y, x)] = colorMap[heightMap[src + x] * 256 + shadeMap[src + x]];
    }
}

void tsDisplay_FusePhotoShadeHeight(u16* dst, const u16* photoMap, const U8* shadeMap, const U8* heightMap,
                                    const u16* colorMap, i32 enlarge)
{
    const u16* photo = photoMap;
    for (int y = 0; y < kSide; ++y) {
        const size_t src = (size_t)(kSide - 1 - y) * kSide;
        for (int x = 0; x < kSide; ++x) {
            const u32 s = shadeMap[src + x], h = heightMap[src + x];
            u16 texel;
            if (h <= 128) {
                texel = colorMap[h * 256 + s];
            } else {
                // Heights above 128 take the photo texel, dimmed by (shade + 16, capped at 255) >>
                // 3. Shade 112 gives f = 16, half brightness.
                const u32 f = (s + 16 < 255 ? s + 16 : 255) >> 3;
                texel = Scale32(*photo, f);
            }
            dst[tsDisplay_TexelIndex(y, x)] = texel;
            // The photo pointer advances on every texel, even table-coloured ones, so it stays
            // aligned. With enlarge it advances every second column and steps back 256 after each
            // even row, so one 256-wide photo row feeds two texture rows.
            if (!enlarge || (x & 1))
                ++photo;
        }
        if (enlarge && (y & 1) == 0)
            photo -= 256;
    }
}

void tsDisplay_DownScale24(u16* dst, i32 width, i32 height, const U8* pixels)
{
    // Nearest sampling: each of the 512 x 512 outputs takes the pixel at (r * sr, c * sc).
    // FlipDownScale24 writes the same rows bottom first.
    const i32 sr = height / kSide, sc = width / kSide;
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c)
            dst[r * kSide + c] = Pack24(pixels + ((size_t)(r * sr) * (size_t)width + (size_t)(c * sc)) * 3);
}

void tsDisplay_FlipDownScale24(u16* final, i32 width, i32 height, const U8* pixels)
{
    const i32 sr = height / kSide, sc = width / kSide;
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c)
            final[(kSide - 1 - r) * kSide + c] =
                Pack24(pixels + ((size_t)(r * sr) * (size_t)width + (size_t)(c * sc)) * 3);
}

void tsDisplay_UpScale24(U8* dst, i32 width, i32 height, const u16* pixels)
{
    const size_t n = (size_t)width * (size_t)height;
    for (size_t i = 0; i < n; ++i) {
        const u16 p = pixels[i];
        // Each channel is shifted back into the top of its byte, leaving the low bits zero.
        dst[3 * i] = (U8)((p >> 8) & 0xF8);
        dst[3 * i + 1] = (U8)((p >> 3) & 0xFC);
        dst[3 * i + 2] = (U8)((p << 3) & 0xF8);
    }
}

// Halves the image by averaging 2 x 2 blocks. The last output row averages only its top pair, and
// the last output column takes the left pixel of its pair.
void tsDisplay_DownScale(u16* dst, i32 width, i32 height, const u16* pixels)
{
    const i32 w2 = width / 2, h2 = height / 2;
    for (i32 r = 0; r < h2; ++r) {
        const u16* top = pixels + (size_t)(2 * r) * (size_t)width;
        const u16* bottom = top + width;
        u16* out = dst + (size_t)r * (size_t)w2;
        for (i32 c = 0; c + 1 < w2; ++c) {
            out[c] = r + 1 < h2 ? Average4(top[2 * c], top[2 * c + 1], bottom[2 * c], bottom[2 * c + 1])
                                : Average2(top[2 * c], top[2 * c + 1]);
        }
        if (w2 > 0)
            out[w2 - 1] = top[2 * (w2 - 1)];
    }
}

// Level 0 must already be in dst. Each next level is written right after the previous one and
// built from it, stopping when a side drops below 2.
void tsDisplay_CreateMipMap(u16* dst, i32 width, i32 height, const u16* /*pixels*/, i32 levels)
{
    u16* level = dst;
    for (i32 k = 0; k < levels && width >= 2 && height >= 2; ++k) {
        u16* next = level + (size_t)width * (size_t)height;
        tsDisplay_DownScale(next, width, height, level);
        level = next;
        width /= 2;
        height /= 2;
    }
}

void tsDisplay_Shade(u16* land, const U8* shade)
{
    for (int r = 0; r < 256; ++r)
        for (int c = 0; c < 256; ++c) {
            const u32 s = shade[(size_t)(2 * r) * kSide + (size_t)(2 * c)];
            // Brightness factor from the shade texel at twice (r, c): shade 0 gives 33 >> 3 = 4,
            // and shade 223 or more gives 32, the full pixel.
            const u32 f = (s + 33 < 256 ? s + 33 : 256) >> 3;
            land[r * 256 + c] = Scale32(land[r * 256 + c], f);
        }
}
