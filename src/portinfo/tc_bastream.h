// Admiralty tidal streams: hourly directions and spring and neap rates
// around the reference port's high water, blended by the moon's age, as one
// instant, a series and the day's slack and maximum events.
#pragma once
#include "kernel/l_types.h"
#include "portinfo/tc_common.h"
#include "portinfo/tc_station.h"

// One hourly record of the stream table.
struct BA_HOUR_RECORD {
    S32 hour; // -6 to +6 from high water
    U32 kind;
    S64 time; // clock seconds
    DOUBLE direction;
    DOUBLE rate;
};

U32 tc_CheckBACurrent(const BA_CURRENT_STATION* bc);
U32 tc_DaySpringNeapRatio(const BA_CURRENT_STATION* bc, UT_DATE date, UT_TIME time, int* phase, DOUBLE* ratio);
DOUBLE tc_BABlendedRate(const BA_CURRENT_STATION* bc, S32 hour, int phase, DOUBLE ratio);
U32 tc_FindBACurrentOffsets(const BA_CURRENT_STATION* bc, int phase, DOUBLE ratio, S32* s1, S32* m1, S32* s2, S32* m2);
void tc_BADayCurrent(const BA_CURRENT_STATION* bc, S32 hour, int phase, DOUBLE ratio, BA_HOUR_RECORD* out);
void tc_BACurrentType(BA_HOUR_RECORD* cur, BA_HOUR_RECORD* prev, S32 s1, S32 m1, S32 s2, S32 m2);
U32 subtract_days(S32 meridian, UT_DATE* date, UT_TIME* time, S32 n);
U32 tc_BACurrent(BA_TIDE_STATION* ba, const BA_CURRENT_STATION* bc, UT_DATE date, UT_TIME time, CURRENT* out);
U32 tc_BACurrents(BA_TIDE_STATION* ba, const BA_CURRENT_STATION* bc, UT_DATE date, UT_TIME time, U32 span, U16 step,
                  CURRENT* out);
U32 tc_BADailyCurrents(BA_TIDE_STATION* ba, const BA_CURRENT_STATION* bc, UT_DATE date, DAILY_CURRENTS* out);
