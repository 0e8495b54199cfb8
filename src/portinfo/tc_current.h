// Harmonic current engine for reversing streams: signed currents along the
// flood-ebb axis, maxima and slacks, and secondary current stations through
// the ring of reference extremes.
#pragma once
#include "kernel/l_types.h"
#include "portinfo/tc_tide.h"

namespace tce {

enum : U32 { MAX_FLOOD = 0, MAX_EBB = 1, SLACK_BEFORE_FLOOD = 2, SLACK_BEFORE_EBB = 3, NOCURR = 8 };

constexpr U32 CURRENT_BOUND = 108000; // 30 h: refinement stops here
constexpr U32 CURRENT_STEP = 3600;

fixed current_value(const PRIMARY_CURRENT_DATA* station, const TIDE_TERM* terms, U32 t);
S32 compute_primary_current(const PRIMARY_CURRENT_DATA* station, U32 t);
void compute_primary_current_array(const PRIMARY_CURRENT_DATA* station, U32 t0, U32 step, U32 count, S32* out);
void next_primary_current(TIDE_EVENT* out, const PRIMARY_CURRENT_DATA* station, U32 t, fixed* ratios);
void search_next_current_extreme(EXTREME* out, const void* station, U32 t, fixed* ratios);
void search_previous_current_extreme(EXTREME* out, const void* station, U32 t, fixed* ratios);
void compute_secondary_current_time(EXTREMES_RING* ring, int slot);
void search_current_slack(EXTREMES_RING* ring, const void* station, fixed* ratios);
void setup_primary_current(const void* station, fixed* ratios, TIDE_TERM* terms, U32 t);
fixed evaluate_primary_current(const void* station, fixed* ratios, TIDE_TERM* terms, U32 t);
// Through the slack between the previous and next extremes (signed 64-bit;
// equal times give the earlier time).
U32 map_current_to_reference(const EXTREMES_RING* ring, U32 t);
S32 secondary_current_value(const EXTREMES_RING* ring, const SECONDARY_CURRENT_DATA* secondary, S32 v);
// The slack search of a secondary: the reference station prepared at the
// secondary time t, and the secondary current there (16.16) through the
// ring's mapping, on terms prepared by the search.
void setup_secondary_current(const SECONDARY_CURRENT_DATA* secondary, TIDE_TERM* terms, U32 t);
fixed evaluate_secondary_current(const SECONDARY_CURRENT_DATA* secondary, const EXTREMES_RING* ring, TIDE_TERM* terms,
                                 U32 t);
void compute_secondary_current_array(const SECONDARY_CURRENT_DATA* secondary, U32 t0, U32 step, U32 count, S32* out,
                                     fixed* ratios);
void next_secondary_currents(const SECONDARY_CURRENT_DATA* secondary, U32 t, SECONDARY_EVENT* out, U32 count,
                             fixed* ratios);

} // namespace tce
