// The water-temperature task's state and steps, for the module and its tests.
#pragma once
#include "core/h_units.h"
#include "kernel/l_mbox.h"
#include "sensors/t_temp.h"

namespace ttemp {

typedef enum tag_TEMP_ALARM_STATE {
    INITIAL_STATE = 0,
    WAITING_TO_EXCEED_SP = 1,
    WAITING_TO_DROP_BELOW_SP = 2,
    WAITING_TO_EXCEED_SP_PLUS_HYST = 3,
    WAITING_TO_DROP_BELOW_SP_LESS_HYST = 4,
} TEMP_ALARM_STATE;

typedef struct tag_TEMP_SENSOR_CONTROL {
    U32 u32Source;
    BOOLEAN bSensorFound;
    BOOLEAN bMenusUp;
    BOOLEAN bAlarmEnabled;
    U8 u8SensorType; // 0 transducer, 1 paddle wheel
    U32 u32RawCounts;
    UNIT_TYPE eUnits; // U_CELSIUS or U_FAHRENHEIT
    FOURCHARID fcidInfoItem;
    FOURCHARID fcidAlarmItem;
    FOURCHARID fcidCalibrationItem;
    float fTemperature;  // °C
    float fAlarmSetpoint; // °C
    float fCalibration;  // in the unit in force
    float fAlarmHysteresis, fAlarmWindow; // °C
    U32 u32AdcTimeOut; // seconds; the published item lasts twice that
    U16 u16SimPosition;
    TEMP_ALARM_STATE eTempAlarmState;
} TEMP_SENSOR_CONTROL;

// Only the water-temperature task touches this.
struct TempTask {
    TEMP_SENSOR_CONTROL sTempControl[NUMBER_OF_SENSORS];
    BOOLEAN bDemo;          // system state 4 or 6
    BOOLEAN bStartDelayDone; // 5 s after the start
    BOOLEAN bMenusRegistered;
    BOOLEAN bShutDown;
    TICKS nStartTicks;
    MBOX alarmMailbox;
};

TempTask& State();
void ResetState();

constexpr U32 TEMP_TABLE_SIZE = 1024;
// The conversion table, indexed by the sample shifted right by 6.
extern const float* const s_fWaterTempLookup;

} // namespace ttemp

// The task's steps, as T_TEMP_vMain runs them. Init waits until "TALR" exists.
void T_TEMP_vInit(void);
void T_TEMP_vHandleMessage(MsgHeader* pMsg);
// Defaults at P_NORMAL when forced (factory reset, demonstration), else at
// P_DEFAULT_SETTING.
void T_TEMP_vSetDefaultSettings(BOOLEAN bForceFactoryDefaults);
