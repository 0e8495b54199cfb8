// View geometry of the 3D chart view: the camera of a bird's-eye pane on the
// task's renderer, the clip factors, the view stack, and projection,
// visibility, clipping and line drawing for the overlays.
#include "chart3d/t_chart_3d_state.h"

#include "core/u_layer_ids.h"
#include "geo/u_nav.h"
#include "kernel/h_memory.h"
#include "kernel/l_log.h"
#include "kernel/l_mutex.h"
#include "platform/p_ids.h"
#include "ui/u_view.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Converts the heading in degrees to the radians that std::sin and std::cos take.
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

// Renderer units (MM x 256) of an offset, held in the renderer's 32 bits:
// a point too far from the dataset origin stays far, at the range's edge.
i32 Scale256(S64 mm)
{
    const S64 v = mm * 256;
    return v > 0x7FFFFFFF ? 0x7FFFFFFF : v < -0x7FFFFFFF ? -0x7FFFFFFF : (i32)v;
}

// A single correction by one world width, so inputs must lie within one world of the range. For
// example, a value 10 above the half world becomes 10 above minus the half world.
S64 WrapLongitude64(S64 x)
{
    if (x > T_CHART_3D_HALF_WORLD_MM)
        return x - T_CHART_3D_WORLD_MM;
    if (x < -T_CHART_3D_HALF_WORLD_MM)
        return x + T_CHART_3D_WORLD_MM;
    return x;
}

// The point (an offset from the view centre) relative to the dataset origin.
S64 RelativeX(const POINT* ppt, const POINT* pCenter, const POINT* pOrigin)
{
    // Wraps twice: once for the absolute position, then for the difference from the dataset
    // origin. A view straddling the date line therefore stays near its origin instead of a world
    // away.
    return WrapLongitude64(WrapLongitude64((S64)ppt->x + pCenter->x) - pOrigin->x);
}

S64 RelativeY(const POINT* ppt, const POINT* pCenter, const POINT* pOrigin)
{
    return (S64)ppt->y + pCenter->y - pOrigin->y;
}

// The screen row of the horizon, which differs between the bird's-eye instrument view and the
// other views. It feeds the clip-factor cache key.
S32 HorizonRow(void) { return U_VIEW_eCurrentView() == CHART_PLUS_BIRDS_EYE_INSTRUMENT_VIEW_PRIORITY ? 125 : 94; }

void LoadCamera(tsDisplay* d, i32 yaw, const i32 t[3])
{
    tsMatrix cam;
    tsMatrix_Set(&cam, yaw, T_CHART_3D_PITCH, 0, t);
    tsDisplay_MatrixMode(d, TS_MODELVIEW);
    tsDisplay_LoadMatrixx(d, &cam);
    tsDisplay_CombineMatrices(d);
}

} // namespace

// The wrap is done in 64 bits, so sums near the S32 limits do not overflow before the correction.
S32 T_CHART_3D_s32WrapLongitude(S32 x) { return (S32)WrapLongitude64(x); }

