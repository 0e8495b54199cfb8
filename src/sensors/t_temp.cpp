/*
 * Converts the external temperature input's samples into degrees Celsius and runs the
 * water-temperature task around that conversion. Each "AD00" sample is shifted right by 6 to index
 * a 1024-entry table, built once from a monotone cubic through fixed curve points. The user's
 * offset is then added, the result is published as the paddle-wheel record's item and "ITMP", and
 * it is fed to an alarm state machine that sends set and clear messages to the alarm task's
 * mailbox. Settings ("SUTE", "SATM", "SCAT") and the system state ("CCST") arrive as the same
 * change messages and update both records. T_TEMP_vInit must run first: it resets the state,
 * subscribes, and blocks until the alarm mailbox exists.
 */
#include "sensors/t_temp.h"

#include <math.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/h_sysstate.h"
#include "core/u_lang_texts.h"
#include "core/u_language.h"
#include "core/u_menu_ids.h"
#include "core/u_task_mailbox.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_log.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "kernel/l_timer.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "sensors/t_alarm.h"
#include "sensors/t_temp_internal.h"
#include "ui/u_info.h"
#include "ui/u_menu.h"

namespace {

// The thermistor's curve: these points exactly, a monotone cubic between them
// (so the table falls with the index and never overshoots a point), in
// hundredths of a degree. Below index 67 the input is saturated.
struct Anchor {
    int index;
    int centi;
};
// Each point pairs a table index (sample >> 6) with hundredths of a degree; index 650, for
// example, reads 12.69 °C. Indices must rise strictly, since each piece divides by the gap to the
// next.
constexpr Anchor kCurve[] = {{67, 9989},   {100, 8537},  {116, 8012},  {117, 7982},  {150, 7111},  {200, 6105},
                             {256, 5230},  {300, 4654},  {400, 3551},  {512, 2495},  {600, 1714},  {650, 1269},
                             {700, 810},   {768, 140},   {800, -204},  {850, -805},  {900, -1534}, {925, -1983},
                             {926, -2003}, {950, -2530}, {1000, -4419}, {1022, -8396}};
constexpr int kAnchors = sizeof kCurve / sizeof kCurve[0];
constexpr int kSaturatedBelow = 67;
constexpr float kSaturated = 99.9f;
constexpr float kLastEntry = -65.0f; // index 1023, off the curve

struct TempTable {
    float f[ttemp::TEMP_TABLE_SIZE];
    TempTable()
    {
        // slope[k] is piece k's secant in hundredths per index; tangent[k] is the derivative at
        // point k, and the two ends take their own piece's secant.
        double slope[kAnchors - 1], tangent[kAnchors];
        for (int k = 0; k + 1 < kAnchors; k++)
            slope[k] = (kCurve[k + 1].centi - kCurve[k].centi) / (double)(kCurve[k + 1].index - kCurve[k].index);
        tangent[0] = slope[0];
        tangent[kAnchors - 1] = slope[kAnchors - 2];
        // Where neighbouring secants differ in sign or one is zero, the tangent is flattened to 0,
        // so no piece bulges past a point.
        for (int k = 1; k + 1 < kAnchors; k++) {
            const double a = slope[k - 1], b = slope[k];
            const double ha = kCurve[k].index - kCurve[k - 1].index, hb = kCurve[k + 1].index - kCurve[k].index;
            // Fritsch-Carlson: a weighted harmonic mean keeps each piece monotone.
            tangent[k] = (a * b <= 0) ? 0 : (2 * hb + ha + hb + 2 * ha) / ((2 * hb + ha) / a + (hb + 2 * ha) / b);
        }
        // Indices 0..66 hold the saturated 99.9, because the curve starts at index 67.
        for (int i = 0; i < kSaturatedBelow; i++)
            f[i] = kSaturated;
        for (int k = 0; k + 1 < kAnchors; k++) {
            const int x0 = kCurve[k].index, x1 = kCurve[k + 1].index;
            const double h = x1 - x0, y0 = kCurve[k].centi, y1 = kCurve[k + 1].centi;
            for (int i = x0; i < x1; i++) {
                const double t = (i - x0) / h, t2 = t * t, t3 = t2 * t;
                const double y = (2 * t3 - 3 * t2 + 1) * y0 + (t3 - 2 * t2 + t) * h * tangent[k] +
                                 (-2 * t3 + 3 * t2) * y1 + (t3 - t2) * h * tangent[k + 1];
                // Rounding to whole hundredths before dividing keeps two decimals: y = 1268.6
                // gives 12.69.
                f[i] = (float)(round(y) / 100.0);
            }
        }
        // No piece starts at the last point (index 1022), so it is written here as -83.96; index
        // 1023 is then set apart from the curve.
        f[kCurve[kAnchors - 1].index] = (float)(kCurve[kAnchors - 1].centi / 100.0);
        f[ttemp::TEMP_TABLE_SIZE - 1] = kLastEntry;
    }
};
const TempTable s_table;

} // namespace

