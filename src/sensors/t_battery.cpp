/*
 * Runs the battery task. T_BATTERY_vInit publishes the task's mailbox, waits for the supply sample
 * and the alarm task, and loads the low-voltage set point; T_BATTERY_vMain then serves the mailbox
 * each time its semaphore is signalled. Each valid "AD05" sample is converted to volts and written
 * to "IVLT". It is checked against the high limit and the set point, and set and clear messages go
 * to the alarm task's mailbox. A slow filter of the same samples decides when to ask the keyboard
 * task for a shutdown, after which further mail is only disposed of.
 */
#include "sensors/t_battery.h"

#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_language.h"
#include "core/u_menu_ids.h"
#include "core/u_task_mailbox.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_log.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "sensors/t_alarm.h"
#include "sensors/t_battery_internal.h"
#include "ui/u_menu.h"

namespace tbattery {
namespace {
BatteryTask s_battery;
} // namespace

BatteryTask& State() { return s_battery; }
void ResetState() { s_battery = BatteryTask{}; }

} // namespace tbattery

using tbattery::s_battery;

namespace {

// Set points at or below this mean the low-voltage alarm is off; it is also the default written to
// "SLBV" and the slider's lowest value.
constexpr float kOff = 8.0f;          // set point that means "Off"
constexpr float kShutdownVolts = 8.0f; // filtered supply that ends the unit
constexpr float kHighVolts = 18.0f;

// Slider range for "SLBV": 8.0 to 13.5 V in 0.5 V steps.
const MENU_LIMITS kLowBatteryLimits[] = {{U_NONE, 8.0f, 13.5f, 0.5f}, {U_NONE, 0, 0, 0}};

// A failed registration is treated as fatal: the error is logged and the unit reset.
void Subscribe(FOURCHARID id)
{
    if (!H_DATABASE_bRegisterForDataWithConditions(id, M_BATTERY, TRUE, TRUE, TRUE)) {
        ERROR_error(__FILE__, __LINE__, "T_BATTERY: Database problem");
        U_RESET_vReset(FALSE, FALSE);
    }
}

// Ownership of the message passes to the alarm task only when the send succeeds; with no alarm
// mailbox yet, or a failed send, it is freed here.
void SendAlarm(GENERIC_MESSAGE* m)
{
    if (s_battery.u32AlarmMailbox == 0 || L_MBOX_Send(s_battery.u32AlarmMailbox, &m->msghdr, ALARM_MSG_PRIORITY, 0) != 0)
        H_MEMORY_vFree(m);
}

void RaiseAlarm(ALARM_PRIORITY ePriority, const ARRAY_OF_STRING_PTRS& text, TONE_SEQUENCE eTone)
{
    auto* m = static_cast<ALARM_SET_MESSAGE*>(H_MEMORY_pvMalloc(sizeof(ALARM_SET_MESSAGE)));
    memset(m, 0, sizeof *m);
    m->header.Cmd = CMD_ID_SET_ALARM;
    m->Priority = ePriority;
    // The text is picked in the language current when the alarm is raised.
    m->pMessageString = text[nCurrentLanguage()];
    m->InitialToneID = eTone; // TONE_USE_CUSTOM without a pattern: silent
    log_me("[%d]%s: alarm %d raised", __LINE__, "T_BATTERY_vHandleNewData", (int)ePriority);
    SendAlarm(&m->header);
}

void ClearAlarm(ALARM_PRIORITY ePriority)
{
    auto* m = static_cast<ALARM_CLEAR_MESSAGE*>(H_MEMORY_pvMalloc(sizeof(ALARM_CLEAR_MESSAGE)));
    memset(m, 0, sizeof *m);
    m->header.Cmd = CMD_ID_CLEAR_ALARM;
    m->Priority = ePriority;
    SendAlarm(&m->header);
}

void AskForShutdown()
{
    const MBOX kbd = U_TASK_MAILBOX_Find(FCID_TKBD);
    // With no keyboard mailbox yet nothing is sent and the flag stays clear, so the next sample
    // below the limit tries again.
    if (kbd == 0)
        return;
    auto* m = static_cast<GENERIC_MESSAGE*>(H_MEMORY_pvMalloc(sizeof(GENERIC_MESSAGE)));
    memset(m, 0, sizeof *m);
    m->Cmd = CMD_ID_SHUTDOWN;
    if (L_MBOX_Send(kbd, &m->msghdr, 3, 0) != 0)
        H_MEMORY_vFree(m);
    // Set once the request was made, sent or not, so later samples ask no more;
    // T_BATTERY_vServeMailbox then stops handling mail.
    s_battery.bWaitingForShutdown = TRUE;
    log_me("[%d]%s: supply below %.1f V, shutting down", __LINE__, __func__, (double)kShutdownVolts);
}

void HandleSetPoint(float fSetPoint)
{
    s_battery.fLowVoltageAlarmSetpoint = fSetPoint;
    // Any change of set point re-arms the low alarm, so the next sample at or below a new set
    // point raises it again; turning it Off also clears a standing alarm.
    s_battery.bBatAlarmActive = FALSE;
    if (fSetPoint <= kOff) {
        log_me("[%d]%s: low-voltage set point Off", __LINE__, "T_BATTERY_vHandleNewData");
        ClearAlarm(LOW_BATTERY_ALARM);
    } else {
        log_me("[%d]%s: low-voltage set point %.1f V", __LINE__, "T_BATTERY_vHandleNewData", (double)fSetPoint);
    }
}

void HandleSample(U32 u32Sample)
{
    const float v = T_BATTERY_fSampleToVolts(u32Sample);

    // One-pole filter: the register is the sample plus 12/13 of itself, so at a steady supply it
    // settles at 13 times that voltage, and a thirteenth of it is the filtered volts. From the
    // starting 169 (13 V), samples of 0 V give 12.0, 11.1, 10.2 ... and the filtered value first
    // falls below 8 V on the seventh, at 7.4 V.
    s_battery.fRegister = v + s_battery.fRegister * 0.9230769f;
    if (s_battery.fRegister * 0.07692308f < kShutdownVolts && !s_battery.bWaitingForShutdown)
        AskForShutdown();

    // The high warning follows the raw sample, not the filtered one: it is raised once on the
    // first sample of 18 V or more and cleared on the first one below.
    if (v >= kHighVolts) {
        if (!s_battery.bBatHighWarningActive) {
            s_battery.bBatHighWarningActive = TRUE;
            RaiseAlarm(VOLTAGE_HIGH_WARNING, Input_Voltage_High, TONE_USE_CUSTOM);
        }
    } else if (s_battery.bBatHighWarningActive) {
        s_battery.bBatHighWarningActive = FALSE;
        ClearAlarm(VOLTAGE_HIGH_WARNING);
    }

    // Checked only while the set point is on; HandleSetPoint already cleared the alarm when it was
    // turned off.
    if (s_battery.fLowVoltageAlarmSetpoint > kOff) {
        if (v <= s_battery.fLowVoltageAlarmSetpoint) {
            if (!s_battery.bBatAlarmActive) {
                s_battery.bBatAlarmActive = TRUE;
                RaiseAlarm(LOW_BATTERY_ALARM, Low_Voltage, TONE_GENERAL_ALERT);
            }
        } else {
            s_battery.bBatAlarmActive = FALSE; // re-armed; a standing alarm stays
        }
    }

    // "IVLT" lives twice as long as an "AD05" sample, e.g. 3 s gives 6 s; when "AD05" never
    // expires (stored as 0) the time-out is 1.
    const U32 timeOut = s_battery.u32AdcTimeOut != 0 ? 2 * s_battery.u32AdcTimeOut : 1;
    // Only the first published value is logged.
    if (!s_battery.bPublished)
        log_me("[%d]%s: supply %.2f V", __LINE__, "T_BATTERY_vHandleNewData", (double)v);
    s_battery.bPublished = TRUE;
    H_DATABASE_bUpdateEverythingFloat(FCID_IVLT, v, P_NORMAL, D_VOLTAGE, &Voltage, timeOut);
}

void HandleNewData(const MESSAGE_NEW_DATA* m)
{
    if (m->FourCharId == FCID_SLBV) {
        HandleSetPoint(m->dbValue.fVal);
    } else if (m->FourCharId == FCID_AD05) {
        // An invalid sample is logged and dropped; the filter, the alarms and "IVLT" keep their
        // last state.
        if (!m->bValid) {
            log_me("[%d]%s: BATTERY_VOLTAGE_ADC data lost\n", __LINE__, "T_BATTERY_vHandleNewData");
            return;
        }
        HandleSample(m->dbValue.u32Val);
    }
}

} // namespace

