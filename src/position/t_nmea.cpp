// NMEA task: start-up, the wait loop, commands and settings.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <unistd.h>
#include <sys/syscall.h>

#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_task_mailbox.h"
#include "geo/u_nav.h"
#include "kernel/h_memory.h"
#include "kernel/l_log.h"
#include "kernel/l_mutex.h"
#include "kernel/l_queue.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "kernel/l_timer.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "position/t_nmea.h"
#include "core/u_layer_ids.h"
#include "position/t_nmea_ais.h"
#include "position/t_nmea_diag.h"
#include "position/t_uart.h"
#include "position/u_uart.h"
#include "ui/u_menu.h"

namespace {

// Room for the semaphores the loop waits on: five at start, plus SEMA_QUEUE_RX2 and SEMA_QUEUE_RX3
// once a sentence is detected, plus the 0 that ends the list.
constexpr int kWaitListSize = 10;

// The GENERIC_MESSAGE header comes first in each message below, so the task can cast the mailbox
// header it receives back to the full message.
typedef struct tag_GPS_DETECT_MSG {
    GENERIC_MESSAGE Header;
    GPS_SOURCE_ID eSourceID;
} GPS_DETECT_MSG;

typedef struct tag_GPS_RATE_MSG {
    GENERIC_MESSAGE Header;
    S32 eView;
} GPS_RATE_MSG;

typedef struct tag_GPS_RESET_MSG {
    GENERIC_MESSAGE Header;
    GPS_SOURCE_ID eSourceID;
    NMEA_RESET eNMEAReset;
} GPS_RESET_MSG;

// Set only when the system runs in STATE_DIAGNOSTIC; on shutdown it makes the task restore
// FCID_SVGD from s_bSavedSVGD.
BOOLEAN s_bDiagnosticMode;
BOOLEAN s_bSavedSVGD;
TIMER_INFO* s_pNMEATimer;

// Writes a setting that never expires, at the priority given; pText is the text list the database
// shows for the item.
void Default(FOURCHARID key, U32 value, U32 prio, DATA_TYPE type, const ARRAY_OF_STRING_PTRS* pText = nullptr)
{
    H_DATABASE_bUpdateEverythingU32(key, value, prio, type, pText, DB_NEVER_EXPIRES);
}

// Queues a rate request to this task's own mailbox, so T_NMEA_vSetupSentences runs only after the
// current message has been handled; the loop frees the message once it has been handled.
void SendRate(S32 view)
{
    auto* m = static_cast<GPS_RATE_MSG*>(H_MEMORY_pvCalloc(1, sizeof(GPS_RATE_MSG)));
    m->Header.Cmd = CMD_ID_NMEA_GPS_RATE;
    m->eView = view;
    L_MBOX_Send(M_NMEA, &m->Header.msghdr, 3, 0);
}

// Both receivers are first put back to their own write priorities, then the chosen one is raised
// to P_SELECTED_GPS_OVERRIDE. When value names no port (lookup gives NULL), only the reset is done
// and FCID_CGPS is left as it was.
void ApplySGPP(U32 value)
{
    g_NmeaTask.u32SGPP = value;
    NMEA_PORT_INFO* ext = T_NMEA_pGetPortInfo(ID_EXTERNAL_GPS);
    NMEA_PORT_INFO* in = T_NMEA_pGetPortInfo(ID_INTERNAL_GPS);
    if (ext)
        ext->GPSWritePriority = P_EXTERNAL_GPS;
    if (in)
        in->GPSWritePriority = P_INTERNAL_GPS;
    NMEA_PORT_INFO* chosen = T_NMEA_pGetPortInfo((GPS_SOURCE_ID)value);
    if (!chosen)
        return;
    chosen->GPSWritePriority = P_SELECTED_GPS_OVERRIDE;
    // In simulation and point of sale the chosen source is stored for good; in any other state the
    // FCID_CGPS entry is written with an expiry of 4 instead.
    const bool keep = g_NmeaTask.u32SystemState == STATE_SIMULATION || g_NmeaTask.u32SystemState == STATE_POINT_OF_SALE;
    H_DATABASE_bUpdateEverythingU32(FCID_CGPS, value, P_SELECTED_GPS_OVERRIDE, D_UNKNOWN, nullptr,
                                    keep ? DB_NEVER_EXPIRES : 4);
}

// Sends a message the caller filled in; the task frees it.
template <typename M> void Post(M* m, CMD_ID cmd)
{
    m->Header.Cmd = cmd;
    L_MBOX_Send(M_NMEA, &m->Header.msghdr, 3, 0);
}

template <typename M> M* NewMessage(void)
{
    return static_cast<M*>(H_MEMORY_pvCalloc(1, sizeof(M)));
}

constexpr U8 kInternalUart = 1;
// The budget counts only empty-queue polls; arriving bytes are read without using it up.
constexpr int kEfusePolls = 300; // 10 ms each: the receiver answers within 3 s or not at all

// Reply codes of the e-fuse programming, in the message's command field.
enum EfuseReply : U32 { EFUSE_NOT_ONLINE = 0, EFUSE_NOT_ACKNOWLEDGED = 1, EFUSE_ACKNOWLEDGED = 2 };

// The u-blox acknowledgement frames (class 05, id 00 refused, 01 accepted)
// among whatever else the receiver sends.
struct AckFramer {
    // The frame is read one byte at a time: two sync bytes, class, id, a two-byte little-endian
    // length, the payload, then two checksum bytes. A wrong sync, class, id or first checksum byte
    // sends it back to SYNC1.
    enum State { SYNC1, SYNC2, CLASS, ID, LEN1, LEN2, PAYLOAD, CKA, CKB } state = SYNC1;
    // Holds at most 2 sync + 4 header + 8 payload + 2 checksum = 16 bytes; the len > 8 check below
    // keeps n within it.
    U8 frame[16];
    int n = 0;
    U32 len = 0;
    // a and b are the running sums of class, id, length and payload; givenB is the frame's second
    // checksum byte, which the caller compares with b.
    U8 a = 0, b = 0, givenB = 0;

