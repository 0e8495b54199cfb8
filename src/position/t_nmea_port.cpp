// Position-source ports: the port table, the baud scan and the per-tick
// port state machine.
#include <cstdlib>
#include <cstring>

#include "core/h_items.h"
#include "kernel/l_queue.h"
#include "kernel/l_sema.h"
#include "platform/p_ids.h"
#include "position/t_nmea.h"
#include "position/t_nmea_out.h"
#include "position/u_uart.h"

// Keeps one record per position or AIS source, built from a fixed table, and moves each record
// through a state machine once per timer tick. T_NMEA_pInitPortInfo attaches a record to static
// storage and resets it to OFFLINE. Each T_NMEA_vHandleTimer tick then raises the state and data
// timeouts, runs TickPort, and zeroes the state timeout whenever the state changes. Serial sources
// with no traffic cycle through the baud table with a random dwell until a sentence arrives; that
// UART's baud is then locked in s_aPortStatusArray. When the shared acquisition period in
// g_NmeaTask reaches zero, every tracked UART is locked, and from then on every second tick drives
// NMEA transmit.
NMEA_TASK_STATE g_NmeaTask;

namespace {

// One row of constant configuration per source, copied into a port record by T_NMEA_pInitPortInfo;
// the port, baud and queue fields are zero for non-serial rows.
typedef struct tag_NMEA_PORT_INITIALIZATION_DATA {
    GPS_SOURCE_ID eSourceID;
    NMEA_PORT_TYPE ePortType;
    U8 u8PortNumber;
    int nBaudRate;
    QUEUE RxDataQueue;
    QUEUE TxDataQueue;
    U32 GPSWritePriority;
    FOURCHARID fcidGPSStatus;
} NMEA_PORT_INITIALIZATION_DATA;

// Rows are found by a linear search on source ID, so their order is free, but only the first row
// with a given ID is ever used. ID_EXTERNAL_AIS2 has a port index but no row, so
// T_NMEA_pInitPortInfo returns nullptr for it.
const NMEA_PORT_INITIALIZATION_DATA s_aInitializationData[8] = {
    {ID_NMEA2K_GPS, NMEA_PORT_TYPE_NMEA2K, 0, 0, 0, 0, 11, 0},
    {ID_INTERNAL_GPS, NMEA_PORT_TYPE_SERIAL, 1, 38400, Q_RECEIVE_UART1, Q_TRANSMIT_UART1, 7, FCID_GPSI},
    {ID_EXTERNAL_GPS, NMEA_PORT_TYPE_SERIAL, 2, 38400, Q_RECEIVE_UART2, Q_TRANSMIT_UART2, 6, FCID_GPSE},
    {ID_NETWORK_GPS, NMEA_PORT_TYPE_NETWORK, 0, 0, 0, 0, 4, 0},
    {ID_GATEWAY_ATTACHED_GPS, NMEA_PORT_TYPE_GATEWAY, 0, 0, 0, 0, 5, FCID_GPSG},
    {ID_REMOTE_EXTERNAL_GPS, NMEA_PORT_TYPE_GATEWAY, 0, 0, 0, 0, 8, FCID_GPSX},
    {ID_REMOTE_INTERNAL_GPS, NMEA_PORT_TYPE_GATEWAY, 0, 0, 0, 0, 9, FCID_GPSR},
    {ID_EXTERNAL_AIS, NMEA_PORT_TYPE_SERIAL, 3, 4800, Q_RECEIVE_UART3, 0, 0, 0},
};

// Scan order for T_NMEA_vHandleScanBaudRate, indexed modulo 3; a reset scan index starts at 38400.
const int s_BaudRates[3] = {38400, 9600, 4800};

// Indexed by PORT_INDEX; s_NMEAPortInfo[i] is either nullptr, meaning the source is unused and the
// timer skips it, or &s_aPorts[i]. Serial and parse records are attached only to serial sources.
NMEA_PORT_INFO s_aPorts[PORT_INDEX_MAX];
NMEA_SERIAL_INFO s_aSerial[PORT_INDEX_MAX];
RX_PARSE_INFO s_aParse[PORT_INDEX_MAX];
NMEA_PORT_INFO* s_NMEAPortInfo[PORT_INDEX_MAX];
// Lock flags per UART number, with entries only for UARTs 0 to 2. Higher UART numbers ignore lock
// requests and always read as unlocked.
PORT_SCAN_STATUS s_aPortStatusArray[3];
// Counts the first 40 ticks; the external-GPS release check then runs once and the counter stays
// at 41.
S8 timerCtr = 1;
// Ticks until the next transmit once acquisition is over. It is reloaded to 2, so transmit runs on
// every second tick.
int s_nTimeDivider = 2;

// While this is true, AIS polling, baud scanning of non-internal sources, the acquisition
// countdown and periodic transmit all stop.
bool Quiet(void)
{
    return g_NmeaTask.u32SystemState == STATE_POINT_OF_SALE || g_NmeaTask.u32SystemState == STATE_PC_CONNECT ||
           g_NmeaTask.u32SystemState == STATE_INLINE_TEST;
}

// Polls only until the port has heard a sentence, so polling ends once the device answers; the
// length leaves out the terminating NUL.
void AisPoll(NMEA_PORT_INFO* p)
{
    if (Quiet() || p->bSentenceReceived || !p->pSerialInfo)
        return;
    static const char kPoll[] = "$PSMT,0,0,0,2,appver,0*28\r\n";
    T_NMEA_bTransmit(p->pSerialInfo->u8Port, kPoll, (int)sizeof kPoll - 1);
}

// Drops any startup auto-mode fix and restarts the 40-tick acquisition countdown, then resets the
// port record, which returns it to OFFLINE with nWarmStarts and the other counters zeroed.
NMEA_PORT_INFO* Reinit(NMEA_PORT_INFO* p)
{
    g_NmeaTask.bStartupAutoModeFix = FALSE;
    g_NmeaTask.u32AcquisitionTimeOut = 40;
    return T_NMEA_pInitPortInfo(p->eSourceID);
}

void InitHot(NMEA_PORT_INFO* p)
{
    T_NMEA_vInitializeGPS(NMEA_RESET_HOT, p);
}

// Silence of a serial port: two hot restarts, then the port is given up.
void WarmStartOrGiveUp(NMEA_PORT_INFO* p)
{
    // Counts 1 and 2 give hot restarts; count 3 reinitialises the port, which also sets the count
    // back to 0.
    if (++p->nWarmStarts > 2)
        Reinit(p);
    else
        InitHot(p);
}

// Acts only for the internal GPS. FCID_IPFI equal to zero rearms the 40-tick countdown. Otherwise,
// when FCID_SNAM is 3 (also the value used if it can't be fetched) and no startup auto-mode fix is
// set, the countdown is decremented. On reaching zero, acquisition mode 3 is sent once, because
// the count then stays at zero.
void AcquisitionCheck(NMEA_PORT_INFO* p)
{
    if (T_NMEA_eGetPortIndex(p->eSourceID) != PORT_INDEX_INTERNAL_GPS)
        return;
    U32 pfi;
    // A failed fetch leaves the countdown as it is.
    if (!H_DATABASE_bFetchU32(FCID_IPFI, &pfi, nullptr, nullptr))
        return;
    if (pfi == 0) {
        g_NmeaTask.u32AcquisitionTimeOut = 40;
        return;
    }
    U32 mode = 3;
    H_DATABASE_bFetchU32(FCID_SNAM, &mode, nullptr, nullptr);
    if (mode == 3 && !g_NmeaTask.bStartupAutoModeFix && g_NmeaTask.u32AcquisitionTimeOut > 0) {
        if (--g_NmeaTask.u32AcquisitionTimeOut == 0 && p->pSerialInfo)
            T_NMEA_vTransmitAcquisitionMode(3, FALSE, p->pSerialInfo->u8Port);
    }
}

// Used after each baud change so that bytes queued at the old rate are dropped.
void PurgeBoth(NMEA_SERIAL_INFO* s)
{
    L_QUEUE_Purge(s->RxDataQueue);
    L_QUEUE_Purge(s->TxDataQueue);
}

// nStateTimeout counts ticks spent in the current state, because the caller increments it before
// this runs and zeroes it after any state change made here.
void TickPort(NMEA_PORT_INFO* p)
{
    // A serial-typed record without serial info is treated as non-serial, which keeps the
    // pSerialInfo dereferences below behind this check.
    const bool serial = p->ePortType == NMEA_PORT_TYPE_SERIAL && p->pSerialInfo;
    const U32 src = p->eSourceID;
    // These sources scan with a random 3 to 12 tick dwell and can be sent AIS polls.
    const bool extLike = src == ID_EXTERNAL_GPS || src == ID_EXTERNAL_AIS || src == ID_EXTERNAL_AIS2;
    switch (p->eState) {
    case NMEA_STATE_OFFLINE:
        // Non-serial sources have no line to configure, so any sentence brings them online.
        if (!serial) {
            if (p->bSentenceReceived)
                p->eState = NMEA_STATE_ONLINE;
        } else if (p->bSentenceReceived) {
            p->nWarmStarts = 0;
            if (p->bChannelIsAIS || p->eGPSType == GPS_TYPE_COMPASS) {
                p->eState = NMEA_STATE_ONLINE;
            } else {
                T_NMEA_vIdentifyGPS(p);
                p->eState = NMEA_STATE_IDENT;
            }
        } else if (src == ID_EXTERNAL_GPS && p->bBinaryMsgReceived) {
            p->nWarmStarts = 0;
            p->eGPSType = GPS_TYPE_NAVMAN;
            T_NMEA_vLockBaud(p);
            p->eState = NMEA_STATE_NAVMAN_SBAS_1;
        } else if (extLike) {
            T_NMEA_vHandleScanBaudRate(p, 3, 13);
            p->nWarmStarts = 0;
            // The external GPS is always polled; the other sources are polled only while the
            // acquisition period has not gone negative.
            if (src == ID_EXTERNAL_GPS || g_NmeaTask.s8AcquisitionPeriod >= 0)
                AisPoll(p);
            p->eState = NMEA_STATE_SCAN;
        } else if (src == ID_INTERNAL_GPS) {
            p->nWarmStarts = 0;
            T_NMEA_vHandleScanBaudRate(p, 1, 1);
            p->eState = NMEA_STATE_SCAN;
        }
        break;
    case NMEA_STATE_SCAN:
        // A sentence at the current rate locks this UART's baud so scanning stops. AIS and compass
        // sources skip identification.
        if (p->bSentenceReceived) {
            p->nWarmStarts = 0;
            if (p->bChannelIsAIS) {
                T_NMEA_vLockBaud(p);
                p->eState = NMEA_STATE_ONLINE;
            } else if (p->eGPSType == GPS_TYPE_COMPASS) {
                L_SEMA_Signal(SEMA_INFOBOX_UPDATE);
                T_NMEA_vLockBaud(p);
                p->eState = NMEA_STATE_ONLINE;
            } else {
                T_NMEA_vIdentifyGPS(p);
                T_NMEA_vLockBaud(p);
                p->eState = NMEA_STATE_IDENT;
            }
        } else if (!extLike) {
            if (p->nStateTimeout < 7)
                T_NMEA_vHandleScanBaudRate(p, 1, 1);
            else
                Reinit(p);
        } else if (g_NmeaTask.s8AcquisitionPeriod > 0 || !g_NmeaTask.sbNmeaOutOn || !serial || p->pSerialInfo->u8Port != 2) {
            p->nWarmStarts = 0;
            T_NMEA_vHandleScanBaudRate(p, 3, 13);
            if (g_NmeaTask.s8AcquisitionPeriod >= 0)
                AisPoll(p);
        } else {
            // The external line carries the NMEA output now: 4800 and locked.
            if (p->pSerialInfo->nBaudRate != 4800) {
                // The UART is reprogrammed and its queues flushed only when the rate differs, so
                // later ticks leave a line already at 4800 untouched.
                p->pSerialInfo->nBaudRate = 4800;
                U_UART_bChangeBaudRate(p->pSerialInfo->u8Port, 4800);
                p->nWarmStarts = 0;
                PurgeBoth(p->pSerialInfo);
            }
            T_NMEA_vLockBaud(p);
            // The baud is locked, so scan calls from OFFLINE return early and keep 4800.
            p->eState = NMEA_STATE_OFFLINE;
        }
        break;
    case NMEA_STATE_IDENT:
        // Identification is complete once the type is one of these four receivers. Otherwise the
        // identify request is sent again every 11 ticks: the timeout reaches 11, passes the > 10
        // test and is set back to 0.
        if (p->eGPSType == GPS_TYPE_UBLOX || p->eGPSType == GPS_TYPE_NAVMAN || p->eGPSType == GPS_TYPE_TESEOII ||
            p->eGPSType == GPS_TYPE_COMPASS) {
            p->nWarmStarts = 0;
            InitHot(p);
            p->eState = NMEA_STATE_ONLINE;
        } else if (p->nStateTimeout > 10) {
            T_NMEA_vIdentifyGPS(p);
            p->nStateTimeout = 0;
        }
        break;
    case NMEA_STATE_BAUDRATE:
        if (p->bSentenceReceived) {
            BOOLEAN itp = FALSE;
            // bIgnoreInput is cleared unless FCID_SITP reads TRUE; a failed fetch leaves itp
            // FALSE.
            H_DATABASE_bFetchBoolean(FCID_SITP, &itp, nullptr, nullptr);
            if (!itp)
                g_NmeaTask.bIgnoreInput = FALSE;
            if (serial)
                p->pSerialInfo->nBaudRate = p->pSerialInfo->nNewBaudRate;
            p->eState = NMEA_STATE_ONLINE;
        } else if (p->nStateTimeout > 10 && serial) {
            T_NMEA_vChangeBaudRate(p->pSerialInfo->nNewBaudRate, p);
            p->bSentenceReceived = FALSE;
            p->nStateTimeout = 0;
        }
        break;
    case NMEA_STATE_NAVMAN_SBAS_1:
        // The binary reply confirms binary mode. Without it, the binary switch is requested again
        // every 11 ticks.
        if (p->bBinaryMsgReceived) {
            p->nWarmStarts = 0;
            T_NMEA_vNavmanEnableSBAS(p->pSerialInfo);
            p->eState = NMEA_STATE_NAVMAN_SBAS_2;
        } else if (p->nStateTimeout > 10) {
            T_NMEA_vNavmanSwitchToBinary(p->pSerialInfo);
            p->bBinaryMsgReceived = FALSE;
            p->nStateTimeout = 0;
        } else if (p->eGPSType == GPS_TYPE_COMPASS && p->nDataTimeout > 10) {
            if (serial)
                WarmStartOrGiveUp(p);
            else
                InitHot(p);
        }
        break;
    case NMEA_STATE_NAVMAN_SBAS_2:
        // This state lasts a single tick. The sentence flag is cleared so SBAS_3 waits for a
        // sentence that arrives after the switch.
        T_NMEA_vNavmanSwitchToNMEA(p->pSerialInfo);
        p->bSentenceReceived = FALSE;
        p->eState = NMEA_STATE_NAVMAN_SBAS_3;
        break;
    case NMEA_STATE_NAVMAN_SBAS_3:
        if (p->bSentenceReceived) {
            p->nWarmStarts = 0;
            T_NMEA_vSetupNavmanSentences(p->eSentenceRate, p->pSerialInfo);
            // Marks SBAS as done, so ONLINE does not start the binary sequence again.
            p->bConfiguredNavmanSBAS = TRUE;
            if (g_NmeaTask.sbNmeaOutOn)
                H_DATABASE_bUpdateValueBoolean(FCID_SNOE, TRUE, P_NORMAL);
            p->eState = NMEA_STATE_ONLINE;
        } else if (p->nStateTimeout >= 11) {
            // After each 11 silent ticks the switch to NMEA is retried. On serial ports
            // nWarmStarts goes 0 to 1, then 1 to 2, and at 2 the port is reinitialised; non-serial
            // ports retry without limit.
            if (serial && p->nWarmStarts + 1 > 2) {
                Reinit(p);
            } else {
                if (serial)
                    p->nWarmStarts++;
                T_NMEA_vNavmanSwitchToNMEA(p->pSerialInfo);
                p->bSentenceReceived = FALSE;
                p->nStateTimeout = 0;
            }
        }
        break;
    case NMEA_STATE_ONLINE:
        // Checks run in priority order: a pending baud change, unconfigured Navman SBAS, 11 ticks
        // without data on a serial port, and otherwise the acquisition check.
        if (serial && p->pSerialInfo->nBaudRate != p->pSerialInfo->nNewBaudRate) {
            T_NMEA_vChangeBaudRate(p->pSerialInfo->nNewBaudRate, p);
            p->bSentenceReceived = FALSE;
            p->eState = NMEA_STATE_BAUDRATE;
        } else if (serial && p->eGPSType == GPS_TYPE_NAVMAN && !p->bConfiguredNavmanSBAS) {
            T_NMEA_vNavmanSwitchToBinary(p->pSerialInfo);
            p->bBinaryMsgReceived = FALSE;
            p->eState = NMEA_STATE_NAVMAN_SBAS_1;
        } else if (serial && p->nDataTimeout >= 11) {
            WarmStartOrGiveUp(p);
        } else {
            AcquisitionCheck(p);
        }
        break;
    default:
        break;
    }
}

} // namespace

