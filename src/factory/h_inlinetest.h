// The hardware checks the factory tests run: sensor items against limits,
// the card slots, built-in files, the backlight steps, the keypad sequence,
// the built-in chart checksums, the authentication chip and the Bluetooth
// link (the last two behind replaceable readers).
#pragma once
#include "kernel/l_types.h"
#include "ui/u_keyboard.h"

typedef enum tag_TEST_RESULT : S32 {
    TEST_RESULT_NONE = 0,
    PENDING = 1,
    PASS = 2,
    FAIL = 3,
    FAIL_ON_READ = 4, // the card test's read-back
} TEST_RESULT;

typedef enum tag_TESTING_KEY : S32 {
    TESTING_KEY_VIEW_DOWN = 0,
    TESTING_KEY_VIEW_UP,
    TESTING_KEY_MENU_DOWN,
    TESTING_KEY_MENU_UP,
    TESTING_KEY_EXIT_DOWN,
    TESTING_KEY_EXIT_UP,
    TESTING_KEY_POWER_DOWN,
    TESTING_KEY_POWER_UP,
    TESTING_KEY_GOTO_DOWN,
    TESTING_KEY_GOTO_UP,
    TESTING_KEY_MARK_DOWN,
    TESTING_KEY_MARK_UP,
    TESTING_KEY_INFO_DOWN,
    TESTING_KEY_INFO_UP,
    TESTING_KEY_ZOOM_OUT_DOWN,
    TESTING_KEY_ZOOM_OUT_UP,
    TESTING_KEY_ZOOM_IN_DOWN,
    TESTING_KEY_ZOOM_IN_UP,
    TESTING_KEY_CURSOR_NORTH_DOWN,
    TESTING_KEY_CURSOR_NORTH_UP,
    TESTING_KEY_CURSOR_SOUTH_DOWN,
    TESTING_KEY_CURSOR_SOUTH_UP,
    TESTING_KEY_CURSOR_EAST_DOWN,
    TESTING_KEY_CURSOR_EAST_UP,
    TESTING_KEY_CURSOR_WEST_DOWN,
    TESTING_KEY_CURSOR_WEST_UP,
} TESTING_KEY;
constexpr S32 FIRST_KEY = TESTING_KEY_VIEW_DOWN;
constexpr S32 LAST_KEY = TESTING_KEY_CURSOR_WEST_UP;

TEST_RESULT H_INLINETEST_eTestSpeed(U32* pDisplay, S16 s16Min, S16 s16Max);
TEST_RESULT H_INLINETEST_eTestTransducerWaterTemperatue(U32* pDisplay, U16 u16Min, U16 u16Max);
TEST_RESULT H_INLINETEST_eTestSpeedWaterTemperatue(U32* pDisplay, U16 u16Min, U16 u16Max);
TEST_RESULT H_INLINETEST_eBatteryVoltage(U32* pDisplay, S16 s16Max, S16 s16Min);
TEST_RESULT H_INLINETEST_eAccessoryPort(U32* pDisplay);
TEST_RESULT H_INLINETEST_eTestGPS(U32* pDisplay, S16 s16Max, S16 s16Min, S16 s16Satellite);
int H_INLINETEST_eTestMMC(U32 u32Slot);
TEST_RESULT H_INLINETEST_eTestMMCCardPresent(U32 u32Slot);
TEST_RESULT H_INLINETEST_eCheckNand(const char* pFile1, const char* pFile2, BOOLEAN bRequireBoth);
// Writes the next backlight level of the cycle 3, 6, 10 into "SBAK".
TEST_RESULT H_INLINETEST_eTestBackLight(void);
// One key event of the keypad test: the step advanced or set back, the key's
// name and action in the last-event text (the former one moved down).
void H_INLINETEST_vHandleKeypadTest(const MSG_KEY_CHANGE* pKey, TESTING_KEY* pStep, char* pLast, char* pPrevious,
                                    U32 u32TextSize);
// TRUE when "SNMV" is set or every file of the checksum list matches (then
// "SNMV" is set).
BOOLEAN H_INLINETEST_bVerifyMapChecksums(const char* pListPath);

// The authentication chip's first 8 register bytes.
typedef enum tag_MFI_READ : S32 {
    MFI_READ_OK = 0,
    MFI_READ_NO_BUS = 1,  // the bus device does not open
    MFI_READ_FAILED = 2,  // selection, transfer or read attempts used up
} MFI_READ;
typedef MFI_READ (*H_INLINETEST_MFI_READER)(U8 au8Out[8]);
// NULL: the I2C bus "/dev/i2c-1" under the device root.
void H_INLINETEST_vSetMfiReader(H_INLINETEST_MFI_READER pfn);
MFI_READ H_INLINETEST_eReadMfi(U8 au8Out[8]);

// The link test to a station at a Bluetooth address: RSSI readings and the
// echo. FALSE when the link or its readings failed (*ps32Rssi is then 9999).
typedef BOOLEAN (*H_INLINETEST_BT_LINK)(const char* pAddress, S32* ps32Rssi);
// NULL: an RFCOMM link through the local adapter.
void H_INLINETEST_vSetBluetoothLink(H_INLINETEST_BT_LINK pfn);
BOOLEAN H_INLINETEST_bBluetoothLink(const char* pAddress, S32* ps32Rssi);
