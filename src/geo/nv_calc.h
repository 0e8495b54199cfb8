// Map position (the chart engine's Mercator map metres) and the navigation
// maths on map positions and degrees. Pure functions, callable from any task.
#pragma once
#include "geo/u_geometry.h" // POINT: map metres here, x east, y north
#include "kernel/l_types.h"

// Geographic position in degrees, north and east positive.
typedef struct tag_POSITION {
    double lat;
    double lon;
} POSITION;

// Degrees, minutes and seconds of both coordinates.
typedef struct tag_SEXAGESIMAL_POSITION {
    double latDeg;
    double latMin;
    double latSec;
    double lonDeg;
    double lonMin;
    double lonSec;
} SEXAGESIMAL_POSITION;

typedef struct tag_TIME_TO_GO {
    S32 hours;
    U8 minutes;
    U8 seconds;
} TIME_TO_GO;

// Range in nautical miles, bearing in degrees.
typedef struct tag_RANGE_BEARING {
    double range;
    double bearing;
} RANGE_BEARING;

// Result codes of the chart engine's convention: 0x10000000 and above is success.
constexpr U32 NV_OK = 0x80000000u;
constexpr U32 NV_SPEED_TOO_LOW = 0x10002001u;
constexpr U32 NV_DISTANCE_TOO_FAR = 0x10002002u;
constexpr U32 NV_SAME_POINTS = 0x10002007u;
constexpr U32 NV_ERR_LATITUDE = 0x2001u;
constexpr U32 NV_ERR_LONGITUDE = 0x2002u;
constexpr U32 NV_ERR_POINT = 0x2003u;
constexpr U32 NV_ERR_DISTANCE = 0x2004u;
constexpr U32 NV_ERR_ANGLE = 0x2005u;
constexpr U32 NV_ERR_ZERO_RATE = 0x2006u;

constexpr inline bool NV_bSucceeded(U32 code) { return code >= 0x10000000u; }

constexpr S32 NV_HALF_WORLD_MM = 20038300;
constexpr S32 NV_WORLD_MM = 40076600;
constexpr S32 NV_MAX_Y_MM = 15433198;

U32 nv_DegrToMeter(const POSITION* pPos, POINT* pPt);
U32 nv_MeterToDegr(const POINT* pPt, POSITION* pPos);
U32 nv_MiddlePosition(const POSITION* pA, const POSITION* pB, POSITION* pMid);
void nv_MiddleMMPosition(const POINT* pA, const POINT* pB, POINT* pMid);
U32 nv_RouteAngle(const POINT* pFrom, const POINT* pTo, double* pdAngle);
U32 nv_GeoRouteAngle(const POSITION* pFrom, const POSITION* pTo, double* pdAngle);
U32 nv_CalcDistance(const POSITION* pA, const POSITION* pB, double dBearing, double* pdDistance);
U32 nv_CalcRngBrg(const POINT* pFrom, const POINT* pTo, double dCorrection, RANGE_BEARING* pRngBrg);
U32 nv_CalcTimeToGo(const double* pdDistance, double dSpeed, TIME_TO_GO* pTtg);
U32 nv_PolarToGeographic(POINT origin, double dDistance, double dBearing, POINT* pResult);
U32 nv_CenteredSquare(POINT centre, double dDistance, POINT* pSouthWest, POINT* pNorthEast);
U32 nv_MetersToGeographic(const POINT* pPt, SEXAGESIMAL_POSITION* pSex);
U32 nv_GeographicToMeters(POINT* pPt, const SEXAGESIMAL_POSITION* pSex);
U32 nv_CalcAppWind(double dAngle, double dSpeed, double dHeading, double dOwnSpeed, double* pdResSpeed,
                   double* pdResAngle, double* pdResDirection);
double nv_RoundTo360(double dAngle);
double nv_Coangle(double dAngle);
S32 nv_AllAround(S32 nX);
double nv_MagHead(double dA, double dB);
double nv_TrueHead(double dA, double dB);
U32 nv_ExpOfTwo(S32 nX, S32* pnOut);
U32 nv_SessToDecm(S32 nDegrees, S32 nMinutes, S32 nSeconds, double* pdOut);
U32 nv_DistCorrection(double dLatitude, double* pdFactor);

double nv_FeetMeters(double dValue, BOOLEAN bFlag);
double nv_FathomsMeters(double dValue, BOOLEAN bFlag);
double nv_NMilesKilometers(double dValue, BOOLEAN bFlag);
double nv_NMilesTMiles(double dValue, BOOLEAN bFlag);
double nv_LitersGallons(double dValue, BOOLEAN bFlag);
U32 nv_DieselConsumption(double dDistance, double dSpeed, double dRate, double* pdAmount);
