// Chart set-up per card slot.
#include "chart/t_chart_setup.h"

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <string>

#include "chart/t_chart.h"
#include "chart/t_chart_menu.h"
#include "chart/t_chart_image.h"
#include "chart/t_chart_readb.h"
#include "chart/t_chart_state.h"
#include "chart/u_chart_cache.h"
#include "chart/u_chart_generic.h"
#include "chart/u_chart_layerfiles.h"
#include "chartengine/ch2_attr.h"
#include "chartengine/ch2_text.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/ls_fs.h"
#include "core/u_crcst.h"
#include "kernel/l_clock.h"
#include "kernel/l_log.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "platform/p_host.h"
#include "platform/p_ids.h"
#include "platform/u_file.h"

namespace {

// Signalled at the very end of T_CHART_vSetupCharts, once the chart files are open and the chart
// source is chosen.
constexpr SEMA kSemaChart3dSetup = 138;
// Width and height handed to every open of the lake card or of the base map in this file.
constexpr int kMapX = 1024;
constexpr int kMapY = 768;
constexpr int kSlot = 0; // only slot 0 is examined
// Product texts looked for in a lake card's information file (line 2, line 6).
constexpr char kSatelliteKeyword[] = "SATIMAGE";
// Both texts are matched as prefixes, without regard to case, so a line reading "lake imagery pro"
// also counts.
constexpr char kSatelliteProductTitle[] = "Lake Imagery";

// The default catalogue, built from the U_CHART_GENERIC functions. T_CHART_SETUP_vSetCatalogue
// falls back to it when handed NULL.
const T_CHART_SETUP_CATALOGUE kGeneric = {
    U_CHART_GENERIC_pGetPrefix,           U_CHART_GENERIC_u32NumOfRecords,
    U_CHART_GENERIC_eGetCardTypeFromIndex, U_CHART_GENERIC_pGetChartCacheID,
    U_CHART_GENERIC_pGetLayerID,          U_CHART_GENERIC_u32GetGroupingFromIndex,
    U_CHART_GENERIC_u32GetGroupDisplayIDFromIndex, U_CHART_GENERIC_u32FirstLayerOfType,
    U_CHART_GENERIC_u32GetChartSelectGroups,
};
// Every catalogue lookup in this file goes through this pointer, so a replacement catalogue
// changes classification, saved-layer checks and publishing together.
const T_CHART_SETUP_CATALOGUE* s_pCat = &kGeneric;

// A card is FAT: a name matches whatever its case, so each part of the tail is looked
// up without regard to case.
std::string CardPath(const char* pcTail)
{
    char root[32];
    // For slot 0 the root is "/mnt/mmc0". P_HOST_DevicePath then turns that into the host's path.
    snprintf(root, sizeof root, "/mnt/mmc%d", kSlot);
    std::string path = P_HOST_DevicePath(root);
    const char* p = pcTail;
    // Walks the tail one '/'-separated part at a time, so each directory is resolved before the
    // next part is looked up inside it. An empty tail returns the root alone.
    while (*p != '\0') {
        const char* end = strchr(p, '/');
        const std::string part = end ? std::string(p, (size_t)(end - p)) : std::string(p);
        // found starts as the spelling asked for and stays in the path unless the lookup replaces
        // it. For example, "Shoalbk" can become the card's "SHOALBK" before "setup.bin" is looked
        // up under it.
        std::string found = part;
        if (FS_GetFileAttributes((path + "/" + part).c_str()) == FS_ATTR_NOT_FOUND)
            U_FILE_bFindNameIn(path.c_str(), part.c_str(), U_FILE_KIND_NONE, &found);
        path += "/" + found;
        if (!end)
            break;
        p = end + 1;
    }
    return path;
}

// Directories count as well as files: any result other than not-found means present.
bool Exists(const std::string& path) { return FS_GetFileAttributes(path.c_str()) != FS_ATTR_NOT_FOUND; }

// Plain ASCII ranges, so the result does not depend on the locale.
bool IsAlnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Lines 2 and 6 of the information file, each at most 255 characters; the
// rest of an over-long line is skipped so line numbers stay true.
bool IsSatelliteCard(const std::string& path)
{
    // A file that cannot be opened is simply not a satellite card.
    FILE* f = U_FILE_pfReadInPlace(path.c_str(), U_CHART_GENERIC_TEXT_MAX);
    if (!f)
        return false;
    char line[256];
    char line2[256] = "", line6[256] = "";
    int n = 0;
    // Reads at most six lines. A file shorter than two or six lines leaves that buffer empty, and
    // an empty buffer never matches either text.
    while (n < 6 && fgets(line, sizeof line, f)) {
        const size_t len = strlen(line);
        // A line that fills the buffer without a newline is over-long. A final line with no
        // newline also lands here, where fgetc just meets EOF at once.
        const bool whole = len > 0 && line[len - 1] == '\n';
        if (!whole) {
            int c;
            while ((c = fgetc(f)) != EOF && c != '\n') {
            }
        }
        // Counts a line only after any over-long tail is dropped, so n is the true line number.
        // The kept newline does not matter, since only prefixes are compared.
        ++n;
        if (n == 2)
            memcpy(line2, line, sizeof line2);
        if (n == 6)
            memcpy(line6, line, sizeof line6);
    }
    fclose(f);
    if (strncasecmp(line2, kSatelliteKeyword, strlen(kSatelliteKeyword)) == 0)
        return true;
    return strncasecmp(line6, kSatelliteProductTitle, strlen(kSatelliteProductTitle)) == 0;
}

SH_MAP_CARD_TYPE ClassifySlot(void)
{
    // The order of the tests decides the type: a "rudirara/charts" entry wins over everything
    // below.
    if (Exists(CardPath("rudirara/charts")))
        return RUDIRARAS;
    const std::string setup = CardPath("Shoalbk/setup.bin");
    // Without setup.bin none of the other card kinds is tried, even when lakes/lakelist.txt is
    // present.
    if (!Exists(setup))
        return UNKNOWN;

    const char* pcPrefix = s_pCat->pfnGetPrefix(setup.c_str());
    // The prefix comes off the card and ends up in a file name.
    if (pcPrefix && IsAlnum(pcPrefix[0]) && IsAlnum(pcPrefix[1])) {
        char tail[40];
        snprintf(tail, sizeof tail, "Shoalbk/%c%cminfo.txt", pcPrefix[0], pcPrefix[1]);
        if (IsSatelliteCard(CardPath(tail)))
            return AERIVO;
    } else if (pcPrefix) {
        // A refused prefix is only logged; classification goes on with the lake-list test.
        log_me("[%d]%s: card prefix rejected", __LINE__, __func__);
    }

    // A lake list without shcvlgmq.bin ends at UNKNOWN, without trying the tests below.
    if (Exists(CardPath("lakes/lakelist.txt")))
        return Exists(CardPath("lakes/shcvlgmq.bin")) ? GILLMAP : UNKNOWN;
    const std::string shore = CardPath("Shoalbk/dwvgrddef.bin");
    if (Exists(shore)) {
        log_me("[%d]%s: %s exists in slot %d", __LINE__, __func__, shore.c_str(), kSlot);
        return BRIMTRACES;
    }
    // Only a directory named aer/Shoalbk makes SHOALBOOK_PLUS; a plain file of that name gives
    // SHOALBOOK.
    return FS_GetFileAttributes(CardPath("aer/Shoalbk").c_str()) == FS_ATTR_DIRECTORY ? SHOALBOOK_PLUS : SHOALBOOK;
}

// These writers publish at normal priority with no expiry, so the value stays until it is written
// again.
void PutS32(FOURCHARID id, S32 v) { H_DATABASE_bUpdateEverythingS32(id, v, P_NORMAL, D_SIGNED32, nullptr, DB_NEVER_EXPIRES); }
void PutU32(FOURCHARID id, U32 v) { H_DATABASE_bUpdateEverythingU32(id, v, P_NORMAL, D_UNSIGNED32, nullptr, DB_NEVER_EXPIRES); }
void PutBool(FOURCHARID id, BOOLEAN v) { H_DATABASE_bUpdateEverythingBoolean(id, v, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES); }

// ChooseLayers does nothing further when neither slot passes this test.
bool IsLakeType(SH_MAP_CARD_TYPE e) { return (S32)e > 0; }

// A saved layer: index below N, card kind and cache identifier as the catalogue has them now.
bool SavedLayer(FOURCHARID idIndex, FOURCHARID idKind, FOURCHARID idCrc, U32 n, const char* pcWhat, S32* ps32Index)
{
    // Three saved items must all agree: the layer index, the card type at that index, and the CRC
    // of its cache identifier. Any failed or invalid fetch means nothing is restored.
    S32 index = -1, kind = -1;
    U32 crc = 0;
    BOOLEAN valid = FALSE;
    if (!H_DATABASE_bFetchS32(idIndex, &index, &valid, nullptr) || !valid)
        return false;
    log_me("[%d]%s: saved %s index = %d", __LINE__, __func__, pcWhat, (int)index);
    // For example, a saved index of 3 with n = 2 is rejected here, before the type is read.
    if (index < 0 || (U32)index >= n)
        return false;
    if (!H_DATABASE_bFetchS32(idKind, &kind, &valid, nullptr) || !valid)
        return false;
    log_me("[%d]%s: saved %s card type = %d", __LINE__, __func__, pcWhat, (int)kind);
    if (kind != (S32)s_pCat->pfnGetCardTypeFromIndex((U32)index))
        return false;
    // A CRC of 0 is never produced by T_CHART_u32CacheIDCrc for a real identifier, so it reads as
    // "nothing saved".
    if (!H_DATABASE_bFetchU32(idCrc, &crc, &valid, nullptr) || !valid || crc == 0)
        return false;
    const char* pcID = s_pCat->pfnGetChartCacheID((U32)index);
    if (!pcID)
        return false;
    log_me("[%d]%s: saved %s cache ID %08X, catalogue %s", __LINE__, __func__, pcWhat, (unsigned)crc, pcID);
    // This catches a different card whose catalogue has the same type at the same index: its cache
    // identifier hashes differently.
    if (T_CHART_u32CacheIDCrc(pcID) != crc)
        return false;
    *ps32Index = index;
    return true;
}

void PublishOverlay(S32* ps32Overlay, const char** ppcCacheID, FOURCHARID idGroup, FOURCHARID idIndex)
{
    // Any negative index becomes -1. The cache ID is cleared and group -1 is published; otherwise
    // the group comes from the catalogue. In both cases the index itself is published afterwards.
    if (*ps32Overlay < 0) {
        *ps32Overlay = -1;
        *ppcCacheID = nullptr;
        PutS32(idGroup, -1);
    } else {
        *ppcCacheID = s_pCat->pfnGetChartCacheID((U32)*ps32Overlay);
        PutU32(idGroup, s_pCat->pfnGetGroupingFromIndex((U32)*ps32Overlay));
    }
    PutS32(idIndex, *ps32Overlay);
}

void NearestLake(T_CHART_STATE* st)
{
    // Fills the main menu's base and overlay from the closest lake. The floating menu then takes
    // the same pair.
    U_CHART_GENERIC_vFindClosestLake(&st->u32BaseLayerIndex, &st->s32OverlayLayerIndex);
    st->u32BaseLayerIndexR = st->u32BaseLayerIndex;
    st->s32OverlayLayerIndexR = st->s32OverlayLayerIndex;
    // Computed once per menu, because each side reads its own colour setting in
    // T_CHART_vSetSatelliteLayer.
    T_CHART_vSetSatelliteLayer(st->u32BaseLayerIndex, st->s32OverlayLayerIndex, FALSE);
    T_CHART_vSetSatelliteLayer(st->u32BaseLayerIndexR, st->s32OverlayLayerIndexR, TRUE);
}

void ChooseLayers(T_CHART_STATE* st)
{
    // The navigation task builds the catalogue between classification and here.
    U32 polls = 0;
    BOOLEAN bBusy = FALSE, valid = FALSE;
    // Waits while CSLR reads TRUE. It stops when the flag reads anything else, when the fetch
    // fails, or after T_CHART_SETUP_CSLR_MAX_POLLS sleeps, and then goes on with whatever
    // catalogue exists.
    while (H_DATABASE_bFetchBoolean(FCID_CSLR, &bBusy, &valid, nullptr) && bBusy == TRUE) {
        if (++polls > T_CHART_SETUP_CSLR_MAX_POLLS) {
            log_me("[%d]%s: layer catalogue not ready, going on", __LINE__, __func__);
            break;
        }
        L_CLOCK_Sleep(2);
    }

    const U32 n = s_pCat->pfnNumOfRecords();
    bool bSaved = false;
    S32 savedOverlay = -1, savedOverlayR = -1;
    // Saved layers are only tried against a non-empty catalogue.
    if (n > 0) {
        log_me("[%d]%s: DONE, U_CHART_GENERIC_u32NumOfRecords %d", __LINE__, __func__, (int)n);
        S32 base = -1;
        // The overlays are restored only when the base is. A failed overlay becomes -1, which
        // replaces whatever overlay was set before.
        if (SavedLayer(FCID_SCB1, FCID_SCB2, FCID_SCB3, n, "base layer", &base)) {
            st->u32BaseLayerIndex = st->u32BaseLayerIndexR = (U32)base;
            bSaved = true;
            if (!SavedLayer(FCID_SCO1, FCID_SCO2, FCID_SCO3, n, "overlay layer", &savedOverlay))
                savedOverlay = -1;
            if (!SavedLayer(FCID_SO1R, FCID_SO2R, FCID_SO3R, n, "overlay layer (right)", &savedOverlayR))
                savedOverlayR = -1;
            st->s32OverlayLayerIndex = savedOverlay;
            st->s32OverlayLayerIndexR = savedOverlayR;
        }
    }

    // In any mode other than automatic, the indices are reset to base 0 with no overlay. This also
    // overwrites any saved layers restored above.
    if (st->ChartSelect != CHART_SELECT_AUTO) {
        U_CHART_GENERIC_vChartCardClose();
        T_CHART_vResetLayerIndices();
        return;
    }

    const SH_MAP_CARD_TYPE k0 = st->eSlotType[0], k1 = st->eSlotType[1];
    const bool both = IsLakeType(k0) && IsLakeType(k1);
    const bool one = IsLakeType(k0) != IsLakeType(k1);
    // Continues only when both slots hold lake types, or exactly one does.
    if (!both && !one)
        return;
    // Nearest-lake selection needs the catalogue to have chart-select groups.
    const bool bGroups = s_pCat->pfnGetChartSelectGroups() > 0;
    bool bAuto = false;

    if (both) {
        U32 clmb = 0;
        // A missing or invalid CLMB is written as 0, together with its group. The final CLMB is
        // published further down in any case.
        if (!H_DATABASE_bFetchU32(FCID_CLMB, &clmb, &valid, nullptr) || !valid) {
            log_me("[%d]%s: CLMB to 0", __LINE__, __func__);
            PutU32(FCID_CLMB, 0);
            PutU32(FCID_CLGB, 0);
        }
        if (!bSaved) {
            // The higher-valued of the two types decides, and only when the types differ or both
            // are CHARTSELECT.
            const SH_MAP_CARD_TYPE kind = (S32)k0 > (S32)k1 ? k0 : k1;
            if (k0 != k1 || kind == CHARTSELECT) {
                const U32 first = s_pCat->pfnFirstLayerOfType(kind);
                if (k0 != k1) {
                    st->u32BaseLayerIndex = st->u32BaseLayerIndexR = first;
                }
                // The first layer of the type becomes the overlay and the next one the base. For
                // example, first = 4 gives overlay 4 and base 5. CLMO and CLGO are published here
                // because bAuto stays false.
                if (kind == SHOALBOOK_PLUS) {
                    st->s32OverlayLayerIndex = (S32)first;
                    st->u32BaseLayerIndex = st->u32BaseLayerIndexR = first + 1;
                    st->pOverlayCacheID = s_pCat->pfnGetChartCacheID(first);
                    PutS32(FCID_CLMO, st->s32OverlayLayerIndex);
                    PutU32(FCID_CLGO, s_pCat->pfnGetGroupingFromIndex(first));
                    T_CHART_vSetSatelliteLayer(st->u32BaseLayerIndex, st->s32OverlayLayerIndex, FALSE);
                } else if (kind == CHARTSELECT && bGroups) {
                    NearestLake(st);
                    bAuto = true;
                }
            }
            if (k0 == k1)
                log_me("[%d]%s: s_u32BaseLayerIndex = %d, s_s32OverlayLayerIndex = %d", __LINE__, __func__,
                       (int)st->u32BaseLayerIndex, (int)st->s32OverlayLayerIndex);
        }
        log_me("[%d]%s: call U_CHART_GENERIC_vChartCardOpen(%d)", __LINE__, __func__, (int)st->u32BaseLayerIndex);
        log_me("[%d]%s: update CLMB to %d", __LINE__, __func__, (int)st->u32BaseLayerIndex);
    } else {
        U32 clmb = 0, clmo = 0, clro = 0;
        // The results are not checked: a value whose fetch fails stays 0, which passes the range
        // test.
        H_DATABASE_bFetchU32(FCID_CLMB, &clmb, &valid, nullptr);
        H_DATABASE_bFetchU32(FCID_CLMO, &clmo, &valid, nullptr);
        H_DATABASE_bFetchU32(FCID_CLRO, &clro, &valid, nullptr);
        if (clmb >= n || clmo >= n || clro >= n)
            T_CHART_vResetLayerIndices();
        if (!bSaved) {
            if ((k0 == CHARTSELECT || k1 == CHARTSELECT) && bGroups) {
                NearestLake(st);
                bAuto = true;
            } else if (k0 == SHOALBOOK_PLUS || k1 == SHOALBOOK_PLUS) {
                st->u32BaseLayerIndex = st->u32BaseLayerIndexR = 1;
                st->s32OverlayLayerIndex = 0;
                T_CHART_vSetSatelliteLayer(1, 0, FALSE);
                bAuto = true;
            }
        }
        log_me("[%d]%s: call U_CHART_GENERIC_vChartCardOpen(%d), bAutoSelected %d", __LINE__, __func__,
               (int)st->u32BaseLayerIndex, (int)bAuto);
    }

    // The base is published and the card opened for it on every path that reaches here, whether
    // restored, chosen automatically or left as it was.
    PutU32(FCID_CLMB, st->u32BaseLayerIndex);
    PutU32(FCID_CLGB, s_pCat->pfnGetGroupingFromIndex(st->u32BaseLayerIndex));
    U_CHART_GENERIC_vChartCardOpen(st->u32BaseLayerIndex, kMapX, kMapY);
    // Cache identifiers are taken after the open, for the main and the floating menu's base
    // separately.
    st->pBaseCacheID = s_pCat->pfnGetChartCacheID(st->u32BaseLayerIndex);
    st->pBaseCacheIDR = s_pCat->pfnGetChartCacheID(st->u32BaseLayerIndexR);
    if (both)
        log_me("[%d]%s: bUseSavedOverlayIndex %d, s_s32OverlayLayerIndex %d, bAutoSelected %d", __LINE__, __func__,
               (int)bSaved, (int)st->s32OverlayLayerIndex, (int)bAuto);
    // Overlays are published only when they were restored or chosen automatically. Otherwise CLMO
    // and CLRO keep whatever they already hold.
    if (bSaved || bAuto) {
        PublishOverlay(&st->s32OverlayLayerIndex, &st->pOverlayCacheID, FCID_CLGO, FCID_CLMO);
        PublishOverlay(&st->s32OverlayLayerIndexR, &st->pOverlayCacheIDR, FCID_CLGR, FCID_CLRO);
    }
}

// Carved from the top of the image area; NULL once it is spent.
void* Alloc(U32 n) { return T_CHART_pvMalloc(n); }

BPTABLE* NewBPTable(void)
{
    const T_CHART_PORT_SERVICES& port = T_CHART_pServices()->port;
    // All five port hooks must exist. Otherwise no table is made and NULL comes back, the same
    // result as spent memory.
    if (!port.pfnTableBytes || !port.pfnResetTable || !port.pfnSetStatus || !port.pfnReadTableAddr ||
        !port.pfnSetLanguage)
        return nullptr;
    auto* p = static_cast<BPTABLE*>(Alloc(port.pfnTableBytes()));
    // Reset only when the allocation succeeded; the caller sees NULL otherwise.
    if (p)
        port.pfnResetTable(p);
    return p;
}

void SetBPLanguage(BPTABLE* p, S32 s32Language)
{
    const T_CHART_PORT_SERVICES& port = T_CHART_pServices()->port;
    // A language the table refuses falls back to 1, the value T_CHART_s32PortServicesLanguage
    // gives for unlisted languages. The result of the second call is not checked.
    if (!port.pfnSetLanguage(p, s32Language))
        port.pfnSetLanguage(p, 1);
}

// One chart of the list; false when the memory ran out.
bool OpenChart(T_CHART_STATE* st, int i, const CHARTCONFIG2& cfg, U32 nLanguage)
{
    const SINT id = cfg.iChartId;
    // Clears this slot's pointers first, so every early return leaves nothing from an earlier
    // set-up in place.
    st->pBluePagesTable[i] = nullptr;
    st->pBluePagesTable2[i] = nullptr;
    st->nBestChartScale[i] = nullptr;
    st->pResourceContext[i] = nullptr;
    // A negative chart id has nothing to open, and that counts as success, not as spent memory.
    if (id < 0)
        return true;
    // Port-services and photo files are read through the chart they belong
    // to; read as a chart, their bytes send the reader past their end and
    // the cache gives the file up.
    const CHART_FILETYPE eType = U_CHART_CACHE_eGetChartFileType(id);
    if (eType == CHART_FILETYPE_BP2 || eType == CHART_FILETYPE_AP)
        return true;

    // Comes from the chart memory, like the tables below. A NULL here is reported as memory spent.
    auto* rc = static_cast<RESOURCECONTEXT2*>(Alloc(sizeof(RESOURCECONTEXT2)));
    if (!rc)
        return false;
    memset(rc, 0, sizeof *rc);
    rc->iChartDeviceId = id;
    rc->usCurrentlySelectedLanguage = 0;
    st->pResourceContext[i] = rc;
    UINT32 count = 0;
    // The language and text table are chosen only when the directory loads. Otherwise the zeroed
    // context is kept with language 0.
    if (ch2_LoadLanguageDirectory(id, rc, &count) == CH2_STATUS_SUCCESS) {
        ch2_SelectLanguage(rc, T_CHART_pcChartLanguageCode(nLanguage));
        ch2_LoadTextResourceTable(rc);
    }

    const S32 bpLanguage = T_CHART_s32PortServicesLanguage(nLanguage);
    const T_CHART_PORT_SERVICES& port = T_CHART_pServices()->port;
    // Only NV2 charts get port-services tables: one read from the companion BP2 chart, and one
    // from the address in the chart's own directory.
    if (U_CHART_CACHE_eGetChartFileType(id) == CHART_FILETYPE_NV2) {
        const S32 bp2 = U_CHART_CACHE_s32GetBP2ChartId(id);
        if (bp2 != -1 && port.pfnTableBytes) {
            BPTABLE* p = NewBPTable();
            if (!p)
                return false;
            port.pfnSetStatus(p, 3, 0);
            port.pfnReadTableAddr(p, bp2);
            SetBPLanguage(p, bpLanguage);
            st->pBluePagesTable2[i] = p;
        }
        BLUEPAGESCONTEXT2 bpc;
        UINT32 address = 0;
        if (port.pfnTableBytes && ch2_LoadBluePagesDirectory(id, &bpc) == CH2_STATUS_SUCCESS &&
            ch2_GetBluePagesAddress(&bpc, &address, 1) == CH2_STATUS_SUCCESS) {
            BPTABLE* p = NewBPTable();
            if (!p)
                return false;
            port.pfnSetStatus(p, 2, address);
            port.pfnReadTableAddr(p, id);
            SetBPLanguage(p, bpLanguage);
            st->pBluePagesTable[i] = p;
        }
    }

    const MAPDIRECTORY2* dir = st->MapDirectory[i];
    if (dir && dir->iNumOfMaps > 0 && dir->sMapHeader) {
        auto* best = static_cast<S32*>(Alloc((U32)dir->iNumOfMaps * sizeof(S32)));
        if (!best)
            return false;
        for (SINT j = 0; j < dir->iNumOfMaps; ++j) {
            const MAPHEADER2& h = dir->sMapHeader[j];
            // Only a sane header is used, which guarantees a positive, finite fMinField and
            // iMaxOvz in 0..24. For example, fMinField = 8 × 3704.54 gives log2 = 3; with iMaxOvz
            // 2 the best scale is 3 + 2 + 15 = 20.
            best[j] = T_CHART_bMapHeaderSane(&h)
                          ? (S32)lrint(log2((double)h.fMinField / 3704.54)) + h.sEnvLim.iMaxOvz + 15
                          : T_CHART_BEST_SCALE_NONE;
        }
        st->nBestChartScale[i] = best;
    }

    // The per-device arrays are indexed by chart id, so ids beyond their size are not recorded.
    if (id < T_CHART_MAX_CHARTS) {
        st->bChartDeviceIsRemovable[id] = cfg.bDeviceIsRemovable ? TRUE : FALSE;
        st->eChartSelectFileType[id] = (CHART_SELECT_FILE_TYPE)cfg.ucChartSelectFileType;
    }
    return true;
}

// The base map is the source when it is installed and either chosen, or the
// choice is automatic with no lake-chart layer open and no card chart to draw.
bool BaseMapTakesOver(const T_CHART_STATE* st, bool bCardCharts)
{
    return U_CHART_GENERIC_bHasVanteloData() &&
           (st->ChartSelect == CHART_SELECT_VANTELO_BASEMAP ||
            (st->ChartSelect == CHART_SELECT_AUTO && !U_CHART_GENERIC_bIsChartShoalbook() && !bCardCharts));
}

// A chart of a card that the drawing has not refused.
bool CardChartLeft(const T_CHART_STATE* st)
{
    // Never walks past the table, whatever nNumCharts says.
    const int n = st->nNumCharts < T_CHART_MAX_CHARTS ? st->nNumCharts : T_CHART_MAX_CHARTS;
    for (int i = 0; i < n; ++i) {
        const MAPDIRECTORY2* dir = st->MapDirectory[i];
        if (dir == nullptr || dir->iNumOfMaps <= 0 || dir->sMapHeader == nullptr)
            continue;
        // The first map's device id stands for the whole directory. Only a removable NV2 chart the
        // cache still finds usable counts.
        const SINT id = dir->sMapHeader[0].iChartDeviceId;
        if (id >= 0 && id < T_CHART_MAX_CHARTS && st->bChartDeviceIsRemovable[id] &&
            U_CHART_CACHE_eGetChartFileType(id) == CHART_FILETYPE_NV2 && U_CHART_CACHE_bIsChartUsable(id))
            return true;
    }
    return false;
}

void ClearChartTables(T_CHART_STATE* st)
{
    // Clears every slot, not just nNumCharts of them. The memory behind these pointers is released
    // separately by T_CHART_vResetMalloc.
    for (int i = 0; i < T_CHART_MAX_CHARTS; ++i) {
        st->MapDirectory[i] = nullptr;
        st->nBestChartScale[i] = nullptr;
        st->pResourceContext[i] = nullptr;
        st->pBluePagesTable[i] = nullptr;
        st->pBluePagesTable2[i] = nullptr;
    }
    st->nNumCharts = 0;
}

// Steps 7 and 8; false when a card went away underneath.
bool OpenChartFiles(T_CHART_STATE* st, U32 nLanguage)
{
    // Static, so the configurations stay valid after return. T_CHART_READB_nInitCharts fills them
    // and the map directories, taking memory through Alloc.
    static CHARTCONFIG2 s_aConfig[T_CHART_MAX_CHARTS];
    st->nNumCharts = T_CHART_READB_nInitCharts(s_aConfig, st->MapDirectory, Alloc);
    T_CHART_vRegisterChartSelectMenuItem();
    PutBool(FCID_IPEN, U_CHART_CACHE_bSetupDerizavoCharts());

    // The recovery point is armed, and checked after each chart, only when running on the chart
    // task.
    const bool bChartTask = L_TASK_GetCurrentID() == CHARTTASK;
    if (bChartTask)
        U_CHART_CACHE_vArmRecoveryPoint();
    for (int i = 0; i < st->nNumCharts && i < T_CHART_MAX_CHARTS; ++i) {
        if (!OpenChart(st, i, s_aConfig[i], nLanguage)) {
            // A crafted card must not cost the unit its start: use what fits.
            log_me("[%d]%s: chart memory spent at chart %d of %d, the rest stay closed", __LINE__, __func__, i,
                   (int)st->nNumCharts);
            // The charts from i on lose their directory and best scale, so nothing of them is
            // drawn. nNumCharts keeps its count.
            for (int j = i; j < st->nNumCharts && j < T_CHART_MAX_CHARTS; ++j) {
                st->MapDirectory[j] = nullptr;
                st->nBestChartScale[j] = nullptr;
            }
            break;
        }
        // A false return makes T_CHART_vSetupCharts clear everything and run this again.
        if (bChartTask && U_CHART_CACHE_bRecoveryPointReached())
            return false;
    }
    return true;
}

} // namespace

