// End to end: no chart card, the base-map writer's file set and the built-in
// world chart installed in the application root, and the simulated GPS by its coast. The real program runs
// in a device tree; the chart view must show the base map's land and water
// around the boat, each draw tracing its view boundaries, and the first draw
// choosing the day theme.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "run_tarrow.h"
#include "support/t_support.h"
#include "unit_support.h"

namespace {

using apptest::Poll;
using apptest::Share;
using apptest::Unit;

// The writer's land and water colours (0xF0E0A0, 0x80C0F0) in RGB565.
constexpr unsigned short kLand = 0xF714;
constexpr unsigned short kWater = 0x861E;

class BaseMapScenario : public apptest::Scene {
protected:
    void SetUp() override
    {
        MakeScene("basemapscene");
        ASSERT_EQ(0, mkdir((root + "/app").c_str(), 0755));
        const std::string cmd = TARROW_PYTHON " " TARROW_SOURCE_DIR "/tools/zuzwriter.py " + root + "/app >/dev/null";
        ASSERT_EQ(0, system(cmd.c_str()));
        // The unit's built-in world chart: the map the view choice takes where no card chart reaches.
        const std::string world = TARROW_PYTHON " " TARROW_SOURCE_DIR "/tools/chartcard.py --world --internal world.nv2 "
                                  "--internal-root " +
                                  root + "/app " + root + "/worldcard >/dev/null";
        ASSERT_EQ(0, system(world.c_str()));
        ASSERT_EQ(0, access((root + "/app/zadadar.zuz").c_str(), R_OK));
    }
};

TEST_F(BaseMapScenario, WithoutACardTheChartViewShowsTheBuiltInBaseMapAroundTheBoat)
{
    StartGps("50.0", "-1.0");
    apptest::TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "90"});
    Unit unit(root);
    ASSERT_TRUE(unit.OpenKeypad());
    ASSERT_TRUE(run.WaitForOutput("system state ", 30000));
    ASSERT_TRUE(apptest::ToChartView(run, unit)) << "VIEW never reached the chart view";

    std::string page;
    EXPECT_TRUE(Poll(
        [&] {
            page = unit.SettledPage();
            return Share(page, kLand) > 0.05 && Share(page, kWater) > 0.05;
        },
        20000))
        << "no land and water on the chart view: land " << Share(page, kLand) << ", water "
        << Share(page, kWater);
    // Every draw traces the view's boundaries; the first one picks the theme.
    EXPECT_TRUE(run.WaitForOutput("ZuzFile_FindBoundaries", 1000));
    EXPECT_TRUE(run.WaitForOutput("Need to do update -- current = 4294967295, new = ", 1000));

    run.Signal(SIGTERM);
    apptest::RunResult r = run.Wait(10000);
    EXPECT_EQ(2, r.status) << "the unit did not run on to the end";
    unit.CloseKeypad();
}

// INFO on the base map opens the base-map object list for the boat's
// position (no cursor), at rest some 70 m from the writer's buoy: the boat's entry
// with the boat icon, then the buoy's with its icon, name and description.
// The panel is drawn over the chart, and EXIT closes it.
TEST_F(BaseMapScenario, InfoListsThePositionAndObjectsOfTheBaseMapAndExitCloses)
{
    StartGps("49.9990", "-0.9985", "0");
    apptest::TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "90"});
    Unit unit(root);
    ASSERT_TRUE(unit.OpenKeypad());
    ASSERT_TRUE(run.WaitForOutput("system state ", 30000));
    ASSERT_TRUE(apptest::ToChartView(run, unit)) << "VIEW never reached the chart view";
    const std::string chart = unit.SettledPage();
    ASSERT_TRUE(unit.PressUntil(DKEY_INFO, [&] { return run.HasOutput("information screen: base map at 49.99"); }))
        << "INFO did not fill the base-map object list";
    EXPECT_TRUE(unit.Redrawn(chart)) << "no panel drawn";

    // The entries, in order, as the fill logs them.
    std::vector<std::string> entries;
    const std::string out = run.Output();
    for (size_t at = out.find("information screen: entry "); at != std::string::npos;
         at = out.find("information screen: entry ", at + 1)) {
        const size_t text = out.find(' ', at + 26) + 1;
        const size_t end = out.find_first_of("\r\n", at);
        entries.push_back(out.substr(text, end - text));
    }
    ASSERT_GE(entries.size(), 4u) << "no object listed near the boat";
    double lat = 0, lon = 0;
    char icon[16] = {};
    ASSERT_EQ(3, sscanf(entries[0].c_str(), "position %lf %lf icon %15s", &lat, &lon, icon)) << entries[0];
    EXPECT_NEAR(49.9990, lat, 1e-4) << "not the boat";
    EXPECT_NEAR(-0.9985, lon, 1e-4) << "not the boat";
    EXPECT_STREQ("boat", icon);
    ASSERT_EQ(3, sscanf(entries[1].c_str(), "position %lf %lf icon %15s", &lat, &lon, icon)) << entries[1];
    EXPECT_NEAR(49.9985, lat, 1e-4) << "not the buoy";
    EXPECT_NEAR(-0.9980, lon, 1e-4) << "not the buoy";
    EXPECT_STREQ("object", icon);
    EXPECT_EQ("text Name: Buoy 7", entries[2]);
    EXPECT_EQ("text Description: Red can buoy", entries[3]);

    ASSERT_TRUE(unit.PressUntil(DKEY_EXIT, [&] { return run.HasOutput("information screen: closed"); }))
        << "EXIT did not close the list";
    run.Signal(SIGTERM);
    run.Wait(10000);
    unit.CloseKeypad();
}

// A 2.6 KB base-map file whose dictionary claims an entry of 1.2 GB, on a
// card that is in at power-on, with the memory a board has: the unit names the
// card's base map damaged and goes on drawing its own.
TEST_F(BaseMapScenario, AHostileBaseMapOnTheCardIsNamedDamagedAndTheUnitStaysUp)
{
    const std::string card = dev + "/cards/slot0";
    ASSERT_EQ(0, mkdir(card.c_str(), 0755));
    std::ifstream in(TARROW_SOURCE_DIR "/tests/fuzz/corpus/basemapfile/dictionary_huge_entry.zuz", std::ios::binary);
    ASSERT_TRUE(in.good());
    std::ofstream(card + "/zadadar.zuz", std::ios::binary) << in.rdbuf();
    apptest::CardIn(dev);
    StartGps("50.0", "-1.0");
    apptest::TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "90"}, true, 976);
    Unit unit(root);
    ASSERT_TRUE(unit.OpenKeypad());
    ASSERT_TRUE(run.WaitForOutput("the base map on /mnt/mmc0 is damaged", 30000));
    ASSERT_TRUE(apptest::ToChartView(run, unit)) << "VIEW never reached the chart view";
    std::string page;
    EXPECT_TRUE(Poll(
        [&] {
            page = unit.SettledPage();
            return Share(page, kLand) > 0.05 && Share(page, kWater) > 0.05;
        },
        20000))
        << "the built-in base map is not drawn: land " << Share(page, kLand) << ", water " << Share(page, kWater);

    run.Signal(SIGTERM);
    apptest::RunResult r = run.Wait(10000);
    EXPECT_EQ(2, r.status) << "the unit did not run on to the end";
    unit.CloseKeypad();
}

} // namespace
