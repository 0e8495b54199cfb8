/*
 * Draws the AIS targets of the pool onto a chart pane's bitmap. MakePass reads the view and the
 * database settings once into a PASS, which every DrawTarget call of one render shares. The pass
 * also carries a LABEL_BOXES table that collects the own boat, the ship images and the labels
 * placed so far, so a later label can skip space already taken. The full render holds
 * RES_AIS_DATA, records every ship's box first and then draws each target, so no label lands on
 * any ship. The single-target render starts from the boat's box alone. Line lengths come from
 * PixelsRun and their directions from Along.
 */
#include "navigation/t_nav_ais.h"

#include "chart/u_chart_vantelo_labels.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_wstring.h"
#include "geo/nv_calc.h"
#include "geo/u_convert.h"
#include "geo/u_nav.h"
#include "graphics/g_color.h"
#include "graphics/g_fonts.h"
#include "graphics/g_nav_icons.h"
#include "graphics/g_string.h"
#include "graphics/g_truetype.h"
#include "graphics/gr_context.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "navigation/t_nav_overlay.h"
#include "platform/p_ids.h"
#include "position/t_nmea_ais.h"

namespace {

// Knots to metres per second (1852/3600); a course line is the speed times the configured seconds.
constexpr double kKnotToMetresPerSecond = 0.5144444444444445;
// Knots to metres per minute (1852/60), used with TCPA, which the red lines therefore treat as
// minutes.
constexpr double kKnotToMetresPerMinute = 30.866666666666667;
// Below this own speed, in knots, the own boat's red line has no length.
constexpr double kMinOwnSpeedKn = 0.25;
constexpr WL_COLOR kCourseLineColour = 0; // raster palette
constexpr WL_COLOR kCpaLineColour = 9;
// Half-sizes of the clip boxes: the course line is clipped to -800..800 and the red lines to
// 0..1600.
constexpr S32 kCourseLineBox = 800;
constexpr S32 kCpaLineBox = 1600;
// Labels are drawn only while the chart scale is at most this value.
constexpr S32 kMaxLabelScale = 17;

struct FAMILY_ROW {
    U8 lo, hi;
    G_AIS_FAMILY family;
};
// Tested in this order; the first row holding the type wins.
const FAMILY_ROW kFamilies[] = {
    {20, 29, G_AIS_DREDGE},    {33, 34, G_AIS_DREDGE},    {38, 39, G_AIS_DREDGE}, {54, 59, G_AIS_DREDGE},
    {40, 49, G_AIS_CARGO},     {53, 53, G_AIS_CARGO},     {70, 89, G_AIS_CARGO},  {30, 30, G_AIS_PASSENGER},
    {37, 37, G_AIS_PASSENGER}, {60, 69, G_AIS_PASSENGER}, {50, 50, G_AIS_TUG},    {52, 52, G_AIS_TUG},
    {35, 35, G_AIS_LAW},       {31, 32, G_AIS_TOW},       {36, 36, G_AIS_SAIL},
};

// One buffer of this module; the overlay pass is the only writer.
char s_sMMSI[NAV_AIS_LABEL_BYTES];

// The screen boxes one pass has taken: the own boat, every ship image and the
// labels placed so far. A label that would overlap one of them is left out,
// as the chart's own labels are; boxes that only touch do not overlap.
struct LABEL_BOXES {
    VanteloLabelRect box[2 * AIS_MAX_TARGETS + 1];
    int n = 0;
    // Records a box as left, right, top, bottom; once the table is full, further boxes are dropped
    // and no longer block labels.
    void Take(S32 x, S32 y, S32 w, S32 h)
    {
        if (n < (int)(sizeof box / sizeof box[0]))
            box[n++] = VanteloLabelRect{x, x + w, y, y + h};
    }
    // TRUE when r overlaps none of the boxes recorded so far.
    bool Free(const VanteloLabelRect& r) const
    {
        for (int i = 0; i < n; i++)
            if (bRectangleIntesect(&r, &box[i]))
                return false;
        return true;
    }
};

// What every target of one pass shares.
struct PASS {
    NAV_VIEW_INFO* pNVI;
    // From T_NAV_nMMClipLimit; MakePass refuses the pass when it is not positive.
    S32 nClipLimit;
    // The longest line in pixels, twice the clip limit; PixelsRun returns it for overlong or
    // negative runs.
    S64 nMaxArrow;
    U32 u32Scaling;
    double dOwnKn;
    // Seconds of travel a course line shows; 0 gives the line no length.
    S32 nCourseLineSeconds;
    BOOLEAN bLabels;
    // FALSE when the IDTM clock cannot be read, and then no target turns grey.
    BOOLEAN bNowKnown;
    U32 u32Now;
    LABEL_BOXES* pBoxes;
};

// Pixels of a distance run: (metres x pixels per 2^20 map metres, in 1/1024,
// x map metres per km) / 2^20, capped at the longest vector.
S64 PixelsRun(const PASS& pass, double dMetres)
{
    // Truncated to whole metres, then rounded at each shift: 1000 m at nPixelsPerMMM 2048 gives
    // 2000, and times u32Scaling 1000, plus 0x80000, shifted down 20 bits, gives 2 pixels.
    const S64 m = (S64)trunc(dMetres);
    const S64 l = ((((S64)pass.pNVI->nPixelsPerMMM * m + 512) >> 10) * (S64)pass.u32Scaling + 0x80000) >> 20;
    // A negative result is replaced by the maximum, just like an overlong one.
    return l > pass.nMaxArrow || l < 0 ? pass.nMaxArrow : l;
}

POINT Along(const POINT& from, S64 length, S32 degrees)
{
    // Each offset is the length times the integer sine or cosine, rounded and shifted down 16
    // bits; x follows the sine and y the cosine.
    const S64 x = from.x + ((length * U_NAV_nIntSin(degrees) + 0x8000) >> 16);
    const S64 y = from.y + ((length * U_NAV_nIntCos(degrees) + 0x8000) >> 16);
    // Clamps to the S32 range so that a far end cannot wrap before it is clipped.
    auto sat = [](S64 v) { return (S32)(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v); };
    return POINT{sat(x), sat(y)};
}

void PutCentred(BITMAP* pBitmap, const G_AIS_SPRITE* pSprite, const POINT& at)
{
    // The sprite's corner sits half its width and half its height before the point.
    const POINT ll{at.x - pSprite->w / 2, at.y - pSprite->h / 2};
    G_AIS_ICONS_vPut(pBitmap, pSprite, &ll);
}

// A line from `from` in the raster colour, clipped to the square box, with a
// sprite centred on its end.
void Vector(NAV_VIEW_INFO* pNVI, POINT from, POINT to, S32 lo, S32 hi, WL_COLOR colour, const G_AIS_SPRITE* pEnd)
{
    // The unclipped end is kept so the end sprite marks the true end even when the line is cut to
    // the box.
    const POINT end = to;
    U_NAV_vClipLineToBox(&from, &to, lo, hi);
    GR_CONTEXT* gc = &pNVI->GrContext;
    gr_SetDrawingTool(gc, STD_PEN);
    gr_SetColor(gc, colour);
    gr_SetAbsPenPos(gc, from.x, from.y);
    gr_DrawAbsLine(gc, to.x, to.y);
    PutCentred(pNVI->pBitmap, pEnd, end);
}

S32 ScreenDegrees(double dTrue, S32 nRotation)
{
    // Subtracts the chart rotation and keeps the result in 0..360, e.g. 10 with a rotation of 30
    // gives 340; a NaN or infinite result becomes 0.
    double d = nRotation != 0 ? fmod(dTrue + 360.0 - nRotation, 360.0) : dTrue;
    if (!isfinite(d))
        d = 0.0;
    return (S32)lround(d);
}

void DrawLabel(const PASS& pass, const aisTargetINFO& info, const POINT& p, S32 nImageWidth)
{
    const char* pcText = T_NAV_AIS_pcLabel(&info);
    // The Unicode languages need the wide font.
    const FONT_DEF* font =
        U_WSTRING_bIsUnicodeLanguage() ? arialuni_size14_font_def_ptr : myriad_pro_bold_size14_font_def_ptr;
    // The label starts one pixel right of the ship image and 9 pixels above its centre.
    POINT at{p.x + nImageWidth / 2 + 1, p.y - 9};
    const BYTE* text = reinterpret_cast<const BYTE*>(pcText);
    const S32 w = (S32)G_STRING_u32GetWidth(font, text), h = (S32)G_FONTS_u32GetHeight(font);
    const VanteloLabelRect box{at.x, at.x + w, at.y, at.y + h};
    // A label that would cover a taken box is dropped, not moved.
    if (!pass.pBoxes->Free(box))
        return;
    // Taken before drawing, so the labels of later targets avoid this one.
    pass.pBoxes->Take(at.x, at.y, w, h);
    G_STRING_vPut(pass.pNVI->pBitmap, gCOLOR_pcolColorTable[101], &at, font, text);
}

// Where a target lies on the pane; FALSE when it is not drawn.
bool TargetPixel(NAV_VIEW_INFO* pNVI, const aisTargetINFO& info, POINT* pPixel)
{
    POSITION pos{info.Latitude, info.Longitude};
    POINT mm{};
    // Degrees to map metres, then map metres to a pane pixel; if either step fails, the target is
    // hidden.
    return NV_bSucceeded(nv_DegrToMeter(&pos, &mm)) && T_NAV_bMMToPixel(pNVI, &mm, pPixel);
}

// The own boat's box, drawn over the targets after them.
void TakeBoat(NAV_VIEW_INFO* pNVI, LABEL_BOXES* pBoxes)
{
    POINT b{};
    if (!T_NAV_bMMToPixel(pNVI, &pNVI->ptBoatMM, &b))
        return;
    // Initialises the boat icons before their size is read.
    G_NAV_ICONS_vInit();
    const S32 w = boat_icon_0.nWidth, h = boat_icon_0.nHeight;
    // Only registers the boat's box; nothing is drawn here.
    pBoxes->Take(b.x - w / 2, b.y - h / 2, w, h);
}

void DrawTarget(const PASS& pass, const ais_DeviceInfo* pTarget)
{
    NAV_VIEW_INFO* pNVI = pass.pNVI;
    const aisTargetINFO& info = pTarget->aisInfo;
    POINT p{};
    if (!TargetPixel(pNVI, info, &p))
        return;
    const G_AIS_FAMILY family = T_NAV_AIS_eShipFamily(info.ShipType);
    const G_AIS_STATE state = T_NAV_AIS_eShipState(pTarget, pass.bNowKnown, pass.u32Now);
    const bool bAlarm = pTarget->bAisAlarmActive != 0;
    const S32 w = G_AIS_IMAGE_SIZE, h = G_AIS_IMAGE_SIZE;
    // A TCPA above zero means the closest approach is still ahead; otherwise both red lines have
    // no length.
    const bool bTcpa = info.TCPA > 0.0;

    // With a valid course the image is turned and a course line is drawn; without one, only an
    // unturned image is drawn.
    if (info.validityFlag[COG_FLAG_INDEX]) {
        double c = pNVI->nChartRotation != 0 ? fmod(info.Cog + 360.0 - pNVI->nChartRotation, 360.0) : info.Cog;
        if (!isfinite(c))
            c = 0.0;
        // Steps of 10 degrees, each from 5 below to 5 above its multiple.
        const double wrapped = fmod(fmod(c + 365.0, 360.0) + 360.0, 360.0);
        // Example: 357 degrees wraps to 2 and gives step 0, while 14 gives 19 and step 1; the
        // modulo keeps n inside the turn table.
        const U32 n = (U32)(wrapped / 10.0) % G_AIS_TURN_STEPS;
        const POINT ll{p.x - w / 2, p.y - h / 2};
        G_AIS_ICONS_vPut(pNVI->pBitmap, G_AIS_ICONS_pTurnedShip(family, state, n), &ll);

        const S32 deg = (S32)lround(c);
        // Speed over ground in m/s times the configured seconds, e.g. 10 kn over 300 s is about
        // 1543 m before PixelsRun.
        const S64 len = pass.nCourseLineSeconds != 0
                            ? PixelsRun(pass, info.Sog * kKnotToMetresPerSecond * pass.nCourseLineSeconds)
                            : 0;
        Vector(pNVI, p, Along(p, len, deg), -kCourseLineBox, kCourseLineBox, kCourseLineColour,
               G_AIS_ICONS_pCircle());
        if (bAlarm) {
            // The target's red line runs for TCPA minutes at its own speed, e.g. 6 min at 10 kn is
            // about 1852 m.
            const S64 red = bTcpa ? PixelsRun(pass, info.TCPA * info.Sog * kKnotToMetresPerMinute) : 0;
            Vector(pNVI, p, Along(p, red, deg), 0, kCpaLineBox, kCpaLineColour, G_AIS_ICONS_pRedCross());
        }
    } else {
        // The unturned image sits one pixel further left than the turned ones.
        const POINT ll{p.x - w / 2 - 1, p.y - h / 2};
        G_AIS_ICONS_vPut(pNVI->pBitmap, G_AIS_ICONS_pTurnedShip(family, state, 0), &ll);
    }

    if (bAlarm) {
        POINT b{};
        if (T_NAV_bMMToPixel(pNVI, &pNVI->ptBoatMM, &b)) {
            // The own boat's red line follows the boat's heading as turned onto the screen.
            const S32 heading = ScreenDegrees(pNVI->fBoatHeading, pNVI->nChartRotation);
            // Zero length when the boat is slower than 0.25 kn or the approach is not ahead.
            const S64 len = pass.dOwnKn < kMinOwnSpeedKn || !bTcpa
                                ? 0
                                : PixelsRun(pass, info.TCPA * pass.dOwnKn * kKnotToMetresPerMinute);
            Vector(pNVI, b, Along(b, len, heading), 0, kCpaLineBox, kCpaLineColour, G_AIS_ICONS_pRedCross());
        }
    }

    if (pass.bLabels && pNVI->nChartScale <= kMaxLabelScale)
        DrawLabel(pass, info, p, w);
}

bool MakePass(NAV_VIEW_INFO* pNVI, PASS* pPass)
{
    // Without a pane or a bitmap there is nothing to draw on.
    if (pNVI == nullptr || pNVI->pBitmap == nullptr)
        return false;
    PASS& pass = *pPass;
    pass.pNVI = pNVI;
    pass.nClipLimit = T_NAV_nMMClipLimit(pNVI);
    if (pass.nClipLimit <= 0)
        return false;
    pass.nMaxArrow = 2 * (S64)pass.nClipLimit;
    pass.u32Scaling = U_NAV_u16ScalingMMPerKm(pNVI->ptCenterMM.y);
    float fSog = 0.0f;
    // Own speed is read from ISOG and converted to knots; an unreadable value counts as stopped.
    pass.dOwnKn = H_DATABASE_bFetchFloat(FCID_ISOG, &fSog, nullptr, nullptr)
                      ? dConvertFromInternal(fSog, D_SPEED, U_KNOTS)
                      : 0.0;
    // Course-line seconds default to 300 when STCL cannot be read.
    S32 nSeconds = 300;
    if (!H_DATABASE_bFetchS32(FCID_STCL, &nSeconds, nullptr, nullptr))
        nSeconds = 300;
    pass.nCourseLineSeconds = nSeconds;
    BOOLEAN bLabels = TRUE;
    // Labels are on only when SLBL is read and is TRUE; a failed read turns them off despite the
    // TRUE start value.
    pass.bLabels = H_DATABASE_bFetchBoolean(FCID_SLBL, &bLabels, nullptr, nullptr) && bLabels;
    pass.bNowKnown = H_DATABASE_bFetchValidU32(FCID_IDTM, &pass.u32Now);
    return true;
}

} // namespace