    // Keeps both running sums: b adds each new a, so each byte is weighted by how many bytes
    // follow it.
    void Add(U8 x)
    {
        a = (U8)(a + x);
        b = (U8)(b + a);
        frame[n++] = x;
    }
    // TRUE when x completed a frame; frame[] then holds it.
    bool Feed(U8 x)
    {
        switch (state) {
        case SYNC1:
            if (x == 0xB5) {
                n = 0;
                frame[n++] = x;
                state = SYNC2;
            }
            return false;
        // The sums restart here, so the sync bytes never enter the checksum.
        case SYNC2:
            state = x == 0x62 ? CLASS : SYNC1;
            frame[n++] = x;
            a = b = 0;
            return false;
        case CLASS:
            state = x == 0x05 ? ID : SYNC1;
            Add(x);
            return false;
        case ID:
            // Only id 0 (refused) or 1 (accepted) goes on.
            state = x <= 1 ? LEN1 : SYNC1;
            Add(x);
            return false;
        case LEN1:
            len = x;
            Add(x);
            state = LEN2;
            return false;
        case LEN2:
            len |= (U32)x << 8;
            Add(x);
            // An acknowledgement carries two bytes; anything longer is not one.
            state = len > 8 ? SYNC1 : len == 0 ? CKA : PAYLOAD;
            return false;
        // n counts the six bytes before the payload, so n - 6 is the number of payload bytes read;
        // with len 2 the state moves to CKA once n reaches 8.
        case PAYLOAD:
            Add(x);
            if ((U32)(n - 6) == len)
                state = CKA;
            return false;
        // Checksum bytes are stored without Add, so a and b stay the sums of the frame body.
        case CKA:
            frame[n++] = x;
            state = x == a ? CKB : SYNC1;
            return false;
        // A frame is reported whatever its second checksum byte is; givenB is kept so that the
        // caller can check it against b.
        case CKB:
            frame[n++] = x;
            givenB = x;
            state = SYNC1;
            return true;
        }
        return false;
    }
};

// Sends kProgram, then reads the receiver's queue for the reply. Only a refusal or an acceptance
// of that command ends the wait early; silence for the whole budget counts as not acknowledged.
U32 ProgramEfuse(void)
{
    static const BYTE kProgram[20] = {0xB5, 0x62, 0x06, 0x41, 0x0C, 0x00, 0x00, 0x00, 0x03, 0x1F,
                                      0xC6, 0xFF, 0xB0, 0xDD, 0xFF, 0x76, 0xF2, 0xFF, 0x2D, 0xE7};
    static const BYTE kReset[12] = {0xB5, 0x62, 0x06, 0x04, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0E, 0x64};
    log_me("[%d]%s: Sending Program command", __LINE__, __func__);
    NMEA_PORT_INFO* in = T_NMEA_pGetPortInfo(ID_INTERNAL_GPS);
    // Falls back to UART kInternalUart when the internal port has no serial information, so the
    // command is sent even then.
    const U8 uart = in && in->pSerialInfo ? in->pSerialInfo->u8Port : kInternalUart;
    T_NMEA_bTransmit(uart, kProgram, (int)sizeof kProgram);
    T_NMEA_vPause(10);
    // The state is checked only after sending, so an offline receiver gets the command and the
    // reply is EFUSE_NOT_ONLINE.
    if (!in || !in->pSerialInfo || in->eState != NMEA_STATE_ONLINE)
        return EFUSE_NOT_ONLINE;
    AckFramer f;
    for (int polls = 0; polls < kEfusePolls;) {
        U16 w;
        if (L_QUEUE_Get(in->pSerialInfo->RxDataQueue, &w) != 0) {
            T_NMEA_vPause(10);
            polls++;
            continue;
        }
        if (!f.Feed((U8)w))
            continue;
        const U8* r = f.frame;
        log_me("Got Checksum B 0x%x, 0x%x, 0x%x, 0x%x, 0x%x, 0x%x, 0x%x, 0x%x, 0x%x, 0x%x", r[0], r[1], r[2], r[3],
               r[4], r[5], f.n > 6 ? r[6] : 0, f.n > 7 ? r[7] : 0, f.n > 8 ? r[8] : 0, f.n > 9 ? r[9] : 0);
        log_me("pRxParse->cRunningChecksumB 0x%x, pRxParse->cGivenChecksumB 0x%x", f.b, f.givenB);
        // The second checksum byte must match, and the payload must carry at least two bytes equal
        // to 06 41, the same pair as the third and fourth bytes of kProgram; anything else is
        // skipped and reading goes on.
        if (f.givenB != f.b || f.len < 2 || r[6] != 0x06 || r[7] != 0x41)
            continue;
        // r[3] is the frame id: 0 is a refusal.
        if (r[3] == 0) {
            log_me("Got Program NAK ");
            return EFUSE_NOT_ACKNOWLEDGED;
        }
        log_me("Got Program ACK ");
        log_me("Sending Reset command");
        // After an acceptance the receiver gets kReset, the UART drops to 9600 baud, both queues
        // are emptied and the port is marked offline, so detection and initialization start again
        // from nothing.
        T_NMEA_bTransmit(uart, kReset, (int)sizeof kReset);
        T_NMEA_vSetUartBaud(uart, 9600);
        L_QUEUE_Purge(in->pSerialInfo->TxDataQueue);
        L_QUEUE_Purge(in->pSerialInfo->RxDataQueue);
        in->eState = NMEA_STATE_OFFLINE;
        in->bSentenceReceived = FALSE;
        T_NMEA_vInitializeGPS(NMEA_RESET_HOT, in);
        return EFUSE_ACKNOWLEDGED;
    }
    return EFUSE_NOT_ACKNOWLEDGED;
}

// TRUE only when the item can be fetched, is valid and is not 0.
bool ReceiverPresent(FOURCHARID key)
{
    U32 v = 0;
    BOOLEAN valid = FALSE;
    return H_DATABASE_bFetchU32(key, &v, &valid, nullptr) && valid && v != 0;
}

// Acts on a watched database item that has changed; v is its value taken as U32.
void HandleNewData(const MESSAGE_NEW_DATA* m)
{
    const U32 v = m->dbValue.u32Val;
    NMEA_PORT_INFO* ext = T_NMEA_pGetPortInfo(ID_EXTERNAL_GPS);
    NMEA_PORT_INFO* in = T_NMEA_pGetPortInfo(ID_INTERNAL_GPS);
    switch (m->FourCharId) {
    case FCID_SGSC:
        // The internal port is served first, with a 10 ms pause after each u-blox port that gets
        // the GNSS setting.
        for (NMEA_PORT_INFO* p : {in, ext})
            if (p && p->eGPSType == GPS_TYPE_UBLOX) {
                T_NMEA_vSendGnssConfig(p, v ? TRUE : FALSE);
                T_NMEA_vPause(10);
            }
        break;
    case FCID_SNOE:
        g_NmeaTask.sbNmeaOutOn = v ? TRUE : FALSE;
        // Baud is changed only on the external port on UART 2, outside inline test, and not for a
        // compass. Turning the output on queues a rate request and drops to 4800; turning it off
        // goes back to 38400 with chart rate. In both cases the queued request is handled after
        // this message.
        if (g_NmeaTask.u32SystemState != STATE_INLINE_TEST && ext && ext->pSerialInfo && ext->pSerialInfo->u8Port == 2 &&
            ext->eGPSType != GPS_TYPE_COMPASS) {
            if (v) {
                SendRate(UNKNOWN_VIEW);
                T_NMEA_vChangeBaudRate(4800, ext);
            } else {
                T_NMEA_vChangeBaudRate(38400, ext);
                ext->eSentenceRate = NMEA_SENTENCE_RATE_CHART;
                SendRate(UNKNOWN_VIEW);
            }
        }
        break;
    case FCID_SCCG:
        SendRate(UNKNOWN_VIEW);
        break;
    case FCID_GPSE:
    case FCID_GPSI:
        T_NMEA_vRegisterReceiverOverride();
        break;
    case FCID_SGPO:
        // The new output rate is saved first, because the u-blox initialization and sentence
        // set-up that follow run only when the internal port has serial information.
        g_NmeaTask.U32UbloxGPSFreq = v;
        if (in && in->pSerialInfo) {
            T_NMEA_vTransmitUBloxInitialization(NMEA_RESET_HOT, in);
            T_NMEA_vSetupUBloxSentences(in);
            T_NMEA_vSendSentence(in->pSerialInfo->u8Port, "$PUBX,04*XX\r\n");
            T_NMEA_vPause(100);
        }
        break;
    case FCID_SGPP:
        ApplySGPP(v);
        break;
    case FCID_CCST:
        g_NmeaTask.u32SystemState = v;
        // Entering inline test resets the internal receiver to factory settings.
        if (v == STATE_INLINE_TEST && in)
            T_NMEA_vInitializeGPS(NMEA_RESET_FACTORY, in);
        break;
    case FCID_CVEW:
        SendRate((S32)v);
        break;
    case FCID_CHDR:
        T_NMEA_vSendCompassHeadingRate((S32)v);
        break;
    default:
        break;
    }
}

// Brings the ports up for the system state now stored. In every state except point of sale, PC
// connect and inline test, UART 2 is handed to this task and SEMA_NMEA_DETECTED is signalled,
// which adds the RX2 and RX3 queues to the wait list.
void RunSystem(SEMA* waitList)
{
    NMEA_PORT_INFO* in = T_NMEA_pGetPortInfo(ID_INTERNAL_GPS);
    NMEA_PORT_INFO* ext = T_NMEA_pGetPortInfo(ID_EXTERNAL_GPS);
    const U32 st = g_NmeaTask.u32SystemState;
    // The 38400-baud switch to NMEA is skipped in point of sale and burn-in; each port then gets
    // its own stored baud rate.
    if (st != STATE_POINT_OF_SALE && st != STATE_BURN_IN && in && in->pSerialInfo) {
        T_NMEA_vSetUartBaud(1, 38400);
        T_NMEA_vNavmanSwitchToNMEA(in->pSerialInfo);
    }
    if (in && in->pSerialInfo)
        T_NMEA_vChangeBaudRate(in->pSerialInfo->nBaudRate, in);
    if (st != STATE_POINT_OF_SALE && st != STATE_PC_CONNECT && st != STATE_INLINE_TEST) {
        U_UART_bRegisterForChannel(2, 0, -1);
        L_SEMA_Signal(SEMA_NMEA_DETECTED);
        if (st != STATE_BURN_IN && ext && ext->pSerialInfo) {
            T_NMEA_vSetUartBaud(2, 38400);
            T_NMEA_vNavmanSwitchToNMEA(ext->pSerialInfo);
        }
        if (ext && ext->pSerialInfo)
            T_NMEA_vChangeBaudRate(ext->pSerialInfo->nBaudRate, ext);
    }
    // Main normally allocates the timer already; it is allocated here only if that failed, and
    // started only if one exists.
    if (!s_pNMEATimer)
        s_pNMEATimer = L_TIMER_Allocate();
    if (s_pNMEATimer)
        L_TIMER_Start(s_pNMEATimer, 500, 500, SEMA_TIMER_NMEA);
    g_NmeaTask.s8AcquisitionPeriod = 40;
    // Burn-in and point of sale fix UARTs 0 to 2 at 4800 baud and lock both ports' baud rates.
    if (st == STATE_BURN_IN || st == STATE_POINT_OF_SALE) {
        for (U8 u = 0; u < 3; u++)
            T_NMEA_vSetUartBaud(u, 4800);
        for (NMEA_PORT_INFO* p : {in, ext})
            T_NMEA_vLockBaud(p);
    }
    T_NMEA_vRegisterOutputMenus();
    if (st == STATE_SIMULATION || st == STATE_POINT_OF_SALE) {
        T_NMEA_vRegisterDiagnosticView();
        L_SEMA_Signal(SEMA_GPS_DETECTED);
    } else {
        g_NmeaTask.bIgnoreInput = FALSE;
    }
    // The diagnostic view is forced on; the value it had before is kept, and CMD_ID_SHUTDOWN puts
    // it back.
    if (st == STATE_DIAGNOSTIC) {
        s_bDiagnosticMode = TRUE;
        BOOLEAN svgd = FALSE;
        H_DATABASE_bFetchBoolean(FCID_SVGD, &svgd, nullptr, nullptr);
        s_bSavedSVGD = svgd;
        H_DATABASE_bUpdateValueBoolean(FCID_SVGD, TRUE, P_NORMAL);
    }
    (void)waitList;
}

// Copies each waiting byte from the UART 2 queue to UART 1 until the queue is empty; only the low
// byte of each queue word is sent.
void PassThrough(void)
{
    U16 w;
    while (L_QUEUE_Get(Q_RECEIVE_UART2, &w) == 0) {
        const BYTE b = (BYTE)w;
        T_NMEA_bTransmit(1, &b, 1);
    }
}

} // namespace

