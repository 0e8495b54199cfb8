// The chart image cache and the permanent allocator over its bitmap area.
#include "chart/t_chart_image.h"

#include <stdio.h>
#include <string.h>

#include "chart/t_chart.h"
#include "chart/t_chart_choose.h"
#include "chart/t_chart_scale.h"
#include "chart/t_chart_state.h"
#include "chart/u_chart_cache.h"
#include "chart/u_chart_generic.h"
#include "chart/u_chart_shoalbook.h"
#include "chartengine/ch2_zoom.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "geo/u_nav.h"
#include "graphics/g_bmp.h"
#include "graphics/g_color.h"
#include "kernel/l_clock.h"
#include "kernel/l_log.h"
#include "kernel/l_mutex.h"
#include "platform/p_ids.h"
#include "ui/u_view.h"

namespace {

// One slot is one full chart image. The area holds T_CHART_IMAGE_COUNT slots, and the permanent
// allocator eats into it from the top.
constexpr size_t kSlotPixels = (size_t)T_CHART_IMAGE_WIDTH * T_CHART_IMAGE_HEIGHT;
constexpr size_t kSlotBytes = kSlotPixels * sizeof(COLOR); // 1,572,864
constexpr size_t kAreaBytes = kSlotBytes * T_CHART_IMAGE_COUNT;
// A partial image is accepted only when its summed margin shortfall is below this many pixels.
constexpr S32 kShortfallBound = 3584;
constexpr U32 kChartBackground = 100; // colour-table entry of the chart background
// The cursor counts as moving for this long after its last change.
constexpr U64 kCursorSettleMs = 1000;
// The chart-plus-chart layers, in which a pane with nLeftPane 0 uses the right-hand layer
// settings.
constexpr LAYER_ID kChartPlusChartA = (LAYER_ID)45;
constexpr LAYER_ID kChartPlusChartB = (LAYER_ID)74;

// Slot i starts at i * kSlotBytes; T_CHART_pvMalloc hands out blocks downward from the end.
alignas(64) U8 s_aChartBitmapBuffer[kAreaBytes];
CHART_IMAGE s_aChartImage[T_CHART_IMAGE_COUNT];
BITMAP s_aBitmap[T_CHART_IMAGE_COUNT];
// Head of the in-use list, most recently used first and linked through pOlder; s_pOldest is its
// tail.
CHART_IMAGE* s_pNewest = nullptr;
CHART_IMAGE* s_pOldest = nullptr;
// Free list, singly linked through pOlder.
CHART_IMAGE* s_pUnused = nullptr;
// Number of leading slots not yet overlapped by allocated blocks; only these ever enter the lists.
S32 s_nChartImageCount = T_CHART_IMAGE_COUNT;
// Lowest allocated byte; the end of the area means nothing is allocated.
U8* s_pbMallocPosition = s_aChartBitmapBuffer + kAreaBytes;
bool s_bReady = false;

// Cursor-moving test of the view-side lookup.
POINT s_ptLastCursor{};
// Time of the last cursor change, or of the last call made with no cursor.
U64 s_qwCursorChangeMs = 0;

using Lock = L_MUTEX_Scope<RES_CHART_IMAGES>;

void InitBitmap(BITMAP* b, U8* pBuffer)
{
    *b = BITMAP{};
    b->pBuffer = reinterpret_cast<U32*>(pBuffer);
    b->pixels_wide = b->pixels_wide_full_screen = T_CHART_IMAGE_WIDTH;
    b->pixels_high = b->pixels_high_full_screen = T_CHART_IMAGE_HEIGHT;
    b->s32ClipLeft = b->s32ClipLeft_full_screen = 0;
    b->s32ClipBottom = b->s32ClipBottom_full_screen = 0;
    b->s32ClipRight = b->s32ClipRight_full_screen = T_CHART_IMAGE_WIDTH - 1;
    b->s32ClipTop = b->s32ClipTop_full_screen = T_CHART_IMAGE_HEIGHT - 1;
    b->__u32PixelWidthOfBuffer = T_CHART_IMAGE_WIDTH;
    b->__u32PixelHeightOfBuffer = T_CHART_IMAGE_HEIGHT;
}

// Caller holds the mutex.
void FreeAllLocked()
{
    s_pUnused = nullptr;
    // Walks from the highest usable index down, so the free list starts at slot 0. Image contents
    // stay, but every image becomes unused.
    for (S32 i = s_nChartImageCount - 1; i >= 0; i--) {
        CHART_IMAGE* p = &s_aChartImage[i];
        p->pOlder = s_pUnused;
        p->pNewer = nullptr;
        p->s32SfsSequenceNo = 0;
        s_pUnused = p;
    }
    s_pNewest = s_pOldest = nullptr;
}

void EnsureReady()
{
    // Lazy set-up on the first public call. Each public call holds the mutex around it, so the
    // set-up runs once.
    if (s_bReady)
        return;
    for (S32 i = 0; i < T_CHART_IMAGE_COUNT; i++) {
        CHART_IMAGE* p = &s_aChartImage[i];
        *p = CHART_IMAGE{};
        InitBitmap(&s_aBitmap[i], s_aChartBitmapBuffer + (size_t)i * kSlotBytes);
        p->pBitmap = &s_aBitmap[i];
        p->nChartScale = T_CHART_SCALE_PREPARING;
        p->nChartRotation = T_CHART_ROTATION_PREPARING;
    }
    s_bReady = true;
    // Called after s_bReady is set, so the set-up is not re-entered.
    FreeAllLocked();
}

// An image of a card chart that has been refused since it was drawn: its
// chart is never shown again, whatever the image's path or completeness.
bool DrawnFromRefusedChart(const CHART_IMAGE* p)
{
    // Only in CSM_NORMAL can an image be refused; other source modes keep all images.
    return U_CHART_GENERIC_eGetChartSourceMode() == CSM_NORMAL &&
           U_CHART_CACHE_bIsChartRefused(p->MapContext.sMapHeader.iChartDeviceId);
}

void Unlink(CHART_IMAGE* p)
{
    // Fixes the neighbours, or the head or tail when p sits at an end. p must be in the in-use
    // list.
    if (p->pNewer != nullptr)
        p->pNewer->pOlder = p->pOlder;
    else
        s_pNewest = p->pOlder;
    if (p->pOlder != nullptr)
        p->pOlder->pNewer = p->pNewer;
    else
        s_pOldest = p->pNewer;
    p->pOlder = p->pNewer = nullptr;
}

void PushNewest(CHART_IMAGE* p)
{
    p->pNewer = nullptr;
    p->pOlder = s_pNewest;
    // Makes p the head; an empty list also gets p as its tail.
    if (s_pNewest != nullptr)
        s_pNewest->pNewer = p;
    s_pNewest = p;
    if (s_pOldest == nullptr)
        s_pOldest = p;
}

// Caller holds the mutex; p is in the in-use list.
void ReturnLocked(CHART_IMAGE* p)
{
    Unlink(p);
    p->pNewer = nullptr;
    // A returned image loses its sequence number, so the fishing overlay is rendered afresh when
    // the slot is reused.
    p->s32SfsSequenceNo = 0;
    p->pOlder = s_pUnused;
    s_pUnused = p;
}

struct Margins {
    S32 left, right, bottom, top;
};

Margins CurrentMargins()
{
    const T_CHART_STATE* s = T_CHART_pState();
    return Margins{s->nBorderPixelsLeft, s->nBorderPixelsRight, s->nBorderPixelsBottom, s->nBorderPixelsTop};
}

// The view centre in the image's bitmap pixels.
POINT CentreInImage(const CHART_IMAGE* p, const POINT* pptCenterMM, BOOLEAN bOldEyes)
{
    POINT rel{};
    // The offset from the image's drawn centre, in the image's relative pixels, is scaled to
    // bitmap pixels by source mode. It is then rotated by the image's rotation and moved to the
    // bitmap centre. An unchanged centre lands on (w/2, h/2).
    T_CHART_vConvertMMtoRelPixel(&p->MapContext, pptCenterMM, &rel);
    double x = (double)rel.x - p->ptCenterRel.x;
    double y = (double)rel.y - p->ptCenterRel.y;
    switch (U_CHART_GENERIC_eGetChartSourceMode()) {
    case CSM_SHOALBOOK: {
        // The ratio the image was drawn with; the last pane's for an image without one.
        const double f = p->dVantlScaleAdjustment > 0 ? p->dVantlScaleAdjustment : U_CHART_GENERIC_fScaleAdjustment(nullptr);
        x *= f;
        y *= f;
        break;
    }
    case CSM_VANTELOBASEMAP:
        // The image's own ratio is used here with no fallback.
        x *= p->dVantlScaleAdjustment;
        y *= p->dVantlScaleAdjustment;
        break;
    case CSM_NORMAL:
        // With bOldEyes a chart pixel covers two bitmap pixels.
        if (bOldEyes) {
            x *= 2;
            y *= 2;
        }
        break;
    default:
        break;
    }
    // Clamps to ±2e9 before the S32 conversion.
    auto sat = [](double v) -> S32 { return v > 2e9 ? 2000000000 : v < -2e9 ? -2000000000 : (S32)v; };
    const POINT before{sat(x), sat(y)};
    POINT pt{};
    U_NAV_vRotatePoint(&p->RotContext, &before, &pt);
    pt.x = sat((double)pt.x + p->pBitmap->pixels_wide / 2);
    pt.y = sat((double)pt.y + p->pBitmap->pixels_high / 2);
    return pt;
}

S64 Shortfall(const POINT& pt, const Margins& m, S32 w, S32 h)
{
    auto pos = [](S64 v) { return v > 0 ? v : 0; };
    // Sums how far pt falls short of each margin. For example, a left margin of 100 and pt.x = 40
    // give 60, with the other three terms 0.
    return pos((S64)m.left - pt.x) + pos((S64)pt.x + m.right - w) + pos((S64)m.bottom - pt.y) +
           pos((S64)pt.y + m.top - h);
}

bool IsChartPlusChart(LAYER_ID v)
{
    return v == kChartPlusChartA || v == kChartPlusChartB;
}

// Whether the cursor counts as moving for the fishing overlay.
bool CursorMoving(const NAV_VIEW_INFO* pNVI)
{
    const U64 now = L_CLOCK_qwGetTimeInMillis();
    // Without a cursor nothing moves; the second restarts so that a cursor
    // switched on settles first.
    if (!pNVI->bCursorActive) {
        // Restarting the timer while there is no cursor means a cursor just switched on settles
        // for a full second first.
        s_qwCursorChangeMs = now;
        return false;
    }
    POINT c{};
    H_DATABASE_bFetchS32(FCID_ICLN, &c.x, nullptr, nullptr);
    H_DATABASE_bFetchS32(FCID_ICLT, &c.y, nullptr, nullptr);
    if (c.x != s_ptLastCursor.x || c.y != s_ptLastCursor.y) {
        s_ptLastCursor = c;
        s_qwCursorChangeMs = now;
        return true;
    }
    // Still moving within 1000 ms of the last change. For example, a change at t reads as moving
    // at t+1000 and as still at t+1001.
    return now - s_qwCursorChangeMs <= kCursorSettleMs;
}

void FillBackground(NAV_VIEW_INFO* pNVI, S32 x0, S32 y0, S32 w, S32 h)
{
    if (w <= 0 || h <= 0 || pNVI->pBitmap == nullptr)
        return;
    const BITMAP* b = pNVI->pBitmap;
    // Entry 100 of the colour table, or 0 while there is no table.
    const COLOR c = gCOLOR_pcolColorTable != nullptr ? gCOLOR_pcolColorTable[kChartBackground] : 0;
    // The rectangle is cut to the bitmap's clip; an empty cut writes nothing.
    const S32 xa = x0 > b->s32ClipLeft ? x0 : b->s32ClipLeft;
    const S32 xb = x0 + w - 1 < b->s32ClipRight ? x0 + w - 1 : b->s32ClipRight;
    const S32 ya = y0 > b->s32ClipBottom ? y0 : b->s32ClipBottom;
    const S32 yb = y0 + h - 1 < b->s32ClipTop ? y0 + h - 1 : b->s32ClipTop;
    for (S32 y = ya; y <= yb; y++) {
        COLOR* row = G_BITMAP_pcolLogical(b, xa, y);
        for (S32 x = xa; x <= xb; x++)
            *row++ = c;
    }
}

void RefreshFishingOverlay(NAV_VIEW_INFO* pNVI, CHART_IMAGE* p, U32 nLeftPane)
{
    const T_CHART_FISHING_SERVICES& f = T_CHART_pServices()->fishing;
    if (!T_CHART_pState()->GillmapOverlayOnOff || f.pfnRenderOverlayNeeded == nullptr)
        return;
    bool bMoving;
    const LAYER_ID view = U_VIEW_eCurrentView();
    // In chart-plus-chart, the left pane skips the cursor test while the split is
    // SPLIT_RIGHT_WINDOW, and the other pane skips it otherwise. The skipped pane counts as still
    // and does not touch the cursor timer.
    const bool bSkip = IsChartPlusChart(view) && ((nLeftPane != 0) == (U_VIEW_eCurrentSplit() == SPLIT_RIGHT_WINDOW));
    bMoving = bSkip ? false : CursorMoving(pNVI);
    if (!f.pfnRenderOverlayNeeded(p->s32SfsSequenceNo))
        return;
    // While the cursor moves, rendering is deferred and only pfnSetAclUpdated is called.
    if (bMoving) {
        if (f.pfnSetAclUpdated != nullptr)
            f.pfnSetAclUpdated();
        return;
    }
    if (f.pfnRenderOverlay == nullptr || pNVI->nPixelsPerMMM <= 0)
        return;
    POINT abs{}, centre{};
    POINT rel = p->ptCenterRel;
    // The image's drawn centre goes from relative to absolute pixels and then to metres.
    ch2_AbsolutePixels(&p->MapContext, &rel, &abs);
    ch2_PixelToMeter(&p->MapContext, &abs, &centre);
    // Each half extent is pixels · 2^20 / nPixelsPerMMM. For example, 1024 pixels at 2^20 give
    // 1024, and the box runs from centre − W to centre + W.
    const S64 W = ((S64)p->pBitmap->pixels_wide << 20) / pNVI->nPixelsPerMMM;
    const S64 H = ((S64)p->pBitmap->pixels_high << 20) / pNVI->nPixelsPerMMM;
    const POINT lo{(S32)(centre.x - W), (S32)(centre.y - H)};
    const POINT hi{(S32)(centre.x + W), (S32)(centre.y + H)};
    // Receives the sequence number by address so the service can record what it rendered.
    f.pfnRenderOverlay(pNVI, p->pBitmap, &centre, &lo, &hi, &p->s32SfsSequenceNo);
}

} // namespace

