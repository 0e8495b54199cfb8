// End to end in the real program: the board's supply, water temperature and
// paddle wheel written by the sensor writer into the device tree. The
// analog-input task samples them, the battery task publishes the voltage,
// the water-temperature task finds its sensor, the paddle wheel brings the
// speed and the trip log; 18 V raises "Input Voltage High", and a 5 V supply
// ends the unit in order. The low-voltage set point chosen by menu keys, and
// a supply dropped below it by the sensor-writer tool: the "Low Voltage"
// banner and its tone.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/g_color.h"
#include "run_tarrow.h"
#include "sensorfeed_values.h"
#include "unit_support.h"

namespace {

using apptest::Poll;
using apptest::Unit;

extern "C" char** environ;

// The alarm banner's fill (colour-table entry 241) in the strip along the top
// of the screen (the bottom of the view's bitmap, which is drawn upwards),
// right of the data-box column: its share of the strip.
double BannerShare(const std::string& page)
{
    if (page.size() != apptest::kPageBytes)
        return 0;
    const unsigned short fill = gCOLOR_pcolColorTable[241];
    int n = 0, all = 0;
    for (int row = 4; row < 32; row++)
        for (int x = 170; x < 690; x++, all++) {
            const size_t i = 2 * ((size_t)row * 800 + (size_t)x);
            n += (unsigned short)((unsigned char)page[i] | (unsigned char)page[i + 1] << 8) == fill;
        }
    return (double)n / all;
}

// The beeper's timeline ("<ms> <Hz>" lines): the tones begun after its first
// `from` bytes.
int TonesAfter(const std::string& path, size_t from)
{
    std::ifstream f(path, std::ios::binary);
    f.seekg((std::streamoff)from);
    std::string line;
    int n = 0;
    while (std::getline(f, line)) {
        unsigned ms = 0, hz = 0;
        if (sscanf(line.c_str(), "%u %u", &ms, &hz) == 2 && hz != 0)
            n++;
    }
    return n;
}
size_t FileSize(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (size_t)st.st_size : 0;
}

class SensorScenario : public apptest::Scene {
protected:
    void SetUp() override
    {
        MakeScene("sensorscene");
        ASSERT_EQ(0, mkdir((root + "/app").c_str(), 0755));
        start_ = std::chrono::steady_clock::now();
        Feed();
    }
    // The inputs now, the paddle count grown by the pulses since the start.
    bool Feed()
    {
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        return sensorfeed::Write(dev, {volts_, celsius_, (uint32_t)(s * pulses_)});
    }
    // Waits for the text in the unit's output, feeding the inputs meanwhile.
    bool WaitFeeding(apptest::TarrowRun& run, size_t from, const std::string& text, int limitMs)
    {
        return Poll(
            [&] {
                Feed();
                return run.Output().find(text, from) != std::string::npos;
            },
            limitMs);
    }

