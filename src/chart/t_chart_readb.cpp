#include "chart/t_chart_readb.h"

#include <algorithm>
#include <ctype.h>
#include <math.h>
#include <stdint.h>
#include <string.h>
#include <string>
#include <unordered_set>
#include <vector>

#include "chart/u_chart_cache.h"
#include "chartengine/ch2_layer.h"
#include "chartengine/ch2_map.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/ls_fs.h"
#include "kernel/h_memory.h"
#include "kernel/l_log.h"
#include "platform/u_file.h"

namespace {

constexpr U32 CARD_SLOTS = 2;
constexpr size_t CARD_NAME_CHARS = 8;
// Chart-kind names of one folder taken in name order this many at a time, so
// a folder of thousands of files costs bounded memory yet every file is reached.
constexpr size_t MAX_LISTED = 1024;
const char* const CHART_FOLDER = "RUDIRARA/CHARTS/";

constexpr UCHAR SELECT_OTHER = 0;
constexpr UCHAR SELECT_INTERNAL = 1;
constexpr UCHAR SELECT_CHART_CARD = 2;
constexpr UCHAR SELECT_FISHNCHIP = 3;

const char* const s_apcInternalCharts[] = {
    "TST55F12.nv2", "TST56F12.nv2", "TST54F12.nv2", "TST52F64.nv2", "TST71F12.nv2", "PL022G64.nv2", "world.nv2",
    "AR-AL.nv2",    "CENTRAL.nv2",  "DE-TN.nv2",    "IL-IN-OH.nv2", "ME-PA.nv2",    "MI.nv2",       "ND-SD.nv2",
    "NMN.nv2",      "NM-TX.nv2",    "NWEST.nv2",    "SC-GA-FL.nv2", "SMN-IA.nv2",   "WEST.nv2",     "WI.nv2",
};

struct CHART_DEVICE_TYPE {
    BOOLEAN bChart;
    BOOLEAN bFishNChip;
};

CHART_DEVICE_TYPE s_aChartDeviceType[CARD_SLOTS];
BOOLEAN s_bRudirarasDataFromSdCard = FALSE;
char s_acCardName[CARD_SLOTS][CARD_NAME_CHARS + 1];
T_CHART_READB_OTHER_CARD_NAME s_pfnOtherCardName = nullptr;
// Refused files of this set-up; the first few are named in the log, the rest
// counted. A file the set-up before this one refused too was told already: a
// set-up runs again for every card change and every pass that starts over, and
// the card's broken files would otherwise be named again each time.
constexpr int REFUSALS_NAMED = 8;
int s_nRefused = 0;
std::unordered_set<std::string> s_refusedBefore, s_refusedNow;

void Refused(const std::string& root, const char* name)
{
    std::string key = root + '/' + name;
    const bool told = s_refusedBefore.count(key) != 0;
    s_refusedNow.insert(std::move(key));
    if (!told && s_nRefused++ < REFUSALS_NAMED)
        log_me("charts: %s refused, not used", name);
}

const FOURCHARID s_aCardPresentKey[CARD_SLOTS] = {FCID_CSD0, FCID_CSD1};
const FOURCHARID s_aCardKindKey[CARD_SLOTS] = {FCID_CSL0, FCID_CSL1};
const FOURCHARID s_aCardNameKey[CARD_SLOTS] = {FCID_CCHA, FCID_CCH1};

struct KIND {
    const char* pcExtension;
    CHART_FILETYPE eType;
    UCHAR ucSelect;
};
const KIND s_asKinds[] = {
    {"NV2", CHART_FILETYPE_NV2, SELECT_CHART_CARD}, {"NV3", CHART_FILETYPE_NV2, SELECT_FISHNCHIP},
    {"BP2", CHART_FILETYPE_BP2, SELECT_OTHER},      {"PSG", CHART_FILETYPE_PSG, SELECT_OTHER},
    {"PP", CHART_FILETYPE_PP, SELECT_OTHER},        {"AP", CHART_FILETYPE_AP, SELECT_OTHER},
};

const KIND* KindOf(const char* name)
{
    for (const KIND& k : s_asKinds)
        if (U_FILE_bCheckExtension(name, k.pcExtension))
            return &k;
    return nullptr;
}

void Publish(U32 slot, const char* name)
{
    H_DATABASE_bUpdateEverythingVoidPointer(s_aCardNameKey[slot], const_cast<char*>(name), P_NORMAL, D_POINTER,
                                            nullptr, 0xFFFFFFFFu);
}

// The card name from a file name: its characters before the first '.', at
// most 8, upper-cased; FALSE when that leaves nothing printable.
bool CardNameFrom(const char* file, char* out)
{
    size_t n = 0;
    for (; file[n] != '\0' && file[n] != '.' && n < CARD_NAME_CHARS; n++) {
        const unsigned char ch = (unsigned char)file[n];
        if (ch < 0x20 || ch >= 0x7F)
            return false;
        out[n] = (char)toupper(ch);
    }
    out[n] = '\0';
    return n > 0;
}

// The names of a folder's entries that pass keep(), in name order, at most
// cap of them (the first by name). FALSE when the folder cannot be listed.
template <typename KEEP> bool ListSorted(const std::string& folder, size_t cap, KEEP keep, std::vector<std::string>* out)
{
    out->clear();
    TARROW_DIR* dir = FS_OpenDir(folder.c_str());
    if (dir == nullptr)
        return false;
    char name[256];
    while (TARROW_DIRENT* e = FS_ReadDir(dir)) {
        FS_DirEnt2Name(e, name);
        U8 attr = 0;
        FS_DirEnt2Attr(e, &attr);
        if (!keep(name, attr, FS_DirEnt2Size(e)))
            continue;
        if (out->size() == cap) {
            if (cap == 0 || strcmp(name, out->back().c_str()) >= 0)
                continue;
            out->pop_back();
        }
        out->insert(std::upper_bound(out->begin(), out->end(), std::string(name)), std::string(name));
    }
    FS_CloseDir(dir);
    return true;
}

// Loads the map directory of the entry's chart into memory from pfnAlloc;
// FALSE when the chart has none that can be used.
bool LoadDirectoryOf(CHARTCONFIG2* entry, MAPDIRECTORY2** out, T_CHART_READB_ALLOC pfnAlloc);

// A chart cut short is refused here, and named by the set-up alone.
bool LoadDirectory(CHARTCONFIG2* entry, MAPDIRECTORY2** out, T_CHART_READB_ALLOC pfnAlloc)
{
    U_CHART_CACHE_vQuietBeyond(TRUE);
    const bool loaded = LoadDirectoryOf(entry, out, pfnAlloc);
    U_CHART_CACHE_vQuietBeyond(FALSE);
    return loaded;
}

// The layer records of a map, walked as every drawing of the map walks them:
// a chain that runs past the file or does not fit is a damaged chart, met here
// whatever view is drawn first, rather than by whichever task draws it.
bool LayersHoldTogether(SINT chartId, const MAPHEADER2& header)
{
    static MAPCONTEXT2 map;
    static LAYERCONTEXT2 layer;
    memset(&map, 0, sizeof map);
    memset(&layer, 0, sizeof layer);
    map.sRecordContext.sChartContext.ChartId = chartId;
    ch2_SetMapHeader(&map, &header);
    // The whole map is the view, so no group of layers is passed over.
    map.sMapView.sLeftBottomInMM = POINT{header.slLeftInMercatorMeters, header.slBottomInMercatorMeters};
    map.sMapView.sRightTopInMM = POINT{header.slRightInMercatorMeters, header.slTopInMercatorMeters};
    ERRORCODE e = ch2_CountLayers(&map);
    // A map without layer records draws nothing and reads no further.
    if (map.usNumberOfLayers == 0 && !CH2_bIsError(e))
        return true;
    for (SINT first = 1; !CH2_bIsError(e) && e != CH2_STATUS_NO_MORE_LAYERS; first = 0)
        e = ch2_GetLayer(&map, &layer, first);
    return !U_CHART_CACHE_bIsDamage(e) && e != CH2_STATUS_CARD_REMOVED;
}

bool LoadDirectoryOf(CHARTCONFIG2* entry, MAPDIRECTORY2** out, T_CHART_READB_ALLOC pfnAlloc)
{
    SINT count = 0;
    if (ch2_GetMapDirectoryCount(entry, &count) != CH2_STATUS_SUCCESS || count <= 0 ||
        count > T_CHART_READB_MAX_MAPS || pfnAlloc == nullptr)
        return false;
    const size_t head = (sizeof(MAPDIRECTORY2) + alignof(MAPHEADER2) - 1) / alignof(MAPHEADER2) * alignof(MAPHEADER2);
    UCHAR* mem = static_cast<UCHAR*>(pfnAlloc((U32)(head + (size_t)count * sizeof(MAPHEADER2))));
    if (mem == nullptr) {
        log_me("No memory for the %d maps of chart %d", (int)count, (int)entry->iChartId);
        return false;
    }
    MAPDIRECTORY2* dir = reinterpret_cast<MAPDIRECTORY2*>(mem);
    dir->iMaxMaps = count;
    dir->sMapHeader = reinterpret_cast<MAPHEADER2*>(mem + head);
    ch2_ClearMapDirectory(dir);
    const ERRORCODE e = ch2_LoadMapDirectory(entry, dir, nullptr);
    // A directory cut short by a bad header keeps the maps read before it;
    // a chart whose card went or whose file ended is not used.
    if (e == CH2_STATUS_CARD_REMOVED || e == CH2_STATUS_BEYOND_FILE || (CH2_bIsError(e) && dir->iNumOfMaps <= 0))
        return false;
    // A chart none of whose maps has a size and a place draws nothing, anywhere.
    bool usable = false;
    for (SINT i = 0; i < dir->iNumOfMaps; i++) {
        if (!ch2_IsMapUsable(&dir->sMapHeader[i]))
            continue;
        usable = true;
        if (!LayersHoldTogether(entry->iChartId, dir->sMapHeader[i]))
            return false;
    }
    if (!usable)
        return false;
    *out = dir;
    return true;
}

// Opens the chart files of one listed batch in turn; FALSE once the entries
// or the card's share of them are used up.
bool ScanNames(U32 slot, const std::string& root, const std::vector<std::string>& names, CHARTCONFIG2* pList,
               MAPDIRECTORY2** ppDirs, T_CHART_READB_ALLOC pfnAlloc, int* pn, int* pCounted, bool* pbNamed)
{
    for (const std::string& name : names) {
        if (*pn >= T_CHART_READB_MAX_ENTRIES || *pCounted >= T_CHART_READB_MAX_CARD_FILES)
            return false;
        const KIND* k = KindOf(name.c_str());
        if (k->eType == CHART_FILETYPE_NV2) {
            if (k->ucSelect == SELECT_CHART_CARD)
                s_aChartDeviceType[slot].bChart = TRUE;
            else
                s_aChartDeviceType[slot].bFishNChip = TRUE;
            if (!*pbNamed)
                *pbNamed = CardNameFrom(name.c_str(), s_acCardName[slot]);
        }
        char* path = U_FILE_psComposeFileName(root.c_str(), (std::string(CHART_FOLDER) + name).c_str());
        const U32 id = path != nullptr ? U_CHART_CACHE_u32OpenChartFile(DEVICE_MMC, path, k->eType)
                                       : U_CHART_CACHE_NO_SLOT;
        H_MEMORY_vFree(path);
        if (id == U_CHART_CACHE_NO_SLOT)
            continue; // the next file takes this entry
        if (U_CHART_CACHE_bIsChartRefused((S32)id)) {
            // Refused, and named, while the card stayed in.
            U_CHART_CACHE_vCloseChartFile(id);
            continue;
        }
        CHARTCONFIG2& entry = pList[*pn];
        entry.iChartId = (SINT)id;
        if (k->eType == CHART_FILETYPE_BP2 || k->eType == CHART_FILETYPE_AP) {
            entry.bDeviceIsRemovable = TRUE;
            (*pCounted)++;
            (*pn)++;
            continue;
        }
        if (!LoadDirectory(&entry, &ppDirs[*pn], pfnAlloc)) {
            // Refused: neither its entry nor its cache slot is held, so the
            // charts after it still find room.
            Refused(root, name.c_str());
            U_CHART_CACHE_vCloseChartFile(id);
            entry.iChartId = -1;
            ppDirs[*pn] = nullptr;
            continue;
        }
        entry.bDeviceIsRemovable = TRUE;
        entry.ucChartSelectFileType = k->ucSelect;
        (*pCounted)++;
        (*pn)++;
    }
    return true;
}

void ScanCard(U32 slot, CHARTCONFIG2* pList, MAPDIRECTORY2** ppDirs, T_CHART_READB_ALLOC pfnAlloc, int* pn)
{
    char* device = U_FILE_psCreateDeviceName("mmc", (int)slot);
    if (device == nullptr)
        return;
    const std::string root(device);
    H_MEMORY_vFree(device);

    bool bNamed = false;
    std::vector<std::string> names;
    ListSorted(
        root, 1, [](const char*, U8 attr, U32 size) { return attr != FS_ATTR_DIRECTORY && size == 0; }, &names);
    if (!names.empty())
        bNamed = CardNameFrom(names.front().c_str(), s_acCardName[slot]);

    int counted = 0;
    std::string after;
    for (bool more = true; more;) {
        const std::string from = after;
        ListSorted(
            root + CHART_FOLDER, MAX_LISTED,
            [&from](const char* name, U8 attr, U32) {
                return attr != FS_ATTR_DIRECTORY && KindOf(name) != nullptr && (from.empty() || from < name);
            },
            &names);
        more = names.size() == MAX_LISTED;
        if (!names.empty())
            after = names.back();
        if (!ScanNames(slot, root, names, pList, ppDirs, pfnAlloc, pn, &counted, &bNamed))
            break;
    }
    Publish(slot, bNamed ? s_acCardName[slot] : nullptr);
}

void ScanInternal(CHARTCONFIG2* pList, MAPDIRECTORY2** ppDirs, T_CHART_READB_ALLOC pfnAlloc, int* pn)
{
    char* device = U_FILE_psCreateDeviceName("mvn", 0);
    if (device == nullptr)
        return;
    const std::string root(device);
    H_MEMORY_vFree(device);
    int loaded = 0;
    for (const char* name : s_apcInternalCharts) {
        if (loaded >= T_CHART_READB_MAX_INTERNAL || *pn >= T_CHART_READB_MAX_ENTRIES)
            break;
        char* path = U_FILE_psComposeFileName(root.c_str(), (std::string(CHART_FOLDER) + name).c_str());
        const U32 id = path != nullptr ? U_CHART_CACHE_u32OpenChartFile(DEVICE_MOVINAND, path, CHART_FILETYPE_NV2)
                                       : U_CHART_CACHE_NO_SLOT;
        H_MEMORY_vFree(path);
        if (id == U_CHART_CACHE_NO_SLOT)
            continue;
        if (U_CHART_CACHE_bIsChartRefused((S32)id)) {
            U_CHART_CACHE_vCloseChartFile(id);
            continue;
        }
        CHARTCONFIG2& entry = pList[*pn];
        entry.iChartId = (SINT)id;
        if (!LoadDirectory(&entry, &ppDirs[*pn], pfnAlloc)) {
            Refused(root, name);
            U_CHART_CACHE_vCloseChartFile(id);
            entry.iChartId = -1;
            ppDirs[*pn] = nullptr;
            continue;
        }
        entry.ucChartSelectFileType = SELECT_INTERNAL;
        loaded++;
        (*pn)++;
    }
}

U32 LE(const UCHAR* p, int n)
{
    U32 v = 0;
    for (int i = n - 1; i >= 0; i--)
        v = v << 8 | p[i];
    return v;
}

} // namespace

