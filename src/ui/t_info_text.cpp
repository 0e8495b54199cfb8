/*
 * Turns distances, depths, times and dates into the text a screen draws, in the user's units and
 * formats, as 8-bit text or as wide text of 16-bit units with the high byte first. Time and date
 * formats come from database settings read on every call, so a changed setting shows at the next
 * call. The formatters write into buffers of fixed sizes (16, 32 or 40 bytes) that the caller
 * owns. Every number goes through T_INFO_vFormatNumber, so a value that is not finite or is too
 * large shows as T_INFO_NO_VALUE.
 */
#include "ui/t_info_text.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <initializer_list>

#include "core/h_database.h"
#include "core/h_databox.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_language.h"
#include "core/u_wstring.h"
#include "geo/u_convert.h"

namespace {

constexpr size_t DISTANCE_TEXT_BYTES = 16;
constexpr size_t VALUE_TEXT_BYTES = 40;
constexpr size_t TIME_TEXT_BYTES = 32;
constexpr size_t AM_PM_TEXT_BYTES = 20;
// Magnitudes from here up are shown as T_INFO_NO_VALUE, since even "%.0f" of 1e9 needs ten digits.
constexpr double LARGEST_SHOWN = 1e9;
constexpr U32 TIME_FORMAT_24_HOUR = 4;
constexpr U32 DATE_DDMMYY = 1;
constexpr U32 DATE_YYMMDD = 2;

constexpr double FEET_PER_NAUTICAL_MILE = 6076.1;
constexpr double METRES_PER_NAUTICAL_MILE = 1852.0;
constexpr double FEET_PER_STATUTE_MILE = 5280.0;

// The thresholds are the rounding edges: 9.995 with "%.2f" would print "10.00", and 99.95 with
// "%.1f" would print "100.0", so those values already take the shorter format.
const char* DistanceFormat(double v) { return v >= 99.95 ? "%.0f" : v >= 9.995 ? "%.1f" : "%.2f"; }

// Wide text: 16-bit units, high byte first, ended by a zero unit.
size_t WideBytes(const char* p)
{
    size_t n = 0;
    // Returns the byte count before the ending zero unit, so a text of two characters gives 4.
    // Starts at p and steps two bytes at a time, so p must begin on a unit.
    while (p[n] != 0 || p[n + 1] != 0)
        n += 2;
    return n;
}

// Appends wide pSource to wide pDest (nSize bytes in all), whole units only.
void WideAppend(char* pDest, size_t nSize, const char* pSource, size_t nLimit)
{
    size_t at = WideBytes(pDest);
    // at + 4 <= nSize leaves room for the unit being copied plus the ending zero unit. With nSize
    // 32 and at 28, bytes 28 and 29 are copied and the end goes in 30 and 31. A source longer than
    // that is cut at a whole unit.
    for (size_t k = 0; k < nLimit && at + 4 <= nSize && (pSource[k] != 0 || pSource[k + 1] != 0); k += 2) {
        pDest[at++] = pSource[k];
        pDest[at++] = pSource[k + 1];
    }
    pDest[at] = 0;
    pDest[at + 1] = 0;
}

bool FetchSetting(FOURCHARID id, S32* pValue)
{
    // Only the success result is used; the validity and other outputs are passed as nullptr.
    return H_DATABASE_bFetchS32(id, pValue, nullptr, nullptr) ? true : false;
}

void FormatTimeText(const struct tm& tm, BOOLEAN bSeconds, BOOLEAN bAmPm, char* pTime, bool wide)
{
    S32 format = 0;
    char text[TIME_TEXT_BYTES];
    // A missing time-format setting gives T_INFO_NO_VALUE in place of the whole time.
    if (!FetchSetting(FCID_SITF, &format)) {
        snprintf(text, sizeof text, T_INFO_NO_VALUE);
    } else if ((U32)format == TIME_FORMAT_24_HOUR) {
        if (bSeconds)
            snprintf(text, sizeof text, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
        else
            snprintf(text, sizeof text, "%02d:%02d", tm.tm_hour, tm.tm_min);
    } else {
        // Maps 0 to 12 and 13 to 1 for the 12-hour clock; tm_hour 12 gives 12 and counts as
        // afternoon.
        const int hour = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
        const bool morning = tm.tm_hour < 12;
        if (wide) {
            if (bSeconds)
                snprintf(text, sizeof text, "%d:%02d:%02d ", hour, tm.tm_min, tm.tm_sec);
            else
                snprintf(text, sizeof text, "%d:%02d", hour, tm.tm_min);
            U_WSTRING_vAscii2Unicode(pTime, text, TIME_TEXT_BYTES, TRUE);
            if (bAmPm) {
                // The modulo keeps the index inside the am and pm tables whatever the current
                // language returns.
                const unsigned lang = nCurrentLanguage() % NUMBER_OF_LANGUAGES;
                const char* suffix = (morning ? am : pm)[lang];
                char widened[AM_PM_TEXT_BYTES + 2] = {};
                // A suffix that is not already wide text is widened first, so that WideAppend
                // joins units of the same kind.
                if (suffix != nullptr && !U_WSTRING_bReadsAsWide(suffix)) {
                    U_WSTRING_vAscii2Unicode(widened, suffix, AM_PM_TEXT_BYTES, TRUE);
                    suffix = widened;
                }
                if (suffix != nullptr)
                    WideAppend(pTime, TIME_TEXT_BYTES, suffix, AM_PM_TEXT_BYTES);
            }
            // pTime is already wide at this point, so the shared conversion at the end is skipped.
            return;
        }
        const char* suffix = !bAmPm ? "" : morning ? " AM" : " PM";
        if (bSeconds)
            snprintf(text, sizeof text, "%d:%02d:%02d%s", hour, tm.tm_min, tm.tm_sec, suffix);
        else
            snprintf(text, sizeof text, "%d:%02d%s", hour, tm.tm_min, suffix);
    }
    if (wide)
        U_WSTRING_vAscii2Unicode(pTime, text, TIME_TEXT_BYTES, TRUE);
    else
        snprintf(pTime, TIME_TEXT_BYTES, "%s", text);
}

void FormatDateText(const struct tm& tm, char* pDate, bool wide)
{
    S32 format = 0;
    char text[TIME_TEXT_BYTES];
    // Two-digit year kept in 0..99 even for a negative full year: tm_year -1901 gives -1, and (-1
    // % 100 + 100) % 100 is 99.
    const int yy = ((tm.tm_year + 1900) % 100 + 100) % 100, mm = tm.tm_mon + 1, dd = tm.tm_mday;
    if (!FetchSetting(FCID_SIDF, &format))
        snprintf(text, sizeof text, T_INFO_NO_VALUE);
    else if ((U32)format == DATE_DDMMYY)
        snprintf(text, sizeof text, "%02d.%02d.%02d", dd, mm, yy);
    else if ((U32)format == DATE_YYMMDD)
        snprintf(text, sizeof text, "%02d.%02d.%02d", yy, mm, dd);
    else
        snprintf(text, sizeof text, "%02d/%02d/%02d", mm, dd, yy);
    if (wide)
        U_WSTRING_vAscii2Unicode(pDate, text, TIME_TEXT_BYTES, TRUE);
    else
        snprintf(pDate, TIME_TEXT_BYTES, "%s", text);
}

} // namespace

void T_INFO_vFormatNumber(char* pText, size_t nSize, const char* pFormat, double dValue)
{
    // Covers NaN, both infinities, and 1e9 or more of either sign.
    if (!isfinite(dValue) || fabs(dValue) >= LARGEST_SHOWN)
        snprintf(pText, nSize, T_INFO_NO_VALUE);
    else
        snprintf(pText, nSize, pFormat, dValue);
}

void T_INFO_vFormatTimeAscii(time_t nTime, BOOLEAN bSeconds, BOOLEAN bAmPm, char* pTime, char* pDate,
                             BOOLEAN* pbBlink, BOOLEAN bForceUnicode)
{
    if (pbBlink != nullptr)
        *pbBlink = T_INFO_bBlinkState();
    // Time 0 means no time, so the date is cleared as well as the time.
    if (nTime == 0) {
        // Empty in either form: two zero bytes end a wide text too.
        for (char* p : {pTime, pDate})
            if (p != nullptr)
                p[0] = p[1] = 0;
        return;
    }
    // The offset is added to UTC and the result broken down as UTC: the
    // host's own zone must not count a second time.
    S32 zone = 0, summer = 0;
    time_t local = nTime;
    // The offset is applied only when both the zone and the summer-time settings exist. Zone 60
    // with summer time on adds 60 * 60 + 3600 = 7200 seconds.
    if (FetchSetting(FCID_SLTZ, &zone) && FetchSetting(FCID_SDST, &summer))
        local += (time_t)zone * 60 + (summer != 0 ? 3600 : 0);
    struct tm tm {};
    // If the time cannot be broken down, every field is zero and the texts are still written.
    if (gmtime_r(&local, &tm) == nullptr)
        tm = {};
    // Without bForceUnicode the texts stay 8-bit even in a wide-text language.
    const bool wide = bForceUnicode && U_WSTRING_bIsUnicodeLanguage();
    if (pTime != nullptr)
        FormatTimeText(tm, bSeconds, bAmPm, pTime, wide);
    if (pDate != nullptr)
        FormatDateText(tm, pDate, wide);
}

void T_INFO_vFormatTime(time_t nTime, BOOLEAN bSeconds, BOOLEAN bAmPm, char* pTime, char* pDate, BOOLEAN* pbBlink)
{
    T_INFO_vFormatTimeAscii(nTime, bSeconds, bAmPm, pTime, pDate, pbBlink, TRUE);
}

void T_INFO_vFormatDistance(double dDistance, UNIT_TYPE* pUnit, char* pText)
{
    const UNIT_TYPE unit = *pUnit;
    if (unit == U_METRES || unit == U_FEET) {
        // Metres and feet never step down to a smaller unit.
        const double v = fabs(dConvertFromInternal(dDistance, D_DISTANCE, unit));
        T_INFO_vFormatNumber(pText, DISTANCE_TEXT_BYTES, DistanceFormat(v), v);
        return;
    }
    const double v = fabs(dConvertFromInternal(dDistance, D_DISTANCE, unit));
    switch (unit) {
    case U_NAUT_MILES:
    case U_NAUT_MILES_FT:
        // 0.05 nautical mile is 0.05 * 6076.1 = 303.8 feet, shown as "304", and *pUnit becomes
        // U_FEET.
        if (v < 0.1) {
            *pUnit = U_FEET;
            T_INFO_vFormatNumber(pText, DISTANCE_TEXT_BYTES, "%.0f", v * FEET_PER_NAUTICAL_MILE);
            return;
        }
        break;
    case U_NAUT_MILES_M:
        if (v < 0.1) {
            *pUnit = U_METRES;
            T_INFO_vFormatNumber(pText, DISTANCE_TEXT_BYTES, "%.0f", v * METRES_PER_NAUTICAL_MILE);
            return;
        }
        break;
    case U_KM:
        if (v < 1.0) {
            *pUnit = U_METRES;
            // 0.5 km becomes "500.00" in metres; this is the only step-down that keeps two
            // decimals.
            T_INFO_vFormatNumber(pText, DISTANCE_TEXT_BYTES, "%.2f", v * 1000.0);
            return;
        }
        break;
    // Any other unit, statute miles among them, steps down to feet below 0.1.
    default:
        if (v < 0.1) {
            *pUnit = U_FEET;
            T_INFO_vFormatNumber(pText, DISTANCE_TEXT_BYTES, "%.0f", v * FEET_PER_STATUTE_MILE);
            return;
        }
        break;
    }
    T_INFO_vFormatNumber(pText, DISTANCE_TEXT_BYTES, DistanceFormat(v), v);
}

void T_INFO_vFormatDepth(double dDepth, UNIT_TYPE unit, char* pText, BOOLEAN bNoTenths)
{
    const double v = dConvertFromInternal(dDepth, D_DEPTH, unit);
    // A depth of 99.96 would round to "100.0" with tenths, so from 99.95 up it is shown whole.
    const bool tenths = (unit == U_METRES || unit == U_FEET || unit == U_FATHOMS) && !bNoTenths && v < 99.95;
    T_INFO_vFormatNumber(pText, VALUE_TEXT_BYTES, tenths ? "%.1f" : "%.0f", v);
    // Runs after formatting, so a wide-text language receives the same digits as 16-bit units.
    U_WSTRING_vReplaceNarrowWithWide(pText, VALUE_TEXT_BYTES);
}

BOOLEAN T_INFO_pSplitTenths(const char* pSource, char* pInteger, const char** ppTenths, BOOLEAN bKeepPoint)
{
    if (pInteger == nullptr || ppTenths == nullptr)
        return FALSE;
    *ppTenths = nullptr;
    if (pSource == nullptr) {
        pInteger[0] = 0;
        return FALSE;
    }
    if (U_WSTRING_bIsUnicodeLanguage()) {
        size_t n = 0;
        // n + 3 < 40 stops the copy at byte 37, so the ending zero unit still fits in bytes 38 and
        // 39 of the 40-byte buffer.
        for (; n + 3 < VALUE_TEXT_BYTES && (pSource[n] != 0 || pSource[n + 1] != 0); n += 2) {
            pInteger[n] = pSource[n];
            pInteger[n + 1] = pSource[n + 1];
        }
        pInteger[n] = 0;
        pInteger[n + 1] = 0;
        for (size_t k = 0; pSource[k] != 0 || pSource[k + 1] != 0; k += 2) {
            // With the high byte first, a wide point is a zero byte followed by '.'.
            if (pSource[k] == 0 && pSource[k + 1] == '.') {
                *ppTenths = pSource + k;
                const size_t cut = bKeepPoint ? k + 2 : k;
                // The search runs over all of pSource while the copy may have stopped earlier, so
                // a cut past the buffer is not written.
                if (cut + 1 < VALUE_TEXT_BYTES) {
                    pInteger[cut] = 0;
                    pInteger[cut + 1] = 0;
                }
                return TRUE;
            }
        }
        return FALSE;
    }
    // Copies at most 39 characters plus the ending zero.
    snprintf(pInteger, VALUE_TEXT_BYTES, "%s", pSource);
    const char* point = strchr(pSource, '.');
    if (point == nullptr)
        return FALSE;
    *ppTenths = point;
    // "12.3" gives a cut at 2, or at 3 with bKeepPoint, which leaves "12" or "12.".
    const size_t cut = (size_t)(point - pSource) + (bKeepPoint ? 1 : 0);
    if (cut < VALUE_TEXT_BYTES)
        pInteger[cut] = 0;
    return TRUE;
}
