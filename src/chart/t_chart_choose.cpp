// Map view choice: which map of which open chart file serves a view, how well,
// and the engine's map context for it.
#include "chart/t_chart_choose.h"

#include <cmath>

#include "chart/t_chart_scale.h"
#include "chart/t_chart_state.h"
#include "chart/u_chart_generic.h"
#include "chartengine/ch2_layer.h"
#include "chartengine/ch2_map.h"
#include "chartengine/ch2_zoom.h"
#include "core/h_database.h"
#include "core/h_items.h"

namespace {

// Map-header range factor: metres of fMinField x zoom to the view range.
constexpr double kRangeFactor = 0.00026993904776301513;
constexpr S32 kMaxOvzSane = 24;
constexpr S32 kImageVideoWidth = 1024;
constexpr S32 kImageVideoHeight = 768;

// Subtracts or adds whole world widths until dx lies within ±T_CHART_WORLD_HALF_MM, so an
// east-west distance across the wrap line is measured the short way round.
S64 Wrap(S64 dx)
{
    while (dx > T_CHART_WORLD_HALF_MM)
        dx -= T_CHART_WORLD_WIDTH_MM;
    while (dx < -T_CHART_WORLD_HALF_MM)
        dx += T_CHART_WORLD_WIDTH_MM;
    return dx;
}

// A header from a damaged or hostile card must not reach the divisions and
// shifts below; such a map is simply not offered.
bool IsHeaderSane(const MAPHEADER2& h)
{
    // The resolutions are divisors in MarginMM, so zero or negative ones must be refused here.
    if (h.slResolutionX <= 0 || h.slResolutionY <= 0)
        return false;
    // fMinField feeds the view range of T_CHART_eChooseView; infinities, NaN, zero and negatives
    // are all refused.
    if (!std::isfinite(h.fMinField) || !(h.fMinField > 0.0f))
        return false;
    // iMaxOvz becomes a shift count in the pixel alignment (1u << iMaxOvz) and an addend of
    // ZoomOf, so it is kept within 0..kMaxOvzSane.
    if (h.sEnvLim.iMaxOvz < 0 || h.sEnvLim.iMaxOvz > kMaxOvzSane)
        return false;
    // Widened to S64 so the comparisons and the later edge differences cannot overflow 32 bits.
    const S64 l = h.slLeftInMercatorMeters, r = h.slRightInMercatorMeters;
    const S64 b = h.slBottomInMercatorMeters, t = h.slTopInMercatorMeters;
    if (l < -T_CHART_WORLD_HALF_MM || l > T_CHART_WORLD_HALF_MM || r < -T_CHART_WORLD_HALF_MM ||
        r > T_CHART_WORLD_HALF_MM)
        return false;
    // Left may exceed right, because a map may span the wrap line. Bottom must lie strictly below
    // top, and a zero width (left equal to right) is refused.
    if (b < -T_CHART_MAX_Y_MM || t > T_CHART_MAX_Y_MM || b >= t || l == r)
        return false;
    return true;
}

// A header whose left edge exceeds its right spans the wrap line, so x matches on either side:
// with left 170 and right -170 (in any unit), x = 175 and x = -175 are both inside, but x = 0 is
// not.
bool InBox(const MAPHEADER2& h, const POINT& c)
{
    if (c.y < h.slBottomInMercatorMeters || c.y > h.slTopInMercatorMeters)
        return false;
    if (h.slLeftInMercatorMeters > h.slRightInMercatorMeters)
        return c.x >= h.slLeftInMercatorMeters || c.x <= h.slRightInMercatorMeters;
    return c.x >= h.slLeftInMercatorMeters && c.x <= h.slRightInMercatorMeters;
}

// Margin in pixels at zoom z as map metres of this map.
S64 MarginMM(S32 nMargin, S32 z, S64 extent, S64 resolution)
{
    // A negative margin counts as 0. The pixel margin is scaled by 2^z and capped at a shift of 30
    // left or 62 right. Example: 10 px at z = 2 is 40 px; with extent 1000 m over 4000 px of
    // resolution, that is 40 * 1000 / 4000 = 10 m.
    S64 m = nMargin < 0 ? 0 : nMargin;
    if (z >= 0)
        m <<= (z > 30 ? 30 : z);
    else
        m >>= (-z > 62 ? 62 : -z);
    return m * extent / resolution;
}

// TRUE when the centre lies at least the pane's border margin (converted by MarginMM at zoom z)
// inside each of the four edges, so the border pixels of the view still fall on this map.
bool IsCovered(const MAPHEADER2& h, const POINT& c, S32 z)
{
    const T_CHART_STATE* s = T_CHART_pState();
    S64 width = (S64)h.slRightInMercatorMeters - h.slLeftInMercatorMeters;
    // A wrapping map has right < left; adding one world width gives its true width.
    if (width < 0)
        width += T_CHART_WORLD_WIDTH_MM;
    const S64 height = (S64)h.slTopInMercatorMeters - h.slBottomInMercatorMeters;
    const S64 toLeft = Wrap((S64)c.x - h.slLeftInMercatorMeters);
    const S64 toRight = Wrap((S64)h.slRightInMercatorMeters - c.x);
    const S64 toBottom = (S64)c.y - h.slBottomInMercatorMeters;
    const S64 toTop = (S64)h.slTopInMercatorMeters - c.y;
    return MarginMM(s->nBorderPixelsLeft, z, width, h.slResolutionX) <= toLeft &&
           MarginMM(s->nBorderPixelsRight, z, width, h.slResolutionX) <= toRight &&
           MarginMM(s->nBorderPixelsBottom, z, height, h.slResolutionY) <= toBottom &&
           MarginMM(s->nBorderPixelsTop, z, height, h.slResolutionY) <= toTop;
}

// The device id is bounds-checked before it indexes bChartDeviceIsRemovable; any id outside the
// table counts as fixed.
bool IsRemovable(const MAPHEADER2& h)
{
    const SINT id = h.iChartDeviceId;
    return id >= 0 && id < T_CHART_MAX_CHARTS && T_CHART_pState()->bChartDeviceIsRemovable[id];
}

// One candidate of T_CHART_eChooseView. d is the raw suitability, before the class offsets are
// added.
struct Pick {
    MAPHEADER2* pHeader = nullptr;
    S32 nScale = 0;
    S32 d = 0;
    bool bRemovable = false;
};

// Decides whether chart i takes part in the choice: it must be open with a best-scale table and
// headers, be of the asked file type, and be usable to the cache.
bool FileTaken(S32 i, CHART_FILETYPE eType, U_CHART_GENERIC_CHART_SOURCE_MODE eMode)
{
    const T_CHART_STATE* s = T_CHART_pState();
    if (s->MapDirectory[i] == nullptr || s->nBestChartScale[i] == nullptr || s->MapDirectory[i]->sMapHeader == nullptr)
        return false;
    // A chart refused or read past its end gives way to the next that draws.
    if (U_CHART_CACHE_eGetChartFileType(i) != eType || !U_CHART_CACHE_bIsChartUsable(i))
        return false;
    // NV2 in normal source mode: CHART_SELECT_AUTO accepts every select type but
    // CHART_SELECT_FISHNCHIP, while any other selection accepts only its own type.
    if (eType == CHART_FILETYPE_NV2 && eMode == CSM_NORMAL) {
        if (s->ChartSelect == CHART_SELECT_AUTO)
            return s->eChartSelectFileType[i] != CHART_SELECT_FISHNCHIP;
        return s->eChartSelectFileType[i] == s->ChartSelect;
    }
    return true;
}

// Zoom level of map scale M for view scale S. Example: S = 12, M = 10, iMaxOvz = 3 gives 12 + 3 -
// 10 = 5, or 6 with bBigger.
S32 ZoomOf(S32 S, const MAPHEADER2& h, S32 M, bool bBigger)
{
    return (S32)((S64)S + h.sEnvLim.iMaxOvz - M + (bBigger ? 1 : 0));
}

// Clamps v into 0..hi. When hi is negative (the window is wider than the map), the result is 0.
S32 Clamp(S64 v, S64 hi)
{
    if (v > hi)
        v = hi;
    if (v < 0)
        v = 0;
    return (S32)v;
}

} // namespace

