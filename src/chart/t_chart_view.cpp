// Chart view drawing: fills the pane's view info, shows the chart from the
// image cache, a saved copy or a quick render of its own, then scale bar,
// status lines and the navigation overlay.
#include "chart/t_chart_view.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <new>

#include "chart/t_chart.h"
#include "chart/t_chart_choose.h"
#include "chart/t_chart_deco.h"
#include "chart/t_chart_image.h"
#include "chart/t_chart_render.h"
#include "chart/t_chart_scale.h"
#include "chart/t_chart_state.h"
#include "chart/u_chart_generic.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/h_units.h"
#include "core/u_lang_texts.h"
#include "core/u_task_mailbox.h"
#include "core/u_wstring.h"
#include "geo/u_convert.h"
#include "graphics/g_box.h"
#include "graphics/g_truetype.h"
#include "graphics/gr_context.h"
#include "graphics/gr_symbol.h"
#include "kernel/h_memory.h"
#include "kernel/l_log.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"

namespace {

// Colour-table index that FillPane paints a pane with when it has nothing else to show.
constexpr U32 COLOR_INDEX_BACKGROUND = 100;

// The real chart functions, in the field order of T_CHART_VIEW_CALLS, since the aggregate
// initialiser is positional. T_CHART_VIEW_vSetCalls falls back to this table when it is given
// null.
const T_CHART_VIEW_CALLS kRealCalls = {
    T_CHART_bCheckErrorConditions, T_CHART_s32GetChartOrientationAngle, T_CHART_bGetVesselOffsetAngle,
    T_CHART_bGetVesselOffsetPixelDistance, T_CHART_sGetAutoRangeScale, T_CHART_bRenderingAvailable,
    T_CHART_eChooseView, T_CHART_eRenderFastMap, T_CHART_vDrawUpperRightStrings,
};
// Every chart call of the view code goes through this table, so a substituted table reaches every
// draw path at once.
T_CHART_VIEW_CALLS s_calls = kRealCalls;

// One pane's saved copy: the pixels live in the shared saved bitmap, the view info per pane.
struct SAVED_PANE {
    // View info of the last freshly composed picture. ComposePicture compares the new view with it
    // to decide whether the saved pixels still fit.
    NAV_VIEW_INFO nvi;
    // Pane width at the last draw. A different width drops the saved state, because the saved
    // pixels cover other columns.
    S32 nLastWidth;
    // Whether the picture last shown was overzoomed. DrawStatusStrings reads it to show the
    // Overzoom line.
    BOOLEAN bOverzoom;
    // Set when no map fits the view. DrawStatusStrings then shows No_Chart, unless Loading_Charts
    // takes precedence.
    BOOLEAN bNoChart;
};

// One screen-sized buffer shared by the main, left and pop-up panes. Each pane copies only its own
// clip rectangle into it. Rows are stored top first, so y = SCREEN_HEIGHT - 1 sits at offset 0.
COLOR s_SavedPixels[SCREEN_WIDTH * SCREEN_HEIGHT];
// Indexed by d.bLeft: 0 holds the main pane, 1 the left pane.
SAVED_PANE s_Saved[2];       // main, left
SAVED_PANE s_SavedPopup;
// Layer drawn last. A mismatch with the current layer drops both saved copies. It starts at -2 and
// T_CHART_VIEW_vSetCalls resets it to -2.
S32 s_eView = -2;
S32 s_ePopupView = -2;
// Pairs SleepChartTask with WakeChartTask, so neither signal is sent twice in a row.
BOOLEAN s_bChartTaskAsleep = FALSE;
// Quick-outline context shared by the main and left panes. ResumeFastRender continues whatever
// outline it currently holds.
MAPCONTEXT2 s_FastMapContext;
MAPCONTEXT2 s_PopupFastMapContext;
// The opening of the file each quick outline began on (the chart cache's number).
U32 s_u32FastOpening = 0;
// Opening number for the pop-up pane's outline. Zero means none is recorded.
U32 s_u32PopupFastOpening = 0;

// Nominal pixels per 2^20 map metres, 2^(32 - scale), halving with each scale step. Scale 20 gives
// 4096 and scale 12 gives 1048576. Scale 1 would give 2^31, which is clamped to 0x7FFFFFFF. Scales
// outside 1 to 31 give 0, and callers treat 0 as unknown.
S32 NominalPixelsPerMMM(S32 nScale)
{
    if (nScale < 1 || nScale > 31)
        return 0;
    return (S32)((U32)1 << (32 - nScale) > 0x7FFFFFFFu ? 0x7FFFFFFF : (S32)((U32)1 << (32 - nScale)));
}

// Shortest angle between two rotations, from 0 to 180. For a = 5 and b = 355: (5 - 355) % 360 =
// -350, plus 360 gives 10, so the result is 10. For a = 355 and b = 5, 350 becomes 360 - 350 = 10.
S32 RotationDiff(S32 a, S32 b)
{
    S32 d = (a - b) % 360;
    if (d < 0)
        d += 360;
    return d > 180 ? 360 - d : d;
}

// x is wrapped by one world width only. For example, 20038400 becomes -20038200. y is clamped
// rather than wrapped, because the map does not repeat north to south.
void WrapAndClamp(POINT* p)
{
    if (p->x > T_CHART_WORLD_HALF_MM)
        p->x -= T_CHART_WORLD_WIDTH_MM;
    else if (p->x < -T_CHART_WORLD_HALF_MM)
        p->x += T_CHART_WORLD_WIDTH_MM;
    if (p->y > T_CHART_MAX_Y_MM)
        p->y = T_CHART_MAX_Y_MM;
    else if (p->y < -T_CHART_MAX_Y_MM)
        p->y = -T_CHART_MAX_Y_MM;
}

// Centre plus the map offset; FALSE (the centre unchanged) when no offset is set.
BOOLEAN ApplyMapOffset(const POINT& centre, POINT* pOut)
{
    // SCON is read as the east offset and SCOT as the north offset. If either fetch fails, or both
    // values are zero, the output stays the plain centre.
    S32 east = 0, north = 0;
    *pOut = centre;
    if (!H_DATABASE_bFetchS32(FCID_SCON, &east, nullptr, nullptr) ||
        !H_DATABASE_bFetchS32(FCID_SCOT, &north, nullptr, nullptr) || (east == 0 && north == 0))
        return FALSE;
    // The sum is taken in 64 bits, so a centre near the S32 limit plus an offset cannot overflow
    // before the wrap.
    S64 x = (S64)centre.x + east, y = (S64)centre.y + north;
    if (x > T_CHART_WORLD_HALF_MM)
        x -= T_CHART_WORLD_WIDTH_MM;
    else if (x < -T_CHART_WORLD_HALF_MM)
        x += T_CHART_WORLD_WIDTH_MM;
    // y is clamped before it is narrowed to S32, so the cast always receives a value within
    // ±T_CHART_MAX_Y_MM.
    POINT p = {(S32)x, (S32)(y > T_CHART_MAX_Y_MM ? T_CHART_MAX_Y_MM : y < -T_CHART_MAX_Y_MM ? -T_CHART_MAX_Y_MM : y)};
    // Wraps x once more. This covers an offset so large that one wrap left x still beyond half the
    // world.
    WrapAndClamp(&p);
    *pOut = p;
    return TRUE;
}

// TRUE only when the fetch succeeds, the value is flagged valid and the value is true. An unset or
// invalid flag reads as FALSE.
BOOLEAN FetchBool(FOURCHARID id)
{
    BOOLEAN v = FALSE, valid = FALSE;
    return H_DATABASE_bFetchBoolean(id, &v, &valid, nullptr) && valid && v;
}

// Clip bounds are inclusive, hence the +1. A clip from 0 to 479 is filled 480 pixels wide,
// anchored at the bottom-left corner.
void FillPane(BITMAP* pPane)
{
    POINT at = {pPane->s32ClipLeft, pPane->s32ClipBottom};
    G_BOX_vDrawFilled(pPane, gCOLOR_pcolColorTable[COLOR_INDEX_BACKGROUND],
                      &at, (U32)(pPane->s32ClipRight - pPane->s32ClipLeft + 1),
                      (U32)(pPane->s32ClipTop - pPane->s32ClipBottom + 1));
}

// The page bitmap with the pane's clip, kept inside the page.
void MakePane(const BITMAP* pPage, const WINDOW_LOCATION& w, BITMAP* pPane)
{
    *pPane = *pPage;
    // The window's clip is kept inside the page: left and bottom are at least 0, right and top at
    // most the page size minus 1. CopyPane still rejects a clip that goes past the screen-sized
    // saved buffer.
    pPane->s32ClipLeft = w.s32ClipLeft > 0 ? w.s32ClipLeft : 0;
    pPane->s32ClipBottom = w.s32ClipBottom > 0 ? w.s32ClipBottom : 0;
    pPane->s32ClipRight = w.s32ClipRight < pPage->pixels_wide - 1 ? w.s32ClipRight : pPage->pixels_wide - 1;
    pPane->s32ClipTop = w.s32ClipTop < pPage->pixels_high - 1 ? w.s32ClipTop : pPage->pixels_high - 1;
}

// The context covers the whole buffer, using the buffer width as the stride and the full-screen
// height, and is then clipped to the pane. Pattern, zoom, direction and transparency are reset on
// every draw, so no earlier drawer's settings carry over.
void InitGC(NAV_VIEW_INFO* nvi)
{
    BITMAP* b = nvi->pBitmap;
    GR_CONTEXT* gc = &nvi->GrContext;
    // The buffer width, not pixels_wide, is passed, so rows step by the real stride of the buffer.
    gr_InitGC(gc, (SINT)b->__u32PixelWidthOfBuffer, b->pixels_high_full_screen, b->pBuffer);
    gc->nStride = (SINT)b->__u32PixelWidthOfBuffer;
    gr_SetClipBox(gc, b->s32ClipLeft, b->s32ClipBottom, b->s32ClipRight, b->s32ClipTop);
    gr_SetPatternStatus(gc, GR_PATTERN_OFF);
    gr_SetBitmapZoom(gc, 1, 1);
    gr_SetBitmapDirection(gc, 0);
    gr_SetTranspAttr(gc, 1, 15);
}

// Copies the pane's columns between the page and the saved bitmap (either way).
void CopyPane(const BITMAP* pPane, BOOLEAN bToSaved)
{
    // The pane's clip is inclusive on all four sides and gives the rectangle that is copied.
    const S32 x0 = pPane->s32ClipLeft, x1 = pPane->s32ClipRight;
    const S32 y0 = pPane->s32ClipBottom, y1 = pPane->s32ClipTop;
    // Nothing is copied for an empty clip, or for one that reaches past the saved buffer's screen
    // size.
    if (x1 < x0 || y1 < y0 || x1 >= SCREEN_WIDTH || y1 >= SCREEN_HEIGHT)
        return;
    const S32 w = x1 - x0 + 1;
    // The saved buffer stores the top row first, so page row y maps to saved row SCREEN_HEIGHT - 1
    // - y.
    const auto saved = [](S32 x, S32 y) { return s_SavedPixels + x + (S64)SCREEN_WIDTH * (SCREEN_HEIGHT - 1 - y); };
    // With full width on both sides, the rows from y1 down to y0 form one block starting at row
    // y1. The single memcpy relies on the page laying rows out in that same order.
    if (w == SCREEN_WIDTH && pPane->__u32PixelWidthOfBuffer == (U32)SCREEN_WIDTH) {
        // Whole-width pane: the rows are contiguous on both sides.
        COLOR* page = G_BITMAP_pcolLogical(pPane, 0, y1);
        COLOR* copy = saved(0, y1);
        const size_t bytes = (size_t)SCREEN_WIDTH * (size_t)(y1 - y0 + 1) * sizeof(COLOR);
        if (bToSaved)
            memcpy(copy, page, bytes);
        else
            memcpy(page, copy, bytes);
        return;
    }
    // Any narrower pane is copied row by row, w pixels at a time, from the same column x0.
    for (S32 y = y0; y <= y1; y++) {
        COLOR* page = G_BITMAP_pcolLogical(pPane, x0, y);
        if (bToSaved)
            memcpy(saved(x0, y), page, (size_t)w * sizeof(COLOR));
        else
            memcpy(page, saved(x0, y), (size_t)w * sizeof(COLOR));
    }
}

// Called before the view task draws a quick outline itself. FinishFastRender, the no-chart path
// and a covered cache image wake the chart task again. An aborted outline leaves it asleep until
// one of these runs.
void SleepChartTask(void)
{
    if (s_bChartTaskAsleep)
        return;
    L_SEMA_SetPending(SEMA_CHART_AWAKE);
    L_SEMA_Signal(SEMA_CHART_SLEEP);
    s_bChartTaskAsleep = TRUE;
}

void WakeChartTask(void)
{
    if (!s_bChartTaskAsleep)
        return;
    L_SEMA_Signal(SEMA_CHART_AWAKE);
    s_bChartTaskAsleep = FALSE;
}

// If the chart task has no mailbox, nothing is sent. The message is freed here only when the send
// fails; on success it is not freed here.
void PostChartWakeUp(void)
{
    const MBOX box = U_TASK_MAILBOX_Find(FCID_TCRT);
    if (box == 0)
        return;
    auto* msg = new (H_MEMORY_pvMalloc(sizeof(GENERIC_MESSAGE))) GENERIC_MESSAGE();
    msg->Cmd = CMD_ID_CHART_WAKE_UP;
    if (L_MBOX_Send(box, &msg->msghdr, 3, 0) != lsOK)
        H_MEMORY_vFree(msg);
}

// Unicode languages get the Arial Unicode 14 font and all others the Myriad Pro bold 14 font, for
// the scale bar.
const FONT_DEF* ScaleFont(void)
{
    return U_WSTRING_bIsUnicodeLanguage() ? arialuni_size14_font_def_ptr : myriad_pro_bold_size14_font_def_ptr;
}

// What one draw of a pane needs beyond the view info.
struct PANE_DRAW {
    // Working view info. nvi.pBitmap points at pane below, so nvi is valid only while this
    // PANE_DRAW lives.
    NAV_VIEW_INFO nvi;
    BITMAP pane;
    // The main or left chart state. The pop-up pane uses the main pane's state.
    CHART_BITMAP_STATE* pState;
    SAVED_PANE* pSaved;
    MAPCONTEXT2* pFastContext;
    U32* pFastOpening;
    LAYER_ID view;
    // TRUE only for the left window of a split view. It selects the left state, the left saved
    // copy and the left shown slot.
    BOOLEAN bLeft;
    BOOLEAN bOffsetInUse;   // vessel offset
    BOOLEAN bMapOffset;
    // Set when a lake-chart or base-map source has nothing to show yet. DrawStatusStrings then
    // shows Loading_Charts.
    BOOLEAN bLoading;       // lake-chart or vector-tile source without an image yet
    BOOLEAN bLargeSymbolsFast; // the fast render may use large symbols
};

// Pixels per 2^20 metres of the chosen map: the map's Y resolution over its Mercator height,
// rounded. A positive iScaling shifts the value down and a negative one shifts it up. For example,
// 1000 pixels over 2^20 metres gives 1000, and iScaling 1 makes that 500. An empty height, a zero
// resolution or a result outside 1 to 0x7FFFFFFF falls back to the nominal value.
S32 PixelsPerMMMOfMap(const MAPCONTEXT2& ctx, S32 nScale)
{
    const S64 h = (S64)ctx.sMapHeader.slTopInMercatorMeters - ctx.sMapHeader.slBottomInMercatorMeters;
    if (h <= 0 || ctx.sMapHeader.slResolutionY <= 0)
        return NominalPixelsPerMMM(nScale);
    S64 ppm = (((S64)ctx.sMapHeader.slResolutionY << 20) + h / 2) / h;
    const SINT s = ctx.sMapZoom.iScaling;
    ppm = s >= 0 ? (s < 63 ? ppm >> s : 0) : (s > -31 ? ppm << -s : ppm);
    if (ppm <= 0 || ppm > 0x7FFFFFFF)
        return NominalPixelsPerMMM(nScale);
    return (S32)ppm;
}

// What each pane (main, left) last showed, logged when it changes: whoever
// waits on the screen (the run, scenario tests) can tell a finished chart
// picture from one still being drawn. Touched only in the view task.
enum PANE_SHOWN { PANE_UNKNOWN, PANE_PARTIAL, PANE_WHOLE, PANE_NO_CHART };
// Snapshot of what a pane last showed. Any field that differs causes a new log line.
struct SHOWN {
    PANE_SHOWN eShown;
    S32 nScale;
    U_CHART_GENERIC_CHART_SOURCE_MODE eSource;
    char acImage[T_CHART_PATH_ID_SIZE]; // the images' cache path: the chart or layers
    // A new overlay transparency is a new picture under the same path. The
    // chart task often renders it whole before the view task looks again,
    // so no part-drawn state comes between to tell it from the last one.
    BOOLEAN bOverlay;
    U8 u8Opacity;
    U32 u32Palette; // night mode draws the same pane again in other colours
};
// Indexed like s_Saved. The pop-up pane has bLeft FALSE and so shares the main pane's slot.
SHOWN s_shown[2];

// Builds the current snapshot and logs it only when some field differs from the last one. Repeated
// draws of the same picture therefore stay quiet.
void ReportShown(const PANE_DRAW& d, PANE_SHOWN shown)
{
    SHOWN& last = s_shown[d.bLeft ? 1 : 0];
    // acImage starts zeroed. T_CHART_u8ImagePath fills it, and the strcmp below depends on it
    // being terminated.
    SHOWN now = {shown, d.nvi.nChartScale, U_CHART_GENERIC_eGetChartSourceMode(), {}, FALSE, 0, 0};
    // Returns the overlay opacity and fills in the image path and the overlay flag.
    now.u8Opacity = T_CHART_u8ImagePath(d.bLeft ? 1 : 0, now.acImage, &now.bOverlay);
    H_DATABASE_bFetchValidU32(FCID_SPAL, &now.u32Palette);
    if (now.eShown == last.eShown && now.nScale == last.nScale && now.eSource == last.eSource &&
        strcmp(now.acImage, last.acImage) == 0 && now.bOverlay == last.bOverlay && now.u8Opacity == last.u8Opacity &&
        now.u32Palette == last.u32Palette)
        return;
    last = now;
    // Indexed by PANE_SHOWN in declaration order. PANE_UNKNOWN maps to the empty string.
    static const char* const kShown[] = {"", "drawn in part", "drawn whole", "without a chart"};
    // Any source mode other than the three named ones is logged as "test chart".
    const char* source = now.eSource == CSM_NORMAL        ? "chart card"
                         : now.eSource == CSM_SHOALBOOK    ? "lake chart"
                         : now.eSource == CSM_VANTELOBASEMAP ? "base map"
                                                           : "test chart";
    // The opacity text is appended only when an overlay is drawn; otherwise it stays empty.
    char opacity[24] = "";
    if (now.bOverlay)
        snprintf(opacity, sizeof opacity, ", opacity %u", (unsigned)now.u8Opacity);
    log_me("[%d]%s: %s pane %s at scale %d (%s, image %s%s, palette %u)", __LINE__, __func__,
           d.bLeft ? "left" : "main", kShown[shown], (int)now.nScale, source, now.acImage, opacity,
           (unsigned)now.u32Palette);
}

// Completion of a fast render step: borders, the chart task woken and told, the state moved on.
void FinishFastRender(PANE_DRAW& d, ERRORCODE e)
{
    // Any status other than ABORTED counts as a finished slice. On ABORTED the saved state stays
    // IN_PROGRESS and SEMA_VIEW_UPDATE asks for another draw, in which ShowSavedCopy resumes the
    // outline.
    T_CHART_STATE* st = T_CHART_pState();
    if (e == T_CHART_STATUS_ABORTED) {
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
    } else {
        T_CHART_vRenderMapBorders(st->MapDirectory, &d.nvi);
        WakeChartTask();
        PostChartWakeUp();
        if (d.pState->eSavedBitmapState == SBS_FAST_IN_PROGRESS)
            d.pState->eSavedBitmapState = SBS_FAST_COMPLETE;
        else if (d.pState->eSavedBitmapState == SBS_PARTIAL_PLUS_FAST_IN_PROGRESS)
            d.pState->eSavedBitmapState = SBS_PARTIAL_PLUS_FAST_COMPLETE;
    }
    // A negative view scaling means the map is drawn enlarged, which is recorded as overzoom.
    d.pSaved->bOverzoom = d.pFastContext->sChartView.iScaling < 0;
    d.pSaved->bNoChart = FALSE;
}

// The chart part of a quick outline's start, inside the chart reads: the
// outline's first slice, or what the pane shows without one.
PANE_SHOWN BeginFastRender(PANE_DRAW& d, BOOLEAN bAvailable, S32 nominal)
{
    // Runs inside the chart reads. bAvailable is FALSE when the reads were not granted or no
    // charts are available.
    T_CHART_STATE* st = T_CHART_pState();
    const S32 scale = d.nvi.nChartScale;
    // Only scales above T_CHART_SCALE_PREPARING are rendered. Below that, only latitude and
    // longitude lines are drawn.
    if (bAvailable && scale > T_CHART_SCALE_PREPARING) {
        SleepChartTask();
        // The context is sized like a cache image, 1024 x 768.
        T_CHART_vInitializeMapContext(d.pFastContext, T_CHART_IMAGE_WIDTH, T_CHART_IMAGE_HEIGHT);
        // Chooses an NV2 view around the offset centre. It also fills ptCenterRel, which overlays
        // use to place themselves.
        const ERRORCODE e = s_calls.pfnChooseView(CHART_FILETYPE_NV2, scale, &d.nvi.ptOffsetCenterMM, d.pFastContext,
                                                  &d.nvi.ptCenterRel, 6, nullptr, nullptr, d.bLargeSymbolsFast);
        // No view was chosen, or it has zero height. The pane gets the grid and borders, is marked
        // COMPLETE and is not tried again until it is invalidated or the view moves.
        if (e != T_CHART_STATUS_DONE || d.pFastContext->sChartView.ulViewSizeY == 0) {
            d.nvi.nPixelsPerMMM = nominal;
            T_CHART_vRenderLatLonLines(&d.nvi, FALSE);
            T_CHART_vRenderMapBorders(st->MapDirectory, &d.nvi);
            d.pSaved->bNoChart = TRUE;
            d.pSaved->bOverzoom = FALSE;
            WakeChartTask();
            d.pState->eSavedBitmapState = SBS_COMPLETE;
            return PANE_NO_CHART;
        }
        *d.pFastOpening = U_CHART_CACHE_u32Opening(d.pFastContext->sRecordContext.sChartContext.ChartId);
        // Large symbols double the scale only when the doubled value still fits: 0x3FFFFFFF * 2 =
        // 0x7FFFFFFE.
        S32 ppm = PixelsPerMMMOfMap(*d.pFastContext, scale);
        if (d.bLargeSymbolsFast && ppm <= 0x3FFFFFFF)
            ppm *= 2;
        d.nvi.nPixelsPerMMM = ppm;
        if (FetchBool(FCID_SCLG))
            T_CHART_vRenderLatLonLines(&d.nvi, TRUE);
        // FALSE starts a new outline, and ResumeFastRender passes TRUE to continue one.
        FinishFastRender(d, s_calls.pfnRenderFastMap(d.pFastContext, &d.nvi, FALSE));
        // PANE_UNKNOWN tells StartFastRender not to log, because ComposePicture has already
        // reported this picture.
        return PANE_UNKNOWN; // as the picture's composing reported it
    }
    // Charts are unavailable or the scale is too small. Only the grid is drawn and the state
    // becomes COMPLETE.
    d.nvi.nPixelsPerMMM = nominal;
    T_CHART_vRenderLatLonLines(&d.nvi, FALSE);
    d.pSaved->bNoChart = TRUE;
    d.pSaved->bOverzoom = FALSE;
    d.pState->eSavedBitmapState = SBS_COMPLETE;
    // Charts that exist but with the scale at or below 7 mean no chart. Reads not granted, or
    // charts still loading, count as drawn in part.
    return bAvailable ? PANE_NO_CHART : PANE_PARTIAL;
}

// The quick outline render of a pane that has no covering image (vendor
// source). While the charts reload the pane shows none.
void StartFastRender(PANE_DRAW& d)
{
    // The nominal value is doubled for large symbols under the same overflow guard as the map
    // value.
    S32 nominal = NominalPixelsPerMMM(d.nvi.nChartScale);
    if (d.bLargeSymbolsFast && nominal <= 0x3FFFFFFF)
        nominal *= 2;
    PANE_SHOWN shown;
    {
        // The reads scope ends before ReportShown, so logging happens outside the chart reads.
        const T_CHART_READS_SCOPE reads;
        shown = BeginFastRender(d, reads.In() && T_CHART_pState()->bChartsAvailable, nominal);
    }
    if (shown != PANE_UNKNOWN)
        ReportShown(d, shown);
}

// The next slice of a quick outline, on the file it began on: the context
// holds places in that file, which a reload since closed. Then the outline
// starts again at the next draw; while the charts reload the copy stays.
void ResumeFastRender(PANE_DRAW& d)
{
    // Without the reads, the saved copy stays shown and the state stays IN_PROGRESS for a later
    // draw.
    const T_CHART_READS_SCOPE reads;
    if (!reads.In())
        return;
    const SINT chart = d.pFastContext->sRecordContext.sChartContext.ChartId;
    // A recorded opening that still matches means the file is the same one, so the next slice
    // continues. Otherwise the state drops to NONE and another draw starts a new outline.
    if (*d.pFastOpening != 0 && U_CHART_CACHE_u32Opening(chart) == *d.pFastOpening) {
        FinishFastRender(d, s_calls.pfnRenderFastMap(d.pFastContext, &d.nvi, TRUE));
        return;
    }
    d.pState->eSavedBitmapState = SBS_NONE;
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

// Restores the saved pixels along with the saved scale and relative centre, so overlays line up
// with what is shown. An outline still in progress then gets its next slice.
void ShowSavedCopy(PANE_DRAW& d)
{
    CopyPane(&d.pane, FALSE);
    d.nvi.nPixelsPerMMM = d.pSaved->nvi.nPixelsPerMMM;
    d.nvi.ptCenterRel = d.pSaved->nvi.ptCenterRel;
    const RENDERING_STATE s = d.pState->eSavedBitmapState;
    if (s == SBS_FAST_IN_PROGRESS || s == SBS_PARTIAL_PLUS_FAST_IN_PROGRESS)
        ResumeFastRender(d);
}

// The vertical middle of the pane. Instrument views draw the bar 2 pixels in from the right edge,
// and all other views 2 pixels in from the left edge.
void DrawScaleBar(PANE_DRAW& d)
{
    const S32 mid = d.pane.s32ClipBottom + (d.pane.s32ClipTop - d.pane.s32ClipBottom + 1) / 2;
    if (d.view == CHART_INSTRUMENT_VIEW_PRIORITY || d.view == CHART_PLUS_BIRDS_EYE_INSTRUMENT_VIEW_PRIORITY)
        T_CHART_vRenderChartScaleOnRight(&d.nvi, d.pane.s32ClipRight - 2, mid, ScaleFont());
    else
        T_CHART_vRenderChartScale(&d.nvi, d.pane.s32ClipLeft + 2, mid, ScaleFont());
}

// Steps 14 to 20 of a draw: the saved copy, the cache, or a render of its own. Returns TRUE when
// the picture was freshly composed (scale bar drawn, saved copy to be taken).
BOOLEAN ComposePicture(PANE_DRAW& d, BOOLEAN bHasOffsetForLookup)
{
    // Returns FALSE only when finished saved pixels are reused without a new image. Every other
    // path ends with the scale bar and TRUE, so the caller saves the pane again, including
    // restored copies.
    CHART_BITMAP_STATE* ps = d.pState;
    SAVED_PANE* sv = d.pSaved;
    // Saved-copy check: the picture stays while the view moved less than half a pixel.
    if (ps->bInvalidateSavedBitmap) {
        // The invalidate request is consumed once here and forces a full lookup.
        ps->bInvalidateSavedBitmap = FALSE;
        ps->eSavedBitmapState = SBS_NONE;
    } else if (ps->eSavedBitmapState != SBS_NONE) {
        const NAV_VIEW_INFO& s = sv->nvi;
        // The saved ppm must be positive because it is the divisor below. The rotation may differ
        // by up to 4 degrees.
        BOOLEAN bSame = s.nPixelsPerMMM > 0 && s.nChartScale == d.nvi.nChartScale &&
                        RotationDiff(s.nChartRotation, d.nvi.nChartRotation) <= 4;
        if (bSame) {
            // Half a pixel in map metres. For example, with ppm 4096, 2^20 / 4096 / 2 = 128
            // metres.
            const S64 half = ((S64)1 << 20) / s.nPixelsPerMMM / 2;
            const S64 dx = (S64)s.ptCenterMM.x - d.nvi.ptCenterMM.x, dy = (S64)s.ptCenterMM.y - d.nvi.ptCenterMM.y;
            bSame = (dx < 0 ? -dx : dx) < half && (dy < 0 ? -dy : dy) < half;
        }
        if (bSame) {
            // The saved centre and rotation are adopted, so overlays are drawn for the picture
            // shown rather than for the slightly moved view.
            d.nvi.ptCenterMM = s.ptCenterMM;
            d.nvi.ptOffsetCenterMM = s.ptOffsetCenterMM;
            d.nvi.RotContext = s.RotContext;
            d.nvi.nChartRotation = s.nChartRotation;
        } else {
            ps->eSavedBitmapState = SBS_NONE;
        }
    }
    const RENDERING_STATE st0 = ps->eSavedBitmapState;
    // No new pixels from the chart task and a finished state: the saved copy is shown as it is,
    // with no scale bar and no new save.
    if (!ps->bBitmapUpdateAvailable &&
        (st0 == SBS_FAST_COMPLETE || st0 == SBS_PARTIAL_PLUS_FAST_COMPLETE || st0 == SBS_COMPLETE)) {
        CopyPane(&d.pane, FALSE);
        d.nvi.nPixelsPerMMM = sv->nvi.nPixelsPerMMM;
        d.nvi.ptCenterRel = sv->nvi.ptCenterRel;
        return FALSE;
    }
    // The update flag is consumed before the lookup. New pixels arriving during the lookup set it
    // again for the next draw.
    ps->bBitmapUpdateAvailable = FALSE;
    BOOLEAN bOverzoom = FALSE, bCovered = FALSE, bComplete = FALSE;
    const BOOLEAN bFound = s_calls.pfnRenderingAvailable(&d.nvi, d.pane.s32ClipLeft, d.pane.s32ClipBottom, &bOverzoom,
                                                         &bCovered, &bComplete, bHasOffsetForLookup, d.bLeft);
    const U_CHART_GENERIC_CHART_SOURCE_MODE mode = U_CHART_GENERIC_eGetChartSourceMode();
    // Only the chart-card source gets a quick outline from the view task. The other sources wait
    // for the chart task's images.
    const BOOLEAN bVendor = mode == CSM_NORMAL;
    const RENDERING_STATE st = ps->eSavedBitmapState;
    // The pane is reported whole only when an image is found, covers the pane and is complete.
    ReportShown(d, bFound && bCovered && bComplete ? PANE_WHOLE : PANE_PARTIAL);
    if (bFound && bCovered) {
        // While a partial-plus-outline copy exists, an incomplete covering image does not replace
        // it. Otherwise the image stands, the pane becomes COMPLETE and the chart task is woken.
        if ((st == SBS_PARTIAL_PLUS_FAST_IN_PROGRESS || st == SBS_PARTIAL_PLUS_FAST_COMPLETE) && !bComplete) {
            ShowSavedCopy(d);
        } else {
            sv->bOverzoom = bOverzoom;
            sv->bNoChart = FALSE;
            WakeChartTask();
            ps->eSavedBitmapState = SBS_COMPLETE;
        }
    } else if (bFound) {
        // A saved copy that is in progress or COMPLETE is kept. A finished outline, or no copy at
        // all, leads to a new outline on the chart-card source.
        if (st != SBS_NONE && st != SBS_FAST_COMPLETE && st != SBS_PARTIAL_PLUS_FAST_COMPLETE) {
            ShowSavedCopy(d);
        } else if (bVendor) {
            ps->eSavedBitmapState = SBS_PARTIAL_PLUS_FAST_IN_PROGRESS;
            StartFastRender(d);
        } else {
            sv->bOverzoom = bOverzoom;
            sv->bNoChart = FALSE;
        }
    } else if (st != SBS_NONE) {
        // No image was found, but a saved copy of any kind is shown.
        ShowSavedCopy(d);
    } else {
        // Nothing at all exists: the pane is blanked. The chart-card source starts an outline, and
        // other sources show Loading_Charts with the saved scale when it matches.
        FillPane(&d.pane);
        if (bVendor) {
            ps->eSavedBitmapState = SBS_FAST_IN_PROGRESS;
            StartFastRender(d);
        } else {
            d.nvi.nPixelsPerMMM = sv->nvi.nChartScale == d.nvi.nChartScale && sv->nvi.nPixelsPerMMM > 0
                                      ? sv->nvi.nPixelsPerMMM
                                      : NominalPixelsPerMMM(d.nvi.nChartScale);
            if (sv->nvi.nChartScale == d.nvi.nChartScale)
                d.nvi.ptCenterRel = sv->nvi.ptCenterRel;
            d.bLoading = TRUE;
            sv->bNoChart = FALSE;
            sv->bOverzoom = FALSE;
        }
    }
    // Drawn on every path that returns TRUE, including the restored saved copy.
    DrawScaleBar(d);
    return TRUE;
}

// Step 21: the status lines of a pane.
void DrawStatusStrings(PANE_DRAW& d, BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER ws)
{
    // Up to three lines: map offset; Loading_Charts or No_Chart, with loading taking precedence;
    // and Overzoom only when U_CHART_GENERIC_bIsChartRudiraras holds and POS mode is off.
    const ARRAY_OF_STRING_PTRS* s1 = d.bMapOffset ? &Map_Offset_Active : nullptr;
    const ARRAY_OF_STRING_PTRS* s2 = nullptr;
    if (!T_CHART_bChartsAreLoaded() || d.bLoading)
        s2 = &Loading_Charts;
    else if (d.pSaved->bNoChart)
        s2 = &No_Chart;
    const ARRAY_OF_STRING_PTRS* s3 =
        d.pSaved->bOverzoom && U_CHART_GENERIC_bIsChartRudiraras() && !U_CHART_GENERIC_bIsPOSMode() ? &Overzoom
                                                                                                     : nullptr;
    s_calls.pfnDrawUpperRightStrings(pBitmap, ws, d.nvi.nWindowWidth, s1, s2, s3);
}

BOOLEAN IsSplitView(LAYER_ID v)
{
    return v == CHART_PLUS_CHART_VIEW_PRIORITY || v == CHART_PLUS_CHART_ICE_VIEW_PRIORITY ||
           v == CHART_ON_LEFT_PLUS_ORVEX_ON_RIGHT_VIEW_PRIORITY;
}

// Each flag is consumed by the next ComposePicture of its pane.
void InvalidateBoth(void)
{
    T_CHART_STATE* st = T_CHART_pState();
    st->stateMain.bInvalidateSavedBitmap = TRUE;
    st->stateLeft.bInvalidateSavedBitmap = TRUE;
}

// Vessel offset in map metres of a pane; FALSE when there is none.
BOOLEAN VesselOffset(const NAV_VIEW_INFO& nvi, S32 nWidth, BOOLEAN bLeft, float* pfAngle, POINT* pOffsetMM)
{
    // Works on a copy set to the usable width, so the offset is measured against the width the
    // data boxes leave. SCOR value 2 selects the angle mode passed to pfnGetVesselOffsetAngle.
    NAV_VIEW_INFO copy = nvi;
    copy.nWindowWidth = nWidth;
    U32 u32Orientation = 0;
    H_DATABASE_bFetchU32(FCID_SCOR, &u32Orientation, nullptr, nullptr);
    float fx = 0.0f, fy = 0.0f;
    if (!s_calls.pfnGetVesselOffsetAngle(u32Orientation == 2, nvi.fBoatHeading, bLeft, pfAngle) ||
        !s_calls.pfnGetVesselOffsetPixelDistance(&copy, &fx, &fy, bLeft))
        return FALSE;
    const S32 ppm = copy.nPixelsPerMMM > 0 ? copy.nPixelsPerMMM : NominalPixelsPerMMM(nvi.nChartScale);
    if (ppm <= 0)
        return FALSE;
    // Pixels become map metres as px * 2^20 / ppm, rounded. For example, 100 pixels at ppm 4096
    // gives 25600 metres.
    pOffsetMM->x = (S32)lrint((double)fx * 1048576.0 / ppm);
    pOffsetMM->y = (S32)lrint((double)fy * 1048576.0 / ppm);
    return TRUE;
}

// The left pane writes the OSXL, OSYL, OLLC and OLPC keys, and the other panes write OSXS, OSYS,
// OMLC and OMPC.
void PublishVesselOffset(BOOLEAN bLeft, const POINT& off, float fAngle, float fBoatHeading)
{
    H_DATABASE_bUpdateValueFloat(bLeft ? FCID_OSXL : FCID_OSXS, (float)off.x, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(bLeft ? FCID_OSYL : FCID_OSYS, (float)off.y, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(bLeft ? FCID_OLLC : FCID_OMLC, fAngle, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(bLeft ? FCID_OLPC : FCID_OMPC, fBoatHeading, P_NORMAL);
}

// Speed-driven zoom: 0 below 6 mph, 13 to 20 mph, 14 to 49 mph, 15 above. The speed comes
// through float m/s and float unit factors, so a true 20 mph arrives a hair above 20: compare
// at a thousandth of a mile per hour.
S32 SpeedZoomScale(double dMph)
{
    // For example, 20.0004 rounds to 20.000 and stays at 13, while 20.0006 rounds to 20.001 and
    // gives 14.
    dMph = floor(dMph * 1000.0 + 0.5) / 1000.0;
    if (dMph < 6.0)
        return 0;
    if (dMph <= 20.0)
        return 13;
    if (dMph <= 49.0)
        return 14;
    return 15;
}

// Rotation turns around the pane pixel where the centre is drawn. A zero rotation leaves the reset
// context unrotated.
void RotationContext(NAV_VIEW_INFO* nvi)
{
    gr_ResetRotationContext(&nvi->RotContext);
    nvi->RotContext.CenterX = nvi->CenterOffset.x;
    nvi->RotContext.CenterY = nvi->CenterOffset.y;
    if (nvi->nChartRotation != 0)
        gr_SetRotationAngle(&nvi->RotContext, (double)nvi->nChartRotation);
}

} // namespace

// Null restores the real calls. It also clears the saved panes' view info, the shown snapshots,
// the layer memory and the sleep flag, so the next draw behaves like a first draw.
void T_CHART_VIEW_vSetCalls(const T_CHART_VIEW_CALLS* pCalls)
{
    s_calls = pCalls != nullptr ? *pCalls : kRealCalls;
    memset(s_Saved, 0, sizeof s_Saved);
    memset(&s_SavedPopup, 0, sizeof s_SavedPopup);
    memset(s_shown, 0, sizeof s_shown);
    s_eView = -2;
    s_ePopupView = -2;
    s_bChartTaskAsleep = FALSE;
}

// Each draw rebuilds the view info from the database and then decides between saved pixels, a
// cache image and a quick outline.
void T_CHART_vDrawChartView(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER ws)
{
    if (pBitmap == nullptr || ws == nullptr)
        return;
    T_CHART_STATE* st = T_CHART_pState();
    const T_CHART_SERVICES* sv = T_CHART_pServices();
    PANE_DRAW d = {};
    d.view = ws->currentLayer;
    // 1. Pane.
    d.bLeft = IsSplitView(d.view) && ws->drawWindowType == SPLIT_LEFT_WINDOW;
    // The left pane's scale is kept under SNCL and every other pane's under SNCS.
    const FOURCHARID scaleKey = d.bLeft ? FCID_SNCL : FCID_SNCS;
    d.pState = d.bLeft ? &st->stateLeft : &st->stateMain;
    d.pSaved = &s_Saved[d.bLeft ? 1 : 0];
    d.pFastContext = &s_FastMapContext;
    d.pFastOpening = &s_u32FastOpening;
    MakePane(pBitmap, ws->drawWindow, &d.pane);

    // 2. Auto zoom by speed.
    if (FetchBool(FCID_SAZM) && (FetchBool(FCID_IAZR) || FetchBool(FCID_IARO))) {
        // Auto zoom needs SAZM together with IAZR or IARO.
        float fSog = 0.0f;
        BOOLEAN valid = FALSE;
        if (H_DATABASE_bFetchFloat(FCID_ISOG, &fSog, &valid, nullptr) && valid) {
            // The speed is read in m/s, then x3.6 gives km/h, converted to mph. For example, 10
            // m/s gives 36 km/h, about 22.4 mph, which gives scale 14.
            const S32 z = SpeedZoomScale(dGenericConvert((double)fSog * 3.6, U_KPH, U_MPH));
            // The flag is cleared after one write, so the speed sets the scale only once per time
            // the flag is set.
            if (z != 0 && st->bUpdateAutoZoomScale) {
                H_DATABASE_bUpdateValueS32(scaleKey, z, P_NORMAL);
                st->bUpdateAutoZoomScale = FALSE;
            }
        }
    }
    // 3. The pop-up chart owns the screen while the manager's preview menu is up.
    U32 u32Menu = 0;
    BOOLEAN bMenuValid = FALSE;
    // A valid menu value other than 13 while the pop-up is active turns the pop-up off. That also
    // invalidates the saved copies and the chart images.
    if (H_DATABASE_bFetchU32(FCID_CMNU, &u32Menu, &bMenuValid, nullptr) && bMenuValid &&
        st->bHasChartInPopupWindow && u32Menu != 13)
        T_CHART_vEnableChartInPopupWindow(FALSE);
    // While the pop-up chart is up, the main pane stays blank and nothing else is drawn into it.
    if (st->bHasChartInPopupWindow) {
        FillPane(&d.pane);
        return;
    }
    // 4. Orientation, scale, position and heading.
    U32 u32Orientation = 0;
    S32 nScale = 0, nBoatLat = 0, nBoatLon = 0;
    float fBoatHeading = 0.0f;
    BOOLEAN bScaleValid = FALSE;
    // Any failed fetch or error condition leaves a blank pane without status lines or overlay.
    if (!H_DATABASE_bFetchU32(FCID_SCOR, &u32Orientation, nullptr, nullptr) ||
        !H_DATABASE_bFetchS32(scaleKey, &nScale, &bScaleValid, nullptr) || !bScaleValid ||
        !s_calls.pfnCheckErrorConditions(&nBoatLat, &nBoatLon, &fBoatHeading)) {
        FillPane(&d.pane);
        return;
    }
    // 5. Bitmap, large symbols, cursor or boat.
    NAV_VIEW_INFO& nvi = d.nvi;
    nvi.pBitmap = &d.pane;
    nvi.bOldEyes = FetchBool(FCID_SCOE);
    nvi.ptBoatMM = {nBoatLon, nBoatLat};
    nvi.fBoatHeading = fBoatHeading;
    nvi.nChartScale = nScale;
    // Panes that are not split views always count as focused. In a split view, only the active
    // window does.
    const BOOLEAN bFocused = !IsSplitView(d.view) || ws->drawWindowType == ws->activeWindow;
    S32 curLat = 0, curLon = 0;
    float curHdg = 0.0f;
    // The cursor centres the view only in a focused pane whose view accepts the cursor, with ICAC
    // set and the cursor's position and heading all read.
    const BOOLEAN bCursor = bFocused && sv->nav.pfnIsMyChartCursorView != nullptr &&
                            sv->nav.pfnIsMyChartCursorView(d.view, ws->activeWindow) && FetchBool(FCID_ICAC) &&
                            H_DATABASE_bFetchS32(FCID_ICLT, &curLat, nullptr, nullptr) &&
                            H_DATABASE_bFetchS32(FCID_ICLN, &curLon, nullptr, nullptr) &&
                            H_DATABASE_bFetchFloat(FCID_ICHH, &curHdg, nullptr, nullptr);
    nvi.bCursorActive = bCursor;
    nvi.ptCenterMM = bCursor ? POINT{curLon, curLat} : nvi.ptBoatMM;
    nvi.fHeading = bCursor ? curHdg : fBoatHeading;
    // 6. Map offset.
    d.bMapOffset = ApplyMapOffset(nvi.ptCenterMM, &nvi.ptOffsetCenterMM);
    // 7. Rotation.
    S32 rot = s_calls.pfnGetChartOrientationAngle(bCursor);
    // Without a cursor, the orientation angle is written to ICHH, the key the cursor heading is
    // read from.
    if (!bCursor)
        H_DATABASE_bUpdateValueFloat(FCID_ICHH, (float)rot, P_NORMAL);
    // A single subtraction maps 360 to 719 into 0 to 359.
    if (rot > 359)
        rot -= 360;
    nvi.nChartRotation = rot;
    // 8. GC over the pane; a new pane width drops the saved state.
    InitGC(&nvi);
    const S32 left = d.pane.s32ClipLeft, right = d.pane.s32ClipRight;
    const S32 bottom = d.pane.s32ClipBottom, top = d.pane.s32ClipTop;
    const S32 width = right - left + 1, height = top - bottom + 1;
    nvi.nWindowWidth = width;
    // The window height is the page height, not the clip height.
    nvi.nWindowHeight = d.pane.pixels_high;
    if (d.pSaved->nLastWidth != width) {
        d.pSaved->nLastWidth = width;
        d.pState->eSavedBitmapState = SBS_NONE;
    }
    // 9. Centre pixel and border margins; the data-box column takes 160 pixels on the left.
    const BOOLEAN bBoxesOn = st->eDataBoxOption == DATA_BOXES_ON;
    // When the pane starts left of x = 160 with data boxes on, the centre moves to the middle of
    // the remaining width. For example, left 0 and width 800 give cx = 160 + 320 = 480.
    S32 cx = left + width / 2, usableLeft = left;
    if (bBoxesOn && left < 160) {
        cx = 160 + (width - 160) / 2;
        usableLeft = left + 160;
    }
    const S32 cy = bottom + height / 2;
    nvi.CenterOffset = {cx, cy};
    if (bCursor) {
        H_DATABASE_bUpdateValueS32(FCID_ICPX, cx, P_NORMAL);
        H_DATABASE_bUpdateValueS32(FCID_ICPY, cy, P_NORMAL);
    }
    // Distances from the centre to each edge. In the example above, left is 480 - 160 = 320 and
    // right is 800 - 480 = 320. Bottom is cy itself.
    st->nBorderPixelsLeft = cx - usableLeft;
    st->nBorderPixelsRight = right + 1 - cx;
    st->nBorderPixelsBottom = cy;
    st->nBorderPixelsTop = height - cy;
    // 10. Auto range towards the destination waypoint.
    U32 u32Leg = 0, u32Wpt = 0xFFFF;
    // Needs a nonzero INIP, a destination whose low 16 bits are not 0xFFFF, SARS on, the cursor
    // inactive and IARO off.
    if (H_DATABASE_bFetchU32(FCID_INIP, &u32Leg, nullptr, nullptr) && u32Leg != 0 &&
        H_DATABASE_bFetchU32(FCID_IDWP, &u32Wpt, nullptr, nullptr) && (u32Wpt & 0xFFFF) != 0xFFFF &&
        FetchBool(FCID_SARS) && !FetchBool(FCID_ICAC) && !FetchBool(FCID_IARO) &&
        sv->nav.pfnGetWaypointPosition != nullptr) {
        POINT wpt;
        if (sv->nav.pfnGetWaypointPosition((U16)u32Wpt, &wpt)) {
            // The width passed leaves out the 160-pixel data-box column when the boxes are on.
            const S32 z = s_calls.pfnGetAutoRangeScale(&nvi.ptBoatMM, &wpt, (U32)(bBoxesOn ? width - 160 : width),
                                                       (U32)height);
            // The scale is read back after the write, so nvi uses what the database stored.
            if (z > 0 && z != nvi.nChartScale) {
                H_DATABASE_bUpdateValueS32(scaleKey, z, P_NORMAL);
                H_DATABASE_bFetchS32(scaleKey, &nvi.nChartScale, nullptr, nullptr);
            }
        }
    }
    // This is the nominal scale for now. ComposePicture may replace it with the scale of the image
    // or map.
    nvi.nPixelsPerMMM = NominalPixelsPerMMM(nvi.nChartScale);
    // 11. Width the vessel offset may use beside the data boxes.
    S32 offsetWidth = width;
    const BOOLEAN bBoxColumn =
        ((d.view == CHART_VIEW_PRIORITY || d.view == CHART_INSTRUMENT_VIEW_PRIORITY ||
          d.view == CHART_ICE_VIEW_PRIORITY) && bBoxesOn) ||
        (IsSplitView(d.view) && bBoxesOn && ws->drawWindowType == SPLIT_LEFT_WINDOW);
    // 158 pixels are taken off only once, however many of the five slots are nonzero.
    if (bBoxColumn && sv->info.pfnFCIDNonZero != nullptr) {
        const FOURCHARID slots[5] = {FCID_SC50, FCID_SC51, FCID_SC52, FCID_SC53, FCID_SC54};
        for (FOURCHARID f : slots)
            if (sv->info.pfnFCIDNonZero(f)) {
                offsetWidth -= 158;
                break;
            }
    }
    // 12. Vessel offset.
    float fAngle = -380.0f;
    POINT off = {0, 0};
    // Cursor views get no vessel offset and publish no offset values.
    if (!bCursor) {
        d.bOffsetInUse = VesselOffset(nvi, offsetWidth, d.bLeft, &fAngle, &off);
        if (!d.bOffsetInUse) {
            off = {0, 0};
            fAngle = -380.0f;
        }
        PublishVesselOffset(d.bLeft, off, fAngle, fBoatHeading);
        // The offset moves the centre. The centre is then wrapped, and the map offset is taken
        // from the moved centre.
        nvi.ptCenterMM.x += off.x;
        nvi.ptCenterMM.y += off.y;
        WrapAndClamp(&nvi.ptCenterMM);
        d.bMapOffset = ApplyMapOffset(nvi.ptCenterMM, &nvi.ptOffsetCenterMM);
    }
    RotationContext(&nvi);
    // 13. A new view drops both saved copies.
    if (s_eView != (S32)d.view) {
        s_eView = (S32)d.view;
        InvalidateBoth();
    }
    d.bLargeSymbolsFast = nvi.bOldEyes;
    // 14 to 20.
    const NAV_VIEW_INFO before = nvi;
    // The lookup takes the offset flag when an offset is in use, and otherwise whether the cursor
    // centres the view.
    BOOLEAN bFresh = ComposePicture(d, d.bOffsetInUse ? TRUE : bCursor);
    // The offset was measured at the nominal scale. When the image has another scale, the boat
    // lands elsewhere, so the offset is redone. For example, 100 pixels is 25600 metres at 4096
    // but 20972 metres at 5000.
    if (bFresh && d.bOffsetInUse && nvi.nPixelsPerMMM > 0 && nvi.nPixelsPerMMM != before.nPixelsPerMMM &&
        d.pState->eSavedBitmapState == SBS_COMPLETE) {
        // The image has its own scale: place the boat again with it and look once more.
        NAV_VIEW_INFO again = before;
        again.nPixelsPerMMM = nvi.nPixelsPerMMM;
        POINT off2;
        if (VesselOffset(again, offsetWidth, d.bLeft, &fAngle, &off2)) {
            // The centre is shifted by the difference between the new and the old offset, starting
            // from the view before the lookup.
            again.ptCenterMM = {before.ptCenterMM.x - off.x + off2.x, before.ptCenterMM.y - off.y + off2.y};
            WrapAndClamp(&again.ptCenterMM);
            d.bMapOffset = ApplyMapOffset(again.ptCenterMM, &again.ptOffsetCenterMM);
            PublishVesselOffset(d.bLeft, off2, fAngle, fBoatHeading);
            nvi = again;
            // A NONE state with update available forces a full lookup instead of reusing the saved
            // copy.
            d.pState->eSavedBitmapState = SBS_NONE;
            d.pState->bBitmapUpdateAvailable = TRUE;
            bFresh = ComposePicture(d, TRUE);
        }
    }
    if (bFresh) {
        // 20. ICPM and the saved copy. A zero scale would make every reader divide by zero.
        const BOOLEAN bPublish = !(d.view == CHART_PLUS_CHART_VIEW_PRIORITY ||
                                   d.view == CHART_PLUS_CHART_ICE_VIEW_PRIORITY) ||
                                 ws->drawWindowType == ws->activeWindow;
        if (bPublish && nvi.nPixelsPerMMM > 0)
            H_DATABASE_bUpdateEverythingS32(FCID_ICPM, nvi.nPixelsPerMMM, P_NORMAL, D_SIGNED32, nullptr,
                                            DB_NEVER_EXPIRES);
        // The pixels and the view info are saved together, so the next ComposePicture compares
        // against what these pixels show.
        CopyPane(&d.pane, TRUE);
        d.pSaved->nvi = nvi;
    }
    // 21. Status lines.
    DrawStatusStrings(d, pBitmap, ws);
    // 22. Navigation overlay.
    if (sv->nav.pfnDrawChartOverlay != nullptr) {
        // In a two-chart split, the overlay's flag tells whether this pane is the active one.
        // Every other view passes TRUE.
        const BOOLEAN bSplit2 = d.view == CHART_PLUS_CHART_VIEW_PRIORITY || d.view == CHART_PLUS_CHART_ICE_VIEW_PRIORITY;
        sv->nav.pfnDrawChartOverlay(&nvi, bSplit2 ? (BOOLEAN)(ws->drawWindowType == ws->activeWindow) : TRUE, d.bLeft);
    }
    // The active cursor is drawn here only in NO_INFO_CHART_VIEW_PRIORITY.
    if (d.view == NO_INFO_CHART_VIEW_PRIORITY && sv->info.pfnDrawActiveCursor != nullptr)
        sv->info.pfnDrawActiveCursor(pBitmap, ws);
}

void T_CHART_vEnableChartInPopupWindow(BOOLEAN bEnable)
{
    T_CHART_STATE* st = T_CHART_pState();
    // Turning the pop-up off invalidates both saved copies and the chart images, because the
    // pop-up drew over the same state and screen.
    st->bHasChartInPopupWindow = bEnable;
    if (!bEnable) {
        InvalidateBoth();
        st->bInvalidateChartImages = TRUE;
    }
}

// The pop-up is drawn with the main pane's state but its own saved copy and outline context. It
// has no cursor, no vessel offset, no auto zoom and no ICPM.
void T_CHART_vDrawChartInPopupWindow(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER ws, POINT* pChartCenterPosition,
                                     U16* pTwrItemsToShow)
{
    T_CHART_STATE* st = T_CHART_pState();
    if (pBitmap == nullptr || ws == nullptr || pChartCenterPosition == nullptr || !st->bHasChartInPopupWindow)
        return;
    const T_CHART_SERVICES* sv = T_CHART_pServices();
    PANE_DRAW d = {};
    d.view = ws->currentLayer;
    d.pState = &st->stateMain;
    d.pSaved = &s_SavedPopup;
    d.pFastContext = &s_PopupFastMapContext;
    d.pFastOpening = &s_u32PopupFastOpening;
    MakePane(pBitmap, ws->drawWindow, &d.pane);
    // The caller's centre is kept in the chart state for other code to read.
    st->ChartInPopupWindowCenterMM = *pChartCenterPosition;

    S32 nScale = 0, nBoatLat = 0, nBoatLon = 0;
    float fBoatHeading = 0.0f;
    BOOLEAN bScaleValid = FALSE;
    // The pop-up's scale comes from INCN, not from the main or left keys.
    if (!H_DATABASE_bFetchS32(FCID_INCN, &nScale, &bScaleValid, nullptr) || !bScaleValid ||
        !s_calls.pfnCheckErrorConditions(&nBoatLat, &nBoatLon, &fBoatHeading)) {
        FillPane(&d.pane);
        return;
    }
    NAV_VIEW_INFO& nvi = d.nvi;
    nvi.pBitmap = &d.pane;
    nvi.ptBoatMM = {nBoatLon, nBoatLat};
    nvi.fBoatHeading = fBoatHeading;
    nvi.fHeading = fBoatHeading;
    nvi.nChartScale = nScale;
    nvi.ptCenterMM = *pChartCenterPosition;
    d.bMapOffset = ApplyMapOffset(nvi.ptCenterMM, &nvi.ptOffsetCenterMM);
    S32 rot = s_calls.pfnGetChartOrientationAngle(FALSE);
    if (rot > 359)
        rot -= 360;
    nvi.nChartRotation = rot;
    InitGC(&nvi);
    const S32 width = d.pane.s32ClipRight - d.pane.s32ClipLeft + 1;
    const S32 height = d.pane.s32ClipTop - d.pane.s32ClipBottom + 1;
    nvi.nWindowWidth = width;
    nvi.nWindowHeight = d.pane.pixels_high;
    nvi.CenterOffset = {d.pane.s32ClipLeft + width / 2, d.pane.s32ClipBottom + height / 2};
    // The centre is always the pane's middle, so each border is half the pane.
    st->nBorderPixelsLeft = st->nBorderPixelsRight = width / 2;
    st->nBorderPixelsBottom = st->nBorderPixelsTop = height / 2;
    nvi.nPixelsPerMMM = NominalPixelsPerMMM(nScale);
    RotationContext(&nvi);
    // A new layer resets the main pane's saved state, because the pop-up shares it.
    if (s_ePopupView != (S32)d.view) {
        s_ePopupView = (S32)d.view;
        d.pState->eSavedBitmapState = SBS_NONE;
    }
    if (d.pSaved->nLastWidth != width) {
        d.pSaved->nLastWidth = width;
        d.pState->eSavedBitmapState = SBS_NONE;
    }
    // The lookup runs without an offset. A fresh picture is saved into the pop-up copy.
    if (ComposePicture(d, FALSE)) {
        CopyPane(&d.pane, TRUE);
        d.pSaved->nvi = nvi;
    }
    DrawStatusStrings(d, pBitmap, ws);
    // Tower items are drawn only when the service is provided.
    if (sv->nav.pfnDrawChartTwrSelected != nullptr)
        sv->nav.pfnDrawChartTwrSelected(&nvi, pTwrItemsToShow);
}
