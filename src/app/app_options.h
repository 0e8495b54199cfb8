// Command-line options of the program, set only while main reads them. The
// switches lower layers read live with them: the log's in kernel/l_log.h,
// the tasks' in kernel/l_task.h, the drivers' in platform/p_options.h.
#pragma once
#include "kernel/l_types.h"

extern U64 opt_sleeper;
extern BOOLEAN opt_fake_transducer;
extern const char* model_string;

// Reads the words of the command line; a bad word ends the process (status 1).
void L_OPTIONS_vParse(int argc, char** argv);
