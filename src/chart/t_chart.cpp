// The chart task: renders chart images in the background, and turns every
// change of a chart setting, of the chart source, of the cards or of the
// palette into reloaded charts, dropped images or a redraw.
#include "chart/t_chart.h"

#include <stdio.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <new>

#include "chart/t_chart_image.h"
#include "chart/t_chart_layer.h"
#include "chart/t_chart_render.h"
#include "chart/t_chart_scale.h"
#include "chart/t_chart_setup.h"
#include "chart/t_chart_state.h"
#include "chart/u_chart_cache.h"
#include "chart/u_chart_generic.h"
#include "chart/u_chart_vantelo_update.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/h_sysstate.h"
#include "core/u_lang_texts.h"
#include "core/u_language.h"
#include "core/u_task_mailbox.h"
#include "graphics/g_color.h"
#include "graphics/gr_art.h"
#include "kernel/h_memory.h"
#include "kernel/l_log.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "kernel/l_timer.h"
#include "platform/dd_sd.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "ui/t_menu.h"
#include "ui/t_messagebox.h"
#include "ui/u_menu.h"

namespace {

// Period of the redraw timer: RunSystem passes 0 and then this value to L_TIMER_Start, while the
// declutter timer passes its ticks first and 0 after.
constexpr TICKS kRedrawPeriod = 1000;
constexpr TICKS kAutoZoomPeriod = 1000;
constexpr TICKS kDeclutterTicks = 10000;
// Checks with the manual-zoom flag at 1 before auto zoom takes over. The counter starts at 0, so
// the 20th such check computes 20, which is not below this value, and clears the hold.
constexpr U32 kManualZoomChecks = 20;
// Card part number accepted in SameMap when the installed map reports part 0.
constexpr U32 kBasemapPartWithoutInstalled = 590702;
// First colour-table entry of the navigation palette section written by
// T_CHART_vHandlePaletteChange.
constexpr U32 kNavPaletteIndex = 96;
// First colour-table entry of the chart palette section, which holds the point-of-sale colours
// too.
constexpr U32 kChartPaletteIndex = 148;
// Value of "SPAL" that selects the black-background palette tables; any other value selects the
// white ones.
constexpr U32 kBlackBackground = 3;
// Value of "SCDL" that sets up the custom layer menu and lets the declutter timer re-apply "JL00".
constexpr U32 kCustomDetail = 4;
// Value of "SCOR" that makes HandleOrientation grab a heading.
constexpr U32 kCourseUp = 2;
const char* const kInstalledFolder = "/usr/tarrow";
// Indexed by slot number 0 or 1, the same numbering as "CSD0"/"CSD1" and "CSL0"/"CSL1".
const char* const kSlotFolder[2] = {"/mnt/mmc0", "/mnt/mmc1"};

// Allocated once by RunSystem and kept for the life of the task; only the test reset stops and
// releases it.
TIMER_INFO* s_pRedrawTimer = nullptr;

T_CHART_STATE* St() { return T_CHART_pState(); }
const T_CHART_SERVICES& Svc() { return *T_CHART_pServices(); }

// Linux thread id, used only in the start-up log line.
long ThreadId(void) { return (long)syscall(SYS_gettid); }

// Registers an item for the chart mailbox with three condition flags; its notifications come back
// as CMD_ID_NEW_DATA mail and are handled in HandleNewData.
void Subscribe(FOURCHARID id, BOOLEAN changed, BOOLEAN invalid, BOOLEAN updated)
{
    H_DATABASE_bRegisterForDataWithConditions(id, M_CHART, changed, invalid, updated);
}

// Reads an item; FALSE when it was never written or is not valid.
BOOLEAN Readable(FOURCHARID id, DB_DATA_TYPE* v)
{
    // Starts FALSE, so the item counts as readable only when the fetch succeeds and also reports
    // it valid.
    BOOLEAN valid = FALSE;
    return H_DATABASE_bFetch(id, v, &valid, nullptr) && valid;
}

// Used where a missing or invalid item must read as a known value, such as 0 for "SLAY", "SCDL"
// and "SPCO".
U32 U32Or(FOURCHARID id, U32 fallback)
{
    DB_DATA_TYPE v = {};
    return Readable(id, &v) ? v.u32Val : fallback;
}

// The hook is optional: with no navigation service set, nothing is registered.
void RegisterChartDetailMenuItem(void)
{
    if (Svc().nav.pfnRegisterChartDetailMenuItem != nullptr)
        Svc().nav.pfnRegisterChartDetailMenuItem();
}

void SignalViewUpdate(void) { L_SEMA_Signal(SEMA_VIEW_UPDATE); }

// Flags only the main and left pane states; it does not signal a redraw, so callers that need one
// also call SignalViewUpdate.
void InvalidateSavedBitmaps(void)
{
    St()->stateMain.bInvalidateSavedBitmap = TRUE;
    St()->stateLeft.bInvalidateSavedBitmap = TRUE;
}

// The finishing steps of a setting change, each a bit.
enum : U32 {
    kClearMarker = 1,      // (a) "CSMR" = FALSE
    kDropImages = 2,       // (b)
    kAbortDetailed = 4,    // (c) inside a detailed render
    kDeclutterScan = 8,    // (d) "SNCS"/"SNCL" only
    kRedrawPanes = 16,     // (e)
    // Full set used by most setting keys; callers mask bits out, as "SPOT" does with kClearMarker.
    kAll = kClearMarker | kDropImages | kAbortDetailed | kDeclutterScan | kRedrawPanes,
};

// Runs the chosen steps in the order (a) to (e). The images are flagged before the panes are
// signalled, so the redraw meets the drop that T_CHART_vHandleWakeUp performs after the mail. The
// declutter scan gets pane 0 for "SNCS" and 1 for "SNCL".
void Finish(U32 steps, FOURCHARID key, BOOLEAN bDetailed)
{
    if (steps & kClearMarker)
        H_DATABASE_bUpdateValueBoolean(FCID_CSMR, FALSE, P_NORMAL);
    if (steps & kDropImages)
        St()->bInvalidateChartImages = TRUE;
    if ((steps & kAbortDetailed) && bDetailed)
        St()->bAbortDetailedRender = TRUE;
    if ((steps & kDeclutterScan) && (key == FCID_SNCS || key == FCID_SNCL) &&
        Svc().nav.pfnDeclutterWaypointsScan != nullptr)
        Svc().nav.pfnDeclutterWaypointsScan(key == FCID_SNCS ? 0 : 1);
    if (steps & kRedrawPanes) {
        InvalidateSavedBitmaps();
        SignalViewUpdate();
    }
}

// Every reload from this file goes through here, so it always uses the current language.
void Reload(void) { T_CHART_vReloadCharts(nCurrentLanguage()); }

// Slot types are written as -1 at start-up, so both -1 and 0 count as no lake card.
BOOLEAN AnySlotHoldsLakeCard(void)
{
    return St()->eSlotType[0] > 0 || St()->eSlotType[1] > 0;
}

// The TRUE here and the FALSE from card presence and RunSystem are the only two ways the slot
// types are re-decided in this file.
void RedecideSlotsAndReload(void)
{
    T_CHART_vEstablishChartTypesInSlots(TRUE);
    Reload();
}

// Without the select service, no layer counts as manual, so no choice is written back.
BOOLEAN IsManual(U32 u32Layer)
{
    return Svc().select.pfnIsManual != nullptr && Svc().select.pfnIsManual(u32Layer);
}

void ResetManual(U32 u32Layer)
{
    if (Svc().select.pfnResetManual != nullptr)
        Svc().select.pfnResetManual(u32Layer);
}

// Writes a layer choice back to the chart-select keys of one layer.
void WriteChoice(FOURCHARID k1, FOURCHARID k2, FOURCHARID k3, U32 u32Index, const char* pcCacheID)
{
    const SH_MAP_CARD_TYPE kind = U_CHART_GENERIC_eGetCardTypeFromIndex(u32Index);
    H_DATABASE_bUpdateValueU32(k1, u32Index, P_NORMAL);
    H_DATABASE_bUpdateValueS32(k2, kind, P_NORMAL);
    // A setting outlives the text it names: keep the identifier's CRC-32, never a pointer.
    if (kind == CHARTSELECT)
        H_DATABASE_bUpdateEverythingU32(k3, T_CHART_u32CacheIDCrc(pcCacheID), P_NORMAL, D_UNSIGNED32, nullptr,
                                        DB_NEVER_EXPIRES);
}

// Points the open lake-chart instance at the base layer. FALSE when the
// handling must end (the slots were re-decided and the charts reloaded).
BOOLEAN OpenBase(U32 u32Index, BOOLEAN bWriteManual)
{
    // A failed open while a slot holds a lake card means the slot types are stale, so they are
    // re-decided and the charts reloaded. With no lake card the failure is passed over and the
    // cache identifier is still looked up.
    if (!U_CHART_GENERIC_vChartCardOpen_ShoalbookDualMMCPath((S32)u32Index, T_CHART_IMAGE_WIDTH, T_CHART_IMAGE_HEIGHT)) {
        if (AnySlotHoldsLakeCard()) {
            RedecideSlotsAndReload();
            return FALSE;
        }
    }
    St()->pBaseCacheID = U_CHART_GENERIC_pGetChartCacheID(u32Index);
    if (St()->pBaseCacheID == nullptr && AnySlotHoldsLakeCard()) {
        RedecideSlotsAndReload();
        return FALSE;
    }
    // Only HandleBaseLayer asks for the write-back; HandleOverlay passes FALSE so that clearing an
    // overlay does not rewrite the base keys.
    if (bWriteManual && IsManual(0)) {
        WriteChoice(FCID_SCB1, FCID_SCB2, FCID_SCB3, u32Index, St()->pBaseCacheID);
        ResetManual(0);
    }
    return TRUE;
}

// Example: with 3 records, index 2 is in the catalogue and index 3 is not; an empty catalogue
// holds no index.
BOOLEAN BaseInCatalogue(void)
{
    const U32 n = U_CHART_GENERIC_u32NumOfRecords();
    return n != 0 && St()->u32BaseLayerIndex < n;
}

// The right pane's base always mirrors the main base. When OpenBase ends the handling, the
// right-pane copies and satellite layers are left untouched, because the reload it started sets
// them up again.
void HandleBaseLayer(U32 value)
{
    T_CHART_STATE* s = St();
    s->u32BaseLayerIndex = value;
    if (BaseInCatalogue()) {
        if (!OpenBase(value, TRUE))
            return;
    } else {
        s->pBaseCacheID = nullptr;
    }
    s->u32BaseLayerIndexR = s->u32BaseLayerIndex;
    s->pBaseCacheIDR = s->pBaseCacheID;
    T_CHART_vSetSatelliteLayer(s->u32BaseLayerIndex, s->s32OverlayLayerIndex, FALSE);
    T_CHART_vSetSatelliteLayer(s->u32BaseLayerIndexR, s->s32OverlayLayerIndexR, TRUE);
}

// Overlay of the main pane (bRight FALSE) or of the right pane.
void HandleOverlay(S32 value, BOOLEAN bRight)
{
    T_CHART_STATE* s = St();
    S32& overlay = bRight ? s->s32OverlayLayerIndexR : s->s32OverlayLayerIndex;
    const char*& cacheID = bRight ? s->pOverlayCacheIDR : s->pOverlayCacheID;
    const U32 base = bRight ? s->u32BaseLayerIndexR : s->u32BaseLayerIndex;
    const U32 manualLayer = bRight ? 2 : 1;
    const FOURCHARID k1 = bRight ? FCID_SO1R : FCID_SCO1;
    const FOURCHARID k2 = bRight ? FCID_SO2R : FCID_SCO2;
    const FOURCHARID k3 = bRight ? FCID_SO3R : FCID_SCO3;
    overlay = value;
    // -1 means no overlay: the base alone is opened again, or, when the base index is outside the
    // catalogue, the base keys are zeroed. "CLMB" is subscribed here, so that write can come back
    // as a base-layer change.
    if (value == -1) {
        if (!BaseInCatalogue()) {
            H_DATABASE_bUpdateValueU32(FCID_CLMB, 0, P_NORMAL);
            H_DATABASE_bUpdateValueU32(FCID_CLGB, 0, P_NORMAL);
        } else if (!OpenBase(s->u32BaseLayerIndex, FALSE)) {
            return;
        }
        cacheID = nullptr;
        if (IsManual(manualLayer)) {
            H_DATABASE_bUpdateValueS32(k1, -1, P_NORMAL);
            H_DATABASE_bUpdateValueS32(k2, -1, P_NORMAL);
            // The identifier CRC of a cleared manual overlay is stored as 0, and it never expires.
            H_DATABASE_bUpdateEverythingU32(k3, 0, P_NORMAL, D_UNSIGNED32, nullptr, DB_NEVER_EXPIRES);
            ResetManual(manualLayer);
        }
    } else {
        // An index with no cache identifier drops the overlay to -1; the satellite layer below is
        // still set, with -1.
        cacheID = U_CHART_GENERIC_pGetChartCacheID((U32)value);
        if (cacheID == nullptr) {
            overlay = -1;
            if (AnySlotHoldsLakeCard())
                RedecideSlotsAndReload();
        } else if (IsManual(manualLayer)) {
            WriteChoice(k1, k2, k3, (U32)value, cacheID);
            // The base choice is stored with the overlay so that the manual pair of keys stays
            // together.
            WriteChoice(FCID_SCB1, FCID_SCB2, FCID_SCB3, base, bRight ? s->pBaseCacheIDR : s->pBaseCacheID);
            ResetManual(manualLayer);
        }
    }
    T_CHART_vSetSatelliteLayer(base, overlay, bRight);
}

// The base map on a card in slot (0 or 1) and the installed one; a card's
// base map that is there but fails is named in the log.
struct BasemapVersions {
    U32 cardPart, cardMinor, cardSoftware;
    U32 installedPart, installedMinor, installedSoftware;
};

BasemapVersions ReadVersions(const char* pcFolder)
{
    BasemapVersions v;
    v.cardPart = U_CHART_GENERIC_u32GetVanteloDataPartNumber(pcFolder);
    v.cardMinor = U_CHART_GENERIC_u32GetVanteloDataVersionNumber(pcFolder);
    v.cardSoftware = U_CHART_GENERIC_u32GetVanteloDataSoftwareNumber(pcFolder);
    // Damage is checked and logged only when the card's part number reads 0.
    if (v.cardPart == 0 && U_CHART_GENERIC_bVanteloDataDamaged(pcFolder))
        log_me("[%d]%s: the base map on %s is damaged", __LINE__, __func__, pcFolder);
    v.installedPart = U_CHART_GENERIC_u32GetCurrentVanteloDataPartNumber();
    v.installedMinor = U_CHART_GENERIC_u32GetVanteloDataVersionNumber(kInstalledFolder);
    v.installedSoftware = U_CHART_GENERIC_u32GetVanteloDataSoftwareNumber(kInstalledFolder);
    return v;
}

// The card carries the installed map, or the map of a unit that has none.
BOOLEAN SameMap(const BasemapVersions& v, BOOLEAN bRequireInstalled)
{
    if (v.installedPart == 0)
        return v.cardPart == kBasemapPartWithoutInstalled || (!bRequireInstalled && v.cardPart == 0);
    return v.cardPart == v.installedPart;
}

// The card's map is a later version than the installed one: its data
// version, then its software number. The installed one again, or an older
// one, is no update.
BOOLEAN Newer(const BasemapVersions& v)
{
    if (v.cardMinor != v.installedMinor)
        return v.cardMinor > v.installedMinor;
    return v.cardSoftware > v.installedSoftware;
}

// A later version of the installed map whose whole set checks out: damage
// the reader would meet only when drawing there refuses it now, not after it
// was installed.
BOOLEAN Offerable(const BasemapVersions& v, const char* pcFolder, BOOLEAN bRequireInstalled)
{
    // The comparisons come first, so the card set is checked only for a later version of the same
    // map; software number 0 is never offered.
    if (v.cardSoftware == 0 || !SameMap(v, bRequireInstalled) || !Newer(v))
        return FALSE;
    const U32 status = U_CHART_VANTELO_u32CheckCardSet(pcFolder);
    if (status != U_CHART_VANTELO_UPDATE_OK) {
        log_me("[%d]%s: base map %u.%u of %s not offered: its set fails its check (%u)", __LINE__, __func__,
               (unsigned)v.cardMinor, (unsigned)v.cardSoftware, pcFolder, (unsigned)status);
        return FALSE;
    }
    return TRUE;
}

// "/mnt/mmc1" gives 2 and any other folder gives 1. The value 0 in u8BaseMapSlot means no offer is
// pending.
U8 SlotOfFolder(const char* pcFolder)
{
    return strcmp(pcFolder, kSlotFolder[1]) == 0 ? 2 : 1;
}

// Open menus are removed before the dialog is set up. The slot is remembered so that
// HandleBasemapCopy copies from the folder that was offered.
void OfferBasemapUpdate(const BasemapVersions& v, const char* pcFolder)
{
    T_MENU_vRemoveMenus();
    T_MESSAGEBOX_vSetupUpdateBaseMapDialog(v.installedSoftware, v.cardSoftware, v.cardMinor);
    St()->u8BaseMapSlot = SlotOfFolder(pcFolder);
    log_me("[%d]%s: base map %u.%u of %s offered", __LINE__, __func__, (unsigned)v.cardMinor,
           (unsigned)v.cardSoftware, pcFolder);
}

// An insertion offers the update unless the start-up check already popped one up. The flag is
// cleared at the end, so only the first card event after that start-up offer is passed over.
void HandleCardPresence(U32 slot, BOOLEAN bIn, BOOLEAN bDetailed)
{
    St()->bBaseMapChecked = FALSE; // the base map is checked again at its next use
    if (bIn) {
        const BasemapVersions v = ReadVersions(kSlotFolder[slot]);
        if (!St()->bBasemapUpdatePopuped && Offerable(v, kSlotFolder[slot], TRUE))
            OfferBasemapUpdate(v, kSlotFolder[slot]);
    } else {
        T_CHART_vHandleChartCardRemoved(slot);
        // Said here too: the card may be back in before this reload looks.
        U_CHART_CACHE_vForgetRefusals(slot);
    }
    // FALSE here, where RedecideSlotsAndReload passes TRUE.
    T_CHART_vEstablishChartTypesInSlots(FALSE);
    Reload();
    if (bDetailed)
        St()->bAbortDetailedRender = TRUE;
    RegisterChartDetailMenuItem();
    // The pane's saved picture shows the charts as they were: a pane that has
    // not moved would keep showing a card that is gone.
    InvalidateSavedBitmaps();
    SignalViewUpdate();
    St()->bBasemapUpdatePopuped = FALSE;
}

// "IBMU" values other than 0 and 3 set bUpdatingBaseMap, which makes Redraw return early. Only 2
// starts the copy; afterwards 3 is written, and since "IBMU" is subscribed, that write can also
// come back here and leave the flag clear.
void HandleBasemapCopy(U32 value)
{
    T_CHART_STATE* s = St();
    // 3 is the copy's own "done": it must not hold the renders.
    s->bUpdatingBaseMap = value != 0 && value != 3;
    if (value != 2)
        return;
    U_CHART_GENERIC_u32InitUpdateMapdata();
    // Slot 2 copies from "/mnt/mmc1"; 1, and also 0, copy from "/mnt/mmc0".
    const char* folder = s->u8BaseMapSlot == 2 ? kSlotFolder[1] : kSlotFolder[0];
    const U32 status = U_CHART_GENERIC_u32UpdateVanteloEmbeddedData(folder);
    log_me("[%d]%s: base map update from %s: %u", __LINE__, __func__, folder, (unsigned)status);
    // The installed map stayed as it was; say so.
    if (status != 0 && T_CHART_pServices()->nav.pfnSetNavUINote != nullptr)
        T_CHART_pServices()->nav.pfnSetNavUINote(&Basemap_Update_Failed);
    H_DATABASE_bUpdateEverythingU32(FCID_IBMU, 3, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    s->bUpdatingBaseMap = FALSE;
}

// Allocates the timer at most once and reuses it; an allocation failure leaves auto zoom without
// checks.
void StartAutoZoomTimer(void)
{
    T_CHART_STATE* s = St();
    if (s->pAutozoomBlk == nullptr)
        s->pAutozoomBlk = L_TIMER_Allocate();
    if (s->pAutozoomBlk != nullptr)
        L_TIMER_Start(s->pAutozoomBlk, 0, kAutoZoomPeriod, SEMA_CHART_AUTOZOOM_CHECK);
}

// Turning auto zoom off only stops the timer and keeps its block. Either way, both panes'
// manual-zoom flags, scales and counters are zeroed.
void HandleAutoZoomSetting(BOOLEAN bOn)
{
    if (bOn) {
        St()->bUpdateAutoZoomScale = TRUE;
        StartAutoZoomTimer();
    } else if (St()->pAutozoomBlk != nullptr) {
        L_TIMER_Stop(St()->pAutozoomBlk);
    }
    H_DATABASE_bUpdateValueS32(FCID_KZMC, 0, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID_KZLC, 0, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(FCID_KSMC, 0.0f, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(FCID_KSLC, 0.0f, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_KTMC, 0, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_KTLC, 0, P_NORMAL);
}

// The heading is grabbed once each time course-up is entered; any other orientation clears the
// grab, so the next entry grabs again. "IHDC" is preferred, but "IHDG" must be readable even when
// "IHDC" is used.
void HandleOrientation(U32 value)
{
    T_CHART_STATE* s = St();
    if (value != kCourseUp) {
        s->bGrabInstaneousHeading = FALSE;
        return;
    }
    DB_DATA_TYPE hdg = {};
    if (s->bGrabInstaneousHeading || !Readable(FCID_IHDG, &hdg))
        return;
    DB_DATA_TYPE hdc = {};
    s->fGrabInstaneousHeading = Readable(FCID_IHDC, &hdc) ? hdc.fVal : hdg.fVal;
    s->bGrabInstaneousHeading = TRUE;
}

// The three cartography menu items are removed before the reload, and the detail item is
// registered again after it, so the menus follow the new chart source.
void HandleChartSelect(U32 value, BOOLEAN bDetailed)
{
    St()->ChartSelect = (CHART_SELECT_FILE_TYPE)value;
    printf("[%d]%s: s_ChartSelect = %d\n", __LINE__, __func__, (int)St()->ChartSelect);
    U_MENU_bUnregisterMainMenuItem(&Base_Layer, &Cvl_Cartography);
    U_MENU_bUnregisterMainMenuItem(&Overlay_Transparency, &Cvl_Cartography);
    U_MENU_bUnregisterMainMenuItem(&Cvl_Overlay, &Cvl_Cartography);
    Reload();
    RegisterChartDetailMenuItem();
    Finish(kAll, FCID_SCSL, bDetailed);
}

// Transparency in percent to overlay opacity; out-of-range values are held to 0..100.
U8 OpacityOf(U32 value)
{
    const S32 percent = (S32)value < 0 ? 0 : ((S32)value > 100 ? 100 : (S32)value);
    return (U8)((25500 - 255 * percent) / 100);
}

// Byte 0 (lowest) must be 'J' and byte 1 'L', and bytes 2 and 3 are decimal digits read as a
// number 0..31; for example digits '3','2' give 32 and are refused.
BOOLEAN IsLayerGroupKey(FOURCHARID id)
{
    const char c0 = (char)(id & 0xFF), c1 = (char)((id >> 8) & 0xFF);
    const char d0 = (char)((id >> 16) & 0xFF), d1 = (char)((id >> 24) & 0xFF);
    if (c0 != 'J' || c1 != 'L' || d0 < '0' || d0 > '9' || d1 < '0' || d1 > '9')
        return FALSE;
    return (d0 - '0') * 10 + (d1 - '0') <= 31;
}

// The value is always read as a U32 and its low byte as a boolean; float items take
// m->dbValue.fVal instead.
void HandleNewData(const MESSAGE_NEW_DATA* m, BOOLEAN bDetailed)
{
    T_CHART_STATE* s = St();
    const FOURCHARID key = m->FourCharId;
    const U32 value = m->dbValue.u32Val;
    const BOOLEAN b = (BOOLEAN)(value & 0xFF);

    // Layer group keys are tested before the switch, since they are not single case labels.
    if (IsLayerGroupKey(key)) {
        T_CHART_LAYER_vProcessLayerChange(key, b);
        RegisterChartDetailMenuItem();
        Finish(kAll, key, bDetailed);
        return;
    }
    switch (key) {
    case FCID_SLNG:
        RegisterChartDetailMenuItem();
        Finish(kAll, key, bDetailed);
        break;
    case FCID_SCDL:
        T_CHART_LAYER_vSetupCustomChartLayerMenu(value == kCustomDetail);
        Finish(kAll, key, bDetailed);
        break;
    case FCID_SCCL:
        // "SCOL" is subscribed too, so the mirrored write can arrive as its own change and run
        // Finish again.
        H_DATABASE_bUpdateValueBoolean(FCID_SCOL, b, P_NORMAL);
        Finish(kAll, key, bDetailed);
        break;
    case FCID_SCHD:
        H_DATABASE_bUpdateValueFloat(FCID_SCOD, m->dbValue.fVal, P_NORMAL);
        Finish(kAll, key, bDetailed);
        break;
    case FCID_SCHR:
        H_DATABASE_bUpdateValueFloat(FCID_SCOQ, m->dbValue.fVal, P_NORMAL);
        Finish(kAll, key, bDetailed);
        break;
    case FCID_SCHZ:
        H_DATABASE_bUpdateValueFloat(FCID_SCOZ, m->dbValue.fVal, P_NORMAL);
        Finish(kAll, key, bDetailed);
        break;
    case FCID_SCOC:
        T_CHART_vSetSatelliteLayer(s->u32BaseLayerIndex, s->s32OverlayLayerIndex, FALSE);
        // "SCDC" gets 0 when the overlay colour is -1.
        H_DATABASE_bUpdateValueS32(FCID_SCDC, (S32)value == -1 ? 0 : (S32)value, P_NORMAL);
        Finish(kAll, key, bDetailed);
        break;
    case FCID_SCRC:
        T_CHART_vSetSatelliteLayer(s->u32BaseLayerIndexR, s->s32OverlayLayerIndexR, TRUE);
        Finish(kAll, key, bDetailed);
        break;
    case FCID_SCBC: case FCID_SCCP: case FCID_SCLG: case FCID_SCMB: case FCID_SCOE: case FCID_SCSD:
    case FCID_SCSN: case FCID_SCSS: case FCID_SUDP: case FCID_SCDC: case FCID_SCOL: case FCID_SCRL:
    case FCID_SCOD: case FCID_SCRD: case FCID_SCOQ: case FCID_SCRQ: case FCID_SCLO: case FCID_SCOZ:
    case FCID_SCRZ: case FCID_CSMR: case FCID_IPCG:
        Finish(kAll, key, bDetailed);
        break;
    case FCID_SPOT:
        // "SPOT" leaves "CSMR" as it is.
        Finish(kAll & ~kClearMarker, key, bDetailed);
        break;
    case FCID_SPCO:
        // Sets the drop flag itself, so kDropImages is left out of the steps.
        s->bInvalidateChartImages = TRUE;
        s->eOverlayStyle = (DERIZAVO_OVERLAY_STYLE)value;
        Finish(kAbortDetailed | kDeclutterScan | kRedrawPanes, key, bDetailed);
        break;
    case FCID_SNCS:
    case FCID_SNCL:
        Finish(kAbortDetailed | kDeclutterScan | kRedrawPanes, key, bDetailed);
        break;
    case FCID_INCN:
        Finish(kAbortDetailed | kRedrawPanes, key, bDetailed);
        break;
    case FCID_SUDS:
        Finish(kRedrawPanes, key, bDetailed);
        break;
    // Palette change: the tables are rewritten before the view is signalled, so the redraw uses
    // the new colours.
    case FCID_SPAL:
        if (bDetailed)
            s->bAbortDetailedRender = TRUE;
        s->bInvalidateChartImages = TRUE;
        InvalidateSavedBitmaps();
        T_CHART_vHandlePaletteChange(value);
        SignalViewUpdate();
        break;
    // Text size, symbol size and "CS07" only drop the images, which T_CHART_vHandleWakeUp frees
    // after the mail; no pane redraw is signalled here.
    case FCID_SCTS:
        s->bLargeText = b;
        s->bInvalidateChartImages = TRUE;
        break;
    case FCID_SCYS:
        s->bLargeSymbol = b;
        s->bInvalidateChartImages = TRUE;
        break;
    case FCID_CS07:
        s->GillmapOverlayOnOff = b;
        printf("[%d]%s: received CS07, value %d\n", __LINE__, __func__, (int)b);
        s->bInvalidateChartImages = TRUE;
        break;
    case FCID_SDBO:
        s->eDataBoxOption = (DATA_BOXES_OPTION)value;
        break;
    case FCID_CALT:
        // "CALT" sets the main pane's user-data opacity and "CART" the right pane's.
        s->u8DepthweaveUserDataAlpha = OpacityOf(value);
        break;
    case FCID_CART:
        s->u8DepthweaveUserDataAlphaR = OpacityOf(value);
        break;
    case FCID_KZHD: {
        // Turning "KZHD" on switches "IARO" off when it is readable and on.
        DB_DATA_TYPE aro = {};
        if (b && Readable(FCID_IARO, &aro) && (BOOLEAN)(aro.u32Val & 0xFF))
            H_DATABASE_bUpdateValueBoolean(FCID_IARO, FALSE, P_NORMAL);
        break;
    }
    case FCID_SAZM:
        HandleAutoZoomSetting(b);
        break;
    case FCID_SCOR:
        HandleOrientation(value);
        break;
    case FCID_SCSL:
        HandleChartSelect(value, bDetailed);
        break;
    case FCID_CSL0:
    case FCID_CSL1:
        // Stored as a signed card type; -1 from start-up and 0 mean no lake card in that slot.
        s->eSlotType[key == FCID_CSL0 ? 0 : 1] = (SH_MAP_CARD_TYPE)(S32)value;
        printf("[%d]%s: CSL0 %d, CSL1 %d\n", __LINE__, __func__, (int)s->eSlotType[0], (int)s->eSlotType[1]);
        Reload();
        break;
    case FCID_CSD0:
    case FCID_CSD1:
        HandleCardPresence(key == FCID_CSD0 ? 0 : 1, b, bDetailed);
        break;
    case FCID_CLMB:
        // The images are freed before the layer handling, which may reload the charts.
        T_CHART_vFreeAll();
        HandleBaseLayer(value);
        break;
    case FCID_CLMO:
        T_CHART_vFreeAll();
        HandleOverlay((S32)value, FALSE);
        break;
    case FCID_CLRO:
        T_CHART_vFreeAll();
        HandleOverlay((S32)value, TRUE);
        break;
    case FCID_IBMU:
        HandleBasemapCopy(value);
        break;
    default:
        break;
    }
}

// Order matters: card types are read and the library initialised before the slot types are decided
// and the charts loaded, and the update checks run last on a loaded catalogue. Without a redraw
// timer the unit is reset.
void RunSystem(void)
{
    Subscribe(FCID_CSD0, TRUE, FALSE, FALSE);
    Subscribe(FCID_CSD1, TRUE, FALSE, FALSE);
    Subscribe(FCID_SPOT, TRUE, FALSE, FALSE);
    Subscribe(FCID_SPCO, TRUE, FALSE, FALSE);
    St()->eOverlayStyle = (DERIZAVO_OVERLAY_STYLE)U32Or(FCID_SPCO, 0);
    DD_SD_eReadCardType(0);
    DD_SD_eReadCardType(1);
    U_CHART_GENERIC_u32InitVanteloLibrary();
    T_CHART_vEstablishChartTypesInSlots(FALSE);
    Reload();
    T_CHART_vCheckBasemapUpdate(kSlotFolder[0]);
    T_CHART_vCheckBasemapUpdate(kSlotFolder[1]);
    if (s_pRedrawTimer == nullptr)
        s_pRedrawTimer = L_TIMER_Allocate();
    if (s_pRedrawTimer == nullptr) {
        ERROR_error(__FILE__, __LINE__, "No Timers");
        U_RESET_vReset(FALSE, FALSE);
    }
    L_TIMER_Start(s_pRedrawTimer, 0, kRedrawPeriod, SEMA_CHART_REDRAW);
}

// Renders only while no base map copy is running. A popup chart and the two panes are exclusive,
// and each render is passed the value of its own item.
void Redraw(void)
{
    T_CHART_STATE* s = St();
    if (s->bUpdatingBaseMap)
        return;
    if (T_CHART_bCrossSpeedRange())
        s->bUpdateAutoZoomScale = TRUE;
    DB_DATA_TYPE v = {};
    if (s->bHasChartInPopupWindow && Readable(FCID_INCN, &v)) {
        T_CHART_bBackgroundRender(v.u32Val, CHART_TYPE_POPUP);
    } else {
        if (Readable(FCID_SNCS, &v))
            T_CHART_bBackgroundRender(v.u32Val, CHART_TYPE_MAIN);
        if (Readable(FCID_SNCL, &v))
            T_CHART_bBackgroundRender(v.u32Val, CHART_TYPE_LEFT);
    }
    // A card pulled during the render: its charts are gone, set them up again.
    if (s->bChartCardGone) {
        s->bChartCardGone = FALSE;
        Reload();
        InvalidateSavedBitmaps();
        SignalViewUpdate();
    }
}

// One pane's manual-zoom hold: counts the checks and lets auto zoom take over on the 20th.
void CountManualZoomHold(FOURCHARID flag, FOURCHARID counter)
{
    DB_DATA_TYPE f = {};
    if (!H_DATABASE_bFetch(flag, &f, nullptr, nullptr) || f.s32Val != 1)
        return;
    DB_DATA_TYPE c = {};
    H_DATABASE_bFetch(counter, &c, nullptr, nullptr);
    const U32 count = c.u32Val + 1;
    if (count < kManualZoomChecks) {
        H_DATABASE_bUpdateValueU32(counter, count, P_NORMAL);
        return;
    }
    H_DATABASE_bUpdateValueS32(flag, 0, P_NORMAL);
    H_DATABASE_bUpdateValueU32(counter, 0, P_NORMAL);
    St()->bUpdateAutoZoomScale = TRUE;
}

} // namespace

// Runs on the chart task before its wait loop: it publishes the mailbox, applies the defaults,
// subscribes to the setting items and loads the palette, chart source, auto zoom, data boxes and
// text sizes. Charts are loaded later, by CMD_ID_RUN_SYSTEM.
void T_CHART_vStartUp(void)
{
    T_CHART_STATE* s = St();
    printf("[%d]%s: LWP ID %ld\n", __LINE__, __func__, ThreadId());
    U_TASK_MAILBOX_vPublish(FCID_TCRT, M_CHART, "Somebody else registered the Chart Task Mailbox", __FILE__,
                            __LINE__);
    T_CHART_vSetDefaultSettings(FALSE);
    T_CHART_vFreeAll();

    static const FOURCHARID kChanged[] = {
        FCID_KZHD, FCID_SAZM, FCID_SCOR, FCID_SLNG, FCID_SCDL, FCID_SCLG, FCID_SCMB, FCID_SCOE, FCID_SCSS,
        FCID_SCSD, FCID_SUDP, FCID_SNCS, FCID_SNCL, FCID_INCN, FCID_SUDS, FCID_SCSN, FCID_SCDC, FCID_SCOC,
        FCID_SCRC, FCID_SCCL, FCID_SCOL, FCID_SCRL, FCID_SCHD, FCID_SCOD, FCID_SCRD, FCID_SCHR, FCID_SCOQ,
        FCID_SCRQ, FCID_SCHZ, FCID_SCOZ, FCID_SCRZ, FCID_SCLO,
    };
    for (FOURCHARID id : kChanged)
        Subscribe(id, TRUE, FALSE, FALSE);
    // "IPCG" is the only item here registered for changed, invalid and updated notifications.
    Subscribe(FCID_IPCG, TRUE, TRUE, TRUE);
    for (FOURCHARID id : {FCID_CALT, FCID_CART, FCID_CLMB, FCID_CLMO, FCID_CLRO})
        Subscribe(id, TRUE, FALSE, FALSE);
    T_CHART_LAYER_vRegisterForDatabaseItems(M_CHART);

    s->bLindel = Svc().nav.pfnGetBuiltInStorageState != nullptr &&
                 Svc().nav.pfnGetBuiltInStorageState(0) == T_CHART_BUILT_IN_LAKE_CONTOURS;

    Subscribe(FCID_SPAL, TRUE, FALSE, FALSE);
    DB_DATA_TYPE v = {};
    // The palette is applied only when "SPAL" can be fetched; otherwise the colour tables stay as
    // they are.
    if (H_DATABASE_bFetch(FCID_SPAL, &v, nullptr, nullptr))
        T_CHART_vHandlePaletteChange(v.u32Val);

    Subscribe(FCID_SCSL, TRUE, FALSE, TRUE);
    Subscribe(FCID_IBMU, TRUE, FALSE, TRUE);
    v = DB_DATA_TYPE{};
    H_DATABASE_bFetch(FCID_SCSL, &v, nullptr, nullptr);
    s->ChartSelect = (CHART_SELECT_FILE_TYPE)v.u32Val;

    // Allocated here, so StartAutoZoomTimer reuses this block.
    s->pAutozoomBlk = L_TIMER_Allocate();
    v = DB_DATA_TYPE{};
    if (H_DATABASE_bFetch(FCID_SAZM, &v, nullptr, nullptr) && (BOOLEAN)(v.u32Val & 0xFF))
        StartAutoZoomTimer();

    v = DB_DATA_TYPE{};
    H_DATABASE_bFetch(FCID_SDBO, &v, nullptr, nullptr);
    s->eDataBoxOption = (DATA_BOXES_OPTION)v.u32Val;
    for (FOURCHARID id : {FCID_SDBO, FCID_CSMR, FCID_CS07})
        Subscribe(id, TRUE, FALSE, FALSE);

    // Written as -1 before the subscriptions, and RunSystem then decides the slot types.
    H_DATABASE_bUpdateValueS32(FCID_CSL0, -1, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID_CSL1, -1, P_NORMAL);
    Subscribe(FCID_CSL0, TRUE, FALSE, FALSE);
    Subscribe(FCID_CSL1, TRUE, FALSE, FALSE);

    v = DB_DATA_TYPE{};
    H_DATABASE_bFetch(FCID_SCTS, &v, nullptr, nullptr);
    s->bLargeText = (BOOLEAN)(v.u32Val & 0xFF);
    v = DB_DATA_TYPE{};
    H_DATABASE_bFetch(FCID_SCYS, &v, nullptr, nullptr);
    s->bLargeSymbol = (BOOLEAN)(v.u32Val & 0xFF);
    // At the lowest priority, so a stored user value stays.
    H_DATABASE_bUpdateEverythingBoolean(FCID_SCTS, FALSE, P_DEFAULT_SETTING, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingBoolean(FCID_SCYS, FALSE, P_DEFAULT_SETTING, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    Subscribe(FCID_SCTS, TRUE, FALSE, FALSE);
    Subscribe(FCID_SCYS, TRUE, FALSE, FALSE);
}

// Whatever woke the task, flagged images are freed once at the end, so several setting changes in
// one batch of mail free them only once.
void T_CHART_vHandleWakeUp(SEMA sema)
{
    switch (sema) {
    case SEMA_CHART_REDRAW:
        Redraw();
        break;
    case SEMA_MBOX_CHART:
        T_CHART_vHandleMail(FALSE);
        break;
    case SEMA_CHART_AUTOZOOM_CHECK:
        T_CHART_vCheckAutoZoom();
        break;
    case SEMA_CHART_CHART_DECLUTTER:
        T_CHART_vChartDeclutterOnTimer();
        break;
    default:
        break;
    }
    if (St()->bInvalidateChartImages) {
        St()->bInvalidateChartImages = FALSE;
        T_CHART_vFreeAll();
    }
}

void T_CHART_vMain(void)
{
    T_CHART_vStartUp();
    // The list ends with 0.
    static const SEMA kWaitList[] = {SEMA_MBOX_CHART, SEMA_CHART_REDRAW, SEMA_CHART_AUTOZOOM_CHECK,
                                     SEMA_CHART_CHART_DECLUTTER, 0};
    for (;;)
        T_CHART_vHandleWakeUp(L_SEMA_WaitMultiple(kWaitList));
}

// Drains the mailbox and frees each message, handled or not. A detailed render calls this with
// TRUE, so that shutdown and setting changes can abort it.
void T_CHART_vHandleMail(BOOLEAN bDetailedRenderInProgress)
{
    for (MsgHeader* h = L_MBOX_Receive(M_CHART); h != nullptr; h = L_MBOX_Receive(M_CHART)) {
        auto* m = reinterpret_cast<GENERIC_MESSAGE*>(h);
        switch (m->Cmd) {
        case CMD_ID_SHUTDOWN:
            if (bDetailedRenderInProgress)
                St()->bAbortDetailedRender = TRUE;
            break;
        case CMD_ID_NEW_DATA:
            HandleNewData(reinterpret_cast<MESSAGE_NEW_DATA*>(h), bDetailedRenderInProgress);
            break;
        case CMD_ID_RESET_POS:
            T_CHART_vSetDefaultSettings(TRUE);
            break;
        case CMD_ID_RUN_SYSTEM:
            RunSystem();
            break;
        case CMD_ID_CHART_RELOAD:
            Reload();
            break;
        default:
            break;
        }
        H_MEMORY_vDumpMail(h);
    }
}

// "IPEN" goes FALSE, and bChartsAvailable stays FALSE between the table-reload calls, so
// T_CHART_bChartsAreLoaded reports FALSE while the files are closed and opened again.
void T_CHART_vReloadCharts(U32 nLanguage)
{
    T_CHART_STATE* s = St();
    H_DATABASE_bUpdateValueBoolean(FCID_IPEN, FALSE, P_NORMAL);
    T_CHART_vBeginTablesReload();
    s->bChartsAvailable = FALSE;
    // A render under way reads the files about to close at their old places.
    if (s->bDetailedRenderingInProgress)
        s->bAbortDetailedRender = TRUE;
    U_CHART_CACHE_vCloseAllChartFiles();
    memset(s->MapDirectory, 0, sizeof s->MapDirectory);
    memset(s->nBestChartScale, 0, sizeof s->nBestChartScale);
    memset(s->pResourceContext, 0, sizeof s->pResourceContext);
    memset(s->pBluePagesTable, 0, sizeof s->pBluePagesTable);
    memset(s->pBluePagesTable2, 0, sizeof s->pBluePagesTable2);
    U_CHART_GENERIC_vChartCardClose();
    T_CHART_vResetMalloc();
    T_CHART_vSetupCharts(nLanguage);
    s->bChartsAvailable = TRUE;
    T_CHART_vEndTablesReload();
}

// Posts the reload to the chart mailbox, so it runs on the chart task. The message is built in an
// H_MEMORY block and freed here only when the send fails; otherwise T_CHART_vHandleMail frees it.
void T_CHART_vAskReload(void)
{
    auto* msg = new (H_MEMORY_pvMalloc(sizeof(GENERIC_MESSAGE))) GENERIC_MESSAGE();
    msg->Cmd = CMD_ID_CHART_RELOAD;
    if (L_MBOX_Send(M_CHART, &msg->msghdr, 3, 0) != lsOK)
        H_MEMORY_vFree(msg);
}

// Only flags the work; the images are freed at the end of the next wake-up.
void T_CHART_vReRenderAll(void)
{
    InvalidateSavedBitmaps();
    St()->bInvalidateChartImages = TRUE;
}

// The first call enables decluttering, starts the timer with kDeclutterTicks and drops the images.
// Calls while decluttering is already on only give the key click.
void T_CHART_vChartDeclutter(void)
{
    T_CHART_STATE* s = St();
    if (!s->bChartDeclutterEnable) {
        s->bChartDeclutterEnable = TRUE;
        if (s->pClkChartDeclutter == nullptr)
            s->pClkChartDeclutter = L_TIMER_Allocate();
        if (s->pClkChartDeclutter != nullptr)
            L_TIMER_Start(s->pClkChartDeclutter, kDeclutterTicks, 0, SEMA_CHART_CHART_DECLUTTER);
        s->bInvalidateChartImages = TRUE;
    }
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
}

// A zoom ends decluttering at once; the timer is stopped, and its block is kept.
void T_CHART_vChartDeclutterHandleZoom(void)
{
    T_CHART_STATE* s = St();
    if (s->pClkChartDeclutter != nullptr)
        L_TIMER_Stop(s->pClkChartDeclutter);
    s->bChartDeclutterEnable = FALSE;
    printf("[%d]%s: done\n", __LINE__, __func__);
}

// With custom detail, layer "JL00" is set again from bit 0 of "SLAY" before the images are freed
// and decluttering ends.
void T_CHART_vChartDeclutterOnTimer(void)
{
    T_CHART_STATE* s = St();
    if (s->pClkChartDeclutter == nullptr || !s->bChartDeclutterEnable)
        return;
    const U32 layers = U32Or(FCID_SLAY, 0);
    if (U32Or(FCID_SCDL, 0) == kCustomDetail)
        T_CHART_LAYER_vProcessLayerChange(FCID_JL00, (BOOLEAN)(layers & 1));
    T_CHART_vFreeAll();
    s->bChartDeclutterEnable = FALSE;
}

// Called by the auto-zoom timer; it checks the main pane ("KZMC"/"KTMC") and then the left pane
// ("KZLC"/"KTLC").
void T_CHART_vCheckAutoZoom(void)
{
    CountManualZoomHold(FCID_KZMC, FCID_KTMC);
    CountManualZoomHold(FCID_KZLC, FCID_KTLC);
}

// Example: palette 3 loads both black-background tables, and any other value loads the white ones.
void T_CHART_vHandlePaletteChange(U32 u32Palette)
{
    const BOOLEAN black = u32Palette == kBlackBackground;
    COLOR_vSetColorTableSection(kNavPaletteIndex, GR_ART_NAV_PALETTE_SIZE,
                                const_cast<COLOR*>(black ? acNavPaletteBlackBackground : acNavPaletteWhiteBackground));
    COLOR_vSetColorTableSection(kChartPaletteIndex, GR_ART_CHART_PALETTE_SIZE,
                                const_cast<COLOR*>(black ? acCartographyPaletteBlackBackground
                                                         : acCartographyPaletteWhiteBackground));
    // The point-of-sale colours lie inside the chart section: keep them while that state lasts.
    SYSTEM_STATE state;
    // Point-of-sale colours are applied after the chart section, which would otherwise overwrite
    // them.
    if (H_SYSSTATE_bFetch(&state) && state == STATE_POINT_OF_SALE)
        COLOR_vSetPOSPalette();
}

// Start-up check: bRequireInstalled is FALSE, and a shown offer sets bBasemapUpdatePopuped.
void T_CHART_vCheckBasemapUpdate(const char* pcFolder)
{
    const BasemapVersions v = ReadVersions(pcFolder);
    if (Offerable(v, pcFolder, FALSE)) {
        OfferBasemapUpdate(v, pcFolder);
        St()->bBasemapUpdatePopuped = TRUE;
    }
}

// The slot is ignored: any card removal drops a pending offer.
void T_CHART_vHandleChartCardRemoved(U32 /*u32Slot*/)
{
    if (St()->u8BaseMapSlot != 0) {
        T_MESSAGEBOX_vRemoveBaseMapUpdate();
        St()->u8BaseMapSlot = 0;
    }
}

// Reads bChartsAvailable inside the chart-reads bracket; when the bracket cannot begin, the answer
// is FALSE.
BOOLEAN T_CHART_bChartsAreLoaded(void)
{
    if (!T_CHART_bBeginChartReads())
        return FALSE;
    const BOOLEAN b = St()->bChartsAvailable;
    T_CHART_vEndChartReads();
    return b;
}

// Tests only: the task's own statics as at start-up.
void T_CHART_vResetTaskForTest(void)
{
    if (s_pRedrawTimer != nullptr) {
        L_TIMER_Stop(s_pRedrawTimer);
        L_TIMER_Release(s_pRedrawTimer);
    }
    s_pRedrawTimer = nullptr;
}