void T_CHART_vFreeAll(void)
{
    Lock lock;
    EnsureReady();
    FreeAllLocked();
}

void T_CHART_vReturnUnusedChartImage(CHART_IMAGE* p)
{
    Lock lock;
    EnsureReady();
    // A null image, or an empty in-use list, leaves everything unchanged. Otherwise p must be in
    // the in-use list.
    if (p == nullptr || s_pNewest == nullptr)
        return;
    ReturnLocked(p);
}

void T_CHART_vDropImagesOfRefusedCharts(void)
{
    Lock lock;
    EnsureReady();
    for (CHART_IMAGE* p = s_pNewest; p != nullptr;) {
        // The older neighbour is read first because ReturnLocked clears p's links.
        CHART_IMAGE* older = p->pOlder;
        if (DrawnFromRefusedChart(p))
            ReturnLocked(p);
        p = older;
    }
}

CHART_IMAGE* T_CHART_pTakeChartImage(void)
{
    Lock lock;
    EnsureReady();
    // A free slot is used first. Otherwise the least recently used image is recycled, and its
    // contents are overwritten by the caller.
    CHART_IMAGE* p = s_pUnused;
    if (p != nullptr) {
        s_pUnused = p->pOlder;
        PushNewest(p);
    } else {
        p = s_pOldest;
        // Empty only when no slot is usable, once allocations have covered the whole area.
        if (p == nullptr)
            return nullptr;
        if (p != s_pNewest) {
            Unlink(p);
            PushNewest(p);
        }
    }
    // The slot is marked as being prepared until the caller draws into it and sets its real scale
    // and rotation.
    p->nChartScale = T_CHART_SCALE_PREPARING;
    p->nChartRotation = T_CHART_ROTATION_PREPARING;
    p->s32SfsSequenceNo = 0;
    return p;
}

