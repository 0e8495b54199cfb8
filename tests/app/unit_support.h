// The real program's screen and keypad as a test sees them: the page shown
// in the frame-buffer file and key edges written into the keypad FIFO.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <linux/input.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/dd_keyboard.h"
#include "run_tarrow.h"
#include "support/t_support.h"

namespace apptest {

using Clock = std::chrono::steady_clock;

constexpr size_t kPageBytes = 800 * 480 * 2;

// Checks pred every 5 ms until it holds; limitMs is scaled by
// TARROW_TEST_TIME_SCALE.
inline bool Poll(const std::function<bool()>& pred, int limitMs)
{
    return tsupport::WaitUntil(pred, limitMs, 5);
}

// The device tree of a unit with no card: folders, keypad FIFO, beeper and
// paddle-wheel files. FALSE (with the failing path in *pcFailed) when one cannot be made.
inline bool MakeDeviceTree(const std::string& dev, std::string* pcFailed)
{
    for (const char* d : {"", "/dev", "/dev/input", "/mnt", "/mnt/mmc0", "/mnt/mmc1", "/sys", "/sys/class",
                          "/sys/class/mmc_host", "/sys/class/mmc_host/mmc0", "/sys/class/mmc_host/mmc1",
                          "/sys/class/mmc_host/mmc2", "/cards"})
        if (mkdir((dev + d).c_str(), 0755) != 0) {
            *pcFailed = dev + d;
            return false;
        }
    if (mkfifo((dev + "/dev/input/event6").c_str(), 0600) != 0) {
        *pcFailed = dev + "/dev/input/event6";
        return false;
    }
    std::ofstream(dev + "/dev/buzzer0");
    std::ofstream(dev + "/dev/paddlewheel", std::ios::binary) << std::string(4, '\0');
    return true;
}

// Card slot 0 as the card-watch thread sees it: the MMC host entry and the
// device links to the folder that stands for the card.
inline void CardIn(const std::string& dev)
{
    const std::string entry = dev + "/sys/class/mmc_host/mmc0/mmc0:0001";
    ASSERT_EQ(0, mkdir(entry.c_str(), 0755));
    ASSERT_EQ(0, mkdir((entry + "/block").c_str(), 0755));
    ASSERT_EQ(0, mkdir((entry + "/block/mmcblk0").c_str(), 0755));
    std::ofstream(entry + "/type") << "SD\n";
    ASSERT_EQ(0, symlink((dev + "/cards/slot0").c_str(), (dev + "/dev/mmcblk0").c_str()));
    ASSERT_EQ(0, symlink((dev + "/cards/slot0").c_str(), (dev + "/dev/mmcblk0p1").c_str()));
}

inline void CardOut(const std::string& dev, const std::function<void(const std::string&)>& removeTree)
{
    unlink((dev + "/dev/mmcblk0p1").c_str());
    unlink((dev + "/dev/mmcblk0").c_str());
    removeTree(dev + "/sys/class/mmc_host/mmc0/mmc0:0001");
}

class Unit {
public:
    explicit Unit(const std::string& root) : root_(root), dev_(root + "/devroot/dev") {}

    // The page on the screen, as the frame-buffer stand-in holds it. Read
    // again when the unit panned meanwhile (the pan file counts the pans): a
    // reader slower than the unit's frames may otherwise get a page the unit
    // was already drawing the next frame into.
    std::string ShownPage() const
    {
        std::string page;
        for (int tries = 0; tries < 20; tries++) {
            unsigned y = 0, yres = 0, pans = 0;
            if (!ReadPan(&y, &yres, &pans))
                continue;
            std::ifstream fb(dev_ + "/fb0", std::ios::binary);
            page.assign(kPageBytes, '\0');
            fb.seekg((std::streamoff)(y / yres) * (std::streamoff)kPageBytes);
            if (!fb.read(page.data(), (std::streamsize)kPageBytes))
                return {};
            unsigned y2 = 0, yres2 = 0, pans2 = 0;
            if (ReadPan(&y2, &yres2, &pans2) && pans2 == pans)
                break;
        }
        return page;
    }

    // The screen once it has not changed for a while (drawing is done).
    std::string SettledPage() const
    {
        std::string last = ShownPage();
        auto since = Clock::now();
        Poll(
            [&] {
                std::string now = ShownPage();
                if (now != last) {
                    last = now;
                    since = Clock::now();
                }
                return Clock::now() - since > std::chrono::milliseconds(tsupport::ScaledMs(300));
            },
            5000);
        return last;
    }

