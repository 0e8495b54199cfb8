/*
 * Draws the overlay data boxes as outlined text on chart and sonar views, and chooses their
 * colours. T_INFO_u32GetDataBoxOverlayColor picks dark or light text by view and palette setting.
 * The two draw functions stack lines from a starting y. Each line builds its Pen from the current
 * y, and y advances only when the line was drawn, so missing values leave no gap. Values come from
 * descriptors that name data items and are converted to the unit setting before formatting.
 */
#include "info/t_info_overlay.h"

#include <math.h>
#include <string.h>

#include <initializer_list>

#include "chart/u_chart_generic.h"
#include "core/h_database.h"
#include "core/h_databox.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_language.h"
#include "core/u_wstring.h"
#include "geo/u_convert.h"
#include "graphics/g_fonts.h"
#include "graphics/g_string.h"
#include "info/t_info.h"
#include "info/t_info_box.h"
#include "info/t_info_layer.h"
#include "navigation/t_info_format.h"
#include "navigation/t_nav_views.h"

namespace {

constexpr U32 DARK = 32, LIGHT = 35;
constexpr COLOR CHART_GRAY_TEXT = 0x94B2;
constexpr S32 TEXT_BYTES = 48;
constexpr S32 INSTRUMENT_LIFT = 86;

bool In(S32 v, std::initializer_list<S32> list)
{
    for (S32 e : list)
        if (e == v)
            return true;
    return false;
}

// Gives the fallback when the fetch fails. *pRead tells whether the setting was read, so a stored
// value equal to the fallback can be told apart from a missing one.
U32 SettingU32(FOURCHARID fcid, U32 fallback, bool* pRead = nullptr)
{
    U32 v = fallback;
    const bool read = H_DATABASE_bFetchU32(fcid, &v, nullptr, nullptr);
    if (pRead != nullptr)
        *pRead = read;
    return read ? v : fallback;
}

// The value of the item a descriptor names, when that item is valid.
bool DescribedValue(FOURCHARID descriptor, double* pValue)
{
    U32 item = 0;
    float f = 0;
    // A descriptor holding 0, or naming an item that is not valid, gives false.
    if (!H_DATABASE_bFetchU32(descriptor, &item, nullptr, nullptr) || item == 0 || !H_DATABASE_bFetchValidFloat(item, &f))
        return false;
    *pValue = f;
    return true;
}

struct Pen {
    BITMAP* pBitmap;
    COLOR text, outline;
    POINT at;
};

// Outlined text in the current text mode (8-bit input widened as needed).
void Put(Pen& pen, const FONT_DEF* pFont, const char* s, bool isLanguageText = false)
{
    char wide[2 * TEXT_BYTES];
    // Language texts pass through unchanged. Other 8-bit text is widened into 96 bytes in
    // wide-text languages.
    if (!isLanguageText && U_WSTRING_bIsUnicodeLanguage() && !U_WSTRING_bReadsAsWide(s)) {
        U_WSTRING_vAscii2Unicode(wide, s, sizeof wide, FALSE);
        s = wide;
    }
    G_STRING_vPutWithOutline(pen.pBitmap, pen.text, &pen.at, pFont, reinterpret_cast<const BYTE*>(s), pen.outline);
}

// The tenths face by "SFMT": the value face, the 32 px face, or none.
const FONT_DEF* TenthsFont(const FONT_DEF* pValueFont)
{
    switch ((DIGITS_FORMAT)SettingU32(FCID_SFMT, DONT_FORCE)) {
    case LARGE_TENTHS: return pValueFont;
    case SMALL_TENTHS: return T_INFO_pFont(32);
    default: return nullptr;
    }
}

// One line: value (one decimal), its tenths when the format shows them, unit.
void NumberLine(Pen& pen, double v, const FONT_DEF* pValueFont, const ARRAY_OF_STRING_PTRS* pUnit)
{
    char text[TEXT_BYTES];
    T_INFO_vFormatNumber(text, sizeof text, "%0.1f", v);
    // Splits at the point, e.g. "12.3" gives "12" and ".3". Without a point, the tenths stay
    // empty.
    char* point = strchr(text, '.');
    char tenths[TEXT_BYTES] = "";
    if (point != nullptr) {
        strcpy(tenths, point);
        *point = 0;
    }
    Put(pen, pValueFont, text);
    const FONT_DEF* tf = TenthsFont(pValueFont);
    // The tenths are omitted unless "SFMT" asks for large or small tenths.
    if (tf != nullptr && tenths[0] != 0)
        Put(pen, tf, tenths);
    if (pUnit != nullptr)
        Put(pen, T_INFO_pFont(21), (*pUnit)[nCurrentLanguage()], true);
}

// Gives false when IDTM is not valid, so the caller skips the time line.
bool TimeOfDay(char* pText)
{
    U32 t = 0;
    if (!H_DATABASE_bFetchValidU32(FCID_IDTM, &t))
        return false;
    T_INFO_vFormatTimeAscii((time_t)t, FALSE, FALSE, pText, nullptr, nullptr, TRUE);
    return true;
}

// Any setting other than knots or km/h, unknown values included, gives mph.
const ARRAY_OF_STRING_PTRS* SpeedUnit(UNIT_TYPE* pUnit)
{
    switch (SettingU32(FCID_SUSP, U_KNOTS)) {
    case U_KNOTS: *pUnit = U_KNOTS; return &kts_LC;
    case U_KPH: *pUnit = U_KPH; return &kph_LC;
    default: *pUnit = U_MPH; return &mph_LC;
    }
}

bool SpeedLine(Pen& pen, FOURCHARID descriptor, const FONT_DEF* pValueFont)
{
    double v = 0;
    if (!DescribedValue(descriptor, &v))
        return false;
    UNIT_TYPE unit;
    const ARRAY_OF_STRING_PTRS* text = SpeedUnit(&unit);
    NumberLine(pen, dConvertFromInternal(v, D_SPEED, unit), pValueFont, text);
    return true;
}

// A magnetic unit subtracts the variation and wraps into 0..360. Values that would round to 360
// show 0, e.g. heading 3.5 with variation 4 gives 359.5, shown as 0. A missing variation shows the
// no-value text with the M unit.
void HeadingLine(Pen& pen, double heading, const FONT_DEF* pValueFont)
{
    char text[TEXT_BYTES];
    const ARRAY_OF_STRING_PTRS* unit = &Degrees_T;
    if (SettingU32(FCID_SUHD, U_DEG_TRUE) == U_DEG_MAGNETIC) {
        unit = &Degrees_M;
        float variation = 0;
        if (H_DATABASE_bFetchFloat(FCID_IMGV, &variation, nullptr, nullptr)) {
            double h = fmod(heading + 360.0 - variation, 360.0);
            if (h >= 359.5)
                h = 0;
            T_INFO_vFormatNumber(text, sizeof text, "%0.0f", h);
        } else {
            strcpy(text, T_INFO_NO_VALUE);
        }
    } else {
        T_INFO_vFormatNumber(text, sizeof text, "%0.0f", heading);
    }
    Put(pen, pValueFont, text);
    Put(pen, T_INFO_pFont(21), (*unit)[nCurrentLanguage()], true);
}

bool Navigating() { return T_INFO_bFCIDNonZero(FCID_INIP); }

} // namespace

