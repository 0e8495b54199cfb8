#include <gtest/gtest.h>

#include <signal.h>

#include <regex>
#include <string>
#include <vector>

#include "run_tarrow.h"
#include "support/t_support.h"

namespace {

using apptest::Lines;
using apptest::RunResult;
using apptest::TarrowRun;

const std::regex kLogLine(R"(^ *(\d+)\.(\d{3}) +(\d+)\.(\d{3}) +(\d+) (\S+) (.*)$)");

std::regex ExitLine(int status)
{
    return std::regex("exit from file \\S+ line #\\d+ status " + std::to_string(status) + "\r\n");
}

class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = tsupport::MakeTempDir("proc");
        ASSERT_FALSE(root_.empty());
    }
    void TearDown() override { tsupport::RemoveTree(root_); }
    RunResult Run(const std::vector<std::string>& words)
    {
        TarrowRun run(root_, words);
        return run.Wait();
    }
    std::string root_;
};

TEST_F(ProcessTest, BadCommandLinesEndWithStatus1)
{
    struct Case {
        std::vector<std::string> words;
        std::string message;
    } cases[] = {
        {{"bogus"}, "invalid argument bogus"},
        {{"notone", "--help"}, "invalid argument --help"},
        {{"quit_sec"}, "specifier required for argument quit_sec"},
        {{"notone", "task_rem"}, "specifier required for argument task_rem"},
        {{"fake_key", "13"}, "invalid argument 13"},
        {{"fake_key", "x"}, "invalid argument x"},
        {{"quit_sec", "5x"}, "invalid argument 5x"},
        {{"debug_sec", "-1"}, "invalid argument -1"},
        {{"sleeper", "99999999999999999999999"}, "invalid argument 99999999999999999999999"},
        // Nothing runs without the start-up task.
        {{"task_flush"}, "start-up task 18 disabled, add it with task_add"},
        {{"task_rem", "18"}, "start-up task 18 disabled, add it with task_add"},
    };
    for (const Case& c : cases) {
        RunResult r = Run(c.words);
        EXPECT_EQ(r.status, 1) << c.message;
        std::vector<std::string> lines = Lines(r.out);
        ASSERT_EQ(lines.size(), 3u) << r.out;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[1], m, kLogLine)) << lines[1];
        EXPECT_EQ(m[5], "72");
        EXPECT_EQ(m[6], "MAINTHREAD");
        EXPECT_EQ(m[7], c.message);
        EXPECT_TRUE(std::regex_search(r.out, ExitLine(1))) << r.out;
    }
}

TEST_F(ProcessTest, FirstLineShowsTheClockInBothPairs)
{
    RunResult r = Run({"bogus"});
    std::vector<std::string> lines = Lines(r.out);
    ASSERT_FALSE(lines.empty());
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, kLogLine)) << lines[0];
    EXPECT_EQ(m[7], "tarrow start");
    EXPECT_EQ(m[1], m[3]);
    EXPECT_EQ(m[2], m[4]);
}

TEST_F(ProcessTest, QuitSecondsDumpsAndEndsWithStatus4)
{
    RunResult r = Run({"quit_sec", "1"});
    EXPECT_EQ(r.status, 4);
    EXPECT_NE(r.out.find(" tarrow start\r\n"), std::string::npos) << r.out;
    // The dump moved the log to standard error for good.
    EXPECT_NE(r.err.find(" quit seconds expired\r\n"), std::string::npos) << r.err;
    EXPECT_TRUE(std::regex_search(r.err, ExitLine(4))) << r.err;
}

// A device root without its dev folder runs on without card watching.
TEST_F(ProcessTest, DeviceRootWithoutDevFolderRunsWithoutCardWatch)
{
    TarrowRun run(root_, {"notone", "quit_sec", "3"}, false);
    RunResult r = run.Wait();
    EXPECT_EQ(r.status, 4) << r.out << "\n" << r.err;
    EXPECT_NE((r.out + r.err).find("/devroot/dev (No such file or directory): cards are not watched\r\n"),
              std::string::npos)
        << r.out;
}

TEST_F(ProcessTest, SignalsEndWithStatus2)
{
    struct Case {
        int sig;
        bool dumps;
    } cases[] = {{SIGTERM, false}, {SIGINT, true}};
    for (const Case& c : cases) {
        TarrowRun run(root_, {"notone"});
        ASSERT_TRUE(run.WaitForOutput(" tarrow start\r\n"));
        run.Signal(c.sig);
        RunResult r = run.Wait();
        EXPECT_EQ(r.status, 2) << c.sig;
        // After a dump the log goes to standard error.
        const std::string& exitStream = c.dumps ? r.err : r.out;
        EXPECT_TRUE(std::regex_search(exitStream, ExitLine(2))) << c.sig << "\n" << r.out << "\n" << r.err;
        for (const std::string& line : Lines(r.out))
            EXPECT_TRUE(std::regex_match(line, kLogLine)) << line;
    }
}

TEST_F(ProcessTest, SilentLogTripsTheWatchdogWithStatus3)
{
    RunResult r = Run({"debug_sec", "1"});
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(std::regex_search(r.err, ExitLine(3))) << r.out << "\n" << r.err;
}

} // namespace
