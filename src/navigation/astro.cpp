/*
 * Wraps one heap CAstroInfo, held in s_pAstroInfo, behind plain functions that check inputs,
 * compute an almanac and copy its fields to caller outputs. The sunrise call rebuilds the cache
 * when the position differs and otherwise recomputes the same object for the given date. The moon
 * calls build a cache only when there is none, and the tomorrow-date call only reads it.
 */
#include "navigation/astro.h"

#include <math.h>

#include <new>

#include "navigation/astro_info.h"
#include "navigation/astro_internal.h"

namespace {

// The single cached almanac, owned here: set by createAndCompute, deleted on replacement or by
// ASTRO_vDropCache.
CAstroInfo* s_pAstroInfo = nullptr;

constexpr U32 FIRST_YEAR = 1901, LAST_YEAR = 2099;

bool validInputs(double dLat, double dLon, U32 y, U32 m, U32 d, double dTimeZone)
{
    return isfinite(dLat) && isfinite(dLon) && isfinite(dTimeZone) && fabs(dLat) <= 90.0 && fabs(dLon) <= 360.0 &&
           fabs(dTimeZone) <= 24.0 && y >= FIRST_YEAR && y <= LAST_YEAR && m >= 1 && m <= 12 && d >= 1 && d <= 31;
}

// A new instance computed for the arguments; FALSE when none could be made.
bool createAndCompute(double dLat, double dLon, U32 y, U32 m, U32 d, double dTimeZone)
{
    // Checked here as well because the moon calls reach this without their own check.
    if (!validInputs(dLat, dLon, y, m, d, dTimeZone))
        return false;
    // With nothrow a failed allocation returns false and keeps the old cache; the old one is
    // deleted only once the new one exists.
    CAstroInfo* p = new (std::nothrow) CAstroInfo(dLat, dLon);
    if (p == nullptr)
        return false;
    delete s_pAstroInfo;
    s_pAstroInfo = p;
    return p->bCalculateAlmanac(y, m, d, dTimeZone);
}

// Reads s_pAstroInfo, so it is called only after a cache exists. A missing validity flag sets both
// hours and minutes to ASTRO_NO_TIME, never half a time.
void put(U32 u32Flag, U32 h, U32 m, U32* pHr, U32* pMin)
{
    const bool ok = (s_pAstroInfo->m_u32ValidityFlags & u32Flag) != 0;
    *pHr = ok ? h : ASTRO_NO_TIME;
    *pMin = ok ? m : ASTRO_NO_TIME;
}

} // namespace

// The pointer stays owned here and dangles after ASTRO_vDropCache or after a sunrise call for
// another position replaces the cache.
CAstroInfo* ASTRO_pCachedInfo(void) { return s_pAstroInfo; }

void ASTRO_vDropCache(void)
{
    delete s_pAstroInfo;
    s_pAstroInfo = nullptr;
}

BOOLEAN ASTRO_bGetSunriseSunsetTimes(double dLat, double dLon, U32 u32Year, U32 u32Month, U32 u32Day, double dTimeZone,
                                     U32* u32RiseHr, U32* u32RiseMin, U32* u32SetHr, U32* u32SetMin,
                                     U32* u32NextRiseHr, U32* u32NextRiseMin)
{
    if (!validInputs(dLat, dLon, u32Year, u32Month, u32Day, dTimeZone))
        return FALSE;
    // Exact double comparison: any change in position builds a new object. The same position
    // reuses the object with the new date and time zone.
    if (s_pAstroInfo == nullptr || s_pAstroInfo->m_dLatitude != dLat || s_pAstroInfo->m_dLongitude != dLon) {
        if (!createAndCompute(dLat, dLon, u32Year, u32Month, u32Day, dTimeZone))
            return FALSE;
    } else {
        // The reused object's flags are reset inside, so times of the previous date do not
        // survive.
        s_pAstroInfo->bCalculateAlmanac(u32Year, u32Month, u32Day, dTimeZone);
    }
    const CAstroInfo& a = *s_pAstroInfo;
    put(ASTRO_VALID_SUNRISE, a.m_u32SunriseHours, a.m_u32SunriseMinutes, u32RiseHr, u32RiseMin);
    put(ASTRO_VALID_SUNSET, a.m_u32SunsetHours, a.m_u32SunsetMinutes, u32SetHr, u32SetMin);
    put(ASTRO_VALID_SUNRISE_TOMORROW, a.m_u32SunriseTomorrowHours, a.m_u32SunriseTomorrowMinutes, u32NextRiseHr,
        u32NextRiseMin);
    return TRUE;
}

