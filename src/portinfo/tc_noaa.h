// Harmonic-method front end: dates and clock times to the prediction arrays
// and back, tide and current records, the day's events, and the correction
// of reference events for secondary stations with incomplete data.
#pragma once
#include "kernel/l_types.h"
#include "portinfo/tc_common.h"
#include "portinfo/tc_station.h"

constexpr U32 TC_STATUS_BAD_CONVERSION = 0x10021u; // the same number as TC_STATUS_BAD_DATE
constexpr U32 TC_STATUS_UNEXPECTED = 0x1001Du;

bool tc_NOAACompleteTide(const TC_GLOBALS* g);
bool tc_NOAACompleteCurrent(const TC_GLOBALS* g);
U32 tc_NOAATide(TC_GLOBALS* g, BOOLEAN primary, UT_DATE date, UT_TIME time, TIDE* out);
U32 tc_NOAATides(TC_GLOBALS* g, BOOLEAN primary, UT_DATE date, UT_TIME time, U32 span, U32 step, TIDE* out);
U32 tc_NOAADailyTides(TC_GLOBALS* g, BOOLEAN primary, UT_DATE date, DAILY_TIDES* out);
U32 tc_NOAACurrent(TC_GLOBALS* g, BOOLEAN primary, UT_DATE date, UT_TIME time, CURRENT* out);
U32 tc_NOAACurrents(TC_GLOBALS* g, BOOLEAN secondary, U16 method, UT_DATE date, UT_TIME time, U32 span, U32 step,
                    CURRENT* out);
U32 tc_NOAADailyCurrents(TC_GLOBALS* g, BOOLEAN secondary, U16 method, UT_DATE date, DAILY_CURRENTS* out);
U32 tc_NOAADailySecondaryCurrents(TC_GLOBALS* g, UT_DATE date, DAILY_CURRENTS* out);
// The reference's day corrected by what a secondary station has; a primary
// station or a secondary with complete data leaves the day as it is.
U32 tc_NOAADailySimpleCurrents(TC_GLOBALS* g, BOOLEAN secondary, UT_DATE date, DAILY_CURRENTS* out);
// One rotary sample of a primary station at s, seconds as ut_date2time gives
// them at the station's own meridian; Time is the clock time of s, Direction
// in degrees.
U32 tc_NOAAPrimaryRotaryCurrent(TC_GLOBALS* g, SINT ignored, UT_TIME_T s, CURRENT* out);
// One rotary sample at the clock time of a date and time (the interface's
// single-instant rotary query).
U32 tc_NOAARotaryCurrent(TC_GLOBALS* g, BOOLEAN primary, UT_DATE date, UT_TIME time, CURRENT* out);
