// Memory maps: numbered sets of equal blocks with an owner per block.
#pragma once
#include "kernel/l_types.h"

void MEM_Init(void);
MAP L_MEM_Create(void* body, U32 blockSize, U32 blockCount);
void* L_MEM_Allocate(MAP m);
void* L_MEM_AllocateWait(MAP m);
void* L_MEM_AllocateWaitTicks(MAP m, TICKS t);
void* L_MEM_AllocateWaitSeconds(MAP m, U32 s);
ERC L_MEM_Free(MAP m, void* p);
S32 L_MEM_GetBlockSize(MAP m);
// Blocks now free in the map.
S32 L_MEM_GetFreeCount(MAP m);
void L_MEM_Debug(void);
