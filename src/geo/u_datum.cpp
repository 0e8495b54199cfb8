// Molodensky datum shift with the datum table of the display datums.
#include "geo/u_datum.h"

#include <cmath>

#include "core/u_lang_texts.h"

namespace {
// WGS 84 semi-major axis in metres and its flattening; datum_Molodensky rebuilds each local
// ellipsoid from these two values and the row's da and df.
constexpr double A0 = 6378137.0;
constexpr double F0 = 0.00335281066474748;
constexpr double DEG2RAD = 0.017453292519943295;
constexpr double RAD2DEG = 57.29577951308232;

// Only the table's first row precedes the search; the end row has no shift.
const GEODETIC_DATUM* FindRow(DATUM_PLANE dp)
{
    // Index 30 holds NO_MORE_DATUMS, the only value above DATUM_Zanderij, so the break always
    // stops there; a datum with no row (DATUM_Custom_Datum and 30 to 123) ends on that zero-delta
    // row and is not shifted.
    for (int i = 1; i < 31; i++) {
        if (GeodeticDatum[i].datum > DATUM_Zanderij)
            break;
        if (GeodeticDatum[i].datum == dp)
            return &GeodeticDatum[i];
    }
    // Reached through the break as well as through the loop end; both give the end row with zero
    // deltas and the WGS 84 ellipsoid.
    return &GeodeticDatum[30];
}

// These four datums skip the Molodensky step and are returned unchanged.
bool IsIdentity(DATUM_PLANE dp)
{
    return dp == DATUM_WGS_84 || dp == DATUM_Ghana || dp == DATUM_Montjong_Lowe || dp == DATUM_Sierra_Leone_1960;
}

// sign is -1 to go from WGS 84 to dp and +1 to go from dp to WGS 84; the position is taken at
// height 0, and the height change dh is discarded.
void Shift(DATUM_PLANE dp, double latDeg, double lonDeg, double sign, double* pLatDeg, double* pLonDeg)
{
    if (IsIdentity(dp)) {
        *pLatDeg = latDeg;
        *pLonDeg = lonDeg;
        return;
    }
    DATUM_INFO info;
    datum_GetMapDatumInfo(dp, &info);
    GEODETIC_POSITION in = {latDeg * DEG2RAD, lonDeg * DEG2RAD, 0.0};
    POSITION_DELTAS d;
    datum_Molodensky(&info, &in, &d);
    // d_phi and d_lambda are in radians, so they are added before the conversion back to degrees.
    double lat = (in.lat + sign * d.d_phi) * RAD2DEG;
    double lon = (in.lon + sign * d.d_lambda) * RAD2DEG;
    // One step of 360 is enough for an ordinary shift of a few arc seconds, e.g. 179.9999 plus
    // 0.0002 becomes -179.9999.
    if (lon > 180.0)
        lon -= 360.0;
    if (lon <= -180.0)
        lon += 360.0;
    // Next to a pole the longitude shift grows without bound.
    if (!(lon > -180.0 && lon <= 180.0) && std::isfinite(lon)) {
        // std::fmod keeps the sign of its argument, so the result lies in (-360, 360) and one more
        // step of 360 brings it into (-180, 180]; NaN and infinity fail isfinite and pass through
        // unchanged.
        lon = std::fmod(lon, 360.0);
        if (lon > 180.0)
            lon -= 360.0;
        else if (lon <= -180.0)
            lon += 360.0;
    }
    *pLatDeg = lat;
    *pLonDeg = lon;
}
} // namespace

