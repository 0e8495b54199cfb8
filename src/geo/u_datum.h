// Datum shift between WGS 84 and the local map datums offered for display and
// entry (standard Molodensky transformation).
#pragma once
#include "core/u_language.h"
#include "kernel/l_types.h"

// Values 0 to 29 have rows in GeodeticDatum and names in DatumName at the same positions, so the
// values below 30 must not be renumbered.
typedef enum tag_DATUM_PLANE : U32 {
    DATUM_WGS_84 = 0,
    DATUM_Chatham_1971 = 1,
    DATUM_European_1950_mean = 2,
    DATUM_European_1979_mean = 3,
    DATUM_Ireland_1965 = 4,
    DATUM_Ordnance_Survey_of_Great_Britain_36 = 5,
    DATUM_Rome_1940 = 6,
    DATUM_Australian_Geodetic_1966 = 7,
    DATUM_Australian_Geodetic_1984 = 8,
    DATUM_Swiss_CH_1903 = 9,
    DATUM_Bermuda_1957 = 10,
    DATUM_Cape_Canaveral_Mean = 11,
    DATUM_Geodetic_Datum_1949 = 12,
    DATUM_LC_5_Astro = 13,
    DATUM_North_American_1927_Alaska = 14,
    DATUM_North_American_1927_Bahamas = 15,
    DATUM_North_American_1927_Canada_Mean = 16,
    DATUM_North_American_1927_Canal_Zone = 17,
    DATUM_North_American_1927_Carribean = 18,
    DATUM_North_American_1927_Central_America = 19,
    DATUM_North_American_1927_Cuba = 20,
    DATUM_North_American_1927_Greenland = 21,
    DATUM_North_American_1927_Mean = 22,
    DATUM_North_American_1927_Mexico = 23,
    DATUM_North_American_1927_San_Salvador = 24,
    DATUM_North_American_1983 = 25,
    DATUM_Old_Hawaiian_Mean = 26,
    DATUM_Puerto_Rico = 27,
    DATUM_South_American_1969_Mean = 28,
    DATUM_Tokyo_Mean = 29,
    // From here to DATUM_Zanderij no value has a GeodeticDatum row, so both degree conversions
    // return the position unshifted apart from wrapping the longitude into (-180, 180].
    DATUM_Custom_Datum = 30,
    DATUM_AFG = 31,
    DATUM_ARC_1950_mean = 32,
    DATUM_ARC_1960_mean = 33,
    DATUM_Adindan = 34,
    DATUM_Ain_El_Abd_1970 = 35,
    DATUM_Alaska_Canada_NAD27 = 36,
    DATUM_Anna_1_Astro_1965 = 37,
    DATUM_Ascension_Island_58 = 38,
    DATUM_Astro_B4_Sor_Atoll = 39,
    DATUM_Astro_Beacon_E = 40,
    DATUM_Astro_Pos_71_4 = 41,
    DATUM_Astronomic_Stn_52 = 42,
    DATUM_Bellevue_IGN = 43,
    DATUM_Bogota_Observatory = 44,
    DATUM_Bukit_Rimpah = 45,
    DATUM_Camp_Area_Astro = 46,
    DATUM_Campo_Inchauspe = 47,
    DATUM_Canton_Island_1966 = 48,
    DATUM_Cape = 49,
    DATUM_Carthage = 50,
    DATUM_Chua_Astro = 51,
    DATUM_Corrego_Alegre = 52,
    DATUM_Corrego_Alegre_Provisional = 53,
    DATUM_Cyprus = 54,
    DATUM_DOS_1968 = 55,
    DATUM_Djakarta_Batavia = 56,
    DATUM_Easter_lsland_1967 = 57,
    DATUM_Egypt = 58,
    DATUM_European_1950 = 59,
    DATUM_Finnish_Nautical_Chart = 60,
    DATUM_GUX_1_Astro = 61,
    DATUM_Gandajika_Base = 62,
    DATUM_Ghana = 63,
    DATUM_Guam_1963 = 64,
    DATUM_Gunung_Segara = 65,
    DATUM_Gunung_Serindung_1962 = 66,
    DATUM_Herat_North = 67,
    DATUM_Hjorsey_1955 = 68,
    DATUM_Hong_Kong_1963 = 69,
    DATUM_Hu_Tzu_Shan = 70,
    DATUM_ISTS_073_Astro_69 = 71,
    DATUM_Indian = 72,
    DATUM_Iran = 73,
    DATUM_Johnston_Island_61 = 74,
    DATUM_Kandawala = 75,
    DATUM_Kerguelen_Island = 76,
    DATUM_Kertau_48 = 77,
    DATUM_La_Reunion = 78,
    DATUM_Liberia_1964 = 79,
    DATUM_Luzon = 80,
    DATUM_Mahe_1971 = 81,
    DATUM_Marco_Astro = 82,
    DATUM_Masirah_Is_Nahrwan = 83,
    DATUM_Massawa = 84,
    DATUM_Merchich = 85,
    DATUM_Midway_Astro_61 = 86,
    DATUM_Mindanao = 87,
    DATUM_Minna = 88,
    DATUM_Montjong_Lowe = 89,
    DATUM_Nahrwan = 90,
    DATUM_Naparima_BWI = 91,
    DATUM_Observatorio_1966 = 92,
    DATUM_Old_Egyptian = 93,
    DATUM_Old_Hawaiian_Kauai = 94,
    DATUM_Old_Hawaiian_Maui = 95,
    DATUM_Old_Hawaiian_Oahu = 96,
    DATUM_Oman = 97,
    DATUM_Pico_De_Las_Nieves = 98,
    DATUM_Pitcairn_Astro_67 = 99,
    DATUM_Provisional_South_American_1956_mean = 100,
    DATUM_Provisional_South_Chilean_1963 = 101,
    DATUM_Qornoq = 102,
    DATUM_Quatar_National = 103,
    DATUM_SE_Asia_Indian = 104,
    DATUM_SAD69_Brazil = 105,
    DATUM_Santa_Braz = 106,
    DATUM_Santo_DOS = 107,
    DATUM_Sapper_Hill_43 = 108,
    DATUM_Schwarzeck = 109,
    DATUM_Sicily = 110,
    DATUM_Sierra_Leone_1960 = 111,
    DATUM_South_Asia = 112,
    DATUM_Southwest_Base = 113,
    DATUM_Tananarive_Observatory_25 = 114,
    DATUM_Thai_Viet_Indian = 115,
    DATUM_Timbalai_1948 = 116,
    DATUM_Tristan_Astro_1968 = 117,
    DATUM_Unites_Arab_Emirates_Nahrwan = 118,
    DATUM_Viti_Levu_1916 = 119,
    DATUM_WGS_72 = 120,
    DATUM_Wake_Eniwetok_60 = 121,
    DATUM_Yacare = 122,
    DATUM_Zanderij = 123,
    // Sentinel in the last GeodeticDatum row; FindRow stops at the first value above
    // DATUM_Zanderij.
    NO_MORE_DATUMS = 124,
} DATUM_PLANE;

