// Runs the built program in a fake device tree and collects what it wrote.
#pragma once
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace apptest {

struct RunResult {
    int status = -1; // exit status, or -1 when it had to be killed
    std::string out, err;
};

class TarrowRun {
public:
    // Starts TARROW_BINARY with the words, TARROW_DEVROOT=root/devroot (with
    // a dev folder and the keypad FIFO unless told otherwise) and
    // TARROW_CWD=root/app.
    // memLimitMb > 0 bounds the unit's memory as a board does: its address
    // space, or under AddressSanitizer (which reserves far more address space)
    // each allocation.
    TarrowRun(const std::string& root, const std::vector<std::string>& words, bool devFolder = true,
              unsigned memLimitMb = 0);
    ~TarrowRun();
    // Polls standard output (every 10 ms) until it holds text; limitMs is
    // scaled by TARROW_TEST_TIME_SCALE (support/t_support.h). A unit that
    // ends without writing it fails the test at once, naming its exit status
    // and showing the end of its standard error; the wait is then false.
    bool WaitForOutput(const std::string& text, int limitMs = 10000);
    // The unit has written `text` so far.
    bool HasOutput(const std::string& text) const { return Output().find(text) != std::string::npos; }
    // The same for text written after the first `from` bytes of standard output.
    bool WaitForOutputAfter(size_t from, const std::string& text, int limitMs = 10000);
    // Standard output so far.
    std::string Output() const;
    void Signal(int sig);
    // Waits for the end; a process still running after (scaled) limitMs is killed.
    RunResult Wait(int limitMs = 10000);

private:
    std::string ReadFile(const std::string& path) const;
    // Polls until found() or the unit's end; the failure of a unit that
    // ended first names what was awaited.
    bool WaitWhileRunning(const std::function<bool()>& found, const std::string& what, int limitMs);
    // TRUE once the unit has ended (its status then kept for Wait).
    bool Ended();
    std::string root_;
    pid_t pid_ = -1;
    bool ended_ = false;
    int endStatus_ = 0; // as waitpid gave it
};

// A waitpid status in words: "exit status 2", "killed by signal 9 (Killed)".
std::string DescribeStatus(int status);

// The log lines of a text (split at CR LF; the CR is kept out).
std::vector<std::string> Lines(const std::string& text);

} // namespace apptest