float T_BATTERY_fSampleToVolts(U32 u32Sample)
{
    // Drops the low six bits, scales by 2.27 and adds 71.47 in integer hundredths, so the result
    // is truncated to 0.01 V: sample 32000 gives 500, then (113500 + 7147) / 100 = 1206, which is
    // 12.06 V.
    const U32 hundredths = ((u32Sample >> 6) * 227u + 7147u) / 100u;
    return (float)hundredths * 0.01f;
}

void T_BATTERY_vInit(void)
{
    log_me("[%d]%s: LWP ID %ld", __LINE__, "T_BATTERY_vMain", (long)syscall(SYS_gettid));
    tbattery::ResetState();
    U_TASK_MAILBOX_vPublish(FCID_TBAT, M_BATTERY, "Somebody else registered the Battery Task Maibox", __FILE__,
                            __LINE__);
    Subscribe(FCID_AD05);
    DB_ATTRIBUTES attr = {};
    // Retries until "AD05" exists, leaving if the task is stopped meanwhile; its attributes give
    // the time-out used for "IVLT".
    while (!H_DATABASE_bFetch(FCID_AD05, nullptr, nullptr, &attr)) {
        L_CLOCK_Sleep(1);
        L_TASK_ExitIfStopped();
    }
    s_battery.u32AdcTimeOut = attr.u32TimeOut == DB_NEVER_EXPIRES ? 0 : attr.u32TimeOut;
    // A stored set point is kept; the default 8.0 (Off) is used only when none exists.
    DB_DATA_TYPE setPoint = DB_DATA_FLOAT(kOff);
    const DB_ATTRIBUTES slbv = {D_VOLTAGE, &Low_Voltage, DB_NEVER_EXPIRES};
    H_DATABASE_vReadOrSetDefault(FCID_SLBV, &setPoint, P_NORMAL, &slbv);
    s_battery.fLowVoltageAlarmSetpoint = setPoint.fVal;
    // The voltage box is created only when it is missing, as a reference to "IVLT".
    if (!H_DATABASE_bFetch(FCID_BVLT, nullptr, nullptr, nullptr))
        H_DATABASE_bUpdateEverythingU32(FCID_BVLT, FCID_IVLT, P_NORMAL, D_FCID, &Voltage, DB_NEVER_EXPIRES);
    L_SEMA_Signal(SEMA_INFOBOX_UPDATE);
    Subscribe(FCID_SLBV);
    // Alarms can only be sent once the alarm task's mailbox is known, so start-up waits for it.
    while ((s_battery.u32AlarmMailbox = U_TASK_MAILBOX_Find(FCID_TALR)) == 0) {
        L_CLOCK_Sleep(1);
        L_TASK_ExitIfStopped();
    }
}

