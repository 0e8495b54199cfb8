/*
 * Wraps the tide, current and rotary engines, which work in unsigned engine seconds and integer
 * thousandths, in calls that take signed clock seconds and fill TC_SAMPLE records. Array calls go
 * through Chunked: it splits the count into pieces of at most TC_CHUNK, converts each piece's
 * start time, lets a per-engine lambda turn the integers into records, then stamps every record's
 * clock time. Next-event calls search forward from the clock and restart each search a step past
 * the event just found. Secondary variants fetch up to TC_BATCH events per engine call.
 */
#include "portinfo/tc_arrays.h"

#include "portinfo/tc_moon.h"

using namespace tce;

namespace {

// Tide kinds of a run of heights: rising or falling against the previous
// one (the first against 0, then taking the second's kind).
void TideKinds(TC_SAMPLE* out, U32 count)
{
    DOUBLE prev = 0;
    for (U32 i = 0; i < count; ++i) {
        out[i].kind = prev < out[i].intensity ? RISING : FALLING;
        prev = out[i].intensity;
    }
    if (count >= 2)
        out[0].kind = out[1].kind;
}

// A reversing stream's record from a signed value in thousandths.
void Stream(TC_SAMPLE* r, S32 v, U16 flood, U16 ebb)
{
    // A value of zero counts as flood. The intensity keeps its sign, so -1500 becomes -1.5.
    r->kind = v >= 0 ? FLOOD_CURRENT : EBB_CURRENT;
    r->intensity = v * 0.001;
    // Below TC_SLOW in magnitude the direction is 0, whatever the sign. Example: -80 gives ebb
    // kind, intensity -0.08 and direction 0, while -150 gives the ebb direction.
    r->direction = (v < 0 ? -v : v) < TC_SLOW ? 0 : (v >= 0 ? flood : ebb);
}

// Sets only intensity and direction; each caller supplies kind and time. Speed is cast to S32 for
// the comparison with TC_SLOW.
void Rotary(TC_SAMPLE* r, const current_data& c)
{
    r->intensity = c.speed * 0.001;
    r->direction = (S32)c.speed < TC_SLOW ? 0 : c.direction;
}

// Runs an engine array in chunks; fill(t0, n, out) writes n samples' values.
template <typename Fill>
void Chunked(S32 shift, S64 clock, U32 step, U32 count, TC_SAMPLE* out, Fill fill)
{
    for (U32 done = 0; done < count;) {
        // n is the smaller of what remains and TC_CHUNK. Example: a count of 600 runs chunks of
        // 256, 256 and 88.
        const U32 n = count - done < TC_CHUNK ? count - done : TC_CHUNK;
        // Each chunk's engine start is taken from the clock time of its first sample, so the
        // chunks join on the same step grid.
        fill(TC_engine_time(shift, clock + (S64)done * step), n, out + done);
        for (U32 i = 0; i < n; ++i)
            out[done + i].time = clock + (S64)(done + i) * step;
        done += n;
    }
}

U16 SecFlood(const SECONDARY_CURRENT_DATA* s, const PRIMARY_CURRENT_DATA* ref)
{
    // The secondary's own directions apply when either one is nonzero. ref is read only when both
    // are zero.
    return s->flood_direction || s->ebb_direction ? s->flood_direction : ref->flood_direction;
}
U16 SecEbb(const SECONDARY_CURRENT_DATA* s, const PRIMARY_CURRENT_DATA* ref)
{
    return s->flood_direction || s->ebb_direction ? s->ebb_direction : ref->ebb_direction;
}

} // namespace

// engine = clock - TC_EPOCH_2000 - shift, truncated to U32; TC_clock_time reverses it. Example:
// with a shift of 3600, clock TC_EPOCH_2000 + 7200 maps to engine 3600 and back.
U32 TC_engine_time(S32 shift, S64 clock) { return (U32)(clock - TC_EPOCH_2000 - shift); }
S64 TC_clock_time(S32 shift, U32 engine) { return (S64)engine + shift + TC_EPOCH_2000; }