CHART_IMAGE* T_CHART_pGetChartImage(POINT* pptCenterMM, S32 nChartRotation, S32 nChartScale, POINT* pptCenterRel,
                                    BOOLEAN* pbCovered, BOOLEAN bHasOffset, char* ChartPathString,
                                    U8 ChartTransparency, U8 Chart_Type, BOOLEAN bOldEyes)
{
    Lock lock;
    EnsureReady();
    // Set before the checks, so pbCovered reads TRUE even when the result is nullptr.
    if (pbCovered != nullptr)
        *pbCovered = TRUE;
    if (ChartPathString == nullptr || pptCenterMM == nullptr)
        return nullptr;
    // A popup pane matches the main pane's images.
    const U8 eType = Chart_Type == CHART_TYPE_POPUP ? (U8)CHART_TYPE_MAIN : Chart_Type;
    const Margins m = CurrentMargins();
    CHART_IMAGE* pBest = nullptr;
    POINT ptBest{};
    S32 nBestDiff = 0;
    CHART_IMAGE* pPartial = nullptr;
    POINT ptPartial{};
    S64 nPartialShort = kShortfallBound;
    // Walks newest to oldest, so among equal candidates the most recently used one wins.
    for (CHART_IMAGE* p = s_pNewest; p != nullptr; p = p->pOlder) {
        const S32 nDiff = T_CHART_nAbsRotationDiff(p->nChartRotation, nChartRotation);
        // With an offset, only images drawn within 20° of the requested rotation are candidates.
        if (bHasOffset && nDiff > 20)
            continue;
        if (strncmp(ChartPathString, p->PathID, sizeof p->PathID) != 0 || p->nChartScale != nChartScale ||
            !p->bChartView || p->DepthweaveTransparency != ChartTransparency || p->Chart_Type != eType ||
            DrawnFromRefusedChart(p))
            continue;
        // Once a full match exists, an older image replaces it only if it is complete and either
        // more suitable or closer in rotation.
        if (pBest != nullptr &&
            !(p->bRenderComplete && (p->nSuitability > pBest->nSuitability || nDiff < nBestDiff)))
            continue;
        const POINT pt = CentreInImage(p, pptCenterMM, bOldEyes);
        const S32 w = p->pBitmap->pixels_wide, h = p->pBitmap->pixels_high;
        // The centre must lie strictly inside the bitmap even for a partial match.
        if (!(pt.x > 0 && pt.x < w && pt.y > 0 && pt.y < h))
            continue;
        // The pane fits around the centre with every border margin, so the image covers it fully.
        if (pt.x > m.left && pt.x < w - m.right && pt.y > m.bottom && pt.y < h - m.top) {
            pBest = p;
            ptBest = pt;
            nBestDiff = nDiff;
            continue;
        }
        const S64 nShort = Shortfall(pt, m, w, h);
        // Strictly less, so on a tie the newer partial image is kept.
        if (nShort < nPartialShort) {
            nPartialShort = nShort;
            pPartial = p;
            ptPartial = pt;
        }
    }
    // A full match wins over a partial one; pbCovered tells the caller which kind was found.
    CHART_IMAGE* pResult = pBest != nullptr ? pBest : pPartial;
    if (pResult == nullptr)
        return nullptr;
    if (pbCovered != nullptr)
        *pbCovered = pBest != nullptr ? TRUE : FALSE;
    if (pptCenterRel != nullptr)
        *pptCenterRel = pBest != nullptr ? ptBest : ptPartial;
    // The chosen image moves to the head, which puts it last in line for recycling.
    if (pResult != s_pNewest) {
        Unlink(pResult);
        PushNewest(pResult);
    }
    return pResult;
}

