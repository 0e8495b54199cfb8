#include "lakechart/cl_geodesy.h"

#include <math.h>
#include <stdio.h>

// Names kept exactly, trailing blanks included.
const Ellipsoid cl_ellipsoid[CL_ELLIPSOID_COUNT] = {
    {-1, "Placeholder", 0, 0},
    {1, "Airy", 6377563, 0.00667054},
    {2, "Australian National", 6378160, 0.006694542},
    {3, "Bessel 1841", 6377397, 0.006674372},
    {4, "Bessel 1841 (Nambia) ", 6377484, 0.006674372},
    {5, "Clarke 1866", 6378206, 0.006768658},
    {6, "Clarke 1880", 6378249, 0.006803511},
    {7, "Everest", 6377276, 0.006637847},
    {8, "Fischer 1960 (Mercury) ", 6378166, 0.006693422},
    {9, "Fischer 1968", 6378150, 0.006693422},
    {10, "GRS 1967", 6378160, 0.006694605},
    {11, "GRS 1980", 6378137, 0.00669438},
    {12, "Helmert 1906", 6378200, 0.006693422},
    {13, "Hough", 6378270, 0.00672267},
    {14, "International", 6378388, 0.00672267},
    {15, "Krassovsky", 6378245, 0.006693422},
    {16, "Modified Airy", 6377340, 0.00667054},
    {17, "Modified Everest", 6377304, 0.006637847},
    {18, "Modified Fischer 1960", 6378155, 0.006693422},
    {19, "South American 1969", 6378160, 0.006694542},
    {20, "WGS 60", 6378165, 0.006693422},
    {21, "WGS 66", 6378145, 0.006694542},
    {22, "WGS-72", 6378135, 0.006694318},
    {23, "WGS-84", 6378137, 0.00669438},
};

// Entry k = 256 sin(2 pi k / 512), truncated toward zero.
const int32_t m_sinTable[512] = {
    0, 3, 6, 9, 12, 15, 18, 21, 25, 28, 31, 34, 37, 40, 43, 46,
    49, 53, 56, 59, 62, 65, 68, 71, 74, 77, 80, 83, 86, 89, 92, 95,
    97, 100, 103, 106, 109, 112, 115, 117, 120, 123, 126, 128, 131, 134, 136, 139,
    142, 144, 147, 149, 152, 155, 157, 159, 162, 164, 167, 169, 171, 174, 176, 178,
    181, 183, 185, 187, 189, 191, 193, 195, 197, 199, 201, 203, 205, 207, 209, 211,
    212, 214, 216, 217, 219, 221, 222, 224, 225, 227, 228, 230, 231, 232, 234, 235,
    236, 237, 238, 239, 241, 242, 243, 244, 244, 245, 246, 247, 248, 249, 249, 250,
    251, 251, 252, 252, 253, 253, 254, 254, 254, 255, 255, 255, 255, 255, 255, 255,
    256, 255, 255, 255, 255, 255, 255, 255, 254, 254, 254, 253, 253, 252, 252, 251,
    251, 250, 249, 249, 248, 247, 246, 245, 244, 244, 243, 242, 241, 239, 238, 237,
    236, 235, 234, 232, 231, 230, 228, 227, 225, 224, 222, 221, 219, 217, 216, 214,
    212, 211, 209, 207, 205, 203, 201, 199, 197, 195, 193, 191, 189, 187, 185, 183,
    181, 178, 176, 174, 171, 169, 167, 164, 162, 159, 157, 155, 152, 149, 147, 144,
    142, 139, 136, 134, 131, 128, 126, 123, 120, 117, 115, 112, 109, 106, 103, 100,
    97, 95, 92, 89, 86, 83, 80, 77, 74, 71, 68, 65, 62, 59, 56, 53,
    49, 46, 43, 40, 37, 34, 31, 28, 25, 21, 18, 15, 12, 9, 6, 3,
    0, -3, -6, -9, -12, -15, -18, -21, -25, -28, -31, -34, -37, -40, -43, -46,
    -49, -53, -56, -59, -62, -65, -68, -71, -74, -77, -80, -83, -86, -89, -92, -95,
    -97, -100, -103, -106, -109, -112, -115, -117, -120, -123, -126, -128, -131, -134, -136, -139,
    -142, -144, -147, -149, -152, -155, -157, -159, -162, -164, -167, -169, -171, -174, -176, -178,
    -181, -183, -185, -187, -189, -191, -193, -195, -197, -199, -201, -203, -205, -207, -209, -211,
    -212, -214, -216, -217, -219, -221, -222, -224, -225, -227, -228, -230, -231, -232, -234, -235,
    -236, -237, -238, -239, -241, -242, -243, -244, -244, -245, -246, -247, -248, -249, -249, -250,
    -251, -251, -252, -252, -253, -253, -254, -254, -254, -255, -255, -255, -255, -255, -255, -255,
    -256, -255, -255, -255, -255, -255, -255, -255, -254, -254, -254, -253, -253, -252, -252, -251,
    -251, -250, -249, -249, -248, -247, -246, -245, -244, -244, -243, -242, -241, -239, -238, -237,
    -236, -235, -234, -232, -231, -230, -228, -227, -225, -224, -222, -221, -219, -217, -216, -214,
    -212, -211, -209, -207, -205, -203, -201, -199, -197, -195, -193, -191, -189, -187, -185, -183,
    -181, -178, -176, -174, -171, -169, -167, -164, -162, -159, -157, -155, -152, -149, -147, -144,
    -142, -139, -136, -134, -131, -128, -126, -123, -120, -117, -115, -112, -109, -106, -103, -100,
    -97, -95, -92, -89, -86, -83, -80, -77, -74, -71, -68, -65, -62, -59, -56, -53,
    -49, -46, -43, -40, -37, -34, -31, -28, -25, -21, -18, -15, -12, -9, -6, -3
};

