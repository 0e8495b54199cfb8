// Timers from a pool of 75 that signal their owner's semaphore.
#pragma once
#include "kernel/l_types.h"

struct tag_TIMER_INFO;
typedef struct tag_TIMER_INFO TIMER_INFO;

void TIMER_Init(void);
TIMER_INFO* L_TIMER_Allocate(void);
TIMER_INFO* L_TIMER_Start(TIMER_INFO* t, TICKS start, TICKS recur, SEMA s);
ERC L_TIMER_Stop(TIMER_INFO* t);
ERC L_TIMER_Release(TIMER_INFO* t);
TICKS L_TIMER_GetRemaining(TIMER_INFO* t);
TICKS L_TIMER_GetElapsed(TICKS* stamp);
ERC L_TIMER_InitTimer(TIMER_INFO* t, TASK owner);
void L_TIMER_Debug(void);
// A task that ends gives its timers back, so a stopped task leaves none
// cycling and the pool does not run dry. Called by the task module.
void TIMER_vReleaseOwnedBy(TASK owner);
// TRUE while an expiry of the timer waits in the pipe for the timer thread.
BOOLEAN L_TIMER_IsQueued(TIMER_INFO* t);
