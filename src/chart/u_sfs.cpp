// Fishing-prediction cards and their lake list.
#include "chart/u_sfs.h"

#include <dirent.h>
#include <math.h>
#include <stdio.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "chart/t_chart_state.h"
#include "core/ls_fs.h"
#include "kernel/l_log.h"
#include "platform/p_host.h"
#include "platform/u_file.h"

namespace {

constexpr U32 kLineMax = 255;       // a list line, without its newline
constexpr U32 kBracketReach = 40;   // brackets are replaced among the first characters only
constexpr double kCornerTolerance = 0.000001;

struct LAKE_LIST {
    BOOLEAN bIsLoaded = FALSE;
    std::vector<GmqLakeListItem> records;
};
LAKE_LIST s_SFSLakeList;

// A line of a list file: the lake it describes, or nothing when the line is
// too long or does not match.
struct LINE {
    bool ok;
    GmqLakeListItem item;
};

bool Exists(U32 slot, const char* tail)
{
    char path[64];
    snprintf(path, sizeof path, "/mnt/mmc%u/lakes/%s", (unsigned)slot, tail);
    return FS_GetFileAttributes(P_HOST_DevicePath(path).c_str()) != FS_ATTR_NOT_FOUND;
}

std::string LakesFolder(U32 slot)
{
    char path[32];
    snprintf(path, sizeof path, "/mnt/mmc%u/lakes", (unsigned)slot);
    return path;
}

// Copies src into a field of n bytes; false when it does not fit.
bool CopyField(char* dst, size_t n, const char* src)
{
    const size_t len = strlen(src);
    if (len >= n)
        return false;
    memcpy(dst, src, len + 1);
    return true;
}

void ReplaceBrackets(char* name)
{
    for (U32 i = 0; i < kBracketReach && name[i] != 0; ++i)
        if (name[i] == '[' || name[i] == ']')
            name[i] = '-';
}

LINE ParseLine(const char* text, const std::string& path)
{
    LINE l{};
    GmqLakeListItem& r = l.item;
    char name[sizeof r.cLakeName + 1];
    int used = 0;
    const int n = sscanf(text, "%128[^|]|%n", name, &used);
    if (n != 1 || used == 0 || strlen(name) >= sizeof r.cLakeName)
        return l;
    if (sscanf(text + used, " %lf | %lf | %lf | %lf | %lf | %lf | %lf | %lf", &r.dLon1, &r.dLat1, &r.dLon2, &r.dLat2,
               &r.dLon3, &r.dLat3, &r.dLon4, &r.dLat4) != 8)
        return l;
    CopyField(r.cLakeName, sizeof r.cLakeName, name);
    ReplaceBrackets(r.cLakeName);
    l.ok = CopyField(r.cPath, sizeof r.cPath, path.c_str());
    return l;
}

// Every line of a list file, in order; a line over the limit is refused
// whole. FALSE when the file does not open.
BOOLEAN ReadLines(U32 slot, std::vector<LINE>* pLines)
{
    const std::string list = LakesFolder(slot) + "/lakelist.txt";
    FILE* f = U_FILE_pfReadInPlace(P_HOST_DevicePath(list).c_str(), U_SFS_LIST_FILE_MAX);
    if (f == nullptr)
        return FALSE;
    char buf[kLineMax + 2];
    while (fgets(buf, sizeof buf, f) != nullptr) {
        size_t len = strlen(buf);
        const bool whole = len > 0 && buf[len - 1] == '\n';
        bool tooLong = !whole && !feof(f);
        if (!whole && tooLong) {
            // Drop the rest of the line.
            int c;
            while ((c = fgetc(f)) != EOF && c != '\n') {
            }
        }
        if (whole)
            buf[--len] = 0;
        if (len > 0 && buf[len - 1] == '\r')
            buf[--len] = 0;
        pLines->push_back(tooLong ? LINE{} : ParseLine(buf, LakesFolder(slot)));
    }
    fclose(f);
    return TRUE;
}

// The folder names of the slot's lake folder in alphabetical order, at most
// n of them; a name too long for the record stays in its place, empty. The
// folder is listed where it lies: a link is no lake folder.
BOOLEAN ScanFolders(U32 slot, size_t n, std::vector<std::string>* pNames)
{
    DIR* d = U_FILE_pdOpenDirInPlace(P_HOST_DevicePath(LakesFolder(slot)).c_str());
    if (d == nullptr)
        return FALSE;
    std::vector<std::string> folders;
    while (dirent* e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0 &&
            U_FILE_eKindIn(d, e->d_name, nullptr) == U_FILE_KIND_FOLDER)
            folders.push_back(e->d_name);
    closedir(d);
    // The order alphasort gives.
    std::sort(folders.begin(), folders.end(),
              [](const std::string& a, const std::string& b) { return strcoll(a.c_str(), b.c_str()) < 0; });
    for (size_t i = 0; i < folders.size() && pNames->size() < n; ++i)
        pNames->push_back(folders[i].size() < sizeof(GmqLakeListItem{}.cLakeDir) ? folders[i] : "");
    return TRUE;
}

bool Full(void)
{
    if (s_SFSLakeList.records.size() < U_SFS_MAX_LAKES)
        return false;
    static bool s_bLogged = false;
    if (!s_bLogged)
        log_me("[%d]%s: lake list full at %u lakes\n", __LINE__, "U_SFS_bLoadLakeList", (unsigned)U_SFS_MAX_LAKES);
    s_bLogged = true;
    return true;
}

// The lines of a slot with their folders by position; a line that did not
// parse or got no usable folder is left out. The i-th folder belongs to the
// i-th line whether or not that line is kept.
BOOLEAN ReadSlot(U32 slot, std::vector<GmqLakeListItem>* pLakes)
{
    std::vector<LINE> lines;
    if (!ReadLines(slot, &lines))
        return FALSE;
    std::vector<std::string> folders;
    if (!ScanFolders(slot, lines.size(), &folders))
        return FALSE;
    for (size_t i = 0; i < lines.size() && i < folders.size(); ++i) {
        if (!lines[i].ok || folders[i].empty())
            continue;
        GmqLakeListItem r = lines[i].item;
        CopyField(r.cLakeDir, sizeof r.cLakeDir, folders[i].c_str());
        pLakes->push_back(r);
    }
    return TRUE;
}

void Append(const std::vector<GmqLakeListItem>& lakes)
{
    for (const GmqLakeListItem& r : lakes) {
        if (Full())
            return;
        s_SFSLakeList.records.push_back(r);
    }
}

// Slot 1's lakes join the list unless a lake of the same name is there.
void Merge(const std::vector<GmqLakeListItem>& lakes)
{
    for (const GmqLakeListItem& r : lakes) {
        const S32 found = U_SFS_s32ExistingLakeIndex(r.cLakeName, -1);
        if (found >= 0) {
            log_me("[%d]%s: found lake %s at index %d", __LINE__, "U_SFS_bLoadLakeList",
                   s_SFSLakeList.records[(size_t)found].cLakeName, (int)found);
            continue;
        }
        if (Full())
            return;
        s_SFSLakeList.records.push_back(r);
    }
}

// Easting, northing and zone of a lake folder's grid origin.
bool ReadGrid(const GmqLakeListItem& r, double* pX, double* pY, int* pZone)
{
    char path[sizeof r.cPath + sizeof r.cLakeDir + 16];
    snprintf(path, sizeof path, "%s/%s/grid.txt", r.cPath, r.cLakeDir);
    CReadGridFile reader;
    CReadGridFile::Lake_Data grid{};
    grid.s32UtmZone = 0;
    if (!reader.bGetLakeDataFromGrid(path, grid) || grid.s32UtmZone == 0)
        return false;
    *pX = grid.dUtmXCenter;
    *pY = grid.dUtmYCenter;
    *pZone = grid.s32UtmZone;
    return true;
}

struct MISMATCH {
    U32 u32Index;
    char cLakeDir[20];
    double dLat, dLon;
    BOOLEAN bMatched;
};

bool Near(double a, double b) { return fabs(a - b) <= kCornerTolerance; }

// Folders are matched to lines by position: where a folder's grid origin is
// not its lake's first corner, give the folders to the lakes they fit.
void RepairFolders(void)
{
    auto toDegrees = T_CHART_pServices()->fishing.pfnUTMtoLatLon;
    std::vector<MISMATCH> mismatches;
    std::vector<GmqLakeListItem>& lakes = s_SFSLakeList.records;
    for (U32 i = 0; toDegrees != nullptr && i < lakes.size(); ++i) {
        double x = 0, y = 0, lat = 0, lon = 0;
        int zone = 0;
        if (!ReadGrid(lakes[i], &x, &y, &zone))
            continue;
        toDegrees(x, y, &lat, &lon, zone);
        if (!Near(lat, lakes[i].dLat1) || !Near(lon, lakes[i].dLon1)) {
            MISMATCH m{i, {}, lat, lon, FALSE};
            memcpy(m.cLakeDir, lakes[i].cLakeDir, sizeof m.cLakeDir);
            mismatches.push_back(m);
        }
    }
    printf("[%d]%s: number of mismatches %d\n", __LINE__, "U_SFS_bLoadLakeList", (int)mismatches.size());
    for (const MISMATCH& m : mismatches) {
        GmqLakeListItem& lake = lakes[m.u32Index];
        for (MISMATCH& other : mismatches) {
            if (!other.bMatched && Near(other.dLat, lake.dLat1) && Near(other.dLon, lake.dLon1)) {
                other.bMatched = TRUE;
                memcpy(lake.cLakeDir, other.cLakeDir, sizeof lake.cLakeDir);
                break;
            }
        }
    }
}

const GmqLakeListItem* Record(U32 u32Index)
{
    return U_SFS_bIsRecordValid(u32Index) ? &s_SFSLakeList.records[u32Index] : nullptr;
}

} // namespace

