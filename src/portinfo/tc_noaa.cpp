/*
 * Turns station dates and times into the clock seconds the prediction arrays take, and turns their
 * samples and events back into tide and current records. Single samples and stepped series call
 * the primary or secondary array routines directly, and series go through a fixed buffer of
 * TC_CHUNK samples. Daily routines search for events from shortly before midnight and mark any
 * event that rounds off the date as empty. A secondary station with incomplete correction data
 * gets its reference's events corrected here from the fields it has: tides in tc_NOAADailyTides,
 * currents in tc_NOAADailySecondaryCurrents after tc_NOAADailyCurrents.
 */
#include "portinfo/tc_noaa.h"

#include <cmath>
#include <initializer_list>

#include "portinfo/tc_arrays.h"

using namespace tce;

namespace {

// Fields absent from the station data hold a not-a-float value, and Or0 reads them as 0.
bool Has(const DOUBLE& d) { return !IsNaF(&d); }
DOUBLE Or0(const DOUBLE& d) { return Has(d) ? d : 0; }

// The clock time (local date and time read as UTC) of a date and time.
U32 Clock(const TC_GLOBALS* g, UT_DATE date, UT_TIME time, S64* out)
{
    UT_TIME_T t;
    // Negative times are refused. Adding OwnMeridian back turns the instant into the local clock
    // seconds that every array call here takes.
    if (ut_date2time(UT_SECSOFS{g->OwnMeridian}, date, time, &t) != UT_OK || t < 0)
        return TC_STATUS_BAD_CONVERSION;
    *out = (S64)t + g->OwnMeridian;
    return TC_STATUS_OK;
}

// Rounds to the minute (30 s down) and tells whether it is on the date.
bool OnDate(S64* clock, UT_DATE date, UT_TIME* time)
{
    *clock = round_to_minute(*clock);
    UT_DATE d;
    // Values outside 0..0x7FFFFFFF are refused before the cast. The conversion uses offset 0
    // because the clock already holds local time.
    if (*clock < 0 || *clock > 0x7FFFFFFF || ut_time2date((UT_TIME_T)*clock, &d, time, UT_SECSOFS{0}) != UT_OK)
        return false;
    return d == date;
}

void TideRecord(TIDE* out, DOUBLE h, UT_TIMEOFS time)
{
    // Zero and positive heights give UP_TIDE, negative ones DOWN_TIDE.
    out->Type = (UCHAR)(h >= 0 ? UP_TIDE : DOWN_TIDE);
    out->Time = time;
    out->Intensity = h;
}

} // namespace

bool tc_NOAACompleteTide(const TC_GLOBALS* g)
{
    return Has(g->HighTime) && Has(g->LowTime) && Has(g->HighRatio) && Has(g->LowRatio) && Has(g->HighAdd) &&
           Has(g->LowAdd);
}

bool tc_NOAACompleteCurrent(const TC_GLOBALS* g)
{
    return Has(g->SlackFloodTime) && Has(g->SlackEbbTime) && Has(g->MaxFloodTime) && Has(g->MaxEbbTime) &&
           Has(g->FloodRatio) && Has(g->EbbRatio);
}

U32 tc_NOAATide(TC_GLOBALS* g, BOOLEAN primary, UT_DATE date, UT_TIME time, TIDE* out)
{
    // A primary station always computes. A secondary station needs all six tide corrections, or
    // the call returns TC_STATUS_NO_DATA.
    if (!primary && !tc_NOAACompleteTide(g))
        return TC_STATUS_NO_DATA;
    S64 clock;
    U32 s = Clock(g, date, time, &clock);
    if (s != TC_STATUS_OK)
        return s;
    TC_SAMPLE r;
    s = primary ? TC_compute_primary_tide_array(&g->PrimaryTide, clock, 0, 1, &r)
                : TC_compute_secondary_tide_array(&g->SecondaryTide, clock, 0, 1, &r);
    if (s != TC_STATUS_OK)
        return s;
    TideRecord(out, r.intensity, (UT_TIMEOFS)time);
    return TC_STATUS_OK;
}