    // Once the unit's key thread holds the FIFO: the unit is starting, which
    // under a sanitizer on a busy machine can take a while.
    // When it never comes, the unit's output so far is printed: a unit that
    // died and one that hangs read differently there.
    bool OpenKeypad()
    {
        if (Poll(
                [&] {
                    fd_ = open((dev_ + "/input/event6").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    return fd_ >= 0;
                },
                60000))
            return true;
        for (const char* name : {"stdout", "stderr"}) {
            std::ifstream f(root_ + "/" + name, std::ios::binary);
            const std::string text{std::istreambuf_iterator<char>(f), {}};
            const size_t from = text.size() > 4000 ? text.size() - 4000 : 0;
            printf("the unit's %s (%zu bytes), its end:\n%s\n", name, text.size(), text.c_str() + from);
        }
        return false;
    }

    void Edge(DKEY key, int value)
    {
        struct input_event ev = {};
        ev.type = EV_KEY;
        ev.code = DD_KEYBOARD_u16CodeOfIndex(key);
        ev.value = value;
        const bool sideways = key == DKEY_CURSOR_LEFT || key == DKEY_CURSOR_RIGHT;
        if (sideways && value == 1)
            std::this_thread::sleep_until(otherKey_ + kSidewaysGap);
        ASSERT_EQ(write(fd_, &ev, sizeof ev), (ssize_t)sizeof ev);
        if (!sideways && value == 0)
            otherKey_ = Clock::now();
    }

    // Held until the unit's keyboard task logs the down edge, then let go
    // until it logs the up edge: a key scan that comes late loses no press.
    void Press(DKEY key)
    {
        const std::string name = std::string("key ") + LogName(key);
        const size_t mark = OutputSize();
        Edge(key, 1);
        Poll([&] { return SeenAfter(mark, name + " down"); }, 10000);
        Edge(key, 0);
        Poll([&] { return SeenAfter(mark, name + " up"); }, 10000);
    }

    // The page shown changes from `before` and then holds still: the unit
    // has drawn its answer. FALSE when nothing changed within the limit.
    bool Redrawn(const std::string& before, int limitMs = 10000) const
    {
        if (!Poll([&] { return ShownPage() != before; }, limitMs))
            return false;
        SettledPage();
        return true;
    }

    // A key pressed until `answered` holds: pressed again when a menu held
    // it off (a sideways key too soon after another, or EXIT just after a
    // menu closed, which the menu logs).
    // TRUE once the wait saw the answer (asked again afterwards, a screen
    // still changing, a chart drawn behind a menu, may have gone back);
    // FALSE when the unit neither answered nor held it off within the limit.
    bool PressUntil(DKEY key, const std::function<bool()>& answered, int limitMs = 10000)
    {
        bool seen = false;
        for (int tries = 0; tries < 20; tries++) {
            const size_t mark = OutputSize();
            Press(key);
            bool heldOff = false;
            Poll(
                [&] {
                    // A held-off key is pressed again even when something
                    // else answered meanwhile (a redraw of its own).
                    heldOff = SeenAfter(mark, "key held off");
                    return heldOff || (seen = answered());
                },
                limitMs);
            if (!heldOff)
                break;
            seen = false;
        }
        if (key != DKEY_CURSOR_LEFT && key != DKEY_CURSOR_RIGHT)
            otherKey_ = Clock::now(); // the unit took the key before it answered
        return seen || answered();
    }

    // A key the unit answers on the screen: pressed, then its drawing
    // awaited, so that the next key finds the window the key opened.
    bool Step(DKEY key)
    {
        const std::string before = ShownPage();
        if (!PressUntil(key, [&] { return ShownPage() != before; }))
            return false;
        SettledPage();
        return true;
    }

    // How much the unit has written so far: a mark to look for lines after.
    size_t OutputSize() const
    {
        struct stat st;
        return stat((root_ + "/stdout").c_str(), &st) == 0 ? (size_t)st.st_size : 0;
    }

    // The unit's output written since `from` holds `text`.
    bool SeenAfter(size_t from, const std::string& text) const
    {
        std::ifstream out(root_ + "/stdout", std::ios::binary);
        out.seekg((std::streamoff)from);
        std::string rest((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
        return rest.find(text) != std::string::npos;
    }

    void CloseKeypad()
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
    }

private:
    // The pan file: the page's first row, the rows of a page, the pans so far.
    bool ReadPan(unsigned* y, unsigned* yres, unsigned* pans) const
    {
        std::ifstream pan(dev_ + "/fb0.pan");
        unsigned x = 0;
        return (pan >> x >> *y >> *yres >> *pans) && *yres != 0;
    }

    // A menu takes a sideways key only half a second after any other key (an
    // up or down, the key that opened it): every sideways press follows the
    // last other key's release, or the drawing that answered it, by this much.
    static constexpr std::chrono::milliseconds kSidewaysGap{600};

    static const char* LogName(DKEY key)
    {
        static const char* const names[DKEY_NUM_KEYS] = {"POWER", "MENU", "EXIT",   "VIEW",   "ZOOM_IN",
                                                         "ZOOM_OUT", "MARK", "GOTO", "INFO",   "CURSOR",
                                                         "CURSOR", "CURSOR", "CURSOR"};
        return (unsigned)key < DKEY_NUM_KEYS ? names[key] : "?";
    }

    std::string root_, dev_;
    int fd_ = -1;
    Clock::time_point otherKey_{};
};

// Real time the unit's own key rules ask between two keys (the menu takes a
// sideways key only half a second after an up or down one); never a wait for
// the unit to answer, which Unit::Step and the log waits are.
inline void KeyGap(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The share of the pixels of a page (RGB565, little-endian) in one colour.
inline double Share(const std::string& page, unsigned short colour)
{
    size_t n = 0;
    for (size_t i = 0; i + 1 < page.size(); i += 2)
        n += (unsigned short)((unsigned char)page[i] | (unsigned char)page[i + 1] << 8) == colour;
    return page.empty() ? 0.0 : (double)n / (double)(page.size() / 2);
}

// VIEW until the unit logs the chart view as current. The views join the
// round one by one once the receiver is found, the chart view among the
// last, and VIEW steps round the views there are in a few milliseconds: so
// the presses go on until the chart view comes or the time is up, never for
// a number of views. Each press waits for the view it brought.
inline bool ToChartView(TarrowRun& run, Unit& unit)
{
    if (!run.WaitForOutput("cleanUpCardScreens", 60000))
        return false;
    const std::string brought = "T_VIEW_vSetNextBackgroundLayer: update CVEW to ";
    const auto end = Clock::now() + std::chrono::milliseconds(tsupport::ScaledMs(60000));
    while (Clock::now() < end) {
        const size_t from = run.Output().size();
        unit.Press(DKEY_VIEW);
        std::string view;
        Poll(
            [&] {
                const std::string out = run.Output();
                const size_t at = out.find(brought, from);
                const size_t end = at == std::string::npos ? at : out.find("\r\n", at);
                if (end == std::string::npos)
                    return false;
                view = out.substr(at + brought.size(), end - at - brought.size());
                return true;
            },
            10000);
        if (view == "39")
            return true;
    }
    return false;
}

// The start-up menu, its drawing awaited: MENU pressed until the keyboard
// task has an owner for it (the splash may be up before the start-up task
// takes its keys, and a key sent before that is lost).
inline ::testing::AssertionResult OpenStartUpMenu(Unit& unit)
{
    if (!Poll([&] { return !unit.ShownPage().empty(); }, 10000))
        return ::testing::AssertionFailure() << "nothing shown";
    const std::string splash = unit.SettledPage();
    const bool owned = Poll(
        [&] {
            const size_t mark = unit.OutputSize();
            unit.Press(DKEY_MENU);
            return !unit.SeenAfter(mark, "key MENU down, no owner");
        },
        30000);
    if (!owned)
        return ::testing::AssertionFailure() << "the start-up task never took MENU";
    if (!unit.Redrawn(splash, 20000))
        return ::testing::AssertionFailure() << "start-up menu never opened";
    return ::testing::AssertionSuccess();
}

// Through the start-up menu's "System Status" to the GPS diagnostic view.
// Each key waits for the drawing of the one before (on a loaded machine the
// menu opens late, and a key sent before it is lost). Once the GPS is
// detected, VIEW until the unit logs that view as current.
inline ::testing::AssertionResult SystemStatusToGpsView(TarrowRun& run, Unit& unit)
{
    if (!unit.OpenKeypad())
        return ::testing::AssertionFailure() << "the unit never took the keypad";
    if (::testing::AssertionResult menu = OpenStartUpMenu(unit); !menu)
        return menu;
    if (!unit.Step(DKEY_CURSOR_DOWN))
        return ::testing::AssertionFailure() << "the start-up menu never moved to \"System Status\"";
    if (!unit.PressUntil(DKEY_CURSOR_RIGHT, [&] { return run.HasOutput("system state 7"); }))
        return ::testing::AssertionFailure() << "\"System Status\" never began";
    if (!run.WaitForOutput("cleanUpCardScreens", 60000))
        return ::testing::AssertionFailure() << "the GPS was never detected";
    for (int views = 0; views < 16; views++) {
        const size_t from = run.Output().size();
        unit.Press(DKEY_VIEW);
        if (run.WaitForOutputAfter(from, "update CVEW to 152", 5000))
            return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "VIEW never reached the GPS diagnostic view";
}

// Started with the lake card in slot 0 and the GPS feeding: the keypad taken,
// the card's chart opened (the unit logs `opened`), the GPS detected and VIEW
// pressed on to the chart view.
inline ::testing::AssertionResult CardChartToChartView(TarrowRun& run, Unit& unit, const char* opened)
{
    if (!unit.OpenKeypad())
        return ::testing::AssertionFailure() << "the unit never took the keypad";
    if (!run.WaitForOutput("system state ", 30000))
        return ::testing::AssertionFailure() << "no system state";
    if (!run.WaitForOutput(opened, 30000))
        return ::testing::AssertionFailure() << "no lake-chart layer opened";
    if (!run.WaitForOutput("cleanUpCardScreens", 60000))
        return ::testing::AssertionFailure() << "the GPS was never detected";
    if (!ToChartView(run, unit))
        return ::testing::AssertionFailure() << "VIEW never reached the chart view";
    return ::testing::AssertionSuccess();
}

// A process-level scene: a temporary root with the device tree of a unit with
// no card, the simulated GPS on the internal receiver's port, and the tree
// removed at the end (kept, and named, with KEEP_SCENE set).
class Scene : public ::testing::Test {
protected:
    std::string root, dev;
    pid_t feed = -1;

    void MakeScene(const char* tag)
    {
        root = tsupport::MakeTempDir(tag);
        dev = root + "/devroot";
        std::string failed;
        ASSERT_TRUE(MakeDeviceTree(dev, &failed)) << failed;
    }

    // MakeScene with the program's folder (root/app) holding the base map,
    // and a world chart card (root/worldcard) whose internal chart goes there.
    void MakeWorldScene(const char* tag)
    {
        ASSERT_NO_FATAL_FAILURE(MakeScene(tag));
        ASSERT_EQ(0, mkdir((root + "/app").c_str(), 0755));
        const std::string py = TARROW_PYTHON " " TARROW_SOURCE_DIR "/tools/";
        ASSERT_EQ(0, system((py + "zuzwriter.py " + root + "/app >/dev/null").c_str()));
        ASSERT_EQ(0, system((py + "chartcard.py --world 49.66154,9.01387 --internal world.nv2 --internal-root " + root +
                             "/app " + root + "/worldcard >/dev/null")
                                .c_str()));
    }

    void TearDown() override
    {
        if (feed > 0) {
            kill(feed, SIGTERM);
            waitpid(feed, nullptr, 0);
        }
        if (getenv("KEEP_SCENE") == nullptr)
            tsupport::RemoveTree(root);
        else
            printf("kept %s\n", root.c_str());
    }

    // speedKn: the feed's own speed when NULL.
    void StartGps(const char* lat, const char* lon, const char* speedKn = nullptr)
    {
        const std::string link = dev + "/dev/ttyO1";
        feed = fork();
        if (feed == 0) {
            // Async-signal-safe calls only before exec: other threads of
            // the test may hold the allocator's or stdio's locks.
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0)
                dup2(null, 1);
            if (speedKn != nullptr)
                execl(NMEAFEED_BINARY, NMEAFEED_BINARY, "--pty-link", link.c_str(), "--lat", lat, "--lon", lon,
                      "--speed", speedKn, (char*)nullptr);
            else
                execl(NMEAFEED_BINARY, NMEAFEED_BINARY, "--pty-link", link.c_str(), "--lat", lat, "--lon", lon,
                      (char*)nullptr);
            _exit(127);
        }
        ASSERT_TRUE(Poll([&] { return access(link.c_str(), F_OK) == 0; }, 5000));
    }
};

} // namespace apptest
