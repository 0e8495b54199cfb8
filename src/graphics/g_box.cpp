/*
 * Draws rectangles into a BITMAP whose y grows upward from the lower-left anchor: plain outlines,
 * filled boxes, rounded outlines and rounded fills, each opaque or blended. Every public entry
 * first turns anchor, size and radius into a BoxGeom through box_bGeom, which rejects empty sizes,
 * and then emits lines, single pixels or spans. An alpha of -1 selects opaque drawing and 0 to 255
 * selects blending, so one helper serves both variants. Rounded corners come from one-octant
 * circle traces mirrored about the four corner centres.
 */
#include "graphics/g_box.h"

#include "graphics/g_line.h"
#include "graphics/g_pixel.h"

#include <algorithm>
#include <memory>
#include <new>

namespace {

// Edges and corner centres of one box, each clamped by G_BOX_pixClamp; for anchor (10, 20), size
// 30 x 8 and radius 3 they are x 10, y 20, right 39, top 27, L 13, R 36, B 23, T 24.
struct BoxGeom {
    PIXEL x, y, right, top; // inclusive edges
    PIXEL L, R, B, T;       // corner centres
};

// Does the sums in S64 so a large anchor plus size cannot overflow PIXEL before clamping; returns
// false and leaves g untouched when either size is 0, and every caller then draws nothing.
bool box_bGeom(const POINT* a, U32 w, U32 h, U32 r, BoxGeom* g)
{
    if (w == 0 || h == 0)
        return false;
    g->x = G_BOX_pixClamp(a->x);
    g->y = G_BOX_pixClamp(a->y);
    g->right = G_BOX_pixClamp((S64)a->x + w - 1);
    g->top = G_BOX_pixClamp((S64)a->y + h - 1);
    g->L = G_BOX_pixClamp((S64)a->x + r);
    g->R = G_BOX_pixClamp((S64)a->x + w - 1 - r);
    g->B = G_BOX_pixClamp((S64)a->y + r);
    g->T = G_BOX_pixClamp((S64)a->y + h - 1 - r);
    return true;
}

// Opaque when alpha is negative, else blended with alpha narrowed to U8; callers pass -1 or a
// value that came from a U8, so the narrowing loses nothing.
void box_vLine(BITMAP* d, COLOR c, PIXEL x0, PIXEL y0, PIXEL x1, PIXEL y1, int alpha)
{
    POINT s = {x0, y0}, e = {x1, y1};
    if (alpha < 0)
        G_LINE_vDraw(d, c, &s, &e);
    else
        G_LINE_vDrawAlpha(d, c, &s, &e, (U8)alpha);
}

void box_vOutline(BITMAP* d, COLOR c, POINT* a, U32 w, U32 h, int alpha)
{
    BoxGeom g;
    if (!box_bGeom(a, w, h, 0, &g))
        return;
    // Left and right sides, then bottom and top; each corner pixel lies on two of these lines.
    box_vLine(d, c, g.x, g.y, g.x, g.top, alpha);
    box_vLine(d, c, g.right, g.y, g.right, g.top, alpha);
    box_vLine(d, c, g.x, g.y, g.right, g.y, alpha);
    box_vLine(d, c, g.x, g.top, g.right, g.top, alpha);
}

void box_vFilled(BITMAP* d, COLOR c, POINT* a, U32 w, U32 h, int alpha)
{
    BoxGeom g;
    if (!box_bGeom(a, w, h, 0, &g))
        return;
    // Only the rows that can show; the others would be clipped anyway.
    PIXEL from = std::max(g.y, d->s32ClipBottom), to = std::min(g.top, d->s32ClipTop);
    // When the box lies wholly outside the clip rows, from exceeds to and no line is drawn.
    for (PIXEL row = from; row <= to; row++)
        box_vLine(d, c, g.x, row, g.right, row, alpha);
}

void box_vRounded(BITMAP* d, COLOR c, POINT* a, U32 w, U32 h, U32 r, int alpha)
{
    BoxGeom g;
    if (!box_bGeom(a, w, h, r, &g))
        return;
    // Straight edges run only between the corner centres, R to L on bottom and top, T to B on
    // right and left, leaving the corners to the arcs below.
    box_vLine(d, c, g.R, g.y, g.L, g.y, alpha);
    box_vLine(d, c, g.R, g.top, g.L, g.top, alpha);
    box_vLine(d, c, g.right, g.T, g.right, g.B, alpha);
    box_vLine(d, c, g.x, g.T, g.x, g.B, alpha);
    // Takes S64 so corner offsets are clamped to PIXEL range before the pixel call, choosing
    // opaque or blended as box_vLine does.
    auto put = [&](S64 px, S64 py) {
        if (alpha < 0)
            G_PIXEL_vPut(d, G_BOX_pixClamp(px), G_BOX_pixClamp(py), c);
        else
            G_PIXEL_vPutAlpha(d, G_BOX_pixClamp(px), G_BOX_pixClamp(py), c, (U8)alpha);
    };
    // Each octant point (X, Y) is mirrored into eight pixels, two per corner: L - Y, T + X and L -
    // X, T + Y form the upper-left corner, the R terms the right corners and the B terms the lower
    // ones.
    G_BOX_vTraceOutline((S64)r, [&](S64 X, S64 Y) {
        put(g.L - Y, g.T + X);
        put(g.L - Y, g.B - X);
        put(g.L - X, g.T + Y);
        put(g.L - X, g.B - Y);
        put(g.R + Y, g.T + X);
        put(g.R + Y, g.B - X);
        put(g.R + X, g.T + Y);
        put(g.R + X, g.B - Y);
    });
}

// Walks the corner trace of the filled rounded box, calling f(X, Y) at every even step.
template <typename F> void box_vTraceFilled(S64 r, F f)
{
    // Works on a doubled grid: u and v are twice X and Y and e the error term, so only even u give
    // whole-pixel X. For r 2 the calls are f(0, 2) and f(1, 2); for r 0 only f(0, 0). The loop
    // stops once v drops below u, past the octant's diagonal.
    S64 u = 0, v = 2 * r, e = -2 * r;
    while (v >= u) {
        if ((u & 1) == 0)
            f(u / 2, v / 2);
        S64 e1 = e + u;
        // A non-negative error steps v down, half a pixel of Y.
        if (e1 >= 0) {
            e = e1 - v;
            v--;
        } else {
            e = e1;
        }
        u++;
    }
}

} // namespace

