// Fuzzes the navigation file loaders: the input becomes record files and
// live-track files in a temporary root, then the store starts up from them.
// Input: repeated chunks of [folder byte][index U16 LE][length U16 LE][bytes].
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>

#include "card_folder.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "navdata/t_nav_data.h"
#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_nvram_movinand.h"
#include "navdata/t_nav_twr.h"
#include "navdata/u_nav_track.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::string root;
    if (root.empty()) {
        root = fuzzcard::Root("navfuzz");
        if (root.empty())
            return 0;
        H_DATABASE_vInit();
        T_NAV_DATA_vInstallServices();
    }
    std::error_code ec;
    // The whole root is deleted and made again each run, so no file from an earlier input reaches
    // the loaders.
    std::filesystem::remove_all(root, ec);
    std::filesystem::create_directories(root, ec);
    T_NAV_NVRAM_vSetRoot(root.c_str());
    T_NAV_NVRAM_vInit();
    H_DATABASE_bUpdateValueU32(FCID_CCST, 3, P_NORMAL);
    static const char* const dirs[] = {"wpts", "routes", "tracks", "cr_track"};
    size_t at = 0;
    // Each chunk has a 5-byte header. For example, 02 05 00 03 00 'a' 'b' 'c' picks "tracks",
    // index 5 and length 3, and writes "abc" to tracks/5.
    while (at + 5 <= size) {
        const char* dir = dirs[data[at] % 4];
        unsigned index = data[at + 1] | (data[at + 2] << 8);
        size_t len = data[at + 3] | (data[at + 4] << 8);
        at += 5;
        // A length past the end is cut to the bytes left, so the last chunk may be short.
        if (len > size - at)
            len = size - at;
        // Live-track files can only be track.1 to track.3; the other folders take names 0 to 3099.
        std::string name = strcmp(dir, "cr_track") == 0 ? "track." + std::to_string(1 + index % 3)
                                                          : std::to_string(index % 3100);
        std::string path = root + "/" + dir + "/" + name;
        if (FILE* f = fopen(path.c_str(), "wb")) {
            fwrite(data + at, 1, len, f);
            fclose(f);
        }
        at += len;
    }
    // The group module is reset before the load, so groups from the last run don't mix with the
    // records just written.
    T_NAV_GROUP_DATA_vResetModule();
    T_NAV_vInitTracksWaypointsRoutes();
    static TRACK live;
    T_NAV_NVRAM_vScanCurrentTrack(&live);
    U16 it = 0, depth = 0;
    POINT p{0, 0};
    // The live track is scanned until the scanner reports an invalid point.
    while (U_NAV_eScanTrack(&live, &it, &p, &depth) != TRACKPOINT_INVALID) {
    }
    // Only tracks with a nonzero point count are loaded, and each is released before the next
    // load.
    for (U32 t = 0; t < NAV_MAX_TRACKS; t++)
        if (T_NAV_pGetTrackHeader(t)->u16Count) {
            TRACK* tr = T_NAV_NVRAM_pLoadTrack(t);
            it = 0;
            while (U_NAV_eScanTrack(tr, &it, &p, &depth) != TRACKPOINT_INVALID) {
            }
            T_NAV_NVRAM_vReleaseTrack();
        }
    // The garbage-collection scan starts from the root group, covering whatever groups the load
    // built.
    T_NAV_GROUP_DATA_vScanGroupForGarbageCollection(T_NAV_GROUP_DATA_nGetRootGroup());
    return 0;
}
