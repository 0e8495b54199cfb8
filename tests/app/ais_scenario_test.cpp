// End to end: AIS display switched on in the settings store, the boat by the
// base map's coast with a GPS whose clock the test drives, and the AIS feed
// writer's targets sent on the external NMEA port. The chart view shows a
// ship image per family around the boat; the closing target is drawn red
// with its closest-approach crosses; targets that fall silent for 660 s of
// GPS time turn grey.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <thread>

#include "core/h_items.h"
#include "core/h_nvram.h"
#include "core/t_nvram.h"
#include "graphics/g_ais_icons.h"
#include "kernel/l_utils.h"
#include "nmeafeed_streams.h"
#include "run_tarrow.h"
#include "support/t_support.h"
#include "unit_support.h"

namespace {

using apptest::Poll;
using apptest::Unit;

constexpr double kLat = 50.0, kLon = -1.0;

// A pseudo-terminal whose far end is linked at a device path of the unit.
struct Pty {
    int fd = -1;
    std::string link;
    bool Open(const std::string& path)
    {
        fd = posix_openpt(O_RDWR | O_NOCTTY);
        if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0)
            return false;
        struct termios t;
        tcgetattr(fd, &t);
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        link = path;
        return symlink(ptsname(fd), path.c_str()) == 0;
    }
    // What the unit has not taken within a second is dropped, so one port
    // left unread never holds up the other.
    void Write(const std::string& s)
    {
        for (size_t done = 0, tries = 0; done < s.size() && tries < 200;) {
            const ssize_t w = write(fd, s.data() + done, s.size() - done);
            if (w <= 0) {
                tries++;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            done += (size_t)w;
        }
        char sink[512];
        while (read(fd, sink, sizeof sink) > 0) {
        }
    }
    ~Pty()
    {
        if (fd >= 0)
            close(fd);
        if (!link.empty())
            unlink(link.c_str());
    }
};

std::string Writer(const char* scenario)
{
    const std::string cmd = TARROW_PYTHON " " TARROW_SOURCE_DIR "/tools/ais_corpus.py feed --lat 50 --lon -1 --scenario " +
                            std::string(scenario);
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

size_t Count(const std::string& page, COLOR c)
{
    size_t n = 0;
    for (size_t i = 0; i + 1 < page.size(); i += 2)
        n += (COLOR)((unsigned char)page[i] | (unsigned char)page[i + 1] << 8) == c;
    return n;
}

// Pixels of a colour around the middle of the pane, where the boat and the
// closing ship 0.3 nm north of it are (the orientation arrow's red lies
// outside it). The crosses of the closest approach come out under the boat
// symbol here; the drawing tests check them.
size_t CountMiddle(const std::string& page, COLOR c)
{
    size_t n = 0;
    for (size_t row = 160; row < 320 && page.size() == 800 * 480 * 2; row++)
        for (size_t x = 320; x < 480; x++) {
            const size_t i = 2 * (row * 800 + x);
            n += (COLOR)((unsigned char)page[i] | (unsigned char)page[i + 1] << 8) == c;
        }
    return n;
}

// The hull colour of a family's image in a state.
COLOR Hull(G_AIS_FAMILY f, G_AIS_STATE s)
{
    const U8* e = static_cast<const U8*>(G_AIS_ICONS_pShip(f, s)->pBitmap) + 4 * (34 * 42 + 21);
    return (COLOR)(((e[0] >> 3) << 11) | ((e[1] >> 2) << 5) | (e[2] >> 3));
}

class AisScenario : public apptest::Scene {
protected:
    std::atomic<long> clockOffset{0};
    std::atomic<bool> sendBoundaries{true}, stop{false};
    std::atomic<int> quietRounds{0};
    std::thread feeder, aisFeeder;
    Pty gps, ais;

    void SetUp() override
    {
        MakeScene("aisscene");
        ASSERT_EQ(0, mkdir((root + "/app").c_str(), 0755));
        const std::string map = TARROW_PYTHON " " TARROW_SOURCE_DIR "/tools/zuzwriter.py " + root + "/app >/dev/null";
        ASSERT_EQ(0, system(map.c_str()));
        const std::string world = TARROW_PYTHON " " TARROW_SOURCE_DIR "/tools/chartcard.py --world --internal world.nv2 "
                                  "--internal-root " +
                                  root + "/app " + root + "/worldcard >/dev/null";
        ASSERT_EQ(0, system(world.c_str()));
    }
    void TearDown() override
    {
        stop = true;
        if (feeder.joinable())
            feeder.join();
        if (aisFeeder.joinable())
            aisFeeder.join();
        apptest::Scene::TearDown();
    }

    // AIS display on, a CPA limit of half a mile within 30 minutes: what the
    // settings store holds after the user set them. The unit makes its store
    // on a first start; the values go into it before the next.
    void SeedSettings(float cpa = 0.5f)
    {
        {
            apptest::TarrowRun first(root, {"nodisclaimer", "notone", "quit_sec", "60"});
            ASSERT_TRUE(first.WaitForOutput("system state ", 30000));
            ASSERT_TRUE(apptest::Poll([&] { return access((root + "/app/nvr_entries.dat").c_str(), F_OK) == 0; }, 30000))
                << "the unit made no settings store";
            first.Signal(SIGTERM);
            ASSERT_EQ(2, first.Wait(10000).status);
        }
        // In a child process: the application root is read once per
        // process, and each scene has its own.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            setenv("TARROW_CWD", (root + "/app").c_str(), 1);
            L_UTILS_vRereadPathnameInChild(); // the program may have read its own root before the fork
            setenv("TARROW_DEVROOT", dev.c_str(), 1);
            if (H_NVRAM_eInit() == STATE_HARDWARE_FAILURE)
                _exit(3);
            bool ok = true;
            auto put = [&](FOURCHARID id, U32 bits) {
                NVR_ENTRY e{};
                e.id = id;
                e.data.u32Val = bits;
                ok = ok && H_NVRAM_bWriteFCID(&e);
            };
            U32 cpaBits;
            memcpy(&cpaBits, &cpa, sizeof cpaBits);
            put(FCID_NVER, NVR_STORE_VERSION);
            put(FCID_SAIS, TRUE);
            put(FCID_SCPA, cpaBits);
            put(FCID_STCP, 30 * 60); // seconds
            // A unit past its first start: no factory defaults over these.
            put(FCID_SQCD, FALSE);
            put(FCID_SSRD, FALSE);
            if (!ok)
                _exit(4);
            H_NVRAM_vFlashWriteBack();
            H_NVRAM_vClose();
            // Read back: the unit must find them.
            if (H_NVRAM_eInit() == STATE_HARDWARE_FAILURE)
                _exit(5);
            NVR_ENTRY check{};
            check.id = FCID_SAIS;
            if (!H_NVRAM_bGetItemByID(&check) || check.data.u32Val != (U32)TRUE)
                _exit(6);
            H_NVRAM_vClose();
            _exit(0);
        }
        int status = -1;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(0, WEXITSTATUS(status)) << "the settings store did not take or keep the AIS settings";
    }

    // One GPS second a second at the driven clock; the AIS sentences one at a
    // time, about as fast as a 38,400-baud line carries them, since the
    // unit's receive queue holds 256 bytes.
    // The writer's `first` targets go out each round, the boundary ones
    // after them while sendBoundaries holds.
    void StartFeeds(const char* first = "closing")
    {
        ASSERT_TRUE(gps.Open(dev + "/dev/ttyO1"));
        ASSERT_TRUE(ais.Open(dev + "/dev/ttyO3"));
        const std::string boundaries = Writer("boundaries"), closing = Writer(first);
        ASSERT_FALSE(boundaries.empty());
        ASSERT_FALSE(closing.empty());
        feeder = std::thread([this, boundaries, closing] {
            nmeafeed::Boat boat;
            boat.lat = kLat;
            boat.lon = kLon;
            boat.speedKn = 0.5;
            boat.courseDeg = 0;
            nmeafeed::Style style;
            const long start = (long)time(nullptr);
            for (int n = 0; !stop; n++) {
                boat.utc = start + n + clockOffset.load();
                nmeafeed::Boat here = boat; // the boat stays put
                gps.Write(nmeafeed::Second(here, style));
                for (int k = 0; k < 10 && !stop; k++)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        aisFeeder = std::thread([this, boundaries, closing] {
            auto send = [&](const std::string& lines) {
                for (size_t at = 0; at < lines.size() && !stop;) {
                    const size_t end = lines.find('\n', at);
                    ais.Write(lines.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at));
                    std::this_thread::sleep_for(std::chrono::milliseconds(40));
                    at = end == std::string::npos ? lines.size() : end + 1;
                }
            };
            while (!stop) {
                send(closing);
                if (sendBoundaries)
                    send(boundaries);
                else
                    ++quietRounds;
            }
        });
    }
};

TEST_F(AisScenario, ShipsAroundTheBoatRedWhenClosingGreyAfter660SecondsOfSilence)
{
    G_AIS_ICONS_vInit();
    SeedSettings();
    StartFeeds();
    apptest::TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "150"});
    Unit unit(root);
    ASSERT_TRUE(unit.OpenKeypad());
    ASSERT_TRUE(run.WaitForOutput("system state ", 30000));
    ASSERT_TRUE(run.WaitForOutput("cleanUpCardScreens", 30000)) << "the GPS was never detected";
    ASSERT_TRUE(apptest::ToChartView(run, unit)) << "VIEW never reached the chart view";

    // Each family of the boundary types in its own colour, the passing
    // passenger ship too; the closing cargo ship red.
    const G_AIS_FAMILY normal[] = {G_AIS_DREDGE, G_AIS_CARGO, G_AIS_PASSENGER, G_AIS_LAW, G_AIS_SAIL, G_AIS_UNKNOWN};
    std::string page;
    EXPECT_TRUE(Poll(
        [&] {
            page = unit.SettledPage();
            for (G_AIS_FAMILY f : normal)
                if (Count(page, Hull(f, G_AIS_NORMAL)) < 20)
                    return false;
            return CountMiddle(page, Hull(G_AIS_CARGO, G_AIS_RED)) >= 100;
        },
        40000))
        << "ship images missing: dredge " << Count(page, Hull(G_AIS_DREDGE, G_AIS_NORMAL)) << ", cargo "
        << Count(page, Hull(G_AIS_CARGO, G_AIS_NORMAL)) << ", passenger "
        << Count(page, Hull(G_AIS_PASSENGER, G_AIS_NORMAL)) << ", law " << Count(page, Hull(G_AIS_LAW, G_AIS_NORMAL))
        << ", sail " << Count(page, Hull(G_AIS_SAIL, G_AIS_NORMAL)) << ", unknown "
        << Count(page, Hull(G_AIS_UNKNOWN, G_AIS_NORMAL)) << ", red "
        << CountMiddle(page, Hull(G_AIS_CARGO, G_AIS_RED));
    // The chart has a few pixels of that grey of its own.
    const size_t greyBefore = Count(page, Hull(G_AIS_LAW, G_AIS_GREY));

    // The boundary targets fall silent; the GPS clock runs on 660 s.
    // Once the feed has sent two rounds without them, the unit has read their
    // last reports (the port's bytes come in order).
    sendBoundaries = false;
    ASSERT_TRUE(Poll([&] { return quietRounds >= 2; }, 20000));
    clockOffset = 660;
    EXPECT_TRUE(Poll(
        [&] {
            page = unit.SettledPage();
            return Count(page, Hull(G_AIS_LAW, G_AIS_GREY)) >= greyBefore + 100 &&
                   Count(page, Hull(G_AIS_LAW, G_AIS_NORMAL)) == 0 &&
                   Count(page, Hull(G_AIS_SAIL, G_AIS_NORMAL)) == 0;
        },
        30000))
        << "silent targets not grey: grey " << Count(page, Hull(G_AIS_LAW, G_AIS_GREY)) << ", law "
        << Count(page, Hull(G_AIS_LAW, G_AIS_NORMAL)) << " (" << greyBefore << " before)";
    // The closing target stays red whatever its age.
    EXPECT_GE(CountMiddle(page, Hull(G_AIS_CARGO, G_AIS_RED)), 100u);

    if (getenv("KEEP_SCENE") != nullptr) {
        std::ofstream(root + "/ais_page.rgb565", std::ios::binary) << page;
    }
    run.Signal(SIGTERM);
    apptest::RunResult r = run.Wait(10000);
    EXPECT_EQ(2, r.status) << "the unit did not run on to the end";
    unit.CloseKeypad();
}

// The target list from the main menu: Accessories, AIS, "Target List"; DOWN
// selects the second target and RIGHT puts the chart cursor on it, near the
// boat where the feed puts its targets.
TEST_F(AisScenario, TargetListDownAndRightPutTheCursorOnTheSecondTarget)
{
    SeedSettings(0.0f); // no closing alarm over the menus
    StartFeeds();
    apptest::TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "150"});
    Unit unit(root);
    ASSERT_TRUE(unit.OpenKeypad());
    ASSERT_TRUE(run.WaitForOutput("system state ", 30000));
    ASSERT_TRUE(run.WaitForOutput("cleanUpCardScreens", 30000)) << "the GPS was never detected";
    ASSERT_TRUE(apptest::ToChartView(run, unit)) << "VIEW never reached the chart view";
    ASSERT_TRUE(run.WaitForOutput("first AIS sentence", 30000)) << "the AIS feed was not read";

    // MENU twice: the express menu, then the main menu on its Setup tab;
    // Accessories is two tabs right, AIS its first entry.
    EXPECT_TRUE(unit.Step(DKEY_MENU)) << "no express menu";
    EXPECT_TRUE(unit.Step(DKEY_MENU)) << "no main menu";
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_RIGHT));
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_RIGHT));
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_DOWN));
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_RIGHT)) << "no AIS menu";
    // "Tracking Target", "CPA Limits", "Target List".
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_DOWN));
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_DOWN));
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_RIGHT)) << "the target list did not open";
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_DOWN)) << "DOWN did not move the selection";
    const size_t mark = run.Output().size();
    unit.Press(DKEY_CURSOR_RIGHT);
    ASSERT_TRUE(run.WaitForOutputAfter(mark, "cursor to AIS target MMSI ", 10000)) << "RIGHT put no cursor on a target";
    const std::string out = run.Output().substr(mark);
    unsigned chosen = 0, cursorMmsi = 0;
    int row = -1;
    double lat = 0, lon = 0;
    const size_t c = out.find("AIS list: row ");
    ASSERT_NE(std::string::npos, c);
    ASSERT_EQ(2, sscanf(out.c_str() + c, "AIS list: row %d, MMSI %u", &row, &chosen));
    const size_t k = out.find("cursor to AIS target MMSI ");
    ASSERT_EQ(3, sscanf(out.c_str() + k, "cursor to AIS target MMSI %u at %lf %lf", &cursorMmsi, &lat, &lon));
    EXPECT_EQ(1, row) << "DOWN selects the second row";
    EXPECT_EQ(chosen, cursorMmsi);
    EXPECT_NEAR(kLat, lat, 0.2) << "the target lies round the boat";
    EXPECT_NEAR(kLon, lon, 0.3);
    EXPECT_FALSE(lat == kLat && lon == kLon) << "the cursor went to the boat, not the target";

    run.Signal(SIGTERM);
    apptest::RunResult r = run.Wait(10000);
    EXPECT_EQ(2, r.status) << "the unit did not run on to the end";
    unit.CloseKeypad();
}

} // namespace

