/*
 * Predicts heights at a standard port from the constants for a date, and finds its high and low
 * waters. tc_GetTideParamByDate turns a station's tables into BA_TIDE_PARAMS and leaves a pointer
 * to them in the station. tc_BATide, tc_BADailyTides and tc_GetHWTides read that pointer, so the
 * parameter call must come first and its storage must outlive them. ba_build_engine spreads the
 * four principal constants over twenty constituents in three lists, and compute_ba_tide sums those
 * lists with shallow-water terms. ba_next_primary_tide steps and bisects to the next extreme, and
 * ba_daily_events groups those extremes into the day's five slots.
 */
#include "portinfo/tc_batide.h"

#include <cmath>

#include "portinfo/tc_basec.h"
#include "portinfo/tc_moon.h"

namespace tce {

namespace {

// One derived constituent: the list it joins, the principal it follows, its constituent index, its
// amplitude as a 16.16 share of the principal's (65536 is the whole), and a phase offset added to
// the principal's phase.
struct Derived {
    int list;
    int principal; // 0 M2, 1 S2, 2 K1, 3 O1
    U16 index;
    S32 ratio;
    fixed offset;
};

// The families of the four principal constituents (2384 in the O1 family
// against 2383 in the M2 family, as tabulated).
const Derived kDerived[20] = {
    {0, 0, 0, 65536, 0},      {0, 0, 16, 1661, 60075},  {0, 0, 17, 2003, 60075}, {0, 0, 12, 12548, 62805},
    {0, 0, 13, 2383, 62805},  {0, 0, 32, 484, 2731},    {0, 0, 15, 1853, 2731},  {1, 1, 1, 65536, 0},
    {1, 1, 18, 3841, 0},      {1, 1, 14, 17836, 0},     {2, 2, 2, 65536, 0},     {2, 2, 40, 1271, 0},
    {2, 2, 11, 21688, 0},     {2, 2, 42, 933, 0},       {2, 2, 22, 3664, 0},     {2, 3, 3, 65536, 0},
    {2, 3, 28, 1661, 0},      {2, 3, 38, 2003, 0},      {2, 3, 10, 12548, 0},    {2, 3, 33, 2384, 0},
};

// Angles are 16.16 fractions of a turn. Masking to the low 16 bits drops whole turns, so the
// positive-range functions always get 0 to 0xFFFF.
fixed Cos(fixed a) { return fixed_positive_cos(a & 0xFFFF); }
fixed Sin(fixed a) { return fixed_positive_sin(a & 0xFFFF); }

// Absolute difference of two unsigned times, without wrapping below zero.
U32 Distance(U32 a, U32 b) { return a > b ? a - b : b - a; }

} // namespace

void ba_build_engine(BA_ENGINE* e, const BA_TIDE_PARAMS* p)
{
    const fixed phase[4] = {p->m2_phase, p->s2_phase, p->k1_phase, p->o1_phase};
    const S32 amp[4] = {p->m2_amplitude, p->s2_amplitude, p->k1_amplitude, p->o1_amplitude};
    tide_component* lists[3] = {e->c1, e->c2, e->c3};
    int n[3] = {0, 0, 0};
    // The table's list numbers fill 7, 3 and 10 entries, exactly the sizes of c1, c2 and c3.
    for (const Derived& d : kDerived) {
        // Amplitude is ratio times principal amplitude, rounded at the half. Ratio 1661 with 1000
        // mm gives (1661000 + 32768) >> 16 = 25 mm. A negative result is stored as 0.
        const S32 a = (S32)(((S64)d.ratio * amp[d.principal] + 32768) >> 16);
        lists[d.list][n[d.list]++] = {fixed_add(phase[d.principal], d.offset), (U16)(a < 0 ? 0 : a), d.index};
    }
    for (int i = 0; i < 3; ++i) {
        e->list[i] = PRIMARY_TIDE_DATA{};
        e->list[i].components = lists[i];
        e->list[i].count = n[i];
        e->list[i].meridian = p->meridian;
    }
    // The datum sits only on the third list, so mean level and seasonal shift are added once, in
    // sum_components.
    e->list[2].datum = (S16)(p->mean_level + p->seasonal);
    e->phi4 = p->phi4;
    e->phi6 = p->phi6;
    e->f4 = p->f4;
    e->f6 = p->f6;
    // Cleared so that the first compute_ba_tide prepares the nodal terms for its own time.
    e->ready = false;
}

void compute_local_ba_tide_data(BA_ENGINE* e, U32 t)
{
    compute_local_tide_data(&e->list[0], e->terms1, t);
    compute_local_tide_data(&e->list[1], e->terms2, t);
    compute_local_tide_data(&e->list[2], e->terms3, t);
    e->last = t;
    e->ready = true;
}

fixed compute_ba_tide(BA_ENGINE* e, U32 t)
{
    // Prepared terms are reused while t stays within PREPARATION_SPAN of their time, so a series
    // recomputes them only now and then.
    if (!e->ready || Distance(t, e->last) > PREPARATION_SPAN)
        compute_local_ba_tide_data(e, t);
    // X and Y are the cosine and sine sums of the first two lists. X alone is their share of the
    // height; the pair gives the amplitude R and phase theta that drive the shallow-water terms.
    fixed X = 0, Y = 0;
    const TIDE_TERM* terms[2] = {e->terms1, e->terms2};
    for (int l = 0; l < 2; ++l)
        for (S32 i = 0; i < e->list[l].count; ++i) {
            const fixed a = compute_angle(e->list[l].components[i].index, terms[l][i].phase, t);
            X = fixed_add(X, fixed_multiply(Cos(a), terms[l][i].amplitude));
            Y = fixed_add(Y, fixed_multiply(Sin(a), terms[l][i].amplitude));
        }
    fixed theta, R;
    cartesian_to_polar(X, -Y, &theta, &R);
    // Scaling R down by 1000, rounded, keeps R2 and R2 times Rm within fixed range before the
    // factors are applied.
    const fixed Rm = (fixed)(((S64)R + 500) / 1000); // metres
    const fixed R2 = fixed_square(Rm);
    // The quarter-diurnal term follows the square of the combined amplitude at twice its phase,
    // and the sixth-diurnal term follows the cube at three times it.
    const fixed q4 = fixed_multiply(fixed_multiply_int(R2, e->f4), Cos(2 * theta + e->phi4));
    const fixed q6 = fixed_multiply(fixed_multiply_int(fixed_multiply(R2, Rm), e->f6), Cos(3 * theta + e->phi6));
    // Height is the semidiurnal cosine sum, plus the third list with its datum, plus both
    // shallow-water terms.
    return fixed_add(fixed_add(X, sum_components(&e->list[2], e->terms3, t)), fixed_add(q4, q6));
}

S32 ba_compute_primary_tide(const BA_TIDE_PARAMS* params, U32 t)
{
    // A fresh engine on every call prepares the nodal terms each time. The array form keeps one
    // engine for a whole run.
    BA_ENGINE e;
    ba_build_engine(&e, params);
    return round_fixed_to_int(compute_ba_tide(&e, t));
}

void ba_compute_primary_tide_array(const BA_TIDE_PARAMS* params, U32 t0, U32 step, U32 count, S32* out)
{
    BA_ENGINE e;
    ba_build_engine(&e, params);
    for (U32 i = 0; i < count; ++i)
        out[i] = round_fixed_to_int(compute_ba_tide(&e, t0 + i * step));
}

void ba_next_primary_tide(TIDE_EVENT* out, const BA_TIDE_PARAMS* params, U32 t0)
{
    BA_ENGINE e;
    ba_build_engine(&e, params);
    auto h = [&](U32 t) { return round_fixed_to_int(compute_ba_tide(&e, t)); };
    // A start this late is refused: the search never reads past t0 plus the bound plus one coarse
    // step, and that sum must stay within 32 bits.
    if (t0 > 0xFFFFFFFFu - BA_EVENT_BOUND - BA_STEP) {
        *out = {NOTIDE, t0};
        return;
    }
    const U32 bound = t0 + BA_EVENT_BOUND;
    const S32 h0 = h(t0);
    U32 t = t0;
    S32 ht = h0;
    // Ten-minute steps continue until the rounded height changes, which settles whether the water
    // is rising. A flat run to the bound gives NOTIDE.
    while (ht == h0) {
        t += BA_FIRST_STEP;
        if (t >= bound) {
            *out = {NOTIDE, t};
            return;
        }
        ht = h(t);
    }
    const bool rising = ht > h0;
    auto better = [&](S32 a, S32 b) { return rising ? a > b : a < b; }; // a beyond b
    // Three-hour steps until the height stops moving that way.
    U32 a = t, b = t;
    S32 hb = ht;
    int steps = 0;
    for (;;) {
        const U32 c = b + BA_STEP;
        const S32 hc = h(c);
        // The height at c no longer goes beyond hb, and a tie counts as turning, so the extreme
        // lies before c.
        if (!better(hc, hb)) {
            // A turn found only at or past the bound is still reported as NOTIDE.
            if (c >= bound) {
                *out = {NOTIDE, c};
                return;
            }
            U32 left, mid, right;
            // With no three-hour step taken, the extreme lies within b..c. Otherwise b was the
            // best of a, b and c and is taken as the middle.
            if (steps == 0) {
                left = b;
                right = c;
                mid = b + BA_STEP / 2;
            } else {
                left = a;
                mid = b;
                right = c;
            }
            // Five equally spaced points; keep the best and its neighbours.
            U32 p[5];
            S32 v[5];
            p[0] = left, p[2] = mid, p[4] = right;
            v[0] = h(left), v[2] = h(mid), v[4] = h(right);
            // Each round keeps the best of five samples with both neighbours (its index is clamped
            // to 1..3), halving the span: 21600 s becomes 10800, 5400 and so on, down to at most
            // 180 s.
            while (p[4] - p[0] > BA_BRACKET) {
                p[1] = p[0] + (p[2] - p[0]) / 2;
                p[3] = p[2] + (p[4] - p[2]) / 2;
                v[1] = h(p[1]);
                v[3] = h(p[3]);
                int best = 0;
                for (int i = 1; i < 5; ++i)
                    if (better(v[i], v[best]))
                        best = i;
                const int centre = best < 1 ? 1 : best > 3 ? 3 : best;
                const U32 q0 = p[centre - 1], q1 = p[centre], q2 = p[centre + 1];
                const S32 w0 = v[centre - 1], w1 = v[centre], w2 = v[centre + 1];
                p[0] = q0, p[2] = q1, p[4] = q2;
                v[0] = w0, v[2] = w1, v[4] = w2;
            }
            // A parabola through the last three samples puts the extreme at p2 + w(v0 - v4)/den,
            // with w half their spacing. Samples 100, 110 and 104 at times 0, 90 and 180 give den
            // -16, w 45 and shift 11.25, so when = 101. If den is 0, the middle sample is kept.
            const S64 den = (S64)v[0] + v[4] - 2 * (S64)v[2];
            U32 when = p[2];
            if (den != 0) {
                const S64 w = (p[2] - p[0]) / 2;
                const double shift = (double)w * (double)(v[0] - v[4]) / (double)den;
                when = (U32)((S64)p[2] + (S64)std::llround(shift));
            }
            *out = {rising ? HIGH_TIDE : LOW_TIDE, when};
            return;
        }
        if (c >= bound) {
            *out = {NOTIDE, c};
            return;
        }
        // The window moves one step; a keeps the sample before the new best for the next bracket.
        a = b;
        b = c;
        hb = hc;
        ++steps;
    }
}

S64 round_to_minute(S64 t)
{
    // A floor remainder, even for negative t, so times round to the nearest minute with a half
    // minute going down: 90 becomes 60, 91 becomes 120 and -31 becomes -60.
    S64 r = t % 60;
    if (r < 0)
        r += 60;
    return r <= 30 ? t - r : t - r + 60;
}

void ba_daily_events(day_event_fn next, const void* ctx, S64 M0, S32 L, DAY_EVENT out[5])
{
    for (int i = 0; i < 5; ++i)
        out[i] = {NOTIDE, 0, 0};
    const S64 lead = L < 0 ? -(S64)L : L;
    auto find = [&](S64 after, DAY_EVENT* e) {
        next(ctx, after, e);
        e->time = round_to_minute(e->time);
    };
    DAY_EVENT cur;
    // The search starts two hours plus the lead's magnitude before midnight, so that events just
    // before the day, or moved into it by a secondary's differences, are found.
    find(M0 - 7200 - lead, &cur);
    // Slots are filled while the next event falls before midnight plus a day less the signed lead,
    // five at most.
    for (int slot = 0; slot < 5 && cur.time < M0 + 86400 - L; ++slot) {
        DAY_EVENT best = cur;
        DAY_EVENT last = cur;
        // Later events of the same kind, found under six hours after the slot's best, are merged
        // into the slot, and the more extreme height is kept.
        for (;;) {
            DAY_EVENT f;
            // Starting an hour past the last event moves the search off it, so that the next
            // extreme is reported.
            find(last.time + 3600, &f);
            // Passing two days after midnight, a change of kind, no event, or a gap of 21600 s or
            // more from the best ends the slot. That event then opens the next slot.
            if (f.time > M0 + 172800 || f.kind != best.kind || f.kind == NOTIDE || f.time - best.time > 21599) {
                cur = f;
                break;
            }
            if (best.kind == HIGH_TIDE ? f.height > best.height : f.height < best.height)
                best = f;
            last = f;
        }
        out[slot] = best;
        // Nothing more was found, so the remaining slots stay NOTIDE.
        if (cur.kind == NOTIDE)
            break;
    }
}

void ba_fill_day(const DAY_EVENT ev[5], S64 M0, bool primary, DAILY_TIDES* out)
{
    for (int i = 0; i < 5; ++i) {
        TIDE& t = out->Tide[i];
        // Every slot starts empty, so a dropped event leaves a NOTIDE hole in place instead of
        // shifting the later slots.
        t = {(UCHAR)NOTIDE, 0, 0.0};
        if (ev[i].kind == NOTIDE)
            continue;
        const S64 rel = ev[i].time - M0;
        // A standard port keeps only events within its own day; a secondary keeps all of them,
        // even offsets outside 0..86399.
        if (primary && (rel < 0 || rel > 86399))
            continue;
        t = {(UCHAR)ev[i].kind, ut_secstotimeofs((S32)rel), ev[i].height * 0.001};
    }
}

} // namespace tce

