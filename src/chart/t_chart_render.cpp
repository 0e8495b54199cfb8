// Chart rendering and the layer-code callbacks.
//
// A card pulled during a render never jumps out of the engine here: the reads
// answer CH2_STATUS_CARD_REMOVED and the chart task's recovery point is
// marked. The render then gives up with T_CHART_STATUS_ABORTED and sets
// bChartCardGone, on which the chart task sets the charts up again.
#include "chart/t_chart_render.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "chart/t_chart.h"
#include "chart/t_chart_choose.h"
#include "chart/t_chart_deco.h"
#include "chart/t_chart_image.h"
#include "chart/t_chart_layer.h"
#include "chart/t_chart_photo.h"
#include "chart/t_chart_scale.h"
#include "chart/t_chart_setup.h"
#include "chart/t_chart_state.h"
#include "chart/u_chart_cache.h"
#include "chart/u_chart_generic.h"
#include "chart/u_chart_shoalbook.h"
#include "lakechart/chart_lib.h"
#include "chartengine/ch2_layer.h"
#include "chartengine/pltr_layer.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_language.h"
#include "geo/u_convert.h"
#include "graphics/g_color.h"
#include "graphics/gr_context.h"
#include "graphics/gr_polyfill.h"
#include "chartengine/ch2_feature.h"
#include "chartengine/ch2_vector.h"
#include "geo/u_nav.h"
#include "kernel/l_clock.h"
#include "kernel/l_mutex.h"
#include "ui/t_view.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "platform/p_ids.h"

namespace {

// Colour-table entry painted over the whole image before drawing, except when photos are laid over
// land only; the detailed render reads it straight from gCOLOR_pcolColorTable and uses 0 when no
// table is loaded.
constexpr U32 kBackgroundEntry = 100;      // colour-table entry of an empty chart
constexpr WL_COLOR kUnfilledEntry = 15;    // what no area covered under the land-only photos
constexpr TICKS kSleepWaitTicks = 5000;    // longest pause the view task may ask for
// Passed to whichever layer-code stage is still installed once drawing has ended, so the stages no
// layer has reached yet (photos, grid, publishing) still get their turn.
constexpr UCHAR kFinalLayerCode = 92;      // publishes a render that met no point or line layer
constexpr UCHAR kLayerCodeLand = 62;
constexpr UCHAR kLayerCodeDepthArea = 38;
constexpr UCHAR kLayerCodeCoastline = 61;
// Spot-sounding layer that SelectLayers switches on or off from "SCSS", after the group and layer
// lists are applied, so that setting wins over them.
constexpr SINT kLayerSpotSoundings = 140;
// Layer type that ch2_GetLayerTypeFromLayerCode gives for an area layer; several chain stages wait
// until a code of another type arrives.
constexpr SINT kAreaLayer = 2;
// Most passes the blended background render makes; the overlay, the base and the blend each need
// one.
constexpr S32 kMaxBlendPasses = 4;
// In this view and the next one, the main pane is the right pane, and it takes the right-pane
// overlay settings (the ones ending in R).
constexpr S32 kViewChartPlusChart = 45;
constexpr S32 kViewChartPlusChart2 = 74;

// Drawing step of every engine render here; T_CHART_vSetDrawLayerFunction replaces it, and a null
// function puts pltr_DrawLayer back.
T_CHART_DRAW_LAYER_FN s_pfnDrawLayer = pltr_DrawLayer;

// Image the layer-code stages lay photos into and publish; RenderPane sets it for each render, and
// T_CHART_vSetRenderImage sets it from outside.
CHART_IMAGE* s_pChartImage = nullptr;
// View info of the render in progress, set at the start of T_CHART_eRenderDetailedMap and read by
// the stages and DrawCompanion; it is null until the first render.
NAV_VIEW_INFO* s_pNVI = nullptr;
// Single window shared by every render; its LayerCodeCallback holds the current stage of the
// layer-code chain.
PLTK_WINDOWINFO s_Window;
// Polygon filler of the detailed render, with its working memory; in land-photo mode it also
// records into s_VSMem_Inverse what the fills covered.
GL_POLYFILL s_PolyFill_Chart;
SINT s_VSMem_Chart[GR_POLYFILL_MEM_SINT];
U32 s_VSMem_Inverse[GR_INVERSE_MASK_WORDS(T_CHART_IMAGE_WIDTH, T_CHART_IMAGE_HEIGHT)];
// Set by the last stage once the image is published, so that later redraw requests from the engine
// signal the panes again.
BOOLEAN s_bImagePublished = FALSE;
// Set through T_CHART_bSetTransparencyRegister, one flag for each pane side, and cleared by the
// test reset.
BOOLEAN s_bTransparencyRegistered = FALSE;
BOOLEAN s_bTransparencyRegisteredR = FALSE;
// View of the previous background render; starting at -1 makes the first view count as a change.
S32 s_ePrevView = -1;
// One view info for each chart type, picked by eChartType & 3 and cleared at the start of each
// background render.
NAV_VIEW_INFO s_aSavedNVI[4]; // per chart type, for the blend passes
// Compared with the cache's refusal count; a difference means a chart was refused since this task
// last reacted.
U32 s_u32RefusalsSeen = 0;    // refusals of charts the chart task has acted on

T_CHART_STATE* St() { return T_CHART_pState(); }


// A card loss counts when a read reports it or when the cache has reached the recovery point, so a
// loss noticed by another read is still seen even if this status differs.
bool IsCardGone(ERRORCODE e) { return e == CH2_STATUS_CARD_REMOVED || U_CHART_CACHE_bRecoveryPointReached(); }

// Both panes are flagged, whichever pane the image belongs to.
void SignalPanes()
{
    St()->stateMain.bBitmapUpdateAvailable = TRUE;
    St()->stateLeft.bBitmapUpdateAvailable = TRUE;
}

// Engine language code of the user-interface language.
SINT EngineLanguage()
{
    // Codes the chart engine uses for languages; any language not listed gets 0.
    switch (nCurrentLanguage()) {
    case LANGUAGE_DANISH: return 5;
    case LANGUAGE_DUTCH: return 6;
    case LANGUAGE_FINNISH: return 8;
    case LANGUAGE_FRENCH: return 1;
    case LANGUAGE_GERMAN: return 3;
    case LANGUAGE_GREEK: return 10;
    case LANGUAGE_ITALIAN: return 4;
    case LANGUAGE_NORWEGIAN: return 7;
    case LANGUAGE_SPANISH: return 2;
    case LANGUAGE_SWEDISH: return 9;
    default: return 0;
    }
}

PL_DEPTHUNIT DepthUnit()
{
    // Feet and fathoms map across; any other unit, or none, draws depths in metres.
    switch (H_DATABASE_CurrentUnits(D_DEPTH)) {
    case U_FEET: return PL_FEET;
    case U_FATHOMS: return PL_FATHOMS;
    default: return PL_METERS;
    }
}

// The engine's display mode follows the palette the chart task loads: with
// the black-background palette it must draw its texts and lines in the light
// night colour, not the day's colour 0, which that palette makes dark.
PL_DISPLAYMODE DisplayMode()
{
    // Starts at 1 so a missing "SPAL" draws in day mode; only palette 3 gives night mode.
    U32 palette = 1;
    return H_DATABASE_bFetchValidU32(FCID_SPAL, &palette) && palette == 3 ? PL_DISPMODE_NIGHT : PL_DISPMODE_DAY;
}

// "SCSD" (metres) in the depth display unit, 0 to 255.
UCHAR SafetyContour()
{
    // Conversion truncates: 3.0 m shown in feet is about 9.84, which gives 9. A missing value, 0,
    // a negative value or a NaN gives 0, and 255 or more gives 255.
    float f = 0.0f;
    if (!H_DATABASE_bFetchValidFloat(FCID_SCSD, &f))
        return 0;
    const double d = dConvertFromInternal(f, D_DEPTH, H_DATABASE_CurrentUnits(D_DEPTH));
    if (!(d > 0.0))
        return 0;
    return d >= 255.0 ? 255 : (UCHAR)d;
}

// Photo transparency in per cent: 100 shows no photo.
S32 PhotoTransparency()
{
    // Photos are off (100) when "IPEN" is missing or false, or when the chart is a shoalbook
    // chart; otherwise "SPOT" is used, 60 by default, and 150 is capped to 100, which also shows
    // no photo.
    BOOLEAN bPhotos = FALSE;
    if (!H_DATABASE_bFetchValidBoolean(FCID_IPEN, &bPhotos) || !bPhotos || U_CHART_GENERIC_bIsChartShoalbook())
        return 100;
    U32 t = 60;
    if (!H_DATABASE_bFetchValidU32(FCID_SPOT, &t))
        t = 60;
    return t > 100 ? 100 : (S32)t;
}

void SelectLayers(MAPCONTEXT2* pMap)
{
    // Detail 3, or a missing "SCDL", uses mode 2 with no lists; 1, 2 and 4 pick named groups; any
    // other value gives the basic group. Declutter wins over all of them.
    S32 detail = 3;
    const bool bHasDetail = H_DATABASE_bFetchValidS32(FCID_SCDL, &detail);
    bool bLists = true;
    if (St()->bChartDeclutterEnable) {
        T_CHART_LAYERS_vSetupChartDeclutterLayer();
    } else if (!bHasDetail || detail == 3) {
        bLists = false;
    } else if (detail == 2) {
        T_CHART_LAYERS_vSetupLayers(GRP_UNDERWATER);
    } else if (detail == 1) {
        T_CHART_LAYERS_vSetupLayers(GRP_NAVIGATION);
    } else if (detail == 4) {
        T_CHART_LAYERS_vSetupLayers(T_CHART_LAYER_bIsCustomNeeded() ? GRP_CUSTOM : GRP_BASIC);
    } else {
        T_CHART_LAYERS_vSetupLayers(GRP_BASIC);
    }
    if (bLists)
        plt_SetLayerOnOff(&s_Window, pMap, 3, T_CHART_LAYERS_pu8GetGroupListPointer(),
                          T_CHART_LAYERS_pu8GetLayerListPointer());
    else
        plt_SetLayerOnOff(&s_Window, pMap, 2, nullptr, nullptr);
    // Applied after the on/off lists so the soundings setting holds whatever the detail level is;
    // group 0 of the window follows the same switch.
    BOOLEAN bSpot = FALSE;
    if (H_DATABASE_bFetchValidBoolean(FCID_SCSS, &bSpot) && bSpot) {
        ch2_SetLayerOn(pMap, kLayerSpotSoundings);
        s_Window.pltGroupOn[0] = 1;
    } else {
        ch2_SetLayerOff(pMap, kLayerSpotSoundings);
        s_Window.pltGroupOn[0] = 0;
    }
}

// Damage met while drawing a map (a damaged status, or feature records that
// do not hold together passed over) refuses the file the map was read from,
// once, whichever file that is: the opening this task's reads met, so a file
// opened in the slot since is left alone. The status says so to the caller.
ERRORCODE RefuseIfDamaged(const MAPCONTEXT2& map, ERRORCODE e)
{
    // A status with no damage and no skipped feature records is returned unchanged.
    if (!U_CHART_CACHE_bIsDamage(e) && map.sSkipped.ulFeatureRecords == 0)
        return e;
    const SINT slot = map.sRecordContext.sChartContext.ChartId;
    // The opening this task read is passed, so a file opened in that slot since then is not
    // refused by mistake.
    U_CHART_CACHE_vRefuseChart(slot, U_CHART_CACHE_u32OpeningRead(slot));
    // Skipped records with an otherwise good status are reported as a bad record, so the caller
    // still sees that the map failed.
    return U_CHART_CACHE_bIsDamage(e) ? e : CH2_STATUS_BAD_RECORD;
}

RESOURCECONTEXT2* CompanionResource(S32 s32CompanionId)
{
    // A negative id means the chart has no companion; a failed lookup also gives null.
    if (s32CompanionId < 0)
        return nullptr;
    RESOURCECONTEXT2* p = nullptr;
    return T_CHART_bGetResourceContext(&p, s32CompanionId) ? p : nullptr;
}

// Draws one linked companion file (panoramic photos, port-service guide) over the image.
ERRORCODE DrawCompanion(S32 s32CompanionId, CHART_FILETYPE eType, PLT_CONSTDBASE* cdb)
{
    RESOURCECONTEXT2* pRes = CompanionResource(s32CompanionId);
    // A chart without this companion draws nothing more and succeeds.
    if (pRes == nullptr)
        return CH2_STATUS_SUCCESS;
    // Static and reused on each call, so companions are drawn one at a time.
    static MAPCONTEXT2 s_Map;
    T_CHART_vInitializeMapContext(&s_Map, T_CHART_IMAGE_WIDTH, T_CHART_IMAGE_HEIGHT);
    POINT rel{0, 0};
    // The view is chosen for the companion's own file type at the render's scale and centre; if it
    // finds no map there, the chart stays as drawn.
    const ERRORCODE ec = T_CHART_eChooseView(eType, s_pNVI->nChartScale, &s_pNVI->ptOffsetCenterMM, &s_Map, &rel, 6,
                                             nullptr, nullptr, s_pNVI->bOldEyes);
    if (IsCardGone(ec))
        return CH2_STATUS_CARD_REMOVED;
    if (CH2_bIsError(ec) || ec == T_CHART_STATUS_NO_MAP)
        return CH2_STATUS_SUCCESS;
    plt_SetLayerOnOff(&s_Window, &s_Map, 2, nullptr, nullptr);
    PL_DRAW_FLAGS flags{0, 0, 0};
    // The first call starts the layers (TRUE) and later calls go on (FALSE) until a status other
    // than success; between calls, mail or a sleep request can stop the render.
    ERRORCODE e = s_pfnDrawLayer(&s_Window, &s_Map, pRes, cdb, TRUE, &flags);
    while (e == CH2_STATUS_SUCCESS) {
        if (T_CHART_bCheckpointDetailed())
            return T_CHART_STATUS_ABORTED;
        e = s_pfnDrawLayer(&s_Window, &s_Map, pRes, cdb, FALSE, &flags);
    }
    if (IsCardGone(e))
        return CH2_STATUS_CARD_REMOVED;
    if (e == CH2_STATUS_ABORTED)
        return T_CHART_STATUS_ABORTED;
    // The companion's own file is refused, not the chart it goes with.
    return RefuseIfDamaged(s_Map, CH2_bIsError(e) ? e : CH2_STATUS_SUCCESS);
}

// Next stage of the chain: installed in the window, then run with the same code.
void HandOver(void* pWin, PL_LAYERCODE_CALLBACK pfnNext, UCHAR ucLayerCode)
{
    // The next stage is installed before it runs, so if it returns early for this code it stays
    // installed and meets the next code itself.
    pltr_SetLayerCallback(static_cast<PLTK_WINDOWINFO*>(pWin), pfnNext);
    pfnNext(pWin, ucLayerCode);
}

bool IsAreaLayer(UCHAR ucLayerCode) { return ch2_GetLayerTypeFromLayerCode(ucLayerCode) == kAreaLayer; }

} // namespace

