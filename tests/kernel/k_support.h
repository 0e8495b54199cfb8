// Helpers of the kernel tests: tasks running a lambda, bounded polling and
// the manual clock.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "kernel/l_clock.h"
#include "kernel/l_task.h"

namespace ktest {

// Runs body as task t (a real task thread with that id).
ERC StartTask(TASK t, std::function<void()> body);

// Polls pred in 1 ms steps; false when it is still false after the bound
// (the bound only catches hangs, nothing is timed).
bool WaitUntil(const std::function<bool()>& pred, int boundMs = 5000);

// Waits until n timed waits are parked on the manual clock.
bool WaitForManualWaiters(U32 n);

// Manual clock for the life of a test.
struct ManualClock {
    ManualClock() { L_CLOCK_UseManualClock(TRUE); }
    ~ManualClock() { L_CLOCK_UseManualClock(FALSE); }
};

} // namespace ktest
