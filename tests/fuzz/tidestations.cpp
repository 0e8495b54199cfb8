// A port-services section of arbitrary bytes through the tides interface:
// every prediction at the first sites' tide and current stations. A bad
// station block must end with a status: no crash, no hang, no read outside
// the file or the scratch buffer.
#include "card_folder.h"
#include "chart/u_chart_cache.h"
#include "portinfo/tc_tides.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

SINT Open(const uint8_t* data, size_t size)
{
    static const std::string path = fuzzcard::Root("tidestations") + "/section.bp2";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return -1;
    if (size > 0)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    U_CHART_CACHE_vInit();
    const U32 slot = U_CHART_CACHE_u32OpenChartFile(DEVICE_MOVINAND, path.c_str(), CHART_FILETYPE_BP2);
    return slot == U_CHART_CACHE_NO_SLOT ? -1 : (SINT)slot;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const SINT slot = Open(data, size);
    if (slot < 0)
        return 0;
    static BPTABLE t;
    bp_ResetBPTable(&t);
    bp_SetBluePagesStatus(&t, 3, 0);
    if (BP_bIsError(bp_ReadBPTableAddr(&t, slot)))
        return 0;
    tc_SetLocalTimeOffset(&t, 100000);
    tc_SetMagneticVariation(&t, 3.5);
    const UT_DATETIME dt{100626, 0};
    for (SLONG code = 1; code <= 6; ++code) {
        TIDE one, series[100];
        DAILY_TIDES day;
        tc_GetTideByPortCode(&t, code, {100626, 61500}, &one);
        tc_GetTidesByPortCode(&t, code, dt, 25, 5, series);
        tc_DailyTidesByPortCode(&t, code, 100626, &day);
        CURRENT c, cs[100];
        DAILY_CURRENTS cday;
        tc_GetCurrentByPortCode(&t, code, {100626, 61500}, &c);
        tc_GetCurrentsByPortCode(&t, code, dt, 24, 7, cs);
        tc_DailyCurrentsByPortCode(&t, code, 100626, &cday);
    }
    return 0;
}
