#include "platform/h_tone.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "kernel/l_clock.h"
#include "platform/p_host.h"
#include "platform/p_options.h"

namespace {

struct ToneDevice {
    int nHandle = -1;
    int nLog = -1;
    std::string logPath; // of nLog, or "" when none is open
    bool bSounding = false; // a start not yet followed by a stop
};
ToneDevice s_dev;
std::atomic<H_TONE_RECORDER> s_pfnRecorder{nullptr};

// Non-blocking, so a FIFO without a reader fails at once (ENXIO) instead of
// holding the tone task until someone reads.
int OpenBeeper()
{
    const int flags = O_WRONLY | O_NONBLOCK | O_CLOEXEC;
    int fd = open(P_HOST_DevicePath("/dev/buzzer0").c_str(), flags);
    if (fd < 0)
        fd = open(P_HOST_DevicePath("/dev/buzzer").c_str(), flags);
    return fd;
}

// A reader that went away must not end the program by SIGPIPE: the signal is
// held back for this write and a pending one is taken away.
bool WriteQuietly(int fd, const void* p, size_t n)
{
    sigset_t pipe, old;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &old);
    const ssize_t w = write(fd, p, n);
    const int err = errno;
    if (w < 0 && err == EPIPE) {
        const struct timespec zero = {0, 0};
        sigtimedwait(&pipe, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = err;
    return w == (ssize_t)n;
}

// Only a host device tree gets the side file; the board's beeper has none.
// Opened again when the device root changes.
int LogFile()
{
    const std::string path = P_HOST_DeviceRoot().empty() ? "" : P_HOST_DevicePath("/dev/buzzer0") + ".log";
    if (path != s_dev.logPath) {
        if (s_dev.nLog >= 0)
            close(s_dev.nLog);
        s_dev.nLog = -1;
        s_dev.logPath = path;
        if (!path.empty())
            s_dev.nLog = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
    }
    return s_dev.nLog;
}

void Record(U32 hz)
{
    const U32 ms = (U32)L_CLOCK_qwGetTimeInMillis();
    if (H_TONE_RECORDER pfn = s_pfnRecorder.load())
        pfn(ms, hz);
    const int fd = LogFile();
    if (fd < 0)
        return;
    char line[32];
    const int n = snprintf(line, sizeof line, "%u %u\n", ms, hz);
    WriteQuietly(fd, line, (size_t)n);
}

} // namespace

void H_TONE_vInit(void)
{
}

void H_TONE_vSetRecorder(H_TONE_RECORDER pfnRecorder) { s_pfnRecorder.store(pfnRecorder); }

void H_TONE_vStartTone(float fFrequency)
{
    // Out-of-range frequencies would make the conversion undefined.
    S32 hz = 0;
    if (fFrequency > -2147483648.0f && fFrequency < 2147483520.0f)
        hz = (S32)fFrequency;
    s_dev.bSounding = true;
    Record((U32)hz);
    if (opt_notone)
        return;
    if (s_dev.nHandle < 0)
        s_dev.nHandle = OpenBeeper();
    if (s_dev.nHandle < 0)
        return;
    // A full FIFO drops the tone rather than wait; a reader gone closes the
    // device, to be opened again at the next tone.
    if (!WriteQuietly(s_dev.nHandle, &hz, sizeof hz) && errno != EAGAIN) {
        close(s_dev.nHandle);
        s_dev.nHandle = -1;
    }
}

void H_TONE_vStopTone(void)
{
    if (s_dev.bSounding) {
        s_dev.bSounding = false;
        Record(0);
    }
    if (s_dev.nHandle >= 0) {
        close(s_dev.nHandle);
        s_dev.nHandle = -1;
    }
}
