#include "chartengine/pl_navaid.h"
// Filled in as the presenters are built.

ERRORCODE pl_DrawNavaids(MAPCONTEXT2* /*pMap*/, FEATURECONTEXT2* /*pFeature*/, GR_CONTEXT* /*gc*/, GBITMAPINFO* /*pSymbol*/, PIXELPOS* /*pPivot*/, SINT /*x*/, SINT /*y*/, DOUBLE /*dRotation*/, UCHAR* /*pText*/, PL_TOGGLE /*lightSectors*/, PL_PRESENTATION /*presentation*/, NAVAID_GROUPDATA* /*pNavaids*/, LIGHT_GROUPDATA* /*pLights*/, PL_TOGGLE /*oldEyes*/, BOOL /*bNoRange*/)
{
    return CH2_STATUS_SUCCESS;
}

GBITMAPINFO pl_ProcessNavaidBitmaps(MAPCONTEXT2* /*pMap*/, UCHAR /*ucObjectType*/, const NAVAID_DATA* /*pData*/, PIXELPOS* /*pPivot*/, PL_PRESENTATION /*presentation*/, PL_TOGGLE /*oldEyes*/)
{
    return GBITMAPINFO{255, 255, 1, 1};
}

GBITMAPINFO pl_ProcessLightBitmaps(MAPCONTEXT2* /*pMap*/, UCHAR /*ucHost*/, const LIGHT_DATA* /*pLight*/, PIXELPOS* /*pPivot*/, PL_PRESENTATION /*presentation*/, PL_TOGGLE /*oldEyes*/, BOOL /*bNoRange*/)
{
    return GBITMAPINFO{255, 255, 1, 1};
}
