/*
 * Clips a closed ring of integer vertices, given as interleaved x, y pairs, to an axis-aligned
 * rectangle. Each vertex passes through four chained stages: left, then right, then top, then
 * bottom. Each stage keeps its previous point in the shared POLY_CLIP_CONTEXT and passes on any
 * edge crossing followed by any inside point. The bottom stage appends to vlResult, and the result
 * is then either written back over the input or added to a polygon fill.
 */
#include "graphics/u_poly.h"

#include <algorithm>

namespace {

// y on the vertical line x = b of the edge (x1, y1)-(x2, y2); 128-bit so no input overflows.
S32 poly_nCrossX(S32 b, S32 x1, S32 y1, S32 x2, S32 y2)
{
    // The product of two S32 differences needs up to 64 bits and is formed in 128. Callers only
    // call this when the two points lie on opposite sides, so x1 and x2 differ, the divisor is
    // never zero and the result lies between y1 and y2. Example: edge (-10, 0)-(10, 20) with b = 0
    // gives 20 + 200 / -20 = 10.
    __int128 num = (__int128)((S64)b - x2) * ((S64)y1 - y2);
    return (S32)((S64)y2 + (S64)(num / ((S64)x1 - x2)));
}

// Top stage: inside is y <= nTop. Calling poly_nCrossX with x and y swapped yields the x where the
// edge meets y = nTop.
void poly_vClipTop(POLY_CLIP_CONTEXT* c, S32 x, S32 y)
{
    bool prevIn = c->nYPrevTop <= c->nTop, newIn = y <= c->nTop;
    if (prevIn != newIn)
        U_POLY_vClipBottom(c, poly_nCrossX(c->nTop, c->nYPrevTop, c->nXPrevTop, y, x), c->nTop);
    if (newIn)
        U_POLY_vClipBottom(c, x, y);
    c->nXPrevTop = x;
    c->nYPrevTop = y;
}

// Left stage and entry of the chain: inside is x >= nLeft. A crossing on x = nLeft and then any
// inside point go on to the right stage.
void poly_vClipLeft(POLY_CLIP_CONTEXT* c, S32 x, S32 y)
{
    bool prevIn = c->nXPrevLeft >= c->nLeft, newIn = x >= c->nLeft;
    if (prevIn != newIn)
        U_POLY_vClipRight(c, c->nLeft, poly_nCrossX(c->nLeft, c->nXPrevLeft, c->nYPrevLeft, x, y));
    if (newIn)
        U_POLY_vClipRight(c, x, y);
    c->nXPrevLeft = x;
    c->nYPrevLeft = y;
}

void poly_vAppend(POLY_CLIP_CONTEXT* c, S32 x, S32 y)
{
    VERTEX_LIST* vl = &c->vlResult;
    // A point equal to the last one appended is dropped, so a crossing that lands on a kept vertex
    // is not doubled.
    if (vl->count > 0 && vl->point[vl->count - 1].x == x && vl->point[vl->count - 1].y == y)
        return;
    // Once the list is full, every further point is dropped, and the flag makes both callers
    // refuse the whole result.
    if (vl->count >= VERTEX_LIST_SIZE) {
        c->bOverflow = TRUE;
        return;
    }
    vl->point[vl->count].x = x;
    vl->point[vl->count].y = y;
    vl->count++;
}

// Runs the ring through the four stages into pContext->vlResult.
void poly_vRun(POLY_CLIP_CONTEXT* c, S32 nLeft, S32 nRight, S32 nTop, S32 nBottom, const SINT* v, SINT n)
{
    c->nLeft = nLeft;
    c->nRight = nRight;
    c->nTop = nTop;
    c->nBottom = nBottom;
    c->bOverflow = FALSE;
    c->vlResult.count = 0;
    if (n <= 0)
        return;
    // The first vertex is clamped into the rectangle stage by stage. Each stage's previous point
    // is set to what that stage would have received, which is always inside, so the first vertex
    // never yields a crossing. Example: with the box 0..10 by 0..10, (-5, 20) becomes (0, 10).
    S32 x = v[0], y = v[1];
    S32 xl = std::max(x, nLeft), xr = std::min(xl, nRight), yt = std::min(y, nTop), yb = std::max(yt, nBottom);
    c->nXPrevLeft = xl;
    c->nYPrevLeft = y;
    c->nXPrevRight = xr;
    c->nYPrevRight = y;
    c->nXPrevTop = xr;
    c->nYPrevTop = yt;
    c->nXPrevBottom = xr;
    c->nYPrevBottom = yb;
    poly_vAppend(c, xr, yb);
    // A single vertex leaves one point, which both callers treat as nothing to draw.
    if (n == 1)
        return;
    for (SINT i = 1; i < n - 1; i++)
        poly_vClipLeft(c, v[2 * i], v[2 * i + 1]);
    // The last vertex: its left crossing as usual, then the closing stages.
    x = v[2 * (n - 1)];
    y = v[2 * (n - 1) + 1];
    // The ring is not closed by feeding the first vertex in again; instead the last vertex is
    // clamped like the first and always appended.
    bool prevIn = c->nXPrevLeft >= nLeft, newIn = x >= nLeft;
    if (prevIn != newIn)
        U_POLY_vClipRight(c, nLeft, poly_nCrossX(nLeft, c->nXPrevLeft, c->nYPrevLeft, x, y));
    c->nXPrevLeft = x;
    c->nYPrevLeft = y;
    U_POLY_vLastClipRight(c, std::max(x, nLeft), y);
}

} // namespace

