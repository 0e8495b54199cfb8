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
// "--help" among the words.
bool L_OPTIONS_bHelpAsked(int argc, char** argv);
// The usage line of the command line's words, on standard error.
void L_OPTIONS_vPrintUsage(void);
// A command line that cannot run: the text and the usage on standard error,
// the text in the log, status 1.
[[noreturn]] void L_OPTIONS_vRefuse(const char* text);
