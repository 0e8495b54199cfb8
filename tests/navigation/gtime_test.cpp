// The almanac's time helpers: arithmetic on timespec, setting the clock
// through the kernel's setter, and the NTP call without a shell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/l_clock.h"
#include "navigation/gtime.h"
#include "navigation/gtime_internal.h"

namespace {

// Seconds decide first and nanoseconds only break a tie, so {4, 999999999} ranks below {5, 0} even
// though its nanoseconds are larger; gGTIME_tInfinite must rank above 0x7FFFFFFF seconds with
// 999999998 nanoseconds.
TEST(Gtime, CompareBySecondsThenNanoseconds)
{
    struct Case {
        GTIME a, b;
        S32 want;
    } cases[] = {
        {{5, 10}, {5, 9}, 1}, {{5, 9}, {5, 10}, -1}, {{5, 9}, {5, 9}, 0}, {{4, 999999999}, {5, 0}, -1},
        {gGTIME_tInfinite, {0x7FFFFFFF, 999999998}, 1},
    };
    // The failure message prints the first operand as seconds.nanoseconds to identify the case.
    for (const Case& c : cases)
        EXPECT_EQ(GTIME_nCompareTime(&c.a, &c.b), c.want) << c.a.tv_sec << "." << c.a.tv_nsec;
}

TEST(Gtime, AddCarriesNanosecondsIntoSeconds)
{
    GTIME step = {1, 600000000}, sum = {0, 0};
    // The sum is both an input and the output, so in-place addition must work. Two steps of 1.6 s
    // give 3.2 s: the 1200000000 nanoseconds carry one whole second.
    GTIME_bAddTime(&sum, &step, &sum);
    GTIME_bAddTime(&sum, &step, &sum);
    EXPECT_EQ(sum.tv_sec, 3);
    EXPECT_EQ(sum.tv_nsec, 200000000);
}

TEST(Gtime, SubtractKeepsBothPartsOfOneSign)
{
    // Here 5.1 s minus 3.9 s gives {1, 200000000}. The reverse gives {-1, -200000000}, with both
    // parts negative rather than {-2, 800000000}, and GTIME_bAbsTime flips both parts back.
    GTIME a = {5, 100000000}, b = {3, 900000000}, d{};
    GTIME_bSubTime(&a, &b, &d);
    EXPECT_EQ(d.tv_sec, 1);
    EXPECT_EQ(d.tv_nsec, 200000000);
    GTIME_bSubTime(&b, &a, &d);
    EXPECT_EQ(d.tv_sec, -1);
    EXPECT_EQ(d.tv_nsec, -200000000);
    GTIME_bAbsTime(&d);
    EXPECT_EQ(d.tv_sec, 1);
    EXPECT_EQ(d.tv_nsec, 200000000);
}

TEST(Gtime, BuildsTimesAndDates)
{
    GTIME t{};
    // The count is in milliseconds: 2345 ms splits into 2 s and 345000000 ns.
    GTIME_bInitTime(&t, 2345);
    EXPECT_EQ(t.tv_sec, 2);
    EXPECT_EQ(t.tv_nsec, 345000000);
    // Hours, minutes and seconds sum to 3723, and the 4005 ms carries 4 more seconds and leaves 5
    // ms.
    GTIME_bMakeTime(&t, 1, 2, 3, 4005);
    EXPECT_EQ(t.tv_sec, 3600 + 120 + 3 + 4);
    EXPECT_EQ(t.tv_nsec, 5000000);
    ASSERT_TRUE(GTIME_bMakeDate(&t, 2024, 2, 29, TRUE));
    // 1709164800 is midnight UTC on the 2024 leap day.
    EXPECT_EQ(t.tv_sec, 1709164800);
    EXPECT_TRUE(GTIME_bGetTime(&t));
}

// This holds the last seconds value handed to the setter. A return of 0 counts as success;
// FailingSetter's 1 makes GTIME_bSetTime fail.
U32 s_setTo = 0;
int RecordingSetter(U32 s)
{
    s_setTo = s;
    return 0;
}
int FailingSetter(U32) { return 1; }

// The clock is set through the kernel's setter, never by a command.
TEST(Gtime, SetTimeGoesThroughTheClockSetter)
{
    L_CLOCK_SETTER old = L_UTILS_SetClockSetter(RecordingSetter);
    GTIME t = {1709164800, 700000000};
    // Only whole seconds reach the setter, so the 700000000 ns are dropped. A negative time is
    // refused.
    EXPECT_TRUE(GTIME_bSetTime(&t));
    EXPECT_EQ(s_setTo, 1709164800u);
    GTIME negative = {-5, 0};
    EXPECT_FALSE(GTIME_bSetTime(&negative));
    L_UTILS_SetClockSetter(FailingSetter);
    EXPECT_FALSE(GTIME_bSetTime(&t));
    L_UTILS_SetClockSetter(old);
}

// Each run's argv is recorded as strings, and s_exit is the exit status the runner reports.
std::vector<std::vector<std::string>> s_runs;
int s_exit = 0;
int RecordingRunner(const char* const* argv)
{
    std::vector<std::string> run;
    for (; *argv != nullptr; argv++)
        run.push_back(*argv);
    s_runs.push_back(run);
    return s_exit;
}

// A server name goes to ntpdate as one argument, no shell, no sudo; a name
// that is not a plain host name runs nothing.
TEST(Gtime, NtpServerNameIsOneCheckedArgument)
{
    GTIME_RUNNER old = GTIME_pfnSetRunner(RecordingRunner);
    s_runs.clear();
    s_exit = 0;
    EXPECT_TRUE(GTIME_bSetTimeWithNtpServer("pool.ntp.org"));
    ASSERT_EQ(s_runs.size(), 1u);
    EXPECT_EQ(s_runs[0], (std::vector<std::string>{"/usr/sbin/ntpdate", "-s", "-u", "pool.ntp.org"}));
    // A non-zero exit status makes the call fail, but the run is still recorded.
    s_exit = 1;
    EXPECT_FALSE(GTIME_bSetTimeWithNtpServer("time-1.example.net"));
    EXPECT_EQ(s_runs.size(), 2u);

    // 254 characters are refused and 253 accepted. Spaces, shell characters, a leading dash or
    // dot, a newline, an empty name or a null name all run nothing, so the count stays at 2.
    const std::string tooLong(254, 'a');
    for (const char* bad : {"pool.ntp.org; rm -rf /", "$(reboot)", "-oProxyCommand=x", "a b", "", "x>&/dev/null",
                            ".hidden", "host\nname", tooLong.c_str()})
        EXPECT_FALSE(GTIME_bSetTimeWithNtpServer(bad)) << bad;
    EXPECT_FALSE(GTIME_bSetTimeWithNtpServer(nullptr));
    EXPECT_EQ(s_runs.size(), 2u);
    const std::string longest(253, 'a');
    s_exit = 0;
    EXPECT_TRUE(GTIME_bSetTimeWithNtpServer(longest.c_str()));
    GTIME_pfnSetRunner(old);
}

// The real runner reports a program that cannot run.
TEST(Gtime, RealRunnerFailsForAMissingProgram)
{
    // The runner returned here is the real one, because the previous test put it back.
    GTIME_RUNNER real = GTIME_pfnSetRunner(nullptr);
    const char* const argv[] = {"/nonexistent/ntpdate", "-s", nullptr};
    EXPECT_NE(real(argv), 0);
    const char* const ok[] = {"/bin/true", nullptr};
    EXPECT_EQ(real(ok), 0);
}

} // namespace
