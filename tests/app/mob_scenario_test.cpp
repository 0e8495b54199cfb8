// End to end in the real program: the simulated GPS on the internal port and
// GOTO held through the keypad drop a man-overboard waypoint, which the store
// writes to its "wpts" folder as a status-3 record named "MOB" and the local
// date and time, and the unit turns to the chart view.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "run_tarrow.h"
#include "unit_support.h"

namespace {

using apptest::Poll;
using apptest::Unit;

constexpr size_t kHeaderBytes = 8, kWaypointBytes = 28;

// The first record of the "wpts" folder that is a man-overboard waypoint.
std::string MobRecord(const std::string& wpts)
{
    DIR* d = opendir(wpts.c_str());
    if (d == nullptr)
        return {};
    std::string found;
    while (struct dirent* e = readdir(d)) {
        if (e->d_type != DT_REG)
            continue;
        std::ifstream f(wpts + "/" + e->d_name, std::ios::binary);
        const std::string rec((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        if (rec.size() == kHeaderBytes + kWaypointBytes && ((unsigned char)rec[kHeaderBytes] & 0x3F) == 3) {
            found = rec;
            break;
        }
    }
    closedir(d);
    return found;
}

class MobScenario : public apptest::Scene {
protected:
    void SetUp() override
    {
        MakeScene("mobscene");
        ASSERT_EQ(0, mkdir((root + "/app").c_str(), 0755));
    }
};

TEST_F(MobScenario, HeldGotoStoresTheMobWaypointAndShowsTheChart)
{
    StartGps("50.0", "-1.0");
    apptest::TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "90"});
    Unit unit(root);
    ASSERT_TRUE(unit.OpenKeypad());
    ASSERT_TRUE(run.WaitForOutput("system state ", 30000));
    // GOTO held past the keyboard's long press (1.5 s), until the record is
    // on flash; again while the receiver is still being found (no fix: no MOB).
    ASSERT_TRUE(run.WaitForOutput("cleanUpCardScreens", 60000)) << "the GPS was never detected";
    std::string rec;
    for (int attempt = 0; attempt < 3 && rec.empty(); ++attempt) {
        unit.Edge(DKEY_GOTO, 1);
        Poll(
            [&] {
                rec = MobRecord(root + "/app/wpts");
                return !rec.empty();
            },
            10000);
        unit.Edge(DKEY_GOTO, 0);
    }
    ASSERT_FALSE(rec.empty()) << "no man-overboard record in wpts";
    EXPECT_NE(std::string::npos, rec.find("MOB")) << "named MOB";
    EXPECT_TRUE(run.WaitForOutput("update CVEW to 39", 5000)) << "the chart view is shown";

    run.Signal(SIGTERM);
    apptest::RunResult r = run.Wait(10000);
    EXPECT_EQ(2, r.status);
    unit.CloseKeypad();
}

} // namespace