void T_CHART_3D_vUpdate3DView(NAV_VIEW_INFO* pNVI)
{
    T_CHART_3D_STATE& s = T_CHART_3D_rState();
    tsDisplay* d = &s.Display;
    const S32 width = pNVI->nWindowWidth, height = pNVI->nWindowHeight;
    // A zero-sized window, or one taller than TS_MAX_HEIGHT, leaves the renderer, the camera and
    // the clip factors as they were.
    if (width <= 0 || height <= 0 || height > TS_MAX_HEIGHT)
        return;
    // View centre relative to the dataset origin, in renderer units (MM x 256), saturated by
    // Scale256.
    const S64 X = (S64)Scale256(WrapLongitude64((S64)pNVI->ptOffsetCenterMM.x - pNVI->ptDataOrigin.x));
    const S64 Y = (S64)Scale256((S64)pNVI->ptOffsetCenterMM.y - pNVI->ptDataOrigin.y);
    // Resizing only on change keeps the viewport scale fields stable between frames.
    if (d->Width != width || d->Height != height)
        tsDisplay_Resize(d, width, height);

    const double h = (double)pNVI->fHeading * kDegToRad;
    // The eye's horizontal distance behind the centre, in renderer units.
    const double E = pNVI->nEyeOffsetMM * 256.0;

    // The view centre's column as a shift in normalised device units.
    tsDisplay_MatrixMode(d, TS_PROJECTION);
    tsDisplay_LoadIdentity(d);
    // Shifts the projection so the view centre can sit off the window's middle. For example, width
    // 800 and CenterOffset.x 600 give offset 400, and (400 << 32) / (800 << 16) = 32768, which is
    // a 0.5 shift in Q16 NDC.
    const S16 offset = (S16)(2 * pNVI->CenterOffset.x - width);
    tsDisplay_Translatex(d, (i32)(((S64)offset << 32) / ((S64)width << 16)), 0, 0);
    tsDisplay_Perspective(d, 35.0f, (float)width / (float)height, 0.1f, 10000.0f);

    tsDisplay_MatrixMode(d, TS_MODELVIEW);
    tsDisplay_LoadIdentity(d);
    // Moves the centre (X, Y) to the origin and puts the eye E back along the heading. The height
    // is half the eye offset scaled by 256; an eye offset of 2000 MM gives 256000.
    const i32 T[3] = {(i32)(std::sin(h) * E - (double)X), (pNVI->nEyeOffsetMM >> 1) << 8,
                      (i32)(std::cos(h) * E - (double)Y)};
    // Converts degrees to the matrix angle units, where 360 degrees maps to 262144. For example, a
    // heading of 90 gives 65536.
    const i32 yaw = (i32)(pNVI->fHeading * 728.1778f + 0.5f);

    if (d->UpdateOpenGlMatrix) {
        i32 rel[3];
        // 0x40000 renderer units is 1024 MM. Beyond that distance the vertex origin is rebased
        // onto the camera, and bReload asks for the terrain vertices to be rebuilt around it.
        // Otherwise the camera is loaded relative to the unchanged origin.
        if (std::llabs((S64)T[0] - d->vertOffsetX) > 0x40000 || std::llabs((S64)T[2] - d->vertOffsetY) > 0x40000) {
            d->vertOffsetX = T[0];
            d->vertOffsetY = T[2];
            s.bReload = TRUE;
            rel[0] = 0, rel[1] = T[1], rel[2] = 0;
        } else {
            rel[0] = T[0] - d->vertOffsetX, rel[1] = T[1], rel[2] = T[2] - d->vertOffsetY;
        }
        LoadCamera(d, yaw, rel);
        // The relative camera becomes the terrain matrix. The model-view is then reset so the
        // absolute camera below starts from identity.
        d->OpenGlMatrix = d->Combine;
        tsDisplay_LoadIdentity(d);
    }
    // The absolute camera leaves Combine as projection times full translation. Projection, clip
    // checks and the CalcZ/CalcX solvers all read Combine.
    LoadCamera(d, yaw, T);
    // Each update ends by refreshing the clip factors. That is a cache hit unless the window, eye
    // offset, horizon row or centre column changed.
    T_CHART_3D_vCalculateClipFactors(pNVI);
}

