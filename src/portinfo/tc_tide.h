// Harmonic tide engine of a primary station: heights, height arrays and the
// derivative search for the next or previous high or low water.
#pragma once
#include "kernel/l_types.h"
#include "portinfo/tc_const.h"

namespace tce {

enum : U32 { HIGH_TIDE = 0, LOW_TIDE = 1, NOTIDE = 6 };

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

} // namespace tce
