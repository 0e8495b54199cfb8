/*
 * Computes, for one latitude and longitude, a day's sunrise, sunset and civil twilight, the next
 * day's sunrise and sunset, and the moon's phase with the dates of the next four main phases.
 * bCalculateAlmanac is the entry point: it stores the date and time zone, resets the validity
 * flags, derives tomorrow's date, and then runs the today and tomorrow passes. Both passes get
 * fractional hours from bCalculateAlmanc and turn them into clock times with
 * bConvertHoursAndMinutesFromDouble. Each result that comes out sets its own bit in
 * m_u32ValidityFlags, so readers check those bits rather than the numbers.
 */
#include "navigation/astro_info.h"

#include <math.h>
#include <stdio.h>
#include <time.h>

#include "navigation/gtime.h"

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double TWO_PI = 2.0 * PI;
constexpr double DEG = PI / 180.0;
constexpr double HOURS_PER_RADIAN = 3.819718634205488; // 12 / pi

// Mean longitude and mean anomaly of the sun, radians and radians per day.
constexpr double MEAN_LONGITUDE_J2000 = 4.894967873435816;
constexpr double MEAN_LONGITUDE_RATE = 0.017202792393721557;
constexpr double MEAN_ANOMALY_J2000 = 6.240040768070287;
constexpr double MEAN_ANOMALY_RATE = 0.017201970343643867;

// Altitudes of the sun's centre at rise and set (refraction and
// semi-diameter, 0.83167 deg) and at the end of civil twilight (6 deg), below
// the horizon.
constexpr double RISE_DEPRESSION = 0.014515321612419507;
constexpr double TWILIGHT_DEPRESSION = 0.10471975511965978;
// Beyond this the sun stays above (or below) that altitude the whole day.
constexpr double ALWAYS_LIMIT = 0.99999;

// A mean new moon, days from the day number 0, and the synodic month.
constexpr double NEW_MOON_EPOCH_DAYS = 5.097659999970347;
// The reciprocal of the synodic month in days (about 29.53), so days times this gives months;
// SYNODIC_MONTH_SECONDS is the same month in seconds.
constexpr double PER_SYNODIC_MONTH = 0.03386319198397918;
constexpr double SYNODIC_MONTH_SECONDS = 2551442.8775903997;

// Hour angle of the sun when its centre is dDepression below the horizon:
// H = asin(x) + pi/2 with x = (sin lat sin decl + sin dep) / (cos lat cos decl),
// which is tan lat tan decl for the horizon itself. Adding the depression to
// the declination instead is no approximation at low latitudes: at the equator
// it would put dawn at sunrise, 25 minutes late. NaN when the day has no
// such moment: the sun never gets that high (x below -1) or never sinks that
// low (x above 1, the midnight sun), which is no time, not midnight.
double hourAngle(double dLatitude, double dDeclination, double dDepression)
{
    // E.g. at the equator with declination 0 and the rise depression, x = sin 0.83167° ≈ 0.0145,
    // so H ≈ 1.5853 rad, about 6.06 hours either side of noon.
    const double x = (sin(dLatitude) * sin(dDeclination) + sin(dDepression)) / (cos(dLatitude) * cos(dDeclination));
    if (!(x >= -ALWAYS_LIMIT && x <= ALWAYS_LIMIT)) // NaN counts as no solution
        return NAN;
    return asin(x) + PI / 2.0;
}

double clampLatitude(double dDegrees)
{
    if (dDegrees > ASTRO_MAX_LATITUDE)
        return ASTRO_MAX_LATITUDE;
    if (dDegrees < -ASTRO_MAX_LATITUDE)
        return -ASTRO_MAX_LATITUDE;
    return dDegrees;
}

bool isLeapYear(U32 y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// A month outside 1 to 12 gets 31 rather than reading past the table.
U32 daysInMonth(U32 y, U32 m)
{
    static const U8 kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12)
        return 31;
    return m == 2 && isLeapYear(y) ? 29 : kDays[m - 1];
}

} // namespace

