/*
 * Draws two chart overlays: the alarm limits (a drift circle around the anchor, plus an arrival
 * circle and an off-course racetrack on the active leg) and the outline of the ground the
 * bird's-eye pane shows. Both public renderers draw nothing without a pane or with a clip limit
 * that is not positive. Otherwise they draw with a 2-pixel brush in their colour and go back to
 * the standard 1-pixel pen afterwards. The outline first sets up s_BirdsEyeNVI through
 * BirdsEyePane, then halves steps to find ground points whose projection lands on the pane's edge,
 * and turns the polygon by minus the heading into the chart. The 3D path needs both callbacks from
 * T_NAV_vSet3DServices, which share s_aDisplay.
 */
#include "navigation/t_nav_limits.h"

#include <math.h>

#include <algorithm>

#include "core/h_database.h"
#include "core/h_items.h"
#include "geo/gr_rotate.h"
#include "geo/u_nav.h"
#include "graphics/gr_context.h"
#include "navdata/t_nav_twr.h"
#include "navigation/t_nav_overlay.h"
#include "navigation/t_nav_route.h"
#include "navigation/t_nav_mob.h"
#include "navigation/t_nav_trackdraw.h"
#include "navigation/t_nav_views.h"
#include "ui/u_view.h"

namespace {

constexpr WL_COLOR kLimitColour = 20; // raster palette
constexpr WL_COLOR kOutlineColour = 32;
constexpr S32 kMaxOutlinePoints = 20;

// Both entries must be non-null for the 3D pane to be drawn; T_NAV_vSet3DServices with a null
// argument empties them.
NAV_3D_SERVICES s_3D = {};

// The bird's-eye pane as the outline last set it up, and the 3D display
// record that comes with a copy from the 3D view.
NAV_VIEW_INFO s_BirdsEyeNVI;
// Filled by the copy callback and handed back to the projection callback, so both must come from
// the same installed services.
alignas(16) U8 s_aDisplay[NAV_3D_DISPLAY_BYTES];

// PenBack later restores the tool and width but not the colour.
void Pen(NAV_VIEW_INFO* pNVI, WL_COLOR colour)
{
    GR_CONTEXT* gc = &pNVI->GrContext;
    gr_SetColor(gc, colour);
    gr_SetDrawingTool(gc, BRUSH);
    gr_SetPixelSize(gc, 2);
}

void PenBack(NAV_VIEW_INFO* pNVI)
{
    gr_SetDrawingTool(&pNVI->GrContext, STD_PEN);
    gr_SetPixelSize(&pNVI->GrContext, 1);
}

// Real metres to map metres at the pane's latitude, as the limits take them.
S32 Radius(const NAV_VIEW_INFO* pNVI, float fMetres)
{
    // Truncates to whole metres before converting, so 12.9 m is taken as 12 m.
    return T_NAV_nMetresToMM(pNVI, trunc((double)fMetres));
}

// The map point of the active route's entry k (FALSE when there is none).
bool RoutePoint(const NAV_ACTIVE_ROUTE* pRoute, U32 k, POINT* pPt)
{
    // Checked against both the route's count and the fixed array size, so a count above the array
    // cannot read past anWaypoint.
    if (pRoute == nullptr || k >= pRoute->nCount || k >= NAV_ACTIVE_ROUTE_POINTS)
        return false;
    const WAYPOINT* pWaypoint = T_NAV_pGetWaypoint(pRoute->anWaypoint[k]);
    // A freed slot counts as no point.
    if (pWaypoint == nullptr || pWaypoint->u8Status == WPT_STATUS_FREE)
        return false;
    *pPt = pWaypoint->pt;
    return true;
}

POINT Plus(const POINT& p, S32 r, S32 deg)
{
    // Brings any angle, negative ones included, into 0..359: -90 becomes 270.
    const S32 d = ((deg % 360) + 360) % 360;
    // Angles run clockwise from +y (sine for x, cosine for y), and the shift removes the
    // fixed-point scale of the table, so 90 moves p by r along +x and 270 by r along -x.
    return POINT{(S32)(p.x + (((S64)r * U_NAV_nIntSin(d)) >> 16)), (S32)(p.y + (((S64)r * U_NAV_nIntCos(d)) >> 16))};
}

void DrawSide(NAV_VIEW_INFO* pNVI, const POINT& o, const POINT& d, S32 r, S32 deg)
{
    const POINT a = Plus(o, r, deg), b = Plus(d, r, deg);
    POINT pa, pb;
    // Nothing is drawn when the offset segment falls outside the pane.
    if (!T_NAV_bSegmentToPixels(pNVI, &a, &b, &pa, &pb))
        return;
    gr_SetAbsPenPos(&pNVI->GrContext, pa.x, pa.y);
    gr_DrawAbsLine(&pNVI->GrContext, pb.x, pb.y);
}

void DrawDrift(NAV_VIEW_INFO* pNVI)
{
    float fDrift = 0.0f;
    S32 lat = 0, lon = 0;
    // Needs a positive drift radius and both anchor coordinates; a NaN radius also fails the
    // !(fDrift > 0.0f) test.
    if (!H_DATABASE_bFetchFloat(FCID_CNDA, &fDrift, nullptr, nullptr) || !(fDrift > 0.0f) ||
        !H_DATABASE_bFetchS32(FCID_IDLT, &lat, nullptr, nullptr) ||
        !H_DATABASE_bFetchS32(FCID_IDLN, &lon, nullptr, nullptr))
        return;
    // Positions are kept as x = longitude and y = latitude.
    const POINT anchor{lon, lat};
    T_NAV_bDrawCircleMM(pNVI, &anchor, Radius(pNVI, fDrift));
}

void DrawLeg(NAV_VIEW_INFO* pNVI)
{
    U32 leg = 0;
    float fOffCourse = 0.0f, fArrival = 0.0f;
    // Nothing is drawn during a MOB or with leg 0, which is read here as no navigation.
    if (T_NAV_bIsMOBInProgress() || !H_DATABASE_bFetchU32(FCID_INIP, &leg, nullptr, nullptr) ||
        !H_DATABASE_bFetchFloat(FCID_SNAO, &fOffCourse, nullptr, nullptr) ||
        !H_DATABASE_bFetchFloat(FCID_SNAA, &fArrival, nullptr, nullptr) || leg == 0)
        return;
    BOOLEAN bEnded = FALSE;
    if (H_DATABASE_bFetchBoolean(FCID_CCNC, &bEnded, nullptr, nullptr) && bEnded)
        return;
    const NAV_ACTIVE_ROUTE* pRoute = T_NAV_pGetCurrentRoute();
    POINT dest{};
    // The leg indexes the destination, and leg - 1 the origin, which cannot underflow because leg
    // is nonzero here.
    if (!RoutePoint(pRoute, leg, &dest))
        return;
    // A zero arrival radius only drops the circle; the corridor may still be drawn.
    if (fArrival != 0.0f)
        T_NAV_bDrawCircleMM(pNVI, &dest, Radius(pNVI, fArrival));

    float fTrack = 0.0f;
    POINT origin{};
    if (fOffCourse == 0.0f || !H_DATABASE_bFetchFloat(FCID_ITRK, &fTrack, nullptr, nullptr) || !isfinite(fTrack))
        return;
    // A recalculated origin takes precedence over the previous route point.
    if (!T_NAV_bGetRecalculateOrigin(&origin) && !RoutePoint(pRoute, leg - 1, &origin))
        return;
    const S32 r = Radius(pNVI, fOffCourse);
    // A radius that truncates to zero map metres draws no corridor.
    if (r <= 0)
        return;
    // a is the perpendicular to the left of the track: track 30 gives a = -60, sides offset at -60
    // and 120, and the arc around dest sweeps -60..120 through the track direction; fmod keeps a
    // negative sign, which Plus normalises.
    const S32 a = (S32)fmod(trunc((double)fTrack), 360.0) - 90;
    // A racetrack: the half beyond the destination, the half behind the
    // origin, and the two sides.
    T_NAV_bDrawArcMM(pNVI, &dest, r, a, a + 180);
    T_NAV_bDrawArcMM(pNVI, &origin, r, a + 180, a + 360);
    DrawSide(pNVI, origin, dest, r, a);
    DrawSide(pNVI, origin, dest, r, a + 180);
}

// A ground point of the bird's-eye frame (x right, y ahead) on the bird's-eye pane.
POINT Project(const NAV_VIEW_INFO& v, S64 x, S64 y)
{
    // Clamps the 64-bit ground coordinates into the S32 range of POINT.
    auto sat = [](S64 q) { return (S32)(q > INT32_MAX ? INT32_MAX : q < INT32_MIN ? INT32_MIN : q); };
    POINT p{sat(x), sat(y)};
    // 3D pane: the point is turned by the rotation BirdsEyePane set, then projected at altitude 0
    // with the copied display, updating r in place.
    if (v.bDerizavoRender) {
        POINT r;
        U_NAV_vRotatePoint(&v.RotContext, &p, &r);
        s_3D.pfnProjectPoint(&v, s_aDisplay, &r, 0);
        return r;
    }
    // 2D pane: the highway-view projection, using the pane's centre offset, scale and eye offset.
    U_NAV_vConvertMMToHighwayViewPixel(&p, 0, &v.RotContext, &v.CenterOffset, v.nPixelsPerMMM, v.nEyeOffsetMM);
    return p;
}

// Sets up the bird's-eye pane; FALSE when an item is missing or the 3D copy fails.
bool BirdsEyePane(const NAV_VIEW_INFO* pChart, S32* pRight, POINT* pCentre, float* pHeading)
{
    NAV_VIEW_INFO& v = s_BirdsEyeNVI;
    v.bOldEyes = FALSE;
    BOOLEAN b3D = FALSE;
    if (!H_DATABASE_bFetchS32(FCID_IBCR, pRight, nullptr, nullptr) ||
        !H_DATABASE_bFetchBoolean(FCID_IBP3, &b3D, nullptr, nullptr))
        return false;
    v.bDerizavoRender = b3D;
    if (b3D) {
        if (s_3D.pfnGetCopyOfActiveNVIAndDisplay == nullptr || s_3D.pfnProjectPoint == nullptr ||
            !s_3D.pfnGetCopyOfActiveNVIAndDisplay(&v, s_aDisplay))
            return false;
        // The copy overwrites the whole record, so the 3D flag has to be set again after it.
        v.bDerizavoRender = TRUE;
    } else {
        S32 cx = 0, cy = 0, eye = 0, ppm = 0;
        if (!H_DATABASE_bFetchS32(FCID_IBCX, &cx, nullptr, nullptr) ||
            !H_DATABASE_bFetchS32(FCID_IBCY, &cy, nullptr, nullptr) ||
            !H_DATABASE_bFetchS32(FCID_IBEO, &eye, nullptr, nullptr) ||
            !H_DATABASE_bFetchS32(FCID_IBPM, &ppm, nullptr, nullptr) || eye <= 0 || ppm <= 0)
            return false;
        v.CenterOffset = {cx, cy};
        v.nEyeOffsetMM = eye;
        v.nPixelsPerMMM = ppm;
        gr_ResetRotationContext(&v.RotContext);
        // The horizon lies four eye offsets ahead, capped at INT32_MAX.
        v.nHorizonMM = (S32)std::min<S64>(4 * (S64)eye, INT32_MAX);
    }
    BOOLEAN bCursor = FALSE;
    S32 lat = 0, lon = 0;
    float fCursorHeading = 0.0f;
    // The pane follows the cursor only in the bird's-eye cursor view with the cursor active and
    // its position and heading all readable; otherwise it follows the boat.
    if (T_NAV_bIsMyBirdsEyeCursorView(-3, -3) && H_DATABASE_bFetchBoolean(FCID_ICAC, &bCursor, nullptr, nullptr) &&
        bCursor && H_DATABASE_bFetchS32(FCID_ICLN, &lon, nullptr, nullptr) &&
        H_DATABASE_bFetchS32(FCID_ICLT, &lat, nullptr, nullptr) &&
        H_DATABASE_bFetchFloat(FCID_ICHD, &fCursorHeading, nullptr, nullptr)) {
        *pCentre = {lon, lat};
        *pHeading = fCursorHeading;
    } else {
        *pCentre = pChart->ptBoatMM;
        *pHeading = pChart->fBoatHeading;
    }
    v.ptCenterMM = *pCentre;
    v.fHeading = *pHeading;
    if (b3D) {
        // The 3D projection takes points turned by minus the view heading.
        gr_ResetRotationContext(&v.RotContext);
        gr_SetRotationAngle(&v.RotContext, -(double)*pHeading);
    }
    return true;
}

} // namespace