// At start-up the task calls this with FALSE and writes at P_DEFAULT_SETTING; CMD_ID_RESET_POS
// calls it with TRUE and writes at P_NORMAL.
void T_NMEA_vSetDefaultSettings(BOOLEAN bForceFactoryDefaults)
{
    const U32 prio = bForceFactoryDefaults ? P_NORMAL : P_DEFAULT_SETTING;
    Default(FCID_SNOE, FALSE, prio, D_UNKNOWN);
    Default(FCID_SNGE, TRUE, prio, D_UNKNOWN);
    Default(FCID_SNNE, TRUE, prio, D_UNKNOWN);
    Default(FCID_SNTP, 0, prio, D_UNKNOWN);
    Default(FCID_SVGD, FALSE, prio, D_UNKNOWN, &GPS_Diagnostic_View); // its row in the Views tab
    Default(FCID_SGPP, ID_AUTO_SELECT, prio, D_UNKNOWN);
    Default(FCID_SNAM, 3, prio, D_UNKNOWN);
    Default(FCID_SLBL, TRUE, prio, D_UNKNOWN);
    Default(FCID_SAIS, FALSE, prio, D_UNKNOWN);
    Default(FCID_STCL, 300, prio, D_TIME);
    Default(FCID_SCHO, 0, prio, D_SIGNED32);
    Default(FCID_SNHL, FALSE, prio, D_UNKNOWN);
    Default(FCID_GPSC, 6, prio, D_UNKNOWN);
    Default(FCID_SGPO, 0, prio, D_UNKNOWN);
    Default(FCID_SGSC, FALSE, prio, D_UNKNOWN);
    g_NmeaTask.balready_disconnected = TRUE;
    g_NmeaTask.bcompassIdentified = FALSE;
    T_NMEA_vCompassMenusOff();
    // The output flag is read back from the database rather than set to FALSE, so the task's copy
    // matches whatever value the database kept.
    BOOLEAN out = FALSE;
    H_DATABASE_bFetchBoolean(FCID_SNOE, &out, nullptr, nullptr);
    g_NmeaTask.sbNmeaOutOn = out;
}

