// The chart-source state of u_chart_generic for the test support of the
// libraries above it, which cannot open a lake chart card to get there.
#pragma once
#include "chart/u_chart_generic.h"
#include "lakechart/chart_lib.h"

// The kind of the open chart instance, as if a source of that kind had been opened.
void U_CHART_GENERIC_vSetSourceModeInternal(U_CHART_GENERIC_CHART_SOURCE_MODE eMode);
// A lake-chart instance held by the switch as if an open had created it: the
// source, the instance and the listing's text buffer (the caller owns the
// instance and the library heap).
void U_CHART_GENERIC_vAdoptShoalbookInstanceInternal(ClInstanceHandle hInstance);
