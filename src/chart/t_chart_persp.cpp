// Vendor chart content in the highway view's perspective.
//
// Areas: the runs of a feature are joined into rings where one run starts at
// the point the previous one ended (an area's edge is often stored as several
// runs, and a buffer-full continuation repeats its last point), so each ring
// is closed once and the even-odd fill shows no chords across it. A ring is
// clipped whole to the square +-5E around the viewpoint, rotated, clipped to
// the box x -2E..2E, y -E/2..5E (in front of the eye, so the projection never
// divides by a depth near 0), projected and handed to the filler, which clips
// to the screen itself.
//
// A card pulled during the reads never jumps out of here: the reads answer
// CH2_STATUS_CARD_REMOVED (and mark the task's recovery point), and the render
// stops with success and what it had drawn.
#include "chart/t_chart_persp.h"

#include <string.h>

#include <algorithm>

#include "chart/t_chart_highway.h"
#include "chart/u_chart_cache.h"
#include "chartengine/ch2_feature.h"
#include "chartengine/ch2_layer.h"
#include "chartengine/ch2_vector.h"
#include "chartengine/ch2_zoom.h"
#include "chartengine/pl_navaid.h"
#include "chartengine/pl_point.h"
#include "geo/u_nav.h"
#include "graphics/gr_polyfill.h"
#include "graphics/gr_symbol.h"
#include "kernel/h_memory.h"
#include "kernel/l_task.h"
#include "platform/p_ids.h"
#include "ui/t_view.h"

