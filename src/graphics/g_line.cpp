/*
 * Draws lines into a BITMAP in logical coordinates, where y grows upward. Horizontal and vertical
 * lines take a clipped path that writes memory directly, filling opaque rows two pixels per 32-bit
 * store or blending each pixel. Other lines go to line_Draw, which cuts very long segments to the
 * clip rectangle and then steps pixel by pixel through G_PIXEL_vPut. Thick lines are the centre
 * line plus shifted copies; patterned lines are axis-aligned only and are clipped to the
 * full-screen bounds.
 */
#include "graphics/g_line.h"

#include "graphics/g_pixel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Fills n pixels from p, two per 32-bit store once the address is word-aligned.
void line_vFillRun(COLOR* p, S64 n, COLOR color)
{
    if (n <= 0)
        return;
    // Bit 1 of the address set means p sits halfway into a 32-bit word, so one pixel is written
    // alone first; n = 5 at such an address gives one pixel, then two words.
    if ((reinterpret_cast<uintptr_t>(p) & 2) != 0) {
        *p++ = color;
        n--;
    }
    U32 pair = (U32)color | ((U32)color << 16);
    U32* w = reinterpret_cast<U32*>(p);
    G_PIXEL_vFillWords(w, n / 2, pair);
    if (n & 1)
        p[n - 1] = color;
}

// Cuts [a, b] (either order) to [lo, hi]; false when nothing remains.
bool line_bCut(PIXEL a, PIXEL b, PIXEL lo, PIXEL hi, PIXEL* pFrom, PIXEL* pTo)
{
    PIXEL from = std::max(std::min(a, b), lo);
    PIXEL to = std::min(std::max(a, b), hi);
    if (from > to)
        return false;
    *pFrom = from;
    *pTo = to;
    return true;
}

// Horizontal or vertical run, opaque or blended; returns false for other lines.
bool line_bStraight(BITMAP* pDest, COLOR color, const POINT* s, const POINT* e, int alpha)
{
    PIXEL from, to;
    if (s->x == e->x) {
        // Returning true when nothing is visible still counts as handled, so the caller does not
        // pass the line on to line_Draw.
        if (s->x < pDest->s32ClipLeft || s->x > pDest->s32ClipRight)
            return true;
        if (!line_bCut(s->y, e->y, pDest->s32ClipBottom, pDest->s32ClipTop, &from, &to))
            return true;
        // One stride forward in memory is one logical row down, so the walk starts at the top end,
        // to, and moves down to from.
        COLOR* p = G_BITMAP_pcolLogical(pDest, s->x, to);
        U32 stride = pDest->__u32PixelWidthOfBuffer;
        for (PIXEL y = to; y >= from; y--, p += stride)
            *p = alpha < 0 ? color : G_PIXEL_colorBlend(color, *p, (U32)alpha);
        return true;
    }
    if (s->y == e->y) {
        if (s->y < pDest->s32ClipBottom || s->y > pDest->s32ClipTop)
            return true;
        if (!line_bCut(s->x, e->x, pDest->s32ClipLeft, pDest->s32ClipRight, &from, &to))
            return true;
        COLOR* p = G_BITMAP_pcolLogical(pDest, from, s->y);
        if (alpha < 0) {
            line_vFillRun(p, (S64)to - from + 1, color);
        } else {
            for (S64 i = 0; i <= (S64)to - from; i++)
                p[i] = G_PIXEL_colorBlend(color, p[i], (U32)alpha);
        }
        return true;
    }
    return false;
}

// Lines longer than this are cut to the clip rectangle (with a margin) before stepping,
// so a segment with far-off ends costs its visible length, not its full length.
constexpr S64 LINE_MAX_STEPS = 1 << 14;
constexpr double LINE_CUT_MARGIN = 2.0;

