/*
 * Draws the own boat on the chart pane, the cursor line to it, and one of three course
 * projections: a short line, a long line or a distance ladder, as a stored style selects. It also
 * draws the optional compass heading line. It supplies the scale-bar rows for a chart scale and
 * distance unit, and draws the north-up arrow box with room for a label. Icon choice, ladder step,
 * ladder unit and label text are exported as separate functions; the drawing calls them. Every
 * render reads speed, GPS type, compass and settings afresh from the database, so no state is kept
 * between frames.
 */
#include "navigation/t_nav_boat.h"
#include "navigation/t_nav_views.h"
#include "navigation/t_nav_boat_internal.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>

#include "chart/t_chart_menu.h"
#include "chart/u_chart_generic.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_layer_ids.h"
#include "core/u_wstring.h"
#include "geo/nv_calc.h"
#include "geo/u_nav.h"
#include "graphics/g_circle.h"
#include "graphics/g_color.h"
#include "graphics/g_icon.h"
#include "graphics/g_line.h"
#include "graphics/g_nav_icons.h"
#include "graphics/g_string.h"
#include "graphics/g_truetype.h"
#include "graphics/gr_context.h"
#include "navigation/t_nav_overlay.h"
#include "position/t_nmea.h"
#include "ui/u_view.h"

namespace {

// ---------------------------------------------------------------- scale bar

constexpr S32 kFirstScale = 8;
constexpr S32 kLastScale = 25;
// 18 rows, for scales 8 to 25. T_NAV_pGetScaleBarLengths indexes each table by scale minus 8.
constexpr S32 kRows = kLastScale - kFirstScale + 1;

// Each row holds three label strings, a unit text and the first label's length in metres, rounded.
// For example, "1" km is 1000 and "1" nm is 1852.
const SCALE_BAR_LENGTHS ScaleBarKM[kRows] = {
    {"5", "10", "15", &m, 5},
    {"10", "20", "30", &m, 10},
    {"15", "30", "45", &m, 15},
    {"25", "50", "75", &m, 25},
    {"50", "100", "150", &m, 50},
    {"100", "200", "300", &m, 100},
    {"250", "500", "750", &m, 250},
    {"500", "1000", "1500", &m, 500},
    {"1", "2", "3", &km, 1000},
    {"2", "4", "6", &km, 2000},
    {"5", "10", "15", &km, 5000},
    {"10", "20", "30", &km, 10000},
    {"15", "30", "45", &km, 15000},
    {"25", "50", "75", &km, 25000},
    {"50", "100", "150", &km, 50000},
    {"100", "200", "300", &km, 100000},
    {"250", "500", "750", &km, 250000},
    {"500", "1000", "1500", &km, 500000},
};

// Nautical miles from scale 15 on; metres or feet below.
#define NAV_NM_ROWS                                                                                                    \
    {"0.25", "0.5", "0.75", &nm, 463}, {"0.5", "1", "1.5", &nm, 926}, {"1", "2", "3", &nm, 1852},                     \
        {"2", "4", "6", &nm, 3704}, {"5", "10", "15", &nm, 9260}, {"10", "20", "30", &nm, 18520},                      \
        {"15", "30", "45", &nm, 27780}, {"25", "50", "75", &nm, 46300}, {"50", "100", "150", &nm, 92600},              \
        {"100", "200", "300", &nm, 185200}, {"250", "500", "750", &nm, 463000}
// Seven rows cover scales 8 to 14. The eleven nautical-mile rows fill scales 15 to 25.
#define NAV_FT_ROWS                                                                                                    \
    {"10", "20", "30", &ft, 3}, {"20", "40", "60", &ft, 6}, {"50", "100", "150", &ft, 15},                             \
        {"100", "200", "300", &ft, 30}, {"200", "400", "600", &ft, 61}, {"500", "1000", "1500", &ft, 152},             \
        {"1000", "2000", "3000", &ft, 305}

// Metres for scales 8 to 14, then nautical miles.
const SCALE_BAR_LENGTHS ScaleBarNM_M[kRows] = {
    {"5", "10", "15", &m, 5},
    {"10", "20", "30", &m, 10},
    {"15", "30", "45", &m, 15},
    {"25", "50", "75", &m, 25},
    {"50", "100", "150", &m, 50},
    {"100", "200", "300", &m, 100},
    {"250", "500", "750", &m, 250},
    NAV_NM_ROWS,
};

// Feet for scales 8 to 14, then nautical miles.
const SCALE_BAR_LENGTHS ScaleBarNM_FT[kRows] = {NAV_FT_ROWS, NAV_NM_ROWS};

// Feet for scales 8 to 14, then eleven statute-mile rows.
const SCALE_BAR_LENGTHS ScaleBarSM[kRows] = {
    NAV_FT_ROWS,
    {"0.25", "0.5", "0.75", &sm, 402},
    {"0.5", "1", "1.5", &sm, 805},
    {"1", "2", "3", &sm, 1609},
    {"2", "4", "6", &sm, 3219},
    {"5", "10", "15", &sm, 8047},
    {"10", "20", "30", &sm, 16093},
    {"20", "40", "60", &sm, 32187},
    {"50", "100", "150", &sm, 80467},
    {"100", "200", "300", &sm, 160934},
    {"150", "300", "450", &sm, 241402},
    {"250", "500", "750", &sm, 402336},
};
#undef NAV_NM_ROWS
#undef NAV_FT_ROWS

// ---------------------------------------------------------------- ladder

// Statute miles per ladder step, by chart scale.
const double kLadderStepSM[26] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0.0028409091755747795, 0.005681818351149559, 0.011363636702299118,
    0.03030303120613098, 0.0625, 0.13712121546268463, 0.29356059432029724, 0.5, 1, 2, 4, 8, 15, 30, 60, 130, 215,
    500,
};

