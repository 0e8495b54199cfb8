// End to end: a terrain dataset beside the chart card in slot 0 and the boat
// inside it. The bird's-eye view chosen by keys waits for the first frame,
// then shows the terrain under the sky and compass with the boat's heading
// up ("IBP3" set); with the card pulled the dataset directory empties, the
// bird's-eye views leave with the card's charts and the unit runs on.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>
#include <vector>
#include <string>

#include "run_tarrow.h"
#include "support/t_support.h"
#include "unit_support.h"

namespace {

using apptest::Poll;
using apptest::Share;
using apptest::Unit;

constexpr unsigned short kSky = 0x3B51;

unsigned short Pixel(const std::string& page, int x, int y)
{
    const size_t i = 2 * ((size_t)(479 - y) * 800 + (size_t)x);
    return (unsigned short)((unsigned char)page[i] | (unsigned char)page[i + 1] << 8);
}

// Distinct colours of the ground below the horizon, right of the data boxes.
size_t GroundColours(const std::string& page)
{
    std::set<unsigned short> seen;
    for (int y = 0; y < 360; y += 2)
        for (int x = 170; x < 800; x += 2)
            seen.insert(Pixel(page, x, y));
    return seen.size();
}

// The state of the last "IBP3" line in the output ("" when none).
std::string LastIbp3(const std::string& out)
{
    const size_t at = out.rfind("IBP3 ");
    if (at == std::string::npos)
        return "";
    const size_t end = out.find_first_of("\r\n", at);
    return out.substr(at + 5, end == std::string::npos ? std::string::npos : end - at - 5);
}

// With TARROW_TEST_SHOTS set to a folder, the pages along the way are kept
// there as raw RGB565 (800 x 480, top row first) for screenshots.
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

class Chart3DScenario : public apptest::Scene {
protected:
    void SetUp() override
    {
        MakeScene("chart3dscene");
        ASSERT_EQ(0, mkdir((root + "/app").c_str(), 0755));
        const std::string py = TARROW_PYTHON " " TARROW_SOURCE_DIR "/tools/";
        ASSERT_EQ(0, system((py + "zuzwriter.py " + root + "/app >/dev/null").c_str()));
        ASSERT_EQ(0, system((py + "chartcard.py --presentation " + dev + "/cards/slot0 >/dev/null").c_str()));
        const std::string dam = std::string(DAMWRITE_BINARY) + " " + dev +
                                "/cards/slot0 --at 47.67 9.43 --columns 4 --rows 4 --tile-side 1024";
        ASSERT_EQ(0, system(dam.c_str()));
    }
};

TEST_F(Chart3DScenario, BirdsEyeViewShowsTheTerrainAndFallsBackWithoutTheCard)
{
    apptest::CardIn(dev);
    // At rest: a boat under way would leave the small dataset on a slow run.
    StartGps("47.67", "9.43", "0");
    apptest::TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "180"});
    Unit unit(root);
    ASSERT_TRUE(unit.OpenKeypad());
    ASSERT_TRUE(run.WaitForOutput("system state ", 30000));
    ASSERT_TRUE(run.WaitForOutput("update CSL0 0", 20000));
    ASSERT_TRUE(run.WaitForOutput("T_CHART_3D_vSetup3dCharts: 1 3D charts", 30000)) << "no dataset found";
    ASSERT_TRUE(run.WaitForOutput("cleanUpCardScreens", 30000)) << "the GPS was never detected";
    ASSERT_TRUE(apptest::ToChartView(run, unit)) << "VIEW never reached the chart view";

    // VIEW steps round the views; the chart card brings the bird's-eye view in.
    const size_t chosen = unit.OutputSize();
    for (int i = 0; i < 16 && !unit.SeenAfter(chosen, "update CVEW to 43"); ++i) {
        const size_t mark = unit.OutputSize();
        unit.Press(DKEY_VIEW);
        Poll([&] { return unit.SeenAfter(mark, "update CVEW to "); }, 10000);
    }
    ASSERT_TRUE(unit.SeenAfter(chosen, "update CVEW to 43")) << "VIEW never reached the bird's-eye view";

    // The dataset opens with the first pass (the view's registration may
    // have started one already).
    ASSERT_TRUE(Poll([&] { return unit.SeenAfter(0, "T_CHART_3D_bLoadDataset: "); }, 30000))
        << "the dataset never opened";
    // The unit logs "IBP3" only when it changes, and a view passed on the way
    // may have drawn the 3D pane already: the last state logged counts.
    ASSERT_TRUE(Poll([&] { return LastIbp3(run.Output()) == "TRUE"; }, 30000));
    // Terrain fills in, nearest ring first: the ground gains colours frame by
    // frame under the sky and compass band.
    std::string page;
    EXPECT_TRUE(Poll(
        [&] {
            page = unit.SettledPage();
            return Share(page, kSky) > 0.1 && GroundColours(page) > 40;
        },
        60000))
        << "no terrain: " << GroundColours(page) << " colours, sky " << Share(page, kSky);
    Keep(page, "terrain");

    // The card pulled: no dataset; the unit runs on.
    const size_t pulled = unit.OutputSize();
    apptest::CardOut(dev, tsupport::RemoveTree);
    EXPECT_TRUE(Poll([&] { return unit.SeenAfter(pulled, "T_CHART_3D_vSetup3dCharts: 0 3D charts"); }, 30000));
    // The bird's-eye views came with the card's charts and leave with them.
    EXPECT_TRUE(Poll([&] { return unit.SeenAfter(pulled, "RemoveLayer: update CVEW to"); }, 30000));
    Keep(unit.SettledPage(), "flat");

    run.Signal(SIGTERM);
    apptest::RunResult r = run.Wait(10000);
    EXPECT_EQ(2, r.status) << "the unit did not run on to the end";
    unit.CloseKeypad();
}

