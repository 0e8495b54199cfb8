// Tides and currents interface: predictions at the tide and current stations
// of a chart card's port-services section by port code or name, and the sun
// and moon wrappers. Calls on one table must not overlap (scratch areas).
#pragma once
#include "kernel/l_types.h"
#include "portinfo/bp_dir.h"
#include "portinfo/tc_common.h"
#include "portinfo/ut_date.h"

constexpr U32 TC_STATUS_NO_SUNRISE = 0x10010018u;
constexpr U32 TC_STATUS_NO_SUNSET = 0x10010019u;
constexpr U32 TC_STATUS_NO_SUN_EVENTS = 0x1001001Au;
constexpr U32 TC_STATUS_MOONRISE_OTHER_DAY = 0x1001001Bu;
constexpr U32 TC_STATUS_MOONSET_OTHER_DAY = 0x1001001Cu;
constexpr U32 TC_STATUS_MOON_OTHER_DAY = 0x1001001Du;

U32 tc_SetLocalTimeOffset(BPTABLE* pTable, UT_TIMEOFS offset);
U32 tc_SetMagneticVariation(BPTABLE* pTable, DOUBLE degrees);
// The time meridian of the station of a port (flag 0 its tide station, else
// its current station), in seconds as LocalTimeOffset is kept; any site kind.
U32 tc_GetTimeMeridian(BPTABLE* pTable, SLONG code, SINT flag, SLONG* out);

U32 tc_GetTideByPortCode(BPTABLE* pTable, SLONG code, UT_DATETIME dt, TIDE* out);
U32 tc_GetCurrentByPortCode(BPTABLE* pTable, SLONG code, UT_DATETIME dt, CURRENT* out);
U32 tc_GetTidesByPortCode(BPTABLE* pTable, SLONG code, UT_DATETIME dt, U32 span, U16 step, TIDE* out);
U32 tc_GetCurrentsByPortCode(BPTABLE* pTable, SLONG code, UT_DATETIME dt, U32 span, U16 step, CURRENT* out);
U32 tc_DailyTidesByPortCode(BPTABLE* pTable, SLONG code, UT_DATE date, DAILY_TIDES* out);
U32 tc_DailyCurrentsByPortCode(BPTABLE* pTable, SLONG code, UT_DATE date, DAILY_CURRENTS* out);

U32 tc_GetTideByPortName(BPTABLE* pTable, const char* name, UT_DATETIME dt, TIDE* out);
U32 tc_GetCurrentByPortName(BPTABLE* pTable, const char* name, UT_DATETIME dt, CURRENT* out);
U32 tc_GetTidesByPortName(BPTABLE* pTable, const char* name, UT_DATETIME dt, U32 span, U16 step, TIDE* out);
U32 tc_GetCurrentsByPortName(BPTABLE* pTable, const char* name, UT_DATETIME dt, U32 span, U16 step, CURRENT* out);
U32 tc_DailyTidesByPortName(BPTABLE* pTable, const char* name, UT_DATE date, DAILY_TIDES* out);
U32 tc_DailyCurrentsByPortName(BPTABLE* pTable, const char* name, UT_DATE date, DAILY_CURRENTS* out);

U32 tc_GetMoonPhase(UT_SECSOFS offset, UT_DATETIME dt, int* kind);
U32 tc_GetMoonriseMoonset(UT_SECSOFS offset, UT_DATE date, DOUBLE lat, DOUBLE lon, UT_TIME* rise, UT_TIME* set);
U32 tc_GetSunriseSunset(UT_SECSOFS offset, UT_DATE date, DOUBLE lat, DOUBLE lon, UT_TIME* rise, UT_TIME* set);
