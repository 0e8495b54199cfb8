/*
 * Draws the navigation overlay of a 2D chart pane and supplies the map-metre to pixel placement
 * that the drawing routines share. Placement works on offsets from the pane's centre, with x
 * wrapped once at the antimeridian, and a clip limit derived from the pixel scale bounds every
 * point, segment and arc before conversion. T_NAV_vDrawChartOverlay holds RES_NAV_DATA while it
 * clears the proximity candidates, draws targets, rings, grid, limits, the active route, the
 * stored tracks and routes (skipped in POS mode), the active route again and the waypoints, then
 * turns the candidates filed in s_ProxTable into flags. The boat and the orientation label come
 * after the unlock, and the whole pass sits inside one glyph frame. T_NAV_vDrawChartTwrSelected
 * draws a preview of the boat and a 0xFFFF-ended list of waypoint, route and track ids.
 */
#include "navigation/t_nav_snapshot.h"
#include "navigation/t_nav_overlay.h"
#include "navigation/t_nav_views.h"

#include <algorithm>
#include <cmath>

#include <stdlib.h>

#include "chart/u_chart_generic.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_layer_ids.h"
#include "core/u_wstring.h"
#include "geo/nv_calc.h"
#include "geo/u_convert.h"
#include "geo/u_nav.h"
#include "graphics/g_color.h"
#include "graphics/g_icon.h"
#include "graphics/g_nav_icons.h"
#include "graphics/g_string.h"
#include "graphics/g_truetype.h"
#include "graphics/gr_context.h"
#include "kernel/l_mutex.h"
#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_nvram_movinand.h"
#include "navdata/t_nav_twr.h"
#include "navigation/t_nav.h"
#include "navigation/t_nav_ais.h"
#include "navigation/t_nav_boat.h"
#include "navigation/t_nav_limits.h"
#include "navigation/t_nav_overlay_internal.h"
#include "navigation/t_nav_track.h"
#include "navigation/t_nav_trackdraw.h"
#include "navigation/t_nav_wptdraw.h"
#include "platform/p_ids.h"
#include "ui/u_view.h"

namespace {

// Whether a segment touches the square +-lim. The box clip clamps a segment
// that passes beside a corner onto the square's edge, so a miss must be
// found first.
bool SegmentMeetsSquare(S64 x0, S64 y0, S64 x1, S64 y1, S64 lim)
{
    // A parametric clip: [t0, t1] is the part of the segment, with t from 0 to 1, that lies inside
    // both axis slabs, and each axis can only narrow it. With lim 4, (0,10) to (10,0) gives x:
    // [-0.4, 0.4] and y: [0.6, 1.4], so t0 is 0.6 and t1 is 0.4 and the segment misses, although
    // both ends pass the bounding test in the caller.
    double t0 = 0.0, t1 = 1.0;
    const double s[2] = {(double)x0, (double)y0}, d[2] = {(double)(x1 - x0), (double)(y1 - y0)};
    for (int k = 0; k < 2; k++) {
        // A zero direction means the segment is parallel to this axis, so it lies inside the slab
        // everywhere or nowhere.
        if (d[k] == 0.0) {
            if (s[k] < -lim || s[k] > lim)
                return false;
            continue;
        }
        // ta and tb are where the segment crosses -lim and +lim on this axis; a negative direction
        // reverses them, hence the swap.
        double ta = (-lim - s[k]) / d[k], tb = (lim - s[k]) / d[k];
        if (ta > tb)
            std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
    }
    // Equality counts as a hit, so a segment that only touches the square's edge or corner is
    // kept.
    return t0 <= t1;
}

} // namespace

POINT T_NAV_ptOffsetMM(const NAV_VIEW_INFO* pNVI, const POINT* pptMM) { return T_NAV_ptOffsetFrom(pNVI->ptCenterMM, *pptMM); }

