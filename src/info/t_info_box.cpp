/*
 * Draws one data box and the small text routines around it. T_INFO_nDrawDigitsInfoBox takes the
 * digits format (forced, else "SFMT") and gets the value and unit texts and their widths from
 * T_INFO_nInfoStrings. It may redo that fetch in the 44 px face, picks the box width and draws the
 * bar with T_INFO_vDrawInfoBar. It then draws the value, the unit and the title, placed by the
 * justification. The measuring functions use the same fetch without drawing. s_u8Alpha, set
 * through T_INFO_vSetAlpha, is shared by every semi-transparent style.
 */
#include "info/t_info_box.h"

#include <string.h>

#include <initializer_list>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_wstring.h"
#include "graphics/g_box.h"
#include "graphics/g_color.h"
#include "graphics/g_fonts.h"
#include "graphics/g_line.h"
#include "graphics/g_string.h"
#include "navigation/t_info_format.h"

namespace {

constexpr U32 TEXT_WHITE = 35;
constexpr U32 TICK_COLOR = 236;
// Size of the value buffers handed to T_INFO_nInfoStrings and to the dash conversion.
constexpr S32 VALUE_BYTES = 40;
constexpr S32 NAME_LIMIT = 40;
// Values wider than this in the 62 px face are drawn in the 44 px face.
constexpr S32 WIDEST_LARGE_VALUE = 158;
// The right edge of the data-box column, where the listed small titles end.
constexpr S32 COLUMN_TITLE_END = 156;

// Alpha of the semi-transparent styles; 0 until T_INFO_vSetAlpha is first called.
U8 s_u8Alpha = 0;
// Empty in both text forms: a wide reader looks at two bytes.
const char* const NO_UNITS = "\0";

const BYTE* Bytes(const char* s) { return reinterpret_cast<const BYTE*>(s); }

S32 Width(const FONT_DEF* pFont, const char* s) { return (S32)G_STRING_u32GetWidth(pFont, Bytes(s)); }

// An out-of-range language index falls back to entry 0, so nLang equal to NUMBER_OF_LANGUAGES
// reads entry 0.
U32 Lang(U32 nLang) { return nLang < NUMBER_OF_LANGUAGES ? nLang : 0; }

// A null table gives null, and every caller then draws nothing.
const char* Text(const ARRAY_OF_STRING_PTRS* pText, U32 nLang) { return pText != nullptr ? (*pText)[Lang(nLang)] : nullptr; }

// Turns negative coordinates into offsets from the far edge: x = -10 on an 800 px bitmap becomes
// 790.
void Resolve(const BITMAP* pBitmap, S32* x, S32* y)
{
    if (*x < 0)
        *x += pBitmap->pixels_wide;
    if (*y < 0)
        *y += pBitmap->pixels_high;
}

// The pen point goes by pointer; DrawValue and the units-after placement rely on it coming back at
// the end of the drawn text.
void Put(BITMAP* pBitmap, U32 color, POINT* at, const FONT_DEF* pFont, const char* s)
{
    G_STRING_vPut(pBitmap, T_INFO_colColor(color), at, pFont, Bytes(s));
}

// The three outlines and inner fill of the gray-bordered styles.
void GrayBorder(BITMAP* pBitmap, S32 w, S32 h, S32 x, S32 y, bool translucent)
{
    POINT at = {x, y};
    G_BOX_vDrawRounded(pBitmap, T_INFO_colColor(130), &at, (U32)w, (U32)h, 5);
    at = {x + 1, y + 1};
    G_BOX_vDrawRounded(pBitmap, T_INFO_colColor(130), &at, (U32)(w - 2), (U32)(h - 2), 3);
    at = {x + 2, y + 2};
    G_BOX_vDrawRounded(pBitmap, T_INFO_colColor(130), &at, (U32)(w - 4), (U32)(h - 4), 3);
    at = {x + 3, y + 3};
    if (translucent)
        G_BOX_vDrawRoundedFilledAlpha(pBitmap, T_INFO_colColor(128), &at, (U32)(w - 6), (U32)(h - 6), 3, s_u8Alpha);
    else
        G_BOX_vDrawRoundedFilled(pBitmap, T_INFO_colColor(128), &at, (U32)(w - 6), (U32)(h - 6), 3);
}

// Maps an item key to its title text; `numbered` replaces `text` while "SFEF" is on.
struct Title {
    FOURCHARID key;
    const ARRAY_OF_STRING_PTRS* text;
    const ARRAY_OF_STRING_PTRS* numbered; // with "SFEF" set
    bool rightAligned;                    // ends at the column's edge in the 14 px face
};
// Looked up linearly by key; a key missing here gets no title. Several keys share one text, such
// as DTG for "IDTG" and "IDTF".
const Title kTitles[] = {
    {FCID_IHDG, &COG, nullptr, false},      {FCID_IHDC, &Heading, nullptr, false},
    {FCID_ISOG, &SOG, nullptr, false},      {FCID_ISPD, &Speed, nullptr, false},
    {FCID_ISTW, &STW, nullptr, false},      {FCID_IBRG, &Bearing, nullptr, false},
    {FCID_IXTE, &XTE, nullptr, true},       {FCID_IDTG, &DTG, nullptr, true},
    {FCID_IDTF, &DTG, nullptr, true},       {FCID_ITTG, &TTG, nullptr, true},
    {FCID_ITTF, &TTG, nullptr, true},       {FCID_IETA, &ETA, nullptr, true},
    {FCID_IETF, &ETA, nullptr, true},       {FCID_ICMG, &CMG, nullptr, true},
    {FCID_ISMG, &SMG, nullptr, true},       {FCID_IVMG, &VMG, nullptr, false},
    {FCID_ITRK, &TRK, nullptr, true},       {FCID_IDST, &DIST, nullptr, true},
    {FCID_IDEP, &Depth, nullptr, false},    {FCID_IDER, &R_Depth, nullptr, false},
    {FCID_IPTH, &Pitch, nullptr, false},    {FCID_IROL, &Roll, nullptr, false},
    {FCID_ITMO, &Time, nullptr, false},     {FCID_ITAW, &Timer_, nullptr, false},
    {FCID_IBAT, &Battery, nullptr, false},  {FCID_IVLT, &VLT, nullptr, false},
    {FCID_ITMP, &Temp, &Temp_1, false},     {FCID_ITMT, &Temp, &Temp_1, false},
    {FCID_ITMS, &Aux_Temp_InfoTitle, &Temp_2, false},
    {FCID_IRTP, &R_Temp, &Temp_3, false},   {FCID_IRTS, &R_A_Temp, &Temp_4, false},
};

// A failed fetch counts as off.
bool NumberedTemperatures()
{
    BOOLEAN on = FALSE;
    return H_DATABASE_bFetchBoolean(FCID_SFEF, &on, nullptr, nullptr) && on;
}

// "INVL" always shows dashes; "IXTE" and "IVMG" show them only when "SNCM" and "CCNC" both fetch
// and are set; every other key never does.
bool DashesInstead(FOURCHARID fcid)
{
    if (fcid == FCID_INVL)
        return true;
    if (fcid != FCID_IXTE && fcid != FCID_IVMG)
        return false;
    BOOLEAN continuous = FALSE, flag = FALSE;
    return H_DATABASE_bFetchBoolean(FCID_SNCM, &continuous, nullptr, nullptr) && continuous &&
           H_DATABASE_bFetchBoolean(FCID_CCNC, &flag, nullptr, nullptr) && flag;
}

// A forced format wins; otherwise "SFMT" is used, or DONT_FORCE when the fetch fails.
DIGITS_FORMAT Format(DIGITS_FORMAT eForce)
{
    if (eForce != DONT_FORCE)
        return eForce;
    U32 v = 0;
    return H_DATABASE_bFetchU32(FCID_SFMT, &v, nullptr, nullptr) ? (DIGITS_FORMAT)v : DONT_FORCE;
}

// Above puts the unit in the box's upper right corner; After puts it on the value's baseline,
// right after the value.
enum class Units { Above, After };
struct Placement {
    S32 valueX;
    Units units;
    bool tick;
};

// W is the box width, V the value width and U the unit width. Example JUSTIFY_RIGHT with x = 0, W
// = 160, V = 100, U = 20 and a unit: the value starts at 160 - 126 = 34. Any justification not
// listed takes the default: right-aligned with a 2 px margin, unit above, tick allowed.
Placement Place(INFO_JUSTIFICATION eJustify, S32 x, S32 W, S32 V, S32 U, bool hasUnit)
{
    switch (eJustify) {
    case INSTRUMENTATION_JUSTIFY_LEFT:
        return {hasUnit ? x + W - (U + V + 4) : x + W - V, Units::Above, false};
    case INSTRUMENTATION_JUSTIFY_RIGHT_NO_TICK:
        return {x + W - V, Units::Above, false};
    case JUSTIFY_LEFT:
        return {x + 4, Units::After, false};
    case JUSTIFY_RIGHT:
        return {hasUnit ? x + W - (U + V + 6) : x + W - V, Units::After, false};
    default:
        return {x + W - V - 2, Units::Above, true};
    }
}

// The value on its baseline; with a separate tenths face the digits after the
// point continue in it from where the whole part ended.
POINT DrawValue(BITMAP* pBitmap, POINT at, const char* value, const FONT_DEF* pValueFont, const FONT_DEF* pTenthsFont)
{
    char whole[VALUE_BYTES];
    const char* tenths = nullptr;
    if (pTenthsFont != pValueFont && T_INFO_pSplitTenths(value, whole, &tenths, FALSE) && tenths != nullptr) {
        Put(pBitmap, TEXT_WHITE, &at, pValueFont, whole);
        Put(pBitmap, TEXT_WHITE, &at, pTenthsFont, tenths);
        return at;
    }
    Put(pBitmap, TEXT_WHITE, &at, pValueFont, value);
    return at;
}

} // namespace

