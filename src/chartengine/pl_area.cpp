#include "chartengine/pl_area.h"
// Filled in as the presenters are built.

ERRORCODE pltr_DrawAreaLayer(PLTK_WINDOWINFO* /*wl*/, PLT_CONSTDBASE* /*cdb*/, MAPCONTEXT2* /*pMap*/, LAYERCONTEXT2* /*pLayer*/, BOOL* /*pDrgAreaFound*/)
{
    return CH2_STATUS_SUCCESS;
}

ERRORCODE pl_ProcessAreaData(MAPCONTEXT2* /*pMap*/, FEATURECONTEXT2* /*pFeature*/, PL_AREA_INPUT* /*pIn*/, AREA_LAYER_DATA* /*pOut*/)
{
    return CH2_STATUS_SUCCESS;
}

WL_COLOR plt_GetAreaLayerColor(UCHAR /*ucLayerCode*/)
{
    return 0;
}

void pl_CreekBedsOn(BOOL /*bOn*/)
{
}

BOOL pl_AreCreekBedsOn(void)
{
    return 0;
}

void pl_NatureOfSeabedOn(BOOL /*bOn*/)
{
}

BOOL pl_IsNatureOfSeabedOn(void)
{
    return 0;
}