S32 T_NAV_nMMClipLimit(const NAV_VIEW_INFO* pNVI)
{
    // A null view or a non-positive scale gives 0, which every caller here takes as "draw
    // nothing". The limit falls as the scale rises: a scale of 0x10000 gives 0x3200, that is
    // 12800.
    if (pNVI == nullptr || pNVI->nPixelsPerMMM <= 0)
        return 0;
    return (S32)(0x32000000 / pNVI->nPixelsPerMMM);
}

BOOLEAN T_NAV_bMMToPixel(const NAV_VIEW_INFO* pNVI, const POINT* pptMM, POINT* pptPixel)
{
    const S32 lim = T_NAV_nMMClipLimit(pNVI);
    if (lim <= 0)
        return FALSE;
    // A symbol needs its offset strictly inside the square; only circle
    // points may lie on its edge.
    POINT off = T_NAV_ptOffsetMM(pNVI, pptMM);
    if (off.x <= -lim || off.x >= lim || off.y <= -lim || off.y >= lim)
        return FALSE;
    // The conversion runs on the local offset, so *pptPixel is written only after every test has
    // passed.
    U_NAV_vConvertMMToPixel(&off, &pNVI->RotContext, &pNVI->CenterOffset, pNVI->nPixelsPerMMM);
    *pptPixel = off;
    return TRUE;
}

BOOLEAN T_NAV_bSegmentToPixels(const NAV_VIEW_INFO* pNVI, const POINT* pptMM0, const POINT* pptMM1, POINT* pptPixel0,
                               POINT* pptPixel1)
{
    const S32 lim = T_NAV_nMMClipLimit(pNVI);
    if (lim <= 0)
        return FALSE;
    POINT a = T_NAV_ptOffsetMM(pNVI, pptMM0);
    // The second end is taken relative to the first, so a segment across the
    // antimeridian stays short.
    S64 ddx = (S64)pptMM1->x - pptMM0->x;
    if (ddx > NV_HALF_WORLD_MM)
        ddx -= NV_WORLD_MM;
    else if (ddx < -NV_HALF_WORLD_MM)
        ddx += NV_WORLD_MM;
    // The y difference is not wrapped, and both sums are done in 64 bits, so a far end cannot
    // overflow before it is tested.
    S64 bx = (S64)a.x + ddx, by = (S64)a.y + ((S64)pptMM1->y - pptMM0->y);
    // A cheap rejection: both ends lie beyond the same side on one axis.
    if ((a.x < -lim && bx < -lim) || (a.x > lim && bx > lim) || (a.y < -lim && by < -lim) || (a.y > lim && by > lim))
        return FALSE;
    if (!SegmentMeetsSquare(a.x, a.y, bx, by, lim))
        return FALSE;
    // The clip takes 32-bit points, so the far end is saturated first; a is already a saturated
    // offset.
    auto sat = [](S64 v) { return (S32)(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v); };
    POINT b{sat(bx), sat(by)};
    U_NAV_vClipLineToBox(&a, &b, -lim, lim);
    // After clipping, both ends must lie on or inside the square; anything still outside is
    // refused rather than converted.
    if (a.x < -lim || a.x > lim || a.y < -lim || a.y > lim || b.x < -lim || b.x > lim || b.y < -lim || b.y > lim)
        return FALSE;
    U_NAV_vConvertMMToPixel(&a, &pNVI->RotContext, &pNVI->CenterOffset, pNVI->nPixelsPerMMM);
    U_NAV_vConvertMMToPixel(&b, &pNVI->RotContext, &pNVI->CenterOffset, pNVI->nPixelsPerMMM);
    *pptPixel0 = a;
    *pptPixel1 = b;
    return TRUE;
}

