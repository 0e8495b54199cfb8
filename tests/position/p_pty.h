// Serial stand-ins for the task tests: one pseudo-terminal per UART, linked
// at the board's device paths under a temporary TARROW_DEVROOT.
#pragma once
#include <functional>
#include <string>

#include "kernel/l_kernel.h"

namespace ptest {

class PtyRig {
public:
    // Creates the folder, the three terminals and their links.
    bool Open();
    void Close();
    void Write(int uart, const std::string& bytes);
    // Bytes written to the UART since Open.
    size_t Written(int uart) const { return written_[uart]; }
    // Whatever the unit sent on the UART within ms milliseconds (scaled by
    // TARROW_TEST_TIME_SCALE), until n bytes.
    std::string Read(int uart, size_t n, int ms);
    // The rate the unit set on the UART's terminal (0 when unknown).
    U32 Baud(int uart);
    std::string root;

private:
    int master_[3] = {-1, -1, -1};
    size_t written_[3] = {0, 0, 0};
};

// Polls pred every millisecond for up to boundMs.
bool WaitFor(const std::function<bool()>& pred, int boundMs = 3000);

// Runs body as task t (a thread of the kernel's task table) and waits for it.
void RunAsTask(TASK t, std::function<void()> body);
// Starts body as task t and returns at once.
void StartAsTask(TASK t, std::function<void()> body);
// Starts task t with the given entry.
void StartEntry(TASK t, TASK_ENTRY entry);
// Asks a started task to end and waits until its thread has gone.
void StopTask(TASK t);

} // namespace ptest
