#pragma once

// chartinfo --fill ROOT LAT,LON [...]: the information screen's whole fill.
int ChartInfoFill(int argc, char** argv);