// Every result starts at zero with only ASTRO_VALID_CONSTRUCTED set; nothing is computed until
// bCalculateAlmanac runs.
CAstroInfo::CAstroInfo(double dLatitude, double dLongitude)
    : m_dLatitude(dLatitude), m_dLongitude(dLongitude), m_dTimezone(0.0), m_u32Year(0), m_u32Month(0), m_u32Day(0),
      m_u32YearTomorrow(0), m_u32MonthTomorrow(0), m_u32DayTomorrow(0), m_u32SunriseHours(0),
      m_u32SunriseMinutes(0), m_u32SunriseSeconds(0), m_u32SunsetHours(0), m_u32SunsetMinutes(0),
      m_u32SunsetSeconds(0), m_u32SunriseTomorrowHours(0), m_u32SunriseTomorrowMinutes(0),
      m_u32SunriseTomorrowSeconds(0), m_u32SunsetTomorrowHours(0), m_u32SunsetTomorrowMinutes(0),
      m_u32SunsetTomorrowSeconds(0), m_u32MoonriseHours(0), m_u32MoonriseMinutes(0), m_u32MoonriseSeconds(0),
      m_u32MoonsetHours(0), m_u32MoonsetMinutes(0), m_u32MoonsetSeconds(0), m_u32MorningTwilightHours(0),
      m_u32MorningTwilightMinutes(0), m_u32MorningTwilightSeconds(0), m_u32EveningTwilightHours(0),
      m_u32EveningTwilightMinutes(0), m_u32EveningTwilightSeconds(0), m_u32NextNewMoon_u32Year(0),
      m_u32NextNewMoon_u32Month(0), m_u32NextNewMoon_u32Day(0), m_u32NextFirstQuarterMoon_u32Year(0),
      m_u32NextFirstQuarterMoon_u32Month(0), m_u32NextFirstQuarterMoon_u32Day(0), m_u32NextFullMoon_u32Year(0),
      m_u32NextFullMoon_u32Month(0), m_u32NextFullMoon_u32Day(0), m_u32NextLastQuarterMoon_u32Year(0),
      m_u32NextLastQuarterMoon_u32Month(0), m_u32NextLastQuarterMoon_u32Day(0), m_dMoonPhase(0.0),
      m_dMoonPhaseAngle(0.0), m_dMoonPercentIlluminated(0.0), m_bMoonWaxing(false), m_eQuadrum(AstroQuadrumNewMoon),
      m_u32ValidityFlags(ASTRO_VALID_CONSTRUCTED), m_dMeanLongitude(0.0), m_dMeanAnomaly(0.0)
{
}

// Days from 2000-01-01, which is 0. E.g. 2000-03-01 gives 734000 - 3501 + 91 + 1 - 730531 = 60.
// Integer division supplies the month lengths, and January and February count with the year before
// in the leap term. Every fourth year counts as leap.
S32 CAstroInfo::nDayNumber(U32 u32Year, U32 u32Month, U32 u32Day)
{
    const S32 y = (S32)u32Year, m = (S32)u32Month, d = (S32)u32Day;
    return 367 * y - 7 * (y + (m + 9) / 12) / 4 + 275 * m / 9 + d - 730531;
}

double CAstroInfo::dConvertDaysToJ2000(U32 u32Year, U32 u32Month, U32 u32Day, double dHour)
{
    // Subtracting 0.5 counts from noon, so 2000-01-01 at 00:00 is -0.5 and at 12:00 is 0.
    return nDayNumber(u32Year, u32Month, u32Day) - 0.5 + dHour / 24.0;
}

// Reduces to [0, 2π). The fractional turn keeps the input's sign, and a negative one gets a turn
// added, so -π/2 becomes 3π/2. Adding 2π to a tiny negative can round to 2π itself, which the last
// line turns into 0.
double CAstroInfo::dAngleInRange(double dRadians)
{
    double turns = dRadians / TWO_PI;
    double r = (turns - trunc(turns)) * TWO_PI;
    if (r < 0.0)
        r += TWO_PI;
    return r >= TWO_PI ? 0.0 : r;
}

// Resetting the flags to CONSTRUCTED and DATE drops every result bit of the previous date, so a
// reused object reports only what this date produced. The tomorrow date must be set before the
// passes, since the tomorrow pass reads it. Returns true whatever the passes find.
bool CAstroInfo::bCalculateAlmanac(U32 u32Year, U32 u32Month, U32 u32Day, double dTimezone)
{
    m_dTimezone = dTimezone;
    m_u32Year = u32Year;
    m_u32Month = u32Month;
    m_u32Day = u32Day;
    m_u32ValidityFlags = ASTRO_VALID_CONSTRUCTED | ASTRO_VALID_DATE;
    vSetTomorrowDate();
    bCalculateAlmanacToday();
    bCalculateAlmanacTomorrow();
    return true;
}

