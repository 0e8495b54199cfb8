// Port services on the dense written section (5,000 sites and the fixture's
// own) through a warm block cache: the chart symbols' walk over every site,
// the nearest five by rhumb line and by planar distance, a by-name prefix
// query, and the query's own table each search takes. Yardstick: the nearest
// five by a brute-force scan over the sites in memory with GeographicLib's
// rhumb inverse.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chart/u_chart_cache.h"
#include "geo/nv_calc.h"
#include "portinfo/bp_query.h"

#ifdef TARROW_HAVE_GEOGRAPHICLIB
#include <GeographicLib/Rhumb.hpp>
#endif

namespace {

// Built once through F(). It generates a card with 5,000 sites into a temp dir and opens its BP2
// file through the chart cache. It then reads the table into `table` and sets the language and
// filters. Each site's position is also kept in degrees for the yardstick.
struct Fixture {
    BPTABLE table;
    std::vector<POSITION> sites; // degrees, for the yardstick
    bool ok = false;

    Fixture()
    {
        char dir[] = "/tmp/bench_port_XXXXXX";
        // On any failure here `ok` stays false, and every benchmark skips.
        if (mkdtemp(dir) == nullptr)
            return;
        const std::string cmd = std::string(TARROW_PYTHON) + " " + TARROW_CHARTCARD_PY +
                                " --port-services --bp-plain --bp-sites 5000 " + dir + " >/dev/null";
        if (std::system(cmd.c_str()) != 0)
            return;
        U_CHART_CACHE_vInit();
        const std::string path = std::string(dir) + "/RUDIRARA/CHARTS/TESTCARD.BP2";
        const U32 slot = U_CHART_CACHE_u32OpenChartFile(DEVICE_MOVINAND, path.c_str(), CHART_FILETYPE_BP2);
        bp_ResetBPTable(&table);
        bp_SetBluePagesStatus(&table, 3, 0);
        // The table is read only from a valid cache slot.
        if (slot == U_CHART_CACHE_NO_SLOT || bp_ReadBPTableAddr(&table, (SINT)slot) != BP_OK)
            return;
        bp_SetLanguage(&table, 1);
        bp_SetSiteFilters(&table, GENERIC_SITE, ALL_SITES, nullptr);
        // Records are numbered from 1 to nrecords inclusive.
        for (SLONG c = 1; c <= table.SiteDataTab.nrecords; c++) {
            SLONG xy[2];
            // A site whose coordinates fail to read is still pushed at (0, 0), so sites[i] always
            // stands for record i + 1.
            POSITION p = {0, 0};
            if (bp_GetPortCoord(&table, c, xy) == BP_OK) {
                const POINT pt = {xy[0], xy[1]};
                nv_MeterToDegr(&pt, &p);
            }
            sites.push_back(p);
        }
        ok = true;
    }
};

Fixture& F()
{
    static Fixture f;
    return f;
}

void BM_SymbolWalk(benchmark::State& state)
{
    Fixture& f = F();
    if (!f.ok) {
        state.SkipWithError("no fixture");
        return;
    }
    for (auto _ : state) {
        int drawn = 0;
        // Filters are reset each round so the walk sees every site whatever an earlier benchmark
        // left set.
        bp_SetSiteFilters(&f.table, GENERIC_SITE, ALL_SITES, nullptr);
        for (SLONG c = 1; c <= f.table.SiteDataTab.nrecords; c++) {
            SITE_QUALIFIER q;
            // Only ports, tide stations and current stations are counted, and only those whose
            // coordinates read.
            if (bp_GetSiteQualifier(&f.table, c, &q) != BP_OK || (q != PORT && q != TIDE_STATION && q != CURRENT_STATION))
                continue;
            SLONG xy[2];
            drawn += bp_GetPortCoord(&f.table, c, xy) == BP_OK;
        }
        benchmark::DoNotOptimize(drawn);
    }
    state.SetLabel(std::to_string(f.table.SiteDataTab.nrecords) + " sites");
}
BENCHMARK(BM_SymbolWalk)->Unit(benchmark::kMillisecond);

// One body times both nearest-five queries on the same fixed point. The list has room for one more
// entry than the five asked.
template <ERRORCODE (*Query)(BPTABLE*, SLONG, SLONG, SLONG*, SINT)> void BM_Nearest5(benchmark::State& state)
{
    Fixture& f = F();
    if (!f.ok) {
        state.SkipWithError("no fixture");
        return;
    }
    // The qualifier and type are set on the shared table directly, overriding what a previous
    // benchmark's filter call left.
    f.table.SiteQual = GENERIC_SITE;
    f.table.SiteType = ALL_SITES;
    SLONG list[6];
    for (auto _ : state) {
        Query(&f.table, 1050000, 6050000, list, 5);
        benchmark::DoNotOptimize(list[1]);
    }
}
BENCHMARK_TEMPLATE(BM_Nearest5, bp_GetClosestPortCodes)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Nearest5, bp_SmartGetClosestPortCodes)->Unit(benchmark::kMicrosecond);

