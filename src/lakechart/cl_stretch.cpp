#include "lakechart/cl_stretch.h"

#include "lakechart/cl_palette.h"

namespace {

struct Copy {
    BitmapRec* dst;
    const unsigned char* pixels;
    int srcW, srcH;
    uint32_t rgb[256];
    bool transparent;
    uint32_t key;
    PaletteMap map;
    int64_t dx, dy, dw, dh, sx, sy, sw, sh;
    int shift;       // 8: steps in 1/256; 14: in 1/16384
    int64_t xs, ys;  // source pixels per destination pixel, fixed point
};

int64_t Dist2(uint32_t a, uint32_t b)
{
    int64_t d = 0;
    for (int sh = 0; sh < 24; sh += 8) {
        const int64_t c = (int64_t)((a >> sh) & 0xFF) - (int64_t)((b >> sh) & 0xFF);
        d += c * c;
    }
    return d;
}

// Destination pixels for a cut of source pixels, and source pixels for a
// cut of destination pixels, at the copy's step.
int64_t DestOfSource(const Copy& c, int64_t cut, int64_t step)
{
    return c.shift == 14 ? (cut * 4194304 / step) >> 8 : (cut * 65536 / step) >> 8;
}

int64_t SourceOfDest(const Copy& c, int64_t cut, int64_t step)
{
    return (cut * step) >> c.shift;
}

// Clips source then destination; false when nothing is left to copy.
bool Clip(Copy& c)
{
    const int64_t W = c.dst->nWidth, H = c.dst->nHeight;
    if (c.sx < 0) {
        const int64_t m = DestOfSource(c, -c.sx, c.xs);
        c.sw += c.sx, c.sx = 0, c.dx += m, c.dw -= m;
    }
    if (c.sx + c.sw > c.srcW) {
        const int64_t cut = c.sx + c.sw - c.srcW;
        c.sw -= cut, c.dw -= DestOfSource(c, cut, c.xs);
    }
    if (c.sy < 0) {
        const int64_t m = DestOfSource(c, -c.sy, c.ys);
        c.sh += c.sy, c.sy = 0, c.dy += m, c.dh -= m;
    }
    if (c.sy + c.sh > c.srcH) {
        const int64_t cut = c.sy + c.sh - c.srcH;
        c.sh -= cut, c.dh -= DestOfSource(c, cut, c.ys);
    }
    if (c.dx < 0) {
        const int64_t m = SourceOfDest(c, -c.dx, c.xs);
        c.dw += c.dx, c.dx = 0, c.sx += m, c.sw -= m;
    }
    if (c.dx + c.dw > W) {
        const int64_t cut = c.dx + c.dw - W;
        c.dw -= cut, c.sw -= SourceOfDest(c, cut, c.xs);
    }
    if (c.dy < 0) {
        const int64_t m = SourceOfDest(c, -c.dy, c.ys);
        c.dh += c.dy, c.dy = 0, c.sy += m, c.sh -= m;
    }
    if (c.dy + c.dh > H) {
        const int64_t cut = c.dy + c.dh - H;
        c.dh -= cut, c.sh -= SourceOfDest(c, cut, c.ys);
    }
    return c.sw > 0 && c.sh > 0 && c.dw > 0 && c.dh > 0 && c.sx >= 0 && c.sy >= 0 && c.sx + c.sw <= c.srcW &&
           c.sy + c.sh <= c.srcH && c.dx >= 0 && c.dy >= 0 && c.dx + c.dw <= W && c.dy + c.dh <= H;
}

// Stored rows run upwards: y-down row y of an image of height h is h - 1 - y.
const unsigned char* SourceRow(const Copy& c, int64_t r)
{
    return c.pixels + (c.srcH - 1 - (c.sy + r)) * (int64_t)c.srcW + c.sx;
}

unsigned char* DestRow(const Copy& c, int64_t r)
{
    return c.dst->pBits + (c.dst->nHeight - 1 - (c.dy + r)) * (int64_t)c.dst->nWidth + c.dx;
}

// The copy's palette map as a local table: -1 for a source index not met
// yet, -2 for a skipped (transparent) one, else the destination index. Kept
// apart from the pixels so that writing them does not force reloads.
struct Lookup {
    int16_t index[256];
    explicit Lookup(const Copy& c)
    {
        for (int p = 0; p < 256; p++)
            index[p] = c.transparent && c.rgb[p] == c.key ? -2 : -1;
    }
    // The destination index of p, mapping it on first use; -1 when the
    // palette is full (the pixel then stays as it was).
    int Get(Copy& c, unsigned char p)
    {
        if (index[p] == -1) {
            uint8_t out;
            if (PaletteColorIndexGet(&c.dst->clPalette, &c.map, c.rgb[p], p, &out))
                index[p] = out;
            else
                return -1;
        }
        return index[p];
    }
};

void Expand(Copy& c)
{
    Lookup lut(c);
    const int64_t xs = c.xs, sw = c.sw, dw = c.dw;
    const int shift = c.shift;
    for (int64_t j = 0; j < c.dh; j++) {
        const int64_t r = (j * c.ys) >> shift;
        if (r >= c.sh)
            break;
        const unsigned char* src = SourceRow(c, r);
        unsigned char* dst = DestRow(c, j);
        int64_t acc = 0;
        for (int64_t i = 0; i < dw; i++, acc += xs) {
            const int64_t col = acc >> shift;
            if (col >= sw)
                break;
            const unsigned char p = src[col];
            int v = lut.index[p];
            if (v < 0) {
                if (v == -2 || (v = lut.Get(c, p)) < 0)
                    continue;
            }
            dst[i] = (unsigned char)v;
        }
    }
}

void Shrink(Copy& c)
{
    const int64_t fx = 65536 / c.xs, fy = 65536 / c.ys;
    const int64_t area = (fx * fy) >> 8;
    // Per source colour: the area-weighted colour s, the colour's own
    // squared distance to it, and the last replacement decision taken
    // against a destination index (runs of one colour ask the same).
    uint32_t weighted[256];
    int32_t own[256];
    int16_t decidedFor[256];
    bool decision[256];
    for (int p = 0; p < 256; p++) {
        uint32_t s = 0;
        for (int sh = 0; sh < 24; sh += 8)
            s |= (uint32_t)((((c.rgb[p] >> sh) & 0xFF) * area / 256) & 0xFF) << sh;
        weighted[p] = s;
        own[p] = (int32_t)Dist2(c.rgb[p], s);
        decidedFor[p] = -1;
    }
    Lookup lut(c);
    const ClColor* colors = c.dst->clPalette.colors;
    const int64_t sw = c.sw, dw = c.dw;
    int64_t last = -1;
    for (int64_t r = 0; r < c.sh; r++) {
        const int64_t j = (128 + r * fy) >> 8;
        if (j >= c.dh)
            break;
        const bool first = j != last;
        last = j;
        const unsigned char* src = SourceRow(c, r);
        unsigned char* dst = DestRow(c, j);
        int64_t acc = 128;
        for (int64_t i = 0; i < sw; i++, acc += fx) {
            const int64_t col = acc >> 8;
            if (col >= dw)
                break;
            const unsigned char p = src[i];
            if (lut.index[p] == -2)
                continue;
            if (!first) {
                // A further row into the same destination row: the colour
                // nearer to the area-weighted one wins, so dark lines stay.
                const unsigned char now = dst[col];
                if (decidedFor[p] != now) {
                    decidedFor[p] = now;
                    decision[p] = lut.index[p] != now && own[p] < Dist2(PaletteColorRgb(colors[now]), weighted[p]);
                }
                if (!decision[p])
                    continue;
            }
            const int v = lut.Get(c, p);
            if (v >= 0)
                dst[col] = (unsigned char)v;
        }
    }
}

} // namespace