G_AIS_FAMILY T_NAV_AIS_eShipFamily(U32 u32ShipType)
{
    // Rows are tested in table order, e.g. type 35 gives G_AIS_LAW, 55 gives G_AIS_DREDGE, and 0
    // or 90 gives G_AIS_UNKNOWN.
    for (const FAMILY_ROW& r : kFamilies)
        if (u32ShipType >= r.lo && u32ShipType <= r.hi)
            return r.family;
    return G_AIS_UNKNOWN;
}

G_AIS_STATE T_NAV_AIS_eShipState(const ais_DeviceInfo* pTarget, BOOLEAN bNowKnown, U32 u32Now)
{
    if (pTarget == nullptr)
        return G_AIS_NORMAL;
    // The alarm state outranks staleness.
    if (pTarget->bAisAlarmActive)
        return G_AIS_RED;
    // Example: with now at 1000 and the last report at 300, the age of 700 reaches 660 and the
    // target is grey.
    if (bNowKnown && u32Now - (U32)pTarget->ReceiveLastTime >= NAV_AIS_STALE_S)
        return G_AIS_GREY;
    return G_AIS_NORMAL;
}

const char* T_NAV_AIS_pcLabel(const aisTargetINFO* pInfo)
{
    // Cleared on every call, so each call overwrites the text returned by the call before it.
    memset(s_sMMSI, 0, sizeof s_sMMSI);
    if (pInfo == nullptr)
        return s_sMMSI;
    // The call sign field has no room for a terminator when all 8 are used.
    if (pInfo->CallSign[0] != 0)
        memcpy(s_sMMSI, pInfo->CallSign, strnlen(reinterpret_cast<const char*>(pInfo->CallSign), sizeof pInfo->CallSign));
    else
        snprintf(s_sMMSI, NAV_AIS_LABEL_CHARS + 1, "%ld", (long)pInfo->MMSI);
    // Widened within the same buffer, which is sized for twice the characters plus the wide
    // terminator.
    U_WSTRING_vReplaceNarrowWithWide(s_sMMSI, sizeof s_sMMSI);
    return s_sMMSI;
}

