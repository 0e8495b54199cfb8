// Resources: numbered, owner-recording, nestable mutexes.
#pragma once
#include "kernel/l_types.h"

void MUTEX_Init(void);
ERC L_MUTEX_LockWait(MUTEX m);
ERC L_MUTEX_Lock(MUTEX m);
ERC L_MUTEX_LockTime(MUTEX m, TICKS t);
ERC L_MUTEX_Unlock(MUTEX m);
TASK L_MUTEX_GetOwnerTaskID(MUTEX m);
void L_MUTEX_Debug(void);
