// Chart symbol bitmaps and fill patterns of the chart raster layer.
#pragma once

// Installs the symbol bitmap tables (normal and large sets) and the fill
// patterns; once, after the raster layer's palette and fonts are set.
void plt_InstallPatternsAndBitmaps(void);
