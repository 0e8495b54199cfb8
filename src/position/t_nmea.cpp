// NMEA task: start-up, the wait loop, commands and settings.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <unistd.h>
#include <sys/syscall.h>

#include "core/h_items.h"
#include "core/u_task_mailbox.h"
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
#include "position/t_uart.h"
#include "position/u_uart.h"

namespace {

constexpr int kWaitListSize = 10;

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

BOOLEAN s_bDiagnosticMode;
BOOLEAN s_bSavedSVGD;
TIMER_INFO* s_pNMEATimer;

void Default(FOURCHARID key, U32 value, U32 prio, DATA_TYPE type)
{
    H_DATABASE_bUpdateEverythingU32(key, value, prio, type, nullptr, DB_NEVER_EXPIRES);
}

void SendRate(S32 view)
{
    auto* m = static_cast<GPS_RATE_MSG*>(H_MEMORY_pvCalloc(1, sizeof(GPS_RATE_MSG)));
    m->Header.Cmd = CMD_ID_NMEA_GPS_RATE;
    m->eView = view;
    L_MBOX_Send(M_NMEA, &m->Header.msghdr, 3, 0);
}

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
    const bool keep = g_NmeaTask.u32SystemState == STATE_SIMULATION || g_NmeaTask.u32SystemState == STATE_POINT_OF_SALE;
    H_DATABASE_bUpdateEverythingU32(FCID_CGPS, value, P_SELECTED_GPS_OVERRIDE, D_UNKNOWN, nullptr,
                                    keep ? DB_NEVER_EXPIRES : 4);
}

