// The chart-source switch: the active source, the one lake-chart instance,
// the card names of the slots, the object-text listing, the point-of-sale
// state and the render entry of the sources the chart task does not draw.
#include "chart/u_chart_generic.h"
#include "chart/u_chart_generic_internal.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "chart/t_chart_image.h"
#include "basemap/zuz_quillon_query.h"
#include "chart/t_chart_state.h"
#include "chart/u_chart_catalog.h"
#include "chart/u_chart_shoalbook.h"
#include "chart/u_chart_vantelo.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/h_sysstate.h"
#include "core/u_task_mailbox.h"
#include "core/u_wstring.h"
#include "geo/nv_calc.h"
#include "geo/u_nav.h"
#include "kernel/h_memory.h"
#include "kernel/l_log.h"
#include "kernel/l_mutex.h"
#include "lakechart/chart_lib.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_host.h"
#include "platform/p_ids.h"
#include "ui/u_view.h"
#include "platform/u_file.h"

namespace {

// The text buffer is allocated one byte larger than this, the library is given one byte less than
// this, and byte 511 is set to zero after each fetch.
constexpr U32 kInfoBufLen = 512;
// EndName writes a zero at this index, so a card name keeps at most 13 characters; each row of
// cppCardName has 15 bytes.
constexpr size_t kCardNameMax = 13;

using ChartInstance_Shoalbook = U_CHART_GENERIC_ChartInstance_Shoalbook;

// Open and adopt set this to CSM_SHOALBOOK, U_CHART_GENERIC_vSetChartSourceRudiraras sets
// CSM_NORMAL, and a close that is not from CSM_NORMAL sets the base map again; the getters read it
// without the lock.
U_CHART_GENERIC_CHART_SOURCE_MODE s_ChartInstanceType = CSM_VANTELOBASEMAP;
// The single lake-chart instance: library handle, heap, palette, bitmap and the state of the
// object-text listing.
ChartInstance_Shoalbook s_ChartInstance_Shoalbook;
// Taken from the chart pool only while null, so a later open reuses the block of an earlier one;
// failure and close drop the pointer without freeing it.
U8* s_pucHeap = nullptr;
U8* s_pucBitmap = nullptr;
// kInfoBufLen + 1 bytes from the heap, made once by open or adopt and freed by close.
char* s_pcChartInfoBuf = nullptr;
// The first 8 bytes of the open layer's cache id, zero-filled after a shorter id; all zero when
// nothing is open.
char s_ChartPath[8];
// One name per slot, cleared and rewritten by each U_CHART_GENERIC_pcChartCardName call for that
// slot; the returned pointer points into this array.
char cppCardName[2][15];
// The text U_CHART_GENERIC_pcVanteloInfoAttrib returns; each call overwrites it.
char cTemp[256];
char* s_pcNextToken = nullptr; // where the cutting of the current text goes on

// Other tasks learn the active source from "IPCS", so every switch the callers should see ends
// here.
void PublishSource(void)
{
    H_DATABASE_bUpdateValueU32(FCID_IPCS, (U32)s_ChartInstanceType, P_NORMAL);
}

// A link is no file of the card.
BOOLEAN FileExists(const std::string& path)
{
    // Only U_FILE_KIND_FILE counts; any other kind, such as a folder, gives FALSE.
    return U_FILE_eKindInPlace(path.c_str(), nullptr) == U_FILE_KIND_FILE ? TRUE : FALSE;
}

// The record's layer folder when the catalogue has it and it holds lake-chart data.
const char* UsableRecordPath(S32 s32Index)
{
    // A negative index, an empty catalogue or an index at or past the count stops here, before any
    // catalogue reader is asked.
    if (s32Index < 0 || U_CHART_GENERIC_u32NumOfRecords() == 0 || (U32)s32Index >= U_CHART_GENERIC_u32NumOfRecords())
        return nullptr;
    // The card is FAT: the catalogue finds "shoalbk" whatever its case.
    const char* path = U_CHART_GENERIC_bChartValid(s32Index) ? U_CHART_GENERIC_pGetChartPath((U32)s32Index) : nullptr;
    // A record that fails U_CHART_GENERIC_bChartValid, or whose path the catalogue does not give,
    // opens nothing.
    if (path == nullptr)
        return nullptr;
    return path;
}

void SetChartPath(const char* pcCacheID)
{
    // Clearing first keeps the buffer zero-filled after a shorter id; a null id leaves it all
    // zero, as close and failed opens need.
    memset(s_ChartPath, 0, sizeof s_ChartPath);
    if (pcCacheID != nullptr)
        memcpy(s_ChartPath, pcCacheID, strnlen(pcCacheID, sizeof s_ChartPath));
}

// After an open the chart comes one scale step closer, up to 9.
void ScaleStepAfterOpen(void)
{
    // The left pane of a my-chart-plus split keeps its scale in "SNCL"; all other views use
    // "SNCS".
    FOURCHARID item = FCID_SNCS;
    const T_CHART_NAV_SERVICES& nav = T_CHART_pServices()->nav;
    // The nav service is optional: a null function pointer keeps "SNCS".
    if (nav.pfnIsMyChartPlusChartLeftView != nullptr &&
        nav.pfnIsMyChartPlusChartLeftView((S32)U_VIEW_eCurrentView(), (S32)U_VIEW_eCurrentSplit()))
        item = FCID_SNCL;
    S32 scale = 0;
    BOOLEAN valid = FALSE;
    // Only a fetched, valid scale of 8 or less goes up by one, so 4 becomes 5 and 9 stays 9; a
    // failed fetch changes nothing.
    if (H_DATABASE_bFetchS32(item, &scale, &valid, nullptr) && valid && scale <= 8)
        H_DATABASE_bUpdateValueS32(item, scale + 1, P_NORMAL);
}

// A missing or invalid item counts as FALSE.
BOOLEAN ValidBoolean(FOURCHARID id)
{
    BOOLEAN v = FALSE, valid = FALSE;
    return H_DATABASE_bFetchBoolean(id, &v, &valid, nullptr) && valid && v;
}

BOOLEAN InPointOfSaleState(void)
{
    U32 state = 0;
    BOOLEAN valid = FALSE;
    // TRUE only when "CCST" is fetched, valid and equal to STATE_POINT_OF_SALE.
    return H_DATABASE_bFetchU32(FCID_CCST, &state, &valid, nullptr) && valid && state == STATE_POINT_OF_SALE;
}

// Range (metres, the ground distance of 25 pixels) and scale (metres per
// pixel) of the focused chart at a point. A missing "ICPM", or one that is not
// positive, or a latitude without a scaling, has no scale: 20 m and 0.
} // namespace

