/*
 * Builds the lake-chart lake list and answers questions about it. U_CHART_GENERIC_bLoadSbmLakeList
 * collects the catalogue records and passes them to U_CHART_LAKELIST_vBuild. For each group,
 * vBuild reads the first existing "lakelist.txt", parses its tab-separated lines into items, and
 * copies them into one pool block held in s_SbmLakeList. Readers of type 0 take the
 * RES_CHART_GENERIC lock and go through Record, which returns null unless a lake chart is the
 * source, the list is loaded and the index is in range. Readers of any other type are answered by
 * U_SFS. The info texts live in static buffers that each call overwrites.
 */
#include "chart/u_chart_lakelist.h"
#include "chart/u_chart_lakelist_internal.h"
#include "chart/u_sfs.h"

#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "geo/u_nav.h"
#include "kernel/h_memory.h"
#include "kernel/l_log.h"
#include "kernel/l_mutex.h"
#include "platform/p_host.h"
#include "platform/p_ids.h"
#include "platform/u_file.h"

namespace {

constexpr size_t kLineBytes = 256; // lines of up to 255 bytes
// Size of each info buffer; snprintf cuts a longer county text to 79 bytes.
constexpr size_t kInfoBytes = 80;

// The list the readers see. pRecord is a pool block that only vBuild frees and replaces.
SbmLakeList s_SbmLakeList;
// Returned to the caller and rewritten by the next Info1 call, so callers copy it before calling
// again.
char s_cInfo1[kInfoBytes];
char s_cInfo2[kInfoBytes];

std::string ListPath(const char* pcFolder)
{
    // pcFolder ends in "/", so "X/" gives "X/shoalbk/lakelist.txt" before the device path is
    // applied.
    return P_HOST_DevicePath(std::string(pcFolder) + "shoalbk/lakelist.txt");
}

// A link is no file of the card.
bool Exists(const std::string& path) { return U_FILE_eKindInPlace(path.c_str(), nullptr) == U_FILE_KIND_FILE; }

// One line of up to 255 bytes; the rest of a longer line is passed over.
bool ReadLine(FILE* f, char* line)
{
    if (fgets(line, kLineBytes, f) == nullptr)
        return false;
    // With no newline and not at end of file, the line was cut. The rest, up to and including its
    // newline, is read away so the next call starts on a fresh line. A 300-byte line keeps 255
    // bytes and drops the other 45.
    if (strchr(line, '\n') == nullptr && !feof(f)) {
        int c;
        while ((c = fgetc(f)) != EOF && c != '\n') {
        }
    }
    return true;
}

const char* SkipSpace(const char* p)
{
    // The cast keeps isspace defined for bytes above 127.
    while (*p != '\0' && isspace((unsigned char)*p))
        ++p;
    return p;
}

// A field up to a tab (at least one character), cut to the record's field.
const char* Field(const char* p, char* out, size_t size)
{
    // n counts the bytes up to the next tab or the end of the string. A line that starts with a
    // tab gives n 0 and fails. The returned pointer sits on the tab, which the caller's SkipSpace
    // passes over.
    const size_t n = strcspn(p, "\t");
    if (n == 0)
        return nullptr;
    // A 70-byte name going into a 64-byte field keeps 63 bytes plus the terminator.
    const size_t keep = n < size - 1 ? n : size - 1;
    memcpy(out, p, keep);
    out[keep] = '\0';
    return p + n;
}

bool Number(const char** p, double* v)
{
    char* end = nullptr;
    *v = strtod(SkipSpace(*p), &end);
    // strtod leaves end at its start when there are no digits, which is how a missing number is
    // found.
    if (end == SkipSpace(*p))
        return false;
    *p = end;
    return true;
}

bool Count(const char** p, U32* v)
{
    const char* from = SkipSpace(*p);
    char* end = nullptr;
    errno = 0;
    // The value is read wide and then clamped: "-5" gives 0, and anything above 4294967295 gives
    // 4294967295.
    const long long n = strtoll(from, &end, 10);
    if (end == from)
        return false;
    *v = n < 0 ? 0 : (n > 0xFFFFFFFFLL ? 0xFFFFFFFFu : (U32)n);
    *p = end;
    return true;
}

// name TAB county, then latitude, longitude, width, height and acres, then
// the flag field; FALSE (and nothing kept) when the first seven do not parse.
bool ParseLine(const char* line, SbmLakeListItem* item)
{
    SbmLakeListItem r;
    // Built in a zeroed copy, so a line that fails leaves *item untouched.
    memset(&r, 0, sizeof r);
    const char* p = Field(line, r.cLakeName, sizeof r.cLakeName);
    if (p == nullptr)
        return false;
    p = Field(SkipSpace(p), r.cCounty, sizeof r.cCounty);
    if (p == nullptr || !Number(&p, &r.dLat) || !Number(&p, &r.dLon) || !Count(&p, &r.u32Width) ||
        !Count(&p, &r.u32Height) || !Count(&p, &r.u32Acres))
        return false;
    p = SkipSpace(p);
    // Reading p[1] is fine because p[0] == 'V' means the terminator was not reached. Any text
    // starting "VQ" sets the flag.
    r.bVelluna = p[0] == 'V' && p[1] == 'Q';
    *item = r;
    return true;
}

// The lakes of one "lakelist.txt": the line after the header for a layer of
// one lake, every line after it for a whole card.
void ReadList(const std::string& path, bool oneLake, std::vector<SbmLakeListItem>* out)
{
    FILE* f = U_FILE_pfReadInPlace(path.c_str(), SBM_LAKE_LIST_FILE_MAX);
    if (f == nullptr)
        return;
    char line[kLineBytes];
    // The first line is the header and is never parsed. An empty file adds nothing.
    if (ReadLine(f, line)) {
        // out is shared by every group, so the cap counts lakes from all groups together.
        while (out->size() < SBM_LAKE_LIST_MAX && ReadLine(f, line)) {
            SbmLakeListItem item;
            if (ParseLine(line, &item))
                out->push_back(item);
            else
                log_me("lake list: %s: a line that does not parse is left out", path.c_str());
            // A one-lake layer tries only its first data line, even when that line fails to parse.
            if (oneLake)
                break;
        }
        if (out->size() >= SBM_LAKE_LIST_MAX)
            log_me("lake list: full at %u lakes", (unsigned)SBM_LAKE_LIST_MAX);
    }
    fclose(f);
}

// Callers hold the RES_CHART_GENERIC lock.
const SbmLakeListItem* Record(U32 u32Index)
{
    if (!U_CHART_GENERIC_bIsChartShoalbook() || !s_SbmLakeList.bIsLoaded || u32Index >= s_SbmLakeList.u32NumRecords)
        return nullptr;
    return &s_SbmLakeList.pRecord[u32Index];
}

} // namespace

