/*
 * Converts WGS 84 degrees to and from UTM metres through the geodesy library's series. Zone 0
 * means pixels of the 2^28 Web-Mercator map on the way back and writes nothing on the way out. A
 * negative zone marks the southern hemisphere.
 */
#include "fishing/sfs_utm.h"

#include <math.h>

namespace {
constexpr double kPi = 3.14159265358979323846;

double Clamp(double v, double lo, double hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}
} // namespace

void LLtoUTM(int ReferenceEllipsoid, double Lat, double Long, double* pUTMNorthing, double* pUTMEasting,
             int ZoneNumber, char* cUTMZone)
{
    // The hemisphere argument comes from the sign of the latitude: 0 for south and 1 otherwise, so
    // the equator counts as north.
    LLtoUTM(ReferenceEllipsoid, Lat, Long, pUTMNorthing, pUTMEasting, ZoneNumber, cUTMZone, Lat < 0 ? 0 : 1);
}

void ConvertLatLontoUtmDouble(double dLat, double dLong, int iUTMZone, double* pdUtmX, double* pdUtmY)
{
    if (iUTMZone == 0)
        return;
    LLtoUTM(CL_WGS84, dLat, dLong, pdUtmY, pdUtmX, abs(iUTMZone), nullptr);
}

void PixelXYToLatLongd(double x, double y, unsigned u32MapSize, double* pdLat, double* pdLong)
{
    const double size = u32MapSize;
    const double xc = Clamp(x, 0, size - 1);
    // Flips the bottom-up y into rows counted from the north edge, and clamping pins off-map
    // points to the border. The centre pixel (size/2) gives exp(0)=1 and atan=π/4, so latitude 0
    // and longitude 0.
    const double yc = Clamp(size - y - 1, 0, size - 1);
    *pdLat = 90 - (360 / kPi) * atan(exp(2 * kPi * (yc / size - 0.5)));
    *pdLong = 360 * (xc / size - 0.5);
}

void ConvertUTMtoLatLonDouble(double dUtmX, double dUtmY, double* pdLat, double* pdLong, int iUTMZone)
{
    if (iUTMZone == 0) {
        const double size = SFS_ZONE0_MAP_SIZE;
        double x = dUtmX;
        if (x < 0)
            x += size;
        x = fmod(x, size);
        PixelXYToLatLongd(x, size - dUtmY, SFS_ZONE0_MAP_SIZE, pdLat, pdLong);
        return;
    }
    UTMtoLLSeries(CL_WGS84, dUtmY, dUtmX, abs(iUTMZone), iUTMZone > 0 ? 1 : 0, pdLat, pdLong);
}

void ConvertUTMtoLatLon(Dbl_Point* pPoint, int iUTMZone)
{
    double lat = 0, lon = 0;
    ConvertUTMtoLatLonDouble(pPoint->x, pPoint->y, &lat, &lon, iUTMZone);
    pPoint->x = lon;
    pPoint->y = lat;
}