void U_CHART_GENERIC_vGetRangeAndScale(double fLatitude, double fLongitude, double* pfRangeM, double* pfScale)
{
    *pfRangeM = 20.0;
    *pfScale = 0.0;
    S32 icpm = 0;
    BOOLEAN valid = FALSE;
    if (!H_DATABASE_bFetchS32(FCID_ICPM, &icpm, &valid, nullptr) || !valid || icpm <= 0)
        return;
    POSITION pos = {fLatitude, fLongitude};
    POINT pt = {};
    nv_DegrToMeter(&pos, &pt);
    // For example, s = 1024 and ICPM = 1048576 give a scale of 1.0 and a range of 25; the range is
    // always 25 times the scale, because 26214400 = 25 × 1048576.
    const U16 s = U_NAV_u16ScalingMMPerKm(pt.y);
    if (s == 0)
        return;
    *pfScale = 1024.0 / s * 1048576.0 / icpm;
    *pfRangeM = 1024.0 / s * 26214400.0 / icpm;
}

namespace {

// Cuts the next token off the text being listed: tab and line feed separate,
// a carriage return ends a token.
char* NextToken(void)
{
    // Cutting resumes at s_pcNextToken. Setting it to null at the end of the text makes every
    // later call return null until a new text is loaded.
    char* p = s_pcNextToken;
    while (p != nullptr && (*p == '\t' || *p == '\n'))
        ++p;
    if (p == nullptr || *p == '\0') {
        s_pcNextToken = nullptr;
        return nullptr;
    }
    // The next start is one past the separator, or the terminator itself when the text ends there.
    // For example, "Depth\t12 m\r\n" gives "Depth", then "12 m" (the carriage return is cut), then
    // null.
    char* end = p + strcspn(p, "\t\n");
    s_pcNextToken = *end != '\0' ? end + 1 : end;
    *end = '\0';
    char* cr = strchr(p, '\r');
    if (cr != nullptr)
        *cr = '\0';
    return p;
}

// The two-character file prefix of the card's setup record; FALSE when the
// file is missing or shorter than the record.
BOOLEAN SetupPrefix(const std::string& path, char prefix[3])
{
    // The file is opened only when it is a plain file, and it is read in place with a limit of
    // U_CHART_GENERIC_SETUP_MAX.
    FILE* f = FileExists(path) ? U_FILE_pfReadInPlace(path.c_str(), U_CHART_GENERIC_SETUP_MAX) : nullptr;
    if (f == nullptr)
        return FALSE;
    SETUPDATA setup;
    const size_t n = fread(&setup, 1, sizeof setup, f);
    fclose(f);
    // On a short read the prefix array is left untouched.
    if (n != sizeof setup)
        return FALSE;
    prefix[0] = setup.cMapPrefix[0];
    prefix[1] = setup.cMapPrefix[1];
    prefix[2] = '\0';
    return TRUE;
}

void EndName(char* name)
{
    // The name must have at least 14 bytes. It is capped at 13 characters, then cut at its first
    // carriage return or line feed, which strips the line end of a line read from minfo.
    name[kCardNameMax] = '\0';
    name[strcspn(name, "\r\n")] = '\0';
}

} // namespace

