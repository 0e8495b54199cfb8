// The lake-chart render adapter of the chart-source switch.
#include "chart/u_chart_shoalbook.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "chart/t_chart_render.h"
#include "chart/u_chart_generic.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/h_units.h"
#include "geo/nv_calc.h"
#include "geo/u_convert.h"
#include "geo/u_nav.h"
#include "graphics/g_bitmap.h"
#include "kernel/l_log.h"
#include "lakechart/cl_files.h"

namespace {

// Ratio last worked out by U_CHART_GENERIC_fScaleAdjustment; it stays in force while a pane has no
// scale or the card has no levels, and is reset to 1.0 whenever another chart source is active.
double s_fScaleAdjustment = 1.0;

// The five per-pane settings: colours, contours, highlight depth, highlight
// range, safety depth.
struct PaneKeys {
    FOURCHARID colours, contours, highlight, range, safety;
    bool coloursSigned;
};
// The base keys serve when the pane does not show the main pane's overlay layer; the left and
// right copies hold their colour setting as a signed value, the base one as unsigned.
constexpr PaneKeys kBaseKeys{FCID_SCDC, FCID_SCCL, FCID_SCHD, FCID_SCHR, FCID_SCHZ, false};
constexpr PaneKeys kLeftKeys{FCID_SCOC, FCID_SCOL, FCID_SCOD, FCID_SCOQ, FCID_SCOZ, true};
constexpr PaneKeys kRightKeys{FCID_SCRC, FCID_SCRL, FCID_SCRD, FCID_SCRQ, FCID_SCRZ, true};

// Ground metres per pane pixel at the pane's centre; 0 without a scale.
double WantedScale(const NAV_VIEW_INFO* pNVI)
{
    const U16 s = U_NAV_u16ScalingMMPerKm(pNVI->ptCenterMM.y);
    if (s == 0 || pNVI->nPixelsPerMMM <= 0)
        return 0.0;
    // Example: s = 1024 and nPixelsPerMMM = 1048576 give 1024 / 1024 * 1048576 / 1048576 = 1.0.
    return 1024.0 / s * 1048576.0 / pNVI->nPixelsPerMMM;
}

// A depth setting (metres) in the card's depth units: quarter metres on
// metric cards, else rounded feet; 0 when missing.
int DepthSetting(FOURCHARID id, bool metric)
{
    float m = 0;
    if (!H_DATABASE_bFetchValidFloat(id, &m))
        return 0;
    // Truncated to whole quarter metres: 2.3 m becomes 9.
    if (metric)
        return (int)(m * 4.0f);
    // Rounded to the nearest foot: 2 m is 6.56 ft, which becomes 7.
    return (int)lround(dGenericConvert(m, U_METRES, U_FEET));
}

// Does the pane show the main pane's overlay layer? FALSE with *pbDraw FALSE
// when that layer is chosen but gone.
bool UsesPaneCopies(bool* pbDraw)
{
    *pbDraw = true;
    S32 overlay = -1;
    // With no overlay setting, or a negative one, the pane uses the base keys and still draws.
    if (!H_DATABASE_bFetchValidS32(FCID_CLMO, &overlay) || overlay < 0)
        return false;
    const char* id = U_CHART_GENERIC_pGetChartCacheID((U32)overlay);
    if (id == nullptr) {
        *pbDraw = false;
        return false;
    }
    printf("[%d]%s: pCacheID %s\n", __LINE__, "U_CHART_GENERIC_pGetChartCacheID", id);
    // Copies are used only when the overlay's cache id is the very layer the instance is pointed
    // at.
    return strcmp(id, U_CHART_GENERIC_pcCurrentChartPath()) == 0;
}

void FillParams(const NAV_VIEW_INFO* pNVI, const PaneKeys& keys, ClRenderChartParams* p)
{
    // Every library field not set below stays zero.
    memset(p, 0, sizeof *p);
    POSITION pos = {};
    nv_MeterToDegr(&pNVI->ptOffsetCenterMM, &pos);
    p->dblLatitude = pos.lat;
    p->dblLongitude = pos.lon;
    p->dblScale = WantedScale(pNVI);
    U32 orientation = 0;
    const bool oriented = H_DATABASE_bFetchValidU32(FCID_SCOR, &orientation);
    // Orientation 1 without a rotation is drawn north up, like 0.
    p->bIsNorthUp = pNVI->nChartRotation == 0 && !(oriented && orientation == 2);
    p->iHeadingRotation = pNVI->nChartRotation;
    const bool metric = IsDepthweaveMetric() == 1;
    p->iLakeLevelOffset = DepthSetting(FCID_SCLO, metric);
    p->iHighLightSBMLakes = 0;
    p->iSeamless = 0;
    // Four depth colours unless the pane's colour setting is stored.
    p->iWantDepthColors = 4;
    if (keys.coloursSigned) {
        S32 v = 0;
        if (H_DATABASE_bFetchValidS32(keys.colours, &v))
            p->iWantDepthColors = v;
    } else {
        U32 v = 0;
        if (H_DATABASE_bFetchValidU32(keys.colours, &v))
            p->iWantDepthColors = (int)v;
    }
    U32 contours = 1;
    // Contour lines are on unless the setting is stored and equals 0.
    p->iWantContourLines = H_DATABASE_bFetchValidU32(keys.contours, &contours) && contours == 0 ? 0 : 1;
    p->iHighlightDepth = DepthSetting(keys.highlight, metric);
    p->iHighlightDepthRange = DepthSetting(keys.range, metric);
    p->iSafetyDepth = DepthSetting(keys.safety, metric);
    // Safety depths are shown only when the safety setting converted to a non-zero depth.
    p->bShowSafetyDepths = p->iSafetyDepth != 0;
}

COLOR Rgb565(const ClColor& c)
{
    // Keeps the top 5, 6 and 5 bits: red 0xFF, green 0x80, blue 0x40 give 0xF800 | 0x0400 | 0x0008
    // = 0xFC08.
    return (COLOR)(((c.ucRed & 0xF8) << 8) | ((c.ucGreen & 0xFC) << 3) | (c.ucBlue >> 3));
}

// The label fonts of a card are optional: their errors leave a composed image. So
// does a tile file the library refused: the rest of the lake is drawn.
bool ImageComposed(ClError e)
{
    // Any other error, such as a failed render, discards the image.
    return e == clError_Success || e == clError_FontFileIo || e == clError_FontFileMissing ||
           e == clError_FontFileEmpty || e == clError_FontFileInvalid || e == clError_ChartFileIo;
}

} // namespace

