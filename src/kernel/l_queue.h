// Queues: numbered rings of fixed-width elements between tasks.
#pragma once
#include "kernel/l_types.h"

typedef enum tag_QUEUE_CONDITION { QNE = 0, QNF = 1, QF = 2, QE = 3 } QUEUE_CONDITION;

void QUEUE_Init(void);
ERC L_QUEUE_Define(QUEUE q, U32 width, U32 depth, void* buffer, U32 count);
ERC L_QUEUE_Put(QUEUE q, const void* element);
ERC L_QUEUE_Get(QUEUE q, void* element);
// Up to n elements in one go, with one signal of each condition they bring
// about (a burst wakes the reader once): returns how many were put (the
// rest did not fit) or taken (the queue ran empty), or an error.
ERC L_QUEUE_PutMany(QUEUE q, const void* elements, U32 n);
ERC L_QUEUE_GetMany(QUEUE q, void* elements, U32 n);
ERC L_QUEUE_PutWait(QUEUE q, const void* element);
ERC L_QUEUE_GetWait(QUEUE q, void* element);
ERC L_QUEUE_PutWaitTicks(QUEUE q, const void* element, TICKS t);
ERC L_QUEUE_PutWaitSeconds(QUEUE q, const void* element, U32 s);
ERC L_QUEUE_GetWaitTicks(QUEUE q, void* element, TICKS t);
ERC L_QUEUE_GetWaitSeconds(QUEUE q, void* element, U32 s);
ERC L_QUEUE_Purge(QUEUE q);
ERC L_QUEUE_DefineSema(QUEUE q, SEMA s, QUEUE_CONDITION c);
ERC L_QUEUE_Inquire(QUEUE q);
void L_QUEUE_Debug(void);
