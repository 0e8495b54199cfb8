// Point layers: the feature loop, the dispatch by layer code, the default symbols, and
// printing the chosen symbol and text.
#pragma once
#include "chartengine/pl_types.h"

ERRORCODE pltr_DrawPointLayer(PLTK_WINDOWINFO* wl, PLT_CONSTDBASE* cdb, MAPCONTEXT2* pMap,
                              RESOURCECONTEXT2* pResource, LAYERCONTEXT2* pLayer);

// Every member of the group cleared (255 lists, no sectors) and the group emptied.
ERRORCODE pl_ClearNavaidGroupData(NAVAID_GROUPDATA* pGroup);
void pl_ClearLightGroupData(LIGHT_GROUPDATA* pGroup);
// The same for a group cleared whole before its members were added: only the members
// in use (0..iIndex) are cleared again, the others are still clear.
void pl_EmptyNavaidGroup(NAVAID_GROUPDATA* pGroup);
void pl_EmptyLightGroup(LIGHT_GROUPDATA* pGroup);

// Places an annotation's symbol and text at the anchor by its display control for the
// current zoom level (the point layer calls it right after the annotation rule).
ERRORCODE pl_PlaceAnnotation(PLTK_WINDOWINFO* wl, PLT_CONSTDBASE* cdb, MAPCONTEXT2* pMap,
                             FEATURECONTEXT2* pFeature, PL_POINT_SYMBOL* pSymbol, POINT anchor);
