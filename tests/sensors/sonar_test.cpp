// The dormant sonar routines: a received coprocessor block split into its
// transmit description and channels, the running average and the speckle
// and noise filters, the gauge ranges, and the column resampling with every
// worked case.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "core/h_units.h"
#include "sensors/s_demultiplex.h"
#include "sensors/s_filter.h"
#include "sensors/s_fresample.h"
#include "sensors/s_gaugerange.h"
#include "sensors/s_matchedfilter.h"
#include "sensors/s_noise.h"
#include "sensors/s_tsu.h"

namespace {

using Bytes = std::vector<U8>;

// A block as the coprocessor sends it: 4 leading bytes, the description,
// then three interleaved channels (channel c's sample i is 100 c + i: the
// noise samples first, then the echoes from 50 on).
Bytes Block(const TX_SEQUENCE& tx, U16 noise, U16 echoes)
{
    Bytes b = {0xA5, 0x5A, 0x01, 0x02};
    const U8* p = reinterpret_cast<const U8*>(&tx);
    b.insert(b.end(), p, p + sizeof tx);
    for (U32 i = 0; i < (U32)noise + echoes; i++)
        for (U32 c = 0; c < 3; c++)
            b.push_back((U8)(100 * c + (i < noise ? i : 50 + (i - noise))));
    return b;
}

TEST(SonarDemultiplex, DescriptionAndChannels)
{
    TX_SEQUENCE tx;
    memset(&tx, 0, sizeof tx);
    tx.TxPulse[1].u16TxFreq = 200;
    tx.u16Samples = 4;
    tx.u16NoiseSamples = 2;
    tx.bTxFail = TRUE;
    const Bytes block = Block(tx, 2, 4);
    // The sample counts at their fixed offsets.
    EXPECT_EQ(block[4 + 23] | block[4 + 24] << 8, 4);
    EXPECT_EQ(block[4 + 25] | block[4 + 26] << 8, 2);

    TX_SEQUENCE got;
    U8* data = nullptr;
    ASSERT_TRUE(S_DEMULTIPLEX_bExtractTxSequence(block.data(), &got, &data));
    EXPECT_EQ(data, block.data() + 35);
    EXPECT_EQ(0, memcmp(&got, &tx, sizeof tx));

    // Channel 2: noise from bytes 2 and 5, echoes from byte 8 in steps of 3.
    U8 noise[2] = {}, echo[4] = {};
    S_DEMULTIPLEX_vGetExtractRxData(data, 2, got.u16NoiseSamples, got.u16Samples, noise, echo);
    EXPECT_EQ(Bytes(noise, noise + 2), (Bytes{200, 201}));
    EXPECT_EQ(Bytes(echo, echo + 4), (Bytes{250, 251, 252, 253}));
    // Echoes alone, and nothing asked for.
    U8 echo0[4] = {};
    S_DEMULTIPLEX_vGetExtractRxData(data, 0, 2, 4, nullptr, echo0);
    EXPECT_EQ(Bytes(echo0, echo0 + 4), (Bytes{50, 51, 52, 53}));
    S_DEMULTIPLEX_vGetExtractRxData(data, 1, 0, 0, nullptr, nullptr);
}

TEST(SonarFilter, ExponentialAverage)
{
    S_FILTER_vInitExponentialAverageData();
    const U8 first[2] = {100, 255};
    U8 out[2] = {7, 7};
    // Factor 1 (and 0): neither output nor store changes.
    for (U8 f : {0, 1}) {
        S_FILTER_vGetExponentialAverageData(2, 0, first, out, f);
        EXPECT_EQ(out[0], 7);
    }
    // Builds the store towards the samples: 0 -> 25 with factor 4.
    S_FILTER_vGetExponentialAverageData(2, 0, first, out, 4);
    EXPECT_EQ(out[0], 25);
    EXPECT_EQ(out[1], 63);
    // Store 100, sample 200, factor 4: 75 + 50.
    S_FILTER_vInitExponentialAverageData();
    const U8 hundred[1] = {100}, twoHundred[1] = {200};
    for (int i = 0; i < 40; i++)
        S_FILTER_vGetExponentialAverageData(1, 3, hundred, out, 2);
    ASSERT_EQ(out[0], 99); // truncation holds it just below
    S_FILTER_vGetExponentialAverageData(1, 3, twoHundred, out, 4);
    EXPECT_EQ(out[0], 74 + 50);
    // Each beam keeps its own store.
    S_FILTER_vGetExponentialAverageData(1, 4, twoHundred, out, 4);
    EXPECT_EQ(out[0], 50);
}

// A beam outside the store or a column longer than it is refused.
TEST(SonarFilter, ExponentialAverageRefusesBeamsAndLengthsOutsideTheStore)
{
    S_FILTER_vInitExponentialAverageData();
    std::vector<U8> raw(S_FILTER_MAX_SAMPLES + 1, 200), out(S_FILTER_MAX_SAMPLES + 1, 7);
    S_FILTER_vGetExponentialAverageData(10, 5, raw.data(), out.data(), 4);
    S_FILTER_vGetExponentialAverageData(10, 255, raw.data(), out.data(), 4);
    S_FILTER_vGetExponentialAverageData(S_FILTER_MAX_SAMPLES + 1, 0, raw.data(), out.data(), 4);
    EXPECT_EQ(out[0], 7);
    S_FILTER_vGetExponentialAverageData(S_FILTER_MAX_SAMPLES, 4, raw.data(), out.data(), 4);
    EXPECT_EQ(out[S_FILTER_MAX_SAMPLES - 1], 50);
    EXPECT_EQ(out[S_FILTER_MAX_SAMPLES], 7);
}

TEST(SonarFilter, TwoOfTwoAndNoiseGates)
{
    struct Case {
        U8 previous, x;
        BOOLEAN min;
        U8 out;
    } cases[] = {{80, 99, FALSE, 99}, {80, 100, FALSE, 80}, {80, 40, FALSE, 40}, {0, 5, FALSE, 0},
                 {80, 99, TRUE, 80},  {80, 40, TRUE, 40}};
    for (const Case& c : cases) {
        U8 prev = c.previous, out = 0;
        S_FILTER_v2of2Filter(1, &c.x, &prev, &out, c.min);
        EXPECT_EQ(out, c.out) << (int)c.previous << " " << (int)c.x << " " << (int)c.min;
        EXPECT_EQ(prev, c.x);
    }

    // Gate at 20: 10 goes; 99 passes the filter over 80, 100 is held to it.
    const U8 raw[4] = {10, 99, 100, 50};
    U8 prev[4] = {80, 80, 80, 0}, out[4] = {};
    S_FILTER_vFilterAndNoiseRemoval(4, raw, out, prev, TRUE, 20);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{0, 99, 80, 0}));
    EXPECT_EQ(Bytes(prev, prev + 4), (Bytes{0, 99, 100, 50}));
    U8 prev2[4] = {80, 80, 80, 0};
    S_FILTER_vFilterAndNoiseRemoval(4, raw, out, prev2, FALSE, 20);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{0, 99, 100, 50}));
    EXPECT_EQ(Bytes(prev2, prev2 + 4), (Bytes{0, 99, 100, 50}));

    const U8 noise[3] = {5, 30, 29}, signal[3] = {1, 2, 3};
    U8 gated[3] = {};
    S_FILTER_vNoiseRemoval(3, noise, signal, gated, 30);
    EXPECT_EQ(Bytes(gated, gated + 3), (Bytes{0, 2, 0}));
}

