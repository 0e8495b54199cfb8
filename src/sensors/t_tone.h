// The tone task: beeper patterns played on request. Only the alarm task asks
// it for tones; key clicks and fish sounds come as semaphores.
#pragma once
#include "kernel/l_types.h"

typedef enum tag_TONE_SEQUENCE : U32 {
    TONE_NONE = 0,
    TONE_GENERAL_ALERT = 1,
    TONE_CUSTOM = 2, // play the TONE_BURST the message points to
} TONE_SEQUENCE;

typedef struct tag_TONE_PULSE {
    U16 u16HighHz;
    U16 u16NormalHz;
    U16 u16LowHz;
    U16 u16ToneTicks;  // ms
    U16 u16SpaceTicks; // ms
} TONE_PULSE;

typedef struct tag_TONE_BURST {
    U8 u8Pulses;
    U8 u8Repeat;
    TONE_PULSE aPulse[5];
    U16 u16BurstSpaceTicks;
} TONE_BURST;

