/*
 * Draws circle outlines and filled circles from a centre and diameter by tracing one octant on a
 * doubled grid and mirroring each point eight ways. The outline puts single pixels, optionally
 * pulled onto the bitmap; the fill draws four horizontal spans per trace point.
 */
#include "graphics/g_circle.h"

#include "graphics/g_box.h"
#include "graphics/g_line.h"
#include "graphics/g_pixel.h"

#include <algorithm>

namespace {

// Doubled-grid trace of a circle; f(X, Y) at every even step.
template <typename F> void circle_vTrace(S64 diameter, F f)
{
    // Starting v at the diameter makes the first Y half of it; for diameter 4 the calls are f(0,
    // 2) and f(1, 1).
    S64 u = 0, v = diameter, e = -diameter;
    while (v >= u) {
        if ((u & 1) == 0)
            f(u / 2, v / 2);
        S64 e1 = e + 2 * u + 1;
        if (e1 >= 0) {
            e = e1 - (2 * v - 1);
            v--;
        } else {
            e = e1;
        }
        u++;
    }
}

void circle_vOutline(BITMAP* d, COLOR c, const POINT* pc, U32 diameter, bool bound)
{
    auto put = [&](S64 x, S64 y) {
        if (bound) {
            // Bounded drawing moves off-bitmap points onto the nearest edge; the max with 0 keeps
            // the clamp range valid for an empty bitmap.
            x = std::clamp<S64>(x, 0, std::max<S64>(d->pixels_wide - 1, 0));
            y = std::clamp<S64>(y, 0, std::max<S64>(d->pixels_high - 1, 0));
        }
        G_PIXEL_vPut(d, G_BOX_pixClamp(x), G_BOX_pixClamp(y), c);
    };
    S64 cx = pc->x, cy = pc->y;
    circle_vTrace(diameter, [&](S64 X, S64 Y) {
        put(cx + X, cy + Y);
        put(cx + X, cy - Y);
        put(cx - X, cy - Y);
        put(cx - X, cy + Y);
        put(cx + Y, cy + X);
        put(cx + Y, cy - X);
        put(cx - Y, cy - X);
        put(cx - Y, cy + X);
    });
}

} // namespace

void G_CIRCLE_vDraw(BITMAP* pDest, COLOR color, POINT* pCenter, U32 u32Diameter)
{
    circle_vOutline(pDest, color, pCenter, u32Diameter, true);
}

void G_CIRCLE_vDrawWithNoBound(BITMAP* pDest, COLOR color, POINT* pCenter, U32 u32Diameter)
{
    circle_vOutline(pDest, color, pCenter, u32Diameter, false);
}

void G_CIRCLE_vDrawFilled(BITMAP* pDest, COLOR color, POINT* pCenter, U32 u32Diameter)
{
    S64 cx = pCenter->x, cy = pCenter->y;
    auto span = [&](S64 x0, S64 x1, S64 y) {
        G_LINE_vSpan(pDest, color, G_BOX_pixClamp(x0), G_BOX_pixClamp(x1), G_BOX_pixClamp(y));
    };
    // Spans from different points share rows, which an opaque fill does not show.
    circle_vTrace(u32Diameter, [&](S64 X, S64 Y) {
        span(cx - X, cx + X, cy + Y);
        span(cx - Y, cx + Y, cy + X);
        span(cx - X, cx + X, cy - Y);
        span(cx - Y, cx + Y, cy - X);
    });
}