// Takes a library instance made elsewhere. It resets the listing, makes the text buffer if there
// is none and marks the source, but leaves heap, palette, bitmap, cache id and "IPCS" as they
// were.
void U_CHART_GENERIC_vAdoptShoalbookInstanceInternal(ClInstanceHandle hInstance)
{
    L_MUTEX_Scope<RES_CHART_GENERIC> lock;
    ChartInstance_Shoalbook& sb = s_ChartInstance_Shoalbook;
    sb.pSbmInstance = hInstance;
    sb.hChartInfoEnum = nullptr;
    sb.pcChartInfoBufPtr = nullptr;
    sb.nChartInfoBufLen = kInfoBufLen;
    if (s_pcChartInfoBuf == nullptr)
        s_pcChartInfoBuf = static_cast<char*>(H_MEMORY_pvMalloc(kInfoBufLen + 1));
    s_pcChartInfoBuf[0] = '\0';
    sb.pcChartInfoBuf = s_pcChartInfoBuf;
    s_pcNextToken = nullptr;
    s_ChartInstanceType = CSM_SHOALBOOK;
}

U_CHART_GENERIC_CHART_SOURCE_MODE U_CHART_GENERIC_eGetChartSourceMode(void) { return s_ChartInstanceType; }
BOOLEAN U_CHART_GENERIC_bIsChartRudiraras(void) { return s_ChartInstanceType == CSM_NORMAL; }
BOOLEAN U_CHART_GENERIC_bIsChartShoalbook(void) { return s_ChartInstanceType == CSM_SHOALBOOK; }
// Sets the source without publishing "IPCS".
void U_CHART_GENERIC_vSetSourceModeInternal(U_CHART_GENERIC_CHART_SOURCE_MODE eMode) { s_ChartInstanceType = eMode; }
BOOLEAN U_CHART_GENERIC_bIsChartVantelo(void) { return s_ChartInstanceType == CSM_VANTELOBASEMAP; }

void U_CHART_GENERIC_vSetChartSourceRudiraras(void)
{
    s_ChartInstanceType = CSM_NORMAL;
    PublishSource();
}