using namespace tce;

// TC_ba_clock_time undoes this: clock equals engine plus shift plus TC_EPOCH_2000.
U32 TC_ba_engine_time(const BA_TIDE_PARAMS* p, S64 clock) { return (U32)(clock - TC_EPOCH_2000 - p->shift); }
S64 TC_ba_clock_time(const BA_TIDE_PARAMS* p, U32 engine) { return (S64)engine + p->shift + TC_EPOCH_2000; }

namespace {

constexpr S32 kS16Max = 32767;

bool Missing(const DOUBLE& d) { return IsNaF(&d); }

// Metres to whole millimetres, truncated; false beyond 16 bits.
bool Millimetres(DOUBLE m, S16* out)
{
    const DOUBLE mm = m * 1000;
    // The range test is negated so that a NaN also fails. Accepted values truncate into
    // -32767..32767; for example 1.2345 m gives 1234.
    if (!(mm > -kS16Max - 1 && mm < kS16Max + 1))
        return false;
    *out = (S16)(S32)mm;
    return true;
}

UT_TIME_T Clock(UT_DATE date, UT_TIME time, bool* ok)
{
    // The local date and time are read as UTC; *ok reports whether the conversion worked.
    UT_TIME_T t = 0;
    *ok = ut_date2time(UT_SECSOFS{0}, date, time, &t) == UT_OK;
    return t;
}

} // namespace

