/*
 * Draws the perspective overlay layers and the compass posts onto a NAV_VIEW_INFO's bitmap.
 * T_NAV_vDrawHighwayOverlay runs the layers in a fixed order under the nav-data lock: target
 * rings, grid, drift circle, alarm limits, route, tracks, waypoint pins and AIS targets. It then
 * draws the boat last, outside the lock. Circles go through CircleView and arc, which trade pixel
 * scale for shifted offsets to keep fixed-point products in range. T_NAV_vDrawHighwayCompass
 * resets s_u32BirdeyeEdge and lowers it to the highest post row, and the boat pass of the next
 * overlay reads that value.
 */
#include "navigation/t_nav_highway.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_language.h"
#include "core/u_wstring.h"
#include "geo/nv_calc.h"
#include "geo/u_nav.h"
#include "graphics/g_color.h"
#include "graphics/g_truetype.h"
#include "graphics/g_highway_icons.h"
#include "graphics/g_image32.h"
#include "graphics/g_nav_icons.h"
#include "graphics/g_string.h"
#include "graphics/gr_context.h"
#include "kernel/h_memory.h"
#include "kernel/h_tick.h"
#include "kernel/l_mutex.h"
#include "platform/p_ids.h"
#include "navdata/t_nav_nvram_movinand.h"
#include "navdata/t_nav_twr.h"
#include "navigation/t_info_format.h"
#include "navigation/t_nav.h"
#include "navigation/t_nav_boat.h"
#include "navigation/t_nav_highway_internal.h"
#include "navigation/t_nav_overlay.h"
#include "navigation/t_nav_persp.h"
#include "navigation/t_nav_route.h"
#include "navigation/t_nav_tick.h"
#include "navigation/t_nav_track.h"
#include "position/t_nmea_ais.h"
#include "ui/u_view.h"

namespace tnavhighway {
// Smallest non-negative pixel row reached by a compass post in the latest compass pass, or 480
// when none was. The boat is skipped when its top-left y exceeds this value.
U32 s_u32BirdeyeEdge = 480;
// Set FALSE at the start of each boat pass and TRUE only after the icon is put, so any early
// return leaves it FALSE.
BOOLEAN s_bBoatDrawn = FALSE;
// Top-left y of the boat icon last drawn; it keeps its old value when the boat is skipped.
S32 s_nBoatAnchorY = 0;
} // namespace tnavhighway

using namespace tnavhighway;

namespace {

// Palette values handed straight to gr_SetColor: rings and grid use kRingColor; drift circle,
// alarm limits and the ended-route line use kLimitColor; the route up to its target uses
// kRunColor.
constexpr WL_COLOR kRingColor = 23;
constexpr WL_COLOR kLimitColor = 20;
constexpr WL_COLOR kRunColor = 7;
constexpr U32 kEntryLegDay = 32;
constexpr U32 kEntryLegNight = 35;
// Indices into gCOLOR_pcolColorTable read through entry(): kEntryRest colours the route after the
// target, and kEntryAisText colours the AIS labels.
constexpr U32 kEntryRest = 238;
constexpr U32 kEntryAisText = 101;
// Default slot when a waypoint setting is missing, and the value compared with the MOB waypoint
// getter to mean no MOB.
constexpr U16 kNone = 0xFFFF;
// Seconds since an AIS target's last receive after which it is shown grey, unless its alarm is
// active.
constexpr U32 kGreyAfterSeconds = 660;
// Seventeen posts five degrees apart span 80 degrees, from 40 below to 40 above the rounded
// heading.
constexpr S32 kPosts = 17;

// When set, the boat buffer comes from this function and is never freed here. When null, a heap
// buffer is taken and freed every frame.
BOAT_BUFFER_ALLOC s_pfnAlloc = nullptr;

// ORs GR_DIRECT_COLOR into a colour-table value, whereas the palette constants above are passed
// without it.
WL_COLOR direct(COLOR c) { return GR_DIRECT_COLOR | c; }
COLOR entry(U32 i) { return gCOLOR_pcolColorTable[i]; }

// A setting that is absent or not valid reads as dflt, so callers need not check the fetch result.
U32 fetchU32Or(FOURCHARID id, U32 dflt)
{
    U32 v = 0;
    return H_DATABASE_bFetchValidU32(id, &v) ? v : dflt;
}

const FONT_DEF* font14()
{
    return U_WSTRING_bIsUnicodeLanguage() ? arialuni_size14_font_def_ptr : myriad_pro_bold_size14_font_def_ptr;
}

// restorePen below puts tool and size back but leaves the colour, so each layer sets its own
// colour through setPen.
void setPen(GR_CONTEXT* gc, WL_COLOR c, SINT tool, SINT size)
{
    gr_SetPatternStatus(gc, GR_PATTERN_OFF);
    gr_SetColor(gc, c);
    gr_SetDrawingTool(gc, tool);
    gr_SetPixelSize(gc, size);
}

void restorePen(GR_CONTEXT* gc)
{
    gr_SetPatternStatus(gc, GR_PATTERN_OFF);
    gr_SetDrawingTool(gc, STD_PEN);
    gr_SetPixelSize(gc, 1);
}

// Returns null for a slot outside the table, a free slot, or a status above WPT_STATUS_MOB, so
// callers only test for null.
const WAYPOINT* usableWaypoint(U32 slot)
{
    if (slot >= NAV_MAX_WAYPOINTS)
        return nullptr;
    const WAYPOINT* w = T_NAV_pGetWaypoint(slot);
    return w != nullptr && w->u8Status != WPT_STATUS_FREE && w->u8Status <= WPT_STATUS_MOB ? w : nullptr;
}

// Scales metres by the millimetres-per-km factor at the view centre's y, in 64 bits, then divides
// by 1024. With a factor of 2048 and 500 m the result is 1000. Fractional metres are dropped by
// the S64 cast.
S32 metresToMM(const NAV_VIEW_INFO* pNVI, double dMetres)
{
    return (S32)((S64)U_NAV_u16ScalingMMPerKm(pNVI->ptCenterMM.y) * (S64)dMetres / 1024);
}

// Circles in perspective: offsets, radii and the eye scaled by 2^k with the
// pixel scale divided by as much, so small circles keep their shape.
struct CircleView {
    NAV_VIEW_INFO nvi;
    // Shift clamped to 0..20, so the 64-bit left shifts in this struct cannot overflow.
    S32 k;

