#include "graphics/gr_polyfill.h"

#include "graphics/gr_symbol.h"

#include <algorithm>
#include <cstdint>

namespace {

// One non-horizontal edge, cut to the rows of the screen box. Its crossing with row y is the
// first pixel whose centre lies on or right of the edge: ceil(X(y + 1/2) - 1/2), kept as
// x + r / den (0 <= r < den) and stepped exactly, so an edge gives the same pixels whichever
// polygon it belongs to and whichever way round it was given.
struct Edge {
    S64 x;    // crossing at the current row (painting state)
    S64 r;    // remainder at the current row, 0 <= r < den
    S64 x0;   // crossing at row yStart
    S64 r0;
    S64 sq;   // per row: x += sq, r += sr (0 <= sr < den)
    S64 sr;
    S64 den;
    S32 yStart; // rows, y up, inclusive
    S32 yEnd;
};

// The memory: edges from the first 8-byte boundary, then one S32 per edge for the active list.
constexpr size_t MEM_BYTES = sizeof(SINT) * (size_t)GR_POLYFILL_MEM_SINT;
static_assert(sizeof(SINT) + (size_t)GR_POLYFILL_EDGES_PER_MEM * (sizeof(Edge) + sizeof(S32)) <= MEM_BYTES,
              "the edge store does not fit the filler's memory");

Edge* pf_pEdges(const GL_POLYFILL* f)
{
    uintptr_t p = reinterpret_cast<uintptr_t>(f->pMem);
    p = (p + alignof(Edge) - 1) & ~(uintptr_t)(alignof(Edge) - 1);
    return reinterpret_cast<Edge*>(p);
}

S32* pf_pActive(const GL_POLYFILL* f)
{
    return reinterpret_cast<S32*>(pf_pEdges(f) + GR_POLYFILL_EDGES_PER_MEM);
}

__int128 pf_nFloorDiv(__int128 a, S64 b) // b > 0
{
    // 128-bit division is a library call: the usual coordinates take the 64-bit one.
    if (a >= INT64_MIN / 2 && a <= INT64_MAX / 2) {
        S64 q = (S64)a / b;
        return ((S64)a % b < 0) ? q - 1 : q;
    }
    __int128 q = a / b;
    return (a % b < 0) ? q - 1 : q;
}

// Adds the edge (xa, ya)-(xb, yb) when it crosses a row centre of the screen box.
// FALSE when the store is full.
bool pf_bAddEdge(GL_POLYFILL* f, S64 xa, S64 ya, S64 xb, S64 yb)
{
    if (ya == yb)
        return true;
    if (ya > yb) {
        std::swap(xa, xb);
        std::swap(ya, yb);
    }
    // Row y is crossed when ya <= y + 1/2 < yb: rows ya .. yb - 1.
    S64 lo = std::max<S64>(ya, f->scrbox.ymin), hi = std::min<S64>(yb - 1, f->scrbox.ymax);
    if (lo > hi)
        return true;
    if (f->nEdges >= GR_POLYFILL_EDGES_PER_MEM)
        return false;
    S64 dy = yb - ya, dx = xb - xa, den = 2 * dy;
    // ceil((2 xa dy + dx (2k + 1) - dy) / den) as floor((... + den - 1) / den), k = row - ya.
    __int128 m = (__int128)2 * xa * dy + dy - 1 + (__int128)dx * (2 * (lo - ya) + 1);
    __int128 q = pf_nFloorDiv(m, den);
    S64 sq = (S64)pf_nFloorDiv((__int128)2 * dx, den);
    Edge* e = pf_pEdges(f) + f->nEdges;
    e->x0 = (S64)q;
    e->r0 = (S64)(m - q * den);
    e->sq = sq;
    e->sr = 2 * dx - sq * den;
    e->den = den;
    e->yStart = (S32)lo;
    e->yEnd = (S32)hi;
    f->nEdges++;
    f->nRingEdges++;
    return true;
}

void pf_vSort(GL_POLYFILL* f)
{
    if (f->bProcessed)
        return;
    Edge* e = pf_pEdges(f);
    std::sort(e, e + f->nEdges, [](const Edge& a, const Edge& b) { return a.yStart < b.yStart; });
    f->bProcessed = TRUE;
}

bool pf_bValidColor(WL_COLOR c)
{
    if (c & GR_DIRECT_COLOR)
        return (c & 0x7FFF0000u) == 0;
    return c < (WL_COLOR)GR_PALETTE_SIZE;
}

// Where and how a call paints: rows and columns inside both the screen box and the clip box.
struct Painter {
    GR_CONTEXT* gc;
    COLOR c;
    const GR_SET* pat; // NULL: solid
    SINT nPat;
    SINT xl, xr, yb, yt;