U32 tc_NOAATides(TC_GLOBALS* g, BOOLEAN primary, UT_DATE date, UT_TIME time, U32 span, U32 step, TIDE* out)
{
    if (!primary && !tc_NOAACompleteTide(g))
        return TC_STATUS_NO_DATA;
    // Only the low 16 bits of step count, in units of 180 s: step 5 gives samples 900 s apart, and
    // a zero step is refused.
    if ((step & 0xFFFF) == 0)
        return TC_STATUS_ZERO_STEP;
    S64 clock;
    U32 s = Clock(g, date, time, &clock);
    if (s != TC_STATUS_OK)
        return s;
    const U32 dt = (step & 0xFFFF) * 180, count = tc_SeriesCount(span, step);
    TC_SAMPLE buf[TC_CHUNK];
    for (U32 done = 0; done < count;) {
        const U32 n = count - done < TC_CHUNK ? count - done : TC_CHUNK;
        // Each pass fills at most TC_CHUNK samples and starts done steps after the first clock
        // time, so chunks join without gap or overlap.
        const S64 c = clock + (S64)done * dt;
        s = primary ? TC_compute_primary_tide_array(&g->PrimaryTide, c, dt, n, buf)
                    : TC_compute_secondary_tide_array(&g->SecondaryTide, c, dt, n, buf);
        if (s != TC_STATUS_OK)
            return s;
        // Record times are offsets from the requested time, not from the chunk start, so record n
        // of the series lies at time + n·dt.
        for (U32 i = 0; i < n; ++i)
            TideRecord(&out[done + i], buf[i].intensity,
                       ut_addtimeofs((UT_TIMEOFS)time, ut_secstotimeofs((S32)((done + i) * dt))));
        done += n;
    }
    return TC_STATUS_OK;
}

U32 tc_NOAADailyTides(TC_GLOBALS* g, BOOLEAN primary, UT_DATE date, DAILY_TIDES* out)
{
    S64 T00;
    U32 s = Clock(g, date, 0, &T00);
    if (s != TC_STATUS_OK)
        return s;
    // HighTime and LowTime are in minutes, and the one larger in magnitude, sign kept, moves the
    // search start. Example: HighTime 30 and LowTime -45 give D = -2700 s, so a complete secondary
    // searches from T00 + 1800.
    const DOUBLE hi = Or0(g->HighTime) * 60, lo = Or0(g->LowTime) * 60;
    const S64 D = (S64)(fabs(hi) > fabs(lo) ? hi : lo);
    const bool complete = !primary && tc_NOAACompleteTide(g);
    TC_SAMPLE ev[5];
    // A complete secondary gets corrected events from its own routine. Any other station gets its
    // reference's events, which the loop below corrects for an incomplete secondary.
    if (complete)
        s = TC_next_secondary_tides(&g->SecondaryTide, T00 - 900 - D, ev, 5);
    else
        s = TC_next_primary_tides(&g->PrimaryTide, T00 - 900 - (primary ? 0 : D), ev, 5);
    if (s != TC_STATUS_OK)
        return s;
    for (int i = 0; i < 5; ++i) {
        TC_SAMPLE e = ev[i];
        if (!primary && !complete) {
            // Each high or low moves by its own minute offset and is scaled by its ratio, with the
            // add read in thousandths. An event lacking any of its three fields becomes NOTIDE.
            if (e.kind == HIGH_TIDE && Has(g->HighTime) && Has(g->HighRatio) && Has(g->HighAdd)) {
                e.time += (S64)(g->HighTime * 60);
                e.intensity = g->HighRatio * e.intensity + g->HighAdd / 1000;
            } else if (e.kind == LOW_TIDE && Has(g->LowTime) && Has(g->LowRatio) && Has(g->LowAdd)) {
                e.time += (S64)(g->LowTime * 60);
                e.intensity = g->LowRatio * e.intensity + g->LowAdd / 1000;
            } else if (e.kind == HIGH_TIDE || e.kind == LOW_TIDE) {
                e.kind = NOTIDE;
            } else if (e.kind != NOTIDE) {
                return TC_STATUS_UNEXPECTED;
            }
        }
        UT_TIME t = 0;
        // Time is the rounded clock time of day. An event that rounds off the date keeps its
        // height but becomes NOTIDE.
        const bool on = OnDate(&e.time, date, &t);
        out->Tide[i] = {(UCHAR)(on ? e.kind : NOTIDE), (UT_TIMEOFS)t, e.intensity};
    }
    return TC_STATUS_OK;
}

