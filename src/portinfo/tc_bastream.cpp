/*
 * Computes tidal stream rate and direction from a table of 13 hourly rows, one for each hour from
 * -6 to +6 around the reference port's high water. Each rate blends two table columns by a ratio
 * taken from the moon-phase interval, and each day also gets its slack and maximum hours from
 * tc_FindBACurrentOffsets. LoadAround gathers the reference high waters of four days around the
 * date, and Reference picks the high water an instant is counted from. tc_BACurrent interpolates
 * one instant; HourlyRecords builds whole-hour records, which tc_BADailyCurrents filters into
 * events and tc_BACurrents interpolates into a series.
 */
#include "portinfo/tc_bastream.h"

#include <cmath>

#include "portinfo/tc_batide.h"
#include "portinfo/tc_moon.h"
#include "portinfo/tc_rotary.h"

using namespace tce;

namespace {

constexpr S64 HOUR = 3600;
constexpr S64 DAY = 86400;
constexpr S32 UNDIRECT_CURRENT = 6;
constexpr int MAX_RECORDS = 27;

S32 Clamp(S64 h) { return h < -6 ? -6 : h > 6 ? 6 : (S32)h; }
// Hours outside -6 to 6 are clamped, so they reuse the end rows 0 and 12.
const DOUBLE* Entry(const BA_CURRENT_STATION* bc, S32 h) { return bc->Entries[Clamp(h) + 6]; }

bool EqualSprings(const BA_CURRENT_STATION* bc)
{
    // True when column 2 of every row equals that of row 0.
    for (int i = 1; i < 13; ++i)
        if (bc->Entries[i][2] != bc->Entries[0][2])
            return false;
    return true;
}

UT_TIME_T Clock(UT_DATE date, UT_TIME time, bool* ok)
{
    UT_TIME_T t = 0;
    *ok = ut_date2time(UT_SECSOFS{0}, date, time, &t) == UT_OK;
    return t;
}

// What one local day contributes: the blend, the event hours and the
// reference port's high waters.
struct Day {
    UT_DATE date;
    S64 midnight;
    int phase;
    DOUBLE ratio;
    // Event hours from tc_FindBACurrentOffsets, which tc_BACurrentType maps to slack before flood,
    // max flood, slack before ebb and max ebb.
    S32 s1, m1, s2, m2;
    // Set when tc_FindBACurrentOffsets reports an error; the day is still loaded.
    bool degenerate;
    U32 count;
    UT_TIME_T hw[3];
};

U32 LoadDay(BA_TIDE_STATION* ba, const BA_CURRENT_STATION* bc, UT_DATE date, Day* d)
{
    bool ok;
    d->date = date;
    d->midnight = Clock(date, 0, &ok);
    if (!ok)
        return TC_STATUS_BAD_DATE;
    // Each day's blend is taken at its midnight, time 0.
    U32 s = tc_DaySpringNeapRatio(bc, date, 0, &d->phase, &d->ratio);
    if (s != TC_STATUS_OK)
        return s;
    d->degenerate = tc_FindBACurrentOffsets(bc, d->phase, d->ratio, &d->s1, &d->m1, &d->s2, &d->m2) != TC_STATUS_OK;
    BA_TIDE_PARAMS params;
    if ((s = tc_GetTideParamByDate(ba, date, 0, &params)) != TC_STATUS_OK)
        return s;
    s = tc_GetHWTides(ba, date, &d->count, d->hw);
    ba->pParams = nullptr; // the params lived on this frame
    return s;
}

U32 Shift(UT_DATE date, S32 days, UT_DATE* out)
{
    UT_TIME t = 0;
    *out = date;
    // Passing -days moves the date forward by days.
    return subtract_days(0, out, &t, -days);
}

// High waters of the days around a date, in order, repeats (within an hour)
// dropped.
struct Around {
    Day day[4]; // the day before, the date, the two after
    // Room for up to three high waters on each of the four days.
    S64 hw[12];
    int n;
};

U32 LoadAround(BA_TIDE_STATION* ba, const BA_CURRENT_STATION* bc, UT_DATE date, Around* a)
{
    a->n = 0;
    for (int k = 0; k < 4; ++k) {
        UT_DATE d;
        U32 s = Shift(date, k - 1, &d);
        if (s != TC_STATUS_OK)
            return s;
        if ((s = LoadDay(ba, bc, d, &a->day[k])) != TC_STATUS_OK)
            return s;
        for (U32 i = 0; i < a->day[k].count; ++i) {
            const S64 h = a->day[k].hw[i];
            // Days load in date order, so a high water within 3599 s of the last one kept is
            // treated as a repeat and dropped.
            if (a->n == 0 || h - a->hw[a->n - 1] > 3599)
                a->hw[a->n++] = h;
        }
    }
    return a->n ? TC_STATUS_OK : TC_STATUS_NO_DATA;
}

// The reference high water of an instant: the first not more than six hours
// past, or the one before it when the instant is more than six hours ahead.
int Reference(const Around& a, S64 t)
{
    int i = 0;
    // Example: high waters at 0 and 45000. t = 30000 advances to i = 1 and stays there, at -4.2 h.
    // t = 22000 also advances, then steps back because 22000 < 45000 - 21599, ending at +6.1 h
    // from hw[0].
    while (i + 1 < a.n && t > a.hw[i] + 21600)
        ++i;
    if (i > 0 && t < a.hw[i] - 21599)
        --i;
    return i;
}

const Day& DayOf(const Around& a, S64 t)
{
    // Returns the latest day whose midnight is not after t; earlier instants fall to day 0.
    for (int k = 3; k > 0; --k)
        if (t >= a.day[k].midnight)
            return a.day[k];
    return a.day[0];
}

// Hourly records from t0 (rounded down to a whole hour from its reference)
// until t1, at most max of them.
int HourlyRecords(const BA_CURRENT_STATION* bc, const Around& a, S64 t0, S64 t1, BA_HOUR_RECORD* out, int max)
{
    int n = 0;
    S64 t = t0;
    for (int guard = 0; n < max && t < t1 && guard < 4 * max; ++guard) {
        const S64 ref = a.hw[Reference(a, t)];
        // Floor of the hours from ref. Example: t - ref = -1800 gives -(5399 / 3600) = -1.
        S64 h = (t - ref) >= 0 ? (t - ref) / HOUR : -((ref - t + HOUR - 1) / HOUR);
        if (h > 6)
            break; // no high water ahead
        if (h < -6) {
            // More than six hours before the high water, the walk jumps to its -6 hour and tries
            // again.
            t = ref - 6 * HOUR;
            continue;
        }
        // Walks whole hours from the rounded start up to +6. The outer loop then picks the next
        // high water for the time that follows. guard caps the outer passes at 4 * max.
        for (t = ref + h * HOUR; h <= 6 && t < t1 && n < max; ++h, t += HOUR) {
            const Day& d = DayOf(a, t);
            BA_HOUR_RECORD& r = out[n];
            tc_BADayCurrent(bc, (S32)h, d.phase, d.ratio, &r);
            r.time = t;
            // Each record uses the blend and event hours of its own day. The previous record is
            // passed so a repeated event is kept on only one of them.
            tc_BACurrentType(&r, n ? &out[n - 1] : nullptr, d.s1, d.m1, d.s2, d.m2);
            ++n;
        }
    }
    return n;
}

} // namespace