namespace ttemp {
const float* const s_fWaterTempLookup = s_table.f;

namespace {
TempTask s_temp;
} // namespace

TempTask& State() { return s_temp; }

// Zeroes the state, then gives each record its own index as source and type, its info item, the
// shared alarm and offset items, Celsius, a 0.5 band and its demonstration start step (34 for the
// paddle wheel, 0 for the transducer).
void ResetState()
{
    s_temp = TempTask{};
    const FOURCHARID items[NUMBER_OF_SENSORS] = {FCID_ITMT, FCID_ITMS};
    const U16 simStart[NUMBER_OF_SENSORS] = {34, 0};
    for (U32 i = 0; i < NUMBER_OF_SENSORS; i++) {
        TEMP_SENSOR_CONTROL& r = s_temp.sTempControl[i];
        r.u32Source = i;
        r.u8SensorType = (U8)i;
        r.fcidInfoItem = items[i];
        r.fcidAlarmItem = FCID_SATM;
        r.fcidCalibrationItem = FCID_SCAT;
        r.eUnits = U_CELSIUS;
        r.fAlarmHysteresis = r.fAlarmWindow = 0.5f;
        r.u16SimPosition = simStart[i];
        r.eTempAlarmState = INITIAL_STATE;
    }
}

} // namespace ttemp

using ttemp::s_temp;
using ttemp::TEMP_SENSOR_CONTROL;

