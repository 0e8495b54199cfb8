/*
 * Computes sun and moon rise and set times in double precision, and quarter moon phases in fixed
 * point. tc_body_altitude combines local sidereal time from tc_lst with a low-precision sun or
 * moon position. Secant solves for the instant a body reaches a target altitude near a guess.
 * tc_find_next_body_event tries guesses RETRY_STEP apart, up to SEARCH_LIMIT days away, until a
 * crossing of the wanted kind turns up. In namespace tce, quarter phase k sits at a
 * linear-plus-sine approximation, corrected by moon_phase_correction while k lies inside the
 * table. tc_GetNextPrevMoonPhase converts calendar dates to and from the engine's count from
 * TC_EPOCH_2000 around those searches.
 */
#include "portinfo/tc_moon.h"

#include <cmath>

namespace {

constexpr DOUBLE DEG_TO_RAD = 0.01745329251994;
constexpr DOUBLE RAD_TO_DEG = 57.2957795130823;
constexpr DOUBLE RAD_TO_HOURS = 3.819718634;
constexpr DOUBLE HOURS_TO_RAD = 0.2617993878132;
constexpr DOUBLE PI = 3.141592653589;
constexpr DOUBLE TWO_PI = 6.283185307178;
constexpr DOUBLE HALF_PI = 1.5707963267945;
constexpr DOUBLE THREE_HALVES_PI = 4.7123889803834995;
constexpr DOUBLE J2000 = 2451545.0;
constexpr DOUBLE UNIX_EPOCH_JD = 2440587.5;
constexpr DOUBLE CONVERGED = 0.00017361111111111112; // 15 s in days
constexpr DOUBLE RETRY_STEP = 1.0 / 6;               // four hours
constexpr DOUBLE SEARCH_LIMIT = 2.0;                  // days either way
constexpr int SECANT_EVALUATIONS = 12;

DOUBLE Sind(DOUBLE deg) { return sin(deg * DEG_TO_RAD); }
DOUBLE Cosd(DOUBLE deg) { return cos(deg * DEG_TO_RAD); }

// Drops the status, which tc_body_altitude always returns as TC_STATUS_OK.
DOUBLE Altitude(DOUBLE jd, DOUBLE lat, DOUBLE lon, int body)
{
    DOUBLE alt;
    tc_body_altitude(jd, lat, lon, body, &alt);
    return alt;
}

// The instant near g when the body stands at altitude A.
bool Secant(DOUBLE A, DOUBLE g, DOUBLE lat, DOUBLE lon, int body, DOUBLE* out, int* rising)
{
    const DOUBLE a0 = Altitude(g, lat, lon, body);
    DOUBLE x = g + 0.002, a = Altitude(x, lat, lon, body);
    // Slope in degrees per day, from two altitudes 0.002 days apart.
    DOUBLE slope = (a - a0) * 500;
    // Secant steps toward A until a step is under CONVERGED. It fails on a flat slope, after
    // SECANT_EVALUATIONS steps, or when x moves more than half a day from g. On success, rising is
    // 1 when the altitude 5 s before x is lower.
    for (int n = 0;; ++n) {
        if (slope == 0)
            return false;
        const DOUBLE step = (A - a) / slope;
        if (fabs(step) < CONVERGED)
            break;
        if (n == SECANT_EVALUATIONS)
            return false;
        x += step;
        if (fabs(x - g) > 0.5)
            return false;
        const DOUBLE an = Altitude(x, lat, lon, body);
        slope = (an - a) / step;
        a = an;
    }
    *out = x;
    *rising = Altitude(x - 5.0 / 86400, lat, lon, body) < Altitude(x, lat, lon, body) ? 1 : 0;
    return true;
}

} // namespace

U32 tc_time_t2julian(UT_TIME_T t, DOUBLE* jd)
{
    *jd = UNIX_EPOCH_JD + t / 86400.0;
    return TC_STATUS_OK;
}

U32 tc_julian2time_t(DOUBLE jd, UT_TIME_T* t)
{
    *t = (UT_TIME_T)((jd - UNIX_EPOCH_JD) * 86400);
    return TC_STATUS_OK;
}