// The outline is the opposite of the text colour. Sonar views are inverted for a read SSPL of 8–17
// or 19–22. Views 23, 37, 53 and 54 follow SSSC, and 27 and 52 follow SDSC; both are inverted
// unless the value is 2, which includes unread. On chart views, a read SPAL other than 1 with a
// normal or basemap source returns early with gray text and a light outline. View 160 is always
// inverted; other views never are.
U32 T_INFO_u32GetDataBoxOverlayColor(LAYER_ID eView, U32* pu32Outline)
{
    bool inverted = false;
    const S32 v = (S32)eView;
    if (In(v, {21, 25, 28, 30, 31, 32, 35, 38, 51, 68, 69, 70, 73})) {
        bool read = false;
        const U32 pal = SettingU32(FCID_SSPL, 0, &read);
        inverted = read && ((pal >= 8 && pal <= 17) || (pal >= 19 && pal <= 22));
    } else if (In(v, {23, 37, 53, 54})) {
        inverted = SettingU32(FCID_SSSC, 0) != 2;
    } else if (In(v, {27, 52})) {
        inverted = SettingU32(FCID_SDSC, 0) != 2;
    } else if (In(v, {39, 40, 41, 43, 45, 46, 47, 55, 56})) {
        bool read = false;
        const U32 pal = SettingU32(FCID_SPAL, 1, &read);
        const U_CHART_GENERIC_CHART_SOURCE_MODE source = U_CHART_GENERIC_eGetChartSourceMode();
        if (read && pal != 1 && (source == CSM_NORMAL || source == CSM_VANTELOBASEMAP)) {
            if (pu32Outline != nullptr)
                *pu32Outline = T_INFO_colColor(LIGHT);
            return CHART_GRAY_TEXT;
        }
    } else if (v == 160) {
        inverted = true;
    }
    if (pu32Outline != nullptr)
        *pu32Outline = T_INFO_colColor(inverted ? DARK : LIGHT);
    return T_INFO_colColor(inverted ? LIGHT : DARK);
}

