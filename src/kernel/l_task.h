// Tasks: threads with fixed numbers from the task table.
#pragma once
#include <pthread.h>
#include <time.h>
#include "kernel/l_kernel.h"

void TASK_Init(void);
ERC L_TASK_Start(TASK t);
TASK L_TASK_GetID(pthread_t thread); // 0 = the calling thread
TASK L_TASK_GetCurrentID(void);
ERC L_TASK_Terminate(TASK t);
ERC L_TASK_GetPriority(TASK t);
ERC L_TASK_SetPriority(TASK t, PRIORITY p);
void L_TASK_Activate(void);
void L_TASK_Deactivate(void);
ERC L_TASK_LockMutex(TASK t);
ERC L_TASK_UnlockMutex(TASK t);
ERC L_TASK_SignalConditional(TASK t);
ERC L_TASK_WaitConditional(TASK t);
ERC L_TASK_WaitConditionalTimed(TASK t, const struct timespec* deadline);
void L_TASK_Debug(void);
// Replaces a task's entry in the table before it is started.
void L_TASK_SetEntry(TASK t, TASK_ENTRY entry);
// Entry of every task that is not built: ends its own thread at once.
void L_TASK_StubEntry(void);
// A disabled task is not started: L_TASK_Start returns 0 and does nothing.
void L_TASK_SetDisabled(TASK t, BOOLEAN disabled);
BOOLEAN L_TASK_IsDisabled(TASK t);

// Kernel-internal: every blocking wait of the kernel. Waits on a monotonic
// condition variable with its mutex held (deadline NULL = none); the caller
// counts as inactive meanwhile. Returns 0 (woken, re-check), ETIMEDOUT, or
// ECANCELED when the calling task was asked to end: the caller then releases
// what it holds and calls L_TASK_ExitIfStopped.
int L_TASK_CondWait(pthread_cond_t* cond, pthread_mutex_t* mutex, const struct timespec* deadline);
// Ends the calling task's thread when L_TASK_Terminate asked it to end.
void L_TASK_ExitIfStopped(void);

pthread_t L_UTILS_threadCreateSimpleThread(const char* name, void* (*start)(void*), void* arg);
void show_linux_priority(const char* text);
void rtxcbug(void);
