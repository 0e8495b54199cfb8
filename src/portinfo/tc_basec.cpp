/*
 * Derives an Admiralty-style secondary port's tides from its standard port's BA engine. Standard
 * finds the next standard event after an instant, with its time counted from the requested date's
 * midnight. Convert then applies the station's time and height differences and seasonal
 * corrections through tc_SetBASecHeight and tc_GetBABigSec. Between maps a secondary instant back
 * to standard time and scales the standard height between the converted event heights.
 * tc_SetBASecHeight can write into the station's difference and level arrays, so conversions may
 * change ba.
 */
#include "portinfo/tc_basec.h"

#include <cmath>

#include "portinfo/tc_batide.h"

using namespace tce;

namespace {

constexpr S64 DAY = 86400;
constexpr S64 HALF_DAY = 43200;
constexpr int MAX_ADVANCES = 1000;

// A NaN-like value, as tested by IsNaF, marks a table entry as missing.
bool Missing(const DOUBLE& d) { return IsNaF(&d); }

UT_TIME_T Midnight(UT_DATE date, bool* ok)
{
    UT_TIME_T t = 0;
    *ok = ut_date2time(UT_SECSOFS{0}, date, 0, &t) == UT_OK;
    return t;
}

// UT_TIME is read as decimal HHMMSS. Example: 143005 gives 14*3600 + 30*60 + 5 = 52205.
S32 Seconds(UT_TIME time) { return (S32)(time / 10000 * 3600 + time / 100 % 100 * 60 + time % 100); }

// Month (1 to 12) of a clock instant.
U32 MonthOf(S64 clock)
{
    UT_DATE d;
    UT_TIME t;
    U32 m = 1;
    if (ut_time2date((UT_TIME_T)clock, &d, &t, UT_SECSOFS{0}) == UT_OK)
        ut_getmonth(d, &m);
    // Falls back to month 1 when the conversion fails or gives a month outside 1 to 12.
    return m < 1 || m > 12 ? 1 : m;
}

BA_EVENT Standard(const BA_TIDE_PARAMS* p, S64 midnight, S64 after)
{
    TIDE_EVENT e;
    ba_next_primary_tide(&e, p, TC_ba_engine_time(p, after));
    // A NOTIDE event keeps its time but gets height 0. All times are relative to midnight and can
    // be negative.
    if (e.kind == NOTIDE)
        return {NOTIDE, TC_ba_clock_time(p, e.time) - midnight, 0};
    return {e.kind, TC_ba_clock_time(p, e.time) - midnight, ba_compute_primary_tide(p, e.time) * 0.001};
}

U32 Convert(BA_TIDE_STATION* ba, UT_DATE date, BA_EVENT* ev)
{
    // The height check runs first because it may turn the event into NOTIDE, which tc_GetBABigSec
    // then reports as TC_STATUS_NO_DATA.
    tc_SetBASecHeight(ba, ev);
    return tc_GetBABigSec(ba, date, ev);
}

// Secondary height at s seconds from midnight between the standard events
// e1, e2 and their conversions s1, s2.
U32 Between(BA_TIDE_STATION* ba, S64 midnight, S64 t, const BA_EVENT& e1, const BA_EVENT& e2, const BA_EVENT& s1,
            const BA_EVENT& s2, DOUBLE* out)
{
    const bool high1 = e1.kind == HIGH_TIDE;
    const S64 Hs = high1 ? e1.time : e2.time, Hd = high1 ? s1.time : s2.time;
    const S64 Ls = high1 ? e2.time : e1.time, Ld = high1 ? s2.time : s1.time;
    // Equal secondary times or equal standard heights would divide by zero below.
    if (Hd == Ld || e2.height == e1.height)
        return TC_STATUS_NO_INTERPOLATION;
    // r scales secondary intervals into standard ones. Example: standard high 10800 and low 32400,
    // secondary high 12600 and low 36000 give r = 21600/23400. Then t = 24300 maps to 10800 +
    // 11700*r = 21600.
    const DOUBLE r = (DOUBLE)llabs(Hs - Ls) / (DOUBLE)llabs(Hd - Ld);
    const S64 ts = Hs + (S64)((DOUBLE)(t - Hd) * r);
    const BA_TIDE_PARAMS* p = ba->pParams;
    const DOUBLE h = ba_compute_primary_tide(p, TC_ba_engine_time(p, midnight + ts)) * 0.001;
    *out = s2.height + fabs((h - e2.height) / (e2.height - e1.height)) * (s1.height - s2.height);
    return TC_STATUS_OK;
}

} // namespace

