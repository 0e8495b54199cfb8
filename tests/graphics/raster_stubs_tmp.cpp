// Temporary stand-ins for the context and pattern store until their sources land.
#include "graphics/gr_context.h"
#include "graphics/gr_symbol.h"

#include <cstring>

namespace {
// The registered palette pointer, kept rather than copied, so the caller's array must stay alive
// while it is registered; null until the first registration.
const COLOR* g_palette = nullptr;
// Zero-initialised, so a slot never registered has a null pData and gr_pGetPatternSet returns null
// for it.
GR_SET g_patterns[GR_PATTERN_SLOTS];
} // namespace

ERRORCODE gr_SetColorPalette(const COLOR* p)
{
    g_palette = p;
    return GR_SUCCESS;
}

// A colour with GR_DIRECT_COLOR set is its own low 16 bits. Any other value is looked up in the
// registered palette when one exists and the value is below GR_PALETTE_SIZE; otherwise it resolves
// to 0.
COLOR gr_colResolve(WL_COLOR c)
{
    if (c & GR_DIRECT_COLOR)
        return (COLOR)(c & 0xFFFF);
    return g_palette && c < (WL_COLOR)GR_PALETTE_SIZE ? g_palette[148 + c] : 0;
}

// Drops rows outside the clip box and clamps the span's ends to it. A span wholly left or right of
// the box ends with x0 > x1 and paints nothing.
void gr_vSpanClipped(GR_CONTEXT* gc, SINT x0, SINT x1, SINT y, COLOR c)
{
    if (y < gc->sClip.ymin || y > gc->sClip.ymax)
        return;
    if (x0 < gc->sClip.xmin)
        x0 = gc->sClip.xmin;
    if (x1 > gc->sClip.xmax)
        x1 = gc->sClip.xmax;
    for (SINT x = x0; x <= x1; x++)
        gr_vPlotClipped(gc, x, y, c);
}

ERRORCODE gr_InitGC(GR_CONTEXT* gc, SINT w, SINT h, void* px)
{
    if (!gc)
        return GR_ERR_CONTEXT;
    // Every field not set below starts at 0, including the pen, the mode and the pattern settings.
    std::memset(gc, 0, sizeof *gc);
    gc->pPixels = (COLOR*)px;
    gc->nWidth = w;
    gc->nHeight = h;
    gc->nStride = w;
    gc->sClip = {0, 0, w - 1, h - 1};
    gc->wlColor = GR_DIRECT_COLOR;
    gc->nPixelSize = 1;
    gc->nFontZoomX = gc->nFontZoomY = gc->nBitmapZoomX = gc->nBitmapZoomY = 1;
    return GR_SUCCESS;
}

// Each side is clamped into the surface. An inverted box is kept as given, and spans then paint
// nothing inside it.
ERRORCODE gr_SetClipBox(GR_CONTEXT* gc, SINT xmin, SINT ymin, SINT xmax, SINT ymax)
{
    gc->sClip = {xmin < 0 ? 0 : xmin, ymin < 0 ? 0 : ymin, xmax >= gc->nWidth ? gc->nWidth - 1 : xmax,
                 ymax >= gc->nHeight ? gc->nHeight - 1 : ymax};
    return GR_SUCCESS;
}

ERRORCODE gr_SetGMode(GR_CONTEXT* gc, SINT m)
{
    gc->nMode = m;
    return GR_SUCCESS;
}
ERRORCODE gr_SetPatternType(GR_CONTEXT* gc, SINT n)
{
    gc->nPatternType = n;
    return GR_SUCCESS;
}
ERRORCODE gr_SetPatternIndex(GR_CONTEXT* gc, SINT n)
{
    gc->nPatternIndex = n;
    return GR_SUCCESS;
}
ERRORCODE gr_SetPatternStatus(GR_CONTEXT* gc, SINT n)
{
    gc->nPatternStatus = n;
    return GR_SUCCESS;
}

ERRORCODE gr_InitPattern(const U8* pSet, SINT nSlot, SINT nWidth, SINT nHeight, SINT nBytesPer, SINT nCount)
{
    if (nSlot < 0 || nSlot >= GR_PATTERN_SLOTS)
        return GR_ERR_SLOT;
    g_patterns[nSlot] = {pSet, nWidth, nHeight, nBytesPer, nCount};
    return GR_SUCCESS;
}

const GR_SET* gr_pGetPatternSet(SINT nSlot)
{
    if (nSlot < 0 || nSlot >= GR_PATTERN_SLOTS || !g_patterns[nSlot].pData)
        return nullptr;
    return &g_patterns[nSlot];
}
