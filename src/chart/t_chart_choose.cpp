// Map view choice. Placeholder bodies: each does nothing and answers a neutral value
// until the module is written.
#include "chart/t_chart_choose.h"

ERRORCODE T_CHART_eChooseView(CHART_FILETYPE /*eChartFileType*/, S32 /*nChartScale*/, const POINT* /*pptCenterMM*/, MAPCONTEXT2* /*pMapContext*/, POINT* /*pptCenterRel*/, S32 /*nAllowedOverzoomLevels*/, S32* /*pnSuitability*/, BOOLEAN* /*pbCovered*/, BOOLEAN /*bOldEyes*/) { return T_CHART_STATUS_NO_MAP; }
BOOLEAN T_CHART_bGetResourceContext(RESOURCECONTEXT2** /*pResourceContext*/, SINT /*nChartId*/) { return FALSE; }
BOOLEAN T_CHART_bGetMapDirectory(MAPDIRECTORY2** /*pMapDirectory*/, int /*nChartId*/) { return FALSE; }
BOOLEAN T_CHART_bGetCurrentMapContext(CHART_FILETYPE /*eChartFileType*/, const POINT* /*pptCenterMM*/, MAPCONTEXT2* /*pMapContext*/, RESOURCECONTEXT2** /*ppResourceContext*/) { return FALSE; }
