// Heading compass: command sentences and the compass menus' state.
#include <cstdio>

#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "kernel/h_memory.h"
#include "kernel/l_queue.h"
#include "kernel/l_sema.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "position/t_nmea.h"
#include "position/u_uart.h"
#include "ui/u_menu.h"

namespace {

// TRUE while the Heading_Offset and Heading_Line menus are registered under Nav.
// T_NMEA_vUpdateNavCompassMenus compares against it so that it registers or unregisters only when
// the state changes. T_NMEA_vCompassMenusOff clears it without unregistering anything, so the next
// update registers the menus again.
BOOLEAN s_bCompassMenusOn;
// Bounds the normal-mode retries in T_NMEA_vCompassCalibrationStop.
constexpr int kStopAttempts = 5; // a compass that is gone must not hold the menu task

// Puts one integer into a sentence template and sends it on port 2. For example,
// "$PQRV153,%d*XX\r\n" with 5 becomes "$PQRV153,5*XX\r\n". Text longer than 47 characters is cut
// off by snprintf.
void SendCommand(const char* fmt, S32 value)
{
    char tmpl[48];
    snprintf(tmpl, sizeof tmpl, fmt, (int)value);
    T_NMEA_vSendSentence(2, tmpl);
}

// Waits up to ten ticks for one byte of the external port and drops it.
bool TakeOneByte(void)
{
    U16 w;
    // Ten tries with a pause after each miss, then one last try. A byte that arrives during the
    // final pause still counts.
    for (int i = 0; i < 10; i++) {
        if (L_QUEUE_Get(Q_RECEIVE_UART2, &w) == 0)
            return true;
        T_NMEA_vPause(500);
    }
    return L_QUEUE_Get(Q_RECEIVE_UART2, &w) == 0;
}

// Each table ends with an all-zero row. The rate range of 1 to 10 matches the range that
// T_NMEA_vSendCompassHeadingRate accepts.
const MENU_LIMITS kHeadingOffset[] = {{U_NONE, -30.0f, 30.0f, 1.0f}, {U_NONE, 0, 0, 0}};
const MENU_LIMITS kHeadingRate[] = {{U_NONE, 1.0f, 10.0f, 1.0f}, {U_NONE, 0, 0, 0}};

// The calibration item shows the step the next press takes.
void RegisterCalibration(bool running)
{
    // The item for the other state is removed first, so only one of Start and Stop appears under
    // Accessories. Both use the MENU_COMPASS_CALIBRATION slot.
    U_MENU_bUnregisterMainMenuItem(running ? &Compass_Calibration_Start : &Compass_Calibration_Stop, &Accessories);
    if (running)
        U_MENU_bRegisterMainActionMenu(&Compass_Calibration_Stop, &Accessories, MENU_COMPASS_CALIBRATION,
                                       T_NMEA_vCompassCalibrationStop, FALSE, M_ADVANCED);
    else
        U_MENU_bRegisterMainActionMenu(&Compass_Calibration_Start, &Accessories, MENU_COMPASS_CALIBRATION,
                                       T_NMEA_vCompassCalibrationStart, FALSE, M_ADVANCED);
}

void Post(CMD_ID cmd, S32 value)
{
    // The setters only queue the command id and value in a zeroed message to M_NMEA. The sentence
    // goes out on the port later, when the mailbox's reader handles the id.
    auto* m = static_cast<COMPASS_MSG*>(H_MEMORY_pvCalloc(1, sizeof(COMPASS_MSG)));
    m->Header.Cmd = cmd;
    m->s32CompassCmd = value;
    L_MBOX_Send(M_NMEA, &m->Header.msghdr, 3, 0);
}

} // namespace

void T_NMEA_vSendCompassHeadingRate(S32 s32Hz)
{
    // Values outside 1 to 10 are dropped without any sentence being sent.
    if (s32Hz >= 1 && s32Hz <= 10)
        SendCommand("$PQRV153,%d*XX\r\n", s32Hz);
}

BOOLEAN T_NMEA_bHandleCompassCommand(CMD_ID eCmd, S32 v)
{
    // Every compass id returns TRUE, even when the value is out of range and nothing is sent.
    // FALSE means the id is not a compass command.
    switch (eCmd) {
    case CMD_ID_COMPASS_HDG_RATE:
        T_NMEA_vSendCompassHeadingRate(v);
        return TRUE;
    case CMD_ID_COMPASS_PNR_RATE:
        if (v >= 1 && v <= 10)
            SendCommand("$PQRV154,%d*XX\r\n", v);
        return TRUE;
    case CMD_ID_COMPASS_TEST_CMD:
        if (v >= 1 && v <= 5)
            SendCommand("$PQRV151,%d*XX\r\n", v);
        return TRUE;
    case CMD_ID_COMPASS_BAUD_RATE:
        // The sentence goes out at the old rate before the local UART switches, so the compass
        // hears it at the rate it is listening on. If the port info is missing, nothing is sent.
        if (v == 4800 || v == 9600 || v == 38400) {
            NMEA_PORT_INFO* ext = T_NMEA_pGetPortInfo(ID_EXTERNAL_GPS);
            if (!ext || !ext->pSerialInfo)
                return TRUE;
            SendCommand("$PQRV152,%d*XX\r\n", v);
            ext->pSerialInfo->nBaudRate = ext->pSerialInfo->nNewBaudRate = v;
            U_UART_bChangeBaudRate(2, (U32)v);
        }
        return TRUE;
    case CMD_ID_COMPASS_MODE_CMD:
        if (v >= 1 && v <= 4) {
            SendCommand("$PQRV150,%1d*XX\r\n", v);
            // Outside the test mode, one byte from the external port is taken and dropped after
            // the command.
            if (v != COMPASS_TEST_MODE)
                TakeOneByte();
        }
        return TRUE;
    default:
        return FALSE;
    }
}

