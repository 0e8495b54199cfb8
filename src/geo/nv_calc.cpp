// Map projection and navigation maths. The literal constants are those of the
// stored data: files and exchanged positions depend on every digit.
#include "geo/nv_calc.h"

#include <climits>
#include <cstdlib>
#include <cmath>

namespace {

constexpr double R_PROJ = 6378388.0;
constexpr double K_ELLIPSOID = 0.9932811555305968;
constexpr double K_INVERSE = 1.0067642927;
constexpr double DEG2RAD = 0.017453292519944003;
constexpr double HALF_DEG2RAD = 0.008726646259972002;
constexpr double RAD2DEG = 57.29577951308;
constexpr double QUARTER_TURN = 1.570796327;
constexpr double METRES_PER_DEG_LON = 111323.8715697006;
constexpr double DEG_LON_PER_METRE = 8.982799339438115e-6;
constexpr double INV_R = 1.5677942451917318e-7;
constexpr S32 MAX_Y_GRID = 15433199;
constexpr double MAX_DISTANCE_NM = 21600.0;

// Written so that NaN fails the range test too.
inline bool InRange(double v, double limit) { return std::fabs(v) <= limit; }

inline bool PointInGrid(const POINT* p)
{
    // The y limit here is one more than NV_MAX_Y_MM, which nv_MeterToDegr uses.
    return std::abs((S64)p->y) <= MAX_Y_GRID && std::abs((S64)p->x) <= NV_HALF_WORLD_MM;
}

// Longitude difference b - a in -180..180.
double LonDiff(double lonA, double lonB)
{
    // Both inputs are normalised first, so 350 to 10 gives a raw difference of -340, which is
    // folded to 20.
    double dl = std::fmod(nv_RoundTo360(lonB) - nv_RoundTo360(lonA), 360.0);
    if (dl > 180.0)
        dl -= 360.0;
    else if (dl < -180.0)
        dl += 360.0;
    return dl;
}

// Rhumb-line distance for a bearing; both cases of nv_CalcDistance.
double RhumbDistance(double latA, double lonA, double latB, double lonB, double dBearing)
{
    // The value is the distance from the east-west axis, e.g. bearing 0 gives 90 and bearing 95
    // gives 5. Beyond 5 degrees, the latitude change over the cosine of the bearing gives nautical
    // miles at 60 per degree.
    if (std::fabs(std::fabs(dBearing - 180.0) - 90.0) > 5.0)
        return std::fabs((latB - latA) * 60.0 / std::cos(dBearing * DEG2RAD));
    double dl = LonDiff(lonA, lonB);
    // Near east-west the cosine of the bearing nears zero, so the longitude change scaled by the
    // cosine of the mean latitude over the sine of the bearing is used instead.
    return std::fabs(dl * 60.0 / std::sin(dBearing * DEG2RAD) * std::cos((latA + latB) * HALF_DEG2RAD));
}

// Indexed by whole degrees of latitude from 0 to 80, which is why it has 81 entries.
const double KlatTable[81] = {
    1.0015, 1.0013, 1.0008, 0.9999, 0.9988, 0.9974, 0.9957, 0.9936, 0.9913, 0.9886,
    0.9857, 0.9824, 0.9789, 0.975,  0.9709, 0.9664, 0.9617, 0.9566, 0.9513, 0.9457,
    0.9398, 0.9336, 0.9271, 0.9203, 0.9133, 0.906,  0.8984, 0.8905, 0.8824, 0.874,
    0.8653, 0.8563, 0.8471, 0.8376, 0.8279, 0.8179, 0.8077, 0.7972, 0.7865, 0.7756,
    0.7644, 0.753,  0.7413, 0.7295, 0.7174, 0.7051, 0.6926, 0.6799, 0.6669, 0.6538,
    0.6405, 0.627,  0.6132, 0.5993, 0.5852, 0.5709, 0.5565, 0.5419, 0.5272, 0.5123,
    0.4972, 0.4819, 0.4665, 0.451,  0.4353, 0.4196, 0.4037, 0.3877, 0.3715, 0.3553,
    0.339,  0.3224, 0.3058, 0.2891, 0.2723, 0.2555, 0.2386, 0.2217, 0.2047, 0.1877,
    0.1707,
};

} // namespace

