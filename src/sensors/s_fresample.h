// One sonar column (8-bit amplitudes) stretched or shrunk to the length of
// the picture column: block means when shorter, linear interpolation when
// longer, a copy when equal; samples past the valid extent become 0.
//
// The input buffer has one readable byte after its last sample: the last
// interpolation step may weight it by a fraction.
#pragma once
#include "kernel/l_types.h"

// Input lengths below this keep the 15-bit fixed-point ratio in 32 bits.
constexpr U32 S_FRESAMPLE_MAX_INPUT = 131072;
// Samples of one averaged window at most (its count is 8 bits).
constexpr U32 S_FRESAMPLE_MAX_WINDOW = 255;

// The largest sample from the first to the last element, both included; 0
// for an empty range.
U8 S_FRESAMPLE_u8FindMax(const U8* pu8FirstElement, const U8* pu8LastElement);
// The truncated mean of the first to the last element (at most 255 of them);
// 0 for an empty range.
U8 S_FRESAMPLE_u8FindAvg(const U8* pu8FirstElement, const U8* pu8LastElement);
// Writes exactly u32OutputLength samples. An input of 131,072 samples or
// more, or one that would average more than 255 samples into one, gives a
// column of zeros, as does an up-sampling with no samples or no valid extent.
void S_FRESAMPLE_vFastResample(const U8* pu8InData, U32 u32InputLength, U32 u32ExtentOfInputData, U8* pu8OutData,
                               U32 u32OutputLength);