// Other code compares faces by pointer (== T_INFO_pFont(62), (14)), so a size must give the same
// pointer within one text mode. The mode is read on each call.
const FONT_DEF* T_INFO_pFont(U32 u32Size)
{
    const bool wide = U_WSTRING_bIsUnicodeLanguage();
    switch (u32Size) {
    case 14: return wide ? arialuni_size14_font_def_ptr : myriad_pro_bold_size14_font_def_ptr;
    case 17: return wide ? arialuni_size17_font_def_ptr : myriad_pro_bold_size17_font_def_ptr;
    case 21: return wide ? arialuni_size21_font_def_ptr : myriad_pro_bold_size21_font_def_ptr;
    case 32: return wide ? arialuni_size32_font_def_ptr : myriad_pro_bold_size32_font_def_ptr;
    case 62: return wide ? arialuni_size62_font_def_ptr : myriad_pro_bold_size62_font_def_ptr;
    case 100: return wide ? arialuni_size100_font_def_ptr : myriad_pro_bold_size100_font_def_ptr;
    default: return wide ? arialuni_size44_font_def_ptr : myriad_pro_bold_size44_font_def_ptr;
    }
}

// The index is masked to its low byte, so 256 reads entry 0.
COLOR T_INFO_colColor(U32 u32Index) { return gCOLOR_pcolColorTable[u32Index & 0xFF]; }