// The search starts half a day before t. It then steps to each next event until one lies at or
// after t; that one becomes after, and the last event before t becomes before. before stays NOTIDE
// when the first event found is already at or after t.
U32 tc_GetBABigEvents(const BA_TIDE_PARAMS* p, S64 midnight, S64 t, BA_EVENT* before, BA_EVENT* after)
{
    BA_EVENT e = Standard(p, midnight, midnight + t - HALF_DAY);
    *before = {NOTIDE, 0, 0};
    for (int n = 0; e.kind != NOTIDE && e.time < t; ++n) {
        if (n == MAX_ADVANCES)
            return TC_STATUS_NO_DATA;
        *before = e;
        // Searching from an hour past the event keeps the same event from being found again.
        e = Standard(p, midnight, midnight + e.time + 3600);
    }
    *after = e;
    return TC_STATUS_OK;
}

void tc_SetBASecHeight(BA_TIDE_STATION* ba, BA_EVENT* ev)
{
    DOUBLE* L = ba->Levels;       // MHWS, MHWN, MLWN, MLWS
    DOUBLE* D = ba->HeightDiffs; // dMHWS, dMHWN, dMLWN, dMLWS
    // The copies are written into the station itself, so they stay in place for every later
    // conversion.
    if (!Missing(D[0]) && !Missing(D[3]) && Missing(D[1]) && Missing(D[2])) {
        // Spring differences only: they serve both kinds.
        D[1] = D[3];
        D[2] = D[0];
        L[1] = L[3];
        L[2] = L[0];
    }
    // Events that are neither high nor low pass this check unchanged.
    const bool ok = ev->kind == HIGH_TIDE ? !Missing(D[0]) && !Missing(D[1])
                    : ev->kind == LOW_TIDE ? !Missing(D[2]) && !Missing(D[3])
                                           : true;
    if (!ok)
        ev->kind = NOTIDE;
}

U32 tc_GetBASecWaterTime(const BA_TIDE_STATION* ba, BA_EVENT* ev, S64* time, bool high)
{
    const DOUBLE* T = high ? ba->HighTimes : ba->LowTimes;
    const DOUBLE* Dd = high ? ba->HighDiffs : ba->LowDiffs;
    for (int i = 0; i < 2; ++i)
        if (Missing(T[i]) || Missing(Dd[i])) {
            ev->kind = NOTIDE;
            return TC_STATUS_OK;
        }
    // These steps give floor division, so negative times fall on the previous day. Example: -3600
    // gives days = -1 and x = 82800.
    S64 days = *time / DAY;
    S64 x = *time - days * DAY;
    if (x < 0) {
        x += DAY;
        --days;
    }
    const DOUBLE T1 = T[0], T2 = T[1], D1 = Dd[0], D2 = Dd[1];
    // The two table times and their differences, repeated every half day, form a piecewise-linear
    // difference curve over the day.
    const DOUBLE pts[6][2] = {{T2 - HALF_DAY, D2}, {T1, D1}, {T2, D2}, {T1 + HALF_DAY, D1}, {T2 + HALF_DAY, D2},
                              {T1 + DAY, D1}};
    const DOUBLE xd = (DOUBLE)x;
    for (int i = 0; i < 5; ++i) {
        const DOUBLE lo = pts[i][0], hi = pts[i + 1][0];
        const bool first = i == 0 && xd < T1; // before T1, extrapolating before its start
        if (!(first || (xd >= lo && xd < hi)) || hi == lo)
            continue;
        const DOUBLE dlo = pts[i][1], dhi = pts[i + 1][1];
        *time = days * DAY + (S64)(xd + dlo + (xd - lo) * (dhi - dlo) / (hi - lo));
        return TC_STATUS_OK;
    }
    return TC_STATUS_OUTSIDE_TIME_TABLE;
}