U32 ddays(UT_SECSOFS offset, UT_DATE d1, UT_TIME t1, UT_DATE d2, UT_TIME t2, S32* days)
{
    UT_TIME_T a, b;
    if (ut_date2time(offset, d1, t1, &a) != UT_OK || ut_date2time(offset, d2, t2, &b) != UT_OK)
        return TC_STATUS_BAD_DATE;
    // Whole days from the second instant to the first, rounded up for both signs: 3600 s gives 1,
    // 86401 gives 2, -3600 gives 0 and -90000 gives -1.
    const S64 diff = (S64)a - b;
    *days = (S32)(diff >= 0 ? (diff + 86399) / 86400 : -((-diff) / 86400));
    return TC_STATUS_OK;
}

U32 tc_BA_Mean_Level(UT_SECSOFS offset, UT_DATE date, UT_TIME time, const DOUBLE T[BA_MEAN_LEVELS], DOUBLE* out)
{
    // T[0] holds the age in days, T[2 + d] the level d days away, and T[1] the level used beyond
    // that.
    if (Missing(T[0]))
        return TC_STATUS_NO_DATA;
    UT_DATETIME prev{date, time}, next{date, time};
    int phase;
    U32 s = tc_GetPrevMoonPhase(offset, &prev, &phase);
    if (s != TC_STATUS_OK)
        return s;
    // A phase 1 or 3 is stepped over once, so that prev and next land on phases numbered 0 or 2.
    if (phase == 1 || phase == 3) {
        s = tc_GetPrevMoonPhase(offset, &prev, &phase);
        if (s != TC_STATUS_OK)
            return s;
    }
    s = tc_GetNextMoonPhase(offset, &next, &phase);
    if (s != TC_STATUS_OK)
        return s;
    if (phase == 1 || phase == 3) {
        s = tc_GetNextMoonPhase(offset, &next, &phase);
        if (s != TC_STATUS_OK)
            return s;
    }
    S32 a, b;
    if ((s = ddays(offset, date, time, prev.Date, prev.Time, &a)) != TC_STATUS_OK ||
        (s = ddays(offset, next.Date, next.Time, date, time, &b)) != TC_STATUS_OK)
        return s;
    // The age shifts both distances. With age 2, a = 5 and b = 10, d1 is 3 and d2 is 12, so d = 3
    // and T[5] is chosen.
    const S32 age = (S32)T[0];
    const S32 d1 = a - age, d2 = b + age;
    S32 d = d1 < 0 ? -d1 : d1;
    if (d2 < d)
        d = d2;
    // A distance outside 0..7, including a negative d2, falls back to T[1].
    const DOUBLE& v = d >= 0 && d < 8 ? T[d + 2] : T[1];
    if (Missing(v))
        return TC_STATUS_NO_DATA;
    *out = v;
    return TC_STATUS_OK;
}

