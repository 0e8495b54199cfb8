#include "graphics/gr_context.h"

#include "graphics/gr_symbol.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace {

std::atomic<const COLOR*> s_pPalette{nullptr};
std::atomic<GR_UNDULATED_LINE_FN> s_pfnUndulated{nullptr};
std::atomic<GR_CROSS_LINE_FN> s_pfnCross{nullptr};

bool ctx_bValid(const GR_CONTEXT* gc) { return gc != nullptr && gc->pPixels != nullptr; }

bool ctx_bColorValid(WL_COLOR c)
{
    if (c & GR_DIRECT_COLOR)
        return (c & 0x7FFF0000u) == 0;
    return c < (WL_COLOR)GR_PALETTE_SIZE;
}

bool ctx_bInClip(const GR_CONTEXT* gc, S64 x, S64 y)
{
    return x >= gc->sClip.xmin && x <= gc->sClip.xmax && y >= gc->sClip.ymin && y <= gc->sClip.ymax;
}

// Coordinates handed on to 32-bit callers stay within this, so sums of two never overflow.
SINT ctx_nClampCoord(S64 v) { return (SINT)std::clamp<S64>(v, -(1 << 30), 1 << 30); }

// The pen or brush of the context, with the pattern that gates it.
struct Stroke {
    GR_CONTEXT* gc;
    COLOR c;
    SINT lo, hi;        // brush square offsets
    const GR_SET* pat;  // NULL: solid
    SINT patIndex;
    U32 patLength;
    bool hasWord;       // the pattern as a word: bit k at phase k, the length a power of two
    U64 word;
};

inline bool stroke_bWordBit(const Stroke& s, U32 phase) { return (s.word >> (phase & (s.patLength - 1))) & 1; }

inline void stroke_vDot(const Stroke& s, S64 x, S64 y)
{
    if (s.lo == 0 && s.hi == 0) {
        gr_vPlotClipped(s.gc, (SINT)x, (SINT)y, s.c);
        return;
    }
    // A square wholly inside the clip (the common case of a thick line) is
    // plotted without a test per pixel.
    if (ctx_bInClip(s.gc, x + s.lo, y + s.lo) && ctx_bInClip(s.gc, x + s.hi, y + s.hi)) {
        for (S64 yy = y + s.lo; yy <= y + s.hi; yy++)
            for (S64 xx = x + s.lo; xx <= x + s.hi; xx++)
                gr_vPlot(s.gc, (SINT)xx, (SINT)yy, s.c);
        return;
    }
    for (S64 yy = y + s.lo; yy <= y + s.hi; yy++)
        for (S64 xx = x + s.lo; xx <= x + s.hi; xx++)
            if (ctx_bInClip(s.gc, xx, yy))
                gr_vPlotClipped(s.gc, (SINT)xx, (SINT)yy, s.c);
}

inline bool stroke_bOn(const Stroke& s, U32 phase)
{
    if (s.pat == nullptr)
        return true;
    if (s.hasWord)
        return stroke_bWordBit(s, phase);
    U32 k = phase % s.patLength;
    return gr_bPatternBit(s.pat, s.patIndex, (SINT)(k % (U32)s.pat->nWidth), (SINT)(k / (U32)s.pat->nWidth));
}

S64 div_nCeil(__int128 a, __int128 b) // b > 0
{
    __int128 q = a / b;
    if ((a % b) != 0 && a > 0)
        q++;
    return (S64)q;
}

// First and last step i (0..major) whose minor offset floor((2 i minor + major) / (2 major))
// lies in [qlo, qhi]; minor > 0.
void line_vMinorRange(S64 major, S64 minor, S64 qlo, S64 qhi, S64* pFirst, S64* pLast)
{
    __int128 M = major, m = minor;
    *pFirst = div_nCeil((__int128)qlo * 2 * M - M, 2 * m);
    *pLast = div_nCeil((__int128)(qhi + 1) * 2 * M - M, 2 * m) - 1;
}

// A dot of the stroke's pen or brush square whose pixels all lie inside the clip box,
// combined by a raster mode known at compile time; p is the dot's anchor pixel.
template <int MODE> struct Dotter {
    S64 stride;
    COLOR c;
    SINT lo, hi;
    void Dot(COLOR* p) const
    {
        if (lo == 0 && hi == 0) {
            gr_vApplyMode<MODE>(*p, c);
            return;
        }
        for (S64 yy = lo; yy <= hi; yy++) {
            COLOR* row = p - yy * stride; // y grows upwards, rows downwards
            for (S64 xx = lo; xx <= hi; xx++)
                gr_vApplyMode<MODE>(row[xx], c);
        }
    }
};

COLOR* ctx_pPixel(const GR_CONTEXT* gc, S64 x, S64 y)
{
    return gc->pPixels + ((S64)gc->nHeight - 1 - y) * gc->nStride + x;
}

// The bits of a line pattern from phase k on, one per call.
class PatternWalk {
public:
    PatternWalk(const Stroke& s, U32 k)
        : pat_(s.pat), w_(s.pat != nullptr ? (U32)s.pat->nWidth : 1), h_(s.pat != nullptr ? s.patLength / w_ : 1)
    {
        if (pat_ == nullptr)
            return;
        base_ = pat_->pData + (S64)s.patIndex * pat_->nBytesPer;
        rowBytes_ = ((U32)pat_->nWidth + 7) / 8;
        Restart(k % s.patLength);
    }
    void Restart(U32 k)
    {
        kx_ = k % w_;
        ky_ = k / w_;
        row_ = base_ + (S64)ky_ * rowBytes_;
    }
    bool Next()
    {
        if (pat_ == nullptr)
            return true;
        const bool on = (row_[kx_ >> 3] >> (7 - (kx_ & 7))) & 1;
        if (++kx_ == w_) {
            kx_ = 0;
            row_ += rowBytes_;
            if (++ky_ == h_) {
                ky_ = 0;
                row_ = base_;
            }
        }
        return on;
    }

private:
    const GR_SET* pat_;
    U32 w_, h_;
    const U8* base_ = nullptr;
    U32 rowBytes_ = 0, kx_ = 0, ky_ = 0;
    const U8* row_ = nullptr;
};

