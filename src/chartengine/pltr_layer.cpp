#include "chartengine/pltr_layer.h"
// Filled in as the presenters are built.

ERRORCODE pltr_InitWL(PLTK_WINDOWINFO* /*wl*/, GR_CONTEXT* /*gc*/, GP_ROTCONTEXT* /*pRot*/, POINT* /*pCenterRel*/, POINT* /*pCenterPixel*/)
{
    return CH2_STATUS_SUCCESS;
}

ERRORCODE plt_SetLayerOnOff(PLTK_WINDOWINFO* /*wl*/, MAPCONTEXT2* /*pMap*/, SINT /*mode*/, UCHAR** /*ppGroupLists*/, UCHAR** /*ppLayerLists*/)
{
    return CH2_STATUS_SUCCESS;
}

ERRORCODE pltr_DrawLayer(PLTK_WINDOWINFO* /*wl*/, MAPCONTEXT2* /*pMap*/, RESOURCECONTEXT2* /*pResource*/, PLT_CONSTDBASE* /*cdb*/, BOOL /*bFirst*/, PL_DRAW_FLAGS* /*pFlags*/)
{
    return CH2_STATUS_SUCCESS;
}

ERRORCODE pl_ProcessUserChartDetail(MAPCONTEXT2* /*pMap*/, FEATURECONTEXT2* /*pFeature*/, UCHAR /*ucLayerCode*/, PL_CHARTDETAIL /*detail*/, PLTK_WINDOWINFO* /*wl*/, BOOL* pDraw)
{
    *pDraw = 1;
    return CH2_STATUS_SUCCESS;
}

void pl_SetDryingLinesOn(PLTK_WINDOWINFO* /*wl*/)
{
}

ERRORCODE pltr_DrawDrgArea(PLTK_WINDOWINFO* /*wl*/, MAPCONTEXT2* /*pMap*/, PLT_CONSTDBASE* /*cdb*/, BOOL /*bFirst*/, BOOL* /*pEnd*/)
{
    return CH2_STATUS_SUCCESS;
}
