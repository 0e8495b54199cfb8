// End to end in the real program: a first start with no key and no card
// script counts the chart warning down into the shop-window demonstration,
// which plays its built-in script over and over: two whole rounds, each of
// its fourteen pictures (tools/posphotos.py, installed in the unit's folder
// of them) on the screen in turn, the views this unit lacks passed over.
#include <gtest/gtest.h>

#include <png.h>
#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

#include "run_tarrow.h"
#include "unit_support.h"

namespace {

using apptest::Poll;
using apptest::Unit;

constexpr int kPhotos = 14;
// The rows of a picture the demonstration's exit box leaves alone (it lies
// along the bottom edge, 37 rows high).
constexpr int kRowsAboveExitBox = 480 - 40;

// A picture as the unit shows it: RGB565, top row first.
std::vector<unsigned short> Picture(const std::string& path)
{
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str()))
        return {};
    img.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(img));
    if (img.width != 800 || img.height != 480 || !png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr))
        return {};
    std::vector<unsigned short> px(800 * 480);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = (unsigned short)((rgb[3 * i] >> 3) << 11 | (rgb[3 * i + 1] >> 2) << 5 | rgb[3 * i + 2] >> 3);
    return px;
}

// The page shows the picture everywhere above the exit box.
bool Shows(const std::string& page, const std::vector<unsigned short>& picture)
{
    if (page.size() != apptest::kPageBytes)
        return false;
    for (size_t i = 0; i < (size_t)800 * kRowsAboveExitBox; ++i)
        if ((unsigned short)((unsigned char)page[2 * i] | (unsigned char)page[2 * i + 1] << 8) != picture[i])
            return false;
    return true;
}

class PosScenario : public apptest::Scene {
protected:
    void SetUp() override
    {
        MakeScene("posscene");
        ASSERT_EQ(0, mkdir((root + "/app").c_str(), 0755));
        const std::string photos = root + "/app/posphoto/480_800";
        ASSERT_EQ(0, system((TARROW_PYTHON " " TARROW_SOURCE_DIR "/tools/posphotos.py " + photos + " >/dev/null")
                                .c_str()));
        for (int n = 1; n <= kPhotos; ++n) {
            pictures.push_back(Picture(photos + "/PHOTO" + std::to_string(n) + ".png"));
            ASSERT_EQ(pictures.back().size(), (size_t)800 * 480) << "PHOTO" << n;
        }
    }
    std::vector<std::vector<unsigned short>> pictures;
};

TEST_F(PosScenario, BuiltInShowPlaysTwoWholeRoundsOnScreen)
{
    apptest::TarrowRun run(root, {"notone", "quit_sec", "600"});
    Unit unit(root);
    // No key: the splash, then the chart warning's 30 s countdown.
    ASSERT_TRUE(run.WaitForOutput("system state 6", 90000)) << "the countdown never ended in the demonstration";
    ASSERT_TRUE(run.WaitForOutput("demo script: built-in", 10000)) << "the built-in script was not loaded";

    size_t mark = 0;
    // The next `text` after the mark; the mark moves past it.
    auto next = [&](const std::string& text, int limitMs) {
        if (!run.WaitForOutputAfter(mark, text, limitMs))
            return false;
        mark = run.Output().find(text, mark) + text.size();
        return true;
    };
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        const size_t roundStart = mark;
        for (int n = 1; n <= kPhotos; ++n) {
            SCOPED_TRACE(testing::Message() << "PHOTO" << n);
            // The first picture comes after the preamble's six views, ten
            // seconds each.
            ASSERT_TRUE(next("demo script: photo PHOTO" + std::to_string(n) + ".png shown", 90000));
            EXPECT_TRUE(Poll([&] { return Shows(unit.ShownPage(), pictures[n - 1]); }, 5000)) << "not on the screen";
        }
        ASSERT_TRUE(next("demo script: round " + std::to_string(round) + " of SHOWCASE played", 30000));
        const std::string played = run.Output().substr(roundStart, mark - roundStart);
        EXPECT_NE(std::string::npos, played.find("demo script: view CHART VIEW (39)"));
        EXPECT_NE(std::string::npos, played.find("demo script: view SONAR VIEW is not on this unit, skipped"));
    }
    // Nothing else was said of the script: no error, no line skipped, no
    // picture late.
    std::istringstream lines(run.Output());
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find("demo script: ");
        if (at == std::string::npos)
            continue;
        const std::string what = line.substr(at + 13);
        EXPECT_TRUE(what.rfind("built-in", 0) == 0 || what.rfind("view ", 0) == 0 ||
                    (what.rfind("photo ", 0) == 0 && what.find(" shown") != std::string::npos) ||
                    what.rfind("round ", 0) == 0)
            << line;
    }
    run.Signal(SIGTERM);
    apptest::RunResult r = run.Wait(10000);
    EXPECT_EQ(2, r.status);
}

} // namespace