// Liang–Barsky clipping: the segment is (x0, y0) + t(dx, dy), and each side of the clip rectangle
// widened by LINE_CUT_MARGIN raises t0 (p < 0, entering) or lowers t1 (p > 0, leaving); a side
// parallel to the segment rejects it only when q < 0. With clip 0..99 on both axes, (-40000, 0) to
// (40000, 100) gives t0 = 0.499975 and t1 = 0.5012625, so the new ends are (-2, 50) and (101, 50).
bool line_bCutLong(const BITMAP* pDest, POINT* s, POINT* e)
{
    double x0 = s->x, y0 = s->y, x1 = e->x, y1 = e->y;
    double dx = x1 - x0, dy = y1 - y0;
    double t0 = 0.0, t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - (pDest->s32ClipLeft - LINE_CUT_MARGIN), (pDest->s32ClipRight + LINE_CUT_MARGIN) - x0,
                         y0 - (pDest->s32ClipBottom - LINE_CUT_MARGIN), (pDest->s32ClipTop + LINE_CUT_MARGIN) - y0};
    for (int i = 0; i < 4; i++) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0)
                return false;
            continue;
        }
        double r = q[i] / p[i];
        if (p[i] < 0.0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
    }
    // t0 > t1 means the segment misses the widened rectangle and line_Draw draws nothing;
    // otherwise each cut end is rounded to a whole pixel about LINE_CUT_MARGIN beyond the clip
    // edge it crosses.
    if (t0 > t1)
        return false;
    POINT ns = {(PIXEL)std::lround(x0 + t0 * dx), (PIXEL)std::lround(y0 + t0 * dy)};
    POINT ne = {(PIXEL)std::lround(x0 + t1 * dx), (PIXEL)std::lround(y0 + t1 * dy)};
    *s = ns;
    *e = ne;
    return true;
}

} // namespace

void G_LINE_vSpan(BITMAP* pDest, COLOR color, PIXEL x0, PIXEL x1, PIXEL y)
{
    POINT s = {x0, y}, e = {x1, y};
    line_bStraight(pDest, color, &s, &e, -1);
}

