// End to end: a stored route of three waypoints in the unit's store, the
// built-in base map around it and a receiver feed that the test moves.
// The real program runs in a device tree; the cursor is put on the route's
// first waypoint with the cursor key, the express menu's "Route" entry takes
// "Travel Forward", and the destination moves on each time the boat reaches
// a waypoint; the last arrival ends the navigation by itself (the route is
// stored already: nothing to ask) and the chart stays drawn. The edit
// screens' lists and the track's look are driven from the menus as a user
// does; what the unit then holds is read back over its PC link.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <math.h>
#include <string.h>
#include <termios.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_wstring.h"
#include "geo/nv_calc.h"
#include "kernel/l_utils.h"
#include "navdata/t_nav_data.h"
#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_nvram_movinand.h"
#include "navdata/t_nav_twr.h"
#include "navigation/travel_support.h"
#include "nmeafeed_streams.h"
#include "run_tarrow.h"
#include "unit_support.h"
#include "wpm_scene.h"

namespace {

using apptest::Poll;
using apptest::Share;
using apptest::Unit;

// The base-map writer's land and water colours (0xF0E0A0, 0x80C0F0) in RGB565.
constexpr unsigned short kLand = 0xF714;
constexpr unsigned short kWater = 0x861E;
// The fill of the menus' rows, of the banner of a note, and of the
// navigation lists' panels.
constexpr unsigned short kMenuFill = 0x5ACB, kNoteFill = 0xFDC4, kListFill = 0x3A08;

constexpr double kLat = 50.0, kLon = -1.0;
constexpr double kMetresPerDegLat = 111200.0;

POSITION Offset(double north, double east)
{
    return POSITION{kLat + north / kMetresPerDegLat, kLon + east / (kMetresPerDegLat * cos(kLat * M_PI / 180.0))};
}

// The route: ALPHA 100 m north of the boat (inside the snap reach of a
// one-step cursor move at the starting scale), BRAVO 1.2 km on, CHARLIE
// 1.2 km east of that.
const POSITION kAlpha = Offset(100, 0), kBravo = Offset(1300, 0), kCharlie = Offset(1300, 1200);

// Writes the store as the unit's files, in a child process: the
// application root is read once per process.
void WriteUnitFiles(const std::string& app)
{
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("TARROW_CWD", app.c_str(), 1);
        L_UTILS_vRereadPathnameInChild(); // the program may have read its own root before the fork
        if (std::string(L_UTILS_cpGetPathnamePtr()) != app)
            _exit(3);
        H_DATABASE_vInit();
        // The store writes its files only in the normal running state.
        H_DATABASE_bUpdateValueU32(FCID_CCST, 3, P_NORMAL);
        U_WSTRING_vSetUnicodeLanguage(FALSE);
        T_NAV_NVRAM_vSetRoot(app.c_str());
        T_NAV_vSetServices(NULL);
        T_NAV_DATA_vInstallServices();
        T_NAV_GROUP_DATA_vResetModule();
        T_NAV_vInitTracksWaypointsRoutes();
        std::vector<U16> pts;
        const char* names[] = {"ALPHA", "BRAVO", "CHARLIE"};
        const POSITION at[] = {kAlpha, kBravo, kCharlie};
        for (int i = 0; i < 3; i++) {
            POINT p;
            nv_DegrToMeter(&at[i], &p);
            // Made an hour apart, CHARLIE last: newest first is the reverse
            // of the names' order.
            WAYPOINT w;
            memset(&w, 0, sizeof w);
            w.u8Status = WPT_STATUS_STORED;
            w.u8Icon = 5;
            w.u32DateTime = 1500000000 + (U32)i * 3600;
            w.pt = p;
            strncpy(w.sName, names[i], sizeof w.sName - 1);
            const U16 slot = T_NAV_nAddWaypoint(&w, TRUE);
            if (slot == NAV_ID_NONE || !T_NAV_GROUP_DATA_bAddLink(T_NAV_GROUP_DATA_nGetRootGroup(), slot))
                _exit(5);
            pts.push_back(slot);
        }
        if (travelfx::AddRoute("HARBOUR", pts) == NAV_ID_NONE)
            _exit(4);
        _exit(0);
    }
    int status = -1;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(0, WEXITSTATUS(status)) << "fixture writer failed";
}

