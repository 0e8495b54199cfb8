/*
 * Builds 256-entry tables that map an echo amplitude to a palette colour and a level, and reads
 * columns through them. Recalculation chooses a lower and an upper clip amplitude, either from a
 * linear formula of sensitivity or from per-frequency tables. It passes the clips to one of three
 * builders: a 0..31 ramp, the same ramp with a white-line override, or a side-scan ramp over
 * palette entries 200..231. Categorization reads whatever table the last recalculation filled.
 */
#include "sensors/s_grayscale.h"

#include <math.h>

#include "core/h_database.h"
#include "core/h_items.h"
#include "kernel/h_memory.h"

// Repeats a value twelve times, so in the tables below sensitivities 0 to 11 share one clip.
#define TWELVE(v) v, v, v, v, v, v, v, v, v, v, v, v

// These are per-sensitivity lower (LE) and upper (UE) clips by frequency. The getters pick the
// Gen2 pair by generation type, while side-scan recalculation always takes Gen2 for the 800 and
// 455 tables.
const U8 s_u8Sensitivity455KhzLE[GRAYSCALE_SENSITIVITIES] = {
    TWELVE(80), 73, 66, 60, 55, 50, 45, 40, 35, 30, 25, 22, 20, 18, 16, 14, 12, 10, 8, 4};
const U8 s_u8Sensitivity455KhzUE[GRAYSCALE_SENSITIVITIES] = {
    TWELVE(255), 250, 245, 240, 235, 230, 225, 220, 215, 210, 200, 190, 180, 170, 160, 150, 140, 130, 115, 100};
const U8 s_u8Sensitivity455KhzLE_Gen2[GRAYSCALE_SENSITIVITIES] = {
    140, 135, 130, 125, 120, 115, 110, 105, 100, 95, 90, 85, 80, 75, 70, 65,
    60,  55,  50,  48,  46,  40,  35,  30,  25,  20, 16, 14, 12, 10, 8};
// Sensitivity 13 holds 244, one above sensitivity 12, as measured.
const U8 s_u8Sensitivity455KhzUE_Gen2[GRAYSCALE_SENSITIVITIES] = {
    255, 254, 253, 252, 251, 250, 249, 248, 247, 246, 245, 244, 243, 244, 240, 239,
    238, 237, 236, 235, 234, 230, 225, 220, 210, 200, 190, 180, 170, 160, 150};
const U8 s_u8Sensitivity800KhzLE[GRAYSCALE_SENSITIVITIES] = {
    TWELVE(38), 35, 32, 29, 26, 23, 22, 21, 20, 19, 18, 17, 16, 14, 12, 10, 8, 6, 4, 2};
const U8 s_u8Sensitivity800KhzUE[GRAYSCALE_SENSITIVITIES] = {
    TWELVE(200), 195, 190, 185, 180, 175, 170, 165, 160, 155, 150, 140, 130, 120, 110, 100, 90, 80, 70, 60};
const U8 s_u8Sensitivity800KhzLE_Gen2[GRAYSCALE_SENSITIVITIES] = {
    75, 70, 65, 60, 55, 50, 48, 46, 44, 42, 40, 38, 36, 34, 32, 30, 28, 26, 24, 22, 20, 18, 16, 14, 12, 10, 9, 8, 7, 6, 5};
const U8 s_u8Sensitivity800KhzUE_Gen2[GRAYSCALE_SENSITIVITIES] = {
    250, 245, 240, 238, 236, 234, 232, 230, 228, 226, 224, 222, 220, 215, 210, 205,
    200, 195, 190, 185, 180, 170, 160, 150, 140, 130, 120, 110, 100, 90,  80};
const U8 s_u8Sensitivity1200KhzLE[GRAYSCALE_SENSITIVITIES] = {
    TWELVE(45), 40, 35, 30, 25, 23, 21, 19, 17, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5};
