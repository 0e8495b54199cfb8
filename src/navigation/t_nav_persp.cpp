/*
 * Draws the line work of the perspective panes. A field-of-view test reports which of four edge
 * tests an offset fails, a projection turns offsets into pane pixels, and a clipper trims segments
 * to the view; each of the three switches to the registered 3D services table when the pane has
 * bDerizavoRender set. PerspWalk strings successive offsets into one polyline using those three
 * calls, and the polyline, track and skipped-leg renderers all feed it. The 3D table in s_3d is
 * shared state set through T_NAV_PERSP_vSet3DServices; while it is empty, a 3D pane fails every
 * test and draws nothing. The track and leg renderers put back a solid 1-pixel standard pen when
 * they finish.
 */
#include "navigation/t_nav_persp.h"

#include <stdlib.h>

#include <algorithm>

#include "core/h_database.h"
#include "core/h_items.h"
#include "geo/u_nav.h"
#include "graphics/g_highway_icons.h"
#include "graphics/gr_context.h"
#include "navdata/t_nav_twr.h"
#include "navdata/u_nav_track.h"
#include "navigation/t_nav_overlay.h"
#include "navigation/t_nav_route.h"

namespace {

// Zero-initialised, so until a table is set each 3D hook is null and in3D answers false.
T_NAV_PERSP_3D_SERVICES s_3d = {};

constexpr WL_COLOR kRunColor = 7;
constexpr SINT kDottedPattern = 49;
constexpr S32 kDotSpacing = 3;
// 3D view tests: right, left, near, horizon, all.
constexpr U32 k3DRight = 8, k3DLeft = 4, k3DNear = 18, k3DHorizon = 0, k3DAll = 127;

// A 3D test passes only when the hook exists and accepts the point for the mask. An empty table
// fails every mask, so a 3D pane then reports all four failures.
bool in3D(const NAV_VIEW_INFO* pNVI, const POINT* p, U32 mask)
{
    return s_3d.pfnIn3DView != nullptr && s_3d.pfnIn3DView(p, mask, pNVI);
}

// Starts solid lines: any pattern left on by an earlier dotted track is switched off before the
// tool and width are set.
void setLinePen(GR_CONTEXT* gc, SINT tool, SINT size)
{
    gr_SetPatternStatus(gc, GR_PATTERN_OFF);
    gr_SetDrawingTool(gc, tool);
    gr_SetPixelSize(gc, size);
}

// Returns the context to the solid 1-pixel standard pen after track and leg drawing.
void restorePen(GR_CONTEXT* gc)
{
    gr_SetPatternStatus(gc, GR_PATTERN_OFF);
    gr_SetDrawingTool(gc, STD_PEN);
    gr_SetPixelSize(gc, 1);
}

// Falls back to dflt when the item is missing or not valid, so an unset palette reads as 0.
U32 fetchU32Or(FOURCHARID id, U32 dflt)
{
    U32 v = 0;
    return H_DATABASE_bFetchValidU32(id, &v) ? v : dflt;
}

// Joins offsets as one polyline: the pen is on the last point when it is
// visible; invisible stretches are clipped or dropped.
struct PerspWalk {
    // The pane whose context receives the pen moves and lines; it is set by brace initialisation
    // at each use.
    NAV_VIEW_INFO* pNVI;
    bool bHave = false;      // a previous point exists
    bool bPenOn = false;     // the previous point was visible and the pen is there
    POINT prev{0, 0};
    // Failure bits of prev, combined with the new point's bits to decide whether the segment
    // between them can reach the view.
    U32 prevFail = 0;

    // Breaks the polyline at a track gap: the next point only places the pen and draws nothing
    // from the old prev.
    void start() { bHave = bPenOn = false; }