void U_CHART_LAKELIST_vBuild(const SbmLakeListSource* pRecords, U32 u32Count, U32 u32Groups)
{
    // The old list is dropped first, so a build that finds nothing leaves an empty, unloaded list.
    s_SbmLakeList.bIsLoaded = FALSE;
    s_SbmLakeList.u32NumRecords = 0;
    if (s_SbmLakeList.pRecord != nullptr)
        H_MEMORY_vFree(s_SbmLakeList.pRecord);
    s_SbmLakeList.pRecord = nullptr;
    std::vector<SbmLakeListItem> lakes;
    U32 from = 0;
    // For group g, the search starts just after the record chosen for the previous group, so
    // records must come in group order. With groups [1, 0], g 0 takes index 1, and g 1 then finds
    // nothing past index 1.
    for (U32 g = 0; g < u32Groups && pRecords != nullptr; ++g) {
        for (U32 i = from; i < u32Count; ++i) {
            const SbmLakeListSource& r = pRecords[i];
            if (r.u32Grouping != g || r.pcPath == nullptr || !Exists(ListPath(r.pcPath)))
                continue;
            // A CHARTSELECT record is a layer of one lake.
            ReadList(ListPath(r.pcPath), r.eKind == CHARTSELECT, &lakes);
            from = i + 1;
            break;
        }
    }
    if (lakes.empty())
        return;
    const size_t bytes = lakes.size() * sizeof(SbmLakeListItem);
    // At most 5124 items of 160 bytes each, which is 819840 bytes.
    s_SbmLakeList.pRecord = static_cast<SbmLakeListItem*>(H_MEMORY_pvMalloc((U32)bytes));
    memcpy(s_SbmLakeList.pRecord, lakes.data(), bytes);
    s_SbmLakeList.u32NumRecords = (U32)lakes.size();
    s_SbmLakeList.bIsLoaded = TRUE;
}

BOOLEAN U_CHART_GENERIC_bLoadSbmLakeList(void)
{
    std::vector<SbmLakeListSource> records;
    const U32 n = U_CHART_GENERIC_u32NumOfRecords();
    for (U32 i = 0; i < n; ++i)
        records.push_back({U_CHART_GENERIC_pGetChartPath(i), U_CHART_GENERIC_eGetCardTypeFromIndex(i),
                           U_CHART_GENERIC_u32GetGroupingFromIndex(i)});
    // The group count is asked for only when the catalogue has records. With none, zero groups
    // build an empty list.
    U_CHART_LAKELIST_vBuild(records.data(), n, n > 0 ? U_CHART_GENERIC_u32GetChartSelectGroups() : 0);
    return TRUE;
}

