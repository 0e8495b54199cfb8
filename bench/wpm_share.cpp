// "Select All and. . ." "Lock" and "Share" over a full root: 2,500 waypoints
// and 40 routes of four points (a converted route needs a free route slot
// while the old one is still there), every one replaced by its converted copy
// (record added, old one deleted, files written), then the garbage
// collection and the recounts. Timed with the 3 ms pause per item the unit
// makes by design (the kernel's sleep) and without it (the work alone).
// Yardstick: the same count of record files written the cheapest safe way
// (each written aside, one flush for all, then renamed into place).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "core/h_database.h"
#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "navdata/t_nav_data.h"
#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_nvram_movinand.h"
#include "navdata/t_nav_twr.h"
#include "navigation/t_nav_confirm_internal.h"
#include "wpmanager/t_nav_group.h"
#include "wpmanager/t_nav_group_dupe.h"
#include "wpmanager/t_nav_group_internal.h"
#include "wpmanager/t_nav_group_share.h"
#include "wpmanager/t_nav_group_share_internal.h"

namespace {

constexpr U32 kWaypoints = 2500;
constexpr U32 kRoutes = 40;
std::string s_root;

// A fresh store: records put straight into the tables (a full store by the
// store's own functions would take minutes of file writes), then every item
// linked into the root by the store.
void FreshStore()
{
    if (s_root.empty()) {
        L_KERNEL_vInit();
        char tmpl[] = "/tmp/tarrow-wpmshare-XXXXXX";
        s_root = mkdtemp(tmpl);
    }
    H_DATABASE_vInit();
    H_DATABASE_bUpdateValueU32(FOURCC("CCST"), 3, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FOURCC("IDTM"), 1600000000, P_NORMAL);
    T_NAV_NVRAM_vSetRoot(s_root.c_str());
    T_NAV_vSetServices(NULL);
    T_NAV_DATA_vInstallServices();
    T_NAV_SERVICES svc = *T_NAV_pGetServices();
    svc.pfnCopyContentForAddLink = T_NAV_GROUP_u16CopyContentForAddLink;
    T_NAV_vSetServices(&svc);
    T_NAV_vDeleteAllTracksWaypointsRoutes(TRUE);
    T_NAV_GROUP_DATA_vResetModule();
    T_NAV_vInitTracksWaypointsRoutes();
    U32 slot = 0;
    U16 ids[kWaypoints];
    for (U32 i = 0; i < kWaypoints; i++) {
        while (T_NAV_pGetWaypoint(slot)->u8Status != WPT_STATUS_FREE)
            slot++;
        WAYPOINT* w = T_NAV_pGetWaypoint(slot);
        memset(w, 0, sizeof *w);
        w->u8Status = WPT_STATUS_STORED;
        w->u8Icon = 5;
        w->u32DateTime = 1500000000 + i;
        w->pt = POINT{(S32)(5000000 + 37 * i), (S32)(6000000 + 53 * i)};
        snprintf(w->sName, sizeof w->sName, "W%05u", i);
        ids[i] = (U16)slot++;
    }
    for (U32 r = 0; r < kRoutes; r++) {
        ROUTE* rt = T_NAV_pGetRoute(r);
        memset(rt, 0, sizeof *rt);
        rt->nCount = 4;
        rt->u32DateTime = 1500000000 + r;
        for (U32 k = 0; k < 4; k++)
            rt->anWaypoint[k] = ids[r * 4 + k];
        snprintf(rt->sName, sizeof rt->sName, "R%03u", r);
    }
    T_NAV_TWR_vStatisticWaypointStore(FALSE);
    T_NAV_TWR_vStatisticRouteStore(FALSE);
    T_NAV_GROUP_DATA_vLinkAllTwrIntoRootGroup();
    T_NAV_GROUP_vSwitchToBrowseMode();
    T_NAV_GROUP_pPage()->eInputState = STATE_ITEM_LIST;
}

void BM_All(benchmark::State& state, void (*action)(U32), bool lockFirst, bool pause)
{
    tnavconfirm::s_confirm.pfnWait = nullptr; // the busy notice's one-second wait for the screen
    tnavgroupshare::g_pfnPause = pause ? L_CLOCK_Sleep : nullptr;
    for (auto _ : state) {
        state.PauseTiming();
        FreshStore();
        if (lockFirst)
            T_NAV_GROUP_vSelectAllAndLock(0);
        state.ResumeTiming();
        action(0);
    }
    state.counters["items"] = kWaypoints + kRoutes;
    tnavgroupshare::g_pfnPause = L_CLOCK_Sleep;
}

void BM_LockAll(benchmark::State& s) { BM_All(s, T_NAV_GROUP_vSelectAllAndLock, false, true); }
void BM_ShareAll(benchmark::State& s) { BM_All(s, T_NAV_GROUP_vSelectAllAndShare, true, true); }
void BM_LockAllWithoutPause(benchmark::State& s) { BM_All(s, T_NAV_GROUP_vSelectAllAndLock, false, false); }
void BM_ShareAllWithoutPause(benchmark::State& s) { BM_All(s, T_NAV_GROUP_vSelectAllAndShare, true, false); }

// Two files per item (the converted record and the old one's replacement
// or removal), each the size of a waypoint file.
void BM_RecordFilesYardstick(benchmark::State& state)
{
    char tmpl[] = "/tmp/tarrow-wpmyard-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    const U32 files = 2 * (kWaypoints + kRoutes);
    U8 rec[NAV_FILE_HEADER_BYTES + NAV_WAYPOINT_BYTES] = {};
    for (auto _ : state) {
        for (U32 i = 0; i < files; i++) {
            const std::string tmp = dir + "/" + std::to_string(i) + ".tmp";
            int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            if (fd < 0 || write(fd, rec, sizeof rec) != (ssize_t)sizeof rec)
                state.SkipWithError("write");
            if (fd >= 0)
                close(fd);
        }
        int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
        syncfs(dfd);
        for (U32 i = 0; i < files; i++) {
            const std::string final = dir + "/" + std::to_string(i);
            rename((final + ".tmp").c_str(), final.c_str());
        }
        fsync(dfd);
        close(dfd);
    }
    for (U32 i = 0; i < files; i++)
        unlink((dir + "/" + std::to_string(i)).c_str());
    rmdir(dir.c_str());
    state.counters["files"] = files;
}

BENCHMARK(BM_RecordFilesYardstick)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LockAll)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShareAll)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LockAllWithoutPause)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShareAllWithoutPause)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