    double volts_ = 12.3, celsius_ = 20.0, pulses_ = 0.0;
    std::chrono::steady_clock::time_point start_;
};

TEST_F(SensorScenario, SupplyTemperatureAndPaddleWheelReachTheUnitAndALowSupplyEndsIt)
{
    apptest::TarrowRun run(root, {"nodisclaimer", "quit_sec", "150"});
    ASSERT_TRUE(WaitFeeding(run, 0, "T_BATTERY_vHandleNewData: supply 12.31 V", 30000)) << "no supply voltage";
    ASSERT_TRUE(WaitFeeding(run, 0, "T_TEMP_vMain: temperature sensor found, ", 30000))
        << "the water-temperature task found no sensor";
    EXPECT_FALSE(run.HasOutput("BATTERY_VOLTAGE_ADC data lost"));

    // The paddle wheel turning: water speed, and the speed the trip log uses.
    pulses_ = 40.0;
    ASSERT_TRUE(WaitFeeding(run, 0, "speed detected, trip log", 30000)) << "the paddle wheel brought no speed";

    size_t mark = run.Output().size();
    volts_ = 18.2;
    ASSERT_TRUE(WaitFeeding(run, mark, "alarm 33 raised", 20000)) << "18 V raised no high-voltage warning";

    // A failing supply: the filter falls below 8 V within about 13 samples and
    // the keyboard task shuts the unit down in order.
    mark = run.Output().size();
    volts_ = 5.0;
    ASSERT_TRUE(WaitFeeding(run, mark, "supply below 8.0 V, shutting down", 60000)) << "no shutdown asked for";
    apptest::RunResult r = run.Wait(60000);
    EXPECT_EQ(10, r.status);
}

// The sensor-writer tool run once on a one-line script: the inputs hold
// those values until written again.
bool FeedOnce(const std::string& root, const std::string& dev, double volts, double celsius)
{
    const std::string script = root + "/sensors.txt";
    std::ofstream(script) << "0 " << volts << " " << celsius << " 0\n";
    const std::string env = "TARROW_DEVROOT=" + dev;
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; e++)
        if (strncmp(*e, "TARROW_DEVROOT=", 15) != 0)
            envp.push_back(*e);
    envp.push_back(const_cast<char*>(env.c_str()));
    envp.push_back(nullptr);
    const char* argv[] = {SENSORFEED_BINARY, "--once", script.c_str(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, SENSORFEED_BINARY, nullptr, nullptr, const_cast<char**>(argv), envp.data()) != 0)
        return false;
    int st = 0;
    return waitpid(pid, &st, 0) == pid && WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

// "Low Battery Alarm" set to 11.0 V in the Alarms tab as a user does (the
// tab shows in the advanced user mode); the supply then drops to 10.5 V: the
// battery task raises "Low Voltage", the banner goes up along the top of the
// screen and the general alert sounds.
TEST_F(SensorScenario, LowVoltageSetPointChosenByKeysRaisesTheBannerAndTone)
{
    ASSERT_TRUE(FeedOnce(root, dev, 12.3, 20.0));
    StartGps("50.0", "-1.0");
    apptest::TarrowRun run(root, {"nodisclaimer", "quit_sec", "150"});
    Unit unit(root);
    ASSERT_TRUE(unit.OpenKeypad());
    ASSERT_TRUE(run.WaitForOutput("T_BATTERY_vHandleNewData: supply 12.31 V", 30000)) << "no supply voltage";
    // The Setup tab's first entries come with the water temperature and the
    // first speed: "Units - Depth", "Units - Temp", "Units - Distance",
    // "Units - Speed", then "User Mode".
    ASSERT_TRUE(run.WaitForOutput("T_TEMP_vMain: temperature sensor found, ", 30000));
    ASSERT_TRUE(run.WaitForOutput("speed detected", 60000)) << "the GPS brought no speed";
    ASSERT_TRUE(apptest::ToChartView(run, unit)) << "VIEW never reached the chart view";

    // Setup tab; "User Mode" (fifth) to the advanced mode; back on the tabs,
    // four left (Cvl Cartography, Chart, Nav, Alarms); "Low Battery Alarm",
    // first in the Alarms tab, six steps up from "Off" (8.0 V) to 11.0 V.
    const size_t keysFrom = run.Output().size();
    DKEY previous = DKEY_MENU;
    for (DKEY k : {DKEY_MENU, DKEY_MENU, DKEY_CURSOR_DOWN, DKEY_CURSOR_DOWN, DKEY_CURSOR_DOWN, DKEY_CURSOR_DOWN,
                   DKEY_CURSOR_DOWN, DKEY_CURSOR_RIGHT, DKEY_EXIT, DKEY_CURSOR_LEFT, DKEY_CURSOR_LEFT,
                   DKEY_CURSOR_LEFT, DKEY_CURSOR_LEFT, DKEY_CURSOR_DOWN, DKEY_CURSOR_RIGHT, DKEY_CURSOR_RIGHT,
                   DKEY_CURSOR_RIGHT, DKEY_CURSOR_RIGHT, DKEY_CURSOR_RIGHT, DKEY_CURSOR_RIGHT}) {
        if ((previous == DKEY_CURSOR_UP || previous == DKEY_CURSOR_DOWN) &&
            (k == DKEY_CURSOR_LEFT || k == DKEY_CURSOR_RIGHT))
            apptest::KeyGap(600);
        EXPECT_TRUE(unit.Step(k)) << "key " << DD_KEYBOARD_u16CodeOfIndex(k) << " was not drawn";
        previous = k;
    }
    ASSERT_TRUE(run.WaitForOutputAfter(keysFrom, "low-voltage set point 11.0 V", 10000))
        << "the keys did not set the low-voltage alarm to 11.0 V";
    for (DKEY k : {DKEY_EXIT, DKEY_EXIT})
        EXPECT_TRUE(unit.Step(k));
    const std::string before = unit.SettledPage();
    EXPECT_LT(BannerShare(before), 0.3) << "a banner before the supply dropped";
    EXPECT_FALSE(run.HasOutput("alarm 5 raised"));

    const std::string beeper = dev + "/dev/buzzer0.log";
    const size_t beeperFrom = FileSize(beeper);
    const size_t dropFrom = run.Output().size();
    ASSERT_TRUE(FeedOnce(root, dev, 10.5, 20.0));
    ASSERT_TRUE(run.WaitForOutputAfter(dropFrom, "alarm 5 raised", 20000)) << "10.5 V raised no Low Voltage alarm";
    EXPECT_TRUE(run.WaitForOutputAfter(dropFrom, "alarm tone 8", 10000)) << "no general alert for Low Voltage";
    EXPECT_TRUE(Poll([&] { return TonesAfter(beeper, beeperFrom) > 0; }, 10000)) << "the beeper never sounded";
    double share = 0;
    EXPECT_TRUE(Poll(
        [&] {
            share = BannerShare(unit.SettledPage());
            return share > 0.6;
        },
        10000))
        << "no alarm banner along the top (" << share << " of the strip in its fill)";
    run.Signal(SIGTERM);
    apptest::RunResult r = run.Wait(10000);
    EXPECT_EQ(2, r.status);
    unit.CloseKeypad();
}

// One box of the data-box column (158 pixels wide, five boxes of 96 rows,
// the first at the top) as the page shows it.
std::string Box(const std::string& page, int k)
{
    std::string out;
    if (page.size() != apptest::kPageBytes)
        return out;
    for (int row = 96 * k; row < 96 * (k + 1); row++)
        out.append(page, 2 * (size_t)row * 800, 2 * 158);
    return out;
}

// "System Status" and VIEW on to the GPS diagnostic view, which shows the
// data-box column of the default selection, the supply in its second box
// ("VLT"): a new supply changes that box and leaves the first (the course)
// as it was.
TEST_F(SensorScenario, VoltageBoxOfTheColumnShowsANewSupply)
{
    ASSERT_TRUE(FeedOnce(root, dev, 12.3, 20.0));
    StartGps("50.0", "-1.0");
    apptest::TarrowRun run(root, {"notone", "quit_sec", "150"});
    Unit unit(root);
    ASSERT_TRUE(apptest::SystemStatusToGpsView(run, unit));
    ASSERT_TRUE(run.WaitForOutput("T_TEMP_vMain: temperature sensor found, ", 30000));
    ASSERT_TRUE(run.WaitForOutput("T_BATTERY_vHandleNewData: supply 12.31 V", 30000));

    // The two boxes as they stand once they hold still.
    auto steady = [&](std::string* first, std::string* second) {
        std::string a, b;
        return Poll(
            [&] {
                const std::string page = unit.SettledPage();
                const bool same = !a.empty() && Box(page, 0) == a && Box(page, 1) == b;
                a = Box(page, 0);
                b = Box(page, 1);
                *first = a;
                *second = b;
                return same;
            },
            30000);
    };
    std::string course0, volt0, course1, volt1;
    ASSERT_TRUE(steady(&course0, &volt0)) << "the column never held still";
    ASSERT_TRUE(FeedOnce(root, dev, 13.6, 20.0));
    EXPECT_TRUE(Poll([&] { return Box(unit.SettledPage(), 1) != volt0; }, 30000))
        << "a higher supply changed nothing in the voltage box";
    ASSERT_TRUE(steady(&course1, &volt1));
    EXPECT_NE(volt0, volt1);
    EXPECT_EQ(course0, course1) << "the supply changed the course box";

    run.Signal(SIGTERM);
    apptest::RunResult r = run.Wait(10000);
    EXPECT_EQ(2, r.status);
    unit.CloseKeypad();
}

} // namespace
