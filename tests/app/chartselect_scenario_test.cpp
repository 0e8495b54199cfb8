// End to end: a chart-select card (two lakes, each with its own chart and a
// second layer) in slot 0 and the simulated GPS on the lake. The real
// program catalogues the card and opens a layer; the "Base Layer" item of the
// cartography tab opens the lake list beside the main menu, the keys walk
// into the second lake's layers, and the choice reaches the chart task.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "run_tarrow.h"
#include "support/t_support.h"
#include "unit_support.h"

namespace {

using apptest::Poll;
using apptest::Unit;

// The unit has logged `text`: what a key is pressed until.
std::function<bool()> Logged(apptest::TarrowRun& run, const char* text)
{
    return [&run, text] { return run.HasOutput(text); };
}

class ChartSelectScenario : public apptest::Scene {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MakeWorldScene("csscene"));
        const std::string py = TARROW_PYTHON " " TARROW_SOURCE_DIR "/tools/";
        ASSERT_EQ(0, system((py + "lakecard.py --scenic --lakes 2 --layers BT --layer-charts " + dev +
                             "/cards/slot0 >/dev/null")
                                .c_str()));
    }
    // With KEEP_SCENE set, the page is kept as root/<name>.raw (RGB565, 800 x 480).
    void Keep(Unit& unit, const char* name)
    {
        if (getenv("KEEP_SCENE") == nullptr)
            return;
        const std::string page = unit.SettledPage();
        FILE* f = fopen((root + "/" + name + ".raw").c_str(), "wb");
        if (f != nullptr) {
            fwrite(page.data(), 1, page.size(), f);
            fclose(f);
        }
    }
};

TEST_F(ChartSelectScenario, BaseLayerListsOpenFromTheMainMenuAndTheChoiceReachesTheChart)
{
    apptest::CardIn(dev);
    StartGps("49.66154", "9.01387");
    apptest::TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "90"});
    Unit unit(root);
    ASSERT_TRUE(apptest::CardChartToChartView(run, unit, "call U_CHART_GENERIC_vChartCardOpen("));
    ASSERT_TRUE(run.WaitForOutput("T_CHART_SELECT_vStartUp", 5000));
    Keep(unit, "0-chart");

    // MENU twice (the chart view's express menu, then the main menu on its
    // Setup tab); the cartography tab is the next one to the left, and "Base
    // Layer" its second item.
    EXPECT_TRUE(unit.Step(DKEY_MENU)) << "no express menu";
    EXPECT_TRUE(unit.Step(DKEY_MENU)) << "no main menu";
    Keep(unit, "1-menu");
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_LEFT));
    Keep(unit, "2-tab");
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_DOWN));
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_DOWN));
    Keep(unit, "3-row");
    // The menu takes a sideways key only half a second after an up or down
    // one: real time the unit's key rule asks for, not a wait for the unit.
    apptest::KeyGap(600);
    ASSERT_TRUE(
        unit.PressUntil(DKEY_CURSOR_RIGHT, Logged(run, "T_CHART_SELECT_vSetupMenuBase; s_u32MaxLayersOnScreen")));
    unit.SettledPage();
    Keep(unit, "4-lakes");
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_DOWN));
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_RIGHT)) << "no layer list";
    Keep(unit, "5-layers");
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_DOWN));
    EXPECT_TRUE(unit.PressUntil(DKEY_CURSOR_RIGHT, Logged(run, "index 3 layer type BT lake Lake001")));
    // The chart task takes the new base up: it looks up the layer's cache id.
    EXPECT_TRUE(run.WaitForOutput("pCacheID 0AD", 5000));
    Keep(unit, "6-chosen");
    unit.SettledPage();
    EXPECT_TRUE(unit.Step(DKEY_EXIT));
    EXPECT_TRUE(unit.Step(DKEY_EXIT));
    Keep(unit, "7-closed");

    // "Overlay Options" just above opens its sub-menu; its "Map Overlay" the
    // overlay lists: "OFF" and the two lakes.
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_UP));
    apptest::KeyGap(600); // the sideways rule
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_RIGHT)) << "no sub-menu";
    Keep(unit, "8-submenu");
    EXPECT_TRUE(unit.PressUntil(DKEY_CURSOR_RIGHT,
                                Logged(run, "T_CHART_SELECT_vSetupMenuOverlay; s_u32MaxLayersOnScreen = 10")));
    unit.SettledPage();
    Keep(unit, "9-overlay");
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_DOWN));
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_RIGHT)) << "no layer list";
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_DOWN));
    EXPECT_TRUE(unit.PressUntil(DKEY_CURSOR_RIGHT, Logged(run, "index 1 layer type BT lake Lake000")));
    Keep(unit, "10-overlay-chosen");

    run.Signal(SIGTERM);
    apptest::RunResult r = run.Wait(10000);
    EXPECT_EQ(2, r.status) << "the unit did not run on to the end";
    unit.CloseKeypad();
}

} // namespace
