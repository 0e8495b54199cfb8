// The factory test's parameter record in the unit's sonar data block (the
// current layout and the two older ones it converts), and the dialog helpers
// of the test screen.
#pragma once
#include "kernel/l_types.h"
#include "core/h_nvram.h"
#include "graphics/g_bitmap.h"

typedef struct tag_V3_BEAM_DATA {
    S16 s16TransmitFrequency;
    S16 s16RecieverNumber;
    S16 s16Bandwidth;
    S16 s16MinSignalLevel;
    S16 s16MaxSignalLevel;
    S16 s16MinDepth;
    S16 s16MaxDepth;
    S16 s16NoiseFloor;
    S16 s16BeamReserve[6];
} V3_BEAM_DATA;

typedef struct tag_V3_TEST_PARAMETERS {
    U32 u32Version_X10;
    S16 s16MaxSpeed;
    S16 s16MinSpeed;
    S16 s16MaxTransducerTemp;
    S16 s16MinTransducerTemp;
    S16 s16MaxPaddleWheelTemp;
    S16 s16MinPaddleWheelTemp;
    S16 s16MaxVoltage;
    S16 s16MinVoltage;
    S16 s16SatelliteNo;
    S16 s16MinCNOvalue;
    S16 s16MaxCNOvalue;
    U8 u8NumberMMC_Slots;
    U8 u8NumberSonarBeams;
    S16 s16Reserve[6];
    V3_BEAM_DATA aBeamData[8];
} V3_TEST_PARAMETERS;
static_assert(sizeof(V3_BEAM_DATA) == 28, "beam layout");
static_assert(sizeof(V3_TEST_PARAMETERS) == 264, "record layout");

// The layout version the tests write into their record.
constexpr U32 V3_TEST_PARAMETERS_VERSION_X10 = 30;
// "STTP" after an older record was converted.
constexpr U32 INLINETEST_CONVERTED_PASSED = 0x4002CBB7;

// Stores the block through the settings task; FALSE without it.
BOOLEAN U_INLINETEST_bWriteSonarData(SONAR_DATA_BLOCK* pSonar);
// The stored limits in the current layout; an older record is converted and
// stored back.
void U_INLINETEST_vLoadTestParametersUserTest(V3_TEST_PARAMETERS* pOut);
// The conversion itself, on a block copy: TRUE when the block held an older
// layout (the block then holds the converted record at its start).
BOOLEAN U_INLINETEST_bConvertBlock(SONAR_DATA_BLOCK* pBlock, V3_TEST_PARAMETERS* pOut);

// Dialog helpers of the test screen (view task).
void U_INLINETEST_vDrawStatusMessage(BITMAP* pBitmap, const char* pText);
void U_INLINETEST_vDrawKeyMessage(BITMAP* pBitmap, const char* pPrompt, const char* pLast, const char* pPrevious);
void U_INLINETEST_vDrawSonarData(BITMAP* pBitmap, const char* pText, U32 u32Line);
