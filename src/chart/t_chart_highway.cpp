/*
 * Draws the highway pane and the overlay on 3D frames. T_CHART_vDrawHighwayView gathers scale,
 * boat, heading, cursor and map offset from the database into a local NAV_VIEW_INFO, and
 * T_CHART_vCalculateHighwayParameters derives the projection from it. The ground, the chart
 * content and the grid are then drawn afresh, or copied back from the saved picture when sameView
 * finds nothing changed. The overlay, sky, compass and dataset borders go on top on every call.
 * Grid lines are clipped by T_CHART_bPerspectiveLimitsX/Y before projection. The hooks and 3D
 * services are copied in at start-up, and an empty entry makes its step a no-op.
 */
#include "chart/t_chart_highway.h"
#include "kernel/l_seam.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "chart/t_chart_choose.h"
#include "chart/t_chart_deco.h"
#include "chart/t_chart_persp.h"
#include "chart/t_chart_scale.h"
#include "chart/t_chart_state.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "geo/nv_calc.h"
#include "geo/u_datum.h"
#include "geo/u_nav.h"
#include "graphics/g_box.h"
#include "graphics/g_color.h"
#include "graphics/gr_context.h"
#include "graphics/gr_symbol.h"

// Indexed by T_CHART_vSetDerizavoHighwayViewCustomColor (0..7). The grid uses indices 0..2, and
// the dataset borders write entry 4's value directly.
const COLOR acDerizavoCustomPaletteBlackBackground[8] = {0xDEBA, 0xDEBA, 0xDEBA, 0xFFFF,
                                                          0xFFF5, 0xFFAB, 0x0000, 0xFFFF};
const COLOR acDerizavoCustomPaletteWhiteBackground[8] = {0x0000, 0x0000, 0x0000, 0xE000,
                                                          0xC5F7, 0xFFAB, 0xFFFF, 0x0000};
// Per sky row 375 + n, the distance from CenterOffset.x at which the paint stops on either side.
// With c = 400, row 375 (step 328) is filled up to x = 72 and from x = 727.
const U32 au32SkyStepX[10] = {328, 308, 288, 269, 245, 218, 188, 154, 172, 36};