void U_CHART_GENERIC_vConvertImage(const ClBitmap* pImage, const ClPalette* pPalette, BITMAP* pBitmap)
{
    COLOR cache[CL_PALETTE_SIZE];
    bool known[CL_PALETTE_SIZE] = {};
    // Only the overlap of image and buffer is copied; extra image columns or rows are dropped.
    const int w = pImage->iWidth < (int)pBitmap->__u32PixelWidthOfBuffer ? pImage->iWidth
                                                                          : (int)pBitmap->__u32PixelWidthOfBuffer;
    const int h = pImage->iHeight < pBitmap->pixels_high_full_screen ? pImage->iHeight : pBitmap->pixels_high_full_screen;
    COLOR* base = reinterpret_cast<COLOR*>(pBitmap->pBuffer);
    for (int r = 0; r < h; ++r) {
        // The source stride is the image width, not the clamped width.
        const unsigned char* src = pImage->pData + (size_t)r * (size_t)pImage->iWidth;
        // Destination rows are counted up from the bitmap's last full-screen row, so image row 0
        // lands on the bottom row.
        COLOR* dst = base + (size_t)pBitmap->__u32PixelWidthOfBuffer * (size_t)(pBitmap->pixels_high_full_screen - 1 - r);
        int last = -1;
        COLOR colour = 0;
        for (int x = 0; x < w; ++x) {
            const int i = src[x];
            // Runs of one palette index reuse the colour already converted, and each index is
            // converted at most once per call.
            if (i != last) {
                if (!known[i]) {
                    cache[i] = Rgb565(pPalette->colors[i]);
                    known[i] = true;
                }
                colour = cache[i];
                last = i;
            }
            dst[x] = colour;
        }
    }
}

