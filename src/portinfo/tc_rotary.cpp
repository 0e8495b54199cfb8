/*
 * Computes rotary currents, whose velocity is the sum of two harmonic axes, as speed and
 * direction, and finds and classifies their extremes. Axis terms are prepared from global tide
 * data and reused until the time moves more than PREPARATION_SPAN away, and samples turn the two
 * axis sums into polar form. Local extremes come from a stepped search for sign changes of a
 * derivative, refined by search_zero. Extremes of one kind within ROTARY_MERGE are merged into the
 * strongest and then named flood, ebb or slack by direction. Secondary stations keep an
 * EXTREMES_RING of reference extremes and correct times, speeds and directions from its slots.
 */
#include "portinfo/tc_rotary.h"

namespace tce {

namespace {

U32 Distance(U32 a, U32 b) { return a > b ? a - b : b - a; }

// round(w x n) for spans beyond what a 16.16 product holds.
S64 RoundProduct(fixed w, S64 n)
{
    const S64 p = (S64)w * n;
    // Rounds half away from zero. Example: w = 0x8000 (one half) and n = 3 give 2, and n = -3
    // gives -2.
    return p >= 0 ? (p + 0x8000) >> 16 : -((-p + 0x8000) >> 16);
}

// The scaled copies hold each amplitude times its component ratio, for the derivative to read.
struct RotaryTerms {
    TIDE_TERM major[TC_MAX_CONSTITUENTS];
    TIDE_TERM minor[TC_MAX_CONSTITUENTS];
    TIDE_TERM major_scaled[TC_MAX_CONSTITUENTS];
    TIDE_TERM minor_scaled[TC_MAX_CONSTITUENTS];
};

// Both axes at one instant; the major axis' meridian serves both.
void compute_primary_rotary_data(const PRIMARY_ROTARY_DATA* r, RotaryTerms* terms, U32 t)
{
    GLOBAL_TIDE_DATA g;
    // Global data is computed at t less the major axis' meridian. If that fails, every term is
    // zeroed, so the sums give 0 and a sample reports no speed.
    if (!compute_global_tide_data(&g, t - (U32)r->major->meridian)) {
        for (S32 i = 0; i < r->major->count; ++i)
            terms->major[i] = {0, 0};
        for (S32 i = 0; i < r->minor->count; ++i)
            terms->minor[i] = {0, 0};
        return;
    }
    set_tide_data(r->major, &g, terms->major);
    set_tide_data(r->minor, &g, terms->minor);
}

// The plain terms and the ratio-scaled copies the derivative reads.
void setup_rotary(const PRIMARY_ROTARY_DATA* r, const fixed* ratios, RotaryTerms* terms, U32 t)
{
    compute_primary_rotary_data(r, terms, t);
    // ratios holds the major axis' ratios first, then the minor axis' ratios.
    const fixed* minorRatios = ratios + r->major->count;
    for (S32 i = 0; i < r->major->count; ++i)
        terms->major_scaled[i] = {fixed_multiply(terms->major[i].amplitude, ratios[i]), terms->major[i].phase};
    for (S32 i = 0; i < r->minor->count; ++i)
        terms->minor_scaled[i] = {fixed_multiply(terms->minor[i].amplitude, minorRatios[i]), terms->minor[i].phase};
}

void Sample(current_data* out, const PRIMARY_ROTARY_DATA* r, const RotaryTerms* terms, U32 t)
{
    const fixed x = sum_components(r->major, terms->major, t);
    const fixed y = sum_components(r->minor, terms->minor, t);
    fixed a, m;
    // a is read as a fraction of a turn, since it is multiplied by FULL_TURN, and m as the speed.
    cartesian_to_polar(x, y, &a, &m);
    const S32 speed = round_fixed_to_int(m);
    // A rounded speed of 0 or less gives direction 0 and speed 0.
    if (speed <= 0) {
        *out = {0, 0};
        return;
    }
    U32 dir = (U32)round_fixed_to_int(fixed_multiply_int(a, FULL_TURN)) + r->reference_direction;
    while (dir >= FULL_TURN)
        dir -= FULL_TURN;
    *out = {dir, (UINT)speed};
}

// What the zero search of the derivative reads.
struct SearchContext {
    const PRIMARY_ROTARY_DATA* rotary;
    RotaryTerms* terms;
};

// These adapters have the callback shape search_zero takes. The TIDE_TERM argument goes unused
// because the terms live in the context.
void SetupSearch(const void* context, fixed* ratios, TIDE_TERM*, U32 t)
{
    const auto* c = static_cast<const SearchContext*>(context);
    setup_rotary(c->rotary, ratios, c->terms, t);
}

fixed evaluate_rotary_current_derivative(const void* context, fixed*, TIDE_TERM*, U32 t)
{
    const auto* c = static_cast<const SearchContext*>(context);
    const RotaryTerms* s = c->terms;
    return compute_rotary_derivative(c->rotary, t, s->major, s->minor, s->major_scaled, s->minor_scaled);
}

void LocalSearch(TIDE_EVENT* out, const PRIMARY_ROTARY_DATA* r, U32 t, fixed* ratios, bool forward)
{
    const U32 t0 = t;
    // A forward search that starts this close to the top of the U32 range ends at once with
    // NO_EXTREME, so adding a bound cannot wrap.
    if (forward && t0 > 0xFFFFFFFFu - SEARCH_BOUND) {
        *out = {NO_EXTREME, t};
        return;
    }
    // Ratios use the row of the shorter minimum period of the two axes, with the major axis'
    // ratios first.
    const int row = min_period_index(search_min_period(r->major), search_min_period(r->minor));
    compute_component_ratios(r->major, row, ratios);
    compute_component_ratios(r->minor, row, ratios + r->major->count);
    RotaryTerms terms;
    SearchContext ctx{r, &terms};
    setup_rotary(r, ratios, &terms, t);
    U32 last = t;
    // D reuses the prepared terms while x stays within PREPARATION_SPAN of the last preparation,
    // and prepares them again beyond that.
    auto D = [&](U32 x) {
        if (Distance(x, last) > PREPARATION_SPAN) {
            setup_rotary(r, ratios, &terms, x);
            last = x;
        }
        return evaluate_rotary_current_derivative(&ctx, ratios, nullptr, x);
    };
    // Forward bounds lie after t; backward ones before it (0 near the epoch).
    const U32 start_bound = forward ? t0 + CURRENT_BOUND : (t0 > CURRENT_BOUND ? t0 - CURRENT_BOUND : 0);
    const U32 bound = forward ? t0 + CURRENT_BOUND : (t0 > SEARCH_BOUND ? t0 - SEARCH_BOUND : 0);
    auto within = [&](U32 x, U32 b) { return forward ? x < b : x > b; };
    fixed d = D(t);
    // A zero derivative at the start gives no sign to compare, so t moves by ZERO_STEP until it is
    // nonzero. Leaving start_bound, or reaching the epoch when going backward, ends with
    // NO_EXTREME.
    while (d == 0) {
        if (!forward && t < ZERO_STEP) {
            *out = {NO_EXTREME, t};
            return;
        }
        t = forward ? t + ZERO_STEP : t - ZERO_STEP;
        if (!within(t, start_bound)) {
            *out = {NO_EXTREME, t};
            return;
        }
        d = D(t);
    }
    // Walks by CURRENT_STEP until the derivative changes sign or hits exactly 0.
    while (within(t, bound)) {
        if (!forward && t < CURRENT_STEP)
            break;
        const U32 tn = forward ? t + CURRENT_STEP : t - CURRENT_STEP;
        const fixed dn = D(tn);
        // D is minus the rate of change of the squared speed: D <= 0 on the
        // earlier side means a rising speed, so the extreme is a maximum.
        const fixed earlier = forward ? d : dn, later = forward ? dn : d;
        const U32 kind = forward ? (earlier <= 0 ? SPEED_MAXIMUM : SPEED_MINIMUM)
                                 : (later <= 0 ? SPEED_MINIMUM : SPEED_MAXIMUM);
        if (dn == 0) {
            *out = {kind, tn};
            return;
        }
        // A sign change inside the bound is refined by search_zero over the bracket, always passed
        // earlier time first, with last as the time the terms were prepared for.
        if (!fixed_same_sign(d, dn)) {
            if (!within(tn, bound)) {
                *out = {NO_EXTREME, tn};
                return;
            }
            out->kind = kind;
            out->time = forward ? search_zero(&ctx, ratios, nullptr, last, t, tn, d, dn, SetupSearch,
                                              evaluate_rotary_current_derivative)
                                : search_zero(&ctx, ratios, nullptr, last, tn, t, dn, d, SetupSearch,
                                              evaluate_rotary_current_derivative);
            return;
        }
        t = tn;
        d = dn;
    }
    *out = {NO_EXTREME, t};
}

// A stronger maximum is faster, and a stronger minimum is slower.
bool Stronger(U32 kind, U32 speed, U32 best)
{
    return kind == SPEED_MAXIMUM ? speed > best : speed < best;
}

// The strongest of the extremes of one kind that lie within three hours of
// each other, the first (last) one after (before) t.
void Merged(ROTARY_EVENT* out, const PRIMARY_ROTARY_DATA* r, U32 t, fixed* ratios, bool forward)
{
    // The scan starts ROTARY_LEAD before t (after t when going backward), so an extreme just past
    // t is also compared with its close neighbours on the other side.
    U32 a = forward ? (t > ROTARY_LEAD ? t - ROTARY_LEAD : 0) : t + ROTARY_LEAD;
    // local steps ZERO_STEP past from so the extreme at from itself is not found again. Going
    // backward near 0, it gives NO_EXTREME.
    auto local = [&](TIDE_EVENT* e, U32 from) {
        if (forward)
            next_local_primary_rotary(e, r, from + ZERO_STEP, ratios);
        else if (from < ZERO_STEP)
            *e = {NO_EXTREME, from};
        else
            previous_local_primary_rotary(e, r, from - ZERO_STEP, ratios);
    };
    for (;;) {
        TIDE_EVENT b;
        local(&b, a);
        if (b.kind == NO_EXTREME) {
            *out = {NOCURR, b.time, 0, 0};
            return;
        }
        current_data best;
        compute_primary_rotary(&best, r, b.time);
        U32 scanned = b.time;
        for (;;) {
            TIDE_EVENT f;
            local(&f, scanned);
            // The inner scan stops on no extreme, on one farther than ROTARY_MERGE from b, or on a
            // search that did not move past the last time scanned.
            if (f.kind == NO_EXTREME || Distance(f.time, b.time) > ROTARY_MERGE ||
                (forward ? f.time <= scanned : f.time >= scanned))
                break;
            if (f.kind == b.kind) {
                current_data cd;
                compute_primary_rotary(&cd, r, f.time);
                if (Stronger(b.kind, cd.speed, best.speed)) {
                    b = f;
                    best = cd;
                }
            }
            scanned = f.time;
        }
        // Only a cluster whose strongest member lies beyond t in the search direction is reported,
        // and its kind then becomes a flood, ebb or slack kind.
        if (forward ? b.time > t : b.time < t) {
            *out = {b.kind, b.time, best.direction, best.speed};
            out->kind = identify_rotary_event(out, r, ratios);
            return;
        }
        if (a == b.time)
            ++a; // a search that does not move on ends the loop all the same
        else
            a = b.time;
    }
}

// Connects the ring's callbacks to the rotary search and correction routines in this file,
// stepping by CURRENT_STEP.
void RotaryRing(EXTREMES_RING* r, const SECONDARY_CURRENT_DATA* sec)
{
    r->step = CURRENT_STEP;
    r->station = sec;
    r->reference = sec->reference;
    r->search_next = search_next_rotary_extreme;
    r->search_previous = search_previous_rotary_extreme;
    r->is_null = is_null_rotary_extreme;
    r->corrected_time = compute_secondary_rotary_time;
    r->after_advance = skip_slack_search;
}

// Position of a speed between the ring's weakest and strongest extremes.
fixed SpeedPosition(const EXTREMES_RING* r, S32 speed)
{
    if (speed <= r->low)
        return 0;
    if (speed >= r->high)
        return 0x10000;
    // Example: low 20, high 100 and speed 60 give 0x8000, one half.
    return fixed_long_ratio((U32)(speed - r->low), (U32)(r->high - r->low));
}

} // namespace

void compute_primary_rotary(current_data* out, const PRIMARY_ROTARY_DATA* rotary, U32 t)
{
    RotaryTerms terms;
    compute_primary_rotary_data(rotary, &terms, t);
    Sample(out, rotary, &terms, t);
}

void compute_primary_rotary_array(const PRIMARY_ROTARY_DATA* rotary, U32 t0, U32 step, U32 count, current_data* out)
{
    RotaryTerms terms;
    // Terms prepared at t0 serve each sample until t has moved more than PREPARATION_SPAN past the
    // last preparation.
    compute_primary_rotary_data(rotary, &terms, t0);
    U32 last = t0, t = t0;
    for (U32 i = 0; i < count; ++i) {
        Sample(&out[i], rotary, &terms, t);
        t += step;
        if (t - last > PREPARATION_SPAN) {
            compute_primary_rotary_data(rotary, &terms, t);
            last = t;
        }
    }
}

fixed compute_rotary_derivative(const PRIMARY_ROTARY_DATA* r, U32 t, const TIDE_TERM* major, const TIDE_TERM* minor,
                                const TIDE_TERM* major_scaled, const TIDE_TERM* minor_scaled)
{
    const fixed x = sum_components(r->major, major, t), y = sum_components(r->minor, minor, t);
    const fixed dx = compute_primary_derivative(r->major, major_scaled, t);
    const fixed dy = compute_primary_derivative(r->minor, minor_scaled, t);
    // The dot product x·dx + y·dy of the axis values and their scaled derivatives. Each factor
    // passes through fixed_scale by 128 before the multiply.
    return fixed_add(fixed_multiply(fixed_scale(dx, 128), fixed_scale(x, 128)),
                     fixed_multiply(fixed_scale(dy, 128), fixed_scale(y, 128)));
}

void next_local_primary_rotary(TIDE_EVENT* out, const PRIMARY_ROTARY_DATA* rotary, U32 t, fixed* ratios)
{
    LocalSearch(out, rotary, t, ratios, true);
}

void previous_local_primary_rotary(TIDE_EVENT* out, const PRIMARY_ROTARY_DATA* rotary, U32 t, fixed* ratios)
{
    LocalSearch(out, rotary, t, ratios, false);
}

bool on_ebb_side(U32 flood, U32 ebb, U32 direction)
{
    // Directions split at the midline between the flood and ebb directions, and the half turn
    // after it holds ebb. Example with F = FULL_TURN: flood 0 and ebb F/2 give from = F/4.
    // Direction F/2 then gives d = F/4, the ebb side, while direction 0 gives 3F/4, the flood
    // side.
    const U32 m = (flood + ebb) / 2;
    const U32 from = ebb < flood ? m + FULL_TURN - FULL_TURN / 2 : m;
    // Adding 2·FULL_TURN keeps the difference nonnegative before the modulo.
    const U32 d = (direction + 2 * FULL_TURN - from % FULL_TURN) % FULL_TURN;
    return d > 0 && d < FULL_TURN / 2;
}

U32 identify_rotary_event(const ROTARY_EVENT* e, const PRIMARY_ROTARY_DATA* r, fixed* ratios)
{
    // A maximum is named by its own direction. A minimum is named by the direction at the next
    // local extreme one CURRENT_STEP later, so a slack is named by the current that follows it.
    if (e->kind == SPEED_MAXIMUM)
        return on_ebb_side(r->flood_direction, r->ebb_direction, e->direction) ? MAX_EBB : MAX_FLOOD;
    TIDE_EVENT n;
    next_local_primary_rotary(&n, r, e->time + CURRENT_STEP, ratios);
    current_data cd;
    compute_primary_rotary(&cd, r, n.time);
    return on_ebb_side(r->flood_direction, r->ebb_direction, cd.direction) ? SLACK_BEFORE_EBB : SLACK_BEFORE_FLOOD;
}

U32 identify_rotary(U32 kind)
{
    // Kinds below 4 index the table, and any other kind gives NOCURR.
    static const U32 type[4] = {FLOOD_CURRENT, EBB_CURRENT, EBB_CURRENT, FLOOD_CURRENT};
    return kind < 4 ? type[kind] : NOCURR;
}

void next_primary_rotary(ROTARY_EVENT* out, const PRIMARY_ROTARY_DATA* rotary, U32 t, fixed* ratios)
{
    Merged(out, rotary, t, ratios, true);
}

void previous_primary_rotary(ROTARY_EVENT* out, const PRIMARY_ROTARY_DATA* rotary, U32 t, fixed* ratios)
{
    Merged(out, rotary, t, ratios, false);
}

void search_next_rotary_extreme(EXTREME* out, const void* rotary, U32 t, fixed* ratios)
{
    ROTARY_EVENT e;
    next_primary_rotary(&e, static_cast<const PRIMARY_ROTARY_DATA*>(rotary), t, ratios);
    // The reference time also seeds corrected_time, which compute_secondary_rotary_time later
    // replaces. value holds the speed.
    out->time = e.time;
    out->corrected_time = e.time;
    out->kind = e.kind;
    out->value = (S32)e.speed;
    out->direction = e.direction;
}

void search_previous_rotary_extreme(EXTREME* out, const void* rotary, U32 t, fixed* ratios)
{
    ROTARY_EVENT e;
    previous_primary_rotary(&e, static_cast<const PRIMARY_ROTARY_DATA*>(rotary), t, ratios);
    out->time = e.time;
    out->corrected_time = e.time;
    out->kind = e.kind;
    out->value = (S32)e.speed;
    out->direction = e.direction;
}

bool is_null_rotary_extreme(const EXTREME* e) { return e->kind == NOCURR; }

void compute_secondary_rotary_time(EXTREMES_RING* r, int i)
{
    const auto* sec = static_cast<const SECONDARY_CURRENT_DATA*>(r->station);
    EXTREME& e = r->slot[i];
    // The speed's position between the ring's weakest and strongest extremes sets how far the
    // correction goes from base toward base + span.
    const fixed w = SpeedPosition(r, e.value);
    S64 base, span;
    const S64 maxMid = ((S64)sec->ebb_time + sec->flood_time) / 2;
    switch (e.kind) {
    case MAX_FLOOD:
    case MAX_EBB:
        // Maxima start at the mean of the two slack times and move toward their own maximum time.
        // Example: slack ebb 600, slack flood 1200 and flood 1800 give base 900 and span 900, so w
        // of one half shifts a flood maximum by 1350 s.
        base = ((S64)sec->slack_ebb_time + sec->slack_flood_time) / 2;
        span = (e.kind == MAX_FLOOD ? sec->flood_time : sec->ebb_time) - base;
        break;
    case SLACK_BEFORE_FLOOD:
        // Slacks start at their own time and move toward the mean of the two maximum times.
        base = sec->slack_flood_time;
        span = maxMid - base;
        break;
    case SLACK_BEFORE_EBB:
        base = sec->slack_ebb_time;
        span = maxMid - base;
        break;
    default:
        // Other kinds shift by the mean of the two maximum times, with no span.
        base = (2 * (S64)sec->ebb_time + 2 * (S64)sec->flood_time) / 4;
        span = 0;
    }
    e.corrected_time = (U32)((S64)e.time + base + RoundProduct(w, span));
}

S32 interpolate_rotary_data(const EXTREMES_RING* r, S32 speed, const SECONDARY_CURRENT_DATA* sec)
{
    const fixed w = SpeedPosition(r, speed);
    // The weight e starts at one half. It moves with the speed's position toward the flood values
    // when the next event is a flood maximum or a slack before ebb, and toward the ebb values when
    // it is an ebb maximum or a slack before flood.
    fixed e = 0x8000;
    switch (r->slot[r->next].kind) {
    case MAX_FLOOD:
    case SLACK_BEFORE_EBB:
        e = 0x8000 + fixed_scale(w, 2);
        break;
    case MAX_EBB:
    case SLACK_BEFORE_FLOOD:
        e = 0x8000 - fixed_scale(w, 2);
        break;
    default:
        break;
    }
    // e = 0 gives the ebb add and ratio, and e = 0x10000 gives the flood ones. The speed is scaled
    // by the ratio, then the add is added.
    const S64 addition = sec->ebb_add + RoundProduct(e, (S64)sec->flood_add - sec->ebb_add);
    const fixed ratio = fixed_add(sec->ebb_ratio, fixed_multiply(e, sec->flood_ratio - sec->ebb_ratio));
    const S64 v = addition + RoundProduct(ratio, speed);
    return v < 0 ? 0 : (S32)v; // speeds are magnitudes
}

U32 secondary_rotary_direction(const EXTREMES_RING* r, const U16 dirs[2], U32 direction)
{
    // The reference direction is placed between the previous extreme's direction and that of the
    // next maximum, which is the slot after the next one when the next is a slack. Any missing
    // extreme gives NO_DIRECTION.
    const EXTREME& next = r->slot[r->next];
    const EXTREME& prev = r->slot[r->previous];
    if (next.kind == NOCURR)
        return NO_DIRECTION;
    U32 b;
    S64 c;
    if (next.kind == SLACK_BEFORE_FLOOD || next.kind == SLACK_BEFORE_EBB) {
        const EXTREME& M = r->slot[(r->next + 1) % RING_SLOTS];
        if (M.kind == NOCURR || prev.kind == NOCURR)
            return NO_DIRECTION;
        b = M.kind;
        c = M.direction;
    } else {
        if (prev.kind == NOCURR)
            return NO_DIRECTION;
        b = next.kind;
        c = next.direction;
    }
    S64 d = prev.direction;
    const S64 a = direction;
    // X tells whether a lies strictly inside the arc going up from c to d, wrapping past north
    // when c is above d.
    const bool X = c < d ? (c < a && a < d) : (a > c || a < d);
    // Outside that arc, the kind's role swaps (0 and 1 trade places, others give 0) and c moves a
    // turn up when it is not above d. Inside the arc, c and d swap, with c a turn up when the arc
    // wraps, so the arc always runs from d up to c.
    if (!X) {
        b = b < 2 ? 1 - b : 0;
        if (d >= c)
            c += FULL_TURN;
    } else if (c < d) {
        const S64 s = c;
        c = d;
        d = s;
    } else {
        const S64 s = c;
        c = d + FULL_TURN;
        d = s;
    }
    // e is where a lies on that arc: 0 at c and 0x10000 at d. An a below d is lifted a turn first.
    const S64 a2 = a < d ? a + FULL_TURN : a;
    const fixed e = c - a2 < 0 ? 0 : fixed_long_ratio((U32)(c - a2), (U32)(c - d));
    S64 f, g;
    // The secondary's flood and ebb directions bound the result, with g lifted a turn when it is
    // below f: e = 0 gives g, and e = 0x10000 gives f.
    if (b != 0) {
        f = dirs[1];
        g = dirs[0] + (dirs[0] < dirs[1] ? FULL_TURN : 0);
    } else {
        f = dirs[0];
        g = dirs[1] + (dirs[1] < dirs[0] ? FULL_TURN : 0);
    }
    S64 res = g - RoundProduct(e, g - f);
    // A full turn is north again.
    while (res >= FULL_TURN)
        res -= FULL_TURN;
    while (res < 0)
        res += FULL_TURN;
    return (U32)res;
}

void compute_secondary_rotary_array(const SECONDARY_CURRENT_DATA* sec, U32 t0, U32 step, U32 count,
                                    current_data* out, UINT* kinds, fixed* ratios)
{
    // The ring is loaded with the reference's extremes around t0. Each output time is then mapped
    // to the reference time whose sample gets corrected.
    EXTREMES_RING r{};
    RotaryRing(&r, sec);
    const auto* ref = static_cast<const PRIMARY_ROTARY_DATA*>(sec->reference);
    load_extremes_array(&r, ref, t0, ratios);
    const U16 dirs[2] = {sec->flood_direction, sec->ebb_direction};
    RotaryTerms terms;
    U32 last = map_to_reference(&r, t0);
    compute_primary_rotary_data(ref, &terms, last);
    U32 t = t0;
    for (U32 i = 0; i < count; ++i, t += step) {
        follow_extremes(&r, t, ratios);
        const U32 tm = map_to_reference(&r, t);
        // Distance lets the mapped time lie on either side of the last preparation.
        if (Distance(tm, last) > PREPARATION_SPAN) {
            compute_primary_rotary_data(ref, &terms, tm);
            last = tm;
        }
        current_data cd;
        Sample(&cd, ref, &terms, tm);
        // The direction is mapped and the speed interpolated from the ring's slots, and kinds
        // comes from the next slot's event kind.
        out[i] = {secondary_rotary_direction(&r, dirs, cd.direction), (UINT)interpolate_rotary_data(&r, (S32)cd.speed, sec)};
        kinds[i] = identify_rotary(r.slot[r.next].kind);
    }
}

void next_secondary_rotaries(const SECONDARY_CURRENT_DATA* sec, U32 t, ROTARY_EVENT* out, U32 count, fixed* ratios)
{
    if (count == 0)
        return;
    EXTREMES_RING r{};
    RotaryRing(&r, sec);
    load_extremes_array(&r, sec->reference, t, ratios);
    const U16 dirs[2] = {sec->flood_direction, sec->ebb_direction};
    for (U32 k = 0; k < count;) {
        // Each output is the ring's next slot at its corrected time. The ring is updated to that
        // time first, so direction and speed read the slots around it.
        const EXTREME e = r.slot[r.next];
        update_extremes(&r, e.corrected_time);
        out[k++] = {e.kind, e.corrected_time, secondary_rotary_direction(&r, dirs, e.direction),
                    (U32)interpolate_rotary_data(&r, e.value, sec)};
        if (k == count)
            break;
        bool refused = false;
        // Advances until the next slot lies at least CURRENT_STEP after this event. If the ring
        // refuses to advance, no update is made at the new time.
        while (r.slot[r.next].corrected_time < e.corrected_time + CURRENT_STEP)
            if (!advance_extremes(&r, ratios)) {
                refused = true;
                break;
            }
        if (!refused)
            update_extremes(&r, e.corrected_time + CURRENT_STEP);
    }
}

} // namespace tce