void T_INFO_vDrawInfoBar(BITMAP* pBitmap, S32 nBoxWidth, S32 nHeight, S32 nXPosition, S32 nYPosition,
                         INFO_BOX_STYLE eStyle)
{
    // Draws nothing for a null bitmap or a zero or negative size.
    if (pBitmap == nullptr || nBoxWidth <= 0 || nHeight <= 0)
        return;
    // Coordinates are resolved before the stacking adjustment, so a negative y counted from the
    // top also gets it. Example: y = 57, h = 56 becomes y = 56, h = 58.
    Resolve(pBitmap, &nXPosition, &nYPosition);
    // Above the bottom row a bar reaches one pixel further down and up, so
    // stacked bars meet.
    if (nYPosition > 0) {
        nYPosition -= 1;
        nHeight += 2;
    }
    POINT at = {nXPosition, nYPosition};
    const U32 w = (U32)nBoxWidth, h = (U32)nHeight;
    switch (eStyle) {
    case IBS_GRAY_ROUNDED_BORDER: GrayBorder(pBitmap, nBoxWidth, nHeight, nXPosition, nYPosition, false); break;
    case IBS_SEMITRANSPARENT_GRAY_ROUNDED_BORDER:
        GrayBorder(pBitmap, nBoxWidth, nHeight, nXPosition, nYPosition, true);
        break;
    case IBS_ALWAYS_BLACK_ROUNDED_BAR: G_BOX_vDrawRoundedFilled(pBitmap, T_INFO_colColor(32), &at, w, h, 10); break;
    case IBS_DK_GRAY_ROUNDED_BAR: G_BOX_vDrawRoundedFilled(pBitmap, T_INFO_colColor(130), &at, w, h, 10); break;
    case IBS_LT_GRAY_ROUNDED_BAR: G_BOX_vDrawRoundedFilled(pBitmap, T_INFO_colColor(129), &at, w, h, 10); break;
    case IBS_WHITE_ROUNDED_BAR: G_BOX_vDrawRoundedFilled(pBitmap, T_INFO_colColor(128), &at, w, h, 10); break;
    case IBS_BLACK_BAR: G_BOX_vDrawFilled(pBitmap, T_INFO_colColor(131), &at, w, h); break;
    case IBS_RED_BAR: G_BOX_vDrawFilled(pBitmap, T_INFO_colColor(132), &at, w, h); break;
    case IBS_WHITE_BAR: G_BOX_vDrawFilled(pBitmap, T_INFO_colColor(128), &at, w, h); break;
    case IBS_ALWAYS_WHITE_BAR: G_BOX_vDrawFilled(pBitmap, T_INFO_colColor(35), &at, w, h); break;
    case IBS_SEMITRANSPARENT_TAVRO_DARK_GRAY_BAR:
        G_BOX_vDrawFilledAlpha(pBitmap, T_INFO_colColor(238), &at, w, h, s_u8Alpha);
        break;
    case IBS_TAVRO_LIGHT_GRAY_BAR: G_BOX_vDrawFilled(pBitmap, T_INFO_colColor(236), &at, w, h); break;
    case IBS_TAVRO_DARK_GRAY_BAR: G_BOX_vDrawFilled(pBitmap, T_INFO_colColor(238), &at, w, h); break;
    case IBS_TAVRO_CORVELL_YELLOW_BAR: G_BOX_vDrawFilled(pBitmap, T_INFO_colColor(241), &at, w, h); break;
    default: break; // IBS_NONE, the border without background
    }
}