    void point(const POINT& p)
    {
        GR_CONTEXT* gc = &pNVI->GrContext;
        const U32 fail = T_NAV_u32PerspectiveFailures(pNVI, &p);
        // First point: there is nothing to join, so the pen is only placed, and only when the
        // point is visible.
        if (!bHave) {
            if (fail == 0) {
                POINT px = T_NAV_ptPerspectivePixel(pNVI, &p);
                gr_SetAbsPenPos(gc, px.x, px.y);
            }
        } else if (fail == 0 && prevFail == 0) {
            // Both ends are visible, so a plain line is drawn. The pen is moved to prev first only
            // when the previous step did not leave it there.
            POINT px = T_NAV_ptPerspectivePixel(pNVI, &p);
            if (!bPenOn) {
                POINT a = T_NAV_ptPerspectivePixel(pNVI, &prev);
                gr_SetAbsPenPos(gc, a.x, a.y);
            }
            gr_DrawAbsLine(gc, px.x, px.y);
        } else {
            // At least one end fails. Example with both points beyond the right edge: both has
            // RIGHT set, so bReject is true and the pair is dropped without calling the clipper.
            const U32 both = fail & prevFail;
            const bool bSides = (fail & (NAV_PERSP_FAIL_RIGHT | NAV_PERSP_FAIL_LEFT)) == 0 &&
                                (prevFail & (NAV_PERSP_FAIL_RIGHT | NAV_PERSP_FAIL_LEFT)) == 0;
            // A shared side or near failure always rejects. A shared horizon failure rejects only
            // when neither end fails a side test. A rejection applies only when prev failed, so a
            // segment leaving the view from a visible point always goes to the clipper.
            const bool bReject = (both & (NAV_PERSP_FAIL_RIGHT | NAV_PERSP_FAIL_LEFT | NAV_PERSP_FAIL_NEAR)) != 0 ||
                                 (bSides && (both & NAV_PERSP_FAIL_HORIZON) != 0);
            if (!(prevFail != 0 && bReject)) {
                POINT a = prev, b = p;
                if (T_NAV_bPerspectiveClip(pNVI, &a, &b)) {
                    POINT pa = T_NAV_ptPerspectivePixel(pNVI, &a), pb = T_NAV_ptPerspectivePixel(pNVI, &b);
                    gr_SetAbsPenPos(gc, pa.x, pa.y);
                    gr_DrawAbsLine(gc, pb.x, pb.y);
                } else if (fail == 0) {
                    POINT px = T_NAV_ptPerspectivePixel(pNVI, &p);
                    gr_SetAbsPenPos(gc, px.x, px.y);
                }
            }
        }
        // Every point becomes prev, visible or not, so the next segment is judged from it.
        bHave = true;
        bPenOn = fail == 0;
        prev = p;
        prevFail = fail;
    }
};

// Remaps one colour index according to the palette setting. For example, with SPAL 2, index 12 is
// drawn as 15 and every other index is unchanged. A missing palette means no remap.
WL_COLOR trackColor(S32 nColor)
{
    switch (fetchU32Or(FCID_SPAL, 0)) {
    case 1: return nColor == 15 ? 0 : (WL_COLOR)nColor;
    case 2: return nColor == 12 ? 15 : (WL_COLOR)nColor;
    case 3: return nColor == 0 ? 15 : (WL_COLOR)nColor;
    default: return (WL_COLOR)nColor;
    }
}

// Only stored, temporary and MOB waypoints give a position; any other status, or an empty slot,
// skips the leg.
bool waypointPoint(U32 slot, POINT* pt)
{
    const WAYPOINT* w = T_NAV_pGetWaypoint(slot);
    if (w == nullptr || (w->u8Status != WPT_STATUS_STORED && w->u8Status != WPT_STATUS_TEMPORARY &&
                         w->u8Status != WPT_STATUS_MOB))
        return false;
    *pt = w->pt;
    return true;
}

// Takes map positions, converts both to offsets from the pane centre and draws them through the
// perspective polyline, which does the clipping.
void segment(NAV_VIEW_INFO* pNVI, const POINT& aMM, const POINT& bMM)
{
    POINT pts[2] = {T_NAV_ptOffsetMM(pNVI, &aMM), T_NAV_ptOffsetMM(pNVI, &bMM)};
    T_NAV_vRenderPerspectivePolyLineMM(pts, 2, pNVI);
}

} // namespace