int T_CHART_READB_nInitCharts(CHARTCONFIG2* pList, MAPDIRECTORY2** ppDirectories, T_CHART_READB_ALLOC pfnAlloc)
{
    if (pList == nullptr || ppDirectories == nullptr)
        return 0;
    for (int i = 0; i < T_CHART_READB_MAX_ENTRIES; i++) {
        pList[i].iChartId = -1;
        pList[i].bDeviceIsRemovable = FALSE;
        pList[i].ucChartSelectFileType = SELECT_OTHER;
        ppDirectories[i] = nullptr;
    }
    s_bRudirarasDataFromSdCard = FALSE;
    s_nRefused = 0;
    s_refusedNow.clear();
    int n = 0;
    for (U32 slot = 0; slot < CARD_SLOTS; slot++) {
        s_aChartDeviceType[slot] = CHART_DEVICE_TYPE{FALSE, FALSE};
        s_acCardName[slot][0] = '\0';
        BOOLEAN bMounted = FALSE;
        if (!H_DATABASE_bFetchBoolean(s_aCardPresentKey[slot], &bMounted, nullptr, nullptr) || !bMounted) {
            U_CHART_CACHE_vForgetRefusals(slot); // a card put in again is read anew
            continue;
        }
        S32 kind = 0;
        if (H_DATABASE_bFetchS32(s_aCardKindKey[slot], &kind, nullptr, nullptr) && kind > 0) {
            Publish(slot, s_pfnOtherCardName != nullptr ? s_pfnOtherCardName(slot) : nullptr);
            continue;
        }
        ScanCard(slot, pList, ppDirectories, pfnAlloc, &n);
    }
    if (n > 0)
        s_bRudirarasDataFromSdCard = TRUE;
    if (n < T_CHART_READB_MAX_ENTRIES)
        ScanInternal(pList, ppDirectories, pfnAlloc, &n);
    if (s_nRefused > REFUSALS_NAMED)
        log_me("charts: %d more files refused", s_nRefused - REFUSALS_NAMED);
    s_refusedBefore.swap(s_refusedNow);
    return n;
}

