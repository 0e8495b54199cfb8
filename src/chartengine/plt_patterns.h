// Chart symbol bitmaps and fill patterns of the chart raster layer.
#pragma once
#include "graphics/gr_context.h"

// Registers the chart symbol sets (normal and large) and the chart fill and line
// patterns with the raster layer, after its palette and fonts are set. Answers the
// first failing status, or GR_SUCCESS.
ERRORCODE plt_InstallPatternsAndBitmaps(void);