namespace {

constexpr SINT kFillWidth = 800;
constexpr SINT kFillHeight = 480;
// Above this many pixels per 2^20 map metres areas are clipped in sixteenths
// of a map metre: whole metres would be tens of pixels apart there.
constexpr S32 kSixteenthsAbove = 0x40000;
constexpr S32 kSixteenths = 16;
// Points of one ring kept whole; a longer ring is filled in pieces.
constexpr S32 kRingMax = 8192;
constexpr S32 kClipMax = 2 * kRingMax + 16;
constexpr WL_COLOR kNavaidTransparent = 7;

GL_POLYFILL s_PolyFill_BirdsEye;
SINT s_VSMem_BirdsEye[GR_POLYFILL_MEM_SINT];
POINT s_aRing[kRingMax];
POINT s_aClipA[kClipMax];
POINT s_aClipB[kClipMax];
SINT s_aVertices[2 * kClipMax];

S32 Sat(S64 v) { return (S32)std::clamp<S64>(v, INT32_MIN, INT32_MAX); }

S64 WrapX(S64 x)
{
    if (x > T_CHART_WORLD_HALF_MM)
        x -= T_CHART_WORLD_WIDTH_MM;
    else if (x < -T_CHART_WORLD_HALF_MM)
        x += T_CHART_WORLD_WIDTH_MM;
    return x;
}

BOOL Cancelled(void) { return T_VIEW_bViewUpdateCancelled() ? 1 : 0; }

// Only the tasks that draw this view have a recovery point to arm.
void ArmRecovery()
{
    const TASK t = L_TASK_GetCurrentID();
    if (t == VIEWTASK || t == CHART3DTASK)
        U_CHART_CACHE_vArmRecoveryPoint();
}

ERRORCODE Finish(ERRORCODE e)
{
    if (e == CH2_STATUS_CARD_REMOVED || U_CHART_CACHE_bRecoveryPointReached())
        return CH2_STATUS_SUCCESS;
    return CH2_bIsError(e) ? e : CH2_STATUS_SUCCESS;
}

UINT32 FeatureFlags(const MAPCONTEXT2* m)
{
    return m->sMapZoom.iScaling < m->sMapHeader.sEnvLim.iMaxOvz ? CH2_FEATURE_FILTER_VIEW
                                                                 : CH2_FEATURE_FILTER_VIEW | CH2_FEATURE_FILTER_ZOOM;
}

bool MoreVectors(const LAYERCONTEXT2& l)
{
    return l.usCurrentState == LAYERSTATE_RETRIVED_FEATURE2 || l.usCurrentState == LAYERSTATE_BUFFER_FULL2 ||
           l.usCurrentState == LAYERSTATE_BUFFER_RETURNED2;
}

// The view as the renders see it; a 3D pane (bDerizavoRender) sees, clips
// and projects through the 3D chart view's services.
struct View {
    NAV_VIEW_INFO* nvi;
    MAPCONTEXT2* map;
    S64 E;
    const T_CHART_3D_VIEW_SERVICES* p3D = nullptr;
};

// The 3D view's visibility test numbers.
constexpr U32 k3DRight = 8;
constexpr U32 k3DLeft = 4;
constexpr U32 k3DNear = 18;
constexpr U32 k3DRange = 0;

// Map-metre offset of map metres from the viewpoint, x wrapped round the world.
POINT Offset(const View& v, const POINT& mm)
{
    return {Sat(WrapX((S64)mm.x - v.nvi->ptOffsetCenterMM.x)), Sat((S64)mm.y - v.nvi->ptOffsetCenterMM.y)};
}

// Image pixel of the map context -> offset from the viewpoint.
ERRORCODE PixelOffset(const View& v, SINT x, SINT y, POINT* pOut)
{
    POINT image{x, y}, map{}, mm{};
    ERRORCODE e = ch2_AbsolutePixels(v.map, &image, &map);
    if (CH2_bIsError(e))
        return e;
    e = ch2_PixelToMeter(v.map, &map, &mm);
    if (CH2_bIsError(e))
        return e;
    *pOut = Offset(v, mm);
    return CH2_STATUS_SUCCESS;
}

// The four tests of the visible region for an unrotated offset.
struct Vis {
    bool right, left, near, range;
    bool All() const { return right && left && near && range; }
};

Vis Visibility(const View& v, const POINT& o)
{
    if (v.p3D != nullptr) {
        const NAV_VIEW_INFO* n = v.nvi;
        return {v.p3D->pfnIn3DView(&o, k3DRight, n) != FALSE, v.p3D->pfnIn3DView(&o, k3DLeft, n) != FALSE,
                v.p3D->pfnIn3DView(&o, k3DNear, n) != FALSE, v.p3D->pfnIn3DView(&o, k3DRange, n) != FALSE};
    }
    POINT r;
    U_NAV_vRotatePoint(&v.nvi->RotContext, &o, &r);
    Vis f;
    f.right = 2 * (S64)r.x - r.y <= v.E;
    f.left = 2 * (S64)r.x + r.y >= -v.E;
    f.near = 2 * (S64)r.y >= -v.E;
    f.range = U_NAV_bDistanceLessThanOrEqual(&o, Sat(4 * v.E)) != FALSE;
    return f;
}

POINT Project(const View& v, POINT o)
{
    if (v.p3D != nullptr) {
        v.p3D->pfnProjectPoint(&o, 0, &v.nvi->ptOffsetCenterMM, &v.nvi->ptDataOrigin);
        return o;
    }
    U_NAV_vConvertMMToHighwayViewPixel(&o, 0, &v.nvi->RotContext, &v.nvi->CenterOffset, v.nvi->nPixelsPerMMM,
                                       v.nvi->nEyeOffsetMM);
    return o;
}

// A point feature shows: the four tests, or in 3D the frame's whole clip code
// and the horizon.
bool Visible(const View& v, const POINT& o)
{
    if (v.p3D != nullptr)
        return v.p3D->pfnIn3DView(&o, 127, v.nvi) != FALSE;
    return Visibility(v, o).All();
}

bool Clip(const View& v, POINT* p0, POINT* p1)
{
    if (v.p3D != nullptr)
        return v.p3D->pfnClipLineTo3DView(p0, p1, &v.nvi->RotContext, v.nvi) != FALSE;
    return U_NAV_bClipLineToHighwayView(p0, p1, &v.nvi->RotContext, (S32)v.E) != FALSE;
}

// ---- areas ----

// The point of a-b where the axis coordinate equals bound.
POINT Cross(const POINT& a, const POINT& b, int axis, S32 bound)
{
    const S64 a0 = axis == 0 ? a.x : a.y, b0 = axis == 0 ? b.x : b.y;
    const S64 a1 = axis == 0 ? a.y : a.x, b1 = axis == 0 ? b.y : b.x;
    const S32 other = (S32)(a1 + (S64)((__int128)(b1 - a1) * (bound - a0) / (b0 - a0)));
    return axis == 0 ? POINT{bound, other} : POINT{other, bound};
}

// Keeps the part of the closed ring in[0..n) on one side of a line x or y =
// bound; FALSE when the result does not fit.
bool ClipHalf(const POINT* in, S32 n, POINT* out, S32* pm, int axis, S32 bound, bool keepBelow)
{
    S32 m = 0;
    auto inside = [&](const POINT& p) {
        const S32 c = axis == 0 ? p.x : p.y;
        return keepBelow ? c <= bound : c >= bound;
    };
    if (n > 0) {
        POINT prev = in[n - 1];
        bool prevIn = inside(prev);
        for (S32 i = 0; i < n; i++) {
            const POINT cur = in[i];
            const bool curIn = inside(cur);
            if (curIn != prevIn) {
                if (m >= kClipMax)
                    return false;
                out[m++] = Cross(prev, cur, axis, bound);
            }
            if (curIn) {
                if (m >= kClipMax)
                    return false;
                out[m++] = cur;
            }
            prev = cur;
            prevIn = curIn;
        }
    }
    *pm = m;
    return true;
}

// Ring in s_aClipA clipped to the box; the result in s_aClipA.
bool ClipBox(S32* pn, S32 left, S32 right, S32 bottom, S32 top)
{
    return ClipHalf(s_aClipA, *pn, s_aClipB, pn, 0, left, false) &&
           ClipHalf(s_aClipB, *pn, s_aClipA, pn, 0, right, true) &&
           ClipHalf(s_aClipA, *pn, s_aClipB, pn, 1, bottom, false) &&
           ClipHalf(s_aClipB, *pn, s_aClipA, pn, 1, top, true);
}

// Gathers the runs of one area feature into rings and fills each into the filler.
struct AreaWalk {
    const View& v;
    S32 k;           // 16 in sixteenths, else 1
    S64 E;           // eye offset in the working unit
    S32 ppm;         // pixels per 2^20 working units
    S32 n = 0;       // points in s_aRing
    POINT firstRaw{}, lastRaw{};
    bool bContinues = false; // the next buffer carries on the current run

