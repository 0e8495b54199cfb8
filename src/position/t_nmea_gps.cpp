// Receiver identification and set-up: everything the task sends to a
// receiver, and the bookkeeping each time a receiver delivers data.
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/h_items.h"
#include "kernel/h_memory.h"
#include "kernel/h_tick.h"
#include "kernel/l_clock.h"
#include "kernel/l_log.h"
#include "kernel/l_mutex.h"
#include "kernel/l_queue.h"
#include "kernel/l_sema.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "position/t_nmea.h"
#include "core/u_layer_ids.h"
#include "core/u_lang_texts.h"
#include "position/t_nmea_ais.h"
#include "position/t_nmea_diag.h"
#include "position/t_uart.h"
#include "position/u_uart.h"
#include "ui/u_menu.h"
#include "ui/u_menu_icons.h"

namespace {

// One channel's ring of the last 10 SNR samples, filled by T_NMEA_vParseSatelliteDetails during
// the in-line test. satNum is the satellite last reported on that channel. nextSatIndex is the
// next slot to write and wraps from 9 back to 0.
typedef struct tag_GPS_TEST_DATA {
    U8 satNum;
    U8 nextSatIndex;
    U8 satData[10];
} GPS_TEST_DATA;

// Indexed by channel number minus one, so channels 1..20 map to entries 0..19;
// T_NMEA_vResetInitLimit zeroes it.
GPS_TEST_DATA s_satelliteTestData[20];
// Set on the first T_NMEA_vGPSDetected so the view, tab and override are registered once;
// T_NMEA_vResetInitLimit clears it so the next detection registers them again.
BOOLEAN s_bGPSDetected;
// Millisecond timer value of the last T_NMEA_vInitializeGPS call that got past the one-second
// limit; meaningful only once s_bAnyRequest is set.
U32 u32LastRequest;
BOOLEAN s_bAnyRequest;
// Expiry passed with the satellite, fix and source items written here, so they lapse unless new
// data keeps rewriting them.
constexpr U32 kTimeout = 4;
// 50 polls of 100 ms each in T_NMEA_vSendAndDrain.
constexpr int kDrainPolls = 50; // the line is gone after 5 s of no progress
// A transmit queue that takes nothing for this long is not drained at all.
constexpr TICKS kTransmitWait = 1000;
// Per UART: the last command found the queue full; later ones do not wait
// again until one goes through.
BOOLEAN s_abTxStuck[3];

void DefaultPause(U32 ms)
{
    L_CLOCK_Sleep(ms);
}

// Asks the UART task for a new baud rate and blocks until SEMA_BAUDRATE_CHANGED, so the message
// can be freed right after the wait. If FCID_TURT can't be fetched, nothing is sent and the baud
// is left as it was.
void DefaultSetBaud(U8 uart, U32 baud)
{
    U32 mbox;
    if (!H_DATABASE_bFetchU32(FCID_TURT, &mbox, nullptr, nullptr))
        return; // no UART task to ask
    auto* m = static_cast<MSG_CHANGE_BAUD_RATE*>(H_MEMORY_pvCalloc(1, sizeof(MSG_CHANGE_BAUD_RATE)));
    m->Header.Cmd = CMD_ID_CHANGE_BAUD_RATE;
    m->baud_rate = baud;
    m->uart = uart;
    L_MBOX_SendWait(M_COM1A, &m->Header.msghdr, 3, SEMA_BAUDRATE_CHANGED);
    H_MEMORY_vFree(m);
}

// Every pause and baud change in this file goes through these two pointers; T_NMEA_vSetIoHooks
// replaces them.
NMEA_PAUSE_FN s_pfnPause = DefaultPause;
NMEA_SET_BAUD_FN s_pfnSetBaud = DefaultSetBaud;

// Callers check this before UartOf, which dereferences pSerialInfo without a null check.
bool Serial(const NMEA_PORT_INFO* p)
{
    return p && p->ePortType == NMEA_PORT_TYPE_SERIAL && p->pSerialInfo;
}

U8 UartOf(const NMEA_PORT_INFO* p)
{
    return p->pSerialInfo->u8Port;
}

// The transmit result is dropped; a full queue shows up only in the log written by
// T_NMEA_bTransmit.
void SendBytes(U8 uart, const std::vector<BYTE>& v)
{
    T_NMEA_bTransmit(uart, v.data(), (int)v.size());
}

// B5 62, class, id, little-endian length, payload, CK_A, CK_B.
std::vector<BYTE> Ubx(BYTE cls, BYTE id, std::initializer_list<BYTE> payload)
{
    std::vector<BYTE> v;
    v.reserve(payload.size() + 8);
    for (BYTE x : {(BYTE)0xB5, (BYTE)0x62, cls, id, (BYTE)(payload.size() & 0xFF), (BYTE)(payload.size() >> 8)})
        v.push_back(x);
    for (BYTE x : payload)
        v.push_back(x);
    // 8-bit Fletcher sum over class, id, length and payload, skipping the two sync bytes. Example:
    // Ubx(0x06, 0x41, {}) sums 06 41 00 00, giving a = 0x47 and b = 0xDB.
    BYTE a = 0, b = 0;
    for (size_t i = 2; i < v.size(); i++) {
        a = (BYTE)(a + v[i]);
        b = (BYTE)(b + a);
    }
    v.push_back(a);
    v.push_back(b);
    return v;
}

// A0 A2, big-endian length, payload, 15-bit sum, B0 B3.
std::vector<BYTE> Sirf(std::initializer_list<BYTE> payload)
{
    std::vector<BYTE> v = {0xA0, 0xA2, (BYTE)(payload.size() >> 8), (BYTE)(payload.size() & 0xFF)};
    U32 sum = 0;
    for (BYTE b : payload) {
        v.push_back(b);
        sum += b;
    }
    // The sum is kept to 15 bits and sent high byte first. Example: payload {0x85, 0x01, 0, 0, 0,
    // 0, 0} gives length 00 07 and sum 00 86.
    sum &= 0x7FFF;
    v.push_back((BYTE)(sum >> 8));
    v.push_back((BYTE)(sum & 0xFF));
    v.push_back(0xB0);
    v.push_back(0xB3);
    return v;
}

// TRUE only when FCID_IGSM is valid and above 1, and FCID_IPFI is valid and nonzero. Because of
// short-circuiting, FCID_IPFI is not fetched when the FCID_IGSM test fails.
BOOLEAN HaveFix(void)
{
    U32 gsm = 0, pfi = 0;
    BOOLEAN vg = FALSE, vp = FALSE;
    return H_DATABASE_bFetchU32(FCID_IGSM, &gsm, &vg, nullptr) && vg && gsm > 1 &&
           H_DATABASE_bFetchU32(FCID_IPFI, &pfi, &vp, nullptr) && vp && pfi != 0;
}

// A failed fetch counts as off.
BOOLEAN OutputOn(void)
{
    BOOLEAN on = FALSE;
    return H_DATABASE_bFetchBoolean(FCID_SNOE, &on, nullptr, nullptr) && on;
}

} // namespace