BOOLEAN U_SFS_bIsGillmapCard(U32 u32DeviceNum)
{
    if (!Exists(u32DeviceNum, "lakelist.txt"))
        return FALSE;
    if (Exists(u32DeviceNum, "shcvlgmq.bin"))
        return TRUE;
    log_me("[%d]%s: card in slot %d is a not a Gillmap card\n", __LINE__, "U_SFS_bIsGillmapCard", (int)u32DeviceNum);
    return FALSE;
}

BOOLEAN U_SFS_bLoadLakeList(U32 eCardLocation)
{
    s_SFSLakeList.bIsLoaded = FALSE;
    s_SFSLakeList.records.clear();
    std::vector<GmqLakeListItem> first, second;
    if (eCardLocation == BOTH) {
        if (!ReadSlot(0, &first) || !ReadSlot(1, &second))
            return FALSE;
        Append(first);
        Merge(second);
    } else {
        if (!ReadSlot(eCardLocation, &first))
            return FALSE;
        Append(first);
    }
    s_SFSLakeList.bIsLoaded = TRUE;
    RepairFolders();
    return TRUE;
}

S32 U_SFS_s32ExistingLakeIndex(const char* cNewLake, S32 s32Index)
{
    // A merged list is not in name order: look at every lake.
    const std::vector<GmqLakeListItem>& lakes = s_SFSLakeList.records;
    const size_t from = s32Index < 0 ? 0 : (size_t)s32Index + 1;
    for (size_t i = from; cNewLake != nullptr && i < lakes.size(); ++i)
        if (strcmp(lakes[i].cLakeName, cNewLake) == 0)
            return (S32)i;
    return -1;
}