// Steps first..last of a line whose dots all lie inside the clip box, walked by pixel
// address: p is step first's anchor, dA the step along the major axis, dB the one along
// the minor axis taken when the error term r passes 2 * major.
// A rectangle of rows from its lower-left pixel upwards; the two-pixel width of the
// common two-pixel brush along a steep line is written without an inner loop.
template <int MODE> void rect_vFill(COLOR* corner, S64 width, S64 rows, S64 stride, COLOR c)
{
    for (S64 yy = 0; yy < rows; yy++) {
        COLOR* row = corner - yy * stride;
        if (width == 2) {
            gr_vApplyMode<MODE>(row[0], c);
            gr_vApplyMode<MODE>(row[1], c);
            continue;
        }
        for (S64 xx = 0; xx < width; xx++)
            gr_vApplyMode<MODE>(row[xx], c);
    }
}

// The same steps for a solid brush wider than a pixel in a mode where drawing a pixel
// twice changes nothing: the squares of a run of steps that share the minor coordinate
// make one rectangle, written row by row instead of square by square.
template <int MODE>
void line_vInsideRuns(const Stroke& s, COLOR* p, S64 dA, S64 dB, S64 first, S64 last, S64 r, S64 minor, S64 major,
                      bool xMajor)
{
    const S64 stride = s.gc->nStride, twoMinor = 2 * minor, twoMajor = 2 * major;
    const S64 lo = s.lo, hi = s.hi;
    for (S64 i = first; i <= last;) {
        COLOR* a = p;
        S64 k = 0; // steps in this run
        for (;;) {
            k++;
            if (i++ == last)
                break;
            p += dA;
            r += twoMinor;
            if (r >= twoMajor) {
                p += dB;
                r -= twoMajor;
                break;
            }
        }
        // The run's anchor with the least x (x-major) or least y (y-major), then its
        // rectangle: k + size - 1 long, size wide.
        const S64 width = xMajor ? k - 1 + hi - lo + 1 : hi - lo + 1;
        const S64 rows = xMajor ? hi - lo + 1 : k - 1 + hi - lo + 1;
        const bool firstIsLeast = xMajor ? dA > 0 : dA < 0; // rows run downwards
        COLOR* corner = firstIsLeast ? a : a + (k - 1) * dA;
        corner += lo - lo * stride; // the square's lower-left pixel; y grows upwards
        rect_vFill<MODE>(corner, width, rows, stride, s.c);
    }
}

// Two neighbouring pixels of a row combined at once: the modes act bit by bit, so on a
// word they act on each pixel as on its own.
template <int MODE> inline void pair_vApply(COLOR* p, U32 c2)
{
    U32 v;
    if constexpr (MODE != GR_MODE_COPY)
        std::memcpy(&v, p, sizeof v);
    if constexpr (MODE == GR_MODE_AND)
        v &= c2;
    else if constexpr (MODE == GR_MODE_OR)
        v |= c2;
    else
        v = c2;
    std::memcpy(p, &v, sizeof v);
}

// The same steps for the two-pixel brush of the route legs in a mode where drawing a
// pixel twice changes nothing, along a slope too steep for long runs: each step's square
// is two pixel pairs, written without a branch.
template <int MODE> void line_vInsidePairs(const Stroke& s, COLOR* p, S64 dA, S64 dB, S64 n, S64 r, S64 minor, S64 major)
{
    const S64 stride = s.gc->nStride, twoMinor = 2 * minor, twoMajor = 2 * major;
    const U32 c2 = (U32)s.c * 0x10001u;
    for (S64 i = 0; i < n; i++) {
        pair_vApply<MODE>(p, c2);
        pair_vApply<MODE>(p - stride, c2); // the row above: y grows upwards
        p += dA;
        r += twoMinor;
        const S64 over = r >= twoMajor ? -1 : 0;
        p += dB & over;
        r -= twoMajor & over;
    }
}

template <int MODE>
void line_vInside(const Stroke& s, COLOR* p, S64 dA, S64 dB, S64 first, S64 last, S64 r, S64 minor, S64 major,
                  U32 phase0, bool xMajor)
{
    if constexpr (MODE != GR_MODE_XOR) {
        // Runs under four steps long on average are cheaper as squares.
        if (s.pat == nullptr && s.lo == 0 && s.hi == 1 && 4 * minor > major) {
            line_vInsidePairs<MODE>(s, p, dA, dB, last - first + 1, r, minor, major);
            return;
        }
        if (s.pat == nullptr && s.hi > s.lo) {
            line_vInsideRuns<MODE>(s, p, dA, dB, first, last, r, minor, major, xMajor);
            return;
        }
    }
    const Dotter<MODE> d{s.gc->nStride, s.c, s.lo, s.hi};
    const S64 twoMinor = 2 * minor, twoMajor = 2 * major;
    auto step = [&] {
        p += dA;
        r += twoMinor;
        if (r >= twoMajor) {
            p += dB;
            r -= twoMajor;
        }
    };
    if (s.pat == nullptr) {
        for (S64 i = first; i <= last; i++) {
            d.Dot(p);
            step();
        }
        return;
    }
    if (s.hasWord) {
        for (S64 i = first; i <= last; i++) {
            if (stroke_bWordBit(s, phase0 + (U32)i))
                d.Dot(p);
            step();
        }
        return;
    }
    PatternWalk bits(s, phase0 + (U32)first);
    for (S64 i = first; i <= last; i++) {
        if (phase0 + (U32)i == 0)
            bits.Restart(0); // the phase wrapped round
        if (bits.Next())
            d.Dot(p);
        step();
    }
}