    void vSpan(SINT x0, SINT x1, SINT y) const
    {
        if (!pat) {
            gr_vSpanClipped(gc, x0, x1, y, c);
            return;
        }
        SINT w = pat->nWidth, h = pat->nHeight;
        SINT py = y % h, px = x0 % w;
        for (SINT x = x0; x <= x1; x++) {
            if (gr_bPatternBit(pat, nPat, px, py))
                gr_vPlotClipped(gc, x, y, c);
            if (++px == w)
                px = 0;
        }
    }
};

// Checks the context, colour and pattern and sets the painter up. Empty boxes give yb > yt.
ERRORCODE pf_eSetUp(const GL_POLYFILL* f, GR_CONTEXT* gc, WL_COLOR wlColor, Painter* p)
{
    if (!f || !f->pMem || !gc || !gc->pPixels)
        return GR_ERR_CONTEXT;
    if (!pf_bValidColor(wlColor))
        return GR_ERR_ARGUMENT;
    p->pat = nullptr;
    p->nPat = 0;
    if (gc->nPatternStatus != GR_PATTERN_OFF && gc->nPatternIndex != GR_PATTERN_SOLID) {
        const GR_SET* s = gr_pGetPatternSet(gc->nPatternType);
        if (!s || !s->pData || s->nWidth <= 0 || s->nHeight <= 0)
            return GR_ERR_SLOT;
        if (gc->nPatternIndex < 0 || gc->nPatternIndex >= s->nCount)
            return GR_ERR_INDEX;
        p->pat = s;
        p->nPat = gc->nPatternIndex;
    }
    p->gc = gc;
    p->c = gr_colResolve(wlColor);
    p->xl = std::max(f->scrbox.xmin, gc->sClip.xmin);
    p->xr = std::min(f->scrbox.xmax, gc->sClip.xmax);
    p->yb = std::max(f->scrbox.ymin, gc->sClip.ymin);
    p->yt = std::min(f->scrbox.ymax, gc->sClip.ymax);
    if (p->xl > p->xr)
        p->yt = p->yb - 1;
    return GR_SUCCESS;
}

// Scans rows yFrom .. yTo of the sorted edges, handing each inside run, cut to xl .. xr, to
// span(x0, x1, y). Leaves the edges as they were for the next scan.
template <typename SpanFn>
ERRORCODE pf_eScan(GL_POLYFILL* f, SINT yFrom, SINT yTo, SINT xl, SINT xr, GR_CHECKPOINT_FN pfnCheckpoint,
                   SpanFn span)
{
    Edge* edges = pf_pEdges(f);
    S32* act = pf_pActive(f);
    SINT nEdges = f->nEdges, next = 0, nAct = 0;
    for (SINT y = yFrom; y <= yTo; y++) {
        if (((y - yFrom) & 31) == 0 && pfnCheckpoint && pfnCheckpoint())
            return GR_STOPPED;
        for (; next < nEdges && edges[next].yStart <= y; next++) {
            Edge* e = &edges[next];
            if (e->yEnd < y)
                continue;
            e->x = e->x0;
            e->r = e->r0;
            if (e->yStart < y) {
                // Rows below the clip box: both terms stay under 2^48.
                S64 k = (S64)y - e->yStart, r = e->r0 + k * e->sr;
                e->x = e->x0 + k * e->sq + r / e->den;
                e->r = r % e->den;
            }
            // Insertion into the list, kept sorted by crossing.
            S64 x = e->x;
            SINT i = nAct++;
            while (i > 0 && edges[act[i - 1]].x > x) {
                act[i] = act[i - 1];
                i--;
            }
            act[i] = next;
        }
        for (SINT i = 0; i + 1 < nAct; i += 2) {
            S64 a = std::max<S64>(edges[act[i]].x, xl), b = std::min<S64>(edges[act[i + 1]].x - 1, xr);
            if (a <= b)
                span((SINT)a, (SINT)b, y);
        }
        // Step to the next row, drop finished edges, and restore the order.
        SINT n = 0;
        for (SINT i = 0; i < nAct; i++) {
            Edge* e = &edges[act[i]];
            if (e->yEnd <= y)
                continue;
            // Without a branch: the carry comes and goes at random along an edge.
            S64 r = e->r + e->sr, carry = r >= e->den;
            S64 x = e->x + e->sq + carry;
            e->r = r - (e->den & -carry);
            e->x = x;
            SINT j = n;
            S32 id = act[i];
            while (j > 0 && edges[act[j - 1]].x > x) {
                act[j] = act[j - 1];
                j--;
            }
            act[j] = id;
            n++;
        }
        nAct = n;
        if (nAct == 0 && next >= nEdges)
            break;
    }
    return GR_SUCCESS;
}

// First index in [i, end) whose mask bit is `want`, or end.
S64 pf_nNextBit(const U32* m, S64 i, S64 end, bool want)
{
    while (i < end) {
        U32 w = m[i >> 5];
        if (!want)
            w = ~w;
        w >>= (i & 31);
        if (w) {
            S64 j = i + __builtin_ctz(w);
            return j < end ? j : end;
        }
        i = (i | 31) + 1;
    }
    return end;
}

void pf_vSetBits(U32* m, S64 a, S64 b) // inclusive
{
    S64 wa = a >> 5, wb = b >> 5;
    U32 lo = ~0u << (a & 31), hi = ~0u >> (31 - (b & 31));
    if (wa == wb) {
        m[wa] |= lo & hi;
        return;
    }
    m[wa] |= lo;
    for (S64 w = wa + 1; w < wb; w++)
        m[w] = ~0u;
    m[wb] |= hi;
}

} // namespace

