// Entering the fullest group the store allows (2,700 waypoints, 50 routes,
// 50 tracks, every id linked once plus 100 repeats): the body walk with the
// duplicate check and the sort by name, against the C library's qsort of the
// same ids with a plain comparator.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/h_database.h"
#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_nvram_movinand.h"
#include "navdata/t_nav_twr.h"
#include "wpmanager/t_nav_group.h"
#include "wpmanager/t_nav_group_internal.h"
#include "wpm_raw_store.h"

namespace {

U16 s_group = NAV_ID_NONE;
std::vector<U16> s_ids;


// Records go straight into the tables (memory only): a full store by the
// store's own functions would take minutes of file writes.
void FillOnce()
{
    if (s_group != NAV_ID_NONE)
        return;
    char tmpl[] = "/tmp/tarrow-wpmbench-XXXXXX";
    const std::string root = mkdtemp(tmpl);
    H_DATABASE_vInit();
    H_DATABASE_bUpdateValueU32(FOURCC("CCST"), 3, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FOURCC("IDTM"), 1600000000, P_NORMAL);
    T_NAV_NVRAM_vSetRoot(root.c_str());
    T_NAV_vInitTracksWaypointsRoutes();
    U32 slot = 0;
    auto freeSlot = [&] {
        while (T_NAV_pGetWaypoint(slot)->u8Status != WPT_STATUS_FREE)
            slot++;
        return slot++;
    };
    for (U32 i = 0; i < 2700; i++) {
        const U32 s = freeSlot();
        WAYPOINT* w = T_NAV_pGetWaypoint(s);
        memset(w, 0, sizeof *w);
        w->u8Status = WPT_STATUS_STORED;
        w->u32DateTime = 1500000000 + i;
        // Names in no particular order.
        snprintf(w->sName, sizeof w->sName, "W%05u", (i * 7919u) % 100000u);
        s_ids.push_back((U16)s);
    }
    for (U32 r = 0; r < NAV_MAX_ROUTES; r++) {
        ROUTE* rt = T_NAV_pGetRoute(r);
        memset(rt, 0, sizeof *rt);
        rt->nCount = 2;
        rt->u32DateTime = 1500000000 + r;
        rt->anWaypoint[0] = s_ids[r];
        rt->anWaypoint[1] = s_ids[r + 1];
        snprintf(rt->sName, sizeof rt->sName, "R%03u", (r * 37u) % 100u);
        s_ids.push_back((U16)(NAV_ID_ROUTE_BASE + r));
    }
    for (U32 t = 0; t < NAV_MAX_TRACKS; t++) {
        TRACK_HEADER* h = T_NAV_pGetTrackHeader(t);
        memset(h, 0, sizeof *h);
        h->u16Count = 3;
        h->u32DateTime = 1500000000 + t;
        snprintf(h->sName, sizeof h->sName, "T%03u", (t * 41u) % 100u);
        s_ids.push_back((U16)(NAV_ID_TRACK_BASE + T_NAV_GROUP_DATA_u16Getu7UnitID() + t));
    }
    std::vector<U16> linked = s_ids;
    linked.insert(linked.end(), s_ids.begin(), s_ids.begin() + 100);
    const U32 header = freeSlot();
    PutGroupBodies(header, linked, freeSlot);
    GROUP_HEADER& h = RawSlot(header)->header;
    h.u8Status = WPT_STATUS_GROUP_HEADER;
    h.u16ParentIndex = T_NAV_GROUP_DATA_nGetRootGroup();
    h.u32DateTime = 1500000000;
    strcpy(h.sName, "FULL");
    s_group = (U16)(NAV_ID_GROUP_BASE + header);
}

void BM_EnterFullestGroup(benchmark::State& state)
{
    FillOnce();
    T_NAV_GROUP_pPage()->u16MaxShowItems = GROUP_MGR_ROWS_PER_PAGE;
    for (auto _ : state)
        T_NAV_GROUP_bEnterGroup(s_group, NAV_ID_NONE);
    state.counters["ids"] = T_NAV_GROUP_pPage()->u16ListCount;
}
BENCHMARK(BM_EnterFullestGroup)->Unit(benchmark::kMicrosecond);

int PlainCmp(const void* a, const void* b) { return (int)*(const U16*)a - (int)*(const U16*)b; }

// The peer: the C library's qsort of the same ids.
void BM_QsortIds(benchmark::State& state)
{
    FillOnce();
    std::vector<U16> work(s_ids.size());
    for (auto _ : state) {
        state.PauseTiming();
        // The listed order: ids as the bodies hold them, reversed so there is work.
        for (size_t i = 0; i < s_ids.size(); i++)
            work[i] = s_ids[s_ids.size() - 1 - i];
        state.ResumeTiming();
        qsort(work.data(), work.size(), sizeof(U16), PlainCmp);
        benchmark::DoNotOptimize(work.data());
    }
    state.counters["ids"] = (double)work.size();
}
BENCHMARK(BM_QsortIds)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
