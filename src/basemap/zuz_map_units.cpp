/*
 * Converts between degrees and QuillonMM in both directions with fixed constants. Each direction
 * checks latitude or y first, so that coordinate is written before the other is examined.
 * Out-of-range input gets an error code and a 0 in the offending coordinate.
 */
#include "basemap/zuz_map_units.h"

#include <cmath>

namespace Quillon {

ERRORCODE fnv_DegrToMeter(const POSITION* ppos, POINT* ppoint)
{
    double lat = ppos->lat;
    // The negated comparison also rejects a NaN latitude.
    if (!(std::fabs(lat) <= 86)) {
        ppoint->y = 0;
        return kZuzUnitsBadLatitude;
    }
    // The constants are the ones the program's maps were made with, not pi to
    // full precision.
    double y = 6378388.0 * std::log(std::tan((std::atan(0.9932811555305968 * std::tan(lat * 0.017453292519944003)) +
                                              1.570796327) *
                                             0.5));
    ppoint->y = static_cast<PIXEL>(std::nearbyint(y));
    double lon = ppos->lon;
    if (!(std::fabs(lon) <= 360)) {
        ppoint->x = 0;
        return kZuzUnitsBadLongitude;
    }
    S32 x = static_cast<S32>(std::lround(lon * 111323.8715697006));
    // Wraps into one world: 181 degrees gives 20149621, which is past 20038300, so subtracting
    // 40076600 leaves -19926979, close to -179 degrees.
    if (x > 20038300)
        x -= 40076600;
    else if (x < -20038300)
        x += 40076600;
    ppoint->x = x;
    return kZuzUnitsOk;
}

ERRORCODE fnv_MeterToDegr(const POINT* ppoint, POSITION* ppos)
{
    S32 y = ppoint->y;
    if (y < -15433198 || y > 15433198) {
        ppos->lat = 0;
        return kZuzUnitsBadLatitude;
    }
    if (y == 0)
        ppos->lat = 0;
    else
        ppos->lat = std::atan(1.0067642927 * std::tan(2 * std::atan(std::exp(y * 1.5677942451917318e-07)) - 1.570796327)) *
                    57.29577951308;
    S32 x = ppoint->x;
    if (x < -20038300 || x > 20038300) {
        ppos->lon = 0;
        return kZuzUnitsBadLongitude;
    }
    double lon = x * 8.982799339438115e-06;
    if (lon > 180)
        lon = 180.0;
    else if (lon < -180)
        lon = -180.0;
    ppos->lon = lon;
    return kZuzUnitsOk;
}

} // namespace Quillon