TEST(GaugeRanges, Lookup)
{
    EXPECT_EQ(sizeof sGaugeRange / sizeof sGaugeRange[0], 48u);
    struct Case {
        DATA_ID id;
        int unit;
        bool found;
        S32 lo, hi;
    } cases[] = {{DI_SEA_TEMPERATURE, U_FAHRENHEIT, true, 30, 110},
                 {DI_SEA_TEMPERATURE, U_CELSIUS, true, 0, 40},
                 {DI_AIR_TEMPERATURE_OUTSIDE, U_CELSIUS, true, -30, 50},
                 {DI_SPEED_THROUGH_WATER, U_KNOTS, true, 0, 100},
                 {DI_TRUE_WIND_SPEED, U_MPH, true, 0, 60},
                 {DI_ENGINE1_TEMPERATURE, U_FAHRENHEIT, true, 50, 250},
                 {DI_BAROMETRIC_PRESSURE, U_KPA, true, 950, 1050},
                 {DI_BOOST_PRESSURE1, U_PSI, true, 0, 40},
                 {DI_ENGINE1_OIL_PRESSURE, U_KPA, true, 0, 500},
                 {DI_FUEL_RATE_GAL_PER_HR2, U_USGALLONS, true, 0, 20},
                 {DI_FUEL_RATE_GAL_PER_HR1, U_USGALLONS, false, 0, 0},
                 {DI_BAROMETRIC_PRESSURE, U_MILLIBAR, false, 0, 0},
                 {DI_NULL, U_KPH, false, 0, 0}};
    for (const Case& c : cases) {
        S32 lo = -999, hi = -999;
        EXPECT_EQ(bGetRange(c.id, c.unit, &lo, &hi) == TRUE, c.found) << c.id << " " << c.unit;
        EXPECT_EQ(lo, c.found ? c.lo : -999) << c.id;
        EXPECT_EQ(hi, c.found ? c.hi : -999) << c.id;
    }
}