    ERRORCODE Flush()
    {
        S32 m = n;
        n = 0;
        if (m < 3)
            return CH2_STATUS_SUCCESS;
        memcpy(s_aClipA, s_aRing, sizeof(POINT) * (size_t)m);
        const S32 q = Sat(5 * E);
        if (!ClipBox(&m, -q, q, -q, q))
            return CH2_STATUS_SUCCESS; // too long to clip: left out rather than drawn wrong
        for (S32 i = 0; i < m; i++)
            U_NAV_vRotatePoint(&v.nvi->RotContext, &s_aClipA[i], &s_aClipA[i]);
        if (!ClipBox(&m, Sat(-2 * E), Sat(2 * E), Sat(-E / 2), q) || m < 3)
            return CH2_STATUS_SUCCESS;
        for (S32 i = 0; i < m; i++) {
            POINT p = s_aClipA[i];
            U_NAV_vConvertMMToHighwayViewPixel(&p, 0, nullptr, &v.nvi->CenterOffset, ppm, (S32)E);
            s_aVertices[2 * i] = p.x;
            s_aVertices[2 * i + 1] = p.y;
        }
        return gr_PolyFillAddVertices(&s_PolyFill_BirdsEye, s_aVertices, m);
    }

    ERRORCODE Add(SINT rx, SINT ry, bool bStart)
    {
        POINT o;
        ERRORCODE e = PixelOffset(v, rx, ry, &o);
        if (CH2_bIsError(e))
            return e;
        if (n >= kRingMax) {
            e = Flush();
            if (CH2_bIsError(e))
                return e;
        }
        if (bStart && n > 0 && (rx != lastRaw.x || ry != lastRaw.y)) {
            e = Flush(); // a run that does not join starts a ring of its own
            if (CH2_bIsError(e))
                return e;
        } else if (bStart && n > 0) {
            return CH2_STATUS_SUCCESS; // the joining point is there already
        }
        if (n == 0)
            firstRaw = {rx, ry};
        lastRaw = {rx, ry};
        s_aRing[n++] = {Sat((S64)o.x * k), Sat((S64)o.y * k)};
        return CH2_STATUS_SUCCESS;
    }

