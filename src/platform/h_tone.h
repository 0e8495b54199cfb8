// The beeper: a tone of a given frequency until stopped.
//
// Under a host device root every start and stop is also written to
// "buzzer0.log" beside the device ("<ms> <Hz>" per start, "<ms> 0" per stop,
// ms of the kernel clock), the beeper's timeline of a run.
#pragma once
#include "kernel/l_types.h"

void H_TONE_vInit(void);
// Opens the beeper on first use and starts a tone (Hz, truncated). Never
// waits: a device that cannot be opened at once (a FIFO nobody reads) means
// silence, and the open is tried again at the next tone.
void H_TONE_vStartTone(float fFrequency);
// Closing the device stops the tone.
void H_TONE_vStopTone(void);

// Sees the same timeline as the log: each start with its frequency and each
// stop as 0 Hz, with the kernel clock's ms. Called in the tone task; NULL
// removes it.
typedef void (*H_TONE_RECORDER)(U32 u32Ms, U32 u32Hz);
void H_TONE_vSetRecorder(H_TONE_RECORDER pfnRecorder);