BOOLEAN T_CHART_bIsChartImageSuitable(NAV_VIEW_INFO* pNVI, CHART_IMAGE* pChartImage, CHART_IMAGE* pExistingChartImage,
                                      BOOLEAN bCoveredByImage)
{
    if (pNVI == nullptr || pChartImage == nullptr)
        return TRUE;
    // Allows 6 overzoom levels for card charts and 24 for other sources.
    const S32 nOverzoom = U_CHART_GENERIC_eGetChartSourceMode() == CSM_NORMAL ? 6 : 24;
    S32 s = 0;
    BOOLEAN bCovered = FALSE;
    // Writes into pChartImage's map context and into pNVI->ptCenterRel as a side effect.
    const ERRORCODE e =
        T_CHART_eChooseView(CHART_FILETYPE_NV2, pNVI->nChartScale, &pNVI->ptOffsetCenterMM, &pChartImage->MapContext,
                            &pNVI->ptCenterRel, nOverzoom, &s, &bCovered, pNVI->bOldEyes);
    // A failed choice, or a view with no height below, returns TRUE, so no new image is asked for.
    if (e != T_CHART_STATUS_DONE)
        return TRUE;
    const MAPVIEW2& v = pChartImage->MapContext.sMapView;
    if (v.sLeftBottomInMM.y == v.sRightTopInMM.y)
        return TRUE;
    // FALSE asks for a new image: none exists yet, the chart would cover the pane but the existing
    // image does not, the rotation differs by more than 5°, or the existing image is less
    // suitable.
    if (pExistingChartImage == nullptr)
        return FALSE;
    if (!bCoveredByImage && bCovered)
        return FALSE;
    if (T_CHART_nAbsRotationDiff(pExistingChartImage->nChartRotation, pNVI->nChartRotation) > 5)
        return FALSE;
    return pExistingChartImage->nSuitability >= s ? TRUE : FALSE;
}