// Rows 0 to 29 follow DATUM_PLANE order 0 to 29, and the NO_MORE_DATUMS row ends the table for
// FindRow. da and df depend only on the ellipsoid, so every row on one ellipsoid repeats them; for
// _INTERNATIONAL, 6378137 - 6378388 = -251.
const GEODETIC_DATUM GeodeticDatum[31] = {
    {DATUM_WGS_84, _WGS_84, {0, 0, 0, 0, 0}},
    {DATUM_Chatham_1971, _INTERNATIONAL, {-251, -0.14192702, 175, -38, 113}},
    {DATUM_European_1950_mean, _INTERNATIONAL, {-251, -0.14192702, -87, -98, -121}},
    {DATUM_European_1979_mean, _INTERNATIONAL, {-251, -0.14192702, -86, -98, -119}},
    {DATUM_Ireland_1965, _MODIFIED_AIRY, {796.811, 0.11960023, 506, -122, 611}},
    {DATUM_Ordnance_Survey_of_Great_Britain_36, _AIRY, {573.604, 0.11960023, 375, -111, 431}},
    {DATUM_Rome_1940, _INTERNATIONAL, {-251, -0.14192702, -225, -65, 9}},
    {DATUM_Australian_Geodetic_1966, _AUSTRALIAN_NATIONAL, {-23, -0.00081204, -133, -48, 148}},
    {DATUM_Australian_Geodetic_1984, _AUSTRALIAN_NATIONAL, {-23, -0.00081204, -134, -48, 149}},
    {DATUM_Swiss_CH_1903, _BESSEL_1841, {739.845, 0.10037483, 674, 15, 405}},
    {DATUM_Bermuda_1957, _CLARKE_1866, {-69.4, -0.37264639, -73, 213, 296}},
    {DATUM_Cape_Canaveral_Mean, _CLARKE_1866, {-69.4, -0.37264639, -2, 151, 181}},
    {DATUM_Geodetic_Datum_1949, _INTERNATIONAL, {-251, -0.14192702, 84, -22, 209}},
    {DATUM_LC_5_Astro, _CLARKE_1866, {-69.4, -0.37264639, 42, 124, 147}},
    {DATUM_North_American_1927_Alaska, _CLARKE_1866, {-69.4, -0.37264639, -5, 135, 172}},
    {DATUM_North_American_1927_Bahamas, _CLARKE_1866, {-69.4, -0.37264639, -4, 154, 178}},
    {DATUM_North_American_1927_Canada_Mean, _CLARKE_1866, {-69.4, -0.37264639, -10, 158, 187}},
    {DATUM_North_American_1927_Canal_Zone, _CLARKE_1866, {-69.4, -0.37264639, 0, 125, 201}},
    {DATUM_North_American_1927_Carribean, _CLARKE_1866, {-69.4, -0.37264639, -3, 142, 183}},
    {DATUM_North_American_1927_Central_America, _CLARKE_1866, {-69.4, -0.37264639, 0, 125, 194}},
    {DATUM_North_American_1927_Cuba, _CLARKE_1866, {-69.4, -0.37264639, -9, 152, 178}},
    {DATUM_North_American_1927_Greenland, _CLARKE_1866, {-69.4, -0.37264639, 11, 114, 195}},
    {DATUM_North_American_1927_Mean, _CLARKE_1866, {-69.4, -0.37264639, -8, 160, 176}},
    {DATUM_North_American_1927_Mexico, _CLARKE_1866, {-69.4, -0.37264639, -12, 130, 190}},
    {DATUM_North_American_1927_San_Salvador, _CLARKE_1866, {-69.4, -0.37264639, 1, 140, 165}},
    {DATUM_North_American_1983, _GRS_1980, {0, -1.6e-07, 0, 0, 0}},
    {DATUM_Old_Hawaiian_Mean, _CLARKE_1866, {-69.4, -0.37264639, 61, -285, -181}},
    {DATUM_Puerto_Rico, _CLARKE_1866, {-69.4, -0.37264639, 11, 72, -101}},
    {DATUM_South_American_1969_Mean, _SOUTH_AMERICAN_1969, {-23, -0.00081204, -57, 1, -41}},
    {DATUM_Tokyo_Mean, _BESSEL_1841, {739.845, 0.10037483, -148, 507, 685}},
    {NO_MORE_DATUMS, _WGS_84, {0, 0, 0, 0, 0}},
};