// The direction and slope of a line's steps.
struct Steps {
    bool xMajor;
    S64 smaj, smin, minor, major;
};

// Whether the dots of two steps, and so of every step between them, lie inside the clip box.
bool line_bBoxInside(const Stroke& s, S64 xa, S64 ya, S64 xb, S64 yb)
{
    return ctx_bInClip(s.gc, std::min(xa, xb) + s.lo, std::min(ya, yb) + s.lo) &&
           ctx_bInClip(s.gc, std::max(xa, xb) + s.hi, std::max(ya, yb) + s.hi);
}

// Steps first..last, all inside the clip box, from step first's pixel (xF, yF) and error term r.
void line_vWalkInside(const Stroke& s, S64 xF, S64 yF, const Steps& st, S64 first, S64 last, S64 r, U32 phase0)
{
    const S64 stride = s.gc->nStride;
    const S64 dA = st.xMajor ? st.smaj : -st.smaj * stride, dB = st.xMajor ? -st.smin * stride : st.smin;
    COLOR* p = ctx_pPixel(s.gc, xF, yF);
    const S64 minor = st.minor, major = st.major;
    const bool xMajor = st.xMajor;
    switch (s.gc->nMode) {
    case GR_MODE_AND: line_vInside<GR_MODE_AND>(s, p, dA, dB, first, last, r, minor, major, phase0, xMajor); break;
    case GR_MODE_OR: line_vInside<GR_MODE_OR>(s, p, dA, dB, first, last, r, minor, major, phase0, xMajor); break;
    case GR_MODE_XOR: line_vInside<GR_MODE_XOR>(s, p, dA, dB, first, last, r, minor, major, phase0, xMajor); break;
    default: line_vInside<GR_MODE_COPY>(s, p, dA, dB, first, last, r, minor, major, phase0, xMajor); break;
    }
}

// Plots the Bresenham line (x0, y0)-(x1, y1), both ends included, only the steps whose
// brush can touch the clip box. Step i takes pattern phase phase0 + i, drawn or not, and
// the line leaves the phase on its end point, so the next line of a polyline repeats the
// shared vertex in step.
void line_vDraw(const Stroke& s, S64 x0, S64 y0, S64 x1, S64 y1)
{
    GR_CONTEXT* gc = s.gc;
    S64 dx = x1 - x0, dy = y1 - y0;
    S64 adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    S64 sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    bool xMajor = adx >= ady;
    S64 major = xMajor ? adx : ady, minor = xMajor ? ady : adx;
    S64 smaj = xMajor ? sx : sy, smin = xMajor ? sy : sx;
    S64 a0 = xMajor ? x0 : y0, b0 = xMajor ? y0 : x0;
    S64 amin = (xMajor ? gc->sClip.xmin : gc->sClip.ymin) - s.hi, amax = (xMajor ? gc->sClip.xmax : gc->sClip.ymax) - s.lo;
    S64 bmin = (xMajor ? gc->sClip.ymin : gc->sClip.xmin) - s.hi, bmax = (xMajor ? gc->sClip.ymax : gc->sClip.xmax) - s.lo;
    U32 phase0 = gc->u32PatternPhase;
    gc->u32PatternPhase += (U32)major;
    // Wholly inside, the common case: every step from the first, q = 0 and r = major.
    if (line_bBoxInside(s, x0, y0, x1, y1)) {
        line_vWalkInside(s, x0, y0, Steps{xMajor, smaj, smin, minor, major}, 0, major, major, phase0);
        return;
    }

    // Steps whose major coordinate is inside.
    S64 first = smaj > 0 ? amin - a0 : a0 - amax, last = smaj > 0 ? amax - a0 : a0 - amin;
    first = std::max<S64>(first, 0);
    last = std::min<S64>(last, major);
    if (minor > 0) {
        S64 qlo = smin > 0 ? bmin - b0 : b0 - bmax, qhi = smin > 0 ? bmax - b0 : b0 - bmin;
        S64 f, l;
        line_vMinorRange(major, minor, qlo, qhi, &f, &l);
        first = std::max(first, f);
        last = std::min(last, l);
    } else if (b0 < bmin || b0 > bmax) {
        return;
    }
    if (first > last)
        return;
    // q = floor((2 i minor + major) / (2 major)), kept as quotient and remainder.
    __int128 num = (__int128)2 * first * minor + major;
    S64 twoMajor = 2 * major;
    S64 q = major > 0 ? (S64)(num / twoMajor) : 0, r = major > 0 ? (S64)(num % twoMajor) : 0;

    // The dots of the first and last steps bound all the others: when both lie wholly
    // inside the clip box, so do the rest.
    const S64 qLast = major > 0 ? (S64)(((__int128)2 * last * minor + major) / twoMajor) : 0;
    const S64 aF = a0 + smaj * first, aL = a0 + smaj * last, bF = b0 + smin * q, bL = b0 + smin * qLast;
    const S64 xF = xMajor ? aF : bF, yF = xMajor ? bF : aF, xL = xMajor ? aL : bL, yL = xMajor ? bL : aL;
    if (line_bBoxInside(s, xF, yF, xL, yL)) {
        line_vWalkInside(s, xF, yF, Steps{xMajor, smaj, smin, minor, major}, first, last, r, phase0);
        return;
    }

    PatternWalk bits(s, phase0 + (U32)first);
    for (S64 i = first; i <= last; i++) {
        if (phase0 + (U32)i == 0)
            bits.Restart(0); // the phase wrapped round
        if (s.hasWord ? stroke_bWordBit(s, phase0 + (U32)i) : bits.Next()) {
            S64 a = a0 + smaj * i, b = b0 + smin * q;
            if (xMajor)
                stroke_vDot(s, a, b);
            else
                stroke_vDot(s, b, a);
        }
        r += 2 * minor;
        if (r >= twoMajor) {
            q++;
            r -= twoMajor;
        }
    }
}

