/*
 * Tests which sonar history views count as 2D views without a split, how view -3 follows the
 * database's "CVEW" item, that task stubs log one line when started as real tasks, and that a
 * reset exits with status 10 through the power driver. Output is caught by pointing stdout at a
 * file under the application root and matching it with regular expressions.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "app/app_main.h"
#include "app/t_n_history.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "kernel/l_kernel.h"
#include "kernel/l_log.h"
#include "kernel/l_task.h"
#include "kernel/l_utils.h"
#include "platform/p_ids.h"

namespace {

// A missing or unwritten file gives an empty string, so a poll simply tries again.
std::string ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(History, SonarTwoDViewsWithoutSplit)
{
    const S32 yes[] = {21, 28, 29, 31, 51, 60, 68, 69, 73};
    // Most rejected values sit right beside accepted ones, such as 20 and 22 around 21, so each
    // group's edges are checked.
    const S32 no[] = {-2, 0, 20, 22, 30, 50, 52, 70, 72, 74, 151, 1000};
    for (S32 v : yes)
        EXPECT_TRUE(T_N_HISTORY_bIs2DiewWithoutSplit(v)) << v;
    for (S32 v : no)
        EXPECT_FALSE(T_N_HISTORY_bIs2DiewWithoutSplit(v)) << v;
}

// View -3 asks about the view "CVEW" names.
TEST(History, CurrentViewIsTheOneCvewNames)
{
    struct Case {
        S32 cvew; // -1: "CVEW" missing
        BOOLEAN twoD;
    } cases[] = {{-1, FALSE}, {29, TRUE}, {73, TRUE}, {30, FALSE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cvew);
        // Reinitialising clears the "CVEW" set by the previous case, so the -1 case really has
        // none.
        H_DATABASE_vInit();
        if (c.cvew >= 0)
            H_DATABASE_bUpdateValueS32(FCID_CVEW, c.cvew, P_NORMAL);
        EXPECT_EQ(T_N_HISTORY_bIs2DiewWithoutSplit(-3), c.twoD);
    }
    H_DATABASE_vInit();
}

// The stubs that log before they end, run as real tasks.
TEST(Stubs, LogOnceAndEnd)
{
    struct Case {
        TASK task;
        const char* pattern;
    } cases[] = {
        {SLPDTASK, R"(42 SLPDTASK \[\d+\]T_SLPD_vMain: LWP ID \d+\r\n)"},
        {SOCKETTASK, R"(44 SOCKETTASK \[\d+\]T_SOCKET_vMain: LWP ID \d+\r\n)"},
        {RADARTASK, R"(52 RADARTASK \[\d+\] T_RADAR_vMain TERMINATED ----------------\n\r\n)"},
        {CHIRPRADARSERVERTASK, R"(69 CHIRPRADARSERVERTASK \[\d+\] T_RADAR_SERVER_CHIRP_vMain !{17} TERMINATING CHIRP RADAR TASK  !{29}\n\r\n)"},
    };
    L_KERNEL_vInit();
    APP_vBindTaskEntries();
    std::string path = std::string(L_UTILS_cpGetPathnamePtr()) + "/stubs.txt";
    // Flushing first keeps earlier buffered output out of the file; the duplicate in saved
    // restores stdout afterwards.
    fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, STDOUT_FILENO);
    close(fd);
    for (const Case& c : cases)
        EXPECT_EQ(L_TASK_Start(c.task), 0) << c.task;
    // Poll (a few ms at a time) until every stub has logged.
    std::string out;
    // Up to 5000 ms in 2 ms steps, the 2000000 ns of the timespec below, since the tasks log on
    // their own threads.
    for (int waited = 0; waited < 5000; waited += 2) {
        out = ReadFile(path);
        bool all = true;
        for (const Case& c : cases)
            all = all && std::regex_search(out, std::regex(c.pattern));
        if (all)
            break;
        struct timespec ts = {0, 2000000};
        nanosleep(&ts, nullptr);
    }
    // Flushed before restoring so lines still buffered land in the file, not the terminal.
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    for (const Case& c : cases)
        EXPECT_TRUE(std::regex_search(out, std::regex(c.pattern))) << c.pattern << "\n" << out;
}

TEST(Reset, GoesThroughThePowerDriver)
{
    APP_vBindTaskEntries();
    std::string path = std::string(L_UTILS_cpGetPathnamePtr()) + "/reset.txt";
    // Only the death-test child redirects its stdout; the parent reads the file once the child has
    // exited with code 10.
    EXPECT_EXIT(
        {
            fflush(stdout);
            int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, STDOUT_FILENO);
            U_RESET_vReset(FALSE, FALSE);
        },
        ::testing::ExitedWithCode(10), "");
    EXPECT_TRUE(std::regex_search(ReadFile(path), std::regex(R"(exit from file \S*dd_power\.cpp line #\d+ status 10\r\n)")))
        << ReadFile(path);
}

} // namespace