namespace {

constexpr double kDeg2Rad = 0.017453292519943295;
constexpr double kRad2Deg = 57.29577951308232;
constexpr double kK0 = 0.9996;
constexpr double kPi = 3.14159265358979323846;

const Ellipsoid& Row(int index)
{
    return cl_ellipsoid[index >= 0 && index < CL_ELLIPSOID_COUNT ? index : CL_WGS84];
}

double LongOrigin(int zone)
{
    return (zone - 1) * 6 - 180 + 3;
}

// The position's own zone: the natural one and the Norway and Svalbard exceptions.
int NaturalZone(double Lat, double LongTemp)
{
    const double natural = trunc((LongTemp + 180) / 6) + 1;
    if (!(natural > -100 && natural < 100)) // NaN or far outside: no zone text to give
        return 0;
    int zone = (int)natural;
    if (Lat >= 56.0 && Lat < 64.0 && LongTemp >= 3.0 && LongTemp < 12.0)
        zone = 32;
    if (Lat >= 72.0 && Lat < 84.0) {
        if (LongTemp >= 0.0 && LongTemp < 9.0)
            zone = 31;
        else if (LongTemp >= 9.0 && LongTemp < 21.0)
            zone = 33;
        else if (LongTemp >= 21.0 && LongTemp < 33.0)
            zone = 35;
        else if (LongTemp >= 33.0 && LongTemp < 42.0)
            zone = 37;
    }
    return zone;
}

} // namespace

char UTMLetterDesignator(double Lat)
{
    static const struct {
        double lower;
        char letter;
    } bands[] = {
        {72, 'X'}, {64, 'W'}, {56, 'V'}, {48, 'U'}, {40, 'T'}, {32, 'S'}, {24, 'R'},
        {16, 'Q'}, {8, 'P'},  {0, 'N'},  {-8, 'M'}, {-16, 'L'}, {-24, 'K'}, {-32, 'J'},
        {-40, 'H'}, {-48, 'G'}, {-56, 'F'}, {-64, 'E'}, {-72, 'D'}, {-80, 'C'},
    };
    if (Lat > 84)
        return 'Z';
    for (const auto& b : bands)
        if (Lat >= b.lower)
            return b.letter;
    return 'Z';
}

void LLtoUTM(int ReferenceEllipsoid, double Lat, double Long, double* pUTMNorthing, double* pUTMEasting,
             int ZoneNumber, char* cUTMZoneActual, int NorthernHemisphere)
{
    const Ellipsoid& e = Row(ReferenceEllipsoid);
    const double a = e.EquatorialRadius;
    const double e2 = e.eccentricitySquared;
    const double ep2 = e2 / (1 - e2);

    const double LongTemp = Long - 360 * trunc((Long + 180) / 360);
    if (cUTMZoneActual != nullptr)
        snprintf(cUTMZoneActual, 4, "%d%c", NaturalZone(Lat, LongTemp), UTMLetterDesignator(Lat));

    const double phi = Lat * kDeg2Rad;
    const double dLambda = (LongTemp - LongOrigin(ZoneNumber)) * kDeg2Rad;
    const double sinPhi = sin(phi);
    const double cosPhi = cos(phi);
    const double N = a / sqrt(1 - e2 * sinPhi * sinPhi);
    const double T = tan(phi) * tan(phi);
    const double C = ep2 * cosPhi * cosPhi;
    const double A = cosPhi * dLambda;
    const double e4 = e2 * e2;
    const double e6 = e4 * e2;
    const double M = a * ((1 - e2 / 4 - 3 * e4 / 64 - 5 * e6 / 256) * phi -
                          (3 * e2 / 8 + 3 * e4 / 32 + 45 * e6 / 1024) * sin(2 * phi) +
                          (15 * e4 / 256 + 45 * e6 / 1024) * sin(4 * phi) - (35 * e6 / 3072) * sin(6 * phi));

    *pUTMEasting = kK0 * N *
                       (A + (1 - T + C) * A * A * A / 6 +
                        (5 - 18 * T + T * T + 72 * C - 58 * ep2) * A * A * A * A * A / 120) +
                   500000.0;
    double northing =
        kK0 * (M + N * tan(phi) *
                       (A * A / 2 + (5 - T + 9 * C + 4 * C * C) * A * A * A * A / 24 +
                        (61 - 58 * T + T * T + 600 * C - 330 * ep2) * A * A * A * A * A * A / 720));
    if (NorthernHemisphere <= 0)
        northing += 10000000.0;
    *pUTMNorthing = northing;
}