// The ladder step is in statute miles. It is converted with this ratio before nv_PolarToGeographic
// projects the marks.
constexpr double kSmToNm = 0.86897624190065;
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

// Tags a table colour with GR_DIRECT_COLOR for the pen calls.
WL_COLOR Direct(COLOR c) { return GR_DIRECT_COLOR | c; }

// The text colour of the boat drawing: darker on the day palette.
COLOR TextColour(void)
{
    U32 u32Palette = 0;
    // A failed fetch counts as the night palette.
    const bool bDay = H_DATABASE_bFetchU32(FCID_SPAL, &u32Palette, nullptr, nullptr) && u32Palette == 1;
    return gCOLOR_pcolColorTable[bDay ? 32 : 35];
}

const FONT_DEF* LabelFont(void)
{
    // Unicode languages need the font with the wider character set.
    return U_WSTRING_bIsUnicodeLanguage() ? arialuni_size14_font_def_ptr : myriad_pro_bold_size14_font_def_ptr;
}

double ScreenHeading(double dTrue, const NAV_VIEW_INFO* pNVI)
{
    if (pNVI->nChartRotation == 0)
        return dTrue;
    // The double fmod keeps the result in [0, 360) for negative differences. For example, true 10
    // with rotation 30 gives -20 + 360 = 340.
    return fmod(fmod(dTrue - pNVI->nChartRotation + 360.0, 360.0) + 360.0, 360.0);
}

// The symbol step: tens of degrees, 0 to 35.
S32 SymbolStep(double dScreenHeading)
{
    // Adding 365 rather than 360 rounds to the nearest ten. For example, 356° gives 721 mod 360 =
    // 1, so step 0, and 14° gives 19, so step 1.
    const S32 n = (S32)(fmod(dScreenHeading + 365.0, 360.0) * 0.1);
    return std::clamp<S32>(n, 0, 35);
}

POINT Along(POINT from, double dScreenDeg, double dLength)
{
    const double r = dScreenDeg * kDegToRad;
    // Screen angles run clockwise from up, with x from the sine and y from the cosine. InClip
    // treats bottom as the lower y, so 0° adds to y.
    return POINT{from.x + (S32)lround(sin(r) * dLength), from.y + (S32)lround(cos(r) * dLength)};
}