// Passing null for either hook restores its default.
void T_NMEA_vSetIoHooks(NMEA_PAUSE_FN pfnPause, NMEA_SET_BAUD_FN pfnSetBaud)
{
    s_pfnPause = pfnPause ? pfnPause : DefaultPause;
    s_pfnSetBaud = pfnSetBaud ? pfnSetBaud : DefaultSetBaud;
}

void T_NMEA_vPause(U32 u32Ms)
{
    s_pfnPause(u32Ms);
}

void T_NMEA_vSetUartBaud(U8 u8Uart, U32 u32Baud)
{
    s_pfnSetBaud(u8Uart, u32Baud);
}

// Keeps the template up to and including '*' and replaces the rest with two hex digits plus CR LF.
// The checksum is the XOR of the characters strictly between '$' and '*'. It returns the length
// without the terminator, or 0 when there is no '$' followed by '*' or nOutSize is too small.
// Example: "$PUBX,04*XX\r\n" has head 9 and yields 13 bytes.
int T_NMEA_nFinishSentence(const char* pcTemplate, char* pcOut, int nOutSize)
{
    const char* dollar = strchr(pcTemplate, '$');
    const char* star = dollar ? strchr(dollar, '*') : nullptr;
    if (!star)
        return 0;
    const int head = (int)(star - pcTemplate) + 1;
    // The 5 extra bytes are two hex digits, CR, LF and the terminating NUL.
    if (head + 5 > nOutSize)
        return 0;
    U8 sum = 0;
    for (const char* c = dollar + 1; c < star; c++)
        sum ^= (U8)*c;
    memcpy(pcOut, pcTemplate, (size_t)head);
    snprintf(pcOut + head, (size_t)(nOutSize - head), "%02X\r\n", sum);
    return head + 4;
}

// A finished sentence that would not fit in 160 bytes is not sent at all.
void T_NMEA_vSendSentence(U8 u8Uart, const char* pcTemplate)
{
    char out[160];
    const int n = T_NMEA_nFinishSentence(pcTemplate, out, sizeof out);
    if (n > 0)
        T_NMEA_bTransmit(u8Uart, out, n);
}

