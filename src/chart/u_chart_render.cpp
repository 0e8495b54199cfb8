/*
 * Draws a map from a chart card into a graphics context through the chart engine.
 * U_CHART_RENDER_eInstallArt sets the palette, fonts and pattern hooks.
 * U_CHART_RENDER_eOpenCardFolder opens the first ".NV2" chart file, in alphabetical order, and
 * loads its map directory. U_CHART_RENDER_eDraw then checks the size, sets up the map and text
 * resources in the static s_sMap and s_sResource through U_CHART_RENDER_eSetUpMap, prepares
 * rotation, polygon fill and the drawing window, paints the paper, and draws layers. All of this
 * shares static state, so one draw runs at a time. U_CHART_RENDER_vGetSkipped reads what the last
 * draw left in s_sMap.
 */
#include "chart/u_chart_render.h"

#include "chart/u_chart_cache.h"
#include "chartengine/ch2_layer.h"
#include "chartengine/ch2_map.h"
#include "chartengine/ch2_try.h"
#include "chartengine/ch2_text.h"
#include "chartengine/ch2_zoom.h"
#include "chartengine/pl_line.h"
#include "chartengine/plt_patterns.h"
#include "chartengine/pltr_layer.h"
#include "graphics/gr_art.h"
#include "graphics/gr_context.h"
#include "graphics/gr_font.h"
#include "graphics/gr_polyfill.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <strings.h>

namespace {

// The paper: 15 by day; the engine draws night charts on 0.
constexpr WL_COLOR kPaperDay = 15;
constexpr WL_COLOR kPaperNight = 0;
// The inverse mask is sized for the largest view allowed. This is why eDraw refuses anything
// larger.
constexpr SINT kMaxWords = GR_INVERSE_MASK_WORDS(U_CHART_RENDER_MAX_WIDTH, U_CHART_RENDER_MAX_HEIGHT);

// Shared by the fill descriptor and the window's fill data.
SINT s_aPolyFillMem[GR_POLYFILL_MEM_SINT];
U32 s_au32InverseMask[kMaxWords];
RESOURCECONTEXT2 s_sResource;
MAPCONTEXT2 s_sMap;
// Reset by each eDraw from the view's s32CheckpointCalls.
S32 s_s32CheckpointLeft = 0; // polls before the stop; 0: never stops
// Set only after an install succeeds, so a failed install is tried again on the next call.
bool s_bSetsInstalled = false;

BOOL Checkpoint(void)
{
    if (s_s32CheckpointLeft <= 0)
        return FALSE;
    // Starting from 3, the calls answer FALSE, FALSE, TRUE, and then FALSE from then on, since the
    // count has reached 0.
    return --s_s32CheckpointLeft == 0 ? TRUE : FALSE;
}

bool IsChartFile(const char* name)
{
    const size_t n = std::strlen(name);
    // The name must be longer than the suffix: "A.nv2" matches, while ".NV2" alone does not.
    return n > 4 && strcasecmp(name + n - 4, ".NV2") == 0;
}

} // namespace

void U_CHART_RENDER_vDefaultView(U_CHART_RENDER_VIEW* pView)
{
    std::memset(pView, 0, sizeof *pView);
    // A negative power makes eSetUpMap use the map's own maximum scale.
    pView->s32Power = -1;
    pView->ePresentation = PL_TOGGLE_US;
    pView->eDispMode = PL_DISPMODE_DAY;
    pView->ucDepthContour = 255;
    pView->eDetail = PL_STANDARD;
}

ERRORCODE U_CHART_RENDER_eInstallArt(PL_DISPLAYMODE eDispMode)
{
    ERRORCODE first = CH2_STATUS_SUCCESS;
    // Keeps the first error but lets every later step run, so one failing font does not stop the
    // rest.
    auto keep = [&first](ERRORCODE e) {
        if (CH2_bIsError(e) && first == CH2_STATUS_SUCCESS)
            first = e;
    };
    keep(gr_SetColorPalette(eDispMode == PL_DISPMODE_NIGHT ? acCartographyPaletteBlackBackground
                                                           : acCartographyPaletteWhiteBackground));
    // Static, so the font addresses passed to gr_AddFont stay valid after this function returns.
    static GR_FONT s_asFonts[GR_FONT_SLOTS];
    void (*const init[GR_FONT_SLOTS])(GR_FONT*) = {fnt_INIT_Rudiraras06x09,       fnt_INIT_Rudiraras06x11,
                                                   fnt_INIT_Rudiraras09x15,       fnt_INIT_Rudiraras12x17_OldEy,
                                                   fnt_INIT_Rudiraras12x21_OldEy, fnt_INIT_Rudiraras18x29_OldEy};
    for (SINT i = 0; i < GR_FONT_SLOTS; i++) {
        init[i](&s_asFonts[i]);
        keep(gr_AddFont(i, &s_asFonts[i]));
    }
    keep(gr_SetPatternLineHooks(gf_DrawUndulatedLine, gf_DrawCrossLine));
    if (!s_bSetsInstalled) {
        const ERRORCODE e = plt_InstallPatternsAndBitmaps();
        s_bSetsInstalled = !CH2_bIsError(e);
        keep(e);
    }
    return first;
}