// The PC's end of the unit's third serial port, where the unit answers the
// PC link's commands: "#R" and a key reads a dictionary item.
struct PcLink {
    int fd = -1;
    bool Open(const std::string& path)
    {
        fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0)
            return false;
        struct termios t;
        tcgetattr(fd, &t);
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        return symlink(ptsname(fd), path.c_str()) == 0;
    }
    // The item's value as the unit holds it (bits of a float as they are);
    // FALSE when the unit refused or did not answer. The first "#" hands the
    // port over to the link, which may cost the rest of that line: asked
    // again until answered.
    bool Read(const char* key, U32* value)
    {
        const std::string ask = std::string("\r#R") + key + "\r";
        const std::string want = std::string("#") + key + "0x";
        // Older answers go before the first ask; an answer that comes late
        // on a loaded machine still counts after the ask is repeated.
        char sink[256];
        while (read(fd, sink, sizeof sink) > 0) {
        }
        std::string got;
        for (int tries = 0; tries < 10; tries++) {
            if (write(fd, ask.data(), ask.size()) != (ssize_t)ask.size())
                return false;
            if (Poll(
                    [&] {
                        char buf[256];
                        const ssize_t n = read(fd, buf, sizeof buf);
                        if (n > 0)
                            got.append(buf, (size_t)n);
                        const size_t at = got.find(want);
                        return at != std::string::npos && got.find("\r\n", at) != std::string::npos &&
                               sscanf(got.c_str() + at + want.size(), "%x", value) == 1;
                    },
                    3000))
                return true;
        }
        return false;
    }
    // What the unit sent on the port (its NMEA output) since the last call,
    // kept in `sent`.
    void Collect()
    {
        char buf[512];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0)
            sent.append(buf, (size_t)n);
    }
    // The destination of the last RMB with status A sent after byte `from`
    // of `sent`: its name and position.
    bool LastRmb(size_t from, std::string* name, POSITION* at)
    {
        Collect();
        bool found = false;
        for (size_t i = sent.find("RMB,A,", from); i != std::string::npos; i = sent.find("RMB,A,", i + 1)) {
            const size_t end = sent.find('*', i);
            if (end == std::string::npos)
                break;
            std::vector<std::string> f;
            for (size_t a = i; a <= end;) {
                const size_t b = std::min(sent.find(',', a), end);
                f.push_back(sent.substr(a, b - a));
                a = b + 1;
            }
            // RMB,A,xte,L,origin,destination,lat,N,lon,E,...
            if (f.size() < 10 || f[6].size() < 4 || f[8].size() < 5)
                continue;
            const double lat = atof(f[6].substr(0, 2).c_str()) + atof(f[6].substr(2).c_str()) / 60.0;
            const double lon = atof(f[8].substr(0, 3).c_str()) + atof(f[8].substr(3).c_str()) / 60.0;
            *name = f[5];
            at->lat = f[7] == "S" ? -lat : lat;
            at->lon = f[9] == "W" ? -lon : lon;
            found = true;
        }
        return found;
    }
    std::string sent;
    bool ReadFloat(const char* key, float* value)
    {
        U32 bits = 0;
        if (!Read(key, &bits))
            return false;
        memcpy(value, &bits, sizeof *value);
        return true;
    }
    ~PcLink()
    {
        if (fd >= 0)
            close(fd);
    }
};

// GOTO until the Go To menu is on the screen. Waited for as the menu itself,
// with a long limit: on a loaded machine it has come more than ten seconds
// after the key.
::testing::AssertionResult OpenGoToMenu(apptest::TarrowRun& run, Unit& unit)
{
    const size_t from = run.Output().size();
    if (!unit.PressUntil(DKEY_GOTO, [&] { return Share(unit.ShownPage(), kMenuFill) > 0.03; }, 30000))
        return ::testing::AssertionFailure() << "GOTO opened no menu; the unit since the key:\n"
                                             << run.Output().substr(from, 6000);
    unit.SettledPage();
    return ::testing::AssertionSuccess();
}