U32 tc_CheckBACurrent(const BA_CURRENT_STATION* bc)
{
    // A negative value in column 1, the direction column, rejects the table. Equal column 2 values
    // return only a status that callers pass back after computing.
    for (const auto& e : bc->Entries)
        if (e[1] < 0)
            return TC_STATUS_NO_DATA;
    return EqualSprings(bc) ? TC_STATUS_EQUAL_SPRING_RATES : TC_STATUS_OK;
}

U32 tc_DaySpringNeapRatio(const BA_CURRENT_STATION* bc, UT_DATE date, UT_TIME time, int* phase, DOUBLE* ratio)
{
    const UT_SECSOFS ofs{bc->Meridian};
    UT_DATETIME prev{date, time}, next{date, time};
    int pk;
    U32 s = tc_GetPrevMoonPhase(ofs, &prev, &pk);
    if (s != TC_STATUS_OK || (s = tc_GetNextMoonPhase(ofs, &next, phase)) != TC_STATUS_OK)
        return s;
    S32 dp, dn;
    if ((s = ddays(ofs, date, time, prev.Date, prev.Time, &dp)) != TC_STATUS_OK ||
        (s = ddays(ofs, next.Date, next.Time, date, time, &dn)) != TC_STATUS_OK)
        return s;
    *ratio = dp + dn > 0 ? (DOUBLE)dn / (dp + dn) : 0.5;
    return TC_STATUS_OK;
}

