#include "chartengine/pl_sounding.h"
// Filled in as the presenters are built.

ERRORCODE plr_DrawTrackRoute(GR_CONTEXT** /*ppGC*/, MAPCONTEXT2* /*pMap*/, RESOURCECONTEXT2* /*pResource*/, FEATURECONTEXT2* /*pFeature*/, GBITMAPINFO* /*pSymbol*/, PIXELPOS* /*pPivot*/, UCHAR* /*pText*/, PL_TOGGLE /*oldEyes*/)
{
    return CH2_STATUS_SUCCESS;
}

ERRORCODE ConvertSpotSoundings(DOUBLE /*dDepth*/, UINT16 /*fromUnit*/, UINT16 /*toUnit*/, UINT32* /*pWhole*/, UINT32* /*pTenths*/, UCHAR* /*pFlags*/)
{
    return CH2_STATUS_SUCCESS;
}

void PrintSpotSoundings(PLTK_WINDOWINFO* /*wl*/, SINT /*x*/, SINT /*y*/, BOOL /*bDrying*/, UINT32 /*whole*/, SINT /*tenths*/, PL_TOGGLE /*oldEyes*/)
{
}

ERRORCODE pl_DrawSounding(PLTK_WINDOWINFO* /*wl*/, PLT_CONSTDBASE* /*cdb*/, LAYERCONTEXT2* /*pLayer*/, FEATURECONTEXT2* /*pFeature*/, POINT /*anchor*/)
{
    return CH2_STATUS_SUCCESS;
}

ERRORCODE pl_ConvertDepthValue(SLONG* /*pValue*/, UCHAR /*ucCardUnit*/, PL_DEPTHUNIT /*fromUnit*/)
{
    return CH2_STATUS_SUCCESS;
}