S32 T_NAV_nMetresToMM(const NAV_VIEW_INFO* pNVI, double dMetres)
{
    if (!std::isfinite(dMetres))
        return 0;
    // Map metres are the centre latitude's scaling times the metres, divided by 1024: a scaling of
    // 2048 turns 100 m into 200. Non-finite input gives 0, and results beyond ±2e9 are held there
    // so the cast cannot overflow.
    const double mm = (double)U_NAV_u16ScalingMMPerKm(pNVI->ptCenterMM.y) * dMetres / 1024.0;
    if (mm > 2e9)
        return 2000000000;
    if (mm < -2e9)
        return -2000000000;
    return (S32)mm;
}

BOOLEAN T_NAV_bDrawArcMM(NAV_VIEW_INFO* pNVI, const POINT* pptCentreMM, S32 nRadiusMM, S32 nFromDeg, S32 nToDeg)
{
    S32 lim = T_NAV_nMMClipLimit(pNVI);
    // The range may span exactly one turn (0 to 360), but a reversed range, more than one turn or
    // a non-positive radius draws nothing.
    if (lim <= 0 || nRadiusMM <= 0 || nToDeg < nFromDeg || nToDeg - nFromDeg > 360)
        return FALSE;
    const POINT c = T_NAV_ptOffsetMM(pNVI, pptCentreMM);
    // At high zoom the scale factor is shifted down and the offsets up, so
    // radius x sine keeps its fraction bits.
    S32 ppm = pNVI->nPixelsPerMMM;
    // Lowering ppm by s bits is balanced by scaling the centre offset and the limit up by 2^s and
    // shifting radius x sine right by only 16 - s, so each point keeps the same pixel with finer
    // units.
    int s = 0;
    if (ppm > 0xFFFF) {
        s = U_NAV_nIntLog2(ppm) - 15;
        ppm >>= s;
    }
    BOOLEAN bAny = FALSE, bPen = FALSE;
    // Steps of 5 degrees never pass nToDeg: a range of 0 to 12 draws the points at 0, 5 and 10
    // only.
    for (S32 deg = nFromDeg; deg <= nToDeg; deg += 5) {
        // Any degree value is brought into 0..359, e.g. -5 becomes 355 and 360 becomes 0, which
        // closes a full circle on its first point.
        const S32 d = ((deg % 360) + 360) % 360;
        // Sine gives x and cosine gives y, so 0 degrees points along +y and the angle grows
        // clockwise toward +x.
        const S64 px = (S64)c.x * (1LL << s) + (((S64)nRadiusMM * U_NAV_nIntSin(d)) >> (16 - s));
        const S64 py = (S64)c.y * (1LL << s) + (((S64)nRadiusMM * U_NAV_nIntCos(d)) >> (16 - s));
        const S64 l = (S64)lim << s;
        // A point off the pane lifts the pen, so the next point on the pane starts a new line
        // rather than bridging the gap.
        if (px < -l || px > l || py < -l || py > l) {
            bPen = FALSE;
            continue;
        }
        POINT p{(S32)px, (S32)py};
        U_NAV_vConvertMMToPixel(&p, &pNVI->RotContext, &pNVI->CenterOffset, ppm);
        if (bPen)
            gr_DrawAbsLine(&pNVI->GrContext, p.x, p.y);
        else
            gr_SetAbsPenPos(&pNVI->GrContext, p.x, p.y);
        bPen = TRUE;
        bAny = TRUE;
    }
    return bAny;
}

BOOLEAN T_NAV_bDrawCircleMM(NAV_VIEW_INFO* pNVI, const POINT* pptCentreMM, S32 nRadiusMM)
{
    // A full circle is the arc from 0 to 360; both ends map to 0 degrees, so the polyline closes.
    return T_NAV_bDrawArcMM(pNVI, pptCentreMM, nRadiusMM, 0, 360);
}


// ---------------------------------------------------------------- the pass

int T_NAV_iProximitySortCenter(const void* pa, const void* pb)
{
    // Comparisons instead of a subtraction keep the result to -1, 0 or 1; a NaN distance compares
    // equal to everything.
    const float a = static_cast<const WP_NODE*>(pa)->fDistToCenter, b = static_cast<const WP_NODE*>(pb)->fDistToCenter;
    return a < b ? -1 : a > b ? 1 : 0;
}

