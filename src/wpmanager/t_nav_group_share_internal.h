// State of the sharing module, open to its tests.
#pragma once
#include "kernel/l_types.h"

namespace tnavgroupshare {

// The pause before each item of a share or lock of all items, which spreads
// the flash writes (the kernel's sleep unless replaced).
extern void (*g_pfnPause)(TICKS t);

} // namespace tnavgroupshare