// Unknown IDs give PORT_INDEX_INVALID, which the callers in this file detect with i < 0.
PORT_INDEX T_NMEA_eGetPortIndex(GPS_SOURCE_ID eSourceID)
{
    switch (eSourceID) {
    case ID_NETWORK_GPS:
        return PORT_INDEX_NETWORK_GPS;
    case ID_GATEWAY_ATTACHED_GPS:
        return PORT_INDEX_GATEWAY_GPS;
    case ID_EXTERNAL_GPS:
        return PORT_INDEX_EXTERNAL_GPS;
    case ID_INTERNAL_GPS:
        return PORT_INDEX_INTERNAL_GPS;
    case ID_REMOTE_EXTERNAL_GPS:
        return PORT_INDEX_REMOTE_EXTERNAL_GPS;
    case ID_REMOTE_INTERNAL_GPS:
        return PORT_INDEX_REMOTE_INTERNAL_GPS;
    case ID_EXTERNAL_AIS:
        return PORT_INDEX_EXTERNAL_AIS;
    case ID_EXTERNAL_AIS2:
        return PORT_INDEX_EXTERNAL_AIS2;
    default:
        return PORT_INDEX_INVALID;
    }
}

// Returns -1 when no row has this ID.
int T_NMEA_nFindInitializationDataIndex(GPS_SOURCE_ID eSourceID)
{
    for (int i = 0; i < 8; i++)
        if (s_aInitializationData[i].eSourceID == eSourceID)
            return i;
    return -1;
}

