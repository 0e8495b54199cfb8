// Prediction arrays and next events: clock seconds to engine seconds and
// back, requests split into chunks the engines take, integers to records.
#pragma once
#include "kernel/l_types.h"
#include "portinfo/tc_batide.h"
#include "portinfo/tc_current.h"
#include "portinfo/tc_rotary.h"
#include "portinfo/tc_tide.h"

// One record of the arrays: clock seconds, direction in arc-minutes,
// intensity in metres or knots.
struct TC_SAMPLE {
    U32 kind;
    S64 time;
    DOUBLE direction;
    DOUBLE intensity;
};

constexpr U32 TC_CHUNK = 256;
constexpr U32 TC_BATCH = 50;
constexpr S32 TC_SLOW = 100; // thousandths below which a stream has no direction

U32 TC_engine_time(S32 shift, S64 clock);
S64 TC_clock_time(S32 shift, U32 engine);

U32 TC_compute_primary_tide_array(const tce::PRIMARY_TIDE_DATA* p, S64 clock, U32 step, U32 count, TC_SAMPLE* out);
U32 TC_compute_secondary_tide_array(const tce::SECONDARY_TIDE_DATA* s, S64 clock, U32 step, U32 count, TC_SAMPLE* out);
U32 TC_next_primary_tides(const tce::PRIMARY_TIDE_DATA* p, S64 clock, TC_SAMPLE* out, U32 count);
U32 TC_next_secondary_tides(const tce::SECONDARY_TIDE_DATA* s, S64 clock, TC_SAMPLE* out, U32 count);
U32 TC_compute_primary_current_array(const tce::PRIMARY_CURRENT_DATA* p, S64 clock, U32 step, U32 count,
                                     TC_SAMPLE* out);
U32 TC_compute_secondary_current_array(const tce::SECONDARY_CURRENT_DATA* s, S64 clock, U32 step, U32 count,
                                       TC_SAMPLE* out);
U32 TC_next_primary_currents(const tce::PRIMARY_CURRENT_DATA* p, S64 clock, TC_SAMPLE* out, U32 count);
U32 TC_next_secondary_currents(const tce::SECONDARY_CURRENT_DATA* s, S64 clock, TC_SAMPLE* out, U32 count);
U32 TC_compute_primary_rotary_array(const tce::PRIMARY_ROTARY_DATA* r, S64 clock, U32 step, U32 count,
                                    TC_SAMPLE* out);
U32 TC_compute_secondary_rotary_array(const tce::SECONDARY_CURRENT_DATA* s, S64 clock, U32 step, U32 count,
                                      TC_SAMPLE* out);
U32 TC_next_primary_rotaries(const tce::PRIMARY_ROTARY_DATA* r, S64 clock, TC_SAMPLE* out, U32 count);
U32 TC_next_secondary_rotaries(const tce::SECONDARY_CURRENT_DATA* s, S64 clock, TC_SAMPLE* out, U32 count);
U32 TC_ba_compute_primary_tide_array(const BA_TIDE_PARAMS* p, S64 clock, U32 step, U32 count, TC_SAMPLE* out);
U32 TC_ba_next_primary_tides(const BA_TIDE_PARAMS* p, S64 clock, TC_SAMPLE* out, U32 count);
// Clock seconds of UTC; false outside the phase table.
bool TC_next_moon_phase(S64 clock, S64* time, int* kind);
bool TC_previous_moon_phase(S64 clock, S64* time, int* kind);
tce::fixed TC_moon_phase_fraction(S64 clock);