// The Go To menu, then up from its first entry to "Nav Data", its last, and
// right until its point list is shown. The menu takes its keys in order, so
// up needs only to have left the keypad before right; but it holds a
// sideways key off for half a second after it took an up, and a right that
// came too soon is pressed again once the menu says so.
::testing::AssertionResult OpenPointList(apptest::TarrowRun& run, Unit& unit)
{
    if (::testing::AssertionResult menu = OpenGoToMenu(run, unit); !menu)
        return menu;
    unit.Press(DKEY_CURSOR_UP);
    if (!unit.PressUntil(DKEY_CURSOR_RIGHT, [&] { return Share(unit.ShownPage(), kListFill) > 0.15; }))
        return ::testing::AssertionFailure() << "the point list did not open";
    unit.SettledPage();
    return ::testing::AssertionSuccess();
}

class TravelScenario : public apptest::Scene {
protected:
    void SetUp() override
    {
        MakeScene("travelscene");
        ASSERT_EQ(0, mkdir((root + "/app").c_str(), 0755));
        ASSERT_NO_FATAL_FAILURE(WriteUnitFiles(root + "/app"));
        // The built-in base map and world chart, as a unit without a card has them.
        ASSERT_EQ(0, system(("python3 " TARROW_SOURCE_DIR "/tools/zuzwriter.py " + root + "/app >/dev/null").c_str()));
        ASSERT_EQ(0, system(("python3 " TARROW_SOURCE_DIR "/tools/chartcard.py --world --internal world.nv2 "
                             "--internal-root " + root + "/app " + root + "/worldcard >/dev/null")
                                .c_str()));
        // The receiver's port as a terminal the test writes.
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(master, 0);
        ASSERT_EQ(0, grantpt(master));
        ASSERT_EQ(0, unlockpt(master));
        ASSERT_EQ(0, symlink(ptsname(master), (dev + "/dev/ttyO1").c_str()));
        ASSERT_TRUE(pc.Open(dev + "/dev/ttyO3"));
        boat.lat = kLat;
        boat.lon = kLon;
        boat.speedKn = 3;
        boat.courseDeg = 0;
        feeder = std::thread([this] {
            while (!stop) {
                std::string burst;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    nmeafeed::Boat b = boat; // held where the test puts it
                    burst = nmeafeed::Second(b, style);
                    boat.utc = b.utc;
                }
                (void)!write(master, burst.data(), burst.size());
                for (int i = 0; i < 20 && !stop; i++)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }
    void TearDown() override
    {
        stop = true;
        if (feeder.joinable())
            feeder.join();
        if (master >= 0)
            close(master);
        apptest::Scene::TearDown();
    }
    void MoveBoatTo(const POSITION& p)
    {
        std::lock_guard<std::mutex> lock(mutex);
        boat.lat = p.lat;
        boat.lon = p.lon;
    }
    int master = -1;
    PcLink pc;
    std::thread feeder;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    nmeafeed::Boat boat;
    nmeafeed::Style style;
};

TEST_F(TravelScenario, ExpressRouteTravelForwardNavigatesTheStoredRouteToItsEnd)
{
    apptest::TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "170"});
    Unit unit(root);
    ASSERT_TRUE(unit.OpenKeypad());
    ASSERT_TRUE(run.WaitForOutput("system state ", 30000));
    ASSERT_TRUE(apptest::ToChartView(run, unit)) << "VIEW never reached the chart view";
    // The receiver found: the navigation registrations have run.
    ASSERT_TRUE(run.WaitForOutput("cleanUpCardScreens", 30000));

