// End to end: the scripted dongle (tools/dongle.py) on the external NMEA
// port's pseudo-terminal and the real tasks behind it. A hello is answered
// and the operating mode asked, an unanswered request goes out exactly twice,
// DATA BOX puts the remote's data bar on the screen, VIEW2 changes the view,
// a short MARK stores a waypoint and a held MARK powers the unit off. PLUS
// zooms the chart one step; "Wireless Remote" under "Accessories" is reached
// by keys, its held-MARK choice set to man overboard (kept in the settings
// store over a power-off and a new start) and "Sync New Remote" run; a
// remote silent for long enough is reported gone.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "core/h_items.h"
#include "core/h_nvram.h"
#include "graphics/g_color.h"
#include "kernel/l_utils.h"
#include "run_tarrow.h"
#include "support/t_support.h"
#include "unit_support.h"

namespace {

using apptest::Poll;
using apptest::Unit;

// The dongle driven a step at a time: each step is answered "ok" or "fail: ...".
class Dongle {
public:
    // The dongle's record of what the unit wrote goes to `log`.
    bool Start(const std::string& link, const std::string& log)
    {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return false;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            const int err = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err >= 0)
                dup2(err, 2);
            close(in[1]);
            close(out[0]);
            execl(TARROW_PYTHON, TARROW_PYTHON, TARROW_SOURCE_DIR "/tools/dongle.py", "--pty-link", link.c_str(),
                  "--driven", (char*)nullptr);
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        to_ = fdopen(in[1], "w");
        from_ = fdopen(out[0], "r");
        return Poll([&] { return access(link.c_str(), F_OK) == 0; }, 5000);
    }
    // The dongle's answer to one step ("ok", "fail: ...", or a count line).
    std::string Step(const std::string& step)
    {
        fprintf(to_, "%s\n", step.c_str());
        fflush(to_);
        std::string answer, line;
        char buf[256];
        while (fgets(buf, sizeof buf, from_)) {
            line = buf;
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                line.pop_back();
            if (line.rfind("count ", 0) == 0) {
                answer = line;
                continue;
            }
            return answer.empty() ? line : answer;
        }
        return "closed";
    }
    ~Dongle()
    {
        if (to_)
            fclose(to_);
        if (from_)
            fclose(from_);
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

private:
    pid_t pid_ = -1;
    FILE* to_ = nullptr;
    FILE* from_ = nullptr;
};

size_t Files(const std::string& folder)
{
    size_t n = 0;
    if (DIR* d = opendir(folder.c_str())) {
        while (struct dirent* e = readdir(d))
            n += e->d_type == DT_REG;
        closedir(d);
    }
    return n;
}

// Man-overboard waypoints (status 3) among the records of the "wpts" folder.
size_t MobRecords(const std::string& wpts)
{
    constexpr size_t kHeaderBytes = 8, kWaypointBytes = 28;
    size_t n = 0;
    if (DIR* d = opendir(wpts.c_str())) {
        while (struct dirent* e = readdir(d)) {
            if (e->d_type != DT_REG)
                continue;
            std::ifstream f(wpts + "/" + e->d_name, std::ios::binary);
            const std::string rec((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
            n += rec.size() == kHeaderBytes + kWaypointBytes && ((unsigned char)rec[kHeaderBytes] & 0x3F) == 3;
        }
        closedir(d);
    }
    return n;
}

// The scale of the last "main pane drawn whole" line after `from`; -1 when none.
int LastWholeScale(const std::string& out, size_t from)
{
    const std::string what = "main pane drawn whole at scale ";
    int scale = -1;
    for (size_t at = out.find(what, from); at != std::string::npos; at = out.find(what, at + 1))
        scale = atoi(out.c_str() + at + what.size());
    return scale;
}

// The pixel (RGB565) at x, y of a page.
unsigned short Pixel(const std::string& page, int x, int y)
{
    const size_t at = ((size_t)y * 800 + (size_t)x) * 2;
    return page.size() < at + 2 ? 0 : (unsigned short)((unsigned char)page[at] | (unsigned char)page[at + 1] << 8);
}

class BtRemoteScenario : public apptest::Scene {
protected:
    void SetUp() override
    {
        MakeScene("btremotescene");
        ASSERT_EQ(0, mkdir((root + "/app").c_str(), 0755));
    }

    // The built-in base map round the boat, so the chart view has scales to step.
    void InstallBaseMap()
    {
        const std::string map = TARROW_PYTHON " " TARROW_SOURCE_DIR "/tools/zuzwriter.py " + root + "/app >/dev/null";
        ASSERT_EQ(0, system(map.c_str()));
        const std::string world = TARROW_PYTHON " " TARROW_SOURCE_DIR "/tools/chartcard.py --world --internal world.nv2 "
                                  "--internal-root " +
                                  root + "/app " + root + "/worldcard >/dev/null";
        ASSERT_EQ(0, system(world.c_str()));
    }

    // A stored setting as the settings store holds it, read in a child
    // process (the application root is read once per process); -1 when the
    // store or the item cannot be read.
    long StoredSetting(FOURCHARID id)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return -1;
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            setenv("TARROW_CWD", (root + "/app").c_str(), 1);
            L_UTILS_vRereadPathnameInChild(); // the program may have read its own root before the fork
            setenv("TARROW_DEVROOT", dev.c_str(), 1);
            long v = -1;
            NVR_ENTRY e{};
            e.id = id;
            if (H_NVRAM_eInit() != STATE_HARDWARE_FAILURE && H_NVRAM_bGetItemByID(&e))
                v = (long)e.data.u32Val;
            (void)!write(fds[1], &v, sizeof v);
            _exit(0);
        }
        close(fds[1]);
        long v = -1;
        if (read(fds[0], &v, sizeof v) != (ssize_t)sizeof v)
            v = -1;
        close(fds[0]);
        waitpid(pid, nullptr, 0);
        return v;
    }
};

// The PC's end of the external port, which here also carries the dongle's
// sentences: written raw, and "#R" reads a dictionary item over the unit's
// PC link.
class PortEnd {
public:
    bool Open(const std::string& link)
    {
        fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0 || grantpt(fd_) != 0 || unlockpt(fd_) != 0)
            return false;
        struct termios t;
        tcgetattr(fd_, &t);
        cfmakeraw(&t);
        tcsetattr(fd_, TCSANOW, &t);
        fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
        return symlink(ptsname(fd_), link.c_str()) == 0;
    }
    // One of the dongle's sentences, checksum added.
    bool Sentence(const std::string& body)
    {
        unsigned char c = 0;
        for (char ch : body)
            c ^= (unsigned char)ch;
        char tail[8];
        snprintf(tail, sizeof tail, "*%02X\r\n", c);
        const std::string s = "$" + body + tail;
        return write(fd_, s.data(), s.size()) == (ssize_t)s.size();
    }
    // What the unit wrote so far holds `text` (read on until it does).
    bool Heard(const std::string& text, int limitMs)
    {
        return Poll(
            [&] {
                Drain();
                return heard_.find(text) != std::string::npos;
            },
            limitMs);
    }
    // The item's value; FALSE when the unit did not answer. The first "#"
    // hands the port over to the link, which may cost the rest of that line:
    // asked again until answered.
    bool Read(const char* key, U32* value)
    {
        const std::string ask = std::string("\r#R") + key + "\r";
        const std::string want = std::string("#") + key + "0x";
        Drain();
        heard_.clear();
        for (int tries = 0; tries < 10; tries++) {
            if (write(fd_, ask.data(), ask.size()) != (ssize_t)ask.size())
                return false;
            if (Poll(
                    [&] {
                        Drain();
                        const size_t at = heard_.find(want);
                        return at != std::string::npos && heard_.find("\r\n", at) != std::string::npos &&
                               sscanf(heard_.c_str() + at + want.size(), "%x", value) == 1;
                    },
                    3000))
                return true;
        }
        return false;
    }
    ~PortEnd()
    {
        if (fd_ >= 0)
            close(fd_);
    }

private:
    void Drain()
    {
        char buf[512];
        ssize_t n;
        while ((n = read(fd_, buf, sizeof buf)) > 0)
            heard_.append(buf, (size_t)n);
    }
    int fd_ = -1;
    std::string heard_;
};

