// End to end: a lake card in slot 0 when the unit starts and the simulated
// GPS on its lake, the base map and the world chart installed. The real
// program runs in a device tree: the slot is classified as a lake card, the
// navigation task catalogues its layer, the chart-source switch opens it and
// the chart view shows the lake chart; pulling the card returns the view to
// the base map and the unit runs on.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>

#include "run_tarrow.h"
#include "support/t_support.h"
#include "unit_support.h"

namespace {

using apptest::Poll;
using apptest::Share;
using apptest::Unit;

// The lake chart's land colour (the card palette's 239, 223, 189) in RGB565.
constexpr unsigned short kLakeLand = 0xEEF7;

size_t Colours(const std::string& page)
{
    std::set<unsigned short> seen;
    for (size_t i = 0; i + 1 < page.size(); i += 2)
        seen.insert((unsigned short)((unsigned char)page[i] | (unsigned char)page[i + 1] << 8));
    return seen.size();
}

class LakeScenario : public apptest::Scene {
protected:
    void SetUp() override
    {
        MakeScene("lakescene");
        ASSERT_EQ(0, mkdir((root + "/app").c_str(), 0755));
        const std::string py = "python3 " TARROW_SOURCE_DIR "/tools/";
        ASSERT_EQ(0, system((py + "zuzwriter.py " + root + "/app >/dev/null").c_str()));
        ASSERT_EQ(0, system((py + "chartcard.py --world 49.66154,9.01387 --internal world.nv2 --internal-root " + root + "/app " +
                             root + "/worldcard >/dev/null")
                                .c_str()));
        ASSERT_EQ(0, system((py + "lakecard.py --scenic " + dev + "/cards/slot0 >/dev/null").c_str()));
    }
};

TEST_F(LakeScenario, LakeCardAtStartShowsTheLakeChartAndPullingItReturnsToTheBaseMap)
{
    apptest::CardIn(dev);
    StartGps("49.66154", "9.01387");
    apptest::TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "90"});
    Unit unit(root);
    ASSERT_TRUE(unit.OpenKeypad());
    ASSERT_TRUE(run.WaitForOutput("system state ", 30000));
    // Classified as a lake card, catalogued by the navigation task, opened.
    ASSERT_TRUE(run.WaitForOutput("update CSL0 4", 20000));
    EXPECT_TRUE(run.WaitForOutput("AddCard: record 0: TESTLAKE", 5000));
    EXPECT_TRUE(run.WaitForOutput("call U_CHART_GENERIC_vChartCardOpen(0)", 5000));
    ASSERT_TRUE(apptest::ToChartView(run, unit)) << "VIEW never reached the chart view";

    // The lake chart: its land round the lake and the lake's own colours.
    std::string lake;
    EXPECT_TRUE(Poll(
        [&] {
            lake = unit.SettledPage();
            return Share(lake, kLakeLand) > 0.3 && Colours(lake) > 8;
        },
        20000))
        << "no lake chart on the chart view: land " << Share(lake, kLakeLand) << ", colours " << Colours(lake);

    apptest::CardOut(dev, tsupport::RemoveTree);
    std::string after;
    EXPECT_TRUE(Poll(
        [&] {
            after = unit.SettledPage();
            return Share(after, kLakeLand) < 0.01;
        },
        20000))
        << "the lake chart stayed after the card was pulled";
    EXPECT_TRUE(run.WaitForOutput("ZuzFile_FindBoundaries", 5000)) << "the base map did not take over";

    run.Signal(SIGTERM);
    apptest::RunResult r = run.Wait(10000);
    EXPECT_EQ(2, r.status) << "the unit did not run on to the end";
    unit.CloseKeypad();
}

} // namespace
