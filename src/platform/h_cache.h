// Cacheable and non-cacheable memory areas.
#pragma once
#include "kernel/l_types.h"

// SONAR_AREA selects the driver's region 0 and ASSIGNABLE_AREA its region 1; the values start at
// 1.
typedef enum tag_NON_CACHEABLE_AREA {
    SONAR_AREA = 1,
    ASSIGNABLE_AREA = 2,
} NON_CACHEABLE_AREA;

void H_CACHE_vEnable(BOOLEAN bState);
void H_CACHE_vSetNonCacheableArea(NON_CACHEABLE_AREA area_num, void* pvAddress, U32 u32Size);
void H_CACHE_vReinstateCacheableArea(NON_CACHEABLE_AREA area_num);
void H_CACHE_vFlush(void);