// Returns nullptr for an unknown source or one whose record is not attached.
NMEA_PORT_INFO* T_NMEA_pGetPortInfo(GPS_SOURCE_ID eSourceID)
{
    const PORT_INDEX i = T_NMEA_eGetPortIndex(eSourceID);
    return i < 0 ? nullptr : s_NMEAPortInfo[i];
}

// Like the getters below, it returns 0 when the port record does not exist.
U32 T_NMEA_u32GetInternalIPFI(void)
{
    const NMEA_PORT_INFO* p = T_NMEA_pGetPortInfo(ID_INTERNAL_GPS);
    return p ? p->u32PFI : 0;
}

U32 T_NMEA_u32GetExternalIPFI(void)
{
    const NMEA_PORT_INFO* p = T_NMEA_pGetPortInfo(ID_EXTERNAL_GPS);
    return p ? p->u32PFI : 0;
}

// ext_flag selects the external or internal GPS; returns 0 when that record is absent.
U32 T_NMEA_u32GetGPSType(BOOLEAN ext_flag)
{
    const NMEA_PORT_INFO* p = T_NMEA_pGetPortInfo(ext_flag ? ID_EXTERNAL_GPS : ID_INTERNAL_GPS);
    return p ? (U32)p->eGPSType : 0;
}