U32 tc_NOAACurrent(TC_GLOBALS* g, BOOLEAN primary, UT_DATE date, UT_TIME time, CURRENT* out)
{
    if (!primary && !tc_NOAACompleteCurrent(g))
        return TC_STATUS_NO_DATA;
    S64 clock;
    U32 s = Clock(g, date, time, &clock);
    if (s != TC_STATUS_OK)
        return s;
    TC_SAMPLE r;
    // Primary stations read g->Major and secondaries g->SecondaryCurrent. The sample's direction
    // is divided by 60 into the record's degrees.
    s = primary ? TC_compute_primary_current_array(&g->Major, clock, 0, 1, &r)
                : TC_compute_secondary_current_array(&g->SecondaryCurrent, clock, 0, 1, &r);
    if (s != TC_STATUS_OK)
        return s;
    *out = {(UCHAR)r.kind, (UT_TIMEOFS)time, r.direction / 60, r.intensity};
    return TC_STATUS_OK;
}

U32 tc_NOAARotaryCurrent(TC_GLOBALS* g, BOOLEAN primary, UT_DATE date, UT_TIME time, CURRENT* out)
{
    if (!primary && !tc_NOAACompleteCurrent(g))
        return TC_STATUS_NO_DATA;
    S64 clock;
    U32 s = Clock(g, date, time, &clock);
    if (s != TC_STATUS_OK)
        return s;
    TC_SAMPLE r;
    s = primary ? TC_compute_primary_rotary_array(&g->Rotary, clock, 0, 1, &r)
                : TC_compute_secondary_rotary_array(&g->SecondaryCurrent, clock, 0, 1, &r);
    if (s != TC_STATUS_OK)
        return s;
    *out = {(UCHAR)r.kind, (UT_TIMEOFS)time, r.direction / 60, r.intensity};
    return TC_STATUS_OK;
}

U32 tc_NOAAPrimaryRotaryCurrent(TC_GLOBALS* g, SINT, UT_TIME_T s, CURRENT* out)
{
    UT_DATE date;
    UT_TIME time;
    // The SINT argument goes unused. s is split into a date and time at the station meridian,
    // which Clock then turns back into local clock seconds.
    if (ut_time2date(s, &date, &time, UT_SECSOFS{g->OwnMeridian}) != UT_OK)
        return TC_STATUS_BAD_CONVERSION;
    return tc_NOAARotaryCurrent(g, TRUE, date, time, out);
}

U32 tc_NOAACurrents(TC_GLOBALS* g, BOOLEAN secondary, U16 method, UT_DATE date, UT_TIME time, U32 span, U32 step,
                    CURRENT* out)
{
    // Here the flag names a secondary station, the reverse of the sense the single-sample calls
    // use.
    if (secondary && !tc_NOAACompleteCurrent(g))
        return TC_STATUS_NO_DATA;
    // Bit 8 of method selects rotary currents, and bit 4 without bit 8 is refused.
    const bool rotary = method & 8;
    if (!rotary && (method & 4))
        return TC_STATUS_UNEXPECTED;
    if ((step & 0xFFFF) == 0)
        return TC_STATUS_ZERO_STEP;
    S64 clock;
    U32 s = Clock(g, date, time, &clock);
    if (s != TC_STATUS_OK)
        return s;
    const U32 dt = (step & 0xFFFF) * 180, count = tc_SeriesCount(span, step);
    TC_SAMPLE buf[TC_CHUNK];
    for (U32 done = 0; done < count;) {
        const U32 n = count - done < TC_CHUNK ? count - done : TC_CHUNK;
        const S64 c = clock + (S64)done * dt;
        if (rotary)
            s = secondary ? TC_compute_secondary_rotary_array(&g->SecondaryCurrent, c, dt, n, buf)
                          : TC_compute_primary_rotary_array(&g->Rotary, c, dt, n, buf);
        else
            s = secondary ? TC_compute_secondary_current_array(&g->SecondaryCurrent, c, dt, n, buf)
                          : TC_compute_primary_current_array(&g->Major, c, dt, n, buf);
        if (s != TC_STATUS_OK)
            return s;
        for (U32 i = 0; i < n; ++i)
            out[done + i] = {(UCHAR)buf[i].kind,
                             ut_addtimeofs((UT_TIMEOFS)time, ut_secstotimeofs((S32)((done + i) * dt))),
                             buf[i].direction / 60, buf[i].intensity};
        done += n;
    }
    return TC_STATUS_OK;
}