BOOLEAN T_CHART_READB_bHasRudirarasChartFromSdCard(void) { return s_bRudirarasDataFromSdCard; }

BOOLEAN T_CHART_READB_bIsChartCard(U32 u32Slot)
{
    return u32Slot < CARD_SLOTS ? s_aChartDeviceType[u32Slot].bChart : FALSE;
}

BOOLEAN T_CHART_READB_bIsFishNChipCard(U32 u32Slot)
{
    return u32Slot < CARD_SLOTS ? s_aChartDeviceType[u32Slot].bFishNChip : FALSE;
}

const char* T_CHART_READB_pcCardName(U32 u32Slot) { return u32Slot < CARD_SLOTS ? s_acCardName[u32Slot] : ""; }

void T_CHART_READB_vSetOtherCardName(T_CHART_READB_OTHER_CARD_NAME pfn) { s_pfnOtherCardName = pfn; }

namespace {

// One read of the port-services readers: n bytes little-endian, 0 after a failure.
U32 ReadN(CHART_CONTEXT* c, U32 n)
{
    if (c == nullptr || c->eStatus != CH2_STATUS_SUCCESS)
        return 0;
    CHARTCONTEXT2 cc = {c->ChartId, c->Address, CH2_READ_PORT_SERVICES};
    UINT32 v = 0;
    ERRORCODE e;
    if (n == 1) {
        UINT b = 0;
        e = U_CHART_CACHE_eReadByte(&cc, &b);
        v = b;
    } else if (n == 2) {
        UINT w = 0;
        e = U_CHART_CACHE_eReadWord(&cc, &w);
        v = w;
    } else {
        e = U_CHART_CACHE_eReadLong(&cc, &v);
    }
    if (CH2_bIsError(e)) {
        c->eStatus = e;
        return 0;
    }
    c->Address = cc.Address;
    return v;
}

} // namespace