void T_CHART_3D_vCalculateClipFactors(NAV_VIEW_INFO* pNVI)
{
    T_CHART_3D_STATE& s = T_CHART_3D_rState();
    // Keyed on everything the trapezoid depends on but the heading: the
    // views 46 and 47 share a width but not a height or horizon row.
    const S32 row = HorizonRow();
    // The keys are stored before the push below. The nested vUpdate3DView on the heading-0 copy,
    // and the call made by the pop, therefore hit this early return instead of recursing.
    if (pNVI->nWindowWidth == s.s32LastWidth && pNVI->nEyeOffsetMM == s.s32LastEyeOffsetMM &&
        pNVI->nWindowHeight == s.s32LastHeight && row == s.s32LastHorizonRow &&
        pNVI->CenterOffset.x == s.s32LastCenterX)
        return;
    s.s32LastWidth = pNVI->nWindowWidth;
    s.s32LastEyeOffsetMM = pNVI->nEyeOffsetMM;
    s.s32LastHeight = pNVI->nWindowHeight;
    s.s32LastHorizonRow = row;
    s.s32LastCenterX = pNVI->CenterOffset.x;

    // The heading-0 camera is for the trapezoid only: it must not move the
    // vertex origin or replace the pass's terrain matrix.
    tsDisplay* d = &s.Display;
    const BOOLEAN bUpdate = d->UpdateOpenGlMatrix;
    d->UpdateOpenGlMatrix = FALSE;
    // The push saves both matrices, so the pop restores the pass's camera after the heading-0
    // camera has been loaded.
    NAV_VIEW_INFO* pCopy = T_CHART_3D_pPush3DView();
    *pCopy = *pNVI;
    pCopy->fHeading = 0.0f;
    T_CHART_3D_vUpdate3DView(pCopy);

    const S32 lon = (S32)WrapLongitude64((S64)pNVI->ptOffsetCenterMM.x - pNVI->ptDataOrigin.x);
    const S32 lat = pNVI->ptOffsetCenterMM.y - pNVI->ptDataOrigin.y;
    const S32 right = pNVI->nWindowWidth - 1;
    i32 zH = 0, zB = 0, xLH, xRH, xLB, xRB;
    // Finds the ground depth (y = 0) seen at the horizon row below the view centre. CalcX then
    // finds the ground x at the window's first and last columns at that depth.
    i32 x = Scale256(lon);
    tsDisplay_CalcZ(d, row, x, 0, &zH);
    tsDisplay_CalcX(d, 0, &x, 0, zH);
    xLH = x;
    tsDisplay_CalcX(d, right, &x, 0, zH);
    xRH = x;
    x = Scale256(lon);
    // Repeats the solve at row 479, the display's bottom row, to get the trapezoid's near edge.
    tsDisplay_CalcZ(d, 479, x, 0, &zB);
    tsDisplay_CalcX(d, 0, &x, 0, zB);
    xLB = x;
    tsDisplay_CalcX(d, right, &x, 0, zB);
    xRB = x;
    T_CHART_3D_pPop3DView();
    d->UpdateOpenGlMatrix = bUpdate;

    // Results are shifted back from renderer units to MM and made relative to the view centre.
    // Because the heading was 0, they lie along north and east in the rotated frame that
    // bClipLineTo3DView uses.
    pNVI->nClipBottom = (zB >> 8) - lat;
    pNVI->nClipLeftBottom = (xLB >> 8) - lon;
    pNVI->nClipRightBottom = (xRB >> 8) - lon;
    pNVI->nClipLeftHorizon = (xLH >> 8) - lon;
    pNVI->nClipRightHorizon = (xRH >> 8) - lon;
    // The horizon distance is taken as four times the eye offset, independent of the trapezoid.
    pNVI->nHorizonMM = pNVI->nEyeOffsetMM * 4;
}

