// The eight fixed-block pools messages and working memory come from.
#pragma once
#include "kernel/l_mbox.h"

void* H_MEMORY_pvMalloc(U32 size);       // never NULL; blocks when all pools are empty
void* H_MEMORY_pvMallocNoWait(U32 size); // NULL when every fitting pool is empty
void* H_MEMORY_pvCalloc(U32 count, U32 size);
void* H_MEMORY_pvRealloc(void* p, U32 size);
void H_MEMORY_vFree(void* p);
// A receiver's end of a message (the rule in kernel/l_mbox.h): answers a
// waiting sender, else frees it.
void H_MEMORY_vDumpMail(RTXCMSG* msg);
char* U_UTILS_strdup(const char* text);
// The usable size of the pool a block came from; 0 for anything else.
U32 H_MEMORY_u32UsableSize(const void* p);
// The pools, smallest first, and the blocks each has free now.
constexpr U32 H_MEMORY_POOLS = 8;
U32 H_MEMORY_u32FreeBlocks(U32 pool);
// The usable size of the largest pool's blocks: a request above it ends the unit.
U32 H_MEMORY_u32LargestBlock(void);