U32 TC_compute_primary_tide_array(const PRIMARY_TIDE_DATA* p, S64 clock, U32 step, U32 count, TC_SAMPLE* out)
{
    // Records start with kind, time and direction all 0. The kind is filled in afterwards by
    // TideKinds.
    Chunked(p->shift, clock, step, count, out, [&](U32 t0, U32 n, TC_SAMPLE* o) {
        S32 v[TC_CHUNK];
        compute_primary_tide_array(p, t0, step, n, v);
        for (U32 i = 0; i < n; ++i)
            o[i] = {0, 0, 0, v[i] * 0.001};
    });
    TideKinds(out, count);
    // A single sample has no neighbour to compare with. Its kind comes from the next engine event
    // instead: falling when heading to a low, rising otherwise.
    if (count == 1) {
        fixed ratios[TC_MAX_CONSTITUENTS];
        TIDE_EVENT e;
        next_primary_tide(&e, p, TC_engine_time(p->shift, clock), ratios);
        out[0].kind = e.kind == LOW_TIDE ? FALLING : RISING;
    }
    return TC_STATUS_OK;
}

U32 TC_compute_secondary_tide_array(const SECONDARY_TIDE_DATA* s, S64 clock, U32 step, U32 count, TC_SAMPLE* out)
{
    Chunked(s->shift, clock, step, count, out, [&](U32 t0, U32 n, TC_SAMPLE* o) {
        S32 v[TC_CHUNK];
        fixed ratios[TC_MAX_CONSTITUENTS];
        compute_secondary_tide_array(s, t0, step, n, v, ratios);
        for (U32 i = 0; i < n; ++i)
            o[i] = {0, 0, 0, v[i] * 0.001};
    });
    TideKinds(out, count);
    if (count == 1) {
        fixed ratios[TC_MAX_CONSTITUENTS];
        SECONDARY_EVENT e;
        next_secondary_tides(s, TC_engine_time(s->shift, clock), &e, 1, ratios);
        out[0].kind = e.kind == (S32)LOW_TIDE ? FALLING : RISING;
    }
    return TC_STATUS_OK;
}

// Each event's height is computed at the event time. Restarting the search SEARCH_STEP past the
// event keeps the same event from being found twice.
U32 TC_next_primary_tides(const PRIMARY_TIDE_DATA* p, S64 clock, TC_SAMPLE* out, U32 count)
{
    fixed ratios[TC_MAX_CONSTITUENTS];
    U32 t = TC_engine_time(p->shift, clock);
    for (U32 i = 0; i < count; ++i) {
        TIDE_EVENT e;
        next_primary_tide(&e, p, t, ratios);
        out[i] = {e.kind, TC_clock_time(p->shift, e.time), 0, compute_primary_tide(p, e.time) * 0.001};
        t = e.time + SEARCH_STEP;
    }
    return TC_STATUS_OK;
}

U32 TC_next_secondary_tides(const SECONDARY_TIDE_DATA* s, S64 clock, TC_SAMPLE* out, U32 count)
{
    fixed ratios[TC_MAX_CONSTITUENTS];
    U32 t = TC_engine_time(s->shift, clock);
    // Each batch asks for at most TC_BATCH events, and the next batch searches from SEARCH_STEP
    // after the last event found. With a count of 0 the loop never reads ev[n - 1].
    for (U32 done = 0; done < count;) {
        const U32 n = count - done < TC_BATCH ? count - done : TC_BATCH;
        SECONDARY_EVENT ev[TC_BATCH];
        next_secondary_tides(s, t, ev, n, ratios);
        for (U32 i = 0; i < n; ++i)
            out[done + i] = {(U32)ev[i].kind, TC_clock_time(s->shift, ev[i].time), 0, ev[i].value * 0.001};
        t = ev[n - 1].time + SEARCH_STEP;
        done += n;
    }
    return TC_STATUS_OK;
}

U32 TC_compute_primary_current_array(const PRIMARY_CURRENT_DATA* p, S64 clock, U32 step, U32 count, TC_SAMPLE* out)
{
    Chunked(p->shift, clock, step, count, out, [&](U32 t0, U32 n, TC_SAMPLE* o) {
        S32 v[TC_CHUNK];
        compute_primary_current_array(p, t0, step, n, v);
        for (U32 i = 0; i < n; ++i)
            Stream(&o[i], v[i], p->flood_direction, p->ebb_direction);
    });
    return TC_STATUS_OK;
}