// The context's tool, colour and pattern as a stroke. GR_SUCCESS with *pHook false: a plain
// line_vDraw; *pHook true: the chart engine's undulated or cross line draws it instead.
ERRORCODE ctx_eStroke(GR_CONTEXT* gc, Stroke* s, GR_UNDULATED_LINE_FN* pUndulated, GR_CROSS_LINE_FN* pCross)
{
    *s = Stroke{gc, gr_colResolve(gc->wlColor), 0, 0, nullptr, 0, 1, false, 0};
    *pUndulated = nullptr;
    *pCross = nullptr;
    if (gc->nTool == BRUSH) {
        s->lo = -((gc->nPixelSize - 1) / 2);
        s->hi = gc->nPixelSize / 2;
    }
    if (gc->nPatternStatus == GR_PATTERN_ON) {
        if (gc->nPatternType == 0 && gc->nPatternIndex == GR_PATTERN_UNDULATED) {
            *pUndulated = s_pfnUndulated.load();
        } else if (gc->nPatternType == 0 && gc->nPatternIndex == GR_PATTERN_CROSS) {
            *pCross = s_pfnCross.load();
        } else if (gc->nPatternIndex != GR_PATTERN_SOLID) {
            s->pat = gr_pGetPatternSet(gc->nPatternType);
            if (s->pat == nullptr)
                return GR_ERR_SLOT;
            if (gc->nPatternIndex < 0 || gc->nPatternIndex >= s->pat->nCount)
                return GR_ERR_INDEX;
            s->patIndex = gc->nPatternIndex;
            s->patLength = (U32)(s->pat->nWidth * s->pat->nHeight);
            if (const U64* words = gr_pGetPatternWords(gc->nPatternType); words != nullptr) {
                s->hasWord = true;
                s->word = words[s->patIndex];
            }
        }
    }
    return GR_SUCCESS;
}

// Draws a line with the context's tool, colour and pattern, or hands it to the chart
// engine's undulated and cross lines.
ERRORCODE ctx_eLine(GR_CONTEXT* gc, S64 x0, S64 y0, S64 x1, S64 y1)
{
    Stroke s;
    GR_UNDULATED_LINE_FN undulated;
    GR_CROSS_LINE_FN cross;
    const ERRORCODE e = ctx_eStroke(gc, &s, &undulated, &cross);
    if (e != GR_SUCCESS)
        return e;
    if (undulated != nullptr)
        return undulated(gc, ctx_nClampCoord(x0), ctx_nClampCoord(y0), ctx_nClampCoord(x1), ctx_nClampCoord(y1));
    if (cross != nullptr)
        return cross(gc, ctx_nClampCoord(x0), ctx_nClampCoord(y0), ctx_nClampCoord(x1), ctx_nClampCoord(y1), TRUE);
    line_vDraw(s, x0, y0, x1, y1);
    return GR_SUCCESS;
}

// Lines from the pen through each point with one stroke. A solid line of one step
// between pixels (most of a dense polyline) is its two end dots, plotted here.
template <int MODE> void poly_vDraw(const Stroke& s, const POINT* pPoints, U32 nCount)
{
    GR_CONTEXT* gc = s.gc;
    const Dotter<MODE> d{gc->nStride, s.c, s.lo, s.hi};
    S64 x0 = gc->nPenX, y0 = gc->nPenY;
    for (U32 i = 0; i < nCount; i++) {
        const S64 x1 = ctx_nClampCoord(pPoints[i].x), y1 = ctx_nClampCoord(pPoints[i].y);
        const S64 dx = x1 - x0, dy = y1 - y0;
        if (s.pat == nullptr && dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1 && line_bBoxInside(s, x0, y0, x1, y1)) {
            const bool moved = dx != 0 || dy != 0;
            gc->u32PatternPhase += moved ? 1 : 0;
            d.Dot(ctx_pPixel(gc, x0, y0));
            if (moved)
                d.Dot(ctx_pPixel(gc, x1, y1));
        } else {
            line_vDraw(s, x0, y0, x1, y1);
        }
        x0 = x1;
        y0 = y1;
    }
    gc->nPenX = (SINT)x0;
    gc->nPenY = (SINT)y0;
}

ERRORCODE ctx_eMovePen(GR_CONTEXT* gc, S64 x, S64 y)
{
    gc->nPenX = ctx_nClampCoord(x);
    gc->nPenY = ctx_nClampCoord(y);
    return ctx_bInClip(gc, gc->nPenX, gc->nPenY) ? GR_SUCCESS : GR_OUTSIDE_CLIP;
}

ERRORCODE ctx_eLineTo(GR_CONTEXT* gc, S64 x, S64 y)
{
    x = ctx_nClampCoord(x);
    y = ctx_nClampCoord(y);
    ERRORCODE e = ctx_eLine(gc, gc->nPenX, gc->nPenY, x, y);
    gc->nPenX = (SINT)x;
    gc->nPenY = (SINT)y;
    return e;
}

} // namespace

COLOR gr_colResolve(WL_COLOR wlColor)
{
    if (wlColor & GR_DIRECT_COLOR)
        return (COLOR)(wlColor & 0xFFFFu);
    const COLOR* p = s_pPalette.load(std::memory_order_relaxed);
    return (p != nullptr && wlColor < (WL_COLOR)GR_PALETTE_SIZE) ? p[wlColor] : 0;
}

