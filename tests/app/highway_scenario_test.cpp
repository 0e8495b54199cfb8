// End to end: with a lake card open the bird's-eye view is offered; chosen
// through the view-selection menu (VIEW held) it shows the sky, the compass
// band over the horizon, the perspective ground and grid, and a mark made
// ahead of the boat standing as a pin on the ground. The active route in
// the same frame is checked by the navigation tests' highway frame.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "run_tarrow.h"
#include "support/t_support.h"
#include "unit_support.h"

namespace {

using apptest::Poll;
using apptest::Share;
using apptest::Unit;

constexpr unsigned short kSky = 0x3B51;
constexpr unsigned short kWhite = 0xFFFF;

unsigned short Pixel(const std::string& page, int x, int y)
{
    // The page's rows run from the top; y counts up from the bottom.
    const size_t i = 2 * ((size_t)(479 - y) * 800 + (size_t)x);
    return (unsigned short)((unsigned char)page[i] | (unsigned char)page[i + 1] << 8);
}

int Count(const std::string& page, int y0, int y1, unsigned short c)
{
    int n = 0;
    for (int y = y0; y <= y1; y++)
        for (int x = 0; x < 800; x++)
            n += Pixel(page, x, y) == c;
    return n;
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

// With TARROW_TEST_SHOTS set to a folder, the pages along the way are
// kept there as raw RGB565 (800 x 480, top row first) for screenshots.
void Keep(const std::string& page, const char* name)
{
    const char* dir = getenv("TARROW_TEST_SHOTS");
    if (dir == nullptr)
        return;
    FILE* f = fopen((std::string(dir) + "/" + name + ".raw").c_str(), "wb");
    if (f != nullptr) {
        fwrite(page.data(), 1, page.size(), f);
        fclose(f);
    }
}

class HighwayScenario : public apptest::Scene {
protected:
    void SetUp() override
    {
        MakeScene("highwayscene");
        ASSERT_EQ(0, mkdir((root + "/app").c_str(), 0755));
        const std::string py = TARROW_PYTHON " " TARROW_SOURCE_DIR "/tools/";
        ASSERT_EQ(0, system((py + "zuzwriter.py " + root + "/app >/dev/null").c_str()));
        ASSERT_EQ(0, system((py + "lakecard.py --scenic " + dev + "/cards/slot0 >/dev/null").c_str()));
    }
};

TEST_F(HighwayScenario, ViewMenuReachesTheHighwayWithSkyCompassAndMark)
{
    apptest::CardIn(dev);
    StartGps("49.66154", "9.01387");
    apptest::TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "120"});
    Unit unit(root);
    ASSERT_TRUE(unit.OpenKeypad());
    ASSERT_TRUE(run.WaitForOutput("system state ", 30000));
    ASSERT_TRUE(run.WaitForOutput("call U_CHART_GENERIC_vChartCardOpen(0)", 20000));
    ASSERT_TRUE(run.WaitForOutput("cleanUpCardScreens", 30000)) << "the GPS was never detected";
    ASSERT_TRUE(apptest::ToChartView(run, unit)) << "VIEW never reached the chart view";

    // A mark a little north of the boat.
    // UP held: the cursor runs north of the boat (half a second of running).
    std::string shown = unit.SettledPage();
    unit.Edge(DKEY_CURSOR_UP, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    unit.Edge(DKEY_CURSOR_UP, 0);
    EXPECT_TRUE(unit.Redrawn(shown)) << "no cursor";
    EXPECT_TRUE(unit.Step(DKEY_MARK)) << "no mark";
    Keep(unit.SettledPage(), "mark");
    EXPECT_TRUE(unit.Step(DKEY_EXIT));
    Keep(unit.SettledPage(), "chart");

    // VIEW held opens the view-selection menu (held until it shows); its
    // chart group lists the bird's-eye view second, after the chart view.
    // Held until the menu task has taken the keys (a moving chart redraws
    // meanwhile, so a changed screen tells nothing; let go sooner, VIEW only
    // steps to the next view).
    const size_t held = unit.OutputSize();
    unit.Edge(DKEY_VIEW, 1);
    EXPECT_TRUE(Poll([&] { return unit.SeenAfter(held, "taken by mailbox 15"); }, 10000))
        << "VIEW held opened nothing";
    unit.Edge(DKEY_VIEW, 0);
    Keep(unit.SettledPage(), "menu");
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_RIGHT)) << "not into the chart group";
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_DOWN));
    Keep(unit.SettledPage(), "group");
    const size_t before = Occurrences(root, "update CVEW to 43");
    const bool reached =
        unit.PressUntil(DKEY_CURSOR_RIGHT, [&] { return Occurrences(root, "update CVEW to 43") > before; });
    ASSERT_TRUE(reached) << "the view-selection menu never chose the bird's-eye view";

    std::string page;
    EXPECT_TRUE(Poll(
        [&] {
            page = unit.SettledPage();
            return Share(page, kSky) > 0.18;
        },
        20000))
        << "no sky: " << Share(page, kSky);
    Keep(page, "highway");
    // The compass posts and labels stand white over the sky's lower edge.
    EXPECT_GT(Count(page, 370, 479, kWhite), 40);
    // The ground below the horizon is not sky.
    EXPECT_EQ(0, Count(page, 0, 370, kSky));
    // The mark stands on the ground as a pin with its name, both edged or
    // written in black; nothing else of the frame is black.
    int marked = 0;
    for (int y = 0; y < 370; y++)
        for (int x = 160; x < 800; x++)
            marked += Pixel(page, x, y) == 0x0000;
    EXPECT_GT(marked, 30) << "no waypoint pin or name on the ground";

    run.Signal(SIGTERM);
    apptest::RunResult r = run.Wait(10000);
    EXPECT_EQ(2, r.status) << "the unit did not run on to the end";
    unit.CloseKeypad();
}

} // namespace