// E.g. 2024-02-28 gives 2024-02-29, 2023-02-28 gives 2023-03-01, and 2023-12-31 gives 2024-01-01.
void CAstroInfo::vSetTomorrowDate()
{
    U32 y = m_u32Year, m = m_u32Month, d = m_u32Day + 1;
    if (d > daysInMonth(y, m)) {
        d = 1;
        if (++m > 12) {
            m = 1;
            y++;
        }
    }
    m_u32YearTomorrow = y;
    m_u32MonthTomorrow = m;
    m_u32DayTomorrow = d;
    m_u32ValidityFlags |= ASTRO_VALID_TOMORROW_DATE;
}

// Stores the mean longitude and anomaly in members as a side effect. bCalculateAlmanc reads
// m_dMeanLongitude right after this call, so the call must come first there. The correction is the
// equation of centre, 1.915° sin g plus 0.020° sin 2g.
double CAstroInfo::dGetSunEclipticLongitude(double dDays)
{
    m_dMeanLongitude = dAngleInRange(MEAN_LONGITUDE_J2000 + MEAN_LONGITUDE_RATE * dDays);
    m_dMeanAnomaly = dAngleInRange(MEAN_ANOMALY_J2000 + MEAN_ANOMALY_RATE * dDays);
    const double g = m_dMeanAnomaly;
    return dAngleInRange(m_dMeanLongitude + 1.915 * DEG * sin(g) + 0.020 * DEG * sin(2.0 * g));
}

// From the date's day number, gets the sun's right ascension alpha and declination delta from its
// ecliptic longitude and the obliquity epsilon. It then finds local solar noon in clock hours;
// rise, set and twilight are noon minus and plus the hour angles in hours. Times may fall below 0
// or past 24 and are left for the conversion to fold. Returns whether the sun reaches the rise
// altitude at all.
bool CAstroInfo::bCalculateAlmanc(bool bTomorrow, double& dDays, double& dRise, double& dSet,
                                  double& dTwilightMorning, double& dTwilightEvening)
{
    dDays = bTomorrow ? nDayNumber(m_u32YearTomorrow, m_u32MonthTomorrow, m_u32DayTomorrow)
                      : nDayNumber(m_u32Year, m_u32Month, m_u32Day);
    const double lambda = dGetSunEclipticLongitude(dDays);
    const double epsilon = (23.439 - 0.0000004 * dDays) * DEG;
    const double alpha = atan2(cos(epsilon) * sin(lambda), cos(lambda));
    const double delta = asin(sin(epsilon) * sin(lambda));

    // L - alpha is small but the two can sit either side of the wrap at pi
    // (around the September equinox): take the difference within (-pi, pi].
    double diff = dAngleInRange(m_dMeanLongitude - alpha);
    if (diff > PI)
        diff -= TWO_PI;
    // 12 UTC shifted by longitude at 15 degrees per hour (east positive here), by the equation of
    // time L - alpha, and into the zone. E.g. longitude 15, zone 1 and diff 0 give 1 + 12 - 1 =
    // 12.0.
    const double noon = m_dTimezone + 12.0 - m_dLongitude / 15.0 + 24.0 * (-diff / TWO_PI);

    const double latitude = clampLatitude(m_dLatitude) * DEG;
    // A NaN hour angle makes the times NaN too.
    const double h = dHourAngle(latitude, delta);
    // E.g. an hour angle of π/2 is 6 hours, so noon 12.0 gives rise 6.0 and set 18.0.
    dRise = noon - h * HOURS_PER_RADIAN;
    dSet = noon + h * HOURS_PER_RADIAN;
    const double tw = dTwilightHourAngle(latitude, delta);
    dTwilightMorning = noon - tw * HOURS_PER_RADIAN;
    dTwilightEvening = noon + tw * HOURS_PER_RADIAN;
    return !isnan(h);
}

double CAstroInfo::dHourAngle(double dLatitude, double dDeclination)
{
    return hourAngle(dLatitude, dDeclination, RISE_DEPRESSION);
}