// Type 0 is the lake-chart card's list, any other the fishing-prediction
// cards' list.
U32 U_CHART_GENERIC_nLakeListGetNumberOfRecords(U32 u32Type)
{
    // Other types go to U_SFS without taking this lock.
    if (u32Type != 0)
        return U_SFS_u32NumberOfRecords();
    L_MUTEX_Scope<RES_CHART_GENERIC> lock;
    if (!U_CHART_GENERIC_bIsChartShoalbook() || !s_SbmLakeList.bIsLoaded)
        return 0;
    return s_SbmLakeList.u32NumRecords;
}

BOOLEAN U_CHART_GENERIC_bLakeListIsRecordValid(U32 u32Index, U32 u32Type)
{
    if (u32Type != 0)
        return U_SFS_bIsRecordValid(u32Index);
    L_MUTEX_Scope<RES_CHART_GENERIC> lock;
    return Record(u32Index) != nullptr;
}

char* U_CHART_GENERIC_pcLakeListGetName(U32 u32Index, U32 u32Type)
{
    if (u32Type != 0)
        return U_SFS_pGetLakeName(u32Index);
    L_MUTEX_Scope<RES_CHART_GENERIC> lock;
    if (Record(u32Index) == nullptr)
        return nullptr;
    // Points into the pool block, which stays valid until the next build.
    return s_SbmLakeList.pRecord[u32Index].cLakeName;
}

BOOLEAN U_CHART_GENERIC_bLakeListIsHiDef(U32 u32Index)
{
    L_MUTEX_Scope<RES_CHART_GENERIC> lock;
    const SbmLakeListItem* r = Record(u32Index);
    return r != nullptr && r->bVelluna;
}

char* U_CHART_GENERIC_pcLakeListGetInfo1(U32 u32Index)
{
    L_MUTEX_Scope<RES_CHART_GENERIC> lock;
    s_cInfo1[0] = '\0';
    if (const SbmLakeListItem* r = Record(u32Index))
        snprintf(s_cInfo1, sizeof s_cInfo1, r->u32Acres > 0 ? "%s County" : "%s", r->cCounty);
    return s_cInfo1;
}

char* U_CHART_GENERIC_pcLakeListGetInfo2(U32 u32Index)
{
    L_MUTEX_Scope<RES_CHART_GENERIC> lock;
    s_cInfo2[0] = '\0';
    const SbmLakeListItem* r = Record(u32Index);
    if (r != nullptr && r->u32Acres > 0)
        snprintf(s_cInfo2, sizeof s_cInfo2, r->bVelluna ? "Hi-Def Velluna, %.0f Acres" : "%.0f Acres",
                 (double)r->u32Acres);
    return s_cInfo2;
}

double U_CHART_GENERIC_dLakeListGetLatitude(U32 u32Index)
{
    L_MUTEX_Scope<RES_CHART_GENERIC> lock;
    const SbmLakeListItem* r = Record(u32Index);
    return r != nullptr ? r->dLat : 0;
}

double U_CHART_GENERIC_dLakeListGetLongitude(U32 u32Index)
{
    L_MUTEX_Scope<RES_CHART_GENERIC> lock;
    const SbmLakeListItem* r = Record(u32Index);
    return r != nullptr ? r->dLon : 0;
}

S32 U_CHART_GENERIC_s32LakeListGetChartScale(U32 u32Index)
{
    L_MUTEX_Scope<RES_CHART_GENERIC> lock;
    if (!U_CHART_GENERIC_bIsChartShoalbook())
        return 0;
    S32 v = 0;
    if (const SbmLakeListItem* r = Record(u32Index)) {
        // Width and height pass through float, which rounds values above 2^24. Width 8000 and
        // height 2400 give a = 10 and b = 5. m = 10 × 565.6 = 5656, which is clamped below the S32
        // maximum.
        const double a = (double)(float)r->u32Width * 0.00125;
        const double b = (double)(float)r->u32Height * 0.0020833333333333333;
        const double m = (a >= b ? a : b) * 565.6;
        v = m < 2147483647.0 ? (S32)m : 2147483647;
    }
    // An invalid index leaves v at 0, and the result is still clamped to 8..31 rather than 0.
    S32 scale = U_NAV_nIntLog2(v) + 4;
    if (scale < 8)
        scale = 8;
    if (scale > 31)
        scale = 31;
    return scale;
}