namespace {

// Colour-table entry that fills the whole pane when there is nothing to show.
constexpr U32 kEntryNoView = 100;
constexpr U32 kEntryGround = 96;
// Rows 375..384 hold the stepped sky edges, and rows 385..479 inclusive are filled solid across
// the pane.
constexpr S32 kSkyFirstLine = 375;
constexpr S32 kSkyBoxBottom = 385;
constexpr S32 kSkyTop = 479;
constexpr U32 kBlackPalette = 3; // "SPAL" of the black background
// One line each side of the centre for 8 spacings, plus the centre line: 17 parallels and 17
// meridians.
constexpr S32 kGridSteps = 17;
constexpr S32 kMinChartScale = 8;
constexpr S32 kMapVideoWidth = 2048;
constexpr S32 kMapVideoHeight = 1536;
constexpr S32 kOverzoomLevels = 8;

// Zero-initialised, so before T_CHART_HIGHWAY_vSetHooks every hook is empty and skipped.
T_CHART_HIGHWAY_HOOKS s_hooks = {};
T_CHART_3D_VIEW_SERVICES s_3DView = {};

// The last full draw and its picture.
NAV_VIEW_INFO s_NVI;
// The saved-picture key is split: CenterOffset.x is compared through this value and the rest
// through sameView against s_NVI.
S32 s_nCenterOffsetX = -1;
// -1 matches no layer, so the first draw always invalidates.
S32 s_eView = -1;
BOOLEAN s_bSavedValid = FALSE;
// Screen-sized and stored with rows reversed: bitmap row y lives in row SCREEN_HEIGHT - 1 - y.
// Only the window's columns are written, so other columns hold whatever a previous window left.
COLOR s_SavedBuffer[SCREEN_WIDTH * SCREEN_HEIGHT];

// 0 without the hook, which also means "no data-box column" to the centre, sky and
// pixels-per-metre calculations.
U32 xOrigin() { return s_hooks.pfnXOrigin != nullptr ? s_hooks.pfnXOrigin() : 0; }

S32 sat(S64 v) { return (S32)std::clamp<S64>(v, INT32_MIN, INT32_MAX); }

// Folds an x difference across the world seam by one world width. Only one fold is done, so the
// input must lie within one width of the range.
S32 wrapX(S64 x)
{
    if (x > T_CHART_WORLD_HALF_MM)
        x -= T_CHART_WORLD_WIDTH_MM;
    else if (x < -T_CHART_WORLD_HALF_MM)
        x += T_CHART_WORLD_WIDTH_MM;
    return sat(x);
}

// Floor square root: the double estimate is corrected both ways until r*r <= v < (r+1)*(r+1). For
// example v = 15 gives 3. Non-positive input gives 0.
S64 isqrt(S64 v)
{
    if (v <= 0)
        return 0;
    S64 r = (S64)sqrt((double)v);
    while (r * r > v)
        r--;
    while ((r + 1) * (r + 1) <= v)
        r++;
    return r;
}

// Tightens [lo, hi] by the bound num / den: an upper bound for a positive
// divisor when bUpperForPositive, else a lower one; skipped for den 0.
void bound(S64 num, S64 den, bool bUpperForPositive, S64* lo, S64* hi)
{
    // A zero divisor means the constraint does not involve the free coordinate, so it adds no
    // bound.
    if (den == 0)
        return;
    // Integer division truncates toward zero, so a limit may be off by one unit.
    const S64 b = num / den;
    // Dividing an inequality by a negative divisor flips it, so the sign of den decides which end
    // is tightened.
    if ((den > 0) == bUpperForPositive)
        *hi = std::min(*hi, b);
    else
        *lo = std::max(*lo, b);
}

BOOLEAN finishLimits(S64 lo, S64 hi, S32* pMin, S32* pMax)
{
    *pMin = sat(lo);
    *pMax = sat(hi);
    // Strictly less: a range that has shrunk to one point counts as empty.
    return lo < hi;
}

// Both points are unrotated MM offsets at altitude 0 and must already be clipped to the view. They
// are projected in place and then joined with the GC's current colour.
void drawProjected(NAV_VIEW_INFO* pNVI, POINT a, POINT b)
{
    U_NAV_vConvertMMToHighwayViewPixel(&a, 0, &pNVI->RotContext, &pNVI->CenterOffset, pNVI->nPixelsPerMMM,
                                       pNVI->nEyeOffsetMM);
    U_NAV_vConvertMMToHighwayViewPixel(&b, 0, &pNVI->RotContext, &pNVI->CenterOffset, pNVI->nPixelsPerMMM,
                                       pNVI->nEyeOffsetMM);
    gr_SetAbsPenPos(&pNVI->GrContext, a.x, a.y);
    gr_DrawAbsLine(&pNVI->GrContext, b.x, b.y);
}

void fillWindow(BITMAP* b, U32 entry)
{
    POINT at = {b->s32ClipLeft, b->s32ClipBottom};
    // An inverted clip means an empty window, and nothing is drawn.
    if (b->s32ClipRight < b->s32ClipLeft || b->s32ClipTop < b->s32ClipBottom)
        return;
    G_BOX_vDrawFilled(b, gCOLOR_pcolColorTable[entry], &at, (U32)(b->s32ClipRight - b->s32ClipLeft + 1),
                      (U32)(b->s32ClipTop - b->s32ClipBottom + 1));
}

// Must run before any gr_ call on nvi->GrContext. It points the context at the bitmap's buffer,
// uses the buffer's width as stride and takes the bitmap's clip box.
void initGC(NAV_VIEW_INFO* nvi)
{
    BITMAP* b = nvi->pBitmap;
    GR_CONTEXT* gc = &nvi->GrContext;
    gr_InitGC(gc, (SINT)b->__u32PixelWidthOfBuffer, b->pixels_high_full_screen, b->pBuffer);
    gc->nStride = (SINT)b->__u32PixelWidthOfBuffer;
    gr_SetClipBox(gc, b->s32ClipLeft, b->s32ClipBottom, b->s32ClipRight, b->s32ClipTop);
    gr_SetPatternStatus(gc, GR_PATTERN_OFF);
    gr_SetBitmapZoom(gc, 1, 1);
    gr_SetBitmapDirection(gc, 0);
    gr_SetTranspAttr(gc, 0, 15);
}

// Copies the window's columns between the page and the saved picture.
void copyWindow(const BITMAP* b, bool bToSaved)
{
    // The window is cut to both the screen-sized saved buffer and the bitmap. If the bitmap is
    // smaller than that rectangle, nothing is copied in either direction.
    const S32 x0 = std::max(b->s32ClipLeft, 0), x1 = std::min(b->s32ClipRight, SCREEN_WIDTH - 1);
    const S32 y0 = std::max(b->s32ClipBottom, 0), y1 = std::min(b->s32ClipTop, SCREEN_HEIGHT - 1);
    if (x1 < x0 || y1 < y0 || b->pixels_high < y1 + 1 || b->pixels_wide < x1 + 1)
        return;
    const size_t n = (size_t)(x1 - x0 + 1) * sizeof(COLOR);
    for (S32 y = y0; y <= y1; y++) {
        COLOR* page = G_BITMAP_pcolLogical(b, x0, y);
        COLOR* saved = s_SavedBuffer + x0 + (size_t)SCREEN_WIDTH * (SCREEN_HEIGHT - 1 - y);
        if (bToSaved)
            memcpy(saved, page, n);
        else
            memcpy(page, saved, n);
    }
}

bool fetchBool(FOURCHARID id)
{
    BOOLEAN v = FALSE;
    // FALSE both when the value is missing or invalid and when it is FALSE.
    return H_DATABASE_bFetchValidBoolean(id, &v) && v;
}

bool sameView(const NAV_VIEW_INFO& a, const NAV_VIEW_INFO& b)
{
    // Only these fields decide whether the saved picture is reused. A change elsewhere, such as a
    // new boat position, does not force a redraw by itself.
    return a.nChartScale == b.nChartScale && a.ptCenterMM.x == b.ptCenterMM.x && a.ptCenterMM.y == b.ptCenterMM.y &&
           a.ptOffsetCenterMM.x == b.ptOffsetCenterMM.x && a.ptOffsetCenterMM.y == b.ptOffsetCenterMM.y &&
           fabsf(a.fHeading - b.fHeading) < 0.0001f && a.CenterOffset.y == b.CenterOffset.y;
}

// Perspective chart content under the grid: only with charts, from scale 8,
// and not in an expedited redraw. FALSE when a render stopped short.
bool drawChartContent(NAV_VIEW_INFO* nvi, WINDOW_SPECIFICATION_POINTER ws)
{
    // While the scope is not in, only the grid is drawn, and the picture still counts as complete.
    const T_CHART_READS_SCOPE reads; // none while the charts reload
    if (reads.In() && T_CHART_pState()->bChartsAvailable && nvi->nChartScale >= kMinChartScale && !ws->bExpedited) {
        // Re-initialised on every call, so nothing carries over between draws except storage.
        static MAPCONTEXT2 s_Map; // view task only
        T_CHART_vInitializeMapContext(&s_Map, kMapVideoWidth, kMapVideoHeight);
        POINT rel{};
        const ERRORCODE ec = T_CHART_eChooseView(CHART_FILETYPE_NV2, nvi->nChartScale - 2, &nvi->ptOffsetCenterMM,
                                                 &s_Map, &rel, kOverzoomLevels, nullptr, nullptr, FALSE);
        // A zero resolution in the chosen header makes the chart content unusable, and the code
        // falls back to grid only.
        if (ec == CH2_STATUS_SUCCESS && s_Map.sMapHeader.slResolutionX != 0 && s_Map.sMapHeader.slResolutionY != 0) {
            const ERRORCODE el = T_CHART_eRenderPerspectiveLand(&s_Map, nvi);
            // The grid goes between the land and the lines/navaids, so lines and navaids cover it.
            T_CHART_vRenderPerspectiveLatLonLines(nvi);
            const ERRORCODE en = T_CHART_eRenderPerspectiveLandLineAndNavaids(&s_Map, nvi, TRUE,
                                                                              fetchBool(FCID_SCSN) ? TRUE : FALSE);
            // An error from either render marks the picture incomplete, so it is drawn again next
            // time.
            return !CH2_bIsError(el) && !CH2_bIsError(en);
        }
    }
    T_CHART_vRenderPerspectiveLatLonLines(nvi);
    return true;
}

} // namespace

