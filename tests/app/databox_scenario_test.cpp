// End to end in the real program: the simulated GPS on the internal port, the
// start-up menu's "System Status" and VIEW on to the GPS diagnostic view,
// which shows the data-box column of the default selection at the left edge
// and draws itself right of it, with the feed's course and speed in the top
// and bottom boxes as the reference picture holds them; when the feed stops, the column's digits
// blink once a second while the boxes' bars stay.
#include <gtest/gtest.h>

#include <png.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "run_tarrow.h"
#include "unit_support.h"
#include "support/t_golden.h"

namespace {

using apptest::Poll;
using apptest::Unit;

constexpr unsigned short kBoxBar = 0x3A08; // colour-table entry 238
constexpr unsigned short kWhite = 0xFFFF;
constexpr int kColumn = 158;

unsigned short At(const std::string& page, int x, int row)
{
    const size_t i = 2 * ((size_t)row * 800 + (size_t)x);
    return (unsigned short)((unsigned char)page[i] | (unsigned char)page[i + 1] << 8);
}

// The column's pixels, and how many of them are of one colour.
std::string Column(const std::string& page)
{
    std::string out;
    if (page.size() != apptest::kPageBytes)
        return out; // no page shown at that moment
    for (int row = 0; row < 480; row++)
        out.append(page, 2 * (size_t)row * 800, 2 * kColumn);
    return out;
}
int CountIn(const std::string& page, int x0, int x1, unsigned short colour)
{
    int n = 0;
    for (int row = 0; row < 480; row++)
        for (int x = x0; x <= x1; x++)
            n += At(page, x, row) == colour;
    return n;
}

// The top box (course over ground) and the bottom one (speed over ground) of
// the column as RGB rows, the picture the reference holds.
std::vector<png_byte> CourseAndSpeedBoxes(const std::string& page)
{
    std::vector<png_byte> rgb;
    if (page.size() != apptest::kPageBytes)
        return rgb;
    for (int row = 0; row < 480; row++) {
        if (row >= 94 && row < 386)
            continue; // the time, voltage and position boxes change as the feed runs
        for (int x = 0; x < kColumn; x++) {
            const unsigned short c = At(page, x, row);
            rgb.push_back((png_byte)((c >> 11) * 255 / 31));
            rgb.push_back((png_byte)((c >> 5 & 63) * 255 / 63));
            rgb.push_back((png_byte)((c & 31) * 255 / 31));
        }
    }
    return rgb;
}
constexpr int kBoxesRows = 480 - (386 - 94);

void ExpectReference(const std::vector<png_byte>& have, const char* name)
{
    tsupport::ExpectRgbMatchesGolden(have, kColumn, kBoxesRows, tsupport::GoldenPath(__FILE__, name), name);
}
bool IsReference(const std::vector<png_byte>& have, const char* name)
{
    return tsupport::RgbIsGolden(have, kColumn, kBoxesRows, tsupport::GoldenPath(__FILE__, name));
}

class DataboxScenario : public apptest::Scene {
protected:
    void SetUp() override
    {
        MakeScene("databoxscene");
        ASSERT_EQ(0, mkdir((root + "/app").c_str(), 0755));
    }
};

TEST_F(DataboxScenario, GpsViewShowsTheColumnWhoseDigitsBlinkWhenTheFeedStops)
{
    StartGps("50.0", "-1.0");
    apptest::TarrowRun run(root, {"notone", "quit_sec", "150"});
    Unit unit(root);
    ASSERT_TRUE(apptest::SystemStatusToGpsView(run, unit));

    // The column: five boxes' bars down the left edge with their digits; the
    // view itself right of it.
    std::string page;
    ASSERT_TRUE(Poll(
        [&] {
            page = unit.SettledPage();
            return page.size() == apptest::kPageBytes && CountIn(page, 0, kColumn - 1, kBoxBar) > kColumn * 480 / 2 &&
                   CountIn(page, 0, kColumn - 1, kWhite) > 500;
        },
        30000))
        << "no data-box column on the GPS diagnostic view";
    EXPECT_LT(CountIn(page, 160, 799, kBoxBar), 640 * 480 / 4) << "the view is drawn right of the column";
    // The feed's course (45 degrees true) and speed (6 knots, in the default
    // mph) in their boxes, once both are in: on a loaded machine a value may
    // come late, or lapse a moment and blink, while the feed runs.
    std::vector<png_byte> boxes;
    Poll(
        [&] {
            boxes = CourseAndSpeedBoxes(unit.ShownPage());
            return IsReference(boxes, "gps-view-course-speed");
        },
        10000);
    ExpectReference(boxes, "gps-view-course-speed");

    // The feed stops: once the items time out, the column changes every
    // second (digits shown, then hidden) and its bars stay.
    kill(feed, SIGTERM);
    waitpid(feed, nullptr, 0);
    feed = -1;
    std::vector<std::string> seen;
    bool blinked = Poll(
        [&] {
            const std::string col = Column(unit.ShownPage());
            if (col.size() != 2u * kColumn * 480)
                return false;
            if (seen.empty() || seen.back() != col)
                seen.push_back(col);
            // Shown, hidden, shown again: the same column twice with another between.
            for (size_t i = 0; i + 2 < seen.size(); i++)
                for (size_t j = i + 2; j < seen.size(); j++)
                    if (seen[i] == seen[j])
                        return true;
            return false;
        },
        60000);
    EXPECT_TRUE(blinked) << "the column never blinked (" << seen.size() << " column pictures)";

    run.Signal(SIGTERM);
    apptest::RunResult r = run.Wait(10000);
    EXPECT_EQ(2, r.status);
    unit.CloseKeypad();
}

// "Digital Readouts" set to "Boxes" in the Setup tab as a user does (the
// item shows in the advanced user mode): the chart view moves right of the
// column, whose position box shows the feed's latitude over its longitude.
// When the feed stops, the frames change only inside the boxes: the digits
// go and come back while the chart stays.
TEST_F(DataboxScenario, BoxesChosenInTheMenuPutTheColumnOnTheChart)
{
    StartGps("50.0", "-1.0");
    apptest::TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "120"});
    Unit unit(root);
    ASSERT_TRUE(unit.OpenKeypad());
    ASSERT_TRUE(run.WaitForOutput("system state ", 30000));
    ASSERT_TRUE(apptest::ToChartView(run, unit)) << "VIEW never reached the chart view";
    // Overlay by default: no column yet.
    std::string page = unit.SettledPage();
    ASSERT_EQ(apptest::kPageBytes, page.size());
    EXPECT_LT(CountIn(page, 0, kColumn - 1, kBoxBar), kColumn * 480 / 4);

    // Setup tab; "User Mode" (fifth) to the advanced mode; "Digital
    // Readouts" (five further down) from "Overlay" to "Boxes"; menu closed.
    DKEY previous = DKEY_MENU;
    for (DKEY k : {DKEY_MENU, DKEY_MENU, DKEY_CURSOR_DOWN, DKEY_CURSOR_DOWN, DKEY_CURSOR_DOWN, DKEY_CURSOR_DOWN,
                   DKEY_CURSOR_DOWN, DKEY_CURSOR_RIGHT, DKEY_CURSOR_DOWN, DKEY_CURSOR_DOWN, DKEY_CURSOR_DOWN, DKEY_CURSOR_DOWN,
                   DKEY_CURSOR_DOWN, DKEY_CURSOR_LEFT, DKEY_EXIT, DKEY_EXIT}) {
        if ((previous == DKEY_CURSOR_UP || previous == DKEY_CURSOR_DOWN) &&
            (k == DKEY_CURSOR_LEFT || k == DKEY_CURSOR_RIGHT))
            apptest::KeyGap(600);
        EXPECT_TRUE(unit.Step(k)) << "key " << DD_KEYBOARD_u16CodeOfIndex(k) << " was not drawn";
        previous = k;
    }
    // The column with the position box (fourth, rows 289 to 382) lettered in
    // white: the latitude in its upper half, the longitude below it.
    auto white = [&](int row0, int row1) {
        int n = 0;
        for (int row = row0; row <= row1; row++)
            for (int x = 0; x < kColumn; x++)
                n += At(page, x, row) == kWhite;
        return n;
    };
    int latitude = 0, longitude = 0;
    EXPECT_TRUE(Poll(
        [&] {
            page = unit.SettledPage();
            if (page.size() != apptest::kPageBytes || CountIn(page, 0, kColumn - 1, kBoxBar) < kColumn * 480 / 2)
                return false;
            latitude = white(290, 334);
            longitude = white(335, 381);
            return latitude > 200 && longitude > 200;
        },
        20000))
        << "no column with the position box lettered on the chart view after choosing Boxes (latitude " << latitude
        << ", longitude " << longitude << " white pixels)";

    // The feed stops. Frames in turn, each new one against the one before:
    // once the items time out, a frame that differs only inside the column
    // and then the earlier frame again.
    kill(feed, SIGTERM);
    waitpid(feed, nullptr, 0);
    feed = -1;
    auto onlyInColumn = [](const std::string& a, const std::string& b) {
        for (int row = 0; row < 480; row++)
            if (a.compare(2 * ((size_t)row * 800 + kColumn), 2 * (800 - kColumn), b, 2 * ((size_t)row * 800 + kColumn),
                          2 * (800 - kColumn)) != 0)
                return false;
        return true;
    };
    std::vector<std::string> frames;
    const bool blinked = Poll(
        [&] {
            const std::string now = unit.ShownPage();
            if (now.size() != apptest::kPageBytes || (!frames.empty() && frames.back() == now))
                return false;
            frames.push_back(now);
            const size_t n = frames.size();
            return n >= 3 && frames[n - 3] == frames[n - 1] && onlyInColumn(frames[n - 2], frames[n - 1]) &&
                   CountIn(frames[n - 2], 0, kColumn - 1, kBoxBar) > kColumn * 480 / 2;
        },
        60000);
    EXPECT_TRUE(blinked) << "no frames that blink inside the boxes alone (" << frames.size() << " frames seen)";

    run.Signal(SIGTERM);
    apptest::RunResult r = run.Wait(10000);
    EXPECT_EQ(2, r.status);
    unit.CloseKeypad();
}

} // namespace