void gr_vResolvePalette(COLOR* pOut, SINT n)
{
    const COLOR* p = s_pPalette.load(std::memory_order_relaxed);
    if (p != nullptr)
        std::copy_n(p, n, pOut);
    else
        std::fill_n(pOut, n, (COLOR)0);
}

void gr_vSpanClipped(GR_CONTEXT* gc, SINT x0, SINT x1, SINT y, COLOR c)
{
    if (y < gc->sClip.ymin || y > gc->sClip.ymax)
        return;
    x0 = std::max(x0, gc->sClip.xmin);
    x1 = std::min(x1, gc->sClip.xmax);
    if (x0 > x1)
        return;
    COLOR* p = gc->pPixels + (S64)(gc->nHeight - 1 - y) * gc->nStride + x0;
    size_t n = (size_t)(x1 - x0) + 1;
    switch (gc->nMode) {
    case GR_MODE_AND: for (size_t i = 0; i < n; i++) p[i] &= c; break;
    case GR_MODE_OR: for (size_t i = 0; i < n; i++) p[i] |= c; break;
    case GR_MODE_XOR: for (size_t i = 0; i < n; i++) p[i] ^= c; break;
    default: std::fill_n(p, n, c); break;
    }
}

ERRORCODE gr_SetPatternLineHooks(GR_UNDULATED_LINE_FN pfnUndulated, GR_CROSS_LINE_FN pfnCross)
{
    s_pfnUndulated.store(pfnUndulated);
    s_pfnCross.store(pfnCross);
    return GR_SUCCESS;
}

ERRORCODE gr_SetColorPalette(const COLOR* pPalette)
{
    if (pPalette == nullptr)
        return GR_ERR_ARGUMENT;
    s_pPalette.store(pPalette);
    return GR_SUCCESS;
}

ERRORCODE gr_InitGC(GR_CONTEXT* gc, SINT nWidth, SINT nHeight, void* pPixels)
{
    if (gc == nullptr)
        return GR_ERR_CONTEXT;
    if (pPixels == nullptr || nWidth <= 0 || nHeight <= 0 || nWidth > GR_MAX_SIZE || nHeight > GR_MAX_SIZE)
        return GR_ERR_ARGUMENT;
    *gc = GR_CONTEXT{};
    gc->pPixels = static_cast<COLOR*>(pPixels);
    gc->nWidth = nWidth;
    gc->nHeight = nHeight;
    gc->nStride = nWidth;
    gc->sClip = {0, 0, nWidth - 1, nHeight - 1};
    gc->wlColor = GR_DIRECT_COLOR;
    gc->nMode = GR_MODE_COPY;
    gc->nTool = STD_PEN;
    gc->nPixelSize = 1;
    gc->nFontZoomX = gc->nFontZoomY = 1;
    gc->nBitmapZoomX = gc->nBitmapZoomY = 1;
    return GR_SUCCESS;
}

ERRORCODE gr_SetClipBox(GR_CONTEXT* gc, SINT xmin, SINT ymin, SINT xmax, SINT ymax)
{
    if (!ctx_bValid(gc))
        return GR_ERR_CONTEXT;
    GL_BOX b = {std::max(xmin, 0), std::max(ymin, 0), std::min(xmax, gc->nWidth - 1), std::min(ymax, gc->nHeight - 1)};
    if (b.xmin > b.xmax || b.ymin > b.ymax)
        return GR_ERR_ARGUMENT;
    gc->sClip = b;
    return GR_SUCCESS;
}

ERRORCODE gr_SetColor(GR_CONTEXT* gc, WL_COLOR wlColor)
{
    if (!ctx_bValid(gc))
        return GR_ERR_CONTEXT;
    if (!ctx_bColorValid(wlColor))
        return GR_ERR_ARGUMENT;
    gc->wlColor = wlColor;
    return GR_SUCCESS;
}

namespace {

// A setter of one integer field with its range.
ERRORCODE ctx_eSet(GR_CONTEXT* gc, SINT GR_CONTEXT::*field, SINT v, SINT lo, SINT hi)
{
    if (!ctx_bValid(gc))
        return GR_ERR_CONTEXT;
    if (v < lo || v > hi)
        return GR_ERR_ARGUMENT;
    gc->*field = v;
    return GR_SUCCESS;
}

} // namespace

ERRORCODE gr_SetGMode(GR_CONTEXT* gc, SINT nMode) { return ctx_eSet(gc, &GR_CONTEXT::nMode, nMode, 0, 3); }

ERRORCODE gr_SetDrawingTool(GR_CONTEXT* gc, SINT nTool) { return ctx_eSet(gc, &GR_CONTEXT::nTool, nTool, 0, 1); }

ERRORCODE gr_SetPixelSize(GR_CONTEXT* gc, SINT nSize)
{
    return ctx_eSet(gc, &GR_CONTEXT::nPixelSize, nSize, 1, GR_MAX_PIXEL_SIZE);
}

ERRORCODE gr_SetPatternType(GR_CONTEXT* gc, SINT nSlot)
{
    ERRORCODE e = ctx_eSet(gc, &GR_CONTEXT::nPatternType, nSlot, 0, GR_PATTERN_SLOTS - 1);
    if (e == GR_SUCCESS)
        gc->u32PatternPhase = 0;
    return e;
}

ERRORCODE gr_SetPatternIndex(GR_CONTEXT* gc, SINT nIndex)
{
    ERRORCODE e = ctx_eSet(gc, &GR_CONTEXT::nPatternIndex, nIndex, 0, 255);
    if (e == GR_SUCCESS)
        gc->u32PatternPhase = 0;
    return e;
}