    // One buffer of ch2_GetVector with its status.
    ERRORCODE Buffer(const MAPDATA2& buf, ERRORCODE status)
    {
        const SINT count = std::clamp<SINT>(buf.iCount, 0, CH2_MAPDATA_SIZE) / 2;
        for (SINT i = 0; i < count; i++) {
            if (i == 0 && bContinues && n > 0)
                continue; // the continuation repeats the last point
            const ERRORCODE e = Add(buf.iBuf[2 * i], buf.iBuf[2 * i + 1], i == 0 && !bContinues);
            if (CH2_bIsError(e))
                return e;
        }
        bContinues = status == CH2_STATUS_BUFFER_FULL;
        // A closed ring, or a next run that starts a ring of its own.
        if (!bContinues && n >= 3 &&
            ((firstRaw.x == lastRaw.x && firstRaw.y == lastRaw.y) || status == CH2_STATUS_RUN_NOT_CONTINUED))
            return Flush();
        return CH2_STATUS_SUCCESS;
    }
};

ERRORCODE FillArea(const View& v, LAYERCONTEXT2* pLayer, FEATURECONTEXT2* pFeature, WL_COLOR colour)
{
    NAV_VIEW_INFO* nvi = v.nvi;
    const bool bSixteenths = nvi->nPixelsPerMMM > kSixteenthsAbove;
    AreaWalk w{v, bSixteenths ? kSixteenths : 1, v.E * (bSixteenths ? kSixteenths : 1),
               bSixteenths ? nvi->nPixelsPerMMM / kSixteenths : nvi->nPixelsPerMMM};
    ERRORCODE e = gr_PolyFillStart(&s_PolyFill_BirdsEye, nullptr, 1);
    if (CH2_bIsError(e))
        return e;
    VECTORCONTEXT2 vec;
    memset(&vec, 0, sizeof vec);
    while (MoreVectors(*pLayer)) {
        MAPDATA2 buf;
        buf.iCount = 0;
        const ERRORCODE ev = ch2_GetVector(v.map, pLayer, pFeature, &vec, &buf);
        if (CH2_bIsError(ev))
            return ev;
        e = w.Buffer(buf, ev);
        if (CH2_bIsError(e))
            return e;
    }
    e = w.Flush();
    if (CH2_bIsError(e))
        return e;
    if (s_PolyFill_BirdsEye.nEdges == 0)
        return CH2_STATUS_SUCCESS;
    e = gr_PolyFillProcess(&s_PolyFill_BirdsEye, Cancelled);
    if (CH2_bIsError(e))
        return e;
    return gr_PolyFillDraw(&s_PolyFill_BirdsEye, &nvi->GrContext, colour, Cancelled);
}

// One pixel at a visible point.
void PointPixel(const View& v, const FEATURECONTEXT2& f)
{
    const POINT mm{(S32)f.sFeatureRecordInfo.lLongitudeCoordinates, (S32)f.sFeatureRecordInfo.lLatitudeCoordinates};
    const POINT o = Offset(v, mm);
    if (!Visible(v, o))
        return;
    const POINT p = Project(v, o);
    gr_SetPixel(&v.nvi->GrContext, p.x, p.y);
}

// ---- lines ----

struct LineWalk {
    const View& v;
    bool bHave = false; // a previous point of this run
    POINT prev{};
    Vis prevVis{};
    bool bPenDown = false;