BOOLEAN U_CHART_GENERIC_bShoalbookRenderParams(const NAV_VIEW_INFO* pNVI, BOOLEAN bRight, ClRenderChartParams* pParams)
{
    bool draw = true;
    const bool copies = UsesPaneCopies(&draw);
    // Without copies the base keys serve either pane; bRight picks a copy set only when copies are
    // in use.
    FillParams(pNVI, copies ? (bRight ? kRightKeys : kLeftKeys) : kBaseKeys, pParams);
    return draw ? TRUE : FALSE;
}

ERRORCODE U_CHART_GENERIC_vRenderChart_Shoalbook(NAV_VIEW_INFO* pNVI, BOOLEAN bRight)
{
    U_CHART_GENERIC_ChartInstance_Shoalbook* sb = U_CHART_GENERIC_pShoalbookInstance();
    // No open lake-chart instance counts as done: there is nothing to draw.
    if (sb->pSbmInstance == nullptr)
        return T_CHART_STATUS_DONE;
    ClRenderChartParams params;
    if (!U_CHART_GENERIC_bShoalbookRenderParams(pNVI, bRight, &params))
        return T_CHART_STATUS_ABORTED;
    BITMAP* bm = pNVI->pBitmap;
    if (bm == nullptr || bm->pBuffer == nullptr || sb->clBitmap.pData == nullptr || sb->pSbmPalette == nullptr)
        return T_CHART_STATUS_ABORTED;
    // The 8-bit block holds the map it was allocated for, never more.
    sb->clBitmap.iWidth = bm->pixels_wide < sb->nBitmapWidth ? bm->pixels_wide : sb->nBitmapWidth;
    sb->clBitmap.iHeight = bm->pixels_high < sb->nBitmapHeight ? bm->pixels_high : sb->nBitmapHeight;
    if (sb->clBitmap.iWidth <= 0 || sb->clBitmap.iHeight <= 0)
        return T_CHART_STATUS_ABORTED;
    const ClError e = ClRenderChart(sb->pSbmInstance, &params, &sb->clBitmap, U_CHART_GENERIC_bAbortCallBack_Shoalbook,
                                    nullptr);
    // A stop asked for through the abort poll is reported to the chart task's checkpoint before
    // the abort status returns.
    if (e == clError_ChartRenderAbort) {
        T_CHART_bCheckpointDetailed();
        return T_CHART_STATUS_ABORTED;
    }
    if (!ImageComposed(e))
        return T_CHART_STATUS_ABORTED;
    if (e == clError_ChartFileIo)
        log_me("lake chart: a tile file was refused; the chart is kept without it");
    else if (e != clError_Success)
        log_me("lake chart: labels without their font (%d); the chart is kept", (int)e);
    // The pane bitmap is only written once the image counts as composed.
    U_CHART_GENERIC_vConvertImage(&sb->clBitmap, sb->pSbmPalette, bm);
    return T_CHART_STATUS_DONE;
}

int U_CHART_GENERIC_bAbortCallBack_Shoalbook(ClInstanceHandle /*hInstance*/, void* /*pData*/)
{
    // Polled by the library during ClRenderChart.
    return T_CHART_bAbortDetailedRender() ? 1 : 0;
}

double U_CHART_GENERIC_fScaleAdjustment(const NAV_VIEW_INFO* pNVI)
{
    if (U_CHART_GENERIC_eGetChartSourceMode() != CSM_SHOALBOOK) {
        s_fScaleAdjustment = 1.0;
        return 1.0;
    }
    // A NULL pane only reads the ratio kept from the last call.
    if (pNVI == nullptr)
        return s_fScaleAdjustment;
    const double wanted = WantedScale(pNVI);
    // ClAdjustToClosestScale is asked only for a positive scale. Example: wanted 3.0 against a
    // card scale of 2.0 gives a ratio of 1.5.
    const double card = wanted > 0 ? ClAdjustToClosestScale(wanted) : 0.0;
    // A pane without a scale, or a card without levels, keeps the last ratio.
    if (wanted > 0 && card > 0)
        s_fScaleAdjustment = wanted / card;
    return s_fScaleAdjustment;
}
