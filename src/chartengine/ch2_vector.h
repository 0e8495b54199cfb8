// Coordinate runs of line and area features, scaled to the view.
#pragma once
#include "chartengine/ch2_feature.h"

// Longest run decoded before it is taken as corrupt (no end code).
#define CH2_MAX_STEPS_PER_RUN 65536u

// The next run, or the rest of the current one, of the current feature into
// pOut (image pixels, x/y pairs). 0x80000000 when a run ended and the next
// pointer has bit 31 set (or the feature is done: state
// LAYERSTATE_ENDOF_RECORD2), 0x10008112 when its bit 31 is clear, 0x10008103
// when the buffer filled and the run goes on with the next call (which repeats
// the last point first).
ERRORCODE ch2_GetVector(MAPCONTEXT2* pMap, LAYERCONTEXT2* pLayer, FEATURECONTEXT2* pFeature, VECTORCONTEXT2* pVector,
                        MAPDATA2* pOut);
// The same over an area's second pointer list.
ERRORCODE ch2_GetVectorForBridge(MAPCONTEXT2* pMap, LAYERCONTEXT2* pLayer, FEATURECONTEXT2* pFeature,
                                 VECTORCONTEXT2* pVector, MAPDATA2* pOut);
// Reads the pointer at the map context's read position and decodes its run.
ERRORCODE ch2_InterpretCOORDData(MAPCONTEXT2* pMap, VECTORCONTEXT2* pVector, MAPDATA2* pOut);
// Step decoding at the read position for a scaling of 0 to 6 / -14 to -1.
ERRORCODE ch2_ScaleVector(CHARTCONTEXT2* pChart, CHARTVIEW2* pView, VECTORCONTEXT2* pVector, MAPDATA2* pOut);
ERRORCODE ch2_OverzoomVector(CHARTCONTEXT2* pChart, CHARTVIEW2* pView, VECTORCONTEXT2* pVector, MAPDATA2* pOut);