    // One step north and release: once the navigation task has taken the
    // release (it logs each cursor key), the cursor stops 600 ms later by the
    // unit's clock and snaps onto ALPHA, which offers the route through it on
    // the express menu (the navigation task logs the entry).
    unit.SettledPage();
    const size_t from = run.Output().size();
    unit.Press(DKEY_CURSOR_UP);
    EXPECT_TRUE(Poll(
        [&] {
            const std::string out = run.Output();
            const size_t first = out.find("Get cursor message", from);
            return first != std::string::npos && out.find("Get cursor message", first + 1) != std::string::npos;
        },
        10000))
        << "the cursor key was not taken";
    // Waited for, not timed: a loaded unit may snap later than 600 ms of the
    // test's clock, and a menu opened before it lacks the route.
    ASSERT_TRUE(run.WaitForOutputAfter(from, "register index 0(route index", 10000))
        << "the cursor did not snap onto ALPHA";
    unit.SettledPage();
    // The express menu; up from the first entry wraps to the last: the
    // route under the cursor. Right folds the list onto the entry, opens its
    // choices on "Travel Forward", and runs it.
    // Each key once the screen has shown what the one before did.
    EXPECT_TRUE(unit.Step(DKEY_MENU)) << "no express menu";
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_UP));
    for (int i = 0; i < 3; i++)
        EXPECT_TRUE(unit.Step(DKEY_CURSOR_RIGHT)) << "right " << i + 1 << " was not drawn";
    ASSERT_TRUE(run.WaitForOutput("T_NAV_vTravelMemoryRoute: start from waypoint 0", 5000))
        << "the express menu did not travel the route";
    EXPECT_TRUE(run.WaitForOutput("leg 1 toward ALPHA", 5000));
    unit.Press(DKEY_EXIT);

    // Each waypoint reached moves the destination on.
    MoveBoatTo(Offset(95, 0));
    EXPECT_TRUE(run.WaitForOutput("leg 2 toward BRAVO", 15000));
    MoveBoatTo(Offset(1290, 0));
    EXPECT_TRUE(run.WaitForOutput("leg 3 toward CHARLIE", 15000));
    MoveBoatTo(Offset(1300, 1190));
    // The last arrival ends the navigation in the navigation task itself: no
    // key pressed, no question answered.
    ASSERT_TRUE(run.WaitForOutput("navigation ended on leg 3", 15000)) << "the route's end did not end navigation";
    // The chart stays drawn round the boat: land and water, not a blank pane.
    std::string page;
    EXPECT_TRUE(Poll(
        [&] {
            page = unit.SettledPage();
            return Share(page, kLand) > 0.05 && Share(page, kWater) > 0.05 && Share(page, 0xFFFF) < 0.05;
        },
        20000))
        << "land " << Share(page, kLand) << ", water " << Share(page, kWater) << ", white " << Share(page, 0xFFFF);

    run.Signal(SIGTERM);
    apptest::RunResult r = run.Wait(10000);
    EXPECT_EQ(2, r.status);
    unit.CloseKeypad();
    for (const std::string& line : apptest::Lines(r.out)) {
        if (line.find("navigation ended on leg 3") != std::string::npos) {
            EXPECT_NE(std::string::npos, line.find(" NAVTASK ")) << "ended by another task than the arrival: " << line;
        }
    }
}

