// Area layers: the presentation of each area feature (border lines and up to ten fills)
// from the layer's defaults and the feature's object and attributes, filled and bordered.
#pragma once
#include "chartengine/pl_types.h"

ERRORCODE pltr_DrawAreaLayer(PLTK_WINDOWINFO* wl, PLT_CONSTDBASE* cdb, MAPCONTEXT2* pMap, LAYERCONTEXT2* pLayer,
                             BOOL* pDrgAreaFound);

ERRORCODE pl_ProcessAreaData(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, PL_AREA_INPUT* pIn,
                             AREA_LAYER_DATA* pOut);

// The colour of the layer's default fill.
WL_COLOR plt_GetAreaLayerColor(UCHAR ucLayerCode);

// Process-wide switches: creek beds (initially on), nature of seabed (initially off).
void pl_CreekBedsOn(BOOL bOn);
BOOL pl_AreCreekBedsOn(void);
void pl_NatureOfSeabedOn(BOOL bOn);
BOOL pl_IsNatureOfSeabedOn(void);
