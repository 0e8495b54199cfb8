// Map view choice: which map of which open chart file serves a view of a
// given scale and centre, how well, and the engine's map context for it. The
// background render, the cache's suitability test, the fast render and the
// chart-object information all use this one choice.
#pragma once
#include "chart/t_chart_types.h"
#include "chart/u_chart_cache.h"
#include "chartengine/ch2_types.h"
#include "kernel/l_types.h"

// Chooses the map and prepares pMapContext: 0x80000000, 0x10008108 when no map fits, or the engine's error.
// pnSuitability and pbCovered may be NULL.
ERRORCODE T_CHART_eChooseView(CHART_FILETYPE eChartFileType, S32 nChartScale, const POINT* pptCenterMM,
                              MAPCONTEXT2* pMapContext, POINT* pptCenterRel, S32 nAllowedOverzoomLevels,
                              S32* pnSuitability, BOOLEAN* pbCovered, BOOLEAN bOldEyes);
// First open chart's resource context of that device id; FALSE and NULL for -1 or none.
BOOLEAN T_CHART_bGetResourceContext(RESOURCECONTEXT2** pResourceContext, SINT nChartId);
// Map directory of an open chart; FALSE and NULL for -1 or an empty entry.
BOOLEAN T_CHART_bGetMapDirectory(MAPDIRECTORY2** pMapDirectory, int nChartId);
// Map context of the current pane for the chart-object information screens.
BOOLEAN T_CHART_bGetCurrentMapContext(CHART_FILETYPE eChartFileType, const POINT* pptCenterMM,
                                      MAPCONTEXT2* pMapContext, RESOURCECONTEXT2** ppResourceContext);