// Values index ellipsoid[] directly and must keep its row order.
typedef enum tag_ELLIPSOID : U32 {
    _AIRY = 0,
    _MODIFIED_AIRY = 1,
    _AUSTRALIAN_NATIONAL = 2,
    _BESSEL_1841 = 3,
    _BESSEL_1841_NAMBIA = 4,
    _CLARKE_1866 = 5,
    _CLARKE_1880 = 6,
    _EVEREST_INDIA_1830 = 7,
    _EVEREST_INDIA_1956 = 8,
    _EVEREST_MALAYSIA_1948 = 9,
    _EVEREST_MALAYSIA_1969 = 10,
    _EVEREST_BRUNEI = 11,
    _EVEREST_PAKISTAN = 12,
    _FISCHER_1960 = 13,
    _MODIFIED_FISCHER_1960 = 14,
    _FISCHER_1968 = 15,
    _GRS_1967 = 16,
    _GRS_1980 = 17,
    _HELMERT_1906 = 18,
    _HOUGH = 19,
    _INTERNATIONAL = 20,
    _KRASSOVSKY = 21,
    _SOUTH_AMERICAN_1969 = 22,
    _WGS_60 = 23,
    _WGS_66 = 24,
    _WGS_72 = 25,
    _WGS_84 = 26,
    // Selects the all-zero row; datum_GetEllipsoidSpec clamps larger values to it.
    _NO_MORE_ELLIPSOIDS = 27,
} ELLIPSOID;