    // Eye offset grows by 2^k and is capped at INT32_MAX, while the pixel scale shrinks by 2^k, so
    // a point whose offset is also scaled by 2^k projects near the same pixel.
    CircleView(const NAV_VIEW_INFO* p, S32 shift) : nvi(*p), k(std::clamp<S32>(shift, 0, 20))
    {
        nvi.nEyeOffsetMM = (S32)std::min<S64>((S64)p->nEyeOffsetMM << k, INT32_MAX);
        nvi.nPixelsPerMMM = p->nPixelsPerMMM >> k;
    }
    // Saturates instead of wrapping, so a far-off centre clamps to the S32 range.
    POINT scaled(const POINT& off) const
    {
        return {(S32)std::clamp<S64>((S64)off.x << k, INT32_MIN, INT32_MAX),
                (S32)std::clamp<S64>((S64)off.y << k, INT32_MIN, INT32_MAX)};
    }
};

// Only scales of 65536 and above get a shift. A scale whose log is 20 gives k = 5, leaving the
// divided scale near 2^15.
S32 shiftFor(const NAV_VIEW_INFO* pNVI) { return pNVI->nPixelsPerMMM >= 65536 ? U_NAV_nIntLog2(pNVI->nPixelsPerMMM) - 15 : 0; }
// Caps k so that r shifted by k stays near 2^14; a radius with log 10 allows k up to 4. A
// non-positive radius returns 31, which never wins a std::min against shiftFor.
S32 radiusShiftLimit(S32 r) { return r > 0 ? 14 - U_NAV_nIntLog2(r) : 31; }

// Joins visible points; an invisible one lifts the pen.
struct CircleWalk {
    CircleView& cv;
    GR_CONTEXT* gc;
    // True while the previous point was visible and drawn, so the next visible point gets a line
    // from it.
    bool bDown = false;
    void point(const POINT& scaledOff)
    {
        // Lifting the pen here stops a line from being drawn across the hidden stretch; the next
        // visible point starts a new segment.
        if (!T_NAV_bPerspectiveVisible(&cv.nvi, &scaledOff)) {
            bDown = false;
            return;
        }
        POINT px = T_NAV_ptPerspectivePixel(&cv.nvi, &scaledOff);
        if (bDown)
            gr_DrawAbsLine(gc, px.x, px.y);
        else
            gr_SetAbsPenPos(gc, px.x, px.y);
        bDown = true;
    }
};

// The product with the integer sine or cosine is rounded by adding 0x8000 and shifting by 16. x
// follows sine and y follows cosine, so 0 degrees points along +y and 90 along +x.
POINT circlePoint(const POINT& c, S64 r, S32 a)
{
    return {(S32)std::clamp<S64>(c.x + ((r * U_NAV_nIntSin(a) + 0x8000) >> 16), INT32_MIN, INT32_MAX),
            (S32)std::clamp<S64>(c.y + ((r * U_NAV_nIntCos(a) + 0x8000) >> 16), INT32_MIN, INT32_MAX)};
}

// An arc from a0 to a1 degrees in 5-degree steps about an offset; with
// bRefine the four 1-degree points are added where visibility changes.
void arc(CircleView& cv, GR_CONTEXT* gc, const POINT& centreOff, S32 radius, S32 a0, S32 a1, bool bRefine)
{
    const POINT c = cv.scaled(centreOff);
    S64 r = (S64)radius << cv.k;
    CircleWalk walk{cv, gc};
    // The start point is drawn at a0. The loop's last point is the last 5-degree step not past a1,
    // so 0..360 ends back on the start and closes the circle, and a 180-degree span gives 37
    // points.
    POINT prev = circlePoint(c, r, a0);
    bool prevVis = T_NAV_bPerspectiveVisible(&cv.nvi, &prev);
    walk.point(prev);
    for (S32 a = a0 + 5; a <= a1; a += 5) {
        POINT p = circlePoint(c, r, a);
        const bool vis = T_NAV_bPerspectiveVisible(&cv.nvi, &p);
        // When visibility flips between a-5 and a, the points at a-4..a-1 are walked first, so the
        // drawn line reaches nearer the edge of visibility.
        if (bRefine && vis != prevVis)
            for (S32 d = 1; d < 5; d++)
                walk.point(circlePoint(c, r, a - 5 + d));
        walk.point(p);
        prevVis = vis;
    }
}

// ---- 1. target rings ----
void T_NAV_vRenderPerspectiveWaypointTarget(NAV_VIEW_INFO* pNVI)
{
    // Rings are drawn only around a usable waypoint whose slot is held in FCID_ITWP.
    const WAYPOINT* w = usableWaypoint(fetchU32Or(FCID_ITWP, kNone));
    if (w == nullptr)
        return;
    // Ring spacing is one scale-bar length at TargetRingScale of the chart scale, converted to map
    // mm, and it is halved in the bDerizavoRender case.
    S32 s = metresToMM(pNVI, (double)T_NAV_pGetScaleBarLengths(TargetRingScale(pNVI->nChartScale))->nMeters);
    if (pNVI->bDerizavoRender)
        s /= 2;
    if (s <= 0)
        return;
    GR_CONTEXT* gc = &pNVI->GrContext;
    setPen(gc, kRingColor, BRUSH, 2);
    const POINT off = T_NAV_ptOffsetMM(pNVI, &w->pt);
    // Three rings, at s, 2s and 3s.
    for (S32 n = 1; n <= 3; n++) {
        S32 r = s * n;
        CircleView cv(pNVI, shiftFor(pNVI));
        if (r >= 32768) {
            // Keep r x sine within 32 bits.
            const S32 down = U_NAV_nIntLog2(r) - 14;
            r >>= down;
            cv = CircleView(pNVI, 0);
            const POINT c = {off.x >> down, off.y >> down};
            CircleView big(pNVI, 0);
            big.nvi.nEyeOffsetMM = pNVI->nEyeOffsetMM >> down;
            big.nvi.nPixelsPerMMM = (S32)std::min<S64>((S64)pNVI->nPixelsPerMMM << down, INT32_MAX);
            arc(big, gc, c, r, 0, 360, true);
            continue;
        }
        arc(cv, gc, off, r, 0, 360, true);
    }
    restorePen(gc);
}

// ---- 2. trolling grid ----
void T_NAV_vRenderPerspectiveWaypointGrid(NAV_VIEW_INFO* pNVI)
{
    // The grid needs both a usable waypoint in FCID_IGWP and a valid angle in FCID_SNGA.
    const WAYPOINT* w = usableWaypoint(fetchU32Or(FCID_IGWP, kNone));
    float fAngle = 0.0f;
    if (w == nullptr || !H_DATABASE_bFetchValidFloat(FCID_SNGA, &fAngle))
        return;
    // A cell is one scale-bar length at the chart scale itself, not at the ring scale.
    const S32 s = metresToMM(pNVI, (double)T_NAV_pGetScaleBarLengths(pNVI->nChartScale)->nMeters);
    if (s <= 0)
        return;
    GP_ROTCONTEXT rot;
    gr_ResetRotationContext(&rot);
    gr_SetRotationAngle(&rot, -(double)fAngle);
    GR_CONTEXT* gc = &pNVI->GrContext;
    setPen(gc, kRingColor, BRUSH, 2);
    const POINT off = T_NAV_ptOffsetMM(pNVI, &w->pt);
    // Ends are given relative to the waypoint and rotated about it before the waypoint offset is
    // added.
    auto line = [&](POINT a, POINT b) {
        gr_RotatePoint(&rot, &a);
        gr_RotatePoint(&rot, &b);
        POINT pts[2] = {{off.x + a.x, off.y + a.y}, {off.x + b.x, off.y + b.y}};
        T_NAV_vRenderPerspectivePolyLineMM(pts, 2, pNVI);
    };
    // Seven lines in each direction, from -3s to 3s, make a 6 by 6 cell grid.
    for (S32 k = 3; k >= -3; k--) {
        line({-3 * s, k * s}, {3 * s, k * s});
        line({k * s, -3 * s}, {k * s, 3 * s});
    }
    restorePen(gc);
}

// ---- 3. drift circle ----
void renderDriftCircle(NAV_VIEW_INFO* pNVI)
{
    float fDrift = 0.0f;
    S32 x = 0, y = 0;
    // The negated test also rejects a NaN drift. The anchor coordinates are used directly as a
    // map-mm point.
    if (!H_DATABASE_bFetchValidFloat(FCID_CNDA, &fDrift) || !(fDrift > 0.0f) ||
        !H_DATABASE_bFetchValidS32(FCID_IDLN, &x) || !H_DATABASE_bFetchValidS32(FCID_IDLT, &y))
        return;
    // The radius is the drift truncated to whole metres.
    const S32 r = metresToMM(pNVI, (double)(S64)fDrift);
    if (r <= 0)
        return;
    const POINT anchor{x, y};
    GR_CONTEXT* gc = &pNVI->GrContext;
    setPen(gc, kLimitColor, BRUSH, 2);
    CircleView cv(pNVI, std::min(shiftFor(pNVI), radiusShiftLimit(r)));
    arc(cv, gc, T_NAV_ptOffsetMM(pNVI, &anchor), r, 0, 360, false);
    restorePen(gc);
}

// ---- 4. alarm limits ----
void T_NAV_vRenderPerspectiveAlarmLimits(NAV_VIEW_INFO* pNVI)
{
    U32 leg = 0;
    float fOff = 0.0f, fArrive = 0.0f;
    // Nothing is drawn during MOB, without a valid leg above 0, without both distances, or once
    // FCID_CCNC marks the route ended.
    if (T_NAV_TICK_u16GetMOBWaypoint() != kNone || !H_DATABASE_bFetchValidU32(FCID_INIP, &leg) || leg == 0 ||
        !H_DATABASE_bFetchValidFloat(FCID_SNAO, &fOff) || !H_DATABASE_bFetchValidFloat(FCID_SNAA, &fArrive))
        return;
    BOOLEAN bEnded = FALSE;
    if (H_DATABASE_bFetchValidBoolean(FCID_CCNC, &bEnded) && bEnded)
        return;
    const NAV_ACTIVE_ROUTE* cur = T_NAV_pGetCurrentRoute();
    const U32 n = std::min<U32>(cur->nCount, NAV_ACTIVE_ROUTE_POINTS);
    // The destination is the route waypoint at the current leg; a leg at or past the clamped count
    // gives none.
    const WAYPOINT* dest = leg < n ? usableWaypoint(cur->anWaypoint[leg]) : nullptr;
    POINT origin{0, 0};
    bool bOrigin = false;
    // A recalculated origin takes precedence; otherwise the previous route waypoint is used. leg
    // is at least 1 here, so leg - 1 does not wrap.
    if (T_NAV_bGetRecalculateOrigin(&origin)) {
        bOrigin = true;
    } else if (leg - 1 < n) {
        const WAYPOINT* o = usableWaypoint(cur->anWaypoint[leg - 1]);
        if (o != nullptr) {
            origin = o->pt;
            bOrigin = true;
        }
    }
    // One CircleView serves both radii, so k is the smallest allowed by the view and by each
    // positive radius.
    const S32 rA = metresToMM(pNVI, (double)(S64)fArrive), rO = metresToMM(pNVI, (double)(S64)fOff);
    S32 k = shiftFor(pNVI);
    if (rA > 0)
        k = std::min(k, radiusShiftLimit(rA));
    if (rO > 0)
        k = std::min(k, radiusShiftLimit(rO));
    CircleView cv(pNVI, k);
    GR_CONTEXT* gc = &pNVI->GrContext;
    setPen(gc, kLimitColor, BRUSH, 2);
    if (rA > 0 && dest != nullptr)
        arc(cv, gc, T_NAV_ptOffsetMM(pNVI, &dest->pt), rA, 0, 360, false);
    // The off-course corridor is a half circle ahead of the destination, a half circle behind the
    // origin, and two straight sides joining matching points. With track 30, the destination arc
    // runs -60..120 and the origin arc runs 120..300.
    if (rO > 0 && dest != nullptr && bOrigin) {
        float fTrack = 0.0f;
        // The result is ignored: a missing track leaves fTrack at 0.
        H_DATABASE_bFetchValidFloat(FCID_ITRK, &fTrack);
        const S32 c = (S32)fTrack;
        const POINT d = T_NAV_ptOffsetMM(pNVI, &dest->pt), o = T_NAV_ptOffsetMM(pNVI, &origin);
        arc(cv, gc, d, rO, c - 90, c + 90, false);
        arc(cv, gc, o, rO, c + 90, c + 270, false);
        // The sides use unshifted offsets drawn through the polyline renderer, not through
        // CircleView.
        for (S32 a : {c - 90, c + 90}) {
            POINT pts[2] = {circlePoint(o, rO, a), circlePoint(d, rO, a)};
            T_NAV_vRenderPerspectivePolyLineMM(pts, 2, pNVI);
        }
    }
    restorePen(gc);
}

// ---- 5. active route ----
void T_NAV_vRenderPerspectiveRoute(NAV_VIEW_INFO* pNVI)
{
    const NAV_ACTIVE_ROUTE* cur = T_NAV_pGetCurrentRoute();
    const U32 n = std::min<U32>(cur->nCount, NAV_ACTIVE_ROUTE_POINTS);
    if (n == 0)
        return;
    GR_CONTEXT* gc = &pNVI->GrContext;
    BOOLEAN bEnded = FALSE;
    // For an ended route outside MOB, only a line from the last waypoint to the boat is drawn.
    if (T_NAV_TICK_u16GetMOBWaypoint() == kNone && H_DATABASE_bFetchValidBoolean(FCID_CCNC, &bEnded) && bEnded) {
        const WAYPOINT* last = usableWaypoint(cur->anWaypoint[n - 1]);
        if (last == nullptr)
            return;
        setPen(gc, kLimitColor, BRUSH, 1);
        POINT pts[2] = {T_NAV_ptOffsetMM(pNVI, &last->pt), T_NAV_ptOffsetMM(pNVI, &pNVI->ptBoatMM)};
        T_NAV_vRenderPerspectivePolyLineMM(pts, 2, pNVI);
        gr_SetPixelSize(gc, 1);
        restorePen(gc);
        return;
    }
    // The travelled route is drawn first, so the active legs paint over it.
    if (const ROUTE* travelled = T_NAV_pGetTravelledRoute())
        T_NAV_vRenderPerspectiveSkipedLeg(travelled, pNVI);
    S32 used = 0, target = 0;
    const POINT* pts = T_NAV_pGetRoutePoints(&used, &target);
    used = std::clamp<S32>(used, 0, (S32)NAV_ACTIVE_ROUTE_POINTS);
    if (pts == nullptr || used == 0) {
        restorePen(gc);
        return;
    }
    // The target is clamped into 0..used, so the slices below never read past the off array.
    target = std::clamp<S32>(target, 0, used);
    POINT off[NAV_ACTIVE_ROUTE_POINTS];
    for (S32 i = 0; i < used; i++)
        off[i] = T_NAV_ptOffsetMM(pNVI, &pts[i]);
    setPen(gc, kRunColor, BRUSH, 2);
    // With used 5 and target 2, points 0 to 1 take the run colour, the leg from 1 to 2 takes the
    // day or night leg colour, and points 2 to 4 take the rest colour.
    if (target >= 1)
        T_NAV_vRenderPerspectivePolyLineMM(off, (U32)target, pNVI);
    if (target >= 1 && target < used) {
        // Palette 0 when FCID_SPAL is 1, otherwise 24.
        gr_SetColor(gc, fetchU32Or(FCID_SPAL, 0) == 1 ? (WL_COLOR)0 : (WL_COLOR)24);
        T_NAV_vRenderPerspectivePolyLineMM(off + target - 1, 2, pNVI);
    }
    if (target < used) {
        gr_SetColor(gc, direct(entry(kEntryRest)));
        T_NAV_vRenderPerspectivePolyLineMM(off + target, (U32)(used - target), pNVI);
    }
    restorePen(gc);
}

// ---- 6. tracks ----
void renderPerspectiveTracks(NAV_VIEW_INFO* pNVI)
{
    // Tracks are scanned within the horizon in the bDerizavoRender case, otherwise within four eye
    // offsets capped at INT32_MAX.
    const S32 clip = pNVI->bDerizavoRender ? pNVI->nHorizonMM : (S32)std::min<S64>(4 * (S64)pNVI->nEyeOffsetMM, INT32_MAX);
    S32 index = -1;
    TRACK_HEADER* header = nullptr;
    while (T_NAV_bScanVisibleTracks(&pNVI->ptCenterMM, clip, &index, &header)) {
        // Each stored track is loaded and released before the next scan step. The current track is
        // drawn last, with TRUE and with style and colour from settings.
        TRACK* track = T_NAV_NVRAM_pLoadTrack((U32)index);
        T_NAV_vRenderPerspectiveTrack(track, pNVI, FALSE, T_NAV_nGetTrackStyle((U32)index),
                                      T_NAV_nGetTrackColor((U32)index));
        T_NAV_NVRAM_vReleaseTrack();
    }
    T_NAV_vRenderPerspectiveTrack(T_NAV_pGetCurrentTrackPtr(), pNVI, TRUE, (S32)fetchU32Or(FCID_SNCP, 0),
                                  (S32)fetchU32Or(FCID_SNCC, 0));
}

// An icon standing on a projected point, its text centred above it.
void putStanding(NAV_VIEW_INFO* pNVI, const ICON* icon, POINT px, const char* text, COLOR textColor)
{
    const S32 w = icon->nWidth, h = icon->nHeight;
    // Centres the icon horizontally on px and puts its top-left y at px.y.
    POINT at{px.x - (w - 1) / 2, px.y};
    G_ICON_vPut(pNVI->pBitmap, icon, &at);
    if (text == nullptr || text[0] == 0)
        return;
    const FONT_DEF* f = font14();
    const S32 tw = (S32)G_STRING_u32GetWidth(f, (const BYTE*)text);
    // For example, with w 21 and tw 40 the text starts at px.x - 19. Text that does not fully fit
    // inside the clip box is dropped rather than cut.
    POINT t{at.x + 1 + (w - 1) / 2 - tw / 2, px.y + h + 1};
    BITMAP* b = pNVI->pBitmap;
    if (t.x < b->s32ClipLeft || t.x + tw > b->s32ClipRight || t.y < b->s32ClipBottom || t.y > b->s32ClipTop)
        return;
    G_STRING_vPut(b, textColor, &t, f, (const BYTE*)text);
}

// ---- 7. waypoints ----
void T_NAV_vRenderPerspectiveWaypoint(NAV_VIEW_INFO* pNVI)
{
    const T_NAV_TASK_HOOKS* hooks = T_NAV_pGetTaskHooks();
    // The group filter is optional; without the hook, only bHide hides a waypoint.
    BOOLEAN (*pfnVisible)(U16) = hooks != nullptr ? hooks->pfnGroupIsWaypointInVisibleGroup : nullptr;
    const NAV_ACTIVE_ROUTE* cur = T_NAV_pGetCurrentRoute();
    const U32 nRoute = std::min<U32>(cur->nCount, NAV_ACTIVE_ROUTE_POINTS);
    const bool bDay = fetchU32Or(FCID_SPAL, 0) == 1;
    const COLOR nameColor = entry(bDay ? 32 : 35);
    S32 index = -1;
    WAYPOINT* w = nullptr;
    while (T_NAV_bScanWaypoints(&index, &w, FALSE)) {
        if (w == nullptr || index < 0 || index >= (S32)NAV_MAX_WAYPOINTS)
            continue;
        const bool bTemp = w->u8Status == WPT_STATUS_TEMPORARY;
        // Temporary waypoints bypass both the hide flag and the group filter.
        if (!bTemp && (w->bHide || (pfnVisible != nullptr && !pfnVisible((U16)index))))
            continue;
        if (w->u8Status < WPT_STATUS_STORED || w->u8Status > WPT_STATUS_MOB)
            continue;
        const POINT off = T_NAV_ptOffsetMM(pNVI, &w->pt);
        if (!T_NAV_bPerspectiveVisible(pNVI, &off))
            continue;
        // Start and end pins appear only when the route holds at least two points.
        const bool bStart = nRoute >= 2 && cur->anWaypoint[0] == index;
        const bool bEnd = nRoute >= 2 && cur->anWaypoint[nRoute - 1] == index;
        const ICON* icon = bDay ? (bStart ? &Wpt_pin_start_icon : bEnd ? &Wpt_pin_end_icon : &Wpt_pin_blk_icon)
                                : (bStart ? &Wpt_pin_start_wht_icon : bEnd ? &Wpt_pin_end_wht_icon : &Wpt_pin_icon);
        char name[11] = {};
        // At most 10 bytes are copied and the last byte stays zero, so an unterminated sName still
        // yields a terminated label.
        memcpy(name, w->sName, std::min(sizeof name - 1, sizeof w->sName));
        putStanding(pNVI, icon, T_NAV_ptPerspectivePixel(pNVI, &off), name, nameColor);
    }
}

// ---- 8. AIS ----
void T_NAV_vRenderPerspectiveAis(NAV_VIEW_INFO* pNVI)
{
    BOOLEAN bOn = FALSE;
    if (!H_DATABASE_bFetchValidBoolean(FCID_SAIS, &bOn) || !bOn)
        return;
    U32 now = 0;
    BOOLEAN bNowValid = FALSE;
    // A failed fetch counts as no valid time, which keeps every target out of the grey state.
    if (!H_DATABASE_bFetchU32(FCID_IDTM, &now, &bNowValid, nullptr))
        bNowValid = FALSE;
    // The AIS data stays locked for the whole scan; under T_NAV_vDrawHighwayOverlay this lock
    // nests inside RES_NAV_DATA.
    L_MUTEX_Scope<RES_AIS_DATA> lock;
    ais_DeviceInfo* p = nullptr;
    for (S32 i = 0; T_NMEA_bScanAisPoints(i, &p); i++) {
        const POSITION pos{p->aisInfo.Latitude, p->aisInfo.Longitude};
        POINT mm;
        // A target whose position does not convert to map units is skipped.
        if (!NV_bSucceeded(nv_DegrToMeter(&pos, &mm)))
            continue;
        const POINT off = T_NAV_ptOffsetMM(pNVI, &mm);
        if (!T_NAV_bPerspectiveVisible(pNVI, &off))
            continue;
        // The call sign is 8 bytes, not always terminated.
        char label[16] = {};
        if (p->aisInfo.CallSign[0] != 0)
            memcpy(label, p->aisInfo.CallSign, sizeof p->aisInfo.CallSign);
        else
            snprintf(label, sizeof label, "%ld", (long)p->aisInfo.MMSI);
        putStanding(pNVI, T_NAV_sGetAisPerspetiveIcon(p, now, bNowValid), T_NAV_ptPerspectivePixel(pNVI, &off), label,
                    entry(kEntryAisText));
    }
}

// Does not wait, so a busy or full heap gives null and the boat is left out of that frame.
void* poolAlloc(U32 n) { return H_MEMORY_pvMallocNoWait(n); }

// ---- 9. boat ----
void T_NAV_vRenderPerspectiveBoat(NAV_VIEW_INFO* pNVI)
{
    s_bBoatDrawn = FALSE;
    const POINT off = T_NAV_ptOffsetMM(pNVI, &pNVI->ptBoatMM);
    if (!T_NAV_bPerspectiveVisible(pNVI, &off))
        return;
    U32 idx = 0;
    const LAYER_ID view = U_VIEW_eCurrentView();
    // A birds-eye view, or a chart-plus-birds-eye split when this window is the left split.
    const bool bBirdsEye = view == BIRDS_EYE_VIEW_PRIORITY || view == BIG_DIGITS_BIRDS_EYE_VIEW_PRIORITY ||
                           ((view == CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY ||
                             view == CHART_PLUS_BIRDS_EYE_INSTRUMENT_VIEW_PRIORITY) &&
                            U_VIEW_eCurrentSplit() == SPLIT_LEFT_WINDOW);
    float fCursor = 0.0f;
    // The arrow index is taken only for a valid non-zero cursor heading; otherwise image 0 is
    // used.
    if (bBirdsEye && H_DATABASE_bFetchValidFloat(FCID_ICHD, &fCursor) && fCursor != 0.0f)
        idx = BoatImageIndex(pNVI->fBoatHeading, fCursor);
    G_HIGHWAY_ICONS_vInit();
    const ICON* icon = &g_aBirdsEyeArrow[idx];
    const S32 w = icon->nWidth, h = icon->nHeight;
    const POINT px = T_NAV_ptPerspectivePixel(pNVI, &off);
    const POINT at{px.x - w / 2, px.y - (S32)floor((h / 2) * 0.7071067657322372)};
    // A negative y turns into a large unsigned value and is skipped as well.
    if ((U32)at.y > s_u32BirdeyeEdge)
        return;
    const U32 bytes = (U32)w * (U32)h * 4;
    U8* buf = (U8*)(s_pfnAlloc != nullptr ? s_pfnAlloc(bytes) : poolAlloc(bytes));
    if (buf == nullptr)
        return; // no room this frame: the boat is left out, nothing else
    // Zero-filled first, because the squash below leaves the lower rows unwritten.
    memset(buf, 0, bytes);
    // Source row r lands on row floor(r*f), and later rows overwrite earlier ones on the same
    // target row. With h 40 and the smaller factor, row 39 lands on 16, and rows 17 to 39 stay
    // zero.
    const double f = at.y < 241 ? 0.70710677 : 0.42261824;
    const U8* src = (const U8*)icon->pBitmap;
    for (S32 r = 0; r < h; r++) {
        const S32 to = (S32)floor(r * f);
        memcpy(buf + (size_t)to * w * 4, src + (size_t)r * w * 4, (size_t)w * 4);
    }
    const IMAGE32 img{buf, nullptr, w, h, (U32)ICON_PNG_IMAGE32, bytes};
    G_IMAGE32_vPut(pNVI->pBitmap, &img, &at);
    // Frees only heap memory taken here; a buffer from s_pfnAlloc stays with its provider.
    if (s_pfnAlloc == nullptr)
        H_MEMORY_vFree(buf);
    s_bBoatDrawn = TRUE;
    s_nBoatAnchorY = at.y;
}

} // namespace