NAV_VIEW_INFO* T_CHART_3D_pPush3DView(void)
{
    T_CHART_3D_STATE& s = T_CHART_3D_rState();
    // Entries 1..3 come from the heap. A push with the pointer above 2 would write past the
    // four-entry stack, so it reports the error and resets.
    if (s.nNVIStackPtr > 2) {
        ERROR_error(__FILE__, __LINE__, "3D View Stack Overflow");
        U_RESET_vReset(FALSE, FALSE);
    }
    tsDisplay* d = &s.Display;
    tsDisplay_MatrixMode(d, TS_PROJECTION);
    tsDisplay_PushMatrix(d);
    tsDisplay_MatrixMode(d, TS_MODELVIEW);
    tsDisplay_PushMatrix(d);
    ++s.nNVIStackPtr;
    // The new top starts as a copy of the entry below, so callers change only what differs. It is
    // freed by the matching pop.
    auto* p = (NAV_VIEW_INFO*)H_MEMORY_pvMalloc(sizeof(NAV_VIEW_INFO));
    std::memcpy((void*)p, s.apNVIStack[s.nNVIStackPtr - 1], sizeof *p);
    s.apNVIStack[s.nNVIStackPtr] = p;
    return p;
}

NAV_VIEW_INFO* T_CHART_3D_pPop3DView(void)
{
    T_CHART_3D_STATE& s = T_CHART_3D_rState();
    // Entry 0 is the embedded view and is never popped.
    if (s.nNVIStackPtr < 1) {
        ERROR_error(__FILE__, __LINE__, "3D View Stack Underflow");
        U_RESET_vReset(FALSE, FALSE);
    }
    tsDisplay* d = &s.Display;
    tsDisplay_MatrixMode(d, TS_PROJECTION);
    tsDisplay_PopMatrix(d);
    tsDisplay_MatrixMode(d, TS_MODELVIEW);
    tsDisplay_PopMatrix(d);
    tsDisplay_CombineMatrices(d);
    H_MEMORY_vFree(s.apNVIStack[s.nNVIStackPtr]);
    s.apNVIStack[s.nNVIStackPtr] = nullptr;
    --s.nNVIStackPtr;
    NAV_VIEW_INFO* top = s.apNVIStack[s.nNVIStackPtr];
    // The restored top gets its clip factors back. This is cheap when its keys match the cache.
    T_CHART_3D_vCalculateClipFactors(top);
    return top;
}

void T_CHART_3D_vProjectPoint(POINT* ppt, S32 nAltitude, const POINT* pptOffsetCenterMM, const POINT* pptDataOrigin,
                              const tsDisplay* pDisplay)
{
    // A null display selects the task's live renderer. Published copies come in through
    // ProjectOnCopy.
    const tsDisplay* d = pDisplay ? pDisplay : &T_CHART_3D_rState().Display;
    const i32 x = Scale256(RelativeX(ppt, pptOffsetCenterMM, pptDataOrigin));
    const i32 y = Scale256(RelativeY(ppt, pptOffsetCenterMM, pptDataOrigin));
    i32 sx, sy;
    // When W is zero the point is left unchanged.
    if (!tsDisplay_ProjectPoint(d, x, y, Scale256(nAltitude), &sx, &sy))
        return;
    ppt->x = sx;
    // The renderer counts rows up from the bottom. 479 - sy turns that into screen rows counted
    // down from the top of a 480-row display.
    ppt->y = 479 - sy;
}

BOOLEAN T_CHART_3D_bIn3DView(const POINT* ppt, U32 u32ClipMask, const NAV_VIEW_INFO* pNVI)
{
    // Mask 0 tests only the horizon distance. T_CHART_3D_CLIP_ALL tests the frustum and the
    // horizon. Any other mask tests only the frustum bits it names.
    const BOOLEAN bWithinHorizon = U_NAV_bDistanceLessThanOrEqual(ppt, pNVI->nHorizonMM);
    if (u32ClipMask == 0)
        return bWithinHorizon;
    const i32 x = Scale256(RelativeX(ppt, &pNVI->ptOffsetCenterMM, &pNVI->ptDataOrigin));
    const i32 y = Scale256(RelativeY(ppt, &pNVI->ptOffsetCenterMM, &pNVI->ptDataOrigin));
    // The point is tested at ground level (z = 0).
    if (!tsDisplay_ClipCheck(&T_CHART_3D_rState().Display, x, y, 0, (i32)u32ClipMask))
        return FALSE;
    return u32ClipMask == T_CHART_3D_CLIP_ALL ? bWithinHorizon : TRUE;
}

