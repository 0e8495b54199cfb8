// The factory test task: a host on serial channel 2 connects with '?', the
// unit enters the in-line test state, and framed commands ("#", a letter,
// data, CR or LF) read and write items, report versions, run the hardware
// tests and end the program. Every command is answered with CR LF lines.
#pragma once
#include "kernel/l_types.h"
#include "kernel/l_seam.h"
#include "graphics/g_bitmap.h"
#include "ui/u_keyboard.h"
#include "ui/u_view.h"
#include "factory/h_inlinetest.h"

typedef enum tag_TEST_TYPE : S32 {
    WAITING_FOR_TEST = 0,
    TESTING_KEYPAD = 1,
    TESTING_DISPLAY = 2,
    TESTING_CONTRAST = 3,
    TESTING_VCOM = 4,
    TESTING_BACK_LIGHT = 5,
    TESTING_BUZZER = 6,
    TESTING_SONAR = 7,
    TESTING_SPEED = 8,
    TESTING_TRANSDUCER_WATER_TEMPERATURE = 9,
    TESTING_SPEED_WATER_TEMPERATURE = 10,
    TESTING_ACCESSORY_PORT = 11,
    TESTING_BATTERY_VOLTAGE = 12,
    TESTING_NAND_MAP = 13,
    TESTING_NAND_SIM = 14,
    TESTING_INTERNAL_GPS = 15,
    TESTING_MMC = 16,
    TESTING_IF_MMC_CARD_PRESENT = 17,
    TESTING_EXTERNAL_NMEA = 18,
    TESTING_FINISHED_PASS = 31,
    TESTING_FINISHED_FAIL = 32,
    TESTING_MFI = 46,
    TESTING_BLUETOOTH = 47,
} TEST_TYPE;

typedef enum tag_TEST_CONTROL : S32 {
    TEST_CONTROL_NONE = 0,
    USER_TEST = 1,
    PC_DRIVEN_TEST = 2,
} TEST_CONTROL;

constexpr U32 INLINETEST_FRAME_BYTES = 512;
constexpr U32 INLINETEST_PASSED_RUN = 0x40000000; // "STTP" bit of a passed run

void T_INLINETEST_vMain(void);
// The task's start: state reset, "TTST" published, the conditional claim of
// channel 2 (only while the unit may be tested), "STTP" read.
void T_INLINETEST_vInit(void);
// The connection sequence on the host's '?'.
void T_INLINETEST_vInitPCTest(void);
// TRUE while a host may take the channel: the line test not yet passed
// ("STTP" bit 30 clear), or the burn-in or diagnostic state.
BOOLEAN T_INLINETEST_bHostAllowed(void);
// Takes every character waiting in the receive queue through the frame
// receiver; T_INLINETEST_vRxChar is one character.
BOOLEAN T_INLINETEST_bHandleRX(void);
void T_INLINETEST_vRxChar(U8 u8Char);
// One line to the host (the text, CR, LF).
void T_INLINETEST_vSendString(const char* pText);
// "#ACK" as a line of its own, outside a command's reply.
void T_INLINETEST_vSendAck(void);
// The sonar pod tests' verdict line: 1 pass, 2 time-out, 3 missing
// parameters, 4 fault or overheat, 5 the encoder count; others send nothing.
void T_INLINETEST_vKQXTestResults(U32 u32Result, U32 u32Position);

// Command handlers: the frame's data in, the reply left in the buffer.
BOOLEAN T_INLINETEST_bWriteDatabaseItem(U8* pBuffer);
BOOLEAN T_INLINETEST_bReadDatabaseItem(U8* pBuffer);
BOOLEAN T_INLINETEST_bClearUserInfo(U8* pBuffer);
BOOLEAN T_INLINETEST_bReturnSoftwareVersion(U8* pBuffer);
BOOLEAN T_INLINETEST_bResetGps(U8* pBuffer);
BOOLEAN T_INLINETEST_bHandleScratchNVR(U8* pBuffer);
BOOLEAN T_INLINETEST_bStopPing(U8* pBuffer);
BOOLEAN T_INLINETEST_bExitTest(U8* pBuffer);
BOOLEAN T_INLINETEST_bDisplayMsg(U8* pBuffer);
BOOLEAN T_INLINETEST_bRunTest(U8* pBuffer);
BOOLEAN T_INLINETEST_bChecksumMaps(U8* pBuffer);
BOOLEAN T_INLINETEST_bLinuxCommand(U8* pBuffer);
BOOLEAN T_INLINETEST_bLinuxGPUCheck(U8* pBuffer);
BOOLEAN T_INLINETEST_bCustomScreen(U8* pBuffer);
BOOLEAN T_INLINETEST_bReadEfuse(U8* pBuffer);

// Key events of the running operator test, and the test timer's tick.
void T_INLINETEST_vHandleKeys(const MSG_KEY_CHANGE* pKey);
void T_INLINETEST_vHandleTick(void);

// The test screen (IN_LINE_TEST_LAYER, view task).
void T_INLINETEST_vDrawTestLayer(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow);

// A snapshot of the state the screen shows.
typedef struct tag_INLINETEST_STATUS {
    BOOLEAN bInInlineTest;
    TEST_CONTROL eTestControl;
    TEST_TYPE eCurrentTest;
    TEST_RESULT eTestResult;
    TESTING_KEY eCurrentKey;
    U32 u32DisplayValue;
    S32 s32DisplaySplash;
    S32 s32DisplayColor;
    S32 s32DisplayNextColor;
    S32 s32BacklightLevelCount;
    char strStartingTest[200];
} INLINETEST_STATUS;
void T_INLINETEST_vGetStatus(INLINETEST_STATUS* pOut);
// The screen's text for the current state (what the status dialog shows).
void T_INLINETEST_vScreenText(char* pOut, U32 u32Size);

// The splash picture of the display test; the start-up screens sit above
// this library. NULL: the plain test screen.
typedef void (*T_INLINETEST_SPLASH_FN)(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow);
void T_INLINETEST_vSetSplashHook(T_INLINETEST_SPLASH_FN pfn);
extern const L_SEAM_TABLE T_INLINETEST_SPLASH_SEAM;