ERRORCODE U_CHART_RENDER_eOpenCardFolder(const char* pcFolder, SINT* pChartId, MAPHEADER2* pHeaders, SINT nMaxMaps,
                                         SINT* pnMaps)
{
    *pChartId = -1;
    *pnMaps = 0;
    const std::string dir = std::string(pcFolder) + "/RUDIRARA/CHARTS";
    struct dirent** list = nullptr;
    // A missing folder makes scandir return −1, and the loop does not run. Every entry is freed,
    // including those after the chosen file.
    const int n = scandir(dir.c_str(), &list, nullptr, alphasort);
    std::string path;
    for (int i = 0; i < n; i++) {
        if (path.empty() && IsChartFile(list[i]->d_name))
            path = dir + "/" + list[i]->d_name;
        std::free(list[i]);
    }
    std::free(list);
    if (path.empty())
        return CH2_STATUS_NO_MAP_DIRECTORY;
    const U32 slot = U_CHART_CACHE_u32OpenChartFile(DEVICE_MOVINAND, path.c_str(), CHART_FILETYPE_NV2);
    if (slot == U_CHART_CACHE_NO_SLOT)
        return CH2_STATUS_NO_MAP_DIRECTORY;
    // The cache slot number serves as the chart id, for both the engine and the caller.
    CHARTCONFIG2 chart{(SINT)slot, FALSE, 1};
    MAPDIRECTORY2 directory{0, nMaxMaps, pHeaders};
    ch2_ClearMapDirectory(&directory);
    // *pChartId is set even when loading fails. Maps loaded before an error still count as
    // success.
    const ERRORCODE e = ch2_LoadMapDirectory(&chart, &directory, nullptr);
    *pChartId = (SINT)slot;
    *pnMaps = directory.iNumOfMaps;
    if (CH2_bIsError(e) && directory.iNumOfMaps <= 0)
        return e;
    return directory.iNumOfMaps > 0 ? CH2_STATUS_SUCCESS : CH2_STATUS_NO_MAP_DIRECTORY;
}

ERRORCODE U_CHART_RENDER_eSetUpMap(SINT chartId, const MAPHEADER2* pHeader, const U_CHART_RENDER_VIEW* pView,
                                   SINT width, SINT height, MAPCONTEXT2* pMap, RESOURCECONTEXT2* pResource)
{
    if (!ch2_IsMapUsable(pHeader))
        return CH2_STATUS_NO_PIXEL_SIZE;
    std::memset(pMap, 0, sizeof *pMap);
    pMap->sRecordContext.sChartContext.ChartId = chartId;
    CH2_TRY(ch2_ClearMapHeader(pMap));
    CH2_TRY(ch2_SetMapHeader(pMap, pHeader));
    CH2_TRY(ch2_ClearMapZoom(pMap));
    CH2_TRY(ch2_ClearMapView(pMap));
    CH2_TRY(ch2_ClearChartView(pMap));
    // A view power of −1 takes iMaxScale from the header.
    const SINT power = pView->s32Power < 0 ? pHeader->iMaxScale : pView->s32Power;
    CH2_TRY(ch2_CalcMapZoom(pMap, power, width, height));
    // By default the view centres on the middle of the map's pixel resolution. A given centre is
    // converted from degrees instead.
    POINT centre{(S32)(pHeader->slResolutionX / 2), (S32)(pHeader->slResolutionY / 2)};
    if (pView->bCentreGiven) {
        POSITION pos = pView->sCentre;
        CH2_TRY(ch2_DegrToPixel(pMap, &pos, &centre));
    }
    BOOL bCentred = FALSE;
    CH2_TRY(ch2_CalcMapView(pMap, &centre, 0, &bCentred));
    CH2_TRY(ch2_CalcChartView(pMap));
    CH2_TRY(ch2_CountLayers(pMap));
    // Nothing in the engine sets it, and the pixel-box filter reads it.
    pMap->sVideoSize.iWidth = width;
    pMap->sVideoSize.iHeight = height;

    std::memset(pResource, 0, sizeof *pResource);
    pResource->iChartDeviceId = chartId;
    UINT32 count = 0;
    // Texts are loaded only when the card lists languages, and "EN" is chosen. Any failure here
    // except a removed card is dropped.
    ERRORCODE e = ch2_LoadLanguageDirectory(chartId, pResource, &count);
    if (e == CH2_STATUS_SUCCESS && count > 0) {
        e = ch2_SelectLanguage(pResource, "EN");
        if (!CH2_bIsError(e))
            e = ch2_LoadTextResourceTable(pResource);
    }
    // A chart without texts still draws; only a card that went away ends it here.
    if (e == CH2_STATUS_CARD_REMOVED)
        return e;
    return CH2_STATUS_SUCCESS;
}