U32 tc_GetBABigSec(BA_TIDE_STATION* ba, UT_DATE date, BA_EVENT* ev)
{
    if (ev->kind == NOTIDE)
        return TC_STATUS_NO_DATA;
    if (ev->kind != HIGH_TIDE && ev->kind != LOW_TIDE)
        return TC_STATUS_NO_INTERPOLATION;
    const bool high = ev->kind == HIGH_TIDE;
    // With bit value 8 of OwnMethod set, the time comes from the table curve; otherwise the first
    // difference is added as seconds.
    if (ba->OwnMethod & 8) {
        S64 t = ev->time;
        const U32 s = tc_GetBASecWaterTime(ba, ev, &t, high);
        if (s != TC_STATUS_OK)
            return s;
        ev->time = t;
    } else {
        const DOUBLE d = high ? ba->HighDiffs[0] : ba->LowDiffs[0];
        if (Missing(d))
            ev->kind = NOTIDE;
        else
            ev->time += (S64)d;
    }
    if (ev->kind == NOTIDE)
        return TC_STATUS_OK;
    const DOUBLE* L = ba->Levels;
    const DOUBLE* D = ba->HeightDiffs;
    const DOUBLE a = high ? L[0] : L[2], b = high ? L[1] : L[3]; // spring/neap pair
    const DOUBLE da = high ? D[0] : D[2], db = high ? D[1] : D[3];
    if (Missing(a) || Missing(b) || Missing(da) || Missing(db)) {
        ev->kind = NOTIDE;
        return TC_STATUS_OK;
    }
    if (a == b)
        return TC_STATUS_NO_INTERPOLATION;
    const DOUBLE h = ev->height;
    // The difference is linear in the standard height, from db at level b to da at level a.
    // Example: a = 5, b = 4, da = 0.3, db = 0.1 and h = 4.5 give 4.7.
    ev->height = db + h + (h - b) * (da - db) / (a - b);
    bool ok;
    const UT_TIME_T midnight = Midnight(date, &ok);
    if (!ok)
        return TC_STATUS_BAD_DATE;
    U32 month;
    ut_getmonth(date, &month);
    // The standard correction uses the date's month only under BA_FLAG_SEASONAL. The secondary's
    // correction uses the month of the converted event's instant, which can differ near a month's
    // end.
    const int row = (ba->Flags & BA_FLAG_SEASONAL) ? (int)month - 1 : 0;
    const DOUBLE std_season = Missing(ba->Seasonal[row]) ? 0 : ba->Seasonal[row];
    const DOUBLE sec = ba->SecSeasonal[MonthOf(midnight + ev->time) - 1];
    ev->height += -std_season + (Missing(sec) ? 0 : sec);
    return TC_STATUS_OK;
}

U32 tc_BASecondaryTide(BA_TIDE_STATION* ba, UT_DATE date, UT_TIME time, TIDE* out)
{
    bool ok;
    const S64 midnight = Midnight(date, &ok);
    if (!ok || ut_timeisvalid(time) != UT_OK || !ba->pParams)
        return TC_STATUS_BAD_DATE;
    const S64 t = Seconds(time);
    BA_EVENT e1, e2;
    // Finds the standard events around t, converts both, then interpolates between them.
    U32 s = tc_GetBABigEvents(ba->pParams, midnight, t, &e1, &e2);
    if (s != TC_STATUS_OK)
        return s;
    BA_EVENT s1 = e1, s2 = e2;
    if ((s = Convert(ba, date, &s1)) != TC_STATUS_OK || (s = Convert(ba, date, &s2)) != TC_STATUS_OK)
        return s;
    if (s1.kind == NOTIDE || s2.kind == NOTIDE)
        return TC_STATUS_NO_DATA;
    DOUBLE h;
    if ((s = Between(ba, midnight, t, e1, e2, s1, s2, &h)) != TC_STATUS_OK)
        return s;
    out->Type = (UCHAR)(h >= 0 ? UP_TIDE : DOWN_TIDE);
    out->Time = (UT_TIMEOFS)time;
    out->Intensity = h;
    return TC_STATUS_OK;
}