void PenLine(NAV_VIEW_INFO* pNVI, POINT a, POINT b)
{
    gr_SetAbsPenPos(&pNVI->GrContext, a.x, a.y);
    gr_DrawAbsLine(&pNVI->GrContext, b.x, b.y);
}

void SetPen(NAV_VIEW_INFO* pNVI, SINT nTool, SINT nSize, WL_COLOR wlColor)
{
    gr_SetDrawingTool(&pNVI->GrContext, nTool);
    gr_SetPixelSize(&pNVI->GrContext, nSize);
    gr_SetColor(&pNVI->GrContext, wlColor);
}

// A map point as a pane pixel without the pane test (the line drawing clips).
POINT AnyPixel(const NAV_VIEW_INFO* pNVI, const POINT* pptMM)
{
    // Unlike T_NAV_bMMToPixel, this accepts points off the pane.
    POINT p = T_NAV_ptOffsetMM(pNVI, pptMM);
    U_NAV_vConvertMMToPixel(&p, &pNVI->RotContext, &pNVI->CenterOffset, pNVI->nPixelsPerMMM);
    return p;
}

BOOLEAN InClip(const BITMAP* pBitmap, POINT p)
{
    // Inclusive on all four edges, with y running from bottom to top.
    return p.x >= pBitmap->s32ClipLeft && p.x <= pBitmap->s32ClipRight && p.y >= pBitmap->s32ClipBottom &&
           p.y <= pBitmap->s32ClipTop;
}

void PutLabel(const NAV_VIEW_INFO* pNVI, POINT at, COLOR c, const char* pcText)
{
    // Only the anchor point is tested, so text that starts inside may run past the clip.
    if (pcText == nullptr || !InClip(pNVI->pBitmap, at))
        return;
    G_STRING_vPut(pNVI->pBitmap, c, &at, LabelFont(), reinterpret_cast<const BYTE*>(pcText));
}

const char* LangText(const ARRAY_OF_STRING_PTRS* pText)
{
    // The language index is wrapped by % 27. A null table gives null, which PutLabel skips.
    return pText != nullptr ? (*pText)[nCurrentLanguage() % 27] : nullptr;
}

// Whether a ray from B along the screen heading meets the pane (the ladder of a
// boat beside the pane is only worth drawing when it points into it).
BOOLEAN PointsIntoPane(const BITMAP* pBitmap, POINT b, double dScreenDeg)
{
    if (InClip(pBitmap, b))
        return TRUE;
    const double dx = sin(dScreenDeg * kDegToRad), dy = cos(dScreenDeg * kDegToRad);
    // The ray is clipped slab by slab. t0 starts at 0 so only points ahead count, and an empty
    // [t0, t1] means the ray misses.
    double t0 = 0, t1 = 1e12;
    const double lo[2] = {(double)pBitmap->s32ClipLeft, (double)pBitmap->s32ClipBottom};
    const double hi[2] = {(double)pBitmap->s32ClipRight, (double)pBitmap->s32ClipTop};
    const double s[2] = {(double)b.x, (double)b.y}, d[2] = {dx, dy};
    for (int k = 0; k < 2; k++) {
        if (fabs(d[k]) < 1e-12) {
            // A ray parallel to an axis meets the pane only if it already lies within that axis's
            // range.
            if (s[k] < lo[k] || s[k] > hi[k])
                return FALSE;
            continue;
        }
        double ta = (lo[k] - s[k]) / d[k], tb = (hi[k] - s[k]) / d[k];
        if (ta > tb)
            std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
    }
    return t0 <= t1 ? TRUE : FALSE;
}

// The stationary icon's half height is the bow offset for the ladder and heading line, whichever
// icon is drawn.
S32 StationaryHalfHeight(void) { return (S32)G_ICON_u32GetHeight(&boat_icon_stationary) / 2; }

