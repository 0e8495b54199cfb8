/*
 * Builds, compares and adds times held as struct timespec (GTIME), reads and sets the calendar
 * clock, and can set the clock from an NTP server by running ntpdate. The NTP path checks the host
 * name, builds an argument vector and hands it to the runner in s_pfnRunner, which is spawnAndWait
 * unless GTIME_pfnSetRunner installed another. The building and arithmetic helpers other than
 * GTIME_bMakeDate always return TRUE and write through their output pointer.
 */
#include "navigation/gtime.h"

#include <errno.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>

#include "kernel/l_clock.h"
#include "kernel/l_log.h"
#include "navigation/gtime_internal.h"

// The process environment, passed to posix_spawn so ntpdate inherits it.
extern char** environ;

const GTIME gGTIME_tInfinite = {0x7FFFFFFF, 999999999};

namespace {

constexpr long NS_PER_SEC = 1000000000L;
constexpr size_t HOST_NAME_MAX_CHARS = 253;
const char* const NTPDATE_PATH = "/usr/sbin/ntpdate";

// posix_spawn (not posix_spawnp) does no PATH search, so argv[0] must be a full path such as
// NTPDATE_PATH.
int spawnAndWait(const char* const* argv)
{
    pid_t pid = 0;
    // The prototype takes non-const pointers, hence the cast.
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
        return -1;
    int status = 0;
    // A signal interrupting the wait is retried, so the child is always reaped.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    // A child ended by a signal gives -1, the same as a spawn failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

GTIME_RUNNER s_pfnRunner = spawnAndWait;

// A name that cannot be taken for an option or carry anything but a host.
bool isHostName(const char* pc)
{
    // Bounded at 254 so an over-long string is found without reading further; n == 254 is then
    // refused.
    size_t n = strnlen(pc, HOST_NAME_MAX_CHARS + 1);
    // A leading '-' would be read as an ntpdate option: "-s" is refused, while "pool.ntp.org"
    // passes every check.
    if (n == 0 || n > HOST_NAME_MAX_CHARS || pc[0] == '-' || pc[0] == '.')
        return false;
    for (size_t i = 0; i < n; i++) {
        char c = pc[i];
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

GTIME_RUNNER GTIME_pfnSetRunner(GTIME_RUNNER pfnRunner)
{
    GTIME_RUNNER old = s_pfnRunner;
    // NULL restores spawnAndWait, and the previous runner is returned so a test can put it back.
    s_pfnRunner = pfnRunner != nullptr ? pfnRunner : spawnAndWait;
    return old;
}

BOOLEAN GTIME_bInitTime(GTIME* pTime, U32 u32Millis)
{
    // For example, 2500 ms gives 2 s and 500,000,000 ns.
    pTime->tv_sec = (time_t)(u32Millis / 1000);
    pTime->tv_nsec = (long)(u32Millis % 1000) * 1000000L;
    return TRUE;
}

BOOLEAN GTIME_bMakeTime(GTIME* pTime, U32 u32Hours, U32 u32Minutes, U32 u32Seconds, U32 u32Millis)
{
    // For example, 1 h 2 min 3 s and 4500 ms give 3727 s and 500,000,000 ns.
    pTime->tv_sec = (time_t)u32Seconds + 60 * (time_t)u32Minutes + 3600 * (time_t)u32Hours + u32Millis / 1000;
    pTime->tv_nsec = (long)(u32Millis % 1000) * 1000000L;
    return TRUE;
}

BOOLEAN GTIME_bMakeDate(GTIME* pTime, U32 u32Year, U32 u32Month, U32 u32Day, BOOLEAN bFromUtc)
{
    struct tm t {};
    t.tm_year = (int)u32Year - 1900;
    t.tm_mon = (int)u32Month - 1;
    t.tm_mday = (int)u32Day;
    // -1 lets mktime decide daylight saving itself; timegm ignores the field.
    t.tm_isdst = -1;
    time_t s = bFromUtc ? timegm(&t) : mktime(&t);
    if (s == (time_t)-1)
        return FALSE;
    pTime->tv_sec = s;
    pTime->tv_nsec = 0;
    return TRUE;
}

BOOLEAN GTIME_bGetTime(GTIME* pTime)
{
    return clock_gettime(CLOCK_REALTIME, pTime) == 0 ? TRUE : FALSE;
}

S32 GTIME_nCompareTime(const GTIME* pA, const GTIME* pB)
{
    if (pA->tv_sec != pB->tv_sec)
        return pA->tv_sec > pB->tv_sec ? 1 : -1;
    if (pA->tv_nsec != pB->tv_nsec)
        return pA->tv_nsec > pB->tv_nsec ? 1 : -1;
    return 0;
}

BOOLEAN GTIME_bAddTime(const GTIME* pA, const GTIME* pB, GTIME* pSum)
{
    // One carry is enough when both nanosecond parts are below a second: 999,999,999 + 2 gives 1 s
    // and 1 ns.
    GTIME s = {pA->tv_sec + pB->tv_sec, pA->tv_nsec + pB->tv_nsec};
    while (s.tv_nsec >= NS_PER_SEC) {
        s.tv_nsec -= NS_PER_SEC;
        s.tv_sec++;
    }
    *pSum = s;
    return TRUE;
}

BOOLEAN GTIME_bSubTime(const GTIME* pA, const GTIME* pB, GTIME* pDifference)
{
    GTIME d = {pA->tv_sec - pB->tv_sec, pA->tv_nsec - pB->tv_nsec};
    // Borrows toward the sign of a - b: {5 s, 100} - {3 s, 900} gives {2, -800}, then {1 s,
    // 999,999,200}; swapped, {-2, 800} becomes {-1 s, -999,999,200}.
    if (GTIME_nCompareTime(pA, pB) >= 0) {
        if (d.tv_nsec < 0) {
            d.tv_nsec += NS_PER_SEC;
            d.tv_sec--;
        }
    } else if (d.tv_nsec > 0) {
        d.tv_nsec -= NS_PER_SEC;
        d.tv_sec++;
    }
    *pDifference = d;
    return TRUE;
}

BOOLEAN GTIME_bAbsTime(GTIME* pTime)
{
    if (pTime->tv_sec < 0)
        pTime->tv_sec = -pTime->tv_sec;
    if (pTime->tv_nsec < 0)
        pTime->tv_nsec = -pTime->tv_nsec;
    return TRUE;
}

BOOLEAN GTIME_bSetTime(const GTIME* pTime)
{
    // The setter takes whole seconds as a U32, so only 0 to 0xFFFFFFFF can be passed.
    if (pTime->tv_sec < 0 || pTime->tv_sec > 0xFFFFFFFFLL) {
        log_me("GTIME: time %lld out of the clock's range", (long long)pTime->tv_sec);
        return FALSE;
    }
    int rc = L_UTILS_nSetSysDateNow((U32)pTime->tv_sec);
    if (rc != 0)
        log_me("GTIME: setting the clock failed: %s", strerror(rc));
    return rc == 0 ? TRUE : FALSE;
}

BOOLEAN GTIME_bSetTimeWithNtpServer(const char* pcServer)
{
    // NULL is checked first because isHostName reads the string.
    if (pcServer == nullptr || !isHostName(pcServer)) {
        log_me("GTIME: refused NTP server name");
        return FALSE;
    }
    const char* const argv[] = {NTPDATE_PATH, "-s", "-u", pcServer, nullptr};
    log_me("GTIME: %s -s -u %s", NTPDATE_PATH, pcServer);
    // The server name travels as one argument with no shell, so it cannot be split into further
    // words.
    int rc = s_pfnRunner(argv);
    log_me("Return value = %d", rc);
    return rc == 0 ? TRUE : FALSE;
}