SINT ch_ReadByte(CHART_CONTEXT* c) { return (SINT)ReadN(c, 1); }
SINT ch_ReadWord(CHART_CONTEXT* c) { return (SINT)ReadN(c, 2); }
UINT32 ch_GetChUDblWord(CHART_CONTEXT* c) { return ReadN(c, 4); }
SLONG ch_GetChSDblWord(CHART_CONTEXT* c) { return (SLONG)ReadN(c, 4); }

void ch_ReadBlock(CHART_CONTEXT* c, UINT nCount, UCHAR* pBuffer)
{
    if (pBuffer == nullptr || nCount == 0)
        return;
    memset(pBuffer, 0, nCount);
    if (c == nullptr || c->eStatus != CH2_STATUS_SUCCESS)
        return;
    if (nCount > (UINT)INT32_MAX) {
        c->eStatus = CH2_STATUS_BAD_RECORD;
        return;
    }
    CHARTCONTEXT2 cc = {c->ChartId, c->Address, CH2_READ_PORT_SERVICES};
    const ERRORCODE e = U_CHART_CACHE_eReadBlock(pBuffer, (SINT)nCount, &cc);
    if (CH2_bIsError(e)) {
        memset(pBuffer, 0, nCount);
        c->eStatus = e;
        return;
    }
    c->Address = cc.Address;
}

