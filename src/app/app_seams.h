// Every service table and hook set by which a lower library calls a higher
// one, in one list, and the start-up check that names each entry left empty.
#pragma once
#include "kernel/l_seam.h"

// The tables, and their number in *pu32Count.
const L_SEAM_TABLE* const* APP_ppSeams(U32* pu32Count);
// Logs one line per empty entry ("empty entry TABLE.entry") and then the
// count ("seams checked: N of M entries empty"); returns N.
U32 APP_u32LogEmptySeams(void);