// ---------------------------------------------------------------------------
// Blends

COLOR T_CHART_colBlendOverlayPixel(COLOR base, COLOR overlay, U8 u8Alpha)
{
    // Transparent overlay pixels keep the base. Both colours are RGB565 with weights a/256 and
    // (256-a)/256; a red of 31 under an overlay red of 0 at alpha 128 gives (128*31)>>8 = 15.
    if (overlay == T_CHART_OVERLAY_TRANSPARENT)
        return base;
    const U32 a = u8Alpha, k = 256 - a;
    const U32 r = (k * (base >> 11) + a * (overlay >> 11)) >> 8;
    const U32 g = (k * ((base >> 5) & 0x3F) + a * ((overlay >> 5) & 0x3F)) >> 8;
    const U32 b = (k * (base & 0x1F) + a * (overlay & 0x1F)) >> 8;
    return (COLOR)((r << 11) | (g << 5) | b);
}

// Same weighting as the single-pixel blend; the mixed value is computed for each pixel but only
// kept where the overlay is not transparent.
void T_CHART_vBlendOverlay(COLOR* pOut, const COLOR* pBase, const COLOR* pOverlay, U32 nPixels, U8 u8Alpha)
{
    const U32 a = u8Alpha, k = 256 - a;
    for (U32 i = 0; i < nPixels; i++) {
        const U32 bs = pBase[i], ov = pOverlay[i];
        const U32 r = (k * (bs >> 11) + a * (ov >> 11)) >> 8;
        const U32 g = (k * ((bs >> 5) & 0x3F) + a * ((ov >> 5) & 0x3F)) >> 8;
        const U32 b = (k * (bs & 0x1F) + a * (ov & 0x1F)) >> 8;
        const U32 mixed = (r << 11) | (g << 5) | b;
        pOut[i] = (COLOR)(ov == T_CHART_OVERLAY_TRANSPARENT ? bs : mixed);
    }
}

