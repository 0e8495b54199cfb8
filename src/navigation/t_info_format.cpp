/*
 * Turns one data-dictionary item into the value and unit texts a data box shows, and measures them
 * in pixels. T_INFO_nInfoStrings fetches the item and picks a formatter by its data type and the
 * current unit setting. Most types build ASCII in a work buffer that is then converted to the
 * language's text form; depth, date-time, position and waypoint write the display text straight
 * into pValue. T_INFO_vGetData calls it with fixed arguments and copies the unit text into the
 * caller's buffer.
 */
#include "navigation/t_info_format.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_wstring.h"
#include "geo/u_convert.h"
#include "geo/u_nav.h"
#include "graphics/g_string.h"
#include "navdata/t_nav_twr.h"

namespace {

// The ASCII work buffer; the 16-bit conversion reads at most this many bytes of it.
constexpr size_t WORK_BYTES = 32;
constexpr size_t VALUE_BYTES = 40;
constexpr size_t UNIT_COPY_BYTES = 20;
constexpr S32 SMALL_TENTHS_GAP = 8;
// Empty in both text forms: a wide reader looks at two bytes.
const char* const NO_UNITS = "\0";

const char* LanguageText(const ARRAY_OF_STRING_PTRS& text, U32 u32Language)
{
    // A language index out of range falls back to entry 0, and a missing text to the empty text,
    // so callers never receive NULL.
    const char* s = text[u32Language < NUMBER_OF_LANGUAGES ? u32Language : 0];
    return s != nullptr ? s : NO_UNITS;
}

S32 Width(const FONT_DEF* pFont, const char* pText)
{
    if (pFont == nullptr || pText == nullptr)
        return 0;
    return (S32)G_STRING_u32GetWidth(pFont, reinterpret_cast<const BYTE*>(pText));
}

double Converted(double dValue, DATA_TYPE type, UNIT_TYPE unit) { return dConvertFromInternal(dValue, type, unit); }

// The heading in the user's reference: FALSE when magnetic is asked for and
// no variation is known.
bool ShownHeading(double dTrue, UNIT_TYPE unit, double* pdShown)
{
    // Magnetic is true minus variation, wrapped: true 5 with variation 10 gives fmod(355, 360) =
    // 355.
    double v = dTrue;
    if (unit == U_DEG_MAGNETIC) {
        float variation = 0.0f;
        if (!H_DATABASE_bFetchFloat(FCID_IMGV, &variation, nullptr, nullptr))
            return false;
        v = fmod(v + 360.0 - variation, 360.0);
    }
    // From 359.5 up the heading shows as 0, so "%03.0f" never prints 360.
    if (v >= 359.5)
        v = 0.0;
    *pdShown = v;
    return true;
}

// Cuts the name (current text form) before the first character whose width
// would take it past the budget.
void CutToBudget(char* pName, S32 nBudget, const FONT_DEF* pFont)
{
    // A negative budget empties the name in both text forms by zeroing two bytes.
    if (nBudget < 0) {
        pName[0] = pName[1] = 0;
        return;
    }
    const bool wide = U_WSTRING_bIsUnicodeLanguage() != FALSE;
    const size_t step = wide ? 2 : 1;
    char prefix[VALUE_BYTES + 2] = {};
    // Grows a prefix one character (1 or 2 bytes) at a time and measures it; the first character
    // that pushes the width past the budget becomes the terminator. The loop ends at the name's
    // own terminator or after VALUE_BYTES bytes.
    for (size_t k = 0; k + step <= VALUE_BYTES; k += step) {
        if (pName[k] == 0 && (!wide || pName[k + 1] == 0))
            return;
        memcpy(prefix + k, pName + k, step);
        // Two zero bytes after each step, so the prefix is terminated in either text form; the
        // buffer has two spare bytes for this.
        prefix[k + step] = 0;
        prefix[k + step + 1] = 0;
        if (Width(pFont, prefix) > nBudget) {
            pName[k] = 0;
            if (wide)
                pName[k + 1] = 0;
            return;
        }
    }
}

void ToDisplayText(char* pValue, const char* pWork)
{
    // A wide-text language expands the ASCII to 16-bit text; otherwise the text is copied, cut to
    // fit the 40-byte value buffer.
    if (U_WSTRING_bIsUnicodeLanguage())
        U_WSTRING_vAscii2Unicode(pValue, pWork, WORK_BYTES, TRUE);
    else
        snprintf(pValue, VALUE_BYTES, "%s", pWork);
}

} // namespace