U32 T_CHART_u32CacheIDCrc(const char* pcCacheID)
{
    // NULL gives 0, the "none" value that SavedLayer refuses.
    if (!pcCacheID)
        return 0;
    U32 crc = 0xFFFFFFFFu;
    const size_t len = strlen(pcCacheID);
    // Packs four characters per word, the first in the top byte, with the last word zero-padded.
    // For example, "ABCDE" gives the words 'ABCD' and 'E' followed by three zero bytes. The length
    // is fed in last.
    for (size_t i = 0; i < len; i += 4) {
        U32 w = 0;
        for (size_t k = 0; k < 4; ++k)
            w = (w << 8) | (i + k < len ? (U8)pcCacheID[i + k] : 0u);
        crc = U_CRCST_u32Calc(crc, &w, 1);
    }
    U32 lenWord = (U32)len;
    crc = U_CRCST_u32Calc(crc, &lenWord, 1);
    return crc == 0 ? 1 : crc; // 0 stands for "none"
}

const char* T_CHART_pcChartLanguageCode(U32 nLanguage)
{
    static const char* const kCodes[15] = {"EN", "DA", "NL", "FI", "FR", "DE", "EL", "HU",
                                           "IT", "NO", "PL", "PT", "ES", "SV", "CS"};
    // Any index of 15 or above falls back to "EN", the same code as index 0.
    return nLanguage < 15 ? kCodes[nLanguage] : "EN";
}

