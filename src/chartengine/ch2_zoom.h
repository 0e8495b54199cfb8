// How a map is seen: zoom power, the view's place on the map, the view in card units,
// and conversions between map pixels, Mercator metres and degrees.
//
// Pixel/metre conversions run in 64-bit integers and round half away from zero; maps
// across the 180th meridian (right edge below left) are handled through nv_AllAround.
// Results that do not fit 32 bits are saturated. A map without a usable pixel size or
// extent (see ch2_IsMapUsable) answers CH2_STATUS_NO_PIXEL_SIZE instead of dividing by 0.
#pragma once
#include "chartengine/ch2_types.h"

constexpr double CH2_NM_PER_FIELD_METRE = 0.00026993904776301513; // half a width in metres -> NM
constexpr double CH2_DEG_PER_METRE = 8.982799339438e-6;
constexpr SINT CH2_GRID_STEPS = 20;
extern const double dglGridStepTable[CH2_GRID_STEPS]; // minutes of arc

ERRORCODE ch2_CalcMapZoom(MAPCONTEXT2* m, SINT power, SINT width, SINT height);
ERRORCODE ch2_CalcMapView(MAPCONTEXT2* m, POINT* pCentre, SINT margin, BOOL* pCentred);
ERRORCODE ch2_CalcChartView(MAPCONTEXT2* m);
ERRORCODE ch2_SetScreenSize(MAPCONTEXT2* m, SINT width, SINT height);
ERRORCODE ch2_GetMapZoom(MAPCONTEXT2* m, MAPZOOM2* pZoom);
ERRORCODE ch2_SetMapZoom(MAPCONTEXT2* m, MAPZOOM2* pZoom);
ERRORCODE ch2_GetMapView(MAPCONTEXT2* m, MAPVIEW2* pView);
ERRORCODE ch2_SetMapView(MAPCONTEXT2* m, MAPVIEW2* pView);
ERRORCODE ch2_ClearMapZoom(MAPCONTEXT2* m); // all 0, fEle 1.0
ERRORCODE ch2_ClearMapView(MAPCONTEXT2* m);
ERRORCODE ch2_ClearChartView(MAPCONTEXT2* m);

ERRORCODE ch2_PixelToMeter(MAPCONTEXT2* m, POINT* pPixel, POINT* pMetres);
ERRORCODE ch2_MeterToPixel(MAPCONTEXT2* m, POINT* pMetres, POINT* pPixel);
ERRORCODE ch2_AbsolutePixels(MAPCONTEXT2* m, POINT* pImage, POINT* pMap);
ERRORCODE ch2_RelativePixels(MAPCONTEXT2* m, POINT* pMap, POINT* pImage);
ERRORCODE ch2_DegrToPixel(MAPCONTEXT2* m, POSITION* pPos, POINT* pPixel);
ERRORCODE ch2_PixelToDegr(MAPCONTEXT2* m, POINT* pPixel, POSITION* pPos);
ERRORCODE ch2_GeographicToPixel(MAPCONTEXT2* m, SEXAGESIMAL_POSITION* pPos, POINT* pPixel);
ERRORCODE ch2_PixelToGeographic(MAPCONTEXT2* m, POINT* pPixel, SEXAGESIMAL_POSITION* pPos);
// Rhumb distance in nautical miles; points in metres, or map pixels when bMetres is FALSE.
ERRORCODE ch2_LinearDistance(MAPCONTEXT2* m, POINT* pA, POINT* pB, BOOL bMetres, FLOAT* pDistance);

ERRORCODE ch2_CalcScale(MAPCONTEXT2* m, DOUBLE range, SINT* pPower);
ERRORCODE ch2_CalcRatio(DOUBLE value, SINT divisor, FLOAT* pOut);
DOUBLE ch2_RoundGridStep(DOUBLE range);
ERRORCODE ch2_AutoRange(POINT a, POINT b, DOUBLE minimum, SINT size, FLOAT* pRange);
// Next power of two at or above x; x not above 0 stores 0 and answers CH2_STATUS_BAD_STEP.
ERRORCODE ch2_RoundRange(DOUBLE x, FLOAT* pOut);
ERRORCODE ch2_RoundToMileFrac(DOUBLE x, DOUBLE step, FLOAT* pOut);
ERRORCODE ch2_IsPointInsideView(MAPCONTEXT2* m, POINT* p, SINT margin, BOOL* pInside);
ERRORCODE ch2_IsSegmentOutsideView(MAPCONTEXT2* m, POINT* p, POINT* q, SINT margin, BOOL* pOutside);
// Crossings of y = offset + slope x with the view rectangle; crossings not found leave
// their point at (0, 0).
ERRORCODE ch2_ViewIntersection(MAPCONTEXT2* m, DOUBLE slope, DOUBLE offset, POINT* pFirst, POINT* pSecond);