void T_BATTERY_vHandleMessage(MsgHeader* pMsg)
{
    auto* gm = reinterpret_cast<GENERIC_MESSAGE*>(pMsg);
    switch (gm->Cmd) {
    case CMD_ID_RUN_SYSTEM:
        U_MENU_bRegisterMainSliderMenu(&Low_Battery_Alarm, &Alarms, MENU_LOW_BATT_ALARM, FCID_SLBV,
                                       kLowBatteryLimits, &Off, nullptr, &V, M_BASIC);
        break;
    case CMD_ID_RESET_POS:
        // Restores the Off set point.
        H_DATABASE_bUpdateValueFloat(FCID_SLBV, kOff, P_NORMAL);
        break;
    case CMD_ID_NEW_DATA:
        HandleNewData(reinterpret_cast<MESSAGE_NEW_DATA*>(gm));
        break;
    default:
        break;
    }
    // Every message, known or not, is disposed of here.
    H_MEMORY_vDumpMail(pMsg);
}

void T_BATTERY_vServeMailbox(void)
{
    while (MsgHeader* m = L_MBOX_Receive(M_BATTERY)) {
        if (s_battery.bStopped)
            H_MEMORY_vDumpMail(m);
        else
            T_BATTERY_vHandleMessage(m);
    }
    // Checked after the drain, so mail in the batch that asked for the shutdown is still handled
    // and only later mail is disposed of.
    if (s_battery.bWaitingForShutdown)
        s_battery.bStopped = TRUE;
}

void T_BATTERY_vMain(void)
{
    T_BATTERY_vInit();
    for (;;) {
        L_SEMA_Wait(SEMA_MBOX_BATT);
        L_TASK_ExitIfStopped();
        T_BATTERY_vServeMailbox();
    }
}