int T_NMEA_u32GetExternalDataTimeout(void)
{
    const NMEA_PORT_INFO* p = T_NMEA_pGetPortInfo(ID_EXTERNAL_GPS);
    return p ? p->nDataTimeout : 0;
}

// Attaches storage on first use and reuses it afterwards, so pointers handed out earlier stay
// valid. Each call sets OFFLINE, clears the flags and counters, and, for serial rows, restores the
// table baud, rewinds the scan and unlocks that UART.
NMEA_PORT_INFO* T_NMEA_pInitPortInfo(GPS_SOURCE_ID eSourceID)
{
    BOOLEAN cog = FALSE;
    // The COG flag stays FALSE if the fetch fails.
    H_DATABASE_bFetchBoolean(FCID_SCCG, &cog, nullptr, nullptr);
    const PORT_INDEX i = T_NMEA_eGetPortIndex(eSourceID);
    const int row = T_NMEA_nFindInitializationDataIndex(eSourceID);
    if (i < 0 || row < 0)
        return nullptr;
    const NMEA_PORT_INITIALIZATION_DATA& d = s_aInitializationData[row];
    // Zeroing happens only when the slot is first attached; after that only the fields listed
    // below are reset.
    if (!s_NMEAPortInfo[i]) {
        memset(&s_aPorts[i], 0, sizeof s_aPorts[i]);
        s_NMEAPortInfo[i] = &s_aPorts[i];
    }
    NMEA_PORT_INFO* p = s_NMEAPortInfo[i];
    if (d.ePortType == NMEA_PORT_TYPE_SERIAL) {
        if (!p->pSerialInfo) {
            memset(&s_aSerial[i], 0, sizeof s_aSerial[i]);
            p->pSerialInfo = &s_aSerial[i];
        }
        if (!p->pRxParseInfo) {
            memset(&s_aParse[i], 0, sizeof s_aParse[i]);
            p->pRxParseInfo = &s_aParse[i];
        }
    }
    p->eState = NMEA_STATE_OFFLINE;
    p->eGPSType = GPS_TYPE_DISCONNECTED;
    p->ePortType = d.ePortType;
    p->eSourceID = d.eSourceID;
    p->GPSWritePriority = d.GPSWritePriority;
    p->fcidGPSStatus = d.fcidGPSStatus;
    p->eSentenceRate = NMEA_SENTENCE_RATE_UNKNOWN;
    p->bCalculateCOG = cog;
    p->bDataReceived = p->bSentenceReceived = p->bBinaryMsgReceived = FALSE;
    p->bConfiguredNavmanSBAS = p->bChannelIsAIS = p->bReceivedVELNED = FALSE;
    p->fLastCOG = 0;
    p->fPositionError = 0;
    p->nDataTimeout = p->nStateTimeout = p->nWarmStarts = 0;
    p->u32PFI = 0;
    p->pnSatsInUse = nullptr;
    p->RMC_Lat = p->RMC_Lon = p->RMC_pre_Lat = p->RMC_pre_Lon = 0;
    if (p->pSerialInfo) {
        NMEA_SERIAL_INFO* s = p->pSerialInfo;
        s->u8Port = d.u8PortNumber;
        s->nBaudRate = s->nNewBaudRate = d.nBaudRate;
        s->RxDataQueue = d.RxDataQueue;
        s->TxDataQueue = d.TxDataQueue;
        s->u8BaudRateIndex = 0;
        s->u8BaudShiftCounter = 0;
        p->pRxParseInfo->eReceiveState = WAITING_DOLLAR;
        // Only UARTs 0 to 2 have lock entries.
        if (s->u8Port < 3) {
            s_aPortStatusArray[s->u8Port].bLocked = FALSE;
            s_aPortStatusArray[s->u8Port].bTimedOutLock = FALSE;
        }
    }
    return p;
}

