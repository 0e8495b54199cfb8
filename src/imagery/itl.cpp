// Bitmap library. Steps and clipping ratios are Q18, rotation Q12, transforms Q14;
// positions are kept in 64 bits so that picture files wider than 8,192 pixels
// neither wrap nor change the results of smaller ones.
#include "imagery/itl.h"

#include "kernel/h_memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Bilinear weights for each eighth-pixel position, indexed [fy][fx] and packed as four bytes:
// top-left, top-right, bottom-left, bottom-right. itlInit fills the table; before that every
// weight is 0 and each linear sample stores black.
U32 gBiLin[8][8];

namespace {

constexpr int Q18 = 18;
// 1.0 in Q18, the unit of the copy steps and the clip ratios.
constexpr S64 ONE18 = (S64)1 << Q18;

// Pixel formats as (source, destination) pairs: load three channels, store them.
// A 24-bit source for a 16-bit destination is read as its truncated 5-6-5 fields.
struct F16to16 {
    // SD and DD are the source and destination bytes per pixel; the channels are the raw 5, 6 and
    // 5 bit fields, so a 16-to-16 copy loses nothing.
    static constexpr int SD = 2, DD = 2;
    static void Load(const U8* p, int c[3])
    {
        U16 v;
        std::memcpy(&v, p, 2);
        c[0] = v >> 11;
        c[1] = (v >> 5) & 63;
        c[2] = v & 31;
    }
    static void Store(U8* p, const int c[3])
    {
        const U16 v = (U16)(c[0] << 11 | c[1] << 5 | c[2]);
        std::memcpy(p, &v, 2);
    }
};
// Keeps the top bits of each byte: 255, 255, 255 becomes 31, 63, 31, the white of 5-6-5.
struct F24to16 {
    static constexpr int SD = 3, DD = 2;
    static void Load(const U8* p, int c[3])
    {
        c[0] = p[0] >> 3;
        c[1] = p[1] >> 2;
        c[2] = p[2] >> 3;
    }
    static void Store(U8* p, const int c[3]) { F16to16::Store(p, c); }
};
struct F24to24 {
    static constexpr int SD = 3, DD = 3;
    static void Load(const U8* p, int c[3])
    {
        c[0] = p[0];
        c[1] = p[1];
        c[2] = p[2];
    }
    static void Store(U8* p, const int c[3])
    {
        p[0] = (U8)c[0];
        p[1] = (U8)c[1];
        p[2] = (U8)c[2];
    }
};

// The offset is computed in size_t so that y x width x depth cannot wrap an int on large bitmaps.
inline const U8* Pixel(const ItlImage* im, int x, int y) { return im->data + ((size_t)y * im->width + x) * im->depth; }
inline U8* Pixel(ItlImage* im, int x, int y) { return im->data + ((size_t)y * im->width + x) * im->depth; }

// One bilinear sample with P00 at p; neighbours with weight 0 are not read.
template <class F> inline void Blend(const ItlImage* src, const U8* p, int fx, int fy, U8* out)
{
    // For any fx and fy the four weights sum to 32, as checked over the parity cases, so the shift
    // by 5 below returns each channel to its range; fx 3, fy 5 gives 8, 4, 12 and 8.
    const U32 w = gBiLin[fy][fx];
    const int lt = w & 255, rt = (w >> 8) & 255, lb = (w >> 16) & 255, rb = w >> 24;
    int a[3], s[3];
    F::Load(p, a);
    for (int k = 0; k < 3; k++)
        s[k] = lt * a[k];
    // The row stride comes from the source width and F::SD, so the source depth must equal F::SD.
    const size_t row = (size_t)src->width * F::SD;
    if (rt) {
        F::Load(p + F::SD, a);
        for (int k = 0; k < 3; k++)
            s[k] += rt * a[k];
    }
    if (lb) {
        F::Load(p + row, a);
        for (int k = 0; k < 3; k++)
            s[k] += lb * a[k];
    }
    if (rb) {
        F::Load(p + row + F::SD, a);
        for (int k = 0; k < 3; k++)
            s[k] += rb * a[k];
    }
    for (int k = 0; k < 3; k++)
        s[k] >>= 5;
    F::Store(out, s);
}

bool Usable(const ItlImage* im) { return im != nullptr && im->data != nullptr && im->width > 0 && im->height > 0; }

template <class F> int CopyNear(const ItlImage* src, ItlImage* dst, ItlRect* sr, ItlRect* dr)
{
    if (!itlCheckRects(src, dst, sr, dr))
        return 0;
    // Source pixels per destination pixel in Q18. Mapping 100 source columns onto 40 gives a step
    // of 2.5, so destination columns take source columns 0, 2, 5, 7 and so on.
    const S64 stepX = ((S64)sr->width << Q18) / dr->width;
    const S64 stepY = ((S64)sr->height << Q18) / dr->height;
    S64 accY = 0;
    int c[3];
    for (int j = 0; j < dr->height; j++, accY += stepY) {
        const int sy = sr->top + (int)(accY >> Q18);
        U8* out = Pixel(dst, dr->left, dr->top + j);
        S64 accX = 0;
        for (int i = 0; i < dr->width; i++, accX += stepX, out += F::DD) {
            F::Load(Pixel(src, sr->left + (int)(accX >> Q18), sy), c);
            F::Store(out, c);
        }
    }
    return 1;
}

template <class F> int CopyLinear(const ItlImage* src, ItlImage* dst, ItlRect* sr, ItlRect* dr)
{
    if (!itlCheckRects(src, dst, sr, dr))
        return 0;
    const S64 stepX = ((S64)sr->width << Q18) / dr->width;
    const S64 stepY = ((S64)sr->height << Q18) / dr->height;
    S64 accY = 0;
    for (int j = 0; j < dr->height; j++, accY += stepY) {
        const int sy = sr->top + (int)(accY >> Q18);
        // The top three fraction bits give the weight row: a position half way between rows gives
        // (0.5 x 2^18) >> 15 = 4. On the last source row the fraction is forced to 0, so Blend
        // reads no row below the image; the last column is treated the same way.
        const int fy = sy == src->height - 1 ? 0 : (int)((accY >> 15) & 7);
        U8* out = Pixel(dst, dr->left, dr->top + j);
        S64 accX = 0;
        for (int i = 0; i < dr->width; i++, accX += stepX, out += F::DD) {
            const int sx = sr->left + (int)(accX >> Q18);
            const int fx = sx == src->width - 1 ? 0 : (int)((accX >> 15) & 7);
            Blend<F>(src, Pixel(src, sx, sy), fx, fy, out);
        }
    }
    return 1;
}

template <class F> int CopyPlain(const ItlImage* src, ItlImage* dst, ItlRect* sr, ItlRect* dr)
{
    if (!itlCheckRects(src, dst, sr, dr))
        return 0;
    // Walks the source size because itlCopyImage chooses the plain copy only for equal sizes, and
    // equal sizes stay equal through clipping since their ratio is exactly 1.0.
    for (int j = 0; j < sr->height; j++) {
        const U8* in = Pixel(src, sr->left, sr->top + j);
        U8* out = Pixel(dst, dr->left, dr->top + j);
        if constexpr (F::SD == F::DD) {
            std::memcpy(out, in, (size_t)sr->width * F::SD);
        } else {
            int c[3];
            for (int i = 0; i < sr->width; i++, in += F::SD, out += F::DD) {
                F::Load(in, c);
                F::Store(out, c);
            }
        }
    }
    return 1;
}

// The rotation and the transform: X = u m0 + v m1, Y = u m2 + v m3 in Q(q) for
// destination offsets (u, v) from its centre; nearest sampling takes columns up to
// the source width minus nearLast, bilinear up to the width minus 2.
struct Affine {
    S64 m[4];
    int q;
    int nearLast;
};

template <class F, bool Linear>
void Map(const ItlImage* src, ItlImage* dst, int scx, int scy, int dcx, int dcy, const Affine& a)
{
    // Bilinear sampling also reads col + 1 and row + 1, so its last start is two short of the
    // edge; nearest sampling stops nearLast short.
    const int maxX = src->width - (Linear ? 2 : a.nearLast);
    const int maxY = src->height - (Linear ? 2 : a.nearLast);
    // The accumulators start at destination pixel (0, 0), seen as offset -dcx, -dcy from the
    // destination centre. Each step along x adds m0 and m2, and each row adds m1 and m3.
    S64 rowX = (S64)(0 - dcx) * a.m[0] + (S64)(0 - dcy) * a.m[1];
    S64 rowY = (S64)(0 - dcx) * a.m[2] + (S64)(0 - dcy) * a.m[3];
    int c[3];
    for (int y = 0; y < dst->height; y++, rowX += a.m[1], rowY += a.m[3]) {
        S64 X = rowX, Y = rowY;
        U8* out = Pixel(dst, 0, y);
        for (int x = 0; x < dst->width; x++, X += a.m[0], Y += a.m[2], out += F::DD) {
            if (Linear) {
                const S64 col = scx + (X >> a.q), row = scy + (Y >> a.q);
                // Destination pixels that map outside the source are left as they were, not
                // cleared.
                if (col < 0 || col > maxX || row < 0 || row > maxY)
                    continue;
                // The integer part comes from shifting by q bits, and the weight index from the
                // three bits just below the point.
                Blend<F>(src, Pixel(src, (int)col, (int)row), (int)((X >> (a.q - 3)) & 7), (int)((Y >> (a.q - 3)) & 7),
                         out);
            } else {
                // Rounds to nearest: with q 12, X = 6144 (1.5) gives 6144 >> 11 = 3, then (3 + 1)
                // >> 1 = 2.
                const S64 col = scx + (((X >> (a.q - 1)) + 1) >> 1), row = scy + (((Y >> (a.q - 1)) + 1) >> 1);
                if (col < 0 || col > maxX || row < 0 || row > maxY)
                    continue;
                F::Load(Pixel(src, (int)col, (int)row), c);
                F::Store(out, c);
            }
        }
    }
}

// Rotation sines and cosines in Q12, nearest sampling up to the last column and row.
Affine RotationOf(float angleDegrees)
{
    // Degrees to radians, then each value is scaled by 8192 and halved with rounding into Q12. At
    // 30 degrees, sin gives 4096 and (4096 + 1) >> 1 = 2048; cos gives 7094 and then 3547.
    const float radians = angleDegrees * 0.017453292f;
    const S64 s = ((int)(std::sin((double)radians) * 8192) + 1) >> 1;
    const S64 c = ((int)(std::cos((double)radians) * 8192) + 1) >> 1;
    // The matrix c, -s, s, c makes X = u cos - v sin and Y = u sin + v cos.
    return Affine{{c, -s, s, c}, 12, 1};
}

// Transform coefficients in Q14; nearest sampling stops one column and row short.
Affine TransformOf(const float coefficients[4])
{
    Affine a{{}, 14, 2};
    for (int k = 0; k < 4; k++)
        a.m[k] = ((int)(coefficients[k] * 32768) + 1) >> 1;
    return a;
}

// A format routine called directly with bitmaps of other depths draws nothing.
template <class F, bool Linear>
void MapFormat(const ItlImage* src, ItlImage* dst, int scx, int scy, int dcx, int dcy, const Affine& a)
{
    if (!Usable(src) || !Usable(dst) || src->depth != F::SD || dst->depth != F::DD)
        return;
    Map<F, Linear>(src, dst, scx, scy, dcx, dcy, a);
}

// One side of a clip: `a` loses `cut` pixels at its start, `b` loses round(cut x r) (Q18).
S64 Scaled(S64 cut, S64 r) { return r == ONE18 ? cut : (((cut * r) >> 17) + 1) >> 1; }

// Clips (ap, aw) against [0, limit) and carries the cut over to (bp, bw) with ratio r = bw / aw in Q18.
bool ClipAxis(int* ap, int* aw, int* bp, int* bw, int limit)
{
    // The ratio of the other side's size to this one's in Q18, taken before either changes; aw 100
    // with bw 50 gives 0.5, or 131072.
    const S64 r = ((S64)*bw << Q18) / *aw;
    // A cut at the start: ap -10 with aw 100 leaves 90. The other side loses Scaled(10, 0.5),
    // where 1310720 >> 17 = 10, then (10 + 1) >> 1 = 5, so bw becomes 45 and bp moves on by 5.
    if (*ap < 0) {
        const S64 w = (S64)*aw + *ap;
        if (w <= 0)
            return false;
        const S64 k = Scaled(-(S64)*ap, r);
        if ((S64)*bw - k < 1)
            return false;
        *aw = (int)w;
        *bw = (int)(*bw - k);
        *bp = (int)(*bp + k);
        *ap = 0;
    }
    // A cut at the end drops the part past limit and recomputes the other side's width from the
    // kept width: 90 kept at ratio 0.5 gives 45. A cut that leaves nothing on either side refuses
    // the copy.
    if ((S64)*ap + *aw > limit) {
        const S64 w = (S64)limit - *ap;
        if (w <= 0)
            return false;
        *aw = (int)w;
        const S64 nb = Scaled(w, r);
        if (nb < 1)
            return false;
        *bw = (int)nb;
    }
    return true;
}

} // namespace

