/*
 * Draws the two bands of the chart-instrument views, then hands on to the common data-box layer.
 * T_INFO_sBands turns the data-box origin into band geometry. Bands draws the compass band (tape,
 * bearing needle, lubber mark) from the heading, then the cross-track band with the boat and two
 * range boxes. The tape span is cached in file statics keyed by the half-width it was computed
 * for. Alpha comes from the window's user value and is set again after the bands because the range
 * boxes change it.
 */
#include "info/t_info_instrument.h"

#include <cmath>
#include <initializer_list>
#include <stdio.h>

#include "core/h_database.h"
#include "core/h_databox.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_language.h"
#include "core/u_wstring.h"
#include "graphics/g_box.h"
#include "graphics/g_icon.h"
#include "graphics/g_info_icons.h"
#include "graphics/g_string.h"
#include "info/t_info.h"
#include "info/t_info_box.h"
#include "info/t_info_layer.h"
#include "navigation/t_info_format.h"

namespace {

constexpr U32 RULE = 131, EDGE = 239, TEXT_WHITE = 35;
constexpr S32 TAPE_Y = 399;
constexpr U8 RANGE_ALPHA = 0x33;

// The span is kept with the origin it was computed for.
S32 s_nCompassSpan = 0;
// -1 matches no half ever passed (319 or 400), so the first call always computes the span.
S32 s_nLastInfoBoxWidth = -1;

// Recomputes only when half changes. It takes the largest divisor of half from 100 down to 35, or
// 34 when none divides. Half 400: 100 divides, so S is 100. Half 319 = 11·29 has no divisor in
// that range, so S is 34.
S32 Span(S32 half)
{
    if (half != s_nLastInfoBoxWidth) {
        s_nCompassSpan = 34;
        for (S32 s = 100; s >= 35; s--)
            if (half % s == 0) {
                s_nCompassSpan = s;
                break;
            }
        s_nLastInfoBoxWidth = half;
    }
    return s_nCompassSpan;
}

void Fill(BITMAP* pBitmap, U32 color, S32 x, S32 y, S32 w, S32 h)
{
    POINT at = {x, y};
    G_BOX_vDrawFilled(pBitmap, T_INFO_colColor(color), &at, (U32)w, (U32)h);
}

struct TickSize {
    S32 offset, width, height;
};
// Cardinal and 30° ticks are 6 px wide; 10° and plain 5° ticks are 4 px. Heights are 21, 45, 41
// and 21.
TickSize Tick(S32 degree)
{
    if (degree % 90 == 0)
        return {-3, 6, 21};
    if (degree % 30 == 0)
        return {-3, 6, 45};
    if (degree % 10 == 0)
        return {-2, 4, 41};
    return {-2, 4, 21};
}

// A text centred on x at y, unless it would start left of the origin.
void Centred(BITMAP* pBitmap, S32 x, S32 y, const char* text, S32 origin)
{
    const FONT_DEF* f17 = T_INFO_pFont(17);
    char wide[32];
    // In a wide-text language, 8-bit text is widened first, so the measured width matches the
    // glyphs that are drawn.
    if (U_WSTRING_bIsUnicodeLanguage() && !U_WSTRING_bReadsAsWide(text)) {
        U_WSTRING_vAscii2Unicode(wide, text, sizeof wide, FALSE);
        text = wide;
    }
    const S32 start = x - (S32)G_STRING_u32GetWidth(f17, reinterpret_cast<const BYTE*>(text)) / 2;
    // A label is dropped whole rather than clipped, so no part of it lands left of the column
    // edge.
    if (start < origin)
        return;
    POINT at = {start, y};
    G_STRING_vPut(pBitmap, T_INFO_colColor(TEXT_WHITE), &at, f17, reinterpret_cast<const BYTE*>(text));
}

// Ticks every 5 degrees across r ± S, r being the rounded heading. Example: r 7 and S 34 give
// leftmost -27, which becomes 333. Since 333 % 5 is 3, the first tick moves 2 degrees right to
// 335, at firstTick + 2P.
void Tape(BITMAP* pBitmap, const T_INFO_BANDS& g, S32 r, S32 origin, U32 nLang)
{
    S32 leftmost = r - g.S;
    if (leftmost < 0)
        leftmost += 360;
    S32 pos = g.firstTick, degree = leftmost;
    if (leftmost % 5 != 0) {
        pos += g.P * (5 - leftmost % 5);
        degree += 5 - leftmost % 5;
    }
    // The last tick lies 2·S degrees from the first position. With P 4 and S 100 that is 800 px.
    const S32 end = g.firstTick + 2 * g.S * g.P;
    static const ARRAY_OF_STRING_PTRS* kCardinal[] = {&Direction_N, &Direction_E, &Direction_S, &Direction_W};
    for (; pos <= end; pos += 5 * g.P, degree += 5) {
        // Wraps past north, so r values up to 360 still label 0..359.
        degree %= 360;
        const TickSize t = Tick(degree);
        S32 left = g.L + pos + t.offset, right = left + t.width;
        if (left < g.L)
            left = g.L;
        if (right > g.L + g.B)
            right = g.L + g.B;
        // A tick clipped to nothing, or starting left of the origin, is skipped.
        if (left >= origin && right > left)
            T_INFO_vDrawInfoBar(pBitmap, right - left, t.height, left, TAPE_Y, IBS_ALWAYS_WHITE_BAR);
        if (degree % 30 != 0)
            continue;
        char label[8];
        // Every 30° gets a three-digit label, e.g. 30 becomes "030". Every 90° also gets the
        // cardinal from degree / 90 (0 N, 1 E, 2 S, 3 W).
        snprintf(label, sizeof label, "%03d", (int)degree);
        Centred(pBitmap, g.L + pos, 453, label, origin);
        if (degree % 90 == 0) {
            char letter[16] = "";
            // An out-of-range language falls back to entry 0; at most 4 characters are copied.
            U_WSTRING_vw_strncpy(letter, (*kCardinal[degree / 90])[nLang < NUMBER_OF_LANGUAGES ? nLang : 0], 4,
                                 FALSE);
            Centred(pBitmap, g.L + pos, 428, letter, origin);
        }
    }
}

// Drawn only while navigating with a valid bearing. The bearing gets the same variation shift as
// the heading, is rounded, and its difference from r is wrapped into -180..180. Example: bearing
// 350, V 0, r 10 give d 340, then -20, so x = Z - 20P.
void Needle(BITMAP* pBitmap, const T_INFO_BANDS& g, S32 r, double V)
{
    float bearing = 0;
    if (!T_INFO_bFCIDNonZero(FCID_INIP) || !H_DATABASE_bFetchValidFloat(FCID_IBRG, &bearing))
        return;
    S32 d = (S32)(bearing + 0.5 - V) - r;
    while (d > 180)
        d -= 360;
    while (d < -180)
        d += 360;
    const S32 x = g.Z + d * g.P;
    G_INFO_ICONS_vInit();
    const S32 w = Bearing_needle_icon.nWidth;
    // The needle is kept only when it lies at least its own width inside either end of the band;
    // otherwise it is omitted.
    if (x > w && x < g.B - w) {
        const POINT at = {g.L + x - w / 2, 398};
        G_ICON_vPut(pBitmap, &Bearing_needle_icon, &at);
    }
}

// The off-course distance as the range boxes show it; its width + 1, 0 when missing.
S32 RangeWidth(U32 nLang)
{
    char value[40];
    const char* units = "";
    BOOLEAN valid = FALSE;
    U32 format = DONT_FORCE;
    // If SFMT cannot be read, DONT_FORCE stays.
    H_DATABASE_bFetchU32(FCID_SFMT, &format, nullptr, nullptr);
    const FONT_DEF* f17 = T_INFO_pFont(17);
    const S32 w = T_INFO_nInfoStrings(value, &units, &valid, 0, FCID_SNAO, f17, f17, f17, (DIGITS_FORMAT)format, nLang,
                                      40, nullptr, nullptr);
    return w != 0 ? w + 1 : 0;
}

// X and R stay 0 when their fetch fails. Inside the bar, the boat is drawn at Z + n, inverted when
// requested. Past an end, the red icon is centred at 37 on the left or (2B - 75)/2 on the right,
// e.g. B 800 gives 762.
void Boat(BITMAP* pBitmap, const T_INFO_BANDS& g)
{
    float X = 0, R = 0;
    H_DATABASE_bFetchFloat(FCID_IXTE, &X, nullptr, nullptr);
    H_DATABASE_bFetchFloat(FCID_SNAO, &R, nullptr, nullptr);
    G_INFO_ICONS_vInit();
    const S32 y = (80 - XTE_boat_icon.nHeight) / 2;
    S32 end = 0;
    const S32 n = T_INFO_nCrossTrackOffset(g.Z, X, R, &end);
    if (end == 0) {
        const ICON* icon = T_INFO_bUseInvertedXTEBoatIcon() ? &XTE_boat_inverted_icon : &XTE_boat_icon;
        const POINT at = {g.L + g.Z + n - XTE_boat_icon.nWidth / 2, y};
        G_ICON_vPut(pBitmap, icon, &at);
        return;
    }
    const S32 centre = end < 0 ? 37 : (2 * g.B - 75) / 2;
    const POINT at = {g.L + centre - XTE_boat_red_icon.nWidth / 2, y};
    G_ICON_vPut(pBitmap, &XTE_boat_red_icon, &at);
}

// Leaves alpha at RANGE_ALPHA on return; the callers reset it.
void RangeBox(BITMAP* pBitmap, S32 x, S32 W2, U32 nLang)
{
    const FONT_DEF* f17 = T_INFO_pFont(17);
    T_INFO_vSetAlpha(RANGE_ALPHA);
    T_INFO_nDrawDigitsInfoBox(pBitmap, W2, 26, x, 27, FCID_SNAO, f17, f17, f17, DONT_FORCE,
                              IBS_SEMITRANSPARENT_TAVRO_DARK_GRAY_BAR, JUSTIFY_RIGHT, nLang);
}

// The order matters for alpha. Yellow left marks come first, then the left range box at 0x33.
// Alpha is reset to 0 before the gray centre marks. The right marks and right box follow, which
// leaves alpha at 0x33 for the caller to restore.
void ScaleMarks(BITMAP* pBitmap, const T_INFO_BANDS& g, S32 W2, U32 nLang)
{
    G_INFO_ICONS_vInit();
    const S32 w = XTE_boat_red_icon.nWidth;
    for (S32 y : {55, 5})
        T_INFO_vDrawInfoBar(pBitmap, 4, 20, g.L + g.M, y, IBS_TAVRO_CORVELL_YELLOW_BAR);
    RangeBox(pBitmap, g.L + 101 - W2 / 2 - w / 2, W2, nLang);
    T_INFO_vSetAlpha(0);
    for (S32 y : {5, 25, 45, 65})
        T_INFO_vDrawInfoBar(pBitmap, 4, 10, g.L + g.Z - 2, y, IBS_TAVRO_LIGHT_GRAY_BAR);
    for (S32 y : {55, 5})
        T_INFO_vDrawInfoBar(pBitmap, 4, 20, g.L + g.B - 75, y, IBS_TAVRO_CORVELL_YELLOW_BAR);
    RangeBox(pBitmap, g.L + g.B - 49 - W2 / 2 - w / 2, W2, nLang);
}

// The bands; FALSE when the heading cannot be shown in the magnetic unit.
bool Bands(BITMAP* pBitmap, const T_INFO_BANDS& g, S32 origin, U32 nLang)
{
    T_INFO_vDrawInfoBar(pBitmap, g.B, 84, g.L, 396, IBS_TAVRO_DARK_GRAY_BAR);
    Fill(pBitmap, RULE, g.L, 395, g.B, 3);
    // With the column, a 1 px edge at x 159 separates the band from it.
    if (origin != 0)
        Fill(pBitmap, EDGE, 159, 395, 1, 85);

    float heading = 0;
    if (H_DATABASE_bFetchValidFloat(FCID_IHDG, &heading)) {
        double V = 0;
        U32 unit = U_DEG_TRUE;
        H_DATABASE_bFetchU32(FCID_SUHD, &unit, nullptr, nullptr);
        // A magnetic unit needs the variation. Without it the function returns here, and the
        // cross-track band is not drawn at all.
        if (unit == U_DEG_MAGNETIC) {
            float variation = 0;
            if (!H_DATABASE_bFetchFloat(FCID_IMGV, &variation, nullptr, nullptr))
                return false;
            V = variation;
        }
        // Adding 360 keeps fmod positive, e.g. heading 5 and V 10 give 355.
        const double h = fmod(heading + 360.0 - V, 360.0);
        // Rounds to the nearest degree; h of 359.5 or more gives r 360, which Tape's modulo folds
        // back.
        const S32 r = (S32)(h + 0.5);
        Tape(pBitmap, g, r, origin, nLang);
        Needle(pBitmap, g, r, V);
        // The lubber mark is centred on the band: (800 - 4)/2 = 398 without the column.
        T_INFO_vDrawInfoBar(pBitmap, 4, 41, g.L + (g.B - 4) / 2, TAPE_Y, IBS_RED_BAR);
    }

    const S32 W2 = RangeWidth(nLang);
    T_INFO_vDrawInfoBar(pBitmap, g.B, 81, g.L, 0, IBS_TAVRO_DARK_GRAY_BAR);
    Fill(pBitmap, RULE, g.L, 78, g.B, 3);
    if (origin != 0)
        Fill(pBitmap, EDGE, g.L, 0, 1, 81);
    if (T_INFO_bFCIDNonZero(FCID_INIP))
        Boat(pBitmap, g);
    ScaleMarks(pBitmap, g, W2, nLang);
    return true;
}

} // namespace

