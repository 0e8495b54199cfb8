#include "chartengine/plt_patterns.h"

#include "graphics/gr_art.h"

ERRORCODE plt_InstallPatternsAndBitmaps(void)
{
    ERRORCODE e = GR_ART_eInstallSets(GR_ART_asChartBitmaps, GR_ART_nChartBitmaps, true);
    return GR_bIsError(e) ? e : GR_ART_eInstallSets(GR_ART_asChartPatterns, GR_ART_nChartPatterns, false);
}
