// The colours of a sonar picture column: a table of 256 colours, one per
// 8-bit echo amplitude, built from two clip levels and a gamma and contrast
// setting (or from the user's sensitivity and the transducer settings), and
// applied to a column with a gain offset and an optional black area below
// the bottom. Colour-table entries 0 to 31 are the grey levels, 200 to 231
// the side-scan levels, 32 the colour below the bottom, 35 the white line.
#pragma once
#include "graphics/g_color.h"
#include "kernel/l_types.h"

typedef enum tag_POST_PROCESS_MODE {
    POST_PROCESS_NONE = 0,
    POST_PROCESS_WHITE_LINE = 1,
    POST_PROCESS_BOTTOM_BLACK = 2,
    POST_PROCESS_INVERSE = 3,
    POST_PROCESS_SIDESCAN = 4,
} POST_PROCESS_MODE;

typedef struct tag_GRAYSCALE_TABLE {
    COLOR acColor[256];
    S32* ps32IndexTable; // the level (0..31) of each amplitude; the owner's, may be NULL
    POST_PROCESS_MODE ePostProcessMode;
} GRAYSCALE_TABLE;

constexpr U32 GRAYSCALE_LEVELS = 32;
constexpr U32 GRAYSCALE_SENSITIVITIES = 31; // 0..30
constexpr U32 GRAYSCALE_SIDE_INDEXES = 75;  // 0..74

extern const U8 s_u8Sensitivity455KhzLE[GRAYSCALE_SENSITIVITIES], s_u8Sensitivity455KhzUE[GRAYSCALE_SENSITIVITIES];
extern const U8 s_u8Sensitivity455KhzLE_Gen2[GRAYSCALE_SENSITIVITIES],
    s_u8Sensitivity455KhzUE_Gen2[GRAYSCALE_SENSITIVITIES];
extern const U8 s_u8Sensitivity800KhzLE[GRAYSCALE_SENSITIVITIES], s_u8Sensitivity800KhzUE[GRAYSCALE_SENSITIVITIES];
extern const U8 s_u8Sensitivity800KhzLE_Gen2[GRAYSCALE_SENSITIVITIES],
    s_u8Sensitivity800KhzUE_Gen2[GRAYSCALE_SENSITIVITIES];
extern const U8 s_u8Sensitivity1200KhzLE[GRAYSCALE_SENSITIVITIES], s_u8Sensitivity1200KhzUE[GRAYSCALE_SENSITIVITIES];
typedef U8 SIDE_SENSITIVITY_TABLE[GRAYSCALE_SENSITIVITIES][GRAYSCALE_SIDE_INDEXES];
extern const SIDE_SENSITIVITY_TABLE &s_u8SideSensitivity1200KhzLE, &s_u8SideSensitivity1200KhzUE,
    &s_u8DownSensitivity1200KhzLE, &s_u8DownSensitivity1200KhzUE;

// From the user's settings ("SSTS", "SDIF" or "SSIF" by the flags, "STVG";
// a missing "STVG" counts as FALSE). In side-scan mode u8WhiteLineLevel is
// the second index of the 1200 kHz tables. Sensitivities above 30 count as
// 30 in the one-dimensional tables.
void S_GRAYSCALE_vRecalulateGrayScaleTable(GRAYSCALE_TABLE* pTable, U8 u8Sensitivity, U8 u8Gamma, U8 u8Contrast,
                                           POST_PROCESS_MODE ePostProcessMode, U8 u8WhiteLineLevel, U8 u8Flags);
// From given clip levels.
void S_GRAYSCALE_vRecalulateGrayScaleTableDirect(GRAYSCALE_TABLE* pTable, POST_PROCESS_MODE ePostProcessMode,
                                                 U8 u8LowerClip, U8 u8UpperClip, U8 u8WhiteLineLevel);
// Colours one column (and its levels when both index tables are there).
void S_GRAYSCALE_vCategorize(const U8* pu8ReturnData, COLOR* pCategorizedData, S32* pIndexData, U32 u32Length,
                             const GRAYSCALE_TABLE* pTable, U32 u32BottomBlackStartIndex, S8 s8GainAdjustment);
// The clip levels of a side-view frequency ("SSF1" 1200 kHz, "SSF5" 800 kHz,
// any other 455 kHz) at a sensitivity.
U8 S_GRAYSCALE_pu8GetSSSensitivityUE(FOURCHARID fcidSideViewFreq, U8 u8Sensitivity, U32 u32GenerationType);
U8 S_GRAYSCALE_pu8GetSSSensitivityLE(FOURCHARID fcidSideViewFreq, U8 u8Sensitivity, U32 u32GenerationType);

// The builders, 32 levels each; every one writes all 256 entries.
void S_GRAYSCALE_vCreateGrayScaleTableContrast(COLOR* pcolorGrayScaleLookUpTable, S32* ps32IndexTable,
                                               U8 u8NumberOfLevels, U8 u8LowerClip, U8 u8UpperClip, U8 u8Contrast,
                                               U8 u8Gamma);
void S_GRAYSCALE_vCreateWhiteLineGrayScaleTableContrast(COLOR* pcolorGrayScaleLookUpTable, S32* ps32IndexTable,
                                                        U8 u8NumberOfLevels, U8 u8LowerClip, U8 u8UpperClip,
                                                        U8 u8WhiteLineLevel, U8 u8Gamma);
void S_GRAYSCALE_vCreateSideScanTable(COLOR* pcolorGrayScaleLookUpTable, S32* ps32IndexTable, U8 u8NumberOfLevels,
                                      U8 u8LowerClip, U8 u8UpperClip, U8 u8Gamma, U8 u8Contrast);