U32 tc_NOAADailyCurrents(TC_GLOBALS* g, BOOLEAN secondary, U16 method, UT_DATE date, DAILY_CURRENTS* out)
{
    S64 T00;
    U32 s = Clock(g, date, 0, &T00);
    if (s != TC_STATUS_OK)
        return s;
    // The search starts 15 minutes before midnight. For a secondary it starts earlier still, by
    // the largest of the four current time corrections in magnitude, read as seconds, so events
    // that the correction moves onto the date are found.
    S64 start = T00 - 900;
    if (secondary) {
        DOUBLE C = 0;
        for (const DOUBLE* d : {&g->MaxFloodTime, &g->MaxEbbTime, &g->SlackFloodTime, &g->SlackEbbTime})
            if (Has(*d) && fabs(*d) >= fabs(C))
                C = *d;
        start -= (S64)fabs(C);
    }
    const bool rotary = method & 8;
    const bool complete = secondary && tc_NOAACompleteCurrent(g);
    TC_SAMPLE ev[11];
    // Eleven events are read. A complete secondary computes corrected ones, and any other station
    // reads its reference: rotary events from g->Rotary, others from g->Major.
    if (complete)
        s = rotary ? TC_next_secondary_rotaries(&g->SecondaryCurrent, start, ev, 11)
                   : TC_next_secondary_currents(&g->SecondaryCurrent, start, ev, 11);
    else
        s = rotary ? TC_next_primary_rotaries(&g->Rotary, start, ev, 11)
                   : TC_next_primary_currents(&g->Major, start, ev, 11);
    if (s != TC_STATUS_OK)
        return s;
    for (int i = 0; i < 11; ++i) {
        S64 t = ev[i].time;
        UT_TIME tm;
        // Times are stored as rounded seconds from midnight, and events off the date become
        // NOCURR.
        const bool on = OnDate(&t, date, &tm);
        out->Curr[i] = {(UCHAR)(on ? ev[i].kind : NOCURR), ut_secstotimeofs((S32)(t - T00)), ev[i].direction / 60,
                        ev[i].intensity};
    }
    // An incomplete secondary's events are then corrected in place.
    return tc_NOAADailySimpleCurrents(g, secondary, date, out);
}

U32 tc_NOAADailySimpleCurrents(TC_GLOBALS* g, BOOLEAN secondary, UT_DATE date, DAILY_CURRENTS* out)
{
    if (secondary && !tc_NOAACompleteCurrent(g))
        return tc_NOAADailySecondaryCurrents(g, date, out);
    return TC_STATUS_OK;
}

U32 tc_NOAADailySecondaryCurrents(TC_GLOBALS* g, UT_DATE date, DAILY_CURRENTS* out)
{
    S64 T00;
    U32 s = Clock(g, date, 0, &T00);
    if (s != TC_STATUS_OK)
        return s;
    // Events already NOCURR, such as those off the date, are skipped and stay empty.
    for (CURRENT& c : out->Curr) {
        if (c.Type == NOCURR)
            continue;
        S64 t = T00 + ut_timeofstosecs(c.Time);
        switch (c.Type) {
        case MAX_FLOOD:
        case MAX_EBB: {
            // A maximum needs its time offset and ratio. It scales the speed, takes the
            // secondary's direction (0 when that is missing) and shifts by the offset in seconds.
            const bool flood = c.Type == MAX_FLOOD;
            const DOUBLE& dt = flood ? g->MaxFloodTime : g->MaxEbbTime;
            const DOUBLE& ratio = flood ? g->FloodRatio : g->EbbRatio;
            if (!Has(dt) || !Has(ratio)) {
                c.Type = NOCURR;
                continue;
            }
            c.Intensity *= ratio;
            c.Direction = flood ? Or0(g->SecFloodDirection) : Or0(g->SecEbbDirection);
            t += (S64)dt;
            break;
        }
        case SLACK_BEFORE_FLOOD:
        case SLACK_BEFORE_EBB: {
            const DOUBLE& dt = c.Type == SLACK_BEFORE_FLOOD ? g->SlackFloodTime : g->SlackEbbTime;
            if (!Has(dt)) {
                c.Type = NOCURR;
                continue;
            }
            t += (S64)dt;
            // A direction of -1 marks a slack as having no direction.
            c.Direction = -1.0;
            break;
        }
        default:
            // Any other kind returns at once, leaving the earlier entries already corrected.
            return TC_STATUS_UNEXPECTED;
        }
        UT_TIME tm;
        const S64 rounded = t;
        S64 r = rounded;
        // Only a copy is rounded for the date check. Time keeps the shifted seconds from midnight
        // unrounded.
        if (!OnDate(&r, date, &tm))
            c.Type = NOCURR;
        c.Time = ut_secstotimeofs((S32)(t - T00));
    }
    return TC_STATUS_OK;
}