U32 tc_BASecondaryTides(BA_TIDE_STATION* ba, UT_DATE date, UT_TIME time, U32 span, U16 step, TIDE* out)
{
    if (step == 0)
        return TC_STATUS_ZERO_STEP;
    bool ok;
    const S64 midnight = Midnight(date, &ok);
    if (!ok || ut_timeisvalid(time) != UT_OK || !ba->pParams)
        return TC_STATUS_BAD_DATE;
    const BA_TIDE_PARAMS* p = ba->pParams;
    const U32 count = tc_SeriesCount(span, step); // never more samples than the caller's array holds
    // span is in hours and step in units of 180 seconds. Example: span 24 and step 5 give an end
    // 86400 s after start and dt = 900.
    const S64 start = Seconds(time), end = start + (S64)span * 3600, dt = (S64)step * 180;
    BA_EVENT e1, e2;
    U32 s = tc_GetBABigEvents(p, midnight, start, &e1, &e2);
    if (s != TC_STATUS_OK)
        return s;
    BA_EVENT s1 = e1, s2 = e2;
    if ((s = Convert(ba, date, &s1)) != TC_STATUS_OK || (s = Convert(ba, date, &s2)) != TC_STATUS_OK)
        return s;
    S64 t = start;
    U32 k = 0;
    for (int n = 0; t < end && k < count; ++n) {
        if (s1.kind == NOTIDE || s2.kind == NOTIDE || n == MAX_ADVANCES)
            return TC_STATUS_NO_DATA;
        const bool high1 = e1.kind == HIGH_TIDE;
        const S64 Hd = high1 ? s1.time : s2.time, Ld = high1 ? s2.time : s1.time;
        // When the converted high and low coincide, no samples are made for this pair and the pair
        // advances.
        if (Hd != Ld) {
            const S64 later = e1.time > e2.time ? e1.time : e2.time;
            for (; t < later && t < end && k < count; t += dt, ++k) {
                DOUBLE h;
                if ((s = Between(ba, midnight, t, e1, e2, s1, s2, &h)) != TC_STATUS_OK)
                    return s;
                out[k] = {(UCHAR)(h >= 0 ? UP_TIDE : DOWN_TIDE), ut_secstotimeofs((S32)t), h};
            }
        }
        e1 = e2;
        s1 = s2;
        // The new e2 is the first standard event more than 7199 s after the old e2, which is now
        // e1.
        e2 = Standard(p, midnight, midnight + t + 7200);
        for (int m = 0; e2.kind != NOTIDE && e2.time - e1.time <= 7199; ++m) {
            if (m == MAX_ADVANCES)
                return TC_STATUS_NO_DATA;
            e2 = Standard(p, midnight, midnight + e2.time + 7200);
        }
        s2 = e2;
        if ((s = Convert(ba, date, &s2)) != TC_STATUS_OK)
            return s;
    }
    return TC_STATUS_OK;
}

U32 tc_BASecondaryDailyTides(BA_TIDE_STATION* ba, UT_DATE date, DAILY_TIDES* out)
{
    for (TIDE& slot : out->Tide) {
        if (slot.Type == NOTIDE)
            continue;
        BA_EVENT ev{slot.Type, ut_timeofstosecs(slot.Time), slot.Intensity};
        const U32 s = Convert(ba, date, &ev);
        if (s != TC_STATUS_OK)
            return s;
        // Events that lose data or fall outside 0 to 86399 seconds become empty slots.
        if (ev.kind == NOTIDE || ev.time < 0 || ev.time > 86399) {
            slot = {(UCHAR)NOTIDE, 0, 0.0};
            continue;
        }
        slot = {(UCHAR)ev.kind, ut_secstotimeofs((S32)ev.time), ev.height};
    }
    return TC_STATUS_OK;
}
