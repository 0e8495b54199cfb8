// Command-line options of the program, set only while main reads them.
#pragma once
#include <atomic>

#include "kernel/l_config.h"

extern BOOLEAN task_disabled[ntasks];
// Milliseconds, 0 = off; read by the log's own thread from its start on.
extern std::atomic<U64> quit_seconds;
extern std::atomic<U32> debug_seconds; // seconds, 0 = off
extern U32 opt_fakekey;
extern U64 opt_sleeper;
// Read by every thread that logs.
extern std::atomic<BOOLEAN> opt_nolog, opt_fsync;
extern BOOLEAN opt_noadc, opt_fake_transducer, opt_nodisclaimer, opt_notone;
extern std::atomic<BOOLEAN> bStartupTaskInitialized;
extern const char* model_string;

// Reads the words of the command line; a bad word ends the process (status 1).
void L_OPTIONS_vParse(int argc, char** argv);
// Creates every kernel object of the configuration, in order.
void L_KERNEL_vInit(void);