ERRORCODE gr_PolyFillInit(GL_POLYFILL* pFill, SINT nWidth, SINT nHeight, SINT* pMem)
{
    if (!pFill)
        return GR_ERR_CONTEXT;
    if (!pMem || nWidth <= 0 || nHeight <= 0 || nWidth > GR_MAX_SIZE || nHeight > GR_MAX_SIZE)
        return GR_ERR_ARGUMENT;
    pFill->scrbox = {0, 0, nWidth - 1, nHeight - 1};
    pFill->nWidth = nWidth;
    pFill->nHeight = nHeight;
    pFill->pMem = pMem;
    pFill->nEdges = 0;
    pFill->nRingEdges = 0;
    pFill->bProcessed = TRUE;
    pFill->pInverseMask = nullptr;
    return GR_SUCCESS;
}

ERRORCODE gr_PolyFillSetInverseMask(GL_POLYFILL* pFill, U32* pMask)
{
    if (!pFill || !pFill->pMem)
        return GR_ERR_CONTEXT;
    pFill->pInverseMask = pMask;
    if (pMask)
        std::fill(pMask, pMask + GR_INVERSE_MASK_WORDS(pFill->nWidth, pFill->nHeight), 0u);
    return GR_SUCCESS;
}

ERRORCODE gr_PolyFillStart(GL_POLYFILL* pFill, void* pMask, SINT nRule)
{
    if (!pFill || !pFill->pMem)
        return GR_ERR_CONTEXT;
    if (pMask || nRule != 1)
        return GR_ERR_ARGUMENT;
    pFill->nEdges = 0;
    pFill->nRingEdges = 0;
    pFill->bProcessed = TRUE;
    return GR_SUCCESS;
}