void DrawProjectionLine(NAV_VIEW_INFO* pNVI, POINT b, S32 n)
{
    const COLOR c = gCOLOR_pcolColorTable[39];
    SetPen(pNVI, STD_PEN, 1, Direct(c));
    // The angle is measured from the x axis. Step 0 gives 90°, straight up, and step 9 gives 0°,
    // to the right. The line follows the rounded step, not the exact heading.
    const double r = (9 - n) * 10.0 * kDegToRad;
    for (S32 k = 0; k < 2; k++) {
        // Two 175 px lines one pixel apart, each ended with a filled dot of radius 5.
        POINT a{b.x + k, b.y};
        POINT e{a.x + (S32)lround(cos(r) * 175.0), a.y + (S32)lround(sin(r) * 175.0)};
        PenLine(pNVI, a, e);
        G_CIRCLE_vDrawFilled(pNVI->pBitmap, c, &e, 5);
    }
}

void DrawLongProjection(NAV_VIEW_INFO* pNVI, POINT b, double dScreenDeg)
{
    S32 w = pNVI->nWindowWidth;
    // Without a left clip offset, 160 px is taken off the width.
    if (pNVI->pBitmap->s32ClipLeft == 0)
        w -= 160;
    const S32 h = pNVI->nWindowHeight * 9 / 10;
    const S64 len10 = (S64)std::min(w, h) * 10;
    const S32 deg = (S32)lround(dScreenDeg) % 360;
    // Ten times three over twelve makes the reach 2.5 times the smaller of width and 90% height.
    // For example, w 640 and h 432 give len10 6400 and an offset of 1600 times the sine. The
    // +0x8000 and >>16 round off the integer sine's 16-bit fraction.
    const S64 dx = ((len10 * 3 * U_NAV_nIntSin(deg) + 0x8000) >> 16) / 12;
    const S64 dy = ((len10 * 3 * U_NAV_nIntCos(deg) + 0x8000) >> 16) / 12;
    SetPen(pNVI, BRUSH, 2, Direct(gCOLOR_pcolColorTable[39]));
    const POINT e{(S32)(b.x + dx), (S32)(b.y + dy)};
    PenLine(pNVI, b, e);
    PenLine(pNVI, b, e);
}

