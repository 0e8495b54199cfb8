#include "graphics/gr_symbol.h"

#include <cstring>

namespace {

// Registered once at start-up, read by every task afterwards; pData NULL marks a free slot.
GR_SET s_aBitmaps[GR_BITMAP_SLOTS];
GR_SET s_aPatterns[GR_PATTERN_SLOTS];

constexpr SINT SYM_MAX_SIDE = 256;
constexpr SINT SYM_MAX_LINE = SYM_MAX_SIDE * GR_MAX_BITMAP_ZOOM; // widest zoomed, turned row

ERRORCODE sym_eRegister(GR_SET* pTable, SINT nSlots, const U8* pSet, SINT nSlot, SINT nWidth, SINT nHeight,
                        SINT nBytesPer, SINT nCount, SINT nRowBytes)
{
    if (pSet == nullptr || nSlot < 0 || nSlot >= nSlots)
        return GR_ERR_ARGUMENT;
    if (nWidth <= 0 || nHeight <= 0 || nWidth > SYM_MAX_SIDE || nHeight > SYM_MAX_SIDE || nCount <= 0)
        return GR_ERR_ARGUMENT;
    if (nBytesPer < nRowBytes * nHeight)
        return GR_ERR_ARGUMENT;
    pTable[nSlot] = GR_SET{pSet, nWidth, nHeight, nBytesPer, nCount};
    return GR_SUCCESS;
}

SINT sym_nBitmapRowBytes(SINT nWidth) { return (((nWidth + 1) / 2) + 3) & ~3; }

template <int MODE>
void sym_vLine(COLOR* p, const COLOR* src, const U8* skip, S64 n, bool bSkip)
{
    for (S64 k = 0; k < n; k++) {
        if (bSkip && skip[k])
            continue;
        if constexpr (MODE == GR_MODE_AND)
            p[k] &= src[k];
        else if constexpr (MODE == GR_MODE_OR)
            p[k] |= src[k];
        else if constexpr (MODE == GR_MODE_XOR)
            p[k] ^= src[k];
        else
            p[k] = src[k];
    }
}

} // namespace

ERRORCODE gr_InitBitmap(const U8* pSet, SINT nSlot, SINT nWidth, SINT nHeight, SINT nBytesPer, SINT nCount)
{
    SINT rowBytes = (nWidth > 0 && nWidth <= SYM_MAX_SIDE) ? sym_nBitmapRowBytes(nWidth) : 0;
    return sym_eRegister(s_aBitmaps, GR_BITMAP_SLOTS, pSet, nSlot, nWidth, nHeight, nBytesPer, nCount, rowBytes);
}

ERRORCODE gr_InitPattern(const U8* pSet, SINT nSlot, SINT nWidth, SINT nHeight, SINT nBytesPer, SINT nCount)
{
    SINT rowBytes = (nWidth > 0 && nWidth <= SYM_MAX_SIDE) ? (nWidth + 7) / 8 : 0;
    return sym_eRegister(s_aPatterns, GR_PATTERN_SLOTS, pSet, nSlot, nWidth, nHeight, nBytesPer, nCount, rowBytes);
}

const GR_SET* gr_pGetBitmapSet(SINT nSlot)
{
    if (nSlot < 0 || nSlot >= GR_BITMAP_SLOTS || s_aBitmaps[nSlot].pData == nullptr)
        return nullptr;
    return &s_aBitmaps[nSlot];
}

const GR_SET* gr_pGetPatternSet(SINT nSlot)
{
    if (nSlot < 0 || nSlot >= GR_PATTERN_SLOTS || s_aPatterns[nSlot].pData == nullptr)
        return nullptr;
    return &s_aPatterns[nSlot];
}

ERRORCODE gr_SetBitmapZoom(GR_CONTEXT* gc, SINT nZoomX, SINT nZoomY)
{
    if (gc == nullptr || gc->pPixels == nullptr)
        return GR_ERR_CONTEXT;
    if (nZoomX < 1 || nZoomX > GR_MAX_BITMAP_ZOOM || nZoomY < 1 || nZoomY > GR_MAX_BITMAP_ZOOM)
        return GR_ERR_ARGUMENT;
    gc->nBitmapZoomX = nZoomX;
    gc->nBitmapZoomY = nZoomY;
    return GR_SUCCESS;
}

ERRORCODE gr_SetBitmapDirection(GR_CONTEXT* gc, SINT nDirection)
{
    if (gc == nullptr || gc->pPixels == nullptr)
        return GR_ERR_CONTEXT;
    if (nDirection < 0 || nDirection > 3)
        return GR_ERR_ARGUMENT;
    gc->nBitmapDirection = nDirection;
    return GR_SUCCESS;
}

