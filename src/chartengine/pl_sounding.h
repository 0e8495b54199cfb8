// Spot soundings, the track-and-route rule of point layer 148, and the depth-value
// conversion of the depth areas and contours.
#pragma once
#include "chartengine/pl_types.h"

ERRORCODE plr_DrawTrackRoute(GR_CONTEXT** ppGC, MAPCONTEXT2* pMap, RESOURCECONTEXT2* pResource,
                             FEATURECONTEXT2* pFeature, GBITMAPINFO* pSymbol, PIXELPOS* pPivot, UCHAR* pText,
                             PL_TOGGLE oldEyes);

// Sounding unit codes: 0 metres, 1 feet, 2 fathoms. Flags: bit 0 no tenths, bit 1 drying.
ERRORCODE ConvertSpotSoundings(DOUBLE dDepth, UINT16 fromUnit, UINT16 toUnit, UINT32* pWhole, UINT32* pTenths,
                               UCHAR* pFlags);
// Prints a sounding centred on (x, y); tenths -1 for none.
void PrintSpotSoundings(PLTK_WINDOWINFO* wl, SINT x, SINT y, BOOL bDrying, UINT32 whole, SINT tenths,
                        PL_TOGGLE oldEyes);
// Draws the sounding feature at the anchor by the plot options (colour, unit, size).
ERRORCODE pl_DrawSounding(PLTK_WINDOWINFO* wl, PLT_CONSTDBASE* cdb, LAYERCONTEXT2* pLayer,
                          FEATURECONTEXT2* pFeature, POINT anchor);

// Converts *pValue from the display unit into the card unit (2 metres, 3 feet, 4 fathoms).
ERRORCODE pl_ConvertDepthValue(SLONG* pValue, UCHAR ucCardUnit, PL_DEPTHUNIT fromUnit);
