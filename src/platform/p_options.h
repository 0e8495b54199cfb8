// Command-line switches read by the device drivers and the tasks above
// them; the program sets them while it reads its command line.
#pragma once
#include "kernel/l_types.h"

extern U32 opt_fakekey; // raw key the keypad reports, -1 = none
extern BOOLEAN opt_noadc, opt_nodisclaimer, opt_notone;