BOOLEAN U_CHART_GENERIC_bChartCardOpen_Shoalbook(const char* pcCardRoot, const char* pcCacheID, U32 nMapX, U32 nMapY)
{
    // Null roots and map sizes of 0 or above 4096 are turned down before the lock is taken.
    if (pcCardRoot == nullptr || nMapX == 0 || nMapY == 0 || nMapX > 4096 || nMapY > 4096)
        return FALSE;
    L_MUTEX_Scope<RES_CHART_GENERIC> lock;
    ChartInstance_Shoalbook& sb = s_ChartInstance_Shoalbook;
    // Seven bytes per pixel: for 800 x 480, 0.5 + 1152000 rounds down to 1152000, plus 1536000
    // gives 2688000.
    const U32 heapSize = (U32)(int)(0.5 + nMapX * 3.0 * nMapY) + nMapX * nMapY * 4;
    if (s_pucHeap == nullptr)
        s_pucHeap = static_cast<U8*>(T_CHART_pvMalloc(heapSize));
    if (s_pucBitmap == nullptr)
        s_pucBitmap = static_cast<U8*>(T_CHART_pvMalloc(nMapX * nMapY));
    // A pool too small for the blocks opens nothing.
    if (s_pucHeap != nullptr && s_pucBitmap != nullptr && ClSetHeap(s_pucHeap, heapSize) != 0) {
        sb.pucSbmHeap = s_pucHeap;
        sb.nSbmHeapSize = heapSize;
        // The cache id is stored before the instance exists; the failure path clears it again.
        SetChartPath(pcCacheID);
        // The library appends its card folder to the root and puts the
        // device root in front itself.
        std::string root = pcCardRoot;
        // "/mnt/mmc0/Lake" becomes "/mnt/mmc0/Lake/"; a root that already ends in '/' is kept.
        if (root.empty() || root.back() != '/')
            root += '/';
        sb.pSbmInstance = ClCreateInstance(root.c_str());
    }
    if (sb.pSbmInstance == nullptr) {
        // The library heap is released only when one was handed to it.
        if (sb.pucSbmHeap != nullptr) {
            void* back = nullptr;
            ClReleaseHeap(&back);
        }
        sb.pSbmPalette = nullptr;
        sb.pucSbmHeap = nullptr;
        sb.nSbmHeapSize = 0;
        SetChartPath(nullptr);
        printf("[%d]%s: s_ChartInstance_Shoalbook.pSbmInstance = NULL\n", __LINE__,
               "U_CHART_GENERIC_bChartCardOpen_Shoalbook");
        printf("[%d]%s: set s_pucHeap and s_pucBitmap to NULL\n", __LINE__, "U_CHART_GENERIC_bChartCardOpen_Shoalbook");
        // The pointers are dropped, not freed, so the next open asks the pool again.
        s_pucHeap = nullptr;
        s_pucBitmap = nullptr;
        return FALSE;
    }
    // From here the source is CSM_SHOALBOOK, but "IPCS" is written only by callers such as
    // U_CHART_GENERIC_vChartCardOpen.
    sb.pSbmPalette = nullptr;
    ClGetChartPalette(sb.pSbmInstance, &sb.pSbmPalette);
    // The bitmap wraps the block from the first open at the size asked now.
    sb.clBitmap = ClBitmap{(int)nMapX, (int)nMapY, s_pucBitmap};
    sb.nBitmapWidth = (S32)nMapX;
    sb.nBitmapHeight = (S32)nMapY;
    sb.hChartInfoEnum = nullptr;
    sb.pcChartInfoBufPtr = nullptr;
    sb.nChartInfoBufLen = kInfoBufLen;
    if (s_pcChartInfoBuf == nullptr)
        s_pcChartInfoBuf = static_cast<char*>(H_MEMORY_pvMalloc(kInfoBufLen + 1));
    s_pcChartInfoBuf[0] = '\0';
    sb.pcChartInfoBuf = s_pcChartInfoBuf;
    s_ChartInstanceType = CSM_SHOALBOOK;
    return TRUE;
}

U_CHART_GENERIC_ChartInstance_Shoalbook* U_CHART_GENERIC_pShoalbookInstance(void) { return &s_ChartInstance_Shoalbook; }
const char* U_CHART_GENERIC_pcCurrentChartPath(void) { return s_ChartPath; }

void U_CHART_GENERIC_vChartCardOpen(U32 u32Index, U32 nMapX, U32 nMapY)
{
    // Closing first means a failed open leaves the base map active; "IPCS" is published either
    // way.
    U_CHART_GENERIC_vChartCardClose();
    const char* path = UsableRecordPath((S32)u32Index);
    // The cache id comes from the same record as the path.
    if (path != nullptr && U_CHART_GENERIC_bChartCardOpen_Shoalbook(path, U_CHART_GENERIC_pGetChartCacheID(u32Index),
                                                                     nMapX, nMapY))
        ScaleStepAfterOpen();
    PublishSource();
}

BOOLEAN U_CHART_GENERIC_vChartCardOpen_ShoalbookDualMMCPath(S32 s32Index, U32 /*nMapX*/, U32 /*nMapY*/)
{
    // Nothing is closed here: the open instance is kept and only repointed, and the map size is
    // ignored.
    const char* path = UsableRecordPath(s32Index);
    if (path == nullptr)
        return FALSE;
    // The chart task's lock of the lake images before the switch's own.
    L_MUTEX_Scope<RES_SBK_CVLIMAGE> images;
    return U_CHART_GENERIC_bChartCardRepoint_Shoalbook(path, U_CHART_GENERIC_pGetChartCacheID((U32)s32Index));
}

BOOLEAN U_CHART_GENERIC_bChartCardRepoint_Shoalbook(const char* pcCardRoot, const char* pcCacheID)
{
    L_MUTEX_Scope<RES_CHART_GENERIC> lock;
    ChartInstance_Shoalbook& sb = s_ChartInstance_Shoalbook;
    // With no instance open, only the cache id changes and the result is TRUE.
    if (sb.pSbmInstance != nullptr) {
        std::string root = pcCardRoot;
        if (root.empty() || root.back() != '/')
            root += '/';
        ClCreatePath(sb.pSbmInstance, root.c_str());
        if (!ClInstanceIsOpen(sb.pSbmInstance)) {
            // The layer is gone: the base map takes over.
            log_me("[%d]%s: %s could not be opened; back to the base map", __LINE__, __func__, pcCardRoot);
            // The close resets the switch to the base map and publishes it.
            U_CHART_GENERIC_vChartCardClose();
            return FALSE;
        }
    }
    SetChartPath(pcCacheID);
    return TRUE;
}