// GOTO's "Nav Data" list holds both ends of the route after the waypoints
// (sorted by name: ALPHA, BRAVO, CHARLIE, HARBOUR to start, HARBOUR to end).
// "to end" travels the route forward, first toward ALPHA; chosen again
// while navigating, "to start" travels it back, first toward CHARLIE: the
// destination of the RMB sentences the unit sends (NMEA output on) is that
// waypoint, by name and position. Each choice closes the list and the Go To
// menu it was opened from.
TEST_F(TravelScenario, NavDataRouteEndsTravelTheRouteEachWay)
{
    // NMEA output on, in a unit past its first start (no factory defaults
    // over it).
    apptest::WriteSettingsOfThisVersion(root + "/app", {{FCID_SNOE, TRUE}, {FCID_SQCD, FALSE}, {FCID_SSRD, FALSE}});
    apptest::TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "170"});
    Unit unit(root);
    ASSERT_TRUE(unit.OpenKeypad());
    ASSERT_TRUE(run.WaitForOutput("system state ", 30000));
    ASSERT_TRUE(apptest::ToChartView(run, unit)) << "VIEW never reached the chart view";
    ASSERT_TRUE(run.WaitForOutput("cleanUpCardScreens", 30000));
    unit.SettledPage();

    const struct {
        int downs;
        const char* firstLeg;
        const char* rmbTo;
        POSITION at;
    } cases[] = {{5, "leg 1 toward ALPHA", "ALPHA", kAlpha}, {4, "leg 1 toward CHARLIE", "CHARLIE", kCharlie}};
    for (const auto& c : cases) {
        pc.Collect();
        const size_t sentFrom = pc.sent.size();
        // The Go To menu; up from its first entry wraps to "Nav Data", its last.
        // The second time round the list's choice was the last key before
        // this: the menu must have gone with the list for GOTO to open it.
        const size_t from = run.Output().size();
        EXPECT_TRUE(OpenPointList(run, unit)) << c.firstLeg;
        for (int i = 0; i < c.downs; i++)
            EXPECT_TRUE(unit.Step(DKEY_CURSOR_DOWN)) << c.firstLeg << ": down " << i + 1;
        EXPECT_TRUE(unit.PressUntil(DKEY_CURSOR_RIGHT, [&] { return unit.SeenAfter(from, c.firstLeg); }))
            << c.firstLeg << ": the choice was not taken";
        EXPECT_TRUE(run.WaitForOutputAfter(from, c.firstLeg, 10000))
            << c.firstLeg << ": the route end chosen did not travel so; legs logged:\n"
            << [&] {
                   std::string legs;
                   for (const std::string& line : apptest::Lines(run.Output().substr(from)))
                       if (line.find(" toward ") != std::string::npos || line.find("start from") != std::string::npos)
                           legs += line + "\n";
                   return legs;
               }();
        std::string to;
        POSITION at = {0, 0};
        EXPECT_TRUE(Poll([&] { return pc.LastRmb(sentFrom, &to, &at) && to == c.rmbTo; }, 20000))
            << c.firstLeg << ": the RMB sent heads for '" << to << "'; sent " << pc.sent.size() - sentFrom
            << " bytes: " << pc.sent.substr(sentFrom, 300);
        EXPECT_NEAR(c.at.lat, at.lat, 2e-4) << c.rmbTo;
        EXPECT_NEAR(c.at.lon, at.lon, 2e-4) << c.rmbTo;
        // The choice closes the list and the Go To menu under it: the chart
        // alone once the drawing settles.
        std::string page;
        EXPECT_TRUE(Poll(
            [&] {
                page = unit.SettledPage();
                return Share(page, kMenuFill) < 0.01;
            },
            10000))
            << c.firstLeg << ": a menu stayed up after the choice (" << Share(page, kMenuFill) << " of the page)";
        // The note that the route was begun takes the next key until its
        // time runs out.
        EXPECT_TRUE(Poll([&] { return Share(unit.SettledPage(), kNoteFill) < 0.01; }, 20000))
            << c.firstLeg << ": no note, or one that stayed";
    }

    run.Signal(SIGTERM);
    apptest::RunResult r = run.Wait(10000);
    EXPECT_EQ(2, r.status);
    unit.CloseKeypad();
}

// Chosen from the Setup tab, the advanced user mode puts "Cursor To
// Waypoint" on the express menu; its list opens sorted by name, RIGHT on the
// sort row sorts it newest first (and keeps that order as the setting), and
// the first entry then is CHARLIE, where the cursor goes.
TEST_F(TravelScenario, CursorToWaypointSortedNewestFirstPutsTheCursorOnTheNewest)
{
    apptest::TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "170"});
    Unit unit(root);
    ASSERT_TRUE(unit.OpenKeypad());
    ASSERT_TRUE(run.WaitForOutput("system state ", 30000));
    ASSERT_TRUE(apptest::ToChartView(run, unit)) << "VIEW never reached the chart view";
    ASSERT_TRUE(run.WaitForOutput("cleanUpCardScreens", 30000));
    unit.SettledPage();

    DKEY previous = DKEY_MENU;
    for (DKEY k : {DKEY_MENU, DKEY_MENU, DKEY_CURSOR_DOWN, DKEY_CURSOR_DOWN, DKEY_CURSOR_DOWN, DKEY_CURSOR_DOWN,
                   DKEY_CURSOR_DOWN, DKEY_CURSOR_RIGHT, DKEY_EXIT, DKEY_EXIT, DKEY_MENU}) {
        if ((previous == DKEY_CURSOR_UP || previous == DKEY_CURSOR_DOWN) &&
            (k == DKEY_CURSOR_LEFT || k == DKEY_CURSOR_RIGHT))
            apptest::KeyGap(600);
        EXPECT_TRUE(unit.Step(k)) << "key " << DD_KEYBOARD_u16CodeOfIndex(k) << " was not drawn";
            previous = k;
    }
    // "Cursor To Waypoint" heads the express menu; its list opens on the
    // sort row.
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_RIGHT)) << "the waypoint list did not open";
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_RIGHT)) << "the sort row did not step";
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_DOWN));
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_RIGHT)) << "the choice was not drawn";

    // What the unit holds, read over its PC link: the order as the setting,
    // the cursor on CHARLIE.
    U32 order = 99;
    EXPECT_TRUE(pc.Read("SNWS", &order));
    EXPECT_EQ(1u, order) << "newest first";
    float lat = 0, lon = 0;
    EXPECT_TRUE(pc.ReadFloat("ICTD", &lat));
    EXPECT_TRUE(pc.ReadFloat("ICND", &lon));
    EXPECT_NEAR(kCharlie.lat, lat, 1e-4);
    EXPECT_NEAR(kCharlie.lon, lon, 1e-4);
    run.Signal(SIGTERM);
    apptest::RunResult r = run.Wait(10000);
    EXPECT_EQ(2, r.status);
    unit.CloseKeypad();
}

