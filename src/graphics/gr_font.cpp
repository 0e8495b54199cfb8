/*
 * Registers bitmap fonts in process-wide slots and prints byte strings at the pen of a GR_CONTEXT,
 * one fixed-size cell per byte, with the pen as the cell's lower-left corner. gr_AddFont checks
 * and stores a font, gr_SetFontType and gr_SetFontZoom choose the context's font and cell zoom,
 * and the metric getters read the chosen font. gr_PrintString resolves its colours once and walks
 * only the cells that reach the clip box. Cells wholly inside the box go to font_vCellMode, which
 * turns the raster mode into a template argument for font_vCell; cells cut by the box are drawn as
 * clipped runs through font_vBlock.
 */
#include "graphics/gr_font.h"

#include <cstdint>

namespace {

// Registered once at start-up, read by every task afterwards.
GR_FONT s_aFonts[GR_FONT_SLOTS];
// Marks the slots gr_AddFont has filled; an unset slot reads as no font.
bool s_abFontSet[GR_FONT_SLOTS];

// Returns nullptr for a slot out of range or never registered; every public call checks here
// before it reads s_aFonts.
const GR_FONT* font_pGet(SINT nSlot)
{
    if (nSlot < 0 || nSlot >= GR_FONT_SLOTS || !s_abFontSet[nSlot])
        return nullptr;
    return &s_aFonts[nSlot];
}

// The clip box cut to the surface, in 64 bits so pen arithmetic never overflows.
struct FontClip {
    S64 xmin, ymin, xmax, ymax;
};

// Example: a clip box of columns -5..200 on a 100-pixel-wide surface gives columns 0..99.
FontClip font_sClip(const GR_CONTEXT* gc)
{
    FontClip c{gc->sClip.xmin, gc->sClip.ymin, gc->sClip.xmax, gc->sClip.ymax};
    if (c.xmin < 0)
        c.xmin = 0;
    if (c.ymin < 0)
        c.ymin = 0;
    if (c.xmax > (S64)gc->nWidth - 1)
        c.xmax = (S64)gc->nWidth - 1;
    if (c.ymax > (S64)gc->nHeight - 1)
        c.ymax = (S64)gc->nHeight - 1;
    return c;
}

// Columns x0..x1 of rows y0..y1 (all absolute), cut to the clip box first so the
// span call only ever sees in-range values.
void font_vBlock(GR_CONTEXT* gc, const FontClip& clip, S64 x0, S64 x1, S64 y0, S64 y1, COLOR c)
{
    // Clamping is done in 64 bits, before the casts to SINT below, so a cell far off the surface
    // cannot wrap back into range.
    if (x0 < clip.xmin)
        x0 = clip.xmin;
    if (x1 > clip.xmax)
        x1 = clip.xmax;
    if (y0 < clip.ymin)
        y0 = clip.ymin;
    if (y1 > clip.ymax)
        y1 = clip.ymax;
    // An empty column range returns at once; an empty row range just skips the loop.
    if (x0 > x1)
        return;
    for (S64 y = y0; y <= y1; y++)
        gr_vSpanClipped(gc, (SINT)x0, (SINT)x1, (SINT)y, c);
}

// A cell wholly inside the clip box, written straight to the surface from its top-left
// pixel: the common case, spared the per-run clipping.
// Ink only, rows of BYTES stored bytes (the unit's fonts are at most 24 wide) at zoom 1:
// a row's set bits straight to its pixels, the row loop and the zoom loops unrolled away.
template <int MODE, int BYTES>
void font_vInkUnzoomed(COLOR* pTop, S64 stride, const GR_FONT* f, const U8* glyph, COLOR ink)
{
    // The top nWidth bits mark the glyph's columns, so padding bits past the width are dropped;
    // e.g. nWidth 5 keeps bits 63..59.
    const U64 cells = ~(~0ull >> f->nWidth); // nWidth <= 8 * BYTES
    const size_t bpr = (size_t)f->nBytesPerRow;
    for (SINT r = 0; r < f->nHeight; r++, glyph += bpr, pTop += stride) {
        U64 bits = 0;
        for (int b = 0; b < BYTES; b++)
            bits |= (U64)glyph[b] << (56 - 8 * b);
        // Each m &= m - 1 clears the lowest set bit, so only ink pixels are visited, rightmost
        // first, and a blank row costs nothing.
        for (U64 m = bits & cells; m != 0; m &= m - 1)
            gr_vApplyMode<MODE>(pTop[63 - __builtin_ctzll(m)], ink);
    }
}

// Writes one glyph cell down the rows from its top-left pixel pTop, each stored row repeated zy
// times and each column zx pixels wide; the caller keeps the whole cell in the clip box. With
// PAPER the clear bits get the paper colour; without it they are left untouched.
template <int MODE, bool PAPER>
void font_vCell(COLOR* pTop, S64 stride, const GR_FONT* f, const U8* glyph, SINT zx, SINT zy, COLOR ink, COLOR paper)
{
    if constexpr (!PAPER) {
        // The byte count follows from the width: e.g. width 12 reads two bytes per row.
        if (zx == 1 && zy == 1 && f->nWidth <= 24) {
            if (f->nWidth <= 8)
                font_vInkUnzoomed<MODE, 1>(pTop, stride, f, glyph, ink);
            else if (f->nWidth <= 16)
                font_vInkUnzoomed<MODE, 2>(pTop, stride, f, glyph, ink);
            else
                font_vInkUnzoomed<MODE, 3>(pTop, stride, f, glyph, ink);
            return;
        }
        // Ink only: the row's set bits one by one (column c is bit 63 - c), the clear
        // ones never visited.
        const SINT rowBytes = (f->nWidth + 7) / 8;
        // A shift by 64 is undefined, so a 64-wide font takes the full mask directly.
        const U64 cells = f->nWidth >= 64 ? ~0ull : ~(~0ull >> f->nWidth);
        for (SINT r = 0; r < f->nHeight; r++) {
            const U8* row = glyph + (size_t)r * (size_t)f->nBytesPerRow;
            U64 bits = 0;
            for (SINT b = 0; b < rowBytes; b++)
                bits |= (U64)row[b] << (56 - 8 * b);
            bits &= cells;
            // Each stored row is written zy times, pTop moving one surface row down each time.
            for (SINT k = 0; k < zy; k++, pTop += stride) {
                for (U64 m = bits; m != 0; m &= m - 1) {
                    const SINT c = 63 - __builtin_ctzll(m);
                    COLOR* p = pTop + (S64)c * zx;
                    for (SINT z = 0; z < zx; z++)
                        gr_vApplyMode<MODE>(p[z], ink);
                }
            }
        }
        return;
    }
    // With paper every column of every row is written, ink or paper, so no bit skipping applies.
    for (SINT r = 0; r < f->nHeight; r++) {
        const U8* row = glyph + (size_t)r * (size_t)f->nBytesPerRow;
        for (SINT k = 0; k < zy; k++, pTop += stride) {
            COLOR* p = pTop;
            for (SINT c = 0; c < f->nWidth; c++, p += zx) {
                // Shifting the byte left by c & 7 brings column c's bit to 0x80.
                if ((row[c >> 3] << (c & 7)) & 0x80) {
                    for (SINT z = 0; z < zx; z++)
                        gr_vApplyMode<MODE>(p[z], ink);
                } else if (PAPER) {
                    for (SINT z = 0; z < zx; z++)
                        gr_vApplyMode<MODE>(p[z], paper);
                }
            }
        }
    }
}

// Turns the run-time raster mode into a template argument so the pixel loops in font_vCell carry
// no switch; an unknown mode draws as copy, as in gr_vPlot.
template <bool PAPER>
void font_vCellMode(SINT nMode, COLOR* pTop, S64 stride, const GR_FONT* f, const U8* glyph, SINT zx, SINT zy,
                    COLOR ink, COLOR paper)
{
    switch (nMode) {
    case GR_MODE_AND: font_vCell<GR_MODE_AND, PAPER>(pTop, stride, f, glyph, zx, zy, ink, paper); break;
    case GR_MODE_OR: font_vCell<GR_MODE_OR, PAPER>(pTop, stride, f, glyph, zx, zy, ink, paper); break;
    case GR_MODE_XOR: font_vCell<GR_MODE_XOR, PAPER>(pTop, stride, f, glyph, zx, zy, ink, paper); break;
    default: font_vCell<GR_MODE_COPY, PAPER>(pTop, stride, f, glyph, zx, zy, ink, paper); break;
    }
}

// Reads one field of the context's current font through the member pointer pField; values are font
// pixels, before zoom.
ERRORCODE font_eMetric(GR_CONTEXT* gc, SINT* pOut, SINT GR_FONT::*pField)
{
    if (gc == nullptr || gc->pPixels == nullptr)
        return GR_ERR_CONTEXT;
    if (pOut == nullptr)
        return GR_ERR_ARGUMENT;
    const GR_FONT* f = font_pGet(gc->nFontType);
    if (f == nullptr)
        return GR_ERR_SLOT;
    *pOut = f->*pField;
    return GR_SUCCESS;
}

} // namespace