void UTMtoLL(int ReferenceEllipsoid, double UTMNorthing, double UTMEasting, int iUTMZone, int NorthernHemisphere,
             double* pLat, double* pLong)
{
    const Ellipsoid& e = Row(ReferenceEllipsoid);
    const double a = e.EquatorialRadius;
    const double e2 = e.eccentricitySquared;
    const double ep2 = e2 / (1 - e2);
    const double e1 = (1 - sqrt(1 - e2)) / (1 + sqrt(1 - e2));

    const double x = UTMEasting - 500000.0;
    double y = UTMNorthing;
    if (NorthernHemisphere <= 0)
        y -= 10000000.0;
    const double origin = LongOrigin(iUTMZone);

    const double M = y / kK0;
    const double mu = M / (a * (1 - e2 / 4 - 3 * e2 * e2 / 64 - 5 * e2 * e2 * e2 / 256));
    const double phi1 = mu + (3 * e1 / 2 - 27 * e1 * e1 * e1 / 32) * sin(2 * mu) +
                        (21 * e1 * e1 / 16 - 55 * e1 * e1 * e1 * e1 / 32) * sin(4 * mu) +
                        (151 * e1 * e1 * e1 / 96) * sin(6 * mu);
    const double s1 = sin(phi1);
    const double N1 = a / sqrt(1 - e2 * s1 * s1);
    const double T1 = tan(phi1) * tan(phi1);
    const double C1 = ep2 * cos(phi1) * cos(phi1);
    const double R1 = a * (1 - e2) / pow(1 - e2 * s1 * s1, 1.5);
    const double D = x / (N1 * kK0);

    double Lat = phi1 - (N1 * tan(phi1) / R1) *
                            (D * D / 2 - (5 + 3 * T1 + 10 * C1 - 4 * C1 * C1 - 9 * ep2) * D * D * D * D / 24 +
                             (61 + 90 * T1 + 298 * C1 + 45 * T1 * T1 - 252 * ep2 - 3 * C1 * C1) * D * D * D * D *
                                 D * D / 720);
    Lat *= kRad2Deg;
    const double dLong = (D - (1 + 2 * T1 + C1) * D * D * D / 6 +
                          (5 - 2 * C1 + 28 * T1 - 3 * C1 * C1 + 8 * ep2 + 24 * T1 * T1) * D * D * D * D * D / 120) /
                         cos(phi1) * kRad2Deg;
    double Long = origin + dLong;
    *pLat = Lat;
    *pLong = Long;

    if (dLong > 70 || dLong < -70) {
        // The series is useless this far out: start from the central meridian.
        Lat = NorthernHemisphere != 0 ? 60 : -60;
        Long = origin;
    } else {
        if (NorthernHemisphere == 0 && Lat > 45)
            return;
        if (NorthernHemisphere != 0 && Lat < -45)
            return;
        if (Lat > 90)
            return;
    }
    if (Lat < -90 || Long < -180 || Long > 180)
        return;

    for (int iter = 0; iter < 8; iter++) {
        double N0, E0, N1x, E1x, N2, E2;
        LLtoUTM(ReferenceEllipsoid, Lat, Long, &N0, &E0, iUTMZone, nullptr, NorthernHemisphere);
        if (hypot(E0 - UTMEasting, N0 - UTMNorthing) < 0.05)
            break;
        LLtoUTM(ReferenceEllipsoid, Lat + 0.001, Long, &N1x, &E1x, iUTMZone, nullptr, NorthernHemisphere);
        LLtoUTM(ReferenceEllipsoid, Lat, Long + 0.001, &N2, &E2, iUTMZone, nullptr, NorthernHemisphere);
        const double a11 = E1x - E0, a12 = E2 - E0, a21 = N1x - N0, a22 = N2 - N0;
        const double det = a11 * a22 - a12 * a21;
        if (det == 0 || !isfinite(det))
            break;
        const double bE = UTMEasting - E0, bN = UTMNorthing - N0;
        const double p = (bE * a22 - a12 * bN) / det;
        const double q = (a11 * bN - a21 * bE) / det;
        Lat += 0.001 * p;
        Long += 0.001 * q;
        Lat = fmin(90.0, fmax(-90.0, Lat));
        Long = fmin(origin + 90, fmax(origin - 90, Long));
    }
    *pLat = Lat;
    *pLong = Long;
}