S32 T_INFO_nInfoStrings(char* pValue, const char** ppUnits, BOOLEAN* pbValid, S32 nPixelBudget, FOURCHARID fcid,
                        const FONT_DEF* pValueFont, const FONT_DEF* pUnitsFont, const FONT_DEF* pTenthsFont,
                        DIGITS_FORMAT eFormat, U32 u32Language, S32 nNameLimit, S32* pnValueWidth,
                        S32* pnUnitsWidth)
{
    DB_DATA_TYPE v;
    BOOLEAN valid = FALSE;
    DB_ATTRIBUTES attr{};
    // A missing item returns 0 before any output is written.
    if (!H_DATABASE_bFetch(fcid, &v, &valid, &attr))
        return 0;
    *pbValid = valid;
    const char* units = NO_UNITS;
    char work[WORK_BYTES] = "";
    bool direct = false; // pValue already holds the display text
    const bool noTenths = eFormat == NO_TENTHS;
    switch (attr.DataType) {
    case D_UNKNOWN:
        snprintf(work, sizeof work, "%u", (unsigned)v.u32Val);
        break;
    case D_TEMPERATURE: {
        const UNIT_TYPE u = H_DATABASE_CurrentUnits(D_TEMPERATURE);
        const double c = Converted(v.fVal, D_TEMPERATURE, u);
        units = H_DATABASE_pcUnitsString(u, u32Language);
        // Tenths are dropped from 99.95 up because "%.1f" would round to 100.0; 99.96 prints
        // "100".
        T_INFO_vFormatNumber(work, sizeof work, c >= 99.95 || noTenths ? "%.0f" : "%.1f", c);
        break;
    }
    case D_SPEED: {
        const UNIT_TYPE u = H_DATABASE_CurrentUnits(D_SPEED);
        const double c = Converted(v.fVal, D_SPEED, u);
        units = H_DATABASE_pcUnitsString(u, u32Language);
        // fabs makes negative speeds follow the same 9.95 threshold.
        T_INFO_vFormatNumber(work, sizeof work, fabs(c) >= 9.95 || noTenths ? "%.0f" : "%.1f", c);
        break;
    }
    case D_DISTANCE: {
        UNIT_TYPE u = H_DATABASE_CurrentUnits(D_DISTANCE);
        // The distance formatter may change the unit through the pointer, so the unit text is
        // looked up afterwards.
        T_INFO_vFormatDistance(v.fVal, &u, work);
        units = H_DATABASE_pcUnitsString(u, u32Language);
        break;
    }
    case D_HEADING: {
        const UNIT_TYPE u = H_DATABASE_CurrentUnits(D_HEADING);
        double shown = 0.0;
        // Magnetic with no known variation shows the no-value text and no units.
        if (ShownHeading(v.fVal, u, &shown)) {
            units = H_DATABASE_pcUnitsString(u, u32Language);
            T_INFO_vFormatNumber(work, sizeof work, "%03.0f", shown);
        } else {
            snprintf(work, sizeof work, T_INFO_NO_VALUE);
        }
        break;
    }
    case D_DEPTH: {
        const UNIT_TYPE u = H_DATABASE_CurrentUnits(D_DEPTH);
        units = H_DATABASE_pcUnitsString(u, u32Language);
        T_INFO_vFormatDepth(v.fVal, u, pValue, noTenths ? TRUE : FALSE);
        direct = true;
        break;
    }
    case D_DATETIME:
        T_INFO_vFormatTimeAscii((time_t)v.u32Val, FALSE, FALSE, pValue, nullptr, nullptr, TRUE);
        direct = true;
        break;
    case D_TIME: {
        // Under an hour as minutes:seconds, otherwise hours:minutes: 125 gives "2:05", 3725 gives
        // "1:02"; a negative value shows the no-value text.
        const S32 s = v.s32Val;
        if (s < 0)
            snprintf(work, sizeof work, T_INFO_NO_VALUE);
        else if (s < 3600)
            snprintf(work, sizeof work, "%d:%02d", (int)(s / 60), (int)(s % 60));
        else
            snprintf(work, sizeof work, "%d:%02d", (int)(s / 3600), (int)(s / 60 % 60));
        break;
    }
    case D_LONG_TIME: {
        const S32 s = v.s32Val;
        if (s < 0)
            snprintf(work, sizeof work, T_INFO_NO_VALUE);
        else
            snprintf(work, sizeof work, "%02d:%02d:%02d", (int)(s / 3600), (int)(s / 60 % 60), (int)(s % 60));
        break;
    }
    case D_PRESSURE: {
        const UNIT_TYPE u = H_DATABASE_CurrentUnits(D_PRESSURE);
        units = H_DATABASE_pcUnitsString(u, u32Language);
        // Only inches of mercury keep a tenths digit.
        const bool tenths = u == U_INCHESHG && !noTenths;
        T_INFO_vFormatNumber(work, sizeof work, tenths ? "%.1f" : "%.0f", Converted(v.fVal, D_PRESSURE, u));
        break;
    }
    case D_VOLTAGE:
        units = LanguageText(V, u32Language);
        T_INFO_vFormatNumber(work, sizeof work, noTenths ? "%.0f" : "%.1f", v.fVal);
        break;
    case D_POSITION_LAT:
    case D_POSITION_LON: {
        U32 format = 0;
        // Needs a readable position format in "SIPF" and a finite value; otherwise the no-value
        // text.
        if (H_DATABASE_bFetchU32(FCID_SIPF, &format, nullptr, nullptr) && isfinite(v.fVal)) {
            U_NAV_vFormatPosition(attr.DataType, v.fVal, pValue, (NAV_FORMAT_ENUM)format, u32Language, IPS_SPACE);
            direct = true;
        } else {
            snprintf(work, sizeof work, T_INFO_NO_VALUE);
        }
        break;
    }
    case D_PERCENT:
        units = LanguageText(Percent, u32Language);
        snprintf(work, sizeof work, "%u", (unsigned)v.u32Val);
        break;
    case D_WAYPOINT: {
        char name[VALUE_BYTES + 2] = {};
        // The byte limit is clamped to VALUE_BYTES; with a limit of 0 or less the name stays empty
        // before the pixel cut.
        if (nNameLimit > 0)
            T_NAV_vCopyWaypointName(v.u32Val, name, (U32)(nNameLimit < (S32)VALUE_BYTES ? nNameLimit : VALUE_BYTES));
        CutToBudget(name, nPixelBudget, pValueFont);
        // All 40 bytes are copied, padding zeros included, so the terminator comes along in either
        // text form.
        memcpy(pValue, name, VALUE_BYTES);
        direct = true;
        break;
    }
    case D_FLOAT:
        T_INFO_vFormatNumber(work, sizeof work, "%.2f", v.fVal);
        break;
    case D_SIGNED32:
        snprintf(work, sizeof work, "%d", (int)v.s32Val);
        break;
    case D_FIXED_POINT:
        // A 16.16 fixed-point value: 98304 gives "1.50".
        snprintf(work, sizeof work, "%.2f", v.s32Val / 65536.0);
        break;
    case D_ELEVATION_ANGLE:
        units = H_DATABASE_pcUnitsString(U_DEG_GEOMETRIC, u32Language);
        snprintf(work, sizeof work, "%d", (int)v.s32Val);
        break;
    default:
        snprintf(work, sizeof work, "%08x", (unsigned)v.u32Val);
        break;
    }
    // An invalid "IHDC" replaces whatever was formatted, direct text included, with the no-value
    // text.
    if (fcid == FCID_IHDC && !valid) {
        snprintf(work, sizeof work, T_INFO_NO_VALUE);
        direct = false;
    }
    if (!direct)
        ToDisplayText(pValue, work);
    *ppUnits = units;

    const S32 unitsWidth = Width(pUnitsFont, units);
    S32 valueWidth = 0;
    char whole[VALUE_BYTES + 2];
    const char* tenths = nullptr;
    // The split width is used only with SMALL_TENTHS, a tenths font different from the value font
    // and a value the split accepts; otherwise the whole value is measured in the value font.
    if (eFormat == SMALL_TENTHS && pTenthsFont != nullptr && pTenthsFont != pValueFont &&
        T_INFO_pSplitTenths(pValue, whole, &tenths, FALSE)) {
        // Four bytes hold "4" and its terminator in either text form.
        char four[4] = {'4', 0, 0, 0};
        if (U_WSTRING_bIsUnicodeLanguage())
            U_WSTRING_vAscii2Unicode(four, "4", sizeof four, TRUE);
        valueWidth = Width(pValueFont, whole) + Width(pTenthsFont, four) + SMALL_TENTHS_GAP;
    } else {
        valueWidth = Width(pValueFont, pValue);
    }
    if (pnValueWidth != nullptr)
        *pnValueWidth = valueWidth;
    if (pnUnitsWidth != nullptr)
        *pnUnitsWidth = unitsWidth;
    return valueWidth + unitsWidth;
}

