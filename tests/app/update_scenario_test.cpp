// End to end: a card with a newer software image comes into slot 1 of the
// running unit; the two questions answered right (replace), then left (do
// not abort), the unit leaves the image's path in the hand-over file and
// ends with status 21.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "run_tarrow.h"
#include "unit_support.h"

namespace {

using apptest::Unit;
using apptest::Poll;

class UpdateScenario : public apptest::Scene {
protected:
    void SetUp() override
    {
        MakeScene("updatescene");
        ASSERT_EQ(0, mkdir((dev + "/tmp").c_str(), 0755));
        ASSERT_EQ(0, mkdir((dev + "/cards/slot1").c_str(), 0755));
        std::string trailer = std::string("version=1950") + '\0' + "model=all" + '\0';
        trailer.resize(512, '\0');
        std::ofstream(dev + "/cards/slot1/NEW.BIN", std::ios::binary) << std::string(4096, '\x33') << trailer;
    }
    // A card in the second slot, seen by the card watch.
    void CardInSlot1()
    {
        const std::string entry = dev + "/sys/class/mmc_host/mmc2/mmc2:0001";
        ASSERT_EQ(0, mkdir(entry.c_str(), 0755));
        ASSERT_EQ(0, mkdir((entry + "/block").c_str(), 0755));
        ASSERT_EQ(0, mkdir((entry + "/block/mmcblk1").c_str(), 0755));
        std::ofstream(entry + "/type") << "SD\n";
        ASSERT_EQ(0, symlink((dev + "/cards/slot1").c_str(), (dev + "/dev/mmcblk1").c_str()));
        ASSERT_EQ(0, symlink((dev + "/cards/slot1").c_str(), (dev + "/dev/mmcblk1p1").c_str()));
    }
};

TEST_F(UpdateScenario, RightThenLeftHandsTheImageOverWithStatus21)
{
    apptest::TarrowRun run(root, {"nodisclaimer", "notone", "quit_sec", "170"});
    Unit unit(root);
    ASSERT_TRUE(unit.OpenKeypad());
    ASSERT_TRUE(run.WaitForOutput("system state ", 30000));
    CardInSlot1();
    ASSERT_TRUE(run.WaitForOutput("/mnt/mmc1/NEW.BIN holds version 1950; asking", 30000)) << "no question";
    unit.SettledPage();
    unit.Press(DKEY_CURSOR_RIGHT);
    ASSERT_TRUE(run.WaitForOutput("second question", 10000));
    unit.SettledPage();
    unit.Press(DKEY_CURSOR_LEFT);
    ASSERT_TRUE(run.WaitForOutput("answered update", 10000));
    apptest::RunResult r = run.Wait(60000);
    unit.CloseKeypad();
    EXPECT_EQ(21, r.status);
    std::ifstream in(dev + "/tmp/up_fname.txt", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), "/mnt/mmc1/NEW.BIN");
}

} // namespace