    void Point(const POINT& o, bool bDraw)
    {
        GR_CONTEXT* gc = &v.nvi->GrContext;
        const Vis vis = Visibility(v, o);
        if (!bHave) {
            if (vis.All() && bDraw) {
                const POINT p = Project(v, o);
                gr_SetAbsPenPos(gc, p.x, p.y);
            }
        } else if (bDraw) {
            if (bPenDown && vis.All()) {
                const POINT p = Project(v, o);
                gr_DrawAbsLine(gc, p.x, p.y);
            } else {
                const Vis& a = prevVis;
                const bool skip = (!a.right && !vis.right) || (!a.left && !vis.left) || (!a.near && !vis.near) ||
                                  (a.right && a.left && vis.right && vis.left && !a.range && !vis.range);
                POINT p0 = prev, p1 = o;
                if (!skip && Clip(v, &p0, &p1)) {
                    const POINT s0 = Project(v, p0), s1 = Project(v, p1);
                    gr_SetAbsPenPos(gc, s0.x, s0.y);
                    gr_DrawAbsLine(gc, s1.x, s1.y);
                } else if (vis.All()) {
                    const POINT p = Project(v, o);
                    gr_SetAbsPenPos(gc, p.x, p.y);
                }
            }
        }
        bHave = true;
        prev = o;
        prevVis = vis;
        bPenDown = vis.All() && bDraw;
    }
};

ERRORCODE DrawLines(const View& v, LAYERCONTEXT2* pLayer, FEATURECONTEXT2* pFeature)
{
    VECTORCONTEXT2 vec;
    memset(&vec, 0, sizeof vec);
    LineWalk w{v};
    bool bContinues = false;
    while (MoreVectors(*pLayer)) {
        MAPDATA2 buf;
        buf.iCount = 0;
        const ERRORCODE ev = ch2_GetVector(v.map, pLayer, pFeature, &vec, &buf);
        if (CH2_bIsError(ev))
            return ev;
        if (!bContinues)
            w.bHave = false; // a new run
        const bool bDraw = !vec.bIsHiddenLine; // the map's cut edges are no land lines
        const SINT count = std::clamp<SINT>(buf.iCount, 0, CH2_MAPDATA_SIZE) / 2;
        for (SINT i = 0; i < count; i++) {
            if (i == 0 && bContinues && w.bHave)
                continue; // the continuation repeats the last point
            POINT o;
            const ERRORCODE e = PixelOffset(v, buf.iBuf[2 * i], buf.iBuf[2 * i + 1], &o);
            if (CH2_bIsError(e))
                return e;
            w.Point(o, bDraw);
        }
        bContinues = ev == CH2_STATUS_BUFFER_FULL;
    }
    return CH2_STATUS_SUCCESS;
}

// ---- navaids ----

struct NavaidWork {
    NAVAID_GROUPDATA navaids;
    LIGHT_GROUPDATA lights;
};

ERRORCODE DrawNavaid(const View& v, FEATURECONTEXT2* pFeature, NavaidWork* pWork)
{
    const POINT mm{(S32)pFeature->sFeatureRecordInfo.lLongitudeCoordinates,
                   (S32)pFeature->sFeatureRecordInfo.lLatitudeCoordinates};
    const POINT o = Offset(v, mm);
    if (!Visible(v, o))
        return CH2_STATUS_SUCCESS;
    const POINT p = Project(v, o);
    GR_CONTEXT* gc = &v.nvi->GrContext;
    GBITMAPINFO sym{0, PL_NO_SYMBOL, 1, 1};
    PIXELPOS pivot{0, 0};
    UCHAR text[8] = {0};
    // Light sectors stay off: drawn flat they would not lie on the perspective ground.
    const ERRORCODE e =
        pl_DrawNavaids(v.map, pFeature, gc, &sym, &pivot, p.x, p.y, 0.0, text, PL_TOGGLE_OFF, PL_TOGGLE_US,
                       &pWork->navaids, &pWork->lights, v.nvi->bOldEyes ? PL_TOGGLE_ON : PL_TOGGLE_OFF, FALSE);
    if (CH2_bIsError(e))
        return e;
    if (sym.ndx == PL_NO_SYMBOL || sym.type == PL_NO_SYMBOL)
        return CH2_STATUS_SUCCESS;
    gr_SetPatternStatus(gc, GR_PATTERN_OFF);
    gr_SetBitmapZoom(gc, sym.zx != 0 ? sym.zx : 1, sym.zy != 0 ? sym.zy : 1);
    gr_SetBitmapDirection(gc, 0);
    gr_SetTranspAttr(gc, GR_PATTERN_ON, kNavaidTransparent);
    gr_SetAbsPenPos(gc, p.x - pivot.px, p.y - pivot.py);
    gr_PrintBitmapWithType(gc, sym.type, sym.ndx);
    gr_SetTranspAttr(gc, GR_PATTERN_OFF, 15);
    gr_SetBitmapZoom(gc, 1, 1);
    return CH2_STATUS_SUCCESS;
}

// Walks the layers that are on, calling fn(layer code, layer, feature) for
// each feature; the first error ends the walk.
template <typename Fn> ERRORCODE WalkLayers(MAPCONTEXT2* m, Fn fn)
{
    LAYERCONTEXT2 layer;
    memset(&layer, 0, sizeof layer);
    FEATURECONTEXT2 feature;
    ERRORCODE e = ch2_GetLayer(m, &layer, 1);
    while (e == CH2_STATUS_SUCCESS) {
        const SINT code = layer.sLayerInformation.ucLayerCode;
        if (ch2_IsLayerOn(m, code)) {
            memset(&feature, 0, sizeof feature);
            for (;;) {
                const ERRORCODE ef = ch2_GetFeature(m, &layer, &feature, FeatureFlags(m));
                if (CH2_bIsError(ef))
                    return ef;
                if (ef != CH2_STATUS_SUCCESS)
                    break; // the layer's end
                const ERRORCODE ed = fn(code, &layer, &feature);
                if (CH2_bIsError(ed))
                    return ed;
            }
        }
        e = ch2_GetLayer(m, &layer, 0);
    }
    return e;
}

bool Usable(const MAPCONTEXT2* m, const NAV_VIEW_INFO* nvi)
{
    return m != nullptr && nvi != nullptr && nvi->nEyeOffsetMM > 0 && nvi->nPixelsPerMMM > 0;
}

// The 3D view's services for a 3D pane, or null (then such a pane gets nothing).
const T_CHART_3D_VIEW_SERVICES* Services3D()
{
    const T_CHART_3D_VIEW_SERVICES* p = T_CHART_p3DViewServices();
    return p->pfnIn3DView != nullptr && p->pfnClipLineTo3DView != nullptr && p->pfnProjectPoint != nullptr ? p
                                                                                                         : nullptr;
}

} // namespace