ERRORCODE U_CHART_RENDER_eDraw(SINT chartId, const MAPHEADER2* pHeader, const U_CHART_RENDER_VIEW* pView,
                               GR_CONTEXT* gc, SINT width, SINT height)
{
    // The fill memory and the inverse mask are sized for the maximum, so larger views are refused
    // before any setup.
    if (width <= 0 || height <= 0 || width > U_CHART_RENDER_MAX_WIDTH || height > U_CHART_RENDER_MAX_HEIGHT)
        return CH2_STATUS_NO_PIXEL_SIZE;
    CH2_TRY(U_CHART_RENDER_eSetUpMap(chartId, pHeader, pView, width, height, &s_sMap, &s_sResource));

    static GP_ROTCONTEXT s_sRot;
    gr_ResetRotationContext(&s_sRot);
    if (gr_SetRotationAngle(&s_sRot, pView->dRotationDeg) != 0x80000000u)
        gr_ResetRotationContext(&s_sRot);
    static GL_POLYFILL s_sFill;
    CH2_TRY(gr_PolyFillInit(&s_sFill, width, height, s_aPolyFillMem));
    // Cleared for each draw, so nothing masked by the previous chart carries over.
    std::memset(s_au32InverseMask, 0, sizeof s_au32InverseMask);
    CH2_TRY(gr_PolyFillSetInverseMask(&s_sFill, s_au32InverseMask));

    // Static, so the addresses given to pltr_InitWL stay valid after this function returns.
    static POINT s_sCentreRel, s_sCentrePixel;
    s_sCentreRel = POINT{width / 2, height / 2};
    s_sCentrePixel = s_sCentreRel;
    static PLTK_WINDOWINFO s_sWindow;
    CH2_TRY(pltr_InitWL(&s_sWindow, gc, &s_sRot, &s_sCentreRel, &s_sCentrePixel));
    s_sWindow.plReOeData.pPolyFillDescr = &s_sFill;
    s_sWindow.plReOeData.pPolyFillMem = s_aPolyFillMem;
    s_sWindow.plReOeData.oldEyesValue = pView->bLargeSymbols ? PL_TOGGLE_ON : PL_TOGGLE_OFF;
    s_sWindow.pCheckpointFunction = Checkpoint;
    pltr_SetLayerCallback(&s_sWindow, pView->pfnLayerCode);
    // A count of 0 or less leaves Checkpoint always answering FALSE.
    s_s32CheckpointLeft = pView->s32CheckpointCalls > 0 ? pView->s32CheckpointCalls : 0;

    // The chart task's options; the chart-detail lists come with the layer settings.
    PLT_CONSTDBASE cdb;
    std::memset(&cdb, 0, sizeof cdb);
    cdb.DepthUnit = PL_METERS;
    cdb.ucDepthContour = pView->ucDepthContour;
    cdb.ucSafetyContour = pView->ucSafetyContour;
    cdb.pRotateInfo = &s_sRot;
    cdb.pPolyFillDescr = &s_sFill;
    cdb.LightSectorsOn = PL_TOGGLE_ON;
    cdb.OldEyesOn = pView->bLargeSymbols ? PL_TOGGLE_ON : PL_TOGGLE_OFF;
    cdb.PresentationType = pView->ePresentation;
    cdb.PortogueseSeabedAreaOn = PL_TOGGLE_ON;
    cdb.DispMode = pView->eDispMode;
    cdb.ChartDetail = pView->eDetail;
    cdb.APViewType = AP_NONE;

    CH2_TRY(plt_SetLayerOnOff(&s_sWindow, &s_sMap, 2, nullptr, nullptr));
    if (pView->bGroupMask) {
        // Bit g of the mask switches group g on or off. A mask also turns the detailed level into
        // the user level.
        for (SINT g = 0; g < PL_GROUPS; g++)
            s_sWindow.pltGroupOn[g] = (pView->u64GroupMask >> g) & 1u ? 1 : 0;
        if (cdb.ChartDetail == PL_DETAILED)
            cdb.ChartDetail = PL_USER;
    }

    gr_SetGMode(gc, 0);
    gr_SetPatternStatus(gc, 0);
    // The whole view is first filled with the paper colour for day or night.
    gr_SetColor(gc, cdb.DispMode == PL_DISPMODE_NIGHT ? kPaperNight : kPaperDay);
    gr_DrawRectangle(gc, 0, 0, width, height);

    PL_DRAW_FLAGS flags{0, 0, 0};
    // The first call passes 1 and the rest pass 0. Drawing stops at the first status other than
    // success, or after 100000 further calls, and that last status is returned.
    ERRORCODE e = pltr_DrawLayer(&s_sWindow, &s_sMap, &s_sResource, &cdb, 1, &flags);
    for (long n = 0; e == CH2_STATUS_SUCCESS && n < 100000; n++)
        e = pltr_DrawLayer(&s_sWindow, &s_sMap, &s_sResource, &cdb, 0, &flags);
    return e;
}

// Holds what the last eDraw left. eSetUpMap zeroes s_sMap at the start of each draw.
void U_CHART_RENDER_vGetSkipped(CH2_SKIPPED* pSkipped)
{
    *pSkipped = s_sMap.sSkipped;
}
