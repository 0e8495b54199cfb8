/*
 * Computes a primary station's harmonic heights and its next or previous high or low water, then a
 * secondary station's heights and events through its reference. Prepared terms are reused while
 * later times stay within PREPARATION_SPAN of the preparation. Extremes come from stepping the
 * derivative sum until its sign changes, then narrowing that bracket in search_zero. Secondary
 * calls keep a ring of twelve reference extremes around the requested time, map each time onto the
 * reference's axis and convert the reference height.
 */
#include "portinfo/tc_tide.h"

namespace tce {

namespace {

U32 Distance(U32 a, U32 b) { return a > b ? a - b : b - a; }

// The time of the zero by linear interpolation over d seconds.
U32 Secant(fixed vl, fixed vr, U32 d)
{
    // Values of a damaged station can bracket a zero with a gap past 32 bits:
    // halving both keeps their ratio, where the difference would wrap.
    while ((S64)vl - vr > INT32_MAX || (S64)vl - vr < -(S64)INT32_MAX) {
        vl /= 2;
        vr /= 2;
    }
    // The zero's offset from the left end is d * vl / (vl - vr): vl 3 and vr -1 over 600 s give
    // 450.
    return (U32)round_fixed_to_int(fixed_multiply_int(fixed_divide(vl, vl - vr), (S32)d));
}

void Search(TIDE_EVENT* out, const PRIMARY_TIDE_DATA* st, U32 t, fixed* ratios, bool forward)
{
    // The search is refused at once when the 40 h bound would pass 0 or 0xFFFFFFFF, so bound
    // cannot wrap.
    if (forward ? t > 0xFFFFFFFFu - SEARCH_BOUND : t < SEARCH_BOUND) {
        *out = {NOTIDE, t};
        return;
    }
    const U32 bound = forward ? t + SEARCH_BOUND : t - SEARCH_BOUND;
    auto reached = [&](U32 x) { return forward ? x >= bound : x <= bound; };
    compute_component_ratios(st, search_min_period(st), ratios);
    TIDE_TERM terms[TC_MAX_CONSTITUENTS];
    setup_derivative(st, ratios, terms, t);
    U32 last = t;
    // The terms are rebuilt only when x is more than PREPARATION_SPAN from the last build; last is
    // later handed to search_zero.
    auto prepare = [&](U32 x) {
        if (Distance(x, last) > PREPARATION_SPAN) {
            setup_derivative(st, ratios, terms, x);
            last = x;
        }
    };
    fixed v = evaluate_tide_derivative(st, ratios, terms, t);
    // A zero at the start gives no sign to compare, so the start moves by ZERO_STEP until the sum
    // is nonzero or the bound is reached.
    while (v == 0) {
        t = forward ? t + ZERO_STEP : t - ZERO_STEP;
        if (reached(t)) {
            *out = {NOTIDE, t};
            return;
        }
        prepare(t);
        v = evaluate_tide_derivative(st, ratios, terms, t);
    }
    U32 tn;
    fixed vn;
    // Steps of SEARCH_STEP (3 h) run until an exact zero or a sign change leaves the bracket t, tn
    // with values v, vn.
    for (;;) {
        if (reached(t)) {
            *out = {NOTIDE, t};
            return;
        }
        tn = forward ? t + SEARCH_STEP : t - SEARCH_STEP;
        prepare(tn);
        vn = evaluate_tide_derivative(st, ratios, terms, tn);
        if (vn == 0 || !fixed_same_sign(v, vn))
            break;
        t = tn;
        v = vn;
    }
    // The sum is minus the rate of change: positive before a forward extreme
    // means a falling tide.
    out->kind = forward ? (v > 0 ? LOW_TIDE : HIGH_TIDE) : (v <= 0 ? LOW_TIDE : HIGH_TIDE);
    if (vn == 0) {
        out->time = tn;
        return;
    }
    if (reached(tn)) {
        *out = {NOTIDE, tn};
        return;
    }
    // search_zero takes the earlier end first, so a backward bracket is passed as tn, t with its
    // values swapped.
    out->time = forward ? search_zero(st, ratios, terms, last, t, tn, v, vn, setup_derivative, evaluate_tide_derivative)
                        : search_zero(st, ratios, terms, last, tn, t, vn, v, setup_derivative, evaluate_tide_derivative);
}

} // namespace

// The tables are read at t less the station's meridian. On failure every term is zeroed, so
// callers that ignore the result sum zeros.
bool compute_local_tide_data(const PRIMARY_TIDE_DATA* station, TIDE_TERM* terms, U32 t)
{
    GLOBAL_TIDE_DATA g;
    if (!compute_global_tide_data(&g, t - (U32)station->meridian)) {
        for (S32 i = 0; i < station->count; ++i)
            terms[i] = {0, 0};
        return false;
    }
    set_tide_data(station, &g, terms);
    return true;
}

S32 compute_primary_tide(const PRIMARY_TIDE_DATA* station, U32 t)
{
    TIDE_TERM terms[TC_MAX_CONSTITUENTS];
    compute_local_tide_data(station, terms, t);
    return round_fixed_to_int(sum_components(station, terms, t));
}

// Terms are rebuilt once t is more than PREPARATION_SPAN past the last build: with step 600 that
// happens at the fourth sample, t0 + 2400.
void compute_primary_tide_array(const PRIMARY_TIDE_DATA* station, U32 t0, U32 step, U32 count, S32* out)
{
    TIDE_TERM terms[TC_MAX_CONSTITUENTS];
    compute_local_tide_data(station, terms, t0);
    U32 last = t0, t = t0;
    for (U32 i = 0; i < count; ++i) {
        out[i] = round_fixed_to_int(sum_components(station, terms, t));
        t += step;
        if (t - last > PREPARATION_SPAN) {
            compute_local_tide_data(station, terms, t);
            last = t;
        }
    }
}

// The amplitudes are scaled by ratios[i], the form that compute_primary_derivative sums.
void setup_derivative(const void* station, fixed* ratios, TIDE_TERM* terms, U32 t)
{
    const auto* st = static_cast<const PRIMARY_TIDE_DATA*>(station);
    compute_local_tide_data(st, terms, t);
    for (S32 i = 0; i < st->count; ++i)
        terms[i].amplitude = fixed_multiply(terms[i].amplitude, ratios[i]);
}

fixed evaluate_tide_derivative(const void* station, fixed*, TIDE_TERM* terms, U32 t)
{
    return compute_primary_derivative(static_cast<const PRIMARY_TIDE_DATA*>(station), terms, t);
}

// Shrinks a bracket with opposite signs at its ends until it is 60 s or less, then returns its
// secant point. Each probe lies two thirds toward the secant point and one third toward the
// midpoint: d 3600 with secant offset 600 gives (1800 + 1200) / 3 = 1000 s past left. A probe not
// strictly inside falls back to the midpoint.
U32 search_zero(const void* context, fixed* ratios, TIDE_TERM* terms, U32 last_setup, U32 left, U32 right,
                fixed value_left, fixed value_right, setup_fn setup, evaluate_fn evaluate)
{
    for (;;) {
        const U32 d = right - left;
        const U32 s = Secant(value_left, value_right, d);
        if (d <= 60)
            return left + s;
        U32 mid = left + (d / 2 + 2 * s) / 3;
        if (!(mid > left && mid < right))
            mid = left + d / 2;
        if (Distance(mid, last_setup) > PREPARATION_SPAN) {
            setup(context, ratios, terms, mid);
            last_setup = mid;
        }
        const fixed v = evaluate(context, ratios, terms, mid);
        if (v == 0)
            return mid;
        // The end sharing the probe's sign is replaced, so the two ends keep opposite signs.
        if (fixed_same_sign(v, value_left)) {
            left = mid;
            value_left = v;
        } else {
            right = mid;
            value_right = v;
        }
    }
}

void next_primary_tide(TIDE_EVENT* out, const PRIMARY_TIDE_DATA* station, U32 t, fixed* ratios)
{
    Search(out, station, t, ratios, true);
}

void previous_primary_tide(TIDE_EVENT* out, const PRIMARY_TIDE_DATA* station, U32 t, fixed* ratios)
{
    Search(out, station, t, ratios, false);
}

// ---- Secondary stations ----

namespace {

constexpr fixed HALF = 0x8000;

S32 RoundTimes(fixed w, S32 x) { return round_fixed_to_int(fixed_multiply_int(w, x)); }

const EXTREME& At(const EXTREMES_RING* r, int i) { return r->slot[((i % RING_SLOTS) + RING_SLOTS) % RING_SLOTS]; }

void TideRing(EXTREMES_RING* r, const SECONDARY_TIDE_DATA* sec)
{
    r->step = SEARCH_STEP;
    r->station = sec;
    r->reference = sec->reference;
    r->search_next = search_next_tide_extreme;
    r->search_previous = search_previous_tide_extreme;
    r->is_null = is_null_tide_extreme;
    r->corrected_time = compute_secondary_tide_time;
    r->after_advance = skip_slack_search;
}

} // namespace

// The value is the reference height at the event's time, also for a NOTIDE event at the search
// bound.
void search_next_tide_extreme(EXTREME* out, const void* station, U32 t, fixed* ratios)
{
    const auto* st = static_cast<const PRIMARY_TIDE_DATA*>(station);
    TIDE_EVENT e;
    next_primary_tide(&e, st, t, ratios);
    out->time = e.time;
    out->kind = e.kind;
    out->value = compute_primary_tide(st, e.time);
}

void search_previous_tide_extreme(EXTREME* out, const void* station, U32 t, fixed* ratios)
{
    const auto* st = static_cast<const PRIMARY_TIDE_DATA*>(station);
    TIDE_EVENT e;
    previous_primary_tide(&e, st, t, ratios);
    out->time = e.time;
    out->kind = e.kind;
    out->value = compute_primary_tide(st, e.time);
}

bool is_null_tide_extreme(const EXTREME* e) { return e->kind == NOTIDE; }

void skip_slack_search(EXTREMES_RING*, const void*, fixed*) {}

// Piecewise linear: low gives 0, zero gives 0.5 and high gives 1.0. With low -1000 and high 2000,
// -500 gives 0.5 - 500/2000 = 0.25 and 1000 gives 0.5 + 1000/4000 = 0.75. The divisions run only
// for low < v < 0 or 0 <= v < high, so their divisors are positive.
fixed range_position(const EXTREMES_RING* r, S32 v)
{
    if (v >= r->high)
        return 0x10000;
    if (v <= r->low)
        return 0;
    if (v < 0)
        return HALF - fixed_long_ratio((U32)-v, (U32)(-2 * r->low));
    return HALF + fixed_long_ratio((U32)v, (U32)(2 * r->high));
}

// The time difference follows range position from low_time to high_time: 600 and 1800 at position
// 0.75 add 1500 to the reference time. This reads low and high, so update_extremes must run first.
void compute_secondary_tide_time(EXTREMES_RING* r, int i)
{
    const auto* sec = static_cast<const SECONDARY_TIDE_DATA*>(r->station);
    EXTREME& e = r->slot[i];
    const fixed c = range_position(r, e.value);
    e.corrected_time = e.time + (U32)sec->low_time + (U32)RoundTimes(c, sec->high_time - sec->low_time);
}

// low and high span the ten slots from next - 5 to next + 4. Weight w falls from 1.0 at the
// previous corrected time to 0 at the next. A bound then moves toward the oldest slot's value by 1
// - w of the gap and toward the newest's by w: high 2000, newest 2400 and w 0.25 give 2100.
void update_extremes(EXTREMES_RING* r, U32 t)
{
    S32 lo = At(r, r->next - 5).value, hi = lo;
    for (int k = -4; k <= 4; ++k) {
        const S32 v = At(r, r->next + k).value;
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
    }
    const S64 cn = r->slot[r->next].corrected_time, cp = r->slot[r->previous].corrected_time;
    fixed w;
    if (cn == cp)
        w = HALF;
    else if ((S64)t >= cn) // past a refused advance
        w = 0;
    else if ((S64)t <= cp)
        w = 0x10000;
    else
        w = fixed_long_ratio((U32)(cn - t), (U32)(cn - cp));
    const S32 vo = At(r, r->next - 6).value, vn = At(r, r->next + 5).value;
    if (hi < vo)
        hi = vo + RoundTimes(w, hi - vo);
    if (lo > vo)
        lo = vo + RoundTimes(w, lo - vo);
    if (hi < vn)
        hi = hi + RoundTimes(w, vn - hi);
    if (lo > vn)
        lo = lo + RoundTimes(w, vn - lo);
    r->low = lo;
    r->high = hi;
}

// Overwrites the oldest slot with the reference extreme searched from step after the newest, then
// moves next up one. corrected_time takes the raw time before the hook recomputes it.
bool advance_extremes(EXTREMES_RING* r, fixed* ratios)
{
    const int newest = (r->next + 5) % RING_SLOTS, oldest = (r->next + 6) % RING_SLOTS;
    if (r->is_null(&r->slot[newest]))
        return false;
    EXTREME& e = r->slot[oldest];
    r->search_next(&e, r->reference, r->slot[newest].time + r->step, ratios);
    e.corrected_time = e.time;
    r->previous = r->next;
    r->next = (r->next + 1) % RING_SLOTS;
    r->corrected_time(r, oldest);
    r->after_advance(r, r->reference, ratios);
    return true;
}

void follow_extremes(EXTREMES_RING* r, U32 t, fixed* ratios)
{
    while (r->slot[r->next].corrected_time < t)
        if (!advance_extremes(r, ratios))
            return;
    update_extremes(r, t);
}

// Slot 5 takes the last extreme before t, slots 4 to 0 earlier ones and slots 6 to 11 later ones.
// next is placed by raw times first. update_extremes then sets low and high, which the corrected
// times need. Finally next moves back while the slot before it is corrected past t, since time
// differences can carry an extreme across t.
void load_extremes_array(EXTREMES_RING* r, const void* station, U32 t, fixed* ratios)
{
    r->reference = station;
    r->next = 6;
    r->previous = 5;
    r->search_previous(&r->slot[5], station, t, ratios);
    for (int i = 4; i >= 0; --i)
        r->search_previous(&r->slot[i], station, r->slot[i + 1].time - r->step, ratios);
    r->search_next(&r->slot[6], station, r->slot[5].time + r->step, ratios);
    for (int i = 7; i < RING_SLOTS; ++i)
        r->search_next(&r->slot[i], station, r->slot[i - 1].time + r->step, ratios);
    for (EXTREME& e : r->slot)
        e.corrected_time = e.time;
    while (r->next < RING_SLOTS - 1 && r->slot[r->next].corrected_time < t) {
        r->previous = r->next;
        ++r->next;
    }
    update_extremes(r, t);
    for (int i = 0; i < RING_SLOTS; ++i)
        r->corrected_time(r, i);
    while (r->next > 1 && r->slot[r->next - 1].corrected_time > t) {
        --r->next;
        r->previous = r->next - 1;
    }
    r->after_advance(r, station, ratios);
    while (r->slot[r->next].corrected_time < t)
        if (!advance_extremes(r, ratios))
            return;
    update_extremes(r, t);
}

// Linear between the bracketing extremes: previous 1000 corrected to 1600 and next 23000 corrected
// to 23400 send 12500 to 1000 + 22000 * 10900 / 21800 = 12000.
U32 map_to_reference(const EXTREMES_RING* r, U32 t)
{
    const EXTREME &p = r->slot[r->previous], &n = r->slot[r->next];
    const S64 dc = (S64)n.corrected_time - p.corrected_time;
    if (dc == 0)
        return p.time;
    const S64 dt = (S64)n.time - p.time;
    return (U32)((S64)p.time + dt * ((S64)t - p.corrected_time) / dc);
}

// Ratio and added height both follow the range position of h: low water gives low_ratio * h +
// low_add, and high water gives high_ratio * h + high_add.
S32 secondary_tide_height(const EXTREMES_RING* r, const SECONDARY_TIDE_DATA* sec, S32 h)
{
    const fixed c = range_position(r, h);
    const fixed ratio = fixed_add(sec->low_ratio, fixed_multiply(c, sec->high_ratio - sec->low_ratio));
    return RoundTimes(c, sec->high_add - sec->low_add) + RoundTimes(ratio, h) + sec->low_add;
}

// Each sample moves the ring to t, maps t to reference time, rebuilds the terms when that time
// lies beyond PREPARATION_SPAN from the last build, and converts the reference height.
void compute_secondary_tide_array(const SECONDARY_TIDE_DATA* sec, U32 t0, U32 step, U32 count, S32* out,
                                  fixed* ratios)
{
    EXTREMES_RING r;
    TideRing(&r, sec);
    load_extremes_array(&r, sec->reference, t0, ratios);
    const PRIMARY_TIDE_DATA* ref = sec->reference;
    TIDE_TERM terms[TC_MAX_CONSTITUENTS];
    U32 last = map_to_reference(&r, t0);
    compute_local_tide_data(ref, terms, last);
    U32 t = t0;
    for (U32 i = 0; i < count; ++i, t += step) {
        follow_extremes(&r, t, ratios);
        const U32 tm = map_to_reference(&r, t);
        if (Distance(tm, last) > PREPARATION_SPAN) {
            compute_local_tide_data(ref, terms, tm);
            last = tm;
        }
        out[i] = secondary_tide_height(&r, sec, round_fixed_to_int(sum_components(ref, terms, tm)));
    }
}

// Emits the next extreme with its height converted at its corrected time. It then advances until
// the next extreme lies at least SEARCH_STEP later, so closer ones are passed over; after the last
// event no advance is made.
void next_secondary_tides(const SECONDARY_TIDE_DATA* sec, U32 t, SECONDARY_EVENT* out, U32 count, fixed* ratios)
{
    EXTREMES_RING r;
    TideRing(&r, sec);
    load_extremes_array(&r, sec->reference, t, ratios);
    for (U32 k = 0; k < count;) {
        const int g = r.next;
        const EXTREME e = r.slot[g];
        update_extremes(&r, e.corrected_time);
        out[k++] = {(S32)e.kind, e.corrected_time, secondary_tide_height(&r, sec, e.value)};
        if (k == count)
            break;
        bool refused = false;
        while (r.slot[r.next].corrected_time < e.corrected_time + SEARCH_STEP)
            if (!advance_extremes(&r, ratios)) {
                refused = true;
                break;
            }
        if (!refused)
            update_extremes(&r, e.corrected_time + SEARCH_STEP);
    }
}

} // namespace tce