U32 tc_GetTideParamByDate(BA_TIDE_STATION* ba, UT_DATE date, UT_TIME time, BA_TIDE_PARAMS* p)
{
    U32 month;
    if (ut_dateisvalid(date) != UT_OK || ut_getmonth(date, &month) != UT_OK || month < 1 || month > 12)
        return TC_STATUS_BAD_DATE;
    // A set flag bit picks the month's row of a table and a clear bit picks row 0; in May with bit
    // 4 set, row(4) is 4.
    auto row = [&](int bit) { return (ba->Flags & (1u << bit)) ? (int)month - 1 : 0; };
    *p = BA_TIDE_PARAMS{};
    p->meridian = ba->Meridian;
    p->shift = (S32)ba->pTable->HarmonicInfoTable.LocalTimeOffset - ba->Meridian;
    DOUBLE level;
    // Bit 0 chooses the age-dependent mean level over the fixed MeanLevel[0].
    if (ba->Flags & 1u) {
        const U32 s = tc_BA_Mean_Level(UT_SECSOFS{ba->Meridian}, date, time, ba->MeanLevel, &level);
        if (s != TC_STATUS_OK)
            return s;
    } else {
        level = ba->MeanLevel[0];
    }
    if (Missing(level) || !Millimetres(level, &p->mean_level))
        return TC_STATUS_NO_DATA;
    fixed* phases[4] = {&p->m2_phase, &p->s2_phase, &p->k1_phase, &p->o1_phase};
    S16* amps[4] = {&p->m2_amplitude, &p->s2_amplitude, &p->k1_amplitude, &p->o1_amplitude};
    for (int c = 0; c < 4; ++c) {
        // Column 2c+1 holds the amplitude and column 2c the phase of constituent c, each with its
        // own month flag. A negative or missing amplitude fails the date.
        const DOUBLE a = ba->Harmonic[row(2 * c + 2)][2 * c + 1];
        if (Missing(a) || a < 0 || !Millimetres(a, amps[c]))
            return TC_STATUS_NO_DATA;
        *phases[c] = 0;
        // A zero amplitude leaves the phase at 0 without reading it, so that phase may be missing.
        // Degrees become 16.16 turns and fmod keeps the sign: 450 gives 16384, and -90 gives
        // -16384.
        if (*amps[c] != 0) {
            const DOUBLE g = ba->Harmonic[row(2 * c + 1)][2 * c];
            if (Missing(g))
                return TC_STATUS_NO_DATA;
            *phases[c] = tc_ToFixed(fmod(g, 360.0) / 360);
        }
    }
    const DOUBLE f4 = ba->Shallow[row(10)][1], f6 = ba->Shallow[row(12)][3];
    // Here the conversion only scales by 1000, giving the factors in thousandths. A zero factor
    // leaves its phase at 0.
    if (!Millimetres(f4, &p->f4) || !Millimetres(f6, &p->f6))
        return TC_STATUS_NO_DATA;
    if (p->f4 != 0)
        p->phi4 = tc_ToFixed(fmod(ba->Shallow[row(9)][0], 360.0) / 360);
    if (p->f6 != 0)
        p->phi6 = tc_ToFixed(fmod(ba->Shallow[row(11)][2], 360.0) / 360);
    const DOUBLE seasonal = ba->Seasonal[row(13)];
    if (Missing(seasonal) || !Millimetres(seasonal, &p->seasonal))
        return TC_STATUS_NO_DATA;
    // The station keeps a pointer to the caller's parameters, so p must outlive every later call
    // that reads ba->pParams.
    ba->pParams = p;
    return TC_STATUS_OK;
}