// Zeroing s_aPorts nulls every pSerialInfo and pRxParseInfo, so s_aSerial and s_aParse are zeroed
// again when T_NMEA_pInitPortInfo reattaches them.
void T_NMEA_vResetState(void)
{
    for (NMEA_PORT_INFO*& p : s_NMEAPortInfo)
        p = nullptr;
    memset(s_aPorts, 0, sizeof s_aPorts);
    for (PORT_SCAN_STATUS& st : s_aPortStatusArray) {
        st.bLocked = FALSE;
        st.bTimedOutLock = FALSE;
    }
    g_NmeaTask = NMEA_TASK_STATE{};
    timerCtr = 1;
    s_nTimeDivider = 2;
    T_NMEA_vResetInitLimit();
    T_NMEA_vCompassMenusOff();
}

void T_NMEA_vLockBaud(NMEA_PORT_INFO* pPort)
{
    if (pPort && pPort->pSerialInfo && pPort->pSerialInfo->u8Port < 3)
        s_aPortStatusArray[pPort->pSerialInfo->u8Port].bLocked = TRUE;
}

BOOLEAN T_NMEA_bIsBaudLocked(U8 u8Uart)
{
    return u8Uart < 3 && s_aPortStatusArray[u8Uart].bLocked;
}

// When the dwell counter is zero, the next table rate is chosen and a dwell of nMinShift + rand()
// % (nMaxShift - nMinShift) is set. Each call then decrements the counter, so with (3, 13) the
// rate is held for 3 to 12 calls.
void T_NMEA_vHandleScanBaudRate(NMEA_PORT_INFO* pPort, int nMinShift, int nMaxShift)
{
    if (!pPort || !pPort->pSerialInfo)
        return;
    if (Quiet() && pPort->eSourceID != ID_INTERNAL_GPS)
        return;
    NMEA_SERIAL_INFO* s = pPort->pSerialInfo;
    if (T_NMEA_bIsBaudLocked(s->u8Port))
        return;
    if (s->u8BaudShiftCounter == 0) {
        s->nNewBaudRate = s_BaudRates[s->u8BaudRateIndex % 3];
        s->u8BaudRateIndex = (U8)((s->u8BaudRateIndex + 1) % 3);
        const int span = nMaxShift - nMinShift;
        s->u8BaudShiftCounter = (U8)(span <= 0 ? nMinShift : nMinShift + rand() % span);
        // The UART is reprogrammed and flushed only when the chosen rate differs from the current
        // one.
        if (s->nNewBaudRate != s->nBaudRate) {
            s->nBaudRate = s->nNewBaudRate;
            U_UART_bChangeBaudRate(s->u8Port, (U32)s->nBaudRate);
            PurgeBoth(s);
        }
    }
    if (s->u8BaudShiftCounter > 0)
        s->u8BaudShiftCounter--;
}

