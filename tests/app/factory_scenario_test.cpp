// End to end: a factory host on the unit's third serial port connects with
// '?', reads the version, writes and reads back a setting, runs the card
// test without a card and ends the program with status 10.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "run_tarrow.h"
#include "unit_support.h"

namespace {

using apptest::Poll;

// The host's end of the port.
struct Host {
    int fd = -1;
    std::string got;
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
    void Send(const std::string& text) { ASSERT_EQ(write(fd, text.data(), text.size()), (ssize_t)text.size()); }
    void Drain()
    {
        char buf[256];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0)
            got.append(buf, (size_t)n);
    }
    // Reads until the text has come after `from`.
    bool Await(size_t from, const std::string& text, int limitMs = 20000)
    {
        return Poll(
            [&] {
                Drain();
                return got.find(text, from) != std::string::npos;
            },
            limitMs);
    }
    // What came after `from` without the receiver's set-up sentences, which
    // the unit's GPS task writes on the same port whole lines at a time and,
    // on a loaded machine, between a command's echo and its reply.
    std::string Replies(size_t from) const
    {
        std::string out;
        size_t at = from;
        while (at < got.size()) {
            size_t end = got.find("\r\n", at);
            end = end == std::string::npos ? got.size() : end + 2;
            if (got[at] != '$')
                out.append(got, at, end - at);
            at = end;
        }
        return out;
    }
    // A command and its reply line after "Command received--processing".
    bool Ask(const std::string& frame, const std::string& reply)
    {
        const size_t from = got.size();
        Send(frame);
        const std::string want = "Command received--processing\r\n" + reply + "\r\n";
        return Poll(
            [&] {
                Drain();
                return Replies(from).find(want) != std::string::npos;
            },
            20000);
    }
    ~Host()
    {
        if (fd >= 0)
            close(fd);
    }
};

class FactoryScenario : public apptest::Scene {
protected:
    void SetUp() override
    {
        MakeScene("factoryscene");
        ASSERT_TRUE(host.Open(dev + "/dev/ttyO3"));
    }
    Host host;
};

TEST_F(FactoryScenario, HostConnectsRunsCommandsAndEndsTheProgram)
{
    apptest::TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "170"});
    ASSERT_TRUE(run.WaitForOutput("system state ", 30000));
    // '?' at a line's start, asked again until the unit has taken the port.
    bool connected = false;
    for (int i = 0; i < 30 && !connected; i++) {
        host.Send("\r?");
        connected = host.Await(0, "#ACK\r\n", 2000);
    }
    ASSERT_TRUE(connected) << host.got;
    ASSERT_TRUE(host.Await(0, "Shutting down Tasks\r\n"));
    ASSERT_TRUE(host.Await(0, "All Conflicting tasks shut down\r\n"));
    ASSERT_TRUE(host.Await(0, " seconds\r\n")) << host.got;
    EXPECT_NE(host.got.find("Unit Ready for Test--"), std::string::npos);
    EXPECT_TRUE(host.Ask("#v\r", "app version 1.900")) << host.got;
    EXPECT_TRUE(host.Ask("#wSBAK,5\r", "#ACK")) << host.got;
    EXPECT_TRUE(host.Ask("#rSBAK\r", "5")) << host.got;
    EXPECT_TRUE(host.Ask("#t16,0\r", "MMC Test Fail Card not Found in Left slot")) << host.got;
    EXPECT_TRUE(host.Ask("#x\r", "#ACK")) << host.got;
    apptest::RunResult r = run.Wait(30000);
    EXPECT_EQ(10, r.status);
}

} // namespace