void itlInit(void)
{
    for (int fy = 0; fy < 8; fy++)
        for (int fx = 0; fx < 8; fx++) {
            // Horizontal weights are 8 - fx and fx, vertical ones 8 - fy and fy. Each product out
            // of 64 is halved, the top-left and bottom-right rounding up, so every entry totals
            // 32.
            const U32 a = 8 - fx, b = fx, e = 8 - fy, d = fy;
            const U32 lt = (a * e + 1) / 2, rt = b * e / 2, lb = a * d / 2, rb = (b * d + 1) / 2;
            gBiLin[fy][fx] = lt | rt << 8 | lb << 16 | rb << 24;
        }
}

int itlAllocateImage(ItlImage* image, int width, int height, int depth, int clear)
{
    // All fields are written before the checks, so a failed call leaves data null and imageSize 0
    // with the requested dimensions recorded.
    image->data = nullptr;
    image->width = width;
    image->height = height;
    image->depth = depth;
    image->imageSize = 0;
    if (width <= 0 || height <= 0 || depth <= 0)
        return 0;
    // Computed in 64 bits, the byte count cannot wrap for any positive int width, height and
    // depth.
    const U64 n = (U64)width * (U64)height * (U64)depth;
    // The pools end the unit on a request above their largest block.
    if (n > H_MEMORY_u32LargestBlock())
        return 0;
    image->data = (U8*)H_MEMORY_pvMallocNoWait((U32)n);
    if (image->data == nullptr)
        return 0;
    image->imageSize = (unsigned)n;
    if (clear)
        std::memset(image->data, 0, (size_t)n);
    return 1;
}