U8 T_CHART_u8ImagePath(U32 nLeftPane, char pcPath[T_CHART_PATH_ID_SIZE], BOOLEAN* pbOverlay)
{
    const T_CHART_STATE* s = T_CHART_pState();
    U_CHART_GENERIC_vGetCurrentPathName(pcPath);
    // Forces termination whatever the path name's length.
    pcPath[T_CHART_PATH_ID_SIZE - 1] = '\0';
    const bool bRightLayers = IsChartPlusChart(U_VIEW_eCurrentView()) && nLeftPane == 0;
    // A negative overlay layer index means no overlay. The plain path is kept and the transparency
    // is 0.
    const S32 nOverlay = bRightLayers ? s->s32OverlayLayerIndexR : s->s32OverlayLayerIndex;
    if (pbOverlay != nullptr)
        *pbOverlay = nOverlay >= 0 ? TRUE : FALSE;
    if (nOverlay < 0)
        return 0;
    const char* pBase = bRightLayers ? s->pBaseCacheIDR : s->pBaseCacheID;
    const char* pOver = bRightLayers ? s->pOverlayCacheIDR : s->pOverlayCacheID;
    // The overlay path is the base and overlay cache IDs followed by "O", truncated to the buffer
    // size.
    snprintf(pcPath, T_CHART_PATH_ID_SIZE, "%s%sO", pBase != nullptr ? pBase : "", pOver != nullptr ? pOver : "");
    return bRightLayers ? s->u8DepthweaveUserDataAlphaR : s->u8DepthweaveUserDataAlpha;
}

