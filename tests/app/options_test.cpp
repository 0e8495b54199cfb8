/*
 * Feeds command-line words to L_OPTIONS_vParse and checks the task-disable flags and option
 * globals it sets. Each case first resets every global the parser touches, as they keep their
 * values from one parse to the next.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/app_options.h"
#include "kernel/l_log.h"
#include "kernel/l_task.h"
#include "platform/p_ids.h"
#include "platform/p_options.h"

namespace {

void ResetOptions()
{
    for (TASK t = 1; t <= (TASK)ntasks; ++t)
        L_TASK_SetDisabled(t, FALSE);
    quit_seconds = 0;
    debug_seconds = 0;
    opt_fakekey = 0;
    opt_sleeper = 0;
    opt_nolog = FALSE;
    opt_fsync = FALSE;
    opt_noadc = opt_fake_transducer = opt_nodisclaimer = opt_notone = FALSE;
}

void Parse(std::vector<std::string> words)
{
    // argv follows the C convention, with the program name first and a null pointer after the last
    // word; words is taken by value so the pointers stay valid through the call.
    std::vector<char*> argv{const_cast<char*>("tarrow")};
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    L_OPTIONS_vParse((int)words.size() + 1, argv.data());
}

std::set<int> Disabled()
{
    std::set<int> s;
    for (TASK t = 1; t <= (TASK)ntasks; ++t)
        if (L_TASK_IsDisabled(t))
            s.insert((int)t);
    return s;
}

std::set<int> AllBut(std::set<int> keep)
{
    std::set<int> s;
    for (int t = 1; t <= (int)ntasks; ++t)
        if (keep.count(t) == 0)
            s.insert(t);
    return s;
}

TEST(Options, TaskListsEnableAndDisableTasks)
{
    // task_flush disables every task, task_add re-enables the listed ones and task_rem disables
    // them; 0, 72, negatives, non-numbers and an overflowing number are dropped, empty entries are
    // skipped, and a later task_add undoes an earlier task_rem.
    struct Case {
        std::vector<std::string> words;
        std::set<int> disabled;
    } cases[] = {
        {{}, {}},
        {{"task_flush"}, AllBut({})},
        {{"task_flush", "task_add", "2,18"}, AllBut({2, 18})},
        {{"task_rem", "18"}, {18}},
        {{"task_rem", "1,71"}, {1, 71}},
        {{"task_rem", "0,72,-1,abc,99999999999999999999,5"}, {5}},
        {{"task_rem", "3,4", "task_add", "4"}, {3}},
        {{"task_rem", ",,7,"}, {7}},
    };
    for (const Case& c : cases) {
        ResetOptions();
        Parse(c.words);
        EXPECT_EQ(Disabled(), c.disabled) << ::testing::PrintToString(c.words);
    }
}

TEST(Options, NumbersAndFlags)
{
    ResetOptions();
    Parse({"quit_sec", "3", "debug_sec", "7", "fake_key", "12", "sleeper", "2", "fake_transducer", "no_log", "no_adc",
           "fsync", "nodisclaimer", "notone"});
    // quit_sec and sleeper are scaled by 1000 (3 becomes 3000, 2 becomes 2000), while debug_sec
    // and fake_key are kept as given.
    EXPECT_EQ(quit_seconds.load(), 3000u);
    EXPECT_EQ(debug_seconds.load(), 7u);
    EXPECT_EQ(opt_fakekey, 12u);
    EXPECT_EQ(opt_sleeper, 2000u);
    EXPECT_TRUE(opt_fake_transducer && opt_nolog && opt_noadc && opt_fsync && opt_nodisclaimer && opt_notone);
    EXPECT_TRUE(Disabled().empty());

    ResetOptions();
    // Zero is taken as a value rather than skipped, and flags not named stay off.
    Parse({"fake_key", "0", "quit_sec", "0"});
    EXPECT_EQ(opt_fakekey, 0u);
    EXPECT_EQ(quit_seconds.load(), 0u);
    EXPECT_FALSE(opt_nolog || opt_notone);
    ResetOptions();
}

} // namespace
