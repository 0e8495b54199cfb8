#include "chartengine/pl_line.h"
// Filled in as the presenters are built.

ERRORCODE pltr_DrawLineLayer(PLTK_WINDOWINFO* /*wl*/, PLT_CONSTDBASE* /*cdb*/, MAPCONTEXT2* /*pMap*/, LAYERCONTEXT2* /*pLayer*/)
{
    return CH2_STATUS_SUCCESS;
}

ERRORCODE pl_ProcessLineData(MAPCONTEXT2* /*pMap*/, FEATURECONTEXT2* /*pFeature*/, PL_LINE_INPUT* /*pIn*/, LINE_LAYER_DATA* /*pOut*/)
{
    return CH2_STATUS_SUCCESS;
}

ERRORCODE plr_PrepareWLForDrawingLines(LINE_DATA* /*pLine*/, GR_CONTEXT* /*gc*/)
{
    return CH2_STATUS_SUCCESS;
}

ERRORCODE gf_DrawUndulatedLine(GR_CONTEXT* /*gc*/, SINT /*x0*/, SINT /*y0*/, SINT /*x1*/, SINT /*y1*/)
{
    return CH2_STATUS_SUCCESS;
}

ERRORCODE gf_DrawCrossLine(GR_CONTEXT* /*gc*/, SINT /*x0*/, SINT /*y0*/, SINT /*x1*/, SINT /*y1*/, BOOL /*bGaps*/)
{
    return CH2_STATUS_SUCCESS;
}