TEST(SonarResample, FindMaxAndMean)
{
    const U8 v[5] = {3, 9, 4, 255, 1};
    EXPECT_EQ(S_FRESAMPLE_u8FindMax(&v[2], &v[2]), 4);
    EXPECT_EQ(S_FRESAMPLE_u8FindMax(&v[0], &v[4]), 255);
    EXPECT_EQ(S_FRESAMPLE_u8FindMax(&v[3], &v[2]), 0);
    EXPECT_EQ(S_FRESAMPLE_u8FindAvg(&v[0], &v[2]), 5);
    EXPECT_EQ(S_FRESAMPLE_u8FindAvg(&v[3], &v[2]), 0);
    // 255 samples of 255 fit the 16-bit sum.
    std::vector<U8> full(255, 255);
    EXPECT_EQ(S_FRESAMPLE_u8FindAvg(&full[0], &full[254]), 255);
}

// Input samples are followed by the one readable byte the contract allows;
// out is pre-filled with 0xEE so unwritten samples show.
struct Resample {
    Bytes in; // the byte after the input included
    U32 inLength, extent, outLength;
    Bytes out;
};

void Check(const Resample& r)
{
    Bytes out(r.outLength + 2, 0xEE);
    S_FRESAMPLE_vFastResample(r.in.data(), r.inLength, r.extent, out.data(), r.outLength);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + r.outLength), r.out)
        << r.inLength << " -> " << r.outLength << " extent " << r.extent;
    EXPECT_EQ(out[r.outLength], 0xEE) << "wrote past the output";
}

TEST(SonarResample, WorkedCases)
{
    const Resample cases[] = {
        // Copies.
        {{10, 20, 30, 40, 99}, 4, 4, 4, {10, 20, 30, 40}},
        {{10, 20, 30, 40, 99}, 4, 0, 4, {0, 0, 0, 0}},
        {{10, 20, 30, 40, 99}, 4, 2, 4, {10, 20, 0, 0}},
        // Down: 4 to 2, the first window three samples; 3 to 1 clipped to the extent.
        {{10, 20, 31, 40, 99}, 4, 4, 2, {20, 40}},
        {{10, 20, 31, 99}, 3, 3, 1, {20}},
        {{10, 20, 31, 40, 50, 60, 99}, 6, 2, 3, {15, 0, 0}},
        {{10, 20, 31, 40, 99}, 4, 0, 2, {0, 0}},
        // Up: 2 to 4 weights the byte after the input; 4 to 8 with an extent of 2.
        {{10, 21, 99}, 2, 2, 4, {10, 15, 21, 60}},
        {{10, 20, 30, 40, 99}, 4, 2, 8, {10, 15, 20, 25, 30, 20, 0, 0}},
        {{10, 20, 30, 40, 99}, 4, 4, 8, {10, 15, 20, 25, 30, 35, 40, 69}},
        {{77, 99}, 1, 1, 1, {77}},
        {{77, 99}, 1, 1, 3, {77, 84, 91}},
        // No output.
        {{10, 20, 99}, 2, 2, 0, {}},
    };
    for (const Resample& r : cases)
        Check(r);
}