void line_Draw(BITMAP* pDest, COLOR color, POINT* pStart, POINT* pEnd)
{
    POINT s = *pStart, e = *pEnd;
    S64 ex = std::llabs((S64)e.x - s.x), ey = std::llabs((S64)e.y - s.y);
    if (std::max(ex, ey) > LINE_MAX_STEPS) {
        if (!line_bCutLong(pDest, &s, &e))
            return;
    }
    // Wu and Rokne's symmetric double step, walking in from both ends at once.
    S64 a1 = s.x, b1 = s.y, a2 = e.x, b2 = e.y;
    S64 sign_x = (a2 - a1) < 0 ? -1 : 1;
    S64 sign_y = (b2 - b1) < 0 ? -1 : 1;
    S64 dx = (a2 - a1) * sign_x;
    S64 dy = (b2 - b1) * sign_y;
    S64 step = sign_x == sign_y ? 1 : -1;
    bool reverse = false;
    // Steep lines swap axes so a is always the major axis with dx >= dy and each step moves one
    // pixel along it; reverse swaps them back in plot.
    if (dy > dx) {
        std::swap(a1, b1);
        std::swap(a2, b2);
        std::swap(dx, dy);
        reverse = true;
    }
    S64 x, y, x1, y1;
    // The walk starts at the end with the smaller major coordinate; step, the product of the two
    // signs, says whether the minor coordinate rises or falls along it.
    if (a1 > a2) {
        x = a2; y = b2; x1 = a1; y1 = b1;
    } else {
        x = a1; y = b1; x1 = a2; y1 = b2;
    }
    auto plot = [&](S64 u, S64 v) {
        if (reverse)
            G_PIXEL_vPut(pDest, (PIXEL)v, (PIXEL)u, color);
        else
            G_PIXEL_vPut(pDest, (PIXEL)u, (PIXEL)v, color);
    };
    // Both ends are plotted first, then each loop pass adds two pixels from each end, and up to
    // three are left over. For dx = 10: 2 + 2 x 4 + 1 = 11 = dx + 1. For dx = 0, (0 - 1) % 4 is -1
    // in C++, so a lone point returns after one plot.
    S64 xend = (dx - 1) / 4;
    S64 pixels_left = (dx - 1) % 4;
    plot(x, y);
    if (pixels_left < 0)
        return;
    plot(x1, y1);
    // incr2 < 0 means dy < dx / 2, so within each two-pixel step the minor coordinate changes at
    // most once. D < 0 means it does not change; otherwise comparing D with c puts the change on
    // the second or the first pixel. The far end mirrors every choice with --x1 and y1 -= step.
    S64 incr2 = 4 * dy - 2 * dx;
    if (incr2 < 0) {
        S64 c = 2 * dy;
        S64 incr1 = 2 * c;
        S64 D = incr1 - dx;
        for (S64 i = 0; i < xend; i++) {
            ++x;
            --x1;
            if (D < 0) {
                plot(x, y); plot(++x, y);
                plot(x1, y1); plot(--x1, y1);
                D += incr1;
            } else {
                if (D < c) {
                    plot(x, y); plot(++x, y += step);
                    plot(x1, y1); plot(--x1, y1 -= step);
                } else {
                    plot(x, y += step); plot(++x, y);
                    plot(x1, y1 -= step); plot(--x1, y1);
                }
                D += incr2;
            }
        }
        if (pixels_left) {
            if (D < 0) {
                plot(++x, y);
                if (pixels_left > 1) plot(++x, y);
                if (pixels_left > 2) plot(--x1, y1);
            } else if (D < c) {
                plot(++x, y);
                if (pixels_left > 1) plot(++x, y += step);
                if (pixels_left > 2) plot(--x1, y1);
            } else {
                plot(++x, y += step);
                if (pixels_left > 1) plot(++x, y);
                if (pixels_left > 2) plot(--x1, y1 -= step);
            }
        }
    } else {
        // Here dy >= dx / 2, so each two-pixel step changes the minor coordinate at least once; D
        // > 0 means it changes on both pixels.
        S64 c = 2 * (dy - dx);
        S64 incr1 = 2 * c;
        S64 D = incr1 + dx;
        for (S64 i = 0; i < xend; i++) {
            ++x;
            --x1;
            if (D > 0) {
                plot(x, y += step); plot(++x, y += step);
                plot(x1, y1 -= step); plot(--x1, y1 -= step);
                D += incr1;
            } else {
                if (D < c) {
                    plot(x, y); plot(++x, y += step);
                    plot(x1, y1); plot(--x1, y1 -= step);
                } else {
                    plot(x, y += step); plot(++x, y);
                    plot(x1, y1 -= step); plot(--x1, y1);
                }
                D += incr2;
            }
        }
        if (pixels_left) {
            if (D > 0) {
                plot(++x, y += step);
                if (pixels_left > 1) plot(++x, y += step);
                if (pixels_left > 2) plot(--x1, y1 -= step);
            } else if (D < c) {
                plot(++x, y);
                if (pixels_left > 1) plot(++x, y += step);
                if (pixels_left > 2) plot(--x1, y1);
            } else {
                plot(++x, y += step);
                if (pixels_left > 1) plot(++x, y);
                if (pixels_left > 2) {
                    if (D > c)
                        plot(--x1, y1 -= step);
                    else
                        plot(--x1, y1);
                }
            }
        }
    }
}

void G_LINE_vDraw(BITMAP* pDest, COLOR color, POINT* pStart, POINT* pEnd)
{
    if (!line_bStraight(pDest, color, pStart, pEnd, -1))
        line_Draw(pDest, color, pStart, pEnd);
}

void G_LINE_vDrawAlpha(BITMAP* pDest, COLOR color, POINT* pStart, POINT* pEnd, U8 u8Alpha)
{
    if (!line_bStraight(pDest, color, pStart, pEnd, u8Alpha))
        line_Draw(pDest, color, pStart, pEnd);
}