// The list ends at a zero entry and the last slot is kept for that zero, so a list of size 10
// holds at most 9 semaphores. A duplicate or an add to a full list is ignored.
void T_NMEA_vWaitListAdd(SEMA* pWaitList, int nSize, SEMA s)
{
    int i = 0;
    while (i < nSize - 1 && pWaitList[i] != 0) {
        if (pWaitList[i] == s)
            return;
        i++;
    }
    if (i < nSize - 1) {
        pWaitList[i] = s;
        pWaitList[i + 1] = 0;
    }
}

// Copies the remaining entries forward in order, then fills the rest with zeros so the list stays
// zero-terminated.
void T_NMEA_vWaitListRemove(SEMA* pWaitList, int nSize, SEMA s)
{
    int out = 0;
    for (int i = 0; i < nSize && pWaitList[i] != 0; i++)
        if (pWaitList[i] != s)
            pWaitList[out++] = pWaitList[i];
    for (int i = out; i < nSize; i++)
        pWaitList[i] = 0;
}

void T_NMEA_vHandleTimer(SEMA* pWaitList)
{
    if (timerCtr < 40) {
        timerCtr++;
    } else if (timerCtr == 40) {
        timerCtr = 41;
        NMEA_PORT_INFO* ext = s_NMEAPortInfo[PORT_INDEX_EXTERNAL_GPS];
        if (ext && !ext->bSentenceReceived && !ext->bBinaryMsgReceived) {
            U_UART_bReleaseChannel(2, TRUE);
            if (pWaitList)
                T_NMEA_vWaitListRemove(pWaitList, 10, SEMA_QUEUE_RX2);
        }
    }
    for (NMEA_PORT_INFO* p : s_NMEAPortInfo) {
        if (!p)
            continue;
        p->nStateTimeout++;
        p->nDataTimeout++;
        const NMEA_STATE before = p->eState;
        TickPort(p);
        // A state change zeroes the state timeout, so every state's timeout counts from its entry.
        if (p->eState != before)
            p->nStateTimeout = 0;
    }
    if (Quiet())
        return;
    // The period is decremented while it is non-negative. When it reaches 0, all three UART locks
    // are set and the scan timeout is flagged. On the next tick it becomes -1, and after that the
    // else branch runs.
    if (g_NmeaTask.s8AcquisitionPeriod >= 0) {
        g_NmeaTask.s8AcquisitionPeriod--;
        if (g_NmeaTask.s8AcquisitionPeriod == 0) {
            for (PORT_SCAN_STATUS& st : s_aPortStatusArray)
                st.bLocked = TRUE;
            g_NmeaTask.bPortScanTimeOut = TRUE;
            if (g_NmeaTask.sbNmeaOutOn)
                H_DATABASE_bUpdateEverythingBoolean(FCID_SNOE, TRUE, P_NORMAL, D_UNKNOWN, nullptr,
                                                    DB_NEVER_EXPIRES);
        }
    } else if (--s_nTimeDivider < 1) {
        T_NMEA_vHandleTransmit();
        s_nTimeDivider = 2;
    }
}
