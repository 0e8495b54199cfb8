// The other point rules: annotations, control points, landmarks, shoreline
// constructions, nature of seabed, ports, wrecks, rocks, obstructions, panoramic
// photos, port services and the fixed rules of the point layers.
//
// Each rule fills the caller's symbol (type and index, ndx 255 for none), pivot and text
// of one feature; the point layer prints them (annotations it places by their display
// control, pl_PlaceAnnotation of pl_point). Every table lookup is bounded: a
// value outside a table gives no symbol. An attribute the feature lacks (or a reserved
// value) counts as 255; a read that fails with an error ends the rule with that status.
#pragma once
#include "chartengine/pl_types.h"

// Annotation category of annotation layers that carry plate symbols.
constexpr UINT32 PL_ANNOTATION_PLATES = 208;

// Layer 16: the text of OBJNAM (a text resource number; empty without one) and the
// symbol by category and subcat. Returns the status of the subcat read.
ERRORCODE pl_DrawAnnotation(MAPCONTEXT2* pMap, RESOURCECONTEXT2* pResource, FEATURECONTEXT2* pFeature,
                            GBITMAPINFO* pSymbol, PIXELPOS* pPivot, UCHAR* pText, UINT32 category, PL_TOGGLE oldEyes);
GBITMAPINFO pl_ProcessAnnotationBitmap(UCHAR ucObjectType, UINT32 category, UCHAR subcat, PIXELPOS* pPivot,
                                       PL_TOGGLE oldEyes);

// Layer 28.
ERRORCODE pl_DrawControlPoint(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, GBITMAPINFO* pSymbol, PIXELPOS* pPivot,
                              PL_PRESENTATION presentation, PL_TOGGLE oldEyes);
// Layer 64.
ERRORCODE pl_DrawLandmark(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, GBITMAPINFO* pSymbol, PIXELPOS* pPivot,
                          PL_PRESENTATION presentation, PL_TOGGLE oldEyes);
// Layer 136.
ERRORCODE pl_DrawShoreline(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, GBITMAPINFO* pSymbol, PIXELPOS* pPivot,
                           PL_TOGGLE oldEyes);

// Layer 84: a seabed letter as text (SBDARE, WEDKLP) or the seabed point symbol.
ERRORCODE pl_DrawNatureofSeabed(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, GBITMAPINFO* pSymbol,
                                PIXELPOS* pPivot, UCHAR* pText, PL_TOGGLE oldEyes);
GBITMAPINFO pl_ProcessNatureofSeabed(UCHAR ucObjectType, UCHAR natsur, UCHAR* pText, PIXELPOS* pPivot,
                                     PL_TOGGLE oldEyes);

// Layer 104: mooring buoys from the navaid tables, other port objects the general symbol.
ERRORCODE pl_DrawPorts(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, GBITMAPINFO* pSymbol, PIXELPOS* pPivot,
                       PL_PRESENTATION presentation, PL_TOGGLE oldEyes);
GBITMAPINFO pl_ProcessPortsBitmaps(MAPCONTEXT2* pMap, UCHAR ucObjectType, UCHAR catmor, UCHAR boyshp, UCHAR colour,
                                   PIXELPOS* pPivot, PL_PRESENTATION presentation, PL_TOGGLE oldEyes);

// Layer 176; a view range that cannot be read is returned.
ERRORCODE pl_DrawWrecks(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, GBITMAPINFO* pSymbol, PIXELPOS* pPivot,
                        PL_DISPLAYMODE dispMode, PL_TOGGLE oldEyes);
GBITMAPINFO pl_ProcessWreckBitmaps(MAPCONTEXT2* pMap, UCHAR ucObjectType, UCHAR catwrk, PIXELPOS* pPivot,
                                   PL_DISPLAYMODE dispMode, PL_TOGGLE oldEyes);

// Layer 124.
ERRORCODE pl_DrawRocks(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, GBITMAPINFO* pSymbol, PIXELPOS* pPivot,
                       PL_DISPLAYMODE dispMode, PL_TOGGLE oldEyes);
GBITMAPINFO pl_ProcessRockBitmaps(MAPCONTEXT2* pMap, UCHAR watlev, PIXELPOS* pPivot, PL_DISPLAYMODE dispMode,
                                  PL_TOGGLE oldEyes);

// Layer 184; dRotation is the chart rotation in radians.
ERRORCODE pl_DrawPP(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, GBITMAPINFO* pSymbol, PIXELPOS* pPivot,
                    DOUBLE dRotation, PL_TOGGLE oldEyes);
// Layer 188.
ERRORCODE pl_DrawPortServices(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, GBITMAPINFO* pSymbol,
                              PIXELPOS* pPivot, PL_TOGGLE oldEyes);

// The fixed rules of layers 32, 48 and 128 (no attribute read); other layer codes and
// presentations give no symbol.
ERRORCODE pl_DrawFixedPoint(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, UCHAR ucLayerCode, GBITMAPINFO* pSymbol,
                            PIXELPOS* pPivot, PL_PRESENTATION presentation, PL_TOGGLE oldEyes);
// Layer 92 (no attribute read; the size class needs the view range, returned on error).
ERRORCODE pl_DrawObstruction(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, GBITMAPINFO* pSymbol, PIXELPOS* pPivot,
                             PL_DISPLAYMODE dispMode, PL_TOGGLE oldEyes);