// What the arithmetic cannot hold gives zeros instead of reading wide of
// the input: no samples or no valid extent to stretch, a ratio beyond 32
// bits, a window beyond the 8-bit count.
TEST(SonarResample, RefusedColumnsAreZeros)
{
    const Bytes tiny = {50, 60, 99};
    Check({tiny, 0, 0, 4, {0, 0, 0, 0}});
    Check({tiny, 2, 0, 4, {0, 0, 0, 0}});

    Bytes big(S_FRESAMPLE_MAX_INPUT + 1, 90);
    Bytes out(200000, 0xEE);
    S_FRESAMPLE_vFastResample(big.data(), S_FRESAMPLE_MAX_INPUT, S_FRESAMPLE_MAX_INPUT, out.data(), 1000);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 1000), Bytes(1000, 0));
    S_FRESAMPLE_vFastResample(big.data(), S_FRESAMPLE_MAX_INPUT, S_FRESAMPLE_MAX_INPUT, out.data(), 200000);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[199999], 0);

    // 255 samples into one: the window limit; 256 into one is refused.
    Bytes column(600, 90);
    Bytes one(2, 0xEE);
    S_FRESAMPLE_vFastResample(column.data(), 254, 254, one.data(), 1);
    EXPECT_EQ(one[0], 90);
    S_FRESAMPLE_vFastResample(column.data(), 512, 512, one.data(), 2);
    EXPECT_EQ(one[0], 0);
    EXPECT_EQ(one[1], 0);
}

// The first weight of each pulse length as measured: runs of equal values.
std::vector<int> FirstWeights()
{
    std::vector<int> w = {127, 99, 82, 71, 63, 56, 51, 47, 44, 41, 38, 36, 34, 33, 31, 29, 28, 27, 26, 25, 24, 24, 23,
                          22,  21, 21, 20, 20, 19, 19, 18, 17, 17, 17, 17, 16, 16, 16, 15, 15, 15, 14, 14, 14, 14};
    const int runs[][2] = {{13, 5}, {12, 5}, {11, 5}, {10, 3}, {9, 1}, {10, 6}, {9, 12},
                           {8, 13}, {7, 15}, {6, 11}, {5, 4},  {4, 2}};
    for (const auto& r : runs)
        w.insert(w.end(), r[1], r[0]);
    return w;
}

TEST(MatchedFilter, WeightTable)
{
    const std::vector<int> first = FirstWeights();
    ASSERT_EQ(first.size(), 127u);
    const struct {
        U32 samples;
        std::vector<int> w;
    } told[] = {{1, {127}},
                {2, {99, 33, -6, 3, -1, 1, 0, 1}},
                {3, {82, 35, 16, -7, 2, 2, -1, 1, 1}},
                {4, {71, 34, 20, 9, -7, 1, 2, 1, -1, 0, 1}},
                {8, {47, 26, 19, 15, 11, 8, 5, 1, -6, 0, 0, 1, 1, 1, 0, 0, -1}},
                {16, {29, 18, 14, 12, 10, 9, 8, 7, 6, 5, 4, 4, 3, 2, 1, 0, -4, -1, 0, 0, 0, 0, 0, 0, 1}}};
    for (const auto& t : told)
        for (U32 k = 0; k < 64; k++)
            EXPECT_EQ(as8FilterWeights[t.samples - 1][k], k < t.w.size() ? t.w[k] : 0) << t.samples << " " << k;
    EXPECT_EQ(as8FilterWeights[126][0], 4);
    for (U32 k = 1; k < 64; k++)
        EXPECT_EQ(as8FilterWeights[126][k], 2) << k;

    for (U32 r = 0; r < 127; r++) {
        const S8* w = as8FilterWeights[r];
        EXPECT_EQ(w[0], first[r]) << "pulse " << r + 1;
        int sum = 0, lowest = 0;
        for (U32 k = 0; k < 64; k++) {
            sum += w[k];
            lowest = w[k] < lowest ? w[k] : lowest;
        }
        EXPECT_GE(sum, 113) << "pulse " << r + 1;
        EXPECT_LE(sum, 143) << "pulse " << r + 1;
        if (r + 1 >= 71) {
            EXPECT_EQ(lowest, 0) << "pulse " << r + 1 << " is positive only";
        } else if (r + 1 >= 2) {
            EXPECT_LE(lowest, -1) << "pulse " << r + 1 << " has a lobe";
            EXPECT_GE(lowest, -7) << "pulse " << r + 1;
            // Positive and falling up to the lobe.
            for (U32 k = 1; k < 64 && w[k] > 0 && w[k - 1] > 0 && k < r + 1; k++)
                EXPECT_LE(w[k], w[k - 1]) << "pulse " << r + 1 << " weight " << k;
        }
    }
}

