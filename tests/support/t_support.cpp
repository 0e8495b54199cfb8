#include "t_support.h"

#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>

#include <chrono>
#include <filesystem>
#include <thread>

namespace tsupport {
// Under /tmp whatever TMPDIR says: the folders become device roots and card
// folders whose paths the unit keeps in 128-byte names, as on the board, so a
// long TMPDIR would turn into refused paths.
std::string MakeTempDir(const std::string& tag)
{
    std::string tmpl = "/tmp/tarrow-" + tag + "-XXXXXX";
    char* p = mkdtemp(tmpl.data());
    return p ? std::string(p) : std::string();
}

// The folder of the process that started this one ("<pid>:<folder>"), for a
// death test's child: started again from the program's start, it ends without
// running exit handlers, so its folder goes inside its parent's.
constexpr const char* kParentDir = "TARROW_TEST_PROCESS_DIR";

const std::string& ProcessTempDir()
{
    static const std::string dir = [] {
        const std::string parent = std::to_string(getppid()) + ":";
        const char* given = getenv(kParentDir);
        if (given != nullptr && std::string(given).rfind(parent, 0) == 0) {
            std::string tmpl = std::string(given + parent.size()) + "child-XXXXXX";
            if (mkdtemp(tmpl.data()) != nullptr)
                return tmpl + "/";
        }
        std::string made = MakeTempDir("p" + std::to_string(getpid()));
        if (made.empty())
            return std::string("/tmp/");
        static std::string removed;
        static pid_t owner;
        removed = made;
        owner = getpid();
        // A forked child that exits leaves its parent's folder alone.
        atexit([] {
            if (getpid() == owner)
                RemoveTree(removed);
        });
        setenv(kParentDir, (std::to_string(getpid()) + ":" + made + "/").c_str(), 1);
        return made + "/";
    }();
    return dir;
}

void RemoveTree(const std::string& path)
{
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

std::string SourceFile(const char* pcFile)
{
    std::string file = pcFile;
    if (!file.empty() && file[0] == '/')
        return file;
    const size_t at = file.find("tests/");
    return at == std::string::npos ? file : std::string(TARROW_SOURCE_ROOT "/") + file.substr(at);
}

double LoadScale()
{
    // The 1-minute average lags a load that has just begun (a test started
    // with the rest of a parallel run sees the quiet minute before it): the
    // threads runnable now (this one aside) count as well.
    double load = 0;
    int running = 0;
    FILE* f = fopen("/proc/loadavg", "r");
    if (f == nullptr)
        return 1.0;
    double five = 0, fifteen = 0;
    const int fields = fscanf(f, "%lf %lf %lf %d", &load, &five, &fifteen, &running);
    fclose(f);
    const bool read = fields >= 1;
    if (fields == 4)
        load = std::max(load, (double)(running - 1));
    cpu_set_t cpus;
    int n = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
    if (n <= 0)
        n = (int)std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
    return read ? std::clamp(load / n, 1.0, kMaxLoadScale) : 1.0;
}

int ScaledMs(int ms)
{
    static const double scale = [] {
        const char* text = getenv("TARROW_TEST_TIME_SCALE");
        const double f = text != nullptr ? strtod(text, nullptr) : 1.0;
        return f >= 1.0 ? f : 1.0;
    }();
    // The machine's load, looked at as each wait begins: ctest running more
    // entries than there are cores (or other work) stretches them all.
    return (int)(ms * std::max(scale, LoadScale()));
}

bool WaitUntil(const std::function<bool()>& pred, int limitMs, int pollMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ScaledMs(limitMs));
    while (std::chrono::steady_clock::now() < end) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    }
    return pred();
}
}
