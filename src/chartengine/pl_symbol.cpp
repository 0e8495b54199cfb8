#include "chartengine/pl_symbol.h"
// Filled in as the presenters are built.

ERRORCODE pl_DrawAnnotation(MAPCONTEXT2* /*pMap*/, RESOURCECONTEXT2* /*pResource*/, FEATURECONTEXT2* /*pFeature*/, GBITMAPINFO* /*pSymbol*/, PIXELPOS* /*pPivot*/, UCHAR* /*pText*/, UINT32 /*category*/, PL_TOGGLE /*oldEyes*/)
{
    return CH2_STATUS_SUCCESS;
}

ERRORCODE pl_DrawControlPoint(MAPCONTEXT2* /*pMap*/, FEATURECONTEXT2* /*pFeature*/, GBITMAPINFO* /*pSymbol*/, PIXELPOS* /*pPivot*/, PL_PRESENTATION /*presentation*/, PL_TOGGLE /*oldEyes*/)
{
    return CH2_STATUS_SUCCESS;
}

ERRORCODE pl_DrawLandmark(MAPCONTEXT2* /*pMap*/, FEATURECONTEXT2* /*pFeature*/, GBITMAPINFO* /*pSymbol*/, PIXELPOS* /*pPivot*/, PL_PRESENTATION /*presentation*/, PL_TOGGLE /*oldEyes*/)
{
    return CH2_STATUS_SUCCESS;
}

ERRORCODE pl_DrawShoreline(MAPCONTEXT2* /*pMap*/, FEATURECONTEXT2* /*pFeature*/, GBITMAPINFO* /*pSymbol*/, PIXELPOS* /*pPivot*/, PL_TOGGLE /*oldEyes*/)
{
    return CH2_STATUS_SUCCESS;
}

ERRORCODE pl_DrawNatureofSeabed(MAPCONTEXT2* /*pMap*/, FEATURECONTEXT2* /*pFeature*/, GBITMAPINFO* /*pSymbol*/, PIXELPOS* /*pPivot*/, UCHAR* /*pText*/, PL_TOGGLE /*oldEyes*/)
{
    return CH2_STATUS_SUCCESS;
}

ERRORCODE pl_DrawPorts(MAPCONTEXT2* /*pMap*/, FEATURECONTEXT2* /*pFeature*/, GBITMAPINFO* /*pSymbol*/, PIXELPOS* /*pPivot*/, PL_PRESENTATION /*presentation*/, PL_TOGGLE /*oldEyes*/)
{
    return CH2_STATUS_SUCCESS;
}

ERRORCODE pl_DrawWrecks(MAPCONTEXT2* /*pMap*/, FEATURECONTEXT2* /*pFeature*/, GBITMAPINFO* /*pSymbol*/, PIXELPOS* /*pPivot*/, PL_DISPLAYMODE /*dispMode*/, PL_TOGGLE /*oldEyes*/)
{
    return CH2_STATUS_SUCCESS;
}

ERRORCODE pl_DrawRocks(MAPCONTEXT2* /*pMap*/, FEATURECONTEXT2* /*pFeature*/, GBITMAPINFO* /*pSymbol*/, PIXELPOS* /*pPivot*/, PL_DISPLAYMODE /*dispMode*/, PL_TOGGLE /*oldEyes*/)
{
    return CH2_STATUS_SUCCESS;
}

ERRORCODE pl_DrawPP(MAPCONTEXT2* /*pMap*/, FEATURECONTEXT2* /*pFeature*/, GBITMAPINFO* /*pSymbol*/, PIXELPOS* /*pPivot*/, DOUBLE /*dRotation*/, PL_TOGGLE /*oldEyes*/)
{
    return CH2_STATUS_SUCCESS;
}

ERRORCODE pl_DrawPortServices(MAPCONTEXT2* /*pMap*/, FEATURECONTEXT2* /*pFeature*/, GBITMAPINFO* /*pSymbol*/, PIXELPOS* /*pPivot*/, PL_TOGGLE /*oldEyes*/)
{
    return CH2_STATUS_SUCCESS;
}

ERRORCODE pl_DrawFixedPoint(MAPCONTEXT2* /*pMap*/, FEATURECONTEXT2* /*pFeature*/, UCHAR /*ucLayerCode*/, GBITMAPINFO* /*pSymbol*/, PIXELPOS* /*pPivot*/, PL_TOGGLE /*oldEyes*/)
{
    return CH2_STATUS_SUCCESS;
}