BOOLEAN ASTRO_bGetMoonPhaseDates(double dLat, double dLon, U32 u32Year, U32 u32Month, U32 u32Day, double dTimeZone,
                                 U32* u32NewMonth, U32* u32NewDay, U32* u32FullMonth, U32* u32FullDay,
                                 U32* u32FirstMonth, U32* u32FirstDay, U32* u32ThirdMonth, U32* u32ThirdDay)
{
    if (s_pAstroInfo == nullptr && !createAndCompute(dLat, dLon, u32Year, u32Month, u32Day, dTimeZone))
        return FALSE;
    const CAstroInfo& a = *s_pAstroInfo;
    *u32NewMonth = a.m_u32NextNewMoon_u32Month;
    *u32NewDay = a.m_u32NextNewMoon_u32Day;
    *u32FullMonth = a.m_u32NextFullMoon_u32Month;
    *u32FullDay = a.m_u32NextFullMoon_u32Day;
    *u32FirstMonth = a.m_u32NextFirstQuarterMoon_u32Month;
    *u32FirstDay = a.m_u32NextFirstQuarterMoon_u32Day;
    *u32ThirdMonth = a.m_u32NextLastQuarterMoon_u32Month;
    *u32ThirdDay = a.m_u32NextLastQuarterMoon_u32Day;
    return TRUE;
}

BOOLEAN ASTRO_bGetNextMoonPhase(double dLat, double dLon, U32 u32Year, U32 u32Month, U32 u32Day, double dTimeZone,
                                U32* u32MoonPhase, U32* u32NextMonth, U32* u32NextDay)
{
    if (s_pAstroInfo == nullptr && !createAndCompute(dLat, dLon, u32Year, u32Month, u32Day, dTimeZone))
        return FALSE;
    const CAstroInfo& a = *s_pAstroInfo;
    // Each quadrum maps to the main phase after it, e.g. a waxing crescent reports
    // AstroQuadrumFirstQuarter with that phase's month and day.
    switch (a.m_eQuadrum) {
    case AstroQuadrumNewMoon:
    case AstroQuadrumWaxingCrescent:
        *u32MoonPhase = AstroQuadrumFirstQuarter;
        *u32NextMonth = a.m_u32NextFirstQuarterMoon_u32Month;
        *u32NextDay = a.m_u32NextFirstQuarterMoon_u32Day;
        break;
    case AstroQuadrumFirstQuarter:
    case AstroQuadrumWaxingGibbous:
        *u32MoonPhase = AstroQuadrumFullMoon;
        *u32NextMonth = a.m_u32NextFullMoon_u32Month;
        *u32NextDay = a.m_u32NextFullMoon_u32Day;
        break;
    case AstroQuadrumFullMoon:
    case AstroQuadrumWaningGibbous:
        *u32MoonPhase = AstroQuadrumThirdQuarter;
        *u32NextMonth = a.m_u32NextLastQuarterMoon_u32Month;
        *u32NextDay = a.m_u32NextLastQuarterMoon_u32Day;
        break;
    case AstroQuadrumThirdQuarter:
    case AstroQuadrumWaningCrescent:
        *u32MoonPhase = AstroQuadrumNewMoon;
        *u32NextMonth = a.m_u32NextNewMoon_u32Month;
        *u32NextDay = a.m_u32NextNewMoon_u32Day;
        break;
    }
    return TRUE;
}

BOOLEAN ASTRO_bGetDateTomorrow(U32* u32Day, U32* u32Month, U32* u32Year)
{
    // Reads only the cache, so it needs no position or date.
    if (s_pAstroInfo == nullptr)
        return FALSE;
    *u32Day = s_pAstroInfo->m_u32DayTomorrow;
    *u32Month = s_pAstroInfo->m_u32MonthTomorrow;
    *u32Year = s_pAstroInfo->m_u32YearTomorrow;
    return TRUE;
}
