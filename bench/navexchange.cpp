// Card export and import of a full navigation store: times, and the bytes
// one export writes (counter "bytes").
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "core/h_database.h"
#include "navdata/t_nav_data.h"
#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_nvram_movinand.h"
#include "navdata/t_nav_twr.h"
#include "navdata/u_nav_track.h"

namespace {

std::string s_root, s_dev;

void Fill()
{
    U16 root = T_NAV_GROUP_DATA_nGetRootGroup();
    U16 first[60];
    for (U32 i = 0; i < NAV_MAX_WAYPOINTS; i++) {
        WAYPOINT w;
        memset(&w, 0, sizeof w);
        w.u8Status = WPT_STATUS_STORED;
        w.u32DateTime = 1500000000 + i;
        w.pt = POINT{(S32)(i * 997 % 2000000), (S32)(i * 631 % 1000000)};
        snprintf(w.sName, sizeof w.sName, "B%05u", i);
        U16 s = T_NAV_nAddWaypoint(&w, TRUE);
        if (s == NAV_ID_NONE || !T_NAV_GROUP_DATA_bAddLink(root, s))
            break;
        if (i < 60)
            first[i] = s;
    }
    for (U32 r = 0; r < NAV_MAX_ROUTES; r++) {
        ROUTE rt;
        memset(&rt, 0, sizeof rt);
        rt.nCount = NAV_MAX_ROUTE_POINTS;
        rt.u32DateTime = 1500000000 + r;
        for (U32 p = 0; p < NAV_MAX_ROUTE_POINTS; p++)
            rt.anWaypoint[p] = first[(r + p) % 60];
        U16 idx = T_NAV_nAddRoute(&rt);
        if (idx != NAV_ID_NONE)
            T_NAV_GROUP_DATA_bAddLink(root, (U16)(NAV_ID_ROUTE_BASE + idx));
    }
    static TRACK t;
    for (U32 k = 0; k < NAV_MAX_TRACKS; k++) {
        memset(&t, 0, sizeof t);
        for (U32 p = 0; p < TRACK_MAX_POINTS; p++)
            U_NAV_vAddTrackPoint(&t, POINT{(S32)(p * 7), (S32)(k * 100 + p % 50)}, 0, FALSE);
        U16 slot = T_NAV_nAddTrack(&t, 1500000000 + k, NULL, FALSE);
        T_NAV_GROUP_DATA_bAddLink(root, (U16)(NAV_ID_TRACK_BASE + T_NAV_GROUP_DATA_u16Getu7UnitID() + slot));
    }
}

void SetupOnce()
{
    if (!s_root.empty())
        return;
    char tmpl[] = "/tmp/tarrow-navexch-XXXXXX";
    s_root = mkdtemp(tmpl);
    atexit([] { std::filesystem::remove_all(s_root); });
    s_dev = s_root + "/dev";
    std::filesystem::create_directories(s_dev + "/mnt/mmc0");
    setenv("TARROW_DEVROOT", s_dev.c_str(), 1);
    H_DATABASE_vInit();
    H_DATABASE_bUpdateValueU32(FOURCC("CCST"), 3, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FOURCC("IDTM"), 1600000000, P_NORMAL);
    std::filesystem::create_directories(s_root + "/store");
    T_NAV_NVRAM_vSetRoot((s_root + "/store").c_str());
    // As the start-up does: the store's record services, then a fresh store.
    // The card import reads slot 0 ("mmc0") unless a card question chose
    // another, so the benches run the import itself without that question.
    T_NAV_vSetServices(NULL);
    T_NAV_DATA_vInstallServices();
    T_NAV_GROUP_DATA_vResetModule();
    T_NAV_vInitTracksWaypointsRoutes();
    Fill();
}

double CardBytes()
{
    double n = 0;
    for (const auto& e : std::filesystem::directory_iterator(s_dev + "/mnt/mmc0/TARROW"))
        if (e.is_regular_file())
            n += (double)e.file_size();
    return n;
}

void BM_ExportFullStore(benchmark::State& state)
{
    SetupOnce();
    for (auto _ : state)
        benchmark::DoNotOptimize(T_NAV_DATA_bExportAllTracksWaypointsRoutes());
    state.counters["bytes"] = CardBytes();
}
BENCHMARK(BM_ExportFullStore)->Unit(benchmark::kMillisecond);

// Import of the full card into the store that already holds it: every item
// is compared and nothing added (the worst case of the content search).
void BM_ImportFullCardIntoFullStore(benchmark::State& state)
{
    SetupOnce();
    T_NAV_DATA_bExportAllTracksWaypointsRoutes();
    for (auto _ : state)
        T_NAV_DATA_vDoImportFromMMC();
    if (T_NAV_DATA_sGetImportCounts().bReadFailed)
        state.SkipWithError("the card could not be read");
}
BENCHMARK(BM_ImportFullCardIntoFullStore)->Unit(benchmark::kMillisecond);

// Import of the full card into an empty store.
void BM_ImportFullCardIntoEmptyStore(benchmark::State& state)
{
    SetupOnce();
    T_NAV_DATA_bExportAllTracksWaypointsRoutes();
    for (auto _ : state) {
        state.PauseTiming();
        T_NAV_vDeleteAllTracksWaypointsRoutes(TRUE);
        state.ResumeTiming();
        T_NAV_DATA_vDoImportFromMMC();
    }
    if (T_NAV_DATA_sGetImportCounts().bReadFailed)
        state.SkipWithError("the card could not be read");
    state.counters["waypoints"] = T_NAV_DATA_sGetImportCounts().nWaypoints;
    state.counters["tracks"] = T_NAV_DATA_sGetImportCounts().nTracks;
}
BENCHMARK(BM_ImportFullCardIntoEmptyStore)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
BENCHMARK_MAIN();
