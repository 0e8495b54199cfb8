// Paddle-wheel pulse counter.
#pragma once
#include "kernel/l_types.h"

// Opens the counter; without one the speed stays unavailable.
void DD_SPEED_vInit(void);
// Pulses since the previous read (0 on the first read or without a device).
U32 DD_SPEED_u32GetPulses(void);
