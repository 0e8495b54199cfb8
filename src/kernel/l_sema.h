// Binary event semaphores and the wait on a list of them.
#pragma once
#include "kernel/l_types.h"

void SEMA_Init(void);
ERC L_SEMA_Signal(SEMA s);
ERC L_SEMA_SignalMultiple(const SEMA* list);
ERC L_SEMA_SetPending(SEMA s);
ERC L_SEMA_SetPendingMultiple(const SEMA* list);
ERC L_SEMA_Wait(SEMA s);
SEMA L_SEMA_WaitMultiple(const SEMA* list); // zero-terminated
ERC L_SEMA_WaitTicks(SEMA s, TICKS t);
ERC L_SEMA_WaitSeconds(SEMA s, S32 seconds);
TASK L_SEMA_GetWaitingTaskID(SEMA s);
// TRUE while the semaphore holds a signal no wait has taken yet.
BOOLEAN L_SEMA_bSignalled(SEMA s);
void L_SEMA_Debug(void);