// Indexed directly by ELLIPSOID value, so rows must stay in enum order; Id is not consulted. The
// second value is e² = (2 - f) f, e.g. for WGS 84 (2 - 0.0033528) x 0.0033528 ≈ 0.0066944.
const ELLIPSOID_PARAM ellipsoid[28] = {
    {_AIRY, {6377563.396, 0.006670539999985363, 0.0033408506414970775}},
    {_MODIFIED_AIRY, {6377340.189, 0.006670539999985363, 0.0033408506414970775}},
    {_AUSTRALIAN_NATIONAL, {6378160.0, 0.006694541854587638, 0.003352891869237217}},
    {_BESSEL_1841, {6377397.155, 0.006674372231802145, 0.003342773182174806}},
    {_BESSEL_1841_NAMBIA, {6377483.865, 0.006674372231802145, 0.003342773182174806}},
    {_CLARKE_1866, {6378206.4, 0.006768657997609644, 0.0033900753040885176}},
    {_CLARKE_1880, {6378249.145, 0.006803511282849065, 0.003407561378699334}},
    {_EVEREST_INDIA_1830, {6377276.345, 0.006637846630199688, 0.003324449296662885}},
    {_EVEREST_INDIA_1956, {6377301.243, 0.006637846630199688, 0.003324449296662885}},
    {_EVEREST_MALAYSIA_1948, {6377304.063, 0.006637846630199688, 0.003324449296662885}},
    {_EVEREST_MALAYSIA_1969, {6377295.664, 0.006637846630199688, 0.003324449296662885}},
    {_EVEREST_BRUNEI, {6377298.556, 0.006637846630199688, 0.003324449296662885}},
    {_EVEREST_PAKISTAN, {6377309.613, 0.006637846630199688, 0.003324449296662885}},
    {_FISCHER_1960, {6378166.0, 0.006693421622965943, 0.003352329869259135}},
    {_MODIFIED_FISCHER_1960, {6378155.0, 0.006693421622965943, 0.003352329869259135}},
    {_FISCHER_1968, {6378150.0, 0.006693421622965943, 0.003352329869259135}},
    {_GRS_1967, {6378160.0, 0.006694605328567654, 0.003352923712996414}},
    {_GRS_1980, {6378137.0, 0.006694380022900787, 0.003352810681182319}},
    {_HELMERT_1906, {6378200.0, 0.006693421622965943, 0.003352329869259135}},
    {_HOUGH, {6378270.0, 0.006722670022333321, 0.003367003367003367}},
    {_INTERNATIONAL, {6378388.0, 0.006722670022333321, 0.003367003367003367}},
    {_KRASSOVSKY, {6378245.0, 0.006693421622965943, 0.003352329869259135}},
    {_SOUTH_AMERICAN_1969, {6378160.0, 0.006694541854587638, 0.003352891869237217}},
    {_WGS_60, {6378165.0, 0.006693421622965943, 0.003352329869259135}},
    {_WGS_66, {6378145.0, 0.006694541854587638, 0.003352891869237217}},
    {_WGS_72, {6378135.0, 0.006694317778266723, 0.003352779454167505}},
    {_WGS_84, {6378137.0, 0.00669437999013, 0.0033528106647474805}},
    {_NO_MORE_ELLIPSOIDS, {0.0, 0.0, 0.0}},
};

// Any value above 27 reads row 27 instead of indexing past the 28-row table.
void datum_GetEllipsoidSpec(ELLIPSOID eEllipsoid, ELLIPSOID_SPEC* pSpec)
{
    *pSpec = ellipsoid[eEllipsoid < _NO_MORE_ELLIPSOIDS ? eEllipsoid : _NO_MORE_ELLIPSOIDS].spec;
}

// Fills both parts of pInfo, although datum_Molodensky reads only the deltas.
void datum_GetMapDatumInfo(DATUM_PLANE dp, DATUM_INFO* pInfo)
{
    const GEODETIC_DATUM* row = FindRow(dp);
    pInfo->deltas = row->deltas;
    datum_GetEllipsoidSpec(row->ellipsoid, &pInfo->spec);
}