// Only queues the request; the task runs T_NMEA_vInitializeGPS when it handles it, and only for a
// port with serial information.
void T_NMEA_vResetGPS(NMEA_RESET eNMEAReset, GPS_SOURCE_ID eSourceID)
{
    auto* m = NewMessage<GPS_RESET_MSG>();
    m->eSourceID = eSourceID;
    m->eNMEAReset = eNMEAReset;
    Post(m, CMD_ID_NMEA_GPS_RESET);
}

void T_NMEA_vConfigureGPS(S32 eView)
{
    SendRate(eView);
}

void T_NMEA_vGPSDetectedByID(GPS_SOURCE_ID eSourceID)
{
    auto* m = NewMessage<GPS_DETECT_MSG>();
    m->eSourceID = eSourceID;
    Post(m, CMD_ID_NMEA_GPS_DETECT);
}

// FCID_IGSM must be valid and not 1, and FCID_IPFI valid and not 0. A FCID_IPFI other than 1 gives
// ENHANCED; otherwise FCID_IGSM 2 gives 2D, 3 gives 3D, and any other value gives UNKNOWN. For
// example, IGSM 3 with IPFI 2 gives ENHANCED.
GPSFixType T_NMEA_pFixTypeEnum(void)
{
    U32 gsm = 0, pfi = 0;
    BOOLEAN vGsm = FALSE, vPfi = FALSE;
    if (!H_DATABASE_bFetchU32(FCID_IGSM, &gsm, &vGsm, nullptr) || !vGsm)
        return GPS_FIXTYPE_NONE;
    if (gsm == 1 || !H_DATABASE_bFetchU32(FCID_IPFI, &pfi, &vPfi, nullptr) || !vPfi || pfi == 0)
        return GPS_FIXTYPE_NONE;
    if (pfi != 1)
        return GPS_FIXTYPE_ENHANCED;
    return gsm == 2 ? GPS_FIXTYPE_2D : gsm == 3 ? GPS_FIXTYPE_3D : GPS_FIXTYPE_UNKNOWN;
}