void U_CHART_GENERIC_vChartCardOpenVantelo(U32 /*u32Index*/, U32 /*nMapX*/, U32 /*nMapY*/, U32 /*u32Unused*/)
{
    U_CHART_GENERIC_vChartCardClose();
    // Close has already set the base map. Success adds only the scale step, and "IPCS" is
    // published either way.
    if (U_CHART_VANTELO_bOpenForSource()) {
        s_ChartInstanceType = CSM_VANTELOBASEMAP;
        ScaleStepAfterOpen();
    }
    PublishSource();
}

void U_CHART_GENERIC_vChartCardClose(void)
{
    L_MUTEX_Scope<RES_CHART_GENERIC> lock;
    // Vendor chart cards stay active: nothing is released and "IPCS" is not written.
    if (s_ChartInstanceType == CSM_NORMAL)
        return;
    // Other modes than these two only switch to the base map below.
    if (s_ChartInstanceType == CSM_SHOALBOOK) {
        ChartInstance_Shoalbook& sb = s_ChartInstance_Shoalbook;
        if (sb.pSbmInstance != nullptr)
            ClDestroyInstance(sb.pSbmInstance);
        sb.pSbmInstance = nullptr;
        SetChartPath(nullptr);
        sb.pSbmPalette = nullptr;
        if (sb.pucSbmHeap != nullptr) {
            void* back = nullptr;
            ClReleaseHeap(&back);
        }
        sb.pucSbmHeap = nullptr;
        sb.nSbmHeapSize = 0;
        sb.hChartInfoEnum = nullptr;
        sb.pcChartInfoBufPtr = nullptr;
        sb.pcChartInfoBuf = nullptr;
        if (s_pcChartInfoBuf != nullptr)
            H_MEMORY_vFree(s_pcChartInfoBuf);
        s_pcChartInfoBuf = nullptr;
        s_pcNextToken = nullptr;
        // The pool takes these back at its next reset.
        s_pucBitmap = nullptr;
        s_pucHeap = nullptr;
    }
    s_ChartInstanceType = CSM_VANTELOBASEMAP;
    PublishSource();
}

void U_CHART_GENERIC_vGetCurrentPathName(char* ChartPathString)
{
    // All 8 bytes are copied with no terminator added, so the caller's buffer needs at least 8
    // bytes.
    memcpy(ChartPathString, s_ChartPath, sizeof s_ChartPath);
}

BOOLEAN U_CHART_GENERIC_bIsChartCardValid(U32 u32Device)
{
    S32 kind = UNKNOWN;
    BOOLEAN valid = FALSE;
    // Any non-zero device reads "CSL1". A failed fetch leaves UNKNOWN (-1), which gives FALSE.
    H_DATABASE_bFetchS32(u32Device != 0 ? FCID_CSL1 : FCID_CSL0, &kind, &valid, nullptr);
    return kind > 0;
}