TEST(MatchedFilter, PulseLengthAndFiltering)
{
    // 200 kHz, 20 cycles: the stretching factor decides.
    struct Case {
        U8 factor;
        U32 samples;
    } lengths[] = {{1, 0}, {17, 1}, {34, 2}, {100, 6}};
    for (const Case& c : lengths)
        EXPECT_EQ(S_MATCHEDFILTER_u32PulseSamples(200000, 20, c.factor), c.samples) << (int)c.factor;
    EXPECT_EQ(S_MATCHEDFILTER_u32PulseSamples(1000, 200, 20), 127u); // capped
    // What 32 bits cannot hold, or no frequency: no filtering.
    EXPECT_EQ(S_MATCHEDFILTER_u32PulseSamples(0, 20, 34), 0u);
    EXPECT_EQ(S_MATCHEDFILTER_u32PulseSamples(3000000, 20, 34), 0u);
    EXPECT_EQ(S_MATCHEDFILTER_u32PulseSamples(200000, 255, 255), 0u);

    Bytes column(100, 100), out(100, 0);
    S_MATCHEDFILTER_vFilter(column.data(), out.data(), 100, 200000, 20, 17);
    EXPECT_EQ(out, column); // a pulse of 1 sample: copied
    S_MATCHEDFILTER_vFilter(column.data(), out.data(), 100, 0, 20, 34);
    EXPECT_EQ(out, column);

    S_MATCHEDFILTER_vFilter(column.data(), out.data(), 100, 200000, 20, 34);
    EXPECT_EQ(out[0], 101);  // (100 x 130) / 128
    EXPECT_EQ(out[99], 77);  // the first weight alone: (100 x 99) / 128
    // In place gives the same.
    Bytes same = column;
    S_MATCHEDFILTER_vFilter(same.data(), same.data(), 100, 200000, 20, 34);
    EXPECT_EQ(same, out);

    // The last sample of a column uses the first weight only.
    Bytes loud(10, 255), loudOut(10, 0);
    S_MATCHEDFILTER_vFilter(loud.data(), loudOut.data(), 1, 1000, 200, 20); // row 127 alone: 4 x 255 / 128
    EXPECT_EQ(loudOut[0], 7);
    // Full scale over the row for 2 samples: 255 x 130 is beyond 32767, so 255.
    S_MATCHEDFILTER_vFilter(loud.data(), loudOut.data(), 10, 200000, 20, 34);
    EXPECT_EQ(loudOut[0], 255);
    // A lone echo after silence meets the negative lobe: never below 0.
    Bytes echo(20, 0), echoOut(20, 9);
    echo[2] = 255;
    S_MATCHEDFILTER_vFilter(echo.data(), echoOut.data(), 20, 200000, 20, 34);
    EXPECT_EQ(echoOut[0], 0); // 255 x -6 < -127
    EXPECT_EQ(echoOut[1], (255 * 33) / 128);
    EXPECT_EQ(echoOut[2], (255 * 99) / 128);
}