BOOLEAN T_CHART_3D_bClipLineTo3DView(POINT* ppt0, POINT* ppt1, const GP_ROTCONTEXT* pRotContext,
                                     const NAV_VIEW_INFO* pNVI)
{
    POINT p0, p1;
    // Rotates both ends into the heading-0 frame in which the clip trapezoid and horizon were
    // computed.
    U_NAV_vRotatePoint(pRotContext, ppt0, &p0);
    U_NAV_vRotatePoint(pRotContext, ppt1, &p1);
    const S32 h = pNVI->nHorizonMM;
    // The two roof edges cut the far corners from (-h/2, roofY) up to (0, h) and down to (h/2,
    // roofY). For example, h = 8000 gives roofY = 6929.
    const S32 roofY = (S32)((S64)h * 887 / 1024);
    struct Edge {
        POINT a, b;
        bool insideLeft; // the inside lies to the left of a -> b
    };
    const Edge edges[] = {
        {{pNVI->nClipRightBottom, pNVI->nClipBottom}, {pNVI->nClipRightHorizon, h}, true},
        {{pNVI->nClipLeftBottom, pNVI->nClipBottom}, {pNVI->nClipLeftHorizon, h}, false},
        {{pNVI->nClipLeftBottom, pNVI->nClipBottom}, {pNVI->nClipRightBottom, pNVI->nClipBottom}, true},
        {{-h / 2, roofY}, {0, h}, false},
        {{0, h}, {h / 2, roofY}, false},
    };
    // Parametric clip in Q16 along p0 -> p1, from 0 to 0x10000. Edges the segment enters raise t0
    // and edges it leaves lower t1. Once t0 reaches t1, no part lies inside.
    S32 t0 = 0, t1 = 0x10000;
    for (const Edge& e : edges) {
        S32 cross = 0;
        const S32 u = U_NAV_s32LineSegmentIntersection(&p0, &p1, &e.a, &e.b, &cross);
        if (u == U_NAV_PARALLEL)
            continue;
        const bool movesIn = e.insideLeft ? cross < 0 : cross > 0;
        if (movesIn) {
            if (u > t0)
                t0 = u;
        } else if (u < t1) {
            t1 = u;
        }
        if (t0 >= t1)
            return FALSE;
    }
    // The same parameters are applied to the unrotated input ends, so the caller gets clipped
    // points in its own frame.
    const S64 dx = (S64)ppt1->x - ppt0->x, dy = (S64)ppt1->y - ppt0->y;
    const POINT start = *ppt0;
    if (t0 > 0) {
        // t0 + 1 and t1 - 1 pull the ends one Q16 step inside the cut edges. For example, dx 1000
        // and t0 0x8000 move x by (0x8001 * 1000) >> 16 = 500. An uncut t1 of 0x10000 keeps ppt1
        // exact.
        ppt0->x = (S32)(start.x + (((S64)(t0 + 1) * dx) >> 16));
        ppt0->y = (S32)(start.y + (((S64)(t0 + 1) * dy) >> 16));
    }
    const S64 t1e = t1 == 0x10000 ? 0x10000 : (S64)t1 - 1;
    ppt1->x = (S32)(start.x + ((t1e * dx) >> 16));
    ppt1->y = (S32)(start.y + ((t1e * dy) >> 16));
    return TRUE;
}

namespace {

// Vertex-array units (MM x 8), kept where the vertex pass's x 32 still fits.
i32 Scale8(S64 mm)
{
    const S64 v = mm * 8;
    // 2^26 - 1 times 32 is 2147483616, still below 2^31.
    constexpr S64 kMax = (1 << 26) - 1;
    return (i32)(v > kMax ? kMax : v < -kMax ? -kMax : v);
}

// Texture coordinates of a quad's four corners on a 0..0xFFFF scale. A line uses only the first
// two.
i32 s_QuadCoords[8] = {0, 0, 0xFFFF, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF};

} // namespace

