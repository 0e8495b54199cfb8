#include "chartengine/plt_patterns.h"

#include "graphics/gr_art.h"
#include "graphics/gr_symbol.h"

ERRORCODE plt_InstallPatternsAndBitmaps(void)
{
    for (SINT i = 0; i < GR_ART_nChartBitmaps; i++) {
        const GR_ART_SET& s = GR_ART_asChartBitmaps[i];
        ERRORCODE e = gr_InitBitmap(s.pData, s.nSlot, s.nWidth, s.nHeight, s.nBytesPer, s.nCount);
        if (GR_bIsError(e))
            return e;
    }
    for (SINT i = 0; i < GR_ART_nChartPatterns; i++) {
        const GR_ART_SET& s = GR_ART_asChartPatterns[i];
        ERRORCODE e = gr_InitPattern(s.pData, s.nSlot, s.nWidth, s.nHeight, s.nBytesPer, s.nCount);
        if (GR_bIsError(e))
            return e;
    }
    return GR_SUCCESS;
}
