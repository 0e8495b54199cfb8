/*
 * Checks the kernel's text helpers itoa and atoh, the format and length cut of log_me lines, the
 * record a raised error appends to FATAL.LOG before the process ends with status 10, and the
 * quit_sec limit that ends a run. Runs that must end the process happen in gtest death-test
 * children, which send standard output to stdout.txt so the parent can read it back after the
 * child exits.
 */
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>

#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "kernel/l_log.h"
#include "kernel/l_utils.h"
#include "support/t_support.h"

namespace {

// A log line is two numbers with three decimals each, then a number, a name without spaces and the
// text; groups 5, 6 and 7 hold those last three.
const std::regex kLogLine(R"(^ *(\d+)\.(\d{3}) +(\d+)\.(\d{3}) +(\d+) (\S+) (.*)$)");

std::string ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

std::string FatalLog()
{
    return std::string(L_UTILS_cpGetPathnamePtr()) + "/FATAL.LOG";
}

std::string StdoutFile()
{
    return std::string(L_UTILS_cpGetPathnamePtr()) + "/stdout.txt";
}

// In a death-test child: standard output goes to a file the test reads.
void RedirectStdout()
{
    // Flushed first so text still buffered is not written into the file; O_TRUNC empties whatever
    // an earlier child left there.
    fflush(stdout);
    int fd = open(StdoutFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, STDOUT_FILENO);
    close(fd);
}

TEST(Itoa, Radixes)
{
    struct Case {
        int value, radix;
        const char* text;
    } cases[] = {
        {-255, 16, "-FF"}, {0, 10, "0"},     {255, 2, "11111111"}, {INT_MIN, 10, "-2147483648"},
        {INT_MAX, 16, "7FFFFFFF"}, {35, 36, "Z"}, {-1, 36, "-1"}, {123, 1, ""},
        {123, 37, ""},
    };
    // Radixes outside 2 to 36 give an empty string; digits above 9 are capitals, and a negative
    // value keeps its minus sign in any radix, INT_MIN included.
    for (const Case& c : cases) {
        // Filled with junk so an empty result for radix 1 or 37 shows the function wrote the
        // terminator itself rather than leaving the buffer as it was.
        char out[40] = "junk";
        EXPECT_STREQ(itoa(c.value, out, c.radix), c.text) << c.value << " radix " << c.radix;
    }
}

TEST(Atoh, StopsAtTheFirstNonHexCharacter)
{
    struct Case {
        const char* text;
        long value;
    } cases[] = {{"ff", 255}, {"1A2b", 0x1a2b}, {"12xz", 0x12}, {"", 0}, {"g1", 0}, {"DEADBEEF", 0xDEADBEEFL}};
    // Parsing stops at the first character that is not a hex digit, so "12xz" gives 0x12, and text
    // that starts with one gives 0.
    for (const Case& c : cases)
        EXPECT_EQ(atoh(c.text), c.value) << c.text;
}

TEST(Log, LineFormatAndLengthCut)
{
    std::string path = std::string(L_UTILS_cpGetPathnamePtr()) + "/inproc.txt";
    fflush(stdout);
    // Standard output is saved, pointed at the file for the two calls and then restored, so the
    // rest of the run logs to the console again.
    int saved = dup(STDOUT_FILENO);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, STDOUT_FILENO);
    close(fd);
    // 400 characters, more than a log line carries: the second line's text must come back cut to
    // its first 255.
    std::string longText(400, 'x');
    log_me("short %d", 42);
    log_me("%s", longText.c_str());
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);

    std::string out = ReadFile(path);
    size_t first = out.find("\r\n");
    ASSERT_NE(first, std::string::npos);
    std::string l1 = out.substr(0, first);
    std::string l2 = out.substr(first + 2, out.find("\r\n", first + 2) - first - 2);
    EXPECT_EQ(out.substr(out.size() - 2), "\r\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(l1, m, kLogLine)) << l1;
    EXPECT_EQ(m[5], "72");
    EXPECT_EQ(m[6], "MAINTHREAD");
    EXPECT_EQ(m[7], "short 42");
    ASSERT_TRUE(std::regex_match(l2, m, kLogLine)) << l2;
    EXPECT_EQ(m[7].str(), std::string(255, 'x'));
}