void T_CHART_HIGHWAY_vSetHooks(const T_CHART_HIGHWAY_HOOKS* pHooks)
{
    // A null argument clears every hook.
    s_hooks = pHooks != nullptr ? *pHooks : T_CHART_HIGHWAY_HOOKS{};
}

S32 T_CHART_nCalculateHighwayEyeOffsetMM(S32 nChartScale)
{
    // Scales below 6 would shift by a negative count; 37 and up overflow.
    const S32 s = std::clamp<S32>(nChartScale, 6, 36);
    // E = 2^(s - 6). For example, scale 6 gives 1 and scale 16 gives 1024. The clamp to 36 keeps
    // 2^30 within S32.
    return (S32)((S64)1 << (s - 6));
}

S32 T_CHART_nCalculateHighwayPixelsPerMMM(S32 nChartScale)
{
    const S32 shift = 32 - nChartScale;
    // A scale above 32 gives a negative shift and a scale of 0 or less gives 32 or more; both
    // return 0, which later disables the grid.
    if (shift >= 32 || shift < 0)
        return 0;
    // With no data-box hook this is 859 / 60 = 14. At scale 20 that gives 14 << 12 = 57344. At
    // scale 1, 14 << 31 exceeds S32 and saturates to INT32_MAX.
    const S64 k = (859 - (S64)xOrigin()) / 60;
    return sat(k << shift);
}