U32 nv_DegrToMeter(const POSITION* pPos, POINT* pPt)
{
    // Latitude is limited to plus or minus 80 degrees. On a longitude error, y has already been
    // written and only x is zeroed.
    if (!InRange(pPos->lat, 80.0)) {
        pPt->y = 0;
        return NV_ERR_LATITUDE;
    }
    double psi = std::atan(K_ELLIPSOID * std::tan(pPos->lat * DEG2RAD));
    // Rounds to the nearest whole metre.
    pPt->y = (S32)std::lrint(R_PROJ * std::log(std::tan((psi + QUARTER_TURN) * 0.5)));
    if (!InRange(pPos->lon, 180.0)) {
        pPt->x = 0;
        return NV_ERR_LONGITUDE;
    }
    long x = std::lrint(pPos->lon * METRES_PER_DEG_LON);
    // The clamp keeps x within one half world either side of the meridian.
    if (x > NV_HALF_WORLD_MM)
        x = NV_HALF_WORLD_MM;
    else if (x < -NV_HALF_WORLD_MM)
        x = -NV_HALF_WORLD_MM;
    pPt->x = (S32)x;
    return NV_OK;
}

U32 nv_MeterToDegr(const POINT* pPt, POSITION* pPos)
{
    if (std::abs((S64)pPt->y) > NV_MAX_Y_MM) {
        pPos->lat = 0.0;
        return NV_ERR_LATITUDE;
    }
    // y of zero is taken straight to latitude 0 without going through the formula.
    if (pPt->y == 0)
        pPos->lat = 0.0;
    else
        pPos->lat = std::atan(K_INVERSE * std::tan(2.0 * std::atan(std::exp(pPt->y * INV_R)) - QUARTER_TURN)) * RAD2DEG;
    if (std::abs((S64)pPt->x) > NV_HALF_WORLD_MM) {
        pPos->lon = 0.0;
        return NV_ERR_LONGITUDE;
    }
    double lon = pPt->x * DEG_LON_PER_METRE;
    // The scale factor can carry a value just beyond 180 degrees. The clamp holds longitude to
    // plus or minus 180.
    if (lon > 180.0)
        lon = 180.0;
    else if (lon < -180.0)
        lon = -180.0;
    pPos->lon = lon;
    return NV_OK;
}

U32 nv_MiddlePosition(const POSITION* pA, const POSITION* pB, POSITION* pMid)
{
    if (!InRange(pA->lat, 80.0) || !InRange(pB->lat, 80.0))
        return NV_ERR_LATITUDE;
    if (!InRange(pA->lon, 180.0) || !InRange(pB->lon, 180.0))
        return NV_ERR_LONGITUDE;
    pMid->lat = (pA->lat + pB->lat) / 2.0;
    // Zero counts with the negative side here.
    bool bothPositive = pA->lon > 0.0 && pB->lon > 0.0;
    bool bothNotPositive = pA->lon <= 0.0 && pB->lon <= 0.0;
    // When the signs differ and the magnitudes sum to 180 or less, the plain mean is used, e.g. 10
    // and -10 give 0. Longitudes 170 and -170 instead go through the 0 to 360 form: 170 and 190
    // average to 180.
    if (bothPositive || bothNotPositive || std::fabs(pA->lon) + std::fabs(pB->lon) <= 180.0)
        pMid->lon = (pA->lon + pB->lon) / 2.0;
    else // straddles the 180th meridian
        pMid->lon = nv_Coangle((nv_RoundTo360(pA->lon) + nv_RoundTo360(pB->lon)) / 2.0);
    return NV_OK;
}

void nv_MiddleMMPosition(const POINT* pA, const POINT* pB, POINT* pMid)
{
    POSITION a, b, mid;
    if (!NV_bSucceeded(nv_MeterToDegr(pA, &a)) || !NV_bSucceeded(nv_MeterToDegr(pB, &b)))
        return;
    if (!NV_bSucceeded(nv_MiddlePosition(&a, &b, &mid)))
        return;
    // The result is built in a copy so that a failed conversion leaves *pMid untouched. Each
    // failure returns silently with *pMid unchanged.
    POINT pt = *pMid;
    if (NV_bSucceeded(nv_DegrToMeter(&mid, &pt)))
        *pMid = pt;
}

