// Test access to the almanac's cached instance.
#pragma once
#include "navigation/astro_internal.h"

namespace astrotest {

// Starts each test without a cached almanac.
inline void Reset() { ASTRO_vDropCache(); }

} // namespace astrotest