void T_CHART_vCalculateHighwayParameters(NAV_VIEW_INFO* pNVI, S32 s32ClipLeft, S32 s32ClipRight, LAYER_ID eView)
{
    const bool bBoxes = xOrigin() != 0;
    S32 x;
    if (eView == BIRDS_EYE_VIEW_PRIORITY) {
        // The bird's-eye layer uses a fixed centre column. Other layers centre on the pane, and
        // with a data-box column the left edge counts as at least 160. For example, a clip of
        // 0..799 gives 160 + 639 / 2 = 479.
        x = bBoxes ? 496 : 400;
    } else {
        const S32 left = bBoxes ? std::max<S32>(s32ClipLeft, 160) : s32ClipLeft;
        x = left + (s32ClipRight - left) / 2;
    }
    pNVI->CenterOffset = {x, bBoxes ? 455 : 551};
    pNVI->nEyeOffsetMM = T_CHART_nCalculateHighwayEyeOffsetMM(pNVI->nChartScale);
    // 4E is the radius used by the perspective limits (16E² = (4E)²) and the length of each 3D
    // grid line either side of the centre.
    pNVI->nHorizonMM = sat(4 * (S64)pNVI->nEyeOffsetMM);
    pNVI->nPixelsPerMMM = T_CHART_nCalculateHighwayPixelsPerMMM(pNVI->nChartScale);
    const struct {
        FOURCHARID id;
        S32 v;
    } items[] = {{FCID_IBCX, pNVI->CenterOffset.x}, {FCID_IBCY, pNVI->CenterOffset.y},
                 {FCID_IBEO, pNVI->nEyeOffsetMM},    {FCID_IBPM, pNVI->nPixelsPerMMM},
                 {FCID_IBCR, s32ClipRight}};
    // Publishes the results so that other tasks can read the projection of the last highway draw.
    for (const auto& it : items)
        H_DATABASE_bUpdateEverythingS32(it.id, it.v, P_NORMAL, D_SIGNED32, nullptr, DB_NEVER_EXPIRES);
}

BOOLEAN T_CHART_bHighwayBlackBackground(void)
{
    // Falls back to 1 when "SPAL" is missing, so only a valid "SPAL" of 3 selects the black
    // background.
    U32 pal = 1;
    if (!H_DATABASE_bFetchValidU32(FCID_SPAL, &pal))
        pal = 1;
    return pal == kBlackPalette;
}

void T_CHART_vSetDerizavoHighwayViewCustomColor(U32 u32ColorIndex)
{
    // Indices above 7 leave the colour-table entry unchanged.
    if (u32ColorIndex > 7)
        return;
    gCOLOR_pcolColorTable[T_CHART_HIGHWAY_COLOR_ENTRY] = T_CHART_bHighwayBlackBackground()
                                                             ? acDerizavoCustomPaletteBlackBackground[u32ColorIndex]
                                                             : acDerizavoCustomPaletteWhiteBackground[u32ColorIndex];
}