ERRORCODE gr_SetPatternStatus(GR_CONTEXT* gc, SINT nStatus)
{
    return ctx_eSet(gc, &GR_CONTEXT::nPatternStatus, nStatus, GR_PATTERN_OFF, GR_PATTERN_ON);
}

ERRORCODE gr_ResetPattern(GR_CONTEXT* gc)
{
    if (!ctx_bValid(gc))
        return GR_ERR_CONTEXT;
    gc->u32PatternPhase = 0;
    return GR_SUCCESS;
}

ERRORCODE gr_SetTranspAttr(GR_CONTEXT* gc, SINT nOn, WL_COLOR wlTransp)
{
    if (!ctx_bValid(gc))
        return GR_ERR_CONTEXT;
    if ((nOn != 0 && nOn != 1) || !ctx_bColorValid(wlTransp))
        return GR_ERR_ARGUMENT;
    gc->nTranspOn = nOn;
    gc->wlTransp = wlTransp;
    return GR_SUCCESS;
}

ERRORCODE gr_SetAbsPenPos(GR_CONTEXT* gc, SINT x, SINT y)
{
    if (!ctx_bValid(gc))
        return GR_ERR_CONTEXT;
    return ctx_eMovePen(gc, x, y);
}

ERRORCODE gr_SetRelPenPos(GR_CONTEXT* gc, SINT dx, SINT dy)
{
    if (!ctx_bValid(gc))
        return GR_ERR_CONTEXT;
    return ctx_eMovePen(gc, (S64)gc->nPenX + dx, (S64)gc->nPenY + dy);
}

ERRORCODE gr_DrawAbsLine(GR_CONTEXT* gc, SINT x, SINT y)
{
    if (!ctx_bValid(gc))
        return GR_ERR_CONTEXT;
    return ctx_eLineTo(gc, x, y);
}

ERRORCODE gr_DrawAbsPolyLine(GR_CONTEXT* gc, const POINT* pPoints, U32 nCount)
{
    if (!ctx_bValid(gc) || (pPoints == nullptr && nCount > 0))
        return GR_ERR_CONTEXT;
    Stroke s;
    GR_UNDULATED_LINE_FN undulated;
    GR_CROSS_LINE_FN cross;
    const ERRORCODE e = ctx_eStroke(gc, &s, &undulated, &cross);
    if (e != GR_SUCCESS || undulated != nullptr || cross != nullptr) {
        // Line by line, as the hooks and the errors go.
        ERRORCODE last = GR_SUCCESS;
        for (U32 i = 0; i < nCount; i++)
            last = ctx_eLineTo(gc, pPoints[i].x, pPoints[i].y);
        return last;
    }
    switch (gc->nMode) {
    case GR_MODE_AND: poly_vDraw<GR_MODE_AND>(s, pPoints, nCount); break;
    case GR_MODE_OR: poly_vDraw<GR_MODE_OR>(s, pPoints, nCount); break;
    case GR_MODE_XOR: poly_vDraw<GR_MODE_XOR>(s, pPoints, nCount); break;
    default: poly_vDraw<GR_MODE_COPY>(s, pPoints, nCount); break;
    }
    return GR_SUCCESS;
}

BOOLEAN gr_bRepeatedEndIsNoOp(const GR_CONTEXT* gc)
{
    if (gc == nullptr || gc->nMode == GR_MODE_XOR)
        return FALSE;
    const bool hooked = gc->nPatternStatus == GR_PATTERN_ON && gc->nPatternType == 0 &&
                        (gc->nPatternIndex == GR_PATTERN_UNDULATED || gc->nPatternIndex == GR_PATTERN_CROSS);
    return hooked ? FALSE : TRUE;
}

ERRORCODE gr_DrawRelLine(GR_CONTEXT* gc, SINT dx, SINT dy)
{
    if (!ctx_bValid(gc))
        return GR_ERR_CONTEXT;
    return ctx_eLineTo(gc, (S64)gc->nPenX + dx, (S64)gc->nPenY + dy);
}

ERRORCODE gr_SmartDrawLine(GR_CONTEXT* gc, SINT nMode, SINT x0, SINT y0, SINT x1, SINT y1)
{
    if (!ctx_bValid(gc))
        return GR_ERR_CONTEXT;
    if (nMode != 1)
        return GR_ERR_ARGUMENT;
    return ctx_eLine(gc, ctx_nClampCoord(x0), ctx_nClampCoord(y0), ctx_nClampCoord(x1), ctx_nClampCoord(y1));
}

namespace {

// The points of an arc as the chords' ends: k of n along the sweep, rounded to pixels.
// The angle is turned by a fixed rotation from point to point and set afresh from sine
// and cosine every 128 points (the turned value drifts by far less than the margin below
// over that many); where a coordinate lies so near a half that the turned value could
// round otherwise, the point is taken from sine and cosine, so every point is the one
// sine and cosine give.
class ArcWalk {
public:
    ArcWalk(double cx, double cy, SINT r, double start, double sweep, S64 n)
        : cx_(cx), cy_(cy), r_(r), start_(start), sweep_(sweep), n_(n), step_(sweep / (double)n),
          cd_(std::cos(step_)), sd_(std::sin(step_)), tol_(1e-9 * ((double)r + 1))
    {
    }

    [[gnu::always_inline]] void At(S64 k, S64* px, S64* py)
    {
        if (k % kResync != 0) {
            const double c = c_ * cd_ - s_ * sd_, s = s_ * cd_ + c_ * sd_;
            c_ = c;
            s_ = s;
            if (Clear(cx_ + r_ * c_, px) && Clear(cy_ + r_ * s_, py))
                return;
        }
        Exact(k);
        *px = ctx_nClampCoord(std::llround(cx_ + r_ * c_));
        *py = ctx_nClampCoord(std::llround(cy_ + r_ * s_));
    }

private:
    static constexpr S64 kResync = 128;