// Waits up to kTransmitWait for queue space, but waits 0 on a UART whose previous send failed, so
// a dead line doesn't stall every command. Success clears the stuck flag; failure sets it and
// logs. UART numbers of 3 and above always get the full wait and are neither tracked nor logged.
BOOLEAN T_NMEA_bTransmit(U8 u8Uart, const void* pData, int nSize)
{
    const bool known = u8Uart < 3;
    const TICKS wait = known && s_abTxStuck[u8Uart] ? 0 : kTransmitWait;
    if (U_UART_bTransmitDataWithin(u8Uart, static_cast<const char*>(pData), nSize, wait)) {
        if (known)
            s_abTxStuck[u8Uart] = FALSE;
        return TRUE;
    }
    if (known) {
        s_abTxStuck[u8Uart] = TRUE;
        log_me("[%d]%s: transmit queue of UART %d full, %d bytes dropped", __LINE__, __func__, (int)u8Uart, nSize);
    }
    return FALSE;
}

// Polls the UART's transmit queue every 100 ms, up to kDrainPolls times, until it is empty, then
// pauses 100 ms more. Callers use this so a command has fully left before the next baud switch. If
// the queue handle is negative, only the final pause runs.
void T_NMEA_vSendAndDrain(U8 u8Uart, const BYTE* pData, int nSize)
{
    if (!T_NMEA_bTransmit(u8Uart, pData, nSize))
        return; // the line does not move: waiting for it to drain is pointless
    const QUEUE q = T_UART_nGetQueue(u8Uart, TRUE);
    for (int i = 0; i < kDrainPolls && q >= 0 && L_QUEUE_Inquire(q) > 0; i++)
        T_NMEA_vPause(100);
    T_NMEA_vPause(100);
}

// Clears the stuck flags, the request limit, the detection flag and the test samples, so the next
// detection and initialization start from scratch.
void T_NMEA_vResetInitLimit(void)
{
    memset(s_abTxStuck, 0, sizeof s_abTxStuck);
    u32LastRequest = 0;
    s_bAnyRequest = FALSE;
    s_bGPSDetected = FALSE;
    memset(s_satelliteTestData, 0, sizeof s_satelliteTestData);
}

// Sends the u-blox sentence set-up, then a PUBX and a PSRF sentence whatever the receiver type,
// each followed by a 100 ms pause.
void T_NMEA_vIdentifyGPS(NMEA_PORT_INFO* pPort)
{
    if (!Serial(pPort))
        return;
    T_NMEA_vSetupUBloxSentences(pPort);
    T_NMEA_vSendSentence(UartOf(pPort), "$PUBX,04*XX\r\n");
    T_NMEA_vPause(100);
    T_NMEA_vSendSentence(UartOf(pPort), "$PSRF101,0,0,0,0,0,0,12,1*XX\r\n");
    T_NMEA_vPause(100);
}

