// The raster layer's polygon filler: rings are added as edges into caller-given memory,
// sorted once, then painted any number of times with a context's colour and pattern.
//
// Choices:
// - Even-odd rule over all rings of the polygon: a later ring inside an earlier one cuts
//   a hole. Each ring is closed implicitly (last vertex back to the first).
// - A pixel is inside when its centre (x + 1/2, y + 1/2) is; polygons that share an edge
//   therefore share no pixel and leave no gap.
// - Fill patterns are tiled from the surface origin (bit (x mod W, y mod H), first stored
//   row at the bottom); set bits take the colour, clear bits leave the surface. Pattern
//   index GR_PATTERN_SOLID, or the pattern switched off, fills solid.
// - Edges are clipped to the screen box rows when added, so coordinates of any size are
//   safe; the memory holds GR_POLYFILL_EDGES_PER_MEM edges (an overflow is GR_ERR_NO_ROOM
//   and leaves the polygon as it was before the ring).
// - A pixel centre lying exactly on an edge belongs to the polygon on the edge's right
//   (larger x), so the two sides of a shared edge still split its pixels exactly.
// - The checkpoint is polled before the first row painted and every 32 rows after it; TRUE
//   stops the call with GR_STOPPED (rows already painted stay). Process never stops: the
//   sort is bounded by the edge store.
// - Draw and the mask calls sort the edges themselves when Process was not called.
// - The inverse mask is one bit per pixel of the filler's width x height, row by row: pixel
//   (x, y), y up, is bit i % 32 (least significant first) of word i / 32, i = y * width + x.
//   A set bit marks a pixel some polygon covered. DrawInverseMask paints the clear bits with
//   the colour, raster mode and fill pattern as Draw would.
#pragma once
#include "graphics/gr_context.h"

typedef BOOL (*GR_CHECKPOINT_FN)(void);

constexpr SINT GR_POLYFILL_MEM_SINT = 24576; // SINTs of the memory each filler is given
// Edges that memory holds, whatever its alignment. Only edges crossing a row of the screen
// box count: horizontal ones and ones wholly above or below it take no room.
constexpr SINT GR_POLYFILL_EDGES_PER_MEM = 1440;
// 32-bit words of an inverse mask for a width x height filler.
constexpr SINT GR_INVERSE_MASK_WORDS(SINT w, SINT h) { return (SINT)(((S64)w * h + 31) / 32); }

typedef struct tag_GL_POLYFILL {
    GL_BOX scrbox;      // what is filled: the surface, inclusive, y up
    SINT nWidth;
    SINT nHeight;
    SINT* pMem;         // the edge store, GR_POLYFILL_MEM_SINT SINTs
    SINT nEdges;        // edges held
    SINT nRingEdges;    // edges of the ring being added (undone on overflow)
    SINT bProcessed;    // edges sorted since the last start or add
    U32* pInverseMask;  // NULL: none attached
} GL_POLYFILL;
typedef GL_POLYFILL* GL_POLYFILL_PTR;

ERRORCODE gr_PolyFillInit(GL_POLYFILL* pFill, SINT nWidth, SINT nHeight, SINT* pMem);
// Attaches a cleared inverse mask of GR_INVERSE_MASK_WORDS(width, height) words; NULL detaches.
ERRORCODE gr_PolyFillSetInverseMask(GL_POLYFILL* pFill, U32* pMask);
// Empties the edge table. pMask must be NULL and nRule 1 (even-odd): the only forms used.
ERRORCODE gr_PolyFillStart(GL_POLYFILL* pFill, void* pMask, SINT nRule);
// Adds one ring of at least 2 vertices (x, y pairs).
ERRORCODE gr_PolyFillAddVertices(GL_POLYFILL_PTR pFill, const SINT* pVertices, SINT nVertices);
ERRORCODE gr_PolyFillProcess(GL_POLYFILL* pFill, GR_CHECKPOINT_FN pfnCheckpoint);
// Paints the processed polygon into gc with wlColor and gc's pattern state and raster mode,
// inside both the screen box and gc's clip box.
ERRORCODE gr_PolyFillDraw(GL_POLYFILL* pFill, GR_CONTEXT* gc, WL_COLOR wlColor, GR_CHECKPOINT_FN pfnCheckpoint);
// Marks the processed polygon's pixels in the attached inverse mask.
ERRORCODE gr_PolyFillAddToInverseMask(GL_POLYFILL* pFill);
// Paints wlColor on every pixel of the screen box no marked polygon covered.
ERRORCODE gr_PolyFillDrawInverseMask(GL_POLYFILL* pFill, GR_CONTEXT* gc, WL_COLOR wlColor,
                                     GR_CHECKPOINT_FN pfnCheckpoint);
