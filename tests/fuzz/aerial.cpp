// An aerial-photo chart file as the photo listing reads it: paged scans of
// the photos in a view at a few ranges, with and without the level and file
// tests, the whole list, and the chart information.
#include "chart_bytes_port.h"
#include "chartengine/ap_chart.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace {

// Every picture name is on the card but those that climb out of its folder.
BOOL Present(SINT, const char* pcName)
{
    return pcName != nullptr && strstr(pcName, "..") == nullptr && pcName[0] != '/' ? TRUE : FALSE;
}

// Scans until the listing stops answering "more" (bounded).
template <typename F> void Scan(F call)
{
    AP_SECTIONCONTEXT place{};
    AP_TOPDOWN_INFO_PHOTOS photos;
    BOOL first = TRUE;
    for (int page = 0; page < 64; ++page) {
        std::memset(&photos, 0xA5, sizeof photos);
        const ERRORCODE e = call(first, &place, &photos);
        first = FALSE;
        if (e != AP_STATUS_MORE)
            break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    chartfuzz::Install(data, size);
    ap_SetCheckFile(Present);
    // The writer's grid starts at (-111000, 6446000), cells of 1000 m.
    const AP_VIEW_CORNERS views[] = {{{-111000, 6446000}, {-106000, 6451000}},
                                     {{-200000, 6000000}, {1000000, 7000000}},
                                     {{-110500, 6446500}, {-110400, 6446600}}};
    for (const AP_VIEW_CORNERS& v : views) {
        for (double range : {0.05, 1.0, 40.0})
            Scan([&](BOOL f, AP_SECTIONCONTEXT* p, AP_TOPDOWN_INFO_PHOTOS* ph) {
                return ap_GetBestTopdownPhotosInfoInViewInDevice(0, f, range, v, p, ph);
            });
        Scan([&](BOOL f, AP_SECTIONCONTEXT* p, AP_TOPDOWN_INFO_PHOTOS* ph) {
            return ap_GetTopdownPhotosInfoInView(0, f, v, p, ph);
        });
    }
    Scan([&](BOOL f, AP_SECTIONCONTEXT* p, AP_TOPDOWN_INFO_PHOTOS* ph) {
        return ap_GetTopDownHandlesInDevice(0, 40, f, p, ph);
    });
    AP_CHARTINFO info;
    ap_ChartInfo(0, &info);
    ap_SetCheckFile(nullptr);
    chartfuzz::Uninstall();
    return 0;
}
