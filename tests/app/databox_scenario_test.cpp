// End to end in the real program: the simulated GPS on the internal port, the
// start-up menu's "System Status" and VIEW on to the GPS diagnostic view,
// which shows the data-box column of the default selection at the left edge
// and draws itself right of it; when the feed stops, the column's digits
// blink once a second while the boxes' bars stay.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "run_tarrow.h"
#include "unit_support.h"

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
    ASSERT_TRUE(unit.OpenKeypad());
    // The start-up menu once the start-up task holds MENU; "System Status".
    for (int tries = 0; tries < 50; tries++) {
        const size_t mark = unit.OutputSize();
        unit.Press(DKEY_MENU);
        if (!unit.SeenAfter(mark, "key MENU down, no owner"))
            break;
    }
    unit.Press(DKEY_CURSOR_DOWN);
    ASSERT_TRUE(unit.PressUntil(DKEY_CURSOR_RIGHT, [&] { return run.HasOutput("system state 7"); }));
    ASSERT_TRUE(run.WaitForOutput("cleanUpCardScreens", 60000)) << "the GPS was never detected";
    bool gpsView = false;
    for (int views = 0; views < 16 && !gpsView; views++) {
        const size_t from = run.Output().size();
        unit.Press(DKEY_VIEW);
        gpsView = run.WaitForOutputAfter(from, "update CVEW to 152", 5000);
    }
    ASSERT_TRUE(gpsView) << "VIEW never reached the GPS diagnostic view";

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

} // namespace