// Angle of (x, y) in [0, 2π) radians. atan covers only half the circle, so x < 0 adds π and
// negative angles wrap; (-1, -1) gives π/4 + π = 5π/4.
DOUBLE tc_atan_circ(DOUBLE x, DOUBLE y)
{
    if (x == 0)
        return y > 0 ? HALF_PI : y < 0 ? THREE_HALVES_PI : 0;
    DOUBLE a = atan(y / x);
    if (x < 0)
        a += PI;
    if (a < 0)
        a += TWO_PI;
    return a;
}

U32 tc_altit(DOUBLE dec, DOUBLE ha_hours, DOUBLE lat, DOUBLE* alt)
{
    *alt = asin(Sind(dec) * Sind(lat) + Cosd(dec) * cos(ha_hours * HOURS_TO_RAD) * Cosd(lat)) * RAD_TO_DEG;
    return TC_STATUS_OK;
}

// lon is in hours, positive west, since it is subtracted. jd is split at the previous 0h UT, where
// Julian dates end in .5: jd = 2451545.0 gives jd0 = 2451544.5 and ut = 0.5 day. Truncation can
// leave s negative, hence the added 24.
U32 tc_lst(DOUBLE jd, DOUBLE lon, DOUBLE* lst)
{
    const long j = (long)jd;
    const DOUBLE f = jd - j;
    DOUBLE jd0, ut;
    if (f < 0.5) {
        jd0 = j - 0.5;
        ut = f + 0.5;
    } else {
        jd0 = j + 0.5;
        ut = f - 0.5;
    }
    const DOUBLE T = (jd0 - J2000) / 36525;
    DOUBLE s = (24110.54841 + 8640184.812866 * T + 0.093104 * T * T - 0.0000062 * T * T * T) / 86400;
    s = ut * 1.0027379093 - lon / 24 + (s - (long)s);
    s = (s - (long)s) * 24;
    if (s < 0)
        s += 24;
    *lst = s;
    return TC_STATUS_OK;
}

// Uses days since J2000: angles g and L in degrees, and e in degrees from the same count. RA comes
// back in hours and declination in degrees.
U32 tc_lpsun(DOUBLE jd, DOUBLE* ra, DOUBLE* dec)
{
    const DOUBLE n = jd - J2000;
    const DOUBLE g = 357.528 + 0.9856003 * n;
    const DOUBLE L = 280.46 + 0.9856474 * n + 1.915 * Sind(g) + 0.02 * Sind(2 * g);
    const DOUBLE e = 23.439 - 0.0000004 * n;
    *ra = tc_atan_circ(Cosd(L), Cosd(e) * Sind(L)) * RAD_TO_HOURS;
    *dec = asin(Sind(e) * Sind(L)) * RAD_TO_DEG;
    return TC_STATUS_OK;
}

// Moon longitude l, latitude b and parallax p come from sine series in centuries T. 1/sin p scales
// the direction to distance d, and the observer vector from lat and lst is then subtracted before
// RA and declination are taken.
U32 tc_lpmoon(DOUBLE jd, DOUBLE lat, DOUBLE lst, DOUBLE* ra, DOUBLE* dec)
{
    const DOUBLE T = (jd - J2000) / 36525;
    const DOUBLE l = 218.32 + 481267.883 * T + 6.29 * Sind(134.9 + 477198.85 * T) +
                     1.27 * Sind(413335.38 * T - 259.2) + 0.66 * Sind(235.7 + 890534.23 * T) +
                     0.21 * Sind(269.9 + 954397.7 * T) - 0.19 * Sind(357.5 + 35999.05 * T) -
                     0.11 * Sind(186.6 + 966404.05 * T);
    const DOUBLE b = 5.13 * Sind(93.3 + 483202.03 * T) + 0.28 * Sind(228.2 + 960400.87 * T) -
                     0.28 * Sind(318.3 + 6003.18 * T) + 0.17 * Sind(407332.2 * T - 217.6);
    const DOUBLE p = 0.9508 + 0.0518 * Cosd(134.9 + 477198.85 * T) + 0.0095 * Cosd(259.2 - 413335.38 * T) +
                     0.0078 * Cosd(235.7 + 890534.23 * T) + 0.0028 * Cosd(269.9 + 954397.7 * T);
    const DOUBLE d = 1 / Sind(p);
    const DOUBLE x = Cosd(b) * Cosd(l);
    const DOUBLE y = 0.9175 * Cosd(b) * Sind(l) - 0.3978 * Sind(b);
    const DOUBLE z = 0.3978 * Cosd(b) * Sind(l) + 0.9175 * Sind(b);
    const DOUBLE tx = x * d - Cosd(lat) * Cosd(lst * 15), ty = y * d - Cosd(lat) * Sind(lst * 15),
                 tz = z * d - Sind(lat);
    const DOUBLE r = sqrt(tx * tx + ty * ty + tz * tz);
    *ra = tc_atan_circ(tx / r, ty / r) * RAD_TO_HOURS;
    *dec = asin(tz / r) * RAD_TO_DEG;
    return TC_STATUS_OK;
}