U32 TC_compute_secondary_current_array(const SECONDARY_CURRENT_DATA* s, S64 clock, U32 step, U32 count,
                                       TC_SAMPLE* out)
{
    // ref is used only when the secondary has neither direction set.
    const auto* ref = static_cast<const PRIMARY_CURRENT_DATA*>(s->reference);
    Chunked(s->shift, clock, step, count, out, [&](U32 t0, U32 n, TC_SAMPLE* o) {
        S32 v[TC_CHUNK];
        fixed ratios[TC_MAX_CONSTITUENTS];
        compute_secondary_current_array(s, t0, step, n, v, ratios);
        for (U32 i = 0; i < n; ++i)
            Stream(&o[i], v[i], SecFlood(s, ref), SecEbb(s, ref));
    });
    return TC_STATUS_OK;
}

U32 TC_next_primary_currents(const PRIMARY_CURRENT_DATA* p, S64 clock, TC_SAMPLE* out, U32 count)
{
    fixed ratios[TC_MAX_CONSTITUENTS];
    U32 t = TC_engine_time(p->shift, clock);
    for (U32 i = 0; i < count; ++i) {
        TIDE_EVENT e;
        next_primary_current(&e, p, t, ratios);
        // Stream sets kind from the sign of the speed; the event's own kind then replaces it.
        Stream(&out[i], compute_primary_current(p, e.time), p->flood_direction, p->ebb_direction);
        out[i].kind = e.kind;
        out[i].time = TC_clock_time(p->shift, e.time);
        t = e.time + CURRENT_STEP;
    }
    return TC_STATUS_OK;
}

U32 TC_next_secondary_currents(const SECONDARY_CURRENT_DATA* s, S64 clock, TC_SAMPLE* out, U32 count)
{
    const auto* ref = static_cast<const PRIMARY_CURRENT_DATA*>(s->reference);
    fixed ratios[TC_MAX_CONSTITUENTS];
    U32 t = TC_engine_time(s->shift, clock);
    for (U32 done = 0; done < count;) {
        const U32 n = count - done < TC_BATCH ? count - done : TC_BATCH;
        SECONDARY_EVENT ev[TC_BATCH];
        next_secondary_currents(s, t, ev, n, ratios);
        for (U32 i = 0; i < n; ++i) {
            Stream(&out[done + i], ev[i].value, SecFlood(s, ref), SecEbb(s, ref));
            out[done + i].kind = (U32)ev[i].kind;
            out[done + i].time = TC_clock_time(s->shift, ev[i].time);
        }
        // The next batch begins 1800 seconds after the last event of this batch.
        t = ev[n - 1].time + 1800;
        done += n;
    }
    return TC_STATUS_OK;
}

U32 TC_compute_primary_rotary_array(const PRIMARY_ROTARY_DATA* r, S64 clock, U32 step, U32 count, TC_SAMPLE* out)
{
    // Rotary data takes its shift from its major component.
    const S32 shift = r->major->shift;
    Chunked(shift, clock, step, count, out, [&](U32 t0, U32 n, TC_SAMPLE* o) {
        current_data v[TC_CHUNK];
        compute_primary_rotary_array(r, t0, step, n, v);
        for (U32 i = 0; i < n; ++i)
            Rotary(&o[i], v[i]);
    });
    // The kind of the next rotary event, searched again once passed.
    fixed ratios[ROTARY_RATIOS];
    // Because have starts false, the first sample always searches. Later samples search again only
    // once their time reaches the cached event's time. After a NOCURR result no further search is
    // made, and the remaining samples take identify_rotary(NOCURR).
    ROTARY_EVENT e{NOCURR, 0, 0, 0};
    bool have = false;
    for (U32 i = 0; i < count; ++i) {
        const U32 t = TC_engine_time(shift, out[i].time);
        if (!have || (e.kind != NOCURR && t >= e.time)) {
            next_primary_rotary(&e, r, t, ratios);
            have = true;
        }
        out[i].kind = identify_rotary(e.kind);
    }
    return TC_STATUS_OK;
}

U32 TC_compute_secondary_rotary_array(const SECONDARY_CURRENT_DATA* s, S64 clock, U32 step, U32 count,
                                      TC_SAMPLE* out)
{
    // The secondary rotary engine returns a kind for each sample, so no event search follows.
    Chunked(s->shift, clock, step, count, out, [&](U32 t0, U32 n, TC_SAMPLE* o) {
        current_data v[TC_CHUNK];
        UINT kinds[TC_CHUNK];
        fixed ratios[ROTARY_RATIOS];
        compute_secondary_rotary_array(s, t0, step, n, v, kinds, ratios);
        for (U32 i = 0; i < n; ++i) {
            Rotary(&o[i], v[i]);
            o[i].kind = kinds[i];
        }
    });
    return TC_STATUS_OK;
}