BOOLEAN T_CHART_bRenderingAvailable(NAV_VIEW_INFO* pNVI, S32 nClipLeft, S32 nClipBottom, BOOLEAN* pbOverzoom,
                                    BOOLEAN* pbCovered, BOOLEAN* pbComplete, BOOLEAN bHasOffset, U32 nLeftPane)
{
    if (pNVI == nullptr || !T_CHART_bChartsAreLoaded())
        return FALSE;
    char path[T_CHART_PATH_ID_SIZE] = {};
    const U8 u8Transparency = T_CHART_u8ImagePath(nLeftPane, path);
    POINT ptCentre{};
    BOOLEAN bCovered = FALSE;
    CHART_IMAGE* p = T_CHART_pGetChartImage(&pNVI->ptOffsetCenterMM, pNVI->nChartRotation, pNVI->nChartScale,
                                            &ptCentre, &bCovered, bHasOffset, path, u8Transparency,
                                            nLeftPane != 0 ? (U8)CHART_TYPE_LEFT : (U8)CHART_TYPE_MAIN,
                                            pNVI->bOldEyes);
    if (p == nullptr)
        return FALSE;
    if (pbCovered != nullptr)
        *pbCovered = bCovered;
    // The pane takes the image's rotation and scale so later drawing matches the image.
    pNVI->nChartRotation = p->nChartRotation;
    pNVI->RotContext = p->RotContext;
    pNVI->nPixelsPerMMM = p->nPixelsPerMMM;

    const S32 w = pNVI->nWindowWidth, h = pNVI->nWindowHeight;
    const S32 iw = p->pBitmap->pixels_wide, ih = p->pBitmap->pixels_high;
    // The image pixel at the pane's clip corner, chosen so that the image's centre lands on
    // CenterOffset. For example, ptCentre.x = 700, CenterOffset.x = 400 and nClipLeft = 0 give sx
    // = 300.
    S32 sx = ptCentre.x - pNVI->CenterOffset.x + nClipLeft;
    S32 sy = ptCentre.y - pNVI->CenterOffset.y + nClipBottom;
    S32 dx = nClipLeft, dy = nClipBottom, cw = w, ch = h;
    // The parts of the pane beyond the image show the chart background.
    if (sx < 0) {
        FillBackground(pNVI, dx, dy, -sx, h);
        dx -= sx;
        cw += sx;
        sx = 0;
    }
    // Continuing the example, a pane 800 wide over an image 1024 wide gives 300 + 800 − 1024 = 76.
    // The rightmost 76 columns get the background and cw becomes 724.
    if (sx + cw > iw) {
        const S32 over = sx + cw - iw;
        FillBackground(pNVI, dx + cw - over, dy, over, h);
        cw -= over;
    }
    if (sy < 0) {
        FillBackground(pNVI, dx, dy, cw, -sy);
        dy -= sy;
        ch += sy;
        sy = 0;
    }
    if (sy + ch > ih) {
        const S32 over = sy + ch - ih;
        FillBackground(pNVI, dx, dy + ch - over, cw, over);
        ch -= over;
    }
    // Done before the copy, so the copied pixels include the overlay.
    RefreshFishingOverlay(pNVI, p, nLeftPane);
    if (cw > 0 && ch > 0 && pNVI->pBitmap != nullptr) {
        POINT dst{dx, dy}, src{sx, sy};
        G_BMP_vPlaceLogicalOnLogical(pNVI->pBitmap, &dst, p->pBitmap, &src, (U32)cw, (U32)ch);
    }
    if (pbOverzoom != nullptr)
        *pbOverzoom = p->MapContext.sChartView.iScaling < 0 ? TRUE : FALSE;
    if (pbComplete != nullptr)
        *pbComplete = p->bRenderComplete;
    return TRUE;
}