U32 tc_body_altitude(DOUBLE jd, DOUBLE lat, DOUBLE lon, int body, DOUBLE* alt)
{
    DOUBLE lst, ra, dec;
    tc_lst(jd, lon, &lst);
    // Any body other than TC_SUN is treated as the moon; lst - ra is the hour angle, multiplied by
    // 15 to give degrees.
    if (body == TC_SUN)
        tc_lpsun(jd, &ra, &dec);
    else
        tc_lpmoon(jd, lat, lst, &ra, &dec);
    *alt = asin(Cosd(dec) * Cosd(lat) * Cosd((lst - ra) * 15) + Sind(dec) * Sind(lat)) * RAD_TO_DEG;
    return TC_STATUS_OK;
}

U32 tc_jd_sun_alt(DOUBLE target, DOUBLE guess, DOUBLE lat, DOUBLE lon, int* rising, int body, DOUBLE* jd)
{
    if (!Secant(target, guess, lat, lon, body, jd, rising)) {
        *jd = TC_NO_EVENT;
        return TC_STATUS_NO_CROSSING;
    }
    return TC_STATUS_OK;
}

U32 tc_find_next_body_event(DOUBLE* jd, DOUBLE lat, DOUBLE lon, int* rising, int direction, int body)
{
    if (direction != 1 && direction != -1)
        return TC_STATUS_BAD_DIRECTION;
    // Starting one minute past jd in the search direction skips an event at jd itself. Going
    // forward, a body below TC_RISE_ALTITUDE at start wants a rising (1); going backward, the
    // wanted kind flips. Roots on the wrong side of start, or of the wrong kind, are passed over.
    const DOUBLE start = *jd + direction / 1440.0;
    int want = Altitude(start, lat, lon, body) < TC_RISE_ALTITUDE ? 1 : 0;
    if (direction == -1)
        want = 1 - want;
    for (DOUBLE g = start; fabs(g - start) <= SEARCH_LIMIT; g += direction * RETRY_STEP) {
        DOUBLE x;
        int r;
        if (!Secant(TC_RISE_ALTITUDE, g, lat, lon, body, &x, &r))
            continue;
        if ((direction == 1 ? x > start : x < start) && r == want) {
            *jd = x;
            *rising = r;
            return TC_STATUS_OK;
        }
    }
    // Polar day or night: no crossing within two days.
    *jd = TC_NO_EVENT;
    return TC_STATUS_NO_CROSSING;
}

namespace {

U32 NextBodyEvent(UT_TIME_T* t, DOUBLE lat, DOUBLE lon_east, int direction, int* rising, int body)
{
    DOUBLE jd;
    tc_time_t2julian(*t, &jd);
    // East longitude in degrees becomes the hours west that tc_lst subtracts; t is left unchanged
    // on failure.
    const U32 s = tc_find_next_body_event(&jd, lat, -lon_east / 15, rising, direction, body);
    if (s != TC_STATUS_OK)
        return s;
    tc_julian2time_t(jd, t);
    return TC_STATUS_OK;
}

} // namespace