// Sorts every map that contains the centre into three classes: F (covered, M <= S, the highest M
// wins), G (covered, M > S, the lowest M wins) and U (not covered, the highest M wins). F is taken
// before G, and G before U. Within F and G, a map on a removable device is not replaced by one on
// a fixed device.
ERRORCODE T_CHART_eChooseView(CHART_FILETYPE eChartFileType, S32 nChartScale, const POINT* pptCenterMM,
                              MAPCONTEXT2* pMapContext, POINT* pptCenterRel, S32 nAllowedOverzoomLevels,
                              S32* pnSuitability, BOOLEAN* pbCovered, BOOLEAN bOldEyes)
{
    T_CHART_STATE* s = T_CHART_pState();
    if (s->nNumCharts < 1 || pptCenterMM == nullptr || pMapContext == nullptr)
        return T_CHART_STATUS_NO_MAP;
    const U_CHART_GENERIC_CHART_SOURCE_MODE eMode = U_CHART_GENERIC_eGetChartSourceMode();
    // The larger-view zoom step of bOldEyes applies only in normal source mode.
    const bool bBigger = bOldEyes && eMode == CSM_NORMAL;
    const S32 S = nChartScale;
    const POINT C = *pptCenterMM;
    Pick F, G, U;
    // nNumCharts is capped to the table size before it bounds the loop, and iNumOfMaps to iMaxMaps
    // below it.
    const S32 nCharts = s->nNumCharts < T_CHART_MAX_CHARTS ? s->nNumCharts : T_CHART_MAX_CHARTS;
    for (S32 i = 0; i < nCharts; i++) {
        if (!FileTaken(i, eChartFileType, eMode))
            continue;
        MAPDIRECTORY2* pDir = s->MapDirectory[i];
        const S32 nMaps = pDir->iNumOfMaps < pDir->iMaxMaps ? pDir->iNumOfMaps : pDir->iMaxMaps;
        for (S32 j = 0; j < nMaps; j++) {
            MAPHEADER2& h = pDir->sMapHeader[j];
            const S32 M = s->nBestChartScale[i][j];
            // Skips maps too coarse even with overzoom. Example: S = 10 with 6 levels allowed
            // skips M = 17 but keeps M = 16.
            if ((S64)M - nAllowedOverzoomLevels > S)
                continue;
            // Cheap pruning before the header checks: a map whose M cannot beat the current F (M
            // <= F.nScale) or the current G (M >= G.nScale) is dropped. This also drops it as a U
            // candidate.
            if ((F.pHeader != nullptr && M <= F.nScale) || (G.pHeader != nullptr && M >= G.nScale))
                continue;
            if (!IsHeaderSane(h) || !InBox(h, C))
                continue;
            const S32 z = ZoomOf(S, h, M, bBigger);
            const bool bRemovable = IsRemovable(h);
            // An uncovered map keeps the highest M. Its d of M - 125 ranks it below covered maps
            // of ordinary scales.
            if (!IsCovered(h, C, z)) {
                if (U.pHeader == nullptr || M > U.nScale)
                    U = Pick{&h, M, M - 125, bRemovable};
            } else if (M > S) {
                if ((G.pHeader == nullptr || M < G.nScale) && !(G.pHeader != nullptr && G.bRemovable && !bRemovable))
                    G = Pick{&h, M, S - M, bRemovable};
            } else {
                if (!(F.pHeader != nullptr && F.bRemovable && !bRemovable))
                    F = Pick{&h, M, M - S, bRemovable};
            }
        }
    }
    Pick chosen;
    S32 nSuitability = 0;
    BOOLEAN bCovered = TRUE;
    // Suitability by class. F: M - S - 25, G: S - M - 75, each +25 when removable; U: M - 125.
    // Example, S = 12: a fixed F with M = 10 scores -27, and a removable G with M = 14 scores -52.
    if (F.pHeader != nullptr) {
        chosen = F;
        nSuitability = F.d - 25 + (F.bRemovable ? 25 : 0);
    } else if (G.pHeader != nullptr) {
        chosen = G;
        nSuitability = G.d - 75 + (G.bRemovable ? 25 : 0);
    } else if (U.pHeader != nullptr) {
        chosen = U;
        nSuitability = U.d;
        bCovered = FALSE;
    } else {
        return T_CHART_STATUS_NO_MAP;
    }
    if (pnSuitability != nullptr)
        *pnSuitability = nSuitability;
    if (pbCovered != nullptr)
        *pbCovered = bCovered;

    MAPHEADER2& h = *chosen.pHeader;
    // In this mode, S is written into the chosen header inside the chart's map directory, so later
    // choices and readers see the changed iMaxScale.
    if (eMode == CSM_VANTELOBASEMAP)
        h.iMaxScale = S;
    ch2_SetMapHeader(pMapContext, &h);
    // The walk reads the chosen map's own file, not the one an earlier
    // choice of this context left.
    pMapContext->sRecordContext.sChartContext.ChartId = h.iChartDeviceId;
    // The zoom is recomputed for the chosen map's own iMaxOvz and scale.
    const S32 z = ZoomOf(S, h, chosen.nScale, bBigger);
    ERRORCODE e = ch2_CalcMapZoom(pMapContext, z, pMapContext->sVideoSize.iWidth, pMapContext->sVideoSize.iHeight);
    if (CH2_bIsError(e))
        return e;
    POINT P{};
    POINT c = C;
    // P is the centre in this map's pixels at the new zoom, the basis of the window placed below.
    e = ch2_MeterToPixel(pMapContext, &c, &P);
    if (CH2_bIsError(e))
        return e;
    const MAPZOOM2& zoom = pMapContext->sMapZoom;
    const S64 gx = zoom.slGCSizeX, gy = zoom.slGCSizeY;
    // Mask that clears the low iMaxOvz bits. Example: iMaxOvz = 3 gives ~7, which turns x = 1234
    // into 1232.
    const S32 align = ~((S32)((1u << h.sEnvLim.iMaxOvz) - 1));
    // A gx by gy window centred on P, kept inside the map's pixel resolution and then aligned
    // down. Example: P.x = 100 with gx = 1024 clamps to 0.
    const S32 x0 = Clamp((S64)P.x - gx / 2, (S64)h.slResolutionX - gx) & align;
    const S32 y0 = Clamp((S64)P.y - gy / 2, (S64)h.slResolutionY - gy) & align;
    MAPVIEW2& v = pMapContext->sMapView;
    v.sPointScreenOrg = POINT{x0, y0};
    v.sPointLeftBottom = POINT{x0, y0};
    v.sPointRightTop = POINT{(S32)(x0 + gx), (S32)(y0 + gy)};
    v.sPointMiddle = POINT{(S32)(x0 + gx / 2), (S32)(y0 + gy / 2)};
    // The view range follows from the header's fMinField and the zoom's fEle, scaled by
    // kRangeFactor.
    v.fRange = (float)((double)h.fMinField * zoom.fEle * kRangeFactor);
    ch2_PixelToMeter(pMapContext, &v.sPointLeftBottom, &v.sLeftBottomInMM);
    ch2_PixelToMeter(pMapContext, &v.sPointRightTop, &v.sRightTopInMM);
    if (pptCenterRel != nullptr)
        T_CHART_vConvertMMtoRelPixel(pMapContext, &C, pptCenterRel);
    // Runs last, after the header, zoom and view fields above are set.
    ch2_CalcChartView(pMapContext);
    // A synthetic or damaged map may have no layer records; the view stays usable.
    (void)ch2_CountLayers(pMapContext);
    return T_CHART_STATUS_DONE;
}

