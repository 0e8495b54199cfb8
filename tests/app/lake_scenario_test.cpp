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
using apptest::Unit;

// The lake chart's land colour (the card palette's 239, 223, 189) in RGB565.
constexpr unsigned short kLakeLand = 0xEEF7;

double Share(const std::string& page, unsigned short colour)
{
    size_t n = 0;
    for (size_t i = 0; i + 1 < page.size(); i += 2)
        n += (unsigned short)((unsigned char)page[i] | (unsigned char)page[i + 1] << 8) == colour;
    return page.empty() ? 0.0 : (double)n / (double)(page.size() / 2);
}

size_t Colours(const std::string& page)
{
    std::set<unsigned short> seen;
    for (size_t i = 0; i + 1 < page.size(); i += 2)
        seen.insert((unsigned short)((unsigned char)page[i] | (unsigned char)page[i + 1] << 8));
    return seen.size();
}

class LakeScenario : public ::testing::Test {
protected:
    std::string root, dev;
    pid_t feed = -1;

    void SetUp() override
    {
        root = tsupport::MakeTempDir("lakescene");
        dev = root + "/devroot";
        std::string failed;
        ASSERT_TRUE(apptest::MakeDeviceTree(dev, &failed)) << failed;
        ASSERT_EQ(0, mkdir((root + "/app").c_str(), 0755));
        const std::string py = "python3 " TARROW_SOURCE_DIR "/tools/";
        ASSERT_EQ(0, system((py + "zuzwriter.py " + root + "/app >/dev/null").c_str()));
        ASSERT_EQ(0, system((py + "chartcard.py --world --internal world.nv2 --internal-root " + root + "/app " +
                             root + "/worldcard >/dev/null")
                                .c_str()));
        ASSERT_EQ(0, system((py + "lakecard.py --scenic " + dev + "/cards/slot0 >/dev/null").c_str()));
    }

    void TearDown() override
    {
        if (feed > 0) {
            kill(feed, SIGTERM);
            waitpid(feed, nullptr, 0);
        }
        if (getenv("KEEP_SCENE") == nullptr)
            tsupport::RemoveTree(root);
        else
            printf("kept %s\n", root.c_str());
    }

    // The simulated GPS on the card's lake.
    void StartGps()
    {
        const std::string link = dev + "/dev/ttyO1";
        feed = fork();
        if (feed == 0) {
            freopen("/dev/null", "w", stdout);
            execl(NMEAFEED_BINARY, NMEAFEED_BINARY, "--pty-link", link.c_str(), "--lat", "49.66154", "--lon",
                  "9.01387", (char*)nullptr);
            _exit(127);
        }
        ASSERT_TRUE(Poll([&] { return access(link.c_str(), F_OK) == 0; }, 5000));
    }
};

TEST_F(LakeScenario, LakeCardAtStartShowsTheLakeChartAndPullingItReturnsToTheBaseMap)
{
    apptest::CardIn(dev);
    StartGps();
    apptest::TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "90"});
    Unit unit(root);
    ASSERT_TRUE(unit.OpenKeypad());
    ASSERT_TRUE(run.WaitForOutput("system state ", 30000));
    // Classified as a lake card, catalogued by the navigation task, opened.
    ASSERT_TRUE(run.WaitForOutput("update CSL0 4", 20000));
    EXPECT_TRUE(run.WaitForOutput("AddCard: record 0: TESTLAKE", 5000));
    EXPECT_TRUE(run.WaitForOutput("call U_CHART_GENERIC_vChartCardOpen(0)", 5000));
    bool chartView = false;
    for (int i = 0; i < 8 && !chartView; ++i) {
        unit.Press(DKEY_VIEW);
        chartView = run.WaitForOutput("update CVEW to 39", 1000);
    }
    ASSERT_TRUE(chartView) << "VIEW never reached the chart view";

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