TEST_F(BtRemoteScenario, DongleDrivesTheUnit)
{
    StartGps("50.0", "-1.0");
    Dongle dongle;
    ASSERT_TRUE(dongle.Start(dev + "/dev/ttyO3", root + "/dongle.log"));
    apptest::TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "240"});
    Unit unit(root);
    ASSERT_TRUE(unit.OpenKeypad());
    ASSERT_TRUE(run.WaitForOutput("cleanUpCardScreens", 60000)) << "the GPS was never detected";

    // A hello is acknowledged and answered with the operating-mode query;
    // left unacknowledged it is sent once more, and then no more.
    EXPECT_EQ(dongle.Step("hello"), "ok");
    EXPECT_EQ(dongle.Step("expect 125 10000"), "ok");
    EXPECT_EQ(dongle.Step("expect 127,01 10000"), "ok");
    EXPECT_EQ(dongle.Step("expect 127,01 10000"), "ok") << "the query was not sent again";
    EXPECT_EQ(dongle.Step("count 127 3000"), "count 127 0");

    // DATA BOX: the data bar fills the screen with its background.
    const COLOR bar = gCOLOR_pcolColorTable[238];
    EXPECT_EQ(dongle.Step("press DATA_BOX; release DATA_BOX"), "ok");
    EXPECT_TRUE(Poll([&] { return apptest::Share(unit.ShownPage(), bar) > 0.5; }, 10000))
        << "no data bar on the screen";
    const std::string withBar = unit.SettledPage();
    EXPECT_EQ(dongle.Step("press DATA_BOX; release DATA_BOX"), "ok");
    EXPECT_TRUE(Poll([&] { return apptest::Share(unit.ShownPage(), bar) < 0.5; }, 10000)) << "the bar stayed";

    // VIEW2 is the VIEW key: the current view changes.
    size_t mark = run.Output().size();
    EXPECT_EQ(dongle.Step("press VIEW2; release VIEW2"), "ok");
    EXPECT_TRUE(run.WaitForOutputAfter(mark, "update CVEW to", 10000));

    // A short MARK stores a waypoint at the boat. Let go at once: on a loaded
    // unit the second that makes a press a held one may pass before a
    // release sent later is read.
    const size_t before = Files(root + "/app/wpts");
    EXPECT_EQ(dongle.Step("press MARK; release MARK"), "ok");
    EXPECT_TRUE(Poll([&] { return Files(root + "/app/wpts") > before; }, 10000)) << "no waypoint stored";

    // MARK held past a second: the factory choice powers the unit off. Held
    // until the unit says so, as a person holds it until the unit answers.
    mark = run.Output().size();
    EXPECT_EQ(dongle.Step("press MARK"), "ok");
    EXPECT_TRUE(run.WaitForOutputAfter(mark, "orderly shutdown", 10000));
    EXPECT_EQ(dongle.Step("release MARK"), "ok");
    apptest::RunResult r = run.Wait(20000);
    EXPECT_EQ(r.status, 10);
    unit.CloseKeypad();
}

