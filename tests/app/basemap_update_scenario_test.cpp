// End to end: the unit starts with a base map installed and a card in slot 0
// carrying a newer copy of it. The chart task offers the update, Yes and then
// No to the abort question start the copy, and afterwards the application
// root holds the card's set.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "run_tarrow.h"
#include "support/t_support.h"
#include "unit_support.h"

namespace {

using apptest::Poll;
using apptest::Unit;

// PartNumberMinor (the data version) of a base file: a 32-bit field at byte 160 of its header.
uint32_t DataVersion(const std::string& base)
{
    std::ifstream in(base, std::ios::binary);
    char header[168] = {};
    if (!in.read(header, sizeof header))
        return 0;
    uint32_t v = 0;
    memcpy(&v, header + 160, sizeof v);
    return v;
}

class BaseMapUpdateScenario : public apptest::Scene {
protected:
    void SetUp() override
    {
        MakeScene("bmupdatescene");
        ASSERT_EQ(0, mkdir((root + "/app").c_str(), 0755));
        const std::string py = TARROW_PYTHON " " TARROW_SOURCE_DIR "/tools/zuzwriter.py ";
        ASSERT_EQ(0, system((py + root + "/app --segment-size 4096 >/dev/null").c_str()));
        ASSERT_EQ(0, system((py + dev + "/cards/slot0 --segment-size 16384 --part-minor 8 --build-number 124000 "
                                      ">/dev/null")
                                .c_str()));
        ASSERT_EQ(7u, DataVersion(root + "/app/zadadar.zuz"));
    }
};

TEST_F(BaseMapUpdateScenario, NewerSetOnTheCardIsOfferedAndInstalled)
{
    apptest::CardIn(dev);
    apptest::TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "90"});
    Unit unit(root);
    ASSERT_TRUE(unit.OpenKeypad());
    const std::string before = unit.ShownPage();
    ASSERT_TRUE(run.WaitForOutput("base map 8.124000 of /mnt/mmc0 offered", 30000));
    // The box comes up and takes the keys; its answer opens the next one.
    EXPECT_TRUE(unit.Redrawn(before)) << "no question on the screen";
    // Drawn first, then the keyboard task hands the box its keys.
    ASSERT_TRUE(run.WaitForOutput("taken by mailbox 72", 30000));
    EXPECT_TRUE(unit.Step(DKEY_CURSOR_RIGHT)) << "Yes, replace: no next question";
    unit.Press(DKEY_CURSOR_LEFT); // No, do not abort
    ASSERT_TRUE(run.WaitForOutput("base map update from /mnt/mmc0: 0", 30000));
    EXPECT_EQ(8u, DataVersion(root + "/app/zadadar.zuz"));
    struct stat st;
    EXPECT_NE(0, stat((root + "/app/zadadar.k16").c_str(), &st)) << "an old segment stayed";

    run.Signal(SIGTERM);
    apptest::RunResult r = run.Wait(10000);
    EXPECT_EQ(2, r.status) << "the unit did not run on to the end";
    unit.CloseKeypad();
}

} // namespace