S32 T_INFO_nDrawDigitsInfoBox(BITMAP* pBitmap, S32 nMinWidth, S32 nHeight, S32 x, S32 y, FOURCHARID fcid,
                              const FONT_DEF* pValueFont, const FONT_DEF* pUnitsFont, const FONT_DEF* pTenthsFont,
                              DIGITS_FORMAT eForceFormat, INFO_BOX_STYLE eStyle, INFO_JUSTIFICATION eJustify,
                              U32 nLang)
{
    if (pBitmap == nullptr)
        return 0;
    // LARGE_TENTHS makes the tenths face the value face, so DrawValue does not split the value.
    const DIGITS_FORMAT format = Format(eForceFormat);
    if (format == LARGE_TENTHS)
        pTenthsFont = pValueFont;
    // The timer item always uses the 44 px face, whatever the caller passes.
    if (fcid == FCID_ITAW)
        pValueFont = T_INFO_pFont(44);

    char value[VALUE_BYTES] = "";
    const char* units = NO_UNITS;
    BOOLEAN valid = FALSE;
    S32 V = 0, U = 0;
    const bool dashes = DashesInstead(fcid);
    // "INVL" skips the fetch; its value stays empty until the dashes replace it. Any other item
    // whose fetch returns 0 does not exist, and nothing is drawn.
    if (fcid != FCID_INVL) {
        if (T_INFO_nInfoStrings(value, &units, &valid, nMinWidth, fcid, pValueFont, pUnitsFont, pTenthsFont, format,
                                nLang, NAME_LIMIT, &V, &U) == 0)
            return 0;
        // Example: V = 170 in the 62 px face exceeds 158, so the texts are fetched again so that V
        // and U match the 44 px face. The item is already known to exist, so the second return is
        // ignored.
        if (V > WIDEST_LARGE_VALUE && pValueFont == T_INFO_pFont(62)) {
            pValueFont = T_INFO_pFont(44);
            if (format == LARGE_TENTHS)
                pTenthsFont = pValueFont;
            T_INFO_nInfoStrings(value, &units, &valid, nMinWidth, fcid, pValueFont, pUnitsFont, pTenthsFont, format,
                                nLang, NAME_LIMIT, &V, &U);
        }
    }
    S32 W;
    if (dashes) {
        // The dashes are converted into the current text form. With no unit and valid set to TRUE,
        // the box never blinks. V is at least 4, and W is the larger of nMinWidth and V.
        U_WSTRING_vAscii2Unicode(value, "---", sizeof value, FALSE);
        units = NO_UNITS;
        valid = TRUE;
        U = 0;
        V = Width(pValueFont, value);
        if (V < 4)
            V = 4;
        W = nMinWidth > V ? nMinWidth : V;
    } else {
        // W is the largest of nMinWidth, V and U + 4. Example: nMinWidth 100, V 120, U 30 gives
        // 120.
        W = nMinWidth;
        if (V > W)
            W = V;
        if (U + 4 > W)
            W = U + 4;
    }

    // Resolved here so that Place and the title get absolute coordinates; T_INFO_vDrawInfoBar's
    // own Resolve then finds them non-negative.
    Resolve(pBitmap, &x, &y);
    T_INFO_vDrawInfoBar(pBitmap, W, nHeight, x, y, eStyle);
    // An invalid value blinks over its steady bar.
    if (!valid && !T_INFO_bBlinkState())
        return W;

    // A null or empty unit means no unit; NO_UNITS is empty in both text forms.
    const bool hasUnit = units != nullptr && !U_WSTRING_bIsStringNull(units);
    const Placement p = Place(eJustify, x, W, V, U, hasUnit);
    // The value's baseline is 4 px above the box bottom.
    const POINT valueEnd = DrawValue(pBitmap, POINT{p.valueX, y + 4}, value, pValueFont, pTenthsFont);

    const FONT_DEF* small = T_INFO_pFont(14);
    if (hasUnit) {
        if (p.units == Units::Above) {
            // Distance from the box's right edge to where the unit ends: 1 px for "STLD", 2 px for
            // every other item.
            const S32 inset = fcid == FCID_STLD ? 1 : 2;
            const S32 ux = x + W - inset - Width(small, units);
            // The unit is drawn in the 14 px face, but it is placed from the top using the units
            // face's core height.
            const S32 uy = y + nHeight + 7 - (S32)G_FONTS_u32GetCoreHeight(pUnitsFont);
            POINT at = {ux, uy};
            Put(pBitmap, TEXT_WHITE, &at, small, units);
            // Only the default justification sets the tick, and only boxes at least 158 px wide
            // get one: two 16 px vertical lines, 4 and 5 px left of the unit.
            if (p.tick && W >= 158)
                for (S32 dx : {4, 5}) {
                    POINT a = {ux - dx, uy}, b = {ux - dx, uy + 15};
                    G_LINE_vDraw(pBitmap, T_INFO_colColor(TICK_COLOR), &a, &b);
                }
        } else {
            // The unit starts 2 px past the value's end.
            POINT at = {valueEnd.x + 2, y + 4};
            Put(pBitmap, TEXT_WHITE, &at, small, units);
        }
    }

    const S32 titleY = y + nHeight - 2 - (S32)G_FONTS_u32GetCoreHeight(pUnitsFont);
    // A unit above puts the title at the left in the 17 px face; a unit after puts it 98 px in, in
    // the units face. In the 14 px face T_INFO_vDrawInfoBoxTitle moves it again.
    POINT title = p.units == Units::Above ? POINT{x + 4, titleY} : POINT{x + 98, titleY};
    T_INFO_vDrawInfoBoxTitle(pBitmap, &title, fcid, p.units == Units::Above ? T_INFO_pFont(17) : pUnitsFont, nLang);
    return W;
}