const U8 s_u8Sensitivity1200KhzUE[GRAYSCALE_SENSITIVITIES] = {
    TWELVE(220), 215, 210, 205, 200, 195, 190, 185, 180, 175, 170, 160, 150, 140, 130, 120, 110, 100, 90, 80};

namespace {

constexpr U32 S = GRAYSCALE_SENSITIVITIES, K = GRAYSCALE_SIDE_INDEXES;
constexpr U32 kLastSensitivity = S - 1, kLastIndex = K - 1;

// The 1200 kHz side and down tables: the measured first and last columns,
// and between them the measured shape of sensitivity 0 (lower clip) or a
// level run, a fall of 2 per index and a fall of 1 per index (upper clip).
struct SideTables {
    // Both tables are indexed [sensitivity][index] and are filled once during static
    // initialisation; the side and down references below name these same two arrays.
    SIDE_SENSITIVITY_TABLE le{}, ue{};
    SideTables()
    {
        static const U8 leFirst[S] = {95, 90, 85, 80, 76, 72, 68, 64, 60, 56, 53, 50, 47, 44, 42, 40,
                                      38, 36, 34, 32, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20};
        U8 leLast[S], shape[K], ueFirst[S], ueLast[S];
        static const U8 ueLastTail[9] = {95, 91, 88, 84, 81, 77, 74, 70, 67};
        static const U8 leLastHead[11] = {60, 56, 52, 48, 44, 40, 36, 33, 30, 27, 24};
        for (U32 s = 0; s < S; s++) {
            // leLast falls by 1 per row after row 10, reaching 4 at row 30. ueFirst falls by 2 per
            // row up to row 21 and by 5 after that, giving 165 at row 30.
            leLast[s] = s <= 10 ? leLastHead[s] : (U8)(24 - (s - 10));
            ueFirst[s] = s <= 21 ? (U8)(252 - 2 * s) : (U8)(210 - 5 * (s - 21));
            ueLast[s] = s <= 21 ? (U8)(140 - 2 * s) : ueLastTail[s - 22];
        }
        // The shape falls from 95 to 65 at index 60 (1 every two indexes), then from 64 to 61 at
        // index 72 (1 every three), and holds 60 at indexes 73 and 74.
        shape[0] = 95;
        for (U32 k = 1; k <= 60; k++)
            shape[k] = (U8)(94 - (k - 1) / 2);
        for (U32 k = 61; k <= 72; k++)
            shape[k] = (U8)(64 - (k - 61) / 3);
        shape[73] = shape[74] = 60;
        for (U32 s = 0; s < S; s++) {
            const double top = leFirst[s], bottom = leLast[s];
            for (U32 k = 0; k < K; k++) {
                // Shape 95 maps to the row's first clip and 60 to its last. At sensitivity 10 (53
                // and 24), index 61 with shape 64 gives 24 + 4 / 35 * 29 = 27.3, which rounds to
                // 27.
                const double t = (shape[k] - 60.0) / (95.0 - 60.0);
                le[s][k] = (U8)lround(bottom + t * (top - bottom));
            }
            // Upper clip: level up to an index, then 2 less per index, then 1 less.
            const int drop = ueFirst[s] - ueLast[s];
            // The level run lasts to index 18 for rows up to 20, shortens by one per row to 9 at
            // row 29, and is 8 at row 30.
            int level = s <= 20 ? 18 : (s < 30 ? 38 - (int)s : 8);
            // Each index past the run falls by at least 1, and twos of them fall by 2. The total
            // fall is therefore (kLastIndex - level) + twos = drop, so the last index lands on
            // ueLast while twos lies between 0 and the step count.
            int twos = drop - ((int)kLastIndex - level), v = ueFirst[s];
            for (U32 k = 0; k < K; k++) {
                if ((int)k > level) {
                    // Row 30 takes its first step as 1 without spending a two, so its 2-steps
                    // start one index later and the total fall is unchanged.
                    if (s == kLastSensitivity && k == 9)
                        v -= 1; // 165 to 164 first
                    else if (twos > 0) {
                        v -= 2;
                        twos--;
                    } else
                        v -= 1;
                }
                ue[s][k] = (U8)v;
            }
        }
    }
};
const SideTables s_side;

U8 Clamp30(U32 s) { return (U8)(s > kLastSensitivity ? kLastSensitivity : s); }

COLOR Palette(U32 entry) { return gCOLOR_pcolColorTable[entry]; }

// The level goes to the index table only when the caller supplies one.
void Put(COLOR* colors, S32* index, U32 amplitude, U32 entry, S32 level)
{
    colors[amplitude] = Palette(entry);
    if (index != nullptr)
        index[amplitude] = level;
}

U8 ClipLevel(S32 base, S32 span, S32 sensitivity)
{
    // Sensitivity 20 gives the base, and each step below it adds span / 19, truncated toward zero.
    // With base 0 and span 120, sensitivity 0 gives 2400 / 19 = 126, while at 30 the result of -63
    // becomes 0.
    const S32 v = base + ((20 - sensitivity) * span) / 19;
    return v < 0 ? 0 : (U8)(v & 0xFF);
}

FOURCHARID SideViewFrequency(U8 u8Flags)
{
    // Flags 2 and 5 read one stored frequency and flags 3 and 4 another; any other flag, or a
    // failed read, gives FCID_SSF4.
    FOURCHARID item = 0;
    if (u8Flags == 2 || u8Flags == 5)
        item = FCID_SDIF;
    else if (u8Flags == 3 || u8Flags == 4)
        item = FCID_SSIF;
    U32 v = 0;
    if (item == 0 || !H_DATABASE_bFetchU32(item, &v, nullptr, nullptr))
        return FCID_SSF4;
    return v;
}

} // namespace

