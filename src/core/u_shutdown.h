// The orderly stop of the tasks.
#pragma once
#include "kernel/l_types.h"

// Sends CMD_ID_SHUTDOWN to every task published under a "T" key, except the
// keyboard task and the keys of the zero-terminated list (may be NULL), each
// waited for up to 500 ms; the settings task last and without a time limit.
void U_SHUTDOWN_vShutdown(const FOURCHARID* keep);
