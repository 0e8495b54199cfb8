#include "ui/t_info_text.h"

#include <stdio.h>
#include <time.h>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_wstring.h"

namespace {

constexpr float METRES_PER_STATUTE_MILE = 1609.344f;
constexpr float METRES_PER_NAUTICAL_MILE = 1852.0f;
constexpr float METRES_PER_FOOT = 0.3048f;

void format(float v, char* pText)
{
    const char* f = v >= 99.95f ? "%.0f" : v >= 9.995f ? "%.1f" : "%.2f";
    snprintf(pText, 16, f, (double)v);
}

constexpr U32 TIME_FORMAT_24_HOUR = 4;
constexpr size_t TIME_TEXT_BYTES = 32;

S32 settingOr(FOURCHARID id, S32 fallback)
{
    S32 v = 0;
    BOOLEAN valid = FALSE;
    return H_DATABASE_bFetchS32(id, &v, &valid, nullptr) && valid ? v : fallback;
}

// Copies the 8-bit text out, widened when asked for in a Unicode language.
void putText(char* pOut, const char* pText, BOOLEAN bForceTwoByte)
{
    if (pOut == nullptr)
        return;
    if (bForceTwoByte && U_WSTRING_bIsUnicodeLanguage())
        U_WSTRING_vAscii2Unicode(pOut, pText, TIME_TEXT_BYTES, TRUE);
    else
        snprintf(pOut, TIME_TEXT_BYTES, "%s", pText);
}

} // namespace

void T_INFO_vFormatTimeAscii(U32 u32Time, BOOLEAN bSeconds, BOOLEAN bAmPm, char* pTime, char* pDate,
                             BOOLEAN* pbBlink, BOOLEAN bForceTwoByte)
{
    if (pbBlink != nullptr)
        *pbBlink = FALSE;
    char time[TIME_TEXT_BYTES] = "";
    char date[TIME_TEXT_BYTES] = "";
    if (u32Time != 0) {
        const S32 minutes = settingOr(FCID_SLTZ, 0) + (settingOr(FCID_SDST, 0) != 0 ? 60 : 0);
        const time_t local = (time_t)u32Time + (time_t)minutes * 60;
        struct tm tm {};
        gmtime_r(&local, &tm);
        const bool h24 = (U32)settingOr(FCID_SITF, 3) == TIME_FORMAT_24_HOUR;
        int n = h24 ? snprintf(time, sizeof time, "%02d:%02d", tm.tm_hour, tm.tm_min)
                    : snprintf(time, sizeof time, "%d:%02d", tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12, tm.tm_min);
        if (bSeconds)
            n += snprintf(time + n, sizeof time - n, ":%02d", tm.tm_sec);
        if (bAmPm && !h24)
            snprintf(time + n, sizeof time - n, tm.tm_hour < 12 ? " AM" : " PM");
        const int yy = tm.tm_year % 100, mm = tm.tm_mon + 1, dd = tm.tm_mday;
        switch (settingOr(FCID_SIDF, 0)) {
        case 1:
            snprintf(date, sizeof date, "%02d.%02d.%02d", dd, mm, yy);
            break;
        case 2:
            snprintf(date, sizeof date, "%02d.%02d.%02d", yy, mm, dd);
            break;
        default:
            snprintf(date, sizeof date, "%02d/%02d/%02d", mm, dd, yy);
            break;
        }
    }
    putText(pTime, time, bForceTwoByte);
    putText(pDate, date, bForceTwoByte);
}

void T_INFO_vFormatTime(U32 u32Time, BOOLEAN bSeconds, BOOLEAN bAmPm, char* pTime, char* pDate, BOOLEAN* pbBlink)
{
    T_INFO_vFormatTimeAscii(u32Time, bSeconds, bAmPm, pTime, pDate, pbBlink, TRUE);
}

void T_INFO_vFormatDistance(float fMetres, UNIT_TYPE* pUnit, char* pText)
{
    switch (*pUnit) {
    case U_KM:
        if (fMetres < 1000.0f) {
            *pUnit = U_METRES;
            format(fMetres, pText);
        } else {
            format(fMetres / 1000.0f, pText);
        }
        return;
    case U_NAUT_MILES:
    case U_NAUT_MILES_FT:
    case U_NAUT_MILES_M:
    case U_STAT_MILES: {
        const float mile = *pUnit == U_STAT_MILES ? METRES_PER_STATUTE_MILE : METRES_PER_NAUTICAL_MILE;
        const float miles = fMetres / mile;
        if (miles < 0.1f) {
            const bool metres = *pUnit == U_NAUT_MILES_M;
            *pUnit = metres ? U_METRES : U_FEET;
            format(metres ? fMetres : fMetres / METRES_PER_FOOT, pText);
        } else {
            if (*pUnit != U_STAT_MILES)
                *pUnit = U_NAUT_MILES;
            format(miles, pText);
        }
        return;
    }
    case U_FEET:
        format(fMetres / METRES_PER_FOOT, pText);
        return;
    default:
        *pUnit = U_METRES;
        format(fMetres, pText);
        return;
    }
}