void T_INFO_vGetData(FOURCHARID fcid, BOOLEAN* pbValid, char* pValue, char* pUnits, const FONT_DEF* pValueFont,
                     const FONT_DEF* pUnitsFont, U32 u32Language)
{
    const char* units = nullptr;
    // A missing item is recognised by a zero width with the units pointer still NULL, since only
    // that path leaves it untouched.
    if (T_INFO_nInfoStrings(pValue, &units, pbValid, 1, fcid, pValueFont, pUnitsFont, pValueFont, DONT_FORCE,
                            u32Language, 4, nullptr, nullptr) == 0 &&
        units == nullptr) {
        snprintf(pUnits, UNIT_COPY_BYTES, "  ");
        return;
    }
    if (units == nullptr)
        units = NO_UNITS;
    // Copied in whichever form the language keeps it, never past 20 bytes.
    size_t n = 0;
    if (U_WSTRING_bIsUnicodeLanguage() && U_WSTRING_bReadsAsWide(units)) {
        // Two bytes per character while n + 3 < 20: the copy stops at n = 18, so at most 9
        // characters, with the terminator in bytes 18 and 19.
        while (n + 3 < UNIT_COPY_BYTES && (units[n] != 0 || units[n + 1] != 0)) {
            pUnits[n] = units[n];
            pUnits[n + 1] = units[n + 1];
            n += 2;
        }
        pUnits[n] = pUnits[n + 1] = 0;
    } else {
        // The narrow form keeps at most 19 characters plus the terminator.
        snprintf(pUnits, UNIT_COPY_BYTES, "%s", units);
    }
}