// Searches only the first nNumCharts entries for a matching device id and returns the first match.
// *pResourceContext is cleared before any early FALSE.
BOOLEAN T_CHART_bGetResourceContext(RESOURCECONTEXT2** pResourceContext, SINT nChartId)
{
    if (pResourceContext == nullptr)
        return FALSE;
    *pResourceContext = nullptr;
    if (nChartId == -1)
        return FALSE;
    const T_CHART_STATE* s = T_CHART_pState();
    const S32 n = s->nNumCharts < T_CHART_MAX_CHARTS ? s->nNumCharts : T_CHART_MAX_CHARTS;
    for (S32 i = 0; i < n; i++) {
        RESOURCECONTEXT2* p = s->pResourceContext[i];
        if (p != nullptr && p->iChartDeviceId == nChartId) {
            *pResourceContext = p;
            return TRUE;
        }
    }
    return FALSE;
}

// The chart id indexes MapDirectory directly, with no search. Ids outside 0..T_CHART_MAX_CHARTS-1
// are refused.
BOOLEAN T_CHART_bGetMapDirectory(MAPDIRECTORY2** pMapDirectory, int nChartId)
{
    if (pMapDirectory == nullptr)
        return FALSE;
    *pMapDirectory = nullptr;
    if (nChartId < 0 || nChartId >= T_CHART_MAX_CHARTS)
        return FALSE;
    *pMapDirectory = T_CHART_pState()->MapDirectory[nChartId];
    return *pMapDirectory != nullptr ? TRUE : FALSE;
}

