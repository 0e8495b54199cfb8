#include "factory/t_inlinetest.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <atomic>
#include <string>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/h_nvram.h"
#include "core/h_sysstate.h"
#include "core/t_nvram.h"
#include "core/u_layer_ids.h"
#include "core/u_shutdown.h"
#include "core/u_task_mailbox.h"
#include "core/u_version.h"
#include "core/u_wstring.h"
#include "factory/u_inlinetest.h"
#include "graphics/g_bmp.h"
#include "graphics/g_box.h"
#include "graphics/g_color.h"
#include "graphics/g_truetype.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_log.h"
#include "kernel/l_mbox.h"
#include "kernel/l_mutex.h"
#include "kernel/l_queue.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "kernel/l_timer.h"
#include "kernel/l_utils.h"
#include "navdata/t_nav_nvram_movinand.h"
#include "navdata/t_nav_twr.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_host.h"
#include "platform/p_ids.h"
#include "position/t_nmea.h"
#include "position/u_uart.h"
#include "ui/u_dialog.h"

namespace {

// The frame receiver's states.
enum RX_STATE : S32 {
    RX_WAIT_PREFIX = 1,
    RX_WAIT_COMMAND = 2,
    RX_WAIT_DATA = 3,
    RX_WAIT_CR = 4,
};

constexpr U8 kPort = 2;
constexpr int kNoCommand = 15;
constexpr U32 kDataChars = INLINETEST_FRAME_BYTES - 1;
constexpr U32 kKeyMenu = 4, kKeyExit = 8;
constexpr PRIORITY kMsgPriority = 3;
constexpr TICKS kReplyTicks = 1000;
constexpr TICKS kEfuseTicks = 5000;
constexpr TICKS kLoopbackTicks = 250;

typedef BOOLEAN (*TEST_FUNCTION)(U8*);
struct COMMAND_ROW {
    TEST_FUNCTION handler;
    U8 letter;
    BOOLEAN bTakesData;
};
const COMMAND_ROW s_tLookupCommand[] = {
    {T_INLINETEST_bWriteDatabaseItem, 'w', TRUE}, {T_INLINETEST_bReadDatabaseItem, 'r', TRUE},
    {T_INLINETEST_bClearUserInfo, 'c', FALSE},    {T_INLINETEST_bReturnSoftwareVersion, 'v', TRUE},
    {T_INLINETEST_bResetGps, 'g', FALSE},         {T_INLINETEST_bHandleScratchNVR, 'e', FALSE},
    {T_INLINETEST_bStopPing, 'S', FALSE},         {T_INLINETEST_bExitTest, 'x', FALSE},
    {T_INLINETEST_bDisplayMsg, 'd', TRUE},        {T_INLINETEST_bRunTest, 't', TRUE},
    {T_INLINETEST_bChecksumMaps, 'm', FALSE},     {T_INLINETEST_bLinuxCommand, 'l', TRUE},
    {T_INLINETEST_bLinuxGPUCheck, 'p', FALSE},    {T_INLINETEST_bCustomScreen, 'i', TRUE},
    {T_INLINETEST_bReadEfuse, 'f', TRUE},
};
constexpr int kCommands = (int)(sizeof s_tLookupCommand / sizeof s_tLookupCommand[0]);
static_assert(kCommands == kNoCommand, "command table");

// The task's state, in one object; the screen reads it under RES_INLINETEST.
struct INLINETEST {
    std::atomic<bool> bInInlineTest{false};
    std::atomic<S32> eTestControl{TEST_CONTROL_NONE};
    std::atomic<S32> eCurrentTest{WAITING_FOR_TEST};
    std::atomic<S32> eTestResult{TEST_RESULT_NONE};
    TESTING_KEY eCurrentKey = TESTING_KEY_VIEW_DOWN;
    std::atomic<U32> u32DisplayValue{0};
    char strStartingTest[200] = {};
    char strLastKeyAction[200] = {};
    char strPrevKeyAction[200] = {};
    U32 u32PassedTests = 0;
    TIMER_INFO* pUpdateTimer = nullptr;
    std::atomic<S32> s32DisplaySplash{0};
    std::atomic<S32> s32DisplayColor{-1};
    std::atomic<S32> s32DisplayNextColor{5};
    std::atomic<S32> s32BacklightLevelCount{0};
    V3_TEST_PARAMETERS testParams = {};
    bool bQueueTaken = false;
    bool bClaimRegistered = false;
    RX_STATE eRx = RX_WAIT_PREFIX;
    int nCommand = kNoCommand;
    U8* pFrame = nullptr;
    U32 u32FrameLen = 0;
    char strBtAddress[19] = "00:11:22:33:44:55";
};
INLINETEST s_t;
std::atomic<T_INLINETEST_SPLASH_FN> s_pfnSplash{nullptr};

const char* const kWaiting = "Waiting for Test Command";

class Lock {
public:
    Lock() { L_MUTEX_LockWait(RES_INLINETEST); }
    ~Lock() { L_MUTEX_Unlock(RES_INLINETEST); }
};

void SetStatus(const char* text)
{
    snprintf(s_t.strStartingTest, sizeof s_t.strStartingTest, "%s", text);
}

void Put(char c)
{
    L_QUEUE_PutWait(Q_TRANSMIT_UART2, &c);
}

void Reply(U8* buffer, const char* text)
{
    snprintf(reinterpret_cast<char*>(buffer), INLINETEST_FRAME_BYTES, "%s", text);
}

void Redraw()
{
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

bool FetchU32(FOURCHARID id, U32* value)
{
    BOOLEAN valid = FALSE;
    return H_DATABASE_bFetchU32(id, value, &valid, nullptr) != FALSE;
}

// "%1d.%03d" of the running software, narrowed from its wide record.
std::string AppVersion()
{
    const VERSION_INFO* v = VERSION_pversion_infoGetCurrentVersion();
    std::string text;
    for (size_t i = 0; i + 1 < sizeof v->version && (v->version[i] || v->version[i + 1]); i += 2)
        text += (char)v->version[i + 1];
    return text;
}

// ---- argument parsing of 't' -------------------------------------------------

S32 s_ints[16];
char* s_strs[16];

int SplitFields(U8* buffer, char* fields[16])
{
    int n = 0;
    char* p = reinterpret_cast<char*>(buffer);
    while (n < 16) {
        fields[n++] = p;
        char* comma = strchr(p, ',');
        if (comma == nullptr)
            break;
        *comma = 0;
        p = comma + 1;
    }
    return n;
}

void scan_ints(U8* buffer)
{
    memset(s_ints, 0, sizeof s_ints);
    char* fields[16] = {};
    const int n = SplitFields(buffer, fields);
    for (int i = 0; i < n; ++i)
        s_ints[i] = fields[i][0] == 'F' ? 1 : (S32)strtol(fields[i], nullptr, 10);
}

int scan_strs(U8* buffer)
{
    for (char*& s : s_strs)
        s = nullptr;
    return SplitFields(buffer, s_strs);
}

// ---- the tests -------------------------------------------------------------

void StartTimer(TICKS first, TICKS every)
{
    if (s_t.pUpdateTimer == nullptr)
        return;
    L_TIMER_Stop(s_t.pUpdateTimer);
    L_TIMER_Start(s_t.pUpdateTimer, first, every, SEMA_TIMER_SONAR_TEST);
}

void StopTimer()
{
    if (s_t.pUpdateTimer != nullptr)
        L_TIMER_Stop(s_t.pUpdateTimer);
}

// Measures until it passes or the limit (ms, down to a multiple of 10) runs
// out; 0 is one measurement. Pauses between readings.
template <typename F>
TEST_RESULT Measure(S32 limitMs, F measure)
{
    const TICKS limit = limitMs > 0 ? (TICKS)(limitMs / 10 * 10) : 0;
    TICKS stamp = 0;
    L_TIMER_GetElapsed(&stamp);
    TICKS spent = 0;
    TEST_RESULT r;
    for (;;) {
        U32 display = s_t.u32DisplayValue.load();
        r = measure(&display);
        s_t.u32DisplayValue = display;
        if (r == PASS || spent >= limit)
            break;
        L_CLOCK_Sleep(10);
        spent += L_TIMER_GetElapsed(&stamp);
    }
    return r;
}

void Begin(TEST_TYPE t)
{
    s_t.eTestResult = PENDING;
    s_t.eCurrentTest = t;
}

void Finish(TEST_RESULT r)
{
    s_t.eTestResult = r;
    if (r == PASS)
        s_t.eCurrentTest = WAITING_FOR_TEST;
}

const char* PassFail(TEST_RESULT r)
{
    return r == PASS ? "Pass " : "Fail ";
}

void TitledValue(U8* buffer, const char* title, TEST_RESULT r)
{
    char text[200];
    snprintf(text, sizeof text, "%s%s, %d", title, PassFail(r), (int)s_t.u32DisplayValue.load());
    Reply(buffer, text);
}

void TestSpeed(U8* buffer)
{
    s_t.testParams.s16MaxSpeed = (S16)s_ints[1];
    s_t.testParams.s16MinSpeed = (S16)s_ints[2];
    const S16 min = (S16)s_ints[2], max = (S16)s_ints[1];
    const TEST_RESULT r = Measure(s_ints[3], [&](U32* d) { return H_INLINETEST_eTestSpeed(d, min, max); });
    Finish(r);
    if (r == PENDING)
        Reply(buffer, "Paddle Wheel Test --No speed detected");
    else
        TitledValue(buffer, "Paddle Wheel Test ", r);
}

void TestWater(U8* buffer, bool transducer)
{
    const U16 max = (U16)s_ints[1], min = (U16)s_ints[2];
    const TEST_RESULT r = Measure(s_ints[3], [&](U32* d) {
        return transducer ? H_INLINETEST_eTestTransducerWaterTemperatue(d, min, max)
                          : H_INLINETEST_eTestSpeedWaterTemperatue(d, min, max);
    });
    Finish(r);
    if (r == PENDING) {
        Reply(buffer, "#NAK");
        return;
    }
    if (r == PASS) {
        if (transducer) {
            s_t.testParams.s16MaxTransducerTemp = (S16)max;
            s_t.testParams.s16MinTransducerTemp = (S16)min;
        } else {
            s_t.testParams.s16MaxPaddleWheelTemp = (S16)max;
            s_t.testParams.s16MinPaddleWheelTemp = (S16)min;
        }
    }
    TitledValue(buffer, transducer ? "Transducer Water Test " : "Speed Water Test ", r);
}

void TestBattery(U8* buffer)
{
    s_t.testParams.s16MaxVoltage = (S16)s_ints[1];
    s_t.testParams.s16MinVoltage = (S16)s_ints[2];
    const S16 max = (S16)s_ints[1], min = (S16)s_ints[2];
    const TEST_RESULT r = Measure(s_ints[3], [&](U32* d) { return H_INLINETEST_eBatteryVoltage(d, max, min); });
    Finish(r);
    TitledValue(buffer, "Battery Test ", r);
}

void TestGps(U8* buffer)
{
    s_t.testParams.s16SatelliteNo = (S16)s_ints[1];
    s_t.testParams.s16MinCNOvalue = (S16)s_ints[2];
    s_t.testParams.s16MaxCNOvalue = (S16)s_ints[3];
    U32 display = 0;
    const TEST_RESULT r = H_INLINETEST_eTestGPS(&display, (S16)s_ints[3], (S16)s_ints[2], (S16)s_ints[1]);
    s_t.u32DisplayValue = display;
    Finish(r);
    TitledValue(buffer, "GPS Test ", r);
}

void RunNandMapTest(U8* buffer, const char* title)
{
    s_t.eTestResult = PENDING;
    scan_strs(buffer);
    s_t.eCurrentTest = (S32)strtol(s_strs[0], nullptr, 10);
    const TEST_RESULT r =
        H_INLINETEST_eCheckNand(s_strs[1], s_strs[2], s_strs[3] != nullptr && strcmp(s_strs[3], "1") == 0);
    Finish(r);
    char text[200];
    snprintf(text, sizeof text, "%s%s", title, PassFail(r));
    Reply(buffer, text);
    Redraw();
}

void CardReply(U8* buffer, const char* result, S32 slot)
{
    char text[200];
    snprintf(text, sizeof text, "%s in %sslot", result, slot == 0 ? "Left " : "Right ");
    Reply(buffer, text);
}

void TestCard(U8* buffer, bool present)
{
    const S32 slot = s_ints[1];
    s_t.u32DisplayValue = (U32)slot;
    if (slot != 0 && slot != 1) {
        s_t.eTestResult = FAIL;
        Reply(buffer, "MMC Test Fail");
        return;
    }
    if (present) {
        const TEST_RESULT r = H_INLINETEST_eTestMMCCardPresent((U32)slot);
        s_t.eTestResult = r;
        CardReply(buffer, r == PASS ? "MMC Test Pass" : r == PENDING ? "MMC Test Fail Card Still in Unit" : "MMC Test Fail",
                  slot);
        return;
    }
    const int r = H_INLINETEST_eTestMMC((U32)slot);
    s_t.eTestResult = r;
    if (r == PASS)
        s_t.eCurrentTest = WAITING_FOR_TEST;
    const char* text = r == PASS      ? "MMC Test Pass"
                       : r == PENDING ? "MMC Test Fail Card not Found"
                       : r == FAIL    ? "MMC Test Fail on write"
                                      : "MMC Test Fail on read";
    CardReply(buffer, text, slot);
}

void TestLoopback(U8* buffer)
{
    static const char sent[14] = "%TEST PASSED\n";
    for (int i = 0; i < 13; ++i)
        Put(sent[i]);
    char got[15] = {};
    int n = 0;
    U16 w = 0;
    if (L_QUEUE_GetWaitTicks(Q_RECEIVE_UART2, &w, kLoopbackTicks) == 0) {
        got[n++] = (char)w;
        // The rest of the line follows at the line's speed.
        while (got[n - 1] != '\n' && n < 14 && L_QUEUE_GetWaitTicks(Q_RECEIVE_UART2, &w, kLoopbackTicks) == 0)
            got[n++] = (char)w;
    }
    char text[200];
    if (memcmp(got, sent, 14) == 0) {
        Finish(PASS);
        snprintf(text, sizeof text, "External NMEA Test Pass %s", got);
    } else {
        s_t.eTestResult = FAIL;
        snprintf(text, sizeof text, "External NMEA Test Fail%s", got);
    }
    Reply(buffer, text);
}

void StoreRecord()
{
    SONAR_DATA_BLOCK block = {};
    // Marked with its layout, so that the loader takes it as current.
    s_t.testParams.u32Version_X10 = V3_TEST_PARAMETERS_VERSION_X10;
    memcpy(&block, &s_t.testParams, sizeof s_t.testParams);
    U_INLINETEST_bWriteSonarData(&block);
}

void T_INLINETEST_vRunTestsPassed(U8* buffer)
{
    if (s_t.eTestControl.load() == PC_DRIVEN_TEST) {
        U32 passed = 0;
        FetchU32(FCID_STTP, &passed);
        s_t.u32PassedTests = passed;
        H_DATABASE_bUpdateEverythingU32(FCID_STTP, passed | INLINETEST_PASSED_RUN, 1, D_UNKNOWN, nullptr,
                                        DB_NEVER_EXPIRES);
        L_SEMA_Signal(SEMA_NVRAM_UPDATE);
        StoreRecord();
        Reply(buffer, "#ACK");
    }
    s_t.eCurrentTest = TESTING_FINISHED_PASS;
}

void T_INLINETEST_vRunTestsFailed(U8* buffer)
{
    if (s_t.eTestControl.load() == PC_DRIVEN_TEST) {
        L_SEMA_Signal(SEMA_NVRAM_UPDATE);
        StoreRecord();
        Reply(buffer, "#NAK");
    }
    s_t.eCurrentTest = TESTING_FINISHED_FAIL;
}

void TestMfi(U8* buffer)
{
    s_t.eTestResult = PENDING;
    U8 b[8] = {};
    const MFI_READ r = H_INLINETEST_eReadMfi(b);
    s_t.eCurrentTest = WAITING_FOR_TEST;
    if (r == MFI_READ_NO_BUS) {
        s_t.eTestResult = FAIL;
        Reply(buffer, "MFI Chip--FAIL--cant open i2c bus");
        return;
    }
    if (r != MFI_READ_OK) {
        s_t.eTestResult = FAIL;
        Reply(buffer, "MFI Chip--FAIL--cant read MFI chip");
        return;
    }
    U32 bits = 0;
    if (b[0] != 5)
        bits |= 0x01;
    if (b[1] != 1)
        bits |= 0x02;
    if (b[2] != 2)
        bits |= 0x04;
    if (b[3] != 0)
        bits |= 0x08;
    if (((U32)b[4] << 24 | (U32)b[5] << 16 | (U32)b[6] << 8 | b[7]) != 0x200)
        bits |= 0x10;
    s_t.eTestResult = bits == 0 ? PASS : FAIL;
    char text[64];
    if (bits == 0)
        snprintf(text, sizeof text, "MFI Chip--PASS");
    else
        snprintf(text, sizeof text, "FAIL--error code 0x%.2x", (unsigned)bits);
    Reply(buffer, text);
}

// A failed adapter, link or reading is a failed test, never the program's end.
void TestBluetooth(U8* buffer)
{
    s_t.eTestResult = PENDING;
    scan_strs(buffer);
    s_t.eCurrentTest = (S32)strtol(s_strs[0], nullptr, 10);
    S32 rssi = 9999;
    BOOLEAN ok = FALSE;
    if (s_strs[1] != nullptr && s_strs[1][0] != 0) {
        snprintf(s_t.strBtAddress, sizeof s_t.strBtAddress, "%s", s_strs[1]);
        ok = H_INLINETEST_bBluetoothLink(s_t.strBtAddress, &rssi);
    }
    if (!ok && rssi == 0)
        rssi = 9999;
    s_t.eTestResult = ok ? PASS : FAIL;
    char text[96];
    snprintf(text, sizeof text, "Bluetooth Test--%sRSSI value: %d", ok ? "Pass--" : "Fail--", (int)rssi);
    Reply(buffer, text);
    s_t.eCurrentTest = WAITING_FOR_TEST;
}

void SendLine(const char* text)
{
    T_INLINETEST_vSendString(text);
}

// ---- frames ----------------------------------------------------------------

void DropFrame()
{
    if (s_t.pFrame != nullptr)
        H_MEMORY_vFree(s_t.pFrame);
    s_t.pFrame = nullptr;
    s_t.u32FrameLen = 0;
    s_t.nCommand = kNoCommand;
    s_t.eRx = RX_WAIT_PREFIX;
}

void ProcessFrame()
{
    SendLine("Command received--processing");
    s_t.s32DisplayColor = -1;
    s_t.s32DisplaySplash = 0;
    s_t.pFrame[s_t.u32FrameLen] = 0;
    s_t.pFrame[kDataChars] = 0;
    s_tLookupCommand[s_t.nCommand].handler(s_t.pFrame);
    s_t.pFrame[kDataChars] = 0;
    SendLine(reinterpret_cast<char*>(s_t.pFrame));
    DropFrame();
}

bool IsFourKey(const char* p)
{
    for (int i = 0; i < 4; ++i)
        if (p[i] == 0)
            return false;
    return true;
}

bool ReadyForTest()
{
    return T_INLINETEST_bHostAllowed() != FALSE;
}

// A request of its own each time, from the pools: one not answered in time
// is its receiver's to free, and may still sit in its mailbox.
void Ask(MBOX mbox, CMD_ID cmd)
{
    auto* msg = new (H_MEMORY_pvMalloc(sizeof(GENERIC_MESSAGE))) GENERIC_MESSAGE();
    msg->Cmd = cmd;
    if (L_MBOX_SendWaitTicks(mbox, &msg->msghdr, kMsgPriority, SEMA_SONAR_SHUTDOWN, kReplyTicks) != -lsTIMEOUT)
        H_MEMORY_vFree(msg);
}

void ShutDownConflictingTasks()
{
    for (MBOX mbox : {(MBOX)M_DEPTHWEAVE_LIVE, (MBOX)M_MMC})
        Ask(mbox, CMD_ID_SHUTDOWN);
    static const MUTEX locks[] = {RES_FS_FOP, RES_NAND_HDWR, RES_MMC_HDWR, RES_CHART_IMAGES, RES_DATABASE};
    for (MUTEX m : locks)
        L_MUTEX_LockWait(m);
    L_TASK_Terminate(CHARTTASK);
    for (int i = (int)(sizeof locks / sizeof locks[0]) - 1; i >= 0; --i)
        L_MUTEX_Unlock(locks[i]);
    U32 nmea = 0;
    while (!FetchU32(FCID_TNME, &nmea))
        L_CLOCK_Sleep(5);
    Ask(M_NMEA, CMD_ID_RUN_SYSTEM);
    L_TASK_SetPriority(NMEATASK, 2);
    auto* nd = new (H_MEMORY_pvMalloc(sizeof(MESSAGE_NEW_DATA))) MESSAGE_NEW_DATA();
    nd->Header.Cmd = CMD_ID_NEW_DATA;
    nd->FourCharId = FCID_CVEW;
    nd->dbValue.u32Val = IN_LINE_TEST_LAYER;
    nd->bValid = TRUE;
    L_MBOX_Send(M_NMEA, &nd->Header.msghdr, 1, 0);
}

void BroadcastReset()
{
    MULTI_FETCH_CONTROL_STRUCTURE ctl = {};
    ctl.cMatch = 'T';
    while (H_DATABASE_bFetchNextBeginningWith(&ctl)) {
        const U32 mbox = ctl.data.u32Val;
        if (mbox == 10)
            continue;
        auto* m = static_cast<GENERIC_MESSAGE*>(H_MEMORY_pvMalloc(sizeof(GENERIC_MESSAGE)));
        memset(m, 0, sizeof *m);
        m->Cmd = CMD_ID_RESET_POS;
        L_MBOX_Send((MBOX)mbox, &m->msghdr, kMsgPriority, 0);
    }
}

} // namespace

// ---- the protocol ----------------------------------------------------------

void T_INLINETEST_vSendString(const char* pText)
{
    for (const char* p = pText; *p; ++p)
        Put(*p);
    Put('\r');
    Put('\n');
}

void T_INLINETEST_vSendAck(void) { T_INLINETEST_vSendString("#ACK"); }

void T_INLINETEST_vKQXTestResults(U32 u32Result, U32 u32Position)
{
    static const char* const kResults[] = {"PASS", "FAILED - timeout", "FAILED - not enough parameters",
                                           "FAILED - FAULT or OVERTEMP"};
    if (u32Result >= 1 && u32Result <= 4) {
        T_INLINETEST_vSendString(kResults[u32Result - 1]);
    } else if (u32Result == 5) {
        char line[32];
        snprintf(line, sizeof line, "Encoder Count = %d", (int)u32Position);
        T_INLINETEST_vSendString(line);
    }
}

void T_INLINETEST_vRxChar(U8 c)
{
    switch (s_t.eRx) {
    case RX_WAIT_PREFIX:
        if (c == '#') {
            if (s_t.pFrame == nullptr)
                s_t.pFrame = static_cast<U8*>(H_MEMORY_pvMalloc(INLINETEST_FRAME_BYTES));
            memset(s_t.pFrame, 0, INLINETEST_FRAME_BYTES);
            s_t.u32FrameLen = 0;
            s_t.eRx = RX_WAIT_COMMAND;
        }
        break;
    case RX_WAIT_COMMAND:
        s_t.nCommand = kNoCommand;
        for (int i = 0; i < kCommands; ++i)
            if (s_tLookupCommand[i].letter == c)
                s_t.nCommand = i;
        if (s_t.nCommand == kNoCommand)
            DropFrame();
        else
            s_t.eRx = s_tLookupCommand[s_t.nCommand].bTakesData ? RX_WAIT_DATA : RX_WAIT_CR;
        break;
    case RX_WAIT_DATA:
        if (c == '\r' || c == '\n') {
            ProcessFrame();
        } else if (s_t.u32FrameLen >= kDataChars) {
            ProcessFrame(); // the data held; this character is lost
        } else {
            s_t.pFrame[s_t.u32FrameLen++] = c;
        }
        break;
    case RX_WAIT_CR:
        if (c == '\r' || c == '\n')
            ProcessFrame();
        else
            DropFrame();
        break;
    }
}

BOOLEAN T_INLINETEST_bHandleRX(void)
{
    U16 w;
    while (L_QUEUE_Get(Q_RECEIVE_UART2, &w) == 0)
        T_INLINETEST_vRxChar((U8)w);
    return TRUE;
}

// A key, one separator, then a signed decimal number: the existing item only.
BOOLEAN T_INLINETEST_bWriteDatabaseItem(U8* pBuffer)
{
    const char* data = reinterpret_cast<const char*>(pBuffer);
    bool ok = strlen(data) >= 6 && IsFourKey(data);
    long number = 0;
    if (ok) {
        char* end = nullptr;
        errno = 0;
        number = strtol(data + 5, &end, 10);
        ok = end != data + 5 && errno == 0 && number >= INT32_MIN && number <= (long)UINT32_MAX;
    }
    U32 current = 0;
    const FOURCHARID id = ok ? H_ITEMS_KeyFromText(data) : 0;
    ok = ok && FetchU32(id, &current);
    if (ok) {
        H_DATABASE_bUpdateValueU32(id, (U32)number, 1);
        U32 back = 0;
        ok = FetchU32(id, &back) && back == (U32)number;
    }
    if (ok)
        L_SEMA_Signal(SEMA_NVRAM_UPDATE);
    Reply(pBuffer, ok ? "#ACK" : "#NAK");
    return TRUE;
}

BOOLEAN T_INLINETEST_bReadDatabaseItem(U8* pBuffer)
{
    const char* data = reinterpret_cast<const char*>(pBuffer);
    U32 value = 0;
    if (!IsFourKey(data) || !FetchU32(H_ITEMS_KeyFromText(data), &value)) {
        Reply(pBuffer, "#NAK");
        return TRUE;
    }
    char text[16];
    snprintf(text, sizeof text, "%d", (int)(S32)value);
    Reply(pBuffer, text);
    return TRUE;
}

// Without the settings task, or without its answer in time, the owner's
// data is not known to be cleared: "#NAK"; so when the navigation data
// could not be deleted.
BOOLEAN T_INLINETEST_bClearUserInfo(U8* pBuffer)
{
    const MBOX nvr = U_TASK_MAILBOX_Find(FCID_TNVR);
    if (nvr == 0) {
        Reply(pBuffer, "#NAK");
        return TRUE;
    }
    // The empty block travels in the message: a late answer frees it with
    // the message.
    auto* msg = static_cast<MSG_WRITE_PERSONALIZED*>(H_MEMORY_pvMalloc(sizeof(MSG_WRITE_PERSONALIZED)));
    memset(msg, 0, sizeof *msg);
    msg->header.Cmd = CMD_ID_WRITE_PERSONALIZED;
    const ERC rc = L_MBOX_SendWaitTicks(nvr, &msg->header.msghdr, kMsgPriority, SEMA_TEST_CONNECT, 10 * kReplyTicks);
    if (rc != lsOK) {
        if (rc != -lsTIMEOUT) // not sent; a wait that gave up left it to the settings task
            H_MEMORY_vFree(msg);
        log_me("[%d]%s: no answer from the settings task", __LINE__, __func__);
        Reply(pBuffer, "#NAK");
        return TRUE;
    }
    H_MEMORY_vFree(msg);
    // Nothing was deleted when flash could not be erased.
    Reply(pBuffer, T_NAV_vDeleteAllTracksWaypointsRoutes(TRUE) ? "#ACK" : "#NAK");
    return TRUE;
}

BOOLEAN T_INLINETEST_bReturnSoftwareVersion(U8* pBuffer)
{
    char* data = reinterpret_cast<char*>(pBuffer);
    const std::string echo = data;
    if (data[0] == 0 || !isgraph((unsigned char)data[0]) || strcmp(data + 1, "app") == 0) {
        Reply(pBuffer, ("app version " + AppVersion()).c_str());
        return TRUE;
    }
    const char* what = data + 1;
    if (strcmp(what, "fs") == 0) {
        struct utsname u;
        if (uname(&u) == 0)
            Reply(pBuffer, ("root_fs version " + std::string(u.version).substr(0, 254) + "\n").c_str());
        return TRUE;
    }
    if (strcmp(what, "spi") == 0) {
        // The boot loader's version line, read straight from the boot flash.
        const int fd = open(P_HOST_DevicePath("/dev/mtd1").c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return TRUE;
        std::string run, found;
        char buf[65536];
        ssize_t n;
        U64 total = 0;
        while (found.empty() && total < (64u << 20) && (n = read(fd, buf, sizeof buf)) > 0) {
            total += (U64)n;
            for (ssize_t i = 0; i < n && found.empty(); ++i) {
                if (isprint((unsigned char)buf[i]) || buf[i] == '\t') {
                    run += buf[i];
                    continue;
                }
                if (run.size() >= 4 && run.find("U-Boot 2") != std::string::npos && run.find('(') != std::string::npos)
                    found = run + "\n";
                run.clear();
            }
        }
        close(fd);
        Reply(pBuffer, found.substr(0, 60).c_str());
        return TRUE;
    }
    return TRUE; // anything else: the echo
}

BOOLEAN T_INLINETEST_bResetGps(U8* pBuffer)
{
    T_NMEA_vResetGPS(NMEA_RESET_FACTORY, ID_INTERNAL_GPS);
    L_CLOCK_Sleep(500);
    T_NMEA_vResetGPS(NMEA_RESET_FACTORY, ID_INTERNAL_GPS);
    Reply(pBuffer, "GPS Reset");
    return TRUE;
}

BOOLEAN T_INLINETEST_bHandleScratchNVR(U8* pBuffer)
{
    pBuffer[0] = 0;
    if (!s_t.bInInlineTest)
        return TRUE;
    s_t.eCurrentTest = WAITING_FOR_TEST;
    SetStatus("Erasing NVR");
    L_CLOCK_Sleep(10);
    static const FOURCHARID keep[] = {FCID_TTST, FCID_TVUE, FCID_TDSP, 0};
    U_SHUTDOWN_vShutdown(keep);
    H_NVRAM_bScratchNVR(NVR_SCRATCH_CODE_1, NVR_SCRATCH_CODE_2);
    // The host hears nothing more after the shutdown: the screen tells.
    const BOOLEAN navErased = T_NAV_NVRAM_vErase();
    if (navErased)
        T_NAV_NVRAM_vInit();
    T_NVRAM_vInitHardware();
    H_NVRAM_vFlashWriteBack();
    {
        Lock lock;
        SetStatus(navErased ? "NVR Erased" : "NVR Erase FAIL");
    }
    Redraw();
    return TRUE;
}

BOOLEAN T_INLINETEST_bStopPing(U8* pBuffer)
{
    StopTimer();
    pBuffer[0] = 0;
    return TRUE;
}

BOOLEAN T_INLINETEST_bExitTest(U8* pBuffer)
{
    pBuffer[0] = 0;
    T_INLINETEST_vSendAck();
    // The host hears the answer before the program ends.
    for (int i = 0; i < 100 && L_QUEUE_Inquire(Q_TRANSMIT_UART2) > 0; ++i)
        L_CLOCK_Sleep(10);
    L_CLOCK_Sleep(20);
    H_SHUTDOWN_vShutdown();
}

BOOLEAN T_INLINETEST_bDisplayMsg(U8* pBuffer)
{
    const char* data = reinterpret_cast<const char*>(pBuffer);
    SetStatus(data[0] ? data : kWaiting);
    return TRUE;
}

BOOLEAN T_INLINETEST_bRunTest(U8* pBuffer)
{
    char first[INLINETEST_FRAME_BYTES];
    snprintf(first, sizeof first, "%s", reinterpret_cast<char*>(pBuffer));
    const S32 test = (S32)strtol(first, nullptr, 10);
    switch (test) {
    case TESTING_KEYPAD:
        scan_ints(pBuffer);
        s_t.eTestResult = PENDING;
        StopTimer();
        {
            Lock lock;
            s_t.eCurrentKey = TESTING_KEY_VIEW_DOWN;
            s_t.strLastKeyAction[0] = 0;
            s_t.strPrevKeyAction[0] = 0;
        }
        s_t.eCurrentTest = TESTING_KEYPAD;
        StartTimer(s_ints[1] > 0 ? (TICKS)(s_ints[1] / 10 * 10) : 2000, 0);
        pBuffer[0] = 0;
        break;
    case TESTING_DISPLAY:
        scan_ints(pBuffer);
        s_t.eTestResult = PENDING;
        StopTimer();
        s_t.eCurrentTest = TESTING_DISPLAY;
        s_t.s32DisplayNextColor = 5;
        if (s_ints[1] == 0) {
            StartTimer(500, 500);
            s_t.s32DisplayColor = -1;
            s_t.s32DisplaySplash = 0;
        } else if (s_ints[1] == 1) {
            s_t.s32DisplaySplash = 1;
            s_t.s32DisplayColor = -1;
        } else if (s_ints[1] == 2) {
            s_t.s32DisplaySplash = 0;
            s_t.s32DisplayColor = ((s_ints[2] & 0xF8) << 8) + ((s_ints[3] & 0xFC) << 3) + ((s_ints[4] & 0xFF) >> 3);
        }
        pBuffer[0] = 0;
        break;
    case TESTING_CONTRAST:
        pBuffer[0] = 0;
        break;
    case TESTING_BACK_LIGHT:
        scan_ints(pBuffer);
        s_t.eTestResult = PENDING;
        StopTimer();
        s_t.eCurrentTest = TESTING_BACK_LIGHT;
        s_t.s32BacklightLevelCount = s_ints[1] != 0 ? 3 : 0;
        StartTimer(500, 500);
        break;
    case TESTING_BUZZER:
        scan_ints(pBuffer);
        s_t.eTestResult = PENDING;
        StopTimer();
        s_t.eCurrentTest = TESTING_BUZZER;
        StartTimer(500, 500);
        break;
    case TESTING_SONAR:
        pBuffer[0] = 0;
        break;
    case TESTING_SPEED:
        scan_ints(pBuffer);
        Begin(TESTING_SPEED);
        TestSpeed(pBuffer);
        break;
    case TESTING_TRANSDUCER_WATER_TEMPERATURE:
    case TESTING_SPEED_WATER_TEMPERATURE:
        scan_ints(pBuffer);
        Begin((TEST_TYPE)test);
        TestWater(pBuffer, test == TESTING_TRANSDUCER_WATER_TEMPERATURE);
        break;
    case TESTING_BATTERY_VOLTAGE:
        scan_ints(pBuffer);
        Begin(TESTING_BATTERY_VOLTAGE);
        TestBattery(pBuffer);
        break;
    case TESTING_NAND_MAP:
        RunNandMapTest(pBuffer, "NAND Map Test ");
        break;
    case TESTING_NAND_SIM:
        RunNandMapTest(pBuffer, "NAND Simulator Test ");
        break;
    case TESTING_INTERNAL_GPS:
        scan_ints(pBuffer);
        Begin(TESTING_INTERNAL_GPS);
        TestGps(pBuffer);
        break;
    case TESTING_MMC:
    case TESTING_IF_MMC_CARD_PRESENT:
        scan_ints(pBuffer);
        Begin((TEST_TYPE)test);
        TestCard(pBuffer, test == TESTING_IF_MMC_CARD_PRESENT);
        break;
    case TESTING_EXTERNAL_NMEA:
        Begin(TESTING_EXTERNAL_NMEA);
        TestLoopback(pBuffer);
        break;
    case TESTING_FINISHED_PASS:
        T_INLINETEST_vRunTestsPassed(pBuffer);
        break;
    case TESTING_FINISHED_FAIL:
        T_INLINETEST_vRunTestsFailed(pBuffer);
        break;
    case TESTING_MFI:
        Begin(TESTING_MFI);
        TestMfi(pBuffer);
        break;
    case TESTING_BLUETOOTH:
        TestBluetooth(pBuffer);
        break;
    default:
        break; // the data as received
    }
    Redraw();
    return TRUE;
}

BOOLEAN T_INLINETEST_bChecksumMaps(U8* pBuffer)
{
    const std::string list = std::string(L_UTILS_cpGetPathnamePtr()) + "/RUDIRARA/CHARTS/lindel.md5";
    H_INLINETEST_bVerifyMapChecksums(list.c_str());
    pBuffer[0] = 0;
    return TRUE;
}

BOOLEAN T_INLINETEST_bLinuxCommand(U8* pBuffer)
{
    const char* command = reinterpret_cast<const char*>(pBuffer);
    printf("Trying system command %s\n", command);
    fflush(stdout);
    if (system(command) != 0) {
        perror("syscmd failed!");
        Reply(pBuffer, "Error in system command!");
    } else {
        Reply(pBuffer, "Command Completed Successfully!");
    }
    return TRUE;
}

BOOLEAN T_INLINETEST_bLinuxGPUCheck(U8* pBuffer)
{
    struct stat st;
    Reply(pBuffer, stat(P_HOST_DevicePath("/sys/devices/platform/sgx").c_str(), &st) == 0 ? "GPU present" : "No GPU");
    return TRUE;
}

BOOLEAN T_INLINETEST_bCustomScreen(U8*)
{
    return TRUE;
}

BOOLEAN T_INLINETEST_bReadEfuse(U8* pBuffer)
{
    const long which = strtol(reinterpret_cast<char*>(pBuffer), nullptr, 10);
    static const char otp[8] = {(char)0xB5, 0x62, 0x06, 0x41, 0x00, 0x00, 0x47, (char)0xDB};
    static const char llc[8] = {(char)0xB5, 0x62, 0x0A, 0x0D, 0x00, 0x00, 0x17, 0x4F};
    if (which == 1 || which == 2) {
        U_UART_bTransmitData(1, which == 1 ? otp : llc, 8);
        L_CLOCK_Sleep(50);
        T_NMEA_vGetEfuseData(reinterpret_cast<char*>(pBuffer), INLINETEST_FRAME_BYTES, (U8)which);
        return TRUE;
    }
    if (which != 3)
        return TRUE;
    Reply(pBuffer, "Something went wrong with e-fuse programming\r\n");
    // The answer comes back in the command word.
    auto* efuse = new (H_MEMORY_pvMalloc(sizeof(GENERIC_MESSAGE))) GENERIC_MESSAGE();
    efuse->Cmd = CMD_ID_PROGRAM_EFUSE;
    U32 result = (U32)CMD_ID_PROGRAM_EFUSE;
    const ERC rc = L_MBOX_SendWaitTicks(M_NMEA, &efuse->msghdr, 1, SEMA_USER_TEST, kEfuseTicks);
    if (rc == 0)
        result = (U32)efuse->Cmd;
    if (rc != -lsTIMEOUT)
        H_MEMORY_vFree(efuse);
    switch (result) {
    case 2: Reply(pBuffer, "Programing E-fuse successful, Resetting uBlox\r\n"); break;
    case 1: Reply(pBuffer, "Programing E-fuse Failure\r\n"); break;
    case 0: Reply(pBuffer, "GPS not ready for E-fuse Programming\r\n"); break;
    default: Reply(pBuffer, "Something went horribly wrong with E-fuse Programming\r\n"); break;
    }
    return TRUE;
}

// ---- keys and ticks ----------------------------------------------------------

void T_INLINETEST_vHandleKeys(const MSG_KEY_CHANGE* pKey)
{
    const S32 test = s_t.eCurrentTest.load();
    if (test == TESTING_KEYPAD) {
        bool done = false;
        char line[200];
        {
            Lock lock;
            H_INLINETEST_vHandleKeypadTest(pKey, &s_t.eCurrentKey, s_t.strLastKeyAction, s_t.strPrevKeyAction,
                                           sizeof s_t.strLastKeyAction);
            snprintf(line, sizeof line, "%s", s_t.strLastKeyAction);
            SendLine(line);
            if (s_t.eCurrentKey > LAST_KEY) {
                s_t.strLastKeyAction[0] = 0;
                s_t.strPrevKeyAction[0] = 0;
                s_t.eCurrentTest = WAITING_FOR_TEST;
                done = true;
            }
        }
        if (done) {
            s_t.eTestResult = PASS;
            SendLine("Pass");
        }
        Redraw();
        return;
    }
    if (pKey->state != KEY_DOWN)
        return;
    auto end = [](const char* verdict) {
        s_t.eCurrentTest = WAITING_FOR_TEST;
        SendLine(verdict);
        L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
    };
    const bool menu = pKey->key == kKeyMenu, exitKey = pKey->key == kKeyExit;
    switch (test) {
    case TESTING_DISPLAY:
        if ((menu && s_t.s32DisplayNextColor.load() >= 5) || exitKey) {
            s_t.s32DisplayColor = -1;
            s_t.s32DisplaySplash = 0;
            end(menu ? "Pass" : "Fail");
        } else {
            L_SEMA_Signal(SEMA_KEYCLICK_BAD);
        }
        break;
    case TESTING_BACK_LIGHT:
        if ((menu && s_t.s32BacklightLevelCount.load() < 1) || exitKey)
            end(menu ? "Pass" : "Fail");
        else
            L_SEMA_Signal(SEMA_KEYCLICK_BAD);
        break;
    case TESTING_BUZZER:
        if (menu || exitKey)
            end(menu ? "Pass" : "Fail");
        else
            L_SEMA_Signal(SEMA_KEYCLICK_BAD);
        break;
    default:
        if (menu)
            L_SEMA_Signal(SEMA_KEYCLICK_BAD);
        break;
    }
    Redraw();
}

void T_INLINETEST_vHandleTick(void)
{
    switch (s_t.eCurrentTest.load()) {
    case TESTING_KEYPAD:
        SendLine("Fail--Timeout occured");
        break;
    case TESTING_DISPLAY:
        s_t.s32DisplayNextColor++;
        break;
    case TESTING_BACK_LIGHT:
        H_INLINETEST_eTestBackLight();
        s_t.s32BacklightLevelCount--;
        break;
    case TESTING_BUZZER:
        L_SEMA_Signal(SEMA_FISH_ALARM_LARGE);
        break;
    default:
        break;
    }
    Redraw();
}

// ---- the task -----------------------------------------------------------------

BOOLEAN T_INLINETEST_bHostAllowed(void)
{
    U32 passed = 0;
    if (!FetchU32(FCID_STTP, &passed) || (passed & INLINETEST_PASSED_RUN) == 0)
        return TRUE;
    SYSTEM_STATE state = STATE_STARTUP;
    H_SYSSTATE_bFetch(&state);
    return state == STATE_BURN_IN || state == STATE_DIAGNOSTIC ? TRUE : FALSE;
}

void T_INLINETEST_vInit(void)
{
    DropFrame();
    s_t.bInInlineTest = false;
    s_t.eTestControl = TEST_CONTROL_NONE;
    s_t.eCurrentTest = WAITING_FOR_TEST;
    s_t.eTestResult = TEST_RESULT_NONE;
    s_t.u32DisplayValue = 0;
    s_t.testParams = V3_TEST_PARAMETERS{};
    s_t.bQueueTaken = false;
    s_t.s32DisplayNextColor = 5;
    log_me("[%d]%s: LWP ID %ld", __LINE__, "T_INLINETEST_vMain", (long)gettid());
    SetStatus(kWaiting);
    if (H_DATABASE_bUpdateEverythingU32(FCID_TTST, M_INLINETEST, 1, D_MAILBOX, nullptr, DB_NEVER_EXPIRES)) {
        U32 owner = 0;
        if (!FetchU32(FCID_TTST, &owner) || owner != M_INLINETEST) {
            ERROR_error(__FILE__, __LINE__, "Somebody else registered the Inline Test Task Maibox");
            U_RESET_vReset(FALSE, FALSE);
        }
    }
    {
        Lock lock;
        s_t.strLastKeyAction[0] = 0;
        s_t.strPrevKeyAction[0] = 0;
    }
    DB_DATA_TYPE passed = {};
    DB_ATTRIBUTES attr = {};
    attr.DataType = D_UNKNOWN;
    attr.u32TimeOut = DB_NEVER_EXPIRES;
    H_DATABASE_vReadOrSetDefault(FCID_STTP, &passed, 1, &attr);
    s_t.u32PassedTests = passed.u32Val;
    // A unit that passed its line test opens the channel to no one.
    s_t.bClaimRegistered = T_INLINETEST_bHostAllowed() && U_UART_bRegisterForChannel(kPort, '?', SEMA_TEST_CONNECT);
    if (s_t.pUpdateTimer == nullptr)
        s_t.pUpdateTimer = L_TIMER_Allocate();
    if (s_t.pUpdateTimer == nullptr) {
        ERROR_error(__FILE__, __LINE__, "NO TIMERS");
        U_RESET_vReset(FALSE, FALSE);
    }
    s_t.s32DisplaySplash = 0;
    s_t.s32DisplayColor = -1;
}

void T_INLINETEST_vInitPCTest(void)
{
    if (s_t.bInInlineTest)
        return;
    if (!ReadyForTest()) {
        log_me("[%d]%s: no factory test on a tested unit", __LINE__, __func__);
        U_UART_bReleaseChannel(kPort, FALSE);
        return;
    }
    TICKS stamp = 0;
    L_TIMER_GetElapsed(&stamp);
    s_t.bInInlineTest = true;
    T_INLINETEST_vSendAck();
    H_SYSSTATE_bSet(STATE_INLINE_TEST, 1);
    T_NMEA_vResetGPS(NMEA_RESET_FACTORY, ID_INTERNAL_GPS);
    T_NMEA_vResetGPS(NMEA_RESET_FACTORY, ID_INTERNAL_GPS);
    U_KEYBOARD_bRegisterKeys(M_INLINETEST, 0xFFFE, KEY_CHANGE, FALSE, FALSE, CURSOR_4, REGISTER_DIAGNOSTIC);
    U_KEYBOARD_bRegisterKeys(M_INLINETEST, 1, KEY_CHANGE, FALSE, FALSE, NOT_CURSOR_KEY, REGISTER_DIAGNOSTIC);
    if (U_WSTRING_bIsUnicodeLanguage()) {
        H_DATABASE_bUpdateValueU32(FCID_SLNG, 0, 1);
        BroadcastReset();
    }
    if (!U_VIEW_bRegisterLayer(T_INLINETEST_vDrawTestLayer, IN_LINE_TEST_LAYER, USED_BY_NONE, 0, 0, TRUE, nullptr,
                               nullptr, nullptr)) {
        ERROR_error(__FILE__, __LINE__, "Unable to register IN_LINE_TEST_LAYER");
        U_RESET_vReset(FALSE, FALSE);
    }
    H_DATABASE_bUpdateValueU32(FCID_CVEW, IN_LINE_TEST_LAYER, 1);
    L_SEMA_Signal(SEMA_CLEAR_ALARMS);
    SendLine("Shutting down Tasks");
    ShutDownConflictingTasks();
    SendLine("All Conflicting tasks shut down");
    L_TASK_SetPriority(UARTTASK, 1);
    s_t.eTestControl = PC_DRIVEN_TEST;
    U_UART_bRegisterForChannel(kPort, 0, (SEMA)-1);
    Redraw();
    s_t.bQueueTaken = true;
    char text[64];
    snprintf(text, sizeof text, "Unit Ready for Test--%f seconds", (double)L_TIMER_GetElapsed(&stamp) * 0.001);
    SendLine(text);
}

void T_INLINETEST_vMain(void)
{
    T_INLINETEST_vInit();
    for (;;) {
        const SEMA list[] = {SEMA_MBOX_INLINETEST, SEMA_TEST_CONNECT, SEMA_USER_TEST, SEMA_TIMER_SONAR_TEST,
                             (SEMA)(s_t.bQueueTaken ? SEMA_QUEUE_RX2 : 0), 0};
        const SEMA s = L_SEMA_WaitMultiple(list);
        if (s == SEMA_MBOX_INLINETEST) {
            while (MsgHeader* h = L_MBOX_Receive(M_INLINETEST)) {
                auto* gm = reinterpret_cast<GENERIC_MESSAGE*>(h);
                if (gm->Cmd == CMD_ID_KEY_CHANGE) {
                    T_INLINETEST_vHandleKeys(reinterpret_cast<MSG_KEY_CHANGE*>(gm));
                } else if (gm->Cmd == CMD_ID_RUN_SYSTEM) {
                    SYSTEM_STATE state = STATE_STARTUP;
                    H_SYSSTATE_bFetch(&state);
                    if (state == STATE_BURN_IN) {
                        const std::string list = std::string(L_UTILS_cpGetPathnamePtr()) + "/RUDIRARA/CHARTS/lindel.md5";
                        H_INLINETEST_bVerifyMapChecksums(list.c_str());
                    }
                    // Burn-in and diagnostics open the channel to a host.
                    if (!s_t.bClaimRegistered && T_INLINETEST_bHostAllowed())
                        s_t.bClaimRegistered = U_UART_bRegisterForChannel(kPort, '?', SEMA_TEST_CONNECT);
                }
                H_MEMORY_vDumpMail(h);
            }
        } else if (s == SEMA_TEST_CONNECT) {
            T_INLINETEST_vInitPCTest();
        } else if (s == SEMA_TIMER_SONAR_TEST) {
            T_INLINETEST_vHandleTick();
        } else if (s == SEMA_QUEUE_RX2) {
            T_INLINETEST_bHandleRX();
        } else if (s <= 0) {
            L_TASK_ExitIfStopped();
        }
    }
}

// ---- the screen ----------------------------------------------------------------

namespace {

struct PROMPT {
    const char* screen;
    const char* host;
};
const PROMPT kPrompts[] = {
    {"Press VIEW Key.", "Press VIEW Key"},
    {"Release VIEW Key.", "Release VIEW Key"},
    {"Press MENU Key.", "Press MENU Key"},
    {"Release MENU Key.", "Release MENU Key"},
    {"Press EXIT Key.", "Press EXIT Key"},
    {"Release EXIT Key.", "Release EXIT Key"},
    {"Press POWER Key.", "Press POWER Key"},
    {"Release POWER Key.", "Release POWER Key"},
    {"Press GO TO Key.", "Press GO TO Key"},
    {"Release GO TO Key.", "Release GO TO Key"},
    {"Press MARK Key.", "Press MARK Key"},
    {"Release MARK Key.", "Release MARK Key"},
    {"Press INFO Key.", "Press INFO Key"},
    {"Release INFO To Key.", "Release INFO Key"},
    {"Press Zoom Out (-) Key.", "Press Zoom Out (-) Key"},
    {"Release Zoom Out (-) Key.", "Release Zoom Out (-) Key"},
    {"Press Zoom In (+) Key.", "Press Zoom In (+) Key"},
    {"Release Zoom In (+) Key.", "Release Zoom In (+) Key"},
    {"Press Cursor North Key.", "Press Cursor North Key"},
    {"Release Cursor North Key.", "Release Cursor North Key"},
    {"Press Cursor South Key.", "Press Cursor South Key"},
    {"Release Cursor South Key.", "Release Cursor South Key"},
    {"Press Cursor East Key.", "Press Cursor East Key"},
    {"Release Cursor East Key.", "Release Cursor East Key"},
    {"Press Cursor West Key.", "Press Cursor West Key"},
    {"Release Cursor West Key.", "Release Cursor West Key"},
};
static_assert(sizeof kPrompts / sizeof kPrompts[0] == LAST_KEY + 1, "a prompt per step");

constexpr COLOR kDisplayColors[4] = {0x001F, 0x07E0, 0xF800, 0x0000};

const char* ResultWord()
{
    const S32 r = s_t.eTestResult.load();
    return r == PENDING ? "PENDING" : r == PASS ? "PASS" : "FAIL";
}

const FONT_DEF* Font()
{
    return U_WSTRING_bIsUnicodeLanguage() ? arialuni_size17_font_def_ptr : myriad_pro_bold_size17_font_def_ptr;
}

void Outlined(BITMAP* b, const char* text, S32 y, JUSTIFICATION eBox)
{
    POINT at = {5, y};
    U_DIALOG_vDrawMessageBlockOutlined(b, text, Font(), 0, JUSTIFICATION_CENTER, eBox, &at, 790,
                                       gCOLOR_pcolColorTable[35], gCOLOR_pcolColorTable[32],
                                       gCOLOR_pcolColorTable[130]);
}

// Never waits: a host that stops reading must not freeze the screen.
void OfferPrompt(const char* text)
{
    for (const char* p = text; *p; ++p)
        if (L_QUEUE_Put(Q_TRANSMIT_UART2, p) != 0)
            return;
    const char crlf[2] = {'\r', '\n'};
    for (char c : crlf)
        if (L_QUEUE_Put(Q_TRANSMIT_UART2, &c) != 0)
            return;
}

void MeasuredText(char* out, U32 size, const char* title, bool missingWhenPending = true)
{
    if (s_t.eTestResult.load() == PENDING)
        snprintf(out, size, "%s%s", title, missingWhenPending ? "Missing" : "");
    else
        snprintf(out, size, "%s%d--%s", title, (int)s_t.u32DisplayValue.load(), ResultWord());
}

void CardText(char* out, U32 size)
{
    const S32 r = s_t.eTestResult.load();
    const char* slot = s_t.u32DisplayValue.load() == 0 ? "Left " : "Right ";
    const char* tail;
    if (s_t.eCurrentTest.load() == TESTING_MMC)
        tail = r == PENDING ? "-- Card Not Found!" : r == PASS ? "-- PASS" : r == FAIL ? "-- FAIL on write" : "-- FAIL on read";
    else
        tail = r == PENDING ? "-- Card in Unit!" : "-- PASS!";
    snprintf(out, size, "%sMMC Test %s", slot, tail);
}

} // namespace

void T_INLINETEST_vScreenText(char* pOut, U32 u32Size)
{
    const S32 test = s_t.eCurrentTest.load();
    switch (test) {
    case TESTING_KEYPAD:
        snprintf(pOut, u32Size, "%s", s_t.eCurrentKey <= LAST_KEY ? kPrompts[s_t.eCurrentKey].screen : "");
        break;
    case TESTING_BACK_LIGHT: snprintf(pOut, u32Size, "Testing Back Light "); break;
    case TESTING_BUZZER: snprintf(pOut, u32Size, "Testing Audio Press MENU if Good"); break;
    case TESTING_SONAR:
    case TESTING_DISPLAY: pOut[0] = 0; break;
    case TESTING_SPEED: MeasuredText(pOut, u32Size, "Speed = "); break;
    case TESTING_TRANSDUCER_WATER_TEMPERATURE: MeasuredText(pOut, u32Size, "Water Temp. from Transducer = "); break;
    case TESTING_SPEED_WATER_TEMPERATURE: MeasuredText(pOut, u32Size, "Water Temp. from Speed Port = "); break;
    case TESTING_BATTERY_VOLTAGE: MeasuredText(pOut, u32Size, "Battery Voltage = ", false); break;
    case TESTING_NAND_MAP: snprintf(pOut, u32Size, "NAND Map Test %s", ResultWord()); break;
    case TESTING_NAND_SIM: snprintf(pOut, u32Size, "NAND Simulator Test %s", ResultWord()); break;
    case TESTING_INTERNAL_GPS: MeasuredText(pOut, u32Size, "GPS CNO Average = "); break;
    case TESTING_MMC:
    case TESTING_IF_MMC_CARD_PRESENT: CardText(pOut, u32Size); break;
    case TESTING_EXTERNAL_NMEA: snprintf(pOut, u32Size, "External NMEA Test %s", ResultWord()); break;
    case TESTING_FINISHED_PASS: snprintf(pOut, u32Size, "Testing Passed"); break;
    case TESTING_FINISHED_FAIL: snprintf(pOut, u32Size, "Testing Failed"); break;
    case TESTING_MFI: snprintf(pOut, u32Size, "MFI Chip Test %s", ResultWord()); break;
    case TESTING_BLUETOOTH: snprintf(pOut, u32Size, "Bluetooth Test %s", ResultWord()); break;
    default: snprintf(pOut, u32Size, "%s", s_t.strStartingTest); break;
    }
}

void T_INLINETEST_vDrawTestLayer(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow)
{
    Lock lock;
    G_BMP_vSet(pBitmap, gCOLOR_pcolColorTable[35]);
    const S32 test = s_t.eCurrentTest.load();
    char text[200];
    T_INLINETEST_vScreenText(text, sizeof text);
    switch (test) {
    case TESTING_KEYPAD:
        if (s_t.eCurrentKey <= LAST_KEY) {
            U_INLINETEST_vDrawKeyMessage(pBitmap, text, s_t.strLastKeyAction, s_t.strPrevKeyAction);
            OfferPrompt(kPrompts[s_t.eCurrentKey].host);
        }
        break;
    case TESTING_DISPLAY: {
        if (s_t.s32DisplaySplash.load() != 0) {
            if (T_INLINETEST_SPLASH_FN pfn = s_pfnSplash.load())
                pfn(pBitmap, pWindow);
            break;
        }
        const S32 custom = s_t.s32DisplayColor.load();
        const COLOR c = custom != -1 ? (COLOR)custom : kDisplayColors[s_t.s32DisplayNextColor.load() & 3];
        POINT origin = {0, 0};
        G_BOX_vDrawFilled(pBitmap, c, &origin, 800, 480);
        break;
    }
    case TESTING_SONAR:
        break;
    case TESTING_TRANSDUCER_WATER_TEMPERATURE:
    case TESTING_SPEED_WATER_TEMPERATURE:
    case TESTING_MMC:
    case TESTING_IF_MMC_CARD_PRESENT:
        Outlined(pBitmap, text, 240, JUSTIFICATION_CENTER);
        break;
    default:
        U_INLINETEST_vDrawStatusMessage(pBitmap, text);
        break;
    }
    const bool hinted = test == TESTING_SPEED || test == TESTING_TRANSDUCER_WATER_TEMPERATURE ||
                        test == TESTING_SPEED_WATER_TEMPERATURE || test == TESTING_MMC ||
                        test == TESTING_IF_MMC_CARD_PRESENT;
    if (hinted && s_t.eTestControl.load() != PC_DRIVEN_TEST)
        Outlined(pBitmap, "Press Menu to bypass this test", 0, JUSTIFICATION_BOTTOM);
}

void T_INLINETEST_vGetStatus(INLINETEST_STATUS* pOut)
{
    Lock lock;
    pOut->bInInlineTest = s_t.bInInlineTest ? TRUE : FALSE;
    pOut->eTestControl = (TEST_CONTROL)s_t.eTestControl.load();
    pOut->eCurrentTest = (TEST_TYPE)s_t.eCurrentTest.load();
    pOut->eTestResult = (TEST_RESULT)s_t.eTestResult.load();
    pOut->eCurrentKey = s_t.eCurrentKey;
    pOut->u32DisplayValue = s_t.u32DisplayValue.load();
    pOut->s32DisplaySplash = s_t.s32DisplaySplash.load();
    pOut->s32DisplayColor = s_t.s32DisplayColor.load();
    pOut->s32DisplayNextColor = s_t.s32DisplayNextColor.load();
    pOut->s32BacklightLevelCount = s_t.s32BacklightLevelCount.load();
    snprintf(pOut->strStartingTest, sizeof pOut->strStartingTest, "%s", s_t.strStartingTest);
}

void T_INLINETEST_vSetSplashHook(T_INLINETEST_SPLASH_FN pfn)
{
    s_pfnSplash.store(pfn);
}

L_SEAM_DEFINE_HOOK(T_INLINETEST_SPLASH_SEAM, "T_INLINETEST_vSetSplashHook", s_pfnSplash);