// The share of the ground below the horizon, right of the data boxes, that
// differs between two pages.
double GroundChanged(const std::string& a, const std::string& b)
{
    int n = 0, all = 0;
    for (int y = 0; y < 360; y += 2)
        for (int x = 170; x < 800; x += 2, all++)
            n += Pixel(a, x, y) != Pixel(b, x, y);
    return (double)n / all;
}

// The card's aerial photos bring the main menu's "Derizavo" tab, whose
// "3D Aerial Overlay" switches the dataset's photo on the terrain: each
// switch empties the texture cache and the terrain is built again without
// or with the photo, a visibly other ground.
TEST_F(Chart3DScenario, AerialOverlaySwitchedByKeysRebuildsTheTerrainWithoutAndWithPhotos)
{
    const std::string py = TARROW_PYTHON " " TARROW_SOURCE_DIR "/tools/";
    const std::string photos = "cd " TARROW_SOURCE_DIR " && " + py +
                               "aerialcard.py --plain --origin $(" TARROW_PYTHON
                               " -c 'from tools.chartcard import unit_mm; x, y = unit_mm(47.67, 9.43); "
                               "print(\"%d,%d\" % (x - 2500, y - 2500))') " +
                               dev + "/cards/slot0 >/dev/null";
    ASSERT_EQ(0, system(photos.c_str()));
    // The dataset again with a photo the unit lays over its terrain.
    const std::string dam = std::string(DAMWRITE_BINARY) + " " + dev +
                            "/cards/slot0 --at 47.67 9.43 --columns 4 --rows 4 --tile-side 1024 --photo-px 512";
    ASSERT_EQ(0, system(dam.c_str()));
    apptest::CardIn(dev);
    // At rest: a boat under way would leave the small dataset on a slow run.
    StartGps("47.67", "9.43", "0");
    apptest::TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "240"});
    Unit unit(root);
    ASSERT_TRUE(unit.OpenKeypad());
    ASSERT_TRUE(run.WaitForOutput("system state ", 30000));
    ASSERT_TRUE(run.WaitForOutput("T_CHART_3D_vSetup3dCharts: 1 3D charts", 30000)) << "no dataset found";
    ASSERT_TRUE(apptest::ToChartView(run, unit)) << "VIEW never reached the chart view";
    ASSERT_TRUE(run.WaitForOutput("Derizavo tab registered", 30000)) << "the photos brought no Derizavo tab";
    const size_t chosen = unit.OutputSize();
    for (int i = 0; i < 16 && !unit.SeenAfter(chosen, "update CVEW to 43"); ++i) {
        const size_t mark = unit.OutputSize();
        unit.Press(DKEY_VIEW);
        Poll([&] { return unit.SeenAfter(mark, "update CVEW to "); }, 10000);
    }
    ASSERT_TRUE(unit.SeenAfter(chosen, "update CVEW to 43")) << "VIEW never reached the bird's-eye view";
    ASSERT_TRUE(Poll([&] { return unit.SeenAfter(chosen, "tiles drawn, photo overlay on"); }, 90000))
        << "the terrain was never drawn whole";
    std::string with = unit.SettledPage();

    // Setup, one tab left: "Derizavo"; its third entry "3D Aerial Overlay"
    // from "Visible" to "Hidden", and back; the menu opens again on the tab
    // used last.
    const struct {
        DKEY step;
        const char* set;
        const char* drawn;
    } cases[] = {{DKEY_CURSOR_LEFT, "menu: SP3O set to 0", "tiles drawn, photo overlay off"},
                 {DKEY_CURSOR_RIGHT, "menu: SP3O set to 1", "tiles drawn, photo overlay on"}};
    bool first = true;
    for (const auto& c : cases) {
        const size_t from = unit.OutputSize();
        std::vector<DKEY> keys = {DKEY_MENU, DKEY_MENU};
        if (first)
            keys.push_back(DKEY_CURSOR_LEFT);
        for (DKEY k : {DKEY_CURSOR_DOWN, DKEY_CURSOR_DOWN, DKEY_CURSOR_DOWN})
            keys.push_back(k);
        first = false;
        DKEY previous = DKEY_MENU;
        for (DKEY k : keys) {
            if ((previous == DKEY_CURSOR_UP || previous == DKEY_CURSOR_DOWN) &&
                (k == DKEY_CURSOR_LEFT || k == DKEY_CURSOR_RIGHT))
                apptest::KeyGap(600);
            EXPECT_TRUE(unit.Step(k)) << c.set << ": key " << DD_KEYBOARD_u16CodeOfIndex(k) << " was not drawn";
            previous = k;
        }
        apptest::KeyGap(600);
        unit.PressUntil(c.step, [&] { return unit.SeenAfter(from, c.set); });
        ASSERT_TRUE(unit.SeenAfter(from, c.set)) << "the keys did not reach 3D Aerial Overlay";
        EXPECT_TRUE(Poll([&] { return unit.SeenAfter(from, "SP3O changed, texture cache emptied"); }, 10000));
        // Two: a third EXIT would leave the view.
        for (DKEY k : {DKEY_EXIT, DKEY_EXIT})
            unit.Step(k);
        EXPECT_TRUE(Poll([&] { return unit.SeenAfter(from, c.drawn); }, 90000)) << c.set << ": no whole terrain";
        const std::string page = unit.SettledPage();
        EXPECT_GT(GroundChanged(with, page), 0.3) << c.set << ": the ground looks as before";
        EXPECT_GT(GroundColours(page), 40u) << c.set;
        with = page;
    }

    run.Signal(SIGTERM);
    apptest::RunResult r = run.Wait(10000);
    EXPECT_EQ(2, r.status);
    unit.CloseKeypad();
}

} // namespace
