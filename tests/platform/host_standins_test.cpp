// Off the board without a device root: the devices the unit would take from
// this machine are named before it touches any.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "platform/p_host.h"
#include "support/t_support.h"

namespace {

class HostStandIns : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = tsupport::MakeTempDir("standins");
        ASSERT_FALSE(dir_.empty());
        std::ofstream(dir_ + "/plainfile") << "not a device";
        ASSERT_EQ(0, mkfifo((dir_ + "/fifo").c_str(), 0644));
    }
    void TearDown() override
    {
        unsetenv("TARROW_DEVROOT");
        unsetenv("TARROW_CWD");
        tsupport::RemoveTree(dir_);
    }
    std::string dir_;
};

TEST_F(HostStandIns, NamesEachDeviceTheMachineLacks)
{
    const std::string missing = dir_ + "/none";
    struct Case {
        std::string fb, keypad, lack;
    } cases[] = {
        {missing, missing,
         "no frame buffer of 800x480 at 16 bits: " + missing + ": No such file or directory; no keypad: " + missing +
             ": No such file or directory"},
        {dir_ + "/plainfile", "/dev/null",
         "no frame buffer of 800x480 at 16 bits: " + dir_ + "/plainfile is no frame buffer (Inappropriate ioctl for "
                                                          "device)"},
        {"/dev/null", dir_ + "/fifo",
         "no frame buffer of 800x480 at 16 bits: /dev/null is no frame buffer (Inappropriate ioctl for device); "
         "no keypad: " + dir_ + "/fifo is no input device"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(P_HOST_LackingBoardDevices(c.fb.c_str(), c.keypad.c_str()), c.lack) << c.fb << " " << c.keypad;
}

// Under a device root: the frame buffer a plain file, or none yet in a folder
// the unit can make it in; the keypad a FIFO or an input device.
TEST_F(HostStandIns, NamesEachStandInTheDeviceRootLacks)
{
    ASSERT_EQ(0, mkdir((dir_ + "/dev").c_str(), 0755));
    const std::string none = dir_ + "/none/fb0", folder = dir_ + "/dev/fb0", missing = dir_ + "/none/event6";
    struct Case {
        std::string fb, keypad, lack;
    } cases[] = {
        {none, missing,
         "no frame buffer: " + none + ": No such file or directory; no keypad: " + missing +
             ": No such file or directory"},
        {folder, dir_ + "/fifo", ""},
        {dir_ + "/plainfile", "/dev/null", ""},
        {dir_ + "/dev", dir_ + "/plainfile",
         "no frame buffer: " + dir_ + "/dev is no plain file; no keypad: " + dir_ + "/plainfile is no FIFO"},
        {dir_ + "/plainfile/fb0", dir_ + "/fifo", "no frame buffer: " + dir_ + "/plainfile/fb0: Not a directory"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(P_HOST_LackingStandInDevices(c.fb, c.keypad), c.lack) << c.fb << " " << c.keypad;
}

// With a device root the devices are stand-ins; the application folder must
// be one too, or the unit would make this machine's /usr/tarrow.
TEST_F(HostStandIns, DeviceRootNeedsAnApplicationFolder)
{
    ASSERT_EQ(0, mkdir((dir_ + "/dev").c_str(), 0755));
    ASSERT_EQ(0, mkdir((dir_ + "/dev/input").c_str(), 0755));
    ASSERT_EQ(0, mkfifo((dir_ + "/dev/input/event6").c_str(), 0644));
    setenv("TARROW_DEVROOT", dir_.c_str(), 1);
    unsetenv("TARROW_CWD");
    EXPECT_NE(P_HOST_LackingStandIns().find("TARROW_CWD is not"), std::string::npos);
    setenv("TARROW_CWD", "", 1);
    EXPECT_NE(P_HOST_LackingStandIns().find("TARROW_CWD is not"), std::string::npos);
    setenv("TARROW_CWD", (dir_ + "/app").c_str(), 1);
    EXPECT_EQ(P_HOST_LackingStandIns(), "");
}

} // namespace
