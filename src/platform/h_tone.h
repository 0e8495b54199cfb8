// The beeper: a tone of a given frequency until stopped.
#pragma once
#include "kernel/l_types.h"

void H_TONE_vInit(void);
// Opens the beeper on first use and starts a tone (Hz, truncated).
void H_TONE_vStartTone(float fFrequency);
// Closing the device stops the tone.
void H_TONE_vStopTone(void);