S32 T_CHART_s32PortServicesLanguage(U32 nLanguage)
{
    // Only four languages have their own port-services value; every other index gives 1. For
    // example, 5 gives "DE" above and 4 here.
    switch (nLanguage) {
    case 4: return 3;
    case 5: return 4;
    case 8: return 2;
    case 12: return 5;
    default: return 1;
    }
}

BOOLEAN T_CHART_bMapHeaderSane(const MAPHEADER2* h)
{
    // Half of 40076600, the bound each Mercator edge must lie within.
    constexpr SLONG kHalfWorld = 40076600 / 2;
    const double minField = (double)h->fMinField;
    if (h->slResolutionX <= 0 || h->slResolutionY <= 0)
        return FALSE;
    // Written as !(x > 0.0) so that a NaN fails as well.
    if (!(minField > 0.0) || !isfinite(minField))
        return FALSE;
    if (h->sEnvLim.iMaxOvz < 0 || h->sEnvLim.iMaxOvz > 24)
        return FALSE;
    const SLONG l = h->slLeftInMercatorMeters, r = h->slRightInMercatorMeters;
    const SLONG b = h->slBottomInMercatorMeters, t = h->slTopInMercatorMeters;
    if (l < -kHalfWorld || l > kHalfWorld || r < -kHalfWorld || r > kHalfWorld)
        return FALSE;
    // Left and right are only bounded, while bottom must also lie strictly below top.
    if (b < -kHalfWorld || t > kHalfWorld || b >= t)
        return FALSE;
    return TRUE;
}