DOUBLE tc_BABlendedRate(const BA_CURRENT_STATION* bc, S32 h, int phase, DOUBLE r)
{
    const DOUBLE* e = Entry(bc, h);
    // Phases 1 and 3 weight column 2 by r; other phases swap the columns. Example: r = 0.7, column
    // 2 = 2.0 and column 4 = 1.0 give 1.7 for phase 1 and 1.3 for phase 2.
    return phase == 1 || phase == 3 ? r * e[2] + (1 - r) * e[4] : r * e[4] + (1 - r) * e[2];
}

U32 tc_FindBACurrentOffsets(const BA_CURRENT_STATION* bc, int phase, DOUBLE r, S32* s1, S32* m1, S32* s2, S32* m2)
{
    auto R = [&](S32 h) { return tc_BABlendedRate(bc, Clamp(h), phase, r); };
    // s starts at the lowest of hours 4, 5 and 6. Any hour from -6 to -2 at least as low then
    // replaces it, with later hours winning ties, and -1 takes over if it is at least as low.
    S32 s = R(4) <= R(5) ? 4 : R(5) <= R(6) ? 5 : 6;
    for (S32 h = -6; h <= -2; ++h)
        if (R(h) <= R(s))
            s = h;
    if (s >= -5 && s <= -2 && R(-1) <= R(s))
        s = -1;
    // The highest (lowest) rate of a window of hours; a maximum at the
    // window's end climbs on while the rate does not fall.
    auto highest = [&](S32 from, S32 to, bool climb) {
        from = Clamp(from);
        to = Clamp(to);
        S32 best = from;
        for (S32 h = from + 1; h <= to; ++h)
            if (R(h) > R(best))
                best = h;
        while (climb && best == to && best < 6 && R(best + 1) >= R(best))
            to = ++best;
        return best;
    };
    auto lowest = [&](S32 from, S32 to) {
        from = Clamp(from);
        to = Clamp(to);
        S32 best = from;
        for (S32 h = from + 1; h <= to; ++h)
            if (R(h) < R(best))
                best = h;
        return best;
    };
    // When s is after high water, the later windows are shortened by 6 - s hours.
    const S32 cut = s > 0 ? 6 - s : 0;
    // mf is the highest rate in a window after s; when s is not negative the window sits six or
    // more hours before it.
    const S32 mf = s < 0 ? highest(s + 1, (s < -3 ? s : -3) + 6, true) : highest(-5, s - 7, true);
    // The second slack is the lowest hour within six hours after mf. The maximum after that is
    // then found the same way, without climbing.
    const S32 sb = lowest(mf + 1, (mf + 6 < 6 ? mf + 6 : 6) - cut);
    S32 me = highest(sb + 1, (sb + 6 < 6 ? sb + 6 : 6) - cut, false);
    S32 sb2 = sb;
    // For a slack from -5 to -1, hours before s may take the maximum. If that maximum lands before
    // high water, earlier hours may take the second slack too.
    if (s >= -5 && s <= -1) {
        for (S32 h = -6; h <= s - 1; ++h)
            if (R(h) > R(me))
                me = h;
        if (me < 0)
            for (S32 h = -6; h <= me - 1; ++h)
                if (R(h) < R(sb2))
                    sb2 = h;
    }
    *s1 = s, *m1 = mf, *s2 = sb2, *m2 = me;
    // The status is an error when two neighbouring events share an hour; the hours are still
    // written.
    return mf == s || mf == sb2 || sb2 == me || me == s ? TC_STATUS_BAD_EVENT_HOURS : TC_STATUS_OK;
}

void tc_BADayCurrent(const BA_CURRENT_STATION* bc, S32 h, int phase, DOUBLE r, BA_HOUR_RECORD* out)
{
    out->hour = Clamp(h);
    out->direction = Entry(bc, h)[1];
    out->rate = tc_BABlendedRate(bc, h, phase, r);
    // The kind is a placeholder until tc_BACurrentType sets it.
    out->kind = UNDIRECT_CURRENT;
}

void tc_BACurrentType(BA_HOUR_RECORD* cur, BA_HOUR_RECORD* prev, S32 s1, S32 m1, S32 s2, S32 m2)
{
    const S32 events[4] = {s1, m1, s2, m2};
    const U32 kinds[4] = {SLACK_BEFORE_FLOOD, MAX_FLOOD, SLACK_BEFORE_EBB, MAX_EBB};
    cur->kind = UNDIRECT_CURRENT;
    for (int i = 0; i < 4; ++i) {
        const bool end = cur->hour == -6 || cur->hour == 6;
        // At hour -6 or 6, an event at either end of the table matches.
        if (events[i] == cur->hour || (end && (events[i] == -6 || events[i] == 6))) {
            cur->kind = kinds[i];
            break;
        }
    }
    if (!prev || cur->kind == (U32)UNDIRECT_CURRENT || prev->kind != cur->kind)
        return;
    // The same moment of two cycles: one record keeps the event.
    const bool slack = cur->kind == SLACK_BEFORE_FLOOD || cur->kind == SLACK_BEFORE_EBB;
    // When two consecutive records share an event, the slack with the lower rate keeps it, or the
    // maximum with the higher rate. On equal rates the earlier record keeps it.
    const bool curWins = slack ? cur->rate < prev->rate : cur->rate > prev->rate;
    (curWins ? prev : cur)->kind = UNDIRECT_CURRENT;
}

