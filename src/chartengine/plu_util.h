// Small plot helpers shared by the area, line and point presenters: the layer's row
// in the per-layer tables, preparing and resetting the chart-area context for a line
// style, and drawing a buffer of points as separate segments.
#pragma once
#include "chartengine/pl_types.h"

// Row of a layer code in the per-layer tables (code / 4).
UINT plu_GetIndex(UCHAR ucLayerCode);

GR_CONTEXT* plur_GetChartAreaGC(PLTK_WINDOWINFO* wl);

// Raster mode, pen for width 1 else brush, width, colour; the line pattern on unless the
// index is 99 or both type and index are 0; type and index set in every case.
ERRORCODE plu_PrepareWLForDrawing(GR_CONTEXT* gc, UCHAR ucMode, UCHAR ucPixelSize, WL_COLOR wlColor,
                                  PTTRNTYPE patternType, PTTRNTABLENDX patternIndex);

// Copy mode, pen, width 1, pattern off.
ERRORCODE plu_ResetWL(GR_CONTEXT* gc);

// Draws each consecutive pair of the buffer's points as a segment, the pen placed again
// for every segment; the pattern is switched off at the end. Fewer than two points draw
// nothing.
ERRORCODE plur_DrawLineBuffer(GR_CONTEXT* gc, MAPDATA2* pBuffer);
