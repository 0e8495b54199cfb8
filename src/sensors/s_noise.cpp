/*
 * Averages one ping's raw amplitudes after the transmit's ring-down and reports the largest of
 * them.
 */
#include "sensors/s_noise.h"

namespace {
constexpr U32 kTransmitSettleMicroSeconds = 832; // the transmit's ring-down
} // namespace

U8 S_NOISE_u8Measure(PING_DESCRIPTOR* pPing, U8* pu8Max)
{
    const U32 n = pPing->u32NumberOfSamples;
    U32 skip = pPing->u32SamplePeriodMicroSeconds != 0 ? kTransmitSettleMicroSeconds / pPing->u32SamplePeriodMicroSeconds
                                                       : 0;
    if (n == 0 || pPing->pu8RawSonarData == nullptr) {
        if (pu8Max != nullptr)
            *pu8Max = 0;
        return 0;
    }
    // The clamp keeps at least one sample, so the division below never divides by zero; e.g. a 100
    // µs period skips 832 / 100 = 8 samples, and a 10-sample ping then averages the last 2.
    if (skip > n - 1)
        skip = n - 1;
    U32 sum = 0;
    U8 max = 0;
    for (U32 i = skip; i < n; i++) {
        const U8 v = pPing->pu8RawSonarData[i];
        sum += v;
        if (v > max)
            max = v;
    }
    U32 mean = sum / (n - skip);
    if (mean > 255)
        mean = 255;
    if (pu8Max != nullptr)
        *pu8Max = max;
    return (U8)mean;
}