U32 subtract_days(S32, UT_DATE* date, UT_TIME* time, S32 n)
{
    UT_TIME_T t;
    if (ut_date2time(UT_SECSOFS{0}, *date, *time, &t) != UT_OK)
        return TC_STATUS_BAD_DATE;
    // The moved instant must stay within 0 to 0x7FFFFFFF seconds before it is turned back into a
    // date.
    const S64 moved = (S64)t - (S64)n * DAY;
    if (moved < 0 || moved > 0x7FFFFFFF ||
        ut_time2date((UT_TIME_T)moved, date, time, UT_SECSOFS{0}) != UT_OK)
        return TC_STATUS_BAD_DATE;
    return TC_STATUS_OK;
}

U32 tc_BACurrent(BA_TIDE_STATION* ba, const BA_CURRENT_STATION* bc, UT_DATE date, UT_TIME time, CURRENT* out)
{
    // Only NO_DATA stops here; TC_STATUS_EQUAL_SPRING_RATES is returned after the result is
    // computed.
    U32 check = tc_CheckBACurrent(bc);
    if (check == TC_STATUS_NO_DATA)
        return check;
    bool ok;
    const S64 t = Clock(date, time, &ok);
    if (!ok)
        return TC_STATUS_BAD_DATE;
    int phase;
    DOUBLE r;
    U32 s = tc_DaySpringNeapRatio(bc, date, time, &phase, &r);
    if (s != TC_STATUS_OK)
        return s;
    Around a;
    if ((s = LoadAround(ba, bc, date, &a)) != TC_STATUS_OK)
        return s;
    const int i = Reference(a, t);
    const S64 A = a.hw[i];
    // two holds when t is past A and within 21599 s of the next high water, so either one could
    // serve as the reference.
    const bool two = t > A && i + 1 < a.n && t >= a.hw[i + 1] - 21599;
    const S64 B = two ? a.hw[i + 1] : A;
    const DOUBLE xa = (DOUBLE)(t - A) / HOUR, xb = (DOUBLE)(t - B) / HOUR;
    const bool fromA = !two || floor(xa) <= 6;
    const DOUBLE x = fromA ? xa : xb;
    const S64 h1 = (S64)floor(x);
    // Example: A = 0, next high water at 30000 and t = 10000 give xa ≈ 2.78. Hours 2 and 3 are
    // then blended with f ≈ 0.78. Only when A's next hour would pass 6 does h2 come from B's side.
    const S64 h2 = two && floor(xa + 1) > 6 ? (S64)floor(xb + 1) : (S64)floor(x + 1);
    const DOUBLE f = x - floor(x);
    out->Type = UNDIRECT_CURRENT;
    out->Time = (UT_TIMEOFS)time;
    out->Direction = (1 - f) * Entry(bc, h1)[1] + f * Entry(bc, h2)[1];
    out->Intensity = (1 - f) * tc_BABlendedRate(bc, (S32)h1, phase, r) + f * tc_BABlendedRate(bc, (S32)h2, phase, r);
    return check;
}

U32 tc_BADailyCurrents(BA_TIDE_STATION* ba, const BA_CURRENT_STATION* bc, UT_DATE date, DAILY_CURRENTS* out)
{
    // Every slot is cleared first, so unused and error cases leave NOCURR entries.
    for (CURRENT& c : out->Curr)
        c = {(UCHAR)NOCURR, 0, 0.0, 0.0};
    const U32 check = tc_CheckBACurrent(bc);
    if (check == TC_STATUS_NO_DATA)
        return check;
    Around a;
    U32 s = LoadAround(ba, bc, date, &a);
    if (s != TC_STATUS_OK)
        return s;
    const Day& d = a.day[1];
    BA_HOUR_RECORD rec[MAX_RECORDS];
    // The first record is rounded down to an hour and can fall before midnight; such records are
    // skipped below.
    const int n = HourlyRecords(bc, a, d.midnight, d.midnight + DAY, rec, MAX_RECORDS);
    int k = 0;
    U32 last = NOCURR;
    for (int i = 0; i < n && k < 11; ++i) {
        const U32 kind = rec[i].kind;
        if (kind == (U32)UNDIRECT_CURRENT || kind == last || rec[i].time < d.midnight)
            continue;
        // On a degenerate day only the flood events are kept.
        if (d.degenerate && kind != MAX_FLOOD && kind != SLACK_BEFORE_FLOOD)
            continue;
        out->Curr[k++] = {(UCHAR)kind, ut_secstotimeofs((S32)(rec[i].time - d.midnight)), rec[i].direction,
                          rec[i].rate};
        last = kind;
    }
    return check;
}