// Each public wrapper hands its shared helper -1 for opaque drawing or the U8 alpha, which widens
// to 0..255.
void G_BOX_vDraw(BITMAP* pDest, COLOR color, POINT* pAnchor, U32 u32Width, U32 u32Height)
{
    box_vOutline(pDest, color, pAnchor, u32Width, u32Height, -1);
}

void G_BOX_vDrawAlpha(BITMAP* pDest, COLOR color, POINT* pAnchor, U32 u32Width, U32 u32Height, U8 u8Alpha)
{
    box_vOutline(pDest, color, pAnchor, u32Width, u32Height, u8Alpha);
}

void G_BOX_vDrawFilled(BITMAP* pDest, COLOR color, POINT* pAnchor, U32 u32Width, U32 u32Height)
{
    box_vFilled(pDest, color, pAnchor, u32Width, u32Height, -1);
}

void G_BOX_vDrawFilledAlpha(BITMAP* pDest, COLOR color, POINT* pAnchor, U32 u32Width, U32 u32Height, U8 u8Alpha)
{
    box_vFilled(pDest, color, pAnchor, u32Width, u32Height, u8Alpha);
}

void G_BOX_vDrawRounded(BITMAP* pDest, COLOR color, POINT* pAnchor, U32 u32Width, U32 u32Height, U32 u32Radius)
{
    box_vRounded(pDest, color, pAnchor, u32Width, u32Height, u32Radius, -1);
}

void G_BOX_vDrawRoundedAlpha(BITMAP* pDest, COLOR color, POINT* pAnchor, U32 u32Width, U32 u32Height, U32 u32Radius,
                             U8 u8Alpha)
{
    box_vRounded(pDest, color, pAnchor, u32Width, u32Height, u32Radius, u8Alpha);
}

