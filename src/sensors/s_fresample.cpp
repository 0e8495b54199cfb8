/*
 * Resamples one 8-bit sonar column to a requested length. The entry point first clamps the valid
 * extent to the input length and rejects over-long input. It then copies, block-averages through
 * the window mean, or interpolates linearly in 15-bit fixed point, and each path fills the rest of
 * the output with zeros.
 */
#include "sensors/s_fresample.h"

#include <string.h>

#include "kernel/dd_util.h"

namespace {

constexpr U32 kOne = 32768; // 1.0 in the ratio's 15 fraction bits

void vFastDownSample(const U8* in, U32 u32InputLength, U32 u32Extent, U8* out, U32 u32OutSamples)
{
    if (u32OutSamples == 0 || u32InputLength == 0 || u32Extent == 0) {
        memset(out, 0, u32OutSamples);
        return;
    }
    // This is the number of input samples per output sample, with 15 fraction bits. For 10 into 4
    // it is 327680 / 4 = 81920, which is 2.5. The windows then end at 2, 5, 7 and 10, and an
    // extent of 10 clamps the last to 9, so they average in[0..2], in[3..5], in[6..7] and
    // in[8..9].
    const U32 ratio = (u32InputLength * kOne) / u32OutSamples;
    // The first window holds ratio >> 15 plus one samples, which is the most any window holds; a
    // larger count would not fit the mean's 8-bit count.
    if ((ratio >> 15) + 1 > S_FRESAMPLE_MAX_WINDOW) {
        memset(out, 0, u32OutSamples);
        return;
    }
    U32 lower = 0, upperPos = ratio, j = 0;
    for (;;) {
        U32 upper = upperPos >> 15;
        if (upper > u32Extent - 1)
            upper = u32Extent - 1;
        out[j++] = S_FRESAMPLE_u8FindAvg(&in[lower], &in[upper]);
        lower = upper + 1;
        if (lower >= u32InputLength || j >= u32OutSamples || lower >= u32Extent)
            break;
        upperPos += ratio;
    }
    memset(out + j, 0, u32OutSamples - j);
}

void vFastUpSample(const U8* in, U32 u32InputLength, U32 u32Extent, U8* out, U32 u32OutSamples)
{
    if (u32OutSamples == 0)
        return;
    if (u32InputLength == 0 || u32Extent == 0) {
        memset(out, 0, u32OutSamples); // nothing to stretch
        return;
    }
    out[0] = in[0];
    if (u32OutSamples == 1)
        return;
    const U32 ratio = (u32InputLength * kOne) / u32OutSamples;
    U32 k = 1;
    for (;; k++) {
        const U32 pos = k * ratio, index = pos >> 15, fraction = pos & (kOne - 1);
        // For four samples into eight the ratio is 16384 (0.5), so each odd output is the mean of
        // two neighbours. The last output, k = 7, averages in[3] with in[4], the byte after the
        // column.
        out[k] = (U8)(((kOne - fraction) * in[index] + fraction * in[index + 1]) >> 15);
        if (!(index < u32InputLength && k + 1 < u32OutSamples && index < u32Extent))
            break;
    }
    if (k + 1 < u32OutSamples) {
        // This is reached only when the loop stopped on the extent, because k * ratio stays below
        // the input length while k is below the output length. The next output takes the last
        // valid sample and the rest become 0.
        const U32 last = (u32InputLength < u32Extent ? u32InputLength : u32Extent) - 1;
        out[k + 1] = in[last];
        memset(out + k + 2, 0, u32OutSamples - (k + 2));
    }
}

} // namespace

U8 S_FRESAMPLE_u8FindMax(const U8* pu8FirstElement, const U8* pu8LastElement)
{
    U8 m = 0;
    for (const U8* p = pu8FirstElement; p <= pu8LastElement; p++)
        if (*p > m)
            m = *p;
    return m;
}

U8 S_FRESAMPLE_u8FindAvg(const U8* pu8FirstElement, const U8* pu8LastElement)
{
    if (pu8LastElement < pu8FirstElement || pu8LastElement - pu8FirstElement >= (long)S_FRESAMPLE_MAX_WINDOW)
        return 0;
    U16 u16Sum = 0;
    const U8 u8NumVals = (U8)(pu8LastElement - pu8FirstElement + 1);
    for (const U8* p = pu8FirstElement; p <= pu8LastElement; p++)
        u16Sum = (U16)(u16Sum + *p);
    return (U8)(u16Sum / u8NumVals);
}

void S_FRESAMPLE_vFastResample(const U8* pu8InData, U32 u32InputLength, U32 u32ExtentOfInputData, U8* pu8OutData,
                               U32 u32OutputLength)
{
    if (u32ExtentOfInputData > u32InputLength)
        u32ExtentOfInputData = u32InputLength;
    if (u32InputLength >= S_FRESAMPLE_MAX_INPUT) {
        memset(pu8OutData, 0, u32OutputLength);
        return;
    }
    if (u32OutputLength == u32InputLength) {
        const U32 n = u32OutputLength < u32ExtentOfInputData ? u32OutputLength : u32ExtentOfInputData;
        DD_UTIL_Memcpy(pu8OutData, pu8InData, n);
        memset(pu8OutData + n, 0, u32OutputLength - n);
    } else if (u32OutputLength < u32InputLength) {
        vFastDownSample(pu8InData, u32InputLength, u32ExtentOfInputData, pu8OutData, u32OutputLength);
    } else {
        vFastUpSample(pu8InData, u32InputLength, u32ExtentOfInputData, pu8OutData, u32OutputLength);
    }
}
