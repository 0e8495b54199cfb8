/*
 * Maps the two named areas onto the driver's non-cacheable regions 0 and 1, reinstates them and
 * forwards flushes; enabling or disabling the cache does nothing here.
 */
#include "platform/h_cache.h"

#include <stdint.h>

#include "platform/dd_cache.h"

void H_CACHE_vEnable(BOOLEAN bState)
{
    (void)bState;
}

void H_CACHE_vSetNonCacheableArea(NON_CACHEABLE_AREA area_num, void* pvAddress, U32 u32Size)
{
    // The board's addresses are 32 bits wide.
    U32 start = (U32)(uintptr_t)pvAddress;
    // End is inclusive: 4096 bytes at 0x1000 give end 0x1FFF, and a size of 0 gives an end one
    // below start.
    U32 end = start + u32Size - 1;
    // Any other area number is ignored.
    if (area_num == SONAR_AREA)
        DD_CACHE_vSetNonCacheableArea0(start, end);
    else if (area_num == ASSIGNABLE_AREA)
        DD_CACHE_vSetNonCacheableArea1(start, end);
}

void H_CACHE_vReinstateCacheableArea(NON_CACHEABLE_AREA area_num)
{
    if (area_num == SONAR_AREA)
        DD_CACHE_vResetNonCacheableArea0();
    else if (area_num == ASSIGNABLE_AREA)
        DD_CACHE_vResetNonCacheableArea1();
}

void H_CACHE_vFlush(void)
{
    DD_CACHE_vFlush();
}
