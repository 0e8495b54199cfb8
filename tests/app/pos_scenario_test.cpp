// End to end in the real program: a first start with no key and no card
// script counts the chart warning down into the shop-window demonstration,
// which plays its built-in script over and over: two whole rounds, each of
// its fourteen pictures (tools/posphotos.py, installed in the unit's folder
// of them) drawn in turn as the unit reports, the views this unit lacks
// passed over.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "run_tarrow.h"
#include "unit_support.h"

namespace {

constexpr int kPhotos = 14;

// What the demonstration may say after "demo script: ", one extended
// regular expression a line (pos_demo_lines.txt beside this, which
// scripts/run reads too).
std::vector<std::regex> DemoLines()
{
    std::ifstream f(TARROW_SOURCE_DIR "/tests/app/pos_demo_lines.txt");
    std::vector<std::regex> said;
    for (std::string line; std::getline(f, line);)
        if (!line.empty() && line[0] != '#')
            said.emplace_back(line, std::regex::extended);
    return said;
}

class PosScenario : public apptest::Scene {
protected:
    void SetUp() override
    {
        MakeScene("posscene");
        ASSERT_EQ(0, mkdir((root + "/app").c_str(), 0755));
        const std::string photos = root + "/app/posphoto/480_800";
        ASSERT_EQ(0, system((TARROW_PYTHON " " TARROW_SOURCE_DIR "/tools/posphotos.py " + photos + " >/dev/null")
                                .c_str()));
    }
};

TEST_F(PosScenario, BuiltInShowPlaysTwoWholeRoundsOnScreen)
{
    apptest::TarrowRun run(root, {"notone", "quit_sec", "600"});
    // No key: the splash, then the chart warning's 30 s countdown.
    ASSERT_TRUE(run.WaitForOutput("system state 6", 90000)) << "the countdown never ended in the demonstration";
    ASSERT_TRUE(run.WaitForOutput("demo script: built-in", 10000)) << "the built-in script was not loaded";

    size_t mark = 0;
    // The next `text` after the mark; the mark moves past it.
    auto next = [&](const std::string& text, int limitMs) {
        if (!run.WaitForOutputAfter(mark, text, limitMs))
            return false;
        mark = run.Output().find(text, mark) + text.size();
        return true;
    };
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        const size_t roundStart = mark;
        for (int n = 1; n <= kPhotos; ++n) {
            SCOPED_TRACE(testing::Message() << "PHOTO" << n);
            // The first picture comes after the preamble's six views, ten
            // seconds each.
            ASSERT_TRUE(next("demo script: photo PHOTO" + std::to_string(n) + ".png shown", 90000));
            // Up for its 2.5 s: the unit's word that it drew it, not a
            // screenshot that may come too late on a loaded machine.
            const size_t shown = mark;
            EXPECT_TRUE(next("demo script: photo PHOTO" + std::to_string(n) + ".png drawn", 20000))
                << "not drawn; the unit since:\n" << run.Output().substr(shown, 4000);
        }
        ASSERT_TRUE(next("demo script: round " + std::to_string(round) + " of SHOWCASE played", 30000));
        const std::string played = run.Output().substr(roundStart, mark - roundStart);
        EXPECT_NE(std::string::npos, played.find("demo script: view CHART VIEW (39)"));
        EXPECT_NE(std::string::npos, played.find("demo script: view SONAR VIEW is not on this unit, skipped"));
    }
    // Nothing else was said of the script: no error, no line skipped, no
    // picture late. What it may say is the tour's list (scripts/run fails on
    // any other line as this does).
    const std::vector<std::regex> said = DemoLines();
    ASSERT_FALSE(said.empty());
    const std::string prefix = "demo script: ";
    for (const std::string& line : apptest::Lines(run.Output())) {
        const size_t at = line.find(prefix);
        if (at == std::string::npos)
            continue;
        const std::string what = line.substr(at + prefix.size());
        auto matches = [&](const std::regex& r) { return std::regex_match(what, r); };
        EXPECT_TRUE(std::any_of(said.begin(), said.end(), matches)) << line;
    }
    run.Signal(SIGTERM);
    apptest::RunResult r = run.Wait(10000);
    EXPECT_EQ(2, r.status);
}

} // namespace