const ARRAY_OF_STRING_PTRS* T_NMEA_pFixTypeFromEnum(GPSFixType eFixType)
{
    // Only 0 and 1 have their own texts; any other enum value shows as Enhanced.
    return eFixType == 0 ? &No_Fix : eFixType == 1 ? &Fix : &Enhanced;
}

// Unlike T_NMEA_pFixTypeEnum, a missing or invalid FCID_IGSM does not rule out a fix: a valid
// FCID_GPSC is enough then. FCID_IGSM 1 is not treated as no fix here.
const ARRAY_OF_STRING_PTRS* T_NMEA_pFixType(void)
{
    U32 gsm = 0, pfi = 0, gpsc = 0;
    BOOLEAN vGsm = FALSE, vPfi = FALSE, vGpsc = FALSE;
    const bool hasGsm = H_DATABASE_bFetchU32(FCID_IGSM, &gsm, &vGsm, nullptr);
    const bool hasPfi = H_DATABASE_bFetchU32(FCID_IPFI, &pfi, &vPfi, nullptr);
    const bool hasGpsc = H_DATABASE_bFetchU32(FCID_GPSC, &gpsc, &vGpsc, nullptr);
    bool present = hasPfi && vPfi && pfi != 0;
    if (present && (!hasGsm || !vGsm))
        present = hasGpsc && vGpsc;
    if (!present)
        return &No_Fix;
    if (pfi != 1)
        return &Enhanced;
    // With IPFI 1 only IGSM 2 or 3 gives a dimension; any other value, or one left at 0 by a
    // failed fetch, gives Unknown.
    return gsm == 2 ? &Fix_2D : gsm == 3 ? &Fix_3D : &Unknown;
}

const char* T_NMEA_pGPSSource(void)
{
    U32 id = 0;
    // NULL only when FCID_CGPS cannot be fetched; its valid flag is not checked.
    if (!H_DATABASE_bFetchU32(FCID_CGPS, &id, nullptr, nullptr))
        return nullptr;
    // All three external sources show as the external receiver; any id other than these and the
    // internal one shows as Auto.
    const ARRAY_OF_STRING_PTRS& t = id == ID_EXTERNAL_GPS || id == ID_EXTERNAL_AIS || id == ID_EXTERNAL_AIS2
                                        ? Local_External_GPS_Receiver
                                    : id == ID_INTERNAL_GPS ? Local_Internal_GPS_Receiver
                                                            : Auto;
    const unsigned lang = nCurrentLanguage();
    // A language index of 27 or more falls back to entry 0.
    return t[lang < 27 ? lang : 0];
}

void T_NMEA_vRegisterOutputMenus(void)
{
    static const MENU_TEXT kOffOn[] = {&Off, &On};
    static const U32 kZeroOne[] = {0, 1};
    static const MENU_TEXT kTalkers[] = {&Talker_IN, &Talker_GP};
    static const MENU_TEXT kRates[] = {&Rate_5_Hz, &Rate_10_Hz};
    // Each menu has two entries stored as 0 and 1 in its item.
    U_MENU_bRegisterMainSelectorMenu(&NMEA_0183_Output, &Setup, MENU_NMEA_OUTPUT, FCID_SNOE, 2, kOffOn, kZeroOne,
                                     M_ADVANCED);
    U_MENU_bRegisterMainSelectorMenu(&Configure_NMEA_Talker_ID, &Setup, MENU_NMEA_TALKER_ID, FCID_SNTP, 2, kTalkers,
                                     kZeroOne, M_ADVANCED);
    U_MENU_bRegisterMainSelectorMenu(&GPS_Output, &Setup, MENU_GPS_OUTPUT, FCID_SGPO, 2, kRates, kZeroOne, M_ADVANCED);
    U_MENU_bRegisterMainSelectorMenu(&GPS_GLONASS, &Setup, MENU_GPS_GLONASS, FCID_SGSC, 2, kOffOn, kZeroOne,
                                     M_ADVANCED);
}