const SIDE_SENSITIVITY_TABLE& s_u8SideSensitivity1200KhzLE = s_side.le;
const SIDE_SENSITIVITY_TABLE& s_u8SideSensitivity1200KhzUE = s_side.ue;
const SIDE_SENSITIVITY_TABLE& s_u8DownSensitivity1200KhzLE = s_side.le;
const SIDE_SENSITIVITY_TABLE& s_u8DownSensitivity1200KhzUE = s_side.ue;

void S_GRAYSCALE_vCreateGrayScaleTableContrast(COLOR* pcolorGrayScaleLookUpTable, S32* ps32IndexTable, U8,
                                               U8 u8LowerClip, U8 u8UpperClip, U8, U8 u8Gamma)
{
    // Equal clips: a step at the clip level instead of a division by zero.
    if (u8UpperClip == u8LowerClip) {
        for (U32 i = 0; i < 256; i++) {
            // Amplitudes 0 to 2, and any at or under the clip, take level 0; all others take 31,
            // each on the palette entry of the same number.
            const S32 level = i <= 2 || i <= u8LowerClip ? 0 : 31;
            Put(pcolorGrayScaleLookUpTable, ps32IndexTable, i, (U32)level, level);
        }
        return;
    }
    const float fMid = ((float)u8UpperClip + (float)u8LowerClip) * 0.5f;
    const float exponent = (float)((int)u8Gamma - 20) * 0.1f;
    const float quotient = 32.0f / (float)((int)u8UpperClip - (int)u8LowerClip);
    // The slope spreads 32 levels over the clip range and is scaled by e to the power (gamma - 20)
    // / 10. Gamma 20 leaves it at 32 / span; gamma 30 makes it e times steeper.
    const float fkx = (float)(exp((double)exponent) * (double)quotient);
    for (U32 i = 0; i < 256; i++) {
        S32 level = 0;
        if (i > 2) {
            // The ramp is centred on the clips' midpoint. With lower 40, upper 104 and gamma 20
            // the slope is 0.5, so 72 maps to 16, 40 to 0, and 104 to 32, which is clamped to 31.
            const float f = ((float)i - fMid) * fkx + 15.5f;
            level = (S32)((double)f + 0.5);
            level = level < 0 ? 0 : level > 31 ? 31 : level;
        }
        Put(pcolorGrayScaleLookUpTable, ps32IndexTable, i, (U32)level, level);
    }
}

