// Fuzzes the receive of a whole navigation set from the PC: the input
// arrives in XMODEM blocks (the last one padded) and is committed to a store
// in a temporary root. A refused set must leave the store's files as they
// were; an accepted one must come up again at the next start with every
// track in a group.
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "card_folder.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "navdata/t_nav_data.h"
#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_nvram_movinand.h"
#include "navdata/t_nav_twr.h"

namespace {

std::string s_root;

std::map<std::string, std::vector<U8>> Files()
{
    std::map<std::string, std::vector<U8>> out;
    for (const char* d : {"wpts", "routes", "tracks"}) {
        DIR* dir = opendir((s_root + "/" + d).c_str());
        if (dir == NULL)
            continue;
        while (struct dirent* e = readdir(dir)) {
            if (e->d_name[0] == '.')
                continue;
            std::vector<U8>& b = out[std::string(d) + "/" + e->d_name];
            if (FILE* f = fopen((s_root + "/" + d + "/" + e->d_name).c_str(), "rb")) {
                for (int c; (c = fgetc(f)) != EOF;)
                    b.push_back((U8)c);
                fclose(f);
            }
        }
        closedir(dir);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (s_root.empty()) {
        s_root = fuzzcard::Root("navrecvfuzz");
        if (s_root.empty())
            return 0;
        H_DATABASE_vInit();
        H_DATABASE_bUpdateValueU32(FCID_CCST, 3, P_NORMAL);
        T_NAV_NVRAM_vSetRoot(s_root.c_str());
        T_NAV_DATA_vInstallServices();
        T_NAV_GROUP_DATA_vResetModule();
        T_NAV_vInitTracksWaypointsRoutes();
    }
    if (size > (1u << 20))
        return 0;
    const auto before = Files();
    // The first byte picks the block size, as a sender may use either.
    const size_t block = size > 0 && (data[0] & 1) ? 128 : 1024;
    if (!T_NAV_DATA_bSaveBufferInit())
        return 0;
    for (size_t at = 1; at < size; at += block) {
        std::vector<U8> b(block, 0x1A);
        memcpy(b.data(), data + at, size - at < block ? size - at : block);
        T_NAV_DATA_vSaveBufferSegment((U32)b.size(), b.data(), NULL);
    }
    const BOOLEAN ok = T_NAV_DATA_bSaveBufferCommit(TRUE);
    T_NAV_DATA_vSaveBufferFree();
    if (!ok) {
        if (Files() != before)
            abort();
        return 0;
    }
    T_NAV_GROUP_DATA_vResetModule();
    T_NAV_vInitTracksWaypointsRoutes();
    const U16 unit = T_NAV_GROUP_DATA_u16Getu7UnitID();
    for (U32 t = 0; t < NAV_MAX_TRACKS; t++)
        if (T_NAV_pGetTrackHeader(t)->u16Count != 0 &&
            !T_NAV_GROUP_DATA_bIsInAnyGroup((U16)(NAV_ID_TRACK_BASE + unit + t)))
            abort();
    return 0;
}
