// The harness's waits on a unit that ends while a test waits on it: they
// fail at once, naming how it ended and showing its standard error, instead
// of polling a dead unit's output to the end of their limit.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "run_tarrow.h"
#include "support/t_support.h"

namespace {

using apptest::TarrowRun;

class RunTarrow : public ::testing::Test {
protected:
    void SetUp() override { root_ = tsupport::MakeTempDir("runtarrow"); }
    void TearDown() override { tsupport::RemoveTree(root_); }
    std::string root_;
};

TEST_F(RunTarrow, WaitOnAUnitThatEndedFailsNamingItsStatusAndStandardError)
{
    struct Case {
        const char* name;
        std::vector<std::string> words;
        int signal; // sent once the unit has started; 0: none
        std::string status, err;
    } const cases[] = {
        {"refused word", {"bogus"}, 0, "exit status 1", "tarrow: invalid argument bogus"},
        {"killed", {"notone", "quit_sec", "600"}, SIGKILL, "killed by signal 9", ""},
        {"interrupted", {"notone", "quit_sec", "600"}, SIGINT, "exit status 2", "exit from file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TarrowRun run(root_, c.words);
        if (c.signal != 0) {
            ASSERT_TRUE(run.WaitForOutput(" tarrow start\r\n"));
            run.Signal(c.signal);
        }
        // Far longer than the test may take: only the unit's end ends it.
        bool found = true;
        testing::TestPartResultArray failures;
        {
            testing::ScopedFakeTestPartResultReporter reporter(
                testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            found = run.WaitForOutputAfter(0, "never said", 3600 * 1000);
        }
        EXPECT_FALSE(found);
        ASSERT_EQ(failures.size(), 1);
        const std::string message = failures.GetTestPartResult(0).message();
        EXPECT_NE(message.find("the unit ended (" + c.status), std::string::npos) << message;
        EXPECT_NE(message.find("\"never said\""), std::string::npos) << message;
        EXPECT_NE(message.find("standard error"), std::string::npos) << message;
        EXPECT_NE(message.find(c.err), std::string::npos) << message;
        // Its end is kept for the wait on it.
        EXPECT_EQ(run.Wait(1000).status, c.signal == SIGKILL ? -1 : std::stoi(c.status.substr(12)));
    }
}

} // namespace