U32 nv_RouteAngle(const POINT* pFrom, const POINT* pTo, double* pdAngle)
{
    if (!PointInGrid(pFrom) || !PointInGrid(pTo)) {
        *pdAngle = 0.0;
        return NV_ERR_POINT;
    }
    S64 dx = (S64)pTo->x - pFrom->x;
    // Takes the shorter way round the world. A raw dx beyond one half world is wrapped by one full
    // world width.
    if (dx > NV_HALF_WORLD_MM)
        dx -= NV_WORLD_MM;
    else if (dx < -NV_HALF_WORLD_MM)
        dx += NV_WORLD_MM;
    S64 dy = (S64)pTo->y - pFrom->y;
    // With dy zero, atan cannot be used. The result is due east (90) or due west (270), or
    // NV_SAME_POINTS, which is a success code, when both points coincide.
    if (dy == 0) {
        if (dx == 0) {
            *pdAngle = 0.0;
            return NV_SAME_POINTS;
        }
        *pdAngle = dx > 0 ? 90.0 : 270.0;
        return NV_OK;
    }
    // The result is measured clockwise from north, y up. Example: dx = 1, dy = -1 gives atan -45
    // degrees plus 180, which is 135.
    double a = std::atan((double)dx / (double)dy);
    if (dy < 0)
        a += 3.141592654;
    else if (a < 0.0)
        a += 6.283185308;
    *pdAngle = nv_RoundTo360(a * RAD2DEG);
    return NV_OK;
}

U32 nv_GeoRouteAngle(const POSITION* pFrom, const POSITION* pTo, double* pdAngle)
{
    POINT from, to;
    // The first failing conversion's code is returned, with the angle set to 0.
    U32 code = nv_DegrToMeter(pFrom, &from);
    if (NV_bSucceeded(code))
        code = nv_DegrToMeter(pTo, &to);
    if (!NV_bSucceeded(code)) {
        *pdAngle = 0.0;
        return code;
    }
    return nv_RouteAngle(&from, &to, pdAngle);
}

U32 nv_CalcDistance(const POSITION* pA, const POSITION* pB, double dBearing, double* pdDistance)
{
    U32 code = NV_OK;
    // The order of the checks decides which error is reported: latitude first, then longitude,
    // then bearing. NaN fails each of them.
    if (!InRange(pA->lat, 80.0) || !InRange(pB->lat, 80.0))
        code = NV_ERR_LATITUDE;
    else if (!InRange(pA->lon, 180.0) || !InRange(pB->lon, 180.0))
        code = NV_ERR_LONGITUDE;
    else if (!InRange(dBearing, 360.0))
        code = NV_ERR_ANGLE;
    if (code != NV_OK) {
        *pdDistance = 0.0;
        return code;
    }
    *pdDistance = RhumbDistance(pA->lat, pA->lon, pB->lat, pB->lon, dBearing);
    return NV_OK;
}

U32 nv_CalcRngBrg(const POINT* pFrom, const POINT* pTo, double dCorrection, RANGE_BEARING* pRngBrg)
{
    if (!InRange(dCorrection, 360.0))
        return NV_ERR_ANGLE;
    double bearing = 0.0;
    // The bearing comes from the grid points. The distance then uses the same two points converted
    // to degrees.
    U32 code = nv_RouteAngle(pFrom, pTo, &bearing);
    if (!NV_bSucceeded(code))
        return code;
    POSITION a, b;
    code = nv_MeterToDegr(pFrom, &a);
    if (!NV_bSucceeded(code))
        return code;
    code = nv_MeterToDegr(pTo, &b);
    if (!NV_bSucceeded(code))
        return code;
    double range = RhumbDistance(a.lat, a.lon, b.lat, b.lon, bearing);
    // The correction is subtracted and the result normalised, e.g. bearing 10 with correction 20
    // gives 350.
    double brg = std::fmod(bearing - dCorrection, 360.0);
    if (brg < 0.0)
        brg += 360.0;
    if (brg >= 360.0)
        brg = 0.0;
    pRngBrg->range = std::fabs(range);
    pRngBrg->bearing = brg;
    return NV_OK;
}

