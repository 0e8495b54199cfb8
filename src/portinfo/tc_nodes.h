// Node factors and nodal angles sampled from 2000-01-01 00:00:00 UTC: coarse
// tables every 2^21 s, fine tables every 2^19 s, up to 2051-01-14.
#pragma once
#include "kernel/l_types.h"

namespace tce {

constexpr int NODE_COARSE_ENTRIES = 769;
constexpr int NODE_FINE_ENTRIES = 3073;
constexpr U32 NODE_TABLE_END = 1610612736u; // first engine time past the tables

extern const S32 f73_table[NODE_COARSE_ENTRIES];
extern const S32 f75_table[NODE_COARSE_ENTRIES];
extern const S32 f76_table[NODE_COARSE_ENTRIES];
extern const S32 f77_table[NODE_COARSE_ENTRIES];
extern const S32 f78_table[NODE_COARSE_ENTRIES];
extern const S32 f79_table[NODE_COARSE_ENTRIES];
extern const S32 f149_table[NODE_COARSE_ENTRIES];
extern const S32 f227_table[NODE_COARSE_ENTRIES];
extern const S32 f235_table[NODE_COARSE_ENTRIES];
extern const S32 xi_table[NODE_COARSE_ENTRIES];
extern const S32 ni_table[NODE_COARSE_ENTRIES];
extern const S32 minus_ni_1_table[NODE_COARSE_ENTRIES];
extern const S32 ni_2_table[NODE_COARSE_ENTRIES];
extern const S32 f206_table[NODE_FINE_ENTRIES];
extern const S32 f215_table[NODE_FINE_ENTRIES];
extern const S32 minus_ni_q_table[NODE_FINE_ENTRIES];
extern const S32 xi_ni_r_table[NODE_FINE_ENTRIES];

} // namespace tce
