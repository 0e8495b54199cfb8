/*
 * Defines the switches: opt_fakekey starts at (U32)-1, meaning no key, and the others start
 * zeroed.
 */
#include "platform/p_options.h"

U32 opt_fakekey = (U32)-1;
BOOLEAN opt_noadc, opt_nodisclaimer, opt_notone;
