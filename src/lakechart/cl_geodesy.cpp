/*
 * Converts between latitude/longitude and UTM coordinates on a choice of reference ellipsoids, and
 * supplies planar and fixed-point helpers. The forward path normalises the longitude, derives the
 * ellipsoid's Shape and the latitude-only LatTerms, and Project applies the Transverse Mercator
 * series for whatever zone it is given. The natural zone and band letter only fill the optional
 * zone text. The inverse path runs the footpoint series in SeriesInverse, and UTMtoLL then refines
 * that guess with Newton steps against Project. The sine table backs FxSin and FxCos, which take
 * angles in the units FxAngleFromDegrees produces.
 */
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
// Scale factor on the central meridian of each UTM zone.
constexpr double kK0 = 0.9996;
constexpr double kPi = 3.14159265358979323846;

const Ellipsoid& Row(int index)
{
    // Indices outside the table fall back to the WGS-84 row.
    return cl_ellipsoid[index >= 0 && index < CL_ELLIPSOID_COUNT ? index : CL_WGS84];
}

double LongOrigin(int zone)
{
    // Gives the central meridian in degrees of zones 6 degrees wide: zone 1 gives -177 and zone 31
    // gives 3.
    return (zone - 1) * 6 - 180 + 3;
}

// The position's own zone: the natural one and the Norway and Svalbard exceptions.
int NaturalZone(double Lat, double LongTemp)
{
    // Six-degree zones are counted from -180: longitude 10 gives trunc(190 / 6) + 1 = 32.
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

// Uses eight-degree bands from -80, with the top band X running to 84. The first band whose lower
// edge the latitude reaches wins, so 47.5 gives T. Above 84, below -80 and for NaN, where every
// comparison fails, the result is Z.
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

namespace {

// The figures of one ellipsoid row that every conversion derives.
struct Shape {
    // a is the equatorial radius, e2 and ep2 are the first and second eccentricity squared, and e4
    // and e6 are the powers of e2 used by the series.
    double a, e2, ep2, e4, e6;
};

Shape ShapeOf(int ReferenceEllipsoid)
{
    const Ellipsoid& e = Row(ReferenceEllipsoid);
    const double e2 = e.eccentricitySquared;
    // ep2 = e2 / (1 - e2): for WGS-84, 0.00669438 gives about 0.0067395.
    return {e.EquatorialRadius, e2, e2 / (1 - e2), e2 * e2, e2 * e2 * e2};
}

// The forward series' terms that depend on the latitude alone, from one
// sine and cosine: the multiple angles of the meridian arc follow from them.
struct LatTerms {
    double N, T, C, cosPhi, tanPhi, M;
};

LatTerms LatitudeTerms(const Shape& s, double Lat)
{
    // Double-angle identities give the sines of 2, 4 and 6 times phi from one sincos call, with
    // sin 6 phi taken as sin(4 phi + 2 phi).
    const double phi = Lat * kDeg2Rad;
    double sinPhi, cosPhi;
    sincos(phi, &sinPhi, &cosPhi);
    const double tanPhi = sinPhi / cosPhi;
    const double sin2 = 2 * sinPhi * cosPhi;
    const double cos2 = (cosPhi - sinPhi) * (cosPhi + sinPhi);
    const double sin4 = 2 * sin2 * cos2;
    const double cos4 = (cos2 - sin2) * (cos2 + sin2);
    const double sin6 = sin4 * cos2 + cos4 * sin2;
    LatTerms t;
    // N is the radius of curvature in the prime vertical, T and C are the tangent and eccentricity
    // terms of the series, and M is the meridian arc length from the equator in metres.
    t.N = s.a / sqrt(1 - s.e2 * sinPhi * sinPhi);
    t.T = tanPhi * tanPhi;
    t.C = s.ep2 * cosPhi * cosPhi;
    t.cosPhi = cosPhi;
    t.tanPhi = tanPhi;
    t.M = s.a * ((1 - s.e2 / 4 - 3 * s.e4 / 64 - 5 * s.e6 / 256) * phi -
                 (3 * s.e2 / 8 + 3 * s.e4 / 32 + 45 * s.e6 / 1024) * sin2 +
                 (15 * s.e4 / 256 + 45 * s.e6 / 1024) * sin4 - (35 * s.e6 / 3072) * sin6);
    return t;
}

double NormalLongitude(double Long)
{
    // Shifts by whole turns counted from -180: 190 gives -170, 540 gives -180, and -170 stays as
    // it is.
    return Long - 360 * trunc((Long + 180) / 360);
}

// Degrees east of the zone's meridian (the longitude already normalised) to metres.
void Project(const Shape& s, const LatTerms& t, double LongTemp, int ZoneNumber, int NorthernHemisphere,
             double* pUTMNorthing, double* pUTMEasting)
{
    // A is the longitude offset from the zone's central meridian in radians, times cos phi; the
    // zone is used as given, even for a point outside it. On the central meridian at the equator,
    // A and M are 0, giving easting 500000 and northing 0.
    const double A = t.cosPhi * (LongTemp - LongOrigin(ZoneNumber)) * kDeg2Rad;
    const double A2 = A * A;
    const double T = t.T, C = t.C;
    *pUTMEasting = kK0 * t.N *
                       (A + (1 - T + C) * A2 * A / 6 + (5 - 18 * T + T * T + 72 * C - 58 * s.ep2) * A2 * A2 * A / 120) +
                   500000.0;
    double northing =
        kK0 * (t.M + t.N * t.tanPhi *
                         (A2 / 2 + (5 - T + 9 * C + 4 * C * C) * A2 * A2 / 24 +
                          (61 - 58 * T + T * T + 600 * C - 330 * s.ep2) * A2 * A2 * A2 / 720));
    // A NorthernHemisphere of zero or less means southern, which adds the 10,000,000 m false
    // northing.
    if (NorthernHemisphere <= 0)
        northing += 10000000.0;
    *pUTMNorthing = northing;
}

// The inverse series about the footpoint latitude: latitude in degrees and
// the longitude east of the zone's meridian in degrees.
void SeriesInverse(const Shape& s, double UTMNorthing, double UTMEasting, int NorthernHemisphere, double* pLat,
                   double* pdLong)
{
    // e1 comes from sqrt(1 - e2) and drives the footpoint series. mu is the rectifying latitude of
    // the arc length y / k0, and phi1 = mu + delta is the footpoint latitude whose arc equals it.
    const double root = sqrt(1 - s.e2);
    const double e1 = (1 - root) / (1 + root);
    const double x = UTMEasting - 500000.0;
    double y = UTMNorthing;
    // Removes the southern false northing under the same rule of zero or less as Project, so both
    // directions agree.
    if (NorthernHemisphere <= 0)
        y -= 10000000.0;

    const double M = y / kK0;
    const double mu = M / (s.a * (1 - s.e2 / 4 - 3 * s.e4 / 64 - 5 * s.e6 / 256));
    double sinMu, cosMu;
    sincos(mu, &sinMu, &cosMu);
    const double sin2 = 2 * sinMu * cosMu;
    const double cos2 = (cosMu - sinMu) * (cosMu + sinMu);
    const double sin4 = 2 * sin2 * cos2;
    const double cos4 = (cos2 - sin2) * (cos2 + sin2);
    const double sin6 = sin4 * cos2 + cos4 * sin2;
    const double delta = (3 * e1 / 2 - 27 * e1 * e1 * e1 / 32) * sin2 +
                         (21 * e1 * e1 / 16 - 55 * e1 * e1 * e1 * e1 / 32) * sin4 + (151 * e1 * e1 * e1 / 96) * sin6;
    const double phi1 = mu + delta;

    // The footpoint lies under 0.003 rad from mu: its sine and cosine by the
    // angle sum, delta's own to terms below 1e-18.
    const double d2 = delta * delta;
    const double sinDelta = delta * (1 - d2 / 6 * (1 - d2 / 20));
    const double cosDelta = 1 - d2 / 2 * (1 - d2 / 12 * (1 - d2 / 30));
    const double s1 = sinMu * cosDelta + cosMu * sinDelta;
    const double c1 = cosMu * cosDelta - sinMu * sinDelta;
    const double t1 = s1 / c1;
    const double w = 1 - s.e2 * s1 * s1;
    const double N1 = s.a / sqrt(w);
    const double T1 = t1 * t1;
    const double C1 = s.ep2 * c1 * c1;
    // D is the distance east of the central meridian over the scaled radius. At easting 500000 it
    // is 0, so the longitude offset is 0 and the latitude is the footpoint itself.
    const double D = x / (N1 * kK0);
    const double D2 = D * D;

    // N1 / R1 = w / (1 - e2)
    const double Lat = phi1 - (t1 * w / (1 - s.e2)) *
                                  (D2 / 2 - (5 + 3 * T1 + 10 * C1 - 4 * C1 * C1 - 9 * s.ep2) * D2 * D2 / 24 +
                                   (61 + 90 * T1 + 298 * C1 + 45 * T1 * T1 - 252 * s.ep2 - 3 * C1 * C1) * D2 * D2 *
                                       D2 / 720);
    *pLat = Lat * kRad2Deg;
    *pdLong = (D - (1 + 2 * T1 + C1) * D2 * D / 6 +
               (5 - 2 * C1 + 28 * T1 - 3 * C1 * C1 + 8 * s.ep2 + 24 * T1 * T1) * D2 * D2 * D / 120) /
              c1 * kRad2Deg;
}

} // namespace

void LLtoUTM(int ReferenceEllipsoid, double Lat, double Long, double* pUTMNorthing, double* pUTMEasting,
             int ZoneNumber, char* cUTMZoneActual, int NorthernHemisphere)
{
    const double LongTemp = NormalLongitude(Long);
    if (cUTMZoneActual != nullptr)
        snprintf(cUTMZoneActual, 4, "%d%c", NaturalZone(Lat, LongTemp), UTMLetterDesignator(Lat));
    const Shape s = ShapeOf(ReferenceEllipsoid);
    Project(s, LatitudeTerms(s, Lat), LongTemp, ZoneNumber, NorthernHemisphere, pUTMNorthing, pUTMEasting);
}

void UTMtoLLSeries(int ReferenceEllipsoid, double UTMNorthing, double UTMEasting, int iUTMZone,
                   int NorthernHemisphere, double* pLat, double* pLong)
{
    // Returns the series answer alone, without the Newton refinement of UTMtoLL.
    double dLong;
    SeriesInverse(ShapeOf(ReferenceEllipsoid), UTMNorthing, UTMEasting, NorthernHemisphere, pLat, &dLong);
    *pLong = LongOrigin(iUTMZone) + dLong;
}

void UTMtoLL(int ReferenceEllipsoid, double UTMNorthing, double UTMEasting, int iUTMZone, int NorthernHemisphere,
             double* pLat, double* pLong)
{
    const Shape s = ShapeOf(ReferenceEllipsoid);
    const double origin = LongOrigin(iUTMZone);
    double Lat, dLong;
    SeriesInverse(s, UTMNorthing, UTMEasting, NorthernHemisphere, &Lat, &dLong);
    // The series result is written first, so each early return below leaves it as the answer.
    double Long = origin + dLong;
    *pLat = Lat;
    *pLong = Long;

    if (dLong > 70 || dLong < -70) {
        // The series is useless this far out: start from the central meridian.
        Lat = NorthernHemisphere != 0 ? 60 : -60;
        Long = origin;
    } else {
        // A series latitude deep in the other hemisphere, or past the pole, is returned unrefined.
        if (NorthernHemisphere == 0 && Lat > 45)
            return;
        if (NorthernHemisphere != 0 && Lat < -45)
            return;
        if (Lat > 90)
            return;
    }
    // Starting points off the globe are not refined.
    if (Lat < -90 || Long < -180 || Long > 180)
        return;

    // Newton steps against the forward series; the step east shares the
    // latitude terms of the point itself.
    for (int iter = 0; iter < 8; iter++) {
        // Runs at most eight steps. Each step projects the guess and stops once within 0.05 m
        // (squared distance under 0.0025); otherwise it moves latitude and longitude by 0.001
        // degree to form the Jacobian by forward differences.
        double N0, E0, N1x, E1x, N2, E2;
        const LatTerms here = LatitudeTerms(s, Lat);
        Project(s, here, NormalLongitude(Long), iUTMZone, NorthernHemisphere, &N0, &E0);
        const double dE = E0 - UTMEasting, dN = N0 - UTMNorthing;
        if (dE * dE + dN * dN < 0.05 * 0.05)
            break;
        Project(s, LatitudeTerms(s, Lat + 0.001), NormalLongitude(Long), iUTMZone, NorthernHemisphere, &N1x,
                &E1x);
        Project(s, here, NormalLongitude(Long + 0.001), iUTMZone, NorthernHemisphere, &N2, &E2);
        const double a11 = E1x - E0, a12 = E2 - E0, a21 = N1x - N0, a22 = N2 - N0;
        // Solves the 2x2 system by Cramer's rule. A zero or non-finite determinant stops with the
        // last guess.
        const double det = a11 * a22 - a12 * a21;
        if (det == 0 || !isfinite(det))
            break;
        const double bE = UTMEasting - E0, bN = UTMNorthing - N0;
        // p and q are the solution in units of the 0.001-degree step, hence the scaling below.
        const double p = (bE * a22 - a12 * bN) / det;
        const double q = (a11 * bN - a21 * bE) / det;
        Lat += 0.001 * p;
        Long += 0.001 * q;
        // Clamping keeps the latitude within the poles and the longitude within 90 degrees of the
        // central meridian. Without convergence, the last clamped guess is returned.
        Lat = fmin(90.0, fmax(-90.0, Lat));
        Long = fmin(origin + 90, fmax(origin - 90, Long));
    }
    *pLat = Lat;
    *pLong = Long;
}

// Takes x as longitude and y as latitude on WGS-84 and overwrites them with easting and northing.
void ConvertLatLontoUTM(DPOINT* point, int ZoneNumber, char* cUTMZoneActual, int NorthernHemisphere)
{
    double northing, easting;
    LLtoUTM(CL_WGS84, point->y, point->x, &northing, &easting, ZoneNumber, cUTMZoneActual, NorthernHemisphere);
    point->x = easting;
    point->y = northing;
}

// Takes x as easting and y as northing, and writes longitude into x and latitude into y.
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
    // The zone reported is the position's natural zone, read back from the leading digits of the
    // zone text ("32V" gives 32, a NaN latitude's "0Z" gives 0), not the ZoneNumber used to
    // project. The result is always 0.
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
    // Rounds half away from zero: 2.5 gives 3 and -2.5 gives -3.
    return (int32_t)(value >= 0 ? value + 0.5 : value - 0.5);
}