namespace {

// Readings outside -20..80 °C (bounds excluded) are dropped outside the demonstration, and a set
// point under 0.1 turns the alarm off.
constexpr U32 kStartDelayMs = 5000;
constexpr float kMinReading = -20.0f, kMaxReading = 80.0f;
constexpr float kAlarmEnabledFrom = 0.1f;
// The band is 0.5 of a degree in the unit in force, stored in °C: 0.5 °C, or 0.5 °F × 5/9 =
// 0.2777778 °C.
constexpr float kFahrenheitBand = 0.2777778f, kCelsiusBand = 0.5f;
constexpr float kToCelsius = 0.5555556f;
constexpr U32 kTempBoxWindow = 1;
constexpr U32 kSimCycle = 480;

const MENU_LIMITS kOffsetLimits[] = {{U_NONE, -10.0f, 10.0f, 0.5f}, {U_NONE, 0, 0, 0}};
const MENU_LIMITS kAlarmLimits[] = {
    {U_FAHRENHEIT, 32.0f, 120.0f, 1.0f}, {U_CELSIUS, 0.0f, 50.0f, 1.0f}, {U_NONE, 0, 0, 0}};
const MENU_TEXT kUnitNames[] = {&Degrees_C, &Degrees_F};
const U32 kUnitValues[] = {U_CELSIUS, U_FAHRENHEIT};

TEMP_SENSOR_CONTROL& Rec(U32 i) { return s_temp.sTempControl[i]; }

// A failed subscription is logged and resets the unit, because the task would never see that item.
void Subscribe(FOURCHARID id, BOOLEAN bAll)
{
    if (!H_DATABASE_bRegisterForDataWithConditions(id, M_WTEMP, TRUE, bAll, bAll)) {
        ERROR_error(__FILE__, __LINE__, "T_TEMP: Database problem");
        U_RESET_vReset(FALSE, FALSE);
    }
}

// The message is freed here only when it is not handed over, that is, when there is no alarm
// mailbox yet or the send fails.
void SendAlarm(GENERIC_MESSAGE* m)
{
    if (s_temp.alarmMailbox == 0 || L_MBOX_Send(s_temp.alarmMailbox, &m->msghdr, ALARM_MSG_PRIORITY, 0) != 0)
        H_MEMORY_vFree(m);
}

void RaiseAlarm()
{
    auto* m = static_cast<ALARM_SET_MESSAGE*>(H_MEMORY_pvMalloc(sizeof(ALARM_SET_MESSAGE)));
    memset(m, 0, sizeof *m);
    m->header.Cmd = CMD_ID_SET_ALARM;
    m->Priority = WATER_TEMPERATURE_ALARM;
    m->pMessageString = Temp_Alarm[nCurrentLanguage()];
    m->InitialToneID = TONE_GENERAL_ALERT;
    log_me("[%d]%s: alarm %d raised", __LINE__, "vCheckForTemperatureAlarm", (int)WATER_TEMPERATURE_ALARM);
    SendAlarm(&m->header);
}

void ClearAlarm(ALARM_PRIORITY e)
{
    auto* m = static_cast<ALARM_CLEAR_MESSAGE*>(H_MEMORY_pvMalloc(sizeof(ALARM_CLEAR_MESSAGE)));
    memset(m, 0, sizeof *m);
    m->header.Cmd = CMD_ID_CLEAR_ALARM;
    m->Priority = e;
    SendAlarm(&m->header);
}

float FetchFloat(FOURCHARID id, float fDefault)
{
    float v = fDefault;
    if (!H_DATABASE_bFetchFloat(id, &v, nullptr, nullptr))
        v = fDefault;
    return v;
}

void SetBand(TEMP_SENSOR_CONTROL& r)
{
    r.fAlarmHysteresis = r.fAlarmWindow = r.eUnits == U_FAHRENHEIT ? kFahrenheitBand : kCelsiusBand;
}

// A new set point restarts the state machine, so the next reading picks the direction afresh. A
// set point under 0.1 disables the record and clears its alarm.
void SetSetPoint(U32 i, float fSetPoint)
{
    TEMP_SENSOR_CONTROL& r = Rec(i);
    r.eTempAlarmState = ttemp::INITIAL_STATE;
    r.fAlarmSetpoint = fSetPoint;
    r.bAlarmEnabled = fSetPoint >= kAlarmEnabledFrom ? TRUE : FALSE;
    if (!r.bAlarmEnabled)
        ClearAlarm(i == SENSOR_PADDLEWHEEL ? WATER_TEMPERATURE_ALARM : AUX_WATER_TEMPERATURE_ALARM);
}

// A unit that cannot be fetched leaves Fahrenheit; a missing set point or offset reads 0.
void SetUpRecords()
{
    const float setPoint = FetchFloat(FCID_SATM, 0.0f);
    const float offset = FetchFloat(FCID_SCAT, 0.0f);
    U32 unit = U_FAHRENHEIT;
    H_DATABASE_bFetchU32(FCID_SUTE, &unit, nullptr, nullptr);
    for (U32 i = 0; i < NUMBER_OF_SENSORS; i++) {
        TEMP_SENSOR_CONTROL& r = Rec(i);
        r.fAlarmSetpoint = setPoint;
        r.bAlarmEnabled = setPoint > kAlarmEnabledFrom ? TRUE : FALSE;
        r.fCalibration = offset;
        r.eUnits = (UNIT_TYPE)unit;
        SetBand(r);
        r.eTempAlarmState = ttemp::INITIAL_STATE;
    }
}

// Both offsets are converted by the old unit read from the paddle-wheel record, which stays
// unchanged until the loop ends. Celsius to Fahrenheit multiplies by 1.8 and clamps to ±10 (6
// becomes 10.8, then 10); the reverse multiplies by 5/9. The band is reset even when the unit does
// not change.
void HandleUnits(U32 u32Unit)
{
    TEMP_SENSOR_CONTROL& r1 = Rec(SENSOR_PADDLEWHEEL);
    TEMP_SENSOR_CONTROL& r0 = Rec(SENSOR_TRANSDUCER);
    if (r1.eUnits != (UNIT_TYPE)u32Unit) {
        for (TEMP_SENSOR_CONTROL* r : {&r0, &r1}) {
            if (r1.eUnits == U_CELSIUS) {
                r->fCalibration *= 1.8f;
                if (r->fCalibration > 10.0f)
                    r->fCalibration = 10.0f;
                if (r->fCalibration < -10.0f)
                    r->fCalibration = -10.0f;
            } else {
                r->fCalibration *= kToCelsius;
            }
        }
        H_DATABASE_bUpdateValueFloat(FCID_SCAX, r1.fCalibration, P_NORMAL);
        H_DATABASE_bUpdateValueFloat(FCID_SCAT, r0.fCalibration, P_NORMAL);
        r0.eUnits = r1.eUnits = (UNIT_TYPE)u32Unit;
    }
    SetBand(r0);
    SetBand(r1);
}

// The box is placed once in the unit's life, and each time in the demonstration.
void InitializeMenus(TEMP_SENSOR_CONTROL& r)
{
    // bMenusUp is per record and keeps HandleSample from coming back here. bMenusRegistered is
    // task-wide, so the menus and "BTMP" are registered once.
    r.bMenusUp = TRUE;
    if (s_temp.bMenusRegistered)
        return;
    s_temp.bMenusRegistered = TRUE;
    U_MENU_bRegisterMainSliderMenu(&Temp_Offset, &Setup, MENU_TEMP_OFFSET, FCID_SCAT, kOffsetLimits, nullptr,
                                   nullptr, &Degrees, M_ADVANCED);
    U_MENU_bRegisterMainSliderMenu(&Temp_Alarm, &Alarms, MENU_TEMPERATURE_ALARM, FCID_SATM, kAlarmLimits, &Off,
                                   nullptr, nullptr, M_BASIC);
    H_DATABASE_bUpdateEverythingU32(FCID_BTMP, FCID_ITMP, P_NORMAL, D_FCID, &Temperature, DB_NEVER_EXPIRES);
    L_SEMA_Signal(SEMA_INFOBOX_UPDATE);
    // The box is offered only when "SFTM" is unset or in the demonstration. "SFTM" is set only
    // after the box was actually placed.
    BOOLEAN placed = FALSE;
    H_DATABASE_bFetchBoolean(FCID_SFTM, &placed, nullptr, nullptr);
    if (placed && !s_temp.bDemo)
        return;
    if (U_INFO_bDisplayInInfoBox(FCID_BTMP, kTempBoxWindow))
        H_DATABASE_bUpdateValueBoolean(FCID_SFTM, TRUE, P_NORMAL);
}

// The first reading after a restart picks a side. The alarm fires on coming within the window of
// the set point from that side, then re-arms only once the reading leaves window plus hysteresis.
// With sp 20 and w = h = 0.5, a rising reading fires at 19.5, then re-arms at or below 19 or above
// 21.
void CheckForTemperatureAlarm(TEMP_SENSOR_CONTROL& r)
{
    // The state is left untouched during the first 5 s and while the record's alarm is off.
    if (!s_temp.bStartDelayDone || !r.bAlarmEnabled)
        return;
    const float t = r.fTemperature, sp = r.fAlarmSetpoint, w = r.fAlarmWindow, h = r.fAlarmHysteresis;
    switch (r.eTempAlarmState) {
    case ttemp::INITIAL_STATE:
        r.eTempAlarmState = t > sp ? ttemp::WAITING_TO_DROP_BELOW_SP : ttemp::WAITING_TO_EXCEED_SP;
        break;
    case ttemp::WAITING_TO_EXCEED_SP:
        if (t >= sp - w) {
            RaiseAlarm();
            r.eTempAlarmState = ttemp::WAITING_TO_EXCEED_SP_PLUS_HYST;
        }
        break;
    case ttemp::WAITING_TO_DROP_BELOW_SP:
        if (t < sp + w) {
            RaiseAlarm();
            r.eTempAlarmState = ttemp::WAITING_TO_DROP_BELOW_SP_LESS_HYST;
        }
        break;
    case ttemp::WAITING_TO_EXCEED_SP_PLUS_HYST:
        if (t > sp + w + h)
            r.eTempAlarmState = ttemp::WAITING_TO_DROP_BELOW_SP;
        else if (t <= sp - (w + h))
            r.eTempAlarmState = ttemp::WAITING_TO_EXCEED_SP;
        break;
    case ttemp::WAITING_TO_DROP_BELOW_SP_LESS_HYST:
        if (t < sp - (w + h))
            r.eTempAlarmState = ttemp::WAITING_TO_EXCEED_SP;
        else if (t >= sp + w + h)
            r.eTempAlarmState = ttemp::WAITING_TO_DROP_BELOW_SP;
        break;
    default:
        r.eTempAlarmState = ttemp::INITIAL_STATE;
        break;
    }
}

// This is a triangle wave over 480 steps, from 41600 down to 35200 at step 240 and back up, about
// 26.67 counts a step with integer division. Step 34 gives 41600 - 906 = 40694, which is table
// index 635.
U32 DemoSample(TEMP_SENSOR_CONTROL& r)
{
    const S32 p = r.u16SimPosition;
    const S32 s = p < 240 ? 41600 - p * 6400 / 240 : 35200 + (p - 240) * 6400 / 240;
    r.u16SimPosition = (U16)((p + 1) % kSimCycle);
    return (U32)s;
}

// Only the paddle-wheel record is fed. In the demonstration the sample and its validity are
// replaced. Otherwise an invalid sample is skipped and a valid one is kept as the raw counts.
void HandleSample(BOOLEAN bValid, U32 u32Sample)
{
    TEMP_SENSOR_CONTROL& r = Rec(SENSOR_PADDLEWHEEL);
    if (s_temp.bDemo) {
        u32Sample = DemoSample(r);
    } else {
        if (!bValid)
            return;
        r.u32RawCounts = u32Sample;
    }
    float celsius = 0.0f;
    if (!T_TEMP_bSampleToCelsius(u32Sample, &celsius))
        return;
    // The offset is stored in the unit in force but applied in °C, so a 1.8 °F offset adds 1.0 °C.
    const float offset = r.eUnits == U_FAHRENHEIT ? r.fCalibration * kToCelsius : r.fCalibration;
    const float t = offset + celsius;
    if (!s_temp.bDemo && !(t > kMinReading && t < kMaxReading))
        return;
    r.fTemperature = t;
    if (!r.bMenusUp) {
        if (!s_temp.bDemo) {
            r.bSensorFound = TRUE;
            H_DATABASE_bUpdateValueBoolean(r.u32Source == SENSOR_TRANSDUCER ? FCID_IFTS : FCID_IFTA, TRUE, P_NORMAL);
            log_me("[%d]%s: temperature sensor found, %.2f C", __LINE__, "T_TEMP_vMain", (double)t);
        }
        InitializeMenus(r);
    }
    // Published readings last twice the input's own time-out, or 1 when none has been learnt; a 5
    // s input time-out keeps them for 10.
    const U32 timeOut = r.u32AdcTimeOut != 0 ? 2 * r.u32AdcTimeOut : 1;
    H_DATABASE_bUpdateEverythingFloat(r.fcidInfoItem, t, P_NORMAL, D_TEMPERATURE, &Temperature, timeOut);
    H_DATABASE_bUpdateEverythingFloat(FCID_ITMP, t, P_NORMAL, D_TEMPERATURE, &Temperature, timeOut);
    CheckForTemperatureAlarm(r);
}

// The simulation and point-of-sale states turn the demonstration on and force the defaults at
// P_NORMAL. Any other state turns it off.
void HandleSystemState(U32 u32State)
{
    if (u32State == STATE_SIMULATION || u32State == STATE_POINT_OF_SALE) {
        s_temp.bDemo = TRUE;
        T_TEMP_vSetDefaultSettings(TRUE);
    } else {
        s_temp.bDemo = FALSE;
    }
}

void HandleNewData(const MESSAGE_NEW_DATA* m)
{
    // The delay is checked on each message and latches once passed. The elapsed time is taken on a
    // copy so that nStartTicks keeps the start.
    if (!s_temp.bStartDelayDone) {
        TICKS stamp = s_temp.nStartTicks;
        if (L_TIMER_GetElapsed(&stamp) > kStartDelayMs)
            s_temp.bStartDelayDone = TRUE;
    }
    switch (m->FourCharId) {
    case FCID_SUTE:
        if (m->bValid)
            HandleUnits(m->dbValue.u32Val);
        break;
    case FCID_SATM:
        SetSetPoint(SENSOR_PADDLEWHEEL, m->dbValue.fVal);
        SetSetPoint(SENSOR_TRANSDUCER, m->dbValue.fVal);
        break;
    case FCID_SCAT:
        Rec(SENSOR_PADDLEWHEEL).fCalibration = Rec(SENSOR_TRANSDUCER).fCalibration = m->dbValue.fVal;
        break;
    case FCID_AD00: {
        // The item's own time-out is the basis of the temperature's.
        DB_ATTRIBUTES attr = {};
        // The time-out is refreshed before each sample. A "never expires" time-out is not taken,
        // which keeps the last one learnt.
        if (H_DATABASE_bFetch(FCID_AD00, nullptr, nullptr, &attr) && attr.u32TimeOut != DB_NEVER_EXPIRES)
            Rec(SENSOR_PADDLEWHEEL).u32AdcTimeOut = attr.u32TimeOut;
        HandleSample(m->bValid, m->dbValue.u32Val);
        break;
    }
    case FCID_CCST:
        HandleSystemState(m->dbValue.u32Val);
        break;
    default:
        break;
    }
}

// Applies the current system state once, then subscribes to "CCST" for its changes.
void HandleRunSystem()
{
    SYSTEM_STATE e = STATE_STARTUP;
    if (H_SYSSTATE_bFetch(&e))
        HandleSystemState(e);
    Subscribe(FCID_CCST, FALSE);
}

} // namespace

