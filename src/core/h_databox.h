// How the data boxes sit over the chart: the setting "SDBO". Read by the
// start-up screens and the chart task.
#pragma once
#include "kernel/l_types.h"

typedef enum tag_DATA_BOXES_OPTION : U32 {
    DATA_BOXES_OFF = 0,
    DATA_BOXES_OVERLAY = 1,
    DATA_BOXES_ON = 2,
} DATA_BOXES_OPTION;