void S_GRAYSCALE_vCreateWhiteLineGrayScaleTableContrast(COLOR* pcolorGrayScaleLookUpTable, S32* ps32IndexTable,
                                                        U8 u8NumberOfLevels, U8 u8LowerClip, U8 u8UpperClip,
                                                        U8 u8WhiteLineLevel, U8 u8Gamma)
{
    S_GRAYSCALE_vCreateGrayScaleTableContrast(pcolorGrayScaleLookUpTable, ps32IndexTable, u8NumberOfLevels,
                                              u8LowerClip, u8UpperClip, 10, u8Gamma);
    // Amplitudes from the white-line level up are overwritten with entry 35 and level 0; a level
    // of 0 covers the whole table.
    for (U32 i = u8WhiteLineLevel; i < 256; i++)
        Put(pcolorGrayScaleLookUpTable, ps32IndexTable, i, 35, 0);
}

void S_GRAYSCALE_vCreateSideScanTable(COLOR* pcolorGrayScaleLookUpTable, S32* ps32IndexTable, U8, U8 u8LowerClip,
                                      U8 u8UpperClip, U8 u8Gamma, U8 u8Contrast)
{
    const S32 lower = u8LowerClip, upper = u8UpperClip, span = upper - lower;
    // An entry outside 200..231 is replaced by 231, and the stored level is the entry minus 200.
    auto entry = [&](U32 i, S32 e) {
        if (e < 200 || e > 231)
            e = 231;
        Put(pcolorGrayScaleLookUpTable, ps32IndexTable, i, (U32)e, e - 200);
    };
    // Amplitudes at or under the lower clip get entry 231, and those from the upper clip up get
    // 200. The upper loop runs last, so with both clips at 0 the whole table ends at 200.
    for (S32 i = 0; i <= lower; i++)
        entry((U32)i, 231);
    if (span >= 2) {
        // The branches are tested in order. Gamma and contrast both at 10 give the straight ramp.
        // Any other gamma gives the bent ramp, whatever the contrast. Otherwise contrast below or
        // above 10 picks an arctangent curve.
        if (u8Gamma == 10 && u8Contrast == 10) {
            for (S32 i = lower + 1; i < upper; i++) {
                // With lower 40 and upper 71 (span 31), amplitude 41 gives 201 + 930 / 31 = 231
                // and amplitude 70 gives 202.
                const S32 e = 201 + (31 * (upper - i)) / span;
                entry((U32)i, e > 231 ? 231 : e);
            }
        } else if (u8Gamma != 10) {
            const S32 g = u8Gamma;
            S32 cx, gl;
            // The ramp runs through level gl at amplitude cx down to 0 at the upper clip. Gamma 20
            // puts cx a quarter into the range with gl 8. Gamma 0 puts cx at the midpoint plus 10
            // / 36 of the span, with gl 24.
            if (g < 10) {
                cx = (span * (10 - g)) / 36 + ((upper + lower) >> 1);
                gl = ((10 - g) * 32) / 36 + 16;
            } else {
                cx = lower + span / 4 + (span * (20 - g)) / 40;
                gl = ((20 - g) * 32) / 40 + 8;
            }
            for (S32 i = lower + 1; i < upper; i++) {
                const S32 level = i > cx ? ((upper - i) * gl) / (upper - cx) : ((cx - i) * (32 - gl)) / (cx - lower) + gl;
                entry((U32)i, 200 + level);
            }
        } else if (u8Contrast < 10) {
            const float factor = (float)(10 - u8Contrast) * 0.1f;
            const float ymax = (float)atan((double)(5.0f * factor));
            const float ymin = (float)atan((double)(-4.6875f * factor));
            const float scale = (float)span / (ymax - ymin);
            // Builds one amplitude threshold per level from an arctangent between the clips. The
            // thresholds fall as the level rises, and each amplitude takes the first level whose
            // threshold it reaches, or 231 if it reaches none.
            U8* coeff = static_cast<U8*>(H_MEMORY_pvMalloc(GRAYSCALE_LEVELS));
            for (U32 k = 0; k < GRAYSCALE_LEVELS; k++) {
                const float arg = (float)(15 - (S32)k) * 0.0625f * 5.0f * factor;
                const double c = lower + (atan((double)arg) - ymin) * (double)scale;
                coeff[k] = c < 0 ? 0 : c > 255 ? 255 : (U8)c;
            }
            for (S32 i = lower + 1; i < upper; i++) {
                S32 e = 231;
                for (U32 k = 0; k < GRAYSCALE_LEVELS; k++)
                    if (coeff[k] <= i) {
                        e = 200 + (S32)k;
                        break;
                    }
                entry((U32)i, e);
            }
            H_MEMORY_vFree(coeff);
        } else {
            // The level follows an arctangent that falls as amplitude rises, scaled so that
            // ymax..ymin spans 32 levels and clamped to 0..31; the curve gets steeper as contrast
            // grows.
            const float factor = (float)(u8Contrast - 10) * 0.1f;
            const float hlevel = (float)span * 0.5f;
            const float ymax = (float)atan((double)(5.0f * factor));
            const float ymin = (float)atan((double)(5.0f * factor * ((1.0f - lower) - hlevel) / hlevel));
            const float scale = 32.0f / (ymax - ymin);
            for (S32 i = lower + 1; i < upper; i++) {
                const float arg = (1.0f / hlevel) * factor * 5.0f * (((float)lower - 1.0f + hlevel) - (float)i);
                S32 level = (S32)((atan((double)arg) - ymin) * (double)scale);
                level = level < 0 ? 0 : level > 31 ? 31 : level;
                entry((U32)i, 200 + level);
            }
        }
    }
    for (S32 i = upper; i < 256; i++)
        entry((U32)i, 200);
}

