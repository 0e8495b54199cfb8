// The almanac entry points' cached instance, for tests.
#pragma once
#include "navigation/astro_info.h"

// The cached instance, or NULL.
CAstroInfo* ASTRO_pCachedInfo(void);
// Deletes the cached instance.
void ASTRO_vDropCache(void);