BOOLEAN U_SFS_bIsRecordValid(U32 u32Index)
{
    return s_SFSLakeList.bIsLoaded && u32Index < s_SFSLakeList.records.size();
}

const GmqLakeListItem* U_SFS_pGetRecord(U32 u32Index) { return Record(u32Index); }

char* U_SFS_pGetLakeName(U32 u32Index)
{
    const GmqLakeListItem* r = Record(u32Index);
    return r != nullptr ? const_cast<char*>(r->cLakeName) : nullptr;
}

char* U_SFS_pGetPath(U32 u32Index)
{
    const GmqLakeListItem* r = Record(u32Index);
    return r != nullptr ? const_cast<char*>(r->cPath) : nullptr;
}

char* U_SFS_pGetLakeDirectory(U32 u32Index)
{
    const GmqLakeListItem* r = Record(u32Index);
    return r != nullptr ? const_cast<char*>(r->cLakeDir) : nullptr;
}

U32 U_SFS_u32NumberOfRecords(void) { return s_SFSLakeList.bIsLoaded ? (U32)s_SFSLakeList.records.size() : 0; }

// ---- grid.txt -------------------------------------------------------------

namespace {

const char csNUMROWS[] = "g_numberRows,";
const char csNUMCOLS[] = "g_numberCols,";
const char csXLLCENTER[] = "g_xllCenter,";
const char csYLLCENTER[] = "g_yllCenter,";
const char csCELLSIZE[] = "g_cellSize,";
const char csPROJECITON[] = "g_projeciton,"; // spelt as the packages spell it
const char csPROJ[] = "proj=";
const char csZONE[] = "zone=";
const char csUtm[] = "utm";

constexpr size_t kGridKeywordMax = 20; // comma included
constexpr size_t kGridValueMin = 3;    // line end included
constexpr size_t kGridValueMax = 19;

// Whole base-10 number at the start of the text (a fraction is dropped),
// held to the int range.
long GridNumber(const char* text)
{
    long v = strtol(text, nullptr, 10);
    if (v > INT32_MAX)
        v = INT32_MAX;
    if (v < INT32_MIN)
        v = INT32_MIN;
    return v;
}

// "+key=value" tokens separated by blanks: the projection and the zone.
void GridProjection(const char* value, CReadGridFile::Lake_Data& r)
{
    const char* p = value;
    while (*p != '\0') {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
            ++p;
        const char* end = p;
        while (*end != '\0' && *end != ' ' && *end != '\t' && *end != '\r' && *end != '\n')
            ++end;
        const char* eq = static_cast<const char*>(memchr(p, '=', (size_t)(end - p)));
        if (*p == '+' && eq != nullptr) {
            const size_t keyLen = (size_t)(eq - p); // from after the '+' up to and with the '='
            const std::string val(eq + 1, end);
            if (keyLen == sizeof csPROJ - 1 && memcmp(p + 1, csPROJ, keyLen) == 0 && val == csUtm)
                r.bUtmProjection = true;
            else if (keyLen == sizeof csZONE - 1 && memcmp(p + 1, csZONE, keyLen) == 0)
                r.s32UtmZone = (int)GridNumber(val.c_str());
        }
        p = end;
    }
}

} // namespace

