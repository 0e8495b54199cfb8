#include "graphics/gr_symbol.h"

#include <atomic>
#include <cstring>
#include <new>

namespace {

// Registered once at start-up, read by every task afterwards; pData NULL marks a free slot.
GR_SET s_aBitmaps[GR_BITMAP_SLOTS];
GR_SET s_aPatterns[GR_PATTERN_SLOTS];

constexpr SINT SYM_MAX_SIDE = 256;

// The pixels of each stored row of a bitmap set that are not the see-through value, a
// bit per column (bit i column i), for sets at most 64 wide: the chart's symbols are
// mostly see-through, and a row's drawn pixels are then found by their bits alone.
// Built by the first print with transparency on, for its see-through value; a print
// with another value goes the byte walk. Word 0 holds the value, then nCount * nHeight
// rows, symbol by symbol from its first stored row.
std::atomic<U64*> s_apOpaque[GR_BITMAP_SLOTS];
// gr_pGetPatternWords' words, by pattern slot.
U64* s_apPatternWords[GR_PATTERN_SLOTS];

SINT sym_nBitmapRowBytes(SINT nWidth);

const U64* sym_pOpaqueRows(SINT nSlot, const GR_SET* s, U8 skip)
{
    const U64* have = s_apOpaque[nSlot].load(std::memory_order_acquire);
    if (have != nullptr)
        return have[0] == skip ? have + 1 : nullptr;
    if (s->nWidth > 64)
        return nullptr;
    const size_t rows = (size_t)s->nCount * (size_t)s->nHeight;
    U64* t = new (std::nothrow) U64[rows + 1];
    if (t == nullptr)
        return nullptr;
    t[0] = skip;
    const S64 rowBytes = sym_nBitmapRowBytes(s->nWidth);
    for (SINT k = 0; k < s->nCount; k++)
        for (SINT j = 0; j < s->nHeight; j++) {
            const U8* row = s->pData + (S64)k * s->nBytesPer + j * rowBytes;
            U64 bits = 0;
            for (SINT i = 0; i < s->nWidth; i++)
                if (((row[i >> 1] >> ((~i & 1) << 2)) & 0x0F) != skip)
                    bits |= 1ull << i;
            t[1 + (size_t)k * (size_t)s->nHeight + (size_t)j] = bits;
        }
    U64* expected = nullptr;
    if (!s_apOpaque[nSlot].compare_exchange_strong(expected, t, std::memory_order_acq_rel)) {
        delete[] t; // another task built it first
        return expected[0] == skip ? expected + 1 : nullptr;
    }
    return t + 1;
}

// Stored row `row` at zoom 1, direction 0, with only the pixels of `bits` drawn (bit k
// column u0 + k); p is column u0's screen pixel.
template <int MODE> void sym_vRowBits(COLOR* p, const U8* row, SINT u0, U64 bits, const COLOR* aCol)
{
    for (; bits != 0; bits &= bits - 1) {
        const SINT k = __builtin_ctzll(bits), i = u0 + k;
        gr_vApplyMode<MODE>(p[k], aCol[(row[i >> 1] >> ((~i & 1) << 2)) & 0x0F]);
    }
}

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

// One screen row of n pixels from the turned row's values; the first value is already
// rep pixels into its zoomed run.
template <int MODE, bool SKIP, bool ZOOM>
void sym_vRow(COLOR* p, const U8* pVal, S64 n, SINT zx, SINT rep, const COLOR* aCol, U8 skip)
{
    if constexpr (!ZOOM) {
        for (S64 k = 0; k < n; k++) {
            const U8 v = pVal[k];
            if (!SKIP || v != skip)
                gr_vApplyMode<MODE>(p[k], aCol[v]);
        }
    } else {
        S64 k = 0;
        while (k < n) {
            const U8 v = *pVal++;
            S64 run = zx - rep;
            if (run > n - k)
                run = n - k;
            rep = 0;
            if (!SKIP || v != skip) {
                const COLOR c = aCol[v];
                for (S64 r = 0; r < run; r++)
                    gr_vApplyMode<MODE>(p[k + r], c);
            }
            k += run;
        }
    }
}

// Stored bytes q[0..n) to pixels p[0..2n), leaving the skipped value's pixels alone; a
// byte of two such pixels is passed whole.
template <int MODE> void sym_vSkipBytes(COLOR* p, const U8* q, S64 n, const COLOR* aCol, U8 skip)
{
    const U8 both = (U8)(skip * 0x11);
    for (S64 k = 0; k < n; k++) {
        const U8 b = q[k], hi = b >> 4, lo = b & 0x0F;
        if (b == both)
            continue;
        if (hi != skip)
            gr_vApplyMode<MODE>(p[2 * k], aCol[hi]);
        if (lo != skip)
            gr_vApplyMode<MODE>(p[2 * k + 1], aCol[lo]);
    }
}

// Direction 0 at zoom 1, the common case: stored nibbles straight to the surface, one
// byte (two pixels) at a time, from stored column i0 on.
template <int MODE, bool SKIP>
void sym_vRowDirect(COLOR* p, const U8* row, SINT i0, S64 n, const COLOR* aCol, U8 skip, const U32* aPair)
{
    const U8* q = row + (i0 >> 1);
    if (i0 & 1) {
        const U8 v = *q++ & 0x0F;
        if (!SKIP || v != skip)
            gr_vApplyMode<MODE>(*p, aCol[v]);
        p++;
        n--;
    }
    if constexpr (MODE == GR_MODE_COPY && !SKIP) {
        if (aPair != nullptr) {
            for (; n >= 2; n -= 2, p += 2, q++)
                std::memcpy(p, &aPair[*q], sizeof(U32));
        }
    }
    if constexpr (SKIP) {
        // Symbols are mostly see-through: eight or four stored bytes all of the skipped
        // value pass with one compare.
        const U64 clear = 0x1111111111111111ull * skip;
        for (; n >= 16; n -= 16, p += 16, q += 8) {
            U64 w;
            std::memcpy(&w, q, sizeof w);
            if (w != clear)
                sym_vSkipBytes<MODE>(p, q, 8, aCol, skip);
        }
        for (; n >= 8; n -= 8, p += 8, q += 4) {
            U32 w;
            std::memcpy(&w, q, sizeof w);
            if (w != (U32)clear)
                sym_vSkipBytes<MODE>(p, q, 4, aCol, skip);
        }
        const S64 bytes = n / 2;
        sym_vSkipBytes<MODE>(p, q, bytes, aCol, skip);
        p += 2 * bytes;
        q += bytes;
        n -= 2 * bytes;
    }
    for (; n >= 2; n -= 2, p += 2, q++) {
        const U8 b = *q, hi = b >> 4, lo = b & 0x0F;
        if (!SKIP || hi != skip)
            gr_vApplyMode<MODE>(p[0], aCol[hi]);
        if (!SKIP || lo != skip)
            gr_vApplyMode<MODE>(p[1], aCol[lo]);
    }
    if (n > 0) {
        const U8 v = *q >> 4;
        if (!SKIP || v != skip)
            gr_vApplyMode<MODE>(*p, aCol[v]);
    }
}

template <int MODE>
void sym_vRowMode(COLOR* p, const U8* pVal, S64 n, SINT zx, SINT rep, const COLOR* aCol, bool bSkip, U8 skip,
                  const U8* pDirect, SINT i0, const U32* aPair)
{
    if (pDirect != nullptr)
        bSkip ? sym_vRowDirect<MODE, true>(p, pDirect, i0, n, aCol, skip, aPair)
              : sym_vRowDirect<MODE, false>(p, pDirect, i0, n, aCol, skip, aPair);
    else if (zx == 1)
        bSkip ? sym_vRow<MODE, true, false>(p, pVal, n, zx, rep, aCol, skip)
              : sym_vRow<MODE, false, false>(p, pVal, n, zx, rep, aCol, skip);
    else
        bSkip ? sym_vRow<MODE, true, true>(p, pVal, n, zx, rep, aCol, skip)
              : sym_vRow<MODE, false, true>(p, pVal, n, zx, rep, aCol, skip);
}

} // namespace