void itlDeallocateImage(ItlImage* image)
{
    // The fields are reset, so a second call on the same image does nothing.
    if (image->data != nullptr)
        H_MEMORY_vFree(image->data);
    image->data = nullptr;
    image->imageSize = 0;
}

ItlRect* itlSetRect(ItlRect* rect, int left, int top, int width, int height)
{
    *rect = ItlRect{left, top, width, height};
    return rect;
}

int itlRectIntersect(const ItlRect* a, const ItlRect* b, ItlRect* out)
{
    // Edges are summed in 64 bits so that left + width past the int range cannot wrap, and the
    // width and height are clamped back into int range. out is always written, even with a
    // non-positive width or height, and the result is 1 only for at least 1 x 1.
    const S64 l = std::max(a->left, b->left), t = std::max(a->top, b->top);
    const S64 r = std::min((S64)a->left + a->width, (S64)b->left + b->width);
    const S64 bt = std::min((S64)a->top + a->height, (S64)b->top + b->height);
    const S64 w = std::clamp<S64>(r - l, -0x7FFFFFFF, 0x7FFFFFFF);
    const S64 h = std::clamp<S64>(bt - t, -0x7FFFFFFF, 0x7FFFFFFF);
    *out = ItlRect{(int)l, (int)t, (int)w, (int)h};
    return w >= 1 && h >= 1;
}