S32 T_CHART_nAbsRotationDiff(S32 nRotation1, S32 nRotation2)
{
    // S64 avoids overflow for extreme inputs. For example, 350 against 10 gives 340, which folds
    // to 20, and 10 against 350 gives −340, which becomes 20.
    S64 d = (S64)nRotation1 - nRotation2;
    d %= 360;
    if (d < 0)
        d += 360;
    if (d > 180)
        d = 360 - d;
    return (S32)d;
}

void* T_CHART_pvMalloc(U32 nBytes)
{
    Lock lock;
    EnsureReady();
    // Blocks stay 8-byte aligned for the control blocks carved from here.
    const size_t n = ((size_t)nBytes + 7u) & ~(size_t)7u;
    // Free bytes are everything below the current position.
    const size_t nFree = (size_t)(s_pbMallocPosition - s_aChartBitmapBuffer);
    if (n >= nFree) {
        // Callers stop opening charts; the ones already open keep working.
        log_me("T_CHART_pvMalloc failed.");
        return nullptr;
    }
    s_pbMallocPosition -= n;
    // Slots whose region reaches the allocated top are given up. The first 16-byte allocation
    // already costs the highest slot, and the count only shrinks until T_CHART_vResetMalloc.
    const S32 nSlots = (S32)((size_t)(s_pbMallocPosition - s_aChartBitmapBuffer) / kSlotBytes);
    if (nSlots < s_nChartImageCount) {
        s_nChartImageCount = nSlots;
        // Dropping a slot clears every image list, so all cached images are forgotten.
        FreeAllLocked();
    }
    return s_pbMallocPosition;
}

void T_CHART_vResetMalloc(void)
{
    Lock lock;
    EnsureReady();
    // The whole area goes back to images; blocks handed out before may then be overwritten by
    // chart images.
    s_pbMallocPosition = s_aChartBitmapBuffer + kAreaBytes;
    s_nChartImageCount = T_CHART_IMAGE_COUNT;
    FreeAllLocked();
}

void* T_CHART_vpAlloc(void)
{
    // Returns the start of the area without taking the mutex or allocating.
    return s_aChartBitmapBuffer;
}

S32 T_CHART_nChartImageCount(void)
{
    Lock lock;
    EnsureReady();
    return s_nChartImageCount;
}