char* U_CHART_GENERIC_pcChartCardName(U32 u32Device)
{
    // Only slots 0 and 1 have a name buffer.
    if (u32Device > 1)
        return nullptr;
    L_MUTEX_Scope<RES_CHART_GENERIC> lock;
    char* name = cppCardName[u32Device];
    memset(cppCardName[u32Device], 0, sizeof cppCardName[u32Device]);
    S32 kind = UNKNOWN;
    BOOLEAN valid = FALSE;
    H_DATABASE_bFetchS32(u32Device != 0 ? FCID_CSL1 : FCID_CSL0, &kind, &valid, nullptr);
    // "/mnt/mmc0" or "/mnt/mmc1", turned into a device path by P_HOST_DevicePath.
    const std::string card = "/mnt/mmc" + std::to_string(u32Device);
    // Kinds of 0 or below, and cards whose setup prefix cannot be read, end with an empty name.
    if (kind == CHARTSELECT) {
        strcpy(name, "ChartSelect");
    } else if (kind >= 1) {
        char prefix[3] = {};
        if (SetupPrefix(P_HOST_DevicePath(card + "/Shoalbk/setup.bin"), prefix)) {
            char minfoName[64];
            // A prefix "AB" gives "/Shoalbk/ABminfo.txt".
            snprintf(minfoName, sizeof minfoName, "/Shoalbk/%c%cminfo.txt", prefix[0], prefix[1]);
            const std::string minfo = P_HOST_DevicePath(card + minfoName);
            FILE* f = FileExists(minfo) ? U_FILE_pfReadInPlace(minfo.c_str(), U_CHART_GENERIC_TEXT_MAX) : nullptr;
            if (f != nullptr) {
                char line[256] = {};
                char last[256] = {};
                // Each line read overwrites the previous one, so a file of six or more lines gives
                // its sixth line and a shorter file its last line.
                for (int i = 0; i < 6 && fgets(line, sizeof line, f) != nullptr; ++i)
                    memcpy(last, line, sizeof last);
                fclose(f);
                memcpy(name, last, strnlen(last, 14));
            } else {
                char lib[24] = {};
                // The library name is capped at 14 bytes and ends up empty when the library gives
                // none.
                ClChartCardName((card + "/").c_str(), lib, 14);
                lib[14] = '\0';
                char suffixed[24] = {};
                // The suffix fits only short names: a 13-character library name plus "-Gmq" is cut
                // to 14 bytes, and EndName then trims it to 13, so the suffix is lost.
                if (!FileExists(minfo) && lib[0] != '\0' && kind == SHOALBOOK_PLUS)
                    snprintf(suffixed, sizeof suffixed, "%.14s+", lib);
                else if (!FileExists(minfo) && lib[0] != '\0' && kind == GILLMAP)
                    snprintf(suffixed, sizeof suffixed, "%.14s-Gmq", lib);
                else
                    memcpy(suffixed, lib, 15);
                memcpy(name, suffixed, 14);
            }
        }
    }
    EndName(name);
    printf("[%d]%s: cpCardName %s length %d\n", __LINE__, __func__, name, (int)strlen(name));
    return name;
}

BOOLEAN U_CHART_GENERIC_bIsPOSMode(void)
{
    // Both must hold: the point-of-sale state in "CCST" and a valid, set "IPCG".
    return InPointOfSaleState() && ValidBoolean(FCID_IPCG);
}

void U_CHART_GENERIC_vSetPOSMode(BOOLEAN bPOSMode)
{
    // Outside the point-of-sale state FALSE is stored whatever was asked; the value never expires.
    H_DATABASE_bUpdateEverythingBoolean(FCID_IPCG, InPointOfSaleState() ? bPOSMode : FALSE, P_NORMAL, D_UNKNOWN, nullptr,
                                        DB_NEVER_EXPIRES);
}

BOOLEAN U_CHART_GENERIC_bEnumChartInfoBegin(double fLatitude, double fLongitude)
{
    L_MUTEX_Scope<RES_CHART_GENERIC> lock;
    if (s_ChartInstanceType != CSM_SHOALBOOK)
        return FALSE;
    ChartInstance_Shoalbook& sb = s_ChartInstance_Shoalbook;
    // A new listing discards any earlier cutting state. The handle is stored even when the start
    // fails.
    sb.hChartInfoEnum = nullptr;
    sb.pcChartInfoBufPtr = nullptr;
    s_pcNextToken = nullptr;
    double range = 0, scale = 0;
    U_CHART_GENERIC_vGetRangeAndScale(fLatitude, fLongitude, &range, &scale);
    // Without a scale the library reads 0 m per pixel as 1.
    ClEnumTextHandle h = nullptr;
    const CL_BOOL started =
        ClBeginEnumObjectsText(static_cast<ClInstanceHandle>(sb.pSbmInstance), fLatitude, fLongitude, range, scale, &h);
    sb.hChartInfoEnum = h;
    // The library start must return exactly 1 for TRUE.
    return started == 1;
}

char* U_CHART_GENERIC_pcEnumChartInfoNext(void)
{
    L_MUTEX_Scope<RES_CHART_GENERIC> lock;
    ChartInstance_Shoalbook& sb = s_ChartInstance_Shoalbook;
    if (s_ChartInstanceType != CSM_SHOALBOOK || sb.pcChartInfoBuf == nullptr)
        return nullptr;
    // A null pointer means no text is being cut: right after begin, or after the previous text ran
    // out.
    if (sb.pcChartInfoBufPtr != nullptr) {
        sb.pcChartInfoBufPtr = NextToken();
        if (sb.pcChartInfoBufPtr != nullptr)
            return sb.pcChartInfoBufPtr;
    }
    // A zero result ends the listing. Otherwise at most 511 bytes arrive, and the forced zero
    // terminates the text before cutting starts.
    if (ClEnumNextObjectText(static_cast<ClEnumTextHandle>(sb.hChartInfoEnum), sb.pcChartInfoBuf, kInfoBufLen - 1) == 0)
        return nullptr;
    sb.pcChartInfoBuf[kInfoBufLen - 1] = '\0';
    s_pcNextToken = sb.pcChartInfoBuf;
    sb.pcChartInfoBufPtr = NextToken();
    return sb.pcChartInfoBufPtr;
}

