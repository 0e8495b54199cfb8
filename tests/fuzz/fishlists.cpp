// A fishing-prediction card's lists over arbitrary bytes: the lake list, the
// card's marker and the grid files of the lake folders, read as the card
// test and the lake list do. The input is the files' bytes, split at "%%%%"
// in the order of kFiles.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "chart/t_chart_state.h"
#include "chart/u_sfs.h"
#include "core/h_database.h"

namespace {

// An empty root means Init has not run yet; once set, it is also the TARROW_DEVROOT that the
// readers resolve the paths below against.
std::string s_root; // the device root

// Input parts go to these files by position: part 0 to the lake list, part 1 to the marker, parts
// 2 to 4 to the three grids.
const char* const kFiles[] = {
    "/mnt/mmc0/lakes/lakelist.txt", "/mnt/mmc0/lakes/shcvlgmq.bin", "/mnt/mmc0/lakes/l001/grid.txt",
    "/mnt/mmc0/lakes/l002/grid.txt", "/mnt/mmc0/lakes/l003/grid.txt",
};

void RemoveAll()
{
    std::string cmd = "rm -rf '" + s_root + "'";
    (void)system(cmd.c_str());
}

// Given to the grid readers as the lat/lon service. For example, x = 18000000, y = 9000000 and
// zone 0 give longitude 0.0 and latitude 0.0.
void ToDegrees(double x, double y, double* pdLat, double* pdLon, int zone)
{
    *pdLon = x / 100000.0 - 180.0;
    *pdLat = y / 100000.0 - 90.0 + zone / 100.0;
}

void Init()
{
    char tmpl[] = "/tmp/tarrow-fishfuzz-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    s_root = dir ? dir : "/tmp";
    setenv("TARROW_DEVROOT", s_root.c_str(), 1);
    atexit(RemoveAll);
    H_DATABASE_vInit();
    // Static, so the structure handed to T_CHART_vSetServices stays alive after Init returns.
    static T_CHART_SERVICES svc = {};
    svc.fishing.pfnUTMtoLatLon = ToDegrees;
    T_CHART_vSetServices(&svc);
}

// Splitting "a%%%%b" gives {"a", "b"} and "%%%%" gives {"", ""}. An input without the marker stays
// whole as a single part.
std::vector<std::string> Split(const uint8_t* data, size_t size)
{
    std::vector<std::string> parts(1);
    const std::string in(reinterpret_cast<const char*>(data), size);
    size_t at = 0;
    for (size_t next; (next = in.find("%%%%", at)) != std::string::npos; at = next + 4)
        parts.back() = in.substr(at, next - at), parts.emplace_back();
    parts.back() = in.substr(at);
    return parts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (s_root.empty())
        Init();
    const std::vector<std::string> parts = Split(data, size);
    for (const char* f : kFiles) {
        const std::string path = s_root + f;
        // Each prefix ending before a '/' is created in turn; folders that already exist just make
        // mkdir fail.
        for (size_t i = 1; i < path.size(); i++)
            if (path[i] == '/')
                mkdir(path.substr(0, i).c_str(), 0755);
    }
    for (size_t k = 0; k < sizeof kFiles / sizeof kFiles[0]; k++) {
        const std::string path = s_root + kFiles[k];
        // Unlinking first means that a file with no part in a short input is absent, not left over
        // from the run before.
        unlink(path.c_str());
        if (k >= parts.size())
            continue;
        if (FILE* f = fopen(path.c_str(), "wb")) {
            fwrite(parts[k].data(), 1, parts[k].size(), f);
            fclose(f);
        }
    }
    (void)U_SFS_bIsGillmapCard(0);
    if (U_SFS_bLoadLakeList(MMC0)) {
        const U32 n = U_SFS_u32NumberOfRecords();
        // At most 64 records are read, whatever count the lake list gives.
        for (U32 i = 0; i < n && i < 64; i++) {
            (void)U_SFS_bIsRecordValid(i);
            (void)U_SFS_pGetLakeName(i);
            (void)U_SFS_pGetPath(i);
            (void)U_SFS_pGetLakeDirectory(i);
            (void)U_SFS_pGetRecord(i);
        }
        // Record 0's own name is looked up again, so a list with records always has at least one
        // name to find.
        if (n > 0)
            (void)U_SFS_s32ExistingLakeIndex(U_SFS_pGetLakeName(0), 0);
    }
    return 0;
}
