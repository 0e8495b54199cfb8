/*
 * Runs the speed task. T_SPEED_vInit writes default settings and starts the sensor and a periodic
 * timer, and T_SPEED_vMain then waits on the mailbox and timer semaphores. Each timer tick polls
 * the water-speed sensor (simulated in point-of-sale mode), applies the calibration percentage
 * and, from the second valid reading on, publishes water speed. Speed over ground, or water speed
 * when that is missing, feeds the trip log. The first speed registers menus and boxes and resumes
 * the stored distance and time; later speeds add distance and whole seconds and republish the
 * average.
 */
#include "sensors/t_speed.h"

#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <new>

#include "core/h_database.h"
#include "core/h_databox.h"
#include "core/h_items.h"
#include "core/h_sysstate.h"
#include "core/h_units.h"
#include "core/u_lang_texts.h"
#include "core/u_menu_ids.h"
#include "core/u_task_mailbox.h"
#include "kernel/h_memory.h"
#include "kernel/l_log.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "platform/h_speed.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "sensors/t_speed_internal.h"
#include "ui/u_info.h"
#include "ui/u_menu.h"

namespace tspeed {
namespace {
SpeedTask s_speed;
} // namespace

SpeedTask& State() { return s_speed; }

// Releases a running poll timer before replacing the state, then sets the simulated speed to its
// minimum and the random source used by T_SPEED_fSimulateSpeed to rand.
void ResetState()
{
    if (s_speed.pPollTimer != nullptr)
        L_TIMER_Release(s_speed.pPollTimer);
    s_speed = SpeedTask{};
    s_speed.fCurrentSpeed = 4.0f;
    s_speed.pfnRand = rand;
}

} // namespace tspeed

using tspeed::s_speed;