    [[gnu::noinline]] void Exact(S64 k)
    {
        const double a = start_ + sweep_ * (double)k / (double)n_;
        c_ = std::cos(a);
        s_ = std::sin(a);
    }
    // Whether v lies clear of a half, so that any value this near it rounds alike; if
    // so, *p is v rounded.
    bool Clear(double v, S64* p) const
    {
        // floor(v) by truncation: |v| stays far below 2^63 (centre and radius are bounded).
        S64 t = (S64)v;
        double fl = (double)t;
        if (fl > v) {
            t--;
            fl -= 1;
        }
        const double f = v - fl;
        if (std::fabs(f - 0.5) <= tol_ + std::fabs(v) * 1e-15)
            return false;
        *p = ctx_nClampCoord(t + (f > 0.5 ? 1 : 0));
        return true;
    }

    double cx_, cy_, r_, start_, sweep_;
    S64 n_;
    double step_, cd_, sd_, tol_;
    double c_ = 1, s_ = 0;
};

// Points 1..n of the walk joined with the plain stroke s from the pen on; see gr_DrawArc.
template <int MODE> void arc_vPlain(const Stroke& s, ArcWalk walk, S64 n, bool off, bool inside)
{
    GR_CONTEXT* gc = s.gc;
    const Dotter<MODE> d{gc->nStride, s.c, s.lo, s.hi};
    // A chord starts on the last one's end, plotted already with the same pattern bit:
    // plotting it again changes nothing, but in XOR mode, where it would undo it.
    bool again = true;
    S64 x, y;
    for (S64 k = 1; k <= n; k++) {
        walk.At(k, &x, &y);
        const S64 px = gc->nPenX, py = gc->nPenY;
        if (x == px && y == py && n != 1)
            continue;
        const S64 major = std::max(x > px ? x - px : px - x, y > py ? y - py : py - y);
        if (off) {
            gc->u32PatternPhase += (U32)major;
        } else if (major <= 1) {
            // The chord's two steps as line_vDraw takes them, its start only once.
            const U32 phase0 = gc->u32PatternPhase;
            gc->u32PatternPhase += (U32)major;
            if (again && stroke_bOn(s, phase0)) {
                if (inside)
                    d.Dot(ctx_pPixel(gc, px, py));
                else
                    stroke_vDot(s, px, py);
            }
            if (major == 1 && stroke_bOn(s, phase0 + 1)) {
                if (inside)
                    d.Dot(ctx_pPixel(gc, x, y));
                else
                    stroke_vDot(s, x, y);
            }
            again = MODE == GR_MODE_XOR;
        } else {
            line_vDraw(s, px, py, x, y);
            again = MODE == GR_MODE_XOR;
        }
        gc->nPenX = (SINT)x;
        gc->nPenY = (SINT)y;
    }
}

// A dot of a pen (SIZE 1) or a two-pixel brush (SIZE 2) wholly inside the clip box: the
// sector arcs' strokes, spared the brush loops.
template <int MODE, int SIZE> inline void arc_vDot(COLOR* p, S64 stride, COLOR c)
{
    gr_vApplyMode<MODE>(p[0], c);
    if constexpr (SIZE == 2) {
        gr_vApplyMode<MODE>(p[1], c);
        gr_vApplyMode<MODE>(p[-stride], c);
        gr_vApplyMode<MODE>(p[1 - stride], c);
    }
}

// Points 1..n of a solid arc wholly inside the clip box, in a mode where a pixel plotted
// twice stays as plotted once (all but XOR): the chord walk's pixels are then the dots of
// the points, in any order, so a point's dot is plotted without asking whether the point
// moved. Only the first point waits: the chord walk plots it only once some point leaves
// it (or for a single chord). A chord longer than a pixel is walked as a line, and the
// pen and pattern phase end where the chord walk leaves them. SIZE 0: any brush.
template <int MODE, int SIZE> void arc_vSolidInside(const Stroke& s, ArcWalk walk, S64 n)
{
    GR_CONTEXT* gc = s.gc;
    const Dotter<MODE> d{gc->nStride, s.c, s.lo, s.hi};
    const S64 stride = gc->nStride;
    auto dot = [&](S64 x, S64 y) {
        COLOR* p = ctx_pPixel(gc, x, y);
        if constexpr (SIZE == 0)
            d.Dot(p);
        else
            arc_vDot<MODE, SIZE>(p, stride, s.c);
    };
    const S64 x0 = gc->nPenX, y0 = gc->nPenY;
    S64 px = x0, py = y0, x = x0, y = y0;
    U32 moved = 0;
    bool left = n == 1;
    for (S64 k = 1; k <= n; k++) {
        walk.At(k, &x, &y);
        const S64 ax = x - px, ay = y - py;
        if ((U64)(ax + 1) > 2 || (U64)(ay + 1) > 2) {
            line_vDraw(s, px, py, x, y); // moves the phase itself
            left = true;
        } else {
            moved += (ax != 0) | (ay != 0);
            if (x != x0 || y != y0) {
                dot(x, y);
                left = true;
            }
        }
        px = x;
        py = y;
    }
    if (left)
        dot(x0, y0);
    gc->u32PatternPhase += moved;
    gc->nPenX = (SINT)x;
    gc->nPenY = (SINT)y;
}

} // namespace