// Copies the table by value, so the caller's struct need not outlive the call; null empties it and
// turns 3D line work off.
void T_NAV_PERSP_vSet3DServices(const T_NAV_PERSP_3D_SERVICES* pServices)
{
    s_3d = pServices != nullptr ? *pServices : T_NAV_PERSP_3D_SERVICES{};
}

const T_NAV_PERSP_3D_SERVICES* T_NAV_PERSP_p3DServices(void) { return &s_3d; }

U32 T_NAV_u32PerspectiveFailures(const NAV_VIEW_INFO* pNVI, const POINT* p)
{
    // A 3D pane asks the hook once per edge, each time with that edge's own mask.
    if (pNVI->bDerizavoRender) {
        U32 f = 0;
        if (!in3D(pNVI, p, k3DRight))
            f |= NAV_PERSP_FAIL_RIGHT;
        if (!in3D(pNVI, p, k3DLeft))
            f |= NAV_PERSP_FAIL_LEFT;
        if (!in3D(pNVI, p, k3DNear))
            f |= NAV_PERSP_FAIL_NEAR;
        if (!in3D(pNVI, p, k3DHorizon))
            f |= NAV_PERSP_FAIL_HORIZON;
        return f;
    }
    // The 2D path rotates the offset by RotContext and tests it against the wedge. With E = 100, a
    // rotated point (60, 0) gives 2x - y = 120 > 100 and fails RIGHT; (0, -60) gives 2y = -120 <
    // -100 and fails NEAR. S64 keeps 2x and 4E from overflowing.
    POINT r;
    U_NAV_vRotatePoint(&pNVI->RotContext, p, &r);
    const S64 E = pNVI->nEyeOffsetMM, x = r.x, y = r.y;
    U32 f = 0;
    if (2 * x - y > E)
        f |= NAV_PERSP_FAIL_RIGHT;
    if (2 * x + y < -E)
        f |= NAV_PERSP_FAIL_LEFT;
    if (2 * y < -E)
        f |= NAV_PERSP_FAIL_NEAR;
    // The horizon test uses the unrotated offset's distance; the limit 4E is capped at INT32_MAX
    // to fit the S32 parameter.
    if (!U_NAV_bDistanceLessThanOrEqual(p, (S32)std::min<S64>(4 * E, INT32_MAX)))
        f |= NAV_PERSP_FAIL_HORIZON;
    return f;
}

BOOLEAN T_NAV_bPerspectiveVisible(const NAV_VIEW_INFO* pNVI, const POINT* p)
{
    // A 3D pane tests with the all-edges mask in one call; a 2D pane is visible when no test
    // fails.
    if (pNVI->bDerizavoRender)
        return in3D(pNVI, p, k3DAll);
    return T_NAV_u32PerspectiveFailures(pNVI, p) == 0;
}

POINT T_NAV_ptPerspectivePixel(const NAV_VIEW_INFO* pNVI, const POINT* p)
{
    POINT q = *p;
    // The 3D projection leaves the offset unchanged when the hook is missing; the 2D path projects
    // at altitude 0 using the pixel scale and the eye offset.
    if (pNVI->bDerizavoRender) {
        if (s_3d.pfnProjectPoint != nullptr)
            s_3d.pfnProjectPoint(&q, 0, &pNVI->ptOffsetCenterMM, &pNVI->ptDataOrigin);
        return q;
    }
    U_NAV_vConvertMMToHighwayViewPixel(&q, 0, &pNVI->RotContext, &pNVI->CenterOffset, pNVI->nPixelsPerMMM,
                                       pNVI->nEyeOffsetMM);
    return q;
}