void T_NAV_vRenderAisTarget(NAV_VIEW_INFO* pNVI, const ais_DeviceInfo* pTarget)
{
    PASS pass{};
    // A fresh table, so this one target's label avoids only the own boat.
    LABEL_BOXES boxes;
    if (pTarget == nullptr || !MakePass(pNVI, &pass))
        return;
    pass.pBoxes = &boxes;
    // The boat goes in first so that no label covers it.
    TakeBoat(pNVI, &boxes);
    DrawTarget(pass, pTarget);
}

void T_NAV_vRenderAisTargets(NAV_VIEW_INFO* pNVI)
{
    BOOLEAN bOn = FALSE;
    // When SAIS is off or cannot be read, no targets are drawn.
    if (!H_DATABASE_bFetchBoolean(FCID_SAIS, &bOn, nullptr, nullptr) || !bOn)
        return;
    PASS pass{};
    if (!MakePass(pNVI, &pass))
        return;
    // Static: the view task is the only caller, and the table is large.
    static LABEL_BOXES boxes;
    // Emptied on each pass; boxes from the previous pass are not reused.
    boxes.n = 0;
    pass.pBoxes = &boxes;
    TakeBoat(pNVI, &boxes);
    // Held over both scans so the pool stays the same between them.
    L_MUTEX_LockWait(RES_AIS_DATA);
    // Every ship image is taken before any label is placed.
    ais_DeviceInfo* pTarget = nullptr;
    // The first scan records each visible ship's image box, since DrawTarget takes no box for its
    // own image.
    for (S32 i = 0; T_NMEA_bScanAisPoints(i, &pTarget); i++) {
        POINT p{};
        if (TargetPixel(pNVI, pTarget->aisInfo, &p))
            boxes.Take(p.x - G_AIS_IMAGE_SIZE / 2, p.y - G_AIS_IMAGE_SIZE / 2, G_AIS_IMAGE_SIZE, G_AIS_IMAGE_SIZE);
    }
    // The second scan draws; labels now avoid every ship and every earlier label.
    for (S32 i = 0; T_NMEA_bScanAisPoints(i, &pTarget); i++)
        DrawTarget(pass, pTarget);
    L_MUTEX_Unlock(RES_AIS_DATA);
}

// The parameters are unused: any removal just signals the view update semaphore so the chart is
// drawn again.
void T_NAV_AIS_vTargetRemoved(ULONG, UINT) { L_SEMA_Signal(SEMA_VIEW_UPDATE); }