namespace {

// The rows the fill logged after `from`, caption (left) to value (right); a
// row without a caption under its text.
std::map<std::string, std::string> RowsAfter(const std::string& out, size_t from)
{
    std::map<std::string, std::string> rows;
    const std::string tag = "information screen: row ";
    for (size_t at = out.find(tag, from); at != std::string::npos; at = out.find(tag, at + 1)) {
        const std::string line = out.substr(at, out.find_first_of("\r\n", at) - at);
        const size_t l = line.find(" left="), r = line.find(" right=");
        if (l == std::string::npos || r == std::string::npos)
            continue;
        const std::string left = line.substr(l + 6, r - l - 6), right = line.substr(r + 7);
        rows.emplace(left.empty() ? right : left, right);
    }
    return rows;
}

// The writer's "info" targets: one with its static report 0.2 nm north of the
// boat whose position report carries second 7, one 0.4 nm east with no static
// report and time stamp 60 (not available). With the chart cursor moved off
// the boat, INFO opens the information list rather than the base map's
// object list, and the fill lists the nearer target under "Target
// Information" with its static data and a time of second 7. The target list
// then puts the cursor on the other, whose INFO shows "---" for all it lacks.
TEST_F(AisScenario, InfoNearATargetShowsTheTargetInformation)
{
    SeedSettings(0.0f); // no closing alarm over the screen
    sendBoundaries = false;
    StartFeeds("info");
    apptest::TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "150"});
    Unit unit(root);
    ASSERT_TRUE(unit.OpenKeypad());
    ASSERT_TRUE(run.WaitForOutput("system state ", 30000));
    ASSERT_TRUE(run.WaitForOutput("cleanUpCardScreens", 30000)) << "the GPS was never detected";
    ASSERT_TRUE(apptest::ToChartView(run, unit)) << "VIEW never reached the chart view";
    ASSERT_TRUE(run.WaitForOutput("first AIS sentence", 30000)) << "the AIS feed was not read";
    // Two rounds of the feed: both targets are in the pool, in the order sent.
    ASSERT_TRUE(Poll([&] { return quietRounds >= 2; }, 20000));
    const std::string chart = unit.SettledPage();
    ASSERT_TRUE(unit.PressUntil(DKEY_CURSOR_UP, [&] { return unit.ShownPage() != chart; })) << "no cursor";
    size_t mark = run.Output().size();
    ASSERT_TRUE(unit.PressUntil(DKEY_INFO, [&] {
        return run.Output().find("information screen: Target Information, MMSI 366300001", mark) != std::string::npos;
    })) << "INFO listed not the target with static data";
    EXPECT_EQ(std::string::npos, run.Output().find("information screen: base map at", mark))
        << "the base map's object list opened instead";
    ASSERT_TRUE(run.WaitForOutputAfter(mark, "left=Time Stamp: ", 10000)) << "no time stamp row";
    auto rows = RowsAfter(run.Output(), mark);
    EXPECT_EQ(0u, rows["Name: "].rfind("WITH STATIC", 0)) << rows["Name: "];
    EXPECT_EQ(0u, rows["Call Sign: "].rfind("STATIC1", 0)) << rows["Call Sign: "];
    EXPECT_NE("---", rows["Ship Type: "]);
    EXPECT_TRUE(std::regex_search(rows["Time Stamp: "], std::regex("^\\d{1,2}:\\d\\d:07")))
        << "the time stamp is not the reception minute with second 7: " << rows["Time Stamp: "];
    ASSERT_TRUE(unit.PressUntil(DKEY_EXIT, [&] { return run.Output().find("information screen: closed", mark) != std::string::npos; }))
        << "EXIT did not close the screen";

    // The target list (main menu, Accessories, AIS, "Target List"): DOWN to
    // the second target, RIGHT puts the cursor on it.
    EXPECT_TRUE(unit.Step(DKEY_MENU)) << "no express menu";
    EXPECT_TRUE(unit.Step(DKEY_MENU)) << "no main menu";
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_RIGHT));
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_RIGHT));
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_DOWN));
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_RIGHT)) << "no AIS menu";
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_DOWN));
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_DOWN));
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_RIGHT)) << "the target list did not open";
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_DOWN)) << "DOWN did not move the selection";
    mark = run.Output().size();
    unit.Press(DKEY_CURSOR_RIGHT);
    ASSERT_TRUE(run.WaitForOutputAfter(mark, "cursor to AIS target MMSI 366300002", 10000))
        << "RIGHT put the cursor on no target without static data";
    const std::string onTarget = unit.SettledPage();
    mark = run.Output().size();
    ASSERT_TRUE(unit.PressUntil(DKEY_INFO, [&] {
        return run.Output().find("information screen: Target Information, MMSI 366300002", mark) != std::string::npos;
    })) << "INFO on the target listed no target";
    ASSERT_TRUE(run.WaitForOutputAfter(mark, "left=Time Stamp: ", 10000)) << "no time stamp row";
    rows = RowsAfter(run.Output(), mark);
    for (const char* caption : {"Name: ", "Ship Type: ", "Call Sign: ", "Destination: ", "Time Stamp: "})
        EXPECT_EQ("---", rows[caption]) << caption;
    EXPECT_EQ(1u, rows.count("Ship Dimension: ---")) << "no dimension row alone";
    EXPECT_TRUE(unit.Redrawn(onTarget)) << "no panel drawn";
    ASSERT_TRUE(unit.PressUntil(DKEY_EXIT, [&] { return run.Output().find("information screen: closed", mark) != std::string::npos; }))
        << "EXIT did not close the screen";
    run.Signal(SIGTERM);
    apptest::RunResult r = run.Wait(10000);
    EXPECT_EQ(2, r.status) << "the unit did not run on to the end";
    unit.CloseKeypad();
}

} // namespace