// Runs again whenever FCID_GPSE or FCID_GPSI changes, so the override menu lists Auto plus each
// receiver present; with both present n is 3.
void T_NMEA_vRegisterReceiverOverride(void)
{
    // One fixed list per set of receivers: the menu task keeps the pointers.
    static const MENU_TEXT kAuto[] = {&Auto};
    static const MENU_TEXT kExt[] = {&Auto, &Local_External_GPS_Receiver};
    static const MENU_TEXT kInt[] = {&Auto, &Local_Internal_GPS_Receiver};
    static const MENU_TEXT kBoth[] = {&Auto, &Local_External_GPS_Receiver, &Local_Internal_GPS_Receiver};
    static const U32 vAuto[] = {ID_AUTO_SELECT};
    static const U32 vExt[] = {ID_AUTO_SELECT, ID_EXTERNAL_GPS};
    static const U32 vInt[] = {ID_AUTO_SELECT, ID_INTERNAL_GPS};
    static const U32 vBoth[] = {ID_AUTO_SELECT, ID_EXTERNAL_GPS, ID_INTERNAL_GPS};
    const bool ext = ReceiverPresent(FCID_GPSE), in = ReceiverPresent(FCID_GPSI);
    const MENU_TEXT* list = ext && in ? kBoth : ext ? kExt : in ? kInt : kAuto;
    const U32* values = ext && in ? vBoth : ext ? vExt : in ? vInt : vAuto;
    const U32 n = 1 + (ext ? 1 : 0) + (in ? 1 : 0);
    // The old entry is removed first, so registering again does not add a second override menu.
    U_MENU_bUnregisterMainMenuItem(&GPS_Receiver_Override, &Nav);
    U_MENU_bRegisterMainSelectorMenu(&GPS_Receiver_Override, &Nav, MENU_GPS_RECEIVER_OVERRIDE, FCID_SGPP, n, list,
                                     values, M_ADVANCED);
}

// Handles one mailbox message; the main loop frees it afterwards.
void T_NMEA_vHandleMessage(GENERIC_MESSAGE* pMsg, SEMA* pWaitList)
{
    switch (pMsg->Cmd) {
    case CMD_ID_SHUTDOWN:
        if (s_bDiagnosticMode)
            H_DATABASE_bUpdateValueBoolean(FCID_SVGD, s_bSavedSVGD, P_NORMAL);
        break;
    case CMD_ID_RESET_POS:
        T_NMEA_vSetDefaultSettings(TRUE);
        break;
    case CMD_ID_NEW_DATA:
        HandleNewData(reinterpret_cast<MESSAGE_NEW_DATA*>(pMsg));
        break;
    case CMD_ID_RUN_SYSTEM:
        RunSystem(pWaitList);
        break;
    case CMD_ID_NMEA_GPS_DETECT:
        if (NMEA_PORT_INFO* p = T_NMEA_pGetPortInfo(reinterpret_cast<GPS_DETECT_MSG*>(pMsg)->eSourceID)) {
            p->bSentenceReceived = TRUE;
            T_NMEA_vGPSDetected(p);
        }
        break;
    case CMD_ID_NMEA_GPS_RATE:
        for (GPS_SOURCE_ID s : {ID_INTERNAL_GPS, ID_EXTERNAL_GPS, ID_EXTERNAL_AIS})
            if (NMEA_PORT_INFO* p = T_NMEA_pGetPortInfo(s))
                if (p->pSerialInfo && p->eGPSType != GPS_TYPE_DISCONNECTED)
                    T_NMEA_vSetupSentences(p, reinterpret_cast<GPS_RATE_MSG*>(pMsg)->eView);
        break;
    case CMD_ID_PROGRAM_EFUSE:
        // The reply code goes back in the message's own command field, as an EfuseReply value.
        pMsg->Cmd = (CMD_ID)ProgramEfuse();
        break;
    case CMD_ID_NMEA_GPS_RESET: {
        auto* m = reinterpret_cast<GPS_RESET_MSG*>(pMsg);
        NMEA_PORT_INFO* p = T_NMEA_pGetPortInfo(m->eSourceID);
        if (p && p->pSerialInfo)
            T_NMEA_vInitializeGPS(m->eNMEAReset, p);
        break;
    }
    case CMD_ID_COMPASS_HDG_RATE:
    case CMD_ID_COMPASS_BAUD_RATE:
    case CMD_ID_COMPASS_PNR_RATE:
    case CMD_ID_COMPASS_TEST_CMD:
    case CMD_ID_COMPASS_MODE_CMD:
        T_NMEA_bHandleCompassCommand(pMsg->Cmd, reinterpret_cast<COMPASS_MSG*>(pMsg)->s32CompassCmd);
        break;
    case CMD_ID_BLUETOOTH_REMOTE_TX: {
        NMEA_PORT_INFO* ext = T_NMEA_pGetPortInfo(ID_EXTERNAL_GPS);
        auto* m = reinterpret_cast<MSG_BLUETOOTH_REMOTE_GENERIC*>(pMsg);
        // Each known Bluetooth message type has its own sentence with the value as two hex digits;
        // an unknown type sends nothing.
        const char* fmt = m->eMsgtype == BLUETOOTH_TYPE_STATUS        ? "$PQRV127,%02x*"
                          : m->eMsgtype == BLUETOOTH_TYPE_SET_MODE    ? "$PQRV126,%02x*"
                          : m->eMsgtype == BLUETOOTH_TYPE_BAUDRATE    ? "$PQRV128,%02x*"
                          : m->eMsgtype == BLUETOOTH_TYPE_POLLINGRATE ? "$PQRV129,%02x*"
                                                                      : nullptr;
        if (!ext || !ext->pSerialInfo || !fmt)
            break;
        char tmpl[32], out[40];
        snprintf(tmpl, sizeof tmpl, fmt, m->u8Value);
        // T_NMEA_nFinishSentence turns the template into the sentence in out and returns the
        // length n that is sent on UART 2.
        const int n = T_NMEA_nFinishSentence(tmpl, out, sizeof out);
        T_NMEA_bTransmit(2, out, n);
        // The checksum report goes only to a running remote task; one its
        // mailbox refuses is freed, not lost from the pool.
        if (!T_NMEA_bRemoteTaskRuns())
            break;
        auto* r = static_cast<MSG_BLUETOOTH_REMOTE_GENERIC*>(H_MEMORY_pvCalloc(1, sizeof(MSG_BLUETOOTH_REMOTE_GENERIC)));
        r->Header.Cmd = CMD_ID_BLUETOOTH_REMOTE_RX;
        r->eMsgtype = BLUETOOTH_TYPE_CHECKSUM;
        // The checksum is read as hex from the text that starts four characters before the end of
        // the finished sentence.
        r->u8Value = (U8)strtoul(out + n - 4, nullptr, 16);
        if (L_MBOX_Send(M_BT_REMOTE, &r->Header.msghdr, 3, 0) != 0)
            H_MEMORY_vFree(r);
        break;
    }
    default:
        break;
    }
}

