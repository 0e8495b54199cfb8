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

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "chart/t_chart_render.h"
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

// RGB565 of a card palette quad (blue, green, red).
constexpr unsigned short Rgb565(unsigned b, unsigned g, unsigned r)
{
    return (unsigned short)(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
}

// How often a text stands in the unit's output so far.
size_t Occurrences(const std::string& root, const std::string& text)
{
    std::ifstream f(root + "/stdout", std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    const std::string out = ss.str();
    size_t n = 0;
    for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1))
        ++n;
    return n;
}

class LakeScenario : public apptest::Scene {
protected:
    void SetUp() override { Make("lakecard.py --scenic"); }
    void Make(const std::string& card)
    {
        MakeScene("lakescene");
        ASSERT_EQ(0, mkdir((root + "/app").c_str(), 0755));
        const std::string py = TARROW_PYTHON " " TARROW_SOURCE_DIR "/tools/";
        ASSERT_EQ(0, system((py + "zuzwriter.py " + root + "/app >/dev/null").c_str()));
        ASSERT_EQ(0, system((py + "chartcard.py --world 49.66154,9.01387 --internal world.nv2 --internal-root " + root + "/app " +
                             root + "/worldcard >/dev/null")
                                .c_str()));
        ASSERT_EQ(0, system((py + card + " " + dev + "/cards/slot0 >/dev/null").c_str()));
    }
};

// A chart-select card: Lake000 with its chart ("2D") and an aerial picture.
class LakeOverlayScenario : public LakeScenario {
protected:
    void SetUp() override { Make("lakecard.py --lakes 1 --layers AER2010 --layer-charts"); }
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

// The card's lake known with a fix: its chart is blended over its aerial
// picture, and the "Overlay Transparency" slider of "Overlay Options" lets
// the picture show through.
TEST_F(LakeOverlayScenario, TheLakesChartIsBlendedOverItsPictureWithTheChosenTransparency)
{
    apptest::CardIn(dev);
    StartGps("49.66154", "9.01387");
    apptest::TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "120"});
    Unit unit(root);
    // Catalogued before the first fix: the lake's chart alone.
    ASSERT_TRUE(apptest::CardChartToChartView(run, unit, "call U_CHART_GENERIC_vChartCardOpen(0)"));
    // With the boat on the lake the card comes back with the picture as base
    // and the chart as overlay.
    apptest::CardOut(dev, tsupport::RemoveTree);
    ASSERT_TRUE(Poll([&] { return Occurrences(root, "EstablishChartTypesInSlots: update CSL0 -1") >= 2; }, 20000));
    apptest::CardIn(dev);
    ASSERT_TRUE(run.WaitForOutput("call U_CHART_GENERIC_vChartCardOpen(1)", 20000));

    // Land: the chart's and the picture's colours; the screen shows their
    // blend at the pane's opacity ("CALT" 0: 255), never either alone.
    const unsigned short chartLand = Rgb565(40, 120, 90), pictureLand = Rgb565(55, 120, 75);
    const unsigned short opaque = T_CHART_colBlendOverlayPixel(pictureLand, chartLand, 255);
    const unsigned short seeThrough = T_CHART_colBlendOverlayPixel(pictureLand, chartLand, 102); // "CALT" 60
    ASSERT_NE(opaque, chartLand);
    ASSERT_NE(seeThrough, opaque);
    std::string page;
    EXPECT_TRUE(Poll(
        [&] {
            page = unit.SettledPage();
            return Share(page, opaque) * 800 * 480 > 200;
        },
        20000))
        << "no blended land on the chart view";
    EXPECT_EQ(0.0, Share(page, chartLand));
    EXPECT_EQ(0.0, Share(page, pictureLand));

    // "Cvl Chart" tab (left of "Setup"), "Overlay Options", "Overlay Transparency" to 60.
    // Each key once the menu has drawn what the one before did; a sideways
    // key half a second after an up or down one, as the menu takes it.
    DKEY previous = DKEY_MENU;
    for (DKEY k : {DKEY_MENU, DKEY_MENU, DKEY_CURSOR_LEFT, DKEY_CURSOR_DOWN, DKEY_CURSOR_RIGHT, DKEY_CURSOR_DOWN,
                   DKEY_CURSOR_RIGHT, DKEY_CURSOR_RIGHT, DKEY_CURSOR_RIGHT, DKEY_CURSOR_RIGHT, DKEY_CURSOR_RIGHT,
                   DKEY_CURSOR_RIGHT}) {
        if ((previous == DKEY_CURSOR_UP || previous == DKEY_CURSOR_DOWN) &&
            (k == DKEY_CURSOR_LEFT || k == DKEY_CURSOR_RIGHT))
            apptest::KeyGap(600);
        EXPECT_TRUE(unit.Step(k)) << "key " << DD_KEYBOARD_u16CodeOfIndex(k) << " was not drawn";
        previous = k;
    }
    EXPECT_TRUE(Poll(
        [&] {
            page = unit.SettledPage();
            return Share(page, seeThrough) * 800 * 480 > 200;
        },
        20000))
        << "the transparency did not change the blend";
    EXPECT_EQ(0.0, Share(page, opaque));
    EXPECT_EQ(0.0, Share(page, pictureLand));

    run.Signal(SIGTERM);
    apptest::RunResult r = run.Wait(10000);
    EXPECT_EQ(2, r.status) << "the unit did not run on to the end";
    unit.CloseKeypad();
}

} // namespace