double CAstroInfo::dTwilightHourAngle(double dLatitude, double dDeclination)
{
    return hourAngle(dLatitude, dDeclination, TWILIGHT_DEPRESSION);
}

// Splits fractional hours by truncation and lets timegm fold hours and minutes outside the day
// into the neighbouring day, then reads back only the clock time. So 25.5 comes out as 1:30:00,
// and -0.25 (hour 0, minute -15) as 23:45:00 of the day before. The date fields matter only for
// that fold. Outputs stay zero whenever it returns false. The 1000-hour limit keeps the int casts
// in range.
bool CAstroInfo::bConvertHoursAndMinutesFromDouble(double dHours, U32 u32Year, U32 u32Month, U32 u32Day,
                                                   U32* pu32Hours, U32* pu32Minutes, U32* pu32Seconds) const
{
    *pu32Hours = *pu32Minutes = *pu32Seconds = 0;
    if (!isfinite(dHours) || fabs(dHours) > 1000.0)
        return false;
    const double hour = trunc(dHours);
    const double minutes = (dHours - hour) * 60.0;
    const double minute = trunc(minutes);
    struct tm t {};
    t.tm_year = (int)u32Year - 1900;
    t.tm_mon = (int)u32Month - 1;
    t.tm_mday = (int)u32Day;
    t.tm_hour = (int)hour;
    t.tm_min = (int)minute;
    t.tm_sec = (int)trunc((minutes - minute) * 60.0);
    // All in UTC: the time zone is already in the hours.
    const time_t s = timegm(&t);
    struct tm out {};
    if (s == (time_t)-1 || gmtime_r(&s, &out) == nullptr)
        return false;
    *pu32Hours = (U32)out.tm_hour;
    *pu32Minutes = (U32)out.tm_min;
    *pu32Seconds = (U32)out.tm_sec;
    return true;
}

bool CAstroInfo::bCalculateAlmanacToday()
{
    double days = 0.0, rise = 0.0, set = 0.0, dawn = 0.0, dusk = 0.0;
    // The pass result is not checked: a NaN time fails its own conversion below and leaves its
    // flag off.
    bCalculateAlmanc(false, days, rise, set, dawn, dusk);
    const U32 y = m_u32Year, m = m_u32Month, d = m_u32Day;
    // Each converted alone: a time that fails keeps 0:00:00 and no flag.
    if (bConvertHoursAndMinutesFromDouble(rise, y, m, d, &m_u32SunriseHours, &m_u32SunriseMinutes,
                                          &m_u32SunriseSeconds))
        m_u32ValidityFlags |= ASTRO_VALID_SUNRISE;
    if (bConvertHoursAndMinutesFromDouble(set, y, m, d, &m_u32SunsetHours, &m_u32SunsetMinutes, &m_u32SunsetSeconds))
        m_u32ValidityFlags |= ASTRO_VALID_SUNSET;
    if (bConvertHoursAndMinutesFromDouble(dawn, y, m, d, &m_u32MorningTwilightHours, &m_u32MorningTwilightMinutes,
                                          &m_u32MorningTwilightSeconds))
        m_u32ValidityFlags |= ASTRO_VALID_MORNING_TWILIGHT;
    if (bConvertHoursAndMinutesFromDouble(dusk, y, m, d, &m_u32EveningTwilightHours, &m_u32EveningTwilightMinutes,
                                          &m_u32EveningTwilightSeconds))
        m_u32ValidityFlags |= ASTRO_VALID_EVENING_TWILIGHT;
    // The phase at 00:00 UTC of the date, the base the next phases count from.
    vCalculateMoonPhase(dConvertDaysToJ2000(y, m, d, 0.0));
    m_u32MoonriseHours = m_u32MoonriseMinutes = m_u32MoonriseSeconds = 0;
    m_u32MoonsetHours = m_u32MoonsetMinutes = m_u32MoonsetSeconds = 0;
    return true;
}