BOOLEAN T_CHART_3D_bDrawClippedLine(const POINT* ppt1, S32 nAlt1, const POINT* ppt2, S32 nAlt2,
                                    const NAV_VIEW_INFO* pNVI)
{
    tsDisplay* d = &T_CHART_3D_rState().Display;
    // Static because tsDisplay_VertexPointer keeps only the pointer, and the renderer reads the
    // array after the loop. Each call overwrites it.
    static i32 verts[6];
    const POINT* pts[2] = {ppt1, ppt2};
    const S32 alts[2] = {nAlt1, nAlt2};
    for (int k = 0; k < 2; ++k) {
        verts[3 * k] = Scale8(RelativeX(pts[k], &pNVI->ptOffsetCenterMM, &pNVI->ptDataOrigin));
        verts[3 * k + 1] = Scale8(RelativeY(pts[k], &pNVI->ptOffsetCenterMM, &pNVI->ptDataOrigin));
        verts[3 * k + 2] = Scale8(alts[k]);
    }
    // Three i32 per vertex: east, north and altitude, relative to the dataset origin.
    tsDisplay_VertexPointer(d, 3, 5, 12, verts);
    tsDisplay_TexCoordPointer(d, 2, 5, 8, s_QuadCoords);
    // Full mode makes ProcessVertices use the altitude; flat mode forces it to zero. Flat mode is
    // restored for the terrain.
    d->RenderMode = tsRM_FULL;
    // Non-zero unless both ends lie outside the same clip plane.
    const i32 visible = tsDisplay_ProcessVertices(d, 0, 2);
    d->RenderMode = tsRM_FLAT;
    if (visible) {
        static const i32 kLine[2] = {0, 1};
        tsDisplay_DrawLineStrip(d, 1, kLine);
    }
    return visible ? TRUE : FALSE;
}

void T_CHART_3D_vSetColor(COLOR nColor) { tsDisplay_SetColor(&T_CHART_3D_rState().Display, nColor); }

void T_CHART_3D_vGetTilesInCurrentDataset(BOX_BOUNDS** ppBounds, int* pnCount)
{
    // The task rewrites its table whenever the dataset changes; the reader
    // (the view task alone) gets a copy taken under the lock, which only its
    // next call replaces.
    static BOX_BOUNDS s_aCopy[T_CHART_3D_MAX_DATASET_TILES];
    T_CHART_3D_STATE& s = T_CHART_3D_rState();
    L_MUTEX_Scope<RES_DAMTILES> lock;
    // The count is clamped to 0..T_CHART_3D_MAX_DATASET_TILES, so the copy stays inside both
    // tables.
    const int n = s.nTileBounds < 0 ? 0 : s.nTileBounds > T_CHART_3D_MAX_DATASET_TILES ? T_CHART_3D_MAX_DATASET_TILES
                                                                                       : s.nTileBounds;
    std::memcpy(s_aCopy, s.aTileBounds, (size_t)n * sizeof *s_aCopy);
    *pnCount = n;
    if (n != 0)
        *ppBounds = s_aCopy;
}

BOOLEAN T_CHART_3D_bGetCopyOfActiveNVIAndDisplay(NAV_VIEW_INFO* pNVI, tsDisplay* pDisplay)
{
    T_CHART_3D_STATE& s = T_CHART_3D_rState();
    L_MUTEX_Scope<RES_CHART3D> lock;
    *pNVI = s.ActiveNVI;
    std::memcpy((void*)pDisplay, &s.ActiveDisplay, sizeof *pDisplay);
    // The copy is made even when the frame is not valid; only the returned flag tells the caller
    // whether to use it.
    return s.bActiveBufferValid;
}