// The ladder: five marks at one step apart ahead of the boat with the time to
// go and the distance beside each.
void DrawLadder(NAV_VIEW_INFO* pNVI, POINT b, double dScreenDeg, float fSpeed, COLOR cText)
{
    const double dStep = T_NAV_BOAT_dLadderStep(pNVI->nChartScale);
    // Scales below 8 have a zero step, so there is no ladder.
    if (dStep <= 0 || !PointsIntoPane(pNVI->pBitmap, b, dScreenDeg))
        return;
    U32 u32Units = 0;
    const BOOLEAN bUnitKnown = H_DATABASE_bFetchU32(FCID_SUDS, &u32Units, nullptr, nullptr);
    const NAV_LADDER_UNIT unit = T_NAV_BOAT_sLadderUnit(bUnitKnown, u32Units, dStep);
    const COLOR cLine = gCOLOR_pcolColorTable[39];
    // Ticks lie across the heading on the screen. They run 18 px each side of the mark, 36 px in
    // all.
    const double a = (pNVI->fBoatHeading - 90.0) * kDegToRad - pNVI->RotContext.AngleRad;
    const S32 tx = (S32)lround(18.0 * sin(a)), ty = (S32)lround(18.0 * cos(a));
    U32 u32Orientation = 0;
    const bool bNorthUp = H_DATABASE_bFetchU32(FCID_SCOR, &u32Orientation, nullptr, nullptr) && u32Orientation == 0;
    // North up with the boat heading between 90° and 270° swaps the two ends, so time and distance
    // trade sides.
    const bool bSwap = bNorthUp && pNVI->fBoatHeading > 90.0f && pNVI->fBoatHeading < 270.0f;
    const FONT_DEF* font = LabelFont();

    // The time label goes at one tick end. The distance label goes at the other, right-aligned to
    // end 2 px short of it. Both sit 9 px lower.
    auto labels = [&](POINT mark, const char* pcTime, const char* pcDistance) {
        POINT e1{mark.x - tx, mark.y - ty}, e2{mark.x + tx, mark.y + ty};
        if (bSwap)
            std::swap(e1, e2);
        PutLabel(pNVI, POINT{e1.x + 2, e1.y - 9}, cText, pcTime);
        if (pcDistance != nullptr) {
            const S32 w = (S32)G_STRING_u32GetWidth(font, reinterpret_cast<const BYTE*>(pcDistance));
            PutLabel(pNVI, POINT{e2.x - 2 - w, e2.y - 9}, cText, pcDistance);
        }
    };

    const POINT bow = Along(b, dScreenDeg, StationaryHalfHeight());
    // The heading row at the bow shows the minutes abbreviation and the unit name.
    labels(bow, LangText(&Minutes_Short), LangText(unit.pUnit));
    for (S32 i = 1; i <= 4; i++) {
        POINT ptMM{};
        // A mark whose projection fails is skipped, and so are its labels.
        if (!NV_bSucceeded(nv_PolarToGeographic(pNVI->ptBoatMM, i * dStep * kSmToNm, pNVI->fBoatHeading, &ptMM)))
            continue;
        const POINT mark = AnyPixel(pNVI, &ptMM);
        POINT p0{mark.x - tx, mark.y - ty}, p1{mark.x + tx, mark.y + ty};
        G_LINE_vDraw(pNVI->pBitmap, cLine, &p0, &p1);
        // A second line, with its ends moved one pixel in opposite y directions, thickens the
        // tick.
        POINT q0{p0.x, p0.y - 1}, q1{p1.x, p1.y + 1};
        G_LINE_vDraw(pNVI->pBitmap, cLine, &q0, &q1);
        if (i == 1) {
            const double d = hypot((double)mark.x - b.x, (double)mark.y - b.y);
            SetPen(pNVI, BRUSH, 2, Direct(cLine));
            // The centre line runs from the bow for four times the boat-to-first-mark distance,
            // capped at 4000 px.
            PenLine(pNVI, bow, Along(bow, dScreenDeg, std::min(4.0 * d, 4000.0)));
        }
        char acTime[24], acDistance[24];
        const ARRAY_OF_STRING_PTRS* pTimeText = nullptr;
        T_NAV_BOAT_vLadderLabels(dStep, i, fSpeed, &unit, acTime, sizeof acTime, &pTimeText, acDistance,
                                 sizeof acDistance);
        // Past a day, the language text replaces the number.
        labels(mark, pTimeText != nullptr ? LangText(pTimeText) : acTime, acDistance);
    }
}

void DrawHeadingLine(NAV_VIEW_INFO* pNVI, POINT b, double dCompassDeg)
{
    const POINT bow = Along(b, dCompassDeg, StationaryHalfHeight());
    // The length is the boat's distance to the point (800, 480).
    const double len = hypot(800.0 - b.x, 480.0 - b.y);
    const POINT e = Along(bow, dCompassDeg, len);
    SetPen(pNVI, STD_PEN, 1, GR_DIRECT_COLOR | 0x9192);
    PenLine(pNVI, bow, e);
    PenLine(pNVI, POINT{bow.x, bow.y - 1}, POINT{e.x, e.y - 1});
}

} // namespace

// ---------------------------------------------------------------- choices

const ICON* T_NAV_BOAT_pChooseIcon(BOOLEAN bStationary, BOOLEAN bNoFix, S32 nChartScale)
{
    // No fix outranks stationary. A moving boat gets the small icon above scale 21, the medium one
    // at 14 to 21, and the full one below.
    if (bNoFix)
        return &boat_icon_no_gps;
    if (bStationary)
        return &boat_icon_stationary;
    if (nChartScale > 21)
        return &boat_icon_0_small;
    if (nChartScale > 13)
        return &boat_icon_0_medium;
    return &boat_icon_0;
}

double T_NAV_BOAT_dLadderStep(S32 nChartScale)
{
    // Out-of-range scales clamp to 0 or 25, so scales below 8 give a step of 0.
    return kLadderStepSM[std::clamp<S32>(nChartScale, 0, 25)];
}

