#include "chartengine/plt_patterns.h"

#include "chartengine/pl_line.h"
#include "graphics/gr_art.h"

ERRORCODE plt_InstallPatternsAndBitmaps(void)
{
    // Slot-0 patterns 255 and 254 are drawn by the chart's own line styles.
    ERRORCODE e = gr_SetPatternLineHooks(gf_DrawUndulatedLine, gf_DrawCrossLine);
    if (GR_bIsError(e))
        return e;
    e = GR_ART_eInstallSets(GR_ART_asChartBitmaps, GR_ART_nChartBitmaps, true);
    return GR_bIsError(e) ? e : GR_ART_eInstallSets(GR_ART_asChartPatterns, GR_ART_nChartPatterns, false);
}
