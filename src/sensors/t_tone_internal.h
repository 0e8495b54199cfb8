// The tone task's pattern table and sequencer, shared with its tests.
#pragma once
#include "sensors/t_tone.h"

// The standard pattern of 1..9, NULL for any other value.
const TONE_BURST* T_TONE_pStandardTone(TONE_SEQUENCE eTone);
// The pulses of a burst that play: its count, at most TONE_MAX_PULSES.
U32 T_TONE_u32PulsesPlayed(const TONE_BURST* pBurst);

// The task's steps, as T_TONE_vMain runs them.
void T_TONE_vInit(void);
void T_TONE_vHandleMessage(MsgHeader* pMsg);
// One semaphore of the wait list, signalled and taken.
void T_TONE_vHandleSemaphore(SEMA s);
// The semaphores the task waits on, zero-terminated.
const SEMA* T_TONE_pWaitList(void);
// TRUE while a pattern plays.
BOOLEAN T_TONE_bPlaying(void);