void T_NAV_vSet3DServices(const NAV_3D_SERVICES* pServices) { s_3D = pServices != nullptr ? *pServices : NAV_3D_SERVICES{}; }

void T_NAV_vRenderAlarmLimits(NAV_VIEW_INFO* pNVI)
{
    if (pNVI == nullptr || T_NAV_nMMClipLimit(pNVI) <= 0)
        return;
    Pen(pNVI, kLimitColour);
    DrawDrift(pNVI);
    DrawLeg(pNVI);
    PenBack(pNVI);
}

void T_NAV_vRenderBirdsEyeOutline(NAV_VIEW_INFO* pNVI)
{
    if (pNVI == nullptr || T_NAV_nMMClipLimit(pNVI) <= 0)
        return;
    const S32 view = T_NAV_s32DrawingView();
    BOOLEAN bShow = FALSE;
    // Drawn only in the two chart-plus-bird's-eye views, and only when SPVO is readable and set.
    if ((view != CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY && view != CHART_PLUS_BIRDS_EYE_INSTRUMENT_VIEW_PRIORITY) ||
        !H_DATABASE_bFetchBoolean(FCID_SPVO, &bShow, nullptr, nullptr) || !bShow)
        return;
    S32 right = 0;
    POINT centre{};
    float fHeading = 0.0f;
    if (!BirdsEyePane(pNVI, &right, &centre, &fHeading))
        return;
    const NAV_VIEW_INFO& v = s_BirdsEyeNVI;
    // Offset of the bird's-eye centre in the chart pane, added to every outline point after
    // turning.
    const POINT rel = T_NAV_ptOffsetMM(pNVI, &centre);

    // The near corners: the ground point that lands on the pane's bottom
    // right, found by halving the step.
    S64 s = v.nEyeOffsetMM / 2, x = s, y = -s;
    while (true) {
        const POINT p = Project(v, x, y);
        if (p.x == right && p.y == 0)
            break;
        s /= 2;
        if (s == 0)
            break;
        if (p.y < 0)
            y += s;
        else if (p.y > 0)
            y -= s;
        if (p.x < right)
            x += s;
        else if (p.x > right)
            x -= s;
    }
    // The angle at which the horizon leaves the pane on the right.
    const double H = v.nHorizonMM;
    auto horizon = [&](S32 deg) {
        const double r = deg * M_PI / 180.0;
        return POINT{(S32)lround(H * sin(r)), (S32)lround(H * cos(r))};
    };
    // A moves from 32 by 16, 8, 4, 2 and 1, so it ends between 1 and 63 degrees: if the point at
    // 32 lies left of the edge, A goes next to 48.
    S32 A = 32, t = 32;
    while (true) {
        const POINT h = horizon(A);
        const POINT p = Project(v, h.x, h.y);
        if (p.x == right)
            break;
        t /= 2;
        if (t == 0)
            break;
        A += p.x < right ? t : -t;
    }
    // Left and right near corners, the horizon from +A to -A, and back.
    const S32 m = A / 8;
    POINT poly[kMaxOutlinePoints + 8];
    S32 n = 0;
    auto sat = [](S64 q) { return (S32)(q > INT32_MAX ? INT32_MAX : q < INT32_MIN ? INT32_MIN : q); };
    poly[n++] = {sat(-x), sat(y)};
    poly[n++] = {sat(x), sat(y)};
    poly[n++] = horizon(A);
    // The largest m is 7, which gives 15 loop points and 20 in all; the bound on n still caps the
    // loop within the array.
    for (S32 k = m; k >= -m && n < kMaxOutlinePoints + 5; k--)
        poly[n++] = horizon(8 * k);
    poly[n++] = horizon(-A);
    poly[n++] = poly[0];
    GP_ROTCONTEXT turn;
    gr_ResetRotationContext(&turn);
    // Turns points from the heading-up bird's-eye frame into the chart frame.
    gr_SetRotationAngle(&turn, -(double)fHeading);
    for (S32 i = 0; i < n; i++) {
        POINT r;
        U_NAV_vRotatePoint(&turn, &poly[i], &r);
        // The sums are clamped like the projection inputs.
        poly[i] = {sat((S64)r.x + rel.x), sat((S64)r.y + rel.y)};
    }
    Pen(pNVI, kOutlineColour);
    T_NAV_vRenderPolyLineMM(poly, (U32)n, pNVI);
    PenBack(pNVI);
}
