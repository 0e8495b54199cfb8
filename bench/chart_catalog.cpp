// The chart-select catalogue scan of a card with 500 lake folders (it runs at
// every card insertion), written once by the lake card writer, logs off and on.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "chart/u_chart_catalog.h"
#include "core/h_database.h"
#include "kernel/l_log.h"

namespace {

struct Card {
    std::string root;
    Card()
    {
        root = std::string(P_tmpdir) + "/bench-catalog-" + std::to_string(getpid());
        const std::string cmd = std::string(TARROW_PYTHON) + " " + TARROW_LAKECARD_PY + " " + root +
                                "/mnt/mmc0 --no-text --lakes 500 >/dev/null";
        if (std::system(cmd.c_str()) != 0)
            abort();
        setenv("TARROW_DEVROOT", root.c_str(), 1);
        H_DATABASE_vInit();
    }
    ~Card()
    {
        const std::string cmd = "rm -rf " + root;
        if (std::system(cmd.c_str()) != 0) {
        }
    }
};

Card& TheCard()
{
    static Card c;
    return c;
}

void Scan(benchmark::State& state)
{
    TheCard();
    opt_nolog = state.range(0) == 0 ? TRUE : FALSE;
    BOOLEAN cs0, cs1, g0, g1;
    for (auto _ : state) {
        U_CHART_GENERIC_vSetupChartSelect(1, 0, &cs0, &cs1, &g0, &g1);
        benchmark::DoNotOptimize(cs0);
    }
    opt_nolog = FALSE;
    state.counters["records"] = U_CHART_GENERIC_u32NumOfRecords();
}
BENCHMARK(Scan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->ArgName("log");

} // namespace

BENCHMARK_MAIN();