int T_NAV_iProximitySortBoat(const void* pa, const void* pb)
{
    const float a = static_cast<const WP_NODE*>(pa)->fDistToBoat, b = static_cast<const WP_NODE*>(pb)->fDistToBoat;
    return a < b ? -1 : a > b ? 1 : 0;
}

const ARRAY_OF_STRING_PTRS* T_NAV_OVERLAY_pOrientationText(void)
{
    U32 u32Orientation = 0;
    // Without an SCOR value, or with one outside 0 to 2, there is no orientation text.
    if (!H_DATABASE_bFetchU32(FCID_SCOR, &u32Orientation, nullptr, nullptr))
        return nullptr;
    switch (u32Orientation) {
    case 0: return &N_up;
    case 1: {
        float fCompass = 0;
        // Value 1 gives the H_up text only while a valid IHDC float can be fetched, and COG
        // otherwise.
        return H_DATABASE_bFetchValidFloat(FCID_IHDC, &fCompass) ? &H_up : &COG;
    }
    case 2: return &C_up;
    default: return nullptr;
    }
}

namespace {

// The count of flags drawn, and the size of the candidate array that keeps the nearest.
constexpr U32 kMaxProximityFlags = 10;

bool IsWaypointSlot(const WAYPOINT* pWaypoint)
{
    // Only stored, temporary and MOB slots are drawn; a null pointer or any other status is
    // refused.
    return pWaypoint != nullptr && (pWaypoint->u8Status == WPT_STATUS_STORED ||
                                    pWaypoint->u8Status == WPT_STATUS_TEMPORARY ||
                                    pWaypoint->u8Status == WPT_STATUS_MOB);
}

// The waypoint as the drawing may take it: an icon number beyond the icon
// table becomes icon 0 (in a copy; the store keeps what it holds).
const WAYPOINT* Drawable(const WAYPOINT* pWaypoint, WAYPOINT* pCopy)
{
    if (pWaypoint->u8Icon < G_NAV_ICON_COUNT)
        return pWaypoint;
    *pCopy = *pWaypoint;
    pCopy->u8Icon = 0;
    return pCopy;
}

// A copy of a stored route with its point count held to the array it has, so
// a damaged count never walks past the route.
bool UsableRoute(U32 nIndex, ROUTE* pCopy)
{
    const ROUTE* pRoute = T_NAV_pGetRoute(nIndex);
    if (pRoute == nullptr || pRoute->nCount == 0 || pRoute->bHide)
        return false;
    *pCopy = *pRoute;
    // The copy is clamped, never the stored route, so a damaged count changes nothing in the
    // store.
    if (pCopy->nCount > NAV_MAX_ROUTE_POINTS)
        pCopy->nCount = NAV_MAX_ROUTE_POINTS;
    return true;
}

void DrawTargetRingsIfSet(NAV_VIEW_INFO* pNVI)
{
    U32 u32Target = NAV_ID_NONE;
    BOOLEAN bValid = FALSE;
    // The fetch must succeed, report the value as valid and name a real slot before the slot is
    // read.
    if (!H_DATABASE_bFetchU32(FCID_ITWP, &u32Target, &bValid, nullptr) || !bValid || u32Target >= NAV_MAX_WAYPOINTS)
        return;
    const WAYPOINT* pWaypoint = T_NAV_pGetWaypoint(u32Target);
    if (pWaypoint != nullptr && pWaypoint->u8Status != WPT_STATUS_FREE)
        T_NAV_vRenderTargetRings(pNVI);
}

// Stored tracks whose bounds touch the pane.
void DrawStoredTracks(NAV_VIEW_INFO* pNVI)
{
    const S32 lim = T_NAV_nMMClipLimit(pNVI);
    if (lim <= 0)
        return;
    L_MUTEX_LockWait(RES_NAV_DATA);
    // Index -1 starts the scan; each call advances nIndex and sets pHeader to the next track whose
    // bounds touch the square of half-width lim around the centre.
    S32 nIndex = -1;
    TRACK_HEADER* pHeader = nullptr;
    while (T_NAV_bScanVisibleTracks(&pNVI->ptCenterMM, lim, &nIndex, &pHeader)) {
        if (pHeader == nullptr || pHeader->u16Count == 0)
            continue; // an empty slot: nothing to load
        T_NAV_vRenderStoredTrack((U32)nIndex, pNVI);
    }
    L_MUTEX_Unlock(RES_NAV_DATA);
}

void DrawCurrentTrack(NAV_VIEW_INFO* pNVI)
{
    const TRACK* pTrack = T_NAV_pGetCurrentTrackPtr();
    if (pTrack == nullptr)
        return;
    // The defaults 3 and 9 are reset after a failed fetch, so a fetch that wrote partly before
    // failing cannot leave a stray value.
    U32 u32Style = 3, u32Colour = 9;
    if (!H_DATABASE_bFetchU32(FCID_SNCP, &u32Style, nullptr, nullptr))
        u32Style = 3;
    if (!H_DATABASE_bFetchU32(FCID_SNCC, &u32Colour, nullptr, nullptr))
        u32Colour = 9;
    T_NAV_vRenderTrack(pTrack, pNVI, TRUE, (S32)u32Style, (S32)u32Colour);
}

void DrawStoredRoutes(NAV_VIEW_INFO* pNVI)
{
    // -1 matches no index, so when CCRT cannot be read every usable route is drawn in the plain
    // pass.
    S32 nTravelled = -1;
    if (!H_DATABASE_bFetchS32(FCID_CCRT, &nTravelled, nullptr, nullptr))
        nTravelled = -1;
    ROUTE route;
    for (U32 i = 0; i < NAV_MAX_ROUTES; i++)
        if ((S32)i != nTravelled && UsableRoute(i, &route))
            T_NAV_vRenderSavedRoute(&route, pNVI, FALSE);
    // The last route starting at the waypoint under the cursor stands out,
    // even when it is the one being travelled.
    U32 u32Cursor = NAV_ID_NONE;
    if (!H_DATABASE_bFetchU32(FCID_ICWP, &u32Cursor, nullptr, nullptr) || u32Cursor == NAV_ID_NONE ||
        u32Cursor >= NAV_MAX_WAYPOINTS)
        return;
    // A negative index means no route starts at the cursor's waypoint.
    const S32 nRoute = T_NAV_TWR_s32GetIndexOfLastRouteStartingAt((S32)u32Cursor);
    if (nRoute >= 0 && UsableRoute((U32)nRoute, &route))
        T_NAV_vRenderSavedRoute(&route, pNVI, TRUE);
}

void DrawWaypoints(NAV_VIEW_INFO* pNVI, BOOLEAN bLeftPane)
{
    const S32* pDeclutter = T_NAV_TWR_pGetDeclutterWaypointTable(bLeftPane);
    const T_NAV_TASK_HOOKS* pHooks = T_NAV_pGetTaskHooks();
    // Without the hooks or the group hook every waypoint counts as visible.
    BOOLEAN (*pfnVisible)(U16) = pHooks != nullptr ? pHooks->pfnGroupIsWaypointInVisibleGroup : nullptr;
    WAYPOINT_PASS pass;
    // The pass state is set up once and carried through every waypoint of the scan.
    T_NAV_vBeginWaypointPass(pNVI, &pass);
    S32 nIndex = -1;
    WAYPOINT* pWaypoint = nullptr;
    while (T_NAV_bScanWaypoints(&nIndex, &pWaypoint, FALSE)) {
        // The bounds test also keeps the declutter lookup inside the table.
        if (nIndex < 0 || nIndex >= (S32)NAV_MAX_WAYPOINTS || !IsWaypointSlot(pWaypoint) || pWaypoint->bHide)
            continue;
        // A temporary waypoint shows whatever its groups say.
        if (pWaypoint->u8Status != WPT_STATUS_TEMPORARY && pfnVisible != nullptr && !pfnVisible((U16)nIndex))
            continue;
        WAYPOINT copy;
        T_NAV_vRenderWaypointInPass(&pass, (U16)nIndex, Drawable(pWaypoint, &copy), pNVI,
                                    pDeclutter != nullptr ? pDeclutter[nIndex] : 0);
    }
}

float DistanceMetres(const POSITION& from, const POINT& ptFromMM, const POINT& ptToMM)
{
    POSITION to{};
    double dBearing = 0.0, dNm = 0.0;
    // The target is converted to degrees, then the bearing between the two map points and the
    // distance along it are taken; a failure at any step gives 0.
    if (!NV_bSucceeded(nv_MeterToDegr(&ptToMM, &to)) || !NV_bSucceeded(nv_RouteAngle(&ptFromMM, &ptToMM, &dBearing)) ||
        !NV_bSucceeded(nv_CalcDistance(&from, &to, dBearing, &dNm)))
        return 0.0f;
    // The distance is in nautical miles until converted to the internal distance unit.
    return (float)dConvertToInternal(dNm, D_DISTANCE, U_NAUT_MILES);
}

// At most ten flags, the nearest drawn last so that it lies on top. Only
// the nearest are kept as the candidates are read, in the order a stable
// sort of them all gives; each gets the one distance it is ordered and
// labelled by.
void DrawProximityFlags(NAV_VIEW_INFO* pNVI, BOOLEAN bCursorActive)
{
    const U32 nCount = std::min<U32>(s_u32WPPCount, NAV_MAX_WAYPOINTS);
    if (nCount == 0)
        return;
    // With the cursor active, distances are measured from the pane's centre and ordered by
    // fDistToCenter; otherwise from the boat by fDistToBoat.
    int (*nearer)(const void*, const void*) = bCursorActive ? T_NAV_iProximitySortCenter : T_NAV_iProximitySortBoat;
    const POINT from = bCursorActive ? pNVI->ptCenterMM : pNVI->ptBoatMM;
    POSITION pos{};
    nv_MeterToDegr(&from, &pos);
    WP_NODE best[kMaxProximityFlags];
    U32 n = 0;
    for (U32 k = 0; k < nCount; k++) {
        const WAYPOINT* pWaypoint = T_NAV_pGetWaypoint(s_ProxTable[k]);
        if (pWaypoint == nullptr)
            continue;
        WP_NODE node{};
        node.ptWyptMM = pWaypoint->pt;
        (bCursorActive ? node.fDistToCenter : node.fDistToBoat) = DistanceMetres(pos, from, node.ptWyptMM);
        // After every kept one it is not nearer than.
        U32 at = n;
        // Walking back only past strictly farther entries puts a tie after the ones already kept:
        // [100, 200, 300] with a new 200 gives [100, 200, 200, 300].
        while (at > 0 && nearer(&node, &best[at - 1]) < 0)
            at--;
        // at equal to ten means the candidate is no nearer than any of ten kept ones, so it is
        // dropped.
        if (at >= kMaxProximityFlags)
            continue;
        // Once ten are kept, the shift pushes the farthest one out of the array.
        n = std::min<U32>(n + 1, kMaxProximityFlags);
        for (U32 j = n - 1; j > at; j--)
            best[j] = best[j - 1];
        best[at] = node;
    }
    // The shared count now holds only the flags kept, at most ten.
    s_u32WPPCount = n;
    // Counting down from n - 1 draws the farthest first and the nearest last; the post-decrement
    // test stops at 0 without wrapping the unsigned index.
    for (U32 k = n; k-- > 0;) {
        POINT pt = T_NAV_ptOffsetMM(pNVI, &best[k].ptWyptMM);
        U_NAV_vConvertMMToPixel(&pt, &pNVI->RotContext, &pNVI->CenterOffset, pNVI->nPixelsPerMMM);
        T_NAV_vDrawProximityFlag(pNVI, pt, bCursorActive ? best[k].fDistToCenter : best[k].fDistToBoat);
    }
}

void DrawOrientation(NAV_VIEW_INFO* pNVI, BOOLEAN bLeftPane)
{
    BOOLEAN bShow = FALSE;
    if (!H_DATABASE_bFetchBoolean(FCID_SNUP, &bShow, nullptr, nullptr) || !bShow)
        return;
    const S32 nView = T_NAV_s32DrawingView();
    // The left half of the two chart-plus-chart views shows no orientation.
    if (bLeftPane && (nView == CHART_PLUS_CHART_VIEW_PRIORITY || nView == CHART_PLUS_CHART_ICE_VIEW_PRIORITY))
        return;
    const ARRAY_OF_STRING_PTRS* pText = T_NAV_OVERLAY_pOrientationText();
    // The modulo keeps any language number within the text table's 27 entries.
    const char* pcText = pText != nullptr ? (*pText)[nCurrentLanguage() % 27] : nullptr;
    const FONT_DEF* font =
        U_WSTRING_bIsUnicodeLanguage() ? arialuni_size14_font_def_ptr : myriad_pro_bold_size14_font_def_ptr;
    const S32 labelWidth =
        pcText != nullptr ? (S32)G_STRING_u32GetWidth(font, reinterpret_cast<const BYTE*>(pcText)) : 0;
    // The arrow is drawn even without text, with width 0; it returns the x at which the label is
    // placed.
    const S32 x = T_NAV_s32RenderNupArrow(pNVI, labelWidth);
    if (pcText == nullptr)
        return;
    const S32 h = (S32)G_ICON_u32GetHeight(&NupBox);
    // The label sits 19 pixels plus half the box's height from the clip bottom, and 86 pixels more
    // in the two instrument views.
    POINT at{x, pNVI->pBitmap->s32ClipBottom + 19 + h / 2};
    if (nView != CHART_ON_LEFT_PLUS_ORVEX_ON_RIGHT_VIEW_PRIORITY &&
        (nView == CHART_INSTRUMENT_VIEW_PRIORITY || nView == CHART_PLUS_BIRDS_EYE_INSTRUMENT_VIEW_PRIORITY))
        at.y += 86;
    G_STRING_vPut(pNVI->pBitmap, gCOLOR_pcolColorTable[35], &at, font, reinterpret_cast<const BYTE*>(pcText));
}

} // namespace

