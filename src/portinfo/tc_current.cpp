/*
 * Computes signed currents of reversing streams from the harmonic sum, along with their maxima and
 * slacks. Primary stations are handled directly, and secondary stations through an EXTREMES_RING
 * of the reference station's extremes. Terms come from compute_local_tide_data and are prepared
 * again once the evaluation time moves more than PREPARATION_SPAN from the last preparation.
 * next_primary_current steps CURRENT_STEP at a time, watching the signs of the value and its
 * derivative, then refines with search_zero. A secondary time is mapped piecewise-linearly through
 * the slack back to a reference time, and the reference current there is rescaled with ratios and
 * offsets blended by range_position.
 */
#include "portinfo/tc_current.h"

namespace tce {

namespace {

U32 Distance(U32 a, U32 b) { return a > b ? a - b : b - a; }
S32 RoundTimes(fixed w, S32 x) { return round_fixed_to_int(fixed_multiply_int(w, x)); }

const PRIMARY_CURRENT_DATA* Ref(const SECONDARY_CURRENT_DATA* sec)
{
    return static_cast<const PRIMARY_CURRENT_DATA*>(sec->reference);
}

// Binds the ring to a secondary station: reference extremes come from the tide searches, corrected
// times from compute_secondary_current_time, and a slack is looked up after each advance.
void CurrentRing(EXTREMES_RING* r, const SECONDARY_CURRENT_DATA* sec)
{
    r->step = CURRENT_STEP;
    r->station = sec;
    r->reference = sec->reference;
    r->search_next = search_next_current_extreme;
    r->search_previous = search_previous_current_extreme;
    r->is_null = is_null_tide_extreme;
    r->corrected_time = compute_secondary_current_time;
    r->after_advance = search_current_slack;
}

// The zero search's hooks for a secondary's slack; the context is the ring,
// which holds the secondary.
const SECONDARY_CURRENT_DATA* Secondary(const void* ring)
{
    return static_cast<const SECONDARY_CURRENT_DATA*>(static_cast<const EXTREMES_RING*>(ring)->station);
}

void SetupSlackSearch(const void* ring, fixed*, TIDE_TERM* terms, U32 t)
{
    setup_secondary_current(Secondary(ring), terms, t);
}

fixed EvaluateSlackSearch(const void* ring, fixed*, TIDE_TERM* terms, U32 t)
{
    return evaluate_secondary_current(Secondary(ring), static_cast<const EXTREMES_RING*>(ring), terms, t);
}

} // namespace

void setup_secondary_current(const SECONDARY_CURRENT_DATA* sec, TIDE_TERM* terms, U32 t)
{
    compute_local_tide_data(Ref(sec), terms, t);
}

fixed evaluate_secondary_current(const SECONDARY_CURRENT_DATA* sec, const EXTREMES_RING* ring, TIDE_TERM* terms, U32 t)
{
    // The reference value is rounded to an integer before the secondary scaling, as
    // compute_secondary_current_array also does, so the search and the arrays see the same values.
    const U32 tm = map_current_to_reference(ring, t);
    const S32 v = round_fixed_to_int(current_value(Ref(sec), terms, tm));
    return int_to_fixed(secondary_current_value(ring, sec, v));
}

// Without square_root, the current is the sum plus the datum. Otherwise the sum is treated as a
// signed square: r = ±sqrt(|S|), then the result is (10r + datum) × 10. So S = 4.0 with datum 0
// gives 200, and negative sums stay negative.
fixed current_value(const PRIMARY_CURRENT_DATA* st, const TIDE_TERM* terms, U32 t)
{
    const fixed S = sum_variable_components(st, terms, t);
    const fixed D = int_to_fixed(st->datum);
    if (!st->square_root)
        return fixed_add(S, D);
    fixed r = fixed_square_root(S < 0 ? -S : S);
    if (S < 0)
        r = -r;
    return fixed_multiply_int(fixed_add(fixed_multiply(r, 0xA0000), D), 10);
}

S32 compute_primary_current(const PRIMARY_CURRENT_DATA* st, U32 t)
{
    TIDE_TERM terms[TC_MAX_CONSTITUENTS];
    compute_local_tide_data(st, terms, t);
    return round_fixed_to_int(current_value(st, terms, t));
}

// Terms are prepared at t0 and again only after t runs more than PREPARATION_SPAN past the last
// preparation, so many close samples share one preparation.
void compute_primary_current_array(const PRIMARY_CURRENT_DATA* st, U32 t0, U32 step, U32 count, S32* out)
{
    TIDE_TERM terms[TC_MAX_CONSTITUENTS];
    compute_local_tide_data(st, terms, t0);
    U32 last = t0, t = t0;
    for (U32 i = 0; i < count; ++i) {
        out[i] = round_fixed_to_int(current_value(st, terms, t));
        t += step;
        if (t - last > PREPARATION_SPAN) {
            compute_local_tide_data(st, terms, t);
            last = t;
        }
    }
}

void setup_primary_current(const void* station, fixed*, TIDE_TERM* terms, U32 t)
{
    compute_local_tide_data(static_cast<const PRIMARY_CURRENT_DATA*>(station), terms, t);
}

fixed evaluate_primary_current(const void* station, fixed*, TIDE_TERM* terms, U32 t)
{
    return current_value(static_cast<const PRIMARY_CURRENT_DATA*>(station), terms, t);
}

void next_primary_current(TIDE_EVENT* out, const PRIMARY_CURRENT_DATA* st, U32 t, fixed* ratios)
{
    const U32 t0 = t;
    // Refused near the top of U32 so that b40 = t0 + SEARCH_BOUND cannot wrap.
    if (t0 > 0xFFFFFFFFu - SEARCH_BOUND) {
        *out = {NOCURR, t};
        return;
    }
    // A crossing found at or past b30 ends as NOCURR; the stepping gives up at b40.
    const U32 b30 = t0 + CURRENT_BOUND, b40 = t0 + SEARCH_BOUND;
    // The ratios are relative to the shortest-period component and are reused by setup_derivative
    // and by both zero searches.
    compute_component_ratios(st, search_min_period(st), ratios);
    TIDE_TERM terms[TC_MAX_CONSTITUENTS], dterms[TC_MAX_CONSTITUENTS];
    compute_local_tide_data(st, terms, t);
    setup_derivative(st, ratios, dterms, t);
    U32 last = t;
    auto prepare = [&](U32 x) {
        if (Distance(x, last) > PREPARATION_SPAN) {
            compute_local_tide_data(st, terms, x);
            setup_derivative(st, ratios, dterms, x);
            last = x;
        }
    };
    auto cur = [&](U32 x) { return current_value(st, terms, x); };
    auto der = [&](U32 x) { return compute_primary_derivative(st, dterms, x); };
    // Moves off exact zeros of the value or the derivative first, so the previous signs compared
    // below are nonzero.
    while ((cur(t) == 0 || der(t) == 0) && t < b30) {
        t += ZERO_STEP;
        prepare(t);
    }
    fixed vp = cur(t), dp = der(t);
    for (;;) {
        if (t >= b40) {
            *out = {NOCURR, t};
            return;
        }
        const U32 tn = t + CURRENT_STEP;
        prepare(tn);
        const fixed v = cur(tn);
        // The value is checked before the derivative, so a slack within a step takes priority over
        // a maximum there. An exact zero is the slack itself; coming from vp <= 0, it precedes
        // flood.
        if (v == 0) {
            *out = {vp <= 0 ? SLACK_BEFORE_FLOOD : SLACK_BEFORE_EBB, tn};
            return;
        }
        if (!fixed_same_sign(v, vp)) {
            if (tn >= b30) {
                *out = {NOCURR, tn};
                return;
            }
            out->kind = vp <= 0 ? SLACK_BEFORE_FLOOD : SLACK_BEFORE_EBB;
            out->time = search_zero(st, ratios, terms, last, t, tn, vp, v, setup_primary_current, evaluate_primary_current);
            return;
        }
        const fixed d = der(tn);
        // A zero derivative is the maximum itself: dp > 0 before it gives MAX_EBB, otherwise
        // MAX_FLOOD.
        if (d == 0) {
            *out = {dp > 0 ? MAX_EBB : MAX_FLOOD, tn};
            return;
        }
        if (!fixed_same_sign(d, dp)) {
            if (tn >= b30) {
                *out = {NOCURR, tn};
                return;
            }
            out->kind = dp > 0 ? MAX_EBB : MAX_FLOOD;
            out->time = search_zero(st, ratios, dterms, last, t, tn, dp, d, setup_derivative, evaluate_tide_derivative);
            return;
        }
        t = tn;
        vp = v;
        dp = d;
    }
}

// Extreme times and kinds come from next_primary_tide on the same station data; the stored value
// is the rounded current at that time.
void search_next_current_extreme(EXTREME* out, const void* station, U32 t, fixed* ratios)
{
    const auto* st = static_cast<const PRIMARY_CURRENT_DATA*>(station);
    TIDE_EVENT e;
    next_primary_tide(&e, st, t, ratios);
    out->time = e.time;
    out->kind = e.kind;
    out->value = compute_primary_current(st, e.time);
}

void search_previous_current_extreme(EXTREME* out, const void* station, U32 t, fixed* ratios)
{
    const auto* st = static_cast<const PRIMARY_CURRENT_DATA*>(station);
    TIDE_EVENT e;
    previous_primary_tide(&e, st, t, ratios);
    out->time = e.time;
    out->kind = e.kind;
    out->value = compute_primary_current(st, e.time);
}

// Searches from 300 past the previous extreme. If a slack is found, it keeps its time and adds
// slack_flood_time or slack_ebb_time for the secondary. Any other result takes the midpoints of
// the previous and next extremes, in both time bases, using 64-bit sums.
void search_current_slack(EXTREMES_RING* r, const void* station, fixed* ratios)
{
    const auto* sec = static_cast<const SECONDARY_CURRENT_DATA*>(r->station);
    const EXTREME &p = r->slot[r->previous], &n = r->slot[r->next];
    TIDE_EVENT e;
    next_primary_current(&e, static_cast<const PRIMARY_CURRENT_DATA*>(station), p.time + 300, ratios);
    if (e.kind == SLACK_BEFORE_FLOOD || e.kind == SLACK_BEFORE_EBB) {
        r->slack_time = e.time;
        r->slack_corrected_time =
            e.time + (U32)(e.kind == SLACK_BEFORE_FLOOD ? sec->slack_flood_time : sec->slack_ebb_time);
    } else {
        r->slack_time = (U32)(((U64)p.time + n.time) / 2);
        r->slack_corrected_time = (U32)(((U64)p.corrected_time + n.corrected_time) / 2);
    }
}

// Flood compares the value against ring high, and ebb compares the negated value against the
// negated low, so both are positive magnitudes. At or past the range end, the offset is T. A
// negative magnitude takes the slack mean m, and values in between run from m to T by v/M. Slack
// offsets 600 and 1000, T = 2000 and v/M = 0.5 give 800 + 600 = 1400. The ratio is only reached
// with 0 <= v < M.
void compute_secondary_current_time(EXTREMES_RING* r, int i)
{
    const auto* sec = static_cast<const SECONDARY_CURRENT_DATA*>(r->station);
    EXTREME& e = r->slot[i];
    const bool flood = e.kind == MAX_FLOOD;
    const S32 v = flood ? e.value : -e.value, M = flood ? r->high : -r->low;
    const S32 T = flood ? sec->flood_time : sec->ebb_time;
    S32 diff;
    if (v >= M) {
        diff = T;
    } else {
        const S32 m = (S32)(((S64)sec->slack_ebb_time + sec->slack_flood_time) / 2);
        diff = v < 0 ? m : m + RoundTimes(fixed_long_ratio((U32)v, (U32)M), T - m);
    }
    e.corrected_time = e.time + (U32)diff;
}

U32 map_current_to_reference(const EXTREMES_RING* r, U32 t)
{
    const EXTREME &p = r->slot[r->previous], &n = r->slot[r->next];
    S64 t0, c0, t1, c1;
    if (t < r->slack_corrected_time) {
        t0 = p.time, c0 = p.corrected_time, t1 = r->slack_time, c1 = r->slack_corrected_time;
    } else {
        t0 = r->slack_time, c0 = r->slack_corrected_time, t1 = n.time, c1 = n.corrected_time;
    }
    if (c1 == c0)
        return (U32)t0;
    // Example: previous extreme 1000 corrected to 1600, slack 4000 corrected to 4900. Then t =
    // 3250 maps to 1000 + 3000 × 1650 / 3300 = 2500.
    return (U32)(t0 + (t1 - t0) * ((S64)t - c0) / (c1 - c0));
}

S32 secondary_current_value(const EXTREMES_RING* r, const SECONDARY_CURRENT_DATA* sec, S32 v)
{
    // c = 0 gives ebb_ratio × v + ebb_add, and c = ONE gives flood_ratio × v + flood_add; between
    // them, both the ratio and the offset are blended linearly.
    const fixed c = range_position(r, v);
    const fixed ratio = fixed_add(sec->ebb_ratio, fixed_multiply(c, sec->flood_ratio - sec->ebb_ratio));
    return RoundTimes(c, sec->flood_add - sec->ebb_add) + RoundTimes(ratio, v) + sec->ebb_add;
}

void compute_secondary_current_array(const SECONDARY_CURRENT_DATA* sec, U32 t0, U32 step, U32 count, S32* out,
                                     fixed* ratios)
{
    EXTREMES_RING r{};
    // The ring is loaded around t0 and followed for each sample before mapping, so each mapped
    // time uses the ring state for that sample's t.
    CurrentRing(&r, sec);
    load_extremes_array(&r, sec->reference, t0, ratios);
    const PRIMARY_CURRENT_DATA* ref = Ref(sec);
    TIDE_TERM terms[TC_MAX_CONSTITUENTS];
    U32 last = map_current_to_reference(&r, t0);
    compute_local_tide_data(ref, terms, last);
    U32 t = t0;
    for (U32 i = 0; i < count; ++i, t += step) {
        follow_extremes(&r, t, ratios);
        const U32 tm = map_current_to_reference(&r, t);
        if (Distance(tm, last) > PREPARATION_SPAN) {
            compute_local_tide_data(ref, terms, tm);
            last = tm;
        }
        out[i] = secondary_current_value(&r, sec, round_fixed_to_int(current_value(ref, terms, tm)));
    }
}

// Writes count events in time order. Each ring extreme becomes an event at its corrected time: a
// maximum with its secondary value, or NOCURR with value 0 for other kinds. When its value's sign
// differs from the last written event, a slack searched between the two is written before it. vp
// and tp hold that last written event.
void next_secondary_currents(const SECONDARY_CURRENT_DATA* sec, U32 t, SECONDARY_EVENT* out, U32 count,
                             fixed* ratios)
{
    if (count == 0)
        return;
    EXTREMES_RING r{};
    CurrentRing(&r, sec);
    load_extremes_array(&r, sec->reference, t, ratios);
    const PRIMARY_CURRENT_DATA* ref = Ref(sec);
    TIDE_TERM terms[TC_MAX_CONSTITUENTS];
    const U32 tm = map_current_to_reference(&r, t);
    compute_local_tide_data(ref, terms, tm);
    S32 vp = secondary_current_value(&r, sec, round_fixed_to_int(current_value(ref, terms, tm)));
    U32 tp = t;
    U32 k = 0;
    for (;;) {
        const int g = r.next;
        const EXTREME e = r.slot[g];
        update_extremes(&r, e.corrected_time);
        SECONDARY_EVENT rec;
        if (e.kind == MAX_FLOOD || e.kind == MAX_EBB)
            rec = {(S32)e.kind, e.corrected_time, secondary_current_value(&r, sec, e.value)};
        else
            rec = {(S32)NOCURR, e.corrected_time, 0};
        if (!int_same_sign(rec.value, vp)) {
            if (count - k >= 2)
                out[k + 1] = rec;
            // If the extreme is not after tp, there is no interval to search, and the slack takes
            // tp.
            const U32 z = rec.time > tp ? search_zero(&r, nullptr, terms, 0xFFFFFFFFu, tp, rec.time, int_to_fixed(vp),
                                                      int_to_fixed(rec.value), SetupSlackSearch, EvaluateSlackSearch)
                                        : tp;
            out[k] = {(S32)(rec.kind == (S32)MAX_FLOOD ? SLACK_BEFORE_FLOOD : SLACK_BEFORE_EBB), z, 0};
            if (++k == count)
                return;
        }
        out[k] = rec;
        if (++k == count)
            return;
        // Advances until the next extreme lies at least CURRENT_STEP after this one; if the ring
        // refuses to advance, the update is skipped.
        bool refused = false;
        while (r.slot[r.next].corrected_time < e.corrected_time + CURRENT_STEP)
            if (!advance_extremes(&r, ratios)) {
                refused = true;
                break;
            }
        if (!refused)
            update_extremes(&r, e.corrected_time + CURRENT_STEP);
        vp = out[k - 1].value;
        tp = out[k - 1].time;
    }
}

} // namespace tce
