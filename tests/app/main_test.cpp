/*
 * Runs Main in a death-test child with every task's entry replaced by Record, and checks which
 * tasks it starts, and in what order, for several sets of disabled tasks. Tasks record their ids
 * in shared atomics; SPIRANETWORKTASK's entry waits for the expected count, writes the ids to
 * main-started.txt and ends the child with status 0, after which the parent reads the file back.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_main.h"
#include "kernel/l_kernel.h"
#include "kernel/l_task.h"
#include "kernel/l_utils.h"
#include "platform/p_ids.h"
#include "startup/t_startup.h"

namespace {

// Shared by all task threads: s_count++ hands each caller its own slot in s_started, and its 80
// slots bound how many tasks can record.
std::atomic<int> s_count{0};
std::atomic<int> s_expected{0};
std::atomic<TASK> s_started[80];

std::string ResultFile()
{
    return std::string(L_UTILS_cpGetPathnamePtr()) + "/main-started.txt";
}

// Entry of every task in these runs: records itself; the start-up task also
// reports its set-up done; the last task of Main's list writes the record.
void Record(void)
{
    TASK me = L_TASK_GetCurrentID();
    s_started[s_count++] = me;
    if (me == STARTTASK)
        bStartupTaskInitialized = TRUE;
    if (me == SPIRANETWORKTASK) {
        // Waits at most 5000 sleeps of 1 ms for the rest to record; on time-out the file holds
        // fewer ids and the set comparison below fails.
        for (int waited = 0; s_count.load() < s_expected.load() && waited < 5000; ++waited) {
            struct timespec ts = {0, 1000000};
            nanosleep(&ts, nullptr);
        }
        FILE* f = fopen(ResultFile().c_str(), "w");
        for (int i = 0; i < s_count.load(); ++i)
            fprintf(f, "%d ", (int)s_started[i].load());
        fclose(f);
        _exit(0);
    }
    L_TASK_Terminate(0);
}

const std::vector<int> kMainList = {27, 66, 68, 19, 10, 24, 64, 9, 29, 13, 38, 39, 16,
                                    32, 20, 21, 26, 22, 25, 12, 11, 30, 63, 17, 71};

TEST(Main, StartsItsTasksAfterTheStartupTask)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        std::vector<int> disabled;
    } cases[] = {{{}}, {{27, 66, 5, 1}}, {{10, 11, 12, 13, 14, 15, 16, 17, 63}}};
    for (const Case& c : cases) {
        std::set<int> expected = {UARTTASK, STARTTASK};
        for (int t : kMainList)
            expected.insert(t);
        for (int t : c.disabled)
            expected.erase(t);
        unlink(ResultFile().c_str());
        EXPECT_EXIT(
            {
                L_KERNEL_vInit();
                for (TASK t = 1; t <= (TASK)ntasks; ++t)
                    L_TASK_SetEntry(t, Record);
                for (int t : c.disabled)
                    L_TASK_SetDisabled(t, TRUE);
                s_expected = (int)expected.size();
                Main();
            },
            ::testing::ExitedWithCode(0), "");
        std::ifstream f(ResultFile());
        std::vector<int> order;
        for (int t; f >> t;)
            order.push_back(t);
        EXPECT_EQ(std::set<int>(order.begin(), order.end()), expected);
        EXPECT_EQ(order.size(), expected.size()) << "a task started twice";
        // Nothing of Main's own list begins before the start-up task.
        size_t startup = 0;
        while (startup < order.size() && order[startup] != STARTTASK)
            ++startup;
        for (size_t i = 0; i < startup; ++i)
            EXPECT_EQ(order[i], UARTTASK);
    }
}

} // namespace
