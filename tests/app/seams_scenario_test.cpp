// End to end: the unit started with a chart card names, once the tasks have
// their run-system message, every entry of its service tables and hook sets
// that nobody filled. Each such entry must be on the list of entries that
// wait for a feature not built yet (seams_waiting.txt), and every entry on
// that list must still be empty: a filled one leaves the list.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "run_tarrow.h"
#include "unit_support.h"

namespace {

using apptest::Unit;

// "TABLE.entry  waits for: feature" per line; '#' starts a comment line.
std::map<std::string, std::string> WaitingList(const std::string& path, std::string* pBad)
{
    std::map<std::string, std::string> out;
    std::ifstream in(path);
    if (!in)
        *pBad = "cannot read " + path;
    std::string line;
    const std::regex row(R"(^(\S+)\s+waits for: (\S.*)$)");
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::smatch m;
        if (!std::regex_match(line, m, row))
            *pBad += "not a row: " + line + "\n";
        else if (!out.emplace(m[1], m[2]).second)
            *pBad += "listed twice: " + line + "\n";
    }
    return out;
}

class SeamsScenario : public apptest::Scene {
protected:
    void SetUp() override
    {
        MakeScene("seamsscene");
        const std::string cmd = "python3 " TARROW_SOURCE_DIR "/tools/chartcard.py --presentation " + dev +
                                "/cards/slot0 >/dev/null";
        ASSERT_EQ(0, system(cmd.c_str()));
    }
};

TEST_F(SeamsScenario, EveryEmptyEntryWaitsForAFeatureNotBuiltYet)
{
    std::string bad;
    const auto waiting = WaitingList(TARROW_SOURCE_DIR "/tests/app/seams_waiting.txt", &bad);
    ASSERT_TRUE(bad.empty()) << bad;

    apptest::CardIn(dev);
    StartGps("47.67", "9.43");
    apptest::TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "90"});
    Unit unit(root);
    ASSERT_TRUE(unit.OpenKeypad());
    ASSERT_TRUE(run.WaitForOutput("seams checked: ", 60000)) << "the unit never checked its seams";
    run.Signal(SIGTERM);
    const apptest::RunResult r = run.Wait(15000);
    unit.CloseKeypad();

    std::set<std::string> empty;
    size_t counted = 0;
    const std::regex entry(R"(empty entry (\S+))"), summary(R"(seams checked: (\d+) of (\d+) entries empty)");
    for (const std::string& line : apptest::Lines(r.out)) {
        std::smatch m;
        if (std::regex_search(line, m, entry))
            empty.insert(m[1]);
        else if (std::regex_search(line, m, summary))
            counted = std::stoul(m[1]);
    }
    EXPECT_EQ(counted, empty.size());
    for (const std::string& e : empty)
        EXPECT_TRUE(waiting.count(e)) << e << " is empty in the running unit and waits for nothing";
    for (const auto& [e, feature] : waiting)
        EXPECT_TRUE(empty.count(e)) << e << " is filled now: take it off the list (it waited for " << feature << ")";
}

} // namespace
