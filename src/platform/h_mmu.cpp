/*
 * The memory unit calls do nothing on the host. The non-cached area is plain malloc memory, null
 * when allocation fails.
 */
#include "platform/h_mmu.h"

#include <stdlib.h>

void H_MMU_vInit(void)
{
}

void H_MMU_vDisableAll(void)
{
}

void H_MMU_vSetMTT(U32 u32VirtualAddrStart, U32 u32VirtualAddrEnd, U32 u32PhysicalAddrStart, U32 u32Attributes)
{
    (void)u32VirtualAddrStart;
    (void)u32VirtualAddrEnd;
    (void)u32PhysicalAddrStart;
    (void)u32Attributes;
}

U32* H_MMU_pu32AllocateNonCachedArea(U32 u32Size)
{
    return static_cast<U32*>(malloc(u32Size));
}