ERRORCODE gr_AddFont(SINT nSlot, const GR_FONT* pFont)
{
    if (nSlot < 0 || nSlot >= GR_FONT_SLOTS || pFont == nullptr || pFont->pGlyphs == nullptr)
        return GR_ERR_ARGUMENT;
    // A width of at most 64 keeps each glyph row within the 64-bit word font_vCell builds.
    if (pFont->nWidth <= 0 || pFont->nHeight <= 0 || pFont->nWidth > 64 || pFont->nHeight > 64)
        return GR_ERR_ARGUMENT;
    if (pFont->nDescender < 0 || pFont->nDescender >= pFont->nHeight)
        return GR_ERR_ARGUMENT;
    // Each stored row needs at least one bit per column; e.g. width 12 needs 2 bytes, and longer
    // rows count as padding.
    if (pFont->nBytesPerRow < (pFont->nWidth + 7) / 8)
        return GR_ERR_ARGUMENT;
    // Registering an already filled slot replaces its font.
    s_aFonts[nSlot] = *pFont;
    s_abFontSet[nSlot] = true;
    return GR_SUCCESS;
}

ERRORCODE gr_SetFontType(GR_CONTEXT* gc, SINT nSlot)
{
    if (gc == nullptr || gc->pPixels == nullptr)
        return GR_ERR_CONTEXT;
    if (font_pGet(nSlot) == nullptr)
        return GR_ERR_SLOT;
    gc->nFontType = nSlot;
    return GR_SUCCESS;
}