U32 tc_BATide(BA_TIDE_STATION* ba, BOOLEAN primary, UT_DATE date, UT_TIME time, TIDE* out)
{
    if (!primary)
        return tc_BASecondaryTide(ba, date, time, out);
    bool ok;
    const UT_TIME_T clock = Clock(date, time, &ok);
    // A primary read needs parameters already set by tc_GetTideParamByDate; without them the call
    // reports a bad date.
    if (!ok || !ba->pParams)
        return TC_STATUS_BAD_DATE;
    const S32 h = ba_compute_primary_tide(ba->pParams, TC_ba_engine_time(ba->pParams, clock));
    // The type follows the sign of the height, and the time is the one requested.
    out->Type = (UCHAR)(h >= 0 ? UP_TIDE : DOWN_TIDE);
    out->Time = (UT_TIMEOFS)time;
    out->Intensity = h * 0.001;
    return TC_STATUS_OK;
}

U32 tc_BATides(BA_TIDE_STATION* ba, BOOLEAN primary, UT_DATE date, UT_TIME time, U32 span, U16 step, TIDE* out)
{
    if (step == 0)
        return TC_STATUS_ZERO_STEP;
    BA_TIDE_PARAMS params;
    U32 s = tc_GetTideParamByDate(ba, date, time, &params);
    if (s != TC_STATUS_OK)
        return s;
    if (!primary) {
        s = tc_BASecondaryTides(ba, date, time, span, step, out);
        ba->pParams = nullptr; // the params lived on this frame
        return s;
    }
    bool ok;
    const UT_TIME_T clock = Clock(date, time, &ok);
    if (!ok)
        return TC_STATUS_BAD_DATE;
    // step counts 3-minute units of 180 s each. Span 24 with step 20 gives 24 records an hour
    // apart, and out must hold count records.
    const U32 count = tc_SeriesCount(span, step), dt = (U32)step * 180;
    BA_ENGINE e;
    ba_build_engine(&e, &params);
    const U32 t0 = TC_ba_engine_time(&params, clock);
    for (U32 k = 0; k < count; ++k) {
        const S32 h = round_fixed_to_int(compute_ba_tide(&e, t0 + k * dt));
        out[k].Type = (UCHAR)(h >= 0 ? UP_TIDE : DOWN_TIDE);
        out[k].Time = ut_addtimeofs((UT_TIMEOFS)time, ut_secstotimeofs((S32)(k * dt)));
        out[k].Intensity = h * 0.001;
    }
    ba->pParams = nullptr; // the params lived on this frame
    return TC_STATUS_OK;
}