U32 tc_next_sun_event(UT_TIME_T* t, DOUBLE lat, DOUBLE lon_east, int direction, int* rising)
{
    return NextBodyEvent(t, lat, lon_east, direction, rising, TC_SUN);
}

U32 tc_next_moon_event(UT_TIME_T* t, DOUBLE lat, DOUBLE lon_east, int direction, int* rising)
{
    return NextBodyEvent(t, lat, lon_east, direction, rising, TC_MOON);
}

// Julian date of phase nph of lunation n, from the mean time at k = n + nph/4 plus periodic terms
// in M, Mp and F. nph 0 and 2 share one series; 1 and 3 use another, with w added for 1 and
// subtracted for 3.
U32 tc_flmoon(int n, int nph, DOUBLE* jd)
{
    const DOUBLE k = n + nph / 4.0, T = k / 1236.85, T2 = T * T, T3 = T2 * T;
    DOUBLE j = 2415020.75933 + 29.53058868 * k + 0.0001178 * T2 - 0.000000155 * T3 +
               0.00033 * Sind(166.56 + 132.87 * T - 0.009173 * T2);
    const DOUBLE M = 359.2242 + 29.10535608 * k - 0.0000333 * T2 - 0.00000347 * T3;
    const DOUBLE Mp = 306.0253 + 385.81691806 * k + 0.0107306 * T2 + 0.00001236 * T3;
    const DOUBLE F = 21.2964 + 390.67050646 * k - 0.0016528 * T2 - 0.00000239 * T3;
    if (nph == 0 || nph == 2) {
        j += (0.1734 - 0.000393 * T) * Sind(M) + 0.0021 * Sind(2 * M) - 0.4068 * Sind(Mp) + 0.0161 * Sind(2 * Mp) -
             0.0004 * Sind(3 * Mp) + 0.0104 * Sind(2 * F) - 0.0051 * Sind(M + Mp) - 0.0074 * Sind(M - Mp) +
             0.0004 * Sind(2 * F + M) - 0.0004 * Sind(2 * F - M) - 0.0006 * Sind(2 * F + Mp) +
             0.0010 * Sind(2 * F - Mp) + 0.0005 * Sind(M + 2 * Mp);
    } else {
        j += (0.1721 - 0.0004 * T) * Sind(M) + 0.0021 * Sind(2 * M) - 0.6280 * Sind(Mp) + 0.0089 * Sind(2 * Mp) -
             0.0004 * Sind(3 * Mp) + 0.0079 * Sind(2 * F) - 0.0119 * Sind(M + Mp) - 0.0047 * Sind(M - Mp) +
             0.0003 * Sind(2 * F + M) - 0.0004 * Sind(2 * F - M) - 0.0006 * Sind(2 * F + Mp) +
             0.0021 * Sind(2 * F - Mp) + 0.0003 * Sind(M + 2 * Mp) + 0.0004 * Sind(M - 2 * Mp) -
             0.0003 * Sind(2 * M + Mp);
        const DOUBLE w = 0.0028 - 0.0004 * Cosd(M) + 0.0003 * Cosd(Mp);
        j += nph == 1 ? w : -w;
    }
    *jd = j;
    return TC_STATUS_OK;
}