// Only the top 10 of 16 bits index the table (at most 0xFFFF >> 6 = 1023); sample 41600, for
// example, reads index 650, which is 12.69 °C.
BOOLEAN T_TEMP_bSampleToCelsius(U32 u32Sample, float* pfCelsius)
{
    if (u32Sample > 0xFFFFu)
        return FALSE;
    *pfCelsius = ttemp::s_fWaterTempLookup[u32Sample >> 6];
    return TRUE;
}

BOOLEAN T_TEMP_bIsSensorPresent(int nSensorIndex)
{
    if (nSensorIndex < 0 || nSensorIndex >= NUMBER_OF_SENSORS)
        return FALSE;
    return s_temp.sTempControl[nSensorIndex].bSensorFound;
}

// The unit is Celsius only when "SLNS" can be fetched and equals 1; otherwise it is Fahrenheit.
void T_TEMP_vSetDefaultSettings(BOOLEAN bForceFactoryDefaults)
{
    const U32 prio = bForceFactoryDefaults ? P_NORMAL : P_DEFAULT_SETTING;
    U32 languageSet = 0;
    const BOOLEAN metric = H_DATABASE_bFetchU32(FCID_SLNS, &languageSet, nullptr, nullptr) && languageSet == 1;
    H_DATABASE_bUpdateEverythingU32(FCID_SUTE, metric ? U_CELSIUS : U_FAHRENHEIT, prio, D_UNITS, nullptr,
                                    DB_NEVER_EXPIRES);
    for (FOURCHARID id : {FCID_SFTM, FCID_IFTS, FCID_IFTA})
        H_DATABASE_bUpdateEverythingBoolean(id, FALSE, prio, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    for (FOURCHARID id : {FCID_SATX, FCID_SATM})
        H_DATABASE_bUpdateEverythingFloat(id, 0.0f, prio, D_TEMPERATURE, &Temp_Alarm, DB_NEVER_EXPIRES);
    for (FOURCHARID id : {FCID_SCAX, FCID_SCAT})
        H_DATABASE_bUpdateEverythingFloat(id, 0.0f, prio, D_FLOAT, nullptr, DB_NEVER_EXPIRES);
}

// Order matters here. The state and the start time are set before subscriptions can deliver
// messages, and defaults are written before SetUpRecords reads them. The loop then sleeps and
// checks for a stop until "TALR" is published, and only after that is SEMA_TEMP_INIT signalled.
void T_TEMP_vInit(void)
{
    log_me("[%d]%s: LWP ID %ld", __LINE__, "T_TEMP_vMain", (long)syscall(SYS_gettid));
    ttemp::ResetState();
    L_TIMER_GetElapsed(&s_temp.nStartTicks);
    U_TASK_MAILBOX_vPublish(FCID_TTEM, M_WTEMP, "Somebody else registered the Water Temperature Task Maibox",
                            __FILE__, __LINE__);
    T_TEMP_vSetDefaultSettings(FALSE);
    Subscribe(FCID_SUTE, TRUE);
    Subscribe(FCID_SATM, FALSE);
    Subscribe(FCID_SCAT, FALSE);
    Subscribe(FCID_AD00, TRUE);
    SetUpRecords();
    U_MENU_bRegisterMainSelectorMenu(&Units_Temp, &Setup, MENU_UNITS_TEMP, FCID_SUTE, 2, kUnitNames, kUnitValues,
                                     M_BASIC);
    while ((s_temp.alarmMailbox = U_TASK_MAILBOX_Find(FCID_TALR)) == 0) {
        L_CLOCK_Sleep(1);
        L_TASK_ExitIfStopped();
    }
    L_SEMA_Signal(SEMA_TEMP_INIT);
}

void T_TEMP_vHandleMessage(MsgHeader* pMsg)
{
    auto* gm = reinterpret_cast<GENERIC_MESSAGE*>(pMsg);
    // After CMD_ID_SHUTDOWN every later command is ignored, but each message still goes to
    // H_MEMORY_vDumpMail.
    if (!s_temp.bShutDown) {
        switch (gm->Cmd) {
        case CMD_ID_SHUTDOWN:
            s_temp.bShutDown = TRUE;
            break;
        case CMD_ID_NEW_DATA:
            HandleNewData(reinterpret_cast<MESSAGE_NEW_DATA*>(gm));
            break;
        case CMD_ID_RESET_POS:
            T_TEMP_vSetDefaultSettings(TRUE);
            break;
        case CMD_ID_RUN_SYSTEM:
            HandleRunSystem();
            break;
        default:
            break;
        }
    }
    H_MEMORY_vDumpMail(pMsg);
}

// Each wake-up drains the mailbox completely, and a stop request ends the task between wake-ups.
void T_TEMP_vMain(void)
{
    T_TEMP_vInit();
    for (;;) {
        L_SEMA_Wait(SEMA_MBOX_WTEMP);
        L_TASK_ExitIfStopped();
        while (MsgHeader* m = L_MBOX_Receive(M_WTEMP))
            T_TEMP_vHandleMessage(m);
    }
}
