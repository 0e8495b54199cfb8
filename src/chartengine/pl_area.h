// Area layers: the presentation of each area feature (border lines and up to ten fills)
// from the layer's defaults and the feature's object and attributes, filled and bordered.
#pragma once
#include "chartengine/pl_types.h"

ERRORCODE pltr_DrawAreaLayer(PLTK_WINDOWINFO* wl, PLT_CONSTDBASE* cdb, MAPCONTEXT2* pMap, LAYERCONTEXT2* pLayer,
                             BOOL* pDrgAreaFound);

ERRORCODE pl_ProcessAreaData(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, PL_AREA_INPUT* pIn,
                             AREA_LAYER_DATA* pOut);

// Per-object rules. Each changes the presentation only when its attribute was read with
// success; an error of the reader is returned, a soft status leaves the presentation.
// Fills are appended while fewer than PL_MAX_STYLES are held.
ERRORCODE pl_ProcessFeatureAdmare(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, AREA_LAYER_DATA* pData);
ERRORCODE pl_ProcessRestrnAttr(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, AREA_LAYER_DATA* pData);
ERRORCODE pl_ProcessFeatureFshfac(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, AREA_LAYER_DATA* pData);
ERRORCODE pl_ProcessFeatureSbdare(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, AREA_LAYER_DATA* pData);
ERRORCODE pl_ProcessFeatureBuaare(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, AREA_LAYER_DATA* pData);
ERRORCODE pl_ProcessFeatureLakare(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, AREA_LAYER_DATA* pData);
ERRORCODE pl_ProcessFeatureLndrgn(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, AREA_LAYER_DATA* pData);
ERRORCODE pl_ProcessFeatureIceare(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, AREA_LAYER_DATA* pData);
ERRORCODE pl_ProcessFeatureVegatn(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, AREA_LAYER_DATA* pData);
ERRORCODE pl_ProcessFeatureRivers(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, AREA_LAYER_DATA* pData);
// INFORM is a text resource on the cards: its text is looked up in pResource (null: not
// compared).
ERRORCODE pl_ProcessFeatureObstrn(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, AREA_LAYER_DATA* pData,
                                  RESOURCECONTEXT2* pResource);
ERRORCODE pl_ProcessAnchorageObj(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, AREA_LAYER_DATA* pData);
ERRORCODE pl_ProcessMilitaryObj(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, AREA_LAYER_DATA* pData);
ERRORCODE pl_ProcessResareFeature(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, AREA_LAYER_DATA* pData);

// The colour of the layer's default fill (0 when the layer has none).
WL_COLOR plt_GetAreaLayerColor(UCHAR ucLayerCode);

// Process-wide switches: creek beds (initially on), nature of seabed (initially off).
void pl_CreekBedsOn(BOOL bOn);
BOOL pl_AreCreekBedsOn(void);
void pl_NatureOfSeabedOn(BOOL bOn);
BOOL pl_IsNatureOfSeabedOn(void);
