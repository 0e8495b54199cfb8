// Point layers: the feature loop, the dispatch by layer code, the default symbols, and
// printing the chosen symbol and text.
#pragma once
#include "chartengine/pl_types.h"

ERRORCODE pltr_DrawPointLayer(PLTK_WINDOWINFO* wl, PLT_CONSTDBASE* cdb, MAPCONTEXT2* pMap,
                              RESOURCECONTEXT2* pResource, LAYERCONTEXT2* pLayer);

ERRORCODE pl_ClearNavaidGroupData(NAVAID_GROUPDATA* pGroup);
void pl_ClearLightGroupData(LIGHT_GROUPDATA* pGroup);
