// The chart raster layer: a graphic context over a 16-bit surface and the state every
// drawing call of the layer reads (colour, raster mode, tool, pen, pattern, text and
// symbol attributes). One implementation serves the chart engine, the navigation
// overlays, the HTML pages and the 3D view.
//
// Conventions and the choices this layer makes:
// - Coordinates are pixels with y up: (x, y) is buffer row nHeight - 1 - y, column x.
// - Every call returns an ERRORCODE: GR_SUCCESS (0x80000000), a soft status at or above
//   0x10000000 (the call did its job, e.g. the pen landed outside the clip box), or an
//   error below 0x10000000 (nothing was drawn or changed). A NULL context is an error.
// - Colours are a palette index (0 .. GR_PALETTE_SIZE-1, resolved through the palette given
//   to gr_SetColorPalette at the moment of drawing, so a palette switch takes effect at the
//   next call) or GR_DIRECT_COLOR | RGB565.
// - Raster modes combine the new RGB565 value with the surface's: copy, AND, OR, XOR.
// - The pen tool plots one pixel per step whatever the pixel size; the brush plots a
//   square of the pixel size (1 to 5) centred on the step, the extra row and column of an
//   even size lying right and above.
// - Lines are Bresenham lines with both end points drawn; clipping never moves a pixel:
//   a clipped line plots exactly the pixels of the unclipped one that lie in the clip box.
// - Line patterns: a pattern of W x H bits read row by row, first stored row first and
//   most significant bit first, is the on/off sequence along the line, one bit per step
//   of the major axis. The phase runs on across lines, a line's last pixel and the next
//   line's first sharing one phase, so a polyline stays in step, until
//   gr_ResetPattern or a change of pattern type or index. Slot 0 with index 255 or 254
//   is not a bit pattern: the line goes to the hook set by gr_SetPatternLineHooks.
// - Arcs are stepped as chords of at most one pixel's length (angle step 1 / radius).
#pragma once
#include "graphics/g_bitmap.h"
#include "kernel/l_types.h"

typedef S32 SINT;
typedef U32 ERRORCODE;
typedef U32 WL_COLOR;
typedef S32 BOOL;

constexpr ERRORCODE GR_SUCCESS = 0x80000000u;
constexpr ERRORCODE GR_OUTSIDE_CLIP = 0x10000401u; // soft: the pen lies outside the clip box
constexpr ERRORCODE GR_ERR_NO_ROOM = 0x00000001u;  // a store given by the caller is full
constexpr ERRORCODE GR_ERR_CONTEXT = 0x00000402u;  // NULL or uninitialised context
constexpr ERRORCODE GR_ERR_ARGUMENT = 0x00000403u; // a value out of its range
constexpr ERRORCODE GR_ERR_SLOT = 0x00000404u;     // no set, font or pattern under that slot
constexpr ERRORCODE GR_ERR_INDEX = 0x00000405u;    // index beyond the set
constexpr ERRORCODE GR_STOPPED = 0x00008100u;      // a checkpoint asked to stop

inline bool GR_bIsError(ERRORCODE e) { return e < 0x10000000u; }

constexpr WL_COLOR GR_DIRECT_COLOR = 0x80000000u; // bit 31: the low 16 bits are RGB565
constexpr SINT GR_PALETTE_SIZE = 108;            // palette index i is colour-table entry 148 + i
constexpr SINT GR_MAX_SIZE = 16384;              // largest surface side
constexpr SINT GR_MAX_PIXEL_SIZE = 5;

enum { GR_MODE_COPY = 0, GR_MODE_AND = 1, GR_MODE_OR = 2, GR_MODE_XOR = 3 };
enum { STD_PEN = 0, BRUSH = 1 };
enum { GR_PATTERN_OFF = 0, GR_PATTERN_ON = 1 };
constexpr SINT GR_PATTERN_SOLID = 99;     // fill pattern index meaning a solid fill
constexpr SINT GR_PATTERN_UNDULATED = 255; // slot 0: the undulated line hook
constexpr SINT GR_PATTERN_CROSS = 254;     // slot 0: the cross line hook, with gaps