void T_NAV_vDrawChartOverlay(NAV_VIEW_INFO* pNVI, BOOLEAN bRenderCursorWaypoint, BOOLEAN bLeftPane)
{
    // Without a usable pixel scale nothing can be placed.
    if (pNVI == nullptr || pNVI->pBitmap == nullptr || T_NAV_nMMClipLimit(pNVI) <= 0)
        return;
    // The navigation icons are initialised at the start of each overlay pass.
    G_NAV_ICONS_vInit();
    BOOLEAN bCursorActive = FALSE;
    if (!H_DATABASE_bFetchBoolean(FCID_ICAC, &bCursorActive, nullptr, nullptr))
        bCursorActive = FALSE;
    // POS mode skips the stored tracks, the current track and the stored routes.
    const BOOLEAN bPOS = U_CHART_GENERIC_bIsPOSMode();
    // Thousands of names in a few fonts: each glyph is looked up once a frame.
    G_TRUETYPE_vBeginFrameGlyphs();

    L_MUTEX_LockWait(RES_NAV_DATA);
    // Candidates from the last frame are cleared before the waypoint drawing files this frame's.
    T_NAV_OVERLAY_vResetProximity();
    T_NAV_vRenderAisTargets(pNVI);
    DrawTargetRingsIfSet(pNVI);
    T_NAV_vRenderWaypointGrid(pNVI);
    T_NAV_vRenderBirdsEyeOutline(pNVI);
    T_NAV_vRenderAlarmLimits(pNVI);
    T_NAV_vRenderRoute(pNVI);
    if (!bPOS) {
        DrawStoredTracks(pNVI);
        DrawCurrentTrack(pNVI);
        DrawStoredRoutes(pNVI);
    }
    // The active route again, above the stored ones.
    T_NAV_vRenderRoute(pNVI);
    DrawWaypoints(pNVI, bLeftPane);
    // Flags follow the waypoints, since the candidates they read are filed while the waypoints are
    // drawn.
    DrawProximityFlags(pNVI, bCursorActive);
    if (bRenderCursorWaypoint)
        T_NAV_vRenderCursorWaypoint(pNVI);
    L_MUTEX_Unlock(RES_NAV_DATA);

    // The boat and the orientation label are drawn after RES_NAV_DATA is released.
    T_NAV_vRenderBoat(pNVI);
    DrawOrientation(pNVI, bLeftPane);
    // The thumbnail popup is placed in the pane that has the cursor.
    if (!bLeftPane)
        T_NAV_SNAPSHOT_vPaneDrawn(pNVI);
    // Ends the glyph frame begun above; each early return comes before it was begun.
    G_TRUETYPE_vEndFrameGlyphs();
}

