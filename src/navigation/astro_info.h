// The sun and moon almanac of one position: sunrise, sunset and civil
// twilight of a date and of the next date, the moon's phase and the dates of
// its next four phases. Times are in UTC plus the time zone given (hours).
#pragma once
#include "kernel/l_types.h"

enum AstroQuadrum {
    AstroQuadrumNewMoon = 1,
    AstroQuadrumWaxingCrescent = 2,
    AstroQuadrumFirstQuarter = 3,
    AstroQuadrumWaxingGibbous = 4,
    AstroQuadrumFullMoon = 5,
    AstroQuadrumWaningGibbous = 6,
    AstroQuadrumThirdQuarter = 7,
    AstroQuadrumWaningCrescent = 8,
};

// Bits of m_u32ValidityFlags: what the last computation produced.
constexpr U32 ASTRO_VALID_CONSTRUCTED = 0x1;
constexpr U32 ASTRO_VALID_DATE = 0x2;
constexpr U32 ASTRO_VALID_TOMORROW_DATE = 0x4;
constexpr U32 ASTRO_VALID_SUNRISE = 0x8;
constexpr U32 ASTRO_VALID_SUNSET = 0x10;
constexpr U32 ASTRO_VALID_SUNRISE_TOMORROW = 0x20;
constexpr U32 ASTRO_VALID_SUNSET_TOMORROW = 0x40;
constexpr U32 ASTRO_VALID_MORNING_TWILIGHT = 0x200;
constexpr U32 ASTRO_VALID_EVENING_TWILIGHT = 0x400;
constexpr U32 ASTRO_VALID_NEW_MOON = 0x800;
constexpr U32 ASTRO_VALID_FIRST_QUARTER = 0x1000;
constexpr U32 ASTRO_VALID_FULL_MOON = 0x2000;
constexpr U32 ASTRO_VALID_LAST_QUARTER = 0x4000;
constexpr U32 ASTRO_VALID_MOON_PHASE = 0x8000;

// Latitudes are used within this of the poles, where tan stays finite.
constexpr double ASTRO_MAX_LATITUDE = 89.999;

class CAstroInfo {
public:
    CAstroInfo(double dLatitude, double dLongitude);

    // The whole almanac for the date; TRUE.
    bool bCalculateAlmanac(U32 u32Year, U32 u32Month, U32 u32Day, double dTimezone);
    // The sun on the date (or the next date): rise, set and civil twilight in
    // decimal hours from 00:00 UTC of that date plus the time zone, dDays the
    // day number used. An event the day does not have (polar night, midnight
    // sun) is NaN; TRUE when the sun rises and sets.
    bool bCalculateAlmanc(bool bTomorrow, double& dDays, double& dRise, double& dSet, double& dTwilightMorning,
                          double& dTwilightEvening);
    // Writes the instance to standard output.
    void vPrint() const;

    // Days from noon of 1 January 2000 (the day number 0) to the date's integer day number.
    static S32 nDayNumber(U32 u32Year, U32 u32Month, U32 u32Day);
    static double dConvertDaysToJ2000(U32 u32Year, U32 u32Month, U32 u32Day, double dHour);
    // The angle reduced to [0, 2 pi).
    static double dAngleInRange(double dRadians);
    // The sun's hour angle (radians) at rise and set, and at the ends of
    // civil twilight, for a latitude and declination in radians; NaN when the
    // day has no such moment (polar night, midnight sun, white night).
    static double dHourAngle(double dLatitude, double dDeclination);
    static double dTwilightHourAngle(double dLatitude, double dDeclination);

    double m_dLatitude, m_dLongitude, m_dTimezone;
    U32 m_u32Year, m_u32Month, m_u32Day;
    U32 m_u32YearTomorrow, m_u32MonthTomorrow, m_u32DayTomorrow;
    U32 m_u32SunriseHours, m_u32SunriseMinutes, m_u32SunriseSeconds;
    U32 m_u32SunsetHours, m_u32SunsetMinutes, m_u32SunsetSeconds;
    U32 m_u32SunriseTomorrowHours, m_u32SunriseTomorrowMinutes, m_u32SunriseTomorrowSeconds;
    U32 m_u32SunsetTomorrowHours, m_u32SunsetTomorrowMinutes, m_u32SunsetTomorrowSeconds;
    U32 m_u32MoonriseHours, m_u32MoonriseMinutes, m_u32MoonriseSeconds;
    U32 m_u32MoonsetHours, m_u32MoonsetMinutes, m_u32MoonsetSeconds;
    U32 m_u32MorningTwilightHours, m_u32MorningTwilightMinutes, m_u32MorningTwilightSeconds;
    U32 m_u32EveningTwilightHours, m_u32EveningTwilightMinutes, m_u32EveningTwilightSeconds;
    U32 m_u32NextNewMoon_u32Year, m_u32NextNewMoon_u32Month, m_u32NextNewMoon_u32Day;
    U32 m_u32NextFirstQuarterMoon_u32Year, m_u32NextFirstQuarterMoon_u32Month, m_u32NextFirstQuarterMoon_u32Day;
    U32 m_u32NextFullMoon_u32Year, m_u32NextFullMoon_u32Month, m_u32NextFullMoon_u32Day;
    U32 m_u32NextLastQuarterMoon_u32Year, m_u32NextLastQuarterMoon_u32Month, m_u32NextLastQuarterMoon_u32Day;
    double m_dMoonPhase, m_dMoonPhaseAngle, m_dMoonPercentIlluminated;
    bool m_bMoonWaxing;
    AstroQuadrum m_eQuadrum;
    U32 m_u32ValidityFlags;
    double m_dMeanLongitude, m_dMeanAnomaly;

private:
    void vSetTomorrowDate();
    bool bCalculateAlmanacToday();
    bool bCalculateAlmanacTomorrow();
    double dGetSunEclipticLongitude(double dDays);
    bool bConvertHoursAndMinutesFromDouble(double dHours, U32 u32Year, U32 u32Month, U32 u32Day, U32* pu32Hours,
                                           U32* pu32Minutes, U32* pu32Seconds) const;
    void vCalculateMoonPhase(double dDays);
};