S32 T_INFO_nDrawInfoBox(BITMAP* pBitmap, S32 nMinWidth, S32 nHeight, S32 x, S32 y, FOURCHARID fcid,
                        const FONT_DEF* pValueFont, const FONT_DEF* pUnitsFont, INFO_BOX_STYLE eStyle,
                        INFO_JUSTIFICATION eJustify, U32 nLang)
{
    // The value and tenths faces are the same, so DrawValue never splits the value here.
    return T_INFO_nDrawDigitsInfoBox(pBitmap, nMinWidth, nHeight, x, y, fcid, pValueFont, pUnitsFont, pValueFont,
                                     DONT_FORCE, eStyle, eJustify, nLang);
}

void T_INFO_vDrawInfoBoxTitle(BITMAP* pBitmap, POINT* pPoint, FOURCHARID fcid, const FONT_DEF* pFont, U32 nLang)
{
    if (pBitmap == nullptr || pPoint == nullptr)
        return;
    const Title* t = nullptr;
    for (const Title& row : kTitles)
        if (row.key == fcid)
            t = &row;
    if (t == nullptr)
        return;
    const bool wide = U_WSTRING_bIsUnicodeLanguage();
    // Unicode text always uses the 14 px face, whatever the caller asks for.
    if (wide)
        pFont = T_INFO_pFont(14);
    const bool small = pFont == T_INFO_pFont(14);
    const ARRAY_OF_STRING_PTRS* obj = t->numbered != nullptr && NumberedTemperatures() ? t->numbered : t->text;
    // The small speed title reads as the boat's speed over ground.
    if (fcid == FCID_ISPD && small && !wide)
        obj = &SOG;
    const char* text = Text(obj, nLang);
    if (text == nullptr)
        return;
    // In the 14 px face, right-aligned titles end at the fixed column edge, whatever the box x.
    // Example: a 40 px title starts at 116. Other titles move 2 px right. Both are raised 1 px,
    // and the moved point is written back before resolving.
    if (small) {
        if (t->rightAligned)
            pPoint->x = COLUMN_TITLE_END - Width(pFont, text);
        else
            pPoint->x += 2;
        pPoint->y += 1;
    }
    // The title's baseline is 5 px above the given point.
    S32 x = pPoint->x, y = pPoint->y + 5;
    Resolve(pBitmap, &x, &y);
    POINT at = {x, y};
    Put(pBitmap, TEXT_WHITE, &at, pFont, text);
}

