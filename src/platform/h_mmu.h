// Memory management unit set-up; the host has nothing to set.
#pragma once
#include "kernel/l_types.h"

void H_MMU_vInit(void);
void H_MMU_vDisableAll(void);
void H_MMU_vSetMTT(U32 u32VirtualAddrStart, U32 u32VirtualAddrEnd, U32 u32PhysicalAddrStart, U32 u32Attributes);
// Memory the hardware may reach directly: ordinary heap memory here.
U32* H_MMU_pu32AllocateNonCachedArea(U32 u32Size);
