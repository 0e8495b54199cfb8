// UTM conversions of the fishing-prediction engine: lake grids are laid out
// in UTM metres, the chart works in degrees. The transverse Mercator series
// itself is the lake-chart library's; this is the engine's API over it.
#pragma once
#include "lakechart/cl_geodesy.h"

typedef struct Dbl_Point {
    double x, y;
} Dbl_Point;

// Web-Mercator pixels of the world map that zone 0 stands for.
constexpr unsigned SFS_ZONE0_MAP_SIZE = 1u << 28;

// Degrees to UTM metres on ellipsoid row ReferenceEllipsoid, projected in
// ZoneNumber (all points of one lake share its zone). cUTMZone, when not
// null, receives the zone the point really lies in, "%d%c" (4 bytes). The
// southern false northing is added for negative latitudes.
void LLtoUTM(int ReferenceEllipsoid, double Lat, double Long, double* pUTMNorthing, double* pUTMEasting,
             int ZoneNumber, char* cUTMZone);

// WGS 84 degrees to easting (*pdUtmX) and northing (*pdUtmY) in zone
// |iUTMZone|; zone 0 writes nothing.
void ConvertLatLontoUtmDouble(double dLat, double dLong, int iUTMZone, double* pdUtmX, double* pdUtmY);
// WGS 84 easting and northing to degrees; a negative zone is southern, zone
// 0 reads Web-Mercator pixels of a 2^28 map (y from the north edge).
void ConvertUTMtoLatLonDouble(double dUtmX, double dUtmY, double* pdLat, double* pdLong, int iUTMZone);
// The same in place: easting in x, northing in y; longitude out in x, latitude in y.
void ConvertUTMtoLatLon(Dbl_Point* pPoint, int iUTMZone);
// A pixel of a square Web-Mercator world map of u32MapSize pixels, y counted
// up from the bottom edge, to degrees.
void PixelXYToLatLongd(double x, double y, unsigned u32MapSize, double* pdLat, double* pdLong);