COLOR T_CHART_colBlendPhotoPixel(COLOR chart, COLOR photo, S32 s32Alpha)
{
    // Here alpha weights the chart, not the photo: 0 or less returns the photo alone, and values
    // above 255 are capped. At alpha 64, a chart green of 63 over a photo green of 0 gives
    // (63*64)>>8 = 15.
    if (s32Alpha <= 0)
        return photo;
    const U32 a = s32Alpha > 255 ? 255u : (U32)s32Alpha, k = 256 - a;
    const U32 r = ((chart >> 11) * a + (photo >> 11) * k) >> 8;
    const U32 g = (((chart >> 5) & 0x3F) * a + ((photo >> 5) & 0x3F) * k) >> 8;
    const U32 b = ((chart & 0x1F) * a + (photo & 0x1F) * k) >> 8;
    return (COLOR)((r << 11) | (g << 5) | b);
}

// ---------------------------------------------------------------------------
// Small entries

void T_CHART_vSetDrawLayerFunction(T_CHART_DRAW_LAYER_FN pfn) { s_pfnDrawLayer = pfn ? pfn : pltr_DrawLayer; }

PLTK_WINDOWINFO* T_CHART_pRenderWindow(void) { return &s_Window; }

void T_CHART_vSetRenderImage(CHART_IMAGE* pChartImage) { s_pChartImage = pChartImage; }

// The refusal count is taken as already seen, so the next background render does not treat older
// refusals as new ones.
void T_CHART_vResetRenderForTest(void)
{
    s_pfnDrawLayer = pltr_DrawLayer;
    s_pChartImage = nullptr;
    s_pNVI = nullptr;
    std::memset(&s_Window, 0, sizeof s_Window);
    s_bImagePublished = FALSE;
    s_bTransparencyRegistered = FALSE;
    s_bTransparencyRegisteredR = FALSE;
    s_ePrevView = -1;
    s_u32RefusalsSeen = U_CHART_CACHE_u32Refusals();
}

BOOL T_CHART_bAbortDetailedRender(void) { return St()->bAbortDetailedRender ? TRUE : FALSE; }

BOOLEAN T_CHART_bRendering(void) { return St()->bDetailedRenderingInProgress; }

// Sets the right-pane or left-pane flag and returns the value it was given.
BOOLEAN T_CHART_bSetTransparencyRegister(BOOLEAN bRegister, BOOLEAN bRight)
{
    (bRight ? s_bTransparencyRegisteredR : s_bTransparencyRegistered) = bRegister;
    return bRegister;
}

BOOL T_CHART_bCheckpointDetailed(void)
{
    T_CHART_STATE* st = St();
    // Mail that arrives during a render is handled here; only mail that asks for an abort stops
    // it, and that flag is cleared so the next render starts fresh.
    if (L_SEMA_bSignalled(SEMA_MBOX_CHART)) {
        L_SEMA_SetPending(SEMA_MBOX_CHART); // the mail is taken here; the task loop need not wake for it
        T_CHART_vHandleMail(TRUE);
        if (st->bAbortDetailedRender) {
            st->bAbortDetailedRender = FALSE;
            return TRUE;
        }
    }
    // A sleep request pauses the render until the view task wakes it, for at most kSleepWaitTicks.
    if (L_SEMA_bSignalled(SEMA_CHART_SLEEP)) {
        L_SEMA_SetPending(SEMA_CHART_SLEEP);
        // The view task draws its quick chart meanwhile; a view task that never answers ends this render.
        return L_SEMA_WaitTicks(SEMA_CHART_AWAKE, kSleepWaitTicks) == 0 ? FALSE : TRUE;
    }
    return FALSE;
}

// ---------------------------------------------------------------------------
// Layer-code callbacks

void T_CHART_vLayerCodeCallbackDrawAerialPhotos(void* pChartWinInfo, UCHAR ucLayerCode)
{
    // The chain runs photos, then the fill of uncovered areas (land style only), then the grid,
    // then publishing; each stage waits for a code it accepts, then hands on.
    const DERIZAVO_OVERLAY_STYLE style = St()->eOverlayStyle;
    if (style == DERIZAVO_OVERLAY_HIDDEN)
        return;
    // Land style waits past the land code; land-and-water style waits for the first code that is
    // not an area layer.
    if (style == DERIZAVO_OVERLAY_LAND && ucLayerCode == kLayerCodeLand)
        return;
    if (style == DERIZAVO_OVERLAY_LAND_AND_WATER && IsAreaLayer(ucLayerCode))
        return;
    // Photos are drawn once per render, when this stage accepts a code; the count of photos read
    // is not needed here.
    T_CHART_PHOTO_u32DrawAerialPhotos(s_pChartImage, s_pNVI);
    HandOver(pChartWinInfo,
             style == DERIZAVO_OVERLAY_LAND ? T_CHART_vLayerCodeCallbackFillUnfilledAreas
                                             : T_CHART_vLayerCodeCallbackLatLonLines,
             ucLayerCode);
}

void T_CHART_vLayerCodeCallbackFillUnfilledAreas(void* pChartWinInfo, UCHAR ucLayerCode)
{
    // Waits past the depth-area and land codes, then paints every pixel the area fills left
    // unmarked in the mask with entry 15. Detaching the mask keeps later fills from recording into
    // it.
    if (ucLayerCode == kLayerCodeDepthArea || ucLayerCode == kLayerCodeLand)
        return;
    if (s_pNVI != nullptr && s_PolyFill_Chart.pMem != nullptr)
        gr_PolyFillDrawInverseMask(&s_PolyFill_Chart, &s_pNVI->GrContext, kUnfilledEntry, nullptr);
    gr_PolyFillSetInverseMask(&s_PolyFill_Chart, nullptr);
    HandOver(pChartWinInfo, T_CHART_vLayerCodeCallbackLatLonLines, ucLayerCode);
}

void T_CHART_vLayerCodeCallbackLatLonLines(void* pChartWinInfo, UCHAR ucLayerCode)
{
    // Grid lines wait for the first code that is not an area layer, and are drawn only when "SCLG"
    // is set.
    if (IsAreaLayer(ucLayerCode))
        return;
    BOOLEAN bGrid = FALSE;
    if (s_pNVI != nullptr && H_DATABASE_bFetchValidBoolean(FCID_SCLG, &bGrid) && bGrid)
        T_CHART_vRenderLatLonLines(s_pNVI, TRUE);
    HandOver(pChartWinInfo, T_CHART_vLayerCodeCallbackHidden, ucLayerCode);
}

void T_CHART_vLayerCodeCallbackHidden(void* pChartWinInfo, UCHAR ucLayerCode)
{
    // Waits past area layers and the coastline. The image takes the render's scale under the image
    // lock, and the panes are signalled only for a chart-view image.
    if (IsAreaLayer(ucLayerCode) || ucLayerCode == kLayerCodeCoastline)
        return;
    if (s_pChartImage != nullptr && s_pNVI != nullptr) {
        L_MUTEX_Scope<RES_CHART_IMAGES> lock;
        s_pChartImage->nChartScale = s_pNVI->nChartScale;
        if (s_pChartImage->bChartView)
            SignalPanes();
    }
    s_bImagePublished = TRUE;
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
    // Removing the callback ends the chain, so no stage runs again until the next render installs
    // one.
    pltr_SetLayerCallback(static_cast<PLTK_WINDOWINFO*>(pChartWinInfo), nullptr);
}

// ---------------------------------------------------------------------------
// Detailed render

