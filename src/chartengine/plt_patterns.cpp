#include "chartengine/plt_patterns.h"

#include <atomic>

namespace {

std::atomic<bool> s_bInstalled{false};

} // namespace

void plt_InstallPatternsAndBitmaps(void)
{
    // The symbol tables arrive with the chart engine's drawing; until then
    // the raster layer has nothing to receive, so installing records only
    // that the platform is ready for them.
    s_bInstalled.store(true);
}