S32 T_INFO_nMeasureDigitsInfoBox(S32 nMinWidth, FOURCHARID fcid, const FONT_DEF* pValueFont,
                                 const FONT_DEF* pUnitsFont, const FONT_DEF* pTenthsFont, DIGITS_FORMAT eForceFormat,
                                 INFO_BOX_STYLE eStyle, U32 nLang)
{
    char value[VALUE_BYTES] = "";
    const char* units = NO_UNITS;
    BOOLEAN valid = FALSE;
    S32 V = 0, U = 0;
    if (T_INFO_nInfoStrings(value, &units, &valid, nMinWidth, fcid, pValueFont, pUnitsFont, pTenthsFont,
                            Format(eForceFormat), nLang, NAME_LIMIT, &V, &U) == 0)
        return 0;
    // Example: V = 100, U = 20 in a gray-bordered style needs 133; with nMinWidth 140 the result
    // is 140.
    S32 need = V + U + 1;
    if (eStyle == IBS_GRAY_ROUNDED_BORDER || eStyle == IBS_SEMITRANSPARENT_GRAY_ROUNDED_BORDER)
        need += 12;
    return need > nMinWidth ? need : nMinWidth;
}

S32 T_INFO_nMeasureInfoBox(S32 nMinWidth, FOURCHARID fcid, const FONT_DEF* pValueFont, const FONT_DEF* pUnitsFont,
                           INFO_BOX_STYLE eStyle, U32 nLang)
{
    return T_INFO_nMeasureDigitsInfoBox(nMinWidth, fcid, pValueFont, pUnitsFont, pValueFont, DONT_FORCE, eStyle,
                                        nLang);
}

void T_INFO_vDrawText(BITMAP* pBitmap, S32 x, S32 y, const ARRAY_OF_STRING_PTRS* pText, const FONT_DEF* pFont,
                      U32 nLang)
{
    // Draws nothing for a null bitmap or a null text. Negative coordinates are used as given,
    // unlike in the box routines.
    const char* text = Text(pText, nLang);
    if (pBitmap == nullptr || text == nullptr)
        return;
    POINT at = {x, y};
    Put(pBitmap, TEXT_WHITE, &at, pFont, text);
}

void T_INFO_vDrawInfoTitleText(BITMAP* pBitmap, S32 x, S32 y, const ARRAY_OF_STRING_PTRS* pText,
                               const FONT_DEF* pFont, U32 nLang)
{
    T_INFO_vDrawText(pBitmap, x, y + 5, pText, pFont, nLang);
}

void T_INFO_vDrawTextRight(BITMAP* pBitmap, S32 x, S32 y, const ARRAY_OF_STRING_PTRS* pText, const FONT_DEF* pFont,
                           U32 nLang)
{
    const char* text = Text(pText, nLang);
    if (pBitmap == nullptr || text == nullptr)
        return;
    // The start is clamped to 0: x = 30 with a 50 px text starts at 0, so the text runs to 50. 131
    // goes straight to Put as a colour index.
    S32 start = x - Width(pFont, text);
    POINT at = {start < 0 ? 0 : start, y};
    Put(pBitmap, 131, &at, pFont, text);
}

// Keeps the low byte: 0x123456 gives 0x56.
U8 T_INFO_u8ConvertAlphaVector(U32 u32Rgb) { return (U8)(u32Rgb & 0xFF); }
void T_INFO_vSetAlpha(U32 u32Rgb) { s_u8Alpha = T_INFO_u8ConvertAlphaVector(u32Rgb); }
U8 T_INFO_u8Alpha(void) { return s_u8Alpha; }