// Lines in order: time, distance to go (only while navigating), heading, then speed over ground,
// 47 px apart. The lambda reads y when called, so each Pen starts at the advanced y.
void T_INFO_vDrawChartDataBoxOverlay_Chartplotter(BITMAP* pBitmap, LAYER_ID eView)
{
    if (pBitmap == nullptr || T_INFO_eDataBoxOption() == DATA_BOXES_OFF)
        return;
    U32 outline = 0;
    const U32 text = T_INFO_u32GetDataBoxOverlayColor(eView, &outline);
    // Instrument views start 86 px higher.
    S32 y = T_NAV_bIsMyInstrumentView((S32)eView) ? 11 + INSTRUMENT_LIFT : 11;
    const FONT_DEF* value = T_INFO_pFont(44);
    auto pen = [&] { return Pen{pBitmap, (COLOR)text, (COLOR)outline, POINT{10, y}}; };
    constexpr S32 STEP = 47;

    char time[TEXT_BYTES];
    if (TimeOfDay(time)) {
        Pen p = pen();
        Put(p, value, time, true);
        y += STEP;
    }
    float dtg = 0;
    if (Navigating() && H_DATABASE_bFetchValidFloat(FCID_IDTG, &dtg)) {
        // km stays km and every nautical-mile setting gives nm. Anything else gives statute miles.
        const U32 suds = SettingU32(FCID_SUDS, U_NAUT_MILES);
        UNIT_TYPE unit = U_STAT_MILES;
        const ARRAY_OF_STRING_PTRS* name = &sm;
        if (suds == U_KM) {
            unit = U_KM;
            name = &km;
        } else if (suds == U_NAUT_MILES || suds == U_NAUT_MILES_FT || suds == U_NAUT_MILES_M) {
            unit = U_NAUT_MILES;
            name = &nm;
        }
        Pen p = pen();
        NumberLine(p, dConvertFromInternal(dtg, D_DISTANCE, unit), value, name);
        y += STEP;
    }
    double heading = 0;
    if (DescribedValue(FCID_BHDG, &heading)) {
        Pen p = pen();
        HeadingLine(p, heading, value);
        y += STEP;
    }
    Pen p = pen();
    SpeedLine(p, FCID_BSOG, value);
}

// Starts at 12, moved past the 17 px font's descender gap plus 4 when the chirp label shows. The
// time uses the 32 px face and advances 39. Temperature and speed use the 44 px face, and each
// advances 51. Depth uses the 62 px face.
void T_INFO_vDrawSonarDataBoxOverlay(BITMAP* pBitmap, LAYER_ID eView)
{
    if (pBitmap == nullptr || T_INFO_eDataBoxOption() == DATA_BOXES_OFF)
        return;
    U32 outline = 0;
    const U32 text = T_INFO_u32GetDataBoxOverlayColor(eView, &outline);
    S32 y = 12;
    if (T_INFO_bChirpLabelOn()) {
        const FONT_DEF* f17 = T_INFO_pFont(17);
        y += 4 + (S32)G_FONTS_u32GetHeight(f17) - (S32)G_FONTS_u32GetAscenderHeight(f17);
    }
    auto pen = [&] { return Pen{pBitmap, (COLOR)text, (COLOR)outline, POINT{10, y}}; };
    const FONT_DEF* value = T_INFO_pFont(44);
    const S32 v = (S32)eView;

    // No time line on views 35, 37 and 38, nor on chart views while navigating.
    const bool noTime = In(v, {35, 37, 38}) ||
                        (Navigating() && In(v, {39, 40, 41, 43, 44, 45, 46, 47, 49, 50, 56, 57, 71, 74, 160}));
    char time[TEXT_BYTES];
    if (!noTime && TimeOfDay(time)) {
        Pen p = pen();
        Put(p, T_INFO_pFont(32), time, true);
        y += 39;
    }
    double temp = 0;
    if (DescribedValue(FCID_BTMP, &temp)) {
        const bool f = SettingU32(FCID_SUTE, U_CELSIUS) == U_FAHRENHEIT;
        Pen p = pen();
        NumberLine(p, dConvertFromInternal(temp, D_TEMPERATURE, f ? U_FAHRENHEIT : U_CELSIUS), value,
                   f ? &Degrees_F : &Degrees_C);
        y += 51;
    }
    {
        Pen p = pen();
        if (SpeedLine(p, FCID_BSPD, value))
            y += 51;
    }
    double depth = 0;
    if (DescribedValue(FCID_BDEP, &depth)) {
        const U32 sudp = SettingU32(FCID_SUDP, U_METRES);
        // Any depth setting other than feet or fathoms falls back to metres.
        UNIT_TYPE unit = sudp == U_FEET ? U_FEET : sudp == U_FATHOMS ? U_FATHOMS : U_METRES;
        const ARRAY_OF_STRING_PTRS* name = unit == U_FEET ? &ft : unit == U_FATHOMS ? &fthm : &m;
        Pen p = pen();
        NumberLine(p, dConvertFromInternal(depth, D_DEPTH, unit), T_INFO_pFont(62), name);
    }
}