TEST(Fatal, RecordIsAppendedAndTheProcessEndsWith10)
{
    // Each case raises a fatal error its own way, through ERROR_error and U_RESET_vReset with
    // either flag pair or through __rt_raise; the third gives a 200-character file name, so the
    // expected record is cut to 126 characters.
    struct Case {
        void (*raise)();
        std::string record;
    } cases[] = {
        {[] {
             ERROR_error("./Working/SOURCE/h_memory", 77, "Requesting a partition that is too large");
             U_RESET_vReset(FALSE, FALSE);
         },
         "error: Requesting a partition that is too large in ./Working/SOURCE/h_memory at 77"},
        {[] { __rt_raise(); }, "error: rt_raise in ./Working/SOURCE/Error at 514"},
        {[] {
             ERROR_error(std::string(200, 'f').c_str(), 1, "Invalid data type");
             U_RESET_vReset(TRUE, TRUE);
         },
         ("error: Invalid data type in " + std::string(200, 'f')).substr(0, 126)},
    };
    const std::regex ctimeLine(R"((Sun|Mon|Tue|Wed|Thu|Fri|Sat) [A-Z][a-z]{2} [ \d]\d \d\d:\d\d:\d\d \d{4})");
    for (const Case& c : cases) {
        // Removed first so the two children of each case start from no file, and the log then
        // holds exactly their two entries.
        unlink(FatalLog().c_str());
        // Twice: the second record is appended after the first.
        for (int i = 0; i < 2; ++i)
            EXPECT_EXIT(
                {
                    RedirectStdout();
                    c.raise();
                },
                ::testing::ExitedWithCode(10), "");
        std::string log = ReadFile(FatalLog());
        std::string one = "\n" + c.record + "\n";
        size_t at = log.find(one);
        ASSERT_NE(at, std::string::npos) << log;
        EXPECT_NE(log.find(one, at + 1), std::string::npos) << log;
        EXPECT_TRUE(std::regex_match(log.substr(0, at), ctimeLine)) << log;
        // Each entry is a timestamp line and the record line, and ctime's fixed width makes both
        // entries at + one.size() bytes, so the total proves nothing else was written; a 24-byte
        // timestamp and a 50-byte record give entries of 24 + 1 + 50 + 1 = 76 bytes and a 152-byte
        // file.
        EXPECT_EQ(log.size(), 2 * (at + one.size()));

        std::string out = ReadFile(StdoutFile());
        // The record also reaches standard output as the text of a log line, after a space and
        // before CRLF, followed by the exit line with status 10.
        EXPECT_NE(out.find(" " + c.record + "\r\n"), std::string::npos) << out;
        EXPECT_TRUE(std::regex_search(out, std::regex(R"(exit from file \S+ line #\d+ status 10\r\n)"))) << out;
    }
    unlink(FatalLog().c_str());
}