ERRORCODE gr_InitBitmap(const U8* pSet, SINT nSlot, SINT nWidth, SINT nHeight, SINT nBytesPer, SINT nCount)
{
    SINT rowBytes = (nWidth > 0 && nWidth <= SYM_MAX_SIDE) ? sym_nBitmapRowBytes(nWidth) : 0;
    const ERRORCODE e =
        sym_eRegister(s_aBitmaps, GR_BITMAP_SLOTS, pSet, nSlot, nWidth, nHeight, nBytesPer, nCount, rowBytes);
    // The slot's opaque bits belong to the set it held; registration happens at start-up,
    // before any task prints from the slot.
    if (e == GR_SUCCESS)
        delete[] s_apOpaque[nSlot].exchange(nullptr, std::memory_order_acq_rel);
    return e;
}

ERRORCODE gr_InitPattern(const U8* pSet, SINT nSlot, SINT nWidth, SINT nHeight, SINT nBytesPer, SINT nCount)
{
    SINT rowBytes = (nWidth > 0 && nWidth <= SYM_MAX_SIDE) ? (nWidth + 7) / 8 : 0;
    const ERRORCODE e =
        sym_eRegister(s_aPatterns, GR_PATTERN_SLOTS, pSet, nSlot, nWidth, nHeight, nBytesPer, nCount, rowBytes);
    if (e != GR_SUCCESS)
        return e;
    // Line walks test a pattern's bit per step: short patterns as words, made here at
    // start-up, spare them the walk through its rows.
    delete[] s_apPatternWords[nSlot];
    s_apPatternWords[nSlot] = nullptr;
    const S64 len = (S64)nWidth * nHeight;
    if (len <= 64 && (len & (len - 1)) == 0) {
        U64* w = new (std::nothrow) U64[(size_t)nCount];
        if (w != nullptr) {
            const GR_SET& set = s_aPatterns[nSlot];
            for (SINT i = 0; i < nCount; i++) {
                U64 bits = 0;
                for (S64 k = 0; k < len; k++)
                    if (gr_bPatternBit(&set, i, (SINT)(k % nWidth), (SINT)(k / nWidth)))
                        bits |= 1ull << k;
                w[i] = bits;
            }
            s_apPatternWords[nSlot] = w;
        }
    }
    return GR_SUCCESS;
}

