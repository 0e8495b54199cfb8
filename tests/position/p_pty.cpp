/*
 * Gives the task tests three serial lines and a way to run code as kernel tasks. Open makes three
 * raw pseudo-terminals, links each slave name at a board device path under a fresh temporary root
 * and exports that root as TARROW_DEVROOT. Write, Read and Baud then work on the master ends, so
 * Open must come first and Close undoes it. Test bodies run as tasks through per-task slots
 * holding a closure and a done flag, reached by one template entry per task number.
 */
#include "p_pty.h"

#include <array>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "kernel/l_task.h"
#include "platform/p_ids.h"
#include "support/t_support.h"

namespace ptest {
namespace {

const char* const kDevices[3] = {"/dev/ttyO4", "/dev/ttyO1", "/dev/ttyO3"};

std::function<void()> g_body[ntasks + 1];
std::atomic<bool> g_done[ntasks + 1];

// A task entry is a plain function pointer, so each task number gets its own instantiation that
// runs slot N and then raises the done flag that RunAsTask polls.
template <int N> void Entry()
{
    g_body[N]();
    g_done[N].store(true);
}
template <int... N> constexpr auto MakeEntries(std::integer_sequence<int, N...>)
{
    return std::array<TASK_ENTRY, sizeof...(N)>{&Entry<N>...};
}
const auto g_entries = MakeEntries(std::make_integer_sequence<int, ntasks + 1>{});

// Body and done are set before the entry is installed and started, so the new thread never runs a
// stale closure or reports a stale finish.
void Start(TASK t, std::function<void()> body)
{
    g_body[t] = std::move(body);
    g_done[t].store(false);
    L_TASK_SetEntry(t, g_entries[t]);
    // A thread that ended a moment ago may still hold its slot.
    WaitFor([t] { return L_TASK_Start(t) != -lsTASK_START; });
}

} // namespace

bool PtyRig::Open()
{
    root = tsupport::MakeTempDir("pty");
    for (size_t& n : written_)
        n = 0;
    if (root.empty() || mkdir((root + "/dev").c_str(), 0755) != 0)
        return false;
    for (int i = 0; i < 3; i++) {
        // grantpt and unlockpt must succeed before the slave side can be opened; any failure
        // returns false and leaves the earlier terminals for Close to shut.
        master_[i] = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_[i] < 0 || grantpt(master_[i]) != 0 || unlockpt(master_[i]) != 0)
            return false;
        struct termios t;
        tcgetattr(master_[i], &t);
        // Raw mode, so bytes pass without echo or line editing.
        cfmakeraw(&t);
        tcsetattr(master_[i], TCSANOW, &t);
        // Each link is root plus a path under /dev, which is why root/dev is made first.
        if (symlink(ptsname(master_[i]), (root + kDevices[i]).c_str()) != 0)
            return false;
    }
    setenv("TARROW_DEVROOT", root.c_str(), 1);
    return true;
}

void PtyRig::Close()
{
    for (int& fd : master_) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
    unsetenv("TARROW_DEVROOT");
    if (!root.empty())
        tsupport::RemoveTree(root);
    root.clear();
}

void PtyRig::Write(int uart, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        // Partial writes are resumed; a failed or zero write stops quietly, and written_ counts
        // only what went through.
        const ssize_t n = write(master_[uart], bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return;
        done += (size_t)n;
        written_[uart] += (size_t)n;
    }
}

std::string PtyRig::Read(int uart, size_t n, int ms)
{
    std::string out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(tsupport::ScaledMs(ms));
    while (out.size() < n && std::chrono::steady_clock::now() < end) {
        struct pollfd p = {master_[uart], POLLIN, 0};
        // Polls in 5 ms steps so the deadline is checked often; one read takes up to 256 bytes, so
        // more than n may come back.
        if (poll(&p, 1, 5) > 0 && (p.revents & POLLIN)) {
            char buf[256];
            const ssize_t got = read(master_[uart], buf, sizeof buf);
            if (got > 0)
                out.append(buf, (size_t)got);
        }
    }
    return out;
}

U32 PtyRig::Baud(int uart)
{
    struct termios t;
    if (tcgetattr(master_[uart], &t) != 0)
        return 0;
    // Only four rates map to numbers; any other speed, like a failed tcgetattr, gives 0.
    switch (cfgetospeed(&t)) {
    case B4800:
        return 4800;
    case B9600:
        return 9600;
    case B38400:
        return 38400;
    case B115200:
        return 115200;
    default:
        return 0;
    }
}

bool WaitFor(const std::function<bool()>& pred, int boundMs)
{
    return tsupport::WaitUntil(pred, boundMs);
}

void RunAsTask(TASK t, std::function<void()> body)
{
    Start(t, std::move(body));
    // Returns after the default 3000 ms bound even if the body has not finished.
    WaitFor([t] { return g_done[t].load(); });
}

void StartAsTask(TASK t, std::function<void()> body)
{
    Start(t, std::move(body));
}

void StartEntry(TASK t, TASK_ENTRY entry)
{
    L_TASK_SetEntry(t, entry);
    WaitFor([t] { return L_TASK_Start(t) != -lsTASK_START; });
}

void StopTask(TASK t)
{
    L_TASK_Terminate(t);
    // Gone once it can be started again: a no-op takes its place and ends.
    StartEntry(t, [] {});
}

} // namespace ptest
