// End to end: a lake card carrying a fishing-prediction lake package in slot
// 0 and the simulated GPS on the lake. INFO opens "Chart Info", its
// "Gillmap" entry the cards' lake list, the lake there the fishing menu: the
// package is unpacked into the unit's cache, the SPECIES tab lists the
// package's species and its "Execute Search" closes the menu and marks the
// cells the package writer expects: data icons zoomed out, magenta squares
// zoomed in, none once "Display Results" is off. Started again without the
// card, the unit reloads the lake from its cache.
#include <gtest/gtest.h>

#include <png.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "run_tarrow.h"
#include "support/t_golden.h"
#include "support/t_support.h"
#include "unit_support.h"
#include "wpm_scene.h"

namespace {

using apptest::Poll;
using apptest::Share;
using apptest::Unit;

constexpr unsigned short kMagenta = 0xF81F; // a match square
constexpr unsigned short kFish = 0xFEE5;    // the data icon's body (255, 220, 40)

struct Blob {
    int pixels;
    double x, y; // centre, top row 0
};

// The 4-connected patches of one colour on a page, of at least minPixels.
std::vector<Blob> Blobs(const std::string& page, unsigned short colour, int minPixels)
{
    std::vector<Blob> out;
    if (page.size() != apptest::kPageBytes)
        return out;
    auto at = [&](int x, int y) {
        const size_t i = ((size_t)y * 800 + (size_t)x) * 2;
        return (unsigned short)((unsigned char)page[i] | (unsigned char)page[i + 1] << 8);
    };
    std::vector<char> seen(800 * 480, 0);
    for (int y0 = 0; y0 < 480; y0++)
        for (int x0 = 0; x0 < 800; x0++) {
            if (seen[(size_t)y0 * 800 + (size_t)x0] || at(x0, y0) != colour)
                continue;
            std::vector<std::pair<int, int>> stack{{x0, y0}};
            seen[(size_t)y0 * 800 + (size_t)x0] = 1;
            double sx = 0, sy = 0;
            int n = 0;
            while (!stack.empty()) {
                const auto [x, y] = stack.back();
                stack.pop_back();
                sx += x;
                sy += y;
                n++;
                const int nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
                for (int k = 0; k < 4; k++) {
                    if (nx[k] < 0 || nx[k] >= 800 || ny[k] < 0 || ny[k] >= 480)
                        continue;
                    char& s = seen[(size_t)ny[k] * 800 + (size_t)nx[k]];
                    if (!s && at(nx[k], ny[k]) == colour) {
                        s = 1;
                        stack.push_back({nx[k], ny[k]});
                    }
                }
            }
            if (n >= minPixels)
                out.push_back({n, sx / n, sy / n});
        }
    return out;
}

// Patches closer than `radius` taken as one figure: a line drawn across an
// icon (the boat's heading) splits it into two patches of its colour.
std::vector<Blob> Figures(const std::vector<Blob>& patches, double radius)
{
    std::vector<Blob> out;
    for (const Blob& b : patches) {
        auto near = std::find_if(out.begin(), out.end(), [&](const Blob& f) {
            return (f.x - b.x) * (f.x - b.x) + (f.y - b.y) * (f.y - b.y) < radius * radius;
        });
        if (near == out.end()) {
            out.push_back(b);
            continue;
        }
        const int n = near->pixels + b.pixels;
        near->x = (near->x * near->pixels + b.x * b.pixels) / n;
        near->y = (near->y * near->pixels + b.y * b.pixels) / n;
        near->pixels = n;
    }
    return out;
}

struct Cell {
    int row, col;
};

// The package writer's expected matches ("row col easting northing").
std::vector<Cell> Expected(const std::string& path)
{
    std::vector<Cell> out;
    std::ifstream f(path);
    Cell c{};
    double e = 0, n = 0;
    while (f >> c.row >> c.col >> e >> n)
        out.push_back(c);
    return out;
}

// The squares sit on the expected cells: one each, and, sorted from west to
// east, on one north-up grid (x = a + s col, y = b + s row) within 2 pixels.
// Empty when they do, else what is wrong.
std::string SquaresOnCells(const std::vector<Blob>& squares, std::vector<Cell> cells)
{
    if (squares.size() != cells.size())
        return std::to_string(squares.size()) + " squares for " + std::to_string(cells.size()) + " cells";
    std::vector<Blob> b = squares;
    std::sort(b.begin(), b.end(), [](const Blob& p, const Blob& q) { return p.x < q.x; });
    std::sort(cells.begin(), cells.end(), [](const Cell& p, const Cell& q) { return p.col < q.col; });
    const double n = (double)b.size();
    double mx = 0, my = 0, mc = 0, mr = 0;
    for (size_t i = 0; i < b.size(); i++) {
        mx += b[i].x / n;
        my += b[i].y / n;
        mc += cells[i].col / n;
        mr += cells[i].row / n;
    }
    double num = 0, den = 0;
    for (size_t i = 0; i < b.size(); i++) {
        num += (cells[i].col - mc) * (b[i].x - mx) + (cells[i].row - mr) * (b[i].y - my);
        den += (cells[i].col - mc) * (cells[i].col - mc) + (cells[i].row - mr) * (cells[i].row - mr);
    }
    const double s = den > 0 ? num / den : 0;
    if (s < 1)
        return "the squares do not spread as the cells do (scale " + std::to_string(s) + " px a cell)";
    for (size_t i = 0; i < b.size(); i++) {
        const double dx = b[i].x - (mx + s * (cells[i].col - mc)), dy = b[i].y - (my + s * (cells[i].row - mr));
        if (std::hypot(dx, dy) > 2)
            return "the square for cell " + std::to_string(cells[i].row) + "," + std::to_string(cells[i].col) +
                   " is " + std::to_string(std::hypot(dx, dy)) + " px off";
    }
    return "";
}

size_t Occurrences(apptest::TarrowRun& run, const std::string& text)
{
    const std::string out = run.Output();
    size_t n = 0;
    for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1))
        n++;
    return n;
}