ERRORCODE gr_PrintBitmapWithType(GR_CONTEXT* gc, SINT nSlot, SINT nIndex)
{
    if (gc == nullptr || gc->pPixels == nullptr)
        return GR_ERR_CONTEXT;
    const GR_SET* s = gr_pGetBitmapSet(nSlot);
    if (s == nullptr)
        return GR_ERR_SLOT;
    if (nIndex < 0 || nIndex >= s->nCount)
        return GR_ERR_INDEX;
    const SINT zx = gc->nBitmapZoomX, zy = gc->nBitmapZoomY, dir = gc->nBitmapDirection;
    if (zx < 1 || zx > GR_MAX_BITMAP_ZOOM || zy < 1 || zy > GR_MAX_BITMAP_ZOOM || dir < 0 || dir > 3)
        return GR_ERR_ARGUMENT;

    const SINT W = s->nWidth, H = s->nHeight;
    const SINT TW = (dir & 1) ? H : W; // the turned image
    const SINT TH = (dir & 1) ? W : H;

    // Screen box of the zoomed, turned image cut to the clip box and the surface; all in
    // 64 bits so a pen near the coordinate limits cannot overflow.
    const S64 px = gc->nPenX, py = gc->nPenY;
    S64 x0 = px, x1 = px + (S64)TW * zx - 1, y0 = py, y1 = py + (S64)TH * zy - 1;
    const S64 cxmin = gc->sClip.xmin > 0 ? gc->sClip.xmin : 0;
    const S64 cymin = gc->sClip.ymin > 0 ? gc->sClip.ymin : 0;
    const S64 cxmax = gc->sClip.xmax < gc->nWidth - 1 ? gc->sClip.xmax : (S64)gc->nWidth - 1;
    const S64 cymax = gc->sClip.ymax < gc->nHeight - 1 ? gc->sClip.ymax : (S64)gc->nHeight - 1;
    if (x0 < cxmin)
        x0 = cxmin;
    if (x1 > cxmax)
        x1 = cxmax;
    if (y0 < cymin)
        y0 = cymin;
    if (y1 > cymax)
        y1 = cymax;
    if (x0 > x1 || y0 > y1)
        return GR_SUCCESS;

    COLOR aCol[16];
    for (SINT v = 0; v < 16; v++)
        aCol[v] = gr_colResolve((WL_COLOR)v);
    const bool bSkip = gc->nTranspOn != 0 && gc->wlTransp < 16;
    const U8 skipValue = (U8)gc->wlTransp;

    const U8* pSym = s->pData + (S64)nIndex * s->nBytesPer;
    const SINT rowBytes = sym_nBitmapRowBytes(W);
    const S64 n = x1 - x0 + 1; // at most SYM_MAX_LINE
    const S64 u0 = (x0 - px) / zx;
    const S64 uPhase = (x0 - px) % zx;

    COLOR aLine[SYM_MAX_LINE];
    U8 aSkip[SYM_MAX_LINE];
    S64 vBuilt = -1;
    for (S64 y = y0; y <= y1; y++) {
        const S64 v = (y - py) / zy; // row of the turned image, 0 at the bottom
        if (v != vBuilt) {
            // One zoomed row of the turned image over the visible columns.
            S64 u = u0, rep = uPhase;
            for (S64 k = 0; k < n; k++) {
                SINT i, j; // stored column and row (row 0 at the bottom)
                switch (dir) {
                case 1: i = (SINT)v; j = H - 1 - (SINT)u; break;
                case 2: i = W - 1 - (SINT)u; j = H - 1 - (SINT)v; break;
                case 3: i = W - 1 - (SINT)v; j = (SINT)u; break;
                default: i = (SINT)u; j = (SINT)v; break;
                }
                const U8 b = pSym[(S64)j * rowBytes + (i >> 1)];
                const U8 val = (i & 1) ? (b & 0x0F) : (b >> 4);
                aLine[k] = aCol[val];
                aSkip[k] = bSkip && val == skipValue;
                if (++rep == zx) {
                    rep = 0;
                    u++;
                }
            }
            vBuilt = v;
        }
        COLOR* p = gc->pPixels + ((S64)gc->nHeight - 1 - y) * gc->nStride + x0;
        switch (gc->nMode) {
        case GR_MODE_AND: sym_vLine<GR_MODE_AND>(p, aLine, aSkip, n, bSkip); break;
        case GR_MODE_OR: sym_vLine<GR_MODE_OR>(p, aLine, aSkip, n, bSkip); break;
        case GR_MODE_XOR: sym_vLine<GR_MODE_XOR>(p, aLine, aSkip, n, bSkip); break;
        default:
            if (bSkip)
                sym_vLine<GR_MODE_COPY>(p, aLine, aSkip, n, true);
            else
                std::memcpy(p, aLine, sizeof(COLOR) * (size_t)n);
            break;
        }
    }
    return GR_SUCCESS;
}
