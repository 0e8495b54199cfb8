// Navaids and lights of point layer 88: the symbol of each object, the groups of objects
// at one position, and the light sectors drawn when a group closes.
#pragma once
#include "chartengine/pl_types.h"

ERRORCODE pl_DrawNavaids(MAPCONTEXT2* pMap, FEATURECONTEXT2* pFeature, GR_CONTEXT* gc, GBITMAPINFO* pSymbol,
                         PIXELPOS* pPivot, SINT x, SINT y, DOUBLE dRotation, UCHAR* pText, PL_TOGGLE lightSectors,
                         PL_PRESENTATION presentation, NAVAID_GROUPDATA* pNavaids, LIGHT_GROUPDATA* pLights,
                         PL_TOGGLE oldEyes, BOOL bNoRange);

GBITMAPINFO pl_ProcessNavaidBitmaps(MAPCONTEXT2* pMap, UCHAR ucObjectType, const NAVAID_DATA* pData,
                                    PIXELPOS* pPivot, PL_PRESENTATION presentation, PL_TOGGLE oldEyes);
GBITMAPINFO pl_ProcessLightBitmaps(MAPCONTEXT2* pMap, UCHAR ucHost, const LIGHT_DATA* pLight, PIXELPOS* pPivot,
                                   PL_PRESENTATION presentation, PL_TOGGLE oldEyes, BOOL bNoRange);