// PLUS on the chart view zooms one step (the keypad's ZOOM IN step), MINUS
// back. Then by keys: MENU twice, Accessories, "Wireless Remote", "Options",
// "Mark (Press and Hold)" set to MOB, "Sync New Remote" (the pairing request
// goes to the dongle, the sync screen comes up) and the dongle's "normal"
// turns it into the complete box. POWER held: the choice is in the settings
// store, and after a new start a held MARK drops a man-overboard waypoint.
TEST_F(BtRemoteScenario, MenusByKeysZoomSyncAndTheChoiceAfterARestart)
{
    ASSERT_NO_FATAL_FAILURE(InstallBaseMap());
    StartGps("50.0", "-1.0");
    Dongle dongle;
    ASSERT_TRUE(dongle.Start(dev + "/dev/ttyO3", root + "/dongle.log"));
    {
        apptest::TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "400"});
        Unit unit(root);
        ASSERT_TRUE(unit.OpenKeypad());
        ASSERT_TRUE(run.WaitForOutput("cleanUpCardScreens", 60000)) << "the GPS was never detected";
        EXPECT_EQ(dongle.Step("hello; expect 127,01 10000; ack; mode 05"), "ok");
        ASSERT_TRUE(apptest::ToChartView(run, unit)) << "VIEW never reached the chart view";

        // The scale steps: the remote's PLUS and MINUS against the keypad's ZOOM IN.
        int start = -1;
        ASSERT_TRUE(Poll([&] { return (start = LastWholeScale(run.Output(), 0)) >= 0; }, 30000)) << "no chart drawn";
        unit.SettledPage();
        start = LastWholeScale(run.Output(), 0);
        auto scaleAfter = [&](size_t mark) {
            int s = -1;
            Poll([&] { return (s = LastWholeScale(run.Output(), mark)) >= 0 && s != start; }, 20000);
            return s;
        };
        size_t mark = run.Output().size();
        EXPECT_EQ(dongle.Step("press PLUS; release PLUS"), "ok");
        const int plus = scaleAfter(mark);
        EXPECT_GE(plus, 0) << "PLUS did not zoom";
        EXPECT_LT(plus, start) << "PLUS zoomed out";
        mark = run.Output().size();
        EXPECT_EQ(dongle.Step("press MINUS; release MINUS"), "ok");
        EXPECT_TRUE(Poll([&] { return LastWholeScale(run.Output(), mark) == start; }, 20000))
            << "MINUS did not zoom back one step";
        mark = run.Output().size();
        unit.Press(DKEY_ZOOM_IN);
        EXPECT_EQ(scaleAfter(mark), plus) << "PLUS is not the keypad's one zoom step";
        unit.SettledPage();

        // "Wireless Remote" is the entry under Accessories once the dongle spoke.
        EXPECT_TRUE(unit.Step(DKEY_MENU)) << "no express menu";
        EXPECT_TRUE(unit.Step(DKEY_MENU)) << "no main menu";
        EXPECT_TRUE(unit.Step(DKEY_CURSOR_RIGHT));
        EXPECT_TRUE(unit.Step(DKEY_CURSOR_RIGHT));
        // DOWN takes the tab's one entry, which draws no mark of it.
        unit.Press(DKEY_CURSOR_DOWN);
        EXPECT_TRUE(unit.Step(DKEY_CURSOR_RIGHT)) << "no Wireless Remote menu";
        // "Chart (Corvell)", "Chart (Rudiraras)", "Options".
        EXPECT_TRUE(unit.Step(DKEY_CURSOR_DOWN));
        EXPECT_TRUE(unit.Step(DKEY_CURSOR_DOWN));
        EXPECT_TRUE(unit.Step(DKEY_CURSOR_RIGHT)) << "no Options menu";
        // "Mark (Press and Hold)": "Power Off" chosen, MOB below it.
        EXPECT_TRUE(unit.Step(DKEY_CURSOR_RIGHT)) << "no held-MARK choices";
        EXPECT_TRUE(unit.Step(DKEY_CURSOR_DOWN));
        EXPECT_TRUE(unit.Step(DKEY_CURSOR_RIGHT)) << "MOB not chosen";
        EXPECT_TRUE(unit.Step(DKEY_EXIT));
        // "Sync New Remote": the pairing request, then the sync screen.
        EXPECT_TRUE(unit.Step(DKEY_CURSOR_DOWN));
        EXPECT_TRUE(unit.Step(DKEY_CURSOR_RIGHT)) << "no sync screen";
        EXPECT_EQ(dongle.Step("expect 126,04 10000"), "ok") << "no pairing request";
        const std::string sync = unit.SettledPage();
        const unsigned short dialog = Pixel(sync, 120, 400); // the sync screen's background
        EXPECT_GT(apptest::Share(sync, dialog), 0.4) << "the sync screen is not up";
        // The dongle pairs (mode 02) and is back to normal (05), which the
        // unit takes as the pairing done.
        const size_t paired = run.Output().size();
        EXPECT_EQ(dongle.Step("ack; mode 02; mode 05"), "ok");
        // The complete box for its 2 s, as the unit reports it: drawn, then
        // taken down on its own. The screen it leaves shows neither the sync
        // screen nor the box's grey.
        EXPECT_TRUE(run.WaitForOutputAfter(paired, "sync complete box drawn", 20000))
            << "no \"Remote Syncing is Complete\" box";
        EXPECT_TRUE(run.WaitForOutputAfter(paired, "sync complete box taken down", 20000))
            << "the complete box stayed";
        const unsigned short grey = gCOLOR_pcolColorTable[237];
        EXPECT_TRUE(Poll(
            [&] {
                const std::string page = unit.ShownPage();
                return apptest::Share(page, dialog) < 0.4 && apptest::Share(page, grey) < 0.02;
            },
            10000))
            << "the sync screen or the complete box is still on the screen";

        // POWER held until the unit powers off in order.
        mark = run.Output().size();
        unit.Edge(DKEY_POWER, 1);
        EXPECT_TRUE(run.WaitForOutputAfter(mark, "orderly shutdown", 20000));
        unit.Edge(DKEY_POWER, 0);
        EXPECT_EQ(run.Wait(20000).status, 10);
        unit.CloseKeypad();
    }
    EXPECT_EQ(StoredSetting(FCID_SK01), 1) << "the MOB choice is not in the settings store";

    // A new start: the remote's held MARK now drops a man-overboard waypoint.
    apptest::TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "240"});
    Unit unit(root);
    ASSERT_TRUE(unit.OpenKeypad());
    ASSERT_TRUE(run.WaitForOutput("cleanUpCardScreens", 60000)) << "the GPS was never detected";
    EXPECT_EQ(dongle.Step("hello; expect 127,01 10000; ack; mode 05"), "ok");
    const size_t mobs = MobRecords(root + "/app/wpts");
    const size_t mark = run.Output().size();
    EXPECT_EQ(dongle.Step("press MARK"), "ok");
    EXPECT_TRUE(Poll([&] { return MobRecords(root + "/app/wpts") > mobs; }, 10000)) << "no man-overboard waypoint";
    EXPECT_EQ(dongle.Step("release MARK"), "ok");
    EXPECT_FALSE(unit.SeenAfter(mark, "orderly shutdown")) << "the held MARK still powers off";
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Wait(20000).status, 2);
    unit.CloseKeypad();
}

