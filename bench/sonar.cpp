// Per-ping sonar column kernels on columns of 1,024 to 16,384 samples: the
// resampling up (to twice the length) and down (to a third) against
// libsamplerate's linear converter on the same columns, and the matched
// filter against a correlation with the same 64 weights through FFTW, when
// those libraries are there; categorising against a bare 256-entry table
// lookup (the floor).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <vector>

#include "sensors/s_fresample.h"
#include "sensors/s_grayscale.h"
#include "sensors/s_matchedfilter.h"

#ifdef TARROW_HAVE_SAMPLERATE
#include <samplerate.h>
#endif
#ifdef TARROW_HAVE_FFTW
#include <fftw3.h>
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

// 200 kHz, 20 cycles, stretched 34 times: the row for 2 samples.
void BM_MatchedFilter(benchmark::State& state)
{
    const U32 n = (U32)state.range(0);
    const std::vector<U8> in = Column(n);
    std::vector<U8> out(n);
    for (auto _ : state) {
        S_MATCHEDFILTER_vFilter(in.data(), out.data(), n, 200000, 20, 34);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_MatchedFilter)->Apply(ResampleArgs);

// The longest pulse: all 64 weights at work.
void BM_MatchedFilterLongPulse(benchmark::State& state)
{
    const U32 n = (U32)state.range(0);
    const std::vector<U8> in = Column(n);
    std::vector<U8> out(n);
    for (auto _ : state) {
        S_MATCHEDFILTER_vFilter(in.data(), out.data(), n, 1000, 200, 20);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_MatchedFilterLongPulse)->Apply(ResampleArgs);

#ifdef TARROW_HAVE_FFTW
// The same correlation by FFT: column and reversed weights transformed once
// per ping (the plans made beforehand), multiplied, transformed back.
void BM_PeerFftCorrelation(benchmark::State& state)
{
    const U32 n = (U32)state.range(0);
    const U32 size = n + S_MATCHEDFILTER_WEIGHTS;
    const std::vector<U8> in = Column(n);
    std::vector<U8> out(n);
    double* x = fftw_alloc_real(size);
    double* y = fftw_alloc_real(size);
    fftw_complex* X = fftw_alloc_complex(size / 2 + 1);
    fftw_complex* W = fftw_alloc_complex(size / 2 + 1);
    fftw_plan fwd = fftw_plan_dft_r2c_1d((int)size, x, X, FFTW_ESTIMATE);
    fftw_plan back = fftw_plan_dft_c2r_1d((int)size, X, y, FFTW_ESTIMATE);
    // The weights reversed, so the product is a correlation.
    std::vector<double> w(size, 0.0);
    const S8* row = as8FilterWeights[1];
    for (U32 k = 0; k < S_MATCHEDFILTER_WEIGHTS; k++)
        w[(size - k) % size] = row[k];
    fftw_plan wplan = fftw_plan_dft_r2c_1d((int)size, w.data(), W, FFTW_ESTIMATE);
    fftw_execute(wplan);
    for (auto _ : state) {
        for (U32 i = 0; i < size; i++)
            x[i] = i < n ? in[i] : 0.0;
        fftw_execute(fwd);
        for (U32 i = 0; i < size / 2 + 1; i++) {
            const double re = X[i][0] * W[i][0] - X[i][1] * W[i][1];
            const double im = X[i][0] * W[i][1] + X[i][1] * W[i][0];
            X[i][0] = re;
            X[i][1] = im;
        }
        fftw_execute(back);
        for (U32 i = 0; i < n; i++) {
            const double acc = y[i] / size;
            out[i] = acc > 32767 ? 255 : acc < -127 ? 0 : (U8)(acc / 128);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
    fftw_destroy_plan(wplan);
    fftw_destroy_plan(fwd);
    fftw_destroy_plan(back);
    fftw_free(x);
    fftw_free(y);
    fftw_free(X);
    fftw_free(W);
}
BENCHMARK(BM_PeerFftCorrelation)->Apply(ResampleArgs);
#endif

void BM_Categorize(benchmark::State& state)
{
    const U32 n = (U32)state.range(0);
    const std::vector<U8> in = Column(n);
    static COLOR palette[256];
    gCOLOR_pcolColorTable = palette;
    static GRAYSCALE_TABLE table = {};
    static S32 levels[256];
    table.ps32IndexTable = levels;
    S_GRAYSCALE_vCreateGrayScaleTableContrast(table.acColor, levels, 32, 20, 200, 10, 20);
    table.ePostProcessMode = POST_PROCESS_NONE;
    std::vector<COLOR> out(n);
    for (auto _ : state) {
        S_GRAYSCALE_vCategorize(in.data(), out.data(), nullptr, n, &table, 0, 0);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_Categorize)->Apply(ResampleArgs);

void BM_FloorTableLookup(benchmark::State& state)
{
    const U32 n = (U32)state.range(0);
    const std::vector<U8> in = Column(n);
    COLOR lut[256];
    for (U32 i = 0; i < 256; i++)
        lut[i] = (COLOR)i;
    std::vector<COLOR> out(n);
    for (auto _ : state) {
        for (U32 i = 0; i < n; i++)
            out[i] = lut[in[i]];
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FloorTableLookup)->Apply(ResampleArgs);

} // namespace

BENCHMARK_MAIN();