// da = a(WGS 84) - a(local) in metres, df = (f(WGS 84) - f(local)) x 10,000,
// dx, dy, dz the local datum's centre relative to WGS 84 in metres.
typedef struct tag_ELLIPSOID_DELTAS {
    // Example: the _CLARKE_1866 rows carry -69.4, which is 6378137 - 6378206.4.
    double da;
    // Stored scaled by 10,000; datum_Molodensky multiplies it by 0.0001 before use.
    double df;
    // The table holds a single sign; the direction of conversion is applied later, when Shift
    // multiplies the resulting angles by -1 to go from WGS 84 to the datum.
    double dx;
    double dy;
    double dz;
} ELLIPSOID_DELTAS;

typedef struct tag_GEODETIC_DATUM {
    // Key searched linearly by FindRow.
    DATUM_PLANE datum;
    // Read only by datum_GetMapDatumInfo to fill DATUM_INFO::spec.
    ELLIPSOID ellipsoid;
    ELLIPSOID_DELTAS deltas;
} GEODETIC_DATUM;

typedef struct tag_ELLIPSOID_SPEC {
    // Metres.
    double EquatorialRadius;
    // For WGS 84, (2 - 0.00335281) x 0.00335281 ≈ 0.0066944.
    double eccentricitySquared;
    double flattening;
} ELLIPSOID_SPEC;

typedef struct tag_ELLIPSOID_PARAM {
    // Kept for reading the table; lookups go by row position, not by this field.
    ELLIPSOID Id;
    ELLIPSOID_SPEC spec;
} ELLIPSOID_PARAM;

typedef struct tag_DATUM_INFO {
    // Filled by datum_GetMapDatumInfo; only this member is read by datum_Molodensky.
    ELLIPSOID_DELTAS deltas;
    ELLIPSOID_SPEC spec;
} DATUM_INFO;

// Radians and metres.
typedef struct tag_GEODETIC_POSITION {
    double lat;
    double lon;
    // Height above the ellipsoid; the degree conversions pass 0.
    double alt;
} GEODETIC_POSITION;

typedef struct tag_POSITION_DELTAS {
    // Radians added to the latitude going from datum to WGS 84 and subtracted going the other way.
    double d_phi;
    // Radians, applied like d_phi; very large near a pole.
    double d_lambda;
    // Metres; not used by the degree conversions.
    double dh;
} POSITION_DELTAS;

// 31 rows: 30 datums followed by the end row.
extern const GEODETIC_DATUM GeodeticDatum[31];

// The datums a user may choose for display, DATUM_WGS_84 up to
// DATUM_Tokyo_Mean, and their names in the same order.
constexpr U32 MAP_DATUM_CHOICES = 30;
// Only values below MAP_DATUM_CHOICES may be used as an index.
extern const ARRAY_OF_STRING_PTRS* const DatumName[MAP_DATUM_CHOICES];
// 28 rows, one for each ELLIPSOID value, including the zero row.
extern const ELLIPSOID_PARAM ellipsoid[28];

// Takes WGS 84 degrees and writes the position in datum dp; dp is the last argument here but the
// first in Datum_2_WGS84.
void WGS84_2_Datum(double WLatDeg, double WLonDeg, double* pLatDeg, double* pLonDeg, DATUM_PLANE dp);
void Datum_2_WGS84(DATUM_PLANE dp, double WLatDeg, double WLonDeg, double* pLatDeg, double* pLonDeg);
// Computes offsets only and leaves adding them to the caller; pInput must be in radians and
// metres.
void datum_Molodensky(const DATUM_INFO* pDatum, const GEODETIC_POSITION* pInput, POSITION_DELTAS* pOutput);
// The datum's deltas (all 0 for a datum without parameters) and its ellipsoid.
void datum_GetMapDatumInfo(DATUM_PLANE dp, DATUM_INFO* pInfo);
// The ellipsoid's parameters; all 0 for an unknown ellipsoid.
void datum_GetEllipsoidSpec(ELLIPSOID eEllipsoid, ELLIPSOID_SPEC* pSpec);
