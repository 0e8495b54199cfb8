// End to end: a stored route of three waypoints in the unit's store, NMEA
// output switched on in its settings, a receiver feed that the test moves.
// The real program runs in a device tree; the cursor is put on the route's
// first waypoint with the cursor key, the express menu's "Route" entry takes
// "Travel Forward", and RMB's destination moves on each time the boat reaches
// a waypoint; the last arrival asks whether to save the route, and "No" ends
// the navigation (RMB void).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <math.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/h_nvram.h"
#include "core/t_nvram.h"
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

namespace {

using apptest::Poll;
using apptest::Unit;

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

// Writes the store and the settings as the unit's files, in a child process:
// the application root is read once per process.
void WriteUnitFiles(const std::string& app)
{
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("TARROW_CWD", app.c_str(), 1);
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
            pts.push_back(travelfx::AddWaypoint(names[i], p.x, p.y));
        }
        if (travelfx::AddRoute("HARBOUR", pts) == NAV_ID_NONE)
            _exit(4);
        H_NVRAM_eInit();
        const std::pair<FOURCHARID, U32> settings[] = {
            {FCID_NVER, NVR_STORE_VERSION}, {FCID_SNOE, 1}, {FCID_SNGE, 1}, {FCID_SNNE, 1}};
        for (auto [id, v] : settings) {
            NVR_ENTRY e;
            e.id = id;
            e.data = DB_DATA_U32(v);
            if (!H_NVRAM_bWriteFCID(&e))
                _exit(5);
        }
        H_NVRAM_vFlashWriteBack();
        _exit(0);
    }
    int status = -1;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(0, WEXITSTATUS(status)) << "fixture writer failed";
}

std::vector<std::string> Fields(const std::string& sentence)
{
    std::vector<std::string> out;
    std::stringstream ss(sentence.substr(0, sentence.find('*')));
    std::string f;
    while (std::getline(ss, f, ','))
        out.push_back(f);
    return out;
}

class TravelScenario : public apptest::Scene {
protected:
    void SetUp() override
    {
        MakeScene("travelscene");
        ASSERT_EQ(0, mkdir((root + "/app").c_str(), 0755));
        ASSERT_NO_FATAL_FAILURE(WriteUnitFiles(root + "/app"));
        // The receiver's port and the NMEA output port as terminals.
        for (int i = 0; i < 2; i++) {
            master[i] = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            ASSERT_GE(master[i], 0);
            ASSERT_EQ(0, grantpt(master[i]));
            ASSERT_EQ(0, unlockpt(master[i]));
            const char* link = i == 0 ? "/dev/ttyO1" : "/dev/ttyO3";
            ASSERT_EQ(0, symlink(ptsname(master[i]), (dev + link).c_str()));
        }
        fcntl(master[1], F_SETFL, fcntl(master[1], F_GETFL) | O_NONBLOCK);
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
                (void)!write(master[0], burst.data(), burst.size());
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
        for (int& m : master)
            if (m >= 0)
                close(m);
        apptest::Scene::TearDown();
    }
    void MoveBoatTo(const POSITION& p)
    {
        std::lock_guard<std::mutex> lock(mutex);
        boat.lat = p.lat;
        boat.lon = p.lon;
    }
    // Everything the unit wrote on its NMEA output so far.
    const std::string& Output()
    {
        char buf[4096];
        ssize_t n;
        while ((n = read(master[1], buf, sizeof buf)) > 0)
            out.append(buf, (size_t)n);
        return out;
    }
    // The last whole RMB sentence written after `from`.
    std::string LatestRmb(size_t from)
    {
        const std::string& o = Output();
        size_t at = o.rfind("RMB,");
        if (at == std::string::npos || at < from)
            return {};
        const size_t end = o.find('\n', at);
        return end == std::string::npos ? std::string() : o.substr(at, end - at);
    }
    // Waits until RMB names `dest` as its destination (field 5).
    bool RmbDestination(const std::string& dest, int ms)
    {
        return Poll(
            [&] {
                const std::vector<std::string> f = Fields(LatestRmb(0));
                return f.size() > 5 && f[1] == "A" && f[5] == dest;
            },
            ms);
    }

    int master[2] = {-1, -1};
    std::thread feeder;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    nmeafeed::Boat boat;
    nmeafeed::Style style;
    std::string out;
};

TEST_F(TravelScenario, ExpressRouteTravelForwardNavigatesTheStoredRouteToItsEnd)
{
    apptest::TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "280"});
    Unit unit(root);
    ASSERT_TRUE(unit.OpenKeypad());
    ASSERT_TRUE(run.WaitForOutput("system state ", 30000));
    ASSERT_TRUE(apptest::ToChartView(run, unit)) << "VIEW never reached the chart view";
    // The fix reaches the unit and it starts its output.
    if (getenv("TRAVEL_DIAG") == nullptr && !Poll([&] { return Output().find("GGA,") != std::string::npos; }, 100000)) {
        run.Signal(SIGTERM);
        const apptest::RunResult r = run.Wait(10000);
        FAIL() << "no NMEA output: " << Output().substr(0, 300) << "\nlog: "
               << r.out.substr(r.out.size() > 6000 ? r.out.size() - 6000 : 0);
    }

    // One step north and release: the cursor snaps onto ALPHA.
    unit.Press(DKEY_CURSOR_UP);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // The express menu; up from the first entry wraps to the last, the route's.
    if (getenv("TRAVEL_DIAG") != nullptr)
        std::ofstream("/tmp/nava_page1.raw", std::ios::binary) << unit.SettledPage();
    unit.Press(DKEY_MENU);
    unit.Press(DKEY_CURSOR_UP);
    if (getenv("TRAVEL_DIAG") != nullptr)
        std::ofstream("/tmp/nava_page2.raw", std::ios::binary) << unit.SettledPage();
    // Right folds the list onto the entry, opens its choices on "Travel
    // Forward", and runs it.
    for (int i = 0; i < 3; i++)
        unit.Press(DKEY_CURSOR_RIGHT);
    if (!run.WaitForOutput("T_NAV_vTravelMemoryRoute: start from waypoint 0", 5000)) {
        run.Signal(SIGTERM);
        const apptest::RunResult r = run.Wait(10000);
        FAIL() << "the express menu did not travel the route; log: "
               << r.out.substr(r.out.size() > 8000 ? r.out.size() - 8000 : 0);
    }
    unit.Press(DKEY_EXIT);

    EXPECT_TRUE(RmbDestination("ALPHA", 15000)) << LatestRmb(0);
    MoveBoatTo(Offset(95, 0));
    EXPECT_TRUE(RmbDestination("BRAVO", 15000)) << LatestRmb(0);
    MoveBoatTo(Offset(1290, 0));
    EXPECT_TRUE(RmbDestination("CHARLIE", 15000)) << LatestRmb(0);
    MoveBoatTo(Offset(1300, 1190));
    // The last arrival asks "Save Current Route"; left is "No": navigation ends.
    const bool ended = Poll(
        [&] {
            unit.Press(DKEY_CURSOR_LEFT);
            const std::vector<std::string> f = Fields(LatestRmb(0));
            return f.size() > 1 && f[1] == "V";
        },
        30000);
    EXPECT_TRUE(ended) << LatestRmb(0);

    run.Signal(SIGTERM);
    apptest::RunResult r = run.Wait(10000);
    EXPECT_EQ(2, r.status);
    unit.CloseKeypad();
}

} // namespace