void G_BOX_vDrawRoundedFilled(BITMAP* pDest, COLOR color, POINT* pAnchor, U32 u32Width, U32 u32Height, U32 u32Radius)
{
    BoxGeom g;
    if (!box_bGeom(pAnchor, u32Width, u32Height, u32Radius, &g))
        return;
    // First the band between the corner centres, full width from x to right, limited to the
    // visible rows.
    PIXEL from = std::max(g.B, pDest->s32ClipBottom), to = std::min(g.T, pDest->s32ClipTop);
    for (PIXEL row = from; row <= to; row++)
        G_LINE_vSpan(pDest, color, g.x, g.right, row);
    // Then four spans per trace point close the top and bottom caps; rows such as T and B are
    // painted more than once, which an opaque fill does not show. For r 2 the point (0, 2) gives
    // L..R on row T + 2 and L - 2..R + 2 on row T.
    box_vTraceFilled(u32Radius, [&](S64 X, S64 Y) {
        G_LINE_vSpan(pDest, color, G_BOX_pixClamp(g.L - X), G_BOX_pixClamp(g.R + X), G_BOX_pixClamp(g.T + Y));
        G_LINE_vSpan(pDest, color, G_BOX_pixClamp(g.L - Y), G_BOX_pixClamp(g.R + Y), G_BOX_pixClamp(g.T + X));
        G_LINE_vSpan(pDest, color, G_BOX_pixClamp(g.L - X), G_BOX_pixClamp(g.R + X), G_BOX_pixClamp(g.B - Y));
        G_LINE_vSpan(pDest, color, G_BOX_pixClamp(g.L - Y), G_BOX_pixClamp(g.R + Y), G_BOX_pixClamp(g.B - X));
    });
}

void G_BOX_vDrawRoundedFilledAlpha(BITMAP* pDest, COLOR color, POINT* pAnchor, U32 u32Width, U32 u32Height,
                                   U32 u32Radius, U8 u8Alpha)
{
    BoxGeom g;
    if (!box_bGeom(pAnchor, u32Width, u32Height, u32Radius, &g))
        return;
    // Every row the opaque fill touches is blended once, at the widest span the opaque
    // fill gives it (all its spans are centred on the box), even when corners overlap.
    S64 from = std::max<S64>(g.y, pDest->s32ClipBottom), to = std::min<S64>(g.top, pDest->s32ClipTop);
    // Nothing to blend when the box misses the clip rows; this also keeps the array size positive.
    if (from > to)
        return;
    // One half-width per visible row; if the allocation fails the box is not drawn at all.
    std::unique_ptr<S64[]> widths(new (std::nothrow) S64[to - from + 1]);
    if (!widths)
        return;
    // -1 marks a row no span reaches; such rows are skipped when drawing.
    for (S64 i = 0; i <= to - from; i++)
        widths[i] = -1;
    // Keeps the widest half-width per row and ignores rows outside the clip; every span runs from
    // L - half to R + half, so the widest covers the others on its row.
    auto widen = [&](S64 row, S64 half) {
        if (row >= from && row <= to)
            widths[row - from] = std::max(widths[row - from], half);
    };
    S64 r = u32Radius;
    // The middle band gets half-width r, spanning L - r to R + r.
    for (S64 row = std::max<S64>(g.B, from); row <= std::min<S64>(g.T, to); row++)
        widen(row, r);
    // The same four spans per trace point as the opaque fill, recorded instead of drawn.
    box_vTraceFilled(r, [&](S64 X, S64 Y) {
        widen((S64)g.T + Y, X);
        widen((S64)g.T + X, Y);
        widen((S64)g.B - Y, X);
        widen((S64)g.B - X, Y);
    });
    // Each row is blended exactly once, so rows where caps overlap are not blended twice.
    for (S64 row = from; row <= to; row++) {
        S64 half = widths[row - from];
        if (half < 0)
            continue;
        POINT s = {G_BOX_pixClamp(g.L - half), (PIXEL)row};
        POINT e = {G_BOX_pixClamp(g.R + half), (PIXEL)row};
        G_LINE_vDrawAlpha(pDest, color, &s, &e, u8Alpha);
    }
}