void U_CHART_GENERIC_pcEnumChartInfoEnd(void)
{
    L_MUTEX_Scope<RES_CHART_GENERIC> lock;
    if (s_ChartInstanceType != CSM_SHOALBOOK)
        return;
    ChartInstance_Shoalbook& sb = s_ChartInstance_Shoalbook;
    // The handle is passed on as stored, even when the start failed and left it null.
    ClEndEnumObjectsText(static_cast<ClEnumTextHandle>(sb.hChartInfoEnum));
    sb.hChartInfoEnum = nullptr;
    sb.pcChartInfoBufPtr = nullptr;
    s_pcNextToken = nullptr;
}

void* U_CHART_GENERIC_vSBKPilotInit(double fLatitude, double fLongitude, int maxTrackPoints, double trackPointSpacing,
                                    char* pickText, int* pnPickDepth, int pnazimuthFromStart[2], int pndeeperFlag[2],
                                    int pnuserPicked[2])
{
    L_MUTEX_Scope<RES_CHART_GENERIC> lock;
    if (s_ChartInstanceType != CSM_SHOALBOOK)
        return nullptr;
    double range = 0, scale = 0;
    // Only the range goes to the library; the scale is computed but not used.
    U_CHART_GENERIC_vGetRangeAndScale(fLatitude, fLongitude, &range, &scale);
    return ClSBKPilotInit(static_cast<ClInstanceHandle>(s_ChartInstance_Shoalbook.pSbmInstance), fLatitude, fLongitude,
                          range, maxTrackPoints, trackPointSpacing, pickText, pnPickDepth, pnazimuthFromStart,
                          pndeeperFlag, pnuserPicked);
}

namespace {
U_CHART_GENERIC_ChartInstance_VBTestChartData* Vantelo() { return U_CHART_VANTELO_pInstance(); }
}

BOOLEAN U_CHART_GENERIC_bVanteloInfo(double fLatitude, double fLongitude)
{
    L_MUTEX_Scope<RES_CHART_GENERIC> lock;
    S32 icpm = 0;
    BOOLEAN valid = FALSE;
    // Any value of "ICPM" that is fetched and valid will do, but the base-map file must be open.
    if (!H_DATABASE_bFetchS32(FCID_ICPM, &icpm, &valid, nullptr) || !valid || Vantelo()->zuzFile == nullptr)
        return FALSE;
    // The items of a query the caller did not free are not lost.
    ZuzFile_FreeChartInfo(Vantelo());
    // The query uses the current "ICPM" as its pixels per map unit.
    Vantelo()->nPixelsPerMMM = icpm;
    ZuzFile_ChartInfo(Vantelo(), fLatitude, fLongitude, 25);
    return Vantelo()->nQueryItemCount != 0 && Vantelo()->queryItems != nullptr;
}

U32 U_CHART_GENERIC_u32GetTotalVanteloItem(void)
{
    // A null item array counts as no items, whatever the stored count.
    return Vantelo()->queryItems != nullptr ? Vantelo()->nQueryItemCount : 0;
}

const ICON* U_CHART_GENERIC_pGetVanteloInfo(U32 u32Cnt, U32* u32AttribCnt, double* fLat, double* fLon)
{
    // For an index out of range the outputs are left untouched.
    if (u32Cnt >= U_CHART_GENERIC_u32GetTotalVanteloItem())
        return nullptr;
    const VanteloQueryItem& item = Vantelo()->queryItems[u32Cnt];
    *u32AttribCnt = item.nAttributeCount;
    *fLat = item.latitude;
    *fLon = item.longitude;
    return item.icon;
}