void T_CHART_SETUP_vSetCatalogue(const T_CHART_SETUP_CATALOGUE* pCatalogue)
{
    // NULL restores the default catalogue.
    s_pCat = pCatalogue ? pCatalogue : &kGeneric;
}

void T_CHART_vEstablishChartTypesInSlots(BOOLEAN /*bForce*/)
{
    T_CHART_STATE* st = T_CHART_pState();
    // CLMR is cleared, and the edit state reset where the navigation task supplied a hook, before
    // any slot is looked at.
    PutBool(FCID_CLMR, FALSE);
    if (T_CHART_pServices()->nav.pfnResetEditState)
        T_CHART_pServices()->nav.pfnResetEditState();

    st->eSlotType[0] = ClassifySlot();
    // Only slot 0 is classified; slot 1 is always published as UNKNOWN.
    st->eSlotType[1] = UNKNOWN;

    log_me("[%d]%s: update CSL0 %d, CSL1 %d", __LINE__, __func__, (int)st->eSlotType[0], (int)st->eSlotType[1]);
    PutS32(FCID_CSL0, st->eSlotType[0]);
    PutS32(FCID_CSL1, st->eSlotType[1]);
    // Sets the flag that ChooseLayers waits on until it no longer reads TRUE.
    PutBool(FCID_CSLR, TRUE);
}