// Any nonzero origin counts as the column. Origin 0 gives L 0, B 800, Z 400, S 100, P 800/200 = 4.
// The column gives L 159, B 642, Z 321, firstTick 2, S 34, P 638/68 = 9.
T_INFO_BANDS T_INFO_sBands(U32 u32XOrigin)
{
    T_INFO_BANDS g{};
    const bool column = u32XOrigin != 0;
    g.L = column ? 159 : 0;
    g.B = column ? 642 : 800;
    g.Z = column ? 321 : 400;
    g.firstTick = column ? 2 : 0;
    g.M = 75;
    g.S = Span(column ? 319 : 400);
    g.P = (column ? 638 : 800) / (2 * g.S);
    return g;
}

// Maps X linearly from -R..R onto -(Z-75)..(Z-75) px. Example: Z 400, R 100, X 20 give 325·20/100
// = 65. X equal to ±R stays inside; only values beyond it set the end.
S32 T_INFO_nCrossTrackOffset(S32 Z, float X, float R, S32* pnEnd)
{
    *pnEnd = 0;
    // No usable scale: the boat sits on the course line only when it is on it.
    if (!(R > 0) || !std::isfinite(X)) {
        *pnEnd = X < 0 ? -1 : X > 0 ? 1 : 0;
        return 0;
    }
    if (X < -R) {
        *pnEnd = -1;
        return 0;
    }
    if (X > R) {
        *pnEnd = 1;
        return 0;
    }
    const float n = (float)(Z - 75) * X / R;
    return (S32)nearbyintf(n); // the default rounding mode: halves to even
}

// A null bitmap draws nothing; a null window gives alpha 0. The return of Bands is ignored, so the
// data-box layer is drawn even when the heading could not be. Alpha is set again because RangeBox
// leaves 0x33. The navigation selection table is used while navigating, else the track-chart one.
void T_INFO_vDrawInfoLayer_Instrumentation_ChartInstrumentView(BITMAP* pBitmap,
                                                               WINDOW_SPECIFICATION_POINTER psWindowSpec)
{
    if (pBitmap == nullptr)
        return;
    const U32 nLang = nCurrentLanguage();
    const U32 user = psWindowSpec != nullptr ? psWindowSpec->u32User : 0;
    T_INFO_vSetAlpha(user);
    const U32 origin = T_INFO_u32XOrigin();
    Bands(pBitmap, T_INFO_sBands(origin), (S32)origin, nLang);
    T_INFO_vSetAlpha(user);
    T_INFO_vDrawInfoLayer_Instrumentation_Common(
        pBitmap, psWindowSpec, T_INFO_bFCIDNonZero(FCID_INIP) ? fcidSelectionNavigation : fcidSelectionTrackChart);
}