int itlCheckRects(const ItlImage* src, const ItlImage* dst, ItlRect* sr, ItlRect* dr)
{
    // Both rects are clipped in place and may already be changed when 0 is returned.
    if (sr->width <= 0 || sr->height <= 0 || dr->width <= 0 || dr->height <= 0)
        return 0;
    // The source into its image, the destination following in proportion...
    if (!ClipAxis(&sr->left, &sr->width, &dr->left, &dr->width, src->width))
        return 0;
    if (!ClipAxis(&sr->top, &sr->height, &dr->top, &dr->height, src->height))
        return 0;
    // ...then the destination into its image, the source following.
    if (!ClipAxis(&dr->left, &dr->width, &sr->left, &sr->width, dst->width))
        return 0;
    if (!ClipAxis(&dr->top, &dr->height, &sr->top, &sr->height, dst->height))
        return 0;
    return 1;
}

// The per-format routines pass the caller's rects straight to itlCheckRects, so the caller sees
// them clipped.
int itlCopyImage_16to16Near(const ItlImage* s, ItlImage* d, ItlRect* sr, ItlRect* dr)
{
    return CopyNear<F16to16>(s, d, sr, dr);
}
int itlCopyImage_16to16Linear(const ItlImage* s, ItlImage* d, ItlRect* sr, ItlRect* dr)
{
    return CopyLinear<F16to16>(s, d, sr, dr);
}
int itlCopyImage_16to16(const ItlImage* s, ItlImage* d, ItlRect* sr, ItlRect* dr)
{
    return CopyPlain<F16to16>(s, d, sr, dr);
}
int itlCopyImage_24to16Near(const ItlImage* s, ItlImage* d, ItlRect* sr, ItlRect* dr)
{
    return CopyNear<F24to16>(s, d, sr, dr);
}
int itlCopyImage_24to16Linear(const ItlImage* s, ItlImage* d, ItlRect* sr, ItlRect* dr)
{
    return CopyLinear<F24to16>(s, d, sr, dr);
}
int itlCopyImage_24to16(const ItlImage* s, ItlImage* d, ItlRect* sr, ItlRect* dr)
{
    return CopyPlain<F24to16>(s, d, sr, dr);
}
int itlCopyImage_24to24Near(const ItlImage* s, ItlImage* d, ItlRect* sr, ItlRect* dr)
{
    return CopyNear<F24to24>(s, d, sr, dr);
}
int itlCopyImage_24to24Linear(const ItlImage* s, ItlImage* d, ItlRect* sr, ItlRect* dr)
{
    return CopyLinear<F24to24>(s, d, sr, dr);
}
int itlCopyImage_24to24(const ItlImage* s, ItlImage* d, ItlRect* sr, ItlRect* dr)
{
    return CopyPlain<F24to24>(s, d, sr, dr);
}