U32 TC_next_primary_rotaries(const PRIMARY_ROTARY_DATA* r, S64 clock, TC_SAMPLE* out, U32 count)
{
    const S32 shift = r->major->shift;
    fixed ratios[ROTARY_RATIOS];
    U32 t = TC_engine_time(shift, clock);
    for (U32 i = 0; i < count; ++i) {
        ROTARY_EVENT e;
        next_primary_rotary(&e, r, t, ratios);
        // Braced in order direction, then speed, to match current_data as it is used in Rotary.
        Rotary(&out[i], {e.direction, e.speed});
        out[i].kind = e.kind;
        out[i].time = TC_clock_time(shift, e.time);
        t = e.time + CURRENT_STEP;
    }
    return TC_STATUS_OK;
}

U32 TC_next_secondary_rotaries(const SECONDARY_CURRENT_DATA* s, S64 clock, TC_SAMPLE* out, U32 count)
{
    fixed ratios[ROTARY_RATIOS];
    U32 t = TC_engine_time(s->shift, clock);
    for (U32 done = 0; done < count;) {
        const U32 n = count - done < TC_BATCH ? count - done : TC_BATCH;
        ROTARY_EVENT ev[TC_BATCH];
        next_secondary_rotaries(s, t, ev, n, ratios);
        for (U32 i = 0; i < n; ++i) {
            Rotary(&out[done + i], {ev[i].direction, ev[i].speed});
            out[done + i].kind = ev[i].kind;
            out[done + i].time = TC_clock_time(s->shift, ev[i].time);
        }
        t = ev[n - 1].time + CURRENT_STEP;
        done += n;
    }
    return TC_STATUS_OK;
}

U32 TC_ba_compute_primary_tide_array(const BA_TIDE_PARAMS* p, S64 clock, U32 step, U32 count, TC_SAMPLE* out)
{
    Chunked(p->shift, clock, step, count, out, [&](U32 t0, U32 n, TC_SAMPLE* o) {
        S32 v[TC_CHUNK];
        ba_compute_primary_tide_array(p, t0, step, n, v);
        for (U32 i = 0; i < n; ++i)
            o[i] = {0, 0, 0, v[i] * 0.001};
    });
    // This variant has no single-sample event lookup. A lone sample therefore keeps the kind from
    // comparing its height with 0.
    TideKinds(out, count);
    return TC_STATUS_OK;
}

U32 TC_ba_next_primary_tides(const BA_TIDE_PARAMS* p, S64 clock, TC_SAMPLE* out, U32 count)
{
    U32 t = TC_engine_time(p->shift, clock);
    for (U32 i = 0; i < count; ++i) {
        TIDE_EVENT e;
        ba_next_primary_tide(&e, p, t);
        out[i] = {e.kind, TC_clock_time(p->shift, e.time), 0, ba_compute_primary_tide(p, e.time) * 0.001};
        t = e.time + SEARCH_STEP;
    }
    return TC_STATUS_OK;
}

bool TC_next_moon_phase(S64 clock, S64* time, int* kind)
{
    // No shift applies here. Clocks before TC_EPOCH_2000, or more than 0xFFFFFFFF seconds after
    // it, do not fit the U32 the moon table takes and return false.
    if (clock < TC_EPOCH_2000 || clock - TC_EPOCH_2000 > 0xFFFFFFFFLL)
        return false;
    U32 t;
    if (!next_moon_phase((U32)(clock - TC_EPOCH_2000), &t, kind))
        return false;
    *time = (S64)t + TC_EPOCH_2000;
    return true;
}

bool TC_previous_moon_phase(S64 clock, S64* time, int* kind)
{
    if (clock < TC_EPOCH_2000 || clock - TC_EPOCH_2000 > 0xFFFFFFFFLL)
        return false;
    U32 t;
    if (!previous_moon_phase((U32)(clock - TC_EPOCH_2000), &t, kind))
        return false;
    *time = (S64)t + TC_EPOCH_2000;
    return true;
}

fixed TC_moon_phase_fraction(S64 clock)
{
    // Clocks before TC_EPOCH_2000 are clamped to engine time 0.
    return moon_phase_fraction(clock < TC_EPOCH_2000 ? 0 : (U32)(clock - TC_EPOCH_2000));
}