void G_LINE_vDrawThick(BITMAP* pDest, COLOR color, POINT* pStart, POINT* pEnd, U8 thickness)
{
    // Thickness 0 draws nothing and 1 draws only the centre line; a single point is never
    // thickened, which also keeps length non-zero in the division below.
    if (thickness == 0)
        return;
    G_LINE_vDraw(pDest, color, pStart, pEnd);
    if (thickness == 1 || (pStart->x == pEnd->x && pStart->y == pEnd->y))
        return;
    double dx = (double)pEnd->x - pStart->x;
    double dy = (double)pEnd->y - pStart->y;
    double length = std::sqrt(dx * dx + dy * dy);
    double rx = std::fabs(dx) / length, ry = std::fabs(dy) / length;
    bool steep = ry > rx;
    // The n copies span the thickness measured across the line, counted along the minor axis and
    // truncated. Horizontal with thickness 3: n = 3, offsets -1..1. At 45 degrees with thickness
    // 3: n = (S64)(3 / 0.7071) = 4, offsets -2..1, the extra copy on the negative side.
    S64 n = (S64)(thickness / (steep ? ry : rx));
    S64 lo, hi;
    if (n & 1) {
        lo = -(n - 1) / 2;
        hi = (n - 1) / 2;
    } else {
        lo = -n / 2;
        hi = n / 2 - 1;
    }
    for (S64 off = lo; off <= hi; off++) {
        if (off == 0)
            continue;
        POINT s = *pStart, e = *pEnd;
        if (steep) {
            s.x = (PIXEL)(s.x + off);
            e.x = (PIXEL)(e.x + off);
        } else {
            s.y = (PIXEL)(s.y + off);
            e.y = (PIXEL)(e.y + off);
        }
        G_LINE_vDraw(pDest, color, &s, &e);
    }
}

void G_LINE_vDrawPatterned(BITMAP* pDest, COLOR color, POINT* pStart, POINT* pEnd, PATTERN pattern)
{
    bool vertical = pStart->x == pEnd->x;
    bool horizontal = pStart->y == pEnd->y;
    if (!vertical && !horizontal)
        return;
    // Clipping here uses the full-screen bounds, not the bitmap's clip rectangle.
    PIXEL fixed, a, b, lo, hi, flo, fhi;
    if (vertical) {
        fixed = pStart->x; a = pStart->y; b = pEnd->y;
        flo = pDest->s32ClipLeft_full_screen; fhi = pDest->s32ClipRight_full_screen;
        lo = pDest->s32ClipBottom_full_screen; hi = pDest->s32ClipTop_full_screen;
    } else {
        fixed = pStart->y; a = pStart->x; b = pEnd->x;
        flo = pDest->s32ClipBottom_full_screen; fhi = pDest->s32ClipTop_full_screen;
        lo = pDest->s32ClipLeft_full_screen; hi = pDest->s32ClipRight_full_screen;
    }
    if (fixed < flo || fixed > fhi)
        return;
    // dir keeps the walk going from pStart toward pEnd once both ends are clamped.
    S64 dir = b >= a ? 1 : -1;
    S64 from = std::clamp<S64>(a, lo, hi), to = std::clamp<S64>(b, lo, hi);
    if (std::max<S64>(a, b) < lo || std::min<S64>(a, b) > hi)
        return;
    S64 count = (to - from) * dir + 1;
    for (S64 k = 0; k < count; k++) {
        S64 v = from + k * dir;
        // Pixel k tests bit 15 - k % 16, so the pattern repeats every 16 pixels, high bit first:
        // 0xF0F0 draws four pixels and skips four. A one-pixel line is drawn whatever the pattern.
        if (count > 1 && (pattern & (1u << (15 - (k % 16)))) == 0)
            continue;
        // G_PIXEL_vPutDirect takes a buffer row, so logical y is flipped: row =
        // pixels_high_full_screen - y - 1.
        if (vertical)
            G_PIXEL_vPutDirect(pDest, fixed, pDest->pixels_high_full_screen - (PIXEL)v - 1, color);
        else
            G_PIXEL_vPutDirect(pDest, (PIXEL)v, pDest->pixels_high_full_screen - fixed - 1, color);
    }
}