BOOLEAN T_NAV_bPerspectiveClip(const NAV_VIEW_INFO* pNVI, POINT* a, POINT* b)
{
    // Without a 3D clip hook, a 3D segment is reported as lying fully outside the view.
    if (pNVI->bDerizavoRender)
        return s_3d.pfnClipLineTo3DView != nullptr && s_3d.pfnClipLineTo3DView(a, b, &pNVI->RotContext, pNVI);
    return U_NAV_bClipLineToHighwayView(b, a, &pNVI->RotContext, pNVI->nEyeOffsetMM);
}

void T_NAV_vRenderPerspectivePolyLineMM(const POINT* pptMM, U32 u32Count, NAV_VIEW_INFO* pNVI)
{
    // Fewer than two points draw nothing. The brush is not restored afterwards, so later drawing
    // inherits the 2-pixel width.
    if (pptMM == nullptr || pNVI == nullptr || u32Count < 2)
        return;
    GR_CONTEXT* gc = &pNVI->GrContext;
    gr_SetDrawingTool(gc, BRUSH);
    gr_SetPixelSize(gc, 2);
    // A fresh walk per call, so no pen state carries over between polylines.
    PerspWalk walk{pNVI};
    for (U32 i = 0; i < u32Count; i++)
        walk.point(pptMM[i]);
}

void T_NAV_vRenderPerspectiveTrack(const TRACK* pTrack, NAV_VIEW_INFO* pNVI, BOOLEAN bCurrentTrack, S32 nStyle,
                                   S32 nColor)
{
    if (pTrack == nullptr || pNVI == nullptr)
        return;
    // The current track is skipped only when SCTV is present, valid and false; a missing setting
    // means the track is shown.
    if (bCurrentTrack) {
        BOOLEAN bShown = TRUE;
        if (H_DATABASE_bFetchValidBoolean(FCID_SCTV, &bShown) && !bShown)
            return;
    }
    // The count is capped at TRACK_MAX_POINTS, and each scan stops early at the first invalid
    // point.
    const U32 n = std::min<U32>(pTrack->sHeader.u16Count, TRACK_MAX_POINTS);
    GR_CONTEXT* gc = &pNVI->GrContext;
    if (nStyle == 0) {
        // Dots: nearer rows take larger dots.
        G_HIGHWAY_ICONS_vInit();
        const ICON* icons = bCurrentTrack ? g_aWptTemp : g_aWptSave;
        // Rows are taken from CenterOffset.y, forced to at least 1 so the division below never
        // divides by zero.
        const S32 rows = pNVI->CenterOffset.y > 0 ? pNVI->CenterOffset.y : 1;
        bool bHaveDot = false;
        POINT last{0, 0};
        U16 it = 0;
        POINT mm{0, 0};
        while (it < n) {
            const TRACKPOINT_TYPE e = U_NAV_eScanTrack(pTrack, &it, &mm, nullptr);
            if (e == TRACKPOINT_INVALID)
                break;
            POINT off = T_NAV_ptOffsetMM(pNVI, &mm);
            if (!T_NAV_bPerspectiveVisible(pNVI, &off))
                continue;
            POINT px = T_NAV_ptPerspectivePixel(pNVI, &off);
            if (bHaveDot && abs(px.x - last.x) <= kDotSpacing && abs(px.y - last.y) <= kDotSpacing)
                continue;
            last = px;
            bHaveDot = true;
            // Dots closer than kDotSpacing pixels on both axes to the last placed one are skipped.
            // Non-normal points still move that spacing anchor but draw no dot.
            if (e != TRACKPOINT_NORMAL)
                continue;
            // Row 0 is the pane's bottom, nearest the eye: the largest dot.
            S32 i = (S32)((S64)px.y * 11 / rows);
            // Worked example with 100 rows: px.y 50 gives 50*11/100 = 5 and draws icons[5]; px.y 0
            // draws icons[10]; px.y of 100 or more clamps to 10 and draws icons[0].
            i = std::clamp<S32>(i, 0, 10);
            // The icon is placed one pixel up and to the left of the point.
            POINT at{px.x - 1, px.y - 1};
            G_ICON_vPut(pNVI->pBitmap, &icons[10 - i], &at);
        }
        return;
    }
    // A saved track needs two points for a line. The current track needs only one, because the
    // boat position is added as its last point.
    if (n < (bCurrentTrack ? 1u : 2u))
        return;
    gr_SetColor(gc, trackColor(nColor));
    // Style 3 uses the 2-pixel brush and other line styles the 1-pixel pen; style 1 also gets the
    // dotted pattern, reset so each track starts it from index 0.
    setLinePen(gc, nStyle == 3 ? BRUSH : STD_PEN, nStyle == 3 ? 2 : 1);
    if (nStyle == 1) {
        gr_SetPatternType(gc, kDottedPattern);
        gr_SetPatternIndex(gc, 0);
        gr_ResetPattern(gc);
        gr_SetPatternStatus(gc, GR_PATTERN_ON);
    }
    PerspWalk walk{pNVI};
    U16 it = 0;
    POINT mm{0, 0};
    while (it < n) {
        const TRACKPOINT_TYPE e = U_NAV_eScanTrack(pTrack, &it, &mm, nullptr);
        if (e == TRACKPOINT_INVALID)
            break;
        // A gap restarts the walk, so no line joins the gap point to the point before it.
        if (e == TRACKPOINT_GAP)
            walk.start();
        walk.point(T_NAV_ptOffsetMM(pNVI, &mm));
    }
    // The current track is extended to the boat's position.
    if (bCurrentTrack)
        walk.point(T_NAV_ptOffsetMM(pNVI, &pNVI->ptBoatMM));
    // The solid pen is restored so the dotted pattern does not carry into later drawing.
    restorePen(gc);
}