namespace tce {

namespace {

// Spacing of successive quarter phases and the time of phase 0, in the engine's count from
// TC_EPOCH_2000.
constexpr S64 QUARTER = 637861;
constexpr S64 FIRST = 483638;

// The corrected time of quarter phase k; beyond the table the bare
// approximation.
S64 PhaseTime(int k)
{
    return moon_approximated_phase(k) + (k >= 0 && k < MOON_PHASES ? moon_phase_correction[k] : 0);
}

} // namespace

// QUARTER × k + FIRST, minus 24 times a rounded sine term whose argument advances 17559/65536 turn
// per k, so this term moves times in steps of 24.
S64 moon_approximated_phase(int k)
{
    const fixed s = fixed_positive_sin(36694 + 17559 * k);
    return QUARTER * k + FIRST - 24 * (S64)round_fixed_to_int(fixed_multiply(122055819, s));
}

bool next_moon_phase(U32 t, U32* time, int* phase)
{
    int k = 0;
    // k starts one quarter below the linear estimate (0 before FIRST), and the scan moves to the
    // first phase strictly after t. Running off the table returns false.
    if (t > FIRST - 1) {
        const S64 q = (t - FIRST) / QUARTER;
        k = (int)(q != 0 ? q - 1 : 0);
    }
    while (k < MOON_PHASES && PhaseTime(k) <= (S64)t)
        ++k;
    if (k >= MOON_PHASES)
        return false;
    *time = (U32)PhaseTime(k);
    *phase = k % 4;
    return true;
}

bool previous_moon_phase(U32 t, U32* time, int* phase)
{
    // Past the last phase the table knows, the previous one is not certain.
    if ((S64)t > PhaseTime(MOON_PHASES - 1))
        return false;
    // Starts two quarters above the linear estimate, clamped to the last row, and walks down to
    // the last phase strictly before t; a t before phase 0 returns false.
    S64 k = t < FIRST ? 2 : (t - FIRST) / QUARTER + 2;
    if (k > MOON_PHASES - 1)
        k = MOON_PHASES - 1;
    while (k >= 0 && PhaseTime((int)k) >= (S64)t)
        --k;
    if (k < 0)
        return false;
    *time = (U32)PhaseTime((int)k);
    *phase = (int)(k % 4);
    return true;
}

fixed moon_phase_fraction(U32 t)
{
    int k = t < FIRST ? -2 : (int)((t - FIRST) / QUARTER) - 2;
    S64 P = 0, T = PhaseTime(k);
    while (T < (S64)t) {
        P = T;
        T = PhaseTime(++k);
    }
    // q counts quarters since phase 0 plus the fraction of the current one. A t midway between
    // phases 5 and 6 leaves k = 6 and q = 5.5, which fixed_scale then takes with n = 4.
    const fixed q = fixed_add(fixed_long_ratio((U32)((S64)t - P), (U32)(T - P)), int_to_fixed(k - 1));
    return fixed_scale(q, 4);
}

} // namespace tce

// Any direction other than 1 searches backward. Dates before TC_EPOCH_2000, a missing phase,
// results above 0x7FFFFFFF seconds and failed conversions all return TC_STATUS_BAD_DATE; a split
// failure returns its own status.
U32 tc_GetNextPrevMoonPhase(UT_SECSOFS offset, UT_DATETIME* io, int* phase, int direction)
{
    UT_DATE date = 0;
    UT_TIME time = 0;
    const U32 s = tc_SplitDateTime(io, &date, &time, nullptr, nullptr);
    if (s != TC_STATUS_OK)
        return s;
    UT_TIME_T t;
    if (ut_date2time(offset, date, time, &t) != UT_OK || t < TC_EPOCH_2000)
        return TC_STATUS_BAD_DATE;
    U32 when;
    const U32 e = (U32)(t - TC_EPOCH_2000);
    if (!(direction == 1 ? tce::next_moon_phase(e, &when, phase) : tce::previous_moon_phase(e, &when, phase)))
        return TC_STATUS_BAD_DATE;
    const S64 secs = (S64)when + TC_EPOCH_2000;
    if (secs > 0x7FFFFFFF || ut_time2date((UT_TIME_T)secs, &date, &time, offset) != UT_OK ||
        ut_mkdatetime(io, date, time) != UT_OK)
        return TC_STATUS_BAD_DATE;
    return TC_STATUS_OK;
}

U32 tc_GetNextMoonPhase(UT_SECSOFS offset, UT_DATETIME* io, int* phase)
{
    return tc_GetNextPrevMoonPhase(offset, io, phase, 1);
}

U32 tc_GetPrevMoonPhase(UT_SECSOFS offset, UT_DATETIME* io, int* phase)
{
    return tc_GetNextPrevMoonPhase(offset, io, phase, -1);
}
