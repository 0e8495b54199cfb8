#include "sensors/s_matchedfilter.h"

#include <math.h>
#include <string.h>

#include "kernel/dd_util.h"

namespace {

constexpr U32 kRows = S_MATCHEDFILTER_ROWS, kWeights = S_MATCHEDFILTER_WEIGHTS;
constexpr U32 kSampleRateTimes1664 = 1664; // the sample clock's divider of the transmit frequency
constexpr int kRowSum = 128;
constexpr U32 kLobeRows = 70; // rows up to this pulse length carry a negative lobe

// The first weight of each row.
const U8 kFirst[kRows] = {
    127, 99, 82, 71, 63, 56, 51, 47, 44, 41, 38, 36, 34, 33, 31, 29, 28, 27, 26, 25, 24, 24, 23, 22, 21, 21,
    20,  20, 19, 19, 18, 17, 17, 17, 17, 16, 16, 16, 15, 15, 15, 14, 14, 14, 14, 13, 13, 13, 13, 13, 12, 12,
    12,  12, 12, 11, 11, 11, 11, 11, 10, 10, 10, 9,  10, 10, 10, 10, 10, 10, 9,  9,  9,  9,  9,  9,  9,  9,
    9,   9,  9,  9,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  7,  7,  7,  7,  7,  7,  7,  7,  7,
    7,   7,  7,  7,  7,  7,  6,  6,  6,  6,  6,  6,  6,  6,  6,  6,  6,  5,  5,  5,  5,  4,  4};

// The rows measured for the short pulses, as they are.
struct Measured {
    U32 samples;
    S8 w[25];
};
const Measured kMeasured[] = {
    {1, {127}},
    {2, {99, 33, -6, 3, -1, 1, 0, 1}},
    {3, {82, 35, 16, -7, 2, 2, -1, 1, 1}},
    {4, {71, 34, 20, 9, -7, 1, 2, 1, -1, 0, 1}},
    {8, {47, 26, 19, 15, 11, 8, 5, 1, -6, 0, 0, 1, 1, 1, 0, 0, -1}},
    {16, {29, 18, 14, 12, 10, 9, 8, 7, 6, 5, 4, 4, 3, 2, 1, 0, -4, -1, 0, 0, 0, 0, 0, 0, 1}},
};

// The other rows: the first weight, then weights falling to 1 along the
// pulse (steeply first, as the measured rows do) so the row sums to about
// 128; up to 70 samples a negative lobe follows the pulse with a ripple.
struct Table {
    S8 w[kRows][kWeights] = {};
    Table()
    {
        for (U32 r = 0; r < kRows; r++) {
            const U32 samples = r + 1;
            S8* row = w[r];
            row[0] = (S8)kFirst[r];
            const bool lobe = samples <= kLobeRows;
            const U32 lobeAt = samples < kWeights - 2 ? samples : kWeights - 2;
            const S8 lobeDepth = (S8)(samples / 10 + 2 > 7 ? 7 : samples / 10 + 2);
            const U32 n = lobe ? lobeAt : kWeights; // positive weights
            const int budget = kRowSum + (lobe ? lobeDepth - 1 : 0) - kFirst[r];
            const U32 m = n - 1;
            if (m > 0) {
                // Falling as 1 / (k + c), scaled to the budget, never below 1.
                double raw[kWeights], total = 0;
                for (U32 k = 1; k <= m; k++)
                    total += raw[k] = 1.0 / (k + 1.5);
                int sum = 0;
                for (U32 k = 1; k <= m; k++) {
                    int v = (int)lround(raw[k] * budget / total);
                    if (v < 1)
                        v = 1;
                    if (v > row[k - 1])
                        v = row[k - 1];
                    row[k] = (S8)v;
                    sum += v;
                }
                // The rounding's remainder goes to the tail, keeping it falling.
                for (U32 k = m; sum > budget && k >= 1; k--)
                    if (row[k] > 1 && (k == m || row[k] > row[k + 1])) {
                        row[k]--;
                        sum--;
                        k = m + 1;
                    }
                for (U32 k = 1; sum < budget && k <= m; k++)
                    if (row[k] < row[k - 1]) {
                        row[k]++;
                        sum++;
                        k = 0;
                    }
            }
            if (lobe) {
                row[lobeAt] = (S8)-lobeDepth;
                row[lobeAt + 1] = 1;
            }
        }
        for (const Measured& m : kMeasured) {
            memset(w[m.samples - 1], 0, kWeights);
            memcpy(w[m.samples - 1], m.w, sizeof m.w);
        }
        S8* longest = w[kRows - 1];
        longest[0] = 4;
        for (U32 k = 1; k < kWeights; k++)
            longest[k] = 2;
    }
};
const Table s_table;

} // namespace

const S8 (&as8FilterWeights)[S_MATCHEDFILTER_ROWS][S_MATCHEDFILTER_WEIGHTS] = s_table.w;

U32 S_MATCHEDFILTER_u32PulseSamples(U32 u32TxFrequencyHertz, U8 u8TxCycles, U8 u8PulseStretchingFactor)
{
    const U64 divisor = (U64)u32TxFrequencyHertz * kSampleRateTimes1664;
    const U64 numerator = (U64)u8PulseStretchingFactor * u8TxCycles * 1000000u + (divisor >> 1);
    if (divisor == 0 || divisor > 0xFFFFFFFFu || numerator > 0xFFFFFFFFu)
        return 0;
    const U32 samples = (U32)(numerator / divisor);
    return samples > kRows ? kRows : samples;
}

void S_MATCHEDFILTER_vFilter(const U8* pu8Input, U8* pu8Output, U32 u32OutLength, U32 u32TxFrequencyHertz,
                             U8 u8TxCycles, U8 u8PulseStretchingFactor)
{
    const U32 samples = S_MATCHEDFILTER_u32PulseSamples(u32TxFrequencyHertz, u8TxCycles, u8PulseStretchingFactor);
    if (samples < 2) {
        if (pu8Input != pu8Output)
            DD_UTIL_Memcpy(pu8Output, pu8Input, u32OutLength);
        return;
    }
    const S8* weights = as8FilterWeights[samples - 1];
    // Weight by weight over a block of outputs (a loop the compiler turns
    // into vector code), skipping the zero weights. A block is written only
    // once complete, and later blocks read only positions after it, so
    // filtering in place stays right.
    constexpr U32 kBlock = 256;
    S32 acc[kBlock];
    for (U32 b = 0; b < u32OutLength; b += kBlock) {
        const U32 end = b + kBlock < u32OutLength ? b + kBlock : u32OutLength;
        for (U32 i = b; i < end; i++)
            acc[i - b] = 0;
        for (U32 k = 0; k < kWeights && k < u32OutLength; k++) {
            const S32 w = weights[k];
            if (w == 0)
                continue;
            // Positions whose window still reaches weight k.
            const U32 last = end < u32OutLength - k ? end : u32OutLength - k;
            const U8* in = pu8Input + k;
            for (U32 i = b; i < last; i++)
                acc[i - b] += (S32)in[i] * w;
        }
        for (U32 i = b; i < end; i++) {
            const S32 a = acc[i - b];
            pu8Output[i] = a > 32767 ? 255 : a < -127 ? 0 : (U8)(a / 128);
        }
    }
}