int itlCopyImage(const ItlImage* src, ItlImage* dst, const ItlRect* srcRect, const ItlRect* dstRect, int method)
{
    if (!Usable(src) || !Usable(dst))
        return 0;
    // The rects are copied, so clipping never reaches the caller's own; a null rect means the
    // whole image.
    ItlRect sr = srcRect ? *srcRect : ItlRect{0, 0, src->width, src->height};
    ItlRect dr = dstRect ? *dstRect : ItlRect{0, 0, dst->width, dst->height};
    // Equal sizes take the plain copy whatever method was asked for.
    if (sr.width == dr.width && sr.height == dr.height)
        method = ITL_METHOD_PLAIN;
    // The key holds the source depth, destination depth and method in one byte each: 3 to 2 bytes
    // with method 1 gives 0x30201. Any other combination, such as 2 to 3 bytes, returns 0.
    switch ((src->depth << 16) | (dst->depth << 8) | method) {
    case 0x20200: return itlCopyImage_16to16Near(src, dst, &sr, &dr);
    case 0x20201: return itlCopyImage_16to16Linear(src, dst, &sr, &dr);
    case 0x20202: return itlCopyImage_16to16(src, dst, &sr, &dr);
    case 0x30200: return itlCopyImage_24to16Near(src, dst, &sr, &dr);
    case 0x30201: return itlCopyImage_24to16Linear(src, dst, &sr, &dr);
    case 0x30202: return itlCopyImage_24to16(src, dst, &sr, &dr);
    case 0x30300: return itlCopyImage_24to24Near(src, dst, &sr, &dr);
    case 0x30301: return itlCopyImage_24to24Linear(src, dst, &sr, &dr);
    case 0x30302: return itlCopyImage_24to24(src, dst, &sr, &dr);
    default: return 0;
    }
}