void HandleNewData(const MESSAGE_NEW_DATA* m)
{
    const U32 v = m->dbValue.u32Val;
    NMEA_PORT_INFO* ext = T_NMEA_pGetPortInfo(ID_EXTERNAL_GPS);
    NMEA_PORT_INFO* in = T_NMEA_pGetPortInfo(ID_INTERNAL_GPS);
    switch (m->FourCharId) {
    case FCID_SGSC:
        for (NMEA_PORT_INFO* p : {in, ext})
            if (p && p->eGPSType == GPS_TYPE_UBLOX) {
                T_NMEA_vSendGnssConfig(p, v ? TRUE : FALSE);
                T_NMEA_vPause(10);
            }
        break;
    case FCID_SNOE:
        g_NmeaTask.sbNmeaOutOn = v ? TRUE : FALSE;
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
    case FCID_SGPO:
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

void RunSystem(SEMA* waitList)
{
    NMEA_PORT_INFO* in = T_NMEA_pGetPortInfo(ID_INTERNAL_GPS);
    NMEA_PORT_INFO* ext = T_NMEA_pGetPortInfo(ID_EXTERNAL_GPS);
    const U32 st = g_NmeaTask.u32SystemState;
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
    if (!s_pNMEATimer)
        s_pNMEATimer = L_TIMER_Allocate();
    if (s_pNMEATimer)
        L_TIMER_Start(s_pNMEATimer, 500, 500, SEMA_TIMER_NMEA);
    g_NmeaTask.s8AcquisitionPeriod = 40;
    if (st == STATE_BURN_IN || st == STATE_POINT_OF_SALE) {
        for (U8 u = 0; u < 3; u++)
            T_NMEA_vSetUartBaud(u, 4800);
        for (NMEA_PORT_INFO* p : {in, ext})
            T_NMEA_vLockBaud(p);
    }
    if (st == STATE_SIMULATION || st == STATE_POINT_OF_SALE)
        L_SEMA_Signal(SEMA_GPS_DETECTED);
    else
        g_NmeaTask.bIgnoreInput = FALSE;
    if (st == STATE_DIAGNOSTIC) {
        s_bDiagnosticMode = TRUE;
        BOOLEAN svgd = FALSE;
        H_DATABASE_bFetchBoolean(FCID_SVGD, &svgd, nullptr, nullptr);
        s_bSavedSVGD = svgd;
        H_DATABASE_bUpdateValueBoolean(FCID_SVGD, TRUE, P_NORMAL);
    }
    (void)waitList;
}

void PassThrough(void)
{
    U16 w;
    while (L_QUEUE_Get(Q_RECEIVE_UART2, &w) == 0) {
        const BYTE b = (BYTE)w;
        T_NMEA_bTransmit(1, &b, 1);
    }
}

} // namespace

void T_NMEA_vSetDefaultSettings(BOOLEAN bForceFactoryDefaults)
{
    const U32 prio = bForceFactoryDefaults ? P_NORMAL : P_DEFAULT_SETTING;
    Default(FCID_SNOE, FALSE, prio, D_UNKNOWN);
    Default(FCID_SNGE, TRUE, prio, D_UNKNOWN);
    Default(FCID_SNNE, TRUE, prio, D_UNKNOWN);
    Default(FCID_SNTP, 0, prio, D_UNKNOWN);
    Default(FCID_SVGD, FALSE, prio, D_UNKNOWN);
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
    BOOLEAN out = FALSE;
    H_DATABASE_bFetchBoolean(FCID_SNOE, &out, nullptr, nullptr);
    g_NmeaTask.sbNmeaOutOn = out;
}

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
        const char* fmt = m->eMsgtype == BLUETOOTH_TYPE_STATUS        ? "$PQRV127,%02x*"
                          : m->eMsgtype == BLUETOOTH_TYPE_SET_MODE    ? "$PQRV126,%02x*"
                          : m->eMsgtype == BLUETOOTH_TYPE_BAUDRATE    ? "$PQRV128,%02x*"
                          : m->eMsgtype == BLUETOOTH_TYPE_POLLINGRATE ? "$PQRV129,%02x*"
                                                                      : nullptr;
        if (!ext || !ext->pSerialInfo || !fmt)
            break;
        char tmpl[32], out[40];
        snprintf(tmpl, sizeof tmpl, fmt, m->u8Value);
        const int n = T_NMEA_nFinishSentence(tmpl, out, sizeof out);
        T_NMEA_bTransmit(2, out, n);
        auto* r = static_cast<MSG_BLUETOOTH_REMOTE_GENERIC*>(H_MEMORY_pvCalloc(1, sizeof(MSG_BLUETOOTH_REMOTE_GENERIC)));
        r->Header.Cmd = CMD_ID_BLUETOOTH_REMOTE_RX;
        r->eMsgtype = BLUETOOTH_TYPE_CHECKSUM;
        r->u8Value = (U8)strtoul(out + n - 4, nullptr, 16);
        L_MBOX_Send(M_BT_REMOTE, &r->Header.msghdr, 3, 0);
        break;
    }
    default:
        break;
    }
}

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
    L_MUTEX_LockWait(RES_AIS_DATA);
    ais_InitStruct(T_NMEA_pGetAisPool());
    L_MUTEX_Unlock(RES_AIS_DATA);
    H_DATABASE_bRegisterForDataWithConditions(FCID_GPSC, M_NMEA, TRUE, TRUE, FALSE);
    U32 sgpo;
    BOOLEAN valid = FALSE;
    if (H_DATABASE_bFetchU32(FCID_SGPO, &sgpo, &valid, nullptr) && valid)
        g_NmeaTask.U32UbloxGPSFreq = sgpo;
    H_DATABASE_bRegisterForDataWithConditions(FCID_SGPO, M_NMEA, TRUE, FALSE, TRUE);
    g_NmeaTask.cEfuseOtpString[0] = 0;
    g_NmeaTask.cEfuseLlcString[0] = 0;
    H_DATABASE_bRegisterForDataWithConditions(FCID_SDBO, M_NMEA, TRUE, FALSE, FALSE);
    H_DATABASE_bRegisterForDataWithConditions(FCID_SGSC, M_NMEA, TRUE, FALSE, FALSE);
    H_DATABASE_bRegisterForDataWithConditions(FCID_CHDR, M_NMEA, TRUE, FALSE, FALSE);

    s_pNMEATimer = L_TIMER_Allocate();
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
            while (MsgHeader* h = L_MBOX_Receive(M_NMEA)) {
                T_NMEA_vHandleMessage(reinterpret_cast<GENERIC_MESSAGE*>(h), waitList);
                H_MEMORY_vDumpMail(h);
            }
            break;
        case SEMA_QUEUE_RX1:
            T_NMEA_vHandleReceive(g_NmeaTask.bIgnoreInput, T_NMEA_pGetPortInfo(ID_INTERNAL_GPS));
            break;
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
            if (s < 0)
                L_TASK_ExitIfStopped();
            break;
        }
    }
}
