// The matched filter of sonar echo columns: each output sample correlates
// the input from its own position on with the weights of the transmitted
// pulse's length (a table of 127 rows of 64 weights, each row summing to
// about 128).
#pragma once
#include "kernel/l_types.h"

constexpr U32 S_MATCHEDFILTER_ROWS = 127;
constexpr U32 S_MATCHEDFILTER_WEIGHTS = 64;
// Row L - 1 is the weight set of a pulse L samples long.
extern const S8 (&as8FilterWeights)[S_MATCHEDFILTER_ROWS][S_MATCHEDFILTER_WEIGHTS];

// The pulse length in samples, rounded and capped at 127; 0 when the
// arithmetic would not hold in 32 bits (a frequency of 0 among them).
U32 S_MATCHEDFILTER_u32PulseSamples(U32 u32TxFrequencyHertz, U8 u8TxCycles, U8 u8PulseStretchingFactor);
// Filters u32OutLength samples (input and output may be the same buffer); a
// pulse shorter than 2 samples copies the column unfiltered.
void S_MATCHEDFILTER_vFilter(const U8* pu8Input, U8* pu8Output, U32 u32OutLength, U32 u32TxFrequencyHertz,
                             U8 u8TxCycles, U8 u8PulseStretchingFactor);
