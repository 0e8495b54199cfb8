// The program runner behind GTIME_bSetTimeWithNtpServer, replaceable so the
// argument vector can be watched without running anything.
#pragma once
#include "kernel/l_types.h"

// Runs argv[0] (an absolute path) with argv, NULL-terminated; returns its exit
// status, or -1 when it could not run.
typedef int (*GTIME_RUNNER)(const char* const* argv);
// Installs a runner (NULL: the real one); returns the previous.
GTIME_RUNNER GTIME_pfnSetRunner(GTIME_RUNNER pfnRunner);