char* U_CHART_GENERIC_pcVanteloInfoAttrib(U32 u32Item, U32 u32Attrib, U32* u32Len)
{
    // The buffer is cleared and the length set to zero, so every early return gives an empty text.
    memset(cTemp, 0, sizeof cTemp);
    *u32Len = 0;
    if (u32Item >= U_CHART_GENERIC_u32GetTotalVanteloItem())
        return cTemp;
    const VanteloQueryItem& item = Vantelo()->queryItems[u32Item];
    if (u32Attrib >= item.nAttributeCount || item.attributes == nullptr)
        return cTemp;
    const char* title = item.attributes[u32Attrib].title;
    const char* description = item.attributes[u32Attrib].description;
    // At most 254 bytes of text: 127 characters in the wide-text mode.
    const BOOLEAN wide = U_WSTRING_bIsUnicodeLanguage();
    const size_t kMax = wide ? 127 : 254;
    size_t n = 0;
    if (title != nullptr && title[0] != '\0') {
        n = strnlen(title, kMax);
        memcpy(cTemp, title, n);
        // The separator shrinks to fit: in wide mode a 126-character title keeps only ":", and a
        // 127-character title gets none.
        const size_t sep = n + 2 <= kMax ? 2 : kMax - n;
        memcpy(cTemp + n, ": ", sep);
        n += sep;
    }
    if (description != nullptr) {
        // The description gets whatever room is left: "Depth" and "12 m" give "Depth: 12 m", 11
        // bytes.
        const size_t d = strnlen(description, kMax - n);
        memcpy(cTemp + n, description, d);
        n += d;
    }
    // Widening works in place and doubles the length, so 127 characters become 254 bytes.
    if (wide) {
        U_WSTRING_vReplaceNarrowWithWide(cTemp, sizeof cTemp);
        n *= 2;
    }
    *u32Len = (U32)n;
    return cTemp;
}

void U_CHART_GENERIC_vFreeVanteloInfo(void)
{
    L_MUTEX_Scope<RES_CHART_GENERIC> lock;
    ZuzFile_FreeChartInfo(Vantelo());
}

ERRORCODE U_CHART_GENERIC_vRenderChart(NAV_VIEW_INFO* pNVI, BOOLEAN bRight)
{
    L_MUTEX_Scope<RES_CHART_GENERIC> lock;
    // The point-of-sale image takes precedence over every source.
    if (U_CHART_GENERIC_bIsPOSMode())
        return U_CHART_GENERIC_vRenderChart_POS(pNVI);
    switch (s_ChartInstanceType) {
    case CSM_SHOALBOOK:
        if (s_ChartInstance_Shoalbook.pSbmInstance != nullptr)
            return U_CHART_GENERIC_vRenderChart_Shoalbook(pNVI, bRight);
        return T_CHART_STATUS_ABORTED;
    case CSM_VANTELOBASEMAP:
        return U_CHART_GENERIC_vRenderChart_VxTestChartData(pNVI);
    // CSM_NORMAL and the other modes are not drawn here.
    default:
        return T_CHART_STATUS_ABORTED;
    }
}

ERRORCODE U_CHART_GENERIC_vRenderChart_POS(NAV_VIEW_INFO* pNVI)
{
    const MBOX mmc = U_TASK_MAILBOX_Find(FCID_TMMC);
    if (mmc == 0)
        return T_CHART_STATUS_ABORTED;
    // The message is zeroed, so only Cmd and pBitmap are set.
    auto* msg = static_cast<MSG_LOAD_SHOALBOOK_IMAGE*>(H_MEMORY_pvCalloc(1, sizeof(MSG_LOAD_SHOALBOOK_IMAGE)));
    msg->Header.Cmd = CMD_ID_LOAD_SHOALBOOK_IMAGE;
    msg->pBitmap = pNVI->pBitmap;
    // After a successful send the receiving task owns the message; on failure it is freed here.
    // DONE means queued, not drawn.
    if (L_MBOX_Send(mmc, &msg->Header.msghdr, 3, 0) != 0) {
        H_MEMORY_vFree(msg);
        return T_CHART_STATUS_ABORTED;
    }
    return T_CHART_STATUS_DONE;
}

// Tests only: the switch as at start-up.
void U_CHART_GENERIC_vResetForTest(void)
{
    // Runs without the lock; it releases the library objects and buffers directly, then
    // value-initialises both instances.
    if (s_ChartInstance_Shoalbook.pSbmInstance != nullptr)
        ClDestroyInstance(s_ChartInstance_Shoalbook.pSbmInstance);
    if (s_ChartInstance_Shoalbook.pucSbmHeap != nullptr) {
        void* back = nullptr;
        ClReleaseHeap(&back);
    }
    s_ChartInstanceType = CSM_VANTELOBASEMAP;
    if (s_pcChartInfoBuf != nullptr)
        H_MEMORY_vFree(s_pcChartInfoBuf);
    s_ChartInstance_Shoalbook = ChartInstance_Shoalbook{};
    s_pucHeap = nullptr;
    s_pucBitmap = nullptr;
    s_pcChartInfoBuf = nullptr;
    s_pcNextToken = nullptr;
    memset(s_ChartPath, 0, sizeof s_ChartPath);
    ZuzFile_FreeChartInfo(Vantelo());
    ZuzFile_Close(Vantelo()->zuzFile);
    *Vantelo() = U_CHART_GENERIC_ChartInstance_VBTestChartData{};
    U_CHART_VANTELO_vEndUpdate();
}