void T_NAV_vDrawChartTwrSelected(NAV_VIEW_INFO* pNVI, U16* pTwrItemsSelected)
{
    if (pNVI == nullptr || pNVI->pBitmap == nullptr || T_NAV_nMMClipLimit(pNVI) <= 0)
        return;
    L_MUTEX_LockWait(RES_NAV_DATA);
    T_NAV_vRenderBoat(pNVI);
    const U16 u16Unit = T_NAV_GROUP_DATA_u16Getu7UnitID();
    // A null list draws the boat alone; the list ends at the first NAV_ID_NONE.
    for (const U16* p = pTwrItemsSelected; p != nullptr && *p != NAV_ID_NONE; p++) {
        const U16 id = *p;
        if (id < 0x4000) {
            // Ids 0x1000 to 0x3FFF name no slot: only real slots reach the store.
            const WAYPOINT* pWaypoint = id < NAV_MAX_WAYPOINTS ? T_NAV_pGetWaypoint(id) : nullptr;
            WAYPOINT copy;
            if (IsWaypointSlot(pWaypoint))
                T_NAV_vRenderWaypoint(id, Drawable(pWaypoint, &copy), pNVI, id);
        } else if (NAV_bIsRouteId(id)) {
            ROUTE route;
            // bHide is not tested here, so a listed route is drawn even when it is hidden on the
            // chart.
            if (const ROUTE* pRoute = T_NAV_pGetRoute(NAV_u32RouteIndex(id)); pRoute != nullptr && pRoute->nCount != 0) {
                route = *pRoute;
                if (route.nCount > NAV_MAX_ROUTE_POINTS)
                    route.nCount = NAV_MAX_ROUTE_POINTS;
                T_NAV_vRenderRouteForPopupWindow(&route, pNVI);
            }
        } else if (NAV_bIsAnyTrackId(id) && (id & NAV_ID_UNIT_MASK) == u16Unit) {
            const U32 nIndex = NAV_u32TrackIndex(id);
            BOOLEAN bLoaded = FALSE;
            const TRACK* pTrack = T_NAV_NVRAM_pLoadTrackChecked(nIndex, &bLoaded);
            if (pTrack != nullptr && bLoaded)
                T_NAV_vRenderTrack(pTrack, pNVI, FALSE, T_NAV_nGetTrackStyle(nIndex), T_NAV_nGetTrackColor(nIndex));
            // The track is released after each load attempt, whether or not it loaded.
            T_NAV_NVRAM_vReleaseTrack();
        }
    }
    L_MUTEX_Unlock(RES_NAV_DATA);
}
