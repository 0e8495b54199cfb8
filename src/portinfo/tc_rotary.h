// Harmonic engine of rotary streams: direction and speed from the major and
// minor axes, speed maxima and minima classified against the flood and ebb
// directions, and secondary rotary stations through the ring of extremes.
#pragma once
#include "kernel/l_types.h"
#include "portinfo/tc_current.h"

namespace tce {

constexpr U32 FULL_TURN = 21600;      // arc-minutes
constexpr U32 NO_DIRECTION = 10800;   // when no direction can be derived
constexpr U32 ROTARY_MERGE = 10800;   // maxima closer than this are one event
constexpr U32 ROTARY_LEAD = 11400;    // the merging search starts this far back
enum : U32 { SPEED_MAXIMUM = 0, SPEED_MINIMUM = 2, NO_EXTREME = 8 };
enum : U32 { FLOOD_CURRENT = 4, EBB_CURRENT = 5 };

struct current_data {
    UINT direction; // arc-minutes
    UINT speed;
};

struct ROTARY_EVENT {
    U32 kind;
    U32 time;
    U32 direction;
    U32 speed;
};

// The ratio buffer of a rotary search holds the major axis' ratios, then the
// minor axis'.
constexpr int ROTARY_RATIOS = 2 * TC_MAX_CONSTITUENTS;

void compute_primary_rotary(current_data* out, const PRIMARY_ROTARY_DATA* rotary, U32 t);
void compute_primary_rotary_array(const PRIMARY_ROTARY_DATA* rotary, U32 t0, U32 step, U32 count, current_data* out);
// Squared-speed derivative of the prepared terms (minus its rate of change).
fixed compute_rotary_derivative(const PRIMARY_ROTARY_DATA* rotary, U32 t, const TIDE_TERM* major,
                                const TIDE_TERM* minor, const TIDE_TERM* major_scaled, const TIDE_TERM* minor_scaled);
void next_local_primary_rotary(TIDE_EVENT* out, const PRIMARY_ROTARY_DATA* rotary, U32 t, fixed* ratios);
void previous_local_primary_rotary(TIDE_EVENT* out, const PRIMARY_ROTARY_DATA* rotary, U32 t, fixed* ratios);
bool on_ebb_side(U32 flood, U32 ebb, U32 direction);
U32 identify_rotary_event(const ROTARY_EVENT* e, const PRIMARY_ROTARY_DATA* rotary, fixed* ratios);
U32 identify_rotary(U32 kind);
void next_primary_rotary(ROTARY_EVENT* out, const PRIMARY_ROTARY_DATA* rotary, U32 t, fixed* ratios);
void previous_primary_rotary(ROTARY_EVENT* out, const PRIMARY_ROTARY_DATA* rotary, U32 t, fixed* ratios);

void search_next_rotary_extreme(EXTREME* out, const void* rotary, U32 t, fixed* ratios);
void search_previous_rotary_extreme(EXTREME* out, const void* rotary, U32 t, fixed* ratios);
bool is_null_rotary_extreme(const EXTREME* e);
void compute_secondary_rotary_time(EXTREMES_RING* ring, int slot);
S32 interpolate_rotary_data(const EXTREMES_RING* ring, S32 speed, const SECONDARY_CURRENT_DATA* secondary);
U32 secondary_rotary_direction(const EXTREMES_RING* ring, const U16 dirs[2], U32 direction);
void compute_secondary_rotary_array(const SECONDARY_CURRENT_DATA* secondary, U32 t0, U32 step, U32 count,
                                    current_data* out, UINT* kinds, fixed* ratios);
void next_secondary_rotaries(const SECONDARY_CURRENT_DATA* secondary, U32 t, ROTARY_EVENT* out, U32 count,
                             fixed* ratios);

} // namespace tce
