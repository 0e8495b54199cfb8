// The almanac's plain entry points for the data boxes. They keep one cached
// CAstroInfo, replaced when the position changes; call them from one task only.
#pragma once
#include "kernel/l_types.h"

// Hours and minutes of an event the date does not have (the sun neither rises
// nor sets at polar night or under the midnight sun).
constexpr U32 ASTRO_NO_TIME = 0xFFFFFFFF;

// Sunrise and sunset of the date and the next date's sunrise, hours and
// minutes in UTC plus dTimeZone hours; ASTRO_NO_TIME when there is none.
// FALSE (outputs untouched) for a position that is not a number or a date
// outside 1901-2099, which the day count does not cover.
BOOLEAN ASTRO_bGetSunriseSunsetTimes(double dLat, double dLon, U32 u32Year, U32 u32Month, U32 u32Day, double dTimeZone,
                                     U32* u32RiseHr, U32* u32RiseMin, U32* u32SetHr, U32* u32SetMin,
                                     U32* u32NextRiseHr, U32* u32NextRiseMin);
// Month and day of the next new moon, full moon, first quarter and last
// quarter (in that order). With a cached almanac these are its dates whatever
// the arguments: ask for the sunrise first so that it holds the current date.
BOOLEAN ASTRO_bGetMoonPhaseDates(double dLat, double dLon, U32 u32Year, U32 u32Month, U32 u32Day, double dTimeZone,
                                 U32* u32NewMonth, U32* u32NewDay, U32* u32FullMonth, U32* u32FullDay,
                                 U32* u32FirstMonth, U32* u32FirstDay, U32* u32ThirdMonth, U32* u32ThirdDay);
// The next main phase after the cached almanac's quadrum (AstroQuadrum 3, 5,
// 7 or 1) and its month and day.
BOOLEAN ASTRO_bGetNextMoonPhase(double dLat, double dLon, U32 u32Year, U32 u32Month, U32 u32Day, double dTimeZone,
                                U32* u32MoonPhase, U32* u32NextMonth, U32* u32NextDay);
// The date after the cached almanac's date; FALSE when there is none yet.
BOOLEAN ASTRO_bGetDateTomorrow(U32* u32Day, U32* u32Month, U32* u32Year);