// The page right of the data-box column.
std::string ChartPart(const std::string& page)
{
    std::string out;
    if (page.size() != apptest::kPageBytes)
        return out;
    for (int row = 0; row < 480; row++)
        out.append(page, 2 * ((size_t)row * 800 + 170), 2 * (800 - 170));
    return out;
}

// The pixels right of the data-box column that were of one colour on the
// first page and of another on the second, for the commonest such pair.
struct Recoloured {
    unsigned short from = 0, to = 0;
    int count = 0;
};
Recoloured CommonestRecolouring(const std::string& a, const std::string& b)
{
    Recoloured best;
    if (a.size() != apptest::kPageBytes || b.size() != apptest::kPageBytes)
        return best;
    std::map<unsigned, int> pairs;
    for (int row = 0; row < 480; row++)
        for (int x = 170; x < 800; x++) {
            const size_t i = 2 * ((size_t)row * 800 + (size_t)x);
            const unsigned pa = (unsigned char)a[i] | (unsigned char)a[i + 1] << 8;
            const unsigned pb = (unsigned char)b[i] | (unsigned char)b[i + 1] << 8;
            if (pa != pb)
                pairs[pa << 16 | pb]++;
        }
    for (const auto& [k, n] : pairs)
        if (n > best.count)
            best = {(unsigned short)(k >> 16), (unsigned short)k, n};
    return best;
}

