// The battery task: turns the supply sample "AD05" into volts ("IVLT" and its
// box "BVLT"), raises "Low Voltage" below the user's set point ("SLBV") and
// "Input Voltage High" from 18 V, and asks the keyboard task for an orderly
// shutdown when the filtered supply falls below 8 V.
#pragma once
#include "kernel/l_types.h"

// Entry of BATTTASK (mailbox 25, published as "TBAT").
void T_BATTERY_vMain(void);

// The supply in volts of a published sample (the reading shifted left by 4),
// in 0.01 V steps.
float T_BATTERY_fSampleToVolts(U32 u32Sample);