NAV_LADDER_UNIT T_NAV_BOAT_sLadderUnit(BOOLEAN bUnitKnown, U32 u32Units, double dStep)
{
    // Steps under 0.5 statute miles use feet or metres. Each factor converts statute miles into
    // the chosen unit: 5280 ft, 1609.3472 m, 1.6093472 km or 0.8689763 nm. Nautical-mile settings
    // other than U_NAUT_MILES_M take feet. An unfetched or unlisted unit gives Unknown with factor
    // 1.
    const bool bShort = dStep < 0.5;
    if (!bUnitKnown)
        return {&Unknown, 1.0};
    switch (u32Units) {
    case U_STAT_MILES: return bShort ? NAV_LADDER_UNIT{&ft, 5280.0} : NAV_LADDER_UNIT{&sm, 1.0};
    case U_NAUT_MILES:
    case U_NAUT_MILES_FT: return bShort ? NAV_LADDER_UNIT{&ft, 5280.0} : NAV_LADDER_UNIT{&nm, 0.8689763};
    case U_KM: return bShort ? NAV_LADDER_UNIT{&m, 1609.3472} : NAV_LADDER_UNIT{&km, 1.6093472};
    case U_NAUT_MILES_M: return bShort ? NAV_LADDER_UNIT{&m, 1609.3472} : NAV_LADDER_UNIT{&nm, 0.8689763};
    default: return {&Unknown, 1.0};
    }
}

void T_NAV_BOAT_vLadderLabels(double dStep, S32 i, float fSpeed, const NAV_LADDER_UNIT* pUnit, char* pcTime,
                              U32 u32TimeLen, const ARRAY_OF_STRING_PTRS** ppTimeText, char* pcDistance,
                              U32 u32DistanceLen)
{
    *ppTimeText = nullptr;
    // Zero or non-finite speed shows "0.0" rather than dividing.
    if (fSpeed == 0.0f || !std::isfinite(fSpeed)) {
        snprintf(pcTime, u32TimeLen, "0.0");
    } else {
        // Statute miles go to feet, then metres, are divided by speed in metres per second, then
        // by 60. For example, step 0.5, mark 2 and 5 m/s give 1609.344 m / 5 = 321.9 s, shown as
        // "5.4".
        const double dMinutes = dStep * i * 5280.0 * 0.3048 / fSpeed / 60.0;
        if (dMinutes >= 1400.0 || dMinutes < 0)
            *ppTimeText = &More_Than_One_Day;
        else
            snprintf(pcTime, u32TimeLen, "%.1f", dMinutes);
    }
    const double dDistance = i * dStep * pUnit->dFactor;
    // One decimal below 10. For example, step 2 sm in nautical miles at mark 1 is 1.738, shown as
    // "1.7"; step 0.29356 in feet at mark 3 is 4650, shown as "4650".
    snprintf(pcDistance, u32DistanceLen, dDistance < 10.0 ? "%.1f" : "%.0f", dDistance);
}

// ---------------------------------------------------------------- interfaces

const SCALE_BAR_LENGTHS* T_NAV_pGetScaleBarLengths(S32 nChartScale)
{
    // The scale clamps to 8 through 25 before the row index. Statute miles and any unit not listed
    // use the statute-mile table.
    const S32 r = std::clamp(nChartScale, kFirstScale, kLastScale) - kFirstScale;
    switch (H_DATABASE_CurrentUnits(D_DISTANCE)) {
    case U_KM: return &ScaleBarKM[r];
    case U_NAUT_MILES_M: return &ScaleBarNM_M[r];
    case U_NAUT_MILES_FT: return &ScaleBarNM_FT[r];
    default: return &ScaleBarSM[r];
    }
}

