#include "portinfo/tc_tide.h"

namespace tce {

namespace {

U32 Distance(U32 a, U32 b) { return a > b ? a - b : b - a; }

// The time of the zero by linear interpolation over d seconds.
U32 Secant(fixed vl, fixed vr, U32 d) { return (U32)round_fixed_to_int(fixed_multiply_int(fixed_divide(vl, vl - vr), (S32)d)); }

void Search(TIDE_EVENT* out, const PRIMARY_TIDE_DATA* st, U32 t, fixed* ratios, bool forward)
{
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
    auto prepare = [&](U32 x) {
        if (Distance(x, last) > PREPARATION_SPAN) {
            setup_derivative(st, ratios, terms, x);
            last = x;
        }
    };
    fixed v = evaluate_tide_derivative(st, ratios, terms, t);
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
    out->time = forward ? search_zero(st, ratios, terms, last, t, tn, v, vn, setup_derivative, evaluate_tide_derivative)
                        : search_zero(st, ratios, terms, last, tn, t, vn, v, setup_derivative, evaluate_tide_derivative);
}

} // namespace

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

} // namespace tce