void itlRotateImage_16to16Near(const ItlImage* src, ItlImage* dst, int scx, int scy, int dcx, int dcy, float angle)
{
    MapFormat<F16to16, false>(src, dst, scx, scy, dcx, dcy, RotationOf(angle));
}
void itlRotateImage_16to16Linear(const ItlImage* src, ItlImage* dst, int scx, int scy, int dcx, int dcy, float angle)
{
    MapFormat<F16to16, true>(src, dst, scx, scy, dcx, dcy, RotationOf(angle));
}
void itlRotateImage_24to16Near(const ItlImage* src, ItlImage* dst, int scx, int scy, int dcx, int dcy, float angle)
{
    MapFormat<F24to16, false>(src, dst, scx, scy, dcx, dcy, RotationOf(angle));
}
void itlRotateImage_24to16Linear(const ItlImage* src, ItlImage* dst, int scx, int scy, int dcx, int dcy, float angle)
{
    MapFormat<F24to16, true>(src, dst, scx, scy, dcx, dcy, RotationOf(angle));
}
void itlRotateImage_24to24Near(const ItlImage* src, ItlImage* dst, int scx, int scy, int dcx, int dcy, float angle)
{
    MapFormat<F24to24, false>(src, dst, scx, scy, dcx, dcy, RotationOf(angle));
}
void itlRotateImage_24to24Linear(const ItlImage* src, ItlImage* dst, int scx, int scy, int dcx, int dcy, float angle)
{
    MapFormat<F24to24, true>(src, dst, scx, scy, dcx, dcy, RotationOf(angle));
}

namespace {
// The routine of a pair of depths and a sampling method, from a table in the
// order 16to16, 24to16, 24to24, each Near then Linear; none for other pairs.
template <class Routine> Routine RoutineOf(const ItlImage* src, const ItlImage* dst, int method, const Routine (&table)[6])
{
    // Only methods 0 and 1 index the table; any other method or depth pair calls nothing.
    if (!Usable(src) || !Usable(dst) || (method != 0 && method != 1))
        return nullptr;
    const int pair = src->depth == 2 && dst->depth == 2   ? 0
                     : src->depth == 3 && dst->depth == 2 ? 1
                     : src->depth == 3 && dst->depth == 3 ? 2
                                                          : -1;
    // For 24to16 Linear, pair 1 and method 1 give entry 3.
    return pair < 0 ? nullptr : table[2 * pair + method];
}
} // namespace

