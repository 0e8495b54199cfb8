// One data box's value text: the speed item formatted as a box shows it
// (dictionary read, unit conversion, bounded formatting, widths in the 62 px
// face), against the floor of a bare snprintf of the same number.
#include <benchmark/benchmark.h>

#include <stdio.h>

#include "core/h_database.h"
#include "core/h_items.h"
#include "geo/u_convert.h"
#include "graphics/g_truetype.h"
#include "kernel/l_kernel.h"
#include "navigation/t_info_format.h"

namespace {

constexpr float kSpeed = 4.2f; // m/s

void Setup()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    L_KERNEL_vInit();
    G_TRUETYPE_bInit();
    U_CONVERT_vInitialiseConversionUtility();
    H_DATABASE_vInit();
    H_DATABASE_bUpdateEverythingU32(FCID_SUSP, U_KNOTS, P_NORMAL, D_UNITS, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingFloat(FCID_ISOG, kSpeed, P_NORMAL, D_SPEED, nullptr, DB_NEVER_EXPIRES);
}

void BM_InfoStrings(benchmark::State& state)
{
    Setup();
    const bool measure = state.range(0) != 0;
    const FONT_DEF* value = measure ? myriad_pro_bold_size62_font_def_ptr : nullptr;
    const FONT_DEF* units = measure ? myriad_pro_bold_size21_font_def_ptr : nullptr;
    const FONT_DEF* tenths = measure ? myriad_pro_bold_size32_font_def_ptr : nullptr;
    char text[40];
    const char* unit = nullptr;
    BOOLEAN valid = FALSE;
    for (auto _ : state) {
        S32 w = T_INFO_nInfoStrings(text, &unit, &valid, 150, FCID_ISOG, value, units, tenths, SMALL_TENTHS, 0, 12,
                                    nullptr, nullptr);
        benchmark::DoNotOptimize(w);
        benchmark::DoNotOptimize(text);
    }
    state.SetLabel(measure ? "texts and widths" : "texts only");
}
BENCHMARK(BM_InfoStrings)->Arg(0)->Arg(1);

// The floor: the converted value printed, nothing read or measured.
void BM_BareSnprintf(benchmark::State& state)
{
    char text[40];
    double knots = kSpeed / (1852.0 / 3600.0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(knots);
        int n = snprintf(text, sizeof text, "%.1f", knots);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_BareSnprintf);

} // namespace

BENCHMARK_MAIN();
