// The base-map update from a card: a 200 MB set (the writer's dense set in
// 64 KiB segments, each file padded to an equal share; the reader never
// looks past a segment's size) copied under temporary names, checked block by block and
// installed, against coreutils' cp and cmp of the same files. One run each;
// the card's files are read into the page cache first and each side writes
// new files, so this is the copy and check work, not the card's speed. The update ends with sync(); "cp+cmp+sync" is the same
// peer with it.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "chart/u_chart_generic.h"
#include "core/h_database.h"
#include "kernel/l_kernel.h"

namespace fs = std::filesystem;

namespace {

constexpr uintmax_t kSetBytes = 200000000;

struct Fixture {
    bool ok = false;
    std::string root, card, app, peer;
    uintmax_t bytes = 0;
    int files = 0;
    Fixture()
    {
        char dir[] = "/tmp/bench_basemap_update_XXXXXX";
        if (mkdtemp(dir) == nullptr)
            return;
        root = dir;
        card = root + "/dev/mnt/mmc0";
        app = root + "/app";
        peer = root + "/peer";
        fs::create_directories(card);
        fs::create_directories(app);
        fs::create_directories(peer);
        // Read once by the program: set before anything asks for them.
        setenv("TARROW_CWD", app.c_str(), 1);
        setenv("TARROW_DEVROOT", (root + "/dev").c_str(), 1);
        const std::string cmd = std::string("python3 ") + TARROW_SOURCE_DIR "/tools/zuzwriter.py " + card +
                                " --dense --segment-size 65536 > /dev/null";
        if (std::system(cmd.c_str()) != 0)
            return;
        for (const auto& e : fs::directory_iterator(card)) {
            (void)e;
            ++files;
        }
        const uintmax_t each = files > 0 ? kSetBytes / (uintmax_t)files : 0;
        for (const auto& e : fs::directory_iterator(card)) {
            if (e.file_size() < each)
                fs::resize_file(e.path(), each);
            bytes += fs::file_size(e.path());
        }
        // Both sides start from the card's files in the page cache.
        if (std::system(("cat " + card + "/* > /dev/null").c_str()) != 0)
            return;
        L_KERNEL_vInit();
        H_DATABASE_vInit();
        ok = true;
    }
    ~Fixture()
    {
        if (!root.empty())
            fs::remove_all(root);
    }
};

Fixture& Set()
{
    static Fixture f;
    return f;
}

void Report(benchmark::State& state)
{
    state.counters["MB"] = (double)Set().bytes / 1e6;
    state.counters["files"] = Set().files;
}

void BM_Update(benchmark::State& state)
{
    if (!Set().ok) {
        state.SkipWithError("no fixture set");
        return;
    }
    for (auto _ : state) {
        U_CHART_GENERIC_u32InitUpdateMapdata();
        if (U_CHART_GENERIC_u32UpdateVanteloEmbeddedData("/mnt/mmc0") != 0)
            state.SkipWithError("update failed");
    }
    Report(state);
}
BENCHMARK(BM_Update)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void Peer(benchmark::State& state, bool bSync)
{
    if (!Set().ok) {
        state.SkipWithError("no fixture set");
        return;
    }
    const std::string cmd = "cp " + Set().card + "/* " + Set().peer + "/ && cd " + Set().card +
                            " && for f in *; do cmp -s \"$f\" " + Set().peer + "/\"$f\" || exit 1; done" +
                            (bSync ? " && sync" : "");
    for (auto _ : state) {
        // Into an empty folder, as the update writes new files.
        state.PauseTiming();
        fs::remove_all(Set().peer);
        fs::create_directories(Set().peer);
        state.ResumeTiming();
        if (std::system(cmd.c_str()) != 0)
            state.SkipWithError("cp or cmp failed");
    }
    Report(state);
}
void BM_CpCmp(benchmark::State& state) { Peer(state, false); }
void BM_CpCmpSync(benchmark::State& state) { Peer(state, true); }
BENCHMARK(BM_CpCmp)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CpCmpSync)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