U32 nv_CalcTimeToGo(const double* pdDistance, double dSpeed, TIME_TO_GO* pTtg)
{
    pTtg->hours = 0;
    pTtg->minutes = 0;
    pTtg->seconds = 0;
    // A NaN speed also fails this test. The outputs are already zeroed before any return.
    if (!(dSpeed >= 0.1))
        return NV_SPEED_TOO_LOW;
    double d = *pdDistance;
    if (!(d >= 0.0))
        return NV_ERR_DISTANCE;
    if (d == 0.0)
        return NV_OK;
    // Example: 10 nm at 4 knots gives 2.5 h, which is 2 hours, 30 minutes and 0 seconds.
    double t = d / dSpeed;
    double hours = std::floor(t);
    double m = (t - hours) * 60.0;
    double minutes = std::floor(m);
    double seconds = std::floor((m - minutes) * 60.0);
    if (seconds >= 60.0) {
        seconds = 0.0;
        minutes += 1.0;
    }
    // An absurd distance must not overflow the hour count.
    pTtg->hours = hours >= (double)INT32_MAX ? INT32_MAX : (S32)hours;
    pTtg->minutes = (U8)minutes;
    pTtg->seconds = (U8)seconds;
    // A distance over the limit still gets its time filled in. NV_DISTANCE_TOO_FAR counts as a
    // success code.
    return d > MAX_DISTANCE_NM ? NV_DISTANCE_TOO_FAR : NV_OK;
}

U32 nv_PolarToGeographic(POINT origin, double dDistance, double dBearing, POINT* pResult)
{
    if (std::abs((S64)origin.y) > MAX_Y_GRID)
        return NV_ERR_LATITUDE;
    if (std::abs((S64)origin.x) > NV_HALF_WORLD_MM)
        return NV_ERR_LONGITUDE;
    if (!InRange(dBearing, 360.0))
        return NV_ERR_ANGLE;
    if (!(dDistance >= 0.0 && dDistance <= MAX_DISTANCE_NM))
        return NV_ERR_DISTANCE;
    POSITION o;
    U32 code = nv_MeterToDegr(&origin, &o);
    if (!NV_bSucceeded(code))
        return code;

    // This is the angle from the east-west axis. Bearing 30 gives 60, and its sine is the
    // northward share.
    double a = std::fabs(std::fabs(dBearing - 180.0) - 90.0) * DEG2RAD;
    // The quadrant sets the signs: 0 and 3 go north, 0 and 1 go east.
    int q = (int)(std::fabs(dBearing) / 90.0);
    if (q > 3) // a full turn is north
        q = 0;
    double d = dDistance / 60.0;
    POSITION p;
    p.lat = (q == 0 || q == 3) ? o.lat + std::sin(a) * d : o.lat - std::sin(a) * d;
    // The longitude step is divided by the cosine of the mean latitude, and the result is folded
    // back into plus or minus 180.
    double dLon = std::cos(a) * d / std::cos((p.lat + o.lat) * HALF_DEG2RAD);
    p.lon = nv_Coangle((q == 0 || q == 1) ? o.lon + dLon : o.lon - dLon);
    return nv_DegrToMeter(&p, pResult);
}

U32 nv_CenteredSquare(POINT centre, double dDistance, POINT* pSouthWest, POINT* pNorthEast)
{
    if (std::abs((S64)centre.y) > MAX_Y_GRID)
        return NV_ERR_LATITUDE;
    if (std::abs((S64)centre.x) > NV_HALF_WORLD_MM)
        return NV_ERR_LONGITUDE;
    if (!(dDistance >= 0.0 && dDistance <= MAX_DISTANCE_NM))
        return NV_ERR_DISTANCE;
    POSITION c;
    U32 code = nv_MeterToDegr(&centre, &c);
    if (!NV_bSucceeded(code))
        return code;
    double d = dDistance / 60.0;
    // The longitude offset uses the same number of degrees as the latitude offset. If the
    // south-west corner fails to convert, the north-east corner is not computed.
    POSITION sw = {c.lat - d, nv_Coangle(c.lon - d)};
    code = nv_DegrToMeter(&sw, pSouthWest);
    if (!NV_bSucceeded(code))
        return code;
    POSITION ne = {c.lat + d, nv_Coangle(c.lon + d)};
    return nv_DegrToMeter(&ne, pNorthEast);
}