void T_NAV_vRenderBoat(NAV_VIEW_INFO* pNVI)
{
    if (pNVI == nullptr || pNVI->pBitmap == nullptr || U_CHART_GENERIC_bIsPOSMode())
        return;
    G_NAV_ICONS_vInit();
    const COLOR c = TextColour();
    POINT b{};
    if (!T_NAV_bMMToPixel(pNVI, &pNVI->ptBoatMM, &b)) {
        // The boat is off the pane: point the cursor towards it.
        POINT p0{}, p1{};
        // The line runs from the view centre to the boat, clipped to the pane. It is drawn only
        // while the cursor is active.
        if (pNVI->bCursorActive && T_NAV_bSegmentToPixels(pNVI, &pNVI->ptCenterMM, &pNVI->ptBoatMM, &p0, &p1)) {
            SetPen(pNVI, STD_PEN, 1, Direct(c));
            PenLine(pNVI, p0, p1);
        }
        return;
    }
    if (pNVI->bCursorActive) {
        SetPen(pNVI, STD_PEN, 3, Direct(c));
        // On the pane, a 3 px line joins the boat to the cursor.
        PenLine(pNVI, b, pNVI->CenterOffset);
    }

    float fSpeed = 0, fCompass = 0;
    U32 u32Gps = 0;
    BOOLEAN bHeadingLine = FALSE;
    // Failed fetches leave the zero defaults. A non-finite speed counts as stopped.
    H_DATABASE_bFetchFloat(FCID_ISOG, &fSpeed, nullptr, nullptr);
    if (!std::isfinite(fSpeed))
        fSpeed = 0;
    H_DATABASE_bFetchU32(FCID_GPSC, &u32Gps, nullptr, nullptr);
    const BOOLEAN bCompass = H_DATABASE_bFetchValidFloat(FCID_IHDC, &fCompass) && std::isfinite(fCompass);
    H_DATABASE_bFetchBoolean(FCID_SNHL, &bHeadingLine, nullptr, nullptr);
    const bool bGpsCompass = u32Gps == GPS_TYPE_COMPASS;
    const BOOLEAN bNoFix = T_CHART_bGPSNoFix();

    // Slow boats without a GPS compass show only the centred stationary icon: no projection and no
    // heading line.
    if (fSpeed < NAV_BOAT_MIN_SPEED && !bGpsCompass) {
        const ICON* pIcon = T_NAV_BOAT_pChooseIcon(TRUE, bNoFix, pNVI->nChartScale);
        const S32 w = (S32)G_ICON_u32GetWidth(pIcon), h = (S32)G_ICON_u32GetHeight(pIcon);
        const POINT ll{b.x - w / 2 - 1, b.y - h / 2};
        G_ICON_vPut(pNVI->pBitmap, pIcon, &ll);
        return;
    }

    const double dScreen = ScreenHeading(pNVI->fBoatHeading, pNVI);
    const double dCompassScreen = ScreenHeading(bCompass ? fCompass : 0.0, pNVI);
    // With a GPS compass, the symbol follows the compass even when slow, while the projections
    // follow the course. A missing compass reads as 0°.
    const S32 n = SymbolStep(bGpsCompass ? dCompassScreen : dScreen);

    // A GPS-compass boat can get here below the minimum speed; the projection is then left out.
    if (fSpeed >= NAV_BOAT_MIN_SPEED) {
        U32 u32Style = 0;
        H_DATABASE_bFetchU32(FCID_SCCP, &u32Style, nullptr, nullptr);
        switch (u32Style) {
        case 1: DrawProjectionLine(pNVI, b, n); break;
        case 2: DrawLongProjection(pNVI, b, dScreen); break;
        case 3: DrawLadder(pNVI, b, dScreen, fSpeed, c); break;
        default: break;
        }
    }

    const ICON* pIcon = T_NAV_BOAT_pChooseIcon(FALSE, bNoFix, pNVI->nChartScale);
    const POINT centre{(S32)G_ICON_u32GetWidth(pIcon) / 2, (S32)G_ICON_u32GetHeight(pIcon) / 2};
    // Step 0 turns a full 360°, so the icon's unrotated direction is up.
    G_ICON_vPutRotatedAngle(pNVI->pBitmap, pIcon, &b, &centre, (36 - n) * 10.0 * kDegToRad);

    // The heading line needs the setting, a GPS compass and a valid compass reading.
    if (bHeadingLine && bGpsCompass && bCompass)
        DrawHeadingLine(pNVI, b, dCompassScreen);
}