ERRORCODE T_CHART_eRenderPerspectiveLand(MAPCONTEXT2* pMapContext, NAV_VIEW_INFO* pNVI)
{
    // Areas are filled in the highway projection only: the 3D frame shows its own ground.
    if (!Usable(pMapContext, pNVI) || pNVI->bDerizavoRender)
        return CH2_STATUS_SUCCESS;
    ArmRecovery();
    ERRORCODE e = gr_PolyFillInit(&s_PolyFill_BirdsEye, kFillWidth, kFillHeight, s_VSMem_BirdsEye);
    if (CH2_bIsError(e))
        return e;
    for (SINT code : {T_CHART_PERSP_LAYER_LAND, T_CHART_PERSP_LAYER_LAND_POINTS, T_CHART_PERSP_LAYER_LAKE})
        ch2_SetLayerOn(pMapContext, code);
    const View v{pNVI, pMapContext, pNVI->nEyeOffsetMM};
    GR_CONTEXT* gc = &pNVI->GrContext;
    gr_SetPatternStatus(gc, GR_PATTERN_OFF);
    e = WalkLayers(pMapContext, [&](SINT code, LAYERCONTEXT2* pLayer, FEATURECONTEXT2* pFeature) -> ERRORCODE {
        gr_SetColor(gc, T_CHART_PERSP_COLOR_LAND);
        switch (ch2_GetLayerTypeFromLayerCode(code)) {
        case 0:
            PointPixel(v, *pFeature);
            return CH2_STATUS_SUCCESS;
        case 2:
            return FillArea(v, pLayer, pFeature,
                            code == T_CHART_PERSP_LAYER_LAKE ? T_CHART_PERSP_COLOR_LAKE : T_CHART_PERSP_COLOR_LAND);
        default:
            return CH2_STATUS_SUCCESS;
        }
    });
    return Finish(e);
}

