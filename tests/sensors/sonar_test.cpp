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

} // namespace