void S_GRAYSCALE_vRecalulateGrayScaleTableDirect(GRAYSCALE_TABLE* pTable, POST_PROCESS_MODE ePostProcessMode,
                                                 U8 u8LowerClip, U8 u8UpperClip, U8 u8WhiteLineLevel)
{
    // Builds a table with neutral settings: gamma 20 for the ramp builders, and gamma and contrast
    // 10 (the straight ramp) for side scan. Any other mode, bottom black included, takes the
    // standard ramp.
    pTable->ePostProcessMode = ePostProcessMode;
    if (ePostProcessMode == POST_PROCESS_WHITE_LINE)
        S_GRAYSCALE_vCreateWhiteLineGrayScaleTableContrast(pTable->acColor, pTable->ps32IndexTable, GRAYSCALE_LEVELS,
                                                           u8LowerClip, u8UpperClip, u8WhiteLineLevel, 20);
    else if (ePostProcessMode == POST_PROCESS_SIDESCAN)
        S_GRAYSCALE_vCreateSideScanTable(pTable->acColor, pTable->ps32IndexTable, GRAYSCALE_LEVELS, u8LowerClip,
                                         u8UpperClip, 10, 10);
    else
        S_GRAYSCALE_vCreateGrayScaleTableContrast(pTable->acColor, pTable->ps32IndexTable, GRAYSCALE_LEVELS,
                                                  u8LowerClip, u8UpperClip, 10, 20);
}