void T_NAV_vRenderPerspectiveSkipedLeg(const ROUTE* pRoute, NAV_VIEW_INFO* pNVI)
{
    if (pRoute == nullptr || pNVI == nullptr)
        return;
    const NAV_ACTIVE_ROUTE* cur = T_NAV_pGetCurrentRoute();
    // Both counts are capped, the current route's at NAV_ACTIVE_ROUTE_POINTS and this route's at
    // NAV_MAX_ROUTE_POINTS, before any indexing.
    const U32 nCur = std::min<U32>(cur->nCount, NAV_ACTIVE_ROUTE_POINTS);
    const U32 n = std::min<U32>(pRoute->nCount, NAV_MAX_ROUTE_POINTS);
    if (n == 0)
        return;
    // A route waypoint counts as skipped when its slot is missing from the current route. For
    // example, route 1,2,3 against current 1,3 marks only 2, so the legs 1-2 and 2-3 are drawn.
    auto skipped = [&](U32 i) {
        for (U32 k = 0; k < nCur; k++)
            if (cur->anWaypoint[k] == pRoute->anWaypoint[i])
                return false;
        return true;
    };
    GR_CONTEXT* gc = &pNVI->GrContext;
    gr_SetColor(gc, kRunColor);
    setLinePen(gc, BRUSH, 2);
    POINT a, b;
    // When the route's first waypoint was skipped, the current route's first waypoint is joined to
    // it.
    if (nCur > 0 && skipped(0) && waypointPoint(cur->anWaypoint[0], &a) && waypointPoint(pRoute->anWaypoint[0], &b))
        segment(pNVI, a, b);
    for (U32 i = 0; i + 1 < n; i++)
        if ((skipped(i) || skipped(i + 1)) && waypointPoint(pRoute->anWaypoint[i], &a) &&
            waypointPoint(pRoute->anWaypoint[i + 1], &b))
            segment(pNVI, a, b);
    restorePen(gc);
}
