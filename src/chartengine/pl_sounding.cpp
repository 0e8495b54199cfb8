#include "chartengine/pl_sounding.h"

#include <algorithm>
#include <cstdint>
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

ERRORCODE pl_ConvertDepthValue(SLONG* pValue, UCHAR ucCardUnit, PL_DEPTHUNIT fromUnit)
{
    // Factors in 1/1024, rows by display unit (metres, feet, fathoms), columns by card
    // unit (2 metres, 3 feet, 4 fathoms).
    static const S64 k[3][3] = {
        {1024, 3359, 560},
        {312, 1024, 170},
        {1871, 6141, 1024},
    };
    if (fromUnit < PL_METERS || fromUnit > PL_FATHOMS || ucCardUnit < 2 || ucCardUnit > 4) {
        return PL_STATUS_BAD_UNIT;
    }
    // 64-bit product (C++ division truncates toward zero, as the factors expect); a
    // result past the SLONG range is held at its end rather than wrapped to the other sign.
    S64 v = static_cast<S64>(*pValue) * k[fromUnit - PL_METERS][ucCardUnit - 2] / 1024;
    v = std::clamp<S64>(v, INT32_MIN, INT32_MAX);
    *pValue = static_cast<SLONG>(v);
    return CH2_STATUS_SUCCESS;
}
