#include "kernel/l_log.h"
#include "kernel/l_seam.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "kernel/l_mbox.h"
#include "kernel/l_mem.h"
#include "kernel/l_mutex.h"
#include "kernel/l_queue.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "kernel/l_timer.h"
#include "kernel/l_utils.h"

std::atomic<U64> quit_seconds;
std::atomic<U32> debug_seconds;
std::atomic<BOOLEAN> opt_nolog, opt_fsync;

namespace {

std::atomic<FILE*> s_output{nullptr};
std::atomic<int> s_lastTime{0};
std::atomic<U32> s_debugTaskNo{0};
std::atomic<bool> s_watchdogStarted{false};
std::atomic<bool> s_quitting{false};
std::atomic<LOG_POWER_OFF> s_powerOff{nullptr};
// Clock reading at the first log line: "quit_sec" counts from here.
std::atomic<int> s_startTime{0};
std::once_flag s_firstLine;
// Signal handlers only write the signal number here; a thread acts on it.
int s_signalPipe[2] = {-1, -1};

int NowMs()
{
    long sec = 0, usec = 0;
    return lm_gettime(&sec, &usec);
}

FILE* Output()
{
    FILE* f = s_output.load();
    return f != nullptr ? f : stdout;
}

void WriteLine(const char* text)
{
    FILE* out = Output();
    int now = NowMs();
    int delta = now - s_lastTime.load();
    TASK task = L_TASK_GetCurrentID();
    fprintf(out, "%5d.%03d %5d.%03d %2d %s %s\r\n", delta / 1000, delta % 1000, now / 1000, now % 1000,
            (int)task, get_task_name(task), text);
    s_lastTime.store(now);
    fflush(out);
    if (opt_fsync)
        fsync(fileno(out));
}

// Set in the thread that ends the run on "quit_sec".
thread_local bool tl_quitter = false;

// A task that logs while another dumps keeps quiet for this long.
void QuietWhileDumping()
{
    struct timespec ts = {60, 0};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// TRUE once "quit_sec" has passed since the first line.
bool QuitDue()
{
    if (quit_seconds == 0)
        return false;
    long long elapsed = (long long)NowMs() - s_startTime.load();
    return elapsed >= 0 && (U64)elapsed >= quit_seconds;
}

// One thread ends the run. Another that finds the time up meanwhile (the
// signal thread and a logging task may both see it) waits for that end
// instead of going on as though time were left.
void QuitExpired()
{
    if (s_quitting.exchange(true)) {
        if (!tl_quitter)
            QuietWhileDumping();
        return;
    }
    tl_quitter = true;
    LOG_vDumpKernel();
    log_me("quit seconds expired");
    lm_exit(__FILE__, __LINE__, 4);
}

// Milliseconds to wait before looking at "quit_sec" again. The options are
// read after this thread starts, so it never waits for long.
long QuitRemainingMs()
{
    if (quit_seconds == 0)
        return 1000;
    long long elapsed = (long long)NowMs() - s_startTime.load();
    long long left = (long long)quit_seconds.load() - elapsed;
    if (left < 0)
        left = 0;
    return left > 1000 ? 1000 : (long)left;
}

// SIGTERM and SIGINT. Only the signal number is passed on here: the dump and
// the exit take locks and stdio, which a handler must not, so the signal
// thread does them.
extern "C" void sigterm_handler(int signo, siginfo_t*, void*)
{
    int saved = errno;
    unsigned char b = (unsigned char)signo;
    if (s_signalPipe[1] >= 0) {
        ssize_t n = write(s_signalPipe[1], &b, 1);
        (void)n;
    }
    errno = saved;
}

// Acts on SIGINT/SIGTERM outside signal context, and ends the run when
// "quit_sec" passes even if nothing logs any more.
void* SignalThread(void*)
{
    for (;;) {
        struct pollfd p = {s_signalPipe[0], POLLIN, 0};
        long wait = QuitRemainingMs();
        int r = poll(&p, 1, (int)wait);
        if (r == 0) {
            if (quit_seconds != 0 && QuitRemainingMs() == 0 && Output() != stderr)
                QuitExpired();
            continue;
        }
        if (r < 0)
            continue;
        unsigned char b = 0;
        if (read(s_signalPipe[0], &b, 1) != 1)
            continue;
        if (b == SIGINT) {
            LOG_vDumpKernel();
            lm_exit(__FILE__, __LINE__, 2);
        }
        if (b == SIGTERM)
            lm_exit(__FILE__, __LINE__, 2);
    }
    return nullptr;
}

void InstallSignals()
{
    if (pipe2(s_signalPipe, O_CLOEXEC) != 0)
        return;
    fcntl(s_signalPipe[1], F_SETFL, O_NONBLOCK);
    pthread_t th;
    if (pthread_create(&th, nullptr, SignalThread, nullptr) != 0)
        return;
    pthread_detach(th);
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = sigterm_handler;
    sa.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

// The log watchdog: dumps and exits when no line was logged for a period.
void* lm_debug(void*)
{
    struct sched_param sp;
    memset(&sp, 0, sizeof sp);
    sp.sched_priority = 98;
    int err = pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp);
    if (err != 0)
        log_me("lm_debug: no real-time priority (%s), runs at normal priority", strerror(err));

    int counter = 0;
    int prev = s_lastTime.load();
    for (;;) {
        unsigned int remaining = debug_seconds;
        while (remaining > 0) {
            unsigned int asked = remaining;
            remaining = sleep(asked);
            if (remaining != asked)
                fprintf(stderr, "%d: after sleep %d remaining (last=%d prev=%d)\n", ++counter, (int)remaining,
                        s_lastTime.load(), prev);
        }
        int last = s_lastTime.load();
        if (last == prev) {
            LOG_vDumpKernel();
            lm_exit(__FILE__, __LINE__, 3);
        }
        prev = last;
    }
    return nullptr;
}

void StartWatchdog()
{
    if (s_watchdogStarted.exchange(true))
        return;
    pthread_t th;
    if (pthread_create(&th, nullptr, lm_debug, nullptr) == 0)
        pthread_detach(th);
}

void FirstLine()
{
    s_output.store(stdout);
    s_startTime.store(NowMs());
    InstallSignals();
}

} // namespace

void log_me(const char* fmt, ...)
{
    U32 dumper = s_debugTaskNo.load();
    if (dumper != 0 && dumper != (U32)L_TASK_GetCurrentID())
        QuietWhileDumping();
    std::call_once(s_firstLine, FirstLine);

    if (opt_nolog) {
        s_lastTime.store(NowMs());
    } else {
        char text[256];
        va_list ap;
        va_start(ap, fmt);
        vsnprintf(text, sizeof text, fmt, ap);
        va_end(ap);
        WriteLine(text);
    }

    // Output on stderr is a dump under way: its own exit follows, unless it
    // is the quit's (the output is read first: the quit is flagged before
    // its dump turns the output over).
    if (QuitDue() && (Output() != stderr || s_quitting.load()))
        QuitExpired();
    if (debug_seconds != 0 && !s_watchdogStarted.load())
        StartWatchdog();
}

void bail_out(const char* fmt, ...)
{
    char text[256];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    WriteLine(text);
    if (opt_fsync)
        fsync(fileno(Output()));
    lm_exit(__FILE__, __LINE__, 1);
}

void lm_exit(const char* file, int line, int status)
{
    log_me("exit from file %s line #%d status %d", file, line, status);
    fflush(stdout);
    fflush(stderr);
    if (opt_fsync) {
        fsync(STDOUT_FILENO);
        fsync(STDERR_FILENO);
    }
    // Other threads keep running: skip static destructors and atexit work.
    _exit(status);
}

void LOG_vDumpKernel(void)
{
    s_output.store(stderr);
    TASK self = L_TASK_GetCurrentID();
    s_debugTaskNo.store(self != 0 ? (U32)self : (U32)(L_KERNEL_pConfig()->ntasks + 1));
    L_TASK_Debug();
    L_TIMER_Debug();
    L_SEMA_Debug();
    L_QUEUE_Debug();
    L_MUTEX_Debug();
    L_MBOX_Debug();
    L_MEM_Debug();
    fflush(stderr);
}

void ERROR_error(const char* file, U32 line, const char* description)
{
    char path[512];
    snprintf(path, sizeof path, "%s/FATAL.LOG", L_UTILS_cpGetPathnamePtr());
    // A long record is cut, but keeps its line feed so the next one starts
    // on a line of its own.
    char record[128];
    snprintf(record, sizeof record - 1, "error: %s in %s at %d", description, file, (int)line);
    size_t len = strlen(record);

    // A link in the log's place is not written through.
    int fd = open(path, O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT)
        fd = open(path, O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST) // made by another meanwhile
        fd = open(path, O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        time_t now = time(nullptr);
        char when[64];
        if (ctime_r(&now, when) != nullptr) {
            ssize_t n = write(fd, when, strlen(when));
            (void)n;
        }
        record[len] = '\n';
        ssize_t n = write(fd, record, len + 1);
        (void)n;
        record[len] = '\0';
        close(fd);
    } else {
        int e = errno;
        log_me(" Error opening %s, Result = %d, error %d, %s", path, fd, e, strerror(e));
    }
    log_me("%s", record);
}

void U_RESET_vReset(BOOLEAN upload, BOOLEAN bootRom)
{
    (void)upload;
    (void)bootRom;
    H_SHUTDOWN_vShutdown();
}

void L_LOG_vSetPowerOff(LOG_POWER_OFF fn)
{
    s_powerOff.store(fn);
}

void H_SHUTDOWN_vShutdown(void)
{
    LOG_POWER_OFF fn = s_powerOff.load();
    if (fn == nullptr)
        lm_exit(__FILE__, __LINE__, 10);
    fn();
    for (;;)
        pause();
}

void __rt_raise(void)
{
    ERROR_error("./Working/SOURCE/Error", 514, "rt_raise");
    U_RESET_vReset(FALSE, FALSE);
}

char* itoa(int value, char* out, int radix)
{
    if (radix < 2 || radix > 36) {
        out[0] = '\0';
        return out;
    }
    char digits[40];
    int n = 0;
    // Work unsigned so INT_MIN has a magnitude.
    unsigned int mag = value < 0 ? 0u - (unsigned int)value : (unsigned int)value;
    do {
        unsigned int d = mag % (unsigned int)radix;
        digits[n++] = (char)(d < 10 ? '0' + d : 'A' + d - 10);
        mag /= (unsigned int)radix;
    } while (mag != 0);
    int k = 0;
    if (value < 0)
        out[k++] = '-';
    while (n > 0)
        out[k++] = digits[--n];
    out[k] = '\0';
    return out;
}

long atoh(const char* text)
{
    unsigned long v = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        unsigned int d;
        if (*p >= '0' && *p <= '9')
            d = (unsigned int)(*p - '0');
        else if (*p >= 'a' && *p <= 'f')
            d = (unsigned int)(*p - 'a' + 10);
        else if (*p >= 'A' && *p <= 'F')
            d = (unsigned int)(*p - 'A' + 10);
        else
            break;
        v = (v << 4) | d;
    }
    return (long)v;
}

// The upward calls this module makes, for the start-up check of empty entries.
L_SEAM_DEFINE_HOOK(L_LOG_POWER_OFF_SEAM, "L_LOG_vSetPowerOff", s_powerOff);
