#include "run_tarrow.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "support/t_support.h"

namespace apptest {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// The child of a test process whose other threads may hold the allocator's
// or the environment's locks at the fork may only make async-signal-safe
// calls before exec: its environment and arguments are made beforehand.
std::vector<std::string> ChildEnvironment(const std::string& devroot, const std::string& cwd, unsigned memLimitMb)
{
    const bool boundAllocations = memLimitMb > 0 && kAddressSanitizer;
    auto replaced = [&](const std::string& entry) {
        for (const char* name : {"TARROW_DEVROOT=", "TARROW_CWD=", "TZ="})
            if (entry.rfind(name, 0) == 0)
                return true;
        return boundAllocations && entry.rfind("ASAN_OPTIONS=", 0) == 0;
    };
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; e++)
        if (!replaced(*e))
            env.push_back(*e);
    env.push_back("TARROW_DEVROOT=" + devroot);
    env.push_back("TARROW_CWD=" + cwd);
    env.push_back("TZ=UTC");
    // A memory bound as a board has one: under AddressSanitizer (which
    // reserves far more address space) each allocation, else the address
    // space, set in the child.
    if (boundAllocations) {
        const char* old = getenv("ASAN_OPTIONS");
        env.push_back(std::string("ASAN_OPTIONS=") + (old != nullptr ? std::string(old) + ":" : std::string()) +
                      "max_allocation_size_mb=" + std::to_string(memLimitMb));
    }
    return env;
}

std::vector<char*> Pointers(std::vector<std::string>& strings)
{
    std::vector<char*> p;
    for (std::string& s : strings)
        p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

} // namespace

std::string DescribeStatus(int status)
{
    if (WIFEXITED(status))
        return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        const char* name = strsignal(WTERMSIG(status));
        return "killed by signal " + std::to_string(WTERMSIG(status)) + (name ? std::string(" (") + name + ")" : "");
    }
    return "status " + std::to_string(status);
}

TarrowRun::TarrowRun(const std::string& root, const std::vector<std::string>& words, bool devFolder,
                     unsigned memLimitMb)
    : root_(root)
{
    mkdir((root_ + "/devroot").c_str(), 0755);
    if (devFolder) {
        // The stand-ins the unit asks for before it starts: the frame buffer's
        // folder and the keypad FIFO (kept when the test made them).
        mkdir((root_ + "/devroot/dev").c_str(), 0755);
        mkdir((root_ + "/devroot/dev/input").c_str(), 0755);
        mkfifo((root_ + "/devroot/dev/input/event6").c_str(), 0600);
    }
    mkdir((root_ + "/app").c_str(), 0755);
    std::vector<std::string> argv{TARROW_BINARY};
    argv.insert(argv.end(), words.begin(), words.end());
    // A "quit_sec" of a minute or more is a scenario's net against a hung
    // unit, not part of what it checks (the test ends the unit itself): it
    // is stretched as far as the waits may be on a loaded machine.
    for (size_t i = 1; i + 1 < argv.size(); i++) {
        if (argv[i] != "quit_sec")
            continue;
        const long sec = atol(argv[i + 1].c_str());
        if (sec >= 60) {
            const long stretched = std::max((long)(sec * tsupport::kMaxLoadScale),
                                            (long)tsupport::ScaledMs((int)sec * 1000) / 1000);
            argv[i + 1] = std::to_string(stretched);
        }
    }
    std::string out = root_ + "/stdout", err = root_ + "/stderr";
    std::string devroot = root_ + "/devroot", cwd = root_ + "/app";
    // A previous run's output must not be taken for this one's.
    unlink(out.c_str());
    unlink(err.c_str());
    std::vector<std::string> env = ChildEnvironment(devroot, cwd, memLimitMb);
    std::vector<char*> args = Pointers(argv), envp = Pointers(env);
    struct rlimit lim;
    lim.rlim_cur = lim.rlim_max = (rlim_t)memLimitMb * 1024 * 1024;
    const bool limitSpace = memLimitMb > 0 && !kAddressSanitizer;
    pid_ = fork();
    if (pid_ == 0) {
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, 1);
        dup2(e, 2);
        if (limitSpace)
            setrlimit(RLIMIT_AS, &lim);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
}

TarrowRun::~TarrowRun()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

std::string TarrowRun::ReadFile(const std::string& path) const
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

bool TarrowRun::Ended()
{
    if (ended_)
        return true;
    if (pid_ <= 0)
        return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_)
        return false;
    ended_ = true;
    endStatus_ = status;
    pid_ = -1;
    return true;
}

bool TarrowRun::WaitWhileRunning(const std::function<bool()>& found, const std::string& what, int limitMs)
{
    bool ended = false;
    tsupport::WaitUntil([&] { return found() || (ended = Ended()); }, limitMs, 10);
    // What it wrote before its end counts.
    if (found())
        return true;
    if (!ended)
        return false;
    const std::string err = ReadFile(root_ + "/stderr");
    constexpr size_t kTail = 4000;
    ADD_FAILURE() << "the unit ended (" << DescribeStatus(endStatus_) << ") while the test waited for " << what
                  << "; its standard error " << (err.size() > kTail ? "ends" : "was") << ":\n"
                  << (err.size() > kTail ? err.substr(err.size() - kTail) : err);
    return false;
}

bool TarrowRun::WaitForOutput(const std::string& text, int limitMs)
{
    return WaitWhileRunning([&] { return ReadFile(root_ + "/stdout").find(text) != std::string::npos; },
                            "\"" + text + "\"", limitMs);
}

bool TarrowRun::WaitForOutputAfter(size_t from, const std::string& text, int limitMs)
{
    return WaitWhileRunning(
        [&] {
            const std::string out = ReadFile(root_ + "/stdout");
            return out.size() > from && out.find(text, from) != std::string::npos;
        },
        "\"" + text + "\" after byte " + std::to_string(from), limitMs);
}

std::string TarrowRun::Output() const
{
    return ReadFile(root_ + "/stdout");
}

void TarrowRun::Signal(int sig)
{
    if (pid_ > 0)
        kill(pid_, sig);
}

RunResult TarrowRun::Wait(int limitMs)
{
    RunResult r;
    tsupport::WaitUntil([&] { return Ended(); }, limitMs, 10);
    if (ended_)
        r.status = WIFEXITED(endStatus_) ? WEXITSTATUS(endStatus_) : -1;
    r.out = ReadFile(root_ + "/stdout");
    r.err = ReadFile(root_ + "/stderr");
    return r;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    for (;;) {
        size_t end = text.find("\r\n", pos);
        if (end == std::string::npos)
            break;
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

} // namespace apptest