namespace {

// One parallel and one meridian across the 3D view, in the grid's palette
// colour. The 3D projection places offsets from the viewpoint, so the lines
// are given relative to it.
void drawGrid3D(NAV_VIEW_INFO* pNVI, POINT mm, double lat, double lon)
{
    // Lines run ±H around the offset centre, one at the parallel's y and one at the meridian's x.
    // The clipping is left to pfnDrawClippedLine.
    const S32 H = pNVI->nHorizonMM;
    const S32 dy = sat((S64)mm.y - pNVI->ptOffsetCenterMM.y);
    const S32 dx = wrapX((S64)mm.x - pNVI->ptOffsetCenterMM.x);
    const struct {
        POINT a, b;
        double deg;
    } lines[] = {{{-H, dy}, {H, dy}, lat}, {{dx, -H}, {dx, H}, lon}};
    for (const auto& l : lines) {
        // Maps palette colours 16/17/18 to palette indices 0/1/2. For example, a whole degree
        // gives 16, which gives index 0.
        const S32 index = std::clamp<S32>(T_CHART_s32LatLonLineColor(l.deg) - 16, 0, 2);
        T_CHART_vSetDerizavoHighwayViewCustomColor((U32)index);
        s_3DView.pfnSetColor(gCOLOR_pcolColorTable[T_CHART_HIGHWAY_COLOR_ENTRY]);
        s_3DView.pfnDrawClippedLine(&l.a, 0, &l.b, 0, pNVI);
    }
}

// The outlines of the 3D dataset's tiles ("SCMB"), each edge whole, clipped
// to the visible region or left out.
void drawDatasetBorders(NAV_VIEW_INFO* pNVI)
{
    U32 borders = 0;
    // Borders are drawn only with the tile service present and a nonzero "SCMB".
    if (s_3DView.pfnGetTilesInCurrentDataset == nullptr || !H_DATABASE_bFetchValidU32(FCID_SCMB, &borders) ||
        borders == 0)
        return;
    const S32* b = nullptr;
    int n = 0;
    s_3DView.pfnGetTilesInCurrentDataset(&b, &n);
    // The pointer is checked too, because the service leaves it untouched when the count is 0.
    if (n <= 0 || b == nullptr)
        return;
    gCOLOR_pcolColorTable[T_CHART_HIGHWAY_COLOR_ENTRY] = T_CHART_bHighwayBlackBackground() ? 0xFFF5 : 0xC5F7;
    gr_SetColor(&pNVI->GrContext, (WL_COLOR)(T_CHART_HIGHWAY_COLOR_ENTRY - 148));
    const POINT c = pNVI->ptOffsetCenterMM;
    // Four S32 per box (south, west, north, east, MM), each turned into an offset from the offset
    // centre, with x wrapped across the seam.
    for (int i = 0; i < n; ++i, b += 4) {
        const S32 south = sat((S64)b[0] - c.y), west = wrapX((S64)b[1] - c.x);
        const S32 north = sat((S64)b[2] - c.y), east = wrapX((S64)b[3] - c.x);
        const POINT corners[4] = {{west, south}, {east, south}, {east, north}, {west, north}};
        for (int k = 0; k < 4; ++k) {
            POINT p0 = corners[k], p1 = corners[(k + 1) % 4];
            // Each of the four edges is clipped on its own; an edge with no visible part is
            // skipped.
            if (U_NAV_bClipLineToHighwayView(&p0, &p1, &pNVI->RotContext, pNVI->nEyeOffsetMM))
                drawProjected(pNVI, p0, p1);
        }
    }
}

} // namespace

BOOLEAN T_CHART_bPerspectiveLimitsX(S32 nY, S32* nMinX, S32* nMaxX, const GP_ROTCONTEXT* pRot, S32 nEyeOffsetMM)
{
    const S64 c = pRot->IntCosAngle, s = pRot->IntSinAngle, E = nEyeOffsetMM, y = nY;
    // Outside the circle of radius 4E around the viewpoint the line y = nY has no visible part, so
    // both limits are 0 and the result is FALSE.
    const S64 r2 = 16 * E * E - y * y;
    if (r2 < 0)
        return finishLimits(0, 0, nMinX, nMaxX);
    S64 hi = isqrt(r2), lo = -hi;
    // Keeps (2c - s)·x ≤ (c + 2s)·y + 1024E, with c and s the rotation context's integer cosine
    // and sine.
    bound((c + 2 * s) * y + 1024 * E, 2 * c - s, true, &lo, &hi);
    // Keeps (2c + s)·x ≥ (2s - c)·y - 1024E.
    bound((2 * s - c) * y - 1024 * E, 2 * c + s, false, &lo, &hi);
    // Keeps s·x ≥ -(c·y + 512E).
    bound(-(c * y + 512 * E), s, false, &lo, &hi);
    return finishLimits(lo, hi, nMinX, nMaxX);
}

BOOLEAN T_CHART_bPerspectiveLimitsY(S32 nX, S32* nMinY, S32* nMaxY, const GP_ROTCONTEXT* pRot, S32 nEyeOffsetMM)
{
    const S64 c = pRot->IntCosAngle, s = pRot->IntSinAngle, E = nEyeOffsetMM, x = nX;
    // The same circle and three constraints as the X version, solved for y on the line x = nX
    // instead.
    const S64 r2 = 16 * E * E - x * x;
    if (r2 < 0)
        return finishLimits(0, 0, nMinY, nMaxY);
    S64 hi = isqrt(r2), lo = -hi;
    bound((2 * c - s) * x - 1024 * E, c + 2 * s, false, &lo, &hi);
    bound((s + 2 * c) * x + 1024 * E, 2 * s - c, true, &lo, &hi);
    bound(-(s * x + 512 * E), c, false, &lo, &hi);
    return finishLimits(lo, hi, nMinY, nMaxY);
}

void T_CHART_vSet3DViewServices(const T_CHART_3D_VIEW_SERVICES* pServices)
{
    // A null argument clears every service; the 3D grid and borders are then skipped.
    s_3DView = pServices != nullptr ? *pServices : T_CHART_3D_VIEW_SERVICES{};
}

const T_CHART_3D_VIEW_SERVICES* T_CHART_p3DViewServices(void) { return &s_3DView; }

