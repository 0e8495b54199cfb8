// Hands the data-box drawing to the libraries below that call it: the layer
// forwarders of the views they own, navigation's box renderers and the chart
// view. Run once at start-up, after the chart's own services are installed.
#pragma once

void T_INFO_vInstallDrawingHooks(void);
