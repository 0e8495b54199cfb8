/*
 * Per-sample filters for 8-bit sonar echo columns. The running average keeps one store per beam at
 * file scope, so each call for a beam folds a new column into what earlier calls left. The speckle
 * filters keep their history in a caller buffer, and each call overwrites it with the current
 * column, so successive columns of one stream must share that buffer.
 */
#include "sensors/s_filter.h"

#include <string.h>

namespace {

U8 s_u8ExponentialAverageData[S_FILTER_BEAMS][S_FILTER_MAX_SAMPLES];

// x unless it is more than a quarter above the previous sample.
U8 Hold(U8 x, U8 previous) { return (U32)x < (5u * previous) / 4u ? x : previous; }

} // namespace

void S_FILTER_vInitExponentialAverageData(void)
{
    memset(s_u8ExponentialAverageData, 0, sizeof s_u8ExponentialAverageData);
}

void S_FILTER_vGetExponentialAverageData(U32 u32NumberOfSamples, BEAM Beam, const U8* pu8RawSonarData,
                                         U8* pu8DecayedAverageData, U8 u8AveragingFactor)
{
    if (pu8RawSonarData == nullptr || pu8DecayedAverageData == nullptr || u8AveragingFactor <= 1 ||
        u32NumberOfSamples == 0 || Beam >= S_FILTER_BEAMS || u32NumberOfSamples > S_FILTER_MAX_SAMPLES)
        return;
    U8* a = s_u8ExponentialAverageData[Beam];
    const U32 f = u8AveragingFactor;
    for (U32 i = 0; i < u32NumberOfSamples; i++) {
        // Each term truncates on its own, so the sum stays within 255: factor 4, store 100 and raw
        // 200 give 300 / 4 + 200 / 4 = 75 + 50 = 125.
        const U8 avg = (U8)((f - 1) * a[i] / f + pu8RawSonarData[i] / f);
        pu8DecayedAverageData[i] = avg;
        a[i] = avg;
    }
}

void S_FILTER_vFilterAndNoiseRemoval(U32 u32NumberOfSamples, const U8* pu8RawSonarData, U8* pu8FilteredData,
                                     U8* pu8PreviousRawData, BOOLEAN b2Of2FilterActive, U8 u8BackgroundNoiseLevel)
{
    for (U32 i = 0; i < u32NumberOfSamples; i++) {
        U8 x = pu8RawSonarData[i];
        const bool gated = x < u8BackgroundNoiseLevel;
        if (gated)
            x = 0;
        if (b2Of2FilterActive)
            pu8FilteredData[i] = gated ? 0 : Hold(x, pu8PreviousRawData[i]);
        else
            pu8FilteredData[i] = x;
        // The gated value becomes the history, not the raw one. With the filter on, a gated sample
        // therefore holds the next column's sample at that index to 0, because Hold never lets
        // anything pass a previous of 0.
        pu8PreviousRawData[i] = x;
    }
}

void S_FILTER_v2of2Filter(U32 u32NumberOfSamples, const U8* pu8Input, U8* pu8PrevInput, U8* pu8Output,
                          BOOLEAN bMinFilter)
{
    for (U32 i = 0; i < u32NumberOfSamples; i++) {
        const U8 x = pu8Input[i], p = pu8PrevInput[i];
        // Hold's limit is integer: a previous of 10 allows anything below 50 / 4 = 12, so 11
        // passes and 12 becomes 10.
        pu8Output[i] = bMinFilter ? (x < p ? x : p) : Hold(x, p);
        pu8PrevInput[i] = x;
    }
}

void S_FILTER_vNoiseRemoval(U32 u32NumberOfSamples, const U8* pu8NoiseIn, const U8* pu8FilterIn, U8* pu8FilterOut,
                            U8 u8NoiseLevel)
{
    for (U32 i = 0; i < u32NumberOfSamples; i++)
        pu8FilterOut[i] = pu8NoiseIn[i] < u8NoiseLevel ? 0 : pu8FilterIn[i];
}
