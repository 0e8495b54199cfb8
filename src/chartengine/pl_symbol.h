// The other point rules: annotations, control points, landmarks, shoreline
// constructions, nature of seabed, ports, wrecks, rocks, obstructions, panoramic
// photos, port services and the fixed rules.
#pragma once
#include "chartengine/pl_types.h"

ERRORCODE pl_DrawAnnotation(MAPCONTEXT2* pMap, RESOURCECONTEXT2* pResource, FEATURECONTEXT2* pFeature,
                            GBITMAPINFO* pSymbol, PIXELPOS* pPivot, UCHAR* pText, UINT32 category, PL_TOGGLE oldEyes);
ERRORCODE pl_DrawControlPoint(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, GBITMAPINFO* pSymbol, PIXELPOS* pPivot,
                              PL_PRESENTATION presentation, PL_TOGGLE oldEyes);
ERRORCODE pl_DrawLandmark(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, GBITMAPINFO* pSymbol, PIXELPOS* pPivot,
                          PL_PRESENTATION presentation, PL_TOGGLE oldEyes);
ERRORCODE pl_DrawShoreline(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, GBITMAPINFO* pSymbol, PIXELPOS* pPivot,
                           PL_TOGGLE oldEyes);
ERRORCODE pl_DrawNatureofSeabed(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, GBITMAPINFO* pSymbol,
                                PIXELPOS* pPivot, UCHAR* pText, PL_TOGGLE oldEyes);
ERRORCODE pl_DrawPorts(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, GBITMAPINFO* pSymbol, PIXELPOS* pPivot,
                       PL_PRESENTATION presentation, PL_TOGGLE oldEyes);
ERRORCODE pl_DrawWrecks(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, GBITMAPINFO* pSymbol, PIXELPOS* pPivot,
                        PL_DISPLAYMODE dispMode, PL_TOGGLE oldEyes);
ERRORCODE pl_DrawRocks(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, GBITMAPINFO* pSymbol, PIXELPOS* pPivot,
                       PL_DISPLAYMODE dispMode, PL_TOGGLE oldEyes);
ERRORCODE pl_DrawPP(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, GBITMAPINFO* pSymbol, PIXELPOS* pPivot,
                    DOUBLE dRotation, PL_TOGGLE oldEyes);
ERRORCODE pl_DrawPortServices(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, GBITMAPINFO* pSymbol,
                              PIXELPOS* pPivot, PL_TOGGLE oldEyes);
// The fixed rules of layers 32, 48 and 128 (and obstructions, layer 92).
ERRORCODE pl_DrawFixedPoint(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, UCHAR ucLayerCode, GBITMAPINFO* pSymbol,
                            PIXELPOS* pPivot, PL_TOGGLE oldEyes);