void T_CHART_vSetupCharts(U32 nLanguage)
{
    T_CHART_STATE* st = T_CHART_pState();
    ChooseLayers(st);

    // Each failed pass closes the files, clears the tables, closes the card, resets the indices
    // and frees all chart memory. ChooseLayers is not run again, so a retry continues with base 0
    // and no overlay.
    while (!OpenChartFiles(st, nLanguage)) {
        // The card went while its charts were read: start again from what is left.
        U_CHART_CACHE_vCloseAllChartFiles();
        ClearChartTables(st);
        U_CHART_GENERIC_vChartCardClose();
        T_CHART_vResetLayerIndices();
        T_CHART_vResetMalloc();
    }

    // The base map is opened when it takes over; otherwise a non-Shoalbook chart switches the
    // source to Rudiraras. A Shoalbook chart keeps its source.
    if (BaseMapTakesOver(st, T_CHART_READB_bHasRudirarasChartFromSdCard())) {
        U_CHART_GENERIC_vChartCardOpenVantelo(st->u32BaseLayerIndex, kMapX, kMapY, 0);
    } else if (!U_CHART_GENERIC_bIsChartShoalbook()) {
        U_CHART_GENERIC_vSetChartSourceRudiraras();
    }
    L_SEMA_Signal(kSemaChart3dSetup);
}