int TransparentStretchCVLBits(BitmapRec* bitmap, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                              const unsigned char* pixels, int srcHeight, int srcWidth, int count,
                              const CL_RGBQUAD* quads, int transparent, uint32_t key)
{
    if (!BmIsValid(bitmap) || pixels == nullptr || srcWidth <= 0 || srcHeight <= 0)
        return 0;
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
        return 0;
    const int W = bitmap->nWidth, H = bitmap->nHeight;
    if ((int64_t)sx >= srcWidth || (int64_t)sx + sw <= 0 || (int64_t)sy >= srcHeight || (int64_t)sy + sh <= 0)
        return 0;
    if ((int64_t)dx >= W || (int64_t)dx + dw <= 0 || (int64_t)dy >= H || (int64_t)dy + dh <= 0)
        return 0;

    static Copy c; // one copy at a time (the library is not re-entrant)
    c.dst = bitmap;
    c.pixels = pixels;
    c.srcW = srcWidth;
    c.srcH = srcHeight;
    const int n = quads == nullptr ? 0 : count < 0 ? 0 : count > 256 ? 256 : count;
    for (int i = 0; i < 256; i++)
        c.rgb[i] = i < n ? PaletteQuadRgb(quads[i]) : 0;
    c.transparent = transparent != 0;
    c.key = key & 0xFFFFFF;
    PaletteMapInit(&c.map);
    c.dx = dx, c.dy = dy, c.dw = dw, c.dh = dh, c.sx = sx, c.sy = sy, c.sw = sw, c.sh = sh;
    c.shift = (int64_t)sw * 3 / 2 < dw ? 14 : 8;
    // At least 1: extreme magnification would otherwise give a step of 0.
    c.xs = (int64_t)sw * (1 << c.shift) / dw;
    c.ys = (int64_t)sh * (1 << c.shift) / dh;
    if (c.xs < 1)
        c.xs = 1;
    if (c.ys < 1)
        c.ys = 1;
    if (!Clip(c))
        return 0;
    if (c.shift == 8 && c.xs > 256)
        Shrink(c);
    else
        Expand(c);
    return 0;
}

int StretchCVLBits(BitmapRec* work, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                   const unsigned char* pixels, int srcHeight, int srcWidth, int count, const CL_RGBQUAD* quads)
{
    return TransparentStretchCVLBits(work, dx, dy, dw, dh, sx, sy, sw, sh, pixels, srcHeight, srcWidth, count, quads,
                                     0, 0);
}