namespace {

void StandardEvent(const void* ctx, S64 after, DAY_EVENT* out)
{
    // Adapts the engine search for ba_daily_events: it moves the start into engine time, moves the
    // event back to clock time, and recomputes the height in millimetres at the event.
    const auto* p = static_cast<const BA_TIDE_PARAMS*>(ctx);
    TIDE_EVENT e;
    ba_next_primary_tide(&e, p, TC_ba_engine_time(p, after));
    out->kind = e.kind;
    out->time = TC_ba_clock_time(p, e.time);
    out->height = e.kind == NOTIDE ? 0 : ba_compute_primary_tide(p, e.time);
}

// The secondary's lead: its time difference of largest magnitude.
S32 Lead(const BA_TIDE_STATION* ba)
{
    const DOUBLE d[4] = {ba->HighDiffs[0], ba->HighDiffs[1], ba->LowDiffs[0], ba->LowDiffs[1]};
    S32 L = 0;
    for (const DOUBLE& x : d)
        if (!IsNaF(&x) && fabs(x) > (L < 0 ? -L : L))
            L = (S32)x;
    return L;
}

U32 DayEvents(BA_TIDE_STATION* ba, BOOLEAN primary, UT_DATE date, DAY_EVENT ev[5], S64* M0)
{
    if (!ba->pParams)
        return TC_STATUS_BAD_DATE;
    bool ok;
    *M0 = Clock(date, 0, &ok);
    if (!ok)
        return TC_STATUS_BAD_DATE;
    ba_daily_events(StandardEvent, ba->pParams, *M0, primary ? 0 : Lead(ba), ev);
    return TC_STATUS_OK;
}

} // namespace

