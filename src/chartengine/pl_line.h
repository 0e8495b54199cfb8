// Line layers: up to ten line styles per feature, and the two chart line styles the
// raster layer's patterned line hands over (undulated 255, cross 254).
#pragma once
#include "chartengine/pl_types.h"

// Draws the line features of the layer once per line style: CH2_STATUS_SUCCESS when the
// layer is done, CH2_STATUS_ABORTED when the checkpoint stops it, or the first error.
ERRORCODE pltr_DrawLineLayer(PLTK_WINDOWINFO* wl, PLT_CONSTDBASE* cdb, MAPCONTEXT2* pMap, LAYERCONTEXT2* pLayer);

// The presentation of one feature; *pOut starts empty (every style width 1, mode 0).
ERRORCODE pl_ProcessLineData(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, PL_LINE_INPUT* pIn,
                             LINE_LAYER_DATA* pOut);
// Per-object rules of pl_ProcessLineData; a contour, river, track or road whose deciding
// attribute cannot be read takes the rule's fallback.
ERRORCODE pl_ProcessDepthData(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, PL_LINE_INPUT* pIn,
                              LINE_LAYER_DATA* pOut);
ERRORCODE pl_ProcessRiversData(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, PL_LINE_INPUT* pIn,
                               LINE_LAYER_DATA* pOut);
ERRORCODE pl_ProcessRecTracks(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, PL_LINE_INPUT* pIn,
                              LINE_LAYER_DATA* pOut);
ERRORCODE pl_ProcessRoadgData(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, PL_LINE_INPUT* pIn,
                              LINE_LAYER_DATA* pOut);

// One line style on the context: mode, width, colour, pattern slot 0 with the line type.
ERRORCODE plr_PrepareWLForDrawingLines(LINE_DATA* pLine, GR_CONTEXT* gc);

// A chain of radius-2 half circles along the segment, on the left of its direction.
// Pixels are plotted one by one inside the clip box, whatever the pen width.
ERRORCODE gf_DrawUndulatedLine(GR_CONTEXT* gc, SINT x0, SINT y0, SINT x1, SINT y1);
// One arc of the undulated line from (x, y) towards (xEnd, yEnd); nothing when the two
// points are equal.
ERRORCODE gf_FindArc(GR_CONTEXT* gc, SINT x, SINT y, SINT xEnd, SINT yEnd);
// The radius-2 circle about (cx, cy) from the start offset round to the end offset,
// clockwise (y up) or counter-clockwise; both offsets lie on the circle's pixels.
ERRORCODE gf_DrawArc(GR_CONTEXT* gc, SINT cx, SINT cy, SINT startDx, SINT startDy, SINT endDx, SINT endDy,
                     BOOL bClockwise);

// A one-pixel line with a 5-pixel tick across it at the start and every 7 steps; with
// gaps, steps 3 and 4 of each period are left out. GR_OUTSIDE_CLIP when any pixel fell
// outside the clip box.
ERRORCODE gf_DrawCrossLine(GR_CONTEXT* gc, SINT x0, SINT y0, SINT x1, SINT y1, BOOL bGaps);