ERRORCODE T_CHART_eRenderDetailedMap(MAPCONTEXT2* pMapContext, RESOURCECONTEXT2* pResourceContext,
                                     NAV_VIEW_INFO* pNVI, CHART_TYPE eChartType)
{
    T_CHART_STATE* st = St();
    // The recovery point is armed only on the chart task, whose card-loss handling relies on it.
    if (L_TASK_GetCurrentID() == CHARTTASK)
        U_CHART_CACHE_vArmRecoveryPoint();
    s_pNVI = pNVI;
    s_bImagePublished = FALSE;

    const S32 t = PhotoTransparency();
    // Land-photo mode needs the style to be land and the photo transparency to be below 100.
    const bool bLandPhotos = st->eOverlayStyle == DERIZAVO_OVERLAY_LAND && t < 100;
    GR_CONTEXT* gc = &pNVI->GrContext;
    // In land-photo mode the background rectangle is not drawn; the fill stage paints whatever the
    // areas leave uncovered.
    if (!bLandPhotos) {
        gr_SetGMode(gc, GR_MODE_COPY);
        gr_SetPatternStatus(gc, GR_PATTERN_OFF);
        // Straight from the colour table: a raster colour index counts from the chart
        // section (entry 148), where 100 is no water colour. The deep water the depth
        // areas leave unfilled by day shows this.
        const COLOR background = gCOLOR_pcolColorTable != nullptr ? gCOLOR_pcolColorTable[kBackgroundEntry] : 0;
        gr_SetColor(gc, GR_DIRECT_COLOR | background);
        gr_DrawRectangle(gc, 0, 0, gc->nWidth, gc->nHeight);
    }
    pltr_InitWL(&s_Window, gc, &pNVI->RotContext, &pNVI->ptCenterRel, &pNVI->CenterOffset);
    s_Window.pCheckpointFunction = T_CHART_bCheckpointDetailed;
    SelectLayers(pMapContext);

    // A filler that fails to start ends the render with the graphics status, before any layer is
    // drawn.
    ERRORCODE e = gr_PolyFillInit(&s_PolyFill_Chart, gc->nWidth, gc->nHeight, s_VSMem_Chart);
    if (GR_bIsError(e))
        return e;
    if (bLandPhotos) {
        // The mask is cleared for each render so it records only what this render's fills cover.
        std::memset(s_VSMem_Inverse, 0, sizeof s_VSMem_Inverse);
        gr_PolyFillSetInverseMask(&s_PolyFill_Chart, s_VSMem_Inverse);
    } else {
        gr_PolyFillSetInverseMask(&s_PolyFill_Chart, nullptr);
    }
    s_Window.plReOeData.pPolyFillDescr = &s_PolyFill_Chart;
    s_Window.plReOeData.pPolyFillMem = s_VSMem_Chart;
    // Large symbols come from either the task setting or the view's own flag; the constant
    // database takes the same value.
    s_Window.plReOeData.oldEyesValue = st->bLargeSymbol || pNVI->bOldEyes ? PL_TOGGLE_ON : PL_TOGGLE_OFF;

    const SINT chartId = pMapContext->sRecordContext.sChartContext.ChartId;
    // Ids of the chart's port-service guide and panoramic-photo files; CompanionResource turns a
    // negative id into null.
    const S32 psgId = U_CHART_CACHE_s32GetPSGChartId(chartId);
    const S32 ppId = U_CHART_CACHE_s32GetPPChartId(chartId);
    const PL_DEPTHUNIT unit = DepthUnit();
    if (T_CHART_pServices()->port.pfnXpInit != nullptr)
        T_CHART_pServices()->port.pfnXpInit(EngineLanguage(), pResourceContext, CompanionResource(psgId),
                                            CompanionResource(ppId), unit);

    S32 detail = 3;
    // Detailed drawing requires "SCDL" to be present and equal to 3; otherwise the engine draws at
    // user detail.
    const bool bDetailed = H_DATABASE_bFetchValidS32(FCID_SCDL, &detail) && detail == 3;
    PLT_CONSTDBASE cdb;
    std::memset(&cdb, 0, sizeof cdb);
    cdb.DepthUnit = unit;
    cdb.ucDepthContour = 255;
    cdb.ucSafetyContour = SafetyContour();
    cdb.pRotateInfo = &pNVI->RotContext;
    cdb.pPolyFillDescr = &s_PolyFill_Chart;
    cdb.LightSectorsOn = PL_TOGGLE_ON;
    cdb.OldEyesOn = s_Window.plReOeData.oldEyesValue;
    cdb.PresentationType = PL_TOGGLE_US;
    cdb.PortogueseSeabedAreaOn = PL_TOGGLE_ON;
    cdb.DispMode = DisplayMode();
    cdb.ChartDetail = bDetailed ? PL_DETAILED : PL_USER;
    cdb.APViewType = AP_NONE;

    // Hidden photos or a transparency above 99 start the chain at the grid stage, so no photo is
    // drawn.
    pltr_SetLayerCallback(&s_Window, (st->eOverlayStyle == DERIZAVO_OVERLAY_HIDDEN || t > 99)
                                         ? T_CHART_vLayerCodeCallbackLatLonLines
                                         : T_CHART_vLayerCodeCallbackDrawAerialPhotos);

    const U_CHART_GENERIC_CHART_SOURCE_MODE mode = U_CHART_GENERIC_eGetChartSourceMode();
    const S32 view = (S32)U_VIEW_eCurrentView();
    const bool bMainType = eChartType == CHART_TYPE_MAIN;
    // Base-map rendering holds the library's image lock for the draw; TRUE is passed only for the
    // main pane in view 45.
    if (mode == CSM_VANTELOBASEMAP) {
        {
            L_MUTEX_Scope<RES_SBK_CVLIMAGE> lock;
            e = U_CHART_GENERIC_vRenderChart(pNVI, bMainType && view == kViewChartPlusChart ? TRUE : FALSE);
        }
        // A view the base map placed only in part, or not at all, is shown
        // as far as it goes but never taken for a finished image.
        if (e != T_CHART_STATUS_DONE) {
            // The remaining stages still run on a partial image so it is shown, but the status
            // keeps it from counting as finished.
            if (s_Window.LayerCodeCallback != nullptr)
                s_Window.LayerCodeCallback(&s_Window, kFinalLayerCode);
            return CH2_bIsError(e) ? e : T_CHART_STATUS_ABORTED;
        }
    } else if (mode == CSM_SHOALBOOK || U_CHART_GENERIC_bIsPOSMode()) {
        L_MUTEX_Scope<RES_SBK_CVLIMAGE> lock;
        e = U_CHART_GENERIC_vRenderChart(
            pNVI, bMainType && (view == kViewChartPlusChart || view == kViewChartPlusChart2) ? TRUE : FALSE);
        // Errors from the shoalbook library end the render; other statuses go on to the final
        // callback and DONE.
        if (CH2_bIsError(e))
            return e;
    } else {
        PL_DRAW_FLAGS flags{0, 0, 0};
        e = s_pfnDrawLayer(&s_Window, pMapContext, pResourceContext, &cdb, TRUE, &flags);
        for (;;) {
            // If the engine asks for a redraw after the image was published, the panes are
            // signalled again to pick up the change.
            if (s_bImagePublished && flags.bRequiredRedraw)
                SignalPanes();
            if (e != CH2_STATUS_SUCCESS)
                break;
            if (T_CHART_bCheckpointDetailed())
                return T_CHART_STATUS_ABORTED;
            e = s_pfnDrawLayer(&s_Window, pMapContext, pResourceContext, &cdb, FALSE, &flags);
        }
        if (IsCardGone(e)) {
            // The flag tells the chart task to set the charts up again; the render itself reports
            // only an abort.
            st->bChartCardGone = TRUE;
            return T_CHART_STATUS_ABORTED;
        }
        if (e == CH2_STATUS_ABORTED)
            return T_CHART_STATUS_ABORTED;
        // Damage refuses the chart file itself; companions are drawn only if the chart drew
        // cleanly.
        e = RefuseIfDamaged(*pMapContext, e);
        if (CH2_bIsError(e))
            return e;
        // The photo companion is always tried; the port-service guide is tried only at detailed
        // level and only after the photos succeeded.
        e = DrawCompanion(ppId, CHART_FILETYPE_PP, &cdb);
        if (e == CH2_STATUS_SUCCESS && bDetailed)
            e = DrawCompanion(psgId, CHART_FILETYPE_PSG, &cdb);
        if (e == CH2_STATUS_CARD_REMOVED) {
            st->bChartCardGone = TRUE;
            return T_CHART_STATUS_ABORTED;
        }
        // Aborts and companion errors are returned as they are; the final stage is not run for
        // them.
        if (e != CH2_STATUS_SUCCESS)
            return e;
    }
    if (s_Window.LayerCodeCallback != nullptr)
        s_Window.LayerCodeCallback(&s_Window, kFinalLayerCode);
    return T_CHART_STATUS_DONE;
}

// ---------------------------------------------------------------------------
// Background render

