// The scale ranges of analog gauges, by instrument data item and display unit.
#pragma once
#include "kernel/l_types.h"

// The instrument data items (those with gauge ranges among them).
typedef enum tag_DATA_ID {
    DI_NULL = 0,
    DI_SPEED_OVER_GROUND_AVERAGE,
    DI_SPEED_OVER_GROUND_GPS_SPEED,
    DI_SPEED_THROUGH_WATER,
    DI_SPEED_THROUGH_WATER_AVERAGE,
    DI_APPARENT_WIND_SPEED,
    DI_TRUE_WIND_SPEED,
    DI_SEA_TEMPERATURE,
    DI_AIR_TEMPERATURE_OUTSIDE,
    DI_ENGINE0_OIL_TEMPERATURE,
    DI_ENGINE1_OIL_TEMPERATURE,
    DI_ENGINE0_TEMPERATURE,
    DI_ENGINE1_TEMPERATURE,
    DI_BAROMETRIC_PRESSURE,
    DI_COOLANT_PRESSURE,
    DI_COOLANT_PRESSURE1,
    DI_BOOST_PRESSURE,
    DI_BOOST_PRESSURE1,
    DI_ENGINE0_OIL_PRESSURE,
    DI_ENGINE1_OIL_PRESSURE,
    DI_FUEL_RATE_GAL_PER_HR,
    DI_FUEL_RATE_GAL_PER_HR1,
    DI_FUEL_RATE_GAL_PER_HR2,
    DI_MAX = 333,
} DATA_ID;

typedef struct __gaugeRange {
    float minV;
    float maxV;
    int unit; // UNIT_TYPE
    DATA_ID dataId;
} T_GAUGE_RANGE;

constexpr U32 GAUGE_RANGE_ROWS = 48;
extern const T_GAUGE_RANGE sGaugeRange[GAUGE_RANGE_ROWS];

// The first row of the item in the unit: its limits (truncated) and TRUE;
// FALSE, the outputs untouched, when there is none.
BOOLEAN bGetRange(DATA_ID dataId, int unit, S32* minV, S32* maxV);