typedef struct tag_GL_BOX {
    SINT xmin;
    SINT ymin;
    SINT xmax;
    SINT ymax;
} GL_BOX;

typedef struct gr_context_tag {
    COLOR* pPixels; // row 0 is the top row
    SINT nWidth;
    SINT nHeight;
    SINT nStride;   // pixels from one row to the next
    GL_BOX sClip;   // inclusive, y up; readable by callers
    WL_COLOR wlColor;
    SINT nMode;
    SINT nTool;
    SINT nPixelSize;
    SINT nPenX;
    SINT nPenY;
    SINT nPatternType;   // pattern slot
    SINT nPatternIndex;
    SINT nPatternStatus;
    U32 u32PatternPhase; // steps drawn since the pattern restarted
    SINT nTranspOn;
    WL_COLOR wlTransp;   // bitmaps: the 4-bit index skipped; text: the background colour
    SINT nFontType;
    SINT nFontZoomX;
    SINT nFontZoomY;
    SINT nBitmapZoomX;
    SINT nBitmapZoomY;
    SINT nBitmapDirection; // 0 as stored, 1, 2, 3: turned 90, 180, 270 degrees counter-clockwise
} GR_CONTEXT;

// The undulated and cross lines of the chart engine, drawn in place of slot-0 patterns
// 255 and 254.
typedef ERRORCODE (*GR_UNDULATED_LINE_FN)(GR_CONTEXT* gc, SINT x0, SINT y0, SINT x1, SINT y1);
typedef ERRORCODE (*GR_CROSS_LINE_FN)(GR_CONTEXT* gc, SINT x0, SINT y0, SINT x1, SINT y1, BOOL bGaps);
ERRORCODE gr_SetPatternLineHooks(GR_UNDULATED_LINE_FN pfnUndulated, GR_CROSS_LINE_FN pfnCross);

// Process-wide palette: the table is read at every draw, never copied.
ERRORCODE gr_SetColorPalette(const COLOR* pPalette);

// Context over width x height pixels, row stride = width; clip box the whole surface,
// copy mode, pen tool of size 1, black (direct), pattern off, font 0 at zoom 1, bitmap
// zoom 1 and direction 0, transparency off.
ERRORCODE gr_InitGC(GR_CONTEXT* gc, SINT nWidth, SINT nHeight, void* pPixels);
// The clip box, cut to the surface; an empty result is an argument error.
ERRORCODE gr_SetClipBox(GR_CONTEXT* gc, SINT xmin, SINT ymin, SINT xmax, SINT ymax);

ERRORCODE gr_SetColor(GR_CONTEXT* gc, WL_COLOR wlColor);
ERRORCODE gr_SetGMode(GR_CONTEXT* gc, SINT nMode);
ERRORCODE gr_SetDrawingTool(GR_CONTEXT* gc, SINT nTool);
ERRORCODE gr_SetPixelSize(GR_CONTEXT* gc, SINT nSize);
ERRORCODE gr_SetPatternType(GR_CONTEXT* gc, SINT nSlot);
ERRORCODE gr_SetPatternIndex(GR_CONTEXT* gc, SINT nIndex);
ERRORCODE gr_SetPatternStatus(GR_CONTEXT* gc, SINT nStatus);
ERRORCODE gr_ResetPattern(GR_CONTEXT* gc);
ERRORCODE gr_SetTranspAttr(GR_CONTEXT* gc, SINT nOn, WL_COLOR wlTransp);