namespace tnavhighway {

// Returns the angle of the first post, in display degrees, for a heading and a variation.
S32 FirstPostAngle(S32 nHeading, S32 nMagnetic)
{
    // C's division and remainder keep the sign: bring h - m into 0..359 first.
    const S32 d = ((nHeading - nMagnetic) % 360 + 360) % 360;
    // Rounds d down to a multiple of 5 and subtracts 40. Heading 7 with variation -3 gives d 10
    // and a first post of 330; heading 3 with variation 10 gives d 353 and 310.
    return (d / 5 * 5 + 320) % 360;
}

// Labels a post with its cardinal direction at 0, 90, 180 or 270 degrees, otherwise with
// zero-padded degrees, so 45 gives 045.
void PostLabel(S32 nAngle, char* pcText, U32 u32Size)
{
    const ARRAY_OF_STRING_PTRS* dir = nAngle == 0    ? &Direction_N
                                      : nAngle == 90  ? &Direction_E
                                      : nAngle == 180 ? &Direction_S
                                      : nAngle == 270 ? &Direction_W
                                                      : nullptr;
    if (u32Size < 2)
        return;
    // In the current text form: the direction as the language keeps it, the
    // degrees widened in a wide language.
    memset(pcText, 0, u32Size);
    if (dir != nullptr) {
        U_WSTRING_vw_strncpy(pcText, (*dir)[nCurrentLanguage() % 27], u32Size - 2, FALSE);
    } else {
        char degrees[8];
        snprintf(degrees, sizeof degrees, "%03d", (int)nAngle);
        U_WSTRING_vAscii2Unicode(pcText, degrees, u32Size - 2, FALSE);
    }
}

U32 BoatImageIndex(float fBoatHeading, float fCursorHeading)
{
    // Adds 5 degrees to the normalised boat-minus-cursor angle, and each index covers 10 degrees.
    // Boat 100 with cursor 90 gives 15, which is index 1.
    const double rel = fmod(fmod((double)fBoatHeading - fCursorHeading + 360.0, 360.0) + 365.0, 360.0);
    const S32 i = (S32)(rel * 0.1);
    // A negative result maps to 0, and the index is capped at the last image.
    return (U32)std::clamp<S32>(i < 0 ? 0 : i, 0, (S32)G_HIGHWAY_BOAT_COUNT - 1);
}

// Two steps below the chart scale, kept within 8..25, so 12 gives 10 and 5 gives 8.
S32 TargetRingScale(S32 nChartScale) { return std::clamp<S32>(nChartScale - 2, 8, 25); }

// Passing nullptr returns to heap allocation with a free every frame.
void SetBoatBufferAllocator(BOAT_BUFFER_ALLOC pfn) { s_pfnAlloc = pfn; }

} // namespace tnavhighway