ERRORCODE T_CHART_eRenderPerspectiveLandLineAndNavaids(MAPCONTEXT2* pMapContext, NAV_VIEW_INFO* pNVI,
                                                       BOOLEAN bLandLine, BOOLEAN bNavaids)
{
    if (!Usable(pMapContext, pNVI))
        return CH2_STATUS_SUCCESS;
    const T_CHART_3D_VIEW_SERVICES* p3D = pNVI->bDerizavoRender ? Services3D() : nullptr;
    if (pNVI->bDerizavoRender && p3D == nullptr)
        return CH2_STATUS_SUCCESS;
    ArmRecovery();
    for (SINT code : {T_CHART_PERSP_LAYER_LAND_LINES, T_CHART_PERSP_LAYER_LAND_POINTS, T_CHART_PERSP_LAYER_LAKE}) {
        if (bLandLine)
            ch2_SetLayerOn(pMapContext, code);
        else
            ch2_SetLayerOff(pMapContext, code);
    }
    NavaidWork* pWork = nullptr;
    if (bNavaids) {
        // The view task must not wait for memory: without it the symbols are left out.
        pWork = static_cast<NavaidWork*>(H_MEMORY_pvMallocNoWait(sizeof(NavaidWork)));
        if (pWork != nullptr) {
            memset(pWork, 0, sizeof *pWork);
            pl_ClearNavaidGroupData(&pWork->navaids);
            pl_ClearLightGroupData(&pWork->lights);
        }
    }
    if (pWork != nullptr)
        ch2_SetLayerOn(pMapContext, T_CHART_PERSP_LAYER_NAVAIDS);
    else
        ch2_SetLayerOff(pMapContext, T_CHART_PERSP_LAYER_NAVAIDS);
    const View v{pNVI, pMapContext, pNVI->nEyeOffsetMM, p3D};
    GR_CONTEXT* gc = &pNVI->GrContext;
    gr_SetPatternStatus(gc, GR_PATTERN_OFF);
    gr_SetDrawingTool(gc, STD_PEN);
    gr_SetPixelSize(gc, 1);
    const ERRORCODE e =
        WalkLayers(pMapContext, [&](SINT code, LAYERCONTEXT2* pLayer, FEATURECONTEXT2* pFeature) -> ERRORCODE {
            gr_SetColor(gc, T_CHART_PERSP_COLOR_LINE);
            switch (ch2_GetLayerTypeFromLayerCode(code)) {
            case 0:
                if (ch2_GetLayerIDFromLayerCode(code) == T_CHART_PERSP_LAYER_NAVAIDS)
                    return pWork != nullptr ? DrawNavaid(v, pFeature, pWork) : CH2_STATUS_SUCCESS;
                PointPixel(v, *pFeature);
                return CH2_STATUS_SUCCESS;
            case 1:
            case 2:
                return DrawLines(v, pLayer, pFeature);
            default:
                return CH2_STATUS_SUCCESS;
            }
        });
    if (pWork != nullptr)
        H_MEMORY_vFree(pWork);
    return Finish(e);
}