// Like the today pass for the next date, but only sunrise and sunset are kept. The twilight times
// computed alongside are dropped, and the moon is not recomputed.
bool CAstroInfo::bCalculateAlmanacTomorrow()
{
    double days = 0.0, rise = 0.0, set = 0.0, dawn = 0.0, dusk = 0.0;
    bCalculateAlmanc(true, days, rise, set, dawn, dusk);
    const U32 y = m_u32YearTomorrow, m = m_u32MonthTomorrow, d = m_u32DayTomorrow;
    if (bConvertHoursAndMinutesFromDouble(rise, y, m, d, &m_u32SunriseTomorrowHours, &m_u32SunriseTomorrowMinutes,
                                          &m_u32SunriseTomorrowSeconds))
        m_u32ValidityFlags |= ASTRO_VALID_SUNRISE_TOMORROW;
    if (bConvertHoursAndMinutesFromDouble(set, y, m, d, &m_u32SunsetTomorrowHours, &m_u32SunsetTomorrowMinutes,
                                          &m_u32SunsetTomorrowSeconds))
        m_u32ValidityFlags |= ASTRO_VALID_SUNSET_TOMORROW;
    return true;
}

void CAstroInfo::vCalculateMoonPhase(double dDays)
{
    // phase runs from -1 at a new moon through 0 at full moon to 1 at the next new moon. E.g. a
    // quarter month after a new moon, phase is -0.5, the angle -90°, 50% is lit, and the moon is
    // waxing.
    const double p = 2.0 * (fmod((dDays - NEW_MOON_EPOCH_DAYS) * PER_SYNODIC_MONTH, 1.0) - 0.5);
    // fmod keeps the sign of a date before the epoch: bring it into [-1, 1).
    const double phase = p < -1.0 ? p + 2.0 : p;
    m_dMoonPhase = phase;
    m_dMoonPhaseAngle = 180.0 * phase;
    m_dMoonPercentIlluminated = 50.0 + 50.0 * cos(m_dMoonPhaseAngle * DEG);
    m_bMoonWaxing = m_dMoonPhaseAngle < 0.0;
    m_u32ValidityFlags |= ASTRO_VALID_MOON_PHASE;

    GTIME base{};
    // If the date cannot be made, no next-phase date is set and their flags stay off; the fields
    // keep whatever they held before.
    if (GTIME_bMakeDate(&base, m_u32Year, m_u32Month, m_u32Day, TRUE)) {
        // Each fraction is the share of a month left until that phase. E.g. phase -0.5 gives 0.75
        // to the new moon, 0 to the first quarter (today), 0.25 to full and 0.5 to the last
        // quarter; a negative share wraps by one month.
        struct Next {
            double dFraction;
            U32 u32Flag;
            U32 *pYear, *pMonth, *pDay;
        } next[] = {
            {(1.0 - phase) / 2.0, ASTRO_VALID_NEW_MOON, &m_u32NextNewMoon_u32Year, &m_u32NextNewMoon_u32Month,
             &m_u32NextNewMoon_u32Day},
            {(-0.5 - phase) / 2.0, ASTRO_VALID_FIRST_QUARTER, &m_u32NextFirstQuarterMoon_u32Year,
             &m_u32NextFirstQuarterMoon_u32Month, &m_u32NextFirstQuarterMoon_u32Day},
            {-phase / 2.0, ASTRO_VALID_FULL_MOON, &m_u32NextFullMoon_u32Year, &m_u32NextFullMoon_u32Month,
             &m_u32NextFullMoon_u32Day},
            {(0.5 - phase) / 2.0, ASTRO_VALID_LAST_QUARTER, &m_u32NextLastQuarterMoon_u32Year,
             &m_u32NextLastQuarterMoon_u32Month, &m_u32NextLastQuarterMoon_u32Day},
        };
        for (Next& n : next) {
            const double k = n.dFraction < 0.0 ? n.dFraction + 1.0 : n.dFraction;
            // The offset is added to the seconds GTIME_bMakeDate gave for the date and read back
            // as a UTC calendar date. A failed conversion skips that phase and leaves its flag
            // off.
            const time_t when = base.tv_sec + (time_t)(k * SYNODIC_MONTH_SECONDS);
            struct tm t {};
            if (gmtime_r(&when, &t) == nullptr)
                continue;
            *n.pYear = (U32)t.tm_year + 1900;
            *n.pMonth = (U32)t.tm_mon + 1;
            *n.pDay = (U32)t.tm_mday;
            m_u32ValidityFlags |= n.u32Flag;
        }
    }

    // The quadrum is first chosen from waxing and illumination. It is then replaced by a main
    // phase whose next date falls on this month and day, with the year not compared, checked in
    // the order new, first quarter, full, last quarter. A share of 0, as in the first-quarter
    // example above, lands on today.
    if (m_bMoonWaxing)
        m_eQuadrum = m_dMoonPercentIlluminated > 50.0 ? AstroQuadrumWaxingGibbous : AstroQuadrumWaxingCrescent;
    else
        m_eQuadrum = m_dMoonPercentIlluminated > 50.0 ? AstroQuadrumWaningGibbous : AstroQuadrumWaningCrescent;
    auto today = [this](U32 month, U32 day) { return month == m_u32Month && day == m_u32Day; };
    if (today(m_u32NextNewMoon_u32Month, m_u32NextNewMoon_u32Day))
        m_eQuadrum = AstroQuadrumNewMoon;
    else if (today(m_u32NextFirstQuarterMoon_u32Month, m_u32NextFirstQuarterMoon_u32Day))
        m_eQuadrum = AstroQuadrumFirstQuarter;
    else if (today(m_u32NextFullMoon_u32Month, m_u32NextFullMoon_u32Day))
        m_eQuadrum = AstroQuadrumFullMoon;
    else if (today(m_u32NextLastQuarterMoon_u32Month, m_u32NextLastQuarterMoon_u32Day))
        m_eQuadrum = AstroQuadrumThirdQuarter;
}