ERRORCODE gr_DrawArc(GR_CONTEXT* gc, SINT dx, SINT dy, double dStart, double dEnd, SINT nRadius)
{
    if (!ctx_bValid(gc))
        return GR_ERR_CONTEXT;
    if (nRadius < 0 || nRadius > (1 << 24) || !std::isfinite(dStart) || !std::isfinite(dEnd) ||
        std::fabs(dStart) > 1e6 || std::fabs(dEnd) > 1e6)
        return GR_ERR_ARGUMENT;
    const double twoPi = 2 * M_PI;
    if (dEnd < dStart)
        dEnd += twoPi * std::ceil((dStart - dEnd) / twoPi);
    double sweep = std::min(dEnd - dStart, twoPi);
    double cx = (double)gc->nPenX + dx, cy = (double)gc->nPenY + dy;
    // Chords of at most a pixel, but never more than a few thousand of them.
    S64 n = std::clamp<S64>((S64)std::ceil(sweep * nRadius), 1, 8192);
    ArcWalk walk(cx, cy, nRadius, dStart, sweep, n);
    S64 x, y;
    walk.At(0, &x, &y);
    ctx_eMovePen(gc, x, y);
    Stroke s;
    GR_UNDULATED_LINE_FN undulated;
    GR_CROSS_LINE_FN cross;
    ERRORCODE e = ctx_eStroke(gc, &s, &undulated, &cross);
    if (e != GR_SUCCESS || undulated != nullptr || cross != nullptr) {
        e = GR_SUCCESS;
        for (S64 k = 1; k <= n && !GR_bIsError(e); k++) {
            walk.At(k, &x, &y);
            if (x != gc->nPenX || y != gc->nPenY || n == 1)
                e = ctx_eLineTo(gc, x, y);
        }
        return e;
    }
    // A plain stroke: the circle's square, widened by the brush, against the clip box.
    // Off it nothing is plotted and only the pen and the pattern phase move; chords of a
    // pixel are plotted as their end dots, without the clipping line walk, and wholly
    // inside it without a clip test.
    const double x0 = cx - nRadius + s.lo, x1 = cx + nRadius + s.hi;
    const double y0 = cy - nRadius + s.lo, y1 = cy + nRadius + s.hi;
    const GL_BOX& clip = gc->sClip;
    const bool off = x1 < clip.xmin || x0 > clip.xmax || y1 < clip.ymin || y0 > clip.ymax;
    const bool inside = x0 >= clip.xmin && x1 <= clip.xmax && y0 >= clip.ymin && y1 <= clip.ymax;
    if (inside && s.pat == nullptr && gc->nMode != GR_MODE_XOR) {
        const SINT size = s.hi - s.lo + 1;
        switch (gc->nMode) {
        case GR_MODE_AND: arc_vSolidInside<GR_MODE_AND, 0>(s, walk, n); break;
        case GR_MODE_OR: arc_vSolidInside<GR_MODE_OR, 0>(s, walk, n); break;
        default:
            if (size == 1)
                arc_vSolidInside<GR_MODE_COPY, 1>(s, walk, n);
            else if (size == 2 && s.lo == 0)
                arc_vSolidInside<GR_MODE_COPY, 2>(s, walk, n);
            else
                arc_vSolidInside<GR_MODE_COPY, 0>(s, walk, n);
            break;
        }
        return GR_SUCCESS;
    }
    switch (gc->nMode) {
    case GR_MODE_AND: arc_vPlain<GR_MODE_AND>(s, walk, n, off, inside); break;
    case GR_MODE_OR: arc_vPlain<GR_MODE_OR>(s, walk, n, off, inside); break;
    case GR_MODE_XOR: arc_vPlain<GR_MODE_XOR>(s, walk, n, off, inside); break;
    default: arc_vPlain<GR_MODE_COPY>(s, walk, n, off, inside); break;
    }
    return GR_SUCCESS;
}

ERRORCODE gr_DrawRectangle(GR_CONTEXT* gc, SINT x, SINT y, SINT nWidth, SINT nHeight)
{
    if (!ctx_bValid(gc))
        return GR_ERR_CONTEXT;
    if (nWidth < 0 || nHeight < 0)
        return GR_ERR_ARGUMENT;
    S64 x0 = std::max<S64>(x, gc->sClip.xmin), x1 = std::min<S64>((S64)x + nWidth - 1, gc->sClip.xmax);
    S64 y0 = std::max<S64>(y, gc->sClip.ymin), y1 = std::min<S64>((S64)y + nHeight - 1, gc->sClip.ymax);
    COLOR c = gr_colResolve(gc->wlColor);
    for (S64 row = y0; row <= y1 && x0 <= x1; row++)
        gr_vSpanClipped(gc, (SINT)x0, (SINT)x1, (SINT)row, c);
    return GR_SUCCESS;
}

namespace {

// One pixel kept to the surface only: the callers clip to their own box.
ERRORCODE ctx_eSurfacePixel(GR_CONTEXT* gc, SINT x, SINT y)
{
    if (!ctx_bValid(gc))
        return GR_ERR_CONTEXT;
    if (x < 0 || y < 0 || x >= gc->nWidth || y >= gc->nHeight)
        return GR_OUTSIDE_CLIP;
    gr_vPlot(gc, x, y, gr_colResolve(gc->wlColor));
    return GR_SUCCESS;
}

} // namespace

ERRORCODE gf_PutPixel(GR_CONTEXT* gc, SINT x, SINT y) { return ctx_eSurfacePixel(gc, x, y); }

ERRORCODE gr_SetPixel(GR_CONTEXT* gc, SINT x, SINT y) { return ctx_eSurfacePixel(gc, x, y); }

ERRORCODE gr_PutStraightPoint(GR_CONTEXT* gc, SINT x, SINT y)
{
    if (!ctx_bValid(gc))
        return GR_ERR_CONTEXT;
    if (!ctx_bInClip(gc, x, y))
        return GR_OUTSIDE_CLIP;
    gr_vPlotClipped(gc, x, y, gr_colResolve(gc->wlColor));
    return GR_SUCCESS;
}
