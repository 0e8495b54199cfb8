#include "chartengine/pl_point.h"
// Filled in as the presenters are built.

ERRORCODE pltr_DrawPointLayer(PLTK_WINDOWINFO* /*wl*/, PLT_CONSTDBASE* /*cdb*/, MAPCONTEXT2* /*pMap*/, RESOURCECONTEXT2* /*pResource*/, LAYERCONTEXT2* /*pLayer*/)
{
    return CH2_STATUS_SUCCESS;
}

ERRORCODE pl_ClearNavaidGroupData(NAVAID_GROUPDATA* /*pGroup*/)
{
    return CH2_STATUS_SUCCESS;
}

void pl_ClearLightGroupData(LIGHT_GROUPDATA* /*pGroup*/)
{
}
