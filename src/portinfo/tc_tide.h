// Harmonic tide engine of a primary station: heights, height arrays and the
// derivative search for the next or previous high or low water.
#pragma once
#include "kernel/l_types.h"
#include "portinfo/tc_const.h"

namespace tce {

enum : U32 { HIGH_TIDE = 0, LOW_TIDE = 1, UP_TIDE = 2, DOWN_TIDE = 3, RISING = 4, FALLING = 5, NOTIDE = 6 };

struct TIDE_EVENT {
    U32 kind;
    U32 time;
};

constexpr U32 PREPARATION_SPAN = 1800; // s one preparation serves either way
constexpr U32 SEARCH_BOUND = 144000;   // 40 h
constexpr U32 SEARCH_STEP = 10800;
constexpr U32 ZERO_STEP = 600;

typedef void (*setup_fn)(const void* station, fixed* ratios, TIDE_TERM* terms, U32 t);
typedef fixed (*evaluate_fn)(const void* station, fixed* ratios, TIDE_TERM* terms, U32 t);

// False when t lies outside the node tables; the terms are then zero.
bool compute_local_tide_data(const PRIMARY_TIDE_DATA* station, TIDE_TERM* terms, U32 t);
S32 compute_primary_tide(const PRIMARY_TIDE_DATA* station, U32 t);
void compute_primary_tide_array(const PRIMARY_TIDE_DATA* station, U32 t0, U32 step, U32 count, S32* out);
void setup_derivative(const void* station, fixed* ratios, TIDE_TERM* terms, U32 t);
fixed evaluate_tide_derivative(const void* station, fixed* ratios, TIDE_TERM* terms, U32 t);
U32 search_zero(const void* context, fixed* ratios, TIDE_TERM* terms, U32 last_setup, U32 left, U32 right,
                fixed value_left, fixed value_right, setup_fn setup, evaluate_fn evaluate);
void next_primary_tide(TIDE_EVENT* out, const PRIMARY_TIDE_DATA* station, U32 t, fixed* ratios);
void previous_primary_tide(TIDE_EVENT* out, const PRIMARY_TIDE_DATA* station, U32 t, fixed* ratios);

// ---- Secondary stations: the ring of the reference station's extremes ----

struct EXTREME {
    U32 time;           // the reference's extreme
    U32 corrected_time; // moved by the secondary's time difference
    U32 kind;
    S32 value;
    U32 direction; // rotary only, arc-minutes
};

struct EXTREMES_RING;
typedef void (*extreme_search_fn)(EXTREME* out, const void* station, U32 t, fixed* ratios);
typedef bool (*null_test_fn)(const EXTREME* e);
typedef void (*corrected_time_fn)(EXTREMES_RING* ring, int slot);
typedef void (*after_advance_fn)(EXTREMES_RING* ring, const void* station, fixed* ratios);

constexpr int RING_SLOTS = 12;

struct EXTREMES_RING {
    EXTREME slot[RING_SLOTS];
    int next;
    int previous;
    S32 low;
    S32 high;
    U32 slack_time;
    U32 slack_corrected_time;
    U32 step;
    const void* station; // the secondary record
    const void* reference;
    extreme_search_fn search_next;
    extreme_search_fn search_previous;
    null_test_fn is_null;
    corrected_time_fn corrected_time;
    after_advance_fn after_advance;
};

struct SECONDARY_EVENT {
    S32 kind;
    U32 time;
    S32 value;
};

void search_next_tide_extreme(EXTREME* out, const void* station, U32 t, fixed* ratios);
void search_previous_tide_extreme(EXTREME* out, const void* station, U32 t, fixed* ratios);
bool is_null_tide_extreme(const EXTREME* e);
void compute_secondary_tide_time(EXTREMES_RING* ring, int slot);
void skip_slack_search(EXTREMES_RING* ring, const void* station, fixed* ratios);
void load_extremes_array(EXTREMES_RING* ring, const void* station, U32 t, fixed* ratios);
void update_extremes(EXTREMES_RING* ring, U32 t);
// False when the newest slot holds no extreme: the ring stays as it was.
bool advance_extremes(EXTREMES_RING* ring, fixed* ratios);
// Moves the ring on until its next extreme lies at or after t, then brackets
// t; a refused advance leaves the ring's last bracket.
void follow_extremes(EXTREMES_RING* ring, U32 t, fixed* ratios);
// Range position of a value: 0 at low water, 1.0 at high water.
fixed range_position(const EXTREMES_RING* ring, S32 v);
// The requested time on the reference's axis (signed 64-bit: extremes may lie
// 40 h apart and the time before the previous extreme; equal corrected times
// give the earlier extreme's time).
U32 map_to_reference(const EXTREMES_RING* ring, U32 t);
S32 secondary_tide_height(const EXTREMES_RING* ring, const SECONDARY_TIDE_DATA* secondary, S32 h);
void compute_secondary_tide_array(const SECONDARY_TIDE_DATA* secondary, U32 t0, U32 step, U32 count, S32* out,
                                  fixed* ratios);
void next_secondary_tides(const SECONDARY_TIDE_DATA* secondary, U32 t, SECONDARY_EVENT* out, U32 count,
                          fixed* ratios);

} // namespace tce