void T_CHART_vRenderPerspectiveLatLonLines(NAV_VIEW_INFO* pNVI)
{
    // An uncalculated projection (T_CHART_vCalculateHighwayParameters not run, or a scale giving
    // 0) draws nothing.
    if (pNVI == nullptr || pNVI->nPixelsPerMMM <= 0 || pNVI->nEyeOffsetMM <= 0)
        return;
    const bool b3D = pNVI->bDerizavoRender;
    if (b3D && (s_3DView.pfnSetColor == nullptr || s_3DView.pfnDrawClippedLine == nullptr))
        return;
    // The 3D view uses half the spacing. For example, 1° becomes 0.5°.
    const double s = T_CHART_dLatLonLineSpacing(pNVI->nChartScale, FALSE) / (b3D ? 2.0 : 1.0);
    POSITION c;
    if (!NV_bSucceeded(nv_MeterToDegr(&pNVI->ptCenterMM, &c)))
        return;
    DATUM_PLANE datum = DATUM_WGS_84;
    U32 u32Datum = 0;
    // With "SDTM" the centre is moved into that datum so lines fall on its round values. Each line
    // is converted back to WGS84 before going to metres.
    if (H_DATABASE_bFetchValidU32(FCID_SDTM, &u32Datum)) {
        datum = (DATUM_PLANE)u32Datum;
        double lat = c.lat, lon = c.lon;
        WGS84_2_Datum(c.lat, c.lon, &lat, &lon, datum);
        c = {lat, lon};
    }
    GR_CONTEXT* gc = &pNVI->GrContext;
    gr_SetDrawingTool(gc, STD_PEN);
    gr_SetPixelSize(gc, 1);
    gr_SetPatternStatus(gc, GR_PATTERN_OFF);
    for (S32 k = 0; k < kGridSteps; k++) {
        // The line index runs from 8 spacings below the centre's rounded value to 8 above. For
        // example, lat 47.3 with s = 0.5 gives 43.0..51.0. fmod keeps the sign, so negative values
        // round toward zero.
        const double lat = c.lat - fmod(c.lat, s) - 8 * s + k * s;
        double lon = c.lon - fmod(c.lon, s) - 8 * s + k * s;
        // One wrap suffices because the 8-step span is assumed to be less than 180°.
        if (lon > 180.0)
            lon -= 360.0;
        else if (lon < -180.0)
            lon += 360.0;
        POSITION w = {lat, lon};
        Datum_2_WGS84(datum, lat, lon, &w.lat, &w.lon);
        // Lines within 1° of either pole are skipped.
        if (w.lat > 89.0 || w.lat < -89.0)
            continue;
        POINT mm;
        if (!NV_bSucceeded(nv_DegrToMeter(&w, &mm)))
            continue;
        // The 3D path is relative to ptOffsetCenterMM, while the 2D path below uses ptCenterMM.
        if (b3D) {
            drawGrid3D(pNVI, mm, lat, lon);
            continue;
        }
        S32 lo = 0, hi = 0;
        const S32 dy = sat((S64)mm.y - pNVI->ptCenterMM.y);
        if (T_CHART_bPerspectiveLimitsX(dy, &lo, &hi, &pNVI->RotContext, pNVI->nEyeOffsetMM)) {
            // The colour comes from the datum-grid degrees, so the highlighted lines are the round
            // values in the user's datum.
            gr_SetColor(gc, (WL_COLOR)T_CHART_s32LatLonLineColor(lat));
            drawProjected(pNVI, {lo, dy}, {hi, dy});
        }
        // The meridian offset is wrapped across the seam; the parallel offset above needs no wrap.
        const S32 dx = wrapX((S64)mm.x - pNVI->ptCenterMM.x);
        if (T_CHART_bPerspectiveLimitsY(dx, &lo, &hi, &pNVI->RotContext, pNVI->nEyeOffsetMM)) {
            gr_SetColor(gc, (WL_COLOR)T_CHART_s32LatLonLineColor(lon));
            drawProjected(pNVI, {dx, lo}, {dx, hi});
        }
    }
}

void T_CHART_vDrawHighwaySky(NAV_VIEW_INFO* pNVI, BITMAP* pBitmap, LAYER_ID)
{
    if (pNVI == nullptr || pBitmap == nullptr)
        return;
    const S32 c = pNVI->CenterOffset.x, X = (S32)xOrigin();
    const S32 left = pBitmap->s32ClipLeft, right = pBitmap->s32ClipRight;
    for (S32 n = 0; n < 10; n++) {
        const S32 step = (S32)au32SkyStepX[n], y = kSkyFirstLine + n;
        // Left steps stop at the data-box column (X) and at the clip's left edge. Each row leaves
        // c-step+1..c+step-2 unpainted.
        if (X <= c - step && c - step >= left) {
            POINT at{left, y};
            G_BOX_vDrawFilled(pBitmap, T_CHART_HIGHWAY_SKY_COLOR, &at, (U32)(c - step - left + 1), 1);
        }
        if (c + step - 1 <= right) {
            POINT at{c + step - 1, y};
            G_BOX_vDrawFilled(pBitmap, T_CHART_HIGHWAY_SKY_COLOR, &at, (U32)(right - (c + step - 1) + 1), 1);
        }
    }
    // The solid band is skipped only when the clip is inverted; it spans the full clip width.
    if (right >= left) {
        POINT at{left, kSkyBoxBottom};
        G_BOX_vDrawFilled(pBitmap, T_CHART_HIGHWAY_SKY_COLOR, &at, (U32)(right + 1 - left),
                          (U32)(kSkyTop - kSkyBoxBottom + 1));
    }
}