// Writes every field to stdout, dates as month/day/year and times unpadded, e.g. 6:5:0.
void CAstroInfo::vPrint() const
{
    const char* dashes = "--------------------------------------------------";
    printf("%s\n", dashes);
    printf("Lat: %f, Lon: %f, TZ: %f\n", m_dLatitude, m_dLongitude, m_dTimezone);
    printf("Today: %u/%u/%u -- Tomorrow: %u/%u/%u\n", m_u32Month, m_u32Day, m_u32Year, m_u32MonthTomorrow,
           m_u32DayTomorrow, m_u32YearTomorrow);
    printf("%s\n", dashes);
    auto hms = [](const char* label, U32 h, U32 m, U32 s) { printf("%s%u:%u:%u\n", label, h, m, s); };
    hms("Sunrise Today:    ", m_u32SunriseHours, m_u32SunriseMinutes, m_u32SunriseSeconds);
    hms("Sunset Today:     ", m_u32SunsetHours, m_u32SunsetMinutes, m_u32SunsetSeconds);
    hms("Sunrise Tomorrow: ", m_u32SunriseTomorrowHours, m_u32SunriseTomorrowMinutes, m_u32SunriseTomorrowSeconds);
    hms("Sunset Tomorrow:  ", m_u32SunsetTomorrowHours, m_u32SunsetTomorrowMinutes, m_u32SunsetTomorrowSeconds);
    hms("Morning Twilight: ", m_u32MorningTwilightHours, m_u32MorningTwilightMinutes, m_u32MorningTwilightSeconds);
    hms("Evening Twilight: ", m_u32EveningTwilightHours, m_u32EveningTwilightMinutes, m_u32EveningTwilightSeconds);
    hms("Moonrise:    ", m_u32MoonriseHours, m_u32MoonriseMinutes, m_u32MoonriseSeconds);
    hms("Moonset:     ", m_u32MoonsetHours, m_u32MoonsetMinutes, m_u32MoonsetSeconds);
    auto date = [](const char* label, U32 y, U32 m, U32 d) { printf("%s%u/%u/%u\n", label, m, d, y); };
    date("New Moon:    ", m_u32NextNewMoon_u32Year, m_u32NextNewMoon_u32Month, m_u32NextNewMoon_u32Day);
    date("First Quarter: ", m_u32NextFirstQuarterMoon_u32Year, m_u32NextFirstQuarterMoon_u32Month,
         m_u32NextFirstQuarterMoon_u32Day);
    date("Full Moon:    ", m_u32NextFullMoon_u32Year, m_u32NextFullMoon_u32Month, m_u32NextFullMoon_u32Day);
    date("Last Quarter: ", m_u32NextLastQuarterMoon_u32Year, m_u32NextLastQuarterMoon_u32Month,
         m_u32NextLastQuarterMoon_u32Day);
    printf("Phase: %f, angle: %f, Percent: %f, wax: %d, quad: %d\n", m_dMoonPhase, m_dMoonPhaseAngle,
           m_dMoonPercentIlluminated, m_bMoonWaxing ? 1 : 0, (int)m_eQuadrum);
}