S32 T_NAV_s32RenderNupArrow(NAV_VIEW_INFO* pNVI, S32 nLabelWidth)
{
    if (pNVI == nullptr || pNVI->pBitmap == nullptr)
        return 0;
    G_NAV_ICONS_vInit();
    const S32 w = (S32)G_ICON_u32GetWidth(&NupBox), h = (S32)G_ICON_u32GetHeight(&NupBox);
    const S32 a = (S32)G_ICON_u32GetWidth(&NupArrow), bh = (S32)G_ICON_u32GetHeight(&NupArrow);
    const S32 nView = T_NAV_s32DrawingView();
    // In the chart-plus-right view, the box is placed from x 0 instead of the clip's left edge.
    const S32 clipLeft = nView == CHART_ON_LEFT_PLUS_ORVEX_ON_RIGHT_VIEW_PRIORITY ? 0 : pNVI->pBitmap->s32ClipLeft;
    POINT box{pNVI->nWindowWidth + clipLeft - 10 - w - a / 2, pNVI->pBitmap->s32ClipBottom + 25};
    // Both instrument views move the box 86 px further from the clip's bottom.
    if (nView != CHART_ON_LEFT_PLUS_ORVEX_ON_RIGHT_VIEW_PRIORITY &&
        (nView == CHART_INSTRUMENT_VIEW_PRIORITY || nView == CHART_PLUS_BIRDS_EYE_INSTRUMENT_VIEW_PRIORITY))
        box.y += 86;
    // The arrow's centre sits 4 px inside the box's right end; the label
    // stops at the arrow icon's left edge, 3 px short of its disc.
    constexpr S32 kMargin = 6;
    const S32 arrowX = box.x + w - 4;
    // The label starts at the box margin unless it is too wide to end at the arrow icon's left
    // edge. For example, box.x 700, w 60, a 20 and label 80 give arrowX 756 and labelX min(706,
    // 666) = 666. A negative width counts as 0.
    const S32 labelX = std::min(box.x + kMargin, arrowX - a / 2 - std::max(nLabelWidth, 0));
    // A longer label (a translation) widens the box: a second box put
    // further left, the two cut at a seam in their plain middles, each pixel
    // drawn once.
    const S32 grow = std::min(box.x + kMargin - labelX, w - 16);
    BITMAP* b = pNVI->pBitmap;
    const PIXEL clipLeft0 = b->s32ClipLeft, clipRight0 = b->s32ClipRight;
    // The left copy is clipped to end before the seam and the right one to start at it, so the
    // overlap is drawn once. The clip edges are put back afterwards.
    if (grow > 0) {
        const S32 seam = box.x + kMargin;
        const POINT left{box.x - grow, box.y};
        b->s32ClipRight = std::min<PIXEL>(clipRight0, seam - 1);
        G_ICON_vPut(b, &NupBox, &left);
        b->s32ClipRight = clipRight0;
        b->s32ClipLeft = std::max<PIXEL>(clipLeft0, seam);
    }
    G_ICON_vPut(b, &NupBox, &box);
    b->s32ClipLeft = clipLeft0;
    const POINT arrow{arrowX, box.y + 1 + h - bh / 2 + std::abs(h - bh) / 2};
    const POINT centre{a / 2, bh / 2};
    // The arrow turns with the chart rotation angle.
    G_ICON_vPutRotatedAngle(pNVI->pBitmap, &NupArrow, &arrow, &centre, pNVI->RotContext.AngleRad);
    // Returns where the label may start. In the example, max(666, 700 - 40 + 6) is 666. When grow
    // is capped, the box edge plus the margin wins.
    return std::max(labelX, box.x - grow + kMargin);
}

// Draws the box at its plain width, with no room for a label.
void T_NAV_vRenderNupArrow(NAV_VIEW_INFO* pNVI) { T_NAV_s32RenderNupArrow(pNVI, 0); }
