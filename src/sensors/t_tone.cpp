#include "sensors/t_tone.h"

#include "sensors/t_tone_internal.h"

namespace {

constexpr TONE_FREQUENCY kFreqClickGood = {1850, 850, 350};
constexpr TONE_FREQUENCY kFreqLow = {1650, 650, 250};
constexpr TONE_FREQUENCY kFreqAlert = {3300, 2300, 1300};

const TONE_BURST toneTestBurst = {
    3, 2, {{{2575, 1575, 875}, 100, 0}, {kFreqLow, 200, 100}, {{3500, 2500, 1500}, 100, 0}}, 1000};
const TONE_BURST toneStartBurst = {1, 1, {{{1500, 1000, 500}, 50, 0}}, 0};
const TONE_BURST toneKeyClickGood = {1, 1, {{kFreqClickGood, 70, 0}}, 0};
const TONE_BURST toneKeyClickBad = {2, 1, {{kFreqClickGood, 70, 0}, {kFreqLow, 110, 0}}, 10};
const TONE_BURST toneLargeFish = {1, 4, {{{3700, 2700, 1700}, 40, 20}}, 0};
const TONE_BURST toneSmallFish = {1, 2, {{kFreqAlert, 40, 20}}, 0};
const TONE_BURST toneGeneralAlert = {1, 3, {{kFreqAlert, 150, 50}}, 0};
const TONE_BURST toneAlarmAlert = {1, 1, {{kFreqAlert, 150, 50}}, 0};

// Indexed by TONE_SEQUENCE - 1; medium and small fish share one pattern.
const TONE_BURST* const kStandardTones[NUM_STANDARD_TONES - 1] = {
    &toneTestBurst,   &toneStartBurst, &toneKeyClickGood, &toneKeyClickBad,  &toneLargeFish,
    &toneSmallFish,   &toneSmallFish,  &toneGeneralAlert, &toneAlarmAlert,
};

} // namespace

const TONE_BURST* T_TONE_pStandardTone(TONE_SEQUENCE eTone)
{
    if (eTone < TONE_TEST || eTone >= NUM_STANDARD_TONES)
        return nullptr;
    return kStandardTones[eTone - 1];
}

U32 T_TONE_u32PulsesPlayed(const TONE_BURST* pBurst)
{
    // The table holds five pulse slots; a larger count would read past it.
    return pBurst->u32NumPulses < TONE_MAX_PULSES ? pBurst->u32NumPulses : TONE_MAX_PULSES;
}

U32 T_TONE_u32CalculateToneLength(TONE_SEQUENCE tone_sequence, const TONE_BURST* ptone_burst)
{
    const TONE_BURST* p = T_TONE_pStandardTone(tone_sequence);
    if (p == nullptr)
        p = ptone_burst;
    if (p == nullptr || p->s32RepeatCount == 0)
        return 0;
    U64 burst = p->ticksSpaceBetweenBurstDuration;
    const U32 n = T_TONE_u32PulsesPlayed(p);
    for (U32 i = 0; i < n; i++)
        burst += (U64)p->tone[i].ticksToneDuration + p->tone[i].ticksSpaceDuration;
    // An endless pattern (-1, and any other negative count) is one burst
    // long: the alarm task times its reminders by it.
    const U64 bursts = p->s32RepeatCount < 0 ? 1 : (U64)p->s32RepeatCount;
    const U64 total = burst * bursts;
    return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : (U32)total;
}
