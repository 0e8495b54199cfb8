// The tone task's pattern table and sequencer, shared with its tests.
#pragma once
#include "sensors/t_tone.h"

// The standard pattern of 1..9, NULL for any other value.
const TONE_BURST* T_TONE_pStandardTone(TONE_SEQUENCE eTone);
// The pulses of a burst that play: its count, at most TONE_MAX_PULSES.
U32 T_TONE_u32PulsesPlayed(const TONE_BURST* pBurst);