void datum_Molodensky(const DATUM_INFO* pDatum, const GEODETIC_POSITION* pInput, POSITION_DELTAS* pOutput)
{
    const ELLIPSOID_DELTAS& dl = pDatum->deltas;
    // df is stored scaled by 10,000, so dfs is the true flattening difference and f the local
    // flattening; for _INTERNATIONAL, dfs = -0.0000141927 and f = 0.0033528107 + 0.0000141927 =
    // 0.0033670034.
    double dfs = dl.df * 0.0001;
    double f = F0 - dfs;
    double e2 = (2.0 - f) * f;
    // The local semi-major axis is recovered as A0 - da (6378137 + 251 = 6378388 for
    // _INTERNATIONAL); pDatum->spec is not read.
    double a = A0 - dl.da;
    double b = (1.0 - f) * a;
    double h = pInput->alt;

    double sphi = std::sin(pInput->lat), cphi = std::cos(pInput->lat);
    double slam = std::sin(pInput->lon), clam = std::cos(pInput->lon);
    // rn is the prime-vertical radius of curvature and rm the meridian radius, both in metres at
    // the input latitude.
    double w2 = 1.0 - e2 * sphi * sphi;
    double rn = a / std::sqrt(w2);
    double rm = a * (1.0 - e2) / (w2 * std::sqrt(w2));

    // Dividing the metre offsets by a radius in metres turns them into angles, so d_phi and
    // d_lambda come out in radians while dh stays in metres.
    pOutput->d_phi = (-dl.dx * sphi * clam - dl.dy * sphi * slam + dl.da * e2 * sphi * cphi * rn / a +
                      (dl.dz + sphi * dfs * (rn * b / a + rm * a / b)) * cphi) /
                     (rm + h);
    // cos(lat) is 0 at a pole, where d_lambda becomes infinite or very large; Shift deals with the
    // resulting longitude.
    pOutput->d_lambda = (dl.dy * clam - dl.dx * slam) / ((rn + h) * cphi);
    pOutput->dh = (dl.dx * clam + dl.dy * slam) * cphi - dl.da * a / rn + (dl.dz + (b / a) * dfs * sphi * rn) * sphi;
}

void WGS84_2_Datum(double WLatDeg, double WLonDeg, double* pLatDeg, double* pLonDeg, DATUM_PLANE dp)
{
    Shift(dp, WLatDeg, WLonDeg, -1.0, pLatDeg, pLonDeg);
}

// Despite the W prefix, WLatDeg and WLonDeg are here the position in datum dp, and the outputs are
// WGS 84 degrees. The inverse only flips the sign of the same deltas, which are evaluated at the
// datum position rather than at the WGS 84 one, so a round trip need not return exactly to the
// start.
void Datum_2_WGS84(DATUM_PLANE dp, double WLatDeg, double WLonDeg, double* pLatDeg, double* pLonDeg)
{
    Shift(dp, WLatDeg, WLonDeg, 1.0, pLatDeg, pLonDeg);
}

// Indexed by DATUM_PLANE 0 to 29; the order must match the enum, because the static_assert below
// checks only the count.
const ARRAY_OF_STRING_PTRS* const DatumName[MAP_DATUM_CHOICES] = {
    &Datum_WGS_84,
    &Datum_Chatham_1971,
    &Datum_European_1950_mean,
    &Datum_European_1979_mean,
    &Datum_Ireland_1965,
    &Datum_Ordnance_Survey_GB_36,
    &Datum_Rome_1940,
    &Datum_Australian_Geodetic_1966,
    &Datum_Australian_Geodetic_1984,
    &Datum_Swiss_CH_1903,
    &Datum_Bermuda_1957,
    &Datum_Cape_Canaveral_Mean,
    &Datum_Geodetic_Datum_1949,
    &Datum_LC_5_Astro,
    &Datum_NA_1927_Alaska,
    &Datum_NA_1927_Bahamas,
    &Datum_NA_1927_Canada_Mean,
    &Datum_NA_1927_Canal_Zone,
    &Datum_NA_1927_Caribbean,
    &Datum_NA_1927_Central_America,
    &Datum_NA_1927_Cuba,
    &Datum_NA_1927_Greenland,
    &Datum_NA_1927_Mean,
    &Datum_NA_1927_Mexico,
    &Datum_NA_1927_San_Salvador,
    &Datum_NA_1983,
    &Datum_Old_Hawaiian_Mean,
    &Datum_Puerto_Rico,
    &Datum_South_American_1969_Mean,
    &Datum_Tokyo_Mean,
};
// Breaks the build when a value is added before DATUM_Tokyo_Mean or MAP_DATUM_CHOICES changes
// without the other.
static_assert(DATUM_Tokyo_Mean + 1 == MAP_DATUM_CHOICES, "one name per offered datum");