// Start-up publishes the mailbox and writes default settings before registering for changes. Each
// receiver's port information and presence flag are set up before its UART triggers are
// registered. The loop then waits for ever on the semaphore list.
void T_NMEA_vMain(void)
{
    log_me("[%d]%s: LWP ID %ld", NMEATASK, "NMEATASK", (long)syscall(SYS_gettid));
    T_NMEA_vResetState();
    U_TASK_MAILBOX_vPublish(FCID_TNME, M_NMEA, "Somebody else registered the NMEA Task Mailbox", __FILE__, __LINE__);
    T_NMEA_vSetDefaultSettings(FALSE);
    for (FOURCHARID k : {FCID_SGPP, FCID_SNOE, FCID_SNTP})
        H_DATABASE_bRegisterForDataWithConditions(k, M_NMEA, TRUE, FALSE, TRUE);
    H_DATABASE_bRegisterForDataWithConditions(FCID_CCST, M_NMEA, TRUE, FALSE, FALSE);
    H_DATABASE_bRegisterForDataWithConditions(FCID_CVEW, M_NMEA, TRUE, FALSE, FALSE);
    H_DATABASE_bUpdateEverythingBoolean(FCID_SCCG, TRUE, P_DEFAULT_SETTING, D_UNKNOWN, nullptr,
                                        DB_NEVER_EXPIRES);
    H_DATABASE_bRegisterForDataWithConditions(FCID_SCCG, M_NMEA, TRUE, FALSE, FALSE);

    T_NMEA_pInitPortInfo(ID_INTERNAL_GPS);
    H_DATABASE_bUpdateEverythingU32(FCID_GPSI, 0, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    U_UART_bAllocateChannel(1);
    // On UART 2 the character '=' opens the pass-through to the internal receiver, while '$' and
    // '!' (and '!' on UART 3) mark NMEA or AIS input.
    U_UART_bRegisterForChannel(2, '=', SEMA_OPEN_GPS_CHANNEL);
    H_DATABASE_bRegisterForDataWithConditions(FCID_GPSI, M_NMEA, TRUE, TRUE, FALSE);
    T_NMEA_pInitPortInfo(ID_EXTERNAL_GPS);
    H_DATABASE_bUpdateEverythingU32(FCID_GPSE, 0, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    U_UART_bRegisterForChannel(2, '$', SEMA_NMEA_DETECTED);
    H_DATABASE_bRegisterForDataWithConditions(FCID_GPSE, M_NMEA, TRUE, TRUE, FALSE);
    T_NMEA_pInitPortInfo(ID_EXTERNAL_AIS);
    H_DATABASE_bUpdateEverythingBoolean(FCID_SITP, FALSE, P_DEFAULT_SETTING, D_UNKNOWN, nullptr,
                                        DB_NEVER_EXPIRES);
    U_UART_bRegisterForChannel(2, '!', SEMA_NMEA_DETECTED);
    U_UART_bRegisterForChannel(3, '!', SEMA_NMEA_DETECTED);
    // The AIS pool is set up under RES_AIS_DATA, the lock that guards it.
    L_MUTEX_LockWait(RES_AIS_DATA);
    ais_InitStruct(T_NMEA_pGetAisPool());
    L_MUTEX_Unlock(RES_AIS_DATA);
    H_DATABASE_bRegisterForDataWithConditions(FCID_GPSC, M_NMEA, TRUE, TRUE, FALSE);
    U32 sgpo;
    BOOLEAN valid = FALSE;
    // The saved u-blox output rate is used only when valid; otherwise the task's value stays
    // unchanged.
    if (H_DATABASE_bFetchU32(FCID_SGPO, &sgpo, &valid, nullptr) && valid)
        g_NmeaTask.U32UbloxGPSFreq = sgpo;
    H_DATABASE_bRegisterForDataWithConditions(FCID_SGPO, M_NMEA, TRUE, FALSE, TRUE);
    T_NMEA_vClearEfuseData();
    H_DATABASE_bRegisterForDataWithConditions(FCID_SDBO, M_NMEA, TRUE, FALSE, FALSE);
    H_DATABASE_bRegisterForDataWithConditions(FCID_SGSC, M_NMEA, TRUE, FALSE, FALSE);
    H_DATABASE_bRegisterForDataWithConditions(FCID_CHDR, M_NMEA, TRUE, FALSE, FALSE);

    s_pNMEATimer = L_TIMER_Allocate();
    // Without a timer the task cannot do its periodic work, so the unit is reset.
    if (!s_pNMEATimer) {
        ERROR_error(__FILE__, __LINE__, "NO TIMER");
        U_RESET_vReset(FALSE, FALSE);
    }
    SEMA waitList[kWaitListSize] = {SEMA_MBOX_NMEA, SEMA_OPEN_GPS_CHANNEL, SEMA_TIMER_NMEA, SEMA_QUEUE_RX1,
                                    SEMA_NMEA_DETECTED, 0};
    for (;;) {
        const SEMA s = L_SEMA_WaitMultiple(waitList);
        switch (s) {
        case SEMA_MBOX_NMEA:
            // Every queued message is handled and then freed before the task waits again.
            while (MsgHeader* h = L_MBOX_Receive(M_NMEA)) {
                T_NMEA_vHandleMessage(reinterpret_cast<GENERIC_MESSAGE*>(h), waitList);
                H_MEMORY_vDumpMail(h);
            }
            break;
        case SEMA_QUEUE_RX1:
            T_NMEA_vHandleReceive(g_NmeaTask.bIgnoreInput, T_NMEA_pGetPortInfo(ID_INTERNAL_GPS));
            break;
        // Once the pass-through is open, UART 2 bytes go straight to UART 1 instead of the NMEA
        // parser.
        case SEMA_QUEUE_RX2:
            if (g_NmeaTask.bEchoReceivedData)
                PassThrough();
            else
                T_NMEA_vHandleReceive(g_NmeaTask.bIgnoreInput, T_NMEA_pGetPortInfo(ID_EXTERNAL_GPS));
            break;
        case SEMA_QUEUE_RX3:
            T_NMEA_vHandleReceive(g_NmeaTask.bIgnoreInput, T_NMEA_pGetPortInfo(ID_EXTERNAL_AIS));
            break;
        case SEMA_NMEA_DETECTED:
            T_NMEA_vWaitListAdd(waitList, kWaitListSize, SEMA_QUEUE_RX2);
            T_NMEA_vWaitListAdd(waitList, kWaitListSize, SEMA_QUEUE_RX3);
            break;
        case SEMA_OPEN_GPS_CHANNEL: {
            U16 w;
            // One word is taken off the UART 2 queue and dropped before echoing starts.
            L_QUEUE_Get(Q_RECEIVE_UART2, &w);
            log_me("NMEA pass-through to the internal receiver opened");
            T_NMEA_vWaitListAdd(waitList, kWaitListSize, SEMA_QUEUE_RX2);
            g_NmeaTask.bEchoReceivedData = TRUE;
            break;
        }
        case SEMA_TIMER_NMEA:
            T_NMEA_vHandleTimer(waitList);
            break;
        default:
            // A negative result from the wait ends the task if it has been told to stop.
            if (s < 0)
                L_TASK_ExitIfStopped();
            break;
        }
    }
}

// Dead reckoning: distance in metres is speed times minutes times 1852/60. For example, 10 knots
// for 6 minutes gives 1852 m. That distance is scaled by U_NAV_u16ScalingMMPerKm at the current y,
// divided by 1024, then split by the integer sine into x and the integer cosine into y.
void T_NMEA_vCalFuturePos(const POINT* ptCur, double speed, double cog, double timeMin, POINT* ptFuture)
{
    // Course is rounded to a whole number before the integer sine and cosine lookups, so 45.5
    // becomes 46.
    const S32 heading = (S32)std::lround(cog);
    const S64 metres = (S64)(speed * 30.866666666666667 * timeMin); // 1852 / 60 m per knot-minute
    const S64 map = metres * U_NAV_u16ScalingMMPerKm(ptCur->y) / 1024;
    // The sine and cosine products are shifted right 16 bits; a course of 0 moves the point along
    // y only.
    ptFuture->x = (S32)(ptCur->x + ((S64)U_NAV_nIntSin(heading) * map >> 16));
    ptFuture->y = (S32)(ptCur->y + ((S64)U_NAV_nIntCos(heading) * map >> 16));
}