void itlRotateImage(const ItlImage* src, ItlImage* dst, int srcCentreX, int srcCentreY, int dstCentreX, int dstCentreY,
                    float angleDegrees, int method)
{
    using Rotation = void (*)(const ItlImage*, ItlImage*, int, int, int, int, float);
    static const Rotation kRoutines[6] = {itlRotateImage_16to16Near, itlRotateImage_16to16Linear,
                                          itlRotateImage_24to16Near, itlRotateImage_24to16Linear,
                                          itlRotateImage_24to24Near, itlRotateImage_24to24Linear};
    if (Rotation r = RoutineOf(src, dst, method, kRoutines))
        r(src, dst, srcCentreX, srcCentreY, dstCentreX, dstCentreY, angleDegrees);
}

void itlTransformImage_16to16Near(const ItlImage* src, ItlImage* dst, int scx, int scy, int dcx, int dcy,
                                  const float coefficients[4])
{
    MapFormat<F16to16, false>(src, dst, scx, scy, dcx, dcy, TransformOf(coefficients));
}
void itlTransformImage_16to16Linear(const ItlImage* src, ItlImage* dst, int scx, int scy, int dcx, int dcy,
                                    const float coefficients[4])
{
    MapFormat<F16to16, true>(src, dst, scx, scy, dcx, dcy, TransformOf(coefficients));
}
void itlTransformImage_24to16Near(const ItlImage* src, ItlImage* dst, int scx, int scy, int dcx, int dcy,
                                  const float coefficients[4])
{
    MapFormat<F24to16, false>(src, dst, scx, scy, dcx, dcy, TransformOf(coefficients));
}
void itlTransformImage_24to16Linear(const ItlImage* src, ItlImage* dst, int scx, int scy, int dcx, int dcy,
                                    const float coefficients[4])
{
    MapFormat<F24to16, true>(src, dst, scx, scy, dcx, dcy, TransformOf(coefficients));
}
void itlTransformImage_24to24Near(const ItlImage* src, ItlImage* dst, int scx, int scy, int dcx, int dcy,
                                  const float coefficients[4])
{
    MapFormat<F24to24, false>(src, dst, scx, scy, dcx, dcy, TransformOf(coefficients));
}
void itlTransformImage_24to24Linear(const ItlImage* src, ItlImage* dst, int scx, int scy, int dcx, int dcy,
                                    const float coefficients[4])
{
    MapFormat<F24to24, true>(src, dst, scx, scy, dcx, dcy, TransformOf(coefficients));
}

void itlTransformImage(const ItlImage* src, ItlImage* dst, int srcCentreX, int srcCentreY, int dstCentreX,
                       int dstCentreY, const float coefficients[4], int method)
{
    using Transform = void (*)(const ItlImage*, ItlImage*, int, int, int, int, const float*);
    static const Transform kRoutines[6] = {itlTransformImage_16to16Near, itlTransformImage_16to16Linear,
                                           itlTransformImage_24to16Near, itlTransformImage_24to16Linear,
                                           itlTransformImage_24to24Near, itlTransformImage_24to24Linear};
    if (Transform t = RoutineOf(src, dst, method, kRoutines))
        t(src, dst, srcCentreX, srcCentreY, dstCentreX, dstCentreY, coefficients);
}

void itlScaleRotateImage(const ItlImage* src, ItlImage* dst, int srcCentreX, int srcCentreY, int dstCentreX,
                         int dstCentreY, float scaleX, float scaleY, float angleDegrees, int method)
{
    // Each row of the rotation is divided by its scale. Angle 0 with both scales 2 gives 0.5, 0,
    // 0, 0.5, so each destination pixel moves half a source pixel and the image is drawn twice as
    // large.
    const float radians = angleDegrees * 0.017453292f;
    const float s = std::sin(radians), c = std::cos(radians);
    const float m[4] = {c / scaleX, -s / scaleX, s / scaleY, c / scaleY};
    itlTransformImage(src, dst, srcCentreX, srcCentreY, dstCentreX, dstCentreY, m, method);
}