U8 S_GRAYSCALE_pu8GetSSSensitivityUE(FOURCHARID fcidSideViewFreq, U8 u8Sensitivity, U32 u32GenerationType)
{
    const U8 s = Clamp30(u8Sensitivity);
    if (fcidSideViewFreq == FCID_SSF1)
        return s_u8Sensitivity1200KhzUE[s];
    // Generation 1 always uses the Gen2 tables, and generation 2 does so only up to sensitivity
    // 10, so generation 2 at sensitivity 15 reads the older table. Any frequency other than
    // FCID_SSF1 and FCID_SSF5 reads the 455 tables.
    const bool gen2 = u32GenerationType == 1 || (u32GenerationType == 2 && s <= 10);
    if (fcidSideViewFreq == FCID_SSF5)
        return gen2 ? s_u8Sensitivity800KhzUE_Gen2[s] : s_u8Sensitivity800KhzUE[s];
    return gen2 ? s_u8Sensitivity455KhzUE_Gen2[s] : s_u8Sensitivity455KhzUE[s];
}

U8 S_GRAYSCALE_pu8GetSSSensitivityLE(FOURCHARID fcidSideViewFreq, U8 u8Sensitivity, U32 u32GenerationType)
{
    const U8 s = Clamp30(u8Sensitivity);
    if (fcidSideViewFreq == FCID_SSF1)
        return s_u8Sensitivity1200KhzLE[s];
    const bool gen2 = u32GenerationType == 1 || (u32GenerationType == 2 && s <= 10);
    if (fcidSideViewFreq == FCID_SSF5)
        return gen2 ? s_u8Sensitivity800KhzLE_Gen2[s] : s_u8Sensitivity800KhzLE[s];
    return gen2 ? s_u8Sensitivity455KhzLE_Gen2[s] : s_u8Sensitivity455KhzLE[s];
}

void S_GRAYSCALE_vRecalulateGrayScaleTable(GRAYSCALE_TABLE* pTable, U8 u8Sensitivity, U8 u8Gamma, U8 u8Contrast,
                                           POST_PROCESS_MODE ePostProcessMode, U8 u8WhiteLineLevel, U8 u8Flags)
{
    U32 transducer = 0;
    if (!H_DATABASE_bFetchU32(FCID_SSTS, &transducer, nullptr, nullptr))
        transducer = 0;
    const FOURCHARID freq = SideViewFrequency(u8Flags);
    BOOLEAN tvg = FALSE;
    if (!H_DATABASE_bFetchBoolean(FCID_STVG, &tvg, nullptr, nullptr))
        tvg = FALSE;
    pTable->ePostProcessMode = ePostProcessMode;

    S32 lowerBase, lowerSpan, upperBase, upperSpan;
    // Transducer 11 ignores tvg. At sensitivity 1 it gives lower 0 + 19 * 36 / 19 = 36 and upper
    // 100 + 24 = 124.
    if (transducer == 11) {
        lowerBase = 0, lowerSpan = 36, upperBase = 100, upperSpan = 24;
    } else if (!tvg) {
        lowerBase = 0, lowerSpan = 120, upperBase = 80, upperSpan = 120;
    } else if (transducer == 15) {
        lowerBase = -20, lowerSpan = 100, upperBase = 40, upperSpan = 120;
    } else {
        lowerBase = -20, lowerSpan = 120, upperBase = 60, upperSpan = 120;
    }
    U8 lower = ClipLevel(lowerBase, lowerSpan, u8Sensitivity);
    U8 upper = ClipLevel(upperBase, upperSpan, u8Sensitivity);

    if (ePostProcessMode == POST_PROCESS_WHITE_LINE) {
        S_GRAYSCALE_vCreateWhiteLineGrayScaleTableContrast(pTable->acColor, pTable->ps32IndexTable, GRAYSCALE_LEVELS,
                                                           lower, upper, u8WhiteLineLevel, u8Gamma);
        return;
    }
    if (ePostProcessMode != POST_PROCESS_SIDESCAN) {
        S_GRAYSCALE_vCreateGrayScaleTableContrast(pTable->acColor, pTable->ps32IndexTable, GRAYSCALE_LEVELS, lower,
                                                  upper, u8Contrast, u8Gamma);
        return;
    }
    // Here the white-line level serves as the column index. Out of range, both clips are 0 and the
    // side-scan table becomes entry 200 throughout.
    if ((u8Flags == 4 || u8Flags == 5) && freq == FCID_SSF1) {
        const bool inside = u8WhiteLineLevel <= kLastIndex && u8Sensitivity <= kLastSensitivity;
        const SIDE_SENSITIVITY_TABLE& le = u8Flags == 4 ? s_u8SideSensitivity1200KhzLE : s_u8DownSensitivity1200KhzLE;
        const SIDE_SENSITIVITY_TABLE& ue = u8Flags == 4 ? s_u8SideSensitivity1200KhzUE : s_u8DownSensitivity1200KhzUE;
        lower = inside ? le[u8Sensitivity][u8WhiteLineLevel] : 0;
        upper = inside ? ue[u8Sensitivity][u8WhiteLineLevel] : 0;
    } else {
        U8 s = u8Sensitivity;
        // Flags 6 shifts the row by 10 before clamping, so sensitivity 25 becomes 35 and then the
        // last row.
        if (u8Flags == 6)
            s = (U8)(s + 10);
        s = Clamp30(s);
        if (freq == FCID_SSF5) {
            lower = s_u8Sensitivity800KhzLE_Gen2[s];
            upper = s_u8Sensitivity800KhzUE_Gen2[s];
        } else if (freq == FCID_SSF1) {
            lower = s_u8Sensitivity1200KhzLE[s];
            upper = s_u8Sensitivity1200KhzUE[s];
        } else {
            lower = s_u8Sensitivity455KhzLE_Gen2[s];
            upper = s_u8Sensitivity455KhzUE_Gen2[s];
        }
    }
    S_GRAYSCALE_vCreateSideScanTable(pTable->acColor, pTable->ps32IndexTable, GRAYSCALE_LEVELS, lower, upper, u8Gamma,
                                     u8Contrast);
}

