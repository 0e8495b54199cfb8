// Water speed from the paddle wheel.
#pragma once
#include "kernel/l_types.h"

void H_SPEED_vInit(void);
// Speed in the internal unit since the previous call; TRUE when plausible.
BOOLEAN H_SPEED_bGetSpeed(float* pfData);
