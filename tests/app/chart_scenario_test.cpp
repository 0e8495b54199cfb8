// End to end: a chart card in slot 0 when the unit starts and the simulated
// GPS inside its chart. The real program runs in a device tree; the chart
// view must show the chart, lose it when the card is pulled (the unit keeps
// running) and show it again when the card goes back in.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "run_tarrow.h"
#include "support/t_support.h"
#include "unit_support.h"

namespace {

using apptest::Poll;
using apptest::Share;
using apptest::Unit;

class ChartScenario : public apptest::Scene {
protected:
    void SetUp() override
    {
        MakeScene("chartscene");
        const std::string cmd = TARROW_PYTHON " " TARROW_SOURCE_DIR "/tools/chartcard.py --presentation " + dev +
                                "/cards/slot0 >/dev/null";
        ASSERT_EQ(0, system(cmd.c_str()));
    }

    void CardIn() { apptest::CardIn(dev); }
    void CardOut() { apptest::CardOut(dev, tsupport::RemoveTree); }
};

// Shares of the page's colours, most common first.
std::vector<double> Shares(const std::string& page)
{
    std::map<unsigned short, size_t> count;
    for (size_t i = 0; i + 1 < page.size(); i += 2)
        count[(unsigned short)((unsigned char)page[i] | (unsigned char)page[i + 1] << 8)]++;
    std::vector<double> v;
    for (auto& [c, k] : count)
        v.push_back((double)k / (double)(page.size() / 2));
    std::sort(v.rbegin(), v.rend());
    return v;
}

unsigned short MostCommon(const std::string& page)
{
    std::map<unsigned short, size_t> count;
    for (size_t i = 0; i + 1 < page.size(); i += 2)
        count[(unsigned short)((unsigned char)page[i] | (unsigned char)page[i + 1] << 8)]++;
    unsigned short best = 0;
    size_t most = 0;
    for (auto& [c, k] : count)
        if (k > most)
            most = k, best = c;
    return best;
}

TEST_F(ChartScenario, CardAtStartShowsTheChartWhichGoesWithTheCardAndComesBack)
{
    CardIn();
    StartGps("47.67", "9.43");
    apptest::TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "90"});
    Unit unit(root);
    ASSERT_TRUE(unit.OpenKeypad());
    ASSERT_TRUE(run.WaitForOutput("system state ", 30000));
    // The card was there before the start: it is mounted and its charts set up
    // without any card event.
    ASSERT_TRUE(run.WaitForOutput("update CSL0 0", 20000));
    ASSERT_TRUE(apptest::ToChartView(run, unit)) << "VIEW never reached the chart view";

    // Chart drawn: areas of several colours, not one plain background.
    std::string withCard;
    ASSERT_TRUE(Poll(
        [&] {
            withCard = unit.SettledPage();
            std::vector<double> v = Shares(withCard);
            return v.size() > 2 && v[1] > 0.05 && v[2] > 0.05;
        },
        20000))
        << "no chart on the chart view";

    CardOut();
    std::string noCard;
    unsigned short background = 0;
    ASSERT_TRUE(Poll(
        [&] {
            noCard = unit.SettledPage();
            background = MostCommon(noCard);
            return Share(noCard, background) > 0.7;
        },
        15000))
        << "the chart stayed after the card was pulled";
    EXPECT_LT(Share(withCard, background), 0.5);

    CardIn();
    std::string back;
    EXPECT_TRUE(Poll(
        [&] {
            back = unit.SettledPage();
            return Share(back, background) < 0.5;
        },
        20000))
        << "the chart did not come back with the card";

    run.Signal(SIGTERM);
    apptest::RunResult r = run.Wait(10000);
    EXPECT_EQ(2, r.status) << "the unit did not run on to the end";
    unit.CloseKeypad();
}