void ConvertLatLontoUTM(DPOINT* point, int ZoneNumber, char* cUTMZoneActual, int NorthernHemisphere)
{
    double northing, easting;
    LLtoUTM(CL_WGS84, point->y, point->x, &northing, &easting, ZoneNumber, cUTMZoneActual, NorthernHemisphere);
    point->x = easting;
    point->y = northing;
}

void ConvertUTMtoLatLon(DPOINT* point, int iUTMZone, int NorthernHemisphere)
{
    double lat, lon;
    UTMtoLL(CL_WGS84, point->y, point->x, iUTMZone, NorthernHemisphere, &lat, &lon);
    point->x = lon;
    point->y = lat;
}

int Convert_Geodetic_To_UTM(double Latitude, double Longitude, int ZoneNumber, int* pZone, char* pLetter,
                            double* pEasting, double* pNorthing, int NorthernHemisphere)
{
    (void)pLetter;
    char zoneText[4] = "";
    LLtoUTM(CL_WGS84, Latitude, Longitude, pNorthing, pEasting, ZoneNumber, zoneText, NorthernHemisphere);
    if (pZone != nullptr) {
        int zone = 0;
        for (const char* c = zoneText; *c >= '0' && *c <= '9'; c++)
            zone = zone * 10 + (*c - '0');
        *pZone = zone;
    }
    return 0;
}

int32_t ININT(double value)
{
    return (int32_t)(value >= 0 ? value + 0.5 : value - 0.5);
}

double distpd(const DPOINT* a, const DPOINT* b)
{
    return sqrt((b->x - a->x) * (b->x - a->x) + (b->y - a->y) * (b->y - a->y));
}

double getazmd(const DPOINT* from, const DPOINT* to)
{
    double az = atan2(to->y - from->y, to->x - from->x);
    if (az < 0)
        az = fmod(az, 2 * kPi) + 2 * kPi;
    else if (az > 0)
        az = fmod(az, 2 * kPi);
    return az;
}

int GetAZMInDegrees(const DPOINT* from, const DPOINT* to)
{
    return (int)floor(getazmd(from, to) * kRad2Deg + 0.5);
}

double DeltaAZ(const double* first, const double* second)
{
    double d = *second - *first;
    if (d < -kPi)
        d += 2 * kPi;
    else if (d > kPi)
        d -= 2 * kPi;
    return d;
}

DPOINT* dnewpt(DPOINT* out, const DPOINT* from, double azimuth, double distance)
{
    const DPOINT p = *from;
    out->x = p.x + distance * cos(azimuth);
    out->y = p.y + distance * sin(azimuth);
    return out;
}

CL_POINT* DPOINTtoCL_POINT(CL_POINT* out, const DPOINT* in)
{
    out->x = ININT(in->x);
    out->y = ININT(in->y);
    return out;
}

namespace {

int SinIndex(int32_t angle)
{
    const int64_t scaled = ((int64_t)angle * 65536) / 804; // truncates toward zero
    return (int)((scaled >> 8) & 511);                     // floor, then the low nine bits
}

} // namespace

int32_t FxSin(int32_t angle)
{
    return m_sinTable[SinIndex(angle)];
}

int32_t FxCos(int32_t angle)
{
    return m_sinTable[(SinIndex(angle) + 128) & 511];
}

uint32_t FxSqrt(uint32_t value)
{
    uint32_t root = 0, rem = 0;
    for (int i = 0; i < 16; i++) {
        rem = (rem << 2) | (value >> 30);
        value <<= 2;
        const uint32_t trial = (root << 2) | 1;
        root <<= 1;
        if (rem >= trial) {
            rem -= trial;
            root |= 1;
        }
    }
    return root << 4;
}

int32_t FxAngleFromDegrees(int32_t degrees)
{
    return (int32_t)((((int64_t)degrees * 256) / 180 * 804) >> 8);
}