U32 tc_BADailyTides(BA_TIDE_STATION* ba, BOOLEAN primary, UT_DATE date, DAILY_TIDES* out)
{
    DAY_EVENT ev[5];
    S64 M0;
    const U32 s = DayEvents(ba, primary, date, ev, &M0);
    if (s != TC_STATUS_OK)
        return s;
    ba_fill_day(ev, M0, primary, out);
    // A secondary's day, built from the standard port's events, is passed on to
    // tc_BASecondaryDailyTides.
    if (!primary)
        return tc_BASecondaryDailyTides(ba, date, out);
    return TC_STATUS_OK;
}

U32 tc_GetHWTides(BA_TIDE_STATION* ba, UT_DATE date, U32* count, UT_TIME_T instants[3])
{
    DAY_EVENT ev[5];
    S64 M0;
    const U32 s = DayEvents(ba, TRUE, date, ev, &M0);
    if (s != TC_STATUS_OK)
        return s;
    *count = 0;
    for (const DAY_EVENT& e : ev)
        if (e.kind == HIGH_TIDE && e.time - M0 >= 0 && e.time - M0 <= 86399 && *count < 3)
            instants[(*count)++] = (UT_TIME_T)e.time;
    return *count ? TC_STATUS_OK : TC_STATUS_NO_DATA;
}