// Pen and lines; the moves answer GR_OUTSIDE_CLIP when the pen lands outside the clip box.
ERRORCODE gr_SetAbsPenPos(GR_CONTEXT* gc, SINT x, SINT y);
ERRORCODE gr_SetRelPenPos(GR_CONTEXT* gc, SINT dx, SINT dy);
ERRORCODE gr_DrawAbsLine(GR_CONTEXT* gc, SINT x, SINT y);
ERRORCODE gr_DrawRelLine(GR_CONTEXT* gc, SINT dx, SINT dy);
// gr_DrawAbsLine to each point in turn, the same pixels, pen and pattern phase, with the
// context read once: the answer is that of the last line.
ERRORCODE gr_DrawAbsPolyLine(GR_CONTEXT* gc, const POINT* pPoints, U32 nCount);
// TRUE when a line of no length to where the last line ended changes no
// pixel: that line drew its end already, in the same pattern step, and the
// drawing mode gives the same pixel when applied again (not XOR, no
// undulated or cross line, which draw their own figures).
BOOLEAN gr_bRepeatedEndIsNoOp(const GR_CONTEXT* gc);
// A line between two points that leaves the pen alone; mode 1 is the only one.
ERRORCODE gr_SmartDrawLine(GR_CONTEXT* gc, SINT nMode, SINT x0, SINT y0, SINT x1, SINT y1);
// Arc about pen + (dx, dy), counter-clockwise from the start to the end angle (radians,
// 0 east; an end below the start goes round through 2 pi); the pen ends on the arc's end.
ERRORCODE gr_DrawArc(GR_CONTEXT* gc, SINT dx, SINT dy, double dStart, double dEnd, SINT nRadius);
// Filled rectangle from the lower-left corner, in the colour and mode, clipped.
ERRORCODE gr_DrawRectangle(GR_CONTEXT* gc, SINT x, SINT y, SINT nWidth, SINT nHeight);
// One pixel in the colour and mode: these two are kept to the surface, the third to the clip box.
ERRORCODE gf_PutPixel(GR_CONTEXT* gc, SINT x, SINT y);
ERRORCODE gr_SetPixel(GR_CONTEXT* gc, SINT x, SINT y);
ERRORCODE gr_PutStraightPoint(GR_CONTEXT* gc, SINT x, SINT y);

// For the layer's own modules: the current colour resolved now, and one pixel plotted
// with the raster mode when it lies in the clip box.
COLOR gr_colResolve(WL_COLOR wlColor);
// Palette entries 0..n-1 resolved at once; n at most GR_PALETTE_SIZE.
void gr_vResolvePalette(COLOR* pOut, SINT n);
// One surface pixel combined with c by a raster mode known at compile time.
template <int MODE> inline void gr_vApplyMode(COLOR& d, COLOR c)
{
    if constexpr (MODE == GR_MODE_AND)
        d &= c;
    else if constexpr (MODE == GR_MODE_OR)
        d |= c;
    else if constexpr (MODE == GR_MODE_XOR)
        d ^= c;
    else
        d = c;
}
// One pixel with the raster mode; the caller has kept (x, y) on the surface.
inline void gr_vPlot(GR_CONTEXT* gc, SINT x, SINT y, COLOR c)
{
    COLOR& d = gc->pPixels[(S64)(gc->nHeight - 1 - y) * gc->nStride + x];
    switch (gc->nMode) {
    case GR_MODE_AND: gr_vApplyMode<GR_MODE_AND>(d, c); break;
    case GR_MODE_OR: gr_vApplyMode<GR_MODE_OR>(d, c); break;
    case GR_MODE_XOR: gr_vApplyMode<GR_MODE_XOR>(d, c); break;
    default: gr_vApplyMode<GR_MODE_COPY>(d, c); break;
    }
}
inline void gr_vPlotClipped(GR_CONTEXT* gc, SINT x, SINT y, COLOR c)
{
    if (x >= gc->sClip.xmin && x <= gc->sClip.xmax && y >= gc->sClip.ymin && y <= gc->sClip.ymax)
        gr_vPlot(gc, x, y, c);
}
// A horizontal run x0..x1 (inclusive) of row y, cut to the clip box.
void gr_vSpanClipped(GR_CONTEXT* gc, SINT x0, SINT x1, SINT y, COLOR c);