// Only clears the flag; the saved pixels stay until the next full draw overwrites them.
void T_CHART_vInvalidateHighwayPicture(void) { s_bSavedValid = FALSE; }

void T_CHART_vDrawHighwayView(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER ws)
{
    if (pBitmap == nullptr || ws == nullptr)
        return;
    T_CHART_STATE* st = T_CHART_pState();
    // 3. The view bitmap clipped to the window.
    BITMAP pane = *pBitmap;
    // A copy with its clip narrowed to the window, so the caller's bitmap keeps its own clip.
    pane.s32ClipLeft = std::max<S32>(ws->drawWindow.s32ClipLeft, 0);
    pane.s32ClipBottom = std::max<S32>(ws->drawWindow.s32ClipBottom, 0);
    pane.s32ClipRight = std::min<S32>(ws->drawWindow.s32ClipRight, pBitmap->pixels_wide - 1);
    pane.s32ClipTop = std::min<S32>(ws->drawWindow.s32ClipTop, pBitmap->pixels_high - 1);
    // 1. Nothing to show.
    S32 nScale = 0, nLat = 0, nLon = 0;
    float fHeading = 0.0f;
    // The popup chart, a missing "SNBS" scale or an error condition blanks the pane with entry
    // 100.
    if (st->bHasChartInPopupWindow || !H_DATABASE_bFetchValidS32(FCID_SNBS, &nScale) ||
        !T_CHART_bCheckErrorConditions(&nLat, &nLon, &fHeading)) {
        fillWindow(&pane, kEntryNoView);
        return;
    }
    NAV_VIEW_INFO nvi{};
    nvi.pBitmap = &pane;
    nvi.ptBoatMM = {nLon, nLat};
    nvi.fBoatHeading = fHeading;
    // 2. The compass heading when there is one.
    float fCompass = 0.0f;
    // Only the view heading changes; fBoatHeading keeps the value from the error check.
    if (H_DATABASE_bFetchValidFloat(FCID_IHDC, &fCompass))
        fHeading = fCompass;
    // 4. Boat, or the cursor in the bird's-eye cursor view.
    nvi.ptCenterMM = nvi.ptBoatMM;
    nvi.fHeading = fHeading;
    S32 cLat = 0, cLon = 0;
    float cHdg = 0.0f;
    // The cursor view needs the hook, "ICAC" set and all three cursor values valid. Otherwise the
    // view stays on the boat.
    if (s_hooks.pfnIsMyBirdsEyeCursorView != nullptr &&
        s_hooks.pfnIsMyBirdsEyeCursorView((S32)ws->currentLayer, (S32)ws->drawWindowType) && fetchBool(FCID_ICAC) &&
        H_DATABASE_bFetchValidS32(FCID_ICLT, &cLat) && H_DATABASE_bFetchValidS32(FCID_ICLN, &cLon) &&
        H_DATABASE_bFetchValidFloat(FCID_ICHD, &cHdg)) {
        nvi.ptCenterMM = {cLon, cLat};
        nvi.fHeading = cHdg;
        nvi.bCursorActive = TRUE;
    }
    // 5. The map offset.
    nvi.ptOffsetCenterMM = nvi.ptCenterMM;
    S32 north = 0, east = 0;
    // Both "SCOT" and "SCON" must be valid. The north offset is clamped at the map's y limit and
    // the east offset wraps around the world.
    if (H_DATABASE_bFetchValidS32(FCID_SCOT, &north) && H_DATABASE_bFetchValidS32(FCID_SCON, &east)) {
        nvi.ptOffsetCenterMM.x = wrapX((S64)nvi.ptCenterMM.x + east);
        nvi.ptOffsetCenterMM.y =
            (S32)std::clamp<S64>((S64)nvi.ptCenterMM.y + north, -T_CHART_MAX_Y_MM, T_CHART_MAX_Y_MM);
    }
    // 6. Heading up; the raster context on the bitmap.
    gr_ResetRotationContext(&nvi.RotContext);
    gr_SetRotationAngle(&nvi.RotContext, (double)nvi.fHeading);
    initGC(&nvi);
    nvi.nChartScale = nScale;
    nvi.nWindowWidth = pane.s32ClipRight - pane.s32ClipLeft + 1;
    nvi.nWindowHeight = pane.pixels_high;
    nvi.bDerizavoRender = FALSE;
    // 7. Projection.
    T_CHART_vCalculateHighwayParameters(&nvi, pane.s32ClipLeft, pane.s32ClipRight, ws->currentLayer);
    // 8. The saved picture when nothing that shows in it changed.
    if (s_eView != (S32)ws->currentLayer) {
        s_eView = (S32)ws->currentLayer;
        s_bSavedValid = FALSE;
    }
    if (s_bSavedValid && s_nCenterOffsetX == nvi.CenterOffset.x && sameView(nvi, s_NVI)) {
        copyWindow(&pane, false);
    } else {
        // 9. Ground, the vendor chart's land, lines and navaids, and the grid.
        fillWindow(&pane, kEntryGround);
        const bool bComplete = drawChartContent(&nvi, ws);
        // 10. A picture cut short is not kept for the next draws.
        copyWindow(&pane, true);
        s_NVI = nvi;
        s_nCenterOffsetX = nvi.CenterOffset.x;
        s_bSavedValid = bComplete ? TRUE : FALSE;
    }
    // 11. Overlay, sky, compass.
    if (s_hooks.pfnDrawHighwayOverlay != nullptr)
        s_hooks.pfnDrawHighwayOverlay(&nvi);
    T_CHART_vDrawHighwaySky(&nvi, &pane, ws->currentLayer);
    // The compass is left out in instrument views.
    if (s_hooks.pfnDrawHighwayCompass != nullptr &&
        !(s_hooks.pfnIsMyInstrumentView != nullptr && s_hooks.pfnIsMyInstrumentView((S32)ws->currentLayer)))
        s_hooks.pfnDrawHighwayCompass(&nvi);
    // 12. Map borders.
    drawDatasetBorders(&nvi);
}

