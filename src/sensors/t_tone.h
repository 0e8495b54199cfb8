// The tone task: beeper patterns played on request. Only the alarm task asks
// it for tones; key clicks and fish sounds come as semaphores.
#pragma once
#include "kernel/l_mbox.h"

typedef enum tag_TONE_SEQUENCE : U32 {
    TONE_USE_CUSTOM = 0, // the pattern is given by pointer
    TONE_TEST = 1,
    TONE_START = 2,
    TONE_KEYCLICK_GOOD = 3,
    TONE_KEYCLICK_BAD = 4,
    TONE_LARGE_FISH = 5,
    TONE_MEDIUM_FISH = 6,
    TONE_SMALL_FISH = 7,
    TONE_GENERAL_ALERT = 8,
    TONE_ALARM_ALERT = 9,
    NUM_STANDARD_TONES = 10,
} TONE_SEQUENCE;

// A pulse's frequency (Hz) for each pitch setting.
typedef struct tag_TONE_FREQUENCY {
    float fHigh;
    float fNormal;
    float fLow;
} TONE_FREQUENCY;

typedef struct tag_TONE_PULSE {
    TONE_FREQUENCY sFreq;
    TICKS ticksToneDuration;  // ms the beeper sounds
    TICKS ticksSpaceDuration; // ms of silence after it
} TONE_PULSE;

constexpr U32 TONE_MAX_PULSES = 5;

typedef struct tag_TONE_BURST {
    U32 u32NumPulses;   // pulses per burst, at most TONE_MAX_PULSES
    S32 s32RepeatCount; // bursts in the pattern; -1 repeats without end
    TONE_PULSE tone[TONE_MAX_PULSES];
    TICKS ticksSpaceBetweenBurstDuration;
} TONE_BURST;

typedef enum tag_TONE_PITCH : U32 {
    PITCH_HIGH = 1,
    PITCH_NORMAL = 2,
    PITCH_LOW = 3,
} TONE_PITCH;

typedef enum tag_TONE_MODE : U32 {
    TONE_MODE_SILENT = 0,
    TONE_MODE_ALARMS_ONLY = 1,
    TONE_MODE_ALL = 2,
} TONE_MODE;

// CMD_ID_PLAY_TONE. A custom pattern is not copied: it must stay valid
// while it plays, so senders point to constant or static patterns.
typedef struct tag_MSG_PLAY_TONE {
    GENERIC_MESSAGE header;
    U32 u32Priority; // carried, not used
    TONE_SEQUENCE StandardToneID;
    const TONE_BURST* pCustomTone; // used when StandardToneID is outside 1..9
    BOOLEAN bAlarmTone;
} MSG_PLAY_TONE;

// Length in ms of a standard pattern (1..9) or else of ptone_burst; 0 with
// neither. An endless pattern counts one burst. Reads constants and the
// caller's pattern only, so any task may call it.
U32 T_TONE_u32CalculateToneLength(TONE_SEQUENCE tone_sequence, const TONE_BURST* ptone_burst);

// Entry of TONETASK.
void T_TONE_vMain(void);