int LastWholeScale(const std::string& out)
{
    const std::string what = "main pane drawn whole at scale ";
    int scale = -1;
    for (size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1))
        scale = atoi(out.c_str() + at + what.size());
    return scale;
}

// ZOOM IN or OUT until the chart is drawn whole at `scale`.
bool ZoomTo(apptest::TarrowRun& run, Unit& unit, int scale)
{
    for (int i = 0; i < 20; i++) {
        const int now = LastWholeScale(run.Output());
        if (now == scale)
            return true;
        const size_t mark = run.Output().size();
        unit.Press(now > scale ? DKEY_ZOOM_IN : DKEY_ZOOM_OUT);
        run.WaitForOutputAfter(mark, "main pane drawn whole at scale ", 20000);
    }
    return false;
}

// The menu's title, tabs and rows against their reference picture (the
// chart shows round the panel).
void ExpectPanelAsReference(const std::string& page, const char* name)
{
    constexpr int kX0 = 82, kX1 = 564, kY0 = 2, kY1 = 456; // title, tabs and rows
    std::vector<png_byte> have;
    for (int y = kY0; y < kY1; y++)
        for (int x = kX0; x < kX1; x++) {
            const size_t i = ((size_t)y * 800 + (size_t)x) * 2;
            const unsigned v = (unsigned)(unsigned char)page[i] | ((unsigned)(unsigned char)page[i + 1] << 8);
            const unsigned r = v >> 11, g = (v >> 5) & 0x3F, b = v & 0x1F;
            have.push_back((png_byte)((r << 3) | (r >> 2)));
            have.push_back((png_byte)((g << 2) | (g >> 4)));
            have.push_back((png_byte)((b << 3) | (b >> 2)));
        }
    tsupport::ExpectRgbMatchesGolden(have, kX1 - kX0, kY1 - kY0, tsupport::GoldenPath(__FILE__, name), name);
}

class FishingScenario : public apptest::Scene {
protected:
    std::string cache;
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MakeWorldScene("fishscene"));
        const std::string py = TARROW_PYTHON " " TARROW_SOURCE_DIR "/tools/";
        // The lake card's lake with a fishing package over it ("Scenic Lake", folder g001).
        const std::string card = dev + "/cards/slot0";
        ASSERT_EQ(0, system((py + "lakecard.py --scenic " + card + " >/dev/null").c_str()));
        ASSERT_EQ(0, system((py + "fishcard.py --variant package --expect " + root + "/expect.txt " + card).c_str()));
        cache = dev + "/usr/tarrow/gmqresult/g001/";
    }
    // With KEEP_SCENE set, the screen is kept as root/<name>.png.
    void Keep(Unit& unit, const char* name)
    {
        if (getenv("KEEP_SCENE") != nullptr)
            apptest::ShotPng(unit, root + "/" + name + ".png");
    }
};