double distpd(const DPOINT* a, const DPOINT* b)
{
    return sqrt((b->x - a->x) * (b->x - a->x) + (b->y - a->y) * (b->y - a->y));
}

double getazmd(const DPOINT* from, const DPOINT* to)
{
    // atan2 measures counterclockwise from +x in (-pi, pi], and negatives are lifted into [0, 2
    // pi): a point straight below gives 3 pi / 2.
    double az = atan2(to->y - from->y, to->x - from->x);
    if (az < 0)
        az = fmod(az, 2 * kPi) + 2 * kPi;
    else if (az > 0)
        az = fmod(az, 2 * kPi);
    return az;
}

int GetAZMInDegrees(const DPOINT* from, const DPOINT* to)
{
    // Rounds to whole degrees, so an azimuth just under 2 pi gives 360 rather than 0.
    return (int)floor(getazmd(from, to) * kRad2Deg + 0.5);
}

double DeltaAZ(const double* first, const double* second)
{
    // Gives the signed turn from first to second, wrapped into [-pi, pi]: 6.0 to 0.2 gives -5.8 +
    // 2 pi, about 0.483.
    double d = *second - *first;
    if (d < -kPi)
        d += 2 * kPi;
    else if (d > kPi)
        d -= 2 * kPi;
    return d;
}

DPOINT* dnewpt(DPOINT* out, const DPOINT* from, double azimuth, double distance)
{
    // Copying from first lets out and from be the same point.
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
    // Converts to angle * 256 / 804 table steps: 402 gives index 128, and -402 gives -128, masked
    // to 384. 1608 units make one turn of 512 entries.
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
    // Reads a quarter turn, 128 entries, ahead of the sine.
    return m_sinTable[(SinIndex(angle) + 128) & 511];
}

uint32_t FxSqrt(uint32_t value)
{
    // Computes a bit-by-bit integer square root: each step brings in the next two bits of value
    // and decides one bit of the 16-bit root. The result is scaled by 16, so 100 gives 160 and
    // 65536 gives 4096.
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
    // Converts degrees to the units of FxSin and FxCos: 90 gives 402 and 180 gives 804. The
    // division by 180 truncates first, so 1 degree gives 3, which SinIndex maps to index 0.
    return (int32_t)((((int64_t)degrees * 256) / 180 * 804) >> 8);
}