const ICON* T_NAV_sGetAisPerspetiveIcon(const ais_DeviceInfo* p, U32 u32Now, BOOLEAN bNowValid)
{
    G_HIGHWAY_ICONS_vInit();
    const U32 t = p->aisInfo.ShipType;
    G_AIS_FAMILY f;
    // Ship type numbers are grouped into icon families; any type not listed is shown as unknown.
    if ((t >= 20 && t <= 29) || t == 33 || t == 34 || t == 38 || t == 39 || (t >= 54 && t <= 59))
        f = G_AIS_DREDGE;
    else if ((t >= 40 && t <= 49) || t == 53 || (t >= 70 && t <= 89))
        f = G_AIS_CARGO;
    else if (t == 30 || t == 37 || (t >= 60 && t <= 69))
        f = G_AIS_PASSENGER;
    else if (t == 50 || t == 52)
        f = G_AIS_TUG;
    else if (t == 35)
        f = G_AIS_LAW;
    else if (t == 31 || t == 32)
        f = G_AIS_TOW;
    else if (t == 36)
        f = G_AIS_SAIL;
    else
        f = G_AIS_UNKNOWN;
    G_AIS_STATE s = G_AIS_NORMAL;
    // An active alarm wins over age. Grey needs a valid time and at least kGreyAfterSeconds since
    // the last receive.
    if (p->bAisAlarmActive)
        s = G_AIS_RED;
    else if (bNowValid && H_TICK_u32ElapsedTime((U32)p->ReceiveLastTime, u32Now) >= kGreyAfterSeconds)
        s = G_AIS_GREY;
    return &g_aAisBirdsEye[f][s];
}