TEST(Fatal, UnwritableLogStillEndsWith10)
{
    // A folder where the file should be: neither open can succeed.
    ASSERT_EQ(mkdir(FatalLog().c_str(), 0755), 0);
    EXPECT_EXIT(
        {
            RedirectStdout();
            ERROR_error("x.c", 5, "NVR Hardware Failure");
            U_RESET_vReset(FALSE, FALSE);
        },
        ::testing::ExitedWithCode(10), "");
    rmdir(FatalLog().c_str());
    std::string out = ReadFile(StdoutFile());
    EXPECT_NE(out.find(" Error opening " + FatalLog() + ", Result = -1, error "), std::string::npos) << out;
    EXPECT_NE(out.find("error: NVR Hardware Failure in x.c at 5\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("status 10\r\n"), std::string::npos) << out;
}

TEST(Fatal, LinkInPlaceOfTheLogIsNotWrittenThrough)
{
    const std::string outside = FatalLog() + ".outside";
    {
        std::ofstream(outside) << "keep";
    }
    ASSERT_EQ(symlink(outside.c_str(), FatalLog().c_str()), 0);
    EXPECT_EXIT(
        {
            RedirectStdout();
            ERROR_error("x.c", 6, "NVR Hardware Failure");
            U_RESET_vReset(FALSE, FALSE);
        },
        ::testing::ExitedWithCode(10), "");
    unlink(FatalLog().c_str());
    EXPECT_EQ(ReadFile(outside), "keep");
    unlink(outside.c_str());
    std::string out = ReadFile(StdoutFile());
    // The expected error is ELOOP, the error open gives for a symbolic link it will not follow;
    // with the outside file still reading "keep", nothing went through the link.
    EXPECT_NE(out.find(" Error opening " + FatalLog() + ", Result = -1, error " + std::to_string(ELOOP)),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("error: NVR Hardware Failure in x.c at 6\r\n"), std::string::npos) << out;
}

// "quit_sec" counts from the program's first log line, not from boot.
TEST(QuitSeconds, CountFromProgramStart)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto run = [](TICKS afterStart) {
        RedirectStdout();
        L_CLOCK_UseManualClock(TRUE);
        L_CLOCK_Advance(100000); // the machine has been up a while
        log_me("first");
        L_KERNEL_vInit();
        // The limit as the parser would store it, counted from the first log line: with that line
        // at 100000, advancing 4999 stays one short and "later" is logged, while advancing 5000
        // reaches it and the run ends with 4.
        quit_seconds = 5000;
        L_CLOCK_Advance(afterStart);
        log_me("later");
        _exit(0);
    };
    EXPECT_EXIT(run(4999), ::testing::ExitedWithCode(0), "");
    std::string out = ReadFile(StdoutFile());
    EXPECT_NE(out.find(" later\r\n"), std::string::npos) << out;
    // The signal thread may find the time up before the line does: either
    // way the run ends there.
    EXPECT_EXIT(run(5000), ::testing::ExitedWithCode(4), "quit seconds expired");
}

// The signal thread ends the run when nothing logs. A line logged while its
// dump is under way (held up by a full pipe until the line is on its way)
// goes no further: the run ends with the quit's status, not the caller's.
TEST(QuitSeconds, ALineLoggedWhileTheRunEndsGoesNoFurther)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            RedirectStdout();
            int p[2];
            if (pipe(p) != 0)
                _exit(1);
            fcntl(p[1], F_SETPIPE_SZ, 4096);
            const int size = fcntl(p[1], F_GETPIPE_SZ);
            dup2(p[1], STDERR_FILENO);
            close(p[1]);
            L_CLOCK_UseManualClock(TRUE);
            log_me("first");
            L_KERNEL_vInit();
            quit_seconds = 5000;
            L_CLOCK_Advance(5000);
            if (!tsupport::WaitUntil(
                    [&] {
                        // More than half the pipe filled means the dump has begun writing to
                        // standard error and is now held up by the pipe, with nothing reading it.
                        int n = 0;
                        return ioctl(p[0], FIONREAD, &n) == 0 && n > size / 2;
                    },
                    10000))
                _exit(1); // the dump never began
            std::thread([fd = p[0]] {
                // Drains the pipe from here on so the held-up dump can finish; the reader stops at
                // end of file or at any error other than an interrupted read.
                char b[4096];
                for (;;) {
                    const ssize_t n = read(fd, b, sizeof b);
                    if (n == 0 || (n < 0 && errno != EINTR))
                        break;
                }
            }).detach();
            log_me("later");
            _exit(0);
        },
        ::testing::ExitedWithCode(4), "");
}

} // namespace
