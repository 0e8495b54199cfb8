// Tidal constituents: the constituent table, the per-instant node factors and
// nodal angles, the per-station terms, the harmonic sum, its derivative and
// the speed ratios, all in 16.16 integers.
#pragma once
#include "kernel/l_types.h"
#include "portinfo/tc_fixed.h"
#include "portinfo/tc_nodes.h"
#include "portinfo/tc_station.h"

namespace tce {

struct constituent {
    U32 period;       // seconds x 2^period_shift
    U32 period_shift; // fraction bits of period
    S32 node_factor;  // entry of GLOBAL_TIDE_DATA
    U32 equilibrium_argument; // V0 at 2000-01-01 00:00 UTC, 1/65536 turn
    S32 node_angle;   // u_k, entry 43 + k
};
constexpr int CONSTITUENT_ROWS = 133;
extern const constituent constituent_table[CONSTITUENT_ROWS];

struct node_route {
    const S32* table;
    int entry;
};
extern const node_route coefficient_table[13];
extern const node_route coefficient_large_table[4];

constexpr int GLOBAL_ENTRIES = 85;
constexpr int NODAL_ANGLE_BASE = 43;
struct GLOBAL_TIDE_DATA {
    fixed value[GLOBAL_ENTRIES];
};

struct TIDE_TERM {
    fixed amplitude;
    fixed phase;
};

// False (and nothing written) for engine times past the node tables.
bool compute_global_tide_data(GLOBAL_TIDE_DATA* g, U32 t);
void set_tide_data(const PRIMARY_TIDE_DATA* station, const GLOBAL_TIDE_DATA* g, TIDE_TERM* out);
fixed phase_advance(int row, U32 t);
fixed sum_variable_components(const PRIMARY_TIDE_DATA* station, const TIDE_TERM* terms, U32 t);
fixed sum_components(const PRIMARY_TIDE_DATA* station, const TIDE_TERM* terms, U32 t);
fixed compute_primary_derivative(const PRIMARY_TIDE_DATA* station, const TIDE_TERM* terms, U32 t);
int search_min_period(const PRIMARY_TIDE_DATA* station);
int min_period_index(int row_a, int row_b);
void compute_component_ratios(const PRIMARY_TIDE_DATA* station, int reference_row, fixed* out);
fixed compute_angle(int row, fixed base, U32 t);
fixed period_fraction(U32 a, U32 b, U32 n);

} // namespace tce