namespace {
void SplitDegrees(double v, double* pDeg, double* pMin)
{
    // trunc keeps the sign on both parts, e.g. -12.5 gives -12 degrees and -30 minutes.
    double deg = std::trunc(v);
    double min = (v - deg) * 60.0;
    if (min >= 60.0) {
        min = 0.0;
        deg += 1.0;
    } else if (min <= -60.0) {
        min = 0.0;
        deg -= 1.0;
    }
    *pDeg = deg;
    *pMin = min;
}
} // namespace

U32 nv_MetersToGeographic(const POINT* pPt, SEXAGESIMAL_POSITION* pSex)
{
    POSITION p;
    U32 code = nv_MeterToDegr(pPt, &p);
    if (!NV_bSucceeded(code))
        return code;
    SplitDegrees(p.lat, &pSex->latDeg, &pSex->latMin);
    SplitDegrees(p.lon, &pSex->lonDeg, &pSex->lonMin);
    // Seconds are always zero. All of the fraction is carried in the minutes.
    pSex->latSec = 0.0;
    pSex->lonSec = 0.0;
    return NV_OK;
}

U32 nv_GeographicToMeters(POINT* pPt, const SEXAGESIMAL_POSITION* pSex)
{
    // Minutes and seconds must be under 60 in magnitude, and NaN fails. Degrees are range-checked
    // later by nv_DegrToMeter.
    if (!(std::fabs(pSex->latMin) < 60.0) || !(std::fabs(pSex->latSec) < 60.0))
        return NV_ERR_LATITUDE;
    if (!(std::fabs(pSex->lonMin) < 60.0) || !(std::fabs(pSex->lonSec) < 60.0))
        return NV_ERR_LONGITUDE;
    POSITION p;
    p.lat = pSex->latDeg + pSex->latMin * 0.016666666666666666 + pSex->latSec * 0.0002777777777777778;
    p.lon = pSex->lonDeg + pSex->lonMin * 0.016666666666666666 + pSex->lonSec * 0.0002777777777777778;
    return nv_DegrToMeter(&p, pPt);
}

U32 nv_SessToDecm(S32 nDegrees, S32 nMinutes, S32 nSeconds, double* pdOut)
{
    S64 d = std::abs((S64)nDegrees), m = std::abs((S64)nMinutes), s = std::abs((S64)nSeconds);
    // 360 degrees is allowed only with zero minutes and zero seconds.
    bool ok = d <= 360 && m <= 59 && s <= 59 && (d < 360 || (m == 0 && s == 0));
    if (!ok) {
        *pdOut = 0.0;
        return NV_ERR_ANGLE;
    }
    double v = (double)d + (double)m / 60.0 + (double)s / 3600.0;
    // A negative sign on any part negates the whole value, e.g. (-12, 30, 0) gives -12.5.
    if (nDegrees < 0 || nMinutes < 0 || nSeconds < 0)
        v = -v;
    *pdOut = v;
    return NV_OK;
}

U32 nv_CalcAppWind(double dAngle, double dSpeed, double dHeading, double dOwnSpeed, double* pdResSpeed,
                   double* pdResAngle, double* pdResDirection)
{
    // The wind angle is cut to whole degrees and given a sign, e.g. 270 becomes -90.
    double A = std::trunc(dAngle);
    if (A > 180.0)
        A -= 360.0;
    // With no true wind, the apparent wind equals the head wind from the boat's own motion, from
    // dead ahead.
    if (dSpeed == 0.0) {
        *pdResSpeed = dOwnSpeed;
        *pdResAngle = 0.0;
        *pdResDirection = dHeading;
        return NV_OK;
    }
    if (dOwnSpeed == 0.0) {
        *pdResSpeed = dSpeed;
        *pdResAngle = A;
        *pdResDirection = std::fmod(A + dHeading + 360.0, 360.0);
        return NV_OK;
    }
    // The boat's speed is added along the bow axis. Example: own speed 5 and wind 10 at 90 degrees
    // give X = 5 and Y = 10, so speed 11.18 and angle 63.
    double X = dOwnSpeed + std::cos(A * DEG2RAD) * dSpeed;
    double Y = std::sin(A * DEG2RAD) * dSpeed;
    *pdResSpeed = std::sqrt(X * X + Y * Y);
    // atan covers only the half ahead of the beam: with X < 0 the result
    // comes from abaft it and is turned there; in front of the beam it is
    // taken as it is (a wind from astern slower than the boat is felt from
    // ahead).
    double angle;
    if (X == 0.0) {
        angle = Y < 0.0 ? -90.0 : 90.0;
    } else {
        double L = std::trunc(std::atan(Y / X) * RAD2DEG);
        angle = L;
        if (X < 0.0 && A >= 1.0 && L <= 0.0)
            angle = L + 180.0;
        else if (X < 0.0 && A < 0.0 && L >= 0.0)
            angle = L - 180.0;
    }
    *pdResAngle = angle;
    *pdResDirection = std::fmod(dHeading + 360.0 + angle, 360.0);
    return NV_OK;
}