namespace {

// Time-outs of "ISTW" and "ISPD" are longer than the 1000-tick poll period, so a single missed
// poll leaves them valid.
constexpr U32 kWaterSpeedTimeOut = 4; // s
constexpr U32 kTripSpeedTimeOut = 2;  // s
constexpr TICKS kPollPeriod = 1000;
constexpr U32 kSpeedBoxWindow = 4;
constexpr S32 kDefaultCalibration = 0;
constexpr U32 kDefaultSpeedUnit = U_MPH;
constexpr U32 kDefaultDistanceUnit = U_STAT_MILES;

// The zero ends the list of semaphores L_SEMA_WaitMultiple waits on.
const SEMA kWaitList[] = {SEMA_MBOX_SPEED, SEMA_TIMER_SPEED, 0};

// The demonstration's speed changes, one picked at random each second.
const float kSimulatedSteps[10] = {1.25f, 1.0f, 0.75f, 0.5f, 0.25f, -0.25f, -0.5f, -0.75f, -1.0f, -1.25f};
// The simulated speed stays within these bounds; T_SPEED_fSimulateSpeed restarts at the minimum
// when a step leaves them.
constexpr float kSimulatedMin = 4.0f, kSimulatedMax = 9.9f;

// Calibration percent, -20 to 20 in steps of 1.
const MENU_LIMITS kCalibrationLimits[] = {{U_NONE, -20.0f, 20.0f, 1.0f}, {U_NONE, 0, 0, 0}};
// Parallel name and value arrays; the counts 3 and 4 passed in RegisterSpeedMenus must match their
// lengths.
const MENU_TEXT kSpeedUnitNames[] = {&kph_LC, &mph_LC, &kts_LC};
const U32 kSpeedUnitValues[] = {U_KPH, U_MPH, U_KNOTS};
const MENU_TEXT kDistanceUnitNames[] = {&Meters_Kilometers, &Meters_Nautical_Miles, &Feet_Statute_Miles,
                                        &Feet_Nautical_Miles};
const U32 kDistanceUnitValues[] = {U_KM, U_NAUT_MILES_M, U_STAT_MILES, U_NAUT_MILES_FT};

// Renderer for the trip-log box, set through T_SPEED_vSetTripLogBoxHook; while it is null no
// trip-log box is registered.
SPEED_INFOBOX_RENDER s_pfnTripLogBox = nullptr;

void Subscribe(FOURCHARID id)
{
    if (!H_DATABASE_bRegisterForDataWithConditions(id, M_SPEED, TRUE, FALSE, FALSE)) {
        ERROR_error(__FILE__, __LINE__, "T_SPEED: Database problem");
        U_RESET_vReset(FALSE, FALSE);
    }
}

void SetModeFlags(SYSTEM_STATE eState)
{
    // Only the point-of-sale and inline-test states set a flag; every other state clears both.
    s_speed.bPOS_mode = eState == STATE_POINT_OF_SALE ? TRUE : FALSE;
    s_speed.bInlinetest_mode = eState == STATE_INLINE_TEST ? TRUE : FALSE;
}

void HandleRunSystem()
{
    SYSTEM_STATE eState = STATE_STARTUP;
    // The state is taken once: later CMD_ID_RUN_SYSTEM messages keep the flags, and "CCST" updates
    // keep only bPOS_mode current.
    if (!s_speed.bSystemRunning && H_SYSSTATE_bFetch(&eState)) {
        SetModeFlags(eState);
        s_speed.bSystemRunning = TRUE;
    }
    Subscribe(FCID_CCST);
}

void HandleNewData(const MESSAGE_NEW_DATA* m)
{
    // The calibration is a signed percentage applied from the next poll; a "CCST" change turns
    // point-of-sale mode on or off but leaves the inline-test flag alone.
    if (m->FourCharId == FCID_SCAS)
        s_speed.s32SpeedCalibration = m->dbValue.s32Val;
    else if (m->FourCharId == FCID_CCST)
        s_speed.bPOS_mode = m->dbValue.u32Val == STATE_POINT_OF_SALE ? TRUE : FALSE;
}

void HandleShutdown()
{
    if (s_speed.pPollTimer != nullptr)
        L_TIMER_Release(s_speed.pPollTimer);
    // Nulled so ResetState does not release the same timer again.
    s_speed.pPollTimer = nullptr;
}

// Runs in the speed task only, so no trip step is half done meanwhile. The
// milliseconds not yet counted stay.
void ResetTripLog()
{
    s_speed.fTimeLogDistance = 0.0f;
    H_DATABASE_bUpdateValueFloat(FCID_STLD, 0.0f, P_NORMAL);
    s_speed.u32TimeLogTime = 0;
    H_DATABASE_bUpdateValueU32(FCID_STLT, 0, P_NORMAL);
}

void HandleWaterSpeedDetected(float fSpeed)
{
    // After the first reading, readings only update the value; the menu, the box and the item's 4
    // s time-out are set up once.
    if (s_speed.bWaterSpeedDetected) {
        H_DATABASE_bUpdateValueFloat(FCID_ISTW, fSpeed, P_NORMAL);
        return;
    }
    s_speed.bWaterSpeedDetected = TRUE;
    U_MENU_bRegisterMainProgBarMenu(&Speed_Calibration, &Setup, MENU_SPEED_CALIBRATION, FCID_SCAS,
                                    kCalibrationLimits, nullptr, nullptr, &Percent, M_ADVANCED);
    H_DATABASE_bUpdateEverythingU32(FCID_BSTW, FCID_ISTW, P_NORMAL, D_FCID, &Water_Speed, DB_NEVER_EXPIRES);
    L_SEMA_Signal(SEMA_INFOBOX_UPDATE);
    H_DATABASE_bUpdateEverythingFloat(FCID_ISTW, fSpeed, P_NORMAL, D_SPEED, nullptr, kWaterSpeedTimeOut);
}

void RegisterSpeedMenus()
{
    U_MENU_bRegisterMainSelectorMenu(&Units_Speed, &Setup, MENU_UNITS_SPEED, FCID_SUSP, 3, kSpeedUnitNames,
                                     kSpeedUnitValues, M_BASIC);
    U_MENU_bRegisterMainSelectorMenu(&Units_Distance, &Setup, MENU_UNITS_DISTANCE, FCID_SUDS, 4, kDistanceUnitNames,
                                     kDistanceUnitValues, M_BASIC);
    // The action runs T_SPEED_vResetTripLog, which hands the reset to this task by mail.
    U_MENU_bRegisterMainActionMenu(&Triplog_Reset, &Setup, MENU_RESET_TRIP_LOG, T_SPEED_vResetTripLog, TRUE,
                                   M_ADVANCED);
}

// Outside the demonstration the speed box is placed once in the unit's life.
void AskForSpeedBox()
{
    BOOLEAN placed = FALSE;
    H_DATABASE_bFetchBoolean(FCID_SFSP, &placed, nullptr, nullptr);
    // In point-of-sale mode the box is asked for even when placed before.
    if (placed && !s_speed.bPOS_mode)
        return;
    // "SFSP" is set only when the info box took the request, so a refused request leaves it unset.
    if (U_INFO_bDisplayInInfoBox(FCID_BSPD, kSpeedBoxWindow))
        H_DATABASE_bUpdateValueBoolean(FCID_SFSP, TRUE, P_NORMAL);
}

// The trip-log item as stored, made with `value` when it never was.
DB_DATA_TYPE ReadOrSetDefault(FOURCHARID id, DATA_TYPE type, DB_DATA_TYPE value)
{
    const DB_ATTRIBUTES attr = {type, nullptr, DB_NEVER_EXPIRES};
    H_DATABASE_vReadOrSetDefault(id, &value, P_NORMAL, &attr);
    return value;
}

void HandleSpeedDetected(float fSpeed)
{
    s_speed.bSpeedDetected = TRUE;
    RegisterSpeedMenus();
    // The trip-log box is published only when a hook was set before this first detection and its
    // renderer was accepted.
    if (s_pfnTripLogBox != nullptr &&
        T_INFO_bRegisterBoxRenderer(FCID_BTLX, reinterpret_cast<const void*>(s_pfnTripLogBox)))
        H_DATABASE_bUpdateEverythingVoidPointer(FCID_BTLX, reinterpret_cast<void*>(s_pfnTripLogBox), P_NORMAL,
                                                D_POINTER, &Triplog, DB_NEVER_EXPIRES);
    AskForSpeedBox();
    L_SEMA_Signal(SEMA_INFOBOX_UPDATE);
    // Starts the interval TripStep measures; the return is discarded, so time before the first
    // speed is not logged.
    L_TIMER_GetElapsed(&s_speed.nTicks);
    s_speed.nExcessTicks = 0;
    H_DATABASE_bUpdateEverythingFloat(FCID_ISPD, fSpeed, P_NORMAL, D_SPEED, nullptr, kTripSpeedTimeOut);
    // The trip log is resumed from the stored distance and seconds, which default to 0.
    s_speed.fTimeLogDistance = ReadOrSetDefault(FCID_STLD, D_DISTANCE, DB_DATA_FLOAT(0.0f)).fVal;
    s_speed.u32TimeLogTime = ReadOrSetDefault(FCID_STLT, D_TIME, DB_DATA_U32(0)).u32Val;
    float average = 0.0f;
    // Average is distance per logged second, 0 before any whole second, e.g. 900 in 100 s gives 9.
    if (s_speed.u32TimeLogTime != 0)
        average = s_speed.fTimeLogDistance / (float)s_speed.u32TimeLogTime;
    H_DATABASE_bUpdateEverythingFloat(FCID_ITLS, average, P_NORMAL, D_SPEED, nullptr, DB_NEVER_EXPIRES);
    log_me("[%d]%s: speed detected, trip log %.0f m in %u s", __LINE__, __func__, (double)s_speed.fTimeLogDistance,
           (unsigned)s_speed.u32TimeLogTime);
}

void TripStep(float fSpeed)
{
    // Ticks count as milliseconds: distance grows by speed times elapsed/1000, and the leftover
    // keeps fractions of a second. E.g. a leftover of 400 plus 1250 elapsed makes 1650: one second
    // is added to the log time and 650 stay.
    const TICKS elapsed = L_TIMER_GetElapsed(&s_speed.nTicks);
    s_speed.nExcessTicks += elapsed;
    s_speed.fTimeLogDistance = (float)(s_speed.fTimeLogDistance + (double)fSpeed * 0.001 * elapsed);
    s_speed.u32TimeLogTime += s_speed.nExcessTicks / 1000;
    s_speed.nExcessTicks %= 1000;
    H_DATABASE_bUpdateValueFloat(FCID_ISPD, fSpeed, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(FCID_STLD, s_speed.fTimeLogDistance, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_STLT, s_speed.u32TimeLogTime, P_NORMAL);
    // Divides by the exact time including the leftover, in double, e.g. 95 over 9 s and 500 ms
    // gives 10.0; it stays 0 until a whole second is logged.
    double average = 0.0;
    if (s_speed.u32TimeLogTime != 0)
        average = (double)s_speed.fTimeLogDistance /
                  ((double)s_speed.u32TimeLogTime + (double)s_speed.nExcessTicks * 0.001);
    H_DATABASE_bUpdateValueFloat(FCID_ITLS, (float)average, P_NORMAL);
}

void HandlePollTimer()
{
    // Before CMD_ID_RUN_SYSTEM arrives, the sensor is polled only in the inline-test state, which
    // then counts as running with its flags set.
    if (!s_speed.bSystemRunning) {
        SYSTEM_STATE eState = STATE_STARTUP;
        if (!H_SYSSTATE_bFetch(&eState) || eState != STATE_INLINE_TEST)
            return;
        SetModeFlags(STATE_INLINE_TEST);
        s_speed.bSystemRunning = TRUE;
    }
    T_SPEED_vPollSensor();
}

} // namespace

// Takes effect only if set before the first speed is detected.
void T_SPEED_vSetTripLogBoxHook(SPEED_INFOBOX_RENDER pfnRender) { s_pfnTripLogBox = pfnRender; }

float T_SPEED_fSimulateSpeed(void)
{
    // A random walk: rand() % 10 picks a step, and leaving 4.0 to 9.9 either way restarts at 4.0,
    // e.g. 9.5 + 1.25 = 10.75 gives 4.0, as does 4.0 - 0.25.
    const unsigned pick = (unsigned)s_speed.pfnRand() % 10u;
    s_speed.fCurrentSpeed += kSimulatedSteps[pick];
    if (s_speed.fCurrentSpeed > kSimulatedMax || s_speed.fCurrentSpeed < kSimulatedMin)
        s_speed.fCurrentSpeed = kSimulatedMin;
    return s_speed.fCurrentSpeed;
}

void T_SPEED_vPollSensor(void)
{
    float fWater = 0.0f;
    BOOLEAN bValid = H_SPEED_bGetSpeed(&fWater);
    // Without a valid reading, the demonstration supplies a simulated one.
    if (!bValid && s_speed.bPOS_mode) {
        fWater = T_SPEED_fSimulateSpeed();
        bValid = TRUE;
    }
    // In inline test the very first valid reading already counts as confirmed.
    if (s_speed.bInlinetest_mode)
        s_speed.bFirstPaddleWheelDetected = TRUE;
    if (bValid) {
        // Applies the calibration as a percentage: with 5, a reading of 8.0 becomes 8.0 + 0.05 *
        // 8.0 = 8.4.
        fWater = fWater + (float)s_speed.s32SpeedCalibration * 0.01f * fWater;
        // One valid reading alone may be a glitch: water speed from the second.
        if (s_speed.bFirstPaddleWheelDetected)
            HandleWaterSpeedDetected(fWater);
        s_speed.bFirstPaddleWheelDetected = TRUE;
    } else {
        // An invalid reading restarts the two-reading confirmation.
        s_speed.bFirstPaddleWheelDetected = FALSE;
    }

    float fSpeed = 0.0f;
    // Speed over ground is preferred for the trip log; water speed stands in only when valid, and
    // with neither the poll logs nothing.
    if (!H_DATABASE_bFetchValidFloat(FCID_ISOG, &fSpeed)) {
        if (!bValid)
            return;
        fSpeed = fWater;
    }
    // The first speed sets the trip log up and is not itself added; each later one advances it.
    if (!s_speed.bSpeedDetected)
        HandleSpeedDetected(fSpeed);
    else
        TripStep(fSpeed);
}

// Writes the defaults at normal priority; clearing "SFSP" lets the speed box be offered again.
void T_SPEED_vSetDefaultSettings(void)
{
    H_DATABASE_bUpdateValueS32(FCID_SCAS, kDefaultCalibration, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_SUDS, kDefaultDistanceUnit, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_SUSP, kDefaultSpeedUnit, P_NORMAL);
    H_DATABASE_bUpdateValueBoolean(FCID_SFSP, FALSE, P_NORMAL);
}

// Called as a menu action outside this task, so it only mails CMD_ID_RESET_TRIP_LOG to the speed
// mailbox; the key click is confirmed even when the send fails and the message is freed.
void T_SPEED_vResetTripLog(void)
{
    auto* m = new (H_MEMORY_pvMalloc(sizeof(GENERIC_MESSAGE))) GENERIC_MESSAGE();
    m->Cmd = CMD_ID_RESET_TRIP_LOG;
    if (L_MBOX_Send(M_SPEED, &m->msghdr, 3, 0) != 0)
        H_MEMORY_vFree(m);
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
}

void T_SPEED_vInit(void)
{
    log_me("[%d]%s: LWP ID %ld", __LINE__, "T_SPEED_vMain", (long)syscall(SYS_gettid));
    tspeed::ResetState();
    U_TASK_MAILBOX_vPublish(FCID_TSPD, M_SPEED, "Somebody else registered the Speed Task Maibox", __FILE__,
                            __LINE__);
    // The settings are written at P_DEFAULT_SETTING priority; the calibration is then read back, 0
    // if it can't be fetched.
    H_DATABASE_bUpdateEverythingS32(FCID_SCAS, kDefaultCalibration, P_DEFAULT_SETTING, D_PERCENT,
                                    &Speed_Calibration, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingU32(FCID_SUDS, kDefaultDistanceUnit, P_DEFAULT_SETTING, D_UNITS, nullptr,
                                    DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingU32(FCID_SUSP, kDefaultSpeedUnit, P_DEFAULT_SETTING, D_UNITS, nullptr,
                                    DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingBoolean(FCID_SFSP, FALSE, P_DEFAULT_SETTING, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    S32 calibration = 0;
    if (!H_DATABASE_bFetchS32(FCID_SCAS, &calibration, nullptr, nullptr))
        calibration = 0;
    s_speed.s32SpeedCalibration = calibration;
    Subscribe(FCID_SCAS);
    H_SPEED_vInit();
    // Every 1000 ticks the timer signals SEMA_TIMER_SPEED, which leads to HandlePollTimer.
    s_speed.pPollTimer = L_TIMER_Start(nullptr, kPollPeriod, kPollPeriod, SEMA_TIMER_SPEED);
}

void T_SPEED_vHandleMessage(MsgHeader* pMsg)
{
    auto* gm = reinterpret_cast<GENERIC_MESSAGE*>(pMsg);
    switch (gm->Cmd) {
    case CMD_ID_SHUTDOWN:
        HandleShutdown();
        break;
    case CMD_ID_NEW_DATA:
        HandleNewData(reinterpret_cast<MESSAGE_NEW_DATA*>(gm));
        break;
    case CMD_ID_RESET_POS:
        T_SPEED_vSetDefaultSettings();
        break;
    case CMD_ID_RUN_SYSTEM:
        HandleRunSystem();
        break;
    case CMD_ID_RESET_TRIP_LOG:
        ResetTripLog();
        break;
    default:
        break;
    }
    // Every message, known or not, is disposed of here.
    H_MEMORY_vDumpMail(pMsg);
}

void T_SPEED_vHandleSemaphore(SEMA s)
{
    if (s == SEMA_MBOX_SPEED) {
        // One signal drains all waiting mail.
        while (MsgHeader* m = L_MBOX_Receive(M_SPEED))
            T_SPEED_vHandleMessage(m);
    } else if (s == SEMA_TIMER_SPEED) {
        HandlePollTimer();
    }
}

const SEMA* T_SPEED_pWaitList(void) { return kWaitList; }

void T_SPEED_vMain(void)
{
    T_SPEED_vInit();
    for (;;) {
        const SEMA s = L_SEMA_WaitMultiple(kWaitList);
        // A result of zero or less means no semaphore was taken; the task then checks whether it
        // must exit.
        if (s > 0)
            T_SPEED_vHandleSemaphore(s);
        else
            L_TASK_ExitIfStopped();
    }
}

// The upward calls this module makes, for the start-up check of empty entries.
L_SEAM_DEFINE_HOOK(T_SPEED_TRIPLOG_BOX_SEAM, "T_SPEED_vSetTripLogBoxHook", s_pfnTripLogBox);
