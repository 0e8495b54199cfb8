// End to end: the language chosen in the menu survives POWER off and a new
// start. The real program runs twice in one device tree; keys go in through
// the keypad FIFO and the screen is read from the frame-buffer file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "run_tarrow.h"
#include "unit_support.h"
#include "support/t_support.h"
#include "platform/dd_keyboard.h"

namespace {

using apptest::Clock;
using apptest::Poll;
using apptest::Unit;

// Through the start-up menu into normal run, where a first-started unit
// shows its quick set-up with the language first; returns that screen.
std::string StartToQuickSetup(apptest::TarrowRun& run, Unit& unit)
{
    EXPECT_TRUE(unit.OpenKeypad());
    EXPECT_TRUE(apptest::OpenStartUpMenu(unit));
    unit.Press(DKEY_CURSOR_UP); // "Normal"
    EXPECT_TRUE(unit.PressUntil(DKEY_CURSOR_RIGHT, [&] { return run.HasOutput("system state 3"); }, 5000));
    EXPECT_TRUE(run.WaitForOutput("quick configuration", 5000));
    return unit.SettledPage();
}

// POWER held (until the unit says it powers off): the unit stops with
// status 10.
void PowerOff(apptest::TarrowRun& run, Unit& unit)
{
    const size_t mark = unit.OutputSize();
    unit.Edge(DKEY_POWER, 1);
    EXPECT_TRUE(Poll([&] { return unit.SeenAfter(mark, "orderly shutdown"); }, 20000)) << "POWER held did not power off";
    auto released = Clock::now();
    unit.Edge(DKEY_POWER, 0);
    apptest::RunResult r = run.Wait(10000);
    EXPECT_EQ(r.status, 10) << r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - released).count();
    ::testing::Test::RecordProperty("shutdown_ms_after_power_release", (int)ms);
    printf("shutdown: exit %lld ms after POWER was let go\n", (long long)ms);
    unit.CloseKeypad();
}

TEST(Restart, LanguageChosenInTheMenuIsThereAfterPowerOff)
{
    std::string root = tsupport::MakeTempDir("restart");
    ASSERT_EQ(mkdir((root + "/devroot").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((root + "/devroot/dev").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((root + "/devroot/dev/input").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((root + "/devroot/dev/input/event6").c_str(), 0600), 0);
    Unit unit(root);

    std::string english, changed;
    // Each run ends by POWER; its quit time is only the net against a hung
    // unit, long enough to stretch with the load.
    {
        apptest::TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "120"});
        english = StartToQuickSetup(run, unit);
        // The page just before the key, not the one read as the quick set-up
        // came: on a loaded machine that may still have been drawing, and its
        // last frame would pass for the answer to the key.
        const std::string before = unit.SettledPage();
        const size_t mark = unit.OutputSize();
        unit.Press(DKEY_CURSOR_RIGHT); // the next language of the list
        ASSERT_TRUE(Poll([&] { return unit.SeenAfter(mark, "menu: SLNG set to "); }, 5000));
        ASSERT_TRUE(Poll([&] { return unit.ShownPage() != before; }, 3000));
        changed = unit.SettledPage();
        PowerOff(run, unit);
    }
    ASSERT_FALSE(english.empty());
    ASSERT_NE(changed, english);
    {
        apptest::TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "120"});
        std::string again = StartToQuickSetup(run, unit);
        // On a loaded machine the settled page may still be drawing: the page left at power-off must come.
        EXPECT_TRUE(again == changed || Poll([&] { return unit.ShownPage() == changed; }, 5000))
            << "the menu after the restart is not the one left at power-off";
        PowerOff(run, unit);
    }
    tsupport::RemoveTree(root);
}

} // namespace