double nv_RoundTo360(double dAngle)
{
    double v = std::fmod(dAngle, 360.0);
    if (v < 0.0)
        v += 360.0;
    // A tiny negative value rounds up to exactly 360.
    if (v >= 360.0)
        v = 0.0;
    return v;
}

double nv_Coangle(double dAngle)
{
    double v = std::fmod(dAngle, 360.0);
    if (v > 180.0)
        v -= 360.0;
    else if (v < -180.0)
        v += 360.0;
    return v;
}

S32 nv_AllAround(S32 nX)
{
    // Widening to 64 bits lets the absolute value of the smallest S32 fit.
    S64 b = std::abs((S64)nX);
    if (b > NV_WORLD_MM - 1) {
        if (b <= 2 * (S64)NV_WORLD_MM - 1)
            b -= NV_WORLD_MM;
        else
            b %= NV_WORLD_MM;
    }
    // Negative inputs are measured back from one world width, e.g. -5 gives NV_WORLD_MM - 5.
    return (S32)(nX >= 0 ? b : NV_WORLD_MM - b);
}

double nv_MagHead(double dA, double dB) { return nv_RoundTo360(dA - dB); }

double nv_TrueHead(double dA, double dB) { return nv_RoundTo360(dA + dB); }

U32 nv_ExpOfTwo(S32 nX, S32* pnOut)
{
    *pnOut = nX < 1 ? 0 : (S32)std::floor(0.5 + std::log((double)nX) * 1.4426950420544162);
    return NV_OK;
}

U32 nv_DistCorrection(double dLatitude, double* pdFactor)
{
    if (!InRange(dLatitude, 80.0)) {
        *pdFactor = 0.0;
        return NV_ERR_LATITUDE;
    }
    *pdFactor = KlatTable[(int)std::lround(std::fabs(dLatitude))];
    return NV_OK;
}

double nv_FeetMeters(double dValue, BOOLEAN bFlag)
{
    // The two factors are near-reciprocals, and bFlag picks the direction. The same pattern holds
    // for the converters below.
    return dValue * (bFlag ? 0.3048000000012192 : 3.280839895);
}

double nv_FathomsMeters(double dValue, BOOLEAN bFlag)
{
    return dValue * (bFlag ? 1.8280867578532185 : 0.54701999);
}

double nv_NMilesKilometers(double dValue, BOOLEAN bFlag)
{
    return dValue * (bFlag ? 0.5398780945933315 : 1.8522700032);
}

double nv_NMilesTMiles(double dValue, BOOLEAN bFlag)
{
    return dValue * (bFlag ? 0.8686663045037588 : 1.1511900425);
}

double nv_LitersGallons(double dValue, BOOLEAN bFlag)
{
    return dValue * (bFlag ? 0.26420009458363386 : 3.78501);
}

U32 nv_DieselConsumption(double dDistance, double dSpeed, double dRate, double* pdAmount)
{
    if (!(dDistance >= 0.0)) {
        *pdAmount = 0.0;
        return NV_ERR_DISTANCE;
    }
    // Zero speed with a zero rate is not an error here.
    if (dSpeed != 0.0 && dRate == 0.0) {
        *pdAmount = 0.0;
        return NV_ERR_ZERO_RATE;
    }
    // Without speed there is no time under way to burn fuel over.
    *pdAmount = dSpeed == 0.0 ? 0.0 : std::floor(0.5 + dRate * 0.19 * dDistance / dSpeed);
    // The distance warning is checked before the zero-speed warning, so it wins when both apply.
    if (dDistance > MAX_DISTANCE_NM)
        return NV_DISTANCE_TOO_FAR;
    if (dSpeed == 0.0)
        return NV_SPEED_TOO_LOW;
    return NV_OK;
}