const U64* gr_pGetPatternWords(SINT nSlot)
{
    if (nSlot < 0 || nSlot >= GR_PATTERN_SLOTS || s_aPatterns[nSlot].pData == nullptr)
        return nullptr;
    return s_apPatternWords[nSlot];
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
    gr_vResolvePalette(aCol, 16);
    const bool bSkip = gc->nTranspOn != 0 && gc->wlTransp < 16;
    const U8 skipValue = (U8)gc->wlTransp;

    const U8* pSym = s->pData + (S64)nIndex * s->nBytesPer;
    const S64 rowBytes = sym_nBitmapRowBytes(W);
    const S64 n = x1 - x0 + 1;
    const SINT u0 = (SINT)((x0 - px) / zx); // first visible column of the turned image
    const SINT u1 = (SINT)((x1 - px) / zx);
    const SINT rep = (SINT)((x0 - px) % zx);

    // Values of one turned row over the visible columns, gathered straight from the
    // nibbles: stored rows for directions 0 and 2, stored columns for 1 and 3.
    // Large opaque copies go two pixels per byte through a table of colour pairs.
    U32 aPairs[256];
    const U32* pPair = nullptr;
    if (dir == 0 && zx == 1 && !bSkip && gc->nMode == GR_MODE_COPY && n * (y1 - y0 + 1) >= 1024) {
        for (SINT b = 0; b < 256; b++) {
            const COLOR two[2] = {aCol[b >> 4], aCol[b & 0x0F]};
            std::memcpy(&aPairs[b], two, sizeof(U32));
        }
        pPair = aPairs;
    }
    // Direction 0 at zoom 1 with transparency on, the chart's symbols: each row's drawn
    // pixels straight from its opaque bits, cut to the visible columns.
    if (dir == 0 && zx == 1 && bSkip) {
        if (const U64* bits = sym_pOpaqueRows(nSlot, s, skipValue); bits != nullptr) {
            bits += (size_t)nIndex * (size_t)H;
            const U64 cols = (~0ull >> (63 - u1)) & (~0ull << u0);
            for (S64 y = y0; y <= y1; y++) {
                const SINT v = zy == 1 ? (SINT)(y - py) : (SINT)((y - py) / zy);
                const U64 m = (bits[v] & cols) >> u0;
                if (m == 0)
                    continue;
                COLOR* p = gc->pPixels + ((S64)gc->nHeight - 1 - y) * gc->nStride + x0;
                const U8* row = pSym + v * rowBytes;
                switch (gc->nMode) {
                case GR_MODE_AND: sym_vRowBits<GR_MODE_AND>(p, row, u0, m, aCol); break;
                case GR_MODE_OR: sym_vRowBits<GR_MODE_OR>(p, row, u0, m, aCol); break;
                case GR_MODE_XOR: sym_vRowBits<GR_MODE_XOR>(p, row, u0, m, aCol); break;
                default: sym_vRowBits<GR_MODE_COPY>(p, row, u0, m, aCol); break;
                }
            }
            return GR_SUCCESS;
        }
    }
    U8 aVal[SYM_MAX_SIDE];
    SINT vBuilt = -1;
    for (S64 y = y0; y <= y1; y++) {
        const SINT v = (SINT)((y - py) / zy); // row of the turned image, 0 at the bottom
        const U8* pDirect = nullptr;
        if (dir == 0 && zx == 1)
            pDirect = pSym + v * rowBytes;
        else if (v != vBuilt) {
            U8* out = aVal;
            switch (dir) {
            case 0: {
                const U8* row = pSym + v * rowBytes;
                for (SINT i = u0; i <= u1; i++)
                    *out++ = (row[i >> 1] >> ((~i & 1) << 2)) & 0x0F;
                break;
            }
            case 1: { // column i = v read downwards from the top stored row
                const SINT shift = (~v & 1) << 2;
                const U8* q = pSym + (v >> 1) + (H - 1 - u0) * rowBytes;
                for (SINT u = u0; u <= u1; u++, q -= rowBytes)
                    *out++ = (*q >> shift) & 0x0F;
                break;
            }
            case 2: { // stored row H-1-v read right to left
                const U8* row = pSym + (H - 1 - v) * rowBytes;
                for (SINT i = W - 1 - u0; i >= W - 1 - u1; i--)
                    *out++ = (row[i >> 1] >> ((~i & 1) << 2)) & 0x0F;
                break;
            }
            default: { // column i = W-1-v read upwards from the bottom stored row
                const SINT i = W - 1 - v, shift = (~i & 1) << 2;
                const U8* q = pSym + (i >> 1) + u0 * rowBytes;
                for (SINT u = u0; u <= u1; u++, q += rowBytes)
                    *out++ = (*q >> shift) & 0x0F;
                break;
            }
            }
            vBuilt = v;
        }
        COLOR* p = gc->pPixels + ((S64)gc->nHeight - 1 - y) * gc->nStride + x0;
        switch (gc->nMode) {
        case GR_MODE_AND: sym_vRowMode<GR_MODE_AND>(p, aVal, n, zx, rep, aCol, bSkip, skipValue, pDirect, u0, pPair); break;
        case GR_MODE_OR: sym_vRowMode<GR_MODE_OR>(p, aVal, n, zx, rep, aCol, bSkip, skipValue, pDirect, u0, pPair); break;
        case GR_MODE_XOR: sym_vRowMode<GR_MODE_XOR>(p, aVal, n, zx, rep, aCol, bSkip, skipValue, pDirect, u0, pPair); break;
        default: sym_vRowMode<GR_MODE_COPY>(p, aVal, n, zx, rep, aCol, bSkip, skipValue, pDirect, u0, pPair); break;
        }
    }
    return GR_SUCCESS;
}