// A remote that falls silent is reported gone ("IBTR" and "IBTD" 0) once
// more than 45 s passed on the unit's own monotonic clock; read over the PC
// link on the same port.
TEST_F(BtRemoteScenario, SilentRemoteIsReportedGone)
{
    PortEnd port;
    ASSERT_TRUE(port.Open(dev + "/dev/ttyO3"));
    apptest::TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "300"});
    ASSERT_TRUE(run.WaitForOutput("system state ", 60000));
    // Hello until the unit acknowledges it (the NMEA task may not read the port yet).
    ASSERT_TRUE(Poll(
        [&] {
            port.Sentence("PQRV102");
            return port.Heard("$PQRV125,", 1000);
        },
        30000))
        << "the hello was never acknowledged";
    ASSERT_TRUE(port.Heard("$PQRV127,01", 10000));
    // The mode the query asks, then a key of the remote: present and connected.
    ASSERT_TRUE(port.Sentence("PQRV101,01,05"));
    ASSERT_TRUE(port.Sentence("PQRV100,3E,01")); // DATA BOX pressed
    ASSERT_TRUE(port.Sentence("PQRV100,3E,00"));
    U32 present = 0;
    ASSERT_TRUE(port.Read("IBTD", &present)) << "the PC link did not answer";
    EXPECT_EQ(present, 1u);
    U32 connected = 0;
    EXPECT_TRUE(port.Read("IBTR", &connected));
    EXPECT_EQ(connected, 1u);
    // Silence: the heartbeat check finds the remote gone within a minute.
    // Asked every 2 s: each ask is a PC-link exchange.
    EXPECT_TRUE(tsupport::WaitUntil(
        [&] {
            U32 v = 1;
            return port.Read("IBTD", &v) && v == 0;
        },
        120000, 2000))
        << "the silent remote was never reported gone";
    EXPECT_TRUE(port.Read("IBTR", &connected));
    EXPECT_EQ(connected, 0u);
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Wait(20000).status, 2);
}

} // namespace