// Resets every part of the context and turns all layers off. It then chooses a map at the saved
// scale of the left pane when the navigation service says this is the left view, otherwise at the
// scale of FCID_SNCS.
BOOLEAN T_CHART_bGetCurrentMapContext(CHART_FILETYPE eChartFileType, const POINT* pptCenterMM,
                                      MAPCONTEXT2* pMapContext, RESOURCECONTEXT2** ppResourceContext)
{
    if (pMapContext == nullptr || pptCenterMM == nullptr)
        return FALSE;
    ch2_ClearMapHeader(pMapContext);
    ch2_ClearMapZoom(pMapContext);
    ch2_ClearMapView(pMapContext);
    ch2_ClearChartView(pMapContext);
    ch2_SetAllLayersOff(pMapContext);
    // Set before the choice because ch2_CalcMapZoom sizes the zoom from sVideoSize.
    pMapContext->sVideoSize.iWidth = kImageVideoWidth;
    pMapContext->sVideoSize.iHeight = kImageVideoHeight;
    BOOLEAN bOldEyes = FALSE, bValid = FALSE;
    // A missing or invalid FCID_SCOE value means bOldEyes is off.
    if (!H_DATABASE_bFetchBoolean(FCID_SCOE, &bOldEyes, &bValid, nullptr) || !bValid)
        bOldEyes = FALSE;
    const T_CHART_NAV_SERVICES& nav = T_CHART_pServices()->nav;
    const bool bLeft = nav.pfnIsMyChartPlusChartLeftView != nullptr && nav.pfnIsMyChartPlusChartLeftView(-3, -3);
    S32 nScale = 0;
    bValid = FALSE;
    // A missing, invalid or too-small scale returns FALSE before ppResourceContext is touched.
    if (!H_DATABASE_bFetchS32(bLeft ? FCID_SNCL : FCID_SNCS, &nScale, &bValid, nullptr) || !bValid ||
        nScale < T_CHART_MIN_SCALE)
        return FALSE;
    // Other chart source modes allow 24 overzoom levels instead of 6.
    const S32 nOverzoom = U_CHART_GENERIC_eGetChartSourceMode() == CSM_NORMAL ? 6 : 24;
    POINT rel{};
    const ERRORCODE e = T_CHART_eChooseView(eChartFileType, nScale, pptCenterMM, pMapContext, &rel, nOverzoom,
                                            nullptr, nullptr, bOldEyes);
    // Here all T_CHART_MAX_CHARTS entries are searched, not only the first nNumCharts; a failed
    // choice leaves NULL.
    if (ppResourceContext != nullptr) {
        *ppResourceContext = nullptr;
        if (e == T_CHART_STATUS_DONE) {
            const T_CHART_STATE* s = T_CHART_pState();
            for (S32 i = 0; i < T_CHART_MAX_CHARTS; i++) {
                RESOURCECONTEXT2* p = s->pResourceContext[i];
                if (p != nullptr && p->iChartDeviceId == pMapContext->sMapHeader.iChartDeviceId) {
                    *ppResourceContext = p;
                    break;
                }
            }
        }
    }
    // TRUE whenever a scale was read; whether a map was chosen shows only through
    // *ppResourceContext.
    return TRUE;
}
