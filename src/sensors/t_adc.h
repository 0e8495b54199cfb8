// The analog-input task: samples the board's three analog inputs about once a
// second, and at once on any mail, publishing the raw samples ("AD05" supply,
// "AD00" external temperature, "AD02" transducer temperature).
#pragma once
#include "kernel/l_types.h"

// Entry of ADCTASK.
void T_ADC_vMain(void);
// One round of the task's loop after its wait: any mail disposed of, then a
// sample (which the driver itself limits to one per 500 ms).
void T_ADC_vServe(void);
