// Logging, fatal errors, exits and the orderly stop of the tasks.
#pragma once
#include "kernel/l_seam.h"
#include <atomic>

#include "kernel/l_types.h"

// Switches the program sets from its command line before the kernel starts.
// Milliseconds, 0 = off; read by the log's own thread from its start on.
extern std::atomic<U64> quit_seconds;
extern std::atomic<U32> debug_seconds; // seconds, 0 = off
// Read by every thread that logs.
extern std::atomic<BOOLEAN> opt_nolog, opt_fsync;

void log_me(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void bail_out(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void lm_exit(const char* file, int line, int status);
void ERROR_error(const char* file, U32 line, const char* description);
[[noreturn]] void U_RESET_vReset(BOOLEAN upload, BOOLEAN bootRom);
[[noreturn]] void H_SHUTDOWN_vShutdown(void);
void __rt_raise(void);
// Dumps every kernel object to the log (standard error from then on).
void LOG_vDumpKernel(void);

// The power driver's off switch, called by H_SHUTDOWN_vShutdown. The program
// installs it at start; without one the shutdown exits with status 10 itself.
typedef void (*LOG_POWER_OFF)(void);
void L_LOG_vSetPowerOff(LOG_POWER_OFF fn);

char* itoa(int value, char* out, int radix);
long atoh(const char* text);

// Entries filled at start-up (kernel/l_seam.h).
extern const L_SEAM_TABLE L_LOG_POWER_OFF_SEAM;