void T_CHART_vSourceAfterRefusal(void)
{
    T_CHART_STATE* st = T_CHART_pState();
    // Acts only in normal source mode. A card chart counts only when one is on the SD card and
    // CardChartLeft still finds one usable.
    if (U_CHART_GENERIC_eGetChartSourceMode() == CSM_NORMAL &&
        BaseMapTakesOver(st, T_CHART_READB_bHasRudirarasChartFromSdCard() && CardChartLeft(st))) {
        log_me("[%d]%s: no chart of the card is left to draw; the base map takes over", __LINE__, __func__);
        U_CHART_GENERIC_vChartCardOpenVantelo(st->u32BaseLayerIndex, kMapX, kMapY, 0);
        T_CHART_vReRenderAll(); // the panes' saved copies are of the chart given up
    }
}

void T_CHART_vResetLayerIndices(void)
{
    T_CHART_STATE* st = T_CHART_pState();
    // The main and floating menus both end with base 0, no overlay and full alpha. All the layer,
    // group and alpha items are published to match.
    st->u32BaseLayerIndex = 0;
    st->s32OverlayLayerIndex = -1;
    st->u8DepthweaveUserDataAlpha = 255;
    PutU32(FCID_CALT, 0);
    log_me("[%d]%s: update CLMB to %d, CLMO to %d", __LINE__, __func__, 0, -1);
    PutU32(FCID_CLMB, 0);
    PutS32(FCID_CLMO, -1);
    PutU32(FCID_CLGB, 0);
    PutS32(FCID_CLGO, -1);
    st->u32BaseLayerIndexR = st->u32BaseLayerIndex;
    st->s32OverlayLayerIndexR = st->s32OverlayLayerIndex;
    st->u8DepthweaveUserDataAlphaR = st->u8DepthweaveUserDataAlpha;
    st->pBaseCacheID = nullptr;
    st->pOverlayCacheID = nullptr;
    PutS32(FCID_CLRO, -1);
    PutS32(FCID_CLGR, -1);
    PutU32(FCID_CART, 0);
    st->pBaseCacheIDR = st->pBaseCacheID;
    st->pOverlayCacheIDR = st->pOverlayCacheID;
}

void T_CHART_vSetSatelliteLayer(U32 u32Base, S32 s32Overlay, BOOLEAN bRight)
{
    // A base without a layer id returns early, leaving the previous option in place.
    if (!s_pCat->pfnGetLayerID(u32Base))
        return;
    U32 option = 0;
    // The option stays 0 unless the base's group display id is 2 and the overlay's layer id is
    // "2D". Then the menu's own colour setting (SCRC for the floating menu, SCOC for the main)
    // gives 2 when it reads -1, and 1 otherwise.
    if (s_pCat->pfnGetGroupDisplayIDFromIndex(u32Base) == 2 && s32Overlay != -1) {
        const char* pcOverlay = s_pCat->pfnGetLayerID((U32)s32Overlay);
        if (pcOverlay && strcmp(pcOverlay, "2D") == 0) {
            S32 colours = 0;
            BOOLEAN valid = FALSE;
            const bool read = H_DATABASE_bFetchS32(bRight ? FCID_SCRC : FCID_SCOC, &colours, &valid, nullptr);
            option = read && colours == -1 ? 2 : 1;
        }
    }
    T_CHART_STATE* st = T_CHART_pState();
    (bRight ? st->u32SatelliteMapOptionR : st->u32SatelliteMapOption) = option;
}