ERRORCODE gr_SetFontZoom(GR_CONTEXT* gc, SINT nZoomX, SINT nZoomY)
{
    if (gc == nullptr || gc->pPixels == nullptr)
        return GR_ERR_CONTEXT;
    if (nZoomX < 1 || nZoomX > GR_MAX_FONT_ZOOM || nZoomY < 1 || nZoomY > GR_MAX_FONT_ZOOM)
        return GR_ERR_ARGUMENT;
    gc->nFontZoomX = nZoomX;
    gc->nFontZoomY = nZoomY;
    return GR_SUCCESS;
}

ERRORCODE gr_GetFontWidth(GR_CONTEXT* gc, SINT* pWidth) { return font_eMetric(gc, pWidth, &GR_FONT::nWidth); }
ERRORCODE gr_GetFontHeight(GR_CONTEXT* gc, SINT* pHeight) { return font_eMetric(gc, pHeight, &GR_FONT::nHeight); }
ERRORCODE gr_GetFontDescender(GR_CONTEXT* gc, SINT* pDescender)
{
    return font_eMetric(gc, pDescender, &GR_FONT::nDescender);
}

ERRORCODE gr_PrintString(GR_CONTEXT* gc, const U8* pText)
{
    if (gc == nullptr || gc->pPixels == nullptr)
        return GR_ERR_CONTEXT;
    if (pText == nullptr)
        return GR_ERR_ARGUMENT;
    const GR_FONT* f = font_pGet(gc->nFontType);
    if (f == nullptr)
        return GR_ERR_SLOT;
    const SINT zx = gc->nFontZoomX, zy = gc->nFontZoomY;
    // The zoom fields are rechecked here because the context struct can be written directly; a
    // zoom of 0 would give empty cells.
    if (zx < 1 || zx > GR_MAX_FONT_ZOOM || zy < 1 || zy > GR_MAX_FONT_ZOOM)
        return GR_ERR_ARGUMENT;

    // The text ends at its first zero byte; an empty string draws nothing and leaves the pen as it
    // was.
    S64 nLen = 0;
    while (pText[nLen] != 0)
        nLen++;
    const S64 cellW = (S64)f->nWidth * zx;
    const S64 cellH = (S64)f->nHeight * zy;
    const S64 penX = gc->nPenX, penY = gc->nPenY;
    const FontClip clip = font_sClip(gc);
    // With transparency off, every clear glyph bit is painted in wlTransp, the text background
    // colour; with it on, only ink is drawn.
    const bool bBackground = gc->nTranspOn == 0;

    // Cells wholly outside the clip box cost nothing: only the visible range is walked.
    if (nLen > 0 && penY + cellH - 1 >= clip.ymin && penY <= clip.ymax && clip.xmin <= clip.xmax) {
        // Colours are resolved once, so the whole string uses the palette as it stands at this
        // call.
        const COLOR colText = gr_colResolve(gc->wlColor);
        const COLOR colBack = bBackground ? gr_colResolve(gc->wlTransp) : 0;
        S64 first = 0;
        // Skips to the first cell that may reach the clip box; e.g. pen x -100, cell width 16,
        // clip xmin 0 gives first = 6, the cell spanning -4..11, while cell 5 ends at -5.
        if (penX + cellW - 1 < clip.xmin)
            first = (clip.xmin - penX) / cellW;
        const bool bInsideY = penY >= clip.ymin && penY + cellH - 1 <= clip.ymax;
        const size_t glyphBytes = (size_t)f->nHeight * (size_t)f->nBytesPerRow;
        for (S64 i = first; i < nLen; i++) {
            const S64 cx = penX + i * cellW;
            // Cells advance rightwards, so once one starts past the clip box none after it can
            // show.
            if (cx > clip.xmax)
                break;
            if (cx + cellW - 1 < clip.xmin)
                continue;
            // Each text byte indexes the glyph table directly, one block of nHeight x nBytesPerRow
            // bytes per code.
            const U8* glyph = f->pGlyphs + glyphBytes * pText[i];
            if (bInsideY && cx >= clip.xmin && cx + cellW - 1 <= clip.xmax) {
                // The cell's top row is y = penY + cellH - 1; e.g. surface height 100, pen y 10,
                // cell height 16 gives y 25, buffer row 74.
                COLOR* pTop = gc->pPixels + ((S64)gc->nHeight - 1 - (penY + cellH - 1)) * gc->nStride + cx;
                if (bBackground)
                    font_vCellMode<true>(gc->nMode, pTop, gc->nStride, f, glyph, zx, zy, colText, colBack);
                else
                    font_vCellMode<false>(gc->nMode, pTop, gc->nStride, f, glyph, zx, zy, colText, colBack);
                continue;
            }
            for (SINT r = 0; r < f->nHeight; r++) {
                const U8* row = glyph + (size_t)r * (size_t)f->nBytesPerRow;
                const S64 y0 = penY + (S64)(f->nHeight - 1 - r) * zy; // first stored row on top
                if (y0 > clip.ymax || y0 + zy - 1 < clip.ymin)
                    continue;
                // Runs of equal bits become one block each.
                SINT c = 0;
                while (c < f->nWidth) {
                    // The run of equal bits ends at e, so the block covers columns c..e-1, scaled
                    // by zx into surface pixels.
                    const bool bSet = (row[c >> 3] >> (7 - (c & 7))) & 1;
                    SINT e = c + 1;
                    while (e < f->nWidth && (bool)((row[e >> 3] >> (7 - (e & 7))) & 1) == bSet)
                        e++;
                    if (bSet || bBackground)
                        font_vBlock(gc, clip, cx + (S64)c * zx, cx + (S64)e * zx - 1, y0, y0 + zy - 1,
                                    bSet ? colText : colBack);
                    c = e;
                }
            }
        }
    }

    // The pen moves past the text; a pen pushed beyond the coordinate range stops at its end.
    S64 nNewX = penX + nLen * cellW;
    // The pen moves by the full string width whether or not any cell showed; its y stays the same.
    if (nNewX > INT32_MAX)
        nNewX = INT32_MAX;
    gc->nPenX = (SINT)nNewX;
    return GR_SUCCESS;
}
