/*
 * Runs the built program as a child process with chosen command-line words or environments, and
 * checks its exit status, its log on standard output and its messages on standard error. Most
 * tests go through ProcessTest::Run, which starts TarrowRun in a fresh temporary folder and waits
 * for the end. RunWithEnv spawns the program itself with only the given environment, so a test can
 * check that nothing appeared in the folder. Log lines are matched with kLogLine, and the closing
 * line with ExitLine for the expected status.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "run_tarrow.h"
#include "support/t_support.h"

namespace {

using apptest::Lines;
using apptest::RunResult;
using apptest::TarrowRun;

// Groups 1-2 and 3-4 are two seconds.milliseconds pairs, 5 a number, 6 a word and 7 the rest; "
// 3.021   3.021 72 MAINTHREAD invalid argument x" gives m[5] "72", m[6] "MAINTHREAD" and m[7]
// "invalid argument x".
const std::regex kLogLine(R"(^ *(\d+)\.(\d{3}) +(\d+)\.(\d{3}) +(\d+) (\S+) (.*)$)");

std::regex ExitLine(int status)
{
    // The pattern ends in CR LF right after the number, so ExitLine(1) does not match "status 10"
    // even though regex_search looks anywhere in the stream.
    return std::regex("exit from file \\S+ line #\\d+ status " + std::to_string(status) + "\r\n");
}

class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An empty name means the folder could not be made; a fatal assertion in SetUp keeps the
        // test body from running.
        root_ = tsupport::MakeTempDir("proc");
        ASSERT_FALSE(root_.empty());
    }
    void TearDown() override { tsupport::RemoveTree(root_); }
    RunResult Run(const std::vector<std::string>& words)
    {
        // Wait uses its default limit; the run's destructor kills and reaps the unit if it is
        // still running.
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
        {{"notone", "-x"}, "invalid argument -x"},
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
        // The refusal must be the second of exactly three CR LF lines, so the unit logs nothing
        // else before it ends.
        ASSERT_EQ(lines.size(), 3u) << r.out;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[1], m, kLogLine)) << lines[1];
        EXPECT_EQ(m[5], "72");
        EXPECT_EQ(m[6], "MAINTHREAD");
        EXPECT_EQ(m[7], c.message);
        // This also holds for the two start-up task cases, which fail at start rather than while
        // parsing the words.
        EXPECT_TRUE(std::regex_search(r.out, ExitLine(1))) << r.out;
        // The word refused, and what the program takes, where a person reads them.
        EXPECT_NE(r.err.find("tarrow: " + c.message + "\n"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("usage: tarrow "), std::string::npos) << r.err;
    }
}

TEST_F(ProcessTest, HelpListsTheWordsAndEndsWithStatus0)
{
    RunResult r = Run({"notone", "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    // A position of 0 requires the usage text to open standard error, with nothing written before
    // it.
    EXPECT_EQ(r.err.find("usage: tarrow [task_flush] [task_add IDS] [task_rem IDS] [quit_sec SECONDS] "
                         "[fake_key KEY] [debug_sec SECONDS] [sleeper SECONDS] [fake_transducer] [no_log] "
                         "[no_adc] [fsync] [nodisclaimer] [notone]\n"),
              0u)
        << r.err;
}

TEST_F(ProcessTest, FirstLineShowsTheClockInBothPairs)
{
    RunResult r = Run({"bogus"});
    std::vector<std::string> lines = Lines(r.out);
    ASSERT_FALSE(lines.empty());
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, kLogLine)) << lines[0];
    EXPECT_EQ(m[7], "tarrow start");
    // On the first line both clock pairs must agree, in whole seconds and in milliseconds alike.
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
    // After the dump, the exit line is looked for on standard error and not on standard output.
    EXPECT_TRUE(std::regex_search(r.err, ExitLine(4))) << r.err;
}

// The program run with the environment given, in the folder given, and
// waited for (killed after the limit).
RunResult RunWithEnv(const std::string& dir, std::vector<std::string> env)
{
    // Its output beside the folder, which must stay as it was.
    const std::string out = dir + ".stdout", err = dir + ".stderr";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Descriptors 1 and 2 are opened in the child on files beside the folder, not in it, so
    // Entries(root_) does not see them.
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The child starts in the folder: anything it made would land there.
    posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
    std::vector<char*> envp;
    // The child gets only the case's variables plus these sanitizer options, if the test process
    // has them.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char* value = getenv(name))
            env.push_back(std::string(name) + "=" + value);
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string bin = TARROW_BINARY;
    char* argv[] = {bin.data(), nullptr};
    pid_t pid = -1;
    // If the spawn fails, the result keeps status -1 and empty output, and the status check
    // reports it.
    int rc = posix_spawn(&pid, bin.c_str(), &fa, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&fa);
    RunResult r;
    if (rc != 0)
        return r;
    int st = 0;
    // The child is polled every 10 ms for up to 10000 ms; on timeout it is killed and reaped, and
    // status stays -1, as it does for a child ended by a signal.
    if (!tsupport::WaitUntil([&] { return waitpid(pid, &st, WNOHANG) == pid; }, 10000, 10)) {
        kill(pid, SIGKILL);
        waitpid(pid, &st, 0);
    } else if (WIFEXITED(st)) {
        r.status = WEXITSTATUS(st);
    }
    auto read = [](const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    };
    r.out = read(out);
    r.err = read(err);
    // The output files lie outside root_, so TearDown would not remove them.
    unlink(out.c_str());
    unlink(err.c_str());
    return r;
}

// Names in readdir order, without "." and ".."; an empty list if the folder cannot be opened.
std::vector<std::string> Entries(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

bool Exists(const std::string& path)
{
    struct stat st;
    // lstat also counts a dangling symbolic link as present.
    return lstat(path.c_str(), &st) == 0;
}

// Started without its stand-ins on a machine that is not the board (this
// one: no 800x480 16-bit frame buffer, no keypad), or with a device root that
// lacks them, the unit says what it lacks and how to start it here, and ends
// before it opens, makes or mounts anything.
TEST_F(ProcessTest, WithoutStandInsOffTheBoardEndsBeforeTouchingTheMachine)
{
    // The earlier state is recorded, so the test passes whether or not the path existed before.
    const bool usrTarrowBefore = Exists("/usr/tarrow");
    // Cases three and four point TARROW_DEVROOT at this folder, and its dev folder must still be
    // empty after every case.
    ASSERT_EQ(0, mkdir((root_ + "/devroot").c_str(), 0755));
    ASSERT_EQ(0, mkdir((root_ + "/devroot/dev").c_str(), 0755));
    struct Case {
        std::vector<std::string> env;
        std::string lack;
    } cases[] = {
        {{"TZ=UTC", "TARROW_CWD=" + root_ + "/app"}, "no frame buffer of 800x480 at 16 bits: /dev/fb0"},
        {{"TZ=UTC"}, "no frame buffer of 800x480 at 16 bits: /dev/fb0"},
        {{"TZ=UTC", "TARROW_DEVROOT=" + root_ + "/devroot"}, "TARROW_CWD is not"},
        {{"TZ=UTC", "TARROW_DEVROOT=" + root_ + "/devroot", "TARROW_CWD=" + root_ + "/app"},
         "no keypad: " + root_ + "/devroot/dev/input/event6: No such file or directory"},
        {{"TZ=UTC", "TARROW_DEVROOT=" + root_ + "/nothing", "TARROW_CWD=" + root_ + "/app"},
         "no frame buffer: " + root_ + "/nothing/dev/fb0: No such file or directory"},
    };
    for (const Case& c : cases) {
        RunResult r = RunWithEnv(root_, c.env);
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_NE(r.err.find("tarrow: this is not the board: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.lack), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("scripts/unit"), std::string::npos) << r.err;
        // Only devroot may be in root_: no app folder appears even though TARROW_CWD names
        // root_/app.
        EXPECT_EQ(Entries(root_), std::vector<std::string>{"devroot"});
        EXPECT_EQ(Entries(root_ + "/devroot/dev"), std::vector<std::string>{});
        EXPECT_EQ(Exists("/usr/tarrow"), usrTarrowBefore);
    }
}

TEST_F(ProcessTest, SignalsEndWithStatus2)
{
    struct Case {
        int sig;
        bool dumps;
    } cases[] = {{SIGTERM, false}, {SIGINT, true}};
    for (const Case& c : cases) {
        TarrowRun run(root_, {"notone"});
        // The signal is sent only once the start line is logged, so it reaches a unit that is
        // already running.
        ASSERT_TRUE(run.WaitForOutput(" tarrow start\r\n"));
        run.Signal(c.sig);
        RunResult r = run.Wait();
        EXPECT_EQ(r.status, 2) << c.sig;
        // After a dump the log goes to standard error.
        const std::string& exitStream = c.dumps ? r.err : r.out;
        EXPECT_TRUE(std::regex_search(exitStream, ExitLine(2))) << c.sig << "\n" << r.out << "\n" << r.err;
        // Every line on standard output must still be a whole log line, even after the signal.
        for (const std::string& line : Lines(r.out))
            EXPECT_TRUE(std::regex_match(line, kLogLine)) << line;
    }
}

TEST_F(ProcessTest, SilentLogTripsTheWatchdogWithStatus3)
{
    // With debug_sec 1, the unit is expected to end with status 3 and write its exit line to
    // standard error.
    RunResult r = Run({"debug_sec", "1"});
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(std::regex_search(r.err, ExitLine(3))) << r.out << "\n" << r.err;
}

} // namespace