void S_GRAYSCALE_vCategorize(const U8* pu8ReturnData, COLOR* pCategorizedData, S32* pIndexData, U32 u32Length,
                             const GRAYSCALE_TABLE* pTable, U32 u32BottomBlackStartIndex, S8 s8GainAdjustment)
{
    U32 stop = u32Length;
    // Bottom black stops the lookup at the start index when that index lies inside the column; 0,
    // or an index past the end, leaves the whole column to the table.
    if (pTable->ePostProcessMode == POST_PROCESS_BOTTOM_BLACK && u32BottomBlackStartIndex != 0 &&
        u32BottomBlackStartIndex < u32Length)
        stop = u32BottomBlackStartIndex;
    const bool levels = pIndexData != nullptr && pTable->ps32IndexTable != nullptr;
    if (s8GainAdjustment == 0) {
        for (U32 i = 0; i < stop; i++)
            pCategorizedData[i] = pTable->acColor[pu8ReturnData[i]];
        if (levels)
            for (U32 i = 0; i < stop; i++)
                pIndexData[i] = pTable->ps32IndexTable[pu8ReturnData[i]];
    } else {
        for (U32 i = 0; i < stop; i++) {
            S32 a = pu8ReturnData[i];
            // Gain shifts only non-zero amplitudes and clamps to 0..255, so a zero stays 0: 250
            // with +10 gives 255, and 5 with -8 gives 0.
            if (a != 0) {
                a += s8GainAdjustment;
                a = a < 0 ? 0 : a > 255 ? 255 : a;
            }
            pCategorizedData[i] = pTable->acColor[a];
            if (levels)
                pIndexData[i] = pTable->ps32IndexTable[a];
        }
    }
    // Samples past the stop take palette entry 32 and level 0; with no bottom black this loop
    // writes nothing.
    const COLOR below = Palette(32);
    for (U32 i = stop; i < u32Length; i++) {
        pCategorizedData[i] = below;
        if (levels)
            pIndexData[i] = 0;
    }
}
