// A chart file of arbitrary bytes drawn as the chart view draws it: the map
// directory read, then every map of it (up to four) set up and each layer's
// features drawn with their coordinate runs, symbols and texts, in two
// detail settings. Nothing may crash, hang or read outside the file.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "chart/u_chart_cache.h"
#include "chart/u_chart_render.h"
#include "core/h_database.h"
#include "geo/u_convert.h"
#include "graphics/gr_context.h"
#include "kernel/l_kernel.h"

namespace {

constexpr SINT W = 320, H = 240;
constexpr SINT MAX_MAPS = 4;

std::string folder;
std::string path;

void RemoveFiles()
{
    unlink(path.c_str());
    rmdir((folder + "/RUDIRARA/CHARTS").c_str());
    rmdir((folder + "/RUDIRARA").c_str());
    rmdir(folder.c_str());
}

void SetUp()
{
    char tmpl[] = "/tmp/tarrow-chartdraw-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    folder = dir ? dir : "";
    mkdir((folder + "/RUDIRARA").c_str(), 0755);
    mkdir((folder + "/RUDIRARA/CHARTS").c_str(), 0755);
    path = folder + "/RUDIRARA/CHARTS/TESTCARD.NV2";
    atexit(RemoveFiles);
    L_KERNEL_vInit();
    H_DATABASE_vInit();
    U_CONVERT_vInitialiseConversionUtility();
    U_CHART_CACHE_vInit();
    U_CHART_RENDER_eInstallArt(PL_DISPMODE_DAY);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::once_flag once;
    std::call_once(once, SetUp);
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        return 0;
    fwrite(data, 1, size, f);
    fclose(f);

    U_CHART_CACHE_vInit(); // closes the last input's file
    MAPHEADER2 headers[MAX_MAPS] = {};
    SINT chartId = -1, maps = 0;
    if (U_CHART_RENDER_eOpenCardFolder(folder.c_str(), &chartId, headers, MAX_MAPS, &maps) != CH2_STATUS_SUCCESS)
        return 0;
    static std::vector<U32> words((size_t)W * H / 2);
    GR_CONTEXT gc{};
    gr_InitGC(&gc, W, H, words.data());
    for (SINT m = 0; m < maps && m < MAX_MAPS; m++)
        for (const PL_CHARTDETAIL detail : {PL_STANDARD, PL_DETAILED}) {
            U_CHART_RENDER_VIEW view;
            U_CHART_RENDER_vDefaultView(&view);
            view.s32MapIndex = m;
            view.eDetail = detail;
            view.dRotationDeg = detail == PL_DETAILED ? 30.0 : 0.0;
            U_CHART_RENDER_eDraw(chartId, &headers[m], &view, &gc, W, H);
        }
    return 0;
}