void T_NMEA_vInitializeGPS(NMEA_RESET eReset, NMEA_PORT_INFO* pPort)
{
    const U32 now = H_TICK_u32ReadFreeRunningTimerInMilliSeconds();
    // Allows at most one request per second across all ports. The limit is taken before the port
    // check, so a call on a non-serial port still uses it up. Unsigned subtraction survives timer
    // wrap. Example: last 500, now 1200 gives 700 < 1000, so the call returns.
    if (s_bAnyRequest && now - u32LastRequest < 1000)
        return;
    s_bAnyRequest = TRUE;
    u32LastRequest = now;
    if (!Serial(pPort))
        return;
    switch (pPort->eGPSType) {
    case GPS_TYPE_NAVMAN:
        T_NMEA_vTransmitNavmanInitialization(eReset, pPort);
        break;
    case GPS_TYPE_COMPASS:
        // Marks the compass disconnected in FCID_GPSC once; T_NMEA_vGPSDetected clears
        // balready_disconnected when fixes return.
        if (!g_NmeaTask.balready_disconnected) {
            H_DATABASE_bUpdateEverythingU32(FCID_GPSC, 0, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
            g_NmeaTask.balready_disconnected = TRUE;
            g_NmeaTask.bcompassIdentified = FALSE;
        }
        break;
    default:
        T_NMEA_vTransmitUBloxInitialization(eReset, pPort);
        break;
    }
}

void T_NMEA_vTransmitUBloxInitialization(NMEA_RESET eReset, NMEA_PORT_INFO* pPort)
{
    if (!Serial(pPort))
        return;
    const U8 uart = UartOf(pPort);
    // A cold reset also sets bStartupAutoModeFix, so T_NMEA_vTransmitAcquisitionMode below sends
    // nothing in auto mode.
    if (eReset == NMEA_RESET_COLD) {
        SendBytes(uart, Ubx(0x06, 0x04, {0xFF, 0xFF, 0x02, 0x00}));
        g_NmeaTask.bStartupAutoModeFix = TRUE;
        T_NMEA_vPause(100);
    }
    T_NMEA_vSetupSentences(pPort, UNKNOWN_VIEW);
    // Measurement period in milliseconds for the UBX rate message: 100 ms at 10 Hz, otherwise 200
    // ms.
    const BYTE period = g_NmeaTask.U32UbloxGPSFreq == UBLOX_INTERNAL_GPS_10HZ ? 100 : 200;
    SendBytes(uart, Ubx(0x06, 0x08, {period, 0x00, 0x01, 0x00, 0x00, 0x00}));
    T_NMEA_vPause(100);
    SendBytes(uart, Ubx(0x06, 0x16, {0x03, 0x03, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}));
    T_NMEA_vPause(100);
    SendBytes(uart, Ubx(0x06, 0x02, {0x01, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00}));
    T_NMEA_vPause(10);
    // Stays 3, the auto mode driven by HaveFix, when FCID_SNAM can't be fetched.
    U32 mode = 3;
    H_DATABASE_bFetchU32(FCID_SNAM, &mode, nullptr, nullptr);
    T_NMEA_vTransmitAcquisitionMode(mode, TRUE, uart);
    T_NMEA_vPause(10);
}

void T_NMEA_vSetupSentences(NMEA_PORT_INFO* pPort, S32 eView)
{
    // Types ordered below GPS_TYPE_UBLOX in the enum are skipped. With an unknown view, FCID_CVEW
    // decides, and 0 is used when the fetch fails.
    if (!Serial(pPort) || pPort->eGPSType < GPS_TYPE_UBLOX)
        return;
    if (eView == UNKNOWN_VIEW) {
        U32 v = 0;
        eView = H_DATABASE_bFetchU32(FCID_CVEW, &v, nullptr, nullptr) ? (S32)v : 0;
    }
    NMEA_SENTENCE_RATE rate = eView == DIAGNOSTIC_GPS_CARTOGRAPHY ? NMEA_SENTENCE_RATE_DIAG
                              : eView == IN_LINE_TEST_LAYER      ? NMEA_SENTENCE_RATE_TEST
                                                                 : NMEA_SENTENCE_RATE_CHART;
    const S32 compassMode = eView == DIAGNOSTIC_GPS_CARTOGRAPHY ? COMPASS_DIAG_MODE : COMPASS_NORMAL_MODE;
    // UART 2 with FCID_SNOE on always gets the diagnostic rate.
    if (UartOf(pPort) == 2 && OutputOn())
        rate = NMEA_SENTENCE_RATE_DIAG;
    // An unchanged rate is not resent, except for the internal receiver computing COG before any
    // VELNED has arrived, which is reconfigured on every call.
    if (rate == pPort->eSentenceRate &&
        !(pPort->eSourceID == ID_INTERNAL_GPS && pPort->bCalculateCOG && !pPort->bReceivedVELNED))
        return;
    pPort->eSentenceRate = rate;
    switch (pPort->eGPSType) {
    case GPS_TYPE_NAVMAN:
        T_NMEA_vSetupNavmanSentences(rate, pPort->pSerialInfo);
        break;
    case GPS_TYPE_COMPASS: {
        auto* m = static_cast<COMPASS_MSG*>(H_MEMORY_pvCalloc(1, sizeof(COMPASS_MSG)));
        m->Header.Cmd = CMD_ID_COMPASS_MODE_CMD;
        m->s32CompassCmd = compassMode;
        L_MBOX_Send(M_NMEA, &m->Header.msghdr, 3, 0);
        break;
    }
    case GPS_TYPE_UBLOX:
        T_NMEA_vSetupUBloxSentences(pPort);
        break;
    default:
        break;
    }
}

void T_NMEA_vSetupUBloxSentences(NMEA_PORT_INFO* pPort)
{
    if (!Serial(pPort))
        return;
    const U8 uart = UartOf(pPort);
    SendBytes(uart, Ubx(0x06, 0x41, {}));
    T_NMEA_vPause(30);
    SendBytes(uart, Ubx(0x0A, 0x0D, {}));
    T_NMEA_vPause(10);
    // Each entry of a rate row is the PUBX,40 rate for the sentence in kIds at the same position.
    // Row 0 is diagnostic, 1 in-line test, 2 chart. Example: chart at 5 Hz sends
    // "$PUBX,40,RMC,0,1,0,0*" then "$PUBX,40,GGA,0,5,0,0*", and rate 0 for the other four
    // sentences.
    static const char* const kIds[6] = {"RMC", "GGA", "GSV", "GSA", "VTG", "GLL"};
    static const int kRates5[3][6] = {{5, 5, 10, 10, 0, 0}, {5, 5, 5, 10, 0, 0}, {1, 5, 0, 0, 0, 0}};
    static const int kRates10[3][6] = {{5, 10, 5, 20, 0, 0}, {5, 10, 5, 20, 0, 0}, {1, 10, 0, 0, 0, 0}};
    const int row = pPort->eSentenceRate == NMEA_SENTENCE_RATE_DIAG ? 0
                    : pPort->eSentenceRate == NMEA_SENTENCE_RATE_TEST ? 1
                                                                       : 2;
    const int(*rates)[6] = g_NmeaTask.U32UbloxGPSFreq == UBLOX_INTERNAL_GPS_10HZ ? kRates10 : kRates5;
    for (int i = 0; i < 6; i++) {
        char tmpl[64];
        snprintf(tmpl, sizeof tmpl, "$PUBX,40,%s,0,%d,0,0*XX\r\n", kIds[i], rates[row][i]);
        T_NMEA_vSendSentence(uart, tmpl);
        T_NMEA_vPause(10);
    }
    // Message 01 02 gets rate 10 only on the diagnostic row and 0 otherwise.
    SendBytes(uart, Ubx(0x06, 0x01, {0x01, 0x02, (BYTE)(row == 0 ? 10 : 0)}));
    T_NMEA_vPause(10);
    // Rate of message 01 12, placed in the second of the six per-port rate bytes: 0 unless the
    // internal receiver computes COG, then 5 for diagnostic or test and 1 for chart.
    BYTE vel = 0;
    if (pPort->eSourceID == ID_INTERNAL_GPS && pPort->bCalculateCOG)
        vel = pPort->eSentenceRate == NMEA_SENTENCE_RATE_DIAG || pPort->eSentenceRate == NMEA_SENTENCE_RATE_TEST ? 5 : 1;
    SendBytes(uart, Ubx(0x06, 0x01, {0x01, 0x12, 0x00, vel, 0x00, 0x00}));
    T_NMEA_vPause(10);
    // GLONASS stays off when FCID_SGSC can't be fetched.
    BOOLEAN glonass = FALSE;
    H_DATABASE_bFetchBoolean(FCID_SGSC, &glonass, nullptr, nullptr);
    T_NMEA_vSendGnssConfig(pPort, glonass);
    T_NMEA_vPause(10);
}

void T_NMEA_vSendGnssConfig(NMEA_PORT_INFO* pPort, BOOLEAN bGlonass)
{
    if (!Serial(pPort))
        return;
    // Only the two bytes holding e depend on the setting; the rest of the payload is fixed.
    const BYTE e = bGlonass ? 1 : 0;
    SendBytes(UartOf(pPort), Ubx(0x06, 0x3E, {0x00, 0x20, 0x20, 0x05, 0x00, 0x08, 0x10, 0x00, 0x01, 0x00, 0x01,
                                              0x01, 0x01, 0x01, 0x03, 0x00, 0x01, 0x00, 0x01, 0x01, 0x03, 0x08,
                                              0x10, 0x00, 0x00, 0x00, 0x00, 0x01, 0x05, 0x00, 0x03, 0x00, 0x00,
                                              0x00, 0x00, 0x01, 0x06, 0x08, 0x0E, 0x00, e, 0x00, e, 0x01}));
}

// Modes 0..2 are sent only at start-up, and each clears bStartupAutoModeFix. In auto mode (above
// 2), a fix after start-up sends 2 once and sets the flag. Without a fix, 0 is sent on every call
// while the flag is clear. Example: mode 3 at start-up with no fix and the flag clear sends 0; a
// later fix sends 2; losing the fix afterwards sends nothing.
void T_NMEA_vTransmitAcquisitionMode(U32 u32Mode, BOOLEAN bStartUp, U8 u8Port)
{
    auto send = [u8Port](BYTE mode) { SendBytes(u8Port, Ubx(0x06, 0x11, {mode, 0x00})); };
    if (u32Mode <= 2) {
        if (bStartUp) {
            send((BYTE)u32Mode);
            g_NmeaTask.bStartupAutoModeFix = FALSE;
        }
        return;
    }
    if (HaveFix()) {
        if (!bStartUp && !g_NmeaTask.bStartupAutoModeFix) {
            send(2);
            g_NmeaTask.bStartupAutoModeFix = TRUE;
        }
    } else if (!g_NmeaTask.bStartupAutoModeFix) {
        send(0);
    }
}

void T_NMEA_vSetupNavmanSentences(NMEA_SENTENCE_RATE eRate, NMEA_SERIAL_INFO* pSerial)
{
    if (!pSerial)
        return;
    // kMsg gives the PSRF103 message number for each column of kRows. Example: chart row, column 0
    // gives "$PSRF103,04,00,01,01*".
    static const int kMsg[7] = {4, 0, 3, 2, 5, 1, 7};
    static const int kRows[4][7] = {
        {5, 5, 10, 10, 0, 0, 5}, // diagnostic with a fix
        {1, 1, 2, 2, 0, 0, 1},   // diagnostic without a fix
        {5, 5, 5, 10, 0, 0, 5},  // in-line test
        {1, 5, 0, 0, 0, 0, 0},   // chart
    };
    int row = eRate == NMEA_SENTENCE_RATE_DIAG ? (HaveFix() ? 0 : 1) : eRate == NMEA_SENTENCE_RATE_TEST ? 2 : 3;
    // The in-line test check comes last, so it overrides both the chosen row and the UART 2 output
    // override.
    if (pSerial->u8Port == 2 && OutputOn())
        row = 0;
    if (g_NmeaTask.u32SystemState == STATE_INLINE_TEST)
        row = 2;
    for (int i = 0; i < 7; i++) {
        char tmpl[64];
        snprintf(tmpl, sizeof tmpl, "$PSRF103,%02d,00,%02d,01*XX\r\n", kMsg[i], kRows[row][i]);
        T_NMEA_vSendSentence(pSerial->u8Port, tmpl);
        T_NMEA_vPause(10);
    }
}

void T_NMEA_vTransmitNavmanInitialization(NMEA_RESET eReset, NMEA_PORT_INFO* pPort)
{
    if (!Serial(pPort))
        return;
    const U8 uart = UartOf(pPort);
    // Only cold and factory resets send a reset sentence; other resets go straight to the sentence
    // set-up.
    if (eReset == NMEA_RESET_COLD || eReset == NMEA_RESET_FACTORY) {
        T_NMEA_vSendSentence(uart, eReset == NMEA_RESET_COLD ? "$PSRF101,0,0,0,0,0,0,12,4*XX\r\n"
                                                             : "$PSRF101,0,0,0,0,0,0,12,8*XX\r\n");
        T_NMEA_vPause(100);
    }
    T_NMEA_vSetupSentences(pPort, UNKNOWN_VIEW);
    T_NMEA_vSendSentence(uart, "$PSRF103,00,6,00,0*XX\r\n");
    T_NMEA_vPause(100);
}

void T_NMEA_vNavmanSwitchToBinary(NMEA_SERIAL_INFO* pSerial)
{
    if (!pSerial)
        return;
    char out[64];
    // SendAndDrain makes sure the switch command has left the queue before the caller goes on.
    const int n = T_NMEA_nFinishSentence("$PSRF100,0,38400,8,1,0*XX\r\n", out, sizeof out);
    T_NMEA_vSendAndDrain(pSerial->u8Port, reinterpret_cast<const BYTE*>(out), n);
}

void T_NMEA_vNavmanEnableSBAS(NMEA_SERIAL_INFO* pSerial)
{
    if (!pSerial)
        return;
    const std::vector<BYTE> v = Sirf({0x85, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00});
    T_NMEA_vSendAndDrain(pSerial->u8Port, v.data(), (int)v.size());
}

void T_NMEA_vNavmanSwitchToNMEA(NMEA_SERIAL_INFO* pSerial)
{
    if (!pSerial)
        return;
    const std::vector<BYTE> v = Sirf({0x81, 0x02, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
                                      0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x96, 0x00});
    T_NMEA_vSendAndDrain(pSerial->u8Port, v.data(), (int)v.size());
}

// The receiver's current baud is unknown, so the command is sent at 4800, 9600 and 38400 in turn.
// u-blox gets the PUBX,41 form, Navman the PSRF100 form, and any other type both. The UART is then
// set to the target rate, and both queues are purged of bytes handled at the wrong rate. Burn-in
// and point of sale always force 4800.
void T_NMEA_vChangeBaudRate(int nBaudRate, NMEA_PORT_INFO* pPort)
{
    if (!Serial(pPort))
        return;
    if (g_NmeaTask.u32SystemState == STATE_BURN_IN || g_NmeaTask.u32SystemState == STATE_POINT_OF_SALE)
        nBaudRate = 4800;
    NMEA_SERIAL_INFO* s = pPort->pSerialInfo;
    const U8 uart = s->u8Port;
    auto sequence = [&](const char* fmt) {
        static const U32 kRates[3] = {4800, 9600, 38400};
        char tmpl[64], out[80];
        // The template ends at '*', and T_NMEA_nFinishSentence adds the checksum. Example: 38400
        // gives "$PUBX,41,1,0007,0003,38400,0*" followed by two hex digits and CR LF.
        snprintf(tmpl, sizeof tmpl, fmt, nBaudRate);
        const int n = T_NMEA_nFinishSentence(tmpl, out, sizeof out);
        for (U32 r : kRates) {
            T_NMEA_vSetUartBaud(uart, r);
            T_NMEA_vSendAndDrain(uart, reinterpret_cast<const BYTE*>(out), n);
        }
    };
    if (pPort->eGPSType != GPS_TYPE_NAVMAN)
        sequence("$PUBX,41,1,0007,0003,%d,0*");
    if (pPort->eGPSType != GPS_TYPE_UBLOX)
        sequence("$PSRF100,1,%d,8,1,0*");
    T_NMEA_vSetUartBaud(uart, (U32)nBaudRate);
    T_NMEA_vPause(100);
    L_QUEUE_Purge(s->TxDataQueue);
    L_QUEUE_Purge(s->RxDataQueue);
}

void T_NMEA_vGPSDetected(NMEA_PORT_INFO* pPort)
{
    if (!pPort)
        return;
    U32 sgpp;
    // FCID_SGPP is rewritten only when its stored value differs from g_NmeaTask.u32SGPP.
    if (H_DATABASE_bFetchU32(FCID_SGPP, &sgpp, nullptr, nullptr) && sgpp != g_NmeaTask.u32SGPP)
        H_DATABASE_bUpdateValueU32(FCID_SGPP, sgpp, P_NORMAL);
    if (!s_bGPSDetected) {
        // The first receiver brings the diagnostic view, the Nav tab and the
        // receiver override.
        T_NMEA_vRegisterDiagnosticView();
        U_MENU_bRegisterTab(&Nav, NAV_TAB_PRIORITY, &Navtab_icon, M_BASIC);
        T_NMEA_vRegisterReceiverOverride();
        L_SEMA_Signal(SEMA_GPS_DETECTED);
        s_bGPSDetected = TRUE;
    }
    U32 pfi = 0;
    // Rewrites FCID_IPFI with this port's priority and kTimeout, renewing its expiry. pfi stays 0
    // if the fetch fails.
    H_DATABASE_bFetchU32(FCID_IPFI, &pfi, nullptr, nullptr);
    H_DATABASE_bUpdateEverythingU32(FCID_IPFI, pfi, pPort->GPSWritePriority, D_UNKNOWN, nullptr, kTimeout);
    H_DATABASE_bUpdateEverythingU32(FCID_CGPS, pPort->eSourceID, pPort->GPSWritePriority, D_UNKNOWN, nullptr,
                                    kTimeout);
    pPort->nDataTimeout = 0;
    pPort->nWarmStarts = 0;
    // A disconnected receiver type becomes LEGACY once data arrives. A compass is reported
    // connected again only with a nonzero FCID_IPFI after being marked disconnected.
    if (pPort->eGPSType != GPS_TYPE_COMPASS) {
        if (pPort->eGPSType == GPS_TYPE_DISCONNECTED)
            pPort->eGPSType = GPS_TYPE_LEGACY;
    } else if (pfi != 0 && g_NmeaTask.balready_disconnected) {
        H_DATABASE_bUpdateEverythingU32(FCID_GPSC, GPS_TYPE_COMPASS, P_NORMAL, D_UNKNOWN, nullptr,
                                        DB_NEVER_EXPIRES);
        g_NmeaTask.balready_disconnected = FALSE;
    }
    if (pPort->fcidGPSStatus)
        H_DATABASE_bUpdateEverythingU32(pPort->fcidGPSStatus, pPort->eGPSType, P_NORMAL, D_UNKNOWN, nullptr,
                                        DB_NEVER_EXPIRES);
    if (pPort->eSourceID == ID_EXTERNAL_GPS)
        T_NMEA_vLockBaud(pPort);
    // The collision values are recalculated while holding RES_AIS_DATA.
    L_MUTEX_LockWait(RES_AIS_DATA);
    T_NMEA_vAisCalculateCollisionValue();
    L_MUTEX_Unlock(RES_AIS_DATA);
}

// Reads four comma fields: number, elevation, azimuth, SNR. An empty field is 0; a field with a
// non-digit or more than 6 characters is -1. *ppSentence is left after the fourth comma, or null
// at the end of the text. Channels outside 1..20 consume their fields but store nothing.
void T_NMEA_vParseSatelliteDetails(char** ppSentence, int nChannel, NMEA_PORT_INFO* pPort, BOOLEAN bGlonass)
{
    long v[4] = {0, 0, 0, 0};
    char* p = *ppSentence;
    for (int i = 0; i < 4; i++) {
        if (!p)
            break;
        char* comma = strchr(p, ',');
        char* end = comma ? comma : p + strlen(p);
        long n = 0;
        bool ok = end > p && end - p <= 6;
        for (char* c = p; ok && c < end; c++) {
            if (*c < '0' || *c > '9')
                ok = false;
            else
                n = n * 10 + (*c - '0');
        }
        v[i] = end == p ? 0 : ok ? n : -1;
        p = comma ? comma + 1 : nullptr;
    }
    *ppSentence = p;
    if (nChannel < 1 || nChannel > 20)
        return;
    long num = v[0];
    const long elev = v[1], az = v[2], snr = v[3];
    // Any field out of range, including -1, makes num 0, so the stored item is 0 and the test
    // sample is 0.
    if (num < 0 || num > 99 || elev < 0 || elev > 90 || az < 0 || az >= 360 || snr < 0 || snr > 99)
        num = 0;
    bool used = false;
    // pnSatsInUse is read up to 24 entries or to its first 0.
    if (num != 0 && pPort->pnSatsInUse)
        for (int i = 0; i < 24 && pPort->pnSatsInUse[i] != 0; i++)
            used = used || pPort->pnSatsInUse[i] == num;
    // Packs bits 0-7 number, 8-14 elevation, 15-23 azimuth, 24-30 SNR and bit 31 in use. Example:
    // satellite 12, elevation 45, azimuth 270, SNR 38, in use gives 0xA6872D0C.
    const U32 item = num == 0 ? 0
                              : (U32)num | ((U32)elev << 8) | ((U32)az << 15) | ((U32)snr << 24) |
                                    (used ? 0x80000000u : 0u);
    // Channels 1..9 give '1'..'9' and 10..20 give 'A'..'K', as in "ISA1".."ISAK".
    const char c = nChannel <= 9 ? (char)('0' + nChannel) : (char)('7' + nChannel);
    H_DATABASE_bUpdateEverythingU32(MAKE_FOURCHARID('I', 'S', bGlonass ? 'B' : 'A', c), item,
                                    pPort->GPSWritePriority, D_SAT_DATA, nullptr, kTimeout);
    // Samples are taken only for GPS channels written at internal-receiver priority during the
    // in-line test. SEMA_USER_TEST is signalled each time a channel's ring wraps after 10 samples.
    if (!bGlonass && pPort->GPSWritePriority == P_INTERNAL_GPS && g_NmeaTask.u32SystemState == STATE_INLINE_TEST) {
        GPS_TEST_DATA& t = s_satelliteTestData[nChannel - 1];
        t.satNum = (U8)num;
        t.satData[t.nextSatIndex] = (U8)(num == 0 ? 0 : snr);
        if (++t.nextSatIndex >= 10) {
            t.nextSatIndex = 0;
            L_SEMA_Signal(SEMA_USER_TEST);
        }
    }
}

// Returns the first matching channel's 10-sample sum divided by 10, counting unwritten zero slots;
// satellite 0 never matches. Otherwise it returns a status: 998 no data on the internal port, 997
// data but no sentence, 996 no satellites. Failing those, it returns 1000 + 100 × count + the
// satellite in the last nonzero channel. Example: three channels, last holding 17, gives 1317.
U32 T_NMEA_u32GetAvgCnoValues(U8 satNum)
{
    for (const GPS_TEST_DATA& t : s_satelliteTestData) {
        if (t.satNum == satNum && satNum != 0) {
            U32 sum = 0;
            for (U8 s : t.satData)
                sum += s;
            return sum / 10;
        }
    }
    const NMEA_PORT_INFO* p = T_NMEA_pGetPortInfo(ID_INTERNAL_GPS);
    if (!p || !p->bDataReceived)
        return 998;
    if (!p->bSentenceReceived)
        return 997;
    U32 count = 0, last = 0;
    for (const GPS_TEST_DATA& t : s_satelliteTestData)
        if (t.satNum != 0) {
            count++;
            last = t.satNum;
        }
    return count == 0 ? 996 : 1000 + 100 * count + last;
}