SINT ch_ReadByteCache(UCHAR** pp)
{
    const SINT v = (SINT)(S8)(*pp)[0];
    *pp += 1;
    return v;
}

SINT ch_ReadWordCache(UCHAR** pp)
{
    const SINT v = (SINT)(S16)LE(*pp, 2);
    *pp += 2;
    return v;
}

UINT32 ch_GetChUDblWordCache(UCHAR** pp)
{
    const UINT32 v = LE(*pp, 4);
    *pp += 4;
    return v;
}

SLONG ch_GetChSDblWordCache(UCHAR** pp) { return (SLONG)ch_GetChUDblWordCache(pp); }

DOUBLE ch_ReadFloatCache(UCHAR** pp)
{
    const UCHAR* b = *pp;
    *pp += 4;
    const int e = (b[3] & 0x7F) * 2 + (b[2] >> 7);
    const U32 m = (U32)(b[2] & 0x7F) << 16 | (U32)b[1] << 8 | b[0];
    if (e == 0)
        return 0.0;
    if (e - 127 >= -31 && e - 127 <= 31) {
        const DOUBLE v = ldexp(1.0 + ldexp((DOUBLE)m, -23), e - 127);
        return (b[3] & 0x80) != 0 ? -v : v;
    }
    // "Missing": the double with all 64 bits set.
    const uint64_t bits = ~(uint64_t)0;
    DOUBLE v;
    memcpy(&v, &bits, sizeof v);
    return v;
}