void T_NMEA_vSetCompassMode(COMPASS_MODE eMode)
{
    Post(CMD_ID_COMPASS_MODE_CMD, eMode);
}

void T_NMEA_vSetCompassBaudRate(COMPASS_BAUD eBaud)
{
    Post(CMD_ID_COMPASS_BAUD_RATE, eBaud);
}

void T_NMEA_vSetCompassMsgRate(COMPASS_MSG_TYPE eType, S8 rateInHz)
{
    // Other message types have no command: nothing is sent.
    if (eType == HDG_MSG)
        Post(CMD_ID_COMPASS_HDG_RATE, rateInHz);
    else if (eType == PNR_MSG)
        Post(CMD_ID_COMPASS_PNR_RATE, rateInHz);
}

void T_NMEA_vRunCompassTest(COMPASS_TEST eTest)
{
    Post(CMD_ID_COMPASS_TEST_CMD, eTest);
}

void T_NMEA_vUpdateNavCompassMenus(void)
{
    // A failed fetch leaves FCID_IPCD read as FALSE.
    BOOLEAN ipcd = FALSE;
    H_DATABASE_bFetchBoolean(FCID_IPCD, &ipcd, nullptr, nullptr);
    BOOLEAN want;
    // Once a compass is identified, the menus are registered once and never removed here.
    // Otherwise FCID_IPCD decides both registering and removing.
    if (g_NmeaTask.bcompassIdentified) {
        if (s_bCompassMenusOn)
            return;
        want = TRUE;
    } else {
        want = ipcd ? TRUE : FALSE;
        if (want == s_bCompassMenusOn)
            return;
        if (!want) {
            s_bCompassMenusOn = FALSE;
            U_MENU_bUnregisterMainMenuItem(&Heading_Offset, &Nav);
            U_MENU_bUnregisterMainMenuItem(&Heading_Line, &Nav);
            return;
        }
    }
    s_bCompassMenusOn = TRUE;
    static const MENU_TEXT kOffOn[] = {&Off, &On};
    static const U32 kZeroOne[] = {0, 1};
    U_MENU_bRegisterMainSliderMenu(&Heading_Offset, &Nav, MENU_HEADING_OFFSET, FCID_SCHO, kHeadingOffset, nullptr,
                                   nullptr, nullptr, M_ADVANCED);
    U_MENU_bRegisterMainSelectorMenu(&Heading_Line, &Nav, MENU_HEADING_LINE, FCID_SNHL, 2, kOffOn, kZeroOne,
                                     M_ADVANCED);
    // The register path also publishes the pitch, roll and heading items with no expiry and wakes
    // the info box.
    H_DATABASE_bUpdateEverythingU32(FCID_BPTH, FCID_IPTH, P_NORMAL, D_FCID, &Pitch, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingU32(FCID_BROL, FCID_IROL, P_NORMAL, D_FCID, &Roll, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingU32(FCID_BHDI, FCID_IHDC, P_NORMAL, D_FCID, &Heading, DB_NEVER_EXPIRES);
    L_SEMA_Signal(SEMA_INFOBOX_UPDATE);
}

void T_NMEA_vRegisterCompassSuperUserMenus(void)
{
    U_MENU_bRegisterMainSliderMenu(&HDG_Frequency, &Setup, NO_PRIORITY, FCID_CHDR, kHeadingRate, nullptr, nullptr,
                                   nullptr, M_ADVANCED);
    // The super-user menus start with the calibration item in its Start form.
    RegisterCalibration(false);
}

void T_NMEA_vCompassMenusOff(void)
{
    s_bCompassMenusOn = FALSE;
}

BOOLEAN T_NMEA_bCompassMenusOn(void)
{
    return s_bCompassMenusOn;
}

void T_NMEA_vCompassCalibrationStart(void)
{
    // The compass is put into test mode before the hard-iron run starts. As in the command
    // handler, no byte is taken after test mode.
    SendCommand("$PQRV150,%1d*XX\r\n", COMPASS_TEST_MODE);
    T_NMEA_vPause(10);
    SendCommand("$PQRV151,%d*XX\r\n", TEST_RUN_HARD_IRON_CAL);
    RegisterCalibration(true);
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
}

void T_NMEA_vCompassCalibrationStop(void)
{
    SendCommand("$PQRV151,%d*XX\r\n", TEST_STOP_HARD_IRON_CAL);
    T_NMEA_vPause(500);
    // The loop stops at the first byte received. The menu goes back to Start whether or not a byte
    // ever came.
    for (int i = 0; i < kStopAttempts; i++) {
        SendCommand("$PQRV150,%1d*XX\r\n", COMPASS_NORMAL_MODE);
        if (TakeOneByte())
            break;
    }
    RegisterCalibration(false);
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
}
