// The water-temperature task: turns the external temperature input's samples
// ("AD00") into degrees Celsius with the user's offset, publishes "ITMS" and
// "ITMP" with the box "BTMP", offers the temperature menus and raises
// "Temp. Alarm" as the temperature nears the user's set point.
#pragma once
#include "kernel/l_types.h"

typedef enum tag_TEMP_SENSOR_INDEX {
    SENSOR_TRANSDUCER = 0,
    SENSOR_PADDLEWHEEL = 1,
    NUMBER_OF_SENSORS = 2,
} TEMP_SENSOR_INDEX;

// Entry of WTEMPTASK (mailbox 24, published as "TTEM").
void T_TEMP_vMain(void);

// TRUE once the sensor has given a real reading.
BOOLEAN T_TEMP_bIsSensorPresent(int nSensorIndex);

// The thermistor's temperature (°C) of a published sample (the reading
// shifted left by 4); FALSE for a sample wider than 16 bits, which no 12-bit
// reading gives.
BOOLEAN T_TEMP_bSampleToCelsius(U32 u32Sample, float* pfCelsius);
