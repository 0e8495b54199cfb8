// Per-ping sonar column kernels on columns of 1,024 to 16,384 samples: the
// resampling up (to twice the length) and down (to a third) against
// libsamplerate's linear converter on the same columns, when it is there.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <vector>

#include "sensors/s_fresample.h"

#ifdef TARROW_HAVE_SAMPLERATE
#include <samplerate.h>
#endif

namespace {

std::vector<U8> Column(U32 n)
{
    std::vector<U8> c(n + 1); // and the readable byte after it
    unsigned seed = 7;
    for (U32 i = 0; i < n; i++)
        c[i] = (U8)(rand_r(&seed) & 0xFF);
    return c;
}

void ResampleArgs(benchmark::internal::Benchmark* b)
{
    for (int n = 1024; n <= 16384; n *= 4)
        b->Arg(n);
}

void BM_ResampleUp(benchmark::State& state)
{
    const U32 n = (U32)state.range(0);
    const std::vector<U8> in = Column(n);
    std::vector<U8> out(2 * n);
    for (auto _ : state) {
        S_FRESAMPLE_vFastResample(in.data(), n, n, out.data(), 2 * n);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ResampleUp)->Apply(ResampleArgs);

void BM_ResampleDown(benchmark::State& state)
{
    const U32 n = (U32)state.range(0);
    const std::vector<U8> in = Column(n);
    std::vector<U8> out(n / 3);
    for (auto _ : state) {
        S_FRESAMPLE_vFastResample(in.data(), n, n, out.data(), n / 3);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ResampleDown)->Apply(ResampleArgs);

#ifdef TARROW_HAVE_SAMPLERATE
// The peer works on floats: the column's bytes converted in and out, as a
// caller holding 8-bit columns would have to.
void Peer(benchmark::State& state, double ratio)
{
    const U32 n = (U32)state.range(0);
    const std::vector<U8> in = Column(n);
    const long outN = (long)(n * ratio);
    std::vector<float> fin(n), fout((size_t)outN + 4);
    std::vector<U8> out((size_t)outN);
    for (auto _ : state) {
        for (U32 i = 0; i < n; i++)
            fin[i] = in[i];
        SRC_DATA d = {};
        d.data_in = fin.data();
        d.data_out = fout.data();
        d.input_frames = n;
        d.output_frames = outN;
        d.src_ratio = ratio;
        src_simple(&d, SRC_LINEAR, 1);
        for (long i = 0; i < d.output_frames_gen; i++)
            out[(size_t)i] = (U8)fout[(size_t)i];
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
void BM_PeerLinearUp(benchmark::State& state) { Peer(state, 2.0); }
void BM_PeerLinearDown(benchmark::State& state) { Peer(state, 1.0 / 3.0); }
BENCHMARK(BM_PeerLinearUp)->Apply(ResampleArgs);
BENCHMARK(BM_PeerLinearDown)->Apply(ResampleArgs);
#endif

} // namespace

BENCHMARK_MAIN();