void U_POLY_vClipBottom(POLY_CLIP_CONTEXT* c, S32 x, S32 y)
{
    // Bottom stage and end of the chain: inside is y >= nBottom, and its output goes into
    // vlResult.
    bool prevIn = c->nYPrevBottom >= c->nBottom, newIn = y >= c->nBottom;
    if (prevIn != newIn)
        poly_vAppend(c, poly_nCrossX(c->nBottom, c->nYPrevBottom, c->nXPrevBottom, y, x), c->nBottom);
    if (newIn)
        poly_vAppend(c, x, y);
    c->nXPrevBottom = x;
    c->nYPrevBottom = y;
}

void U_POLY_vClipRight(POLY_CLIP_CONTEXT* c, S32 x, S32 y)
{
    // Right stage: inside is x <= nRight, and its output goes to the top stage.
    bool prevIn = c->nXPrevRight <= c->nRight, newIn = x <= c->nRight;
    if (prevIn != newIn)
        poly_vClipTop(c, c->nRight, poly_nCrossX(c->nRight, c->nXPrevRight, c->nYPrevRight, x, y));
    if (newIn)
        poly_vClipTop(c, x, y);
    c->nXPrevRight = x;
    c->nYPrevRight = y;
}

void U_POLY_vLastClipRight(POLY_CLIP_CONTEXT* c, S32 x, S32 y)
{
    // Each stage emits its crossing for the last vertex, then clamps the coordinate it governs
    // before passing the point on. The point finally appended is therefore inside the rectangle
    // whichever side it came from.
    if ((c->nXPrevRight <= c->nRight) != (x <= c->nRight))
        poly_vClipTop(c, c->nRight, poly_nCrossX(c->nRight, c->nXPrevRight, c->nYPrevRight, x, y));
    c->nXPrevRight = x;
    c->nYPrevRight = y;
    x = std::min(x, c->nRight);
    if ((c->nYPrevTop <= c->nTop) != (y <= c->nTop))
        U_POLY_vClipBottom(c, poly_nCrossX(c->nTop, c->nYPrevTop, c->nXPrevTop, y, x), c->nTop);
    c->nXPrevTop = x;
    c->nYPrevTop = y;
    y = std::min(y, c->nTop);
    if ((c->nYPrevBottom >= c->nBottom) != (y >= c->nBottom))
        poly_vAppend(c, poly_nCrossX(c->nBottom, c->nYPrevBottom, c->nXPrevBottom, y, x), c->nBottom);
    c->nXPrevBottom = x;
    c->nYPrevBottom = y;
    poly_vAppend(c, x, std::max(y, c->nBottom));
}

SINT U_POLY_nClip(SINT nLeft, SINT nRight, SINT nTop, SINT nBottom, SINT* pzzVertices, SINT izzNoVertices)
{
    // The context needs no setup here, because poly_vRun sets every field that is read afterwards.
    POLY_CLIP_CONTEXT c;
    poly_vRun(&c, nLeft, nRight, nTop, nBottom, pzzVertices, izzNoVertices);
    // On overflow or fewer than two points, 0 is returned and the array is untouched. Otherwise
    // the result overwrites the input, so the array needs room for as many pairs as the result
    // holds, up to VERTEX_LIST_SIZE.
    if (c.bOverflow || c.vlResult.count < 2)
        return 0;
    for (S32 i = 0; i < c.vlResult.count; i++) {
        pzzVertices[2 * i] = c.vlResult.point[i].x;
        pzzVertices[2 * i + 1] = c.vlResult.point[i].y;
    }
    return c.vlResult.count;
}

ERRORCODE U_POLY_eClipSegment(GL_POLYFILL_PTR pzzPolyFill, SINT* pzzVertices, SINT izzNoVertices)
{
    POLY_CLIP_CONTEXT c;
    const GL_BOX& b = pzzPolyFill->scrbox;
    // The screen box maps xmin to left, xmax to right, ymax to top and ymin to bottom.
    poly_vRun(&c, b.xmin, b.xmax, b.ymax, b.ymin, pzzVertices, izzNoVertices);
    if (c.bOverflow)
        return GR_ERR_NO_ROOM;
    // A ring clipped to fewer than two points is success with nothing added.
    if (c.vlResult.count < 2)
        return GR_SUCCESS;
    // gr_PolyFillAddVertices takes interleaved pairs, so the POINT list is flattened first.
    SINT flat[2 * VERTEX_LIST_SIZE];
    for (S32 i = 0; i < c.vlResult.count; i++) {
        flat[2 * i] = c.vlResult.point[i].x;
        flat[2 * i + 1] = c.vlResult.point[i].y;
    }
    return gr_PolyFillAddVertices(pzzPolyFill, flat, c.vlResult.count);
}