void BM_ByNamePrefix(benchmark::State& state)
{
    Fixture& f = F();
    if (!f.ok) {
        state.SkipWithError("no fixture");
        return;
    }
    f.table.SiteQual = GENERIC_SITE;
    f.table.SiteType = ALL_SITES;
    SLONG list[1 + 20];
    UINT32 range[2];
    for (auto _ : state) {
        bp_GetPortCodesByName(&f.table, "dense 031", 0, range, 1, list, 20);
        benchmark::DoNotOptimize(list[0]);
    }
}
BENCHMARK(BM_ByNamePrefix)->Unit(benchmark::kMicrosecond);

void BM_Nearest5Yardstick(benchmark::State& state)
{
    Fixture& f = F();
    if (!f.ok) {
        state.SkipWithError("no fixture");
        return;
    }
#ifdef TARROW_HAVE_GEOGRAPHICLIB
    // The brute-force peer measures a rhumb distance from the same point to every site in memory.
    // Sites stored at (0, 0) after a failed read are included.
    const GeographicLib::Rhumb& rhumb = GeographicLib::Rhumb::WGS84();
    state.SetLabel("GeographicLib Rhumb::Inverse, brute force");
    POSITION p;
    const POINT P = {1050000, 6050000};
    nv_MeterToDegr(&P, &p);
    for (auto _ : state) {
        std::pair<double, int> best[5];
        for (auto& b : best)
            b = {1e300, 0};
        for (size_t i = 0; i < f.sites.size(); i++) {
            double s12 = 0, azi = 0;
            rhumb.Inverse(p.lat, p.lon, f.sites[i].lat, f.sites[i].lon, s12, azi);
            // best stays sorted ascending, so best[4] is the worst kept. A closer site replaces
            // it, and the sort restores order by distance, then index.
            if (s12 < best[4].first) {
                best[4] = {s12, (int)i};
                std::sort(best, best + 5);
            }
        }
        benchmark::DoNotOptimize(best[0].second);
    }
#else
    state.SkipWithError("GeographicLib not found");
#endif
}
BENCHMARK(BM_Nearest5Yardstick)->Unit(benchmark::kMicrosecond);

// A query's own table as each search and symbol walk takes it, and the whole
// table for comparison; then the nearest port on a table taken for it, as
// the INFO key asks.
void BM_QueryTable(benchmark::State& state)
{
    Fixture& f = F();
    if (!f.ok) {
        state.SkipWithError("no fixture");
        return;
    }
    auto q = std::make_unique<BPTABLE>();
    for (auto _ : state) {
        // Arg 1 takes the query's part through BP_vCopyQueryTable. Arg 0 copies the whole struct
        // as the reference.
        if (state.range(0) != 0)
            BP_vCopyQueryTable(q.get(), &f.table);
        else
            memcpy(q.get(), &f.table, sizeof f.table);
        benchmark::DoNotOptimize(q.get());
        benchmark::ClobberMemory();
    }
    state.SetLabel(state.range(0) != 0 ? "the query's part" : "whole table");
}
BENCHMARK(BM_QueryTable)->Arg(1)->Arg(0)->Unit(benchmark::kNanosecond);

void BM_NearestPortOnItsOwnTable(benchmark::State& state)
{
    Fixture& f = F();
    if (!f.ok) {
        state.SkipWithError("no fixture");
        return;
    }
    auto q = std::make_unique<BPTABLE>();
    SLONG list[2];
    for (auto _ : state) {
        // A fresh copy each round, narrowed to PORT, leaves the shared table's filters untouched
        // for the other benchmarks.
        BP_vCopyQueryTable(q.get(), &f.table);
        bp_SetSiteFilters(q.get(), PORT, ALL_SITES, nullptr);
        // Asks for one port, with list sized for one entry beyond it.
        bp_GetClosestPortCodes(q.get(), 1050000, 6050000, list, 1);
        benchmark::DoNotOptimize(list[1]);
    }
}
BENCHMARK(BM_NearestPortOnItsOwnTable)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
