#pragma once

#include "tool_args.h"

// chartinfo --fill ROOT LAT,LON [...]: the information screen's whole fill.
int ChartInfoFill(tool::Args& args);