U32 tc_BACurrents(BA_TIDE_STATION* ba, const BA_CURRENT_STATION* bc, UT_DATE date, UT_TIME time, U32 span, U16 step,
                  CURRENT* out)
{
    if (step == 0)
        return TC_STATUS_ZERO_STEP;
    const U32 count = tc_SeriesCount(span, step);
    // Slots are cleared before the checks, so failures after this point leave NOCURR records.
    for (U32 i = 0; i < count; ++i)
        out[i] = {(UCHAR)NOCURR, 0, 0.0, 0.0};
    const U32 check = tc_CheckBACurrent(bc);
    if (check == TC_STATUS_NO_DATA)
        return check;
    bool ok;
    const S64 M0 = Clock(date, 0, &ok);
    if (!ok || ut_timeisvalid(time) != UT_OK)
        return TC_STATUS_BAD_DATE;
    const S64 start = Clock(date, time, &ok), dt = (S64)step * 180;
    if (count == 0)
        return check;
    const S64 end = start + (S64)(count - 1) * dt;
    Around a;
    U32 s = LoadAround(ba, bc, date, &a);
    if (s != TC_STATUS_OK)
        return s;
    // Hourly records from the hour before the first sample to the one after
    // the last; samples between them interpolate, placed by time.
    constexpr int MAX = 4 * MAX_RECORDS;
    BA_HOUR_RECORD rec[MAX];
    // One extra hour on each side gives every sample a record around it. The added 1 keeps a
    // record that lands exactly at end + HOUR.
    const int n = HourlyRecords(bc, a, start - HOUR, end + HOUR + 1, rec, MAX);
    if (n == 0)
        return TC_STATUS_NO_DATA;
    const bool degenerate = a.day[1].degenerate;
    // Stream kinds: a slack turns into the stream after it, every other record
    // takes the kind of the last slack before it.
    U32 stream = NOCURR;
    // The stream before the first event follows from that event: flood before slack before ebb or
    // max flood, ebb before the others.
    for (int i = 0; i < n && stream == NOCURR; ++i)
        if (rec[i].kind == SLACK_BEFORE_FLOOD)
            stream = EBB_CURRENT;
        else if (rec[i].kind == SLACK_BEFORE_EBB)
            stream = FLOOD_CURRENT;
        else if (rec[i].kind == MAX_FLOOD)
            stream = FLOOD_CURRENT;
        else if (rec[i].kind == MAX_EBB)
            stream = EBB_CURRENT;
    if (stream == NOCURR)
        stream = FLOOD_CURRENT;
    for (int i = 0; i < n; ++i) {
        // The whole series uses the degenerate flag of the requested date.
        if (degenerate) {
            rec[i].kind = UNDIRECT_CURRENT;
            continue;
        }
        if (rec[i].kind == SLACK_BEFORE_FLOOD)
            stream = FLOOD_CURRENT;
        else if (rec[i].kind == SLACK_BEFORE_EBB)
            stream = EBB_CURRENT;
        rec[i].kind = stream;
    }
    int j = 0;
    for (U32 i = 0; i < count; ++i) {
        const S64 t = start + (S64)i * dt;
        while (j + 1 < n && rec[j + 1].time <= t)
            ++j;
        const BA_HOUR_RECORD& p = rec[j];
        const BA_HOUR_RECORD& q = j + 1 < n ? rec[j + 1] : rec[j];
        // Example: records at 3600 and 7200 and a sample at 4500 give f = 0.25. The last record,
        // or a sample at or before p, gives f = 0.
        const DOUBLE f = q.time > p.time && t > p.time ? (DOUBLE)(t - p.time) / (DOUBLE)(q.time - p.time) : 0;
        out[i] = {(UCHAR)p.kind, ut_secstotimeofs((S32)(t - M0)), (1 - f) * p.direction + f * q.direction,
                  (1 - f) * p.rate + f * q.rate};
    }
    return check;
}