// The Nav tab's "Current Track" entry, "Appearance": a style with a colour,
// the colour one step up, saved from the save row; the settings hold the
// saved look, and the live track behind the boat is drawn in the new
// colour: its line is the one thing on the chart that changed colour.
TEST_F(TravelScenario, CurrentTrackAppearanceSavesTheColourChosen)
{
    apptest::TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "170"});
    Unit unit(root);
    ASSERT_TRUE(unit.OpenKeypad());
    ASSERT_TRUE(run.WaitForOutput("system state ", 30000));
    ASSERT_TRUE(apptest::ToChartView(run, unit)) << "VIEW never reached the chart view";
    ASSERT_TRUE(run.WaitForOutput("cleanUpCardScreens", 30000));
    // The boat taken 1.3 km south-west in steps, each once the chart has
    // followed: the live track runs behind it.
    for (int step = 1; step <= 3; step++) {
        const std::string shown = unit.SettledPage();
        MoveBoatTo(Offset(-300.0 * step, -300.0 * step));
        EXPECT_TRUE(unit.Redrawn(shown, 15000)) << "the chart did not follow the boat, step " << step;
    }
    // Drawn still: no GPS second moves the boat now.
    std::string before = unit.SettledPage(), again;
    EXPECT_TRUE(Poll(
        [&] {
            again = unit.SettledPage();
            const bool same = ChartPart(again) == ChartPart(before) && !again.empty();
            before = again;
            return same;
        },
        20000))
        << "the chart never stood still";
    // The main menu opens on the Setup tab; Nav is three tabs left, and
    // "Current Track" its first entry: its choices, the third "Appearance".
    // The screen opens on the visibility row; the default style has a
    // colour row two rows down, then the save row.
    DKEY previous = DKEY_MENU;
    for (DKEY k : {DKEY_MENU, DKEY_MENU, DKEY_CURSOR_LEFT, DKEY_CURSOR_LEFT, DKEY_CURSOR_LEFT, DKEY_CURSOR_DOWN,
                   DKEY_CURSOR_RIGHT, DKEY_CURSOR_DOWN, DKEY_CURSOR_DOWN, DKEY_CURSOR_RIGHT, DKEY_CURSOR_DOWN,
                   DKEY_CURSOR_DOWN, DKEY_CURSOR_LEFT, DKEY_CURSOR_DOWN, DKEY_CURSOR_RIGHT}) {
        if ((previous == DKEY_CURSOR_UP || previous == DKEY_CURSOR_DOWN) &&
            (k == DKEY_CURSOR_LEFT || k == DKEY_CURSOR_RIGHT))
            apptest::KeyGap(600);
        EXPECT_TRUE(unit.Step(k)) << "key " << DD_KEYBOARD_u16CodeOfIndex(k) << " was not drawn";
            previous = k;
    }

    // Save leaves the menus it was opened from: EXIT closes them. Then the
    // track's pixels, and nothing else, changed colour.
    std::string after = unit.SettledPage();
    for (int i = 0; i < 4 && (Share(after, kMenuFill) >= 0.01 || Share(after, kListFill) >= 0.01); i++) {
        unit.Press(DKEY_EXIT);
        after = unit.SettledPage();
    }
    EXPECT_TRUE(Poll(
        [&] {
            after = unit.SettledPage();
            return Share(after, kMenuFill) < 0.01 && Share(after, kListFill) < 0.01;
        },
        10000))
        << "a menu stayed up after Save";
    const Recoloured track = CommonestRecolouring(before, after);
    EXPECT_GT(track.count, 40) << "the live track was not drawn in another colour (" << track.count << " pixels "
                               << std::hex << track.from << " -> " << track.to << ")";

    U32 colour = 99, style = 99;
    EXPECT_TRUE(pc.Read("SNCP", &style));
    EXPECT_TRUE(pc.Read("SNCC", &colour));
    EXPECT_EQ(3u, style) << "the style was not to change";
    EXPECT_EQ(10u, colour) << "LEFT raises the colour from its default 9";
    run.Signal(SIGTERM);
    apptest::RunResult r = run.Wait(10000);
    EXPECT_EQ(2, r.status);
    unit.CloseKeypad();
}

// Man overboard (GOTO held) while GOTO's point list is open closes the
// list and the Go To menu under it: the chart with the man-overboard
// waypoint, not a list or a menu over it.
TEST_F(TravelScenario, ManOverboardClosesAnOpenPointList)
{
    apptest::TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "170"});
    Unit unit(root);
    ASSERT_TRUE(unit.OpenKeypad());
    ASSERT_TRUE(run.WaitForOutput("system state ", 30000));
    ASSERT_TRUE(apptest::ToChartView(run, unit)) << "VIEW never reached the chart view";
    ASSERT_TRUE(run.WaitForOutput("cleanUpCardScreens", 30000));
    unit.SettledPage();

    ASSERT_TRUE(OpenPointList(run, unit));

    // Held past the keyboard's long press until the list has gone; man
    // overboard brings the chart view.
    std::string page;
    const size_t from = run.Output().size();
    unit.Edge(DKEY_GOTO, 1);
    const bool closed = Poll(
        [&] {
            page = unit.SettledPage();
            return Share(page, kListFill) < 0.1;
        },
        15000);
    unit.Edge(DKEY_GOTO, 0);
    EXPECT_TRUE(closed) << "the list stayed open (" << Share(page, kListFill) << " of the page)";
    EXPECT_TRUE(run.WaitForOutputAfter(from, "update CVEW to 39", 5000)) << "no man overboard";
    EXPECT_TRUE(Poll([&] { return Share(unit.SettledPage(), kLand) > 0.05; }, 10000)) << "no chart";
    // The note of the start may hide the menu's title for a while, not its rows.
    EXPECT_TRUE(Poll(
        [&] {
            page = unit.SettledPage();
            return Share(page, kMenuFill) < 0.01;
        },
        10000))
        << "a menu stayed over the chart (" << Share(page, kMenuFill) << " of the page)";

    run.Signal(SIGTERM);
    apptest::RunResult r = run.Wait(10000);
    EXPECT_EQ(2, r.status);
    unit.CloseKeypad();
}

} // namespace
