// End to end: the scripted dongle (tools/dongle.py) on the external NMEA
// port's pseudo-terminal and the real tasks behind it. A hello is answered
// and the operating mode asked, an unanswered request goes out exactly twice,
// DATA BOX puts the remote's data bar on the screen, VIEW2 changes the view,
// a short MARK stores a waypoint and a held MARK powers the unit off.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "graphics/g_color.h"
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

class BtRemoteScenario : public apptest::Scene {
protected:
    void SetUp() override
    {
        MakeScene("btremotescene");
        ASSERT_EQ(0, mkdir((root + "/app").c_str(), 0755));
    }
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

    // A short MARK stores a waypoint at the boat.
    const size_t before = Files(root + "/app/wpts");
    EXPECT_EQ(dongle.Step("press MARK; wait 200; release MARK"), "ok");
    EXPECT_TRUE(Poll([&] { return Files(root + "/app/wpts") > before; }, 10000)) << "no waypoint stored";

    // MARK held past a second: the factory choice powers the unit off.
    mark = run.Output().size();
    EXPECT_EQ(dongle.Step("press MARK; wait 1500; release MARK"), "ok");
    EXPECT_TRUE(run.WaitForOutputAfter(mark, "orderly shutdown", 10000));
    apptest::RunResult r = run.Wait(20000);
    EXPECT_EQ(r.status, 10);
    unit.CloseKeypad();
}

} // namespace
