// Line layers: up to ten line styles per feature, and the two chart line styles the
// raster layer's patterned line hands over (undulated 255, cross 254).
#pragma once
#include "chartengine/pl_types.h"

ERRORCODE pltr_DrawLineLayer(PLTK_WINDOWINFO* wl, PLT_CONSTDBASE* cdb, MAPCONTEXT2* pMap, LAYERCONTEXT2* pLayer);

ERRORCODE pl_ProcessLineData(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, PL_LINE_INPUT* pIn,
                             LINE_LAYER_DATA* pOut);

// One line style on the context: mode, width, colour, pattern slot 0 with the line type.
ERRORCODE plr_PrepareWLForDrawingLines(LINE_DATA* pLine, GR_CONTEXT* gc);

ERRORCODE gf_DrawUndulatedLine(GR_CONTEXT* gc, SINT x0, SINT y0, SINT x1, SINT y1);
ERRORCODE gf_DrawCrossLine(GR_CONTEXT* gc, SINT x0, SINT y0, SINT x1, SINT y1, BOOL bGaps);