ERRORCODE gr_PolyFillAddVertices(GL_POLYFILL_PTR pFill, const SINT* pVertices, SINT nVertices)
{
    if (!pFill || !pFill->pMem)
        return GR_ERR_CONTEXT;
    if (!pVertices || nVertices < 2)
        return GR_ERR_ARGUMENT;
    pFill->nRingEdges = 0;
    pFill->bProcessed = FALSE;
    for (SINT i = 0; i < nVertices; i++) {
        SINT j = (i + 1 == nVertices) ? 0 : i + 1;
        if (!pf_bAddEdge(pFill, pVertices[2 * i], pVertices[2 * i + 1], pVertices[2 * j], pVertices[2 * j + 1])) {
            pFill->nEdges -= pFill->nRingEdges;
            pFill->nRingEdges = 0;
            return GR_ERR_NO_ROOM;
        }
    }
    return GR_SUCCESS;
}

ERRORCODE gr_PolyFillProcess(GL_POLYFILL* pFill, GR_CHECKPOINT_FN)
{
    if (!pFill || !pFill->pMem)
        return GR_ERR_CONTEXT;
    pf_vSort(pFill);
    return GR_SUCCESS;
}

ERRORCODE gr_PolyFillDraw(GL_POLYFILL* pFill, GR_CONTEXT* gc, WL_COLOR wlColor, GR_CHECKPOINT_FN pfnCheckpoint)
{
    Painter p;
    ERRORCODE e = pf_eSetUp(pFill, gc, wlColor, &p);
    if (e != GR_SUCCESS)
        return e;
    pf_vSort(pFill);
    return pf_eScan(pFill, p.yb, p.yt, p.xl, p.xr, pfnCheckpoint,
                    [&p](SINT x0, SINT x1, SINT y) { p.vSpan(x0, x1, y); });
}

ERRORCODE gr_PolyFillAddToInverseMask(GL_POLYFILL* pFill)
{
    if (!pFill || !pFill->pMem)
        return GR_ERR_CONTEXT;
    if (!pFill->pInverseMask)
        return GR_ERR_ARGUMENT;
    pf_vSort(pFill);
    U32* m = pFill->pInverseMask;
    S64 w = pFill->nWidth;
    const GL_BOX& b = pFill->scrbox;
    return pf_eScan(pFill, b.ymin, b.ymax, b.xmin, b.xmax, nullptr,
                    [m, w](SINT x0, SINT x1, SINT y) { pf_vSetBits(m, y * w + x0, y * w + x1); });
}

ERRORCODE gr_PolyFillDrawInverseMask(GL_POLYFILL* pFill, GR_CONTEXT* gc, WL_COLOR wlColor,
                                     GR_CHECKPOINT_FN pfnCheckpoint)
{
    Painter p;
    ERRORCODE e = pf_eSetUp(pFill, gc, wlColor, &p);
    if (e != GR_SUCCESS)
        return e;
    if (!pFill->pInverseMask)
        return GR_ERR_ARGUMENT;
    const U32* m = pFill->pInverseMask;
    S64 w = pFill->nWidth;
    for (SINT y = p.yb; y <= p.yt; y++) {
        if (((y - p.yb) & 31) == 0 && pfnCheckpoint && pfnCheckpoint())
            return GR_STOPPED;
        S64 row = y * w, i = row + p.xl, end = row + p.xr + 1;
        while (i < end) {
            S64 a = pf_nNextBit(m, i, end, false);
            if (a >= end)
                break;
            S64 b = pf_nNextBit(m, a, end, true);
            p.vSpan((SINT)(a - row), (SINT)(b - 1 - row), y);
            i = b;
        }
    }
    return GR_SUCCESS;
}
