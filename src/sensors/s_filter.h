// Filters of sonar echo columns (8-bit amplitudes): the running average of
// each beam, the two-of-two speckle filter and the noise gates.
#pragma once
#include "kernel/l_types.h"

typedef U8 BEAM; // 0..4
constexpr U32 S_FILTER_BEAMS = 5;
constexpr U32 S_FILTER_MAX_SAMPLES = 89000;

// Every beam's average back to 0.
void S_FILTER_vInitExponentialAverageData(void);
// avg = (F - 1) A[i] / F + raw[i] / F into the output and the beam's store.
// Nothing happens for a NULL buffer, a factor of 0 or 1, no samples, a beam
// above 4 or more samples than the store holds.
void S_FILTER_vGetExponentialAverageData(U32 u32NumberOfSamples, BEAM Beam, const U8* pu8RawSonarData,
                                         U8* pu8DecayedAverageData, U8 u8AveragingFactor);
// Samples below the noise level become 0; with the two-of-two filter a
// sample more than a quarter above the previous column's is held to it.
void S_FILTER_vFilterAndNoiseRemoval(U32 u32NumberOfSamples, const U8* pu8RawSonarData, U8* pu8FilteredData,
                                     U8* pu8PreviousRawData, BOOLEAN b2Of2FilterActive, U8 u8BackgroundNoiseLevel);
void S_FILTER_v2of2Filter(U32 u32NumberOfSamples, const U8* pu8Input, U8* pu8PrevInput, U8* pu8Output,
                          BOOLEAN bMinFilter);
void S_FILTER_vNoiseRemoval(U32 u32NumberOfSamples, const U8* pu8NoiseIn, const U8* pu8FilterIn, U8* pu8FilterOut,
                            U8 u8NoiseLevel);