void T_NAV_vDrawHighwayOverlay(NAV_VIEW_INFO* pNVI)
{
    // Without a bitmap, or with a non-positive eye offset or pixel scale, nothing is drawn.
    if (pNVI == nullptr || pNVI->pBitmap == nullptr || pNVI->nEyeOffsetMM <= 0 || pNVI->nPixelsPerMMM <= 0)
        return;
    G_HIGHWAY_ICONS_vInit();
    {
        // Each later layer paints over the earlier ones. The boat is drawn outside the lock, after
        // every layer, so it sits on top.
        L_MUTEX_Scope<RES_NAV_DATA> lock;
        T_NAV_vRenderPerspectiveWaypointTarget(pNVI);
        T_NAV_vRenderPerspectiveWaypointGrid(pNVI);
        renderDriftCircle(pNVI);
        T_NAV_vRenderPerspectiveAlarmLimits(pNVI);
        T_NAV_vRenderPerspectiveRoute(pNVI);
        renderPerspectiveTracks(pNVI);
        T_NAV_vRenderPerspectiveWaypoint(pNVI);
        T_NAV_vRenderPerspectiveAis(pNVI);
    }
    T_NAV_vRenderPerspectiveBoat(pNVI);
    restorePen(&pNVI->GrContext);
}

void T_NAV_vDrawHighwayCompass(NAV_VIEW_INFO* pNVI)
{
    if (pNVI == nullptr || pNVI->pBitmap == nullptr || pNVI->nEyeOffsetMM <= 0)
        return;
    G_HIGHWAY_ICONS_vInit();
    // The edge of this pass only; the boat of the next overlay reads it.
    s_u32BirdeyeEdge = 480;
    S32 m = 0;
    float fVar = 0.0f;
    // The variation is applied only when headings are shown magnetic and FCID_IMGV is valid; it is
    // rounded to whole degrees.
    if (fetchU32Or(FCID_SUHD, 0) == U_DEG_MAGNETIC && H_DATABASE_bFetchValidFloat(FCID_IMGV, &fVar))
        m = (S32)lroundf(fVar);
    const S32 h = (S32)lroundf(pNVI->fHeading);
    const S32 b = FirstPostAngle(h, m);
    // Posts stand on a ring of radius 2^(scale-4), with the exponent clamped to 0..30; scale 20
    // gives 65536.
    const S64 R = (S64)1 << std::clamp<S32>(pNVI->nChartScale - 4, 0, 30);
    const bool bNoBoxes = T_INFO_u32XOrigin() == 0;
    const FONT_DEF* f = font14();
    const COLOR textColor = entry(35);
    for (S32 i = 0; i < kPosts; i++) {
        const S32 a = (b + 5 * i) % 360;
        // a is the display angle used for the label. Adding the variation gives the true bearing
        // that places the post.
        const S32 trueBearing = ((a + m) % 360 + 360) % 360;
        const POINT p{(S32)((R * U_NAV_nIntSin(trueBearing) + 0x8000) >> 16),
                      (S32)((R * U_NAV_nIntCos(trueBearing) + 0x8000) >> 16)};
        const U32 fail = T_NAV_u32PerspectiveFailures(pNVI, &p);
        // Only left and right failures drop a post; any other failure still draws it.
        if ((fail & (NAV_PERSP_FAIL_RIGHT | NAV_PERSP_FAIL_LEFT)) != 0)
            continue;
        POINT px = T_NAV_ptPerspectivePixel(pNVI, &p);
        // The edge is taken from the projected row before the vertical lift below.
        if (px.y >= 0 && (U32)px.y < s_u32BirdeyeEdge)
            s_u32BirdeyeEdge = (U32)px.y;
        // Posts are raised by 90 pixels in the bDerizavoRender case, by 79 when T_INFO_u32XOrigin
        // is 0, and left in place otherwise.
        if (pNVI->bDerizavoRender)
            px.y -= 90;
        else if (bNoBoxes)
            px.y -= 79;
        POINT at{px.x - 1, px.y};
        // Every post at a multiple of 15 degrees is large and labelled, so at most six of the 17
        // carry text. A label is dropped when it does not fully fit the clip box.
        if (a % 15 == 0) {
            G_ICON_vPut(pNVI->pBitmap, &PostLrg_icon, &at);
            char label[16];
            PostLabel(a, label, sizeof label);
            const S32 tw = (S32)G_STRING_u32GetWidth(f, (const BYTE*)label);
            POINT t{px.x + 4 - tw / 2, px.y + 4 + PostLrg_icon.nHeight};
            BITMAP* bm = pNVI->pBitmap;
            if (t.x >= bm->s32ClipLeft && t.x + tw <= bm->s32ClipRight && t.y >= bm->s32ClipBottom &&
                t.y <= bm->s32ClipTop)
                G_STRING_vPut(bm, textColor, &t, f, (const BYTE*)label);
        } else {
            G_ICON_vPut(pNVI->pBitmap, &PostSm_icon, &at);
        }
    }
}