TEST(SonarNoise, MeanAndMaximum)
{
    Bytes raw(1032, 10);
    for (int i = 0; i < 32; i++)
        raw[i] = 200;
    PING_DESCRIPTOR ping = {};
    ping.pu8RawSonarData = raw.data();
    struct Case {
        U32 samples, period;
        U8 mean, max;
    } cases[] = {{1032, 26, 10, 10},   // 32 samples skipped
                 {1032, 0, 15, 200},   // a period of 0 skips nothing: (32 x 200 + 1000 x 10) / 1032
                 {1, 26, 200, 200},    // one sample: nothing skipped
                 {0, 26, 0, 0}};
    for (const Case& c : cases) {
        ping.u32NumberOfSamples = c.samples;
        ping.u32SamplePeriodMicroSeconds = c.period;
        U8 max = 77;
        EXPECT_EQ(S_NOISE_u8Measure(&ping, &max), c.mean) << c.samples << " " << c.period;
        EXPECT_EQ(max, c.max) << c.samples << " " << c.period;
        EXPECT_EQ(S_NOISE_u8Measure(&ping, nullptr), c.mean);
    }
}

TEST(SonarStoredColumns, ResetAndCopy)
{
    Bytes a(8, 5), b(4, 9);
    TSU_STORE_COLUMN src = {};
    src.u8SampleFactor = 3;
    src.u32SamplesInStore = 8;
    src.au8Data = a.data();
    src.Location = {100, 200, TRUE};
    src.fDepthMetres = 4.5f;
    src.u32SmoothedDepthInSamples = 40;
    src.bNoiseTooHighForBlend = TRUE;
    src.u32TimeStamp = 1234;
    src.u32TSUDataLength = 8;
    for (U32 i = 0; i < 8; i++)
        a[i] = (U8)(i + 1);

    // The destination's buffer holds 4: only 4 come over, and it says so.
    TSU_STORE_COLUMN dst = {};
    dst.au8Data = b.data();
    dst.u32TSUDataLength = 4;
    S_TSU_vCopyTsuColumn(&dst, &src);
    EXPECT_EQ(dst.au8Data, b.data());
    EXPECT_EQ(src.au8Data, a.data());
    EXPECT_EQ(dst.u32TSUDataLength, 4u);
    EXPECT_EQ(b, (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(dst.u8SampleFactor, 3);
    EXPECT_EQ(dst.u32TimeStamp, 1234u);
    EXPECT_TRUE(dst.Location.bPositionValid);

    // A larger buffer takes the whole source.
    Bytes c(16, 0);
    TSU_STORE_COLUMN big = {};
    big.au8Data = c.data();
    big.u32TSUDataLength = 16;
    S_TSU_vCopyTsuColumn(&big, &src);
    EXPECT_EQ(big.u32TSUDataLength, 8u);
    EXPECT_EQ(Bytes(c.begin(), c.begin() + 8), Bytes(a.begin(), a.end()));
    EXPECT_EQ(c[8], 0);

    // A destination without a buffer takes the record only.
    TSU_STORE_COLUMN none = {};
    S_TSU_vCopyTsuColumn(&none, &src);
    EXPECT_EQ(none.au8Data, nullptr);
    EXPECT_EQ(none.u32TSUDataLength, 0u);

    S_TSU_vResetColumn(&src);
    EXPECT_EQ(src.u8SampleFactor, 1);
    EXPECT_EQ(src.u32SamplesInStore, 0u);
    EXPECT_EQ(src.fDepthMetres, 0.0f);
    EXPECT_FALSE(src.bNoiseTooHighForBlend);
    EXPECT_FALSE(src.Location.bPositionValid);
    EXPECT_EQ(src.Location.s32Latitude, 100);
    EXPECT_EQ(src.u32TimeStamp, 0u);
    EXPECT_EQ(src.u32SmoothedDepthInSamples, 40u);
    EXPECT_EQ(src.au8Data, a.data());
    EXPECT_EQ(a, Bytes(8, 0));
    S_TSU_vResetColumn(&none); // no buffer to touch
    EXPECT_EQ(none.u8SampleFactor, 1);
}

} // namespace
