// Geodesy of the lake-chart library: UTM conversions on a table of
// ellipsoids, the plane geometry of grid points, and the fixed-point sine,
// cosine and square root used to turn images by the heading.
#pragma once
#include <stdint.h>

#include "lakechart/cl_types.h"

typedef struct Ellipsoid {
    int32_t id; // the row index; -1 for the placeholder row 0
    const char* ellipsoidName;
    double EquatorialRadius;    // metres
    double eccentricitySquared; // first eccentricity squared
} Ellipsoid;

constexpr int CL_ELLIPSOID_COUNT = 24;
constexpr int CL_WGS84 = 23;
extern const Ellipsoid cl_ellipsoid[CL_ELLIPSOID_COUNT];
extern const int32_t m_sinTable[512];

// The UTM latitude band letter; 'Z' above 84 and below -80 degrees.
char UTMLetterDesignator(double Lat);

// Latitude/longitude (degrees) to UTM metres in ZoneNumber on ellipsoid row
// ReferenceEllipsoid (outside the table: WGS-84). cUTMZoneActual, when not
// null, receives the position's own zone and band, "%d%c" (4 bytes at most).
// NorthernHemisphere 0 or below adds the southern false northing.
void LLtoUTM(int ReferenceEllipsoid, double Lat, double Long, double* pUTMNorthing, double* pUTMEasting,
             int ZoneNumber, char* cUTMZoneActual, int NorthernHemisphere);
// UTM metres of iUTMZone back to degrees, refined against LLtoUTM.
void UTMtoLL(int ReferenceEllipsoid, double UTMNorthing, double UTMEasting, int iUTMZone, int NorthernHemisphere,
             double* pLat, double* pLong);
// The inverse series alone, unrefined: well under a millimetre from the
// forward series within a few degrees of the zone's meridian.
void UTMtoLLSeries(int ReferenceEllipsoid, double UTMNorthing, double UTMEasting, int iUTMZone,
                   int NorthernHemisphere, double* pLat, double* pLong);

// WGS-84 wrappers: x longitude, y latitude in; x easting, y northing out.
void ConvertLatLontoUTM(DPOINT* point, int ZoneNumber, char* cUTMZoneActual, int NorthernHemisphere);
// And back: x easting, y northing in; x longitude, y latitude out.
void ConvertUTMtoLatLon(DPOINT* point, int iUTMZone, int NorthernHemisphere);
// WGS-84; writes the position's own zone number; the letter is left as it
// is. Always 0.
int Convert_Geodetic_To_UTM(double Latitude, double Longitude, int ZoneNumber, int* pZone, char* pLetter,
                            double* pEasting, double* pNorthing, int NorthernHemisphere);

// Rounds half away from zero.
int32_t ININT(double value);
double distpd(const DPOINT* a, const DPOINT* b);
// Direction from one point to another in radians counterclockwise from +x, in [0, 2pi).
double getazmd(const DPOINT* from, const DPOINT* to);
int GetAZMInDegrees(const DPOINT* from, const DPOINT* to);
// The second azimuth less the first, in [-pi, pi].
double DeltaAZ(const double* first, const double* second);
DPOINT* dnewpt(DPOINT* out, const DPOINT* from, double azimuth, double distance);
CL_POINT* DPOINTtoCL_POINT(CL_POINT* out, const DPOINT* in);

// Fixed-point angles: radians x 256, pi = 804. Results scaled by 256.
int32_t FxSin(int32_t angle);
int32_t FxCos(int32_t angle);
// floor(sqrt(value)) * 16: the square root of an 8-fractional-bit value.
uint32_t FxSqrt(uint32_t value);
// A heading in whole degrees as a fixed-point angle.
int32_t FxAngleFromDegrees(int32_t degrees);