void T_CHART_vDrawDerizavoHighwayViewOverlay(NAV_VIEW_INFO* pNVI, LAYER_ID eView)
{
    // Draws into the frame's own bitmap; initGC re-targets pNVI->GrContext to it first.
    if (pNVI == nullptr || pNVI->pBitmap == nullptr)
        return;
    initGC(pNVI);
    T_CHART_vRenderPerspectiveLatLonLines(pNVI);
    if (s_hooks.pfnDrawHighwayOverlay != nullptr)
        s_hooks.pfnDrawHighwayOverlay(pNVI);
    // Navaids only with "SCSN". While the charts reload the status is T_CHART_STATUS_NO_MAP and
    // they are skipped.
    if (fetchBool(FCID_SCSN)) {
        const T_CHART_READS_SCOPE reads; // none while the charts reload
        static MAPCONTEXT2 s_Map3D; // 3D chart task only
        T_CHART_vInitializeMapContext(&s_Map3D, kMapVideoWidth, kMapVideoHeight);
        POINT rel{};
        const ERRORCODE ec = reads.In() ? T_CHART_eChooseView(CHART_FILETYPE_NV2, pNVI->nChartScale - 2,
                                                              &pNVI->ptOffsetCenterMM, &s_Map3D, &rel,
                                                              kOverzoomLevels, nullptr, nullptr, FALSE)
                                        : T_CHART_STATUS_NO_MAP;
        // Unlike the view task path, no land is drawn here, and the render status is not used.
        if (ec == CH2_STATUS_SUCCESS && s_Map3D.sMapHeader.slResolutionX != 0 &&
            s_Map3D.sMapHeader.slResolutionY != 0)
            T_CHART_eRenderPerspectiveLandLineAndNavaids(&s_Map3D, pNVI, FALSE, TRUE);
    }
    T_CHART_vDrawHighwaySky(pNVI, pNVI->pBitmap, eView);
    if (s_hooks.pfnDrawHighwayCompass != nullptr &&
        !(s_hooks.pfnIsMyInstrumentView != nullptr && s_hooks.pfnIsMyInstrumentView((S32)eView)))
        s_hooks.pfnDrawHighwayCompass(pNVI);
}

// The upward calls this module makes, for the start-up check of empty entries.
L_SEAM_DEFINE_AT(T_CHART_HIGHWAY_SEAM, T_CHART_HIGHWAY_HOOKS, &s_hooks,
    pfnDrawHighwayOverlay, pfnDrawHighwayCompass, pfnIsMyBirdsEyeCursorView, pfnIsMyInstrumentView, pfnXOrigin);