void CReadGridFile::vInitLakeDataRecord(Lake_Data& lakeDataRecord)
{
    lakeDataRecord.iNumberRows = 0;
    lakeDataRecord.iNumberCols = 0;
    lakeDataRecord.dUtmXCenter = 0;
    lakeDataRecord.dUtmYCenter = 0;
    lakeDataRecord.s32CellSize = 0;
    lakeDataRecord.bUtmProjection = false;
}

bool CReadGridFile::bGetLakeDataFromGrid(const char* pcLakePath, Lake_Data& lakeDataRecord)
{
    FILE* f = U_FILE_pfReadInPlace(P_HOST_DevicePath(pcLakePath).c_str(), U_SFS_GRID_FILE_MAX);
    if (f == nullptr) {
        printf("LakeGridFile file not found\n");
        return false;
    }
    vInitLakeDataRecord(lakeDataRecord);
    char line[128];
    while (fgets(line, sizeof line, f) != nullptr) {
        const size_t len = strlen(line);
        if (len == sizeof line - 1 && line[len - 1] != '\n') {
            // Longer than any line of the format: skip the rest of it.
            int c;
            while ((c = fgetc(f)) != EOF && c != '\n') {
            }
            continue;
        }
        const char* comma = strchr(line, ',');
        if (comma == nullptr)
            continue;
        const size_t keyLen = (size_t)(comma - line) + 1;
        if (keyLen > kGridKeywordMax)
            continue;
        const char* value = comma + 1;
        const size_t valueLen = len - keyLen;
        if (valueLen < kGridValueMin || valueLen > kGridValueMax)
            continue;
        auto is = [&](const char* keyword) { return strlen(keyword) == keyLen && memcmp(line, keyword, keyLen) == 0; };
        if (is(csNUMROWS))
            lakeDataRecord.iNumberRows = (int)GridNumber(value);
        else if (is(csNUMCOLS))
            lakeDataRecord.iNumberCols = (int)GridNumber(value);
        else if (is(csXLLCENTER))
            lakeDataRecord.dUtmXCenter = (double)GridNumber(value);
        else if (is(csYLLCENTER))
            lakeDataRecord.dUtmYCenter = (double)GridNumber(value);
        else if (is(csCELLSIZE))
            lakeDataRecord.s32CellSize = (int)GridNumber(value);
        else if (is(csPROJECITON))
            GridProjection(value, lakeDataRecord);
    }
    fclose(f);
    return true;
}