// Broken charts beside the good one (cut short, a header of junk, an empty
// file, each sorting before it): the good chart is still drawn.
TEST_F(ChartScenario, AGoodChartAmongBrokenOnesIsDrawn)
{
    const std::string charts = dev + "/cards/slot0/RUDIRARA/CHARTS/";
    std::ifstream in(charts + "TESTCARD.NV2", std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(good.size(), 4096u);
    std::ofstream(charts + "A_CUT.NV2", std::ios::binary) << good.substr(0, good.size() / 3);
    std::string junk = good;
    for (size_t i = 16; i < 1024; i++)
        junk[i] = (char)(i * 37);
    std::ofstream(charts + "B_JUNK.NV2", std::ios::binary) << junk;
    std::ofstream(charts + "C_EMPTY.NV2", std::ios::binary);
    CardIn();
    StartGps("47.67", "9.43");
    apptest::TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "90"});
    Unit unit(root);
    ASSERT_TRUE(unit.OpenKeypad());
    ASSERT_TRUE(run.WaitForOutput("update CSL0 0", 30000));
    ASSERT_TRUE(apptest::ToChartView(run, unit)) << "VIEW never reached the chart view";
    std::string page;
    EXPECT_TRUE(Poll(
        [&] {
            page = unit.SettledPage();
            std::vector<double> v = Shares(page);
            return v.size() > 2 && v[1] > 0.05 && v[2] > 0.05;
        },
        20000))
        << "no chart on the chart view";
    for (const char* name : {"A_CUT.NV2", "B_JUNK.NV2", "C_EMPTY.NV2"})
        EXPECT_TRUE(run.HasOutput(std::string("charts: ") + name + " refused")) << name << " not named";

    run.Signal(SIGTERM);
    apptest::RunResult r = run.Wait(10000);
    EXPECT_EQ(2, r.status) << "the unit did not run on to the end";
    unit.CloseKeypad();
}

// A card whose only chart has 1 % of its bytes damaged, the base map of the
// lake and the built-in world chart installed, the boat on the card's chart at
// 1 sm: the set-up, the view task's quick outline or the chart task's drawing
// meets the damage (a read past the file's end, layer records that run past
// it, feature records that do not hold together); whichever does, the chart
// is refused and named once, the base map is drawn under the boat, and no
// pane after the refusal is reported as a card chart drawn.
class ChartDamageScenario : public apptest::Scene, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        MakeScene("chartdamage");
        const std::string py = TARROW_PYTHON " " TARROW_SOURCE_DIR "/tools/";
        ASSERT_EQ(0, system((py + "chartcard.py --presentation --damage 1 --damage-seed " + std::to_string(GetParam()) +
                             " " + dev + "/cards/slot0 >/dev/null")
                                .c_str()));
        ASSERT_EQ(0, mkdir((root + "/app").c_str(), 0755));
        ASSERT_EQ(0, system((py + "zuzwriter.py --lake " + root + "/app >/dev/null").c_str()));
        ASSERT_EQ(0, system((py + "chartcard.py --world --internal world.nv2 --internal-root " + root + "/app " + root +
                             "/worldcard >/dev/null")
                                .c_str()));
    }
};

TEST_P(ChartDamageScenario, TheDamagedChartIsRefusedOnceAndTheBaseMapDrawnUnderTheBoat)
{
    apptest::CardIn(dev);
    StartGps("47.923", "9.445", "0");
    apptest::TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "120"});
    Unit unit(root);
    ASSERT_TRUE(unit.OpenKeypad());
    ASSERT_TRUE(run.WaitForOutput("update CSL0 0", 30000));
    ASSERT_TRUE(apptest::ToChartView(run, unit)) << "VIEW never reached the chart view";
    ASSERT_TRUE(run.WaitForOutput("main pane drawn whole at scale 17 (base map", 60000))
        << "the base map never took over";

    const std::vector<std::string> lines = apptest::Lines(run.Output());
    size_t named = 0, refusal = lines.size();
    for (size_t i = 0; i < lines.size(); i++) {
        const std::string& l = lines[i];
        if (l.find("TESTCARD.NV2") != std::string::npos &&
            (l.find("refused") != std::string::npos || l.find("beyond") != std::string::npos)) {
            named++;
            refusal = std::min(refusal, i);
        }
    }
    EXPECT_EQ(1u, named) << "the damaged chart is named once";
    ASSERT_LT(refusal, lines.size());
    for (size_t i = refusal + 1; i < lines.size(); i++)
        EXPECT_FALSE(lines[i].find("drawn whole at scale") != std::string::npos &&
                     lines[i].find("(chart card") != std::string::npos)
            << "the refused chart reported drawn: " << lines[i];
    // The base map's land and water (the writer's colours), not the white of
    // an empty chart.
    const std::string page = unit.SettledPage();
    EXPECT_GT(Share(page, 0xF714) + Share(page, 0x861E), 0.5) << "no base map under the boat";

    run.Signal(SIGTERM);
    apptest::RunResult r = run.Wait(10000);
    EXPECT_EQ(2, r.status) << "the unit did not run on to the end";
    unit.CloseKeypad();
}

INSTANTIATE_TEST_SUITE_P(Seeds, ChartDamageScenario, ::testing::Values(3, 10, 11, 12));

} // namespace
