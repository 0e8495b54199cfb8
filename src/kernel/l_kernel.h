// The kernel's start.
#pragma once

// Creates every kernel object of the configuration, in order.
void L_KERNEL_vInit(void);