TEST_F(FishingScenario, LakeFromTheCardsListIsCachedSearchedAndItsMatchesDrawn)
{
    const std::vector<Cell> cells = Expected(root + "/expect.txt");
    ASSERT_EQ(4u, cells.size());
    apptest::CardIn(dev);
    StartGps("49.66154", "9.01387");
    {
        apptest::TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "300"});
        Unit unit(root);
        ASSERT_TRUE(unit.OpenKeypad());
        ASSERT_TRUE(run.WaitForOutput("update CSL0 5", 30000)) << "slot 0 was not taken for a fishing card";
        ASSERT_TRUE(run.WaitForOutput("call U_CHART_GENERIC_vChartCardOpen(0)", 20000));
        ASSERT_TRUE(apptest::ToChartView(run, unit)) << "VIEW never reached the chart view";
        ASSERT_TRUE(Poll([&] { return LastWholeScale(run.Output()) >= 0; }, 30000)) << "no chart drawn";
        EXPECT_EQ(0.0, Share(unit.SettledPage(), kMagenta));

        // INFO: "Chart Info" with "Gillmap"; RIGHT: the cards' lake list;
        // DOWN to the lake and RIGHT: the lake is unpacked and its menu opens.
        EXPECT_TRUE(unit.Step(DKEY_INFO)) << "no Chart Info";
        Keep(unit, "1-chart-info");
        EXPECT_TRUE(unit.Step(DKEY_CURSOR_RIGHT)) << "no lake list";
        Keep(unit, "2-lake-list");
        EXPECT_TRUE(unit.Step(DKEY_CURSOR_DOWN));
        EXPECT_TRUE(unit.PressUntil(DKEY_CURSOR_RIGHT,
                                    [&] { return run.HasOutput("T_NAV_vCursorToGmqLakeList: s32Index = 0"); }));
        ASSERT_TRUE(run.WaitForOutput("bLoadLake /mnt/mmc0/lakes, g001, Scenic Lake", 10000));
        ASSERT_TRUE(run.WaitForOutput("Lake Scenic Lake was loaded", 20000)) << "the package did not load";
        for (const char* f : {"g001.dec", "grid.txt", "fish.xml", "preview.bmp", "preview.png", "lakeinfo.txt"})
            EXPECT_EQ(0, access((cache + f).c_str(), F_OK)) << f << " is not in the cache";
        unit.SettledPage();
        Keep(unit, "3-menu");

        // SPECIES: the package's rules ("Walleye", "Spring", "Morning").
        EXPECT_TRUE(unit.Step(DKEY_CURSOR_RIGHT));
        const std::string species = unit.SettledPage();
        Keep(unit, "4-species");
        ExpectPanelAsReference(species, "fishing-species-tab");

        // UP wraps to "Execute Search"; RIGHT runs it and the menu closes.
        EXPECT_TRUE(unit.Step(DKEY_CURSOR_UP));
        apptest::KeyGap(600); // a sideways key half a second after an up or down one
        const size_t before = run.Output().size();
        EXPECT_TRUE(unit.PressUntil(DKEY_CURSOR_RIGHT, [&] { return run.HasOutput("png count: "); }));
        EXPECT_TRUE(run.WaitForOutputAfter(before, "match count " + std::to_string(cells.size()), 10000));
        EXPECT_TRUE(run.WaitForOutputAfter(before, "unregister NAV_GILLMAP_LAYER", 10000)) << "the menu stayed";

        // Zoomed out: one data icon per match here (they lie blocks apart).
        ASSERT_TRUE(ZoomTo(run, unit, 14));
        std::vector<Blob> icons;
        EXPECT_TRUE(Poll(
            [&] { return (icons = Figures(Blobs(unit.SettledPage(), kFish, 10), 16)).size() == cells.size(); },
            20000))
            << icons.size() << " data icons";
        EXPECT_EQ(0.0, Share(unit.ShownPage(), kMagenta));
        Keep(unit, "5-icons");

        // Zoomed in: a magenta square on each expected cell, nothing else.
        ASSERT_TRUE(ZoomTo(run, unit, 11));
        std::string wrong = "never drawn";
        EXPECT_TRUE(Poll([&] { return (wrong = SquaresOnCells(Blobs(unit.SettledPage(), kMagenta, 4), cells)).empty(); },
                         20000))
            << wrong;
        Keep(unit, "6-squares");

        // The menu again, "Display Results" off: the squares go.
        EXPECT_TRUE(unit.Step(DKEY_INFO)) << "no Chart Info";
        EXPECT_TRUE(unit.PressUntil(DKEY_CURSOR_RIGHT, [&] { return run.HasOutput("previously loaded at index 0"); }));
        unit.SettledPage();
        EXPECT_TRUE(unit.Step(DKEY_CURSOR_DOWN));
        apptest::KeyGap(600);
        EXPECT_TRUE(unit.PressUntil(DKEY_CURSOR_RIGHT, [&] { return run.HasOutput("received CS07, value 0"); }));
        Keep(unit, "7-results-off");
        EXPECT_TRUE(unit.Step(DKEY_EXIT));
        EXPECT_TRUE(unit.PressUntil(DKEY_EXIT, [&] { return Occurrences(run, "unregister NAV_GILLMAP_LAYER") >= 2; }));
        EXPECT_TRUE(Poll([&] { return Share(unit.SettledPage(), kMagenta) == 0.0; }, 20000)) << "the squares stayed";
        Keep(unit, "8-hidden");

        run.Signal(SIGTERM);
        apptest::RunResult r = run.Wait(10000);
        EXPECT_EQ(2, r.status) << "the unit did not run on to the end";
        unit.CloseKeypad();
    }

    // Without the card the lake comes back from the unit's cache.
    apptest::CardOut(dev, tsupport::RemoveTree);
    apptest::TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "120"});
    EXPECT_TRUE(run.WaitForOutput("start loading lake from internal", 30000));
    EXPECT_TRUE(run.WaitForOutput("Lake Scenic Lake was loaded, total points 14, max depth 40", 30000))
        << "the cached lake was not loaded";
    EXPECT_FALSE(run.HasOutput("bLoadLake ")) << "nothing is unpacked again";
    run.Signal(SIGTERM);
    EXPECT_EQ(2, run.Wait(10000).status);
}

} // namespace