namespace {

// Entering one of these views from another view frees every cached image first.
constexpr S32 kViewsDroppingImages[] = {39, 45, 71, 74};
// An existing image can be reused if its rotation differs by at most this many degrees.
constexpr S32 kMaxRotationKeep = 5;

S32 WrapX(S64 x)
{
    // Repeated wrapping brings any 64-bit sum back within half a world width of zero, however many
    // widths it is off.
    while (x > T_CHART_WORLD_HALF_MM)
        x -= T_CHART_WORLD_WIDTH_MM;
    while (x < -T_CHART_WORLD_HALF_MM)
        x += T_CHART_WORLD_WIDTH_MM;
    return (S32)x;
}
S32 ClampY(S64 y) { return (S32)(y > T_CHART_MAX_Y_MM ? T_CHART_MAX_Y_MM : y < -T_CHART_MAX_Y_MM ? -T_CHART_MAX_Y_MM : y); }

COLOR* ImagePixels(CHART_IMAGE* p) { return G_BITMAP_pcolPhysical(p->pBitmap, 0, 0); }

void CopyPath(CHART_IMAGE* p, const char* pcPath)
{
    // The cache compares what fits in the field; a longer field takes the whole path.
    std::memset(p->PathID, 0, sizeof p->PathID);
    // The path may fill the whole field with no terminator; the field is cleared first so shorter
    // paths are padded with zeros.
    std::memcpy(p->PathID, pcPath, strnlen(pcPath, sizeof p->PathID));
}

// Both panes are flagged and the view task is woken.
void Publish()
{
    SignalPanes();
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

void InvalidateImage(CHART_IMAGE* p)
{
    if (p == nullptr)
        return;
    L_MUTEX_Scope<RES_CHART_IMAGES> lock;
    // Renamed under the image lock so no lookup by a real path matches it again; a null image is
    // ignored.
    CopyPath(p, "INVALID");
}

// The pane of one render: its view info over the image and where it looks.
struct PANE {
    CHART_TYPE eType;
    // Centre plus map offset; RenderPane moves it to the middle of the chosen view in normal mode,
    // so the blend loop puts it back after each pass.
    POINT ptOffsetCenter; // centre plus the map offset
    POINT ptMapOffset;
    S32 nRotation;
    S32 nScale;
    BOOLEAN bHasOffset;
    BOOLEAN bOldEyes;
    NAV_VIEW_INFO* pNVI;
};

void BindImage(PANE* pPane, CHART_IMAGE* pImg)
{
    // Points the view's graphics context at this image's pixels at zoom 1 with no rotation of the
    // bitmap, so drawing goes straight into the image.
    NAV_VIEW_INFO* nvi = pPane->pNVI;
    nvi->pBitmap = pImg->pBitmap;
    GR_CONTEXT* gc = &nvi->GrContext;
    gr_InitGC(gc, T_CHART_IMAGE_WIDTH, T_CHART_IMAGE_HEIGHT, ImagePixels(pImg));
    gr_SetPatternStatus(gc, GR_PATTERN_OFF);
    gc->nBitmapZoomX = gc->nBitmapZoomY = 1;
    gc->nBitmapDirection = 0;
    gr_SetTranspAttr(gc, 1, 15);
}

// The suitability delivered last by a view choice of this call (the blend records it).
S32 s_nLastSuitability = 0;

// After a chart was refused, by this task or by another that met its damage:
// no image drawn from it is shown again, and with no chart of the card left
// the base map takes over.
void AfterRefusal()
{
    // The count is recorded first, so the same refusals are acted on once.
    s_u32RefusalsSeen = U_CHART_CACHE_u32Refusals();
    T_CHART_vDropImagesOfRefusedCharts();
    // The panes' saved copies may hold it too.
    St()->stateMain.bInvalidateSavedBitmap = TRUE;
    St()->stateLeft.bInvalidateSavedBitmap = TRUE;
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
    T_CHART_vSourceAfterRefusal();
}

// Steps 8a to 8g for one image: TRUE in every case but a failed take.
BOOLEAN RenderPane(PANE* pPane, CHART_IMAGE* pImg, const char* pcPath, U8 u8Transparency)
{
    T_CHART_STATE* st = St();
    NAV_VIEW_INFO* nvi = pPane->pNVI;
    const U_CHART_GENERIC_CHART_SOURCE_MODE mode = U_CHART_GENERIC_eGetChartSourceMode();
    BindImage(pPane, pImg);
    T_CHART_vInitializeMapContext(&pImg->MapContext, T_CHART_IMAGE_WIDTH, T_CHART_IMAGE_HEIGHT);

    POINT relExisting{0, 0};
    BOOLEAN bExistingCovered = FALSE;
    char path[64];
    // The lookup takes a writable path, so the caller's path is copied into a buffer of up to 63
    // characters.
    std::snprintf(path, sizeof path, "%s", pcPath);
    CHART_IMAGE* pExisting =
        T_CHART_pGetChartImage(&pPane->ptOffsetCenter, pPane->nRotation, pPane->nScale, &relExisting,
                               &bExistingCovered, pPane->bHasOffset, path, u8Transparency, pPane->eType,
                               pPane->bOldEyes);
    S32 suit = 0;
    BOOLEAN bCovered = FALSE;
    // Normal charts are chosen with 6 and other sources with 24; a failed choice or a view of
    // height 0 gives the image back and still reports TRUE.
    const ERRORCODE ec = T_CHART_eChooseView(CHART_FILETYPE_NV2, pPane->nScale, &pPane->ptOffsetCenter,
                                             &pImg->MapContext, &nvi->ptCenterRel, mode == CSM_NORMAL ? 6 : 24, &suit,
                                             &bCovered, pPane->bOldEyes);
    if (ec != CH2_STATUS_SUCCESS || pImg->MapContext.sChartView.ulViewSizeY == 0) {
        T_CHART_vReturnUnusedChartImage(pImg);
        return TRUE;
    }
    s_nLastSuitability = suit;
    // An image whose drawing was stopped (a key, a card gone) is drawn anew:
    // kept, the pane would show it in part for good.
    CHART_IMAGE* pStopped = nullptr;
    // An earlier image is kept if it covers at least as well, is within 5 degrees of rotation and
    // is at least as suitable; if its drawing was stopped, it is drawn again and dropped once the
    // new one completes.
    if (pExisting != nullptr && pExisting != pImg && (bExistingCovered || !bCovered) &&
        T_CHART_nAbsRotationDiff(pExisting->nChartRotation, pPane->nRotation) <= kMaxRotationKeep &&
        pExisting->nSuitability >= suit) {
        if (pExisting->bRenderComplete) {
            T_CHART_vReturnUnusedChartImage(pImg);
            return TRUE;
        }
        pStopped = pExisting;
    }

    // Pixels per 2^20 map metres of the chosen map at its zoom.
    const MAPHEADER2& hdr = pImg->MapContext.sMapHeader;
    const S64 span = (S64)hdr.slTopInMercatorMeters - hdr.slBottomInMercatorMeters;
    if (span <= 0) {
        T_CHART_vReturnUnusedChartImage(pImg);
        return TRUE;
    }
    // Rounded pixels per 2^20 metres: 1000 rows over 2,000,000 m gives (1048576000 + 1000000) /
    // 2000000 = 524; a scaling of 1 halves it to 262. Scalings of 63 or more give 0, and scalings
    // of -20 or below leave it unscaled.
    S64 ppm = (((S64)hdr.slResolutionY << 20) + span / 2) / span;
    const SINT sc = pImg->MapContext.sMapZoom.iScaling;
    ppm = sc >= 0 ? (sc < 63 ? ppm >> sc : 0) : (sc > -20 ? ppm << -sc : ppm);
    double adjust = 1.0;
    // Large symbols double the density in normal mode. A shoalbook chart sets the centre's
    // latitude and a provisional density before asking for its adjustment, because that adjustment
    // is measured there.
    if (mode == CSM_NORMAL && pPane->bOldEyes)
        ppm *= 2;
    else if (mode == CSM_SHOALBOOK) {
        // The library draws at the card's nearest scale: the image carries
        // that scale, measured at the pane's own centre.
        nvi->ptCenterMM.y = ClampY((S64)pPane->ptOffsetCenter.y - pPane->ptMapOffset.y);
        nvi->nPixelsPerMMM = (S32)(ppm > 0x7FFFFFFF ? 0x7FFFFFFF : ppm);
        adjust = U_CHART_GENERIC_fScaleAdjustment(nvi);
        ppm = (S64)((double)ppm * adjust);
    }
    else if (mode == CSM_VANTELOBASEMAP) {
        // The base map gets exactly 2^(32-scale) (scale 20 gives 4096), and the adjustment records
        // how far that is from the chosen map.
        const double want = std::ldexp(1.0, 32 - pPane->nScale);
        adjust = ppm > 0 ? want / (double)ppm : 1.0;
        ppm = (S64)want;
    }
    // Densities above the S32 range are capped at 0x7FFFFFFF.
    nvi->nPixelsPerMMM = (S32)(ppm > 0x7FFFFFFF ? 0x7FFFFFFF : ppm);
    st->bDetailedRenderingInProgress = TRUE;
    if (mode == CSM_NORMAL) {
        // Normal charts centre the pane on the chosen view, so the image lines up with what the
        // engine will draw.
        const MAPVIEW2& v = pImg->MapContext.sMapView;
        pPane->ptOffsetCenter.x = (S32)(((S64)v.sLeftBottomInMM.x + v.sRightTopInMM.x) / 2);
        pPane->ptOffsetCenter.y = (S32)(((S64)v.sLeftBottomInMM.y + v.sRightTopInMM.y) / 2);
        T_CHART_vConvertMMtoRelPixel(&pImg->MapContext, &pPane->ptOffsetCenter, &nvi->ptCenterRel);
    }
    nvi->ptOffsetCenterMM = pPane->ptOffsetCenter;
    // The map's own centre is the pane's centre minus the map offset, wrapped in x and clamped in
    // y.
    nvi->ptCenterMM.x = WrapX((S64)pPane->ptOffsetCenter.x - pPane->ptMapOffset.x);
    nvi->ptCenterMM.y = ClampY((S64)pPane->ptOffsetCenter.y - pPane->ptMapOffset.y);

    {
        L_MUTEX_Scope<RES_CHART_IMAGES> lock;
        // The image is marked incomplete under the lock before drawing, so a lookup made in the
        // meantime does not take it as finished. A popup image is stored as a main image.
        pImg->bRenderComplete = FALSE;
        pImg->nPixelsPerMMM = nvi->nPixelsPerMMM;
        pImg->ptCenterRel = nvi->ptCenterRel;
        pImg->RotContext = nvi->RotContext;
        pImg->nChartRotation = pPane->nRotation;
        pImg->nSuitability = suit;
        pImg->bChartView = TRUE;
        CopyPath(pImg, pcPath);
        pImg->DepthweaveTransparency = u8Transparency;
        pImg->Chart_Type = pPane->eType == CHART_TYPE_POPUP ? CHART_TYPE_MAIN : pPane->eType;
        pImg->dVantlScaleAdjustment = adjust;
    }
    s_pChartImage = pImg;
    s_pNVI = nvi;
    RESOURCECONTEXT2* pRes = nullptr;
    // The resource used is the first loaded one on the map's device; with none, the render gets
    // null.
    const SINT mapDevice = hdr.iChartDeviceId;
    for (S32 i = 0; i < T_CHART_MAX_CHARTS && pRes == nullptr; i++)
        if (st->pResourceContext[i] != nullptr && st->pResourceContext[i]->iChartDeviceId == mapDevice)
            pRes = st->pResourceContext[i];
    const ERRORCODE e = T_CHART_eRenderDetailedMap(&pImg->MapContext, pRes, nvi, pPane->eType);
    // Damage met by the drawing refused the file that failed (the chart, or a
    // companion of it): the next render draws without it, the next chart or
    // the base map. What this one drew is not kept as the view's image.
    if (mode == CSM_NORMAL && !st->bChartCardGone && U_CHART_CACHE_bIsDamage(e)) {
        InvalidateImage(pImg);
        AfterRefusal();
    }
    if (e == T_CHART_STATUS_DONE) {
        T_CHART_vRenderMapBorders(st->MapDirectory, nvi);
        {
            L_MUTEX_Scope<RES_CHART_IMAGES> lock;
            pImg->bRenderComplete = TRUE;
            pImg->s32SfsSequenceNo = 0;
        }
        // The stopped image this one replaces goes: the lookup just made it
        // the newest, and it would still be shown in part.
        if (pStopped != nullptr)
            InvalidateImage(pStopped);
        Publish();
        if (mode == CSM_NORMAL) {
            // Symbols drawn after publishing that fail (a card removed) mark the image incomplete
            // again, so it is drawn anew later.
            if (T_CHART_eRenderBluePageInfo(nvi) != T_CHART_STATUS_DONE) {
                L_MUTEX_Scope<RES_CHART_IMAGES> lock;
                pImg->bRenderComplete = FALSE; // a card went during the symbols
            }
            Publish();
        }
    }
    st->bDetailedRenderingInProgress = FALSE;
    // TRUE in every case; only the blend loop reports a failed take.
    return TRUE;
}

} // namespace

BOOLEAN T_CHART_bBackgroundRender(U32 nChartScale, CHART_TYPE eChartType)
{
    T_CHART_STATE* st = St();
    // Refusals made since the last call drop the affected images before anything is looked up.
    if (st->bChartsAvailable && U_CHART_CACHE_u32Refusals() != s_u32RefusalsSeen)
        AfterRefusal();
    const T_CHART_NAV_SERVICES& nav = T_CHART_pServices()->nav;
    FOURCHARID offX = 0, offY = 0;
    bool bShown = true, bCursorView = false;
    // Main and left panes read their own offset keys and check whether their pane is shown; a
    // popup has no offset and always counts as shown; any other type draws nothing.
    switch (eChartType) {
    case CHART_TYPE_MAIN:
        offX = FCID_OSXS, offY = FCID_OSYS;
        bShown = nav.pfnIsMyChartView != nullptr && nav.pfnIsMyChartView(-3);
        bCursorView = nav.pfnIsMyChartMainView != nullptr && nav.pfnIsMyChartMainView(-3);
        break;
    case CHART_TYPE_LEFT:
        offX = FCID_OSXL, offY = FCID_OSYL;
        bShown = nav.pfnIsMyChartPlusChartView != nullptr && nav.pfnIsMyChartPlusChartView(-3, -3);
        bCursorView = nav.pfnIsMyChartPlusChartLeftView != nullptr && nav.pfnIsMyChartPlusChartLeftView(-3, -3);
        break;
    case CHART_TYPE_POPUP: break;
    default: return FALSE;
    }
    float fOffX = 0.0f, fOffY = 0.0f;
    if (offX != 0) {
        if (!H_DATABASE_bFetchValidFloat(offX, &fOffX))
            fOffX = 0.0f;
        if (!H_DATABASE_bFetchValidFloat(offY, &fOffY))
            fOffY = 0.0f;
    }
    BOOLEAN bOldEyes = FALSE;
    H_DATABASE_bFetchValidBoolean(FCID_SCOE, &bOldEyes);
    S32 orientation = 0, lat = 0, lon = 0;
    float fHdg = 0.0f;
    // Scales past 32 would shift by a negative count further on.
    if (!st->bChartsAvailable || !bShown || !H_DATABASE_bFetchValidS32(FCID_SCOR, &orientation) || nChartScale < (U32)T_CHART_MIN_SCALE ||
        nChartScale > 32 || !H_DATABASE_bFetchValidS32(FCID_ILAT, &lat) || !H_DATABASE_bFetchValidS32(FCID_ILON, &lon) || !H_DATABASE_bFetchValidFloat(FCID_IHDG, &fHdg))
        return FALSE;
    float fHeading = fHdg;
    // "IHDC", when present, replaces the heading the chart is turned by, while the boat keeps
    // "IHDG".
    H_DATABASE_bFetchValidFloat(FCID_IHDC, &fHeading);

    NAV_VIEW_INFO* nvi = &s_aSavedNVI[eChartType & 3];
    std::memset(nvi, 0, sizeof *nvi);
    PANE pane{};
    pane.eType = eChartType;
    pane.nScale = (S32)nChartScale;
    pane.bOldEyes = bOldEyes;
    pane.bHasOffset = (fOffX != 0.0f || fOffY != 0.0f) ? TRUE : FALSE;
    pane.pNVI = nvi;

    POINT centre{lon, lat};
    BOOLEAN bCursorActive = FALSE, bIcac = FALSE;
    S32 cx = 0, cy = 0;
    float fCursorHdg = 0.0f;
    // A popup uses its stored centre; a cursor view with an active cursor and all of its values
    // present uses the cursor and its heading; otherwise the boat position plus the rounded pane
    // offset.
    if (eChartType == CHART_TYPE_POPUP) {
        centre = st->ChartInPopupWindowCenterMM;
    } else if (bCursorView && H_DATABASE_bFetchValidBoolean(FCID_ICAC, &bIcac) && bIcac && H_DATABASE_bFetchValidS32(FCID_ICLN, &cx) &&
               H_DATABASE_bFetchValidS32(FCID_ICLT, &cy) && H_DATABASE_bFetchValidFloat(FCID_ICHH, &fCursorHdg)) {
        bCursorActive = TRUE;
        centre = POINT{cx, cy};
        fHeading = fCursorHdg;
    } else {
        centre.x = WrapX((S64)lon + (S64)std::lround(fOffX));
        centre.y = ClampY((S64)lat + (S64)std::lround(fOffY));
    }
    S32 mx = 0, my = 0;
    // The map offset applies only when both values are present and not both 0.
    if (H_DATABASE_bFetchValidS32(FCID_SCON, &mx) && H_DATABASE_bFetchValidS32(FCID_SCOT, &my) && (mx != 0 || my != 0))
        pane.ptMapOffset = POINT{mx, my};
    pane.ptOffsetCenter.x = WrapX((S64)centre.x + pane.ptMapOffset.x);
    pane.ptOffsetCenter.y = ClampY((S64)centre.y + pane.ptMapOffset.y);
    S32 rotation = T_CHART_s32GetChartOrientationAngle(bCursorActive);
    // A single subtraction, so an angle of 360 to 719 becomes 0 to 359.
    if (rotation >= 360)
        rotation -= 360;
    pane.nRotation = rotation;

    const S32 view = (S32)U_VIEW_eCurrentView();
    for (S32 v : kViewsDroppingImages)
        if (view == v && view != s_ePrevView)
            T_CHART_vFreeAll();
    s_ePrevView = view;
    char path[64] = "";
    U_CHART_GENERIC_vGetCurrentPathName(path);
    // A terminator is forced, since the path name may fill the buffer.
    path[sizeof path - 1] = 0;

    nvi->ptBoatMM = POINT{lon, lat};
    nvi->fBoatHeading = fHdg;
    nvi->fHeading = fHeading;
    nvi->ptCenterMM = centre;
    nvi->ptOffsetCenterMM = pane.ptOffsetCenter;
    nvi->CenterOffset = POINT{T_CHART_IMAGE_WIDTH / 2, T_CHART_IMAGE_HEIGHT / 2};
    nvi->nChartRotation = rotation;
    gr_ResetRotationContext(&nvi->RotContext);
    gr_SetRotationAngle(&nvi->RotContext, rotation);
    nvi->RotContext.CenterX = T_CHART_IMAGE_WIDTH / 2;
    nvi->RotContext.CenterY = T_CHART_IMAGE_HEIGHT / 2;
    nvi->nWindowWidth = T_CHART_IMAGE_WIDTH;
    nvi->nWindowHeight = T_CHART_IMAGE_HEIGHT;
    nvi->nChartScale = (S32)nChartScale;
    nvi->bCursorActive = bCursorActive;
    nvi->bOldEyes = bOldEyes;
    s_nLastSuitability = 0;

    // Which layers serve this pane: the right pane of a chart-plus-chart view takes the right-pane set.
    const bool bSwap = view == kViewChartPlusChart || view == kViewChartPlusChart2;
    const bool bRight = bSwap && eChartType == CHART_TYPE_MAIN;
    const S32 overlay = bRight ? st->s32OverlayLayerIndexR : st->s32OverlayLayerIndex;
    if (overlay < 0) {
        CHART_IMAGE* pImg = T_CHART_pTakeChartImage();
        if (pImg == nullptr)
            return FALSE;
        {
            L_MUTEX_Scope<RES_SBK_CVLIMAGE> lock;
            // No overlay is in progress for the library, so it draws the card as its own layer.
            SetOverlayInProgressSBM(0);
        }
        return RenderPane(&pane, pImg, path, 0);
    }

    const U8 alpha = bRight ? st->u8DepthweaveUserDataAlphaR : st->u8DepthweaveUserDataAlpha;
    const char* pcBase = bRight ? st->pBaseCacheIDR : st->pBaseCacheID;
    const char* pcOver = bRight ? st->pOverlayCacheIDR : st->pOverlayCacheID;
    const U32 baseIndex = bRight ? st->u32BaseLayerIndexR : st->u32BaseLayerIndex;
    char combined[64], basePath[64], overPath[64];
    // The blended image is cached under base id + overlay id + "O" (base "AB" and overlay "CD"
    // give "ABCDO"); its parts are cached under their own ids.
    std::snprintf(combined, sizeof combined, "%s%sO", pcBase ? pcBase : "", pcOver ? pcOver : "");
    std::snprintf(basePath, sizeof basePath, "%s", pcBase ? pcBase : "");
    std::snprintf(overPath, sizeof overPath, "%s", pcOver ? pcOver : "");
    const NAV_VIEW_INFO saved = *nvi;
    auto lookup = [&](char* pcPath, U8 u8T, BOOLEAN* pbCovered) {
        POINT rel{0, 0};
        return T_CHART_pGetChartImage(&pane.ptOffsetCenter, pane.nRotation, pane.nScale, &rel, pbCovered,
                                      pane.bHasOffset, pcPath, u8T, eChartType, bOldEyes);
    };
    for (S32 pass = 1; pass <= kMaxBlendPasses; pass++) {
        *nvi = saved;
        CHART_IMAGE* pNew = T_CHART_pTakeChartImage();
        if (pNew == nullptr)
            return FALSE;
        BOOLEAN bCov = FALSE;
        if (pass == 1) {
            CHART_IMAGE* pCombined = lookup(combined, alpha, &bCov);
            if (pCombined != nullptr) {
                // A suitable blend already made is shown as it is; an unsuitable one renders its
                // parts again on the next pass, after the old parts are invalidated.
                if (T_CHART_bIsChartImageSuitable(nvi, pNew, pCombined, bCov)) {
                    T_CHART_vReturnUnusedChartImage(pNew);
                    Publish();
                    return TRUE;
                }
                InvalidateImage(lookup(basePath, 0, &bCov));
                InvalidateImage(lookup(overPath, alpha, &bCov));
                T_CHART_vReturnUnusedChartImage(pNew);
                continue;
            }
        }
        CHART_IMAGE* pOver = lookup(overPath, alpha, &bCov);
        CHART_IMAGE* pBase = lookup(basePath, 0, &bCov);
        // With both parts cached, a new image is blended from them, taking the base's density and
        // adjustment. The overlay's weight is the user alpha.
        if (pOver != nullptr && pBase != nullptr) {
            BindImage(&pane, pNew);
            T_CHART_vInitializeMapContext(&pNew->MapContext, T_CHART_IMAGE_WIDTH, T_CHART_IMAGE_HEIGHT);
            S32 suit = 0;
            BOOLEAN bNewCov = FALSE;
            if (T_CHART_eChooseView(CHART_FILETYPE_NV2, pane.nScale, &pane.ptOffsetCenter, &pNew->MapContext,
                                    &nvi->ptCenterRel, 24, &suit, &bNewCov, bOldEyes) == CH2_STATUS_SUCCESS)
                s_nLastSuitability = suit;
            {
                L_MUTEX_Scope<RES_CHART_IMAGES> lock;
                pNew->bRenderComplete = FALSE;
                pNew->nPixelsPerMMM = pBase->nPixelsPerMMM;
                pNew->dVantlScaleAdjustment = pBase->dVantlScaleAdjustment;
                pNew->ptCenterRel = nvi->ptCenterRel;
                pNew->RotContext = nvi->RotContext;
                pNew->nChartRotation = pane.nRotation;
                pNew->nSuitability = s_nLastSuitability;
                pNew->bChartView = TRUE;
                CopyPath(pNew, combined);
                pNew->DepthweaveTransparency = alpha;
                pNew->Chart_Type = eChartType == CHART_TYPE_POPUP ? CHART_TYPE_MAIN : eChartType;
            }
            T_CHART_vBlendOverlay(ImagePixels(pNew), ImagePixels(pBase), ImagePixels(pOver),
                                  (U32)(T_CHART_IMAGE_WIDTH * T_CHART_IMAGE_HEIGHT), alpha);
            {
                L_MUTEX_Scope<RES_CHART_IMAGES> lock;
                pNew->bRenderComplete = TRUE;
                pNew->s32SfsSequenceNo = 0;
                pNew->nChartScale = pane.nScale;
            }
            // The blend is kept only if a lookup finds it; otherwise the next pass tries again.
            if (lookup(combined, alpha, &bCov) != nullptr) {
                Publish();
                return TRUE;
            }
            continue;
        }
        // On the first pass, any part found without its partner is discarded, so both are drawn
        // fresh.
        if (pass == 1) {
            InvalidateImage(pBase);
            InvalidateImage(pOver);
        }
        // Pass 1, or a missing overlay, draws the overlay; later passes with an overlay present
        // draw the base. A typical run is overlay, base, blend.
        const bool bOverlayPart = pass == 1 || pOver == nullptr;
        BOOLEAN bOpened = FALSE;
        {
            L_MUTEX_Scope<RES_SBK_CVLIMAGE> lock;
            // The library draws an overlay layer after the kind of its card.
            SetOverlayInProgressSBM(bOverlayPart ? 1 : 0);
            if (bOverlayPart)
                ClSetLayerType((int)U_CHART_GENERIC_eGetCardTypeFromIndex((U32)overlay));
            bOpened = U_CHART_GENERIC_vChartCardOpen_ShoalbookDualMMCPath(bOverlayPart ? overlay : (S32)baseIndex,
                                                                           T_CHART_IMAGE_WIDTH, T_CHART_IMAGE_HEIGHT);
        }
        // A card that cannot be opened ends the pass loop with FALSE and gives the image back.
        if (!bOpened) {
            T_CHART_vReturnUnusedChartImage(pNew);
            return FALSE;
        }
        RenderPane(&pane, pNew, bOverlayPart ? overPath : basePath, bOverlayPart ? alpha : 0);
        // RenderPane may have moved the centre; the next pass needs the original one.
        pane.ptOffsetCenter = saved.ptOffsetCenterMM;
    }
    // FALSE after four passes without a shown blend.
    return FALSE;
}

// ---------------------------------------------------------------------------
// Fast render

namespace {

// Each call draws for at most about 100 ms, checking the time and the view every 64 vectors.
constexpr U64 kFastSliceMillis = 100;
constexpr U32 kFastCheckEvery = 64;
// Layers switched on when a fast render starts.
constexpr SINT kFastLayers[] = {61, 60, 58};
// Pixels beyond the window that an outline point may still lie in.
constexpr S32 kFastMargin = 15;

// Read position of the fast render, kept between its slices.
LAYERCONTEXT2 s_FastLayer;
// Feature, vector position and in-feature flag survive between slices, so a slice that ran out of
// time goes on from where it stopped.
FEATURECONTEXT2 s_FastFeature;
VECTORCONTEXT2 s_FastVector;
BOOLEAN s_bFastInFeature = FALSE;
BOOLEAN s_bFastFinished = TRUE;
U64 s_FastRenderStartTime = 0;

POINT FastToPane(const NAV_VIEW_INFO* pNVI, S32 x, S32 y, bool bDouble)
{
    // Offset from the centre in map pixels, doubled for large symbols, rotated, then moved to the
    // window centre.
    POINT d{x - pNVI->ptCenterRel.x, y - pNVI->ptCenterRel.y};
    if (bDouble) {
        d.x *= 2;
        d.y *= 2;
    }
    gr_RotatePoint(&pNVI->RotContext, &d);
    return POINT{d.x + pNVI->CenterOffset.x, d.y + pNVI->CenterOffset.y};
}

void FastSegment(GR_CONTEXT* gc, POINT a, POINT b, S32 nLimit)
{
    auto inside = [nLimit](const POINT& p) {
        return p.x >= -kFastMargin && p.x <= nLimit + kFastMargin && p.y >= -kFastMargin && p.y <= nLimit + kFastMargin;
    };
    // A segment wholly beyond one side is dropped; otherwise it is clipped to the box, and dropped
    // if an end still falls outside the margin.
    if (!inside(a) || !inside(b)) {
        const S32 lo = -(kFastMargin + 1), hi = nLimit + kFastMargin;
        if ((a.x < lo && b.x < lo) || (a.x > hi && b.x > hi) || (a.y < lo && b.y < lo) || (a.y > hi && b.y > hi))
            return;
        U_NAV_vClipLineToBox(&a, &b, lo, hi);
        if (!inside(a) || !inside(b))
            return;
    }
    gr_SetAbsPenPos(gc, a.x, a.y);
    gr_DrawAbsLine(gc, b.x, b.y);
}

} // namespace

ERRORCODE T_CHART_eRenderFastMap(MAPCONTEXT2* pMapContext, NAV_VIEW_INFO* pNVI, BOOLEAN bContinue)
{
    // The clock restarts on every call, so each slice gets its own time budget.
    s_FastRenderStartTime = L_CLOCK_qwGetTimeInMillis();
    if (!bContinue) {
        for (SINT code : kFastLayers)
            ch2_SetLayerOn(pMapContext, code);
        std::memset(&s_FastLayer, 0, sizeof s_FastLayer);
        s_bFastInFeature = FALSE;
        s_bFastFinished = FALSE;
        const ERRORCODE e = ch2_GetLayer(pMapContext, &s_FastLayer, 1);
        // A map with no first layer ends at once: a card removal or a non-error status counts as
        // done, and an error refuses the chart.
        if (e != CH2_STATUS_SUCCESS) {
            s_bFastFinished = TRUE;
            return e == CH2_STATUS_CARD_REMOVED || !CH2_bIsError(e) ? T_CHART_STATUS_DONE
                                                                    : RefuseIfDamaged(*pMapContext, e);
        }
    } else if (s_bFastFinished) {
        return T_CHART_STATUS_DONE;
    }
    GR_CONTEXT* gc = &pNVI->GrContext;
    gr_SetColor(gc, 0);
    gr_SetGMode(gc, GR_MODE_COPY);
    gr_SetPatternStatus(gc, GR_PATTERN_OFF);
    const bool bDouble = pNVI->bOldEyes && U_CHART_GENERIC_bIsChartRudiraras();
    // The larger window side bounds both axes, so clipping uses a square box.
    const S32 nLimit = pNVI->nWindowWidth > pNVI->nWindowHeight ? pNVI->nWindowWidth : pNVI->nWindowHeight;
    U32 nVectors = 0;
    auto finish = [pMapContext](ERRORCODE e) {
        s_bFastFinished = TRUE;
        // A card pulled meanwhile ends the outline as if it were complete;
        // damage refuses the chart here as in the chart task's drawing.
        return e == CH2_STATUS_CARD_REMOVED ? T_CHART_STATUS_DONE
                                            : RefuseIfDamaged(*pMapContext, CH2_bIsError(e) ? e : T_CHART_STATUS_DONE);
    };
    for (;;) {
        const UCHAR code = s_FastLayer.sLayerInformation.ucLayerCode;
        const SINT type = ch2_GetLayerTypeFromLayerCode(code);
        if (!ch2_IsLayerOn(pMapContext, code))
            s_bFastInFeature = FALSE;
        else {
            for (;;) {
                if (!s_bFastInFeature) {
                    const ERRORCODE ef = ch2_GetFeature(pMapContext, &s_FastLayer, &s_FastFeature, CH2_FEATURE_FILTER_VIEW);
                    if (ef != CH2_STATUS_SUCCESS) {
                        if (CH2_bIsError(ef))
                            return finish(ef);
                        break; // the layer's end
                    }
                    // Features of types other than 1 and 2 are drawn as a single pixel at their
                    // view coordinates, and the next feature is read.
                    if (type != 1 && type != 2) {
                        const POINT p = FastToPane(pNVI, s_FastFeature.sFeatureRecordInfo.lxViewCoordinates,
                                                   s_FastFeature.sFeatureRecordInfo.lyViewCoordinates, bDouble);
                        gr_SetPixel(gc, p.x, p.y);
                        continue;
                    }
                    std::memset(&s_FastVector, 0, sizeof s_FastVector);
                    s_bFastInFeature = TRUE;
                }
                // Static so a buffer this large is not placed on the task stack.
                static MAPDATA2 s_Buf;
                const ERRORCODE ev = ch2_GetVector(pMapContext, &s_FastLayer, &s_FastFeature, &s_FastVector, &s_Buf);
                if (CH2_bIsError(ev))
                    return finish(ev);
                // The buffer holds x,y pairs, and each consecutive pair of points is joined: a
                // count of 6 draws segments from point 0 to 1 and from 1 to 2.
                for (SINT i = 0; i + 3 < s_Buf.iCount; i += 2)
                    FastSegment(gc, FastToPane(pNVI, s_Buf.iBuf[i], s_Buf.iBuf[i + 1], bDouble),
                                FastToPane(pNVI, s_Buf.iBuf[i + 2], s_Buf.iBuf[i + 3], bDouble), nLimit);
                // Only these states mean the feature has more vectors; any other state ends it, so
                // the next loop reads a new feature.
                if (s_FastLayer.usCurrentState != LAYERSTATE_BUFFER_FULL2 &&
                    s_FastLayer.usCurrentState != LAYERSTATE_BUFFER_RETURNED2 &&
                    s_FastLayer.usCurrentState != LAYERSTATE_RETRIVED_FEATURE2)
                    s_bFastInFeature = FALSE;
                if (++nVectors % kFastCheckEvery == 0) {
                    const auto& nav = T_CHART_pServices()->nav;
                    // A view change stops the outline unless the pane still shows this chart view;
                    // running past the slice also stops it, with the read position kept for the
                    // next call.
                    if (T_VIEW_bViewChangedWhileRendering() &&
                        !(nav.pfnIsMyChartView != nullptr && nav.pfnIsMyChartView(-3)))
                        return T_CHART_STATUS_ABORTED;
                    if (L_CLOCK_qwGetTimeInMillis() - s_FastRenderStartTime > kFastSliceMillis)
                        return T_CHART_STATUS_ABORTED; // the next call goes on from here
                }
            }
        }
        s_bFastInFeature = FALSE;
        // Each layer ends by reading the next one; the map's end or an error finishes the outline
        // through finish.
        const ERRORCODE el = ch2_GetLayer(pMapContext, &s_FastLayer, 0);
        if (el != CH2_STATUS_SUCCESS)
            return finish(el);
    }
}
